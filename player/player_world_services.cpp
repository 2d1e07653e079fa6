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
    if (direction.x != 0 || direction.z != 0) return;
    // Straight up or down has no across axis in the x/z plane of its own: take world x, and the third
    // axis from the other two, so floors and ceilings get a whole frame.
    orientation.m11 = shell::kFixedOne;
    orientation.m12 = orientation.m13 = 0;
    orientation.m21 = orientation.m22 = 0;
    orientation.m23 = direction.y < 0 ? shell::kFixedOne : -shell::kFixedOne;
}

}  // namespace kov::player
