// Shared pieces of the model tests: hierarchies built in memory the way the hierarchy library builds
// them from a model file, a double-precision reference of a section's pose, shapes built in memory, and
// a fixture that resets the model code's state.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "world/engine_shape.h"
#include "objects/debris.h"
#include "objects/particles.h"
#include "render/shape_animation.h"
#include "render/d3d_render.h"
#include "render/detail_levels.h"
#include "render/frame_render.h"
#include "render/lights.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "tests/world/world_builder.h"
#include "tests/world/world_test_support.h"
#include "world/hmodel.h"
#include "world/hmodel_diagnostics.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"
#include "shell/shell_test_seam.h"

namespace kov::world::test {

// One frame of an authored sequence: offset, a rotation of angle degrees about an axis, the start time
// in sequence-timer units and the event flags (nonzero makes an extended keyframe).
struct FrameSpec {
    shell::Vector3 offset;
    double degrees = 0.0;
    double ax = 0.0, ay = 0.0, az = 1.0;
    int32_t start = 0;
    int32_t events = 0;
};

inline shell::Quaternion AxisAngleQuaternion(double degrees, double ax, double ay, double az) {
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    const double half = degrees * M_PI / 360.0;
    const double s = std::sin(half) / (length > 0 ? length : 1.0);
    return {static_cast<int32_t>(std::lround(std::cos(half) * 65536.0)),
            static_cast<int32_t>(std::lround(ax * s * 65536.0)),
            static_cast<int32_t>(std::lround(ay * s * 65536.0)),
            static_cast<int32_t>(std::lround(az * s * 65536.0))};
}

// Owns every template, sequence and keyframe of the hierarchies it builds.
class HierarchyBuilder {
public:
    SectionTemplate* Section(const char* name, SectionTemplate* parent, uint32_t flags = 0,
                             world::EngineShape* shape = nullptr, int32_t shapeIndex = -1) {
        SectionTemplate& t = templates_.emplace_back();
        t.SectionName = name;
        t.HierarchyName = "Template";
        t.RifName = "testmodel";
        t.Flags = flags;
        t.StartHealth = 100;
        t.StartArmour = 50;
        t.Shape = shape;
        t.ShapeIndex = shapeIndex;
        if (parent != nullptr) {
            std::vector<SectionTemplate*>& kids = ChildrenOf(parent);
            kids.back() = &t;
            kids.push_back(nullptr);
            parent->Children = kids.data();
        }
        return &t;
    }

    // Keyframes as the library makes them: durations from the start times, the last one to 65536, a ring
    // unless the last duration is 6 or less.
    SequenceTemplate* Sequence(SectionTemplate* s, int32_t type, int32_t subtype, int32_t time,
                               const std::vector<FrameSpec>& frames) {
        std::vector<KeyframeDataExtended*> made;
        for (const FrameSpec& f : frames) {
            KeyframeDataExtended& k = keyframes_.emplace_back();
            SetKeyframeOffset(k, f.offset);
            PackQuaternion(AxisAngleQuaternion(f.degrees, f.ax, f.ay, f.az), k);
            if (f.events != 0) {
                k.OmegaFlags |= kKeyframeExtended;
                k.EventFlags = f.events;
            }
            made.push_back(&k);
        }
        for (size_t i = 0; i < made.size(); ++i) {
            const int32_t end = i + 1 < made.size() ? frames[i + 1].start : 65536;
            made[i]->Duration = static_cast<uint16_t>(std::min(end - frames[i].start, 65535));
            made[i]->Next = i + 1 < made.size() ? made[i + 1] : made[0];
        }
        KeyframeDataExtended* last = made.back();
        last->OmegaFlags |= kKeyframeLast;
        if (last->Duration <= kShortLastKeyframeDuration) last->Next = last;
        std::vector<SequenceTemplate>& seqs = SequencesOf(s);
        seqs.push_back({MakeSequenceId(type, subtype), made.front(), last, time});
        s->Sequences = seqs.data();
        s->NumSequences = static_cast<int32_t>(seqs.size());
        return &seqs.back();
    }

