/*
 * Checks how an NPC far from view goes from one AI module to the next: in one jump, not by
 * walking. ClassifyFarModuleEntry says whether and how the way is open, MoveFarNPCToModule makes
 * the jump, and FarNPCStepToModule returns the time to wait afterwards. The choosers, tested last,
 * name the module to go to. Doors are placed before FarVrask is called, because it finishes the
 * world. What the player sees, the doors, the crowd and the network mode are then changed one at a
 * time to show which of them stops or alters a move.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "npc/far_movement.h"
#include "player/player_status.h"
#include "tests/npc/navigation_fixture.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/world_objects.h"

namespace kov::npc::test {
namespace {

using world::AIModule;
using world::BehaviourKind;

constexpr int32_t kVrask = static_cast<int32_t>(BehaviourKind::VraskNPC);
constexpr int32_t kOneSecond = shell::kFixedOne;

// A far Vrask in room a, 6000 from room b, which has one far location at its middle.
class FarMovementTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        // Three rooms 6000 wide: b touches a at x 3000 and c touches a at z 3000. Both are linked
        // to a but not to each other, so from a there are exactly two ways to choose from.
        a_ = Place({0, 0, 0}, 3000, 1500, 3000);
        b_ = Place({6000, 0, 0}, 3000, 1500, 3000);
        c_ = Place({0, 0, 6000}, 3000, 1500, 3000);
        Link(a_, b_);
        Link(a_, c_);
    }
    void TearDown() override {
        // The network mode and settings are global, so they go back to single player here.
        // Otherwise the next test's moves could write messages.
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
        net::GetNetGameSettings().netState = 0;
        net::ResetNetMessages();
        NavigationTest::TearDown();
    }
    // Call it after the doors are in place, as it finishes the world. It also hides every module
    // and gives b its one far location, so a test that wants something else must change that
    // afterwards.
    world::StrategyBlock* FarVrask() {
        Finish();
        Show({});
        const Vector3 middle{0, 0, 0};
        // The location is relative to b, so the middle of the module means x 6000 in the world.
        SetFarModuleLocationsForTesting(b_->Number, {&middle, 1});
        world::StrategyBlock* v = Npc(kVrask, a_->ModuleList[0], a_->Position);
        return v;
    }
    // The far-position records written since the last look.
    static int32_t FarPositionMessages() {
        // Records start after the buffer's header. Each begins with its type byte, which is also
        // the index of its size, so adding the size leads to the next record's type.
        const std::span<const uint8_t> bytes = net::NetSendBufferBytes().subspan(net::NetSendBuffer().headerSize);
        int32_t n = 0;
        for (size_t at = 0; at < bytes.size(); at += net::kNetRecordSize[bytes[at]])
            n += bytes[at] == net::NetMT_FarVraskPosition;
        // Emptying the buffer makes each call count only what was written since the one before.
        net::ResetNetSendBuffer();
        return n;
    }

    AIModule* a_ = nullptr;
    AIModule* b_ = nullptr;
    AIModule* c_ = nullptr;
};

TEST_F(FarMovementTest, AMoveOf6000UnitsWaitsOneSecondOnAFarLocation) {
    world::StrategyBlock* v = FarVrask();
    EXPECT_EQ(ClassifyFarModuleEntry(v, b_, 0), kFarEntryFree);
    // The wait stands for the walk that was skipped: 6000 units for one second. A full turn is
    // 4096, so the yaw of 1024 expected below is a quarter turn, from +z to +x.
    EXPECT_EQ(FarNPCStepToModule(v, b_), kOneSecond);
    EXPECT_EQ(v->DynPtr->Position, (Vector3{6000, 0, 0}));
    // The previous position is moved along, so the jump does not look like movement within one
    // frame.
    EXPECT_EQ(v->DynPtr->PrevPosition, v->DynPtr->Position);
    EXPECT_EQ(v->ContainingModule, b_->ModuleList[0]);
    // Facing along the way it went: +x.
    EXPECT_EQ(v->DynPtr->OrientEuler.y, 1024);
}

TEST_F(FarMovementTest, IntoASeenModuleTheNPCArrivesAtTheDoorwayNeverOnAFarLocation) {
    world::StrategyBlock* v = FarVrask();
    // FarVrask has hidden everything, so b is shown only now. Its far location is still set, and
    // the doorway must win over it all the same.
    Show({b_});
    MoveFarNPCToModule(v, b_);
    // The entry point of b for arrivals from a: just inside b on the way back toward a.
    EXPECT_EQ(v->DynPtr->Position, (Vector3{3100, 0, 0}));
    EXPECT_EQ(v->ContainingModule, b_->ModuleList[0]);
}

TEST_F(FarMovementTest, WithoutAnEntryPointASeenOrLocationlessModuleIsNotEntered) {
    world::StrategyBlock* v = FarVrask();
    // c has neither far locations nor, now, an entry point from a.
    ClearFarModuleLocationsForTesting();
    // Both moves below aim at b, now a neighbour without an entry point. The first finds it unseen
    // with its far location cleared, the second finds it seen, where only a doorway would do.
    Adjacent(a_, b_);
    MoveFarNPCToModule(v, b_);
    EXPECT_EQ(v->DynPtr->Position, (Vector3{0, 0, 0}));
    Show({b_});
    MoveFarNPCToModule(v, b_);
    EXPECT_EQ(v->DynPtr->Position, (Vector3{0, 0, 0}));
    EXPECT_EQ(v->ContainingModule, a_->ModuleList[0]);
}

TEST_F(FarMovementTest, ClosedDoorsStopTheMoveAndAProximityDoorIsAskedToOpen) {
    world::StrategyBlock* proximity = Door(b_, static_cast<int32_t>(BehaviourKind::ProximityDoor));
    world::ProximityDoorData door;
    // The record is a local of this test, so the block must let go of it at the end, before the
    // record goes out of scope.
    proximity->BehaviourData = &door;
    Door(c_, static_cast<int32_t>(BehaviourKind::LiftDoor));
    world::StrategyBlock* v = FarVrask();
    EXPECT_EQ(ClassifyFarModuleEntry(v, b_, 1), kFarEntryProximityClosed);
    const int32_t wait = FarNPCStepToModule(v, b_);
    // A closed door gives a wait between one and a half and two seconds instead of the travel
    // time, and the NPC stays where it is. The bit checked below is the request that the door
    // open.
    EXPECT_GE(wait, 3 * kOneSecond / 2);
    EXPECT_LT(wait, 2 * kOneSecond);
    EXPECT_EQ(v->DynPtr->Position, (Vector3{0, 0, 0}));
    EXPECT_EQ(door.Flags & 1u, 1u);

    EXPECT_EQ(ClassifyFarModuleEntry(v, c_, 1), kFarEntryLiftClosed);
    // The turn varies, so it is tried many times. A refused NPC turns by a quarter to a half of a
    // circle, which points it away from the closed door.
    for (int i = 0; i < 20; ++i) {
        const int32_t before = v->DynPtr->OrientEuler.y;
        FarNPCStepToModule(v, c_);
        // The mask keeps the difference right when the yaw wraps: from 3500 to 700 is -2800, which
        // becomes 1296.
        const int32_t turn = (v->DynPtr->OrientEuler.y - before) & 4095;
        EXPECT_GE(turn, 1024);
        EXPECT_LT(turn, 2048);
    }
    EXPECT_EQ(v->ContainingModule, a_->ModuleList[0]);
    proximity->BehaviourData = nullptr;
}

TEST_F(FarMovementTest, ARestrictedWayInIsUsedOnlyWhenAllowed) {
    // Replaces the open entry point that SetUp's link made with a restricted one at the same
    // place. The last argument of ClassifyFarModuleEntry says whether such a way may be used.
    SetModuleEntryPointForTesting(b_, a_, {{-2900, 0, 0}, a_->Number, kEntryPointRestricted});
    world::StrategyBlock* v = FarVrask();
    EXPECT_EQ(ClassifyFarModuleEntry(v, b_, 0), kFarEntryNone);
    EXPECT_EQ(ClassifyFarModuleEntry(v, b_, 1), kFarEntryFree);
    b_->ModuleList[0]->Flags |= kModuleLowHeadRoom;
    EXPECT_EQ(ClassifyFarModuleEntry(v, b_, 1), kFarEntryFreeLow);
    b_->ModuleList[0]->Flags &= ~kModuleLowHeadRoom;
}

TEST_F(FarMovementTest, ACrowdedModuleRefusesVraskAndMarines) {
    world::StrategyBlock* v = FarVrask();
    InitialisePheromoneSystem();
    for (int i = 0; i < 5; ++i) Npc(kVrask, b_->ModuleList[0], b_->Position);
    // The crowd is counted here, not as NPCs are made, so the five must already stand in b.
    CountNPCsPerModule();
    MoveFarNPCToModule(v, b_);
    EXPECT_EQ(v->ContainingModule, a_->ModuleList[0]);
    // Other kinds are never refused.
    world::StrategyBlock* z = Npc(static_cast<int32_t>(BehaviourKind::ZharkrinNPC), a_->ModuleList[0], a_->Position);
    MoveFarNPCToModule(z, b_);
    EXPECT_EQ(z->ContainingModule, b_->ModuleList[0]);
}

TEST_F(FarMovementTest, TheFarPositionMessageGoesOnlyInANetworkGameAndOnlyWhenTheNPCMoved) {
    world::StrategyBlock* v = FarVrask();
    // The net state alone is not enough: with the mode still single player, the first move must
    // write nothing.
    net::GetNetGameSettings().netState = net::kNetStatePlaying;
    net::ResetNetMessages();
    MoveFarNPCToModule(v, b_);
    EXPECT_EQ(FarPositionMessages(), 0);  // not a network game
    world::GameState().NetworkMode = world::kNetworkModeHost;
    // Each move starts where the last one ended, so the order of these moves can't be changed
    // freely.
    MoveFarNPCToModule(v, a_);  // a has no far locations: onto its entry point
    EXPECT_EQ(FarPositionMessages(), 1);
    MoveFarNPCToModule(v, b_);
    EXPECT_EQ(FarPositionMessages(), 1);
    // Into a seen module: none.
    Show({a_});
    MoveFarNPCToModule(v, a_);
    EXPECT_EQ(v->ContainingModule, a_->ModuleList[0]);
    EXPECT_EQ(FarPositionMessages(), 0);
    // A far location outside every module: the NPC stays, and nothing is told.
    Show({});
    // Far below every room, so no module contains the point and the whole move is given up.
    const Vector3 outside{0, 90000, 0};
    SetFarModuleLocationsForTesting(b_->Number, {&outside, 1});
    MoveFarNPCToModule(v, b_);
    EXPECT_EQ(v->ContainingModule, a_->ModuleList[0]);
    EXPECT_EQ(FarPositionMessages(), 0);
}

TEST_F(FarMovementTest, TheChoosersFollowTrailScentAndFacing) {
    world::StrategyBlock* player = Npc(1, b_->ModuleList[0], b_->Position);
    player->BehaviourData = &player::GetPlayerStatus();
    player::AdoptPlayerStrategyBlock(player);
    world::StrategyBlock* v = FarVrask();
    InitialisePheromoneSystem();
    // The updates lay the player's scent, so they must come after the player's block is adopted.
    // b, where the player stands, then smells strongest, and c least.
    for (int i = 0; i < 3; ++i) UpdatePheromoneSystem();
    EXPECT_EQ(ChooseModuleByTargetScent(v, 0), b_);
    EXPECT_EQ(ChooseModuleByLeastScent(v), c_);
    // Standing where the trail is strongest, it stays.
    world::StrategyBlock* there = Npc(kVrask, b_->ModuleList[0], b_->Position);
    EXPECT_EQ(ChooseModuleByTargetScent(there, 0), b_);
    // Facing +z: c lies ahead, b to the side; b excluded leaves c.
    v->DynPtr->OrientEuler.y = 0;
    EXPECT_EQ(ChooseModuleAhead(v, nullptr, 0), c_);
    v->DynPtr->OrientEuler.y = 1024;
    EXPECT_EQ(ChooseModuleAhead(v, nullptr, 0), b_);
    // With b excluded, c is taken although it lies to the side: facing is a preference, not a
    // condition.
    EXPECT_EQ(ChooseModuleAhead(v, b_, 0), c_);
    // Scent and the squad's alert.
    EXPECT_EQ(ChooseModuleBySquadScent(v), nullptr);
    // The comma joins two calls into one loop body, so both scents are laid five times. An update
    // runs before the choosers are asked again.
    for (int i = 0; i < 5; ++i) AddSquadPheromoneToModule(c_), AddPheromoneToModule(c_);
    UpdatePheromoneSystem();
    EXPECT_EQ(ChooseModuleBySquadScent(v), c_);
    EXPECT_EQ(ChooseModuleByPheromone(v), c_);
}

}  // namespace
}  // namespace kov::npc::test
