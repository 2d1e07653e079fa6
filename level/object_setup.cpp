/*
 * Keeps the set-up records of a level's active things and turns them into strategy blocks.
 * AddObjectSetupRecord fills the list; CreateLevelStrategyBlocks then walks it, filters by
 * difficulty and network mode, picks alternate locations and hands the set-up data to the
 * behaviour code. The records outlast that walk, so a chosen location is written into them and
 * replaced on the next one. The list holds bare pointers into the level pool and must be cleared
 * before that memory is reused, with DeleteObjectSetupRecords releasing the objectives first.
 */
#include "level/object_setup.h"

#include <cstring>
#include <utility>
#include <vector>

#include "chunks/object.h"
#include "level/object_setup_generators.h"
#include "level/rif_load.h"
#include "level/setup_records.h"
#include "player/mission_objective.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "shell/core/memory.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::level {
namespace {

using world::BehaviourKind;

// The vector does not own the records: clearing it frees only the pointers, never the pool memory
// behind them.
struct SetupState {
    std::vector<ObjectSetupRecord*> records;
    // During one CreateLevelStrategyBlocks: {group, random value} per location group.
    std::vector<std::pair<int32_t, int32_t>> groupChoices;
};

SetupState& State() {
    static SetupState state;
    return state;
}

// Gives records of the same group the same random value, so that things meant to move together
// pick the same alternate. Group 0 means no group and draws afresh on each call. The mask keeps
// the value between 0 and 65535, so the remainder taken from it is never negative.
int32_t GroupValue(int32_t group) {
    if (group == 0) return shell::FastRandom() & 65535;
    for (const auto& [g, value] : State().groupChoices)
        if (g == group) return value;
    const int32_t value = shell::FastRandom() & 65535;
    State().groupChoices.emplace_back(group, value);
    return value;
}

// Difficulties 2 and 3 share one bit, so no object can be set apart between them. A difficulty
// outside 0 to 3 lets the record through.
bool PassesDifficulty(const ObjectSetupRecord& record) {
    switch (world::GameState().Difficulty) {
    case 0: return (record.difficultyBits & 1) != 0;
    case 1: return (record.difficultyBits & 2) != 0;
    case 2:
    case 3: return (record.difficultyBits & 4) != 0;
    default: return true;
    }
}

// Only the VraskNPC kind is filtered here, and it passes in a network game when the game flags say
// that such a game runs NPCs.
bool PassesNetwork(const ObjectSetupRecord& record) {
    if (world::GameState().NetworkMode == world::kNetworkModeSinglePlayer) return true;
    if (record.kind != static_cast<int32_t>(BehaviourKind::VraskNPC)) return true;
    return (world::GameFlags() & world::kGameRunsNetworkNPCs) != 0;
}

// The cast is unchecked, as in PlaceAndTurn and PlacementOf: data must really point to a T. The
// switch on the record's kind has to name the type the record was made with.
template <class T>
void PlaceAt(void* data, const shell::Vector3& p) {
    static_cast<T*>(data)->Position = p;
}
template <class T>
void PlaceAndTurn(void* data, const shell::Vector3& p, const shell::EulerAngles& a) {
    static_cast<T*>(data)->Position = p;
    static_cast<T*>(data)->Angles = a;
}

// Kinds whose behaviour is not built keep a copy of their set-up data as their behaviour data, so the
// behaviour work only fills in the creator.
void KeepSetupData(world::StrategyBlock* block, const ObjectSetupRecord& record) {
    // Behaviour data that is already set is left alone, which is why this runs after
    // InitialiseBehaviour.
    if (block->BehaviourData != nullptr || record.setupData == nullptr) return;
    if (world::GetBehaviourKindHooks(record.kind).create != nullptr) return;
    if (world::GetBehaviourKindRules(record.kind).staticBehaviourData) {
        block->BehaviourData = record.setupData;  // never freed by the dispatch: the pool's copy
        return;
    }
    // The block gets bytes of its own, so changes to them do not reach the record, which serves
    // again at the next start. The copy is shallow: a pointer inside the set-up data still leads
    // to the same object.
    void* copy = shell::AllocateMem(record.setupSize);
    if (copy == nullptr) return;
    std::memcpy(copy, record.setupData, record.setupSize);
    block->BehaviourData = copy;
}

template <class T>
bool PlacementOf(const void* data, shell::Vector3& p, shell::EulerAngles& a) {
    p = static_cast<const T*>(data)->Position;
    a = static_cast<const T*>(data)->Angles;
    return true;
}

// Where a placed object of a kind whose behaviour is not built stands; false for other kinds.
bool StandInPlacement(const ObjectSetupRecord& record, shell::Vector3& p, shell::EulerAngles& a) {
    const void* data = record.setupData;
    if (data == nullptr) return false;
    switch (static_cast<BehaviourKind>(record.kind)) {
    case BehaviourKind::BinarySwitch: return PlacementOf<BinarySwitchSetup>(data, p, a);
    case BehaviourKind::LinkSwitch: return PlacementOf<LinkSwitchSetup>(data, p, a);
    case BehaviourKind::PlatformLift: return PlacementOf<PlatformLiftSetup>(data, p, a);
    case BehaviourKind::InanimateObject: return PlacementOf<InanimateObjectSetup>(data, p, a);
    case BehaviourKind::BreakableObject: return PlacementOf<BreakableObjectSetup>(data, p, a);
    case BehaviourKind::PlacedLight: return PlacementOf<PlacedLightSetup>(data, p, a);
    case BehaviourKind::TrackObject: return PlacementOf<TrackObjectSetup>(data, p, a);
    case BehaviourKind::Fan: return PlacementOf<FanSetup>(data, p, a);
    default: return false;
    }
}

// Until its behaviour exists, a placed object with a shape stands still where the level puts it, so the
// world shows it there when its room is seen.
void PlaceWithoutBehaviour(world::StrategyBlock* block, const ObjectSetupRecord& record) {
    // A negative shape index means there is nothing to show, and a kind with a create hook is left
    // to its own behaviour.
    if (block->ShapeIndex < 0 || world::GetBehaviourKindHooks(record.kind).create != nullptr) return;
    shell::Vector3 position;
    shell::EulerAngles angles;
    if (!StandInPlacement(record, position, angles)) return;
    // An existing dynamics block is reused. If a new one cannot be allocated, the object is left
    // unplaced and the level start goes on.
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::kStaticObjectDynamicsTemplate);
    world::DYNBLOCK* dyn = block->DynPtr;
    if (dyn == nullptr) return;
    // Both positions are set alike, so the object does not appear to have moved from somewhere
    // else.
    dyn->Position = dyn->PrevPosition = position;
    dyn->OrientEuler = angles;
    shell::CreateEulerMatrix(angles, dyn->OrientMat);
    shell::TransposeMatrix(dyn->OrientMat);
}

}  // namespace

