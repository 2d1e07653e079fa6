/*
 * Keeps each scent map as two arrays indexed by AI module number, all in one static state. Marks
 * go into the working array while the readers look at the published one; the update pulls values
 * from published neighbours into the working arrays and then swaps the two. Nothing is copied at
 * the swap, so the new working array carries on from its own older values. Initialisation must
 * follow the loading of the AI modules, whose count sets the array size. Until it succeeds, Slot
 * answers -1, which turns marks into no-ops and readings into 0.
 */
#include "npc/scent_maps.h"

#include <cstddef>

#include "level/load_memory.h"
#include "net/net_ghosts.h"
#include "npc/far_locations.h"
#include "npc/module_paths.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"

namespace kov::npc {
namespace {

using world::AIModule;
using world::BehaviourKind;

// One mark on an empty module gives 3, and the fade of the next update leaves 2 to be published.
constexpr uint32_t kMark = 3;
// Lies above the 1 that fills the arrays at the start: the first stamp of 3 reaches a neighbour as
// 2 and still stands out, while the background of 1 does not spread.
constexpr uint32_t kFirstStamp = 3;
constexpr uint8_t kGameFlagRunsNPCs = 0x08;
constexpr int32_t kMaxCount = 255;

// A published and a working array of one map.
struct MapPair {
    uint32_t* arrays[2] = {};
    // Holds 0 or 1, so an exclusive or with 1 gives the other array.
    int32_t published = 0;
    uint32_t* Published() const { return arrays[published]; }
    uint32_t* Working() const { return arrays[published ^ 1]; }
    void Swap() { published ^= 1; }
};

struct PheromoneState {
    MapPair stamps;
    MapPair scent;
    MapPair squad;
    uint8_t* counts = nullptr;
    int32_t size = 0;  // entries of every array
    // Set last, once every array is allocated and filled. Slot and the per-frame functions test
    // this and not the single pointers.
    bool ready = false;
    uint32_t frameStamp = kFirstStamp;
    world::Module* playerModule = nullptr;
};

PheromoneState& State() {
    static PheromoneState state;
    return state;
}

void Free(void*& p) {
    if (p != nullptr) shell::DeallocateMem(p);
    p = nullptr;
}

template <typename T>
T* Allocate(int32_t count) {
    return static_cast<T*>(shell::AllocateMem(sizeof(T) * static_cast<size_t>(count)));
}

// The slot of an AI module in the arrays, -1 outside them or while they are not all there.
int32_t Slot(const AIModule* ai) {
    const PheromoneState& s = State();
    if (!s.ready || ai == nullptr || ai->Number < 0 || ai->Number >= s.size) return -1;
    return ai->Number;
}

void Fill(uint32_t* a, int32_t count, uint32_t value) {
    for (int32_t i = 0; i < count; ++i) a[i] = value;
}

// Takes a neighbour's value less one if that neighbour is stronger: 5 beside 2 gives 4, and 5
// beside 5 changes nothing. A neighbour of 0 cannot exceed an unsigned value, so the subtraction
// does not wrap.
void Spread(const MapPair& map, int32_t to, int32_t from) {
    const uint32_t neighbour = map.Published()[from];
    if (neighbour > map.Working()[to]) map.Working()[to] = neighbour - 1;
}

// The test keeps an unsigned 0 from wrapping to a huge scent.
void Fade(const MapPair& map, int32_t at) {
    if (map.Working()[at] > 0) --map.Working()[at];
}

}  // namespace

void InitialisePheromoneSystem() {
    shell::LogServiceCall("InitialisePheromoneSystem");
    // Frees the arrays of an earlier level and clears the ready flag, so a failure below leaves
    // the system off.
    CleanUpPheromoneSystem();
    PheromoneState& s = State();
    // One entry more than the count, so a module whose number equals the count still has a slot.
    const int32_t size = world::NumAIModules() + 1;
    s.frameStamp = kFirstStamp;
    s.playerModule = nullptr;
    // In the order stamps, counts, scent, squad; the first failure stops the rest.
    void* order[7] = {};
    order[0] = Allocate<uint32_t>(size);
    // Each allocation is tried only if the one before it succeeded, so a null anywhere makes all
    // later entries null.
    order[1] = order[0] ? Allocate<uint32_t>(size) : nullptr;
    order[2] = order[1] ? Allocate<uint8_t>(size) : nullptr;
    order[3] = order[2] ? Allocate<uint32_t>(size) : nullptr;
    order[4] = order[3] ? Allocate<uint32_t>(size) : nullptr;
    order[5] = order[4] ? Allocate<uint32_t>(size) : nullptr;
    order[6] = order[5] ? Allocate<uint32_t>(size) : nullptr;
    s.stamps.arrays[0] = static_cast<uint32_t*>(order[0]);
    s.stamps.arrays[1] = static_cast<uint32_t*>(order[1]);
    s.counts = static_cast<uint8_t*>(order[2]);
    s.scent.arrays[0] = static_cast<uint32_t*>(order[3]);
    s.scent.arrays[1] = static_cast<uint32_t*>(order[4]);
    s.squad.arrays[0] = static_cast<uint32_t*>(order[5]);
    s.squad.arrays[1] = static_cast<uint32_t*>(order[6]);
    s.size = size;
    // Testing the last pointer therefore covers all seven. The arrays that were obtained are
    // already stored in the state, where the clean-up finds them.
    if (order[6] == nullptr) {
        level::SetOutOfLevelMemory(1);
        return;
    }
    for (int32_t k = 0; k < 2; ++k) {
        // Starting at 1 keeps a module that was never reached distinct from the 0 that
        // PheromoneStampOf gives for no slot.
        Fill(s.stamps.arrays[k], size, 1);
        Fill(s.scent.arrays[k], size, 0);
        Fill(s.squad.arrays[k], size, 0);
    }
    for (int32_t i = 0; i < size; ++i) s.counts[i] = 0;
    s.ready = true;
}

// Can be called repeatedly or before any initialisation, since null pointers are skipped.
void CleanUpPheromoneSystem() {
    shell::LogServiceCall("CleanUpPheromoneSystem");
    PheromoneState& s = State();
    for (MapPair* map : {&s.stamps, &s.scent, &s.squad}) {
        for (uint32_t*& a : map->arrays) {
            // Free wants a reference to a void pointer, so it clears this copy and the array's own
            // pointer is cleared separately.
            void* p = a;
            Free(p);
            a = nullptr;
        }
        map->published = 0;
    }
    void* counts = s.counts;
    Free(counts);
    s.counts = nullptr;
    s.size = 0;
    s.ready = false;
}

// The mark is not visible to readers until the next update publishes the working array.
void AddPheromoneToModule(const AIModule* aiModule) {
    const int32_t i = Slot(aiModule);
    if (i >= 0) State().scent.Working()[i] += kMark;
}

void AddSquadPheromoneToModule(const AIModule* aiModule) {
    const int32_t i = Slot(aiModule);
    if (i >= 0) State().squad.Working()[i] += kMark;
}

// Looks only at the first module of the list. A proximity door lets NPCs through unless its data
// says it is locked, even if the door block is missing; the remaining door kinds count as shut
// unless a block is bound and reports a nonzero state.
int32_t IsModuleDoorPassable(const AIModule* aiModule) {
    if (!AIModuleHasModules(aiModule) || aiModule->ModuleList[0] == nullptr) return 0;
    world::Module* first = aiModule->ModuleList[0];
    switch (GetAIModuleDoorKind(aiModule)) {
    case 0: return 1;
    case 1: {
        const world::StrategyBlock* door = world::GetModuleBoundBlock(first);
        const auto* data = door != nullptr && door->Kind == static_cast<int32_t>(BehaviourKind::ProximityDoor)
                               ? static_cast<const world::ProximityDoorData*>(door->BehaviourData)
                               : nullptr;
        return data != nullptr && data->Locked ? 0 : 1;
    }
    default: {
        world::StrategyBlock* door = world::GetModuleBoundBlock(first);
        return door != nullptr && world::GetBehaviourState(door) ? 1 : 0;
    }
    }
}

void UpdatePheromoneSystem() {
    shell::LogServiceCall("UpdatePheromoneSystem");
    PheromoneState& s = State();
    if (!s.ready) return;
    // Module 0 is left out. The second bound keeps the loop inside the arrays whatever the current
    // module count.
    for (int32_t m = 1; m < world::NumAIModules() && m < s.size; ++m) {
        const AIModule* M = world::AIModuleByIndex(m);
        if (!AIModuleHasModules(M)) continue;
        // A shut door stops values from flowing in, but the scents already inside go on fading
        // below.
        if (IsModuleDoorPassable(M) && M->Adjacency != nullptr) {
            for (AIModule** n = M->Adjacency; *n != nullptr; ++n) {
                const int32_t from = Slot(*n);
                if (from < 0) continue;
                // Reads published values only, so the order of the modules does not matter and a
                // trace moves one module per update.
                Spread(s.stamps, m, from);
                Spread(s.scent, m, from);
                // The squad's alert needs the link from the neighbour to be passable as well,
                // which the other two maps do not ask.
                if (IsModuleLinkPassable(*n, M, 0)) Spread(s.squad, m, from);
            }
        }
        // Fading after spreading costs a scent two per step: a neighbour's 5 arrives as 4 and ends
        // as 3. Stamps are not faded; they age because newer stamps are higher.
        Fade(s.scent, m);
        Fade(s.squad, m);
    }
    const world::GameStateRecord& game = world::GameState();
    // In network games with this flag set, marine and Zharkrin ghosts leave both a stamp and a
    // scent in their module.
    if (game.NetworkMode != world::kNetworkModeSinglePlayer && (world::GameFlags() & kGameFlagRunsNPCs)) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            const world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->Kind != static_cast<int32_t>(BehaviourKind::NetGhost) || b->BehaviourData == nullptr) continue;
            const auto* ghost = static_cast<const net::NetGhostData*>(b->BehaviourData);
            if (ghost->ghostKind != net::kGhostTypeMarine && ghost->ghostKind != net::kGhostTypeZharkrin) continue;
            const int32_t at = Slot(ContainingAIModule(b));
            if (at < 0) continue;
            s.stamps.Working()[at] = s.frameStamp;
            AddPheromoneToModule(ContainingAIModule(b));
        }
    }
    const world::StrategyBlock* player = player::PlayerStrategyBlock();
    if (player != nullptr && player->DynPtr != nullptr) {
        // The module found last time is handed in as the starting guess. It is tracked for a dead
        // player too, but only a living one leaves a stamp.
        s.playerModule = world::FindModuleContainingPoint(player->DynPtr->Position, s.playerModule);
        if (s.playerModule != nullptr && player::IsPlayerAlive()) {
            const int32_t at = Slot(s.playerModule->AIModulePtr);
            if (at >= 0) s.stamps.Working()[at] = s.frameStamp;
        }
    } else {
        s.playerModule = nullptr;
    }
    // The first update stamps 3 and leaves 4 here, so right after an update the player's module
    // reads one less than PheromoneFrameStamp.
    ++s.frameStamp;
    s.stamps.Swap();
    s.scent.Swap();
    s.squad.Swap();
}

