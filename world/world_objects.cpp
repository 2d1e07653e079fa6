/*
 * Runs three kinds of placed level object: doors that open for nearby actors, objects with
 * animated surfaces, and usable objects. RegisterWorldObjectKinds hands their functions to the
 * behaviour table, and from there creation builds a heap record for a block, the per-frame
 * function works on it, and tear-down releases what the record owns. A door is a state machine
 * driving a two-shape morph, whose pointers are shared between the door record, the strategy
 * block, its display block and the module's map block, so they must be cleared together before the
 * morph is freed. Door saves are fixed-size records matched to existing blocks by name.
 */
#include "world/world_objects.h"

#include <new>

#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/kind_set.h"
#include "world/near_far.h"
#include "world/polygon_walk.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::world {
namespace {

constexpr int32_t kDoorKind = static_cast<int32_t>(BehaviourKind::ProximityDoor);

// Pitch: shapes whose three largest extents sum below this are not lowered; at kPitchCap they are
// lowered the most.
constexpr int32_t kPitchThreshold = 3000;
// The sum is clamped here, so the pitch shift bottoms out at (3000 - 8000) >> 4 = -313.
constexpr int32_t kPitchCap = 8000;

// AllocateMem gives raw bytes, so the record is constructed in place to get its member defaults.
// Callers must handle null.
template <typename T>
T* AllocateRecord() {
    void* memory = shell::AllocateMem(sizeof(T));
    return memory != nullptr ? new (memory) T{} : nullptr;
}

// Runs no destructor: anything a record points to must be released before the record itself. Null
// is accepted, which lets the creators clean up after a partial failure without testing each
// pointer.
void FreeRecord(void* record) {
    if (record != nullptr) shell::DeallocateMem(record);
}

// Counts openings that began from the closed state; a closing door that reverses is not counted
// again.
struct WorldObjectsState {
    int32_t doorOpenings = 0;
};

WorldObjectsState& State() {
    static WorldObjectsState state;
    return state;
}

// Door blocks are bound to a Module, not a placement record, so the cast holds for this kind. Null
// when creation found no module.
Module* DoorModule(const StrategyBlock* block) {
    return static_cast<Module*>(block->OwnerModule);
}

// The kinds whose movers open doors.
const KindSet kDoorOpeners{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 23,
                           27, 29, 33, 34, 40, 41, 43, 44, 57, 69, 72, 73};

bool IsMarineKind(int32_t kind) {
    return kind == static_cast<int32_t>(BehaviourKind::MarineNPC) ||
           kind == static_cast<int32_t>(BehaviourKind::MarineNPCAlt);
}

// Strictly between the two bounds, in 64 bits.
bool Between(int64_t low, int32_t value, int64_t high) {
    return value > low && value < high;
}

// The module's own y range with x and z within reach of its position, or its whole box widened.
bool InDoorZone(const Module& module, const shell::Vector3& p) {
    const shell::Vector3& o = module.Position;
    // A box door widens the module's extents on all three axes, height included. The other form
    // ignores the x and z extents and tests a square around the module's position, so an actor on
    // a diagonal can be further off than kDoorReach and still count.
    if (module.Flags & kModuleDoorZoneIsBox) {
        const int64_t m = kDoorBoxMargin;
        return Between(o.x + int64_t{module.MinX} - m, p.x, o.x + int64_t{module.MaxX} + m) &&
               Between(o.y + int64_t{module.MinY} - m, p.y, o.y + int64_t{module.MaxY} + m) &&
               Between(o.z + int64_t{module.MinZ} - m, p.z, o.z + int64_t{module.MaxZ} + m);
    }
    return Between(o.y + int64_t{module.MinY}, p.y, o.y + int64_t{module.MaxY}) &&
           Between(o.x - int64_t{kDoorReach}, p.x, o.x + int64_t{kDoorReach}) &&
           Between(o.z - int64_t{kDoorReach}, p.z, o.z + int64_t{kDoorReach});
}

// Only the moving sound is given the door's SoundHandle, because it has to be stopped later; the
// start and stop sounds are played without keeping a handle.
void PlayDoorSound(ProximityDoorData& door, const Module& module, int32_t sound) {
    const bool marine = (door.Flags & kDoorMarineSounds) != 0;
    const shell::Vector3* at = &module.Position;
    if (sound == kDoorMoveSound) {
        sound::Sound_Play(sound, marine ? "delpm" : "delp", at, &door.SoundHandle, door.Pitch);
    } else {
        sound::Sound_Play(sound, marine ? "dpm" : "dp", at, door.Pitch);
    }
}

void StartDoorSounds(ProximityDoorData& door, const Module& module) {
    PlayDoorSound(door, module, kDoorStartSound);
    PlayDoorSound(door, module, kDoorMoveSound);
}

void StopDoorSounds(ProximityDoorData& door, const Module& module) {
    // No handle means no moving sound was started, as with a door that moved undrawn, so the stop
    // sound is left out as well.
    if (door.SoundHandle == sound::kNoSound) return;
    PlayDoorSound(door, module, kDoorStopSound);
    sound::Sound_Stop(door.SoundHandle);
}

// A door without a morph does not count as stopped, so it would stay in its opening or closing
// state.
bool MorphStopped(const ProximityDoorData& door) {
    return door.Morph != nullptr && (door.Morph->Flags & kMorphStopped);
}


// Releases what the door owns but not the door record itself. The block is passed on so that every
// pointer to the morph is cleared, and the null Morph makes a second call skip the freeing.
void TearDownProximityDoor(StrategyBlock* block) {
    auto* door = static_cast<ProximityDoorData*>(block->BehaviourData);
    if (door == nullptr) return;
    sound::Sound_Stop(door->SoundHandle);
    FreeTwoShapeMorph(door->Morph, block);
    door->Morph = nullptr;
}

// A request changes the lock, not the state: on unlocks, and the door then waits for an actor or
// an open request. Off locks, which also makes an open door start to close.
void RequestProximityDoor(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    if (auto* door = static_cast<ProximityDoorData*>(block->BehaviourData)) door->Locked = on ? 0 : 1;
}

int32_t IsProximityDoorOpen(StrategyBlock* block) {
    const auto* door = static_cast<const ProximityDoorData*>(block->BehaviourData);
    // A door still opening or closing reports 0.
    return door != nullptr && door->State == kDoorOpen ? 1 : 0;
}

void TearDownAnimatedTextureObject(StrategyBlock* block) {
    auto* data = static_cast<AnimatedTextureObjectData*>(block->BehaviourData);
    if (data == nullptr) return;
    // The display block only borrows the list, so its pointer is cleared before the list is freed,
    // and only if it still holds this one.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == data->TxAnimList)
        block->DisplayPtr->ObTxAnimList = nullptr;
    FreeShapeTxAnimList(data->TxAnimList);
    data->TxAnimList = nullptr;
}

}  // namespace

