/*
 * Lets the host of a network game remove, ban and lock out players, and turns away those who come
 * back. KICK and BAN share the same checks and player lookup, then store the player's IPv4 address
 * as a number before removing the player. RefuseBannedPlayer later compares an arriving player's
 * address with both lists: bans hold until removed or reset, kicks only for a limited delay. The
 * lists belong to the selected machine and live only in memory.
 */
#include "net/host_commands.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/network_game.h"
#include "platform/platform.h"
#include "player/hud_gadgets.h"
#include "shell/core/language.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

// Player numbers run from 0 to 7.
constexpr int32_t kMaxPlayerNumber = 7;
constexpr size_t kParsedAddressLength = 20;

// The address has the form ParseDottedAddress makes, first part in the highest byte; the time is
// in clock milliseconds.
struct KickedAddress {
    uint32_t address = 0;
    uint32_t kickedAt = 0;
};

struct HostCommandState {
    // Kept sorted, so a lookup is a binary search.
    std::vector<uint32_t> banned;
    // In order of kicking, oldest first, because RememberKick adds only at the end.
    std::vector<KickedAddress> kicked;
};

// Each machine its own, as tests run several in one process.
HostCommandState& State() {
    static std::array<HostCommandState, kMaxNetMachines> states;
    return states[static_cast<size_t>(SelectedNetMachine())];
}

// A line longer than 199 characters is cut, as vsnprintf keeps the last byte for the terminator.
[[gnu::format(printf, 1, 2)]] void Show(const char* format, ...) {
    char line[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    player::PostHUDMessage(line);
}

// Shows the refusal itself, so a command that gets false just returns.
bool InNetworkGame() {
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) return true;
    player::PostHUDMessage(shell::GetTextString(kTextNotInNetworkGame));
    return false;
}

bool IsHost() {
    if (world::GameState().NetworkMode == world::kNetworkModeHost) return true;
    player::PostHUDMessage("Only host allowed to do this");
    return false;
}

// Finds the player to act on, refusing a bad number, the local player and a missing session object.
// The player's id, or 0 after showing why not.
uint32_t ChoosePlayer(int32_t number, const char* yourselfText, int32_t& slot) {
    const int32_t id = FindPlayerByNumber(number, slot);
    if (id == -1) {
        player::PostHUDMessage("Invalid player number");
        return 0;
    }
    // Comparing ids rather than numbers keeps this right whichever place the local player has in
    // the count.
    if (static_cast<uint32_t>(id) == LocalNetPlayerId()) {
        player::PostHUDMessage(yourselfText);
        return 0;
    }
    if (!DirectPlayInterface()) {
        player::PostHUDMessage("glpDP is NULL");
        return 0;
    }
    return static_cast<uint32_t>(id);
}

// Takes one to three decimal digits up to 255. Zero must be a single digit: "0" passes, "00" does
// not. The value is written only on success.
bool ParsePart(const char* part, size_t length, uint32_t& value) {
    if (length < 1 || length > 3) return false;
    uint32_t number = 0;
    for (size_t i = 0; i < length; ++i) {
        if (part[i] < '0' || part[i] > '9') return false;
        number = number * 10 + static_cast<uint32_t>(part[i] - '0');
    }
    if (number > 255) return false;
    if (number == 0 && length != 1) return false;
    value = number;
    return true;
}

void ForgetOldKicks(HostCommandState& s, uint32_t now) {
    // The unsigned subtraction stays right when the millisecond clock wraps: a kick at 0xFFFFFF00
    // checked at 0x100 is 0x200, or 512 ms, old.
    std::erase_if(s.kicked, [now](const KickedAddress& k) { return now - k.kickedAt >= kKickRejoinDelayMs; });
}

// Does nothing when the address can't be read or isn't a dotted one; the kick itself goes on
// without a rejoin delay.
void RememberKick(uint32_t id) {
    char text[kPlayerAddressTextSize];
    uint32_t address = 0;
    if (GetPlayerAddress(DirectPlayInterface(), id, text, sizeof text) != kNetOk) return;
    if (!ParseDottedAddress(text, address)) return;
    HostCommandState& s = State();
    const uint32_t now = platform::GetClock().Milliseconds();
    ForgetOldKicks(s, now);
    // A repeated kick replaces the old entry, which restarts the delay and keeps the list in time
    // order. That order is why dropping the first entry of a full list drops the oldest.
    std::erase_if(s.kicked, [address](const KickedAddress& k) { return k.address == address; });
    if (s.kicked.size() >= kMaxKickedAddresses) s.kicked.erase(s.kicked.begin());
    s.kicked.push_back({address, now});
}

