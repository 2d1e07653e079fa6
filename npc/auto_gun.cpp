/*
 * Runs a sentry gun from its placement in the level to its destruction. Initialisation builds the
 * record, which holds the model itself; each frame then keeps or finds a target, turns Pan and
 * Tilt by a limited step, copies them to two delta sequence timers and fires along the model's
 * flash section. Aiming, scanning and drooping all write Pan and Tilt, and ApplyPose turns them
 * into the pose. FireTimer links aiming to shooting: TakeAim starts it, and Fire shoots only while
 * it is above zero. The near and far handlers attach and detach the model, and the damage hook
 * starts the final droop.
 */
#include "npc/auto_gun.h"

#include <cstdlib>
#include <new>

#include "level/rif_library.h"
#include "level/setup_records.h"
#include "npc/ai_support.h"
#include "npc/marine_fire.h"
#include "npc/marine_squad.h"
#include "objects/inanimate_objects.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::AutoGun);
constexpr int32_t kNPCDataRow = 25;
constexpr int32_t kAmmo = 22;
// Rounds in one burst. At 30 rounds a second a burst lasts half a second.
constexpr int32_t kBurst = 15;
constexpr int32_t kRoundsPerSecond = 30;
constexpr int32_t kFarAway = 65536;
constexpr int32_t kHumRange = 32000;
constexpr int32_t kHumSound = 170;
constexpr int32_t kEmptySound = 69;
constexpr int32_t kBurstSound = 83;
constexpr int32_t kBurstEndSound = 84;
constexpr int32_t kDestroyedSound = 180;
constexpr int32_t kIdleSubtype = 13;
constexpr int32_t kFiringSubtype = 2;
constexpr int32_t kFlashType = 1;

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// The handle plays the sound at the point, looped, in place of whatever else it played.
void PlayInPlace(sound::SoundHandle& handle, int32_t soundIndex, const Vector3& at) {
    // Fire calls this on every frame that has rounds due, so a sound already playing on the handle
    // is left to run instead of starting again from its beginning.
    if (handle != sound::kNoSound && sound::Sound_PlayingIndex(handle) == soundIndex) return;
    sound::Sound_StopHandle(&handle);
    sound::Sound_Play(soundIndex, "del", &at, &handle);
}

void FreeAutoGunData(StrategyBlock* block) {
    AutoGunData* g = GetAutoGunData(block);
    if (g == nullptr) return;
    // The model lives inside this record, so a display block still pointing at it must let go
    // before the model is destroyed.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &g->Model) block->DisplayPtr->ObHModel = nullptr;
    RemoveMuzzleFlash(g->MuzzleFlash);
    g->MuzzleFlash = nullptr;
    sound::Sound_StopHandle(&g->FireSound);
    sound::Sound_StopHandle(&g->HumSound);
    world::DestroyHModel(&g->Model);
}

// Either pointer may come back null, which ApplyPose tests for. The per-frame behaviour looks both
// up again before it uses them.
void FindDeltas(AutoGunData& g) {
    g.PanDelta = world::FindDeltaSequence(&g.Model, "GunPan");
    g.TiltDelta = world::FindDeltaSequence(&g.Model, "GunTilt");
}

world::HModelSection* Section(AutoGunData& g, const char* name) {
    return g.Model.RootSection != nullptr ? world::GetSectionByName(g.Model.RootSection, name) : nullptr;
}

// An angle into -2048..2047.
int32_t Signed(int32_t angle) {
    angle &= shell::kAngleMask;
    return angle >= 2048 ? angle - 4096 : angle;
}

// The fold that keeps a target inside the gun's quarter turns either side.
int32_t Fold(int32_t angle) {
    angle &= shell::kAngleMask;
    if (angle >= 3072) angle -= 4096;
    else if (angle >= 2048) angle -= 3072;
    // Angles beyond a quarter turn are mirrored to the front: 1500 becomes 548. An angle just
    // short of a full turn becomes negative, 3500 giving -596. The result stays within
    // -1024..1024.
    if (angle > 1024) angle = 2048 - angle;
    return angle;
}

