/*
 * Keeps the pending save and load slots in one shared state: a setter's request stays readable
 * until the matching save-point function, or a reset, puts kNoPendingSlot back.
 */
#include "world/world_services.h"

#include "shell/core/call_log.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/module.h"
#include "world/world_test_seam.h"

namespace kov::world {
namespace {

struct WorldState {
    int32_t pendingSaveSlot = kNoPendingSlot;
    int32_t pendingLoadSlot = kNoPendingSlot;
};

// Built on the first call, so it is ready even for a caller running during static initialisation.
WorldState& State() {
    static WorldState state;
    return state;
}

}  // namespace

int32_t PendingSaveSlot() {
    return State().pendingSaveSlot;
}
int32_t PendingLoadSlot() {
    return State().pendingLoadSlot;
}
void SetPendingSaveSlot(int32_t slot) {
    State().pendingSaveSlot = slot;
}
void SetPendingLoadSlot(int32_t slot) {
    State().pendingLoadSlot = slot;
}

// After SetPendingSaveSlot(3), one call turns the slot from 3 to -1; a pending load stays as it
// was.
void SavePendingGame() {
    shell::LogServiceCall("SavePendingGame");
    State().pendingSaveSlot = kNoPendingSlot;
}

void LoadPendingGame() {
    shell::LogServiceCall("LoadPendingGame");
    State().pendingLoadSlot = kNoPendingSlot;
}

void ResetWorldServices() {
    State() = WorldState{};
    ResetStrategyBlocks();
    ResetDynamics();
    ResetDisplayBlockPools();
    ResetModules();
    ResetBehaviourDispatch();
}

}  // namespace kov::world
