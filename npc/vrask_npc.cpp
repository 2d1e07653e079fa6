/*
 * Runs one kind of creature from creation to death: it builds the block, body, model and AI
 * record, then picks a target and state per frame and hands the block to a near or a far state
 * machine. The hooks registered at the end lead into this code, and state lives in a VraskData
 * record reached through GetVraskData. Damage arrives separately through VraskIsDamaged, which
 * wakes, slows, staggers or kills the creature. Killing can change the block's kind, so code that
 * may cause damage must check the kind or fetch the record again afterwards. Body kind, health and
 * lost sections together set both movement speed and animation speed.
 */
#include "npc/vrask_npc.h"
#include "npc/ai_support.h"
#include "npc/marine_squad.h"

#include <cstdio>

#include "frontend/statistics_counters.h"
#include "level/rif_library.h"
#include "net/net_ghosts.h"
#include "shell/core/call_log.h"
#include "level/setup_records.h"
#include "npc/module_paths.h"
#include "npc/far_movement.h"
#include "npc/npc_generators.h"
#include "objects/corpses.h"
#include "player/hud_gadgets.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "sound/voices.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/near_far.h"
#include "net/world_event_messages.h"

namespace kov::npc {

using world::StrategyBlock;

namespace {

// 1.0 in 16.16 fixed point, the scale used here for health, speed factors, timers and sequence
// lengths.
constexpr int32_t kOne = 1 << 16;
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::VraskNPC);
// 0.8 x 65536 is 52428.8, cut to 52428, which is why the speeds below end in 599 and 519 instead
// of round hundreds.
constexpr int32_t kBodyFactor = 52428;  // 0.8
constexpr int32_t kBaseSpeed = 12000;
// Bit of the block's DamageFlags. While it is set, VraskBehaviour keeps the fire sound going and
// applies fire damage on each frame it runs.
constexpr uint32_t kOnFire = 0x1;
constexpr int32_t kFireSound = 29;

// Indexed by body kind, so the order of the rows is part of the contract: callers pass 0, 1 or 2,
// and code elsewhere here tests for kind 0 and kind 2 directly.
struct BodyRow {
    int32_t npcDataRow;
    int32_t baseSpeed;
    int32_t mass;
    const char* modelFile;
    const char* hierarchy;
};
// The sothrel's speed is 12000 x 1.2 x 0.8.
constexpr BodyRow kBodies[kVraskBodyKinds] = {
    {3, kBaseSpeed, 160, "hnpcvrask", "vrask"},
    {6, 9599, 200, "hnpczhar_vrask", "TEMPLATE"},
    {9, 11519, 250, "hnpcsothrel", "Template"},
};

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// In whole points, unlike the block's Health, which holds points shifted left by 16. A missing row
// gives 0, which SequenceSpeedFactorFor takes as "no health scaling" and so avoids a division by
// zero.
int32_t NpcDataHealth(int32_t bodyKind) {
    const world::NPCData* row = world::FindNPCData(kBodies[bodyKind].npcDataRow);
    return row != nullptr ? row->Health : 0;
}

// Class of a subtype looked up for sequence types 1 (subtype + 15) and 3 (subtype itself).
char CrawlClass(int32_t value) {
    // Type 3 uses values 0 to 10 and type 1 uses 15 to 29, so one table serves both. Type 1
    // subtype 2 becomes 17 and lands in 'B'; type 3 subtype 2 stays 2 and is 'B' as well.
    switch (value) {
    case 0: case 15: case 28: case 29: return 'C';
    case 2: case 3: case 4: case 7: case 10: case 17: case 18: return 'B';
    case 6: case 8: case 9: case 27: return 'D';
    default: return value >= 0 && value <= 29 ? 'A' : 'D';
    }
}

// Sorts a sequence by how its speed is scaled in SequenceSpeedFactorFor: 'A' runs at full speed,
// 'B' depends on the body kind, 'C' on health and lost sections too, and 'D' has no factor.
// Unlisted pairs fall to 'D'.
char SequenceClass(int32_t type, int32_t subtype) {
    switch (type) {
    case 0:
        if (subtype == 0) return 'C';
        if (subtype == 1) return 'A';
        if (subtype == 2 || subtype == 3) return 'B';
        return 'D';
    case 1: return subtype >= 0 && subtype <= 14 ? CrawlClass(subtype + 15) : 'D';
    case 2:
        if (subtype == 1 || (subtype >= 4 && subtype <= 13) || subtype == 16) return 'A';
        if (subtype == 0 || subtype == 2 || subtype == 3 || subtype == 14 || subtype == 15 ||
            (subtype >= 18 && subtype <= 25) || (subtype >= 31 && subtype <= 35))
            return 'B';
        return 'D';
    case 3: return subtype >= 0 && subtype <= 10 ? CrawlClass(subtype) : 'D';
    default: return 'D';
    }
}

// Used on a change of target or state, so that the new state does not inherit the time left over
// from the old one.
void ResetStateTimers(VraskData& v) {
    v.DyingTimer = 0;
    v.StateTimer = VraskFarTimer();
}

shell::Vector3 PositionOf(const StrategyBlock* block) {
    return block->DynPtr != nullptr ? block->DynPtr->Position : shell::Vector3{};
}

void StopSounds(VraskData& v) {
    sound::Sound_StopHandle(&v.BurnSound);
    sound::Sound_StopHandle(&v.VoiceSound);
}

// Releases what the record holds, its two sounds and its model, but not the record's own memory.
// It does nothing for a block that GetVraskData does not accept.
void FreeVraskData(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    StopSounds(*v);
    world::DestroyHModel(&v->Model);
}

// The part every creation shares; false when the block could not be given a body.
bool CreateVraskCommon(StrategyBlock* block, int32_t bodyKind, const shell::Vector3& at,
                       const shell::EulerAngles& angles) {
    // Dynamics come first and the record second. CreateHuntingVrask relies on this order to name
    // the failure: no DynPtr means the first step failed, no BehaviourData the second, and both
    // present means the hierarchy was not found.
    world::DYNBLOCK* dyn = world::AllocateDynamicsBlock(world::DynamicsTemplate::VraskNPC);
    if (dyn == nullptr) return false;
    block->DynPtr = dyn;
    // Previous and current placement start equal, so the first frame sees no movement or turn from
    // an old position.
    dyn->Position = dyn->PrevPosition = at;
    dyn->OrientEuler = dyn->PrevOrientEuler = angles;
    shell::CreateEulerMatrix(angles, dyn->OrientMat);
    shell::TransposeMatrix(dyn->OrientMat);
    dyn->PrevOrientMat = dyn->OrientMat;

    auto* v = static_cast<VraskData*>(shell::AllocateMem(sizeof(VraskData)));
    if (v == nullptr) return false;
    // Value-initialises the raw memory, so fields not set below, such as Target, Crouched and
    // LostSections, start at zero or at their declared defaults.
    new (v) VraskData{};
    block->BehaviourData = v;
    const BodyRow& body = kBodies[bodyKind];
    v->BodyKind = bodyKind;
    if (const world::NPCData* row = world::FindNPCData(body.npcDataRow)) {
        // Table points become fixed point here: a row health of 100 is stored as 6553600. Without
        // a row the block keeps the health and armour it had.
        block->Health = row->Health << 16;
        block->Armour = row->Armour << 16;
        // The row's bit 0 is the burning bit of the block's word: a new Vrask is not alight.
        block->DamageFlags = row->Flags & ~kOnFire;
    }
    dyn->Mass = body.mass;
    v->BodyNearSetting = bodyKind == 2 ? 0 : 1;
    block->BehaviourWord1 = 30;
    v->StateTimer = VraskFarTimer();
    InitialiseMovementMonitor(&v->Monitor);
    InitialiseWanderData(&v->Wander);
    InitialiseObstacleAvoidance(block, &v->Avoidance);
    InitialiseWaypointManager(&v->Waypoints);

    const world::SectionTemplate* root = level::FindNamedHierarchy(body.modelFile, body.hierarchy);
    if (root == nullptr) return false;
    world::CreateHModel(&v->Model, root);
    // In this mode the creature starts without its left thigh. The constant has two separate uses:
    // as bits it marks the lost sections that slow the walk, and as fixed point it is 20.0, so 20
    // health points go as well.
    if (world::BonusMode() == 1) {
        if (world::HModelSection* thigh = world::GetSectionByName(v->Model.RootSection, "left thigh")) {
            world::RemoveHModelSection(thigh);
            v->LostSections |= 0x140000;
            block->Health -= 0x140000;
        }
    }
    // The hit reaction is attached once and left switched off. VraskIsDamaged later looks it up by
    // name, restarts it with a fitting subtype and turns it on.
    if (world::HModelSequenceExists(&v->Model, 2, 37)) {
        if (world::DeltaSequence* hit = world::AddDeltaSequence(&v->Model, "HitDelta", 2, 37, -1))
            SetDeltaSequenceActive(hit, 0);
    }
    // Abilities follow from the animations the model owns, so these tests have to come after
    // CreateHModel.
    v->CanCrawl = world::HModelSequenceExists(&v->Model, 0, 3) ? 1 : 0;
    v->HasLeapAttack = v->LeapAllowed = GetVraskAttackSequence(&v->Model, 0, 1) != nullptr ? 1 : 0;
    // Comes last because the speed depends on the health and lost sections set above. It reaches
    // the record through GetVraskData, so the block must already have this kind and the hooks must
    // be registered; otherwise the speed stays unset.
    UpdateVraskSpeed(block);
    return true;
}

void StartFirstSequence(VraskData& v, int32_t type, int32_t subtype, int32_t length) {
    world::SetHModelSequence(&v.Model, type, subtype, length);
}

// A new far hunting Vrask at the point; null (nothing left behind) when it cannot be made. The reason
// goes to failure when given.
StrategyBlock* CreateHuntingVrask(const shell::Vector3& at, int32_t bodyKind, StrategyBlock* generator,
                                  const char** failure) {
    // Stores the reason if the caller wants one and yields null, so a failing path can report and
    // return in one statement.
    const auto fail = [failure](const char* why) {
        if (failure != nullptr) *failure = why;
        return nullptr;
    };
    if (bodyKind < 0 || bodyKind >= kVraskBodyKinds) return fail("FAILED TO CREATE BOT: SB CREATION FAILURE");
    // The module is looked up before the block exists but judged only after the body is built, so
    // a creation failure is reported ahead of a bad position.
    world::Module* module = world::FindModuleContainingPoint(at, nullptr);
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return fail("FAILED TO CREATE BOT: SB CREATION FAILURE");
    // Set before CreateVraskCommon, since GetVraskData refuses a block of another kind and the
    // speed would then not be computed.
    block->Kind = kKind;
    world::AssignNewSBName(block);
    block->ShapeIndex = generator != nullptr ? generator->ShapeIndex : 0;
    block->NearFarManaged = 1;
    const char* why = nullptr;
    if (!CreateVraskCommon(block, bodyKind, at, {}))
        why = block->DynPtr == nullptr   ? "FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE"
              : block->BehaviourData == nullptr ? "FAILED TO CREATE BOT: MALLOC FAILURE"
                                                : "FAILED TO CREATE BOT: NO HMODEL";
    else if (module == nullptr)
        why = "FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE";
    // Generators make Vrasks in the middle of the behaviour pass: the half-made block goes at its end.
    if (why != nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return fail(why);
    }
    block->ContainingModule = module;
    VraskData& v = *GetVraskData(block);
    v.State = kVraskHunting;
    v.Generator = generator;
    StartFirstSequence(v, 0, 0, kOne);
    world::PROVEHMODEL_FAR(&v.Model, block);
    return block;
}

void BotCommand(int32_t bodyKind) {
    if (NetworkGame()) {
        player::PostHUDMessage("NO VRASKBOTS IN MULTIPLAYER MODE");
        return;
    }
    shell::Vector3 at;
    // When no point can be found ahead of the player, the command ends without a bot or a message.
    if (PointAheadOfPlayer(2000, at)) CreateVraskBot(at, bodyKind);
}

void Die(StrategyBlock* block, VraskData& v, const player::DamageProfile* profile, int32_t multiplier,
         const shell::Vector3* direction) {
    // Works out how violent the death was, picks a death sequence from that and turns the block
    // into a corpse. VraskIsDamaged calls it when health has run out, after adding the new wounds
    // to LostSections, because the choice of sequence reads them.
    PlayVraskDeathScream(block);
    // A death can trigger another object: the block named in the set-up record is asked for state
    // 1.
    if (world::StrategyBlock* target = v.DeathTarget) world::RequestBehaviourState(target, 1, block);

    const uint32_t flags = profile != nullptr ? profile->DamageFlags : 0;
    const int32_t total = profile != nullptr ? player::TotalDamageOfProfile(profile) : 0;
    int32_t violence = 0;
    int32_t splash = 0;
    const uint32_t explosion = flags & 7u;
    if (explosion == 1) {
        if (shell::MultiplyFixed(total, multiplier & 0x1ffff) > 20) splash = kOne / 2, violence = 2;
    } else if (total < 40 && (multiplier >> 16) >= 2) {
        // The multiplier is divided by the frame time to give a rate, so the thresholds do not
        // depend on frame length. With a total of 10, a multiplier of 2.0 and a frame of 0.05, the
        // rate is about 40 and the amount about 400: above 250 but not above 700, so splash is one
        // eighth and violence 1.
        const int32_t frame = shell::FrameTime();
        const int32_t rate = frame > 0 ? shell::DivideFixed(multiplier, frame) : multiplier;
        const int32_t amount = shell::MultiplyFixed(total, rate);
        if (amount > 700) splash = kOne / 4, violence = 2;
        else if (amount > 250) splash = kOne / 8, violence = 1;
        // Other bodies do not burst on this path, though the violence just computed still counts
        // towards the choice of sequence.
        if (v.BodyKind != 0) splash = 0;
    }
    // These two values override whatever the branches above decided, including the body-kind
    // reset.
    if (explosion == 2 || explosion == 6) {
        splash = v.BodyKind == 0 ? kOne : kOne / 4;
        violence = 3;
    }
    // Two bits of the flags add 0 to 3 on top, so violence can go beyond the 3 set above.
    violence += static_cast<int32_t>((flags >> 6) & 3u);
    if (profile != nullptr) {
        // True when Amount4 is the sole non-zero amount. The three tests that follow replace the
        // splash, and a later match wins over an earlier one.
        const bool fireOnly = profile->Amount4 != 0 && profile->Amount1 == 0 && profile->Amount2 == 0 &&
                              profile->Amount3 == 0 && profile->Amount5 == 0 && profile->Amount6 == 0;
        if (fireOnly) splash = kOne / 4;
        if (profile->ProfileId == 48) splash = kOne / 8;
        if (profile->ProfileId == 64) splash = kOne / 4;
    }
    // A chest with both bits set adds one step of violence, and a chest that cannot be found at
    // all adds two.
    if (world::HModelSection* chest = world::GetSectionByName(v.Model.RootSection, "chest")) {
        if ((chest->SectionFlags & 0xc) == 0xc) violence += 1;
    } else {
        violence += 2;
    }
    // Stored before the corpse is made, because GetVraskRemains hands this value out as the gib
    // amount. If the block stays a Vrask, a non-zero value also makes VraskBehaviour hold its
    // health at zero.
    v.DeathSplash = splash;
    // A bursting body gets the scream that needs no handle. The dying voice is kept for a body
    // that still has its head and is not already speaking.
    if (splash != 0) {
        PlayVraskPainScream(PositionOf(block));
    } else if (world::HModelSection* head = world::GetSectionByName(v.Model.RootSection, "head");
               head != nullptr && (head->SectionFlags & world::kSectionRemoved) == 0 && v.VoiceSound == sound::kNoSound) {
        PlayVraskDyingVoice(block);
    }
    // One bit for each axis: a direction with z = -5 and x = 3 gives 1 + 8 = 9. Without a
    // direction a null pointer is passed on, which differs from passing zero bits.
    int32_t directionBits = 0;
    if (direction != nullptr) {
        directionBits |= direction->z <= 0 ? 1 : 2;
        directionBits |= direction->x <= 0 ? 4 : 8;
    }
    const bool amount5 = profile != nullptr && profile->Amount5 != 0 && profile->Amount1 == 0 &&
                         profile->Amount2 == 0 && profile->Amount3 == 0 && profile->Amount4 == 0 &&
                         profile->Amount6 == 0;
    const DeathSequenceRow* row =
        GetVraskDeathSequence(&v.Model, nullptr, v.LostSections, v.LostSections, violence,
                              direction != nullptr ? &directionBits : nullptr, 0, v.Crouched, amount5 ? 1 : 0);
    // No corpse record: the Vrask fades out where it fell instead.
    if (!objects::MakeVraskCorpse(block, row, profile)) {
        // From here Vrask_Dying fades the model while it counts the timer down, and VraskBehaviour
        // removes the block once the timer drops below 1.
        v.State = kVraskDying;
        v.DyingTimer = 2 * kOne;
    }
}

}  // namespace

