/*
 * Answers every corpse query with false, and keeps one static state block that
 * ResetEffectsServices puts back to its defaults.
 */
#include "objects/effects_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {
namespace {

struct ServicesState {
    int32_t flechetteMessages = 0;
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

}  // namespace

bool CorpseIsElectrical(const world::StrategyBlock*) {
    return false;
}

void ResetEffectsServices() {
    State() = ServicesState{};
}

}  // namespace kov::objects

