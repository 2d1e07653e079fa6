/*
 * Runs two kinds of door, each a two-shape morph bound to a doorway module: playing the morph
 * backward opens the door, playing it forward shuts it. Creation builds the record and morph and
 * binds them, requests are only noted in the record, and the per-frame update advances the morph
 * before moving the door through shut, opening, open and shutting. A lift door remembers the last
 * state asked for, while a switch door takes requests for a single update, shuts itself on a timer
 * and may be interlocked with a partner. The module's door-open flag stays set from the start of
 * opening until shutting has finished. Both kinds share one save layout and its decoder.
 */
#include "objects/lift_doors.h"

#include <new>

#include "level/setup_records.h"
#include "player/game_input.h"
#include "shell/core/bytes.h"
#include "shell/core/dx_log.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/save_stream.h"
#include "world/world_objects.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kLiftDoorKind = static_cast<int32_t>(world::BehaviourKind::LiftDoor);
constexpr int32_t kSwitchDoorKind = static_cast<int32_t>(world::BehaviourKind::SwitchDoor);
// Fixed point with 16 fraction bits: this is 16.0, sixteen times the switch door's opening speed
// of 1.0 and eight times its shutting speed of 2.0.
constexpr int32_t kFastSpeed = 16 << 16;  // off screen, or the first frame's jump to an end
constexpr int32_t kSwitchDoorOpeningSpeed = 1 << 16;
constexpr int32_t kSwitchDoorShuttingSpeed = 2 << 16;

// Gives a record with its default member values, or null when memory runs out. The creators
// release it with DeallocateMem, which runs no destructor, so T must not own anything that needs
// one.
template <typename T>
T* AllocateRecord() {
    void* memory = shell::AllocateMem(sizeof(T));
    return memory != nullptr ? new (memory) T{} : nullptr;
}

// Null for a door that found no doorway; the per-frame updates test for that before they touch the
// module.
world::Module* Doorway(const StrategyBlock* block) {
    return static_cast<world::Module*>(block->OwnerModule);
}

// A missing morph never counts as finished, so a door without one stays in its moving state.
bool Finished(const world::MorphController* morph) {
    return morph != nullptr && (morph->Flags & world::kMorphStopped);
}

// Tests the volume of the whole module, not just the space the door leaf sweeps.
bool DoorwayOccupied(const world::Module& module) {
    return player::IsAnyObjectInVolume(player::VolumeBoxOfModule(module));
}

// Binds the door to its doorway and the doorway's map block to the morph; false, with a log line, when
// the level has no module of that name (the door then stays inert).
bool BindToDoorway(StrategyBlock* block, const world::ModuleReference& name, world::MorphController* morph,
                   const char* kindName) {
    world::Module* module = world::FindModuleByName(name, world::CurrentModuleList());
    if (module == nullptr) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        // The name's four bytes are joined lowest first: 1, 2, 0, 0 gives 1 + 2 * 256 = 513. The
        // top byte is widened to unsigned first so that shifting it by 24 cannot run into the sign
        // bit of an int.
        const uint32_t number = name.bytes[0] | (name.bytes[1] << 8) | (name.bytes[2] << 16) | (uint32_t{name.bytes[3]} << 24);
        shell::LogDxFormatted("%s names a doorway the level does not have (module %u): it will not move\n", kindName,
                              number);
        return false;
    }
    world::BindStrategyBlockToModule(block, module);
    block->MorphCtrl = morph;
    // The map block needs the morph header as well as the strategy block needing the controller; a
    // module without a map block simply goes without.
    if (module->MapBlockPtr != nullptr) module->MapBlockPtr->MorphHeader = morph->Header;
    return true;
}

// ---- Lift doors ----

void StartLiftDoorSounds(LiftDoorData& door, const world::Module& module) {
    // A held handle means the door is already moving, so a door that reverses halfway keeps its
    // running sound and does not play the start sound again.
    if (door.SoundHandle != sound::kNoSound) return;
    sound::Sound_Play(world::kDoorStartSound, "d", &module.Position);
    sound::Sound_Play(world::kDoorMoveSound, "del", &module.Position, &door.SoundHandle);
}

