/*
 * Keeps the local copies of objects that other machines own, as strategy blocks whose behaviour
 * data holds the owner's id, the object's id and the remote kind. CreateNetGhost builds one, later
 * reports move it and renew its life timer, and UpdateNetGhosts ages it and drops the ghosts of an
 * owner silent for too long. A shared table of owner timers measures that silence. Removal only
 * flags a block; its resources go in the tear-down hook, so RegisterNetGhostKind has to run before
 * ghosts are in use. Damage to a ghost is sent on as a message along with the hit reaction shown
 * here.
 */
#include "net/net_ghosts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "net/net_game_settings.h"
#include "net/player_ghost_anim.h"
#include "net/score_display.h"
#include "npc/marine_fire.h"
#include "player/hit_location.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/near_far.h"
#include "world/shape_registry.h"
#include "world/strategy_block.h"
#include "net/damage_messages.h"
#include "objects/explosions.h"
#include "objects/sfx_blocks.h"
#include "objects/trails.h"
#include "render/detail_levels.h"
#include "render/lights.h"

namespace kov::net {
namespace {

using world::StrategyBlock;

constexpr int32_t kGhostKind = static_cast<int32_t>(world::BehaviourKind::NetGhost);
// Times here are 16.16 fixed point seconds, so this is 20 s.
constexpr int32_t kSpearLife = 20 << 16;
constexpr int32_t kFlareBurn = 16 << 16;
constexpr int32_t kMineTime = 40 << 16;
constexpr int32_t kExtrapolationLimit = 1 << 15;  // 0.5 s
constexpr uint32_t kDynRests = 0x42;
constexpr uint8_t kFadingByte = 0x2;
constexpr int32_t kFlareSparkInterval = 546;  // 1/120 s
constexpr int32_t kFlareFadeTime = 4 << 16;
constexpr int32_t kLampLightKind = 11;
constexpr int32_t kPlasmaTrailCount = 32;

// An owner's silence, counted with the real frame time.
struct OwnerTimer {
    // 0 marks a free entry, which is why CreateNetGhost refuses owner 0.
    int32_t ownerId = 0;
    int32_t silentFor = 0;
};

struct GhostState {
    std::array<OwnerTimer, kMaxGhostOwners> owners{};
};

GhostState& State() {
    static GhostState state;
    return state;
}

int32_t FastRandomPitch() {
    return (shell::FastRandom() & 255) - 128;
}

// A range test: a kind numbered between the marine and the Vrask counts as a player's body, so new
// kind numbers must stay out of that range.
bool IsPlayerGhostKind(int32_t kind) {
    return kind >= kGhostTypeMarine && kind <= kGhostTypeVrask;
}
bool HasModelKind(int32_t kind) {
    return (kind >= kGhostTypeMarine && kind <= kGhostTypeVraskNPC) || kind == 34 || kind == kGhostTypeCorpse ||
           kind == 69 || kind == kGhostTypeSentinel;
}
// Ghosts of these kinds move on even where no module holds them.
bool IsProjectileKind(int32_t kind) {
    switch (kind) {
        case 27: case 29: case 31: case 32: case 34: case 35: case 41: case 42: case 43: case 44: case 47:
        case 70: case 73:
            return true;
        default:
            return false;
    }
}

OwnerTimer* FindOwner(int32_t ownerId) {
    for (OwnerTimer& o : State().owners)
        if (o.ownerId == ownerId && ownerId != 0) return &o;
    return nullptr;
}
// The owner's timer, taking a free entry for a new owner; null when the table is full.
OwnerTimer* OwnerEntry(int32_t ownerId) {
    // Looked up first so that one owner never takes two entries. The id must not be 0, or the
    // entry claimed below would still look free.
    if (OwnerTimer* o = FindOwner(ownerId)) return o;
    for (OwnerTimer& o : State().owners) {
        if (o.ownerId == 0) {
            o = OwnerTimer{ownerId, 0};
            return &o;
        }
    }
    return nullptr;
}

// The shape a dropped weapon ghost shows, by weapon id; null for an id without one.
const char* WeaponPickupShape(int32_t weapon) {
    switch (weapon) {
        case 0: case 22: return "pulse";
        case 2: return "smart";
        case 3: return "flame";
        case 5: case 23: return "rukan";
        case 6: return "grenade";
        case 7: return "minigun";
        default: return nullptr;
    }
}

// Null means that the kind has no fixed shape name. SetShape ignores it, so a shape chosen earlier
// stays.
const char* GhostShapeName(int32_t kind) {
    switch (kind) {
        case 19: return "Sentry01";
        case 27: case 41: case 33: case 34: case 69: return "Shell";
        case 29: return "missile";
        case 32: return "spear";
        case 42: return "Flare";
        case 43: return "Frag";
        case 44: return "Proxmine";
        case 47: return "Cluster";
        case 48: return "Spit";
        case 73: return "SentinelMissile";
        default: return nullptr;
    }
}

void SetShape(StrategyBlock* block, const char* name) {
    if (name == nullptr) return;
    const int32_t shape = world::FindShapeNumberByName(name);
    // An unknown name leaves the index alone; on a new ghost that is the -1 which ApplyGhostStyle
    // tests for at its end.
    if (shape >= 0) block->ShapeIndex = shape;
}

// Whether the subtypes of a remote kind name something this machine can show.
bool SubtypesValid(int32_t kind, int32_t subtype, int32_t subtype2) {
    // Checked on the full value, before CreateNetGhost cuts it to a byte: 258 is refused here,
    // although its low byte would pass as 2.
    if (kind == kGhostTypeVraskNPC) return subtype2 >= 0 && subtype2 <= 2;
    if (kind == kGhostTypeInanimate && subtype == 2) return WeaponPickupShape(subtype2) != nullptr;
    return true;
}

// The model and extras of the ghost's style.
void ApplyGhostStyle(StrategyBlock* block, NetGhostData& g, const shell::Vector3& position) {
    switch (g.ghostKind) {
        case kGhostTypeMarine:
            SetMarinePlayerModel(g, 0);
            break;
        case kGhostTypeZharkrin:
            SetZharkrinPlayerModel(g, 11);
            break;
        case kGhostTypeVrask:
            SetVraskPlayerModel(g, 0);
            break;
        case kGhostTypeVraskNPC:
            SetVraskPlayerModel(g, g.subtype2);
            // GhostedBodyKind reads a Vrask's body kind from subtype, so the value has to stand
            // there as well.
            g.subtype = g.subtype2;
            break;
        case 32:
            // Replaces the general life time that CreateNetGhost has just set, so that assignment
            // has to come before this call.
            g.lifeTimer = kSpearLife;
            PlayNetPositionSound(89, position, false);
            break;
        case 35:
        case 70:
            sound::Sound_Play(0, "hpd", FastRandomPitch(), &position);
            break;
        case kGhostTypeInanimate:
            if (g.subtype == 2) {
                SetShape(block, WeaponPickupShape(g.subtype2));
                if (block->DynPtr) block->DynPtr->DynFlags |= world::kDynPickUp;
            }
            break;
        case kGhostTypeFlare:
            g.effectTimer = kFlareBurn;
            break;
        case kGhostTypeMine:
            g.effectTimer = kMineTime;
            break;
        default:
            break;
    }
    // Runs after the switch, so a dropped weapon's shape survives when its kind has no name of its
    // own.
    SetShape(block, GhostShapeName(g.ghostKind));
    // A model is drawn through the level's first shape, as the NPCs' are.
    if (block->ShapeIndex < 0 && HasModelKind(g.ghostKind)) block->ShapeIndex = 0;
}

// For a ghost that fails during creation, before its data has been constructed; a finished ghost
// goes through RemoveNetGhost and the tear-down hook instead.
void DestroyHalfMade(StrategyBlock* block) {
    if (block->DynPtr != nullptr) world::DeallocateDynamicsBlock(block->DynPtr);
    block->DynPtr = nullptr;
    if (block->BehaviourData != nullptr) shell::DeallocateMem(block->BehaviourData);
    block->BehaviourData = nullptr;
    world::DeallocateStrategyBlock(block);
}

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

// A loop sound kept going at the ghost in its first slot.
void KeepLoopGoing(NetGhostData& g, int32_t soundId, const char* options, const shell::Vector3& at) {
    // An empty slot starts the loop, a filled one only moves it, so calling this at each report
    // does not pile up sounds. The slot is shared with the mine's last sound, which works because
    // a ghost has one kind at a time.
    if (g.sounds[kGhostWeaponLoop] == sound::kNoSound) sound::Sound_Play(soundId, options, &at, &g.sounds[kGhostWeaponLoop]);
    else sound::Sound_UpdatePosition(g.sounds[kGhostWeaponLoop], &at);
}

// What a moving projectile leaves behind it over its last move, as its owner's flight draws it.
void DrawGhostTrail(NetGhostData& g, const world::DYNBLOCK& dyn, bool moved) {
    // Expects UpdateNetGhost to have shifted the old place into PrevPosition already, so that the
    // two positions are the ends of the latest move. Called before the shift, it would draw the
    // move before that one again.
    switch (g.ghostKind) {
        case 27:
        case kGhostTypeMine:
            objects::MakeSparkTrail(dyn.PrevPosition, dyn.Position);
            break;
        case 29:
        case 41:
        case 73:
            objects::MakeSmokeTrail(dyn.PrevPosition, dyn.Position);
            break;
        case 34:
            // A disc at rest adds no segment, and its loop is neither started nor moved.
            if (!moved) break;
            objects::AddTrailSegment(&dyn);
            KeepLoopGoing(g, 131, "dle", dyn.Position);
            break;
        case 35:
            objects::MakePlasmaTrail(&dyn, kPlasmaTrailCount);
            break;
        case 69:
            KeepLoopGoing(g, 187, "dle", dyn.Position);
            for (int i = 0; i < 4; ++i) objects::MakeSparkFromObject(&dyn);
            break;
        case 70:
            objects::MakeSkeeterBoltTrail(&dyn, kPlasmaTrailCount);
            break;
        default:
            break;
    }
}

// The glow a bolt ghost is drawn as (0 none).
int32_t BoltEffectType(int32_t kind) {
    switch (kind) {
        case 31: return objects::kSfxPistolBoltGlow;
        case 35: return objects::kSfxPlasmaBoltGlow;
        case 70: return objects::kSfxSkeeterBoltGlow;
        default: return 0;
    }
}

// The light a ghost carries (0 none): rockets and their kin, flares and bolts.
int32_t GhostLightKind(int32_t kind) {
    switch (kind) {
        case 29: case 41: case 73: return 4;
        case kGhostTypeFlare: return 5;
        case 31: case 35: case 70: return 8;
        default: return 0;
    }
}

// A flare's sparks thin out over its last 4 s, and its light flickers as it burns down.
void UpdateFlareGhost(StrategyBlock* block, NetGhostData& g, int32_t frame) {
    // The phase gains frame * timer / 4 s. With a frame of 1092 and 2 s left that is 546, one
    // spark where a full burn gives two.
    const int32_t rate = g.effectTimer <= kFlareFadeTime ? shell::MultiplyFixed(frame, g.effectTimer) / 4 : frame;
    // The lower bound keeps the phase from running backwards should the timer be below zero.
    g.effectPhase += std::max(rate, 0);
    const bool sparks = (render::GetDetailLimits().EffectFlags & render::kEffectGhostEffects) != 0;
    // The phase is drained even when sparks are switched off, so no backlog bursts out when the
    // detail level is raised.
    while (g.effectPhase >= kFlareSparkInterval) {
        g.effectPhase -= kFlareSparkInterval;
        if (sparks && block->DynPtr != nullptr) objects::MakeSparkFromObject(block->DynPtr);
    }
    world::DisplayBlock* display = block->DisplayPtr;
    if (display != nullptr && display->ObLightCount > 0 && display->ObLightList[0] != nullptr) {
        // The random part is below 0.5, so the factor lies just above 3.5 up to 4. With 16 s left
        // timer / 16 is 1.0 and the light is about 3.5 to 4; with 8 s left it is half that. The
        // added 1 keeps the brightness above zero at the very end.
        const int32_t factor = 4 * shell::kFixedOne - (shell::FastRandom() & 0x7fff);
        display->ObLightList[0]->LightBright = shell::MultiplyFixed(factor, g.effectTimer / 16) + 1;
    }
}

}  // namespace

NetGhostData* GetNetGhostData(const StrategyBlock* block) {
    // The kind test is what makes the cast below valid. Callers may pass a block of another kind,
    // or null, and have to expect null back.
    if (block == nullptr || block->Kind != kGhostKind) return nullptr;
    return static_cast<NetGhostData*>(block->BehaviourData);
}

int32_t CountGhostsOfOwner(int32_t ownerId) {
    int32_t n = 0;
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        const NetGhostData* g = GetNetGhostData(table.entries[i]);
        // Ghosts already flagged for destruction do not count, so their places under the owner's
        // limit are free again within the same frame.
        if (g != nullptr && g->ownerId == ownerId && !(table.entries[i]->Flags & world::kSBDestroyThisFrame)) ++n;
    }
    return n;
}

