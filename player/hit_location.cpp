#include "player/hit_location.h"

#include <array>
#include <initializer_list>
#include <vector>

#include "player/player_damage.h"
#include "player/player_services.h"
#include "render/view_transform.h"
#include "shell/core/random.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"
#include "world/strategy_block.h"

namespace kov::player {
namespace {

// A list of equally weighted sections (65536 over the count, rounded down), ended by a null name.
struct HitList {
    std::vector<HitLocationEntry> entries;
    HitList(std::initializer_list<const char*> names, std::initializer_list<int32_t> sides = {}) {
        const int32_t weight = 65536 / static_cast<int32_t>(names.size());
        auto side = sides.begin();
        for (const char* name : names) {
            const int32_t flags = side != sides.end() ? *side++ : 0;
            entries.push_back({name, flags, weight});
        }
        entries.push_back({});
    }
};

struct HitTables {
    HitList marineWhole{{"pelvis",    "Lthigh",    "Lshin",   "Lfoot",   "Lpouch",   "Rthigh",   "Rshin",
                         "Rfoot",     "Rpouch",    "chest",   "Rbicep",  "Rforearm", "Rpalm",    "R1fingers",
                         "R2fingers", "R1thumb",   "R2thumb", "Rpad",    "Lbicep",   "Lforearm", "Lpalm",
                         "L1fingers", "L2fingers", "L1thumb", "L2thumb", "Lpad",     "neck",     "head"}};
    HitList marineUpper{{"chest", "Rbicep", "Rforearm", "Rpalm", "Rpad", "Lbicep", "Lforearm", "Lpalm",
                         "Lpad", "neck", "head"}};
    HitList marineLower{
        {"pelvis", "Lthigh", "Lshin", "Lfoot", "Lpouch", "Rthigh", "Rshin", "Rfoot", "Rpouch"}};
    HitList marineLeft{
        {"pelvis", "chest", "Lthigh", "Lshin", "Lfoot", "Lpouch", "Lbicep", "Lforearm", "Lpalm", "Lpad"}};
    HitList marineRight{
        {"pelvis", "chest", "Rthigh", "Rshin", "Rfoot", "Rpouch", "Rbicep", "Rforearm", "Rpalm", "Rpad"}};
    HitList marineUpperLeft{{"chest", "Lbicep", "Lforearm", "Lpalm", "Lpad"}};
    HitList marineUpperRight{{"chest", "Rbicep", "Rforearm", "Rpalm", "Rpad"}};
    HitList marineLowerLeft{{"pelvis", "Lthigh", "Lshin", "Lfoot", "Lpouch"}};
    HitList marineLowerRight{{"pelvis", "Rthigh", "Rshin", "Rfoot", "Rpouch"}};
    HitList sentry{{"legs", "pivot", "gun"}};
    std::array<HitLocationTemplate, 4> rows;

