// The demo episode of the level kit, loaded from build/data as the game loads it: the engine's tables
// against the levels' text sources, then restarts and changes of level that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <list>
#include <map>
#include <sstream>

#include "chunks/start_position.h"
#include "level/level_decals.h"
#include "level/level_environment.h"
#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "level/object_setup.h"
#include "level/npc_models.h"
#include "level/placed_hierarchies.h"
#include "level/rif_library.h"
#include "level/module_load.h"
#include "level/rif_load.h"
#include "player/inventory.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "world/shape_registry.h"
#include "platform/headless/recording_sound.h"
#include "platform/posix/posix_files.h"
#include "render/effect_submitters.h"
#include "render/frame_render.h"
#include "render/images.h"
#include "render/view_transform.h"
#include "shell/core/fastfile.h"
#include "render/level_decals.h"
#include "shell/core/memory.h"
#include "shell/game_console.h"
#include "tests/level/demo_level_fixture.h"
#include "tests/level/level_builder.h"
#include "tests/level/setup_expectations.h"
#include "tests/support/game_binary.h"
#include "tools/levelkit/level_source.h"
#include "world/display_block.h"
#include "world/line_of_sight.h"
#include "world/world_test_seam.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

const char* const kDemoLevels[] = {"demo", "demo_ring", "demo_tower", "hangar"};

using DemoLevelsTest = DemoLevelFixture;

TEST_F(DemoLevelsTest, EachLevelsTablesAreWhatItsSourceDescribes) {
    for (const char* name : kDemoLevels) {
        SCOPED_TRACE(name);
        const levelkit::LevelDescription source = ReadSource(name);
        Start(name);

        // Every room, corridor, door and lift is a module with its box, its shape and its own name.
        ASSERT_EQ(level::ModuleCount(), static_cast<int32_t>(source.rooms.size()));
        for (const levelkit::RoomDesc& room : source.rooms) {
            SCOPED_TRACE(room.name);
            const world::Module* module = FindModule(room.name);
            ASSERT_NE(module, nullptr);
            EXPECT_EQ(module->Position.x + module->MinX, room.box.min.x);
            EXPECT_EQ(module->Position.x + module->MaxX, room.box.max.x);
            EXPECT_EQ(module->Position.y + module->MinY, room.box.min.y);
            EXPECT_EQ(module->Position.z + module->MaxZ, room.box.max.z);
            ASSERT_NE(module->MapBlockPtr, nullptr);
            const world::EngineShape* shape = world::GetShapeByIndex(module->MapBlockPtr->ShapeIndex);
            ASSERT_NE(shape, nullptr);
            EXPECT_GT(shape->PolygonCount, 0);
            ASSERT_NE(module->VisibilityList, nullptr);
            // A room is an AI module of its own unless it joins another's.
            ASSERT_NE(module->AIModulePtr, nullptr);
            EXPECT_EQ(module->AIModulePtr->ModuleList[0] == module, room.aiMaster.empty());
            if (room.acoustics) {
                EXPECT_EQ(module->AcousticPreset, static_cast<int32_t>((*room.acoustics)[0]));
                EXPECT_FLOAT_EQ(module->Reverb, static_cast<float>((*room.acoustics)[1]));
            } else {
                EXPECT_EQ(module->AcousticPreset, source.acousticKind);
                EXPECT_FLOAT_EQ(module->Reverb, source.acousticLevel);
            }
        }
        // The world has the table: the universe module and every module, numbered.
        EXPECT_EQ(world::NumCurrentModules(), level::ModuleCount() + 1);
        EXPECT_EQ(world::NumAIModules(), level::AIModuleCount());

        // Every active thing has its set-up record.
        EXPECT_EQ(level::ObjectSetupRecordCount(), static_cast<int32_t>(ExpectedSetups(source).size()));

        // The start, the paths and the game settings.
        EXPECT_EQ(level::PlayerStartPosition(),
                  (shell::Vector3{source.start.position.x, source.start.position.y, source.start.position.z}));
        int32_t highestPath = -1;
        for (const levelkit::PathDesc& path : source.paths) highestPath = std::max(highestPath, path.number);
        EXPECT_EQ(level::PathCount(), highestPath + 1);
        for (const levelkit::PathDesc& path : source.paths) EXPECT_GT(level::GetPath(path.number)->Count, 0);
        const render::SkyColour& sky = render::GetSkyColour();
        EXPECT_EQ(sky.red, source.sky[0]);
        EXPECT_EQ(sky.green, source.sky[1]);
        EXPECT_EQ(sky.blue, source.sky[2]);
        EXPECT_EQ(sky.stars, source.stars);
        EXPECT_EQ(player::GetStartKitSettings().Amount, source.equipmentAmount);
        // The light set's ambience is the renderer's ambient level and the player's view's.
        EXPECT_EQ(render::GlobalAmbientLevel(), source.ambience);
        ASSERT_NE(render::CurrentVDB(), nullptr);
        EXPECT_EQ(render::CurrentVDB()->AmbientLight, source.ambience);

        // Its textures are loaded, once each.
        EXPECT_GE(render::NumImages(), static_cast<int32_t>(source.textures.size()));
        std::set<std::string> names;
        int32_t live = 0;
        for (int32_t i = 0; i < render::NumImages(); ++i) {
            if (render::IsFreedImageHeader(i)) continue;
            names.insert(render::GetImageHeader(i)->ImageName);
            ++live;
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(live));

        level::Destroy_CurrentEnvironment();
        render::DeallocateAllImages();
        shell::ClearMemoryPool();
    }
}

