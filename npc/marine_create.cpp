/*
 * Turns a strategy block into a working marine, moves it between a near form with a display block
 * and a far form without one, and supplies the hooks for both kinds. Level records, generators and
 * the console each fill a MarineSetup for BuildMarine, which attaches the dynamics block and the
 * MarineData that later calls fetch with GetMarineData. The callers here then apply a shape set
 * and after it the mission, because setting a mission enters its first state and needs weapon,
 * model and path in place. When BuildMarine returns false, they flag the block for destruction.
 */
#include "npc/marine_create.h"

#include <cstring>
#include <new>
#include <string_view>

#include "level/rif_library.h"
#include "level/setup_records.h"
#include "npc/marine_behaviour.h"
#include "npc/marine_damage.h"
#include "npc/marine_data.h"
#include "npc/marine_fire.h"
#include "npc/marine_save.h"
#include "npc/npc_generators.h"
#include "npc/marine_states.h"
#include "npc/far_locations.h"
#include "npc/module_paths.h"
#include "npc/npc_parameters.h"
#include "player/hud_gadgets.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "sound/sound_system.h"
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

// Constructs the data with placement new in memory from AllocateMem, so it has to go back through
// DeallocateMem and not through delete. Null when the allocation fails.
MarineData* NewMarineData() {
    void* memory = shell::AllocateMem(sizeof(MarineData));
    return memory != nullptr ? new (memory) MarineData{} : nullptr;
}

// A null name or a model without a root section gives null, so weapon rows may leave section names
// out. Call it only once the model has been created.
world::HModelSection* Section(MarineData& m, const char* name) {
    return name != nullptr && m.Model.RootSection != nullptr ? world::GetSectionByName(m.Model.RootSection, name)
                                                             : nullptr;
}

// Returns null on every path, so the result says nothing about success; the marine is reached
// through the block. In a network game the block is flagged for destruction instead of being
// built.
void* CreateFromLevel(StrategyBlock* block, void* setupData, int32_t kind) {
    if (setupData == nullptr) return nullptr;
    if (NetworkGame()) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    const auto* record = static_cast<const level::PlacedMarineSetup*>(setupData);
    block->Kind = kind;
    block->ShapeIndex = record->Zero;
    block->Name = record->Name;
    MarineSetup setup;
    setup.Position = record->Position;
    setup.WatchPoint = record->LookPoint;
    setup.Mission = record->Mission;
    // A non-combatant carries nothing, whatever the record names.
    setup.WeaponId = record->Mission == kMissionNonCombatant ? 9 : record->Variety;
    setup.PathIndex = record->PathNumber;
    setup.PathPosition = record->FirstPathIndex;
    const char* failure = nullptr;
    if (!BuildMarine(block, setup, &failure)) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    MarineData* m = GetMarineData(block);
    // The length comes from the destination, so NPCValues must hold at least that many bytes. Only
    // the name is kept here; ResolveMarineLinks looks up the block it belongs to.
    std::memcpy(m->DeathTargetName.bytes, record->NPCValues, sizeof m->DeathTargetName.bytes);
    m->DeathRequest = record->Value;
    ApplyMarineShapeSet(block, record->Byte0);
    // A weapon row without a Fire entry makes the marine a non-combatant, whatever mission the
    // record asks for.
    SetMarineMission(block, m->Weapon->Fire != nullptr ? record->Mission : kMissionNonCombatant);
    return nullptr;
}

}  // namespace

