/*
 * Turns a level's set-up record into a prop that takes damage, breaks once and is saved by name.
 * Creation fills the block's health, pose and data; once the level's blocks exist the target's
 * name is resolved to a pointer, and the near and per-frame hooks dress the display block with a
 * light and the shape's animation list. The damage hook reads the health left, signals the target,
 * makes the fragments and flags the block. Hooks that need the data get it through
 * GetBreakableObjectData, which gives null until the kind is registered.
 */
#include "objects/breakables.h"

#include <new>

#include "level/setup_records.h"
#include "objects/debris.h"
#include "render/lights.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/world_objects.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::BreakableObject);
constexpr int32_t kIntegrityRow = 11;
constexpr int32_t kIndestructibleAbove = 20;

// The per-frame hook lends this same list to the display block, so the display's pointer is
// cleared before the list is freed. A different list on the display is left alone.
void TearDownBreakableObject(StrategyBlock* block) {
    BreakableObjectData* data = GetBreakableObjectData(block);
    if (data == nullptr) return;
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == data->TxAnims)
        block->DisplayPtr->ObTxAnimList = nullptr;
    world::FreeShapeTxAnimList(data->TxAnims);
    data->TxAnims = nullptr;
}

void ResolveBreakableTarget(StrategyBlock* block) {
    BreakableObjectData* data = GetBreakableObjectData(block);
    if (data != nullptr) data->Target = world::FindStrategyBlockByName(&data->TargetName);
}

// The resolved target while it still carries its name: a slot reused by another block is not told.
StrategyBlock* LiveTarget(const BreakableObjectData& data) {
    StrategyBlock* target = data.Target;
    if (target == nullptr || !target->InUse || target->Name != data.TargetName) return nullptr;
    return target;
}

// A save block is parsed in full into this before the live block is touched, so one that fails to
// parse changes nothing. The check hook parses into one too and throws it away.
struct BreakableSave {
    world::StrategyBlockSaveHeader header;
    int32_t indestructible = 0;
    StrategyBlock damage;
};

// Null means success, otherwise the text of the error. The reads must keep the order in which
// SaveBreakableObjectBehaviour writes.
const char* ReadBreakableSave(std::span<const uint8_t> bytes, BreakableSave& out) {
    shell::ByteReader r(bytes);
    if (!ReadSizedSaveHeader(r, bytes, kBreakableObjectSaveSize, out.header))
        return "a breakable object block not of 44 bytes";
    out.indestructible = r.I32();
    ReadBlockDamageWords(r, &out.damage);
    if (!r.Ok()) return "a breakable object block cut short";
    return nullptr;
}

}  // namespace

BreakableObjectData* GetBreakableObjectData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind) return nullptr;
    // Until the kind is registered its blocks keep their set-up record, which is no object data.
    if (world::GetBehaviourKindHooks(kKind).perFrame != BreakableObjectBehaviour) return nullptr;
    return static_cast<BreakableObjectData*>(block->BehaviourData);
}

BreakableObjectData* InitialiseBreakableObjectBehaviour(const level::BreakableObjectSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(BreakableObjectData));
    if (memory == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    auto* data = new (memory) BreakableObjectData{};
    const world::NPCData* row = world::FindNPCData(kIntegrityRow);
    const int32_t integrity = setup->Integrity;
    const int32_t health = row != nullptr ? row->Health : 10;
    // Health is 16.16 and scales with integrity, capped at 255. With no row and integrity 5 it is
    // 10 * 5 = 50, stored as 50 << 16 = 3276800. Integrity of zero or less gives zero health, so
    // the first call of the damage hook breaks the object.
    block->Health = integrity > 0 ? (health * (integrity > 255 ? 255 : integrity)) << 16 : 0;
    block->Armour = (row != nullptr ? row->Armour : 2) << 16;
    block->DamageFlags = row != nullptr ? row->Flags : 43u;
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::StaticObject);
    if (block->DynPtr == nullptr) {
        // Creators can run while the blocks are walked: the block goes at the frame's fixed point.
        shell::DeallocateMem(data);
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    // Integrity 21 sets the flag and a word of 100; 20 is still breakable and gets 2000; zero or
    // less gets 1, so the word is never zero.
    if (integrity > kIndestructibleAbove) {
        data->Indestructible = 1;
        block->BehaviourWord1 = 100;
    } else {
        block->BehaviourWord1 = integrity < 1 ? 1 : integrity * 100;
    }
    world::DYNBLOCK& dyn = *block->DynPtr;
    // Previous and current pose start out equal, so creation records no movement. The previous
    // matrix is copied only after the transpose, to match the final one.
    dyn.Position = dyn.PrevPosition = setup->Position;
    dyn.OrientEuler = dyn.PrevOrientEuler = setup->Angles;
    shell::CreateEulerMatrix(setup->Angles, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
    dyn.PrevOrientMat = dyn.OrientMat;
    block->ShapeIndex = setup->ShapeIndex;
    block->Name = setup->Name;
    data->TxAnims = world::MakeShapeTxAnimList(setup->ShapeIndex);
    data->RequestValue = setup->RequestValue;
    data->TargetName = setup->TargetName;
    return data;
}

void MakeBreakableObjectNear(StrategyBlock* block) {
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display != nullptr) render::AttachLightOfKind(display, kBreakableLightKind);
}