// Until the kind is registered its blocks keep their set-up records, which are no Vrask records.
VraskData* GetVraskData(const StrategyBlock* block) {
    // Comparing the registered per-frame hook is how the code knows the kind is registered. The
    // result is null for any block that does not pass, so callers must test it.
    if (block == nullptr || block->Kind != kKind || world::GetBehaviourKindHooks(kKind).perFrame != VraskBehaviour)
        return nullptr;
    return static_cast<VraskData*>(block->BehaviourData);
}

int32_t VraskBodyKind(const StrategyBlock* block) {
    const VraskData* v = GetVraskData(block);
    return v != nullptr ? v->BodyKind : 0;
}

void SetVraskIgniter(StrategyBlock* block, int32_t playerId) {
    if (VraskData* v = GetVraskData(block)) v->Igniter = playerId;
}

int32_t VraskIgniter(const StrategyBlock* block) {
    const VraskData* v = GetVraskData(block);
    return v != nullptr ? v->Igniter : 0;
}

int32_t VraskFarTimer() {
    // The low four bits vary and 48 is fixed, giving 48 to 63. Shifted by 11 that is 98304 to
    // 129024, or 1.5 to about 1.97, so creatures made together do not change state in step.
    return ((shell::FastRandom() & 15) | 48) << 11;
}

