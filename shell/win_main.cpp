/*
 * Runs the program from its command line to its exit code. WinMain records the arguments, starts
 * the subsystems in a fixed order and then alternates the main menus with RunGame until the menus
 * decline, a quit arrives or a lobby launch is over. RunGame sets the video mode, loads the level,
 * hands control to RunFrameLoop and tears the game down through EndGame. The game-running bit in
 * the world's flags drives the frame loop, and the level-completed and restart bits steer each
 * pass. What must outlive a single game sits in one static record, which the small accessors at
 * the end expose to the rest of the program.
 */
#include "shell/win_main.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frontend/level_names.h"
#include "frontend/menus.h"
#include "frontend/multiplayer_levels.h"
#include "frontend/statistics_counters.h"
#include "level/image_names.h"
#include "level/loading_screen.h"
#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "level/npc_models.h"
#include "net/net_ghosts.h"
#include "net/game_types.h"
#include "net/net_game_settings.h"
#include "net/net_render_imports.h"
#include "net/network_game.h"
#include "net/session.h"
#include "npc/auto_gun.h"
#include "npc/kurvanth_npc.h"
#include "net/score_display.h"
#include "npc/faceklemth.h"
#include "npc/queen.h"
#include "npc/marine_create.h"
#include "npc/sentinel_bot.h"
#include "npc/vrask_npc.h"
#include "npc/zharkrin_npc.h"
#include "objects/breakables.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/floating_objects.h"
#include "objects/inanimate_objects.h"
#include "objects/projectiles.h"
#include "objects/track_objects.h"
#include "objects/lifts.h"
#include "objects/objects_render_imports.h"
#include "objects/particles.h"
#include "objects/placed_objects.h"
#include "platform/platform.h"
#include "player/console_hud.h"
#include "player/grappling_hook.h"
#include "player/hud.h"
#include "player/key_config.h"
#include "player/language_texts.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_render_imports.h"
#include "player/weapon_state.h"
#include "player/zharkrin_staff.h"
#include "render/display.h"
#include "render/decals.h"
#include "render/render_api.h"
#include "render/video_modes.h"
#include "shell/core/debug_display.h"
#include "shell/core/dx_log.h"
#include "shell/core/fastfile.h"
#include "shell/core/registry.h"
#include "shell/core/text.h"
#include "shell/flow_table.h"
#include "shell/core/frametime.h"
#include "shell/game_console.h"
#include "shell/game_flow.h"
#include "shell/headless_run.h"
#include "shell/lobby_launch.h"
#include "shell/shell_render_imports.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/game_options.h"
#include "world/world_objects.h"
#include "world/game_state.h"

