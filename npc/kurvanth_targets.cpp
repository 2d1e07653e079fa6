/*
 * Picks targets out of the active strategy blocks and supplies single-frame steps for the states
 * of both war machines. The searches take the viewer's own target test as a callback, while the
 * steps work on the shared WarMachineRecord. Its Timer changes meaning with the state: inactivity
 * and far travel count it up to a limit, avoidance counts it down. The blocked check leaves its
 * verdict in MovementFlags, which the start of avoidance passes on when a side is chosen. The way
 * home is found module by module, then becomes a point to walk to when near or a jump when far.
 */
#include "npc/kurvanth_targets.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/kurvanth_npc.h"
#include "npc/marine_squad.h"
#include "npc/module_paths.h"
#include "npc/movement_monitor.h"
#include "npc/npc_navigation.h"
#include "npc/sentinel_bot.h"
#include "npc/waypoints.h"
#include "objects/floating_objects.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "render/tx_animation.h"
#include "shell/core/dx_log.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::StrategyBlock;

constexpr int32_t kOne = shell::kFixedOne;
// The obstacle-breaking ammunition of every NPC but the Vrask.
constexpr int32_t kObstructionAmmo = 25;
// How close to a far target's position a shot must pass to reach it.
constexpr int32_t kFarTargetReach = 1000;

world::Module* ModuleOfPosition(const Vector3& position) {
    const StrategyBlock* p = player::PlayerStrategyBlock();
    return world::FindModuleContainingPoint(position, p != nullptr ? p->ContainingModule : nullptr);
}

// The viewer is ruled out before its own test runs. A block without a dynamics block fails here
// too, so the callers can read DynPtr for their distance arithmetic without checking it again.
bool IsCandidate(const StrategyBlock* b, const StrategyBlock* viewer, WarMachineTargetTest test) {
    return b != viewer && b->DynPtr != nullptr && test(b, viewer);
}

}  // namespace

AIModule* NPCAIModule(const StrategyBlock* npc) {
    return npc != nullptr && npc->ContainingModule != nullptr ? npc->ContainingModule->AIModulePtr : nullptr;
}

// The loop does not stop at a match: a later block that passes replaces the earlier one, so table
// order and not distance decides between several targets. Range is measured from position, which
// may differ from where the viewer stands, while sight is tested for the viewer itself.
StrategyBlock* FindWarMachineTarget(const Vector3& position, StrategyBlock* viewer, WarMachineTargetTest test) {
    world::Module* here = ModuleOfPosition(position);
    StrategyBlock* found = nullptr;
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* b = table.entries[i];
        if (!IsCandidate(b, viewer, test)) continue;
        const Vector3 d{b->DynPtr->Position.x - position.x, b->DynPtr->Position.y - position.y,
                        b->DynPtr->Position.z - position.z};
        if (shell::ApproximateMagnitude(d) >= 65536) continue;
        if (!NPCCanSeeTarget(viewer, b) || IsTargetDead(b)) continue;
        if (!world::IsModuleVisibleFromModule(here, b->ContainingModule)) continue;
        found = b;
    }
    return found;
}

// The vector points from the candidate back to the viewer, so a target ahead has negative z. {100,
// -50, -200} passes because -200 is below 100, -100, -50 and 50; {300, 0, -200} fails because -200
// is not below -300. The comparisons are strict, so the zero vector and exactly 45 degrees fail.
int32_t IsInFrontCone(const Vector3& v) {
    return v.z < 0 && v.z < v.x && v.z < -v.x && v.z < v.y && v.z < -v.y ? 1 : 0;
}

