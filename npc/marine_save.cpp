/*
 * Turns a live marine into one fixed-size save block and back, and does the same for the state the
 * squad shares. Both directions of a marine go through MarineSave, a flat copy in which pointers
 * have become names, ids and module indices. Saving fills that copy, writes it through Describe,
 * then adds the model and the two sounds. Loading first parses and checks the whole block, then
 * finds the marine by name or builds it anew, and copies the values in. The model and sounds must
 * be read in the order they were written.
 */
#include "npc/marine_save.h"

#include <cstdlib>

#include "npc/marine_create.h"
#include "npc/marine_data.h"
#include "objects/debris.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/hmodel_save.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_game.h"
#include "world/save_stream.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

// The block's values as they stand in it, between the header and the damage words.
struct MarineSave {
    // The header, the damage words and the dynamics image have read and write calls of their own,
    // so Describe leaves these three members out.
    world::StrategyBlockSaveHeader header;
    int32_t words1[3] = {};  // reserved, BurstShots, reserved
    int32_t state = 0, previousState = 0, mission = 0;
    Vector3 guardPost, watchPoint;
    int32_t speed = 0, acceleration = 0, speedFactor = 0, accelerationFactor = 0, lookTimer = 0;
    Vector3 suspectPoint;
    int32_t suspect[6] = {};  // timer, previous, from squad, sight state, look point valid, fall speed
    int32_t pathIndex = -1, pathPosition = -1, stateTimer = 0, stateFlag = 0;
    Vector3 aimPoint;
    int32_t reservedFlags = 0;
    int32_t wanderIndex = -1;
    Vector3 navigationPoint;
    int32_t crouching = 0, hitStreak = 0;
    int32_t words2[19] = {};
    int32_t modules[4] = {-1, -1, -1, -1};
    world::SBName targetName, generatorName;
    int32_t weaponId = -1;
    // A whole StrategyBlock serves here just to hold the damage words between parsing and copying
    // them to the live block; saving writes them straight from the live block.
    StrategyBlock damage;
    world::DYNBLOCK dynamics;
};

// One description for both directions: the writer and the reader walk the same fields in order.
template <typename Io>
void Describe(Io& io, MarineSave& s) {
    // The order of these calls is the layout of the saved bytes: 64 words and two names. A field
    // added, dropped or moved here makes existing saves unreadable, and a change of length must be
    // matched in kMarineSaveSize.
    for (int32_t& w : s.words1) io.Word(w);
    io.Word(s.state);
    io.Word(s.previousState);
    io.Word(s.mission);
    io.Vec(s.guardPost);
    io.Vec(s.watchPoint);
    io.Word(s.speed);
    io.Word(s.acceleration);
    io.Word(s.speedFactor);
    io.Word(s.accelerationFactor);
    io.Word(s.lookTimer);
    io.Vec(s.suspectPoint);
    for (int32_t& w : s.suspect) io.Word(w);
    io.Word(s.pathIndex);
    io.Word(s.pathPosition);
    io.Word(s.stateTimer);
    io.Word(s.stateFlag);
    io.Vec(s.aimPoint);
    io.Word(s.reservedFlags);
    io.Word(s.wanderIndex);
    io.Vec(s.navigationPoint);
    io.Word(s.crouching);
    io.Word(s.hitStreak);
    for (int32_t& w : s.words2) io.Word(w);
    for (int32_t& w : s.modules) io.Word(w);
    io.Name(s.targetName);
    io.Name(s.generatorName);
    io.Word(s.weaponId);
}

// Takes its values by non-const reference so that Describe can call it exactly as it calls Reader;
// the values themselves are left unchanged.
struct Writer {
    shell::ByteWriter& w;
    void Word(int32_t& v) { w.I32(v); }
    void Vec(Vector3& v) { w.I32(v.x), w.I32(v.y), w.I32(v.z); }
    void Name(world::SBName& n) { w.Bytes(n.bytes, sizeof n.bytes); }
};

