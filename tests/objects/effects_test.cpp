// Explosions and the effect makers, trails, rain and ripples, the special-effect blocks and the
// muzzle flashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "objects/corpses.h"
#include "objects/explosions.h"
#include "objects/muzzle_flashes.h"
#include "objects/particles.h"
#include "objects/rain.h"
#include "objects/sfx_blocks.h"
#include "objects/trails.h"
#include "render/effect_polygons.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/game_flow.h"
#include "shell/shell_test_seam.h"
#include "tests/world/world_builder.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using shell::Vector3;

// Every test here runs in one large room around the origin. The effect pools are global and the
// tests read them by index from zero, so they depend on Reset having emptied them first.
class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        room_ = std::make_unique<world::test::TestWorld>();
        room_->AddModule({0, 0, 0}, 50000, 50000, 50000);
        room_->Finish();
        world::BuildSphereDirectionTable();
    }
    void TearDown() override {
        room_.reset();
        Reset();
    }
    // The seed is fixed so that the random spreads come out the same on each run. The service call
    // log is switched off and then emptied, so calls logged by an earlier test cannot be counted
    // in a later one.
    static void Reset() {
        ResetParticleSystem();
        world::ResetSaveBuffer();
        world::InitialiseDisplayBlockPool();
        render::SetDrawnDisplayBlocks({});
        shell::ResetFrameTime();
        shell::ResetGameFlow();
        shell::SeedFastRandom(99);
        shell::EnableServiceCallLog(false);
        shell::TakeServiceCalls();
    }
    // The falling shells are shape fragments of their own.
    static int32_t CountFallingShells() {
        int32_t n = 0;
        const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
        // The comparison adds one for each match. The count covers all shape fragments in the
        // world, so it equals the number of shells only while nothing else has been broken.
        for (int32_t i = 0; i < *table.count; ++i)
            n += table.entries[i]->Kind == static_cast<int32_t>(world::BehaviourKind::ShapeFragment);
        return n;
    }
    static int32_t CountKind(int32_t kind) {
        int32_t n = 0;
        for (const Particle& p : ActiveParticles()) n += p.ParticleID == kind;
        return n;
    }
    // Runs the drawing with the service log on and counts the entries that read exactly
    // DrawParticle. The first take throws away whatever was logged before, and the log goes off
    // again so that later calls are not recorded.
    static int32_t SpritesDrawn(std::function<void()> draw) {
        shell::EnableServiceCallLog(true);
        shell::TakeServiceCalls();
        draw();
        const auto calls = shell::TakeServiceCalls();
        shell::EnableServiceCallLog(false);
        return static_cast<int32_t>(std::count(calls.begin(), calls.end(), std::string("DrawParticle")));
    }
    std::unique_ptr<world::test::TestWorld> room_;
};

// ---- Explosions ----

TEST_F(EffectsTest, TheEleventhExplosionReusesTheFirstRecordAndASaveWritesTheTenInUse) {
    // Explosion i stands at x = 100 * i, so the position tells which explosion holds a record. The
    // pool has ten: the eleventh, at x 1000, goes into record 0, the next index becomes 1, and
    // record 1 still holds x 100.
    for (int32_t i = 0; i < 11; ++i) MakeExplosion({100 * i, 0, 0}, kExplosionSmall);
    EXPECT_EQ(NumExplosionRecordsInUse(), 10);
    EXPECT_EQ(NextExplosionRecordIndex(), 1);
    EXPECT_EQ(ExplosionRecordAt(0).Points[0], (Vector3{1000, 0, 0}));
    EXPECT_EQ(ExplosionRecordAt(1).Points[0], (Vector3{100, 0, 0}));
    SaveExplosionRecords();
    // Twelve bytes come ahead of the records, then ten records of 4688 bytes: 46892 in all.
    EXPECT_EQ(world::SaveBufferContents().size(), 12u + 10 * 4688);
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ClearExplosionRecords();
    LoadExplosionRecords(saved);
    EXPECT_EQ(NumExplosionRecordsInUse(), 10);
    EXPECT_EQ(ExplosionRecordAt(0).Points[0], (Vector3{1000, 0, 0}));
    EXPECT_EQ(ExplosionRecordAt(0).MovingPoints, 146);
    // A block cut short or claiming more records than it holds is ignored.
    ClearExplosionRecords();
    // One missing byte is enough to refuse the whole block: the nine records that are still
    // complete are not loaded either.
    LoadExplosionRecords(std::span<const uint8_t>(saved).first(saved.size() - 1));
    EXPECT_EQ(NumExplosionRecordsInUse(), 0);
}

