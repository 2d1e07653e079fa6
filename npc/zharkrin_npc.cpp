/*
 * Makes, runs and retires Zharkrins. Level set-up, the waking of a dormant placeholder and the bot
 * command all end in BuildZharkrin, which puts a record with the model inside it on a strategy
 * block. Each frame ZharkrinBehaviour settles the target, counts down the recheck timer, runs the
 * handler for the current state and hands its request to ZharkrinApplyTransition. Having a display
 * block is what makes a Zharkrin near, and MakeZharkrinNear and MakeZharkrinFar carry it across
 * that line. RegisterZharkrinKinds connects all this to the behaviour dispatcher and gives the
 * renderer its view of cloak and sights.
 */
#include "net/net_ghosts.h"
#include "npc/zharkrin_npc.h"
#include "npc/ai_support.h"
#include "npc/marine_squad.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "level/rif_library.h"
#include "level/setup_records.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "npc/zharkrin_states.h"
#include "npc/zharkrin_weapons.h"
#include "player/hud_gadgets.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "render/decals.h"
#include "render/render_imports.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// What a Zharkrin is built from, whichever way it is made.
struct ZharkrinSetup {
    // The defaults describe a Zharkrin with personality 0, armblade first, staff second and no
    // path. CreateZharkrinBot relies on them for the fields it leaves alone.
    Vector3 Position;
    int32_t Personality = 0;
    int32_t Primary = 1;
    int32_t Secondary = 3;
    int32_t PathNumber = -1;
    int32_t PathStep = -1;
};

// A weapon id the table lacks becomes the bot's own choice for that hand.
int32_t CheckedWeapon(int32_t id, int32_t fallback, const char* which) {
    // Id 7 ends the table and so counts as missing too. The fallback is not checked, so callers
    // must pass an id that has a row.
    if (FindZharkrinWeapon(id) != nullptr) return id;
    shell::LogDxFormatted("Zharkrin %s weapon id %d names no weapon; %d used\n", which, id, fallback);
    return fallback;
}

// A path the level lacks, or a step outside it, leaves the Zharkrin without one.
void CheckedPath(int32_t& number, int32_t& step) {
    // Either value at -1 already means no path, because BuildZharkrin starts path following only
    // when both are set.
    if (number == -1 || step == -1) return;
    // A negative number other than -1 is given a count of 0 without a lookup, so it fails the test
    // below. With a count of 4, steps 0 to 3 pass and step 4 clears both values.
    const int32_t count = number >= 0 ? FindModulePathCount(number) : 0;
    if (count > 0 && step >= 0 && step < count) return;
    shell::LogDxFormatted("Zharkrin path %d step %d is not in the level; no path used\n", number, step);
    number = step = -1;
}

