/*
 * Keeps a small player table of names and species plus the local species, with range-checked reads
 * that give an empty name or -1. Filling a slot also updates the receive rules in net_messages, so
 * both agree on who is present.
 */
#include "net/net_event_least.h"

#include <array>

#include "net/net_messages.h"

namespace kov::net {
namespace {

struct Slot {
    std::string name;
    int32_t species = -1;
};
struct LeastState {
    std::array<Slot, kNetMaxPlayers> slots;
    int32_t localSpecies = 0;
};
LeastState& State() {
    static LeastState state;
    return state;
}

}  // namespace

std::string NetSlotName(int32_t slot) {
    return slot >= 0 && slot < kNetMaxPlayers ? State().slots[static_cast<size_t>(slot)].name : std::string();
}
int32_t NetSlotSpecies(int32_t slot) {
    return slot >= 0 && slot < kNetMaxPlayers ? State().slots[static_cast<size_t>(slot)].species : -1;
}
void SetNetSlotForTesting(int32_t slot, uint32_t id, const std::string& name, int32_t species) {
    if (slot < 0 || slot >= kNetMaxPlayers) return;
    State().slots[static_cast<size_t>(slot)] = {name, species};
    GetNetReceiveRules().slotIds[static_cast<size_t>(slot)] = id;
    // An id of 0 marks the slot as not alive, whatever name and species were given.
    GetNetReceiveRules().slotAlive[static_cast<size_t>(slot)] = id != 0;
}
int32_t NetLocalSpecies() {
    return State().localSpecies;
}
void SetNetLocalSpeciesForTesting(int32_t species) {
    State().localSpecies = species;
}
// Clears only the state held here; the slot ids and alive marks in the receive rules keep their
// values.
void ResetNetEventLeast() {
    State() = LeastState{};
}

}  // namespace kov::net
