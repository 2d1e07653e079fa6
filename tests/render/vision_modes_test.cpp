// The vision modes: the species keys and their latch, the Zharkrin's cycle, flash and loop sound, the
// overlays each pass asks for, the time counted per mode, and the pacing of releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/level_statistics.h"
#include "frontend/statistics_counters.h"
#include "platform/headless/manual_clock.h"
#include "platform/platform.h"
#include "player/hud_gadgets.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "render/display.h"
#include "render/frustum_clip.h"
#include "render/render_api.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/call_log.h"
#include "shell/core/language.h"
#include "shell/game_console.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

using sound::PlayedSound;

// Runs the per-frame vision passes by hand and checks the mode, tint, flash, counted time, sounds
// and overlays they leave behind. A test sets the species key or the mode, calls a species' pass
// once per simulated frame, then reads the state and the two logs. Sounds and service calls are
// recorded rather than seen or heard, and taking a log also empties it, so a check covers what
// happened since the last taking. The mode, player status, HUD and statistics are global, which is
// why set-up puts them into a known state.
class VisionModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetVisionModes();
        player::ResetPlayerServices();
        // Set after the player reset, since vision time is counted for a living player only.
        player::GetPlayerStatus().StatusFlags |= player::kPlayerAlive;
        player::ResetHUDGadgets();
        player::CreateRootGadget();
        player::RecreateHUDGadget();
        frontend::ResetLevelStatistics();
        sound::StartSoundSystemForTesting();
        sound::SetSoundPlayEnabled(1);
        shell::SetFrameTimeForTesting(kFrameTime);
        shell::EnableServiceCallLog(true);
        // Empties both logs, so that nothing recorded during set-up reaches a test's first check.
        shell::TakeServiceCalls();
        sound::TakeSoundsPlayedForTesting();
    }
    void TearDown() override {
        // Some tests end in a Zharkrin mode with its loop still playing, so it is stopped through
        // its handle before the modes are reset.
        sound::Sound_StopHandle(&VisionLoopSound());
        shell::EnableServiceCallLog(false);
        player::ResetHUDGadgets();
        player::ResetPlayerServices();
        ResetVisionModes();
    }

    static void HoldSpeciesKey(bool held) {
        // A reference into the player's status: one bit is set or cleared and the other requests
        // keep their values.
        uint32_t& flags = player::GetPlayerStatus().RequestFlags;
        flags = held ? (flags | player::kRequestSpeciesKey) : (flags & ~player::kRequestSpeciesKey);
    }
    // Empties the whole service log and keeps the drawing calls in their order. Calls with other
    // names are dropped, so a second use in one test sees later frames alone.
    static std::vector<std::string> Overlays() {
        std::vector<std::string> out;
        for (const std::string& name : shell::TakeServiceCalls())
            if (name.rfind("Draw", 0) == 0) out.push_back(name);
        return out;
    }

    // A sixteenth of a second in fixed point, 4096. It divides evenly, so counted times and flash
    // steps come out exact.
    static constexpr int32_t kFrameTime = shell::kFixedOne / 16;
};

// The marine's and the Vrask's key: one toggle per press; a key held from the start needs a release.
struct LatchCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    int32_t species;
    std::vector<int> held;        // the key on each frame
    std::vector<int32_t> modes;   // the mode after each frame
};

// gtest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const LatchCase& c, std::ostream* os) {
    *os << c.name;
}

class SpeciesKeyLatchTest : public VisionModesTest, public ::testing::WithParamInterface<LatchCase> {};

TEST_P(SpeciesKeyLatchTest, TogglesOncePerPressAfterARelease) {
    const LatchCase& c = GetParam();
    // The loop indexes both lists with one counter, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(c.held.size(), c.modes.size());
    for (size_t frame = 0; frame < c.held.size(); ++frame) {
        // The key is set before the pass because the pass reads it; the mode is checked after each
        // frame, not just at the end.
        HoldSpeciesKey(c.held[frame] != 0);
        if (c.species == world::kSpeciesVrask)
            HandleVraskVisionToggle();
        else
            HandleMarineVisionToggle();
        EXPECT_EQ(VisionMode(), c.modes[frame]) << "frame " << frame;
    }
}

