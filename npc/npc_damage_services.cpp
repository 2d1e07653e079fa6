/*
 * Answers the damage code's questions about an NPC from the data record of its kind, backed by a
 * side table of facts that tests fill per block. The android and body-kind queries ask the record
 * first and turn to the table only when the block has none, while the hit-location query asks the
 * table first.
 */
#include "npc/npc_damage_services.h"

#include "npc/marine_data.h"

#include <unordered_map>

#include "npc/vrask_npc.h"
#include "npc/zharkrin_data.h"

#include "npc/npc_test_seam.h"
#include "shell/core/call_log.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

// Entries are keyed by address alone, so one outlives its block until the table is cleared.
std::unordered_map<const world::StrategyBlock*, NpcBodyFactsForTesting>& BodyFacts() {
    static std::unordered_map<const world::StrategyBlock*, NpcBodyFactsForTesting> facts;
    return facts;
}

const NpcBodyFactsForTesting* FactsOf(const world::StrategyBlock* block) {
    const auto it = BodyFacts().find(block);
    return it != BodyFacts().end() ? &it->second : nullptr;
}

}  // namespace

bool IsMarineAndroid(const world::StrategyBlock* block) {
    if (const MarineData* m = GetMarineData(block)) return m->Android != 0;
    const NpcBodyFactsForTesting* facts = FactsOf(block);
    return facts != nullptr && facts->android;
}

int32_t VraskBodyKind(const world::StrategyBlock* block) {
    if (const VraskData* v = GetVraskData(block)) return v->BodyKind;
    const NpcBodyFactsForTesting* facts = FactsOf(block);
    return facts != nullptr ? facts->vraskBodyKind : 0;
}

// A name set by a test wins over the block's own record.
const char* NpcHitLocationName(const world::StrategyBlock* block) {
    const NpcBodyFactsForTesting* facts = FactsOf(block);
    if (facts != nullptr && facts->hitLocationName != nullptr) return facts->hitLocationName;
    if (block == nullptr) return nullptr;
    // A marine without a weapon row gives null here and never reaches the fallback name below.
    if (const MarineData* m = GetMarineData(block)) return m->Weapon != nullptr ? m->Weapon->HitTemplate : nullptr;
    if (const ZharkrinData* z = GetZharkrinData(block)) return z->Weapon != nullptr ? z->Weapon->CorpseName : "zharkrin";
    // Until the weapon rows are kept: the marines' commonest one.
    if (block->Kind == 9 || block->Kind == 10) return "marine with burst rifle";
    return nullptr;
}

void SetNpcBodyFactsForTesting(const world::StrategyBlock* block, const NpcBodyFactsForTesting& facts) {
    BodyFacts()[block] = facts;
}

void ClearNpcBodyFactsForTesting() {
    BodyFacts().clear();
}

}  // namespace kov::npc
