// The item types, by what the framework does with them:
//   links (0, 1 and every unknown type) go to page Limit, checked to be a page kind;
//   values: slider 3, choices 15 16 17 18 19 20-22 50, numbers 23 24 51 54, text fields 12 13 14;
//   actions: quit 11, join 10, resume 33, restart 34, display mode 27 28;
//   the pages' own types (profile list, level lists, network, keys, slots, configurations, bonus game)
//   act through RegisterMenuItemAction.
#include "frontend/menu_framework.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "frontend/menu_gfx.h"
#include "frontend/menus.h"
#include "frontend/screenshot_command.h"
#include "frontend/user_profiles.h"
#include "net/network_game.h"
#include "render/display.h"
#include "render/screen_primitives.h"
#include "render/video_config.h"
#include "render/video_modes.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/gamma.h"
#include "shell/core/language.h"
#include "shell/core/maths.h"
#include "shell/core/trig_tables.h"
#include "shell/keys.h"
#include "shell/system.h"
#include "sound/sound_system.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

constexpr int32_t kSoundSelect = 157;
constexpr int32_t kSoundMove = 158;
// Times are 16.16 seconds. The repeat of 0xCCC is about a twentieth of a second, so a held
// backspace removes some twenty characters a second.
constexpr int32_t kHalfSecond = 0x8000;
constexpr int32_t kBackspaceRepeat = 0xCCC;
constexpr int32_t kOneSecond = 0x10000;
constexpr int kTypedBufferSize = 8;
const char* const kEmptyName = world::kDefaultNetworkName;

// Everything the framework remembers, in one object. Pages and hooks are indexed by page kind,
// actions and drawers by item type. The item arrays, description texts and key blocks are only
// pointed to, so their owners must keep them alive while the menus use them.
struct FrameworkState {
    std::array<MenuPage, kMenuPageCount> pages{};
    std::array<MenuPageHooks, kMenuPageCount> hooks{};
    std::array<MenuItemAction, kMenuItemTypeLimit> actions{};
    std::array<MenuItemDrawer, kMenuItemTypeLimit> drawers{};
    bool pagesRegistered = false;
    int32_t menuState = kMenuStateFrontEnd;
    MenuPageState page;
    std::array<char, kTypedBufferSize> typed{};
    int typedCount = 0;
    int typedRead = 0;
    // Pointers only, never null at the start; the texts belong to whoever set them.
    std::array<const char*, kMenuDescriptionLineCount> description{"", "", "", "", ""};
    uint8_t* bindingColumns[2] = {nullptr, nullptr};
    int32_t bindingSize = 0;
    // Without a value a paste does nothing, while an empty string pastes as an empty text.
    std::optional<std::string> clipboard;
};

// The object is built on the first call, whichever function makes it.
FrameworkState& State() {
    static FrameworkState state;
    return state;
}

// The shared page is reset on each call, so whatever a caller writes into it is gone by the next
// one and no real page is touched.
MenuPage& EmptyPage() {
    static MenuPage page;
    page = MenuPage{};
    return page;
}

bool IsPageKind(int32_t kind) {
    return kind >= 0 && kind < kMenuPageCount;
}

void EnsurePagesRegistered() {
    FrameworkState& s = State();
    if (s.pagesRegistered) return;
    // The flag is raised before the call because RegisterMenuPage comes back here; set afterwards,
    // it would let the two call each other without end.
    s.pagesRegistered = true;
    RegisterMenuPages();
}

// Null for a page without items or a selection outside them, which callers must check before they
// use the item.
MenuItem* SelectedItem() {
    MenuPageState& p = State().page;
    if (!p.Items || p.Selection < 0 || p.Selection >= p.ItemCount) return nullptr;
    return &p.Items[p.Selection];
}

// Reads the table of key presses, while Held reads the table of keys that are down. Neither checks
// the index, so the key must lie inside the table.
bool Pressed(int key) {
    return shell::KeyPressedTable()[static_cast<size_t>(key)] != 0;
}
bool Held(int key) {
    return shell::KeyDownTable()[static_cast<size_t>(key)] != 0;
}

// On these pages up and down change the value of the selected list item instead of moving between
// items.
bool IsLevelListPage(int32_t kind) {
    return kind == kMenuPageProfileSelect || kind == kMenuPageMarineLevels || kind == kMenuPageVraskLevels ||
           kind == kMenuPageZharkrinLevels;
}
// Relies on the key pages having consecutive kinds, with the marine's first and the Vrask's last.
bool IsKeyPage(int32_t kind) {
    return kind >= kMenuPageMarineKeys && kind <= kMenuPageVraskKeys;
}

bool IsUnavailable(const MenuItem& item) {
    return item.Condition && item.Condition() != 0;
}

int32_t LineHeight() {
    return State().page.FontKind == 1 ? 30 : 19;
}

// Steps with wrap-around over 0..Limit: with Limit 3, a step up from 3 gives 0 and a step down
// from 0 gives 3. A negative Limit counts as 0.
void StepChoice(MenuItem& item, int32_t direction) {
    if (!item.Value) return;
    const int32_t limit = std::max(item.Limit, 0);
    int32_t v = *item.Value + direction;
    if (v > limit) v = 0;
    if (v < 0) v = limit;
    *item.Value = v;
}

// Numbers stop at their ends instead of wrapping. The upper end is raised to at least low, since
// std::clamp needs its bounds in order.
void ClampNumber(MenuItem& item, int32_t delta, int32_t low) {
    if (item.Value) *item.Value = std::clamp(*item.Value + delta, low, std::max(item.Limit, low));
}

void StartEditing(MenuItem& item) {
    MenuPageState& p = State().page;
    if (!item.Text) return;
    p.MenuFlags |= kMenuFlagEditingText;
    p.Cursor = static_cast<int32_t>(std::strlen(item.Text));
    // The pixels still free for typing: a text 100 wide leaves 211. Typing takes from this budget
    // and deleting gives back to it.
    p.WidthLeft = 320 - 9 - GetMenuTextWidthSmall(item.Text);
    // Characters typed before the field was opened must not end up in it.
    ClearTypedMenuCharacters();
}

