/*
 * Records each sky drawer call by name in the service log, drawing nothing.
 */
#include "render/effect_sky_services.h"

#include "shell/core/call_log.h"

namespace kov::render {

void DrawStarfield() {
    shell::LogServiceCall("DrawStarfield");
}

void DrawSkyClouds() {
    shell::LogServiceCall("DrawSkyClouds");
}

}  // namespace kov::render
