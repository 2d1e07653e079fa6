// The network game's services that the console reaches: chat, the name of the
// player in view, and the traffic counters of the network debug mode with the names the report prints.
// Least forms until the network game exists: there is no session, so the commands write their names to
// the service call log, the player table is empty and there is no DirectPlay object to ask.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kov::net {


// ---- Traffic counters ----

inline constexpr int kTrafficColumns = 10;
inline constexpr int kTrafficRows = 100;  // one per message type, 56 used
inline constexpr int kNetMessageTypes = 56;
inline constexpr int kNetPlayerSlots = 8;
inline constexpr int kTrafficSenders = kNetPlayerSlots + 1;  // the last for senders not in the table
inline constexpr size_t kDirectPlayCapsSize = 40;

struct TrafficCell {
    int32_t Count = 0;
    int32_t Bytes = 0;
};

struct SentTraffic {
    TrafficCell Rows[kTrafficRows];
    int32_t ExtendedHeaderBytes = 0;
    int32_t CrossCheck = 0;
    int32_t DirectPlayCalls = 0;
};

struct ReceivedTraffic {
    TrafficCell Rows[kTrafficRows];
    int32_t UnknownMessageBytes = 0;
    int32_t ExtendedHeaderBytes = 0;
};

// One second of traffic: what the HUD overlay copies once a second into the next column of the ring.
struct TrafficColumn {
    SentTraffic Sent;
    ReceivedTraffic Received[kTrafficSenders];
    int32_t SystemMessageBytes = 0;
};

struct NetTrafficCounters {
    int32_t DebugMode = 0;
    TrafficColumn Live;  // the counts of the second running
    TrafficColumn Columns[kTrafficColumns];
    int32_t ColumnIndex = 0;
    std::array<uint8_t, kDirectPlayCapsSize> Caps{};
};
NetTrafficCounters& GetNetTrafficCounters();

// The 56 message-type names, each padded with spaces to 39 characters.
std::span<const char* const, kNetMessageTypes> NetMessageNames();

// One slot of the player table: its DirectPlay id and name; id 0 and an empty name when free.
struct NetPlayerSlot {
    int32_t PlayerId = 0;
    std::string Name;
};
NetPlayerSlot GetNetPlayerSlot(int32_t slot);

// Whether a DirectPlay object exists, and its capabilities (guaranteed-delivery variant) into the
// record: 0 on success, else the failing result code.
bool HasDirectPlayObject();
int32_t GetDirectPlayCaps(std::array<uint8_t, kDirectPlayCapsSize>& caps);

// A result code and its name, as the caps error message prints it.
struct NetResultName {
    const char* Name;
    int32_t Code;
};
// The names of the results GetDirectPlayCaps can give.
std::span<const NetResultName> DirectPlayResultNames();

// Every counter and the debug mode back to zero (MPLAYER switching the mode on, and tests).
void ResetNetConsoleServices();

}  // namespace kov::net
