// The reactor's Kurvanth on the demo level: it stands powered down until the player walks in front of it,
// powers up and turns its guns on the player; badly damaged it powers down to regenerate; a destroyed arm
// silences its gun; its save block carries it through a load, servo sounds started again.
#include <algorithm>

#include "npc/kurvanth_npc.h"
#include "player/player_damage.h"
#include "player/weapon_templates.h"
#include "sound/sound_system.h"
#include "tests/npc/vrask_scenario_fixture.h"
#include "world/hmodel_sections.h"
#include "world/save_game.h"
#include "world/save_stream.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = 1 << 16;

class KurvanthScenario : public VraskScenario {
protected:
    KurvanthScenario() { npc::RegisterKurvanthKind(); }
    // The kind goes with the fixture: other suites meet the level's Kurvanth as the inert block they expect.
    ~KurvanthScenario() override {
        world::DestroyAllStrategyBlocks();
        world::RegisterBehaviourKindHooks(static_cast<int32_t>(world::BehaviourKind::KurvanthNPC), {});
    }

    world::StrategyBlock* Warden() { return FirstOfKind(static_cast<int32_t>(world::BehaviourKind::KurvanthNPC)); }
    npc::KurvanthData& K() { return *npc::GetKurvanthData(Warden()); }

    // The player steps into the reactor ahead of the Kurvanth and the game runs until it stands up.
    void WakeWarden() {
        Teleport({700, -10, -4800}, "reactor");
        for (int32_t frame = 0; frame < 200 && K().State != npc::kKurvanthGuarding && K().State != npc::kKurvanthTurning;
             ++frame)
            Frame(50);
    }
};

TEST_F(KurvanthScenario, StandsPoweredDownUntilThePlayerComesInFrontThenPowersUpAndTargetsThePlayer) {
    Start("demo");
    ASSERT_NE(Warden(), nullptr);
    EXPECT_EQ(K().State, npc::kKurvanthInactive);
    EXPECT_EQ(Warden()->Health, 750 << 16);
    // In the armoury, out of its sight, nothing wakes it.
    Teleport({-6400, -10, 0}, "armoury");
    for (int i = 0; i < 40; ++i) Frame(50);
    EXPECT_EQ(K().State, npc::kKurvanthInactive);

    Teleport({700, -10, -4800}, "reactor");
    int32_t poweredUpAt = -1;
    for (int32_t frame = 0; frame < 200; ++frame) {
        Frame(50);
        if (poweredUpAt < 0 && K().State == npc::kKurvanthPoweringUp) poweredUpAt = frame;
        if (K().State == npc::kKurvanthGuarding || K().State == npc::kKurvanthTurning) break;
    }
    ASSERT_GE(poweredUpAt, 0);
    // Going far reset its timer in the armoury: it may power up once it has stood 5 s in all.
    EXPECT_LT(poweredUpAt, 70);
    EXPECT_TRUE(K().State == npc::kKurvanthGuarding || K().State == npc::kKurvanthTurning) << K().State;
    for (int i = 0; i < 20 && K().Target.Block == nullptr; ++i) Frame(50);
    EXPECT_EQ(K().Target.Block, Player());
}

TEST_F(KurvanthScenario, PowersDownBelowAQuarterOfItsHealthAndRegeneratesWhileInactive) {
    Start("demo");
    ASSERT_NE(Warden(), nullptr);
    WakeWarden();
    ASSERT_EQ(K().State == npc::kKurvanthGuarding || K().State == npc::kKurvanthTurning, true);
    Warden()->Health = (187 << 16) + kOne / 4;  // 187.25, below 187.5
    Frame(50);
    EXPECT_EQ(K().State, npc::kKurvanthPoweringDown);
    for (int i = 0; i < 60 && K().State != npc::kKurvanthInactive; ++i) Frame(50);
    ASSERT_EQ(K().State, npc::kKurvanthInactive);
    const int32_t before = Warden()->Health;
    for (int i = 0; i < 20; ++i) Frame(50);
    // 150 a second: a second of standing gives 150 back.
    EXPECT_NEAR((Warden()->Health - before) >> 16, 150, 2);
}

TEST_F(KurvanthScenario, AtJustAboveAQuarterItFightsOn) {
    Start("demo");
    WakeWarden();
    Warden()->Health = (188 << 16);
    Frame(50);
    EXPECT_NE(K().State, npc::kKurvanthPoweringDown);
}

TEST_F(KurvanthScenario, ADestroyedArmSilencesItsGun) {
    Start("demo");
    WakeWarden();
    // Both guns asked to fire: both beams drawn.
    npc::KurvanthData& k = K();
    k.Flags |= npc::kKurvGunAFiring | npc::kKurvGunBFiring;
    npc::FireKurvanthGunA(Warden());
    npc::FireKurvanthGunB(Warden());
    EXPECT_EQ(k.Beams[npc::kBeamGunA].Active, 1);
    EXPECT_EQ(k.Beams[npc::kBeamGunB].Active, 1);
    // Gun A's arm destroyed: gun A stays silent however it is asked, gun B still fires.
    k.HitSections |= npc::kKurvGunASilenced;
    for (int i = 0; i < 3; ++i) {
        k.Flags |= npc::kKurvGunAFiring | npc::kKurvGunBFiring;
        npc::FireKurvanthGunA(Warden());
        npc::FireKurvanthGunB(Warden());
        EXPECT_EQ(k.Beams[npc::kBeamGunA].Active, 0);
        EXPECT_EQ(k.Flags & npc::kKurvGunAFiring, 0u);
        EXPECT_EQ(k.Beams[npc::kBeamGunB].Active, 1);
    }
}