// Builds the record and model on a block that has its kind, shape and name; why not in failure.
bool BuildZharkrin(StrategyBlock* block, const ZharkrinSetup& setup, const char** failure) {
    // A missing row leaves the hierarchy null, and the hierarchy test below then returns before
    // the row is used. Later code can thus read the row without a test of its own.
    const ZharkrinWeapon* row = FindZharkrinWeapon(setup.Primary);
    const world::SectionTemplate* hierarchy =
        row != nullptr ? level::FindNamedHierarchy(row->ModelFile, row->Hierarchy) : nullptr;
    // A dynamics block already on the strategy block is reused. On failure it stays there, and
    // both callers flag the whole block for destruction.
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    world::DYNBLOCK* d = block->DynPtr;
    if (d == nullptr) {
        *failure = "FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE";
        return false;
    }
    PlaceNewNPCDynamics(*d, setup.Position);
    GiveNPCDataRow(block, kZharkrinNPCDataRow);
    void* memory = shell::AllocateMem(sizeof(ZharkrinData));
    if (memory == nullptr) {
        *failure = "FAILED TO CREATE BOT: MALLOC FAILURE";
        return false;
    }
    // The record is not yet attached to the block at this point, so it has to be freed here.
    if (hierarchy == nullptr) {
        shell::DeallocateMem(memory);
        *failure = "FAILED TO CREATE BOT: NO HMODEL";
        return false;
    }
    // AllocateMem gives raw memory, so placement new is needed to run the member defaults. The
    // record must be attached straight after, since GetZharkrinData finds it through the block.
    ZharkrinData* z = new (memory) ZharkrinData{};
    block->BehaviourData = z;
    // The personality indexes a table of five rows, so a level value of 9 becomes 4 and a negative
    // one becomes 0.
    z->Personality = std::clamp(setup.Personality, 0, kZharkrinPersonalities - 1);
    const ZharkrinPersonality& p = ZharkrinPersonalityTable[z->Personality];
    z->Energy = p.MaxEnergy;
    block->BehaviourWord1 = p.MaxEnergy;
    z->State = kZharWandering;
    z->StateTimer = ZharkrinRandomTimer();
    z->EngageTimer = 6 * kZharOne;
    z->RunSpeed = p.RunSpeed;
    z->PrimaryWeapon = setup.Primary;
    z->SecondaryWeapon = setup.Secondary;
    z->WantedWeapon = kZharkrinNoWeapon;
    z->Weapon = row;
    InitialiseMovementMonitor(&z->Monitor);
    InitialiseWanderData(&z->Wander);
    InitialiseObstacleAvoidance(block, &z->Avoidance);
    InitialiseWaypointManager(&z->Waypoints);
    z->PathNumber = setup.PathNumber;
    z->PathStep = setup.PathStep;
    // This overrides the wandering state set above. A path number without a step, or the reverse,
    // leaves the Zharkrin wandering.
    if (z->PathNumber != -1 && z->PathStep != -1) z->State = kZharFollowingPath;
    world::CreateHModel(&z->Model, hierarchy);
    // The base sequence is set before the deltas are layered on top of it. The Elevation delta
    // starts at 0x7fff, about the middle of a 16.16 range of one, and HitDelta is added stopped so
    // that no hit reaction plays at birth.
    world::SetHModelSequence(&z->Model, 0, 0, kZharOne);
    if (row->Flags & kZharWeaponElevation)
        if (world::DeltaSequence* e = world::AddDeltaSequence(&z->Model, "Elevation", 13, 4, -1)) e->Timer = 0x7fff;
    if (world::HModelSequenceExists(&z->Model, 13, 10))
        if (world::DeltaSequence* h = world::AddDeltaSequence(&z->Model, "HitDelta", 13, 10, -1))
            h->Flags &= ~world::kDeltaPlaying;
    // The section is looked up in the model just created, so this must follow CreateHModel. It is
    // null if the model has no section of that name.
    z->ElevationSection = ZharkrinSection(*z, row->ElevationSection);
    world::PROVEHMODEL_FAR(&z->Model, block);
    return true;
}

void* CreateFromLevel(StrategyBlock* block, void* setupData) {
    // Level Zharkrins exist only in single player. In a network game the placed block is discarded
    // before any record is built.
    if (NetworkGame()) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    if (setupData == nullptr) return nullptr;
    const auto* record = static_cast<const level::PlacedZharkrinSetup*>(setupData);
    // The kind has to be set before building, because GetZharkrinData gives null for any other
    // kind, and the call below depends on it.
    block->Kind = kZharkrinKind;
    block->ShapeIndex = record->Zero;
    block->Name = record->Name;
    ZharkrinSetup setup;
    setup.Position = record->Position;
    setup.Personality = record->Byte0;
    setup.Primary = CheckedWeapon(record->FirstWeapon, 1, "primary");
    setup.Secondary = CheckedWeapon(record->SecondWeapon, 3, "secondary");
    setup.PathNumber = record->PathNumber;
    setup.PathStep = record->FirstPathIndex;
    CheckedPath(setup.PathNumber, setup.PathStep);
    const char* failure = nullptr;
    if (!BuildZharkrin(block, setup, &failure)) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    ZharkrinData* z = GetZharkrinData(block);
    // Only the target's name is stored here. ResolveZharkrinLinks turns it into a pointer later,
    // and ActivateDormantZharkrin does that itself for a Zharkrin woken during play.
    std::memcpy(z->DeathTargetName.bytes, record->NPCValues, sizeof z->DeathTargetName.bytes);
    z->DeathRequest = record->Value;
    return z;
}

