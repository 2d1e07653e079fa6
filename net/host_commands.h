// The host's console commands over who plays: KICK removes a player, LOCKGAME closes or reopens the
// session to new players, BAN removes a player and keeps its internet address in a list that refuses
// it for the rest of the game. Every answer is a HUD message.
//
// A kicked player's address is refused for kKickRejoinDelayMs too, so that a kick is not undone by
// the kicked machine joining again at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/session.h"

namespace kov::net {

inline constexpr size_t kMaxBannedAddresses = 512;
// The address text of a player: "255.255.255.255" and a terminator fit.
inline constexpr size_t kPlayerAddressTextSize = 20;
inline constexpr uint32_t kKickRejoinDelayMs = 60000;
// Kicked addresses remembered at once; the oldest goes first.
inline constexpr size_t kMaxKickedAddresses = 32;

// Language text of a host command tried outside a network game.
inline constexpr int kTextNotInNetworkGame = 1394;

// The DirectPlay id of the player of that number (counting occupied slots in table order) and its
// slot, or -1 when the number is outside 0..7 or there are not that many players.
int32_t FindPlayerByNumber(int32_t number, int32_t& slot);
// Shows "DPlay error %ld".
void ReportDPlayError(HRESULT result);
// The player's internet address as text, always terminated within capacity (empty on failure); 0 on
// success, else the session's result.
HRESULT GetPlayerAddress(platform::NetSessions* dp, uint32_t id, char* text, size_t capacity);

// 1 when the text's first 20 characters are four dot-separated parts of one to three digits, each
// 0..255, a part of value 0 being exactly "0"; value has the first part in its top byte.
int32_t ParseDottedAddress(const char* text, uint32_t& value);
// 1 when added; 0 when the list is full, the text does not parse or the address is listed.
int32_t AddBannedAddress(const char* text);
int32_t RemoveBannedAddress(const char* text);
void ClearBannedAddresses();
int32_t IsAddressBanned(const char* text);
size_t BannedAddressCount();

// Host, told of a new player: a banned address, or one kicked less than kKickRejoinDelayMs ago, is
// destroyed at once. 1 when the player was refused (and must not enter the player table).
int32_t RefuseBannedPlayer(uint32_t id);

// The console commands.
void KICK(int32_t number);
void LOCKGAME();
void BAN(int32_t number);

// Empties the banned and kicked lists, for tests and the end of a network game.
void ResetHostCommands();

}  // namespace kov::net
