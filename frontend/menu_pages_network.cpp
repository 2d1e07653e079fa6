// The network pages: the connection types, the player name, finding and joining sessions (by address or
// from the address book), the host's and the skirmish set-up with their configurations, the character
// choice and the waiting client. They host and join through the session layer (net/session.h).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/address_book.h"
#include "frontend/level_names.h"
#include "frontend/menu_choices.h"
#include "frontend/menu_gfx.h"
#include "frontend/menu_pages.h"
#include "frontend/multiplayer_configs.h"
#include "frontend/multiplayer_levels.h"
#include "frontend/user_profiles.h"
#include "net/game_description.h"
#include "net/net_game_settings.h"
#include "net/network_game.h"
#include "net/online_launcher.h"
#include "net/session.h"
#include "render/display.h"
#include "shell/core/language.h"
#include "shell/win_main.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

// The text whose last five characters PatchProtocolLevelText overwrites with the current level.
constexpr int32_t kProtocolLevelText = 1392;
// The level the host and skirmish set-up pages show; the client page shows NetProtocolLevel from
// the settings instead.
constexpr int32_t kHostProtocolLevel = 4;

// Storage the menu rows point into. A MenuItem holds raw pointers, so strings and values must
// outlive the call that builds a page.
struct NetworkPages {
        // Shared by the session, address-book and configuration lists. Refilling it for one page
        // leaves the rows of the others pointing at old strings, so each of those pages rebuilds
        // its rows when it is entered.
        std::vector<std::string> names;           // the shown names of built lists
    // Pointers into the list MultiplayerLevelList returns, not copies. UpdateNetLevelChoice takes
    // them anew on each run, since the list changes with the game type.
    std::vector<const char*> levelNames;      // the level item's strings
    // The species, then the marine classes by the labels of their limits.
    int32_t characterNames[12] = {531, 532, 533, 576, 577, 578, 579, 580, 581, 582, 583, 584};
    int32_t sessionSelection = 0;
    int32_t joinProgress = 0;
};

// Built at the first call and kept at one address, which the registered rows rely on.
NetworkPages& State() {
    static NetworkPages state;
    return state;
}

net::NetGameSettings& Net() {
    return net::GetNetGameSettings();
}

// A missing text becomes an empty string, because a std::string must not be built from a null
// pointer.
std::string Text(int32_t id) {
    const char* text = shell::GetTextString(id);
    return text ? text : "";
}

MenuItem Item(int32_t type, int32_t label, int32_t limit = 0, int32_t help = 0) {
    return MakeMenuItem(type, label, limit, help);
}
MenuItem Value(int32_t type, int32_t label, int32_t* value, int32_t limit, int32_t names, int32_t help = 0) {
    return MakeMenuValueItem(type, label, value, limit, names, help);
}
MenuItem TextField(int32_t label, char* text, int32_t limit, int32_t help) {
    return MakeMenuTextItem(label, text, limit, help);
}
// A number row carries its unit in the names argument and its zero argument in Low. Other rows use
// Low differently: a connection row keeps its provider there, and the send-rate row the number 15.
MenuItem Number(int32_t label, int32_t* value, int32_t limit, int32_t unit, int32_t zero, int32_t help) {
    MenuItem item = Value(kMenuItemNumber, label, value, limit, unit, help);
    item.Low = zero;
    return item;
}

void Page(int32_t kind, int32_t title, bool large, int32_t back, std::vector<MenuItem> items,
          const MenuPageHooks& hooks = {}) {
    RegisterPageItems(kind, title, large, back, std::move(items), hooks);
}

// True for a lobby launch as host and as joiner alike; EnterConnections tells the two apart.
bool Lobby() {
    return shell::LobbyLaunch() != shell::kNotLobbyLaunched;
}

// Condition of the extended rows on the host's page: 1 while taggedSession is 0, otherwise 0. It
// is asked through a function pointer, so the rows follow the setting without being rebuilt.
int32_t UnlessTagged() {
    return net::GetNetGameSettings().taggedSession ? 0 : 1;
}
// The same condition for the client's rows, which depends on the protocol level instead: level 3
// gives 1, level 4 gives 0.
int32_t UnlessProtocolFour() {
    return net::GetNetGameSettings().NetProtocolLevel < 4 ? 1 : 0;
}

// The player's name as the pages edit it follows the live one both ways.
void TakePlayerName() {
    // Copies at most 12 characters into the 13-byte field. The last byte is not written here and
    // keeps the zero it was initialised with, which ends a full-length name.
    std::strncpy(GetMenuPageValues().playerName, world::LiveProfileSettings().NetworkName.c_str(),
                 sizeof GetMenuPageValues().playerName - 1);
}
// Writes the field back whenever the page is serviced, so an edited name needs no separate
// confirming step.
void ServicePlayerName() {
    world::LiveProfileSettings().NetworkName = GetMenuPageValues().playerName;
}

// Rewrites the end of the string in place. The number is left-aligned and padded to five
// characters, so level 4 becomes "4" and four spaces. The length stays the same, and a later call
// overwrites exactly the same five characters. A text that is missing or shorter than five
// characters is left alone.
void PatchProtocolLevelText(int32_t level) {
    char* text = shell::GetTextString(kProtocolLevelText);
    if (!text) return;
    const size_t length = std::strlen(text);
    if (length < 5) return;
    char number[16];
    std::snprintf(number, sizeof number, "%-5ld", static_cast<long>(level));
    std::memcpy(text + length - 5, number, 5);
}

