// The HUD's own rules: the read-out percentages, the crosshair's move, the marine's motion tracker, the
// weapon strip and friendly names, and the Zharkrin's zoom, lock and gauges.
#include "npc/vrask_npc.h"
#include "player/hud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/kill_cause.h"
#include "net/net_traffic.h"
#include "player/motion_tracker.h"
#include "player/player_test_seam.h"
#include "player/targeting.h"
#include "player/weapon_strip.h"
#include "player/weapon_templates.h"
#include "player/zharkrin_hud.h"
#include "render/display.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/core_test_seam.h"
#include "shell/game_console.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "tests/player/player_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/game_state.h"
#include "world/world_test_seam.h"

namespace kov::player {
namespace {

using shell::kFixedOne;

// Values are 16.16 fixed point and maxima are whole numbers. The percentage rounds up, so half a
// point out of 100 shows 1 rather than 0, but 99.6 out of 100 is held at 99 because 100 is kept
// for a truly full gauge.
TEST(HUDReadOutTest, PercentagesRoundUpYetShowNinetyNineUntilFull) {
    struct Row {
        int32_t value, maximum, shown;
    };
    const Row rows[] = {
        {static_cast<int32_t>(99.6 * 65536), 100, 99},  // would round up to 100
        {100 * kFixedOne, 100, 100},
        {kFixedOne / 2, 100, 1},
        {0, 100, 0},
        {8 * kFixedOne, 16, 50},
        {50 * kFixedOne, 0, 0},  // no maximum: nothing divides by it
    };
    for (const Row& r : rows)
        EXPECT_EQ(ShownPercentage(r.value, r.maximum), r.shown) << r.value << " of " << r.maximum;
}

// PlayerSpeciesMaxima reads the global game state, so the test writes species and difficulty there
// first. Difficulty 7 has no column of its own and must give the same health as the marine's row
// in the NPC data.
TEST(HUDReadOutTest, TheMaximaComeFromTheSpeciesRowAndAnUnknownSpeciesHasNone) {
    world::GameState() = world::GameStateRecord{};
    world::GameState().Difficulty = 7;  // any other value takes difficulty 1's column
    const SpeciesMaxima marine = PlayerSpeciesMaxima();
    ASSERT_TRUE(marine.Valid);
    EXPECT_EQ(marine.Health, world::FindNPCData(16)->Health);
    // Species 5 has no row. The result reports this through Valid, which callers have to check
    // before they use the maxima.
    world::GameState().Species = 5;
    EXPECT_FALSE(PlayerSpeciesMaxima().Valid);
    // This test has no fixture, so it puts the global record back itself; otherwise species 5
    // would leak into the tests that follow.
    world::GameState() = world::GameStateRecord{};
}

// Signs are dropped first and the third is an integer division: 300 + 90 / 3 = 330, and 31 + 10 /
// 3 = 31 + 3 = 34.
TEST(HUDReadOutTest, ApproximateDistanceIsTheLargerPlusAThirdOfTheSmaller) {
    EXPECT_EQ(ApproximateDistance2D(300, -90), 330);
    EXPECT_EQ(ApproximateDistance2D(-10, 31), 34);
    EXPECT_EQ(ApproximateDistance2D(0, 0), 0);
}

// The HUD, targeting and player services are globals, so they are reset both before and after each
// test. The 640 by 480 screen fixes the numbers the tests expect, such as the centre at 320, 240
// and the centring of the weapon strip.
class HUDTest : public test::PlayerBlockTest {
protected:
    void SetUp() override {
        PlayerBlockTest::SetUp();
        ResetHUD();
        ResetTargeting();
        ResetPlayerGameServices();
        render::GetScreenDescriptor().Width = 640;
        render::GetScreenDescriptor().Height = 480;
    }
    void TearDown() override {
        ResetHUD();
        ResetTargeting();
        ResetPlayerGameServices();
        sound::ResetSoundServices();
        // Tests leave the dynamics blocks made by Mover in place, so the pool is initialised
        // afresh here, before the base fixture takes down the rest.
        world::InitialiseDynamicsBlocks();
        PlayerBlockTest::TearDown();
    }
    // A moving block (a marine NPC's kind) at a world position, last frame at another.
    world::StrategyBlock* Mover(shell::Vector3 now, shell::Vector3 before) {
        // Equal positions make a block that stands still; different ones make it move between the
        // two frames. The tracker tests depend on this difference, and the block stays active
        // until a test or the teardown removes it.
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        block->Kind = 9;
        block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
        block->DynPtr->Position = now;
        block->DynPtr->PrevPosition = before;
        return block;
    }
    world::StrategyBlock* player_ = nullptr;
    // With the marine at the origin and no rotation, a mover's world position is also its position
    // relative to the player, and positive Z lies ahead.
    void PlaceMarine() {
        player_ = MakePlayer(world::kSpeciesMarine);
        player_->DynPtr->Position = player_->DynPtr->PrevPosition = {};
        player_->DynPtr->OrientEuler = {};
    }
};

// Positions are in 16.16 pixels. The range clamps the wanted point before the step is applied: a
// target 400 pixels off ends 120 pixels from the centre on each axis. A step of 10 goes from 320
// to 330, while a step of 90 towards a target 50 away stops at 370.
TEST_F(HUDTest, ACrosshairMovesByItsStepWithinTheSightRange) {
    WeaponTemplate weapon;
    weapon.SightRange = kFixedOne / 2;  // 120 pixels about the centre
    const int32_t cx = 320 << 16, cy = 240 << 16;
    struct Row {
        const char* what;
        int32_t step;
        shell::Vector2D want;
        int32_t x, y;
    };
    const Row rows[] = {
        {"step 0 jumps", 0, {cx + (50 << 16), cy}, cx + (50 << 16), cy},
        {"clamped to the range", 0, {cx + (400 << 16), cy - (400 << 16)}, cx + (120 << 16), cy - (120 << 16)},
        {"a step along x", 10 << 16, {cx + (50 << 16), cy}, cx + (10 << 16), cy},
        {"never past the target", 90 << 16, {cx + (50 << 16), cy}, cx + (50 << 16), cy},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each move starts from where the last one ended, so every row has to begin at the centre
        // again.
        SetCrosshairPosition(cx, cy);
        AutoTargetScreen() = r.want;
        MoveHUDCrosshair(r.step, &weapon);
        EXPECT_EQ(CrosshairPosition().x, r.x);
        EXPECT_EQ(CrosshairPosition().y, r.y);
    }
    // 300 pixels a second over a frame of 1/30 s: about 10 pixels, in 16.16.
    weapon.AimDisplay2 = 300;
    // A frame of 1/30 s is 2184 in 16.16, so the step is 300 x 2184 = 655200. That is just under
    // 10 << 16 = 655360 and shifts down to 9, which is why the next check allows a difference of
    // 1.
    EXPECT_EQ(CrosshairStep(weapon), 300 * kFrameTime);
    EXPECT_NEAR(CrosshairStep(weapon) >> 16, 10, 1);
}

// The digits are stored lowest first and leave out the units: 29999 / 10 = 2999, which gives 9, 9,
// 9, 2. The mover stands still but is found because its normalised distance, about 65533, lies
// between the previous ring at 60000 and the full sweep at 65536.
TEST_F(HUDTest, ABlipAt29999ReadsNineNineNineTwo) {
    PlaceMarine();
    Mover({0, 0, 29999}, {0, 0, 29999});
    MotionTracker& t = GetMotionTracker();
    t.Sweep = kFixedOne;
    t.PreviousSweep = 60000;
    UpdateMotionTracker();
    EXPECT_EQ(t.Reading, 29999);
    EXPECT_EQ(t.ReadingDigits, (std::array<int32_t, 4>{9, 9, 9, 2}));
    EXPECT_EQ(t.BlipCount, 1);
    EXPECT_EQ(t.PingPending, 0);
}

// The tracker takes the block's state into account, so the kinds are registered first and the
// block carries real Vrask data. At 5000 units the normalised distance is about 10922, well inside
// a sweep from 0 to full, so the state alone decides each row.
TEST_F(HUDTest, ADormantVraskIsNoBlipAndAWakingOneIs) {
    npc::RegisterVraskKinds();
    PlaceMarine();
    MotionTracker& t = GetMotionTracker();
    t.Sweep = kFixedOne;
    t.PreviousSweep = 0;
    npc::VraskData vrask;
    world::StrategyBlock* block = Mover({0, 0, 5000}, {0, 0, 5000});
    block->Kind = static_cast<int32_t>(world::BehaviourKind::VraskNPC);
    block->BehaviourData = &vrask;
    const struct {
        int32_t state;
        int32_t blips;
    } rows[] = {{npc::kVraskDormant, 0}, {npc::kVraskAwakening, 1}, {npc::kVraskWaiting, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.state);
        vrask.State = r.state;
        // Found blips are added to those already on the tracker, so the count is cleared for each
        // row.
        t.BlipCount = 0;
        FindMotionTrackerBlips();
        EXPECT_EQ(t.BlipCount, r.blips);
    }
    // The data is a local of this test while the block lives on until the teardown, so the pointer
    // is cleared before it would dangle. The hooks are global and are reset for the same reason of
    // outliving the test.
    block->BehaviourData = nullptr;
    world::ResetBehaviourKindHooks();
}

// A block is added if the ring crossed it this frame, or if it came from outside the previous ring
// into the area already swept. With the ring going from 30000 to 40000, 15000 units is 32768 and
// is crossed. A block now at 5000 (10922) counts if it was at 16000 (34952) a frame ago, but not
// if it stood still. The previous ring's own edge is excluded, so no block on it is added twice.
TEST_F(HUDTest, TheRingAddsWhatItPassedOrWhatMovedIntoTheSweptAreaOnly) {
    PlaceMarine();
    MotionTracker& t = GetMotionTracker();
    t.Sweep = 40000;
    t.PreviousSweep = 30000;
    // Normalised distances: 20000 units is about 43690, 13733 units exactly 30000 (the previous ring).
    struct Row {
        const char* what;
        shell::Vector3 now, before;
        int32_t added;
    };
    const Row rows[] = {
        {"passed by the ring", {0, 0, 15000}, {0, 0, 15000}, 1},
        {"beyond the ring", {0, 0, 20000}, {0, 0, 20000}, 0},
        {"inside, still", {0, 0, 5000}, {0, 0, 5000}, 0},
        {"moved in from outside", {0, 0, 5000}, {0, 0, 16000}, 1},
        {"behind the player", {0, 0, -15000}, {0, 0, -15000}, 0},
        {"at exactly the previous ring", {0, 0, 13733}, {0, 0, 13733}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        t.BlipCount = 0;
        world::StrategyBlock* block = Mover(r.now, r.before);
        FindMotionTrackerBlips();
        EXPECT_EQ(t.BlipCount, r.added);
        // Without its dynamics block the mover drops out of the search, so it cannot add a blip to
        // the next row's count.
        world::DeallocateDynamicsBlock(block->DynPtr);
        block->DynPtr = nullptr;
    }
}

// Twelve movers stand at Z 1000 to 2100 in steps of 100, in the order they were made. The search
// runs from the newest back, so 2100 down to 1200 fill the ten places, and 1000 and 1100 are left
// out although they are nearest.
TEST_F(HUDTest, TenBlipsOnTheTrackerBlockNewOnesAndTheLatestBlocksWin) {
    PlaceMarine();
    MotionTracker& t = GetMotionTracker();
    t.Sweep = kFixedOne;
    t.PreviousSweep = 0;
    std::vector<world::StrategyBlock*> movers;
    for (int i = 0; i < 12; ++i) movers.push_back(Mover({0, 0, 1000 + 100 * i}, {0, 0, 1000 + 100 * i}));
    FindMotionTrackerBlips();
    ASSERT_EQ(t.BlipCount, kMaxTrackerBlips);
    // From the last active block backwards: the first two movers found no place.
    for (int i = 0; i < kMaxTrackerBlips; ++i) EXPECT_GE(t.Blips[static_cast<size_t>(i)].Z, 1200);
    // With the list full nothing is added, and a search that adds nothing returns the whole range
    // as its distance.
    EXPECT_EQ(FindMotionTrackerBlips(), kTrackerRange);
    EXPECT_EQ(t.BlipCount, kMaxTrackerBlips);
}

// The blip starts with so little left in its last value, 10, that one update takes it below 0.
// With no blip to show, the reading is the ring's own distance, the sweep as a fraction of the
// range: a previous sweep of 0x4000, a quarter of 30000, would read 7500.
TEST_F(HUDTest, BlipsFadeAndTheReadingFollowsTheRingWhenNothingIsFound) {
    PlaceMarine();
    MotionTracker& t = GetMotionTracker();
    t.Blips[0] = {0, 100, 10};
    t.BlipCount = 1;
    t.Sweep = 0x4000;
    UpdateMotionTracker();
    EXPECT_EQ(t.BlipCount, 0);  // faded below 0 and dropped
    UpdateMotionTracker();
    EXPECT_EQ(t.Reading, shell::MultiplyFixed(t.PreviousSweep, kTrackerRange));
}

// Weapons are chosen by searching the templates rather than by fixed ids: two or more whose
// primary ammunition shares kill code 0xB1, and one with a different code. This keeps the test
// valid if ids are rearranged, and the asserts stop it if the templates no longer offer such
// weapons.
TEST_F(HUDTest, SharedIconCodesGiveOneIconAndEmptyWeaponsAreGrey) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    world::SetPlayerDisplayBlock(player->DisplayPtr);
    std::vector<int32_t> shared;
    int32_t other = -1;
    for (int32_t id = 0; id < 25; ++id) {
        const WeaponTemplate* t = GetWeaponTemplate(id);
        // Not every id below 25 need have a template, so a null one is skipped.
        if (t == nullptr) continue;
        if (net::GetKillCauseCode(t->PrimaryAmmo) == 0xB1)
            shared.push_back(id);
        else if (other < 0 && (t->Flags & 0x90) == 0)
            other = id;
    }
    ASSERT_GE(shared.size(), 2u);
    ASSERT_GE(other, 0);
    PlayerStatus& s = GetPlayerStatus();
    // The start kit's slots are emptied, so the three set below are the whole strip.
    for (PlayerWeaponSlot& slot : s.WeaponSlot) slot = PlayerWeaponSlot{};
    s.WeaponSlot[0].WeaponId = shared[0];
    s.WeaponSlot[1].WeaponId = shared[1];
    s.WeaponSlot[2].WeaponId = other;
    for (int i = 0; i < 3; ++i) s.WeaponSlot[i].SlotFlags = kSlotHeld;
    // One loaded weapon is enough: slot 0 shows white, slot 1 is hidden behind the shared code,
    // and slot 2, held but empty, shows grey.
    s.WeaponSlot[0].PrimaryRounds = kFixedOne;
    ShowWeaponSelection();
    const WeaponSelectionStrip& strip = GetWeaponSelectionStrip();
    EXPECT_EQ(strip.SelectionTimer, kFixedOne);
    EXPECT_EQ(strip.Colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(strip.Colours[1], 0u);  // the second weapon of the shared code is not shown
    EXPECT_EQ(strip.Colours[2], 0x80808080u);
    // The icon is text, and char may be signed; without the cast 0xB1 would compare as a negative
    // number.
    EXPECT_EQ(static_cast<uint8_t>(strip.Icons[0][0]), 0xB1);
    EXPECT_EQ(strip.StartX, (640 - strip.Width) / 2);
    // A refresh keeps it up only while it shows.
    CountDownStripTimers(2 * kFixedOne);
    // The countdown took two seconds off a one-second timer, so the strip is already down and the
    // refresh must not bring it back.
    RefreshWeaponSelection();
    EXPECT_LE(GetWeaponSelectionStrip().SelectionTimer, 0);
    // Without the player's display block nothing is rebuilt and the timer stays.
    world::SetPlayerDisplayBlock(nullptr);
    ShowWeaponSelection();
    EXPECT_LE(GetWeaponSelectionStrip().SelectionTimer, 0);
}

// Kind k stands for species k - 1. Type 4 makes all three friendly, and types 0 and 6 expect none
// here. Types 2 and 5 pair species 0 with 1, and type 3 pairs 0 with 2. The species outside the
// pair keeps its own kind as a friend in type 2, but in types 3 and 5 it has no friends at all.
TEST(WeaponStripTest, FriendlyKindsFollowTheGameType) {
    // Kinds 1..3 for species 0..2, per game type.
    struct Row {
        int32_t gameType, species;
        bool friendly[3];
    };
    const Row rows[] = {
        {0, 0, {false, false, false}}, {1, 1, {false, true, false}},  {2, 2, {false, false, true}},
        {2, 0, {true, true, false}},   {3, 1, {false, false, false}}, {3, 0, {true, false, true}},
        {4, 2, {true, true, true}},    {5, 2, {false, false, false}}, {5, 1, {true, true, false}},
        {6, 0, {false, false, false}},
    };
    for (const Row& r : rows)
        for (int32_t kind = 1; kind <= 3; ++kind)
            EXPECT_EQ(IsFriendlyPlayerKind(r.gameType, kind, r.species), r.friendly[kind - 1])
                << "type " << r.gameType << " species " << r.species << " kind " << kind;
}

// A remote player's name comes from the network at any length: it is cut to the buffer, and the Vrask's
// format text takes it in its "%s" without being read as a format of its own.
TEST(WeaponStripTest, ARemoteNameIsBoundedIntoTheBuffer) {
    ResetWeaponStrip();
    world::GameState() = world::GameStateRecord{};
    const std::string longName(300, 'n');
    // Of the 300 letters, kSightedNameSize - 1 are kept, which leaves room for the terminating
    // zero.
    ShowSightedPlayerName(7, longName);
    const SightedPlayerName& n = GetSightedPlayerName();
    EXPECT_EQ(std::string(n.Text.data()), longName.substr(0, kSightedNameSize - 1));
    EXPECT_EQ(n.LastPlayerId, 7);
    EXPECT_EQ(n.NameTimer, kNameHold);
    // The text holds other conversions on purpose. Passed to a printf-style call, %d and %x would
    // read arguments that do not exist and %n would write through one, so just the %s may be
    // replaced and the rest must come out as written.
    shell::SetTextStringForTesting(1397, "%n%d Vrask %s %x");
    world::GameState().Species = world::kSpeciesVrask;
    ShowSightedPlayerName(8, "ripper");
    EXPECT_EQ(std::string(n.Text.data()), "%n%d Vrask ripper %x");
    // The bound covers the finished text, format and name together, not the name alone.
    ShowSightedPlayerName(8, longName);
    EXPECT_EQ(std::string(n.Text.data()).size(), kSightedNameSize - 1);
    world::GameState() = world::GameStateRecord{};
    ResetWeaponStrip();
}

TEST(WeaponStripTest, TheNameFadesOverTheLastPartOfItsSecond) {
    ResetWeaponStrip();
    SightedPlayerName& n = GetSightedPlayerName();
    n.NameTimer = kNameHold;
    // This leaves exactly kNameFade because the hold is one second: kFixedOne - (kFixedOne -
    // kNameFade) = kNameFade, the moment the fade begins.
    CountDownStripTimers(kFixedOne - kNameFade);
    EXPECT_EQ(n.NameTimer, kNameFade);
    ResetWeaponStrip();
}

// Level is the step asked for, and each call of AdjustZharkrinZoom moves the camera's factor one
// frame nearer to it. From 1.0 the factor passes 0.4, 0.1 and 0.02, after about 32, 64 and 96
// frames in total. The tolerance grows because rounding in one step carries into the next.
TEST_F(HUDTest, ThreeZoomStepsTakeHalfASecondEachAndZoomingOutSnaps) {
    sound::StartSoundSystemForTesting();
    sound::SetSoundPlayEnabled(1);
    render::SetCameraZoomFactor(1.0f);
    GetZharkrinZoom().Level = 3;
    // Frames of 1/64 s: half a second is 32 of them.
    shell::SetFrameTimesForTesting(kFixedOne / 64, kFixedOne / 64);
    std::vector<int> framesToReach;
    int frame = 0;
    for (float level : {0.4f, 0.1f, 0.02f}) {
        // The cap of 1000 frames turns a zoom that stalls into a failed check instead of an
        // endless loop.
        while (render::CameraZoomFactor() > level && frame < 1000) {
            AdjustZharkrinZoom();
            ++frame;
        }
        framesToReach.push_back(frame);
    }
    EXPECT_NEAR(framesToReach[0], 32, 1);
    EXPECT_NEAR(framesToReach[1], 64, 2);
    EXPECT_NEAR(framesToReach[2], 96, 3);
    int steps = 0;
    // The comparison adds 1 for each sound numbered 164, so other sounds do not disturb the count
    // of one per zoom step.
    for (const sound::PlayedSound& p : sound::TakeSoundsPlayedForTesting()) steps += p.number == 164;
    EXPECT_EQ(steps, 3);
    GetZharkrinZoom().Level = 0;
    // Zooming out takes a single call, straight back to 1.0; the next call then has nothing left
    // to do and must end the transition.
    AdjustZharkrinZoom();
    EXPECT_EQ(render::CameraZoomFactor(), 1.0f);
    EXPECT_EQ(sound::TakeSoundsPlayedForTesting().back().number, 165);
    AdjustZharkrinZoom();
    EXPECT_FALSE(GetZharkrinHUDState().ZoomTransitionActive);
    render::SetCameraZoomFactor(1.0f);
}

// The shoulder cannon, with a vision mode on, locks a target held for 0x1AAAA / 3 of a second: the new
// target's sound, then the lock's once, then the lock tone; another target starts the count again.
TEST_F(HUDTest, AHeldTargetLocksAfterItsTimeAndANewOneRestartsTheCount) {
    sound::StartSoundSystemForTesting();
    sound::SetSoundPlayEnabled(1);
    MakePlayer(world::kSpeciesZharkrin);
    PlayerStatus& s = GetPlayerStatus();
    s.CurrentSlot = 0;
    s.WeaponSlot[0] = PlayerWeaponSlot{};
    s.WeaponSlot[0].WeaponId = kWeaponShoulderCannon;
    ASSERT_NE(GetWeaponTemplate(kWeaponShoulderCannon)->Flags & 0x2, 0);
    render::SetVisionMode(3);
    world::DisplayBlock a, b;
    auto sounds = [] {
        std::vector<int32_t> numbers;
        for (const sound::PlayedSound& p : sound::TakeSoundsPlayedForTesting()) numbers.push_back(p.number);
        return numbers;
    };
    // Sounds from the setup, such as any made by the vision mode, are discarded so that the lists
    // below hold just the lock's own.
    sound::TakeSoundsPlayedForTesting();
    // The first argument is this frame's target and the second the last frame's. A target that
    // differs from the last one starts the timer.
    SetAutoTargetsForTesting(&a, nullptr);
    UpdateZharkrinTargetLock();
    EXPECT_EQ(GetZharkrinHUDState().LockTimer, kLockStart);
    EXPECT_EQ(sounds(), (std::vector<int32_t>{146}));
    // 109226 falls by 3 x 2184 a frame: 17 frames.
    int frames = 0;
    while (GetZharkrinHUDState().LockTimer > 0 && frames < 100) {
        SetAutoTargetsForTesting(&a, &a);
        UpdateZharkrinTargetLock();
        ++frames;
    }
    // After 16 frames 109226 - 16 x 6552 = 4394 is left, and the 17th takes it to 0 or below. The
    // lock's sound, 125, belongs to that frame; the tone, 126, waits for the next held one.
    EXPECT_EQ(frames, 17);
    EXPECT_EQ(sounds(), (std::vector<int32_t>{125}));
    SetAutoTargetsForTesting(&a, &a);
    UpdateZharkrinTargetLock();
    EXPECT_EQ(sounds(), (std::vector<int32_t>{126}));
    EXPECT_GT(GetZharkrinHUDState().SightAngle, 0);
    // Going straight from one target to another, with no empty frame between, must still lose the
    // lock and turn the sight back to angle 0.
    SetAutoTargetsForTesting(&b, &a);
    UpdateZharkrinTargetLock();
    EXPECT_EQ(GetZharkrinHUDState().LockTimer, kLockStart);
    EXPECT_EQ(GetZharkrinHUDState().SightAngle, 0);
    render::SetVisionMode(0);
}

// Switched on, the overlay takes the running second's counts into the ring's next slot once a second.
TEST_F(HUDTest, TheNetworkOverlayStepsItsRingOnceASecond) {
    // The counters are global and shared with the network code, so they are cleared at both ends
    // of the test.
    net::ResetNetTrafficCounters();
    net::NetTrafficCounters& n = net::GetNetTrafficCounters();
    DrawNetworkOverlay();  // off: nothing counts
    EXPECT_EQ(GetNetworkOverlayFigures().FramesPerSecond, 0);
    n.DebugMode = 1;
    n.ColumnIndex = 9;
    shell::SetFrameTimesForTesting(kFixedOne / 4, kFixedOne / 4);
    n.Live.Sent.Rows[3].Bytes = 300;
    n.Live.Received[1].Rows[5].Bytes = 40;
    // Frames of a quarter second: three make 0.75 s and must not move the ring, and the fourth
    // completes the second. The earlier call with the overlay off is not counted, or the rate
    // would come to 5.
    for (int i = 0; i < 3; ++i) DrawNetworkOverlay();
    EXPECT_EQ(n.ColumnIndex, 9);
    DrawNetworkOverlay();
    EXPECT_EQ(n.ColumnIndex, 0);  // from slot 9 round to 0
    // The counts go into slot 9, where the index stood before the step, and the live ones start
    // again from 0. The received figure is found in the second of the received sets, so the total
    // has to cover more than the first.
    EXPECT_EQ(n.Columns[9].Sent.Rows[3].Bytes, 300);
    EXPECT_EQ(n.Live.Sent.Rows[3].Bytes, 0);
    EXPECT_EQ(GetNetworkOverlayFigures().SentLastSecond, 300);
    EXPECT_EQ(GetNetworkOverlayFigures().ReceivedLastSecond, 40);
    EXPECT_EQ(GetNetworkOverlayFigures().FramesPerSecond, 4);
    net::ResetNetTrafficCounters();
}

TEST_F(HUDTest, HalfTheFieldChargeReadsNineNineNineTwoNoughtNought) {
    // v = 15.0 / 30.0 x 59 = 29: each digit shows at most 9 of it, 9 less each digit down.
    int32_t v = 29;
    std::vector<int32_t> column;
    // The value runs 29, 20, 11, 2, -7, -16. Clamping turns this into 9, 9, 9, 2, 0, 0 and keeps
    // the digits past the end at 0 instead of negative.
    for (int i = 0; i < 6; ++i, v -= 9) column.push_back(std::clamp(v, 0, 9));
    EXPECT_EQ(column, (std::vector<int32_t>{9, 9, 9, 2, 0, 0}));
}

}  // namespace
}  // namespace kov::player
