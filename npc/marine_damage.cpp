/*
 * Turns a hit on a marine into a voice, a face, a hit animation and a squad alert, and a fatal hit
 * into a corpse and shaken witnesses. MarineIsDamaged adds the wound bits to the marine's record
 * and hands over to MarineDies once health is zero or less; a survivor gets the hit delta and a
 * suspect point instead. MarineDies works out gib value, voice and death sequence from that
 * record, so these steps must come before the corpse is made. GetMarineRemains and
 * MarineCorpseWeaponRow give the record and the weapon table in the corpse code's own types.
 */
#include "npc/marine_damage.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "frontend/statistics_counters.h"
#include "level/rif_library.h"
#include "npc/marine_data.h"
#include "npc/marine_fire.h"
#include "npc/marine_squad.h"
#include "npc/marine_states.h"
#include "objects/corpses.h"
#include "objects/npc_remains.h"
#include "player/weapon_templates.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "sound/voices.h"
#include "world/behaviour_dispatch.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_sections.h"
#include "world/module.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

// True when the amount at the zero-based index is positive and the other five are exactly zero.
// With which = 5, amounts 0 0 0 0 0 12 pass, while 1 0 0 0 0 12 fail at the first.
bool ProfileOnly(const player::DamageProfile* p, int which) {
    const int32_t a[6] = {p->Amount1, p->Amount2, p->Amount3, p->Amount4, p->Amount5, p->Amount6};
    for (int i = 0; i < 6; ++i) {
        if (i == which ? a[i] <= 0 : a[i] != 0) return false;
    }
    return true;
}

// A model without the section counts as having lost it, so callers need no null test of their own.
bool SectionGone(const world::HModelSection* s) {
    return s == nullptr || (s->SectionFlags & world::kSectionRemoved);
}

void RemoveMarineDeltas(MarineData& m) {
    for (const char* name : {"Elevation", "HitDelta", "Minigun", "sprintheaddelta"})
        world::RemoveDeltaSequence(&m.Model, name);
}

// The standing hit-reaction subtype of a section hit.
int32_t HitSubtype(const world::HModelSection* section, bool fromBehind) {
    // A missing section or template gives no flag bits, so the hit falls through to the general
    // pair 16 and 17.
    const uint32_t f = section != nullptr && section->Template != nullptr ? section->Template->Flags : 0;
    auto bit = [f](int n) { return (f >> n) & 1u; };
    if (bit(24)) return fromBehind ? 18 : 19;
    if (bit(16) || bit(22)) return fromBehind ? 14 : 15;
    if (bit(17) || bit(23)) return fromBehind ? 15 : 14;
    if (bit(18) || bit(20)) return fromBehind ? 12 : 13;
    if (bit(19) || bit(21)) return fromBehind ? 13 : 12;
    return fromBehind ? 16 : 17;
}

// Fits the after-death flame to the signature the corpse's weapon row expects; the block is not
// needed.
void CorpseFlame(StrategyBlock*, world::HModelSection* gun, int32_t* working) {
    MarineAfterDeathFlame(gun, working);
}

objects::MarineWeaponRow CorpseRow(const MarineWeaponData& r) {
    objects::MarineWeaponRow row;
    row.Id = r.Id;
    // Any after-death routine in the table becomes CorpseFlame, which holds as long as
    // MarineAfterDeathFlame is the only one used there. A row with a different routine needs its
    // own wrapper here.
    row.Fire = r.AfterDeath != nullptr ? CorpseFlame : nullptr;
    row.ModelFile = r.ModelRif;
    row.HierarchyName = r.BaseHierarchy;
    row.TargetTypeName = r.HitTemplate;
    row.Flags = r.Flags;
    return row;
}

}  // namespace

void PlayMarineVoiceCategory(StrategyBlock* block, int32_t category) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr || m->Android || block->DynPtr == nullptr) return;
    // A marine speaks one voice at a time. The test is kept in a variable because the play call
    // gets the handle's address and may fill it before the courage test below.
    const bool free = m->VoiceSound == sound::kNoSound;
    if (free) sound::PlayMarineVoice(category, m->VoiceSet, m->VoicePitch, &m->VoiceSound, &block->DynPtr->Position);
    if (category == kVoiceSpotted) {
        // Courage drops only when the marine was free to speak, so a sighting during another voice
        // changes just the face.
        if (free) m->Courage -= 5000;
        SetMarineAngryFace(block);
    }
}

