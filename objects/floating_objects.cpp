/*
 * Builds the strategy blocks of floating objects, falling shells and dummy figures, and gives the
 * first and last of these their per-frame and near/far hooks. A creator gives its block dynamics,
 * places and orients it, and gives the block up when it has no dynamics or no containing module.
 * Floating objects keep no record: each frame the water around them sets their height and drift
 * afresh, while spin carries over. Shells are only launched here. A dummy's model lives inside its
 * record, so the display block borrows it while near and must let go before the record does.
 */
#include "objects/floating_objects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

#include "npc/scent_maps.h"

#include "objects/debris.h"
#include "objects/rain.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/hmodel_passes.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/shape_registry.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

using world::DYNBLOCK;
using world::StrategyBlock;

constexpr int32_t kFloatingKind = static_cast<int32_t>(world::BehaviourKind::FloatingObject);
constexpr int32_t kShellKind = static_cast<int32_t>(world::BehaviourKind::ShapeFragment);
constexpr int32_t kDummyKind = static_cast<int32_t>(world::BehaviourKind::Dummy);
// The same bit as kDynFloating in grenades.cpp, by which a flare is handed to
// FloatingObjectBehaviour; change the two together.
constexpr uint32_t kDynFloatsOnWater = 0x4000;
// How far to each side of the object the water is sampled to find its slope.
constexpr int32_t kWaveProbe = 50;
constexpr int32_t kMaxSpin = 8192;

struct WaterLevelRow {
    const char* level;
    int32_t height;
};
constexpr WaterLevelRow kWaterLevels[] = {
    {"e3demosp", 3300}, {"e3demo", 3300}, {"invasion_a", -35800}, {"genshd1", 2656},
    {"fall", 12925},    {"fall_m", 12925}, {"derelict", 32000},
};

// Sets the previous orientation equal to the current one, so the first frame sees no turn. The
// matrix must be transposed before it is copied to PrevOrientMat, or the two would disagree.
void SetOrientation(DYNBLOCK& dyn, const shell::EulerAngles& angles) {
    dyn.OrientEuler = dyn.PrevOrientEuler = angles;
    shell::CreateEulerMatrix(angles, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
    dyn.PrevOrientMat = dyn.OrientMat;
}

// The drift down the slope of the waves along one axis: toward the lower side, 256 per unit of height.
int32_t Drift(int32_t lowerSide, int32_t upperSide) {
    // The names mean the sides at the smaller and larger coordinate. The larger difference wins: 5
    // and 2 give -1280, toward the smaller coordinate, while -3 and -1 give 0 because neither side
    // is above zero.
    if (lowerSide > upperSide) return lowerSide > 0 ? -lowerSide * 256 : 0;
    // Equal differences end up here, so 2 and 2 give 512, toward the larger coordinate.
    return upperSide > 0 ? upperSide * 256 : 0;
}

// BehaviourData is cast only when the kind matches and its registered per-frame hook is
// DummyBehaviour. The pointer may still be null, so callers test the result.
DummyData* GetDummyData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kDummyKind) return nullptr;
    if (world::GetBehaviourKindHooks(kDummyKind).perFrame != DummyBehaviour) return nullptr;
    return static_cast<DummyData*>(block->BehaviourData);
}

void TearDownDummy(StrategyBlock* block) {
    DummyData* data = GetDummyData(block);
    if (data == nullptr) return;
    // The display block points into the record, so the link is cut before the model goes, but only
    // when it is this dummy's model that is shown.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &data->Model) block->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&data->Model);
}

int32_t NextPulseTime() {
    // 32767 to 98302 in 16.16, about half a second to one and a half.
    return (shell::FastRandom() & 0xFFFF) + 0x7FFF;
}

}  // namespace

// ---- Floating objects ----

void CreateFloatingObject(const shell::Vector3& position) {
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return;
    world::ResetStrategyBlock(block);
    block->Kind = kFloatingKind;
    world::AssignNewSBName(block);
    block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::BouncingObject);
    if (block->DynPtr != nullptr) {
        DYNBLOCK& dyn = *block->DynPtr;
        dyn.Position = dyn.PrevPosition = position;
        SetOrientation(dyn, {0, shell::FastRandom() & 0xFFF, 0});
        dyn.LinImpulse = {};
        // Only y needs clearing here, as the behaviour overwrites the whole velocity each time it
        // runs.
        dyn.LinVelocity.y = 0;
        dyn.Elasticity = 0;
        // Gravity is off because FloatingObjectBehaviour sets the height directly; a falling
        // object would fight it.
        dyn.DynFlags = (dyn.DynFlags & ~world::kDynGravity) | kDynFloatsOnWater;
    }
    block->ShapeIndex = world::FindShapeNumberByName("ciggies");
    block->NearFarManaged = 1;
    block->ContainingModule = world::FindModuleContainingPoint(position, nullptr);
    // Level start, never inside a walk of the blocks.
    if (block->DynPtr == nullptr || block->ContainingModule == nullptr) world::DestroyStrategyBlock(block);
}

