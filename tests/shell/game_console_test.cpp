// The game's console commands and variables: what is registered (and what only in a "-debug" game),
// the defaults, the shell's own handlers (save and load requests, the CD commands, the display toggles),
// and the network traffic report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_traffic.h"
#include "net/network_game.h"
#include "player/hud.h"
#include "player/player_settings.h"
#include "player/player_test_seam.h"
#include "player/weapon_strip.h"
#include "render/images.h"
#include "render/detail_levels.h"
#include "render/frame_render.h"
#include "render/lights.h"
#include "shell/core/call_log.h"
#include "shell/core/version.h"
#include "shell/core/frametime.h"
#include "objects/decal_placement.h"
#include "shell/game_console.h"
#include "shell/game_console_test_seam.h"
#include "platform/headless/recording_music.h"
#include "shell/core/debug_display.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"
#include "sound/sound_system.h"
#include "tests/shell/console_test_support.h"
#include "world/save_game.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

// Runs console lines against the game's real registrations. The handlers change settings shared by
// the whole program, so these are put back both before and after each test, and no test depends on
// which one ran before it.
class GameConsoleTest : public ConsoleTest {
protected:
    GameConsoleTest() { ResetAll(); }
    ~GameConsoleTest() override { ResetAll(); }

    // Returns the settings that the commands and variables touch to a known state. Anything a new
    // test changes beyond these must be added here or be put back by the test itself, as the
    // network player table is.
    static void ResetAll() {
        shell::ResetGameConsole();
        world::ResetSaveGame();
        player::ResetPlayerGameServices();
        render::ResetRendererSettings();
        render::GetSkyColour() = {};
        net::ResetNetTrafficCounters();
        render::ResetDetailLevels();
        sound::SetDopplerShift(1);
        world::GameState() = world::GameStateRecord{};
        shell::EnableServiceCallLog(false);
        // Emptied after the log is switched off, so that no name is left over for the next test to
        // find.
        shell::TakeServiceCalls();
    }

    // The debug choice reaches the variables only. Registering the commands takes no such
    // argument.
    static void Register(bool debug) {
        shell::RegisterGameConsoleVariablesForTesting(debug);
        shell::RegisterGameConsoleCommands();
    }

    // The names of the service calls a line makes.
    static std::vector<std::string> CallsOf(const char* line) {
        // The log is switched on and emptied before the line runs, so the result holds only what
        // this line caused. An empty result means that no logged service was reached.
        shell::EnableServiceCallLog(true);
        shell::TakeServiceCalls();
        Run(line);
        std::vector<std::string> calls = shell::TakeServiceCalls();
        shell::EnableServiceCallLog(false);
        return calls;
    }
};

// A plain copy of what a console symbol shows of itself, so that whole lists can be compared at
// once. The last field is true when the name must be typed in its exact case.
struct Entry {
    std::string name;
    std::string description;
    bool exact;
};

// Works for commands and variables alike, as both answer the same three questions. Entries come
// out in list order, so comparing the vectors checks the order of registration too, and the texts
// are copied, so the result stays good after the console is reset.
template <typename Symbol>
std::vector<Entry> Entries(const shell::List<Symbol*>& list) {
    std::vector<Entry> entries;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const Symbol* s = list.GetEntryAt(i);
        entries.push_back({s->Name().GetText(), s->Description().GetText(), s->CaseSensitive() != 0});
    }
    return entries;
}

bool operator==(const Entry& a, const Entry& b) {
    return a.name == b.name && a.description == b.description && a.exact == b.exact;
}

// Lets a failed comparison print readable entries instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << e.name << " \"" << e.description << "\" " << (e.exact ? "exact" : "any case");
}

