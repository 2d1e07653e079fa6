// Placed lights and light-effect controllers made from their set-up records in a small world: zero
// times, fades that carry on from the brightness they reached, flickering, breaking, save blocks, and
// the module lights a controller drives.
#include "objects/placed_lights.h"

#include <gtest/gtest.h>

#include <set>

#include "level/setup_records.h"
#include "net/network_game.h"
#include "objects/debris.h"
#include "objects/light_effects.h"
#include "player/player_damage.h"
#include "player/player_test_seam.h"
#include "shell/shell_test_seam.h"
#include "tests/world/world_builder.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::test::TestShape;
using world::test::TestWorld;

// One in 16.16 fixed point: a whole second where it is a time, full brightness where it is a
// level.
constexpr int32_t kOne = shell::kFixedOne;
constexpr int32_t kFull = kOne;

// The tests hand set-up records to the real creation code, step the behaviour by hand and read the
// result from light_, which the set-up points at. A frame here is an eighth of a second, as four
// of them cover half of a one-second fade.
class PlacedLightTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        RegisterPlacedLightKind();
        RegisterLightFxKind();
        ResetParticlesAndDebris();
        player::ResetPlayerDamage();
        shape_ = world.AddShape(TestShape::Box(100, 100, 100));
        light_ = world::LightBlock{};
        // These flags do not include kLightFxIgnored, so the light effect tests can use the same
        // light as one that a controller drives.
        light_.LightFlags0 = 0x81;
        light_.LightBright = kFull;
        light_.LightWords[0] = kFull;
    }

    // A light switched off, steady, switching by fading over a second each way.
    level::PlacedLightSetup Fading() {
        // Times holds, in order, the lengths of fading in, fading out, being lit and being dark; a
        // fifth entry, set by one test, says how far into the cycle the light starts. Tests change
        // single fields of this record before passing it to Make.
        level::PlacedLightSetup setup;
        setup.ShapeIndex = shape_;
        setup.Light = &light_;
        setup.Integrity = 5;
        setup.Colour[0] = setup.Colour[1] = setup.Colour[2] = 0xff00;
        setup.LightValue = kSwitchFading;
        setup.Times[0] = setup.Times[1] = setup.Times[2] = setup.Times[3] = kOne;
        return setup;
    }
    // Creation can give null, so the light is brought near only when there is a block. Bringing it
    // near gives it the display block that the tests on removal look for.
    world::StrategyBlock* Make(level::PlacedLightSetup setup) {
        world::StrategyBlock* block = TestWorld::Create(60, &setup, shape_);
        if (block != nullptr) MakePlacedLightNear(block);
        return block;
    }
    static void Frames(world::StrategyBlock* block, int n) {
        for (int i = 0; i < n; ++i) PlacedLightBehaviour(block);
    }

    // No shape until SetUp has added the box.
    int32_t shape_ = -1;
    // The light itself belongs to the fixture and is reached through a pointer in the set-up, so
    // its brightness can be read without going through the block.
    world::LightBlock light_;
};

// With all four lengths zero the whole cycle is zero long: taking phases off the elapsed time
// would never finish, and a fade divided by its length would divide by zero. The cycle is expected
// to stay where it began, at time zero.
TEST_F(PlacedLightTest, TimesOfNoLengthNeitherHangTheCycleNorDivideItsFades) {
    level::PlacedLightSetup setup = Fading();
    setup.Times[0] = setup.Times[1] = setup.Times[2] = setup.Times[3] = 0;
    setup.LightType = kCycleCycling;
    setup.Mode = kLightFadingIn;
    setup.OnState = 1;
    world::StrategyBlock* block = Make(setup);
    ASSERT_NE(block, nullptr);
    PlacedLightData* data = GetPlacedLightData(block);
    ASSERT_NE(data, nullptr);
    Frames(block, 3);
    EXPECT_EQ(data->CycleState, kLightFadingIn);
    EXPECT_EQ(data->CycleTime, 0);
    // Switching with no time takes one frame either way.
    HandlePlacedLightRequest(block, 0, 0, nullptr);
    Frames(block, 1);
    EXPECT_EQ(data->SwitchState, kLightOff);
    EXPECT_EQ(light_.LightBright, 0);
    HandlePlacedLightRequest(block, 1, 0, nullptr);
    Frames(block, 1);
    EXPECT_EQ(data->SwitchState, kLightOn);
    EXPECT_EQ(light_.LightBright, kFull);
    // The state is forced because a frame would already have moved it on to off. This takes the
    // brightness calculation straight into a switch-off of zero length, which has to give dark.
    data->SwitchState = kLightSwitchingOff;
    UpdatePlacedLightIntensity(data);
    EXPECT_EQ(light_.LightBright, 0);
}