// Gives the fraction of normal speed for a sequence, in 16.16. Zero means the pair has no factor,
// and callers must not divide by it. An unknown body kind is treated as 0.
int32_t SequenceSpeedFactorFor(int32_t bodyKind, int32_t health, int32_t lostSections, int32_t type, int32_t subtype) {
    if (bodyKind < 0 || bodyKind >= kVraskBodyKinds) bodyKind = 0;
    switch (SequenceClass(type, subtype)) {
    case 'A': return kOne;
    case 'B': return bodyKind == 0 ? kOne : kBodyFactor;
    case 'C': {
        const int32_t rowHealth = NpcDataHealth(bodyKind) << 16;
        // Health costs at most half the speed: at full health the factor is 1.0, at half health
        // (0.5 + 1.0) / 2 = 0.75.
        int32_t factor = rowHealth > 0 ? (shell::DivideFixed(health, rowHealth) + kOne) / 2 : kOne;
        const uint32_t lost = static_cast<uint32_t>(lostSections);
        // One of the three penalties applies, the largest first: a third for either 0xc0000 bit, a
        // quarter for both 0x300000 bits, an eighth for one of them. Half health with one such bit
        // gives 0.75 - 0.125 = 0.625.
        if (lost & 0xc0000u) factor -= 21845;
        else if ((lost & 0x300000u) == 0x300000u) factor -= kOne / 4;
        else if (lost & 0x300000u) factor -= kOne / 8;
        // The floor keeps a badly hurt creature moving and the factor above zero. It is applied
        // before the body factor, so the other bodies can go down to about 0.1.
        if (factor < kOne / 8) factor = kOne / 8;
        if (bodyKind != 0) factor = shell::MultiplyFixed(factor, kBodyFactor);
        return factor;
    }
    default: return 0;
    }
}