// Typing begins from 0 because each digit is appended to the value; the old number is not kept, so
// Escape does not bring it back.
void StartTyping(MenuItem& item) {
    if (!item.Value) return;
    *item.Value = 0;
    State().page.MenuFlags |= kMenuFlagTypingNumber;
    ClearTypedMenuCharacters();
}

void GoToPage(int32_t kind) {
    // A link's target comes from the item's data: only a page kind is set up.
    if (IsPageKind(kind)) SetUpMenuPage(kind);
}

void RunLinkSelect(const MenuItem& item) {
    const int32_t page = State().page.CurrentPage;
    // The two option pages are saved on leaving through a link, before the next page's entry
    // action can run.
    if (page == kMenuPageProfileOptions || page == kMenuPageProfileOptions2) SaveUserProfile(CurrentUserProfile());
    GoToPage(item.Limit);
}

void QuitItem() {
    // In a running game the game itself has to end as well; from the front end the menu state is
    // enough.
    if (State().menuState == kMenuStateInGame) world::ClearGameFlagBits(world::kGameRunning);
    State().menuState = kMenuStateLeave;
}

// Tells the caller whether a handler took the action, so that an item without one can be treated
// in another way.
bool RunRegisteredAction(MenuItem& item, int32_t action) {
    if (item.Type < 0 || item.Type >= kMenuItemTypeLimit) return false;
    const MenuItemAction handler = State().actions[static_cast<size_t>(item.Type)];
    if (!handler) return false;
    handler(item, action);
    return true;
}

// Keeps these types from being taken for links: if no handler is registered for one, selecting it
// does nothing instead of going to page Limit.
bool IsPagesOwnType(int32_t type) {
    switch (type) {
        case kMenuItemProfileList: case kMenuItemVraskLevelList: case kMenuItemMarineLevelList:
        case kMenuItemZharkrinLevelList: case kMenuItemHostGame: case kMenuItemWaitingClient:
        case kMenuItemSession: case kMenuItemConnection: case kMenuItemKeyBinding: case kMenuItemAcceptKeys:
        case kMenuItemDefaultKeys: case kMenuItemStartBonusGame: case kMenuItemConfiguration:
        case kMenuItemSaveConfiguration: case kMenuItemDeleteConfiguration: case kMenuItemNetDefaults:
        case kMenuItemDifficulty: case kMenuItemAddress: case kMenuItemDeleteProfile: case kMenuItemAcceptOptions:
        case kMenuItemSaveSlot: case kMenuItemLoadSlot:
            return true;
        default:
            return false;
    }
}

// ---- Input while editing ----

void RemoveLastCharacter(MenuItem& item) {
    MenuPageState& p = State().page;
    if (p.Cursor <= 0) return;
    --p.Cursor;
    // The width is measured before the character is overwritten by the terminator.
    p.WidthLeft += GetMenuTextWidthSmall(std::string(1, item.Text[p.Cursor]).c_str());
    item.Text[p.Cursor] = 0;
}

// Handles one kind of input per frame, in this order: finish, single delete, repeated delete,
// paste, typed characters. The buffer must hold Limit + 1 bytes, because the terminator may stand
// at position Limit.
void HandleTextEditing(MenuItem& item) {
    MenuPageState& p = State().page;
    if (!item.Text) {
        // Without a buffer the mode has to end here, or it would go on swallowing the menu's
        // input.
        p.MenuFlags &= ~kMenuFlagEditingText;
        return;
    }
    if (Pressed(shell::KeyEscape) || Pressed(shell::KeyReturn)) {
        item.Text[std::clamp(p.Cursor, 0, std::max(item.Limit, 0))] = 0;
        p.MenuFlags &= ~kMenuFlagEditingText;
        // A name on these pages may not stay empty: the default name is filled in and the
        // selection moves on to the next item, if there is one.
        if ((p.CurrentPage == kMenuPageEnterName || p.CurrentPage == kMenuPageProfileOptions ||
             p.CurrentPage == kMenuPagePlayerName) &&
            item.Text[0] == 0) {
            std::strncpy(item.Text, kEmptyName, static_cast<size_t>(std::max(item.Limit, 0)));
            // strncpy writes no terminator when the source fills the whole length, so the last
            // byte is set by hand.
            item.Text[std::max(item.Limit, 0)] = 0;
            if (p.Selection + 1 < p.ItemCount) ++p.Selection;
        }
    } else if (Pressed(shell::KeyBackspace) || Pressed(shell::KeyLeft)) {
        RemoveLastCharacter(item);
    } else if (p.BackspaceHoldTimer > kHalfSecond) {
        // Each removal uses up one repeat interval, so a long frame removes several characters.
        // From 0x9000 the timer falls to 0x8334 and then to 0x7668, which makes two removals. What
        // is left stays close to the threshold and the repeat goes on in the next frames.
        while (p.BackspaceHoldTimer > kHalfSecond) {
            p.BackspaceHoldTimer -= kBackspaceRepeat;
            RemoveLastCharacter(item);
        }
    } else if ((Held(shell::KeyLeftCtrl) || Held(shell::KeyRightCtrl)) && Held(shell::KeyV)) {
        PasteClipboardText(item.Text, item.Limit);
        // The paste replaces the whole text, so the cursor goes to the new end.
        p.Cursor = static_cast<int32_t>(std::strlen(item.Text));
    } else {
        RewindTypedMenuCharacters();
        while (p.Cursor < item.Limit) {
            const char c = GetNextTypedMenuCharacter();
            if (!c) break;
            // On a large-font page each character is charged a flat 32 pixels, except in a text
            // box; elsewhere the width table decides. The cast keeps the table index from going
            // negative.
            const int32_t need = (p.FontKind == 1 && item.Type != kMenuItemTextBox)
                                     ? 32
                                     : world::MenuFontWidths()[static_cast<unsigned char>(c)];
            // The first character that does not fit ends the insertion, and the clearing below
            // drops it with those behind it.
            if (need > p.WidthLeft) break;
            p.WidthLeft -= need;
            item.Text[p.Cursor++] = c;
            item.Text[p.Cursor] = 0;
        }
    }
    // Used or not, this frame's characters are dropped, so none of them is inserted a second time.
    ClearTypedMenuCharacters();
}

