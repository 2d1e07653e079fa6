/*
 * Draws the head-up display over a finished 3D frame and keeps the crosshair moving. UpdateHUD
 * sets the order: particles, strip timers and rope go into the scene, the depth buffer is then
 * cleared, and the species' branch, text gadgets and screen overlays follow. A species' weapon
 * pass looks up the slot in hand and its template, draws the model, lets targeting choose a wanted
 * sight position and has MoveHUDCrosshair bring the stored crosshair towards it. The species'
 * branch runs only between InitialiseHUD and KillHUD, which both pick their graphics by the
 * current species, so the species must stay the same between them.
 */
#include "player/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frontend/level_names.h"
#include "frontend/menu_framework.h"
#include "frontend/statistics_screen.h"
#include "net/score_display.h"
#include "objects/morph_sequencers.h"
#include "objects/particles.h"
#include "player/game_input.h"
#include "player/grappling_hook.h"
#include "player/hud_gadgets.h"
#include "npc/faceklemth.h"
#include "player/motion_tracker.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/vrask_attacks.h"
#include "player/weapon_state.h"
#include "player/weapon_strip.h"
#include "player/weapon_templates.h"
#include "player/zharkrin_hud.h"
#include "render/cameras.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/depth_sort.h"
#include "render/detail_levels.h"
#include "render/display.h"
#include "render/effect_polygons.h"
#include "render/frustum_clip.h"
#include "render/hud_graphics.h"
#include "render/screen_primitives.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/call_log.h"
#include "shell/core/language.h"
#include "shell/core/maths.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "shell/keys.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/shape_registry.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;

constexpr int32_t kWeaponFlagAutoTarget = 0x2;
// Besides pinning the crosshair to the centre, this flag also keeps the muzzle-flash block from
// being drawn.
constexpr int32_t kWeaponFlagNoCrosshair = 0x10;
// At this detail value the Zharkrin's numbers and the marine's health, armour and ammunition are
// left out, while gauges, sights and the weapon strip still draw.
constexpr int32_t kHUDValueMinimum = 2;
constexpr int32_t kStatisticsPromptText = 1321;
// How far each jaw sits above or below the view axis before the opening's share is taken off.
constexpr int32_t kJawOffset = 200;
constexpr int32_t kJawDepth = 80;

// The rows of the maxima by species and difficulty (difficulty 1's column for any other value).
constexpr int32_t kMaximaRows[3][4] = {{13, 16, 19, 22}, {14, 17, 20, 23}, {12, 15, 18, 21}};

HUDState& State() {
    static HUDState state;
    return state;
}

// Half the width in 16.16 pixels: shifting by 15 is multiplying by 65536 and halving. A width of
// 640 gives 20971520, which is 320.0.
int32_t CentreX() {
    return render::ScreenWidth() << 15;
}
int32_t CentreY() {
    return render::ScreenHeight() << 15;
}

void CentreCrosshair() {
    SetCrosshairPosition(CentreX(), CentreY());
}

// The read-outs blink while the timer runs: 12000 to 23999 hides them, 0 to 11999 shows them. A
// timer that has run out at 0 therefore leaves them visible.
bool ReadOutsVisible(const PlayerStatus& p) {
    return (p.SpawnProtectionTimer / 12000) % 2 == 0;
}

bool Fires(const PlayerWeaponSlot& slot) {
    return slot.State == kSlotFiring;
}

// The list is emptied straight after drawing, so the same polygons are not left in it for a later
// pass to draw again.
void DrawHeldBackPolygons() {
    render::DrawDeferredPolygonsReversed();
    render::ClearDeferredPolygonList();
}

// The muzzle-flash block of the Zharkrin and the Vrask, drawn while the slot fires.
void DrawMuzzleFlashBlock(const WeaponTemplate& t, const PlayerWeaponSlot& slot) {
    if (HasModel(t.MuzzleFlashShapeName) && !(t.Flags & kWeaponFlagNoCrosshair) && Fires(slot))
        render::DrawDisplayBlockInCurrentView(MuzzleFlashDisplayBlock());
}