int32_t SequenceSpeedFactor(const StrategyBlock* block, int32_t type, int32_t subtype) {
    const VraskData* v = GetVraskData(block);
    if (v == nullptr) return kOne;
    return SequenceSpeedFactorFor(v->BodyKind, block->Health, v->LostSections, type, subtype);
}

// Must be called again after a change to health, LostSections or Crouched, since Speed is a stored
// result. It uses the factor of sequence 0, 0 whatever sequence is playing.
void UpdateVraskSpeed(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    int32_t base = kBodies[v->BodyKind].baseSpeed;
    // The sothrel's crawl uses 2.0 where its run uses 1.2.
    if (v->BodyKind == 2 && v->Crouched) base = shell::MultiplyFixed(kBaseSpeed, shell::MultiplyFixed(2 * kOne, kBodyFactor));
    v->Speed = shell::MultiplyFixed(SequenceSpeedFactor(block, 0, 0), base);
}

void* InitialiseVraskBehaviour(const level::PlacedVraskSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    // In a network game just one side runs the creatures. Elsewhere the placed block is flagged
    // for removal, and where it stays it gets a new name.
    if (NetworkGame()) {
        if ((world::GameFlags() & world::kGameRunsNetworkNPCs) == 0) {
            world::FlagStrategyBlockForDestruction(block);
            return nullptr;
        }
        world::AssignNewSBName(block);
    }
    const int32_t bodyKind = setup->Body >= 0 && setup->Body < kVraskBodyKinds ? setup->Body : 0;
    if (!CreateVraskCommon(block, bodyKind, setup->Position, setup->Angles)) {
        // A failure may come before or after the record exists, so its contents are released only
        // when there is a pointer. That pointer is still returned, so a non-null result does not
        // by itself prove success.
        void* data = block->BehaviourData;
        if (data != nullptr) FreeVraskData(block);
        world::FlagStrategyBlockForDestruction(block);
        return data;
    }
    block->ShapeIndex = setup->Zero;
    VraskData& v = *GetVraskData(block);
    // Only the name is kept here. The resolveLinks hook turns it into a block pointer later, as
    // the named block may not have been created yet.
    v.DeathTargetName = setup->Name;
    if (setup->Dormant) {
        v.State = kVraskDormant;
        // Models without the dormant sequence fall back to the standing one, and AwakenVrask has a
        // matching fallback.
        if (world::HModelSequenceExists(&v.Model, 2, 22)) StartFirstSequence(v, 2, 22, -1);
        else StartFirstSequence(v, 2, 0, kOne);
    } else {
        v.State = kVraskWaiting;
        StartFirstSequence(v, 0, 0, kOne);
    }
    world::PROVEHMODEL_FAR(&v.Model, block);
    return &v;
}

