/*
 * Pointer moves run one at a time under a mutex; the Control query takes no lock.
 */
#include "platform/sdl/sdl_cursor.h"

#include <SDL.h>

#include "platform/sdl/sdl_input.h"

namespace kov::platform {

void SdlCursor::SetCursorPosition(int x, int y) {
    std::lock_guard lock(mutex_);
    SDL_WarpMouseGlobal(x, y);
}

bool SdlCursor::IsControlHeld() {
    return input_.ControlHeld();
}

}  // namespace kov::platform