// A jaw shape in the camera's orientation at a view-space offset; a shape not loaded is not drawn.
void DrawJaw(const char* shapeName, int32_t offsetY) {
    const int32_t shape = world::FindShapeNumberByName(shapeName);
    const render::VDB* vdb = render::CurrentVDB();
    if (shape < 0 || world::GetShapeByIndex(shape) == nullptr || vdb == nullptr) return;
    // A copy, because the transpose works in place and the view must keep its own matrix. The
    // transpose of a rotation is its inverse, so the result turns view-space offsets into world
    // space and also serves as the jaw's orientation.
    shell::Matrix3 camera = vdb->ViewMatrix;
    shell::TransposeMatrix(camera);
    shell::Vector3 offset{0, offsetY, kJawDepth};
    shell::RotateVector(offset, camera);
    world::DisplayBlock jaw;
    jaw.ObShapeIndex = shape;
    jaw.ObShapeHeader = world::GetShapeByIndex(shape);
    jaw.ObWorld = {vdb->CameraPosition.x + offset.x, vdb->CameraPosition.y + offset.y,
                   vdb->CameraPosition.z + offset.z};
    jaw.ObMatrix = camera;
    render::DrawDisplayBlockInCurrentView(&jaw);
}

// A smaller divisor magnifies: with a clip width of 640, divisor 2 gives a scale of 320 and
// divisor 4 gives 160. The change stays in the current view until the next call, so a caller that
// alters it has to put it back.
void SetProjectionScales(int32_t divisor) {
    render::VDB* vdb = render::CurrentVDB();
    if (vdb == nullptr) return;
    vdb->ProjectionScaleX = vdb->ClipWidth / divisor;
    vdb->ProjectionScaleY = vdb->ClipHeight / divisor;
}

void DrawSpeciesHUD(const PlayerStatus& p) {
    const render::DetailLimits& detail = render::GetDetailLimits();
    switch (world::GameState().Species) {
        case world::kSpeciesZharkrin: {
            const ZharkrinHUDState& z = GetZharkrinHUDState();
            DrawZharkrinWeaponHUD();
            render::SetWireframeRenderState(0);
            DrawZharkrinGauge();
            render::HandleZharkrinVisionModes();
            // The fraction is a float where 1.0 is full; the overlay takes it as 16.16, so 0.5
            // becomes 32768.
            if (z.ZoomTransitionActive)
                render::DrawZoomTransitionOverlay(static_cast<int32_t>(z.ZoomTransitionFraction * 65536.0f));
            UpdateZharkrinTargetLock();
            if (detail.HUDValue != kHUDValueMinimum && ReadOutsVisible(p)) DrawZharkrinHUDNumbers();
            if (GetWeaponSelectionStrip().SelectionTimer > 0) DrawWeaponSelection();
            break;
        }
        case world::kSpeciesVrask: {
            UpdateVraskJaws();
            if (const int32_t tongue = render::TongueStrikeProgress(); tongue != 0) {
                render::DrawVraskTongue(tongue);
                // Held at 0 because the test above is for non-zero: a negative remainder would
                // keep the tongue on screen.
                render::SetTongueStrikeProgress(std::max(tongue - shell::FrameTime(), 0));
            }
            // The weapon is drawn with its own clippers and twice the projection scale. Both are
            // put back below, before the read-outs; leaving either changed would carry over into
            // whatever is drawn next in this view.
            render::SelectFrustumClippers(0);
            SetProjectionScales(2);
            DrawVraskWeaponHUD();
            render::HandleVraskVisionToggle();
            render::SelectFrustumClippers(1);
            SetProjectionScales(4);
            render::SetWireframeRenderState(0);
            if (ReadOutsVisible(p)) DrawHealthAndArmour();
            StopZharkrinLockSound();
            break;
        }
        default: {
            DrawMarineWeaponHUD();
            // The tracker needs both normal vision and bit 0 of the first weapon-bits word, so
            // switching to another vision mode also stops its update for that time.
            if (render::VisionMode() == render::kVisionNormal && (detail.HUDWeaponBits[0] & 1))
                UpdateMotionTracker();
            render::SetWireframeRenderState(0);
            if (detail.HUDValue != kHUDValueMinimum) {
                if (ReadOutsVisible(p)) DrawHealthAndArmour();
                DrawMarineAmmunition();
            }
            DrawMarineSightIcons();
            if (GetWeaponSelectionStrip().SelectionTimer > 0) DrawWeaponSelection();
            // The lock sound belongs to the Zharkrin's branch, so the other two branches stop it
            // each frame they run.
            StopZharkrinLockSound();
            break;
        }
    }
    // The timer is read after the update, so a change the update makes to it counts in this same
    // frame.
    if (GetSightedPlayerName().ShowSightedNames) UpdateSightedPlayerName();
    if (GetSightedPlayerName().NameTimer > 0) DrawSightedPlayerName();
}

