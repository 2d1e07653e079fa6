// The queen of the tower's nest: a swipe that meets a crate first spares the player, a throw meets a
// moving player within 3 s, a model without her feet or her carrying claw leaves those moves out, a
// frame of no time moves her nowhere, and her save block comes back with its carried object checked.
#include <gtest/gtest.h>

#include <string_view>

#include "npc/queen.h"
#include "player/targeting.h"
#include "shell/core/bytes.h"
#include "tests/npc/queen_fixture.h"
#include "world/display_block.h"
#include "world/hmodel_sections.h"

namespace kov::test {
namespace {

TEST_F(QueenScenario, SheDoesNothingUntilThePlayerStandsInHerRoom) {
    const shell::Vector3 at = queen_->DynPtr->Position;
    Frames(30);
    EXPECT_EQ(q_->Activated, 0);
    EXPECT_EQ(q_->Mode, npc::kQueenChoosing);
    EXPECT_EQ(queen_->DynPtr->Position.x, at.x);
    EXPECT_EQ(queen_->DynPtr->Position.z, at.z);
    Place({15500, -4001, 500}, 0);
    Frames(3);
    EXPECT_EQ(q_->Activated, 1);
    EXPECT_EQ(q_->Mode, npc::kQueenChasing);
    // She turns on the player, steps round and strikes.
    Player()->Health = 1000 << 16;
    for (int i = 0; i < 150; ++i) {
        Frame();
        Place({15500, -4001, 500}, 0);
    }
    EXPECT_GT(q_->GoalDirLocal.z, 60000);
    EXPECT_LT(Player()->Health, 1000 << 16);
}

TEST_F(QueenScenario, ASwipeThatMeetsACrateFirstSparesThePlayer) {
    Place({15500, -4001, 4300}, 2048);
    Frames(2);
    ASSERT_NE(queen_->DisplayPtr, nullptr);
    // The crate of the tower's base; the meat lying by her is taken away.
    world::StrategyBlock* crate = nullptr;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b->ObjectName == nullptr) continue;
        if (std::string_view(b->ObjectName) == "crate1") crate = b;
        if (std::string_view(b->ObjectName) == "meat") world::FlagStrategyBlockForDestruction(b);
    }
    world::ProcessFlaggedStrategyBlocks();
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->Kind, static_cast<int32_t>(world::BehaviourKind::InanimateObject));
    // She stands still and strikes only when the test says.
    q_->Mode = npc::kQueenDead;
    // A left-handed swipe begun, and struck once its delta is past the blow's time.
    const auto swipeUntilStruck = [&] {
        q_->AttackDelta->Timer = 0;
        q_->SwipeStruck = 0;
        npc::QueenSwipe(queen_, 0);
        if (q_->SwipeStruck || q_->AttackDelta->SequenceSubtype != 5) return false;
        q_->AttackDelta->Timer = 40000;
        npc::QueenSwipe(queen_, 0);
        return q_->SwipeStruck != 0;
    };
    // First with nothing between them: the player is struck.
    Player()->Health = 1000 << 16;
    ASSERT_TRUE(swipeUntilStruck());
    EXPECT_LT(Player()->Health, 1000 << 16);

    // Then a crate hangs between her hand and the player, two thirds of the way: it takes the blow.
    const world::HModelSection* hand = world::GetSectionByName(q_->Model.RootSection, "left hand");
    ASSERT_NE(hand, nullptr);
    shell::Vector3 aim;
    player::GetTargetingPointOfSB(Player(), aim);
    const shell::Vector3 from = hand->WorldPosition;
    shell::Vector3 between{from.x + (aim.x - from.x) * 2 / 3, from.y + (aim.y - from.y) * 2 / 3 + 300,
                           from.z + (aim.z - from.z) * 2 / 3};
    crate->DynPtr->Position = crate->DynPtr->PrevPosition = between;
    crate->DynPtr->DynFlags &= ~world::kDynGravity;
    crate->ContainingModule = queen_->ContainingModule;
    Frames(2);
    const int32_t crateHealth = crate->Health;
    Player()->Health = 1000 << 16;
    ASSERT_TRUE(swipeUntilStruck());
    EXPECT_EQ(Player()->Health, 1000 << 16);
    EXPECT_LT(crate->Health, crateHealth);
}

// The object's flight under the throw's velocity and a fall of 25000 a second squared, against the
// player's walk: the closest they come in 3 s, and when.
struct Closest {
    int32_t distance;
    int32_t time;
};
Closest Fly(const shell::Vector3& start, const shell::Vector3& velocity, const shell::Vector3& target,
            const shell::Vector3& walk) {
    Closest best{1 << 30, 0};
    for (int32_t t = 0; t <= 3 * kOne; t += kOne / 100) {
        const int64_t tt = t;
        const auto at = [&](int32_t p, int32_t v) { return static_cast<int32_t>(p + v * tt / kOne); };
        shell::Vector3 object{at(start.x, velocity.x), at(start.y, velocity.y) + static_cast<int32_t>(12500 * tt * tt / kOne / kOne),
                              at(start.z, velocity.z)};
        shell::Vector3 player{at(target.x, walk.x), at(target.y, walk.y) - 1000, at(target.z, walk.z)};
        const int32_t d = shell::Magnitude({object.x - player.x, object.y - player.y, object.z - player.z});
        if (d < best.distance) best = {d, t};
    }
    return best;
}

