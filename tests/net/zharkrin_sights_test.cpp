// The Zharkrin's laser sight between machines: the per-frame step sends the local player's sight, and the
// sender's ghost shows three dots where the beams meet a wall, or a flare when the sight is on us.
#include <gtest/gtest.h>

#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/player_state_messages.h"
#include "render/decals.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_templates.h"
#include "render/display.h"
#include "render/view_transform.h"
#include "tests/player/weapon_test_support.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

// Runs both halves of the laser sight in one process. The local player aims, the per-frame step
// writes a sight record, and that record is walked back in under the remote player's id so that it
// lands on that player's ghost. ZharkrinGhostSight then turns the ghost's stored sight into wall
// dots or a flare. The order matters: aim first, clear the send buffer, run the per-frame step,
// and create the ghost before its record arrives.
constexpr uint32_t kLocal = 5100;
constexpr uint32_t kSender = 5110;

class ZharkrinSightsTest : public player::test::WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        BuildRoom({player::test::FarWall()});
        // The ghosts below are created at this same point, so sent and received beams can be
        // expected at one height.
        view->CameraPosition = {0, -5000, 0};
        ResetPlayerStateMessages();
        GetNetGameSettings().netState = kNetStatePlaying;
        NetGameData& d = GetNetGameData();
        d.players[0].id = kLocal;
        d.players[1].id = kSender;
        NetReceiveRules& r = GetNetReceiveRules();
        r.localId = kLocal;
        // The receive rules need both ids as well: the local one tells whether a sight is on this
        // player, the other ties a record to its sender.
        r.slotIds[0] = kLocal;
        r.slotIds[1] = kSender;
        world::GameState().NetworkMode = world::kNetworkModeClient;
    }
    void TearDown() override {
        // Undone in reverse order: the network state goes before the base fixture takes down the
        // world.
        ResetPlayerStateMessages();
        ResetNetServices();
        WeaponTest::TearDown();
    }
    // The local Zharkrin holding the speargun, aiming at the middle of the far wall.
    static void AimSpeargun() {
        world::GameState().Species = world::kSpeciesZharkrin;
        player::PlayerStatus& s = player::GetPlayerStatus();
        s.CurrentSlot = 0;
        s.WeaponSlot[0].WeaponId = player::kWeaponSpeargun;
        // Species, slot and weapon are in place before this call, which works out where the beams
        // end and leaves the sight shown.
        player::UpdatePlayerLineOfFire(player::GetWeaponTemplate(player::kWeaponSpeargun), &s.WeaponSlot[0]);
    }
    // The records of one type in the send buffer.
    static std::vector<std::vector<uint8_t>> Sent(uint8_t type) {
        std::vector<std::vector<uint8_t>> records;
        const std::span<const uint8_t> bytes = NetSendBufferBytes();
        size_t at = NetSendBuffer().headerSize;
        while (at < bytes.size()) {
            const size_t length = NetRecordLength(bytes.subspan(at));
            // A zero length would leave the position where it is and loop forever, so the walk
            // ends here.
            if (length == 0) break;
            if (bytes[at] == type) records.emplace_back(bytes.begin() + at, bytes.begin() + at + length);
            at += length;
        }
        return records;
    }
};