void DrawOverlays() {
    const int32_t frameTime = shell::FrameTime();
    // The tongue strike's red, at most half opaque, clearing as the zoom returns to 1.0.
    const float zoom = render::CameraZoomFactor();
    // The tint's first argument is how much of the scene stays: 65536 leaves it clear and 0 covers
    // it. A zoom of 0.75 gives 49152, while 0.3 gives 19661 and is raised to 32768. The comparison
    // with 0.25 can be exact because a float holds that value without rounding.
    if (render::TongueStrikeActive() && zoom != 0.25f)
        render::DrawScreenTint(std::max(static_cast<int32_t>(std::lround(zoom * 65536.0f)), 0x8000),
                               0xFF0000u);
    const world::StrategyBlock* player = PlayerStrategyBlock();
    if (player != nullptr && (player->DamageFlags & kBlockOnFire)) {
        render::DrawBurningOverlay();
    } else {
        // Shifting by 12 leaves 16 alpha steps for each 1.0 of the 16.16 value, so 8.0 already
        // reaches the cap of 128. The value then falls by 32.0 a second, but not while the player
        // burns, since that branch leaves it untouched.
        const int32_t alpha = std::min(WorstHitPercent() >> 12, 128);
        if (alpha > 0) render::DrawDamageOverlay(alpha);
        SetWorstHitPercent(std::max(WorstHitPercent() - 32 * frameTime, 0));
    }
    // At 1.0 the tint level is 0 and the scene is black; as the fade falls the scene comes
    // through. The text is drawn after the tint so that it lies on top. Half the real frame time
    // is taken off, so a full fade lasts two seconds of real time.
    if (const int32_t fade = LevelDescriptionFade(); fade > 0) {
        render::DrawScreenTint(kFixedOne - fade, 0);
        frontend::DrawMenuDescriptionLines(render::ScreenHeight() / 2, fade);
        SetLevelDescriptionFade(std::max(fade - shell::RealFrameTime() / 2, 0));
    }
    const bool network = world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
    if (network) {
        net::DrawNetworkGameStatus();
    } else if (!IsPlayerAlive()) {
        // Reached only in single player with the player dead; a network game shows its status in
        // place of this, alive or dead.
        frontend::DrawStatisticsOverlay();
    }
    DrawNetworkOverlay();
}

}  // namespace

HUDState& GetHUDState() {
    return State();
}

const PlayerWeaponSlot* CurrentWeaponSlot(const PlayerStatus& status) {
    const int32_t slot = status.CurrentSlot;
    return slot >= 0 && slot < kMaxPlayerWeaponSlots ? &status.WeaponSlot[slot] : nullptr;
}

bool HasModel(const char* shapeName) {
    return shapeName != nullptr && shapeName[0] != '\0';
}

// Species is the row and difficulty the column, so both are checked before indexing. Species 1 at
// an unknown difficulty of 7 uses column 1 and looks up row 17. An unknown species or a missing
// row returns a result with Valid false.
SpeciesMaxima PlayerSpeciesMaxima() {
    const int32_t species = world::GameState().Species;
    if (species < 0 || species > 2) return {};
    int32_t difficulty = world::GameState().Difficulty;
    if (difficulty != 0 && difficulty != 2 && difficulty != 3) difficulty = 1;
    const world::NPCData* row = world::FindNPCData(kMaximaRows[species][difficulty]);
    if (row == nullptr) return {};
    return {true, row->Health, row->Armour};
}

int32_t ShownPercentage(int32_t value, int32_t maximum) {
    if (maximum <= 0) return 0;
    // Adding 0xFFFF before the shift rounds up: 50.5 of 100 gives 51, and an exact 50.0 stays 50.
    // The product needs 64 bits, since a 16.16 value from 328.0 upwards times 100 no longer fits
    // in 32.
    const int64_t percent = (int64_t{value} * 100 / maximum + 0xFFFF) >> 16;
    // Without this hold, 99.5 of 100 would round up to 100 and look full. A value above the
    // maximum skips it and can show more than 100.
    if (int64_t{value} < (int64_t{maximum} << 16))
        return static_cast<int32_t>(std::min<int64_t>(percent, 99));
    return static_cast<int32_t>(percent);
}

