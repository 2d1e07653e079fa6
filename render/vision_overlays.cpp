/*
 * Nothing is drawn here: a call leaves only its own name in the log, and the alpha, fade and
 * colour passed in are dropped.
 */
#include "render/vision_overlays.h"

#include "shell/core/call_log.h"

namespace kov::render {

void DrawStaticNoiseOverlay(int32_t) {
    shell::LogServiceCall("DrawStaticNoiseOverlay");
}
void DrawScreenTint(int32_t, uint32_t) {
    shell::LogServiceCall("DrawScreenTint");
}
void DrawInvertScreen() {
    shell::LogServiceCall("DrawInvertScreen");
}
void DrawVraskVisionOverlay() {
    shell::LogServiceCall("DrawVraskVisionOverlay");
}

}  // namespace kov::render
