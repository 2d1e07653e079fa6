#include "render/render_world_services.h"

#include <algorithm>
#include <vector>

#include "shell/core/call_log.h"
#include "world/display_block.h"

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
    if (index < 0 || index >= static_cast<int32_t>(drawn.size())) return nullptr;
    return drawn[static_cast<size_t>(index)];
}

void SetDrawnDisplayBlocks(std::span<world::DisplayBlock* const> blocks) {
    const size_t kept = std::min(blocks.size(), static_cast<size_t>(kMaxOnScreenBlocks));
    State().drawn.assign(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(kept));
}

int32_t* GetTxAnimOfShapePolygon(int32_t, int32_t) {
    shell::LogServiceCall("GetTxAnimOfShapePolygon");
    return nullptr;
}

int32_t* SetupTxAnimControl(world::TxAnimBlock*, int32_t) {
    shell::LogServiceCall("SetupTxAnimControl");
    return nullptr;
}

void ResetRenderWorldServices() {
    State() = ViewState{};
    ResetViewTransform();
}

}  // namespace kov::render