// Starts with all three difficulties allowed and clears one for each removal flag. Bit 20 alone
// gives 7 - 1 = 6, leaving out difficulty 0; bits 20 and 21 together give 4, leaving difficulties
// 2 and 3.
uint32_t DifficultyBitsFromFlags(uint32_t flagWord) {
    uint32_t bits = 7;
    if (flagWord == 0) return bits;
    for (uint32_t k = 0; k < 3; ++k)
        if (flagWord & (1u << (20 + k))) bits &= ~(1u << k);
    return bits;
}

shell::Vector3 FileToWorldPosition(const chunks::ChunkIntVector& position) {
    const chunks::ChunkIntVector scaled = ScaleFileVector(position);
    return shell::Vector3{scaled.x, scaled.y, scaled.z};
}

// Goes by way of a matrix because the placement data holds Euler angles while the file holds a
// quaternion.
shell::EulerAngles FileToWorldAngles(const chunks::ChunkQuaternion& orientation) {
    shell::Matrix3 m;
    shell::QuaternionToMatrix(chunks::ToEngineQuaternion(orientation), m);
    shell::EulerAngles angles;
    shell::MatrixToEuler(m, angles);
    return angles;
}

// Builds the record completely before listing it. SetupNew can throw at several points here, and
// the late push_back means that a throw leaves no half-filled record in the list. The set-up data
// is kept by pointer, so it must live as long as the record.
ObjectSetupRecord* AddObjectSetupRecord(const char* objectName, const chunks::SBName& name, int32_t kind,
                                        void* setupData, size_t setupSize, int32_t shapeIndex,
                                        const chunks::AlternateLocationsChunk* alternates, uint32_t flagWord) {
    ObjectSetupRecord* record = SetupNew<ObjectSetupRecord>();
    record->kind = kind;
    record->name = name;
    record->shapeIndex = shapeIndex;
    record->setupData = setupData;
    record->setupSize = setupSize;
    if (objectName != nullptr) {
        const size_t length = std::strlen(objectName);
        // The extra character is the terminator: SetupNew zeroes the memory, so copying only the
        // text is enough.
        char* copy = SetupNew<char>(length + 1);
        std::memcpy(copy, objectName, length);
        record->objectName = copy;
    }
    record->difficultyBits = DifficultyBitsFromFlags(flagWord);
    // A single location offers no choice, so it is ignored and the object keeps its own position.
    if (alternates != nullptr && alternates->locations.size() >= 2) {
        const size_t count = alternates->locations.size();
        record->alternateCount = static_cast<int32_t>(count);
        record->locationGroup = alternates->selection;
        record->alternatePositions = SetupNew<shell::Vector3>(count);
        record->alternateOrientations = SetupNew<shell::EulerAngles>(count);
        for (size_t i = 0; i < count; ++i) {
            record->alternatePositions[i] = FileToWorldPosition(alternates->locations[i].position);
            record->alternateOrientations[i] = FileToWorldAngles(alternates->locations[i].orientation);
        }
    }
    State().records.push_back(record);
    return record;
}

