/*
 * Turns the state held in a network ghost's Sentinel record into model sequences, joint angles,
 * arm effects and lamp light. CreateSentinelGhost attaches the record first and the model second,
 * because building the model looks the record up again. UpdateSentinelGhosts walks the active
 * blocks and, for a living Sentinel ghost, picks the sequence, applies the joints, poses the model
 * and only then places effects on its sections. KillSentinelGhost changes the ghost kind to
 * corpse; from then on GetSentinelGhostData returns null and the update leaves the model alone.
 * Flashes and pilot flames are separate display blocks, so they are removed when a ghost is
 * hidden, killed or destroyed.
 */
#include "npc/sentinel_ghost.h"

#include <new>

#include "net/net_ghosts.h"
#include "npc/marine_fire.h"
#include "npc/npc_animation_tables.h"
#include "objects/projectiles.h"
#include "player/hit_location.h"
#include "shell/core/memory.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using world::StrategyBlock;

constexpr int32_t kOne = shell::kFixedOne;
// Times are 16.16 seconds: 8192 / 65536 = 0.125.
constexpr int32_t kPostureTween = 8192;  // 0.125 s
constexpr int32_t kSequenceType = 21;
constexpr int32_t kFolded = 20;
constexpr int32_t kPowerUp = 8;
constexpr int32_t kDeployed = 18;
constexpr int32_t kPowerDown = 9;
constexpr uint32_t kCorpseDynFlags = 0x443;

// The ghost record keeps the Sentinel record behind a pointer of its own opaque type.
SentinelGhostData* RecordOf(const net::NetGhostData& g) {
    return reinterpret_cast<SentinelGhostData*>(g.sentinelData);
}

world::HModelSection* SectionOf(world::HModelController& model, const char* name) {
    return model.RootSection != nullptr && name != nullptr ? world::GetSectionByName(model.RootSection, name)
                                                           : nullptr;
}

// Without the wanted sequence the model keeps its present one, so the caller's test fails again
// and it retries on the next update.
void TweenPosture(world::HModelController& model, int32_t subtype, int32_t length) {
    if (!world::HModelSequenceExists(&model, kSequenceType, subtype)) return;
    world::TweenHModelToSequence(&model, kPostureTween, kSequenceType, subtype, length, 0);
    model.ControllerFlags |= world::kHModelPlaying;
}

// Works in two steps: first a finished power-up or power-down moves on to its resting pose, then
// the received posture is compared with what is playing. A tween starts only on a mismatch, since
// starting one on each update would keep the sequence from advancing.
void UpdateSentinelGhostSequence(SentinelGhostData& r, world::HModelController& model) {
    if (model.RootSection == nullptr) return;
    int32_t s = model.SequenceSubtype;
    if (s == kPowerUp) {
        if (world::HModelAnimationComplete(&model)) SetSentinelSequence(&model, kDeployed, kOne);
        // The joint and spin deltas come on as soon as power-up is seen playing, not when it ends,
        // so the turret and arms can already aim while it unfolds.
        SetSentinelGhostDeltasActive(r, 1);
    } else if (s == kPowerDown && world::HModelAnimationComplete(&model)) {
        SetSentinelSequence(&model, kFolded, kOne);
    }
    // Read again, because the step above may just have replaced the sequence.
    s = model.SequenceSubtype;
    switch (r.Posture) {
    case kSentinelGhostFolded:
        if (s != kFolded) TweenPosture(model, kFolded, kOne);
        break;
    case kSentinelGhostPoweringUp:
        // Deployed counts as a match too: the local power-up can end before the record changes to
        // active, and without this test the ghost would unfold again. The sequence is given 4 s.
        if (s != kPowerUp && s != kDeployed) TweenPosture(model, kPowerUp, 4 * kOne);
        break;
    case kSentinelGhostActive:
        if (s != kDeployed) {
            TweenPosture(model, kDeployed, kOne);
            SetSentinelGhostDeltasActive(r, 1);
        }
        break;
    // Powering down, and also any posture code not listed above. Folded is accepted for the same
    // reason as deployed during power-up. The deltas go off before the tween, so the aim is not
    // laid over the folding motion.
    default:
        if (s != kPowerDown && s != kFolded) {
            SetSentinelGhostDeltasActive(r, 0);
            TweenPosture(model, kPowerDown, kOne);
        }
        break;
    }
}

void UpdateSentinelGhostArm(world::HModelController& model, const SentinelArmDescriptor& d, SentinelGhostArm& arm,
                            bool shown) {
    // Runs before the shown test, so the barrel spin keeps following GunWanted while the ghost is
    // hidden.
    SpinBarrel(arm.BarrelSpin, arm.GunWanted, arm.SpinDelta);
    if (!shown) {
        RemoveSentinelGhostArmEffects(arm);
        return;
    }
    // One burst for each update in which the flag is set; nothing here clears it, so the flames
    // last until the record's value changes.
    if (arm.Flaming)
        if (world::HModelSection* muzzle = SectionOf(model, d.FlamerMuzzle))
            objects::EmitFlameParticleBurst(muzzle->WorldPosition, muzzle->WorldOrientation);
    UpdateSentinelMuzzleEffect(&model, arm.MuzzleFlash, arm.MuzzleFlashOn != 0, d.Muzzle, 2, 2);
    UpdateSentinelMuzzleEffect(&model, arm.PilotFlame, arm.PilotFlameOn != 0, d.FlameStarter, 8, 13);
}

