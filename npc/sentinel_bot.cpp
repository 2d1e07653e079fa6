/*
 * Runs a Sentinel from set-up to removal, keeping its state in a SentinelData hung on the strategy
 * block and reached through GetSentinelData, which answers null until RegisterSentinelKinds has
 * run. Each frame settles the target first, then runs search and fire, then the state code, and
 * last poses the model so that lights and weapons use fresh section positions. Damage, requests
 * and ownership calls arrive between those steps and mostly change State, Timer and the Target
 * handle for the next frame to act on. Ownership is held twice, in the Sentinel's Owner handle and
 * in the player's status, and ToggleSentinelOwnership keeps the two in step.
 */
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "net/net_ghosts.h"
#include "npc/sentinel_bot.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frontend/statistics_counters.h"
#include "level/rif_library.h"
#include "net/npc_messages.h"
#include "level/setup_records.h"
#include "npc/ai_support.h"
#include "npc/kurvanth_npc.h"
#include "npc/kurvanth_targets.h"
#include "npc/marine_squad.h"
#include "npc/vrask_npc.h"
#include "objects/corpses.h"
#include "objects/npc_remains.h"
#include "player/hud_gadgets.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "render/effect_polygons.h"
#include "render/lights.h"
#include "render/vision_modes.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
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
namespace {

using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::SentinelBot);
constexpr int32_t kOne = shell::kFixedOne;
// Goes to SetNPCDisplayExtents together with the posture, both when the posture changes and when
// the Sentinel becomes near.
constexpr int32_t kExtentsRow = 8;

// The code's 16-byte global record; nothing reads it back once start-up has set it.
std::array<int32_t, 4>& GlobalRecord() {
    // A local static is built on the first call, so the record is ready whenever
    // SetStartUpConstant runs, whatever the order of static initialisation.
    static std::array<int32_t, 4> record{};
    return record;
}

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

world::HModelSection* Section(SentinelData& s, const char* name) {
    return s.Model.RootSection != nullptr ? world::GetSectionByName(s.Model.RootSection, name) : nullptr;
}

void StopAllChannels(SentinelData& s) {
    sound::Sound_StopHandle(&s.Voice);
    sound::Sound_StopHandle(&s.Second);
    for (sound::SoundHandle& h : s.Further) sound::Sound_StopHandle(&h);
}

// Moves the Sentinel into its dying state, tells the linked block and the network, and hands over
// to the corpse code. The corpse call comes last, and neither this function nor the damage hook
// touches the Sentinel's data after it.
void SentinelDie(StrategyBlock* block, const player::DamageProfile* profile, int32_t multiple, const Vector3* direction) {
    SentinelData& s = *GetSentinelData(block);
    sound::Sound_Play(180, "d", &block->DynPtr->Position);
    s.Timer = 8 * kOne;
    s.Model.ControllerFlags &= ~(world::kHModelLooped | world::kHModelLoopAfterTween);
    s.State = kSentinelDying;
    SetSentinelDeltasActive(s, 0);
    s.Flags &= ~kSentinelLampOn;
    if (s.DeathLink != nullptr) world::RequestBehaviourState(s.DeathLink, s.DeathRequest, nullptr);
    StopAllChannels(s);
    int32_t severity = 0, gib = 0;
    ChooseWarMachineDeathSeverity(profile, multiple, Section(s, "Torso"), severity, gib);
    s.GibValue = gib;
    int32_t wounds = 0;
    // One bit is set for each axis: 2 or 1 by the sign of z, 8 or 4 by the sign of x. A direction
    // with z 500 and x -20 gives 2 | 4 = 6; a zero component counts with the negative side, and no
    // direction at all leaves 0.
    if (direction != nullptr) wounds = (direction->z > 0 ? 2 : 1) | (direction->x > 0 ? 8 : 4);
    // The damage hook adds the killing hit's wound flags to HitSections before it calls here, so
    // that hit takes part in the choice. The second argument keeps bits 18 to 21 alone.
    const DeathSequenceRow* row = GetKurvanthDeathSequence(&s.Model, nullptr, static_cast<int32_t>(s.HitSections),
                                                           static_cast<int32_t>(s.HitSections & 0x3c0000u),
                                                           severity, &wounds, 0, 0, 0);
    RemoveSentinelArmEffects(s.Left);
    RemoveSentinelArmEffects(s.Right);
    // GibValue has to be set by now because the message carries it. With no matching sequence the
    // message sends -1 in place of a row id.
    if (NetworkGame())
        net::AddNetMsg_Sentinel_Killed(block, net::NetMT_Sentinel_Killed, row != nullptr ? row->Id : -1, 8 * kOne,
                                       s.GibValue, profile);
    objects::MakeSentinelCorpse(block, row);
}

