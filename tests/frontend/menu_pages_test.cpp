// Walks through the menu pages as a player's keys would go, item by item: what each page offers, where
// its items lead, and what the menus write into the game state when a game starts.
#include "frontend/menu_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/bonus_modes.h"
#include "frontend/level_names.h"
#include "frontend/menus.h"
#include "frontend/multiplayer_configs.h"
#include "frontend/multiplayer_levels_test_seam.h"
#include "frontend/save_slots.h"
#include "frontend/user_profiles.h"
#include "net/net_game_settings.h"
#include "render/display.h"
#include "render/video_config.h"
#include "render/video_modes.h"
#include "shell/core/language.h"
#include "tests/support/test_platform.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/save_game.h"

namespace kov::frontend {
namespace {

// The menu, profile and game state that these tests read is process-wide, so the constructor and
// the destructor both run Reset. A test sets up a page, acts on it through Choose or
// ActivateMenuItem, then reads the page, the game state or the files in platform_.
class MenuPagesTest : public ::testing::Test {
protected:
    MenuPagesTest() {
        std::string file;
        // The text file is a run of quoted strings, one per id, so an expectation such as "T812"
        // shows which text id a page picked.
        for (int id = 1; id <= shell::kLanguageTextCount; ++id) file += "\"T" + std::to_string(id) + "\" ";
        shell::LoadLanguageTextsFromBytes(std::vector<uint8_t>(file.begin(), file.end()));
        Reset();
        platform_.files.AddDirectory("Dravost/User_Profiles");
        SetCustomLevelsForTesting({});
    }
    ~MenuPagesTest() override {
        Reset();
        shell::ResetLanguageTexts();
    }
    // Whatever a test changes outside this list outlives it and has to be undone in the test
    // itself, as the video page's test does with the video modes.
    static void Reset() {
        ResetMenuFramework();
        ResetMenuPages();
        ResetMenus();
        ResetUserProfiles();
        ResetSaveSlots();
        ResetBonusChoices();
        ResetMultiplayerConfigs();
        ResetMultiplayerLevelLists();
        world::GameState() = world::GameStateRecord{};
        world::SetPendingLoadSlot(world::kNoPendingSlot);
        net::GetNetGameSettings() = net::NetGameSettings{};
    }

    // A stored profile with the marine's progress given.
    void StoreProfile(const char* name, std::vector<uint8_t> marine, int64_t writtenMs = 1000) {
        // The write time matters because the profile page puts the newest stored profile first; a
        // test that needs an order passes different values.
        UserProfile p;
        std::strncpy(p.Name, name, sizeof p.Name - 1);
        SetDefaultProfileSettings(&p);
        for (size_t i = 0; i < marine.size(); ++i) p.MarineProgress[i] = marine[i];
        ToggleStoredProfileFlags(p);
        const std::string path = std::string("Dravost/User_Profiles/") + name + ".prf";
        platform_.files.AddFile(path, EncodeUserProfile(p));
        platform_.files.SetLastWriteTime(path, writtenMs);
    }

