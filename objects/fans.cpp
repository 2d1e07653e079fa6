/*
 * Ramps a fan's Speed between 0 and 1.0 and hurts what touches it while it turns fast. A request
 * only sets Off; each frame FanBehaviour ramps Speed, hands it on through Follow, advances the
 * track and then goes through the collision reports. Saves hold the switch, the speed and the
 * damage level, with the track's own block right after, so loading needs a fan already created
 * from its set-up record.
 */
#include "objects/fans.h"

#include <algorithm>
#include <new>

#include "level/setup_records.h"
#include "objects/object_placement.h"
#include "objects/track_controller.h"
#include "player/player_damage.h"
#include "player/weapon_templates.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;
using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::Fan);

// Has to run after a change of Speed, or the track and DamageLevel keep the old value. A fan
// without a track still gets its damage level.
void Follow(FanData& d) {
    if (d.Track != nullptr) d.Track->Speed = d.Speed;
    d.DamageLevel = MultiplyFixed(d.Speed, d.DamageFactor);
}

bool IsHurtByFans(const StrategyBlock* block) {
    return block != nullptr &&
           ((block->Kind >= 1 && block->Kind <= 11) || block->Kind == static_cast<int32_t>(world::BehaviourKind::SentinelBot));
}

void HurtWhatTouches(StrategyBlock* block, const FanData& d) {
    if (block->DynPtr == nullptr || block->DynPtr->CollisionReports == nullptr || d.Speed <= kFanHarmfulSpeed) return;
    player::DamageProfile profile;
    // In proportion to speed: 200 at full speed, 100 at half.
    profile.Amount2 = static_cast<int16_t>(MultiplyFixed(d.Speed, 200));
    profile.DamageFlags = kFanDamageFlags;
    // The damage is per second of contact, so a fast frame rate does not hurt more.
    const int32_t frame = shell::FrameTime();
    // A jump, not a ramp: at full speed the multiplier is 100 times the frame time, just below it
    // only the frame time itself. In a frame of 0x1000 (1/16 second) that is 6.25 against 0.0625.
    const int32_t multiplier = d.Speed >= kFixedOne ? MultiplyFixed(kFanFullSpeedMultiplier, frame) : frame;
    const shell::Vector3 push = d.PushDirection;
    for (world::CollisionReport* report = block->DynPtr->CollisionReports; report != nullptr;
         report = report->NextCollisionReportPtr) {
        if (IsHurtByFans(report->ObstacleSBPtr)) player::CauseDamageToObject(report->ObstacleSBPtr, &profile, multiplier, &push);
    }
}

void TearDownFan(StrategyBlock* block) {
    if (FanData* d = GetFanData(block)) ResetTrackController(d->Track);
}

void FanRequest(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    if (FanData* d = GetFanData(block)) d->Off = on ? 0 : 1;
}

}  // namespace

FanData* GetFanData(const StrategyBlock* block) {
    // Callers may pass a block of another kind or null and need only test the result.
    if (block == nullptr || block->Kind != kKind) return nullptr;
    // Until the kind is registered its blocks keep their set-up record.
    if (world::GetBehaviourKindHooks(kKind).perFrame != FanBehaviour) return nullptr;
    return static_cast<FanData*>(block->BehaviourData);
}

FanData* InitialiseFanBehaviour(const level::FanSetup* setup, StrategyBlock* block) {
    if (block == nullptr || setup == nullptr) return nullptr;
    auto* d = NewBehaviourData<FanData>(block);
    if (d == nullptr) return nullptr;
    block->Name = setup->Name;
    block->ShapeIndex = setup->ShapeIndex;
    PlaceObjectDynamics(block, setup->Position, setup->Angles);
    d->Track = TakeTrack(setup->Track, block);
    if (d->Track != nullptr) d->Track->Flags |= kTrackSpeedScaled;
    // The set-up fields are used by role, not by name: its two rates are spin-up and spin-down,
    // its SpinAxis is the push direction and its Speed the damage factor.
    d->SpinUpRate = setup->FirstRate;
    d->SpinDownRate = setup->SecondRate;
    d->PushDirection = setup->SpinAxis;
    d->DamageFactor = setup->Speed;
    // A track that is already playing starts the fan at full speed with no spin-up; otherwise it
    // starts still and switched off.
    const bool running = d->Track != nullptr && (d->Track->Flags & kTrackPlaying);
    d->Off = running ? 0 : 1;
    d->Speed = running ? kFixedOne : 0;
    Follow(*d);
    return d;
}

