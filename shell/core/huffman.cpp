#include "shell/core/huffman.h"

#include <algorithm>
#include <cstring>

#include "shell/core/bytes.h"

namespace kov::shell {
namespace {

constexpr uint32_t kTableSize = kHuffmanCodeSpace;
constexpr uint32_t kTableMask = kTableSize - 1;
constexpr uint8_t kEndMarkerLength = 255;
constexpr int kListedSymbols = 256;

// Units of code space a code of length L takes.
constexpr uint32_t Units(int length) {
    return 1u << (kHuffmanMaxCodeLength - length);
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void Store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}
void Store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

uint16_t ReverseBits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
    return static_cast<uint16_t>(r);
}

// The decode table entry of the format: what code the next 11 stream bits start with.
struct DecodeEntry {
    uint8_t length = 0;  // kEndMarkerLength for the end marker
    uint8_t symbol = 0;
};
using DecodeTable = std::array<DecodeEntry, kTableSize>;

// The hot loop's table looks two bits further than the longest code, so that more whole codes fit in its
// window (measured fastest: 32 KB, the size of a level-1 data cache). An entry packs, from the low byte up:
// the stream bits its codes take (bits 0-5, so that it can be the shift count as it is), the number of
// symbols (bits 6-7, up to 3) and the symbols themselves. The end marker's entry takes no bits and gives no
// symbols.
constexpr int kFastBits = kHuffmanMaxCodeLength + 2;
constexpr uint32_t kFastSize = 1u << kFastBits;
constexpr uint32_t kFastMask = kFastSize - 1;
constexpr int kFastMaxSymbols = 3;
using FastTable = std::array<uint32_t, kFastSize>;

struct Header {
    uint32_t streamLength = 0;
    uint32_t dataLength = 0;
    HuffmanLengthCounts counts{};
    std::span<const uint8_t> symbols;
    std::span<const uint8_t> stream;
};

HuffmanError ReadHeader(const uint8_t* input, size_t inputSize, Header& h) {
    ByteReader r(input, inputSize);
    if (inputSize < kHuffmanHeaderSize) return HuffmanError::TruncatedHeader;
    r.Skip(sizeof kHuffmanMagic);
    h.streamLength = r.U32();
    h.dataLength = r.U32();
    for (int length = 1; length <= kHuffmanMaxCodeLength; ++length) h.counts[length] = r.U32();
    h.symbols = r.View(kListedSymbols);
    if (!r.Ok()) return HuffmanError::TruncatedHeader;
    if (h.streamLength % 4 != 0) return HuffmanError::BadStreamLength;
    if (h.streamLength > r.Remaining()) return HuffmanError::StreamBeyondInput;
    h.stream = r.View(h.streamLength);
    if (h.dataLength > kHuffmanMaxDataLength || uint64_t{h.dataLength} > uint64_t{h.streamLength} * 8) {
        return HuffmanError::LengthTooLarge;
    }
    // 64-bit sums: a count near 2^32 must not wrap into a plausible total.
    uint64_t codes = 0, units = 0;
    for (int length = 1; length <= kHuffmanMaxCodeLength; ++length) {
        codes += h.counts[length];
        units += uint64_t{h.counts[length]} * Units(length);
    }
    if (codes != kHuffmanSymbols || units != kHuffmanCodeSpace) return HuffmanError::BadCodeLengths;
    return HuffmanError::None;
}

// Fills the format's decode table from counts already known to form a complete code of 257 codes.
void BuildDecodeTable(const Header& h, DecodeTable& table) {
    int listed = kListedSymbols;  // symbols still to take, from offset 315 downwards
    uint32_t reversed = 0;
    for (int length = 1; length <= kHuffmanMaxCodeLength; ++length) {
        for (uint32_t i = 0; i < h.counts[length]; ++i) {
            DecodeEntry entry{kEndMarkerLength, 0};
            if (listed > 0) entry = {static_cast<uint8_t>(length), h.symbols[--listed]};
            for (uint32_t x = reversed; x < kTableSize; x += 1u << length) table[x] = entry;
            // Next canonical code, counted in bit-reversed form.
            uint32_t bit = 1u << (length - 1);
            while (bit != 0) {
                reversed ^= bit;
                if (reversed & bit) break;
                bit >>= 1;
            }
            if (bit == 0) return;  // wrapped: that was the last code
        }
    }
}

void BuildFastTable(const DecodeTable& single, FastTable& fast) {
    for (uint32_t x = 0; x < kFastSize; ++x) {
        uint32_t used = 0, count = 0, symbols = 0;
        // A code is known from the window when it fits in the bits not yet used: the bits above the window
        // are unknown, and x >> used reads them as zero.
        while (count < kFastMaxSymbols) {
            const DecodeEntry next = single[(x >> used) & kTableMask];
            if (next.length == kEndMarkerLength || used + next.length > kFastBits) break;
            symbols |= uint32_t{next.symbol} << (8 * count);
            used += next.length;
            ++count;
        }
        fast[x] = used | count << 6 | symbols << 8;
    }
}

// The next 11 stream bits at `bitPos`, bits past the end read as zero.
uint32_t PeekWindow(const uint8_t* stream, size_t size, uint64_t bitPos) {
    const size_t byte = static_cast<size_t>(bitPos >> 3);
    uint32_t v = 0;
    for (size_t i = 0; i < 3 && byte + i < size; ++i) v |= uint32_t{stream[byte + i]} << (8 * i);
    return (v >> (bitPos & 7)) & kTableMask;
}

HuffmanError DecodeStream(const Header& h, uint8_t* out) {
    DecodeTable single;
    BuildDecodeTable(h, single);
    FastTable fast;
    BuildFastTable(single, fast);

    const uint8_t* stream = h.stream.data();
    const size_t size = h.stream.size();
    const uint64_t streamBits = uint64_t{size} * 8;
    uint8_t* const outEnd = out + h.dataLength;

    // The bit buffer holds `count` unread stream bits at its low end; `next` is the first stream byte not
    // yet in it. A refill adds whole bytes until 56 or more bits are held, enough for four lookups of at
    // most 13 bits, so within a group no lookup needs a check; the group writes at most 12 bytes (each
    // store writes 4), so the loop runs while 8 stream bytes and 16 output bytes remain. A refill's load
    // address was fixed by the refill before, so the load runs beside the lookups of the group before.
    // Every lookup but the end marker's gives a symbol, so a group giving fewer than four met the end
    // marker, which cannot come while output remains to be made.
    constexpr int kLookups = 4;
    uint64_t buffer = 0;
    uint32_t count = 0;
    const uint8_t* next = stream;
    const uint8_t* const streamEnd = stream + size;
    while (outEnd - out >= 16 && streamEnd - next >= 8) {
        buffer |= Load64(next) << count;
        next += (63 - count) >> 3;
        count |= 56;
        uint8_t* const groupStart = out;
        for (int k = 0; k < kLookups; ++k) {
            const uint32_t e = fast[buffer & kFastMask];
            Store32(out, e >> 8);
            out += (e >> 6) & 3;
            buffer >>= e & 63;
            count -= e & 63;
        }
        if (out - groupStart < kLookups) return HuffmanError::EarlyEndCode;
    }
    uint64_t bitPos = uint64_t{static_cast<size_t>(next - stream)} * 8 - count;

    // The last bytes one code at a time, each checked against the end of the stream.
    while (out < outEnd) {
        const DecodeEntry e = single[PeekWindow(stream, size, bitPos)];
        if (e.length == kEndMarkerLength) return HuffmanError::EarlyEndCode;
        if (bitPos + e.length > streamBits) return HuffmanError::TruncatedStream;
        *out++ = e.symbol;
        bitPos += e.length;
    }
    return HuffmanError::None;
}

void SetError(HuffmanError* error, HuffmanError value) {
    if (error) *error = value;
}

}  // namespace

