/*
 * Turns a live Kurvanth into one 692-byte save block and back again. Saving copies the record into
 * a KurvanthSave, streams it through Describe, then adds damage words, dynamics, model and main
 * sounds. Loading parses and checks the whole block into a temporary first, so a refused block
 * changes nothing on the live one. The model and sounds are blocks of their own behind it and must
 * be read in the order they were written. The functions that take a WarMachineRecord touch only
 * what the war machines share.
 */
#include "npc/kurvanth_save.h"

#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/kurvanth_npc.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "objects/debris.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/hmodel_save.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_game.h"
#include "world/save_stream.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

// Staging copy between the record and the bytes. Pointers cannot outlive a session, so the home
// module is held as an index (-1 for none) and the target as a name. The damage member is a whole
// StrategyBlock used only to carry damage words.
struct KurvanthSave {
    world::StrategyBlockSaveHeader header;
    WarMachineSaveHead head;
    int32_t aim[kKurvanthAimJoints] = {};
    int32_t previousAim[kKurvanthAimJoints] = {};
    KurvanthBeam beams[kKurvanthBeams];
    uint32_t flags = 0;
    int32_t searchNow = 0, searchTimer = 0;
    int32_t servos[4] = {-1, -1, -1, -1};
    int32_t homeModule = -1;
    world::SBName targetName;
    StrategyBlock damage;
    world::DYNBLOCK dynamics;
};

// The order of these calls is the file layout, so moving or adding a field changes both directions
// and the fixed size. A beam takes 12 + 12 + 1 + 1 + 2 = 28 bytes, the five together 140. Damage
// and dynamics follow through their own functions.
template <typename Io>
void Describe(Io& io, KurvanthSave& s) {
    DescribeWarMachineHead(io, s.head);
    for (int32_t& a : s.aim) io.Word(a);
    for (int32_t& a : s.previousAim) io.Word(a);
    for (KurvanthBeam& b : s.beams) {
        io.Vec(b.Start);
        io.Vec(b.End);
        io.Bytes(&b.HitsPlayer, 1);
        io.Bytes(&b.Active, 1);
        io.Bytes(b.Spare, 2);
    }
    io.Word(s.flags);
    io.Word(s.searchNow);
    io.Word(s.searchTimer);
    for (int32_t& h : s.servos) io.Word(h);
    io.Word(s.homeModule);
    io.Name(s.targetName);
}

// Null means accepted, otherwise the text says why not; s may then be partly filled and must not
// be used.
const char* ReadKurvanthSave(std::span<const uint8_t> bytes, KurvanthSave& s) {
    shell::ByteReader r(bytes);
    if (!objects::ReadSizedSaveHeader(r, bytes, kKurvanthSaveSize, s.header)) return "a Kurvanth block not of 692 bytes";
    SaveFieldReader reader{r};
    Describe(reader, s);
    objects::ReadBlockDamageWords(r, &s.damage);
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a Kurvanth block cut short";
    if (s.header.Kind != static_cast<int32_t>(world::BehaviourKind::KurvanthNPC)) return "a Kurvanth block of another kind";
    const int32_t st = s.head.state;
    // State 8 lies inside the range but has no enumerator, so it needs a test of its own.
    if (st < kKurvanthGuarding || st > kKurvanthSweeping || st == 8) return "a Kurvanth block with a state it does not have";
    // Needs the level's AI modules in place, as the index is later handed to GetAIModuleByIndex.
    if (s.homeModule < -1 || s.homeModule >= world::NumAIModules())
        return "a Kurvanth block naming an AI module the level does not have";
    return CheckSavedWarMachineDynamics(s.dynamics);
}

// 65536 stands for 1.0, which no component of a unit vector exceeds: 46341 (about 0.707) passes,
// 65537 fails.
bool UnitWords(std::initializer_list<int32_t> words) {
    for (int32_t w : words)
        if (w < -65536 || w > 65536) return false;
    return true;
}

}  // namespace

const char* CheckSavedWarMachineDynamics(const world::DYNBLOCK& d) {
    if (d.DynamicsType < world::kDynamicsNoCollision || d.DynamicsType > world::kDynamicsOrientedBox)
        return "a block with a collision type the dynamics does not have";
    if (d.GravityMode < 0 || d.GravityMode > world::kGravitySurfaceFollowing)
        return "a block with a gravity mode the dynamics does not have";
    const shell::Matrix3& m = d.OrientMat;
    if (!UnitWords({m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33}))
        return "a block whose orientation is not made of unit vectors";
    if (d.Mass < 0 || d.CollisionRadius < 0) return "a block with a negative mass or radius";
    return nullptr;
}

// Mirror of RestoreWarMachineSaveHead: a new field belongs in both and in DescribeWarMachineHead.
void FillWarMachineSaveHead(const WarMachineRecord& r, WarMachineSaveHead& s) {
    s.reserved = r.Reserved;
    s.state = r.State;
    s.previousState = r.PreviousState;
    s.timer = r.Timer;
    s.wanderIndex = r.Wander.ModuleIndex;
    s.wanderPoint = r.Wander.Point;
    s.movementFlags = r.MovementFlags;
    s.homePosition = r.HomePosition;
    s.homeFacing = r.HomeFacing;
    s.leash = r.Leash;
    s.idleLimit = r.IdleLimit;
    s.gibValue = r.GibValue;
    s.hitSections = r.HitSections;
    s.targetPoint = r.TargetPoint;
}