TEST_F(EffectsTest, ExplosionsOutsideEveryModuleAndOfTypesThreeAndFourMakeNothing) {
    // These are made at the origin, inside the room, so it is the type alone that stops them. The
    // values 8 and -1 make nothing either.
    for (int32_t type : {3, 4, 8, -1}) MakeExplosion({0, 0, 0}, type);
    // Here the type is a good one and the place is at fault: x 90000 is well past the 50000 the
    // room was given.
    MakeExplosion({90000, 0, 0}, kExplosionLarge);
    EXPECT_EQ(NumExplosionRecordsInUse(), 0);
    EXPECT_EQ(NumActiveParticles(), 0);
    EXPECT_EQ(CountFallingShells(), 0);
}

TEST_F(EffectsTest, ALargeExplosionExpandsLeavesSmokeAndShellsAndIsFreeAfterItsSecond) {
    MakeExplosion({0, 0, 0}, kExplosionLargeNoCollision);
    ExplosionRecord& rec = ExplosionRecordAt(0);
    // Time is 16.16 fixed point, so the life starts one unit short of a full second.
    EXPECT_EQ(rec.TimeLeft, 0xFFFF);
    EXPECT_GE(CountFallingShells(), 1);
    EXPECT_LE(CountFallingShells(), 8);
    EXPECT_GT(CountKind(31), 0);
    shell::SetFrameTimeForTesting(0x1000);
    UpdateAndDrawExplosionSphere(rec);
    EXPECT_GT(rec.Points[0].z, 0) << "the pole point moves out along +z";
    // At 0x1000 a frame, a sixteenth of a second, sixteen updates use up 0xFFFF, counting the one
    // made above. The limit of 20 leaves some slack and keeps a record that never ran out from
    // hanging the test.
    for (int i = 0; i < 20 && rec.TimeLeft != 0; ++i) UpdateAndDrawExplosionSphere(rec);
    EXPECT_EQ(rec.TimeLeft, 0);
    EXPECT_EQ(NumExplosionRecordsInUse(), 0);
}

TEST_F(EffectsTest, ASeededFlechetteBurstGivesTheSamePatternTwiceAndAPeersBurstIsNotSentBack) {
    // The burst is sent to peers only in a running network game, so the test sets itself up as a
    // host in play. The messages are cleared so that the send buffer holds nothing but its header.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    net::GetNetGameSettings().netState = net::kNetStatePlaying;
    net::ResetNetMessages();
    // The flechette records written to the peers so far.
    auto sent = [] {
        // The buffer is read past its header. A flechette record is 17 bytes long and starts with
        // its message type. The result is 1 only when that single record is all the buffer holds;
        // two records would make 34 bytes and give 0.
        const std::span<const uint8_t> bytes = net::NetSendBufferBytes().subspan(net::NetSendBuffer().headerSize);
        return bytes.size() == 17 && bytes[0] == net::NetMT_MakeFlechetteExplosion ? 1 : 0;
    };
    // The particles are cleared first so that the list holds this burst alone. Velocities are
    // returned in pool order, so comparing two bursts checks the order as well as the values.
    auto burst = [](int32_t seed) {
        ResetParticleSystem();
        MakeFlechetteExplosion({0, 0, 0}, seed);
        std::vector<Vector3> v;
        for (const Particle& p : ActiveParticles()) v.push_back(p.Velocity);
        return v;
    };
    const std::vector<Vector3> first = burst(4321);
    EXPECT_EQ(first.size(), 100u);
    EXPECT_EQ(CountKind(36), 100) << "a peer's burst";
    EXPECT_EQ(sent(), 0);
    EXPECT_EQ(burst(4321), first);
    // The y axis points down, so a velocity of zero or less in y never heads for the floor.
    for (const Vector3& v : first) EXPECT_LE(v.y, 0) << "up and out";
    // A seed of 0 means the burst starts on this machine: its particles are kind 30 and one record
    // goes out to the peers. A seed other than 0 marks a burst received from a peer, which gives
    // kind 36 and sends nothing.
    burst(0);
    EXPECT_EQ(CountKind(30), 100) << "made here";
    EXPECT_EQ(sent(), 1);
    // The net settings are global, so play is ended here to keep later tests from sending.
    net::GetNetGameSettings().netState = 0;
    net::ResetNetMessages();
}

