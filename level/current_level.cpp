/*
 * Loads a level file into the engine, builds the runtime objects on top of it, and restarts, swaps
 * or tears them down. GameState's Environment picks the level, and one static LevelState keeps the
 * open file handle and the report of the last load. A first start runs LoadCurrentLevelRif and
 * then InitialiseLevelObjects; a change of level runs ChangeToLevel and then
 * InitialiseChangedLevel. A restart keeps the file and the modules and rebuilds only what lives on
 * them. Destroy_CurrentEnvironment undoes a load, including one that failed halfway.
 */
#include "level/current_level.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/statistics_counters.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "level/image_names.h"
#include "level/level_environment.h"
#include "level/loading_screen.h"
#include "level/module_load.h"
#include "level/npc_models.h"
#include "level/object_setup.h"
#include "level/object_setup_generators.h"
#include "level/placed_hierarchies.h"
#include "level/rif_library.h"
#include "level/rif_load.h"
#include "level/shape_copy.h"
#include "net/game_types.h"
#include "npc/far_locations.h"
#include "npc/marine_squad.h"
#include "npc/npc_generators.h"
#include "npc/scent_maps.h"
#include "objects/floating_objects.h"
#include "objects/particles.h"
#include "objects/sfx_blocks.h"
#include "platform/platform.h"
#include "player/message_log.h"
#include "player/mission_objective.h"
#include "player/grappling_hook.h"
#include "player/hud.h"
#include "player/player_status.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/images.h"
#include "render/decals.h"
#include "render/lights.h"
#include "render/render_api.h"
#include "render/view_transform.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"
#include "shell/core/fastfile.h"
#include "shell/flow_table.h"
#include "shell/core/frametime.h"
#include "sound/cd_audio.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/loader_imports.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/shape_registry.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::level {
namespace {

// The built-in map blocks: the object list whose one entry is the player's object, the player list
// (empty: its first entry ends it) and the player's own map block.
world::MapBlock MakeMapBlock(int32_t type, int32_t shape) {
    world::MapBlock block;
    block.Type = type;
    block.ShapeIndex = shape;
    return block;
}
// The player's camera takes the screen's settings (flag 4) whatever the video mode.
constexpr int32_t kPlayerViewSetup[world::kViewSetupWords] = {4};
// This runs while the constant lists below are initialised. kPlayerViewSetup is constexpr, so it
// already has its value by then.
world::MapBlock MakePlayerObjectMapBlock() {
    world::MapBlock block = MakeMapBlock(1, 0);
    block.ViewSetup = kPlayerViewSetup;
    return block;
}
// The type 4 entry ends the list, and the count of 2 passed by CreateBuiltInObjects includes it.
const world::MapBlock kBuiltInObjectList[] = {MakePlayerObjectMapBlock(), MakeMapBlock(4, -1)};
const world::MapBlock kBuiltInPlayerList[] = {MakeMapBlock(4, -1)};
// The block is static so that a pointer to it stays valid after InitialiseLevelObjects has handed
// it to the player's strategy block.
world::MapBlock& PlayerMapBlock() {
    static world::MapBlock block = MakeMapBlock(1, 0);
    return block;
}

// The handle is null before the first load and after a teardown. The report outlives the teardown:
// only a completed load or ResetLevelSubsystem replaces it.
struct LevelState {
    RifHandle* levelFile = nullptr;
    LevelLoadReport report;
};

LevelState& State() {
    static LevelState state;
    return state;
}

void CreateBuiltInObjects() {
    world::CreateObjectsFromMapBlocks(world::EnvironmentMapBlocks{kBuiltInObjectList, 2});
}

// The table for the current Environment has to be registered before its modules are prepared. The
// visibility arrays made here are released in both the restart and the teardown, so each of those
// must be followed by this call before the level runs again.
void MakeModuleTableCurrent() {
    RegisterModuleTable(world::GameState().Environment);
    world::PrepareAllModules();
    world::AllocateModuleVisArrays();
    // The player's view has just been made with its own set-up words; the level's light is the scene's.
    ApplyLevelAmbience();
}

void FillLoadReport(const RifHandle* file) {
    LevelLoadReport& report = State().report;
    report = LevelLoadReport{};
    report.modules = ModuleCount();
    // One is taken off the AI module count and the result is held at zero: a count of 5 reports 4,
    // and a count of 0 reports 0 rather than -1.
    report.aiModules = std::max(0, AIModuleCount() - 1);
    report.shapes = file ? file->shapeList.Count() : 0;
    report.images = render::NumImages();
    report.objects = ObjectSetupRecordCount();
    report.paths = PathCount();
    report.start = PlayerStartPosition();
}

}  // namespace

