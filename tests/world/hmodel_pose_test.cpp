// Poses of built hierarchies against a double-precision reference: a three-section arm played through
// its keyframes, and a character with two sequences tweened from one into the other, with a delta
// sequence on top.
//
// Tolerances: world positions within 3 units per level below the model's base (each level rounds its
// interpolated offset down, then rotates it with three 16.16 products per component, each rounded
// down), orientation elements within 0.002 (about 0.1 degree), and local offsets within 2 units. The
// reference follows the design's keyframe slerp (angle from half the neighbours' dot product) in double
// precision, so what it measures is the fixed-point arithmetic: table sines, 16.16 products, packing.
#include "tests/world/hmodel_test_support.h"
#include "shell/shell_test_seam.h"

namespace kov::world::test {
namespace {

constexpr double kPositionTolerancePerLevel = 3.0;
constexpr double kMatrixTolerance = 0.002;

// shoulder -> upper arm -> forearm, one looped sequence (0, 0).
struct Arm {
    HierarchyBuilder b;
    SectionTemplate* shoulder;
    SectionTemplate* upper;
    SectionTemplate* fore;

    Arm() {
        shoulder = b.Section("shoulder", nullptr);
        upper = b.Section("upper arm", shoulder);
        fore = b.Section("forearm", upper);
        b.Sequence(shoulder, 0, 0, 65536,
                   {{{100, 0, 0}, 0, 0, 1, 0, 0},
                    {{120, -40, 0}, 30, 0, 1, 0, 20000},
                    {{80, 0, 10}, -20, 0, 1, 0, 45000}});
        b.Sequence(upper, 0, 0, 65536,
                   {{{500, 0, 0}, 0, 0, 0, 1, 0},
                    {{500, 0, 0}, 60, 0, 0, 1, 30000},
                    {{500, 0, 0}, 120, 0, 0, 1, 50000}});
        b.Sequence(fore, 0, 0, 65536,
                   {{{400, 0, 0}, 0, 1, 0, 0, 0},
                    {{400, 100, 0}, 90, 1, 0, 0, 16384},
                    {{400, 0, 0}, 10, 1, 0, 0, 49152}});
        b.Prepare(shoulder);
    }
};

// The reference world pose of every section at a timer, from a base position and orientation.
std::vector<RefWorld> ReferenceArm(const Arm& arm, const RefWorld& base, int32_t timer) {
    std::vector<RefWorld> out;
    RefWorld parent = base;
    for (const SectionTemplate* t : {arm.shoulder, arm.upper, arm.fore}) {
        parent = RefChild(parent, RefSequencePose(t->Sequences[0], timer, true));
        out.push_back(parent);
    }
    return out;
}

class HModelPoseTest : public HModelTest {
protected:
    DisplayBlock* Block(HModelController* c, const shell::Vector3& at, const shell::EulerAngles& angles) {
        DisplayBlock* d = AllocateDisplayBlock();
        d->ObWorld = at;
        shell::CreateEulerMatrix(angles, d->ObMatrix);
        d->ObHModel = c;
        d->ObFlagsA = 4;  // positioned, not drawn
        return d;
    }
};

TEST_F(HModelPoseTest, ArmFollowsTheReferenceAtKeyframeBoundariesAndBetween) {
    Arm arm;
    HModelController* c = Model(arm.shoulder);
    DisplayBlock* d = Block(c, {1000, -2000, 3000}, {300, 1200, 50});
    ASSERT_EQ(SetHModelSequence(c, 0, 0, 0), 65536);
    const RefWorld base = RefFromEngine(d->ObWorld, d->ObMatrix);
    // Boundaries of all three sections, points between them, and a wrap of the looped sequence.
    const int32_t timers[] = {0,     1,     8000,  16383, 16384, 20000, 25000,       30000,
                              37000, 45000, 49152, 50000, 60000, 65535, 65536 + 3000};
    int32_t previous = 0;
    PoseError worst;
    for (int32_t timer : timers) {
        SCOPED_TRACE(timer);
        NextFrame(timer - previous);
        previous = timer;
        DOHMODEL(c, d);
        const int32_t expectedTimer = timer % 65536;
        ASSERT_EQ(c->SequenceTimer, expectedTimer);
        const std::vector<RefWorld> ref = ReferenceArm(arm, base, expectedTimer);
        const HModelSection* sections[] = {c->RootSection, c->RootSection->FirstChild,
                                           c->RootSection->FirstChild->FirstChild};
        for (int i = 0; i < 3; ++i) {
            const PoseError e = Compare(*sections[i], ref[static_cast<size_t>(i)]);
            EXPECT_LE(e.position, kPositionTolerancePerLevel * (i + 1)) << sections[i]->Template->SectionName;
            EXPECT_LE(e.matrix, kMatrixTolerance) << sections[i]->Template->SectionName;
            worst.position = std::max(worst.position, e.position);
            worst.matrix = std::max(worst.matrix, e.matrix);
        }
    }
    RecordProperty("worst_position_error", std::to_string(worst.position));
    RecordProperty("worst_matrix_error", std::to_string(worst.matrix));
}

TEST_F(HModelPoseTest, AtAKeyframeBoundaryTheSectionTakesThatKeyframesPose) {
    Arm arm;
    HModelController* c = Model(arm.shoulder);
    DisplayBlock* d = Block(c, {0, 0, 0}, {0, 0, 0});
    SetHModelSequence(c, 0, 0, 0);
    NextFrame(30000);
    DOHMODEL(c, d);
    const HModelSection* upper = c->RootSection->FirstChild;
    const KeyframeData* second = arm.upper->Sequences[0].FirstKeyframe->Next;
    EXPECT_EQ(upper->Keyframe, second);
    EXPECT_EQ(upper->LocalOffset, GetKeyframeOffset(*second));
    shell::Quaternion q = UnpackQuaternion(*second);
    NormaliseQuaternion(q);
    shell::Matrix3 expected;
    shell::QuaternionToMatrix(q, expected);
    const int32_t got[9] = {
        upper->LocalOrientation.m11, upper->LocalOrientation.m12, upper->LocalOrientation.m13,
        upper->LocalOrientation.m21, upper->LocalOrientation.m22, upper->LocalOrientation.m23,
        upper->LocalOrientation.m31, upper->LocalOrientation.m32, upper->LocalOrientation.m33};
    const int32_t want[9] = {expected.m11, expected.m12, expected.m13, expected.m21, expected.m22,
                             expected.m23, expected.m31, expected.m32, expected.m33};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 8) << i;
}

// pelvis -> chest -> head, pelvis -> left leg, right leg; (1, 0) stand over 2 s, (2, 0) walk over 1 s,
// and (3, 0) an aiming delta: identity everywhere but the chest, which turns and dips.
struct Character {
    HierarchyBuilder b;
    SectionTemplate* pelvis;
    SectionTemplate* chest;
    SectionTemplate* head;
    SectionTemplate* leftLeg;
    SectionTemplate* rightLeg;

