// Plain value types and records shared by the chunk classes and the code that turns a loaded file into
// engine data: strategy-block names, integer and float 3-vectors, the in-memory shape description the
// shape chunks fill, the frames and sequences of shape animations, and the module entry records.
//
// Every record owns its data: copying one copies its arrays and names.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chunks/chunk_arena.h"
#include "shell/core/list.h"
#include "shell/core/maths.h"

namespace kov::chunks {

// The 8-byte identity of a strategy block, compared and ordered as two signed 32-bit halves (bytes 0-3
// and 4-7, little-endian). Eight zero bytes are the null name. The world model uses this same type.
struct SBName {
    uint8_t bytes[8] = {};

    static SBName FromHalves(int32_t first, int32_t second);
    int32_t First() const;
    int32_t Second() const;
    bool IsNull() const { return First() == 0 && Second() == 0; }

    friend bool operator==(const SBName& a, const SBName& b) {
        return a.First() == b.First() && a.Second() == b.Second();
    }

    // In payloads a name is its two halves.
    template <class IO>
    void Fields(IO& io) {
        int32_t first = First();
        int32_t second = Second();
        io.I32(first);
        io.I32(second);
        if constexpr (IO::kReading) *this = FromHalves(first, second);
    }
};

// A value of a file converted to 32 bits and held within their range, so that a value scaled or read
// out of range is kept at its ends instead of converting with an undefined result: truncated toward
// zero (NaN gives 0), or saturated.
int32_t TruncateToInt32(double value);
int32_t SaturateToInt32(int64_t value);

bool AreSBNamesEqual(const SBName& a, const SBName& b);
// a when a.first < b.first, or when the firsts are equal and a.second < b.second; otherwise b.
SBName GetLowerSBName(const SBName& a, const SBName& b);

// The first 8 bytes of the MD5 digest of `text` with byte 7 set to 0: the form of every strategy-block
// name taken from a level file (generated names use other values in byte 7).
SBName MakeSBNameFromText(std::string_view text);

// The level name and a thing's name are joined into at most this many characters.
inline constexpr size_t kMaxLevelSBNameText = 99;
// The strategy-block name of an object or a generator of a level: the digest of the level name followed
// by the thing's name, the joined text cut to 99 characters. An object and a generator of the same name
// in one level get the same name.
SBName MakeLevelSBName(std::string_view levelName, std::string_view name);
// The joined text MakeLevelSBName digests, written into `buffer`.
std::string_view LevelSBNameText(std::string_view levelName, std::string_view name,
                                 char (&buffer)[kMaxLevelSBNameText]);

// Integer 3-vector in file units; on disk x, y, z.
struct ChunkIntVector {
    static constexpr size_t kFileBytes = 12;
    static constexpr bool kPlainFileRecord = true;

    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    friend bool operator==(const ChunkIntVector&, const ChunkIntVector&) = default;

    template <class IO>
    void Fields(IO& io) {
        io.I32(x);
        io.I32(y);
        io.I32(z);
    }
};

// Float 3-vector (normals); on disk x, y, z.
struct ChunkFloatVector {
    static constexpr size_t kFileBytes = 12;
    static constexpr bool kPlainFileRecord = true;

    float x = 0;
    float y = 0;
    float z = 0;

    friend bool operator==(const ChunkFloatVector&, const ChunkFloatVector&) = default;

    template <class IO>
    void Fields(IO& io) {
        io.F32(x);
        io.F32(y);
        io.F32(z);
    }
};

// Component-wise, wrapping at 32 bits.
ChunkIntVector AddChunkIntVectors(const ChunkIntVector& a, const ChunkIntVector& b);
ChunkIntVector SubtractChunkIntVectors(const ChunkIntVector& a, const ChunkIntVector& b);
void CopyChunkIntVector(const ChunkIntVector& v, shell::Vector3& out);
// Each component times the factor, truncated toward zero (held within the 32-bit range).
ChunkIntVector ScaleChunkIntVector(const ChunkIntVector& v, double factor);
// The length, computed in extended precision from the integers (no overflow).
double ChunkIntVectorLength(const ChunkIntVector& v);
void AddToChunkFloatVector(ChunkFloatVector& a, const ChunkFloatVector& b);
ChunkFloatVector DivideChunkFloatVector(const ChunkFloatVector& v, double divisor);
double ChunkFloatVectorLength(const ChunkFloatVector& v);

// One polygon of a shape: the four leading words as on disk, then its vertices. On disk the four words
// are followed by five vertex slots holding the point numbers, then -1 in every slot left; an entry
// with no -1 in its slots (five vertices) is unreadable.
//
// In memory the four words lead and the vertices lie together, so each moves in one 16-byte step: a
// shape's polygons are about a third of a level's bytes, and an entry is converted without a branch or
// a loop over its slots.
struct ChunkPolygon {
    static constexpr int kMaxVertices = 4;
    static constexpr int kVertexSlots = 5;
    static constexpr size_t kFileBytes = 36;

