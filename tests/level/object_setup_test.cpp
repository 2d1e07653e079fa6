// Object set-up: the demo levels' active things become set-up records and, at level start, strategy
// blocks of their kinds with their set-up data; the filters, the alternate locations and the arithmetic
// that damaged data must not break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <sstream>

#include "chunks/object.h"
#include "chunks/start_position.h"
#include "level/current_level.h"
#include "level/object_setup_shapeless.h"
#include "level/module_load.h"
#include "level/object_setup.h"
#include "level/object_setup_generators.h"
#include "level/object_setup_placed.h"
#include "level/placed_model_setup.h"
#include "chunks/hierarchy.h"
#include "chunks/sound.h"
#include "level/rif_handle.h"
#include "chunks/environment.h"
#include "chunks/generator.h"
#include "chunks/strategy.h"
#include "shell/core/dx_log.h"
#include "tests/support/test_platform.h"
#include "level/rif_load.h"
#include "level/setup_records.h"
#include "net/game_types.h"
#include "objects/track_controller.h"
#include "platform/posix/posix_files.h"
#include "player/mission_objective.h"
#include "render/images.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "tests/level/demo_level_fixture.h"
#include "tests/level/level_builder.h"
#include "tests/level/setup_expectations.h"
#include "tools/levelkit/level_source.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

using world::BehaviourKind;

using ObjectSetupTest = DemoLevelFixture;

// The position at the start of a placed object's set-up record, by kind (the records' own layouts).
std::optional<shell::Vector3> PlacedPosition(int32_t kind, const void* data) {
    // The set-up data is untyped, so the kind alone says which structure it may be read as; a
    // wrong pairing would read another layout. A kind not listed gives an empty result, which
    // fails the callers' comparisons instead of passing unnoticed.
    switch (static_cast<BehaviourKind>(kind)) {
    case BehaviourKind::InanimateObject: return static_cast<const level::InanimateObjectSetup*>(data)->Position;
    case BehaviourKind::BreakableObject: return static_cast<const level::BreakableObjectSetup*>(data)->Position;
    case BehaviourKind::PlacedLight: return static_cast<const level::PlacedLightSetup*>(data)->Position;
    case BehaviourKind::BinarySwitch: return static_cast<const level::BinarySwitchSetup*>(data)->Position;
    case BehaviourKind::LinkSwitch: return static_cast<const level::LinkSwitchSetup*>(data)->Position;
    case BehaviourKind::PlatformLift: return static_cast<const level::PlatformLiftSetup*>(data)->Position;
    case BehaviourKind::TrackObject: return static_cast<const level::TrackObjectSetup*>(data)->Position;
    case BehaviourKind::Fan: return static_cast<const level::FanSetup*>(data)->Position;
    case BehaviourKind::Generator: return static_cast<const level::GeneratorSetup*>(data)->Position;
    case BehaviourKind::VraskNPC: return static_cast<const level::PlacedVraskSetup*>(data)->Position;
    // The two Zharkrin kinds share one record layout.
    case BehaviourKind::ZharkrinNPC:
    case BehaviourKind::DormantZharkrin: return static_cast<const level::PlacedZharkrinSetup*>(data)->Position;
    case BehaviourKind::Faceklemth: return static_cast<const level::PlacedFaceklemthSetup*>(data)->Position;
    case BehaviourKind::KurvanthNPC: return static_cast<const level::PlacedKurvanthSetup*>(data)->Position;
    case BehaviourKind::VraskQueen: return static_cast<const level::PlacedVraskQueenSetup*>(data)->Position;
    case BehaviourKind::MarineNPC: return static_cast<const level::PlacedMarineSetup*>(data)->Position;
    case BehaviourKind::AutoGun: return static_cast<const level::PlacedAutoGunSetup*>(data)->Position;
    case BehaviourKind::SentinelBot: return static_cast<const level::PlacedSentinelSetup*>(data)->Position;
    case BehaviourKind::PlacedSound: return static_cast<const level::PlacedSoundSetup*>(data)->Position;
    case BehaviourKind::ParticleGenerator: return static_cast<const level::ParticleGeneratorSetup*>(data)->Position;
    case BehaviourKind::RechargePoint: return static_cast<const level::RechargePointSetup*>(data)->Position;
    default: return std::nullopt;
    }
}

// The module a module's record names, by kind.
std::optional<world::ModuleReference> RecordModule(int32_t kind, const void* data) {
    // As with positions, the kind selects the structure. The result for an unlisted kind is empty
    // and so never equals a module's reference.
    switch (static_cast<BehaviourKind>(kind)) {
    case BehaviourKind::ProximityDoor: return static_cast<const world::ProximityDoorSetup*>(data)->ModuleName;
    case BehaviourKind::AnimatedTextureObject:
        return static_cast<const world::AnimatedTextureObjectSetup*>(data)->ModuleName;
    case BehaviourKind::LiftDoor: return static_cast<const level::LiftDoorSetup*>(data)->ModuleName;
    case BehaviourKind::SwitchDoor: return static_cast<const level::SwitchDoorSetup*>(data)->ModuleName;
    case BehaviourKind::Lift: return static_cast<const level::LiftSetup*>(data)->ModuleName;
    case BehaviourKind::LightFx: return static_cast<const level::LightFxSetup*>(data)->ModuleName;
    default: return std::nullopt;
    }
}