// ---- Two-shape morphs ----

MorphController* MakeTwoShapeMorph(int32_t firstShape, int32_t secondShape) {
    auto* morph = AllocateRecord<MorphController>();
    auto* table = AllocateRecord<MorphFrameTable>();
    auto* pair = AllocateRecord<MorphFrame>();
    // All three records are tried before the test, so one branch covers every combination of
    // failures.
    if (morph == nullptr || table == nullptr || pair == nullptr) {
        FreeRecord(morph);
        FreeRecord(table);
        FreeRecord(pair);
        return nullptr;
    }
    *pair = MorphFrame{firstShape, secondShape};
    *table = MorphFrameTable{1, shell::kFixedOne, pair};
    // The controller owns the table and the table owns the frame pair; FreeTwoShapeMorph releases
    // them in the reverse order.
    morph->Header = table;
    return morph;
}

// Pass the block once it has been bound to the morph, so that no borrowed pointer outlives it;
// null is for a morph not yet attached to anything. A non-null OwnerModule is read as a Module, so
// the block must not be owned by a placement record.
void FreeTwoShapeMorph(MorphController* morph, StrategyBlock* block) {
    if (morph == nullptr) return;
    MorphFrameTable* table = morph->Header;
    if (block != nullptr) {
        auto* module = static_cast<Module*>(block->OwnerModule);
        // The map block holds the table, while the display and strategy blocks hold the
        // controller. Each is cleared only if it still refers to this morph, so a replacement set
        // since then survives.
        if (module != nullptr && module->MapBlockPtr != nullptr && module->MapBlockPtr->MorphHeader == table)
            module->MapBlockPtr->MorphHeader = nullptr;
        if (block->DisplayPtr != nullptr && block->DisplayPtr->ObMorphCtrl == morph)
            block->DisplayPtr->ObMorphCtrl = nullptr;
        if (block->MorphCtrl == morph) block->MorphCtrl = nullptr;
    }
    if (table != nullptr) {
        FreeRecord(table->Frames);
        FreeRecord(table);
    }
    FreeRecord(morph);
}

