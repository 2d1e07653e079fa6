/*
 * Exercises the global particle array: making particles up to its limits, ageing and removing
 * them, and writing and reading their save block. Most tests fill the array with MakeParticle, run
 * one pass or call and then read the array back through ActiveParticles, whose order matters
 * because removal moves the last particle into the gap. The blood count is kept beside the array
 * and has to agree with it after each removal and load. As the array, save buffer, frame time and
 * random seed are shared state, the fixture resets them before each test.
 */
#include "objects/particles.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/bytes.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "world/display_block.h"
#include "world/save_stream.h"

namespace kov::objects {
namespace {

using shell::Vector3;

class ParticlesTest : public ::testing::Test {
protected:
    // The fixed seed makes the random parts of a particle the same in each run.
    void SetUp() override {
        ResetParticleSystem();
        world::ResetSaveBuffer();
        shell::ResetFrameTime();
        shell::SeedFastRandom(1234);
    }
    void TearDown() override {
        ResetParticleSystem();
        world::ResetSaveBuffer();
    }
    static int32_t CountKind(int32_t kind) {
        int32_t n = 0;
        for (const Particle& p : ActiveParticles()) n += p.ParticleID == kind;
        return n;
    }
};

// Kinds 0 to 3 all count as blood, which is why the loop runs through i % 4. The limit is passed
// by one: with 500 there the next is still taken, and with 501 it is refused. Kind 20 is not blood
// and is not held back by it.
TEST_F(ParticlesTest, TheFiveHundredAndFirstBloodIsTakenTheNextRefusedAndOtherKindsStillMade) {
    for (int32_t i = 0; i < 501; ++i) MakeParticle({i, 0, 0}, {}, i % 4);
    EXPECT_EQ(NumBloodParticles(), 501);
    MakeParticle({}, {}, 1);
    EXPECT_EQ(NumBloodParticles(), 501);
    EXPECT_EQ(NumActiveParticles(), 501);
    MakeParticle({}, {}, 20);
    EXPECT_EQ(NumActiveParticles(), 502);
}

// The list also holds 39 and -1, which lie outside the table of kinds. Since none of these leaves
// a particle behind, the loop that follows fills the array from empty to exactly kMaxParticles.
TEST_F(ParticlesTest, AFullArrayMakesNothingAndDrawOnlyKindsAreRefused) {
    for (int32_t kind : {4, 5, 19, 25, 26, 28, 29, 39, -1}) {
        MakeParticle({}, {}, kind);
        EXPECT_EQ(NumActiveParticles(), 0) << kind;
    }
    for (int32_t i = 0; i < kMaxParticles; ++i) MakeParticle({}, {}, 20);
    EXPECT_EQ(NumActiveParticles(), kMaxParticles);
    EXPECT_EQ(TakeParticle(), nullptr);
    MakeParticle({}, {}, 11);
    EXPECT_EQ(NumActiveParticles(), kMaxParticles);
}

TEST_F(ParticlesTest, AParticleStartsWithItsRowsSizeColourAndLife) {
    MakeParticle({1, 2, 3}, {4, 5, 6}, 20);
    const Particle& p = ActiveParticles()[0];
    EXPECT_EQ(p.Position, (Vector3{1, 2, 3}));
    EXPECT_EQ(p.Velocity, (Vector3{4, 5, 6}));
    EXPECT_EQ(p.LifeTime, 65536);
    EXPECT_EQ(p.Size, 25);
    EXPECT_EQ(p.Colour, 0x40FF8040u);
}

TEST_F(ParticlesTest, RemovingAParticleMovesTheLastIntoItsPlaceWhichIsAgedInTheSamePass) {
    // Ten sparks; the fourth is spent, so the tenth takes its place and still ages this pass.
    for (int32_t i = 0; i < 10; ++i) MakeParticle({i, 0, 0}, {}, 20);
    // One unit of life is less than the frame's 0x1000, so this spark is spent in the coming pass.
    ActiveParticles()[3].LifeTime = 1;
    shell::SetFrameTimeForTesting(0x1000);
    AgeParticles();
    ASSERT_EQ(NumActiveParticles(), 9);
    EXPECT_EQ(ActiveParticles()[3].Position.x, 9);
    // Had the pass stepped on after the removal, the spark moved to index 3 would still have its
    // full 65536 instead of 61440.
    for (const Particle& p : ActiveParticles()) EXPECT_EQ(p.LifeTime, 65536 - 0x1000) << p.Position.x;
    // Removing one directly does the same.
    RemoveParticle(&ActiveParticles()[0]);
    // Nine were left, so the one at index 8, with x of 8, fills the gap at the front.
    EXPECT_EQ(ActiveParticles()[0].Position.x, 8);
    EXPECT_EQ(NumActiveParticles(), 8);
}

// The spark moves into the blood's place, so the count has to follow the kind of the particle
// removed and not that of the one moved in.
TEST_F(ParticlesTest, BloodLeavingTheArrayLowersTheBloodCount) {
    MakeParticle({}, {}, 0);
    MakeParticle({}, {}, 20);
    ActiveParticles()[0].LifeTime = 0;
    AgeParticles();
    EXPECT_EQ(NumBloodParticles(), 0);
    EXPECT_EQ(NumActiveParticles(), 1);
}

// The save block in the layout of the file: {12, size, count, blood count} then 14 words a particle.
std::vector<uint8_t> Block(int32_t count, int32_t bloodWord, const std::vector<int32_t>& kinds, int32_t sizeDelta = 0) {
    // The count and the list of kinds are given apart, so a block can claim more particles than it
    // holds, and sizeDelta makes the stated size disagree with the count. Four header words are 16
    // bytes and 14 words a particle are 56, so two particles give 128.
    shell::ByteWriter out;
    out.I32(12);
    out.I32(16 + 56 * count + sizeDelta);
    out.I32(count);
    out.I32(bloodWord);
    for (int32_t kind : kinds) {
        out.I32(0), out.I32(kind), out.I32(65536);
        for (int i = 0; i < 9; ++i) out.I32(i);
        out.U32(0xFF102030u), out.I32(50);
    }
    return out.Take();
}

TEST_F(ParticlesTest, SavingAndLoadingKeepEveryParticleAndNothingIsWrittenWithNone) {
    SaveParticles();
    EXPECT_TRUE(world::SaveBufferContents().empty());
    MakeParticle({1, 2, 3}, {4, 5, 6}, 1);
    MakeParticle({7, 8, 9}, {1, 1, 1}, 31);
    // Copied out, because the array is emptied before the loaded particles are compared with
    // these.
    const std::vector<Particle> before(ActiveParticles().begin(), ActiveParticles().end());
    SaveParticles();
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(saved.size(), 16u + 2 * 56);
    ResetParticleSystem();
    LoadParticles(saved);
    ASSERT_EQ(NumActiveParticles(), 2);
    EXPECT_EQ(NumBloodParticles(), 1);
    for (size_t i = 0; i < before.size(); ++i) {
        const Particle& p = ActiveParticles()[i];
        EXPECT_EQ(p.ParticleID, before[i].ParticleID);
        EXPECT_EQ(p.Position, before[i].Position);
        EXPECT_EQ(p.Offset, before[i].Offset);
        EXPECT_EQ(p.Colour, before[i].Colour);
        EXPECT_EQ(p.LifeTime, before[i].LifeTime);
    }
}

// One particle of kind 11 is there before each load. A good block replaces it, so the first row
// ends with three and not four; a refused block leaves the count at one. In the first row kinds 0
// and 3 are blood, giving 2 whatever the header's 400 says.
TEST_F(ParticlesTest, ALoadedBlockIsCheckedAndItsBloodCountRecounted) {
    struct Row {
        const char* name;
        std::vector<uint8_t> block;
        int32_t particles, blood;
    };
    const std::vector<Row> rows = {
        {"blood recounted, not read", Block(3, 400, {0, 3, 20}), 3, 2},
        {"a size that does not match the count", Block(2, 0, {20, 20}, 4), 1, 0},
        {"a kind outside the table", Block(2, 0, {20, 39}), 1, 0},
        {"a negative kind", Block(1, 0, {-5}), 1, 0},
        {"a count above the array", Block(5001, 0, {}), 1, 0},
        {"a count of zero", Block(0, 0, {}), 1, 0},
        {"a count past the bytes there", Block(4, 0, {20}), 1, 0},
    };
    for (const Row& r : rows) {
        ResetParticleSystem();
        MakeParticle({}, {}, 11);
        LoadParticles(r.block);
        EXPECT_EQ(NumActiveParticles(), r.particles) << r.name;
        EXPECT_EQ(NumBloodParticles(), r.blood) << r.name;
    }
}

// The array handed over is const, so the null read at index 1 comes from the renderer's side and
// not from a change to the array. The drawn list is emptied before the pool is set up anew, so it
// keeps no pointer into the old one.
TEST_F(ParticlesTest, TheDrawPassNeverReadsADisplayBlockDestroyedAfterItWasDrawn) {
    world::InitialiseDisplayBlockPool();
    world::DisplayBlock* kept = world::AllocateDisplayBlock();
    world::DisplayBlock* gone = world::AllocateDisplayBlock();
    world::DisplayBlock* const drawn[] = {kept, gone};
    render::SetDrawnDisplayBlocks(drawn);
    world::DestroyDisplayBlock(gone);
    EXPECT_EQ(render::DrawnDisplayBlock(0), kept);
    EXPECT_EQ(render::DrawnDisplayBlock(1), nullptr);
    render::SetDrawnDisplayBlocks({});
    world::InitialiseDisplayBlockPool();
}

// UpdateParticle is called directly, so no particle ages or leaves. The spark starts at rest, so
// its downward speed comes wholly from the update; the smoke starts at -100 and must end below
// that.
TEST_F(ParticlesTest, FlamesRiseSparksFallAndSmokeDriftsUpwards) {
    shell::SetFrameTimeForTesting(0x1000);
    MakeParticle({0, 0, 0}, {}, 20);
    MakeParticle({0, 0, 0}, {0, -100, 0}, 8);
    for (Particle& p : ActiveParticles()) UpdateParticle(p);
    EXPECT_GT(ActiveParticles()[0].Velocity.y, 0) << "sparks fall (y grows downwards)";
    EXPECT_LT(ActiveParticles()[1].Velocity.y, -100) << "smoke rises ever faster";
    EXPECT_EQ(ActiveParticles()[0].Pending, 1);
}

}  // namespace
}  // namespace kov::objects