// Edits the number as decimal digits: a typed digit is appended and backspace divides by ten.
// Escape and Return both keep what was typed.
void HandleNumberTyping(MenuItem& item) {
    MenuPageState& p = State().page;
    if (!item.Value) {
        p.MenuFlags &= ~kMenuFlagTypingNumber;
        return;
    }
    if (Pressed(shell::KeyEscape) || Pressed(shell::KeyReturn)) {
        p.MenuFlags &= ~kMenuFlagTypingNumber;
        // The lower bound waits until typing ends, because a number passes through smaller ones on
        // the way: with Low at 10, typing 25 first gives 2.
        if (item.Type == kMenuItemSteppedNumber) *item.Value = std::max(*item.Value, item.Low);
    } else if (Pressed(shell::KeyBackspace) || Pressed(shell::KeyLeft)) {
        *item.Value /= 10;
    } else {
        RewindTypedMenuCharacters();
        for (char c = GetNextTypedMenuCharacter(); c; c = GetNextTypedMenuCharacter()) {
            // Other characters are skipped without ending the loop, so digits behind them still
            // count.
            if (c < '0' || c > '9') continue;
            // Worked out in 64 bits so that a large value times ten cannot overflow before it is
            // cut to Limit. With Limit 50, typing 7 and then 5 makes 75 and stores 50.
            const int64_t v = static_cast<int64_t>(*item.Value) * 10 + (c - '0');
            *item.Value = static_cast<int32_t>(std::min<int64_t>(v, item.Limit));
        }
    }
    ClearTypedMenuCharacters();
}

// Waits over as many frames as needed until a key goes down. Escape leaves the binding as it was,
// so it can never be bound here.
void HandleKeyCapture() {
    FrameworkState& s = State();
    MenuPageState& p = s.page;
    if (Pressed(shell::KeyEscape)) {
        p.MenuFlags &= ~kMenuFlagCapturingKey;
        return;
    }
    // The scan starts at KeyA, so codes below it cannot be bound; if several keys go down in one
    // frame, the lowest code wins.
    for (int key = shell::KeyA; key < shell::kKeyTableSize; ++key) {
        if (!Pressed(key)) continue;
        uint8_t* block = s.bindingColumns[(p.MenuFlags & kMenuFlagFirstColumn) ? 0 : 1];
        // The first two rows of a key page have no byte in the block: row 2 is byte 0. For rows 0
        // and 1 the index is negative and nothing is written.
        const int32_t at = p.Selection - 2;
        if (block && at >= 0 && at < s.bindingSize) block[at] = static_cast<uint8_t>(key);
        p.MenuFlags &= ~kMenuFlagCapturingKey;
        return;
    }
}

void MoveSelection(int32_t direction) {
    MenuPageState& p = State().page;
    if (p.ItemCount <= 0) return;
    if (IsLevelListPage(p.CurrentPage)) {
        // ActivateMenuItem plays the sound itself, hence the return before the one below.
        ActivateMenuItem(direction < 0 ? kMenuActionLeft : kMenuActionRight);
        return;
    }
    if (IsKeyPage(p.CurrentPage)) {
        // Key pages stop at the first and last row, while other pages wrap round.
        p.Selection = std::clamp(p.Selection + direction, 0, p.ItemCount - 1);
    } else {
        // Adding ItemCount keeps the dividend from going negative: of five items, up from 0 gives
        // (0 - 1 + 5) % 5 = 4.
        p.Selection = (p.Selection + direction + p.ItemCount) % p.ItemCount;
    }
    sound::Sound_Play(kSoundMove, "r");
}

// ---- Drawing ----

int32_t DrawText(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align) {
    // TextWidth makes the same choice of font in the same order; the two must stay alike, or texts
    // are measured in one font and drawn in another.
    if (State().page.FontKind == 1) return DrawMenuTextLarge(text, x, y, brightness, align);
    if (MenuDrawsInGame()) return DrawMenuTextSmallInGame(text, x, y, brightness, align);
    return DrawMenuTextSmall(text, x, y, brightness, align);
}

int32_t TextWidth(const char* text) {
    if (State().page.FontKind == 1) return GetMenuTextWidthLarge(text);
    if (MenuDrawsInGame()) return render::SmallFontTextWidth(text);
    return GetMenuTextWidthSmall(text);
}

const char* Text(int32_t id) {
    // Items use 0 for "no text", so it is answered without a lookup.
    if (id <= 0) return "";
    const char* text = shell::GetTextString(id);
    return text ? text : "";
}

// The cursor's and the key capture's pulse: sin² of the global phase.
int32_t Pulse() {
    const int32_t s = shell::SineTable[shell::FrameTimePhase() & 4095];
    // The square of a full 16.16 sine is 2 to the power 32, too large for 32 bits, hence the
    // 64-bit product.
    return static_cast<int32_t>((static_cast<int64_t>(s) * s) >> 16);
}

// Puts the label to the left of the screen's centre and the value to the right, with 9 pixels on
// either side. The result is that of drawing the value, and the text fields place their cursor
// there.
int32_t DrawLabelAndValue(const MenuItem& item, const char* value, int32_t y) {
    const int32_t centre = render::ScreenWidth() / 2;
    if (item.Label == 0) return DrawText(value, centre, y, item.Brightness, kMenuAlignCentre);
    DrawText(Text(item.Label), centre - 9, y, item.Brightness, kMenuAlignRight);
    // In the front end a value too wide for its half is set against the right edge and grows
    // leftwards over the label's side. On a screen 640 wide that happens above 311 pixels.
    if (!MenuDrawsInGame() && TextWidth(value) > centre - 9)
        return DrawText(value, render::ScreenWidth() - 9, y, item.Brightness, kMenuAlignRight);
    return DrawText(value, centre + 9, y, item.Brightness, kMenuAlignLeft);
}