// The rows of the host's page edit the stored values; this derives the ones in effect. An untagged
// session gets zeros, while the stored values survive and return when the session is tagged again.
void TakeExtendedNetOptions() {
    net::NetGameSettings& s = Net();
    if (s.taggedSession == 1) {
        s.marineClassLimit9 = s.storedClassLimit9;
        s.weaponAllowed12 = s.storedWeaponAllowed12;
        s.reservedOption = s.storedReservedOption;
    } else {
        s.marineClassLimit9 = 0;
        s.weaponAllowed12 = 0;
        s.reservedOption = 0;
    }
}
// The skirmish variant takes the stored values whatever taggedSession says, since its page has no
// row for that setting.
void CopyExtendedNetOptions() {
    net::NetGameSettings& s = Net();
    s.marineClassLimit9 = s.storedClassLimit9;
    s.weaponAllowed12 = s.storedWeaponAllowed12;
    s.reservedOption = s.storedReservedOption;
}
// Leaving a set-up page by a link takes its extended options along.
void TakeOptionsFromSetup() {
    // PreviousPage must still name the page being left when an entry hook runs. Coming from any
    // page other than the two set-up pages leaves the options as they are.
    const int32_t previous = GetMenuPageState().PreviousPage;
    if (previous == kPageHostSetup) TakeExtendedNetOptions();
    if (previous == kPageSkirmishSetup) CopyExtendedNetOptions();
}

// Loads the configuration HostAction saves under the same name. The description is cleared
// afterwards because HostAction fills it with that name, and it would otherwise turn up as the
// description of the next configuration saved.
void ReloadLastGameConfig() {
    LoadMultiplayerConfig(Text(kLastGameConfigText));
    SetupDescription()[0] = 0;
}

// The level item of the set-up pages follows the game type's list.
void UpdateNetLevelChoice() {
    NetworkPages& st = State();
    net::NetGameSettings& s = Net();
    const int32_t page = GetMenuPageState().CurrentPage;
    // Must come before the list is fetched: a skirmish is always cooperative, even if the loaded
    // configuration held another game type.
    if (page == kPageSkirmishSetup) s.gameType = kCoopGameType;
    const std::vector<std::string>& list = MultiplayerLevelList(s.gameType);
    st.levelNames.clear();
    for (const std::string& name : list) st.levelNames.push_back(name.c_str());
    const int32_t count = static_cast<int32_t>(list.size());
    // Wraps the level into the list from either side, as a shorter list may follow a change of
    // game type. With 10 levels, 12 becomes 2 and -1 becomes 9. An empty list is skipped, which
    // also avoids a division by zero.
    if (count > 0) s.levelNumber = ((s.levelNumber % count) + count) % count;
    // Rows are recognised by the address of the value they edit, not by position, so the same loop
    // serves the host, client and skirmish pages with their different row orders.
    for (MenuItem& item : PageItems(page)) {
        if (item.Value == &s.levelNumber) {
            item.NameStrings = st.levelNames.data();
            item.Limit = count - 1;
        }
        if (item.Value == &s.gameType) item.Help = GameTypeHelpText(s.gameType);
    }
    // Copied on each run so that the custom level name in the set-up always belongs to the level
    // and game type now chosen.
    std::strncpy(SetupCustomLevelName(), GetCustomLevelName(s.levelNumber, s.gameType).c_str(),
                 kConfigCustomLevelSize - 1);
}

// levelNumber is an index into the list of the current game type, so the same number means
// different levels for a cooperative and another game. The type must be final before this is
// called.
void SelectChosenLevel() {
    const net::NetGameSettings& s = Net();
    if (s.gameType == kCoopGameType)
        SelectCoopLevel(s.levelNumber);
    else
        SelectMultiplayerLevel(s.levelNumber);
}

void SetSummaryLines() {
    // Static because MenuDescriptionLines keeps plain pointers that are used after this returns.
    // Each call replaces the strings and then sets all the pointers again.
    static std::array<std::string, kMenuDescriptionLineCount> lines;
    lines = BuildNetGameSummaryLines();
    const char** shown = MenuDescriptionLines();
    for (int i = 0; i < kMenuDescriptionLineCount; ++i) shown[i] = lines[static_cast<size_t>(i)].c_str();
}

// ---- Entry actions ----

int32_t EnterPlayerPage(int32_t kind) {
    // The live name is fetched before the page shows, so the field starts with it. An entry hook
    // returns the page to show: its own kind, or another one to redirect, as EnterHostSetup does.
    TakePlayerName();
    return kind;
}

// The skirmish flag set here is what makes EnterHostSetup redirect to the skirmish page, because
// the link on this page leads to kPageHostSetup. EnterConnections clears it again.
int32_t EnterSkirmishPlayer(int32_t kind) {
    Net().skirmish = 1;
    ReloadLastGameConfig();
    TakePlayerName();
    return kind;
}

// Clears the entry name so that EnterSessions does not save the address under a name typed
// earlier. The address starts from the one the program was given, or empty. Only TCP/IP has a
// choice of how to join, so other connections go straight to the sessions.
int32_t EnterJoinKind(int32_t kind) {
    GetMenuPageValues().addressBookName[0] = 0;
    const char* address = shell::JoinAddress();
    std::strncpy(MenuJoinAddress(), address ? address : "", kJoinAddressField - 1);
    return GetMenuPageValues().connectionType == net::kProviderTcpIp ? kind : kPageSessions;
}

