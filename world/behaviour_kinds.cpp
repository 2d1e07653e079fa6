/*
 * Answers what the world core asks by behaviour kind number: which hooks to run, which fixed rules
 * apply, and what an NPC starts with. The rules are worked out at compile time from the name table
 * and lists of kind numbers, while the hooks sit in one mutable registry that owners fill at
 * start-up. Both are indexed directly by kind, and the look-ups give a shared empty record for a
 * number outside 1..73. The hook name table is text alone: registering a hook neither reads nor
 * changes it.
 */
#include "world/behaviour_kinds.h"

#include <array>
#include <initializer_list>

#include "world/world_test_seam.h"

namespace kov::world {
namespace {

constexpr int kSlots = kBehaviourKindSlots;

// Columns are Id, Health, Armour, Unused and Flags, so row 4 gives 750 health, 120 armour and
// flags 0x01. Each Id equals its position. Keep the row count equal to kNPCDataRows: a row too
// many does not compile, but one too few leaves a zero row at the end that repeats Id 0.
constexpr std::array<NPCData, kNPCDataRows> kNPCDataTable = {{
    {0, 20, 0, 0, 0x20},      {1, 5, 0, 0, 0x71},     {2, 15, 0, 0, 0x31},     {3, 30, 5, 0, 0x39},
    {4, 750, 120, 0, 0x01},   {5, 25, 8, 0, 0x20},    {6, 200, 40, 0, 0x39},   {7, 40, 10, 0, 0x20},
    {8, 450, 200, 0, 0x20},   {9, 150, 60, 0, 0x39},  {10, 4000, 1000, 0, 0x29}, {11, 10, 2, 0, 0x2B},
    {12, 90, 30, 0, 0x31},    {13, 100, 20, 0, 0x21}, {14, 450, 0, 0, 0x21},   {15, 90, 30, 0, 0x31},
    {16, 100, 20, 0, 0x20},   {17, 450, 0, 0, 0x20},  {18, 90, 30, 0, 0x31},   {19, 100, 20, 0, 0x20},
    {20, 450, 0, 0, 0x20},    {21, 30, 5, 0, 0x39},   {22, 25, 8, 0, 0x20},    {23, 450, 200, 0, 0x20},
    {24, 180, 30, 0, 0x21},   {25, 50, 50, 0, 0x20},  {26, 40, 8, 0, 0x20},    {27, 4000, 1000, 0, 0x01},
}};

// The hooks each kind's owner provides, by name; kinds 2, 3, 11, 28, 30, 37 and 49 have none.
// Columns: kind, name, create, per frame, request (on), request off, near, far, save, load.
constexpr BehaviourKindHookNames kHookNames[] = {
    {1, "Player", "InitialisePlayerStrategyBlock", "PlayerBehaviour", nullptr, nullptr, nullptr, nullptr, "SavePlayerBehaviour", "LoadPlayerBehaviour"},
    {4, "VraskNPC", "InitialiseVraskBehaviour", "VraskBehaviour", "AwakenVrask", nullptr, "MakeVraskNear", "MakeVraskFar", "SaveVraskBehaviour", "LoadVraskBehaviour"},
    {5, "VraskQueen", "InitialiseQueenBehaviour", "QueenBehaviour", nullptr, nullptr, "MakeQueenNear", "MakeQueenFar", "SaveQueenBehaviour", "LoadQueenBehaviour"},
    {6, "Faceklemth", "InitialiseFaceklemthBehaviour", "FaceklemthBehaviour", "AwakenFaceklemth", nullptr, "MakeFaceklemthNear", "MakeFaceklemthFar", "SaveFaceklemthBehaviour", "LoadFaceklemthBehaviour"},
    {7, "ZharkrinNPC", "InitialiseZharkrinBehaviour", "ZharkrinBehaviour", nullptr, nullptr, "MakeZharkrinNear", "MakeZharkrinFar", "SaveZharkrinBehaviour", "LoadZharkrinBehaviour"},
    {8, "KurvanthNPC", "InitialiseKurvanthBehaviour", "KurvanthBehaviour", "PowerUpKurvanth", "PowerDownKurvanth", "MakeKurvanthNear", "MakeKurvanthFar", "SaveKurvanthBehaviour", "LoadKurvanthBehaviour"},
    {9, "MarineNPC", "InitialiseMarineBehaviour", "MarineBehaviour", "ChangeMarineMission", nullptr, "MakeMarineNear", "MakeMarineFar", "SaveMarineBehaviour", "LoadMarineBehaviour"},
    {10, "MarineNPCAlt", "InitialiseMarineKind10Behaviour", "MarineBehaviour", nullptr, nullptr, "MakeMarineNear", "MakeMarineFar", nullptr, nullptr},
    {12, "ProximityDoor", "CreateProximityDoor", "ProximityDoorBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveProximityDoor", "LoadProximityDoor"},
    {13, "LiftDoor", "InitialiseLiftDoorBehaviour", "LiftDoorBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveLiftDoorBehaviour", "LoadLiftDoorBehaviour"},
    {14, "SwitchDoor", "InitialiseSwitchDoorBehaviour", "SwitchDoorBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSwitchDoorBehaviour", "LoadSwitchDoorBehaviour"},
    {15, "AnimatedTextureObject", "CreateAnimatedTextureObject", "AnimatedTextureObjectBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {16, "BinarySwitch", "InitialiseBinarySwitchBehaviour", "BinarySwitchBehaviour", nullptr, nullptr, "MakeObjectNear", "MakeObjectFar", "SaveBinarySwitchBehaviour", "LoadBinarySwitchBehaviour"},
    {17, "Lift", "InitialiseLiftBehaviour", "LiftBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {18, "PlatformLift", "InitialisePlatformLiftBehaviour", "PlatformLiftBehaviour", nullptr, nullptr, "MakeObjectNear", "MakeObjectFar", "SavePlatformLiftBehaviour", "LoadPlatformLiftBehaviour"},
    {19, "AutoGun", "InitialiseAutoGunBehaviour", "AutoGunBehaviour", nullptr, nullptr, "MakeAutoGunNear", "MakeAutoGunFar", "SaveAutoGunBehaviour", "LoadAutoGunBehaviour"},
    {20, "Fragment", "SpawnObjectOfKind", "FragmentBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {21, "Generator", "InitialiseGeneratorBehaviour", "GeneratorBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveGeneratorBehaviour", "LoadGeneratorBehaviour"},
    {22, "UsableObject", "CreateUsableObject", nullptr, nullptr, nullptr, "MakeObjectNear", "MakeObjectFar", nullptr, nullptr},
    {23, "HierarchicalDebris", nullptr, "HierarchicalDebrisBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveHierarchicalDebrisBehaviour", "LoadHierarchicalDebrisBehaviour"},
    {24, "HarmfulFragment", nullptr, "HarmfulFragmentBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {25, "SmokingFragment", nullptr, "SmokingFragmentBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {26, "ShapeFragment", nullptr, "FragmentBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveFragmentBehaviour", "LoadFragmentBehaviour"},
    {27, "Grenade", "SpawnObjectOfKind", "GrenadeBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSimpleProjectileBehaviour", "LoadGrenadeBehaviour"},
    {29, "Rocket", "SpawnObjectOfKind", "RocketBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSimpleProjectileBehaviour", "LoadRocketBehaviour"},
    {31, "PistolBolt", "SpawnObjectOfKind", "PistolBoltBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSimpleProjectileBehaviour", "LoadPistolBoltBehaviour"},
    {32, "Spear", "SpawnObjectOfKind", "SpearBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSpearBehaviour", "LoadSpearBehaviour"},
    {33, "ProjectileKind33", "SpawnObjectOfKind", "ProjectileKind33Behaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {34, "ThrownDisc", "SpawnObjectOfKind", "ThrownDiscBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveThrownDiscBehaviour", "LoadThrownDiscBehaviour"},
    {35, "PlasmaBolt", "SpawnObjectOfKind", "PlasmaBoltBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveEnergyBoltBehaviour", "LoadPlasmaBoltBehaviour"},
    {36, "ProjectileKind36", "SpawnObjectOfKind", "ProjectileKind36Behaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {38, "AnimatedFragment", nullptr, "AnimatedFragmentBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {39, "InanimateObject", "InitialiseInanimateObjectBehaviour", "InanimateObjectBehaviour", "InanimateObjectRequest", nullptr, "MakeObjectNear", "MakeObjectFar", "SaveInanimateObject", "LoadInanimateObject"},
    {40, "NetGhost", nullptr, "NetGhostBehaviour", nullptr, nullptr, "MakeNetGhostNear", "MakeObjectFar", nullptr, nullptr},
    {41, "PulseGrenade", "SpawnObjectOfKind", "PulseGrenadeBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSimpleProjectileBehaviour", "LoadPulseGrenadeBehaviour"},
    {42, "Flare", "SpawnObjectOfKind", "FlareBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveFlareOrMineBehaviour", "LoadFlareBehaviour"},
    {43, "FragGrenade", "SpawnObjectOfKind", "GrenadeBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSimpleProjectileBehaviour", "LoadFragGrenadeBehaviour"},
    {44, "ProximityMine", "SpawnObjectOfKind", "ProximityMineBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveFlareOrMineBehaviour", "LoadProximityMineBehaviour"},
    {45, "ThrownModelPart", nullptr, "ThrownModelPartBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveThrownModelPartBehaviour", "LoadThrownModelPartBehaviour"},
    {46, "LinkSwitch", "InitialiseLinkSwitchBehaviour", "LinkSwitchBehaviour", nullptr, nullptr, "MakeObjectNear", "MakeObjectFar", "SaveLinkSwitchBehaviour", "LoadLinkSwitchBehaviour"},
    {47, "ClusterGrenade", "SpawnObjectOfKind", "ClusterGrenadeBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSimpleProjectileBehaviour", "LoadClusterGrenadeBehaviour"},
    {48, "Spit", "SpawnObjectOfKind", "SpitBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {50, "MorphSequencer", "InitialiseMorphSequencerBehaviour", "MorphSequencerBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {51, "LightFx", "InitialiseLightFxBehaviour", "LightFxBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveLightFxBehaviour", "LoadLightFxBehaviour"},
    {52, "PlacedSound", "InitialisePlacedSoundBehaviour", "PlacedSoundBehaviour", "StartPlacedSound", "StopPlacedSound", nullptr, nullptr, "SavePlacedSoundBehaviour", "LoadPlacedSoundBehaviour"},
    {53, "ObjectiveHook", "InitialiseObjectiveHookBehaviour", nullptr, "HandleObjectiveHookRequest", nullptr, nullptr, nullptr, "SaveObjectiveHookBehaviour", "LoadObjectiveHookBehaviour"},
    {54, "TrackObject", "InitialiseTrackObjectBehaviour", "TrackObjectBehaviour", nullptr, nullptr, "MakeObjectNear", "MakeObjectFar", "SaveTrackObjectBehaviour", "LoadTrackObjectBehaviour"},
    {55, "Fan", "InitialiseFanBehaviour", "FanBehaviour", nullptr, nullptr, "MakeObjectNear", "MakeObjectFar", "SaveFanBehaviour", "LoadFanBehaviour"},
    {56, "MessageHook", "InitialiseMessageHookBehaviour", nullptr, "HandleMessageHookRequest", nullptr, nullptr, nullptr, "SaveMessageHookBehaviour", "LoadMessageHookBehaviour"},
    {57, "Corpse", nullptr, "CorpseBehaviour", nullptr, nullptr, "MakeCorpseNear", "MakeObjectFar", "SaveCorpseBehaviour", "LoadCorpseBehaviour"},
    {58, "FloatingObject", nullptr, "FloatingObjectBehaviour", nullptr, nullptr, "MakeObjectNear", "MakeObjectFar", nullptr, nullptr},
    {59, "PlacedHModel", "InitialisePlacedHModelBehaviour", "PlacedHModelBehaviour", "HandlePlacedHModelRequest", nullptr, "MakePlacedHModelNear", "MakeObjectFar", "SavePlacedHModelBehaviour", "LoadPlacedHModelBehaviour"},
    {60, "PlacedLight", "InitialisePlacedLightBehaviour", "PlacedLightBehaviour", "HandlePlacedLightRequest", nullptr, "MakePlacedLightNear", "MakeObjectFar", "SavePlacedLightBehaviour", "LoadPlacedLightBehaviour"},
    {61, "RechargePoint", "InitialiseRechargePointBehaviour", "RechargePointBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {62, "DormantZharkrin", "InitialiseDormantZharkrin", nullptr, "ActivateDormantZharkrin", nullptr, nullptr, nullptr, nullptr, nullptr},
    {63, "DamageVolume", "InitialiseDamageVolumeBehaviour", "DamageVolumeBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveDamageVolumeBehaviour", "LoadDamageVolumeBehaviour"},
    {64, "DestructTimer", "InitialiseDestructTimerBehaviour", "DestructTimerBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveDestructTimerBehaviour", "LoadDestructTimerBehaviour"},
    {65, "GrapplingHook", nullptr, "GrapplingHookBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveGrapplingHookBehaviour", "LoadGrapplingHookBehaviour"},
    {66, "Dummy", nullptr, "DummyBehaviour", nullptr, nullptr, "MakeDummyNear", "MakeFaceklemthFar", nullptr, nullptr},
    {67, "ParticleGenerator", "InitialiseParticleGeneratorBehaviour", "ParticleGeneratorBehaviour", "HandleParticleGeneratorRequest", nullptr, nullptr, nullptr, "SaveParticleGeneratorBehaviour", "LoadParticleGeneratorBehaviour"},
    {68, "BreakableObject", "InitialiseBreakableObjectBehaviour", "BreakableObjectBehaviour", nullptr, nullptr, "MakeObjectNear", "MakeObjectFar", "SaveBreakableObjectBehaviour", "LoadBreakableObjectBehaviour"},
    {69, "Skeeter", "SpawnObjectOfKind", "SkeeterBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveSkeeterBehaviour", "LoadSkeeterBehaviour"},
    {70, "SkeeterBolt", "SpawnObjectOfKind", "SkeeterBoltBehaviour", nullptr, nullptr, nullptr, nullptr, "SaveEnergyBoltBehaviour", "LoadSkeeterBoltBehaviour"},
    {71, "StaffPickup", "SpawnObjectOfKind", "StaffPickupBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {72, "SentinelBot", "InitialiseSentinelBehaviour", "SentinelBehaviour", "PowerUpSentinel", "PowerDownSentinel", "MakeSentinelNear", "MakeSentinelFar", "SaveSentinelBehaviour", "LoadSentinelBehaviour"},
    // Its save and load hooks exist but write nothing.
    {73, "SentinelMissile", "SpawnObjectOfKind", "SentinelMissileBehaviour", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Together with the rows of kHookNames these cover each number 1..73 once, which is what gives
// every valid kind a name. A kind that gains a row there must leave both arrays here.
constexpr int kUnnamedKinds[] = {2, 3, 11, 28, 30, 37, 49};
// Matched to kUnnamedKinds by position, so an entry added to or taken from one array needs the
// same change in the other.
constexpr const char* kUnnamedKindNames[] = {"PlayerKind2", "PlayerKind3", "Kind11", "Kind28",
                                             "Kind30",      "Kind37",      "Kind49"};

// One shape name and the kinds whose spawns use it. The list refers to its numbers without owning
// them; they live as long as the array in BuildRules, so a rule must not be kept beyond that
// function.
struct SpawnShapeRule {
    const char* shape;
    // Ends up in spawnClearsShapeReference. SetShapeReferenceByName leaves the reference alone
    // when a name is not loaded, so clearing first means such a spawn gets {0, 0} and not what the
    // reference held before.
    bool clearFirst;
    std::initializer_list<int> kinds;
};

// Starts from default records and switches on what each list names, so a kind absent from a list
// keeps the default. Because the result initialises a constexpr table, a kind number past the last
// slot in any list stops the build rather than writing outside the array.
constexpr std::array<BehaviourKindRules, kSlots> BuildRules() {
    std::array<BehaviourKindRules, kSlots> rules{};
    auto each = [&rules](std::initializer_list<int> kinds, auto&& apply) {
        for (int k : kinds) apply(rules[k]);
    };
    for (const BehaviourKindHookNames& row : kHookNames) rules[row.kind].name = row.name;
    for (size_t i = 0; i < std::size(kUnnamedKinds); ++i) rules[kUnnamedKinds[i]].name = kUnnamedKindNames[i];

    for (int32_t k = kFirstBehaviourKind; k <= kLastBehaviourKind; ++k) rules[k].staticBehaviourData = IsPlayerKind(k);
    each({4, 7, 8, 9, 10, 23, 57, 72}, [](BehaviourKindRules& r) { r.hasPendingGibbing = true; });
    // A kind whose data keeps names of other blocks belongs here; left out, its names are not
    // turned into blocks once the level exists or after a load.
    each({4, 5, 6, 7, 8, 9, 12, 14, 16, 17, 19, 39, 46, 50, 54, 59, 60, 68, 72},
         [](BehaviourKindRules& r) { r.resolvesLinks = true; });
    // This list and the next set the same field, so a kind must stand in one of them at most; in
    // both, the later would win.
    each({22, 54, 55, 59}, [](BehaviourKindRules& r) { r.createDynamics = CreateDynamics::StaticAlways; });
    each({16, 46}, [](BehaviourKindRules& r) { r.createDynamics = CreateDynamics::StaticWithShapeOnly; });
    rules[12].closesModuleDoorOnCreate = true;
    // Registering an isOn hook is not enough for a kind to report its state: a kind missing here
    // reads as off.
    each({12, 13, 14, 16, 17, 46}, [](BehaviourKindRules& r) { r.answersStateQuery = true; });

    // Shell has two rows because kinds 31, 35, 36 and 70 clear the shared reference first and
    // kinds 27, 33, 34, 41 and 69 do not. Each kind appears once; a second mention would overwrite
    // the first.
    const SpawnShapeRule shapes[] = {
        {"Sntrymuz", false, {20}},       {"missile", false, {29}},
        {"Shell", false, {27, 33, 34, 41, 69}},
        {"Shell", true, {31, 35, 36, 70}},
        {"spear", false, {32}},          {"Flare", false, {42}},
        {"Frag", false, {43}},           {"Proxmine", false, {44}},
        {"Cluster", false, {47}},        {"Spit", false, {48}},
        {"StaffPickup", false, {71}},    {"SentinelMissile", false, {73}},
    };
    for (const SpawnShapeRule& s : shapes) {
        for (int k : s.kinds) {
            rules[k].spawnShapeName = s.shape;
            rules[k].spawnClearsShapeReference = s.clearFirst;
        }
    }
    // Spawned things that travel in network messages without a level name.
    each({27, 29, 31, 32, 33, 34, 35, 36, 41, 42, 43, 44, 47, 48, 69, 70, 71, 73},
         [](BehaviourKindRules& r) { r.spawnGetsGeneratedName = true; });
    // At this point each kind with a spawn shape also asks for a generated name, except kind 20.
    return rules;
}

// Built at compile time: the dispatch reads it without a guard.
constexpr std::array<BehaviourKindRules, kSlots> kRules = BuildRules();

// The registered hooks, one record per kind slot.
struct HookRegistry {
    // Value-initialised, so every hook of a kind nobody registered is null, and null is what the
    // dispatch takes to mean that the kind does nothing there.
    std::array<BehaviourKindHooks, kSlots> hooks{};
};

// File-local rather than a function-local static: every dispatch reads it.
HookRegistry g_registry;

// Returned by reference for numbers outside 1..73, so it needs static lifetime; its hooks are all
// null.
const BehaviourKindHooks kNoHooks{};
const BehaviourKindRules kNoRules{};

// Refuses 0 as well as negative numbers and those above 73, although slot 0 exists, so no
// registration can put hooks in the slot that stands for no kind.
bool InRange(int32_t kind) { return kind >= kFirstBehaviourKind && kind <= kLastBehaviourKind; }

}  // namespace

// Copies the whole record over the old one, so the caller's may be a temporary. Nothing is merged:
// a second call that sets only perFrame also clears a create hook given by the first.
void RegisterBehaviourKindHooks(int32_t kind, const BehaviourKindHooks& hooks) {
    if (InRange(kind)) g_registry.hooks[kind] = hooks;
}

// The reference is to the live slot, not a copy: a later registration or reset shows through it.
// Kind 28 without hooks gives its own empty slot, kind 74 the shared empty record.
const BehaviourKindHooks& GetBehaviourKindHooks(int32_t kind) {
    return InRange(kind) ? g_registry.hooks[kind] : kNoHooks;
}

// A view of the registry itself, indexed by kind number. Indexing it skips the range check of
// GetBehaviourKindHooks, so a caller must know that a block's kind lies in 0..73 first.
std::span<const BehaviourKindHooks, kBehaviourKindSlots> BehaviourKindHookTable() { return g_registry.hooks; }

// Overwrites the records in place, so references and spans handed out earlier stay valid and now
// read as empty. Kinds do nothing until their owners register again.
void ResetBehaviourKindHooks() { g_registry = HookRegistry{}; }

// The rules are constants, so a returned reference stays good for the whole run. A null name in
// the result tells the caller that the number is no kind.
const BehaviourKindRules& GetBehaviourKindRules(int32_t kind) { return InRange(kind) ? kRules[kind] : kNoRules; }

// Not indexed by kind, because kinds without hooks have no row: position 1 holds kind 4. Look a
// row up by its kind field.
std::span<const BehaviourKindHookNames> BehaviourKindHookNameTable() { return kHookNames; }

std::span<const NPCData, kNPCDataRows> NPCDataTable() { return kNPCDataTable; }

// Compares Id fields instead of indexing, so any integer may be passed and the result does not
// depend on row order. The pointer is to constant table data; a creator that changes health must
// do so on its own copy.
const NPCData* FindNPCData(int32_t id) {
    for (const NPCData& row : kNPCDataTable) {
        if (row.Id == id) return &row;
    }
    // Reached for ids such as -1 or 28; the caller has to test for null before reading the
    // statistics.
    return nullptr;
}

}  // namespace kov::world