const char* HuffmanErrorText(HuffmanError error) {
    switch (error) {
        case HuffmanError::None:
            return "no error";
        case HuffmanError::TruncatedHeader:
            return "compressed block is shorter than its header";
        case HuffmanError::BadStreamLength:
            return "stream length is not a whole number of words";
        case HuffmanError::StreamBeyondInput:
            return "stream runs past the end of the compressed block";
        case HuffmanError::LengthTooLarge:
            return "uncompressed length is beyond the limit or what the stream can hold";
        case HuffmanError::BadCodeLengths:
            return "code-length counts do not form a complete code";
        case HuffmanError::TruncatedStream:
            return "stream ends before the stated length is decoded";
        case HuffmanError::EarlyEndCode:
            return "end code comes before the stated length is decoded";
    }
    return "unknown error";
}

bool HasHuffmanMagic(const uint8_t* data, size_t size) {
    return size >= sizeof kHuffmanMagic && std::memcmp(data, kHuffmanMagic, sizeof kHuffmanMagic) == 0;
}

int HuffmanTree::LeafDepth(int position) const {
    int depth = 0;
    for (int node = position; node != root; node = parent[node]) ++depth;
    return depth;
}

void CountByteFrequencies(const uint8_t* data, size_t length, HuffmanSymbolCounts& pairs) {
    // Four tables so that runs of one byte value do not serialise on one counter.
    uint32_t partial[4][256] = {};
    uint64_t total[256] = {};
    size_t i = 0;
    while (i < length) {
        // Flush before a 32-bit counter could overflow.
        const size_t stop = i + std::min<size_t>(length - i, size_t{1} << 30);
        for (; i + 4 <= stop; i += 4) {
            ++partial[0][data[i]];
            ++partial[1][data[i + 1]];
            ++partial[2][data[i + 2]];
            ++partial[3][data[i + 3]];
        }
        for (; i < stop; ++i) ++partial[0][data[i]];
        for (int b = 0; b < 256; ++b) {
            total[b] += uint64_t{partial[0][b]} + partial[1][b] + partial[2][b] + partial[3][b];
            partial[0][b] = partial[1][b] = partial[2][b] = partial[3][b] = 0;
        }
    }
    for (int s = 0; s < kHuffmanSymbols; ++s) {
        pairs[s].symbol = static_cast<uint16_t>(s);
        pairs[s].count = s < 256 ? total[s] : 0;
    }
}

