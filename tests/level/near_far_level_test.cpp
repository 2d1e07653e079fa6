// Near and far on the demo levels: after a level starts or restarts, and in the first frame of a level changed to, every object whose
// room is in view is drawn and every other one is not.
#include <string>
#include <vector>

#include "tests/level/demo_level_fixture.h"
#include "world/behaviour_kinds.h"
#include "world/world_objects.h"

namespace kov::test {
namespace {

constexpr int32_t kPlacedLightKind = static_cast<int32_t>(world::BehaviourKind::PlacedLight);

class NearFarLevelTest : public DemoLevelFixture {
protected:
    void SetUp() override { world::RegisterWorldObjectKinds(); }
    void TearDown() override {
        world::DestroyAllStrategyBlocks();
        world::ResetBehaviourKindHooks();
    }
};

// The managed blocks whose drawn state does not follow their room, as "kind@index near|far"; a placed
// light follows the camera's own rooms, and a kind with no make-near hook (a placed model) stays far.
std::vector<std::string> OutOfStep() {
    std::vector<std::string> wrong;
    int managed = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (!block->NearFarManaged) continue;
        ++managed;
        const world::Module* room = block->ContainingModule;
        bool seen = block->Kind == kPlacedLightKind ? world::IsModuleCameraVisible(block)
                                                    : room && world::ModuleVisibility(room) != world::kNotVisible;
        seen = seen && world::GetBehaviourKindHooks(block->Kind).makeNear != nullptr;
        if (seen != (block->DisplayPtr != nullptr))
            wrong.push_back(std::to_string(block->Kind) + "@" + std::to_string(i) + (seen ? " far" : " near"));
    }
    EXPECT_GT(managed, 0);
    return wrong;
}

// Some objects are drawn and some are not, so both ways are seen.
int DrawnManaged() {
    int drawn = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        drawn += block->NearFarManaged && block->DisplayPtr != nullptr;
    }
    return drawn;
}

TEST_F(NearFarLevelTest, ObjectsInRoomsInViewAreDrawnAfterAStartARestartAndAChange) {
    Start("demo");
    EXPECT_EQ(OutOfStep(), std::vector<std::string>{}) << "start";
    EXPECT_GT(DrawnManaged(), 0);
    level::RestartCurrentLevel();
    EXPECT_EQ(OutOfStep(), std::vector<std::string>{}) << "restart";
    EXPECT_GT(DrawnManaged(), 0);
    names_.push_back("demo_ring");
    level::SetFirstEnvironmentName(names_.back().c_str());
    level::ChangeToLevel(0);
    level::InitialiseChangedLevel();
    EXPECT_EQ(OutOfStep(), std::vector<std::string>{}) << "change";
    // The new level's rooms are chosen by its first frame.
    world::UpdateVisibleModules();
    EXPECT_EQ(OutOfStep(), std::vector<std::string>{}) << "first frame after the change";
    EXPECT_GT(DrawnManaged(), 0);
}

}  // namespace
}  // namespace kov::test
