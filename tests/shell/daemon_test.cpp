/*
 * Runs the daemon list and the value daemons built on it with chosen time steps, then compares the
 * order of updates and the values shown after each frame. A started daemon is linked into a global
 * list; UpdateDaemons records the step and runs the linked daemons, and the value daemons move by
 * their rate times that step. Since the list is global, the fixture resets it around every test,
 * and the table loops that build active daemons reset it per row. The last tests take the step
 * from a manual clock, where the clock must advance and UpdateFrameCounter run before
 * RunDaemonsForFrame.
 */
#include "shell/daemon.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "platform/headless/manual_clock.h"
#include "platform/platform.h"
#include "shell/core/frametime.h"

namespace kov::shell {
namespace {

// Times, rates and exact values are 16.16 fixed point, so 65536 stands for one second, one unit a
// second or one unit.
constexpr int32_t kOne = 65536;
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kQuarter = 0x4000;
constexpr int32_t kSixteenth = 4096;
// 65536 / 60 is 1092.27, rounded down, so sixty such frames add up to 65520, slightly less than a
// second.
constexpr int32_t k60Hz = 1092;

class Daemons : public ::testing::Test {
protected:
    void SetUp() override { ResetDaemons(); }
    void TearDown() override { ResetDaemons(); }
};

// Records its id when updated and runs an optional action.
class ScriptedDaemon : public Daemon {
public:
    // The log is not owned and must outlive the daemon, so the tests declare it first. With start
    // true the daemon is in the list as soon as it is built.
    ScriptedDaemon(int id, std::vector<int>* log, bool start = true) : Daemon(start), id_(id), log_(log) {}

    void Update() override {
        // The action may destroy this daemon, so nothing of it is touched after the call.
        const std::function<void()> action = onUpdate;
        // The id is logged before the action runs, so a daemon that destroys itself still appears
        // in the log.
        log_->push_back(id_);
        if (action) action();
    }

