/*
 * Answers what state word an NPC block holds and what Acceleration a marine has, for callers that
 * do not know the kinds. Each query tries the kinds' own records first and falls back to a table,
 * keyed by block address, that the testing setter fills.
 */
#include "npc/ai_support_services.h"

#include <unordered_map>

#include "npc/auto_gun.h"
#include "npc/marine_data.h"
#include "npc/zharkrin_data.h"
#include "npc/queen.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

struct ServicesState {
    std::unordered_map<const world::StrategyBlock*, NPCRecordForTesting> records;
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

const NPCRecordForTesting* RecordOf(const world::StrategyBlock* block) {
    const auto it = State().records.find(block);
    return it != State().records.end() ? &it->second : nullptr;
}

}  // namespace

// The first getter to return a record decides, and the queen gives Mode in place of State. The
// test table comes last, so it cannot override a real record.
int32_t NPCStateWord(const world::StrategyBlock* block) {
    if (const MarineData* marine = GetMarineData(block)) return marine->State;
    if (const AutoGunData* gun = GetAutoGunData(block)) return gun->State;
    if (const ZharkrinData* z = GetZharkrinData(block)) return z->State;
    if (const QueenData* queen = GetQueenData(block)) return queen->Mode;
    const NPCRecordForTesting* record = RecordOf(block);
    return record != nullptr ? record->State : -1;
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
}

}  // namespace kov::npc