int32_t ApproximateDistance2D(int32_t a, int32_t b) {
    // Widened before taking the absolute value, because the magnitude of INT32_MIN does not fit in
    // 32 bits. For 300 and 400 the result is 400 + 100 = 500, matching the true length; for 300
    // and 300 it is 400 against a true 424.
    const int64_t x = std::abs(int64_t{a}), y = std::abs(int64_t{b});
    const int64_t d = x > y ? x + y / 3 : y + x / 3;
    return static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX));
}

// A result of 0, from a speed or frame time of 0 or a negative product, makes MoveHUDCrosshair
// jump to its target instead of standing still.
int32_t CrosshairStep(const WeaponTemplate& weapon) {
    // Whole pixels a second times 16.16 seconds: 16.16 pixels.
    const int64_t step = int64_t{weapon.AimDisplay2} * shell::FrameTime();
    return static_cast<int32_t>(std::clamp<int64_t>(step, 0, INT32_MAX));
}

void MoveHUDCrosshair(int32_t step, const WeaponTemplate* weapon) {
    const int32_t range = weapon != nullptr ? weapon->SightRange : 0;
    // The range is a 16.16 fraction of half the screen height, used on both axes. At a height of
    // 480 a range of 32768 allows 120 pixels from the centre. With no weapon the range is 0 and
    // the target becomes the centre itself.
    const int64_t r = int64_t{render::ScreenHeight() / 2} * range;
    const shell::Vector3 now = CrosshairPosition();
    const shell::Vector2D want = AutoTargetScreen();
    if (now.x == want.x && now.y == want.y) return;
    const int64_t cx = CentreX(), cy = CentreY();
    const int64_t tx = std::clamp<int64_t>(want.x, cx - r, cx + r);
    const int64_t ty = std::clamp<int64_t>(want.y, cy - r, cy + r);
    const int64_t dx = tx - now.x, dy = ty - now.y;
    const int64_t d =
        ApproximateDistance2D(static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
                              static_cast<int32_t>(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX)));
    // The clamped target may already be reached even though the wanted position lies beyond it;
    // leaving here also keeps d from being a zero divisor below.
    if (d == 0) return;
    if (step == 0) {
        SetCrosshairPosition(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
        return;
    }
    // Both axes get the same share of the step, so the path is straight. With a step of 5 pixels
    // and 30 by 40 to go, d is 50 and the moves are 3 and 4. The min and max stop at the target
    // when the step is longer than the distance left.
    auto move = [&](int64_t from, int64_t diff, int64_t target) {
        int64_t next = from + int64_t{step} * diff / d;
        if (diff > 0) next = std::min(next, target);
        if (diff < 0) next = std::max(next, target);
        return static_cast<int32_t>(next);
    };
    SetCrosshairPosition(move(now.x, dx, tx), move(now.y, dy, ty));
}

void DrawHealthAndArmour() {
    const SpeciesMaxima maxima = PlayerSpeciesMaxima();
    if (!maxima.Valid) return;
    const PlayerStatus& p = GetPlayerStatus();
    render::DrawHealthAndArmourDisplay(ShownPercentage(p.LastHealth, maxima.Health),
                                       ShownPercentage(p.LastArmour, maxima.Armour));
}

void DrawZharkrinWeaponHUD() {
    const PlayerStatus& p = GetPlayerStatus();
    const PlayerWeaponSlot* slot = CurrentWeaponSlot(p);
    const WeaponTemplate* t = slot != nullptr ? GetWeaponTemplate(slot->WeaponId) : nullptr;
    if (t == nullptr) return;
    DrawMuzzleFlashBlock(*t, *slot);
    if (HasModel(t->ModelShapeName)) render::DrawDisplayBlockInCurrentView(PlayerWeaponModelBlock());
    // Comes after both the flash and the model, so polygons deferred while drawing them are drawn
    // here, ahead of the gauge and numbers.
    DrawHeldBackPolygons();
    if (t->Flags & kWeaponFlagNoCrosshair) {
        CentreCrosshair();
        return;
    }
    if ((t->Flags & kWeaponFlagAutoTarget) && render::VisionMode() != render::kVisionNormal) {
        UpdateAutoTarget(t->AimDisplay1, kFixedOne);
        // While the shoulder cannon's lock timer is set, the crosshair restarts from the centre
        // each frame. Otherwise it is put right on the target, and the move at the end finds
        // nothing left to do.
        if (slot->WeaponId == kWeaponShoulderCannon && GetZharkrinHUDState().LockTimer != 0) {
            CentreCrosshair();
        } else {
            SetCrosshairPosition(AutoTargetScreen().x, AutoTargetScreen().y);
        }
    } else {
        // Only the wanted position is centred here; the crosshair itself glides back to it at the
        // weapon's speed.
        CentreAutoTarget(CentreX(), CentreY());
    }
    MoveHUDCrosshair(CrosshairStep(*t), t);
}

