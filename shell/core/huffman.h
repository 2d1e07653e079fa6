// The static Huffman codec of compressed level files, saved games, the language text and the credits.
//
// A compressed block (all integers 32-bit little-endian):
//   0    8  magic "TSLCRIF1"
//   8    4  byte length of the packed bit stream, a multiple of 4
//   12   4  byte length of the uncompressed data
//   16  44  eleven counts: how many codes have length 1, 2, ... 11
//   60 256  symbol bytes from the second least frequent (offset 60) to the most frequent (offset 315)
//   316 ..  the bit stream: bit i is bit (i mod 32) of 32-bit word (i div 32)
// The alphabet is the 256 byte values and an end symbol; the least frequent symbol is not listed, owns the
// last (longest) canonical code and is the end marker. Codes are at most 11 bits long and fill the code
// space exactly. The stream holds each byte's code, first bit lowest, then the end code, then zero bits to
// the end of the last word.
//
// Both directions work on whole memory buffers; callers do the file input and output and compare the
// magic (HasHuffmanMagic) before decompressing. Every call builds its working tables afresh on the stack,
// so the codec keeps no state between calls and needs no reset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kov::shell {

inline constexpr char kHuffmanMagic[8] = {'T', 'S', 'L', 'C', 'R', 'I', 'F', '1'};
inline constexpr size_t kHuffmanHeaderSize = 316;
inline constexpr int kHuffmanMaxCodeLength = 11;
inline constexpr int kHuffmanSymbols = 257;
inline constexpr int kHuffmanEndSymbol = 256;
// Units of code space: a code of length L uses 2^(11 - L) of them; a complete code uses all.
inline constexpr uint32_t kHuffmanCodeSpace = 1u << kHuffmanMaxCodeLength;

// The largest uncompressed length either direction accepts: 256 MiB. Level files and saved games are a
// few megabytes; the cap keeps a corrupt length from making the decoder allocate without bound. The
// decoder also refuses a length above the stream's bit count, since every byte costs at least one bit.
inline constexpr size_t kHuffmanMaxDataLength = size_t{256} << 20;

// Why a block was refused.
enum class HuffmanError : uint8_t {
    None,
    TruncatedHeader,    // fewer than 316 bytes
    BadStreamLength,    // stream length not a whole number of 32-bit words
    StreamBeyondInput,  // header and stream longer than the input
    LengthTooLarge,     // uncompressed length over the cap or over what the stream can hold
    BadCodeLengths,     // the eleven counts do not describe a complete code of 257 symbols
    TruncatedStream,    // the stream ends before the stated length is decoded
    EarlyEndCode,       // the end code comes before the stated length is decoded
};

// A short English description of the error, for logs and messages.
const char* HuffmanErrorText(HuffmanError error);

// True when the data starts with the eight bytes of kHuffmanMagic.
bool HasHuffmanMagic(const uint8_t* data, size_t size);

// The compressed block of `length` bytes of data, exactly 316 + stream length bytes long. Empty data
// gives a block holding only the end code. Null when the length exceeds kHuffmanMaxDataLength.
std::optional<std::vector<uint8_t>> HuffmanCompress(const uint8_t* data, size_t length);
inline std::optional<std::vector<uint8_t>> HuffmanCompress(std::span<const uint8_t> data) {
    return HuffmanCompress(data.data(), data.size());
}

// The data of the block at `input`, reading at most `inputSize` bytes (bytes after the block's
// 316 + stream length are ignored). The magic is not examined. Null when the header or the stream is
// inconsistent with the input (see HuffmanError; `error` receives the reason when given); it never reads
// outside the input nor writes outside the result. An empty vector is a valid block of empty data.
std::optional<std::vector<uint8_t>> HuffmanDecompress(const uint8_t* input, size_t inputSize,
                                                      HuffmanError* error = nullptr);
inline std::optional<std::vector<uint8_t>> HuffmanDecompress(std::span<const uint8_t> input,
                                                             HuffmanError* error = nullptr) {
    return HuffmanDecompress(input.data(), input.size(), error);
}

// The steps of HuffmanCompress, exposed so their invariants can be checked on their own.

struct HuffmanSymbolCount {
    uint16_t symbol = 0;  // 0..255 a byte value, 256 the end symbol
    uint64_t count = 0;
};
using HuffmanSymbolCounts = std::array<HuffmanSymbolCount, kHuffmanSymbols>;

// Number of codes of each length; index 0 is unused except by the tree's depth histogram.
using HuffmanLengthCounts = std::array<uint32_t, kHuffmanMaxCodeLength + 1>;

// One symbol's code as it enters the stream: `bits` holds the code's first bit in bit 0.
struct HuffmanCode {
    uint16_t bits = 0;
    uint8_t length = 0;
};
using HuffmanCodeTable = std::array<HuffmanCode, kHuffmanSymbols>;

// The tree over the sorted symbols: leaves 0..256 are sorted positions, inner nodes follow in the order
// they were made, the root last.
struct HuffmanTree {
    static constexpr int kNodes = 2 * kHuffmanSymbols - 1;
    std::array<int16_t, kNodes> left{};
    std::array<int16_t, kNodes> right{};
    std::array<int16_t, kNodes> parent{};
    std::array<uint64_t, kNodes> weight{};
    int root = 0;

    // Depth of the leaf of sorted position `position` (0 at the root).
    int LeafDepth(int position) const;
};

// Pairs for symbols 0..256 in symbol order with the count of each byte value; the end symbol counts 0.
void CountByteFrequencies(const uint8_t* data, size_t length, HuffmanSymbolCounts& pairs);

// Sorts the pairs by count, smallest first. Equal counts put the end symbol first and then byte values in
// ascending order, so the end symbol is always the unlisted symbol and output is deterministic.
void SortSymbolsByCount(HuffmanSymbolCounts& pairs);

// Repeatedly joins the two lightest entries; a new node goes after every entry no heavier than it.
void BuildHuffmanTree(const HuffmanSymbolCounts& sorted, HuffmanTree& tree);

// Leaves per depth, those deeper than 11 counted at 11.
HuffmanLengthCounts CountCodeLengths(const HuffmanTree& tree);

// Moves codes between lengths until the code space is exactly full. False when no complete code of at
// most 11 bits can hold that many symbols.
bool LimitCodeLengths(HuffmanLengthCounts& counts);

// Gives the sorted symbols, most frequent first, consecutive canonical codes of the counted lengths.
// False when the counts are not a complete code for exactly 257 symbols.
bool MakeCanonicalCodes(const HuffmanSymbolCounts& sorted, const HuffmanLengthCounts& counts,
                        HuffmanCodeTable& codes);

// Number of stream bytes (whole words) the data and the end code take with these codes.
size_t HuffmanStreamSize(const HuffmanSymbolCounts& pairs, const HuffmanCodeTable& codes);

// Writes the codes of the data and then the end code to `stream`, which holds HuffmanStreamSize bytes
// plus 8 bytes of slack; the last word is zero-padded. Returns the stream bytes used.
size_t PackHuffmanBits(const uint8_t* data, size_t length, const HuffmanCodeTable& codes, uint8_t* stream);

}  // namespace kov::shell