TEST_F(ZharkrinSightsTest, TheSightSentEachFrameShowsOnTheSendersGhostAsDotsOnTheWall) {
    AimSpeargun();
    ASSERT_EQ(render::ZharkrinSights().Shown, 1);
    // Drops whatever was written earlier, so the count below belongs to one per-frame step.
    ResetNetSendBuffer();
    AddPerFrameStateMessages();
    const std::vector<std::vector<uint8_t>> sights = Sent(NetMT_ZharkrinSights);
    ASSERT_EQ(sights.size(), 1u);

    // The same record as the remote Zharkrin's, whose ghost holds the speargun.
    world::StrategyBlock* ghost =
        CreateNetGhost(static_cast<int32_t>(kSender), kPlayerGhostObjectId, {0, -5000, 0}, {}, kGhostTypeZharkrin, 255, 0);
    ASSERT_NE(ghost, nullptr);
    NetGhostData& g = *GetNetGhostData(ghost);
    g.weapon = player::kWeaponSpeargun;
    WalkNetMessageRecords(kSender, sights[0]);
    // Starts as the opposite of the expected answer, so the check below fails if the call leaves
    // it unwritten.
    bool onPlayer = true;
    shell::Vector3 muzzle;
    render::ZharkrinSightRecord dots;
    ASSERT_TRUE(ZharkrinGhostSight(ghost, onPlayer, muzzle, dots));
    EXPECT_FALSE(onPlayer);
    EXPECT_EQ(dots.Shown, 1);
    for (const shell::Vector3& end : dots.EndPoints) {
        // The beams are traced to the wall itself, so z is exact, while y may differ by the small
        // spread between the three beams.
        EXPECT_EQ(end.z, world::test::kRoomHalf);
        EXPECT_NEAR(end.y, -5000, 100);
    }
    // The beams stand apart as the sender's do.
    EXPECT_NE(dots.EndPoints[0].y, dots.EndPoints[1].y);
    EXPECT_NE(dots.EndPoints[1].x, dots.EndPoints[2].x);

    // Another weapon shows no sight; a sight its sender stopped sending fades.
    g.weapon = 11;
    EXPECT_FALSE(ZharkrinGhostSight(ghost, onPlayer, muzzle, dots));
    // The right weapon is back in hand, so the age of the sight is the one reason left for the
    // next call to fail.
    g.weapon = player::kWeaponSpeargun;
    // One tick past the sight's life, counted from when the record was received.
    GetNetGameData().gameTime += kZharkrinSightLife + 1;
    EXPECT_FALSE(ZharkrinGhostSight(ghost, onPlayer, muzzle, dots));
}

TEST_F(ZharkrinSightsTest, ASightOnTheLocalPlayerIsAFlareAtItsOrigin) {
    world::StrategyBlock* ghost =
        CreateNetGhost(static_cast<int32_t>(kSender), kPlayerGhostObjectId, {0, -5000, 0}, {}, kGhostTypeZharkrin, 255, 0);
    ASSERT_NE(ghost, nullptr);
    // A second weapon that carries a sight, besides the speargun.
    GetNetGhostData(ghost)->weapon = 14;
    shell::ByteWriter w;
    w.U8(NetMT_ZharkrinSights);
    // Written by hand as a type byte, three packed coordinates and the target's id: 1 + 3 * 4 + 4
    // = 17 bytes.
    for (int32_t v : {100, -4000, 2000}) w.U32(PackPositionWord(v, 0));
    // Naming the local player as the target is what turns the dots into a flare.
    w.U32(kLocal);
    WalkNetMessageRecords(kSender, w.Take());
    bool onPlayer = false;
    shell::Vector3 muzzle;
    render::ZharkrinSightRecord dots;
    ASSERT_TRUE(ZharkrinGhostSight(ghost, onPlayer, muzzle, dots));
    EXPECT_TRUE(onPlayer);
    // These coordinates come through packing and unpacking without loss.
    EXPECT_EQ(muzzle, (shell::Vector3{100, -4000, 2000}));
}

TEST_F(ZharkrinSightsTest, NoSightIsSentWithoutTheSightedWeaponsOrDots) {
    AimSpeargun();
    // The aim above has already put dots up, so the weapon in hand is what must hold the record
    // back.
    player::GetPlayerStatus().WeaponSlot[0].WeaponId = 11;  // the armblade
    ResetNetSendBuffer();
    AddPerFrameStateMessages();
    EXPECT_TRUE(Sent(NetMT_ZharkrinSights).empty());
    // Now the weapon is right and the species wrong; both have to match for a sight to be sent.
    world::GameState().Species = world::kSpeciesMarine;
    player::GetPlayerStatus().WeaponSlot[0].WeaponId = player::kWeaponSpeargun;
    ResetNetSendBuffer();
    AddPerFrameStateMessages();
    EXPECT_TRUE(Sent(NetMT_ZharkrinSights).empty());
}

}  // namespace
}  // namespace kov::net