// The stop sound plays even when no moving sound is held, unlike the switch door's version, which
// then stays silent.
void StopLiftDoorSounds(LiftDoorData& door, const world::Module& module) {
    sound::Sound_Play(world::kDoorStopSound, "d", &module.Position);
    if (door.SoundHandle != sound::kNoSound) sound::Sound_Stop(door.SoundHandle);
}

// Serves both a shut door and one reversed while shutting. RequestedState is left alone, so a door
// reversed by an obstruction while shut is still requested opens fully, then starts shutting again
// on the next update.
void OpenLiftDoor(LiftDoorData& door, world::Module& module) {
    StartLiftDoorSounds(door, module);
    world::PlayMorphBackward(door.Morph, door.OpeningSpeed);
    door.State = kDoorStateOpening;
    module.Flags |= world::kModuleDoorOpen;
}

// Only records the wish. The update reads it while the door stands open or shut, so a request made
// during travel waits for the end of that travel, and the latest one wins.
void RequestLiftDoor(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    if (auto* door = static_cast<LiftDoorData*>(block->BehaviourData))
        door->RequestedState = on ? kDoorStateOpen : kDoorStateShut;
}

// A lift door counts as on from the moment it starts to open until it is fully shut; a switch door
// counts only while fully open.
int32_t IsLiftDoorOn(StrategyBlock* block) {
    const auto* door = static_cast<const LiftDoorData*>(block->BehaviourData);
    return door != nullptr && door->State != kDoorStateShut ? 1 : 0;
}

void TearDownLiftDoor(StrategyBlock* block) {
    auto* door = static_cast<LiftDoorData*>(block->BehaviourData);
    if (door == nullptr) return;
    sound::Sound_Stop(door->SoundHandle);
    world::FreeTwoShapeMorph(door->Morph, block);
    // Cleared so that a later save or update finds no morph instead of a freed one.
    door->Morph = nullptr;
}

// ---- Switch doors ----

void StartSwitchDoorSounds(SwitchDoorData& door, const world::Module& module) {
    if (door.SoundHandle != sound::kNoSound) return;
    sound::Sound_Play(world::kDoorStartSound, "dp", &module.Position, door.Pitch);
    sound::Sound_Play(world::kDoorMoveSound, "delp", &module.Position, &door.SoundHandle, door.Pitch);
}

void StopSwitchDoorSounds(SwitchDoorData& door, const world::Module& module) {
    if (door.SoundHandle == sound::kNoSound) return;
    sound::Sound_Play(world::kDoorStopSound, "dp", &module.Position, door.Pitch);
    sound::Sound_Stop(door.SoundHandle);
}

// Unlocked without a partner, or while the partner's state word (the word after its kind) reads shut.
bool SwitchDoorUnlocked(const SwitchDoorData& door) {
    if (door.Interlock == nullptr) return true;
    // The partner's record is read as plain 32-bit words without checking its kind, so any record
    // used as a partner must keep its state as the second word. A partner with no record keeps
    // this door locked.
    const auto* words = static_cast<const int32_t*>(door.Interlock->BehaviourData);
    return words != nullptr && words[1] == kDoorStateShut;
}

// Requests gather as bits until the next update, so an open and a shut request can both be
// pending; the door's state then decides which one counts.
void RequestSwitchDoor(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    if (auto* door = static_cast<SwitchDoorData*>(block->BehaviourData))
        door->Requests |= on ? kSwitchDoorOpenRequested : kSwitchDoorShutRequested;
}

int32_t IsSwitchDoorOn(StrategyBlock* block) {
    const auto* door = static_cast<const SwitchDoorData*>(block->BehaviourData);
    return door != nullptr && door->State == kDoorStateOpen ? 1 : 0;
}

// Creation keeps only the partner's name, and the pointer is looked up here. A null name, or one
// that no block carries, leaves the door without an interlock.
void ResolveSwitchDoorLinks(StrategyBlock* block) {
    auto* door = static_cast<SwitchDoorData*>(block->BehaviourData);
    if (door == nullptr) return;
    door->Interlock = door->InterlockName.IsNull() ? nullptr : world::FindStrategyBlockByName(&door->InterlockName);
}

