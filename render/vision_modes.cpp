/*
 * Runs the vision modes of each species and the pacing between releases. InitialiseSpeciesView
 * sets the projection and resets the mode before play; after that the handler for the player's
 * species is meant to run once a frame, drawing the current mode's overlays before it accepts a
 * change. The marine and Vrask handlers read the species key themselves, while the Zharkrin mode
 * changes through CycleZharkrinVisionMode. The flash kept here also stretches the view in
 * PrepareViewTransform.
 */
#include "render/vision_modes.h"

#include "platform/platform.h"
#include "render/cameras.h"
#include "render/display.h"
#include "render/frustum_clip.h"
#include "render/render_imports.h"
#include "render/render_api.h"
#include "render/view_transform.h"
#include "render/screen_primitives.h"
#include "shell/core/call_log.h"
#include "shell/core/language.h"
#include "shell/core/frametime.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

constexpr int32_t kReleaseKinds = 5;
// Milliseconds to wait, row = previous release kind, column = this one.
constexpr int32_t kReleaseDelay[kReleaseKinds][kReleaseKinds] = {
    {0, 20, 0, 100, 100}, {20, 0, 100, 100, 100}, {0, 100, 0, 20, 100}, {20, 100, 20, 20, 100},
    {100, 100, 100, 100, 100}};

struct VisionState {
    int32_t mode = kVisionNormal;
    int32_t loopSound = kNoSoundHandle;
    int32_t flash = 0;
    uint32_t tint = kVisionTintNormal;
    // A key held when the program starts must be released once before it toggles.
    int32_t speciesKeyLatch = 0;
    // Row 4 of the table is all 100, so a first release of a listed kind waits 100 ms.
    int32_t previousReleaseKind = 4;
    uint32_t lastReleaseTime = 0;
};

VisionState& State() {
    static VisionState state;
    return state;
}

void StopLoopSound() {
    if (State().loopSound != kNoSoundHandle) GetRenderImports().stopSound(State().loopSound);
}

void CountModeTimeWhileAlive() {
    if (GetRenderImports().playerAlive()) GetRenderImports().addVisionModeTime(State().mode);
}

// The marine's and the Vrask's species key: one toggle per press, taken on the first held frame after
// a released one.
bool TakeSpeciesKeyToggle() {
    const bool held = GetRenderImports().playerHoldsSpeciesKey();
    if (!held) {
        State().speciesKeyLatch = 1;
        return false;
    }
    // Frames of up, down, down, up, down give false, true, false, false, true.
    if (State().speciesKeyLatch != 1) return false;
    State().speciesKeyLatch = 0;
    return true;
}

}  // namespace

int32_t VisionMode() {
    return State().mode;
}
void SetVisionMode(int32_t mode) {
    State().mode = mode;
}
int32_t& VisionLoopSound() {
    return State().loopSound;
}
int32_t VisionFlash() {
    return State().flash;
}
void SetVisionFlash(int32_t flash) {
    State().flash = flash;
}
uint32_t VisionTintColour() {
    return State().tint;
}
int32_t SpeciesKeyLatch() {
    return State().speciesKeyLatch;
}

void InitialiseSpeciesView() {
    shell::LogServiceCall("InitialiseSpeciesView");
    // The Vrask sees a wider field: half the projection scale, clipped against the wide planes.
    const bool vrask = world::GameState().Species == world::kSpeciesVrask;
    // At 640 wide this gives 160 for the Vrask and 320 for the rest. ConfigureVDB writes the same
    // scale fields, so it has to run earlier.
    const int32_t divisor = vrask ? 4 : 2;
    if (VDB* view = ActiveVDBAt(0)) {
        view->ProjectionScaleX = ScreenWidth() / divisor;
        view->ProjectionScaleY = ScreenHeight() / divisor;
    }
    SelectFrustumClippers(vrask ? 1 : 0);
    ResetPlayerView();
    // The key latch and the release pacing are not reset, so a key still held does not count as a
    // new press.
    VisionState& s = State();
    s.mode = kVisionNormal;
    s.loopSound = kNoSoundHandle;
    s.flash = 0;
    s.tint = kVisionTintNormal;
}

void HandleZharkrinVisionModes() {
    VisionState& s = State();
    CountModeTimeWhileAlive();
    if (GetRenderImports().playerCloakOn()) DrawStaticNoiseOverlay(16);
    if (s.mode == kVisionZharkrinTech) DrawInvertScreen();
    if (s.mode == kVisionNormal) {
        StopLoopSound();
    } else {
        if (s.loopSound != kNoSoundHandle &&
            GetRenderImports().soundIndexOfHandle(s.loopSound) != kZharkrinVisionLoopSound)
            StopLoopSound();
        // Started only while no handle is held, so a playing loop is not restarted every frame.
        if (s.loopSound == kNoSoundHandle) GetRenderImports().playLoopingSound(kZharkrinVisionLoopSound, &s.loopSound);
    }
    // Drawn before it is reduced, so the first frame uses the full value; the flash is gone once
    // FrameTime adds up to a quarter of kFixedOne. Stopping at 0 matters because a negative flash
    // would squash the view.
    if (s.flash != 0) {
        DrawScreenTint(shell::kFixedOne - s.flash, 0xFFFFFFFFu);
        s.flash -= 4 * shell::FrameTime();
        if (s.flash < 0) s.flash = 0;
    }
}

// A mode outside the cycle stays as it is, though the sound and flash still come.
void CycleZharkrinVisionMode() {
    VisionState& s = State();
    switch (s.mode) {
        case kVisionNormal: s.mode = kVisionZharkrinHeat; break;
        case kVisionZharkrinHeat: s.mode = kVisionZharkrinElectric; break;
        case kVisionZharkrinElectric: s.mode = kVisionZharkrinTech; break;
        case kVisionZharkrinTech: s.mode = kVisionNormal; break;
        default: break;
    }
    GetRenderImports().playSound(kZharkrinVisionChangeSound, "h");
    s.flash = shell::kFixedOne;
}

void HandleMarineVisionToggle() {
    VisionState& s = State();
    CountModeTimeWhileAlive();
    if (s.mode == kVisionIntensifier) DrawStaticNoiseOverlay(64);
    StopLoopSound();
    // Everything above ran for the old mode; a toggle shows from the next call on.
    if (!TakeSpeciesKeyToggle()) return;
    if (s.mode == kVisionIntensifier) {
        GetRenderImports().postHUDMessage(shell::GetTextString(kIntensifierOffText));
        s.mode = kVisionNormal;
        s.tint = kVisionTintNormal;
        GetRenderImports().playSound(kIntensifierOffSound, "h");
    } else {
        GetRenderImports().postHUDMessage(shell::GetTextString(kIntensifierOnText));
        s.mode = kVisionIntensifier;
        s.tint = kVisionTintIntensifier;
        GetRenderImports().playSound(kIntensifierOnSound, "h");
    }
}

void HandleVraskVisionToggle() {
    VisionState& s = State();
    CountModeTimeWhileAlive();
    if (s.mode == kVisionVrask) DrawVraskVisionOverlay();
    StopLoopSound();
    if (!TakeSpeciesKeyToggle()) return;
    s.mode = s.mode == kVisionVrask ? kVisionNormal : kVisionVrask;
    // Unlike the marine's intensifier, this mode has no tint of its own.
    s.tint = kVisionTintNormal;
}

// The table is not symmetric: kind 0 after 3 waits 20 ms, but 3 after 0 waits 100. A kind outside
// 0 to 4 waits 0.
int32_t ReleasePacingDelay(int32_t previous, int32_t kind) {
    if (previous < 0 || previous >= kReleaseKinds || kind < 0 || kind >= kReleaseKinds) return 0;
    return kReleaseDelay[previous][kind];
}

void WaitForReleasePacing(int32_t kind) {
    VisionState& s = State();
    platform::Clock& clock = platform::GetClock();
    // 0 stands for no release yet, so the first delay counts from now.
    if (s.lastReleaseTime == 0) s.lastReleaseTime = clock.Milliseconds();
    const uint32_t delay = static_cast<uint32_t>(ReleasePacingDelay(s.previousReleaseKind, kind));
    // The unsigned subtraction below survives the counter wrapping: from 4294967290 to 10 is 16
    // ms.
    uint32_t now = clock.Milliseconds();
    // Sleeping out the rest rather than spinning: a clock that only moves when slept on still ends the wait.
    while (now - s.lastReleaseTime < delay) {
        clock.Sleep(delay - (now - s.lastReleaseTime));
        now = clock.Milliseconds();
    }
    // An out-of-range kind keeps the previous one but still restarts the time.
    if (kind >= 0 && kind < kReleaseKinds) s.previousReleaseKind = kind;
    s.lastReleaseTime = now;
}

void ResetVisionModes() {
    State() = VisionState{};
}

}  // namespace kov::render