    // What the library's preparation does: depth-first numbering, keyframe precomputation, the offset
    // towards the children and the root bit.
    void Prepare(SectionTemplate* root) {
        int32_t counter = 0;
        Prepare(root, counter, nullptr);
        root->OffsetToChildren = {};
        root->Flags |= kTemplateRoot;
    }

private:
    void Prepare(SectionTemplate* t, int32_t& counter, shell::Vector3* output) {
        t->Index = counter++;
        for (int32_t i = 0; i < t->NumSequences; ++i) PreprocessSequenceKeyframes(&t->Sequences[i]);
        shell::Vector3 sum;
        for (SectionTemplate* const* c = t->Children; c != nullptr && *c != nullptr; ++c) {
            shell::Vector3 childOffset;
            Prepare(*c, counter, &childOffset);
            shell::AddVector(childOffset, sum);
        }
        if (sum == shell::Vector3{}) sum = {4096, 0, 0};
        t->OffsetToChildren = {-sum.x, -sum.y, -sum.z};
        shell::Normalise(t->OffsetToChildren);
        if (output != nullptr)
            *output =
                t->NumSequences > 0 ? GetKeyframeOffset(*t->Sequences[0].FirstKeyframe) : shell::Vector3{};
    }

    std::vector<SectionTemplate*>& ChildrenOf(SectionTemplate* t) {
        for (size_t i = 0; i < owners_.size(); ++i)
            if (owners_[i] == t) return children_[i];
        owners_.push_back(t);
        return children_.emplace_back(1, nullptr);
    }
    std::vector<SequenceTemplate>& SequencesOf(SectionTemplate* t) {
        for (size_t i = 0; i < seqOwners_.size(); ++i)
            if (seqOwners_[i] == t) return sequences_[i];
        seqOwners_.push_back(t);
        std::vector<SequenceTemplate>& v = sequences_.emplace_back();
        v.reserve(16);
        return v;
    }

    std::deque<SectionTemplate> templates_;
    std::deque<KeyframeDataExtended> keyframes_;
    std::vector<SectionTemplate*> owners_;
    std::deque<std::vector<SectionTemplate*>> children_;
    std::vector<SectionTemplate*> seqOwners_;
    std::deque<std::vector<SequenceTemplate>> sequences_;
};

// body (0) -> left arm (1) -> left hand (2); body -> right arm (3); body -> head (4). Two sequences on
// every section: walk (0, 0) and run (1, 0).
struct Character {
    HierarchyBuilder b;
    SectionTemplate* body;
    SectionTemplate* leftArm;
    SectionTemplate* leftHand;
    SectionTemplate* rightArm;
    SectionTemplate* head;

