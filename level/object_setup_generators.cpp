// Set-up records of the level's NPC generators and placed NPCs, the level-wide generator settings and,
// in network games, the start points by species.
#include <array>
#include <vector>

#include "chunks/environment.h"
#include "chunks/generator.h"
#include "chunks/object.h"
#include "chunks/strategy.h"
#include "level/level_environment.h"
#include "level/object_setup.h"
#include "level/object_setup_generators.h"
#include "level/rif_handle.h"
#include "level/setup_records.h"
#include "npc/npc_generators.h"
#include "world/behaviour_kinds.h"
#include "shell/core/dx_log.h"
#include "world/game_state.h"

namespace kov::level {
namespace {

using chunks::GeneratorChunk;

// A start point may stand in more than one list. The lists are rebuilt by each SetUpGenerators
// call.
struct GeneratorSetupState {
    std::array<std::vector<StartPoint>, 3> startPoints;  // by species: marine, Zharkrin, Vrask
};

GeneratorSetupState& State() {
    static GeneratorSetupState state;
    return state;
}

// The format must hold exactly one %s, for the name. The line and file logged first are those of
// this helper, so the format text is what tells the callers apart.
void LogFault(const char* format, const char* name) {
    shell::LogDxFileLine(__LINE__, __FILE_NAME__);
    shell::LogDxFormatted(format, name);
}

// Only the turn about the vertical axis comes from the file; the other two angles are zero.
shell::EulerAngles Facing(const GeneratorChunk& g) {
    return {0, g.FacingAngle(), 0};
}

// The type-69 data of the extra data, or null.
const chunks::NPCStrategyData* NPCData(const GeneratorChunk& g) {
    const chunks::GeneratorExtraChunk* extra = g.FindExtraData();
    const auto* strategy = extra ? extra->FindChild<chunks::ObjectStrategyChunk>() : nullptr;
    return strategy ? strategy->DataAs<chunks::NPCStrategyData>() : nullptr;
}

// The defaults stand for an NPC without strategy data. Mission 0 matches none of the path missions
// tested below, so the path of -1 is not used in that case.
struct NPCValues {
    int32_t value = 0;
    int32_t npc[2] = {};
    int32_t mission = 0;
    int32_t path = -1;
};
NPCValues ReadNPCValues(const GeneratorChunk& g) {
    NPCValues v;
    if (const chunks::NPCStrategyData* data = NPCData(g)) {
        using D = chunks::NPCStrategyData;
        v.value = data->Value(D::kValue);
        v.npc[0] = data->Value(D::kNPCValue0);
        v.npc[1] = data->Value(D::kNPCValue1);
        v.mission = data->Value(D::kMission);
        v.path = data->Value(D::kPath);
    }
    return v;
}

// A path word: low 16 bits the path, high 16 bits the first point; the point is checked against the
// path, and a path that does not reach the NPC is logged and dropped.
void TakePath(int32_t pathWord, int32_t& number, int32_t& first, const char* format, const GeneratorChunk& g) {
    // A word of 0x00020005 means path 5 and point 2. Masking after the shift removes the sign bits
    // that a negative word would bring down.
    const int32_t path = pathWord & 0xFFFF;
    const int32_t index = FindPathModuleIndex(path, (pathWord >> 16) & 0xFFFF);
    // The number is stored even when the lookup fails; the -1 in first is what marks the failure.
    number = path;
    first = index;
    if (index == -1) LogFault(format, g.name.c_str());
}

// Calls the typed form of AddObjectSetupRecord, so the recorded size is that of T and setup must
// keep its real type up to here. Each record made this way gets shape index 0. The alternate
// locations and the difficulty flags come from the chunk itself.
template <class T>
void Add(const GeneratorChunk& g, int32_t kind, T* setup) {
    AddObjectSetupRecord(g.name.c_str(), g.ComputeUniqueName(), kind, setup, 0, g.FindAlternateLocations(),
                         g.flags);
}

// Turns the chunk's inactive flag into the 0 or 1 the set-up data holds. The placed Vrask,
// Faceklemth and auto gun use it; a generator takes its active state from its settings instead.
int32_t Flag31(const GeneratorChunk& g) {
    return (g.flags & GeneratorChunk::kInactiveFlag) ? 1 : 0;
}

void SetUpGenerator(const GeneratorChunk& g, int32_t generatedKind) {
    // Without its extra data a generator has the default settings and no path.
    const chunks::GeneratorSettings settings = chunks::GetGeneratorSettings(g, generatedKind);
    auto* setup = SetupNew<GeneratorSetup>();
    // The loop is bounded by the settings' array, so Weights must have at least as many places.
    for (size_t i = 0; i < settings.weights.size(); ++i) setup->Weights[i] = settings.weights[i];
    setup->WeightSum = settings.weightSum;
    setup->Position = FileToWorldPosition(g.position);
    setup->Active = settings.active ? 1 : 0;
    setup->OwnRate = settings.ownRate;
    setup->OwnRateIncrease = settings.ownRateIncrease;
    setup->OwnLimit = settings.ownLimit;
    setup->Flags = settings.flags;
    const chunks::GeneratorExtraChunk* extra = g.FindExtraData();
    const auto* strategy = extra ? extra->FindChild<chunks::ObjectStrategyChunk>() : nullptr;
    const auto* data = strategy ? strategy->DataAs<chunks::GeneratorStrategyData>() : nullptr;
    // The path word counts only in mode 1. Otherwise the path fields keep the values SetupNew gave
    // them.
    if (data && data->Value(chunks::GeneratorStrategyData::kMode) == 1)
        TakePath(data->Value(chunks::GeneratorStrategyData::kPath), setup->PathNumber, setup->FirstPathIndex,
                 "Error setting up path for generator %s\n", g);
    Add(g, static_cast<int32_t>(world::BehaviourKind::Generator), setup);
}

// Serves types 1, 5 and 8, which differ only in the body derived from the type. No path, mission
// or value is taken from the strategy data for them.
void SetUpPlacedVrask(const GeneratorChunk& g) {
    const NPCValues v = ReadNPCValues(g);
    auto* setup = SetupNew<PlacedVraskSetup>();
    setup->Position = FileToWorldPosition(g.position);
    setup->Name = g.ComputeUniqueName();
    setup->NPCValues[0] = v.npc[0];
    setup->NPCValues[1] = v.npc[1];
    setup->Body = chunks::PlacedVraskBody(g.type);
    setup->Dormant = Flag31(g);
    setup->Angles = Facing(g);
    Add(g, chunks::kVraskNPCKind, setup);
}

void SetUpPlacedZharkrin(const GeneratorChunk& g) {
    const NPCValues v = ReadNPCValues(g);
    auto* setup = SetupNew<PlacedZharkrinSetup>();
    setup->Position = FileToWorldPosition(g.position);
    setup->Byte0 = g.bytes[0];
    setup->Name = g.ComputeUniqueName();
    // One byte of the chunk stands for a pair of weapons, split here into first and second.
    const std::array<int32_t, 2> weapons = chunks::ZharkrinWeapons(g.bytes[1]);
    setup->FirstWeapon = weapons[0];
    setup->SecondWeapon = weapons[1];
    // Mission 1 is the path mission for a Zharkrin, while SetUpPlacedMarine tests for 5.
    if (v.mission == 1)
        TakePath(v.path, setup->PathNumber, setup->FirstPathIndex, "Error setting up path for zharkrin %s\n", g);
    setup->NPCValues[0] = v.npc[0];
    setup->NPCValues[1] = v.npc[1];
    setup->Value = v.value;
    // The kind depends on the flags as well as the type. ApplyAlternateLocation expects this same
    // set-up type for both ZharkrinNPC and DormantZharkrin.
    Add(g, chunks::PlacedNPCKind(g.type, g.flags), setup);
}

// No facing is stored, so an alternate location moves a Faceklemth without turning it.
void SetUpPlacedFaceklemth(const GeneratorChunk& g) {
    const NPCValues v = ReadNPCValues(g);
    auto* setup = SetupNew<PlacedFaceklemthSetup>();
    setup->Position = FileToWorldPosition(g.position);
    setup->Name = g.ComputeUniqueName();
    setup->Flag31 = Flag31(g);
    setup->NPCValues[0] = v.npc[0];
    setup->NPCValues[1] = v.npc[1];
    setup->Value = v.value;
    Add(g, chunks::kFaceklemthKind, setup);
}

// The Kurvanth's record; a Sentinel takes it too, its idle limit and leash from b2 and b3 alike.
void SetUpPlacedWarMachine(const GeneratorChunk& g, int32_t kind) {
    const NPCValues v = ReadNPCValues(g);
    auto* setup = SetupNew<PlacedKurvanthSetup>();
    setup->Position = FileToWorldPosition(g.position);
    setup->Name = g.ComputeUniqueName();
    setup->NPCValues[0] = v.npc[0];
    setup->NPCValues[1] = v.npc[1];
    setup->Value = v.value;
    setup->Angles = Facing(g);
    // The two bytes are converted together and the results stored, so Byte2 and Byte3 need not
    // equal the bytes in the file.
    const std::array<int32_t, 2> values = chunks::KurvanthValues(g.bytes[2], g.bytes[3]);
    setup->Byte2 = values[0];
    setup->Byte3 = values[1];
    Add(g, kind, setup);
}

void SetUpPlacedKurvanth(const GeneratorChunk& g) {
    SetUpPlacedWarMachine(g, chunks::kKurvanthNPCKind);
}

void SetUpPlacedSentinel(const GeneratorChunk& g) {
    SetUpPlacedWarMachine(g, chunks::kSentinelBotKind);
}


// Like the Faceklemth, the queen has no facing in her set-up data, and ApplyAlternateLocation
// changes only her position.
void SetUpPlacedVraskQueen(const GeneratorChunk& g) {
    const NPCValues v = ReadNPCValues(g);
    auto* setup = SetupNew<PlacedVraskQueenSetup>();
    setup->Position = FileToWorldPosition(g.position);
    setup->Name = g.ComputeUniqueName();
    setup->NPCValues[0] = v.npc[0];
    setup->NPCValues[1] = v.npc[1];
    setup->Value = v.value;
    Add(g, chunks::kVraskQueenKind, setup);
}

void SetUpPlacedMarine(const GeneratorChunk& g) {
    const NPCValues v = ReadNPCValues(g);
    auto* setup = SetupNew<PlacedMarineSetup>();
    setup->Position = FileToWorldPosition(g.position);
    // Needs the position already set, since the look point is an offset from it.
    setup->LookPoint = MarineLookPoint(setup->Position, Facing(g));
    setup->Name = g.ComputeUniqueName();
    // The result is 0 both without strategy data and for a mission number outside 1 to 5, so the
    // two cases cannot be told apart later.
    setup->Mission = NPCData(g) ? MarineMissionCode(v.mission) : 0;
    setup->NPCValues[0] = v.npc[0];
    setup->NPCValues[1] = v.npc[1];
    setup->Value = v.value;
    setup->Variety = MarineVariety(g.bytes[1]);
    // Tests the mission number from the file, not the converted code in setup->Mission. For 5 the
    // two happen to be equal, but for 3 and 4 they are not.
    if (v.mission == 5)
        TakePath(v.path, setup->PathNumber, setup->FirstPathIndex, "Error setting up path for marine %s\n", g);
    setup->Byte0 = g.bytes[0];
    Add(g, chunks::kMarineNPCKind, setup);
}

void SetUpPlacedAutoGun(const GeneratorChunk& g) {
    const NPCValues v = ReadNPCValues(g);
    auto* setup = SetupNew<PlacedAutoGunSetup>();
    setup->Position = FileToWorldPosition(g.position);
    setup->Angles = Facing(g);
    // Both bytes together give the ammunition, so neither can be changed without the other in
    // mind.
    setup->Rounds = chunks::AutoGunRounds(g.bytes[2], g.bytes[3]);
    setup->Flag31 = Flag31(g);
    setup->Name = g.ComputeUniqueName();
    setup->NPCValues[0] = v.npc[0];
    setup->NPCValues[1] = v.npc[1];
    setup->Value = v.value;
    Add(g, chunks::kAutoGunKind, setup);
}

}  // namespace

// Moves from the position along the third column of the rotation matrix, by a thirtieth of its
// length. With zero angles the rotation is the identity, so only z changes. ApplyAlternateLocation
// calls this too, which keeps the first placing and a later move in agreement.
shell::Vector3 MarineLookPoint(const shell::Vector3& position, const shell::EulerAngles& angles) {
    shell::Matrix3 m;
    shell::CreateEulerMatrix(angles, m);
    return {position.x + m.m13 / 30, position.y + m.m23 / 30, position.z + m.m33 / 30};
}

// Converts the file's mission numbers to the codes a marine uses. It is the identity for 1, 2 and
// 5 but swaps 3 and 4, so a code must not be compared with a file number.
int32_t MarineMissionCode(int32_t mission) {
    switch (mission) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 3;
    case 5: return 5;
    default: return 0;
    }
}