// Returns null for owner 0, subtypes that cannot be shown, a position outside the modules, an
// owner at its limit, a full owner table or a failed allocation. It does not look for a ghost with
// the same ids: a second one would be made, and FindNetGhost would return whichever stands first
// in the table.
StrategyBlock* CreateNetGhost(int32_t ownerId, int32_t objectId, const shell::Vector3& position,
                              const shell::EulerAngles& orientation, int32_t remoteKind, int32_t subtype,
                              int32_t subtype2) {
    if (ownerId == 0 || !SubtypesValid(remoteKind, subtype, subtype2)) return nullptr;
    world::Module* module = world::FindModuleContainingPoint(position, nullptr);
    if (module == nullptr) return nullptr;
    if (CountGhostsOfOwner(ownerId) >= kMaxGhostsPerOwner) return nullptr;
    // A newly claimed entry stays even if an allocation below fails; UpdateNetGhosts frees it once
    // the owner has been silent for long enough.
    OwnerTimer* owner = OwnerEntry(ownerId);
    if (owner == nullptr) return nullptr;

    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return nullptr;
    block->Kind = kGhostKind;
    // Marks the shape as not chosen yet. ApplyGhostStyle falls back to shape 0 for a model kind
    // only while the index is negative.
    block->ShapeIndex = -1;
    world::AssignNewSBName(block);
    // Players' bodies and the Vrask NPC take the player's dynamics; the other kinds take the ghost
    // template.
    const bool body = remoteKind >= kGhostTypeMarine && remoteKind <= kGhostTypeVraskNPC;
    block->DynPtr = world::AllocateDynamicsBlock(body ? world::DynamicsTemplate::Player : world::DynamicsTemplate::NetGhost);
    void* memory = shell::AllocateMem(sizeof(NetGhostData));
    if (block->DynPtr == nullptr || memory == nullptr) {
        // The memory is not hung on the block yet, so DestroyHalfMade would not find it and it has
        // to be released here.
        if (memory != nullptr) shell::DeallocateMem(memory);
        DestroyHalfMade(block);
        return nullptr;
    }
    // Constructed in raw memory, so the destructor has to be called by hand, as
    // DeallocateNetGhostData does.
    NetGhostData* g = new (memory) NetGhostData{};
    block->BehaviourData = g;

    world::DYNBLOCK& dyn = *block->DynPtr;
    if (remoteKind == kGhostTypeVrask || remoteKind == kGhostTypeVraskNPC) dyn.DynamicsType = 1;
    // Current and previous start out equal, so nothing that compares them sees a move from the
    // origin.
    dyn.Position = dyn.PrevPosition = position;
    dyn.OrientEuler = dyn.PrevOrientEuler = orientation;
    shell::CreateEulerMatrix(orientation, dyn.OrientMat);
    dyn.PrevOrientMat = dyn.OrientMat;
    dyn.LinVelocity = dyn.LinImpulse = {};

    g->ownerId = ownerId;
    g->objectId = objectId;
    g->ghostKind = remoteKind;
    // Stored as 0 to 255, so -1 cannot come from creation; ClearGhostPickupItem uses that value
    // for an item already taken.
    g->subtype = subtype & 0xFF;
    g->subtype2 = subtype2 & 0xFF;
    g->flashFrame = shell::FrameCount();
    g->lifeTimer = kGhostLifeTime;
    ApplyGhostStyle(block, *g, position);

    block->ContainingModule = module;
    block->NearFarManaged = 1;
    // A new ghost counts as word from its owner, so the silence starts again from zero, for an
    // entry already in use too.
    owner->silentFor = 0;
    return block;
}

