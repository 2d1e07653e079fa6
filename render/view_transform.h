// View descriptor blocks and the view transform: the one camera record (where it is, how it is turned,
// where its picture lands and how view space projects onto it), its pool and active list, and the float
// 3 x 4 transform rebuilt from it every frame that takes world points into view space.
//
// View space: x to the right, y downwards, z forward (depth), in world units. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
}  // namespace kov::world

namespace kov::render {

// The game has exactly one camera record.
inline constexpr int kMaxActiveVDBs = 1;
// The words ConfigureVDB takes, in this order: flags, value, draw mode, centre x, centre y, scale x,
// scale y, extra, clip left, clip right, clip top, clip bottom, three ignored words, ambient light (a
// view set-up record without its word 14).
inline constexpr int kVDBSettingWords = 16;

// Flag bits of a view.
inline constexpr int32_t kVDBUseScreenSettings = 0x4;
inline constexpr int32_t kVDBClippedLeft = 0x10;
inline constexpr int32_t kVDBClippedRight = 0x20;
inline constexpr int32_t kVDBClippedTop = 0x40;
inline constexpr int32_t kVDBClippedBottom = 0x80;
inline constexpr int32_t kVDBReferenceScreen = 0x400;  // set-up values are in a 320 x 200 screen

// The near distance every view gets.
inline constexpr int32_t kVDBNearDistance = 64;
// Draw mode of a view while Direct3D renders.
inline constexpr int32_t kVDBDrawModeDirect3D = 2;

// One view-space clip plane: a unit normal (16.16) and a point on the plane.
struct VDBClipPlane {
    shell::Vector3 Normal;
    shell::Vector3 Point;
    friend bool operator==(const VDBClipPlane&, const VDBClipPlane&) = default;
};
enum VDBPlane : int { kPlaneNear = 0, kPlaneLeft, kPlaneRight, kPlaneTop, kPlaneBottom, kVDBPlaneCount };

// A view descriptor block.
struct VDB {
    int32_t Value = 0;  // the word after the flags in the set-up record
    int32_t Priority = 0;
    int32_t Flags = 0;
    int32_t ClipWidth = 0, ClipHeight = 0;
    int32_t DrawMode = 0;
    int32_t ColourDepthClass = 0;
    int32_t ProjectionCentreX = 0, ProjectionCentreY = 0;
    // A view-space point (x, y, z) lands at centre + (scale + 1) * coordinate / z.
    int32_t ProjectionScaleX = 0, ProjectionScaleY = 0;
    int32_t Extra = 0;
    int32_t NearDistance = 0;
    int32_t ClipLeft = 0, ClipRight = 0, ClipTop = 0, ClipBottom = 0;
    VDBClipPlane ClipPlanes[kVDBPlaneCount] = {};
    world::DisplayBlock* DisplayBlock = nullptr;  // the owner
    shell::Vector3 CameraPosition = {};           // the eye, world units
    // The camera orientation (rows are its axes in world space) until the frame turns it into the
    // world-to-view matrix.
    shell::Matrix3 ViewMatrix = {};
    shell::Matrix3 RollMatrix = {};
    shell::EulerAngles ViewAngles = {};
    int32_t AmbientLight = 0;  // 16.16
    // The set-up words as ConfigureVDB was given them.
    int32_t Settings[kVDBSettingWords] = {};
    bool PlatformNoted = false;
};

// The screen a view with flag 4 copies, and the one every view's clip edges are pulled in to.
struct VDBScreenSettings {
    int32_t Width = 640, Height = 480;
    int32_t DrawMode = 0;
    int32_t ColourDepthClass = 1;
    int32_t CentreX = 320, CentreY = 240;
    int32_t ScaleX = 320, ScaleY = 240;
    int32_t Extra = 0;
    int32_t ClipLeft = 0, ClipRight = 640, ClipTop = 0, ClipBottom = 480;
};
// The current screen's: its size, half of it as centre and scale, all of it as the clip rectangle.
VDBScreenSettings CurrentScreenSettings();

// Empties the active list and puts the record back in the pool.
void InitialiseVDBs();
// The record from the pool, zero-filled and appended to the active list; null when the pool is empty.
VDB* AddActiveVDB();
// Fills a view from the sixteen set-up words (see kVDBSettingWords).
void ConfigureVDB(VDB* vdb, std::span<const int32_t, kVDBSettingWords> settings);
void NotePlatformVDB(VDB* vdb);
// 0 when removed; -1 when the view is null or not active, and nothing changes.
int32_t RemoveActiveVDB(VDB* vdb);
int32_t NumActiveVDBs();
// The active views in order; null past the count.
VDB* ActiveVDBAt(int32_t index);

// The view the frame is drawn with (null while there is none). Naming it rebuilds the view transform.
VDB* ActiveVDB();
void SetActiveVDB(VDB* view);
inline VDB* CurrentVDB() {
    return ActiveVDB();
}

// The global ambient level the lighting reads: the last configured view's, or the level's.
int32_t GlobalAmbientLevel();
// The scene's ambient level: the global one and every view's, when there are views.
void SetSceneAmbience(int32_t level);

// ---- The view transform ----

// A float 3 x 4 matrix: v_i = M[i][0] p_x + M[i][1] p_y + M[i][2] p_z + M[i][3].
struct ViewTransformMatrix {
    float M[3][4] = {};
};
const ViewTransformMatrix& ViewTransform();

// The view depth factor: 1.0 normally; the tongue strike and the Zharkrin zoom change it.
float CameraZoomFactor();
void SetCameraZoomFactor(float factor);

// Builds the view transform from CurrentVDB (its view matrix already world-to-view); without a view the
// transform is the identity.
void PrepareViewTransform();
// A world point into view space, in place: the transform in floats, each coordinate rounded to the
// nearest integer (ties to even) and kept inside the int32 range.
void TransformPointToView(shell::Vector3& point);
// The same for many points, the matrix read once.
void TransformPointsToView(std::span<shell::Vector3> points);
// destination := matrix * source (source as a point, with the translation column).
void TransformFloatPoint(const shell::FloatVector3& source, shell::FloatVector3& destination,
                         const ViewTransformMatrix& matrix);

// Forgets the pool, the view, the zoom, the transform and the main view (render/render_api.h), for tests.
void ResetViewTransform();

}  // namespace kov::render
