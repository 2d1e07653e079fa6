/*
 * Looks up the parts of a loaded sprite and turns their stored numbers into usable values. A
 * sprite leads to its platform data, that to its actions, and an action to the frame record for a
 * direction, sub-view and frame; the bitmap number in that record also indexes the scale table.
 * Lookups outside a table give null or zero instead of failing.
 */
#include "chunks/sprite.h"

#include <bit>

#include "chunks/data_types.h"
#include "chunks/registry.h"

namespace kov::chunks {

SpriteListHeaderChunk* SpriteListChunk::FindHeader() const {
    return FindChild<SpriteListHeaderChunk>();
}

SpriteSizeChunk* SpriteChunk::FindSize() const {
    return FindChild<SpriteSizeChunk>();
}

SpriteExtentsChunk* SpriteChunk::FindExtents() const {
    return FindChild<SpriteExtentsChunk>();
}

SpriteBitmapScaleChunk* SpriteChunk::FindBitmapScales() const {
    return FindChild<SpriteBitmapScaleChunk>();
}

SpritePCDataChunk* SpriteChunk::FindPCData() const {
    return FindChild<SpritePCDataChunk>();
}

bool SpriteChunk::GetExtents(SpriteExtents& extents) const {
    // Doubles beyond the 32-bit range would make the truncation undefined; they are held at its ends.
    const auto truncate = TruncateToInt32;
    if (const SpriteExtentsChunk* chunk = FindExtents()) {
        // The struct lists each maximum before its minimum, while the chunk stores the minimum
        // first.
        extents = {truncate(chunk->maxX), truncate(chunk->minX), truncate(chunk->maxY), truncate(chunk->minY)};
        return true;
    }
    if (const SpriteSizeChunk* size = FindSize()) {
        extents = {truncate(size->halfWidth), truncate(-size->halfWidth), truncate(size->halfHeight),
                   truncate(-size->halfHeight)};
        return true;
    }
    // The caller's extents are left untouched here.
    return false;
}

std::vector<SpriteActionChunk*> SpritePlatformDataChunk::Actions() const {
    std::vector<SpriteActionChunk*> actions;
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (auto* action = dynamic_cast<SpriteActionChunk*>(c)) actions.push_back(action);
    return actions;
}

// A raw child keeps its identifier and payload, so Actions, which selects by class, passes over
// it.
Chunk* SpritePlatformDataChunk::CreateChildChunk(const ChunkHeaderView& header) {
    if (header.identifier == SpriteActionChunk::kIdentifier) return MakeChunk<SpriteActionChunk>(this, header);
    return new RawChunk(this, header.identifier, header.payload);
}

bool SpriteActionChunk::CountsAreSound() const {
    // Zero is allowed. With each count at most 4096 the product is at most 2^36, which needs the
    // 64-bit record count.
    for (int32_t count : {directions, subViews, frameCount})
        if (count < 0 || count > kMaxSpriteActionCount) return false;
    return true;
}

int64_t SpriteActionChunk::FrameRecordCount() const {
    if (directions < 0 || subViews < 0 || frameCount < 0) return 0;
    return int64_t{directions} * subViews * frameCount;
}

const SpriteActionFrame* SpriteActionChunk::Frame(int32_t d, int32_t e, int32_t f) const {
    if (d < 0 || e < 0 || f < 0 || d >= directions || e >= subViews || f >= frameCount) return nullptr;
    // The frame varies fastest: with 4 sub-views and 5 frames, (1, 2, 3) is record (1 x 4 + 2) x 5
    // + 3 = 33.
    const int64_t index = (int64_t{d} * subViews + e) * frameCount + f;
    // The counts and the vector can be changed separately, so the vector may be shorter than the
    // counts say.
    if (index >= static_cast<int64_t>(frames.size())) return nullptr;
    return &frames[static_cast<size_t>(index)];
}

SpriteActionFrame* SpriteActionChunk::Frame(int32_t d, int32_t e, int32_t f) {
    return const_cast<SpriteActionFrame*>(static_cast<const SpriteActionChunk*>(this)->Frame(d, e, f));
}

int32_t SpriteFrameRate(int32_t frameTime) {
    if (frameTime == 0) return 8 << 16;
    // 65536000 is 1000 in 16.16: a frame time of 100 gives 655360, ten frames a second.
    return static_cast<int32_t>(int64_t{65536000} / frameTime);
}

float SpriteBitmapScaleChunk::Scale(int32_t bitmap) const {
    if (bitmap < 0 || static_cast<size_t>(bitmap) >= scales.size()) return 0.0f;
    return std::bit_cast<float>(scales[static_cast<size_t>(bitmap)]);
}

void RegisterSpriteChunkClasses() {
    RegisterChunkClass<SpriteListChunk>();
    RegisterChunkClass<SpriteListHeaderChunk>();
    RegisterChunkClass<SpriteChunk>();
    RegisterChunkClass<SpriteActionChunk>();
    RegisterChunkClass<SpriteSizeChunk>();
    RegisterChunkClass<SpriteVersionChunk>();
    RegisterChunkClass<SpriteBitmapScaleChunk>();
    RegisterChunkClass<SpriteBitmapCentreChunk>();
    RegisterChunkClass<SpriteExtentsChunk>();
    RegisterChunkClass<SpritePCDataChunk>("SPRIHEAD");
    RegisterChunkClass<SpriteSADataChunk>("SPRIHEAD");
    RegisterChunkClass<SpritePSDataChunk>("SPRIHEAD");
}

}  // namespace kov::chunks
