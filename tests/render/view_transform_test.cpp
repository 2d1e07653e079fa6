// The camera record and the view transform: the one-record pool, ConfigureVDB's screen rules and clip
// planes, and the float transform with its rounding, zoom, stretch and mirror.
#include "render/view_transform.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/display.h"
#include "render/vision_modes.h"
#include "world/game_options.h"

namespace kov::render {
namespace {

using shell::Vector3;

// Sets up camera records and the view transform and checks what comes out in whole numbers. One
// group of tests takes a record from the pool, feeds ConfigureVDB sixteen set-up words and reads
// back the scaled fields, clip flags and planes. The other makes a record active through
// LookingAhead and sends points through ToView. The transform works from values loaded earlier, so
// a test that changes the matrix, zoom, flash or bonus mode calls PrepareViewTransform before it
// looks at a point. All of that is global state, so it is reset both before and after a test.
class ViewTransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetViewTransform();
        ResetVisionServices();
        SetScreenSize(640, 480);
        world::SetBonusMode(world::kBonusModeNone);
    }
    void TearDown() override {
        ResetViewTransform();
        ResetVisionServices();
        world::SetBonusMode(world::kBonusModeNone);
    }

    // A view at `position` looking down +z, as the frame leaves it.
    VDB* LookingAhead(const Vector3& position) {
        // Takes the pool's single record, so a second call in the same test would get null.
        VDB* v = AddActiveVDB();
        // An ASSERT macro returns without a value and cannot be used in a helper that returns the
        // record.
        EXPECT_NE(v, nullptr);
        v->CameraPosition = position;
        // The identity in 16.16 fixed point, where 65536 is 1.0.
        v->ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        SetActiveVDB(v);
        return v;
    }

    // The point is taken by value because the transform overwrites its argument; the caller's
    // point stays as it was for later comparison.
    static Vector3 ToView(Vector3 p) {
        TransformPointToView(p);
        return p;
    }
};

TEST_F(ViewTransformTest, ThePoolHoldsOneRecord) {
    VDB* first = AddActiveVDB();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Priority, 1);
    EXPECT_EQ(AddActiveVDB(), nullptr);
    EXPECT_EQ(NumActiveVDBs(), 1);
    EXPECT_EQ(ActiveVDBAt(0), first);
    EXPECT_EQ(RemoveActiveVDB(nullptr), -1);
    // A record that was never taken from the pool is refused with -1, like null, and the count
    // stays at 1.
    VDB stranger;
    EXPECT_EQ(RemoveActiveVDB(&stranger), -1);
    EXPECT_EQ(NumActiveVDBs(), 1);
    EXPECT_EQ(RemoveActiveVDB(first), 0);
    EXPECT_EQ(RemoveActiveVDB(first), -1);
    EXPECT_EQ(NumActiveVDBs(), 0);
    // The removed record is still pool storage, so the pointer can be written through. The 99 is
    // left there to show that the next taking clears it.
    first->Flags = 99;
    VDB* again = AddActiveVDB();
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->Flags, 0) << "taken zero-filled";
    // Initialising gives back a record that is still in use, which is why the following
    // AddActiveVDB succeeds.
    InitialiseVDBs();
    EXPECT_EQ(NumActiveVDBs(), 0);
    EXPECT_NE(AddActiveVDB(), nullptr);
}

// flags, value, draw mode, centre x, y, scale x, y, extra, clip l, r, t, b, three ignored, ambient
using Words = int32_t[kVDBSettingWords];

TEST_F(ViewTransformTest, AReferenceScreenViewIsScaledToTheScreen) {
    VDB* v = AddActiveVDB();
    // The reference screen is 320 x 200, so on 640 x 480 x grows by 2 and y by 2.4: scale 161
    // becomes 322, scale 100 becomes 240. The extra word follows the x factor, 10 to 20. The edges
    // land exactly on 640 and 480, so no clipped flag is added.
    const Words w = {kVDBReferenceScreen, 7, 1, 160, 33, 161, 100, 10, 0, 320, 0, 200, 91, 92, 93, 0x8000};
    ConfigureVDB(v, w);
    EXPECT_EQ(v->Value, 7);
    EXPECT_EQ(v->DrawMode, 1);
    EXPECT_EQ(v->ProjectionCentreX, 320);
    EXPECT_EQ(v->ProjectionCentreY, 79) << "33 x 2.4, truncated";
    EXPECT_EQ(v->ProjectionScaleX, 322);
    EXPECT_EQ(v->ProjectionScaleY, 240);
    EXPECT_EQ(v->Extra, 20);
    EXPECT_EQ(v->ClipRight, 640);
    EXPECT_EQ(v->ClipBottom, 480);
    EXPECT_EQ(v->ClipWidth, 640);
    EXPECT_EQ(v->ClipHeight, 480);
    EXPECT_EQ(v->NearDistance, 64);
    EXPECT_EQ(v->Flags, kVDBReferenceScreen) << "nothing was pulled in";
    EXPECT_EQ(v->AmbientLight, 0x8000);
    EXPECT_EQ(GlobalAmbientLevel(), 0x8000);
}