void TearDownSwitchDoor(StrategyBlock* block) {
    auto* door = static_cast<SwitchDoorData*>(block->BehaviourData);
    if (door == nullptr) return;
    sound::Sound_Stop(door->SoundHandle);
    world::FreeTwoShapeMorph(door->Morph, block);
    door->Morph = nullptr;
}

// ---- Save blocks ----

struct DoorSave {
    world::StrategyBlockSaveHeader header;
    int32_t state = 0;
    int32_t second = 0;  // lift door: requested state; switch door: open timer
    int32_t requests = 0;
    int32_t morphTime = 0;
    uint32_t morphFlags = 0;
    int32_t morphSpeed = 0;
};

// The order of fields here must match ReadDoorBlock. A lift door writes five words after the
// header, 20 bytes, and a switch door six, 24 bytes, because only it has requests; the size
// constant passed in must agree.
[[gnu::noinline]] void WriteDoorBlock(shell::ByteWriter& w, const StrategyBlock& block, int32_t size, int32_t kind,
                                      const DoorSave& fields) {
    world::WriteStrategyBlockSaveHeader(w, size, kind, block.Name);
    w.I32(fields.state);
    w.I32(fields.second);
    if (kind == kSwitchDoorKind) w.I32(fields.requests);
    w.I32(fields.morphTime);
    w.U32(fields.morphFlags);
    w.I32(fields.morphSpeed);
}

// The block decoded; null when it is one the load takes, else why not.
const char* ReadDoorBlock(std::span<const uint8_t> bytes, int32_t size, int32_t kind, DoorSave& out) {
    shell::ByteReader r(bytes);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header)) return "a door block too short for its header";
    out.state = r.I32();
    out.second = r.I32();
    if (kind == kSwitchDoorKind) out.requests = r.I32();
    out.morphTime = r.I32();
    out.morphFlags = r.U32();
    out.morphSpeed = r.I32();
    // One check after all the reads covers a block that ends early. The caller must not use the
    // decoded fields unless the result is null.
    if (!r.Ok() || out.header.Size != size || out.header.Kind != kind) return "a door block of another size or kind";
    // Relies on opening being the lowest state value and shutting and open lying between it and
    // shut.
    if (out.state < kDoorStateOpening || out.state > kDoorStateShut) return "a door block with a state doors do not have";
    return nullptr;
}

// Replaces the jump to an end that creation started, so a door saved in mid-travel carries on from
// the same point, in the same direction and at the same speed.
void RestoreMorph(world::MorphController* morph, const DoorSave& saved) {
    if (morph == nullptr) return;
    morph->Position = saved.morphTime;
    morph->Flags = saved.morphFlags;
    morph->Speed = saved.morphSpeed;
}

}  // namespace

// ---- Lift doors ----

LiftDoorData* InitialiseLiftDoorBehaviour(const level::LiftDoorSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* door = AllocateRecord<LiftDoorData>();
    world::MorphController* morph = world::MakeTwoShapeMorph(setup->ShapeIndex, setup->MorphNumber);
    // Either allocation can fail alone, so whichever succeeded is released. The block is not
    // touched before this point and gets neither name nor morph on failure.
    if (door == nullptr || morph == nullptr) {
        if (door != nullptr) shell::DeallocateMem(door);
        world::FreeTwoShapeMorph(morph, nullptr);
        return nullptr;
    }
    block->Name = setup->Name;
    door->Morph = morph;
    door->State = door->RequestedState = setup->InitialState;
    door->OpeningSpeed = setup->OpeningSpeed;
    door->ShuttingSpeed = setup->ClosingSpeed;
    // The record is still returned, so the block can be requested and saved by name although its
    // update does nothing without a module.
    if (!BindToDoorway(block, setup->ModuleName, morph, "a lift door")) return door;
    // The first frame takes the morph to the end the door stands at.
    if (door->State == kDoorStateOpen) {
        world::PlayMorphBackward(morph, kFastSpeed);
    } else {
        morph->Position = 1;
        world::PlayMorphForward(morph, kFastSpeed);
    }
    // Set even for a door that starts shut; its first update in the shut state clears it again.
    Doorway(block)->Flags |= world::kModuleDoorOpen;
    return door;
}

