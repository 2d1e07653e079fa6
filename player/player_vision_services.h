// What the vision modes and the effect polygons read of the player: the species key and the Zharkrin's
// vision key among this frame's requests, the cloak among the species flags, the sight position of the
// targeting (player/targeting.h) and the HUD's 2D rotation.
#pragma once

#include <cstdint>

#include "player/player_services.h"

namespace kov::player {

// Whether the player's cloak is on, or its cloak level not yet back to 0.
inline bool IsPlayerCloaked(const PlayerStatus& status) {
    return (status.SpeciesFlags & kSpeciesCloaked) != 0 || status.CloakLevel != 0;
}

// A pair of 16.16 values (screen positions, HUD shape corners).
struct Vector2D {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Vector2D&, const Vector2D&) = default;
};
// Rotates in place by a 4096-unit angle: x' = x cos - y sin, y' = y cos + x sin.
void RotateVector2D(Vector2D& vector, int32_t angle);

}  // namespace kov::player
