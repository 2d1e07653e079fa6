/*
 * Creates the queen, moves and turns her by her feet, lands her swipes and carries out her
 * reactions to damage, while queen_behaviour.cpp drives her frame by frame. Her state sits in one
 * QueenData record on the strategy block, and GetQueenData is the way into it, so
 * RegisterQueenKind has to run first. QueenChooseMode picks a target and QueenUpdateGoal turns the
 * goal point into distance and direction. QueenResetGoal drops all that and sends her back to
 * choosing, which a hit can also bring about. The level's throwable objects and doors are shared
 * by name through QueenObjects, and are looked up again at each use.
 */
#include "npc/queen.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "level/rif_library.h"
#include "level/setup_records.h"
#include "npc/ai_support.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_templates.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "sound/voices.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/game_options.h"
#include "world/line_of_sight.h"
#include "world/near_far.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::VraskQueen);
constexpr int32_t kNPCDataRow = 10;
constexpr int32_t kSwipeAmmo = 33;
constexpr int32_t kSwipeReach = 3500;
// The delta timer runs up to 0xFFFF, so 37000 lies a little over 56 per cent of the way through a
// swing.
constexpr int32_t kSwipeStrikeTime = 37000;
constexpr int32_t kDeathSound = 26;
constexpr uint32_t kKeepSlot = 1u << 3;
constexpr int32_t kKindInanimate = static_cast<int32_t>(world::BehaviourKind::InanimateObject);
constexpr int32_t kKindTrack = 54;

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

world::HModelSection* Section(QueenData& q, const char* name) {
    return q.Model.RootSection != nullptr ? world::GetSectionByName(q.Model.RootSection, name) : nullptr;
}

// Timer 0 is a delta that has not begun and 0xFFFF one that has ended. A missing delta counts as
// idle too, so callers must test for null themselves before restarting it.
bool DeltaIdle(const world::DeltaSequence* d) {
    return d == nullptr || d->Timer == 0 || d->Timer == 0xFFFF;
}

// The model is embedded in the record, so the display block has to let go of it before it is
// destroyed. The record's own memory is not released here.
void FreeQueenData(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr) return;
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &q->Model) block->DisplayPtr->ObHModel = nullptr;
    sound::Sound_StopHandle(&q->VoiceHandle);
    world::DestroyHModel(&q->Model);
}

}  // namespace

bool IsQueenLevel(const char* name) {
    const char* current = world::CurrentLevelName();
    if (current == nullptr) return false;
    // The cast keeps tolower within its defined range for characters above 127.
    for (; *current != 0 && *name != 0; ++current, ++name)
        if (std::tolower(static_cast<unsigned char>(*current)) != std::tolower(static_cast<unsigned char>(*name))) return false;
    // Both strings must end together; otherwise a level whose name merely starts with the one
    // asked for would match.
    return *current == 0 && *name == 0;
}

namespace {

// Undoes the held state that QueenGrabAmmo sets and gives gravity back. Null is accepted, so the
// result of QueenAmmoBlock can be passed straight in.
void ReleaseObject(StrategyBlock* object) {
    if (object == nullptr || object->DynPtr == nullptr) return;
    object->DynPtr->DynFlags = (object->DynPtr->DynFlags | world::kDynGravity) & ~world::kDynHeld;
}

// Runs once for each queen: QueenIsDamaged calls it only while Mode is not kQueenDead, and Mode is
// set here. HeldAmmo must be read before it is cleared, or the object could not be let go.
void Die(StrategyBlock* block, QueenData& q) {
    sound::Sound_Play(kDeathSound, "d", &block->DynPtr->Position);
    if (q.DeathTarget != nullptr) world::RequestBehaviourState(q.DeathTarget, q.DeathRequest, block);
    world::RemoveAllDeltaSequences(&q.Model);
    // These pointed at the sequences just removed, so they must not outlive them. QueenSwipe gives
    // up on a null AttackDelta.
    q.AttackDelta = q.HitDelta = nullptr;
    QueenSetSequence(block, 19, 1, kOne, 0x4000);
    ReleaseObject(QueenAmmoBlock(q.HeldAmmo));
    q.HeldAmmo = -1;
    q.Mode = kQueenDead;
    world::DYNBLOCK& dyn = *block->DynPtr;
    // Her velocity is passed on to the impulse before it is cleared, so the body keeps the motion
    // she had when she died.
    shell::AddVector(dyn.LinVelocity, dyn.LinImpulse);
    dyn.LinVelocity = {};
    dyn.DynFlags |= (1u << 7) | (1u << 1);
}

}  // namespace