void LoadCurrentLevelRif() {
    shell::LogServiceCall("LoadCurrentLevelRif");
    LevelState& s = State();
    UpdateLoadingBar(1000);
    // The path comes from Environment, so a caller that changes level must set that first.
    const std::string path = LevelFilePath(world::GameState().Environment);
    // The handle is stored before the conversion starts, because the failure path below tears down
    // through the stored handle.
    s.levelFile = OpenRifFile(path.c_str());
    UpdateLoadingBar(1800);
    // A level that cannot be converted cannot be played: the game says so and ends.
    if (!CopyRifToEngine(s.levelFile, kConvertLevel, 1800, 1200)) {
        // The file the load failed on: the level's own, or a model file it needs.
        const std::string failed = LastConversionFailedFile().empty() ? path : LastConversionFailedFile();
        // The fault is logged before the teardown, while the conversion's error text still
        // describes this failure.
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("Error loading %s: %s", failed.c_str(), LastConversionFault().c_str());
        std::fprintf(stderr, "kov: %s: %s\n", platform::Files().SpellingOnDisk(failed).c_str(),
                     LastConversionFault().c_str());
        // What the conversion made before it failed goes before the program ends.
        Destroy_CurrentEnvironment();
        // The name is passed from a local copy, so it does not depend on what the teardown clears.
        // This call comes last because it ends the program.
        ReportRifLoadFailure(failed.c_str());
    }
    FillLoadReport(s.levelFile);
}

RifHandle* CurrentLevelFile() {
    return State().levelFile;
}

// The built-in objects come first, since the player's strategy block is bound to the display block
// read back from PlayerDisplayBlock. The built-in player list is empty, so the call that walks it
// makes nothing, and the player is made explicitly in the two lines after it.
void InitialiseLevelObjects() {
    shell::LogServiceCall("InitialiseLevelObjects");
    CreateBuiltInObjects();
    CreatePlayerFromMapBlocks(kBuiltInPlayerList);
    world::StrategyBlock* player = world::CreateBoundStrategyBlock(nullptr, &PlayerMapBlock(), world::PlayerDisplayBlock());
    world::InitialisePlayerStrategyBlock(player);
    MakeModuleTableCurrent();
}

// A null list or a first entry of type 4 makes nothing.
void CreatePlayerFromMapBlocks(const world::MapBlock* list) {
    for (const world::MapBlock* block = list; block && block->Type != 4; ++block) {
        // A module on the stack stands in for a real one, only so that CreateModuleDisplayBlock
        // can build a display block from the map block.
        world::Module holder;
        holder.MapBlockPtr = const_cast<world::MapBlock*>(block);
        world::CreateModuleDisplayBlock(&holder);
        world::DisplayBlock* display = holder.DisplayPtr;
        // The display block outlives the holder, so the link back to it is cut before the holder
        // goes out of scope.
        if (display) display->ObOwnerModule = nullptr;
        world::StrategyBlock* sb = world::CreateBoundStrategyBlock(nullptr, const_cast<world::MapBlock*>(block), display);
        world::InitialisePlayerStrategyBlock(sb);
    }
}

// The level file and its modules stay loaded; strategy blocks, display blocks, effects, statistics
// and messages start over. The first half empties the old state, and the second rebuilds it in the
// order of a level start.
void RestartCurrentLevel() {
    shell::LogServiceCall("RestartCurrentLevel");
    sound::ResetCDTrackSelection();
    npc::InitialisePheromoneSystem();
    // InitialiseLevelObjects allocates these arrays again through MakeModuleTableCurrent, so the
    // old ones go first.
    world::DeallocateModuleVisArrays();
    render::InitialiseVDBs();
    world::InitialiseTxAnimBlocks();
    world::DestroyAllStrategyBlocks();
    world::InitialiseDisplayBlockPool();
    sound::SoundSys_StopAll();
    for (int32_t i = 0; i < ModuleCount(); ++i)
        if (world::Module* module = GetModule(i)) module->DisplayPtr = nullptr;
    // The modules survive the restart while the display block pool does not, so the loop above
    // clears their pointers into the old pool, and this list is emptied for the same reason.
    render::EmptyOnScreenBlockList();

    InitialiseLevelObjects();
    // The objectives are the level file's: the restart plays them again from their first states.
    player::ResetMissionObjectives();
    // The level's strategy blocks must exist before the links between them are resolved on the
    // next line.
    CreateLevelStrategyBlocks();
    shell::Flow().ResolveStrategyBlockLinks();
    render::InitialiseSpeciesView();
    world::SetUpNearFarBlocks();

    npc::InitialiseGenerators();
    npc::InitialiseMarineSquad();
    player::RestartHUD();
    objects::InitialiseParticleSystem();
    objects::InitialiseSfxBlocks();
    render::InitialiseLightElements();
    objects::CreateLevelFloatingObjects();

    shell::Flow().ResetFrameCounter();
    frontend::ResetLevelStatistics();
    player::ResetMessageHistory();

    // A network game takes its start from the level's start positions and returns here, without
    // the view and visibility updates below.
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) {
        net::TakeLevelStartPositions();
        net::ChooseRespawnPosition(player::PlayerStrategyBlock(), 1);
        return;
    }
    shell::Vector3 position;
    // The view moves to the player before the visible modules are worked out, and the near and far
    // blocks follow from those. If the player has no position, the view stays where it was.
    if (player::GetPlayerWorldPosition(position)) render::SetMainViewPosition(position);
    world::UpdateVisibleModules();
    world::UpdateNearFarBlocks();
}