// For each demo level the expected things are worked out from the level's source description and
// compared with the records, then with the strategy blocks made from them. Named things are
// matched one by one, unnamed ones by their number per kind, and the total at the end catches
// records that nothing expected.
TEST_F(ObjectSetupTest, TheDemoLevelsThingsBecomeRecordsAndLevelBlocksOfTheirKinds) {
    for (const char* name : {"demo", "demo_ring", "demo_tower"}) {
        SCOPED_TRACE(name);
        const levelkit::LevelDescription source = ReadSource(name);
        Start(name);
        std::map<std::string, const level::ObjectSetupRecord*> records;
        for (const level::ObjectSetupRecord* record : level::ObjectSetupRecords())
            if (record->objectName) records[record->objectName] = record;

        const std::vector<ExpectedSetup> expected = ExpectedSetups(source);
        ASSERT_FALSE(expected.empty());
        std::map<int32_t, int32_t> unnamedByKind;
        // Unnamed records cannot be looked up, so they are counted by kind here and used up one at
        // a time below.
        for (const level::ObjectSetupRecord* record : level::ObjectSetupRecords())
            if (!record->objectName) ++unnamedByKind[record->kind];
        for (const ExpectedSetup& thing : expected) {
            SCOPED_TRACE(thing.name);
            if (!thing.named) {
                // Each expected unnamed thing takes one from its kind's count. With two records
                // and three expected things, the third finds 0 and fails; a kind with no records
                // starts at 0 and fails at once.
                EXPECT_GT(unnamedByKind[thing.kind]--, 0);
                continue;
            }
            // This must hold before the lookup below, since indexing the map with a missing name
            // would add a null pointer and then follow it.
            ASSERT_EQ(records.count(thing.name), 1u);
            const level::ObjectSetupRecord& record = *records[thing.name];
            EXPECT_EQ(record.kind, thing.kind);
            ASSERT_NE(record.setupData, nullptr);
            if (thing.isModule) {
                const world::Module* module = FindModule(thing.name);
                ASSERT_NE(module, nullptr);
                // A module's thing has no position of its own in its record; it is tied to the
                // level by the module's reference.
                EXPECT_EQ(RecordModule(record.kind, record.setupData), module->Reference);
            } else if (record.alternateCount >= 2) {
                // Level start chose one of the alternate places.
                const std::optional<shell::Vector3> at = PlacedPosition(record.kind, record.setupData);
                // The level start writes the chosen place into the set-up data itself, so the
                // source's position cannot be expected here; any of the alternates will do.
                ASSERT_TRUE(at.has_value());
                const shell::Vector3* first = record.alternatePositions;
                const shell::Vector3* end = first + record.alternateCount;
                EXPECT_NE(std::find(first, end, *at), end);
            } else if (thing.hasPosition) {
                // Source positions are in the file's units. They go through the loader's own
                // scaling, so that rounding cannot make the two sides differ.
                const chunks::ChunkIntVector scaled =
                    level::ScaleFileVector({thing.position.x, thing.position.y, thing.position.z});
                EXPECT_EQ(PlacedPosition(record.kind, record.setupData),
                          (shell::Vector3{scaled.x, scaled.y, scaled.z}));
            }
            // Difficulty 1 (the default) drops only the things absent at difficulty 1.
            const world::StrategyBlock* block = world::FindStrategyBlockByName(&record.name);
            // The record exists even for a thing dropped at this difficulty; it is the block that
            // is not made, so the block checks below are skipped.
            if (thing.absentBits & 0x200000) {
                EXPECT_EQ(block, nullptr);
                continue;
            }
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->Kind, thing.kind);
            EXPECT_EQ(block->ShapeIndex, record.shapeIndex);
            EXPECT_NE(block->Flags & world::kSBLevelBlock, 0u);
            EXPECT_STREQ(block->ObjectName, thing.name.c_str());
            // A kind whose behaviour is not built keeps its set-up data.
            if (world::GetBehaviourKindHooks(thing.kind).create == nullptr) {
                ASSERT_NE(block->BehaviourData, nullptr);
                // The contents are compared and not the addresses, so the block may share the
                // record's data or hold a copy of it.
                EXPECT_EQ(std::memcmp(block->BehaviourData, record.setupData, record.setupSize), 0);
            }
        }
        // The loop above goes through the expected things, so a surplus named record would pass
        // it; the total does not let it through.
        EXPECT_EQ(level::ObjectSetupRecordCount(), static_cast<int32_t>(expected.size()));
        // The loop starts several levels inside one test, so each pass has to release its
        // environment, images and pool memory before the next one starts.
        level::Destroy_CurrentEnvironment();
        render::DeallocateAllImages();
        shell::ClearMemoryPool();
    }
}

