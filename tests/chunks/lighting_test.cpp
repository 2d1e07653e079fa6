// Lighting chunks: layouts, malformed counts, the light set the game uses, lights into modules, vertex
// intensities and placed lights.
#include "chunks/lighting.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using LightingTest = ChunkFixture;

// Gives the callback a builder of its own and returns the finished file image for Read.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// A standard light at a position with its placement flags.
void Light(ChunkBuilder& b, ChunkIntVector at, int32_t placement, int32_t brightness = 100, uint32_t colour = 0x00FF8040u) {
    // The position is the second group of words, followed by nine values numbered 1 to 9 so that a
    // shifted field shows up.
    b.Begin("STDLIGHT").I32(7).I32s({at.x, at.y, at.z}).I32s({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The 0x42 is the light's own flags. The placement word after it says whether the light goes
    // into modules. The whole payload is 21 words, so the chunk is 12 + 84 = 96 bytes.
    b.I32(brightness).I32(-1).I32(1000).U32(colour).I32(0x40 | 0x2).I32(placement).I32(11).I32(12).End();
}

// The lights callback is called without a test, so an empty one would throw. Pass a lambda that
// does nothing for a set without lights.
void LightSet(ChunkBuilder& b, std::string_view name, const Build& lights) {
    b.Begin("LIGHTSET");
    b.Begin("LTSETHDR").Fixed(name, 8).I32(0).End();
    // The level is the length of the name, so a set named "NORMALLT" has level 8.
    b.Begin("AMBIENCE").I32(static_cast<int32_t>(name.size())).End();
    lights(b);
    b.End();
}

TEST_F(LightingTest, LayoutsComeBackUnchanged) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        LightSet(b, "NORMALLT", [](ChunkBuilder& l) { Light(l, {1, 2, 3}, 0x10); });
        // The name field has exactly 8 bytes, which "NORMALLT" fills without a closing zero. The 2
        // is the colour count.
        b.Begin("SHPVTINT").Fixed("NORMALLT", 8).I32(5).I32(2).U32(0x010203u).U32(0xFF000000u).End();
        // A float that is a signalling NaN keeps its bits.
        b.Begin("LITSCALE").I32(1).I32(2).U32(0x7F800001u).F32(1.5f).I32(3).F32(-2.0f).F32(0.25f).I32s({4, 5, 6}).Zeros(4).End();
        b.Begin("PLOBJLIT").I32(100).I32(1).I32(3000).U32(0xFF0000u).U32(0x0000FFu).I32(0x10).I32(2);
        // The five durations come first, and the 3 is the count of the values that follow.
        b.I32s({100, 200, 0, 400, 500}).I32(1).I32(7).I32(5).I32(3).I32s({8, 9, 10}).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* set = file->FindChild<LightSetChunk>();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->FindHeader(), nullptr);
    EXPECT_EQ(set->FindHeader()->name, "NORMALLT");
    EXPECT_EQ(set->FindAmbience()->level, 8);
    ASSERT_EQ(set->StandardLights().size(), 1u);
    const StandardLightChunk& light = *set->StandardLights()[0];
    EXPECT_EQ(light.lightValue, 7);
    EXPECT_EQ(light.position, (ChunkIntVector{1, 2, 3}));
    EXPECT_EQ(light.values[8], 9);
    EXPECT_EQ(light.brightness, 100);
    EXPECT_EQ(light.range, 1000);
    EXPECT_EQ(light.colour, 0x00FF8040u);
    EXPECT_EQ(light.placementFlags, 0x10);
    EXPECT_EQ(light.tail[1], 12);
    // Reading leaves this mark false. It is set when the light is handed to a module.
    EXPECT_FALSE(light.assigned);

    const auto* intensities = file->FindChild<ShapeVertexIntensityChunk>();
    ASSERT_NE(intensities, nullptr);
    EXPECT_EQ(intensities->lightSetName, "NORMALLT");
    EXPECT_EQ(intensities->colours, (std::vector<uint32_t>{0x010203u, 0xFF000000u}));
    const auto* placed = file->FindChild<PlacedObjectLightChunk>();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->durations[4], 500);
    EXPECT_EQ(placed->values, (std::vector<int32_t>{8, 9, 10}));

    // Sizes: header 24, ambience 16, light 96, vertex intensities 28 + 4n, scale 56, placed light 76 + 4n.
    EXPECT_EQ(set->FindHeader()->ComputeSize(), 24);
    EXPECT_EQ(set->FindAmbience()->ComputeSize(), 16);
    EXPECT_EQ(set->StandardLights()[0]->ComputeSize(), 96);
    EXPECT_EQ(file->FindChild<ShapeVertexIntensityChunk>()->ComputeSize(), 28 + 8);
    EXPECT_EQ(file->FindChild<LightScaleChunk>()->ComputeSize(), 56);
    EXPECT_EQ(file->FindChild<PlacedObjectLightChunk>()->ComputeSize(), 76 + 12);
    // Comparing the bytes also checks the NaN, which no comparison of float values could do
    // because a NaN is unequal to itself.
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(LightingTest, MalformedCountsStayRaw) {
    // The counts are too large or negative, and the last three chunks are 4 bytes short of their
    // fixed layouts. The count 0x40000001 times 4 wraps to 4 in 32 bits, exactly the one word
    // present, so the count must be checked without that overflow.
    const Build rows[] = {
        [](ChunkBuilder& b) { b.Begin("SHPVTINT").Fixed("NORMALLT", 8).I32(0).I32(3).U32(1).U32(2).End(); },
        [](ChunkBuilder& b) { b.Begin("SHPVTINT").Fixed("NORMALLT", 8).I32(0).I32(-1).End(); },
        [](ChunkBuilder& b) { b.Begin("SHPVTINT").Fixed("NORMALLT", 8).I32(0).I32(0x40000001).U32(0).End(); },
        [](ChunkBuilder& b) { b.Begin("PLOBJLIT").Zeros(60).I32(2).I32(1).End(); },
        [](ChunkBuilder& b) { b.Begin("STDLIGHT").Zeros(80).End(); },
        [](ChunkBuilder& b) { b.Begin("LTSETHDR").Fixed("NORMALLT", 8).End(); },
        [](ChunkBuilder& b) { b.Begin("LITSCALE").Zeros(40).End(); },
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Bytes image = FileOf(rows[i]);
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(LightingTest, TheNormalLightSet) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSLENVDT");
        LightSet(b, "DAYLIGHT", [](ChunkBuilder&) {});
        // The search must pass over a set that has no header to compare.
        b.Begin("LIGHTSET").End();  // no header
        LightSet(b, "NORMALLT", [](ChunkBuilder&) {});
        LightSet(b, "NORMALLT", [](ChunkBuilder& l) { l.Begin("AMBIENCE").I32(99).End(); });
        b.End();
    }));
    const auto* environment = dynamic_cast<const ParentChunk*>(file->FirstChild());
    const LightSetChunk* set = FindNormalLightSet(*environment);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->FindAmbience()->level, 8);  // the first "NORMALLT" set

    file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSLENVDT");
        LightSet(b, "DAYLIGHT", [](ChunkBuilder&) {});
        LightSet(b, "normallt", [](ChunkBuilder&) {});
        b.End();
    }));
    // The set's name is compared with letter case, so "normallt" does not count and the result is
    // null.
    EXPECT_EQ(FindNormalLightSet(*dynamic_cast<const ParentChunk*>(file->FirstChild())), nullptr);
}

TEST_F(LightingTest, StandardLightsGoToTheFirstModuleThatHoldsThem) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        LightSet(b, "NORMALLT", [](ChunkBuilder& l) {
            // The brightness numbers 1 to 6 identify the lights in the checks below. Doubled, this
            // light is at x = 200, where module 1 ends (100 + 100) and module 2 begins (300 -
            // 100).
            Light(l, {100, 0, 0}, 0x10, 1);   // on the face shared by modules 1 and 2
            Light(l, {50, 0, 0}, 0x50, 2);    // inside module 1, clears bit 6
            // At x = 300 it would be inside module 2, but placement bit 0x10 is not set.
            Light(l, {150, 0, 0}, 0x00, 3);   // not a module light
            Light(l, {150, 0, 0}, 0x10, 4);   // inside module 2 only
            Light(l, {900, 0, 0}, 0x10, 5);   // in no module
            // Doubled to (40, 40, 40), it is outside the other two boxes, which reach just 10
            // units in y and z. If module 0 is passed over, nothing takes it.
            Light(l, {20, 20, 20}, 0x10, 6);  // inside module 0, which takes no lights
        });
    }));
    const auto* set = file->FindChild<LightSetChunk>();
    ASSERT_NE(set, nullptr);
    // Positions are doubled by the level scale; boxes are position + minimum .. maximum.
    const LightModuleBox modules[] = {
        {1, {0, 0, 0}, {-100, -100, -100}, {100, 100, 100}},
        {0, {100, 0, 0}, {-100, -10, -10}, {100, 10, 10}},
        {0, {300, 0, 0}, {-100, -10, -10}, {100, 10, 10}},
    };
    const auto lights = AssignStandardLightsToModules(*set, modules, 2.0);
    // There is one list for each module, including a module that takes no lights, so the result
    // can be indexed like the input.
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_TRUE(lights[0].empty());
    std::vector<int32_t> first, second;
    for (const ModuleLightRecord& r : lights[1]) first.push_back(r.brightness);
    for (const ModuleLightRecord& r : lights[2]) second.push_back(r.brightness);
    // Box faces count as inside, so the shared light fits both modules. It goes to the earlier one
    // and is not repeated in the next.
    EXPECT_EQ(first, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(second, (std::vector<int32_t>{4}));

    const ModuleLightRecord& shared = lights[1][0];
    EXPECT_EQ(shared.position, (ChunkIntVector{200, 0, 0}));
    // The level scale applies to the range as well as the position: 1000 * 2.0.
    EXPECT_EQ(shared.range, 2000);
    EXPECT_EQ(shared.flags, 0x42 | 0x5C1);
    // Placement bit 0x40 removes bit 6 from the finished flags. This has to come after the fixed
    // bits are added, since 0x5C1 contains 0x40 itself: 0x5C3 becomes 0x583.
    EXPECT_EQ(lights[1][1].flags, (0x42 | 0x5C1) & ~0x40);
    // Multiplying by 257 spreads a byte over 16 bits, so 0xFF becomes 65535. The first component
    // is bits 16 to 23 of the colour.
    EXPECT_EQ(shared.colour.first, 0xFF * 257);
    EXPECT_EQ(shared.colour.second, 0x80 * 257);
    EXPECT_EQ(shared.colour.third, 0x40 * 257);

    // Assigned lights are marked and not handed out again.
    std::vector<bool> assigned;
    for (const StandardLightChunk* light : set->StandardLights()) assigned.push_back(light->assigned);
    EXPECT_EQ(assigned, (std::vector<bool>{true, true, false, true, false, false}));
    // The marks stay on the lights between calls. A second call therefore returns empty lists,
    // even though the set is reached through a const pointer.
    const auto again = AssignStandardLightsToModules(*set, modules, 2.0);
    EXPECT_TRUE(again[1].empty() && again[2].empty());
}

TEST_F(LightingTest, VertexIntensities) {
    struct Row {
        uint32_t colour;
        uint32_t value;
    };
    // Byte 3 of the result is the root of the mean of the three squared colour bytes, cut to a
    // whole number. The lower three bytes are kept. For white it is sqrt(3 * 65025 / 3) = 255.
    const Row rows[] = {
        {0x000000FFu, 0x930000FFu},  // pure red 255: sqrt(65025 / 3) = 147
        {0x00FFFFFFu, 0xFFFFFFFFu},
        {0x00000000u, 0x00000000u},
        {0x00010101u, 0x01010101u},
        {0x00000002u, 0x01000002u},  // sqrt(4 / 3) = 1
        {0x7F000000u, 0x00000000u},  // byte 3 from the file is replaced
    };
    for (const Row& row : rows) EXPECT_EQ(VertexIntensityValue(row.colour), row.value) << std::hex << row.colour;

    ParentChunk object(nullptr, "TSOBJECT");
    // Comes before the normal chunk, so taking the first child of this type would give the wrong
    // one.
    auto* day = new ShapeVertexIntensityChunk(&object);
    day->lightSetName = "DAYLIGHT";
    auto* normal = new ShapeVertexIntensityChunk(&object);
    normal->lightSetName = "NORMALLT";
    normal->colours = {0xFFu, 0u};
    EXPECT_EQ(FindNormalVertexIntensities(object), normal);

    std::vector<uint32_t> values;
    // The point count must equal the number of colours, here 2.
    ASSERT_TRUE(ComputeVertexIntensities(*normal, 2, values));
    EXPECT_EQ(values, (std::vector<uint32_t>{0x930000FFu, 0u}));
    // A chunk made for another number of points is not applied.
    EXPECT_FALSE(ComputeVertexIntensities(*normal, 3, values));
    // The two values of the call before are gone, so after a failure the caller is not left with
    // old intensities.
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(ComputeVertexIntensities(*normal, -1, values));
}

TEST_F(LightingTest, PlacedLights) {
    PlacedObjectLightChunk light(nullptr);
    light.brightness = 300;
    light.range = 1001;
    light.firstColour = 0x00102030u;
    light.secondColour = 0x00302010u;
    light.lightFlags = 0x2;
    light.flagWord = 0x7;
    light.durations[0] = 1000;
    light.durations[1] = 0;
    light.durations[2] = -50;
    light.durations[3] = 1;
    light.durations[4] = 1500;
    light.placedValue = 9;
    // Pairs of a mode and the state it gives. Modes 1 and 2 give states 2 and 6, and the other
    // modes tried give 0.
    const int32_t modes[][2] = {{1, 2}, {2, 6}, {0, 0}, {3, 0}, {-1, 0}};
    for (const auto& [mode, state] : modes) {
        light.mode = mode;
        EXPECT_EQ(MakePlacedLightSettings(light, 1.0).state, state) << mode;
    }
    const PlacedLightSettings settings = MakePlacedLightSettings(light, 0.5);
    // flagWord 7 adds 0x800 here. With flagWord 0, checked at the end, the light's own flags and
    // 0x481 remain.
    EXPECT_EQ(settings.flags, 0x2 | 0x481 | 0x800);
    EXPECT_EQ(settings.brightness, 300);
    // 1001 * 0.5 is 500.5, and the fraction is dropped. The brightness above is not scaled.
    EXPECT_EQ(settings.range, 500);
    EXPECT_EQ(settings.colour.first, 0x10 * 257);
    EXPECT_EQ(settings.colour.third, 0x30 * 257);
    // The difference is the second colour minus the first, component by component, so it has to be
    // signed: 0x30 - 0x10 is 0x20, and 0x10 - 0x30 is -0x20.
    EXPECT_EQ(settings.colourDifference.first, 0x20 * 257);
    EXPECT_EQ(settings.colourDifference.second, 0);
    EXPECT_EQ(settings.colourDifference.third, -0x20 * 257);
    // 16.16 seconds, each at least one millisecond.
    EXPECT_EQ(settings.durations[0], 65536);
    // 0 and -50 are raised to 1 millisecond, and 65536 / 1000 = 65.5 is cut to 65.
    EXPECT_EQ(settings.durations[1], 65);
    EXPECT_EQ(settings.durations[2], 65);
    EXPECT_EQ(settings.durations[3], 65);
    EXPECT_EQ(settings.durations[4], 98304);
    EXPECT_EQ(settings.value, 9);
    // Of the three bits set in flagWord 7, the lower two are passed on here.
    EXPECT_EQ(settings.flagBits, 3);
    light.flagWord = 0;
    EXPECT_EQ(MakePlacedLightSettings(light, 1.0).flags, 0x2 | 0x481);
}

}  // namespace
}  // namespace kov::chunks::test