// ---- Proximity doors ----

int32_t ProximityDoorPitch(int32_t closedShape) {
    const world::EngineShape* shape = world::GetShapeByIndex(closedShape);
    if (shape == nullptr) return 0;
    // Added in 64 bits so that large extents cannot overflow.
    const int64_t sum = int64_t{shape->MaxX} + shape->MaxY + shape->MaxZ;
    if (sum < kPitchThreshold) return 0;
    // The result is zero or negative and the shift rounds down. A sum of 3000 gives 0, 5000 gives
    // -2000 >> 4 = -125, and 8000 or more gives -313.
    return static_cast<int32_t>((kPitchThreshold - (sum < kPitchCap ? sum : kPitchCap)) >> 4);
}

// Both allocations are checked before the block is touched, so a failure leaves it as it was. The
// record is returned, not stored in the block; the caller has to do that before the behaviour can
// run.
ProximityDoorData* CreateProximityDoor(const ProximityDoorSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* door = AllocateRecord<ProximityDoorData>();
    MorphController* morph = MakeTwoShapeMorph(setup->ClosedShape, setup->OpenShape);
    if (door == nullptr || morph == nullptr) {
        FreeRecord(door);
        FreeTwoShapeMorph(morph, nullptr);
        return nullptr;
    }
    MorphFrameTable* table = morph->Header;

    block->Name = setup->Name;
    // A module that is not found does not fail the creation, but ProximityDoorBehaviour does
    // nothing for such a door.
    if (Module* module = FindModuleByName(setup->ModuleName, CurrentModuleList())) {
        BindStrategyBlockToModule(block, module);
        module->Flags |= kModuleDoorOpen;
        // The map block shares the door's own table instead of a copy, which is why freeing the
        // morph has to clear this pointer.
        if (module->MapBlockPtr != nullptr) module->MapBlockPtr->MorphHeader = table;
    }
    block->MorphCtrl = morph;

    door->Morph = morph;
    door->HasExtraFrames = setup->HasExtraFrames;
    if (setup->HasExtraFrames) {
        door->ExtraWords[0] = setup->ExtraWords[0];
        door->ExtraWords[1] = setup->ExtraWords[1];
    }
    door->Locked = setup->Locked;
    door->OpeningSpeed = setup->OpeningSpeed;
    door->ClosingSpeed = setup->ClosingSpeed;
    door->Pitch = ProximityDoorPitch(setup->ClosedShape);
    // In the door code forward is the closing direction and backward the opening one.
    PlayMorphForward(morph, kDoorUndrawnSpeed);
    return door;
}

