/*
 * Runs the menus without a display by setting key states and the frame time by hand. Most tests
 * register a small page, feed it frames of held keys or direct actions, and read the outcome from
 * the shared MenuPageState or from the variable an item points to. Further tests cover the credits
 * text, the start-up screens and whole runs of RunMainMenus under a frame limit. Menus, keys,
 * frame time and game state are global, so the order of setting up and resetting matters
 * throughout.
 */
#include "frontend/menu_framework.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/menus.h"
#include "frontend/save_slots.h"
#include "frontend/startup_logos.h"
#include "frontend/user_profiles.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/frametime.h"
#include "shell/flow_table.h"
#include "shell/headless_run.h"
#include "shell/keys.h"
#include "shell/win_main.h"
#include "shell/shell_test_seam.h"
#include "tests/support/test_platform.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/save_game.h"

namespace kov::frontend {
namespace {

// 1/30 s in 16.16, rounded down to 2184. Thirty such frames make 65520, just short of the 65536 of
// a full second, which is why a repeat that waits one second starts at the 31st.
constexpr int32_t kFrame = 0x10000 / 30;

// Starts each test with no page, no keys down and a fixed frame time, so timers advance by the
// same amount in every frame.
class MenuFrameworkTest : public ::testing::Test {
protected:
    MenuFrameworkTest() {
        ResetMenus();
        shell::ResetKeyTables();
        shell::SetFrameTimeForTesting(kFrame);
    }
    ~MenuFrameworkTest() override {
        ResetMenus();
        shell::ResetKeyTables();
        shell::ResetFrameTime();
        world::GameState() = world::GameStateRecord{};
    }

    // One frame with these keys held; a key not held last frame counts as pressed.
    void Frame(std::initializer_list<int32_t> held) {
        // Goes over the whole key table, because keys missing from the list must be released as
        // well as the listed ones set.
        for (int32_t key = 0; key < shell::kKeyTableSize; ++key) {
            const bool down = std::find(held.begin(), held.end(), key) != held.end();
            // Pressed is true only on the first frame of a hold. A test that wants a second press
            // of the same key must run a frame without it in between.
            shell::SetKeyStateForTesting(key, down, down && !last_[static_cast<size_t>(key)]);
            last_[static_cast<size_t>(key)] = down;
        }
        HandleMenuInput();
    }

    void ShowPage(MenuItem* items, int32_t kind = kMenuPageProfileOptions) {
        // Replaces whatever page this kind had. The kind matters because some rules, such as
        // wrapping and key capture, depend on it and not on the items.
        RegisterMenuPage(kind, {.FontKind = 0, .Title = 0, .Items = items, .BackPage = kMenuPageMain});
        SetUpMenuPage(kind);
    }

