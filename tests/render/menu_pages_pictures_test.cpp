// The menu pages as a player sees them, drawn from the demo data set: the profile page
// with two stored profiles below the fresh one, and the species page. Goldens are refreshed with
// KOV_REFRESH_GOLDEN=1 (tests/render/picture.h).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/menu_framework.h"
#include "frontend/menu_gfx.h"
#include "frontend/menu_pages.h"
#include "frontend/menus.h"
#include "frontend/user_profiles.h"
#include "frontend/user_profiles_test_seam.h"
#include "net/net_game_settings.h"
#include "tests/render/menu_scene.h"
#include "tests/support/time_zone.h"

namespace kov::frontend {
namespace {

constexpr int64_t kNoon = 1798372800000;  // 2026-12-27 12:00:00 UTC

class MenuPagesPicturesTest : public ::testing::Test {
protected:
    MenuPagesPicturesTest() {
        ResetUserProfiles();
        ResetMenuPages();
        SetProfileClockForTesting([] { return MakeProfileTimeStamp(kNoon); });
        scene_.platform.files.AddDirectory("Dravost/User_Profiles");
    }
    ~MenuPagesPicturesTest() override {
        SetProfileClockForTesting(nullptr);
        ResetUserProfiles();
        ResetMenuPages();
    }
    void StoreProfile(const char* name, int64_t writtenMs) {
        UserProfile p;
        std::strncpy(p.Name, name, sizeof p.Name - 1);
        SetDefaultProfileSettings(&p);
        ToggleStoredProfileFlags(p);
        const std::string path = std::string("Dravost/User_Profiles/") + name + ".prf";
        scene_.platform.files.AddFile(path, EncodeUserProfile(p));
        scene_.platform.files.SetLastWriteTime(path, writtenMs);
    }
    static void DrawFrames(int frames = 40) {
        // The items' brightness and the lists' scroll ease over frames; forty frames settle them.
        for (int i = 0; i < frames; ++i) {
            DrawMenuBackground();
            DrawMenuPage();
        }
    }

    test::ScopedTimeZone zone_{"UTC0"};
    test::MenuScene scene_;
};

TEST_F(MenuPagesPicturesTest, TheProfilePageShowsTheNewestStoredProfileChosen) {
    StoreProfile("Morgan", kNoon - 3600000);
    StoreProfile("Quinn", kNoon - 86400000);
    SetUpMenuPage(kPageProfiles);
    DrawFrames();
    scene_.ExpectGolden("menu_profiles");
}

TEST_F(MenuPagesPicturesTest, TheSpeciesPageShowsThreePictures) {
    SetUpMenuPage(kPageSpecies);
    GetMenuPageState().Selection = 1;
    DrawFrames();
    scene_.ExpectGolden("menu_character_page");
}

TEST_F(MenuPagesPicturesTest, AGameTypeFromTheHostOutsideTheSixShowsNoOtherText) {
    net::GetNetGameSettings() = net::NetGameSettings{};
    SetUpMenuPage(kPageClientSetup);
    MenuItem* type = nullptr;
    for (int32_t i = 0; i < GetMenuPageState().ItemCount; ++i)
        if (GetMenuPageState().Items[i].Value == &net::GetNetGameSettings().gameType) type = &GetMenuPageState().Items[i];
    ASSERT_NE(type, nullptr);
    MenuItem empty = *type;
    int32_t zero = 0;
    empty.Value = &zero;
    empty.Names = 0;  // text 0 is empty
    const int32_t emptyEnd = DrawMenuItem(empty, 0, 200);
    net::GetNetGameSettings().gameType = 1;
    EXPECT_GT(DrawMenuItem(*type, 0, 200), emptyEnd);
    net::GetNetGameSettings().gameType = 9;  // would be text 576, a marine class's name
    EXPECT_EQ(DrawMenuItem(*type, 0, 200), emptyEnd);
    net::GetNetGameSettings() = net::NetGameSettings{};
}

}  // namespace
}  // namespace kov::frontend