    Character() {
        pelvis = b.Section("pelvis", nullptr);
        chest = b.Section("chest", pelvis);
        head = b.Section("head", chest);
        leftLeg = b.Section("left leg", pelvis);
        rightLeg = b.Section("right leg", pelvis);
        b.Sequence(pelvis, 1, 0, 131072, {{{0, -900, 0}, 0, 0, 1, 0, 0}, {{0, -910, 0}, 5, 0, 1, 0, 32768}});
        b.Sequence(pelvis, 2, 0, 65536,
                   {{{0, -880, 0}, 0, 0, 1, 0, 0},
                    {{0, -900, 20}, 10, 0, 1, 0, 20000},
                    {{0, -880, 40}, -10, 0, 1, 0, 45000}});
        b.Sequence(chest, 1, 0, 131072, {{{0, -300, 0}, 0, 1, 0, 0, 0}, {{0, -305, 0}, 4, 1, 0, 0, 32768}});
        b.Sequence(chest, 2, 0, 65536, {{{0, -300, 0}, 15, 1, 0, 0, 0}, {{0, -300, 0}, 25, 1, 0, 0, 32768}});
        b.Sequence(head, 1, 0, 131072, {{{0, -250, 0}, 0, 0, 1, 0, 0}});
        b.Sequence(head, 2, 0, 65536, {{{0, -250, 0}, 20, 0, 1, 0, 0}, {{0, -250, 0}, -20, 0, 1, 0, 32768}});
        for (SectionTemplate* leg : {leftLeg, rightLeg}) {
            const int32_t side = leg == leftLeg ? -150 : 150;
            b.Sequence(leg, 1, 0, 131072, {{{side, 100, 0}, 0, 1, 0, 0, 0}});
            b.Sequence(leg, 2, 0, 65536,
                       {{{side, 100, 0}, side < 0 ? 30.0 : -30.0, 1, 0, 0, 0},
                        {{side, 100, 0}, side < 0 ? -30.0 : 30.0, 1, 0, 0, 32768}});
        }
        for (SectionTemplate* t : {pelvis, head, leftLeg, rightLeg})
            b.Sequence(t, 3, 0, 0, {{{0, 0, 0}, 0, 0, 1, 0, 0}, {{0, 0, 0}, 0, 0, 1, 0, 32768}});
        b.Sequence(chest, 3, 0, 0, {{{0, 0, 0}, 0, 0, 1, 0, 0}, {{0, -50, 0}, 40, 0, 1, 0, 32768}});
        b.Prepare(pelvis);
    }
};

RefPose LocalOf(const HModelSection& s) {
    const RefWorld w = RefFromEngine(s.LocalOffset, s.LocalOrientation);
    RefPose p;
    for (int i = 0; i < 3; ++i) {
        p.offset[i] = w.p[i];
        for (int j = 0; j < 3; ++j) p.m[i][j] = w.m[i][j];
    }
    return p;
}

RefQuat QuatOfMatrix(const shell::Matrix3& m) {
    const shell::Quaternion q = MatrixToQuaternion(m);
    return {q.w / 65536.0, q.x / 65536.0, q.y / 65536.0, q.z / 65536.0};
}

double MaxLocalError(const HModelSection& s, const RefPose& ref) {
    const RefPose got = LocalOf(s);
    double e = 0;
    for (int i = 0; i < 3; ++i) {
        // Offset errors count in units of 1000 world units, so 2 units weigh as 0.002.
        e = std::max(e, std::fabs(got.offset[i] - ref.offset[i]) / 1000.0);
        for (int j = 0; j < 3; ++j) e = std::max(e, std::fabs(got.m[i][j] - ref.m[i][j]));
    }
    return e;
}

// Each section's local pose in the given sequence at the timer.
void ExpectSequencePose(HModelSection* s, int32_t type, int32_t timer, bool looped) {
    for (; s != nullptr; s = s->NextSibling) {
        SCOPED_TRACE(s->Template->SectionName);
        const RefPose ref = RefSequencePose(*FindSequenceTemplate(type, 0, s->Template), timer, looped);
        EXPECT_LE(MaxLocalError(*s, ref), kMatrixTolerance);
        ExpectSequencePose(s->FirstChild, type, timer, looped);
    }
}

TEST_F(HModelPoseTest, TweenStartsAtTheCurrentPoseAndEndsInTheTargetSequence) {
    Character ch;
    HModelController* c = Model(ch.pelvis);
    DisplayBlock* d = Block(c, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(SetHModelSequence(c, 1, 0, 0), 131072);
    NextFrame(16384);  // stand at timer 8192
    DOHMODEL(c, d);
    ExpectSequencePose(c->RootSection, 1, 8192, true);

    struct Start {
        const HModelSection* s;
        RefPose pose;
        RefQuat q;
    };
    std::vector<Start> starts;
    for (const char* name : {"pelvis", "chest", "head", "left leg", "right leg"}) {
        const HModelSection* s = GetSectionByName(c->RootSection, name);
        starts.push_back({s, LocalOf(*s), QuatOfMatrix(s->LocalOrientation)});
    }

    TweenHModelToSequence(c, 16384, 2, 0, 0, 1);
    EXPECT_EQ(c->TweenTargetLength, 65536);  // the target's template time
    EXPECT_EQ(c->ControllerFlags & 0xff,
              kHModelPlaying | kHModelLooped | kHModelTweening | kHModelLoopAfterTween);

    // Start: a frame of no time leaves the tween at fraction 0, the pose it started from.
    NextFrame(0);
    DOHMODEL(c, d);
    EXPECT_EQ(c->SequenceTimer, 0);
    for (const Start& st : starts)
        EXPECT_LE(MaxLocalError(*st.s, st.pose), kMatrixTolerance) << st.s->Template->SectionName;

    // Halfway: offsets halfway, rotations by a true slerp from the start to the target's first keyframe.
    NextFrame(8192);
    DOHMODEL(c, d);
    EXPECT_EQ(c->SequenceTimer, 32768);
    for (const Start& st : starts) {
        const KeyframeData* target = FindSequenceTemplate(2, 0, st.s->Template)->FirstKeyframe;
        const shell::Vector3 to = GetKeyframeOffset(*target);
        RefPose ref;
        const double toArr[3] = {static_cast<double>(to.x), static_cast<double>(to.y),
                                 static_cast<double>(to.z)};
        for (int i = 0; i < 3; ++i) ref.offset[i] = st.pose.offset[i] + (toArr[i] - st.pose.offset[i]) * 0.5;
        RefMatrix(RefSlerp(st.q, Normalised(StoredQuat(*target)), 0.5), ref.m);
        EXPECT_LE(MaxLocalError(*st.s, ref), kMatrixTolerance) << st.s->Template->SectionName;
    }

    // End: the tween timer stops at exactly 65536, the pose is the target's first keyframe.
    NextFrame(8192);
    DOHMODEL(c, d);
    EXPECT_EQ(c->SequenceTimer, 65536);
    EXPECT_NE(c->ControllerFlags & kHModelTweenFinished, 0u);
    ExpectSequencePose(c->RootSection, 2, 0, true);

    // The next update starts the target from its start timer, looped, and advances it.
    NextFrame(4096);
    DOHMODEL(c, d);
    EXPECT_EQ(c->ControllerFlags & (kHModelTweening | kHModelTweenFinished | kHModelLooped | kHModelPlaying),
              kHModelLooped | kHModelPlaying);
    EXPECT_EQ(c->SequenceTimer, 4096);
    ExpectSequencePose(c->RootSection, 2, 4096, true);
}

TEST_F(HModelPoseTest, TweenVariantsSetTheTargetStart) {
    struct Row {
        const char* name;
        int32_t startTimer;  // -1 plain, -2 reversed
        int32_t expectTargetTimer;
        bool reversed;
        int32_t loop;
    };
    const Row rows[] = {
        {"plain", -1, 0, false, 0},
        {"reversed", -2, 0xffff, true, 0},
        {"at timer", 0x18000, 0x8000, false, 1},
        {"at timer in range", 0x4000, 0x4000, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Character ch;
        HModelController* c = Model(ch.pelvis);
        DisplayBlock* d = Block(c, {0, 0, 0}, {0, 0, 0});
        SetHModelSequence(c, 1, 0, 0);
        NextFrame(4096);
        DOHMODEL(c, d);
        if (row.startTimer == -1) {
            TweenHModelToSequence(c, 8192, 2, 0, 0, row.loop);
        } else if (row.startTimer == -2) {
            TweenHModelToSequenceReversed(c, 8192, 2, 0, 0, row.loop);
        } else {
            TweenHModelToSequenceAtTimer(c, 8192, 2, 0, 0, row.startTimer, row.loop);
        }
        EXPECT_EQ(c->TweenTargetTimer, row.expectTargetTimer);
        NextFrame(8192);  // the whole tween
        DOHMODEL(c, d);
        EXPECT_EQ(c->SequenceTimer, 65536);
        // The target pose: the last keyframe, or the pose at the target timer.
        const int32_t poseTimer = row.reversed ? 0 : row.expectTargetTimer;
        if (row.reversed) {
            for (HModelSection* s = c->RootSection; s != nullptr; s = s->FirstChild) {
                const KeyframeData* last = FindSequenceTemplate(2, 0, s->Template)->LastKeyframe;
                RefPose ref;
                const shell::Vector3 o = GetKeyframeOffset(*last);
                ref.offset[0] = o.x, ref.offset[1] = o.y, ref.offset[2] = o.z;
                RefMatrix(Normalised(StoredQuat(*last)), ref.m);
                EXPECT_LE(MaxLocalError(*s, ref), kMatrixTolerance) << s->Template->SectionName;
            }
        } else {
            ExpectSequencePose(c->RootSection, 2, poseTimer, true);
        }
        NextFrame(2048);  // the target starts at its timer and advances (backwards when reversed)
        DOHMODEL(c, d);
        EXPECT_EQ((c->ControllerFlags & kHModelReversed) != 0, row.reversed);
        EXPECT_EQ((c->ControllerFlags & kHModelLooped) != 0, row.loop != 0);
        EXPECT_EQ(c->SequenceTimer, row.reversed ? 0xffff - 2048 : row.expectTargetTimer + 2048);
    }
}

TEST_F(HModelPoseTest, ADeltaSequenceAddsItsOffsetAndComposesItsRotation) {
    Character ch;
    HModelController* c = Model(ch.pelvis);
    DisplayBlock* d = Block(c, {0, 0, 0}, {0, 0, 0});
    SetHModelSequence(c, 2, 0, 0);
    DeltaSequence* aim = AddDeltaSequence(c, "aim", 3, 0, 0);
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->OneOverLength, 0);  // frozen: the owner positions it
    EXPECT_EQ(FindDeltaSequence(c, "aim"), aim);
    EXPECT_EQ(FindDeltaSequence(c, "Aim"), nullptr);
    aim->Timer = 65535;  // the delta spans its first to its last keyframe
    aim->Flags |= kDeltaPlaying;
    NextFrame(10000);
    DOHMODEL(c, d);
    EXPECT_EQ(aim->Timer, 65535);  // frozen deltas never advance by themselves

    const HModelSection* chest = GetSectionByName(c->RootSection, "chest");
    const RefPose main = RefSequencePose(*FindSequenceTemplate(2, 0, ch.chest), 10000, true);
    const KeyframeData* deltaFirst = FindSequenceTemplate(3, 0, ch.chest)->FirstKeyframe;
    // 65535 of the span is 32767.5 of 32768 timer units into the first keyframe.
    const double f = static_cast<double>(shell::MultiplyFixed(65535, 32768)) / 32768.0;
    const RefQuat qd = RefKeyframeSlerp(*deltaFirst, *deltaFirst->Next, f);
    // main quaternion recovered from the reference matrix via the keyframes directly
    const KeyframeData* mk = FindSequenceTemplate(2, 0, ch.chest)->FirstKeyframe;
    const RefQuat qm = RefKeyframeSlerp(*mk, *mk->Next, 10000.0 / 32768.0);
    const RefQuat q{qd.w * qm.w - qd.x * qm.x - qd.y * qm.y - qd.z * qm.z,
                    qd.w * qm.x + qm.w * qd.x + (qd.y * qm.z - qd.z * qm.y),
                    qd.w * qm.y + qm.w * qd.y + (qd.z * qm.x - qd.x * qm.z),
                    qd.w * qm.z + qm.w * qd.z + (qd.x * qm.y - qd.y * qm.x)};
    RefPose ref = main;
    ref.offset[1] += -50.0 * f;
    RefMatrix(Normalised(q), ref.m);
    EXPECT_LE(MaxLocalError(*chest, ref), kMatrixTolerance);
    // The sections whose delta is identity keep their main pose.
    ExpectSequencePose(GetSectionByName(c->RootSection, "left leg"), 2, 10000, true);

    RemoveDeltaSequence(c, "aim");
    EXPECT_EQ(c->DeltaSequences, nullptr);
}

TEST_F(HModelPoseTest, TweenTargetsFollowDeltasAndDropThemWhenTheyGo) {
    Character ch;
    HModelController* c = Model(ch.pelvis);
    DisplayBlock* d = Block(c, {0, 0, 0}, {0, 0, 0});
    SetHModelSequence(c, 1, 0, 0);
    DeltaSequence* aim = AddDeltaSequence(c, "aim", 3, 0, 0);
    aim->Timer = 65535;
    NextFrame(0);
    DOHMODEL(c, d);
    TweenHModelToSequence(c, 65536, 2, 0, 0, 1);
    NextFrame(4096);
    DOHMODEL(c, d);
    EXPECT_NE(c->ControllerFlags & kHModelTweenTargetHasDeltas, 0u);
    const HModelSection* chest = GetSectionByName(c->RootSection, "chest");
    const HModelSection* head = GetSectionByName(c->RootSection, "head");
    EXPECT_EQ(chest->Tween.TargetOffset,
              (shell::Vector3{0, -350, 0}));  // the walk's first keyframe and the aim
    EXPECT_EQ(head->Tween.TargetOffset, (shell::Vector3{0, -250, 0}));

    // Once the delta is gone every section blends towards the plain target again.
    RemoveDeltaSequence(c, "aim");
    NextFrame(4096);
    DOHMODEL(c, d);
    EXPECT_EQ(c->ControllerFlags & kHModelTweenTargetHasDeltas, 0u);
    for (HModelSection* s = c->RootSection; s != nullptr; s = s->FirstChild) {
        EXPECT_EQ(s->Tween.TweenFlags & kSectionTweenTargetHasDeltas, 0u);
        EXPECT_EQ(s->Tween.TargetOffset,
                  GetKeyframeOffset(*FindSequenceTemplate(2, 0, s->Template)->FirstKeyframe));
    }
}

TEST_F(HModelPoseTest, DeltaTimersAdvanceWrapAndStop) {
    Character ch;
    HModelController* c = Model(ch.pelvis);
    SetHModelSequence(c, 2, 0, 0);
    DeltaSequence* once = AddDeltaSequence(c, "once", 3, 0, 65536);
    DeltaSequence* looped = AddDeltaSequence(c, "looped", 3, 0, 65536);
    DeltaSequence* idle = AddDeltaSequence(c, "idle", 3, 0, -1);  // template time 0 reads as 1.0
    EXPECT_EQ(idle->Length, 65536);
    once->Flags |= kDeltaPlaying;
    looped->Flags |= kDeltaPlaying | kDeltaLooped;
    shell::SetFrameTimeForTesting(40000);
    UpdateHModelTimers(c);
    UpdateHModelTimers(c);
    EXPECT_EQ(once->Timer, 0xffff);
    EXPECT_EQ(looped->Timer, 80000 - 65536);
    EXPECT_EQ(idle->Timer, 0);  // not playing
    EXPECT_TRUE(DeltaSequenceComplete(once));
    EXPECT_FALSE(DeltaSequenceComplete(looped));
    EXPECT_TRUE(DeltaSequenceComplete(idle));
    SetDeltaSequenceActive(once, 2);  // only bit 0 counts
    EXPECT_EQ(once->Flags & kDeltaActive, 0u);
    RemoveAllDeltaSequences(c);
    EXPECT_EQ(c->DeltaSequences, nullptr);
}

TEST_F(HModelPoseTest, SequenceTimersStopWrapAndReverse) {
    struct Row {
        const char* name;
        uint32_t flags;  // Reversed / Looped
        int32_t start;
        int32_t length;
        int32_t frameTime;
        int32_t frames;
        int32_t expected;
    };
    const Row rows[] = {
        {"forwards stops at 0xffff", 0, 0, 65536, 30000, 3, 0xffff},
        {"reversed stops at 0", kHModelReversed, 40000, 65536, 30000, 2, 0},
        {"looped wraps by whole turns", kHModelLooped, 0, 16384, 40000, 1, 160000 % 65536},
        {"reversed loop wraps", kHModelReversed | kHModelLooped, 1000, 65536, 3000, 1, 65536 - 2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Character ch;
        HModelController* c = Model(ch.pelvis);
        SetHModelSequence(c, 2, 0, row.length);
        c->ControllerFlags = (c->ControllerFlags & ~(kHModelReversed | kHModelLooped)) | row.flags;
        c->SequenceTimer = row.start;
        shell::SetFrameTimeForTesting(row.frameTime);
        for (int i = 0; i < row.frames; ++i) UpdateHModelTimers(c);
        EXPECT_EQ(c->SequenceTimer, row.expected);
        EXPECT_EQ(HModelAnimationComplete(c), (row.flags & kHModelLooped) == 0);
    }
}

TEST_F(HModelPoseTest, SequenceLengthsFallBackToTheTemplateTimeAndOne) {
    HierarchyBuilder b;
    SectionTemplate* root = b.Section("root", nullptr);
    b.Sequence(root, 0, 0, 0, {{{0, 0, 0}, 0, 0, 1, 0, 0}});
    b.Sequence(root, 1, 2, 98304, {{{0, 0, 0}, 0, 0, 1, 0, 0}});
    b.Prepare(root);
    HModelController* c = Model(root);
    EXPECT_EQ(SetHModelSequence(c, 1, 2, 0), 98304);
    EXPECT_EQ(SetHModelSequence(c, 0, 0, -5), 65536);
    EXPECT_EQ(SetHModelSequence(c, 1, 2, 32768), 32768);
    EXPECT_EQ(c->OneOverSequenceLength, 131072);
    EXPECT_EQ(SetHModelSequenceTime(c, 0), 131072);  // a zero length is refused
    ScaleHModelSequenceTime(c, 32768);
    EXPECT_EQ(c->SequenceLength, 49152);
    EXPECT_TRUE(HModelSequenceExists(c, 1, 2));
    EXPECT_FALSE(HModelSequenceExists(c, 2, 1));
    EXPECT_FALSE(SectionTemplateHasSequence(nullptr, 0, 0));
    // A sequence the template lacks plays its first one.
    EXPECT_EQ(FindSequenceTemplate(7, 7, root), &root->Sequences[0]);
}

}  // namespace
}  // namespace kov::world::test
