// Hit locations: which section of a creature's model a hit strikes, drawn from weighted lists per hit
// direction (whole body, upper, lower, the sides and the corners) with front and back exclusions.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

struct DamageProfile;

// Side flags of a list entry.
inline constexpr int32_t kHitFrontOnly = 1;
inline constexpr int32_t kHitBackOnly = 2;
// The side a hit comes from.
inline constexpr int32_t kHitSideNone = 0;
inline constexpr int32_t kHitSideFront = 1;
inline constexpr int32_t kHitSideBack = 2;
inline constexpr int kHitDirections = 9;

struct HitLocationEntry {
    const char* SectionName = nullptr;  // null ends a list
    int32_t SideFlags = 0;
    int32_t Weight = 0;  // of 65536
};

struct HitLocationTemplate {
    const char* TypeName = nullptr;
    int32_t Index = 0;
    const HitLocationEntry* Lists[kHitDirections] = {};
};

// The row whose type name matches, or null.
const HitLocationTemplate* GetHitLocationTemplate(const char* name);
// The row whose Index is that number (saved games name rows by it), or null.
const HitLocationTemplate* GetHitLocationTemplateByIndex(int32_t index);
// The entry a 16-bit random number strikes in the list from the side; the terminator when it runs off.
const HitLocationEntry* PickHitLocationEntry(const HitLocationEntry* list, int32_t random, int32_t side);
// The section a hit by the attacker would strike, or null.
world::HModelSection* ChooseHitLocationSection(world::StrategyBlock* block,
                                               const world::StrategyBlock* attacker);
// The chosen section is damaged; without one, the whole block. Returns the debris of a part the hit
// severed, or null.
world::DisplayBlock* CauseDamageToHitLocation(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                              const world::StrategyBlock* attacker, const shell::Vector3* direction);

}  // namespace kov::player