namespace {

// The member pointer selects which damage amount is filled; the others keep their defaults.
// Amount1 with 40 gives the lunge's profile, Amount5 with 20 the suction's.
player::DamageProfile FixedProfile(int16_t player::DamageProfile::*amount, int16_t value) {
    player::DamageProfile p;
    p.*amount = value;
    p.ProfileId = -1;
    return p;
}

}  // namespace

const player::DamageProfile& QueenLungeProfile() {
    static const player::DamageProfile profile = FixedProfile(&player::DamageProfile::Amount1, 40);
    return profile;
}

const player::DamageProfile& QueenSuctionProfile() {
    static const player::DamageProfile profile = FixedProfile(&player::DamageProfile::Amount5, 20);
    return profile;
}

QueenLevelObjects& QueenObjects() {
    static QueenLevelObjects objects;
    return objects;
}

// Puts AmmoCount back to -1, after which QueenAmmoBlock answers null for any index until
// QueenSetUpLevelObjects has run.
void ResetQueenLevelObjects() {
    QueenObjects() = QueenLevelObjects{};
}

// An index of -1, which HeldAmmo uses for nothing held, gives null. A block without dynamics is
// refused as well, so callers may use DynPtr of a non-null result unchecked.
StrategyBlock* QueenAmmoBlock(int32_t index) {
    const QueenLevelObjects& o = QueenObjects();
    if (index < 0 || index >= o.AmmoCount || index >= kQueenAmmoMax) return nullptr;
    StrategyBlock* b = world::FindStrategyBlockByName(&o.Ammo[index]);
    return b != nullptr && b->DynPtr != nullptr ? b : nullptr;
}

// Besides the kind number, the registered per-frame hook must be QueenBehaviour. Only then is
// BehaviourData known to hold a QueenData and the cast valid.
QueenData* GetQueenData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind || world::GetBehaviourKindHooks(kKind).perFrame != QueenBehaviour)
        return nullptr;
    return static_cast<QueenData*>(block->BehaviourData);
}

// Rebuilds the list from the active blocks. Throwable objects match on "QueenAmmo" anywhere in the
// name, while the doors need the exact name, and both tests heed letter case. Objects past the
// tenth are left out. The doors' positions are recorded as they stand now, so this has to run
// before the doors move.
void QueenSetUpLevelObjects() {
    QueenLevelObjects& o = QueenObjects();
    o.AmmoCount = 0;
    o.DoorA = o.DoorB = o.LockerDoor = world::SBName{};
    o.DoorAOpen = o.DoorBOpen = 0;
    o.Hangar = QueenHangarPlaces();
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b->ObjectName == nullptr) continue;
        const std::string_view name = b->ObjectName;
        if (name.find("QueenAmmo") != std::string_view::npos) {
            if (o.AmmoCount < kQueenAmmoMax) {
                o.Ammo[o.AmmoCount++] = b->Name;
                b->Flags |= kKeepSlot;
            }
        } else if (name == "a1door") {
            o.DoorA = b->Name;
            if (b->DynPtr != nullptr) o.DoorAStart = b->DynPtr->Position;
        } else if (name == "a3door") {
            o.DoorB = b->Name;
            if (b->DynPtr != nullptr) o.DoorBStart = b->DynPtr->Position;
        } else if (name == "locker door") {
            o.LockerDoor = b->Name;
            b->Flags |= kKeepSlot;
        }
    }
}

