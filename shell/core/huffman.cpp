#include "shell/core/huffman.h"

#include <algorithm>
#include <cstring>

#include "platform/large_pages.h"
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

struct Tables {
    DecodeTable single;
    FastTable fast;
};

struct Stream {
    const uint8_t* begin;
    const uint8_t* end;
    uint64_t bits;
};

// A place in the stream: the bit buffer holds `count` unread stream bits at its low end, with zeros above;
// `next` is the first stream byte not yet in it; `out` is where the next symbol goes.
struct Cursor {
    uint64_t buffer = 0;
    uint32_t count = 0;
    const uint8_t* next = nullptr;
    uint8_t* out = nullptr;
};

uint64_t BitPosition(const Stream& s, const Cursor& c) {
    return uint64_t{static_cast<size_t>(c.next - s.begin)} * 8 - c.count;
}

// A cursor at `bitPos`, which has at least 8 stream bytes from its byte on.
Cursor CursorAt(const Stream& s, uint64_t bitPos, uint8_t* out) {
    Cursor c;
    c.next = s.begin + (bitPos >> 3);
    const uint32_t skip = static_cast<uint32_t>(bitPos & 7);
    c.buffer = Load64(c.next) >> skip;
    c.count = 56 - skip;
    c.next += 7;
    c.out = out;
    return c;
}

// One refill and four lookups. A refill adds whole bytes until 56 or more bits are held, enough for four
// lookups of at most 13 bits, so within a group no lookup needs a check; the group writes at most 12 bytes
// (each store writes 4). The caller makes sure 8 stream bytes are left at `next` and 16 output bytes at
// `out`. A refill's load address was fixed by the refill before, so the load runs beside the lookups of
// the group before. Every lookup but the end marker's gives a symbol, so a group giving fewer than four
// met the end marker: then it returns false and the cursor is past the marker.
constexpr int kLookups = 4;
constexpr uint32_t kGroupBits = kLookups * kFastBits;
inline bool DecodeGroup(const FastTable& fast, Cursor& c) {
    c.buffer |= Load64(c.next) << c.count;
    c.next += (63 - c.count) >> 3;
    c.count |= 56;
    uint8_t* const start = c.out;
    for (int k = 0; k < kLookups; ++k) {
        const uint32_t e = fast[c.buffer & kFastMask];
        Store32(c.out, e >> 8);
        c.out += (e >> 6) & 3;
        c.buffer >>= e & 63;
        c.count -= e & 63;
    }
    return c.out - start >= kLookups;
}

// One code at `*bitPos` through the format's table, checked against the end of the stream.
HuffmanError DecodeOne(const Tables& t, const Stream& s, uint64_t* bitPos, uint8_t* symbol) {
    const DecodeEntry e = t.single[PeekWindow(s.begin, static_cast<size_t>(s.end - s.begin), *bitPos)];
    if (e.length == kEndMarkerLength) return HuffmanError::EarlyEndCode;
    if (*bitPos + e.length > s.bits) return HuffmanError::TruncatedStream;
    *symbol = e.symbol;
    *bitPos += e.length;
    return HuffmanError::None;
}

// How many groups the cursor can surely take with no check: each takes at most kGroupBits bits, and at
// most 12 output bytes plus 4 written past them. `bitLimit` is the bit no group may pass; a refill's load
// reaches up to 127 bits past the cursor's bit, so groups stay 128 bits short of the stream's end.
size_t SafeGroups(const Stream& s, const Cursor& c, uint64_t bitLimit, const uint8_t* outLimit) {
    const uint64_t pos = BitPosition(s, c);
    const uint64_t limit = std::min(bitLimit, s.bits - 128);
    if (pos >= limit || outLimit - c.out < 16) return 0;
    return static_cast<size_t>(std::min<uint64_t>((limit - pos) / kGroupBits,
                                                  static_cast<size_t>(outLimit - c.out - 4) / 12));
}

// Decodes from `bitPos` until `out` reaches `outEnd`.
HuffmanError DecodeFrom(const Tables& t, const Stream& s, uint64_t bitPos, uint8_t* out, uint8_t* const outEnd) {
    if (bitPos + 128 <= s.bits) {
        Cursor c = CursorAt(s, bitPos, out);
        // Rounds of groups counted in advance, each surely safe; a round takes about two thirds of what is
        // left, so there are a few dozen.
        while (size_t n = SafeGroups(s, c, s.bits, outEnd)) {
            for (; n > 0; --n) {
                if (!DecodeGroup(t.fast, c)) return HuffmanError::EarlyEndCode;
            }
        }
        bitPos = BitPosition(s, c);
        out = c.out;
    }
    // The last bytes one code at a time.
    while (out < outEnd) {
        const HuffmanError e = DecodeOne(t, s, &bitPos, out);
        if (e != HuffmanError::None) return e;
        ++out;
    }
    return HuffmanError::None;
}