void DrawVraskWeaponHUD() {
    const PlayerStatus& p = GetPlayerStatus();
    const PlayerWeaponSlot* slot = CurrentWeaponSlot(p);
    const WeaponTemplate* t = slot != nullptr ? GetWeaponTemplate(slot->WeaponId) : nullptr;
    if (t == nullptr) return;
    DrawMuzzleFlashBlock(*t, *slot);
    if (!HasModel(t->ModelShapeName)) return;
    render::DrawDisplayBlockInCurrentView(PlayerWeaponModelBlock());
    if (slot->WeaponId == kWeaponClaws && WeaponWide().VraskModel == 0) {
        CentreCrosshair();
        return;
    }
    // Unlike the Zharkrin's pass, nothing places the crosshair on the target first, so it travels
    // there over several frames when the weapon's step is short.
    UpdateAutoTarget(t->AimDisplay1, 0);
    MoveHUDCrosshair(CrosshairStep(*t), t);
}

void UpdateVraskJaws() {
    HUDState& s = State();
    const int32_t frameTime = shell::FrameTime();
    if (FindBiteTarget() != nullptr) {
        // Opening runs at twice the closing speed: half a second from shut to full with a bite
        // target, a full second back without one. The clamps keep the value within 0 to 1.0, which
        // the table lookup below relies on.
        s.JawOpening = std::min(s.JawOpening + 2 * frameTime, kFixedOne);
    } else {
        s.JawOpening = std::max(s.JawOpening - frameTime, 0);
    }
    if (s.JawOpening == 0) return;
    // The shift turns 0..65536 into a table angle of 0..1024, and the mask needs a table size that
    // is a power of two. A sine of 1.0 gives 80 and puts the jaws at -120 and 120; a sine of 0
    // leaves them at -200 and 200.
    const int32_t o = MultiplyFixed(shell::SineTable[(s.JawOpening >> 6) & (shell::kAngleTableSize - 1)], 80);
    DrawJaw("uppertuth@tongue", o - kJawOffset);
    DrawJaw("lowertuth@tongue", kJawOffset - o);
}

void InitialiseMarineHUD() {
    render::LoadMarineHUDGraphics();
    ClearMotionTrackerDigits();
    ForgetAutoTargets();
    // Starting from zero makes the shown round counts roll up to the weapon's real numbers.
    State().ShownPrimary = State().ShownSecondary = 0;
    CentreAutoTarget(CentreX(), CentreY());
    CentreCrosshair();
}

void InitialiseZharkrinHUD() {
    render::LoadZharkrinHUDGraphics();
    ForgetAutoTargets();
    InitialiseGrapplingHook();
}

void InitialiseVraskHUD() {
    render::LoadVraskHUDGraphics();
    State().JawOpening = 0;
    render::SetTongueStrikeProgress(0);
    ForgetAutoTargets();
}

void InitialiseHUD() {
    shell::LogServiceCall("InitialiseHUD");
    switch (world::GameState().Species) {
        case world::kSpeciesZharkrin:
            InitialiseZharkrinHUD();
            break;
        case world::kSpeciesVrask:
            InitialiseVraskHUD();
            break;
        default:
            InitialiseMarineHUD();
            break;
    }
    objects::ClearMorphScreenFade();
    InitialiseSightedPlayerName(render::ScreenWidth());
    // Set last, so the species' branch starts only once the graphics and sight state above are in
    // place.
    State().SetUp = true;
}

