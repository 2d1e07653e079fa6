/*
 * Splits the on-screen blocks into rooms and other objects, sorts the rooms by key, ties each
 * object to the first sorted room whose box it touches, and draws room by room with those objects
 * and the room's water. Polygons queued during that drawing wait in a fixed list until
 * DrawDeferredPolygonsByDepth or DrawDeferredPolygonsReversed submits them; neither empties it.
 * One static state holds the lists, so the sorted rooms and queued polygons can still be read
 * after the pass. SortAndRenderDisplayBlocks clears the queue just before its first draw, so
 * polygons must be queued after that point and submitted after it returns.
 */
#include "render/depth_sort.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "render/cameras.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/lights.h"
#include "render/decals.h"
#include "render/render_imports.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "render/water_surfaces.h"
#include "world/display_block.h"
#include "world/engine_shape.h"
#include "world/game_options.h"
#include "world/hmodel_passes.h"
#include "world/module.h"

namespace kov::render {
namespace {

struct ModuleEntry {
    world::DisplayBlock* block = nullptr;
    int32_t key = 0;
};

struct ObjectEntry {
    world::DisplayBlock* block = nullptr;
    // An index into the sorted list, not into modules. kNoModuleSlot is the largest int32_t, so it
    // equals no room index and the draw loop passes the object over.
    int32_t slot = kNoModuleSlot;
};

struct DepthSortState {
    std::array<ModuleEntry, kMaxSortedModules> modules;
    int32_t moduleCount = 0;
    std::array<ModuleEntry, kMaxSortedModules> sorted;
    int32_t sortedCount = 0;
    std::array<ObjectEntry, kMaxOnScreenBlocks> objects;
    int32_t objectCount = 0;
    std::array<DeferredPolygon, kMaxDeferredPolygons> deferred;
    int32_t deferredCount = 0;
    // A running total: clearing the queue leaves it alone, and only ResetDepthSort sets it back to
    // 0.
    int64_t dropped = 0;
    bool mirrorLight = false;
    // Scratch indices for the depth sort, so the large polygon records themselves stay in place.
    std::array<int32_t, kMaxDeferredPolygons> order;
};

// Built at the first call and kept for the whole run. The arrays never move, so a pointer from
// DeferredPolygonAt stays valid, though its contents change as the queue is refilled.
DepthSortState& State() {
    static DepthSortState state;
    return state;
}

// A block whose module carries kModuleDrawnAsObject is placed among the objects like a block with
// no module. Every sorted entry therefore has a module, which the overlap test and the water call
// use without checking.
bool IsRoomBlock(const world::DisplayBlock& block) {
    return block.ObOwnerModule != nullptr && (block.ObOwnerModule->Flags & kModuleDrawnAsObject) == 0;
}

struct Box {
    shell::Vector3 min, max;
};

// Module bounds are stored relative to the module's position, so the position is added to give
// world coordinates.
Box ModuleBox(const world::Module& m) {
    return Box{{m.Position.x + m.MinX, m.Position.y + m.MinY, m.Position.z + m.MinZ},
               {m.Position.x + m.MaxX, m.Position.y + m.MaxY, m.Position.z + m.MaxZ}};
}

// Touching faces count as overlap: a box ending at x 100 meets one starting at x 100.
bool Overlaps(const Box& a, const Box& b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

// Signed offset along one axis to the range: with 0..100, 130 gives 30, -20 gives -20 and anything
// inside gives 0.
int32_t NearestOffset(int32_t p, int32_t low, int32_t high) {
    if (p > high) return p - high;
    if (p < low) return p - low;
    return 0;
}

// Selection sort into the sorted list from its top down: the greatest remaining key wins (the scan runs
// from the highest remaining index down and replaces only on a strictly greater key, starting from
// entry 0 at key 0), and the last remaining entry fills the winner's hole. Equal keys therefore come
// out in an order a stable sort would not give, and keys of 0 or below never beat entry 0.
void SortModules(DepthSortState& s) {
    // Works on a copy, so modules keeps its gathered order. Keys {9, 5, 2}: 9 goes to index 2 and
    // the 2 moves into its hole, then 5 goes to index 1 and 2 to index 0.
    std::array<ModuleEntry, kMaxSortedModules> remaining;
    std::copy_n(s.modules.begin(), s.moduleCount, remaining.begin());
    s.sortedCount = s.moduleCount;
    for (int32_t left = s.moduleCount; left > 0; --left) {
        int32_t best = 0, bestKey = 0;
        for (int32_t i = left; i-- > 0;) {
            if (remaining[static_cast<size_t>(i)].key > bestKey) {
                best = i;
                bestKey = remaining[static_cast<size_t>(i)].key;
            }
        }
        s.sorted[static_cast<size_t>(left - 1)] = remaining[static_cast<size_t>(best)];
        remaining[static_cast<size_t>(best)] = remaining[static_cast<size_t>(left - 1)];
    }
}

// Mirrors the block in place, draws it and mirrors it again, so the two calls must stay paired.
// The view position is worked out afresh because the stored one belongs to the unreflected place.
void DrawReflected(world::DisplayBlock* block, VDB* vdb) {
    DepthSortState& s = State();
    MirrorDisplayBlock(block);
    shell::Vector3 v;
    shell::MakeVectorDifference(block->ObWorld, vdb->CameraPosition, v);
    shell::RotateVector(v, vdb->ViewMatrix);
    block->ObViewPosition = v;
    s.mirrorLight = true;
    DrawDisplayBlock(block, vdb);
    s.mirrorLight = false;
    MirrorDisplayBlock(block);
}

// Changes a copy of the header, so the queued entry stays as it was. Mode 0 is raised to 1; other
// modes are kept.
void SubmitDeferred(const DeferredPolygon& p) {
    RenderPolygonHeader header = p.Header.Render;
    if (header.TranslucencyMode == 0) header.TranslucencyMode = 1;
    header.PolyFlags |= kPolygonUsesAlpha;
    SubmitGouraudTexturedPolygon(header, std::span<const ClipVertex>(p.Vertices, static_cast<size_t>(p.VertexCount)));
}

}  // namespace

// The camera decides only the inside case; the distance runs from the player. Offsets {300, 0,
// 400} to the nearest point of the box give a key of 500.
int32_t ModuleSortKey(const world::DisplayBlock& block, const shell::Vector3& camera, const shell::Vector3& player) {
    const world::Module* module = block.ObOwnerModule;
    if (module == nullptr) return 0;
    const Box box = ModuleBox(*module);
    if (camera.x >= box.min.x && camera.x <= box.max.x && camera.y >= box.min.y && camera.y <= box.max.y &&
        camera.z >= box.min.z && camera.z <= box.max.z)
        return kCameraInsideModuleKey;
    const shell::Vector3 d{NearestOffset(player.x, box.min.x, box.max.x), NearestOffset(player.y, box.min.y, box.max.y),
                           NearestOffset(player.z, box.min.z, box.max.z)};
    return shell::Magnitude(d);
}

void SortAndRenderDisplayBlocks(VDB* vdb) {
    if (vdb == nullptr) return;
    DepthSortState& s = State();
    // Cleared before the room count can end the frame early, so NumSortedModules then reports 0
    // and not the previous frame's rooms.
    s.moduleCount = 0;
    s.objectCount = 0;
    s.sortedCount = 0;
    const std::span<world::DisplayBlock* const> list = OnScreenBlockList();
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    const shell::Vector3 playerPosition = player != nullptr ? player->ObWorld : vdb->CameraPosition;
    // The list is walked from its end, and the loops over objects run backwards again, so objects
    // in one room are drawn in on-screen list order.
    for (size_t i = list.size(); i-- > 0;) {
        world::DisplayBlock* block = list[i];
        if (IsRoomBlock(*block)) {
            // More rooms than the list holds: nothing of the scene is drawn this frame.
            if (s.moduleCount == kMaxSortedModules) return;
            s.modules[static_cast<size_t>(s.moduleCount++)] = {block, ModuleSortKey(*block, vdb->CameraPosition, playerPosition)};
        } else if (s.objectCount < kMaxOnScreenBlocks) {
            s.objects[static_cast<size_t>(s.objectCount++)] = {block, kNoModuleSlot};
        }
    }
    SortModules(s);

    // Must follow SortModules, since slots are sorted indices. The first overlap wins, so an
    // object across two rooms goes with the lower index, which the usual order draws later.
    for (int32_t i = s.objectCount; i-- > 0;) {
        ObjectEntry& object = s.objects[static_cast<size_t>(i)];
        const int32_t r = object.block->ObRadius;
        const shell::Vector3& p = object.block->ObWorld;
        const Box box{{p.x - r, p.y - r, p.z - r}, {p.x + r, p.y + r, p.z + r}};
        for (int32_t k = 0; k < s.sortedCount; ++k) {
            if (Overlaps(ModuleBox(*s.sorted[static_cast<size_t>(k)].block->ObOwnerModule), box)) {
                object.slot = k;
                break;
            }
        }
    }

    s.mirrorLight = false;
    const int32_t wireframe = GetRendererSettings().WireframeMode;
    ClearDeferredPolygonList();
    const bool mirror = MirrorModeOn();
    // Only the walking direction changes; slots still name sorted indices, so objects stay with
    // their rooms.
    const bool nearFirst = world::BonusMode() == 10;
    for (int32_t n = 0; n < s.sortedCount; ++n) {
        const int32_t k = nearFirst ? n : s.sortedCount - 1 - n;
        world::DisplayBlock* room = s.sorted[static_cast<size_t>(k)].block;
        // Bit 0 covers rooms and bit 1 objects: a WireframeMode of 2 gives solid rooms and
        // wireframe objects.
        SetWireframeRenderState(wireframe & 1);
        DrawDisplayBlock(room, vdb);
        if (mirror) DrawReflected(room, vdb);
        SetWireframeRenderState((wireframe >> 1) & 1);
        for (int32_t i = s.objectCount; i-- > 0;) {
            const ObjectEntry& object = s.objects[static_cast<size_t>(i)];
            if (object.slot != k) continue;
            DrawDisplayBlock(object.block, vdb);
            if (mirror && object.block->ObHModel == nullptr) DrawReflected(object.block, vdb);
        }
        DrawObjectWaterSurface(room->ObOwnerModule);
    }
    // Objects outside every visible room are not drawn, but their models keep time.
    for (int32_t i = s.objectCount; i-- > 0;) {
        const ObjectEntry& object = s.objects[static_cast<size_t>(i)];
        if (object.slot == kNoModuleSlot && object.block->ObHModel != nullptr)
            world::AnimateHModel(static_cast<world::HModelController*>(object.block->ObHModel));
    }
    if (mirror) {
        // Raised again because DrawReflected lowers the flag after each block.
        s.mirrorLight = true;
        GetRenderImports().drawPlayersMirrorImage();
        s.mirrorLight = false;
    }
    if (FreeCameraAwayFromPlayer()) GetRenderImports().drawPlayersExternalImage();
    // Unlocking also drops the stored pixel pointer, so later direct drawing needs a new lock.
    if (Direct3DMode() == 0) UnlockBackBuffer();
}

void ClearDeferredPolygonList() {
    State().deferredCount = 0;
}

// The vertex count is tested before the room left, so a polygon of the wrong size is not counted
// as dropped.
bool QueueDeferredPolygon(const DeferredPolygonHeader& header, std::span<const ClipVertex> vertices) {
    DepthSortState& s = State();
    if (vertices.size() < 3 || vertices.size() > static_cast<size_t>(kMaxDeferredVertices)) return false;
    if (s.deferredCount >= kMaxDeferredPolygons) {
        ++s.dropped;
        return false;
    }
    DeferredPolygon& p = s.deferred[static_cast<size_t>(s.deferredCount++)];
    p.VertexCount = static_cast<int32_t>(vertices.size());
    p.DepthKey = 0;
    for (size_t i = 0; i < vertices.size(); ++i) {
        p.Vertices[i] = vertices[i];
        // Vertices at 120, 300 and 250 give a key of 300.
        p.DepthKey = std::max(p.DepthKey, static_cast<uint32_t>(vertices[i].Z));
    }
    p.Header = header;
    return true;
}

void DrawDeferredPolygonsByDepth() {
    DepthSortState& s = State();
    const int32_t n = s.deferredCount;
    std::iota(s.order.begin(), s.order.begin() + n, 0);
    // Deepest first; among equal depths entry 0 first, then the higher index first (the single scan's
    // choice), but each entry is drawn exactly once.
    std::sort(s.order.begin(), s.order.begin() + n, [&s](int32_t a, int32_t b) {
        const uint32_t ka = s.deferred[static_cast<size_t>(a)].DepthKey, kb = s.deferred[static_cast<size_t>(b)].DepthKey;
        if (ka != kb) return ka > kb;
        if (a == 0 || b == 0) return a == 0;
        return a > b;
    });
    for (int32_t i = 0; i < n; ++i) {
        const DeferredPolygon& p = s.deferred[static_cast<size_t>(s.order[static_cast<size_t>(i)])];
        GetRenderImports().drawParticlesBehindDepth(p.DepthKey);
        SubmitDeferred(p);
    }
    // Runs even when the queue is empty, so the particles are still drawn.
    GetRenderImports().drawParticlesBehindDepth(kRemainingParticlesDepth);
}

void DrawDeferredPolygonsReversed() {
    DepthSortState& s = State();
    for (int32_t i = s.deferredCount; i-- > 0;) SubmitDeferred(s.deferred[static_cast<size_t>(i)]);
}

int32_t NumDeferredPolygons() {
    return State().deferredCount;
}

const DeferredPolygon* DeferredPolygonAt(int32_t index) {
    const DepthSortState& s = State();
    if (index < 0 || index >= s.deferredCount) return nullptr;
    return &s.deferred[static_cast<size_t>(index)];
}

int64_t DeferredPolygonsDropped() {
    return State().dropped;
}

bool MirrorLightFlag() {
    return State().mirrorLight;
}

int32_t NumSortedModules() {
    return State().sortedCount;
}

world::DisplayBlock* SortedModuleAt(int32_t index) {
    const DepthSortState& s = State();
    if (index < 0 || index >= s.sortedCount) return nullptr;
    return s.sorted[static_cast<size_t>(index)].block;
}

// Only counters and the flag are reset; old block pointers stay in the arrays, but the accessors'
// range checks keep them out of reach.
void ResetDepthSort() {
    DepthSortState& s = State();
    s.moduleCount = s.sortedCount = s.objectCount = s.deferredCount = 0;
    s.dropped = 0;
    s.mirrorLight = false;
}

}  // namespace kov::render