void BreakableObjectBehaviour(StrategyBlock* block) {
    BreakableObjectData* data = GetBreakableObjectData(block);
    world::DisplayBlock* display = block->DisplayPtr;
    if (data == nullptr || display == nullptr) return;
    // A display with any other number of lights is left alone. The settings are written again on
    // each frame the object is near, with the colour held at black.
    if (display->ObLightCount == 1 && display->ObLightList[0] != nullptr) {
        world::LightBlock& light = *display->ObLightList[0];
        render::SetLightFlags(light, render::kLightFlagMadeHere);
        light.LightType = render::kLightTypeDynamic;
        light.LightBright = shell::kFixedOne;
        light.LightRange = 5000;
        light.LightColour[0] = light.LightColour[1] = light.LightColour[2] = 0;
    }
    if (display->ObTxAnimList == nullptr) display->ObTxAnimList = data->TxAnims;
}

KOV_DAMAGE_HOOK(BreakableObjectIsDamaged) {
    (void)profile;
    (void)multiplier;
    (void)woundFlags;
    (void)section;
    (void)direction;
    (void)debris;
    BreakableObjectData* data = GetBreakableObjectData(block);
    // Health is read here and not reduced, so it must already hold what the hit left. The destroy
    // flag keeps a block that is already going from signalling its target and shattering a second
    // time.
    if (data == nullptr || (block->Flags & world::kSBDestroyThisFrame) || data->Indestructible || block->Health > 0)
        return;
    if (StrategyBlock* target = LiveTarget(*data)) world::RequestBehaviourState(target, data->RequestValue, nullptr);
    MakeFragments(block);
    world::FlagStrategyBlockForDestruction(block);
}

void SaveBreakableObjectBehaviour(StrategyBlock* block) {
    const BreakableObjectData* data = GetBreakableObjectData(block);
    if (data == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kBreakableObjectSaveSize, kKind, block->Name);
    w.I32(data->Indestructible);
    WriteBlockDamageWords(w, block);
    world::AppendSaveBlock(w);
}

const char* CheckBreakableObjectSave(std::span<const uint8_t> saveBlock) {
    BreakableSave saved;
    return ReadBreakableSave(saveBlock, saved);
}

void LoadBreakableObjectBehaviour(std::span<const uint8_t> saveBlock) {
    BreakableSave saved;
    if (ReadBreakableSave(saveBlock, saved) != nullptr) return;
    // The level must have created the block already: it is looked up by name, and only the flag
    // and the damage words are restored. Shape, pose and target stay as the set-up record gave
    // them. A block of another kind is ignored.
    StrategyBlock* block = world::FindStrategyBlockByName(&saved.header.Name);
    BreakableObjectData* data = GetBreakableObjectData(block);
    if (data == nullptr) return;
    data->Indestructible = saved.indestructible;
    CopyBlockDamageWords(saved.damage, block);
}

void RegisterBreakableObjectKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseBreakableObjectBehaviour(static_cast<const level::BreakableObjectSetup*>(setup), b);
    };
    hooks.resolveLinks = ResolveBreakableTarget;
    // This entry also marks the kind as registered: GetBreakableObjectData compares it with the
    // same function, so a different per-frame hook would make the other hooks see no data.
    hooks.perFrame = BreakableObjectBehaviour;
    hooks.makeNear = MakeBreakableObjectNear;
    hooks.makeFar = world::MakeObjectFar;
    hooks.tearDown = TearDownBreakableObject;
    hooks.save = SaveBreakableObjectBehaviour;
    hooks.load = LoadBreakableObjectBehaviour;
    hooks.checkSave = CheckBreakableObjectSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects
