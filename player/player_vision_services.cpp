/*
 * Rotates a 16.16 pair with table sines and cosines, the mask wrapping negative or large angles
 * into one turn.
 */
#include "player/player_vision_services.h"

#include "shell/core/maths.h"

namespace kov::player {
void RotateVector2D(Vector2D& v, int32_t angle) {
    const int32_t c = shell::CosineTable[angle & shell::kAngleMask];
    const int32_t s = shell::SineTable[angle & shell::kAngleMask];
    const int32_t x = shell::MultiplyFixed(v.x, c) - shell::MultiplyFixed(v.y, s);
    const int32_t y = shell::MultiplyFixed(v.y, c) + shell::MultiplyFixed(v.x, s);
    // Stored only now, because both sums need the old x and y.
    v = {x, y};
}

}  // namespace kov::player
