/*
 * Checks the Huffman block codec from its single steps up to whole blocks: exact bytes for small
 * inputs, round trips, and the error for each kind of damage. Compression counts the bytes, sorts
 * the symbols by count, builds a tree, limits the code lengths to 11 bits and gives out canonical
 * codes; some tests call these steps themselves, in that order. A block is a header, which holds
 * the code's length counts and its symbol list, followed by a stream of 32-bit words. The small
 * helpers read and patch header fields, so a test can spoil a sound block in one place. Large
 * blocks are compared with a plain decoder that takes one bit at a time.
 */
#include "shell/core/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "shell/core/bytes.h"

namespace kov::shell {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kStreamLengthOffset = 8;
constexpr size_t kDataLengthOffset = 12;
// Eleven counts of 4 bytes fill offsets 16 to 59 and the 256 listed symbols fill 60 to 315, so the
// stream starts at 316.
constexpr size_t kCountsOffset = 16;
// The code has 257 symbols: 256 byte values that are listed in the header, and the end code, which
// is not listed and has this index.
constexpr int kListedSymbolsInTest = 256;

// Copied with memcpy because a vector offset need not suit a uint32_t pointer. There is no bounds
// check, so the block must hold at least offset + 4 bytes.
uint32_t GetU32(const Bytes& b, size_t offset) {
    uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}
void SetU32(Bytes& b, size_t offset, uint32_t v) {
    std::memcpy(b.data() + offset, &v, 4);
}
uint32_t Count(const Bytes& b, int length) {
    // There is no count for length 0, so length 1 sits at offset 16 and length 11 at offset 56.
    return GetU32(b, kCountsOffset + 4 * (length - 1));
}
void SetCount(Bytes& b, int length, uint32_t v) {
    SetU32(b, kCountsOffset + 4 * (length - 1), v);
}

HuffmanLengthCounts HeaderCounts(const Bytes& block) {
    HuffmanLengthCounts counts{};
    for (int l = 1; l <= kHuffmanMaxCodeLength; ++l) counts[l] = Count(block, l);
    return counts;
}

// Measures a code in units of one 11-bit code: a code of length l takes 2^(11 - l) units, and a
// complete code fills 2048. One 1-bit code and 256 codes of 9 bits give 1024 + 256 * 4 = 2048. The
// sum is 64 bits wide so that large counts can't wrap it.
uint64_t CodeSpaceUsed(const HuffmanLengthCounts& counts) {
    uint64_t units = 0;
    for (int l = 1; l <= kHuffmanMaxCodeLength; ++l)
        units += uint64_t{counts[l]} << (kHuffmanMaxCodeLength - l);
    return units;
}
uint64_t CodesCounted(const HuffmanLengthCounts& counts) {
    uint64_t n = 0;
    for (int l = 1; l <= kHuffmanMaxCodeLength; ++l) n += counts[l];
    return n;
}

Bytes Compress(const Bytes& data) {
    std::optional<Bytes> block = HuffmanCompress(data.data(), data.size());
    EXPECT_TRUE(block.has_value());
    return block.value_or(Bytes{});
}

Bytes RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
    // The fixed seed gives the same bytes on each run with the same standard library, so a failing
    // case can be repeated.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(0, alphabet - 1);
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(dist(rng));
    return b;
}

// Counts growing like the Fibonacci series over 25 byte values, which makes a tree far deeper than 11.
Bytes FibonacciBytes() {
    // The counts run 1, 1, 2, 3, 5 up to 75025, 196417 bytes in all. Each new count is about as
    // large as all the smaller ones together, so every merge adds a level to the tree.
    Bytes data;
    uint32_t a = 1, b = 1;
    for (int value = 0; value < 25; ++value) {
        data.insert(data.end(), a, static_cast<uint8_t>('a' + value));
        const uint32_t c = a + b;
        a = b;
        b = c;
    }
    return data;
}

