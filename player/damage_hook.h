// The shape of every kind's damage hook: the struck block, the profile, the 16.16 multiplier, the wound
// flags of a section hit, the section (or null), the hit's direction in the block's frame (or null) and
// the debris a severed section became (or null). The kinds' owners declare their hooks with it.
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
}

#define KOV_DAMAGE_HOOK(name)                                                                  \
    void name(::kov::world::StrategyBlock* block, const ::kov::player::DamageProfile* profile, \
              int32_t multiplier, int32_t woundFlags, ::kov::world::HModelSection* section,    \
              const ::kov::shell::Vector3* direction, ::kov::world::DisplayBlock* debris)

// The least form of a hook whose kind is not built yet: it only writes its name to the call log.
#define KOV_DAMAGE_HOOK_LEAST_FORM(name) \
    KOV_DAMAGE_HOOK(name) {              \
        (void)block;                     \
        (void)profile;                   \
        (void)multiplier;                \
        (void)woundFlags;                \
        (void)section;                   \
        (void)direction;                 \
        (void)debris;                    \
        shell::LogServiceCall(#name);    \
    }

namespace kov::player {
using DamageHook = void (*)(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                            int32_t woundFlags, world::HModelSection* section,
                            const shell::Vector3* direction, world::DisplayBlock* debris);
}  // namespace kov::player
