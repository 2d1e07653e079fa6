// The queen's per-frame behaviour: the goal mode, the moves that carry her, swipes, throws and the
// thrown objects' impacts.
#include <cstdlib>

#include "npc/ai_support.h"
#include "npc/queen.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "sound/voices.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"
#include "world/module.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t kTurnRate = 1024;

bool Ahead(const QueenData& q) {
    return q.GoalDirLocal.z >= std::abs(q.GoalDirLocal.x);
}
bool WellAhead(const QueenData& q) {
    return q.GoalDirLocal.z > 2 * std::abs(q.GoalDirLocal.x);
}

bool Finished(const world::DeltaSequence* d) {
    return d != nullptr && (d->Flags & world::kDeltaPlaying) != 0 && world::DeltaSequenceComplete(d);
}

void Stop(world::DeltaSequence* d) {
    if (d == nullptr) return;
    d->Timer = 0;
    d->Flags &= ~world::kDeltaPlaying;
}

// Moves along her horizontal facing at the speed.
void RunAlongFacing(StrategyBlock* block, int32_t speed) {
    const shell::Matrix3& m = block->DynPtr->OrientMat;
    Vector3 f{m.m31, 0, m.m33};
    shell::Normalise(f);
    block->DynPtr->LinVelocity = {shell::MultiplyFixed(f.x, speed), 0, shell::MultiplyFixed(f.z, speed)};
}

void Stand(StrategyBlock* block, QueenData& q) {
    block->DynPtr->LinVelocity = {};
    if (q.MovePhase == 0) {
        QueenSetSequence(block, q.PlantedFoot ? 17 : 15, 0, -1, 0x4000);
        q.MovePhase = 1;
    }
    if (q.NextMove != kQueenStanding && !(q.Flags & kQueenHitPending)) {
        q.Move = q.NextMove;
        q.NextMove = kQueenStanding;
        q.MovePhase = 0;
    }
}

void Walk(StrategyBlock* block, QueenData& q) {
    if (q.MovePhase == 0) {
        block->DynPtr->LinVelocity = {};
        QueenSetSequence(block, q.PlantedFoot ? 17 : 15, 1, -1, 8192);
        q.MovePhase = 1;
        return;
    }
    if (q.Model.ControllerFlags & world::kHModelTweening) return;
    QueenUpdateGoal(block);
    NPCTurnTowards(block, q.GoalDir, kTurnRate, nullptr);
    QueenFootLockMove(block);
    ++q.MovePhase;
    if (world::HModelAnimationComplete(&q.Model)) {
        QueenPlantFoot(block, 1 - q.PlantedFoot);
        q.Move = q.NextMove;
        q.NextMove = kQueenStanding;
        q.MovePhase = 0;
    }
}

// Running and charging: a looping stride along her facing, turning toward the goal.
void Stride(StrategyBlock* block, QueenData& q, int32_t subtype, int32_t speed) {
    if (q.MovePhase == 0) {
        if (q.PlantedFoot) {
            q.NextMove = q.Move;
            q.Move = kQueenWalking;
            return;
        }
        QueenSetSequence(block, 19, subtype, -1, kQueenStepTime / 4);
        q.Model.ControllerFlags |= world::kHModelLoopAfterTween;
        q.MovePhase = 1;
    }
    QueenUpdateGoal(block);
    NPCTurnTowards(block, q.GoalDir, kTurnRate, nullptr);
    RunAlongFacing(block, speed);
    if (q.Flags & kQueenHitPending) {
        q.Move = kQueenStanding;
        q.MovePhase = 0;
    } else if (q.GoalDistance < 3000 || !Ahead(q)) {
        q.Move = kQueenWalking;
        q.NextMove = kQueenStanding;
        q.MovePhase = 0;
    }
}

void Airborne(StrategyBlock* block, QueenData& q) {
    if (block->DynPtr->DynFlags & world::kDynOnSurface) {
        q.Move = q.NextMove;
        q.MovePhase = 0;
        return;
    }
    const shell::Matrix3& m = block->DynPtr->OrientMat;
    block->DynPtr->LinVelocity = {m.m31 / 10, 0, m.m33 / 10};
}

void RunMove(StrategyBlock* block, QueenData& q) {
    switch (q.Move) {
    case kQueenStanding: Stand(block, q); break;
    case kQueenWalking: Walk(block, q); break;
    case kQueenRunning: Stride(block, q, 5, 7000); break;
    case kQueenCharging: Stride(block, q, 16, 12000); break;
    case kQueenLunging: Stride(block, q, 4, 16000); break;
    case kQueenAirborne: Airborne(block, q); break;
    case kQueenKnockedDown: block->DynPtr->LinVelocity = {}; break;
    default:
        // The moves this level has no sequences for end where they begin.
        q.Move = kQueenStanding;
        q.MovePhase = 0;
        break;
    }
}