// Appends canonical codes (first bit most significant) to a stream of 32-bit words, first bit lowest.
struct StreamWriter {
    Bytes bytes;
    size_t bit = 0;
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i, ++bit) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            // Code 10 written at bit 0 sets bit 0 and leaves bit 1 clear, giving the byte 0x01.
            // The reversal matters because a decoder reads the lowest bit first.
            if ((code >> i) & 1) bytes[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
        }
    }
    Bytes Words() const {
        Bytes out = bytes;
        // Rounds up to whole words with zero bytes, so 5 bytes become 8. The stream length in the
        // header must be a multiple of 4.
        out.resize((out.size() + 3) / 4 * 4, 0);
        return out;
    }
};

TEST(HuffmanCompress, OneByteGivesTheExactBlock) {
    // One 1-bit code for the byte, 256 codes of 9 bits for the rest; the end code is the last 9-bit code.
    ByteWriter w;
    w.Bytes("TSLCRIF1", 8);
    w.U32(4);
    w.U32(1);
    // The counts are for lengths 1 to 11. Values that don't occur in the data get codes too, which
    // is why 256 codes of 9 bits stand beside the one for 'A'.
    for (uint32_t c : {1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 256u, 0u, 0u}) w.U32(c);
    for (int b = 0; b < 256; ++b) {
        if (b != 'A') w.U8(static_cast<uint8_t>(b));  // equal counts: ascending byte values
    }
    w.U8('A');
    w.U32(0x3FE);  // bit 0: the byte's code "0"; bits 1..9: the end code 111111111
    const Bytes expected = w.Take();
    ASSERT_EQ(expected.size(), 320u);

    const Bytes data = {'A'};
    EXPECT_EQ(Compress(data), expected);
    EXPECT_EQ(HuffmanDecompress(expected.data(), expected.size()), data);
}

TEST(HuffmanCompress, EveryByteEquallyOftenGivesLengthsEightAndNine) {
    for (int copies : {1, 3}) {
        SCOPED_TRACE(copies);
        Bytes data;
        for (int c = 0; c < copies; ++c) {
            for (int b = 0; b < 256; ++b) data.push_back(static_cast<uint8_t>(b));
        }
        const Bytes block = Compress(data);
        // 255 codes of 8 bits take 255 * 8 = 2040 units and two of 9 bits take 2 * 4 = 8, together
        // the full 2048.
        const HuffmanLengthCounts expected = {0, 0, 0, 0, 0, 0, 0, 0, 255, 2, 0, 0};
        EXPECT_EQ(HeaderCounts(block), expected);
        // 255 values at 8 bits, one value at 9, then the 9-bit end code.
        const uint64_t bits = uint64_t{255} * 8 * copies + 9u * copies + 9;
        // Rounds the bits up to whole words and gives bytes. One copy needs 2040 + 9 + 9 = 2058
        // bits, so 65 words or 260 bytes.
        EXPECT_EQ(GetU32(block, kStreamLengthOffset), (bits + 31) / 32 * 4);
        EXPECT_EQ(block[60], 0) << "byte 0 ranks second least frequent and takes the other 9-bit code";
        EXPECT_EQ(HuffmanDecompress(block), data);
    }
}

TEST(HuffmanCompress, SkewedInputIsLimitedToElevenBits) {
    const Bytes data = FibonacciBytes();
    HuffmanSymbolCounts sorted;
    CountByteFrequencies(data.data(), data.size(), sorted);
    SortSymbolsByCount(sorted);
    HuffmanTree tree;
    BuildHuffmanTree(sorted, tree);
    int deepest = 0;
    for (int pos = 0; pos < kHuffmanSymbols; ++pos) deepest = std::max(deepest, tree.LeafDepth(pos));
    // Checks the input, not the codec: if the tree were not deeper than 11, the limiting step
    // would have nothing to do and the checks below would prove little.
    EXPECT_GT(deepest, kHuffmanMaxCodeLength);

    const Bytes block = Compress(data);
    const HuffmanLengthCounts counts = HeaderCounts(block);
    EXPECT_EQ(CodeSpaceUsed(counts), kHuffmanCodeSpace);
    EXPECT_EQ(CodesCounted(counts), uint64_t{kHuffmanSymbols});
    EXPECT_EQ(block[315], 'a' + 24) << "the most frequent value is listed last";
    EXPECT_EQ(HuffmanDecompress(block), data);
}

