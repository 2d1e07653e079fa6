#include "player/player_damage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "net/net_ghosts.h"
#include "net/net_game_settings.h"
#include "npc/ai_support.h"
#include "npc/auto_gun.h"
#include "npc/kurvanth_npc.h"
#include "npc/sentinel_bot.h"
#include "npc/faceklemth.h"
#include "npc/queen.h"
#include "npc/marine_damage.h"
#include "npc/marine_data.h"
#include "npc/vrask_npc.h"
#include "npc/zharkrin_npc.h"
#include "objects/inanimate_objects.h"
#include "objects/breakables.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/track_objects.h"
#include "objects/placed_lights.h"
#include "objects/particles.h"
#include "player/player_lifecycle.h"
#include "player/player_test_seam.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"
#include "world/game_state.h"
#include "net/damage_messages.h"

namespace kov::player {
namespace {

using world::BehaviourKind;

constexpr int32_t K(BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}

DamageProfile MakeProfile(int32_t id, int amountIndex, int16_t amount, uint32_t flags) {
    DamageProfile p;
    p.ProfileId = id;
    int16_t* amounts[6] = {&p.Amount1, &p.Amount2, &p.Amount3, &p.Amount4, &p.Amount5, &p.Amount6};
    *amounts[amountIndex] = amount;
    p.DamageFlags = flags;
    return p;
}

void PlayerHook(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier, int32_t,
                world::HModelSection*, const shell::Vector3* direction, world::DisplayBlock*) {
    PlayerIsDamaged(block, profile, multiplier, direction);
}

// Projectiles go off or expire on their next frame: their first behaviour word is the life or fuse.
void ExpireProjectileHook(world::StrategyBlock* block, const DamageProfile*, int32_t, int32_t,
                          world::HModelSection*, const shell::Vector3*, world::DisplayBlock*) {
    if (block->BehaviourData != nullptr) *static_cast<int32_t*>(block->BehaviourData) = 0;
}

constexpr int kHookSlots = 80;
using HookTable = std::array<DamageHook, kHookSlots>;

// The hooks of CauseDamageToObject; a model-section hit has hooks only for the creatures, the
// inanimate objects and corpses.
HookTable MakeObjectHooks() {
    HookTable t{};
    t[K(BehaviourKind::Player)] = PlayerHook;
    t[K(BehaviourKind::PlayerKind2)] = PlayerHook;
    t[K(BehaviourKind::PlayerKind3)] = PlayerHook;
    t[K(BehaviourKind::VraskNPC)] = npc::VraskIsDamaged;
    t[K(BehaviourKind::VraskQueen)] = npc::QueenIsDamaged;
    t[K(BehaviourKind::Faceklemth)] = npc::FaceklemthIsDamaged;
    t[K(BehaviourKind::ZharkrinNPC)] = npc::ZharkrinIsDamaged;
    t[K(BehaviourKind::KurvanthNPC)] = npc::KurvanthIsDamaged;
    t[K(BehaviourKind::MarineNPC)] = npc::MarineIsDamaged;
    t[K(BehaviourKind::MarineNPCAlt)] = npc::MarineIsDamaged;
    t[K(BehaviourKind::AutoGun)] = npc::AutoGunIsDamaged;
    for (int32_t kind : {27, 29, 35, 36, 41, 42, 43, 44, 69, 73}) t[kind] = ExpireProjectileHook;
    t[K(BehaviourKind::InanimateObject)] = objects::InanimateObjectIsDamaged;
    t[K(BehaviourKind::TrackObject)] = objects::TrackObjectIsDamaged;
    t[K(BehaviourKind::Corpse)] = objects::CorpseIsDamaged;
    t[K(BehaviourKind::PlacedLight)] = objects::PlacedLightIsDamaged;
    t[K(BehaviourKind::BreakableObject)] = objects::BreakableObjectIsDamaged;
    t[K(BehaviourKind::SentinelBot)] = npc::SentinelIsDamaged;
    return t;
}

// clang-format off
bool HasSectionHook(int32_t kind) {
    switch (kind) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 19: case 39:
        case 57: case 72:
            return true;
        default:
            return false;
    }
}
// clang-format on

struct DamageState {
    std::vector<DamageCall> calls;
    int32_t igniter = 0;
    HookTable hooks = MakeObjectHooks();
};

DamageState& State() {
    static DamageState state;
    return state;
}

void RunHook(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
             int32_t woundFlags, world::HModelSection* section, const shell::Vector3* direction,
             world::DisplayBlock* debris) {
    const int32_t kind = block->Kind;
    if (kind < 0 || kind >= kHookSlots) return;
    if (DamageHook hook = State().hooks[kind])
        hook(block, profile, multiplier, woundFlags, section, direction, debris);
}

bool IsPlayerKind(int32_t kind) {
    return kind == 1 || kind == 2 || kind == 3;
}

bool IsPlayerProtected(const world::StrategyBlock* block) {
    if (!IsPlayerKind(block->Kind)) return false;
    return GetPlayerStatus().SpawnProtectionTimer > 0;
}

bool IsNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// One pass of a profile at scale s on health H and armour A, with the resistance byte.
void ApplyOnePass(int32_t& health, int32_t& armour, uint32_t resistance, const DamageProfile& p, int32_t s) {
    const int32_t a = armour;
    const bool perfectArmour = (resistance & kResistPerfectArmour) != 0;
    int32_t h = 0;
    int32_t r = 0;
    auto scaled = [s](int16_t amount) { return static_cast<int32_t>(amount) * s; };
    auto piercing = [s](int32_t over) { return std::max(0, shell::MultiplyFixed(over, s)); };
    if (p.Amount1 != 0) {
        const int32_t x = scaled(p.Amount1);
        h += x / 10 + piercing((static_cast<int32_t>(p.Amount1) << 16) - a);
        if (!perfectArmour) r += x >> 4;
    }
    if (p.Amount2 != 0) {
        const int32_t x = scaled(p.Amount2);
        h += (x >> 2) + piercing((static_cast<int32_t>(p.Amount2) << 16) - a);
        if (!perfectArmour) r += x >> 3;
    }
    if (p.Amount3 != 0) {
        const int32_t x = scaled(p.Amount3);
        h += x / 10 + piercing((static_cast<int32_t>(p.Amount3) << 16) - (a >> 6));
        if (!perfectArmour) r += x >> 4;
    }
    if (p.Amount4 != 0 && (resistance & kResistFire) == 0) {
        int32_t y = scaled(p.Amount4);
        if ((resistance & kResistFireScaleMask) == kResistFireDoubled)
            y *= 2;
        else if ((resistance & kResistFireScaleMask) == kResistFireQuartered)
            y >>= 2;
        h += y;
        if (!perfectArmour) r += y >> 3;
    }
    if (p.Amount5 != 0 && (resistance & kResistAmount5) == 0) {
        const int32_t x = scaled(p.Amount5);
        h += (resistance & kResistAmount5Fourfold) != 0 ? x * 4 : x;
    }
    if (p.Amount6 != 0 && (resistance & (kResistAmount6 | kResistPerfectArmour)) == 0) {
        const int32_t x = scaled(p.Amount6);
        if (world::GameState().Difficulty >= 2) {
            r += x;
            if (r > a) h += std::max(0, x - a);
        } else {
            r += x >> 1;
            if (r > a) h += std::max(0, x - 2 * a);
        }
    }
    if (r > 0) armour = armour < r ? 0 : armour - r;
    if (h > 0) health = health < h ? 0 : health - h;
}

void ApplyProfile(int32_t& health, int32_t& armour, uint32_t resistance, const DamageProfile* profile,
                  int32_t multiplier) {
    if (profile == nullptr || (resistance & kResistIndestructible) != 0 || multiplier <= 0) return;
    const int32_t fraction = multiplier & 0xFFFF;
    const int32_t whole = multiplier >> 16;
    if (fraction != 0) ApplyOnePass(health, armour, resistance, *profile, fraction);
    for (int32_t i = 0; i < whole; ++i) {
        ApplyOnePass(health, armour, resistance, *profile, shell::kFixedOne);
        // Nothing more can be lost once both are gone.
        if (health == 0 && armour == 0) break;
    }
}

int32_t ClampedDifference(int32_t value, int32_t loss) {
    return value < loss ? 0 : value - loss;
}

}  // namespace

const DamageProfile& FallingDamageProfile() {
    static const DamageProfile profile = MakeProfile(65, 2, 1, 0);
    return profile;
}

const DamageProfile& LethalDamageProfile() {
    static const DamageProfile profile = MakeProfile(-1, 2, 10000, 0);
    return profile;
}

const DamageProfile& AmmunitionDamageProfile(int32_t ammunitionId, int32_t difficulty) {
    static const DamageProfile ammo64 = MakeProfile(64, 1, 10, 1024);
    static const DamageProfile ammoMinus1 = MakeProfile(-1, 4, 1, 1024);
    static const DamageProfile none;
    if (const DamageProfile* row = GetDamageProfileAt(ammunitionId, difficulty)) return *row;
    switch (ammunitionId) {
        case 64:
            return ammo64;
        case -1:
            return ammoMinus1;
        default:
            return none;
    }
}

void ApplyDamageProfile(world::DamageBlock* damage, const DamageProfile* profile, int32_t multiplier) {
    if (damage == nullptr) return;
    ApplyProfile(damage->Health, damage->Armour, damage->ResistanceFlags & 0xFF, profile, multiplier);
}

void ApplyDamageProfileToBlock(world::StrategyBlock* block, const DamageProfile* profile,
                               int32_t multiplier) {
    if (block == nullptr) return;
    ApplyProfile(block->Health, block->Armour, block->DamageFlags & 0xFF, profile, multiplier);
}

