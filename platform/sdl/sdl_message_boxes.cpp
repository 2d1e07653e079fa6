/*
 * Shows a message or a Yes/No question as a modal SDL box and returns the answer, or prints the
 * text on stderr. The constructor settles from the environment whether SDL is asked at all; Show
 * falls through to the printing path both then and when SDL reports a failure, so its caller gets
 * an answer either way.
 */
#include "platform/sdl/sdl_message_boxes.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/sdl_window.h"

namespace kov::platform {

SdlMessageBoxes::SdlMessageBoxes(const SdlWindow* window) : window_(window) {
    // A run bounded by KOV_FRAMES is meant to end by itself: a modal box there would hold it for ever.
    const char* mode = std::getenv("KOV_MESSAGE_BOXES");
    const char* frames = std::getenv("KOV_FRAMES");
    // A variable that is set but empty counts as unset.
    const bool bounded = frames && *frames;
    printOnly_ = mode && std::strcmp(mode, "stderr") == 0 ? true
                 : mode && std::strcmp(mode, "window") == 0 ? false
                                                            : bounded;
}

MessageBoxResult SdlMessageBoxes::Show(std::string_view title, std::string_view text, MessageBoxKind kind) {
    // Held while the box is open: a second thread's message waits until the first is answered.
    std::lock_guard lock(mutex_);
    // A string_view need not end in a zero byte, which SDL and fprintf rely on, hence the copies.
    const std::string titleText(title);
    const std::string bodyText(text);
    SDL_Window* parent = window_ ? window_->Handle() : nullptr;
    const bool question = kind == MessageBoxKind::YesNo;
    if (!printOnly_) {
        Uint32 flags = kind == MessageBoxKind::Error     ? SDL_MESSAGEBOX_ERROR
                       : kind == MessageBoxKind::Warning ? SDL_MESSAGEBOX_WARNING
                                                         : SDL_MESSAGEBOX_INFORMATION;
        if (!question) {
            if (SDL_ShowSimpleMessageBox(flags, titleText.c_str(), bodyText.c_str(), parent) == 0) {
                return MessageBoxResult::Ok;
            }
        } else {
            const SDL_MessageBoxButtonData buttons[] = {
                {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
            };
            const SDL_MessageBoxData data{flags,   parent, titleText.c_str(), bodyText.c_str(), 2,
                                          buttons, nullptr};
            // Stays -1 when the box is closed without a button, which then counts as No.
            int pressed = -1;
            if (SDL_ShowMessageBox(&data, &pressed) == 0) {
                return pressed == 1 ? MessageBoxResult::Yes : MessageBoxResult::No;
            }
        }
    }
    std::fprintf(stderr, "%s: %s\n", titleText.c_str(), bodyText.c_str());
    std::fflush(stderr);
    return question ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}

}  // namespace kov::platform
