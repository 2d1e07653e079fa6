/*
 * Runs level pieces that are mostly switched by requests: hooks that change objectives or show
 * messages, volumes and timers that hurt actors, and points that restore health. A creator hangs a
 * record on the block and copies the set-up's name to it; request and per-frame functions then
 * work on that record. They reach it through DataOf, which gives null until
 * RegisterHookAndVolumeKinds has run. Loading creates nothing: it finds an existing block by its
 * saved name, so the level's blocks must be set up first.
 */
#include "objects/hooks_and_volumes.h"

#include <algorithm>
#include <new>
#include <vector>

#include "level/setup_records.h"
#include "net/network_game.h"
#include "net/session.h"
#include "objects/explosions.h"
#include "player/message_log.h"
#include "player/mission_objective.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "render/lights.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::BehaviourKind;
using world::StrategyBlock;

constexpr int32_t K(BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}
constexpr int32_t kObjectiveHook = K(BehaviourKind::ObjectiveHook);
constexpr int32_t kMessageHook = K(BehaviourKind::MessageHook);
constexpr int32_t kDamageVolume = K(BehaviourKind::DamageVolume);
constexpr int32_t kDestructTimer = K(BehaviourKind::DestructTimer);
constexpr int32_t kRechargePoint = K(BehaviourKind::RechargePoint);
constexpr shell::Vector3 kDown{0, -shell::kFixedOne, 0};

// Puts a fresh record in BehaviourData. The old pointer is replaced without being freed, and when
// memory runs out it is left as it was.
template <class T>
T* NewData(StrategyBlock* block) {
    void* memory = shell::AllocateMem(sizeof(T));
    if (memory == nullptr) return nullptr;
    T* data = new (memory) T{};
    block->BehaviourData = data;
    return data;
}

// The data of a block of the kind, once the kind's hooks are this file's (until then the block keeps
// its set-up record).
template <class T>
T* DataOf(const StrategyBlock* block, int32_t kind) {
    if (block == nullptr || block->Kind != kind || block->BehaviourData == nullptr) return nullptr;
    const world::BehaviourKindHooks& hooks = world::GetBehaviourKindHooks(kind);
    // Any one of the five functions will do as proof, because the kind has been matched already
    // and each kind here registers one of them.
    const bool ours = hooks.perFrame == DamageVolumeBehaviour || hooks.perFrame == DestructTimerBehaviour ||
                      hooks.perFrame == RechargePointBehaviour || hooks.request == HandleObjectiveHookRequest ||
                      hooks.request == HandleMessageHookRequest;
    return ours ? static_cast<T*>(block->BehaviourData) : nullptr;
}

// The players and the NPCs: the kinds that volumes and timers hurt.
bool IsActorKind(int32_t kind) {
    // Depends on kinds 1 to 11 being actors without a gap; a renumbering of BehaviourKind must
    // keep that true.
    return (kind >= 1 && kind <= 11) || kind == K(BehaviourKind::SentinelBot);
}

// The blocks the lethal passes hit, noted before any is hurt: a kill may make or remove blocks, so the
// passes never walk a table their own damage changes. A block is hit only while it is still the one
// noted (in use, same name and kind); unnamed actors are noted too, which a name-only handle cannot do.
struct ActorNote {
    StrategyBlock* block = nullptr;
    world::SBName name;
    int32_t kind = 0;
};

std::vector<ActorNote> NoteActors(const std::vector<StrategyBlock*>& blocks) {
    std::vector<ActorNote> notes;
    notes.reserve(blocks.size());
    // Name and kind are copied, not referred to, so that they can later be compared with what the
    // block has become.
    for (StrategyBlock* block : blocks) notes.push_back({block, block->Name, block->Kind});
    return notes;
}

void HurtEach(const std::vector<ActorNote>& notes, const player::DamageProfile* profile, int32_t multiplier) {
    for (const ActorNote& note : notes) {
        StrategyBlock* block = note.block;
        // A block removed or reused because of an earlier kill in this pass fails one of these
        // tests and is passed over.
        if (block->InUse == 0 || block->Kind != note.kind || !(block->Name == note.name)) continue;
        player::CauseDamageToObject(block, profile, multiplier, &kDown);
    }
}