StrategyBlock* FindNetGhost(int32_t ownerId, int32_t objectId) {
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        const NetGhostData* g = GetNetGhostData(table.entries[i]);
        // Unlike CountGhostsOfOwner, this also finds a ghost flagged for destruction; a caller
        // that minds has to test the flag itself.
        if (g != nullptr && g->ownerId == ownerId && g->objectId == objectId) return table.entries[i];
    }
    return nullptr;
}

void NoteNetGhostOwnerHeard(int32_t ownerId) {
    // An owner without an entry is ignored: only creating a ghost claims one.
    if (OwnerTimer* o = FindOwner(ownerId)) o->silentFor = 0;
}

void StopNetGhostSounds(NetGhostData& ghost) {
    // Runs at removal and again at tear-down, so it also passes over slots that are already
    // stopped or were never filled.
    for (sound::SoundHandle& h : ghost.sounds) sound::Sound_StopHandle(&h);
}

void PlayNetPositionSound(int32_t soundId, const shell::Vector3& position, bool threeD) {
    if (threeD) {
        sound::Sound3DRecord record;
        record.position = position;
        sound::Sound_Play(soundId, "n", &record);
    } else {
        sound::Sound_Play(soundId, "d", &position);
    }
}

void RemoveNetGhost(StrategyBlock* ghost) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr) return;
    const bool inModule = ghost->ContainingModule != nullptr;
    const shell::Vector3 at = ghost->DynPtr ? ghost->DynPtr->Position : shell::Vector3{};
    // The end sound depends on the kind. Most of these sound only while the ghost is in a module,
    // but 33 and 34 sound regardless.
    switch (g->ghostKind) {
        case 27:
            if (inModule) PlayNetPositionSound(153, at, false);
            break;
        case 29:
        case 73:
            if (inModule) PlayNetPositionSound(85, at, false);
            break;
        case 33:
        case 34:
            PlayNetPositionSound(73, at, false);
            break;
        case 41:
        case 43:
        case 47:
            // Played at explosionPoint, not at the ghost's last position, so that field has to be
            // set before the ghost is removed.
            if (inModule) PlayNetPositionSound(73, g->explosionPoint, false);
            break;
        case kGhostTypeMine:
            if (inModule) PlayNetPositionSound(154, at, false);
            break;
        default:
            break;
    }
    StopNetGhostSounds(*g);
    if (g->muzzleFlash != nullptr) {
        npc::RemoveMuzzleFlash(g->muzzleFlash);
        // Cleared so that DeallocateNetGhostData does not remove the same flash a second time.
        g->muzzleFlash = nullptr;
    }
    world::FlagStrategyBlockForDestruction(ghost);
}

