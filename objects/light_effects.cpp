/*
 * Drives one brightness level, 0 to 1.0, onto the lights of a block's display block. Creation
 * checks the setup values and turns times into rates; the per-frame method then moves State,
 * Progress and Level on, and ApplyLevel writes the result out. Requests change only the stored
 * state, so their effect shows on the next frame. Progress is the finished fraction of the present
 * phase, and reversing a fade halfway relies on it. Saving stores just the running values, so a
 * block must be created from its setup before it can be loaded.
 */
#include "objects/light_effects.h"

#include <new>

#include "level/setup_records.h"
#include "objects/placed_lights.h"
#include "shell/core/bytes.h"
#include "shell/core/maths.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/save_stream.h"
#include "world/world_objects.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::LightFx);
constexpr int32_t kOne = shell::kFixedOne;
// The rate for this is 65536 * 65536 / 10 = 429496729 raw, which still fits an int32_t, and it is
// steep enough to end the phase within an ordinary frame.
constexpr int32_t kZeroTime = 10;  // a time of 0 in the level data is taken as this (raw 16.16)

// Indexes Times and Rates. The order has to match setup Values[2] to Values[5], which are copied
// across by position.
enum TimeSlot { kBrighten, kDarken, kLitHold, kDarkHold };

void ApplyLevel(StrategyBlock* block, int32_t level) {
    world::DisplayBlock* display = block->DisplayPtr;
    if (display == nullptr) return;
    for (int32_t i = 0; i < display->ObLightCount; ++i) {
        world::LightBlock* light = display->ObLightList[i];
        if (light == nullptr || (light->LightFlags0 & kLightFxIgnored)) continue;
        // The result is worked out from the light's own base word and not from its last
        // brightness, so repeated calls do not compound: a base of 65536 at level 0.5 gives 32768
        // however often it is applied.
        light->LightBright = shell::MultiplyFixed(light->LightWords[0], level);
    }
}

int32_t Step(const LightFxData& data, int slot) {
    // The share of a phase that passes in this frame: with a 2 s time the rate is 0.5, so a frame
    // of 0.1 s gives 0.05.
    return shell::MultiplyFixed(shell::FrameTime(), data.Rates[slot]);
}

// The fades both switchable types share; the third type does its own brightening.
void RunFade(LightFxData& data, bool stepBrightening) {
    if (data.State == kLightFxBrightening) {
        const int32_t step = Step(data, kBrighten);
        data.Progress += step;
        // Type 3 passes false because its level is random while it comes on; Progress must still
        // run, since it alone ends the phase.
        if (stepBrightening) data.Level += step;
        // The test is strict, so the phase ends on the first frame past 1.0. The overshoot is
        // dropped and Level is set to exactly 1.0, which keeps rounding from building up over many
        // fades.
        if (data.Progress > kOne) {
            data.State = kLightFxLit;
            data.Progress = 0;
            data.Level = kOne;
        }
    } else if (data.State == kLightFxDarkening) {
        const int32_t step = Step(data, kDarken);
        data.Progress += step;
        data.Level -= step;
        if (data.Progress > kOne) {
            data.State = kLightFxDark;
            data.Progress = 0;
            data.Level = 0;
        }
    }
}

void TearDownLightFx(StrategyBlock* block) {
    LightFxData* data = GetLightFxData(block);
    if (data == nullptr) return;
    // The display block may hold some other list, so it is cleared only if it points at this one.
    // That has to come before the free, or the display block would keep a dangling pointer.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == data->TxAnims)
        block->DisplayPtr->ObTxAnimList = nullptr;
    world::FreeShapeTxAnimList(data->TxAnims);
    data->TxAnims = nullptr;
}

}  // namespace

LightFxData* GetLightFxData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind) return nullptr;
    // The cast below is right only if the kind is served by this code, so the registered per-frame
    // hook is compared as well as the kind number. The callers lean on the null result to turn
    // away foreign or null blocks.
    if (world::GetBehaviourKindHooks(kKind).perFrame != LightFxBehaviour) return nullptr;
    return static_cast<LightFxData*>(block->BehaviourData);
}

