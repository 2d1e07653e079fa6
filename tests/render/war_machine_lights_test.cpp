// The demo level's lights and war machines as the player sees them: a Sentinel in the hall, woken by the
// player at the hall's north end, shows its lamp's flare; the reactor's Kurvanth, woken the same way,
// sweeps the room with its red sight beams; a flare the player throws down the hall burns with a flare of
// light. Each frame is drawn headless from the player's eye and compared with the same frame drawn with
// the lamp, the beams or the light flares off.
#include <gtest/gtest.h>

#include "level/setup_records.h"
#include "npc/kurvanth_npc.h"
#include "npc/sentinel_bot.h"
#include "objects/projectiles.h"
#include "platform/headless/manual_clock.h"
#include "platform/platform.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_status.h"
#include "render/detail_levels.h"
#include "render/display.h"
#include "render/hud_graphics.h"
#include "world/game_options.h"
#include "render/render_api.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "tests/render/demo_scene.h"
#include "world/behaviour_dispatch.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"

namespace kov::test {
namespace {

constexpr int32_t kSentinelKind = static_cast<int32_t>(world::BehaviourKind::SentinelBot);
constexpr int32_t kKurvanthKind = static_cast<int32_t>(world::BehaviourKind::KurvanthNPC);

class WarMachineLights : public DemoSceneFixture {
    platform::ManualClock clock_;
    platform::Services previous_ = [this] {
        platform::Services services = platform::Install({});
        platform::Services withClock = services;
        withClock.clock = &clock_;
        platform::Install(withClock);
        return services;
    }();

protected:
    WarMachineLights() {
        player::RegisterPlayerBehaviourKind();
        objects::RegisterProjectileKinds();
        npc::RegisterKurvanthKind();
        npc::RegisterSentinelKinds();
    }
    ~WarMachineLights() override {
        world::DestroyAllStrategyBlocks();
        for (world::BehaviourKind k : {world::BehaviourKind::KurvanthNPC, world::BehaviourKind::SentinelBot,
                                       world::BehaviourKind::SentinelMissile})
            world::RegisterBehaviourKindHooks(static_cast<int32_t>(k), {});
        render::ResetDetailLevels();
        world::ResetLiveProfileSettings();
        platform::Install(previous_);
    }
    // The game starts with every detail setting at its highest: light flares on.
    bool Open() {
        if (!OpenDemo()) return false;
        render::SetDetailLevelsToMaximum();
        // The particle image the flares and beams are drawn with comes with the HUD's textures.
        render::Load3DHUDTextures();
        return true;
    }
    static world::StrategyBlock* Player() { return player::PlayerStrategyBlock(); }

    // One frame of the game's update, the player kept alive and still, then its drawing from the eye.
    void Frame() {
        clock_.Advance(50);
        shell::UpdateFrameCounter();
        Player()->Health = 100 << 16;
        world::RunAllBehaviours();
        player::UpdatePlayerStatus();
        world::ProcessFlaggedStrategyBlocks();
        Player()->DynPtr->LinVelocity = {};
        world::UpdateAllDynamics();
        Follow();
    }
    void Follow() {
        render::SetMainViewPosition(Player()->DynPtr->Position);
        world::UpdateVisibleModules();
        world::UpdateNearFarBlocks();
    }
    // The player stands at the point looking south (towards -z), where the machines stand.
    void Teleport(const shell::Vector3& point, const char* room) {
        world::StrategyBlock* player = Player();
        player->DynPtr->Position = player->DynPtr->PrevPosition = point;
        player->DynPtr->OrientEuler = player->DynPtr->PrevOrientEuler = {0, 2048, 0};
        shell::CreateEulerMatrix(player->DynPtr->OrientEuler, player->DynPtr->OrientMat);
        player->DynPtr->PrevOrientMat = player->DynPtr->OrientMat;
        player->ContainingModule = FindModule(room);
        Follow();
    }
    // Drawn twice, so that both of the flipped buffers hold the same scene whichever one is read.
    static Picture Draw() {
        DrawDemoFrame(false);
        DrawDemoFrame(false);
        return ReadSurface(render::lpDDSBack());
    }
    // The pixels that differ between two pictures, and how many of them gained more red than blue.
    struct Difference {
        int pixels = 0, reddish = 0;
    };
    static Difference Differ(const Picture& on, const Picture& off) {
        Difference d;
        const auto channel = [](uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 255); };
        for (size_t i = 0; i < on.rgb.size(); ++i) {
            if (on.rgb[i] == off.rgb[i]) continue;
            ++d.pixels;
            d.reddish += channel(on.rgb[i], 16) - channel(off.rgb[i], 16) > channel(on.rgb[i], 0) - channel(off.rgb[i], 0);
        }
        return d;
    }
    static void TakeAwayOtherTargets() {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->Kind == 4 || b->Kind == 9) world::FlagStrategyBlockForDestruction(b);
        }
        world::ProcessFlaggedStrategyBlocks();
    }
};