// Moves value toward target by at most step, within -limit..limit; true once there.
bool Approach(int32_t& value, int32_t target, int32_t step, int32_t limit) {
    if (target > limit) target = limit;
    if (target < -limit) target = -limit;
    if (value < target) value = std::min(value + step, target);
    else if (value > target) value = std::max(value - step, target);
    return value == target;
}

// Frame time is 16.16 seconds, so a whole second gives 16384 sixteenths of an angle unit, which is
// 1024 units or a quarter turn.
int32_t TurnStep() {
    return shell::FrameTime() >> 2;
}

bool TurnToward(AutoGunData& g, int32_t yaw, int32_t elevation) {
    // Both axes are stepped before the results are combined; joining the calls directly with &&
    // would hold the tilt still until the pan had arrived. Tilt runs opposite to elevation, and an
    // elevation steeper than 512 units stops at the 8192 limit.
    const bool pan = Approach(g.Pan, 16 * Fold(yaw), TurnStep(), 16384);
    const bool tilt = Approach(g.Tilt, -16 * Fold(elevation), TurnStep(), 8192);
    return pan && tilt;
}

// Turns the gun toward TargetPoint and starts the fire timer once both axes have arrived. The
// point is measured from the gun section, or from the block's own position when the model has no
// such section.
void TakeAim(StrategyBlock* block, AutoGunData& g) {
    const world::HModelSection* gun = Section(g, "gun");
    const Vector3 p = gun != nullptr ? gun->WorldPosition : block->DynPtr->Position;
    Vector3 v;
    shell::TransformToLocalFrame(g.TargetPoint, v, p, block->DynPtr->OrientMat);
    int32_t x = v.x, y = -v.y, z = v.z;
    // Halving all three together keeps the direction while bringing the squares below into range:
    // at most 16384 squared twice, 536870912, which fits 32 bits. An x of 40000 is halved twice,
    // to 10000.
    while (std::abs(x) > 16384 || std::abs(y) > 16384 || std::abs(z) > 16384) {
        x /= 2;
        y /= 2;
        z /= 2;
    }
    const int32_t yaw = Signed(shell::ArcTan(x, z));
    int32_t elevation = Signed(shell::ArcTan(y, shell::SquareRoot32(x * x + z * z)));
    if (elevation > 1024) elevation = 1024;
    if (elevation < -1024) elevation = -1024;
    const bool arrived = TurnToward(g, yaw, elevation);
    // The previous frame's on-target bit is saved before it is changed, so that arriving can be
    // told from staying on target.
    const bool wasOn = (g.GunFlags & kGunOnTarget) != 0;
    g.GunFlags = (g.GunFlags & ~kGunWasOnTarget) | (wasOn ? kGunWasOnTarget : 0);
    if (!arrived) {
        g.GunFlags &= ~kGunOnTarget;
        return;
    }
    g.GunFlags |= kGunOnTarget;
    if (!wasOn) g.HoldDelay = 0;
    // A running hold delay keeps the fire timer at zero, so Fire does nothing until it has run
    // out. After that the timer is set to half a second each time it is found at zero, which keeps
    // the gun firing while it stays on target. If the target is lost, the remainder of that half
    // second is still fired.
    if (g.HoldDelay > 0) {
        g.HoldDelay -= shell::FrameTime();
        g.FireTimer = 0;
    } else if (g.FireTimer == 0) {
        g.FireTimer = kOne / 2;
    }
}

// Sweeps between -8192 and 8192, 45 degrees to either side, and flips the direction bit on
// reaching an end. A full sweep takes one second at the normal turn step. The tilt returns to
// level meanwhile.
void Scan(AutoGunData& g) {
    const bool up = (g.GunFlags & kGunPanningUp) != 0;
    if (Approach(g.Pan, up ? 8192 : -8192, TurnStep(), 16384)) g.GunFlags ^= kGunPanningUp;
    Approach(g.Tilt, 0, TurnStep(), 8192);
}