// Returns the new record, or null after flagging the block for destruction when it is a network
// game or when the hierarchy, the memory or the dynamics block cannot be had. With a null argument
// it returns null and flags nothing.
void* InitialiseQueenBehaviour(const level::PlacedVraskQueenSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    // Marks the object list as not yet built, so names from an earlier level are not used.
    QueenObjects().AmmoCount = -1;
    if (NetworkGame()) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    block->ShapeIndex = setup->Zero;
    block->Name = setup->Name;
    const world::SectionTemplate* root = level::FindNamedHierarchy("queen", "Template");
    void* memory = root != nullptr ? shell::AllocateMem(sizeof(QueenData)) : nullptr;
    world::DYNBLOCK* dyn = memory != nullptr ? GiveNPCDynamicsBlock(block, world::DynamicsTemplate::NPC, setup->Position, {}) : nullptr;
    if (dyn == nullptr) {
        // The memory is still raw at this point, as the record is constructed only further down,
        // so it can be released without a destructor call.
        if (memory != nullptr) shell::DeallocateMem(memory);
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    dyn->Displacement = {};
    dyn->DynFlags |= world::kDynKeepsDisplacement;
    dyn->ReservedWord = 60000;
    block->NearFarManaged = 1;
    block->ContainingModule = world::FindModuleContainingPoint(setup->Position, nullptr);
    if (const world::NPCData* row = world::FindNPCData(kNPCDataRow)) {
        // Health and armour are held in 16.16: a row value of 100 becomes 6553600.
        block->Health = row->Health << 16;
        block->Armour = row->Armour << 16;
        block->DamageFlags = row->Flags;
    }
    block->BehaviourWord1 = 1400;
    auto* q = new (memory) QueenData{};
    block->BehaviourData = q;
    InitialiseMovementMonitor(&q->Monitor);
    InitialiseWanderData(&q->Wander);
    static_assert(sizeof q->DeathTargetName.bytes == sizeof setup->NPCValues);
    // Only the name is kept here, because the block it refers to may not have been created yet.
    // The resolveLinks hook turns it into the DeathTarget pointer.
    std::memcpy(q->DeathTargetName.bytes, setup->NPCValues, sizeof q->DeathTargetName.bytes);
    q->DeathRequest = setup->Value;
    world::CreateHModel(&q->Model, root);
    world::SetHModelSequence(&q->Model, 17, 0, kOne);
    q->Model.ControllerFlags |= world::kHModelLooped;
    q->AttackDelta = world::AddDeltaSequence(&q->Model, "attack", 17, 5, kQueenStepTime);
    q->HitDelta = world::AddDeltaSequence(&q->Model, "hit", 17, 8, kQueenStepTime);
    // Both deltas are added up front but left stopped at 0, so DeltaIdle holds and the first swipe
    // or hit can start them.
    for (world::DeltaSequence* d : {q->AttackDelta, q->HitDelta}) {
        if (d == nullptr) continue;
        d->Timer = 0;
        d->Flags &= ~(world::kDeltaPlaying | world::kDeltaLooped);
    }
    // QueenChooseMode divides by this weight, so a low one favours fetching: in the hangar she
    // starts out keener to throw than elsewhere.
    q->FetchWeight = IsQueenLevel("hangar") ? 1 : 5;
    q->Target = player::PlayerStrategyBlock();
    world::PROVEHMODEL_FAR(&q->Model, block);
    return q;
}

// Does nothing when she already has a display block. The display block only borrows the model from
// the record, which is why MakeQueenFar and FreeQueenData detach it again.
void MakeQueenNear(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || block->DisplayPtr != nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    display->ObHModel = &q->Model;
    display->ObExtents = world::DisplayExtents{1300, -1300, 0, -867, 1300, -1300};
    display->ObRadius = 1000;
    block->DynPtr->LinVelocity = {};
    // Must follow the attaching of the model, since it poses the model and takes the foot's place
    // from it. A foot position from her time as a far object would make QueenFootLockMove pull her
    // towards it.
    QueenPlantFoot(block, 1);
}

void MakeQueenFar(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr) return;
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &q->Model) block->DisplayPtr->ObHModel = nullptr;
    world::MakeObjectFar(block);
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
}