    // The keys held in the previous frame, from which Frame works out what is newly pressed.
    std::array<bool, shell::kKeyTableSize> last_{};
};

int32_t gValue = 0;
// The list has no count; the end item closes it. All three items share one value because these
// tests look only at the selection.
MenuItem gThree[] = {
    {.Type = kMenuItemChoice, .Limit = 2, .Value = &gValue},
    {.Type = kMenuItemChoice, .Limit = 2, .Value = &gValue},
    {.Type = kMenuItemChoice, .Limit = 2, .Value = &gValue},
    {.Type = kMenuItemEnd},
};

TEST_F(MenuFrameworkTest, AHeldKeyActsOnceThenRepeatsEveryFrameAfterOneSecond) {
    ShowPage(gThree);
    MenuPageState& p = GetMenuPageState();
    std::vector<int32_t> selections;
    // 45 frames of 1/30 s: acts at once, then again every frame from just past one second.
    for (int i = 0; i < 45; ++i) {
        Frame({shell::KeyDown});
        selections.push_back(p.Selection);
    }
    int moves = 0;
    // Counts changes from the second frame on, so the first press is left out. Frames 31 to 44
    // each move once, which makes the 14 expected below.
    for (size_t i = 1; i < selections.size(); ++i) moves += selections[i] != selections[i - 1] ? 1 : 0;
    EXPECT_EQ(selections[0], 1);
    // Frames 1..30 hold without acting (the timer passes 1.0 s at frame 31), then every frame acts.
    for (size_t i = 1; i <= 30; ++i) EXPECT_EQ(selections[i], 1) << i;
    EXPECT_EQ(moves, 14);
    // Let go and press again: acts at once.
    Frame({});
    const int32_t before = p.Selection;
    Frame({shell::KeyDown});
    // The modulo allows for the wrap from the last of the three items to the first.
    EXPECT_EQ(p.Selection, (before + 1) % 3);
}

TEST_F(MenuFrameworkTest, UpOnTheFirstItemWrapsToTheLastButStaysOnAKeyPage) {
    ShowPage(gThree);
    Frame({shell::KeyUp});
    EXPECT_EQ(GetMenuPageState().Selection, 2);
    // Releases Up, since otherwise the next frame would count it as held and the key page would
    // not be tested with a fresh press.
    Frame({});
    ShowPage(gThree, kMenuPageMarineKeys);
    Frame({shell::KeyUp});
    EXPECT_EQ(GetMenuPageState().Selection, 0);
}

TEST_F(MenuFrameworkTest, EscapeGoesToTheBackPageExceptOnTheMainMenuAndTheInGameMenu) {
    ShowPage(gThree);
    Frame({shell::KeyEscape});
    EXPECT_EQ(GetMenuPageState().CurrentPage, kMenuPageMain);
    // Without this release the second Escape would not be a new press, and staying on the main
    // page would prove nothing.
    Frame({});
    Frame({shell::KeyEscape});
    EXPECT_EQ(GetMenuPageState().CurrentPage, kMenuPageMain);
}

int32_t gSlider = 0;
MenuItem gSliderZero[] = {
    {.Type = kMenuItemSlider, .Limit = 0, .Value = &gSlider},
    {.Type = kMenuItemEnd},
};

TEST_F(MenuFrameworkTest, ASliderWithALimitOfZeroStaysAtZeroAndDrawsWithoutDividing) {
    ShowPage(gSliderZero);
    gSlider = 0;
    // Neither moving right nor selecting may take the value past the limit, which here is also the
    // minimum.
    ActivateMenuItem(kMenuActionRight);
    ActivateMenuItem(kMenuActionSelect);
    EXPECT_EQ(gSlider, 0);
    // No display: the drawing reaches the knob's position and stops at the locked buffer.
    DrawMenuItem(gSliderZero[0], 0, 100);
}

// For a link, Limit is the page to open. 1000 is no page kind, so the first item must do nothing,
// while the second must work in spite of its unknown type.
MenuItem gStrangeLink[] = {
    {.Type = 99, .Limit = 1000},
    {.Type = 77, .Limit = kMenuPageProfileSelect},
    {.Type = kMenuItemEnd},
};

TEST_F(MenuFrameworkTest, AnUnknownItemTypeActsAsALinkOnlyToAPageKind) {
    ShowPage(gStrangeLink);
    ActivateMenuItem(kMenuActionSelect);
    EXPECT_EQ(GetMenuPageState().CurrentPage, kMenuPageProfileOptions);
    GetMenuPageState().Selection = 1;
    ActivateMenuItem(kMenuActionSelect);
    EXPECT_EQ(GetMenuPageState().CurrentPage, kMenuPageProfileSelect);
}

int32_t gNumber = 0;
MenuItem gNumberItems[] = {
    {.Type = kMenuItemNumber, .Limit = 250, .Value = &gNumber},
    {.Type = kMenuItemEnd},
};

TEST_F(MenuFrameworkTest, ATypedNumberStopsAtItsLimitAndBackspaceDividesItByTen) {
    ShowPage(gNumberItems);
    gNumber = 7;
    // Selecting the item starts the typing and clears the old 7, so the digits below make a new
    // number.
    ActivateMenuItem(kMenuActionSelect);
    EXPECT_EQ(gNumber, 0);
    // The characters only wait in the queue here; the next frame takes them all.
    for (char c : std::string("987")) AddTypedMenuCharacter(c);
    Frame({});
    // 987 is above the limit, so the value is held at 250 and the digits are not refused.
    EXPECT_EQ(gNumber, 250);
    Frame({shell::KeyBackspace});
    // 250 / 10 = 25: backspace works on the limited number, not on the digits as typed.
    EXPECT_EQ(gNumber, 25);
    Frame({});
    Frame({shell::KeyReturn});
    // Return ends the typing, so later keys move through the page again.
    EXPECT_EQ(GetMenuPageState().MenuFlags & kMenuFlagTypingNumber, 0u);
}

// Seven characters and the terminating zero, which matches the Limit of 7 in the item below.
char gName[8] = "ab";
MenuItem gTextItems[] = {
    {.Type = kMenuItemTextField, .Limit = 7, .Text = gName},
    {.Type = kMenuItemChoice, .Limit = 1, .Value = &gValue},
    {.Type = kMenuItemEnd},
};

TEST_F(MenuFrameworkTest, AnEmptyNameOnTheNamePagesBecomesDeadMeatAndTheSelectionMovesOn) {
    // Gives the printable characters a known width for this test. The table is shared, so it is
    // reset at the end.
    for (int c = 32; c < 128; ++c) world::SetMenuFontWidth(static_cast<unsigned char>(c), 8);
    std::strcpy(gName, "ab");
    ShowPage(gTextItems, kMenuPageEnterName);
    ActivateMenuItem(kMenuActionSelect);
    Frame({shell::KeyBackspace});
    // Lets go of backspace so that the next one is a new press. Held on, it would have to wait for
    // the repeat delay.
    Frame({});
    Frame({shell::KeyBackspace});
    EXPECT_STREQ(gName, "");
    Frame({shell::KeyReturn});
    EXPECT_STREQ(gName, "DeadMea");  // cut to the field's seven characters
    // Leaving the name with Return also moves on to the choice below it.
    EXPECT_EQ(GetMenuPageState().Selection, 1);
    world::ResetMenuFontWidths();
}

TEST_F(MenuFrameworkTest, HoldingBackspaceDeletesOneThenOneMoreEveryTwentiethOfASecondAfterHalfASecond) {
    for (int c = 32; c < 128; ++c) world::SetMenuFontWidth(static_cast<unsigned char>(c), 8);
    char text[32] = "abcdefghijklmnopqrstuvwxyz";
    MenuItem items[] = {{.Type = kMenuItemTextField, .Limit = 30, .Text = text}, {.Type = kMenuItemEnd}};
    ShowPage(items);
    ActivateMenuItem(kMenuActionSelect);
    // A tenth of a second rounds down to 6553. Five frames make 32765, still under the 32768 of
    // half a second, so the first repeat comes in the sixth.
    shell::SetFrameTimeForTesting(0x10000 / 10);
    Frame({shell::KeyBackspace});
    EXPECT_EQ(std::strlen(text), 25u);
    // Held: the timer passes 0.5 s at the sixth frame (0.6 s), which takes 0.05 s steps back to 0.5 s.
    for (int i = 0; i < 5; ++i) Frame({shell::KeyBackspace});
    // 26 letters, less one for the press and two for the repeats in the sixth frame: 0.6 s to 0.55
    // s, then to 0.5 s.
    EXPECT_EQ(std::strlen(text), 23u);
    world::ResetMenuFontWidths();
}

TEST_F(MenuFrameworkTest, OfTheCharactersTypedInOneFrameOnlyTheFirstEightAreKept) {
    for (char c : std::string("0123456789")) AddTypedMenuCharacter(c);
    // Comes when eight characters are already waiting, so it must not show up in the result
    // either.
    AddTypedMenuCharacter('\t');
    std::string got;
    // A zero character marks the end of the queue and stops the loop.
    for (char c = GetNextTypedMenuCharacter(); c; c = GetNextTypedMenuCharacter()) got += c;
    EXPECT_EQ(got, "01234567");
    // Reading does not remove characters. After the rewind the same ones can be read again from
    // the first.
    RewindTypedMenuCharacters();
    EXPECT_EQ(GetNextTypedMenuCharacter(), '0');
}

TEST_F(MenuFrameworkTest, PastedTextEndsInsideTheBufferAfterAtMostNCharacters) {
    struct Case {
        const char* clipboard;
        int32_t n;
        const char* expected;
    };
    for (const Case& c : {Case{"hello world", 5, "hello"}, Case{"hi", 5, "hi"}, Case{"", 3, ""}, Case{"abc", 0, ""}}) {
        SCOPED_TRACE(c.clipboard);
        // Room for n characters, the terminating zero and one guard byte. For n = 5 the text uses
        // 0 to 4, the zero goes at 5 at the latest, and byte 6 must stay '#'.
        std::vector<char> buffer(static_cast<size_t>(c.n) + 2, '#');
        SetMenuClipboardText(c.clipboard);
        PasteClipboardText(buffer.data(), c.n);
        EXPECT_STREQ(buffer.data(), c.expected);
        // The guard byte past the n + 1 the field holds is never written.
        EXPECT_EQ(buffer.back(), '#');
    }
    // No clipboard text is not the same as an empty one: null leaves the field as it was, while
    // the empty string above empties it.
    SetMenuClipboardText(nullptr);
    char untouched[4] = "xyz";
    PasteClipboardText(untouched, 3);
    EXPECT_STREQ(untouched, "xyz");
}

TEST_F(MenuFrameworkTest, DigitKeysAreNeverCapturedAsBindings) {
    uint8_t first[8] = {}, second[8] = {};
    // Two blocks of eight bindings, one byte each, filled by the capture below.
    SetMenuKeyBindingBlocks(first, second, 8);
    ShowPage(gThree, kMenuPageMarineKeys);
    GetMenuPageState().Selection = 2;
    GetMenuPageState().MenuFlags |= kMenuFlagCapturingKey;
    Frame({shell::Key5});
    // The digit is ignored but the capture goes on, so the player can still press another key.
    EXPECT_NE(GetMenuPageState().MenuFlags & kMenuFlagCapturingKey, 0u);
    Frame({shell::KeyQ});
    // The third item of this page is stored in the first place of the second block.
    EXPECT_EQ(second[0], shell::KeyQ);
    EXPECT_EQ(GetMenuPageState().MenuFlags & kMenuFlagCapturingKey, 0u);
}

TEST_F(MenuFrameworkTest, TheInGameMenuOpensOnItsPageAndResumeClosesIt) {
    // This only asks for the menu through world; the front end opens its page when
    // UpdateInGameMenu next runs.
    world::OpenInGameMenu();
    EXPECT_TRUE(UpdateInGameMenu());
    EXPECT_TRUE(IsInGameMenuOpen());
    EXPECT_EQ(GetMenuPageState().CurrentPage, kMenuPageInGame);
    // Escape does nothing on the in-game page.
    Frame({shell::KeyEscape});
    EXPECT_EQ(GetMenuPageState().CurrentPage, kMenuPageInGame);
    Frame({});
    // Nothing has moved the selection since the page opened, so Return acts on item 0.
    Frame({shell::KeyReturn});  // the first item: resume
    EXPECT_FALSE(IsInGameMenuOpen());
    EXPECT_FALSE(UpdateInGameMenu());
    // The request in world must be gone too, or the next update would open the menu again.
    EXPECT_FALSE(world::IsInGameMenuOpen());
}

TEST_F(MenuFrameworkTest, RestartFromTheInGameMenuSetsTheRestartBitAndQuitEndsTheGame) {
    // The in-game page's restart and quit items.
    constexpr int32_t kRestart = 3, kQuit = 8;
    for (int32_t item : {kRestart, kQuit}) {
        // The running bit is set first, so that quitting can be seen to clear it.
        world::SetGameFlags(world::kGameRunning);
        OpenInGameMenu();
        GetMenuPageState().Selection = item;
        ActivateMenuItem(kMenuActionSelect);
        // Both choices must also close the menu, not only change the flags.
        EXPECT_FALSE(UpdateInGameMenu());
        if (item == kRestart) {
            EXPECT_TRUE(world::GameFlags() & world::kGameRestartLevel);
        } else {
            EXPECT_FALSE(world::GameFlags() & world::kGameRunning);
        }
        world::SetGameFlags(0);
    }
}

TEST_F(MenuFrameworkTest, TheSpecialModesSetTheGameSpeedAndDifficulty) {
    struct Case {
        int32_t mode, speed, difficulty;
    };
    // Speeds are 16.16: 45875 is about 0.7, 0x20000 is 2.0 and 0x8000 is 0.5. Mode 22 changes
    // nothing, so it keeps the speed of 1.0 and the difficulty of 1 set before each case.
    for (const Case& c : {Case{11, 45875, 1}, Case{13, 0x20000, 0}, Case{14, 0x8000, 1}, Case{15, 0x10000, 3},
                          Case{22, 0x10000, 1}}) {
        shell::SetGameSpeed(0x10000);
        world::GameState().Difficulty = 1;
        world::SetBonusMode(c.mode);
        ApplyMenuModeSettings();
        EXPECT_EQ(shell::GameSpeed(), c.speed) << c.mode;
        EXPECT_EQ(world::GameState().Difficulty, c.difficulty) << c.mode;
    }
    // The fixture does not reset the game speed, so the test puts it back itself.
    shell::SetGameSpeed(0x10000);
}

// ---- The credits ----

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(CreditsTest, LinesAreCentredSplitOrLeftAndAHashLineEndsThem) {
    const std::vector<CreditsRow> rows = ParseCredits(Bytes("KOV\n}Title\r\nLeft|Right\r\n\nplain\n#\nnever\n").data(), 40);
    // The title, the pair, the blank line and the plain line. The first line is not a row, a blank
    // line is one, and the hash line stops the reading before the last text.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].kind, CreditsRow::Kind::Centred);
    EXPECT_EQ(rows[0].left, "Title");
    EXPECT_EQ(rows[1].kind, CreditsRow::Kind::Columns);
    EXPECT_EQ(rows[1].left, "Left");
    EXPECT_EQ(rows[1].right, "Right");
    EXPECT_EQ(rows[2].left, "");
    EXPECT_EQ(rows[3].left, "plain");
}

TEST(CreditsTest, ATextWithoutAHashLineOrShorterThanFourBytesIsReadOnlyInsideItsBytes) {
    // Exact-sized copies, so that a read past the end is caught by the address sanitizer.
    for (const std::string& text : {std::string("KOV\nno end here"), std::string("KO"), std::string("KOV"),
                                    std::string("KOV\n"), std::string("KOV\n}|")}) {
        SCOPED_TRACE(text);
        // The copy has no terminating zero, so the parser can rely only on the size it is given.
        auto* exact = new uint8_t[text.size() ? text.size() : 1];
        std::memcpy(exact, text.data(), text.size());
        const std::vector<CreditsRow> rows = ParseCredits(exact, text.size());
        // The rows are read after the bytes are freed, so they must hold their own copies of the
        // text.
        delete[] exact;
        if (text == "KOV\nno end here") {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].left, "no end here");
        }
        // With four bytes or fewer there is nothing after the first line, so no row may come out.
        if (text.size() <= 4) {
            EXPECT_TRUE(rows.empty());
        }
    }
}