// Returns 1 if an actor of an opening kind stands in the door zone. An actor needs both a dynamics
// and a display block to count.
int32_t IsActorNearModule(const Module* module, ProximityDoorData* door) {
    if (module == nullptr) return 0;
    int32_t near = 0;
    for (int32_t i = 0; i < NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* actor = ActiveStrategyBlock(i);
        if (actor->DynPtr == nullptr || actor->DisplayPtr == nullptr || !kDoorOpeners.Has(actor->Kind))
            continue;
        if (!InDoorZone(*module, actor->DynPtr->Position)) continue;
        // The scan goes on after the first hit, because a marine later in the table must still set
        // the marine sound flag. The flag is only set here; the closed state clears it.
        near = 1;
        if (door != nullptr && IsMarineKind(actor->Kind)) door->Flags |= kDoorMarineSounds;
    }
    return near;
}

void ProximityDoorBehaviour(StrategyBlock* block) {
    if (block == nullptr) return;
    auto* door = static_cast<ProximityDoorData*>(block->BehaviourData);
    Module* module = DoorModule(block);
    // Without its module a door has nothing to open.
    if (door == nullptr || module == nullptr) return;
    // The morph is advanced before the state is examined, so a movement that ends in this frame is
    // noticed in this frame.
    UpdateMorphController(door->Morph);
    const bool displayed = block->DisplayPtr != nullptr;
    const bool networkGame = world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
    // In single player an undrawn door skips the actor scan, so only an open request can open it.
    // A network game scans for every door, drawn or not.
    int32_t near = networkGame || displayed ? IsActorNearModule(module, door) : 0;
    // A request acts for one frame and is then cleared. The hold time it sets matters to an
    // undrawn door, since a drawn one closes as soon as nobody is near.
    if (door->Flags & (kDoorOpenRequest | kDoorOpenRequestMarine)) {
        near = 1;
        door->CloseTimer = kDoorHoldOpenTime;
        if (door->Flags & kDoorOpenRequestMarine) door->Flags |= kDoorMarineSounds;
        door->Flags &= ~(kDoorOpenRequest | kDoorOpenRequestMarine);
    }
    // Tested after the requests, so a locked door still uses up a request and does not open later
    // when unlocked.
    if (door->Locked) near = 0;

    switch (door->State) {
        case kDoorClosed:
            module->Flags &= ~kModuleDoorOpen;
            if (!near) {
                // Cleared only here, so one opening and closing cycle keeps its set of sounds. It
                // also discards a flag that the scan has just set on a locked door.
                door->Flags &= ~kDoorMarineSounds;
                break;
            }
            if (displayed) {
                StartDoorSounds(*door, *module);
                PlayMorphBackward(door->Morph, door->OpeningSpeed);
            } else {
                // With nobody watching, the door moves at its own fixed speed and in silence.
                PlayMorphBackward(door->Morph, kDoorUndrawnSpeed);
            }
            door->State = kDoorOpening;
            // The module is marked open as soon as the door starts to move, not when it is fully
            // open.
            module->Flags |= kModuleDoorOpen;
            ++State().doorOpenings;
            break;
        case kDoorOpening:
            module->Flags |= kModuleDoorOpen;
            // Nearness is not looked at here: an opening door finishes even if everyone has left
            // or it has been locked.
            if (MorphStopped(*door)) {
                StopDoorSounds(*door, *module);
                door->State = kDoorOpen;
            }
            break;
        case kDoorOpen:
            module->Flags |= kModuleDoorOpen;
            if (near) break;
            if (displayed) {
                StartDoorSounds(*door, *module);
                door->CloseTimer = 0;
                PlayMorphForward(door->Morph, door->ClosingSpeed);
                door->State = kDoorClosing;
                break;
            }
            // The timer keeps an undrawn door open after a request. Without a request it is 0, so
            // the door starts to close in the first frame with nobody near.
            door->CloseTimer -= shell::FrameTime();
            if (door->CloseTimer <= 0) {
                door->CloseTimer = 0;
                PlayMorphForward(door->Morph, kDoorUndrawnSpeed);
                door->State = kDoorClosing;
            }
            break;
        case kDoorClosing:
            if (near) {
                if (displayed) {
                    PlayMorphBackward(door->Morph, door->OpeningSpeed);
                    // The moving sound may still be playing from the closing; starting it again
                    // would lose the handle of the first.
                    if (door->SoundHandle == sound::kNoSound) StartDoorSounds(*door, *module);
                } else {
                    PlayMorphBackward(door->Morph, kDoorUndrawnSpeed);
                }
                door->State = kDoorOpening;
            } else if (MorphStopped(*door)) {
                StopDoorSounds(*door, *module);
                door->State = kDoorClosed;
                // The module stays marked open until the door has fully closed, and is cleared
                // here instead of waiting for the next frame's closed state.
                module->Flags &= ~kModuleDoorOpen;
            }
            break;
        default:
            break;
    }
}

