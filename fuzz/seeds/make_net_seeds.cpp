// make_net_seeds CORPUS: the seeds of the net_session fuzz target, into CORPUS/net_session. Each is a run
// of records (see net_session_world.h) of packets an honest peer of the target's own headless session
// would send, with that session's ids and instance, so the fuzzer starts past the decoding into what the
// packets mean.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/seeds/net_session_world.h"
#include "platform/net_wire.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace kov::platform;
using namespace kov::fuzz;

namespace {

// The session layer's wire: datagram magics and link packet types.
constexpr uint32_t kQueryMagic = 0x51564F4B;
constexpr uint32_t kAnswerMagic = 0x41564F4B;
constexpr uint8_t kVersion = 1;
// The type is the first byte of each link packet built here. Types 2 and 3 are not named: Welcome
// and the joiner_refused seed write them as plain numbers.
enum : uint8_t {
    kJoin = 1,
    kPeerHello = 4,
    kMemberAdded = 6,
    kMemberRemoved = 7,
    kPlayerCreated = 8,
    kPlayerDestroyed = 9,
    kDescUpdate = 10,
    kGame = 11,
    kLinkLost = 12,
};

// The scripted session's welcome: the host and one member with their players, the joiner third.
Bytes Welcome() {
    // Ids run on from this base: member i of the loop below has base + i, and base + 2, written
    // near the start, is the id after both of them.
    const NetPlayerId base = 0x01000000;
    NetSessionDesc desc;
    desc.application = FuzzApplication();
    // The scripted session has its own fixed instance, so this welcome fits the lone joiner's
    // session and not the one NetFuzzWorld hosts.
    desc.instance = ScriptInstance();
    desc.maxPlayers = 8;
    desc.currentPlayers = 2;
    WireWriter out;
    out.U8(2);
    out.U32(base + 2);
    out.U32(2);
    out.U32(base);
    out.U32(base);
    out.U32(3);
    WriteNetDesc(out, desc);
    // The count of member entries that follow; it has to change together with the loop bound and
    // currentPlayers.
    out.U8(2);
    const NetAddress member{(10u << 24) | 7u, 28150};
    const NetAddress members[2] = {{}, member};
    for (uint32_t i = 0; i < 2; ++i) {
        out.U32(base + i);
        out.U32(i);
        out.U32(members[i].ip);
        out.U16(members[i].port);
        out.U8(1);
        out.Text(i == 0 ? "host" : "member", kNetMaxPlayerNameLength);
    }
    return out.Buffer();
}

// The text goes in without a length or terminator, so the message is whatever follows the two
// leading bytes. A text of kNetMaxMessageSize therefore makes a packet two bytes longer than that.
Bytes Game(bool toAll, const std::string& text) {
    WireWriter out;
    out.U8(kGame);
    out.U8(toAll ? 1 : 0);
    out.Bytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return out.Buffer();
}

// Builds a packet of five bytes, the type and then the id, the form shared by the link-lost and
// member-removed seeds.
Bytes WithId(uint8_t type, NetPlayerId id) {
    WireWriter out;
    out.U8(type);
    out.U32(id);
    return out.Buffer();
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_net_seeds CORPUS\n");
        return 2;
    }
    NetFuzzWorld world;
    if (!world.ready) {
        std::fprintf(stderr, "make_net_seeds: the headless session did not start\n");
        return 1;
    }
    NetMesh& host = world.net.Peer(0);
    NetMesh& member = world.net.Peer(1);
    NetSessionDesc desc;
    // The description is read back from the running host rather than rebuilt, because the answer,
    // join and hello packets must carry the instance that this host really has.
    if (host.GetSessionDesc(desc) != NetResult::Ok) return 1;
    const NetPlayerId hostId = host.LocalId(), memberId = member.LocalId();
    // The id after the member's, which stands for a peer about to join. If the member is host + 1,
    // the added packet below carries 2 as the newcomer's offset and 3 as the number after it.
    const NetPlayerId newcomer = memberId + 1;
    const NetAddress stranger = world.net.PeerAddress(2);