// The old level comes down while Environment still names it. The number is changed only then, and
// the load after it reads the new one.
void ChangeToLevel(int32_t environment) {
    shell::LogServiceCall("ChangeToLevel");
    Destroy_CurrentEnvironment();
    sound::SoundSys_StopAll();
    sound::SoundSys_End();
    sound::CDDA_Stop();
    world::GameState().Environment = environment;
    LoadCurrentLevelRif();
}

// Follows ChangeToLevel. Unlike InitialiseLevelObjects, it does not itself make a player strategy
// block, because the built-in player list is empty.
void InitialiseChangedLevel() {
    shell::LogServiceCall("InitialiseChangedLevel");
    CreateBuiltInObjects();
    CreatePlayerFromMapBlocks(kBuiltInPlayerList);
    MakeModuleTableCurrent();
    // The new level's own objects, as a level start makes them; the player rides over in the lift.
    CreateLevelStrategyBlocks();
    // The old level's hook and shape numbers mean nothing here.
    player::InitialiseGrapplingHook();
    world::SetUpNearFarBlocks();
    npc::InitialisePheromoneSystem();
    npc::InitialiseFarModuleLocs();
    npc::InitialiseGenerators();
    shell::Flow().ResolveStrategyBlockLinks();
    render::InitialiseSpeciesView();
    // The chunk tree goes only after the objects, generators and locations have been set up; the
    // converted engine data stays.
    ReleaseLevelChunkTree();
    sound::LoadCommonSounds("PLAYER");
    // The fast files are unloaded once the common sounds have been loaded.
    shell::ffUnloadAll();
    shell::Flow().ResetFrameCounter();
}

// The handle itself stays in the state, so the teardown can still undo the load after the tree has
// gone.
void ReleaseLevelChunkTree() {
    DeleteRifChunkTree(State().levelFile);
}

// The order is fixed: strategy blocks go before the display block pool is reset, the visibility
// arrays before the modules, and the file last of these. It also runs on a level whose conversion
// stopped partway. The result is 0 in every case.
int32_t Destroy_CurrentEnvironment() {
    shell::LogServiceCall("Destroy_CurrentEnvironment");
    LevelState& s = State();
    shell::LogProgress("Beginning Destroy_CurrentEnvironment");
    world::DestroyAllStrategyBlocks();
    world::InitialiseDisplayBlockPool();
    ReleaseLevelLoadData();
    // The objectives went with their set-up records; none of them may be revealed again.
    player::EmptyMissionObjectiveList();
    npc::KillFarModuleLocs();
    shell::LogProgress("After KillFarModuleLocs");
    npc::CleanUpPheromoneSystem();
    world::DeallocateModuleVisArrays();
    render::InitialiseVDBs();
    world::InitialiseTxAnimBlocks();
    DeallocateModules();
    kov_undo_rif_load(s.levelFile);
    // Cleared at once, so that CurrentLevelFile returns null instead of a handle that has been
    // undone.
    s.levelFile = nullptr;
    render::EmptyOnScreenBlockList();
    shell::LogProgress("Leaving Destroy_CurrentEnvironment");
    return 0;
}

// The reference is to the shared state, so its contents change with the next load; copy the report
// to keep it.
const LevelLoadReport& LastLevelLoadReport() {
    return State().report;
}

void ResetLevelSubsystem() {
    LevelState& s = State();
    // The handles go with the loader's reset; the slots only forget them.
    ResetRifLoading();
    ResetNPCModels();
    ResetPlacedHierarchies();
    s = LevelState{};
    SetFirstEnvironmentName(nullptr);
    ForgetHUDFiles();
    world::ResetShapeRegistry();
    world::ResetMainShapeList();
    ResetLevelEnvironment();
    ForgetModuleTables();
    ResetLoadingScreen();
    FreeAllRifLibraries();
    SetOutOfLevelMemory(0);
    ResetObjectSetup();
    ResetGeneratorSetup();
}

void RegisterWorldImports() {
    // Starts from the table as it stands and writes it back whole, so entries set elsewhere are
    // kept.
    world::LoaderImports imports = world::GetLoaderImports();
    imports.restartCurrentLevel = RestartCurrentLevel;
    imports.findNamedHierarchy = FindNamedHierarchy;
    imports.collectionShapeForSection = [](const char* rifName, int32_t collectionIndex, const char* sectionName,
                                           int32_t& shape) {
        // When no entry is found the result is false and shape is left untouched.
        const AlternateShapeEntry* entry = FindCollectionShapeForSection(rifName, collectionIndex, sectionName);
        if (entry == nullptr) return false;
        shape = entry->ShapeIndex;
        return true;
    };
    world::SetLoaderImports(imports);
}

}  // namespace kov::level
