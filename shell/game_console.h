// The game's own console variables and commands, and the values behind them that the game reads.
//
// At start-up InitialiseGame calls RegisterGameConsoleVariables and then RegisterGameConsoleCommands:
// the first sets the defaults of the console-tunable values and registers the variables (some only in a
// "-debug" game), the second registers the commands. Most handlers belong to other subsystems; the ones
// here are the save and load requests, the CD commands, chat, the debug display toggles and the network
// traffic report. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace kov::shell {

// The defaults (game speed 1.0, the lean scale by species, crouch hold, Doppler on, sound play on, the
// renderer's shading flags off and its two scale factors 1.0), then the variables.
void RegisterGameConsoleVariables();
// Clears bits 0 to 9 of DebugDisplayFlags, then registers the commands in their fixed order.
void RegisterGameConsoleCommands();

// ---- Handlers ----

void ToggleShowPolyCount();
void ToggleShowFps();
// VERSION: the program's banner and version line on the console.
void ShowVersionBanner();
// SAY and SAY_SPECIES: the text as a chat message to every player, or to those of the sender's species.
void SayCommand(const char* text);
void SaySpeciesCommand(const char* text);
void StopCDCommand();
// Switches CD audio on when it is off, then plays the track.
void PlayCDTrackCommand(int track);
// "track [START=mm:ss] [END=mm:ss]": the range looped.
void PlayCDLoopCommand(const char* argument);
// 0..127; other levels are ignored.
void SetCDVolumeCommand(int level);
// SHOW_SCORE: the HUD shows the score table for 5 seconds.
void ShowFragTable();
// The pending save and load requests: slot 0 for the quick ones, slots 1..8 by number (others ignored).
void RequestQuickSave();
void RequestQuickLoad();
void RequestSaveSlot(int number);
void RequestLoadSlot(int number);
// PLAYERTAGS: name tags over friendly players on or off.
void TogglePlayerTags();

// What PlayCDLoopCommand makes of its argument: the track (0 or less: nothing is played) and the start
// and end, each minutes in the low byte and seconds in the next, both cut to 59.
struct CDLoopRequest {
    int32_t track = 0;
    int32_t start = 0;
    int32_t end = 0;
};
CDLoopRequest ParseCDLoopArgument(const char* argument);

// ---- The network traffic report (MPLAYER) ----

inline constexpr const char* kNetworkReportFile = "Dravost\\mplayer_dbg.txt";

// Flips the network debug mode. Switched on, every traffic counter is cleared and the DirectPlay
// capabilities are read (a missing object or a failing call is posted on the HUD); switched off, the
// counters are written to "Dravost\mplayer_dbg.txt" (nothing when it cannot be written).
void ToggleNetworkDebug();
// The report's text from the counters as they stand.
std::string FormatNetworkReport();

// Back to the state before start-up, for tests.
void ResetGameConsole();

}  // namespace kov::shell
