/*
 * Turns a sprite chunk into an engine shape: one flat four-point polygon whose texture entry is a
 * list of animated actions. LoadSpriteShape takes a shape slot and calls CopySpriteToEngine, which
 * checks the sprite's parts, loads its pictures, builds the quad, then the action list, and joins
 * the two through UVTable[0]. An action holds frames, a frame holds a table of views, and a view
 * gives the corner pairs, offsets and image for one viewing angle. The blocks come from the
 * handle's arena, so a failing step just returns without freeing them.
 */
#include "level/sprites.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "chunks/bitmap_names.h"
#include "chunks/data_types.h"
#include "chunks/rif_file.h"
#include "chunks/sprite.h"
#include "level/level_environment.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "level/shape_geometry.h"
#include "world/shape_registry.h"

namespace kov::level {
namespace {

using chunks::SpriteActionChunk;
using chunks::SpriteActionFrame;

// A 12-bit angle (4096 a turn) shifted right by this gives the view; never a negative shift.
int32_t AngleShift(int32_t count) {
    // For a power of two this makes twice the count of steps in a turn. With 8 directions
    // bit_width is 4 and the shift 8, so 4096 >> 8 gives 16 steps, the number of direction columns
    // FillFrame fills. Counts from 4096 up would go below zero without the clamp.
    return std::max(0, 12 - static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(count))));
}

int32_t ImageOf(const std::vector<int32_t>& table, int32_t bitmap) {
    return bitmap >= 0 && static_cast<size_t>(bitmap) < table.size() ? table[static_cast<size_t>(bitmap)] : -1;
}

// The action's views of one stored frame: each stored direction serves its own view and the one
// before it; in the second half circle a mirrored action takes its corners in reverse.
bool FillFrame(RifHandle& handle, const SpriteActionChunk& action, int32_t stored, world::TxAnimFrame& frame, int32_t views,
               const std::vector<int32_t>& images, const chunks::SpriteBitmapScaleChunk& scales) {
    frame.PairCount = 4;
    frame.Views = handle.arena.New<world::SpriteViewBlock*>(static_cast<size_t>(views));
    frame.ViewImages = handle.arena.New<int32_t>(static_cast<size_t>(views));
    if (!frame.Views || !frame.ViewImages) return false;
    // A view whose record is missing is skipped below, so -1 must already stand there.
    std::fill(frame.ViewImages, frame.ViewImages + views, -1);
    const int32_t directions = action.directions;
    const int32_t subViews = action.subViews;
    const int32_t turn = directions == 1 ? 1 : 2 * directions;
    const bool mirrors = (action.flags & SpriteActionChunk::kMirrorFlag) != 0;
    for (int32_t v = 0; v < directions; ++v) {
        const int32_t j = 2 * v;
        // With 8 directions, v = 4 gives j = 8 and stays plain; v = 5 gives j = 10 and is the
        // first mirrored one.
        const bool mirrored = j > directions && mirrors;
        for (int32_t s = 0; s < subViews; ++s) {
            const SpriteActionFrame* record = action.Frame(v, s, stored);
            if (!record) continue;
            auto* block = handle.arena.New<world::SpriteViewBlock>();
            if (!block) return false;
            const double scale = scales.Scale(record->bitmap);
            for (int k = 0; k < 4; ++k) {
                // Flipping x alone would reverse the way the corners run round the quad; reading
                // them from 3 down to 0 turns it back.
                const int32_t* corner = record->corners[mirrored ? 3 - k : k];
                block->Pairs[k][0] = static_cast<int32_t>(static_cast<uint32_t>(corner[0]) << 16);
                block->Pairs[k][1] = static_cast<int32_t>(static_cast<uint32_t>(corner[1]) << 16);
                // With the hotspot at 30, a corner at 10 gives -20 plain and 20 mirrored, before
                // scaling.
                const double dx = mirrored ? static_cast<double>(record->hotspotX) - corner[0]
                                           : static_cast<double>(corner[0]) - record->hotspotX;
                block->Offsets[k][0] = chunks::TruncateToInt32(dx * scale);
                block->Offsets[k][1] =
                    chunks::TruncateToInt32((static_cast<double>(corner[1]) - record->hotspotY) * scale);
            }
            const int32_t image = ImageOf(images, record->bitmap);
            // Views lie at s + subViews * column. With 8 directions and 3 sub-views, v = 0 and s =
            // 1 fill view 1 and, in column 15, view 46. Both share one block, so a change through
            // one shows in the other. A single direction has one column, and both writes hit the
            // same view.
            for (const int32_t view : {s + subViews * j, s + subViews * ((turn + j - 1) % turn)}) {
                frame.Views[view] = block;
                frame.ViewImages[view] = image;
            }
        }
    }
    return true;
}