TEST_F(DemoLevelsTest, EachLevelDecalIsGivenTheRoomItLiesIn) {
    Start("demo");
    // The hub's arrows: one on the hall's north wall, one on the lab's east wall.
    ASSERT_EQ(render::NumLevelDecals(), 2);
    const world::Module* rooms[] = {FindModule("hall"), FindModule("lab")};
    ASSERT_NE(rooms[0], nullptr);
    ASSERT_NE(rooms[1], nullptr);
    world::Module** list = level::ModulePointerList();
    int32_t numbers[2] = {-1, -1};
    for (int32_t n = 0; list[n] != nullptr; ++n)
        for (int r = 0; r < 2; ++r)
            if (list[n] == rooms[r]) numbers[r] = n;
    // Each is told the other's room first; the assignment goes by where the decal's first corner lies.
    render::GetLevelDecal(0)->ModuleNumber = numbers[1];
    render::GetLevelDecal(1)->ModuleNumber = numbers[0];
    level::AssignDecalsToModules();
    EXPECT_EQ(render::GetLevelDecal(0)->ModuleNumber, numbers[0]);
    EXPECT_EQ(render::GetLevelDecal(1)->ModuleNumber, numbers[1]);
    level::Destroy_CurrentEnvironment();
    render::DeallocateAllImages();
    shell::ClearMemoryPool();
}

TEST_F(DemoLevelsTest, TheSpeciesHUDFilesLoadAndStayAcrossALevelChange) {
    level::LoadHUDRifs();
    for (level::HUDSlot slot : {level::HUDSlot::Main, level::HUDSlot::Shotgun, level::HUDSlot::MarineWeapons})
        EXPECT_NE(level::HUDFile(slot), nullptr) << static_cast<int>(slot);
    EXPECT_EQ(level::HUDFile(level::HUDSlot::VraskHUD), nullptr);
    const level::RifHandle* main = level::HUDFile(level::HUDSlot::Main);
    ASSERT_NE(main, nullptr);
    ASSERT_GT(main->shapeList.Count(), 0);
    const int32_t hudShape = main->shapeList.GetFirstEntry();
    const world::EngineShape* shape = world::GetShapeByIndex(hudShape);

    Start("demo");
    names_.push_back("demo_ring");
    level::SetFirstEnvironmentName(names_.back().c_str());
    level::ChangeToLevel(0);
    level::InitialiseChangedLevel();
    // The HUD file's shape outlived the level pool it never used.
    EXPECT_EQ(world::GetShapeByIndex(hudShape), shape);
    for (int32_t i = 0; i < shape->PointCount; ++i) EXPECT_LE(std::abs(shape->Points()[i].x), 1 << 20);
    level::UnloadHUDRifs();
    level::UnloadHUDRifs();
    EXPECT_EQ(level::HUDFile(level::HUDSlot::Main), nullptr);
}

