/*
 * Supplies the fixed tuning of the Zharkrin, with one row for each weapon and personality, and the
 * small helpers that reach its record, model and velocity. A weapon row joins its figures to the
 * Fire and Engage functions, so the current weapon is just a pointer to a row that callers call
 * through. GetZharkrinData guards access to the record, and the sequence helper goes through it
 * before touching the model. No state is kept here.
 */
#include "npc/zharkrin_data.h"

#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "npc/zharkrin_weapons.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/hmodel_sections.h"
#include "world/module.h"

namespace kov::npc {

// FireInterval and DrawTime are 16.16 seconds: kZharOne / 4 is 16384, a quarter of a second
// between shots. Row 3 lacks the elevation bit, so BuildZharkrin gives it no Elevation delta.
const ZharkrinWeapon ZharkrinWeaponTable[] = {
    {0, ZharkrinFirePistol, ZharkrinCloseIn, "hnpczharkrin", "zhar + pistol", "R shoulder", "zharkrin", 1000, 20000,
     kZharOne, 8, kZharOne / 2, kZharWeaponElevation},
    {1, ZharkrinFireArmblade, ZharkrinCloseInForMelee, "hnpczharkrin", "zhar with armblade", "R shoulder",
     "zharkrin", 0, 0, 2 * kZharOne, 1, kZharOne / 2, kZharWeaponElevation},
    {2, ZharkrinFireShoulderCannon, ZharkrinCloseInTimed, "hnpczharkrin", "zhar with Shoulder Cannon",
     "Shoulder cannon", "zharkrin", 0, 0, kZharOne, 1, kZharOne, kZharWeaponElevation},
    {3, ZharkrinFireStaff, ZharkrinCloseInForMelee, "hnpczharkrin", "zhar with staff", "R shoulder", "zharkrin", 0,
     0, 2 * kZharOne, 1, kZharOne / 2, 0},
    {4, ZharkrinFirePistol, ZharkrinCloseIn, "hnpczharkrin", "medkit", "R shoulder", "zharkrin", 0, 0, kZharOne / 8,
     8, kZharOne / 2, kZharWeaponElevation},
    {5, ZharkrinFireSpeargun, ZharkrinCloseIn, "hnpczharkrin", "Speargun", "R shoulder", "zharkrin", 0, 0,
     kZharOne / 4, 1, kZharOne / 2, kZharWeaponElevation},
    {6, ZharkrinFireRapidCannon, ZharkrinCloseInTimed, "hnpczharkrin", "zhar with Shoulder Cannon",
     "Shoulder cannon", "zharkrin", 0, 0, kZharOne / 4, 1, kZharOne, kZharWeaponElevation},
    {kZharkrinNoWeapon, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0},
};

// Columns are MaxEnergy, RunSpeed, EnergyThreshold and EnergyRegain. Saved or placed personality
// numbers index this table directly, so the row order matters.
const ZharkrinPersonality ZharkrinPersonalityTable[kZharkrinPersonalities] = {
    {800, 8000, 200, 200}, {1000, 7000, 500, 400}, {600, 10000, 10, 300}, {600, 8000, 200, 500}, {1000, 9000, 100, 400},
};

const ZharkrinWeapon* FindZharkrinWeapon(int32_t id) {
    // The scan has no count and stops only at the row of id 7, which must stay last. Asking for 7
    // itself therefore gives null.
    for (const ZharkrinWeapon* row = ZharkrinWeaponTable; row->Id != kZharkrinNoWeapon; ++row) {
        if (row->Id == id) return row;
    }
    return nullptr;
}

ZharkrinData* GetZharkrinData(const world::StrategyBlock* block) {
    // A dormant block also has BehaviourData, but of another type, so the kind must be checked
    // before the cast.
    if (block == nullptr || block->Kind != kZharkrinKind) return nullptr;
    return static_cast<ZharkrinData*>(block->BehaviourData);
}

int32_t ZharkrinRandomTimer() {
    // The low three bits are random and 24 is forced on, giving 24 to 31. Shifted by 12, that is
    // 98304 to 126976 in 16.16 seconds.
    return ((shell::FastRandom() & 7) | 24) << 12;
}

int32_t ZharkrinRandom16() {
    return shell::FastRandom() & 0xffff;
}

int32_t ZharkrinDistance(const shell::Vector3& a, const shell::Vector3& b) {
    return shell::ApproximateMagnitude({a.x - b.x, a.y - b.y, a.z - b.z});
}

int32_t ZharkrinFullHealth() {
    const world::NPCData* row = world::FindNPCData(kZharkrinNPCDataRow);
    // Without the data row, health falls back to 450.
    return row != nullptr ? row->Health : 450;
}

void ZharkrinSetSequence(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tween) {
    ZharkrinData* z = GetZharkrinData(block);
    if (z == nullptr || z->Model.RootSection == nullptr) return;
    if (tween > 0) {
        world::TweenHModelToSequence(&z->Model, tween, type, subtype, length, 1);
    } else {
        world::SetHModelSequence(&z->Model, type, subtype, length);
    }
}

bool ZharkrinPlays(const ZharkrinData& z, int32_t type, int32_t subtype) {
    return z.Model.SequenceType == type && z.Model.SequenceSubtype == subtype;
}

bool ZharkrinTweening(const ZharkrinData& z) {
    // A finished tween still counts as tweening until its flag is cleared.
    return (z.Model.ControllerFlags & (world::kHModelTweening | world::kHModelTweenFinished)) != 0;
}

void ZeroZharkrinVelocity(world::StrategyBlock* block) {
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
}

world::HModelSection* ZharkrinSection(ZharkrinData& z, const char* name) {
    if (name == nullptr || z.Model.RootSection == nullptr) return nullptr;
    return world::GetSectionByName(z.Model.RootSection, name);
}

bool ZharkrinSectionPlace(world::HModelSection* section, shell::Vector3& position, shell::Matrix3& matrix) {
    // On false, both outputs keep the caller's values.
    if (section == nullptr) return false;
    position = section->WorldPosition;
    matrix = section->WorldOrientation;
    return true;
}

world::AIModule* ZharkrinAIModule(const world::StrategyBlock* block) {
    return block != nullptr && block->ContainingModule != nullptr ? block->ContainingModule->AIModulePtr : nullptr;
}

}  // namespace kov::npc