// The record of one action: every frame of the action, the first again at the end. An action without
// directions, sub-views or frames keeps no frames.
bool FillAction(RifHandle& handle, const SpriteActionChunk& action, world::TxAnimSequence& record,
                const std::vector<int32_t>& images, const chunks::SpriteBitmapScaleChunk& scales) {
    const int32_t stored = action.frameCount;
    // This counts as success: the record is left unwritten and the other actions still load. A
    // frame list shorter than the action's own counts call for is treated the same way.
    if (action.directions <= 0 || action.subViews <= 0 || stored <= 0 ||
        static_cast<int64_t>(action.frames.size()) < action.FrameRecordCount())
        return true;
    // Must agree with turn * subViews in FillFrame, which sizes its arrays from this number but
    // indexes them by its own turn.
    const int64_t views64 =
        action.directions == 1 ? int64_t{action.subViews} : int64_t{2} * action.directions * action.subViews;
    const auto views = static_cast<int32_t>(views64);
    record.Flags = 1;
    record.FrameCount = stored + 1;
    // Five stored frames give FrameCount 6 and position 5 << 16 = 327680, where the repeated frame
    // starts. From 32768 frames on the value no longer fits and is held at the int32 maximum.
    record.LastFramePosition = chunks::SaturateToInt32(int64_t{stored} << 16);
    record.Speed = chunks::SpriteFrameRate(action.frameTime);
    record.ViewCount = views;
    record.SubViewShift = AngleShift(action.subViews);
    // A shift of 12 takes every 12-bit angle to column 0; AngleShift(1) is 11 and would also
    // select a column 1 that does not exist.
    record.DirectionShift = action.directions == 1 ? 12 : AngleShift(action.directions);
    record.Frames = handle.arena.New<world::TxAnimFrame>(static_cast<size_t>(stored) + 1);
    if (!record.Frames) return false;
    for (int32_t f = 0; f < stored; ++f)
        if (!FillFrame(handle, action, f, record.Frames[f], views, images, scales)) return false;
    // The extra last frame shows frame 0 again; it shares frame 0's views.
    record.Frames[stored] = record.Frames[0];
    return true;
}

// Every action number up to the highest has a record; numbers outside the table are passed over.
world::TxAnimList* MakeActionList(RifHandle& handle, const std::vector<SpriteActionChunk*>& actions,
                           const std::vector<int32_t>& images, const chunks::SpriteBitmapScaleChunk& scales) {
    int32_t highest = -1;
    for (const SpriteActionChunk* action : actions)
        if (action->action >= 0 && action->action < chunks::kMaxSpriteActionCount)
            highest = std::max(highest, action->action);
    // Actions 0 and 3 alone give a count of 4, and records 1 and 2 stay without frames.
    const auto count = static_cast<size_t>(highest + 1);
    auto* list = handle.arena.New<world::TxAnimList>();
    auto** entries = list ? handle.arena.New<world::TxAnimSequence*>(count + 1) : nullptr;
    auto* records = entries ? handle.arena.New<world::TxAnimSequence>(count) : nullptr;
    if (!records) return nullptr;
    for (size_t i = 0; i < count; ++i) entries[i] = &records[i];
    list->SequenceCount = highest + 1;
    list->Sequences = entries;
    // Actions with the same number write the same record, so the later one wins unless it has no
    // frames to write.
    for (const SpriteActionChunk* action : actions) {
        if (action->action < 0 || action->action > highest) continue;
        if (!FillAction(handle, *action, records[action->action], images, scales)) return nullptr;
    }
    return list;
}