// The full list is compared, so a command that is added, dropped, moved, or given another
// description or case rule fails here. A new command needs its row at the place where it is
// registered.
TEST_F(GameConsoleTest, EveryCommandIsRegisteredInItsOrder) {
    Register(false);
    const std::vector<Entry> expected = {
        {"SHOWPOLYCOUNT", "DISPLAY NUMBER OF LANDSCAPE POLYS, AND NUMBER OF POLYS ACTUALLY RENDERED", true},
        {"VRASKBOT", "CREATES VRASK BOT. SAME AS ANY OTHER VRASK.", true},
        {"MARINEBOT", "CREATES MARINE BOT. SAME AS A GENERATED MARINE.", true},
        {"ZHAROBOT", "CREATES ZHARKRIN BOT.", true},
        {"ZHARVRASKBOT", "CREATES ZHARKRIN VRASK BOT.", true},
        {"SOTHRELBOT", "CREATES SOTHREL GUARD BOT.", true},
        {"KURVANTH", "THEY'RE ALL BOTS ANYWAY...", true},
        {"VERSION", "", false},
        {"SAY", "BROADCAST MESSAGE", false},
        {"SAY_SPECIES", "BROADCAST MESSAGE", false},
        {"CDSTOP", "STOP THE CD PLAYING", false},
        {"CDPLAY", "SELECT A TRACK TO PLAY", false},
        {"CDPLAYLOOP", "SELECT A TRACK TO PLAY LOOPED", false},
        {"CDVOLUME", "SELECT SOUND LEVEL 0 TO 127", false},
        {"ID_PLAYER", "Get name of player nearest centre of screen", false},
        {"SHOW_SCORE", "Show frag table", false},
        {"DETAIL_LEVEL_MAX", "", false},
        {"DETAIL_LEVEL_MIN", "", false},
        {"SCREENSHOT", "", false},
        {"QUICKSAVE", "", false},
        {"QUICKLOAD", "", false},
        {"SAVE", "Save game to slot 1-8", false},
        {"LOAD", "Load game from slot 1-8", false},
        {"SAVESLEFT", "", false},
        {"SHOWFPS", "DISPLAY THE FRAMERATE", true},
        {"SHOULDERLAMP", "Toggle shoulder lamp on/off", false},
        {"MPLAYER", "Toggle multiplayer debug", false},
        {"KICK", "Kick Player", false},
        {"LOCKGAME", "Lock Game", false},
        {"PLAYERTAGS", "Toggle friendly player tags", false},
        {"BAN", "Ban Player", false},
        {"DECAL_PLACEMENT", "Toggle the decal placement keys", false},
    };
    EXPECT_EQ(Entries(shell::ConsoleCommandList()), expected);
}

TEST_F(GameConsoleTest, DebugVariablesAreRegisteredOnlyInADebugGame) {
    const std::vector<Entry> always = {
        {"MOTIONTRACKERVOLUME", "1.0 IS NORMAL", false},
        {"CROUCHMODE", "0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE", false},
        {"AUTOWEAPONCHANGE",
         "SET TO 0 IF YOU DON'T WANT TO CHANGE TO NEWLY GAINED WEAPONS AUTOMATICALLY. OTHERWISE SET TO 1.", false},
    };
    std::vector<Entry> debug = {
        {"LEANSCALE", "1.0 IS DEFAULT, HIGHER MEANS MORE TILT", true},
        {"WIREFRAMEMODE", "0 = OFF, 1 = ENVIRONMENT, 2 = OBJECTS, 3 = EVERYTHING", true},
        {"DOPPLERSHIFT", "", true},
        {"SKY_RED", "SET RED COMPONENT OF SKY COLOUR", true},
        {"SKY_GREEN", "SET GREEN COMPONENT OF SKY COLOUR", true},
        {"SKY_BLUE", "SET BLUE COMPONENT OF SKY COLOUR", true},
        {"MOTIONTRACKERSPEED", "1.0 IS NORMAL", true},
    };
    // The debug variables are registered ahead of the common ones, so the common three go on the
    // end of the expected list.
    debug.insert(debug.end(), always.begin(), always.end());

    shell::RegisterGameConsoleVariablesForTesting(false);
    EXPECT_EQ(Entries(shell::ConsoleVariableList()), always);
    // A line naming a variable that is not there is ignored.
    Run("WIREFRAMEMODE 2");
    EXPECT_EQ(render::GetRendererSettings().WireframeMode, 0);

    // The console is emptied between the two registrations, because the comparison that follows
    // leaves no room for entries from the first one.
    shell::ResetConsole();
    shell::RegisterGameConsoleVariablesForTesting(true);
    EXPECT_EQ(Entries(shell::ConsoleVariableList()), debug);
    Run("WIREFRAMEMODE 2");
    EXPECT_EQ(render::GetRendererSettings().WireframeMode, 2);
    // A colour component above its range is held at 255 rather than refused or wrapped.
    Run("SKY_RED 300");
    EXPECT_EQ(render::GetSkyColour().red, 255);
    Run("LEANSCALE 2.5");
    // The typed decimal becomes fixed point. Writing 2.5 as 5 x 1.0 / 2 keeps the expected value
    // in whole numbers.
    EXPECT_EQ(world::LeanScale(), 5 * shell::kFixedOne / 2);
    Run("CROUCHMODE 1");
    EXPECT_EQ(player::GetPlayerSettings().CrouchMode, 1);
    Run("MOTIONTRACKERSPEED 2");
    EXPECT_EQ(player::GetPlayerSettings().MotionTrackerSpeed, 2 * shell::kFixedOne);
}