void LiftDoorBehaviour(StrategyBlock* block) {
    if (block == nullptr) return;
    auto* door = static_cast<LiftDoorData*>(block->BehaviourData);
    world::Module* module = Doorway(block);
    if (door == nullptr || module == nullptr) return;
    // Advanced before the state is looked at, so an arrival at either end is noticed in the same
    // frame.
    world::UpdateMorphController(door->Morph);
    switch (door->State) {
        case kDoorStateOpening:
            module->Flags |= world::kModuleDoorOpen;
            if (Finished(door->Morph)) {
                StopLiftDoorSounds(*door, *module);
                door->State = kDoorStateOpen;
            }
            break;
        case kDoorStateShutting:
            // Arrival is tested before obstruction: once the morph has reached the shut end the
            // door counts as shut, even with something in the doorway. The switch door tests in
            // the other order.
            if (Finished(door->Morph)) {
                StopLiftDoorSounds(*door, *module);
                door->State = kDoorStateShut;
                module->Flags &= ~world::kModuleDoorOpen;
            } else if (DoorwayOccupied(*module)) {
                OpenLiftDoor(*door, *module);
            }
            break;
        case kDoorStateOpen:
            module->Flags |= world::kModuleDoorOpen;
            if (door->RequestedState == kDoorStateShut) {
                StartLiftDoorSounds(*door, *module);
                world::PlayMorphForward(door->Morph, door->ShuttingSpeed);
                door->State = kDoorStateShutting;
            }
            break;
        case kDoorStateShut:
            module->Flags &= ~world::kModuleDoorOpen;
            if (door->RequestedState == kDoorStateOpen) OpenLiftDoor(*door, *module);
            break;
        default:
            break;
    }
}

void SaveLiftDoorBehaviour(StrategyBlock* block) {
    if (block == nullptr || block->Kind != kLiftDoorKind) return;
    const auto* door = static_cast<const LiftDoorData*>(block->BehaviourData);
    if (door == nullptr) return;
    // Stands in when the door has no morph, so the block keeps its fixed size.
    const world::MorphController empty;
    const world::MorphController& morph = door->Morph != nullptr ? *door->Morph : empty;
    shell::ByteWriter w;
    WriteDoorBlock(w, *block, kLiftDoorSaveSize, kLiftDoorKind,
                   DoorSave{{}, door->State, door->RequestedState, 0, morph.Position, morph.Flags, morph.Speed});
    world::AppendSaveBlock(w);
    // The moving sound is not part of the door block. Saving and loading both handle it last,
    // after the door's own fields, and the two must stay in step.
    sound::Sound_Save(door->SoundHandle);
}

void LoadLiftDoorBehaviour(std::span<const uint8_t> saveBlock) {
    DoorSave saved;
    // Nothing is changed unless the block decodes and names an existing lift door; loading
    // restores a door the level has already made and never creates one.
    if (ReadDoorBlock(saveBlock, kLiftDoorSaveSize, kLiftDoorKind, saved) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&saved.header.Name);
    if (block == nullptr || block->Kind != kLiftDoorKind || block->BehaviourData == nullptr) return;
    auto* door = static_cast<LiftDoorData*>(block->BehaviourData);
    door->State = saved.state;
    // A request can only be open or shut, so any other saved value is taken as shut.
    door->RequestedState = saved.second == kDoorStateOpen ? kDoorStateOpen : kDoorStateShut;
    RestoreMorph(door->Morph, saved);
    sound::Sound_Load(door->SoundHandle);
}

// ---- Switch doors ----

