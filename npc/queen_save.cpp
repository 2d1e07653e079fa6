// The queen's 608-byte save block and its loader. The carried object's index is checked against the
// list the load rebuilds; a saved goal from a level without the hangar's doors keeps the level's own.
#include <algorithm>

#include "npc/ai_support.h"
#include "npc/queen.h"
#include "player/player_status.h"
#include "shell/core/bytes.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/hmodel_save.h"
#include "world/hmodel_sections.h"
#include "world/near_far.h"
#include "world/save_stream.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

// Written into the header of each queen block, so a saved block carries the queen's behaviour kind
// beside its size and name.
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::VraskQueen);

// Staging copy of one block. The reader fills it field by field, so its layout in memory need not
// match the 608 bytes. All checks run on this copy, and a bad block is refused before anything in
// the level changes.
struct QueenSave {
    world::StrategyBlockSaveHeader header;
    int32_t mode = 0, move = 0, nextMove = 0, plantedFoot = 0;
    Vector3 footPosition, goalPoint;
    int32_t movePhase = 0;
    WanderData wander;
    // -1 means nothing is carried. The weights start at 1 because the reader refuses anything
    // lower.
    int32_t detourActive = 0, detourTimer = 0, heldAmmo = -1, modeTimer = 0, chaseWeight = 1, fetchWeight = 1,
            swipeCooldown = 0, aimMeter = 0;
    Vector3 lastVelocity;
    int32_t pitExitStarted = 0, activated = 0, goalUpToDate = 0, goalDistance = 0, targetClosingSpeed = 0;
    Vector3 goalDirLocal, goalDir;
    int32_t flags = 0, zigZagTimer = 0, zigZagSide = 0, voiceIsHurt = 0;
    Vector3 climbStart;
    int32_t swipeStruck = 0;
    // These two lines hold state shared by the level, kept in QueenLevelObjects and not in the
    // queen's own data. It travels in her block all the same.
    int32_t playerBelow = 0, playerInLocker = 0, airlockTimer = 0, doorAOpen = 0, doorBOpen = 0;
    Vector3 doorAStart, doorBStart;
    world::SBName targetName;
    // In order: BehaviourWord1, Health, Armour, BehaviourWord2 and DamageFlags of the strategy
    // block. The save and the load both rely on these positions.
    int32_t words[5] = {};
    world::DYNBLOCK dynamics;
};

void ReadVector(shell::ByteReader& r, Vector3& v) {
    v.x = r.I32();
    v.y = r.I32();
    v.z = r.I32();
}
void WriteVector(shell::ByteWriter& w, const Vector3& v) {
    w.I32(v.x);
    w.I32(v.y);
    w.I32(v.z);
}

// Rests on kQueenChasing and kQueenDead being the lowest and highest modes. A mode numbered
// outside them would make its own saves unreadable.
bool ValidMode(int32_t mode) {
    return mode >= kQueenChasing && mode <= kQueenDead;
}