// Unlike FindWarMachineTarget this has no range limit and no module visibility test. The cone is
// checked before sight, so blocks to the side or behind do not reach the sight test.
int32_t WarMachineSeesTargetInFront(StrategyBlock* viewer, WarMachineTargetTest test) {
    if (viewer == nullptr || viewer->DynPtr == nullptr) return 0;
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* b = table.entries[i];
        if (!IsCandidate(b, viewer, test)) continue;
        const Vector3& at = viewer->DynPtr->Position;
        const Vector3 local = ToBlockFrame(viewer, {at.x - b->DynPtr->Position.x, at.y - b->DynPtr->Position.y,
                                                    at.z - b->DynPtr->Position.z});
        if (!IsInFrontCone(local)) continue;
        if (NPCCanSeeTarget(viewer, b) && !IsTargetDead(b)) return 1;
    }
    return 0;
}

// The kind is not checked before the cast, so pass only a block whose BehaviourData really is
// DummyData or null.
bool IsDummyOfPlayerSpecies(const StrategyBlock* b) {
    const auto* dummy = static_cast<const objects::DummyData*>(b->BehaviourData);
    return dummy != nullptr && dummy->Subkind >= 0 && dummy->Subkind <= 2;
}

void SetSectionTxAnimFrame(world::HModelSection* section, int32_t frame) {
    if (section == nullptr || section->TxAnimList == nullptr) return;
    section->TxAnimList->SequenceIndex = frame;
    render::SetupTxAnimControl(section->TxAnimList, section->ShapeIndex);
}

bool RunWarMachineSearchAndFire(StrategyBlock* block, int32_t& searchNow, int32_t& searchTimer) {
    searchNow = 0;
    searchTimer -= shell::FrameTime();
    if (searchTimer < 0) {
        searchNow = 1;
        // The reload lies between 32767 and 98302, and searchNow stays 1 only for the frame in
        // which the timer ran below zero.
        searchTimer = (shell::FastRandom() & 0xffff) + 0x7fff;
    }
    if (!(block->DamageFlags & player::kBlockOnFire)) return false;
    // The kind is saved first because the fire damage may kill the block and change what it is.
    // The comparison then comes before anything else is read, and the caller must leave the record
    // alone when the result is true.
    const int32_t kind = block->Kind;
    player::CauseDamageToObject(block, &player::FireDamageProfile(), shell::FrameTime(), nullptr);
    if (block->Kind != kind) return true;
    // The flames can go out only on a search tick, with about an even chance each time.
    if (searchNow && (shell::FastRandom() & 0xffff) < 0x7fff) block->DamageFlags &= ~player::kBlockOnFire;
    return false;
}

void ChooseWarMachineDeathSeverity(const player::DamageProfile* profile, int32_t multiple,
                                   const world::HModelSection* chest, int32_t& severity, int32_t& gib) {
    const int32_t d = profile != nullptr ? player::TotalDamageOfProfile(profile) : 0;
    severity = 0;
    gib = 0;
    if (d > 40) {
        // The multiple is 16.16 fixed point and the mask keeps its value below 2. A total of 50
        // with a multiple of one half gives 25, which is over 20, so the death is severity 2.
        if (shell::MultiplyFixed(d, multiple & 0x1ffff) > 20) {
            severity = 2;
            gib = -8192;
        }
    } else if ((multiple >> 16) > 1) {
        // A multiple of 2 or more is turned into a rate by dividing by the frame time, which is
        // held at 1 or above to avoid a division by zero. Damage 10 with multiple 2.0 in a frame
        // of 2048 gives 10 * 64 = 640, severity 1; damage 12 gives 768, severity 2.
        const int32_t r = shell::DivideFixed(multiple, std::max(shell::FrameTime(), 1));
        const int32_t amount = shell::MultiplyFixed(d, r);
        if (amount > 700) {
            severity = 2;
            gib = -2048;
        } else if (amount > 250) {
            severity = 1;
        }
    }
    if (d > 200) {
        severity = 3;
        gib = -16384;
    }
    // The chest is added on top of the blow, so a missing one lifts severity 3 to 5. A chest that
    // is present adds 1 only when both bits of 0xc are set.
    if (chest == nullptr) severity += 2;
    else if ((chest->SectionFlags & 0xcu) == 0xcu) severity += 1;
}

WarMachineRecord* GetWarMachineRecord(const StrategyBlock* block) {
    if (KurvanthData* k = GetKurvanthData(block)) return k;
    return GetSentinelData(block);
}

void ResetNPCHome(StrategyBlock* npc) {
    WarMachineRecord* r = GetWarMachineRecord(npc);
    if (r == nullptr || npc->DynPtr == nullptr) return;
    r->HomeModule = NPCAIModule(npc);
    r->HomePosition = npc->DynPtr->Position;
}

bool FindWarMachineEntryPoint(StrategyBlock* npc, AIModule* next, Vector3& out) {
    AIModule* here = NPCAIModule(npc);
    const level::AIModuleEntryPoint* found = next != nullptr && here != nullptr ? FindModuleEntryPoint(next, here) : nullptr;
    if (found != nullptr) {
        // Entry points are stored relative to the AI module they belong to, so the position of
        // next is added to get a world point. On failure out is left untouched.
        const Vector3& entry = found->Position;
        out = {entry.x + next->Position.x, entry.y + next->Position.y, entry.z + next->Position.z};
        return true;
    }
    // Each busted adjacency is logged once, not every frame the NPC waits at it.
    static std::set<std::pair<const AIModule*, const AIModule*>> logged;
    // The pair is ordered, so the same gap met from the other side is logged separately.
    if (logged.insert({next, here}).second) {
        const auto name = [](const AIModule* m) {
            const world::Module* first = m != nullptr && m->ModuleList != nullptr ? m->ModuleList[0] : nullptr;
            return first != nullptr && first->Name != nullptr ? first->Name : "";
        };
        shell::LogDxFileLine(__LINE__, "Bh_kurv");
        shell::LogDxFormatted("This assert is a busted adjacency!\nNo EP between %s and %s.", name(next),
                              npc->ContainingModule != nullptr && npc->ContainingModule->Name != nullptr
                                  ? npc->ContainingModule->Name
                                  : name(here));
    }
    return false;
}

int32_t IsWithinLeash(StrategyBlock* npc, AIModule* home, int32_t leash) {
    AIModule* here = NPCAIModule(npc);
    if (here == nullptr || home == nullptr) return 0;
    return GetNextModuleToward(here, home, leash - 1, 0) != nullptr ? 1 : 0;
}

// Returns true at once when the obstruction search already reports a block. Otherwise it damages a
// breakable obstacle and asks the monitor whether the NPC is turning back and forth. The NPC needs
// a dynamics block.
bool IsWarMachineBlocked(StrategyBlock* npc, MovementMonitor& monitor, int32_t& movementFlags, const Vector3& point) {
    int32_t flags = movementFlags;
    StrategyBlock* blocker = nullptr;
    FindSameKindObstruction(npc, monitor.ObstructionFrames, flags, blocker);
    movementFlags = flags;
    if (!(flags & kObstructionBlocked)) {
        if ((flags & kObstructionBreakable) && blocker != nullptr)
            player::CauseDamageToObject(blocker, player::GetDamageProfile(kObstructionAmmo), kOne, nullptr);
        Vector3 velocity = npc->DynPtr->LinVelocity;
        // A standing NPC has no direction, so the zero vector is passed on as it is and not
        // normalised.
        if (velocity.x != 0 || velocity.y != 0 || velocity.z != 0) shell::Normalise(velocity);
        if (!DetectMovementReversal(&monitor, point, velocity)) return false;
        // A reversal is recorded as an ordinary block, so that BeginWarMachineAvoiding hands the
        // same flag to the side-step choice in both cases.
        movementFlags = (movementFlags & ~kObstructionBits) | kObstructionBlocked;
    }
    return true;
}

