/*
 * Builds the menu pages as item lists with entry, closing, escape and drawing hooks, and carries
 * out what their items do. RegisterMenuPages hands everything to the menu framework, which works
 * through those hooks and the registered item actions. An entry function refreshes the limits and
 * choices its page shows, an action changes them or moves to another page, and a draw function
 * reads them again. All of it shares one static PagesState. The framework and the items hold raw
 * pointers into that state, so registered vectors and values must stay where they are.
 */
#include "frontend/menu_pages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/bonus_modes.h"
#include "frontend/level_names.h"
#include "frontend/menu_choices.h"
#include "frontend/menu_gfx.h"
#include "frontend/menus.h"
#include "frontend/save_slots.h"
#include "frontend/user_profiles.h"
#include "render/display.h"
#include "shell/core/frametime.h"
#include "shell/core/gamma.h"
#include "shell/core/language.h"
#include "shell/system.h"
#include "shell/win_main.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/save_game.h"

namespace kov::frontend {
namespace {

// 1.0 in 16.16; in the scroll offset it stands for one list row.
constexpr int32_t kOne = 0x10000;

// Owns what the framework sees only as pointers: each page's item array and the characters behind
// the description lines. An item's Value may also point at a member of values.
struct PagesState {
    MenuPageValues values;
    std::array<std::vector<MenuItem>, kMenuPageCount> items;
    // The texts of the description lines the level pages point the framework at.
    std::array<std::string, kMenuDescriptionLineCount> lines;
};

// Built on first use and alive until the program ends, so addresses taken from it during
// registration stay good.
PagesState& State() {
    static PagesState state;
    return state;
}

MenuPageValues& V() {
    return State().values;
}

MenuItem Item(int32_t type, int32_t label, int32_t limit = 0, int32_t help = 0) {
    return MakeMenuItem(type, label, limit, help);
}
// A link keeps its target page in Limit. The same field is the highest value of a value item, the
// last index of a list and the length limit of a text field, so its meaning depends on the item's
// type.
MenuItem Link(int32_t label, int32_t target, int32_t help = 0) {
    return MakeMenuItem(kMenuItemLink, label, target, help);
}
MenuItem ValueItem(int32_t type, int32_t label, int32_t* value, int32_t limit, int32_t names, int32_t help = 0) {
    return MakeMenuValueItem(type, label, value, limit, names, help);
}
MenuItem TextItem(int32_t label, char* text, int32_t limit, int32_t help = 0) {
    return MakeMenuTextItem(label, text, limit, help);
}
void Page(int32_t kind, int32_t title, bool large, int32_t back, std::vector<MenuItem> items,
          const MenuPageHooks& hooks = {}) {
    RegisterPageItems(kind, title, large, back, std::move(items), hooks);
}

// The species whose episode an episode page or item belongs to.
int32_t SpeciesOfLevelPage(int32_t kind) {
    switch (kind) {
        case kPageMarineLevels: return world::kSpeciesMarine;
        case kPageZharkrinLevels: return world::kSpeciesZharkrin;
        default: return world::kSpeciesVrask;
    }
}
int32_t SpeciesOfLevelItem(int32_t type) {
    switch (type) {
        case kMenuItemMarineLevelList: return world::kSpeciesMarine;
        case kMenuItemZharkrinLevelList: return world::kSpeciesZharkrin;
        default: return world::kSpeciesVrask;
    }
}
int32_t LevelPageOf(int32_t species) {
    switch (species) {
        case world::kSpeciesMarine: return kPageMarineLevels;
        case world::kSpeciesZharkrin: return kPageZharkrinLevels;
        default: return kPageVraskLevels;
    }
}

// The main-episode levels (the ones with a choice of difficulty) of a species.
int32_t MainEpisodeLength(int32_t species) {
    return species == world::kSpeciesVrask ? 5 : 6;
}

// The texts are copied into the page state before their addresses are given out, because the
// caller's strings end with its call. Each call replaces both the strings and every pointer, so no
// line is left pointing at an older text.
void SetDescriptionLines(const std::array<std::string, kMenuDescriptionLineCount>& texts) {
    PagesState& s = State();
    s.lines = texts;
    const char** lines = MenuDescriptionLines();
    for (int i = 0; i < kMenuDescriptionLineCount; ++i) lines[i] = s.lines[static_cast<size_t>(i)].c_str();
}

// An id of 0 or a text that is not found leaves an empty line. The loop runs over the framework's
// line count while the ids come as an array of five, so that count must not exceed five.
void SetEpisodeDescriptionLines(int32_t species, int32_t level) {
    std::array<std::string, kMenuDescriptionLineCount> texts;
    const std::array<int32_t, 5> ids = EpisodeDescriptionTexts(species, level);
    for (size_t i = 0; i < texts.size(); ++i)
        if (const char* text = ids[i] ? shell::GetTextString(ids[i]) : nullptr) texts[i] = text;
    SetDescriptionLines(texts);
}

// ---- Entry actions ----

int32_t EnterMain(int32_t kind) {
    ApplyProfileSettings();
    SaveUserProfile(CurrentUserProfile());
    const bool bonus = HasAnySpecialModeOpen();
    if (world::DebugOption()) return bonus ? kPageDebugMainWithBonus : kPageDebugMain;
    if (bonus) return kPageMainWithBonus;
    return kind == kPageMainWithBonus ? kPageMain : kind;
}

// Profile 0 is the new one, which ProfileListAction sends to the naming page. The choice therefore
// starts on 1 when there are others: with three profiles Limit becomes 2 and the index 1, with a
// single one both are 0.
int32_t EnterProfiles(int32_t kind) {
    shell::SetGammaLevel(128);
    GetMenuPageState().ScrollOffset = 0;
    CreateUserProfile();
    MenuItem& list = State().items[kPageProfiles][0];
    list.Limit = UserProfileCount() - 1;
    V().profileIndex = UserProfileCount() > 1 ? 1 : 0;
    return kind;
}

// The text field is pointed straight at the new profile's name buffer, so what is typed needs no
// copying back. The old name is cleared and the cursor set to 0 to start from an empty field,
// already in editing mode.
int32_t EnterNameProfile(int32_t kind) {
    UserProfile* fresh = UserProfileAt(0);
    MenuItem& field = State().items[kPageNameProfile][0];
    field.Text = fresh ? fresh->Name : nullptr;
    if (fresh) std::memset(fresh->Name, 0, sizeof fresh->Name);
    MenuPageState& p = GetMenuPageState();
    p.MenuFlags |= kMenuFlagEditingText;
    p.Cursor = 0;
    return kind;
}

// Recomputes the list from the current profile, or from a default one when there is none. Limit is
// the last listed row, inclusive, and highestOpen the last that may be started; the two can differ
// because locked levels are listed too. The choice goes to the first uncompleted level but is held
// to Limit: a result of 7 with Limit 4 becomes 4.
int32_t EnterLevels(int32_t kind) {
    const int32_t species = SpeciesOfLevelPage(kind);
    int32_t& level = EpisodeLevelChoice(species);
    level = 0;
    GetMenuPageState().ScrollOffset = 0;
    const UserProfile* profile = CurrentUserProfile();
    const UserProfile none;
    const OpenEpisodeLevels open = CountOpenEpisodeLevels(profile ? *profile : none, species);
    State().items[static_cast<size_t>(kind)][0].Limit = open.listed;
    V().highestOpen[species] = open.highestOpen;
    level = FindFirstUncompletedEpisodeLevel(profile ? *profile : none, species);
    if (level > open.listed) level = open.listed;
    return kind;
}

// The headers are read again on each entry, since DrawSaveSlot and SaveSlotAction work from the
// table and do not read the files themselves.
int32_t EnterSaveSlots(int32_t kind) {
    ReadAllSaveSlotHeaders();
    return kind;
}

// A game that is not single-player is sent to the network page before any item is touched. That
// page uses this same function, and with its own kind it passes the first test and gets its key
// link set.
int32_t EnterInGame(int32_t kind) {
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer && kind == kPageInGame)
        return kPageInGameNetwork;
    // The key-page link follows the player's species.
    static constexpr int32_t kLabels[] = {777, 773, 775};
    // Indexed by species in step with the labels above: 0 gives label 777 and the marine keys, 1
    // gives 773 and the Zharkrin keys, 2 gives 775 and the Vrask keys.
    static constexpr int32_t kPages[] = {kPageMarineKeys, kPageZharkrinKeys, kPageVraskKeys};
    const int32_t species = world::GameState().Species;
    if (species < 0 || species > 2) return kind;
    for (MenuItem& item : State().items[static_cast<size_t>(kind)]) {
        // All three labels are accepted because an earlier game may have left the link set for
        // another species; testing for the registered 777 alone would find it just the first time.
        if (item.Type == kMenuItemLink && (item.Label == 777 || item.Label == 773 || item.Label == 775)) {
            item.Label = kLabels[species];
            item.Limit = kPages[species];
        }
    }
    return kind;
}

// The difficulty page offers as many difficulties as the previous level was completed at.
void CloseDifficulty() {
    const int32_t species = world::GameState().Species;
    const int32_t level = EpisodeLevelChoice(species);
    const UserProfile* profile = CurrentUserProfile();
    const UserProfile none;
    const int32_t offered = GetPreviousLevelDifficultyMark(profile ? *profile : none, species, level);
    MenuPageState& p = GetMenuPageState();
    p.ItemCount = offered;
    p.Selection = level == 0 ? 1 : offered - 1;
    SetEpisodeDescriptionLines(species, level);
}

void CloseStartLevel() {
    const int32_t species = world::GameState().Species;
    SetEpisodeDescriptionLines(species, EpisodeLevelChoice(species));
}

void EscapeBonus() {
    world::SetBonusMode(world::kBonusModeNone);
}

// ---- Item actions ----

void ProfileListAction(MenuItem& item, int32_t action) {
    int32_t& index = V().profileIndex;
    if (action == kMenuActionSelect) {
        UserProfile* profile = UserProfileAt(index);
        if (!profile) return;
        SetCurrentUserProfile(profile);
        // A new profile is named first and its settings are not applied here. The naming page
        // links to the main page, where EnterMain applies and saves them.
        if (index == 0) {
            SetUpMenuPage(kPageNameProfile);
            return;
        }
        ApplyProfileSettings();
        // A start from a lobby skips the main menu: the host goes to game setup and a joiner to
        // the waiting page.
        const int32_t lobby = shell::LobbyLaunch();
        SetUpMenuPage(lobby == shell::kLobbyLaunchedHost     ? kPageHostSetup
                      : lobby == shell::kLobbyLaunchedJoiner ? kPageLobbyJoiner
                                                             : kPageMain);
        return;
    }
    const int32_t step = action == kMenuActionLeft ? -1 : 1;
    if (index + step < 0 || index + step > item.Limit) return;
    index += step;
    GetMenuPageState().ScrollOffset += step * kOne;
}

// One action serves the three episode lists and takes the species from the item's type. Moving
// changes the choice in place through the reference, so the draw function sees it without further
// calls.
void EpisodeLevelAction(MenuItem& item, int32_t action) {
    const int32_t species = SpeciesOfLevelItem(item.Type);
    int32_t& level = EpisodeLevelChoice(species);
    if (action != kMenuActionSelect) {
        const int32_t step = action == kMenuActionLeft ? -1 : 1;
        if (level + step < 0 || level + step > item.Limit) return;
        level += step;
        GetMenuPageState().ScrollOffset += step * kOne;
        return;
    }
    // A locked level cannot be started: the choice moves back to the last open one.
    if (level > V().highestOpen[species]) {
        if (level > 0) --level;
        GetMenuPageState().ScrollOffset -= kOne;
        return;
    }
    if (!SelectEpisodeLevel(species, level)) return;
    // Set before the next page is set up, because the closing and drawing functions of the
    // difficulty and start pages read the species from the game state.
    world::GameState().Species = species;
    const int32_t next = level < MainEpisodeLength(species) ? kPageDifficulty : kPageStartLevel;
    // Both target pages are shared by the three episodes, so their way back is set to the list the
    // player came from. Registration gives them the main page.
    GetMenuPage(next).BackPage = LevelPageOf(species);
    SetUpMenuPage(next);
}

// The difficulty is the item's position in the page: the first item gives 0, the third 2. The item
// must therefore be the element in the page's own array and not a copy, and the items must stay in
// order of difficulty. The start page has a single item and uses 1.
void DifficultyAction(MenuItem& item, int32_t action) {
    if (action != kMenuActionSelect) return;
    const MenuPageState& p = GetMenuPageState();
    world::GameState().Difficulty = p.CurrentPage == kPageDifficulty ? static_cast<int32_t>(&item - p.Items) : 1;
    SetMenuState(kMenuStateStart);
}

// The profile page is set up again afterwards, so that EnterProfiles counts the remaining profiles
// and picks a new index; the old one may be past the end.
void DeleteProfileAction(MenuItem&, int32_t action) {
    if (action != kMenuActionSelect) return;
    DeleteUserProfile(V().profileIndex);
    SetUpMenuPage(kPageProfiles);
}

// The framework has moved the value by one; the step to the next value that qualifies is the page's.
void BonusChoiceAction(MenuItem& item, int32_t action) {
    if (!item.Value) return;
    const int32_t direction = action == kMenuActionLeft ? -1 : 1;
    int32_t& value = *item.Value;
    switch (item.Type) {
        case kMenuItemBonusChoice1: StepOpenSpecialMode(value, direction); break;
        case kMenuItemBonusChoice2: StepBonusSpecies(value, direction); break;
        default: StepBonusLevel(value, direction); break;
    }
    // An ended search leaves a value in range.
    const int32_t count = item.Limit + 1;
    // The inner remainder can be negative in C++, so count is added before the second one. With
    // count 8, -1 gives 7 and 8 gives 0.
    value = ((value % count) + count) % count;
}

// The menu is left only if the bonus game could be set up; otherwise the page stays as it is.
void StartBonusAction(MenuItem&, int32_t action) {
    if (action != kMenuActionSelect) return;
    if (StartBonusGame()) SetMenuState(kMenuStateStart);
}

// The slot number is the item's position in the page, so these pages must list slots alone, from
// slot 0. A load needs a slot that is both valid and loadable, while a save may go to any slot,
// used or empty. The chosen slot is left pending; from the in-game menu the menu state also
// changes at once.
void SaveSlotAction(MenuItem& item, int32_t action) {
    if (action != kMenuActionSelect) return;
    const MenuPageState& p = GetMenuPageState();
    const int32_t slot = static_cast<int32_t>(&item - p.Items);
    if (slot < 0 || slot >= kSaveSlotCount) return;
    if (item.Type == kMenuItemSaveSlot) {
        world::SetPendingSaveSlot(slot);
        if (world::IsInGameMenuOpen()) SetMenuState(kMenuStateStart);
        return;
    }
    const SaveSlotInfo& info = SaveSlotTable()[static_cast<size_t>(slot)];
    if (!info.Valid || !info.Loadable) return;
    world::SetPendingLoadSlot(slot);
    if (world::IsInGameMenuOpen()) SetMenuState(kMenuStateStart);
}

// ---- Drawing ----

const char* Text(int32_t id) {
    const char* text = shell::GetTextString(id);
    return text ? text : "";
}

// A page registered with title 0, such as the in-game ones, gets no heading.
void DrawTitleAndVersion() {
    const MenuPageState& p = GetMenuPageState();
    const int32_t title = GetMenuPage(p.CurrentPage).Title;
    if (title) DrawMenuTextLarge(Text(title), render::ScreenWidth() / 2, 70, kMenuBrightnessFull, kMenuAlignCentre);
    DrawMenuVersionLine();
}

// The scroll offset eases back to 0 by (2 |offset| + 0.125) x 2 x frame time a frame.
void EaseScroll() {
    int32_t& offset = GetMenuPageState().ScrollOffset;
    const int64_t magnitude = offset < 0 ? -int64_t{offset} : offset;
    // The constant 0x2000 keeps the step from shrinking to nothing as the offset nears 0, where
    // the proportional part alone would be rounded away. An offset of 0x10000 with a frame time of
    // 1024 gives a step of 4352. The products are taken in 64 bits to leave room for long frames.
    const int64_t step = (2 * magnitude + 0x2000) * 2 * shell::FrameTime() / kOne;
    // A step that would reach or pass 0 ends the movement exactly there, so a slow frame cannot
    // overshoot and swing the list back.
    if (magnitude <= step) {
        offset = 0;
    } else {
        offset += static_cast<int32_t>(offset < 0 ? step : -step);
    }
}

// Where row i of a scrolled list stands: y of its centre line.
int32_t RowY(int32_t i, int32_t chosen, int32_t spacing) {
    const int64_t rows = int64_t{i - chosen} * kOne - GetMenuPageState().ScrollOffset;
    return 220 + static_cast<int32_t>(rows * spacing / kOne);
}

// Returns its own string, not the local buffer. A caller may pass c_str() of the result directly
// to a drawing call, since the temporary lives until that call ends.
std::string TimeAndDate(const SystemTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%02u:%02u  %u/%u/%u", t.Hour, t.Minute, t.Day, t.Month, t.Year);
    return text;
}

void DrawProfileList() {
    DrawTitleAndVersion();
    const MenuPageState& p = GetMenuPageState();
    const int32_t chosen = V().profileIndex;
    const int32_t centre = render::ScreenWidth() / 2;
    for (int32_t i = 0; i < UserProfileCount(); ++i) {
        const int32_t y = RowY(i, chosen, 80);
        // Rows outside 70 to 370 are skipped. At rest, with rows 80 apart, that leaves the ones at
        // 140, 220 and 300; those at 60 and 380 are out.
        if (y < 220 - 150 || y > 220 + 150) continue;
        const UserProfile* profile = UserProfileAt(i);
        const int32_t brightness = i == chosen ? kMenuBrightnessFull : kMenuBrightnessDim;
        DrawMenuTextLargeClipped(profile->Name, centre, y, brightness, kMenuAlignCentre, 120, 400);
        DrawMenuTextSmall(TimeAndDate(profile->Time).c_str(), centre, y + 30, brightness, kMenuAlignCentre);
    }
    (void)p;
    EaseScroll();
}

void DrawEpisodeLevelList() {
    DrawTitleAndVersion();
    const MenuPageState& p = GetMenuPageState();
    if (!p.Items) return;
    const MenuItem& item = p.Items[0];
    const int32_t species = SpeciesOfLevelItem(item.Type);
    const int32_t chosen = EpisodeLevelChoice(species);
    // The three episodes' pictures lie in consecutive runs, so row i uses image firstImage + i;
    // the level names follow the same pattern from item.Names.
    const int32_t firstImage = species == world::kSpeciesMarine ? 16 : species == world::kSpeciesZharkrin ? 27 : 38;
    const UserProfile* profile = CurrentUserProfile();
    const UserProfile none;
    const uint8_t* progress = EpisodeProgress(profile ? *profile : none, species);
    // Limit is inclusive here: a value of 4 draws five rows.
    for (int32_t i = 0; i <= item.Limit; ++i) {
        const int32_t y = RowY(i, chosen, 100);
        if (y < 220 - 150 || y > 220 + 150) continue;
        const int32_t brightness = i == chosen ? kMenuBrightnessFull : kMenuBrightnessDim;
        DrawMenuTextLarge(Text(item.Names + i), 180, y, brightness, kMenuAlignLeft);
        BlitMenuImage(firstImage + i, 30, y, brightness, kMenuAlignLeft);
        // The state text. A locked row gets 987, or 988 if it is the last listed. An open main
        // level gets 982 plus its progress, held to 3, so progress 2 gives 984. An open later
        // level gets 986 once it has any progress and otherwise keeps 982. The lock is tested
        // first, so progress is not read for locked rows.
        int32_t state = 982;
        if (i > V().highestOpen[species])
            state = i == item.Limit ? 988 : 987;
        else if (i < MainEpisodeLength(species))
            state = 982 + std::min<int32_t>(progress[i], 3);
        else if (progress[i] != 0)
            state = 986;
        DrawMenuTextSmall(Text(state), 180, y + 30, brightness, kMenuAlignLeft);
    }
    EaseScroll();
}

// Shared by the difficulty and start pages. The bases 780, 791 and 802 are the same first level
// names the episode lists are registered with, so the heading matches the row that was chosen.
void DrawLevelChoiceDescription() {
    const int32_t species = world::GameState().Species;
    const int32_t base = species == world::kSpeciesMarine ? 780 : species == world::kSpeciesZharkrin ? 791 : 802;
    DrawMenuTextLarge(Text(base + EpisodeLevelChoice(species)), 30, 120, kMenuBrightnessFull, kMenuAlignLeft);
    DrawMenuDescriptionLines(render::ScreenHeight() / 2, kMenuBrightnessFull);
    DrawMenuItemList();
}

// A save slot: its number, species, level and difficulty, then its play time and saves left.
int32_t DrawSaveSlot(MenuItem& item, int32_t index, int32_t y) {
    const int32_t width = render::ScreenWidth();
    char number[16];
    std::snprintf(number, sizeof number, "%d.", index + 1);
    DrawMenuTextSmall(number, 50, y, item.Brightness, kMenuAlignRight);
    if (index < 0 || index >= kSaveSlotCount) return 0;
    const SaveSlotInfo& slot = SaveSlotTable()[static_cast<size_t>(index)];
    if (!slot.Valid) return DrawMenuTextSmall(Text(1337), width / 2, y, item.Brightness, kMenuAlignCentre);
    const int32_t base = slot.Species == 0 ? 780 : slot.Species == 1 ? 791 : 802;
    DrawMenuTextSmall(Text(531 + slot.Species), 60, y, item.Brightness, kMenuAlignLeft);
    DrawMenuTextSmall(Text(base + slot.EpisodeLevel), width / 2, y, item.Brightness, kMenuAlignCentre);
    // Later levels have no choice of difficulty, so none is shown for them.
    if (slot.EpisodeLevel < MainEpisodeLength(slot.Species))
        DrawMenuTextSmall(Text(976 + std::min<int32_t>(slot.Difficulty, 3)), width - 60, y, item.Brightness,
                          kMenuAlignRight);
    char line[128];
    std::snprintf(line, sizeof line, "%s %02d:%02d:%02d", Text(1235), slot.Hours, slot.Minutes, slot.Seconds);
    DrawMenuTextSmall(line, 60, y + 16, item.Brightness, kMenuAlignLeft);
    std::snprintf(line, sizeof line, "%s: %d", Text(1344), slot.SavesLeft);
    return DrawMenuTextSmall(line, width / 2, y + 16, item.Brightness, kMenuAlignCentre);
}

// The choices are validated before the items are drawn, so the page shows the values as they stand
// after validation.
void DrawBonusPage() {
    ValidateBonusChoices();
    DrawMenuItemList();
}

}  // namespace

MenuPageValues& GetMenuPageValues() {
    return V();
}

MenuItem MakeMenuItem(int32_t type, int32_t label, int32_t limit, int32_t help) {
    MenuItem item;
    item.Type = type;
    item.Label = label;
    item.Limit = limit;
    item.Help = help;
    return item;
}
// The item keeps the address and not the number, so value must outlive the page. Names is the text
// of value 0, with the others following it, as the level lists use it.
MenuItem MakeMenuValueItem(int32_t type, int32_t label, int32_t* value, int32_t limit, int32_t names, int32_t help) {
    MenuItem item = MakeMenuItem(type, label, limit, help);
    item.Value = value;
    item.Names = names;
    return item;
}
MenuItem MakeMenuTextItem(int32_t label, char* text, int32_t limit, int32_t help) {
    MenuItem item = MakeMenuItem(kMenuItemTextField, label, limit, help);
    item.Text = text;
    return item;
}

// An unknown kind gets a shared list that is emptied at each such call, so nothing stored in it
// lasts. For a registered page the list includes the blank closing item, one more than the page's
// real items.
std::vector<MenuItem>& PageItems(int32_t kind) {
    static std::vector<MenuItem> none;
    if (kind < 0 || kind >= kMenuPageCount) return none = {};
    return State().items[static_cast<size_t>(kind)];
}

void SetPageItems(int32_t kind, std::vector<MenuItem> items) {
    std::vector<MenuItem>& stored = PageItems(kind);
    stored = std::move(items);
    // The framework is given a pointer without a count, so a default item closes the list. It is
    // added before data() is taken because push_back can move the array. For the same reason,
    // change a page's length through this function and not through PageItems.
    stored.push_back(MenuItem{});
    GetMenuPage(kind).Items = stored.data();
}

// The page is registered first and the item pointer written into it afterwards. The large flag
// becomes font kind 1, otherwise 0.
void RegisterPageItems(int32_t kind, int32_t title, bool large, int32_t back, std::vector<MenuItem> items,
                       const MenuPageHooks& hooks) {
    RegisterMenuPage(kind, {.FontKind = large ? 1 : 0, .Title = title, .BackPage = back}, hooks);
    SetPageItems(kind, std::move(items));
}

// Returns the variable itself, the same one the level list item points at, so an assignment
// through it changes what the page shows. Any other species falls to the Vrask choice.
int32_t& EpisodeLevelChoice(int32_t species) {
    switch (species) {
        case world::kSpeciesMarine: return V().marineLevel;
        case world::kSpeciesZharkrin: return V().zharkrinLevel;
        default: return V().vraskLevel;
    }
}

// Needs the pages registered. Setting up the profile page comes first because the index read next
// is the one EnterProfiles chooses. If that is the new profile, it gets the default network name,
// as nobody has typed one.
void ChooseStartingProfile() {
    if (CurrentUserProfile()) return;
    SetUpMenuPage(kPageProfiles);
    UserProfile* profile = UserProfileAt(V().profileIndex);
    if (!profile) return;
    if (V().profileIndex == 0) {
        std::memset(profile->Name, 0, sizeof profile->Name);
        // The buffer was zeroed and one byte is held back, so a name too long for it is cut short
        // but still terminated.
        std::strncpy(profile->Name, world::kDefaultNetworkName, sizeof profile->Name - 1);
    }
    SetCurrentUserProfile(profile);
    ApplyProfileSettings();
    // A missing profile folder leaves the profile unstored; its saves still carry its name.
    SaveUserProfile(profile);
}

void RegisterMenuPages() {
    // The main menu: new game, load, multiplayer, skirmish, controls, options, profile, quit; the bonus
    // entry before quit while a mode is open; no multiplayer entry in debug mode.
    const std::vector<MenuItem> head = {Link(452, kPageSpecies, 453), Link(1332, kPageLoadGame, 1333)};
    const MenuItem multiplayer = Link(457, kPageConnections, 458);
    const std::vector<MenuItem> tail = {Link(459, kPageSkirmishPlayer, 460), Link(461, kPageControls, 462),
                                        Link(494, kPageOptions, 495), Link(463, kPageProfiles, 464)};
    const MenuItem bonus = Link(465, kPageBonus, 466);
    const MenuItem quit = Link(508, kPageQuit, 509);
    const MenuPageHooks main{.Entry = EnterMain};
    // Relies on the four main page kinds being consecutive. All four share one entry function,
    // which picks between them, so each has to exist whichever one is asked for.
    for (int32_t kind = kPageMain; kind <= kPageDebugMainWithBonus; ++kind) {
        std::vector<MenuItem> items = head;
        if (kind == kPageMain || kind == kPageMainWithBonus) items.push_back(multiplayer);
        items.insert(items.end(), tail.begin(), tail.end());
        if (kind == kPageMainWithBonus || kind == kPageDebugMainWithBonus) items.push_back(bonus);
        items.push_back(quit);
        Page(kind, 451, true, kind, items, main);
    }
    Page(kPageQuit, 518, true, kPageMain, {Link(1011, kPageMain), Item(kMenuItemQuit, 1012)});

    // The limit of 0 is a placeholder, replaced by EnterProfiles; the level lists below get theirs
    // from EnterLevels in the same way.
    MenuItem profiles = Item(kMenuItemProfileList, 0, 0, 513);
    profiles.Value = &V().profileIndex;
    Page(kPageProfiles, 510, true, kPageProfiles, {profiles}, {.Entry = EnterProfiles, .Draw = DrawProfileList});
    Page(kPageNameProfile, 512, true, kPageProfiles, {TextItem(0, nullptr, 15), Link(1010, kPageMain)},
         {.Entry = EnterNameProfile});
    Page(kPageDeleteProfile, 514, true, kPageProfiles,
         {Link(1011, kPageProfiles, 515), Item(kMenuItemDeleteProfile, 1012, 0, 515)});

    std::vector<MenuItem> species;
    // Label, target and help text are paired by i, so a change to the order has to be made in all
    // three. The second picture has label 11, leads to the marine levels and uses help 455.
    for (int32_t i = 0; i < 3; ++i) {
        static constexpr int32_t kTargets[] = {kPageVraskLevels, kPageMarineLevels, kPageZharkrinLevels};
        MenuItem picture = Item(kMenuItemPictureLink, 10 + i, kTargets[i], 454 + i);
        species.push_back(picture);
    }
    Page(kPageSpecies, 452, true, kPageMain, species);
    const MenuPageHooks levels{.Entry = EnterLevels, .Draw = DrawEpisodeLevelList, .SkipsHelp = true};
    Page(kPageMarineLevels, 519, true, kPageSpecies,
         {ValueItem(kMenuItemMarineLevelList, 0, &V().marineLevel, 0, 780)}, levels);
    Page(kPageVraskLevels, 519, true, kPageSpecies,
         {ValueItem(kMenuItemVraskLevelList, 0, &V().vraskLevel, 0, 802)}, levels);
    Page(kPageZharkrinLevels, 519, true, kPageSpecies,
         {ValueItem(kMenuItemZharkrinLevelList, 0, &V().zharkrinLevel, 0, 791)}, levels);
    Page(kPageDifficulty, 1009, true, kPageMain,
         {Item(kMenuItemDifficulty, 976, 0, 979), Item(kMenuItemDifficulty, 977, 0, 980),
          Item(kMenuItemDifficulty, 978, 0, 981)},
         {.Draw = DrawLevelChoiceDescription, .Closing = CloseDifficulty});
    Page(kPageStartLevel, 1009, true, kPageMain, {Item(kMenuItemDifficulty, 520)}, {.Draw = DrawLevelChoiceDescription, .Closing = CloseStartLevel});

    // The limits are counts less one, the highest value each choice may take; BonusChoiceAction
    // adds the one back for its wrap. The items point into these choices, which
    // ValidateBonusChoices can then correct in place.
    BonusChoices& bonusChoices = CurrentBonusChoices();
    Page(kPageBonus, 465, true, kPageMain,
         {ValueItem(kMenuItemBonusChoice1, 467, &bonusChoices.mode, kSpecialModes - 1, 468, 489),
          ValueItem(kMenuItemBonusChoice2, 529, &bonusChoices.species, kBonusSpecies - 1, 531, 490),
          ValueItem(kMenuItemBonusChoice3, 565, &bonusChoices.level, kBonusLevels - 1, 780, 491),
          Item(kMenuItemStartBonusGame, 520)},
         {.Escape = EscapeBonus, .Draw = DrawBonusPage});

    std::vector<MenuItem> loads, saves;
    // One item for each slot and nothing before them, since position serves as slot number in both
    // the action and the drawer.
    for (int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
        loads.push_back(Item(kMenuItemLoadSlot, 0, 0, 1335));
        saves.push_back(Item(kMenuItemSaveSlot, 0, 0, 1336));
    }
    Page(kPageLoadGame, 1332, false, kPageMain, loads, {.Entry = EnterSaveSlots});
    Page(kPageSaveGame, 1334, false, kPageMain, saves, {.Entry = EnterSaveSlots});

    // The in-game menus.
    Page(kPageInGame, 0, false, kPageInGame,
         {Item(kMenuItemResumeGame, 972), Link(1334, kPageSaveGame), Link(1332, kPageLoadGame),
          Item(kMenuItemRestartLevel, 973), Link(734, kPageMouse), Link(757, kPageJoystick),
          Link(777, kPageMarineKeys), Link(494, kPageInGameOptions), Item(kMenuItemQuit, 974)},
         {.Entry = EnterInGame});
    // Has no save, load or restart items; EnterInGame sends games that are not single-player here.
    Page(kPageInGameNetwork, 0, false, kPageInGameNetwork,
         {Item(kMenuItemResumeGame, 972), Link(734, kPageMouse), Link(757, kPageJoystick),
          Link(777, kPageMarineKeys), Link(494, kPageInGameOptions), Item(kMenuItemQuit, 974)},
         {.Entry = EnterInGame});

    // Where several item types share an action, it tells them apart by the item's Type, so a new
    // type added to one of these groups also needs its case there.
    RegisterMenuItemAction(kMenuItemProfileList, ProfileListAction);
    RegisterMenuItemAction(kMenuItemVraskLevelList, EpisodeLevelAction);
    RegisterMenuItemAction(kMenuItemMarineLevelList, EpisodeLevelAction);
    RegisterMenuItemAction(kMenuItemZharkrinLevelList, EpisodeLevelAction);
    RegisterMenuItemAction(kMenuItemDifficulty, DifficultyAction);
    RegisterMenuItemAction(kMenuItemDeleteProfile, DeleteProfileAction);
    RegisterMenuItemAction(kMenuItemBonusChoice1, BonusChoiceAction);
    RegisterMenuItemAction(kMenuItemBonusChoice2, BonusChoiceAction);
    RegisterMenuItemAction(kMenuItemBonusChoice3, BonusChoiceAction);
    RegisterMenuItemAction(kMenuItemStartBonusGame, StartBonusAction);
    RegisterMenuItemAction(kMenuItemSaveSlot, SaveSlotAction);
    RegisterMenuItemAction(kMenuItemLoadSlot, SaveSlotAction);
    RegisterMenuItemDrawer(kMenuItemSaveSlot, DrawSaveSlot);
    RegisterMenuItemDrawer(kMenuItemLoadSlot, DrawSaveSlot);

    RegisterOptionMenuPages();
    RegisterNetworkMenuPages();
}

// Values are assigned in place, so the item pointers to them stay good. The item lists are kept,
// because the registered pages still point at them.
void ResetMenuPages() {
    State().values = MenuPageValues{};
    State().lines = {};
}

}  // namespace kov::frontend
