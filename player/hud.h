// The heads-up display, drawn once a frame after the 3D frame and before the flip: one branch per
// species (the marine's tracker, read-outs and sight; the Zharkrin's gauges, lock and zoom; the Vrask's
// jaws and tongue), then what all share: the weapon strip and friendly names, the text gadgets and the
// screen overlays (burning, damage flash, tongue tint, the start-of-level fade). Screen positions that
// move smoothly are 16.16 pixels. Main thread only.
#pragma once

#include <cstdint>

namespace kov::player {

struct PlayerStatus;
struct PlayerWeaponSlot;
struct WeaponTemplate;

// The health and armour maxima of the player's species at the game's difficulty; not valid when the
// table has no such row (nothing is then drawn from them).
struct SpeciesMaxima {
    bool Valid = false;
    int32_t Health = 0;
    int32_t Armour = 0;
};
SpeciesMaxima PlayerSpeciesMaxima();
// The percentage shown for a 16.16 value of a whole maximum: rounded up, yet 99 at most until the value
// is full; 0 for a maximum that is not positive.
int32_t ShownPercentage(int32_t value, int32_t maximum);

// The slot in hand, or null for a slot number outside the table.
const PlayerWeaponSlot* CurrentWeaponSlot(const PlayerStatus& status);
// A weapon template's shape name names a model (HUD or muzzle flash).
bool HasModel(const char* shapeName);

// The larger of |a| and |b| plus a third of the smaller.
int32_t ApproximateDistance2D(int32_t a, int32_t b);

// What the HUD keeps between frames besides the tracker, the Zharkrin's lock and the strip.
struct HUDState {
    int32_t ShownPrimary = 0;  // 16.16, rolling towards the weapon's rounds
    int32_t ShownSecondary = 0;
    int32_t JawOpening = 0;       // 16.16, 0..1.0
    bool AlternateFlash = false;  // the muzzle flash of flag 0x4 weapons shows every other frame
    // From InitialiseHUD to KillHUD. Without it (no HUD files loaded) a frame runs only the passes
    // every species has, dead or alive: the particles, the vision modes, the gadgets and overlays.
    bool SetUp = false;
};
HUDState& GetHUDState();

// Once per game after the species' HUD files are loaded.
void InitialiseHUD();
void InitialiseMarineHUD();
void InitialiseZharkrinHUD();
void InitialiseVraskHUD();
// At a level restart.
void RestartHUD();
// At the end of a game.
void KillHUD();
// Once a frame, after the 3D frame.
void UpdateHUD();
// Every frame while the level-completed bit of the game flags is set: Escape just pressed asks for a
// restart (bit 1); otherwise any key just pressed ends the game (clears bit 0). Then draws the screen.
void DrawEndOfGameStatistics();

// Moves the crosshair towards the targeting's sight, at most `step` pixels (16.16), within the
// weapon's sight range of the centre; step 0 jumps.
void MoveHUDCrosshair(int32_t step, const WeaponTemplate* weapon);
// The weapon's crosshair speed (pixels a second) over this frame, 16.16 pixels.
int32_t CrosshairStep(const WeaponTemplate& weapon);

// The species' weapon HUDs and the marine's read-outs.
void DrawMarineWeaponHUD();
void DrawZharkrinWeaponHUD();
void DrawVraskWeaponHUD();
void DrawMarineAmmunition();
void DrawMarineSightIcons();
void DrawHealthAndArmour();
void UpdateVraskJaws();

// The network overlay (console MPLAYER): its figures of the last second, drawn each frame while it is on.
struct NetworkOverlayFigures {
    int64_t SentLastSecond = 0;
    int64_t SentPerPlayer = 0;
    int64_t ReceivedLastSecond = 0;
    int64_t FramesPerSecond = 0;
};
const NetworkOverlayFigures& GetNetworkOverlayFigures();
void DrawNetworkOverlay();
void ResetNetworkOverlay();

// Set to 1.0 after loading: the HUD shows the level's description over the first frames of play.
int32_t LevelDescriptionFade();
void SetLevelDescriptionFade(int32_t fade);

// While it runs (16.16 seconds) the HUD shows the score table.
int32_t FragTableTimer();
void SetFragTableTimer(int32_t time);

// Back to program start, for tests.
void ResetHUD();

}  // namespace kov::player