// Each setting is first moved away from its default, so that a default which registration fails to
// set shows up. The species is set beforehand because the lean depends on it: a Vrask gets 3.0.
TEST_F(GameConsoleTest, RegisteringSetsTheDefaults) {
    world::GameState().Species = world::kSpeciesVrask;
    shell::SetGameSpeed(shell::kFixedOne / 2);
    player::GetPlayerSettings().CrouchMode = 1;
    sound::SetDopplerShift(0);
    sound::SetSoundPlayEnabled(0);
    // The wireframe mode comes first, then the two shading flags, then the view scale. The 3 has
    // to survive registration, while the other values are replaced.
    render::GetRendererSettings() = {3, {1, 1}, 7};
    render::SetDetailDistanceScale(4 * shell::kFixedOne);
    shell::SetDebugDisplayFlags(0xFFFFu);

    Register(false);
    EXPECT_EQ(shell::GameSpeed(), shell::kFixedOne);
    EXPECT_EQ(world::LeanScale(), 3 * shell::kFixedOne);
    EXPECT_EQ(player::GetPlayerSettings().CrouchMode, 0);
    EXPECT_EQ(sound::DopplerShift(), 1);
    EXPECT_EQ(sound::SoundPlayEnabled(), 1);
    EXPECT_EQ(render::GetRendererSettings().ShadingFlags[0], 0);
    EXPECT_EQ(render::GetRendererSettings().ShadingFlags[1], 0);
    EXPECT_EQ(render::GetRendererSettings().ViewScaleFactor, shell::kFixedOne);
    EXPECT_EQ(render::GetRendererSettings().WireframeMode, 3);  // not among the defaults
    EXPECT_EQ(render::DetailDistanceScale(), shell::kFixedOne);
    // Only the low ten bits are cleared: 0xFFFF becomes 0xFC00, and the upper six stay as they
    // were.
    EXPECT_EQ(shell::DebugDisplayFlags(), 0xFC00u);
}

