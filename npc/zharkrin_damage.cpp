// A Zharkrin NPC's reaction to damage: hit reactions and voices, the self-destruct it starts when badly
// hurt, its death and corpse, and the self-destruct's blast.
#include <algorithm>

#include "frontend/statistics_counters.h"
#include "level/rif_library.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/marine_squad.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "npc/zharkrin_npc.h"
#include "npc/zharkrin_states.h"
#include "npc/zharkrin_weapons.h"
#include "objects/corpses.h"
#include "objects/explosions.h"
#include "objects/npc_remains.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "sound/sound_system.h"
#include "sound/voices.h"
#include "world/behaviour_dispatch.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kSelfDestructSound = 85;
constexpr int32_t kLargeExplosion = 1;
constexpr int32_t kSelfDestructAmmo = 20;

int32_t RandomPitch() {
    return (shell::FastRandom() & 255) - 128;
}

// Speaks only while no voice is held, so a new cry does not cut off or overlap one still playing.
// The block must have dynamics, since the sound follows their position.
void Voice(StrategyBlock* b, ZharkrinData& z, int32_t variant) {
    if (z.VoiceHandle == sound::kNoSound)
        sound::PlayZharkrinVoice(0, variant, RandomPitch(), &z.VoiceHandle, &b->DynPtr->Position);
}

// Chooses the hit animation from the section's flags and the side hit. The paired groups swap
// their numbers between front and back: 0x410000 hit from the front and 0x820000 from behind both
// give 8. Without a section the last line applies.
int32_t HitSubtype(const world::HModelSection* section, bool front) {
    const uint32_t f = section != nullptr && section->Template != nullptr ? section->Template->Flags : 0;
    if (f & 0x1000000) return front ? 12 : 13;
    if (f & 0x410000) return front ? 8 : 9;
    if (f & 0x820000) return front ? 9 : 8;
    if (f & 0x140000) return front ? 6 : 7;
    if (f & 0x280000) return front ? 7 : 6;
    return front ? 10 : 11;
}

bool ProfileOnlyFourth(const player::DamageProfile& p) {
    return p.Amount4 > 0 && p.Amount1 == 0 && p.Amount2 == 0 && p.Amount3 == 0 && p.Amount5 == 0 && p.Amount6 == 0;
}

