// The host's choices that other subsystems ask the network game about: friendly fire and shared decals
// reach every machine with the game description, and a bullet mark made on one machine shows on the
// others only when the options share decals.
#include "net/net_game_settings.h"

#include <gtest/gtest.h>

#include "render/decals.h"
#include "tests/net/net_game_harness.h"
#include "world/game_state.h"

namespace kov::net::testing {
namespace {

constexpr shell::Vector3 kWall{65536, 0, 0};

TEST(NetGameSettings, DecalsAreSharedOnlyInANetworkGameWhoseOptionsSaySo) {
    struct Row {
        int32_t mode;
        int32_t networkDecals;
        bool shared;
    } rows[] = {
        {world::kNetworkModeSinglePlayer, 0, false}, {world::kNetworkModeSinglePlayer, 1, false},
        {world::kNetworkModeHost, 0, false},         {world::kNetworkModeHost, 1, true},
        {world::kNetworkModeClient, 0, false},       {world::kNetworkModeClient, 1, true},
    };
    const world::GameStateRecord saved = world::GameState();
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.mode << "/" << r.networkDecals);
        world::GameState().NetworkMode = r.mode;
        GetNetGameSettings().networkDecals = r.networkDecals;
        EXPECT_EQ(NetGameSharesDecals(), r.shared);
    }
    world::GameState() = saved;
    GetNetGameSettings() = NetGameSettings{};
}

TEST(NetGameSettings, FriendlyFireIsTheSettingItself) {
    GetNetGameSettings() = NetGameSettings{};
    EXPECT_FALSE(IsFriendlyFireOff());
    GetNetGameSettings().noFriendlyFire = 1;
    EXPECT_TRUE(IsFriendlyFireOff());
    SetFriendlyFireOff(false);
    EXPECT_EQ(GetNetGameSettings().noFriendlyFire, 0);
    GetNetGameSettings() = NetGameSettings{};
}

class SharedDecals : public ::testing::TestWithParam<int32_t> {};

TEST_P(SharedDecals, TheHostsChoiceReachesTheClientsAndDecidesWhereABulletMarkShows) {
    const int32_t share = GetParam();
    NetGameMachines m(2);
    ASSERT_TRUE(m.Host(0, [share](NetGameSettings& s) {
        s.noFriendlyFire = 1;
        s.networkDecals = share;
    }));
    ASSERT_TRUE(m.JoinAll());
    m.StartLevel();
    m.Steps(2);
    for (int32_t machine = 1; machine <= 2; ++machine) {
        m.Select(machine);
        EXPECT_TRUE(IsFriendlyFireOff()) << machine;
        EXPECT_EQ(NetGameSharesDecals(), share != 0) << machine;
    }

    render::ResetDecals();
    m.Select(2);
    render::AddDecal(1, kWall, {100, 200, 300}, 0);
    EXPECT_EQ(render::NumDecals(), 1);
    // The one world stands for both machines: the host's copy is a second decal at the same place.
    m.Steps(3);
    ASSERT_EQ(render::NumDecals(), share != 0 ? 2 : 1);
    if (share != 0) {
        EXPECT_EQ(render::GetDecal(1)->Centre, (shell::Vector3{100, 200, 300}));
    }
    render::ResetDecals();
}

INSTANTIATE_TEST_SUITE_P(OffAndOn, SharedDecals, ::testing::Values(0, 1));

}  // namespace
}  // namespace kov::net::testing
