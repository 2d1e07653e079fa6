// Scenarios on the demo hub that the demo data's marks make possible: the gallery's Vrask closes in on the
// player, strikes, and its blow (the mark on its strike's keyframe) takes health off the player.
#include "tests/npc/vrask_scenario_fixture.h"

#include "world/hmodel_passes.h"

namespace kov::test {
namespace {

class KitScenario : public VraskScenario {
protected:
    // A frame of the game with its drawing's part in the models: each block drawn positions its model,
    // which moves the model's sequence on and gathers the marks of the keyframes it passes.
    void DrawnFrame(int32_t milliseconds = 50) {
        Frame(milliseconds);
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->DisplayPtr != nullptr && b->DisplayPtr->ObHModel != nullptr)
                world::PROVEHMODEL(static_cast<world::HModelController*>(b->DisplayPtr->ObHModel), b->DisplayPtr);
        }
    }
};

TEST_F(KitScenario, AVraskBlowHurtsThePlayer) {
    Start("demo");
    world::StrategyBlock* player = Player();
    ASSERT_NE(player, nullptr);
    Teleport({-2000, -6001, 12300}, "gallery");
    world::StrategyBlock* vrask = nullptr;
    for (world::StrategyBlock* b : Vrasks())
        if (b->DynPtr->Position.x == 1000 && b->DynPtr->Position.z == 12300) vrask = b;
    ASSERT_NE(vrask, nullptr);
    const npc::VraskData& v = *npc::GetVraskData(vrask);
    const int32_t full = player->Health;
    ASSERT_GT(full, 0);

    int32_t attacked = -1, hurt = -1;
    for (int32_t frame = 1; frame <= 200 && hurt < 0; ++frame) {
        DrawnFrame();
        ASSERT_EQ(npc::GetVraskData(vrask), &v);
        if (attacked < 0 && v.State == npc::kVraskAttacking) attacked = frame;
        if (player->Health < full) hurt = frame;
    }
    ASSERT_GT(attacked, 0) << "the Vrask never attacked";
    ASSERT_GT(hurt, attacked) << "the Vrask's blows never hurt the player";
    // The strike plays in well under a second and its blow falls a third of the way in.
    EXPECT_LE(hurt - attacked, 20);
    ASSERT_NE(v.CurrentAttack, nullptr);
    EXPECT_EQ(v.CurrentAttack->SequenceType, v.Crouched ? 3 : 2);
    EXPECT_EQ(v.CurrentAttack->SequenceSubtype, v.Crouched ? 2 : 3);
}

}  // namespace
}  // namespace kov::test
