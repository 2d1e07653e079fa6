// The vision-mode colourings as tables: depth fade, each mode's colour and specular from one light, the
// heat ramp and markers, the highlight bands, the cloak shimmer, and which objects each path takes.
#include <gtest/gtest.h>

#include <vector>

#include "render/shading_variants.h"

namespace kov::render {
namespace {

using shell::kFixedOne;
using shell::Vector3;

// The rows fit x * k / (z - 5000), truncated, once z passes 5000 + k, and x unchanged before that.
// At z = 9096 with k = 4096 the divisor equals k, so the fade begins without a jump; at z = 13192
// it is 255 * 4096 / 8192 = 127.
TEST(DepthFadeTest, StartsAtFiveThousandPlusK) {
    struct Row {
        int32_t x, k, z, expected;
    };
    // The row with 0x8000 shows that x may be a 16.16 fraction as well as a byte: 32768 * 4096 /
    // 20480 = 6553, which is 0x1999. The last row takes the largest depth an int32_t holds, where
    // the quotient truncates to 0.
    const Row rows[] = {{255, 4096, 100, 255},   {255, 4096, 9096, 255}, {255, 4096, 13192, 127},
                        {255, 1024, 6024, 255},  {255, 1024, 7048, 127}, {0x8000, 4096, 25480, 0x1999},
                        {255, 4096, 0x7FFFFFFF, 0}};
    for (const Row& r : rows) EXPECT_EQ(DepthFade(r.x, r.k, r.z), r.expected) << r.x << " " << r.k << " " << r.z;
}

TEST(ShadingChoiceTest, BonusModesComeFirstThenTheVisionMode) {
    struct Row {
        int32_t vision, bonus;
        ShadingFunction expected;
    };
    // {3, 8} and {2, 11} pair a bonus value with a vision mode that has a function of its own, so
    // they fail if the vision mode is looked at first. Bonus 10 sits between handled values yet
    // has no colouring, so the vision mode decides; vision 7 is past the last mode and falls back
    // to VertexLit.
    const Row rows[] = {{0, 0, ShadingFunction::VertexLit},        {1, 0, ShadingFunction::VraskVision},
                        {2, 0, ShadingFunction::IntensifierVision}, {3, 0, ShadingFunction::HeatVision},
                        {4, 0, ShadingFunction::ElectricVision},    {5, 0, ShadingFunction::TechVision},
                        {3, 8, ShadingFunction::BonusWaves},        {0, 9, ShadingFunction::BonusWaves},
                        {2, 11, ShadingFunction::BonusFog},         {0, 10, ShadingFunction::VertexLit},
                        {7, 0, ShadingFunction::VertexLit}};
    for (const Row& r : rows) EXPECT_EQ(ChooseShadingFunction(r.vision, r.bonus), r.expected) << r.vision << "/" << r.bonus;
}

// A point facing a light 1024 units along its normal: d = E = 1024, D = 0.5.
ShadingLight LightAhead(uint32_t flags = 0, int32_t distance = 1024) {
    ShadingLight light;
    light.Flags = flags;
    // The light lies on the z axis, the same axis as the normal from Facing, so a positive
    // distance is in front of the surface, a negative one behind it and 0 at the point itself.
    light.Position = {0, 0, distance};
    light.Radius = 2048;
    // This is one over the radius in fixed point, which makes the brightness fall in a straight
    // line from 1 at the light to 0 at 2048. At 1024 units that is (2048 - 1024) / 2048 = 0.5. It
    // must change together with Radius.
    light.BrightnessPerRadius = shell::DivideFixed(kFixedOne, 2048);
    // 0xFF00 is 255 / 256, a little under one. A brightness of 20480 therefore becomes 20400 in
    // the sums tested below.
    light.Red = light.Green = light.Blue = 0xFF00;
    return light;
}

// The default depth of 1000 is well inside the distance where no mode fades, so a row shows fading
// only if it passes its own viewZ. Bit 4 of flagsC makes the heat colouring ignore which way the
// normal points.
ShadingPoint Facing(int32_t viewZ = 1000, uint32_t flagsC = 0) {
    return ShadingPoint{{0, 0, 0}, {0, 0, kFixedOne}, viewZ, flagsC};
}

TEST(VisionColourTest, EachModeColoursAPointLitByOneLight) {
    struct Row {
        const char* name;
        ShadingFunction function;
        std::vector<ShadingLight> lights;
        ShadingPoint point;
        VertexColour expected;
    };
    // The far rows also pin the distance over which each mode fades. The vrask colour is already
    // halved at 7048, which is k = 1024 in DepthFade, while the intensifier, electric and tech
    // colours are halved at 13192, which is k = 4096. In electric only red fades, from 64 to 32;
    // green stays at 16.
    const Row rows[] = {
        {"vrask near", ShadingFunction::VraskVision, {LightAhead()}, Facing(), {255, 255, 255, 0, 0, 0}},
        {"vrask far", ShadingFunction::VraskVision, {}, Facing(7048), {127, 127, 127, 0, 0, 0}},
        // c = D E / d + D / 4 = 40960, >> 7 capped at 254.
        {"intensifier", ShadingFunction::IntensifierVision, {LightAhead()}, Facing(), {0, 255, 0, 254, 254, 254}},
        // Behind the point only the quarter counts: 8192 >> 7.
        {"intensifier behind", ShadingFunction::IntensifierVision, {LightAhead(0, -1024)}, Facing(13192), {0, 127, 0, 64, 64, 64}},
        {"intensifier out of range", ShadingFunction::IntensifierVision, {LightAhead(0, 2048)}, Facing(), {0, 255, 0, 0, 0, 0}},
        // s = D (E / d)^2 = 32768: green 128 / 2; no fire light, no specular.
        {"heat", ShadingFunction::HeatVision, {LightAhead()}, Facing(), {0, 64, 128, 0, 0, 0}},
        {"heat fire", ShadingFunction::HeatVision, {LightAhead(kLightFire)}, Facing(), {0, 64, 128, 255, 255, 255}},
        {"heat hidden light", ShadingFunction::HeatVision, {LightAhead(kLightFire | kLightHiddenFromIntensifier)}, Facing(), {0, 0, 128, 0, 0, 0}},
        {"heat behind", ShadingFunction::HeatVision, {LightAhead(0, -1024)}, Facing(), {0, 0, 128, 0, 0, 0}},
        {"heat behind, normal ignored", ShadingFunction::HeatVision, {LightAhead(0, -1024)}, Facing(1000, 4), {0, 64, 128, 0, 0, 0}},
        {"heat light at the point", ShadingFunction::HeatVision, {LightAhead(0, 0)}, Facing(), {0, 127, 128, 0, 0, 0}},
        // c = 32768 >> 11; a flash light gives specular 32768 >> 10.
        {"electric", ShadingFunction::ElectricVision, {LightAhead()}, Facing(), {64, 16, 0, 0, 0, 0}},
        {"electric flash", ShadingFunction::ElectricVision, {LightAhead(kLightFlash)}, Facing(13192), {32, 16, 0, 32, 32, 32}},
        {"tech", ShadingFunction::TechVision, {LightAhead()}, Facing(), {255, 255, 255, 255, 64, 255}},
        {"tech unlit far", ShadingFunction::TechVision, {}, Facing(13192), {255, 127, 255, 255, 0, 255}},
    };
    for (const Row& r : rows) {
        VertexColour got;
        // Each mode has its own function and signature. The vrask colouring takes no lights, so
        // its rows depend on depth alone. The default branch is the tech colouring, so a row with
        // any function not listed here would be checked against that one.
        switch (r.function) {
            case ShadingFunction::VraskVision: got = VraskVisionColour(r.point); break;
            case ShadingFunction::IntensifierVision: got = IntensifierVisionColour(r.point, r.lights); break;
            case ShadingFunction::HeatVision: got = HeatVisionColour(r.point, r.lights); break;
            case ShadingFunction::ElectricVision: got = ElectricVisionColour(r.point, r.lights); break;
            default: got = TechVisionColour(r.point, r.lights); break;
        }
        // The channels are converted to int because a uint8_t would be streamed as a character and
        // make the failure message unreadable.
        EXPECT_EQ(got, r.expected) << r.name << ": " << int(got.R) << "," << int(got.G) << "," << int(got.B) << " / "
                                   << int(got.SpecR) << "," << int(got.SpecG) << "," << int(got.SpecB);
    }
}

// ComputeLitSums gathers the light in 16-bit channels and the colour functions reduce the sums to
// bytes afterwards. Testing the sums directly catches rounding that the final bytes would hide.
TEST(LitSumsTest, TheNormalLightingAndTheBonusColourings) {
    // D = 0.5 of a full white light, facing it: (D E / d + D / 4) / 2 = 20480 a channel.
    const LitSums lit = ComputeLitSums(Facing(), std::vector<ShadingLight>{LightAhead()}, nullptr, false);
    // 20480 * 65280 / 65536 = 20400.
    EXPECT_EQ(lit.Red, 20400);  // times 0xFF00 / 65536
    // The reduction is a shift by 8 that drops the rest: 20400 / 256 = 79.7 gives 79. The specular
    // 19 fits a quarter of the same sum, 5100 / 256.
    EXPECT_EQ(LitSumsColour(lit), (VertexColour{79, 79, 79, 19, 19, 19}));
    // A light at the point gives its whole D; behind, an eighth.
    EXPECT_EQ(ComputeLitSums(Facing(), std::vector<ShadingLight>{LightAhead(0, 0)}, nullptr, false).Red, 65280);
    // Behind the surface the facing term is dropped rather than subtracted, leaving (D / 4) / 2 =
    // 4096, and 4096 * 65280 / 65536 = 4080.
    EXPECT_EQ(ComputeLitSums(Facing(), std::vector<ShadingLight>{LightAhead(0, -1024)}, nullptr, false).Red, 4080);
    // Lights without specular, a pre-lit colour, and a burning block.
    const LitSums plain = ComputeLitSums(Facing(), std::vector<ShadingLight>{LightAhead(kLightNoSpecular)}, nullptr, false);
    EXPECT_EQ(plain.SpecRed, 0);
    // The flag that hides a light from the intensifier also takes away its specular here, in the
    // normal lighting.
    EXPECT_EQ(ComputeLitSums(Facing(), std::vector<ShadingLight>{LightAhead(kLightHiddenFromIntensifier)}, nullptr, false).SpecBlue, 0);
    // The pre-lit colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in the
    // lowest byte. With no lights in the list it is the sole source of colour, so it must come
    // back unchanged as 255, 128, 0.
    const uint32_t preLit = 0x00FF8000;
    const LitSums coloured = ComputeLitSums(Facing(), {}, &preLit, false);
    EXPECT_EQ(LitSumsColour(coloured), (VertexColour{255, 128, 0, 0, 0, 0}));
    // The last argument marks a burning block. It halves the diffuse sums but quarters the
    // specular ones, so the two need separate checks.
    const LitSums burning = ComputeLitSums(Facing(), std::vector<ShadingLight>{LightAhead()}, nullptr, true);
    EXPECT_EQ(burning.Red, lit.Red / 2);
    EXPECT_EQ(burning.SpecRed, lit.SpecRed / 4);
    // Fog: the specular blue reaches 255 at depth 65280.
    EXPECT_EQ(BonusFogColour(LitSums{}, 65280).SpecB, 255);
    // The specular blue is the depth divided by 256, here 25600 / 256 = 100, even when the sums
    // are all zero.
    EXPECT_EQ(BonusFogColour(LitSums{}, 25600).SpecB, 100);
    // Waves: each channel the sum of all three weighted by its band; at phase 0 and the origin every
    // band is dark, a quarter turn along x lights the red one.
    EXPECT_EQ(BonusWavesColour(lit, {0, 0, 0}, 0), (VertexColour{}));
    // A full turn of the wave is 4096 units. The three channels are added before they are reduced
    // to a byte: 3 * 20400 = 61200 and 61200 / 256 = 239. Adding the finished bytes would give 3 *
    // 79 = 237 instead.
    const VertexColour wave = BonusWavesColour(lit, {1024, 0, 0}, 0);
    EXPECT_EQ(wave.R, 239);
    EXPECT_EQ(wave.G, 0);
    EXPECT_EQ(wave.B, 0);
}

TEST(HeatMarkerTest, TheRampRunsFromRedThroughGreenToDeepBlue) {
    struct Row {
        int32_t c;
        VertexColour expected;
    };
    // Each stretch of the ramp is 255 steps long and changes one channel, with the corners at
    // multiples of 255. At 300 the red has fallen by 300 - 255 = 45 to 210. In the last stretch
    // blue falls at half speed, from 255 to 128, so 1275 is the cold end.
    const Row rows[] = {{0, {255, 0, 0}},     {255, {255, 255, 0}}, {300, {210, 255, 0}}, {510, {0, 255, 0}},
                        {765, {0, 255, 255}}, {1020, {0, 0, 255}},  {1275, {0, 0, 128}}};
    for (const Row& r : rows) EXPECT_EQ(HeatRampColour(r.c), r.expected) << r.c;
}

TEST(HeatMarkerTest, NearAMarkerIsHotAndABlockWithoutTheHeatFlagIsCold) {
    // The nearest marker counts, wherever it stands in the list; the one that matters here is the
    // second. A low heat value means hot, and the numbers below fit c = 1275 * heat * heat. Phase
    // 3072 takes the full eighth off: 0.5 - 0.125 = 0.375, and 1275 * 0.140625 = 179.
    const std::vector<Vector3> markers = {{5000, 0, 3000}, {0, 0, 1000}};
    // At the marker: heat 0 (the pulse is 0 at phase 0), red.
    EXPECT_EQ(HeatMarkedVertexColour({0, 0, 1000}, markers, true, 0), (VertexColour{255, 0, 0}));
    // 512 units away: heat 0.5, c = 1275 / 4.
    EXPECT_EQ(HeatMarkedVertexColour({0, 512, 1000}, markers, true, 0), HeatRampColour(318));
    // The pulse warms every point by up to an eighth.
    EXPECT_EQ(HeatMarkedVertexColour({0, 512, 1000}, markers, true, 3072), HeatRampColour(179));
    // Far from every marker, or without the flag: uniformly dark blue.
    EXPECT_EQ(HeatMarkedVertexColour({90000, 0, 90000}, markers, true, 0), (VertexColour{0, 0, 128}));
    // The point lies exactly on a marker, where it would be pure red with the flag set, so this
    // shows that the missing flag overrides the markers altogether.
    EXPECT_EQ(HeatMarkedVertexColour({0, 0, 1000}, markers, false, 0), (VertexColour{0, 0, 128}));
    // Very far points do not overflow the distance scaling.
    EXPECT_EQ(HeatMarkedVertexColour({0x7FFFFFF0, 0, 0}, markers, true, 0), (VertexColour{0, 0, 128}));
}

TEST(HighlightTest, BlueBandsMoveWithThePhase) {
    const Vector3 block{100, 200, 3000};
    // With the vertex at the block's own position the offset along the band is 0, so the phase
    // alone picks the point of the sine.
    const HighlightedVertex dark = HighlightVertex(block, block, 0, false, kFixedOne);
    EXPECT_EQ(dark.Colour, (VertexColour{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dark.Alpha, 0);
    EXPECT_FALSE(dark.Translucent);
    // At phase 1024 the sine is 65535 and not 65536, so blue is 255 * 65535 / 65536, truncated to
    // 254. Red and green are half of that and the specular a quarter. The next check implies 8
    // phase units per world unit along x, as 128 * 8 = 1024.
    const HighlightedVertex bright = HighlightVertex(block, block, 1024, false, kFixedOne);
    // The table's sine of a quarter turn is 65535.
    EXPECT_EQ(bright.Colour, (VertexColour{127, 127, 254, 63, 63, 63}));
    // 128 units further along puts the same point of the band where the phase 1024 had it.
    EXPECT_EQ(HighlightVertex({block.x + 128, block.y, block.z}, block, 0, false, kFixedOne).Colour, bright.Colour);
    // The last argument sets the alpha only while the flag before it is true: 0x8000 / 256 = 128.
    // In the calls above the flag is false, and alpha stays 0 with the vertex opaque.
    const HighlightedVertex fading = HighlightVertex(block, block, 1024, true, 0x8000);
    EXPECT_EQ(fading.Alpha, 128);
    EXPECT_TRUE(fading.Translucent);
}

TEST(CloakTest, TheShimmerIsCappedByTheCloakValueAndSparklesAsACloakStarts) {
    const Vector3 block{0, 0, 2000};
    struct Row {
        const char* name;
        int32_t phase, cloakValue;
        bool animated;
        uint8_t alpha;
        bool sparkle, white;
    };
    // The alpha is the sine at the phase, held to the cloak value: 0x8000 gives 128 although the
    // sine is almost one. A value above one marks a cloak that is starting, but the sparkle also
    // needs a bright point of the wave, so phase 0 shows none. The animated flag cuts 255 to 63.
    const Row rows[] = {
        {"full", 1024, kFixedOne, false, 255, false, false},
        {"capped", 1024, 0x8000, false, 128, false, false},
        {"dark", 0, kFixedOne, false, 0, false, false},
        {"starting", 1000, kFixedOne + kFixedOne / 4, false, 255, true, false},
        {"starting, dark", 0, kFixedOne + kFixedOne / 4, false, 0, false, false},
        {"animated", 1024, kFixedOne, true, 63, false, false},
    };
    for (const Row& r : rows) {
        const CloakedVertex c = CloakVertex(block, block, r.phase, r.cloakValue, r.animated);
        EXPECT_EQ(c.Alpha, r.alpha) << r.name;
        EXPECT_EQ(c.Sparkle, r.sparkle) << r.name;
        EXPECT_EQ(c.White, r.white) << r.name;
    }
    // A sparkling vertex keeps the red it had and takes new green and blue, so the starting red of
    // 10 must survive while 20 and 30 are replaced.
    VertexColour colour{10, 20, 30};
    uint8_t alpha = 0;
    ApplyCloakedVertex(CloakVertex(block, block, 1000, kFixedOne + kFixedOne / 4, false), colour, alpha);
    EXPECT_EQ(colour, (VertexColour{10, 128, 255}));
    EXPECT_EQ(alpha, 255);
}

VisionSubject Subject(int32_t kind) {
    VisionSubject s;
    s.HasStrategyBlock = true;
    s.HasModule = true;
    s.Kind = kind;
    return s;
}
// The player's weapon model has neither a strategy block nor a module, and the rules recognise it
// by that absence. Its cloak comes from the player fields and not from CloakLevel.
VisionSubject WeaponModel(bool cloaked) {
    VisionSubject s;
    s.PlayerCloaked = cloaked;
    s.PlayerCloakLevel = cloaked ? 0x4000 : 0;
    return s;
}

TEST(VisionSubjectTest, HighlightingTakesEachModesCreaturesAndMachines) {
    // Builds an ordinary object of the kind and lets the row alter just the fields that matter to
    // it.
    auto with = [](int32_t kind, auto change) {
        VisionSubject s = Subject(kind);
        change(s);
        return s;
    };
    struct Row {
        const char* name;
        int32_t mode;
        VisionSubject subject;
        bool expected;
    };
    // What an object was is read from a different field for each kind: debris (23) and corpses
    // (57) use SourceKind, a spear (32) uses StuckObjectKind and a ghost (40) uses GhostedKind. A
    // ghost of a corpse needs TypeByte2 as well. In mode 5 a CloakLevel as low as 1 already
    // removes the highlight.
    const Row rows[] = {
        {"vrask npc", 4, Subject(4), true},
        {"sentinel missile", 4, Subject(73), true},
        {"human marine", 4, Subject(9), false},
        {"android marine", 4, with(9, [](VisionSubject& s) { s.Android = true; }), true},
        {"debris of a vrask", 4, with(23, [](VisionSubject& s) { s.SourceKind = 19; }), true},
        {"debris of an android", 4, with(23, [](VisionSubject& s) { s.AndroidMark = true; }), true},
        {"debris of a zharkrin", 4, with(23, [](VisionSubject& s) { s.SourceKind = 7; }), false},
        {"spear in a vrask", 4, with(32, [](VisionSubject& s) { s.StuckObjectKind = 11; }), true},
        {"spear in a wall", 4, Subject(32), false},
        {"ghost of a vrask player", 4, with(40, [](VisionSubject& s) { s.GhostedKind = 3; }), true},
        {"ghost of a vrask corpse", 4, with(40, [](VisionSubject& s) { s.GhostedKind = 57, s.TypeByte2 = 3; }), true},
        {"vrask corpse", 4, with(57, [](VisionSubject& s) { s.SourceKind = 4; }), true},
        {"marine corpse", 4, with(57, [](VisionSubject& s) { s.SourceKind = 9; }), false},
        {"visible zharkrin", 5, Subject(7), true},
        {"cloaking zharkrin", 5, with(7, [](VisionSubject& s) { s.CloakLevel = 1; }), false},
        {"vrask npc in mode 5", 5, Subject(4), false},
        {"zharkrin debris", 5, with(23, [](VisionSubject& s) { s.SourceKind = 7; }), true},
        {"kind 71", 5, Subject(71), true},
        {"object type 15", 5, with(39, [](VisionSubject& s) { s.TypeByte1 = 15; }), true},
        {"object 3/18", 5, with(39, [](VisionSubject& s) { s.TypeByte1 = 3, s.TypeByte2 = 18; }), true},
        {"object 3/17", 5, with(39, [](VisionSubject& s) { s.TypeByte1 = 3, s.TypeByte2 = 17; }), false},
        {"ghost of a marine player", 5, with(40, [](VisionSubject& s) { s.GhostedKind = 2; }), true},
        {"cloaked ghost", 5, with(40, [](VisionSubject& s) { s.GhostedKind = 2, s.CloakLevel = 0x100; }), false},
        {"ghost of object 3/43", 5, with(40, [](VisionSubject& s) { s.GhostedKind = 39, s.TypeByte1 = 3, s.TypeByte2 = 43; }), true},
        {"human corpse", 5, with(57, [](VisionSubject& s) { s.SourceKind = 2; }), true},
        {"weapon model", 5, WeaponModel(false), true},
        {"cloaked weapon model", 5, WeaponModel(true), false},
        {"weapon model in mode 4", 4, WeaponModel(false), false},
        {"module block", 5, [] { VisionSubject s; s.HasModule = true; return s; }(), false},
        {"mode 3", 3, Subject(4), false},
    };
    for (const Row& r : rows) EXPECT_EQ(IsHighlightedInVisionMode(r.mode, r.subject), r.expected) << r.name;
}

// The cloak value depends on the kind as well as the level: a zharkrin at 0x4000 gives 0x10000,
// while a ghost at 0x10000 gives just 0x4000. The output is checked only after a true result,
// hence the ASSERT_TRUE before each comparison.
TEST(VisionSubjectTest, GhostsZharkrinAndTheCloakedWeaponModelAreDrawnCloaked) {
    int32_t value = 0;
    VisionSubject zharkrin = Subject(7);
    EXPECT_FALSE(IsDrawnCloaked(zharkrin, value));
    zharkrin.CloakLevel = 0x4000;
    ASSERT_TRUE(IsDrawnCloaked(zharkrin, value));
    EXPECT_EQ(value, 0x10000);
    VisionSubject ghost = Subject(40);
    ghost.CloakLevel = kFixedOne;
    ASSERT_TRUE(IsDrawnCloaked(ghost, value));
    EXPECT_EQ(value, 0x4000);
    // Even a full cloak level does not cloak a kind outside the rule.
    VisionSubject vrask = Subject(4);
    vrask.CloakLevel = kFixedOne;
    EXPECT_FALSE(IsDrawnCloaked(vrask, value));
    ASSERT_TRUE(IsDrawnCloaked(WeaponModel(true), value));
    EXPECT_EQ(value, 0x10000);
    EXPECT_FALSE(IsDrawnCloaked(WeaponModel(false), value));
}

TEST(VisionSubjectTest, TheVraskAuraColoursPreyByKind) {
    auto with = [](int32_t kind, auto change) {
        VisionSubject s = Subject(kind);
        change(s);
        return s;
    };
    struct Row {
        const char* name;
        VisionSubject subject;
        uint32_t expected;
    };
    // A result of 0 means no aura. The android marks come before the source kind, so an android
    // corpse has none although its SourceKind is 4. An unlisted standing object such as the door
    // takes the marine colour, but debris of an unlisted source gets nothing.
    const Row rows[] = {
        {"no strategy block", VisionSubject{}, 0x208080FFu},
        {"vrask npc", Subject(4), 0x20FF8080u},
        {"zharkrin", Subject(7), 0x2080FF80u},
        {"marine", Subject(9), 0x208080FFu},
        {"android", with(10, [](VisionSubject& s) { s.Android = true; }), 0},
        {"debris of a vrask body", with(23, [](VisionSubject& s) { s.SourceKind = 19; }), 0},
        {"debris of a vrask", with(23, [](VisionSubject& s) { s.SourceKind = 4; }), 0x20FF8080u},
        {"debris of a marine", with(23, [](VisionSubject& s) { s.SourceKind = 10; }), 0x208080FFu},
        {"debris of something else", with(23, [](VisionSubject& s) { s.SourceKind = 39; }), 0},
        {"ghost of kind 72", with(40, [](VisionSubject& s) { s.GhostedKind = 72; }), 0},
        {"ghost of a vrask", with(40, [](VisionSubject& s) { s.GhostedKind = 3; }), 0x20FF8080u},
        {"ghost of a zharkrin corpse", with(40, [](VisionSubject& s) { s.GhostedKind = 57, s.TypeByte2 = 2; }), 0x2080FF80u},
        {"ghost of a marine", with(40, [](VisionSubject& s) { s.GhostedKind = 1; }), 0x208080FFu},
        {"android corpse", with(57, [](VisionSubject& s) { s.AndroidMark = true, s.SourceKind = 4; }), 0},
        {"zharkrin corpse", with(57, [](VisionSubject& s) { s.SourceKind = 7; }), 0x2080FF80u},
        {"marine corpse", with(57, [](VisionSubject& s) { s.SourceKind = 9; }), 0x208080FFu},
        {"kind 19", Subject(19), 0},
        {"kind 72", Subject(72), 0},
        {"a door", Subject(30), 0x208080FFu},
    };
    for (const Row& r : rows) EXPECT_EQ(VraskAuraColour(r.subject, false, 0), r.expected) << r.name;
    // The fraction scales the top byte and leaves the colour alone: 0x20 * 0.5 = 0x10. It applies
    // only when the flag is set, which is why the loop above can pass 0 and still expect full
    // strength.
    EXPECT_EQ(VraskAuraColour(Subject(4), true, 0x8000), 0x10FF8080u);
    EXPECT_EQ(VraskAuraColour(Subject(72), true, 0x8000), 0u);
}

}  // namespace
}  // namespace kov::render
