/*
 * Turns a dying NPC's block into a corpse in place, then ages, damages, saves and reloads it. Each
 * maker gathers the facts of its kind and hands them to MakeCorpse, which moves the model, sounds
 * and chosen fields out of the NPC's record before that record is released and the block changes
 * kind. From then on the hooks reach the CorpseData through GetCorpseData, and the per-frame hook
 * counts Life down until the block is flagged for destruction. Loading takes another path: it
 * builds a new block and retires the NPC that the level recreated under the same name.
 */
#include "objects/corpses.h"

#include <cstring>
#include <new>

#include "level/rif_library.h"
#include "net/object_messages.h"
#include "npc/marine_damage.h"
#include "npc/marine_data.h"
#include "npc/zharkrin_data.h"
#include "npc/zharkrin_npc.h"
#include "objects/debris.h"
#include "objects/projectiles.h"
#include "player/hit_location.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_save.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/game_state.h"
#include "net/npc_messages.h"

namespace kov::objects {
namespace {

using npc::DeathSequenceRow;
using world::StrategyBlock;

constexpr int32_t K(world::BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}
constexpr int32_t kKind = K(world::BehaviourKind::Corpse);
constexpr int32_t kVrask = K(world::BehaviourKind::VraskNPC);
constexpr int32_t kZharkrin = K(world::BehaviourKind::ZharkrinNPC);
constexpr int32_t kKurvanth = K(world::BehaviourKind::KurvanthNPC);
constexpr int32_t kMarine = K(world::BehaviourKind::MarineNPC);
constexpr int32_t kSentinel = K(world::BehaviourKind::SentinelBot);
// Former kinds of players' bodies. No maker here sets them, but the damage hook and the voice
// check treat them beside the NPC kinds.
constexpr int32_t kMarinePlayer = 1;
constexpr int32_t kVraskPlayer = 3;

constexpr int32_t kCrackleSound = 181;
constexpr int32_t kBurningSound = 29;
constexpr int32_t kCorpseMass = 160;
constexpr uint32_t kFadingByte = 0x2;
constexpr int32_t kDecloakTime = shell::kFixedOne;

// Gib values in 16.16: a half, a quarter and an eighth of kFixedOne.
constexpr int32_t kGibHalf = 0x8000;
constexpr int32_t kGibQuarter = 0x4000;
constexpr int32_t kGibEighth = 0x2000;

// A block of one of these kinds that the level recreated under a saved corpse's name is the NPC the
// corpse replaces.
constexpr int32_t kReplacedByCorpse[] = {4, 6, 7, 8, 9, 62, 72};

// Constructed in place, so every field starts at its default. Null when memory runs out; the
// caller must then leave its block alone.
CorpseData* NewCorpse() {
    void* memory = shell::AllocateMem(sizeof(CorpseData));
    return memory != nullptr ? new (memory) CorpseData{} : nullptr;
}

// The NPC's sections become the corpse's: the tree moves to the corpse's controller, and the NPC's own
// controller is left empty for its destruction.
void TakeOverModel(world::HModelController& corpse, world::HModelController* npc) {
    if (npc == nullptr) return;
    // The copy shares the section tree and the delta sequences with the NPC's controller. Both are
    // pointed back at the corpse's controller, then cleared in the old one, so that destroying it
    // cannot take the shared parts along.
    corpse = *npc;
    if (corpse.RootSection != nullptr) world::AttachSectionsToController(&corpse, corpse.RootSection);
    for (world::DeltaSequence* d = corpse.DeltaSequences; d != nullptr; d = d->Next) d->Controller = &corpse;
    npc->RootSection = nullptr;
    npc->DeltaSequences = nullptr;
    world::DestroyHModel(npc);
}

void StopSound(sound::SoundHandle& handle) {
    sound::Sound_StopHandle(&handle);
}

void StopAllSounds(CorpseData& corpse) {
    for (sound::SoundHandle& h : corpse.Sounds) StopSound(h);
}

// The marine's voice goes on as the corpse's: its channel now writes to the corpse's handle.
void AdoptVoice(CorpseData& corpse, sound::SoundHandle voice) {
    corpse.Sounds[kCorpseVoiceSound] = voice;
    // The channel holds the address of its handle, and the old one lies in an NPC record about to
    // be released. A voice that has already ended has no channel to redirect.
    if (sound::SoundChannel* channel = sound::GetSoundChannel(voice)) channel->handle = &corpse.Sounds[kCorpseVoiceSound];
}

shell::Vector3 PositionOf(const StrategyBlock* block) {
    return block->DynPtr != nullptr ? block->DynPtr->Position : shell::Vector3{};
}

// What differs between the makers. The defaults give a long life, no template swap and no change
// of gravity or mass.
struct MakerFacts {
    int32_t formerKind = 0;
    int32_t life = kLongCorpseLife;
    const char* hitLocationName = nullptr;
    const world::SectionTemplate* swapTemplate = nullptr;  // the hierarchy a template-change death takes
    bool heavy = false;                                    // standard gravity and the corpse's mass
};

// The steps every maker shares; the kind's own fields are filled by `fill` before the model is posed.
template <typename Fill>
bool MakeCorpse(StrategyBlock* block, const DeathSequenceRow* row, const MakerFacts& facts, Fill fill) {
    if (block == nullptr) return false;
    NPCRemains remains;
    if (!GetNPCRemains(block, remains)) return false;
    CorpseData* corpse = NewCorpse();
    // The NPC stays as it was rather than turn into a corpse without a record.
    if (corpse == nullptr) return false;
    corpse->FormerKind = facts.formerKind;
    corpse->GibValue = remains.GibValue;
    corpse->DeathRow = row;
    corpse->HitLocation = player::GetHitLocationTemplate(facts.hitLocationName);
    // Must run before the release below, while the pointers in the remains still lead to live
    // data.
    fill(*corpse, remains);

    TakeOverModel(corpse->Model, remains.Model);
    // A swap needs the death row to ask for it, a hierarchy to swap to and a model to swap; if one
    // is missing the sections stay as they were.
    if (row != nullptr && (row->FromTemplate & npc::kDeathFromTemplate) && facts.swapTemplate != nullptr && corpse->Model.RootSection != nullptr)
        world::SwapHModelTemplate(block, &corpse->Model, facts.swapTemplate, true, false, false);

    StopSound(remains.Sounds[0]);
    // Only a marine's second sound outlives him. For the other kinds both sounds stop here,
    // because the handles are copies and nothing would stop them later.
    if (facts.formerKind == kMarine) {
        AdoptVoice(*corpse, remains.Sounds[1]);
    } else {
        StopSound(remains.Sounds[1]);
    }
    ReleaseNPCRemains(block);
    // The rules are looked up by the NPC's kind, so this has to come before Kind is overwritten.
    // Kinds with static behaviour data do not own memory to free.
    if (block->BehaviourData != nullptr && !world::GetBehaviourKindRules(block->Kind).staticBehaviourData)
        shell::DeallocateMem(block->BehaviourData);
    // Data and kind change together, and before the sequence is set: SetCorpseSequence goes
    // through GetCorpseData, which gives null for a block of any other kind.
    block->BehaviourData = corpse;
    block->Kind = kKind;

    if (row != nullptr) SetCorpseSequence(block, row->SequenceType, row->SequenceSubtype, row->SequenceLength, row->TweenTime);
    if (corpse->Model.RootSection != nullptr) {
        // The display block still points at the NPC's controller, so it is moved to the corpse's
        // before posing. Without a display the far form poses the model from the block, and with
        // no sections the display's model pointer is cleared.
        if (block->DisplayPtr != nullptr) {
            block->DisplayPtr->ObHModel = &corpse->Model;
            world::PROVEHMODEL(&corpse->Model, block->DisplayPtr);
        } else {
            world::PROVEHMODEL_FAR(&corpse->Model, block);
        }
    } else if (block->DisplayPtr != nullptr) {
        block->DisplayPtr->ObHModel = nullptr;
    }
    corpse->Life = facts.life;
    corpse->FreshHitTime = kCorpseFreshHitTime;
    // Cleared after the sequence is started, so that the death plays through once and holds
    // instead of looping.
    corpse->Model.ControllerFlags &= ~(world::kHModelLoopAfterTween | world::kHModelLooped);

    if (world::DYNBLOCK* dyn = block->DynPtr) {
        // The NPC's own walking speed is folded into the impulse before it is zeroed, so a body
        // killed on the run keeps its momentum.
        shell::AddVector(dyn->LinVelocity, dyn->LinImpulse);
        dyn->LinVelocity = {};
        dyn->DynFlags &= ~world::kDynStepsUp;
        dyn->DynFlags |= world::kDynLandscapeOnly;
        if (facts.heavy) {
            dyn->DynFlags |= world::kDynWorldDownGravity;
            dyn->Mass = kCorpseMass;
        }
    }
    // The same condition CorpseIsElectrical tests. The handle lives in the corpse, so the
    // per-frame hook can move the sound and the teardown can stop it.
    if (row != nullptr && (row->Conditions & npc::kDeathByAmount5)) {
        const shell::Vector3 at = PositionOf(block);
        sound::Sound_Play(kCrackleSound, "de", &at, &corpse->Sounds[kCorpseCrackleSound]);
    }
    return true;
}

// A removed section can still be found in the tree, so the flag is tested as well as the name.
bool SectionIsPresent(const world::HModelController& model, const char* name) {
    const world::HModelSection* s = world::GetSectionByName(model.RootSection, name);
    return s != nullptr && !(s->SectionFlags & world::kSectionRemoved);
}

// Whether the section is still part of the corpse's model.
bool BelongsToModel(const world::HModelController& model, const world::HModelSection* section) {
    if (section == nullptr || section->Template == nullptr) return false;
    // The lookup by name has to lead back to this very section; another one of the same name does
    // not count.
    return world::GetSectionByName(model.RootSection, section->Template->SectionName) == section &&
           !(section->SectionFlags & world::kSectionRemoved);
}

// The controller is a member of the corpse, so the display must let go of it before it is
// destroyed. Sounds stop first because their channels write to handles in the same record.
void TearDownCorpse(StrategyBlock* block) {
    CorpseData* corpse = GetCorpseData(block);
    if (corpse == nullptr) return;
    StopAllSounds(*corpse);
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &corpse->Model) block->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&corpse->Model);
}

