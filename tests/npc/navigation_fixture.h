// A small AI-module graph for the navigation tests: box rooms, each its own AI module, joined by links
// that give both ends their adjacency and an entry point (just inside the shared face unless given),
// and doors bound to rooms.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "npc/far_locations.h"
#include "npc/module_paths.h"
#include "npc/scent_maps.h"
#include "tests/npc/npc_test_support.h"
#include "world/module.h"

namespace kov::npc::test {

class NavigationTest : public NPCWorldTest {
protected:
    void SetUp() override {
        NPCWorldTest::SetUp();
        ResetModulePaths();
    }
    void TearDown() override {
        CleanUpPheromoneSystem();
        KillFarModuleLocs();
        ResetModulePaths();
        for (world::AIModule* ai : ais_) ai->Adjacency = nullptr;
        NPCWorldTest::TearDown();
    }

    // A room that is its own AI module.
    world::AIModule* Place(const Vector3& at, int32_t hx, int32_t hy, int32_t hz, uint32_t faces = kAllWalls | kFloor) {
        world::Module* m = Room(at, hx, hy, hz, faces);
        world::AIModule* ai = world.AddAIModule({m});
        ais_.push_back(ai);
        return ai;
    }
    // Each way in: b entered from a, and a from b; flags for both entry points (bit 0 restricted).
    void Link(world::AIModule* a, world::AIModule* b, int32_t flags = 0) {
        OneWay(a, b, flags);
        OneWay(b, a, flags);
    }
    // b's neighbour a, with b's entry point for arrivals from a: 100 inside b from halfway between them.
    void OneWay(world::AIModule* a, world::AIModule* b, int32_t flags = 0) {
        Adjacent(a, b);
        auto inward = [](int32_t half) { return half > 100 ? half - 100 : half < -100 ? half + 100 : half; };
        const Vector3 mid{inward((a->Position.x - b->Position.x) / 2), 0, inward((a->Position.z - b->Position.z) / 2)};
        SetModuleEntryPointForTesting(b, a, {mid, a->Number, flags});
    }
    // Only the adjacency of a gains b.
    void Adjacent(world::AIModule* a, world::AIModule* b) {
        std::vector<world::AIModule*>& list = lists_[a];
        if (!list.empty()) list.pop_back();
        list.push_back(b);
        list.push_back(nullptr);
        a->Adjacency = list.data();
    }
    // A door block of the kind bound to the AI module's first module.
    world::StrategyBlock* Door(world::AIModule* ai, int32_t kind) {
        world::Module* m = ai->ModuleList[0];
        world::StrategyBlock* door = world::test::TestWorld::AddActor(kind, m->Position);
        world::BindStrategyBlockToModule(door, m);
        return door;
    }
    // Every module of the AI modules visible, the others not.
    void Show(std::initializer_list<world::AIModule*> shown) {
        for (world::AIModule* ai : ais_) world::MarkVisibilityList(ai->ModuleList[0], world::kNotVisible);
        for (world::AIModule* ai : shown) world::MarkVisibilityList(ai->ModuleList[0], world::kVisible);
    }

    std::vector<world::AIModule*> ais_;
    std::map<world::AIModule*, std::vector<world::AIModule*>> lists_;
};

}  // namespace kov::npc::test
