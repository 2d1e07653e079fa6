#include "npc/kurvanth_save.h"
#include "npc/sentinel_bot.h"
#include "objects/debris.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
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

// Where the block's flag word keeps the two flags it carries.
constexpr uint32_t kSavedInSight = 1u << 2;
constexpr uint32_t kSavedHit = 1u << 4;

struct SentinelSave {
    world::StrategyBlockSaveHeader header;
    int32_t reserved = 0, state = 0, previousState = 0, timer = 0;
    int32_t wanderIndex = -1;
    Vector3 wanderPoint;
    int32_t movementFlags = 0;
    Vector3 homePosition, homeFacing;
    int32_t leash = 0, idleLimit = 0, gibValue = 0;
    uint32_t hitSections = 0;
    Vector3 targetPoint;
    uint32_t flags = 0;
    int32_t searchNow = 0, searchTimer = 0;
    int32_t further[3] = {-1, -1, -1};
    int32_t homeModule = -1;
    world::SBName targetName;
    StrategyBlock damage;
    world::DYNBLOCK dynamics;
};

template <typename Io>
void Describe(Io& io, SentinelSave& s) {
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
    io.Skip(8);
    io.Word(s.flags);
    io.Word(s.searchNow);
    io.Word(s.searchTimer);
    io.Skip(4);
    for (int32_t& h : s.further) io.Word(h);
    io.Word(s.homeModule);
    io.Name(s.targetName);
}

const char* ReadSentinelSave(std::span<const uint8_t> bytes, SentinelSave& s) {
    shell::ByteReader r(bytes);
    if (!objects::ReadSizedSaveHeader(r, bytes, kSentinelSaveSize, s.header)) return "a Sentinel block not of 504 bytes";
    SaveFieldReader reader{r};
    Describe(reader, s);
    objects::ReadBlockDamageWords(r, &s.damage);
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a Sentinel block cut short";
    if (s.header.Kind != static_cast<int32_t>(world::BehaviourKind::SentinelBot)) return "a Sentinel block of another kind";
    if ((s.state < kSentinelGuarding || s.state > kSentinelAvoiding) && s.state != kSentinelDying)
        return "a Sentinel block with a state it does not have";
    if (s.previousState < kSentinelGuarding || s.previousState > kSentinelDying)
        return "a Sentinel block with a previous state it does not have";
    if (s.homeModule < -1 || s.homeModule >= world::NumAIModules())
        return "a Sentinel block naming an AI module the level does not have";
    return CheckSavedWarMachineDynamics(s.dynamics);
}

}  // namespace

void SaveSentinelBehaviour(StrategyBlock* block) {
    SentinelData* data = GetSentinelData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    SentinelData& t = *data;
    SentinelSave s;
    s.reserved = t.Reserved;
    s.state = t.State;
    s.previousState = t.PreviousState;
    s.timer = t.Timer;
    s.wanderIndex = t.Wander.ModuleIndex;
    s.wanderPoint = t.Wander.Point;
    s.movementFlags = t.MovementFlags;
    s.homePosition = t.HomePosition;
    s.homeFacing = t.HomeFacing;
    s.leash = t.Leash;
    s.idleLimit = t.IdleLimit;
    s.gibValue = t.GibValue;
    s.hitSections = t.HitSections;
    s.targetPoint = t.TargetPoint;
    s.flags = ((t.Flags & kSentinelTargetInSight) ? kSavedInSight : 0) | ((t.Flags & kSentinelHitThisFrame) ? kSavedHit : 0);
    s.searchNow = t.SearchNow;
    s.searchTimer = t.SearchTimer;
    for (int i = 0; i < 3; ++i) s.further[i] = t.Further[i];
    s.homeModule = t.HomeModule != nullptr ? world::GetAIModuleIndex(t.HomeModule) : -1;
    s.targetName = t.Target.Block != nullptr ? t.Target.Name : world::SBName{};

    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kSentinelSaveSize, block->Kind, block->Name);
    SaveFieldWriter writer{w};
    Describe(writer, s);
    objects::WriteBlockDamageWords(w, block);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    world::SaveHModel(&t.Model);
    sound::Sound_Save(t.Voice);
    sound::Sound_Save(t.Second);
}

const char* CheckSentinelSave(std::span<const uint8_t> saveBlock) {
    SentinelSave s;
    return ReadSentinelSave(saveBlock, s);
}

void LoadSentinelBehaviour(std::span<const uint8_t> saveBlock) {
    SentinelSave s;
    if (ReadSentinelSave(saveBlock, s) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    SentinelData* data = GetSentinelData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    SentinelData& t = *data;
    t.Reserved = s.reserved;
    t.State = s.state;
    t.PreviousState = s.previousState;
    t.Timer = s.timer;
    t.Wander.ModuleIndex = s.wanderIndex;
    t.Wander.Point = s.wanderPoint;
    t.MovementFlags = s.movementFlags;
    t.HomePosition = s.homePosition;
    t.HomeFacing = s.homeFacing;
    t.Leash = s.leash;
    t.IdleLimit = s.idleLimit;
    t.GibValue = s.gibValue;
    t.HitSections = s.hitSections;
    t.TargetPoint = s.targetPoint;
    // The same bits the writer used; the lamp stays off and the posture folded until it next powers up.
    t.Flags = ((s.flags & kSavedInSight) ? kSentinelTargetInSight : 0) | ((s.flags & kSavedHit) ? kSentinelHitThisFrame : 0);
    t.SearchNow = s.searchNow;
    t.SearchTimer = s.searchTimer;
    t.HomeModule = s.homeModule >= 0 ? world::GetAIModuleByIndex(s.homeModule) : nullptr;
    t.Target.Name = s.targetName;
    t.Target.Block = world::FindStrategyBlockByName(&s.targetName);
    if (t.Target.Block == nullptr) world::ClearSBHandle(&t.Target);
    objects::RestoreSavedDynamics(block, s.dynamics);
    objects::CopyBlockDamageWords(s.damage, block);
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
    SetSentinelPosture(block, 1);
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &t.Model);
    FindSentinelDeltas(t);
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObHModel = &t.Model;
    sound::Sound_Load(t.Voice);
    sound::Sound_Load(t.Second);
}

}  // namespace kov::npc
