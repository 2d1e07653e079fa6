// A Vrask player's bite and claws on the ghost of a remote player in a network game: the ghost is a bite
// target unless protected, the bite goes to its owner as the local-object damage record, and it feeds the
// Vrask as a player does.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/damage_messages.h"
#include "net/net_game_settings.h"
#include "net/network_game.h"
#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/session.h"
#include "player/vrask_attacks.h"
#include "tests/net/net_game_harness.h"
#include "tests/player/weapon_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/hmodel.h"
#include "world/game_state.h"

namespace kov::player::test {
namespace {

using shell::kFixedOne;

constexpr int32_t kGhostKind = static_cast<int32_t>(world::BehaviourKind::NetGhost);
constexpr int32_t kRemoteId = 7001;

class GhostBiteTest : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        net::ResetNetMessages();
        net::SetExtendedHeaderMode(false);
        net::GetNetGameSettings().netState = net::kNetStatePlaying;
        world::GameState().NetworkMode = world::kNetworkModeClient;
        net::SetLocalNetPlayerIdForTesting(4242);
    }
    void TearDown() override {
        // The record is the test's: the ghost gives it back before the room goes.
        if (ghost_ != nullptr) {
            ghost_->BehaviourData = nullptr;
            ghost_->DisplayPtr->ObHModel = nullptr;
            ghost_->Kind = 0;
        }
        net::ResetNetMessages();
        net::ResetNetServices();
        WeaponTest::TearDown();
    }

    // The ghost of a remote player's body (or of its corpse) 1500 ahead.
    world::StrategyBlock* AddGhost(int32_t ghostKind, int32_t subtype = 0, uint8_t flags = 0) {
        // The model is posed at the block, on the view's axis.
        ghost_ = AddTarget(10, {0, -5000, 1500});
        ghost_->Kind = kGhostKind;
        data_.ownerId = kRemoteId;
        data_.objectId = net::kPlayerGhostObjectId;
        data_.ghostKind = ghostKind;
        data_.subtype = subtype;
        data_.flags = flags;
        pelvisTemplate_.SectionName = "pelvis";
        headTemplate_.SectionName = "head";
        headTemplate_.Index = 3;
        pelvis_.Template = &pelvisTemplate_;
        pelvis_.Controller = &data_.model;
        pelvis_.FirstChild = &head_;
        pelvis_.WorldPosition = {0, -5000, 1500};
        head_.Template = &headTemplate_;
        head_.Controller = &data_.model;
        head_.Parent = &pelvis_;
        head_.WorldPosition = {0, -5000, 1500};
        // The sections show the target's box, so that a ray meets the model.
        for (world::HModelSection* s : {&pelvis_, &head_}) {
            s->ShapeIndex = ghost_->DisplayPtr->ObShapeIndex;
            s->Shape = ghost_->DisplayPtr->ObShapeHeader;
            s->WorldOrientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        }
        data_.model.RootSection = &pelvis_;
        ghost_->BehaviourData = &data_;
        ghost_->DisplayPtr->ObHModel = &data_.model;
        return ghost_;
    }

    // The local-object damage records sent so far.
    static std::vector<net::LocalObjectDamagedRecord> SentDamage() {
        std::vector<net::LocalObjectDamagedRecord> found;
        const std::span<const uint8_t> bytes = net::NetSendBufferBytes();
        size_t at = 0;
        while (at < bytes.size() && bytes[at] == net::NetMT_LocalObjectDamaged) {
            const size_t size = net::GetLocalObjectDamagedSize(bytes.subspan(at + 1));
            if (size == 0 || at + 1 + size > bytes.size()) break;
            shell::ByteReader in(bytes.data() + at + 1, size);
            net::LocalObjectDamagedRecord r;
            if (!net::ReadLocalObjectDamaged(in, r)) break;
            found.push_back(r);
            at += 1 + size;
        }
        return found;
    }

    world::StrategyBlock* ghost_ = nullptr;
    net::NetGhostData data_;
    world::SectionTemplate pelvisTemplate_, headTemplate_;
    world::HModelSection pelvis_, head_;
};

