/*
 * Checks the rules and hook names kept per behaviour kind, then the central calls that act on
 * them: initialising, running, requesting, resolving links, querying, destroying and spawning. The
 * table tests compare the rules with lists written out here. The dispatch tests register probes as
 * a kind's hooks, drive one central call and read the probe's log, which identifies blocks by
 * their pool index. The spawn tests mostly register a shape finder or fill a pool, then inspect
 * the display and strategy blocks that result. Many expectations are exact indices or counts, so
 * each test needs to start with empty pools and a clear log.
 */
#include <cstdint>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "objects/lifts.h"
#include "tests/world/world_test_support.h"

namespace kov::world::test {
namespace {

using BehaviourKindTableTest = WorldTest;

// The table of kinds and the hooks their owners provide, as the game's design lists them; "" where a
// kind has no such hook. Kinds 2, 3, 11, 28, 30, 37 and 49 have no hooks in any switch. The request
// columns hold the on request's hook (or the one hook told on or off) and the off request's where it is
// another; kind 73's save and load hooks exist but write nothing, and carry no names.
struct KindHooksRow {
    // The kind number is part of the comparison, so a row with the right hooks under the wrong
    // number still fails.
    int32_t kind;
    std::string_view name, create, perFrame, requestOn, requestOff, makeNear, makeFar, save, load;
    // The defaulted comparison goes member by member, and string views compare by their
    // characters. Two equal names therefore match even when they are different literals at
    // different addresses.
    friend bool operator==(const KindHooksRow&, const KindHooksRow&) = default;
};

// Rows must stay in ascending kind order, because the hook name test compares them with the real
// table by position. There are 66 rows: the 73 kinds less the seven without hooks. Sharing is
// deliberate data here and not a copying slip to tidy up: kinds 27 and 43 both run
// GrenadeBehaviour and save through the same hook, yet load through different ones, and kind 66
// takes its far hook from kind 6.
const KindHooksRow kDesignedKinds[] = {
        {1, "Player", "InitialisePlayerStrategyBlock", "PlayerBehaviour", "", "", "", "", "SavePlayerBehaviour", "LoadPlayerBehaviour"},
        {4, "VraskNPC", "InitialiseVraskBehaviour", "VraskBehaviour", "AwakenVrask", "", "MakeVraskNear", "MakeVraskFar", "SaveVraskBehaviour", "LoadVraskBehaviour"},
        {5, "VraskQueen", "InitialiseQueenBehaviour", "QueenBehaviour", "", "", "MakeQueenNear", "MakeQueenFar", "SaveQueenBehaviour", "LoadQueenBehaviour"},
        {6, "Faceklemth", "InitialiseFaceklemthBehaviour", "FaceklemthBehaviour", "AwakenFaceklemth", "", "MakeFaceklemthNear", "MakeFaceklemthFar", "SaveFaceklemthBehaviour", "LoadFaceklemthBehaviour"},
        {7, "ZharkrinNPC", "InitialiseZharkrinBehaviour", "ZharkrinBehaviour", "", "", "MakeZharkrinNear", "MakeZharkrinFar", "SaveZharkrinBehaviour", "LoadZharkrinBehaviour"},
        {8, "KurvanthNPC", "InitialiseKurvanthBehaviour", "KurvanthBehaviour", "PowerUpKurvanth", "PowerDownKurvanth", "MakeKurvanthNear", "MakeKurvanthFar", "SaveKurvanthBehaviour", "LoadKurvanthBehaviour"},
        {9, "MarineNPC", "InitialiseMarineBehaviour", "MarineBehaviour", "ChangeMarineMission", "", "MakeMarineNear", "MakeMarineFar", "SaveMarineBehaviour", "LoadMarineBehaviour"},
        {10, "MarineNPCAlt", "InitialiseMarineKind10Behaviour", "MarineBehaviour", "", "", "MakeMarineNear", "MakeMarineFar", "", ""},
        {12, "ProximityDoor", "CreateProximityDoor", "ProximityDoorBehaviour", "", "", "", "", "SaveProximityDoor", "LoadProximityDoor"},
        {13, "LiftDoor", "InitialiseLiftDoorBehaviour", "LiftDoorBehaviour", "", "", "", "", "SaveLiftDoorBehaviour", "LoadLiftDoorBehaviour"},
        {14, "SwitchDoor", "InitialiseSwitchDoorBehaviour", "SwitchDoorBehaviour", "", "", "", "", "SaveSwitchDoorBehaviour", "LoadSwitchDoorBehaviour"},
        {15, "AnimatedTextureObject", "CreateAnimatedTextureObject", "AnimatedTextureObjectBehaviour", "", "", "", "", "", ""},
        {16, "BinarySwitch", "InitialiseBinarySwitchBehaviour", "BinarySwitchBehaviour", "", "", "MakeObjectNear", "MakeObjectFar", "SaveBinarySwitchBehaviour", "LoadBinarySwitchBehaviour"},
        {17, "Lift", "InitialiseLiftBehaviour", "LiftBehaviour", "", "", "", "", "", ""},
        {18, "PlatformLift", "InitialisePlatformLiftBehaviour", "PlatformLiftBehaviour", "", "", "MakeObjectNear", "MakeObjectFar", "SavePlatformLiftBehaviour", "LoadPlatformLiftBehaviour"},
        {19, "AutoGun", "InitialiseAutoGunBehaviour", "AutoGunBehaviour", "", "", "MakeAutoGunNear", "MakeAutoGunFar", "SaveAutoGunBehaviour", "LoadAutoGunBehaviour"},
        {20, "Fragment", "SpawnObjectOfKind", "FragmentBehaviour", "", "", "", "", "", ""},
        {21, "Generator", "InitialiseGeneratorBehaviour", "GeneratorBehaviour", "", "", "", "", "SaveGeneratorBehaviour", "LoadGeneratorBehaviour"},
        {22, "UsableObject", "CreateUsableObject", "", "", "", "MakeObjectNear", "MakeObjectFar", "", ""},
        {23, "HierarchicalDebris", "", "HierarchicalDebrisBehaviour", "", "", "", "", "SaveHierarchicalDebrisBehaviour", "LoadHierarchicalDebrisBehaviour"},
        {24, "HarmfulFragment", "", "HarmfulFragmentBehaviour", "", "", "", "", "", ""},
        {25, "SmokingFragment", "", "SmokingFragmentBehaviour", "", "", "", "", "", ""},
        {26, "ShapeFragment", "", "FragmentBehaviour", "", "", "", "", "SaveFragmentBehaviour", "LoadFragmentBehaviour"},
        {27, "Grenade", "SpawnObjectOfKind", "GrenadeBehaviour", "", "", "", "", "SaveSimpleProjectileBehaviour", "LoadGrenadeBehaviour"},
        {29, "Rocket", "SpawnObjectOfKind", "RocketBehaviour", "", "", "", "", "SaveSimpleProjectileBehaviour", "LoadRocketBehaviour"},
        {31, "PistolBolt", "SpawnObjectOfKind", "PistolBoltBehaviour", "", "", "", "", "SaveSimpleProjectileBehaviour", "LoadPistolBoltBehaviour"},
        {32, "Spear", "SpawnObjectOfKind", "SpearBehaviour", "", "", "", "", "SaveSpearBehaviour", "LoadSpearBehaviour"},
        {33, "ProjectileKind33", "SpawnObjectOfKind", "ProjectileKind33Behaviour", "", "", "", "", "", ""},
        {34, "ThrownDisc", "SpawnObjectOfKind", "ThrownDiscBehaviour", "", "", "", "", "SaveThrownDiscBehaviour", "LoadThrownDiscBehaviour"},
        {35, "PlasmaBolt", "SpawnObjectOfKind", "PlasmaBoltBehaviour", "", "", "", "", "SaveEnergyBoltBehaviour", "LoadPlasmaBoltBehaviour"},
        {36, "ProjectileKind36", "SpawnObjectOfKind", "ProjectileKind36Behaviour", "", "", "", "", "", ""},
        {38, "AnimatedFragment", "", "AnimatedFragmentBehaviour", "", "", "", "", "", ""},
        {39, "InanimateObject", "InitialiseInanimateObjectBehaviour", "InanimateObjectBehaviour", "InanimateObjectRequest", "", "MakeObjectNear", "MakeObjectFar", "SaveInanimateObject", "LoadInanimateObject"},
        {40, "NetGhost", "", "NetGhostBehaviour", "", "", "MakeNetGhostNear", "MakeObjectFar", "", ""},
        {41, "PulseGrenade", "SpawnObjectOfKind", "PulseGrenadeBehaviour", "", "", "", "", "SaveSimpleProjectileBehaviour", "LoadPulseGrenadeBehaviour"},
        {42, "Flare", "SpawnObjectOfKind", "FlareBehaviour", "", "", "", "", "SaveFlareOrMineBehaviour", "LoadFlareBehaviour"},
        {43, "FragGrenade", "SpawnObjectOfKind", "GrenadeBehaviour", "", "", "", "", "SaveSimpleProjectileBehaviour", "LoadFragGrenadeBehaviour"},
        {44, "ProximityMine", "SpawnObjectOfKind", "ProximityMineBehaviour", "", "", "", "", "SaveFlareOrMineBehaviour", "LoadProximityMineBehaviour"},
        {45, "ThrownModelPart", "", "ThrownModelPartBehaviour", "", "", "", "", "SaveThrownModelPartBehaviour", "LoadThrownModelPartBehaviour"},
        {46, "LinkSwitch", "InitialiseLinkSwitchBehaviour", "LinkSwitchBehaviour", "", "", "MakeObjectNear", "MakeObjectFar", "SaveLinkSwitchBehaviour", "LoadLinkSwitchBehaviour"},
        {47, "ClusterGrenade", "SpawnObjectOfKind", "ClusterGrenadeBehaviour", "", "", "", "", "SaveSimpleProjectileBehaviour", "LoadClusterGrenadeBehaviour"},
        {48, "Spit", "SpawnObjectOfKind", "SpitBehaviour", "", "", "", "", "", ""},
        {50, "MorphSequencer", "InitialiseMorphSequencerBehaviour", "MorphSequencerBehaviour", "", "", "", "", "", ""},
        {51, "LightFx", "InitialiseLightFxBehaviour", "LightFxBehaviour", "", "", "", "", "SaveLightFxBehaviour", "LoadLightFxBehaviour"},
        {52, "PlacedSound", "InitialisePlacedSoundBehaviour", "PlacedSoundBehaviour", "StartPlacedSound", "StopPlacedSound", "", "", "SavePlacedSoundBehaviour", "LoadPlacedSoundBehaviour"},
        {53, "ObjectiveHook", "InitialiseObjectiveHookBehaviour", "", "HandleObjectiveHookRequest", "", "", "", "SaveObjectiveHookBehaviour", "LoadObjectiveHookBehaviour"},
        {54, "TrackObject", "InitialiseTrackObjectBehaviour", "TrackObjectBehaviour", "", "", "MakeObjectNear", "MakeObjectFar", "SaveTrackObjectBehaviour", "LoadTrackObjectBehaviour"},
        {55, "Fan", "InitialiseFanBehaviour", "FanBehaviour", "", "", "MakeObjectNear", "MakeObjectFar", "SaveFanBehaviour", "LoadFanBehaviour"},
        {56, "MessageHook", "InitialiseMessageHookBehaviour", "", "HandleMessageHookRequest", "", "", "", "SaveMessageHookBehaviour", "LoadMessageHookBehaviour"},
        {57, "Corpse", "", "CorpseBehaviour", "", "", "MakeCorpseNear", "MakeObjectFar", "SaveCorpseBehaviour", "LoadCorpseBehaviour"},
        {58, "FloatingObject", "", "FloatingObjectBehaviour", "", "", "MakeObjectNear", "MakeObjectFar", "", ""},
        {59, "PlacedHModel", "InitialisePlacedHModelBehaviour", "PlacedHModelBehaviour", "HandlePlacedHModelRequest", "", "MakePlacedHModelNear", "MakeObjectFar", "SavePlacedHModelBehaviour", "LoadPlacedHModelBehaviour"},
        {60, "PlacedLight", "InitialisePlacedLightBehaviour", "PlacedLightBehaviour", "HandlePlacedLightRequest", "", "MakePlacedLightNear", "MakeObjectFar", "SavePlacedLightBehaviour", "LoadPlacedLightBehaviour"},
        {61, "RechargePoint", "InitialiseRechargePointBehaviour", "RechargePointBehaviour", "", "", "", "", "", ""},
        {62, "DormantZharkrin", "InitialiseDormantZharkrin", "", "ActivateDormantZharkrin", "", "", "", "", ""},
        {63, "DamageVolume", "InitialiseDamageVolumeBehaviour", "DamageVolumeBehaviour", "", "", "", "", "SaveDamageVolumeBehaviour", "LoadDamageVolumeBehaviour"},
        {64, "DestructTimer", "InitialiseDestructTimerBehaviour", "DestructTimerBehaviour", "", "", "", "", "SaveDestructTimerBehaviour", "LoadDestructTimerBehaviour"},
        {65, "GrapplingHook", "", "GrapplingHookBehaviour", "", "", "", "", "SaveGrapplingHookBehaviour", "LoadGrapplingHookBehaviour"},
        {66, "Dummy", "", "DummyBehaviour", "", "", "MakeDummyNear", "MakeFaceklemthFar", "", ""},
        {67, "ParticleGenerator", "InitialiseParticleGeneratorBehaviour", "ParticleGeneratorBehaviour", "HandleParticleGeneratorRequest", "", "", "", "SaveParticleGeneratorBehaviour", "LoadParticleGeneratorBehaviour"},
        {68, "BreakableObject", "InitialiseBreakableObjectBehaviour", "BreakableObjectBehaviour", "", "", "MakeObjectNear", "MakeObjectFar", "SaveBreakableObjectBehaviour", "LoadBreakableObjectBehaviour"},
        {69, "Skeeter", "SpawnObjectOfKind", "SkeeterBehaviour", "", "", "", "", "SaveSkeeterBehaviour", "LoadSkeeterBehaviour"},
        {70, "SkeeterBolt", "SpawnObjectOfKind", "SkeeterBoltBehaviour", "", "", "", "", "SaveEnergyBoltBehaviour", "LoadSkeeterBoltBehaviour"},
        {71, "StaffPickup", "SpawnObjectOfKind", "StaffPickupBehaviour", "", "", "", "", "", ""},
        {72, "SentinelBot", "InitialiseSentinelBehaviour", "SentinelBehaviour", "PowerUpSentinel", "PowerDownSentinel", "MakeSentinelNear", "MakeSentinelFar", "SaveSentinelBehaviour", "LoadSentinelBehaviour"},
        {73, "SentinelMissile", "SpawnObjectOfKind", "SentinelMissileBehaviour", "", "", "", "", "", ""},
};

// Building a string view from a null pointer is undefined, so a missing hook name has to be turned
// into an empty view here. That empty view equals the "" written in the expected rows.
std::string_view OrNone(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// GoogleTest finds this operator through the row's namespace and uses it to print both rows when a
// comparison fails. It has to stay in the same namespace as KindHooksRow, or the lookup misses it
// and the failure message becomes hard to read.
std::ostream& operator<<(std::ostream& os, const KindHooksRow& r) {
    return os << r.kind << " " << r.name << " create=" << r.create << " perFrame=" << r.perFrame
              << " on=" << r.requestOn << " off=" << r.requestOff << " near=" << r.makeNear << " far=" << r.makeFar
              << " save=" << r.save << " load=" << r.load;
}

// Each real row is copied field by field into the local row type, so the order of the initialisers
// has to follow the order of the members. The real table's single request column lands in
// requestOn.
TEST_F(BehaviourKindTableTest, HookNamesAreTheDesignedOnes) {
    std::vector<KindHooksRow> actual;
    for (const BehaviourKindHookNames& row : BehaviourKindHookNameTable())
        actual.push_back({row.kind, OrNone(row.name), OrNone(row.create), OrNone(row.perFrame), OrNone(row.request),
                          OrNone(row.requestOff), OrNone(row.makeNear), OrNone(row.makeFar), OrNone(row.save),
                          OrNone(row.load)});
    const std::vector<KindHooksRow> expected(std::begin(kDesignedKinds), std::end(kDesignedKinds));
    // This has to be an assertion that stops the test, since the loop below indexes both vectors
    // by the expected size and would read past the end of a shorter actual table.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]);
}

// The expected map starts with the seven kinds without hooks, which kDesignedKinds leaves out, and
// then takes the other names from that table. The two sources together must cover each number from
// 1 to 73.
TEST_F(BehaviourKindTableTest, EveryKindNumberHasItsName) {
    std::map<int32_t, std::string_view> expected = {{2, "PlayerKind2"}, {3, "PlayerKind3"}, {11, "Kind11"},
                                                    {28, "Kind28"},     {30, "Kind30"},     {37, "Kind37"},
                                                    {49, "Kind49"}};
    for (const KindHooksRow& row : kDesignedKinds) expected[row.kind] = row.name;
    std::map<int32_t, std::string_view> actual;
    // The scan starts at -1 and ends one past the last kind. Those numbers must give rules with a
    // null name; if one had a name, it would appear as an extra key and the maps would differ.
    for (int32_t k = -1; k <= kLastBehaviourKind + 1; ++k)
        if (const char* name = GetBehaviourKindRules(k).name) actual[k] = name;
    EXPECT_EQ(actual, expected);
    // Guards the expected data itself. A kind number entered twice would overwrite its earlier
    // entry, leaving 7 + 66 - 1 = 72 names instead of 73.
    EXPECT_EQ(expected.size(), 73u);
    // Ties the enumerator to the numbering: the cast value of Corpse must select the row whose
    // name is "Corpse", which the table above lists as 57.
    EXPECT_STREQ(GetBehaviourKindRules(static_cast<int32_t>(BehaviourKind::Corpse)).name, "Corpse");
}

// Collects the kinds for which a rule holds. The scan also asks about -1, 0 and the number after
// the last kind, so a rule that wrongly held for a number that is no kind would show up as an
// unexpected member of the set.
std::set<int32_t> KindsWhere(bool (*rule)(const BehaviourKindRules&)) {
    std::set<int32_t> kinds;
    for (int32_t k = -1; k <= kLastBehaviourKind + 1; ++k)
        if (rule(GetBehaviourKindRules(k))) kinds.insert(k);
    return kinds;
}

// The kind lists of the central switches, as the design gives them.
TEST_F(BehaviourKindTableTest, WorldCoreRulesByKindNumber) {
    struct Row {
        const char* rule;
        // A plain function pointer is enough because the lambdas below capture nothing, and it is
        // the type KindsWhere takes.
        bool (*test)(const BehaviourKindRules&);
        std::set<int32_t> kinds;
    };
    // Several of these lists explain results in later tests. The static data kinds 1, 2 and 3 are
    // those whose data is not freed on destruction, the link resolving list appears in reverse in
    // the resolve test, and kinds 16 and 46 receive a dynamics block only when they have a shape.
    // A change to a list here usually means a change there too.
    const Row rows[] = {
        {"static data", [](const BehaviourKindRules& r) { return r.staticBehaviourData; }, {1, 2, 3}},
        {"pending gibbing", [](const BehaviourKindRules& r) { return r.hasPendingGibbing; },
         {4, 7, 8, 9, 10, 23, 57, 72}},
        {"resolves links", [](const BehaviourKindRules& r) { return r.resolvesLinks; },
         {4, 5, 6, 7, 8, 9, 12, 14, 16, 17, 19, 39, 46, 50, 54, 59, 60, 68, 72}},
        {"static dynamics", [](const BehaviourKindRules& r) { return r.createDynamics == CreateDynamics::StaticAlways; },
         {22, 54, 55, 59}},
        {"static dynamics with a shape",
         [](const BehaviourKindRules& r) { return r.createDynamics == CreateDynamics::StaticWithShapeOnly; }, {16, 46}},
        {"state query", [](const BehaviourKindRules& r) { return r.answersStateQuery; }, {12, 13, 14, 16, 17, 46}},
        {"generated name on spawn", [](const BehaviourKindRules& r) { return r.spawnGetsGeneratedName; },
         {27, 29, 31, 32, 33, 34, 35, 36, 41, 42, 43, 44, 47, 48, 69, 70, 71, 73}},
        {"shape reference cleared", [](const BehaviourKindRules& r) { return r.spawnClearsShapeReference; },
         {31, 35, 36, 70}},
        {"closes its door", [](const BehaviourKindRules& r) { return r.closesModuleDoorOnCreate; }, {12}},
    };
    for (const Row& row : rows) EXPECT_EQ(KindsWhere(row.test), row.kinds) << row.rule;
    // IsPlayerKind is a separate function and not a field of the rules, so it cannot go through
    // KindsWhere. It is scanned over the same range and must agree with the static data list.
    std::set<int32_t> players;
    for (int32_t k = -1; k <= kLastBehaviourKind + 1; ++k)
        if (IsPlayerKind(k)) players.insert(k);
    EXPECT_EQ(players, (std::set<int32_t>{1, 2, 3}));
}

// Only kinds with a shape name enter the actual map, so the test also proves that the others have
// none. Kind 66 is one of those, which is why spawning it keeps the shape reference of the spawn
// before it. The loop covers 0 and 74 to include a number on each side of the valid range.
TEST_F(BehaviourKindTableTest, SpawnShapeNames) {
    const std::map<int32_t, std::string> expected = {
        {20, "Sntrymuz"}, {27, "Shell"}, {29, "missile"}, {31, "Shell"}, {32, "spear"}, {33, "Shell"},
        {34, "Shell"}, {35, "Shell"}, {36, "Shell"}, {41, "Shell"}, {42, "Flare"}, {43, "Frag"},
        {44, "Proxmine"}, {47, "Cluster"}, {48, "Spit"}, {69, "Shell"}, {70, "Shell"}, {71, "StaffPickup"},
        {73, "SentinelMissile"}};
    std::map<int32_t, std::string> actual;
    for (int32_t k = 0; k <= 74; ++k)
        if (const char* s = GetBehaviourKindRules(k).spawnShapeName) actual[k] = s;
    EXPECT_EQ(actual, expected);
}

// Spot checks a few rows in full, then checks the numbering of the whole table.
TEST_F(BehaviourKindTableTest, NPCDataRows) {
    struct Row {
        int32_t id;
        int32_t health, armour;
        uint32_t flags;
    };
    const Row rows[] = {{0, 20, 0, 0x20}, {1, 5, 0, 0x71},  {4, 750, 120, 0x01}, {10, 4000, 1000, 0x29},
                        {11, 10, 2, 0x2B}, {24, 180, 30, 0x21}, {27, 4000, 1000, 0x01}};
    for (const Row& row : rows) {
        const NPCData* data = FindNPCData(row.id);
        // Stops the test before the null pointer would be read; the streamed id tells which lookup
        // failed.
        ASSERT_NE(data, nullptr) << row.id;
        EXPECT_EQ(data->Id, row.id);
        EXPECT_EQ(data->Health, row.health);
        EXPECT_EQ(data->Armour, row.armour);
        EXPECT_EQ(data->Unused, 0);
        EXPECT_EQ(data->Flags, row.flags);
    }
    // Row 27 is found above, so 28 is the first id past the end, and -1 checks the lower side.
    // Both must give null and not a neighbouring row.
    EXPECT_EQ(FindNPCData(28), nullptr);
    EXPECT_EQ(FindNPCData(-1), nullptr);
    // A row's id must equal its position, so inserting a row in the middle means renumbering those
    // after it.
    for (int i = 0; i < kNPCDataRows; ++i) EXPECT_EQ(NPCDataTable()[i].Id, i);
}

using DispatchTest = WorldTest;

// No probe is registered for kind 4, so each central call meets a kind with no hook and has to
// pass over it. Initialising still changes the kind from 39 to 4 but leaves the data null, the
// state query answers 0, and destroying still succeeds.
TEST_F(DispatchTest, UnregisteredKindsDoWhatAKindWithoutHooksDoes) {
    StrategyBlock* b = MakeBlock(39);
    InitialiseBehaviour(b, 4, nullptr);
    EXPECT_EQ(b->Kind, 4);
    EXPECT_EQ(b->BehaviourData, nullptr);
    RunBehaviour(b);
    RequestBehaviourState(b, 1, nullptr);
    EXPECT_EQ(GetBehaviourState(b), 0);
    ResolveStrategyBlockLinks();
    ASSERT_EQ(DestroyStrategyBlock(b), 0);
    // Numbers outside 1..73 are no kind at all.
    RegisterProbe(0);
    RegisterProbe(74);
    // Kind 74 has a probe registered, yet running its block must log nothing. This shows that the
    // number itself is rejected, and not just that no hook was found for it.
    StrategyBlock* odd = MakeBlock(74);
    RunBehaviour(odd);
    EXPECT_TRUE(Probe().calls.empty());
}

// The rows cover the three ways of creating dynamics. Kind 54 receives a block even with shape -1,
// kinds 16 and 46 need a shape, and kinds 4 and 39 get none although they have one. Shape 0 counts
// as a shape, as the row for kind 46 shows; only -1 means there is none.
TEST_F(DispatchTest, InitialiseBehaviourGivesDynamicsThenRunsTheCreator) {
    struct Row {
        int32_t kind;
        int32_t shapeIndex;
        bool dynamics;
    };
    const Row rows[] = {{22, 3, true}, {54, -1, true}, {55, 3, true}, {59, 3, true}, {16, 3, true},
                        {16, -1, false}, {46, 0, true}, {46, -1, false}, {4, 3, false}, {39, 3, false}};
    // Static storage lets the lambda below use the array without capturing it, and keeps it alive
    // after the creator returns its address as the block's data.
    static int32_t record[2];
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // A fresh log drops the previous row's calls, so exactly one "create" is expected below.
        // It also replaces the onCreate callback, which therefore has to be set again after this
        // line.
        Probe() = ProbeLog{};
        RegisterProbe(row.kind);
        Probe().onCreate = [](StrategyBlock* b, void* setup) -> void* {
            // The dynamics block exists before the creator runs.
            record[0] = b->DynPtr != nullptr;
            record[1] = *static_cast<int32_t*>(setup);
            return &record;
        };
        StrategyBlock* b = AllocateStrategyBlock();
        b->ShapeIndex = row.shapeIndex;
        // The value 77 travels by pointer through InitialiseBehaviour to the creator, which copies
        // it into record[1]. Finding it there proves that the setup pointer was passed on.
        int32_t setup = 77;
        InitialiseBehaviour(b, row.kind, &setup);
        EXPECT_EQ(b->Kind, row.kind);
        // Whatever the creator returns becomes the block's data, so the address of the static
        // array must come back unchanged.
        EXPECT_EQ(b->BehaviourData, &record);
        EXPECT_EQ(record[0], row.dynamics ? 1 : 0);
        EXPECT_EQ(record[1], 77);
        EXPECT_EQ(ProbeHooks(), std::vector<std::string>{"create"});
        if (b->DynPtr) {
            // A static object's block: mass 100, static and gravity flags.
            EXPECT_EQ(b->DynPtr->Mass, 100);
            EXPECT_EQ(b->DynPtr->DynFlags, 0x13u);
            DeallocateDynamicsBlock(b->DynPtr);
        }
        // The block is released directly and not destroyed, because destroying would free the data
        // of a kind such as 4, and here the data is a static array. That is also why the dynamics
        // block is given back by hand first.
        DeallocateStrategyBlock(b);
    }
}

// The door's module starts with all eight low flag bits set. Initialising kind 12 must clear bit
// 0x04 alone: 0xFF becomes 0xFB, so the other flags survive. The creator is only a probe here,
// which shows that the central call does the clearing.
TEST_F(DispatchTest, AProximityDoorStartsClosed) {
    RegisterProbe(12);
    Module module;
    module.Flags = 0xFF;
    StrategyBlock* door = CreateBoundStrategyBlock(&module, nullptr, nullptr);
    InitialiseBehaviour(door, 12, nullptr);
    EXPECT_EQ(module.Flags, 0xFBu);
}

TEST_F(DispatchTest, ResolveLinksVisitsOnlyTheKindsThatKeepNamesFromTheEnd) {
    RegisterProbeForAllKinds();
    std::map<int32_t, int32_t> kindOfBlock;
    // The probe log holds pool indices and not kinds, so this map is needed to turn each logged
    // block back into its kind.
    for (int32_t k = 1; k <= 73; ++k) kindOfBlock[IndexOf(MakeBlock(k))] = k;
    // Logging starts only after the blocks are made, so the empty list expected below speaks for
    // the resolving pass alone.
    shell::EnableServiceCallLog(true);
    ResolveStrategyBlockLinks();
    EXPECT_TRUE(shell::TakeServiceCalls().empty());
    std::vector<int32_t> resolvedKinds;
    for (const ProbeCall& c : Probe().calls) {
        ASSERT_EQ(c.hook, "resolveLinks");
        resolvedKinds.push_back(kindOfBlock[c.block]);
    }
    // Blocks were made in the order 1 to 73 and the pass goes from the last to the first, so the
    // kinds come out descending. The vector checks the order as well as the membership.
    EXPECT_EQ(resolvedKinds, (std::vector<int32_t>{72, 68, 60, 59, 54, 50, 46, 39, 19, 17, 16, 14, 12, 9, 8, 7, 6, 5, 4}));
}

TEST_F(DispatchTest, RunAllBehavioursRunsSpawnedBlocksInTheSamePass) {
    RegisterProbe(66);
    // Raised before the pass so that the check for 0 afterwards shows RunAllBehaviours clears the
    // request.
    objects::SetLiftLevelChangeRequested(1);
    MakeBlock(66);
    MakeBlock(66);
    // The first block spawns one new block the first time it runs.
    Probe().onFrame = [](StrategyBlock* b) {
        // The flag is static so that it lasts between calls of a lambda without captures. Without
        // it, the first block would spawn again each time it ran.
        static bool spawned = false;
        if (!spawned && b == ActiveStrategyBlock(0)) {
            spawned = true;
            MakeBlock(66);
        }
    };
    shell::EnableServiceCallLog(true);
    RunAllBehaviours();
    EXPECT_TRUE(shell::TakeServiceCalls().empty());
    EXPECT_EQ(objects::LiftLevelChangeRequested(), 0);
    std::vector<int32_t> order;
    for (const ProbeCall& c : Probe().calls) order.push_back(c.block);
    // Slots are handed out from the top of the pool: the two blocks made beforehand are 999 and
    // 998, and the spawned one is 997. Its presence at the end means the pass also reaches blocks
    // added while it is running.
    EXPECT_EQ(order, (std::vector<int32_t>{999, 998, 997}));
}

TEST_F(DispatchTest, RunAllBehavioursSkipsNumbersThatAreNoKind) {
    RegisterProbeForAllKinds();
    // The extreme values matter because a range check that first did arithmetic on the number
    // could overflow, and an unchecked one would index far outside a table. Only the last entry,
    // 66, is a real kind.
    const int32_t numbers[] = {0, -1, kLastBehaviourKind + 1, INT32_MIN, INT32_MAX, 66};
    for (int32_t n : numbers) MakeBlock(n);
    RunAllBehaviours();
    // The sixth block made, at active position 5, is the only one that may run. One equality check
    // proves both that it ran once and that the five others were skipped.
    EXPECT_EQ(Probe().calls, (std::vector<ProbeCall>{{"perFrame", IndexOf(ActiveStrategyBlock(5))}}));
}

// The lowest bit of a request is the on state and the remaining bits are the parameter. Request 7
// gives on 1 and parameter 3, while 4 gives off and 2. For -1 the sign is kept, giving on 1 and
// parameter -1; a division by two would round to 0 instead.
TEST_F(DispatchTest, RequestsSplitOnAndParameter) {
    struct Row {
        int32_t request;
        int32_t on;
        int32_t parameter;
    };
    // An objective hook's request 5 arrives as on with parameter 2.
    const Row rows[] = {{0, 0, 0}, {1, 1, 0}, {4, 0, 2}, {5, 1, 2}, {7, 1, 3}, {-1, 1, -1}, {0x7FFFFFFF, 1, 0x3FFFFFFF}};
    RegisterProbe(53);
    StrategyBlock* hook = MakeBlock(53);
    StrategyBlock* sender = MakeBlock(16);
    for (const Row& row : rows) {
        Probe().calls.clear();
        RequestBehaviourState(hook, row.request, sender);
        EXPECT_EQ(Probe().calls, (std::vector<ProbeCall>{{"request", IndexOf(hook), row.on, row.parameter, IndexOf(sender)}}))
            << row.request;
    }
    // From here on nothing may reach the hook: the first request has no target, and the second
    // goes to a block that is marked as destroyed but still holds its slot.
    Probe().calls.clear();
    RequestBehaviourState(nullptr, 1, nullptr);
    hook->Flags |= kSBDestroyedButKept;
    RequestBehaviourState(hook, 1, nullptr);
    EXPECT_TRUE(Probe().calls.empty());
}

// Every kind has a probe that can answer, and the probe reports on until told otherwise. The set
// therefore shows which kinds the central query is willing to ask, and the rest read as 0 without
// their hook having a say.
TEST_F(DispatchTest, OnlyDoorsSwitchesAndLiftsAnswerTheStateQuery) {
    RegisterProbeForAllKinds();
    std::set<int32_t> on;
    for (int32_t k = 1; k <= 73; ++k) {
        StrategyBlock* b = MakeBlock(k);
        if (GetBehaviourState(b)) on.insert(k);
    }
    EXPECT_EQ(on, (std::set<int32_t>{12, 13, 14, 16, 17, 46}));
    EXPECT_EQ(GetBehaviourState(nullptr), 0);
    // Turning the probe off must change the answer for a door, which proves that the result comes
    // from the hook and not merely from the kind.
    Probe().isOn = 0;
    EXPECT_EQ(GetBehaviourState(ActiveStrategyBlock(11)), 0);  // kind 12, now off
}

TEST_F(DispatchTest, DestroyTearsDownThenReleasesEverything) {
    RegisterProbeForAllKinds();
    struct Row {
        int32_t kind;
        // Tells whether the block owns its data. Player kinds 1 to 3 point at static storage,
        // which must never be passed to the allocator's free.
        bool dataFreed;
    };
    const Row rows[] = {{4, true}, {57, true}, {1, false}, {2, false}, {3, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Probe().calls.clear();
        static int32_t staticData = 0;
        StrategyBlock* b = MakeBlock(row.kind);
        b->BehaviourData = row.dataFreed ? shell::AllocateMem(16) : &staticData;
        b->DisplayPtr = AllocateDisplayBlock();
        b->DynPtr = AllocateDynamicsBlock(2);
        // The counts are taken after the block has all its parts, so the differences below measure
        // the destruction alone.
        const int64_t outstanding = shell::OutstandingAllocations();
        const int32_t displays = NumActiveDisplayBlocks();
        const int32_t dynamics = NumFreeDynamicsBlocks();
        ASSERT_EQ(DestroyStrategyBlock(b), 0);
        EXPECT_EQ(ProbeHooks(), std::vector<std::string>{"tearDown"});
        // Only the 16 bytes of behaviour data count as an outstanding allocation here. The display
        // and dynamics blocks come back through their own pool counts, so a player's destruction
        // leaves this number unchanged.
        EXPECT_EQ(shell::OutstandingAllocations(), outstanding - (row.dataFreed ? 1 : 0));
        EXPECT_EQ(NumActiveDisplayBlocks(), displays - 1);
        // This counter holds free blocks, so it rises by one where the display counter, which
        // holds active ones, falls by one.
        EXPECT_EQ(NumFreeDynamicsBlocks(), dynamics + 1);
        EXPECT_EQ(NumActiveStrategyBlocks(), 0);
    }
    EXPECT_EQ(DestroyStrategyBlock(nullptr), -1);
}

// Calls the player's creator directly and not through the dispatcher. The display block arrives
// with shape 9 from the map, and the creator must overwrite that with 0.
TEST_F(DispatchTest, PlayerBlockFromAMapBlockGetsShapeZero) {
    DisplayBlock* display = AllocateDisplayBlock();
    display->ObShapeIndex = 9;
    StrategyBlock* b = CreateBoundStrategyBlock(nullptr, nullptr, display);
    InitialisePlayerStrategyBlock(b);
    EXPECT_EQ(display->ObShapeIndex, 0);
}

// ---- Spawning ----

int32_t FindTestShape(const char* name) {
    // Four shapes carry the number of the kind that spawns them, and "missile" likewise gives 29,
    // so a result is easy to trace. "Shell" serves many kinds and gets 100. Names left out, such
    // as "Proxmine", return -1 for not found.
    static const std::map<std::string, int32_t> shapes = {{"Sntrymuz", 20}, {"missile", 29}, {"spear", 32},
                                                          {"Flare", 42},    {"Frag", 43},    {"Shell", 100}};
    auto it = shapes.find(name);
    return it == shapes.end() ? -1 : it->second;
}

// Behaves like FindTestShape except that "Shell" is missing, which lets a test follow the fallback
// of the many kinds that use it.
int32_t FindNoShell(const char* name) { return std::string(name) == "Shell" ? -1 : FindTestShape(name); }

using SpawnTest = WorldTest;

// The order of the rows matters, because the spawns share one shape reference. Kind 32 sets it to
// 32, kind 66 has no shape name and kind 44's name is not found, so both keep 32. Kinds 20 and 43
// then find their own shapes and set it anew.
TEST_F(SpawnTest, SpawnedBlocksByKind) {
    RegisterShapeNumberFinder(FindTestShape);
    struct Row {
        int32_t kind;
        int32_t shape;
        bool named;
    };
    // Kind 66 leaves the shape reference as the previous spawn set it.
    const Row rows[] = {{29, 29, true}, {31, 100, true}, {32, 32, true}, {66, 32, false},
                        {44, 32, true}, {20, 20, false}, {43, 43, true}};
    // Three different coordinates, one of them negative, reveal a swapped axis or a lost sign.
    const shell::Vector3 point{10, -20, 30};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        DisplayBlock* display = SpawnObjectOfKind(row.kind, point);
        ASSERT_NE(display, nullptr);
        StrategyBlock* b = display->SBptr;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Kind, row.kind);
        EXPECT_EQ(b->DisplayPtr, display);
        // Every spawned block points at the same shared reference, so a later spawn changes what
        // the earlier blocks see through it. The shape copied into the display block is what stays
        // its own.
        EXPECT_EQ(b->SourceMapBlock, &SpawnShapeReference());
        EXPECT_EQ(display->ObShapeIndex, row.shape);
        EXPECT_EQ(display->ObWorld, point);
        EXPECT_EQ(display->ObOwnerModule, nullptr);
        // Only kinds on the generated name list receive a name; 66 and 20 are not on it and must
        // keep a null one.
        EXPECT_EQ(!b->Name.IsNull(), row.named);
        if (row.named) {
            EXPECT_EQ(b->Name.bytes[7], 1);
        }
    }
}

TEST_F(SpawnTest, AMuzzleFlashGetsItsLifeAndALight) {
    RegisterShapeNumberFinder(FindTestShape);
    DisplayBlock* display = SpawnObjectOfKind(20, {});
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->SBptr->BehaviourData, nullptr);
    // The flash's data begins with a 32-bit life value, so the pointer can be read as an int32_t
    // once it is known not to be null.
    EXPECT_EQ(*static_cast<int32_t*>(display->SBptr->BehaviourData), 6553);
    EXPECT_EQ(display->ObLightCount, 1);
    EXPECT_EQ(display->ObLightList[0]->LightType, 2);
    // A turn about z only, transposed.
    EXPECT_EQ(display->ObMatrix.m33, 65536);
    // This relation holds for a turn about z by any angle, so the test need not know which angle
    // the spawn picked.
    EXPECT_EQ(display->ObMatrix.m12, -display->ObMatrix.m21);
}

