// Texture animation: polygons of a shape that step through bitmaps, each image with its own texture
// coordinates. A "TEXTANIM" under a shape or sub-shape holds, per animated polygon, one or more image
// sequences. Every table keeps its own length: the counts in the file are those of the tables written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"

namespace kov::chunks {

struct ChunkTextureAnimation;

// One image sequence of an animated polygon.
struct ChunkTextureAnimSequence {
    // Flag: the sequence stops at its last image instead of wrapping to the first.
    static constexpr uint32_t kStopAtEnd = 0x80000000u;

    int32_t speed = 65536;  // 16.16
    int32_t flags = 0;
    int32_t word = -1;  // not in the file; 0 once read
    ChunkTextureAnimation* owner = nullptr;
    // Per image, its number in the file's bitmap list.
    std::vector<int32_t> bitmapNumbers;
    // Per image, the owner's UV pairs per image (u, v) pairs: 2 x pairs x images values.
    std::vector<int32_t> textureCoordinates;
    int32_t value1 = 0;  // kept
    int32_t value2 = 0;  // kept

    int32_t ImageCount() const { return static_cast<int32_t>(bitmapNumbers.size()); }
};

// The animations of one polygon.
struct ChunkTextureAnimation {
    // Flag: when clear, every engine sequence made from this polygon's gets its bit 0 set.
    static constexpr int32_t kKeepSequenceFlags = 1;

    int32_t word0 = 0;  // not in the file
    int32_t polygonNumber = 0;
    int32_t uvPairsPerImage = 3;  // the polygon's vertex count
    int32_t group = 0;            // merged polygons combine their animations only within one group
    int32_t word = -1;            // not in the file; 0 once read
    int32_t flags = 0;
    int32_t copiedWord = 0;  // copied into every engine sequence made from this polygon's
    std::vector<std::unique_ptr<ChunkTextureAnimSequence>> sequences;

    int32_t SequenceCount() const { return static_cast<int32_t>(sequences.size()); }
    // Coordinates one sequence of `images` images holds; 0 for a negative pair count.
    int64_t CoordinatesFor(int64_t images) const {
        return uvPairsPerImage > 0 ? 2 * int64_t{uvPairsPerImage} * images : 0;
    }
};

// "TEXTANIM".
class TextureAnimationChunk final : public FieldChunk<TextureAnimationChunk> {
public:
    static constexpr ChunkId kIdentifier{"TEXTANIM"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(polygons, 24, [](auto& field, std::unique_ptr<ChunkTextureAnimation>& polygon) {
            PolygonFields(field, polygon);
        });
    }

    template <class IO>
    static void PolygonFields(IO& io, std::unique_ptr<ChunkTextureAnimation>& polygon) {
        if (!polygon) polygon = std::make_unique<ChunkTextureAnimation>();
        ChunkTextureAnimation& p = *polygon;
        io.I32(p.polygonNumber);
        io.I32(p.group);
        int32_t sequences = p.SequenceCount();
        io.I32(sequences);
        io.I32(p.uvPairsPerImage);
        io.I32(p.flags);
        io.I32(p.copiedWord);
        if constexpr (IO::kReading) {
            p.word = 0;
            if (p.uvPairsPerImage < 0) io.Fail();
        }
        io.Items(p.sequences, sequences, 20, [&p](auto& field, std::unique_ptr<ChunkTextureAnimSequence>& s) {
            SequenceFields(field, p, s);
        });
    }

    template <class IO>
    static void SequenceFields(IO& io, ChunkTextureAnimation& owner, std::unique_ptr<ChunkTextureAnimSequence>& seq) {
        if (!seq) seq = std::make_unique<ChunkTextureAnimSequence>();
        ChunkTextureAnimSequence& s = *seq;
        s.owner = &owner;
        int32_t images = s.ImageCount();
        io.I32(s.speed);
        io.I32(s.flags);
        io.I32(images);
        io.I32(s.value1);
        io.I32(s.value2);
        if constexpr (IO::kReading) {
            s.word = 0;
            io.Int32s(s.bitmapNumbers, images);
            // Both counts come from the file: the product is checked against what is left before use.
            if (!io.Ok()) return;
            if (images > 0 && owner.uvPairsPerImage > 0 &&
                static_cast<uint64_t>(owner.uvPairsPerImage) > io.Remaining() / 8 / static_cast<uint64_t>(images)) {
                io.Fail();
                return;
            }
            io.Int32s(s.textureCoordinates, owner.CoordinatesFor(images));
        } else {
            io.Int32s(s.bitmapNumbers, images);
            // Exactly the coordinates the counts promise, whatever the table holds.
            const int64_t wanted = owner.CoordinatesFor(images);
            for (int64_t i = 0; i < wanted; ++i) {
                const bool held = static_cast<uint64_t>(i) < s.textureCoordinates.size();
                io.I32(held ? s.textureCoordinates[static_cast<size_t>(i)] : 0);
            }
        }
    }

    int32_t PolygonCount() const { return static_cast<int32_t>(polygons.size()); }

    std::vector<std::unique_ptr<ChunkTextureAnimation>> polygons;
};

// Whether every animated polygon names a polygon of the record and holds a (u, v) pair for each of its
// vertices; the loader builds texture animations only for a chunk that fits. False with the first
// fault in `why`.
bool TextureAnimationFitsShape(const TextureAnimationChunk& chunk, const ChunkShapeData& shape,
                               std::string* why = nullptr);

void RegisterTextureAnimationChunkClasses();

}  // namespace kov::chunks
