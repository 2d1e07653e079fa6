/*
 * Finds the point to aim at on a display block, falling back in steps: zero without a block, the
 * block's position without a model or chest section, else the chest's position.
 */
#include "player/player_world_services.h"

#include "world/display_block.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"

namespace kov::player {

void GetTargetingPointOfDisplayBlock(const world::DisplayBlock* block, shell::Vector3& point) {
    point = {};
    if (block == nullptr) return;
    point = block->ObWorld;
    const auto* controller = static_cast<const world::HModelController*>(block->ObHModel);
    if (controller == nullptr) return;
    if (const world::HModelSection* chest = world::GetSectionByName(controller->RootSection, "chest"))
        point = chest->WorldPosition;
}

}  // namespace kov::player
