// The Vrask and generators on the demo hub: the gallery's generator spawns up to its limit while the
// player is below (and the laboratory's, in the player's view, never does); the gallery's Vrask hunts a
// player who comes up, closes in and attacks, and dies into a corpse when it is shot; the bot commands.
#include "tests/npc/vrask_scenario_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "npc/far_movement.h"
#include "npc/scent_maps.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = 1 << 16;

world::StrategyBlock* GeneratorAt(int32_t x) {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (const npc::GeneratorData* g = npc::GetGeneratorData(b); g != nullptr && g->Position.x == x) return b;
    }
    return nullptr;
}

int32_t Distance(const world::StrategyBlock* a, const world::StrategyBlock* b) {
    return shell::VectorDistance(a->DynPtr->Position, b->DynPtr->Position);
}

TEST_F(VraskScenario, TheGalleryGeneratorSpawnsUpToItsLimitAndTheOneInViewNever) {
    Start("demo");
    world::StrategyBlock* gallery = GeneratorAt(-5500);
    world::StrategyBlock* lab = GeneratorAt(13000);
    ASSERT_NE(gallery, nullptr);
    ASSERT_NE(lab, nullptr);
    const shell::Vector3 spawnPoint = npc::GetGeneratorData(gallery)->Position;

    std::vector<int32_t> spawnFrames;
    int32_t most = 0, retreatFrom = -1, retreatChecked = 0;
    for (int32_t frame = 1; frame <= 2400; ++frame) {  // 100 ms frames: four minutes
        const int32_t before = npc::CountGeneratorNPCs(gallery);
        Frame(100);
        // Once the retreat phase starts, every far generated Vrask falls back at its next decision.
        if (retreatFrom < 0 && npc::VraskRetreatPhase() == 1) retreatFrom = frame;
        if (retreatFrom > 0 && frame == retreatFrom + 25 && npc::VraskRetreatPhase() == 1) {
            for (const world::StrategyBlock* b : Vrasks()) {
                if (npc::GetVraskData(b)->Generator == nullptr) continue;
                EXPECT_EQ(npc::GetVraskData(b)->State, npc::kVraskRetreating) << "frame " << frame;
                ++retreatChecked;
            }
        }
        const int32_t now = npc::CountGeneratorNPCs(gallery);
        if (now > before) {
            spawnFrames.push_back(frame);
            // A new Vrask hunts from the generator's point, far, where the player cannot see it.
            const world::StrategyBlock* newest = Vrasks().back();
            EXPECT_EQ(npc::GetVraskData(newest)->Generator, gallery);
            EXPECT_EQ(newest->DisplayPtr, nullptr);
            EXPECT_LE(shell::VectorDistance(newest->DynPtr->Position, spawnPoint), 9000);
        }
        most = std::max(most, now);
        EXPECT_EQ(npc::CountGeneratorNPCs(lab), 0) << "frame " << frame;
    }
    EXPECT_EQ(most, 3);
    // They are not born alight: a full Vrask's health after minutes out of harm's way.
    for (const world::StrategyBlock* b : Vrasks()) {
        EXPECT_EQ(b->DamageFlags & player::kBlockOnFire, 0u);
        EXPECT_EQ(b->Health, world::FindNPCData(3)->Health << 16);
    }
    // The phase starts 52.5 s to 67.5 s in, when two or three have come.
    EXPECT_GE(retreatFrom, 525);
    EXPECT_LE(retreatFrom, 676);
    EXPECT_GE(retreatChecked, 2);
    EXPECT_EQ(npc::CountGeneratorNPCs(gallery), 3);
    ASSERT_EQ(spawnFrames.size(), 3u);
    // The first attempt a second after the start; then 20 s apart, give or take an eighth.
    EXPECT_GE(spawnFrames[0], 10);
    EXPECT_LE(spawnFrames[0], 11);
    for (size_t i = 1; i < spawnFrames.size(); ++i) {
        EXPECT_GE(spawnFrames[i] - spawnFrames[i - 1], 175);
        EXPECT_LE(spawnFrames[i] - spawnFrames[i - 1], 226);
    }
}

