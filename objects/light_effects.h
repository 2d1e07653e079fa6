// Light-effect controllers (kind 51): bound to a module, they drive the brightness of every light of the
// module's display block with one level between 0 and 1.0: a light that pulses by itself, one that fades
// on and off when switched, one that flickers while it comes on, or one that flickers while switched on.
// Lights flagged 0x40 are left alone.
#pragma once

#include <cstdint>
#include <span>

#include "world/strategy_block.h"

namespace kov::level {
struct LightFxSetup;
}
namespace kov::world {
struct TxAnimBlock;
}

namespace kov::objects {

// Effect types.
inline constexpr int32_t kLightFxSwitchableFlicker = 0;
inline constexpr int32_t kLightFxPulsing = 1;
inline constexpr int32_t kLightFxSwitchableFade = 2;
inline constexpr int32_t kLightFxFlickeringStart = 3;
// States.
inline constexpr int32_t kLightFxLit = 0;
inline constexpr int32_t kLightFxDark = 1;
inline constexpr int32_t kLightFxBrightening = 2;
inline constexpr int32_t kLightFxDarkening = 3;
inline constexpr int32_t kLightFxFlickering = 4;
// A light whose flag byte has this bit keeps its own brightness.
inline constexpr uint8_t kLightFxIgnored = 0x40;
inline constexpr int32_t kLightFxSaveSize = 40;
inline constexpr int32_t kLightFxFlickerStep = 1750;
inline constexpr int32_t kLightFxStartFlickerStep = 3553;

struct LightFxData {
    int32_t Kind = 51;
    int32_t EffectType = 0;
    int32_t State = 0;
    int32_t Times[4] = {};  // brightening, darkening, lit, dark; 16.16 s
    int32_t Rates[4] = {};  // 1.0 / time
    int32_t Level = 0;      // 16.16
    int32_t Progress = 0;   // 0..1.0
    int32_t FlickerTimer = 0;
    int32_t WaitTimer = 0;
    world::TxAnimBlock* TxAnims = nullptr;
};

LightFxData* InitialiseLightFxBehaviour(const level::LightFxSetup* setup, world::StrategyBlock* block);
void LightFxBehaviour(world::StrategyBlock* block);
void HandleLightFxRequest(world::StrategyBlock* block, int32_t on, int32_t parameter,
                          world::StrategyBlock* sender);
void SaveLightFxBehaviour(world::StrategyBlock* block);
int32_t LoadLightFxBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckLightFxSave(std::span<const uint8_t> saveBlock);
LightFxData* GetLightFxData(const world::StrategyBlock* block);
void RegisterLightFxKind();

}  // namespace kov::objects