// Overwrites the fields it is given. The comma operator fixes the reading order x, y, z, which has
// to match Writer.
struct Reader {
    shell::ByteReader& r;
    void Word(int32_t& v) { v = r.I32(); }
    void Vec(Vector3& v) { v.x = r.I32(), v.y = r.I32(), v.z = r.I32(); }
    void Name(world::SBName& n) { r.Bytes(n.bytes, sizeof n.bytes); }
};

// The marine's own fields in the block's order (the 19 words after HitStreak).
template <typename F>
void EachWord(MarineData& m, F f) {
    // Pointers to the live fields let one table serve both ways: the save's callback copies each
    // word out, the load's copies it in. The place in this table is the place in the saved block,
    // so reordering it changes the format. Wounds travels as raw bits.
    int32_t* words[19] = {&m.GibValue, reinterpret_cast<int32_t*>(&m.Wounds), &m.Tick, &m.TickTimer,
                          &m.WeaponAccumulator, &m.PreviousAccumulator, &m.ClipRounds, &m.ShotsFired,
                          &m.ShapeSetFlag, &m.Android, &m.Skill, &m.Courage, &m.VoiceSet, &m.VoicePitch,
                          &m.AimHigh, &m.Expression, &m.WantedExpression, &m.BlinkTime, &m.SpottedPlayer};
    for (int i = 0; i < 19; ++i) f(i, *words[i]);
}

// Passes when each word lies in -65536..65536, which is -1.0 to 1.0 in 16.16 fixed point: 65536
// passes, 65537 fails. It looks at single components, not at the length of a vector.
bool UnitWords(std::initializer_list<int32_t> words) {
    for (int32_t w : words)
        if (w < -65536 || w > 65536) return false;
    return true;
}

// -1 stands for no module. Other indices are measured against the level loaded now, so an index of
// 40 fails in a level of 40 modules.
bool ValidModuleIndex(int32_t i) {
    return i == -1 || (i >= 0 && i < world::NumAIModules());
}

// Returns null on success, else the reason as text. The copy is filled before its values are
// judged, so a caller must not use it after a failure.
const char* ReadMarineSave(std::span<const uint8_t> bytes, MarineSave& s) {
    shell::ByteReader r(bytes);
    if (!objects::ReadSizedSaveHeader(r, bytes, kMarineSaveSize, s.header)) return "a marine block not of 640 bytes";
    Reader reader{r};
    Describe(reader, s);
    objects::ReadBlockDamageWords(r, &s.damage);
    // The value checks start only once the block is known to have been read to its end.
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a marine block cut short";
    if (!IsMarineKind(s.header.Kind)) return "a marine block of a kind that is no marine";
    if (s.state < 0 || s.state >= kMarineStateCount) return "a marine block with a state outside 0..17";
    if (s.mission < 0 || s.mission > kMissionBurning) return "a marine block with a mission outside 0..6";
    // -1 is a marine with no weapon. Another id must lead to a marine weapon row, because the load
    // stores what FindMarineWeaponData returns and then reads section names from it.
    if (s.weaponId != -1 && !IsMarineWeaponRow(FindMarineWeaponData(s.weaponId)))
        return "a marine block with a weapon id no weapon row has";
    for (int32_t i : s.modules)
        if (!ValidModuleIndex(i)) return "a marine block naming an AI module the level does not have";
    if (s.pathIndex < -1 || s.pathIndex > 255 || s.pathPosition < -1)
        return "a marine block with a patrol path out of range";
    const world::DYNBLOCK& d = s.dynamics;
    // Type and gravity mode are held to the range the dynamics defines before the load passes them
    // on to RestoreSavedDynamics.
    if (d.DynamicsType < world::kDynamicsNoCollision || d.DynamicsType > world::kDynamicsOrientedBox)
        return "a marine block with a collision type the dynamics does not have";
    if (d.GravityMode < 0 || d.GravityMode > world::kGravitySurfaceFollowing)
        return "a marine block with a gravity mode the dynamics does not have";
    const shell::Matrix3& m = d.OrientMat;
    const Vector3& g = d.GravityDirection;
    if (!UnitWords({m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33, g.x, g.y, g.z}))
        return "a marine block whose orientation or gravity is not made of unit vectors";
    if (d.Mass < 0 || d.CollisionRadius < 0) return "a marine block with a negative mass or radius";
    return nullptr;
}

