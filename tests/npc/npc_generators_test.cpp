// The generators without a level: the countdowns their rates give, the global rate step and the retreat
// phase, the rates and periods that would divide by zero, an allocation failure, and their save blocks.
#include <gtest/gtest.h>

#include <vector>

#include "level/setup_records.h"
#include "npc/npc_generators.h"
#include "npc/vrask_npc.h"
#include "shell/core/bytes.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"

namespace kov::test {
namespace {

// One second in the 16.16 fixed point that the countdowns and timers here are kept in.
constexpr int32_t kOne = 1 << 16;

// Strategy blocks, generator state and frame time are global, so each test starts from a reset of
// them and clears the blocks and generator state again afterwards. The kinds are registered before
// a test makes a block, because MakeGenerator initialises its block by behaviour kind.
class Generators : public ::testing::Test {
protected:
    Generators() {
        world::InitialiseStrategyBlocks();
        npc::RegisterVraskKinds();
        npc::ResetGenerators();
        shell::ResetFrameTime();
    }
    ~Generators() override {
        world::DestroyAllStrategyBlocks();
        npc::ResetGenerators();
    }

    // Only one weight is set and the sum matches it, so a spawn has a single choice. The rate and
    // its step count only with kGeneratorOwnRate in the flags; without it the generator shares the
    // global rate.
    static world::StrategyBlock* MakeGenerator(int32_t ownRate, int32_t step, int32_t flags) {
        level::GeneratorSetup setup;
        setup.Weights[11] = 1;
        setup.WeightSum = 1;
        setup.Active = 1;
        setup.OwnRate = ownRate;
        setup.OwnRateIncrease = step;
        setup.Flags = flags;
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        world::AssignNewSBName(block);
        world::InitialiseBehaviour(block, static_cast<int32_t>(world::BehaviourKind::Generator), &setup);
        return block;
    }