// Hands out the address of GibValue, not a copy, so the caller works on the corpse's own value.
// The result is empty for a block that is no corpse.
world::PendingGibbing CorpseGibbing(StrategyBlock* block) {
    CorpseData* corpse = GetCorpseData(block);
    if (corpse == nullptr) return {};
    return {&corpse->GibValue, corpse->Model.RootSection};
}

// The rate of a hit per second of frame: damage arriving faster than the frame can take it. A frame of
// no time gives no rate.
int32_t HitRate(int32_t total, int32_t multiplier) {
    const int32_t frame = shell::FrameTime();
    if (frame <= 0) return 0;
    return shell::MultiplyFixed(total, shell::DivideFixed(multiplier, frame));
}

// A corpse's save block in parsed form, read whole before the world is changed. Pointers are
// stored as indexes, ids or codes, with -1 for none.
struct CorpseSave {
    world::StrategyBlockSaveHeader header;
    int32_t life = 0, fresh = 0, former = 0, hitLocation = -1, gib = 0, cloakState = 0, cloakTimer = 0;
    int32_t selfDestruct = -1, weaponId = -1, fireWord = 0, synthetic = 0, soldier = 0, bodyKind = 0;
    int32_t damageFlags = 0, flags = 0, deathCode = -1;
    StrategyBlock damage;
    world::DYNBLOCK dynamics;
};