namespace {

// The door's block, field by field.
// Kept out of line: inlined into a fresh writer, GCC 12 warns of an overflow that cannot happen.
[[gnu::noinline]] void WriteProximityDoorBlock(shell::ByteWriter& w, const StrategyBlock& block,
                                               const ProximityDoorData& door) {
    // A door without a morph writes a default controller's values, so the block keeps its fixed
    // size.
    const MorphController empty;
    const MorphController& morph = door.Morph != nullptr ? *door.Morph : empty;
    // The order and width of these fields must match ReadProximityDoorSave. The close timer, pitch
    // and speed settings are not written; a load keeps those the door was created with or has now.
    WriteStrategyBlockSaveHeader(w, kProximityDoorSaveSize, kDoorKind, block.Name);
    w.I32(door.State);
    w.I32(door.Locked);
    w.I32(morph.Position);
    w.U32(morph.Flags);
    w.I32(morph.Speed);
    w.I32(door.Flags & kDoorMarineSounds ? 1 : 0);
}

}  // namespace

void SaveProximityDoor(StrategyBlock* block) {
    if (block == nullptr || block->Kind != kDoorKind) return;
    const auto* door = static_cast<const ProximityDoorData*>(block->BehaviourData);
    if (door == nullptr) return;
    shell::ByteWriter w;
    WriteProximityDoorBlock(w, *block, *door);
    AppendSaveBlock(w);
    // The sound is saved after the door's block, and LoadProximityDoor takes them in the same
    // order.
    sound::Sound_Save(door->SoundHandle);
}

namespace {

// A door's block decoded, and why the load takes it or not.
struct ProximityDoorSave {
    StrategyBlockSaveHeader header;
    int32_t state = 0;
    int32_t locked = 0;
    int32_t position = 0;
    uint32_t flags = 0;
    int32_t speed = 0;
    int32_t marineSounds = 0;
};

// Returns null when the block is acceptable, else the reason it is not. The output may be filled
// even when the block is refused, so callers must test the result first.
const char* ReadProximityDoorSave(std::span<const uint8_t> saveBlock, ProximityDoorSave& out) {
    shell::ByteReader r(saveBlock);
    ReadStrategyBlockSaveHeader(r, out.header);
    out.state = r.I32();
    out.locked = r.I32();
    out.position = r.I32();
    out.flags = r.U32();
    out.speed = r.I32();
    out.marineSounds = r.I32();
    // Tested once after all the reads, which catches a block that ends early as well as a wrong
    // size in the header.
    if (!r.Ok() || out.header.Size != kProximityDoorSaveSize) return "a door block not of 44 bytes";
    // A state the door does not know would leave it stuck.
    if (out.state < kDoorOpening || out.state > kDoorClosed)
        return "a door block with a state doors do not have";
    return nullptr;
}

}  // namespace

// Checks the format without touching any door. It shares the reader with the load, so both accept
// the same blocks, though the load can still refuse one whose door does not exist.
const char* CheckProximityDoorSave(std::span<const uint8_t> saveBlock) {
    ProximityDoorSave saved;
    return ReadProximityDoorSave(saveBlock, saved);
}