    std::function<void()> onUpdate;

private:
    int id_;
    std::vector<int>* log_;
};

// A linear value that just advances.
class MovingDaemon : public LinearValueDaemon {
public:
    using LinearValueDaemon::LinearValueDaemon;
    // The step comes from the running pass, so a test moves this daemon just by calling
    // UpdateDaemons.
    void Update() override { Advance(DaemonTimeStep()); }
};

// ---- The list --------------------------------------------------------------------------------------------------

TEST_F(Daemons, StartStopAndDestructionKeepTheListExact) {
    std::vector<int> log;
    ScriptedDaemon a(0, &log, false);
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(ActiveDaemonCount(), 0);

    a.Start();
    a.Start();  // already active: no second link
    EXPECT_TRUE(a.IsActive());
    EXPECT_EQ(ActiveDaemonCount(), 1);
    {
        // Started after a, b is linked in front of it, so the pass runs 1 and then 0.
        ScriptedDaemon b(1, &log);
        EXPECT_EQ(ActiveDaemonCount(), 2);
        UpdateDaemons(kSixteenth);
        EXPECT_EQ(log, (std::vector<int>{1, 0})) << "head insertion";
    }
    EXPECT_EQ(ActiveDaemonCount(), 1) << "destruction unlinks";

    a.SetActive(false);
    // Stopping a daemon that is already out of the list has no effect, just as a second Start has
    // none.
    a.Stop();
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(ActiveDaemonCount(), 0);
    a.SetActive(true);
    EXPECT_EQ(ActiveDaemonCount(), 1);

    log.clear();
    UpdateDaemons(kSixteenth);
    EXPECT_EQ(log, (std::vector<int>{0}));
    // The step stays readable after the pass, while the current daemon goes back to null.
    EXPECT_EQ(DaemonTimeStep(), kSixteenth);
    EXPECT_EQ(CurrentDaemon(), nullptr);

    // A reset unlinks the daemons without destroying them, and a can be started again afterwards.
    ResetDaemons();
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(ActiveDaemonCount(), 0);
    a.Start();
    EXPECT_EQ(ActiveDaemonCount(), 1);
}

// Four daemons 0..3 started in order, so a pass runs 3, 2, 1, 0. In the first frame one of them runs an
// action; the second frame shows what the list became.
struct ListCase {
    const char* what;
    // Index of the daemon that runs the action, or -1 for none.
    int actor;
    // Gets the whole set, so that an action can stop, start or destroy any of the daemons, its own
    // included.
    std::function<void(std::vector<std::unique_ptr<ScriptedDaemon>>&)> action;
    std::vector<int> firstFrame;
    std::vector<int> secondFrame;
};

// A daemon that leaves the list before its turn is skipped in the same pass. One that is started
// goes to the head, which the pass has already left behind, so it waits for the next frame. When 2
// stops and restarts 1, the first frame runs 3, 2, 0 and the second 1, 3, 2, 0.
TEST_F(Daemons, StartingAndStoppingDuringAPass) {
    using Set = std::vector<std::unique_ptr<ScriptedDaemon>>;
    // Stopping the next two is a separate case because the pass has to move on past both, from 3
    // straight to 0. Stopping every daemon ends the pass after the one that did it.
    const ListCase cases[] = {
        {"nothing happens", -1, nullptr, {3, 2, 1, 0}, {3, 2, 1, 0}},
        {"stopping the next daemon skips it", 2, [](Set& d) { d[1]->Stop(); }, {3, 2, 0}, {3, 2, 0}},
        {"stopping the last daemon from the head", 3, [](Set& d) { d[0]->Stop(); }, {3, 2, 1}, {3, 2, 1}},
        {"stopping the next two", 3, [](Set& d) { d[2]->Stop(), d[1]->Stop(); }, {3, 0}, {3, 0}},
        {"stopping itself", 2, [](Set& d) { d[2]->Stop(); }, {3, 2, 1, 0}, {3, 1, 0}},
        {"stopping one already updated", 1, [](Set& d) { d[3]->Stop(); }, {3, 2, 1, 0}, {2, 1, 0}},
        {"stopping every daemon", 3, [](Set& d) { for (auto& x : d) x->Stop(); }, {3}, {}},
        {"a started daemon waits for the next frame", 2, [](Set& d) { d[4]->Start(); }, {3, 2, 1, 0},
         {4, 3, 2, 1, 0}},
        {"the next daemon stopped and restarted goes to the head", 2,
         [](Set& d) { d[1]->Stop(), d[1]->Start(); }, {3, 2, 0}, {1, 3, 2, 0}},
        {"stopping and restarting itself", 2, [](Set& d) { d[2]->Stop(), d[2]->Start(); }, {3, 2, 1, 0},
         {2, 3, 1, 0}},
        {"starting an active daemon changes nothing", 2, [](Set& d) { d[0]->Start(); }, {3, 2, 1, 0},
         {3, 2, 1, 0}},
        {"destroying the next daemon", 2, [](Set& d) { d[1].reset(); }, {3, 2, 0}, {3, 2, 0}},
        {"destroying itself", 2, [](Set& d) { d[2].reset(); }, {3, 2, 1, 0}, {3, 1, 0}},
        {"the last daemon destroys the first", 0, [](Set& d) { d[3].reset(); }, {3, 2, 1, 0}, {2, 1, 0}},
        {"a nested pass does nothing", 1, [](Set&) { UpdateDaemons(kOne); }, {3, 2, 1, 0}, {3, 2, 1, 0}},
    };
    for (const ListCase& c : cases) {
        ResetDaemons();
        std::vector<int> log;
        // Declared after the log, so the daemons are destroyed before the log they point to.
        Set d;
        // Daemon 4 is created but not started; it is there for the row that starts one during the
        // pass.
        for (int i = 0; i < 5; ++i) d.push_back(std::make_unique<ScriptedDaemon>(i, &log, i < 4));
        // The check keeps the row without an actor from indexing with -1. The references stay
        // valid, as both d and c outlive the pass.
        if (c.actor >= 0) d[c.actor]->onUpdate = [&d, &c] { c.action(d); };

        UpdateDaemons(kSixteenth);
        EXPECT_EQ(log, c.firstFrame) << c.what;
        EXPECT_EQ(CurrentDaemon(), nullptr) << c.what;
        // The nested pass asks for a step of a whole second, so this also shows that it leaves the
        // outer step alone.
        EXPECT_EQ(DaemonTimeStep(), kSixteenth) << c.what;

        // The second frame must show just the list that the action left, so the action may not run
        // again. Entries that were destroyed are null.
        for (auto& x : d) {
            if (x) x->onUpdate = nullptr;
        }
        log.clear();
        UpdateDaemons(kSixteenth);
        EXPECT_EQ(log, c.secondFrame) << c.what;
        // The count is checked apart from the log, to catch a list size that no longer agrees with
        // the daemons that ran.
        EXPECT_EQ(ActiveDaemonCount(), static_cast<int32_t>(c.secondFrame.size())) << c.what;
    }
}

TEST_F(Daemons, TheRunningDaemonIsRecordedUntilItIsDestroyed) {
    std::vector<int> log;
    auto a = std::make_unique<ScriptedDaemon>(0, &log);
    ScriptedDaemon b(1, &log);
    const Daemon* seenByB = nullptr;
    // Starts as something other than null, so the null expected later proves that the action ran
    // and saw the record cleared.
    const Daemon* afterDestruction = &b;
    b.onUpdate = [&] { seenByB = CurrentDaemon(); };
    a->onUpdate = [&] {
        // Destroys the daemon whose update is running. The current daemon must become null at
        // once, not at the end of the pass, or it would point to a dead object.
        a.reset();
        afterDestruction = CurrentDaemon();
    };
    UpdateDaemons(kSixteenth);
    EXPECT_EQ(log, (std::vector<int>{1, 0}));
    EXPECT_EQ(seenByB, &b);
    EXPECT_EQ(afterDestruction, nullptr);
    EXPECT_EQ(ActiveDaemonCount(), 1);
}

// ---- Linear values -----------------------------------------------------------------------------------------------

TEST_F(Daemons, LinearValueAdvanceAndSetters) {
    // value and shown are whole numbers; rate, time and value16 are fixed point. 1.5 a second for
    // one second gives 98304, shown as 1. A rate of -1 for a time of 1 is a tiny negative product,
    // which rounds down to -1 in fixed point but is shown as 0. Near the 32-bit limits the sum is
    // held and does not wrap.
    const struct {
        const char* what;
        int32_t value, rate, time;
        int32_t value16, shown;
    } cases[] = {
        {"1.5 a second for a second", 0, 3 * kOne / 2, kOne, 98304, 1},
        {"negative values truncate towards zero", 0, -3 * kOne / 2, kOne, -98304, -1},
        {"the product rounds towards minus infinity", 0, -1, 1, -1, 0},
        {"half a second", 10, 8 * kOne, kHalf, 14 * kOne, 14},
        {"the sum holds at the 32-bit limit", 32767, INT32_MAX, kHalf, INT32_MAX, 32767},
        {"and at the lower limit", -32768, INT32_MIN, kHalf, INT32_MIN, -32768},
    };
    for (const auto& c : cases) {
        // Created inactive, because Advance is called directly with the time of the row and no
        // pass is needed.
        MovingDaemon d(c.value, c.rate, false);
        // The product just fits 32 bits for values from -32768 to 32767; -32768 gives INT32_MIN
        // exactly.
        EXPECT_EQ(d.GetValueFixed(), c.value * kOne) << c.what;
        EXPECT_EQ(d.Advance(c.time), c.shown) << c.what;
        EXPECT_EQ(d.GetValueFixed(), c.value16) << c.what;
        EXPECT_EQ(d.GetValue(), c.shown) << c.what;
    }

    MovingDaemon d(0, 0, true);
    d.SetValueFixed(-98304);
    EXPECT_EQ(d.GetValue(), -1);
    d.SetValueInt(-3);
    EXPECT_EQ(d.GetValueFixed(), -3 * kOne);
    // Called through the base class, the setter must still end in the fixed-point value of the
    // linear daemon.
    static_cast<ValueDaemon&>(d).SetValue(7);
    EXPECT_EQ(d.GetValueFixed(), 7 * kOne) << "SetValue goes through SetValueInt";
    d.SetRate(2 * kOne);
    EXPECT_EQ(d.GetRate(), 2 * kOne);
    // A rate of 2 for a quarter second adds 0.5 to 7.
    UpdateDaemons(kQuarter);
    EXPECT_EQ(d.GetValueFixed(), 7 * kOne + kOne / 2);
}

// ---- Bouncing values ------------------------------------------------------------------------------------------

TEST_F(Daemons, BouncingValueSteps) {
    // An overshoot is mirrored at the limit and the direction turns: 8 + 4 is 12, two past 10,
    // which becomes 8. With a step of 50 in a range of 10, the mirrored value -30 is itself
    // outside and is held at 0; the next step goes from 0 to -50, mirrors to 50 and is held at 10.
    const struct {
        const char* what;
        int32_t lower, upper, rate, time;
        std::vector<int32_t> values;
        bool headingUp;
        int32_t rate16;
    } cases[] = {
        {"12 is reflected at 10", 0, 10, 8 * kOne, kHalf, {4, 8, 8}, false, -8 * kOne},
        {"and at 0 on the way back", 0, 10, 8 * kOne, kHalf, {4, 8, 8, 4, 0, 4, 8, 8}, false, -8 * kOne},
        {"fractional overshoots", 0, 10, 3 * kOne, kOne, {3, 6, 9, 8, 5, 2, 1, 4}, true, 3 * kOne},
        {"negative limits", -5, 5, 4 * kOne, kOne, {-1, 3, 3, -1, -5, -1, 3, 3}, false, -4 * kOne},
        {"values truncate towards zero", -5, 5, 3 * kOne / 2, kOne, {-3, -2, 0, 1, 2, 4, 4, 3}, false,
         -3 * kOne / 2},
        {"a negative rate heads for the lower limit", 0, 10, -8 * kOne, kHalf, {4, 8, 8}, false, -8 * kOne},
        {"a step longer than the range stays within the limits", 0, 10, 100 * kOne, kHalf, {0, 10, 0, 10},
         true, 100 * kOne},
        {"a 60 Hz frame", 0, 1, kOne, k60Hz, {0}, true, kOne},
    };
    for (const auto& c : cases) {
        ResetDaemons();
        BouncingValueDaemon d(c.lower, c.upper, c.rate, true);
        EXPECT_EQ(d.GetValue(), c.lower) << c.what;
        // Starts at the lower limit heading up, in the row with a negative rate as well, whose
        // values match those of the row with the positive one.
        EXPECT_TRUE(d.IsHeadingUp()) << c.what;
        EXPECT_EQ(d.GetLowerLimit(), c.lower) << c.what;
        EXPECT_EQ(d.GetUpperLimit(), c.upper) << c.what;
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.values.size(); ++i) {
            UpdateDaemons(c.time);
            seen.push_back(d.GetValue());
        }
        EXPECT_EQ(seen, c.values) << c.what;
        EXPECT_EQ(d.IsHeadingUp(), c.headingUp) << c.what;
        EXPECT_EQ(d.GetRate(), c.rate16) << c.what;
        // Reaching a limit turns the value round and never stops the daemon in these rows.
        EXPECT_TRUE(d.IsActive()) << c.what;
    }
}

// At 37 units a second, the ten-second step covers 370 units in a range of 10, while the shortest
// step moves the value by a tiny fraction.
TEST_F(Daemons, BouncingValueStaysWithinItsLimitsAtAnyFrameTime) {
    const int32_t times[] = {1, k60Hz, kSixteenth, kQuarter, kHalf, kOne, 10 * kOne};
    for (int32_t time : times) {
        ResetDaemons();
        BouncingValueDaemon d(-3, 7, 37 * kOne, true);
        for (int frame = 0; frame < 500; ++frame) {
            UpdateDaemons(time);
            // The fixed-point value is checked because the whole one would hide a small overshoot:
            // -3.5 is shown as -3. ASSERT ends the test at the first bad frame instead of
            // reporting thousands.
            ASSERT_GE(d.GetValueFixed(), -3 * kOne) << time << " frame " << frame;
            ASSERT_LE(d.GetValueFixed(), 7 * kOne) << time << " frame " << frame;
        }
    }
}

// ---- Target daemons -------------------------------------------------------------------------------------------

struct TargetCase {
    const char* what;
    int32_t value, target;
    // Fixed-point units a second in 64 bits: four times the full distance of 65535 units does not
    // fit in 32.
    int64_t speed;
    int32_t time;
    std::vector<int32_t> values;  // after each frame; the daemon stops with the last
};

// The speed is four times the distance, so any distance takes a quarter second. From 0 to 100 it
// is 400 a second, 25 for each sixteenth. A 60 Hz frame moves 6.665, so 15 frames reach 99.98,
// shown as 99, and the 16th is held at 100.
TEST_F(Daemons, TargetDaemonReachesItsTargetInAQuarterSecond) {
    const TargetCase cases[] = {
        {"0 to 100 in sixteenths", 0, 100, 400LL * kOne, kSixteenth, {25, 50, 75, 100}},
        {"0 to 100 in eighths", 0, 100, 400LL * kOne, 2 * kSixteenth, {50, 100}},
        {"a quarter-second frame lands at once", 0, 100, 400LL * kOne, kQuarter, {100}},
        {"a half-second frame lands at once", 0, 100, 400LL * kOne, kHalf, {100}},
        {"downwards", 100, 0, -400LL * kOne, kSixteenth, {75, 50, 25, 0}},
        {"values truncate towards zero", -3, 3, 24LL * kOne, kSixteenth, {-1, 0, 1, 3}},
        {"60 Hz frames", 0, 100, 400LL * kOne, k60Hz,
         {6, 13, 19, 26, 33, 39, 46, 53, 59, 66, 73, 79, 86, 93, 99, 100}},
        // Speeds beyond 32 bits: a 32-bit speed overflowed (or a 32-bit distance wrapped and the value
        // ran the wrong way).
        {"0 to 10000", 0, 10000, 40000LL * kOne, kSixteenth, {2500, 5000, 7500, 10000}},
        {"0 to -10000", 0, -10000, -40000LL * kOne, kSixteenth, {-2500, -5000, -7500, -10000}},
        {"-30000 to 30000", -30000, 30000, 240000LL * kOne, kSixteenth, {-15000, 0, 15000, 30000}},
        {"the whole range down", 32767, -32768, -4LL * 65535 * kOne, kSixteenth, {16383, 0, -16384, -32768}},
        {"the whole range up in one frame", -32768, 32767, 4LL * 65535 * kOne, kHalf, {32767}},
        {"the whole range at 60 Hz", -32768, 32767, 4LL * 65535 * kOne, 4 * k60Hz,
         {-15296, 2175, 19647, 32767}},
    };
    for (const TargetCase& c : cases) {
        ResetDaemons();
        TargetDaemon d(c.value, c.target);
        EXPECT_TRUE(d.IsActive()) << c.what;
        EXPECT_EQ(d.GetSpeed(), c.speed) << c.what;
        // The speed is set at once, but the rate stays 0 until the daemon is updated.
        EXPECT_EQ(d.GetRate(), 0) << c.what;
        EXPECT_EQ(d.GetTarget(), c.target) << c.what;
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.values.size(); ++i) {
            // Checked before each frame, so a daemon that stops too early fails even if its values
            // look right.
            EXPECT_TRUE(d.IsActive()) << c.what << " frame " << i;
            UpdateDaemons(c.time);
            seen.push_back(d.GetValue());
        }
        EXPECT_EQ(seen, c.values) << c.what;
        EXPECT_FALSE(d.IsActive()) << c.what;
        // Landing must be exact in fixed point, with no fraction left over from the steps.
        EXPECT_EQ(d.GetValueFixed(), c.target * kOne) << c.what;
        EXPECT_EQ(d.GetRate(), 0) << c.what;
    }
}