// Sinks the tilt to its limit at half the normal turn speed and runs down the dying timer, which
// counts even without a display block.
void Droop(StrategyBlock* block, AutoGunData& g) {
    Approach(g.Tilt, 8192, shell::FrameTime() >> 3, 8192);
    if (world::DisplayBlock* d = block->DisplayPtr) {
        d->ObFlagByte |= 0x2;
        // The timer starts at eight seconds, so the fade value starts at four times kOne and drops
        // below kOne in the last two seconds, when bleeding is switched off as well.
        d->ObFadeValue = g.DyingTimer / 2;
        if (d->ObFadeValue < kOne) g.Model.ControllerFlags |= world::kHModelNoBleeding;
    }
    g.DyingTimer -= shell::FrameTime();
}

int32_t LimitedAngle(int32_t value) {
    int32_t angle = Signed(value / 16);
    if (angle > 1024) angle = 1024;
    if (angle < -1024) angle = -1024;
    return angle;
}

// Converts the angles to sequence positions in 0..65535, with level near the middle: a Tilt of 0
// gives 32768, and the drooped 8192 is 512 units, giving 49152. Moved is set only when a timer
// really changes, and the behaviour uses it to decide on the hum.
void ApplyPose(AutoGunData& g) {
    const int32_t pan = std::clamp(32767 + shell::DivideFixed(LimitedAngle(g.Pan), 2048), 0, 65535);
    const int32_t tilt = std::min(65536 - (1024 - LimitedAngle(g.Tilt)) * 32, 65535);
    if (g.PanDelta != nullptr && g.PanDelta->Timer != pan) {
        g.PanDelta->Timer = pan;
        g.Moved = 1;
    }
    if (g.TiltDelta != nullptr && g.TiltDelta->Timer != tilt) {
        g.TiltDelta->Timer = tilt;
        g.Moved = 1;
    }
}

// One round along the section's facing, scattered by up to 5 degrees.
void FireRound(StrategyBlock* block, const world::HModelSection& flash) {
    // A random 0..65535 scaled by 112 and shifted down by 56 gives about -56..55 angle units,
    // where 56 units are 4.9 degrees. The mask then brings negative values into 0..4095, so -56
    // becomes 4040.
    const auto scatter = [] { return shell::MultiplyFixed(shell::FastRandom() & 0xffff, 112) - 56; };
    const shell::EulerAngles angles{scatter() & shell::kAngleMask, scatter() & shell::kAngleMask, 0};
    shell::Matrix3 turn;
    shell::CreateEulerMatrix(angles, turn);
    const shell::Matrix3& m = flash.WorldOrientation;
    Vector3 direction{m.m31, m.m32, m.m33};
    shell::RotateVector(direction, turn);
    shell::Normalise(direction);
    if (direction == Vector3{}) return;
    world::FindNearestRayHit(direction, flash.WorldPosition, false, block->DisplayPtr);
    const world::RayHitRecord& hit = world::NearestRayHit();
    // A round that meets nothing at all is simply gone.
    if (hit.NearestObject == nullptr) return;
    StrategyBlock* target = hit.NearestObject->SBptr;
    // An inanimate object with a Destruct entry stops the round without any impact being handled.
    // One without it is hit like anything else.
    if (target != nullptr && target->Kind == static_cast<int32_t>(world::BehaviourKind::InanimateObject)) {
        const auto* object = static_cast<const objects::InanimateObjectData*>(target->BehaviourData);
        if (object != nullptr && object->Destruct != nullptr) return;
    }
    player::HandleWeaponImpact(hit.HitPoint, target, kAmmo, direction, kOne, hit.HitSection);
}