TEST_F(SpawnTest, MissingShellShape) {
    RegisterShapeNumberFinder(FindNoShell);
    // Puts 29 into the shared shape reference. Without it, the shape 0 expected for kind 31 could
    // be a leftover starting value and not the result of clearing.
    ASSERT_NE(SpawnObjectOfKind(29, {}), nullptr);
    // Kind 31 clears the reference first, so it gets shape 0; kind 27 keeps the last shape.
    DisplayBlock* bolt = SpawnObjectOfKind(31, {});
    EXPECT_EQ(bolt->ObShapeIndex, 0);
    // Kind 31 left the reference at 0, so it is set to 29 again before kind 27 is tried. Kind 27
    // does not clear it, and its failed lookup of "Shell" leaves 29 in place.
    ASSERT_NE(SpawnObjectOfKind(29, {}), nullptr);
    DisplayBlock* grenade = SpawnObjectOfKind(27, {});
    EXPECT_EQ(grenade->ObShapeIndex, 29);
}

TEST_F(SpawnTest, StopsAtThePoolLimitsBeforeMakingADisplayBlock) {
    // Fills all but one slot, so that the first spawn below succeeds in the last slot and the
    // second is refused.
    for (int i = 0; i < kMaxStrategyBlocks - 1; ++i) ASSERT_NE(AllocateStrategyBlock(), nullptr);
    const int32_t displays = NumActiveDisplayBlocks();
    DisplayBlock* last = SpawnObjectOfKind(27, {});
    ASSERT_NE(last, nullptr);  // 999 active: room for one more
    EXPECT_EQ(NumActiveDisplayBlocks(), displays + 1);
    EXPECT_EQ(SpawnObjectOfKind(27, {}), nullptr);
    // The refused spawn must leave the display count where the successful one put it, so the
    // strategy pool has to be checked before a display block is taken.
    EXPECT_EQ(NumActiveDisplayBlocks(), displays + 1);
}