SwitchDoorData* InitialiseSwitchDoorBehaviour(const level::SwitchDoorSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* door = AllocateRecord<SwitchDoorData>();
    world::MorphController* morph = world::MakeTwoShapeMorph(setup->ShapeIndex, setup->MorphNumber);
    if (door == nullptr || morph == nullptr) {
        if (door != nullptr) shell::DeallocateMem(door);
        world::FreeTwoShapeMorph(morph, nullptr);
        return nullptr;
    }
    block->Name = setup->Name;
    door->Morph = morph;
    // Kept as a name until ResolveSwitchDoorLinks turns it into a pointer.
    door->InterlockName = world::SBName::FromHalves(setup->Values[0], setup->Values[1]);
    door->Pitch = world::ProximityDoorPitch(setup->MorphNumber);
    if (!BindToDoorway(block, setup->ModuleName, morph, "a switch door")) return door;
    // The setup gives no starting state here, unlike a lift door's: the morph is sent to the shut
    // end and the doorway flag is cleared at once.
    world::PlayMorphForward(morph, kFastSpeed);
    Doorway(block)->Flags &= ~world::kModuleDoorOpen;
    return door;
}

void SwitchDoorBehaviour(StrategyBlock* block) {
    if (block == nullptr) return;
    auto* door = static_cast<SwitchDoorData*>(block->BehaviourData);
    world::Module* module = Doorway(block);
    if (door == nullptr || module == nullptr) return;
    world::UpdateMorphController(door->Morph);
    // A door without a display block moves at the fast speed. The speed is chosen when a movement
    // starts, so a door that comes into view halfway keeps the one it set out with.
    const bool shown = block->DisplayPtr != nullptr;
    const int32_t openingSpeed = shown ? kSwitchDoorOpeningSpeed : kFastSpeed;
    const int32_t shuttingSpeed = shown ? kSwitchDoorShuttingSpeed : kFastSpeed;
    switch (door->State) {
        case kDoorStateOpening:
            if ((door->Requests & kSwitchDoorShutRequested) && !DoorwayOccupied(*module)) {
                world::PlayMorphForward(door->Morph, shuttingSpeed);
                door->State = kDoorStateShutting;
                door->Requests = 0;
                // Leaves before the arrival test, which would otherwise look at a morph just sent
                // the other way. Requests are cleared by hand because the common clearing at the
                // end is skipped.
                return;
            }
            if (Finished(door->Morph)) {
                door->State = kDoorStateOpen;
                door->OpenTimer = kSwitchDoorOpenTime;
                StopSwitchDoorSounds(*door, *module);
            }
            break;
        case kDoorStateShutting:
            // Reversing does not ask the interlock, which matters only when leaving the shut
            // state. Until this door reads shut, a switch door that names it as partner cannot
            // start to open.
            if ((door->Requests & kSwitchDoorOpenRequested) || DoorwayOccupied(*module)) {
                world::PlayMorphBackward(door->Morph, openingSpeed);
                door->State = kDoorStateOpening;
                StartSwitchDoorSounds(*door, *module);
            } else if (Finished(door->Morph)) {
                door->State = kDoorStateShut;
                module->Flags &= ~world::kModuleDoorOpen;
                StopSwitchDoorSounds(*door, *module);
            }
            break;
        case kDoorStateOpen:
            // Ends the wait at once, so a clear doorway starts shutting in this same update. An
            // open request here does not restart the timer.
            if (door->Requests & kSwitchDoorShutRequested) door->OpenTimer = 0;
            if (door->OpenTimer > 0) {
                door->OpenTimer -= shell::FrameTime();
                // With 4096 left and a frame of 6553 the timer would reach -2457 and is held at 0;
                // shutting can then start on the next update. While the doorway is occupied the
                // test is repeated each frame.
                if (door->OpenTimer < 0) door->OpenTimer = 0;
            } else if (!DoorwayOccupied(*module)) {
                world::PlayMorphForward(door->Morph, shuttingSpeed);
                door->State = kDoorStateShutting;
                StartSwitchDoorSounds(*door, *module);
            }
            break;
        case kDoorStateShut:
            // A request refused by the interlock is not kept: it is cleared below and has to be
            // made again once the partner is shut.
            if ((door->Requests & kSwitchDoorOpenRequested) && SwitchDoorUnlocked(*door)) {
                world::PlayMorphBackward(door->Morph, openingSpeed);
                door->State = kDoorStateOpening;
                module->Flags |= world::kModuleDoorOpen;
                StartSwitchDoorSounds(*door, *module);
            }
            break;
        default:
            break;
    }
    // Requests last for one update, whether or not the current state had a use for them.
    door->Requests = 0;
}