    int32_t itemType = 0;
    int32_t normalIndex = 0;
    int32_t flags = 0;
    int32_t textureWord = 0;
    int32_t vertexCount = 0;  // 0 to 4
    int32_t vertices[kMaxVertices] = {};

    // The vertex count held within 0 to 4, for walks over the vertices that must stay in the array.
    int32_t UsableVertexCount() const { return vertexCount < 0 ? 0 : std::min(vertexCount, kMaxVertices); }

    // The 36 bytes of an entry (slots after the first -1 are not looked at, and the vertices past the
    // count are zero); false when no slot holds -1.
    static bool Decode(const uint8_t* bytes, ChunkPolygon& p) {
#if defined(__SSE2__)
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i slots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
        int32_t lastSlot;
        std::memcpy(&lastSlot, bytes + 32, 4);
        // Bit k set when slot k holds -1: the count is the number of slots before the first.
        const unsigned endBits = static_cast<unsigned>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(slots, _mm_set1_epi32(-1)))));
        const unsigned count = static_cast<unsigned>(std::countr_zero(endBits | 16u));
        uint8_t* out = reinterpret_cast<uint8_t*>(&p);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
        p.vertexCount = static_cast<int32_t>(count);
        const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kFirstSlots[count]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offsetof(ChunkPolygon, vertices)),
                         _mm_and_si128(slots, keep));
        return (endBits != 0) | (lastSlot == -1);
#else
        return DecodeBySlots(bytes, p);
#endif
    }
    static void Encode(const ChunkPolygon& p, uint8_t* bytes) {
#if defined(__SSE2__)
        const uint8_t* in = reinterpret_cast<const uint8_t*>(&p);
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i vertices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + offsetof(ChunkPolygon, vertices)));
        // Slot k is past the count when k + 1 > count: every slot for a count below 1, none above 3.
        const __m128i past = _mm_cmpgt_epi32(_mm_setr_epi32(1, 2, 3, 4), _mm_set1_epi32(p.vertexCount));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16), _mm_or_si128(vertices, past));
        const int32_t end = -1;
        std::memcpy(bytes + 32, &end, 4);
#else
        EncodeBySlots(p, bytes);
#endif
    }

    // The same conversions a slot at a time: where there is no 16-byte vector unit, and the reference
    // the vector forms are tested against.
    static bool DecodeBySlots(const uint8_t* bytes, ChunkPolygon& p) {
        std::memcpy(&p.itemType, bytes, 4);
        std::memcpy(&p.normalIndex, bytes + 4, 4);
        std::memcpy(&p.flags, bytes + 8, 4);
        std::memcpy(&p.textureWord, bytes + 12, 4);
        bool ended = false;
        int32_t count = 0;
        for (int32_t k = 0; k < kVertexSlots; ++k) {
            int32_t slot;
            std::memcpy(&slot, bytes + 16 + 4 * k, 4);
            ended |= slot == -1;
            if (k < kMaxVertices) p.vertices[k] = ended ? 0 : slot;
            if (!ended) ++count;
        }
        p.vertexCount = std::min(count, kMaxVertices);
        return ended;
    }
    static void EncodeBySlots(const ChunkPolygon& p, uint8_t* bytes) {
        std::memcpy(bytes, &p.itemType, 4);
        std::memcpy(bytes + 4, &p.normalIndex, 4);
        std::memcpy(bytes + 8, &p.flags, 4);
        std::memcpy(bytes + 12, &p.textureWord, 4);
        const int32_t count = p.UsableVertexCount();
        for (int32_t k = 0; k < kVertexSlots; ++k) {
            const int32_t slot = k < count ? p.vertices[k] : -1;
            std::memcpy(bytes + 16 + 4 * k, &slot, 4);
        }
    }

    friend bool operator==(const ChunkPolygon&, const ChunkPolygon&) = default;

#if defined(__SSE2__)
private:
    // Per vertex count, all ones over the slots it takes.
    alignas(16) static constexpr int32_t kFirstSlots[kMaxVertices + 1][kMaxVertices] = {
        {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1},
    };
#endif
};

// Texture coordinates of one polygon: up to four (u, v) pairs. On disk the pair count, then the pairs.
// In memory the record is laid out as its largest entry is, so an entry with that many bytes left
// behind it is copied in fixed-size steps and the pairs past its count cleared by a mask.
struct ChunkUVDescriptor {
    static constexpr int kMaxPairs = 4;
    static constexpr size_t kMinFileBytes = 4;
    static constexpr size_t kMaxFileBytes = 4 + 8 * kMaxPairs;