bool RecentlyKicked(uint32_t address) {
    HostCommandState& s = State();
    ForgetOldKicks(s, platform::GetClock().Milliseconds());
    return std::any_of(s.kicked.begin(), s.kicked.end(), [address](const KickedAddress& k) { return k.address == address; });
}

}  // namespace

// Counts only the occupied slots, from 0. With slots 0, 2 and 5 in use, number 1 gives slot 2 and
// number 3 gives -1. Numbers therefore shift when a player in a lower slot leaves. On failure the
// slot is -1 too.
int32_t FindPlayerByNumber(int32_t number, int32_t& slot) {
    slot = -1;
    if (number < 0 || number > kMaxPlayerNumber) return -1;
    int32_t seen = 0;
    const NetGameData& d = GetNetGameData();
    for (int32_t i = 0; i < kNetMaxPlayers; ++i) {
        const uint32_t id = d.players[static_cast<size_t>(i)].id;
        if (id == 0) continue;
        if (seen == number) {
            slot = i;
            return static_cast<int32_t>(id);
        }
        ++seen;
    }
    return -1;
}

void ReportDPlayError(HRESULT result) {
    Show("DPlay error %ld", static_cast<long>(result));
}

HRESULT GetPlayerAddress(platform::NetSessions* dp, uint32_t id, char* text, size_t capacity) {
    if (!text || capacity == 0) return kNetInvalidArg;
    // Leaves an empty text, not leftover bytes, when the address data can't be fetched.
    text[0] = 0;
    std::string address;
    const HRESULT result = GetPlayerAddressData(dp, id, address);
    if (result != kNetOk) return result;
    const HRESULT parsed = GetAddressINetText(reinterpret_cast<const uint8_t*>(address.data()), address.size(), text,
                                              capacity);
    text[capacity - 1] = 0;
    return parsed;
}

int32_t ParseDottedAddress(const char* text, uint32_t& value) {
    if (!text) return 0;
    // The longest valid address has 15 characters, so text cut at 20 still fails and an overlong
    // one is never accepted by its beginning.
    const size_t length = strnlen(text, kParsedAddressLength);
    uint32_t result = 0;
    int parts = 0;
    size_t start = 0;
    // Runs one step past the last character, so the end of the text closes the fourth part as a
    // dot closes the others.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '.') continue;
        uint32_t part = 0;
        // Checking the count first refuses a fifth part, including the empty one after a trailing
        // dot.
        if (parts == 4 || !ParsePart(text + start, i - start, part)) return 0;
        result = result << 8 | part;
        ++parts;
        start = i + 1;
    }
    if (parts != 4) return 0;
    value = result;
    return 1;
}

// Returns 1 only for a new entry; a full list, a malformed address and one already listed all give
// 0. BAN relies on this when it undoes a ban.
int32_t AddBannedAddress(const char* text) {
    HostCommandState& s = State();
    uint32_t address = 0;
    if (s.banned.size() >= kMaxBannedAddresses || !ParseDottedAddress(text, address)) return 0;
    const auto at = std::lower_bound(s.banned.begin(), s.banned.end(), address);
    if (at != s.banned.end() && *at == address) return 0;
    // Inserting at the lower bound keeps the order that the binary searches need.
    s.banned.insert(at, address);
    return 1;
}

int32_t RemoveBannedAddress(const char* text) {
    HostCommandState& s = State();
    uint32_t address = 0;
    if (!ParseDottedAddress(text, address)) return 0;
    const auto at = std::lower_bound(s.banned.begin(), s.banned.end(), address);
    if (at == s.banned.end() || *at != address) return 0;
    s.banned.erase(at);
    return 1;
}

// Recent kicks stay in force; ResetHostCommands drops both lists.
void ClearBannedAddresses() {
    State().banned.clear();
}