// Each species loads its own HUD files, and a network game those of every species with the multi-player
// HUD: the file in each slot, or none.
TEST_F(DemoLevelsTest, EachSpeciesAndANetworkGameLoadTheirOwnHUDFiles) {
    using level::HUDSlot;
    constexpr HUDSlot kSlots[] = {HUDSlot::Main,          HUDSlot::ShotgunPickup, HUDSlot::VraskHUD,
                                  HUDSlot::MarineWeapons, HUDSlot::Shotgun,       HUDSlot::ZharkrinHUD};
    struct Row {
        int32_t species, networkMode;
        const char* files[6];  // in the order of kSlots; "" for an empty slot
    };
    const Row rows[] = {
        {world::kSpeciesMarine, world::kNetworkModeSinglePlayer,
         {"kov_huds\\marine.rif", "", "", "kov_huds\\marwep.rif", "Dravost\\kov_huds\\shotgun.rif", ""}},
        {world::kSpeciesVrask, world::kNetworkModeSinglePlayer,
         {"kov_huds\\vrask.rif", "", "kov_huds\\vrask_hud.rif", "", "", ""}},
        {world::kSpeciesZharkrin, world::kNetworkModeSinglePlayer,
         {"kov_huds\\zharkrin.rif", "", "", "", "", "kov_huds\\zhar_hud.rif"}},
        {world::kSpeciesVrask, world::kNetworkModeHost,
         {"kov_huds\\multip.rif", "Dravost\\kov_huds\\ShotgunPickup.RIF", "kov_huds\\vrask_hud.rif",
          "kov_huds\\marwep.rif", "Dravost\\kov_huds\\shotgun.rif", "kov_huds\\zhar_hud.rif"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "species " << row.species << " network " << row.networkMode);
        world::GameState().Species = row.species;
        world::GameState().NetworkMode = row.networkMode;
        level::LoadHUDRifs();
        for (size_t i = 0; i < std::size(kSlots); ++i) {
            const level::RifHandle* file = level::HUDFile(kSlots[i]);
            EXPECT_EQ(file ? file->path : std::string(), row.files[i]) << "slot " << static_cast<int>(kSlots[i]);
        }
        // The main file's shapes are converted for drawing.
        const level::RifHandle* main = level::HUDFile(HUDSlot::Main);
        EXPECT_TRUE(main && main->shapeList.Count() > 0);
    }
    level::UnloadHUDRifs();
    world::GameState().Species = world::kSpeciesMarine;
    world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
}

// The files a level change keeps (the HUD files, the NPC model files both levels need) hold nothing the
// old level's end freed: their images stay under their numbers and their keyframe sounds are found
// again in the new level's sound cache (ASan sees any read of what was freed).
TEST_F(DemoLevelsTest, FilesKeptAcrossALevelChangeHoldNothingTheOldLevelFreed) {
    // The sound system on a recording device for the length of the test, whatever it asserts.
    struct SoundOn {
        platform::RecordingSoundDevice device;
        platform::Services before = platform::Install(platform::Services{.sound = &device});
        SoundOn() {
            sound::SetSoundPlayEnabled(1);
            sound::SoundSys_Init();
            // The model files' sounds are in the data's fast files.
            shell::ffInit(shell::kFastFileIndexPath, shell::kFastFileFolder);
        }
        ~SoundOn() {
            level::Destroy_CurrentEnvironment();
            level::EndNPCs();
            level::UnloadHUDRifs();
            sound::SoundSys_End();
            sound::ResetSoundServices();
            shell::ResetFastFiles();
            platform::Install(before);
        }
    } soundOn;
    level::LoadHUDRifs();
    Start("demo");
    const auto kept = [] {
        std::map<std::string, const level::RifHandle*> files;
        for (level::HUDSlot slot : {level::HUDSlot::Main, level::HUDSlot::Shotgun, level::HUDSlot::MarineWeapons})
            if (const level::RifHandle* file = level::HUDFile(slot)) files[file->path] = file;
        for (const level::NPCModelFile& model : level::LoadedNPCModels()) files[model.handle->path] = model.handle;
        return files;
    };
    // What each file holds before the change: image names by number, keyframe sound names.
    struct Held {
        const level::RifHandle* file = nullptr;
        std::map<int32_t, std::string> images;
        std::vector<std::string> sounds;
    };
    const auto soundName = [](level::RifLibrary* library, int32_t n) {
        const auto* entry = static_cast<const sound::SoundCacheEntry*>(library->Sound(n)->LoadedSound);
        return entry ? entry->name : std::string("(none)");
    };
    std::map<std::string, Held> before;
    for (const auto& [path, file] : kept()) {
        Held& held = before[path];
        held.file = file;
        for (int32_t number : file->heldImages) held.images[number] = render::GetImageHeader(number)->ImageName;
        if (level::RifLibrary* library = level::FindRifLibrary(file))
            for (int32_t n = 0; n < library->SoundCount(); ++n) held.sounds.push_back(soundName(library, n));
    }

    names_.push_back("demo_ring");
    level::SetFirstEnvironmentName(names_.back().c_str());
    level::ChangeToLevel(0);
    level::InitialiseChangedLevel();
    int32_t images = 0;
    int32_t sounds = 0;
    for (const auto& [path, file] : kept()) {
        const auto was = before.find(path);
        if (was == before.end() || was->second.file != file) continue;  // loaded for the new level
        SCOPED_TRACE(path);
        for (const auto& [number, name] : was->second.images) {
            const render::ImageHeader* header = render::GetImageHeader(number);
            ASSERT_NE(header, nullptr);
            EXPECT_FALSE(render::IsFreedImageHeader(number));
            EXPECT_STREQ(header->ImageName, name.c_str());
            EXPECT_TRUE(header->DDSurface != nullptr || header->D3DTexture != nullptr);
            ++images;
        }
        if (level::RifLibrary* library = level::FindRifLibrary(file)) {
            ASSERT_EQ(static_cast<size_t>(library->SoundCount()), was->second.sounds.size());
            for (int32_t n = 0; n < library->SoundCount(); ++n) {
                EXPECT_EQ(soundName(library, n), was->second.sounds[static_cast<size_t>(n)]);
                const auto* entry = static_cast<const sound::SoundCacheEntry*>(library->Sound(n)->LoadedSound);
                if (!entry) continue;
                EXPECT_NE(sound::GetLoadedSound(entry->slot)->loaded, 0);
                ++sounds;
            }
        }
    }
    // The HUD files at least are kept, with their pictures and their weapons' sounds.
    EXPECT_GT(images, 0);
    EXPECT_GT(sounds, 0);
}

TEST_F(DemoLevelsTest, RestartsAndLevelChangesLeaveNothingOfTheLevelBefore) {
    Start("demo");
    const int32_t blocks = world::NumActiveStrategyBlocks();
    const int32_t displays = world::NumActiveDisplayBlocks();
    for (int restart = 0; restart < 2; ++restart) {
        level::RestartCurrentLevel();
        EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);
        EXPECT_EQ(world::NumActiveDisplayBlocks(), displays);
    }

    // Model files stay loaded while the next level needs them, so one round of changes settles which
    // are kept; the second round is measured against the first.
    int64_t heapBefore = 0;
    int32_t images = 0;
    for (int round = 0; round < 3; ++round) {
        if (round == 1) {
            heapBefore = shell::OutstandingAllocations();
            images = render::NumImages();
        }
        for (const char* next : {"demo_ring", "demo_tower", "demo"}) {
            SCOPED_TRACE(next);
            const std::set<int32_t> oldShapes(level::CurrentLevelFile()->shapeList.begin(),
                                              level::CurrentLevelFile()->shapeList.end());
            names_.push_back(next);
            level::SetFirstEnvironmentName(names_.back().c_str());
            level::ChangeToLevel(0);
            level::InitialiseChangedLevel();
            // The new level's tables, the old one's slots given back (and perhaps taken again).
            const levelkit::LevelDescription source = ReadSource(next);
            EXPECT_EQ(level::ModuleCount(), static_cast<int32_t>(source.rooms.size()));
            EXPECT_EQ(world::NumCurrentModules(), level::ModuleCount() + 1);
            // The level, the model files of its NPCs (which stay from level to level while needed) and
            // those of its placed models.
            int32_t modelShapes = 0;
            int32_t modelFiles = 0;
            for (const level::NPCModelFile& model : level::LoadedNPCModels()) {
                modelShapes += model.handle->shapeList.Count();
                ++modelFiles;
            }
            for (int32_t m = 0; m < level::kPlacedHierarchyModelCount; ++m)
                if (const level::RifHandle* placed = level::PlacedHierarchyRecord(m)->handle) {
                    modelShapes += placed->shapeList.Count();
                    ++modelFiles;
                }
            EXPECT_EQ(level::OpenRifHandleCount(), 1 + modelFiles);
            int32_t slotsInUse = 0;
            for (int32_t n = 0; n < world::MainShapeListUsedCount(); ++n) slotsInUse += !world::IsFreeShapeSlot(n);
            EXPECT_EQ(slotsInUse, world::kBuiltInShapeCount + level::CurrentLevelFile()->shapeList.Count() + modelShapes);
            for (const levelkit::RoomDesc& room : source.rooms) EXPECT_NE(FindModule(room.name), nullptr);
        }
    }
    // Loading the same level again costs what it cost before: nothing is left over.
    EXPECT_EQ(shell::OutstandingAllocations(), heapBefore);
    EXPECT_EQ(render::NumImages(), images);
}