TEST_F(ViewTransformTest, ClipEdgesBeyondTheScreenArePulledIn) {
    VDB* v = AddActiveVDB();
    // Without the reference flag the words are screen pixels and are not scaled. Each edge lies
    // outside a different side, so all four flags must appear, and the width is taken after the
    // pulling in: 640, not 710.
    const Words w = {0, 0, 0, 320, 240, 320, 240, 0, -10, 700, -5, 500, 0, 0, 0, 0};
    ConfigureVDB(v, w);
    EXPECT_EQ(v->Flags, kVDBClippedLeft | kVDBClippedRight | kVDBClippedTop | kVDBClippedBottom);
    EXPECT_EQ(v->ClipLeft, 0);
    EXPECT_EQ(v->ClipRight, 640);
    EXPECT_EQ(v->ClipTop, 0);
    EXPECT_EQ(v->ClipBottom, 480);
    EXPECT_EQ(v->ClipWidth, 640);
}

TEST_F(ViewTransformTest, AScreenViewCopiesTheScreen) {
    SetScreenSize(800, 600);
    VDB* v = AddActiveVDB();
    // The centre, scale and clip words are decoys that the screen flag must override: half of 800
    // x 600 gives 400 and 300 for both centre and scale, and the clip covers the whole screen.
    const Words w = {kVDBUseScreenSettings, 0, 1, 5, 5, 5, 5, 5, 100, 200, 100, 200, 0, 0, 0, 0};
    ConfigureVDB(v, w);
    EXPECT_EQ(v->ProjectionCentreX, 400);
    EXPECT_EQ(v->ProjectionCentreY, 300);
    EXPECT_EQ(v->ProjectionScaleX, 400);
    EXPECT_EQ(v->ProjectionScaleY, 300);
    EXPECT_EQ(v->ClipLeft, 0);
    EXPECT_EQ(v->ClipRight, 800);
    EXPECT_EQ(v->ClipBottom, 600);
    EXPECT_EQ(v->ColourDepthClass, GetScreenDescriptor().DepthClass);
}

TEST_F(ViewTransformTest, TheClipPlanesBoundTheViewPyramid) {
    VDB* v = AddActiveVDB();
    // Scale equals half the screen in both directions, so the pyramid's sides lie at 45 degrees, x
    // = -z on the left. That is why the left normal has two equal parts of 46341, which is 65536 /
    // sqrt 2 rounded.
    const Words w = {kVDBUseScreenSettings, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ConfigureVDB(v, w);
    EXPECT_EQ(v->ClipPlanes[kPlaneNear], (VDBClipPlane{{0, 0, -65536}, {0, 0, 64}}));
    EXPECT_EQ(v->ClipPlanes[kPlaneLeft], (VDBClipPlane{{-46341, 0, -46341}, {-1024, -1024, 1024}}));
    // Every normal points out of the pyramid: a point inside is behind each plane, one past it in front.
    struct Row {
        int plane;
        Vector3 inside, outside;
    };
    const Row rows[] = {
        {kPlaneNear, {0, 0, 100}, {0, 0, 10}},           {kPlaneLeft, {-900, 0, 1000}, {-1100, 0, 1000}},
        {kPlaneRight, {900, 0, 1000}, {1100, 0, 1000}},  {kPlaneTop, {0, -900, 1000}, {0, -1100, 1000}},
        {kPlaneBottom, {0, 900, 1000}, {0, 1100, 1000}},
    };
    for (const Row& r : rows) {
        const VDBClipPlane& p = v->ClipPlanes[r.plane];
        // The sign of the dot product tells the side. For the left plane and (-900, 0, 1000) it is
        // (124 - 24) x -46341, negative and so inside. The products are 64-bit because a
        // difference of 32768 times 65536 already passes 32 bits.
        auto side = [&](const Vector3& q) {
            return int64_t{q.x - p.Point.x} * p.Normal.x + int64_t{q.y - p.Point.y} * p.Normal.y +
                   int64_t{q.z - p.Point.z} * p.Normal.z;
        };
        EXPECT_LT(side(r.inside), 0) << r.plane;
        EXPECT_GT(side(r.outside), 0) << r.plane;
    }
}

TEST_F(ViewTransformTest, ASetUpRecordWithAZeroScaleStillGivesPlanes) {
    // Set-up words come from the level file: a zero scale must not divide by zero.
    VDB* v = AddActiveVDB();
    const Words w = {0, 0, 0, 320, 240, 0, 0, 0, 0, 640, 0, 480, 0, 0, 0, 0};
    ConfigureVDB(v, w);
    // The zero stays in the record as given, and the near plane comes out the same as with a full
    // scale.
    EXPECT_EQ(v->ProjectionScaleX, 0);
    EXPECT_EQ(v->ClipPlanes[kPlaneNear], (VDBClipPlane{{0, 0, -65536}, {0, 0, 64}}));
    // A zero normal would give 0 for every point and so could not tell inside from outside; the
    // exact direction is left open.
    EXPECT_NE(v->ClipPlanes[kPlaneLeft].Normal, (Vector3{}));
}

TEST_F(ViewTransformTest, WithoutAViewPointsStayWhereTheyAre) {
    // With no active record even the 4/3 stretch is left out: y stays -6 where a view would make
    // it -8.
    PrepareViewTransform();
    EXPECT_EQ(ToView({5, -6, 7}), (Vector3{5, -6, 7}));
}

TEST_F(ViewTransformTest, TheTransformMovesRotatesAndStretches) {
    // The offset from the camera is (0, 3, 50), and 3 x 4/3 gives 4.
    LookingAhead({100, 200, 300});
    // y grows by 4/3 for square pixels on a 4:3 screen.
    EXPECT_EQ(ToView({100, 203, 350}), (Vector3{0, 4, 50}));
    EXPECT_EQ(ToView({90, 200, 300}), (Vector3{-10, 0, 0}));

    // Turned a quarter about y: the integer rotation and the float transform agree.
    VDB* v = ActiveVDB();
    // Both points share the camera's y of 200, so their relative y is 0 and the stretch, which the
    // integer path lacks, cannot make the two results differ.
    v->ViewMatrix = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};
    PrepareViewTransform();
    for (const Vector3& p : {Vector3{1000, 200, 300}, Vector3{-400, 200, 900}}) {
        Vector3 expected = p;
        shell::SubtractVector(v->CameraPosition, expected);
        shell::RotateVector(expected, v->ViewMatrix);
        EXPECT_EQ(ToView(p), expected);
    }
}

