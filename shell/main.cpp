// The game binary's entry point: starts the platform, runs the game, and reports what it did.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "chunks/registry.h"
#include "level/current_level.h"
#include "net/network_game.h"
#include "net/session.h"
#include "platform/headless/input_script.h"
#include "platform/platform.h"
#include "shell/core/version.h"
#include "shell/headless_run.h"
#include "shell/system.h"
#include "shell/win_main.h"
#include "world/game_state.h"

namespace {

// The program was asked for something it cannot do (a bad KOV_FRAMES); nothing was run.
constexpr int kExitBadEnvironment = 2;
// The game could not set its video mode (no OpenGL 3.3 on the display, say); nothing was played.
constexpr int kExitNoVideoMode = 3;

double Milliseconds(int64_t fixed) {
    return static_cast<double>(fixed) * 1000.0 / 65536.0;
}

void PrintPlace(const char* what, const kov::shell::ReportPlace& place) {
    if (!place.known) {
        std::printf("  %s: none\n", what);
        return;
    }
    std::printf("  %s: at (%d, %d, %d), yaw %d, pitch %d\n", what, place.position.x, place.position.y,
                place.position.z, place.yaw, place.pitch);
}

void PrintRunReport(bool headless, const std::string& commandLine, int result, double wallSeconds) {
    using kov::shell::GetRunReport;
    const kov::shell::RunReport& report = GetRunReport();
    const kov::world::GameStateRecord& game = kov::world::GameState();
    std::printf("kov %s run: command line \"%s\"\n", headless ? "headless" : "window", commandLine.c_str());
    std::printf("  started: %d game%s", report.games, report.games == 1 ? "" : "s");
    for (const std::string& level : report.levelsStarted) std::printf(", level \"%s\"", level.c_str());
    std::printf(" (species %d, difficulty %d)\n", game.Species, game.Difficulty);
    std::printf("  frames run: %lld, %lld measured, %d level restart%s\n",
                static_cast<long long>(report.framesRun), static_cast<long long>(report.framesMeasured),
                report.levelRestarts, report.levelRestarts == 1 ? "" : "s");
    if (report.framesMeasured > 0) {
        std::printf("  frame time: mean %.3f ms, shortest %.3f ms, longest %.3f ms\n",
                    Milliseconds(report.realFrameTimeSum) / static_cast<double>(report.framesMeasured),
                    Milliseconds(report.shortestRealFrameTime), Milliseconds(report.longestRealFrameTime));
    }
    if (report.games > 0) {
        const kov::level::LevelLoadReport& loaded = kov::level::LastLevelLoadReport();
        std::printf("  level loaded: %d modules (%d AI modules, %d paths), %d shapes, %d images, %d objects;"
                    " start at (%d, %d, %d)\n",
                    loaded.modules, loaded.aiModules, loaded.paths, loaded.shapes, loaded.images, loaded.objects,
                    loaded.start.x, loaded.start.y, loaded.start.z);
    }
    if (report.games > 0) {
        std::printf("  frames presented: %lld; doors opened: %d\n", static_cast<long long>(report.framesPresented),
                    report.doorsOpened);
        PrintPlace("camera", report.camera);
        PrintPlace("player", report.player);
    }
    std::printf("  game clock: %u:%02u:%05.2f\n", game.ClockHours, game.ClockMinutes,
                static_cast<double>(game.ClockSeconds) / 65536.0);
    if (report.videoModeFailures > 0) {
        std::printf("  video mode: not set %d time%s (%s)\n", report.videoModeFailures,
                    report.videoModeFailures == 1 ? "" : "s",
                    report.videoModeFailure.empty() ? "no reason given" : report.videoModeFailure.c_str());
    }
    for (const std::string& note : kov::net::NetSessionNotes()) std::printf("  network: %s\n", note.c_str());
    if (const std::string game = kov::net::NetGameReportLine(); !game.empty())
        std::printf("  network game: %s\n", game.c_str());
    const std::string lobby = "the lobby launch failing (" + report.lobbyFailure + ")";
    const char* ending = !report.lobbyFailure.empty() ? lobby.c_str()
                         : report.endedByQuit         ? "a quit from the window"
                         : report.endedByFrameLimit   ? "the frame limit (KOV_FRAMES)"
                         : report.games == 0 && report.videoModeFailures > 0 ? "a video mode that could not be set"
                         : report.games == 0          ? "the menus (no level named with -n)"
                                                      : "the game's own end";
    std::printf("  ended by: %s; exit code %d (exit status %d) after %.3f s\n", ending, result, result & 0xFF,
                wallSeconds);
}

std::string EnvironmentText(const char* name) {
    return kov::platform::GetHost().Environment(name).value_or(std::string());
}

constexpr const char* kUsage =
    "usage: kov [-n <level>] [-w [-m]] [-l<letters>] [-debug] [-ip <address>] [-server | -client] [-h | --help]\n"
    "  -n <level>      start that level (kov_rifs/<level>.rif), e.g. -n demo\n"
    "  -w              in a window (800x600); -m keeps the mouse in it\n"
    "  -l<letters>     load those character models before the game\n"
    "  -debug          the debugging options\n"
    "  -ip <address>   look for a network game at that address\n"
    "  -server         host a network game; -client joins the one found\n"
    "  -h, --help      this text\n"
    "Run it in the data folder the build makes (build/data), or with `make play`.\n"
    "variables:\n"
    "  KOV_BACKEND=headless|sdl    force a backend (default: a window where a display is present)\n"
    "  KOV_FRAMES=N                end the game (and the menus) after N frames; no logos or credits\n"
    "  KOV_INPUT_SCRIPT=file       a headless run plays this input script from the first frame of the\n"
    "                              menus (of the game with -n)\n"
    "  KOV_RECORD_INPUT=file       record the input the game receives, to replay it headless\n"
    "  KOV_MESSAGE_BOXES=stderr|window  message boxes on standard error, or as windows even when bounded\n"
    "  KOV_CONFIG_DIR=dir          where the settings file lives (default ~/.config/kov)\n"
    "  KOV_NET=enet|headless       the network (default enet)\n"
    "  KOV_NET_BIND, KOV_NET_BROADCAST, KOV_NET_PORT  network addresses and the first session port\n";

bool AskedForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)) return true;
    return false;
}