TEST_F(Daemons, TargetDaemonAtItsTargetIsInactive) {
    TargetDaemon d(42, 42);
    EXPECT_FALSE(d.IsActive());
    EXPECT_EQ(d.GetSpeed(), 0);
    d.SetTarget(42);
    EXPECT_FALSE(d.IsActive());
    d.SetTarget(50);
    EXPECT_TRUE(d.IsActive());
    // The distance of 8 times four gives 32 units a second.
    EXPECT_EQ(d.GetSpeed(), 32LL * kOne);
    // No frame has run, so the value is still 42 and the daemon has nowhere to go.
    d.SetTarget(42);
    EXPECT_FALSE(d.IsActive()) << "back at the value";
}

// Changes made between frames: each row starts with a daemon from 0 to 100 after one sixteenth (25).
TEST_F(Daemons, TargetDaemonChangedOnTheWay) {
    // A new target sets a new speed from the current value: from 25 to -75 is -100, so -400 a
    // second. A new value keeps the speed at first. Set to 150, past the target, the daemon still
    // reports +400, but the next frame takes four times the remaining -50 and moves by -12.5,
    // shown as 137, 125, 112 and 100.
    const struct {
        const char* what;
        std::function<void(TargetDaemon&)> change;
        bool active;
        int64_t speed;
        std::vector<int32_t> values;  // after each further frame of a sixteenth
    } cases[] = {
        {"a new target is reached in a quarter second from here",
         [](TargetDaemon& d) { d.SetTarget(-75); }, true, -400LL * kOne, {0, -25, -50, -75}},
        {"a far target", [](TargetDaemon& d) { d.SetTarget(20025); }, true, 80000LL * kOne,
         {5025, 10025, 15025, 20025}},
        {"the target set to the value stops it", [](TargetDaemon& d) { d.SetTarget(25); }, false, 0, {25}},
        {"the value set to the target stops it", [](TargetDaemon& d) { d.SetValueInt(100); }, false,
         400LL * kOne, {100}},
        {"the value set short of the target keeps the speed", [](TargetDaemon& d) { d.SetValueInt(50); },
         true, 400LL * kOne, {75, 100}},
        {"through SetValue too", [](TargetDaemon& d) { static_cast<ValueDaemon&>(d).SetValue(50); }, true,
         400LL * kOne, {75, 100}},
        {"a fraction below the target keeps it running",
         [](TargetDaemon& d) { d.SetValueFixed(99 * kOne + kOne / 2); }, true, 400LL * kOne, {100}},
        {"a fraction above the target shows the target and stops",
         [](TargetDaemon& d) { d.SetValueFixed(100 * kOne + kOne / 2); }, false, 400LL * kOne, {100}},
        // The speed still heads up; kept, the value would run away from the target for ever.
        {"the value set past the target comes back", [](TargetDaemon& d) { d.SetValueInt(150); }, true,
         400LL * kOne, {137, 125, 112, 100}},
    };
    for (const auto& c : cases) {
        ResetDaemons();
        TargetDaemon d(0, 100);
        UpdateDaemons(kSixteenth);
        ASSERT_EQ(d.GetValue(), 25) << c.what;
        // After one frame the rate has taken over the speed. These are ASSERTs because the rows
        // mean nothing from another starting point.
        ASSERT_EQ(d.GetRate(), 400 * kOne) << c.what;
        c.change(d);
        EXPECT_EQ(d.IsActive(), c.active) << c.what;
        EXPECT_EQ(d.GetSpeed(), c.speed) << c.what;
        std::vector<int32_t> seen;
        // No frame is run for a stopped daemon; the value it shows right after the change is the
        // result.
        if (!c.active) {
            seen.push_back(d.GetValue());
        } else {
            for (size_t i = 0; i < c.values.size(); ++i) {
                UpdateDaemons(kSixteenth);
                seen.push_back(d.GetValue());
            }
        }
        EXPECT_EQ(seen, c.values) << c.what;
        EXPECT_FALSE(d.IsActive()) << c.what;
        // A daemon stopped by setting its value may rest at a fraction, such as 100.5 for the
        // target 100, so the exact comparison is left to those that ran.
        if (c.active) {
            EXPECT_EQ(d.GetValueFixed(), d.GetTarget() * kOne) << c.what;
        }
    }
}

