// One peer of a real session on the loopback interface, or (--processes N) a driver that runs N of
// them as separate processes: peer 0 hosts, the others find it (by broadcast to 127.0.0.1, or with
// --direct at its address) and join. Every peer sends numbered 256-byte messages to all, checks that
// every other peer's arrive complete and in order, and, with four or more peers, the host leaves and
// the rest check that they all took the same new host. Exit code 0 when all went well.
//
// All traffic stays on 127.0.0.1: the peers bind it, and their queries go to it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/enet/enet_network.h"

namespace {

using namespace kov::platform;

constexpr int kMessages = 40;
constexpr size_t kMessageSize = 256;
constexpr uint32_t kPeerTimeLimitMs = 20000;

const NetGuid kApp = [] {
    NetGuid guid;
    for (size_t i = 0; i < guid.bytes.size(); ++i) guid.bytes[i] = static_cast<uint8_t>(0x30 + 3 * i);
    return guid;
}();

uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Peer {
    int index = 0;
    int peers = 0;
    std::unique_ptr<NetMesh> net;
    NetPlayerId id = 0;
    uint32_t deadline = 0;
    std::map<NetPlayerId, int> nextFrom;      // the number expected next from each player
    std::set<NetPlayerId> done;               // players that said they got everything
    std::map<NetPlayerId, NetPlayerId> hostSeenBy;
    bool newHostHeard = false;

    bool Fail(const char* what) {
        std::fprintf(stderr, "peer %d: %s\n", index, what);
        return false;
    }
    bool TimeLeft() const { return static_cast<int32_t>(deadline - NowMs()) > 0; }

    bool SendText(const std::string& text) {
        std::vector<uint8_t> bytes(kMessageSize, 0);
        std::memcpy(bytes.data(), text.data(), std::min(text.size(), kMessageSize - 1));
        return net->Send(id, kNetAllPlayers, kNetSendGuaranteed, bytes) == NetResult::Ok;
    }

    // Handles what waits; false on a message out of order.
    bool Drain() {
        std::vector<uint8_t> buffer(kNetMaxMessageSize);
        NetEvent event;
        while (net->Receive(event, buffer) == NetResult::Ok) {
            if (event.type == NetEventType::NewHost) newHostHeard = true;
            if (event.type != NetEventType::Message) continue;
            if (event.size != kMessageSize) return Fail("a message of the wrong size");
            const std::string text(reinterpret_cast<const char*>(buffer.data()));
            int number = -1;
            NetPlayerId seen = 0;
            if (std::sscanf(text.c_str(), "m %d", &number) == 1) {
                if (number != nextFrom[event.from]) return Fail("a message out of order");
                ++nextFrom[event.from];
            } else if (text == "done") {
                done.insert(event.from);
            } else if (std::sscanf(text.c_str(), "host %u", &seen) == 1) {
                hostSeenBy[event.from] = seen;
            }
        }
        return true;
    }

    template <typename Condition>
    bool WaitFor(Condition condition, const char* what) {
        while (!condition()) {
            if (!TimeLeft()) return Fail(what);
            net->Pump(5);
            if (!Drain()) return false;
        }
        return true;
    }
};

bool RunPeer(int index, int peers, uint16_t port, bool direct) {
    Peer p;
    p.index = index;
    p.peers = peers;
    p.deadline = NowMs() + kPeerTimeLimitMs;
    EnetOptions options = LoopbackEnetOptions(port, 8);
    options.timeoutMs = 3000;
    p.net = MakeEnetNetwork(options);
    NetMesh& net = *p.net;

    if (index == 0) {
        if (net.Initialise("") != NetResult::Ok) return p.Fail("cannot open the network");
        NetSessionDesc desc;
        desc.application = kApp;
        desc.flags = kNetSessionMigrateHost | kNetSessionKeepAlive;
        desc.maxPlayers = peers;
        desc.name = "loopback";
        if (net.Host(desc) != NetResult::Ok) return p.Fail("cannot host");
    } else {
        const std::string address = direct ? "127.0.0.1:" + std::to_string(port) : "";
        if (net.Initialise(address) != NetResult::Ok) return p.Fail("cannot open the network");
        bool joined = false;
        while (!joined && p.TimeLeft()) {
            std::vector<NetSessionDesc> found;
            net.FindSessions(kApp, 100, found);
            if (!found.empty()) joined = net.Join(found.front().instance, 5000) == NetResult::Ok;
        }
        if (!joined) return p.Fail("found no session to join");
    }
    std::string name = "peer" + std::to_string(index);
    if (net.CreatePlayer(name, p.id) != NetResult::Ok) return p.Fail("cannot create the player");
    if (!p.WaitFor([&] { return static_cast<int>(net.Players().size()) == peers; }, "not every player came")) return false;
    const std::vector<NetPlayerId> players = net.Players();

    for (int m = 0; m < kMessages; ++m) {
        if (!p.SendText("m " + std::to_string(m))) return p.Fail("a send failed");
        net.Pump(0);
        if (!p.Drain()) return false;
    }
    auto allIn = [&] {
        for (NetPlayerId other : players) {
            if (other != p.id && p.nextFrom[other] < kMessages) return false;
        }
        return true;
    };
    if (!p.WaitFor(allIn, "not every message came")) return false;
    if (!p.SendText("done")) return p.Fail("a send failed");
    if (!p.WaitFor([&] { return static_cast<int>(p.done.size()) == peers - 1; }, "not every peer finished")) return false;

    if (peers >= 4) {
        if (index == 0) {
            net.Close();
            return true;
        }
        // The one that joined first after the host takes over, and everyone says whom they see.
        const NetPlayerId expected = players[1];
        if (!p.WaitFor([&] { return p.newHostHeard && net.HostId() != players[0]; }, "no new host")) return false;
        if (net.HostId() != expected) return p.Fail("took another new host");
        if (!p.SendText("host " + std::to_string(net.HostId()))) return p.Fail("a send failed");
        if (!p.WaitFor([&] { return static_cast<int>(p.hostSeenBy.size()) == peers - 2; }, "not every peer told its host")) {
            return false;
        }
        for (const auto& [who, host] : p.hostSeenBy) {
            if (host != expected) return p.Fail("the peers disagree on the host");
        }
    }
    // A moment for the last messages to reach the others before this peer goes.
    const uint32_t linger = NowMs() + 300;
    while (static_cast<int32_t>(linger - NowMs()) > 0) {
        net.Pump(5);
        p.Drain();
    }
    net.Close();
    return true;
}

int RunDriver(const char* self, int processes, bool direct) {
    // Ports of our own for this run, away from the ones the game uses.
    const uint16_t port = static_cast<uint16_t>(30000 + (getpid() * 37) % 20000);
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            const std::string index = std::to_string(i), count = std::to_string(processes), base = std::to_string(port);
            std::vector<const char*> args = {self, "--index", index.c_str(), "--peers", count.c_str(), "--port", base.c_str()};
            if (direct) args.push_back("--direct");
            args.push_back(nullptr);
            execv(self, const_cast<char* const*>(args.data()));
            _exit(127);
        }
        children.push_back(child);
        if (i == 0) usleep(100 * 1000);  // the host first
    }
    int failures = 0;
    const uint32_t deadline = NowMs() + kPeerTimeLimitMs + 10000;
    for (size_t running = children.size(); running > 0;) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, WNOHANG);
        if (ended > 0) {
            --running;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
            for (pid_t& c : children) {
                if (c == ended) c = 0;
            }
            continue;
        }
        if (static_cast<int32_t>(deadline - NowMs()) <= 0) {
            for (pid_t c : children) {
                if (c > 0) kill(c, SIGKILL);
            }
            std::fprintf(stderr, "driver: peers still running at the time limit\n");
            return 1;
        }
        usleep(10 * 1000);
    }
    std::printf("%d peers on 127.0.0.1:%u: %s\n", processes, port, failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int processes = 0, index = -1, peers = 0, port = 0;
    bool direct = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (arg == "--processes") processes = next();
        else if (arg == "--index") index = next();
        else if (arg == "--peers") peers = next();
        else if (arg == "--port") port = next();
        else if (arg == "--direct") direct = true;
    }
    if (processes >= 2 && processes <= kNetMaxPlayers) return RunDriver("/proc/self/exe", processes, direct);
    if (index < 0 || peers < 2 || port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s --processes N [--direct]\n", argv[0]);
        return 2;
    }
    return RunPeer(index, peers, static_cast<uint16_t>(port), direct) ? 0 : 1;
}