// Null means success, otherwise the text of the error. The order of the reads must match
// SaveCorpseBehaviour field by field; a field added to one needs adding to the other and to
// kCorpseSaveSize.
const char* ReadCorpseSave(std::span<const uint8_t> bytes, CorpseSave& out) {
    shell::ByteReader r(bytes);
    if (!ReadSizedSaveHeader(r, bytes, kCorpseSaveSize, out.header))
        return "a corpse block not of 432 bytes";
    out.life = r.I32();
    out.fresh = r.I32();
    out.former = r.I32();
    out.hitLocation = r.I32();
    out.gib = r.I32();
    out.cloakState = r.I32();
    out.cloakTimer = r.I32();
    out.selfDestruct = r.I32();
    out.weaponId = r.I32();
    out.fireWord = r.I32();
    out.synthetic = r.I32();
    out.soldier = r.I32();
    out.bodyKind = r.I32();
    out.damageFlags = r.I32();
    out.flags = r.I32();
    out.deathCode = r.I32();
    ReadBlockDamageWords(r, &out.damage);
    if (!world::ReadDynamicsBlockImage(r, out.dynamics) || !r.Ok()) return "a corpse block cut short";
    // CorpseBehaviour knows the cloak states 0 to 3; a save with any other is refused here, before
    // it reaches a corpse.
    if (out.cloakState < 0 || out.cloakState > 3) return "a corpse block with a cloak state out of range";
    return nullptr;
}