void SortSymbolsByCount(HuffmanSymbolCounts& pairs) {
    // The end symbol ranks below byte 0 among equal counts.
    auto rank = [](const HuffmanSymbolCount& p) {
        return p.symbol == kHuffmanEndSymbol ? -1 : int{p.symbol};
    };
    std::sort(pairs.begin(), pairs.end(), [&](const HuffmanSymbolCount& a, const HuffmanSymbolCount& b) {
        if (a.count != b.count) return a.count < b.count;
        return rank(a) < rank(b);
    });
}

void BuildHuffmanTree(const HuffmanSymbolCounts& sorted, HuffmanTree& tree) {
    tree.left.fill(-1);
    tree.right.fill(-1);
    tree.parent.fill(-1);
    tree.weight.fill(0);
    // The list of nodes still to join, lightest first, in list[head..tail).
    std::array<int16_t, HuffmanTree::kNodes + 1> list{};
    int head = 0, tail = 0;
    for (int i = 0; i < kHuffmanSymbols; ++i) {
        tree.weight[i] = sorted[i].count;
        list[tail++] = static_cast<int16_t>(i);
    }
    int next = kHuffmanSymbols;
    while (tail - head > 1) {
        const int16_t a = list[head++];
        const int16_t b = list[head++];
        const uint64_t sum = tree.weight[a] + tree.weight[b];
        tree.left[next] = a;
        tree.right[next] = b;
        tree.weight[next] = sum;
        tree.parent[a] = tree.parent[b] = static_cast<int16_t>(next);
        // After every entry whose weight is at most the sum.
        const int16_t* at = std::upper_bound(list.data() + head, list.data() + tail, sum,
                                             [&](uint64_t w, int16_t node) { return w < tree.weight[node]; });
        const int pos = static_cast<int>(at - list.data());
        std::memmove(list.data() + pos + 1, list.data() + pos, sizeof(int16_t) * (tail - pos));
        list[pos] = static_cast<int16_t>(next);
        ++tail;
        ++next;
    }
    tree.root = list[head];
}