TEST_F(EffectsTest, SmokeAndSparkTrailsSpanTheirSegmentAndEqualPointsMakeNothing) {
    MakeSmokeTrail({5, 5, 5}, {5, 5, 5});
    EXPECT_EQ(NumActiveParticles(), 0);
    // A segment 16 long gets one puff per unit with both ends included, hence 17. They are laid
    // from the end back to the start, so puff 0 is at x 16 and puff 16 at x 0.
    MakeSmokeTrail({0, 0, 0}, {16, 0, 0});
    ASSERT_EQ(CountKind(8), 17);
    for (int32_t i = 0; i < 17; ++i) EXPECT_EQ(ActiveParticles()[static_cast<size_t>(i)].Position.x, 16 - i);
    // Sparks are sparser: 80 units give nine, which is one every ten with both ends counted.
    MakeSparkTrail({0, 0, 0}, {0, 80, 0});
    EXPECT_EQ(CountKind(9), 9);
}

TEST_F(EffectsTest, SpraysWithNoRadiusOrAtTheirReferencePointDivideByNothing) {
    // The radius is 0 and the reference is the point itself, so there is neither a spread nor a
    // direction to scale. The ten particles must still be made, and at the point.
    SprayParticlesFromPoint({0, 0, 0}, 0, {0, 0, 0}, 10, 22);
    ASSERT_EQ(CountKind(22), 10);
    for (const Particle& p : ActiveParticles()) EXPECT_EQ(p.Position, (Vector3{0, 0, 0}));
    // The reference lies 1000 below the point, since y grows downward, so moving away from it
    // means moving up. The check skips the first ten particles, which belong to the spray above.
    SprayParticlesFromPoint({0, 0, 0}, 127, {0, 1000, 0}, 50, 22);
    for (const Particle& p : ActiveParticles().subspan(10)) EXPECT_LE(p.Velocity.y, 0) << "away from the reference";
}

TEST_F(EffectsTest, InSlowMotionOneExplosionAimsAtFourTenthsAndFourAtTheFloor) {
    MakeExplosion({0, 0, 0}, kExplosionSmall);
    // 0x8000 is a half and 0xCCCC about four fifths, so the target is about 0.4.
    EXPECT_EQ(ActionTimeScaleTarget(), shell::MultiplyFixed(0x8000, 0xCCCC));
    for (int i = 0; i < 3; ++i) MakeExplosion({0, 0, 0}, kExplosionSmall);
    // With four explosions going the target rests on its floor, 0x1999, or about a tenth.
    EXPECT_EQ(ActionTimeScaleTarget(), 0x1999);
    shell::SetGameSpeed(shell::kFixedOne);
    shell::SetFrameTimesForTesting(0x1000, 0x1000);
    // The speed moves toward the target by one frame's time and does not jump to it: from 0x10000
    // it goes to 0xF000, still far above the target of 0x1999.
    UpdateTimeScaleFromAction();
    EXPECT_EQ(shell::GameSpeed(), shell::kFixedOne - 0x1000) << "down by the unscaled frame time";
}

// ---- Trails ----

TEST_F(EffectsTest, ATrailSegmentNarrowsAwayInHalfASecondItsTailAFrameFirst) {
    world::DYNBLOCK dyn;
    dyn.Position = {0, 0, 0};
    dyn.PrevPosition = {0, 0, 100};
    dyn.OrientMat.m11 = dyn.PrevOrientMat.m11 = shell::kFixedOne;
    const int32_t frame = shell::kFixedOne / 30;
    shell::SetFrameTimeForTesting(frame);
    shell::UpdateFrameCounter();  // the previous frame's time
    // Set again so that the current frame is also a thirtieth, whatever the counter update left
    // there. With both frames equal, the tail end is exactly one frame older than the head.
    shell::SetFrameTimeForTesting(frame);
    AddTrailSegment(&dyn);
    ASSERT_EQ(NumTrailSegments(), 1);
    int frames = 0, tailGone = -1;
    while (NumTrailSegments() == 1 && frames < 40) {
        UpdateAndDrawTrails();
        ++frames;
        // Notes the first frame on which the tail has no width. The count is checked before the
        // segment is read, because the update may just have removed it.
        if (tailGone < 0 && NumTrailSegments() == 1 && ActiveTrailSegments()[0].WidthB == 0) tailGone = frames;
    }
    // Half a second is 15 frames at a thirtieth each.
    EXPECT_NEAR(frames, 15, 1);
    EXPECT_EQ(tailGone, frames - 1);
}