// Builds one row for each listed session, in list order; SessionAction depends on that order to
// turn a row back into a session index.
void BuildSessionList() {
    NetworkPages& st = State();
    std::vector<MenuItem> items;
    const net::SessionListEntry* sessions = net::SessionList();
    const int32_t count = std::min<int32_t>(net::SessionCount(), static_cast<int32_t>(net::kMaxListedSessions));
    st.names.clear();
    // All names are stored before any row takes a pointer. Short strings keep their characters
    // inside the string object, so a vector that grew later would move them and leave earlier rows
    // dangling. strnlen bounds the read if a text fills its whole field.
    for (int32_t i = 0; i < count; ++i) st.names.emplace_back(sessions[i].text, strnlen(sessions[i].text, net::kSessionTextSize));
    for (int32_t i = 0; i < count; ++i) {
        MenuItem item = Item(kMenuItemSession, 0, kPageJoining, 562);
        item.Text = st.names[static_cast<size_t>(i)].data();
        items.push_back(item);
    }
    // Without TCP/IP the way back must skip kPageJoinKind, whose entry hook would redirect
    // straight to this page again.
    const int32_t back = GetMenuPageValues().connectionType == net::kProviderTcpIp ? kPageJoinKind : kPageNetPlayer;
    // An empty list still gets one row to select, a link leading back.
    if (items.empty()) items.push_back(Item(kMenuItemLink, 563, back, 564));
    GetMenuPage(kPageSessions).BackPage = back;
    SetPageItems(kPageSessions, items);
}

int32_t EnterSessions(int32_t kind) {
    // ServiceSessions enters this page again to rebuild its rows. Only an arrival from another
    // page saves the address and starts a search; repeating that on every refresh would restart
    // the search.
    if (GetMenuPageState().PreviousPage != kPageSessions) {
        SaveIPAddress(GetMenuPageValues().addressBookName, MenuJoinAddress());
        net::SetNetJoinAddress(MenuJoinAddress());
        net::FindNetworkSessions();
    }
    BuildSessionList();
    return kind;
}

void ServiceSessions() {
    // The selection is held in a local across SetUpMenuPage and written back afterwards, so that
    // rebuilding the rows does not lose the highlighted session.
    int32_t selection = GetMenuPageState().Selection;
    if (net::RefreshSessionList(selection)) {
        SetUpMenuPage(kPageSessions);
        GetMenuPageState().Selection = selection;
    }
}

int32_t EnterJoinAddress(int32_t kind) {
    GetMenuPageValues().addressBookName[0] = 0;
    const bool any = ScanIPAddressBook();
    std::vector<MenuItem>& items = PageItems(kind);
    // The address-book link goes while the book is empty.
    if (items.size() >= 2) items[items.size() - 2].Type = any ? kMenuItemLink : kMenuItemEnd;
    return kind;
}

// A page of one item per name, each showing its name.
void SetNamedItems(int32_t kind, const std::vector<std::string>& names, int32_t type, int32_t target, int32_t help) {
    // The names are copied into the page state first, because the rows point at the strings and
    // the caller's list may be a temporary. The target page goes into each row's Limit, where the
    // item actions read it.
    NetworkPages& st = State();
    st.names = names;
    std::vector<MenuItem> items;
    for (std::string& name : st.names) {
        MenuItem item = Item(type, 0, target, help);
        item.Text = name.data();
        items.push_back(item);
    }
    SetPageItems(kind, items);
}

int32_t EnterAddressBook(int32_t kind) {
    ScanIPAddressBook();
    SetNamedItems(kind, AddressBookNames(), kMenuItemAddress, kPageSessions, 551);
    return kind;
}

int32_t EnterConnections(int32_t kind) {
    // Cleared before any redirect, so that a lobby launch also reaches the network set-up and not
    // the skirmish one.
    Net().skirmish = 0;
    ReloadLastGameConfig();
    const int32_t lobby = shell::LobbyLaunch();
    if (lobby == shell::kLobbyLaunchedHost) return kPageLobbyHost;
    if (lobby == shell::kLobbyLaunchedJoiner) return kPageLobbyJoiner;
    net::DetectNetworkProviders();
    const int32_t present = Net().providersPresent;
    std::vector<MenuItem> items;
    struct Provider {
        int32_t bit, label, value;
    };
    // Each entry pairs a bit of providersPresent with a label and the provider's value. Only
    // detected providers get a row, in the order written here.
    for (const Provider& p : {Provider{net::kProviderTcpIpPresent, 552, net::kProviderTcpIp},
                              Provider{net::kProviderIpxPresent, 553, net::kProviderIpx},
                              Provider{net::kProviderModemPresent, 555, net::kProviderModem},
                              Provider{net::kProviderSerialPresent, 554, net::kProviderSerial}}) {
        if (!(present & p.bit)) continue;
        MenuItem item = Item(kMenuItemConnection, p.label, kPageNetPlayer, 556);
        // Low carries the provider to ConnectionAction, which reads nothing else from the row.
        item.Low = p.value;
        items.push_back(item);
    }
    // Added whatever was detected, so the page has at least one row.
    MenuItem online = Item(kMenuItemConnection, 1278, kPageNetPlayer, 0);
    online.Low = net::kProviderOnlinePlayService;
    items.push_back(online);
    SetPageItems(kind, items);
    return kind;
}