std::string ValueName(const MenuItem& item) {
    // An item without a value behaves as if it stood at 0.
    const int32_t v = item.Value ? *item.Value : 0;
    switch (item.Type) {
        case kMenuItemCharacterChoice:
            // The name tables are read at 0..Limit, so they need Limit + 1 entries; a stray value
            // shows the nearest end.
            return item.NameIds ? Text(item.NameIds[std::clamp(v, 0, std::max(item.Limit, 0))]) : "";
        case kMenuItemStringChoice:
        case kMenuItemStringChoiceShown:
            if (!item.NameStrings) return "";
            {
                const char* s = item.NameStrings[std::clamp(v, 0, std::max(item.Limit, 0))];
                return s ? s : "";
            }
        default:
            // A value from outside (a host's game type) names no other text.
            if (v < 0 || v > item.Limit) return "";
            // The names of these types are consecutive texts: value 2 shows text Names + 2.
            return Text(item.Names + v);
    }
}

std::string NumberText(const MenuItem& item) {
    const int32_t v = item.Value ? *item.Value : 0;
    // Low has two meanings: for a stepped number it is the smallest value, for the other number
    // types it is the id of a text shown in place of 0.
    if (v == 0 && item.Low != 0 && item.Type != kMenuItemSteppedNumber) return Text(item.Low);
    std::string text = std::to_string(v);
    // For number items Names is one text, put after the figure with a space.
    if (item.Names != 0) text += std::string(" ") + Text(item.Names);
    return text;
}

}  // namespace


// ---- The table ----

void RegisterMenuPage(int32_t kind, const MenuPage& page, const MenuPageHooks& hooks) {
    // The pages' own table comes first, so that a row given later (a test's page) replaces its row.
    EnsurePagesRegistered();
    // A kind outside the table is ignored.
    if (!IsPageKind(kind)) return;
    State().pages[static_cast<size_t>(kind)] = page;
    State().hooks[static_cast<size_t>(kind)] = hooks;
}

// Gives the table's own row, so changes through the reference last; for anything that is not a
// page kind it gives the scratch page instead.
MenuPage& GetMenuPage(int32_t kind) {
    return IsPageKind(kind) ? State().pages[static_cast<size_t>(kind)] : EmptyPage();
}

const MenuPageHooks& GetMenuPageHooks(int32_t kind) {
    // Static, so that the reference stays valid after the return.
    static const MenuPageHooks none;
    return IsPageKind(kind) ? State().hooks[static_cast<size_t>(kind)] : none;
}

// A later registration for the same type replaces the earlier one, and a null action removes it.
void RegisterMenuItemAction(int32_t type, MenuItemAction action) {
    if (type >= 0 && type < kMenuItemTypeLimit) State().actions[static_cast<size_t>(type)] = action;
}

// A registered drawer replaces the built-in drawing of its type, but GetMenuItemHeight still
// decides the room the item gets.
void RegisterMenuItemDrawer(int32_t type, MenuItemDrawer drawer) {
    if (type >= 0 && type < kMenuItemTypeLimit) State().drawers[static_cast<size_t>(type)] = drawer;
}

int32_t MenuState() {
    return State().menuState;
}
void SetMenuState(int32_t state) {
    State().menuState = state;
}

MenuPageState& GetMenuPageState() {
    // The reference stays valid through ResetMenuFramework, which assigns new contents to the same
    // object.
    return State().page;
}

// Both blocks stay the caller's and must hold size bytes each for as long as keys can be bound. A
// null block or a size of 0 turns the writes off.
void SetMenuKeyBindingBlocks(uint8_t* firstColumn, uint8_t* secondColumn, int32_t size) {
    FrameworkState& s = State();
    s.bindingColumns[0] = firstColumn;
    s.bindingColumns[1] = secondColumn;
    s.bindingSize = std::max(size, 0);
}

// ---- Pages ----

void SetUpMenuPage(int32_t kind) {
    EnsurePagesRegistered();
    FrameworkState& s = State();
    if (!IsPageKind(kind)) return;
    // An entry action may redirect; a cycle of redirections stops after one pass over the table.
    for (int guard = 0; guard <= kMenuPageCount; ++guard) {
        MenuPageState& p = s.page;
        // After a redirection the previous page is the one that redirected, not the one the player
        // came from.
        p.PreviousPage = p.CurrentPage;
        p.CurrentPage = kind;
        const MenuPage& page = s.pages[static_cast<size_t>(kind)];
        p.Items = page.Items;
        p.FontKind = page.FontKind;
        // Selection, flags and cursor are reset before the entry action runs, so whatever that
        // action sets is kept.
        p.Selection = 0;
        p.MenuFlags &= ~(kMenuFlagEditingText | kMenuFlagTypingNumber | kMenuFlagCapturingKey);
        p.Cursor = 0;
        p.WidthLeft = 0;
        const MenuPageHooks& hooks = s.hooks[static_cast<size_t>(kind)];
        if (!hooks.Entry) break;
        const int32_t next = hooks.Entry(kind);
        // An entry action stays on its page by returning its own kind or anything that is not a
        // page kind.
        if (next == kind || !IsPageKind(next)) break;
        kind = next;
    }
    MenuPageState& p = s.page;
    // The entry action may have built the items.
    p.Items = s.pages[static_cast<size_t>(p.CurrentPage)].Items;
    p.ItemCount = 0;
    p.TotalHeight = 0;
    // The item array has no stored length: an item of type kMenuItemEnd must close it, or the walk
    // runs past the end.
    for (MenuItem* item = p.Items; item && item->Type != kMenuItemEnd; ++item) {
        // All items start dim, and the selected one brightens over the next frames.
        item->Brightness = kMenuBrightnessDim;
        ++p.ItemCount;
        // The height depends on FontKind, which therefore has to be set by this point.
        p.TotalHeight += GetMenuItemHeight(*item);
    }
    const MenuPageHooks& hooks = s.hooks[static_cast<size_t>(p.CurrentPage)];
    if (p.CurrentPage >= kMenuPageMarineKeys && p.CurrentPage <= kMenuPageVraskKeys) p.TotalHeight += 50;
    // A closing hook takes over the care of the description lines. Without one they are cleared,
    // except on the three pages named here.
    if (hooks.Closing) {
        hooks.Closing();
    } else if (p.CurrentPage != kMenuPageLevelDescription && p.CurrentPage != kMenuPageLevelDescription2 &&
               p.CurrentPage != kMenuPageBonus) {
        ClearMenuDescriptionLines();
    }
    if (p.CurrentPage == kMenuPageBonus) world::SetBonusMode(0);
}