// Sideways only the actor's position counts, but vertically its whole height does. An actor at y
// 100 with extents -1200 to 0 spans -1100 to 100, so it meets a box from 0 to 500 though most of
// it is outside. Touching an edge counts as inside.
bool InsideVolume(const DamageVolumeData& volume, const world::DisplayBlock& display) {
    const shell::Vector3& p = display.ObWorld;
    if (p.x < volume.BoxMinimum.x || p.x > volume.BoxMaximum.x) return false;
    if (p.z < volume.BoxMinimum.z || p.z > volume.BoxMaximum.z) return false;
    // Summed in 64 bits, so a position near the limits of 32 bits cannot wrap round.
    const int64_t low = std::max<int64_t>(int64_t{p.y} + display.ObExtents.MinY, volume.BoxMinimum.y);
    const int64_t high = std::min<int64_t>(int64_t{p.y} + display.ObExtents.MaxY, volume.BoxMaximum.y);
    return low <= high;
}

// The module of a recharge point: the one holding the point just below it.
world::Module* ModuleOfPoint(const shell::Vector3& point) {
    shell::Vector3 probe = point;
    probe.y += 10;
    return world::FindModuleContainingPoint(probe, nullptr);
}

// Without a player, or one without dynamics, the result is a default Vector3, so the caller needs
// no test.
shell::Vector3 PlayerPoint() {
    shell::Vector3 at;
    if (StrategyBlock* player = player::PlayerStrategyBlock(); player != nullptr && player->DynPtr != nullptr)
        at = player->DynPtr->Position;
    return at;
}

void WriteWordBlock(StrategyBlock* block, int32_t kind, std::initializer_list<int32_t> words) {
    shell::ByteWriter w;
    // The size counts 20 bytes of header and 4 a word: 24 for one word, 28 for two. The size
    // constants given to the loaders and checkers must match.
    world::WriteStrategyBlockSaveHeader(w, 20 + static_cast<int32_t>(4 * words.size()), kind, block->Name);
    for (int32_t word : words) w.I32(word);
    world::AppendSaveBlock(w);
}

// The saved words of a block of the kind and size, and the block it names; null when the block does
// not fit or names no block of that kind.
template <class T>
T* ReadWordBlock(std::span<const uint8_t> saveBlock, int32_t kind, int32_t size, int32_t* words, int count) {
    // The size is compared both with the header and with the bytes really present before any word
    // is read, so a cut or mislabelled block is turned down whole.
    shell::ByteReader r(saveBlock);
    world::StrategyBlockSaveHeader header;
    if (!world::ReadStrategyBlockSaveHeader(r, header) || header.Size != size ||
        saveBlock.size() != static_cast<size_t>(size) || header.Kind != kind)
        return nullptr;
    for (int i = 0; i < count; ++i) words[i] = r.I32();
    if (!r.Ok()) return nullptr;
    // The name may belong to no block or to one of another kind; DataOf turns both into null.
    return DataOf<T>(world::FindStrategyBlockByName(&header.Name), kind);
}

// Makes the same tests on size and kind as ReadWordBlock but changes nothing and looks up no
// block. Null means the block is acceptable; otherwise the text says what is wrong.
template <int32_t Size, int32_t Kind>
const char* CheckWordBlock(std::span<const uint8_t> saveBlock) {
    shell::ByteReader r(saveBlock);
    world::StrategyBlockSaveHeader header;
    if (!world::ReadStrategyBlockSaveHeader(r, header) || header.Size != Size ||
        saveBlock.size() != static_cast<size_t>(Size) || header.Kind != Kind)
        return "a hook, volume or timer block of the wrong size";
    return nullptr;
}

}  // namespace

// ---- Creators ----

ObjectiveHookData* InitialiseObjectiveHookBehaviour(const level::ObjectiveHookSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* data = NewData<ObjectiveHookData>(block);
    if (data == nullptr) return nullptr;
    // The name is how a saved state finds its way back to this block, so it has to match the
    // set-up's.
    block->Name = setup->Name;
    data->Objective = setup->Objective;
    return data;
}

MessageHookData* InitialiseMessageHookBehaviour(const level::MessageHookSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* data = NewData<MessageHookData>(block);
    if (data == nullptr) return nullptr;
    block->Name = setup->Name;
    // For a message hook the set-up's general value is the number of the text to show.
    data->TextId = setup->HookValue;
    data->Enabled = setup->Enabled;
    return data;
}