void ResolveZharkrinLinks(StrategyBlock* block) {
    if (ZharkrinData* z = GetZharkrinData(block)) z->DeathTarget = world::FindStrategyBlockByName(&z->DeathTargetName);
}

void TearDownZharkrin(StrategyBlock* block) {
    if (ZharkrinData* z = GetZharkrinData(block)) {
        // The display block points at the model inside the record, so that link is cut before the
        // model is destroyed. The comparison leaves a display block alone if it shows some other
        // model.
        if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &z->Model) block->DisplayPtr->ObHModel = nullptr;
        sound::Sound_StopHandle(&z->VoiceHandle);
        world::DestroyHModel(&z->Model);
    }
}

// Step 4 of the frame: keep, drop or find the target.
void KeepTarget(StrategyBlock* block, ZharkrinData& z, bool near) {
    // The stored name is checked along with the pointer, so a target that fails the check is
    // dropped before anything else here reads it.
    if (z.Target != nullptr && !CheckTargetValid(z.Target, z.TargetName)) z.Target = nullptr;
    // While engaging, a recheck drops the target about half the time. The flag is still set for
    // the next test, so a new choice follows in the same call and may fall on a nearer enemy.
    if (z.Target != nullptr && z.State == kZharEngaging && z.RecheckFlag && ZharkrinRandom16() < 0x7fff)
        z.Target = nullptr;
    // A near Zharkrin without a target searches every frame, a far one only on recheck frames,
    // which spares it the walk over all active blocks.
    if (z.Target == nullptr && (near || z.RecheckFlag)) {
        z.Target = ZharkrinChooseTarget(block);
        if (z.Target != nullptr) z.TargetName = z.Target->Name;
    }
}

ZharkrinTransition RunHandler(StrategyBlock* block, ZharkrinData& z, bool near) {
    switch (z.State) {
    // Engaging and attacking go through the weapon row and need the Zharkrin near. Far away or
    // without a weapon, the answer is a request to hunt.
    case kZharEngaging: return near && z.Weapon != nullptr ? z.Weapon->Engage(block) : kZharToHunt;
    case kZharAttacking: {
        if (!near || z.Weapon == nullptr) return kZharToHunt;
        const ZharkrinTransition t = z.Weapon->Fire(block);
        // Elevation is aimed after the shot, so it follows whatever the Fire function did this
        // frame.
        ZharkrinAimElevation(block);
        return t;
    }
    case kZharSwappingWeapon: {
        const ZharkrinTransition t = ZharkrinSwapWeapon(block);
        if (near) {
            // The swap runs near and far, but the model is kept up differently: near, the
            // elevation is reset, and far, the model is updated without a display block, provided
            // the record still exists.
            ResetZharkrinElevation(block);
        } else if (GetZharkrinData(block) != nullptr) {
            world::PROVEHMODEL_FAR(&z.Model, block);
        }
        return t;
    }
    default: break;
    }
    const ZharkrinHandler handler = ZharkrinStateHandler(z.State, near);
    // With no handler for the state, a near Zharkrin asks to engage (kZharToEngage is 1) and a far
    // one stays as it is.
    if (handler == nullptr) return near ? 1 : 0;
    const ZharkrinTransition t = handler(block);
    // The state is read again after the handler has run, so a handler that has just moved it to
    // dying or self-destructing keeps its elevation.
    if (near && z.State != kZharDying && z.State != kZharSelfDestructing) ResetZharkrinElevation(block);
    return t;
}

}  // namespace