void Throw(QueenData& q) {
    StrategyBlock* player = player::PlayerStrategyBlock();
    StrategyBlock* object = QueenAmmoBlock(q.HeldAmmo);
    if (player == nullptr || player->DynPtr == nullptr || object == nullptr) return;
    Vector3 velocity;
    if (!QueenSolveThrow(object->DynPtr->Position, player->DynPtr->Position, player->DynPtr->LinVelocity,
                         kQueenThrowSpeed, velocity))
        return;
    object->DynPtr->LinImpulse = velocity;
    shell::CreateEulerMatrix({}, object->DynPtr->OrientMat);
    object->DynPtr->DynFlags = (object->DynPtr->DynFlags | world::kDynGravity) & ~world::kDynHeld;
    q.HeldAmmo = -1;
    q.Mode = kQueenChoosing;
    q.Target = player;
    q.GoalUpToDate = 0;
}

// A thrown object's first contact that meets the player or an object hurts both, once.
void ThrownImpacts(QueenData& q) {
    StrategyBlock* player = player::PlayerStrategyBlock();
    for (int32_t i = 0; i < QueenObjects().AmmoCount; ++i) {
        StrategyBlock* object = QueenAmmoBlock(i);
        if (object == nullptr || i == q.HeldAmmo) continue;
        world::DYNBLOCK& dyn = *object->DynPtr;
        if (shell::ApproximateMagnitude(dyn.LinImpulse) <= 10000) continue;
        for (world::CollisionReport* r = dyn.CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
            StrategyBlock* struck = r->ObstacleSBPtr;
            if (struck == nullptr) continue;
            if (struck != player && struck->Kind != static_cast<int32_t>(world::BehaviourKind::InanimateObject)) continue;
            Vector3 u;
            shell::MakeVectorDifference(dyn.Position, dyn.PrevPosition, u);
            shell::Normalise(u);
            Vector3 w;
            if (struck->DynPtr != nullptr) shell::MakeVectorDifference(struck->DynPtr->Position, struck->DynPtr->PrevPosition, w);
            shell::Normalise(w);
            // The thrown object's blow: the harder, the more squarely the two met.
            player::DamageProfile profile;
            profile.Amount1 = static_cast<int16_t>(40 + shell::MultiplyFixed(15, shell::DotProduct(u, w)));
            player::CauseDamageToObject(struck, &profile, kOne, nullptr);
            profile.Amount1 = static_cast<int16_t>(profile.Amount1 * 10);
            player::CauseDamageToObject(object, &profile, kOne, nullptr);
            if (struck->DynPtr != nullptr) {
                struck->DynPtr->LinImpulse.x += u.x / 4;
                struck->DynPtr->LinImpulse.z += u.z / 4;
            }
            dyn.LinImpulse = {};
            q.SwipeCooldown = kOne / 2;
            break;
        }
    }
}

}  // namespace