TEST_F(KurvanthScenario, AGunNeverReachesAFarTargetThroughAWall) {
    Start("demo");
    WakeWarden();
    npc::KurvanthData& k = K();
    // The armoury's Vrask, behind the reactor's walls, made far: it has no body for a ray to meet.
    world::StrategyBlock* vrask = FirstOfKind(static_cast<int32_t>(world::BehaviourKind::VraskNPC));
    ASSERT_NE(vrask, nullptr);
    if (vrask->DisplayPtr != nullptr) world::GetBehaviourKindHooks(vrask->Kind).makeFar(vrask);
    ASSERT_EQ(vrask->DisplayPtr, nullptr);
    world::SetSBHandle(&k.Target, vrask);
    const int32_t health = vrask->Health;
    for (int i = 0; i < 5; ++i) {
        k.Flags |= npc::kKurvGunAFiring | npc::kKurvGunBFiring;
        npc::FireKurvanthGunA(Warden());
        npc::FireKurvanthGunB(Warden());
    }
    EXPECT_EQ(vrask->Health, health);
}

TEST_F(KurvanthScenario, AMissingNeckOrPelvisLeavesTheAimInert) {
    Start("demo");
    WakeWarden();
    npc::KurvanthData& k = K();
    world::HModelSection* neck = world::GetSectionByName(k.Model.RootSection, "neck");
    ASSERT_NE(neck, nullptr);
    // A model without the neck: renaming its template is what a model lacking it looks like.
    const world::SectionTemplate* saved = neck->Template;
    world::SectionTemplate renamed = *saved;
    renamed.SectionName = "not a neck";
    neck->Template = &renamed;
    world::SetSBHandle(&k.Target, Player());
    k.TargetPoint = Player()->DynPtr->Position;
    const int32_t torso = k.Aim[npc::kAimTorso];
    npc::AimKurvanthAtTarget(Warden());
    EXPECT_EQ(k.Aim[npc::kAimTorso], torso);
    int32_t bearing = 1, elevation = 1;
    EXPECT_FALSE(npc::ComputeKurvanthAimAngles(Warden(), "neck", bearing, elevation));
    EXPECT_EQ(bearing, 0);
    EXPECT_EQ(elevation, 0);
    neck->Template = saved;
}

TEST_F(KurvanthScenario, SaveAndLoadCarryTheStateAndStartTheServoSoundsAgain) {
    Start("demo");
    WakeWarden();
    npc::KurvanthData& k = K();
    k.Aim[npc::kAimHeadPan] = 4000;
    k.HitSections = 0x00c00000;
    k.Timer = 3 * kOne;
    k.Servos[0] = 57;  // a handle of the running game: after a load it would name some other sound
    world::ResetSaveBuffer();
    npc::SaveKurvanthBehaviour(Warden());
    const std::vector<uint8_t> saved{world::SaveBufferContents().begin(), world::SaveBufferContents().end()};
    ASSERT_GE(saved.size(), size_t{692});
    const std::span<const uint8_t> block(saved.data(), 692);
    EXPECT_EQ(npc::CheckKurvanthSave(block), nullptr);

    k.Aim[npc::kAimHeadPan] = 0;
    k.HitSections = 0;
    k.Timer = 0;
    const int32_t state = k.State;
    k.State = npc::kKurvanthReturning;
    world::BeginLoadingSaveBlocks(saved);
    npc::LoadKurvanthBehaviour(world::ReadAnySaveBlock());
    world::EndLoadingSaveBlocks();
    EXPECT_EQ(k.Aim[npc::kAimHeadPan], 4000);
    EXPECT_EQ(k.HitSections, 0x00c00000u);
    EXPECT_EQ(k.Timer, 3 * kOne);
    EXPECT_EQ(k.State, state);
    for (sound::SoundHandle h : k.Servos) EXPECT_EQ(h, sound::kNoSound);

    // A block of another size is skipped.
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + 600);
    EXPECT_NE(npc::CheckKurvanthSave(cut), nullptr);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST_F(KurvanthScenario, ItsBeamsReachThePlayerStandingInFrontOfIt) {
    Start("demo");
    WakeWarden();
    const int32_t health = Player()->Health + Player()->Armour;
    bool fired = false;
    for (int i = 0; i < 200; ++i) {
        Frame(50);
        fired = fired || K().Beams[npc::kBeamGunA].Active || K().Beams[npc::kBeamGunB].Active;
    }
    EXPECT_TRUE(fired);
    EXPECT_LT(Player()->Health + Player()->Armour, health);
}

}  // namespace
}  // namespace kov::test
