// On the demo hub, played frame by frame: the store's crate and glass pane shot until their integrity is
// gone break into their pieces, which fly and fall and are gone within three seconds; and a Vrask killed
// in the armoury leaves a corpse that stays until a large explosion blows it apart.
#include <gtest/gtest.h>

#include "level/rif_library.h"
#include "objects/breakables.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/floating_objects.h"
#include "objects/npc_remains.h"
#include "player/player_damage.h"
#include "player/weapon_templates.h"
#include "tests/player/player_scenario.h"
#include "world/hmodel.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/near_far.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

class DemoDebrisScenario : public PlayerScenarioFixture {
protected:
    DemoDebrisScenario() {
        objects::RegisterDebrisKinds();
        objects::RegisterCorpseKind();
        objects::RegisterBreakableObjectKind();
        objects::RegisterFloatingObjectKinds();
    }
    ~DemoDebrisScenario() override { objects::ClearNPCRemainsForTesting(); }

    // The level's block of the kind standing at the point (x and z).
    static world::StrategyBlock* BlockAt(int32_t kind, int32_t x, int32_t z) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->Kind == kind && b->DynPtr != nullptr && b->DynPtr->Position.x == x && b->DynPtr->Position.z == z)
                return b;
        }
        return nullptr;
    }
    // The player put down at the point, facing north.
    void Stand(const shell::Vector3& at) {
        world::DYNBLOCK* dyn = Player()->DynPtr;
        dyn->Position = dyn->PrevPosition = at;
        dyn->LinVelocity = dyn->LinImpulse = {};
        RunTo(frame_ + 5, {});
    }
    // Rifle rounds, one a frame, until the object is flagged; the rounds it took.
    int ShootUntilBroken(world::StrategyBlock* target) {
        const player::DamageProfile* rifle = player::GetDamageProfileAt(0, 1);
        int rounds = 0;
        while (!(target->Flags & world::kSBDestroyThisFrame) && rounds < 60) {
            EXPECT_EQ(objects::NumShapeFragments(), 0);
            player::CauseDamageToObject(target, rifle, shell::kFixedOne, nullptr);
            ++rounds;
            if (!(target->Flags & world::kSBDestroyThisFrame)) RunTo(frame_ + 1, {});
        }
        return rounds;
    }
    static std::vector<world::StrategyBlock*> Pieces() {
        std::vector<world::StrategyBlock*> out;
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
            if (world::ActiveStrategyBlock(i)->Kind == 26) out.push_back(world::ActiveStrategyBlock(i));
        return out;
    }
};

TEST_F(DemoDebrisScenario, TheStoresCrateAndGlassBreakIntoTheirPiecesThatFallAndGo) {
    StartAs(world::kSpeciesMarine);
    world::StrategyBlock* crate = BlockAt(68, 2400, 7600);
    world::StrategyBlock* glass = BlockAt(68, -1500, 6500);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(glass, nullptr);
    Stand({1500, -1, 7000});
    ASSERT_NE(crate->DisplayPtr, nullptr);  // seen from the store
    ASSERT_NE(glass->DisplayPtr, nullptr);

    EXPECT_GT(ShootUntilBroken(crate), 1);
    std::vector<world::StrategyBlock*> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 5u);  // three blocks and two planks
    RunTo(frame_ + 1, {});
    EXPECT_EQ(objects::GetBreakableObjectData(crate), nullptr);
    // In flight a third of a second later: thrown up and out from where the crate stood.
    std::vector<shell::Vector3> thrown;
    for (world::StrategyBlock* p : pieces) thrown.push_back(p->DynPtr->Position);
    RunTo(frame_ + 10, {});
    int moved = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const shell::Vector3& at = pieces[i]->DynPtr->Position;
        moved += at != thrown[i];
        EXPECT_LE(at.y, 0);  // never through the store's floor
        EXPECT_LT(std::abs(at.x - 2400), 3000);
        EXPECT_LT(std::abs(at.z - 7600), 3000);
    }
    EXPECT_GE(moved, 4);
    RunTo(frame_ + 90, {});
    EXPECT_EQ(Pieces().size(), 0u);

    ShootUntilBroken(glass);
    EXPECT_EQ(Pieces().size(), 6u);
    RunTo(frame_ + 100, {});
    EXPECT_EQ(Pieces().size(), 0u);
}

TEST_F(DemoDebrisScenario, AVraskKilledInTheArmouryLeavesACorpseThatAnExplosionBlowsApart) {
    StartAs(world::kSpeciesMarine);
    // The level's Vrask; this scenario runs without the NPC kinds, so it stands as its set-up left it,
    // given the dynamics block its creator would give it.
    world::StrategyBlock* vrask = nullptr;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks() && vrask == nullptr; ++i)
        if (world::ActiveStrategyBlock(i)->Kind == 4) vrask = world::ActiveStrategyBlock(i);
    ASSERT_NE(vrask, nullptr);
    if (vrask->DynPtr == nullptr) vrask->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::VraskNPC);
    vrask->DynPtr->Position = vrask->DynPtr->PrevPosition = {-7000, -1, -1000};
    vrask->ContainingModule = world::FindModuleContainingPoint(vrask->DynPtr->Position, nullptr);
    const world::SectionTemplate* body = level::FindNamedHierarchy("hnpcvrask", "vrask");
    ASSERT_NE(body, nullptr);
    // A test kill: the NPC's model as its death leaves it, handed to the corpse maker.
    world::HModelController model;
    world::CreateHModel(&model, body);
    world::SetHModelSequence(&model, 0, 0, 0);
    world::PROVEHMODEL_FAR(&model, vrask);
    objects::NPCRemains remains;
    remains.Model = &model;
    objects::SetNPCRemainsForTesting(vrask, remains);
    const npc::DeathSequenceRow row{0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    ASSERT_TRUE(objects::MakeVraskCorpse(vrask, &row, nullptr));
    Stand({-6000, -1, -1500});
    objects::CorpseData* corpse = objects::GetCorpseData(vrask);
    ASSERT_NE(corpse, nullptr);
    ASSERT_NE(corpse->Model.RootSection, nullptr);
    const shell::Vector3 lying = vrask->DynPtr->Position;
    // It stays where it fell for its eight seconds; small arms only mark it.
    RunTo(frame_ + 90, {});
    EXPECT_EQ(objects::GetCorpseData(vrask), corpse);
    EXPECT_LE(std::abs(vrask->DynPtr->Position.x - lying.x), 200);
    EXPECT_EQ(objects::NumHierarchicalDebris(), 0);
    // A large explosion: a quarter of its sections come off at the frame's fixed point.
    player::DamageProfile blast;
    blast.Amount1 = 100;
    blast.DamageFlags = 2;
    int tries = 0;
    while (objects::NumHierarchicalDebris() == 0 && tries < 20) {
        objects::CorpseIsDamaged(vrask, &blast, shell::kFixedOne, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(corpse->GibValue, 0x4000);
        RunTo(frame_ + 1, {});
        EXPECT_EQ(corpse->GibValue, 0);
        ++tries;
    }
    EXPECT_GT(objects::NumHierarchicalDebris(), 0);
    RunTo(frame_ + 240, {});  // it fades out and goes
    EXPECT_EQ(objects::GetCorpseData(vrask), nullptr);
}

}  // namespace
}  // namespace kov::test