void* InitialiseZharkrinBehaviour(StrategyBlock* block, void* setupData) {
    return CreateFromLevel(block, setupData);
}

void* InitialiseDormantZharkrin(StrategyBlock* block, void* setupData) {
    void* memory = shell::AllocateMem(sizeof(DormantZharkrinData));
    if (memory == nullptr) return nullptr;
    auto* d = new (memory) DormantZharkrinData{};
    // Only the pointer is kept, so the set-up record must stay valid until the placeholder is
    // woken.
    d->Setup = setupData;
    block->BehaviourData = d;
    return d;
}

void ActivateDormantZharkrin(StrategyBlock* block) {
    if (block == nullptr || block->Kind != kDormantZharkrinKind || block->BehaviourData == nullptr) return;
    auto* d = static_cast<DormantZharkrinData*>(block->BehaviourData);
    // The set-up pointer is read before the placeholder is freed, and BehaviourData is cleared so
    // that nothing is left pointing at freed memory. The kind is written after the reset, ready
    // for the normal creation path.
    void* setup = d->Setup;
    shell::DeallocateMem(d);
    block->BehaviourData = nullptr;
    world::ResetStrategyBlock(block);
    block->Kind = kZharkrinKind;
    world::InitialiseBehaviour(block, kZharkrinKind, setup);
    ZharkrinData* z = GetZharkrinData(block);
    // Creation can fail, for instance in a network game, and then there is no record to finish.
    if (z == nullptr) return;
    z->DeathTarget = world::FindStrategyBlockByName(&z->DeathTargetName);
    block->NearFarManaged = 1;
    // If no module contains the position, this is null and ZharkrinBehaviour destroys the block
    // when it next runs.
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, nullptr);
}

StrategyBlock* CreateZharkrinBot(const Vector3& position, int32_t weaponArgument) {
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) {
        player::PostHUDMessage("FAILED TO CREATE BOT: SB CREATION FAILURE");
        return nullptr;
    }
    block->Kind = kZharkrinKind;
    world::AssignNewSBName(block);
    block->ShapeIndex = 0;
    block->NearFarManaged = 1;
    ZharkrinSetup setup;
    setup.Position = position;
    // Argument 1 gives the shoulder cannon of row 2, and any other value gives the armblade of row
    // 1.
    setup.Primary = weaponArgument == 1 ? 2 : 1;
    setup.Secondary = 3;
    const char* failure = nullptr;
    block->ContainingModule = world::FindModuleContainingPoint(position, nullptr);
    // The module is tested only if the build succeeded, so a build failure keeps its own message.
    // Both kinds of failure then share one exit that reports and discards the block.
    if (BuildZharkrin(block, setup, &failure) && block->ContainingModule == nullptr)
        failure = "FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE";
    if (failure != nullptr) {
        player::PostHUDMessage(failure);
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    MakeZharkrinNear(block);
    player::PostHUDMessage("ZHAROBOT CREATED");
    return block;
}

void ZHAROBOT(int32_t weapon) {
    shell::LogServiceCall("ZHAROBOT");
    if (NetworkGame()) {
        player::PostHUDMessage("NO ZHAROBOTS IN MULTIPLAYER MODE");
        return;
    }
    Vector3 at;
    // If no point is found 2000 units ahead, no bot is made and no message is posted.
    if (PointAheadOfPlayer(2000, at)) CreateZharkrinBot(at, weapon);
}