TEST_F(GhostBiteTest, ARemotePlayersGhostIsABiteTargetUnlessProtectedAndSoIsItsBody) {
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesVrask);
    struct Case {
        int32_t ghostKind, subtype;
        uint8_t flags;
        bool target;
    } cases[] = {
        {net::kGhostTypeMarine, 0, 0, true},
        {net::kGhostTypeZharkrin, 0, 0, true},
        {net::kGhostTypeMarine, 0, net::kGhostInvulnerable, false},
        {net::kGhostTypeCorpse, 1, 0, true},
        {net::kGhostTypeCorpse, 2, 0, true},
        {net::kGhostTypeCorpse, 3, 0, false},
        {net::kGhostTypeVrask, 0, 0, false},
    };
    AddGhost(net::kGhostTypeMarine);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ghostKind << "/" << c.subtype << "/" << int(c.flags));
        data_.ghostKind = c.ghostKind;
        data_.subtype = c.subtype;
        data_.flags = c.flags;
        EXPECT_EQ(FindBiteTarget() == ghost_->DisplayPtr, c.target);
    }
}

TEST_F(GhostBiteTest, TheBiteGoesToTheGhostsOwnerAsItsDamageRecordAndFeedsTheVrask) {
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesVrask);
    Hold(kWeaponClaws, 0, 0);
    AddGhost(net::kGhostTypeMarine);
    const world::NPCData* caps = world::FindNPCData(24);
    ASSERT_NE(caps, nullptr);
    player->Health = 10 * kFixedOne;
    player->Armour = 0;
    Run(1, kRequestPrimaryFire);
    Run(15);
    const std::vector<net::LocalObjectDamagedRecord> sent = SentDamage();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ownerId, kRemoteId);
    EXPECT_EQ(sent[0].objectId, net::kPlayerGhostObjectId);
    EXPECT_EQ(sent[0].parts.section, headTemplate_.Index);
    EXPECT_EQ(net::ReceivedDamageProfile(sent[0].parts, net::DamageForm::LocalObject, 1).Amount2,
              GetDamageProfile(30)->Amount2);
    // Fed as by a player's body: the difficulty's player row, up to the caps.
    EXPECT_GT(player->Health, 10 * kFixedOne);
    EXPECT_LE(player->Health, caps->Health << 16);
    EXPECT_GT(player->Armour, 0);
}

// A strike in the cone ahead, as the blades and the cudgel deal it.
TEST_F(GhostBiteTest, AMeleeStrikeOnTheGhostGoesToItsOwnerToo) {
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesVrask);
    AddGhost(net::kGhostTypeMarine);
    const DamageProfile p = *GetDamageProfile(19);
    EXPECT_EQ(MeleeAttackInCone(&p, kFixedOne, 4000), 1);
    const std::vector<net::LocalObjectDamagedRecord> sent = SentDamage();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ownerId, kRemoteId);
}

// Two machines of a deathmatch: the first's Vrask bites the ghost of the second's player, and the
// second, receiving the record, hurts its player.
TEST_F(GhostBiteTest, ThePeerWhoseGhostWasBittenReceivesTheBite) {
    net::testing::NetGameMachines machines(2);
    ASSERT_TRUE(machines.Host(0));
    ASSERT_TRUE(machines.JoinAll());
    machines.StartLevel();
    machines.Steps(4);
    const uint32_t bitten = machines.Id(2);
    // One process holds one world: the player block stands for each machine's own player in turn.
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesVrask);
    Hold(kWeaponClaws, 0, 0);
    AddGhost(net::kGhostTypeMarine);
    data_.ownerId = static_cast<int32_t>(bitten);
    machines.Select(1);
    Run(1, kRequestPrimaryFire);
    Run(15);
    ASSERT_EQ(SentDamage().size(), 1u);
    const int32_t health = player->Health;
    machines.Steps(4);
    EXPECT_LT(player->Health, health);
}

}  // namespace
}  // namespace kov::player::test