// The model is posed first so that the section's world position is current. That position becomes
// the anchor from which QueenFootLockMove measures. Any non-zero foot counts as 1, which keeps the
// swap by 1 - PlantedFoot valid.
void QueenPlantFoot(StrategyBlock* block, int32_t foot) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr) return;
    if (block->DisplayPtr != nullptr) world::PROVEHMODEL(&q->Model, block->DisplayPtr);
    else world::PROVEHMODEL_FAR(&q->Model, block);
    q->PlantedFoot = foot != 0 ? 1 : 0;
    q->FootSection = Section(*q, q->PlantedFoot ? "right foot" : "left foot");
    if (q->FootSection != nullptr) q->FootPosition = q->FootSection->WorldPosition;
}

// The animation slides the planted foot back under the body, and she is given the velocity that
// cancels the slide, so the walk cycle sets her pace. With the anchor at x 1000, the foot now at
// 900 and a frame of 16384 (a quarter of a second), the x velocity is 100 / 0.25 = 400.
void QueenFootLockMove(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || block->DynPtr == nullptr) return;
    if (block->DisplayPtr != nullptr) world::PROVEHMODEL(&q->Model, block->DisplayPtr);
    world::DYNBLOCK& dyn = *block->DynPtr;
    const int32_t frame = shell::FrameTime();
    // Without a foot, or without time passing, there is nothing to hold still.
    if (q->FootSection == nullptr || frame <= 0) {
        dyn.LinVelocity = {};
        return;
    }
    const Vector3 now = q->FootSection->WorldPosition;
    dyn.LinVelocity = {shell::DivideFixed(q->FootPosition.x - now.x, frame), 0,
                       shell::DivideFixed(q->FootPosition.z - now.z, frame)};
    // The third row of the matrix is the way she faces. A negative result means the planted foot
    // is swinging forward and holding it would drag her backwards, so she stops for this frame and
    // the other foot becomes the anchor.
    const int32_t ahead = shell::MultiplyFixed(dyn.OrientMat.m31, dyn.LinVelocity.x) +
                          shell::MultiplyFixed(dyn.OrientMat.m33, dyn.LinVelocity.z);
    if (ahead < 0) {
        dyn.LinVelocity = {};
        QueenPlantFoot(block, 1 - q->PlantedFoot);
    }
}

// A sequence the model lacks leaves the current one running. The loop flag is cleared after either
// way of starting, so a caller that wants a loop must set it after this call.
void QueenSetSequence(StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tween) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || !world::HModelSequenceExists(&q->Model, type, subtype)) return;
    if (tween > 0) world::TweenHModelToSequence(&q->Model, tween, type, subtype, length, 0);
    else world::SetHModelSequence(&q->Model, type, subtype, length);
    q->Model.ControllerFlags &= ~world::kHModelLooped;
}