TEST_F(VraskScenario, TheGalleryVraskHuntsThePlayerAttacksAndDiesWhenShot) {
    Start("demo");
    world::StrategyBlock* player = Player();
    ASSERT_NE(player, nullptr);
    // The player comes up into the gallery, west of the Vrask.
    Teleport({-2000, -6001, 12300}, "gallery");
    world::StrategyBlock* vrask = nullptr;
    for (world::StrategyBlock* b : Vrasks())
        if (b->DynPtr->Position.x == 1000 && b->DynPtr->Position.z == 12300) vrask = b;
    ASSERT_NE(vrask, nullptr);
    const npc::VraskData& v = *npc::GetVraskData(vrask);
    EXPECT_EQ(v.State, npc::kVraskWaiting);
    const int32_t start = Distance(vrask, player);

    int32_t approached = -1, attacked = -1;
    for (int32_t frame = 1; frame <= 200 && attacked < 0; ++frame) {
        Frame(50);
        ASSERT_EQ(npc::GetVraskData(vrask), &v);
        if (approached < 0 && v.State == npc::kVraskApproaching) approached = frame;
        if (v.State == npc::kVraskAttacking) attacked = frame;
    }
    ASSERT_GT(approached, 0) << "the Vrask never went for the player";
    EXPECT_LE(approached, 3);
    ASSERT_GT(attacked, approached) << "the Vrask never attacked";
    EXPECT_EQ(v.Target, player);
    EXPECT_NE(vrask->DisplayPtr, nullptr);
    EXPECT_LE(Distance(vrask, player), 2600);
    EXPECT_LT(Distance(vrask, player), start - 1000);
    // At 12000 units a second it crosses the gallery in well under two seconds.
    EXPECT_LE(attacked, 40);

    // Shot: a hit of 60 kills the 30-health Vrask, which becomes a corpse where it stood.
    const shell::Vector3 fell = vrask->DynPtr->Position;
    player::DamageProfile shot;
    shot.Amount1 = 60;
    player::CauseDamageToObject(vrask, &shot, kOne, nullptr);
    EXPECT_EQ(vrask->Kind, static_cast<int32_t>(world::BehaviourKind::Corpse));
    EXPECT_EQ(npc::GetVraskData(vrask), nullptr);
    EXPECT_LE(vrask->Health, 0);
    for (int32_t frame = 0; frame < 10; ++frame) Frame(50);
    EXPECT_EQ(vrask->Kind, static_cast<int32_t>(world::BehaviourKind::Corpse));
    EXPECT_LE(shell::VectorDistance(vrask->DynPtr->Position, fell), 600);
}

TEST_F(VraskScenario, ANinthNearVraskIsRemovedAndAGeneratorGetsItsSpawn) {
    Start("demo");
    Frame(50);
    EXPECT_EQ(npc::CountNearNPCs(), 1);  // the armoury's Vrask, seen through the west door
    world::StrategyBlock* lab = GeneratorAt(13000);
    ASSERT_GT(npc::GetGeneratorData(lab)->Countdown, 0);
    for (int32_t i = 0; i < 8; ++i) npc::CreateVraskBot({-3000 + 800 * i, -1, -3000}, 0);
    EXPECT_EQ(npc::CountNearNPCs(), 9);
    EXPECT_EQ(npc::GetGeneratorData(lab)->Countdown, 0);
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(npc::CountNearNPCs(), 8);
    EXPECT_EQ(Vrasks().size(), 8u + 1u);  // the gallery's far Vrask stays
}

TEST_F(VraskScenario, TheBotCommandsMakeANearHuntingVraskAheadExceptInANetworkGame) {
    Start("demo");
    Frame(50);
    const size_t before = Vrasks().size();
    world::GameState().NetworkMode = world::kNetworkModeHost;
    npc::VRASKBOT();
    npc::SOTHRELBOT();
    world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
    EXPECT_EQ(Vrasks().size(), before);

    npc::ZHARVRASKBOT();
    ASSERT_EQ(Vrasks().size(), before + 1);
    const world::StrategyBlock* bot = Vrasks().back();
    const npc::VraskData& v = *npc::GetVraskData(bot);
    EXPECT_EQ(v.BodyKind, 1);
    EXPECT_NE(bot->DisplayPtr, nullptr);
    EXPECT_EQ(v.Generator, nullptr);
    // 2000 ahead of the player, who faces north (+z) from the hall's middle.
    const shell::Vector3& p = Player()->DynPtr->Position;
    EXPECT_EQ(bot->DynPtr->Position.x, p.x);
    EXPECT_EQ(bot->DynPtr->Position.z, p.z + 2000);
    EXPECT_TRUE(v.State == npc::kVraskApproaching || v.State == npc::kVraskHunting);
    // A bot is no generator's, nor a level Vrask renamed as a network game does: the population count
    // leaves both out, though their names are the run time's.
    for (world::StrategyBlock* b : Vrasks())
        if (b != bot) world::AssignNewSBName(b);
    EXPECT_NE(bot->Name.bytes[7], 0);
    EXPECT_EQ(npc::CountGeneratedNPCs(), 0);

    // Ahead of a player facing a wall outside every module there is no bot.
    Player()->DynPtr->Position = Player()->DynPtr->PrevPosition = {3500, -1, 3000};
    npc::VRASKBOT();
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(Vrasks().size(), before + 1);
}

