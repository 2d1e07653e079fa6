// Kept apart from the tests: the X headers define words (None, Status, Bool) the game's headers use.
#include "tests/render/window_grab.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kov::test {

Picture GrabGameWindow() {
    Picture picture;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in before the call and fails
    // without it.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return picture;
    Display* display = info.info.x11.display;
    // Waits until the X server has handled every request already sent on this connection, so the
    // read below does not run ahead of them.
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return picture;
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgb.reserve(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // A 24-bit TrueColor visual: 8 bits a channel under the masks.
            const auto channel = [pixel](unsigned long mask) {
                unsigned long value = pixel & mask;
                // Moves the channel down to bit 0: with mask 0xFF0000, pixel 0x123456 gives
                // 0x120000, and sixteen shifts leave 0x12. A zero mask has no low bit to find, so
                // the first test keeps the loop from running forever.
                while (mask != 0 && (mask & 1) == 0) {
                    mask >>= 1;
                    value >>= 1;
                }
                return static_cast<uint32_t>(value & 0xFF);
            };
            // Packed as 0xRRGGBB, row by row from the top, whatever channel order the visual uses.
            picture.rgb.push_back(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                                  channel(image->blue_mask));
        }
    }
    // XGetImage hands the image to the caller, so it is freed once the last pixel is read.
    XDestroyImage(image);
    return picture;
}

}  // namespace kov::test
