/*
 * Holds one shared tint, built on first use; resetting keeps earlier references valid.
 */
#include "render/screen_tint.h"

namespace kov::render {
namespace {

ScreenTint& Tint() {
    static ScreenTint tint;
    return tint;
}

}  // namespace

ScreenTint& GetScreenTint() {
    return Tint();
}

void ResetScreenTint() {
    Tint() = ScreenTint{};
}

}  // namespace kov::render