TEST_F(EffectsTest, TheTrailPoolHoldsFiveHundredAndARemovalMovesTheLastIn) {
    // Each of these calls must return a segment, since the result is used unchecked. Only the call
    // after the last free one returns null.
    for (int32_t i = 0; i < kMaxTrailSegments; ++i) TakeTrailSegment()->WidthA = i;
    EXPECT_EQ(TakeTrailSegment(), nullptr);
    ClearTrailSegments();
    for (int32_t i = 0; i < 10; ++i) {
        TrailSegment* s = TakeTrailSegment();
        s->WidthA = (100 + i) << 16;
        s->WidthB = (100 + i) << 16;
    }
    // Segment 3 is spent: segment 10 takes its place and is narrowed in the same pass.
    ActiveTrailSegments()[2].WidthA = 1;
    UpdateAndDrawTrails();
    ASSERT_EQ(NumTrailSegments(), 9);
    // Widths shrink by 255 a second. Were the pass to step on after moving the last segment in,
    // that segment would miss its turn and still be 109 << 16.
    EXPECT_EQ(ActiveTrailSegments()[2].WidthA, (109 << 16) - 255 * shell::FrameTime());
}

TEST_F(EffectsTest, AnOffsetTrailsWideHeadIsFullyOpaqueNotWrapped) {
    // 508 as a byte would be 252, and 256 would be 0: the alpha is held at 255 instead.
    EXPECT_EQ(TrailCornerAlpha(508 << 16), 255);
    EXPECT_EQ(TrailCornerAlpha(256 << 16), 255);
    // Below the cap the whole part of the width is the alpha, unchanged, and a width below zero
    // gives 0.
    EXPECT_EQ(TrailCornerAlpha(127 << 16), 127);
    EXPECT_EQ(TrailCornerAlpha(-5), 0);
}

TEST_F(EffectsTest, TrailSegmentsSaveAndAppendOnLoad) {
    SaveTrailSegments();
    // An empty pool writes nothing at all, not even the 12 bytes that come ahead of the segments.
    EXPECT_TRUE(world::SaveBufferContents().empty());
    TakeTrailSegment()->EndA = {1, 2, 3};
    SaveTrailSegments();
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    EXPECT_EQ(saved.size(), 12u + 56);
    LoadTrailSegments(saved);
    // Loading does not empty the pool first: the live segment stays at index 0 and the saved one
    // follows it. A caller that wants only the saved segments has to clear the pool beforehand.
    ASSERT_EQ(NumTrailSegments(), 2);
    EXPECT_EQ(ActiveTrailSegments()[1].EndA, (Vector3{1, 2, 3}));
}

// ---- Rain and ripples ----

TEST_F(EffectsTest, AFallingDropRespawnsWithinASecondAndNoRainFallsInTheShelter) {
    shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
    UpdateAndDrawRain(1);
    const Particle& d = RainDrops()[0];
    EXPECT_GE(d.Velocity.y, 15000);
    int frames = 0;
    int32_t lastY = d.Position.y;
    // Falling means y grows, so the first frame on which y is smaller than before is the one where
    // the drop was put back at the top.
    while (d.Position.y >= lastY && frames < 60) {
        lastY = d.Position.y;
        UpdateAndDrawRain(1);
        ++frames;
    }
    EXPECT_LT(frames, 30) << "respawned above within a second";
    // Every drop's frame starts outside the sheltered boxes.
    for (int i = 0; i < 30; ++i) {
        UpdateAndDrawRain(kMaxRainDrops + 500);  // the count is held to the pool
        for (const Particle& p : RainDrops()) {
            // Each drop has already moved this frame, so the move is taken off again to find where
            // it started. At 15000 a second that is about 500 units in y.
            const Vector3 before{p.Position.x - shell::MultiplyFixed(p.Velocity.x, shell::kFixedOne / 30), 0,
                                 p.Position.z - shell::MultiplyFixed(p.Velocity.z, shell::kFixedOne / 30)};
            const int32_t y = p.Position.y - shell::MultiplyFixed(p.Velocity.y, shell::kFixedOne / 30);
            // A start is sheltered only when all of these hold. With y pointing down, -4029 or
            // more means at that height or below it, so drops may pass over the shelter higher up.
            EXPECT_FALSE(before.x >= -10417 && y >= -4029 && before.z >= -11599 && before.z < 35070);
        }
    }
}