// Turns elapsed time into whole rounds, so the rate of fire does not depend on the frame rate. It
// needs a running fire timer, the flash section and a display block.
void Fire(StrategyBlock* block, AutoGunData& g) {
    world::HModelSection* flash = Section(g, "flash dummy");
    if (g.FireTimer <= 0 || flash == nullptr || block->DisplayPtr == nullptr) return;
    // Holds the rounds earned in this burst as 16.16, and RoundsFired is what has already been
    // shot of them. With a frame time of 4096 the first frame earns 1.875 and fires 1; the second
    // reaches 3.75, so 3 less 1 leaves 2 due. The cap stops a long frame from exceeding one burst.
    g.FireAccumulator = std::min(g.FireAccumulator + kRoundsPerSecond * shell::FrameTime(), kBurst * kOne);
    const int32_t due = (g.FireAccumulator >> 16) - g.RoundsFired;
    if (due <= 0) return;
    if (g.RoundsLeft <= 0) {
        PlayInPlace(g.FireSound, kEmptySound, block->DynPtr->Position);
        RemoveMuzzleFlash(g.MuzzleFlash);
        g.MuzzleFlash = nullptr;
        return;
    }
    const int32_t n = std::min(due, g.RoundsLeft);
    g.RoundsLeft -= n;
    g.RoundsFired += n;
    // The burst is complete. Dropping the target here makes the next frame search again, so the
    // gun may switch targets between bursts.
    if (g.FireAccumulator >= kBurst * kOne) {
        g.FireAccumulator = 0;
        g.RoundsFired = 0;
        g.Target = nullptr;
    }
    for (int32_t i = 0; i < n; ++i) FireRound(block, *flash);
    // One flash block is kept for as long as the gun fires and is moved along with the barrel; the
    // behaviour removes it when the fire timer reaches zero.
    if (g.MuzzleFlash == nullptr) g.MuzzleFlash = MakeMuzzleFlash(flash->WorldPosition, flash->WorldOrientation, kFlashType);
    else MoveMuzzleFlash(g.MuzzleFlash, flash->WorldPosition, flash->WorldOrientation);
    PlayInPlace(g.FireSound, kBurstSound, block->DynPtr->Position);
}

void TweenUnlessPlaying(AutoGunData& g, int32_t subtype, int32_t length) {
    // The behaviour asks for its sequence every frame, and without this test the tween would be
    // started afresh each time and never finish.
    if (g.Model.SequenceType == 21 && g.Model.SequenceSubtype == subtype) return;
    world::TweenHModelToSequence(&g.Model, kOne / 8, 21, subtype, length, 1);
}

void RefreshTargetPoint(AutoGunData& g) {
    if (g.Target != nullptr) player::GetTargetingPointOfSB(g.Target, g.TargetPoint);
    else g.TargetPoint = {};
}

}  // namespace

AutoGunData* GetAutoGunData(const StrategyBlock* block) {
    // The kind number alone is not enough: BehaviourData is cast only when this file's per-frame
    // hook is the one registered for the kind. Until RegisterAutoGunKind has run, every block
    // therefore gives null.
    if (block == nullptr || block->Kind != kKind || world::GetBehaviourKindHooks(kKind).perFrame != AutoGunBehaviour)
        return nullptr;
    return static_cast<AutoGunData*>(block->BehaviourData);
}

// The offset runs from target to gun, so a target ahead has a negative z. With y 1000 and z -800
// the test is 700 < 800 and passes; with y -600 it is 900 < 800 and fails. The 64-bit arithmetic
// keeps the subtraction and negation from overflowing at extreme values.
int32_t IsInAutoGunFieldOfView(const Vector3& offset) {
    if (offset.z >= 0) return 0;
    return std::abs(static_cast<int64_t>(offset.y) - 300) < -static_cast<int64_t>(offset.z) ? 1 : 0;
}