// In MarineHeldFromStart frames 0 to 2 are ignored because no release has been seen, frame 3
// releases, frame 4 switches to mode 2, and frame 5 is the same press and changes nothing. In
// VraskTapEveryOtherFrame the presses on frames 1, 3 and 5 give modes 1, 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, SpeciesKeyLatchTest,
    ::testing::Values(
        LatchCase{"MarineHeldFromStart", world::kSpeciesMarine, {1, 1, 1, 0, 1, 1}, {0, 0, 0, 0, 2, 2}},
        LatchCase{"MarineTwoPresses", world::kSpeciesMarine, {0, 1, 1, 0, 1, 0, 0}, {0, 2, 2, 2, 0, 0, 0}},
        LatchCase{"VraskHeldFromStart", world::kSpeciesVrask, {1, 0, 1, 1, 1}, {0, 0, 1, 1, 1}},
        LatchCase{"VraskTapEveryOtherFrame", world::kSpeciesVrask, {0, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VisionModesTest, TheIntensifierTintsGreenWithItsMessagesAndSounds) {
    // The pass with the key up comes first because a press counts only after a release has been
    // seen.
    HoldSpeciesKey(false);
    HandleMarineVisionToggle();
    HoldSpeciesKey(true);
    HandleMarineVisionToggle();
    EXPECT_EQ(VisionMode(), kVisionIntensifier);
    EXPECT_EQ(VisionTintColour(), kVisionTintIntensifier);
    HoldSpeciesKey(false);
    HandleMarineVisionToggle();
    HoldSpeciesKey(true);
    HandleMarineVisionToggle();
    EXPECT_EQ(VisionMode(), kVisionNormal);
    EXPECT_EQ(VisionTintColour(), kVisionTintNormal);

    // The first message types out with the report's typing sound; the second waits for it.
    EXPECT_EQ(sound::TakeSoundsPlayedForTesting(),
              (std::vector<PlayedSound>{{56, "el"}, {kIntensifierOnSound, "h"}, {kIntensifierOffSound, "h"}}));
    EXPECT_EQ(player::TextReportLines(), (std::vector<std::string>{shell::GetTextString(kIntensifierOnText),
                                                                   shell::GetTextString(kIntensifierOffText)}));
    // The noise is drawn on the frames that start in mode 2: the release frame and the switching-off one.
    EXPECT_EQ(Overlays(), (std::vector<std::string>{"DrawStaticNoiseOverlay", "DrawStaticNoiseOverlay"}));
}

TEST_F(VisionModesTest, ADeadMarineStillSwitchesButItsTimeIsNotCounted) {
    HandleMarineVisionToggle();  // released
    HoldSpeciesKey(true);
    HandleMarineVisionToggle();  // on, alive: mode 0's time counted
    player::GetPlayerStatus().StatusFlags &= ~player::kPlayerAlive;
    // The key is still down from the press above, so these two passes do not toggle; they show
    // that the noise is drawn for a dead player too.
    HandleMarineVisionToggle();
    HandleMarineVisionToggle();
    EXPECT_EQ(VisionMode(), kVisionIntensifier);
    EXPECT_EQ(Overlays(), (std::vector<std::string>{"DrawStaticNoiseOverlay", "DrawStaticNoiseOverlay"}));
    const frontend::LevelStatistics& stats = frontend::GetLevelStatistics();
    // Time goes to the mode in which a pass begins. The pass that switches on still belongs to
    // mode 0, which makes 2 x 4096 = 8192, and the two passes after death add nothing to mode 2.
    EXPECT_EQ(stats.VisionModeTime[kVisionNormal], 2 * kFrameTime);
    EXPECT_EQ(stats.VisionModeTime[kVisionIntensifier], 0);
}

TEST_F(VisionModesTest, TheVraskToggleIsSilentAndDrawsItsOverlayInMode1) {
    HandleVraskVisionToggle();
    HoldSpeciesKey(true);
    // This press begins in mode 0 and draws nothing. The pass after it, with the key still held,
    // begins in mode 1 and gives the single overlay expected below.
    HandleVraskVisionToggle();
    HandleVraskVisionToggle();
    EXPECT_EQ(VisionMode(), kVisionVrask);
    EXPECT_EQ(VisionTintColour(), kVisionTintNormal);
    EXPECT_TRUE(sound::TakeSoundsPlayedForTesting().empty());
    EXPECT_TRUE(player::TextReportLines().empty());
    EXPECT_EQ(Overlays(), (std::vector<std::string>{"DrawVraskVisionOverlay"}));
}

TEST_F(VisionModesTest, FourZharkrinPressesComeBackToNormalEachWithSoundAndFlash) {
    // The step back to normal is listed too, because it gives the same sound and full flash as the
    // others. No release is needed between steps: the key latch belongs to the marine and Vrask
    // passes.
    const int32_t expected[] = {kVisionZharkrinHeat, kVisionZharkrinElectric, kVisionZharkrinTech, kVisionNormal};
    for (int32_t mode : expected) {
        CycleZharkrinVisionMode();
        EXPECT_EQ(VisionMode(), mode);
        // No pass runs between presses, so the flash is still full from the last one; a press sets
        // it to full and does not add to it.
        EXPECT_EQ(VisionFlash(), shell::kFixedOne);
        EXPECT_EQ(sound::TakeSoundsPlayedForTesting(),
                  (std::vector<PlayedSound>{{kZharkrinVisionChangeSound, "h"}}));
    }
    // The other species' modes are not part of the cycle.
    SetVisionMode(kVisionIntensifier);
    CycleZharkrinVisionMode();
    EXPECT_EQ(VisionMode(), kVisionIntensifier);
}

TEST_F(VisionModesTest, TheFlashClearsInAQuarterOfASecond) {
    CycleZharkrinVisionMode();
    sound::TakeSoundsPlayedForTesting();
    shell::TakeServiceCalls();
    // 1/16 s a frame: four frames of tint, then none.
    const int32_t flashAfter[] = {0xC000, 0x8000, 0x4000, 0, 0};
    for (int32_t flash : flashAfter) {
        HandleZharkrinVisionModes();
        EXPECT_EQ(VisionFlash(), flash);
    }
    // The fourth pass ends at zero yet still draws, since it began with 0x4000 left; the fifth
    // begins at zero and draws nothing. The heat mode adds no overlay of its own here.
    EXPECT_EQ(Overlays(), (std::vector<std::string>(4, "DrawScreenTint")));
}

TEST_F(VisionModesTest, TheZharkrinLoopSoundFollowsTheMode) {
    // A mode restored from a save starts its loop on the first pass.
    SetVisionMode(kVisionZharkrinHeat);
    HandleZharkrinVisionModes();
    EXPECT_EQ(sound::TakeSoundsPlayedForTesting(), (std::vector<PlayedSound>{{kZharkrinVisionLoopSound, "elh"}}));
    ASSERT_NE(VisionLoopSound(), sound::kNoSound);
    // The right loop is already playing, so a second pass must not start it again.
    HandleZharkrinVisionModes();
    EXPECT_TRUE(sound::TakeSoundsPlayedForTesting().empty());

    // A handle holding some other sound is stopped and the loop started in its place.
    sound::Sound_Stop(VisionLoopSound());
    // Puts an unrelated sound into the loop's own handle, so a check that the handle is merely in
    // use would not be enough.
    sound::Sound_Play(5, "el", &VisionLoopSound());
    ASSERT_NE(VisionLoopSound(), sound::kNoSound);
    // Drops the record of sound 5, leaving just what the next pass plays.
    sound::TakeSoundsPlayedForTesting();
    HandleZharkrinVisionModes();
    EXPECT_EQ(sound::TakeSoundsPlayedForTesting(), (std::vector<PlayedSound>{{kZharkrinVisionLoopSound, "elh"}}));
    // Must hold before the channel is looked up and dereferenced on the next line.
    ASSERT_NE(VisionLoopSound(), sound::kNoSound);
    EXPECT_EQ(sound::GetSoundChannel(VisionLoopSound())->soundIndex, kZharkrinVisionLoopSound);

    SetVisionMode(kVisionNormal);
    HandleZharkrinVisionModes();
    EXPECT_EQ(VisionLoopSound(), sound::kNoSound);
    EXPECT_TRUE(sound::TakeSoundsPlayedForTesting().empty());

    // The other species' passes stop a loop left playing.
    SetVisionMode(kVisionZharkrinTech);
    HandleZharkrinVisionModes();
    ASSERT_NE(VisionLoopSound(), sound::kNoSound);
    // The mode is still the tech one here; it is the marine's pass that ends the loop, whatever
    // the mode says.
    HandleMarineVisionToggle();
    EXPECT_EQ(VisionLoopSound(), sound::kNoSound);
}

TEST_F(VisionModesTest, TheZharkrinPassDrawsNoiseWhileCloakedAndInvertsInMode5) {
    struct Row {
        int32_t mode;
        bool cloaked;
        std::vector<std::string> overlays;
    };
    // The noise follows the cloak and the inversion follows mode 5, independently of each other.
    // When both apply the noise comes first, so the inversion covers it as well.
    const Row rows[] = {
        {kVisionNormal, false, {}},
        {kVisionNormal, true, {"DrawStaticNoiseOverlay"}},
        {kVisionZharkrinHeat, true, {"DrawStaticNoiseOverlay"}},
        {kVisionZharkrinTech, false, {"DrawInvertScreen"}},
        {kVisionZharkrinTech, true, {"DrawStaticNoiseOverlay", "DrawInvertScreen"}},
    };
    for (const Row& row : rows) {
        // Set directly and not through the cycle, which would raise the flash and add a
        // DrawScreenTint to the lists.
        SetVisionMode(row.mode);
        // Assigned whole rather than combined, so a cloak from the row before does not carry over.
        player::GetPlayerStatus().SpeciesFlags = row.cloaked ? player::kSpeciesCloaked : 0;
        HandleZharkrinVisionModes();
        EXPECT_EQ(Overlays(), row.overlays) << "mode " << row.mode << " cloaked " << row.cloaked;
    }
}

TEST_F(VisionModesTest, TheSpeciesViewPutsTheModesBack) {
    // The cycle raises the flash and the next line leaves a mode other than normal, so the reset
    // has something to undo.
    CycleZharkrinVisionMode();
    SetVisionMode(kVisionIntensifier);
    HandleMarineVisionToggle();
    InitialiseSpeciesView();
    EXPECT_EQ(VisionMode(), kVisionNormal);
    EXPECT_EQ(VisionFlash(), 0);
    EXPECT_EQ(VisionTintColour(), kVisionTintNormal);
    EXPECT_EQ(VisionLoopSound(), sound::kNoSound);
}

TEST_F(VisionModesTest, TheVraskViewHasHalfTheScaleAndTheWidePlanes) {
    // Species and screen size are outside what the fixture resets, so they are saved here and put
    // back at the end.
    const int32_t species = world::GameState().Species;
    const int32_t width = ScreenWidth(), height = ScreenHeight();
    // Two pixels more than 640 x 480, so the truncation shows: half is 321 x 241, and a quarter is
    // 160.5 x 120.5, cut to 160 x 120.
    SetScreenSize(642, 482);
    // Empties the one-record pool, so that the AddActiveVDB below cannot fail because of a record
    // left in use.
    InitialiseVDBs();
    VDB* view = AddActiveVDB();
    ASSERT_NE(view, nullptr);
    struct Row {
        int32_t species, scaleX, scaleY;
        bool wide;
    };
    // The Vrask comes first, so the later rows also prove that the wide planes are switched off
    // again and the scale restored.
    const Row rows[] = {{world::kSpeciesVrask, 160, 120, true},
                        {world::kSpeciesZharkrin, 321, 241, false},
                        {world::kSpeciesMarine, 321, 241, false}};
    for (const Row& r : rows) {
        world::GameState().Species = r.species;
        // The record is not passed in: the call finds it in the pool and writes the scale there,
        // where `view` reads it.
        InitialiseSpeciesView();
        EXPECT_EQ(view->ProjectionScaleX, r.scaleX) << r.species;
        EXPECT_EQ(view->ProjectionScaleY, r.scaleY) << r.species;
        EXPECT_EQ(WideFrustumSelected(), r.wide) << r.species;
    }
    world::GameState().Species = species;
    SetScreenSize(width, height);
    ResetViewTransform();
    ResetFrustumClipping();
}

// Release pacing on a clock that moves only when slept on.
class ReleasePacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetVisionModes();
        // Install hands back the services that were in place, kept for TearDown. They must return
        // before the fixture is destroyed, because the installed pointer refers to its own clock_.
        previous_ = platform::Install(platform::Services{.clock = &clock_});
    }
    void TearDown() override {
        platform::Install(previous_);
        ResetVisionModes();
    }
    platform::ManualClock clock_{5000};
    platform::Services previous_;
};

