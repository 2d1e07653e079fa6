// Keyframes: packing, quaternion helpers, precomputation, the keyframe walk with its events, and the
// guards against damaged data (zero durations, timers and angles out of range).
#include "shell/game_console.h"
#include "sound/sound_system.h"
#include "tests/world/hmodel_test_support.h"

namespace kov::world::test {
namespace {

using HModelKeyframeTest = HModelTest;

// An offset that fits in shorts is stored as it is. If one component does not fit, all three are
// stored in sixteenths, so 5 and 17 beside -40001 become 0 and 1 and read back as 0 and 16.
// Rounding goes towards minus infinity: -40001 / 16 is about -2500.06, stored as -2501 and read
// back as -40016.
TEST_F(HModelKeyframeTest, OffsetsPackIntoShortsOrSixteenths) {
    struct Row {
        shell::Vector3 offset;
        int16_t stored[3];
        bool big;
        shell::Vector3 readBack;
    };
    const Row rows[] = {
        {{40000, 0, 0}, {2500, 0, 0}, true, {40000, 0, 0}},
        {{-32768, 32767, 0}, {-32768, 32767, 0}, false, {-32768, 32767, 0}},
        {{-40001, 5, 17}, {-2501, 0, 1}, true, {-40016, 0, 16}},
        {{0, 0, 524287}, {0, 0, 32767}, true, {0, 0, 524272}},
    };
    for (const Row& row : rows) {
        KeyframeData k;
        k.OmegaFlags = kKeyframeLast | 0x123;
        SetKeyframeOffset(k, row.offset);
        EXPECT_EQ(k.OffsetX, row.stored[0]);
        EXPECT_EQ(k.OffsetY, row.stored[1]);
        EXPECT_EQ(k.OffsetZ, row.stored[2]);
        EXPECT_EQ((k.OmegaFlags & kKeyframeBigOffset) != 0, row.big);
        EXPECT_EQ(k.OmegaFlags & (kKeyframeLast | kKeyframeOmegaMask), kKeyframeLast | 0x123);
        EXPECT_EQ(GetKeyframeOffset(k), row.readBack);
    }
}

// Each component is stored as half its 16.16 value. 1.0 would need 32768, one more than a short
// holds, so it is clamped to 32767 and reads back as 65534, while -1.0 survives exactly. The
// lowest bit is lost as well: 1001 is stored as 500 and reads back as 1000.
TEST_F(HModelKeyframeTest, QuaternionsPackHalvedAndSaturate) {
    KeyframeData k;
    PackQuaternion({65536, -65537, -65536, 1001}, k);
    EXPECT_EQ(k.QuatW, 32767);
    EXPECT_EQ(k.QuatX, -32768);
    EXPECT_EQ(k.QuatY, -32768);
    EXPECT_EQ(k.QuatZ, 500);
    EXPECT_EQ(UnpackQuaternion(k), (shell::Quaternion{65534, -65536, -65536, 1000}));
}

TEST_F(HModelKeyframeTest, QuaternionHelpers) {
    // A quaternion of length zero cannot be scaled to unit length, so it has to come back
    // unchanged instead of being divided by its length.
    shell::Quaternion zero{};
    NormaliseQuaternion(zero);
    EXPECT_EQ(zero, shell::Quaternion{});
    shell::Quaternion q{0, 3 * 65536, 0, 4 * 65536};
    NormaliseQuaternion(q);
    // The lengths 3, 4 and 5 give 0.6 * 65536 = 39321.6 and 0.8 * 65536 = 52428.8, each rounded to
    // the nearest unit.
    EXPECT_EQ(q, (shell::Quaternion{0, 39322, 0, 52429}));
    EXPECT_EQ(QuaternionDotProduct(q, q), 65536);

    const shell::Quaternion quarter = AxisAngleQuaternion(90, 0, 0, 1);
    shell::Quaternion half;
    MultiplyQuaternions(quarter, quarter, half);
    const shell::Quaternion expected = AxisAngleQuaternion(180, 0, 0, 1);
    EXPECT_NEAR(half.w, expected.w, 2);
    EXPECT_NEAR(half.z, expected.z, 2);
    shell::Quaternion same;
    MultiplyQuaternions({65536, 0, 0, 0}, quarter, same);
    EXPECT_EQ(same, quarter);
}

TEST_F(HModelKeyframeTest, MatrixToQuaternionAgreesWithQuaternionToMatrix) {
    // Angles that take every branch: positive trace, and each diagonal element the largest.
    const shell::EulerAngles angles[] = {{0, 0, 0},         {100, 200, 300}, {2048, 0, 0},
                                         {0, 2048, 0},      {0, 0, 2048},    {1024, 1024, 0},
                                         {3000, 500, 1800}, {2047, 2049, 1}, {1500, 2600, 3500}};
    for (const shell::EulerAngles& a : angles) {
        SCOPED_TRACE(a.x * 10000 + a.y * 100 + a.z);
        shell::Matrix3 m;
        shell::CreateEulerMatrix(a, m);
        shell::Matrix3 back;
        // The matrices are compared, not the quaternions, because a quaternion and its negative
        // describe the same rotation.
        shell::QuaternionToMatrix(MatrixToQuaternion(m), back);
        const int32_t x[9] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
        const int32_t y[9] = {back.m11, back.m12, back.m13, back.m21, back.m22,
                              back.m23, back.m31, back.m32, back.m33};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(x[i], y[i], 16) << i;
    }
}

TEST_F(HModelKeyframeTest, PreprocessingKeepsFlagsAndNeverDividesByAZeroDuration) {
    KeyframeData k;
    KeyframeData n;
    PackQuaternion({65536, 0, 0, 0}, k);
    PackQuaternion({-65536, 0, 0, 0}, n);
    // The angle bits start full so that leftovers would show: the call has to replace the angle
    // and still keep both flags.
    k.OmegaFlags = kKeyframeExtended | kKeyframeLast | 0xfff;
    k.Duration = 0;
    PreprocessKeyframe(k, n, 65536);
    EXPECT_EQ(k.Multiplier, 0);
    EXPECT_NE(k.OmegaFlags & kKeyframeOtherWay, 0);  // the neighbours face opposite ways
    EXPECT_EQ(k.OmegaFlags & (kKeyframeExtended | kKeyframeLast), kKeyframeExtended | kKeyframeLast);
    // Twice the halved dot product of opposite unit quaternions is -0.5: stored as the angle of 0.5.
    EXPECT_EQ(k.Omega(), shell::ArcCos(32768));
    k.Duration = 16384;
    // Paired with itself the keyframe has a positive dot product, so the other-way bit set by the
    // first call has to be cleared again. The multiplier is the reciprocal of the duration in
    // 16.16: 65536 * 65536 / 16384 = 262144, which is 4.0.
    PreprocessKeyframe(k, k, 65536);
    EXPECT_EQ(k.Multiplier, 262144);
    EXPECT_EQ(k.OmegaFlags & kKeyframeOtherWay, 0);
}

// One section with a given sequence (0, 0), looped or not.
struct OneSection {
    HierarchyBuilder b;
    SectionTemplate* root;
    explicit OneSection(const std::vector<FrameSpec>& frames) {
        root = b.Section("root", nullptr);
        b.Sequence(root, 0, 0, 65536, frames);
        b.Prepare(root);
    }
};

TEST_F(HModelKeyframeTest, HoldingLoopingAndShortLastKeyframes) {
    struct Row {
        const char* name;
        std::vector<FrameSpec> frames;
        bool looped;
        int32_t timer;
        int32_t poseTimer;  // the reference timer: where the pose should be
    };
    const std::vector<FrameSpec> two = {{{0, 0, 0}, 0, 0, 0, 1, 0, 0}, {{100, 0, 0}, 60, 0, 0, 1, 32768, 0}};
    const std::vector<FrameSpec> shortLast = {{{0, 0, 0}, 0, 0, 0, 1, 0, 0},
                                              {{100, 0, 0}, 60, 0, 0, 1, 65530, 0}};
    // At 60000 the looped sequence is (60000 - 32768) / 32768 = 0.83 of the way from the last
    // keyframe back to the first, so x is about 17; held, x stays at 100. The short last keyframe
    // has only 65536 - 65530 = 6 units left and is not blended back, so 65533 gives the pose of
    // 65530.
    const Row rows[] = {
        {"a looped sequence blends the last keyframe back to the first", two, true, 60000, 60000},
        {"a sequence that does not loop holds its last keyframe", two, false, 60000, 32768},
        {"a short last keyframe leads to itself", shortLast, true, 65533, 65530},
        {"one keyframe is the pose at every timer", {{{7, 8, 9}, 45, 1, 0, 0, 0, 5}}, true, 40000, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OneSection m(row.frames);
        HModelController c{};
        CreateHModel(&c, m.root);
        SetHModelSequence(&c, 0, 0, 0);
        // No line here sets the looped bit, so the looped rows depend on it being set by the time
        // SetHModelSequence returns. The other rows clear it only after that call for the same
        // reason.
        if (!row.looped) c.ControllerFlags &= ~kHModelLooped;
        shell::Vector3 offset;
        shell::Matrix3 orientation;
        NEW_ANALYSE_KEYFRAME_DATA(&c, c.RootSection, m.root->Sequences[0].FirstKeyframe, row.timer, offset,
                                  orientation);
        // The first evaluation may reach keyframes and raise their events. Clearing the flags
        // before the identical second call leaves only what the repeat raises.
        c.KeyframeFlags = 0;
        NEW_ANALYSE_KEYFRAME_DATA(&c, c.RootSection, m.root->Sequences[0].FirstKeyframe, row.timer, offset,
                                  orientation);
        EXPECT_EQ(c.KeyframeFlags, 0);  // evaluating again at the same timer fires nothing
        const RefPose ref = RefSequencePose(m.root->Sequences[0], row.poseTimer, row.looped);
        const RefWorld got = RefFromEngine(offset, orientation);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.p[i], ref.offset[i], 1.0);
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(got.m[i][j], ref.m[i][j], 0.002);
        }
        DestroyHModel(&c);
    }
}

TEST_F(HModelKeyframeTest, EventsFireAtBoundariesAndAgainAfterAWrap) {
    OneSection m({{{0, 0, 0}, 0, 0, 0, 1, 0, 0x1}, {{0, 0, 0}, 10, 0, 0, 1, 32768, 0x2}});
    HModelController* c = Model(m.root);
    SetHModelSequence(c, 0, 0, 0);
    EXPECT_EQ(c->KeyframeFlags, 0x1);  // the first keyframe is reached when the sequence starts
    DisplayBlock* d = AllocateDisplayBlock();
    d->ObFlagsA = 4;
    struct Step {
        int32_t frameTime;
        int32_t flags;
    };
    // The timer runs through 10000, 40000 and 60000, then 70000 - 65536 = 4464. The second step
    // passes 32768 and raises 0x2; the fourth wraps past 0 and raises 0x1 again. The last step
    // takes no time and expects 0, so the flags of the frame before must not linger.
    const Step steps[] = {{10000, 0}, {30000, 0x2}, {20000, 0}, {10000, 0x1}, {0, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frameTime);
        NextFrame(step.frameTime);
        DOHMODEL(c, d);
        EXPECT_EQ(c->KeyframeFlags, step.flags);
    }
}

TEST_F(HModelKeyframeTest, ReversePlayFiresTheKeyframesCrossedBackwards) {
    OneSection m({{{0, 0, 0}, 0, 0, 0, 1, 0, 0x1},
                  {{0, 0, 0}, 10, 0, 0, 1, 20000, 0x2},
                  {{0, 0, 0}, 20, 0, 0, 1, 40000, 0x4}});
    HModelController* c = Model(m.root);
    SetHModelSequence(c, 0, 0, 0);
    c->ControllerFlags |= kHModelReversed;
    c->SequenceTimer = 50000;
    AnimateHModel(c);  // first evaluation, from the start of play
    struct Step {
        int32_t frameTime;
        int32_t flags;
    };
    // Counting down from 50000, the timer passes through 45000, 35000 and 5000, and the last 10000
    // takes it below 0 and round to 60536. The keyframes at 40000, 20000 and 0 are crossed in that
    // order, each raising its event only in the step that crosses it.
    const Step steps[] = {{5000, 0}, {10000, 0x4}, {30000, 0x2}, {10000, 0x1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frameTime);
        NextFrame(step.frameTime);
        AnimateHModel(c);
        EXPECT_EQ(c->KeyframeFlags, step.flags);
    }
}

TEST_F(HModelKeyframeTest, DamagedRingsAndTimersAreWalkedSafely) {
    // Every duration 0: a ring that never consumes time.
    KeyframeData ring[3];
    for (int i = 0; i < 3; ++i) {
        PackQuaternion({65536, 0, 0, 0}, ring[i]);
        ring[i].Next = &ring[(i + 1) % 3];
    }
    ring[2].OmegaFlags |= kKeyframeLast;
    SequenceTemplate seq{0, &ring[0], &ring[2], 65536};
    PreprocessSequenceKeyframes(&seq);
    for (const KeyframeData& k : ring) EXPECT_EQ(k.Multiplier, 0);
    SectionTemplate t;
    t.SectionName = "broken";
    t.NumSequences = 1;
    t.Sequences = &seq;
    HModelController* c = Model(&t);
    SetHModelSequence(c, 0, 0, 0);
    // A walk that subtracted durations until the timer was used up would go round this ring for
    // ever, so returning at all is part of the test.
    EXPECT_EQ(AdvanceSectionKeyframe(c, c->RootSection, &ring[0], 40000), 0);
    // A timer override read from a save is held to the timer's range.
    c->RootSection->TimerOverride = 200000;
    EXPECT_EQ(AdvanceSectionKeyframe(c, c->RootSection, &ring[0], 10), 0);
    shell::Vector3 offset;
    shell::Matrix3 orientation;
    NEW_ANALYSE_KEYFRAME_DATA(c, c->RootSection, &ring[0], 40000, offset, orientation);
    // With x, y and z all zero the rotation is exactly the identity, even though w was clamped
    // when it was packed.
    EXPECT_EQ(orientation, kIdentityMatrix);
}

TEST_F(HModelKeyframeTest, ASavedTweenAngleIsMaskedIntoTheSineTable) {
    HModelSection a;
    a.Tween.StartQuat = {65536, 0, 0, 0};
    a.Tween.TargetQuat = AxisAngleQuaternion(90, 0, 1, 0);
    a.Tween.Omega = 512;
    a.Tween.OneOverSinOmega = shell::GetOneOverSin(512);
    // The copies differ in Omega alone: b lies three full turns of 4096 above 512 and c one turn
    // below it. Masking brings 12800 and -3584 both back to 512; used as they are, they would
    // index outside the sine table.
    HModelSection b = a;
    b.Tween.Omega = 512 + 4096 * 3;
    HModelSection c = a;
    c.Tween.Omega = 512 - 4096;
    for (int32_t f : {0, 20000, 32768, 65535}) {
        EXPECT_EQ(SlerpSectionTween(b, f), SlerpSectionTween(a, f));
        EXPECT_EQ(SlerpSectionTween(c, f), SlerpSectionTween(a, f));
    }
    EXPECT_EQ(SineOfAngle(4096 + 1024), shell::SineTable[1024]);
    EXPECT_EQ(SineOfAngle(-1), shell::SineTable[4095]);
}

TEST_F(HModelKeyframeTest, KeyframeSoundsPlayAtTheSectionWhileAViewExists) {
    KeyframeSoundRecord sound;
    sound.SoundIndex = 12;
    const int32_t before = sound::CountSoundsPlayed();
    sound::SetSoundPlayEnabled(1);
    PlayKeyframeSound(&sound, {1, 2, 3});
    EXPECT_EQ(sound.Position, (shell::Vector3{1, 2, 3}));
    EXPECT_EQ(sound::CountSoundsPlayed(), before);  // no view: stored, not played
    render::VDB view;
    render::SetActiveVDB(&view);
    PlayKeyframeSound(&sound, {4, 5, 6});
    EXPECT_EQ(sound::CountSoundsPlayed(), before + 1);
    // The view is a local object, so the active pointer is cleared before it goes out of scope.
    render::SetActiveVDB(nullptr);
}

}  // namespace
}  // namespace kov::world::test
