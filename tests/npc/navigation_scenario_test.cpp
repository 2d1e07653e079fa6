// The navigation data of the demo level as the game builds it: far locations in its rooms, the scent
// maps following the player, and the crawlway from the store a passage only Vrask take.
#include <gtest/gtest.h>

#include "npc/far_locations.h"
#include "npc/module_paths.h"
#include "npc/scent_maps.h"
#include "tests/level/demo_level_fixture.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::test {
namespace {

class NavigationScenario : public DemoLevelFixture {};

world::AIModule* AIOf(const char* name) {
    world::Module* m = FindModule(name);
    EXPECT_NE(m, nullptr) << name;
    return m != nullptr ? m->AIModulePtr : nullptr;
}

TEST_F(NavigationScenario, TheCrawlwayFromTheStoreIsTakenOnlyWhereRestrictedPassagesAreAllowed) {
    Start("demo");
    world::AIModule* store = AIOf("store");
    world::AIModule* crawlway = AIOf("crawlway");
    world::AIModule* nook = AIOf("nook");
    ASSERT_NE(crawlway, nullptr);
    EXPECT_EQ(npc::IsModuleLinkPassable(crawlway, store, 0), 0);
    EXPECT_EQ(npc::IsModuleLinkPassable(crawlway, store, 1), 1);
    EXPECT_EQ(npc::IsModuleLinkPassable(nook, crawlway, 0), 1);
    // A marine in the store finds no way into the nook; a Vrask goes through the crawlway.
    EXPECT_EQ(npc::GetNextModuleToward(store, nook, 7, 0), nullptr);
    EXPECT_EQ(npc::GetNextModuleToward(store, nook, 7, 1), crawlway);
}

TEST_F(NavigationScenario, RoomsHaveFarLocationsOnTheirFloorsAndTheTrailFollowsThePlayer) {
    Start("demo");
    world::Module* hall = FindModule("hall");
    ASSERT_NE(hall, nullptr);
    const auto spots = npc::FarModuleLocationsOf(hall->AIModulePtr->Number);
    ASSERT_EQ(spots.size(), 5u);
    for (const shell::Vector3& p : spots) {
        const shell::Vector3 at{p.x + hall->AIModulePtr->Position.x, p.y + hall->AIModulePtr->Position.y,
                                p.z + hall->AIModulePtr->Position.z};
        EXPECT_EQ(world::FindModuleContainingPoint(at, hall), hall);
        // Just above the hall's floor at y 0.
        EXPECT_EQ(at.y, -10);
    }
    // The crawlway is too low and too narrow for anyone to stand in.
    EXPECT_TRUE(npc::FarModuleLocationsOf(AIOf("crawlway")->Number).empty());
    for (int i = 0; i < 3; ++i) npc::UpdatePheromoneSystem();
    EXPECT_EQ(npc::PlayerModule(), hall);
    EXPECT_GT(npc::PheromoneStampOf(hall->AIModulePtr), npc::PheromoneStampOf(AIOf("store")));
}

}  // namespace
}  // namespace kov::test
