#include "shell/window.h"

#include <array>
#include <cstddef>

#include "frontend/menus.h"
#include "platform/platform.h"
#include "render/display.h"
#include "shell/console_hud.h"
#include "shell/core/dx_log.h"
#include "shell/flow_table.h"
#include "shell/core/frametime.h"
#include "shell/keys.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"

namespace kov::shell {
namespace {

// The program's own name; "Kov" stays the settings and file names.
constexpr const char* kWindowTitle = "Veltrane";
constexpr int kWindowedClientWidth = 800;
constexpr int kWindowedClientHeight = 600;

struct WindowState {
    bool exists = false;
    bool classRegistered = false;
    bool wheelMessageRegistered = false;
    bool active = false;
    bool quitRequested = false;
    int32_t wheelDelta = 0;
    WindowRectangle windowRect;
    WindowRectangle clientRect;
    // [virtual key][scan code]: what the key types with no modifier held.
    std::array<uint8_t, 256 * 256> keyChars = {};
};

WindowState& State() {
    static WindowState state;
    return state;
}

bool Windowed() {
    return render::GetVideoSettings().windowed == 1;
}

WindowRectangle FromPlatform(const platform::Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

void SetActive(WindowState& s, bool active) {
    s.active = active;
    SetWindowActive(active);
}

void ReadWindowRectangles(WindowState& s) {
    s.windowRect = FromPlatform(platform::GetWindow().WindowRect());
    SetWindowRectangle(s.windowRect);
    GetClientRectOnScreen(s.clientRect);
}

// After a full-screen activation: whatever another program took of the video memory comes back.
void RestoreSurfaceIfLost(render::SurfaceHandle surface, const char* name) {
    LogDxFileLine(__LINE__, __FILE_NAME__);
    if (!surface) {
        LogDxFormatted("?&@#! no %s surface", name);
        return;
    }
    if (render::IsSurfaceLost(surface) != render::DDERR_SURFACELOST) {
        LogDxFormatted("%s surface wasn't lost", name);
        return;
    }
    const int32_t result = render::RestoreSurface(surface);
    if (result != render::DD_OK) {
        LogDxError(result, __LINE__, __FILE_NAME__);
        return;
    }
    LogDxFormatted("%s surface was restored", name);
}

void HandleActivation(WindowState& s, bool active) {
    SetActive(s, active);
    // Key-up messages of keys held across a focus change go to another window, in either display mode.
    ClearCharKeys();
    if (Windowed()) return;
    LogDxFileLine(__LINE__, __FILE_NAME__);
    LogDxFormatted("WM_ACTIVATEAPP msg: bActive = %d", active ? 1 : 0);
    if (!active) return;
    RestoreSurfaceIfLost(render::lpDDSPrimary(), "Primary");
    RestoreSurfaceIfLost(render::lpDDSBack(), "Back");
    RestoreSurfaceIfLost(render::lpZBuffer(), "ZBuffer");
    RestoreSurfaceIfLost(render::lpDDBackdrop(), "Backdrop");
    render::RestoreAllLostSurfaces();
}

void DestroyWindowOnly(WindowState& s) {
    platform::GetWindow().Destroy();
    s.exists = false;
    SetActive(s, false);
}

bool IsLockKey(uint32_t virtualKey) {
    return virtualKey == platform::VirtualKey::Capital || virtualKey == platform::VirtualKey::Scroll;
}

// The character table entry of a key message, or 0; the lock keys never reach the key tables this way.
uint8_t CharacterOfKey(const platform::WindowEvent& event) {
    if (IsLockKey(event.virtualKey)) return 0;
    return KeyCharacter(event.virtualKey, event.scanCode);
}

}  // namespace

int InitialiseWindow(InstanceHandle /*instance*/, int /*showCommand*/, int recreate) {
    WindowState& s = State();
    BuildKeyCharTable();
    const int32_t windowed = render::GetVideoSettings().windowed;
    if (windowed != 0 && windowed != 1) return 0;
    if (!recreate) s.classRegistered = true;

    platform::Window& window = platform::GetWindow();
    if (window.IsOpen()) window.Destroy();
    platform::WindowSettings settings;
    settings.title = kWindowTitle;
    settings.fullScreen = windowed == 0;
    // Windowed: an 800 x 600 client area centred by the backend; full screen: the whole screen.
    settings.width = settings.fullScreen ? window.ScreenWidth() : kWindowedClientWidth;
    settings.height = settings.fullScreen ? window.ScreenHeight() : kWindowedClientHeight;
    if (!window.Create(settings)) {
        s.exists = false;
        return 0;
    }
    s.exists = true;
    // The window's activation arrives as an event, as the system sends it for a window shown on top.
    window.SetCursorVisible(false);
    ReadWindowRectangles(s);
    BuildKeyCharTable();
    return 1;
}

void DestroyGameWindow() {
    WindowState& s = State();
    const bool existed = s.exists;
    DestroyWindowOnly(s);
    // A full-screen window takes the display and the sound with it, and with them the program: it asks
    // itself to quit, as the system does for its last window.
    if (!existed || Windowed()) return;
    render::ReleaseAllDirectXObjects();
    sound::SoundSys_ReleaseDirectSound();
    s.quitRequested = true;
}

void DestroyGameWindowForModeChange() {
    DestroyWindowOnly(State());
}

void PumpWindowsMessages() {
    WindowState& s = State();
    s.wheelDelta = 0;
    platform::Window& window = platform::GetWindow();
    for (;;) {
        window.BeginPump();
        platform::WindowEvent event;
        while (window.PollEvent(event)) {
            WindowProc(event);
            if (event.type == platform::WindowEventType::Quit) return;
        }
        // Full screen and inactive: the game waits here. Without a window nothing could wake it, and
        // once the program is quitting it must get on with the shut-down.
        if (s.active || Windowed() || !window.IsOpen() || s.quitRequested) return;
        Flow().ResetFrameCounter();
        window.YieldProcessor();
    }
}

int32_t WindowProc(const platform::WindowEvent& event) {
    WindowState& s = State();
    switch (event.type) {
        case platform::WindowEventType::MouseWheel:
            s.wheelDelta = event.wheelDelta;
            return 0;
        case platform::WindowEventType::Moved:
            if (Windowed()) ReadWindowRectangles(s);
            return 0;
        case platform::WindowEventType::Activate:
            HandleActivation(s, event.active);
            return 0;
        case platform::WindowEventType::KeyDown:
            if (!event.system) GetConsoleHud().queueTypedKey(static_cast<int32_t>(event.virtualKey));
            if (const uint8_t c = CharacterOfKey(event)) SetCharKeyDown(c);
            return 0;
        case platform::WindowEventType::KeyUp:
            if (const uint8_t c = CharacterOfKey(event)) SetCharKeyUp(c);
            return 0;
        case platform::WindowEventType::Character:
            GetConsoleHud().queueTypedCharacter(static_cast<char>(event.character & 0xFF));
            frontend::AddTypedMenuCharacter(static_cast<char>(event.character & 0xFF));
            return 0;
        case platform::WindowEventType::MusicFinished:
            sound::CDDA_HandleNotify(event);
            return 0;
        case platform::WindowEventType::Quit:
            s.quitRequested = true;
            return 0;
    }
    return 0;
}

int GetClientRectOnScreen(WindowRectangle& rectangle) {
    platform::Window& window = platform::GetWindow();
    if (!window.IsOpen()) return 0;
    rectangle = FromPlatform(window.ClientRectOnScreen());
    return 1;
}

void BuildKeyCharTable() {
    WindowState& s = State();
    const platform::Window& window = platform::GetWindow();
    for (uint32_t key = 0; key < 256; ++key) {
        for (uint32_t scan = 0; scan < 256; ++scan)
            s.keyChars[key * 256 + scan] = window.KeyCharacter(key, scan);
    }
}

uint8_t KeyCharacter(uint32_t virtualKey, uint32_t scanCode) {
    if (virtualKey > 255) return 0;
    return State().keyChars[virtualKey * 256 + (scanCode & 0xFF)];
}

void RegisterWheelMessage() {
    State().wheelMessageRegistered = true;
}

bool bActive() {
    return State().active;
}

int32_t WheelDelta() {
    return State().wheelDelta;
}

bool QuitRequested() {
    return State().quitRequested;
}

void ClearQuitRequest() {
    State().quitRequested = false;
}

WindowRectangle WindowRectangleOnScreen() {
    return State().windowRect;
}

WindowRectangle ClientRectangleOnScreen() {
    return State().clientRect;
}

bool GameWindowExists() {
    return State().exists;
}

void ResetWindow() {
    WindowState& s = State();
    if (s.exists) platform::GetWindow().Destroy();
    s = WindowState{};
    SetWindowActive(false);
    SetWindowRectangle({});
}

}  // namespace kov::shell
