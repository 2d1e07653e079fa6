/*
 * Holds one flag for the whole program, false until the setter first turns it on.
 */
#include "player/player_render_services.h"

namespace kov::player {
namespace {

bool& NoClear() {
    static bool flag = false;
    return flag;
}

}  // namespace

bool PlayerStatusNoClearFlag() {
    return NoClear();
}

void SetPlayerStatusNoClearFlag(bool on) {
    NoClear() = on;
}

}  // namespace kov::player