TEST(QueenThrow, AThrowMeetsAMovingPlayerWithinThreeSeconds) {
    struct Case {
        const char* what;
        shell::Vector3 start, target, walk;
        bool solved;
    };
    const Case cases[] = {
        {"a player standing", {0, -2000, 0}, {0, 0, 30000}, {}, true},
        {"a player walking across", {0, -2000, 0}, {20000, 0, 40000}, {6000, 0, -3000}, true},
        {"a player coming closer", {0, -2000, 0}, {0, 0, 60000}, {0, 0, -8000}, true},
        {"a player running away too fast", {0, -2000, 0}, {0, 0, 30000}, {0, 0, 70000}, false},
        {"a player too far for 3 s", {0, -2000, 0}, {0, 0, 200000}, {}, false},
        {"a player straight below", {0, -2000, 0}, {0, 3000, 0}, {}, false},
    };
    for (const Case& c : cases) {
        shell::Vector3 velocity;
        const bool solved = npc::QueenSolveThrow(c.start, c.target, c.walk, npc::kQueenThrowSpeed, velocity);
        ASSERT_EQ(solved, c.solved) << c.what;
        if (!solved) continue;
        const Closest meet = Fly(c.start, velocity, c.target, c.walk);
        EXPECT_LT(meet.distance, 400) << c.what;
        EXPECT_LE(meet.time, 3 * kOne) << c.what;
        EXPECT_GT(meet.time, 0) << c.what;
    }
}

TEST_F(QueenScenario, WithoutFeetOrClawOrTimeSheStandsWhereSheIs) {
    Place({15500, -4001, 500}, 0);
    Frames(2);
    ASSERT_NE(queen_->DisplayPtr, nullptr);
    // A frame of no time: the planted foot asks for no speed.
    npc::QueenPlantFoot(queen_, 0);
    ASSERT_NE(q_->FootSection, nullptr);
    q_->FootPosition.x += 500;
    shell::SetFrameTimesForTesting(0, 0);
    npc::QueenFootLockMove(queen_);
    EXPECT_EQ(queen_->DynPtr->LinVelocity, shell::Vector3{});
    shell::SetFrameTimesForTesting(kFrameTime, kFrameTime);

    // A model whose feet, hands and claw are gone: stepping, swiping and carrying leave her still.
    for (const char* name : {"left foot", "right foot", "rrrr fing", "left hand", "right hand"}) {
        world::HModelSection* s = world::GetSectionByName(q_->Model.RootSection, name);
        ASSERT_NE(s, nullptr) << name;
        world::RemoveHModelSection(s);
    }
    npc::QueenPlantFoot(queen_, 1);
    EXPECT_EQ(q_->FootSection, nullptr);
    npc::QueenFootLockMove(queen_);
    EXPECT_EQ(queen_->DynPtr->LinVelocity, shell::Vector3{});
    q_->Mode = npc::kQueenCarrying;
    for (int i = 0; i < 40; ++i) {
        npc::QueenSwipe(queen_, i & 3);
        Frame();
    }
    EXPECT_EQ(q_->HandSection, nullptr);
}

TEST_F(QueenScenario, HerSaveBlockComesBackAndItsCarriedObjectIsChecked) {
    Place({15500, -4001, 500}, 0);
    Frames(5);
    q_->Mode = npc::kQueenChasing;
    q_->Move = npc::kQueenWalking;
    q_->ChaseWeight = 4;
    q_->FetchWeight = 2;
    q_->SwipeCooldown = kOne / 3;
    q_->GoalPoint = {1, 2, 3};
    queen_->Health = 1234 << 16;
    const std::vector<uint8_t> blocks = SaveOf(queen_);
    ASSERT_GE(blocks.size(), 608u);
    shell::ByteReader r(blocks);
    EXPECT_EQ(r.I32(), 2);
    EXPECT_EQ(r.I32(), 608);
    EXPECT_EQ(r.I32(), kQueen);

    q_->Mode = npc::kQueenChoosing;
    q_->Move = npc::kQueenStanding;
    q_->ChaseWeight = q_->FetchWeight = 1;
    q_->SwipeCooldown = 0;
    queen_->Health = kOne;
    LoadInto(kQueen, blocks);
    EXPECT_EQ(q_->Mode, npc::kQueenChasing);
    EXPECT_EQ(q_->Move, npc::kQueenWalking);
    EXPECT_EQ(q_->ChaseWeight, 4);
    EXPECT_EQ(q_->FetchWeight, 2);
    EXPECT_EQ(q_->SwipeCooldown, kOne / 3);
    EXPECT_EQ(q_->GoalPoint, (shell::Vector3{1, 2, 3}));
    EXPECT_EQ(queen_->Health, 1234 << 16);
    EXPECT_NE(q_->AttackDelta, nullptr);
    EXPECT_NE(q_->FootSection, nullptr);
    EXPECT_NE(q_->HandSection, nullptr);
    EXPECT_EQ(q_->Target, Player());

    // A block carrying an object the level's list does not hold loads with nothing carried.
    std::vector<uint8_t> carrying = blocks;
    const auto put = [&](size_t offset, int32_t value) {
        for (int i = 0; i < 4; ++i) carrying[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    };
    put(20, npc::kQueenCarrying);
    put(88, 3);  // HeldAmmo
    LoadInto(kQueen, carrying);
    EXPECT_EQ(q_->HeldAmmo, -1);
    EXPECT_EQ(q_->Mode, npc::kQueenChoosing);
    // And one whose index lies beyond any list is refused whole.
    put(88, 99);
    q_->ChaseWeight = 7;
    LoadInto(kQueen, carrying);
    EXPECT_EQ(q_->ChaseWeight, 7);
}

}  // namespace
}  // namespace kov::test
