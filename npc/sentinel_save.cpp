/*
 * Turns a Sentinel's behaviour into a save block and back, with a single field description driving
 * both directions. Saving copies the live data into a plain struct, writes the header and fields,
 * and leaves the tail to the shared war machine code. Checking and loading use the same reader,
 * which parses and validates the whole block before loading touches live data, so a refused save
 * changes nothing. Pointers are stored as indexes or names and looked up again on load.
 */
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/kurvanth_save.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/sentinel_bot.h"
#include "npc/waypoints.h"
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
    WarMachineSaveHead head;
    uint32_t flags = 0;
    int32_t searchNow = 0, searchTimer = 0;
    int32_t further[3] = {-1, -1, -1};
    int32_t homeModule = -1;
    world::SBName targetName;
    StrategyBlock damage;
    world::DYNBLOCK dynamics;
};

// The order of these calls is the layout of the block. The reader and the writer both run through
// it, so an edit here moves the two together, and the skips hold their bytes in place.
template <typename Io>
void Describe(Io& io, SentinelSave& s) {
    DescribeWarMachineHead(io, s.head);
    io.Skip(8);
    io.Word(s.flags);
    io.Word(s.searchNow);
    io.Word(s.searchTimer);
    io.Skip(4);
    for (int32_t& h : s.further) io.Word(h);
    io.Word(s.homeModule);
    io.Name(s.targetName);
}

// Returns null when the block is good, otherwise the reason it was refused. The range checks wait
// until the whole block has been read, since a short block would leave fields at their defaults.
const char* ReadSentinelSave(std::span<const uint8_t> bytes, SentinelSave& s) {
    shell::ByteReader r(bytes);
    if (!objects::ReadSizedSaveHeader(r, bytes, kSentinelSaveSize, s.header)) return "a Sentinel block not of 504 bytes";
    SaveFieldReader reader{r};
    Describe(reader, s);
    objects::ReadBlockDamageWords(r, &s.damage);
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a Sentinel block cut short";
    if (s.header.Kind != static_cast<int32_t>(world::BehaviourKind::SentinelBot)) return "a Sentinel block of another kind";
    if ((s.head.state < kSentinelGuarding || s.head.state > kSentinelAvoiding) && s.head.state != kSentinelDying)
        return "a Sentinel block with a state it does not have";
    if (s.head.previousState < kSentinelGuarding || s.head.previousState > kSentinelDying)
        return "a Sentinel block with a previous state it does not have";
    // -1 means no home module. With 40 AI modules the accepted values run from -1 to 39.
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
    FillWarMachineSaveHead(t, s.head);
    // Run-time flags are translated to the block's own bits: in sight alone gives 4, hit alone 16,
    // both 20.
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
    FinishWarMachineSave(block, t, w);
}

const char* CheckSentinelSave(std::span<const uint8_t> saveBlock) {
    SentinelSave s;
    return ReadSentinelSave(saveBlock, s);
}

void LoadSentinelBehaviour(std::span<const uint8_t> saveBlock) {
    SentinelSave s;
    if (ReadSentinelSave(saveBlock, s) != nullptr) return;
    // The block is found by its saved name, so it must already exist in the level when this runs.
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    SentinelData* data = GetSentinelData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    SentinelData& t = *data;
    RestoreWarMachineSaveHead(s.head, t);
    // The same bits the writer used; the lamp stays off and the posture folded until it next powers up.
    t.Flags = ((s.flags & kSavedInSight) ? kSentinelTargetInSight : 0) | ((s.flags & kSavedHit) ? kSentinelHitThisFrame : 0);
    t.SearchNow = s.searchNow;
    t.SearchTimer = s.searchTimer;
    // The reader has already refused an index beyond the level's modules, so only the -1 case
    // needs handling.
    t.HomeModule = s.homeModule >= 0 ? world::GetAIModuleByIndex(s.homeModule) : nullptr;
    RestoreWarMachineTail(block, t, s.targetName, s.damage, s.dynamics);
    SetSentinelPosture(block, 1);
    FindSentinelDeltas(t);
}

}  // namespace kov::npc
