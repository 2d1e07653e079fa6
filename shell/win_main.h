// The program's entry point: start-up in a fixed order, the outer loop of menus and games, the frame
// loop of each game, and shut-down.
//
// Everything runs on the main thread; the only other thread is the optional mouse-centring thread,
// started once each game's video mode is set and stopped when that game ends. A quit from the window
// ends the current game through its usual end and then the program through its usual exit; no frame
// runs after it.
//
// A frame limit (shell/headless_run.h) ends each game after that many frames, in a window as headless:
// the frame loop clears the game-running bit at the end of the frame that reaches it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window.h"

namespace kov::shell {

// Exit code of a lobby launch whose connection or join fails (the system keeps its low byte, 100).
inline constexpr int kExitLobbyConnectFailed = 25444;
// Exit code when no display device is found.
inline constexpr int kExitNoDisplayDevice = 1;

// Values of LobbyLaunch.
inline constexpr int32_t kNotLobbyLaunched = 0;
inline constexpr int32_t kLobbyLaunchedHost = 1;    // "-server"
inline constexpr int32_t kLobbyLaunchedJoiner = 2;  // "-client"

// The "-l" letters, in the order of ModelPreloadFlags.
inline constexpr int kModelPreloadFlagCount = 10;
inline constexpr std::string_view kModelPreloadLetters = "amphqcrxts";
using ModelPreloadFlagTable = std::array<uint8_t, kModelPreloadFlagCount>;

// The address to join: at most 15 characters and a terminating NUL.
inline constexpr size_t kJoinAddressSize = 16;

// What a command line asks for. Options are found by substring search anywhere in the line.
struct CommandLineOptions {
    ModelPreloadFlagTable modelPreloadFlags = {};
    int32_t lobbyLaunch = kNotLobbyLaunched;
    int32_t debugOption = 0;
    std::optional<std::string> joinAddress;  // the word after "-ip ", whole (WinMain refuses a long one)
    bool windowed = false;                   // "-w"
    bool mouseCentring = false;              // "-m", with "-w" or a windowed display already set
    std::optional<std::string> levelName;    // the word after "-n "
    friend bool operator==(const CommandLineOptions&, const CommandLineOptions&) = default;
};

// Reads a command line without acting on it. windowedAlready: the display is already set windowed.
CommandLineOptions ReadCommandLine(std::string_view line, bool windowedAlready = false);

// The program's arguments (after its name) joined into one line with spaces.
std::string JoinCommandLine(int argc, const char* const* argv);

// Start-up, the outer loop and shut-down; 0 after an orderly shut-down, else the exit code. The previous
// instance is not used.
int WinMain(InstanceHandle instance, InstanceHandle previousInstance, const char* commandLine, int showCommand);

// ---- The globals set from the command line ----

int32_t LobbyLaunch();
const ModelPreloadFlagTable& ModelPreloadFlags();
const char* JoinAddress();
int32_t MouseCentringRequested();
// Set when a game's video mode cannot be set; the menus read and clear it.
int32_t VideoModeFailed();
void SetVideoModeFailed(int32_t failed);
// The command line WinMain was given.
std::string_view GameCommandLine();
// The instance and show command WinMain was given, for window creation and mode changes.
InstanceHandle ProgramInstance();
int ProgramShowCommand();

// Back to the state before WinMain, for tests.
void ResetWinMain();

}  // namespace kov::shell