// State is set directly, because an Enter function would zero the timer just restored and restart
// sequence and sounds.
void RestoreWarMachineSaveHead(const WarMachineSaveHead& s, WarMachineRecord& r) {
    r.Reserved = s.reserved;
    r.State = s.state;
    r.PreviousState = s.previousState;
    r.Timer = s.timer;
    r.Wander.ModuleIndex = s.wanderIndex;
    r.Wander.Point = s.wanderPoint;
    r.MovementFlags = s.movementFlags;
    r.HomePosition = s.homePosition;
    r.HomeFacing = s.homeFacing;
    r.Leash = s.leash;
    r.IdleLimit = s.idleLimit;
    r.GibValue = s.gibValue;
    r.HitSections = s.hitSections;
    r.TargetPoint = s.targetPoint;
}

// Expects w to hold the header and the kind's fields already, and the block to have dynamics.
void FinishWarMachineSave(StrategyBlock* block, WarMachineRecord& r, shell::ByteWriter& w) {
    objects::WriteBlockDamageWords(w, block);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    world::SaveHModel(&r.Model);
    sound::Sound_Save(r.Voice);
    sound::Sound_Save(r.Second);
}

void RestoreWarMachineTail(StrategyBlock* block, WarMachineRecord& r, const world::SBName& targetName,
                           const StrategyBlock& damage, const world::DYNBLOCK& dynamics) {
    // The target is found by name among the blocks that exist now; if none bears it, the handle is
    // cleared.
    r.Target.Name = targetName;
    r.Target.Block = world::FindStrategyBlockByName(&targetName);
    if (r.Target.Block == nullptr) world::ClearSBHandle(&r.Target);
    objects::RestoreSavedDynamics(block, dynamics);
    objects::CopyBlockDamageWords(damage, block);
    // Must follow RestoreSavedDynamics, since the lookup uses the restored position.
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &r.Model);
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObHModel = &r.Model;
    sound::Sound_Load(r.Voice);
    sound::Sound_Load(r.Second);
}

// Writes nothing for a block of another kind or one without dynamics.
void SaveKurvanthBehaviour(StrategyBlock* block) {
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr || block->DynPtr == nullptr) return;
    KurvanthSave s;
    FillWarMachineSaveHead(*k, s.head);
    for (int i = 0; i < kKurvanthAimJoints; ++i) s.aim[i] = k->Aim[i], s.previousAim[i] = k->PreviousAim[i];
    for (int i = 0; i < kKurvanthBeams; ++i) s.beams[i] = k->Beams[i];
    s.flags = k->Flags & kKurvSavedFlags;
    s.searchNow = k->SearchNow;
    s.searchTimer = k->SearchTimer;
    for (int i = 0; i < 4; ++i) s.servos[i] = k->Servos[i];
    s.homeModule = k->HomeModule != nullptr ? world::GetAIModuleIndex(k->HomeModule) : -1;
    // A handle whose block is gone saves a blank name, so its old name is not looked up on load.
    s.targetName = k->Target.Block != nullptr ? k->Target.Name : world::SBName{};

    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kKurvanthSaveSize, block->Kind, block->Name);
    SaveFieldWriter writer{w};
    Describe(writer, s);
    FinishWarMachineSave(block, *k, w);
}

// Runs the same parse as the load and discards the result, so both accept by the same rules.
const char* CheckKurvanthSave(std::span<const uint8_t> saveBlock) {
    KurvanthSave s;
    return ReadKurvanthSave(saveBlock, s);
}

void LoadKurvanthBehaviour(std::span<const uint8_t> saveBlock) {
    KurvanthSave s;
    if (ReadKurvanthSave(saveBlock, s) != nullptr) return;
    // The Kurvanth must already exist under the saved name; loading fills it but does not create
    // it.
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    KurvanthData* data = GetKurvanthData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    KurvanthData& k = *data;
    RestoreWarMachineSaveHead(s.head, k);
    for (int i = 0; i < kKurvanthAimJoints; ++i) k.Aim[i] = s.aim[i], k.PreviousAim[i] = s.previousAim[i];
    for (int i = 0; i < kKurvanthBeams; ++i) k.Beams[i] = s.beams[i];
    k.Flags = s.flags & kKurvSavedFlags;
    k.SearchNow = s.searchNow;
    k.SearchTimer = s.searchTimer;
    // The stored servo handles named channels of the saved game; the servos start their sounds again as
    // soon as they move.
    StopKurvanthServoSounds(k);
    k.HomeModule = s.homeModule >= 0 ? world::GetAIModuleByIndex(s.homeModule) : nullptr;
    RestoreWarMachineTail(block, k, s.targetName, s.damage, s.dynamics);
    // The delta pointers are not saved, so they are looked up last, once the tail has loaded the
    // model.
    FindKurvanthAimDeltas(k);
}

}  // namespace kov::npc