bool ReplacesNPC(int32_t kind) {
    for (int32_t k : kReplacedByCorpse) {
        if (k == kind) return true;
    }
    return false;
}

}  // namespace

// ---- The makers ----

bool MakeVraskCorpse(StrategyBlock* block, const DeathSequenceRow* deathRow, const player::DamageProfile* killingProfile) {
    if (block == nullptr) return false;
    NPCRemains remains;
    if (!GetNPCRemains(block, remains)) return false;
    // Sent while the block is still a Vrask with its record in place, since MakeCorpse turns it
    // into something else. With no death row the message carries id 0.
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer)
        net::AddNetMsg_VraskAIKilled(block, deathRow != nullptr ? deathRow->Id : 0, 8 << 16, remains.GibValue,
                                killingProfile);
    static const char* const kNames[] = {"vrask", "zharvrask", "sothrel"};
    MakerFacts facts;
    facts.formerKind = kVrask;
    facts.life = kShortCorpseLife;
    // The range test guards the array index; a body kind outside 0 to 2 is treated as a plain
    // vrask.
    facts.hitLocationName = remains.BodyKind >= 0 && remains.BodyKind <= 2 ? kNames[remains.BodyKind] : "vrask";
    facts.heavy = true;
    return MakeCorpse(block, deathRow, facts, [](CorpseData& c, const NPCRemains& r) { c.BodyKind = r.BodyKind; });
}

bool MakeZharkrinCorpse(StrategyBlock* block, const DeathSequenceRow* deathRow) {
    NPCRemains remains;
    if (block == nullptr || !GetNPCRemains(block, remains)) return false;
    MakerFacts facts;
    facts.formerKind = kZharkrin;
    facts.hitLocationName = remains.WeaponRow != nullptr ? remains.WeaponRow->TargetTypeName : "zharkrin";
    facts.swapTemplate = level::FindNamedHierarchy("hnpczharkrin", "Template");
    return MakeCorpse(block, deathRow, facts, [](CorpseData& c, const NPCRemains& r) {
        c.CloakState = r.CloakState;
        c.CloakTimer = r.CloakTimer;
        // The countdown passes on only if the Zharkrin was in the middle of destroying itself, so
        // a body that died otherwise does not explode. CorpseBehaviour runs it from here.
        if (r.State == npc::kZharSelfDestructing && r.SelfDestructCountdown >= 0)
            c.SelfDestructCountdown = r.SelfDestructCountdown;
    });
}

bool MakeMarineCorpse(StrategyBlock* block, const DeathSequenceRow* deathRow) {
    NPCRemains remains;
    if (block == nullptr || !GetNPCRemains(block, remains)) return false;
    const MarineWeaponRow* row = remains.WeaponRow;
    // The row may lack a model file or a hierarchy name; then there is no hierarchy, and
    // MakeCorpse skips the template swap.
    const world::SectionTemplate* hierarchy =
        row != nullptr && row->ModelFile != nullptr && row->HierarchyName != nullptr
            ? level::FindNamedHierarchy(row->ModelFile, row->HierarchyName)
            : nullptr;
    MakerFacts facts;
    facts.formerKind = kMarine;
    facts.hitLocationName = row != nullptr ? row->TargetTypeName : nullptr;
    facts.swapTemplate = hierarchy;
    return MakeCorpse(block, deathRow, facts, [hierarchy](CorpseData& c, const NPCRemains& r) {
        c.WeaponRow = r.WeaponRow;
        c.Fire = r.WeaponRow != nullptr ? r.WeaponRow->Fire : nullptr;
        c.GunSection = r.GunSection;
        c.WeaponHierarchy = hierarchy;
        c.Synthetic = r.Synthetic;
        c.Soldier = r.WeaponRow != nullptr && (r.WeaponRow->Flags & npc::kMarineWeaponSoldier) ? 1 : 0;
        // A marine killed while firing goes on firing as a corpse, for as long as the gun section
        // stays on the body.
        if (c.Fire != nullptr && r.State == npc::kMarineFiring) c.Flags |= kCorpseKeepsFiring;
    });
}