// Settings written in the level source are checked here in the units the game uses, mostly fixed
// point with 65536 as one. The lookups use at(), so a missing name throws and fails the test
// instead of yielding a null record.
TEST_F(ObjectSetupTest, TheDemoDoorsFanAndTrackCarryTheirSettings) {
    Start("demo");
    std::map<std::string, const level::ObjectSetupRecord*> records;
    for (const level::ObjectSetupRecord* record : level::ObjectSetupRecords())
        if (record->objectName) records[record->objectName] = record;
    // A morphing door without strategy data opens and closes at the default rates.
    const auto* north = static_cast<const world::ProximityDoorSetup*>(records.at("door_n")->setupData);
    EXPECT_EQ(north->OpeningSpeed, 65536);
    EXPECT_EQ(north->ClosingSpeed, 131072);
    // open=8, close=15 tenths of a second.
    const auto* south = static_cast<const world::ProximityDoorSetup*>(records.at("door_s")->setupData);
    // The file gives a time in tenths of a second and the record holds a speed, 655360 divided by
    // that time. So 8 tenths become 81920 and 15 tenths become 43690, the remainder being dropped.
    EXPECT_EQ(south->OpeningSpeed, 655360 / 8);
    EXPECT_EQ(south->ClosingSpeed, 655360 / 15);
    const auto* fan = static_cast<const level::FanSetup*>(records.at("fan1")->setupData);
    // The speed is a percentage of 65536, so 150 becomes 98304.
    EXPECT_EQ(fan->Speed, 150 * 65536 / 100);
    EXPECT_EQ(fan->FirstRate, 65536);
    ASSERT_NE(fan->Track, nullptr);
    const auto* drone = static_cast<const level::TrackObjectSetup*>(records.at("drone1")->setupData);
    ASSERT_NE(drone->Track, nullptr);
    EXPECT_EQ(drone->Track->SectionCount, 4);
    // Both flags are tested by mask, so other flags on the track do not matter.
    EXPECT_NE(drone->Track->Flags & objects::kTrackLoops, 0u);
    EXPECT_NE(drone->Track->Flags & objects::kTrackSmoothPath, 0u);
    EXPECT_EQ(drone->Track->Sections[0].PositionChange, (shell::Vector3{6000, 0, 0}));
    const auto* platform = static_cast<const level::PlatformLiftSetup*>(records.at("platform1")->setupData);
    EXPECT_EQ(platform->Travel, -2000);
    const auto* lift = static_cast<const level::LiftSetup*>(records.at("lift_a")->setupData);
    const auto* other = static_cast<const level::LiftSetup*>(records.at("lift_b")->setupData);
    // Every standard light of the level lies in one module and went to it.
    int32_t lights = 0;
    // A light that reached no module would lower the sum, and one given to two modules would raise
    // it.
    for (int32_t i = 0; i < level::ModuleCount(); ++i) lights += level::GetModule(i)->StaticLightCount;
    EXPECT_EQ(lights, static_cast<int32_t>(ReadSource("demo").lights.size()));
    // The two stations agree on the group, and exactly one controls it.
    EXPECT_EQ(lift->GroupName, other->GroupName);
    // Which of the two stations gets control is left open; a sum of 1 rules out both none and two.
    EXPECT_EQ(lift->ControlsGroup + other->ControlsGroup, 1);
}

// These records are paired with the source's models by index, so the test also depends on records
// being made in the order of the source.
TEST_F(ObjectSetupTest, TheDemoPlacedModelsBecomeRecordsOfTheirModelsAndPlaces) {
    const levelkit::LevelDescription source = ReadSource("demo");
    ASSERT_FALSE(source.placedModels.empty());
    Start("demo");
    std::vector<const level::PlacedHModelSetup*> placed;
    for (const level::ObjectSetupRecord* record : level::ObjectSetupRecords())
        if (record->kind == KindOf(BehaviourKind::PlacedHModel))
            placed.push_back(static_cast<const level::PlacedHModelSetup*>(record->setupData));
    ASSERT_EQ(placed.size(), source.placedModels.size());
    // The model number in the source is an index into this table. In the demo level a model's file
    // and its hierarchy have the same name, so one table serves both checks.
    const char* const files[] = {"dropship", "zship1", "zship2"};
    for (size_t i = 0; i < placed.size(); ++i) {
        const levelkit::PlacedModelDesc& model = source.placedModels[i];
        SCOPED_TRACE(model.name);
        const level::PlacedHModelSetup& setup = *placed[i];
        const chunks::ChunkIntVector at = level::ScaleFileVector({model.position.x, model.position.y, model.position.z});
        EXPECT_EQ(setup.Position, (shell::Vector3{at.x, at.y, at.z}));
        EXPECT_STREQ(setup.RifName, files[model.model]);
        EXPECT_STREQ(setup.HierarchyName, files[model.model]);
        ASSERT_EQ(setup.SequenceCount, static_cast<int32_t>(model.sequences.size()));
        for (size_t q = 0; q < model.sequences.size(); ++q) {
            EXPECT_EQ(setup.Sequences[q].Type, model.sequences[q].type);
            EXPECT_EQ(setup.Sequences[q].SubSequence, model.sequences[q].subtype);
            // Milliseconds become seconds in fixed point: 1500 ms give 1500 * 65536 / 1000 =
            // 98304.
            EXPECT_EQ(setup.Sequences[q].Duration, model.sequences[q].milliseconds * 65536 / 1000);
        }
        // The starting sequence is a pointer into the record's own table and not a separate copy.
        EXPECT_EQ(setup.StartSequence, &setup.Sequences[0]);
        if (!model.sound.empty()) {
            ASSERT_GT(setup.SoundCount, 0);
            ASSERT_GT(setup.Sequences[0].CueCount, 0);
            // A cue likewise points at an entry of the record's sound table.
            EXPECT_EQ(setup.Sequences[0].Cues[0].Sound, setup.Sounds[0]);
        }
    }
}

