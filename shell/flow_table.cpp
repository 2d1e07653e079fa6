/*
 * Fills the table through which start-up, the game loop and the window code reach their services,
 * and keeps the one installed copy of it. A default-constructed FlowServices points each entry at
 * the real function of the same name. Flow hands out the installed table, and
 * SetFlowServicesForTesting swaps another one in and gives back the old. No lock guards the table,
 * so a swap must not overlap its use on another thread.
 */
#include "shell/flow_table.h"

#include "shell/console_bindings.h"
#include "shell/console_hook.h"
#include "shell/core/fastfile.h"
#include "shell/core/language.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/registry.h"
#include "shell/core/version.h"
#include "shell/core/frametime.h"
#include "shell/core/gamma.h"
#include "shell/game_console.h"
#include "shell/game_flow.h"
#include "shell/input_devices.h"
#include "shell/keys.h"
#include "shell/mouse_thread.h"
#include "shell/shell_test_seam.h"
#include "shell/system.h"
#include "world/behaviour_dispatch.h"
#include "world/engine_shape.h"
#include "world/strategy_block.h"

namespace kov::shell {
namespace {

// Puts the formatted print behind a plain one-argument function, which is what the table entry can
// point at.
void ShowFrameRate(int32_t framesPerSecond) {
    textprint("FrameRate = %d fps\n", framesPerSecond);
}

// The table is built on the first call, so even code that runs during static initialisation finds
// it complete.
FlowServices& Installed() {
    static FlowServices services;
    return services;
}

}  // namespace

// The members hide the functions of the same name here, so each address needs its shell:: or
// world:: qualifier: a bare &UpdateGame would mean the member itself.
FlowServices::FlowServices()
    : InitialiseFastRandom(&shell::InitialiseFastRandom),
      GetPathsFromRegistry(&shell::GetPathsFromRegistry),
      ffInit(&shell::ffInit),
      InitialiseGame(&shell::InitialiseGame),
      InitialiseSystem(&shell::InitialiseSystem),
      LoadLanguageTexts(&shell::LoadLanguageTexts),
      MakeVersionLine(&shell::MakeVersionLine),
      KESTHOOK_UnInit(&shell::KESTHOOK_UnInit),
      ExitSystem(&shell::ExitSystem),
      ClearMemoryPool(&shell::ClearMemoryPool),
      StartMouseCentringThread(&shell::StartMouseCentringThread),
      StopMouseCentringThread(&shell::StopMouseCentringThread),
      SetGammaLevel(&shell::SetGammaLevel),
      InitialiseMainShapeList(&world::InitialiseMainShapeList),
      ResolveStrategyBlockLinks(&world::ResolveStrategyBlockLinks),
      StartGameLevel(&shell::StartGameLevel),
      ffUnloadAll(&shell::ffUnloadAll),
      ResetFrameCounter(&shell::ResetFrameCounter),
      ClearCharKeys(&shell::ClearCharKeys),
      WriteConfigFile(&shell::WriteConfigFile),
      PumpWindowsMessages(&shell::PumpWindowsMessages),
      ResetTextprintPosition(&shell::ResetTextprintPosition),
      ReadUserInput(&shell::ReadUserInput),
      ShowFrameRate(&shell::ShowFrameRate),
      UpdateGame(&shell::UpdateGame),
      FlushTextprintBuffer(&shell::FlushTextprintBuffer),
      UpdateFrameCounter(&shell::UpdateFrameCounter),
      UpdateGameClock(&shell::UpdateGameClock),
      KESTHOOK_Init(&shell::KESTHOOK_Init),
      RegisterGameConsoleVariables(&shell::RegisterGameConsoleVariables),
      RegisterGameConsoleCommands(&shell::RegisterGameConsoleCommands),
      KESTHOOK_StartLevel(&shell::KESTHOOK_StartLevel),
      KESTHOOK_Update(&shell::KESTHOOK_Update),
      RunAllBehaviours(&world::RunAllBehaviours),
      ProcessFlaggedStrategyBlocks(&world::ProcessFlaggedStrategyBlocks),
      GetProcessorType(&shell::GetProcessorType),
      InitialiseWindow(&shell::InitialiseWindow),
      InitialiseDirectInput(&shell::InitialiseDirectInput),
      InitialiseDirectKeyboard(&shell::InitialiseDirectKeyboard),
      InitialiseDirectMouse(&shell::InitialiseDirectMouse),
      InitialiseJoystick(&shell::InitialiseJoystick),
      InitialiseTextprint(&shell::InitialiseTextprint),
      DestroyGameWindow(&shell::DestroyGameWindow),
      DestroyGameWindowForModeChange(&shell::DestroyGameWindowForModeChange) {}

const FlowServices& Flow() {
    return Installed();
}

FlowServices SetFlowServicesForTesting(FlowServices services) {
    // The old entries are moved out before the new ones go in, and a test passes the returned
    // table back to undo its change. References from Flow stay valid, as the table object itself
    // remains the same.
    FlowServices previous = std::move(Installed());
    Installed() = std::move(services);
    return previous;
}

}  // namespace kov::shell
