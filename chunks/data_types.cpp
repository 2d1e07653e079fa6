/*
 * Turns names into 8-byte identities, does the range-held and wrapping arithmetic of the chunk
 * vectors, and derives a shape animation's normals and extents. A level object's identity comes
 * from joining the level name and its own name, digesting the text and keeping part of the digest.
 * The animation pass takes polygons from the shape but normals and points from the sequence's
 * frames, so its indices are checked against both. Results are stored in the sequence and are not
 * refreshed when flagged frames are dropped later.
 */
#include "chunks/data_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/core/md5.h"

namespace kov::chunks {
namespace {

// Keeps the low 32 bits. Callers add or subtract in 64 bits first, where two 32-bit values cannot
// overflow: 2147483647 + 1 comes out as -2147483648.
int32_t Wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

int32_t TruncateToInt32(double value) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    value = std::trunc(value);
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t SaturateToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// ---- SBName ----

SBName SBName::FromHalves(int32_t first, int32_t second) {
    SBName name;
    // Copied as bytes because the array has no alignment of its own to read an int32_t through;
    // First() and Second() reverse this exactly.
    std::memcpy(name.bytes, &first, 4);
    std::memcpy(name.bytes + 4, &second, 4);
    return name;
}

int32_t SBName::First() const {
    int32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

int32_t SBName::Second() const {
    int32_t v;
    std::memcpy(&v, bytes + 4, 4);
    return v;
}

bool AreSBNamesEqual(const SBName& a, const SBName& b) {
    return a.First() == b.First() && a.Second() == b.Second();
}

SBName MakeSBNameFromText(std::string_view text) {
    uint8_t digest[shell::kMd5DigestSize];
    shell::Md5Buffer(text.data(), text.size(), digest);
    SBName name;
    std::memcpy(name.bytes, digest, sizeof name.bytes);
    // On a little-endian machine this is the high byte of Second(), so that half is never negative
    // for these names.
    name.bytes[7] = 0;
    return name;
}

std::string_view LevelSBNameText(std::string_view levelName, std::string_view name,
                                 char (&buffer)[kMaxLevelSBNameText]) {
    // The level name takes its room first: with 90 characters of it, only 9 of the name are kept,
    // and from 99 on every name in the level gives the same text. The result is not
    // null-terminated and points into the caller's buffer.
    const size_t level = std::min(levelName.size(), kMaxLevelSBNameText);
    const size_t rest = std::min(name.size(), kMaxLevelSBNameText - level);
    std::memcpy(buffer, levelName.data(), level);
    std::memcpy(buffer + level, name.data(), rest);
    return std::string_view(buffer, level + rest);
}

SBName MakeLevelSBName(std::string_view levelName, std::string_view name) {
    char text[kMaxLevelSBNameText];
    return MakeSBNameFromText(LevelSBNameText(levelName, name, text));
}

SBName GetLowerSBName(const SBName& a, const SBName& b) {
    if (a.First() < b.First()) return a;
    if (a.First() == b.First() && a.Second() < b.Second()) return a;
    return b;
}

// ---- Vectors ----

ChunkIntVector AddChunkIntVectors(const ChunkIntVector& a, const ChunkIntVector& b) {
    return {Wrap(int64_t{a.x} + b.x), Wrap(int64_t{a.y} + b.y), Wrap(int64_t{a.z} + b.z)};
}

ChunkIntVector SubtractChunkIntVectors(const ChunkIntVector& a, const ChunkIntVector& b) {
    return {Wrap(int64_t{a.x} - b.x), Wrap(int64_t{a.y} - b.y), Wrap(int64_t{a.z} - b.z)};
}

void CopyChunkIntVector(const ChunkIntVector& v, shell::Vector3& out) {
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
}

ChunkIntVector ScaleChunkIntVector(const ChunkIntVector& v, double factor) {
    // The product is taken in double, then cut toward zero: -7 times 0.5 is -3.5 and gives -3.
    return {TruncateToInt32(v.x * factor), TruncateToInt32(v.y * factor), TruncateToInt32(v.z * factor)};
}

double ChunkIntVectorLength(const ChunkIntVector& v) {
    // Three squares of up to 2^62 can sum past the signed 64-bit range, so they are not added as
    // integers.
    const long double x = v.x, y = v.y, z = v.z;
    return static_cast<double>(std::sqrt(x * x + y * y + z * z));
}

void AddToChunkFloatVector(ChunkFloatVector& a, const ChunkFloatVector& b) {
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
}

ChunkFloatVector DivideChunkFloatVector(const ChunkFloatVector& v, double divisor) {
    // A zero divisor is not caught here; callers must rule it out.
    return {static_cast<float>(v.x / divisor), static_cast<float>(v.y / divisor),
            static_cast<float>(v.z / divisor)};
}

double ChunkFloatVectorLength(const ChunkFloatVector& v) {
    const double x = v.x, y = v.y, z = v.z;
    return std::sqrt(x * x + y * y + z * z);
}

// ---- ChunkShapeData ----

void ChunkShapeData::Assign(const ChunkShapeData& other) {
    if (this != &other) *this = other;
}

int32_t ChunkShapeData::UsablePointCount() const {
    // A count of 10 over 8 stored points gives 8, and a negative count gives 0.
    return std::clamp<int64_t>(pointCount, 0, static_cast<int64_t>(points.size()));
}

int32_t ChunkShapeData::UsablePolygonCount() const {
    return std::clamp<int64_t>(polygonCount, 0, static_cast<int64_t>(polygons.size()));
}

// ---- ChunkAnimSequence ----

void ChunkAnimSequence::ComputeNormalsAndExtents(const ChunkShapeData* shape, const shell::List<int32_t>* excluded) {
    // Without a shape, earlier normals and extents stay as they were.
    if (!shape) return;
    const int32_t points = shape->UsablePointCount();
    const int32_t polygons = shape->UsablePolygonCount();

    vertexNormalCount = points;
    // Zeroed first, since the loop below only adds; a repeated call would otherwise pile onto the
    // old sums.
    vertexNormals.assign(static_cast<size_t>(points), ChunkFloatVector{});
    for (int32_t j = 0; j < polygons; ++j) {
        const ChunkPolygon& polygon = shape->polygons[static_cast<size_t>(j)];
        const int32_t vertices = polygon.UsableVertexCount();
        for (int32_t k = 0; k < vertices; ++k) {
            const int32_t v = polygon.vertices[k];
            if (v < 0 || v >= points) continue;
            // Each frame adds its normal for this polygon, so a point gets one normal for the
            // whole sequence, not one a frame. The excluded list plays no part here.
            for (const auto& frame : frames) {
                if (!frame || static_cast<size_t>(j) >= frame->polygonNormals.size()) continue;
                AddToChunkFloatVector(vertexNormals[static_cast<size_t>(v)],
                                      frame->polygonNormals[static_cast<size_t>(j)]);
            }
        }
    }
    for (ChunkFloatVector& normal : vertexNormals) {
        // A point no polygon uses, or whose normals cancel out, has length 0 and gets a fixed unit
        // vector instead of a division by zero. Sums of (1,0,0) and (0,1,0) become about
        // (0.71,0.71,0).
        const double length = ChunkFloatVectorLength(normal);
        normal = length == 0 ? ChunkFloatVector{1, 0, 0} : DivideChunkFloatVector(normal, length);
    }

    // Starting values that the first counted point replaces. If no point counts they remain, with
    // maximum below minimum and radius 0.
    maximum = {-2000000000, -2000000000, -2000000000};
    minimum = {2000000000, 2000000000, 2000000000};
    radius = 0;

    // With an excluded list, a point counts only when a polygon outside the list uses it.
    std::vector<bool> counts;
    if (excluded) {
        // Marks the listed polygons once, so the loop below need not search the list for each;
        // numbers outside the shape are ignored.
        std::vector<bool> left(static_cast<size_t>(polygons), false);
        for (const int32_t index : *excluded)
            if (index >= 0 && index < polygons) left[static_cast<size_t>(index)] = true;
        counts.assign(static_cast<size_t>(points), false);
        for (int32_t j = 0; j < polygons; ++j) {
            if (left[static_cast<size_t>(j)]) continue;
            const ChunkPolygon& polygon = shape->polygons[static_cast<size_t>(j)];
            const int32_t vertices = polygon.UsableVertexCount();
            for (int32_t k = 0; k < vertices; ++k) {
                const int32_t v = polygon.vertices[k];
                // One unlisted polygon is enough: if listed polygon 0 uses points 0 to 2 and
                // unlisted polygon 1 uses 2 to 4, points 2 to 4 count.
                if (v >= 0 && v < points) counts[static_cast<size_t>(v)] = true;
            }
        }
    }
    for (const auto& frame : frames) {
        if (!frame) continue;
        const size_t framePoints =
            std::min(frame->points.size(), static_cast<size_t>(std::max(frame->pointCount, 0)));
        for (size_t m = 0; m < framePoints; ++m) {
            // A frame may hold more points than the shape; with a list those are skipped, without
            // one they count too.
            if (excluded && (m >= counts.size() || !counts[m])) continue;
            const ChunkIntVector& p = frame->points[m];
            maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z)};
            minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z)};
            // Measured from the origin, not from the middle of the extents.
            const float length = static_cast<float>(ChunkIntVectorLength(p));
            if (length > radius) radius = length;
        }
    }
}

void ChunkAnimSequence::RemoveFlaggedFrames() {
    const bool anyFlagged = std::any_of(frames.begin(), frames.end(), [](const auto& frame) {
        return frame && (frame->flags & ChunkAnimFrame::kRemoveFlag);
    });
    // With nothing flagged, frameCount keeps its value even if it differs from the number of
    // entries.
    if (!anyFlagged) return;
    // Empty entries are kept and counted. Later frames move down: dropping frame 1 of four makes
    // frame 2 the new frame 1 and the count 3.
    std::erase_if(frames, [](const auto& frame) { return frame && (frame->flags & ChunkAnimFrame::kRemoveFlag); });
    frameCount = static_cast<int32_t>(frames.size());
}

}  // namespace kov::chunks