// Turns a saved index back into a pointer, a negative one into null. The index is expected to have
// passed ValidModuleIndex.
world::AIModule* ModuleAt(int32_t index) {
    return index >= 0 ? world::GetAIModuleByIndex(index) : nullptr;
}

// Gives null when the weapon row names no section or the model has no root, so the load can store
// the result without a test of its own.
world::HModelSection* SectionNamed(MarineData& m, const char* name) {
    return name != nullptr && m.Model.RootSection != nullptr ? world::GetSectionByName(m.Model.RootSection, name)
                                                             : nullptr;
}

}  // namespace

// Writes nothing at all for a block without marine data or dynamics, so the model and sounds never
// stand in the save without their marine block.
void SaveMarineBehaviour(StrategyBlock* block) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr || block->DynPtr == nullptr) return;
    MarineSave s;
    s.words1[0] = m->ReservedWord1;
    s.words1[1] = m->BurstShots;
    s.words1[2] = m->ReservedWord2;
    s.state = m->State;
    s.previousState = m->PreviousState;
    s.mission = m->Mission;
    s.guardPost = m->GuardPost;
    s.watchPoint = m->WatchPoint;
    s.speed = m->Speed;
    s.acceleration = m->Acceleration;
    s.speedFactor = m->SpeedFactor;
    s.accelerationFactor = m->AccelerationFactor;
    s.lookTimer = m->LookTimer;
    s.suspectPoint = m->SuspectPoint;
    // The load takes these by position, entry 0 as SuspectTimer through entry 5 as FallSpeed, so
    // both lists must change together.
    const int32_t suspect[6] = {m->SuspectTimer, m->PreviousSuspectTimer, m->SuspectFromSquad,
                                m->SightState,   m->LookPointValid,       m->FallSpeed};
    std::copy(std::begin(suspect), std::end(suspect), s.suspect);
    s.pathIndex = m->PathIndex;
    s.pathPosition = m->PathPosition;
    s.stateTimer = m->StateTimer;
    s.stateFlag = m->StateFlag;
    s.aimPoint = m->AimPoint;
    s.reservedFlags = static_cast<int32_t>(m->ReservedFlags);
    s.wanderIndex = m->Wander.ModuleIndex;
    s.navigationPoint = m->Wander.Point;
    s.crouching = m->Crouching;
    s.hitStreak = m->HitStreak;
    EachWord(*m, [&s](int i, int32_t& w) { s.words2[i] = w; });
    // Addresses do not outlast the session, so modules are kept as indices with -1 for null;
    // ModuleAt reverses this.
    s.modules[0] = m->CurrentAIModule != nullptr ? world::GetAIModuleIndex(m->CurrentAIModule) : -1;
    s.modules[1] = m->RouteModule != nullptr ? world::GetAIModuleIndex(m->RouteModule) : -1;
    s.modules[2] = m->GuardModule != nullptr ? world::GetAIModuleIndex(m->GuardModule) : -1;
    s.modules[3] = m->FleeTargetModule != nullptr ? world::GetAIModuleIndex(m->FleeTargetModule) : -1;
    // The name is taken only while Target is set. MarineTargetVisible can clear Target and leave
    // TargetName behind, and that leftover must not be saved as a target.
    s.targetName = m->Target != nullptr ? m->TargetName : world::SBName{};
    s.generatorName = m->Generator != nullptr ? m->Generator->Name : world::SBName{};
    s.weaponId = m->Weapon != nullptr ? m->Weapon->Id : -1;

    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kMarineSaveSize, block->Kind, block->Name);
    Writer writer{w};
    Describe(writer, s);
    objects::WriteBlockDamageWords(w, block);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    world::SaveHModel(&m->Model);
    sound::Sound_Save(m->WeaponSound);
    sound::Sound_Save(m->VoiceSound);
}

