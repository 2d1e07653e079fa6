// The renderer's services the world core calls for its display blocks: view descriptor blocks for
// blocks that show a view (monitors, camera views), the active view, the blocks drawn this frame,
// lights of a kind, and texture animations. Until the renderer exists these are least forms: each
// writes its name to the service call log and keeps only what its callers read back.
#pragma once

#include <cstdint>
#include <span>

#include "render/lights.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct TxAnimBlock;
}  // namespace kov::world

namespace kov::render {

inline constexpr int kMaxActiveVDBs = 16;
// The settings ConfigureVDB takes: a view set-up record without its word 14.
inline constexpr int kVDBSettingWords = 16;

// A view descriptor block: a view the renderer draws, here its display block, its settings and its
// camera (world position and view matrix).
struct VDB {
    world::DisplayBlock* DisplayBlock = nullptr;
    int32_t Settings[kVDBSettingWords] = {};
    bool PlatformNoted = false;
    shell::Vector3 CameraPosition;
    shell::Matrix3 ViewMatrix;
};

// Empties the active list and puts every block back in the pool.
void InitialiseVDBs();
// A block from the pool appended to the active list, or null when the pool is empty.
VDB* AddActiveVDB();
void ConfigureVDB(VDB* vdb, std::span<const int32_t, kVDBSettingWords> settings);
void NotePlatformVDB(VDB* vdb);
// 0, or -1 when the block is not active (null included).
int32_t RemoveActiveVDB(VDB* vdb);
int32_t NumActiveVDBs();

// The view being drawn: its camera is read for view-space positions, level of detail and line of
// sight. Null while no view exists.
VDB* ActiveVDB();
// The view code (and tests) name the active view.
void SetActiveVDB(VDB* view);
// A world point into the active view's space, in place; unchanged without a view.
void TransformPointToView(shell::Vector3& point);

// The display blocks drawn this frame, read by line of sight; filled by the renderer (and tests).
int32_t NumDrawnDisplayBlocks();
// Null outside the list.
world::DisplayBlock* DrawnDisplayBlock(int32_t index);
void SetDrawnDisplayBlocks(std::span<world::DisplayBlock* const> blocks);

// The texture-animation data of a polygon that carries the animated-texture flag, else null.
int32_t* GetTxAnimOfShapePolygon(int32_t shapeNumber, int32_t polygonIndex);
// The sequence the record's polygon and sequence fields name, its control words copied into the
// record; null when there is none.
int32_t* SetupTxAnimControl(world::TxAnimBlock* record, int32_t shapeNumber);

// Forgets the state above, for tests.
void ResetRenderWorldServices();

}  // namespace kov::render