    Character() {
        body = b.Section("body", nullptr);
        leftArm = b.Section("left arm", body);
        leftHand = b.Section("left hand", leftArm);
        rightArm = b.Section("right arm", body);
        head = b.Section("head", body);
        for (SectionTemplate* t : {body, leftArm, leftHand, rightArm, head}) {
            b.Sequence(t, 0, 0, 65536,
                       {{{100, 0, 0}, 0, 0, 1, 0, 0},
                        {{120, -40, 0}, 30, 0, 1, 0, 20000},
                        {{80, 0, 10}, -20, 0, 1, 0, 45000}});
            b.Sequence(t, 1, 0, 32768, {{{0, 50, 0}, 45, 1, 0, 0, 0}, {{0, 90, 0}, 90, 1, 0, 0, 30000}});
        }
        b.Prepare(body);
    }
};

// ---- The double-precision reference ---------------------------------------------------------------------

struct RefQuat {
    double w = 1, x = 0, y = 0, z = 0;
};

struct RefPose {
    double offset[3] = {};
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

inline RefQuat StoredQuat(const KeyframeData& k) {
    return {k.QuatW * 2 / 65536.0, k.QuatX * 2 / 65536.0, k.QuatY * 2 / 65536.0, k.QuatZ * 2 / 65536.0};
}

inline RefQuat Normalised(RefQuat q) {
    const double l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return l > 0 ? RefQuat{q.w / l, q.x / l, q.y / l, q.z / l} : q;
}

// The matrix the engine makes of a quaternion (row-vector convention).
inline void RefMatrix(const RefQuat& q, double m[3][3]) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    m[0][0] = 1 - 2 * z * z - 2 * y * y;
    m[0][1] = 2 * x * y - 2 * z * w;
    m[0][2] = 2 * y * w + 2 * x * z;
    m[1][0] = 2 * z * w + 2 * x * y;
    m[1][1] = 1 - 2 * z * z - 2 * x * x;
    m[1][2] = 2 * y * z - 2 * x * w;
    m[2][0] = 2 * x * z - 2 * y * w;
    m[2][1] = 2 * x * w + 2 * y * z;
    m[2][2] = 1 - 2 * y * y - 2 * x * x;
}

// The keyframe slerp of the design: the angle is taken from half the dot product of the neighbouring
// quaternions, the weights are the sine weights of that angle, and the result is normalised.
inline RefQuat RefKeyframeSlerp(const KeyframeData& k, const KeyframeData& n, double f) {
    const RefQuat a = StoredQuat(k), b = StoredQuat(n);
    double e = (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z) / 2.0;
    const bool otherWay = e < 0;
    e = std::fabs(e);
    const double omega = std::acos(std::min(e, 1.0));
    double wa = 1 - f, wb = f;
    if (omega > 1e-9) {
        wa = std::sin((1 - f) * omega) / std::sin(omega);
        wb = std::sin(f * omega) / std::sin(omega);
    }
    if (otherWay) wb = -wb;
    return Normalised({wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z});
}

// The true spherical interpolation, for the tween.
inline RefQuat RefSlerp(RefQuat a, RefQuat b, double f) {
    double h = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    if (h < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        h = -h;
    }
    const double omega = std::acos(std::min(h, 1.0));
    double wa = 1 - f, wb = f;
    if (omega > 1e-9) {
        wa = std::sin((1 - f) * omega) / std::sin(omega);
        wb = std::sin(f * omega) / std::sin(omega);
    }
    return Normalised({wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z});
}

// A section's local pose at a sequence timer, from the keyframe data alone.
inline RefPose RefSequencePose(const SequenceTemplate& seq, int32_t timer, bool looped) {
    const KeyframeData* k = seq.FirstKeyframe;
    int64_t total = 0;
    for (const KeyframeData* x = k;; x = x->Next) {
        total += x->Duration;
        if (x->IsLast()) break;
    }
    RefPose pose;
    RefQuat q;
    if (k->IsLast()) {
        const shell::Vector3 o = GetKeyframeOffset(*k);
        pose.offset[0] = o.x, pose.offset[1] = o.y, pose.offset[2] = o.z;
        q = Normalised(StoredQuat(*k));
    } else {
        int64_t r = timer;
        while (r >= k->Duration) {
            r -= k->Duration;
            k = k->IsLast() ? seq.FirstKeyframe : k->Next;
        }
        if (k->IsLast() && !looped) r = 0;
        const KeyframeData& n = *k->Next;
        const double f = static_cast<double>(r) * static_cast<double>(total) / (k->Duration * 65536.0);
        const shell::Vector3 a = GetKeyframeOffset(*k), b = GetKeyframeOffset(n);
        pose.offset[0] = a.x + (b.x - a.x) * f;
        pose.offset[1] = a.y + (b.y - a.y) * f;
        pose.offset[2] = a.z + (b.z - a.z) * f;
        q = RefKeyframeSlerp(*k, n, f);
    }
    RefMatrix(q, pose.m);
    return pose;
}

// A world pose: position and orientation (row vectors).
struct RefWorld {
    double p[3] = {};
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

inline RefWorld RefChild(const RefWorld& parent, const RefPose& local) {
    RefWorld w;
    for (int c = 0; c < 3; ++c) {
        w.p[c] = parent.p[c];
        for (int r = 0; r < 3; ++r) w.p[c] += local.offset[r] * parent.m[r][c];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            w.m[i][j] = 0;
            for (int k = 0; k < 3; ++k) w.m[i][j] += local.m[i][k] * parent.m[k][j];
        }
    return w;
}

inline RefWorld RefFromEngine(const shell::Vector3& p, const shell::Matrix3& m) {
    RefWorld w;
    w.p[0] = p.x, w.p[1] = p.y, w.p[2] = p.z;
    const int32_t e[9] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
    for (int i = 0; i < 9; ++i) w.m[i / 3][i % 3] = e[i] / 65536.0;
    return w;
}

// The largest differences between a section's world pose and the reference: world units and matrix
// elements (1.0 = 65536).
struct PoseError {
    double position = 0;
    double matrix = 0;
};

inline PoseError Compare(const HModelSection& s, const RefWorld& ref) {
    const RefWorld got = RefFromEngine(s.WorldPosition, s.WorldOrientation);
    PoseError e;
    for (int c = 0; c < 3; ++c) e.position = std::max(e.position, std::fabs(got.p[c] - ref.p[c]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e.matrix = std::max(e.matrix, std::fabs(got.m[i][j] - ref.m[i][j]));
    return e;
}

// ---- Shapes -------------------------------------------------------------------------------------------

// A shape made of quads and triangles given by their corner points (world units, relative to the
// object), each polygon with its own points; normals are computed from the first three corners, and the
// radius is the farthest point's distance. Built once, as a TestShape.
class ShapeBuilder {
public:
    void Polygon(std::vector<shell::Vector3> corners, uint32_t flags = 0) {
        TestShape::Polygon& p = polygons_.emplace_back();
        p.flags = flags;
        for (size_t i = 0; i < corners.size() && i < 4; ++i) {
            p.points.push_back(static_cast<int32_t>(points_.size()));
            points_.push_back(corners[i]);
        }
        shell::MakeNormal(corners[0], corners[1], corners[2], p.normal);
    }
    // An axis-aligned box of half sizes around the origin.
    void Box(int32_t hx, int32_t hy, int32_t hz) {
        const shell::Vector3 c[8] = {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {-hx, hy, -hz},
                                     {-hx, -hy, hz},  {hx, -hy, hz},  {hx, hy, hz},  {-hx, hy, hz}};
        Polygon({c[0], c[1], c[2], c[3]});
        Polygon({c[4], c[7], c[6], c[5]});
        Polygon({c[0], c[4], c[5], c[1]});
        Polygon({c[3], c[2], c[6], c[7]});
        Polygon({c[0], c[3], c[7], c[4]});
        Polygon({c[1], c[5], c[6], c[2]});
    }
    // The shape of the polygons given so far; later calls return the same shape.
    world::EngineShape* Build() {
        if (made_ == nullptr) {
            made_ = std::make_unique<TestShape>(points_, polygons_);
            int32_t radius = 0;
            for (const shell::Vector3& p : points_) radius = std::max(radius, shell::Magnitude(p));
            made_->Shape().Radius = radius;
        }
        return &made_->Shape();
    }

private:
    std::vector<shell::Vector3> points_;
    std::vector<TestShape::Polygon> polygons_;
    std::unique_ptr<TestShape> made_;
};

// ---- Fixture ------------------------------------------------------------------------------------------

inline const shell::Matrix3 kIdentityMatrix{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};

// Starts the next frame with a given frame time.
inline void NextFrame(int32_t frameTime) {
    shell::UpdateFrameCounter();
    shell::SetFrameTimeForTesting(frameTime);
}

class HModelTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetModelState();
    }
    void TearDown() override {
        for (HModelController* c : models_) DestroyHModel(c);
        models_.clear();
        ResetModelState();
        WorldTest::TearDown();
        EXPECT_EQ(shell::OutstandingAllocations(), allocationsAtStart_);
    }

    static void ResetModelState() {
        shell::BuildOneOverSinTable();
        objects::ResetParticlesAndDebris();
        objects::ResetParticleSystem();
        render::ResetShapePipeline();
        render::ResetDetailLevels();
        render::ResetFrameRender();
        render::ResetViewTransform();
        ResetHModelSections();
        ResetHModelDiagnostics();
        ResetRayHit();
        InitialiseDisplayBlockPool();
        SetPlayerDisplayBlock(nullptr);
        shell::ResetFrameCounter();
        shell::SetFrameTimeForTesting(4096);
    }

    // A model that the fixture destroys at the end of the test.
    HModelController* Model(const SectionTemplate* root) {
        auto& c = controllers_.emplace_back();
        CreateHModel(&c, root);
        models_.push_back(&c);
        return &c;
    }

    int64_t allocationsAtStart_ = shell::OutstandingAllocations();
    std::deque<HModelController> controllers_;
    std::vector<HModelController*> models_;
};

}  // namespace kov::world::test