// Runs the same parse as the load into a copy that is thrown away, so both judge a block by the
// same rules and no live marine changes.
const char* CheckMarineSave(std::span<const uint8_t> saveBlock) {
    MarineSave s;
    return ReadMarineSave(saveBlock, s);
}

// Nothing live is touched until ReadMarineSave has accepted the whole block, so a refused one
// leaves the marine as it was. A marine not found by name is built first, then receives the saved
// values like one that was already there.
void LoadMarineBehaviour(std::span<const uint8_t> saveBlock) {
    MarineSave s;
    if (ReadMarineSave(saveBlock, s) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    // A block that bears the name but is of another kind, or has no marine data, is left alone.
    if (block != nullptr && (block->Kind != s.header.Kind || GetMarineData(block) == nullptr)) return;
    if (block == nullptr) {
        // Made during play (a generator's or a bot): made again where it was.
        if (world::FindModuleContainingPoint(s.dynamics.Position, nullptr) == nullptr) return;
        block = world::AllocateStrategyBlock();
        if (block == nullptr) return;
        block->Kind = 9;
        block->ShapeIndex = 0;
        block->NearFarManaged = 1;
        block->Name = s.header.Name;
        MarineSetup setup;
        setup.Position = s.dynamics.Position;
        setup.WatchPoint = s.watchPoint;
        // The build always gets a weapon id, 9 when the saved one is -1. In that case the marine
        // keeps the weapon the build gave it, since -1 does not replace Weapon further down.
        setup.WeaponId = s.weaponId != -1 ? s.weaponId : 9;
        const char* failure = nullptr;
        if (!BuildMarine(block, setup, &failure)) {
            // A marine that could not be built is flagged for destruction, and none of the saved
            // values go into it.
            world::FlagStrategyBlockForDestruction(block);
            return;
        }
    }
    MarineData& m = *GetMarineData(block);
    m.ReservedWord1 = s.words1[0];
    m.BurstShots = s.words1[1];
    m.ReservedWord2 = s.words1[2];
    m.State = s.state;
    m.PreviousState = s.previousState;
    m.Mission = s.mission;
    m.GuardPost = s.guardPost;
    m.WatchPoint = s.watchPoint;
    m.Speed = s.speed;
    m.Acceleration = s.acceleration;
    m.SpeedFactor = s.speedFactor;
    m.AccelerationFactor = s.accelerationFactor;
    m.LookTimer = s.lookTimer;
    m.SuspectPoint = s.suspectPoint;
    m.SuspectTimer = s.suspect[0];
    m.PreviousSuspectTimer = s.suspect[1];
    m.SuspectFromSquad = s.suspect[2];
    m.SightState = s.suspect[3];
    m.LookPointValid = s.suspect[4];
    m.FallSpeed = s.suspect[5];
    m.PathIndex = s.pathIndex;
    m.PathPosition = s.pathPosition;
    m.StateTimer = s.stateTimer;
    m.StateFlag = s.stateFlag;
    m.AimPoint = s.aimPoint;
    m.ReservedFlags = static_cast<uint32_t>(s.reservedFlags);
    m.Wander.ModuleIndex = s.wanderIndex;
    m.Wander.Point = s.navigationPoint;
    m.Crouching = s.crouching;
    m.HitStreak = s.hitStreak;
    EachWord(m, [&s](int i, int32_t& w) { w = s.words2[i]; });
    m.CurrentAIModule = ModuleAt(s.modules[0]);
    m.RouteModule = ModuleAt(s.modules[1]);
    m.GuardModule = ModuleAt(s.modules[2]);
    m.FleeTargetModule = ModuleAt(s.modules[3]);
    m.TargetName = s.targetName;
    // Target and generator come back through a search by name, so they hold what that search finds
    // at this point of the load.
    m.Target = world::FindStrategyBlockByName(&s.targetName);
    m.Generator = world::FindStrategyBlockByName(&s.generatorName);
    if (s.weaponId != -1) m.Weapon = FindMarineWeaponData(s.weaponId);
    // The dynamics go in before the module search below, which works from the block's restored
    // position.
    objects::RestoreSavedDynamics(block, s.dynamics);
    objects::CopyBlockDamageWords(s.damage, block);
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
    // The model's block follows the marine's in the save. When none is found, the model stays as
    // it is.
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &m.Model);
    // Both sections are looked up after the weapon and the model are in place: the names come from
    // the weapon row, the sections from the model's tree.
    m.MuzzleSection = SectionNamed(m, m.Weapon->MuzzleSectionName);
    m.GunSection = SectionNamed(m, m.Weapon->GunSectionName);
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObHModel = &m.Model;
    sound::Sound_Load(m.WeaponSound);
    sound::Sound_Load(m.VoiceSound);
}