TEST_F(ViewTransformTest, ZoomScalesDepthAndHalvesRoundToEven) {
    LookingAhead({0, 0, 0});
    // Zoom touches depth alone: 400 x 0.25 is 100, while x stays 40.
    SetCameraZoomFactor(0.25f);
    PrepareViewTransform();
    EXPECT_EQ(ToView({40, 0, 400}), (Vector3{40, 0, 100}));
    SetCameraZoomFactor(0.5f);
    PrepareViewTransform();
    // At half zoom odd depths end in .5 and go to the even neighbour: 5 gives 2.5 and then 2, 7
    // gives 3.5 and then 4. Rounding halves up would turn 5 into 3 and 1 into 1.
    const struct { int32_t z, expected; } rows[] = {{3, 2}, {5, 2}, {7, 4}, {-3, -2}, {-5, -2}, {1, 0}};
    for (const auto& r : rows) EXPECT_EQ(ToView({0, 0, r.z}).z, r.expected) << r.z;
}

TEST_F(ViewTransformTest, TheFlashStretchesAndTheMirrorModeFlips) {
    LookingAhead({10, 0, 0});
    SetVisionFlash(65536);
    PrepareViewTransform();
    EXPECT_EQ(ToView({10, 3, 0}).y, 8) << "1 + flash, times 4/3";
    // The flash is cleared first so that the next result shows the mirror alone: x is 15 - 10 = 5,
    // flipped to -5, with depth unchanged.
    SetVisionFlash(0);
    world::SetBonusMode(6);
    PrepareViewTransform();
    EXPECT_EQ(ToView({15, 0, 20}), (Vector3{-5, 0, 20}));
}

TEST_F(ViewTransformTest, FarPointsArePinnedInsideTheIntegerRange) {
    LookingAhead({0, 0, 0});
    // Four times 2000000000 is far beyond 2147483647, and converting such a float to int32_t is
    // undefined in C++. The bounds leave some room because floats just below 2^31 are 128 apart.
    SetCameraZoomFactor(4.0f);
    PrepareViewTransform();
    const Vector3 far = ToView({0, 0, 2000000000});
    EXPECT_GT(far.z, 2147483000);
    const Vector3 near = ToView({0, 0, -2000000000});
    EXPECT_LT(near.z, -2147483000);
}

TEST_F(ViewTransformTest, ABatchOfPointsMatchesThePointsOneByOne) {
    VDB* v = LookingAhead({-1234, 567, 89});
    // Not a plain rotation: eight of the nine entries are non-zero and the signs are mixed, so a
    // swapped entry or sign in the batch path would show.
    v->ViewMatrix = {46341, 0, -46341, 12000, 64000, 3000, 46341, -9000, 46341};
    SetCameraZoomFactor(0.5f);
    PrepareViewTransform();
    // Seven points: one batch of four and three left over; halves, far points and both signs.
    std::vector<Vector3> points = {{3, 5, 7},           {-3, -5, -7},         {2000000000, 0, 2000000000},
                                   {0, -2000000000, -2000000000}, {1001, -77, 4096}, {-65536, 65535, 1},
                                   {123456, -654321, 99999}};
    std::vector<Vector3> expected;
    // Worked out before the batch call, which overwrites the points in place. The comparison is
    // exact, so both paths must round and pin alike.
    for (const Vector3& p : points) expected.push_back(ToView(p));
    TransformPointsToView(points);
    EXPECT_EQ(points, expected);
}

}  // namespace
}  // namespace kov::render
