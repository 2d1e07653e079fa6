// The 3D scene of one game frame: RenderGameFrame (declared in render/render_api.h) places the camera,
// lets the world choose the near modules and objects, builds the frame's list of display blocks and
// hands it to the depth sort. This file owns that list, which hitscan weapons, targeting and the
// particles read after the frame has built it, and the mirror mode of the one mirrored level. Main
// thread only.
#pragma once

#include <cstdint>
#include <span>

namespace kov::world {
struct DisplayBlock;
}

namespace kov::render {

struct VDB;

// The display-block pool holds 750, the frame's list has room for 776.
inline constexpr int32_t kMaxOnScreenBlocks = 776;
inline constexpr int32_t kMirrorLineStart = -298;
inline constexpr int32_t kMirrorLineDerelict = -11192;

// The frame's list of blocks to draw, rebuilt from the active display blocks.
void BuildOnScreenBlockList(VDB* vdb);
int32_t NumOnScreenBlocks();
std::span<world::DisplayBlock* const> OnScreenBlockList();
// No block drawn this frame, in this list and in the one line of sight and the sky read: the blocks
// of a level go when it restarts or ends, and nothing may reach them through last frame's lists.
void EmptyOnScreenBlockList();
// Lets tests give the depth sort a list of their own.
void SetOnScreenBlockList(std::span<world::DisplayBlock* const> blocks);

// The display blocks drawn this frame, read by line of sight and the lighting; filled by the renderer
// (and tests). At most kMaxOnScreenBlocks: blocks past that are not kept.
int32_t NumDrawnDisplayBlocks();
// Null outside the list.
world::DisplayBlock* DrawnDisplayBlock(int32_t index);
void SetDrawnDisplayBlocks(std::span<world::DisplayBlock* const> blocks);
// A destroyed block leaves the list (its entry becomes null), so no later pass of the frame reads it.
void ForgetDrawnDisplayBlock(const world::DisplayBlock* block);

// Mirror mode: only in "derelict", only while the player is in its "start" or "start-en01" module.
void CheckMirrorMode();
bool MirrorModeOn();
int32_t MirrorLineX();
// Reflects the block about the mirror line (twice restores it).
void MirrorDisplayBlock(world::DisplayBlock* block);

// The renderer's values behind console variables, with the defaults RegisterGameConsoleVariables sets.
struct RendererSettings {
    int32_t WireframeMode = 0;  // 0 off, 1 environment, 2 objects, 3 everything
    int32_t ShadingFlags[2] = {};
    int32_t ViewScaleFactor = 65536;  // 16.16, of the per-frame camera set-up
};
RendererSettings& GetRendererSettings();
// The settings back to their start values, for tests.
void ResetRendererSettings();

// The frame's lists and the mirror mode, for tests.
void ResetFrameRender();
// The cameras, the depth sort, the shape in hand and the frame's list, all at once.
void ResetSceneRendering();

}  // namespace kov::render