StrategyBlock* CreateGeneratedVrask(StrategyBlock* generator, int32_t bodyKind) {
    const shell::Vector3* at = GeneratorPosition(generator);
    if (at == nullptr) return nullptr;
    return CreateHuntingVrask(*at, bodyKind, generator, nullptr);
}

void CreateVraskBot(const shell::Vector3& point, int32_t bodyKind) {
    const char* failure = nullptr;
    StrategyBlock* block = CreateHuntingVrask(point, bodyKind, nullptr, &failure);
    if (block == nullptr) {
        player::PostHUDMessage(failure);
        return;
    }
    // A bot starts near, so it has a display block and runs the near machine from its first frame.
    MakeVraskNear(block);
    player::PostHUDMessage("VRASKBOT CREATED");
}

void VRASKBOT() {
    shell::LogServiceCall("VRASKBOT");
    BotCommand(0);
}
void ZHARVRASKBOT() {
    shell::LogServiceCall("ZHARVRASKBOT");
    BotCommand(1);
}
void SOTHRELBOT() {
    shell::LogServiceCall("SOTHRELBOT");
    BotCommand(2);
}

int32_t IsVraskTargetCandidate(const StrategyBlock* block) {
    if (block == nullptr) return 0;
    switch (block->Kind) {
    // The answer comes from the local player's species and status, not from the block. A dead
    // player is ruled out here in a network game; otherwise FindVraskTarget does it through
    // IsTargetDead.
    case 1: case 2: case 3: {
        const int32_t species = world::GameState().Species;
        const bool alive = !NetworkGame() || (player::GetPlayerStatus().StatusFlags & player::kPlayerAlive) != 0;
        return alive && (species == 0 || species == 1) ? 1 : 0;
    }
    case 40: {
        const int32_t ghosted = net::GhostedKind(block);
        return ghosted == 1 || ghosted == 2 ? 1 : 0;
    }
    case 7: case 8: case 9: case 10: case 11: return 1;
    case 66: return block->BehaviourWord1 == 0 || block->BehaviourWord1 == 1 ? 1 : 0;
    default: return 0;
    }
}

// Returns the nearest living candidate whose module is visible from the point's module, or null.
// Visibility is judged by module, not by a line of sight, and a point outside the modules finds
// nothing.
StrategyBlock* FindVraskTarget(const shell::Vector3& point, const StrategyBlock* self) {
    StrategyBlock* player = player::PlayerStrategyBlock();
    world::Module* from = world::FindModuleContainingPoint(point, player != nullptr ? player->ContainingModule : nullptr);
    StrategyBlock* best = nullptr;
    // Also the range limit: since the comparison is strict, anything at 65536 or beyond is
    // ignored, and of two equal distances the earlier block wins.
    int32_t bestDistance = 65536;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b == self || b->DynPtr == nullptr || !IsVraskTargetCandidate(b)) continue;
        shell::Vector3 d = b->DynPtr->Position;
        shell::SubtractVector(point, d);
        int32_t distance = shell::ApproximateMagnitude(d);
        // Kind 7 counts as four times farther away, so one at 5000 is rated 20000 and loses to
        // another candidate at 15000. The cap avoids overflow, and in effect such a block is
        // ignored from 16384 onwards.
        if (b->Kind == 7) distance = distance > 65536 / 4 ? 65536 : distance * 4;
        if (distance >= bestDistance || IsTargetDead(b)) continue;
        if (from == nullptr || b->ContainingModule == nullptr ||
            !world::IsModuleVisibleFromModule(from, b->ContainingModule))
            continue;
        best = b;
        bestDistance = distance;
    }
    return best;
}

