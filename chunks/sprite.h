// Sprites: flat, camera-facing pictures cut from bitmaps, with animated actions seen from several
// directions. A level keeps them in one "RSPRITES" (a headered parent with "ASPRHEAD"), one "SPRIHEAD"
// per sprite. A sprite holds its size ("SPRISIZE"), version ("SPRITVER"), bitmap scales ("SPRBMPSC")
// and centres ("SPRBMPCE"), extents ("SPREXTEN"), its bitmap list and file name ("BMPLSTST",
// "RIFFNAME") and per platform a data chunk ("SPRITEPC"; "SPRITESA" and "SPRITEPS" are only written
// back) holding its actions ("SPRACTIO").
#pragma once

#include <cstdint>
#include <vector>

#include "chunks/chunk.h"

namespace kov::chunks {

class SpriteListHeaderChunk;
class SpriteActionChunk;
class SpriteSizeChunk;
class SpriteExtentsChunk;
class SpriteBitmapScaleChunk;
class SpritePCDataChunk;

// Direction, sub-view and frame counts of an action above this are refused (kept raw): a view index is
// 12 bits, and an empty action with huge counts would make every loop over them run for ever.
inline constexpr int32_t kMaxSpriteActionCount = 4096;

// "RSPRITES".
class SpriteListChunk final : public HeaderedParentChunk {
public:
    static constexpr ChunkId kIdentifier{"RSPRITES"};
    static constexpr ChunkId kHeaderIdentifier{"ASPRHEAD"};

    explicit SpriteListChunk(ParentChunk* parent) : HeaderedParentChunk(parent, kIdentifier, kHeaderIdentifier) {}

    // The last "ASPRHEAD" child, or null.
    SpriteListHeaderChunk* FindHeader() const;
};

// "ASPRHEAD": flags, 16-byte name, version; 36 bytes.
class SpriteListHeaderChunk final : public ParentHeaderChunk {
public:
    static constexpr ChunkId kIdentifier{"ASPRHEAD"};

    explicit SpriteListHeaderChunk(ParentChunk* parent) : ParentHeaderChunk(parent, kIdentifier) {}
};

// A sprite's extents in file units, as the engine shape takes them.
struct SpriteExtents {
    int32_t maxX = 0;
    int32_t minX = 0;
    int32_t maxY = 0;
    int32_t minY = 0;
};

// "SPRIHEAD": one sprite. Written as one block.
class SpriteChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"SPRIHEAD"};

    explicit SpriteChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    bool WriteToFile(platform::File& file) override { return WritePlain(file); }

    // The last child of each kind, or null.
    SpriteSizeChunk* FindSize() const;
    SpriteExtentsChunk* FindExtents() const;
    SpriteBitmapScaleChunk* FindBitmapScales() const;
    SpritePCDataChunk* FindPCData() const;

    // The extents: from "SPREXTEN" when there is one (truncated), else plus and minus the half width and
    // half height of "SPRISIZE"; false when the sprite has neither.
    bool GetExtents(SpriteExtents& extents) const;
};

// The platform data chunks: their children are not made through the registry: "SPRACTIO" is an action,
// every other child is kept raw whatever the registry holds for it.
class SpritePlatformDataChunk : public ParentChunk {
public:
    using ParentChunk::ParentChunk;

    // The "SPRACTIO" children in child order.
    std::vector<SpriteActionChunk*> Actions() const;

protected:
    Chunk* CreateChildChunk(const ChunkHeaderView& header) override;
};

// "SPRITEPC".
class SpritePCDataChunk final : public SpritePlatformDataChunk {
public:
    static constexpr ChunkId kIdentifier{"SPRITEPC"};
    explicit SpritePCDataChunk(ParentChunk* parent) : SpritePlatformDataChunk(parent, kIdentifier) {}
};

// "SPRITESA".
class SpriteSADataChunk final : public SpritePlatformDataChunk {
public:
    static constexpr ChunkId kIdentifier{"SPRITESA"};
    explicit SpriteSADataChunk(ParentChunk* parent) : SpritePlatformDataChunk(parent, kIdentifier) {}
};

// "SPRITEPS".
class SpritePSDataChunk final : public SpritePlatformDataChunk {
public:
    static constexpr ChunkId kIdentifier{"SPRITEPS"};
    explicit SpritePSDataChunk(ParentChunk* parent) : SpritePlatformDataChunk(parent, kIdentifier) {}
};

// One picture of an action: the bitmap's number in the sprite's list, the hotspot and four corners, all
// in bitmap pixels.
struct SpriteActionFrame {
    int32_t bitmap = 0;
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
    int32_t corners[4][2] = {};  // (u, v)

    template <class IO>
    void Fields(IO& io) {
        io.I32(bitmap);
        io.I32(hotspotX);
        io.I32(hotspotY);
        for (auto& corner : corners) {
            io.I32(corner[0]);
            io.I32(corner[1]);
        }
    }
};