// ---- Records made in code ----

class SetupRecordTest : public ::testing::Test {
protected:
    // The subsystems hold their records globally, so they are reset before the test as well as
    // after it; leftovers from another test would otherwise be counted or turned into blocks.
    SetupRecordTest() { ResetLevelSubsystems(); }
    ~SetupRecordTest() override {
        // Blocks are destroyed before the reset, while the records they were made from still
        // exist.
        world::DestroyAllStrategyBlocks();
        ResetLevelSubsystems();
    }

    // The second half is fixed, so different numbers give different names and a test can rebuild a
    // thing's name from its number.
    static chunks::SBName Name(int32_t n) { return chunks::SBName::FromHalves(n, 0x100); }

    // Adds one record whose position is (n, n, n), a mark of its own place that shows whether
    // something moved it. The returned set-up data stays the record's own, so a test can read from
    // it what a level start changed.
    level::InanimateObjectSetup* AddInanimate(int32_t n, uint32_t flagWord,
                                              const chunks::AlternateLocationsChunk* alternates = nullptr) {
        auto* setup = level::SetupNew<level::InanimateObjectSetup>();
        setup->Position = {n, n, n};
        level::AddObjectSetupRecord("thing", Name(n), static_cast<int32_t>(BehaviourKind::InanimateObject), setup,
                                    0, alternates, flagWord);
        return setup;
    }
};

// The records are added once and the level's blocks are made anew for each difficulty. Bit
// 0x200000 stands for difficulty 1; 0x500000 joins 0x100000 and 0x400000, which between them cover
// 0, 2 and 3. Difficulty 7 is met by none of these bits, so all three things exist there.
TEST_F(SetupRecordTest, TheDifficultyBitsOfTheFlagWordDecideAtWhichDifficultiesAThingExists) {
    AddInanimate(1, 0);
    AddInanimate(2, 0x200000);  // not at difficulty 1
    AddInanimate(3, 0x500000);  // not at 0, 2 or 3
    const struct {
        int32_t difficulty;
        bool exists[3];
    } rows[] = {{0, {true, true, false}}, {1, {true, false, true}}, {2, {true, true, false}},
                {3, {true, true, false}}, {7, {true, true, true}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.difficulty);
        // Without clearing the blocks, one made for the previous row would still be found by name
        // and hide that this row left it out. The records are not touched by this.
        world::DestroyAllStrategyBlocks();
        world::InitialiseStrategyBlocks();
        // The difficulty is read while the blocks are made, so it has to be set first.
        world::GameState().Difficulty = row.difficulty;
        level::CreateLevelStrategyBlocks();
        for (int32_t n = 1; n <= 3; ++n) {
            const chunks::SBName name = Name(n);
            EXPECT_EQ(world::FindStrategyBlockByName(&name) != nullptr, row.exists[n - 1]) << n;
        }
    }
}

// The record is there in both passes; whether it becomes a block is decided at level start by the
// game flag. The second thing is no NPC and shows that blocks were made at all in the pass where
// the Vrask is missing.
TEST_F(SetupRecordTest, PlacedVraskAreMadeInANetworkGameOnlyWhereThisMachineRunsTheNPCs) {
    auto* vrask = level::SetupNew<level::PlacedVraskSetup>();
    level::AddObjectSetupRecord("vrask", Name(1), static_cast<int32_t>(BehaviourKind::VraskNPC), vrask, 0, nullptr,
                                0);
    AddInanimate(2, 0);
    const chunks::SBName vraskName = Name(1), otherName = Name(2);
    for (const bool runsNPCs : {false, true}) {
        world::DestroyAllStrategyBlocks();
        world::InitialiseStrategyBlocks();
        // The network mode and the flag must both stand before the blocks are made, because the
        // decision is taken there.
        world::GameState().NetworkMode = world::kNetworkModeHost;
        world::SetGameFlags(runsNPCs ? world::kGameRunsNetworkNPCs : 0);
        level::CreateLevelStrategyBlocks();
        EXPECT_EQ(world::FindStrategyBlockByName(&vraskName) != nullptr, runsNPCs);
        EXPECT_NE(world::FindStrategyBlockByName(&otherName), nullptr);
    }
}