// The total height, the layout and the scrolling all use this figure, so it has to match what
// DrawMenuItem draws for the type.
int32_t GetMenuItemHeight(const MenuItem& item) {
    const int32_t line = LineHeight();
    switch (item.Type) {
        case kMenuItemPictureLink: return GetMenuImageHeight(item.Label) + 9;
        case kMenuItemTextBox: return 69;
        // Two lines of 30: the device name and the video mode under it.
        case kMenuItemDisplayMode: return 60;
        case kMenuItemSaveSlot:
        case kMenuItemLoadSlot: return 34;
        default: return line;
    }
}

// Carries out select, left or right on the selected item, by its type. A sound is played whenever
// an item is selected, even if that item then ignores the action.
void ActivateMenuItem(int32_t action) {
    FrameworkState& s = State();
    MenuItem* selected = SelectedItem();
    if (!selected) return;
    MenuItem& item = *selected;
    sound::Sound_Play(action == kMenuActionSelect ? kSoundSelect : kSoundMove, "r");
    const bool select = action == kMenuActionSelect;
    const int32_t direction = action == kMenuActionLeft ? -1 : 1;
    switch (item.Type) {
        case kMenuItemLink:
        case kMenuItemPictureLink:
            if (select) RunLinkSelect(item);
            return;
        case kMenuItemSlider:
            if (!item.Value) return;
            *item.Value = std::clamp(*item.Value + direction, 0, std::max(item.Limit, 0));
            return;
        case kMenuItemJoinGame:
            if (!select) return;
            // The profile is saved before the client starts, and only then does the page change.
            SaveUserProfile(CurrentUserProfile());
            net::InitialiseClientGame();
            GoToPage(item.Limit);
            return;
        case kMenuItemQuit:
            if (select) QuitItem();
            return;
        case kMenuItemTextField:
        case kMenuItemTextBox:
            // Left and right open the field too, not just select.
            StartEditing(item);
            return;
        case kMenuItemConditionalChoice:
            // An item that is unavailable or read-only keeps its value; otherwise it behaves like
            // the plain type below.
            if (IsUnavailable(item) || item.ReadOnly) return;
            [[fallthrough]];
        case kMenuItemChoice:
        case kMenuItemStringChoice:
            StepChoice(item, action == kMenuActionLeft ? -1 : 1);
            return;
        case kMenuItemCharacterChoice:
        case kMenuItemBonusChoice1:
        case kMenuItemBonusChoice2:
        case kMenuItemBonusChoice3:
            StepChoice(item, action == kMenuActionLeft ? -1 : 1);
            // The step to the next allowed value belongs to the pages.
            RunRegisteredAction(item, action);
            return;
        case kMenuItemConditionalNumber:
            if (IsUnavailable(item) || item.ReadOnly) return;
            [[fallthrough]];
        case kMenuItemNumber:
            if (select)
                StartTyping(item);
            else
                ClampNumber(item, direction, 0);
            return;
        case kMenuItemSteppedNumber:
            if (IsUnavailable(item) || item.ReadOnly) return;
            if (select)
                StartTyping(item);
            else
                ClampNumber(item, direction * item.Step, item.Low);
            return;
        case kMenuItemDisplayMode:
            // Select counts as a step to the next mode.
            if (action == kMenuActionLeft)
                render::SelectPreviousVideoMode();
            else
                render::SelectNextVideoMode();
            return;
        case kMenuItemKeepDisplayMode:
            if (!select) return;
            render::SaveVideoConfig();
            GoToPage(item.Limit);
            return;
        case kMenuItemResumeGame:
            // Only the state changes here; for the in-game menu, UpdateInGameMenu sees it and does
            // the closing.
            if (select) s.menuState = kMenuStateStart;
            return;
        case kMenuItemRestartLevel:
            if (!select) return;
            world::SetGameFlagBits(world::kGameRestartLevel);
            s.menuState = kMenuStateStart;
            return;
        // The shown variants are for display only and take no input.
        case kMenuItemTextFieldShown:
        case kMenuItemChoiceShown:
        case kMenuItemStringChoiceShown:
        case kMenuItemNumberShown:
            return;
        default:
            // The order matters: a registered handler goes first, then the pages' own types are
            // stopped, and only what remains is a link.
            if (RunRegisteredAction(item, action) || IsPagesOwnType(item.Type)) return;
            // Any other type acts as a link.
            if (select) RunLinkSelect(item);
            return;
    }
}