void CauseDamageToObject(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                         const shell::Vector3* direction) {
    shell::LogServiceCall("CauseDamageToObject");
    DamageCall call;
    call.block = block;
    call.profileId = profile != nullptr ? profile->ProfileId : 0;
    call.multiplier = multiplier;
    call.hasDirection = direction != nullptr;
    if (direction != nullptr) call.direction = *direction;
    State().calls.push_back(call);
    if (block == nullptr || profile == nullptr) return;

    const int32_t kind = block->Kind;
    if (kind == K(BehaviourKind::NetGhost)) {
        net::NetGhostIsDamaged(block, profile, multiplier, nullptr, direction);
        return;
    }
    if (kind == K(BehaviourKind::Dummy)) return;
    if (kind == K(BehaviourKind::ZharkrinNPC) && profile->ProfileId == 17) return;
    if (kind == K(BehaviourKind::InanimateObject) && profile->ProfileId == 25 &&
        objects::IsInanimateObjectUnbreakableByNPCs(block)) {
        return;
    }
    if (IsPlayerProtected(block)) return;
    if (kind == K(BehaviourKind::Player) && IsNetworkGame()) {
        const int32_t type = net::GetNetGameSettings().gameType;
        if ((type == 1 || type == 4) && net::IsFriendlyFireOff() && IsDamageAllowedByTeam(profile) == 0)
            return;
    }
    ApplyDamageProfileToBlock(block, profile, multiplier);
    RunHook(block, profile, multiplier, 0, nullptr, direction, nullptr);
}

world::DisplayBlock* CauseDamageToHModel(world::HModelController* controller, world::StrategyBlock* block,
                                         const DamageProfile* profile, int32_t multiplier,
                                         world::HModelSection* section, const shell::Vector3* direction,
                                         const shell::Vector3* hitPoint, int32_t forwarded) {
    if (block == nullptr || section == nullptr || profile == nullptr) return nullptr;
    if (block->Kind == K(BehaviourKind::NetGhost) && forwarded == 0) {
        net::NetGhostIsDamaged(block, profile, multiplier, section, direction);
        return nullptr;
    }
    if (block->Kind == K(BehaviourKind::Dummy) || IsPlayerProtected(block)) return nullptr;
    // Damage that belongs to the parent goes there; a chain of such sections ends at the root.
    while (section->Template != nullptr && (section->Template->Flags & 0x4000) != 0 &&
           section->Parent != nullptr) {
        section = section->Parent;
    }
    const uint32_t templateFlags = section->Template != nullptr ? section->Template->Flags : 0;
    const int32_t healthBefore = section->Damage.Health;
    const int32_t armourBefore = section->Damage.Armour;
    ApplyDamageProfile(&section->Damage, profile, multiplier);
    if ((templateFlags & world::kTemplateDamageStaysInSection) == 0) {
        block->Armour = ClampedDifference(block->Armour, armourBefore - section->Damage.Armour);
        block->Health = ClampedDifference(block->Health, healthBefore - section->Damage.Health);
    }
    // The peers' ghosts of this block take the same hurt (a ghost's own hurt went to its owner above).
    if (IsNetworkGame() && block->Kind != K(BehaviourKind::NetGhost)) {
        net::AddNetMsg_GhostHierarchyDamaged(block, profile, multiplier,
                                             section->Template != nullptr ? section->Template->Index : 0,
                                             direction);
    }
    if (direction != nullptr && (templateFlags & world::kTemplateBleedMask) != 0 &&
        (profile->DamageFlags & kDamageSprays) != 0) {
        int32_t kind = kBloodSparks;
        if (templateFlags & world::kTemplateBleedOwnBlood)
            kind = GetBloodTypeOfObject(block);
        else if (templateFlags & world::kTemplateBleedKind1)
            kind = 1;
        else if (templateFlags & world::kTemplateBleedKind0)
            kind = 0;
        const shell::Vector3 start = hitPoint != nullptr ? *hitPoint : section->WorldPosition;
        shell::Vector3 along = *direction;
        if (block->DynPtr != nullptr) shell::RotateVector(along, block->DynPtr->OrientMat);
        for (int32_t i = 0; i < (multiplier >> 16); ++i) {
            shell::Vector3 v = along;
            v.x += (shell::FastRandom() & 511) - 256;
            v.y += (shell::FastRandom() & 511) - 256;
            v.z += (shell::FastRandom() & 511) - 256;
            objects::MakeParticle(start, v, kind);
        }
    }
    world::DisplayBlock* debris = nullptr;
    int32_t woundFlags = 0;
    if (section->Damage.Health <= 0 && (profile->DamageFlags & kDamageBlowOffChildren) != 0) {
        shell::Vector3 point = section->WorldPosition;
        if (direction != nullptr) shell::AddVector(*direction, point);
        objects::BlowOffSectionChildren(block, section, point, &woundFlags);
        if (woundFlags & 0x2) block->Health = 0;
    } else if (section->Damage.Health <= 0) {
        bool sever = false;
        const uint32_t strength = profile->DamageFlags & kDamageSeverMask;
        if (templateFlags & 0x8000000)
            sever = true;
        else if (templateFlags & (0x04 | 0x800))
            sever = false;
        else if ((templateFlags & 0x10) && !(templateFlags & 0x1000))
            sever = true;
        else if (templateFlags & 0x1000)
            sever = strength == 0x18;
        else
            sever = strength != 0;
        if (sever) {
            const shell::Matrix3& orientation =
                section->Parent != nullptr
                    ? section->Parent->WorldOrientation
                    : (block->DynPtr != nullptr ? block->DynPtr->OrientMat : section->WorldOrientation);
            debris = objects::MakeHierarchicalDebris(block, section, section->WorldPosition, orientation,
                                                     &woundFlags, 3);
            // The model's break can take what the body cannot live without.
            if (woundFlags & 0x2) block->Health = 0;
        } else if (templateFlags & world::kTemplateVital) {
            block->Health = 0;
        }
    }
    (void)controller;
    if (HasSectionHook(block->Kind)) RunHook(block, profile, multiplier, woundFlags, section, direction, debris);
    return debris;
}

// clang-format off
int32_t IsDamageAllowedByTeam(const DamageProfile* profile) {
    if (profile == nullptr) return 1;
    const int32_t species = world::GameState().Species;
    const int32_t type = net::GetNetGameSettings().gameType;
    switch (profile->ProfileId) {
        case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 10: case 11: case 29: case 34:
        case 57: case 59: case 60: case 61: case 62: case 64:
            return (species == world::kSpeciesMarine || (species == world::kSpeciesZharkrin && type == 4)) ? 0 : 1;
        case 14: case 15: case 16: case 17: case 18: case 43: case 46: case 48: case 49: case 50: case 56:
            return (species == world::kSpeciesZharkrin || (species == world::kSpeciesMarine && type == 4)) ? 0 : 1;
        case 19: case 20: case 30: case 45: case 58:
            return species == world::kSpeciesVrask ? 0 : 1;
        default:
            return 1;
    }
}
// clang-format on

namespace {

// The blood of a body by the kind it was, a human's by its synthetic mark.
// clang-format off
int32_t BloodOfFormerKind(int32_t kind, bool synthetic) {
    switch (kind) {
        case 1: case 9: case 10:
            return synthetic ? kBloodSynthetic : kBloodHuman;
        case 2: case 7:
            return kBloodZharkrin;
        case 3: case 4: case 5:
            return kBloodVrask;
        case 8: case 19: case 72:
            return kBloodSparks;
        default:
            return kBloodNone;
    }
}
// clang-format on

}  // namespace

// clang-format off
int32_t GetBloodTypeOfObject(const world::StrategyBlock* block) {
    if (block == nullptr) return kBloodNone;
    switch (block->Kind) {
        case 4: case 5:
            return kBloodVrask;
        case 7:
            return kBloodZharkrin;
        case 8: case 19: case 72:
            return kBloodSparks;
        case 9: case 10:
            return npc::IsMarineAndroid(block) ? kBloodSynthetic : kBloodHuman;
        case 23: case 32:
            return objects::CarriesSyntheticMark(block) ? kBloodSynthetic : kBloodHuman;
        case K(BehaviourKind::Corpse):
            return BloodOfFormerKind(objects::CorpseFormerKind(block), objects::CarriesSyntheticMark(block));
        case K(BehaviourKind::NetGhost): {
            const int32_t ghosted = net::GhostedKind(block);
            // A ghost shows no synthetic mark: a ghosted human bleeds as a human.
            if (ghosted == K(BehaviourKind::Corpse)) return BloodOfFormerKind(net::GhostedCorpseFormerKind(block), false);
            return BloodOfFormerKind(ghosted, false);
        }
        default:
            return kBloodNone;
    }
}
// clang-format on

void WorldVectorToObjectSpace(const world::StrategyBlock* block, const shell::Vector3& v,
                              shell::Vector3& out) {
    out = shell::Vector3{};
    if (block == nullptr || block->DynPtr == nullptr) return;
    shell::Matrix3 m = block->DynPtr->OrientMat;
    shell::TransposeMatrix(m);
    out = v;
    shell::RotateVector(out, m);
    if (out.x != 0 || out.y != 0 || out.z != 0) shell::Normalise(out);
}

int32_t CountsAsStatisticsHit(const world::StrategyBlock* block) {
    if (block == nullptr) return 0;
    const int32_t kind = block->Kind;
    // A hit on an NPC that is already dead is no marksmanship.
    if (kind >= 4 && kind <= 11) return npc::IsTargetDead(block) ? 0 : 1;
    const auto* words = static_cast<const int32_t*>(block->BehaviourData);
    if (words == nullptr) return 0;
    // A ghost's third word is the kind it stands for; a corpse's second is its remaining time.
    if (kind == K(BehaviourKind::NetGhost)) {
        const int32_t ghostedKind = net::GhostedKind(block);
        for (int32_t ghosted : {1, 2, 3, 4, 27, 29, 33, 34, 42, 43, 44, 47, 73}) {
            if (ghostedKind == ghosted) return 1;
        }
        return 0;
    }
    if (kind == K(BehaviourKind::Corpse)) return words[1] > 0 ? 1 : 0;
    return 0;
}

int32_t PlayerIgniter() {
    return State().igniter;
}

void SetPlayerIgniter(int32_t id) {
    State().igniter = id;
}

std::vector<DamageCall> TakeDamageCalls() {
    std::vector<DamageCall> calls;
    calls.swap(State().calls);
    return calls;
}

void ResetPlayerDamage() {
    State() = DamageState{};
}

void ReplaceDamageHookForTest(int32_t kind, DamageHook hook) {
    if (kind < 0 || kind >= kHookSlots) return;
    State().hooks[kind] = hook != nullptr ? hook : MakeObjectHooks()[kind];
}

}  // namespace kov::player
