// The three behaviour kinds that live with the world core: the proximity door (kind 12), a
// module-bound door that opens by morphing its shape while an actor is near and closes when nobody is;
// the animated-texture object (kind 15), whose animated polygons get texture-animation records; and
// the usable object (kind 22), a static object the player can operate. Their hooks reach the dispatch
// through the per-kind hook records (RegisterWorldObjectKinds).
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::world {

struct MorphController;
struct MorphFrameTable;
struct MorphFrame;
struct TxAnimBlock;

// ---- Two-shape morphs ----

// A morph that plays once between two shapes ({first, second} frame pair, length 1.0), on the counted
// heap, as the doors and the morph sequencer show their motion; null when memory runs out. Freed with
// FreeTwoShapeMorph, which also clears the block's, its module's and its display block's pointers to it.
MorphController* MakeTwoShapeMorph(int32_t firstShape, int32_t secondShape);
void FreeTwoShapeMorph(MorphController* morph, StrategyBlock* block);

// ---- Proximity doors ----

enum ProximityDoorState : int32_t {
    kDoorOpening = 0,
    kDoorClosing = 1,
    kDoorOpen = 2,
    kDoorClosed = 3,
};

// Bits of ProximityDoorData::Flags: two open requests set by other code (the second also asks for
// the "m" sounds), and the "m" sound variant itself.
inline constexpr uint32_t kDoorOpenRequest = 0x1;
inline constexpr uint32_t kDoorOpenRequestMarine = 0x2;
inline constexpr uint32_t kDoorMarineSounds = 0x4;

// Door sounds: the start, the looping movement and the stop.
inline constexpr int32_t kDoorStartSound = 60;
inline constexpr int32_t kDoorMoveSound = 61;
inline constexpr int32_t kDoorStopSound = 62;

// 16.16 values of the doors.
inline constexpr int32_t kDoorUndrawnSpeed = 16 * shell::kFixedOne;
inline constexpr int32_t kDoorHoldOpenTime = 4 * shell::kFixedOne;
// An actor is near a door module within these distances.
inline constexpr int32_t kDoorBoxMargin = 2500;
inline constexpr int32_t kDoorReach = 5000;
// The size of a door's save block.
inline constexpr int32_t kProximityDoorSaveSize = 44;

struct ProximityDoorData {
    int32_t Kind = 12;
    int32_t State = kDoorClosed;
    MorphController* Morph = nullptr;
    int32_t CloseTimer = 0;  // 16.16 seconds
    uint32_t Flags = 0;
    int32_t HasExtraFrames = 0;
    int32_t ExtraWords[2] = {};
    int32_t Locked = 0;
    sound::SoundHandle SoundHandle = sound::kNoSound;  // the looping movement sound
    int32_t Pitch = 0;
    int32_t OpeningSpeed = 0;  // 16.16
    int32_t ClosingSpeed = 0;
};

// What the level's set-up record gives a door.
struct ProximityDoorSetup {
    int32_t HasExtraFrames = 0;
    int32_t ExtraWords[2] = {};
    ModuleReference ModuleName;
    int32_t ClosedShape = -1;
    int32_t OpenShape = -1;
    SBName Name;
    int32_t Locked = 0;
    int32_t OpeningSpeed = 0;
    int32_t ClosingSpeed = 0;
};

// The door's record and morph, bound to the module the set-up names; null when memory runs out. A door
// whose module is missing is made but never moves.
ProximityDoorData* CreateProximityDoor(const ProximityDoorSetup* setup, StrategyBlock* block);
void ProximityDoorBehaviour(StrategyBlock* block);
// 1 when a moving actor (the player, NPCs, projectiles, ghosts) stands in the door's zone; a marine
// NPC there switches the door to the "m" sounds.
int32_t IsActorNearModule(const Module* module, ProximityDoorData* door);
// The pitch of the door sounds from its closed shape: 0 below 3000 units of extent, down to -313.
int32_t ProximityDoorPitch(int32_t closedShape);
// The door's 44-byte save block, then its sound.
void SaveProximityDoor(StrategyBlock* block);
// Restores a door from its save block; a block of another size, or naming no kind-12 block, changes
// nothing. 1 when it was applied.
int32_t LoadProximityDoor(std::span<const uint8_t> saveBlock);
// Null when the load takes the block (44 bytes, a state doors have), else why not.
const char* CheckProximityDoorSave(std::span<const uint8_t> saveBlock);

// ---- Animated-texture objects ----

struct AnimatedTextureObjectData {
    int32_t Kind = 15;
    TxAnimBlock* TxAnimList = nullptr;
};

struct AnimatedTextureObjectSetup {
    int32_t ShapeIndex = -1;
    ModuleReference ModuleName;  // "null" when the object belongs to no module
    SBName Name;
};

AnimatedTextureObjectData* CreateAnimatedTextureObject(const AnimatedTextureObjectSetup* setup,
                                                       StrategyBlock* block);
// Texture-animation records for each animated polygon of the shape, in polygon order (a polygon whose
// record cannot be made goes without); null for none. Freed with FreeShapeTxAnimList.
TxAnimBlock* MakeShapeTxAnimList(int32_t shapeIndex);
void AnimatedTextureObjectBehaviour(StrategyBlock* block);

// ---- Usable objects ----

struct UsableObjectData {
    int32_t Kind = 22;
    int32_t Value = 0;
};

struct UsableObjectSetup {
    int32_t Value = 0;
    shell::Vector3 Position;
    shell::EulerAngles Angles;
    int32_t ShapeIndex = -1;
};

// The block's static dynamics block placed and turned as the set-up says.
UsableObjectData* CreateUsableObject(const UsableObjectSetup* setup, StrategyBlock* block);
// The player operates the object: the body of the next frame is skipped once.
void OperateUsableObject(StrategyBlock* block);

// Registers the hooks of kinds 12, 15 and 22 with the dispatch; at start-up.
void RegisterWorldObjectKinds();

// How many times a closed door has begun to open since the count was last reset (for the run report).
int32_t ProximityDoorOpenings();
void ResetProximityDoorOpenings();

}  // namespace kov::world