// A block without a display block is no target, so a target that loses its display block is
// dropped on the gun's next frame. Kinds 1 to 3 depend on the current game's species instead of on
// anything in the block.
int32_t IsAutoGunTarget(const StrategyBlock* block) {
    if (block == nullptr || block->DisplayPtr == nullptr) return 0;
    switch (block->Kind) {
    case 1: case 2: case 3: {
        const int32_t species = world::GameState().Species;
        return species == world::kSpeciesZharkrin || species == world::kSpeciesVrask ? 1 : 0;
    }
    case 4: case 5: case 6: case 7: case 11: return IsTargetDead(block) ? 0 : 1;
    case 8: case 40: return 1;
    case 66: return block->BehaviourWord1 >= 0 && block->BehaviourWord1 <= 2 ? 1 : 0;
    default: return 0;
    }
}

// The distance test comes before the sight test, which may cast a ray. A candidate must also stand
// in a module visible from the gun's own, so a gun outside every module finds nothing. Each later
// match replaces the earlier one: the result is the last in the active list, not the nearest.
StrategyBlock* FindAutoGunTarget(StrategyBlock* gun) {
    if (gun == nullptr || gun->DynPtr == nullptr) return nullptr;
    StrategyBlock* player = player::PlayerStrategyBlock();
    world::Module* from =
        world::FindModuleContainingPoint(gun->DynPtr->Position, player != nullptr ? player->ContainingModule : nullptr);
    StrategyBlock* found = nullptr;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b == gun || b->DynPtr == nullptr || !IsAutoGunTarget(b)) continue;
        Vector3 d;
        shell::MakeVectorDifference(b->DynPtr->Position, gun->DynPtr->Position, d);
        if (shell::ApproximateMagnitude(d) >= kFarAway) continue;
        if (!NPCCanSeeTarget(gun, b) || IsTargetDead(b)) continue;
        if (from == nullptr || b->ContainingModule == nullptr || !world::IsModuleVisibleFromModule(from, b->ContainingModule))
            continue;
        found = b;
    }
    return found;
}

