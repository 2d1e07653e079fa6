/*
 * Runs one game frame's scene: it sets the view up, clears and draws the sky, filters the active
 * display blocks down to those worth drawing, and hands them to the depth sort. One static state
 * record holds the frame's list, the mirror settings and a separate copy of the list for readers
 * outside the sort. The camera must be placed and the mirror mode decided before the list is
 * built, because the build reads both. Renderer settings live in their own static, so resetting
 * the frame leaves them alone.
 */
#include "render/frame_render.h"

#include <algorithm>
#include <array>
#include <strings.h>
#include <vector>

#include "world/engine_shape.h"
#include "render/cameras.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/depth_sort.h"
#include "render/effect_submitters.h"
#include "render/frustum_clip.h"
#include "render/render_imports.h"
#include "render/render_api.h"
#include "render/aw_setup.h"
#include "render/lights.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "shell/core/call_log.h"
#include "world/display_block.h"
#include "world/game_options.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

struct FrameRenderState {
    // Only the first count entries belong to the frame; later slots may still hold pointers from
    // an earlier one.
    std::array<world::DisplayBlock*, kMaxOnScreenBlocks> list = {};
    int32_t count = 0;
    bool mirrorOn = false;
    int32_t mirrorLineX = kMirrorLineStart;
    // The blocks drawn this frame as line of sight and the effects read them; a destroyed block's entry
    // becomes null.
    std::vector<world::DisplayBlock*> drawn;
};

FrameRenderState& State() {
    static FrameRenderState state;
    return state;
}

RendererSettings& Settings() {
    static RendererSettings settings;
    return settings;
}

// A null on either side never matches, so an unnamed level or module leaves the mirror mode off.
bool SameText(const char* a, const char* b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

}  // namespace

// The frame's two lists are not touched here; EmptyOnScreenBlockList clears them.
void InitialiseWorldBlockPools() {
    shell::LogServiceCall("InitialiseWorldBlockPools");
    world::InitialiseDisplayBlockPool();
    world::InitialiseStrategyBlocks();
    world::InitialiseTxAnimBlocks();
    world::InitialiseLightBlocks();
    InitialiseVDBs();
    ClearVertexColourCache();
}

void RenderGameFrame() {
    shell::LogServiceCall("RenderGameFrame");
    SetImageTextureLookup(ImageTableTexture);
    ClearZBuffer();
    SetPlayerCamera();
    VDB* vdb = CurrentVDB();
    PrepareViewMatrices(vdb);
    PrepareViewTransform();
    BeginFrameRendering();
    DrawSky();
    world::UpdateVisibleModules();
    CheckMirrorMode();
    UpdateLightEffects();
    if (world::GameState().Species == world::kSpeciesVrask) {
        if (const world::DisplayBlock* player = world::PlayerDisplayBlock()) {
            AddLightElement(7, player->ObWorld);
            AddLightElement(8, player->ObWorld);
        }
    }
    BuildOnScreenBlockList(vdb);
    StepTongueStrikeZoom();
    GetRenderImports().updatePlayerWeapon();
    // The player's block is kept out of the list, so its lights are updated by a call of their
    // own.
    UpdateDisplayBlockLights(world::PlayerDisplayBlock());
    if (NumOnScreenBlocks() != 0) SortAndRenderDisplayBlocks(vdb);
}

void BuildOnScreenBlockList(VDB* vdb) {
    FrameRenderState& s = State();
    s.count = 0;
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    // A null view ends the loop at once, leaving both lists empty.
    for (int32_t i = 0; vdb != nullptr && i < world::NumActiveDisplayBlocks(); ++i) {
        world::DisplayBlock* block = world::ActiveDisplayBlock(i);
        if (block == nullptr || block == player) continue;
        if (const world::Module* module = block->ObOwnerModule) {
            if (world::ModuleVisibility(module) != world::kCameraVisible) continue;
            // Counted ahead of the no-draw and frustum tests, so a visible module's polygons count
            // even when its block is then skipped.
            if (block->ObShapeHeader != nullptr) AddLandscapePolygons(block->ObShapeHeader->PolygonCount);
        }
        if (block->ObFlagsA & world::kObFlagNoDraw) continue;
        shell::Vector3 v;
        shell::MakeVectorDifference(block->ObWorld, vdb->CameraPosition, v);
        shell::RotateVector(v, vdb->ViewMatrix);
        // Must be stored before ObjectInFrustum, which tests the sphere around this position.
        block->ObViewPosition = v;
        // With the mirror on, every block reaching this point is kept, since the frustum test
        // knows only its unreflected position.
        const bool always = MirrorModeOn() || block->ObHModel != nullptr || block->ObEffect != nullptr;
        if (!always && !ObjectInFrustum(block)) continue;
        if (s.count < kMaxOnScreenBlocks) s.list[static_cast<size_t>(s.count++)] = block;
    }
    SetDrawnDisplayBlocks(OnScreenBlockList());
}

