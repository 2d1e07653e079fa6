// A marine of the demo ring met by a Zharkrin player, played frame by frame through an input script:
// the soldier who guards the room behind the court's door sees the player come through it, alerts its
// squad and fires; then the player turns its speargun on it until it falls and leaves a corpse.
#include <gtest/gtest.h>

#include "npc/marine_squad.h"
#include "tests/npc/marine_fixture.h"

namespace kov::test {
namespace {

TEST_F(MarineScenario, TheTrooperSeesThePlayerFiresAndFallsToItsShots) {
    StartRing();
    world::StrategyBlock* trooper = Trooper();
    ASSERT_NE(trooper, nullptr);
    const world::SBName name = trooper->Name;
    npc::MarineData* m = npc::GetMarineData(trooper);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Weapon->Id, 0);
    EXPECT_EQ(m->Mission, npc::kMissionGuard);
    EXPECT_EQ(m->State, npc::kMarineGuarding);
    const shell::Vector3 post = trooper->DynPtr->Position;

    // The player walks south from the court through its door into the trooper's room.
    const std::vector<HeldKeys> walk = {{0, 60, {shell::KeyUp}}};
    int spotted = -1, fired = -1;
    const int32_t health = Player()->Health;
    for (int i = 0; i < 60; ++i) {
        Frame(walk);
        if (spotted < 0 && m->Target == Player()) spotted = frame_;
        if (fired < 0 && m->State == npc::kMarineFiring && m->ShotsFired > 0) fired = frame_;
    }
    // Seen once the door is behind the player, and fired at within a second of that.
    ASSERT_GE(spotted, 0);
    EXPECT_LT(Position().z, 5000);
    EXPECT_GE(fired, spotted);
    EXPECT_LE(fired - spotted, 30);
    EXPECT_GE(npc::MarineSquad().HighestAlertLevel, 2);
    for (int i = 0; i < 60; ++i) Frame({});
    EXPECT_LT(Player()->Health, health);
    // The guard keeps to its post.
    EXPECT_LT(npc::PointDistance(trooper->DynPtr->Position, post), 200);

    // The player takes the speargun, faces it and fires until it falls.
    const std::vector<HeldKeys> select = {{frame_, frame_ + 2, {shell::Key2}}};
    for (int i = 0; i < 60; ++i) Frame(select);
    ASSERT_EQ(player::GetPlayerStatus().WeaponSlot[player::GetPlayerStatus().CurrentSlot].WeaponId,
              player::kWeaponSpeargun);
    ASSERT_TRUE(AimAt(trooper, Position(), 2048));
    ASSERT_EQ(world::FindStrategyBlockByName(&name)->Kind, 9);
    const std::vector<HeldKeys> fire = {{frame_, frame_ + 300, {shell::KeyMouseLeft}}};
    int died = -1;
    for (int i = 0; i < 300 && died < 0; ++i) {
        Frame(fire);
        const world::StrategyBlock* b = world::FindStrategyBlockByName(&name);
        ASSERT_NE(b, nullptr);
        if (b->Kind == 57) died = i;
    }
    ASSERT_GE(died, 0);
    const world::StrategyBlock* corpse = world::FindStrategyBlockByName(&name);
    const objects::CorpseData* c = objects::GetCorpseData(corpse);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FormerKind, 9);
    EXPECT_EQ(c->Soldier, 1);
    ASSERT_NE(c->Model.RootSection, nullptr);
    // A death of the standing or the crouching set.
    EXPECT_TRUE(c->Model.SequenceType == 7 || c->Model.SequenceType == 8) << c->Model.SequenceType;
    // A soldier's death costs the squad morale and raises its alert.
    EXPECT_EQ(npc::MarineSquad().AlertLevel, 3);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// The hub's patroller walks its path: it leaves the lab for the corridor and the hall, out of the
// marine player's sight, a module at a time.
TEST_F(MarineScenario, TheHubsPatrollerWalksItsPath) {
    StartAs(world::kSpeciesMarine, "demo");
    // The same run whatever ran before it: its side-steps and the lab generator's spawns draw random numbers.
    shell::SeedFastRandom(20261228);
    world::StrategyBlock* patroller = nullptr;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        const npc::MarineData* d = npc::GetMarineData(b);
        if (d != nullptr && d->Mission == npc::kMissionPathPatrol) patroller = b;
    }
    ASSERT_NE(patroller, nullptr);
    npc::MarineData* m = npc::GetMarineData(patroller);
    EXPECT_EQ(m->State, npc::kMarinePatrolling);
    EXPECT_EQ(m->PathIndex, 0);
    const world::Module* start = patroller->ContainingModule;
    std::vector<const world::Module*> visited{start};
    for (int i = 0; i < 900; ++i) {
        Frame({});
        if (patroller->ContainingModule != visited.back()) visited.push_back(patroller->ContainingModule);
    }
    // A friend of the marine player: never its target (one of the hub's Vrasks may be). It went
    // from the lab through the corridor into the hall and on along its path.
    EXPECT_NE(m->Target, Player());
    ASSERT_GE(visited.size(), 3u);
    EXPECT_STREQ(visited[1]->Name, "corridor_e");
    EXPECT_STREQ(visited[2]->Name, "hall");
}

}  // namespace
}  // namespace kov::test
