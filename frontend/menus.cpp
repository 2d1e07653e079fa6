#include "frontend/menus.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "frontend/level_names.h"
#include "frontend/menu_framework.h"
#include "frontend/menu_gfx.h"
#include "frontend/menu_pages.h"
#include "frontend/startup_logos.h"
#include "frontend/save_slots.h"
#include "frontend/user_profiles.h"
#include "platform/platform.h"
#include "player/game_input.h"
#include "player/key_config.h"
#include "player/player_status.h"
#include "render/image_loader.h"
#include "render/images.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/language.h"
#include "shell/flow_table.h"
#include "shell/headless_run.h"
#include "shell/system.h"
#include "shell/window.h"
#include "sound/sound_system.h"
#include "render/display.h"
#include "shell/core/gamma.h"
#include "shell/win_main.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/save_game.h"

namespace kov::frontend {
namespace {

struct MenusRecord {
    bool commandLineGameStarted = false;
    int32_t loadStartedFor = world::kNoPendingSlot;  // the load slot the last game was started for
    int32_t menuFrames = 0;
};

MenusRecord& State() {
    static MenusRecord state;
    return state;
}

// The current profile's progress on the level just completed: at least the difficulty played + 1.
void RecordEpisodeLevelCompleted() {
    UserProfile* profile = CurrentUserProfile();
    const int32_t species = world::GameState().Species;
    if (species < 0 || species > 2) return;
    uint8_t* progress = species == world::kSpeciesMarine     ? profile->MarineProgress
                        : species == world::kSpeciesZharkrin ? profile->ZharkrinProgress
                                                             : profile->VraskProgress;
    const int32_t level = CurrentSpeciesLevelIndex()[static_cast<size_t>(species)];
    if (level >= 0 && level < static_cast<int32_t>(sizeof profile->MarineProgress)) {
        const auto reached = static_cast<uint8_t>(std::clamp(world::GameState().Difficulty + 1, 0, 255));
        if (progress[level] < reached) progress[level] = reached;
    }
    SaveUserProfile(profile);
    SetUpMenuPage(species == world::kSpeciesMarine     ? kMenuPageMarineLevels
                  : species == world::kSpeciesZharkrin ? kMenuPageZharkrinLevels
                                                       : kMenuPageVraskLevels);
}

// Text 1285 over the menu background until a key is pressed (or a bounded run's frames are up).
void ShowVideoModeFailedMessage(MenusRecord& s) {
    const char* text = shell::GetTextString(1285);
    while (true) {
        shell::Flow().PumpWindowsMessages();
        if (shell::QuitRequested()) return;
        DrawMenuBackground();
        DrawMenuVersionLine();
        DrawMenuTextWrapped(text ? text : "", 0, 0, render::ScreenWidth(), render::ScreenHeight(), kMenuBrightnessFull,
                            nullptr, nullptr);
        render::FlipBuffers();
        shell::Flow().ReadUserInput();
        shell::Flow().UpdateFrameCounter();
        if (player::IsAnyKeyPressed()) return;
        if (shell::FrameLimit() > 0 && ++s.menuFrames >= shell::FrameLimit()) return;
    }
}

// The front end's own loop, between games.
bool RunFrontEnd(MenusRecord& s) {
    const bool lobby = shell::LobbyLaunch() != shell::kNotLobbyLaunched;
    // An input script of a run without "-n" plays from the menus' first frame.
    platform::BeginGameInput();
    sound::SoundSys_ResetFade();
    sound::SoundSys_Update();
    shell::SetGameSpeed(0x10000);
    if (!lobby) CheckCreditsFile();
    SelectMenuDisplayMode();
    InitialiseMenuGfx();
    InitMainMenusBackdrop();
    LoadAllKovMenuGfx();
    shell::Flow().ResetFrameCounter();
    // A bounded (scripted) run goes straight to the menus.
    if (!lobby && shell::FrameLimit() == 0) PlayStartupLogos();
    s.menuFrames = 0;
    if (shell::VideoModeFailed()) {
        world::SetPendingLoadSlot(world::kNoPendingSlot);
        ShowVideoModeFailedMessage(s);
        shell::SetVideoModeFailed(0);
    }
    if (!lobby) SetMenuState(kMenuStateFrontEnd);
    if ((world::GameFlags() & world::kGameLevelCompleted) && world::BonusMode() == world::kBonusModeNone &&
        world::DebugOption() == 0 && CurrentUserProfile()) {
        // The outro movie has no player. The completed level's page comes back with its progress raised.
        RecordEpisodeLevelCompleted();
        SetMenuState(kMenuStateFrontEnd);
    } else {
        SetUpMenuPage(CurrentUserProfile() ? kMenuPageMain : kMenuPageProfileSelect);
    }
    world::ClearGameFlagBits(world::kGameLevelCompleted);
    world::SetBonusMode(world::kBonusModeNone);
    s.menuFrames = 0;
    while (MenuState() == kMenuStateFrontEnd) {
        shell::Flow().PumpWindowsMessages();
        if (shell::QuitRequested()) {
            SetMenuState(kMenuStateLeave);
            break;
        }
        DrawMenuBackground();
        shell::Flow().ReadUserInput();
        DrawMenuPage();
        render::FlipBuffers();
        shell::Flow().UpdateFrameCounter();
        sound::SoundSys_Update();
        shell::UpdateGammaTable();
        if (ApplySelectedSaveSlot()) SetMenuState(kMenuStateStart);
        // The frame limit of a bounded run ends the menus as leaving them would.
        if (shell::FrameLimit() > 0 && ++s.menuFrames >= shell::FrameLimit() && MenuState() == kMenuStateFrontEnd)
            SetMenuState(kMenuStateLeave);
    }
    if (MenuState() == kMenuStateLeave && !lobby && !shell::QuitRequested() && shell::FrameLimit() == 0) ShowCredits();
    ReleaseAllKovMenuGfx();
    sound::SoundSys_StopAll();
    sound::SoundSys_Update();
    ApplyMenuModeSettings();
    world::ClearGameFlagBits(world::kGameLevelCompleted);
    const bool start = MenuState() == kMenuStateStart;
    if (start) s.loadStartedFor = world::PendingLoadSlot();
    return start;
}

}  // namespace


bool RunMainMenus() {
    shell::LogServiceCall("RunMainMenus");
    // A fresh profile's keys are the default tables, which the key file may replace.
    player::LoadDefaultKeyConfig();
    MenusRecord& s = State();
    // A game started for a load that ended with the same load still pending never carried it out (no
    // player came, the frame limit came first): it is not started again.
    if (s.loadStartedFor != world::kNoPendingSlot && world::PendingLoadSlot() == s.loadStartedFor)
        world::SetPendingLoadSlot(world::kNoPendingSlot);
    s.loadStartedFor = world::kNoPendingSlot;
    // A load of another level's save ended the last game: its level starts now.
    if (ApplySelectedSaveSlot()) {
        s.loadStartedFor = world::PendingLoadSlot();
        return true;
    }
    if (s.commandLineGameStarted) return false;
    if (shell::ReadCommandLine(shell::GameCommandLine()).levelName) {
        s.commandLineGameStarted = true;
        ChooseStartingProfile();
        // The level that starts is the species' current episode level, so its saves say which level they are.
        const int32_t species = world::GameState().Species;
        if (const int32_t n = FindEpisodeLevel(species, world::CurrentLevelName()); n >= 0)
            CurrentSpeciesLevelIndex()[static_cast<size_t>(species)] = n;
        return true;
    }
    return RunFrontEnd(s);
}

void ClearPlayerFrameFlags() {
    shell::LogServiceCall("ClearPlayerFrameFlags");
    player::GetPlayerStatus().ObjectFlags = 0;
}

void ResetMenus() {
    State() = MenusRecord{};
    ResetMenuFramework();
    ResetMenuGfx();
    ResetStartupLogos();
    world::ResetGameOptions();
}

}  // namespace kov::frontend
