// The renderer's services the world core calls for its display blocks: view descriptor blocks (in
// render/view_transform.h), the blocks drawn this frame, lights of a kind (in render/lights.h), and
// texture animations. Until the renderer exists these are least forms: each
// writes its name to the service call log and keeps only what its callers read back.
#pragma once

#include <cstdint>
#include <span>

#include "render/lights.h"
#include "render/view_transform.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct TxAnimBlock;
}  // namespace kov::world

namespace kov::render {

// The display blocks drawn this frame, read by line of sight and the lighting; filled by the renderer
// (and tests). At most kMaxOnScreenBlocks: blocks past that are not kept.
inline constexpr int32_t kMaxOnScreenBlocks = 776;
int32_t NumDrawnDisplayBlocks();
// Null outside the list.
world::DisplayBlock* DrawnDisplayBlock(int32_t index);
void SetDrawnDisplayBlocks(std::span<world::DisplayBlock* const> blocks);
// A destroyed block leaves the list (its entry becomes null), so no later pass of the frame reads it.
void ForgetDrawnDisplayBlock(const world::DisplayBlock* block);

// The texture-animation data of a polygon that carries the animated-texture flag, else null.
int32_t* GetTxAnimOfShapePolygon(int32_t shapeNumber, int32_t polygonIndex);
// The sequence the record's polygon and sequence fields name, its control words copied into the
// record; null when there is none.
int32_t* SetupTxAnimControl(world::TxAnimBlock* record, int32_t shapeNumber);

// Forgets the state above, for tests.
void ResetRenderWorldServices();

}  // namespace kov::render