TEST(HuffmanDecompress, StopsAtTheStatedLength) {
    const Bytes data = {'A', 'B', 'C', 'A', 'B', 'C'};
    Bytes block = Compress(data);
    // The stream still holds six codes and the end code. Decoding stops once the stated number of
    // bytes is out and doesn't look for an end code after them.
    SetU32(block, kDataLengthOffset, 3);
    EXPECT_EQ(HuffmanDecompress(block), (Bytes{'A', 'B', 'C'}));
    SetU32(block, kDataLengthOffset, 0);
    std::optional<Bytes> none = HuffmanDecompress(block);
    // A stated length of 0 is a success with no bytes, which is not the same as the missing value
    // that reports an error.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST(HuffmanDecompress, ReadsABlockBuiltByHand) {
    // Three 2-bit codes, two of 9 bits and 252 of 10 bits: a complete code made by no encoder of ours.
    // Listed symbols from offset 315 down: 'x', 'y', 'z', then 'p', 'q', then 252 others ending in '!'.
    Bytes symbols(256, '.');
    // The list is read from its end: index 255 here is offset 315 and belongs to the first code.
    // The shortest codes therefore go with the last bytes of the list.
    symbols[255] = 'x';
    symbols[254] = 'y';
    symbols[253] = 'z';
    symbols[252] = 'p';
    symbols[251] = 'q';
    symbols[0] = '!';
    // Canonical codes count up within a length and shift left when the length grows. Three 2-bit
    // codes are 00, 01 and 10, so the 9-bit codes start at 11 followed by seven zeros. After two
    // of them the next value is 386, and doubled it gives 772, or 1100000100, as the first 10-bit
    // code; 251 further on is 1023, the end code.
    StreamWriter s;
    s.Code(0b00, 2);           // x
    s.Code(0b10, 2);           // z
    s.Code(0b110000001, 9);    // q
    s.Code(0b01, 2);           // y
    s.Code(0b1100000100, 10);  // first 10-bit code, offset 310 ('.')
    s.Code(0b1111111110, 10);  // the last listed code, offset 60 ('!')
    s.Code(0b110000000, 9);    // p
    s.Code(0b1111111111, 10);  // end
    const Bytes stream = s.Words();

    ByteWriter w;
    w.Bytes("TSLCRIF1", 8);
    w.U32(static_cast<uint32_t>(stream.size()));
    w.U32(7);
    // The lengths fill the code space exactly: 3 * 512 + 2 * 4 + 252 * 2 = 2048. The 252 codes of
    // 10 bits are 251 listed symbols and the end code.
    for (uint32_t c : {0u, 3u, 0u, 0u, 0u, 0u, 0u, 0u, 2u, 252u, 0u}) w.U32(c);
    w.Bytes(symbols.data(), symbols.size());
    w.Bytes(stream.data(), stream.size());
    w.Bytes("trailing", 8);  // bytes after the block are not read
    const Bytes block = w.Take();

    // Starts with a wrong value so that the check afterwards proves that success writes None.
    HuffmanError error = HuffmanError::BadCodeLengths;
    EXPECT_EQ(HuffmanDecompress(block.data(), block.size(), &error),
              (Bytes{'x', 'z', 'q', 'y', '.', '!', 'p'}));
    EXPECT_EQ(error, HuffmanError::None);
}