void CreateLevelFloatingObjects() {
    shell::LogServiceCall("CreateLevelFloatingObjects");
    if (strcasecmp(world::CurrentLevelName(), kFloatingObjectLevel) != 0) return;
    for (int32_t i = 0; i < kFloatingObjectCount; ++i) {
        // x runs from 21803 to 29994 and z from 32416 to 40607. The fixed height is only a start,
        // replaced by the water's on the first behaviour frame.
        const int32_t x = 21803 + (shell::FastRandom() & 0x1FFF);
        const int32_t z = 40607 - (shell::FastRandom() & 0x1FFF);
        CreateFloatingObject({x, -35491, z});
    }
}

int32_t LevelWaterLevel() {
    const char* level = world::CurrentLevelName();
    for (const WaterLevelRow& row : kWaterLevels) {
        // The whole name must match, case included, which is why "fall" and "fall_m" each have a
        // row.
        if (std::strcmp(level, row.level) == 0) return row.height;
    }
    return 0;
}

// Does nothing without both a display block and dynamics. The velocity is replaced rather than
// added to, so an object on flat water stops drifting at once.
void FloatingObjectBehaviour(StrategyBlock* block) {
    if (block == nullptr || block->DisplayPtr == nullptr || block->DynPtr == nullptr) return;
    DYNBLOCK& dyn = *block->DynPtr;
    const shell::Vector3 p = dyn.Position;
    const int32_t h0 = GetWaterHeight(p);
    const int32_t dxm = GetWaterHeight({p.x - kWaveProbe, p.y, p.z}) - h0;
    const int32_t dxp = GetWaterHeight({p.x + kWaveProbe, p.y, p.z}) - h0;
    const int32_t dzm = GetWaterHeight({p.x, p.y, p.z - kWaveProbe}) - h0;
    const int32_t dzp = GetWaterHeight({p.x, p.y, p.z + kWaveProbe}) - h0;
    // No vertical velocity, since the next line puts the object on the surface itself.
    dyn.LinVelocity = {Drift(dxm, dxp), 0, Drift(dzm, dzp)};
    dyn.Position.y = h0 + LevelWaterLevel();
    const int32_t vx = dyn.LinVelocity.x;
    const int32_t vz = dyn.LinVelocity.z;
    int32_t spin = dyn.AngularVelocity.y;
    // Friction takes away a share equal to the frame time in seconds: at a quarter of a second, a
    // spin of 4000 drops to 3000.
    spin -= shell::MultiplyFixed(spin, shell::FrameTime());
    // The random part is -128 to 127, so still water nudges the spin by -8 to 7 a frame; a drift
    // of 1280 adds 80 more.
    spin += ((shell::FastRandom() & 0xFF) + vz + vx - 128) / 16;
    dyn.AngularVelocity.y = std::clamp(spin, -kMaxSpin, kMaxSpin);
    // Divides out the 256 from Drift, so the tilt rate is the plain height difference: 1280 gives
    // 5.
    dyn.AngularVelocity.x = vx / 256;
    dyn.AngularVelocity.z = vz / 256;
    world::ApplyAngularVelocity(&dyn);
}

// ---- Falling shells ----