int32_t EnterHostSetup(int32_t kind) {
    // Reached from the network player, lobby host and skirmish player pages, so the way back is
    // set on each entry. The lobby test comes first and wins over the skirmish flag. The redirect
    // skips the text patch because EnterSkirmishSetup does its own.
    if (Lobby()) {
        GetMenuPage(kind).BackPage = kPageLobbyHost;
    } else if (Net().skirmish) {
        return kPageSkirmishSetup;
    } else {
        GetMenuPage(kind).BackPage = kPageNetPlayer;
    }
    PatchProtocolLevelText(kHostProtocolLevel);
    return kind;
}

int32_t EnterSkirmishSetup(int32_t kind) {
    PatchProtocolLevelText(kHostProtocolLevel);
    return kind;
}

int32_t EnterClientSetup(int32_t kind) {
    // The page is registered with one fixed way back, which would be wrong for a lobby joiner, so
    // it is set again on each entry.
    GetMenuPage(kind).BackPage = Lobby() ? kPageLobbyJoiner : kPageNetPlayer;
    PatchProtocolLevelText(Net().NetProtocolLevel);
    return kind;
}

// The extended options are settled here, before HostAction on this page can save the configuration
// and start the session.
int32_t EnterCharacter(int32_t kind) {
    TakeOptionsFromSetup();
    return kind;
}

int32_t EnterSaveConfig(int32_t kind) {
    TakeOptionsFromSetup();
    MenuPageState& p = GetMenuPageState();
    // Opens the page with the name field already being edited and the cursor behind the last
    // character. A name kept from an earlier visit is continued: with "duel" the cursor stands at
    // 4.
    p.MenuFlags |= kMenuFlagEditingText;
    p.Cursor = static_cast<int32_t>(std::strlen(GetMenuPageValues().configName));
    return kind;
}

int32_t EnterConfigs(int32_t kind) {
    TakeOptionsFromSetup();
    // With no configurations there is nothing to list, so the set-up page is shown instead; in a
    // skirmish EnterHostSetup passes that on to the skirmish page. This also ends the visit after
    // the last configuration has been deleted.
    if (!ScanMultiplayerConfigs()) return kPageHostSetup;
    SetNamedItems(kind, MultiplayerConfigShownNames(), kMenuItemConfiguration, kPageHostSetup, 1331);
    return kind;
}

// Escaping drops the edits made on the set-up page by loading the last hosted game's configuration
// over them.
void EscapeSetup() {
    ReloadLastGameConfig();
}

void EscapeClientSetup() {
    // The leaving message must be queued and sent while the player and session still exist; after
    // the calls below it could not go out. A lobby launch removes only the local player, other
    // joins close the session.
    net::AddNetMsg_PlayerLeaving();
    net::SendNetworkMessages();
    if (Lobby()) {
        net::DestroyNetworkPlayer(net::LocalNetPlayerId());
    } else {
        net::CloseNetworkSession();
    }
}

// Serves the host and skirmish pages. The level row is brought up to date on each run, so a new
// game type shows its own levels at once.
void ServiceSetup() {
    // The host hears who joins and tells them the set-up every frame.
    if (world::GameState().NetworkMode == world::kNetworkModeHost) {
        net::ReadNetworkMessages();
        net::SendNetworkMessages();
    }
    UpdateNetLevelChoice();
}

void DrawScrolledSetup() {
    DrawScrolledMenuList();
}

void DrawConfigs() {
    DrawScrolledMenuList();
    // The selection is also the configuration's index, as the rows are built in the order of the
    // shown names. A configuration without a description draws only the list.
    const char* description = GetMultiplayerConfigDescription(GetMenuPageState().Selection);
    if (description)
        DrawMenuTextWrapped(description, 30, 0, render::ScreenWidth() - 30, 60, kMenuBrightnessFull, nullptr, nullptr);
}

void ServiceClient() {
    // Reading comes first because a message can change NetworkMode, which is tested next. The
    // early return matters: nothing may be queued or sent once the session is closed. This hook
    // serves both the client set-up and the client character page, so contact with the host
    // continues on either.
    net::ReadNetworkMessages();
    // This machine became the session's host while waiting: that game is not one it set up.
    if (world::GameState().NetworkMode == world::kNetworkModeHost) {
        net::CloseNetworkSession();
        SetUpMenuPage(kPageMain);
        return;
    }
    // The joiner's choices go to the host while the page is shown.
    net::AddNetMsg_PlayerDescription();
    net::SendNetworkMessages();
    UpdateNetLevelChoice();
}

void ServiceJoining() {
    // A lobby launch has no session list to pick from, so the join itself is driven from here.
    // Otherwise SessionAction has already begun it and this only polls. Any result other than the
    // two tested leaves the page up for another try.
    const int32_t result = Lobby() ? net::JoinLobbySession(GetMenuPageValues().playerName)
                                   : net::PollJoinedNetworkSession();
    if (result == net::kJoinCancelled) SetUpMenuPage(Lobby() ? kPageLobbyJoiner : kPageNetPlayer);
    else if (result == net::kJoinDescriptionArrived) SetUpMenuPage(kPageClientSetup);
}

void ServicePlayerPage() {
    ServicePlayerName();
}

// Keeps deletingConfig in step with the highlighted row, so the delete page has the right index
// however it is reached.
void ServiceConfigs() {
    GetMenuPageValues().deletingConfig = GetMenuPageState().Selection;
}

// ---- Item actions ----