void StopMarineVoice(StrategyBlock* block) {
    MarineData* m = GetMarineData(block);
    if (m != nullptr) sound::Sound_StopHandle(&m->VoiceSound);
}

KOV_DAMAGE_HOOK(MarineIsDamaged) {
    shell::LogServiceCall("MarineIsDamaged");
    MarineData* m = GetMarineData(block);
    if (m == nullptr) return;
    // A far marine that is hit dies like a near one: its death target, the kill and a corpse.
    m->Wounds |= static_cast<uint32_t>(woundFlags);
    if (block->Health > 0) {
        if (m->Mission == kMissionBurning) {
            PlayMarineVoiceCategory(block, kVoiceBurning);
        } else if (profile != nullptr && ProfileOnly(profile, 5)) {
            PlayMarineVoiceCategory(block, kVoiceHitSixth);
            const int32_t s = m->State;
            // A marine that is firing, avoiding, or in any state from suppressing (12) to
            // staggering (17) is not thrown into a new stagger.
            if (s != kMarineFiring && s != kMarineAvoiding && !(s >= kMarineSuppressing && s <= kMarineStaggering))
                EnterMarineStaggering(block, direction);
        } else {
            PlayMarineVoiceCategory(block, kVoicePain);
        }
        SetMarineAngryFace(block);
    }
    m->Target = nullptr;
    // Wound bits add up over separate hits, so an android with both bits dies on the hit that
    // brings the second, whatever health it has left. This must precede the health test below.
    if (m->Android && (m->Wounds & (1u << 22)) && (m->Wounds & (1u << 23))) block->Health = 0;
    if (block->Health <= 0) {
        // The face is set before MarineDies reads it: 3 keeps the death voice silent there. Others
        // get 5 or 4 by a draw split at the middle of the 16-bit range.
        SetMarineExpression(block, m->Android ? 3 : (MarineRandom16() < 32768 ? 5 : 4));
        if (world::GameState().Species != world::kSpeciesMarine) {
            frontend::StatisticsVictim victim;
            victim.Kind = block->Kind;
            victim.MarineFlags = m->Weapon != nullptr ? m->Weapon->Flags : 0;
            const char* name = section != nullptr && section->Template != nullptr ? section->Template->SectionName : nullptr;
            frontend::CountNPCKill(victim, name);
        }
        MarineDies(block, profile, multiplier, woundFlags, section, direction, debris);
        return;
    }
    if (world::DeltaSequence* hit = world::FindDeltaSequence(&m->Model, "HitDelta")) {
        const bool fromBehind = direction == nullptr || direction->z < 0;
        int32_t type = 7;
        int32_t subtype = HitSubtype(section, fromBehind);
        // Crouching reactions are type 8 and lie seven lower, so standing 12 to 19 become 5 to 12;
        // subtype 15 turns into 8.
        if (m->Crouching) {
            type = 8;
            subtype -= 7;
        }
        if (world::HModelSequenceExists(&m->Model, type, subtype)) world::RestartDeltaSequence(hit, type, subtype, -1);
        world::SetDeltaSequenceActive(hit, 1);
    }
    // A survivor of any sort raises the alert, while MarineDies does so only for a soldier.
    RaiseMarineSquadAlert(3, block->ContainingModule != nullptr ? block->ContainingModule->AIModulePtr : nullptr);
    Vector3 away{0, 0, -2000};
    if (direction != nullptr) {
        away = {-direction->x, -direction->y, -direction->z};
        shell::Normalise(away);
        away = {away.x / 32, away.y / 32, away.z / 32};
    }
    if (block->DynPtr != nullptr) {
        // The offset is in the marine's own axes until this rotation, so it must be turned before
        // the world position is added. A component of 65536 has become 2048 by now, close to the
        // 2000 of the default.
        shell::RotateVector(away, block->DynPtr->OrientMat);
        SetMarineSuspectPoint(block, {block->DynPtr->Position.x + away.x, block->DynPtr->Position.y + away.y,
                                      block->DynPtr->Position.z + away.z},
                              kSuspectTime);
    }
    if (m->Android && m->Weapon != nullptr) {
        // Only one of the two bits can be set here, since both together ended in death above. The
        // id tests stop later hits from switching again, as the wound bits stay set.
        if ((m->Wounds & (1u << 22)) && m->Weapon->Id != 13) {
            SwitchAndroidToShotgun(block);
        } else if ((m->Wounds & (1u << 23)) && m->Weapon->Id != 14) {
            SwitchAndroidToPistol(block);
        }
    }
}

KOV_DAMAGE_HOOK(MarineDies) {
    (void)woundFlags;
    (void)debris;
    MarineData* m = GetMarineData(block);
    if (m == nullptr) return;
    const bool soldier = m->Weapon != nullptr && (m->Weapon->Flags & kMarineWeaponSoldier);
    world::AIModule* own = block->ContainingModule != nullptr ? block->ContainingModule->AIModulePtr : nullptr;
    if (soldier) {
        MarineSquad().MoraleThisFrame -= 10000;
        RaiseMarineSquadAlert(3, own);
    }
    // PlayMarineVoiceCategory stays silent while VoiceSound holds a handle, so the old voice is
    // stopped before the death voice is chosen.
    StopMarineVoice(block);
    if (m->DeathTarget != nullptr && CheckTargetIdentity(m->DeathTarget, m->DeathTargetName))
        world::RequestBehaviourState(m->DeathTarget, m->DeathRequest, nullptr);
    RemoveMuzzleFlash(m->MuzzleFlash);
    m->MuzzleFlash = nullptr;
    if (m->WeaponSound != sound::kNoSound) {
        const sound::SoundChannel* ch = sound::GetSoundChannel(m->WeaponSound);
        // The burning sound is left running; its handle reaches the corpse through
        // GetMarineRemains.
        if (ch == nullptr || ch->soundIndex != kMarineBurningSound) sound::Sound_StopHandle(&m->WeaponSound);
    }

    int32_t k = 0;
    // Stands in for a null profile, so the reads below need no null test.
    const player::DamageProfile empty{};
    const player::DamageProfile* p = profile != nullptr ? profile : &empty;
    const int32_t total = player::TotalDamageOfProfile(p);
    const uint32_t explosion = p->DamageFlags & player::kDamageExplosionKindMask;
    if (explosion == 1) {
        // The multiplier is 16.16: at 65536 (1.0) a total of 21 passes and 20 does not.
        if (shell::MultiplyFixed(total, multiplier & 0x1ffff) > 20) {
            m->GibValue = 32768;
            m->LookTimer = -1;
            k = 2;
        }
    } else if (total > 60 && (multiplier >> 16) >= 2 &&
               shell::MultiplyFixed(total, shell::DivideFixed(multiplier, std::max(shell::FrameTime(), 1))) > 500) {
        m->GibValue = -16384;
        m->LookTimer = -1;
        k = 2;
    }
    // Comes after the tests above because it overrides them: these two kinds set the gib value and
    // k whatever the total was.
    if (explosion == 2 || explosion == 6) {
        m->GibValue = 65536;
        m->LookTimer = -1;
        k = 3;
    }
    // Bits 6 and 7 of the damage flags add 0 to 3. The additions must follow the assignments to k
    // above, which would wipe them out.
    k += static_cast<int32_t>((p->DamageFlags >> 6) & 3);
    world::HModelSection* chest =
        m->Model.RootSection != nullptr ? world::GetSectionByName(m->Model.RootSection, "chest") : nullptr;
    if (chest == nullptr) {
        k += 2;
    } else if ((chest->SectionFlags & world::kSectionRemoved) && (chest->SectionFlags & world::kSectionSevered)) {
        k += 1;
    }
    world::HModelSection* head =
        m->Model.RootSection != nullptr ? world::GetSectionByName(m->Model.RootSection, "head") : nullptr;
    const bool headPresent = !SectionGone(head);
    // No death voice comes from a gibbed or headless body. Burning goes before the profile tests,
    // and the section names count only for profile 16.
    if (m->GibValue == 0 && headPresent && m->Expression != 3) {
        int32_t voice = kVoiceDeath;
        if (m->Mission == kMissionBurning) {
            voice = kVoiceBurning;
        } else if (p->Amount1 == 0 && p->Amount2 == 0 && p->Amount3 == 0 && p->Amount4 == 0 && p->Amount5 > 0 &&
                   p->Amount6 == 0) {
            voice = kVoiceDeathFifth;
        } else if (section != nullptr && p->ProfileId == 16 && section->Template != nullptr) {
            const char* n = section->Template->SectionName;
            // A string_view must not be built from a null pointer, hence the replacement for a
            // section without a name.
            const std::string_view name = n != nullptr ? n : "";
            voice = name == "pelvis" || name == "pelvis Tobrin" || name == "chest" ? kVoiceDeathChest : kVoiceDeath;
        }
        PlayMarineVoiceCategory(block, voice);
    }
    int32_t word = multiplier & ~0xf;
    // The low four bits, cleared above, carry the direction: z gives 2 or 1, x gives 8 or 4. A
    // multiplier of 65536 with z = -500 and x = 300 becomes 65545.
    if (direction != nullptr) word |= (direction->z > 0 ? 2 : 1) | (direction->x > 0 ? 8 : 4);
    const world::SectionTemplate* base =
        m->Weapon != nullptr && m->Weapon->ModelRif != nullptr
            ? level::FindNamedHierarchy(m->Weapon->ModelRif, m->Weapon->BaseHierarchy)
            : nullptr;
    const DeathSequenceRow* row = GetMarineDeathSequence(
        &m->Model, base, m->Wounds, m->Wounds, k, &word, m->Mission == kMissionBurning && ProfileOnly(p, 3),
        m->Crouching, ProfileOnly(p, 4));
    // The sequence is chosen and the model is about to pass to the corpse, so no aiming or hit
    // delta may stay on it.
    RemoveMarineDeltas(*m);
    // The record goes with the corpse: what the witnesses need is read first.
    const int32_t gib = m->GibValue;
    const Vector3 at = block->DynPtr != nullptr ? block->DynPtr->Position : Vector3{};
    // Without a corpse the block itself is flagged for removal, so that no dead marine stays
    // behind. The sight tests below still use the block.
    if (!objects::MakeMarineCorpse(block, row)) world::FlagStrategyBlockForDestruction(block);

    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* w = table.entries[i];
        // Kind 10 blocks are not witnesses, though GetMarineData accepts them.
        MarineData* wm = w->Kind == 9 ? GetMarineData(w) : nullptr;
        if (wm == nullptr || wm->Android || w == block) continue;
        if (!NPCCanSeeTarget(w, block)) continue;
        // The gib test comes first: a gibbed body costs 20000, a whole one 10000, one without its
        // head 15000. A witness at the starting 65536 drops to 55536 for a whole body.
        wm->Courage -= gib != 0 ? 20000 : headPresent ? 10000 : 15000;
        // A suspect point the marine found itself is kept; only an expired one or one passed on by
        // the squad is replaced.
        if (wm->SuspectTimer == 0 || wm->SuspectFromSquad) SetMarineSuspectPoint(w, at, kSuspectTime);
    }
}

