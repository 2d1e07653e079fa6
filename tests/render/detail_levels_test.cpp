/*
 * Checks how the profile's detail settings become the limits and effect bits that the renderer
 * reads. Each test writes the live profile settings, applies them and reads the derived limits
 * back; a changed setting is not expected to show until it is applied. The maximum and minimum
 * presets are the exception, since they write the settings and update the limits in one call.
 * Profile and limits are both shared by the whole program, so the fixture resets them around each
 * test.
 */
#include "render/detail_levels.h"

#include <gtest/gtest.h>

#include "frontend/user_profiles.h"
#include "world/game_options.h"

namespace kov {
namespace {

class DetailLevelsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
    // The profile is cleared as well as the derived limits; otherwise the next apply would bring
    // back the settings of an earlier test.
    static void ResetAll() {
        world::LiveProfileSettings() = world::ProfileSettings{};
        render::ResetDetailLevels();
    }
    static world::ProfileSettings& Live() { return world::LiveProfileSettings(); }
};

TEST_F(DetailLevelsTest, DecalAndModelDetailChooseTheirLimits) {
    struct Row {
        int32_t detail;
        int32_t decals;
        int32_t modelScale;
    };
    // Lower detail means fewer decals but a larger model scale: steps 0 to 3 give 128, 4, 2 and 1
    // times 65536. A detail of -7 gives the limits of step 0, and 99 those of step 3.
    const Row rows[] = {
        {0, 16, 128 * 65536}, {1, 128, 4 * 65536}, {2, 512, 2 * 65536}, {3, 1024, 65536},
        // Out-of-range values from a profile are held to the nearest step.
        {-7, 16, 128 * 65536}, {99, 1024, 65536},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detail);
        Live().DetailSettings[render::kDetailDecals] = row.detail;
        Live().DetailSettings[render::kDetailModels] = row.detail;
        render::ApplyDetailLevels();
        EXPECT_EQ(render::GetDetailLimits().DecalMaximum, row.decals);
        EXPECT_EQ(render::GetDetailLimits().ModelDetailScale, row.modelScale);
        EXPECT_EQ(render::DetailDistanceScale(), row.modelScale);  // what the model passes read
    }
}

TEST_F(DetailLevelsTest, TheConsoleDefaultSetsTheModelDetailScale) {
    Live().DetailSettings[render::kDetailModels] = 0;
    render::ApplyDetailLevels();
    // Detail 0 has just set the scale to 128 * 65536, so reading 65536 afterwards shows that the
    // direct setter replaces the applied value, both in the limits and in the getter.
    render::SetDetailDistanceScale(65536);
    EXPECT_EQ(render::GetDetailLimits().ModelDetailScale, 65536);
    EXPECT_EQ(render::DetailDistanceScale(), 65536);
}

TEST_F(DetailLevelsTest, EachOnOffSettingHasItsEffectBit) {
    struct Row {
        int setting;
        bool further;
        uint32_t bits;
    };
    // The further flag picks which of the two settings arrays the index belongs to. Full effects
    // is the one setting here that turns on two bits at once.
    const Row rows[] = {
        {render::kDetailParticleExtras, false, render::kEffectParticleExtras},
        {render::kDetailObjectDecals, false, render::kEffectObjectDecals},
        {render::kDetailExplosionSpheres, false, render::kEffectExplosionSpheres},
        {render::kDetailFullEffects, false, render::kEffectParticleCollisions | render::kEffectRichFlames},
        {render::kFurtherDetailGhostEffects, true, render::kEffectGhostEffects},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        // The flags are compared for equality, so a setting left on by the previous row would add
        // its bit and fail this one.
        ResetAll();
        (row.further ? Live().FurtherDetail : Live().DetailSettings)[row.setting] = 1;
        render::ApplyDetailLevels();
        EXPECT_EQ(render::GetDetailLimits().EffectFlags, row.bits);
    }
}

TEST_F(DetailLevelsTest, FullEffectsChooseTheThresholdAndCounts) {
    Live().DetailSettings[render::kDetailFullEffects] = 1;
    render::ApplyDetailLevels();
    EXPECT_EQ(render::GetDetailLimits().AuraSectionThreshold, 0);
    EXPECT_EQ(render::GetDetailLimits().ExplosionParticleCounts[0], 10);
    EXPECT_EQ(render::GetDetailLimits().ExplosionParticleCounts[1], 5);
    // Applied again without a reset, so switching the setting off must itself bring back the
    // higher threshold and the smaller counts.
    Live().DetailSettings[render::kDetailFullEffects] = 0;
    render::ApplyDetailLevels();
    EXPECT_EQ(render::GetDetailLimits().AuraSectionThreshold, 300);
    EXPECT_EQ(render::GetDetailLimits().ExplosionParticleCounts[0], 5);
    EXPECT_EQ(render::GetDetailLimits().ExplosionParticleCounts[1], 2);
}

TEST_F(DetailLevelsTest, MaximumAndMinimumSetEverySetting) {
    render::SetDetailLevelsToMaximum();
    EXPECT_EQ(Live().DetailSettings[render::kDetailDecals], 3);
    EXPECT_EQ(Live().DetailSettings[render::kDetailModels], 3);
    // Held by reference across both presets: the checks after the minimum preset rely on the
    // limits being updated in place, not replaced by another object.
    const render::DetailLimits& limits = render::GetDetailLimits();
    EXPECT_EQ(limits.DecalMaximum, 1024);
    EXPECT_EQ(limits.EffectFlags, render::kEffectFlagsApplied);
    EXPECT_EQ(limits.HUDValue, 0);
    EXPECT_EQ(limits.HUDWeaponBits[0], 1);
    EXPECT_EQ(limits.HUDWeaponBits[1], 0);

    render::SetDetailLevelsToMinimum();
    EXPECT_EQ(limits.DecalMaximum, 16);
    EXPECT_EQ(limits.ModelDetailScale, 128 * 65536);
    EXPECT_EQ(limits.EffectFlags, 0u);
    EXPECT_EQ(limits.HUDValue, 2);
    EXPECT_EQ(limits.HUDWeaponBits[0], 0);
    EXPECT_EQ(limits.HUDWeaponBits[1], 1);
    EXPECT_EQ(limits.AuraSectionThreshold, 300);
}

}  // namespace
}  // namespace kov