// Three things share one set of alternate locations and must move together, while a fourth has a
// set of one and must stay. Several seeds are used because three separate choices could agree by
// chance for one of them.
TEST_F(SetupRecordTest, ThingsOfOneLocationGroupTakeTheSameAlternateLocation) {
    chunks::AlternateLocationsChunk grouped(nullptr);
    grouped.selection = 5;
    for (int32_t i = 0; i < 3; ++i) {
        chunks::AlternateLocation location;
        // The places are 100, 200 and 300 along x with y at 0, whereas the things start at (1, 1,
        // 1), (2, 2, 2) and (3, 3, 3).
        location.position = {100 * (i + 1), 0, 0};
        grouped.locations.push_back(location);
    }
    chunks::AlternateLocationsChunk single(nullptr);
    single.locations.resize(1);
    level::InanimateObjectSetup* things[3] = {AddInanimate(1, 0, &grouped), AddInanimate(2, 0, &grouped),
                                              AddInanimate(3, 0, &grouped)};
    level::InanimateObjectSetup* alone = AddInanimate(4, 0, &single);
    for (int start = 0; start < 4; ++start) {
        world::DestroyAllStrategyBlocks();
        world::InitialiseStrategyBlocks();
        // The seed is set just before the blocks are made, since that is when a location is
        // chosen. The four seeds are 0, 7919, 15838 and 23757.
        shell::SeedFastRandom(static_cast<uint32_t>(start * 7919));
        level::CreateLevelStrategyBlocks();
        EXPECT_NE(things[0]->Position.x % 100, 4);
        EXPECT_EQ(things[0]->Position, things[1]->Position);
        EXPECT_EQ(things[0]->Position, things[2]->Position);
        // The things' own places have y values of 1, 2 and 3, so a 0 shows that an alternate was
        // taken.
        EXPECT_EQ(things[0]->Position.y, 0);
        EXPECT_EQ(alone->Position, (shell::Vector3{4, 4, 4}));  // one location: its own place
    }
}

// A level's special objects made in code: generators and placed NPCs.
class GeneratorSetupTest : public ::testing::Test {
protected:
    // Builds the smallest tree that the set-up functions read: an environment with one special
    // objects chunk, reached through a handle. The chunk is made with new under its parent and is
    // not deleted here.
    GeneratorSetupTest() : environment_(nullptr) {
        ResetLevelSubsystems();
        special_ = new chunks::SpecialObjectsChunk(&environment_);
        handle_.environmentData = &environment_;
    }
    ~GeneratorSetupTest() override {
        // The handle merely borrows the environment, which is a member of this fixture, so the
        // pointer is taken out before the members are destroyed.
        handle_.environmentData = nullptr;
        ResetLevelSubsystems();
    }