void FanBehaviour(StrategyBlock* block) {
    FanData* d = GetFanData(block);
    if (d == nullptr) return;
    const int32_t frame = shell::FrameTime();
    if (!d->Off) {
        // Started only from a standstill. A fan switched on again while spinning down goes on from
        // its present speed and its track is not restarted.
        if (d->Speed == 0) StartTrackController(d->Track);
        if (d->Speed < kFixedOne) {
            // With a frame of 0x1000 and a rate of 0x8000 the step is 0x800, so full speed takes
            // 32 frames, or 2 seconds.
            d->Speed = std::min(kFixedOne, d->Speed + MultiplyFixed(frame, d->SpinUpRate));
            Follow(*d);
        }
    } else if (d->Speed > 0) {
        d->Speed -= MultiplyFixed(frame, d->SpinDownRate);
        // The last step can pass below 0, so Speed is set to 0 before Follow hands it on; the
        // damage level then ends at 0 too.
        if (d->Speed <= 0) {
            d->Speed = 0;
            StopTrackController(d->Track);
        }
        Follow(*d);
    }
    if (d->Speed != 0) UpdateTrackController(d->Track);
    HurtWhatTouches(block, *d);
}

// ---- Save and load ----

void SaveFanBehaviour(StrategyBlock* block) {
    const FanData* d = GetFanData(block);
    if (d == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kFanSaveSize, kKind, block->Name);
    w.I32(d->Off);
    w.I32(d->Speed);
    w.I32(d->DamageLevel);
    world::AppendSaveBlock(w);
    // Must directly follow the fan's block, because LoadFanBehaviour takes the next track block
    // after reading its own.
    SaveTrackController(d->Track);
}

namespace {

struct FanSave {
    world::StrategyBlockSaveHeader header;
    int32_t off = 0;
    int32_t speed = 0;
    int32_t damageLevel = 0;
};

// Returns null when the block is good, else the reason. On failure out may be partly filled, so
// callers must not use it.
const char* ReadFanSave(std::span<const uint8_t> saveBlock, FanSave& out) {
    shell::ByteReader r(saveBlock);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Size != kFanSaveSize ||
        saveBlock.size() != static_cast<size_t>(kFanSaveSize) || out.header.Kind != kKind)
        return "a fan block not of 32 bytes";
    out.off = r.I32();
    out.speed = r.I32();
    out.damageLevel = r.I32();
    if (!r.Ok()) return "a fan block cut short";
    if (out.speed < 0 || out.speed > kFixedOne) return "a fan block with a speed outside 0 to 1";
    return nullptr;
}

}  // namespace

const char* CheckFanSave(std::span<const uint8_t> saveBlock) {
    FanSave saved;
    // Uses the same reader as loading, so both accept exactly the same blocks.
    return ReadFanSave(saveBlock, saved);
}

void LoadFanBehaviour(std::span<const uint8_t> saveBlock) {
    FanSave saved;
    if (ReadFanSave(saveBlock, saved) != nullptr) return;
    FanData* d = GetFanData(world::FindStrategyBlockByName(&saved.header.Name));
    if (d == nullptr) return;
    // Any non-zero word counts as switched off and is stored as 1.
    d->Off = saved.off != 0;
    d->Speed = saved.speed;
    d->DamageLevel = saved.damageLevel;
    LoadNextTrackControllerBlock(d->Track);
}

void RegisterFanKind() {
    // Begins with the hooks shared by placed objects and replaces those a fan handles itself.
    // GetFanData compares perFrame with FanBehaviour, so it returns null for every fan until this
    // has run.
    world::BehaviourKindHooks hooks = PlacedObjectHooks();
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseFanBehaviour(static_cast<const level::FanSetup*>(setup), b);
    };
    hooks.perFrame = FanBehaviour;
    hooks.request = FanRequest;
    hooks.tearDown = TearDownFan;
    hooks.save = SaveFanBehaviour;
    hooks.load = LoadFanBehaviour;
    hooks.checkSave = CheckFanSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects
