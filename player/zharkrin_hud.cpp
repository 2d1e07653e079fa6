/*
 * Draws the Zharkrin's digit columns, weapon gauge, lock-on sight and crosshair, and moves the
 * camera zoom towards the wanted level. Lock and zoom-transition values sit in one static state,
 * while the zoom that saved games keep is a separate static. The lock is a countdown: LockTimer
 * restarts at kLockStart when the target changes or vanishes, falls while the same target holds,
 * and means locked at 0. Its value places the sight triangles and decides when the lock tone may
 * sound.
 */
#include "player/zharkrin_hud.h"

#include <algorithm>

#include "player/hud.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "player/weapon_templates.h"
#include "render/cameras.h"
#include "render/display.h"
#include "render/effect_polygons.h"
#include "render/hud_graphics.h"
#include "render/images.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;

constexpr int32_t kLockToneSound = 126;
constexpr int32_t kLockLostSound = 127;
constexpr int32_t kDiscLockedSound = 130;
constexpr int32_t kCannonLockedSound = 125;
constexpr int32_t kNewTargetSound = 146;
constexpr int32_t kZoomInSound = 164;
constexpr int32_t kZoomOutSound = 165;
// A bit of WeaponTemplate::Flags that opens the sight and countdown part of
// UpdateZharkrinTargetLock. The shoulder cannon (0x73c6e) and the disc (0x40002) carry it.
constexpr int32_t kWeaponFlagAutoTarget = 0x2;
// Already in 16.16, unlike the health maximum, which its caller shifts by 16 before use.
constexpr int32_t kFieldChargeMaximum = 30 * kFixedOne;

ZharkrinHUDState& State() {
    static ZharkrinHUDState state;
    return state;
}

// A column of digits each showing at most 9 of the value, 9 less every digit.
void DrawColumn(int32_t value, int32_t count, int32_t x, int32_t spacing, int32_t scale, uint8_t r, uint8_t g,
                uint8_t b) {
    // The digits add up to the value instead of forming a number: 20 shows 9, 2 and then zeros
    // after a first 9. Six digits hold at most 54, so 54 to 59 all show as six nines.
    for (int32_t i = 0; i < count; ++i) {
        render::HUDCharacter digit;
        // The character is the digit's value, not its text code. The clamp also turns the negative
        // remainder left after the last used digit into 0.
        digit.Character = static_cast<char>(std::clamp(value, 0, 9));
        digit.X = x;
        digit.Y = i * spacing;
        digit.Red = r;
        digit.Green = g;
        digit.Blue = b;
        digit.Alpha = 255;
        render::DrawZharkrinHUDDigit(digit, scale);
        value -= 9;
    }
}

// 0..59 of a 16.16 value against its maximum (also 16.16).
int32_t Sixtieths(int32_t value, int64_t maximum) {
    if (maximum <= 0) return 0;
    // The product is taken in 64 bits because 59 times a 16.16 value overflows 32 bits from about
    // 555 units. A field charge of 15 out of 30 gives 29.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} * 59 / maximum, 0, 59));
}

bool PlaysOn(int32_t handle, int32_t soundIndex) {
    // A negative handle is never looked up. The sound index is compared too, so a channel that
    // carries another sound doesn't count as playing this one.
    const sound::SoundChannel* channel = handle >= 0 ? sound::GetSoundChannel(handle) : nullptr;
    return channel != nullptr && channel->soundIndex == soundIndex;
}

}  // namespace

ZharkrinHUDState& GetZharkrinHUDState() {
    return State();
}