TEST_F(EffectsTest, TheHundredAndFirstRippleOverwritesTheOldestAndHeightsStayInRange) {
    for (int32_t i = 0; i < 101; ++i) AddWaterRipple(i, 0, 100);
    // There are a hundred slots. The ripple with i = 100 wraps round to slot 0, while slot 1 keeps
    // its own.
    EXPECT_EQ(WaterRipples()[0].X, 100);
    EXPECT_EQ(WaterRipples()[1].X, 1);
    EXPECT_EQ(WaterRipples()[0].WaveFactor, 4090 * 65536 / 200);
    // A hundred ripples of height 100 overlap here and could add up to thousands, so the bound
    // shows that the sum is limited.
    for (int32_t x = -400; x <= 400; x += 7) {
        const int32_t h = GetWaterHeight({x, 0, 13});
        EXPECT_GE(h, -256);
        EXPECT_LE(h, 256);
    }
    InitialiseRain();
    // After InitialiseRain the surface stays within 48 of zero. x and z change together so that
    // waves along either axis are sampled.
    for (int32_t x = -4000; x <= 4000; x += 77) EXPECT_LE(std::abs(GetWaterHeight({x, 0, x / 3})), 48);
}

TEST_F(EffectsTest, ARippleOfHeightOneHundredLastsTwoSeconds) {
    AddWaterRipple(0, 0, 100);
    shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
    int frames = 0;
    while (WaterRipples()[0].Active && frames < 200) {
        AgeWaterRipples();
        ++frames;
    }
    // Sixty frames make two seconds. A thirtieth is cut to a whole number, 2184, so thirty frames
    // reach 65520 and not 65536; the allowance of one frame covers that.
    EXPECT_NEAR(frames, 60, 1);
}

TEST_F(EffectsTest, RainOnAWaterSurfaceOfNoWidthDividesByNothingAndSplashesRipple) {
    world::Module flat;
    flat.Position = {1000, 0, 1000};
    shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
    UpdateRainOnWaterSurface(&flat, 500, -1000, 20);
    // This module has no extent, so the drop can only start at the module's own x, 1000, and then
    // moves for one frame.
    EXPECT_EQ(RainDrops()[0].Position.x, 1000 + shell::MultiplyFixed(RainDrops()[0].Velocity.x, shell::kFixedOne / 30));
    world::Module pool;
    pool.MinX = pool.MinZ = -2000;
    pool.MaxX = pool.MaxZ = 2000;
    int splashes = 0;
    for (int i = 0; i < 60; ++i) {
        UpdateRainOnWaterSurface(&pool, 500, -1000, 20);
        // A ripple still at its starting radius has not spread yet. One ripple may be counted on
        // several passes, which does no harm as the sum only has to be above zero.
        for (const WaterRipple& r : WaterRipples()) splashes += r.Active && r.Radius == kRippleStartRadius;
    }
    EXPECT_GT(splashes, 0);
}

TEST_F(EffectsTest, AnObjectCrossingTheWaterIsPutOutButNotDestroyedAndRipplesIt) {
    world::StrategyBlock* block = world::test::TestWorld::AddActor(39, {0, 100, 0});
    // Above the water at y 0 on the last frame and below it on this one, so the object crosses the
    // surface going down.
    block->DynPtr->PrevPosition = {0, -100, 0};
    block->DisplayPtr->ObRadius = 50;
    block->DamageFlags |= 1;  // burning
    world::DisplayBlock* const drawn[] = {block->DisplayPtr};
    render::SetDrawnDisplayBlocks(drawn);
    MakeObjectsRippleWater({-500, 500, -500, 500, 0});
    EXPECT_EQ(block->DamageFlags & 1, 0u);
    EXPECT_EQ(block->Flags & world::kSBDestroyThisFrame, 0u) << "the water does not destroy it";
    EXPECT_EQ(WaterRipples()[0].Active, 1);
    world::DestroyAllStrategyBlocks();
}

// ---- Special-effect blocks ----

