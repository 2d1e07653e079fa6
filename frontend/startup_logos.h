// The start-up screens shown once a run before the first menu page (a picture, two texts and the title
// picture, each faded by frame time) and the credits that scroll up when the player quits from the menus.
// Both run their own small loops inside RunMainMenus. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kov::frontend {

inline constexpr const char* kCreditsFileName = "credits.txt";
inline constexpr int kExitNoCreditsFile = 273;

// The shown flag: set at program start, cleared by ResetStartupLogosShown, set by PlayStartupLogos.
void ResetStartupLogosShown();
bool StartupLogosShown();
void PlayStartupLogos();

// Ends the program (273) with a message box when "credits.txt" cannot be opened for reading.
void CheckCreditsFile();
void ShowCredits();

// One row of the credits as laid out: left-aligned, centred, or two columns.
struct CreditsRow {
    enum class Kind { Left, Centred, Columns } kind = Kind::Left;
    std::string left;
    std::string right;
};
// The rows of a loaded credits block (the text starts 4 bytes in); read only inside its bytes.
std::vector<CreditsRow> ParseCredits(const uint8_t* data, size_t size);
// Draws the rows at the 16.16 position; whether any of them is still at or below the window's top.
bool DrawCreditsPage(int32_t position, const std::vector<CreditsRow>& rows);

// The shown flag set again and no loop running, for tests.
void ResetStartupLogos();

}  // namespace kov::frontend