TEST(CreditsTest, PartsAreCutAtEightyCharacters) {
    const std::string longPart(100, 'x');
    const std::vector<uint8_t> bytes = Bytes("KOV\n" + longPart + "|" + longPart + "\n#\n");
    const std::vector<CreditsRow> rows = ParseCredits(bytes.data(), bytes.size());
    ASSERT_EQ(rows.size(), 1u);
    // Each side is cut on its own: 100 characters become 80 on the left and 80 on the right.
    EXPECT_EQ(rows[0].left.size(), 80u);
    EXPECT_EQ(rows[0].right.size(), 80u);
}

TEST(CreditsTest, TheScrollEndsOnceEveryRowHasLeftTheTop) {
    const std::vector<CreditsRow> rows(3);
    // s = p / 2048; ends when s + 15 * 3 < 0.
    EXPECT_TRUE(DrawCreditsPage(0x96000, rows));
    // s = -45 gives -45 + 45 = 0, which is not below zero, so the page is still running. One step
    // further gives -1 and ends it.
    EXPECT_TRUE(DrawCreditsPage(-45 * 2048, rows));
    EXPECT_FALSE(DrawCreditsPage(-46 * 2048, rows));
}

}  // namespace
}  // namespace kov::frontend

namespace kov::frontend {
namespace {

// The start-up screens' frames counted through the flow services, with a key going down at one frame.
class StartupLogosTest : public ::testing::Test {
protected:
    StartupLogosTest() {
        ResetMenus();
        shell::ResetKeyTables();
        shell::SetFrameTimeForTesting(0x10000 / 30);
        shell::FlowServices services;
        // Each pump of the messages counts as one frame, which makes frames_ the length of the
        // show.
        services.PumpWindowsMessages = [this] { ++frames_; };
        services.ReadUserInput = [this] {
            // The key is down in exactly one frame. The starting value of -1 is never reached by
            // the count, so by default no key is pressed.
            const bool down = frames_ == keyFrame_;
            shell::SetKeyStateForTesting(shell::KeyA, down, down);
        };
        // Both counter services do nothing, so the frame time stays at the 1/30 s set above.
        services.UpdateFrameCounter = [] {};
        services.ResetFrameCounter = [] {};
        previous_ = shell::SetFlowServicesForTesting(services);
    }
    ~StartupLogosTest() override {
        // The test's services point back to this object, so the previous ones must return before
        // it is gone.
        shell::SetFlowServicesForTesting(previous_);
        ResetMenus();
        shell::ResetKeyTables();
        shell::ResetFrameTime();
    }