// The span views the vector directly, so adding or clearing records invalidates it.
std::span<ObjectSetupRecord* const> ObjectSetupRecords() {
    return State().records;
}

void ApplyAlternateLocation(ObjectSetupRecord& record) {
    if (record.alternateCount < 2 || record.setupData == nullptr) return;
    // The remainder picks the index: a value of 10 with 4 locations gives 2. Members of one group
    // agree on the index only if their counts agree, since 10 with 3 locations gives 1.
    const int32_t index = GroupValue(record.locationGroup) % record.alternateCount;
    const shell::Vector3& p = record.alternatePositions[index];
    const shell::EulerAngles& a = record.alternateOrientations[index];
    void* data = record.setupData;
    switch (static_cast<BehaviourKind>(record.kind)) {
    case BehaviourKind::VraskNPC: PlaceAndTurn<PlacedVraskSetup>(data, p, a); break;
    case BehaviourKind::VraskQueen: PlaceAt<PlacedVraskQueenSetup>(data, p); break;
    case BehaviourKind::Faceklemth: PlaceAt<PlacedFaceklemthSetup>(data, p); break;
    case BehaviourKind::ZharkrinNPC:
    case BehaviourKind::DormantZharkrin: PlaceAt<PlacedZharkrinSetup>(data, p); break;
    case BehaviourKind::KurvanthNPC: PlaceAndTurn<PlacedKurvanthSetup>(data, p, a); break;
    // A marine stores a point to look at instead of angles, so the point must be worked out again
    // from the new position, or it would still face a spot near the old one.
    case BehaviourKind::MarineNPC: {
        auto* marine = static_cast<PlacedMarineSetup*>(data);
        marine->Position = p;
        marine->LookPoint = MarineLookPoint(p, a);
        break;
    }
    case BehaviourKind::AutoGun: PlaceAndTurn<PlacedAutoGunSetup>(data, p, a); break;
    case BehaviourKind::InanimateObject: PlaceAndTurn<InanimateObjectSetup>(data, p, a); break;
    case BehaviourKind::BreakableObject: PlaceAndTurn<BreakableObjectSetup>(data, p, a); break;
    case BehaviourKind::Generator: PlaceAt<GeneratorSetup>(data, p); break;
    case BehaviourKind::PlacedSound: PlaceAt<PlacedSoundSetup>(data, p); break;
    // This set-up data holds a matrix, so the angles are converted and transposed, just as
    // PlaceWithoutBehaviour does for its dynamics block.
    case BehaviourKind::ParticleGenerator: {
        auto* particles = static_cast<ParticleGeneratorSetup*>(data);
        particles->Position = p;
        shell::CreateEulerMatrix(a, particles->Orientation);
        shell::TransposeMatrix(particles->Orientation);
        break;
    }
    default: break;
    }
}

void CreateLevelStrategyBlocks() {
    shell::LogServiceCall("CreateLevelStrategyBlocks");
    SetupState& s = State();
    for (ObjectSetupRecord* record : s.records) {
        // Filtering comes before the location choice, so a record left out draws no random value
        // for its group.
        if (!PassesDifficulty(*record) || !PassesNetwork(*record)) continue;
        // Must precede InitialiseBehaviour, which is handed the set-up data this call may rewrite.
        ApplyAlternateLocation(*record);
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        // When no block is available the record is skipped and the rest are still tried.
        if (block == nullptr) continue;
        world::ResetStrategyBlock(block);
        block->Kind = record->kind;
        block->ShapeIndex = record->shapeIndex;
        block->Flags |= world::kSBLevelBlock;
        if (record->objectName != nullptr) block->ObjectName = record->objectName;
        block->Name = record->name;
        world::InitialiseBehaviour(block, record->kind, record->setupData);
        // This step and the next act on kinds without a create hook. They follow
        // InitialiseBehaviour so that they see what it has already put in the block.
        PlaceWithoutBehaviour(block, *record);
        KeepSetupData(block, *record);
    }
    // Forgetting the choices lets each group draw a new value at the next start or restart.
    s.groupChoices.clear();
}

void DeleteObjectSetupRecords() {
    // The objectives live on the heap; everything else of the records goes with the level pool.
    for (ObjectSetupRecord* record : State().records)
        if (record->kind == static_cast<int32_t>(BehaviourKind::ObjectiveHook) && record->setupData) {
            auto* hook = static_cast<ObjectiveHookSetup*>(record->setupData);
            player::DeleteMissionObjective(hook->Objective);
            // Clearing the pointer keeps the set-up data from leading to a deleted objective.
            hook->Objective = nullptr;
        }
    State().records.clear();
}

int32_t ObjectSetupRecordCount() {
    return static_cast<int32_t>(State().records.size());
}

void ResetObjectSetup() {
    State() = SetupState{};
}

}  // namespace kov::level