void* InitialiseAutoGunBehaviour(const level::PlacedAutoGunSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    if (NetworkGame()) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    block->ShapeIndex = setup->Zero;
    block->Name = setup->Name;
    const world::SectionTemplate* root = level::FindNamedHierarchy("sentry", "gun");
    world::Module* module = world::FindModuleContainingPoint(setup->Position, nullptr);
    // Each step is tried only if the one before it succeeded, so a null dynamics block stands for
    // a missing hierarchy, module, memory or dynamics block alike. Only the memory then has to be
    // given back.
    void* memory = root != nullptr && module != nullptr ? shell::AllocateMem(sizeof(AutoGunData)) : nullptr;
    world::DYNBLOCK* dyn = memory != nullptr ? GiveNPCDynamicsBlock(block, world::DynamicsTemplate::NPC, setup->Position, setup->Angles) : nullptr;
    if (dyn == nullptr) {
        if (memory != nullptr) shell::DeallocateMem(memory);
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    dyn->Mass = 10000;
    // It is mounted where the level puts it, on a wall or a ceiling as often as on a floor.
    dyn->DynFlags &= ~world::kDynGravity;
    block->NearFarManaged = 1;
    block->ContainingModule = module;
    if (const world::NPCData* row = world::FindNPCData(kNPCDataRow)) {
        block->Health = row->Health << 16;
        block->Armour = row->Armour << 16;
        block->DamageFlags = row->Flags;
    }
    auto* g = new (memory) AutoGunData{};
    block->BehaviourData = g;
    g->State = setup->Flag31 ? kAutoGunOff : kAutoGunOn;
    g->RoundsLeft = setup->Rounds;
    static_assert(sizeof g->DeathTargetName.bytes == sizeof setup->NPCValues);
    // Only the name is stored here. The resolveLinks hook later looks it up and fills DeathTarget.
    std::memcpy(g->DeathTargetName.bytes, setup->NPCValues, sizeof g->DeathTargetName.bytes);
    g->DeathRequest = setup->Value;
    world::CreateHModel(&g->Model, root);
    world::SetHModelSequence(&g->Model, 21, kIdleSubtype, kOne);
    for (const auto& [name, subtype] : {std::pair{"GunTilt", 4}, std::pair{"GunPan", 3}}) {
        if (world::DeltaSequence* d = world::AddDeltaSequence(&g->Model, name, 21, subtype, 0)) {
            // Both sequences start at the middle and neither plays nor loops, so their timers hold
            // whatever position ApplyPose gives them.
            d->Timer = 32767;
            d->Flags &= ~(world::kDeltaPlaying | world::kDeltaLooped);
        }
    }
    FindDeltas(*g);
    world::PROVEHMODEL_FAR(&g->Model, block);
    return g;
}

// Does nothing when a display block is already there. The new one points at the model inside the
// record, so the record must outlive that link; MakeAutoGunFar and FreeAutoGunData both break it.
void MakeAutoGunNear(StrategyBlock* block) {
    AutoGunData* g = GetAutoGunData(block);
    if (g == nullptr || block->DisplayPtr != nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    block->DynPtr->LinVelocity = {};
    display->ObHModel = &g->Model;
    world::PROVEHMODEL(&g->Model, display);
    g->GunFlags &= ~kGunFar;
}

void MakeAutoGunFar(StrategyBlock* block) {
    AutoGunData* g = GetAutoGunData(block);
    if (g == nullptr) return;
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &g->Model) block->DisplayPtr->ObHModel = nullptr;
    world::MakeObjectFar(block);
    RemoveMuzzleFlash(g->MuzzleFlash);
    g->MuzzleFlash = nullptr;
    // A destroyed gun keeps its timer, so it goes on dying while far away and is still removed on
    // time.
    if (g->State != kAutoGunDestroyed) g->DyingTimer = 0;
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
    g->GunFlags |= kGunFar;
}

void AutoGunBehaviour(StrategyBlock* block) {
    AutoGunData* g = GetAutoGunData(block);
    if (g == nullptr || block->DynPtr == nullptr) return;
    // 1.
    if (block->ContainingModule == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    FindDeltas(*g);
    // Cleared every frame so that no velocity or impulse carries the mounted gun from its place.
    block->DynPtr->LinVelocity = block->DynPtr->LinImpulse = {};
    const Vector3 at = block->DynPtr->Position;
    // 2.
    if (g->Target != nullptr && (!CheckTargetValid(g->Target, g->TargetName) || !IsAutoGunTarget(g->Target)))
        g->Target = nullptr;
    // Counted down before TakeAim runs, so a gun that is still on target restarts an expired timer
    // in the same frame and Fire sees no gap.
    g->FireTimer = std::max(g->FireTimer - shell::FrameTime(), 0);
    // 3.
    if (g->Target != nullptr) {
        // A target lost from sight here is replaced on the next frame at the earliest. New targets
        // are looked for only while the gun has a display block.
        if (!NPCCanSeeTarget(block, g->Target)) g->Target = nullptr;
        RefreshTargetPoint(*g);
    } else if (block->DisplayPtr != nullptr) {
        g->Target = FindAutoGunTarget(block);
        if (g->Target != nullptr) g->TargetName = g->Target->Name;
        RefreshTargetPoint(*g);
    }
    // 4.
    bool pulse = false;
    g->BurnPulseTimer -= shell::FrameTime();
    if (g->BurnPulseTimer < 0) {
        pulse = true;
        // The next pulse comes after half a second to one and a half seconds. A burning gun takes
        // damage every frame, but only at a pulse does the fire get its roughly even chance of
        // going out.
        g->BurnPulseTimer = kOne / 2 + (shell::FastRandom() & 0xffff);
    }
    if (block->DamageFlags & player::kBlockOnFire) {
        player::CauseDamageToObject(block, &player::FireDamageProfile(), shell::FrameTime(), nullptr);
        if (pulse && (shell::FastRandom() & 0xffff) < 32767) block->DamageFlags &= ~player::kBlockOnFire;
    }
    // 5.
    switch (g->State) {
    case kAutoGunDestroyed: Droop(block, *g); break;
    case kAutoGunOn:
        if (g->Target != nullptr) TakeAim(block, *g);
        else Scan(*g);
        break;
    default:
        // A gun that is switched off swings back to its centre position and forgets its target.
        TurnToward(*g, 0, 0);
        g->Target = nullptr;
        break;
    }
    // 6.
    if (g->State == kAutoGunDestroyed && g->DyingTimer <= 0) world::FlagStrategyBlockForDestruction(block);
    // 7.
    g->Moved = 0;
    ApplyPose(*g);
    const StrategyBlock* player = player::PlayerStrategyBlock();
    if (g->Moved && g->State != kAutoGunDestroyed && player != nullptr && player->DynPtr != nullptr &&
        shell::VectorDistance(player->DynPtr->Position, at) < kHumRange) {
        if (g->HumSound == sound::kNoSound) sound::Sound_Play(kHumSound, "del", &at, &g->HumSound);
    } else {
        sound::Sound_StopHandle(&g->HumSound);
    }
    // 8.
    if (g->State == kAutoGunDestroyed || (g->GunFlags & kGunFar)) g->FireTimer = 0;
    // Must come after ApplyPose and before Fire, which reads the flash section's world position
    // and orientation.
    world::PROVEHMODEL_FAR(&g->Model, block);
    Fire(block, *g);
    // 9.
    if (g->FireTimer == 0) {
        if (g->FireSound != sound::kNoSound) {
            // The closing sound is played only if the burst sound was running, so an empty gun
            // stops without it.
            if (sound::Sound_PlayingIndex(g->FireSound) == kBurstSound) sound::Sound_Play(kBurstEndSound, "d", &at);
            sound::Sound_StopHandle(&g->FireSound);
        }
        RemoveMuzzleFlash(g->MuzzleFlash);
        g->MuzzleFlash = nullptr;
        TweenUnlessPlaying(*g, kIdleSubtype, kOne);
    } else {
        TweenUnlessPlaying(*g, kFiringSubtype, kOne / 4);
    }
    if (g->FireSound != sound::kNoSound) sound::Sound_UpdatePosition(g->FireSound, &at);
}

// Acts once, when health has run out: the state test ignores further damage to a gun already
// destroyed. It starts the eight-second droop and sends DeathRequest to the linked block, if its
// name was found.
KOV_DAMAGE_HOOK(AutoGunIsDamaged) {
    (void)profile, (void)multiplier, (void)woundFlags, (void)section, (void)direction, (void)debris;
    AutoGunData* g = GetAutoGunData(block);
    if (g == nullptr || block->Health > 0 || g->State == kAutoGunDestroyed) return;
    if (block->DynPtr != nullptr) sound::Sound_Play(kDestroyedSound, "d", &block->DynPtr->Position);
    g->DyingTimer = 8 * kOne;
    g->Model.ControllerFlags &= ~(world::kHModelLooped | world::kHModelLoopAfterTween);
    g->State = kAutoGunDestroyed;
    if (g->Model.RootSection != nullptr) world::ZeroSectionHealthAtRandom(g->Model.RootSection, kOne / 2);
    if (g->DeathTarget != nullptr) world::RequestBehaviourState(g->DeathTarget, g->DeathRequest, block);
    sound::Sound_StopHandle(&g->FireSound);
}

// Has to run before any gun is used, since GetAutoGunData recognises a record by the per-frame
// hook set here.
void RegisterAutoGunKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseAutoGunBehaviour(static_cast<const level::PlacedAutoGunSetup*>(setup), b);
    };
    hooks.resolveLinks = [](StrategyBlock* b) {
        if (AutoGunData* g = GetAutoGunData(b)) g->DeathTarget = world::FindStrategyBlockByName(&g->DeathTargetName);
    };
    hooks.perFrame = AutoGunBehaviour;
    hooks.makeNear = MakeAutoGunNear;
    hooks.makeFar = MakeAutoGunFar;
    hooks.tearDown = FreeAutoGunData;
    hooks.save = SaveAutoGunBehaviour;
    hooks.load = LoadAutoGunBehaviour;
    hooks.checkSave = CheckAutoGunSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::npc