bool BuildMarine(StrategyBlock* block, const MarineSetup& setup, const char** failure) {
    const MarineWeaponData* row = FindMarineWeaponData(setup.WeaponId);
    // An id from a level or a save that no row has would make a marine of the end row.
    if (!IsMarineWeaponRow(row)) {
        *failure = "FAILED TO CREATE BOT: NO HMODEL";
        return false;
    }
    const world::SectionTemplate* hierarchy = level::FindNamedHierarchy(row->ModelRif, row->Hierarchy);
    // A dynamics block that is already attached is reused. One attached here stays on the strategy
    // block if a later step fails.
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    world::DYNBLOCK* d = block->DynPtr;
    if (d == nullptr) {
        *failure = "FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE";
        return false;
    }
    PlaceNewNPCDynamics(*d, setup.Position);
    block->ContainingModule = world::FindModuleContainingPoint(setup.Position, nullptr);

    MarineData* m = NewMarineData();
    if (m == nullptr) {
        *failure = "FAILED TO CREATE BOT: MALLOC FAILURE";
        return false;
    }
    // From here to the assignment of BehaviourData the new data belongs to this function alone, so
    // each failing exit has to free it.
    if (hierarchy == nullptr) {
        shell::DeallocateMem(m);
        *failure = "FAILED TO CREATE BOT: NO HMODEL";
        return false;
    }
    if (block->ContainingModule == nullptr) {
        shell::DeallocateMem(m);
        *failure = "FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE";
        return false;
    }
    // Ownership passes to the block here. No step below can fail the build, which keeps the exits
    // above simple; a new check that returns false belongs before this line.
    block->BehaviourData = m;
    block->BehaviourWord1 = 30;
    InitialiseMovementMonitor(&m->Monitor);
    InitialiseWanderData(&m->Wander);
    InitialiseObstacleAvoidance(block, &m->Avoidance);
    InitialiseWaypointManager(&m->Waypoints);
    // The random part is 0 to 7, so the timer starts between 24/16 and 31/16 of a second, 1.5 to
    // about 1.94. Marines made together therefore don't all act on the same frame.
    m->StateTimer = (24 + (shell::FastRandom() & 7)) * kOneSecond / 16;
    m->ReservedFlags &= ~0xfu;
    m->GuardPost = setup.Position;
    m->WatchPoint = setup.WatchPoint;
    m->PathIndex = setup.PathIndex;
    m->PathPosition = setup.PathPosition;
    m->Weapon = row;
    // The android flag wins over the soldier flag here, while the parameter row below looks at the
    // soldier flag alone. A weapon row with both flags gets data row 26 and parameter row 2.
    const int32_t npcRow = (row->Flags & kMarineWeaponAndroid) ? 26 : (row->Flags & kMarineWeaponSoldier) ? 5 : 0;
    GiveNPCDataRow(block, npcRow);
    m->ClipRounds = row->Clip;
    // Gives each marine its own pace: 57344 to 73727, which is 7/8 to just under 9/8 of 65536.
    // Acceleration gets a separate roll, so a fast marine may still be slow to start.
    m->SpeedFactor = 57344 + (shell::FastRandom() & 0x3fff);
    m->AccelerationFactor = 57344 + (shell::FastRandom() & 0x3fff);
    if (const NPCParameterRow* p = FindNPCParameters((row->Flags & kMarineWeaponSoldier) ? 2 : 6)) {
        m->Speed = shell::MultiplyFixed(p->Speed, m->SpeedFactor);
        m->Acceleration = shell::MultiplyFixed(p->Acceleration, m->AccelerationFactor);
    }
    // The model must exist before the delta sequences are added and before Section looks up the
    // muzzle and the gun, since both work on it.
    world::CreateHModel(&m->Model, hierarchy);
    world::SetHModelSequence(&m->Model, 5, 0, kOneSecond);
    if (row->Flags & kMarineWeaponElevation)
        if (world::DeltaSequence* e = world::AddDeltaSequence(&m->Model, "Elevation", 7, 4, -1)) e->Timer = 0x7fff;
    if (row->ModelRif != nullptr && std::string_view(row->ModelRif) == "hnpcmarine" && MarineHasSequence(*m, 7, 16))
        if (world::DeltaSequence* h = world::AddDeltaSequence(&m->Model, "HitDelta", 7, 16, kOneSecond / 4))
            world::SetDeltaSequenceActive(h, 0);
    // Every minigun marine spins its barrels, not only the bot.
    if (row->Id == 5 && MarineHasSequence(*m, 7, 33))
        if (world::DeltaSequence* g = world::AddDeltaSequence(&m->Model, "Minigun", 7, 33, kOneSecond / 8))
            g->Flags &= ~world::kDeltaPlaying;
    m->MuzzleSection = Section(*m, row->MuzzleSectionName);
    m->GunSection = Section(*m, row->GunSectionName);
    m->Android = (row->Flags & kMarineWeaponAndroid) ? 1 : 0;
    // Spreads the pitch over -128 to 127.
    m->VoicePitch = (shell::FastRandom() & 0xff) - 128;
    SetMarineExpression(block, 0);
    m->WantedExpression = 0;
    m->BlinkTime = -1;
    world::PROVEHMODEL_FAR(&m->Model, block);
    return true;
}

