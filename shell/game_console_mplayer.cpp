// MPLAYER: the network debug mode and the traffic report it writes when switched off.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "net/net_messages.h"
#include "net/net_traffic.h"
#include "net/network_game.h"
#include "net/session.h"
#include "platform/platform.h"
#include "player/hud_gadgets.h"
#include "shell/game_console.h"

namespace kov::shell {
namespace {

constexpr size_t kLabelWidth = 40;

using Columns = net::TrafficCell[net::kTrafficColumns];

// Cuts a text that is too long as well as filling up a short one, so the cells after it start in
// the same column on each line. "TOTAL:" at width 40 gets 34 spaces.
std::string Padded(std::string_view text, size_t width) {
    std::string label(text.substr(0, width));
    label.resize(width, ' ');
    return label;
}

void Cell(std::string& out, int64_t count, int64_t bytes) {
    char text[48];
    // The widths are minimums: 7 and 350 give "0007 000350 ", while a count of 12345 takes five
    // digits and pushes the rest of its line to the right. Two 64-bit numbers of 20 characters
    // each still fit the buffer.
    std::snprintf(text, sizeof text, "%04ld %06ld ", static_cast<long>(count), static_cast<long>(bytes));
    out += text;
}

// A label of 40 characters, then a count and a byte cell for each of the ten columns.
void Line(std::string& out, const std::string& label, const Columns& cells) {
    out += label;
    for (const net::TrafficCell& cell : cells) Cell(out, cell.Count, cell.Bytes);
    out += '\n';
}

// A line of byte sums, kept in 64 bits: its count cells are 0.
void SumLine(std::string& out, const std::string& label, const int64_t (&bytes)[net::kTrafficColumns]) {
    out += label;
    for (int64_t b : bytes) Cell(out, 0, b);
    out += '\n';
}

template <typename Get>
void ColumnsOf(Columns& cells, const net::NetTrafficCounters& n, Get&& get) {
    for (int c = 0; c < net::kTrafficColumns; ++c) cells[c] = get(n.Columns[c]);
}

// A name of 39 characters or more is cut, so there is still a space between it and the first cell.
std::string MessageLabel(int type) {
    // The names are padded to 39 characters; one more space makes the label.
    return Padded(net::NetMessageNameRow(static_cast<uint32_t>(type)), kLabelWidth - 1) + " ";
}

// The 56 message-type lines of one traffic block; the per-column byte sums are added to totals.
template <typename Rows>
void TypeLines(std::string& out, const net::NetTrafficCounters& n, Rows&& rowsOf, int64_t (&totals)[net::kTrafficColumns]) {
    // rowsOf chooses the block of a column to read, the sent one or that of one sender, so both
    // halves of the report share this loop.
    for (int t = 0; t < net::kNetMessageTypeCount; ++t) {
        Columns cells;
        ColumnsOf(cells, n, [&](const net::TrafficColumn& column) { return rowsOf(column)[t]; });
        // Adds to what totals already holds, so the caller must pass it zeroed for a fresh block.
        for (int c = 0; c < net::kTrafficColumns; ++c) totals[c] += cells[c].Bytes;
        Line(out, MessageLabel(t), cells);
    }
}

}  // namespace

std::string FormatNetworkReport() {
    const net::NetTrafficCounters& n = net::GetNetTrafficCounters();
    std::string out = "SENT DATA\n\n";
    int64_t sent[net::kTrafficColumns] = {};
    TypeLines(out, n, [](const net::TrafficColumn& column) { return column.Sent.Rows; }, sent);
    out += '\n';
    SumLine(out, Padded("TOTAL:", kLabelWidth), sent);
    out += '\n';
    int64_t header[net::kTrafficColumns] = {};
    for (int c = 0; c < net::kTrafficColumns; ++c) header[c] = n.Columns[c].Sent.ExtendedHeaderBytes;
    SumLine(out, Padded("Extended Header Bytes:", kLabelWidth), header);
    out += '\n';
    // The header bytes go in only after the TOTAL line is written, as the same array serves both
    // lines: with 1000 bytes of messages and 40 of headers, TOTAL shows 1000 and GRAND TOTAL 1040.
    for (int c = 0; c < net::kTrafficColumns; ++c) sent[c] += header[c];
    SumLine(out, Padded("GRAND TOTAL:", kLabelWidth), sent);
    out += '\n';
    int64_t crossCheck[net::kTrafficColumns] = {};
    for (int c = 0; c < net::kTrafficColumns; ++c) crossCheck[c] = n.Columns[c].Sent.CrossCheck;
    SumLine(out, Padded("CROSSCHECK:", kLabelWidth), crossCheck);
    out += '\n';
    Columns calls;
    // The number of calls goes into the count cell with 0 bytes, so this line needs Line; SumLine
    // would print its numbers as bytes.
    ColumnsOf(calls, n, [](const net::TrafficColumn& column) { return net::TrafficCell{column.Sent.DirectPlayCalls, 0}; });
    Line(out, Padded("Num Dplay Calls:", kLabelWidth), calls);
    out += "\n\n";

    out += "RECEIVED DATA:\n\n";
    int64_t received[net::kTrafficColumns] = {};
    for (int sender = 0; sender < net::kTrafficSenders; ++sender) {
        // Senders from kNetMaxPlayers up have no player slot to look up, so their block gets a
        // fixed heading instead.
        if (sender < net::kNetMaxPlayers) {
            const net::NetPlayerSlot& slot = net::GetNetPlayerSlot(sender);
            char text[64];
            std::snprintf(text, sizeof text, "Player %ld, DPID %ld, Name ", static_cast<long>(sender),
                          static_cast<long>(slot.id));
            // strnlen stops at the size of the array, so a name that fills it without a terminator
            // is still read within bounds.
            out += text + std::string(slot.name, strnlen(slot.name, sizeof slot.name)) + "\n";
        } else {
            out += "Unknown Player ID\n";
        }
        // Declared inside the loop so that each sender starts from zero, while received runs on
        // across all of them.
        int64_t total[net::kTrafficColumns] = {};
        TypeLines(out, n, [sender](const net::TrafficColumn& column) { return column.Received[sender].Rows; }, total);
        int64_t unknown[net::kTrafficColumns] = {};
        for (int c = 0; c < net::kTrafficColumns; ++c) unknown[c] = n.Columns[c].Received[sender].UnknownMessageBytes;
        SumLine(out, Padded("Unknown Msgs:", kLabelWidth - 1) + " ", unknown);
        for (int c = 0; c < net::kTrafficColumns; ++c) total[c] += unknown[c];
        SumLine(out, Padded("TOTAL:", kLabelWidth), total);
        out += '\n';
        // Reuses the array of the sent half; each column is overwritten, so nothing of the old
        // values is left.
        for (int c = 0; c < net::kTrafficColumns; ++c) header[c] = n.Columns[c].Received[sender].ExtendedHeaderBytes;
        SumLine(out, Padded("Extended Header Bytes:", kLabelWidth), header);
        out += '\n';
        // The comma puts both sums in the loop body, and total must be complete before it is added
        // to received. With 500 bytes of messages, 20 unknown and 30 of headers, TOTAL shows 520,
        // then total becomes 550 and received grows by 550.
        for (int c = 0; c < net::kTrafficColumns; ++c) total[c] += header[c], received[c] += total[c];
        SumLine(out, Padded("GRAND TOTAL:", kLabelWidth), total);
        out += "\n\n";
    }
    out += '\n';
    int64_t system[net::kTrafficColumns] = {};
    for (int c = 0; c < net::kTrafficColumns; ++c) system[c] = n.Columns[c].SystemMessageBytes;
    SumLine(out, Padded("Sys Msgs:", kLabelWidth), system);
    out += '\n';
    // System message bytes are kept per column and not per sender, so they are added once, after
    // the loop; inside it they would count again for each sender.
    for (int c = 0; c < net::kTrafficColumns; ++c) received[c] += system[c];
    SumLine(out, Padded("GRAND RECEIVED TOTAL:", kLabelWidth), received);
    out += '\n';
    // Nothing counts a received cross-check yet: the line is kept for the report's shape.
    const int64_t none[net::kTrafficColumns] = {};
    SumLine(out, Padded("CROSS CHECK:", kLabelWidth), none);
    return out;
}

void ToggleNetworkDebug() {
    // The mode flag itself decides the direction. Switching off does not clear the counters here,
    // so they can still be read until the next switch-on resets them.
    const bool on = net::GetNetTrafficCounters().DebugMode == 0;
    if (!on) {
        net::GetNetTrafficCounters().DebugMode = 0;
        const std::string report = FormatNetworkReport();
        // A report that cannot be written is left out.
        platform::WriteFileAtomically(platform::Files(), kNetworkReportFile, report.data(), report.size());
        return;
    }
    // The reset comes before the mode is set, so whatever it clears, the mode ends up as 1.
    net::ResetNetTrafficCounters();
    net::NetTrafficCounters& n = net::GetNetTrafficCounters();
    n.DebugMode = 1;
    if (net::DirectPlayInterface() == nullptr) {
        player::PostHUDMessage("glpDP is NULL!");
        // Wipes the capabilities so that none from an earlier session pass for current ones. The
        // debug mode stays on, here and when the call below fails.
        n.Caps.fill(0);
        return;
    }
    const int32_t result = net::GetDirectPlayCaps(n.Caps);
    // Zero is DirectPlay's success code; any other result is looked up by name for the HUD
    // message.
    if (result == 0) return;
    const char* name = nullptr;
    // Where two names share a code the later one is given.
    for (const net::NetResultName& entry : net::DirectPlayResultNames())
        if (entry.Code == result) name = entry.Name;
    if (name == nullptr) {
        player::PostHUDMessage("Unknown DPlay Caps error");
        return;
    }
    const std::string text = std::string("Dplay caps error: ") + name;
    player::PostHUDMessage(text.c_str());
}

}  // namespace kov::shell