// A sway whose length was never measured (a load, or a start in the air) does not divide by it.
TEST_F(VraskScenario, ASwayWithoutALengthStillRunsAtThePlayer) {
    Start("demo");
    Teleport({-2000, -6001, 12300}, "gallery");
    world::StrategyBlock* vrask = nullptr;
    for (world::StrategyBlock* b : Vrasks())
        if (b->DynPtr->Position.x == 1000 && b->DynPtr->Position.z == 12300) vrask = b;
    ASSERT_NE(vrask, nullptr);
    npc::VraskData& v = *npc::GetVraskData(vrask);
    Frame(50);
    ASSERT_EQ(v.State, npc::kVraskApproaching);
    v.WeaveTimer = 3 * kOne;
    v.WeaveLength = 0;
    v.WeaveSide = 0x4000;
    const int32_t x = vrask->DynPtr->Position.x;
    Frame(50);
    Frame(50);
    EXPECT_LT(vrask->DynPtr->Position.x, x - 500);
}

// Hung from the gallery's ceiling above the player's way, the Vrask lets go and drops onto the player.
TEST_F(VraskScenario, AVraskOnTheCeilingDropsOntoThePlayer) {
    Start("demo");
    world::StrategyBlock* vrask = nullptr;
    for (world::StrategyBlock* b : Vrasks())
        if (b->DynPtr->Position.x == 1000 && b->DynPtr->Position.z == 12300) vrask = b;
    ASSERT_NE(vrask, nullptr);
    world::DYNBLOCK& dyn = *vrask->DynPtr;
    dyn.Position = dyn.PrevPosition = {-2000, -8999, 12300};
    dyn.GravityDirection = {0, -kOne, 0};
    dyn.GravityHoldTime = 10 * kOne;  // it has held on up there a while
    dyn.DynFlags &= ~world::kDynWorldDownGravity;
    dyn.OrientEuler = {0, 0, 2048};
    shell::CreateEulerMatrix(dyn.OrientEuler, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
    Teleport({-1500, -6001, 12300}, "gallery");
    const npc::VraskData& v = *npc::GetVraskData(vrask);
    ASSERT_NE(vrask->DisplayPtr, nullptr);
    EXPECT_EQ(v.Crouched, 1);  // upside down it crawls

    int32_t let = -1, landed = -1, attacked = -1;
    for (int32_t frame = 1; frame <= 80 && attacked < 0; ++frame) {
        Frame(50);
        ASSERT_EQ(npc::GetVraskData(vrask), &v);
        if (let < 0 && (dyn.DynFlags & world::kDynWorldDownGravity)) let = frame;
        if (landed < 0 && let > 0 && frame > let && (dyn.DynFlags & world::kDynOnSurface)) landed = frame;
        if (v.State == npc::kVraskAttacking) attacked = frame;
    }
    ASSERT_GT(let, 0) << "it never let go";
    EXPECT_LE(let, 3);
    ASSERT_GT(landed, let) << "it never came down";
    EXPECT_LE(landed, let + 10);
    // It came down on the player's head, and goes for it from there.
    const shell::Vector3& p = Player()->DynPtr->Position;
    EXPECT_LE(std::abs(dyn.Position.x - p.x), 600);
    EXPECT_LE(std::abs(dyn.Position.z - p.z), 600);
    EXPECT_LT(dyn.Position.y, p.y - 1500);
    EXPECT_GT(dyn.Position.y, -8500);
    EXPECT_GT(attacked, let);
    EXPECT_EQ(v.Target, Player());
}

// A far Vrask attacking a target that has gone since goes back to hunting instead of attacking nothing.
TEST_F(VraskScenario, AFarAttackOnAVanishedTargetResolvesToHunting) {
    Start("demo");
    world::StrategyBlock* vrask = nullptr;
    for (world::StrategyBlock* b : Vrasks())
        if (b->DisplayPtr == nullptr) vrask = b;
    ASSERT_NE(vrask, nullptr);
    npc::VraskData& v = *npc::GetVraskData(vrask);
    npc::CreateVraskBot({1000, -1, 1000}, 0);
    world::StrategyBlock* target = Vrasks().back();
    // Put beside the far Vrask, in its AI module: the attack holds while the target lives.
    target->DynPtr->Position = vrask->DynPtr->Position;
    target->ContainingModule = vrask->ContainingModule;
    v.Target = Player();
    v.TargetName = Player()->Name;
    Player()->DynPtr->Position = vrask->DynPtr->Position;
    Player()->ContainingModule = vrask->ContainingModule;
    v.State = npc::kVraskApproaching;
    npc::VraskFarBehaviour(vrask);
    EXPECT_EQ(v.State, npc::kVraskAttacking);
    for (int i = 0; i < 20; ++i) npc::VraskFarBehaviour(vrask);
    EXPECT_EQ(v.State, npc::kVraskAttacking);
    EXPECT_GT(v.StateTimer, 0);
    // The target's name no longer names it: gone.
    v.Target = target;
    v.TargetName = target->Name;
    world::DestroyStrategyBlock(target);
    npc::VraskFarBehaviour(vrask);
    EXPECT_EQ(v.State, npc::kVraskHunting);
    EXPECT_EQ(v.StateTimer, 0);
}

// When the generators' retreat phase comes, the far Vrask hunting the player falls back: each step it takes
// goes to the neighbour with the least of the player's scent, and when the phase is over it hunts again.
// The player leaves a trail through the ground floor and then watches from the gallery, out of the
// Vrask's way, so that it stays far the whole time.
TEST_F(VraskScenario, AtTheRetreatPhaseAFarVraskStepsToTheLeastScentedNeighbour) {
    Start("demo");
    // Phases of about six seconds.
    npc::SetGlobalGeneratorData(0, 12, 4, 1, 6 * kOne);
    npc::InitialiseGenerators();
    const auto frame = [this] {
        // The game spreads the scent before the behaviours run.
        npc::UpdatePheromoneSystem();
        Frame();
    };
    Teleport({12500, -1, 0}, "lab");
    for (int i = 0; i < 12; ++i) frame();
    Teleport({-3000, -6001, 12300}, "gallery");
    world::StrategyBlock* vrask = nullptr;
    for (world::StrategyBlock* b : Vrasks()) {
        if (b->ContainingModule == FindModule("gallery")) world::DestroyStrategyBlock(b);
        else if (b->DynPtr->Position.y > -3000) vrask = b;  // the armoury's
    }
    world::ProcessFlaggedStrategyBlocks();
    ASSERT_NE(vrask, nullptr);
    npc::VraskData& v = *npc::GetVraskData(vrask);
    v.Target = Player();
    v.TargetName = Player()->Name;
    v.State = npc::kVraskHunting;
    v.StateTimer = 0;

    const auto aiModule = [](const world::StrategyBlock* b) {
        return b->ContainingModule != nullptr ? b->ContainingModule->AIModulePtr : nullptr;
    };
    int retreatSteps = 0, choices = 0, huntsAfterRetreat = 0;
    bool retreated = false;
    for (int i = 0; i < 800; ++i) {
        npc::UpdatePheromoneSystem();
        world::AIModule* from = aiModule(vrask);
        ASSERT_NE(from, nullptr);
        world::AIModule* least = npc::ChooseModuleByLeastScent(vrask);
        const int32_t stateBefore = v.State;
        Frame();
        ASSERT_EQ(vrask->DisplayPtr, nullptr) << "frame " << i;
        world::AIModule* to = aiModule(vrask);
        if (v.State == npc::kVraskRetreating) retreated = true;
        if (stateBefore == npc::kVraskRetreating && v.State == npc::kVraskRetreating && to != from) {
            ++retreatSteps;
            EXPECT_EQ(to, least) << "frame " << i;
            bool differ = false;
            for (world::AIModule** n = from->Adjacency; n != nullptr && *n != nullptr; ++n) {
                EXPECT_LE(npc::PheromoneStampOf(to), npc::PheromoneStampOf(*n)) << "frame " << i;
                differ = differ || npc::PheromoneStampOf(*n) != npc::PheromoneStampOf(to);
            }
            if (differ) ++choices;
        }
        if (retreated && stateBefore == npc::kVraskRetreating && v.State == npc::kVraskHunting) {
            EXPECT_EQ(npc::VraskRetreatPhase(), 0);
            ++huntsAfterRetreat;
        }
    }
    EXPECT_GT(retreatSteps, 1);
    EXPECT_GT(choices, 0) << "no step chose between scents";
    EXPECT_GT(huntsAfterRetreat, 0);
}

}  // namespace
}  // namespace kov::test