// Resets only what moves between frames. The graphics stay loaded and SetUp is untouched, so no
// InitialiseHUD is needed afterwards.
void RestartHUD() {
    shell::LogServiceCall("RestartHUD");
    State().JawOpening = 0;
    render::SetTongueStrikeProgress(0);
    CentreAutoTarget(CentreX(), CentreY());
    CentreCrosshair();
    State().ShownPrimary = State().ShownSecondary = 0;
    InitialiseGrapplingHook();
}

void KillHUD() {
    shell::LogServiceCall("KillHUD");
    // Cleared before the release, so no later frame enters the species' branch with its graphics
    // gone.
    State().SetUp = false;
    switch (world::GameState().Species) {
        case world::kSpeciesZharkrin:
            render::ReleaseZharkrinHUDGraphics();
            break;
        case world::kSpeciesVrask:
            render::ReleaseVraskHUDGraphics();
            break;
        default:
            render::ReleaseMarineHUDGraphics();
            break;
    }
}

void UpdateHUD() {
    shell::LogServiceCall("UpdateHUD");
    const PlayerStatus& p = GetPlayerStatus();
    const int32_t species = world::GameState().Species;
    // The particle system's pass comes first: it also draws the frame's translucent polygons.
    if (render::Direct3DMode() != 0) objects::HandleParticleSystem();
    // Counted down before the species' branch reads the selection timer, so a strip that runs out
    // this frame is no longer drawn.
    CountDownStripTimers(shell::FrameTime());
    DrawGrapplingRope();
    // HUD models draw over the scene.
    render::FlushAndClearZBuffer();
    // A clinging faceklemth takes the place of the whole species' HUD, including the vision
    // handling of the Zharkrin and the Vrask. The marine's vision toggle sits outside this chain
    // and still runs.
    if (p.ClingingFaceklemth != nullptr) {
        npc::DrawFaceklemthOnPlayerFace(p.ClingingFaceklemth);
    } else if ((p.StatusFlags & kPlayerAlive) && State().SetUp) {
        DrawSpeciesHUD(p);
    } else if (species == world::kSpeciesZharkrin) {
        // The species' branch normally makes this call; here it is made for a dead player or a HUD
        // that is not set up, so the vision mode keeps working.
        render::HandleZharkrinVisionModes();
    } else if (species == world::kSpeciesVrask) {
        render::HandleVraskVisionToggle();
    }
    render::SetWireframeRenderState(0);
    // The text report and the typed line over the HUD.
    RenderRootGadget();
    if (species != world::kSpeciesZharkrin && species != world::kSpeciesVrask)
        render::HandleMarineVisionToggle();
    DrawOverlays();
}

void DrawEndOfGameStatistics() {
    shell::LogServiceCall("DrawEndOfGameStatistics");
    // Escape is tested first, so pressing it asks for a restart and leaves the running bit alone.
    if (shell::KeyPressedTable()[shell::KeyEscape]) {
        world::SetGameFlagBits(world::kGameRestartLevel);
    } else if (IsAnyKeyPressed()) {
        world::ClearGameFlagBits(world::kGameRunning);
    }
    // Level 0 with black hides the frame completely, so it has to come before the statistics and
    // the prompt.
    render::DrawScreenTint(0, 0);
    frontend::DrawStatisticsScreen(1);
    render::DrawSmallFontStringCentred(shell::GetTextString(kStatisticsPromptText), render::ScreenWidth() / 2,
                                       render::ScreenHeight() - 20, 0xFFFFFFFFu);
}

namespace {

// Apart from the HUD's record: the loader sets the fade and the network game the timer, and neither is
// forgotten when the HUD is.
struct HUDTimers {
    int32_t levelDescriptionFade = 0;
    int32_t fragTableTimer = 0;
};

HUDTimers& Timers() {
    static HUDTimers timers;
    return timers;
}

}  // namespace

int32_t LevelDescriptionFade() {
    return Timers().levelDescriptionFade;
}
void SetLevelDescriptionFade(int32_t fade) {
    Timers().levelDescriptionFade = fade;
}

int32_t FragTableTimer() {
    return Timers().fragTableTimer;
}
void SetFragTableTimer(int32_t time) {
    Timers().fragTableTimer = time;
}

// SetUp falls back to false here without releasing any graphics; that is left to KillHUD.
void ResetHUD() {
    State() = HUDState{};
    ResetMotionTracker();
    ResetZharkrinHUD();
    ResetWeaponStrip();
    ResetGrapplingHook();
    ResetNetworkOverlay();
}

}  // namespace kov::player