    // Adds a generator at a fixed place. A test that wants to attach strategy data has to ask for
    // the extra chunk, because AddStrategy looks it up by name and throws when there is none.
    chunks::GeneratorChunk* AddGenerator(const std::string& name, int32_t type, uint32_t flags, bool extra) {
        auto* g = new chunks::GeneratorChunk(special_);
        g->name = name;
        g->type = type;
        g->flags = flags;
        g->position = {100, 200, 300};
        if (extra) {
            // The extra data sits beside the generator under the special objects chunk and not
            // inside it; the shared name is what ties the two together.
            auto* data = new chunks::GeneratorExtraChunk(special_);
            (new chunks::GeneratorExtraNameChunk(data))->name = name;
            extraOf_[name] = data;
        }
        return g;
    }
    // A type-69 or type-79 block in the generator's extra data.
    void AddStrategy(const std::string& name, std::unique_ptr<chunks::StrategyData> data) {
        (new chunks::ObjectStrategyChunk(extraOf_.at(name)))->SetData(std::move(data));
    }
    // A strategy block of eight values after its header.
    static std::unique_ptr<chunks::StrategyData> Block(int32_t type, std::vector<int32_t> values) {
        // Short lists are filled up with zeros to eight values, while longer ones are kept whole,
        // as the ten values of an objective need.
        if (values.size() < 8) values.resize(8);
        std::vector<uint8_t> bytes;
        auto put = [&bytes](int32_t v) {
            // The bytes are written lowest first whatever the machine's own order. Going through
            // unsigned keeps the shift well defined for negative values: 0x0007002A becomes 2A 00
            // 07 00.
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        };
        // The header is three words, the type and two zeros, so a block of eight values is 44
        // bytes long.
        put(type);
        put(0);
        put(0);
        for (int32_t v : values) put(v);
        return chunks::MakeStrategyData(bytes);
    }
    const level::ObjectSetupRecord* Record(const std::string& name) {
        // Records without a name hold a null pointer, so that is tested before the comparison. The
        // result is null when nothing matches, which tests for absent records rely on.
        for (const level::ObjectSetupRecord* record : level::ObjectSetupRecords())
            if (record->objectName && name == record->objectName) return record;
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the platform is there before
    // the chunks and the handle and outlasts them.
    ScopedHeadlessPlatform platform_;
    chunks::EnvironmentDataChunk environment_;
    chunks::SpecialObjectsChunk* special_ = nullptr;
    std::map<std::string, chunks::GeneratorExtraChunk*> extraOf_;
    level::RifHandle handle_;
};

// One generator has no extra chunk and the other has one holding just its name. Both must come out
// with the same settings, so missing data and empty data are treated alike.
TEST_F(GeneratorSetupTest, AGeneratorWithOrWithoutItsExtraDataGetsTheDefaultSettings) {
    AddGenerator("lonely", 0, 0, false);
    AddGenerator("whole", 0, 0, true);
    level::SetUpGenerators(&handle_);
    for (const char* name : {"lonely", "whole"}) {
        SCOPED_TRACE(name);
        const level::ObjectSetupRecord* record = Record(name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, static_cast<int32_t>(BehaviourKind::Generator));
        const auto* setup = static_cast<const level::GeneratorSetup*>(record->setupData);
        // No weights: the level's generated kind (Vrask) gets weight 11.
        EXPECT_EQ(setup->Weights[11], 1);
        // The sum must agree with the weights; a single weight of 1 gives 1.
        EXPECT_EQ(setup->WeightSum, 1);
        EXPECT_EQ(setup->Active, 1);
        EXPECT_EQ(setup->OwnRate, 1);
        // No path is written as -1, because 0 could be a real path number.
        EXPECT_EQ(setup->PathNumber, -1);
        EXPECT_EQ(setup->Position, (shell::Vector3{100, 200, 300}));
    }
}

// Both a generator and a placed marine refer to a path that is missing. Each still gets its
// record, with an index of -1 and a line in the log, so one bad reference does not stop the
// set-up.
TEST_F(GeneratorSetupTest, APathIndexTheLevelDoesNotHaveIsLoggedAndLeavesNoPath) {
    AddGenerator("pathless", 0, 0, true);
    // Mode 1 with path 42, point 7: the level has no such path.
    AddStrategy("pathless", Block(79, {1, (7 << 16) | 42}));
    // Type 7 without a start flag is a placed marine, so its record is read below as a marine's
    // and not as a generator's.
    AddGenerator("guard", 7, 0, true);
    AddStrategy("guard", Block(69, {5, 0, 0, 0, 9}));  // mission 5 on path 9
    level::SetUpGenerators(&handle_);
    const auto* setup = static_cast<const level::GeneratorSetup*>(Record("pathless")->setupData);
    // The low half of the value is the path, so 458794 gives 42. The number is kept as the file
    // had it; it is the index that says the path was not found.
    EXPECT_EQ(setup->PathNumber, 42);
    EXPECT_EQ(setup->FirstPathIndex, -1);
    const auto* guard = static_cast<const level::PlacedMarineSetup*>(Record("guard")->setupData);
    EXPECT_EQ(guard->Mission, 5);
    EXPECT_EQ(guard->FirstPathIndex, -1);
    shell::ResetDxLog();
    const std::string log = platform_.files.Contents(shell::kDxLogFileName).value_or("");
    EXPECT_NE(log.find("Error setting up path for generator pathless"), std::string::npos) << log;
    EXPECT_NE(log.find("Error setting up path for marine guard"), std::string::npos) << log;
}

// The chunk's bytes are raw settings, and a zero means that the default is wanted.
TEST_F(GeneratorSetupTest, APlacedSentinelStandsAsAKurvanthWithItsIdleLimitAndLeash) {
    struct Row {
        uint8_t b2, b3;
        int32_t idle, leash;
    };
    // Zero bytes give the defaults 20 and 7. A byte 2 of 6 becomes 30, five times as much, while a
    // byte 3 of 3 is taken as it is.
    const Row rows[] = {{0, 0, 20, 7}, {6, 3, 30, 3}};
    for (const Row& row : rows) {
        // The name is made from byte 2, giving keeper0 and keeper6, so two rows must not share
        // that value.
        const std::string name = "keeper" + std::to_string(row.b2);
        chunks::GeneratorChunk* g = AddGenerator(name, chunks::kPlacedSentinelType, 0, false);
        g->facing = 3072;
        g->bytes[2] = row.b2;
        g->bytes[3] = row.b3;
    }
    level::SetUpGenerators(&handle_);
    for (const Row& row : rows) {
        const level::ObjectSetupRecord* record = Record("keeper" + std::to_string(row.b2));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, static_cast<int32_t>(BehaviourKind::SentinelBot));
        const auto* setup = static_cast<const level::PlacedSentinelSetup*>(record->setupData);
        EXPECT_EQ(setup->Position, (shell::Vector3{100, 200, 300}));
        EXPECT_EQ(setup->Angles.y, 3072);
        // The record's field holds the converted limit, not the byte from the file.
        EXPECT_EQ(setup->Byte2, row.idle);
        EXPECT_EQ(setup->Byte3, row.leash);
    }
}

