// The player's input of one frame: the key tables, the mouse and joystick 0 turned into the move, turn,
// look and strafe requests and the request flags of the player's status through the species' key
// tables (player/key_config.h), and the actions keys start at once (menu, chat, message history, flare,
// taunt, disc recall, zoom). Also the operate action, the doors' test of something in their way and the
// any-key test. Main thread only.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct Module;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

struct PlayerStatus;

// Bits of PlayerStatus::RequestFlags.
inline constexpr uint32_t kRequestForward = 1u << 0;
inline constexpr uint32_t kRequestBack = 1u << 1;
inline constexpr uint32_t kRequestTurnLeft = 1u << 2;
inline constexpr uint32_t kRequestTurnRight = 1u << 3;
inline constexpr uint32_t kRequestLookUp = 1u << 4;
inline constexpr uint32_t kRequestLookDown = 1u << 5;
inline constexpr uint32_t kRequestPrimaryFire = 1u << 6;
inline constexpr uint32_t kRequestRun = 1u << 7;
inline constexpr uint32_t kRequestStrafeLeft = 1u << 8;
inline constexpr uint32_t kRequestStrafeRight = 1u << 9;
inline constexpr uint32_t kRequestStrafeModifier = 1u << 10;
inline constexpr uint32_t kRequestCrouch = 1u << 11;
inline constexpr uint32_t kRequestJump = 1u << 12;
inline constexpr uint32_t kRequestOperate = 1u << 13;
inline constexpr uint32_t kRequestOperatePressed = 1u << 14;
inline constexpr uint32_t kRequestCentreView = 1u << 15;
inline constexpr uint32_t kRequestNextWeapon = 1u << 16;
inline constexpr uint32_t kRequestPreviousWeapon = 1u << 17;
// Bits 18..21: the weapon slot asked for, plus 1 (0 none).
inline constexpr int kRequestSlotShift = 18;
inline constexpr uint32_t kRequestSlotMask = 0xFu << kRequestSlotShift;
inline constexpr uint32_t kRequestSpeciesKey = 1u << 24;  // intensifier, cloak or Vrask vision
inline constexpr uint32_t kRequestSecondaryFire = 1u << 25;
inline constexpr uint32_t kRequestZharkrinVisionMode = 1u << 26;  // the Zharkrin's vision-mode change
inline constexpr uint32_t kRequestGrapplingHook = 1u << 29;     // Zharkrin
// Bits of PlayerStatus::ExtraRequests (marine).
inline constexpr uint32_t kExtraJetpack = 1u << 0;
inline constexpr uint32_t kExtraReload = 1u << 1;
// Bits of PlayerStatus::StatusFlags the input sets.
inline constexpr uint32_t kStatusMouseTurned = 1u << 2;
inline constexpr uint32_t kStatusMouseLooked = 1u << 3;

// The slot asked for this frame (0..14), or -1 for none.
inline int32_t RequestedWeaponSlot(uint32_t requestFlags) {
    return static_cast<int32_t>((requestFlags & kRequestSlotMask) >> kRequestSlotShift) - 1;
}

// Below this a joystick axis counts as centred.
inline constexpr int32_t kJoystickDeadZone = 12000;
// The Zharkrin's zoom steps.
inline constexpr int32_t kMaxZharkrinZoomLevel = 3;

// Every request of the status cleared, the mouse's status bits too; run stays requested.
void ClearPlayerRequests(PlayerStatus& status);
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