// The file the game cannot start without; its absence means the program was run outside a data folder.
constexpr const char* kLanguageTextsOnDisk = "Dravost/language.txt";

}  // namespace

// KOV_BACKEND chooses the backend (see platform.h); KOV_FRAMES ends each game after that many frames,
// in a window as headless. A headless run also reads KOV_INPUT_SCRIPT (a script of input to play) and
// KOV_RECORD_INPUT (where to record what the game received). Every run prints a report at its end.
int main(int argc, char** argv) {
    if (AskedForHelp(argc, argv)) {
        std::printf("%s\n%s", kov::shell::ProgramBanner(), kUsage);
        return 0;
    }
    std::printf("%s\n", kov::shell::ProgramBanner());
    // Checked before anything starts, so that no log file is left in a folder that is not the game's.
    if (!kov::platform::Files().Exists(kLanguageTextsOnDisk)) {
        std::fprintf(stderr,
                     "kov: no game data in this folder (no %s); run it from build/data, or with `make play`\n",
                     kLanguageTextsOnDisk);
        return kExitBadEnvironment;
    }
    // A frame limit that cannot be read would leave a run without end: refused before anything starts.
    const std::optional<std::string> framesText = kov::platform::GetHost().Environment("KOV_FRAMES");
    bool framesValid = true;
    const int32_t frameLimit =
        kov::shell::FrameLimitFromText(framesText ? framesText->c_str() : nullptr, framesValid);
    if (!framesValid) {
        std::fprintf(stderr, "kov: KOV_FRAMES=\"%s\" is not a positive whole number of frames; not run\n",
                     framesText->c_str());
        return kExitBadEnvironment;
    }

    // Every chunk class is known before the first level or model file is read.
    kov::chunks::RegisterAllChunkClasses();
    kov::platform::StartOptions options;
    options.inputScriptPath = EnvironmentText("KOV_INPUT_SCRIPT");
    options.recordInputPath = EnvironmentText("KOV_RECORD_INPUT");
    options.recordExecuteBuffers = false;
    // A script that cannot be played would let a scripted check pass without its input.
    if (!options.inputScriptPath.empty()) {
        kov::platform::InputScript script;
        std::string error;
        if (!kov::platform::LoadInputScriptFile(options.inputScriptPath, script, error)) {
            std::fprintf(stderr, "kov: KOV_INPUT_SCRIPT: %s; not run\n", error.c_str());
            return kExitBadEnvironment;
        }
    }

    const std::string commandLine = kov::shell::JoinCommandLine(argc, argv);
    const auto started = std::chrono::steady_clock::now();
    kov::platform::Start(kov::platform::ChooseBackend(), options);
    // The backend in force: a display that could not be opened falls back to headless.
    const bool headless = kov::platform::CurrentBackend() == kov::platform::Backend::Headless;
    kov::shell::SetFrameLimit(frameLimit);
    // A start that ends the program early (a level that does not load) still says what it did.
    kov::shell::SetExitReport([&](int code) {
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
        PrintRunReport(headless, commandLine, code, wall.count());
    });
    int result = kov::shell::WinMain(nullptr, nullptr, commandLine.c_str(), kov::shell::kShowNormal);
    // The menus end the game's loop as they would after the player left them; a run that could never
    // play is a failure all the same, and says why.
    const kov::shell::RunReport& report = kov::shell::GetRunReport();
    if (result == 0 && report.games == 0 && report.videoModeFailures > 0) {
        std::fprintf(stderr, "kov: the game's video mode could not be set (%s); nothing was played\n",
                     report.videoModeFailure.empty() ? "no reason given" : report.videoModeFailure.c_str());
        result = kExitNoVideoMode;
    }
    kov::platform::Stop();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;

    PrintRunReport(headless, commandLine, result, wall.count());
    return result;
}