void DrawZharkrinHUDNumbers() {
    const PlayerStatus& p = GetPlayerStatus();
    const int32_t w = render::ScreenWidth(), h = render::ScreenHeight();
    // A 640-pixel width gives a scale of 65536 and a spacing of 51; 1280 doubles both. Height
    // plays no part in the scale.
    const int32_t scale = static_cast<int32_t>((int64_t{w} << 16) / 640);
    const int32_t spacing = MultiplyFixed(51, scale);
    const SpeciesMaxima maxima = PlayerSpeciesMaxima();
    if (maxima.Valid)
        DrawColumn(Sixtieths(p.LastHealth, int64_t{maxima.Health} << 16), 6, 0, spacing, scale, 255, 0, 0);
    DrawColumn(Sixtieths(p.FieldCharge, kFieldChargeMaximum), 6, w - spacing, spacing, scale, 0, 255, 255);
    const PlayerWeaponSlot* slot = CurrentWeaponSlot(p);
    if (slot != nullptr && slot->WeaponId == kWeaponSpeargun) {
        const int32_t rounds = std::clamp(slot->PrimaryRounds >> 16, 0, 9999);
        // Highest digit first, with leading zeros kept: 47 rounds show as 0, 0, 4, 7.
        const int32_t digits[4] = {rounds / 1000 % 10, rounds / 100 % 10, rounds / 10 % 10, rounds % 10};
        for (int32_t i = 0; i < 4; ++i) {
            render::HUDCharacter digit;
            digit.Character = static_cast<char>(digits[i]);
            digit.X = i * spacing / 2;
            digit.Y = h - spacing / 2;
            digit.Red = 0;
            digit.Green = 0;
            digit.Blue = 255;
            render::DrawZharkrinHUDDigit(digit, scale / 2);
        }
    }
}

void DrawZharkrinGauge() {
    const world::DisplayBlock* model = PlayerWeaponModelBlock();
    if (model == nullptr || model->ObHModel == nullptr) return;
    // The cast is unchecked, so the ObHModel of the in-view weapon must be an HModelController.
    auto* controller = static_cast<world::HModelController*>(model->ObHModel);
    // The gauge hangs on this exact section name; a weapon model without such a section gets no
    // gauge.
    const world::HModelSection* bar = world::GetSectionByName(controller->RootSection, "Dum bar display");
    if (bar == nullptr) return;
    render::DrawZharkrinGaugeBar(GetPlayerStatus().WeaponCharge, bar->WorldPosition, bar->WorldOrientation);
}

void StopZharkrinLockSound() {
    sound::Sound_StopHandle(&State().LockSound);
}

void UpdateZharkrinTargetLock() {
    ZharkrinHUDState& z = State();
    const PlayerStatus& p = GetPlayerStatus();
    const PlayerWeaponSlot* slot = CurrentWeaponSlot(p);
    const int32_t weapon = slot != nullptr ? slot->WeaponId : kNoWeapon;
    const WeaponTemplate* t = GetWeaponTemplate(weapon);
    const bool vision = render::VisionMode() != render::kVisionNormal;
    const int32_t frameTime = shell::FrameTime();

    if (weapon == kWeaponShoulderCannon && vision) {
        // This reads LockTimer before the countdown below, so the tone starts on the frame after
        // the lock completes. slot can't be null here, since the weapon id was read from it.
        // States 7 and 11 keep the tone silent.
        if (z.LockTimer == 0 && slot->State != 7 && slot->State != 11 && AutoTarget() != nullptr) {
            // Without this test the tone would restart on each frame of a held lock.
            if (!PlaysOn(z.LockSound, kLockToneSound)) {
                sound::Sound_StopHandle(&z.LockSound);
                sound::Sound_Play(kLockToneSound, "elh", &z.LockSound);
            }
        } else if (z.LockSound != -1) {
            sound::Sound_StopHandle(&z.LockSound);
            sound::Sound_Play(kLockLostSound, "h");
        }
    } else {
        sound::Sound_StopHandle(&z.LockSound);
    }

    if (t != nullptr && (t->Flags & kWeaponFlagAutoTarget) && vision) {
        if (AutoTarget() != nullptr && AutoTarget() == PreviousAutoTarget()) {
            // The three triangles close in a third of a unit apart. From 0x1AAAA the last one
            // drawn shows at once, the second from 0x15555 and the first from 0x10000; they reach
            // 0 at 0xAAAA, 0x5555 and 0. Offsets of -1366 and +1365 space them a third of the
            // 4096-step turn apart, and the mask wraps negative angles.
            const int32_t lock = z.LockTimer;
            if (lock <= kFixedOne)
                render::DrawZharkrinTargetingSight((z.SightAngle - 1366) & 4095, lock, lock == 0);
            const int32_t second = std::max(lock - 0x5555, 0);
            if (second <= kFixedOne)
                render::DrawZharkrinTargetingSight((z.SightAngle + 1365) & 4095, second, lock == 0);
            render::DrawZharkrinTargetingSight(z.SightAngle & 4095, std::clamp(lock - 0xAAAA, 0, kFixedOne),
                                               lock == 0);
            if (z.LockTimer > 0) {
                z.LockTimer -= 3 * frameTime;
                if (z.LockTimer < 0) {
                    z.LockTimer = 0;
                    // Reached once per lock, because the timer is 0 from then on and the enclosing
                    // branch needs it above 0.
                    sound::Sound_Play(weapon == kWeaponDisc ? kDiscLockedSound : kCannonLockedSound, "h");
                }
            } else {
                // The sight turns only once locked, by 1024 steps, a quarter turn, for each 65536
                // of frame time.
                z.SightAngle = (z.SightAngle + (frameTime >> 6)) & 4095;
            }
        } else {
            z.LockTimer = kLockStart;
            z.SightAngle = 0;
            if (AutoTarget() != nullptr) sound::Sound_Play(kNewTargetSound, "h");
        }
    }

    render::HUDQuad cross;
    cross.ImageNumber = render::GetHUDImages().HUDFonts;
    cross.X = (render::ScreenWidth() - 16) / 2;
    cross.Y = (render::ScreenHeight() - 14) / 2;
    cross.TexX = 1;
    cross.TexY = 51;
    cross.Width = 17;
    cross.Height = 15;
    render::DrawHUDQuad(cross);
}