int32_t LoadProximityDoor(std::span<const uint8_t> saveBlock) {
    ProximityDoorSave saved;
    if (ReadProximityDoorSave(saveBlock, saved) != nullptr) return 0;
    // The door must already have been created with the level: the save only updates it. A missing
    // name, another kind or a block without its record returns 0 and changes nothing.
    StrategyBlock* block = FindStrategyBlockByName(&saved.header.Name);
    if (block == nullptr || block->Kind != kDoorKind || block->BehaviourData == nullptr) return 0;
    auto* door = static_cast<ProximityDoorData*>(block->BehaviourData);
    door->State = saved.state;
    door->Locked = saved.locked;
    // Only the marine bit comes from the save; the door's other flags stay.
    door->Flags = saved.marineSounds ? (door->Flags | kDoorMarineSounds) : (door->Flags & ~kDoorMarineSounds);
    // Position, flags and speed are restored together, so a door saved halfway carries on from
    // there in the same direction.
    if (door->Morph != nullptr) {
        door->Morph->Position = saved.position;
        door->Morph->Flags = saved.flags;
        door->Morph->Speed = saved.speed;
    }
    sound::Sound_Load(door->SoundHandle);
    return 1;
}

// ---- Animated-texture objects ----

AnimatedTextureObjectData* CreateAnimatedTextureObject(const AnimatedTextureObjectSetup* setup,
                                                       StrategyBlock* block) {
    // An object needs no module, and a shape without animated polygons is no failure either: the
    // list is then null and the object is simply not animated.
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* data = AllocateRecord<AnimatedTextureObjectData>();
    if (data == nullptr) return nullptr;
    block->Name = setup->Name;
    if (!setup->ModuleName.IsNull()) {
        if (Module* module = FindModuleByName(setup->ModuleName, CurrentModuleList()))
            BindStrategyBlockToModule(block, module);
    }
    data->TxAnimList = MakeShapeTxAnimList(setup->ShapeIndex);
    return data;
}

TxAnimBlock* MakeShapeTxAnimList(int32_t shapeIndex) {
    TxAnimBlock* list = nullptr;
    // Points at the link to fill next: first the list head, then the last record's Next. Records
    // therefore stay in polygon order with no special case for the first; if polygons 2 and 5 are
    // animated, the list is 2, then 5.
    TxAnimBlock** tail = &list;
    // Selecting the shape has to come first, because GetPolygonFlags takes only a polygon number
    // and reads the selected shape.
    const int32_t polygons = SelectShapeForPolygonWalk(shapeIndex);
    for (int32_t i = 0; i < polygons; ++i) {
        if (!(GetPolygonFlags(i) & kPolygonHasTxAnim)) continue;
        TxAnimBlock* record = MakeShapeTxAnimBlock(shapeIndex, i);
        if (record == nullptr) continue;  // that polygon goes without its animation
        *tail = record;
        tail = &record->Next;
    }
    return list;
}

// Runs each frame so that a display block given to the object after its creation still gets the
// list. A list already there is left alone, and ownership stays with the object's record.
void AnimatedTextureObjectBehaviour(StrategyBlock* block) {
    if (block == nullptr || block->DisplayPtr == nullptr) return;
    const auto* data = static_cast<const AnimatedTextureObjectData*>(block->BehaviourData);
    if (data != nullptr && block->DisplayPtr->ObTxAnimList == nullptr)
        block->DisplayPtr->ObTxAnimList = data->TxAnimList;
}

// ---- Usable objects ----

UsableObjectData* CreateUsableObject(const UsableObjectSetup* setup, StrategyBlock* block) {
    // Sets neither the block's name nor its module, unlike the other two creators. A block without
    // dynamics is accepted and simply gets no position.
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* data = AllocateRecord<UsableObjectData>();
    if (data == nullptr) return nullptr;
    data->Value = setup->Value;
    if (DYNBLOCK* dyn = block->DynPtr) {
        dyn->Position = setup->Position;
        // The previous position is set as well, so the object does not appear to have moved from
        // elsewhere in its first frame.
        dyn->PrevPosition = setup->Position;
        dyn->OrientEuler = setup->Angles;
        shell::CreateEulerMatrix(setup->Angles, dyn->OrientMat);
        // Transposing a rotation matrix inverts it, so OrientMat holds the inverse of the matrix
        // built from the angles, while OrientEuler keeps the angles as given.
        shell::TransposeMatrix(dyn->OrientMat);
    }
    block->ShapeIndex = setup->ShapeIndex;
    return data;
}