// Needs both a display block and a clear not-drawn flag; callers use ghost->DisplayPtr after this
// test without checking it again.
bool Shown(const StrategyBlock* ghost, const net::NetGhostData& g) {
    return ghost->DisplayPtr != nullptr && !(g.flags & net::kGhostNotDrawn);
}

}  // namespace

SentinelGhostData* GetSentinelGhostData(const StrategyBlock* ghost) {
    const net::NetGhostData* g = net::GetNetGhostData(ghost);
    // The kind is tested as well as the data, because a corpse ghost still has its record but must
    // no longer be driven as a Sentinel.
    if (g == nullptr || g->ghostKind != net::kGhostTypeSentinel) return nullptr;
    return RecordOf(*g);
}

StrategyBlock* CreateSentinelGhost(int32_t ownerId, int32_t objectId, const shell::Vector3& position,
                                   const shell::EulerAngles& orientation) {
    StrategyBlock* ghost =
        net::CreateNetGhost(ownerId, objectId, position, orientation, net::kGhostTypeSentinel, 0, 0);
    net::NetGhostData* g = net::GetNetGhostData(ghost);
    if (g == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(SentinelGhostData));
    // A ghost that cannot have its record is taken away again, so the caller gets either a ghost
    // with a record or null.
    if (memory == nullptr) {
        net::RemoveNetGhost(ghost);
        return nullptr;
    }
    SentinelGhostData* record = new (memory) SentinelGhostData{};
    g->sentinelData = reinterpret_cast<net::SentinelGhostArms*>(record);
    InitialiseSentinelGhostData(ghost, *record);
    // The result is not checked: a level without the hierarchy still gets its ghost, only with no
    // model.
    MakeSentinelGhostModel(ghost);
    return ghost;
}

void InitialiseSentinelGhostArm(SentinelGhostArm& arm) {
    // Overwrites the effect and delta pointers without releasing anything, so call it only on an
    // arm that holds no flash or flame.
    arm = SentinelGhostArm{};
    InitialiseSentinelJoint(arm.Joint);
}

void InitialiseSentinelGhostData(StrategyBlock*, SentinelGhostData& record) {
    InitialiseSentinelGhostArm(record.Left);
    InitialiseSentinelGhostArm(record.Right);
    InitialiseSentinelJoint(record.Turret);
    record.Posture = kSentinelGhostFolded;
    record.LampOn = 0;
}

int32_t MakeSentinelGhostModel(StrategyBlock* ghost) {
    net::NetGhostData* g = net::GetNetGhostData(ghost);
    SentinelGhostData* r = GetSentinelGhostData(ghost);
    const world::SectionTemplate* hierarchy = FindSentinelHierarchy();
    if (g == nullptr || r == nullptr || hierarchy == nullptr) return 0;
    world::HModelController& model = g->model;
    world::CreateHModel(&model, hierarchy);
    g->hitTemplate = player::GetHitLocationTemplate("Sentinel");
    AddSentinelJointDeltas(r->Turret, kSentinelTurret, &model);
    AddSentinelJointDeltas(r->Left.Joint, kSentinelLeftArm, &model);
    AddSentinelJointDeltas(r->Right.Joint, kSentinelRightArm, &model);
    r->Left.SpinDelta = world::AddDeltaSequence(&model, "", kSequenceType, kSentinelLeftArm.SpinDelta, 0);
    r->Right.SpinDelta = world::AddDeltaSequence(&model, "", kSequenceType, kSentinelRightArm.SpinDelta, 0);
    // The spin deltas loop but start with the playing bit clear, so the barrels begin at rest.
    for (world::DeltaSequence* spin : {r->Left.SpinDelta, r->Right.SpinDelta})
        if (spin != nullptr) {
            world::SetDeltaSequenceLooped(spin, 1);
            spin->Flags &= ~world::kDeltaPlaying;
        }
    // The ghost starts folded, so its joints stay inactive until a power-up or active posture
    // turns them on.
    SetSentinelGhostDeltasActive(*r, 0);
    g->sequenceCode = kFolded;
    world::SetHModelSequence(&model, kSequenceType, kFolded, kOne);
    return 1;
}

void SetSentinelGhostArmActive(SentinelGhostArm& arm, int32_t on) {
    SetSentinelJointActive(arm.Joint, on);
    if (arm.SpinDelta != nullptr) world::SetDeltaSequenceActive(arm.SpinDelta, on);
}

void SetSentinelGhostDeltasActive(SentinelGhostData& record, int32_t on) {
    SetSentinelGhostArmActive(record.Left, on);
    SetSentinelGhostArmActive(record.Right, on);
    SetSentinelJointActive(record.Turret, on);
}