// Gives the frame's input to the first taker: text editing, number typing, key capture, Escape,
// the five menu keys and last backspace. Each taker returns, so one key never does two things in a
// frame.
void HandleMenuInput() {
    FrameworkState& s = State();
    MenuPageState& p = s.page;
    const int32_t frameTime = shell::FrameTime();
    // Counts whether or not a field is being edited, and starts again from 0 when the key is let
    // go.
    p.BackspaceHoldTimer = Held(shell::KeyBackspace) ? p.BackspaceHoldTimer + frameTime : 0;
    // F12 keeps a picture of the menus, as the console's SCREENSHOT does of the game.
    if (Pressed(shell::KeyF12)) SCREENSHOT();
    MenuItem* item = SelectedItem();
    if ((p.MenuFlags & kMenuFlagEditingText) && item) {
        HandleTextEditing(*item);
        return;
    }
    if ((p.MenuFlags & kMenuFlagTypingNumber) && item) {
        HandleNumberTyping(*item);
        return;
    }
    // Key capture needs no selected item, since HandleKeyCapture checks the row itself.
    if (p.MenuFlags & kMenuFlagCapturingKey) {
        HandleKeyCapture();
        return;
    }
    // The two top pages have nothing to go back to, so Escape is not handled for them here.
    if (Pressed(shell::KeyEscape) && p.CurrentPage != kMenuPageMain && p.CurrentPage != kMenuPageInGame) {
        const MenuPageHooks& hooks = GetMenuPageHooks(p.CurrentPage);
        // The hook runs while its page is still the current one.
        if (hooks.Escape) hooks.Escape();
        // During a game, Escape leads from any page straight to the in-game page, whatever its
        // BackPage says.
        if (s.menuState == kMenuStateInGame)
            SetUpMenuPage(kMenuPageInGame);
        else
            GoToPage(GetMenuPage(p.CurrentPage).BackPage);
        return;
    }
    int key = -1;
    // If several keys are down, select wins, then up, down, left and right.
    if (shell::IsSelectKeyDown())
        key = shell::KeyReturn;
    else if (shell::IsUpKeyDown())
        key = shell::KeyUp;
    else if (shell::IsDownKeyDown())
        key = shell::KeyDown;
    else if (shell::IsLeftKeyDown())
        key = shell::KeyLeft;
    else if (shell::IsRightKeyDown())
        key = shell::KeyRight;
    if (key >= 0) {
        // The latch is open while no menu key is down, so a new press acts at once and closes it.
        // The timer is not reset by a repeat, so after one second every further frame acts until
        // the key is released.
        if (!p.Latch) {
            // Held without acting: once over a second, the latch opens every frame (auto-repeat).
            p.KeyHoldTimer += frameTime;
            if (p.KeyHoldTimer <= kOneSecond) return;
        }
        p.Latch = false;
        switch (key) {
            case shell::KeyReturn: ActivateMenuItem(kMenuActionSelect); break;
            case shell::KeyLeft: ActivateMenuItem(kMenuActionLeft); break;
            case shell::KeyRight: ActivateMenuItem(kMenuActionRight); break;
            case shell::KeyUp: MoveSelection(-1); break;
            case shell::KeyDown: MoveSelection(1); break;
            default: break;
        }
        return;
    }
    if (Pressed(shell::KeyBackspace) && item) {
        // Entry 0 of the profile list cannot be deleted; any other leads to the page that asks
        // about it.
        if (item->Type == kMenuItemProfileList && item->Value && *item->Value != 0) {
            GoToPage(kMenuPageDeleteProfile);
            return;
        }
        if (item->Type == kMenuItemKeyBinding) {
            uint8_t* block = s.bindingColumns[(p.MenuFlags & kMenuFlagFirstColumn) ? 0 : 1];
            const int32_t at = p.Selection - 2;
            // 0xFF marks the key as unbound; GetMenuKeyName gives an empty name for it.
            if (block && at >= 0 && at < s.bindingSize) block[at] = 0xFF;
            return;
        }
        // The action -1 tells the handler that backspace was pressed. If no handler takes it, the
        // latch is opened as usual.
        if (item->Type == kMenuItemConfiguration && RunRegisteredAction(*item, -1)) return;
    }
    // Reached when no menu key is down: the next press acts at once and the one-second wait begins
    // anew.
    p.Latch = true;
    p.KeyHoldTimer = 0;
}

// ---- Drawing ----

int32_t DrawMenuItem(MenuItem& item, int32_t index, int32_t y) {
    const int32_t centre = render::ScreenWidth() / 2;
    // A registered drawer does the whole job and its result is passed on.
    if (item.Type >= 0 && item.Type < kMenuItemTypeLimit)
        if (const MenuItemDrawer drawer = State().drawers[static_cast<size_t>(item.Type)]) return drawer(item, index, y);
    const MenuPageState& p = State().page;
    // The text cursor belongs to the selected item alone, and only while it is being edited.
    const bool editing = index == p.Selection && (p.MenuFlags & kMenuFlagEditingText);
    switch (item.Type) {
        case kMenuItemPictureLink:
            BlitMenuImage(item.Label, centre, y, item.Brightness, kMenuAlignCentre);
            return centre + GetMenuImageWidth(item.Label) / 2;
        case kMenuItemSlider: {
            DrawText(Text(item.Label), centre - 9, y, item.Brightness, kMenuAlignRight);
            const int32_t value = item.Value ? *item.Value : 0;
            // The value is scaled to 0..201 pixels: 5 of 10 gives 100. A Limit of 0 would divide
            // by zero, so the knob stays at the left end.
            const int32_t knob = item.Limit > 0 ? value * 201 / item.Limit : 0;
            if (MenuDrawsInGame()) {
                render::DrawMenuSliderBar(centre + 9, y, item.Brightness);
                render::DrawMenuSliderKnob(knob + centre + 12, y, item.Brightness);
            } else {
                BlitMenuImage(kMenuImageSliderBar, centre + 9, y, item.Brightness, kMenuAlignLeft);
                BlitMenuImage(kMenuImageSlider, knob + centre + 12, y, item.Brightness, kMenuAlignLeft);
            }
            return centre + 9 + GetMenuImageWidth(kMenuImageSliderBar);
        }
        case kMenuItemTextField:
        case kMenuItemTextFieldShown:
        case kMenuItemTextBox: {
            const char* text = item.Text ? item.Text : "";
            const int32_t x = DrawLabelAndValue(item, text, y);
            if (editing) DrawText("I", x, y, Pulse(), kMenuAlignLeft);
            return x;
        }
        case kMenuItemChoice:
        case kMenuItemChoiceShown:
        case kMenuItemCharacterChoice:
        case kMenuItemStringChoice:
        case kMenuItemStringChoiceShown:
        case kMenuItemBonusChoice1:
        case kMenuItemBonusChoice2:
        case kMenuItemBonusChoice3:
            return DrawLabelAndValue(item, ValueName(item).c_str(), y);
        case kMenuItemConditionalChoice:
            // The string ValueName returns lives until the end of the whole expression, so its
            // characters stay valid during the call.
            return DrawLabelAndValue(item, IsUnavailable(item) ? Text(item.UnavailableText) : ValueName(item).c_str(), y);
        case kMenuItemNumber:
        case kMenuItemNumberShown:
            return DrawLabelAndValue(item, NumberText(item).c_str(), y);
        case kMenuItemConditionalNumber:
        case kMenuItemSteppedNumber:
            return DrawLabelAndValue(item, IsUnavailable(item) ? Text(item.UnavailableText) : NumberText(item).c_str(), y);
        case kMenuItemDisplayMode: {
            DrawText(render::GetSelectedDeviceName(), centre, y, item.Brightness, kMenuAlignCentre);
            return DrawText(render::GetSelectedVideoModeText(), centre, y + 30, item.Brightness, kMenuAlignCentre);
        }
        default:
            return DrawText(Text(item.Label), centre, y, item.Brightness, kMenuAlignCentre);
    }
}