// Creation stores the link as a name only. The pointer is looked up in this separate hook, since
// the named block may be created later than the Sentinel.
void ResolveSentinelLinks(StrategyBlock* block) {
    if (SentinelData* s = GetSentinelData(block)) s->DeathLink = world::FindStrategyBlockByName(&s->DeathLinkName);
}

void SentinelRequest(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    if (on) PowerUpSentinel(block);
    else PowerDownSentinel(block);
}

// Fits the filter test to the callback that the shared war machine searches take. The filter is
// the viewer's own, and a viewer that is not a Sentinel accepts nothing.
bool IsSentinelTargetOf(const StrategyBlock* b, const StrategyBlock* viewer) {
    const SentinelData* s = GetSentinelData(viewer);
    return s != nullptr && IsSentinelTarget(b, s->TargetFilter) != 0;
}

// An owned Sentinel with nothing else to fight takes its owner as its target and keeps the owner's name
// with it, so the next frame's check keeps it; it then follows at a distance.
void KeepOwnerAsTarget(SentinelData& s) {
    if (s.Owner.Block == nullptr) return;
    // The name is compared as well as the pointer, so a block that no longer answers to the
    // owner's name ends the ownership, as does the owner's death.
    if (!CheckTargetIdentity(s.Owner.Block, s.Owner.Name) || IsTargetDead(s.Owner.Block)) {
        world::ClearSBHandle(&s.Owner);
        return;
    }
    if (s.Target.Block == nullptr) s.Target = s.Owner;
}

}  // namespace

// The cast at the end is valid only for a block of this kind with its behaviour data in place, so
// callers take null to mean "not a working Sentinel" and leave the block alone.
SentinelData* GetSentinelData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind || block->BehaviourData == nullptr) return nullptr;
    // Until the kind is registered a level's Sentinel keeps its set-up record.
    if (world::GetBehaviourKindHooks(kKind).perFrame != SentinelBehaviour) return nullptr;
    return static_cast<SentinelData*>(block->BehaviourData);
}

void DropSentinelTarget(SentinelData& s) {
    world::ClearSBHandle(&s.Target);
}

