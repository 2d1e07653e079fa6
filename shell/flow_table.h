// The real services that the entry point, the game flow, the window and the system start-up call in
// their fixed orders, reached through one table so that tests can watch those orders or put fakes in
// their place (SetFlowServicesForTesting, shell/shell_test_seam.h). Each entry has the name and
// signature of the service it stands for. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "shell/window.h"

namespace kov::shell {

struct FlowServices {
    FlowServices();

    // Start-up and shut-down.
    std::function<void()> InitialiseFastRandom;
    std::function<void()> GetPathsFromRegistry;
    std::function<int(const char* indexPath, const char* fastFileFolder)> ffInit;
    std::function<void()> InitialiseGame;
    std::function<void(InstanceHandle instance, int showCommand)> InitialiseSystem;
    std::function<void()> LoadLanguageTexts;
    std::function<void()> MakeVersionLine;
    std::function<void()> KESTHOOK_UnInit;
    std::function<void()> ExitSystem;
    std::function<void()> ClearMemoryPool;

    // A game's start and end.
    std::function<void()> StartMouseCentringThread;
    std::function<void()> StopMouseCentringThread;
    std::function<void(int32_t gamma)> SetGammaLevel;
    std::function<int32_t()> InitialiseMainShapeList;
    std::function<void()> ResolveStrategyBlockLinks;
    std::function<void()> StartGameLevel;
    std::function<int()> ffUnloadAll;
    std::function<void()> ResetFrameCounter;
    std::function<void()> ClearCharKeys;
    std::function<void()> WriteConfigFile;

    // A frame.
    std::function<void()> PumpWindowsMessages;
    std::function<void()> ResetTextprintPosition;
    std::function<void()> ReadUserInput;
    // The "FrameRate = %d fps" line of the frame-rate debug display.
    std::function<void(int32_t framesPerSecond)> ShowFrameRate;
    std::function<void()> UpdateGame;
    std::function<void()> FlushTextprintBuffer;
    std::function<void()> UpdateFrameCounter;
    std::function<void()> UpdateGameClock;

    // The game flow's own steps.
    std::function<void()> KESTHOOK_Init;
    std::function<void()> RegisterGameConsoleVariables;
    std::function<void()> RegisterGameConsoleCommands;
    std::function<void()> KESTHOOK_StartLevel;
    std::function<void()> KESTHOOK_Update;
    std::function<void()> RunAllBehaviours;
    std::function<void()> ProcessFlaggedStrategyBlocks;

    // The system's start and the window.
    std::function<int32_t()> GetProcessorType;
    std::function<int(InstanceHandle instance, int showCommand, int recreate)> InitialiseWindow;
    std::function<void()> InitialiseDirectInput;
    std::function<void()> InitialiseDirectKeyboard;
    std::function<int()> InitialiseDirectMouse;
    std::function<void()> InitialiseJoystick;
    std::function<void()> InitialiseTextprint;
    std::function<void()> DestroyGameWindow;
    std::function<void()> DestroyGameWindowForModeChange;
};

// The services in force: the real ones unless a test has put others in.
const FlowServices& Flow();

}  // namespace kov::shell