// Needs nothing from the remains itself, so the null and no-record checks are left to MakeCorpse.
bool MakeKurvanthCorpse(StrategyBlock* block, const DeathSequenceRow* deathRow) {
    MakerFacts facts;
    facts.formerKind = kKurvanth;
    facts.life = kShortCorpseLife;
    facts.hitLocationName = "kurvanth";
    facts.heavy = true;
    return MakeCorpse(block, deathRow, facts, [](CorpseData&, const NPCRemains&) {});
}

bool MakeSentinelCorpse(StrategyBlock* block, const DeathSequenceRow* deathRow) {
    MakerFacts facts;
    facts.formerKind = kSentinel;
    facts.life = 8 << 16;
    facts.hitLocationName = "Sentinel";
    // The dynamics below are changed only after the shared steps succeed; on failure the block is
    // still a Sentinel and must keep its own.
    if (!MakeCorpse(block, deathRow, facts, [](CorpseData&, const NPCRemains&) {})) return false;
    if (world::DYNBLOCK* d = block->DynPtr) {
        d->LinImpulse = {d->LinImpulse.x + d->LinVelocity.x, d->LinImpulse.y + d->LinVelocity.y,
                         d->LinImpulse.z + d->LinVelocity.z};
        d->LinVelocity = {};
        d->DynFlags = (d->DynFlags & ~0x8u) | 0x2u | 0x400u;
        d->Mass = 160;
    }
    return true;
}

// A positive tween time blends from the present pose, while zero or less jumps straight to the
// sequence. Either way the playing flag is set afterwards. Does nothing on a corpse without
// sections.
void SetCorpseSequence(StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tweenTime) {
    CorpseData* corpse = GetCorpseData(block);
    if (corpse == nullptr || corpse->Model.RootSection == nullptr) return;
    if (tweenTime > 0) {
        world::TweenHModelToSequence(&corpse->Model, tweenTime, type, subtype, length, 0);
    } else {
        world::SetHModelSequence(&corpse->Model, type, subtype, length);
    }
    corpse->Model.ControllerFlags |= world::kHModelPlaying;
}

// ---- Near, per frame and damage ----

void MakeCorpseNear(StrategyBlock* block) {
    CorpseData* corpse = GetCorpseData(block);
    // A block that already has a display is near, and making it so again would give it a second
    // one.
    if (corpse == nullptr || block->DisplayPtr != nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr || corpse->Model.RootSection == nullptr) return;
    display->ObHModel = &corpse->Model;
    // The sections are posed at once, so the corpse has a valid pose on the frame it comes near.
    world::PROVEHMODEL(&corpse->Model, display);
}