namespace kov::shell {
namespace {

// The record starts as if no option had been given. The zero-filled joinAddress is already a
// terminated string, so JoinAddress can be called before any address is stored.
struct WinMainState {
    int32_t lobbyLaunch = kNotLobbyLaunched;
    ModelPreloadFlagTable modelPreloadFlags = {};
    char joinAddress[kJoinAddressSize] = {};
    int32_t mouseCentringRequested = 0;
    int32_t videoModeFailed = 0;
    std::string commandLine;
    InstanceHandle instance = nullptr;
    int showCommand = kShowNormal;
    int32_t shapeCount = 0;
};

// The record is built on the first call, so the accessors also work before WinMain has run. The
// object stays the same one for the whole program; ResetWinMain assigns to it and does not replace
// it.
WinMainState& State() {
    static WinMainState state;
    return state;
}

// The word after an option that takes one ("-ip %s", "-n %s"): blanks skipped, then up to the next
// blank. Nothing when the option is absent or no word follows.
std::optional<std::string> WordAfter(std::string_view line, std::string_view option) {
    // Only the first occurrence of the option counts. For the line "-n  abc -w" and the option "-n
    // ", at is 0, start moves from 3 to 4 past the second blank, end stops at 7, and the result is
    // "abc".
    const size_t at = line.find(option);
    if (at == std::string_view::npos) return std::nullopt;
    size_t start = at + option.size();
    while (start < line.size() && IsWhiteSpace(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !IsWhiteSpace(line[end])) ++end;
    if (end == start) return std::nullopt;
    return std::string(line.substr(start, end - start));
}

bool Contains(std::string_view line, std::string_view option) {
    return line.find(option) != std::string_view::npos;
}

// A lobby launch that cannot play: the user is told why, and so is the run report.
int LobbyFailed(const char* why) {
    // The pointer is tested before it is read, so a null reason and an empty one both print the
    // fallback text. The run report gets the reason as it came.
    std::fprintf(stderr, "kov: the lobby launch failed: %s\n", why && *why ? why : "no reason given");
    NoteLobbyFailure(why);
    return kExitLobbyConnectFailed;
}

// Tells whether an open menu may hold up the world. In any other network game the frame loop keeps
// updating behind the menu.
bool SinglePlayerOrSkirmish() {
    return world::GameState().NetworkMode == world::kNetworkModeSinglePlayer || net::GetNetGameSettings().skirmish != 0;
}

// What the run report says of the world as the game ends, before its teardown.
void NoteWorldAtGameEnd() {
    // Stays at its default when the player has no display block, and is reported that way.
    ReportPlace player;
    if (const world::DisplayBlock* block = world::PlayerDisplayBlock())
        player = PlaceFrom(block->ObWorld, block->ObMatrix);
    NoteGameEnded(world::ProximityDoorOpenings(), PlaceFrom(render::MainViewPosition(), render::MainViewMatrix()),
                  player);
}

// The frame loop of one game; returns whether the level-completed bit was seen (the statistics screen
// was shown).
bool RunFrameLoop() {
    // Carries the menu's state from the end of one frame to the start of the next, so the frame in
    // which the menu opens still gets a full update.
    bool menuOpen = false;
    bool statisticsShown = false;
    // 64-bit: a long session never wraps the count the frame limit compares.
    for (int64_t frame = 0; world::GameFlags() & world::kGameRunning; ++frame) {
        NoteFrameStart(frame);

        // Messages are pumped before the quit test, so a quit that arrives in this pump stops this
        // very frame.
        Flow().PumpWindowsMessages();
        // A quit may have taken the display with it: this frame does not run, and the game ends through
        // its usual end.
        if (QuitRequested()) {
            world::ClearGameFlagBits(world::kGameRunning);
            NoteEndedByQuit();
            break;
        }
        Flow().ResetTextprintPosition();

        bool runBody = false;
        world::GameStateRecord& g = world::GameState();
        // 0 runs the frame body. 2 skips it once: with 2 on frame 7 the body is left out and the
        // value drops to 0, so frame 8 runs. Any other value skips the body on each pass until
        // something else changes it. Skipped passes still pump messages and count towards the
        // frame limit.
        if (g.FrameSkip == 0) {
            runBody = true;
        } else if (g.FrameSkip == 2) {
            g.FrameSkip = 0;
        }

        if (runBody) {
            // The held branch leaves out UpdateGame, the HUD and the game clock, but still reads
            // input, updates sound and begins a frame, because the menu or the statistics are
            // drawn after it. Both branches share the EndFrameRendering and flip below.
            if ((menuOpen && SinglePlayerOrSkirmish()) || (world::GameFlags() & world::kGameLevelCompleted)) {
                Flow().ReadUserInput();
                sound::SoundSys_Update();
                render::ClearZBuffer();
                render::BeginFrameRendering();
            } else {
                if (DebugDisplayFlags() & kDebugShowFrameRate) Flow().ShowFrameRate(FramesPerSecond());
                render::UpdateAllShapeAnimations();
                Flow().UpdateGame();
                render::RenderGameFrame();
                player::UpdateHUD();
                Flow().FlushTextprintBuffer();
                sound::UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());
                // Asked after the game update, so a menu opened in this frame silences the sounds
                // at once; the held branch does not start until the next frame.
                if (world::IsInGameMenuOpen() && SinglePlayerOrSkirmish()) sound::SoundSys_StopAll();
            }

            menuOpen = frontend::UpdateInGameMenu();
            // A pending restart counts as a closed menu, so the frame after the restart takes the
            // full branch.
            if (world::GameFlags() & world::kGameRestartLevel) menuOpen = false;

            // The bit is tested afresh because UpdateGame may have set it since the test at the
            // top of the body; the statistics then appear in the same frame. They are drawn again
            // on each pass for as long as the bit stays set.
            if (world::GameFlags() & world::kGameLevelCompleted) {
                sound::SoundSys_FadeOutFast();
                player::DrawEndOfGameStatistics();
                statisticsShown = true;
            }

            render::EndFrameRendering();
            // The count is compared across the call so that a flip which did not take place is not
            // reported as a presented frame.
            const int32_t flipsBefore = render::FlipCount();
            render::FlipBuffersForFrame();
            if (render::FlipCount() != flipsBefore) NoteFramePresented();
            Flow().UpdateFrameCounter();
            NoteFrameMeasured(RealFrameTime());

            // The game clock stands still while the menu is open, in network games too, and also
            // while the player is dead or the level is completed.
            if (!menuOpen && player::IsPlayerAlive() && !(world::GameFlags() & world::kGameLevelCompleted))
                Flow().UpdateGameClock();
        }

        // Also after a skipped body: a restart asked for in this frame is never lost.
        if (world::GameFlags() & world::kGameRestartLevel) {
            // The completed bit goes together with the restart bit; left set, it would keep the
            // restarted level in the held branch.
            world::ClearGameFlagBits(world::kGameRestartLevel | world::kGameLevelCompleted);
            frontend::ConfirmNewEnvironmentUnlocks(frontend::CurrentUserProfile());
            level::RestartCurrentLevel();
            NoteLevelRestart();
        }

        // The frame limit: the game ends with this frame.
        if ((world::GameFlags() & world::kGameRunning) && FrameLimitEndsGameAt(frame)) world::ClearGameFlagBits(world::kGameRunning);
    }
    // Must come before EndGame, which takes down the player and the environment whose places are
    // reported here.
    NoteWorldAtGameEnd();
    return statisticsShown;
}

void EndGame(bool statisticsShown) {
    WinMainState& s = State();
    // Whatever the loop left behind, the bit now says whether the statistics were shown.
    world::ClearGameFlagBits(world::kGameLevelCompleted);
    if (statisticsShown) world::SetGameFlagBits(world::kGameLevelCompleted);
    frontend::ConfirmNewEnvironmentUnlocks(frontend::CurrentUserProfile());

    Flow().WriteConfigFile();

    player::DeInitialisePlayer();
    net::DeallocatePlayersMirrorImage();
    player::KillHUD();
    LogProgress("After KillHUD");

    level::Destroy_CurrentEnvironment();
    render::DeallocateAllImages();
    level::EndNPCs();
    level::UnloadHUDRifs();

    sound::SoundSys_StopAll();
    sound::SoundSys_ResetReverb();
    sound::SoundSys_ResetFade();
    sound::CDDA_Stop();

    // The test looks at NetworkMode alone, so a skirmish running under a network mode is ended
    // here as well.
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) net::EndNetworkGame();

