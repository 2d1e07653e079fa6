/*
 * Computes MD5 in two layers. Md5Transform does the mixing and accepts whole 64-byte blocks only,
 * while FinishMessage turns what is left over, together with the message length, into the closing
 * one or two blocks. Md5Buffer runs start values, whole blocks, closing blocks and digest output
 * in one pass. Md5Context spreads the same sequence over several calls, holding back at most 63
 * bytes between them in a buffer. Final must come last, because padding ends the message, and it
 * leaves the context ready for a new one.
 */
#include "shell/core/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kov::shell {
namespace {

// Each step adds the message word and constant first: they do not depend on the previous step, so the
// processor can have them ready while the round function of the last result is still being computed.
[[gnu::always_inline]] inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s,
                                         uint32_t t) {
    // The expression in the next line picks c where a bit of b is 1 and d where it is 0: with b=1
    // it is d ^ c ^ d = c, with b=0 it is d. This saves an operation over (b & c) | (~b & d).
    a += x + t;
    a += d ^ (b & (c ^ d));
    a = std::rotl(a, s) + b;
}

// (b & d) | (c & ~d) has no bit set in both halves, so it is a sum of two independent terms.
[[gnu::always_inline]] inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s,
                                         uint32_t t) {
    a += x + t;
    a += c & ~d;
    a += b & d;
    a = std::rotl(a, s) + b;
}

[[gnu::always_inline]] inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s,
                                         uint32_t t) {
    a += x + t;
    a += b ^ c ^ d;
    a = std::rotl(a, s) + b;
}

[[gnu::always_inline]] inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s,
                                         uint32_t t) {
    a += x + t;
    a += c ^ (b | ~d);
    a = std::rotl(a, s) + b;
}

// MD5 reads its words low byte first, so the bytes 61 62 63 64 become 0x64636261; a big-endian
// machine has to swap after the copy. Using memcpy lets p have any alignment, which matters
// because callers' data is hashed in place.
[[gnu::always_inline]] inline void LoadBlock(const uint8_t* p, uint32_t x[16]) {
    std::memcpy(x, p, kMd5BlockSize);
    if constexpr (std::endian::native == std::endian::big) {
        for (int i = 0; i < 16; ++i) x[i] = __builtin_bswap32(x[i]);
    }
}

// Shifting instead of copying memory gives the same bytes on every machine: 0x67452301 is stored
// as 01 23 45 67.
[[gnu::always_inline]] inline void StoreLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

[[gnu::always_inline]] inline void StoreLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Pads the last partial block (tailBytes < 64 of it at tail) with 0x80, zeros and the bit length, and
// folds the one or two blocks that makes.
void FinishMessage(Md5State& state, const uint8_t* tail, size_t tailBytes, uint64_t totalBytes) {
    // The zero fill supplies the padding between the 0x80 byte and the length field, so only those
    // two need writing.
    uint8_t last[2 * kMd5BlockSize] = {};
    // With no tail the pointer is not touched, so it may be null when the message is empty.
    if (tailBytes > 0) std::memcpy(last, tail, tailBytes);
    last[tailBytes] = 0x80;
    // The marker byte and the 8-byte length must both fit after the tail. With 55 tail bytes the
    // marker is at 55 and the length at 56 to 63, so one block is enough; with 56 the marker would
    // fall on the length field, so a second block carries it at 120 to 127.
    const size_t blocks = tailBytes < kMd5BlockSize - 8 ? 1 : 2;
    // The length counts the message in bits, without padding. It is kept modulo 2^64, as MD5
    // defines it.
    StoreLe64(last + blocks * kMd5BlockSize - 8, totalBytes << 3);
    Md5Transform(state, last, blocks);
}

}  // namespace

void Md5Init(Md5State& state) {
    state = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
}