void MakeFallingShell(const shell::Vector3& point, const shell::Vector3& velocity) {
    StrategyBlock* block = MakeBoundDebrisBlock(kShellKind, world::FindShapeNumberByName("Shell"));
    if (block == nullptr) return;
    world::AssignNewSBName(block);
    void* memory = shell::AllocateMem(sizeof(FragmentData));
    auto* data = memory != nullptr ? new (memory) FragmentData{} : nullptr;
    block->BehaviourData = data;
    // A failed record leaves DynPtr null, so the single test below covers record, dynamics and
    // module alike.
    block->DynPtr = data != nullptr ? world::AllocateDynamicsBlock(world::DynamicsTemplate::Shell) : nullptr;
    block->ContainingModule = world::FindModuleContainingPoint(point, nullptr);
    if (block->DynPtr == nullptr || block->ContainingModule == nullptr) {
        world::DestroyStrategyBlock(block);
        return;
    }
    data->Life = (shell::FastRandom() & 0x8000) ? 0x3FFFE : 0x1FFFE;
    DYNBLOCK& dyn = *block->DynPtr;
    dyn.Position = dyn.PrevPosition = point;
    SetOrientation(dyn, {0, shell::FastRandom() & 0xFFF, 0});
    const int32_t up = velocity.y / 4;
    // Horizontal speed is a quarter of the given one. The vertical part is always negative and at
    // least 4000 in size, whichever sign came in: 8000 and -8000 both give -6000.
    dyn.LinVelocity = {velocity.x / 4, -(up < 0 ? -up : up) - 4000, velocity.z / 4};
    // Each axis gets its own draw, from -4092 to 4096.
    dyn.AngularVelocity = {(shell::FastRandom() & 0x7FF) * 4 - 4092, (shell::FastRandom() & 0x7FF) * 4 - 4092,
                           (shell::FastRandom() & 0x7FF) * 4 - 4092};
    dyn.Elasticity = 0x4000;
    world::DisplayBlock* display = block->DisplayPtr;
    // The display block is filled in by hand so that it agrees with the dynamics from the start.
    display->ObWorld = dyn.Position;
    display->ObAngles = dyn.OrientEuler;
    display->ObMatrix = dyn.OrientMat;
    display->ObFlagsA |= 1u;
    block->DamageFlags |= 1u;
}

// ---- Dummy figures ----

DummyData* InitialiseDummyBehaviour(const DummySetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(DummyData));
    if (memory == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    auto* data = new (memory) DummyData{};
    data->Subkind = setup->Subkind;
    // A random first wait keeps dummies made together from pulsing together.
    data->Timer = NextPulseTime();
    if (setup->Hierarchy != nullptr) world::CreateHModel(&data->Model, setup->Hierarchy);
    // A dynamics block already on the block is kept.
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::StaticObject);
    block->ShapeIndex = setup->ShapeIndex;
    block->ContainingModule = world::FindModuleContainingPoint(setup->Position, nullptr);
    block->NearFarManaged = 1;
    if (block->DynPtr == nullptr || data->Model.RootSection == nullptr || block->ContainingModule == nullptr) {
        // The model is part of the record, so it is destroyed before the record's memory is
        // released.
        world::DestroyHModel(&data->Model);
        shell::DeallocateMem(data);
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    world::DYNBLOCK& dyn = *block->DynPtr;
    dyn.Position = dyn.PrevPosition = setup->Position;
    SetOrientation(dyn, setup->Angles);
    // The record is returned, not stored in the block here.
    return data;
}

void MakeDummyNear(StrategyBlock* block) {
    DummyData* data = GetDummyData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    block->DynPtr->LinImpulse = {};
    display->ObHModel = &data->Model;
    world::PROVEHMODEL(&data->Model, display);
    // Replaces the extents after MakeObjectNear with a fixed box of 900 by 1200 by 900.
    display->ObExtents = world::DisplayExtents{450, -450, 0, -1200, 450, -450};
    display->ObRadius = 1000;
}

void DummyBehaviour(StrategyBlock* block) {
    DummyData* data = GetDummyData(block);
    if (data == nullptr) return;
    if (block->ContainingModule == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    if (data->Subkind != kDummyLeavesNoScent) npc::AddPheromoneToModule(block->ContainingModule->AIModulePtr);
    // Cleared before the timer is looked at, which is what limits a pulse to one frame.
    data->Pulse = 0;
    data->Timer -= shell::FrameTime();
    if (data->Timer < 0) {
        data->Pulse = 1;
        data->Timer = NextPulseTime();
    }
}

void RegisterFloatingObjectKinds() {
    world::BehaviourKindHooks floating;
    floating.perFrame = FloatingObjectBehaviour;
    floating.makeNear = [](StrategyBlock* b) { world::MakeObjectNear(b); };
    floating.makeFar = world::MakeObjectFar;
    world::RegisterBehaviourKindHooks(kFloatingKind, floating);

    world::BehaviourKindHooks dummy;
    dummy.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseDummyBehaviour(static_cast<const DummySetup*>(setup), b);
    };
    dummy.perFrame = DummyBehaviour;
    dummy.makeNear = MakeDummyNear;
    dummy.makeFar = [](StrategyBlock* b) {
        // Unhooks the model first; it stays in the record, ready for MakeDummyNear to show again.
        if (b->DisplayPtr != nullptr) b->DisplayPtr->ObHModel = nullptr;
        world::MakeObjectFar(b);
    };
    dummy.tearDown = TearDownDummy;
    world::RegisterBehaviourKindHooks(kDummyKind, dummy);
}

}  // namespace kov::objects