// Points idle marines at a corpse they can see. Unlike the witnesses in MarineDies, androids take
// part and courage is left alone.
void AlertMarinesToCorpse(StrategyBlock* corpse) {
    if (corpse == nullptr || corpse->DynPtr == nullptr) return;
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* w = table.entries[i];
        MarineData* wm = w->Kind == 9 ? GetMarineData(w) : nullptr;
        if (wm == nullptr || !wm->Tick || wm->Target != nullptr) continue;
        if (wm->SuspectTimer != 0 && !wm->SuspectFromSquad) continue;
        if (!NPCCanSeeTarget(w, corpse)) continue;
        SetMarineSuspectPoint(w, corpse->DynPtr->Position, kSuspectTime);
    }
}

// On failure the output is left untouched. Model points into the marine's record, so it must not
// be used after that record is gone; the sound handles are copied and keep playing.
bool GetMarineRemains(StrategyBlock* block, objects::NPCRemains& out) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr) return false;
    out = objects::NPCRemains{};
    out.Model = &m->Model;
    out.GibValue = m->GibValue;
    out.State = m->State;
    out.Synthetic = m->Android;
    out.WeaponRow = m->Weapon != nullptr ? MarineCorpseWeaponRow(m->Weapon->Id) : nullptr;
    out.GunSection = m->GunSection;
    out.Sounds[0] = m->WeaponSound;
    out.Sounds[1] = m->VoiceSound;
    return true;
}

const objects::MarineWeaponRow* MarineCorpseWeaponRow(int32_t weaponId) {
    // Built once, on the first call, in the order of the weapon table, so an index found there
    // fits here too.
    static const auto rows = [] {
        std::array<objects::MarineWeaponRow, kMarineWeaponRows> r{};
        for (int32_t i = 0; i < kMarineWeaponRows; ++i) r[i] = CorpseRow(MarineWeaponTable()[i]);
        return r;
    }();
    int32_t index = 0;
    FindMarineWeaponData(weaponId, &index);
    // An unknown id gives index 19, one past the last converted row, and so null.
    return index < kMarineWeaponRows ? &rows[index] : nullptr;
}

}  // namespace kov::npc
