// Placed lights (kind 60): light fittings of the level that control one light block. They switch on and
// off at once, by fading or by flickering on; run a timed cycle (fade in, lit, fade out, dark) or flicker
// at random; swap their on and off colours; and can be shot out: a broken light goes dark, tells its
// target, throws sparks and shows its broken frame or shatters. In a network game the host decides.
#pragma once

#include <cstdint>
#include <span>

#include "player/damage_hook.h"
#include "shell/core/maths.h"
#include "world/strategy_block.h"

namespace kov::level {
struct PlacedLightSetup;
}
namespace kov::world {
struct LightBlock;
struct TxAnimBlock;
}  // namespace kov::world

namespace kov::objects {

// Cycle states.
inline constexpr int32_t kLightSteady = 0;
inline constexpr int32_t kLightBroken = 1;
inline constexpr int32_t kLightFadingIn = 2;
inline constexpr int32_t kLightFadingOut = 3;
inline constexpr int32_t kLightLit = 4;
inline constexpr int32_t kLightDark = 5;
inline constexpr int32_t kLightFlickering = 6;
// Switch states.
inline constexpr int32_t kLightOff = 0;
inline constexpr int32_t kLightOn = 1;
inline constexpr int32_t kLightSwitchingOff = 2;
inline constexpr int32_t kLightSwitchingOn = 3;
inline constexpr int32_t kLightFlickeringOn = 4;
// Cycle modes and switch modes.
inline constexpr int32_t kCycleSteady = 0;
inline constexpr int32_t kCycleCycling = 1;
inline constexpr int32_t kCycleFlickering = 2;
inline constexpr int32_t kSwitchInstant = 0;
inline constexpr int32_t kSwitchFading = 1;
inline constexpr int32_t kSwitchFlickering = 2;
// Bits of PlacedLightData::Flags.
inline constexpr uint32_t kLightHasBrokenFrame = 0x1;
inline constexpr uint32_t kLightHasLamp = 0x2;
inline constexpr uint32_t kLightColourMode = 0x4;

inline constexpr int32_t kPlacedLightSaveSize = 96;
// Flickering on lasts this long (2.0 s) before the light settles on.
inline constexpr int32_t kFlickerOnTime = 2 << 16;
// A new random brightness this often while flickering (raw 16.16 seconds).
inline constexpr int32_t kCycleFlickerStep = 1750;
inline constexpr int32_t kSwitchFlickerStep = 3500;
inline constexpr int32_t kFlickerOnSound = 169;

struct PlacedLightData {
    int32_t Kind = 60;
    int32_t Indestructible = 0;
    world::TxAnimBlock* TxAnims = nullptr;
    world::LightBlock* Light = nullptr;
    int32_t CycleState = kLightSteady;
    int32_t SwitchState = kLightOff;
    int32_t TextureSequence = 0;
    int32_t OnColour[3] = {};
    int32_t ColourChange[3] = {};  // off colour = on colour + change
    int32_t DurationA = 0;         // fading in, switching on; 16.16 s
    int32_t DurationB = 0;         // fading out, switching off
    int32_t DurationC = 0;         // lit
    int32_t DurationD = 0;         // dark
    int32_t CycleTime = 0;
    int32_t SwitchTime = 0;
    int32_t FlickerTimer = 0;
    int32_t CycleMode = kCycleSteady;
    int32_t SwitchMode = kSwitchInstant;
    int32_t TargetRequest = 0;
    // The block told when the light breaks, found by name when it is needed.
    world::SBName TargetName;
    shell::Vector3 LampCentre;  // in the object's frame
    int32_t InitialHealth = 0;
    int32_t InitialArmour = 0;
    uint32_t Flags = 0;
};

PlacedLightData* InitialisePlacedLightBehaviour(const level::PlacedLightSetup* setup,
                                                world::StrategyBlock* block);
void PlacedLightBehaviour(world::StrategyBlock* block);
void MakePlacedLightNear(world::StrategyBlock* block);
// The light is never near again.
void RemovePlacedLightDisplayBlock(world::StrategyBlock* block);
KOV_DAMAGE_HOOK(PlacedLightIsDamaged);
// A destroy message from the host: the light breaks here too.
void ApplyReceivedPlacedLightDestroyed(world::StrategyBlock* block);
void HandlePlacedLightRequest(world::StrategyBlock* block, int32_t on, int32_t parameter,
                              world::StrategyBlock* sender);
// Moves the cycle through the phases its time has passed and ends a switching that is done. A phase of
// no length is passed through at once, and a cycle of no length at all holds still.
void AdvancePlacedLightCycle(PlacedLightData* data, world::StrategyBlock* block);
// The light's brightness and colour for the states it is in.
void UpdatePlacedLightIntensity(PlacedLightData* data);
// A random flicker level (16.16): r = FastRandom & 0xffff with bits 0xa000 set when r % 24 < 8, else only
// its low 12 bits; mostly near dark with one bright flash in three. Placed lights and light effects share it.
int32_t RandomFlickerLevel();
// Every record of the list to the sequence, each set up again for the shape.
void SetTxAnimListState(int32_t shapeIndex, world::TxAnimBlock* list, int32_t sequence);
void SavePlacedLightBehaviour(world::StrategyBlock* block);
int32_t LoadPlacedLightBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckPlacedLightSave(std::span<const uint8_t> saveBlock);
// The data of a kind-60 block, else null.
PlacedLightData* GetPlacedLightData(const world::StrategyBlock* block);
void RegisterPlacedLightKind();

}  // namespace kov::objects
