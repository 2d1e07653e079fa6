// The network overlay of the HUD, while the console's MPLAYER switches it on: the update settings and
// the traffic of the last second, with one second's counts kept in each slot of the ten-slot ring.
#include <cstdio>

#include "net/net_traffic.h"
#include "net/network_game.h"
#include "player/hud.h"
#include "render/screen_primitives.h"
#include "shell/core/frametime.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

constexpr int32_t kOverlayX = 100;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The network settings carry no minimal-update choice and the game has no mod version: both show 0.
constexpr int32_t kAllowsMinimalUpdates = 0;
constexpr int32_t kModVersion = 0;

struct OverlayState {
    int32_t second = 0;  // 16.16 seconds since the last ring step
    int32_t frames = 0;
    NetworkOverlayFigures figures;
};

OverlayState& State() {
    static OverlayState state;
    return state;
}

int64_t Bytes(const net::TrafficCell (&rows)[net::kTrafficRows]) {
    int64_t sum = 0;
    for (const net::TrafficCell& cell : rows) sum += cell.Bytes;
    return sum;
}

// One second is over: its figures from the running second's counts, which go into the ring's next slot.
void StepRing(int32_t players) {
    OverlayState& s = State();
    net::NetTrafficCounters& n = net::GetNetTrafficCounters();
    const int64_t sent = Bytes(n.Live.Sent.Rows);
    int64_t received = 0;
    for (const net::ReceivedTraffic& from : n.Live.Received) received += Bytes(from.Rows);
    s.figures.SentLastSecond = sent;
    s.figures.SentPerPlayer = players > 0 ? sent / players : sent;
    s.figures.ReceivedLastSecond = received;
    s.figures.FramesPerSecond = s.frames;
    const int32_t slot =
        ((n.ColumnIndex % net::kTrafficColumns) + net::kTrafficColumns) % net::kTrafficColumns;
    n.Columns[slot] = n.Live;
    n.ColumnIndex = (slot + 1) % net::kTrafficColumns;
    n.Live = net::TrafficColumn{};
    s.second = 0;
    s.frames = 0;
}

int32_t PlayersInTable() {
    int32_t players = 0;
    for (int32_t slot = 0; slot < net::kNetMaxPlayers; ++slot) players += net::GetNetPlayerSlot(slot).id != 0;
    return players;
}

void Line(int32_t y, const char* text) {
    render::DrawSmallFontString(text, kOverlayX, y, kWhite);
}

}  // namespace

const NetworkOverlayFigures& GetNetworkOverlayFigures() {
    return State().figures;
}

void DrawNetworkOverlay() {
    if (net::GetNetTrafficCounters().DebugMode == 0) return;
    OverlayState& s = State();
    s.second += shell::FrameTime();
    ++s.frames;
    if (s.second >= shell::kFixedOne) StepRing(PlayersInTable());
    const NetworkOverlayFigures& f = s.figures;
    char line[96];
    const net::NetGameSettings& settings = net::GetNetGameSettings();
    std::snprintf(line, sizeof line, "Send Decals: %d", static_cast<int>(settings.networkDecals));
    Line(120, line);
    // A send rate of 0 is unlimited: a send every frame.
    if (settings.sendRate == 0) {
        Line(140, "Max Updates Per Second: Every Frame");
    } else {
        std::snprintf(line, sizeof line, "Max Updates Per Second: %ld",
                      static_cast<long>(settings.sendRate));
        Line(140, line);
    }
    std::snprintf(line, sizeof line, "Allow minimal updates: %d", static_cast<int>(kAllowsMinimalUpdates));
    Line(160, line);
    std::snprintf(line, sizeof line, "Sent Last Sec: %ld", static_cast<long>(f.SentLastSecond));
    Line(180, line);
    std::snprintf(line, sizeof line, "Sent Last Sec ( per player ): %ld", static_cast<long>(f.SentPerPlayer));
    Line(200, line);
    std::snprintf(line, sizeof line, "Rec Last Sec: %ld", static_cast<long>(f.ReceivedLastSecond));
    Line(220, line);
    std::snprintf(line, sizeof line, "FPS %ld", static_cast<long>(f.FramesPerSecond));
    Line(240, line);
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) {
        std::snprintf(line, sizeof line, "Mod Version %ld", static_cast<long>(kModVersion));
        render::DrawSmallFontString(line, kOverlayX, 100, kWhite);
    }
}

void ResetNetworkOverlay() {
    State() = OverlayState{};
}

}  // namespace kov::player
