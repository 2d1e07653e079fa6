/*
 * Stands in for the level objects' side of damage. The queries read a map of remembered bodies
 * keyed by block pointer, which tests fill, and the blow-off call is logged and counted without
 * changing the section. Both the map and the counts last until ResetDamageEffects.
 */
#include "objects/objects_damage_services.h"

#include <unordered_map>

#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

struct RememberedBody {
    int32_t formerKind = -1;
    bool synthetic = false;
    // Only the pointer is kept, so the text must outlive the entry.
    const char* hitLocationName = nullptr;
};

std::unordered_map<const world::StrategyBlock*, RememberedBody>& Remembered() {
    static std::unordered_map<const world::StrategyBlock*, RememberedBody> bodies;
    return bodies;
}

const RememberedBody* RememberedOf(const world::StrategyBlock* block) {
    // Uses find, not the index operator, so asking about an unknown block adds no entry and the
    // callers can fall back to -1, false or null. The returned pointer holds until the entry is
    // erased.
    const auto it = Remembered().find(block);
    return it != Remembered().end() ? &it->second : nullptr;
}

DamageEffectCounts& Counts() {
    static DamageEffectCounts counts;
    return counts;
}

}  // namespace

KOV_DAMAGE_HOOK_LEAST_FORM(TrackObjectIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(CorpseIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(PlacedLightIsDamaged)
KOV_DAMAGE_HOOK_LEAST_FORM(BreakableObjectIsDamaged)

int32_t CorpseFormerKind(const world::StrategyBlock* block) {
    const RememberedBody* body = RememberedOf(block);
    return body != nullptr ? body->formerKind : -1;
}

bool CarriesSyntheticMark(const world::StrategyBlock* block) {
    const RememberedBody* body = RememberedOf(block);
    return body != nullptr && body->synthetic;
}

const char* CorpseHitLocationName(const world::StrategyBlock* block) {
    const RememberedBody* body = RememberedOf(block);
    return body != nullptr ? body->hitLocationName : nullptr;
}

void SetRememberedBodyForTesting(const world::StrategyBlock* block, int32_t formerKind, bool synthetic,
                                 const char* hitLocationName) {
    // The index operator makes the entry when the block is new; all three fields are then written,
    // so nothing of an earlier setting remains.
    RememberedBody& body = Remembered()[block];
    body.formerKind = formerKind;
    body.synthetic = synthetic;
    body.hitLocationName = hitLocationName;
}

void BlowOffSectionChildren(world::StrategyBlock*, world::HModelSection*, const shell::Vector3&, int32_t*) {
    shell::LogServiceCall("BlowOffSectionChildren");
    ++Counts().blownOff;
}

const DamageEffectCounts& DamageEffects() {
    return Counts();
}

void ResetDamageEffects() {
    Counts() = DamageEffectCounts{};
    Remembered().clear();
}

}  // namespace kov::objects