    // Comes after the level, NPC, HUD and network teardown, so those steps still find their pool
    // memory in place.
    Flow().ClearMemoryPool();

    // The request itself stays set, so the next game starts the thread again.
    if (s.mouseCentringRequested) {
        Flow().StopMouseCentringThread();
    }
}

// One game from the menus' choice to its end; false when its video mode could not be set (nothing was
// started then, so nothing is torn down).
bool RunGame() {
    WinMainState& s = State();
    render::ApplySelectedDisplayDevice();
    // On failure WinMain goes back to the menus, which can read the flag set here. The display may
    // have no 3D device, in which case the noted reason is empty.
    if (!render::SetGameVideoMode()) {
        s.videoModeFailed = 1;
        const platform::Device3D* device = platform::GetDisplay().Device3DService();
        NoteVideoModeFailure(device != nullptr ? device->UnavailableReason() : std::string());
        return false;
    }
    // Only now is there a window of the game's mode for the thread to centre the cursor in.
    if (s.mouseCentringRequested) {
        Flow().StartMouseCentringThread();
    }

    render::HandleVideoModeChangeRequest();
    Flow().SetGammaLevel(world::GammaOption());

    s.shapeCount = Flow().InitialiseMainShapeList();
    level::LoadHUDRifs();
    // Every game starts in environment 0, and the report takes its name from the same index of the
    // table.
    world::GameState().Environment = 0;
    NoteGameStarted(level::EnvironmentNameTable()[0]);
    level::LoadCurrentLevelRif();

    Flow().ResolveStrategyBlockLinks();
    Flow().StartGameLevel();
    Flow().ffUnloadAll();

    // Without this bit the frame loop would end before its first frame.
    world::SetGameFlagBits(world::kGameRunning);
    Flow().ResetFrameCounter();
    level::WaitForKeyAfterLoading();
    // The second reset keeps the wait for a key out of the first frame's time, as the one before
    // it does for the loading.
    Flow().ResetFrameCounter();

    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) {
        // The state changes to playing before the waiting messages are read, and the respawn
        // position is chosen only after them.
        net::GetNetGameSettings().netState = net::kNetStatePlaying;
        net::ReadNetworkMessages();
        net::ChooseRespawnPosition(player::PlayerStrategyBlock(), 1);
    }
    Flow().ClearCharKeys();