void CorpseBehaviour(StrategyBlock* block) {
    CorpseData* corpse = GetCorpseData(block);
    if (corpse == nullptr) return;
    // Life is tested before it is reduced, so a corpse that runs out in one frame goes at the
    // start of the next.
    if (corpse->Life <= 0) {
        // The player's status may still point at this corpse; the pointer is cleared before the
        // block goes, or it would be left dangling.
        if (player::PlayerStatus* status = player::PlayerStatusPtr(); status != nullptr && status->CorpseBlock == block)
            status->CorpseBlock = nullptr;
        StopAllSounds(*corpse);
        world::FlagStrategyBlockForDestruction(block);
        net::AddNetMsg_LocalObjectDestroyed(block);
        return;
    }
    // Half the life left, so it falls below 1.0 in the last two units: Life 131072 (2.0) gives
    // 65536 (1.0), Life 65536 gives 32768 (0.5). Kurvanth and Sentinel bodies stop bleeding at
    // that same point.
    const int32_t fade = corpse->Life / 2;
    if (block->DisplayPtr != nullptr) {
        block->DisplayPtr->ObFlagByte |= kFadingByte;
        block->DisplayPtr->ObFadeValue = fade;
    }
    if ((corpse->FormerKind == kKurvanth || corpse->FormerKind == kSentinel) && fade < shell::kFixedOne)
        corpse->Model.ControllerFlags |= world::kHModelNoBleeding;
    if (corpse->Model.RootSection != nullptr) world::PROVEHMODEL_FAR(&corpse->Model, block);
    corpse->Life -= shell::FrameTime();
    corpse->FreshHitTime -= shell::FrameTime();

    // A marine whose head has come off falls silent, even if his voice was still playing when he
    // became a corpse.
    if ((corpse->FormerKind == kMarine || corpse->FormerKind == kMarinePlayer) && !SectionIsPresent(corpse->Model, "head"))
        StopSound(corpse->Sounds[kCorpseVoiceSound]);
    if (corpse->FormerKind == kZharkrin) {
        // States 1 and 2 both lead to 3, where the timer climbs to 1.0 and the state returns to 0.
        // State 1 keeps its timer, so one at 0x4000 has only three quarters left to run, while
        // state 2 starts from zero. The change of state uses up one frame before the timer moves.
        if (corpse->CloakState == 1) {
            corpse->CloakState = 3;
        } else if (corpse->CloakState == 2) {
            corpse->CloakState = 3;
            corpse->CloakTimer = 0;
        } else if (corpse->CloakState == 3) {
            corpse->CloakTimer += shell::FrameTime();
            if (corpse->CloakTimer >= kDecloakTime) {
                corpse->CloakState = 0;
                corpse->CloakTimer = 0;
            }
        }
    }
    if ((corpse->Flags & kCorpseKeepsFiring) && corpse->Fire != nullptr && BelongsToModel(corpse->Model, corpse->GunSection))
        corpse->Fire(block, corpse->GunSection, &corpse->FireWord);

    const shell::Vector3 at = PositionOf(block);
    for (int32_t s : {kCorpseBurningSound, kCorpseCrackleSound}) {
        if (corpse->Sounds[s] != sound::kNoSound) sound::Sound_UpdatePosition(corpse->Sounds[s], &at);
    }
    if (block->DamageFlags & 1u) {
        const sound::SoundChannel* channel = sound::GetSoundChannel(corpse->Sounds[kCorpseBurningSound]);
        // Played only when the handle is not already on this sound, so the burning is not
        // restarted each frame, yet begins again if its channel was lost.
        if (channel == nullptr || channel->soundIndex != kBurningSound) {
            StopSound(corpse->Sounds[kCorpseBurningSound]);
            sound::Sound_Play(kBurningSound, "dlev", &at, &corpse->Sounds[kCorpseBurningSound], 127);
        }
    } else {
        StopSound(corpse->Sounds[kCorpseBurningSound]);
    }
    npc::AlertMarinesToCorpse(block);
    if (corpse->SelfDestructCountdown >= 0) {
        corpse->SelfDestructCountdown -= shell::FrameTime();
        // Setting the countdown to -1 makes the blast happen once. The gib value of 1.0 is set
        // after the detonation, so it replaces whatever damage from the blast may have left there.
        if (corpse->SelfDestructCountdown <= 0) {
            npc::DetonateZharkrinSelfDestruct(block);
            corpse->GibValue = shell::kFixedOne;
            corpse->SelfDestructCountdown = -1;
        }
    }
}

// Chooses the gib value a hit leaves, which CorpseGibbing then hands out. Later tests overwrite
// earlier ones, so their order is their priority. Former kinds without a case only gather the
// wound flags.
KOV_DAMAGE_HOOK(CorpseIsDamaged) {
    (void)section;
    (void)direction;
    (void)debris;
    CorpseData* corpse = GetCorpseData(block);
    if (corpse == nullptr || profile == nullptr) return;
    corpse->DamageFlags |= woundFlags;
    const int32_t total = player::TotalDamageOfProfile(profile);
    const int32_t whole = multiplier >> 16;
    // Small means a multiplier below 2.0, negatives included: 0x18000 (1.5) has a whole part of 1
    // and is small, 0x20000 (2.0) is not.
    const bool small = multiplier < 0 || whole == 0 || whole == 1;
    const uint32_t explosion = profile->DamageFlags & player::kDamageExplosionKindMask;
    // The mask keeps one whole bit and the fraction of the multiplier. A total of 16 at 1.5 gives
    // 24, which passes the limit of 20.
    const bool blast = shell::MultiplyFixed(total, multiplier & 0x1FFFF) > 20;
    switch (corpse->FormerKind) {
    case kMarinePlayer:
        if (explosion == 1 && blast) {
            corpse->GibValue = kGibHalf;
        } else if (total > 60 && !small && HitRate(total, multiplier) > 500) {
            // The one negative gib value set here; an explosion of kind 2 or 6 below still
            // replaces it with 1.0.
            corpse->GibValue = -kGibQuarter;
        }
        if (explosion == 2 || explosion == 6) corpse->GibValue = shell::kFixedOne;
        return;
    case kVrask:
    case kVraskPlayer:
        if (explosion == 1 && blast) {
            corpse->GibValue = kGibHalf;
        } else if (total < 40 && !small) {
            const int32_t rate = HitRate(total, multiplier);
            if (rate > 700) {
                corpse->GibValue = kGibQuarter;
            } else if (rate > 250) {
                corpse->GibValue = kGibEighth;
            }
        }
        // The tougher bodies are not torn apart by small arms.
        if (corpse->BodyKind == 1 || corpse->BodyKind == 2) corpse->GibValue = 0;
        // These tests stand after the reset for body kinds 1 and 2, so such explosions and the
        // listed profiles tear even the tougher bodies.
        if (explosion == 2 || explosion == 6) corpse->GibValue = kGibQuarter;
        if (profile->ProfileId == 48) corpse->GibValue = kGibEighth;
        // The limit 43254 is about 0.66 in 16.16; a weaker hit of this profile leaves the value as
        // the tests above set it.
        if (profile->ProfileId == 15 && multiplier >= 43254) corpse->GibValue = kGibEighth;
        if (profile->ProfileId == 64) corpse->GibValue = kGibQuarter;
        return;
    default:
        return;
    }
}