DamageVolumeData* InitialiseDamageVolumeBehaviour(const level::DamageVolumeSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* data = NewData<DamageVolumeData>(block);
    if (data == nullptr) return nullptr;
    block->Name = setup->Name;
    // The two corners in either order.
    data->BoxMinimum = {std::min(setup->Corner.x, setup->OppositeCorner.x), std::min(setup->Corner.y, setup->OppositeCorner.y),
                        std::min(setup->Corner.z, setup->OppositeCorner.z)};
    data->BoxMaximum = {std::max(setup->Corner.x, setup->OppositeCorner.x), std::max(setup->Corner.y, setup->OppositeCorner.y),
                        std::max(setup->Corner.z, setup->OppositeCorner.z)};
    // A rate below 0 would heal.
    data->Rate = std::max(0, setup->Damage);
    // Keeps only the two bits known here, whatever else the set-up carries.
    data->Flags = static_cast<uint32_t>(setup->Flags) & (kDamageVolumeActive | kDamageVolumeTouchingOnly);
    return data;
}

DestructTimerData* InitialiseDestructTimerBehaviour(const level::DestructTimerSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* data = NewData<DestructTimerData>(block);
    if (data == nullptr) return nullptr;
    block->Name = setup->Name;
    // Only the time comes from the set-up. Running is changed by requests, by a load and by the
    // timer running out.
    data->TimeLeft = setup->Time;
    return data;
}

RechargePointData* InitialiseRechargePointBehaviour(const level::RechargePointSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* data = NewData<RechargePointData>(block);
    if (data == nullptr) return nullptr;
    block->Name = setup->Name;
    data->Position = setup->Position;
    // Capacity comes first because it is the upper bound for the charge, and it cannot be negative
    // or the clamp would have crossed limits. A charge of 500 with a capacity of 300 starts at
    // 300.
    data->Capacity = std::max(0, setup->Values[0]);
    data->Charge = std::clamp(setup->Values[1], 0, data->Capacity);
    data->Rate = std::max(0, setup->Values[2]);
    // May be null when the modules are not placed yet; the behaviour tries again each frame.
    block->ContainingModule = ModuleOfPoint(data->Position);
    return data;
}

// ---- Hooks ----

void HandleObjectiveHookRequest(StrategyBlock* block, int32_t on, int32_t parameter, StrategyBlock*) {
    ObjectiveHookData* data = DataOf<ObjectiveHookData>(block, kObjectiveHook);
    // Switching a hook off does nothing; an objective's progress is not taken back by a request.
    if (data == nullptr || !on) return;
    // The parameter is a set of bits: 1 reveals, 2 unlocks and 4 holds back completion. So 0 only
    // completes, 3 does all three, and 5 reveals without completing.
    if (parameter & 1) player::RevealObjective(data->Objective);
    if (parameter & 2) player::UnlockObjective(data->Objective);
    if (!(parameter & 4)) player::CompleteObjective(data->Objective);
}

void HandleMessageHookRequest(StrategyBlock* block, int32_t on, int32_t parameter, StrategyBlock*) {
    MessageHookData* data = DataOf<MessageHookData>(block, kMessageHook);
    if (data == nullptr) return;
    // Parameter 1 switches the hook silently, and 2 switches it and shows the text when turned on.
    // Any other value shows the text only if the hook is enabled and the request is on, leaving
    // the switch alone.
    if (parameter == 1) {
        data->Enabled = on;
    } else if (parameter == 2) {
        data->Enabled = on;
        if (on) player::ShowAndLogMessage(data->TextId);
    } else if (data->Enabled && on) {
        player::ShowAndLogMessage(data->TextId);
    }
}

// ---- Damage volumes ----