void QueenBehaviour(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK& dyn = *block->DynPtr;
    // 1.
    if (QueenObjects().AmmoCount == -1) {
        QueenSetUpLevelObjects();
        q->HeldAmmo = -1;
    }
    q->HandSection = q->Model.RootSection != nullptr ? world::GetSectionByName(q->Model.RootSection, "rrrr fing") : nullptr;
    // 2. She waits, whatever she sees, until the player first stands in her module.
    if (!q->Activated) {
        if (block->ContainingModule == nullptr || world::ModuleVisibility(block->ContainingModule) != world::kCameraVisible) return;
        q->Activated = 1;
    }
    // 4.
    if (q->Mode == kQueenDead) return;
    // 5.
    const bool knockedDown = q->Model.SequenceType == 19 && q->Model.SequenceSubtype == 17 &&
                             !world::HModelAnimationComplete(&q->Model);
    if ((q->Flags & kQueenHitPending) && !knockedDown && (q->HitDelta == nullptr || Finished(q->HitDelta) ||
                                                         !(q->HitDelta->Flags & world::kDeltaPlaying))) {
        Stop(q->HitDelta);
        q->Move = kQueenWalking;
        q->NextMove = kQueenStanding;
        q->MovePhase = 0;
        q->Flags &= ~kQueenHitPending;
    }
    if (Finished(q->AttackDelta)) Stop(q->AttackDelta);
    // 6.
    q->GoalUpToDate = 0;
    if (q->HeldAmmo != -1 && QueenAmmoBlock(q->HeldAmmo) == nullptr) {
        q->HeldAmmo = -1;
        q->Mode = kQueenChoosing;
    }
    // 7.
    if (block->DisplayPtr == nullptr) return;
    // 8.
    if (!(dyn.DynFlags & world::kDynOnSurface) && q->Move != kQueenAirborne && q->Move != kQueenClimbingOut) {
        q->Move = kQueenStanding;
    }
    // 10.
    q->ModeTimer += shell::FrameTime();
    StrategyBlock* player = player::PlayerStrategyBlock();
    Vector3 toPlayer;
    if (player != nullptr && player->DynPtr != nullptr) shell::MakeVectorDifference(player->DynPtr->Position, dyn.Position, toPlayer);
    const int32_t dP = shell::ApproximateMagnitude(toPlayer);
    // 14.
    if (q->Mode == kQueenFetching) {
        QueenUpdateGoal(block);
        if (q->GoalDistance < 1000) QueenGrabAmmo(block);
    }
    if (q->Mode == kQueenChasing && q->ModeTimer > 10 * kOne && dP > 4000) {
        q->Mode = kQueenChoosing;
        q->ModeTimer = 0;
    } else if ((q->Mode == kQueenFetching || q->Mode == kQueenCarrying) && q->ModeTimer > 15 * kOne) {
        QueenResetGoal(block);
    } else if (q->Mode == kQueenChoosing && !(q->Flags & kQueenHitPending)) {
        QueenChooseMode(block);
    }
    // 15.
    if (q->Mode == kQueenChasing && !q->DetourActive) {
        QueenUpdateGoal(block);
        const bool close = q->GoalDistance < 4000 || (q->GoalDistance < 8000 && q->TargetClosingSpeed < 1000);
        const bool steady = q->Move == kQueenStanding || q->Move == kQueenCharging || q->Move == kQueenWalking;
        if (close && steady && Ahead(*q)) {
            const int32_t s = q->GoalDirLocal.x + (shell::FastRandom() % 80000) - 40000;
            const bool low = QueenObjects().PlayerBelow != 0;
            QueenSwipe(block, s > 0 ? (low ? 3 : 1) : (low ? 2 : 0));
        }
    }
    // 16.
    if (q->Mode == kQueenCarrying) {
        QueenUpdateGoal(block);
        if (WellAhead(*q) && !q->DetourActive) Throw(*q);
        else if (q->Move == kQueenStanding) q->NextMove = kQueenWalking;
    } else if (q->Mode != kQueenChoosing && q->Move == kQueenStanding) {
        QueenUpdateGoal(block);
        const int32_t g = q->GoalDistance;
        if ((g > 8000 || (g > 2000 && q->TargetClosingSpeed > 3000)) && Ahead(*q)) {
            q->NextMove = kQueenCharging;
            if (q->Target == player && !(shell::FastRandom() & 0x8000) && !QueenObjects().PlayerInLocker)
                q->NextMove = kQueenLunging;
            if (QueenObjects().PlayerBelow) q->NextMove = kQueenRunning;
        } else if (g > 3000 || q->TargetClosingSpeed > 0) {
            q->NextMove = q->Target != player || q->DetourActive ? kQueenRunning : kQueenWalking;
        } else if (q->Mode == kQueenFetching) {
            q->NextMove = kQueenWalking;
        } else {
            q->NextMove = WellAhead(*q) ? kQueenStanding : kQueenWalking;
        }
    }
    // 18.
    if (q->DetourActive) {
        q->DetourTimer -= shell::FrameTime();
        if (q->DetourTimer < 0) {
            q->DetourActive = 0;
            q->GoalUpToDate = 0;
        }
    }
    // 20.
    if (q->SwipeCooldown > 0) {
        q->SwipeCooldown -= shell::FrameTime();
        if (q->Target == player && dP > 10000 && Ahead(*q)) {
            q->SwipeCooldown = 0;
            q->NextMove = kQueenRoaring;
        }
    }
    // 22.
    if (!q->DetourActive && q->Target != nullptr && q->Target->DynPtr != nullptr) {
        q->GoalPoint = q->Target->DynPtr->Position;
        q->GoalUpToDate = 0;
    }
    dyn.Displacement = {};
    // 23.
    RunMove(block, *q);
    world::RegenerateHModelSections(&q->Model, 20 * kOne);
    // 24. The model runs on with its sequences and deltas even where no move poses it.
    q->LastVelocity = dyn.LinVelocity;
    world::PROVEHMODEL(&q->Model, block->DisplayPtr);
    if (q->Mode == kQueenCarrying) {
        StrategyBlock* object = QueenAmmoBlock(q->HeldAmmo);
        if (object != nullptr && q->HandSection != nullptr) {
            object->DynPtr->Position = object->DynPtr->PrevPosition = q->HandSection->WorldPosition;
            object->DynPtr->OrientMat = q->HandSection->WorldOrientation;
        }
    }
    // 25.
    block->DamageFlags &= ~player::kBlockOnFire;
    // 26.
    ThrownImpacts(*q);
    // 27.
    if (q->VoiceHandle == sound::kNoSound) {
        sound::PlayQueenVoice(0, 0, 0, &q->VoiceHandle, &dyn.Position);
        q->VoiceIsHurt = 0;
    }
}

}  // namespace kov::npc
