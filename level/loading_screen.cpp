/*
 * Draws the loading screen in three stages that must run in order. StartLoadingScreen loads the
 * images and paints both buffers, UpdateLoadingBar uncovers the full bar as progress grows, and
 * WaitForKeyAfterLoading shrinks it away and waits for a key. The full bar's surface is shared by
 * all three and is released at the end of the wait. In a network game the last two also keep
 * messages moving, so that a long load or wait does not silence this machine.
 */
#include "level/loading_screen.h"

#include "frontend/level_names.h"
#include "frontend/menu_framework.h"
#include "level/image_names.h"
#include "net/network_game.h"
#include "platform/platform.h"
#include "player/game_input.h"
#include "player/hud.h"
#include "render/display.h"
#include "render/hud_graphics.h"
#include "render/images.h"
#include "shell/flow_table.h"
#include "render/render_api.h"
#include "shell/core/call_log.h"
#include "shell/core/language.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "shell/headless_run.h"
#include "shell/system.h"
#include "shell/window.h"
#include "sound/sound_system.h"
#include "world/game_state.h"

namespace kov::level {
namespace {

constexpr uint32_t kNetworkServiceMilliseconds = 1000;
// The right and bottom edges name the last pixel, not the one after it, as in BarArea.
const render::Rect kWholeBar{0, 0, kLoadingBarWidth - 1, kLoadingBarHeight - 1};

struct LoadingScreenState {
    int32_t font = -1;
    render::SurfaceHandle fullBar = nullptr;
    // Fixed point, where 65536 is a full bar.
    int32_t highestProgress = 0;
    uint32_t lastService = 0;
};

LoadingScreenState& State() {
    static LoadingScreenState state;
    return state;
}

// The bottom twelfth of the screen at full width: at a height of 480 it covers rows 440 to 479.
render::Rect BarArea() {
    const int32_t w = render::ScreenWidth();
    const int32_t h = render::ScreenHeight();
    return render::Rect{0, 11 * h / 12, w - 1, h - 1};
}

// A bar image from a fast file when one holds it, else from the files; null when it cannot be had.
render::SurfaceHandle LoadBarImage(const char* name) {
    char path[render::kImagePathBufferSize];
    if (!ResolveImagePath(path, sizeof path, name, kImagePathGraphics)) return nullptr;
    return render::AwLoadSurface(ImageSourceOptions(path));
}

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// More than a second since the last service, or the tick count went backwards.
bool ServiceDue(uint32_t now) {
    // The last service starts at 0, so the first check is due once the clock has passed 1000.
    const uint32_t last = State().lastService;
    return now < last || now - last > kNetworkServiceMilliseconds;
}

}  // namespace

void StartLoadingScreen() {
    shell::LogServiceCall("StartLoadingScreen");
    LoadingScreenState& s = State();
    s.font = LoadImageByName(kLoadingFontImage, kImageRestorable | kImagePathGraphics | kImageKindTexture);
    render::MeasureMenuFontWidths(s.font);
    render::SurfaceHandle emptyBar = LoadBarImage(kLoadingBarEmptyImage);
    // A surface is still held here when an earlier loading screen was never followed by its wait.
    if (s.fullBar) render::ReleaseDDSurface(s.fullBar);
    s.fullBar = LoadBarImage(kLoadingBarFullImage);
    // Once for each buffer of the flip chain.
    for (int buffer = 0; buffer < 2; ++buffer) {
        render::ClearBackBuffer(0);
        render::BlitToBackBuffer(emptyBar, kWholeBar, BarArea());
        render::ClearZBuffer();
        render::BeginFrameRendering();
        frontend::DrawMenuDescriptionLines(render::ScreenHeight() / 2, shell::kFixedOne);
        render::EndFrameRendering();
        render::FlipBuffers();
    }
    render::ReleaseDDSurface(emptyBar);
    // Without this the next load's progress would be ignored until it passed the highest value of
    // the last one.
    s.highestProgress = 0;
}

void UpdateLoadingBar(int32_t progress) {
    LoadingScreenState& s = State();
    // Widened to 64 bits because the shift would overflow 32 bits from a progress of 32768 on.
    // Half of kLoadingBarFull gives 32768.
    const auto p = static_cast<int32_t>((int64_t{progress} << 16) / kLoadingBarFull);
    // The bar never moves back. Repeated or lower values also return before the flip and the
    // network service, so messages are handled only when the bar advances.
    if (p <= s.highestProgress) return;
    s.highestProgress = p;
    const render::Rect area = BarArea();
    // Source and target are cut to the same fraction, so the image is uncovered rather than
    // squeezed. Drawing from the left edge each time also fills in what the other buffer missed,
    // since each flip swaps them.
    render::BlitToBackBuffer(s.fullBar, render::Rect{0, 0, shell::MultiplyFixed(kLoadingBarWidth - 1, p), kLoadingBarHeight - 1},
                             render::Rect{0, area.top, shell::MultiplyFixed(area.right, p), area.bottom});
    render::FlipBuffers();
    if (NetworkGame()) {
        const uint32_t now = platform::GetClock().Milliseconds();
        if (ServiceDue(now)) {
            net::ReadNetworkMessages();
            net::SendNetworkMessages();
            State().lastService = now;
        }
    }
}

void WaitForKeyAfterLoading() {
    shell::LogServiceCall("WaitForKeyAfterLoading");
    LoadingScreenState& s = State();
    sound::SoundSys_StopAll();
    sound::SoundSys_Update();
    // The fade below runs on FrameTime, so the frame counter is restarted after the load and
    // before the first frame of the wait.
    shell::Flow().ResetFrameCounter();
    int32_t fade = shell::kFixedOne;
    const int32_t w = render::ScreenWidth();
    const int32_t h = render::ScreenHeight();
    const render::Rect area = BarArea();
    // Only a key pressed during the wait ends it: keys already down are taken as held first. Nothing
    // ends a wait no input can reach; a window run bounded by a frame limit is unattended (a headless
    // run's input comes from its script), so it does not wait either.
    shell::ReadUserInput();
    const bool unattended =
        shell::FrameLimit() > 0 && platform::CurrentBackend() != platform::Backend::Headless;
    while (!unattended && platform::GetWindow().InputMayArrive() && !shell::QuitRequested()) {
        shell::Flow().PumpWindowsMessages();
        shell::ReadUserInput();
        // Cleared every frame, because the shrinking bar no longer covers what was drawn there
        // before.
        render::ColourFillBackBufferRect(0, area);
        if (fade > 0) {
            // The bar shrinks towards its centre line and is gone after a second.
            const int32_t g = shell::kFixedOne - fade;
            // Half the lost width goes on each side, keeping the bar centred: at half fade it
            // starts a quarter of the way across and is half as wide.
            const int32_t left = shell::MultiplyFixed(w - 1, g / 2);
            // h / 24 is half the bar's height, so top and bottom meet in the middle when the fade
            // ends. At a height of 480 and half fade, each edge has moved in by 10 rows.
            const int32_t squeeze = shell::MultiplyFixed(h / 24, g);
            render::BlitToBackBuffer(s.fullBar, kWholeBar,
                                     render::Rect{left, area.top + squeeze, left + shell::MultiplyFixed(w - 1, fade),
                                                  h - 1 - squeeze});
            fade = std::max(0, fade - shell::FrameTime());
        }
        render::BeginFrameRendering();
        // 23 / 24 of the height is the bar's centre line, and the 9 pixels lift the text to sit
        // across it: row 451 at a height of 480.
        render::DrawSmallFontStringCentred(shell::GetTextString(kPressAnyKeyText), w / 2, 23 * h / 24 - 9);
        render::EndFrameRendering();
        render::FlipBuffers();
        shell::UpdateFrameCounter();
        if (NetworkGame()) {
            // Unlike during loading, messages are read every frame here; only sending waits for
            // the interval.
            net::ReadNetworkMessages();
            const uint32_t now = platform::GetClock().Milliseconds();
            if (ServiceDue(now)) {
                net::SendNetworkMessages();
                s.lastService = now;
            }
        }
        // Tested after the flip, so the prompt has been shown at least once before a key can end
        // the wait.
        if (player::IsAnyKeyPressed()) break;
    }
    player::SetLevelDescriptionFade(shell::kFixedOne);
    render::ReleaseDDSurface(s.fullBar);
    // Cleared so that the next StartLoadingScreen does not release the same surface again.
    s.fullBar = nullptr;
}

int32_t LoadingBarProgress() {
    return State().highestProgress;
}

int32_t LoadingFontImage() {
    return State().font;
}

void ResetLoadingScreen() {
    LoadingScreenState& s = State();
    // Must come before the state is replaced, which would lose the only handle to the surface.
    render::ReleaseDDSurface(s.fullBar);
    s = LoadingScreenState{};
}

}  // namespace kov::level