void Md5Transform(Md5State& state, const uint8_t* blocks, size_t blockCount) {
    uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
    for (size_t n = 0; n < blockCount; ++n, blocks += kMd5BlockSize) {
        uint32_t x[16];
        LoadBlock(blocks, x);
        // The steps work on copies because the values from before the block are added back after
        // the last round.
        uint32_t a = a0, b = b0, c = c0, d = d0;

        // Round 1.
        StepF(a, b, c, d, x[0], 7, 0xd76aa478u);
        // The registers change roles from step to step: each call updates the one named first, in
        // the order a, d, c, b, and after four calls the pattern repeats. No values are moved
        // between registers, so changing an argument order changes the digest.
        StepF(d, a, b, c, x[1], 12, 0xe8c7b756u);
        StepF(c, d, a, b, x[2], 17, 0x242070dbu);
        StepF(b, c, d, a, x[3], 22, 0xc1bdceeeu);
        StepF(a, b, c, d, x[4], 7, 0xf57c0fafu);
        StepF(d, a, b, c, x[5], 12, 0x4787c62au);
        StepF(c, d, a, b, x[6], 17, 0xa8304613u);
        StepF(b, c, d, a, x[7], 22, 0xfd469501u);
        StepF(a, b, c, d, x[8], 7, 0x698098d8u);
        StepF(d, a, b, c, x[9], 12, 0x8b44f7afu);
        StepF(c, d, a, b, x[10], 17, 0xffff5bb1u);
        StepF(b, c, d, a, x[11], 22, 0x895cd7beu);
        StepF(a, b, c, d, x[12], 7, 0x6b901122u);
        StepF(d, a, b, c, x[13], 12, 0xfd987193u);
        StepF(c, d, a, b, x[14], 17, 0xa679438eu);
        StepF(b, c, d, a, x[15], 22, 0x49b40821u);
        // Round 2.
        StepG(a, b, c, d, x[1], 5, 0xf61e2562u);
        // Step i of this round, counted from 0, takes word (5i + 1) mod 16: 1, 6, 11, 0 and so on,
        // so each word is still used once.
        StepG(d, a, b, c, x[6], 9, 0xc040b340u);
        StepG(c, d, a, b, x[11], 14, 0x265e5a51u);
        StepG(b, c, d, a, x[0], 20, 0xe9b6c7aau);
        StepG(a, b, c, d, x[5], 5, 0xd62f105du);
        StepG(d, a, b, c, x[10], 9, 0x02441453u);
        StepG(c, d, a, b, x[15], 14, 0xd8a1e681u);
        StepG(b, c, d, a, x[4], 20, 0xe7d3fbc8u);
        StepG(a, b, c, d, x[9], 5, 0x21e1cde6u);
        StepG(d, a, b, c, x[14], 9, 0xc33707d6u);
        StepG(c, d, a, b, x[3], 14, 0xf4d50d87u);
        StepG(b, c, d, a, x[8], 20, 0x455a14edu);
        StepG(a, b, c, d, x[13], 5, 0xa9e3e905u);
        StepG(d, a, b, c, x[2], 9, 0xfcefa3f8u);
        StepG(c, d, a, b, x[7], 14, 0x676f02d9u);
        StepG(b, c, d, a, x[12], 20, 0x8d2a4c8au);
        // Round 3.
        StepH(a, b, c, d, x[5], 4, 0xfffa3942u);
        // Here the word index is (3i + 5) mod 16: 5, 8, 11, 14, 1 and so on.
        StepH(d, a, b, c, x[8], 11, 0x8771f681u);
        StepH(c, d, a, b, x[11], 16, 0x6d9d6122u);
        StepH(b, c, d, a, x[14], 23, 0xfde5380cu);
        StepH(a, b, c, d, x[1], 4, 0xa4beea44u);
        StepH(d, a, b, c, x[4], 11, 0x4bdecfa9u);
        StepH(c, d, a, b, x[7], 16, 0xf6bb4b60u);
        StepH(b, c, d, a, x[10], 23, 0xbebfbc70u);
        StepH(a, b, c, d, x[13], 4, 0x289b7ec6u);
        StepH(d, a, b, c, x[0], 11, 0xeaa127fau);
        StepH(c, d, a, b, x[3], 16, 0xd4ef3085u);
        StepH(b, c, d, a, x[6], 23, 0x04881d05u);
        StepH(a, b, c, d, x[9], 4, 0xd9d4d039u);
        StepH(d, a, b, c, x[12], 11, 0xe6db99e5u);
        StepH(c, d, a, b, x[15], 16, 0x1fa27cf8u);
        StepH(b, c, d, a, x[2], 23, 0xc4ac5665u);
        // Round 4.
        StepI(a, b, c, d, x[0], 6, 0xf4292244u);
        // Here the word index is 7i mod 16: 0, 7, 14, 5, 12 and so on.
        StepI(d, a, b, c, x[7], 10, 0x432aff97u);
        StepI(c, d, a, b, x[14], 15, 0xab9423a7u);
        StepI(b, c, d, a, x[5], 21, 0xfc93a039u);
        StepI(a, b, c, d, x[12], 6, 0x655b59c3u);
        StepI(d, a, b, c, x[3], 10, 0x8f0ccc92u);
        StepI(c, d, a, b, x[10], 15, 0xffeff47du);
        StepI(b, c, d, a, x[1], 21, 0x85845dd1u);
        StepI(a, b, c, d, x[8], 6, 0x6fa87e4fu);
        StepI(d, a, b, c, x[15], 10, 0xfe2ce6e0u);
        StepI(c, d, a, b, x[6], 15, 0xa3014314u);
        StepI(b, c, d, a, x[13], 21, 0x4e0811a1u);
        StepI(a, b, c, d, x[4], 6, 0xf7537e82u);
        StepI(d, a, b, c, x[11], 10, 0xbd3af235u);
        StepI(c, d, a, b, x[2], 15, 0x2ad7d2bbu);
        StepI(b, c, d, a, x[9], 21, 0xeb86d391u);
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    // The state is written back once after the loop, so a blockCount of 0 leaves it as it was.
    state = {a0, b0, c0, d0};
}

void Md5CopyDigest(const Md5State& state, uint8_t digest[kMd5DigestSize]) {
    for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, state[i]);
}