    HitTables() {
        const HitLocationEntry* marine[kHitDirections] = {
            marineWhole.entries.data(),      marineUpper.entries.data(),     marineLower.entries.data(),
            marineLeft.entries.data(),       marineRight.entries.data(),     marineUpperLeft.entries.data(),
            marineUpperRight.entries.data(), marineLowerLeft.entries.data(), marineLowerRight.entries.data()};
        const char* marineNames[3] = {"marine with burst rifle", "marine with tracking gun",
                                      "marine with flame thrower"};
        for (int i = 0; i < 3; ++i) {
            rows[static_cast<size_t>(i)].TypeName = marineNames[i];
            rows[static_cast<size_t>(i)].Index = i;
            for (int d = 0; d < kHitDirections; ++d) rows[static_cast<size_t>(i)].Lists[d] = marine[d];
        }
        rows[3].TypeName = "sentrygun";
        rows[3].Index = 9;
        for (int d = 0; d < kHitDirections; ++d) rows[3].Lists[d] = sentry.entries.data();
    }
};

const HitTables& Tables() {
    static const HitTables tables;
    return tables;
}

bool SameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

const char* TypeNameOf(const world::StrategyBlock* block) {
    switch (block->Kind) {
        case 9:
        case 10:
            return "marine with burst rifle";  // the marines' weapon rows are not kept yet
        case 19:
            return "sentrygun";
        default:
            return nullptr;
    }
}

// The list and side of a hit: from an NPC the upper body; from the player by the target's sample points
// nearest the camera.
void HitDirection(const world::StrategyBlock* block, const world::StrategyBlock* attacker, int32_t& list,
                  int32_t& side) {
    list = 1;
    side = kHitSideNone;
    const render::VDB* vdb = render::ActiveVDB();
    if (attacker == nullptr || attacker != PlayerStrategyBlock() || vdb == nullptr ||
        block->DynPtr == nullptr)
        return;
    const shell::Vector3 offsets[kHitDirections] = {{0, 0, 0},        {0, -1000, 0},    {0, 1000, 0},
                                                    {-1000, 0, 0},    {1000, 0, 0},     {-1000, -1000, 0},
                                                    {1000, -1000, 0}, {-1000, 1000, 0}, {1000, 1000, 0}};
    auto distance = [&](const shell::Vector3& offset) {
        shell::Vector3 p = offset;
        shell::RotateVector(p, block->DynPtr->OrientMat);
        shell::AddVector(block->DynPtr->Position, p);
        shell::Vector3 v;
        shell::MakeVectorDifference(p, vdb->CameraPosition, v);
        return shell::ApproximateMagnitude(v);
    };
    int32_t best = distance(offsets[0]);
    list = 0;
    for (int d = 1; d < kHitDirections; ++d) {
        const int32_t dist = distance(offsets[d]);
        if (dist < best) {
            best = dist;
            list = d;
        }
    }
    const int32_t centre = distance({0, 0, 0});
    const int32_t front = distance({0, 0, 1000});
    const int32_t back = distance({0, 0, -1000});
    if (front < centre && front <= back)
        side = kHitSideFront;
    else if (back < centre)
        side = kHitSideBack;
}

}  // namespace

const HitLocationTemplate* GetHitLocationTemplate(const char* name) {
    for (const HitLocationTemplate& row : Tables().rows) {
        if (SameText(row.TypeName, name)) return &row;
    }
    return nullptr;
}

const HitLocationEntry* PickHitLocationEntry(const HitLocationEntry* entry, int32_t r, int32_t side) {
    if (entry == nullptr) return nullptr;
    for (; entry->SectionName != nullptr; ++entry) {
        const bool excluded = (side == kHitSideFront && (entry->SideFlags & kHitBackOnly) != 0) ||
                              (side == kHitSideBack && (entry->SideFlags & kHitFrontOnly) != 0);
        if (!excluded && r < entry->Weight) return entry;
        r -= entry->Weight;
    }
    return entry;
}

world::HModelSection* ChooseHitLocationSection(world::StrategyBlock* block,
                                               const world::StrategyBlock* attacker) {
    if (block == nullptr || block->DisplayPtr == nullptr || block->DisplayPtr->ObHModel == nullptr)
        return nullptr;
    const HitLocationTemplate* row = GetHitLocationTemplate(TypeNameOf(block));
    if (row == nullptr) return nullptr;
    int32_t list = 1;
    int32_t side = kHitSideNone;
    HitDirection(block, attacker, list, side);
    const HitLocationEntry* entry =
        PickHitLocationEntry(row->Lists[list], shell::FastRandom() & 0xFFFF, side);
    if (entry == nullptr || entry->SectionName == nullptr) return nullptr;
    auto* controller = static_cast<world::HModelController*>(block->DisplayPtr->ObHModel);
    return world::GetSectionByName(controller->RootSection, entry->SectionName);
}

void CauseDamageToHitLocation(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                              const world::StrategyBlock* attacker, const shell::Vector3* direction) {
    world::HModelSection* section = ChooseHitLocationSection(block, attacker);
    if (section != nullptr) {
        CauseDamageToHModel(static_cast<world::HModelController*>(block->DisplayPtr->ObHModel), block,
                            profile, multiplier, section, direction, nullptr, 0);
    } else {
        CauseDamageToObject(block, profile, multiplier, direction);
    }
}

}  // namespace kov::player