void RemoveSentinelGhostArmEffects(SentinelGhostArm& arm) {
    RemoveSentinelEffect(arm.MuzzleFlash);
    RemoveSentinelEffect(arm.PilotFlame);
}

void RemoveSentinelGunFlashes(SentinelGhostData& record) {
    RemoveSentinelGhostArmEffects(record.Left);
    RemoveSentinelGhostArmEffects(record.Right);
}

// The order matters: the sequence and joint angles must be set before the model is posed, and the
// effects and lamp read the section positions that posing produces.
void UpdateSentinelGhost(StrategyBlock* ghost) {
    net::NetGhostData* g = net::GetNetGhostData(ghost);
    SentinelGhostData* r = GetSentinelGhostData(ghost);
    if (g == nullptr || r == nullptr) return;
    world::HModelController& model = g->model;
    UpdateSentinelGhostSequence(*r, model);
    ApplySentinelJoint(r->Turret, true);
    ApplySentinelJoint(r->Left.Joint, false);
    ApplySentinelJoint(r->Right.Joint, false);
    // The arms' effects sit on the model's sections: pose it first.
    if (model.RootSection != nullptr && ghost->DynPtr != nullptr) world::PROVEHMODEL_FAR(&model, ghost);
    const bool shown = Shown(ghost, *g) && model.RootSection != nullptr;
    UpdateSentinelGhostArm(model, kSentinelLeftArm, r->Left, shown);
    UpdateSentinelGhostArm(model, kSentinelRightArm, r->Right, shown);
    if (Shown(ghost, *g) && r->LampOn) AddSentinelLampLights(ghost->DisplayPtr, &model);
}

void UpdateSentinelGhosts() {
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* block = table.entries[i];
        const net::NetGhostData* g = net::GetNetGhostData(block);
        if (g == nullptr || g->sentinelData == nullptr) continue;
        // A ghost on its way out takes its flashes with it: they are display blocks of their own.
        if (block->Flags & world::kSBDestroyThisFrame) {
            // Takes the record directly rather than through GetSentinelGhostData, which would
            // return null for a corpse ghost on its way out.
            RemoveSentinelGunFlashes(*RecordOf(*g));
            continue;
        }
        UpdateSentinelGhost(block);
    }
}

void LightSentinelGhostLamp(StrategyBlock* ghost) {
    net::NetGhostData* g = net::GetNetGhostData(ghost);
    const SentinelGhostData* r = GetSentinelGhostData(ghost);
    if (g == nullptr || r == nullptr || !Shown(ghost, *g) || !r->LampOn) return;
    DrawSentinelLampFlare(ghost->DisplayPtr, &g->model);
}

bool KillSentinelGhost(StrategyBlock* ghost, int32_t identifier, int32_t life, int32_t gibValue) {
    net::NetGhostData* g = net::GetNetGhostData(ghost);
    SentinelGhostData* r = GetSentinelGhostData(ghost);
    // Only a Sentinel's ghost has a Sentinel record to read.
    if (g == nullptr || r == nullptr) return false;
    // A ghost that is not being drawn needs no corpse: its effects and the ghost itself go at
    // once, and this still counts as handled.
    if (g->flags & net::kGhostNotDrawn) {
        RemoveSentinelGunFlashes(*r);
        net::RemoveNetGhost(ghost);
        return true;
    }
    // An identifier outside the table leaves the corpse in the pose it had.
    const DeathSequenceRow* row = FindDeathSequenceById(KurvanthDeathSequences, identifier);
    net::StopNetGhostSounds(*g);
    RemoveSentinelGunFlashes(*r);
    // Off before the death sequence starts, so the last turret and arm aim does not bend the
    // corpse's pose.
    SetSentinelGhostDeltasActive(*r, 0);
    // From here the block no longer passes as a Sentinel, so the posture code cannot replace the
    // death sequence. The old kind is kept in subtype2.
    g->ghostKind = net::kGhostTypeCorpse;
    g->subtype2 = net::kGhostTypeSentinel;
    g->effectTimer = life;
    g->lifeTimer = net::kGhostLifeTime;
    world::HModelController& model = g->model;
    if (row != nullptr && model.RootSection != nullptr &&
        world::HModelSequenceExists(&model, kSequenceType, row->SequenceSubtype))
        world::TweenHModelToSequence(&model, row->TweenTime, kSequenceType, row->SequenceSubtype,
                                     row->SequenceLength > 0 ? row->SequenceLength : 0, 0);
    if (world::DYNBLOCK* dyn = ghost->DynPtr) {
        dyn->DynFlags |= kCorpseDynFlags;
        // Both velocity terms are cleared, so the corpse does not carry on with the movement the
        // ghost had when it died.
        dyn->LinImpulse = dyn->LinVelocity = {};
        dyn->GravityMode = 0;
    }
    // Comes after the death sequence is set; a gibValue of 0 leaves the body whole.
    if (gibValue != 0 && model.RootSection != nullptr) world::DetachSectionsAtRandom(ghost, model.RootSection, gibValue);
    return true;
}

}  // namespace kov::npc