// ---- The squad ----

void SaveMarineSquadState() {
    shell::LogServiceCall("SaveMarineSquadState");
    const MarineSquadState& s = MarineSquad();
    shell::ByteWriter w;
    world::WriteSaveBlockHeader(w, world::kSaveBlockMarineSquad, kMarineSquadSaveSize);
    // The order must match the list in ReadSquadSave. These 17 words and the module index take 72
    // bytes, and the 8-byte header brings the block to 80.
    for (int32_t v : {s.HighestAlertLevel, s.ReinforcementsWanted, s.AlertLevel, s.AlertTimer, s.AlertPoint.x,
                      s.AlertPoint.y, s.AlertPoint.z, s.RespondersLastFrame, s.RespondersThisFrame, s.FightingLastFrame,
                      s.FightingThisFrame, s.FleeingLastFrame, s.FleeingThisFrame, s.BurningLastFrame,
                      s.BurningThisFrame, s.MoraleLastFrame, s.MoraleThisFrame})
        w.I32(v);
    w.I32(s.AlertModule != nullptr ? world::GetAIModuleIndex(s.AlertModule) : -1);
    world::AppendSaveBlock(w);
}

namespace {
const char* ReadSquadSave(std::span<const uint8_t> bytes, MarineSquadState& s, int32_t& module) {
    shell::ByteReader r(bytes);
    world::SaveBlockHeader header;
    if (!world::ReadSaveBlockHeader(bytes, header) || header.Type != world::kSaveBlockMarineSquad ||
        header.Size != kMarineSquadSaveSize || bytes.size() != size_t{kMarineSquadSaveSize})
        return "a marine squad block not of 80 bytes";
    // The header was parsed from the bytes directly, so this reader still stands at the start and
    // has to step over it.
    r.Skip(8);
    for (int32_t* v : {&s.HighestAlertLevel, &s.ReinforcementsWanted, &s.AlertLevel, &s.AlertTimer, &s.AlertPoint.x,
                       &s.AlertPoint.y, &s.AlertPoint.z, &s.RespondersLastFrame, &s.RespondersThisFrame,
                       &s.FightingLastFrame, &s.FightingThisFrame, &s.FleeingLastFrame, &s.FleeingThisFrame,
                       &s.BurningLastFrame, &s.BurningThisFrame, &s.MoraleLastFrame, &s.MoraleThisFrame})
        *v = r.I32();
    module = r.I32();
    if (!r.Ok()) return "a marine squad block cut short";
    if (!ValidModuleIndex(module)) return "a marine squad block naming an AI module the level does not have";
    return nullptr;
}
}  // namespace

const char* CheckMarineSquadSave(std::span<const uint8_t> saveBlock) {
    MarineSquadState s;
    int32_t module = -1;
    return ReadSquadSave(saveBlock, s, module);
}

void LoadMarineSquadState(std::span<const uint8_t> block) {
    shell::LogServiceCall("LoadMarineSquadState");
    MarineSquadState s;
    int32_t module = -1;
    // A refused block leaves the running squad state alone; an accepted one is completed aside and
    // replaces it in a single assignment.
    if (ReadSquadSave(block, s, module) != nullptr) return;
    s.AlertModule = ModuleAt(module);
    MarineSquad() = s;
}

}  // namespace kov::npc