// Each code hangs on the one before, so one walk through the stream is a chain of dependent lookups. A
// large block is walked from two places at once, which the processor overlaps: the front from the start,
// the back from the middle bit, which most likely falls inside a code. Codes of a prefix code fall back
// into step after a few symbols, so the back's first codes are taken one at a time and their ends kept;
// when the front, stepping one code at a time past its last group, lands on one of those ends, the back is
// in step from there and its output is moved down to follow the front's. The back writes its output from
// a guess a little past where the front will end, so neither overwrites the other, and what the back had
// no room for is decoded after it. Should the front not meet the back's ends, reach the back's output,
// or the back meet the end marker, the front decodes on alone. Either way the output and the error are
// those of one walk.
constexpr size_t kSplitMinLength = size_t{1} << 20;
constexpr int kSyncCodes = 64;

HuffmanError DecodeStream(const Header& h, uint8_t* out) {
    Tables t;
    BuildDecodeTable(h, t.single);
    BuildFastTable(t.single, t.fast);
    const Stream s{h.stream.data(), h.stream.data() + h.stream.size(), uint64_t{h.stream.size()} * 8};
    uint8_t* const outEnd = out + h.dataLength;
    const size_t length = h.dataLength;
    if (length < kSplitMinLength || h.stream.size() < kSplitMinLength / 16) return DecodeFrom(t, s, 0, out, outEnd);

    // Stream bits are below 2^35 and lengths at most 2^28, so the product fits.
    const uint64_t middle = s.bits / 2;
    const size_t guess = static_cast<size_t>(uint64_t{length} * middle / s.bits);
    const size_t margin = length / 16;
    if (guess + margin + kSyncCodes + 16 > length) return DecodeFrom(t, s, 0, out, outEnd);
    uint8_t* const backStart = out + guess + margin;

    // The back's first codes, with the bit where each following code starts.
    std::array<uint64_t, kSyncCodes + 1> ends{};
    uint64_t backPos = middle;
    ends[0] = backPos;
    for (int k = 0; k < kSyncCodes; ++k) {
        if (DecodeOne(t, s, &backPos, backStart + k) != HuffmanError::None) return DecodeFrom(t, s, 0, out, outEnd);
        ends[k + 1] = backPos;
    }

    // Both walks in rounds of groups, the front staying 64 bits short of the middle and below the back's
    // output.
    Cursor front = CursorAt(s, 0, out);
    Cursor back = CursorAt(s, backPos, backStart + kSyncCodes);
    const uint64_t frontLimit = middle - 64;
    bool backSound = true;
    while (size_t n = std::min(SafeGroups(s, front, frontLimit, backStart), SafeGroups(s, back, s.bits, outEnd))) {
        for (; n > 0; --n) {
            const bool frontOk = DecodeGroup(t.fast, front);
            const bool backOk = DecodeGroup(t.fast, back);
            if (!frontOk) return HuffmanError::EarlyEndCode;
            if (!backOk) {
                backSound = false;
                break;
            }
        }
        if (!backSound) break;
    }
    while (size_t n = SafeGroups(s, front, frontLimit, backStart)) {
        for (; n > 0; --n) {
            if (!DecodeGroup(t.fast, front)) return HuffmanError::EarlyEndCode;
        }
    }
    while (size_t n = backSound ? SafeGroups(s, back, s.bits, outEnd) : 0) {
        for (; n > 0; --n) {
            if (!DecodeGroup(t.fast, back)) {
                backSound = false;
                break;
            }
        }
    }

    // The front one code at a time until it lands where one of the back's codes starts.
    uint64_t frontPos = BitPosition(s, front);
    out = front.out;
    int k = 0;
    for (;;) {
        while (k <= kSyncCodes && ends[k] < frontPos) ++k;
        if (!backSound || k > kSyncCodes || out == backStart) return DecodeFrom(t, s, frontPos, out, outEnd);
        if (ends[k] == frontPos) break;
        const HuffmanError e = DecodeOne(t, s, &frontPos, out);
        if (e != HuffmanError::None) return e;
        ++out;
    }

    // In step: the back's output from its k-th code on is the output from `out` on.
    const size_t made = static_cast<size_t>(back.out - (backStart + k));
    const size_t moved = std::min(made, static_cast<size_t>(outEnd - out));
    std::memmove(out, backStart + k, moved);
    out += moved;
    if (out == outEnd) return HuffmanError::None;
    return DecodeFrom(t, s, BitPosition(s, back), out, outEnd);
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
    std::vector<uint8_t> out;
    platform::AssignZeroed(out, h.dataLength);
    e = DecodeStream(h, out.data());
    SetError(error, e);
    if (e != HuffmanError::None) return std::nullopt;
    return out;
}

}  // namespace kov::shell