void SaveSwitchDoorBehaviour(StrategyBlock* block) {
    if (block == nullptr || block->Kind != kSwitchDoorKind) return;
    const auto* door = static_cast<const SwitchDoorData*>(block->BehaviourData);
    if (door == nullptr) return;
    const world::MorphController empty;
    const world::MorphController& morph = door->Morph != nullptr ? *door->Morph : empty;
    shell::ByteWriter w;
    // The shared record's second field carries the open timer here, where a lift door puts its
    // requested state. Only the two low request bits are kept, and the load applies the same mask.
    WriteDoorBlock(w, *block, kSwitchDoorSaveSize, kSwitchDoorKind,
                   DoorSave{{}, door->State, door->OpenTimer, static_cast<int32_t>(door->Requests & 3), morph.Position,
                            morph.Flags, morph.Speed});
    world::AppendSaveBlock(w);
    sound::Sound_Save(door->SoundHandle);
}

void LoadSwitchDoorBehaviour(std::span<const uint8_t> saveBlock) {
    DoorSave saved;
    if (ReadDoorBlock(saveBlock, kSwitchDoorSaveSize, kSwitchDoorKind, saved) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&saved.header.Name);
    if (block == nullptr || block->Kind != kSwitchDoorKind || block->BehaviourData == nullptr) return;
    auto* door = static_cast<SwitchDoorData*>(block->BehaviourData);
    // The interlock is not in the save block, so the link already resolved for this door stays in
    // place.
    door->State = saved.state;
    door->OpenTimer = saved.second;
    door->Requests = static_cast<uint32_t>(saved.requests) & 3u;
    RestoreMorph(door->Morph, saved);
    sound::Sound_Load(door->SoundHandle);
}

void RegisterLiftDoorKinds() {
    world::BehaviourKindHooks lift;
    // The dispatch passes the block first and the setup untyped; the adapter swaps the order and
    // restores the type. The creator returns the record without storing it in the block.
    lift.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseLiftDoorBehaviour(static_cast<const level::LiftDoorSetup*>(setup), b);
    };
    lift.perFrame = LiftDoorBehaviour;
    lift.request = RequestLiftDoor;
    lift.isOn = IsLiftDoorOn;
    lift.tearDown = TearDownLiftDoor;
    lift.save = SaveLiftDoorBehaviour;
    lift.load = LoadLiftDoorBehaviour;
    // Runs the same decoder as the load but discards the fields, so a block can be checked without
    // changing a door.
    lift.checkSave = [](std::span<const uint8_t> bytes) {
        DoorSave saved;
        return ReadDoorBlock(bytes, kLiftDoorSaveSize, kLiftDoorKind, saved);
    };
    world::RegisterBehaviourKindHooks(kLiftDoorKind, lift);

    world::BehaviourKindHooks sw;
    sw.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseSwitchDoorBehaviour(static_cast<const level::SwitchDoorSetup*>(setup), b);
    };
    // Only switch doors register this hook, since lift doors have no partner to look up.
    sw.resolveLinks = ResolveSwitchDoorLinks;
    sw.perFrame = SwitchDoorBehaviour;
    sw.request = RequestSwitchDoor;
    sw.isOn = IsSwitchDoorOn;
    sw.tearDown = TearDownSwitchDoor;
    sw.save = SaveSwitchDoorBehaviour;
    sw.load = LoadSwitchDoorBehaviour;
    sw.checkSave = [](std::span<const uint8_t> bytes) {
        DoorSave saved;
        return ReadDoorBlock(bytes, kSwitchDoorSaveSize, kSwitchDoorKind, saved);
    };
    world::RegisterBehaviourKindHooks(kSwitchDoorKind, sw);
}

}  // namespace kov::objects