void* InitialiseMarineBehaviour(StrategyBlock* block, void* setupData) {
    return CreateFromLevel(block, setupData, 9);
}

void* InitialiseMarineKind10Behaviour(StrategyBlock* block, void* setupData) {
    return CreateFromLevel(block, setupData, 10);
}

// Leaves quietly in a network game or when the generator has no dynamics block, whose position the
// marine takes over.
void CreateGeneratedMarine(StrategyBlock* generator, int32_t weaponId) {
    if (NetworkGame() || generator == nullptr || generator->DynPtr == nullptr) return;
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return;
    block->Kind = 9;
    world::AssignNewSBName(block);
    block->ShapeIndex = generator->ShapeIndex;
    block->NearFarManaged = 1;
    MarineSetup setup;
    setup.Position = generator->DynPtr->Position;
    setup.WatchPoint = setup.Position;
    setup.WeaponId = weaponId;
    GetGeneratorPath(generator, setup.PathIndex, setup.PathPosition);
    // A patrol needs both a path and a position on it. Path 4 with position -1, for example, falls
    // back to the default mission.
    setup.Mission = setup.PathIndex != -1 && setup.PathPosition != -1 ? kMissionPathPatrol : kMissionDefault;
    const char* failure = nullptr;
    if (!BuildMarine(block, setup, &failure)) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    GetMarineData(block)->Generator = generator;
    ApplyMarineShapeSet(block, 0);
    SetMarineMission(block, GetMarineData(block)->Weapon->Fire != nullptr ? setup.Mission : kMissionNonCombatant);
}

// Of the 65536 rolls, 8192 give id 2 (one in eight), 13653 give id 1, 21845 give id 0 and 21846
// give id 6 (about a third each). If the level lacks the chosen model's hierarchy, id 0 is
// returned without a check of its own.
int32_t ChooseRandomMarineWeapon() {
    const int32_t r = shell::FastRandom() & 0xffff;
    const int32_t id = r <= 8191 ? 2 : r <= 21844 ? 1 : r < 43690 ? 0 : 6;
    const MarineWeaponData* row = FindMarineWeaponData(id);
    return level::FindNamedHierarchy(row->ModelRif, row->Hierarchy) != nullptr ? id : 0;
}

// Does not test for a network game itself; MARINEBOT does so before calling.
StrategyBlock* CreateMarineBot(const Vector3& position, int32_t weaponArgument) {
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) {
        player::PostHUDMessage("FAILED TO CREATE BOT: SB CREATION FAILURE");
        return nullptr;
    }
    block->Kind = 9;
    world::AssignNewSBName(block);
    block->ShapeIndex = 0;
    block->NearFarManaged = 1;
    MarineSetup setup;
    setup.Position = position;
    setup.WatchPoint = position;
    // The argument counts from one, so 6 gives weapon id 5. Anything outside 1 to 19, including 0,
    // means a random weapon.
    setup.WeaponId = weaponArgument >= 1 && weaponArgument <= 19 ? weaponArgument - 1 : ChooseRandomMarineWeapon();
    setup.Mission = kMissionDefault;
    const char* failure = nullptr;
    if (!BuildMarine(block, setup, &failure)) {
        player::PostHUDMessage(failure);
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    ApplyMarineShapeSet(block, shell::FastRandom() & 0xffff);
    SetMarineMission(block, GetMarineData(block)->Weapon->Fire != nullptr ? kMissionDefault : kMissionNonCombatant);
    MakeMarineNear(block);
    player::PostHUDMessage("MARINEBOT CREATED");
    return block;
}