void RemoveGhostsOfPlayer(int32_t ownerId) {
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        const NetGhostData* g = GetNetGhostData(table.entries[i]);
        // The walk goes on over the same table afterwards, which relies on RemoveNetGhost flagging
        // the block and not taking it out.
        if (g != nullptr && g->ownerId == ownerId) RemoveNetGhost(table.entries[i]);
    }
}

// The tear-down hook, which also has to cope with a ghost that did not pass through
// RemoveNetGhost; hence the sounds and the flash are dealt with again. It ends the data's lifetime
// but does not free the memory that BehaviourData points to.
void DeallocateNetGhostData(StrategyBlock* ghost) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr) return;
    StopNetGhostSounds(*g);
    if (g->muzzleFlash != nullptr) npc::RemoveMuzzleFlash(g->muzzleFlash);
    g->muzzleFlash = nullptr;
    // The display block must let go before the model is destroyed, or it would go on pointing at a
    // dead model. The comparison leaves a model that is not this ghost's in place.
    if (ghost->DisplayPtr != nullptr && ghost->DisplayPtr->ObHModel == &g->model) ghost->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&g->model);
    if (g->sentinelData != nullptr) shell::DeallocateMem(g->sentinelData);
    g->sentinelData = nullptr;
    g->~NetGhostData();
}

void UpdateNetGhost(StrategyBlock* ghost, const shell::Vector3& position, const shell::EulerAngles& orientation,
                    int32_t sequenceCode, int32_t codeFlag) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr || ghost->DynPtr == nullptr) return;
    world::Module* module = world::FindModuleContainingPoint(position, ghost->ContainingModule);
    // A report outside the modules is dropped whole for other kinds. The life timer is not renewed
    // either, so a ghost that gets only such reports ages and is removed.
    if (module == nullptr && !IsProjectileKind(g->ghostKind)) return;
    world::DYNBLOCK& dyn = *ghost->DynPtr;
    // Compared before the position is overwritten below; afterwards the two would always be equal.
    const bool moved = !(position == dyn.Position);
    if (g->ghostKind == 34) {
        if (moved) g->stateFlags |= kGhostDiscMoving;
        else g->stateFlags &= ~kGhostDiscMoving;
    }
    dyn.PrevPosition = dyn.Position;
    dyn.PrevOrientEuler = dyn.OrientEuler;
    dyn.PrevOrientMat = dyn.OrientMat;
    dyn.Position = position;
    dyn.OrientEuler = orientation;
    shell::CreateEulerMatrix(orientation, dyn.OrientMat);
    // A projectile outside the modules keeps the last one that held it, and RemoveNetGhost still
    // treats it as being in a module.
    if (module != nullptr) ghost->ContainingModule = module;
    DrawGhostTrail(*g, dyn, moved);
    // For a player's ghost -1 leaves the running sequence alone, while a Vrask NPC's code is
    // passed on whatever it is.
    if ((IsPlayerGhostKind(g->ghostKind) && sequenceCode != -1) || g->ghostKind == kGhostTypeVraskNPC)
        SetPlayerGhostSequence(*g, sequenceCode, codeFlag);
    g->lifeTimer = kGhostLifeTime;
    if (OwnerTimer* o = FindOwner(g->ownerId)) o->silentFor = 0;
}