// ---- Save and load ----

void SaveCorpseBehaviour(StrategyBlock* block) {
    const CorpseData* c = GetCorpseData(block);
    // The dynamics image is a fixed part of the block, so a corpse without a dynamics block is not
    // saved at all.
    if (c == nullptr || block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kCorpseSaveSize, kKind, block->Name);
    w.I32(c->Life);
    w.I32(c->FreshHitTime);
    w.I32(c->FormerKind);
    w.I32(c->HitLocation != nullptr ? c->HitLocation->Index : -1);
    w.I32(c->GibValue);
    w.I32(c->CloakState);
    w.I32(c->CloakTimer);
    w.I32(c->SelfDestructCountdown);
    w.I32(c->WeaponRow != nullptr ? c->WeaponRow->Id : -1);
    w.I32(c->FireWord);
    w.I32(c->Synthetic);
    w.I32(c->Soldier);
    w.I32(c->BodyKind);
    w.I32(c->DamageFlags);
    w.I32(c->Flags & kCorpseKeepsFiring);
    w.I32(c->DeathRow != nullptr ? c->DeathRow->Code : -1);
    WriteBlockDamageWords(w, block);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    // The model and then the sounds follow the corpse's own block in the stream, and
    // LoadCorpseBehaviour reads them back in this order.
    world::SaveHModel(&c->Model);
    for (sound::SoundHandle h : c->Sounds) sound::Sound_Save(h);
}

const char* CheckCorpseSave(std::span<const uint8_t> saveBlock) {
    CorpseSave saved;
    return ReadCorpseSave(saveBlock, saved);
}

void LoadCorpseBehaviour(std::span<const uint8_t> saveBlock) {
    CorpseSave saved;
    if (ReadCorpseSave(saveBlock, saved) != nullptr) return;
    if (StrategyBlock* existing = world::FindStrategyBlockByName(&saved.header.Name)) {
        // If the name belongs to a block of another kind, nothing is built, so two live blocks
        // never share the name.
        if (!ReplacesNPC(existing->Kind)) return;
        // The recreated NPC goes at the frame's end; it gives up the name now, so that finding by name
        // never reaches it in place of its corpse.
        world::FlagStrategyBlockForDestruction(existing);
        existing->Name = world::SBName{};
    }
    CorpseData* c = NewCorpse();
    if (c == nullptr) return;
    StrategyBlock* block = world::AllocateStrategyBlock();
    world::DYNBLOCK* dyn = block != nullptr ? world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC) : nullptr;
    // Covers a failed block as well as failed dynamics. What was obtained is given back before the
    // block has been given a kind or data, so no corpse hook sees it half built.
    if (dyn == nullptr) {
        shell::DeallocateMem(c);
        if (block != nullptr) world::DestroyStrategyBlock(block);
        return;
    }
    // The reset comes before the fields are filled, since it would wipe them.
    world::ResetStrategyBlock(block);
    block->Name = saved.header.Name;
    block->Kind = kKind;
    block->ShapeIndex = 0;
    block->NearFarManaged = 1;
    block->DynPtr = dyn;
    RestoreSavedDynamics(block, saved.dynamics);
    block->BehaviourData = c;
    c->Life = saved.life;
    c->FreshHitTime = saved.fresh;
    c->FormerKind = saved.former;
    c->HitLocation = player::GetHitLocationTemplateByIndex(saved.hitLocation);
    c->GibValue = saved.gib;
    c->CloakState = saved.cloakState;
    c->CloakTimer = saved.cloakTimer;
    c->SelfDestructCountdown = saved.selfDestruct;
    // An id that finds no row leaves the corpse without weapon or fire routine, and
    // CorpseBehaviour then does not fire.
    if (saved.weaponId != -1) {
        c->WeaponRow = npc::MarineCorpseWeaponRow(saved.weaponId);
        if (c->WeaponRow != nullptr) {
            c->Fire = c->WeaponRow->Fire;
            c->WeaponHierarchy = level::FindNamedHierarchy(c->WeaponRow->ModelFile, c->WeaponRow->HierarchyName);
        }
    }
    c->FireWord = saved.fireWord;
    c->Synthetic = saved.synthetic;
    c->Soldier = saved.soldier;
    c->BodyKind = saved.bodyKind;
    c->DamageFlags = saved.damageFlags;
    // Masked on the way in as on the way out, so no other bit can enter from a save.
    c->Flags = saved.flags & kCorpseKeepsFiring;
    c->DeathRow = saved.deathCode != -1 ? npc::FindDeathSequenceByCode(saved.deathCode) : nullptr;
    CopyBlockDamageWords(saved.damage, block);
    // Needs the restored position, so it must follow RestoreSavedDynamics.
    block->ContainingModule = world::FindModuleContainingPoint(dyn->Position, nullptr);
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    // With no model block in the stream the corpse is left without sections, which the other hooks
    // allow for.
    if (!model.empty()) world::LoadHModel(model, &c->Model);
    for (sound::SoundHandle& h : c->Sounds) sound::Sound_Load(h);
}