// ---- Fixed-rate target daemons ----------------------------------------------------------------------------------

TEST_F(Daemons, FixedRateTargetDaemonSteps) {
    // speed may have either sign; its size is used, and rate holds the sign that leads to the
    // target. A last step that is too long is held: 8 + 4 would be 12 and becomes 10. At the
    // largest speed one second takes -32768 to just below zero, shown as 0, and the next second
    // lands.
    const struct {
        const char* what;
        int32_t value, target, speed, rate, time;
        std::vector<int32_t> values;  // the daemon stops with the last
    } cases[] = {
        {"up in half seconds", 0, 10, 8 * kOne, 8 * kOne, kHalf, {4, 8, 10}},
        {"down in half seconds", 10, 0, 8 * kOne, -8 * kOne, kHalf, {6, 2, 0}},
        {"a step equal to the distance lands", 0, 10, 10 * kOne, 10 * kOne, kOne, {10}},
        {"a negative speed counts by its size", 0, 10, -8 * kOne, 8 * kOne, kHalf, {4, 8, 10}},
        {"values truncate towards zero", -2, 2, 3 * kOne / 2, 3 * kOne / 2, kOne, {0, 1, 2}},
        {"60 Hz frames", 0, 1, 16 * kOne, 16 * kOne, k60Hz, {0, 0, 0, 1}},
        {"far", -30000, 30000, 30000 * kOne, 30000 * kOne, kHalf, {-15000, 0, 15000, 30000}},
        {"the whole range at the largest speed", -32768, 32767, INT32_MAX, INT32_MAX, kOne, {0, 32767}},
    };
    for (const auto& c : cases) {
        ResetDaemons();
        FixedRateTargetDaemon d(c.value, c.target, c.speed);
        EXPECT_TRUE(d.IsActive()) << c.what;
        // The rate is in place from the start here, before an update has run.
        EXPECT_EQ(d.GetRate(), c.rate) << c.what;
        EXPECT_EQ(d.GetTarget(), c.target) << c.what;
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_TRUE(d.IsActive()) << c.what << " frame " << i;
            UpdateDaemons(c.time);
            seen.push_back(d.GetValue());
        }
        EXPECT_EQ(seen, c.values) << c.what;
        EXPECT_FALSE(d.IsActive()) << c.what;
        EXPECT_EQ(d.GetValueFixed(), c.target * kOne) << c.what;
        EXPECT_EQ(d.GetRate(), 0) << c.what;
    }
}

