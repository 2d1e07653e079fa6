// The colours of the flares and beams the effect pass draws for objects, by vision mode, and the lights
// that give no flare.
#include <gtest/gtest.h>

#include <cstdint>

#include "objects/object_effects.h"
#include "render/vision_modes.h"

namespace kov::objects {
namespace {

constexpr int32_t kOne = 1 << 16;

class ObjectEffectColours : public ::testing::Test {
protected:
    void TearDown() override { render::ResetVisionModes(); }
};

TEST_F(ObjectEffectColours, ByVisionMode) {
    const int32_t light[3] = {kOne, kOne / 2, kOne / 4};
    const int32_t glaring[3] = {4 * kOne, 4 * kOne, 4 * kOne};
    struct Row {
        int32_t mode;
        uint32_t beam, flareHalf, flareBright, light, glare;
    };
    // Normal sight: a red beam, a pink-white flare as bright as the light, a corona in the light's own
    // colour; the intensifier: all white; the Zharkrin's modes: orange, the heat of the light's colours.
    const Row rows[] = {
        {0, 0xFFFF0000u, 0x80FFC8FFu, 0xFFFFC8FFu, 0xFF402010u, 0xFFFFFFFFu},
        {1, 0xFFFF0000u, 0x80FFC8FFu, 0xFFFFC8FFu, 0xFF402010u, 0xFFFFFFFFu},
        {2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {3, 0xFFFF8000u, 0xFF603000u, 0xFFFF7F00u, 0xFF1C0E00u, 0xFFFF7F00u},
        {4, 0xFFFF8000u, 0xFF603000u, 0xFFFF7F00u, 0xFF1C0E00u, 0xFFFF7F00u},
        {5, 0xFFFF8000u, 0xFF603000u, 0xFFFF7F00u, 0xFF1C0E00u, 0xFFFF7F00u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        render::SetVisionMode(r.mode);
        EXPECT_EQ(KurvanthBeamColour(), r.beam);
        EXPECT_EQ(ObjectLightFlareColour(kOne / 2), r.flareHalf);
        EXPECT_EQ(ObjectLightFlareColour(2 * kOne), r.flareBright);
        EXPECT_EQ(PlacedLightFlareColour(light, kOne / 4), r.light);
        EXPECT_EQ(PlacedLightFlareColour(glaring, kOne), r.glare);
    }
}

TEST_F(ObjectEffectColours, ALightWithoutBrightnessOrColourGivesNoCorona) {
    const int32_t black[3] = {0, 0, 0};
    const int32_t white[3] = {kOne, kOne, kOne};
    EXPECT_EQ(PlacedLightFlareColour(black, kOne), 0u);
    EXPECT_EQ(PlacedLightFlareColour(white, 0), 0u);
    EXPECT_NE(PlacedLightFlareColour(white, 1), 0u);
}

}  // namespace
}  // namespace kov::objects
