// The shell's real services, each writing its name to the service call log before it runs, so that the
// order tests see them beside the other services, which log themselves. In force for the life of the object.
#pragma once

#include <functional>
#include <utility>

#include "shell/core/call_log.h"
#include "shell/flow_table.h"
#include "shell/shell_test_seam.h"

namespace kov::test {

// Wraps one service in a function of the same signature. The wrapper keeps only the name's
// pointer, so the text must outlive it, as a string literal does. Arguments are passed on as plain
// variables, so a by-value argument has to be copyable.
template <typename R, typename... A>
std::function<R(A...)> LoggedService(const char* name, std::function<R(A...)> real) {
    return [name, real = std::move(real)](A... arguments) -> R {
        // Logged before the call, so an outer service stands ahead of those it calls itself.
        shell::LogServiceCall(name);
        return real(arguments...);
    };
}

class LoggedFlowServices {
public:
    LoggedFlowServices() {
        shell::FlowServices s;
// The member's own spelling becomes the logged name, so the order tests must spell it the same
// way. The old function is moved into the wrapper before the wrapper is assigned over it.
#define KOV_LOGGED(service) s.service = LoggedService(#service, std::move(s.service))
        KOV_LOGGED(InitialiseFastRandom);
        KOV_LOGGED(GetPathsFromRegistry);
        KOV_LOGGED(ffInit);
        KOV_LOGGED(InitialiseGame);
        KOV_LOGGED(InitialiseSystem);
        KOV_LOGGED(LoadLanguageTexts);
        KOV_LOGGED(MakeVersionLine);
        KOV_LOGGED(KESTHOOK_UnInit);
        KOV_LOGGED(ExitSystem);
        KOV_LOGGED(ClearMemoryPool);
        KOV_LOGGED(StartMouseCentringThread);
        KOV_LOGGED(StopMouseCentringThread);
        KOV_LOGGED(SetGammaLevel);
        KOV_LOGGED(InitialiseMainShapeList);
        KOV_LOGGED(ResolveStrategyBlockLinks);
        KOV_LOGGED(StartGameLevel);
        KOV_LOGGED(ffUnloadAll);
        KOV_LOGGED(ResetFrameCounter);
        KOV_LOGGED(ClearCharKeys);
        KOV_LOGGED(WriteConfigFile);
        KOV_LOGGED(PumpWindowsMessages);
        KOV_LOGGED(ResetTextprintPosition);
        KOV_LOGGED(ReadUserInput);
        KOV_LOGGED(ShowFrameRate);
        KOV_LOGGED(UpdateGame);
        KOV_LOGGED(FlushTextprintBuffer);
        KOV_LOGGED(UpdateFrameCounter);
        KOV_LOGGED(UpdateGameClock);
        KOV_LOGGED(KESTHOOK_Init);
        KOV_LOGGED(RegisterGameConsoleVariables);
        KOV_LOGGED(RegisterGameConsoleCommands);
        KOV_LOGGED(KESTHOOK_StartLevel);
        KOV_LOGGED(KESTHOOK_Update);
        KOV_LOGGED(RunAllBehaviours);
        KOV_LOGGED(ProcessFlaggedStrategyBlocks);
        KOV_LOGGED(GetProcessorType);
        KOV_LOGGED(InitialiseWindow);
        KOV_LOGGED(InitialiseDirectInput);
        KOV_LOGGED(InitialiseDirectKeyboard);
        KOV_LOGGED(InitialiseDirectMouse);
        KOV_LOGGED(InitialiseJoystick);
        KOV_LOGGED(InitialiseTextprint);
        KOV_LOGGED(DestroyGameWindow);
        KOV_LOGGED(DestroyGameWindowForModeChange);
#undef KOV_LOGGED
        // The whole table goes in at once, and the one it replaces is kept for the destructor.
        previous_ = shell::SetFlowServicesForTesting(std::move(s));
    }
    // Puts the earlier table back, so nested objects must be destroyed in the reverse order of
    // their making.
    ~LoggedFlowServices() {
        shell::SetFlowServicesForTesting(std::move(previous_));
    }
    // Not copyable, since a second destructor would install the saved table again.
    LoggedFlowServices(const LoggedFlowServices&) = delete;
    LoggedFlowServices& operator=(const LoggedFlowServices&) = delete;

private:
    shell::FlowServices previous_;
};

}  // namespace kov::test