namespace {

void EaseBrightness(MenuItem& item, bool selected) {
    const int32_t target = selected ? kMenuBrightnessFull : kMenuBrightnessDim;
    // The step follows the frame time, so the fade takes equally long at any frame rate: a frame
    // of 0x800 moves it by 0x1000. The doubling is done in 64 bits and capped, so a very long
    // frame cannot overflow it.
    const int32_t step = static_cast<int32_t>(std::min<int64_t>(2 * static_cast<int64_t>(shell::FrameTime()), kMenuBrightnessFull));
    if (item.Brightness < target)
        item.Brightness = std::min(item.Brightness + step, target);
    else
        item.Brightness = std::max(item.Brightness - step, target);
}

void DrawTitle() {
    const MenuPageState& p = State().page;
    // The in-game menu has neither a title nor a version line.
    if (MenuDrawsInGame()) return;
    const MenuPage& page = GetMenuPage(p.CurrentPage);
    if (page.Title) DrawMenuTextLarge(Text(page.Title), render::ScreenWidth() / 2, 70, kMenuBrightnessFull, kMenuAlignCentre);
    DrawMenuVersionLine();
    if (page.Title == 451) DrawMenuTextSmall(Text(1347), render::ScreenWidth() / 2, 100, kMenuBrightnessFull, kMenuAlignCentre);
}

}  // namespace

void DrawMenuItemList() {
    MenuPageState& p = State().page;
    DrawTitle();
    // The list is centred on row 280: a height of 100 starts at 230.
    int32_t y = 280 - p.TotalHeight / 2;
    // On the description pages the list ends at row 390 instead, however long it is.
    if (p.CurrentPage == kMenuPageLevelDescription || p.CurrentPage == kMenuPageLevelDescription2) y = 390 - p.TotalHeight;
    // During a game this replaces both positions above and uses the real screen height.
    if (MenuDrawsInGame()) y = (render::ScreenHeight() - p.TotalHeight) / 2;
    for (int32_t i = 0; i < p.ItemCount; ++i) {
        MenuItem& item = p.Items[i];
        // Moves the brightness on by one frame, so the list should be drawn once per frame.
        EaseBrightness(item, i == p.Selection);
        DrawMenuItem(item, i, y);
        y += GetMenuItemHeight(item);
    }
}

void DrawScrolledMenuList() {
    MenuPageState& p = State().page;
    DrawTitle();
    constexpr int32_t kWindow = 255;
    // The first visible item: the selected one stays inside the window.
    int32_t first = 0, height = 0;
    // Walks upwards from the selected item until the heights exceed the window. With lines of 19
    // pixels 13 rows fit (247), so a selection of 20 makes row 8 the first.
    for (int32_t i = p.Selection; i >= 0; --i) {
        height += GetMenuItemHeight(p.Items[i]);
        if (height > kWindow) break;
        first = i;
    }
    int32_t y = 150;
    for (int32_t i = first; i < p.ItemCount; ++i) {
        MenuItem& item = p.Items[i];
        const int32_t h = GetMenuItemHeight(item);
        // A row that would cross the lower edge is not drawn, not even in part.
        if (y + h - 150 > kWindow) break;
        // Set at once without the fade, unlike the plain list.
        item.Brightness = i == p.Selection ? kMenuBrightnessFull : kMenuBrightnessDim;
        DrawMenuItem(item, i, y);
        y += h;
    }
}

void DrawMenuItemHelp() {
    if (MenuDrawsInGame()) return;
    const MenuItem* item = SelectedItem();
    // Help 0 means that the item has no help text.
    if (!item || item->Help == 0) return;
    DrawMenuTextWrapped(Text(item->Help), 30, 420, render::ScreenWidth() - 30, render::ScreenHeight(),
                        kMenuBrightnessFull, nullptr, nullptr);
}

// Runs one frame of the current page: service, drawing, help, then input. As input comes last, a
// page change or a new value is first seen in the next frame.
void DrawMenuPage() {
    EnsurePagesRegistered();
    MenuPageState& p = State().page;
    const int32_t serviced = p.CurrentPage;
    if (const auto service = GetMenuPageHooks(serviced).Service) service();
    // The hooks are looked up again because the service may have changed the page; the new page is
    // then drawn in this same frame.
    const MenuPageHooks& hooks = GetMenuPageHooks(p.CurrentPage);
    if (hooks.Draw)
        hooks.Draw();
    else
        DrawMenuItemList();
    if (!hooks.SkipsHelp) DrawMenuItemHelp();
    HandleMenuInput();
}

// ---- The in-game menu ----

void OpenInGameMenu() {
    FrameworkState& s = State();
    // The call switches text entry over, so without the check it would turn entry on when it was
    // off.
    if (shell::IsTextEntryActive()) shell::ToggleTextEntry();
    // Set before the page is built, so the page's entry action already finds the menu in its
    // in-game state.
    s.menuState = kMenuStateInGame;
    world::OpenInGameMenu();
    SetUpMenuPage(kMenuPageInGame);
}

bool IsInGameMenuOpen() {
    return State().menuState == kMenuStateInGame;
}