// "SPRACTIO": one action, with D x E x F frame records (direction, then sub-view, then frame).
class SpriteActionChunk final : public FieldChunk<SpriteActionChunk> {
public:
    static constexpr ChunkId kIdentifier{"SPRACTIO"};
    // Flag bit 0: the views of the second half circle mirror those of the first.
    static constexpr int32_t kMirrorFlag = 1 << 0;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(action);
        io.I32(directions);
        io.I32(subViews);
        io.I32(frameCount);
        io.I32(flags);
        io.I32(frameTime);
        if constexpr (IO::kReading) {
            if (!CountsAreSound()) {
                io.Fail();
                return;
            }
            io.Items(frames, FrameRecordCount(), 44, [](auto& field, SpriteActionFrame& f) { f.Fields(field); });
        } else {
            // The table always holds D x E x F records; missing ones are written as zeros.
            SpriteActionFrame zero;
            const int64_t count = FrameRecordCount();
            for (int64_t i = 0; i < count; ++i)
                (static_cast<size_t>(i) < frames.size() ? frames[static_cast<size_t>(i)] : zero).Fields(io);
        }
    }

    // D x E x F, or 0 when a count is negative.
    int64_t FrameRecordCount() const;
    // The record of direction d, sub-view e and frame f; null outside the table.
    const SpriteActionFrame* Frame(int32_t d, int32_t e, int32_t f) const;
    SpriteActionFrame* Frame(int32_t d, int32_t e, int32_t f);

    int32_t action = 0;      // the action's slot in the sprite's action table
    int32_t directions = 0;  // D: drawn from 2 x D directions, or one view when D is 1
    int32_t subViews = 0;    // E
    int32_t frameCount = 0;  // F
    std::vector<SpriteActionFrame> frames;
    int32_t flags = 0;
    int32_t frameTime = 0;  // milliseconds; 0 means 8 frames a second

private:
    bool CountsAreSound() const;
};

// The 16.16 frame rate of an action: 1000 / frame time frames a second, 8 when the time is 0.
int32_t SpriteFrameRate(int32_t frameTime);

// "SPRISIZE": a double, half height, half width, radius, flags.
class SpriteSizeChunk final : public FieldChunk<SpriteSizeChunk> {
public:
    static constexpr ChunkId kIdentifier{"SPRISIZE"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.F64(value);
        io.F64(halfHeight);
        io.F64(halfWidth);
        io.I32(radius);
        io.I32(flags);
    }

    double value = 0;  // carried unchanged
    double halfHeight = 0;
    double halfWidth = 0;
    int32_t radius = 0;
    int32_t flags = 0;  // bits 0 and 1: drawing options of the sprite's polygon
};

// "SPREXTEN": min x, max x, min y, max y, then 8 bytes carried unchanged.
class SpriteExtentsChunk final : public FieldChunk<SpriteExtentsChunk> {
public:
    static constexpr ChunkId kIdentifier{"SPREXTEN"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.F64(minX);
        io.F64(maxX);
        io.F64(minY);
        io.F64(maxY);
        io.U32(tail[0]);
        io.U32(tail[1]);
    }

    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;
    uint32_t tail[2] = {};
};

// "SPRITVER": the sprite's version, carried unchanged.
class SpriteVersionChunk final : public FieldChunk<SpriteVersionChunk> {
public:
    static constexpr ChunkId kIdentifier{"SPRITVER"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(version);
    }

    int32_t version = 0;
};

// "SPRBMPSC": per bitmap of the sprite's list, the world size of one of its pixels (a float).
class SpriteBitmapScaleChunk final : public FieldChunk<SpriteBitmapScaleChunk> {
public:
    static constexpr ChunkId kIdentifier{"SPRBMPSC"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(scales, 4, [](auto& field, uint32_t& word) { field.U32(word); });
    }

    // The scale of bitmap i; 0 outside the table.
    float Scale(int32_t bitmap) const;

    std::vector<uint32_t> scales;  // the floats' bits, kept exactly
};

// "SPRBMPCE": n records of four ints (held as four parallel arrays), then one int; carried unchanged.
class SpriteBitmapCentreChunk final : public FieldChunk<SpriteBitmapCentreChunk> {
public:
    static constexpr ChunkId kIdentifier{"SPRBMPCE"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        int32_t count = static_cast<int32_t>(columns[0].size());
        io.I32(count);
        if constexpr (IO::kReading) {
            for (auto& column : columns) column.clear();
            if (!io.CheckCount(count, 16)) return;
            for (auto& column : columns) column.resize(static_cast<size_t>(count));
        }
        for (size_t i = 0; i < static_cast<size_t>(count < 0 ? 0 : count); ++i) {
            for (auto& column : columns) {
                int32_t v = i < column.size() ? column[i] : 0;
                io.I32(v);
                if constexpr (IO::kReading) column[i] = v;
            }
        }
        io.I32(last);
    }

    std::vector<int32_t> columns[4];
    int32_t last = 0;
};

// Registers the sprite classes ("SPRITEPC", "SPRITESA", "SPRITEPS" under "SPRIHEAD", the rest under any
// parent).
void RegisterSpriteChunkClasses();

}  // namespace kov::chunks