void UpdateVraskGhost(StrategyBlock* ghost, const shell::Vector3& position, const shell::EulerAngles& orientation,
                      int32_t sequenceType, int32_t subtype, int32_t length) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr || ghost->DynPtr == nullptr) return;
    world::Module* module = world::FindModuleContainingPoint(position, ghost->ContainingModule);
    if (module == nullptr) return;
    // A report brings a hidden ghost back. This comes after the module test, so a position outside
    // the modules leaves it hidden.
    g->flags &= ~kGhostNotDrawn;
    world::DYNBLOCK& dyn = *ghost->DynPtr;
    dyn.PrevPosition = dyn.Position;
    dyn.Position = position;
    dyn.OrientEuler = orientation;
    shell::CreateEulerMatrix(orientation, dyn.OrientMat);
    ghost->ContainingModule = module;
    // Either part being -1 keeps the present sequence. The blend of 1 << 14 is a quarter of a
    // second.
    if (sequenceType != -1 && subtype != -1) SetGhostSequence(*g, sequenceType, subtype, length, 1 << 14);
    // Only the ghost's own life is renewed; unlike UpdateNetGhost, this leaves the owner's silence
    // running.
    g->lifeTimer = kGhostLifeTime;
}

void SetGhostSequence(NetGhostData& ghost, int32_t type, int32_t subtype, int32_t length, int32_t tween) {
    world::HModelController& m = ghost.model;
    // A sequence that the model lacks is ignored, and the present one plays on.
    if (m.RootSection == nullptr || !world::HModelSequenceExists(&m, type, subtype)) return;
    // Naming the running sequence again does not restart it, so repeated reports do no harm to the
    // animation. It is then only retimed, and only with no tween and a positive length;
    // UpdateVraskGhost asks for a tween, so its repeats leave the length alone.
    if (m.SequenceType != type || m.SequenceSubtype != subtype) {
        if (tween > 0) world::TweenHModelToSequence(&m, tween, type, subtype, length, 1);
        else world::SetHModelSequence(&m, type, subtype, length);
    } else if (m.SequenceLength != length && tween == 0 && length > 0) {
        world::SetHModelSequenceTime(&m, length);
    }
    m.ControllerFlags |= world::kHModelPlaying;
}

void SetNetGhostOnFire(StrategyBlock* ghost, bool on) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr) return;
    const bool burning = (g->flags & kGhostBurning) != 0;
    // The two flags are changed together below, so one test on the ghost's own flag is enough for
    // a repeated call to do nothing.
    if (burning == on) return;
    if (on) {
        // Both flags are set together, which lets NetGhostBehaviour tell this fire from one lit on
        // this machine, where only the block's damage flag is set.
        g->flags |= kGhostBurning;
        ghost->DamageFlags |= player::kBlockOnFire;
    } else {
        g->flags &= ~kGhostBurning;
        ghost->DamageFlags &= ~player::kBlockOnFire;
    }
}

void DropDiscGhost(StrategyBlock* ghost) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr || g->ghostKind != 34) return;
    // Same order as at tear-down: the display lets go first, then the model is destroyed.
    if (ghost->DisplayPtr != nullptr && ghost->DisplayPtr->ObHModel == &g->model) ghost->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&g->model);
    sound::Sound_StopHandle(&g->sounds[kGhostWeaponLoop]);
    // The same block becomes a pickup in place, keeping its owner and object ids, so FindNetGhost
    // still finds it. GetGhostPickupItem then reports it as ammunition 18.
    g->ghostKind = kGhostTypeInanimate;
    g->subtype = kGhostPickupAmmunition;
    g->subtype2 = 18;
    if (ghost->DynPtr != nullptr) {
        const shell::Vector3 at = ghost->DynPtr->Position;
        sound::Sound_Play(145, "dp", &at, (shell::FastRandom() % 512) - 255);
    }
}

bool GetGhostPickupItem(const StrategyBlock* ghost, int32_t& itemKind, int32_t& itemId) {
    const NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr || g->ghostKind != kGhostTypeInanimate || (ghost->Flags & world::kSBDestroyThisFrame)) return false;
    // Other subtypes are not items; this also turns away the -1 left by ClearGhostPickupItem.
    if (g->subtype != kGhostPickupWeapon && g->subtype != kGhostPickupAmmunition) return false;
    itemKind = g->subtype;
    itemId = g->subtype2;
    return true;
}

void ClearGhostPickupItem(StrategyBlock* ghost) {
    // The ghost itself stays until it is removed, but it offers no item in the meantime, so one
    // pickup is not handed out twice.
    if (NetGhostData* g = GetNetGhostData(ghost); g != nullptr && g->ghostKind == kGhostTypeInanimate) g->subtype = -1;
}