    // An input script's frames are the game's frames, not the loading screen's pumps.
    platform::BeginGameInput();
    const bool statisticsShown = RunFrameLoop();
    EndGame(statisticsShown);
    return true;
}

}  // namespace

// Depends on nothing but its two arguments, which lets WinMain read the same line twice: once for
// the launch options and again for the display options.
CommandLineOptions ReadCommandLine(std::string_view line, bool windowedAlready) {
    CommandLineOptions options;

    // Every "-l" in the line adds its letters to the same table. "-lmx" sets flags 1 and 7, the
    // places of m and x in kModelPreloadLetters.
    for (size_t at = line.find("-l"); at != std::string_view::npos; at = line.find("-l", at + 2)) {
        size_t i = at + 2;
        // A bare "-l", or one followed by anything but a lower-case letter, sets flag 0 alone, the
        // same as "-la".
        if (i >= line.size() || line[i] < 'a' || line[i] > 'z') {
            options.modelPreloadFlags[0] = 1;
            continue;
        }
        for (; i < line.size() && line[i] >= 'a' && line[i] <= 'z'; ++i) {
            const size_t flag = kModelPreloadLetters.find(line[i]);
            // A letter that is not in the list is passed over and the run goes on, so "-lbm" still
            // sets flag 1.
            if (flag != std::string_view::npos) options.modelPreloadFlags[flag] = 1;
        }
    }

    // "-server" wins over "-client", and "-debug" counts only when neither is present.
    const bool server = Contains(line, "-server");
    const bool client = Contains(line, "-client");
    if (server) {
        options.lobbyLaunch = kLobbyLaunchedHost;
    } else if (client) {
        options.lobbyLaunch = kLobbyLaunchedJoiner;
    } else if (Contains(line, "-debug")) {
        options.debugOption = 1;
    }

    // The blank is part of the option, so "-ip" as the last thing on the line is not found.
    options.joinAddress = WordAfter(line, "-ip ");

    options.windowed = Contains(line, "-w");
    // With "-m" alone the answer depends on windowedAlready, which is why WinMain reads the line
    // again once the video settings are known.
    options.mouseCentring = Contains(line, "-m") && (options.windowed || windowedAlready);
    options.levelName = WordAfter(line, "-n ");
    return options;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        // Null entries are skipped, and a space goes in only once the line has text, so it never
        // starts with a separator. Arguments are not quoted: one that contains a blank can no
        // longer be told from two.
        if (!argv[i]) continue;
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    return line;
}