// Tells the targetless branch of VraskBehaviour to wander instead of hunt. In a network game a
// dead local player is not enough: one ghost of kind 1 or 2 still counts as something to hunt.
int32_t NoPlayerToHunt() {
    const bool playerDead = IsTargetDead(player::PlayerStrategyBlock());
    if (!NetworkGame()) return playerDead ? 1 : 0;
    if (!playerDead) return 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b->Kind == 40) {
            const int32_t ghosted = net::GhostedKind(b);
            if (ghosted == 1 || ghosted == 2) return 0;
        }
    }
    return 1;
}

int32_t IsVraskTargetInSight(StrategyBlock* block) {
    const VraskData* v = GetVraskData(block);
    if (v == nullptr || v->Target == nullptr) return 0;
    // For the local player the module test is skipped: the player counts as in sight unless
    // playing the same species.
    if (v->Target == player::PlayerStrategyBlock()) return world::GameState().Species != world::kSpeciesVrask ? 1 : 0;
    return block->ContainingModule != nullptr && v->Target->ContainingModule != nullptr &&
                   world::IsModuleVisibleFromModule(block->ContainingModule, v->Target->ContainingModule)
               ? 1
               : 0;
}

int32_t IsWallWalkingVrask(const StrategyBlock* block) {
    return block != nullptr && block->Kind == kKind && block->DynPtr != nullptr &&
                   (block->DynPtr->DynFlags & world::kDynWorldDownGravity) == 0
               ? 1
               : 0;
}

void VraskBehaviour(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr || block->DynPtr == nullptr) return;
    // 1. A Vrask outside every module is gone; nothing of it runs again.
    if (block->ContainingModule == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    // 2.
    bool pulse = false;
    // When this runs out, one frame gets a pulse, which lets a far creature search for a target.
    // The new value lies between 65535 and 131070, about 1.0 to 2.0, so searches spread over
    // different frames.
    v->RetargetTimer -= shell::FrameTime();
    v->NearSwitch = 0;
    if (v->RetargetTimer < 0) {
        pulse = true;
        v->NearSwitch = 1;
        v->RetargetTimer = kOne / 2 + (shell::FastRandom() & 0xffff) + 32767;
    }
    // 3.
    const shell::Vector3 at = block->DynPtr->Position;
    if (v->BurnSound != sound::kNoSound) sound::Sound_UpdatePosition(v->BurnSound, &at);
    if (block->DamageFlags & kOnFire) {
        if (v->BurnSound == sound::kNoSound) sound::Sound_Play(kFireSound, "dlev", &at, &v->BurnSound, 127);
        // Frame time is the multiplier, so burning costs the same over a given time at any frame
        // rate. The damage can kill and change the block's kind, after which the record fetched
        // above must not be used; hence the check that follows.
        player::CauseDamageToObject(block, &player::FireDamageProfile(), shell::FrameTime(), nullptr);
        if (block->Kind != kKind) return;
    } else if (v->BurnSound != sound::kNoSound) {
        sound::Sound_StopHandle(&v->BurnSound);
    }
    // 4.
    if (v->DeathSplash != 0) block->Health = 0;
    // Death was already handled when the damage arrived, so a block without health does nothing
    // more, unless it is in the fading state and needs its timer to run.
    if (block->Health <= 0 && v->State != kVraskDying) return;
    // 5.
    if (v->State != kVraskDying && v->State != kVraskDormant && v->State != kVraskAwakening) {
        // The name stored with the pointer lets a target that has gone be noticed before the
        // pointer is used.
        if (v->Target != nullptr && !CheckTargetValid(v->Target, v->TargetName)) v->Target = nullptr;
        // A near creature without a target searches on each frame; a far one waits for the pulse.
        if (v->Target == nullptr && (block->DisplayPtr != nullptr || pulse)) {
            if (StrategyBlock* found = FindVraskTarget(at, block)) {
                v->Target = found;
                v->TargetName = found->Name;
                // A waiting creature notes its target but stays in its waiting state.
                if (v->State != kVraskWaiting) v->State = kVraskHunting;
                ResetStateTimers(*v);
            } else if (v->State != kVraskWaiting && !(v->State == kVraskRetreating && VraskRetreatPhase())) {
                // A retreat holds while its phase lasts; the far machine ends it.
                world::AIModule* next = world::GameState().Species == world::kSpeciesVrask
                                            ? ChooseModuleByPheromone(block)
                                            : ChooseModuleByTargetScent(block, 1);
                const int32_t wanted = next == nullptr || NoPlayerToHunt() ? kVraskWandering : kVraskHunting;
                // State and timers are touched only on a real change, otherwise the repeated
                // search would keep restarting the timers.
                if (wanted != v->State) {
                    if (wanted == kVraskWandering) InitialiseMovementMonitor(&v->Monitor);
                    v->State = wanted;
                    ResetStateTimers(*v);
                }
            }
        }
    }
    // 6.
    if (block->DisplayPtr != nullptr) VraskNearBehaviour(block);
    else VraskFarBehaviour(block);
    // The near or far machine may have changed the block's kind, so the record is looked up again.
    v = GetVraskData(block);
    if (v == nullptr) return;
    // 7.
    if (v->State == kVraskDying && v->DyingTimer < 1) {
        StopSounds(*v);
        world::FlagStrategyBlockForDestruction(block);
    }
    // 8.
    v->LastModule = block->ContainingModule;
    // Switches off a finished hit reaction that VraskIsDamaged turned on.
    if (world::DeltaSequence* hit = world::FindDeltaSequence(&v->Model, "HitDelta");
        hit != nullptr && world::DeltaSequenceComplete(hit))
        world::SetDeltaSequenceActive(hit, 0);
}