TEST_F(Daemons, FixedRateTargetDaemonNewTargets) {
    FixedRateTargetDaemon d(5, 5, 2 * kOne);
    EXPECT_FALSE(d.IsActive()) << "created at its target";
    UpdateDaemons(kOne);
    EXPECT_EQ(d.GetValue(), 5);

    d.SetTargetFixed(5 * kOne);
    EXPECT_FALSE(d.IsActive()) << "the same target";

    d.SetTargetFixed(6 * kOne + kOne / 2);
    EXPECT_TRUE(d.IsActive());
    // The target is reported as a whole number, although the daemon goes on to the exact 6.5.
    EXPECT_EQ(d.GetTarget(), 6);
    EXPECT_EQ(d.GetRate(), 2 * kOne);
    UpdateDaemons(kHalf);
    EXPECT_EQ(d.GetValueFixed(), 6 * kOne);
    // The value already shows 6, the same as GetTarget(), yet half a unit remains. Arrival is
    // therefore judged in fixed point.
    UpdateDaemons(kHalf);
    EXPECT_FALSE(d.IsActive());
    EXPECT_EQ(d.GetValueFixed(), 6 * kOne + kOne / 2);
    EXPECT_EQ(d.GetValue(), 6);

    d.SetTargetFixed(-kOne / 2);
    EXPECT_EQ(d.GetTarget(), 0) << "truncated towards zero";
    EXPECT_EQ(d.GetRate(), -2 * kOne);
    // The 7 units from 6.5 to -0.5 take 3.5 seconds at this speed; a four-second step overshoots
    // and is held at the target.
    UpdateDaemons(4 * kOne);
    EXPECT_FALSE(d.IsActive());
    EXPECT_EQ(d.GetValueFixed(), -kOne / 2);

    // The rate heads down; kept, the value would run away from the target.
    d.SetTargetFixed(0);
    d.SetValueInt(-3);
    UpdateDaemons(kOne);
    EXPECT_EQ(d.GetRate(), 2 * kOne);
    EXPECT_EQ(d.GetValue(), -1);
    // A step of 2 would carry -1 to 1, so it is held at the target 0.
    UpdateDaemons(kOne);
    EXPECT_FALSE(d.IsActive());
    EXPECT_EQ(d.GetValueFixed(), 0);
}