// The limit is 24 to 31 times 4096 and is drawn again on each call, so at just over 98304 only one
// draw in eight ends the wait. The timer is not cleared here; the caller does that after acting.
bool FarMoveWaitOver(int32_t& timer) {
    timer += shell::FrameTime();
    return timer >= (((shell::FastRandom() & 7) | 24) << 12);
}

bool IsAtHomePosition(const StrategyBlock* npc, const Vector3& home) {
    const Vector3& at = npc->DynPtr->Position;
    return shell::ApproximateMagnitude({at.x - home.x, (at.y - home.y) / 4, at.z - home.z}) < 1500;
}

// Looks further than IsWithinLeash, so an NPC that has strayed past its leash can still find a way
// back. With a leash of 7 that test passes 6 as its depth, while this one tries 9 and then 12.
AIModule* NextModuleHome(StrategyBlock* npc, AIModule* home, int32_t leash) {
    AIModule* here = NPCAIModule(npc);
    if (here == nullptr || home == nullptr) return nullptr;
    AIModule* next = GetNextModuleToward(here, home, leash + 2, 0);
    return next != nullptr ? next : GetNextModuleToward(here, home, leash + 5, 0);
}

// A far target has no drawn body for the ray to meet: it is reached only when the beam passes close by
// it with nothing nearer in the way.
bool RayReachesFarTarget(const StrategyBlock* target, const Vector3& origin, const Vector3& direction) {
    if (target == nullptr || target->DisplayPtr != nullptr || target->DynPtr == nullptr) return false;
    const Vector3& at = target->DynPtr->Position;
    // The sums are 64-bit because products of world distances with a 16.16 direction, and the
    // squares below, can exceed 32 bits.
    const int64_t dx = int64_t(at.x) - origin.x, dy = int64_t(at.y) - origin.y, dz = int64_t(at.z) - origin.z;
    const int64_t along = (dx * direction.x + dy * direction.y + dz * direction.z) >> 16;
    if (along <= 0 || along >= world::NearestRayHit().HitDistance) return false;
    // Subtracting the part along the beam leaves the sideways miss. With the origin at zero,
    // direction {0, 0, 65536} and a target at {600, 0, 20000}, along is 20000 and the miss is 600,
    // inside the reach of 1000.
    const int64_t cx = dx - ((along * direction.x) >> 16), cy = dy - ((along * direction.y) >> 16),
                  cz = dz - ((along * direction.z) >> 16);
    return cx * cx + cy * cy + cz * cz < int64_t(kFarTargetReach) * kFarTargetReach;
}

bool WarMachineSequenceEnded(const world::HModelController& m) {
    return !(m.ControllerFlags & world::kHModelTweening) && world::HModelAnimationComplete(&m);
}

Vector3 FlatDirectionTo(const StrategyBlock* npc, const Vector3& point) {
    return {point.x - npc->DynPtr->Position.x, 0, point.z - npc->DynPtr->Position.z};
}

// The monitor is reset before the side-step is written into it. Call this only from another state:
// if State were already avoidingState, PreviousState would take that value and the state to resume
// would be lost.
void BeginWarMachineAvoiding(StrategyBlock* npc, WarMachineRecord& r, int32_t avoidingState) {
    InitialiseMovementMonitor(&r.Monitor);
    ChooseSidestepDirection(npc, r.Monitor.SidestepDirection, r.MovementFlags);
    r.PreviousState = r.State;
    r.State = avoidingState;
    r.Timer = 2 * kOne;
    InitialiseWaypointManager(&r.Waypoints);
}

bool WarMachineAvoidingOver(StrategyBlock* npc, WarMachineRecord& r) {
    r.Timer -= shell::FrameTime();
    int32_t flags = 0;
    StrategyBlock* blocker = nullptr;
    FindSameKindObstruction(npc, r.Monitor.ObstructionFrames, flags, blocker);
    return r.Timer <= 0 || (flags & kObstructionAny);
}

