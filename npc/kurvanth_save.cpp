#include "npc/kurvanth_save.h"

#include "npc/kurvanth_npc.h"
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

struct KurvanthSave {
    world::StrategyBlockSaveHeader header;
    int32_t reserved = 0, state = 0, previousState = 0, timer = 0;
    int32_t wanderIndex = -1;
    Vector3 wanderPoint;
    int32_t movementFlags = 0;
    Vector3 homePosition, homeFacing;
    int32_t leash = 0, idleLimit = 0, gibValue = 0;
    uint32_t hitSections = 0;
    Vector3 targetPoint;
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

template <typename Io>
void Describe(Io& io, KurvanthSave& s) {
    io.Word(s.reserved);
    io.Word(s.state);
    io.Word(s.previousState);
    io.Word(s.timer);
    io.Word(s.wanderIndex);
    io.Vec(s.wanderPoint);
    io.Word(s.movementFlags);
    io.Vec(s.homePosition);
    io.Vec(s.homeFacing);
    io.Word(s.leash);
    io.Word(s.idleLimit);
    io.Word(s.gibValue);
    io.Word(s.hitSections);
    io.Vec(s.targetPoint);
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

const char* ReadKurvanthSave(std::span<const uint8_t> bytes, KurvanthSave& s) {
    shell::ByteReader r(bytes);
    if (!objects::ReadSizedSaveHeader(r, bytes, kKurvanthSaveSize, s.header)) return "a Kurvanth block not of 692 bytes";
    SaveFieldReader reader{r};
    Describe(reader, s);
    objects::ReadBlockDamageWords(r, &s.damage);
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a Kurvanth block cut short";
    if (s.header.Kind != static_cast<int32_t>(world::BehaviourKind::KurvanthNPC)) return "a Kurvanth block of another kind";
    const int32_t st = s.state;
    if (st < kKurvanthGuarding || st > kKurvanthSweeping || st == 8) return "a Kurvanth block with a state it does not have";
    if (s.homeModule < -1 || s.homeModule >= world::NumAIModules())
        return "a Kurvanth block naming an AI module the level does not have";
    return CheckSavedWarMachineDynamics(s.dynamics);
}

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

void SaveKurvanthBehaviour(StrategyBlock* block) {
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr || block->DynPtr == nullptr) return;
    KurvanthSave s;
    s.reserved = k->Reserved;
    s.state = k->State;
    s.previousState = k->PreviousState;
    s.timer = k->Timer;
    s.wanderIndex = k->Wander.ModuleIndex;
    s.wanderPoint = k->Wander.Point;
    s.movementFlags = k->MovementFlags;
    s.homePosition = k->HomePosition;
    s.homeFacing = k->HomeFacing;
    s.leash = k->Leash;
    s.idleLimit = k->IdleLimit;
    s.gibValue = k->GibValue;
    s.hitSections = k->HitSections;
    s.targetPoint = k->TargetPoint;
    for (int i = 0; i < kKurvanthAimJoints; ++i) s.aim[i] = k->Aim[i], s.previousAim[i] = k->PreviousAim[i];
    for (int i = 0; i < kKurvanthBeams; ++i) s.beams[i] = k->Beams[i];
    s.flags = k->Flags & kKurvSavedFlags;
    s.searchNow = k->SearchNow;
    s.searchTimer = k->SearchTimer;
    for (int i = 0; i < 4; ++i) s.servos[i] = k->Servos[i];
    s.homeModule = k->HomeModule != nullptr ? world::GetAIModuleIndex(k->HomeModule) : -1;
    s.targetName = k->Target.Block != nullptr ? k->Target.Name : world::SBName{};

    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kKurvanthSaveSize, block->Kind, block->Name);
    SaveFieldWriter writer{w};
    Describe(writer, s);
    objects::WriteBlockDamageWords(w, block);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    world::SaveHModel(&k->Model);
    sound::Sound_Save(k->Voice);
    sound::Sound_Save(k->Second);
}

const char* CheckKurvanthSave(std::span<const uint8_t> saveBlock) {
    KurvanthSave s;
    return ReadKurvanthSave(saveBlock, s);
}

void LoadKurvanthBehaviour(std::span<const uint8_t> saveBlock) {
    KurvanthSave s;
    if (ReadKurvanthSave(saveBlock, s) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    KurvanthData* data = GetKurvanthData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    KurvanthData& k = *data;
    k.Reserved = s.reserved;
    k.State = s.state;
    k.PreviousState = s.previousState;
    k.Timer = s.timer;
    k.Wander.ModuleIndex = s.wanderIndex;
    k.Wander.Point = s.wanderPoint;
    k.MovementFlags = s.movementFlags;
    k.HomePosition = s.homePosition;
    k.HomeFacing = s.homeFacing;
    k.Leash = s.leash;
    k.IdleLimit = s.idleLimit;
    k.GibValue = s.gibValue;
    k.HitSections = s.hitSections;
    k.TargetPoint = s.targetPoint;
    for (int i = 0; i < kKurvanthAimJoints; ++i) k.Aim[i] = s.aim[i], k.PreviousAim[i] = s.previousAim[i];
    for (int i = 0; i < kKurvanthBeams; ++i) k.Beams[i] = s.beams[i];
    k.Flags = s.flags & kKurvSavedFlags;
    k.SearchNow = s.searchNow;
    k.SearchTimer = s.searchTimer;
    // The stored servo handles named channels of the saved game; the servos start their sounds again as
    // soon as they move.
    StopKurvanthServoSounds(k);
    k.HomeModule = s.homeModule >= 0 ? world::GetAIModuleByIndex(s.homeModule) : nullptr;
    k.Target.Name = s.targetName;
    k.Target.Block = world::FindStrategyBlockByName(&s.targetName);
    if (k.Target.Block == nullptr) world::ClearSBHandle(&k.Target);
    objects::RestoreSavedDynamics(block, s.dynamics);
    objects::CopyBlockDamageWords(s.damage, block);
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &k.Model);
    FindKurvanthAimDeltas(k);
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObHModel = &k.Model;
    sound::Sound_Load(k.Voice);
    sound::Sound_Load(k.Second);
}

}  // namespace kov::npc