// Returns null when the block is good, otherwise the reason it was refused. After a refusal the
// copy may be half filled and must not be used.
const char* ReadQueenSave(std::span<const uint8_t> bytes, QueenSave& s) {
    shell::ByteReader r(bytes);
    // The size the header states and the length of the bytes handed in must both be 608, since
    // either could disagree with the other.
    if (!world::ReadStrategyBlockSaveHeader(r, s.header) || s.header.Size != kQueenSaveSize ||
        bytes.size() != static_cast<size_t>(kQueenSaveSize))
        return "a queen block not of 608 bytes";
    // The order of such lists is the file format: each pass takes the next word. Reordering one
    // here without the same change in SaveQueenBehaviour would swap fields silently.
    for (int32_t* x : {&s.mode, &s.move, &s.nextMove, &s.plantedFoot}) *x = r.I32();
    ReadVector(r, s.footPosition);
    ReadVector(r, s.goalPoint);
    s.movePhase = r.I32();
    s.wander.ModuleIndex = r.I32();
    ReadVector(r, s.wander.Point);
    for (int32_t* x : {&s.detourActive, &s.detourTimer, &s.heldAmmo, &s.modeTimer, &s.chaseWeight, &s.fetchWeight,
                       &s.swipeCooldown, &s.aimMeter})
        *x = r.I32();
    ReadVector(r, s.lastVelocity);
    for (int32_t* x : {&s.pitExitStarted, &s.activated, &s.goalUpToDate, &s.goalDistance, &s.targetClosingSpeed})
        *x = r.I32();
    ReadVector(r, s.goalDirLocal);
    ReadVector(r, s.goalDir);
    // Just the pending hit survives a load. The other flag bits are dropped here as well as at the
    // save, so a block with extra bits set cannot bring them in.
    s.flags = r.I32() & kQueenHitPending;
    s.zigZagTimer = r.I32();
    s.zigZagSide = r.I32();
    s.voiceIsHurt = r.I32();
    ReadVector(r, s.climbStart);
    s.swipeStruck = r.I32();
    for (int32_t* x : {&s.playerBelow, &s.playerInLocker, &s.airlockTimer, &s.doorAOpen, &s.doorBOpen}) *x = r.I32();
    ReadVector(r, s.doorAStart);
    ReadVector(r, s.doorBStart);
    // Read into two locals because C++ does not fix the order in which arguments are evaluated;
    // two reads inside the call could swap the halves.
    const int32_t first = r.I32();
    const int32_t second = r.I32();
    s.targetName = world::SBName::FromHalves(first, second);
    // Two words the save writes as 0. They are read and dropped to keep the following fields in
    // place.
    r.I32();
    r.I32();
    for (int32_t& x : s.words) x = r.I32();
    // Tested once after the last read, ahead of the range checks, so a short block is reported as
    // short and not as a bad mode.
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a queen block cut short";
    if (!ValidMode(s.mode)) return "a queen block whose mode is out of range";
    if (s.move < kQueenStanding || s.move > kQueenClimbingOut || s.nextMove < kQueenStanding ||
        s.nextMove > kQueenClimbingOut)
        return "a queen block whose move is out of range";
    if (s.plantedFoot != 0 && s.plantedFoot != 1) return "a queen block whose foot is neither left nor right";
    // This bound is the list's fixed capacity. Whether the index fits the objects of this level is
    // settled in the load.
    if (s.heldAmmo < -1 || s.heldAmmo >= kQueenAmmoMax) return "a queen block whose carried object is out of range";
    if (s.chaseWeight < 1 || s.fetchWeight < 1) return "a queen block whose weights are not positive";
    return nullptr;
}

}  // namespace

// Writes the fields in exactly the order ReadQueenSave takes them. Any field added or moved must
// change in both, along with kQueenSaveSize. A block without queen data writes nothing at all.
void SaveQueenBehaviour(StrategyBlock* block) {
    const QueenData* q = GetQueenData(block);
    if (q == nullptr) return;
    const QueenLevelObjects& o = QueenObjects();
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kQueenSaveSize, kKind, block->Name);
    for (int32_t x : {q->Mode, q->Move, q->NextMove, q->PlantedFoot}) w.I32(x);
    WriteVector(w, q->FootPosition);
    WriteVector(w, q->GoalPoint);
    w.I32(q->MovePhase);
    w.I32(q->Wander.ModuleIndex);
    WriteVector(w, q->Wander.Point);
    for (int32_t x : {q->DetourActive, q->DetourTimer, q->HeldAmmo, q->ModeTimer, q->ChaseWeight, q->FetchWeight,
                      q->SwipeCooldown, q->AimMeter})
        w.I32(x);
    WriteVector(w, q->LastVelocity);
    for (int32_t x : {q->PitExitStarted, q->Activated, q->GoalUpToDate, q->GoalDistance, q->TargetClosingSpeed})
        w.I32(x);
    WriteVector(w, q->GoalDirLocal);
    WriteVector(w, q->GoalDir);
    w.I32(q->Flags & kQueenHitPending);
    w.I32(q->ZigZagTimer);
    w.I32(q->ZigZagSide);
    w.I32(q->VoiceIsHurt);
    WriteVector(w, q->ClimbStart);
    w.I32(q->SwipeStruck);
    for (int32_t x : {o.PlayerBelow, o.PlayerInLocker, o.AirlockTimer, o.DoorAOpen, o.DoorBOpen}) w.I32(x);
    WriteVector(w, o.DoorAStart);
    WriteVector(w, o.DoorBStart);
    // The target is stored by name, since a pointer means nothing in the next session. Without a
    // target a default name goes out, keeping the two words in place.
    const world::SBName target = q->Target != nullptr ? q->Target->Name : world::SBName{};
    w.I32(target.First());
    w.I32(target.Second());
    w.I32(0);
    w.I32(0);
    for (int32_t x : {block->BehaviourWord1, block->Health, block->Armour, block->BehaviourWord2,
                      static_cast<int32_t>(block->DamageFlags)})
        w.I32(x);
    // A queen without dynamics still writes a full default image, so the block keeps its fixed
    // length.
    world::DYNBLOCK empty;
    world::WriteDynamicsBlockImage(block->DynPtr != nullptr ? *block->DynPtr : empty, w);
    // The queen's block goes first, then her model, then her voice. LoadQueenBehaviour takes them
    // back in this order.
    world::AppendSaveBlock(w);
    world::SaveHModel(&q->Model);
    sound::Sound_Save(q->VoiceHandle);
}