void HostAction(MenuItem&, int32_t action) {
    if (action != kMenuActionSelect) return;
    // The set-up is saved under the last-game name before hosting is tried, so
    // ReloadLastGameConfig can restore it even if hosting fails.
    const std::string lastGame = Text(kLastGameConfigText);
    std::strncpy(SetupDescription(), lastGame.c_str(), kConfigDescriptionSize - 1);
    SaveMultiplayerConfig(lastGame);
    world::GameState().Difficulty = 1;
    // The host plays the character chosen: the species, or a marine of a class.
    const int32_t character = GetMenuPageValues().characterChoice;
    // Choices 1 and 2 are species numbers themselves. Choice 0 and the class entries 3 to 11 all
    // play as a marine: 5 gives kSpeciesMarine, while the 5 itself still goes to
    // HostNetworkSession as the character.
    world::GameState().Species = character == 1 || character == 2 ? character : world::kSpeciesMarine;
    const net::NetGameSettings& s = Net();
    // On failure the menu state is untouched and the player stays on the character page. The game
    // start and the level selection must therefore follow this call.
    if (!net::HostNetworkSession(GetMenuPageValues().playerName, SetupSessionName(), GetMenuPageValues().characterChoice,
                                 s.gameType, s.levelNumber))
        return;
    SetMenuState(kMenuStateStart);
    SelectChosenLevel();
    SetSummaryLines();
}

void WaitingClientAction(MenuItem&, int32_t action) {
    // The session was joined before this page could be reached, so no network call is needed; the
    // level comes from the game type and number in the shared settings.
    if (action != kMenuActionSelect) return;
    SetMenuState(kMenuStateStart);
    SelectChosenLevel();
    SetSummaryLines();
}

void SessionAction(MenuItem& item, int32_t action) {
    if (action != kMenuActionSelect) return;
    const MenuPageState& p = GetMenuPageState();
    // The row's position is its session index, which requires that item lies inside p.Items. The
    // upper check covers the link shown for an empty list: it is row 0 while the count is 0.
    const int32_t n = static_cast<int32_t>(&item - p.Items);
    if (n < 0 || n >= net::SessionCount()) return;
    // The shown player counts "(%d/%d)" are not part of the name.
    char* name = SetupSessionName();
    std::memset(name, 0, kSessionNameSize);
    const char* text = net::SessionList()[n].text;
    // Copies at most one byte less than the field, so the cleared last byte ends the name.
    std::memcpy(name, text, std::min(strnlen(text, net::kSessionTextSize), kSessionNameSize - 1));
    // Cutting at the last parenthesis keeps earlier ones that belong to the name: "Duel (fast)
    // (2/8)" becomes "Duel (fast) ", with the space before the counts left in.
    if (char* open = std::strrchr(name, '(')) *open = 0;
    // If the join cannot be started, the session list stays up.
    if (net::JoinNetworkSession(n, GetMenuPageValues().playerName)) SetUpMenuPage(kPageJoining);
}

void ConnectionAction(MenuItem& item, int32_t action) {
    if (action != kMenuActionSelect) return;
    // connectionType steers these pages, for example whether the address pages are offered, while
    // providerChoice below is the network layer's setting. The online service returns before that
    // one is written.
    GetMenuPageValues().connectionType = item.Low;
    if (item.Low == net::kProviderOnlinePlayService) {
        // The service starts the game again itself, through a lobby launch: this run ends.
        net::LaunchOnlinePlayService();
        SetMenuState(kMenuStateLeave);
        return;
    }
    Net().providerChoice = item.Low;
    SetUpMenuPage(kPageNetPlayer);
}

void ConfigurationAction(MenuItem& item, int32_t action) {
    const MenuPageState& p = GetMenuPageState();
    const int32_t n = static_cast<int32_t>(&item - p.Items);
    // A negative action on a row asks to delete it. The index is kept in deletingConfig because
    // the delete page has its own rows and no longer knows which one was meant.
    if (action < 0) {
        GetMenuPageValues().deletingConfig = n;
        SetUpMenuPage(kPageDeleteConfig);
        return;
    }
    if (action != kMenuActionSelect) return;
    LoadMultiplayerConfigByIndex(n);
    SetUpMenuPage(kPageHostSetup);
}

void SaveConfigurationAction(MenuItem& item, int32_t action) {
    if (action != kMenuActionSelect) return;
    // An empty name saves nothing but still leaves the page. Limit holds the target page,
    // kPageHostSetup, which redirects to the skirmish page during a skirmish.
    if (GetMenuPageValues().configName[0]) SaveMultiplayerConfig(GetMenuPageValues().configName);
    SetUpMenuPage(item.Limit);
}

void DeleteConfigurationAction(MenuItem&, int32_t action) {
    if (action != kMenuActionSelect) return;
    DeleteMultiplayerConfig(GetMenuPageValues().deletingConfig);
    // Entering the list again rescans the configurations, so the deleted row disappears and the
    // indices match again.
    SetUpMenuPage(kPageConfigs);
}

// The settings are reset in place, so rows pointing at their fields show the defaults without
// being rebuilt.
void NetDefaultsAction(MenuItem&, int32_t) {
    net::SetDefaultNetGameSettings();
}

void AddressAction(MenuItem& item, int32_t action) {
    if (action != kMenuActionSelect || !item.Text) return;
    // Must precede the page change, since EnterSessions uses the join address as soon as it is
    // entered.
    LoadIPAddress(item.Text);
    SetUpMenuPage(item.Limit);
}

// Selecting the row needs no work: the choice is edited through the row's value pointer and read
// when the game is hosted.
void CharacterAction(MenuItem&, int32_t) {}