// The other placed NPCs are dropped while the generators are set up, but a Vrask still gets its
// record, because for that kind the choice is made later, when the blocks are created. A start
// point makes no record either; it goes to the list of network start points.
TEST_F(GeneratorSetupTest, PlacedNPCsOtherThanVraskAreNotSetUpInANetworkGame) {
    AddGenerator("vrask", 1, 0, false);
    AddGenerator("marine", 7, 0, false);
    AddGenerator("keeper", chunks::kPlacedSentinelType, 0, false);
    AddGenerator("start", 0, chunks::GeneratorChunk::kStartPointFlag | chunks::GeneratorChunk::kMarineStartFlag, false);
    // The mode is read during set-up, so it must be set before the call below.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    level::SetUpGenerators(&handle_);
    EXPECT_NE(Record("vrask"), nullptr);
    EXPECT_EQ(Record("marine"), nullptr);
    EXPECT_EQ(Record("keeper"), nullptr);
    EXPECT_EQ(Record("start"), nullptr);
    ASSERT_EQ(level::NetworkStartPoints(0).size(), 1u);
    EXPECT_EQ(level::NetworkStartPoints(0)[0].Position, (shell::Vector3{100, 200, 300}));
    // Asking for a list that got no points gives an empty one, so callers need no check
    // beforehand.
    EXPECT_TRUE(level::NetworkStartPoints(2).empty());
    EXPECT_TRUE(level::NetworkStartPoints(5).empty());
    // The network respawn chooses among them.
    net::TakeLevelStartPositions();
    ASSERT_EQ(net::NetStartPositions(0).size(), 1u);
    EXPECT_EQ(net::NetStartPositions(0)[0].position, (shell::Vector3{100, 200, 300}));
    EXPECT_TRUE(net::NetStartPositions(2).empty());
}

// The objectives are added out of order and must come out sorted, each with a first state that
// follows from its flags: 0 gives 2, 1 gives 4 and 3 gives 3. The row named absent gets no
// strategy data and must leave no record.
TEST_F(GeneratorSetupTest, ObjectivesAreMadeInOrderWithTheirFirstStatesAndDependants) {
    // Each objective: order, flags, and the one it depends on.
    const struct {
        const char* name;
        int32_t order;
        int32_t flags;
        int32_t state;
    } rows[] = {{"third", 3, 0, 2}, {"first", 1, 1, 4}, {"again", 1, 3, 3}, {"absent", 0, 0, 2}};
    for (const auto& row : rows) {
        auto* object = new chunks::VirtualObjectChunk(special_);
        auto* properties = new chunks::VirtualObjectPropertiesChunk(object);
        properties->name = row.name;
        properties->sbName = chunks::SBName::FromHalves(row.order + 1, static_cast<int32_t>(std::strlen(row.name)));
        // The object and its properties already exist at this point, so this row covers a virtual
        // object that has a name but no settings.
        if (std::string(row.name) == "absent") continue;  // no strategy data: nothing
        // descriptionText, completionText, order, flags, mode; no dependants.
        std::vector<int32_t> values = {10 + row.order, 0, row.order, row.flags, 0, 0, 0, 0, 0, 0};
        auto data = Block(70, values);
        ASSERT_NE(data, nullptr);
        (new chunks::ObjectStrategyChunk(object))->SetData(std::move(data));
    }
    level::SetUpVirtualObjects(&handle_);
    std::vector<int32_t> states, texts;
    for (const level::ObjectSetupRecord* record : level::ObjectSetupRecords()) {
        ASSERT_EQ(record->kind, static_cast<int32_t>(BehaviourKind::ObjectiveHook));
        const auto* hook = static_cast<const level::ObjectiveHookSetup*>(record->setupData);
        EXPECT_EQ(hook->Name, record->name);
        states.push_back(hook->Objective->State());
        texts.push_back(hook->Objective->DescriptionId());
    }
    EXPECT_EQ(texts, (std::vector<int32_t>{11, 11, 13}));  // orders 1, 1 (file order), 3
    // The two objectives of order 1 have the same text number, so it is the states that show them
    // in file order, with 4 from the first and 3 from the second.
    EXPECT_EQ(states, (std::vector<int32_t>{4, 3, 2}));
    level::DeleteObjectSetupRecords();
}

// Sounds and sequences are stored by number, with gaps, and a cue refers to a sound by its number.
// The test checks how the tables are sized and what becomes of a number outside them.
TEST_F(SetupRecordTest, APlacedModelsSequencesAndCuesTakeOnlyTheNumbersItHas) {
    chunks::PlacedHierarchyChunk placed(nullptr);
    // The highest number sets the size of the table, so sounds 0 and 2 give three entries, with
    // nothing given for number 1.
    for (int32_t number : {0, 2}) (new chunks::IndexedSoundChunk(&placed))->soundNumber = number;
    auto* walk = new chunks::PlacedHierarchySequenceChunk(&placed);
    walk->sequenceNumber = 1;
    walk->sequenceType = 4;
    walk->duration = 1500;
    // The first cue asks for sound 7, which is outside the table, and the second for sound 2,
    // which is in it.
    walk->soundCues = {{7, {1, 2}}, {2, {3, 4}}};
    // This flag makes the sequence the starting one, although it is not the first in the table.
    walk->sequenceFlags = chunks::PlacedHierarchySequenceChunk::kFlagStartsWith;
    auto* damaged = new chunks::PlacedHierarchySequenceChunk(&placed);
    damaged->sequenceNumber = 0x7FFFFFFF;  // would size the table: ignored
    level::SetUpPlacedHierarchyObjects(placed, "zship1", "zship1");
    ASSERT_EQ(level::ObjectSetupRecordCount(), 1);
    const level::ObjectSetupRecord& record = *level::ObjectSetupRecords()[0];
    EXPECT_EQ(record.kind, static_cast<int32_t>(BehaviourKind::PlacedHModel));
    const auto* setup = static_cast<const level::PlacedHModelSetup*>(record.setupData);
    EXPECT_EQ(setup->SoundCount, 3);
    // The one accepted sequence has number 1, so the table has two entries; the damaged number
    // adds nothing to it.
    ASSERT_EQ(setup->SequenceCount, 2);
    EXPECT_EQ(setup->Sequences[0].Type, -1);  // no chunk gives sequence 0
    EXPECT_EQ(setup->Sequences[1].Type, 4);
    EXPECT_EQ(setup->Sequences[1].Duration, 98304);  // 1.5 s
    ASSERT_EQ(setup->Sequences[1].CueCount, 2);
    // A cue with an unknown sound keeps its place with a null pointer, so the cues after it do not
    // move up. Code that plays cues has to expect the null.
    EXPECT_EQ(setup->Sequences[1].Cues[0].Sound, nullptr);  // sound 7 of 3
    EXPECT_EQ(setup->Sequences[1].Cues[1].Values[0], 3);
    EXPECT_EQ(setup->StartSequence, &setup->Sequences[1]);
    EXPECT_STREQ(setup->RifName, "zship1");
}