// Returns null on success and an error text on failure, so a non-null result is the bad case. It
// sets neither the block's Kind nor its place in the world; the caller does both.
const char* CreateSentinelBot(StrategyBlock* block) {
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    if (block->DynPtr == nullptr) return "FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE";
    block->DynPtr->Mass = 10000;
    block->NearFarManaged = 1;
    void* memory = shell::AllocateMem(sizeof(SentinelData));
    if (memory == nullptr) return "FAILED TO CREATE BOT: MALLOC FAILURE";
    // The hierarchy is looked up before the data is constructed or attached, so failing here needs
    // only the raw memory to be freed and leaves BehaviourData untouched.
    const world::SectionTemplate* hierarchy = FindSentinelHierarchy();
    if (hierarchy == nullptr) {
        shell::DeallocateMem(memory);
        return "FAILED TO CREATE BOT: NO HMODEL";
    }
    SentinelData* s = new (memory) SentinelData{};
    block->BehaviourData = s;
    InitialiseMovementMonitor(&s->Monitor);
    InitialiseWanderData(&s->Wander);
    InitialiseWaypointManager(&s->Waypoints);
    if (const world::NPCData* stats = world::FindNPCData(kSentinelNPCDataRow)) {
        // Health and armour are held with 16 fraction bits: a row health of 300 becomes 19660800.
        // Later comparisons must shift the row's value to the same scale.
        block->Health = stats->Health << 16;
        block->Armour = stats->Armour << 16;
        // Bit 0 of the damage word is also the burning state: the row's bit 0 would light a new Sentinel.
        block->DamageFlags = stats->Flags & ~player::kBlockOnFire;
    }
    // The damage hook wakes an inactive Sentinel only once Timer has reached 5 * kOne, so a new
    // one can be woken by its first hit. PowerDownSentinel sets Timer to 0 instead, so one just
    // switched off cannot be woken at once.
    s->Timer = 5 * kOne;
    world::ClearSBHandle(&s->Target);
    world::ClearSBHandle(&s->Owner);
    // The model has to exist before the joints, arms and tracks, which all attach their delta
    // sequences to it.
    world::CreateHModel(&s->Model, hierarchy);
    InitialiseSentinelJoint(s->Turret);
    AddSentinelJointDeltas(s->Turret, kSentinelTurret, &s->Model);
    InitialiseSentinelArm(s->Left, kSentinelLeftArm, &s->Model);
    InitialiseSentinelArm(s->Right, kSentinelRightArm, &s->Model);
    SetSentinelSequence(&s->Model, 20, kOne);
    s->LeftTrack = world::AddDeltaSequence(&s->Model, "LeftTrack", 21, 16, 0);
    s->RightTrack = world::AddDeltaSequence(&s->Model, "RightTrack", 21, 17, 0);
    ZeroSentinelJoints(*s);
    ApplySentinelJointDeltas(*s);
    SetSentinelDeltasActive(*s, 0);
    return nullptr;
}