// Meant to be called repeatedly through a swing. The first call, with the delta idle, starts it;
// later ones wait for the strike time and then try one blow. The kind matters only at the start:
// kinds 0 and 2 use the left hand, 1 and 3 the right, and the blow reads the hand back from the
// running subtype.
void QueenSwipe(StrategyBlock* block, int32_t kind) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || q->AttackDelta == nullptr || kind < 0 || kind > 3) return;
    static constexpr int32_t kSubtypes[4] = {5, 6, 9, 10};
    world::DeltaSequence* attack = q->AttackDelta;
    if (DeltaIdle(attack)) {
        world::RestartDeltaSequence(attack, 17, kSubtypes[kind], kOne);
        attack->Flags = (attack->Flags | world::kDeltaPlaying | world::kDeltaActive) & ~world::kDeltaLooped;
        q->SwipeStruck = 0;
        return;
    }
    if (attack->Timer <= kSwipeStrikeTime || q->SwipeStruck) return;
    // Set before any test, so a swing gets a single try even when it hits nothing.
    q->SwipeStruck = 1;
    const int32_t subtype = attack->SequenceSubtype;
    const world::HModelSection* hand = Section(*q, subtype == 5 || subtype == 9 ? "left hand" : "right hand");
    StrategyBlock* player = player::PlayerStrategyBlock();
    // A model without the hand has nothing to strike with.
    if (hand == nullptr || player == nullptr || player->DisplayPtr == nullptr) return;
    Vector3 aim;
    player::GetTargetingPointOfDisplayBlock(player->DisplayPtr, aim);
    Vector3 direction;
    shell::MakeVectorDifference(aim, hand->WorldPosition, direction);
    shell::Normalise(direction);
    const player::DamageProfile* profile = player::GetDamageProfile(kSwipeAmmo);
    // With the hand exactly at the aim point there is no direction to cast along, and only the
    // reach test below decides.
    if (!(direction == Vector3{})) {
        world::FindNearestRayHit(direction, hand->WorldPosition, true, block->DisplayPtr);
        const world::RayHitRecord& hit = world::NearestRayHit();
        StrategyBlock* first = hit.NearestObject != nullptr ? hit.NearestObject->SBptr : nullptr;
        // An object or track that is first in the ray's way takes the blow and shields the player
        // behind it.
        if (first != nullptr && (first->Kind == kKindInanimate || first->Kind == kKindTrack)) {
            player::CauseDamageToObject(first, profile, kOne, nullptr);
            return;
        }
    }
    Vector3 apart;
    shell::MakeVectorDifference(player->DynPtr->Position, hand->WorldPosition, apart);
    // Reach is measured on the level, so a difference in height alone does not save the player.
    apart.y = 0;
    if (shell::ApproximateMagnitude(apart) >= kSwipeReach) return;
    // The multiplier runs from 49152 to 81919, that is from 0.75 to just under 1.25 times the
    // profile's damage. The cooldown that follows is set only when the player is struck.
    player::CauseDamageToObject(player, profile, (shell::FastRandom() & 0x7FFF) + 49152, nullptr);
    q->SwipeCooldown = kOne / 2;
}

// Does nothing when she is already choosing, so repeated calls are harmless to the goal. Otherwise
// it ends a detour and makes the player the target until QueenChooseMode decides anew.
void QueenResetGoal(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || q->Mode == kQueenChoosing) return;
    // Only in this mode is the object really in her claw; while fetching, HeldAmmo merely names
    // the one she is after.
    if (q->Mode == kQueenCarrying) {
        if (StrategyBlock* object = QueenAmmoBlock(q->HeldAmmo)) {
            ReleaseObject(object);
            // The dropped object is turned upright and pushed the way she faces by a tenth of the
            // unit vector: facing along z, m33 is 65536 and the push is 6553.
            shell::CreateEulerMatrix({}, object->DynPtr->OrientMat);
            const shell::Matrix3& m = block->DynPtr->OrientMat;
            object->DynPtr->LinImpulse.x += m.m31 / 10;
            object->DynPtr->LinImpulse.z += m.m33 / 10;
        }
    }
    q->HeldAmmo = -1;
    q->Mode = kQueenChoosing;
    q->DetourActive = 0;
    q->Target = player::PlayerStrategyBlock();
    q->GoalUpToDate = 0;
    if (q->Target != nullptr && q->Target->DynPtr != nullptr) q->GoalPoint = q->Target->DynPtr->Position;
}