    // The query and the answer carry the same token, 0x1234567, so that they form a matching pair.
    WireWriter query;
    query.U32(kQueryMagic);
    query.U8(kVersion);
    query.Guid(desc.application);
    query.U32(0x1234567);
    WireWriter answer;
    answer.U32(kAnswerMagic);
    answer.U8(kVersion);
    answer.U32(0x1234567);
    WriteNetDesc(answer, desc);
    WireWriter update;
    update.U8(kDescUpdate);
    // A copy of the live description, so the update differs only in its name and one added flag;
    // the instance and the other flags stay as they were.
    NetSessionDesc renamed = desc;
    renamed.name = "renamed arena";
    renamed.flags |= kNetSessionJoinDisabled;
    WriteNetDesc(update, renamed);
    WireWriter join;
    join.U8(kJoin);
    join.U8(kVersion);
    join.Guid(desc.application);
    join.Guid(desc.instance);
    WireWriter hello;
    hello.U8(kPeerHello);
    hello.U8(kVersion);
    hello.Guid(desc.instance);
    hello.U32(newcomer);
    // The address is that of peer 2, which exists in the world, so a member told of the newcomer
    // has a real peer to reach.
    WireWriter added;
    added.U8(kMemberAdded);
    added.U32(newcomer);
    added.U32(newcomer - hostId);
    added.U32(stranger.ip);
    added.U16(stranger.port);
    added.U32(newcomer - hostId + 1);
    WireWriter created;
    created.U8(kPlayerCreated);
    created.Text("again", kNetMaxPlayerNameLength);

    // One record before it is serialised. AppendNetRecord writes a 16-bit length, so bytes must
    // stay below 65536.
    struct Record {
        uint8_t kind;
        Bytes bytes;
    };
    // Records play in order, and some depend on earlier ones. In member_takes_over_and_admits the
    // host is removed first, then the empty kStrangerToHost opens the new links, and only after 5
    // ms does the join go to the member over one of them.
    const std::vector<std::pair<std::string, std::vector<Record>>> seeds = {
        {"member_messages", {{kMemberToHost, Game(true, "hello all")}, {kMemberToHostLossy, Game(false, "to you")}}},
        {"member_big_message", {{kMemberToHost, Game(true, std::string(kNetMaxMessageSize, 'x'))}}},
        {"member_player_again",
         {{kMemberToHost, {kPlayerDestroyed}}, {kMemberToHost, created.Buffer()}, {kMemberToHost, Game(true, "back")}}},
        {"member_link_lost", {{kMemberToHost, WithId(kLinkLost, newcomer)}}},
        {"host_desc_update", {{kHostToMember, update.Buffer()}, {kHostToMember, Game(true, "from the host")}}},
        {"host_member_added", {{kHostToMember, added.Buffer()}, {kWait, {100}}}},
        {"host_removes_member", {{kHostToMember, WithId(kMemberRemoved, memberId)}}},
        {"host_removes_itself", {{kHostToMember, WithId(kMemberRemoved, hostId)}, {kWait, {20}}}},
        {"host_removes_other", {{kHostToMember, WithId(kMemberRemoved, newcomer)}}},
        {"stranger_joins", {{kStrangerToHost, join.Buffer()}, {kWait, {50}}}},
        {"member_takes_over_and_admits",
         {{kHostToMember, WithId(kMemberRemoved, hostId)}, {kStrangerToHost, {}}, {kWait, {5}},
          {kStrangerToMember, join.Buffer()}, {kWait, {20}}}},
        {"stranger_hello", {{kStrangerToHost, hello.Buffer()}, {kHostToMember, added.Buffer()}}},
        {"datagrams", {{kDatagramToHost, query.Buffer()}, {kDatagramToMember, answer.Buffer()}, {kWait, {}}}},
        {"joiner_welcome", {{kHostAnswer, Welcome()}}},
        {"joiner_refused", {{kHostAnswer, {3, static_cast<uint8_t>(NetResult::Full)}}}},
        {"addresses", {{kAddressText, Text("10.0.0.1:28150")}, {kAddressText, Text("192.168.001.20")}}},
    };
    const fs::path folder = fs::path(argv[1]) / "net_session";
    // The error is not tested here: if the folder cannot be made, the first seed file fails to
    // open and the check below reports it.
    std::error_code error;
    fs::create_directories(folder, error);
    for (const auto& [name, records] : seeds) {
        Bytes seed;
        // For example, a kWait record of one byte 20 is appended as 7, 1, 0, 20.
        for (const Record& r : records) AppendNetRecord(seed, r.kind, r.bytes);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        if (!out) {
            std::fprintf(stderr, "make_net_seeds: cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