// Recounts from zero at each call. An NPC outside any slot is not counted.
void CountNPCsPerModule() {
    shell::LogServiceCall("CountNPCsPerModule");
    PheromoneState& s = State();
    if (!s.ready) return;
    for (int32_t i = 0; i < s.size; ++i) s.counts[i] = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b->Kind != static_cast<int32_t>(BehaviourKind::VraskNPC) &&
            b->Kind != static_cast<int32_t>(BehaviourKind::MarineNPC))
            continue;
        const int32_t at = Slot(ContainingAIModule(b));
        // A crowd past what a byte holds still counts as crowded.
        if (at >= 0 && s.counts[at] < kMaxCount) ++s.counts[at];
    }
}

uint32_t PheromoneStampOf(const AIModule* aiModule) {
    const int32_t i = Slot(aiModule);
    return i >= 0 ? State().stamps.Published()[i] : 0;
}

uint32_t PheromoneOf(const AIModule* aiModule) {
    const int32_t i = Slot(aiModule);
    return i >= 0 ? State().scent.Published()[i] : 0;
}

uint32_t SquadPheromoneOf(const AIModule* aiModule) {
    const int32_t i = Slot(aiModule);
    return i >= 0 ? State().squad.Published()[i] : 0;
}

int32_t NPCCountOf(const AIModule* aiModule) {
    const int32_t i = Slot(aiModule);
    return i >= 0 ? State().counts[i] : 0;
}

uint32_t PheromoneFrameStamp() {
    return State().frameStamp;
}

world::Module* PlayerModule() {
    return State().playerModule;
}

}  // namespace kov::npc
