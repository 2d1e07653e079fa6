/*
 * Hands out one static record, changed directly through the reference.
 */
#include "player/player_settings.h"

namespace kov::player {

PlayerSettings& GetPlayerSettings() {
    static PlayerSettings settings;
    return settings;
}

}  // namespace kov::player