void MARINEBOT(int32_t weapon) {
    shell::LogServiceCall("MARINEBOT");
    if (NetworkGame()) {
        player::PostHUDMessage("NO MARINEBOTS IN MULTIPLAYER MODE");
        return;
    }
    Vector3 at;
    if (PointAheadOfPlayer(2000, at)) CreateMarineBot(at, weapon);
}

// Needs the weapon row that BuildMarine sets. The entries end at one with a null section name, and
// entries for sections this model lacks are skipped.
void ApplyMarineShapeSet(StrategyBlock* block, int32_t index) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr || m->Weapon->ModelRif == nullptr) return;
    const level::ShapeSetCollection* set = level::ChooseShapeSetCollection(m->Weapon->ModelRif, index);
    if (set == nullptr || set->Entries == nullptr) return;
    m->ShapeSetFlag = set->Flags & 1;
    m->VoiceSet = set->Value;
    for (const level::AlternateShapeEntry* e = set->Entries; e->SectionName != nullptr; ++e) {
        world::HModelSection* s = Section(*m, e->SectionName);
        if (s == nullptr) continue;
        s->ShapeIndex = e->ShapeIndex;
        s->Shape = e->Shape;
        s->AltShapeCollection = e->CollectionIndex;
        // Comes after the new shape is stored, because the animation blocks are made for the
        // section as it now stands.
        world::CreateSectionTxAnimBlocks(s);
    }
}

void MakeMarineNear(StrategyBlock* block) {
    MarineData* m = GetMarineData(block);
    // A marine that already has a display block is near, so a second call changes nothing.
    if (m == nullptr || block->DisplayPtr != nullptr) return;
    // The limit on near NPCs applies to kind 9 only; kind 10 is exempt.
    if (block->Kind == 9 && CountNearNPCs() >= 8) {
        world::FlagStrategyBlockForDestruction(block);
        GiveGeneratorASpawn();
    }
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    display->ObHModel = &m->Model;
    m->AimPoint = {};
    block->DynPtr->LinVelocity = {};
    CentreMarineElevation(block);
    InitialiseWaypointManager(&m->Waypoints);
    world::PROVEHMODEL(&m->Model, display);
    m->Crouching = IsInCrouchModule(block);
    if (m->State == kMarineFiring) EnterMarineFiring(block);
    display->ObRadius = 1000;
    display->ObExtents = {450, -450, 0, -1200, 450, -450};
    m->LookPointValid = 0;
    // Changes the mission number alone, without SetMarineMission, so the current state carries on.
    if (m->Mission == kMissionIdle) m->Mission = kMissionDefault;
    if (m->Mission == kMissionPathPatrol && m->State == kMarinePatrolling) m->Wander.ModuleIndex = -1;
    m->FallSpeed = -1;
}

void MakeMarineFar(StrategyBlock* block) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr) return;
    // The model is a member of MarineData and outlives the display block, so the link is cut
    // before the block goes.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &m->Model) block->DisplayPtr->ObHModel = nullptr;
    world::MakeObjectFar(block);
    m->StateTimer = (24 + (shell::FastRandom() & 7)) * kOneSecond / 16;
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
    RemoveMuzzleFlash(m->MuzzleFlash);
    m->MuzzleFlash = nullptr;
    sound::Sound_StopHandle(&m->WeaponSound);
    sound::Sound_StopHandle(&m->VoiceSound);
}

