#include "npc/ai_support_services.h"

#include <map>
#include <unordered_map>
#include <utility>

#include "npc/auto_gun.h"
#include "npc/marine_data.h"
#include "npc/queen.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

struct ServicesState {
    std::unordered_map<const world::StrategyBlock*, NPCRecordForTesting> records;
    std::map<std::pair<const world::AIModule*, const world::AIModule*>, ModuleEntryPoint> entryPoints;
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

const NPCRecordForTesting* RecordOf(const world::StrategyBlock* block) {
    const auto it = State().records.find(block);
    return it != State().records.end() ? &it->second : nullptr;
}

// The rows the shared mover reads, until the parameter table is built.
constexpr NPCParameterRow kParameterRows[] = {{8, 8000, 10000}, {9, 3000, 3000}, {10, 1000, 1000}};

}  // namespace

int32_t NPCStateWord(const world::StrategyBlock* block) {
    if (const MarineData* marine = GetMarineData(block)) return marine->State;
    if (const AutoGunData* gun = GetAutoGunData(block)) return gun->State;
    if (const QueenData* queen = GetQueenData(block)) return queen->Mode;
    const NPCRecordForTesting* record = RecordOf(block);
    return record != nullptr ? record->State : -1;
}

int32_t ZharkrinSecondStateWord(const world::StrategyBlock* block) {
    const NPCRecordForTesting* record = RecordOf(block);
    return record != nullptr ? record->SecondState : 0;
}

int32_t MarineAcceleration(const world::StrategyBlock* block) {
    if (const MarineData* marine = GetMarineData(block)) return marine->Acceleration;
    const NPCRecordForTesting* record = RecordOf(block);
    return record != nullptr ? record->Acceleration : 0;
}

void SetNPCRecordForTesting(const world::StrategyBlock* block, const NPCRecordForTesting& record) {
    State().records[block] = record;
}

void ClearNPCRecordsForTesting() {
    State().records.clear();
    State().entryPoints.clear();
}

int32_t IsInKurvanthFieldOfView(world::StrategyBlock*, const shell::Vector3& offset) {
    return offset.x > 0 ? 1 : 0;
}

int32_t IsInSentinelFieldOfView(world::StrategyBlock*, const shell::Vector3& offset) {
    return offset.z > 0 ? 1 : 0;
}

int32_t SentinelIsDead(const world::StrategyBlock* block) {
    return NPCStateWord(block) == 14 ? 1 : 0;
}

const NPCParameterRow* FindNPCParameters(int32_t id) {
    for (const NPCParameterRow& row : kParameterRows) {
        if (row.Id == id) return &row;
    }
    return nullptr;
}

const ModuleEntryPoint* FindModuleEntryPoint(const world::AIModule* a, const world::AIModule* b) {
    const auto it = State().entryPoints.find({a, b});
    return it != State().entryPoints.end() ? &it->second : nullptr;
}

void SetModuleEntryPointForTesting(const world::AIModule* a, const world::AIModule* b,
                                   const ModuleEntryPoint& point) {
    State().entryPoints[{a, b}] = point;
}

void ClearModuleEntryPointsForTesting() {
    State().entryPoints.clear();
}

int32_t IsAnyModuleVisible(const world::AIModule* aiModule) {
    if (aiModule == nullptr || aiModule->ModuleList == nullptr) return 0;
    for (world::Module** m = aiModule->ModuleList; *m != nullptr; ++m) {
        if (world::ModuleVisibility(*m) != world::kNotVisible) return 1;
    }
    return 0;
}

int32_t IsPointInModuleWithMargin(const world::Module* module, const shell::Vector3& p) {
    constexpr int32_t kMargin = 50;
    if (module == nullptr) return 0;
    return p.x >= module->MinX - kMargin && p.x <= module->MaxX + kMargin && p.y >= module->MinY - kMargin &&
                   p.y <= module->MaxY + kMargin && p.z >= module->MinZ - kMargin &&
                   p.z <= module->MaxZ + kMargin
               ? 1
               : 0;
}

// Until the floor polygons are walked: the module's whole x-z extent is floor.
int32_t FindFloorPolygon(const shell::Vector3& point, const world::Module* module) {
    if (module == nullptr) return -1;
    const int64_t x = static_cast<int64_t>(point.x) - module->Position.x;
    const int64_t z = static_cast<int64_t>(point.z) - module->Position.z;
    return x >= module->MinX && x <= module->MaxX && z >= module->MinZ && z <= module->MaxZ ? 0 : -1;
}

}  // namespace kov::npc
