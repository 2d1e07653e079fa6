// Two small HUD displays every species shares: the weapon-selection strip (the held weapons' icons
// under the screen centre with the chosen one's name above, shown for a second after the choice
// changes) and, in network games, the name of the friendly player under the sight, which fades after a
// second. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "player/player_status.h"

namespace kov::player {

// The sighted name's buffer: a remote player's name is cut to fit, never written past it.
inline constexpr size_t kSightedNameSize = 64;
inline constexpr int32_t kNameFade = 0x9999;   // 0.6 s
inline constexpr int32_t kNameHold = 0x10000;  // 1.0 s

struct WeaponSelectionStrip {
    int32_t SelectionTimer = 0;  // 16.16 s
    std::array<std::array<char, 2>, kMaxPlayerWeaponSlots> Icons{};
    std::array<uint32_t, kMaxPlayerWeaponSlots> Colours{};  // 0: slot not shown
    int32_t Width = 0;
    int32_t StartX = 0;
    int32_t CentreX = 0, CentreY = 0;
};
const WeaponSelectionStrip& GetWeaponSelectionStrip();

struct SightedPlayerName {
    std::array<char, kSightedNameSize> Text{};
    int32_t X = 0, Y = 0;
    int32_t NameFade = kNameFade;
    int32_t NameHold = kNameHold;
    int32_t NameTimer = 0;
    int32_t LastPlayerId = 0;
    int32_t ShowSightedNames = 0;
};
SightedPlayerName& GetSightedPlayerName();

// The weapon code on a change: rebuilds the strip and shows it for a second.
void ShowWeaponSelection();
// The inventory on a change: the same, only while the strip is up.
void RefreshWeaponSelection();
// False (nothing changed) without a player display block, strategy block or status.
bool BuildWeaponSelection();
void DrawWeaponSelection();
// The HUD's set-up of the sighted-name record.
void InitialiseSightedPlayerName(int32_t screenWidth);
void UpdateSightedPlayerName();
// The player found under the sight: its name laid into the buffer (the Vrask's through its format
// text), shown for the hold time.
void ShowSightedPlayerName(int32_t playerId, const std::string& name);
void DrawSightedPlayerName();
// The timers of both fall by the frame time (the HUD, once a frame).
void CountDownStripTimers(int32_t frameTime);
// The console's "PLAYERTAGS".
void TogglePlayerTags();
// Kinds 1, 2, 3 are the marine, Zharkrin and Vrask players; species 0..2.
bool IsFriendlyPlayerKind(int32_t gameType, int32_t kind, int32_t species);

// Back to program start, for tests.
void ResetWeaponStrip();

}  // namespace kov::player