void MakeVraskNear(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr || block->DynPtr == nullptr) return;
    // Keeps the number of near creatures down: at a count of eight or more this one is flagged and
    // a generator gets a spawn back. Flagging does not remove the block at once, so the rest of
    // the method still runs on it.
    if (CountNearNPCs() > 7) {
        world::FlagStrategyBlockForDestruction(block);
        GiveGeneratorASpawn();
    }
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    display->ObRadius = 1000;
    display->ObExtents = {450, -450, 0, -900, 450, -450};
    display->ObHModel = &v->Model;
    world::PROVEHMODEL(&v->Model, display);
    // For a creature that is already dying this ends the fade, as VraskBehaviour removes it at the
    // next timer check. The same holds when it is made far.
    v->DyingTimer = 0;
    v->WeaveSide = v->WeaveLength = v->WeaveTimer = 0;
    v->StateTimer = VraskFarTimer();
    block->DynPtr->LinVelocity = {};
    // Decided before the speed and the sequences below, because both depend on it.
    v->Crouched = ShouldVraskCrawl(block);
    UpdateVraskSpeed(block);
    InitialiseWaypointManager(&v->Waypoints);
    // Sequence types come in pairs, standing and crouched: 2 and 3 for waiting, 0 and 1 for
    // moving. Dying, dormant and awakening creatures keep the sequence they are in.
    switch (v->State) {
    case kVraskWaiting:
        InitialiseMovementMonitor(&v->Monitor);
        VraskSetSequence(block, v->Crouched ? 3 : 2, 0, kOne, kOne / 4);
        break;
    case kVraskDying: case kVraskDormant: case kVraskAwakening: break;
    default:
        InitialiseMovementMonitor(&v->Monitor);
        v->State = IsVraskTargetInSight(block) ? kVraskApproaching : kVraskHunting;
        VraskSetSequence(block, v->Crouched ? 1 : 0, 0, kOne / 2, kOne / 4);
        break;
    }
}

void MakeVraskFar(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    world::MakeObjectFar(block);
    StopSounds(*v);
    // The far side is left with two states here, hunting or wandering. A waiting creature is
    // included, so it does not go back to waiting once it has been near.
    if (v->State != kVraskDying && v->State != kVraskDormant && v->State != kVraskAwakening)
        v->State = IsVraskTargetInSight(block) ? kVraskHunting : kVraskWandering;
    InitialiseWanderData(&v->Wander);
    v->DyingTimer = 0;
    v->StateTimer = VraskFarTimer();
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
}

KOV_DAMAGE_HOOK(VraskIsDamaged) {
    (void)debris;
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    // Wounds add up over the creature's life and are recorded first, because both Die and the
    // speed calculation read them.
    v->LostSections |= woundFlags;
    if (section != nullptr) PlayVraskPainScream(PositionOf(block));
    if (v->State == kVraskDormant) AwakenVrask(block);
    if (block->Health <= 0) {
        // A creature that is already fading must not die twice, or the kill would be counted and
        // the scream played again.
        if (v->State == kVraskDying) return;
        if (world::GameState().Species != world::kSpeciesVrask) {
            frontend::StatisticsVictim victim;
            victim.Kind = kKind;
            victim.BodyKind = v->BodyKind;
            frontend::CountNPCKill(victim, section != nullptr && section->Template != nullptr
                                               ? section->Template->SectionName
                                               : nullptr);
        }
        Die(block, *v, profile, multiplier, direction);
        return;
    }
    UpdateVraskSpeed(block);
    const int32_t factor = SequenceSpeedFactor(block, v->Model.SequenceType, v->Model.SequenceSubtype);
    const int32_t normal = v->BodyKind == 0 ? kOne : kBodyFactor;
    // A pair without a factor keeps the length it has.
    if (factor != normal && factor > 0) world::SetHModelSequenceTime(&v->Model, shell::DivideFixed(v->SequenceLength, factor));
    if (v->State != kVraskDying) PlayVraskHurtVoice(block);
    // Light damage still slows the creature and makes it cry out, but below a total of 10 there is
    // no stagger and no change of attack.
    if (profile == nullptr || player::TotalDamageOfProfile(profile) < 10) return;
    world::DeltaSequence* hit = world::FindDeltaSequence(&v->Model, "HitDelta");
    // The reaction plays for hits with negative z or with no known direction, and only while bit 0
    // of its flags is clear.
    if (hit != nullptr && (hit->Flags & 1u) == 0 && (direction == nullptr || direction->z < 0)) {
        int32_t subtype;
        if (section != nullptr && section->Template != nullptr) {
            const uint32_t f = section->Template->Flags;
            // Section flags choose the reaction: 0x410000 gives 8, 0x820000 gives 9, and a section
            // with neither gets one of the two at nearly even odds.
            subtype = (f & 0x410000u) || (!(f & 0x820000u) && (shell::FastRandom() & 0xffff) < 32767) ? 8 : 9;
        } else {
            subtype = (shell::FastRandom() & 1) ? 8 : 9;
        }
        // The standing versions lie 28 higher, so 9 becomes 37, the sequence this reaction was
        // created with.
        if (!v->Crouched) subtype += 28;
        const int32_t type = v->Crouched ? 3 : 2;
        if (world::HModelSequenceExists(&v->Model, type, subtype)) world::RestartDeltaSequence(hit, type, subtype, -1);
        world::SetDeltaSequenceActive(hit, 1);
    }
    if (v->State == kVraskAttacking) {
        ChooseVraskAttack(block);
        // The timer is not used for dying alone: here it gives the newly chosen attack half a
        // unit.
        v->DyingTimer = kOne / 2;
    }
}

