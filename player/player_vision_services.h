// The bits of the player's status that the vision modes and the renderer read: the species key and the
// Zharkrin's vision key among this frame's requests, and the cloak among the species flags.
#pragma once

#include <cstdint>

#include "player/player_services.h"

namespace kov::player {

// PlayerStatus::RequestFlags.
inline constexpr uint32_t kRequestSpeciesKey = 1u << 24;         // intensifier, cloak or Vrask vision
inline constexpr uint32_t kRequestZharkrinVisionMode = 1u << 26;  // the Zharkrin's vision-mode change
// PlayerStatus::SpeciesFlags.
inline constexpr uint32_t kSpeciesCloaked = 1u << 0;
inline constexpr uint32_t kSpeciesCloakDisrupted = 1u << 1;

// Whether the player's cloak is on, or its cloak level not yet back to 0.
inline bool IsPlayerCloaked(const PlayerStatus& status) {
    return (status.SpeciesFlags & kSpeciesCloaked) != 0 || status.CloakLevel != 0;
}

}  // namespace kov::player