void MakeNetGhostNear(StrategyBlock* ghost) {
    NetGhostData* g = GetNetGhostData(ghost);
    // A ghost that already has a display block is left alone, so its light and effect are not
    // attached twice.
    if (g == nullptr || ghost->DisplayPtr != nullptr || (g->flags & kGhostNotDrawn)) return;
    // A bolt is drawn as its glow; without a free effect block it stays far.
    objects::SfxBlock* effect = nullptr;
    if (const int32_t type = BoltEffectType(g->ghostKind); type != 0) {
        effect = objects::AllocateSfxBlock();
        if (effect == nullptr) return;
        effect->SfxType = type;
    }
    world::DisplayBlock* display = world::MakeObjectNear(ghost);
    if (display == nullptr) {
        // The effect hangs on no display block yet, so it has to be given back here or it would be
        // lost.
        if (effect != nullptr) objects::DeallocateSfxBlock(effect);
        return;
    }
    if (effect != nullptr) {
        display->ObShapeIndex = 0;
        display->ObEffect = effect;
    }
    if (const int32_t light = GhostLightKind(g->ghostKind); light != 0) render::AttachLightOfKind(display, light);
    // The root section may be missing if no model was built; the ghost then shows its plain shape.
    if (HasModelKind(g->ghostKind) && g->model.RootSection != nullptr) {
        display->ObHModel = &g->model;
        world::PROVEHMODEL(&g->model, display);
        // A body's size, as the NPCs' models have it, for culling and aim.
        display->ObRadius = 1000;
        display->ObExtents = {450, -450, 0, -1200, 450, -450};
    }
}

GhostHitReaction GhostHitReactionFor(const NetGhostData& ghost, uint32_t sectionFlags, const shell::Vector3* direction) {
    GhostHitReaction r;
    // A hit with no direction counts as coming from the front.
    const bool front = direction == nullptr || direction->z < 0;
    const bool marine = ghost.ghostKind == kGhostTypeMarine;
    // Other kinds get the default reaction back, with no subtype chosen.
    if (!marine && ghost.ghostKind != kGhostTypeZharkrin) return r;
    // Subtypes from the front and from behind, by the section's place on the body.
    struct Row {
        uint32_t flags;
        int32_t marineFront, marineBack, zharFront, zharBack;
    };
    static constexpr Row kRows[] = {
        {0x1000000, 11, 12, 12, 13}, {0x410000, 7, 8, 8, 9}, {0x820000, 8, 7, 9, 8},
        {0x140000, 5, 5, 6, 6},      {0x280000, 6, 6, 7, 7},
    };
    int32_t subtype = marine ? (front ? 9 : 10) : (front ? 10 : 11);
    // The first row sharing a bit with the section wins, so the order of the rows matters. A
    // marine section with flag 0x10000, hit from behind, matches 0x410000 and gets 8; a section
    // that matches no row keeps the general subtype set above.
    for (const Row& row : kRows) {
        if (sectionFlags & row.flags) {
            subtype = marine ? (front ? row.marineFront : row.marineBack) : (front ? row.zharFront : row.zharBack);
            break;
        }
    }
    const int32_t code = ghost.sequenceCode;
    if (marine) {
        // These are the sequence codes treated as crouched; the Zharkrin has a list of its own
        // below, and the same code can mean different things for the two.
        const bool crouched = code == 7 || code == 11 || code == 16;
        r.type = crouched ? 8 : 7;
        // The standing marine's set lies 7 higher: the 8 from the example above becomes type 7,
        // subtype 15 when standing, but type 8, subtype 8 when crouched.
        r.subtype = crouched ? subtype : subtype + 7;
    } else {
        const bool crouched = code == 1 || code == 3 || code == 9 || code == 11 || code == 15 || code == 17;
        r.type = crouched ? 14 : 13;
        r.subtype = subtype;
    }
    return r;
}

void PlayGhostHitDelta(NetGhostData& ghost, int32_t type, int32_t subtype) {
    if (ghost.ghostKind != kGhostTypeMarine && ghost.ghostKind != kGhostTypeZharkrin) return;
    if (ghost.model.RootSection == nullptr || !world::HModelSequenceExists(&ghost.model, type, subtype)) return;
    // The hit plays as a delta beside the main sequence, which is left as it is. A model without
    // this delta shows no reaction.
    world::DeltaSequence* delta = world::FindDeltaSequence(&ghost.model, "HitDelta");
    if (delta == nullptr) return;
    world::RestartDeltaSequence(delta, type, subtype, 1 << 15);
    world::SetDeltaSequenceActive(delta, 1);
}

void NetGhostIsDamaged(StrategyBlock* ghost, const player::DamageProfile* profile, int32_t multiplier,
                       world::HModelSection* section, const shell::Vector3* direction) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr) return;
    GhostHitReaction reaction;
    // -1 tells the receiver that no section was hit; the reaction then keeps its defaults as well.
    int32_t sectionId = -1;
    if (section != nullptr && section->Template != nullptr) {
        sectionId = section->Template->Index;
        reaction = GhostHitReactionFor(*g, section->Template->Flags, direction);
        // Shown here at once, without waiting for an answer; the same type and subtype go out in
        // the message below.
        if (reaction.type != -1) PlayGhostHitDelta(*g, reaction.type, reaction.subtype);
    }
    // No health is taken off here: the damage goes out with its profile and multiplier.
    AddNetMsg_LocalObjectDamaged(ghost, profile, multiplier, sectionId, reaction.type, reaction.subtype, direction);
}