TEST(HuffmanCodec, RoundTrips) {
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes text;
    for (int i = 0; i < 300; ++i)
        text.insert(text.end(), {'S', 'H', 'P', 'P', 'O', 'L', 'Y', 'S', 0, 0, 0, 0});
    Bytes zeros(100000, 0);
    zeros[5000] = 7;
    std::vector<Case> cases = {
        {"empty", {}},
        {"one zero byte", {0}},
        {"one 0xFF byte", {0xFF}},
        {"uniform", RandomBytes(0, 0)},
        {"skewed", FibonacciBytes()},
        {"zeros with one other", zeros},
        {"repeated record", text},
        {"random 4 values", RandomBytes(70000, 3, 4)},
        {"random bytes", RandomBytes(100003, 4)},
    };
    // Fills the "uniform" case, which is why that case must stay fourth in the list: 10240 bytes
    // with each value 40 times.
    for (int b = 0; b < 256 * 40; ++b) cases[3].data.push_back(static_cast<uint8_t>(b));
    // Every length across the switch between the fast loop and the careful tail.
    for (size_t n = 1; n <= 80; ++n)
        cases.push_back({"short random", RandomBytes(n, static_cast<uint32_t>(n))});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.data.size()));
        const Bytes block = Compress(c.data);
        ASSERT_GE(block.size(), kHuffmanHeaderSize);
        EXPECT_TRUE(HasHuffmanMagic(block.data(), block.size()));
        const uint32_t streamLength = GetU32(block, kStreamLengthOffset);
        EXPECT_EQ(streamLength % 4, 0u);
        // The block ends with its stream, and the stream is whole words, so the header's stream
        // length accounts for each byte behind the header.
        EXPECT_EQ(block.size(), kHuffmanHeaderSize + streamLength);
        EXPECT_EQ(GetU32(block, kDataLengthOffset), c.data.size());
        EXPECT_EQ(CodeSpaceUsed(HeaderCounts(block)), kHuffmanCodeSpace);
        HuffmanError error = HuffmanError::BadCodeLengths;
        EXPECT_EQ(HuffmanDecompress(block.data(), block.size(), &error), c.data);
        EXPECT_EQ(error, HuffmanError::None);
    }
}

// The block's stream decoded one bit at a time with the canonical code of its header, which must already
// be sound: what a decoder that takes one code after the other gives, error included. Bits past the end
// of the stream read as zero, as the codec's decoder reads them.
struct OneWalk {
    std::optional<Bytes> data;
    HuffmanError error = HuffmanError::None;
};
OneWalk DecodeBitByBit(const Bytes& block) {
    const size_t streamBits = size_t{GetU32(block, kStreamLengthOffset)} * 8;
    const uint32_t length = GetU32(block, kDataLengthOffset);
    const uint8_t* stream = block.data() + kHuffmanHeaderSize;
    Bytes out;
    size_t bit = 0;
    while (out.size() < length) {
        // first is the lowest code of the current length and index the number of symbols with
        // shorter codes. With one 1-bit code and 256 of 9 bits, the bits 111111111 give 1 - 0 at
        // length 1, which is not below 1. At length 9 first is 256 and index 1, so 511 - 256 = 255
        // is below 256 and the symbol is 1 + 255 = 256, the end code.
        uint32_t code = 0, first = 0, index = 0;
        int symbol = -1;
        for (int l = 1; l <= kHuffmanMaxCodeLength && symbol < 0; ++l, ++bit) {
            const uint32_t b = bit < streamBits ? (stream[bit / 8] >> (bit % 8)) & 1u : 0u;
            code = code << 1 | b;
            if (code - first < Count(block, l)) symbol = static_cast<int>(index + code - first);
            index += Count(block, l);
            first = (first + Count(block, l)) << 1;
        }
        // The end code has to be caught before the list is read: 316 - 1 - 256 = 59 lies in front
        // of the list, among the counts.
        if (symbol == kListedSymbolsInTest) return {std::nullopt, HuffmanError::EarlyEndCode};
        // A code may end exactly at the last bit of the stream. Just a code that needed bits
        // beyond it makes the stream too short.
        if (bit > streamBits) return {std::nullopt, HuffmanError::TruncatedStream};
        out.push_back(block[kHuffmanHeaderSize - 1 - symbol]);
    }
    return {out, HuffmanError::None};
}