TEST_F(WarMachineLights, AWokenSentinelShowsItsLampToThePlayerItFaces) {
    ASSERT_TRUE(Open());
    ASSERT_NE(Player(), nullptr);
    shell::SeedFastRandom(60);
    shell::ResetFrameTime();
    shell::SetLastFrameMilliseconds(0);
    TakeAwayOtherTargets();
    // Placed as a level places it, at the south end of the hall facing north.
    world::StrategyBlock* sentinel = world::AllocateStrategyBlock();
    ASSERT_NE(sentinel, nullptr);
    level::PlacedSentinelSetup setup;
    setup.Position = {0, 0, -2500};
    world::AssignNewSBName(sentinel);
    setup.Name = sentinel->Name;
    world::InitialiseBehaviour(sentinel, kSentinelKind, &setup);
    npc::SentinelData* s = npc::GetSentinelData(sentinel);
    ASSERT_NE(s, nullptr);
    Teleport({0, -10, 3400}, "hall");
    for (int i = 0; i < 200 && !(s->Flags & npc::kSentinelLampOn); ++i) Frame();
    ASSERT_NE(s->Flags & npc::kSentinelLampOn, 0u) << "it has powered up";
    ASSERT_NE(sentinel->DisplayPtr, nullptr) << "near";
    const Picture lit = Draw();
    SaveForViewing("sentinel_lamp", lit);
    s->Flags &= ~npc::kSentinelLampOn;
    const Picture dark = Draw();
    const Difference d = Differ(lit, dark);
    // The flare: a screen-facing square an eighth of the screen across, pink-white in normal sight.
    EXPECT_GT(d.pixels, 40);
    EXPECT_GT(d.reddish, d.pixels / 2);
}

TEST_F(WarMachineLights, TheReactorsKurvanthSweepsItsSightBeamsOnceAwake) {
    ASSERT_TRUE(Open());
    ASSERT_NE(Player(), nullptr);
    shell::SeedFastRandom(61);
    shell::ResetFrameTime();
    shell::SetLastFrameMilliseconds(0);
    TakeAwayOtherTargets();
    world::StrategyBlock* kurvanth = nullptr;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        if (world::ActiveStrategyBlock(i)->Kind == kKurvanthKind) kurvanth = world::ActiveStrategyBlock(i);
    ASSERT_NE(kurvanth, nullptr);
    npc::KurvanthData* k = npc::GetKurvanthData(kurvanth);
    ASSERT_NE(k, nullptr);
    Teleport({700, -10, -4800}, "reactor");
    const auto beamsOn = [&] {
        int on = 0;
        for (int b = npc::kBeamZ; b <= npc::kBeamD; ++b) on += k->Beams[b].Active != 0 && k->Beams[b].HitsPlayer == 0;
        return on;
    };
    for (int i = 0; i < 300 && beamsOn() == 0; ++i) Frame();
    ASSERT_GT(beamsOn(), 0) << "a sight beam sweeps the room";
    ASSERT_NE(kurvanth->DisplayPtr, nullptr) << "near";
    const Picture lit = Draw();
    SaveForViewing("kurvanth_sight_beams", lit);
    for (npc::KurvanthBeam& b : k->Beams) b.Active = 0;
    const Picture dark = Draw();
    const Difference d = Differ(lit, dark);
    EXPECT_GT(d.pixels, 10);
    EXPECT_GT(d.reddish, d.pixels / 2) << "red lines";
}

TEST_F(WarMachineLights, AThrownFlareBurnsWithAFlareOfLight) {
    ASSERT_TRUE(Open());
    ASSERT_NE(Player(), nullptr);
    shell::SeedFastRandom(62);
    shell::ResetFrameTime();
    shell::SetLastFrameMilliseconds(0);
    Teleport({0, -10, 3400}, "hall");
    Frame();
    player::ThrowFlare();
    ASSERT_EQ(objects::FlareCount(), 1);
    for (int i = 0; i < 40; ++i) Frame();
    const Picture lit = Draw();
    SaveForViewing("flare_light_flare", lit);
    // The same frame with the detail settings' light flares off.
    world::LiveProfileSettings().DetailSettings[render::kDetailParticleExtras] = 0;
    render::ApplyDetailLevels();
    const Picture plain = Draw();
    const Difference d = Differ(lit, plain);
    EXPECT_GT(d.pixels, 40) << "the flare of light";
}

}  // namespace
}  // namespace kov::test