// The codes are not in step with the numbers in the file: missions 3 and 4 come out exchanged, so
// a number cannot be passed on unchanged. A 9 gives 0.
TEST(MarineSetupTest, VarietiesAndMissionsComeFromTheirTables) {
    EXPECT_EQ(level::MarineVariety(30), 6);
    EXPECT_EQ(level::MarineVariety(35), 0);
    EXPECT_EQ(level::MarineVariety(5), 11);
    EXPECT_EQ(level::MarineMissionCode(3), 4);
    EXPECT_EQ(level::MarineMissionCode(4), 3);
    EXPECT_EQ(level::MarineMissionCode(9), 0);
}

// A rate is a reciprocal in fixed point, 65536 * 65536 divided by the value. A value of 1 would
// give 4294967296, which does not fit, so the largest 32-bit number is used; a negative value
// keeps its sign.
TEST(FanSetupTest, RatesAndSpeedsNeverDivideByZeroNorOverflow) {
    EXPECT_EQ(level::FanRate(0), 65536);  // a damaged rate of 0
    EXPECT_EQ(level::FanRate(65536), 65536);
    EXPECT_EQ(level::FanRate(1), INT32_MAX);  // held within 32 bits
    EXPECT_EQ(level::FanRate(-65536), -65536);
    // The speed is the percentage of 65536 and does not go negative: -50 gives 32768 with the axis
    // turned round. 1000 percent is still accepted as 655360, but 5000 and -5000 are replaced by
    // the normal 65536, with the axis left as it was.
    const struct {
        int32_t percent;
        int32_t speed;
        int32_t axisY;
    } rows[] = {{-50, 32768, -65536}, {5000, 65536, 65536}, {-5000, 65536, 65536}, {100, 65536, 65536},
                {1000, 655360, 65536}, {0, 0, 65536}};
    for (const auto& row : rows) {
        // FanSpeed may turn the axis it is given, so each row starts from a fresh copy; otherwise
        // the turn made for -50 would carry over to the next row.
        shell::Vector3 axis = level::kDefaultFanAxis;
        EXPECT_EQ(level::FanSpeed(row.percent, axis), row.speed) << row.percent;
        EXPECT_EQ(axis.y, row.axisY) << row.percent;
    }
    // A quarter turn about y has the y axis; no turn at all the default axis.
    const shell::Quaternion identity{65536, 0, 0, 0};
    // A quaternion holds the cosine and sine of half the angle. For a quarter turn that is 45
    // degrees, and 65536 times 0.7071 rounds to 46341.
    const shell::Quaternion quarter{46341, 0, 46341, 0};
    const shell::Vector3 axis = level::SpinAxis(identity, quarter);
    EXPECT_EQ(axis.x, 0);
    // The components are rounded integers, so the length of the axis may be off by a unit or two.
    EXPECT_NEAR(axis.y, 65536, 2);
    // Two equal orientations leave an axis of zero length, which cannot be scaled to 65536, so the
    // default is returned.
    EXPECT_EQ(level::SpinAxis(quarter, quarter), level::kDefaultFanAxis);
}

// The reciprocal is 65536 * 65536 divided by the duration. A duration of 65536 gives 65536, a
// duration of 1 is held at the largest 32-bit number, and 0 gives 0 in place of a division by
// zero.
TEST(TrackSetupTest, ASectionOfZeroDurationGetsNoReciprocal) {
    objects::TrackSection sections[3];
    sections[0].Duration = 0;
    sections[1].Duration = 65536;
    sections[2].Duration = 1;
    objects::TrackController controller;
    controller.SectionCount = 3;
    // The controller points at the local array, so the results are written into the sections and
    // read from there below.
    controller.Sections = sections;
    objects::PrepareTrackController(&controller);
    EXPECT_EQ(sections[0].ReciprocalDuration, 0);
    EXPECT_EQ(sections[1].ReciprocalDuration, 65536);
    EXPECT_EQ(sections[2].ReciprocalDuration, INT32_MAX);
}

}  // namespace
}  // namespace kov::test
