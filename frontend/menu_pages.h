// The menu pages: the 49 rows of the page table with their items, what entering and leaving a page does,
// and the item actions that start a game (a profile, an episode level and its difficulty, a saved game,
// the bonus game, a hosted or joined network game). What they choose is written into the game state
// (world/game_state.h), the level name and bonus mode (world/game_options.h) and the network settings.
#pragma once

#include <cstdint>
#include <vector>

#include "frontend/menu_framework.h"

namespace kov::frontend {

// Page kinds the pages' own code names.
enum MenuPageNumber : int32_t {
    kPageMain = 0,
    kPageMainWithBonus = 1,
    kPageDebugMain = 2,
    kPageDebugMainWithBonus = 3,
    kPageQuit = 4,
    kPageProfiles = 5,
    kPageNameProfile = 6,
    kPageDeleteProfile = 7,
    kPageSpecies = 8,
    kPageMarineLevels = 9,
    kPageVraskLevels = 10,
    kPageZharkrinLevels = 11,
    kPageNetPlayer = 12,
    kPageLobbyHost = 13,
    kPageLobbyJoiner = 14,
    kPageSkirmishPlayer = 15,
    kPageJoinKind = 17,
    kPageSessions = 18,
    kPageJoinAddress = 20,
    kPageAddressBook = 21,
    kPageConnections = 22,
    kPageHostSetup = 23,
    kPageClientSetup = 24,
    kPageSkirmishSetup = 25,
    kPageHostCharacter = 26,
    kPageClientCharacter = 27,
    kPageSaveConfig = 28,
    kPageConfigs = 29,
    kPageDeleteConfig = 30,
    kPageJoining = 31,
    kPageMouse = 32,
    kPageJoystick = 33,
    kPageInGameOptions = 34,
    kPageOptions = 35,
    kPageVideo = 36,
    kPageInGame = 37,
    kPageInGameNetwork = 38,
    kPageMarineKeys = 39,
    kPageZharkrinKeys = 40,
    kPageVraskKeys = 41,
    kPageControls = 42,
    kPageDifficulty = 43,
    kPageStartLevel = 44,
    kPageBonus = 45,
    kPageDetail = 46,
    kPageLoadGame = 47,
    kPageSaveGame = 48,
};

// The values the pages edit that are the pages' own.
struct MenuPageValues {
    int32_t profileIndex = -1;  // -1 until the profile page is first entered
    int32_t vraskLevel = 0;
    int32_t marineLevel = 0;
    int32_t zharkrinLevel = 0;
    int32_t highestOpen[3] = {};  // by species: the highest level that may be started
    int32_t characterChoice = 0;
    int32_t connectionType = 0;
    int32_t mouseWork[6] = {};
    int32_t joystickWork[13] = {};
    uint8_t keyWork[2][32] = {};
    int32_t autoWeaponWork = 1;
    int32_t deletingConfig = -1;
    char playerName[13] = {};
    char addressBookName[21] = {};
    char configName[21] = {};
};
MenuPageValues& GetMenuPageValues();

// ---- Building the pages' rows ----

MenuItem MakeMenuItem(int32_t type, int32_t label, int32_t limit = 0, int32_t help = 0);
MenuItem MakeMenuValueItem(int32_t type, int32_t label, int32_t* value, int32_t limit, int32_t names, int32_t help = 0);
MenuItem MakeMenuTextItem(int32_t label, char* text, int32_t limit, int32_t help = 0);
// Registers a page whose items are the list given (the end item is added), kept for the program.
void RegisterPageItems(int32_t kind, int32_t title, bool large, int32_t back, std::vector<MenuItem> items,
                       const MenuPageHooks& hooks = {});
// Points a registered page at a list built now (the end item is added).
void SetPageItems(int32_t kind, std::vector<MenuItem> items);
// The stored items of a page.
std::vector<MenuItem>& PageItems(int32_t kind);

// The level chosen on an episode page for a species (0 marine, 1 Zharkrin, 2 Vrask).
int32_t& EpisodeLevelChoice(int32_t species);

// A run that starts a level from the command line takes the profile the profile page offers (the newest
// stored one, else a fresh one under the name an empty typed name gets), applies and stores it.
void ChooseStartingProfile();

// The network pages' rows (frontend/menu_pages_network.cpp), for RegisterMenuPages.
void RegisterNetworkMenuPages();
// The key pages' rows and actions (frontend/menu_pages_options.cpp), and the option pages'.
void RegisterOptionMenuPages();

// The pages' values back to program start, for tests.
void ResetMenuPages();

}  // namespace kov::frontend