int WinMain(InstanceHandle instance, InstanceHandle, const char* commandLine, int showCommand) {
    WinMainState& s = State();
    // A null command line counts as an empty one. The copy is kept because the line is read a
    // second time below and GameCommandLine returns a view of it.
    s.commandLine = commandLine ? commandLine : "";
    s.instance = instance;
    s.showCommand = showCommand;
    BeginRunReport();
    // What the console and the language texts reach of the player's code, before either starts.
    player::RegisterConsoleHud();
    player::RegisterLanguageTextObjects();
    // What the world core and the renderer reach of the subsystems above them.
    level::RegisterWorldImports();
    level::RegisterRenderImports();
    frontend::RegisterRenderImports();
    net::RegisterRenderImports();
    player::RegisterRenderImports();
    objects::RegisterRenderImports();
    RegisterRenderImports();

    npc::SetStartUpConstant();
    // This return and the lobby returns below come before InitialiseSystem, so they skip the
    // shut-down at the end.
    if (render::EnumerateDisplayDevices() != 0) return kExitNoDisplayDevice;
    player::LogKeyConfigFileName();
    sound::LoadCDTrackLists();
    Flow().InitialiseFastRandom();

    const CommandLineOptions options = ReadCommandLine(s.commandLine);
    s.modelPreloadFlags = options.modelPreloadFlags;
    // The address first: the lobby connection asks it.
    bool addressRefused = false;
    if (options.joinAddress) {
        // 15 characters fit and 16 are refused; the extra byte in the copy is the terminating NUL.
        if (options.joinAddress->size() < kJoinAddressSize) {
            std::memcpy(s.joinAddress, options.joinAddress->c_str(), options.joinAddress->size() + 1);
        } else {
            // Cut, it would be another address.
            std::fprintf(stderr, "kov: the address after -ip, \"%.64s\", is longer than %d characters; not used\n",
                         options.joinAddress->c_str(), static_cast<int>(kJoinAddressSize - 1));
            LogDxFileLine(__LINE__, __FILE__);
            LogDxFormatted("Join address \"%.64s\" is too long; not used", options.joinAddress->c_str());
            addressRefused = true;
        }
    }
    if (options.lobbyLaunch != kNotLobbyLaunched) {
        s.lobbyLaunch = options.lobbyLaunch;
        // A joiner told to ask one address must not ask the whole network instead.
        if (addressRefused && s.lobbyLaunch == kLobbyLaunchedJoiner) {
            return LobbyFailed("the address after -ip is longer than 15 characters");
        }
        if (!net::ConnectFromLobby()) return LobbyFailed(net::LobbyConnectFailure());
    }
    world::SetDebugOption(options.debugOption);

    if (s.lobbyLaunch == kNotLobbyLaunched) frontend::ResetStartupLogosShown();

    Flow().GetPathsFromRegistry();
    Flow().ffInit(kFastFileIndexPath, kFastFileFolder);

    Flow().InitialiseGame();
    render::SetStartupDefaults();

    // The display options, read after the start-up defaults have cleared the windowed flag.
    const CommandLineOptions display =
        ReadCommandLine(s.commandLine, render::GetVideoSettings().windowed != 0);
    if (display.windowed) {
        // The settings are copied, changed and written back whole, so the other settings keep
        // their values.
        render::VideoSettings settings = render::GetVideoSettings();
        settings.windowed = 1;
        render::SetVideoSettings(settings);
    }
    if (display.mouseCentring) s.mouseCentringRequested = 1;

    // Once: a later game started by the menus (a save of another level) keeps the level they chose.
    if (options.levelName && !world::SetCurrentLevelName(options.levelName->c_str())) {
        LogDxFileLine(__LINE__, __FILE__);
        LogDxFormatted("Level name \"%s\" is longer than %d characters; not used", options.levelName->c_str(),
                       static_cast<int>(world::kCurrentLevelNameSize - 1));
    }
    // When "-n" was absent or its name refused, this is the level name that was already current.
    level::SetFirstEnvironmentName(world::CurrentLevelName());

    Flow().InitialiseSystem(instance, showCommand);

    // The pools and object kinds are set up once per program, ahead of the outer loop, so they are
    // in place when RunGame loads its first level.
    render::InitialiseWorldBlockPools();
    world::RegisterWorldObjectKinds();
    objects::RegisterInanimateObjectKind();
    npc::RegisterMarineKind();
    npc::RegisterKurvanthKind();
    npc::RegisterSentinelKinds();
    npc::RegisterVraskKinds();
    npc::RegisterAutoGunKind();
    npc::RegisterZharkrinKinds();
    npc::RegisterFaceklemthKind();
    npc::RegisterQueenKind();
    objects::RegisterProjectileKinds();
    objects::RegisterDebrisKinds();
    objects::RegisterCorpseKind();
    objects::RegisterBreakableObjectKind();
    objects::RegisterFloatingObjectKinds();
    objects::RegisterTrackKinds();
    objects::RegisterLiftKinds();
    objects::RegisterPlacedObjectKinds();
    player::RegisterStaffPickupKind();
    player::RegisterGrapplingHookKind();
    player::RegisterPlayerBehaviourKind();
    net::RegisterNetGhostKind();
    render::InitialiseVideoModeOptions();

    sound::SoundSys_Init();
    sound::CDDA_Init(GetCDDriveFromRegistry());

    platform::GetWindow().SetCursorVisible(false);

    Flow().LoadLanguageTexts();
    Flow().MakeVersionLine();

    frontend::BuildMultiplayerLevelLists();
    render::ChangeDirectDrawObject();

    world::ClearGameFlagBits(world::kGameLevelCompleted);
    sound::LoadCommonSounds("PLAYER");

    // A quit seen anywhere ends the outer loop before the menus run again.
    int result = 0;
    while (!QuitRequested() && frontend::RunMainMenus()) {
        // A lobby game that cannot be prepared leaves the loop and does not return, so the
        // shut-down below still runs and the failure code becomes the result.
        if (s.lobbyLaunch != kNotLobbyLaunched && !PrepareLobbyGame()) {
            result = LobbyFailed(LobbyGameFailure());
            break;
        }
        // A game whose video mode failed leads back to the menus, for a lobby launch too. A lobby
        // launch that did play its game ends the program afterwards.
        if (!RunGame()) continue;
        if (s.lobbyLaunch != kNotLobbyLaunched) break;
    }
    LogProgress("We're out of the main loop");

    Flow().KESTHOOK_UnInit();
    // Sounds are stopped while the sound system is still up, then the system itself is ended.
    sound::SoundSys_StopAll();
    sound::SoundSys_End();
    Flow().ExitSystem();
    sound::CDDA_CloseDevice();
    Flow().ClearMemoryPool();
    return result;
}

int32_t LobbyLaunch() {
    return State().lobbyLaunch;
}
const ModelPreloadFlagTable& ModelPreloadFlags() {
    return State().modelPreloadFlags;
}
// Points into the shared record, so the caller must not free it. It is an empty string when no
// address was given or the address was too long.
const char* JoinAddress() {
    return State().joinAddress;
}
int32_t MouseCentringRequested() {
    return State().mouseCentringRequested;
}
int32_t VideoModeFailed() {
    return State().videoModeFailed;
}
// RunGame only ever sets the flag, so it stays set through later successful games until it is
// cleared here or by ResetWinMain.
void SetVideoModeFailed(int32_t failed) {
    State().videoModeFailed = failed;
}
// The view refers to the stored string and must not be kept across a ResetWinMain or another
// WinMain call.
std::string_view GameCommandLine() {
    return State().commandLine;
}
InstanceHandle ProgramInstance() {
    return State().instance;
}
int ProgramShowCommand() {
    return State().showCommand;
}

void ResetWinMain() {
    State() = WinMainState{};
    // The debug option is kept by the world code, outside the record, so it has to be reset
    // separately.
    world::SetDebugOption(0);
}

}  // namespace kov::shell