LightFxData* InitialiseLightFxBehaviour(const level::LightFxSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(LightFxData));
    // Nothing in the block has been changed yet, so a failed allocation leaves it as it was.
    if (memory == nullptr) return nullptr;
    auto* data = new (memory) LightFxData{};
    block->BehaviourData = data;
    block->Name = setup->Name;
    if (!setup->ModuleName.IsNull()) {
        if (world::Module* module = world::FindModuleByName(setup->ModuleName, world::CurrentModuleList()))
            world::BindStrategyBlockToModule(block, module);
    }
    // An effect type outside 0 to 3 becomes pulsing, and a start state outside lit to darkening
    // becomes lit. Flickering is not accepted as a start state here; the switchable flicker type
    // sets it for itself below.
    data->EffectType = setup->Values[0] >= 0 && setup->Values[0] <= 3 ? setup->Values[0] : kLightFxPulsing;
    data->State = setup->Values[1] >= kLightFxLit && setup->Values[1] <= kLightFxDarkening ? setup->Values[1]
                                                                                           : kLightFxLit;
    for (int i = 0; i < 4; ++i) {
        // A time below 1 raw unit would divide by zero or run backwards.
        const int32_t time = setup->Values[2 + i];
        data->Times[i] = time <= 0 ? kZeroTime : time;
        // Storing the reciprocal spares a division per frame: a time of 4 s (262144) becomes 0.25
        // (16384).
        data->Rates[i] = shell::DivideFixed(kOne, data->Times[i]);
    }
    // This type starts switched on whatever start state the level data gave.
    if (data->EffectType == kLightFxSwitchableFlicker) {
        data->State = kLightFxFlickering;
        data->Level = kOne;
    } else {
        // A light that starts in the middle of darkening begins at full level with Progress 0, as
        // if it had just been switched off.
        data->Level = data->State == kLightFxDark ? 0 : kOne;
    }
    data->TxAnims = world::MakeShapeTxAnimList(block->ShapeIndex);
    return data;
}

void LightFxBehaviour(StrategyBlock* block) {
    LightFxData* data = GetLightFxData(block);
    if (data == nullptr) return;
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == nullptr)
        block->DisplayPtr->ObTxAnimList = data->TxAnims;
    const int32_t t = shell::FrameTime();
    switch (data->EffectType) {
        case kLightFxSwitchableFlicker:
            // Without a display block the flicker's timers stand still. The other types go on
            // counting, and ApplyLevel does nothing for them until there is a display block again.
            if (block->DisplayPtr == nullptr) return;
            if (data->State == kLightFxDark) {
                ApplyLevel(block, 0);
            } else if (data->State == kLightFxFlickering) {
                data->WaitTimer -= t;
                data->FlickerTimer += t;
                // 1750 raw is about 0.027 s. At 1092 raw a frame (60 per second) the timer reads
                // 1092, then 2184, so a new level is picked on every second frame. In between, the
                // lights keep the last one.
                if (data->FlickerTimer > kLightFxFlickerStep) {
                    data->FlickerTimer = 0;
                    data->Level = RandomFlickerLevel();
                    ApplyLevel(block, data->Level);
                }
            }
            return;
        case kLightFxPulsing:
            if (data->State == kLightFxLit || data->State == kLightFxDark) {
                const bool lit = data->State == kLightFxLit;
                // Holding uses Progress too, at the rate of the hold time, while Level stays at
                // the 0 or 1.0 that RunFade left. The cycle runs lit, darkening, dark, brightening
                // and back to lit.
                data->Progress += Step(*data, lit ? kLitHold : kDarkHold);
                if (data->Progress > kOne) {
                    data->State = lit ? kLightFxDarkening : kLightFxBrightening;
                    data->Progress = 0;
                }
            } else {
                RunFade(*data, true);
            }
            break;
        case kLightFxSwitchableFade:
            RunFade(*data, true);
            break;
        default:
            // Only coming on flickers; going off is the same even fade as type 2. At 1092 raw a
            // frame the 3553 step is passed on the fourth frame.
            if (data->State == kLightFxBrightening) {
                data->FlickerTimer += t;
                if (data->FlickerTimer > kLightFxStartFlickerStep) {
                    data->FlickerTimer = 0;
                    data->Level = RandomFlickerLevel();
                }
            }
            // Runs after the random pick, so on the frame the start-up ends, the steady 1.0
            // replaces the random level.
            RunFade(*data, false);
            break;
    }
    ApplyLevel(block, data->Level);
}