void NetGhostBehaviour(StrategyBlock* ghost) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr) return;
    if (g->ghostKind == kGhostTypeCorpse) {
        if (ghost->DisplayPtr != nullptr) {
            ghost->DisplayPtr->ObFlagByte |= kFadingByte;
            // The fade follows the time left evenly: 1 s left gives 32768, and none left gives 0.
            ghost->DisplayPtr->ObFadeValue = g->effectTimer / 2;
        }
        if (g->model.RootSection != nullptr) world::PROVEHMODEL_FAR(&g->model, ghost);
        g->effectTimer -= shell::FrameTime();
    }
    if (ghost->DisplayPtr != nullptr && ghost->DynPtr != nullptr) {
        // Sounds are handled only while the ghost has a display block; a far ghost's burning sound
        // is neither moved nor stopped here.
        const shell::Vector3 at = ghost->DynPtr->Position;
        for (int s : {kGhostBurningSound, kGhostFourthSound})
            if (g->sounds[s] != sound::kNoSound) sound::Sound_UpdatePosition(g->sounds[s], &at);
        if (ghost->DamageFlags & player::kBlockOnFire) {
            // On fire without the ghost's own burning flag means that the fire did not come
            // through SetNetGhostOnFire, so it still has to be announced. With both flags set
            // nothing is sent, which keeps a reported fire from echoing back.
            if (!(g->flags & kGhostBurning)) AddNetMsg_LocalObjectOnFire(ghost);
            if (g->sounds[kGhostBurningSound] == sound::kNoSound)
                sound::Sound_Play(29, "dlev", &at, &g->sounds[kGhostBurningSound], 127);
        } else {
            sound::Sound_StopHandle(&g->sounds[kGhostBurningSound]);
        }
    }
    const int32_t difficulty = world::GameState().Difficulty;
    if (g->pendingDamage != 0) {
        const int32_t amount = g->pendingDamage;
        // Emptied before the damage is dealt, so anything added to it during the call waits for
        // the next frame instead of being wiped.
        g->pendingDamage = 0;
        player::CauseDamageToObject(ghost, &player::AmmunitionDamageProfile(64, difficulty), amount * 163, nullptr);
    }
    if (g->pendingFireDamage != 0) {
        const int32_t amount = g->pendingFireDamage;
        g->pendingFireDamage = 0;
        // The multiplier is fixed point, so a pending amount of 2 deals twice the profile's
        // damage.
        player::CauseDamageToObject(ghost, &player::AmmunitionDamageProfile(3, difficulty), amount << 16, nullptr);
    }
}

void UpdateNetGhosts() {
    // Outside play neither silence nor life is counted, so a pause between games does not drop
    // ghosts.
    if (!Playing()) return;
    const int32_t real = shell::RealFrameTime();
    for (OwnerTimer& o : State().owners) {
        if (o.ownerId == 0) continue;
        o.silentFor += real;
        if (o.silentFor > kGhostLifeTime) {
            RemoveGhostsOfPlayer(o.ownerId);
            // Frees the entry for another owner. The same owner gets one again when its next ghost
            // is created.
            o = OwnerTimer{};
        }
    }
    const int32_t frame = shell::FrameTime();
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* block = table.entries[i];
        NetGhostData* g = GetNetGhostData(block);
        // Skips the ghosts that the loop above has just removed, whose end sound would otherwise
        // play a second time.
        if (g == nullptr || (block->Flags & world::kSBDestroyThisFrame)) continue;
        g->lifeTimer -= frame;
        // Zero is still alive. The flare and the mine rely on this: they put 0 or a small rest in
        // lifeTimer, and the next frame's subtraction removes them.
        if (g->lifeTimer < 0) {
            RemoveNetGhost(block);
            continue;
        }
        if (IsPlayerGhostKind(g->ghostKind) && (g->flags & kGhostLampOn) && block->DisplayPtr != nullptr &&
            block->DynPtr != nullptr) {
            if (world::LightBlock* lamp = render::AttachLampLight(block->DisplayPtr, kLampLightKind)) {
                lamp->LightWorld = block->DynPtr->Position;
                // The lamp sits at the body's position shifted by lampOffset.
                shell::AddVector(g->lampOffset, lamp->LightWorld);
            }
        }
        switch (g->ghostKind) {
            case kGhostTypeFlare:
                UpdateFlareGhost(block, *g, frame);
                g->effectTimer -= frame;
                // Overwrites whatever UpdateNetGhost has renewed, so a flare ends with its burn
                // time even while reports keep coming.
                g->lifeTimer = g->effectTimer;
                break;
            case kGhostTypeMine: {
                const world::DYNBLOCK* dyn = block->DynPtr;
                // Above 20 s the timer does not run. It waits at its starting 40 s until the mine
                // stops moving, then drops to 20 s and counts down from the next frame.
                if (g->effectTimer > (20 << 16)) {
                    if (dyn != nullptr && dyn->Position == dyn->PrevPosition) g->effectTimer = 20 << 16;
                } else {
                    // Beeps quicken as the mine's time runs out: 1 + 8 (1 - t/20)^4 a second.
                    const int64_t left = (static_cast<int64_t>(1 << 16) - g->effectTimer / 20);
                    // With 10 s left the base is 0.5, its fourth power 1/16, and the rate 1.5
                    // beeps a second; at the end it reaches 9. The products need 64 bits, since
                    // 1.0 squared is already 1 << 32 before the shift.
                    int64_t p = (left * left) >> 16;
                    p = (p * p) >> 16;
                    g->effectPhase += static_cast<int32_t>((static_cast<int64_t>(frame) * ((1 << 16) + 8 * p)) >> 16);
                    // A loop, not a single test, so a long frame still gives its full number of
                    // beeps; the remainder carries over.
                    while (g->effectPhase >= (1 << 16)) {
                        g->effectPhase -= 1 << 16;
                        if (dyn != nullptr) PlayNetPositionSound(149, dyn->Position, false);
                    }
                    g->effectTimer -= frame;
                    // Starts once, within the last quarter second; the filled slot keeps later
                    // frames from starting it again.
                    if (g->effectTimer <= (1 << 14) && g->sounds[kGhostWeaponLoop] == sound::kNoSound && dyn != nullptr)
                        sound::Sound_Play(148, "de", &dyn->Position, &g->sounds[kGhostWeaponLoop]);
                }
                g->lifeTimer = g->effectTimer > 0 ? g->effectTimer : 0;
                break;
            }
            case kGhostTypeMarine:
                if (g->weapon == 7) UpdateMinigunSpin(*g);
                break;
            default:
                break;
        }
    }
}

