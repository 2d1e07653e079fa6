/*
 * Hands out one static record that writers and readers share.
 */
#include "player/player_sight_services.h"

namespace kov::player {

ZharkrinSightRecord& ZharkrinSights() {
    static ZharkrinSightRecord record;
    return record;
}

}  // namespace kov::player