// The results are kept until GoalUpToDate is cleared, so code that moves her or the goal and wants
// fresh figures must clear it first. Height is left out of both distance and direction.
void QueenUpdateGoal(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || q->GoalUpToDate || block->DynPtr == nullptr) return;
    const world::DYNBLOCK& dyn = *block->DynPtr;
    Vector3 to;
    shell::MakeVectorDifference(q->GoalPoint, dyn.Position, to);
    to.y = 0;
    q->GoalDistance = shell::ApproximateMagnitude(to);
    q->GoalDir = to;
    shell::Normalise(q->GoalDir);
    Vector3 local = q->GoalDir;
    // Transposing a rotation inverts it, which takes the world direction into her own axes. A goal
    // straight ahead comes out as about (0, 0, 65536).
    shell::Matrix3 back = dyn.OrientMat;
    shell::TransposeMatrix(back);
    shell::RotateVector(local, back);
    q->GoalDirLocal = local;
    // This is the target's own speed along her facing, without hers taken off: it is positive when
    // the target moves the way she faces. During a detour it stays 0, because the goal is then a
    // place and not the target.
    q->TargetClosingSpeed = 0;
    if (q->Target != nullptr && q->Target->DynPtr != nullptr && !q->DetourActive)
        q->TargetClosingSpeed = shell::DotProduct({dyn.OrientMat.m31, dyn.OrientMat.m32, dyn.OrientMat.m33},
                                                  q->Target->DynPtr->LinVelocity);
    q->GoalUpToDate = 1;
}

// Splits the target's level motion into parts along and across the line of throw. The object
// copies the part across and spends the rest of its speed along the line. For a target 24000 away
// on z, at the same height and moving at 36000 in x, a speed of 60000 leaves 48000 along z. The
// flight takes 0.5 s and the vertical velocity is -2000 - 6250 = -8250. The speed bounds only the
// level part, and the target's vertical motion is ignored.
bool QueenSolveThrow(const Vector3& start, const Vector3& target, const Vector3& v, int32_t speed, Vector3& velocity) {
    Vector3 r;
    shell::MakeVectorDifference(target, start, r);
    const int32_t dy = r.y;
    r.y = 0;
    // A target straight above or below gives no level direction to throw in.
    if (r == Vector3{}) return false;
    const int32_t d = shell::Magnitude(r);
    Vector3 n = r;
    shell::Normalise(n);
    const int32_t along = shell::MultiplyFixed(v.x, n.x) + shell::MultiplyFixed(v.z, n.z);
    const int32_t across = -shell::MultiplyFixed(v.x, n.z) + shell::MultiplyFixed(v.z, n.x);
    // A target crossing at the full speed or faster cannot be matched, and the root below needs a
    // positive square.
    if (std::abs(across) >= speed) return false;
    // Worked in 64 bits, as 60000 squared is 3600000000 and does not fit a signed 32-bit integer.
    const int64_t square = static_cast<int64_t>(speed) * speed - static_cast<int64_t>(across) * across;
    const int32_t a = static_cast<int32_t>(std::sqrt(static_cast<double>(square)));
    const int32_t closing = a - along;
    // The target runs away at least as fast as the object would follow.
    if (closing <= 0) return false;
    const int32_t t = shell::DivideFixed(d, closing);
    // No time of flight to divide by, or more than 3 s of it.
    if (t <= 0 || t > 3 * kOne) return false;
    velocity.x = -shell::MultiplyFixed(across, n.z) + shell::MultiplyFixed(a, n.x);
    velocity.z = shell::MultiplyFixed(a, n.z) + shell::MultiplyFixed(across, n.x);
    // y points down, so the 1000 taken off aims above the target, and the second term, half the
    // fall of 25000 times t, makes up for the drop on the way.
    velocity.y = shell::DivideFixed(dy - 1000, t) - shell::MultiplyFixed(12500, t);
    return true;
}