// Sessions, configurations and address-book entries show their own text.
int32_t DrawOwnText(MenuItem& item, int32_t, int32_t y) {
    // These rows are made with label 0, so their text comes from the item itself. The page's font
    // kind picks the large or small font.
    const MenuPageState& p = GetMenuPageState();
    const char* text = item.Text ? item.Text : "";
    const int32_t x = render::ScreenWidth() / 2;
    return p.FontKind ? DrawMenuTextLarge(text, x, y, item.Brightness, kMenuAlignCentre)
                      : DrawMenuTextSmall(text, x, y, item.Brightness, kMenuAlignCentre);
}

// The host's set-up items from the game type on, shared by the host and client pages.
std::vector<MenuItem> SetupItems(bool shown) {
    // One builder keeps both pages' rows in the same order with the same limits. With shown false
    // the rows can be edited; with true they take the display-only types or ReadOnly. All point
    // straight at the settings, so values that change there appear without a rebuild.
    net::NetGameSettings& s = Net();
    std::vector<MenuItem> items;
    auto choice = [&](int32_t label, int32_t* value, int32_t limit, int32_t names, int32_t help) {
        items.push_back(Value(shown ? kMenuItemChoiceShown : kMenuItemChoice, label, value, limit, names, help));
    };
    auto number = [&](int32_t label, int32_t* value, int32_t limit, int32_t unit, int32_t zero, int32_t help) {
        MenuItem item = Number(label, value, limit, unit, zero, help);
        if (shown) item.Type = kMenuItemNumberShown;
        items.push_back(item);
    };
    choice(566, &s.gameType, net::kHighestGameType, 567, 648);
    // The limit is only a starting value; UpdateNetLevelChoice replaces it, and supplies the
    // strings, from the game type's list.
    MenuItem level = Value(shown ? kMenuItemStringChoiceShown : kMenuItemStringChoice, 565, &s.levelNumber,
                           kMultiplayerLevelCount - 1, 0, 654);
    items.push_back(level);
    choice(616, &s.gameSpeed, net::kHighestGameSpeed, 617, 655);
    number(604, &s.scoreLimit, 1000000, 626, 605, 656);
    number(606, &s.timeLimit, 255, 628, 607, 657);
    number(608, &s.invulnerableTime, 255, 627, 0, 658);
    number(574, &s.maxZharkrin, 8, 0, 0, 659);
    number(573, &s.maxVrask, 8, 0, 0, 659);
    number(575, &s.maxMarines, 8, 0, 0, 659);
    for (int i = 0; i < 9; ++i) number(576 + i, &s.marineClassLimit[i], 8, 0, 0, 660);
    // The host edits the stored limit, which takes effect on leaving the page. The client sees the
    // value in effect, so the two pages must point at different fields.
    MenuItem class9 = Value(kMenuItemConditionalNumber, 1399, shown ? &s.marineClassLimit9 : &s.storedClassLimit9, 8, 0, 1400);
    class9.Condition = shown ? UnlessProtocolFour : UnlessTagged;
    class9.UnavailableText = 1403;
    class9.ReadOnly = shown;
    items.push_back(class9);
    // Rows follow the label order, not the array order: labels 585 to 589 are entries 0 to 4, 590
    // and 591 are 10 and 11, then comes entry 12, and 592 to 596 are 5 to 9.
    for (int i = 0; i < 5; ++i) choice(585 + i, &s.weaponAllowed[i], 1, 1011, 661);
    choice(590, &s.weaponAllowed[10], 1, 1011, 661);
    choice(591, &s.weaponAllowed[11], 1, 1011, 661);
    MenuItem weapon12 = Value(kMenuItemConditionalChoice, 1401, shown ? &s.weaponAllowed12 : &s.storedWeaponAllowed12, 1, 1011, 1402);
    weapon12.Condition = shown ? UnlessProtocolFour : UnlessTagged;
    weapon12.UnavailableText = 1403;
    weapon12.ReadOnly = shown;
    items.push_back(weapon12);
    for (int i = 0; i < 5; ++i) choice(592 + i, &s.weaponAllowed[5 + i], 1, 1011, 662);
    choice(597, &s.useSkillFactor, 1, 1011, 663);
    choice(598, &s.useSpeciesKillValues, 1, 1011, 664);
    // Labels 600, 601 and 602 belong to species 2, 0 and 1. A plain loop over the index would put
    // the values under the wrong names.
    number(599, &s.baseKillValue, 255, 626, 0, 665);
    number(600, &s.killValueBySpecies[2], 255, 626, 0, 666);
    number(601, &s.killValueBySpecies[0], 255, 626, 0, 667);
    number(602, &s.killValueBySpecies[1], 255, 626, 0, 668);
    for (int i = 0; i < 3; ++i) number(634 + i, &s.npcKillValue[i], 255, 626, 0, 669);
    number(609, &s.lives, 255, 0, 610, 670);
    choice(611, &s.sharedLives, 1, 1011, 671);
    number(612, &s.pickupRespawnScore, 1000000, 626, 613, 672);
    number(614, &s.pickupRespawnTime, 255, 627, 615, 673);
    // The order of this array ties each setting to its texts: entry 2, fallingDamage, gets label
    // 623 and help 676. Reordering it would mislabel the rows.
    int32_t* fiveOptions[] = {&s.breakableLights, &s.noFriendlyFire, &s.fallingDamage, &s.weaponOption, &s.startKitOption};
    for (int i = 0; i < 5; ++i) choice(621 + i, fiveOptions[i], 1, 1011, 674 + i);
    choice(603, &s.networkDecals, 1, 1011, 1412);
    MenuItem rate = Value(kMenuItemSteppedNumber, 1413, &s.sendRate, 127, 0, 1414);
    rate.Low = 15;
    rate.Step = 1;
    rate.Condition = shown ? UnlessProtocolFour : UnlessTagged;
    rate.UnavailableText = 1403;
    rate.ReadOnly = shown;
    items.push_back(rate);
    MenuItem limit = Value(kMenuItemConditionalChoice, 1415, &s.limitSendRate, 1, 1011, 1416);
    limit.Condition = shown ? UnlessProtocolFour : UnlessTagged;
    limit.UnavailableText = 1403;
    limit.ReadOnly = shown;
    items.push_back(limit);
    return items;
}