// A malformed address counts as not banned.
int32_t IsAddressBanned(const char* text) {
    const HostCommandState& s = State();
    uint32_t address = 0;
    if (!ParseDottedAddress(text, address)) return 0;
    return std::binary_search(s.banned.begin(), s.banned.end(), address) ? 1 : 0;
}

size_t BannedAddressCount() {
    return State().banned.size();
}

// Returns 1 when the player was removed. With another provider, or an address that can't be read,
// the player stays and the result is 0.
int32_t RefuseBannedPlayer(uint32_t id) {
    if (GetNetGameSettings().providerChoice != kProviderTcpIp) return 0;
    char text[kPlayerAddressTextSize];
    if (GetPlayerAddress(DirectPlayInterface(), id, text, sizeof text) != kNetOk) return 0;
    uint32_t address = 0;
    // The parse runs before RecentlyKicked, which needs its number.
    const bool refused = IsAddressBanned(text) || (ParseDottedAddress(text, address) && RecentlyKicked(address));
    if (!refused) return 0;
    DestroyNetworkPlayer(id);
    return 1;
}

void KICK(int32_t number) {
    if (!InNetworkGame() || !IsHost()) return;
    int32_t slot = -1;
    const uint32_t id = ChoosePlayer(number, "Don't wanna kick yourself!", slot);
    if (id == 0) return;
    // A copy, so the closing message doesn't depend on the slot's record after the removal.
    const std::string name = GetNetGameData().players[static_cast<size_t>(slot)].name;
    // Before the player goes: its address is no longer known afterwards.
    RememberKick(id);
    const HRESULT result = DestroyNetworkPlayerOf(DirectPlayInterface(), id);
    if (result != kNetOk) {
        ReportDPlayError(result);
        return;
    }
    Show("Player ID: %ld, Name %s was KICKED!", static_cast<long>(id), name.c_str());
}

void LOCKGAME() {
    if (!InNetworkGame() || !IsHost()) return;
    platform::NetSessions* dp = DirectPlayInterface();
    if (!dp) {
        player::PostHUDMessage("glpDP is NULL");
        return;
    }
    platform::NetSessionDesc desc;
    HRESULT result = GetSessionDescriptionCopy(dp, desc);
    if (result != kNetOk) {
        ReportDPlayError(result);
        return;
    }
    // Flips only the join bit, so the same command locks and unlocks, and the rest of the session
    // description goes back as it was read.
    desc.flags ^= platform::kNetSessionJoinDisabled;
    result = ToHResult(dp->SetSessionDesc(desc));
    if (result != kNetOk) {
        ReportDPlayError(result);
        return;
    }
    // Reached only once the session took the new flags, so the message tells the state in force.
    player::PostHUDMessage((desc.flags & platform::kNetSessionJoinDisabled) != 0 ? "Game locked" : "Game unlocked");
}

void BAN(int32_t number) {
    if (!InNetworkGame()) return;
    if (GetNetGameSettings().providerChoice != kProviderTcpIp) {
        player::PostHUDMessage("Only available in TCP/IP games");
        return;
    }
    if (!IsHost()) return;
    int32_t slot = -1;
    const uint32_t id = ChoosePlayer(number, "Don't wanna ban yourself!", slot);
    if (id == 0) return;
    char address[kPlayerAddressTextSize] = {};
    // The address must be read while the player is still in the session.
    const HRESULT addressResult = GetPlayerAddress(DirectPlayInterface(), id, address, sizeof address);
    if (addressResult != kNetOk) {
        player::PostHUDMessage("Failed to get player IP address");
        ReportDPlayError(addressResult);
    }
    if (!AddBannedAddress(address)) {
        player::PostHUDMessage("Failed to add player to banned list");
        return;
    }
    const std::string name = GetNetGameData().players[static_cast<size_t>(slot)].name;
    const HRESULT result = DestroyNetworkPlayerOf(DirectPlayInterface(), id);
    if (result != kNetOk) {
        // Takes back the ban when the player couldn't be removed. The entry was new, so no earlier
        // ban is lost.
        RemoveBannedAddress(address);
        ReportDPlayError(result);
        return;
    }
    Show("Player ID: %ld, Name %s, was BANNED from this game!", static_cast<long>(id), name.c_str());
}

// Clears the lists of the selected machine only.
void ResetHostCommands() {
    State() = HostCommandState{};
}

}  // namespace kov::net
