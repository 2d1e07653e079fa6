#include "shell/lobby_launch.h"

#include <cstdio>
#include <string>

#include "net/net_game_settings.h"
#include "net/network_game.h"
#include "net/session.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shell/flow_table.h"
#include "shell/win_main.h"
#include "shell/window.h"

namespace kov::shell {
namespace {

constexpr const char* kLobbySessionName = "Kov";
// The joiner looks at the session this often while it waits.
constexpr uint32_t kLobbyPollMs = 20;

struct LobbyState {
    std::string failure;
};

LobbyState& State() {
    static LobbyState state;
    return state;
}

bool Fail(const std::string& why) {
    State().failure = why;
    return false;
}

bool HostLobbyGame() {
    // The menus are not there to choose a level: the level number stays 0, and every machine plays
    // the level its own "-n" names.
    if (!net::HostNetworkSession(net::NetPlayerNameText(), kLobbySessionName, 0, 0, 0)) {
        return Fail("the session was made, but its game could not be set up");
    }
    return true;
}

// The joins the session layer refuses for good; 0 (a bad tag) cannot be told from "not yet looked at".
const char* StatusText(int32_t status) {
    switch (status) {
        case 2: return "the session is of another version of the game";
        case net::kLobbyJoinUnknownLevel: return "the host's level is not on this machine";
        case net::kLobbyJoinProtocolTooNew: return "the session's protocol is newer than this game's";
        default: return nullptr;
    }
}

bool JoinLobbyGame() {
    net::InitialiseClientGame();
    platform::Clock& clock = platform::GetClock();
    const uint32_t start = clock.Milliseconds();
    for (;;) {
        Flow().PumpWindowsMessages();
        if (QuitRequested()) return Fail("a quit came while waiting in the session");
        const int32_t result = net::JoinLobbySession(net::NetPlayerNameText());
        if (result == net::kJoinDescriptionArrived) return true;
        if (result == net::kJoinCancelled) return Fail("the join was cancelled");
        const int32_t status = net::GetNetGameSettings().lobbyJoinStatus;
        if (status != net::kLobbyJoinAccepted) {
            if (const char* why = StatusText(status)) return Fail(why);
        }
        if (clock.Milliseconds() - start >= kLobbyDescriptionWaitMs) {
            char why[160];
            std::snprintf(why, sizeof why, "%s within %u s",
                          status == net::kLobbyJoinAccepted ? "joined the session, but the host's game description did not come"
                                                            : "joined the session, but the host did not describe its game",
                          kLobbyDescriptionWaitMs / 1000);
            return Fail(why);
        }
        clock.Sleep(kLobbyPollMs);
    }
}

}  // namespace

bool PrepareLobbyGame() {
    State().failure.clear();
    // A lobby connection without a session object (the stand-in lobby of tests) has nothing to set up.
    if (!net::DirectPlayInterface()) return true;
    bool ready = true;
    if (LobbyLaunch() == kLobbyLaunchedHost) ready = HostLobbyGame();
    if (LobbyLaunch() == kLobbyLaunchedJoiner) ready = JoinLobbyGame();
    // The others see us go at once, not after their time-out.
    if (!ready) net::CloseNetworkSession();
    return ready;
}

const char* LobbyGameFailure() {
    return State().failure.c_str();
}

void ResetLobbyLaunch() {
    State() = LobbyState{};
}

}  // namespace kov::shell