bool WarMachineInactiveStep(StrategyBlock* npc, WarMachineRecord& r, int32_t fullHealth) {
    if (npc->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&r.Model, npc);
    if (npc->Health > 0) {
        // Health is 16.16 fixed point. With a full health of 300 and a frame of 2048 the gain is
        // 122880, or 1.875 points, which adds up to 60 a second; the minimum stops it at full
        // health.
        npc->Health = std::min(fullHealth << 16, npc->Health + shell::DivideFixed(shell::FrameTime() * fullHealth, 5 * kOne));
        world::RegenerateHModelSections(&r.Model, 5 * kOne);
    }
    if (r.Timer >= 5 * kOne) return true;
    r.Timer += shell::FrameTime();
    return false;
}

// Point is written only together with Move, so the caller must not use it after the other results.
// Inside the home module the goal is the exact home position; elsewhere it is the entry point of
// the next module. When no route is found, the present place becomes home.
ReturnStep WarMachineReturnStep(StrategyBlock* npc, WarMachineRecord& r, Vector3& point) {
    AIModule* next = NextModuleHome(npc, r.HomeModule, r.Leash);
    if (next == nullptr) {
        ResetNPCHome(npc);
        return ReturnStep::HomeReset;
    }
    if (NPCAIModule(npc) == r.HomeModule) {
        if (IsAtHomePosition(npc, r.HomePosition)) return ReturnStep::AtHome;
        point = r.HomePosition;
        return ReturnStep::Move;
    }
    if (!FindWarMachineEntryPoint(npc, next, point)) return ReturnStep::Wait;
    r.Wander.Point = point;
    return ReturnStep::Move;
}

bool WarMachineFarReturning(StrategyBlock* npc, WarMachineRecord& r, void (*enterGuarding)(StrategyBlock*),
                            void (*moveFar)(StrategyBlock*, AIModule*)) {
    if (r.Target.Block != nullptr) {
        enterGuarding(npc);
        return false;
    }
    if (!FarMoveWaitOver(r.Timer)) return false;
    AIModule* next = NextModuleHome(npc, r.HomeModule, r.Leash);
    if (next == nullptr) {
        ResetNPCHome(npc);
    } else if (NPCAIModule(npc) == r.HomeModule) {
        // Both positions are set, so code that compares them sees no movement from this jump.
        npc->DynPtr->Position = npc->DynPtr->PrevPosition = r.HomePosition;
        enterGuarding(npc);
    } else {
        moveFar(npc, next);
    }
    // Cleared after the callbacks, so it replaces any value they gave Timer.
    r.Timer = 0;
    return true;
}

// When a door is asked to open the NPC stays where it is, and a later call makes the move once the
// entry is classified differently. Only the first module of next is looked at for a door.
void MoveFarKurvanthToModule(StrategyBlock* npc, AIModule* next) {
    const int32_t entry = ClassifyFarModuleEntry(npc, next, 0);
    world::Module* first = next != nullptr && next->ModuleList != nullptr ? next->ModuleList[0] : nullptr;
    StrategyBlock* door = first != nullptr ? world::GetModuleBoundBlock(first) : nullptr;
    switch (entry) {
    case 0: case 3: case 7: TurnFarNPCRandomly(npc); return;
    case 5:
        // A closed proximity door opens as for a visitor; a module without one is walked into.
        if (door != nullptr && door->Kind == static_cast<int32_t>(world::BehaviourKind::ProximityDoor) &&
            door->BehaviourData != nullptr) {
            static_cast<world::ProximityDoorData*>(door->BehaviourData)->Flags |= world::kDoorOpenRequest;
            return;
        }
        break;
    case 9:
        if (door != nullptr && door->Kind == static_cast<int32_t>(world::BehaviourKind::SwitchDoor)) {
            world::RequestBehaviourState(door, 1, nullptr);
            return;
        }
        break;
    default: break;
    }
    MoveFarNPCToModule(npc, next);
}

}  // namespace kov::npc
