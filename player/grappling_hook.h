// The Zharkrin's grappling hook: fired along the view, it flies until it touches something, anchors to
// the level's fixed geometry (anything else releases it) and then pulls the player toward a point below
// the anchor each frame; the HUD draws its rope. Firing again, dying or a failed anchor releases it. One
// hook at a time, its state one record, saved with the hook's block (kind 65). Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

inline constexpr int32_t kGrapplingHookKind = 65;
inline constexpr int32_t kGrapplingHookSaveSize = 408;
// The pull stops this near the point below the anchor and is full beyond the far distance.
inline constexpr int32_t kGrappleNearDistance = 1024;
inline constexpr int32_t kGrappleFarDistance = 5120;
inline constexpr int32_t kGrappleDropBelowAnchor = 1000;

struct GrapplingHookState {
    int32_t Anchored = 0;
    int32_t Out = 0;
    int32_t Wobble = 0;  // 16.16, 1.0 when fired
    shell::Vector3 Anchor;
};
const GrapplingHookState& GetGrapplingHookState();
// The hook's block while it is out, else null.
world::StrategyBlock* GrapplingHookBlock();

// Level start and every level change: no hook out, "spear" looked up again, no display block.
void InitialiseGrapplingHook();
// The hook key.
void FireGrapplingHook();
world::DisplayBlock* CreateGrapplingHook();
void GrapplingHookBehaviour(world::StrategyBlock* block);
// Also at the player's death. The block is flagged for destruction, never destroyed at once, since
// this can be called from inside a walk over the blocks.
void ReleaseGrapplingHook();
// The pull, at the end of the player's movement.
void UpdateGrapplingHook();
// From the HUD each frame.
void DrawGrapplingRope();
void SaveGrapplingHookBehaviour(world::StrategyBlock* block);
void LoadGrapplingHookBehaviour(std::span<const uint8_t> saveBlock);
// The kind's hooks, once at start-up.
void RegisterGrapplingHookKind();

// Back to program start, for tests.
void ResetGrapplingHook();

}  // namespace kov::player