void ZharkrinBehaviour(StrategyBlock* block) {
    ZharkrinData* zp = GetZharkrinData(block);
    if (zp == nullptr || block->DynPtr == nullptr) return;
    ZharkrinData& z = *zp;
    // A Zharkrin outside every module cannot be run, so it is removed before any handler sees it.
    if (block->ContainingModule == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    const bool near = block->DisplayPtr != nullptr;
    ResetWaypointManager(0);
    // The sight flag lasts one frame. Unless it is set again below, ZharkrinNpcSightOf gives null
    // and the renderer draws no sights.
    z.Flags &= ~kZharSightsHit;
    // This must come before RecheckFlag is cleared, because it acts on the flag raised in the
    // previous frame.
    KeepTarget(block, z, near);
    ZharkrinUpdateCloak(&z, block->DynPtr);
    z.RecheckFlag = 0;
    z.RecheckTimer -= shell::FrameTime();
    if (z.RecheckTimer < 0) {
        z.RecheckFlag = 1;
        // The next recheck comes after 32767 to 98302, roughly 0.5 to 1.5 seconds in 16.16. The
        // flag stays up for the rest of this frame and for KeepTarget in the next.
        z.RecheckTimer = ZharkrinRandom16() + 0x7fff;
    }
    // A gibbing request arrives as a nonzero GibValue, filled in through the pointer that the
    // gibbing hook hands out.
    if (z.GibValue != 0) block->Health = 0;
    if (block->DamageFlags & player::kBlockOnFire) {
        player::CauseDamageToObject(block, &player::FireDamageProfile(), shell::FrameTime(), nullptr);
        // The damage may have taken the record away, so it is looked up again before z is used.
        if (GetZharkrinData(block) == nullptr) return;
        // On a recheck frame the fire goes out about half the time, so burning usually ends after
        // a few rechecks.
        if (z.RecheckFlag && ZharkrinRandom16() < 0x7fff) block->DamageFlags &= ~player::kBlockOnFire;
    }
    if (z.State != kZharDying) world::RegenerateHModelSections(&z.Model, 10 * kZharOne);
    const ZharkrinTransition request = RunHandler(block, z, near);
    // A handler can also remove the record, so this test comes before the transition and
    // everything after it.
    if (GetZharkrinData(block) == nullptr) return;
    ZharkrinApplyTransition(block, request);
    if (!near) {
        // A far Zharkrin inside a door module of kind 1 asks that door for state 1 every frame it
        // stays there.
        world::Module* m = block->ContainingModule;
        if (m != nullptr && GetModuleDoorKind(m) == 1)
            if (StrategyBlock* door = world::GetModuleBoundBlock(m)) world::RequestBehaviourState(door, 1, nullptr);
    }
    // The body lasts until the dying timer falls below 1, and the block is then flagged for
    // destruction.
    if (z.State == kZharDying && z.StateTimer < 1) world::FlagStrategyBlockForDestruction(block);
    if (world::DeltaSequence* hit = world::FindDeltaSequence(&z.Model, "HitDelta"))
        if (world::DeltaSequenceComplete(hit)) hit->Flags &= ~world::kDeltaPlaying;
    // The blast comes last, after all other work on the record this frame. The flag is cleared
    // first so that one request sets off one blast.
    if (z.Flags & kZharDetonate) {
        z.Flags &= ~kZharDetonate;
        DetonateZharkrinSelfDestruct(block);
    }
}

void MakeZharkrinNear(StrategyBlock* block) {
    ZharkrinData* z = GetZharkrinData(block);
    // A block that already has a display block is left alone, so repeated calls cannot grant
    // energy or restart the animation.
    if (z == nullptr || block->DisplayPtr != nullptr || block->DynPtr == nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    display->SBptr = block;
    z->AimPoint = {};
    z->ShotCount = 0;
    ResetZharkrinCloak(z);
    const ZharkrinPersonality& p = ZharkrinPersonalityTable[z->Personality];
    // Each return to near restores some energy, capped at the maximum. With personality 0, 300
    // becomes 500, but 700 stops at 800.
    z->Energy = std::min(z->Energy + p.EnergyRegain, p.MaxEnergy);
    block->DynPtr->LinVelocity = {};
    display->ObHModel = &z->Model;
    if (world::DeltaSequence* e = world::FindDeltaSequence(&z->Model, "Elevation")) e->Timer = 0x7fff;
    world::PROVEHMODEL(&z->Model, display);
    z->Crouched = IsInCrouchModule(block);
    SetNPCDisplayExtents(display, 1, z->Crouched);
    display->ObRadius = 1000;
    InitialiseWaypointManager(&z->Waypoints);
    // Recovering has its own pose and other states get a standing or crouched one, tweened over
    // 8192, an eighth of a second. Swapping and self-destructing keep the sequence they were
    // playing.
    if (z->State == kZharRecovering) {
        ZharkrinSetSequence(block, z->Crouched ? 14 : 13, 0, kZharOne, 8192);
    } else if (z->State != kZharSwappingWeapon && z->State != kZharSelfDestructing) {
        ZharkrinSetSequence(block, z->Crouched ? 12 : 11, 0, kZharOne, 8192);
    }
}

void MakeZharkrinFar(StrategyBlock* block) {
    ZharkrinData* z = GetZharkrinData(block);
    if (z == nullptr) return;
    // The link to the model is cut first, so the display block no longer refers to the record when
    // the object goes far.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &z->Model) block->DisplayPtr->ObHModel = nullptr;
    world::MakeObjectFar(block);
    ZeroZharkrinVelocity(block);
    // Swapping and self-destructing keep their running timers, so going far does not restart them.
    // Other states get a fresh random delay.
    if (z->State != kZharSwappingWeapon && z->State != kZharSelfDestructing) z->StateTimer = ZharkrinRandomTimer();
    ResetZharkrinCloak(z);
    // A dying Zharkrin is removed as soon as it goes far instead of playing out its death.
    if (z->State == kZharDying) world::FlagStrategyBlockForDestruction(block);
}

int32_t IsZharkrinTargetKind(const StrategyBlock* b) {
    if (b == nullptr) return 0;
    switch (b->Kind) {
    case 1: case 2: case 3: {
        // Kinds 1 to 3 are enemies only while the game's species is marine or vrask.
        const int32_t species = world::GameState().Species;
        return species == world::kSpeciesMarine || species == world::kSpeciesVrask ? 1 : 0;
    }
    case 4: return IsTargetDead(b) ? 0 : 1;
    case 5: case 6: case 8: case 9: case 10: case 11: case 72: return 1;
    case 19: {
        const auto* data = static_cast<const int32_t*>(b->BehaviourData);
        // The first word of the record decides here: 2 rules the block out, and a block without a
        // record still counts.
        return !IsTargetDead(b) && (data == nullptr || *data != 2) ? 1 : 0;
    }
    // A network ghost counts only if it stands in for kind 72.
    case 40: return net::GhostedKind(b) == 72 ? 1 : 0;
    case 66: return b->BehaviourWord1 == 0 || b->BehaviourWord1 == 2 ? 1 : 0;
    default: return 0;
    }
}

StrategyBlock* ZharkrinChooseTarget(StrategyBlock* block) {
    if (block == nullptr || block->DynPtr == nullptr) return nullptr;
    StrategyBlock* player = player::PlayerStrategyBlock();
    const world::Module* from =
        world::FindModuleContainingPoint(block->DynPtr->Position, player != nullptr ? player->ContainingModule : nullptr);
    const bool near = block->DisplayPtr != nullptr;
    const shell::Matrix3& o = block->DynPtr->OrientMat;
    StrategyBlock* best = nullptr;
    // The starting value is also the search range: a block at 65536 or more is never chosen. Among
    // equal distances, the first one found wins.
    int32_t bestDistance = 65536;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* c = world::ActiveStrategyBlock(i);
        if (c == block || c->DynPtr == nullptr) continue;
        const Vector3 v{c->DynPtr->Position.x - block->DynPtr->Position.x,
                        c->DynPtr->Position.y - block->DynPtr->Position.y,
                        c->DynPtr->Position.z - block->DynPtr->Position.z};
        // In front: along the NPC's facing (the third row of its matrix).
        const int64_t ahead = (int64_t(v.x) * o.m31 + int64_t(v.y) * o.m32 + int64_t(v.z) * o.m33) >> 16;
        // Blocks behind are skipped, while one exactly to the side gives 0 and passes. These cheap
        // tests come before the visibility checks further down.
        if (ahead < 0 || !IsZharkrinTargetKind(c)) continue;
        const int32_t distance = shell::ApproximateMagnitude(v);
        if (distance >= bestDistance || IsTargetDead(c)) continue;
        // Near, the Zharkrin needs an actual view of the candidate. Far, it is enough that the
        // candidate's module is visible from its own, so a missing module on either side rules the
        // candidate out.
        if (near) {
            if (!NPCCanSeeTarget(block, c)) continue;
        } else if (from == nullptr || c->ContainingModule == nullptr ||
                   !world::IsModuleVisibleFromModule(from, c->ContainingModule)) {
            continue;
        }
        best = c;
        bestDistance = distance;
    }
    return best;
}

const ZharkrinSights* ZharkrinNpcSightOf(const StrategyBlock* block) {
    const ZharkrinData* z = GetZharkrinData(block);
    // The pointer leads into the record itself, so it should be used at once and not kept.
    return z != nullptr && (z->Flags & kZharSightsHit) ? &z->Sights : nullptr;
}

int32_t ZharkrinCloakLevel(const StrategyBlock* block) {
    const ZharkrinData* z = GetZharkrinData(block);
    return z != nullptr ? z->CloakLevel : 0;
}

void RegisterZharkrinKinds() {
    world::BehaviourKindHooks hooks;
    hooks.create = InitialiseZharkrinBehaviour;
    hooks.resolveLinks = ResolveZharkrinLinks;
    hooks.perFrame = ZharkrinBehaviour;
    hooks.makeNear = MakeZharkrinNear;
    hooks.makeFar = MakeZharkrinFar;
    hooks.tearDown = TearDownZharkrin;
    // The hook hands out the address of GibValue, which ZharkrinBehaviour turns into zero health
    // on its next run.
    hooks.gibbing = [](StrategyBlock* b) {
        ZharkrinData* z = GetZharkrinData(b);
        return z != nullptr ? world::PendingGibbing{&z->GibValue, z->Model.RootSection} : world::PendingGibbing{};
    };
    hooks.save = SaveZharkrinBehaviour;
    hooks.load = LoadZharkrinBehaviour;
    hooks.checkSave = CheckZharkrinSave;
    world::RegisterBehaviourKindHooks(kZharkrinKind, hooks);

    world::BehaviourKindHooks dormant;
    dormant.create = InitialiseDormantZharkrin;
    // Any request wakes the placeholder, whatever state or sender it carries. No per-frame hook is
    // set for this kind, so it does nothing until then.
    dormant.request = [](StrategyBlock* b, int32_t, int32_t, StrategyBlock*) { ActivateDormantZharkrin(b); };
    dormant.load = LoadZharkrinBehaviour;
    dormant.checkSave = CheckZharkrinSave;
    world::RegisterBehaviourKindHooks(kDormantZharkrinKind, dormant);

    // The current imports are fetched, two entries replaced and the set stored again, so entries
    // made by other code survive.
    render::RenderImports imports = render::GetRenderImports();
    imports.npcCloakLevel = ZharkrinCloakLevel;
    imports.zharkrinNpcSight = [](const StrategyBlock* b, bool& onPlayer, Vector3& muzzle,
                                  render::ZharkrinSightRecord& dots) {
        const ZharkrinSights* s = ZharkrinNpcSightOf(b);
        // On false, the renderer's outputs are left untouched.
        if (s == nullptr) return false;
        onPlayer = s->HitPlayer != 0;
        muzzle = s->Muzzle;
        for (int i = 0; i < 3; ++i) {
            dots.EndPoints[i] = s->Points[i];
            dots.Normals[i] = s->Normals[i];
        }
        dots.Shown = 1;
        return true;
    };
    render::SetRenderImports(imports);
}

}  // namespace kov::npc