void DamageVolumeBehaviour(StrategyBlock* block) {
    DamageVolumeData* data = DataOf<DamageVolumeData>(block, kDamageVolume);
    if (data == nullptr || !(data->Flags & kDamageVolumeActive)) return;
    // Victims are gathered first and hurt afterwards, because damage can change the display list
    // being walked here.
    std::vector<StrategyBlock*> inside;
    // Goes through the active display blocks, so an actor without one is not hurt.
    for (int32_t i = 0; i < world::NumActiveDisplayBlocks(); ++i) {
        const world::DisplayBlock* display = world::ActiveDisplayBlock(i);
        StrategyBlock* actor = display != nullptr ? display->SBptr : nullptr;
        if (actor == nullptr || actor->DynPtr == nullptr) continue;
        // Any contact this frame will do, with whatever object; it need not belong to the volume.
        if ((data->Flags & kDamageVolumeTouchingOnly) && actor->DynPtr->CollisionReports == nullptr) continue;
        if (!InsideVolume(*data, *display) || !IsActorKind(actor->Kind)) continue;
        inside.push_back(actor);
    }
    // Leaves before the attacker id is touched when there is no one to hurt.
    if (inside.empty()) return;
    const std::vector<ActorNote> handles = NoteActors(inside);
    // The volume's damage is no player's doing.
    net::GetNetGameData().lastAttackerId = 0;
    // A rate of zero means death at once, not a harmless volume.
    if (data->Rate == 0) {
        HurtEach(handles, &player::LethalDamageProfile(), shell::kFixedOne);
    } else {
        // One profile carries at most 32767; a higher rate goes into the multiplier so it stays positive.
        player::DamageProfile profile;
        // The rate is at least 1 here, so the amount is never zero and can be divided by below.
        profile.Amount3 = static_cast<int16_t>(std::min(data->Rate, kMaxDamageAmount));
        profile.DamageFlags = 0;
        profile.ProfileId = -1;
        // Up to the limit this is just the frame time, which makes the rate the damage per second.
        // A rate of 65534 gives an amount of 32767 and twice the frame time, for the same total.
        const int64_t multiplier = int64_t{shell::FrameTime()} * data->Rate / profile.Amount3;
        HurtEach(handles, &profile, static_cast<int32_t>(std::min<int64_t>(multiplier, INT32_MAX)));
    }
    // Goes back to the local player's id, so damage dealt later is credited as usual.
    net::GetNetGameData().lastAttackerId = net::LocalNetPlayerId();
}

// ---- Destruct timers ----

void DestructTimerBehaviour(StrategyBlock* block) {
    DestructTimerData* data = DataOf<DestructTimerData>(block, kDestructTimer);
    if (data == nullptr || !data->Running) return;
    data->TimeLeft -= shell::FrameTime();
    // Time left of exactly zero sets it off as well.
    if (data->TimeLeft > 0) return;
    shell::Vector3 at = PlayerPoint();
    sound::Sound_Play(kDestructSound, "d", &at);
    MakeExplosion(at, kLargeExplosion);
    // Burning is set apart from the lethal pass below, which also takes in the player.
    if (StrategyBlock* player = player::PlayerStrategyBlock()) player->DamageFlags |= render::kSBDamageOnFire;
    std::vector<StrategyBlock*> actors;
    // The table is fetched after the explosion, so it reflects whatever blocks that made or
    // removed.
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    // Distance plays no part: each active actor in the level is noted, and none is hurt until the
    // walk is over.
    for (int32_t i = 0; i < *table.count; ++i)
        if (IsActorKind(table.entries[i]->Kind)) actors.push_back(table.entries[i]);
    HurtEach(NoteActors(actors), &player::LethalDamageProfile(), shell::kFixedOne);
    // Stops the timer, so the blast does not repeat every frame.
    data->Running = 0;
}

// ---- Recharge points ----

RechargePointData* GetRechargePointDataOf(const StrategyBlock* block) {
    return DataOf<RechargePointData>(block, kRechargePoint);
}

// Picks the NPC data row for the difficulty, with values outside 0 to 3 taken as the nearest: 5
// uses row 21. The table holds whole points, which the shift turns into the 16.16 that player
// health is kept in. A missing row gives 0, and the point then has nothing to add.
int32_t VraskPlayerMaximumHealth(int32_t difficulty) {
    static constexpr int32_t kRows[4] = {12, 15, 18, 21};
    const world::NPCData* row = world::FindNPCData(kRows[std::clamp(difficulty, 0, 3)]);
    return row != nullptr ? row->Health << 16 : 0;
}

