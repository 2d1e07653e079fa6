// The renderer's table of what it reaches above it: harmless until filled, and a partial table keeps the
// defaults where it leaves entries empty.
#include "player/weapon_state.h"
#include "render/render_imports.h"

#include <gtest/gtest.h>

#include "frontend/statistics_counters.h"
#include "level/image_names.h"
#include "net/net_render_imports.h"
#include "objects/objects_render_imports.h"
#include "objects/particles.h"
#include "player/player_render_imports.h"
#include "render/decals.h"
#include "shell/shell_render_imports.h"

namespace kov::render {
namespace {

// Each test begins from the default table and ends with the table the rest of the binary expects.
// The table is shared by the whole process, so an entry left behind by one test would change how
// later tests run.
class RenderImportsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRenderImports(); }
    // The other tests of the binary run with the table the program fills at start-up.
    void TearDown() override {
        // The reset comes first so that an entry a test filled does not outlive it where no
        // registration below covers it.
        ResetRenderImports();
        level::RegisterRenderImports();
        frontend::RegisterRenderImports();
        net::RegisterRenderImports();
        player::RegisterRenderImports();
        objects::RegisterRenderImports();
        shell::RegisterRenderImports();
    }
};

TEST_F(RenderImportsTest, UnfilledEntriesAnswerAsASinglePlayerGameWithNothingPlaying) {
    const RenderImports& imports = GetRenderImports();
    EXPECT_FALSE(imports.observerCameraFollowsAnotherPlayer());
    EXPECT_TRUE(imports.networkGameAllowsShoulderLamp());
    EXPECT_FALSE(imports.networkGameSharesDecals());
    EXPECT_EQ(imports.soundIndexOfHandle(3), -1);
    // Seven is a mark: playing must leave it alone, while stopping must overwrite it with
    // kNoSoundHandle, so that the caller is left with no stale handle.
    int32_t handle = 7;
    imports.playLoopingSound(12, &handle);
    EXPECT_EQ(handle, 7);
    imports.stopSound(handle);
    EXPECT_EQ(handle, kNoSoundHandle);
    imports.playSound(12, "h");
    imports.addVisionModeTime(1);
    imports.sendMakeDecal(1, {}, {}, 0);
    EXPECT_TRUE(imports.playerAlive()) << "with no player the view neither sinks nor fades";
    EXPECT_EQ(imports.playerStrategyBlock(), nullptr);
    // The position starts at a recognisable value, because a default that answers false must also
    // leave its output untouched.
    shell::Vector3 position{5, 6, 7};
    EXPECT_FALSE(imports.playerWorldPosition(position));
    EXPECT_EQ(position, (shell::Vector3{5, 6, 7}));
    EXPECT_FALSE(imports.playerCloaked());
    EXPECT_EQ(imports.autoTargetScreen(), shell::Vector2D{});
    bool onPlayer = true;
    shell::Vector3 muzzle{1, 2, 3};
    ZharkrinSightRecord dots;
    EXPECT_FALSE(imports.zharkrinGhostSight(nullptr, onPlayer, muzzle, dots));
    EXPECT_EQ(imports.inanimateObjectType(nullptr), -1);
    EXPECT_EQ(imports.waterHeight({}), 0);
    imports.postHUDMessage("nobody reads this");
    imports.printDebugText("nothing is printed\n");
    imports.releaseInputDevices();
    EXPECT_EQ(imports.loadImageByName("Menus\\a.rim", 0), -1);
    char buffer[kImagePathBufferSize];
    EXPECT_EQ(imports.resolveImagePath(buffer, sizeof buffer, "a.rim", 0), nullptr);
    EXPECT_EQ(imports.loadingFontImage(), -1);
    // Emptying the particle system first means the count of zero below can only come from the
    // default entry making nothing.
    objects::ResetParticleSystem();
    imports.drawParticlesBehindDepth(0x80000001u);
    imports.makeParticle({}, {}, 7);
    EXPECT_EQ(objects::NumActiveParticles(), 0) << "no particle is made until the particles register";
}

TEST_F(RenderImportsTest, TheParticlesFillTheirEntries) {
    objects::ResetParticleSystem();
    // Only the objects register here, so the new particle shows that their function has replaced
    // the default that made none. The closing reset keeps it from later tests.
    objects::RegisterRenderImports();
    GetRenderImports().makeParticle({1, 2, 3}, {}, 7);
    ASSERT_EQ(objects::NumActiveParticles(), 1);
    EXPECT_EQ(objects::ActiveParticles()[0].Position, (shell::Vector3{1, 2, 3}));
    objects::ResetParticleSystem();
}

// Gives 8 for handle 4, which cannot be mistaken for the default's -1.
int32_t filledSoundIndex(int32_t handle) {
    return handle * 2;
}

TEST_F(RenderImportsTest, APartialTableKeepsTheDefaultsOfItsEmptyEntries) {
    RenderImports partial;
    partial.soundIndexOfHandle = filledSoundIndex;
    // These two are emptied by hand, so the checks do not depend on what a fresh table holds.
    partial.observerCameraFollowsAnotherPlayer = nullptr;
    partial.stopSound = nullptr;
    SetRenderImports(partial);
    const RenderImports& imports = GetRenderImports();
    EXPECT_EQ(imports.soundIndexOfHandle(4), 8);
    ASSERT_NE(imports.observerCameraFollowsAnotherPlayer, nullptr);
    EXPECT_FALSE(imports.observerCameraFollowsAnotherPlayer());
    int32_t handle = 5;
    // ASSERT stops the test here, before an empty entry could be called.
    ASSERT_NE(imports.stopSound, nullptr);
    imports.stopSound(handle);
    EXPECT_EQ(handle, kNoSoundHandle);
}

}  // namespace
}  // namespace kov::render