HuffmanLengthCounts CountCodeLengths(const HuffmanTree& tree) {
    // Children precede their parents, so one pass from the root down gives every depth.
    std::array<int, HuffmanTree::kNodes> depth{};
    depth[tree.root] = 0;
    for (int node = tree.root - 1; node >= 0; --node) depth[node] = depth[tree.parent[node]] + 1;
    HuffmanLengthCounts counts{};
    for (int leaf = 0; leaf < kHuffmanSymbols; ++leaf) ++counts[std::min(depth[leaf], kHuffmanMaxCodeLength)];
    return counts;
}

bool LimitCodeLengths(HuffmanLengthCounts& counts) {
    uint64_t symbols = 0;
    for (uint32_t c : counts) symbols += c;
    if (symbols > kHuffmanCodeSpace) return false;

    // A lone symbol at depth 0 still needs a one-bit code.
    counts[1] += counts[0];
    counts[0] = 0;

    uint64_t sum = 0;
    for (int length = 1; length <= kHuffmanMaxCodeLength; ++length)
        sum += uint64_t{counts[length]} * Units(length);

    // Over-full (leaves cut to 11 bits): move codes down to 11 bits, the shortest move first.
    while (sum > kHuffmanCodeSpace) {
        for (int length = kHuffmanMaxCodeLength - 1; length >= 1 && sum > kHuffmanCodeSpace; --length) {
            if (counts[length] == 0) continue;
            const uint64_t saved = Units(length) - 1;
            const uint64_t excess = sum - kHuffmanCodeSpace;
            const uint64_t moved = std::min<uint64_t>(counts[length], (excess + saved - 1) / saved);
            counts[length] -= static_cast<uint32_t>(moved);
            counts[kHuffmanMaxCodeLength] += static_cast<uint32_t>(moved);
            sum -= moved * saved;
        }
    }

    // Spare space: shorten codes into the gap, the shortest targets first. (A target of length 0 could
    // only take a lone symbol, which has no code of length 0, so the walk starts at 1.)
    uint64_t spare = kHuffmanCodeSpace - sum;
    for (int target = 1; target < kHuffmanMaxCodeLength && spare > 0; ++target) {
        for (int source = target + 1; source <= kHuffmanMaxCodeLength; ++source) {
            const uint64_t gain = (uint64_t{1} << (kHuffmanMaxCodeLength - target)) - Units(source);
            if (spare < gain) break;
            const uint64_t moved = std::min<uint64_t>(counts[source], spare / gain);
            counts[source] -= static_cast<uint32_t>(moved);
            counts[target] += static_cast<uint32_t>(moved);
            spare -= moved * gain;
        }
    }
    // Refuse rather than emit an incomplete code should the walk leave space over.
    return spare == 0;
}

bool MakeCanonicalCodes(const HuffmanSymbolCounts& sorted, const HuffmanLengthCounts& counts,
                        HuffmanCodeTable& codes) {
    uint64_t symbols = 0, units = 0;
    for (int length = 1; length <= kHuffmanMaxCodeLength; ++length) {
        symbols += counts[length];
        units += uint64_t{counts[length]} * Units(length);
    }
    if (counts[0] != 0 || symbols != kHuffmanSymbols || units != kHuffmanCodeSpace) return false;

    uint32_t code = 0;
    int length = 1;
    uint32_t left = counts[1];
    for (int pos = kHuffmanSymbols - 1; pos >= 0; --pos) {
        while (left == 0) {
            ++length;
            code <<= 1;
            left = counts[length];
        }
        codes[sorted[pos].symbol] = {ReverseBits(code, length), static_cast<uint8_t>(length)};
        ++code;
        --left;
    }
    return true;
}

