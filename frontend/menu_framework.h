// The page-based menu system shared by the front end and the in-game menu: the page table, the items a
// page holds, the page state, the per-frame input of the current page and the drawing of plain item
// lists. Main thread only.
//
// Where the pages go: the table holds kMenuPageCount rows indexed by MenuPageKind. The pages' own code
// (frontend/menu_pages.*) fills the rows in RegisterMenuPages (declared below; called once before the
// first page is set up) with RegisterMenuPage, giving each row its items and its hooks (entry action,
// Escape action, servicing before drawing, its own drawing), and hands the item types whose actions
// belong to the pages (profile list, level lists, network, key bindings, save slots, configurations,
// bonus game) to RegisterMenuItemAction and, where they draw themselves, RegisterMenuItemDrawer.
#pragma once

#include <cstdint>

namespace kov::frontend {

// ---- Page kinds ----

enum MenuPageKind : int32_t {
    kMenuPageMain = 0,
    kMenuPageProfileSelect = 5,
    kMenuPageEnterName = 6,
    kMenuPageDeleteProfile = 7,
    kMenuPageMarineLevels = 9,
    kMenuPageVraskLevels = 10,
    kMenuPageZharkrinLevels = 11,
    kMenuPageProfileOptions = 12,
    kMenuPageProfileOptions2 = 13,
    kMenuPagePlayerName = 15,
    kMenuPageSessionList = 18,
    kMenuPageKeyConfig = 21,
    kMenuPageExtendedNetOptions = 23,
    kMenuPageExtendedNetOptionsCopy = 25,
    kMenuPageNetCharacter = 26,
    kMenuPageDeleteConfiguration = 30,
    kMenuPageLoadGame = 34,
    kMenuPageInGame = 37,
    kMenuPageMarineKeys = 39,
    kMenuPageZharkrinKeys = 40,
    kMenuPageVraskKeys = 41,
    kMenuPageLevelDescription = 43,
    kMenuPageLevelDescription2 = 44,
    kMenuPageBonus = 45,
    kMenuPageCount = 49,
};

// ---- Item types ----

enum MenuItemType : int32_t {
    kMenuItemLink = 0,
    kMenuItemPictureLink = 1,
    kMenuItemSlider = 3,
    kMenuItemProfileList = 4,
    kMenuItemVraskLevelList = 5,
    kMenuItemMarineLevelList = 6,
    kMenuItemZharkrinLevelList = 7,
    kMenuItemHostGame = 8,
    kMenuItemWaitingClient = 9,
    kMenuItemJoinGame = 10,
    kMenuItemQuit = 11,
    kMenuItemTextField = 12,
    kMenuItemTextFieldShown = 13,
    kMenuItemTextBox = 14,
    kMenuItemChoice = 15,
    kMenuItemChoiceShown = 16,
    kMenuItemCharacterChoice = 17,
    kMenuItemStringChoice = 18,
    kMenuItemStringChoiceShown = 19,
    kMenuItemBonusChoice1 = 20,
    kMenuItemBonusChoice2 = 21,
    kMenuItemBonusChoice3 = 22,
    kMenuItemNumber = 23,
    kMenuItemNumberShown = 24,
    kMenuItemSession = 25,
    kMenuItemConnection = 26,
    kMenuItemDisplayMode = 27,
    kMenuItemKeepDisplayMode = 28,
    kMenuItemKeyBinding = 29,
    kMenuItemAcceptKeys = 30,
    kMenuItemDefaultKeys = 31,
    kMenuItemEnd = 32,
    kMenuItemResumeGame = 33,
    kMenuItemRestartLevel = 34,
    kMenuItemStartBonusGame = 38,
    kMenuItemConfiguration = 40,
    kMenuItemSaveConfiguration = 41,
    kMenuItemDeleteConfiguration = 42,
    kMenuItemNetDefaults = 43,
    kMenuItemDifficulty = 44,
    kMenuItemAddress = 45,
    kMenuItemDeleteProfile = 46,
    kMenuItemAcceptOptions = 47,
    kMenuItemSaveSlot = 48,
    kMenuItemLoadSlot = 49,
    kMenuItemConditionalChoice = 50,
    kMenuItemConditionalNumber = 51,
    kMenuItemSteppedNumber = 54,
    kMenuItemTypeLimit = 64,  // types below this may have a registered action
};

// ActivateMenuItem's actions.
enum MenuAction : int32_t { kMenuActionSelect = 0, kMenuActionLeft = 1, kMenuActionRight = 2 };

// One item of a page. What a field means depends on the type (the table of types in menu_framework.cpp).
struct MenuItem {
    int32_t Type = kMenuItemEnd;
    int32_t Label = 0;   // text id (0: none); type 1: a menu image number
    int32_t Limit = 0;   // links: the target page; values: the highest value; text fields: the most characters
    int32_t* Value = nullptr;  // the edited int (type 4: the profile index)
    char* Text = nullptr;      // text fields: the edited buffer, Limit + 1 bytes at least
    int32_t Names = 0;         // choices: text id of value 0; numbers: the unit's text id (0: none)
    const int32_t* NameIds = nullptr;            // type 17: text ids indexed by the value
    const char* const* NameStrings = nullptr;    // types 18, 19: strings indexed by the value (null: empty)
    int32_t Help = 0;          // text id shown under the page while selected (0: none)
    int32_t Low = 0;           // numbers: text id shown for 0 (0: "0"); type 54: the lowest value
    int32_t Brightness = 0x4000;  // 16.16, eased towards 1.0 when selected, 0.25 otherwise
    int32_t (*Condition)() = nullptr;  // types 50, 51, 54: nonzero while unavailable
    int32_t UnavailableText = 0;
    int32_t Step = 0;          // type 54
    int32_t ReadOnly = 0;      // types 50, 51, 54
};

// One row of the page table.
struct MenuPage {
    int32_t FontKind = 0;  // 1: the large menu font; 0: the small one
    int32_t Title = 0;     // text id; 0: none
    MenuItem* Items = nullptr;  // ended by a type-32 item; null for pages built at run time
    int32_t BackPage = kMenuPageMain;  // where Escape leads
};

// What a page does beyond its items; every hook may be null.
struct MenuPageHooks {
    // Runs when the page is set up; returns the page to show, the same kind to stay.
    int32_t (*Entry)(int32_t kind) = nullptr;
    // Runs when Escape leaves the page, before the back page is set up.
    void (*Escape)() = nullptr;
    // Runs every frame before the page is drawn (may change page).
    void (*Service)() = nullptr;
    // Draws the page instead of the plain item list.
    void (*Draw)() = nullptr;
    // The closing step after the items are counted.
    void (*Closing)() = nullptr;
    bool SkipsHelp = false;
};

void RegisterMenuPage(int32_t kind, const MenuPage& page, const MenuPageHooks& hooks = {});
// The row of a page kind; a kind outside the table gives an empty row.
MenuPage& GetMenuPage(int32_t kind);
const MenuPageHooks& GetMenuPageHooks(int32_t kind);

// An item type whose action the pages own (the types the framework itself does not act on).
using MenuItemAction = void (*)(MenuItem& item, int32_t action);
void RegisterMenuItemAction(int32_t type, MenuItemAction action);
// An item type that draws itself: returns the x after what it drew.
using MenuItemDrawer = int32_t (*)(MenuItem& item, int32_t index, int32_t y);
void RegisterMenuItemDrawer(int32_t type, MenuItemDrawer drawer);

// The pages' own code fills the table here (frontend/menu_pages.*).
void RegisterMenuPages();

// ---- Menu state ----

enum MenuStateValue : int32_t {
    kMenuStateFrontEnd = 0,
    kMenuStateInGame = 1,
    kMenuStateLeave = 2,
    kMenuStateStart = 3,
};
int32_t MenuState();
void SetMenuState(int32_t state);

// MenuFlags bits.
inline constexpr uint32_t kMenuFlagEditingText = 1u << 0;
inline constexpr uint32_t kMenuFlagTypingNumber = 1u << 1;
inline constexpr uint32_t kMenuFlagCapturingKey = 1u << 2;
inline constexpr uint32_t kMenuFlagFirstColumn = 1u << 3;

// The page state SetUpMenuPage resets.
struct MenuPageState {
    int32_t CurrentPage = kMenuPageMain;
    int32_t PreviousPage = kMenuPageMain;
    MenuItem* Items = nullptr;
    int32_t ItemCount = 0;
    int32_t Selection = 0;
    int32_t TotalHeight = 0;
    int32_t FontKind = 0;
    int32_t Cursor = 0;
    int32_t WidthLeft = 0;
    int32_t ScrollOffset = 0;  // 16.16, eased back to 0
    uint32_t MenuFlags = 0;
    bool Latch = true;
    int32_t KeyHoldTimer = 0;        // 16.16 seconds
    int32_t BackspaceHoldTimer = 0;  // 16.16 seconds
};
MenuPageState& GetMenuPageState();

// The key pages' binding blocks: the capture writes into the first or second column's block.
void SetMenuKeyBindingBlocks(uint8_t* firstColumn, uint8_t* secondColumn, int32_t size);

// ---- Pages and input ----

void SetUpMenuPage(int32_t kind);
// Per frame: services and draws the current page, then HandleMenuInput.
void DrawMenuPage();
void HandleMenuInput();
void ActivateMenuItem(int32_t action);
// Returns the x after the drawn text.
int32_t DrawMenuItem(MenuItem& item, int32_t index, int32_t y);
int32_t GetMenuItemHeight(const MenuItem& item);
// The plain item list of the current page.
void DrawMenuItemList();
// A window of 255 pixels of the current page's items around the selected one, from y 150.
void DrawScrolledMenuList();
void DrawMenuItemHelp();

// ---- The in-game menu ----

void OpenInGameMenu();
// Once a frame from the frame loop: while the in-game menu is open, dims the frame, draws the page and
// returns true.
bool UpdateInGameMenu();
bool IsInGameMenuOpen();

// After the menus: the special game mode's game speed and difficulty.
void ApplyMenuModeSettings();

// ---- Typed characters ----

void AddTypedMenuCharacter(char character);
void ClearTypedMenuCharacters();
void RewindTypedMenuCharacters();
// The next typed character, 0 when none is left.
char GetNextTypedMenuCharacter();
// Copies at most n characters of the clipboard's text into the buffer (n + 1 bytes) and ends it there.
void PasteClipboardText(char* buffer, int32_t n);
// The clipboard's text as the window layer hands it over (null: no text on the clipboard).
void SetMenuClipboardText(const char* text);

// ---- Description lines ----

inline constexpr int kMenuDescriptionLineCount = 5;
const char** MenuDescriptionLines();
void ClearMenuDescriptionLines();
void DrawMenuDescriptionLines(int32_t y, int32_t brightness);

// The page table, the page state, the typed characters and the menu state back to program start.
void ResetMenuFramework();

}  // namespace kov::frontend