// No create hook is set: a corpse comes from an NPC's block through a maker, or from a save.
void RegisterCorpseKind() {
    world::BehaviourKindHooks hooks;
    hooks.perFrame = CorpseBehaviour;
    hooks.makeNear = MakeCorpseNear;
    hooks.makeFar = [](StrategyBlock* b) {
        // The display lets go of the corpse's model before the generic hook runs, so the model
        // stays with the corpse and can be shown again by MakeCorpseNear.
        if (CorpseData* c = GetCorpseData(b); c != nullptr && b->DisplayPtr != nullptr && b->DisplayPtr->ObHModel == &c->Model)
            b->DisplayPtr->ObHModel = nullptr;
        world::MakeObjectFar(b);
    };
    hooks.tearDown = TearDownCorpse;
    hooks.gibbing = CorpseGibbing;
    hooks.save = SaveCorpseBehaviour;
    hooks.load = LoadCorpseBehaviour;
    hooks.checkSave = CheckCorpseSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

// ---- Queries ----

CorpseData* GetCorpseData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind) return nullptr;
    return static_cast<CorpseData*>(block->BehaviourData);
}

// Also answers for debris that came from a body; -1 for any other block, null included.
int32_t CorpseFormerKind(const StrategyBlock* block) {
    if (const CorpseData* c = GetCorpseData(block)) return c->FormerKind;
    if (const HierarchicalDebrisData* d = GetHierarchicalDebrisData(block)) return d->FormerKind;
    return -1;
}

// Corpses and debris answer from their own record, even when the answer is no; only other blocks
// go on to the spear test.
bool CarriesSyntheticMark(const StrategyBlock* block) {
    if (const CorpseData* c = GetCorpseData(block)) return c->Synthetic != 0;
    if (const HierarchicalDebrisData* d = GetHierarchicalDebrisData(block)) return d->Synthetic != 0;
    // A spear keeps the mark of the part it carries off.
    if (block != nullptr && block->Kind == K(world::BehaviourKind::Spear) && block->BehaviourData != nullptr)
        return static_cast<const SpearData*>(block->BehaviourData)->Carried[0] != 0;
    return false;
}

bool CorpseIsElectrical(const StrategyBlock* corpse) {
    const CorpseData* c = GetCorpseData(corpse);
    return c != nullptr && c->DeathRow != nullptr && (c->DeathRow->Conditions & npc::kDeathByAmount5) != 0;
}

// Null when the block is no corpse or has no hit location template. The string belongs to the
// template, not to the caller.
const char* CorpseHitLocationName(const StrategyBlock* block) {
    const CorpseData* c = GetCorpseData(block);
    return c != nullptr && c->HitLocation != nullptr ? c->HitLocation->TypeName : nullptr;
}

}  // namespace kov::objects