// Counts the kill, passes on the death request, then works out GibValue and the index d, from
// which the death sequence and corpse are chosen.
void Dies(StrategyBlock* b, ZharkrinData& z, const player::DamageProfile& p, int32_t multiplier,
          world::HModelSection* section, const Vector3* direction) {
    if (world::GameState().Species != world::kSpeciesZharkrin) {
        frontend::StatisticsVictim victim;
        victim.Kind = b->Kind;
        const char* name = section != nullptr && section->Template != nullptr ? section->Template->SectionName : nullptr;
        frontend::CountNPCKill(victim, name);
    }
    if (z.DeathTarget != nullptr && CheckTargetIdentity(z.DeathTarget, z.DeathTargetName))
        world::RequestBehaviourState(z.DeathTarget, z.DeathRequest, nullptr);
    int32_t d = 0;
    const int32_t total = player::TotalDamageOfProfile(&p);
    const uint32_t impact = p.DamageFlags & player::kDamageExplosionKindMask;
    // Kept at 1 or more because it is a divisor below.
    const int32_t frame = std::max(shell::FrameTime(), 1);
    if (impact == 1) {
        if (shell::MultiplyFixed(total, multiplier & 0x1ffff) > 20) {
            z.GibValue = -kZharOne / 2;
            d = 2;
        }
    } else if (total < 40 && (multiplier >> 16) > 1 &&
               shell::MultiplyFixed(total, shell::DivideFixed(multiplier, frame)) > 500) {
        // Reached by weak damage with a multiplier of at least 2.0, weighed against frame time so
        // the frame rate does not decide. A total of 10 at 4.0 over a 0.05 second frame gives 10 *
        // 80 = 800, above 500.
        z.GibValue = -kZharOne / 4;
        d = 2;
    }
    // These two kinds replace whatever was chosen above.
    if (impact == 2 || impact == 6) {
        z.GibValue = -kZharOne;
        d = 3;
    }
    // Bits 6 and 7 of the flags add 0 to 3; flags with only 0x80 of the two set add 2.
    d += static_cast<int32_t>((p.DamageFlags >> 6) & 3);
    world::HModelSection* chest = ZharkrinSection(z, "chest");
    // A missing chest adds 2, and one both removed and severed adds 1. Impact 2 with no added bits
    // and no chest gives 3 + 2 = 5.
    if (chest == nullptr) {
        d += 2;
    } else if ((chest->SectionFlags & world::kSectionRemoved) && (chest->SectionFlags & world::kSectionSevered)) {
        d += 1;
    }
    world::HModelSection* head = ZharkrinSection(z, "head");
    // The death cry needs a head still in place and a GibValue not above zero.
    if (z.GibValue <= 0 && head != nullptr && !(head->SectionFlags & world::kSectionRemoved)) Voice(b, z, 2);
    // The low four bits of the multiplier make room for the direction. A multiplier of 0x10000
    // with z above zero and x below gives 0x10006. Without a direction they stay zero.
    int32_t conditions = multiplier & ~0xf;
    if (direction != nullptr) conditions |= (direction->z > 0 ? 2 : 1) | (direction->x > 0 ? 8 : 4);
    const int32_t sectionBits =
        section != nullptr && section->Template != nullptr ? static_cast<int32_t>(section->Template->Flags & 0x3ff0002) : 0;
    const DeathSequenceRow* row = GetZharkrinDeathSequence(&z.Model, level::FindNamedHierarchy("hnpczharkrin", "Template"),
                                                           sectionBits, sectionBits, d, &conditions,
                                                           ProfileOnlyFourth(p) ? 1 : 0, z.Crouched, 0);
    world::RemoveDeltaSequence(&z.Model, "Elevation");
    world::RemoveDeltaSequence(&z.Model, "HitDelta");
    // If no corpse can be made the block is flagged for destruction, so the dead NPC does not stay
    // in the world.
    if (!objects::MakeZharkrinCorpse(b, row)) world::FlagStrategyBlockForDestruction(b);
}

}  // namespace

KOV_DAMAGE_HOOK(ZharkrinIsDamaged) {
    (void)woundFlags;
    (void)debris;
    ZharkrinData* zp = GetZharkrinData(block);
    if (zp == nullptr || block->DynPtr == nullptr) return;
    ZharkrinData& z = *zp;
    // Further hits on a dying Zharkrin change nothing, so its kill is not counted twice.
    if (z.State == kZharDying) return;
    // A far Zharkrin that is hit reacts and dies as a near one does: its death target, the kill, a corpse.
    z.Target = nullptr;
    // A shift of 13 where health uses 16 fractional bits gives an eighth: full health 400 becomes
    // 50 << 16.
    const int32_t eighth = ZharkrinFullHealth() << 13;
    const player::DamageProfile empty{};
    const player::DamageProfile& p = profile != nullptr ? *profile : empty;
    // Skipped once the self-destruct runs; otherwise each later hit would start it again and set
    // its timer back to zero.
    if (z.State != kZharSelfDestructing) {
        if (block->Health > 0 && block->Health < eighth) {
            StartZharkrinSelfDestruct(block);
            return;
        }
        // Damage of this profile that would kill starts the self-destruct instead. Health is
        // raised to an eighth so that the Zharkrin is alive while it runs.
        if (block->Health <= 0 && p.ProfileId == kSelfDestructAmmo) {
            block->Health = eighth;
            StartZharkrinSelfDestruct(block);
            return;
        }
    }
    if (block->Health > 0) {
        const bool shock = p.Amount1 == 0 && p.Amount2 == 0 && p.Amount3 == 0 && p.Amount4 == 0 && p.Amount5 == 0 &&
                           p.Amount6 > 0;
        Voice(block, z, shock ? 5 : 1);
        world::DeltaSequence* hit = world::FindDeltaSequence(&z.Model, "HitDelta");
        // A reaction already playing is left to finish, so quick hits do not keep restarting it.
        if (hit != nullptr && !(hit->Flags & world::kDeltaPlaying)) {
            // A hit without a direction counts as one from the front.
            const bool front = direction == nullptr || direction->z < 0;
            const int32_t type = z.Crouched ? 14 : 13;
            const int32_t subtype = HitSubtype(section, front);
            if (world::HModelSequenceExists(&z.Model, type, subtype)) world::RestartDeltaSequence(hit, type, subtype, -1);
            hit->Flags |= world::kDeltaPlaying;
        }
        if (z.State == kZharRecovering) ZharkrinApplyTransition(block, kZharToSwap);
        return;
    }
    Dies(block, z, p, multiplier, section, direction);
}

// Puts the model, movement memory and state into their self-destruct form. It does not look at the
// present state, so the caller must make sure it is not already running.
void StartZharkrinSelfDestruct(StrategyBlock* block) {
    ZharkrinData* z = GetZharkrinData(block);
    if (z == nullptr) return;
    world::RemoveAllDeltaSequences(&z->Model);
    if (const world::SectionTemplate* t = level::FindNamedHierarchy("hnpczharkrin", "Template"))
        world::SwapHModelTemplate(block, &z->Model, t, false, false, false);
    // Cleared after the template swap, so nothing goes on using a section found before it.
    z->ElevationSection = nullptr;
    world::PROVEHMODEL_FAR(&z->Model, block);
    world::TweenHModelToSequence(&z->Model, 8192, 14, 17, -1, 0);
    // Old wander, waypoint and movement records belong to the state being left, so they start
    // afresh.
    InitialiseMovementMonitor(&z->Monitor);
    InitialiseWanderData(&z->Wander);
    InitialiseWaypointManager(&z->Waypoints);
    // Must come before State is overwritten, or the state being left would be lost.
    z->PreviousState = z->State;
    z->ShotCount = 0;
    z->State = kZharSelfDestructing;
    z->StateTimer = 0;
    z->SubState = 0;
    z->Flags &= ~kZharSightsHit;
    z->Crouched = 1;
}

void DetonateZharkrinSelfDestruct(StrategyBlock* block) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    // The device is worn at the chest: the blast starts there, clear of the floor it stands on.
    Vector3 centre;
    // The sound, the explosion, the player's distance and the area damage are all measured from
    // this one point.
    player::GetTargetingPointOfSB(block, centre);
    sound::Sound_Play(kSelfDestructSound, "d", &centre);
    objects::MakeExplosion(centre, kLargeExplosion);
    const player::DamageProfile& blast = player::LethalDamageProfile();
    // The player is set on fire by distance alone, strictly inside the radius, apart from the
    // damage dealt below.
    StrategyBlock* p = player::PlayerStrategyBlock();
    if (p != nullptr && p->DynPtr != nullptr && ZharkrinDistance(p->DynPtr->Position, centre) < kZharkrinBlastRadius)
        p->DamageFlags |= player::kBlockOnFire;
    // What stands within the radius and sees the blast is hurt, less the farther it stands.
    player::CauseAreaDamage(block, centre, kZharkrinBlastRadius, &blast, false);
    // The wearer takes the blast last and directly, with a full multiplier, whatever the area
    // damage did to it.
    if (GetZharkrinData(block) != nullptr) {
        const Vector3 down{0, -kZharOne, 0};
        player::CauseDamageToObject(block, &blast, kZharOne, &down);
    }
}

// Leaves out untouched and returns false for a block without Zharkrin data; otherwise out is reset
// first, so no old values remain.
bool GetZharkrinRemains(StrategyBlock* block, objects::NPCRemains& out) {
    ZharkrinData* z = GetZharkrinData(block);
    if (z == nullptr) return false;
    out = objects::NPCRemains{};
    out.Model = &z->Model;
    out.GibValue = z->GibValue;
    out.State = z->State;
    out.CloakState = z->CloakState;
    out.CloakTimer = z->CloakTimer;
    // StateTimer is a countdown only in sub-state 1 of the self-destruct; -1 stands for none
    // running.
    out.SelfDestructCountdown = z->State == kZharSelfDestructing && z->SubState == 1 ? z->StateTimer : -1;
    out.Sounds[0] = z->VoiceHandle;
    return true;
}

}  // namespace kov::npc
