/*
 * Adds up network traffic in the Live column of one shared heap record. The counting functions
 * reach it through Counting(), which gives null while DebugMode is zero, so they then change
 * nothing. Received traffic is split by sender slot, sent traffic is not.
 */
#include "net/net_traffic.h"

#include <memory>

namespace kov::net {
namespace {

// Large: kept on the heap.
std::unique_ptr<NetTrafficCounters>& Counters() {
    static std::unique_ptr<NetTrafficCounters> counters = std::make_unique<NetTrafficCounters>();
    return counters;
}

TrafficColumn* Counting() {
    NetTrafficCounters& n = *Counters();
    return n.DebugMode != 0 ? &n.Live : nullptr;
}

ReceivedTraffic& FromSender(TrafficColumn& live, int32_t slot) {
    // Slot 3 uses row 3; -1, or 8 and above, shares the last row, so the index stays in range.
    return live.Received[slot >= 0 && slot < kNetMaxPlayers ? slot : kTrafficSenders - 1];
}

void Add(TrafficCell& cell, size_t bytes) {
    cell.Count += 1;
    cell.Bytes += static_cast<int32_t>(bytes);
}

}  // namespace

bool NetTrafficCounting() {
    return Counting() != nullptr;
}

void CountSentRecord(uint8_t type, size_t bytes) {
    // The type check keeps a byte such as 56 from indexing past the catalogue's rows.
    if (TrafficColumn* live = Counting(); live != nullptr && type < kNetMessageTypeCount) Add(live->Sent.Rows[type], bytes);
}

void CountSentMessage(size_t bytes, size_t headerBytes) {
    TrafficColumn* live = Counting();
    if (live == nullptr) return;
    live->Sent.DirectPlayCalls += 1;
    live->Sent.ExtendedHeaderBytes += static_cast<int32_t>(headerBytes);
    // Summed from the caller's message size, not from the record rows, so the two can be compared.
    live->Sent.CrossCheck += static_cast<int32_t>(bytes);
}

void CountReceivedRecord(int32_t senderSlot, uint8_t type, size_t bytes) {
    if (TrafficColumn* live = Counting(); live != nullptr && type < kNetMessageTypeCount)
        Add(FromSender(*live, senderSlot).Rows[type], bytes);
}

void CountUnknownRecord(int32_t senderSlot) {
    // One byte each, matching the walk's length of 1 for unknown types.
    if (TrafficColumn* live = Counting()) FromSender(*live, senderSlot).UnknownMessageBytes += 1;
}

void CountReceivedHeader(int32_t senderSlot, size_t bytes) {
    if (TrafficColumn* live = Counting()) FromSender(*live, senderSlot).ExtendedHeaderBytes += static_cast<int32_t>(bytes);
}

void CountSystemMessage(size_t bytes) {
    if (TrafficColumn* live = Counting()) live->SystemMessageBytes += static_cast<int32_t>(bytes);
}

NetTrafficCounters& GetNetTrafficCounters() {
    return *Counters();
}

// Assigns into the existing object, so held references stay valid; DebugMode also returns to its
// initial value.
void ResetNetTrafficCounters() {
    *Counters() = NetTrafficCounters{};
}

}  // namespace kov::net