// The player types slots 1 to 8 and the request holds 0 to 7, so SAVE 8 asks for slot 7. A number
// outside the range leaves both requests at -1. The quick commands use slot 0, the same as SAVE 1
// and LOAD 1.
TEST_F(GameConsoleTest, SaveAndLoadCommandsOnlySetTheRequests) {
    Register(false);
    struct Row {
        const char* line;
        int32_t save;
        int32_t load;
    };
    const Row rows[] = {
        {"SAVE 0", -1, -1}, {"SAVE 9", -1, -1}, {"SAVE 8", 7, -1},    {"save 1", 0, -1},
        {"LOAD 0", -1, -1}, {"LOAD 3", -1, 2},  {"QUICKSAVE", 0, -1}, {"quickload", -1, 0},
        {"SAVE -3", -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Both requests are cleared for each row, because a refused line is recognised by leaving
        // them alone.
        world::SetPendingSaveSlot(world::kNoPendingSlot);
        world::SetPendingLoadSlot(world::kNoPendingSlot);
        Run(row.line);
        EXPECT_EQ(world::PendingSaveSlot(), row.save);
        EXPECT_EQ(world::PendingLoadSlot(), row.load);
    }
}

// A time is packed with the seconds in the upper byte and the minutes in the lower one: 2:10
// becomes 10 x 256 + 2 = 2562. A part over 59 is cut to 59 before packing, so 1:75 becomes 59 x
// 256 + 1 = 15105. A missing key or colon gives 0.
TEST_F(GameConsoleTest, CDLoopArgumentsAreReadAsTheGameReadsThem) {
    struct Row {
        const char* argument;
        int32_t track;
        int32_t start;
        int32_t end;
    };
    const Row rows[] = {
        {"3 START=1:75 END=2:10", 3, 59 * 256 + 1, 10 * 256 + 2},
        {"3 START=1", 3, 0, 0},                    // no colon: 0:00
        {"  5 END=3:07", 5, 0, 7 * 256 + 3},       // leading spaces skipped, no start
        {"4 START=75:80", 4, 59 * 256 + 59, 0},    // both parts cut to 59
        {"2 start=1:10", 2, 0, 0},                 // the keys are case-sensitive
        {"0 START=1:00", 0, 0, 0},                 // no track: nothing
        {"-2", -2, 0, 0},
        {"12345678901", 1234567890, 0, 0},         // at most ten characters
        {"", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        const shell::CDLoopRequest r = shell::ParseCDLoopArgument(row.argument);
        EXPECT_EQ(r.track, row.track);
        EXPECT_EQ(r.start, row.start);
        EXPECT_EQ(r.end, row.end);
    }
}

// The expected names are the complete list for a line, so a handler that makes a second logged
// call fails as well. Some handlers log the command's name and others the function they reach. An
// argument such as the 3 after MARINEBOT does not alter the name.
TEST_F(GameConsoleTest, CommandsReachTheirHandlers) {
    Register(false);
    struct Row {
        const char* line;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"CDSTOP", {"CDDA_Stop"}},
        {"VRASKBOT", {"VRASKBOT"}},
        {"vraskbot", {}},  // exact case only
        {"MARINEBOT 3", {"MARINEBOT"}},
        {"ZHAROBOT 1", {"ZHAROBOT"}},
        {"ZHARVRASKBOT", {"ZHARVRASKBOT"}},
        {"SOTHRELBOT", {"SOTHRELBOT"}},
        {"KURVANTH", {"KURVANTH"}},
        {"id_player", {"ID_PLAYER"}},
        {"detail_level_min", {"SetDetailLevelsToMinimum"}},
        {"DETAIL_LEVEL_MAX", {"SetDetailLevelsToMaximum"}},
        {"screenshot", {"SCREENSHOT"}},
        {"SHOULDERLAMP", {"ToggleShoulderLamp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(CallsOf(row.line), row.calls);
    }
}

TEST_F(GameConsoleTest, CDCommandsPlayThroughTheMusicPlayer) {
    platform::RecordingMusicPlayer music;
    // Lengths are in milliseconds, so each track lasts three minutes and the looped range of 1:59
    // to 2:10 lies inside it.
    for (int32_t track = 2; track <= 9; ++track) music.SetTrack(track, 180000);
    // The recording player has to be in place before CD audio is initialised. The earlier services
    // are kept, because this player is a local that ends with the test.
    const platform::Services previous = platform::Install({.music = &music});
    sound::CDDA_Init(0);
    Register(false);
    struct Row {
        const char* line;
        std::vector<std::string> calls;
    };
    // These rows share one player and run in order, so what a line leaves playing is still there
    // for the next. Track 0 and volumes outside 0 to 127 must not reach the player at all, which
    // is why their lists are empty.
    const Row rows[] = {
        {"CDPLAYLOOP 3 START=1:75 END=2:10", {"Play 3 119000-130000"}},  // 1:59 to 2:10
        {"CDPLAYLOOP 0", {}},
        {"CDVOLUME 90", {"SetVolume 90"}},
        {"CDVOLUME 128", {}},
        {"CDVOLUME -1", {}},
        {"CDSTOP", {"Stop"}},
        {"CDPLAY 4", {"Play 4 0-0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Cleared before each line, so calls from initialisation or from the row before are not
        // counted again.
        music.ClearCalls();
        Run(row.line);
        EXPECT_EQ(music.Calls(), row.calls);
    }
    // Switched off, CDPLAY switches CD audio on again first.
    sound::CDDA_SwitchOff();
    Run("CDPLAY 5");
    EXPECT_TRUE(sound::CDDA_IsOn());
    EXPECT_EQ(music.PlayingTrack(), 5);
    // The CD state is reset while the recording player still exists, and only then do the earlier
    // services return.
    sound::ResetCDAudio();
    sound::ResetCDAudioDevice();
    platform::Install(previous);
}

TEST_F(GameConsoleTest, ToggleCommandsFlipOnlyTheirOwnBit) {
    Register(false);
    // The start value has a mixture of bits set and the poly count bit clear. The first toggle
    // must therefore add just that bit and the second take it away, leaving the others as they
    // were.
    shell::SetDebugDisplayFlags(0x12345u & ~shell::kDebugShowPolyCount);
    Run("SHOWPOLYCOUNT");
    EXPECT_EQ(shell::DebugDisplayFlags(), 0x12345u | shell::kDebugShowPolyCount);
    Run("SHOWPOLYCOUNT");
    EXPECT_EQ(shell::DebugDisplayFlags(), 0x12345u & ~shell::kDebugShowPolyCount);
    Run("showfps");  // exact case only
    EXPECT_EQ(shell::DebugDisplayFlags() & shell::kDebugShowFrameRate, 0x12345u & shell::kDebugShowFrameRate);
    Run("SHOWFPS");
    // Compared with the bit's starting state rather than with zero, so the check holds whether or
    // not that bit was set in 0x12345.
    EXPECT_NE(shell::DebugDisplayFlags() & shell::kDebugShowFrameRate, 0x12345u & shell::kDebugShowFrameRate);

    // The name tags switch only in a network game.
    player::ResetWeaponStrip();
    Run("PLAYERTAGS");
    EXPECT_EQ(player::GetSightedPlayerName().ShowSightedNames, 0);
    // The earlier mode is put back after the name tag checks, so the commands that follow do not
    // run as a network host.
    const int32_t mode = world::GameState().NetworkMode;
    world::GameState().NetworkMode = world::kNetworkModeHost;
    Run("PLAYERTAGS");
    EXPECT_EQ(player::GetSightedPlayerName().ShowSightedNames, 1);
    Run("playertags");
    EXPECT_EQ(player::GetSightedPlayerName().ShowSightedNames, 0);
    world::GameState().NetworkMode = mode;
    Run("SHOW_SCORE");
    // The command starts a countdown of 5.0 in fixed point instead of flipping a switch.
    EXPECT_EQ(player::FragTableTimer(), 5 * shell::kFixedOne);

    objects::ResetDecalPlacement();
    Run("DECAL_PLACEMENT");
    EXPECT_TRUE(objects::DecalPlacementKeysActive());
    Run("decal_placement");
    EXPECT_FALSE(objects::DecalPlacementKeysActive());
}

TEST_F(GameConsoleTest, SavesLeftAndTheVersionPrintOnTheConsole) {
    Register(false);
    world::SetSavesLeft(3);
    Run("savesleft");
    EXPECT_EQ(TakeOutput(), std::vector<std::string>{": 3"});  // no language texts loaded here
    Run("VERSION");
    const std::vector<std::string> banner = TakeOutput();
    // An empty banner stops the test here, since taking the first line of an empty list is
    // undefined.
    ASSERT_FALSE(banner.empty());
    EXPECT_EQ(banner.front(), shell::ProgramBanner());
}

// MPLAYER switches counting on at one call, and at the next switches it off and writes the report.
// The test goes through the pair twice, first without the folder and then with it, and fills the
// counters while counting is on.
TEST_F(GameConsoleTest, TheNetworkReportListsEveryCounter) {
    Register(false);
    // Without its folder the report is left out, silently.
    Run("MPLAYER");
    Run("MPLAYER");
    EXPECT_FALSE(platform.files.Contents(shell::kNetworkReportFile).has_value());
    ASSERT_TRUE(platform.files.AddDirectory("Dravost"));
    // Drops what the first pair of commands printed, so the next check sees one line only.
    TakeOutput();

    Run("MPLAYER");
    EXPECT_EQ(TakeOutput(), std::vector<std::string>{"glpDP is NULL!"});
    EXPECT_EQ(net::GetNetTrafficCounters().DebugMode, 1);

    net::NetTrafficCounters& n = net::GetNetTrafficCounters();
    // A row holds a number of messages and then their bytes. The columns, rows and senders used
    // here are all different places, so a value printed in the wrong one is noticed.
    n.Columns[0].Sent.Rows[3] = {2, 100};
    n.Columns[0].Sent.Rows[5] = {1, 40};
    n.Columns[9].Sent.ExtendedHeaderBytes = 8;
    n.Columns[1].Sent.DirectPlayCalls = 6;
    // Senders 0 to 7 are the player slots. Index 8 gathers messages from players who are not
    // known, and the report puts it last.
    n.Columns[2].Received[8].Rows[22] = {1, 33};
    n.Columns[2].Received[8].UnknownMessageBytes = 7;
    n.Columns[4].SystemMessageBytes = 12;
    Run("MPLAYER");
    EXPECT_EQ(n.DebugMode, 0);

    const std::optional<std::string> file = platform.files.Contents(shell::kNetworkReportFile);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, shell::FormatNetworkReport());
    std::vector<std::string> lines;
    // The newline is left out of each piece, so a blank line becomes an empty string and still
    // counts in the line numbers below.
    for (size_t at = 0; at < file->size();) {
        const size_t end = file->find('\n', at);
        lines.push_back(file->substr(at, end - at));
        at = end + 1;
    }
    // Ten cells, all "0000 000000 " but those given by column.
    auto cells = [](std::initializer_list<std::pair<int, const char*>> set) {
        std::string text;
        for (int c = 0; c < 10; ++c) {
            const char* cell = "0000 000000 ";
            // Columns that are not given keep the zero cell. Each cell is twelve characters wide
            // with its closing space, so a given cell must have the same width.
            for (const auto& [column, given] : set)
                if (column == c) cell = given;
            text += cell;
        }
        return text;
    };
    auto label = [](std::string text) {
        // Pads the label to the 40 characters in front of the first cell. A longer label would be
        // cut.
        text.resize(40, ' ');
        return text;
    };
    // Sent: a title and a blank, 56 type lines, then blank-separated totals and two blanks.
    EXPECT_EQ(lines[0], "SENT DATA");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], label("NetMT_GameDescription") + cells({}));
    EXPECT_EQ(lines[2 + 3], label("NetMT_PlayerState") + cells({{0, "0002 000100 "}}));
    EXPECT_EQ(lines[57], label("NetMT_Sentinel_Killed") + cells({}));
    EXPECT_EQ(lines[58], "");
    // A total adds up the bytes only and leaves the message count at zero: 100 + 40 = 140.
    EXPECT_EQ(lines[59], label("TOTAL:") + cells({{0, "0000 000140 "}}));
    EXPECT_EQ(lines[61], label("Extended Header Bytes:") + cells({{9, "0000 000008 "}}));
    // The grand total adds the header bytes column by column, so the 8 bytes stay in column 9 and
    // do not join the 140 in column 0.
    EXPECT_EQ(lines[63], label("GRAND TOTAL:") + cells({{0, "0000 000140 "}, {9, "0000 000008 "}}));
    EXPECT_EQ(lines[65], label("CROSSCHECK:") + cells({}));
    // The number of calls is printed in the count field, with the byte field left at zero.
    EXPECT_EQ(lines[67], label("Num Dplay Calls:") + cells({{1, "0006 000000 "}}));
    EXPECT_EQ(lines[68], "");
    EXPECT_EQ(lines[69], "");
    EXPECT_EQ(lines[70], "RECEIVED DATA:");
    // Each sender: its title, 56 type lines, unknown, total, blank, header bytes, blank, grand total, two
    // blanks.
    constexpr size_t kPerSender = 65;
    EXPECT_EQ(lines[72], "Player 0, DPID 0, Name ");
    EXPECT_EQ(lines[72 + kPerSender], "Player 1, DPID 0, Name ");
    const size_t unknown = 72 + 8 * kPerSender;
    EXPECT_EQ(lines[unknown], "Unknown Player ID");
    EXPECT_EQ(lines[unknown + 1 + 22], label("NetMT_ChatBroadcast") + cells({{2, "0001 000033 "}}));
    EXPECT_EQ(lines[unknown + 57], label("Unknown Msgs:") + cells({{2, "0000 000007 "}}));
    // The total takes in the bytes of unknown messages as well: 33 + 7 = 40.
    EXPECT_EQ(lines[unknown + 58], label("TOTAL:") + cells({{2, "0000 000040 "}}));
    EXPECT_EQ(lines[unknown + 62], label("GRAND TOTAL:") + cells({{2, "0000 000040 "}}));
    const size_t tail = unknown + kPerSender;
    EXPECT_EQ(lines[tail], "");
    EXPECT_EQ(lines[tail + 1], label("Sys Msgs:") + cells({{4, "0000 000012 "}}));
    // System messages belong to no sender, so their 12 bytes appear only here, next to the 40 from
    // the unknown player.
    EXPECT_EQ(lines[tail + 3], label("GRAND RECEIVED TOTAL:") + cells({{2, "0000 000040 "}, {4, "0000 000012 "}}));
    EXPECT_EQ(lines[tail + 5], label("CROSS CHECK:") + cells({}));
    // Nothing may follow the cross check, so extra lines at the end fail too.
    EXPECT_EQ(lines.size(), tail + 6);
}

// Players take their places in the order they were added, and a place without a player still gets
// its heading, with a zero ID and an empty name. The second name is twelve characters long and
// must appear whole.
TEST_F(GameConsoleTest, TheNetworkReportNamesThePlayersOfTheTable) {
    Register(false);
    ASSERT_TRUE(platform.files.AddDirectory("Dravost"));
    net::AddNetPlayer(77, "alice");
    net::AddNetPlayer(4242, "twelve chars");
    Run("MPLAYER");
    Run("MPLAYER");
    // A report that was not written becomes empty text, so the searches fail in the ordinary way.
    // They include the newlines on both sides and so match whole lines only.
    const std::string report = platform.files.Contents(shell::kNetworkReportFile).value_or("");
    EXPECT_NE(report.find("\nPlayer 0, DPID 77, Name alice\n"), std::string::npos);
    EXPECT_NE(report.find("\nPlayer 1, DPID 4242, Name twelve chars\n"), std::string::npos);
    EXPECT_NE(report.find("\nPlayer 2, DPID 0, Name \n"), std::string::npos);
    // The fixture's reset does not clear the player table, so the added players are removed here.
    net::ResetNetworkGame();
}

}  // namespace
}  // namespace kov::test