// Called on damage and through the request hook. Other states are left alone, so repeated requests
// cannot restart the waking sequence.
void AwakenVrask(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr || v->State != kVraskDormant) return;
    v->State = kVraskAwakening;
    if (world::HModelSequenceExists(&v->Model, 2, 23)) world::TweenHModelToSequence(&v->Model, kOne / 4, 2, 23, -1, 1);
    else world::TweenHModelToSequence(&v->Model, kOne / 4, 2, 0, kOne, 1);
    // Stops the waking sequence from looping after the tween, so that it can come to an end.
    v->Model.ControllerFlags &= ~world::kHModelLoopAfterTween;
}

// Gives the creature a clean start in the approaching state. Monitor, waypoints and timers are
// reset because VraskBehaviour skips targeting while a creature is dormant or awakening.
void EndVraskAwakening(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    InitialiseMovementMonitor(&v->Monitor);
    InitialiseWaypointManager(&v->Waypoints);
    v->State = kVraskApproaching;
    VraskSetSequence(block, v->Crouched ? 1 : 0, 0, kOne / 2, kOne / 4);
    UpdateVraskSpeed(block);
    v->WeaveTimer = 0;
    v->DyingTimer = 0;
}

void Vrask_Dying(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    if (block->DisplayPtr != nullptr) {
        block->DisplayPtr->ObFlagByte |= 0x2;
        // The timer starts at 2.0, so the fade value runs from 1.0 down to 0; with 1.0 left it is
        // 0.5.
        block->DisplayPtr->ObFadeValue = v->DyingTimer / 2;
    }
    v->DyingTimer -= shell::FrameTime();
}

void PlayVraskPainScream(const shell::Vector3& position) {
    // No handle is kept, so the scream can overlap the creature's own voice, and StopSounds does
    // not cut it off.
    sound::PlayVraskVoice(0, 6, 0, nullptr, &position);
}

namespace {
// One voice at a time for each creature: while the handle is in use a new request is dropped, and
// no network message goes out for it either.
void PlayHandledVoice(StrategyBlock* block, int32_t category, int32_t pitch) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr || v->VoiceSound != sound::kNoSound) return;
    const shell::Vector3 at = PositionOf(block);
    sound::PlayVraskVoice(v->BodyKind, category, pitch, &v->VoiceSound, &at);
    if (NetworkGame()) net::AddNetMsg_SpotVraskSound(category, v->BodyKind, pitch, at);
}
}  // namespace

void PlayVraskHurtVoice(StrategyBlock* block) {
    // The random pitch runs from -128 to 127, so repeated hits do not sound alike.
    PlayHandledVoice(block, 2, (shell::FastRandom() & 255) - 128);
}
void PlayVraskDyingVoice(StrategyBlock* block) {
    PlayHandledVoice(block, 3, 0);
}
void PlayVraskDeathScream(StrategyBlock* block) {
    const VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    const shell::Vector3 at = PositionOf(block);
    // Played without a handle, so it is heard even while another voice is playing and is not
    // stopped along with the block's sounds.
    sound::PlayVraskVoice(v->BodyKind, 7, 0, nullptr, &at);
}

// The model is returned as a pointer into the record, so it is valid only as long as the record
// is, while the sound handles are copied. On false the outputs are left as they were.
bool GetVraskRemains(StrategyBlock* block, world::HModelController*& model, int32_t& gib, int32_t& bodyKind,
                     int32_t& state, sound::SoundHandle (&sounds)[2]) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return false;
    model = &v->Model;
    gib = v->DeathSplash;
    bodyKind = v->BodyKind;
    state = v->State;
    sounds[0] = v->BurnSound;
    sounds[1] = v->VoiceSound;
    return true;
}

// Has to run before any of these creatures is created or used, since GetVraskData returns null
// until VraskBehaviour is registered as the per-frame hook.
void RegisterVraskKinds() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseVraskBehaviour(static_cast<const level::PlacedVraskSetup*>(setup), b);
    };
    hooks.resolveLinks = [](StrategyBlock* b) {
        if (VraskData* v = GetVraskData(b)) v->DeathTarget = world::FindStrategyBlockByName(&v->DeathTargetName);
    };
    hooks.perFrame = VraskBehaviour;
    // The requested state and the sender are ignored: any request means wake up, and it has an
    // effect only on a dormant creature.
    hooks.request = [](StrategyBlock* b, int32_t, int32_t, StrategyBlock*) { AwakenVrask(b); };
    hooks.makeNear = MakeVraskNear;
    hooks.makeFar = MakeVraskFar;
    hooks.tearDown = FreeVraskData;
    hooks.save = SaveVraskBehaviour;
    hooks.load = LoadVraskBehaviour;
    hooks.checkSave = CheckVraskSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
    RegisterGeneratorKind();
}

}  // namespace kov::npc