// Every path returns null, so the result says nothing about success. A failed set-up shows in the
// block being flagged for destruction, except when there is no set-up record, where the block is
// left as it was.
void* InitialiseSentinelBehaviour(StrategyBlock* block, void* setupData) {
    if (setupData == nullptr) return nullptr;
    // Sentinels placed in a level are removed in network games.
    if (NetworkGame()) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    const auto* record = static_cast<const level::PlacedSentinelSetup*>(setupData);
    // Kind must be set before the GetSentinelData call further down, which checks it and is
    // dereferenced without a null test.
    block->Kind = kKind;
    block->ShapeIndex = record->Zero;
    block->Name = record->Name;
    if (CreateSentinelBot(block) != nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    world::DYNBLOCK* d = block->DynPtr;
    // Current and previous values start out equal, so the first frame sees no movement or turn
    // from some earlier place.
    d->Position = d->PrevPosition = record->Position;
    d->OrientEuler = d->PrevOrientEuler = record->Angles;
    shell::CreateEulerMatrix(d->OrientEuler, d->OrientMat);
    shell::TransposeMatrix(d->OrientMat);
    d->PrevOrientMat = d->OrientMat;
    block->ContainingModule = world::FindModuleContainingPoint(record->Position, nullptr);
    if (block->ContainingModule == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    SentinelData& s = *GetSentinelData(block);
    s.HomeModule = block->ContainingModule->AIModulePtr;
    s.HomePosition = d->Position;
    // The home facing is a point 1000 units along the Sentinel's own z axis, turned into world
    // axes. With no rotation it stays (0, 0, 1000).
    Vector3 facing{0, 0, 1000};
    shell::RotateVector(facing, d->OrientMat);
    s.HomeFacing = facing;
    s.Leash = record->Byte3;
    // The byte is a whole number and is moved to 16 fraction bits: 10 becomes 655360.
    s.IdleLimit = record->Byte2 << 16;
    // These bytes are the name that ResolveSentinelLinks later turns into the block to notify at
    // death.
    std::memcpy(s.DeathLinkName.bytes, record->NPCValues, sizeof s.DeathLinkName.bytes);
    s.DeathRequest = record->Value;
    // A placed Sentinel starts with every filter entry on, so IsSentinelTarget rules nothing out
    // by filter until an entry is changed.
    for (int32_t& f : s.TargetFilter) f = 1;
    world::PROVEHMODEL_FAR(&s.Model, block);
    return nullptr;
}

// The per-frame hook. Its order matters: a stale target goes before it is used, the target is
// settled before the state code reads it, and the model is posed before its section positions are
// used.
void SentinelBehaviour(StrategyBlock* block) {
    SentinelData* data = GetSentinelData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    SentinelData& s = *data;
    if (block->ContainingModule == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    s.HeadingAtStart = block->DynPtr->OrientEuler.y;
    ResetSentinelArmFrame(s.Left);
    ResetSentinelArmFrame(s.Right);
    // -1 means no distance was measured this frame. It stays so unless UpdateSentinelTargetPoint
    // measures one below.
    s.TargetDistance = -1;
    ResetWaypointManager(0);

    if (s.Target.Block != nullptr && !CheckTargetValid(s.Target.Block, s.Target.Name)) DropSentinelTarget(s);
    // An enemy in sight comes before the owner; the owner is the target only while there is none.
    if (s.Target.Block != nullptr && s.Target.Block == s.Owner.Block &&
        (block->DisplayPtr != nullptr || s.SearchNow)) {
        if (StrategyBlock* enemy = FindSentinelTarget(block); enemy != nullptr && enemy != s.Owner.Block)
            world::SetSBHandle(&s.Target, enemy);
    }
    KeepOwnerAsTarget(s);
    if (s.Target.Block != nullptr) {
        if (NPCCanSeeTarget(block, s.Target.Block)) {
            UpdateSentinelTargetPoint(block);
            s.Flags |= kSentinelTargetInSight;
        } else {
            // A target out of sight is kept. TargetPoint is not refreshed here, so it still holds
            // the place where the target was last measured.
            s.Flags &= ~kSentinelTargetInSight;
        }
    } else if (block->DisplayPtr != nullptr || s.SearchNow) {
        StrategyBlock* found = FindSentinelTarget(block);
        s.Flags &= ~kSentinelTargetInSight;
        if (found != nullptr) {
            world::SetSBHandle(&s.Target, found);
            s.Flags |= kSentinelTargetInSight;
        }
        // This runs even when the search found nothing, which resets the target point to zero and
        // the distance to -1.
        UpdateSentinelTargetPoint(block);
    }

    // A true result ends the frame here: no state code, posing, weapon update or cooldown follows.
    if (RunWarMachineSearchAndFire(block, s.SearchNow, s.SearchTimer)) return;

    RunSentinelState(block);
    // The state code may leave the block without Sentinel data. The reference s would then be
    // stale, so nothing below may run.
    if (GetSentinelData(block) == nullptr) return;

    if (s.State != kSentinelInactive && s.State != kSentinelPoweringUp && s.State != kSentinelPoweringDown &&
        s.State != kSentinelDying) {
        const world::NPCData* stats = world::FindNPCData(kSentinelNPCDataRow);
        // Shifting by 14 rather than 16 gives a quarter of full health. For a row health of 300
        // the limit is 4915200, which is 75, and a Sentinel below it shuts down. The states
        // excluded above keep this from restarting a shutdown on every frame.
        if (stats != nullptr && block->Health > 0 && block->Health < (stats->Health << 14)) PowerDownSentinel(block);
    }

    ApplySentinelJointDeltas(s);
    if (block->DisplayPtr != nullptr) {
        AnimateSentinelTracks(block);
        SpinSentinelArmBarrels(s.Left);
        SpinSentinelArmBarrels(s.Right);
    }
    // Joints, tracks and barrels have been moved by now, so the section positions come out
    // current. The lamp lights just below read the "Light" section's world position.
    world::PROVEHMODEL_FAR(&s.Model, block);
    if (block->DisplayPtr != nullptr && (s.Flags & kSentinelLampOn)) AddSentinelLampLights(block->DisplayPtr, &s.Model);
    UpdateSentinelArmWeapons(block, s.Left, kSentinelLeftArm);
    UpdateSentinelArmWeapons(block, s.Right, kSentinelRightArm);
    s.MissileCooldown = std::max(0, s.MissileCooldown - shell::FrameTime());
    // Cleared at the end, so a hit that arrived since the last frame is still visible to the state
    // code and to the field of view test during this one.
    s.Flags &= ~kSentinelHitThisFrame;
    // Bit 0 notes burning and bit 1 a lit lamp. Both are only added here, so they build up over
    // frames.
    if (block->DamageFlags & 1u) s.EventBits |= 1u;
    if (s.Flags & kSentinelLampOn) s.EventBits |= 2u;
}

// Decides by kind whether a block may be attacked. Filter entry 0 governs kind 9, and entries 1 to
// 3 govern the player by species, so species 1 reads filter[2]. Kinds not listed are refused.
int32_t IsSentinelTarget(const StrategyBlock* b, const int32_t filter[4]) {
    if (b == nullptr) return 0;
    switch (b->Kind) {
    case 1: {
        const int32_t species = world::GameState().Species;
        return species >= 0 && species <= 2 && filter[1 + species] && player::IsPlayerAlive() ? 1 : 0;
    }
    case 4: {
        // A dormant one is passed over; one with no data of its own to ask is judged on being
        // alive alone.
        const VraskData* v = GetVraskData(b);
        return !IsTargetDead(b) && (v == nullptr || v->State != kVraskDormant) ? 1 : 0;
    }
    case 5: case 6: case 7: case 10: case 11: return IsTargetDead(b) ? 0 : 1;
    case 8: return 1;
    case 9: return filter[0] && !IsTargetDead(b) ? 1 : 0;
    case 40: {
        // A network ghost is judged by the kind it stands for. Kinds 1 to 3 use the filter entry
        // of the same number, another Sentinel is refused, and the rest are accepted.
        const int32_t ghosted = net::GhostedKind(b);
        if (ghosted >= 1 && ghosted <= 3) return filter[ghosted];
        return ghosted == kKind ? 0 : 1;
    }
    default: return 0;
    }
}

// Reads the position without a check, so the Sentinel must have its dynamics block.
StrategyBlock* FindSentinelTarget(StrategyBlock* sentinel) {
    return FindWarMachineTarget(sentinel->DynPtr->Position, sentinel, IsSentinelTargetOf);
}

int32_t SentinelSeesTargetInFront(StrategyBlock* sentinel) {
    return WarMachineSeesTargetInFront(sentinel, IsSentinelTargetOf);
}

// Refreshes the aiming point and distance together, so they describe the same moment. The caller
// must pass a block that GetSentinelData accepts.
void UpdateSentinelTargetPoint(StrategyBlock* sentinel) {
    SentinelData& s = *GetSentinelData(sentinel);
    if (s.Target.Block == nullptr) {
        s.TargetPoint = {};
        s.TargetDistance = -1;
        return;
    }
    player::GetTargetingPointOfSB(s.Target.Block, s.TargetPoint);
    s.TargetDistance = shell::VectorDistance(s.TargetPoint, sentinel->DynPtr->Position);
}

KOV_DAMAGE_HOOK(SentinelIsDamaged) {
    (void)section;
    (void)debris;
    SentinelData* s = GetSentinelData(block);
    if (s == nullptr) return;
    // Recorded before the death test, because SentinelDie chooses the death sequence from these
    // bits.
    s->HitSections |= static_cast<uint32_t>(woundFlags);
    s->Flags |= kSentinelHitThisFrame;
    // The state test lets a death be counted and started once, however many hits land on the dying
    // Sentinel.
    if (block->Health <= 0 && s->State != kSentinelDying) {
        frontend::StatisticsVictim victim;
        victim.Kind = kKind;
        frontend::CountNPCKill(victim, nullptr);
        SentinelDie(block, profile, multiplier, direction);
        return;
    }
    if (s->State == kSentinelInactive && s->Timer >= 5 * kOne) PowerUpSentinel(block);
    // A hit that does not kill makes the Sentinel let go of its target and choose again next
    // frame. An owned one falls back on its owner first, and any other searches.
    DropSentinelTarget(*s);
}

void PowerUpSentinel(StrategyBlock* block) {
    SentinelData* s = GetSentinelData(block);
    if (s == nullptr) return;
    DropSentinelTarget(*s);
    // Timer is shared between the states, so it restarts with each change of state.
    s->Timer = 0;
    s->State = kSentinelPoweringUp;
    SetSentinelSequence(&s->Model, 8, 4 * kOne);
    SetSentinelPosture(block, 0);
    // The old sounds are stopped before the new one takes over the Voice handle; otherwise a sound
    // still playing could no longer be reached to stop it.
    sound::Sound_StopHandle(&s->Voice);
    sound::Sound_StopHandle(&s->Second);
    sound::Sound_Play(54, "de", &block->DynPtr->Position, &s->Voice);
}

// Movement, joint deltas and lamp go off at once, while the state passes through powering down.
// Calling it on an inactive Sentinel does nothing, so the sound and sequence are not replayed.
void PowerDownSentinel(StrategyBlock* block) {
    SentinelData* s = GetSentinelData(block);
    if (s == nullptr || s->State == kSentinelInactive) return;
    DropSentinelTarget(*s);
    s->Timer = 0;
    s->State = kSentinelPoweringDown;
    SetSentinelSequence(&s->Model, 9, kOne);
    block->DynPtr->LinVelocity = {};
    SetSentinelDeltasActive(*s, 0);
    s->Flags &= ~kSentinelLampOn;
    sound::Sound_StopHandle(&s->Voice);
    sound::Sound_StopHandle(&s->Second);
    sound::Sound_Play(55, "de", &block->DynPtr->Position, &s->Voice);
}

// Dead means the dying state, not zero health. A block without Sentinel data answers 0.
int32_t IsSentinelDead(const StrategyBlock* block) {
    const SentinelData* s = GetSentinelData(block);
    return s != nullptr && s->State == kSentinelDying ? 1 : 0;
}

// Anything with a positive z offset is accepted. From behind or exactly level, the Sentinel
// notices only while it has a target or was hit this frame.
int32_t IsInSentinelFieldOfView(StrategyBlock* sentinel, const Vector3& offset) {
    if (offset.z > 0) return 1;
    const SentinelData* s = GetSentinelData(sentinel);
    return s != nullptr && (s->Target.Block != nullptr || (s->Flags & kSentinelHitThisFrame)) ? 1 : 0;
}

int32_t GetSentinelPosture(const StrategyBlock* block) {
    const SentinelData* s = GetSentinelData(block);
    return s != nullptr ? s->Posture : 0;
}

void SetSentinelPosture(StrategyBlock* block, int32_t posture) {
    SentinelData* s = GetSentinelData(block);
    if (s == nullptr) return;
    // Stored even without a display block; MakeSentinelNear applies the stored posture when one is
    // made.
    s->Posture = posture;
    if (block->DisplayPtr != nullptr) SetNPCDisplayExtents(block->DisplayPtr, kExtentsRow, posture);
}

// Takes or releases ownership and returns 0 when refused: for a block that is not a Sentinel, is
// being destroyed or is dying, or when taking without an owner. Only the Sentinel's side is
// changed, so the caller must update the player's record.
int32_t SetSentinelOwner(StrategyBlock* sentinel, StrategyBlock* owner, int32_t take) {
    SentinelData* s = GetSentinelData(sentinel);
    const bool allowed = s != nullptr && !(sentinel->Flags & (world::kSBDestroyThisFrame | world::kSBDestroyedButKept)) &&
                         s->State != kSentinelDying;
    if (!allowed) return 0;
    if (take) {
        if (owner == nullptr) return 0;
        world::SetSBHandle(&s->Owner, owner);
        // The new owner also replaces whatever target the Sentinel had.
        world::SetSBHandle(&s->Target, owner);
        return 1;
    }
    world::ClearSBHandle(&s->Owner);
    DropSentinelTarget(*s);
    // A released Sentinel goes on guard only if it is running. One that is off or changing power
    // keeps its state, so release cannot switch it on or cut a sequence short.
    if (s->State != kSentinelInactive && s->State != kSentinelPoweringUp && s->State != kSentinelPoweringDown)
        EnterSentinelGuarding(sentinel);
    return 1;
}

void MakeSentinelNear(StrategyBlock* block) {
    SentinelData* s = GetSentinelData(block);
    if (s == nullptr || block->DisplayPtr != nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    SetNPCDisplayExtents(display, kExtentsRow, s->Posture);
    block->DynPtr->LinVelocity = {};
    // Movement and waypoint records start afresh, so progress noted before the change is not
    // carried into near movement.
    InitialiseMovementMonitor(&s->Monitor);
    InitialiseWaypointManager(&s->Waypoints);
    // The display block borrows the model inside SentinelData and does not own it, so
    // MakeSentinelFar and the teardown take this pointer back.
    display->ObHModel = &s->Model;
    world::PROVEHMODEL(&s->Model, display);
}

void MakeSentinelFar(StrategyBlock* block) {
    SentinelData* s = GetSentinelData(block);
    if (s == nullptr) return;
    // The model outlives the display block and is still posed while far, so it is detached before
    // the object is made far.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &s->Model) block->DisplayPtr->ObHModel = nullptr;
    world::MakeObjectFar(block);
    RemoveSentinelArmEffects(s->Left);
    RemoveSentinelArmEffects(s->Right);
    // A dying Sentinel keeps its remaining time; other states start their count again.
    if (s->State != kSentinelDying) s->Timer = 0;
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
}

void DeallocateSentinelBehaviour(StrategyBlock* block) {
    SentinelData* s = GetSentinelData(block);
    if (s == nullptr) return;
    // Detached before the model is destroyed, or the display block would be left pointing at a
    // dismantled one.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &s->Model) block->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&s->Model);
    StopAllChannels(*s);
    RemoveSentinelArmEffects(s->Left);
    RemoveSentinelArmEffects(s->Right);
}

namespace {
// The lamp's flare follows the player's vision mode. A mode outside 0 to 5 gives 0.
uint32_t LampColour() {
    switch (render::VisionMode()) {
    case 0: case 1: return 0xFFFF8080u;
    case 2: return 0xFFFFFFFFu;
    case 3: case 4: case 5: return 0xFFFF8000u;
    default: return 0;
    }
}
}  // namespace

void LightSentinelLamp(world::DisplayBlock* display) {
    if (display == nullptr) return;
    SentinelData* s = GetSentinelData(display->SBptr);
    if (s == nullptr || !(s->Flags & kSentinelLampOn)) return;
    DrawSentinelLampFlare(display, &s->Model);
}

// Does not look at the lamp flag, so the caller decides whether the lamp is lit. A model without a
// root or a "Light" section draws nothing.
void DrawSentinelLampFlare(const world::DisplayBlock* display, world::HModelController* model) {
    world::HModelSection* light =
        model != nullptr && model->RootSection != nullptr ? world::GetSectionByName(model->RootSection, "Light") : nullptr;
    // The lamp sits inside the Sentinel's own bounds: a ray from it would meet the Sentinel first.
    if (light != nullptr && world::IsPlayerVisibleFromPointIgnoring(display, light->WorldPosition))
        render::DrawLightFlare(light->WorldPosition, LampColour());
}

const world::SectionTemplate* FindSentinelHierarchy() {
    return level::FindNamedHierarchy("sentry", "Sentinel");
}

// Lights the scene with two lamps along the beam: a strong, short one near the Sentinel and a
// weaker, wider one where the beam lands.
void AddSentinelLampLights(world::DisplayBlock* display, world::HModelController* model) {
    world::HModelSection* light =
        model != nullptr && model->RootSection != nullptr ? world::GetSectionByName(model->RootSection, "Light") : nullptr;
    if (display == nullptr || light == nullptr) return;
    const Vector3& from = light->WorldPosition;
    const shell::Matrix3& o = light->WorldOrientation;
    // The third row of the section's orientation is its forward direction in fixed point, so
    // scaling it by a distance gives an offset in world units.
    const Vector3 ahead{o.m31, o.m32, o.m33};
    const auto along = [&](int32_t d) {
        return Vector3{from.x + shell::MultiplyFixed(ahead.x, d), from.y + shell::MultiplyFixed(ahead.y, d),
                       from.z + shell::MultiplyFixed(ahead.z, d)};
    };
    world::FindNearestRayHit(ahead, from, false, display);
    // The far lamp sits at the first hit, but no further than 4000. A wall at 2500 puts it at
    // 2500, and one at 7000 puts it at 4000. The ray leaves its result in shared storage, so it is
    // read straight after the cast.
    const int32_t reach = std::min(world::NearestRayHit().HitDistance, 4000);
    const struct {
        Vector3 at;
        int32_t bright, range;
    } lamps[2] = {{along(500), 4 * kOne, 1000}, {along(reach), 2 * kOne, 6000}};
    for (const auto& lamp : lamps) {
        world::LightBlock* l = render::AttachLampLight(display, 12);
        // When no light can be attached the loop ends, so the near lamp, which comes first, is the
        // one kept if only one is to be had.
        if (l == nullptr) return;
        l->LightWorld = lamp.at;
        l->LightBright = lamp.bright;
        l->LightRange = lamp.range;
        l->LightColour[0] = 65536;
        l->LightColour[1] = 32000;
        l->LightColour[2] = 32000;
    }
}

// Fills the record from the live Sentinel. Model points into the Sentinel's own data, so it holds
// good only as long as that data does.
bool GetSentinelRemains(StrategyBlock* block, objects::NPCRemains& out) {
    SentinelData* s = GetSentinelData(block);
    if (s == nullptr) return false;
    out = objects::NPCRemains{};
    out.Model = &s->Model;
    out.GibValue = s->GibValue;
    out.State = s->State;
    out.Sounds[0] = s->Voice;
    out.Sounds[1] = s->Second;
    return true;
}

void RegisterSentinelKinds() {
    world::BehaviourKindHooks hooks;
    hooks.create = InitialiseSentinelBehaviour;
    hooks.resolveLinks = ResolveSentinelLinks;
    // GetSentinelData compares the registered hook with this function. Registering a different one
    // would make every Sentinel look as if it had no data.
    hooks.perFrame = SentinelBehaviour;
    hooks.request = SentinelRequest;
    hooks.makeNear = MakeSentinelNear;
    hooks.makeFar = MakeSentinelFar;
    hooks.tearDown = DeallocateSentinelBehaviour;
    hooks.save = SaveSentinelBehaviour;
    hooks.load = LoadSentinelBehaviour;
    hooks.checkSave = CheckSentinelSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
    world::BehaviourKindHooks missile;
    missile.perFrame = SentinelMissileBehaviour;
    missile.tearDown = DeallocateSentinelMissile;
    world::RegisterBehaviourKindHooks(static_cast<int32_t>(world::BehaviourKind::SentinelMissile), missile);
}

void SetStartUpConstant() {
    shell::LogServiceCall("SetStartUpConstant");
    GlobalRecord()[3] = kSentinelStartUpValue;
}

// Hands out a copy, so a caller cannot change the record through it.
std::array<int32_t, 4> SentinelGlobalRecord() {
    return GlobalRecord();
}

}  // namespace kov::npc

namespace kov::player {

// Using it on the Sentinel already owned releases it; using it on another swaps ownership to that
// one. Null, dying or soon to be destroyed Sentinels are ignored.
void ToggleSentinelOwnership(world::StrategyBlock* sentinel) {
    if (sentinel == nullptr || (sentinel->Flags & (world::kSBDestroyThisFrame | world::kSBDestroyedButKept)) ||
        npc::IsSentinelDead(sentinel))
        return;
    PlayerStatus& status = GetPlayerStatus();
    world::StrategyBlock* owned = world::GetSBFromHandle(&status.OwnedSentinel);
    if (owned == sentinel) {
        npc::SetSentinelOwner(sentinel, nullptr, 0);
        world::ClearSBHandle(&status.OwnedSentinel);
        PostHUDMessage("DROPPED SENTINEL");
        return;
    }
    // The new Sentinel is claimed before the old one is released, so a refused claim leaves the
    // player with the one already owned.
    if (!npc::SetSentinelOwner(sentinel, PlayerStrategyBlock(), 1)) return;
    if (owned != nullptr) npc::SetSentinelOwner(owned, nullptr, 0);
    world::SetSBHandle(&status.OwnedSentinel, sentinel);
    PostHUDMessage("TAKEN OWNERSHIP OF SENTINEL, DROPPED EXISTING SENTINEL");
}

}  // namespace kov::player
