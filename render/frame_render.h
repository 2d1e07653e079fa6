// The 3D scene of one game frame: RenderGameFrame (declared with the renderer's services in
// render/render_services.h) places the camera, lets the world choose the near modules and objects,
// builds the frame's list of display blocks and hands it to the depth sort. This file owns that list,
// which hitscan weapons, targeting and the particles read after the frame has built it, and the mirror
// mode of the one mirrored level. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "render/render_world_services.h"

namespace kov::world {
struct DisplayBlock;
}

namespace kov::render {

struct VDB;

// kMaxOnScreenBlocks (render/render_world_services.h): the display-block pool holds 750, the list
// has room for 776.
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

// Mirror mode: only in "derelict", only while the player is in its "start" or "start-en01" module.
void CheckMirrorMode();
bool MirrorModeOn();
int32_t MirrorLineX();
// Reflects the block about the mirror line (twice restores it).
void MirrorDisplayBlock(world::DisplayBlock* block);

void ResetFrameRender();
// The cameras, the depth sort, the shape in hand and the frame's list, all at once.
void ResetSceneRendering();

}  // namespace kov::render