void AdjustZharkrinZoom() {
    ZharkrinHUDState& z = State();
    ZharkrinZoom& zoom = GetZharkrinZoom();
    // Only this local copy is clamped; zoom.Level keeps what the keys wrote.
    const int32_t wanted = std::clamp(zoom.Level, 0, 3);
    const float target = kZoomLevels[static_cast<size_t>(wanted)];
    float factor = render::CameraZoomFactor();
    // Smaller factors are closer views, so this branch zooms in. It eases through one table step
    // at a time, even when the wanted level is several steps away.
    if (target < factor) {
        size_t i = 1;
        while (i < 3 && !(kZoomLevels[i] < factor)) ++i;
        // Finds the step being crossed: a factor of exactly 0.4 gives from 0.4 and to 0.1.
        // Equality with from marks the start of a step, which is when the sound plays.
        const float from = kZoomLevels[i - 1], to = kZoomLevels[i];
        if (factor == from) sound::Sound_Play(kZoomInSound, "h");
        // Frame time over 32768 crosses a step in half a second of 65536 units, whatever the
        // step's size.
        factor -= (from - to) * static_cast<float>(shell::FrameTime()) / 32768.0f;
        // Landing exactly on the table value is what lets the equality tests for the next step and
        // for a finished zoom succeed.
        factor = std::max(factor, to);
        z.ZoomTransitionActive = true;
        z.ZoomTransitionFraction = (factor - from) / (to - from);
    } else if (target > factor) {
        // Zooming out jumps straight to the target, with the transition reported as complete for
        // that frame.
        factor = target;
        z.ZoomTransitionActive = true;
        z.ZoomTransitionFraction = 1.0f;
        sound::Sound_Play(kZoomOutSound, "h");
    } else {
        z.ZoomTransitionActive = false;
    }
    render::SetCameraZoomFactor(factor);
    zoom.Factor = factor;
    render::SetZharkrinZoomLevel(wanted);
}

ZharkrinZoom& GetZharkrinZoom() {
    static ZharkrinZoom zoom;
    return zoom;
}

void ResetZharkrinHUD() {
    // Replaces the sound handle with -1 without stopping its sound, so a playing tone has to be
    // ended through StopZharkrinLockSound first.
    State() = ZharkrinHUDState{};
}

}  // namespace kov::player
