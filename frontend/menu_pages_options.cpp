// The option pages: mouse, joystick, the three species' key pages, sound and gamma, video mode and the
// detail levels. The mouse, joystick and key pages edit working copies that become the live settings only
// when accepted; the other pages edit the live settings themselves, which the profile stores.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/menu_choices.h"
#include "frontend/menu_gfx.h"
#include "frontend/menu_pages.h"
#include "frontend/menus.h"
#include "frontend/user_profiles.h"
#include "render/detail_levels.h"
#include "render/display.h"
#include "shell/core/language.h"
#include "render/video_config.h"
#include "world/game_options.h"

namespace kov::frontend {
namespace {

// For a link item the limit argument carries the page to open, as in the kPageMouse of the
// Controls page.
MenuItem Item(int32_t type, int32_t label, int32_t limit = 0, int32_t help = 0) {
    return MakeMenuItem(type, label, limit, help);
}
// The item holds a pointer, not a value, so what it points to must outlive the page. This is why
// entering a page refills the working arrays in place instead of replacing them.
MenuItem Value(int32_t type, int32_t label, int32_t* value, int32_t limit, int32_t names, int32_t help = 0) {
    return MakeMenuValueItem(type, label, value, limit, names, help);
}
// The limit is the highest value, so 1 leaves the two states 0 and 1; a four-step choice such as
// the first detail level passes 3.
MenuItem OnOff(int32_t label, int32_t* value, int32_t names, int32_t help) {
    return Value(kMenuItemChoice, label, value, 1, names, help);
}

void Page(int32_t kind, int32_t title, bool large, int32_t back, std::vector<MenuItem> items,
          const MenuPageHooks& hooks = {}) {
    RegisterPageItems(kind, title, large, back, std::move(items), hooks);
}

// The live key columns of a key page: first and second.
struct KeyColumns {
    ProfileKeyColumn first, second;
};
// Maps a key page to the two live columns it edits. Loading, accepting and restoring defaults all
// go through here, so they cannot disagree about the columns. Any page not named lands on the
// Vrask pair, so callers must rule out the mouse and joystick pages first.
KeyColumns ColumnsOf(int32_t page) {
    switch (page) {
        case kPageMarineKeys: return {kMarineKeys1, kMarineKeys2};
        case kPageZharkrinKeys: return {kZharkrinKeys1, kZharkrinKeys2};
        default: return {kVraskKeys1, kVraskKeys2};
    }
}

// The same pages open from the front end and from a running game. During a game the given page is
// ignored and the in-game menu comes back.
int32_t LeaveTo(int32_t frontEndPage) {
    return world::IsInGameMenuOpen() ? kPageInGame : frontEndPage;
}

// ---- Entry and Escape actions ----

int32_t EnterMouse(int32_t kind) {
    // Refilled on each entry, so edits left behind by an earlier visit that was not accepted are
    // dropped. The 6 must match the copies in AcceptAction and DefaultsAction.
    std::copy_n(world::LiveProfileSettings().MouseOptions, 6, GetMenuPageValues().mouseWork);
    return kind;
}
int32_t EnterJoystick(int32_t kind) {
    std::copy_n(world::LiveProfileSettings().JoystickOptions, 13, GetMenuPageValues().joystickWork);
    return kind;
}

// Loads both columns of the page's species into the shared working columns. The three key pages
// use the same two buffers, so this has to run before one of them is drawn or accepted, or it
// would show and store another species' keys.
int32_t EnterKeys(int32_t kind) {
    MenuPageValues& v = GetMenuPageValues();
    const world::ProfileSettings& live = world::LiveProfileSettings();
    const KeyColumns columns = ColumnsOf(kind);
    std::memcpy(v.keyWork[0], live.KeyColumns[columns.first], sizeof v.keyWork[0]);
    std::memcpy(v.keyWork[1], live.KeyColumns[columns.second], sizeof v.keyWork[1]);
    // Loaded for each species, though only the marine page has an item for it and only that page
    // writes it back.
    v.autoWeaponWork = live.AutoWeaponChange;
    // Key capture is given the working columns, not the live ones, so a new binding has no effect
    // on the game until it is accepted.
    SetMenuKeyBindingBlocks(v.keyWork[0], v.keyWork[1], world::kKeyColumnSize);
    MenuPageState& p = GetMenuPageState();
    p.ScrollOffset = 0;
    // The column flag outlives the page, so it is set again here; otherwise a page could open on
    // the second column because the last one was left there.
    p.MenuFlags |= kMenuFlagFirstColumn;
    return kind;
}

int32_t EnterVideo(int32_t kind) {
    render::LoadVideoConfig();
    return kind;
}

// The option items write straight into the live settings, so Escape does not undo anything: it
// keeps the changes and stores them.
void EscapeOptions() {
    SaveUserProfile(CurrentUserProfile());
}

// Changed detail levels are only numbers in the live settings until they are applied, so Escape
// does that before saving, just as accepting does.
void EscapeDetail() {
    render::ApplyDetailLevels();
    SaveUserProfile(CurrentUserProfile());
}

// ---- Item actions ----

void AcceptAction(MenuItem&, int32_t action) {
    if (action != kMenuActionSelect) return;
    MenuPageValues& v = GetMenuPageValues();
    world::ProfileSettings& live = world::LiveProfileSettings();
    // One action serves the mouse, joystick and key pages, so the current page decides which
    // working copy is taken over. It has to be read before SetUpMenuPage switches pages below.
    const int32_t page = GetMenuPageState().CurrentPage;
    if (page == kPageMouse) {
        std::copy_n(v.mouseWork, 6, live.MouseOptions);
    } else if (page == kPageJoystick) {
        std::copy_n(v.joystickWork, 13, live.JoystickOptions);
    } else {
        const KeyColumns columns = ColumnsOf(page);
        std::memcpy(live.KeyColumns[columns.first], v.keyWork[0], sizeof v.keyWork[0]);
        std::memcpy(live.KeyColumns[columns.second], v.keyWork[1], sizeof v.keyWork[1]);
        // The other species' pages leave this setting alone, since they offer no item to change
        // it.
        if (page == kPageMarineKeys) live.AutoWeaponChange = v.autoWeaponWork;
    }
    // Saving comes after the copies, so that the profile gets the accepted values and not the
    // previous ones.
    SaveUserProfile(CurrentUserProfile());
    SetUpMenuPage(LeaveTo(kPageControls));
}

// Resets the working copies only. The player still sees the page and must accept it before the
// defaults become live; leaving by Escape keeps the old settings.
void DefaultsAction(MenuItem&, int32_t action) {
    if (action != kMenuActionSelect) return;
    MenuPageValues& v = GetMenuPageValues();
    // A freshly constructed settings object supplies the mouse and joystick defaults, while key
    // columns come from their own default tables.
    const world::ProfileSettings defaults;
    const int32_t page = GetMenuPageState().CurrentPage;
    if (page == kPageMouse) {
        std::copy_n(defaults.MouseOptions, 6, v.mouseWork);
    } else if (page == kPageJoystick) {
        std::copy_n(defaults.JoystickOptions, 13, v.joystickWork);
    } else {
        const KeyColumns columns = ColumnsOf(page);
        std::memcpy(v.keyWork[0], DefaultKeyColumn(columns.first).data(), sizeof v.keyWork[0]);
        std::memcpy(v.keyWork[1], DefaultKeyColumn(columns.second).data(), sizeof v.keyWork[1]);
    }
}

// Serves both option pages and the detail page. The values are already live, so nothing is copied;
// detail levels are applied whichever of the pages was accepted.
void AcceptOptionsAction(MenuItem&, int32_t action) {
    if (action != kMenuActionSelect) return;
    render::ApplyDetailLevels();
    SaveUserProfile(CurrentUserProfile());
    const int32_t page = GetMenuPageState().CurrentPage;
    if (world::IsInGameMenuOpen()) {
        // The detail page is registered with the front end's option page as its back page, which
        // would be wrong during a game, so the in-game targets are chosen by hand.
        SetUpMenuPage(page == kPageDetail ? kPageInGameOptions : kPageInGame);
        return;
    }
    SetUpMenuPage(GetMenuPage(page).BackPage);
}

// Select starts capturing a key into the column being edited; Left and Right change the column.
void KeyBindingAction(MenuItem&, int32_t action) {
    MenuPageState& p = GetMenuPageState();
    if (action == kMenuActionSelect) {
        // Only starts the capture. Until the flag is cleared, DrawKeyBinding shows "_" in place of
        // the key being replaced.
        p.MenuFlags |= kMenuFlagCapturingKey;
        return;
    }
    // With two columns, Left and Right amount to the same move, so one toggle serves both.
    p.MenuFlags ^= kMenuFlagFirstColumn;
}

int32_t DrawKeyBinding(MenuItem& item, int32_t index, int32_t y) {
    const MenuPageState& p = GetMenuPageState();
    const MenuPageValues& v = GetMenuPageValues();
    // The accept and defaults items come first on a key page, so the item at index 2 shows key 0
    // and, on the marine page with its 28 keys, index 29 shows key 27.
    const int32_t at = index - 2;
    if (at < 0 || at >= world::kKeyColumnSize) return 0;
    const int32_t width = render::ScreenWidth();
    const char* label = shell::GetTextString(item.Label);
    DrawMenuTextSmall(label ? label : "", 30, y, item.Brightness, kMenuAlignLeft);
    // The capture flag is shared by the whole page, so the selection check limits the "_" to one
    // row.
    const bool capturing = index == p.Selection && (p.MenuFlags & kMenuFlagCapturingKey);
    const bool first = p.MenuFlags & kMenuFlagFirstColumn;
    const std::string one = capturing && first ? "_" : GetMenuKeyName(v.keyWork[0][at]);
    const std::string two = capturing && !first ? "_" : GetMenuKeyName(v.keyWork[1][at]);
    // Both columns are right-aligned: on a screen 640 wide the first is anchored at 320 and the
    // second at 610.
    DrawMenuTextSmall(one.c_str(), width / 2, y, item.Brightness, kMenuAlignRight);
    return DrawMenuTextSmall(two.c_str(), width - 30, y, item.Brightness, kMenuAlignRight);
}

std::vector<MenuItem> KeyItems(int32_t firstLabel, int32_t count, int32_t lastLabel) {
    // These two must stay in front of the key rows, because DrawKeyBinding subtracts 2 from the
    // item index to find the key.
    std::vector<MenuItem> items = {Item(kMenuItemAcceptKeys, 753, 0, 754), Item(kMenuItemDefaultKeys, 755, 0, 756)};
    for (int32_t i = 0; i < count; ++i) {
        // Labels run upwards from the first, except that a nonzero lastLabel replaces the final
        // one. For the marine page, rows 0 to 26 get 1072 to 1098 and row 27 gets 1357, because
        // 1099 already begins the Vrask labels.
        const int32_t label = (lastLabel && i == count - 1) ? lastLabel : firstLabel + i;
        items.push_back(Item(kMenuItemKeyBinding, label, 0, 779));
    }
    return items;
}

}  // namespace

void RegisterOptionMenuPages() {
    MenuPageValues& v = GetMenuPageValues();
    world::ProfileSettings& live = world::LiveProfileSettings();
    Page(kPageControls, 461, true, kPageMain,
         {Item(kMenuItemLink, 734, kPageMouse, 735), Item(kMenuItemLink, 757, kPageJoystick, 758),
          Item(kMenuItemLink, 773, kPageZharkrinKeys, 774), Item(kMenuItemLink, 777, kPageMarineKeys, 778),
          Item(kMenuItemLink, 775, kPageVraskKeys, 776)});
    Page(kPageMouse, 734, false, kPageControls,
         {OnOff(740, &v.mouseWork[2], 744, 741), Value(kMenuItemSlider, 738, &v.mouseWork[1], 192, 0, 739),
          OnOff(742, &v.mouseWork[3], 746, 743), Value(kMenuItemSlider, 736, &v.mouseWork[0], 192, 0, 737),
          OnOff(748, &v.mouseWork[4], 1011, 749), OnOff(751, &v.mouseWork[5], 1011, 752),
          Item(kMenuItemAcceptKeys, 753, 0, 754), Item(kMenuItemDefaultKeys, 755, 0, 756)},
         {.Entry = EnterMouse});
    // Items follow screen order, not array order: element 12 is listed before element 11. The 13
    // elements match the counts copied on entry, accept and defaults.
    Page(kPageJoystick, 757, false, kPageControls,
         {OnOff(759, &v.joystickWork[0], 1011, 760), OnOff(740, &v.joystickWork[1], 744, 741),
          OnOff(742, &v.joystickWork[2], 746, 743), OnOff(748, &v.joystickWork[3], 1011, 750),
          OnOff(765, &v.joystickWork[4], 744, 766), OnOff(767, &v.joystickWork[5], 746, 768),
          OnOff(763, &v.joystickWork[6], 1011, 764), OnOff(769, &v.joystickWork[7], 1011, 770),
          OnOff(771, &v.joystickWork[8], 746, 772), OnOff(1309, &v.joystickWork[9], 1011, 1310),
          OnOff(1311, &v.joystickWork[10], 1011, 1312), Value(kMenuItemSlider, 1314, &v.joystickWork[12], 96, 0, 739),
          Value(kMenuItemSlider, 1313, &v.joystickWork[11], 96, 0, 739), Item(kMenuItemAcceptKeys, 753, 0, 754),
          Item(kMenuItemDefaultKeys, 755, 0, 756)},
         {.Entry = EnterJoystick});

    std::vector<MenuItem> marine = KeyItems(1072, 28, 1357);
    // Added behind the key rows, so their indices, and with them the keys they show, do not shift.
    marine.push_back(OnOff(1345, &v.autoWeaponWork, 1011, 1346));
    const MenuPageHooks keys{.Entry = EnterKeys, .SkipsHelp = true};
    Page(kPageMarineKeys, 777, false, kPageControls, marine, keys);
    Page(kPageZharkrinKeys, 773, false, kPageControls, KeyItems(1042, 30, 0), keys);
    Page(kPageVraskKeys, 775, false, kPageControls, KeyItems(1099, 22, 0), keys);

    const MenuPageHooks options{.Escape = EscapeOptions};
    // The in-game version leaves out the video link and Option502, but edits the same live values
    // as the front end's page.
    Page(kPageInGameOptions, 494, false, kPageInGame,
         {Value(kMenuItemSlider, 506, &live.Gamma, 255, 0), Value(kMenuItemSlider, 498, &live.EffectsVolume, 127, 0),
          Value(kMenuItemSlider, 496, &live.Option496, 128, 0), Value(kMenuItemSlider, 1322, &live.CDVolume, 127, 0),
          OnOff(500, &live.Option500, 1011, 0), Item(kMenuItemLink, 989, kPageDetail),
          Item(kMenuItemAcceptOptions, 504, 0, 505)},
         {.Escape = EscapeOptions, .SkipsHelp = true});
    Page(kPageOptions, 494, false, kPageMain,
         {Item(kMenuItemLink, 492, kPageVideo, 493), Value(kMenuItemSlider, 498, &live.EffectsVolume, 127, 0, 499),
          Value(kMenuItemSlider, 496, &live.Option496, 128, 0, 497),
          Value(kMenuItemSlider, 1322, &live.CDVolume, 127, 0, 1323), OnOff(500, &live.Option500, 1011, 501),
          OnOff(502, &live.Option502, 1011, 503), Item(kMenuItemLink, 989, kPageDetail, 990),
          Item(kMenuItemAcceptOptions, 504, 0, 505)},
         options);
    Page(kPageVideo, 492, true, kPageOptions,
         {Item(kMenuItemDisplayMode, 492, 0, 493), Item(kMenuItemKeepDisplayMode, 504, kPageOptions, 505)},
         {.Entry = EnterVideo});
    Page(kPageDetail, 989, false, kPageOptions,
         {Value(kMenuItemChoice, 991, &live.DetailSettings[0], 3, 1003, 992),
          Value(kMenuItemChoice, 993, &live.DetailSettings[1], 1, 1007, 994),
          Value(kMenuItemChoice, 995, &live.DetailSettings[2], 1, 1007, 996),
          Value(kMenuItemChoice, 997, &live.DetailSettings[3], 1, 1007, 998),
          Value(kMenuItemChoice, 999, &live.DetailSettings[4], 3, 1003, 1000),
          Value(kMenuItemChoice, 1001, &live.DetailSettings[5], 1, 1007, 1002),
          Item(kMenuItemAcceptOptions, 504, 0, 505)},
         {.Escape = EscapeDetail});

    // Actions are bound to item types, not pages, so one registration covers each page that uses
    // the type. That is why the handlers ask for the current page.
    RegisterMenuItemAction(kMenuItemAcceptKeys, AcceptAction);
    RegisterMenuItemAction(kMenuItemDefaultKeys, DefaultsAction);
    RegisterMenuItemAction(kMenuItemAcceptOptions, AcceptOptionsAction);
    RegisterMenuItemAction(kMenuItemKeyBinding, KeyBindingAction);
    RegisterMenuItemDrawer(kMenuItemKeyBinding, DrawKeyBinding);
}

}  // namespace kov::frontend