void RechargePointBehaviour(StrategyBlock* block) {
    RechargePointData* data = DataOf<RechargePointData>(block, kRechargePoint);
    if (data == nullptr) return;
    // A point set up before the level's modules were placed finds its module now.
    if (block->ContainingModule == nullptr) block->ContainingModule = ModuleOfPoint(data->Position);
    StrategyBlock* player = player::PlayerStrategyBlock();
    // Healing needs a living link to all of these: a player with dynamics, the right species, a
    // visible module and a distance under the reach. The pointer tests come first because the
    // later ones read through them.
    if (player != nullptr && player->DynPtr != nullptr && world::GameState().Species == world::kSpeciesVrask &&
        block->ContainingModule != nullptr && world::ModuleVisibility(block->ContainingModule) != 0 &&
        shell::VectorDistance(player->DynPtr->Position, data->Position) < kRechargeReach) {
        const int32_t maximum = VraskPlayerMaximumHealth(world::GameState().Difficulty);
        // A Vrask above its maximum takes nothing rather than giving health back.
        const int64_t wanted = std::max<int64_t>(0, int64_t{maximum} - player->Health);
        // Gives the smaller of what is missing and what is stored: 30 missing with a charge of 20
        // gives 20 and empties the point.
        const int32_t amount = static_cast<int32_t>(std::min<int64_t>(wanted, data->Charge));
        data->Charge -= amount;
        player->Health += amount;
        // Kept level with the new health, so the status record does not lag behind the gain.
        player::GetPlayerStatus().LastHealth = player->Health;
    }
    // Refilling comes after giving, in the same frame, and goes on whether or not a player is
    // near.
    if (data->Charge < data->Capacity && data->Rate != 0) {
        // The rate is an amount per second, scaled by the frame time. The sum is made in 64 bits
        // and cut to the capacity before it is narrowed.
        const int64_t charge = int64_t{data->Charge} + shell::MultiplyFixed(data->Rate, shell::FrameTime());
        data->Charge = static_cast<int32_t>(std::min<int64_t>(charge, data->Capacity));
    }
}

// ---- Save and load ----

void SaveObjectiveHookBehaviour(StrategyBlock* block) {
    // What is saved is the objective's state, held by the player's objectives; the hook's record
    // only says which one.
    if (const ObjectiveHookData* data = DataOf<ObjectiveHookData>(block, kObjectiveHook))
        WriteWordBlock(block, kObjectiveHook, {player::GetObjectiveState(data->Objective)});
}

int32_t LoadObjectiveHookBehaviour(std::span<const uint8_t> saveBlock) {
    int32_t words[1] = {};
    auto* data = ReadWordBlock<ObjectiveHookData>(saveBlock, kObjectiveHook, kHookSaveSize, words, 1);
    if (data == nullptr) return 0;
    // Sets the state outright, without going through reveal, unlock or complete.
    player::SetObjectiveState(data->Objective, words[0]);
    return 1;
}

void SaveMessageHookBehaviour(StrategyBlock* block) {
    if (const MessageHookData* data = DataOf<MessageHookData>(block, kMessageHook))
        WriteWordBlock(block, kMessageHook, {data->Enabled});
}

int32_t LoadMessageHookBehaviour(std::span<const uint8_t> saveBlock) {
    int32_t words[1] = {};
    auto* data = ReadWordBlock<MessageHookData>(saveBlock, kMessageHook, kHookSaveSize, words, 1);
    if (data == nullptr) return 0;
    data->Enabled = words[0];
    return 1;
}

void SaveDamageVolumeBehaviour(StrategyBlock* block) {
    // Only the active bit can change during play, so it alone is saved.
    if (const DamageVolumeData* data = DataOf<DamageVolumeData>(block, kDamageVolume))
        WriteWordBlock(block, kDamageVolume, {static_cast<int32_t>(data->Flags & kDamageVolumeActive)});
}

int32_t LoadDamageVolumeBehaviour(std::span<const uint8_t> saveBlock) {
    int32_t words[1] = {};
    auto* data = ReadWordBlock<DamageVolumeData>(saveBlock, kDamageVolume, kHookSaveSize, words, 1);
    if (data == nullptr) return 0;
    // Takes the active bit from the save and keeps the others, so the touching-only choice still
    // comes from the level set-up.
    data->Flags = (data->Flags & ~kDamageVolumeActive) | (static_cast<uint32_t>(words[0]) & kDamageVolumeActive);
    return 1;
}

void SaveDestructTimerBehaviour(StrategyBlock* block) {
    // The order of the two words is the one LoadDestructTimerBehaviour reads them in.
    if (const DestructTimerData* data = DataOf<DestructTimerData>(block, kDestructTimer))
        WriteWordBlock(block, kDestructTimer, {data->TimeLeft, data->Running});
}