    int32_t pairCount = 0;  // 0 to 4
    float uv[kMaxPairs][2] = {};

    // The pairs written: the count held within 0 to 4.
    int32_t UsablePairCount() const {
        // The count in range first: the tables' sums over their entries run through here.
        return static_cast<uint32_t>(pairCount) <= kMaxPairs ? pairCount : pairCount < 0 ? 0 : kMaxPairs;
    }
    size_t FileBytes() const { return 4 + 8 * static_cast<size_t>(UsablePairCount()); }

    // An entry from at most `available` bytes, with `used` set to the bytes it took, or to 0 when the
    // count is out of range or its pairs are not all there. The pairs past the count are zero.
    static ChunkUVDescriptor Decode(const uint8_t* bytes, size_t available, size_t& used) {
#if defined(__SSE2__)
        if (available >= kMaxFileBytes) return DecodeWhole(bytes, used);
#endif
        return DecodeNearEnd(bytes, available, used);
    }

    // The entry into FileBytes() bytes, the bytes it wrote; `room` is what its table has left from
    // `bytes` on (with room for the largest entry, one is written whole).
    static size_t Encode(const ChunkUVDescriptor& d, uint8_t* bytes, size_t room) {
        const int32_t pairs = d.UsablePairCount();
#if defined(__SSE2__)
        if (room >= kMaxFileBytes) {
            // The whole largest entry is written; the bytes past this one are the next entry's.
            std::memcpy(bytes, &pairs, 4);
            std::memcpy(bytes + 4, d.uv, sizeof d.uv);
            return 4 + 8 * static_cast<size_t>(pairs);
        }
#else
        (void)room;
#endif
        std::memcpy(bytes, &pairs, 4);
        CopyPairs(bytes + 4, d.uv, pairs);
        return 4 + 8 * static_cast<size_t>(pairs);
    }
    // Copies of a fixed size each: a call to copy at most 32 bytes would cost more than the copy.
    static void CopyPairs(void* to, const void* from, int32_t pairs) {
        switch (pairs) {
        case 4: std::memcpy(to, from, 32); break;
        case 3: std::memcpy(to, from, 24); break;
        case 2: std::memcpy(to, from, 16); break;
        case 1: std::memcpy(to, from, 8); break;
        default: break;
        }
    }

    friend bool operator==(const ChunkUVDescriptor&, const ChunkUVDescriptor&) = default;

private:
#if defined(__SSE2__)
    // With the largest entry's bytes there: the pairs copied whole and those past the count masked
    // off, every field written on every way through (so the record is not cleared first).
    static ChunkUVDescriptor DecodeWhole(const uint8_t* bytes, size_t& used) {
        uint32_t pairs;
        std::memcpy(&pairs, bytes, 4);
        const bool valid = pairs <= kMaxPairs;
        const uint32_t kept = valid ? pairs : 0;
        ChunkUVDescriptor d;
        d.pairCount = static_cast<int32_t>(kept);
        CopyMasked(&d.uv[0][0], bytes + 4, kPairMasks[kept]);
        CopyMasked(&d.uv[2][0], bytes + 20, kPairMasks[kept] + 4);
        used = valid ? 4 + 8 * static_cast<size_t>(kept) : 0;
        return d;
    }
#endif
    // Near the end of the payload: nothing is read past it.
    static ChunkUVDescriptor DecodeNearEnd(const uint8_t* bytes, size_t available, size_t& used) {
        ChunkUVDescriptor d;
        used = 0;
        if (available < kMinFileBytes) return d;
        uint32_t pairs;
        std::memcpy(&pairs, bytes, 4);
        if (pairs > kMaxPairs || available < 4 + 8 * static_cast<size_t>(pairs)) return d;
        d.pairCount = static_cast<int32_t>(pairs);
        CopyPairs(d.uv, bytes + 4, static_cast<int32_t>(pairs));
        used = 4 + 8 * static_cast<size_t>(pairs);
        return d;
    }

#if defined(__SSE2__)
    // Per pair count, all ones over the floats of the pairs it holds.
    alignas(16) static constexpr uint32_t kPairMasks[kMaxPairs + 1][2 * kMaxPairs] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {~0u, ~0u, 0, 0, 0, 0, 0, 0},
        {~0u, ~0u, ~0u, ~0u, 0, 0, 0, 0},
        {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 0, 0},
        {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u},
    };
    static void CopyMasked(float* to, const uint8_t* from, const uint32_t* keep) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(keep));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_and_si128(bytes, mask));
    }
