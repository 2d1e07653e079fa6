/*
 * Brings up a small headless display, starts a named level on whichever display is in force, and
 * takes the level down again. The state lives in the game's subsystems, not here, so a caller
 * tears one level down before it starts the next. Starting and teardown are separate from the
 * display set-up, which lets a benchmark open a display of its own first.
 */
#include "bench/scene_bench_support.h"

#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "objects/objects_render_imports.h"
#include "objects/particles.h"
#include "platform/platform.h"
#include "player/player_test_seam.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/images.h"
#include "render/view_transform.h"
#include "shell/core/memory.h"
#include "shell/game_flow.h"
#include "world/display_block.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::bench {

bool StartHeadlessBenchDisplay(const char* dataFolder) {
    platform::StartOptions options(dataFolder);
    options.recordExecuteBuffers = false;
    platform::Start(platform::Backend::Headless, options);
    render::VideoSettings settings = render::GetVideoSettings();
    settings.windowed = 0;
    render::SetVideoSettings(settings);
    render::ScreenDescriptor& screen = render::GetScreenDescriptor();
    screen.Width = 640;
    screen.Height = 480;
    render::SetZBufferOption(1);
    return render::CreateDirectDrawObject() && render::SetUpVideoMode(6);
}

bool StartBenchLevel(const char* name) {
    // The particles drawn between the deferred polygons, as the game program registers them.
    objects::RegisterRenderImports();
    // The name goes into the first environment slot and Environment 0 selects that slot; both must
    // be set before the load reads them.
    level::SetFirstEnvironmentName(name);
    world::GameState().Environment = 0;
    level::LoadCurrentLevelRif();
    shell::StartGameLevel();
    // The load and start calls return nothing that is checked here, so a current view is the sign
    // of success.
    return render::CurrentVDB() != nullptr;
}

void TearDownBenchLevel() {
    level::Destroy_CurrentEnvironment();
    level::UnloadHUDRifs();
    level::ResetLevelSubsystem();
    world::ResetWorldServices();
    render::ResetImages();
    shell::ClearMemoryPool();
    shell::ResetGameFlow();
    player::ResetPlayerServices();
    world::InitialiseStrategyBlocks();
    world::InitialiseDisplayBlockPool();
    render::ResetSceneRendering();
    render::ResetViewTransform();
    render::ResetExecuteRenderer();
    render::ResetDisplay();
}

}  // namespace kov::bench