// Large blocks are decoded from more than one place at once; whatever the data, and however the stream is
// damaged, the result must be that of one walk.
TEST(HuffmanDecompress, LargeBlocksDecodeAsOneWalk) {
    // 5 * 2^17 is 655360, so both halves make 1310720 bytes, against 1048576 for 1 MiB. As one
    // half is much denser, the middle of the stream is not the middle of the data.
    const size_t half = size_t{5} << 17;  // the halves together just past the 1 MiB the split needs
    Bytes mixed = RandomBytes(half, 11, 3);  // the first half far denser than the second
    const Bytes loose = RandomBytes(half, 12);
    mixed.insert(mixed.end(), loose.begin(), loose.end());
    Bytes reversed(mixed.rbegin(), mixed.rend());  // and the other way round
    Bytes records;
    while (records.size() < (size_t{3} << 19)) {
        const std::string name = "graphics\\room_" + std::to_string(records.size() % 97) + ".bmp";
        records.insert(records.end(), name.begin(), name.end());
        const Bytes numbers = RandomBytes(40, static_cast<uint32_t>(records.size()), 16);
        records.insert(records.end(), numbers.begin(), numbers.end());
    }
    struct Damage {
        const char* name;
        std::function<void(Bytes&)> apply;
    };
    const auto flipAt = [](double where) {
        return [where](Bytes& b) {
            const size_t stream = GetU32(b, kStreamLengthOffset);
            // The argument is a fraction of the stream, 1.0 being its last byte. The mask flips
            // four bits, which usually shifts where the following codes begin.
            b[kHuffmanHeaderSize + static_cast<size_t>(where * static_cast<double>(stream - 1))] ^= 0x5A;
        };
    };
    // These change the stream or the two lengths but leave the code's counts and list alone, since
    // DecodeBitByBit relies on a sound code.
    const std::vector<Damage> damages = {
        {"none", [](Bytes&) {}},
        {"bits flipped early", flipAt(0.1)},
        {"bits flipped just before the middle", flipAt(0.4999)},
        {"bits flipped at the middle", flipAt(0.5)},
        {"bits flipped late", flipAt(0.8)},
        {"bits flipped at the end", flipAt(1.0)},
        {"stream cut to three quarters",
         [](Bytes& b) {
             // Dividing by 16 first keeps the result a multiple of 12 and so of 4. A length that
             // isn't whole words would be refused before any decoding.
             const uint32_t stream = GetU32(b, kStreamLengthOffset) / 16 * 12;
             SetU32(b, kStreamLengthOffset, stream);
             b.resize(kHuffmanHeaderSize + stream);
         }},
        {"stated length shorter", [](Bytes& b) { SetU32(b, kDataLengthOffset, GetU32(b, kDataLengthOffset) - 777); }},
        {"stated length longer", [](Bytes& b) { SetU32(b, kDataLengthOffset, GetU32(b, kDataLengthOffset) + 5); }},
        {"end code in the back half",
         [](Bytes& b) {
             // Zeros then ones: the all-ones code of the longest length is the end code.
             const size_t at = kHuffmanHeaderSize + GetU32(b, kStreamLengthOffset) * 3 / 4;
             // 64 bytes are 512 one bits, far more than the longest code. Wherever a walk enters
             // them, it finishes its current code within 11 bits and then reads nothing but ones,
             // which is the end code.
             std::fill(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at) + 64, 0xFF);
         }},
    };
    for (const Bytes* data : {&mixed, &reversed, &records}) {
        const Bytes block = Compress(*data);
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(d.name) + ", data of " + std::to_string(data->size()));
            Bytes damaged = block;
            d.apply(damaged);
            // The expectation comes from the damaged block, not from the original data: damage can
            // also decode to the full length with wrong bytes, and then both decoders must give
            // the same wrong bytes.
            const OneWalk expected = DecodeBitByBit(damaged);
            HuffmanError error = HuffmanError::None;
            const std::optional<Bytes> got = HuffmanDecompress(damaged.data(), damaged.size(), &error);
            EXPECT_EQ(error, expected.error);
            ASSERT_EQ(got.has_value(), expected.data.has_value());
            if (got) {
                EXPECT_TRUE(*got == *expected.data);
            }
            // Without damage the result is also compared with the input, since agreement alone
            // would not show that both decoders are right.
            if (std::string(d.name) == "none") {
                EXPECT_TRUE(got && *got == *data);
            }
        }
    }
}

