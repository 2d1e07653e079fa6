// A morph sequencer's chamber with the camera and the player in it: what keeps it from starting, the
// whole run (four shapes, the fade to black, the player carried and turned, the fade back, the morph
// home), the chamber leaving view in the dark, and a sequencer destroyed while S3 shows S0's polygons.
#include <gtest/gtest.h>

#include "objects/morph_sequencers.h"
#include "player/player_status.h"
#include "render/screen_tint.h"
#include "render/render_api.h"
#include "tests/world/world_builder.h"
#include "world/engine_shape.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int kSecond = 8;  // frames of 1/8 s

class MorphSequencerTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        render::ResetScreenTint();
        RegisterMorphSequencerKind();
        for (int i = 0; i < 4; ++i) shapes[i] = world.AddShape(world::test::TestShape::Box(2000 + 100 * i, 1500, 2000));
        chamber = world.AddModule({0, -1500, 0}, 2000, 1500, 2000, shapes[0]);
        world.Finish();
        player = world::test::TestWorld::AddActor(1, {100, -1, 100});
        player->BehaviourData = &player::GetPlayerStatus();
        player::AdoptPlayerStrategyBlock(player);
        render::SetMainViewPosition({100, -1000, 100});
        MorphSequencerSetup setup;
        for (int i = 0; i < 4; ++i) setup.Shapes[i] = shapes[i];
        setup.Name.bytes[0] = 'M';
        setup.ModuleName = chamber->Reference;
        sequencer = world::test::TestWorld::Create(50, &setup);
        world::UpdateVisibleModules();
    }
    void TearDown() override {
        render::ResetScreenTint();
        WorldSceneTest::TearDown();
    }
    MorphSequencerData& Data() { return *static_cast<MorphSequencerData*>(sequencer->BehaviourData); }
    // Frames with the player's last move given; the view follows nothing.
    void Frames(int n, const shell::Vector3& step = {}) {
        for (int f = 0; f < n; ++f) {
            world::DYNBLOCK& dyn = *player->DynPtr;
            dyn.PrevPosition = dyn.Position;
            shell::AddVector(step, dyn.Position);
            RunFrame();
        }
    }
    int UntilState(int state, int limit) {
        for (int f = 1; f <= limit; ++f) {
            Frames(1);
            if (Data().State == state) return f;
        }
        return -1;
    }

    int32_t shapes[4] = {};
    world::Module* chamber = nullptr;
    StrategyBlock* player = nullptr;
    StrategyBlock* sequencer = nullptr;
};

TEST_F(MorphSequencerTest, APlayerWhoKeepsMovingNeverStartsItAndStoppingStartsItAtOnce) {
    ASSERT_NE(chamber->DisplayPtr, nullptr);
    ASSERT_EQ(world::CameraModule(), chamber);
    Frames(2 * kSecond, {1, 0, 0});
    EXPECT_EQ(Data().State, 1);
    Frames(1);
    EXPECT_EQ(Data().State, 2);
}

TEST_F(MorphSequencerTest, AMarineInTheChamberHoldsIt) {
    StrategyBlock* marine = world::test::TestWorld::AddActor(9, {500, -1, 500});
    marine->ContainingModule = chamber;
    Frames(kSecond);
    EXPECT_EQ(Data().State, 1);
    world::DestroyStrategyBlock(marine);
    Frames(1);
    EXPECT_EQ(Data().State, 2);
}

TEST_F(MorphSequencerTest, TheWholeRunCarriesThePlayerInTheDarkAndEndsAsItBegan) {
    world::EngineShape* last = world::GetShapeByIndex(shapes[3]);
    world::EnginePolygon** ownPolygons = last->Polygons;
    const render::ScreenTint& tint = render::GetScreenTint();
    ASSERT_GT(UntilState(5, 40 * kSecond), 0);  // the three morphs, then the fade begins
    EXPECT_EQ(tint.Active, 1);
    ASSERT_GT(UntilState(6, 3 * kSecond), 0);
    EXPECT_EQ(tint.Fade, shell::kFixedOne);
    EXPECT_EQ(tint.Scale[0], 0);
    const int black = UntilState(7, 10 * kSecond);
    EXPECT_EQ(black, 8 * kSecond);
    // Carried to the chamber's drawn position plus the offset, facing a quarter turn.
    const shell::Vector3 centre = chamber->DisplayPtr->ObWorld;
    EXPECT_EQ(player->DynPtr->Position,
              (shell::Vector3{centre.x - 900, centre.y + 1472, centre.z}));
    EXPECT_EQ(player->DynPtr->OrientEuler, (shell::EulerAngles{0, 1024, 0}));
    EXPECT_EQ(last->Polygons, world::GetShapeByIndex(shapes[0])->Polygons);
    ASSERT_GT(UntilState(8, 3 * kSecond), 0);
    EXPECT_EQ(tint.Active, 0);
    ASSERT_GT(UntilState(0, 10 * kSecond), 0);
    EXPECT_EQ(last->Polygons, ownPolygons);
}

TEST_F(MorphSequencerTest, TheChamberLeavingViewInTheDarkDoesNotLeaveTheScreenBlack) {
    ASSERT_GT(UntilState(6, 60 * kSecond), 0);
    // The view goes elsewhere: the chamber has no display block any more.
    render::SetMainViewPosition({50000, 0, 50000});
    world::UpdateVisibleModules();
    ASSERT_EQ(sequencer->DisplayPtr, nullptr);
    ASSERT_GT(UntilState(8, 12 * kSecond), 0);
    EXPECT_EQ(render::GetScreenTint().Active, 0);
    EXPECT_EQ(render::GetScreenTint().Fade, 0);
}

TEST_F(MorphSequencerTest, TheHUDsSetUpClearsTheFadeInTheDark) {
    ASSERT_GT(UntilState(6, 60 * kSecond), 0);
    const render::ScreenTint& tint = render::GetScreenTint();
    ASSERT_EQ(tint.Fade, shell::kFixedOne);
    ClearMorphScreenFade();
    EXPECT_EQ(tint.Fade, 0);
    for (int32_t scale : tint.Scale) EXPECT_EQ(scale, shell::kFixedOne);
}

TEST_F(MorphSequencerTest, DestroyedWhileS3ShowsS0ItGivesS3ItsPolygonsBack) {
    world::EngineShape* last = world::GetShapeByIndex(shapes[3]);
    world::EnginePolygon** ownPolygons = last->Polygons;
    const int32_t ownCount = last->PolygonCount;
    ASSERT_GT(UntilState(7, 80 * kSecond), 0);
    ASSERT_NE(last->Polygons, ownPolygons);
    world::DestroyStrategyBlock(sequencer);
    EXPECT_EQ(last->Polygons, ownPolygons);
    EXPECT_EQ(last->PolygonCount, ownCount);
    EXPECT_EQ(render::GetScreenTint().Active, 0);
}

}  // namespace
}  // namespace kov::objects