// Creation already passes over the empty fade-in, so the light is lit before its first frame.
TEST_F(PlacedLightTest, APhaseOfNoLengthIsPassedAndALongFrameKeepsItsPhase) {
    level::PlacedLightSetup setup = Fading();
    setup.Times[0] = 0;     // fading in: none
    setup.Times[2] = kOne;  // lit
    setup.LightType = kCycleCycling;
    setup.Mode = kLightFadingIn;
    setup.OnState = 1;
    world::StrategyBlock* block = Make(setup);
    PlacedLightData* data = GetPlacedLightData(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->CycleState, kLightLit);
    // Ten whole cycles and a quarter second more: the same phase as a quarter second.
    data->CycleTime = 10 * 3 * kOne + kOne / 4;
    // The cycle is 0 + 1 + 1 + 1 = 3 seconds long, so of 30.25 seconds the thirty drop out as ten
    // rounds and 0.25 is left in the lit phase. The call adds no frame time of its own, or the
    // quarter would not come out exactly.
    AdvancePlacedLightCycle(data, block);
    EXPECT_EQ(data->CycleState, kLightLit);
    EXPECT_EQ(data->CycleTime, kOne / 4);
}

// The light starts off, so the fade in begins at zero. What is guarded here is the join: on
// reversal the elapsed part has to be carried over to the other direction, or the light would jump
// to full before it went dark.
TEST_F(PlacedLightTest, AFadeSwitchedBackHalfwayCarriesOnFromTheBrightnessItReached) {
    world::StrategyBlock* block = Make(Fading());
    PlacedLightData* data = GetPlacedLightData(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(light_.LightBright, 0);
    HandlePlacedLightRequest(block, 1, 0, nullptr);
    Frames(block, 4);  // half a second of a one-second fade
    EXPECT_EQ(light_.LightBright, kFull / 2);
    HandlePlacedLightRequest(block, 0, 0, nullptr);
    EXPECT_EQ(data->SwitchState, kLightSwitchingOff);
    std::vector<int32_t> seen;
    // Brightness is noted after each frame, so a jump at the turn would show as a wrong first
    // value and not be hidden by the correct end.
    for (int i = 0; i < 4; ++i) {
        Frames(block, 1);
        seen.push_back(light_.LightBright);
    }
    // Down from a half, an eighth a frame, not from full.
    EXPECT_EQ(seen, (std::vector<int32_t>{3 * kFull / 8, kFull / 4, kFull / 8, 0}));
    EXPECT_EQ(data->SwitchState, kLightOff);
}

// The brightness is drawn anew in each frame, so the test counts over 300 frames instead of
// expecting set values.
TEST_F(PlacedLightTest, AFlickeringLightIsMostlyDarkWithABrightFlashInThree) {
    level::PlacedLightSetup setup = Fading();
    setup.LightType = kCycleFlickering;
    setup.Mode = kLightFlickering;
    setup.OnState = 1;
    world::StrategyBlock* block = Make(setup);
    ASSERT_NE(GetPlacedLightData(block), nullptr);
    int bright = 0;
    int dark = 0;
    std::set<int32_t> values;
    for (int i = 0; i < 300; ++i) {
        Frames(block, 1);
        values.insert(light_.LightBright);
        ASSERT_LE(light_.LightBright, kFull);
        if (light_.LightBright >= kFull / 2) ++bright;
        if (light_.LightBright < kFull / 8) ++dark;
    }
    // A value is either at least a half or below an eighth; nothing may fall between, or the two
    // counts would not add up to 300.
    EXPECT_EQ(bright + dark, 300);
    // One flash in three gives about 100 bright frames, and the bounds of 60 and 140 leave room
    // for chance.
    EXPECT_GT(bright, 60);
    EXPECT_LT(bright, 140);
    // Many different values show that the levels vary and do not just alternate between one bright
    // and one dark.
    EXPECT_GT(values.size(), 50u);
}

// Integrity 21 marks a light that damage cannot break, while the 5 used by Fading marks one it
// can. A request takes another path than damage and can replace the integrity, so it breaks even
// this light.
TEST_F(PlacedLightTest, AnIndestructibleLightSurvivesDamageButARequestForIntegrityNoneBreaksIt) {
    level::PlacedLightSetup setup = Fading();
    setup.Integrity = 21;
    setup.OnState = 1;
    world::StrategyBlock* block = Make(setup);
    PlacedLightData* data = GetPlacedLightData(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(block->BehaviourWord1, 100);
    player::CauseDamageToObject(block, &player::LethalDamageProfile(), kOne, nullptr);
    EXPECT_NE(data->CycleState, kLightBroken);
    // On, parameter bit 0 with integrity 0 in bits 7 up: value (1 << 1) | 1.
    world::RequestBehaviourState(block, 3, nullptr);
    EXPECT_EQ(data->CycleState, kLightBroken);
    EXPECT_EQ(light_.LightBright, 0);
    // Without a broken frame it shatters and goes at the frame's end.
    EXPECT_NE(block->Flags & world::kSBDestroyThisFrame, 0u);
    // Broken, requests change nothing.
    world::RequestBehaviourState(block, 1, nullptr);
    // The light was made switched on, so the off state comes from the breaking, and a later
    // request with the on bit does not undo it.
    EXPECT_EQ(data->SwitchState, kLightOff);
}

// The cycle starts 1.5 seconds in. Fading in takes the first second, which leaves half a second of
// the three-second lit phase.
TEST_F(PlacedLightTest, ACyclingLightSetSteadyAndCyclingAgainKeepsThePhaseItWouldHaveHad) {
    level::PlacedLightSetup setup = Fading();
    setup.Times[0] = kOne;             // fading in
    setup.Times[1] = 2 * kOne;         // fading out
    setup.Times[2] = 3 * kOne;         // lit
    setup.Times[3] = 4 * kOne;         // dark
    setup.Times[4] = kOne + kOne / 2;  // half a second into being lit
    setup.LightType = kCycleCycling;
    setup.Mode = kLightFadingIn;
    setup.OnState = 1;
    world::StrategyBlock* block = Make(setup);
    PlacedLightData* data = GetPlacedLightData(block);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->CycleState, kLightLit);
    ASSERT_EQ(data->CycleTime, kOne / 2);
    HandlePlacedLightRequest(block, 1, 2, nullptr);  // steady
    EXPECT_EQ(data->CycleState, kLightSteady);
    HandlePlacedLightRequest(block, 1, 4, nullptr);  // cycling again
    // No frame runs between the two requests, so the phase the light would have had is the one it
    // left: lit, half a second in.
    AdvancePlacedLightCycle(data, block);
    EXPECT_EQ(data->CycleState, kLightLit);
    EXPECT_EQ(data->CycleTime, kOne / 2);
}

// The damage is lethal and integrity 5 is destructible, so only the client mode keeps the light
// whole here. The breaking is left to the message from the host, which
// ApplyReceivedPlacedLightDestroyed carries out.
TEST_F(PlacedLightTest, ANetworkClientsShotBreaksALightOnlyWhenTheHostSaysSo) {
    world::GameState().NetworkMode = world::kNetworkModeClient;
    world::StrategyBlock* block = Make(Fading());
    PlacedLightData* data = GetPlacedLightData(block);
    ASSERT_NE(data, nullptr);
    player::CauseDamageToObject(block, &player::LethalDamageProfile(), kOne, nullptr);
    EXPECT_NE(data->CycleState, kLightBroken);
    ApplyReceivedPlacedLightDestroyed(block);
    EXPECT_EQ(data->CycleState, kLightBroken);
    // A network game keeps the broken light's block and takes its display block away for good.
    EXPECT_EQ(block->Flags & world::kSBDestroyThisFrame, 0u);
    EXPECT_EQ(block->DisplayPtr, nullptr);
    EXPECT_EQ(block->NearFarManaged, 0);
    // The network mode is global, so it is put back for the tests that follow.
    world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
}

// Removal needs three things together: a network game, the option switched on and a light that can
// be broken. Each row that expects the light to stay lacks exactly one of them.
TEST_F(PlacedLightTest, TheBreakableLightsOptionTakesADestructibleLightOutOfNearAndFar) {
    struct Row {
        int32_t mode;
        int32_t option;
        int32_t integrity;
        bool removed;
    };
    const Row rows[] = {
        {world::kNetworkModeClient, 1, 5, true},
        {world::kNetworkModeHost, 1, 5, true},
        {world::kNetworkModeClient, 0, 5, false},
        {world::kNetworkModeClient, 1, 21, false},  // indestructible
        {world::kNetworkModeSinglePlayer, 1, 5, false},
    };
    for (const Row& r : rows) {
        world::GameState().NetworkMode = r.mode;
        net::GetNetGameSettings().breakableLights = r.option;
        level::PlacedLightSetup setup = Fading();
        setup.Integrity = r.integrity;
        world::StrategyBlock* block = Make(setup);
        ASSERT_NE(block, nullptr);
        ASSERT_NE(block->DisplayPtr, nullptr);
        block->NearFarManaged = 1;  // as the level's placement leaves it
        // The option is acted on by the behaviour and not at creation, so the display block is
        // still there before this call.
        PlacedLightBehaviour(block);
        EXPECT_EQ(block->DisplayPtr == nullptr, r.removed) << r.mode << " " << r.option << " " << r.integrity;
        EXPECT_EQ(block->NearFarManaged == 0, r.removed);
        // Each row makes its own light, and the old one goes first so that rows do not pile up in
        // the world.
        world::DestroyStrategyBlock(block);
    }
    net::GetNetGameSettings().breakableLights = 0;
    world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
}

// The light is saved in the middle of a fade, so both its switch state and the time spent in it
// have values that must survive. The live data is then spoiled, so a load that restored nothing
// would be noticed.
TEST_F(PlacedLightTest, TheSaveBlockBringsBackStatesColoursTimesAndHealth) {
    level::PlacedLightSetup setup = Fading();
    // The load is given only the bytes and no block, so the name set here lets it find this light
    // again.
    setup.Name = world::SBName::FromHalves(0x1234, 0x5678);
    world::StrategyBlock* block = Make(setup);
    PlacedLightData* data = GetPlacedLightData(block);
    ASSERT_NE(data, nullptr);
    HandlePlacedLightRequest(block, 1, 0, nullptr);
    Frames(block, 3);
    HandlePlacedLightRequest(block, 1, 16, nullptr);  // swap the colours
    // A negative value, so the sign has to survive the trip as well.
    data->ColourChange[1] = -77;
    block->Health = 12345;
    world::ResetSaveBuffer();
    SavePlacedLightBehaviour(block);
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(saved.size(), static_cast<size_t>(kPlacedLightSaveSize));
    EXPECT_EQ(CheckPlacedLightSave(saved), nullptr);
    const PlacedLightData before = *data;
    data->SwitchState = kLightOff;
    data->SwitchTime = 0;
    data->ColourChange[1] = 0;
    block->Health = 1;
    EXPECT_EQ(LoadPlacedLightBehaviour(saved), 1);
    EXPECT_EQ(data->SwitchState, before.SwitchState);
    EXPECT_EQ(data->SwitchTime, before.SwitchTime);
    EXPECT_EQ(data->ColourChange[1], -77);
    EXPECT_EQ(block->Health, 12345);
    // A block cut short, or one whose state no light has, is refused.
    std::vector<uint8_t> bad = saved;
    // The length is still right, so it is the check of the state's value that has to refuse this
    // block, and the load must report 0 for it.
    bad[28] = 9;
    EXPECT_NE(CheckPlacedLightSave(bad), nullptr);
    EXPECT_EQ(LoadPlacedLightBehaviour(bad), 0);
    EXPECT_NE(CheckPlacedLightSave(std::span(saved).first(40)), nullptr);
}

// ---- Light effects ----

class LightFxTest : public PlacedLightTest {
protected:
    // The values go in as type, starting state and then the four times. The controller has no
    // shape and so is given a display block by hand, linked both ways. Two lights hang on it:
    // light_, which the controller drives, and kept_, a copy carrying kLightFxIgnored and a
    // brightness of 4242 that would show at once if it were touched.
    world::StrategyBlock* Make(int32_t type, int32_t state, int32_t brighten, int32_t darken, int32_t lit,
                               int32_t dark) {
        level::LightFxSetup setup;
        setup.Values[0] = type;
        setup.Values[1] = state;
        setup.Values[2] = brighten;
        setup.Values[3] = darken;
        setup.Values[4] = lit;
        setup.Values[5] = dark;
        world::StrategyBlock* block = TestWorld::Create(51, &setup, -1);
        block->DisplayPtr = world::AllocateDisplayBlock();
        block->DisplayPtr->SBptr = block;
        world::AttachLightBlock(block->DisplayPtr, &light_);
        kept_ = light_;
        kept_.LightFlags0 |= kLightFxIgnored;
        kept_.LightBright = 4242;
        world::AttachLightBlock(block->DisplayPtr, &kept_);
        return block;
    }
    world::LightBlock kept_;
};

// Progress runs from 0 to 1 within each state. Half of the brightening is done when the switch
// comes, so the darkening starts at 1 - 0.5 = 0.5 and the brightness goes on from where it was.
TEST_F(LightFxTest, AFadeSwitchedOffHalfwayTakesOnlyTheMirroredPartOfTheDarkening) {
    world::StrategyBlock* block = Make(kLightFxSwitchableFade, kLightFxDark, kOne, kOne, kOne, kOne);
    LightFxData* data = GetLightFxData(block);
    ASSERT_NE(data, nullptr);
    world::RequestBehaviourState(block, 1, nullptr);
    EXPECT_EQ(data->State, kLightFxBrightening);
    for (int i = 0; i < 4; ++i) LightFxBehaviour(block);
    EXPECT_EQ(light_.LightBright, kFull / 2);
    world::RequestBehaviourState(block, 0, nullptr);
    EXPECT_EQ(data->State, kLightFxDarkening);
    EXPECT_EQ(data->Progress, kOne / 2);
    int frames = 0;
    // The bound of 20 frames lets the test fail instead of hanging if the darkening never ends.
    while (data->State == kLightFxDarkening && frames < 20) {
        LightFxBehaviour(block);
        ++frames;
    }
    EXPECT_EQ(data->State, kLightFxDark);
    // From 0.5 in steps of 0.125 the fourth frame lands exactly on 1.0, which does not yet end the
    // state.
    EXPECT_EQ(frames, 5);  // the fifth step passes 1.0
    EXPECT_EQ(light_.LightBright, 0);
    // The light flagged 0x40 keeps its own brightness throughout.
    EXPECT_EQ(kept_.LightBright, 4242);
}

// Times of zero are raised to 10, a tiny part of a second that one frame more than covers. The
// time left over does not run on through further states, so each frame moves the pulse by exactly
// one.
TEST_F(LightFxTest, APulseWithTimesOfNoneInTheLevelSwitchesEveryFrame) {
    world::StrategyBlock* block = Make(kLightFxPulsing, kLightFxLit, 0, 0, 0, 0);
    LightFxData* data = GetLightFxData(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Times[0], 10);
    std::vector<int32_t> states;
    for (int i = 0; i < 4; ++i) {
        LightFxBehaviour(block);
        states.push_back(data->State);
    }
    EXPECT_EQ(states,
              (std::vector<int32_t>{kLightFxDarkening, kLightFxDark, kLightFxBrightening, kLightFxLit}));
}

// The set-up asks for lit, but a flicker that is on starts in its flickering state. After the
// switch-off the light has to be dark from the first frame, although the times are a second long,
// and several frames are run because a flicker still going could be dark in one of them by chance.
TEST_F(LightFxTest, ASwitchedOffFlickerKeepsItsLightsDark) {
    world::StrategyBlock* block = Make(kLightFxSwitchableFlicker, kLightFxLit, kOne, kOne, kOne, kOne);
    LightFxData* data = GetLightFxData(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->State, kLightFxFlickering);
    world::RequestBehaviourState(block, 0, nullptr);
    for (int i = 0; i < 5; ++i) {
        LightFxBehaviour(block);
        EXPECT_EQ(light_.LightBright, 0);
    }
    EXPECT_EQ(kept_.LightBright, 4242);
}

}  // namespace
}  // namespace kov::objects