// A shorter set of rows for a skirmish. There is no game type, as UpdateNetLevelChoice forces the
// cooperative one, and there are no species or class limits.
std::vector<MenuItem> SkirmishItems() {
    net::NetGameSettings& s = Net();
    std::vector<MenuItem> items = {Item(kMenuItemNetDefaults, 755, 0, 756), Item(kMenuItemLink, 632, kPageConfigs, 633),
                                   Item(kMenuItemLink, 630, kPageSaveConfig, 631),
                                   Item(kMenuItemLink, 520, kPageHostCharacter, 521)};
    items.push_back(Value(kMenuItemStringChoice, 565, &s.levelNumber, kCoopLevelCount - 1, 0, 654));
    items.push_back(Value(kMenuItemChoice, 616, &s.gameSpeed, net::kHighestGameSpeed, 617, 655));
    items.push_back(Number(604, &s.scoreLimit, 1000000, 626, 605, 656));
    items.push_back(Number(606, &s.timeLimit, 255, 628, 607, 657));
    items.push_back(Number(608, &s.invulnerableTime, 255, 627, 0, 658));
    for (int i = 0; i < 5; ++i) items.push_back(Value(kMenuItemChoice, 585 + i, &s.weaponAllowed[i], 1, 1011, 661));
    items.push_back(Value(kMenuItemChoice, 590, &s.weaponAllowed[10], 1, 1011, 661));
    items.push_back(Value(kMenuItemChoice, 591, &s.weaponAllowed[11], 1, 1011, 661));
    // An unconditional row, unlike on the host's page, because CopyExtendedNetOptions applies the
    // stored value without asking for a tagged session.
    items.push_back(Value(kMenuItemChoice, 1401, &s.storedWeaponAllowed12, 1, 1011, 1402));
    for (int i = 0; i < 5; ++i) items.push_back(Value(kMenuItemChoice, 592 + i, &s.weaponAllowed[5 + i], 1, 1011, 662));
    items.push_back(Number(599, &s.baseKillValue, 255, 626, 0, 665));
    for (int i = 0; i < 3; ++i) items.push_back(Number(634 + i, &s.npcKillValue[i], 255, 626, 0, 669));
    items.push_back(Number(609, &s.lives, 255, 0, 610, 670));
    items.push_back(Number(612, &s.pickupRespawnScore, 1000000, 626, 613, 672));
    items.push_back(Number(614, &s.pickupRespawnTime, 255, 627, 615, 673));
    // Written out singly because label 622, noFriendlyFire, is left out here; a loop from 621 to
    // 625 would bring it in.
    items.push_back(Value(kMenuItemChoice, 621, &s.breakableLights, 1, 1011, 674));
    items.push_back(Value(kMenuItemChoice, 623, &s.fallingDamage, 1, 1011, 676));
    items.push_back(Value(kMenuItemChoice, 624, &s.weaponOption, 1, 1011, 677));
    items.push_back(Value(kMenuItemChoice, 625, &s.startKitOption, 1, 1011, 678));
    return items;
}

}  // namespace