// Sets Mode, Target, GoalPoint and HeldAmmo for the next stretch, and clears GoalUpToDate so that
// QueenUpdateGoal works from the new goal. Outside the pit case she either chases the player or
// fetches the nearest usable object, by a weighted draw.
void QueenChooseMode(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr) return;
    StrategyBlock* player = player::PlayerStrategyBlock();
    const Vector3 at = block->DynPtr->Position;
    const QueenLevelObjects& o = QueenObjects();
    // In the hangar's pit with the inner hatch open she climbs out, unless the player is down there too.
    if (IsQueenLevel("hangar") && o.DoorAOpen && !o.DoorBOpen && IsInHangarPit(at)) {
        q->Target = player;
        if (player != nullptr && player->DynPtr != nullptr && IsInHangarPit(player->DynPtr->Position)) {
            q->Mode = kQueenChasing;
            q->GoalPoint = player->DynPtr->Position;
        } else {
            const QueenHangarLayout& h = o.Hangar;
            q->Mode = kQueenLeavingPit;
            q->DetourActive = 1;
            q->DetourTimer = 50 * kOne;
            // The goal lies 6000 beyond the pit's least x, halfway along its z. With the default
            // layout that is x 27882 and z -10101.
            q->GoalPoint = {h.PitMinX - 6000, at.y, (h.PitMinZ + h.PitMaxZ) / 2};
            q->PitExitStarted = 1;
        }
        q->ModeTimer = 0;
        q->GoalUpToDate = 0;
        return;
    }
    int32_t candidate = -1;
    int32_t nearest = 0;
    const bool battle = IsQueenLevel("battle");
    for (int32_t i = 0; i < QueenObjects().AmmoCount; ++i) {
        const StrategyBlock* object = QueenAmmoBlock(i);
        // Only objects resting on a surface qualify, so one still in flight is passed over. So are
        // those more than 1500 below her and, on the battle level, those at z 1 or more. Of
        // equally near ones the first in the list wins.
        if (object == nullptr || (object->DynPtr->DynFlags & world::kDynOnSurface) == 0) continue;
        Vector3 to;
        shell::MakeVectorDifference(object->DynPtr->Position, at, to);
        if (to.y > 1500 || (battle && object->DynPtr->Position.z >= 1)) continue;
        const int32_t distance = shell::ApproximateMagnitude(to);
        if (candidate < 0 || distance < nearest) candidate = i, nearest = distance;
    }
    Vector3 toPlayer;
    if (player != nullptr && player->DynPtr != nullptr) shell::MakeVectorDifference(player->DynPtr->Position, at, toPlayer);
    const int32_t dP = shell::ApproximateMagnitude(toPlayer);
    // Each weight divides the other side's distance, so choosing one course makes the other
    // likelier next time. With the player 20000 away, an object at 8000 and weights of 5 for
    // fetching and 1 for chasing, p is 4000 and c is 8000, and she fetches about one time in four.
    // Chasing then moves the weights to 4 and 2, and at the same distances p is 5000, c is 4000
    // and she fetches about three times in five.
    const int32_t p = dP / std::max(q->FetchWeight, 1);
    const int32_t c = nearest / std::max(q->ChaseWeight, 1);
    const int32_t chase = shell::MultiplyFixed(shell::FastRandom() & 0xffff, c);
    const int32_t fetch = shell::MultiplyFixed(shell::FastRandom() & 0xffff, p);
    // Without a candidate, nearest is still 0 and means nothing, so that test has to come first.
    // PlayerBelow rules out fetching whatever the draw says.
    if (candidate < 0 || chase >= fetch || QueenObjects().PlayerBelow) {
        q->Mode = kQueenChasing;
        q->HeldAmmo = -1;
        q->Target = player;
        q->ChaseWeight += 1;
        q->FetchWeight = std::max(q->FetchWeight - 1, 1);
    } else {
        q->Mode = kQueenFetching;
        q->HeldAmmo = candidate;
        q->Target = QueenAmmoBlock(candidate);
        q->FetchWeight += IsQueenLevel("hangar") ? 4 : 3;
        q->ChaseWeight = std::max(q->ChaseWeight - 1, 1);
    }
    if (q->Target != nullptr && q->Target->DynPtr != nullptr) q->GoalPoint = q->Target->DynPtr->Position;
    q->ModeTimer = 0;
    q->GoalUpToDate = 0;
}

// Works only from the fetching mode and only while the chosen object still exists; otherwise
// nothing changes. Gravity stays off while she holds the object, and ReleaseObject turns it on
// again. The player then becomes the target.
void QueenGrabAmmo(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || q->Mode != kQueenFetching) return;
    StrategyBlock* object = QueenAmmoBlock(q->HeldAmmo);
    if (object == nullptr) return;
    // Once she has it in her claw it is loose: what stood fixed in the level flies when thrown.
    object->DynPtr->DynFlags = (object->DynPtr->DynFlags & ~(world::kDynGravity | world::kDynStatic)) | world::kDynHeld;
    q->Mode = kQueenCarrying;
    q->ModeTimer = 0;
    q->Target = player::PlayerStrategyBlock();
    if (q->Target != nullptr && q->Target->DynPtr != nullptr) q->GoalPoint = q->Target->DynPtr->Position;
    q->NextMove = kQueenWalking;
}