TEST_F(SpawnTest, DestroyedButKeptLevelBlocksHoldSlots) {
    StrategyBlock* level = AllocateStrategyBlock();
    // With this flag, destroying the block marks it and takes it off the active list but does not
    // give its slot back.
    level->Flags |= kSBLevelBlock;
    DestroyStrategyBlock(level);
    for (int i = 0; i < kMaxStrategyBlocks - 1; ++i) ASSERT_NE(AllocateStrategyBlock(), nullptr);
    // The two counts disagree on purpose: one block short of the maximum is active, yet no slot is
    // free. A spawn that looked only at the active count would go ahead, take a display block and
    // then fail to get a strategy block.
    ASSERT_EQ(NumActiveStrategyBlocks(), kMaxStrategyBlocks - 1);
    ASSERT_EQ(NumFreeStrategyBlocks(), 0);
    const int32_t displays = NumActiveDisplayBlocks();
    EXPECT_EQ(SpawnObjectOfKind(27, {}), nullptr);
    EXPECT_EQ(NumActiveDisplayBlocks(), displays);  // no orphan display block
}

// The opposite shortage: strategy slots are free but no display block is. The spawn must return
// null without leaving an active strategy block.
TEST_F(SpawnTest, FullDisplayPoolRefusesTheSpawn) {
    for (int i = 0; i < kMaxDisplayBlocks; ++i) ASSERT_NE(AllocateDisplayBlock(), nullptr);
    EXPECT_EQ(SpawnObjectOfKind(27, {}), nullptr);
    EXPECT_EQ(NumActiveStrategyBlocks(), 0);
}

TEST_F(SpawnTest, AFailedMuzzleFlashLeavesNothingBehind) {
    const int32_t displays = NumActiveDisplayBlocks();
    // Makes the next allocation fail. Kind 20 needs memory for its life value, so the spawn breaks
    // off after it has already begun and has to undo its work.
    shell::FailNextAllocations(1);
    EXPECT_EQ(SpawnObjectOfKind(20, {}), nullptr);
    EXPECT_EQ(NumActiveDisplayBlocks(), displays);
    EXPECT_EQ(NumActiveStrategyBlocks(), 0);
    // Checking the free count as well as the active one shows that the slot really went back to
    // the pool, since a block can be inactive and still hold its slot.
    EXPECT_EQ(NumFreeStrategyBlocks(), kMaxStrategyBlocks);
}

}  // namespace
}  // namespace kov::world::test