TEST_F(ReleasePacingTest, TheFirstReleaseWaitsAndLaterOnesOfKind0DoNot) {
    WaitForReleasePacing(0);
    // The clock already stands at 5000, yet the full 100 ms are waited: the first release is not
    // measured from time zero. After that, kind 0 following kind 0 has no delay.
    EXPECT_EQ(clock_.Milliseconds(), 5100u);
    WaitForReleasePacing(0);
    WaitForReleasePacing(0);
    EXPECT_EQ(clock_.Milliseconds(), 5100u);
}

TEST_F(ReleasePacingTest, EachPairOfKindsWaitsItsDelaySinceTheLastRelease) {
    // Rows are the previous kind and columns the new one. The order matters: 3 after 0 waits 100,
    // but 0 after 3 waits 20.
    const int32_t table[5][5] = {{0, 20, 0, 100, 100}, {20, 0, 100, 100, 100}, {0, 100, 0, 20, 100},
                                 {20, 100, 20, 20, 100}, {100, 100, 100, 100, 100}};
    for (int32_t previous = 0; previous < 4; ++previous) {
        for (int32_t kind = 0; kind < 5; ++kind) {
            EXPECT_EQ(ReleasePacingDelay(previous, kind), table[previous][kind]);
            // Makes `previous` the last release. However long this call waits does not matter,
            // since the measurement starts from the moment it ends.
            WaitForReleasePacing(previous);
            // Part of the delay has already passed by itself.
            clock_.Advance(5);
            // Goes back over the 5 ms just added, to the time of the previous release, from which
            // the delay runs.
            const uint32_t start = clock_.Milliseconds() - 5;
            WaitForReleasePacing(kind);
            const uint32_t waited = clock_.Milliseconds() - start;
            // With a delay of 20 the call sleeps the remaining 15, making 20 in all. With a delay
            // of 0 it does not sleep and the 5 already passed remain, hence the maximum.
            EXPECT_EQ(waited, static_cast<uint32_t>(std::max(table[previous][kind], 5))) << previous << "," << kind;
        }
    }
    // Kinds outside the table, above or below, mean no delay and must not be used as an index.
    EXPECT_EQ(ReleasePacingDelay(5, 0), 0);
    EXPECT_EQ(ReleasePacingDelay(0, -1), 0);
}

}  // namespace
}  // namespace kov::render