// Moves bodies between reports by setting a velocity for the dynamics to apply. Travel is limited
// to half a second's worth, counted in timeSinceState, so a ghost whose owner has gone quiet stops
// instead of walking off.
void ExtrapolateGhostMovement() {
    const int32_t frame = shell::FrameTime();
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* block = table.entries[i];
        NetGhostData* g = GetNetGhostData(block);
        if (g == nullptr || block->DynPtr == nullptr || (g->flags & kGhostNotDrawn)) continue;
        if (g->ghostKind < kGhostTypeMarine || g->ghostKind > kGhostTypeVraskNPC) continue;
        world::DYNBLOCK& dyn = *block->DynPtr;
        if (g->velocity == shell::Vector3{}) {
            dyn.LinVelocity = dyn.LinImpulse = {};
            // A standing body restarts the count, so it has the full half second again once it
            // gets a velocity.
            g->timeSinceState = 0;
            dyn.DynFlags |= kDynRests;
            continue;
        }
        const int32_t before = g->timeSinceState;
        int32_t after = before + frame;
        if (after > kExtrapolationLimit) after = kExtrapolationLimit;
        if (after < 0) after = 0;
        g->timeSinceState = after;
        // Guards the divisions below. The count has been stored already, and the last velocity
        // stays.
        if (frame <= 0) continue;
        // The part of this frame still within the limit. With 30000 counted and a frame of 5000,
        // the count stops at 32768 and 2768 is left, so the body gets about 55% of its speed. In
        // the next frame this is 0 and it stands still.
        const int64_t moved = after - before;
        dyn.LinVelocity = {static_cast<int32_t>(g->velocity.x * moved / frame),
                           static_cast<int32_t>(g->velocity.y * moved / frame),
                           static_cast<int32_t>(g->velocity.z * moved / frame)};
    }
}

void PrepareGhostsForSend() {
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        NetGhostData* g = GetNetGhostData(table.entries[i]);
        if (g == nullptr || !IsPlayerGhostKind(g->ghostKind)) continue;
        SetNetGhostMuzzleFlash(*g, 3);
        FollowObservedGhost(table.entries[i]);
    }
}

int32_t GhostedKind(const StrategyBlock* ghost) {
    const NetGhostData* g = GetNetGhostData(ghost);
    return g != nullptr ? g->ghostKind : -1;
}

int32_t GhostedCorpseFormerKind(const StrategyBlock* ghost) {
    const NetGhostData* g = GetNetGhostData(ghost);
    // A corpse keeps the kind it had when alive in subtype2; -1 stands for a ghost that is no
    // corpse, and for a block that is no ghost.
    return g != nullptr && g->ghostKind == kGhostTypeCorpse ? g->subtype2 : -1;
}

int32_t GhostedBodyKind(const StrategyBlock* ghost) {
    const NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr) return 0;
    const bool vrask = g->ghostKind == kGhostTypeVraskNPC ||
                       (g->ghostKind == kGhostTypeCorpse && g->subtype2 == kGhostTypeVraskNPC);
    // 0 is the answer both for the first Vrask body and for anything that is no Vrask, so the
    // caller has to know the kind already.
    return vrask && g->subtype >= 0 && g->subtype <= 2 ? g->subtype : 0;
}

const char* GhostHitLocationName(const StrategyBlock* ghost) {
    const NetGhostData* g = GetNetGhostData(ghost);
    // The name belongs to the section template, not to the caller, and is null until a hit
    // template is set.
    return g != nullptr && g->hitTemplate != nullptr ? g->hitTemplate->TypeName : nullptr;
}

void RegisterNetGhostKind() {
    world::BehaviourKindHooks hooks;
    hooks.perFrame = NetGhostBehaviour;
    hooks.makeNear = MakeNetGhostNear;
    hooks.makeFar = world::MakeObjectFar;
    // Without this hook a destroyed block would leave behind its model, sounds, muzzle flash and
    // sentinel data.
    hooks.tearDown = DeallocateNetGhostData;
    world::RegisterBehaviourKindHooks(kGhostKind, hooks);
}

void ResetNetGhosts() {
    // Clears the owner timers only. Ghosts that still exist stay and, having no entry, are no
    // longer dropped for their owner's silence, only by their own life timers.
    State() = GhostState{};
}

}  // namespace kov::net