void HandleLightFxRequest(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    LightFxData* data = GetLightFxData(block);
    if (data == nullptr) return;
    switch (data->EffectType) {
        case kLightFxSwitchableFlicker:
            // Switching on what is already on, or off what is already off, changes nothing. The
            // next line cannot undo this one, because it needs the opposite value of on.
            if (on && data->State == kLightFxDark) data->State = kLightFxFlickering;
            if (!on && data->State == kLightFxFlickering) data->State = kLightFxDark;
            return;
        case kLightFxSwitchableFade:
        case kLightFxFlickeringStart:
            if (data->State == kLightFxLit && !on) {
                data->State = kLightFxDarkening;
                data->Progress = 0;
            } else if (data->State == kLightFxDark && on) {
                data->State = kLightFxBrightening;
                data->Progress = 0;
            } else if (data->State == kLightFxBrightening && !on) {
                // The flickering start has no level of its own to darken from: it takes the way it came.
                if (data->EffectType == kLightFxFlickeringStart) data->Level = data->Progress;
                // Level has to be taken from Progress before Progress is turned round below.
                // Stopped at 0.3 with a random level of 0.8, the light goes to 0.3, Progress
                // becomes 0.7, and the 0.3 still to run brings the level down to 0.
                data->State = kLightFxDarkening;
                data->Progress = kOne - data->Progress;
            } else if (data->State == kLightFxDarkening && on) {
                data->State = kLightFxBrightening;
                // What was left becomes what is done: at Progress 0.25 of a darkening the level is
                // 0.75, so brightening resumes at 0.75 with a quarter still to go.
                data->Progress = kOne - data->Progress;
            }
            return;
        // A pulsing light cannot be switched; its requests are dropped.
        default:
            return;
    }
}

void SaveLightFxBehaviour(StrategyBlock* block) {
    const LightFxData* data = GetLightFxData(block);
    if (data == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kLightFxSaveSize, kKind, block->Name);
    // The order of these five words must match the indices LoadLightFxBehaviour reads. Effect
    // type, times and rates are left out because they come from the setup.
    w.I32(data->State);
    w.I32(data->Level);
    w.I32(data->Progress);
    w.I32(data->FlickerTimer);
    w.I32(data->WaitTimer);
    world::AppendSaveBlock(w);
}

namespace {

struct LightFxSave {
    world::StrategyBlockSaveHeader header;
    int32_t words[5] = {};
};

// Returns null for a good block, otherwise the text of the error. out may be partly filled on
// failure, so the result must be looked at first.
const char* ReadLightFxSave(std::span<const uint8_t> saveBlock, LightFxSave& out) {
    shell::ByteReader r(saveBlock);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Size != kLightFxSaveSize ||
        saveBlock.size() != static_cast<size_t>(kLightFxSaveSize) || out.header.Kind != kKind)
        return "a light effect block not of 40 bytes";
    for (int32_t& w : out.words) w = r.I32();
    if (!r.Ok()) return "a light effect block cut short";
    // The state is checked because it steers the per-frame switch.
    if (out.words[0] < kLightFxLit || out.words[0] > kLightFxFlickering)
        return "a light effect block in no state";
    return nullptr;
}

}  // namespace

// Parses without touching the world. Loading uses the same reader but can still return 0 if the
// named block has no light effect data.
const char* CheckLightFxSave(std::span<const uint8_t> saveBlock) {
    LightFxSave saved;
    return ReadLightFxSave(saveBlock, saved);
}

int32_t LoadLightFxBehaviour(std::span<const uint8_t> saveBlock) {
    LightFxSave saved;
    if (ReadLightFxSave(saveBlock, saved) != nullptr) return 0;
    StrategyBlock* block = world::FindStrategyBlockByName(&saved.header.Name);
    LightFxData* data = GetLightFxData(block);
    if (data == nullptr) return 0;
    data->State = saved.words[0];
    data->Level = saved.words[1];
    data->Progress = saved.words[2];
    data->FlickerTimer = saved.words[3];
    data->WaitTimer = saved.words[4];
    // Puts the saved level on the lights at once, without waiting for the next per-frame call.
    ApplyLevel(block, data->Level);
    return 1;
}

void RegisterLightFxKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseLightFxBehaviour(static_cast<const level::LightFxSetup*>(setup), b);
    };
    hooks.perFrame = LightFxBehaviour;
    hooks.request = HandleLightFxRequest;
    hooks.tearDown = TearDownLightFx;
    hooks.save = SaveLightFxBehaviour;
    // The hook has no use for the 1 or 0 that loading returns, so a failed load passes silently
    // here.
    hooks.load = [](std::span<const uint8_t> saveBlock) { LoadLightFxBehaviour(saveBlock); };
    hooks.checkSave = CheckLightFxSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects
