/*
 * Exercises the light module through its public calls: lights set up from presets, one-frame
 * lights, stepped light elements, their save block, the gathering of lights that reach a drawn
 * block, and the shoulder lamp. Nearly all of that state is global, so the fixture puts it back
 * around each test, and its helpers build blocks, lights and a view with plain known values. Order
 * matters in what is read back: elements age when StepLightElements runs, one-frame lights go in
 * ProcessFrameLights, and InRange reports what the latest CollectLightsInRange found. Quantities
 * are fixed point and the frame time can be pinned, so most expectations are exact numbers; random
 * terms are checked as ranges.
 */
#include "player/player_status.h"
#include "render/lights.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/net_game_settings.h"
#include "render/cameras.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/bytes.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "world/display_block.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov {
namespace {

using render::GetLightFlags;
using world::DisplayBlock;
using world::LightBlock;
// 1.0 in 16.16 fixed point, 65536. Brightness, strength and frame time share this scale, while
// positions and ranges are whole world units.
constexpr int32_t kOne = shell::kFixedOne;
// With this matrix a block's or a view's axes are the world's, so offsets in its frame can be read
// straight from world positions.
constexpr shell::Matrix3 kIdentity{kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};

class LightsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
    // Runs before as well as after each test, so state left by other tests in the same program
    // cannot leak in. Resetting the pools is also what disposes of the blocks and lights that
    // tests allocate and do not destroy.
    static void ResetAll() {
        world::ResetDisplayBlockPools();
        render::ResetLights();
        render::ResetSceneRendering();
        render::ResetVisionServices();
        render::ResetFrameRender();
        render::ResetViewTransform();
        shell::ResetFrameTime();
        shell::ResetRandom();
        player::GetPlayerStatus().StatusFlags = 0;
        world::GameState() = world::GameStateRecord{};
        net::GetNetGameSettings() = net::NetGameSettings{};
    }
    // The block comes from the shared pool and is not owned by the caller. Its radius counts
    // towards which lights reach it when it is the block being drawn.
    static DisplayBlock* Block(shell::Vector3 at, int32_t radius = 1000) {
        DisplayBlock* block = world::AllocateDisplayBlock();
        block->ObWorld = at;
        block->ObRadius = radius;
        block->ObMatrix = kIdentity;
        return block;
    }
    // A light of the given reach and brightness on a block of no reach of its own.
    static LightBlock* LightAt(shell::Vector3 at, int32_t radius, int32_t flags = render::kLightFlagMadeHere) {
        // A separate owner for each light keeps the tests clear of the limit on lights per block.
        DisplayBlock* owner = Block(at, 0);
        LightBlock* light = world::AttachLightBlock(owner, nullptr);
        render::SetLightFlags(*light, flags);
        // Collecting reads the light's own position, not its owner's, and no block update runs
        // here to copy it across, so it is set by hand.
        light->LightWorld = at;
        light->LightRange = radius;
        // Brightness and colour must both be non-zero, since a light with either at zero is
        // skipped when lights are collected.
        light->LightBright = kOne;
        light->LightColour[0] = light->LightColour[1] = light->LightColour[2] = 0xFF00;
        return light;
    }
    // Copies the list of pointers, so a result already taken does not change when lights are
    // collected again. The lights themselves are still the shared ones.
    static std::vector<LightBlock*> InRange() {
        const auto lights = render::LightsInRange();
        return {lights.begin(), lights.end()};
    }
    // Adds a view and makes it the active one, which camera lights, view shake and the lamp's
    // target point depend on. It looks along world +z until a test changes the matrix.
    static render::VDB* View(shell::Vector3 camera) {
        render::VDB* view = render::AddActiveVDB();
        view->CameraPosition = camera;
        view->ViewMatrix = kIdentity;
        render::SetActiveVDB(view);
        return view;
    }
};

TEST_F(LightsTest, EachKindIsSetUpFromItsPresets) {
    struct Row {
        int32_t kind, flags, radius, red, green, blue;
        int32_t brightLow, brightHigh;  // the random term's range
    };
    // Equal low and high bounds pin an exact brightness; the others leave room for the random
    // term, as in kind 9, which may fall from 12389 to 16484. Kinds 11 and 12 are valid kinds
    // whose light is all zero, which differs from a kind that attaches nothing.
    const Row rows[] = {
        {1, 4, 15000, 0xFF00, 0x7800, 0, 4 * kOne, 4 * kOne},
        {2, 12, 10000, 0xFF00, 0xE600, 0xC800, kOne - 0x7FFF, kOne},
        {3, 12, 10000, 0xFF00, 0x2000, 0, kOne - 0x7FFF, kOne},
        {4, 5, 5000, 0xFF00, 0xFF00, 0x8000, 0xC000, 0xC000},
        {5, 4, 10000, 0xFF00, 0xC800, 0xFF00, 0, 0},
        {6, 4, 15000, 0xFF00, 0x7800, 0, 4 * kOne, 4 * kOne},
        {7, 12, 5000, 0xFF00, 0x4000, 0xFF00, 0x37334, 0x37334},
        {8, 5, 10000, 0xC800, 0xFF00, 0xFF00, 0x4000, 0x4000},
        {9, 0x200C, 10000, 0xFF00, 0x6E00, 0x3200, 16484 - 4095, 16484},
        {10, 5, 10000, 0xFF00, 0xFF00, 0xFF00, 0x4000, 0x4000},
        {13, 12, 100, 0x5000, 0x8C00, 0xFF00, 500000, 500000 + 0x30D40},
        {11, 0, 0, 0, 0, 0, 0, 0},
        {12, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // A new block for each row, so the light under test is at index 0.
        DisplayBlock* block = Block({10, 20, 30});
        ASSERT_EQ(render::AttachLightOfKind(block, row.kind), 1);
        ASSERT_EQ(block->ObLightCount, 1);
        const LightBlock& light = *block->ObLightList[0];
        EXPECT_EQ(GetLightFlags(light), row.flags);
        EXPECT_EQ(light.LightRange, row.radius);
        EXPECT_EQ(light.LightColour[0], row.red);
        EXPECT_EQ(light.LightColour[1], row.green);
        EXPECT_EQ(light.LightColour[2], row.blue);
        EXPECT_GE(light.LightBright, row.brightLow);
        EXPECT_LE(light.LightBright, row.brightHigh);
        // Compared through the same function because the brightness may be random. Kinds 11 and 12
        // have range 0 and so expect 0 here.
        EXPECT_EQ(light.LightBrightPerRadius, render::BrightnessPerRadius(light.LightBright, light.LightRange));
        world::DestroyDisplayBlock(block);
    }
    // Kinds without presets attach nothing.
    DisplayBlock* block = Block({});
    // Kinds 0 and 14 lie on either side of the table: the result is 0 and the block's list is
    // untouched, whereas kind 11 returns 1 and adds a dark light.
    EXPECT_EQ(render::AttachLightOfKind(block, 0), 0);
    EXPECT_EQ(render::AttachLightOfKind(block, 14), 0);
    EXPECT_EQ(block->ObLightCount, 0);
}

TEST_F(LightsTest, ABlockWithFiftyLightsGetsNoMore) {
    DisplayBlock* block = Block({});
    for (int i = 0; i < world::kMaxLightsPerBlock; ++i) ASSERT_EQ(render::AttachLightOfKind(block, 4), 1);
    // A full block refuses quietly, with 0 from this call and a null pointer from the lamp call,
    // and its count stays at the limit. Callers have to check the result before using the light.
    EXPECT_EQ(render::AttachLightOfKind(block, 4), 0);
    EXPECT_EQ(render::AttachLampLight(block, 12), nullptr);
    EXPECT_EQ(block->ObLightCount, world::kMaxLightsPerBlock);
}

// The second argument selects the lamp's look: 12 gives white at brightness 1.0, and 1 gives twice
// the brightness with blue halved.
TEST_F(LightsTest, LampLightsAreOneFrameAndPlacedByTheirOwner) {
    DisplayBlock* block = Block({});
    LightBlock* white = render::AttachLampLight(block, 12);
    LightBlock* yellow = render::AttachLampLight(block, 1);
    ASSERT_NE(white, nullptr);
    ASSERT_NE(yellow, nullptr);
    EXPECT_EQ(GetLightFlags(*white), 0x10C);
    EXPECT_EQ(white->LightRange, render::kLampRadius);
    EXPECT_EQ(white->LightBright, kOne);
    // Full colour here is 0x10000, slightly above the 0xFF00 that the preset kinds use as their
    // highest value.
    EXPECT_EQ(white->LightColour[2], kOne);
    EXPECT_EQ(yellow->LightBright, 2 * kOne);
    EXPECT_EQ(yellow->LightColour[2], kOne / 2);
    // The owner's placement survives the block's update; the frame's end takes both away.
    white->LightWorld = {5, 6, 7};
    // The block is moved away from the lamp's position, so a lamp that followed its owner would
    // end at (100, 100, 100) and be noticed.
    block->ObWorld = {100, 100, 100};
    render::UpdateDisplayBlockLights(block);
    EXPECT_EQ(white->LightWorld, (shell::Vector3{5, 6, 7}));
    render::ProcessFrameLights();
    EXPECT_EQ(block->ObLightCount, 0);
}

TEST_F(LightsTest, ABurningBlockGetsAFireLightForOneFrameOnly) {
    DisplayBlock* block = Block({1000, 0, 0});
    // The flag stays set for the whole test, so the effect update has to supply a new fire light
    // in every frame.
    block->ObFlagsD = render::kObFlagDBurning;
    render::AttachLightOfKind(block, 4);  // a lasting light stays through the frame's end
    std::vector<int32_t> brightness;
    for (int frame = 0; frame < 4; ++frame) {
        render::UpdateLightEffects();
        // One lasting light and one fire light. If the frame's end failed to remove the fire
        // light, the second pass would find three.
        ASSERT_EQ(block->ObLightCount, 2);
        const LightBlock& fire = *block->ObLightList[1];
        EXPECT_EQ(GetLightFlags(fire), 0x200C);
        EXPECT_EQ(fire.LightWorld, block->ObWorld);
        brightness.push_back(fire.LightBright);
        // Removes only the one-frame light. The lasting one keeps index 0, which is why the fire
        // light is found at index 1 each time.
        render::ProcessFrameLights();
        EXPECT_EQ(block->ObLightCount, 1);
    }
    // The random term makes it flicker.
    EXPECT_FALSE(brightness[0] == brightness[1] && brightness[1] == brightness[2] && brightness[2] == brightness[3]);
}

TEST_F(LightsTest, ALightOfNoReachNeverDivides) {
    // A range of zero or less yields 0 in place of a quotient, so callers need no check of their
    // own before asking.
    EXPECT_EQ(render::BrightnessPerRadius(4 * kOne, 0), 0);
    EXPECT_EQ(render::BrightnessPerRadius(4 * kOne, -5), 0);
    EXPECT_EQ(render::BrightnessPerRadius(4 * kOne, 15000), 1145324);  // 4.0 / 15000 in 16.16, truncated
    // Kind 11 attaches a zeroed light; bringing it up to date leaves it dark.
    DisplayBlock* block = Block({});
    render::AttachLightOfKind(block, 11);
    // The light starts with brightness 0, which would give 0 for any range. Raising it to 1.0
    // leaves the zero range as the only cause of the result.
    block->ObLightList[0]->LightBright = kOne;
    render::UpdateDisplayBlockLights(block);
    EXPECT_EQ(block->ObLightList[0]->LightBrightPerRadius, 0);
}

// ---- Light elements ----

struct StepRow {
    int32_t kind;
    // The strength put into the element before the step; the light's values in the row follow from
    // this one, not from the lowered strength.
    int32_t strength;
    int32_t flags, radius, bright, red, green, blue;
    // What is left once the step has taken off the kind's own multiple of the frame time: four
    // times for kind 1, twice for kind 6, once for kinds 4 and 5.
    int32_t strengthAfter;
    // For example 1.0 over 4000 is 65536 * 65536 / 4000 = 1073741.8, stored as 1073741.
    int32_t perRadius;  // bright / radius in 16.16, truncated
};

TEST_F(LightsTest, ElementsStepByTheirKind) {
    const int32_t f = kOne / 16;
    // A frame of 1/16 is short enough that no row runs out: the weakest start, 1/8, still has 1/16
    // left. An element that ran out would be removed and could not be read.
    shell::SetFrameTimeForTesting(f);
    const StepRow rows[] = {
        // Half strength: half of 15000, plus one.
        {1, kOne, 4, 15000, 4 * kOne, 0, 0xFF00, 0xFF00, kOne - 4 * f, 1145324},
        {1, kOne / 2, 4, 7501, kOne / 4, 0xFF00, 0x7800, 0, kOne / 2 - 4 * f, 143146},
        {4, kOne / 2, 4, 15000, 8 * kOne, 0xFF00, 0x7800, 0, kOne / 2 - f, 2290649},
        {4, kOne / 8, 4, 7501, 4 * kOne, 0xFF00, 0x7800, 0, kOne / 8 - f, 2290343},
        {5, kOne, 0x1004, 15000, 16 * (kOne - kOne / 4), kOne - kOne / 4, kOne, kOne, kOne - f, 3435973},
        {5, kOne / 8, 0x1004, 15000, 0, 0, kOne, kOne, kOne / 8 - f, 0},
        {6, kOne, 0x1004, 4000, kOne, kOne, kOne, kOne, kOne - 2 * f, 1073741},
        {6, kOne / 2, 0x1004, 4000, kOne / 2, 0, kOne / 4, kOne / 2, kOne / 2 - 2 * f, 536870},
    };
    for (const StepRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " strength " << row.strength);
        // Empties the table so that the row's element is at index 0 and the count after the step
        // is 1.
        render::InitialiseLightElements();
        render::AddLightElement(row.kind, {1, 2, 3});
        render::GetLightElement(0)->Strength = row.strength;
        // The light is worked out first and the strength lowered after. Kind 6 at strength 0.5
        // shows it: its brightness is 0.5, while the strength left is 0.5 - 2/16 = 0.375.
        render::StepLightElements();
        ASSERT_EQ(render::NumLightElements(), 1);
        const render::LightElement& e = *render::GetLightElement(0);
        EXPECT_EQ(GetLightFlags(e.Light), row.flags);
        EXPECT_EQ(e.Light.LightRange, row.radius);
        EXPECT_EQ(e.Light.LightBright, row.bright);
        EXPECT_EQ(e.Light.LightColour[0], row.red);
        EXPECT_EQ(e.Light.LightColour[1], row.green);
        EXPECT_EQ(e.Light.LightColour[2], row.blue);
        EXPECT_EQ(e.Light.LightBrightPerRadius, row.perRadius);
        EXPECT_EQ(e.Strength, row.strengthAfter);
    }
}

TEST_F(LightsTest, AGeneratorFlickerIsSeenForExactlyOneFrame) {
    render::AddLightElement(render::kLightElementGenerator, {});
    render::StepLightElements();
    ASSERT_EQ(render::NumLightElements(), 1);
    // The first step leaves the smallest strength above zero, so the light is there for the frame
    // drawn next and the second step removes it whatever the frame time.
    EXPECT_EQ(render::GetLightElement(0)->Strength, 1);
    EXPECT_EQ(render::GetLightElement(0)->Light.LightRange, 6000);
    EXPECT_EQ(render::GetLightElement(0)->Light.LightColour[0], 200 * 255);  // phase 0
    render::StepLightElements();
    EXPECT_EQ(render::NumLightElements(), 0);
}

// Both impact flashes run out in this one step. An element moved into a freed place must still get
// its turn in the same pass, or a spent flash could stay behind. It must not get two turns either:
// the spark would then fall from 1.0 to 0 and vanish.
TEST_F(LightsTest, ARemovedElementsPlaceIsSteppedAgainByTheOneMovedIn) {
    shell::SetFrameTimeForTesting(kOne / 4);
    render::AddLightElement(render::kLightElementImpactFlash, {});  // 1.0 - 4 x 0.25: gone
    render::AddLightElement(render::kLightElementSparkFlash, {7, 0, 0});  // 1.0 - 2 x 0.25: stays
    render::AddLightElement(render::kLightElementImpactFlash, {});
    render::StepLightElements();
    ASSERT_EQ(render::NumLightElements(), 1);
    const render::LightElement& left = *render::GetLightElement(0);
    EXPECT_EQ(left.Kind, render::kLightElementSparkFlash);
    EXPECT_EQ(left.Strength, kOne / 2);  // stepped once, not twice
}

TEST_F(LightsTest, TheElementTableHoldsFiveHundred) {
    // The three calls past the limit have no effect and report nothing.
    for (int i = 0; i < render::kMaxLightElements + 3; ++i) render::AddLightElement(render::kLightElementSparkFlash, {});
    EXPECT_EQ(render::NumLightElements(), render::kMaxLightElements);
    EXPECT_EQ(render::AllocateLightElement(), nullptr);
}

TEST_F(LightsTest, CameraLightsCircleTheViewAndLiveUntilTheNextStep) {
    // The view must be active before the light is added, because the light is placed from the
    // camera's position at that moment, with no step in between.
    View({1000, 2000, 3000});
    render::AddLightElement(render::kLightElementCameraLightA, {});
    const render::LightElement& e = *render::GetLightElement(0);
    // Strength is already zero when the light is added, so it is usable for the current frame and
    // the next step takes it out.
    EXPECT_EQ(e.Strength, 0);
    EXPECT_EQ(e.Light.LightRange, 200);
    EXPECT_EQ(e.Light.LightBright, kOne / 2);
    // Phase 0: u = w = 0, so the offset is (0, 200, 50 + 80).
    EXPECT_EQ(e.Light.LightWorld, (shell::Vector3{1000, 2200, 3130}));
    render::StepLightElements();
    EXPECT_EQ(render::NumLightElements(), 0);
}

TEST_F(LightsTest, AnExplosionAtTheCameraShakesEachAngleWithinItsRange) {
    View({500, 500, 500});
    player::GetPlayerStatus().StatusFlags = player::kPlayerAlive;
    // The smallest possible frame time, so the step takes almost nothing from the explosion's
    // strength.
    shell::SetFrameTimeForTesting(1);
    // The shake is random, so one draw would say little about its limits; fifty are checked
    // against them.
    for (int i = 0; i < 50; ++i) {
        render::InitialiseLightElements();
        render::AddLightElement(render::kLightElementExplosion, {500, 500, 500});
        render::StepLightElements();
        for (int32_t angle : {render::ViewShakeAngles().x, render::ViewShakeAngles().y, render::ViewShakeAngles().z}) {
            // Angles are kept in 0 to 4095 with 4096 to a full turn, so a small negative shake is
            // stored near the top: -64 is held as 4032. The upper half is folded back to negative
            // before the range is checked.
            const int32_t signedAngle = angle >= 2048 ? angle - 4096 : angle;
            EXPECT_GE(signedAngle, -64);
            EXPECT_LE(signedAngle, 63);
            EXPECT_GE(angle, 0);
            EXPECT_LT(angle, 4096);
        }
    }
    // A dead player feels nothing.
    render::ViewShakeAngles() = {};
    // Clears the alive flag while the explosion stays right at the camera, so only the player's
    // state can be what stops the shake.
    player::GetPlayerStatus().StatusFlags = 0;
    render::AddLightElement(render::kLightElementExplosion, {500, 500, 500});
    render::StepLightElements();
    EXPECT_EQ(render::ViewShakeAngles(), (shell::EulerAngles{}));
}

// ---- Saving ----

std::vector<uint8_t> ElementBlock(int32_t size, int32_t count, const std::vector<std::vector<int32_t>>& records) {
    // Size and count are written as given and not worked out from the records, so a test can build
    // a header that disagrees with what follows it.
    shell::ByteWriter out;
    out.I32(world::kSaveBlockLightElements);
    // The size counts the 12-byte header too: one record gives 12 + 68 = 80.
    out.I32(size);
    out.I32(count);
    for (const auto& words : records)
        for (int32_t w : words) out.I32(w);
    return out.Take();
}

// A 17-word element record: kind, the light's 15 words, strength.
std::vector<int32_t> ElementRecord(int32_t kind, int32_t radius, int32_t strength) {
    // Seventeen 32-bit words make the 68 bytes that the block sizes are built from. The order is
    // the saved format, so a word moved here would no longer match what the loader reads.
    return {kind, 4, 2, 1, 2, 3, 0, 0, 0, kOne, radius, 0, 0xFF00, 0xFF00, 0xFF00, 0, strength};
}

TEST_F(LightsTest, ElementsSurviveASaveAndLoad) {
    // ResetAll has no call for the save buffer, so this test empties it at both ends.
    world::ResetSaveBuffer();
    render::SaveLightElements();
    EXPECT_TRUE(world::SaveBufferContents().empty());  // nothing while empty

    render::AddLightElement(render::kLightElementSparkFlash, {1, 2, 3});
    render::AddLightElement(render::kLightElementExplosion, {-4, 5, -6});
    // Stepping first means the lights hold values worked out from strength, and the strengths are
    // no longer the starting ones, so the comparison covers an element in mid-life.
    render::StepLightElements();
    // Copies of the elements, since the table they sit in is emptied and refilled before the
    // comparison.
    std::vector<render::LightElement> before;
    for (int i = 0; i < render::NumLightElements(); ++i) before.push_back(*render::GetLightElement(i));
    render::SaveLightElements();
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    // A 12-byte header and two 68-byte records, 148 bytes.
    ASSERT_EQ(saved.size(), 12u + 2 * 68);
    shell::ByteReader header(saved);
    // Literal numbers are used on purpose of the format: type, total size and count, in that
    // order, must stay readable by existing saves.
    EXPECT_EQ(header.I32(), 16);
    EXPECT_EQ(header.I32(), 2 * 68 + 12);
    EXPECT_EQ(header.I32(), 2);

    render::InitialiseLightElements();
    render::LoadLightElements(saved);
    ASSERT_EQ(render::NumLightElements(), 2);
    for (int i = 0; i < 2; ++i) {
        const render::LightElement& e = *render::GetLightElement(i);
        EXPECT_EQ(e.Kind, before[i].Kind);
        EXPECT_EQ(e.Strength, before[i].Strength);
        EXPECT_EQ(GetLightFlags(e.Light), GetLightFlags(before[i].Light));
        EXPECT_EQ(e.Light.LightWorld, before[i].Light.LightWorld);
        EXPECT_EQ(e.Light.LightRange, before[i].Light.LightRange);
        EXPECT_EQ(e.Light.LightBright, before[i].Light.LightBright);
        EXPECT_EQ(e.Light.LightBrightPerRadius, before[i].Light.LightBrightPerRadius);
    }
    world::ResetSaveBuffer();
}

TEST_F(LightsTest, LoadingChecksTheBlockAndEveryRecord) {
    const auto good = ElementRecord(6, 4000, kOne / 2);
    struct Row {
        const char* what;
        std::vector<uint8_t> block;
        int32_t loaded;
    };
    // The header still declares 80 bytes, but only 76 are present.
    std::vector<uint8_t> truncated = ElementBlock(12 + 68, 1, {good});
    truncated.resize(truncated.size() - 4);
    // A bad header rejects the whole block, while a bad record is dropped alone and the good one
    // after it still loads. In the negative count row the size agrees with the count, 12 - 68 =
    // -56, so a size check alone would accept it; the count has to be tested as well.
    const Row rows[] = {
        {"one good record", ElementBlock(12 + 68, 1, {good}), 1},
        {"size not matching the count", ElementBlock(12 + 68, 2, {good}), 0},
        {"count of 0", ElementBlock(12, 0, {}), 0},
        {"negative count", ElementBlock(12 - 68, -1, {}), 0},
        {"shorter than its size", truncated, 0},
        {"header only", std::vector<uint8_t>(8, 0), 0},
        {"radius 0 dropped", ElementBlock(12 + 2 * 68, 2, {ElementRecord(6, 0, kOne / 2), good}), 1},
        {"negative radius dropped", ElementBlock(12 + 68, 1, {ElementRecord(1, -3, kOne)}), 0},
        {"unknown kind dropped", ElementBlock(12 + 2 * 68, 2, {ElementRecord(2, 4000, kOne), good}), 1},
        {"strength above 1.0 dropped", ElementBlock(12 + 68, 1, {ElementRecord(4, 4000, 3 * kOne)}), 0},
        {"negative strength dropped", ElementBlock(12 + 68, 1, {ElementRecord(4, 4000, -1)}), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from an empty table, because loading adds to the elements already there,
        // as the full-table test shows.
        render::InitialiseLightElements();
        render::LoadLightElements(row.block);
        EXPECT_EQ(render::NumLightElements(), row.loaded);
        // Whatever was loaded steps without dividing by nothing.
        render::StepLightElements();
    }
}

TEST_F(LightsTest, LoadingStopsWhenTheTableIsFull) {
    // Leaves a single free place for three good records: the first fills it and loading goes no
    // further.
    for (int i = 0; i < render::kMaxLightElements - 1; ++i) render::AddLightElement(render::kLightElementSparkFlash, {});
    const auto good = ElementRecord(6, 4000, kOne / 2);
    render::LoadLightElements(ElementBlock(12 + 3 * 68, 3, {good, good, good}));
    EXPECT_EQ(render::NumLightElements(), render::kMaxLightElements);
}

// ---- Lights in range ----

TEST_F(LightsTest, LightsReachABlockWithinBothRadii) {
    // Reach is the sum of both radii, 1000 + 1000 here, and the distance must be strictly less:
    // 1999 is lit and 2000 is not.
    DisplayBlock* drawn = Block({0, 0, 0}, 1000);
    // A quarter turn about y: the block's right axis is the world's -z.
    drawn->ObMatrix = {0, 0, -kOne, 0, kOne, 0, kOne, 0, 0};
    struct Row {
        const char* what;
        shell::Vector3 at;
        int32_t radius;
        bool reaches;
    };
    const Row rows[] = {
        {"inside", {1500, 0, 0}, 1000, true},
        {"just inside", {1999, 0, 0}, 1000, true},
        {"at the sum", {2000, 0, 0}, 1000, false},
        {"far and very bright", {90000, 0, 0}, 5000, false},
    };
    std::vector<LightBlock*> lights;
    for (const Row& row : rows) {
        lights.push_back(LightAt(row.at, row.radius));
        // The lights out of reach are made a thousand times brighter, so the test fails if
        // brightness ever widens the reach.
        lights.back()->LightBright = row.reaches ? kOne : 1000 * kOne;
    }
    render::CollectLightsInRange(drawn);
    const std::vector<LightBlock*> got = InRange();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(std::find(got.begin(), got.end(), lights[i]) != got.end(), rows[i].reaches);
    }
    // The frame position is the offset in the block's frame.
    ASSERT_FALSE(got.empty());
    // The light is 1500 along world +x, which is the turned block's third axis, so the whole
    // offset lands in z.
    EXPECT_EQ(got[0]->LightFrame, (shell::Vector3{0, 0, 1500}));
}

TEST_F(LightsTest, DarkAndFlaggedLightsAreSkipped) {
    DisplayBlock* drawn = Block({0, 0, 0}, 1000);
    LightBlock* dark = LightAt({10, 0, 0}, 1000);
    dark->LightBright = 0;
    LightBlock* black = LightAt({10, 0, 0}, 1000);
    black->LightColour[0] = black->LightColour[1] = black->LightColour[2] = 0;
    // Unlike the dark and black lights, this one is left out only under certain conditions: in
    // vision mode 2, or when the drawn block asks to ignore such lights.
    LightBlock* flagged = LightAt({10, 0, 0}, 1000, render::kLightFlagNotIntensified | render::kLightFlagMadeHere);
    LightBlock* plain = LightAt({10, 0, 0}, 1000);

    render::CollectLightsInRange(drawn);
    EXPECT_EQ(InRange(), (std::vector<LightBlock*>{flagged, plain}));
    render::SetVisionMode(2);
    render::CollectLightsInRange(drawn);
    EXPECT_EQ(InRange(), (std::vector<LightBlock*>{plain}));
    // Back to the normal mode, so that the block's own flag is the only thing left to exclude the
    // light.
    render::SetVisionMode(0);
    drawn->ObFlagsC = render::kObFlagCIgnoresFlaggedLights;
    render::CollectLightsInRange(drawn);
    EXPECT_EQ(InRange(), (std::vector<LightBlock*>{plain}));
}

TEST_F(LightsTest, AMirroredCopyIsLitFromTheMirroredSide) {
    DisplayBlock* drawn = Block({100, 0, 0}, 100);
    LightBlock* light = LightAt({-400, 0, 0}, 100);
    // The mirror value is passed here as well, with the switch off, to show that it has no effect
    // by itself. The two radii add up to 200, so a light 500 away is out of reach.
    render::CollectLightsInRange(drawn, {0, false, -298});
    EXPECT_TRUE(InRange().empty());  // 500 away
    render::CollectLightsInRange(drawn, {0, true, -298});  // x: -298 + 400 - 100 = 2
    EXPECT_EQ(InRange(), (std::vector<LightBlock*>{light}));
    EXPECT_EQ(light->LightFrame, (shell::Vector3{2, 0, 0}));
}

TEST_F(LightsTest, NoMoreThanAHundredLightsAreCollected) {
    DisplayBlock* drawn = Block({0, 0, 0}, 1000);
    // Sixty block lights and sixty elements are all in reach, 120 candidates for 100 places. The
    // blocks' sixty fit, which leaves forty places for elements 0 to 39.
    for (int i = 0; i < 60; ++i) LightAt({i, 0, 0}, 1000);
    for (int i = 0; i < 60; ++i) render::AddLightElement(render::kLightElementSparkFlash, {0, i, 0});
    render::StepLightElements();
    render::CollectLightsInRange(drawn);
    const std::vector<LightBlock*> got = InRange();
    ASSERT_EQ(got.size(), 100u);
    // The blocks' lights come first, then the elements in table order.
    EXPECT_EQ(got[60], &render::GetLightElement(0)->Light);
    EXPECT_EQ(got[99], &render::GetLightElement(39)->Light);
}

TEST_F(LightsTest, TheGatheredLightsFollowLightsAndBlocksThatComeAndGo) {
    DisplayBlock* drawn = Block({0, 0, 0}, 1000);
    LightBlock* first = LightAt({10, 0, 0}, 1000);
    render::CollectLightsInRange(drawn);
    EXPECT_EQ(InRange().size(), 1u);

    // A light attached later in the frame is seen by the next block drawn.
    DisplayBlock* flashing = Block({20, 0, 0}, 0);
    // Attached after a collection has already run, so a list gathered once and kept for the frame
    // would miss it.
    render::AttachLightOfKind(flashing, 2);
    render::CollectLightsInRange(drawn);
    EXPECT_EQ(InRange().size(), 2u);

    // Moving and dimming a light needs no new gathering.
    first->LightWorld = {50000, 0, 0};
    // At 50000 the first light is far beyond the reach of 2000, so only the flashing block's light
    // is left. Position is therefore read at each collection.
    render::CollectLightsInRange(drawn);
    EXPECT_EQ(InRange().size(), 1u);

    // A block destroyed takes its lights with it.
    world::DestroyDisplayBlock(flashing);
    render::CollectLightsInRange(drawn);
    EXPECT_TRUE(InRange().empty());

    // A module's own light (not from the pool) on a new block is gathered too.
    LightBlock moduleLight;
    // This light lives on the test's stack, so the block only points at it and the pool does not
    // own it.
    render::SetLightFlags(moduleLight, render::kLightFlagModule);
    moduleLight.LightBright = kOne;
    moduleLight.LightRange = 1000;
    moduleLight.LightColour[0] = 0xFF00;
    DisplayBlock* module = Block({0, 0, 0}, 0);
    world::AttachLightBlock(module, &moduleLight);
    render::CollectLightsInRange(drawn);
    EXPECT_EQ(InRange(), (std::vector<LightBlock*>{&moduleLight}));
    // The block must go before the function returns. The fixture's reset runs after the local
    // light has ceased to exist, and the block would by then hold a pointer to it.
    world::DestroyDisplayBlock(module);
}

// ---- The shoulder lamp ----

TEST_F(LightsTest, TheLampPointsStraightAheadOfTheCamera) {
    shell::Vector3 point;
    // Without an active view there is no direction to aim in, so the call returns false and the
    // caller must not use the point.
    EXPECT_FALSE(render::GetLampTargetPoint(point));
    render::VDB* view = View({100, 200, 300});
    ASSERT_TRUE(render::GetLampTargetPoint(point));
    // The point lies 6000 units ahead of the camera: 300 + 6000 = 6300 in z.
    EXPECT_EQ(point, (shell::Vector3{100, 200, 6300}));
    // Turned a quarter about y (world to view): the camera looks along world +x.
    view->ViewMatrix = {0, 0, kOne, 0, kOne, 0, -kOne, 0, 0};
    ASSERT_TRUE(render::GetLampTargetPoint(point));
    // The view's forward direction is the third column of the world-to-view matrix, (1, 0, 0)
    // here, giving 100 + 6000 = 6100 in x. Taking the third row would point the lamp along -x.
    EXPECT_EQ(point, (shell::Vector3{6100, 200, 300}));
}

TEST_F(LightsTest, OnlyMarinesToggleTheShoulderLamp) {
    struct Row {
        const char* what;
        int32_t species, networkMode, skirmish, protocol;
        bool toggles;
    };
    // Species is one condition and the kind of game another. In a network game protocol level 2
    // refuses and level 3 allows, while a skirmish allows the lamp at level 0 although its mode is
    // that of a host.
    const Row rows[] = {
        {"marine alone", world::kSpeciesMarine, world::kNetworkModeSinglePlayer, 0, 0, true},
        {"vrask", world::kSpeciesVrask, world::kNetworkModeSinglePlayer, 0, 0, false},
        {"zharkrin", world::kSpeciesZharkrin, world::kNetworkModeSinglePlayer, 0, 0, false},
        {"old network game", world::kSpeciesMarine, world::kNetworkModeClient, 0, 2, false},
        {"network game of level 3", world::kSpeciesMarine, world::kNetworkModeHost, 0, 3, true},
        {"skirmish", world::kSpeciesMarine, world::kNetworkModeHost, 1, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        render::ResetLights();
        world::GameState().Species = row.species;
        world::GameState().NetworkMode = row.networkMode;
        net::GetNetGameSettings().skirmish = row.skirmish;
        net::GetNetGameSettings().NetProtocolLevel = row.protocol;
        render::ToggleShoulderLamp();
        EXPECT_EQ(render::ShoulderLampOn(), row.toggles);
        // A second toggle switches a marine's lamp off again; where toggling is refused the lamp
        // simply stays off, so the same expectation fits every row.
        render::ToggleShoulderLamp();
        EXPECT_FALSE(render::ShoulderLampOn());
    }
}

}  // namespace
}  // namespace kov
