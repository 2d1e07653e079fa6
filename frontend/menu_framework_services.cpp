// What the menu framework asks of the menu pages: least forms until the pages are built. They stand
// until frontend/menu_pages.* lands: a profile page that takes the newest stored profile, a main menu that
// starts the marine episode's first level or quits, and the in-game menu.
#include <cstring>

#include "frontend/level_names.h"
#include "frontend/menu_framework.h"
#include "frontend/menus.h"
#include "frontend/user_profiles.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

constexpr int32_t kTitleMainMenu = 451;

MenuItem gMainMenu[] = {
    {.Type = kMenuItemMarineLevelList, .Label = 452, .Help = 453},
    {.Type = kMenuItemQuit, .Label = 508},
    {.Type = kMenuItemEnd},
};

MenuItem gInGameMenu[] = {
    {.Type = kMenuItemResumeGame, .Label = 972},
    {.Type = kMenuItemRestartLevel, .Label = 973},
    {.Type = kMenuItemQuit, .Label = 974},
    {.Type = kMenuItemEnd},
};

// The newest stored profile, else a fresh one under the name an empty typed name gets; its settings become
// the live ones and it is stored.
int32_t ChooseProfileEntry(int32_t) {
    if (!CurrentUserProfile()) {
        CreateUserProfile();
        const bool stored = UserProfileCount() > 1;
        if (UserProfile* profile = UserProfileAt(stored ? 1 : 0)) {
            if (!stored) {
                std::memset(profile->Name, 0, sizeof profile->Name);
                std::strncpy(profile->Name, world::kDefaultNetworkName, sizeof profile->Name - 1);
            }
            SetCurrentUserProfile(profile);
            ApplyProfileSettings();
            // A missing profile folder leaves the profile unstored; its saves still carry its name.
            SaveUserProfile(profile);
        }
    }
    return kMenuPageMain;
}

// The marine episode's first level the data set holds.
void StartMarineEpisode(MenuItem&, int32_t action) {
    if (action != kMenuActionSelect) return;
    const std::span<const int32_t> levels = MarineEpisodeLevels();
    for (size_t n = 0; n < levels.size() && levels[n] != kNotALevel; ++n) {
        if (!LevelFileNameTable()[static_cast<size_t>(levels[n])].Shipped) continue;
        world::GameState().Species = world::kSpeciesMarine;
        if (SelectMarineEpisodeLevel(static_cast<int32_t>(n))) SetMenuState(kMenuStateStart);
        return;
    }
}

}  // namespace

void RegisterMenuPages() {
    RegisterMenuPage(kMenuPageMain, {.FontKind = 1, .Title = kTitleMainMenu, .Items = gMainMenu});
    RegisterMenuPage(kMenuPageProfileSelect, {.FontKind = 1}, {.Entry = ChooseProfileEntry});
    RegisterMenuPage(kMenuPageInGame, {.FontKind = 0, .Items = gInGameMenu, .BackPage = kMenuPageInGame});
    RegisterMenuItemAction(kMenuItemMarineLevelList, StartMarineEpisode);
}

}  // namespace kov::frontend