// The blocks drawn in the last frame before a restart or a change of level are gone with that level:
// the sky, the lighting and a drawn-only ray cast read nothing of them afterwards (ASan sees any read).
TEST_F(DemoLevelsTest, ARestartOrLevelChangeLeavesNoBlockOfTheLastFrameToDrawOrHit) {
    Start("demo");
    const auto buildFrame = [] {
        world::UpdateVisibleModules();
        render::BuildOnScreenBlockList(render::CurrentVDB());
    };
    const auto nothingDrawn = [] {
        EXPECT_EQ(render::NumOnScreenBlocks(), 0);
        EXPECT_EQ(render::NumDrawnDisplayBlocks(), 0);
        render::DrawSky();
        world::FindNearestRayHit({0, 0, 65536}, level::PlayerStartPosition(), true, nullptr);
        EXPECT_EQ(world::NearestRayHit().NearestObject, nullptr);
    };
    buildFrame();
    ASSERT_GT(render::NumDrawnDisplayBlocks(), 0);
    level::RestartCurrentLevel();
    nothingDrawn();
    for (const char* next : {"demo_ring", "demo_tower"}) {
        SCOPED_TRACE(next);
        buildFrame();
        ASSERT_GT(render::NumDrawnDisplayBlocks(), 0);
        names_.push_back(next);
        level::SetFirstEnvironmentName(names_.back().c_str());
        level::ChangeToLevel(0);
        nothingDrawn();
        level::InitialiseChangedLevel();
        nothingDrawn();
        level::RestartCurrentLevel();
    }
}

// The game binary as `make play` runs it headless: its report says what the level load made.
TEST(DemoLevelBinaryTest, TheHeadlessReportSaysWhatWasLoaded) {
    const levelkit::LevelDescription source = ReadSource("demo");
    TempFolder folder;
    const GameBinaryRun run = RunGameBinaryHeadless(folder, "-n demo", 3);
    ASSERT_TRUE(run.copyError.empty()) << run.copyError;
    const std::string& output = run.output;
    EXPECT_EQ(run.exitCode, 0) << output;
    std::ostringstream expected;
    expected << "level loaded: " << source.rooms.size() << " modules";
    EXPECT_NE(output.find(expected.str()), std::string::npos) << output;
    std::ostringstream objects;
    objects << ExpectedSetups(source).size() << " objects; start at (" << source.start.position.x << ", "
            << source.start.position.y << ", " << source.start.position.z << ")";
    EXPECT_NE(output.find(objects.str()), std::string::npos) << objects.str() << "\n" << output;
}

}  // namespace
}  // namespace kov::test
