// The player's input of one frame: the key tables, the mouse and joystick 0 turned into the move, turn,
// look and strafe requests and the request flags of the player's status through the species' key
// tables (player/key_config.h), and the actions keys start at once (menu, chat, message history, flare,
// taunt, disc recall, zoom). Also the operate action, the doors' test of something in their way and the
// any-key test. Main thread only.
#pragma once

#include <cstdint>

#include "player/player_status.h"
#include "shell/core/maths.h"

namespace kov::world {
struct Module;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

// The slot asked for this frame (0..14), or -1 for none.
inline int32_t RequestedWeaponSlot(uint32_t requestFlags) {
    return static_cast<int32_t>((requestFlags & kRequestSlotMask) >> kRequestSlotShift) - 1;
}

// Below this a joystick axis counts as centred.
inline constexpr int32_t kJoystickDeadZone = 12000;
// The Zharkrin's zoom steps.
inline constexpr int32_t kMaxZharkrinZoomLevel = 3;

// Every request of the player's status cleared, the mouse's status bits too; run stays requested.
void ClearPlayerRequests(world::StrategyBlock* block);
// Once a frame from the live or respawn-waiting player's behaviour.
void ReadPlayerGameInput(world::StrategyBlock* block);

// The player's operate action, called while operate is held: of this frame's drawn objects of an
// operable kind, the one nearest the view axis within reach and in sight of the player is operated.
// It acts only on the frame the key went down (includeSentinels is that state), so a held key neither
// repeats the switch request every frame nor keeps skipping frames.
void OperateObjectInView(bool includeSentinels);
// Binary and link switches, auto guns, usable objects, and the Sentinel when asked.
bool IsOperableObjectType(const world::StrategyBlock* block, bool includeSentinels);

// A position and its extents: largest and smallest x, y and z offsets.
struct VolumeBox {
    shell::Vector3 Position;
    int32_t MaxX = 0, MinX = 0, MaxY = 0, MinY = 0, MaxZ = 0, MinZ = 0;
};
VolumeBox VolumeBoxOfModule(const world::Module& module);
// Whether an active block with a dynamics block stands strictly inside the box.
bool IsAnyObjectInVolume(const VolumeBox& box);

// Whether any entry of the just-pressed key table is set.
bool IsAnyKeyPressed();

}  // namespace kov::player