// Acts on the shared game state and leaves the block unchanged; null or a block of another kind is
// ignored.
void OperateUsableObject(StrategyBlock* block) {
    if (block == nullptr || block->Kind != static_cast<int32_t>(BehaviourKind::UsableObject)) return;
    world::GameState().FrameSkip = 2;
}

int32_t ProximityDoorOpenings() {
    return State().doorOpenings;
}
void ResetProximityDoorOpenings() {
    State().doorOpenings = 0;
}

// The setup reaches each create hook as an untyped pointer, so the caller must pass the setup
// structure that belongs to the kind. Hooks not assigned here keep their defaults.
void RegisterWorldObjectKinds() {
    BehaviourKindHooks door;
    door.create = [](StrategyBlock* b, void* setup) -> void* {
        return CreateProximityDoor(static_cast<const ProximityDoorSetup*>(setup), b);
    };
    door.perFrame = ProximityDoorBehaviour;
    door.request = RequestProximityDoor;
    door.isOn = IsProximityDoorOpen;
    door.tearDown = TearDownProximityDoor;
    door.save = SaveProximityDoor;
    // The hook has no result, so a refused load goes unreported here; checkSave is the one that
    // gives a reason.
    door.load = [](std::span<const uint8_t> saveBlock) { LoadProximityDoor(saveBlock); };
    door.checkSave = CheckProximityDoorSave;
    RegisterBehaviourKindHooks(kDoorKind, door);

    BehaviourKindHooks textured;
    textured.create = [](StrategyBlock* b, void* setup) -> void* {
        return CreateAnimatedTextureObject(static_cast<const AnimatedTextureObjectSetup*>(setup), b);
    };
    textured.perFrame = AnimatedTextureObjectBehaviour;
    textured.tearDown = TearDownAnimatedTextureObject;
    RegisterBehaviourKindHooks(static_cast<int32_t>(BehaviourKind::AnimatedTextureObject), textured);

    BehaviourKindHooks usable;
    usable.create = [](StrategyBlock* b, void* setup) -> void* {
        return CreateUsableObject(static_cast<const UsableObjectSetup*>(setup), b);
    };
    usable.makeNear = [](StrategyBlock* b) { MakeObjectNear(b); };
    usable.makeFar = MakeObjectFar;
    RegisterBehaviourKindHooks(static_cast<int32_t>(BehaviourKind::UsableObject), usable);

    // Placed objects whose behaviours are not built yet are still seen: near, each shows its shape where
    // it stands, far it goes. A kind that registers its own hooks later replaces these.
    for (BehaviourKind kind : {BehaviourKind::BinarySwitch, BehaviourKind::PlatformLift, BehaviourKind::InanimateObject,
                               BehaviourKind::LinkSwitch, BehaviourKind::TrackObject, BehaviourKind::Fan,
                               BehaviourKind::PlacedLight, BehaviourKind::BreakableObject}) {
        // Starts from the hooks already registered, so a kind that has other hooks but no makeNear
        // keeps them and gains the near and far pair. A kind with its own makeNear is skipped, so
        // registering it earlier works too.
        BehaviourKindHooks hooks = GetBehaviourKindHooks(static_cast<int32_t>(kind));
        if (hooks.makeNear != nullptr) continue;
        hooks.makeNear = [](StrategyBlock* b) { MakeObjectNear(b); };
        hooks.makeFar = MakeObjectFar;
        RegisterBehaviourKindHooks(static_cast<int32_t>(kind), hooks);
    }
}

}  // namespace kov::world
