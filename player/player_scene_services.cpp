/*
 * Logs each request for the mirror image and draws nothing.
 */
#include "player/player_scene_services.h"

#include "shell/core/call_log.h"

namespace kov::player {

void DrawPlayersMirrorImage() {
    shell::LogServiceCall("DrawPlayersMirrorImage");
}

}  // namespace kov::player