int32_t LoadDestructTimerBehaviour(std::span<const uint8_t> saveBlock) {
    int32_t words[2] = {};
    auto* data = ReadWordBlock<DestructTimerData>(saveBlock, kDestructTimer, kDestructTimerSaveSize, words, 2);
    if (data == nullptr) return 0;
    data->TimeLeft = words[0];
    // Any saved value but zero becomes 1, the same form a request leaves.
    data->Running = words[1] != 0 ? 1 : 0;
    return 1;
}

// Fills in one set of hooks for each of the five kinds. Until this has run, DataOf gives null for
// their blocks, so even a correctly built record stays out of reach.
void RegisterHookAndVolumeKinds() {
    world::BehaviourKindHooks objective;
    objective.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseObjectiveHookBehaviour(static_cast<const level::ObjectiveHookSetup*>(setup), b);
    };
    objective.request = HandleObjectiveHookRequest;
    // Removing the hook resets its objective, so the state does not outlive the block.
    objective.tearDown = [](StrategyBlock* b) {
        if (ObjectiveHookData* data = DataOf<ObjectiveHookData>(b, kObjectiveHook)) player::ResetObjective(data->Objective);
    };
    objective.save = SaveObjectiveHookBehaviour;
    // The loader's result says whether a block took the state; the hook has no use for it and
    // drops it.
    objective.load = [](std::span<const uint8_t> s) { LoadObjectiveHookBehaviour(s); };
    objective.checkSave = CheckWordBlock<kHookSaveSize, kObjectiveHook>;
    world::RegisterBehaviourKindHooks(kObjectiveHook, objective);

    world::BehaviourKindHooks message;
    message.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseMessageHookBehaviour(static_cast<const level::MessageHookSetup*>(setup), b);
    };
    message.request = HandleMessageHookRequest;
    message.save = SaveMessageHookBehaviour;
    message.load = [](std::span<const uint8_t> s) { LoadMessageHookBehaviour(s); };
    message.checkSave = CheckWordBlock<kHookSaveSize, kMessageHook>;
    world::RegisterBehaviourKindHooks(kMessageHook, message);

    world::BehaviourKindHooks volume;
    volume.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseDamageVolumeBehaviour(static_cast<const level::DamageVolumeSetup*>(setup), b);
    };
    volume.perFrame = DamageVolumeBehaviour;
    // Changes the active bit alone and ignores the parameter.
    volume.request = [](StrategyBlock* b, int32_t on, int32_t, StrategyBlock*) {
        if (DamageVolumeData* data = DataOf<DamageVolumeData>(b, kDamageVolume))
            data->Flags = on ? (data->Flags | kDamageVolumeActive) : (data->Flags & ~kDamageVolumeActive);
    };
    volume.save = SaveDamageVolumeBehaviour;
    volume.load = [](std::span<const uint8_t> s) { LoadDamageVolumeBehaviour(s); };
    volume.checkSave = CheckWordBlock<kHookSaveSize, kDamageVolume>;
    world::RegisterBehaviourKindHooks(kDamageVolume, volume);

    world::BehaviourKindHooks timer;
    timer.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseDestructTimerBehaviour(static_cast<const level::DestructTimerSetup*>(setup), b);
    };
    timer.perFrame = DestructTimerBehaviour;
    // Stopping keeps the time left, so a later start resumes the count instead of beginning again.
    timer.request = [](StrategyBlock* b, int32_t on, int32_t, StrategyBlock*) {
        if (DestructTimerData* data = DataOf<DestructTimerData>(b, kDestructTimer)) data->Running = on ? 1 : 0;
    };
    timer.save = SaveDestructTimerBehaviour;
    timer.load = [](std::span<const uint8_t> s) { LoadDestructTimerBehaviour(s); };
    timer.checkSave = CheckWordBlock<kDestructTimerSaveSize, kDestructTimer>;
    world::RegisterBehaviourKindHooks(kDestructTimer, timer);

    // A recharge point has no request hook, so it works from the time it is created, and its
    // charge has no save hook.
    world::BehaviourKindHooks recharge;
    recharge.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseRechargePointBehaviour(static_cast<const level::RechargePointSetup*>(setup), b);
    };
    recharge.perFrame = RechargePointBehaviour;
    world::RegisterBehaviourKindHooks(kRechargePoint, recharge);
}

}  // namespace kov::objects