size_t HuffmanStreamSize(const HuffmanSymbolCounts& pairs, const HuffmanCodeTable& codes) {
    uint64_t bits = codes[kHuffmanEndSymbol].length;
    for (const HuffmanSymbolCount& p : pairs) {
        if (p.symbol != kHuffmanEndSymbol) bits += p.count * codes[p.symbol].length;
    }
    return static_cast<size_t>((bits + 31) / 32 * 4);
}

size_t PackHuffmanBits(const uint8_t* data, size_t length, const HuffmanCodeTable& codes, uint8_t* stream) {
    // Pending bits sit in the low end of `acc`; whole bytes leave through one unaligned 8-byte store every
    // four codes (at most 7 + 44 bits pending), which the 8 bytes of slack absorb.
    uint64_t acc = 0;
    uint32_t pending = 0;
    uint8_t* out = stream;
    auto flush = [&] {
        Store64(out, acc);
        out += pending >> 3;
        acc >>= pending & ~7u;
        pending &= 7;
    };
    auto put = [&](const HuffmanCode& c) {
        acc |= uint64_t{c.bits} << pending;
        pending += c.length;
    };
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        put(codes[data[i]]);
        put(codes[data[i + 1]]);
        put(codes[data[i + 2]]);
        put(codes[data[i + 3]]);
        flush();
    }
    for (; i < length; ++i) put(codes[data[i]]);
    put(codes[kHuffmanEndSymbol]);
    flush();
    if (pending) {
        Store64(out, acc);
        ++out;
    }
    // Zero bits to the end of the last word.
    size_t used = static_cast<size_t>(out - stream);
    while (used % 4 != 0) stream[used++] = 0;
    return used;
}

std::optional<std::vector<uint8_t>> HuffmanCompress(const uint8_t* data, size_t length) {
    if (length > kHuffmanMaxDataLength) return std::nullopt;
    HuffmanSymbolCounts pairs;
    CountByteFrequencies(data, length, pairs);
    HuffmanSymbolCounts sorted = pairs;
    SortSymbolsByCount(sorted);
    HuffmanTree tree;
    BuildHuffmanTree(sorted, tree);
    HuffmanLengthCounts counts = CountCodeLengths(tree);
    HuffmanCodeTable codes;
    if (!LimitCodeLengths(counts) || !MakeCanonicalCodes(sorted, counts, codes)) return std::nullopt;

    const size_t streamSize = HuffmanStreamSize(pairs, codes);
    ByteWriter header;
    header.Bytes(kHuffmanMagic, sizeof kHuffmanMagic);
    header.U32(static_cast<uint32_t>(streamSize));
    header.U32(static_cast<uint32_t>(length));
    for (int l = 1; l <= kHuffmanMaxCodeLength; ++l) header.U32(counts[l]);
    for (int pos = 1; pos < kHuffmanSymbols; ++pos) header.U8(static_cast<uint8_t>(sorted[pos].symbol));

    std::vector<uint8_t> block(kHuffmanHeaderSize + streamSize + 8);
    std::memcpy(block.data(), header.Buffer().data(), kHuffmanHeaderSize);
    const size_t used = PackHuffmanBits(data, length, codes, block.data() + kHuffmanHeaderSize);
    block.resize(kHuffmanHeaderSize + used);
    return block;
}

std::optional<std::vector<uint8_t>> HuffmanDecompress(const uint8_t* input, size_t inputSize,
                                                      HuffmanError* error) {
    Header h;
    HuffmanError e = ReadHeader(input, inputSize, h);
    if (e != HuffmanError::None) {
        SetError(error, e);
        return std::nullopt;
    }
    std::vector<uint8_t> out(h.dataLength);
    e = DecodeStream(h, out.data());
    SetError(error, e);
    if (e != HuffmanError::None) return std::nullopt;
    return out;
}

}  // namespace kov::shell