void Md5Buffer(const void* data, size_t length, uint8_t digest[kMd5DigestSize]) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Md5State state;
    Md5Init(state);
    const size_t whole = length / kMd5BlockSize;
    if (whole > 0) Md5Transform(state, bytes, whole);
    // For a length of 150, two blocks are already folded, and the 22 bytes from offset 128 go into
    // the padding. An empty input reaches this call with no tail and still folds one block.
    FinishMessage(state, bytes + whole * kMd5BlockSize, length % kMd5BlockSize, length);
    Md5CopyDigest(state, digest);
}

void Md5Context::Reset() {
    Md5Init(state_);
    length_ = 0;
    pendingBytes_ = 0;
}

// Between calls pendingBytes_ stays below 64: a full buffer is folded at once. With 50 bytes
// pending and 100 arriving, 14 complete the buffer, one block is folded straight from the input,
// and 22 are kept.
void Md5Context::Update(const void* data, size_t length) {
    if (length == 0) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // This must count the full length before the code below reduces it, since FinishMessage needs
    // the total.
    length_ += length;
    if (pendingBytes_ > 0) {
        const size_t take = std::min(length, kMd5BlockSize - pendingBytes_);
        std::memcpy(pending_ + pendingBytes_, bytes, take);
        pendingBytes_ += take;
        bytes += take;
        length -= take;
        // The input ended before the buffer was full, so nothing can be folded yet.
        if (pendingBytes_ < kMd5BlockSize) return;
        Md5Transform(state_, pending_, 1);
        pendingBytes_ = 0;
    }
    const size_t whole = length / kMd5BlockSize;
    if (whole > 0) Md5Transform(state_, bytes, whole);
    // The buffer is empty at this point, so the remainder is stored from its start.
    pendingBytes_ = length % kMd5BlockSize;
    if (pendingBytes_ > 0) std::memcpy(pending_, bytes + whole * kMd5BlockSize, pendingBytes_);
}

void Md5Context::Final(uint8_t digest[kMd5DigestSize]) {
    FinishMessage(state_, pending_, pendingBytes_, length_);
    Md5CopyDigest(state_, digest);
    Reset();
}

}  // namespace kov::shell
