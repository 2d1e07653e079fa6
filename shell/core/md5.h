// The MD5 message digest (RFC 1321).
//
// The chunk classes turn the digest of a text into the SBName of an object that has no stored name: a
// generator from the level file's name followed by its own name, a sound from its name, a level object
// from its object data. Md5Buffer is the one-call form; Md5Context hashes a text given in pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kov::shell {

inline constexpr size_t kMd5BlockSize = 64;
inline constexpr size_t kMd5DigestSize = 16;

// The four chaining words A, B, C, D.
using Md5State = std::array<uint32_t, 4>;

// Sets the chaining words to their standard starting values.
void Md5Init(Md5State& state);

// Folds blockCount whole 64-byte blocks into the state.
void Md5Transform(Md5State& state, const uint8_t* blocks, size_t blockCount);

// Writes the four chaining words as the 16-byte digest, low byte first.
void Md5CopyDigest(const Md5State& state, uint8_t digest[kMd5DigestSize]);

// The digest of length bytes of data.
void Md5Buffer(const void* data, size_t length, uint8_t digest[kMd5DigestSize]);

// Incremental form: any split of the input into Update calls gives Md5Buffer's digest of the whole.
class Md5Context {
public:
    Md5Context() { Reset(); }

    void Reset();
    void Update(const void* data, size_t length);
    // Writes the digest and resets the context for the next text.
    void Final(uint8_t digest[kMd5DigestSize]);

private:
    Md5State state_{};
    uint64_t length_ = 0;
    uint8_t pending_[kMd5BlockSize] = {};
    size_t pendingBytes_ = 0;
};

}  // namespace kov::shell