// ---- The frame's hook -------------------------------------------------------------------------------------------

class DaemonFrames : public Daemons {
protected:
    void SetUp() override {
        Daemons::SetUp();
        platform::Services services;
        services.clock = &clock_;
        // Install returns the services that were active before, kept for TearDown. The frame
        // counter is reset afterwards, so nothing counted on the old clock carries over.
        previous_ = platform::Install(services);
        SetGameSpeed(kOne);
        ResetFrameCounter();
    }
    void TearDown() override {
        SetGameSpeed(kOne);
        // The installed services point to a clock owned by this fixture, so they must be replaced
        // before the fixture is destroyed.
        platform::Install(previous_);
        ResetFrameCounter();
        Daemons::TearDown();
    }

    platform::ManualClock clock_{1000};
    platform::Services previous_;
};

// The step follows real time and ignores the game speed: 100 ms is 6553.6, cut to 6553, even at
// double speed. From half a second up it stays at 32768.
TEST_F(DaemonFrames, StepByRealTimeCappedAtHalfASecond) {
    const struct {
        const char* what;
        int32_t gameSpeed;
        uint32_t milliseconds;
        int32_t step;
    } cases[] = {
        {"a quarter second", kOne, 250, kQuarter},
        {"half speed still moves at the real rate", kOne / 2, 250, kQuarter},
        {"double speed too", 2 * kOne, 100, 6553},
        {"past the frame time's own cap", kOne, 400, 26214},
        {"half a second", kOne, 500, kHalf},
        {"two seconds are capped", kOne, 2000, kHalf},
        {"a long pause at half speed", kOne / 2, 10000, kHalf},
    };
    for (const auto& c : cases) {
        ResetDaemons();
        SetGameSpeed(c.gameSpeed);
        ResetFrameCounter();
        // At one unit a second the value equals the sum of the steps, so after one frame it
        // measures the step. The target of 1000 is too far to be reached and cut it short.
        FixedRateTargetDaemon mover(0, 1000, kOne);
        TargetDaemon target(0, 100);
        clock_.Advance(c.milliseconds);
        UpdateFrameCounter();
        RunDaemonsForFrame();
        EXPECT_EQ(DaemonTimeStep(), c.step) << c.what;
        EXPECT_EQ(mover.GetValueFixed(), c.step) << c.what;
        // A step of a quarter second or more must finish any move of a target daemon; the 100 ms
        // row is too short for that.
        if (c.step >= kQuarter) {
            EXPECT_FALSE(target.IsActive()) << c.what;
            EXPECT_EQ(target.GetValue(), 100) << c.what;
        }
    }
}

// At half speed, 125 ms is an eighth of a second in real time but a sixteenth in game time. Real
// time moves the value by 50 a frame and arrives in two frames; game time would need four.
TEST_F(DaemonFrames, HalfGameSpeedKeepsTheQuarterSecond) {
    SetGameSpeed(kOne / 2);
    TargetDaemon d(0, 100);
    std::vector<int32_t> seen;
    // The limit of five frames ends the loop even if the daemon never stops, and leaves room for a
    // slower run to show up in the values.
    for (int frame = 0; frame < 5 && d.IsActive(); ++frame) {
        clock_.Advance(125);
        UpdateFrameCounter();
        EXPECT_LT(FrameTime(), RealFrameTime());
        RunDaemonsForFrame();
        seen.push_back(d.GetValue());
    }
    EXPECT_EQ(FrameTime(), kSixteenth);
    EXPECT_EQ(seen, (std::vector<int32_t>{50, 100}));
}

}  // namespace
}  // namespace kov::shell
