/*
 * Keeps the frame's list of drawn display blocks as borrowed pointers, and looks up
 * texture-animation sequences by shape and polygon. The list is replaced whole by its setter, read
 * by index, and has entries nulled when a block goes away, so a reader must accept null even
 * inside the count.
 */
#include "render/render_world_services.h"

#include <algorithm>
#include <vector>

#include "render/tx_animation.h"
#include "shell/core/call_log.h"
#include "world/display_block.h"
#include "world/engine_shape.h"

namespace kov::render {
namespace {

struct ViewState {
    std::vector<world::DisplayBlock*> drawn;
};

ViewState& State() {
    static ViewState state;
    return state;
}

}  // namespace

int32_t NumDrawnDisplayBlocks() {
    return static_cast<int32_t>(State().drawn.size());
}

world::DisplayBlock* DrawnDisplayBlock(int32_t index) {
    const auto& drawn = State().drawn;
    // The test on the signed index comes before the cast, which would turn -1 into a huge
    // position.
    if (index < 0 || index >= static_cast<int32_t>(drawn.size())) return nullptr;
    return drawn[static_cast<size_t>(index)];
}

void SetDrawnDisplayBlocks(std::span<world::DisplayBlock* const> blocks) {
    // The first blocks win: of 800 given, 776 are stored and the last 24 dropped.
    const size_t kept = std::min(blocks.size(), static_cast<size_t>(kMaxOnScreenBlocks));
    State().drawn.assign(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(kept));
}

void ForgetDrawnDisplayBlock(const world::DisplayBlock* block) {
    // Entries are nulled and not erased, so the count and the other indexes hold still for a loop
    // already under way. The scan runs to the end, which also catches duplicates.
    for (world::DisplayBlock*& entry : State().drawn)
        if (entry == block) entry = nullptr;
}

int32_t* GetTxAnimOfShapePolygon(int32_t shapeNumber, int32_t polygonIndex) {
    shell::LogServiceCall("GetTxAnimOfShapePolygon");
    world::TxAnimList* list = world::GetShapePolygonTxAnim(world::GetShapeByIndex(shapeNumber), polygonIndex);
    return list ? world::TxAnimListEntry(list) : nullptr;
}

int32_t* SetupTxAnimControl(world::TxAnimBlock* record, int32_t shapeNumber) {
    shell::LogServiceCall("SetupTxAnimControl");
    if (record == nullptr) return nullptr;
    const world::TxAnimList* list =
        world::GetShapePolygonTxAnim(world::GetShapeByIndex(shapeNumber), record->PolygonIndex);
    world::TxAnimSequence* sequence = list ? TxAnimSequenceOfList(*list, record->SequenceIndex) : nullptr;
    // Nothing has been written to the record yet, so a failed lookup leaves it as it was.
    if (sequence == nullptr) return nullptr;
    record->Flags = sequence->Flags;
    record->ControlWords[0] = sequence->CurrentFrame;
    record->ControlWords[1] = sequence->FrameCount;
    record->ControlWords[2] = 0;
    record->CurrentPosition = sequence->Position;
    record->Length = sequence->LastFramePosition;
    record->Speed = sequence->Speed;
    // The result points at the shape's own sequence, not at the record's copy, and the caller does
    // not own it.
    return reinterpret_cast<int32_t*>(sequence);
}

void ResetRenderWorldServices() {
    State() = ViewState{};
    ResetViewTransform();
}

}  // namespace kov::render
