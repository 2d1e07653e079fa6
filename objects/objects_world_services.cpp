#include "objects/objects_world_services.h"

#include <memory>
#include <vector>

#include "shell/core/call_log.h"
#include "world/display_block.h"
#include "world/hmodel.h"
#include "world/hmodel_diagnostics.h"
#include "world/hmodel_sections.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

struct EffectState {
    int32_t fragments = 0;
    std::vector<std::unique_ptr<world::HModelController>> debrisModels;
    std::vector<world::DisplayBlock*> debrisBlocks;
};

EffectState& State() {
    static EffectState state;
    return state;
}

constexpr int32_t kDebrisDisplayBlockLimit = 745;
constexpr int32_t kDebrisStrategyBlockLimit = 995;

}  // namespace

int32_t IsPlatformLiftMoving(const world::StrategyBlock*) {
    shell::LogServiceCall("IsPlatformLiftMoving");
    return 0;
}

world::DisplayBlock* MakeHierarchicalDebris(world::StrategyBlock* /*owner*/, world::HModelSection* section,
                                            const shell::Vector3& position, const shell::Matrix3& orientation,
                                            int32_t* out, int32_t /*mode*/) {
    shell::LogServiceCall("MakeHierarchicalDebris");
    if (section == nullptr || world::IsBeyondWorldLimit(position)) return nullptr;
    if (world::NumActiveDisplayBlocks() >= kDebrisDisplayBlockLimit) return nullptr;
    if (world::NumActiveStrategyBlocks() >= kDebrisStrategyBlockLimit) return nullptr;
    auto controller = std::make_unique<world::HModelController>();
    const uint32_t flags = world::CreateHModelFromSection(controller.get(), section);
    if (out != nullptr) *out = static_cast<int32_t>(flags);
    if (controller->RootSection == nullptr) return nullptr;
    world::DisplayBlock* block = world::AllocateDisplayBlock();
    if (block == nullptr) {
        world::DestroyHModel(controller.get());
        return nullptr;
    }
    world::SetHModelSequence(controller.get(), 0, 0, 0);
    block->ObWorld = position;
    block->ObMatrix = orientation;
    block->ObHModel = controller.get();
    EffectState& s = State();
    s.debrisModels.push_back(std::move(controller));
    s.debrisBlocks.push_back(block);
    return block;
}

void MakeFragments(world::StrategyBlock*) {
    shell::LogServiceCall("MakeFragments");
    ++State().fragments;
}

int32_t CountFragmentsMade() {
    return State().fragments;
}

int32_t NumHierarchicalDebris() {
    return static_cast<int32_t>(State().debrisBlocks.size());
}

world::DisplayBlock* HierarchicalDebris(int32_t index) {
    const auto& blocks = State().debrisBlocks;
    if (index < 0 || index >= static_cast<int32_t>(blocks.size())) return nullptr;
    return blocks[static_cast<size_t>(index)];
}

void ResetObjectsWorldServices() {
    EffectState& s = State();
    for (world::DisplayBlock* block : s.debrisBlocks) world::DestroyDisplayBlock(block);
    for (auto& controller : s.debrisModels) world::DestroyHModel(controller.get());
    s = EffectState{};
}

}  // namespace kov::objects