// Reacts to the health as it stands and does not itself reduce it. Death comes first and ends the
// call, so a dying queen neither cries out nor flinches.
KOV_DAMAGE_HOOK(QueenIsDamaged) {
    (void)multiplier, (void)woundFlags, (void)debris;
    QueenData* q = GetQueenData(block);
    if (q == nullptr || block->DynPtr == nullptr) return;
    if (block->Health <= 0) {
        if (q->Mode != kQueenDead) Die(block, *q);
        return;
    }
    // A hurt cry cuts off any other voice of hers but not an earlier hurt cry, so a burst of hits
    // does not keep restarting it.
    if (q->VoiceHandle != sound::kNoSound && !q->VoiceIsHurt) sound::Sound_StopHandle(&q->VoiceHandle);
    if (q->VoiceHandle == sound::kNoSound) {
        sound::PlayQueenVoice(0, 1, 0, &q->VoiceHandle, &block->DynPtr->Position);
        q->VoiceIsHurt = 1;
    }
    const uint32_t impact = profile != nullptr ? profile->DamageFlags & 7u : 0;
    // While the fall is still playing, further impacts are ignored, so she cannot be thrown down
    // again before it ends.
    const bool knockedDown = q->Model.SequenceType == 19 && q->Model.SequenceSubtype == 17 &&
                             !world::HModelAnimationComplete(&q->Model);
    if (impact != 0 && direction != nullptr && q->Move != kQueenClimbingOut && !knockedDown) {
        // Of the impact values 0 to 7, 0 gives no reaction, 2 and 6 knock her down, and the rest
        // only overlay a flinch. Both reactions reset the goal, which makes her drop what she
        // carries.
        if (impact == 2 || impact == 6) {
            QueenSetSequence(block, 19, 17, -1, 8192);
            q->Move = kQueenKnockedDown;
            q->Flags |= kQueenHitPending;
            QueenResetGoal(block);
            // DeltaIdle also holds for a missing delta, hence the second test. A flinch already
            // playing is left to finish, and the sign of the blow's x picks which of the two is
            // used.
            q->PlantedFoot = 1;
        } else if (DeltaIdle(q->HitDelta) && q->HitDelta != nullptr) {
            world::RestartDeltaSequence(q->HitDelta, 17, direction->x <= 0 ? 8 : 7, -1);
            q->HitDelta->Flags |= world::kDeltaPlaying | world::kDeltaActive;
            q->Flags |= kQueenHitPending;
            QueenResetGoal(block);
        }
    }
    // Against a marine player a section with no health left is put back to 1, so no section stays
    // at zero while she lives.
    if (world::GameState().Species == world::kSpeciesMarine && section != nullptr && section->Damage.Health <= 0)
        section->Damage.Health = 1;
}

// Has to run before any queen is created or loaded, because GetQueenData compares the registered
// per-frame hook and answers null until it is set.
void RegisterQueenKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseQueenBehaviour(static_cast<const level::PlacedVraskQueenSetup*>(setup), b);
    };
    hooks.resolveLinks = [](StrategyBlock* b) {
        if (QueenData* q = GetQueenData(b)) q->DeathTarget = world::FindStrategyBlockByName(&q->DeathTargetName);
    };
    hooks.perFrame = QueenBehaviour;
    hooks.makeNear = MakeQueenNear;
    hooks.makeFar = MakeQueenFar;
    hooks.tearDown = FreeQueenData;
    hooks.save = SaveQueenBehaviour;
    hooks.load = LoadQueenBehaviour;
    hooks.checkSave = CheckQueenSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::npc