TEST_F(EffectsTest, TheEleventhEffectBlockIsRefusedAndALiftChangeNeverPushesAnEleventh) {
    std::vector<SfxBlock*> taken;
    for (int32_t i = 0; i < kMaxSfxBlocks; ++i) taken.push_back(AllocateSfxBlock());
    EXPECT_EQ(AllocateSfxBlock(), nullptr);
    // Making an effect object needs a block from the same pool, so it fails with null as well.
    EXPECT_EQ(CreateSfxObject(kSfxPistolBoltGlow), nullptr);
    for (int32_t i = 0; i < 8; ++i) DeallocateSfxBlock(taken[static_cast<size_t>(i)]);
    // Two bolts rode the lift into the new level and keep their blocks.
    InitialiseSfxBlocks();
    // Setting up again must list only the eight blocks that are free. Listing all ten would hand
    // out the two still in use, and freeing those later would push the count past the pool's size.
    EXPECT_EQ(NumFreeSfxBlocks(), 8);
    DeallocateSfxBlock(taken[8]);
    DeallocateSfxBlock(taken[9]);
    // Freeing a block twice is ignored, as is a pointer from outside the pool. If either counted,
    // the total would end above ten.
    DeallocateSfxBlock(taken[9]);
    int dummy = 0;
    DeallocateSfxBlock(&dummy);
    EXPECT_EQ(NumFreeSfxBlocks(), kMaxSfxBlocks);
}

TEST_F(EffectsTest, AnAlternateFrameFlashShowsOnEveryOtherDrawing) {
    world::DisplayBlock* block = CreateSfxObject(kSfxMuzzleFlashType5);
    ASSERT_NE(block, nullptr);
    block->ObMatrix.m33 = shell::kFixedOne;
    std::vector<int32_t> drawn;
    // Nothing but the drawing itself happens between the four calls, so the alternation is kept
    // with the effect and advances each time it is drawn.
    for (int i = 0; i < 4; ++i) drawn.push_back(SpritesDrawn([&] { DrawObjectSpecialEffect(block); }));
    EXPECT_EQ(drawn, (std::vector<int32_t>{3, 0, 3, 0}));
    world::DestroyDisplayBlock(block);
    // Destroying the display block also gives its effect block back to the pool.
    EXPECT_EQ(NumFreeSfxBlocks(), kMaxSfxBlocks);
}

TEST_F(EffectsTest, ABurningObjectAtEightThousandEmitsFlamesAtSixThousand) {
    // 500 units in a sixteenth of a second is 8000 a second.
    world::StrategyBlock* block = world::test::TestWorld::AddActor(39, {8000 / 16, 0, 0});
    block->DynPtr->PrevPosition = {0, 0, 0};
    world::EngineShape shape;
    shape.Radius = 1000;
    block->DisplayPtr->ObShapeHeader = &shape;
    block->DisplayPtr->ObFlagByte |= 4;
    shell::SetFrameTimeForTesting(shell::kFixedOne / 16);
    EmitObjectFireAndSparks(block->DisplayPtr);
    ASSERT_EQ(CountKind(16), 5);
    // The flames get 6000, three quarters of the object's speed, so they trail behind it.
    for (const Particle& p : ActiveParticles()) EXPECT_EQ(p.Velocity.x, 6000);
    // A frame of no time (a paused clock) gives still flames, not a division by zero.
    ResetParticleSystem();
    shell::SetFrameTimeForTesting(0);
    EmitObjectFireAndSparks(block->DisplayPtr);
    ASSERT_EQ(CountKind(16), 5);
    for (const Particle& p : ActiveParticles()) EXPECT_EQ(p.Velocity, (Vector3{0, 0, 0}));
    // The shape is a local variable, so the display block lets go of it before the blocks are
    // destroyed.
    block->DisplayPtr->ObShapeHeader = nullptr;
    world::DestroyAllStrategyBlocks();
}

// ---- Muzzle flashes ----

TEST_F(EffectsTest, FlashTypesDrawTheirSpritesAndTypeSixNothing) {
    const Vector3 d{0, 0, shell::kFixedOne};
    // Sprites are counted by the calls logged: 160 for type 0, 19 for type 2, 3 for type 4.
    EXPECT_EQ(SpritesDrawn([&] { DrawMuzzleFlash({}, d, 0); }), 16 + 6 * 16 + 6 * 8);
    EXPECT_EQ(SpritesDrawn([&] { DrawMuzzleFlash({}, d, 2); }), 3 + 1 + 15);
    EXPECT_EQ(SpritesDrawn([&] { DrawMuzzleFlash({}, d, 4); }), 3);
    EXPECT_EQ(SpritesDrawn([&] { DrawMuzzleFlash({}, d, 6); }), 0);
    EXPECT_EQ(SpritesDrawn([&] { DrawSkeeterBoltGlow({}, d); }), 16);
    EXPECT_EQ(SpritesDrawn([&] { DrawPistolBoltGlow({}); }), 3);
    EXPECT_EQ(SpritesDrawn([&] { DrawJetFlame({}, d); }), 4);
    EXPECT_EQ(FlashColour(), 0xFFFFC080u);
}

}  // namespace
}  // namespace kov::objects