// The pages registered with an empty list (sessions, address book, connections, configurations)
// get their rows from their entry hooks, because their contents are known only at that time.
void RegisterNetworkMenuPages() {
    NetworkPages& st = State();
    MenuPageValues& v = GetMenuPageValues();
    const MenuPageHooks player{.Entry = EnterPlayerPage, .Service = ServicePlayerPage};
    Page(kPageNetPlayer, 457, true, kPageConnections,
         {TextField(542, v.playerName, 12, 543), Item(kMenuItemLink, 523, kPageHostSetup, 524),
          Item(kMenuItemLink, 525, kPageJoinKind, 526)},
         player);
    Page(kPageLobbyHost, 457, true, kPageMain,
         {TextField(542, v.playerName, 12, 543), Item(kMenuItemLink, 527, kPageHostSetup, 528)}, player);
    Page(kPageLobbyJoiner, 457, true, kPageMain,
         {TextField(542, v.playerName, 12, 543), Item(kMenuItemJoinGame, 527, kPageJoining, 528)}, player);
    // The link names kPageHostSetup although this is the skirmish path; the flag set on entry
    // turns it to kPageSkirmishSetup.
    Page(kPageSkirmishPlayer, 459, true, kPageMain,
         {TextField(542, v.playerName, 12, 543), Item(kMenuItemLink, 527, kPageHostSetup, 528)},
         {.Entry = EnterSkirmishPlayer, .Service = ServicePlayerPage});
    Page(kPageJoinKind, 525, true, kPageNetPlayer,
         {Item(kMenuItemLink, 545, kPageSessions, 546), Item(kMenuItemLink, 547, kPageJoinAddress, 548)},
         {.Entry = EnterJoinKind});
    Page(kPageSessions, 561, true, kPageJoinKind, {}, {.Entry = EnterSessions, .Service = ServiceSessions});
    // The address-book link must stay the last row, as EnterJoinAddress finds it by counting from
    // the end.
    Page(kPageJoinAddress, 547, true, kPageJoinKind,
         {TextField(549, MenuJoinAddress(), 15, 679), TextField(1224, v.addressBookName, 20, 681),
          Item(kMenuItemLink, 559, kPageSessions, 560), Item(kMenuItemLink, 550, kPageAddressBook, 680)},
         {.Entry = EnterJoinAddress});
    Page(kPageAddressBook, 550, true, kPageJoinAddress, {}, {.Entry = EnterAddressBook, .Draw = DrawScrolledSetup});
    Page(kPageConnections, 457, true, kPageMain, {}, {.Entry = EnterConnections});

    std::vector<MenuItem> host = {Item(kMenuItemNetDefaults, 755, 0, 756), Item(kMenuItemLink, 632, kPageConfigs, 633),
                                  Item(kMenuItemLink, 630, kPageSaveConfig, 631),
                                  Item(kMenuItemLink, 520, kPageHostCharacter, 521),
                                  TextField(544, SetupSessionName(), static_cast<int32_t>(kSessionNameLength), 647),
                                  Value(kMenuItemChoice, 1389, &Net().taggedSession, 1, 1391, 1390)};
    const std::vector<MenuItem> setup = SetupItems(false);
    host.insert(host.end(), setup.begin(), setup.end());
    Page(kPageHostSetup, 629, false, kPageNetPlayer, host,
         {.Entry = EnterHostSetup, .Escape = EscapeSetup, .Service = ServiceSetup, .Draw = DrawScrolledSetup});
    std::vector<MenuItem> client = {Item(kMenuItemLink, 520, kPageClientCharacter)};
    const std::vector<MenuItem> shown = SetupItems(true);
    client.insert(client.end(), shown.begin(), shown.end());
    Page(kPageClientSetup, 629, false, kPageNetPlayer, client,
         {.Entry = EnterClientSetup, .Escape = EscapeClientSetup, .Service = ServiceClient, .Draw = DrawScrolledSetup});
    Page(kPageSkirmishSetup, 459, false, kPageSkirmishPlayer, SkirmishItems(),
         {.Entry = EnterSkirmishSetup, .Escape = EscapeSetup, .Service = ServiceSetup, .Draw = DrawScrolledSetup});

    // The limit 11 is the last index of the 12 character names. Both character pages get a copy of
    // this row, and both copies edit the same choice.
    MenuItem character = Value(kMenuItemCharacterChoice, 529, &v.characterChoice, 11, 0, 530);
    character.NameIds = st.characterNames;
    Page(kPageHostCharacter, 523, true, kPageHostSetup, {character, Item(kMenuItemHostGame, 520, 0, 522)},
         {.Entry = EnterCharacter});
    Page(kPageClientCharacter, 525, true, kPageClientSetup, {character, Item(kMenuItemWaitingClient, 520, 0, 522)},
         {.Service = ServiceClient});
    MenuItem description = Item(kMenuItemTextBox, 1226, static_cast<int32_t>(kConfigDescriptionLength), 1227);
    description.Text = SetupDescription();
    Page(kPageSaveConfig, 630, true, kPageHostSetup,
         {TextField(1224, v.configName, static_cast<int32_t>(kConfigNameLength), 1225), description,
          Item(kMenuItemSaveConfiguration, 1228, kPageHostSetup, 1229)},
         {.Entry = EnterSaveConfig});
    Page(kPageConfigs, 632, true, kPageHostSetup, {},
         {.Entry = EnterConfigs, .Service = ServiceConfigs, .Draw = DrawConfigs});
    // The first row leaves without deleting; only the second runs the delete action.
    Page(kPageDeleteConfig, 1329, true, kPageConfigs,
         {Item(kMenuItemLink, 1011, kPageHostSetup, 1330), Item(kMenuItemDeleteConfiguration, 1012, 0, 1330)});
    MenuItem progress = Value(kMenuItemChoiceShown, 0, &st.joinProgress, 1, 1301, 1305);
    // The page is its own way back, so going back does not abandon a join under way.
    // ServiceJoining moves on when the join is cancelled or the description arrives.
    Page(kPageJoining, 1300, true, kPageJoining, {progress}, {.Service = ServiceJoining});

    // Actions and drawers are registered by item type, not by page, so a change to one affects
    // every row of that type.
    RegisterMenuItemAction(kMenuItemHostGame, HostAction);
    RegisterMenuItemAction(kMenuItemWaitingClient, WaitingClientAction);
    RegisterMenuItemAction(kMenuItemSession, SessionAction);
    RegisterMenuItemAction(kMenuItemConnection, ConnectionAction);
    RegisterMenuItemAction(kMenuItemConfiguration, ConfigurationAction);
    RegisterMenuItemAction(kMenuItemSaveConfiguration, SaveConfigurationAction);
    RegisterMenuItemAction(kMenuItemDeleteConfiguration, DeleteConfigurationAction);
    RegisterMenuItemAction(kMenuItemNetDefaults, NetDefaultsAction);
    RegisterMenuItemAction(kMenuItemAddress, AddressAction);
    RegisterMenuItemAction(kMenuItemCharacterChoice, CharacterAction);
    RegisterMenuItemDrawer(kMenuItemSession, DrawOwnText);
    RegisterMenuItemDrawer(kMenuItemConfiguration, DrawOwnText);
    RegisterMenuItemDrawer(kMenuItemAddress, DrawOwnText);
}

}  // namespace kov::frontend