void ChangeMarineMission(StrategyBlock* block, int32_t on, int32_t parameter, StrategyBlock*) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr || !on) return;
    // The shift puts the parameter's lowest bit at bit 1, which must be set for the request to
    // count. The code is then bits 8 to 15 and the path bits 16 to 23. Parameter 98817 becomes
    // 0x30403: code 4, path 3.
    const uint32_t word = (static_cast<uint32_t>(parameter) << 1) | 1u;
    if (!(word & 2u) || m->Mission == kMissionNonCombatant || m->Mission == kMissionBurning) return;
    const int32_t code = static_cast<int32_t>((word >> 8) & 0xff);
    int32_t mission = kMissionIdle;
    // Any accepted request drops the old path, and only code 4 sets a new one. Codes without a
    // case leave the mission idle.
    m->PathIndex = -1;
    m->PathPosition = -1;
    switch (code) {
    case 1: mission = kMissionDefault; break;
    case 2: {
        mission = kMissionGuard;
        world::Module* post = world::FindModuleContainingPoint(m->GuardPost, block->ContainingModule);
        m->GuardModule = post != nullptr ? post->AIModulePtr : nullptr;
        break;
    }
    case 3: mission = kMissionLocalGuard; break;
    case 4: {
        const int32_t path = static_cast<int32_t>((word >> 16) & 0xff);
        // A path the level does not have leaves the marine on its default mission.
        if (FindModulePathCount(path) <= 0) {
            mission = kMissionDefault;
            break;
        }
        const int32_t position = FindModuleInPath(path, block->ContainingModule);
        mission = kMissionPathPatrol;
        m->PathIndex = path;
        // When the marine's module is not on the path, the patrol starts from position 0.
        m->PathPosition = position >= 0 ? position : 0;
        break;
    }
    default: break;
    }
    SetMarineMission(block, mission);
}

// Kept apart from creation because the named block may not exist yet when the marine is made.
void ResolveMarineLinks(StrategyBlock* block) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr) return;
    m->DeathTarget = world::FindStrategyBlockByName(&m->DeathTargetName);
}

void RegisterMarineKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = InitialiseMarineBehaviour;
    hooks.resolveLinks = ResolveMarineLinks;
    hooks.perFrame = MarineBehaviour;
    hooks.request = ChangeMarineMission;
    hooks.makeNear = MakeMarineNear;
    hooks.makeFar = MakeMarineFar;
    // Detaches the model from the display block before destroying it, so the display is not left
    // pointing at a dead model. The flash and both sounds are released first.
    hooks.tearDown = [](StrategyBlock* b) {
        if (MarineData* m = GetMarineData(b)) {
            if (b->DisplayPtr != nullptr && b->DisplayPtr->ObHModel == &m->Model) b->DisplayPtr->ObHModel = nullptr;
            RemoveMuzzleFlash(m->MuzzleFlash);
            m->MuzzleFlash = nullptr;
            sound::Sound_StopHandle(&m->WeaponSound);
            sound::Sound_StopHandle(&m->VoiceSound);
            world::DestroyHModel(&m->Model);
        }
    };
    hooks.gibbing = [](StrategyBlock* b) {
        MarineData* m = GetMarineData(b);
        // The result points into MarineData, so it is good only while that data lives; a block
        // without data gives an empty one.
        return m != nullptr ? world::PendingGibbing{&m->GibValue, m->Model.RootSection} : world::PendingGibbing{};
    };
    hooks.save = SaveMarineBehaviour;
    hooks.load = LoadMarineBehaviour;
    hooks.checkSave = CheckMarineSave;
    world::RegisterBehaviourKindHooks(9, hooks);
    // Both kinds share every hook except create, so a change to any other hook above affects kind
    // 10 as well.
    hooks.create = InitialiseMarineKind10Behaviour;
    world::RegisterBehaviourKindHooks(10, hooks);
}

}  // namespace kov::npc