// Runs the same checks as the load on a throwaway copy, so a caller can learn the reason for a
// refusal without changing the level.
const char* CheckQueenSave(std::span<const uint8_t> saveBlock) {
    QueenSave saved;
    return ReadQueenSave(saveBlock, saved);
}

void LoadQueenBehaviour(std::span<const uint8_t> saveBlock) {
    QueenSave s;
    if (ReadQueenSave(saveBlock, s) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    QueenData* q = GetQueenData(block);
    if (q == nullptr) return;
    // Must come before the copying below: the carried index is checked against the list this sets
    // up, and the saved door and player values then replace its fresh ones.
    QueenSetUpLevelObjects();
    QueenLevelObjects& o = QueenObjects();
    q->Mode = s.mode;
    q->Move = s.move;
    q->NextMove = s.nextMove;
    q->PlantedFoot = s.plantedFoot;
    q->FootPosition = s.footPosition;
    q->GoalPoint = s.goalPoint;
    q->MovePhase = s.movePhase;
    q->Wander = s.wander;
    q->DetourActive = s.detourActive;
    q->DetourTimer = s.detourTimer;
    // The carried object must be one the rebuilt list still holds.
    q->HeldAmmo = s.heldAmmo < o.AmmoCount && QueenAmmoBlock(s.heldAmmo) != nullptr ? s.heldAmmo : -1;
    // Fetching and carrying make no sense without an object, so she chooses again. A saved index 3
    // in a level whose list holds 2 becomes -1, and a carrying queen goes to choosing.
    if (q->HeldAmmo == -1 && (q->Mode == kQueenFetching || q->Mode == kQueenCarrying)) q->Mode = kQueenChoosing;
    q->ModeTimer = s.modeTimer;
    q->ChaseWeight = s.chaseWeight;
    q->FetchWeight = s.fetchWeight;
    q->SwipeCooldown = s.swipeCooldown;
    // The upper bound is 131072: a saved 200000 comes back as 131072 and a negative value as 0.
    q->AimMeter = std::clamp(s.aimMeter, 0, 2 << 16);
    q->LastVelocity = s.lastVelocity;
    q->PitExitStarted = s.pitExitStarted;
    q->Activated = s.activated;
    q->GoalUpToDate = s.goalUpToDate;
    q->GoalDistance = s.goalDistance;
    q->TargetClosingSpeed = s.targetClosingSpeed;
    q->GoalDirLocal = s.goalDirLocal;
    q->GoalDir = s.goalDir;
    q->Flags = s.flags;
    q->ZigZagTimer = s.zigZagTimer;
    q->ZigZagSide = s.zigZagSide;
    q->VoiceIsHurt = s.voiceIsHurt;
    q->ClimbStart = s.climbStart;
    q->SwipeStruck = s.swipeStruck;
    o.PlayerBelow = s.playerBelow;
    o.PlayerInLocker = s.playerInLocker;
    o.AirlockTimer = s.airlockTimer;
    o.DoorAOpen = s.doorAOpen;
    o.DoorBOpen = s.doorBOpen;
    o.DoorAStart = s.doorAStart;
    o.DoorBStart = s.doorBStart;
    // When no block bears the saved name, the player becomes the target.
    q->Target = world::FindStrategyBlockByName(&s.targetName);
    if (q->Target == nullptr) q->Target = player::PlayerStrategyBlock();
    block->BehaviourWord1 = s.words[0];
    block->Health = s.words[1];
    block->Armour = s.words[2];
    block->BehaviourWord2 = s.words[3];
    block->DamageFlags = static_cast<uint32_t>(s.words[4]);
    RestoreNPCDynamicsBlock(block, s.dynamics);
    // An empty result leaves the model as it already stands in the level.
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &q->Model);
    // Sequence and section pointers are not saved. They are looked up again by name, after the
    // model has been loaded, and the foot also needs PlantedFoot restored above.
    q->AttackDelta = world::FindDeltaSequence(&q->Model, "attack");
    q->HitDelta = world::FindDeltaSequence(&q->Model, "hit");
    q->FootSection = q->Model.RootSection != nullptr
                         ? world::GetSectionByName(q->Model.RootSection, q->PlantedFoot ? "right foot" : "left foot")
                         : nullptr;
    q->HandSection = q->Model.RootSection != nullptr ? world::GetSectionByName(q->Model.RootSection, "rrrr fing") : nullptr;
    sound::Sound_Load(q->VoiceHandle);
}

}  // namespace kov::npc