TEST(HuffmanDecompress, RefusesBlocksThatDisagreeWithTheirInput) {
    Bytes sample;
    for (int i = 0; i < 400; ++i) {
        const std::string line = "door_" + std::to_string(i % 37) + " SWITCH " + std::to_string(i * 7) + "\n";
        sample.insert(sample.end(), line.begin(), line.end());
    }
    const Bytes good = Compress(sample);
    const uint32_t streamLength = GetU32(good, kStreamLengthOffset);
    // Changing the count of the longest length in use by one moves the code space by the least
    // amount, 2^(11 - longest) units, so the check has to be exact to notice it.
    int longest = kHuffmanMaxCodeLength;
    while (Count(good, longest) == 0) --longest;

    // A long run of one byte whose 1-bit code is 0; eight set bits at a byte boundary and the next bit set
    // spell the 9-bit end code in the middle of the stream.
    Bytes run = Compress(Bytes(4000, 'A'));
    // 4000 codes of one bit fill the first 500 stream bytes. Byte 100 and the lowest bit of byte
    // 101 cover bits 800 to 808, so the end code turns up after 800 of the 4000 bytes.
    run[kHuffmanHeaderSize + 100] = 0xFF;
    run[kHuffmanHeaderSize + 101] = 0x01;

    struct Row {
        const char* name;
        std::function<void(Bytes&)> spoil;
        HuffmanError expected;
    };
    // Each byte needs at least one bit, so a length above the number of stream bits is refused
    // without decoding. The rows that expect a truncated stream or an early end code keep within
    // that limit, so they get as far as the decoding itself.
    const Row rows[] = {
        {"empty input", [](Bytes& b) { b.clear(); }, HuffmanError::TruncatedHeader},
        {"one byte short of a header", [](Bytes& b) { b.resize(kHuffmanHeaderSize - 1); },
         HuffmanError::TruncatedHeader},
        {"stream length not whole words", [&](Bytes& b) { SetU32(b, kStreamLengthOffset, streamLength - 2); },
         HuffmanError::BadStreamLength},
        {"last word cut off", [](Bytes& b) { b.erase(b.end() - 4, b.end()); },
         HuffmanError::StreamBeyondInput},
        {"stream length near 2^32", [](Bytes& b) { SetU32(b, kStreamLengthOffset, 0xFFFFFFFCu); },
         HuffmanError::StreamBeyondInput},
        {"length 2^32 - 1", [](Bytes& b) { SetU32(b, kDataLengthOffset, 0xFFFFFFFFu); },
         HuffmanError::LengthTooLarge},
        {"length above the stream's bits",
         [&](Bytes& b) { SetU32(b, kDataLengthOffset, streamLength * 8 + 1); }, HuffmanError::LengthTooLarge},
        {"one code too many", [&](Bytes& b) { SetCount(b, longest, Count(b, longest) + 1); },
         HuffmanError::BadCodeLengths},
        {"one code too few", [&](Bytes& b) { SetCount(b, longest, Count(b, longest) - 1); },
         HuffmanError::BadCodeLengths},
        {"counts that add up only in 32-bit arithmetic",
         [](Bytes& b) {
             // Moves 2^23 codes from length 2 to length 1. The number of codes stays the same, and
             // the units change by 2^33 and 2^32, which are both zero modulo 2^32. Just a wider
             // sum sees that the code is over-full.
             SetCount(b, 1, Count(b, 1) + (1u << 23));
             SetCount(b, 2, Count(b, 2) - (1u << 23));
         },
         HuffmanError::BadCodeLengths},
        {"a complete code of 2048 symbols",
         [](Bytes& b) {
             // 2048 codes of 11 bits fill the code space exactly, so the refusal has to come from
             // the number of codes, which must be 257.
             for (int l = 1; l <= kHuffmanMaxCodeLength; ++l) SetCount(b, l, l == 11 ? 2048 : 0);
         },
         HuffmanError::BadCodeLengths},
        {"stream too short for the codes, in the careful tail",
         [](Bytes& b) {
             // 32 bits are just enough for a stated length of 32 at one bit per byte, so the
             // length check passes. The codes of this sample need more than that and run out of
             // stream.
             SetU32(b, kStreamLengthOffset, 4);
             SetU32(b, kDataLengthOffset, 32);
             b.resize(kHuffmanHeaderSize + 4);
         },
         HuffmanError::TruncatedStream},
        {"stream too short for the codes, from the fast loop",
         [&](Bytes& b) {
             SetU32(b, kStreamLengthOffset, streamLength / 8 * 4);
             b.resize(kHuffmanHeaderSize + streamLength / 8 * 4);
         },
         HuffmanError::TruncatedStream},
        {"end code before the stated length, in the careful tail",
         [&](Bytes& b) { SetU32(b, kDataLengthOffset, static_cast<uint32_t>(sample.size() + 1)); },
         HuffmanError::EarlyEndCode},
        {"end code before the stated length, in the fast loop", [&](Bytes& b) { b = run; },
         HuffmanError::EarlyEndCode},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row spoils a fresh copy, so the damage doesn't add up from row to row.
        Bytes block = good;
        row.spoil(block);
        HuffmanError error = HuffmanError::None;
        EXPECT_FALSE(HuffmanDecompress(block.data(), block.size(), &error).has_value());
        EXPECT_EQ(error, row.expected) << HuffmanErrorText(error);
    }
    EXPECT_FALSE(HuffmanDecompress(nullptr, 0).has_value());
}