    // The countdown the generator re-arms with once its present one runs out.
    static int32_t NextCountdown(world::StrategyBlock* generator) {
        // The smallest positive countdown, 1/65536 s, runs out within any frame, so a single
        // behaviour call is enough to re-arm it. The generator must have its data, as the pointer
        // is not checked.
        npc::GetGeneratorData(generator)->Countdown = 1;
        npc::GeneratorBehaviour(generator);
        return npc::GetGeneratorData(generator)->Countdown;
    }
};

struct CountdownRow {
    const char* what;
    int32_t generators, ownRate, flags, low, high;  // 16.16 s
};

TEST_F(Generators, EachRateGivesItsCountdown) {
    // An own rate counts hundredths of a spawn a minute: 100 gives 60 s, and an eighth either way
    // is 52.5 to 67.5 s. 25500 would give about 0.24 s, but the wait is held at exactly 3 s,
    // without spread.
    const CountdownRow rows[] = {
        // Two generators sharing the global 4 a minute: 30 s apart, give or take an eighth.
        {"shared", 2, 1, 0, 26 * kOne + kOne / 4, 33 * kOne + 3 * kOne / 4},
        {"own 100", 1, 100, npc::kGeneratorOwnRate, 52 * kOne + kOne / 2, 67 * kOne + kOne / 2},
        {"own 25500", 1, 25500, npc::kGeneratorOwnRate, 3 * kOne, 3 * kOne},
    };
    for (const CountdownRow& row : rows) {
        // The global rate is split among the generators present, so those of the row before must
        // go first. InitialiseGenerators follows once all of this row's are made.
        world::DestroyAllStrategyBlocks();
        std::vector<world::StrategyBlock*> made;
        for (int32_t i = 0; i < row.generators; ++i) made.push_back(MakeGenerator(row.ownRate, 0, row.flags));
        npc::InitialiseGenerators();
        // The countdown has a random spread, so many draws are held against the bounds.
        for (int trial = 0; trial < 200; ++trial) {
            const int32_t countdown = NextCountdown(made[0]);
            EXPECT_GE(countdown, row.low) << row.what;
            EXPECT_LE(countdown, row.high) << row.what;
        }
    }
}

// An own rate stepped down to 0 waits the longest and spawns nothing, instead of dividing by it.
TEST_F(Generators, AnOwnRateFallenToZeroWaitsTheLongest) {
    world::StrategyBlock* g = MakeGenerator(1, -5, npc::kGeneratorOwnRate);
    npc::InitialiseGenerators();
    // An expired rate timer makes the step due at the next behaviour call: 1 - 5 would be -4, and
    // the rate is held at 0.
    npc::GetGeneratorData(g)->RateTimer = -1;
    EXPECT_EQ(NextCountdown(g), 120 * kOne);
    EXPECT_EQ(npc::GetGeneratorData(g)->Rate, 0);
    EXPECT_EQ(NextCountdown(g), 120 * kOne);
}

TEST_F(Generators, TheGlobalRateStepsEveryMinuteAndThePhaseFlipsNearThePeriod) {
    MakeGenerator(1, 0, 0);
    npc::InitialiseGenerators();
    // Stays -1 if the phase never flips, which the lower bound below then reports.
    int32_t flipped = -1;
    for (int32_t frame = 1; frame <= 16 * 68; ++frame) {  // frames of a sixteenth of a second
        npc::UpdateGenerators();
        if (flipped < 0 && npc::GeneratorState().RetreatPhase == 1) flipped = frame;
        // The step falls exactly on the minute: frame 959 still has the starting rate, frame 960
        // has two more.
        if (frame == 16 * 60 - 1) {
            EXPECT_EQ(npc::GeneratorState().GlobalRate, 4);
        }
        if (frame == 16 * 60) {
            EXPECT_EQ(npc::GeneratorState().GlobalRate, 6);
        }
    }
    // The frame counts in this test mean seconds only if a frame lasts a sixteenth of one.
    ASSERT_EQ(shell::FrameTime(), kOne / 16);
    // 60 s less an eighth is 52.5 s, or 840 frames. The upper bound, 68 s, leaves half a second
    // over the longest period of 67.5 s.
    EXPECT_GE(flipped, 16 * 52 + 8);
    EXPECT_LE(flipped, 16 * 68);
}

// A level whose retreat period is 0 has no phases; it neither divides by the period nor flips every frame.
TEST_F(Generators, ARetreatPeriodOfZeroNeverFlips) {
    npc::SetGlobalGeneratorData(4, 25, 4, 2, 0);
    npc::InitialiseGenerators();
    for (int32_t frame = 0; frame < 200; ++frame) {
        npc::UpdateGenerators();
        // Checked on every frame, since a phase flipping each frame would be back at 0 after an
        // even 200.
        EXPECT_EQ(npc::GeneratorState().RetreatPhase, 0);
    }
}

// A generator whose record could not be made goes, instead of staying a block without data.
TEST_F(Generators, AnAllocationFailureLeavesNoGeneratorWithoutData) {
    shell::FailNextAllocations(1);
    world::StrategyBlock* g = MakeGenerator(1, 0, 0);
    EXPECT_EQ(npc::GetGeneratorData(g), nullptr);
    // The block outlives its failed initialisation until this pass removes it, so g is not used
    // afterwards.
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 0);
}

TEST_F(Generators, SaveBlocksRoundTripAndBadOnesAreRefused) {
    world::StrategyBlock* g = MakeGenerator(300, 0, npc::kGeneratorOwnRate);
    npc::InitialiseGenerators();
    // The reference stays good through the loads below, which write into this same record.
    npc::GeneratorData& d = *npc::GetGeneratorData(g);
    d.Countdown = 5 * kOne;
    d.Rate = 1234;
    d.RateTimer = 7 * kOne;
    world::ResetSaveBuffer();
    npc::SaveGeneratorBehaviour(g);
    npc::SaveGlobalGeneratorState();
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(saved.size(), 36u + 24u);
    // The two blocks lie in the order they were saved, so the global one starts at byte 36.
    const std::span<const uint8_t> block(saved.data(), 36);
    const std::span<const uint8_t> global(saved.data() + 36, 24);
    EXPECT_EQ(npc::CheckGeneratorSave(block), nullptr);
    EXPECT_EQ(npc::CheckGlobalGeneratorState(global), nullptr);

    // Cleared so that the values checked next can only have come from the saved block.
    d.Countdown = d.Rate = d.RateTimer = 0;
    d.Active = 0;
    npc::LoadGeneratorBehaviour(block);
    EXPECT_EQ(d.Countdown, 5 * kOne);
    EXPECT_EQ(d.Active, 1);
    EXPECT_EQ(d.Rate, 1234);
    EXPECT_EQ(d.RateTimer, 7 * kOne);
    const int32_t phaseTimer = npc::GeneratorState().PhaseTimer;
    npc::ResetGenerators();
    npc::LoadGlobalGeneratorState(global);
    EXPECT_EQ(npc::GeneratorState().PhaseTimer, phaseTimer);
    EXPECT_EQ(npc::GeneratorState().GlobalRate, 4);

    struct Bad {
        size_t offset;
        int32_t value;
        const char* why;
    };
    // Each row spoils one field: the size at offset 4, the rate at 28 just outside 0 to 25500, and
    // a timer at 20 a second above the longest wait of 120 s.
    const Bad bads[] = {{4, 40, "a generator block not of 36 bytes"},
                        {28, -1, "a generator block whose rate is out of range"},
                        {28, 25501, "a generator block whose rate is out of range"},
                        {20, 121 * kOne, "a generator block whose timers are out of range"}};
    for (const Bad& bad : bads) {
        std::vector<uint8_t> copy(block.begin(), block.end());
        shell::ByteWriter w;
        w.I32(bad.value);
        std::copy(w.Buffer().begin(), w.Buffer().end(), copy.begin() + static_cast<std::ptrdiff_t>(bad.offset));
        ASSERT_NE(npc::CheckGeneratorSave(copy), nullptr);
        EXPECT_STREQ(npc::CheckGeneratorSave(copy), bad.why);
        // Loading a refused block must leave the record as it was, so the rate is still the 1234
        // loaded earlier.
        npc::LoadGeneratorBehaviour(copy);
        EXPECT_EQ(d.Rate, 1234);
    }
    EXPECT_STREQ(npc::CheckGeneratorSave(block.first(35)), "a generator block not of 36 bytes");
    std::vector<uint8_t> badPhase(global.begin(), global.end());
    // Byte 8 begins the retreat phase; the refused load below must leave the live phase at 0.
    badPhase[8] = 2;
    EXPECT_STREQ(npc::CheckGlobalGeneratorState(badPhase), "a generator state block whose retreat phase is neither 0 nor 1");
    EXPECT_STREQ(npc::CheckGlobalGeneratorState(global.first(20)), "a generator state block not of 24 bytes");
    npc::LoadGlobalGeneratorState(badPhase);
    EXPECT_EQ(npc::GeneratorState().RetreatPhase, 0);
}

}  // namespace
}  // namespace kov::test