    static MenuPageState& Page() { return GetMenuPageState(); }
    static MenuItem& Selected() { return Page().Items[Page().Selection]; }
    // Selects item n of the current page and presses the select key on it.
    static void Choose(int32_t n) {
        // A failed ASSERT leaves only this helper, so the calling test goes on with the old
        // selection and its later checks may fail too.
        ASSERT_LT(n, Page().ItemCount) << "page " << Page().CurrentPage;
        Page().Selection = n;
        ActivateMenuItem(kMenuActionSelect);
    }

    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so the in-memory files exist during both Reset calls.
    test::ScopedHeadlessPlatform platform_;
};

TEST_F(MenuPagesTest, ANewProfileThenTheSpeciesThenTheEpisodeStartsItsFirstLevel) {
    SetUpMenuPage(kPageProfiles);
    ASSERT_EQ(GetMenuPageValues().profileIndex, 0);  // nothing stored: the fresh profile
    Choose(0);
    ASSERT_EQ(Page().CurrentPage, kPageNameProfile);
    EXPECT_TRUE(Page().MenuFlags & kMenuFlagEditingText);
    // The name goes straight into the item's buffer, and clearing the flags ends text editing, in
    // place of sending each key.
    std::strcpy(Page().Items[0].Text, "Avery");
    Page().MenuFlags = 0;
    Choose(1);
    ASSERT_EQ(Page().CurrentPage, kPageMain);
    // The named profile is current and stored, and the main menu has no bonus entry yet.
    ASSERT_NE(CurrentUserProfile(), nullptr);
    EXPECT_STREQ(CurrentUserProfile()->Name, "Avery");
    EXPECT_TRUE(platform_.files.Contents("Dravost/User_Profiles/Avery.prf"));
    EXPECT_EQ(Page().ItemCount, 8);

    Choose(0);
    ASSERT_EQ(Page().CurrentPage, kPageSpecies);
    Choose(1);  // the marine's picture
    ASSERT_EQ(Page().CurrentPage, kPageMarineLevels);
    EXPECT_EQ(Page().Items[0].Limit, 0);  // only the first level is listed
    Choose(0);
    ASSERT_EQ(Page().CurrentPage, kPageDifficulty);
    // The difficulty page is shared between species, so its way back is set to the level page it
    // was reached from.
    EXPECT_EQ(GetMenuPage(kPageDifficulty).BackPage, kPageMarineLevels);
    EXPECT_EQ(Page().ItemCount, 3);
    EXPECT_EQ(Page().Selection, 1);
    EXPECT_STREQ(MenuDescriptionLines()[0], "T812");
    // Activates the item the page itself chose, so the difficulty of 1 checked below comes from
    // the page's default selection.
    ActivateMenuItem(kMenuActionSelect);
    EXPECT_EQ(MenuState(), kMenuStateStart);
    EXPECT_EQ(world::GameState().Species, world::kSpeciesMarine);
    EXPECT_EQ(world::GameState().Difficulty, 1);
    EXPECT_STREQ(world::CurrentLevelName(), "derelict");
}

TEST_F(MenuPagesTest, TheNewestStoredProfileIsOfferedAndItsProgressOpensLevels) {
    StoreProfile("Old", {});
    StoreProfile("Morgan", {2, 0}, 5000);
    SetUpMenuPage(kPageProfiles);
    // Limit is the last index, so 2 means three entries: the fresh profile at 0, Morgan (written
    // at 5000) at 1 and Old (1000) at 2. The page offers index 1.
    EXPECT_EQ(Page().Items[0].Limit, 2);
    ASSERT_EQ(GetMenuPageValues().profileIndex, 1);
    Choose(0);
    ASSERT_EQ(Page().CurrentPage, kPageMain);
    EXPECT_STREQ(CurrentUserProfile()->Name, "Morgan");

    // Completing a level opens the next: the first uncompleted level is chosen.
    SetUpMenuPage(kPageMarineLevels);
    // Progress byte 0 is 2, so level 0 counts as completed; byte 1 is 0, so level 1 is the first
    // uncompleted one and the last index on offer.
    EXPECT_EQ(Page().Items[0].Limit, 1);
    EXPECT_EQ(GetMenuPageValues().marineLevel, 1);
    // A level beyond the highest open one moves the choice back instead of starting.
    GetMenuPageValues().marineLevel = 1;
    // The limit is raised by hand so the right key can step from 1 to 2, past the open levels.
    // That exercises the check made on select, which puts the choice back to 1 and stays on the
    // page; the next select goes on.
    Page().Items[0].Limit = 4;
    ActivateMenuItem(kMenuActionRight);
    EXPECT_EQ(GetMenuPageValues().marineLevel, 2);
    ActivateMenuItem(kMenuActionSelect);
    EXPECT_EQ(Page().CurrentPage, kPageMarineLevels);
    EXPECT_EQ(GetMenuPageValues().marineLevel, 1);
    ActivateMenuItem(kMenuActionSelect);
    ASSERT_EQ(Page().CurrentPage, kPageDifficulty);
    // The first level was completed at difficulty 1: two difficulties, the last chosen.
    EXPECT_EQ(Page().ItemCount, 2);
    // The item count follows the progress byte of the level before the chosen one: level 1 is
    // chosen and byte 0 is 2, which gives items 0 and 1.
    EXPECT_EQ(Page().Selection, 1);
    EXPECT_STREQ(world::CurrentLevelName(), "demo");
}

TEST_F(MenuPagesTest, AProgressBytePastTheDifficultiesOffersNoMoreItemsThanThePageHas) {
    UserProfile p;
    // Used directly as a count, 200 would run far past the page's three items. The count is held
    // to 3 and the selection to the last of them, 2.
    p.MarineProgress[0] = 200;
    SetCurrentUserProfile(&p);
    world::GameState().Species = world::kSpeciesMarine;
    GetMenuPageValues().marineLevel = 1;
    SetUpMenuPage(kPageDifficulty);
    EXPECT_EQ(Page().ItemCount, 3);
    EXPECT_EQ(Page().Selection, 2);
    // Cleared while p is still alive, because the fixture's own Reset runs only after the test
    // body's locals are gone.
    SetCurrentUserProfile(nullptr);
}

TEST_F(MenuPagesTest, ASavedGameLoadsFromItsSlot) {
    StoreProfile("Quinn", {1});
    SetUpMenuPage(kPageProfiles);
    // Makes Quinn the current profile, which the save file names below depend on.
    Choose(0);
    SaveGameHeader h;
    h.Species = world::kSpeciesMarine;
    h.EpisodeLevel = 1;
    h.Difficulty = 2;
    h.SavesLeft = 3;
    h.VersionMajor = 1;
    const auto bytes = EncodeSaveGameHeader(h);
    platform_.files.AddFile(MakeSaveFileName(2), std::string(bytes.begin(), bytes.end()));
    // Slots count from 0 but file names count from 1, so slot 2 is stored as _3.
    ASSERT_EQ(MakeSaveFileName(2), "Dravost\\User_Profiles\\Quinn_3.sav");

    SetUpMenuPage(kPageMain);
    Choose(1);
    ASSERT_EQ(Page().CurrentPage, kPageLoadGame);
    Choose(0);  // an empty slot does nothing
    EXPECT_EQ(world::PendingLoadSlot(), world::kNoPendingSlot);
    Choose(2);
    EXPECT_EQ(world::PendingLoadSlot(), 2);
    // Choosing a slot only marks it as pending. This call reads the header and sets the game up:
    // difficulty 2, and episode level 1, which is "demo".
    ASSERT_TRUE(ApplySelectedSaveSlot());
    EXPECT_EQ(world::GameState().Difficulty, 2);
    EXPECT_STREQ(world::CurrentLevelName(), "demo");
}

TEST_F(MenuPagesTest, TheVideoPageStepsTheModeAndKeepsIt) {
    // The devices are enumerated first so that the page has modes to step through; 0 is the result
    // the test needs to go on.
    ASSERT_EQ(render::EnumerateDisplayDevices(), 0);
    SetUpMenuPage(kPageOptions);
    Choose(0);
    ASSERT_EQ(Page().CurrentPage, kPageVideo);
    const std::string before = render::GetSelectedVideoModeText();
    ActivateMenuItem(kMenuActionRight);
    const std::string after = render::GetSelectedVideoModeText();
    EXPECT_NE(after, before);
    Choose(1);
    EXPECT_EQ(Page().CurrentPage, kPageOptions);
    EXPECT_TRUE(platform_.files.Contents(render::kVideoConfigFile));
    // The fixture's Reset does not cover the video modes, so the stepped mode is dropped here.
    render::ResetVideoModes();
}

TEST_F(MenuPagesTest, KeyPagesEditACopyThatAcceptBindsAndDefaultsResets) {
    world::ProfileSettings& live = world::LiveProfileSettings();
    live.KeyColumns[kVraskKeys1][0] = 11;
    SetUpMenuPage(kPageVraskKeys);
    // Accept and defaults are items 0 and 1, and the 22 key items follow. The page's two work
    // columns stand for kVraskKeys1 and kVraskKeys2.
    EXPECT_EQ(Page().ItemCount, 2 + 22);
    EXPECT_EQ(GetMenuPageValues().keyWork[0][0], 11);
    GetMenuPageValues().keyWork[0][0] = 12;
    EXPECT_EQ(live.KeyColumns[kVraskKeys1][0], 11);
    Choose(1);  // defaults
    EXPECT_EQ(GetMenuPageValues().keyWork[0][0], DefaultKeyColumn(kVraskKeys1)[0]);
    // Changed after the defaults were taken, so accept must carry both columns over: the default
    // in the first and 77 in the second.
    GetMenuPageValues().keyWork[1][5] = 77;
    Choose(0);  // accept
    EXPECT_EQ(Page().CurrentPage, kPageControls);
    EXPECT_EQ(live.KeyColumns[kVraskKeys1][0], DefaultKeyColumn(kVraskKeys1)[0]);
    EXPECT_EQ(live.KeyColumns[kVraskKeys2][5], 77);
}

TEST_F(MenuPagesTest, WithOnlyModeTwoOpenTheBonusPageStartsAVraskGameAtDifficultyOne) {
    UserProfile p;
    p.SpecialModeMarks[2] = kModeOpen;
    p.VraskProgress[0] = 3;
    // The marine has progress as well, so the Vrask choice below follows from the mode and not
    // from a marine without progress.
    p.MarineProgress[0] = 3;
    SetCurrentUserProfile(&p);
    SetUpMenuPage(kPageMain);
    // The plain main page was asked for, but an open mode leads to the variant with a ninth item,
    // the bonus entry at index 7.
    ASSERT_EQ(Page().CurrentPage, kPageMainWithBonus);
    ASSERT_EQ(Page().ItemCount, 9);
    Choose(7);
    ASSERT_EQ(Page().CurrentPage, kPageBonus);
    // No frame loop runs here, so the page is drawn once by hand before its choices are read.
    GetMenuPageHooks(kPageBonus).Draw();
    EXPECT_EQ(CurrentBonusChoices().species, world::kSpeciesVrask);
    // The species item finds no other species for the mode and stays.
    Page().Selection = 1;
    ActivateMenuItem(kMenuActionRight);
    EXPECT_EQ(CurrentBonusChoices().species, world::kSpeciesVrask);
    // Set to something other than 1, so the check below proves that starting the bonus game
    // overwrites it.
    world::GameState().Difficulty = 3;
    Choose(3);
    EXPECT_EQ(MenuState(), kMenuStateStart);
    EXPECT_EQ(world::GameState().Species, world::kSpeciesVrask);
    EXPECT_EQ(world::GameState().Difficulty, 1);
    EXPECT_EQ(world::BonusMode(), 2);
    EXPECT_STREQ(world::CurrentLevelName(), "temple");
    SetCurrentUserProfile(nullptr);
}

TEST_F(MenuPagesTest, AConfigurationSavedFromItsPageIsListedAndLoadsBack) {
    SetUpMenuPage(kPageSaveConfig);
    std::strcpy(GetMenuPageValues().configName, "Tuesday");
    net::GetNetGameSettings().scoreLimit = 4321;
    std::strcpy(SetupDescription(), "two teams");
    Page().Selection = 2;
    ActivateMenuItem(kMenuActionSelect);
    EXPECT_TRUE(platform_.files.Contents("Dravost/MPConfig/Tuesday.cfg"));
    // Overwrites the live value, so the 4321 expected at the end can only have come from the
    // stored file.
    net::GetNetGameSettings().scoreLimit = 1;
    SetUpMenuPage(kPageConfigs);
    ASSERT_EQ(Page().CurrentPage, kPageConfigs);
    ASSERT_EQ(Page().ItemCount, 1);
    EXPECT_STREQ(Page().Items[0].Text, "Tuesday");
    Choose(0);
    EXPECT_EQ(Page().CurrentPage, kPageHostSetup);
    EXPECT_EQ(net::GetNetGameSettings().scoreLimit, 4321);
}

TEST_F(MenuPagesTest, TheHostSetUpShowsTheGameTypesHelpAndItsLevelList) {
    net::GetNetGameSettings().gameType = 4;
    net::GetNetGameSettings().levelNumber = 20;
    SetUpMenuPage(kPageHostSetup);
    // Service does the page's per-frame work and is called by hand. Game type 4 has 13 levels when
    // there are no custom ones, so level 20 wraps to 7 and the item's limit is 12.
    GetMenuPageHooks(kPageHostSetup).Service();
    EXPECT_EQ(net::GetNetGameSettings().levelNumber, 20 % 13);
    const MenuItem* level = nullptr;
    const MenuItem* type = nullptr;
    // The items are found by the address of the setting they edit, so the test does not depend on
    // their order on the page.
    for (int32_t i = 0; i < Page().ItemCount; ++i) {
        if (Page().Items[i].Value == &net::GetNetGameSettings().levelNumber) level = &Page().Items[i];
        if (Page().Items[i].Value == &net::GetNetGameSettings().gameType) type = &Page().Items[i];
    }
    ASSERT_TRUE(level && type);
    EXPECT_EQ(level->Limit, 12);
    EXPECT_STREQ(level->NameStrings[0], "T717");
    EXPECT_EQ(type->Help, 652);
    // A game type no page offers (a host's description may carry one) picks the first type's help.
    net::GetNetGameSettings().gameType = 9;
    GetMenuPageHooks(kPageHostSetup).Service();
    // The type item is still the one found above, so Service has to update its help in place. Type
    // 4 gave 652, which is 648 + 4; type 9 falls back to 648.
    EXPECT_EQ(type->Help, 648);
}

}  // namespace
}  // namespace kov::frontend