// Fails only when memory runs out. UVTable[0] is left for the caller, which has the action list.
bool BuildQuad(RifHandle& handle, world::EngineShape& shape, const chunks::SpriteSizeChunk& size,
               const chunks::SpriteExtents& extents) {
    shape.PointCount = 4;
    shape.PolygonCount = 1;
    shape.Flags = kSpriteShapeFlags;
    shape.Radius = size.radius;
    shape.MaxX = extents.maxX;
    shape.MinX = extents.minX;
    shape.MaxY = extents.maxY;
    shape.MinY = extents.minY;
    shape.MaxZ = kSpriteDepth;
    shape.MinZ = -kSpriteDepth;

    // The shape and its instructions point at these cells rather than at the arrays, so replacing
    // an array means changing only its cell.
    auto** cells = handle.arena.New<shell::Vector3*>(3);
    auto* points = handle.arena.New<shell::Vector3>(4);
    auto* vertexNormals = handle.arena.New<shell::Vector3>(4);
    auto* polygonNormal = handle.arena.New<shell::Vector3>(1);
    auto** polygons = handle.arena.New<world::EnginePolygon*>(1);
    auto* polygon = handle.arena.New<world::EnginePolygon>();
    auto** uvTable = handle.arena.New<int32_t*>(1);
    auto* instructions = handle.arena.New<world::ShapeInstructionList>();
    if (!cells || !points || !vertexNormals || !polygonNormal || !polygons || !polygon || !uvTable || !instructions)
        return false;
    // The corners go round the rectangle in order, all at z = 0; kSpriteDepth widens only the
    // extents.
    points[0] = {extents.maxX, extents.minY, 0};
    points[1] = {extents.maxX, extents.maxY, 0};
    points[2] = {extents.minX, extents.maxY, 0};
    points[3] = {extents.minX, extents.minY, 0};
    const shell::Vector3 facing{0, 0, shell::kFixedOne};
    std::fill(vertexNormals, vertexNormals + 4, facing);
    *polygonNormal = facing;
    cells[0] = points;
    cells[1] = polygonNormal;
    cells[2] = vertexNormals;
    shape.PointCell = &cells[0];
    shape.PolygonNormalCell = &cells[1];
    shape.VertexNormalCell = &cells[2];

    polygon->DrawType = 5;
    polygon->NormalOffset = 0;
    polygon->Flags = kSpritePolygonFlags | ((size.flags & 1) ? 0x2u : 0u) | ((size.flags & 2) ? 0x10u : 0u);
    polygon->TextureWord = 0;
    for (int k = 0; k < world::kPolygonVertexSlots; ++k) polygon->Vertices[k] = k < 4 ? k : -1;
    polygons[0] = polygon;
    shape.Polygons = polygons;
    shape.UVTable = uvTable;

    instructions->Items[0] = {14, 4, shape.PointCell};
    instructions->Items[1] = {2, 1, shape.PolygonNormalCell};
    instructions->Items[2] = {1, 4, shape.PointCell};
    instructions->Items[3] = {3, 4, shape.VertexNormalCell};
    instructions->Items[4] = {4, 1, shape.Polygons};
    instructions->Items[5] = {7, 0, nullptr};
    shape.Instructions = instructions;
    return true;
}

}  // namespace

int32_t CopySpriteToEngine(RifHandle* handle, world::EngineShape*& destination, chunks::SpriteChunk* sprite,
                           int32_t shapeNumber) {
    // Cleared first, so every return of 0 leaves the caller a null shape.
    destination = nullptr;
    if (!handle || !sprite) return 0;
    const chunks::SpritePCDataChunk* pc = sprite->FindPCData();
    const chunks::SpriteSizeChunk* size = sprite->FindSize();
    const chunks::SpriteBitmapScaleChunk* scales = sprite->FindBitmapScales();
    chunks::SpriteExtents extents;
    if (!pc || !size || !scales || !sprite->GetExtents(extents)) return 0;
    const std::vector<SpriteActionChunk*> actions = pc->Actions();
    const auto* bitmaps = sprite->FindChild<chunks::ExternalBitmapListChunk>();
    // Frames name pictures of the bitmap list; without one they would show nothing that can be drawn.
    if (!actions.empty() && !bitmaps) return 0;

    std::vector<int32_t> images;
    if (bitmaps) {
        if (!CurrentRifFile() && handle->fileChunk) SetCurrentRifFile(handle->fileChunk.get());
        // Frame records index this table by bitmap number. Without a bitmap list there are no
        // actions either, so the empty table is never read.
        images = chunks::BuildBitmapImageTable(*bitmaps, [](const chunks::BitmapNameEntry& entry) {
            return LoadRifImage(entry.fileName.c_str(), entry.flags);
        });
    }
    auto* shape = handle->arena.New<world::EngineShape>();
    if (!shape || !BuildQuad(*handle, *shape, *size, extents)) return 0;
    world::TxAnimList* list = MakeActionList(*handle, actions, images, *scales);
    if (!list) return 0;
    shape->UVTable[0] = world::TxAnimListEntry(list);

    // Named only once whole, so a sprite that failed is never found by name.
    if (const auto* name = sprite->FindChild<chunks::RifNameChunk>())
        world::MakeLoadedShapeEntry(shape, name->name.c_str(), shapeNumber, handle);
    destination = shape;
    return 1;
}

int32_t LoadSpriteShape(RifHandle* handle, chunks::SpriteChunk* sprite, int32_t /*flags*/) {
    if (!handle || !sprite) return -1;
    // Taken before the shape is built because the name entry needs the number; given back if
    // building fails.
    const int32_t number = world::AllocateShapeSlot();
    world::EngineShape* shape = nullptr;
    if (!CopySpriteToEngine(handle, shape, sprite, number)) {
        world::FreeShapeSlot(number);
        return -1;
    }
    world::SetShapeByIndex(number, shape);
    SetShapePolygonDrawTypes(shape);
    handle->shapeList.AddEntry(number);
    return number;
}

}  // namespace kov::level