    int frames_ = 0;
    int keyFrame_ = -1;
    shell::FlowServices previous_;
};

TEST_F(StartupLogosTest, AKeyDuringTheFirstTextSkipsTheRestButTheFirstPictureAlwaysRunsItsThreeSeconds) {
    // The screens remember that they were shown. Without this reset the call below would return at
    // once.
    ResetStartupLogosShown();
    keyFrame_ = 20;  // during the first picture: it runs on
    PlayStartupLogos();
    const int unskipped = frames_;
    // 3 s + 7.5 s + 7 s at 30 frames a second, and the title's 5 s less its faster fade.
    EXPECT_GT(unskipped, 90 + 225 + 210 + 100);
    frames_ = 0;
    ResetStartupLogosShown();
    keyFrame_ = 100;  // in the first text
    PlayStartupLogos();
    // Frame 100 is past the first picture's 90, so the show stops on that very frame and the
    // remaining screens are skipped.
    EXPECT_EQ(frames_, 100);
    // Shown once a run: the menus entered again after a game show nothing.
    frames_ = 0;
    PlayStartupLogos();
    EXPECT_EQ(frames_, 0);
}

}  // namespace
}  // namespace kov::frontend

namespace kov::frontend {
namespace {

TEST(FrontEndTest, AfterACompletedLevelTheProfilesProgressRisesAndTheSpeciesLevelPageComesBack) {
    test::ScopedHeadlessPlatform platform;
    // The smallest credits text: a first line and the closing hash, which give no rows.
    platform.files.AddFile("credits.txt", "KOV\n#\n");
    ResetMenus();
    ResetUserProfiles();
    CreateUserProfile();
    UserProfile* profile = UserProfileAt(0);
    ASSERT_NE(profile, nullptr);
    SetCurrentUserProfile(profile);
    world::GameState().Species = world::kSpeciesMarine;
    // Completing a level stores the difficulty plus one, so 2 here becomes the 3 expected in the
    // progress byte.
    world::GameState().Difficulty = 2;
    CurrentSpeciesLevelIndex()[world::kSpeciesMarine] = 1;
    // Starts at the lowest mark, so the test sees an existing mark being raised and not just a
    // first completion.
    profile->MarineProgress[1] = 1;
    world::SetGameFlags(world::kGameLevelCompleted);
    // Makes RunMainMenus return after one frame, which is enough because the completed level is
    // handled on entry.
    shell::SetFrameLimit(1);
    EXPECT_FALSE(RunMainMenus());
    shell::SetFrameLimit(0);
    EXPECT_EQ(profile->MarineProgress[1], 3);
    EXPECT_EQ(GetMenuPageState().CurrentPage, kMenuPageMarineLevels);
    // The flag must be used up, or entering the menus again would credit the level a second time.
    EXPECT_EQ(world::GameFlags() & world::kGameLevelCompleted, 0);
    // Cleared before the profiles are reset, so that the current profile does not go on pointing
    // at one of them.
    SetCurrentUserProfile(nullptr);
    ResetUserProfiles();
    ResetMenus();
    world::GameState() = world::GameStateRecord{};
    world::SetGameFlags(0);
}

}  // namespace
}  // namespace kov::frontend

namespace kov::frontend {
namespace {

TEST(FrontEndTest, AFailedVideoModeIsReportedOnceBeforeTheMenusAndItsPendingLoadIsDropped) {
    test::ScopedHeadlessPlatform platform;
    platform.files.AddFile("credits.txt", "KOV\n#\n");
    ResetMenus();
    // Stands for a failed switch of the video mode. The menus must take note of it and clear it,
    // which the zero below checks.
    shell::SetVideoModeFailed(1);
    // The limit ends the run without any input. It is set back to 0 afterwards because it is
    // shared with later tests.
    shell::SetFrameLimit(2);
    EXPECT_FALSE(RunMainMenus());
    shell::SetFrameLimit(0);
    EXPECT_EQ(shell::VideoModeFailed(), 0);
    EXPECT_EQ(world::PendingLoadSlot(), world::kNoPendingSlot);
    ResetMenus();
    ResetUserProfiles();
}

}  // namespace
}  // namespace kov::frontend