TEST(HuffmanDecompress, RefusesALengthOverTheCap) {
    // A stream of zero bits long enough to hold the length, so only the cap refuses it.
    const size_t streamLength = kHuffmanMaxDataLength / 8 + 4;
    // Supplies a sound header in which 'A' has the code 0, so the zero bits added below are valid
    // codes. They number at least 25 more than the cap, which leaves the cap as the one reason for
    // refusing a length of cap + 1.
    Bytes block = Compress(Bytes{'A'});
    block.resize(kHuffmanHeaderSize + streamLength, 0);
    SetU32(block, kStreamLengthOffset, static_cast<uint32_t>(streamLength));
    SetU32(block, kDataLengthOffset, static_cast<uint32_t>(kHuffmanMaxDataLength + 1));
    HuffmanError error = HuffmanError::None;
    EXPECT_FALSE(HuffmanDecompress(block.data(), block.size(), &error).has_value());
    EXPECT_EQ(error, HuffmanError::LengthTooLarge);

    const uint8_t one = 0;
    EXPECT_FALSE(HuffmanCompress(&one, kHuffmanMaxDataLength + 1).has_value()) << "refused before reading";
}

TEST(HuffmanCompress, LimitedLengthsAlwaysFillTheCodeSpace) {
    // Count shapes from flat to steeply geometric, which give trees of every depth.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        // The ratio runs from 1.0, where the weights stay flat, to 2.95, where each is nearly
        // three times the one before.
        const double ratio = 1.0 + (trial % 40) * 0.05;
        const int used = 1 + static_cast<int>(rng() % 256);
        HuffmanSymbolCounts pairs;
        // Symbol 256, the end code, is in the list but keeps a count of 0, because the draws below
        // pick just 0 to 255.
        for (int s = 0; s < kHuffmanSymbols; ++s) pairs[s] = {static_cast<uint16_t>(s), 0};
        double weight = 1.0;
        for (int i = 0; i < used; ++i) {
            pairs[rng() % 256].count += static_cast<uint64_t>(weight) + rng() % 3;
            // The cap keeps 256 additions of at most about 1e15 within 64 bits, even if all of
            // them hit the same symbol.
            weight = std::min(weight * ratio, 1e15);
        }
        SortSymbolsByCount(pairs);
        HuffmanTree tree;
        BuildHuffmanTree(pairs, tree);
        HuffmanLengthCounts counts = CountCodeLengths(tree);
        ASSERT_TRUE(LimitCodeLengths(counts));
        EXPECT_EQ(counts[0], 0u);
        EXPECT_EQ(CodesCounted(counts), uint64_t{kHuffmanSymbols});
        EXPECT_EQ(CodeSpaceUsed(counts), kHuffmanCodeSpace);
        HuffmanCodeTable codes;
        EXPECT_TRUE(MakeCanonicalCodes(pairs, counts, codes));
        // More frequent symbols never get longer codes.
        for (int pos = 1; pos < kHuffmanSymbols; ++pos) {
            // The pairs are sorted by rising count, so the lengths may not grow from one position
            // to the next.
            EXPECT_LE(codes[pairs[pos].symbol].length, codes[pairs[pos - 1].symbol].length);
        }
    }

    // Histograms given directly: over-full after cutting at 11 bits, under-full, and already complete.
    const HuffmanLengthCounts rows[] = {
        {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 247},  // cut from a deep chain: over-full
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 257},  // under-full
        {0, 1, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0},  // complete
        {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255},  // over-full by whole short codes
    };
    // The first row has 1024 + 512 and so on down to 2, which is 2046, plus 247, so 2293 units for
    // a space of 2048. The second has 257 and must get shorter codes. The last has 2 * 1024 + 255
    // = 2303, where the two 1-bit codes alone fill the space and can't both stay.
    for (HuffmanLengthCounts counts : rows) {
        ASSERT_TRUE(LimitCodeLengths(counts));
        EXPECT_EQ(CodesCounted(counts), uint64_t{kHuffmanSymbols});
        EXPECT_EQ(CodeSpaceUsed(counts), kHuffmanCodeSpace);
    }
    HuffmanLengthCounts tooMany{};
    // There are just 2048 different codes of 11 bits, so no choice of lengths could make 2049
    // symbols fit.
    tooMany[11] = 2049;
    EXPECT_FALSE(LimitCodeLengths(tooMany));
}

TEST(HuffmanCodec, ErrorTextsAreDistinct) {
    std::vector<std::string> seen;
    // The loop relies on the errors being numbered from 0 without gaps and on EarlyEndCode being
    // the last. An error added behind it would need a new bound here.
    for (int e = 0; e <= static_cast<int>(HuffmanError::EarlyEndCode); ++e) {
        const std::string text = HuffmanErrorText(static_cast<HuffmanError>(e));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << text;
        seen.push_back(text);
    }
    // Seven bytes are too few to hold the magic even though they match it so far. The other text
    // has the right size but a different ending.
    EXPECT_FALSE(HasHuffmanMagic(reinterpret_cast<const uint8_t*>("TSLCRIF"), 7));
    EXPECT_FALSE(HasHuffmanMagic(reinterpret_cast<const uint8_t*>("TSLINFF2"), 8));
}

}  // namespace
}  // namespace kov::shell