int32_t NumOnScreenBlocks() {
    return State().count;
}

std::span<world::DisplayBlock* const> OnScreenBlockList() {
    const FrameRenderState& s = State();
    return std::span<world::DisplayBlock* const>(s.list.data(), static_cast<size_t>(s.count));
}

void EmptyOnScreenBlockList() {
    State().count = 0;
    SetDrawnDisplayBlocks({});
}

// The drawn copy stays as it was; only BuildOnScreenBlockList and EmptyOnScreenBlockList update
// both.
void SetOnScreenBlockList(std::span<world::DisplayBlock* const> blocks) {
    FrameRenderState& s = State();
    s.count = 0;
    for (world::DisplayBlock* block : blocks) {
        if (s.count == kMaxOnScreenBlocks) break;
        s.list[static_cast<size_t>(s.count++)] = block;
    }
}

// Forgotten blocks still count, so a loop up to this number must expect null entries.
int32_t NumDrawnDisplayBlocks() {
    return static_cast<int32_t>(State().drawn.size());
}

world::DisplayBlock* DrawnDisplayBlock(int32_t index) {
    const auto& drawn = State().drawn;
    if (index < 0 || index >= static_cast<int32_t>(drawn.size())) return nullptr;
    return drawn[static_cast<size_t>(index)];
}

void SetDrawnDisplayBlocks(std::span<world::DisplayBlock* const> blocks) {
    const size_t kept = std::min(blocks.size(), static_cast<size_t>(kMaxOnScreenBlocks));
    State().drawn.assign(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(kept));
}

// Nulling instead of erasing keeps the other blocks' indices steady for a loop already under way.
void ForgetDrawnDisplayBlock(const world::DisplayBlock* block) {
    for (world::DisplayBlock*& entry : State().drawn)
        if (entry == block) entry = nullptr;
}

void CheckMirrorMode() {
    FrameRenderState& s = State();
    s.mirrorOn = false;
    if (!SameText(world::CurrentLevelName(), "derelict")) return;
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    const world::StrategyBlock* sb = player != nullptr ? player->SBptr : nullptr;
    // The camera's module stands in only when there is no player or strategy block; a strategy
    // block with a null module turns the mirror off.
    const world::Module* module = sb != nullptr ? sb->ContainingModule : world::CameraModule();
    if (module == nullptr || !(SameText(module->Name, "start") || SameText(module->Name, "start-en01"))) return;
    s.mirrorOn = true;
    s.mirrorLineX = kMirrorLineDerelict;
}

bool MirrorModeOn() {
    return State().mirrorOn;
}

int32_t MirrorLineX() {
    return State().mirrorLineX;
}

void MirrorDisplayBlock(world::DisplayBlock* block) {
    if (block == nullptr) return;
    // The line value is twice the mirror plane's x: with -11192 the plane lies at -5596, and a
    // block at -5000 moves to -6192. A second call restores it only if the line has not changed in
    // between.
    block->ObWorld.x = State().mirrorLineX - block->ObWorld.x;
    // Negating the x column reflects the orientation to match the position, which also reverses
    // the matrix's handedness.
    block->ObMatrix.m11 = -block->ObMatrix.m11;
    block->ObMatrix.m21 = -block->ObMatrix.m21;
    block->ObMatrix.m31 = -block->ObMatrix.m31;
}

RendererSettings& GetRendererSettings() {
    return Settings();
}

void ResetRendererSettings() {
    Settings() = RendererSettings{};
}

void ResetFrameRender() {
    State() = FrameRenderState{};
}

void ResetSceneRendering() {
    ResetCameras();
    ResetDepthSort();
    ResetShapePipeline();
    ResetFrameRender();
}

}  // namespace kov::render