// Several file codes can share one variety: 30, 31 and 32 all give 6. Zero stands for code 0 and
// for anything unlisted, such as 25. IsMarineVariety in the model preload switches on the same
// byte, so a new code that is not a marine has to be added there too, or the wrong model is
// loaded.
int32_t MarineVariety(int32_t b1) {
    switch (b1) {
    case 5: return 11;
    case 10: return 2;
    case 20: return 4;
    case 30: case 31: case 32: return 6;
    case 40: case 41: case 90: case 91: return 7;
    case 50: return 1;
    case 60: return 3;
    case 70: return 5;
    case 80: return 10;
    case 100: return 8;
    case 110: return 9;
    case 120: return 12;
    default: return 0;
    }
}

// A species outside 0 to 2 gives an empty span. The span views the stored list, so it must not be
// held across another SetUpGenerators or ResetGeneratorSetup call.
std::span<const StartPoint> NetworkStartPoints(int32_t species) {
    if (species < 0 || species > 2) return {};
    return State().startPoints[static_cast<size_t>(species)];
}

// Walks the level's special objects and adds one record for each generator or placed NPC the game
// mode allows. Start points go into the species lists instead. A second call replaces the start
// points but appends the records again, so the record list has to be cleared in between.
void SetUpGenerators(RifHandle* handle) {
    // Comes before the early returns, so a level without environment data does not inherit the
    // start points of the previous one.
    State() = GeneratorSetupState{};
    chunks::EnvironmentDataChunk* environment = handle ? handle->environmentData : nullptr;
    if (environment == nullptr) return;
    const chunks::GlobalGeneratorSettings global =
        chunks::GetGlobalGeneratorSettings(environment->FindChild<chunks::GlobalGeneratorDataChunk>());
    // Done before the special objects are looked up, so the global settings are replaced even when
    // the level places no generators.
    npc::SetGlobalGeneratorData(global.generatedKind, global.largestAlive, global.perMinute,
                                global.increasePerMinute, global.wavePeriod);
    const auto* special = environment->FindChild<chunks::SpecialObjectsChunk>();
    if (special == nullptr) return;
    const bool network = world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
    for (chunks::Chunk* c = special->FirstChild(); c; c = c->NextSibling()) {
        // By class: a damaged generator is kept as a raw chunk under the same identifier.
        const GeneratorChunk* found = chunks::ParentChunk::As<GeneratorChunk>(c);
        if (found == nullptr) continue;
        const GeneratorChunk& g = *found;
        switch (g.type) {
        case 0:
            if (g.flags & GeneratorChunk::kStartPointFlag) {
                // In single player a start point yields nothing at all; this break also keeps it
                // from being set up as a generator.
                if (!network) break;
                // The flags are tested once per species, so one chunk can add its place to several
                // lists.
                for (int32_t species = 0; species < 3; ++species)
                    if (chunks::IsNetworkStartPointFor(g.flags, species))
                        State().startPoints[static_cast<size_t>(species)].push_back(
                            {FileToWorldPosition(g.position), Facing(g)});
                break;
            }
            // The level-wide kind is passed along so that GetGeneratorSettings can use it for this
            // generator.
            SetUpGenerator(g, global.generatedKind);
            break;
        case 1:
        case 5:
        // These types get records in network games too, in step with NPCModelsNeeded, which asks
        // for their models in either mode. The cases below are for single player only.
        case 8: SetUpPlacedVrask(g); break;
        case 2:
            if (!network) SetUpPlacedZharkrin(g);
            break;
        case 3:
            if (!network) SetUpPlacedFaceklemth(g);
            break;
        case 4:
            if (!network) SetUpPlacedKurvanth(g);
            break;
        case 6:
            if (!network) SetUpPlacedVraskQueen(g);
            break;
        case 7:
            if (!network) SetUpPlacedMarine(g);
            break;
        case 9:
            if (!network) SetUpPlacedAutoGun(g);
            break;
        case chunks::kPlacedSentinelType:
            if (!network) SetUpPlacedSentinel(g);
            break;
        default: break;
        }
    }
}

void ResetGeneratorSetup() {
    State() = GeneratorSetupState{};
}

}  // namespace kov::level