// Runs the in-game menu for one frame and keeps its state in step with the game options' flag.
// True means that the menu was drawn, which includes the frame in which it closes.
bool UpdateInGameMenu() {
    shell::LogServiceCall("UpdateInGameMenu");
    FrameworkState& s = State();
    // An item closed the menu outside this call (its input ran on its own).
    if (s.menuState == kMenuStateStart || s.menuState == kMenuStateLeave) {
        // The closing has to come before the flag is read below, since a flag still set would open
        // the menu again at once.
        world::CloseInGameMenu();
        s.menuState = kMenuStateFrontEnd;
    }
    // The menu key of the game's input opens the menu through the game options' flag; the flag cleared
    // elsewhere closes it.
    if (world::IsInGameMenuOpen() && s.menuState != kMenuStateInGame) OpenInGameMenu();
    if (!world::IsInGameMenuOpen() && s.menuState == kMenuStateInGame) s.menuState = kMenuStateFrontEnd;
    if (s.menuState != kMenuStateInGame) return false;
    // Held only around the drawing, because the fonts, the slider and the layout all depend on it;
    // left on, it would change the front end's pages too.
    SetMenuDrawsInGame(true);
    // The tint goes over the game picture first, so the menu on top is not darkened by it.
    render::DrawScreenTint(0x2000, 0);
    DrawMenuPage();
    SetMenuDrawsInGame(false);
    shell::UpdateGammaTable();
    if (s.menuState != kMenuStateInGame) {
        // Resume, restart or quit closed it this frame.
        world::CloseInGameMenu();
        s.menuState = kMenuStateFrontEnd;
    }
    return true;
}

// Applies what the chosen bonus mode changes. Mode 13 sets both speed and difficulty, 15 only the
// difficulty, 11 and 14 only the speed; any other mode leaves both as they are.
void ApplyMenuModeSettings() {
    world::GameStateRecord& g = world::GameState();
    switch (world::BonusMode()) {
        case 11: shell::SetGameSpeed(45875); break;
        case 13:
            shell::SetGameSpeed(0x20000);
            g.Difficulty = 0;
            break;
        case 14: shell::SetGameSpeed(0x8000); break;
        case 15: g.Difficulty = 3; break;
        default: break;
    }
}

// ---- Typed characters ----

void AddTypedMenuCharacter(char character) {
    FrameworkState& s = State();
    const auto c = static_cast<unsigned char>(character);
    // The unsigned value makes characters above 127 fail the upper test instead of turning
    // negative. Once the buffer is full, further characters are dropped until it is cleared.
    if (c < 32 || c > 127 || s.typedCount >= kTypedBufferSize) return;
    s.typed[static_cast<size_t>(s.typedCount++)] = character;
}

void ClearTypedMenuCharacters() {
    State().typedCount = 0;
    State().typedRead = 0;
}

// Goes back to the first character but keeps the buffer, so that a reader starts from the
// beginning.
void RewindTypedMenuCharacters() {
    State().typedRead = 0;
}

char GetNextTypedMenuCharacter() {
    FrameworkState& s = State();
    // 0 marks the end and cannot be mistaken for a character, since nothing below 32 is ever
    // stored.
    if (s.typedRead >= s.typedCount) return 0;
    return s.typed[static_cast<size_t>(s.typedRead++)];
}

// ---- Description lines ----

const char** MenuDescriptionLines() {
    // Gives the array itself: callers put their own pointers in, and the texts must outlive their
    // display.
    return State().description.data();
}

void ClearMenuDescriptionLines() {
    // Filled with empty texts and not with null, though the drawing accepts both.
    State().description.fill("");
}

void DrawMenuDescriptionLines(int32_t y, int32_t brightness) {
    shell::LogServiceCall("DrawMenuDescriptionLines");
    const auto& lines = State().description;
    // Nothing to draw takes no lock: the loading screen and the HUD call this every frame.
    if (std::all_of(lines.begin(), lines.end(), [](const char* line) { return !line || !*line; })) return;
    // Outside the front end (the loading screen, the HUD) the menus' own font is not loaded.
    const bool inGame = MenuDrawsInGame() || !IsMenuImageLoaded(kMenuImageSmallFont);
    // Measures in the same font that the loop below draws with, so that the centring is right.
    const auto width = [inGame](const char* t) { return inGame ? render::SmallFontTextWidth(t) : GetMenuTextWidthSmall(t); };
    int32_t widest = 0;
    for (const char* line : lines) widest = std::max(widest, width(line ? line : ""));
    // The block is centred by its widest line and all lines share that left edge.
    const int32_t x = (render::ScreenWidth() - widest) / 2;
    int32_t lineY = y - 45;
    for (size_t i = 0; i < lines.size(); ++i) {
        const char* line = lines[i] ? lines[i] : "";
        if (inGame)
            DrawMenuTextSmallInGame(line, x, lineY, brightness, kMenuAlignLeft);
        else
            DrawMenuTextSmall(line, x, lineY, brightness, kMenuAlignLeft);
        // The first line is set apart like a heading: the five lines stand at y - 45, y - 15, y, y
        // + 15 and y + 30.
        lineY += i == 0 ? 30 : 15;
    }
}

void SetMenuClipboardText(const char* text) {
    // The text is copied, so the caller's string may go away; null empties the clipboard.
    State().clipboard = text ? std::optional<std::string>(text) : std::nullopt;
}

// Here n is the longest text without its terminator, so the buffer needs n + 1 bytes. With nothing
// on the clipboard the buffer is left as it was.
void PasteClipboardText(char* buffer, int32_t n) {
    const std::optional<std::string>& clipboard = State().clipboard;
    if (!buffer || n < 0 || !clipboard) return;
    // The text ends right after what was copied, at most at position n: never past the n + 1 bytes.
    const size_t count = std::min(clipboard->size(), static_cast<size_t>(n));
    std::memcpy(buffer, clipboard->data(), count);
    buffer[count] = 0;
}

void ResetMenuFramework() {
    // Registered pages, handlers and drawers go too. Since pagesRegistered is false again, the
    // next page set-up, page registration or page drawing brings the pages' own table back.
    State() = FrameworkState{};
}

}  // namespace kov::frontend