#endif
};
static_assert(std::is_trivially_copyable_v<ChunkPolygon> && std::is_standard_layout_v<ChunkPolygon> &&
              offsetof(ChunkPolygon, vertexCount) == 16 && offsetof(ChunkPolygon, vertices) == 20);
static_assert(std::is_trivially_copyable_v<ChunkUVDescriptor> && std::is_standard_layout_v<ChunkUVDescriptor> &&
              offsetof(ChunkUVDescriptor, uv) == 4 && sizeof(ChunkUVDescriptor) == ChunkUVDescriptor::kMaxFileBytes);

// The in-memory description of one shape or sub-shape, filled by its header and array chunks. The
// counts are kept apart from the arrays because the header states counts of its own (whichever chunk
// is read later wins); an array may therefore be shorter than its count, and users index by both.
struct ChunkShapeData {
    float radius = 0;
    ChunkIntVector maximum;
    ChunkIntVector minimum;
    ChunkIntVector centre;
    int32_t centreRadius = 0;
    int32_t pointCount = 0;
    ChunkVector<ChunkIntVector> points;
    ChunkVector<ChunkFloatVector> vertexNormals;
    int32_t polygonCount = 0;
    ChunkVector<ChunkPolygon> polygons;
    ChunkVector<ChunkFloatVector> polygonNormals;
    int32_t uvDescriptorCount = 0;
    ChunkVector<ChunkUVDescriptor> uvDescriptors;
    int32_t textureNameCount = 0;
    ChunkVector<std::string> textureNames;

    // Which arrays a chunk of the tree has ever supplied (a bit a chunk kind): a chunk read into a
    // record no earlier chunk supplied need not look for one to take the array from. It describes the
    // record's place in a tree, not its values, so copies and assignments leave it as it was.
    class ArraySuppliers {
    public:
        ArraySuppliers() = default;
        ArraySuppliers(const ArraySuppliers&) {}
        ArraySuppliers& operator=(const ArraySuppliers&) { return *this; }
        // Marks the kind supplied and answers whether it was before.
        bool Take(uint32_t kindBit) {
            const bool before = (bits_ & kindBit) != 0;
            bits_ |= kindBit;
            return before;
        }

    private:
        uint32_t bits_ = 0;
    };
    ArraySuppliers arraySuppliers;

    // Deep copy of every field and array (an empty array stays empty).
    void Assign(const ChunkShapeData& other);

    // The points and polygons that both a count and an array vouch for.
    int32_t UsablePointCount() const;
    int32_t UsablePolygonCount() const;
};

// One frame of a shape animation sequence.
struct ChunkAnimFrame {
    static constexpr int32_t kRemoveFlag = 4;

    std::string name;
    int32_t polygonNormalCount = 0;
    int32_t pointCount = 0;
    ChunkVector<ChunkIntVector> points;
    ChunkVector<ChunkFloatVector> polygonNormals;
    int32_t flags = 0;  // kRemoveFlag: the frame is dropped before the shape is built
    int32_t data[3] = {};
};

// One shape animation sequence with its frames (indexed by frame number) and the normals and extents
// computed over them.
struct ChunkAnimSequence {
    int32_t sequenceNumber = -1;
    std::string name;
    int32_t frameCount = 0;
    std::vector<std::unique_ptr<ChunkAnimFrame>> frames;
    int32_t data[4] = {};
    ChunkIntVector minimum;
    ChunkIntVector maximum;
    float radius = 0;
    int32_t vertexNormalCount = 0;
    ChunkVector<ChunkFloatVector> vertexNormals;

    // Per-point normals summed from the frames' polygon normals over the shape's polygons, and the
    // extents and radius over the points of every frame; with `excluded`, only points of at least one
    // polygon not in the list count for the extents. Nothing without shape data. Vertex indices,
    // polygon normals and points that the arrays do not hold are passed over.
    void ComputeNormalsAndExtents(const ChunkShapeData* shape, const shell::List<int32_t>* excluded);
    // Drops the frames flagged kRemoveFlag, keeping the order of the others.
    void RemoveFlaggedFrames();
};

// An adjacent-module entry point ("ADJMDLEP" entries): where NPCs pass into a neighbouring module.
struct AdjacentModuleEntryPoint {
    ChunkIntVector position;
    int32_t entryFlags = 0;
    int32_t moduleIndex = 0;
};

// A visible-module entry ("VMDARRAY" entries): the link value and two further values, and the module.
struct VisibleModuleEntry {
    ChunkIntVector values;  // link value, value B, value C
    int32_t moduleIndex = 0;
};

}  // namespace kov::chunks
