#include "player/player_world_services.h"

#include "world/display_block.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"

namespace kov::player {

int32_t GetBloodTypeOfObject(const world::StrategyBlock* /*block*/) {
    return 1;
}

void GetTargetingPointOfDisplayBlock(const world::DisplayBlock* block, shell::Vector3& point) {
    point = {};
    if (block == nullptr) return;
    point = block->ObWorld;
    const auto* controller = static_cast<const world::HModelController*>(block->ObHModel);
    if (controller == nullptr) return;
    if (const world::HModelSection* chest = world::GetSectionByName(controller->RootSection, "chest"))
        point = chest->WorldPosition;
}

void MakeOrientationFromDirection(const shell::Vector3& direction, shell::Matrix3& orientation) {
    shell::MakeMatrixFromDirection(direction, orientation);
}

}  // namespace kov::player
