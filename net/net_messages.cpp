/*
 * Frames network messages in both directions as runs of records, each a type byte followed by its
 * payload. Outgoing, a NetRecordWriter reserves room in the send buffer, fills it and finishes;
 * the buffer must be reset first, which sets where records begin. Incoming, WalkNetMessageRecords
 * finds each record's length from the catalogue or from its own flags or text, checks that its
 * sender may send it, and hands the payload to a reader. Readers test values with the NetCheck
 * functions, which note refusals. Buffer, rules and refusals are kept per machine.
 */
#include "net/net_messages.h"

#include <algorithm>
#include <cstdio>

#include "net/net_traffic.h"
#include "net/network_game.h"
#include "net/session.h"
#include "shell/core/dx_log.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

constexpr const char* kSourceName = "net_messages";

// Indexed by the message type's number, so the order must follow the type values. Too few entries
// would compile and leave nulls at the end, which NetMessageNameRow would pass to strlen.
constexpr std::array<const char*, kNetMessageTypeCount> kNames = {
    "NetMT_GameDescription",
    "NetMT_PlayerDescription",
    "NetMT_StartGame",
    "NetMT_PlayerState",
    "NetMT_PlayerState_Minimal",
    "NetMT_PlayerState_Medium",
    "NetMT_PlayerKilled",
    "NetMT_PlayerLeaving",
    "NetMT_AllGameScores",
    "NetMT_PlayerScores",
    "NetMT_LocalRicochet",
    "NetMT_LocalObjectState",
    "NetMT_LocalObjectDamaged",
    "NetMT_LocalObjectDestroyed",
    "NetMT_ObjectPickedUp",
    "NetMT_InanimateObjectDamaged",
    "NetMT_InanimateObjectDestroyed",
    "NetMT_LOSRequestBinarySwitch",
    "NetMT_PlatformLiftState",
    "NetMT_RequestPlatformLiftActivate",
    "NetMT_PlayerAutoGunState",
    "NetMT_MakeDecal",
    "NetMT_ChatBroadcast",
    "NetMT_MakeExplosion",
    "NetMT_MakeFlechetteExplosion",
    "NetMT_MakePlasmaExplosion",
    "NetMT_ZharkrinSights",
    "NetMT_LocalObjectOnFire",
    "NetMT_RestartNetworkGame",
    "NetMT_FragmentalObjectsStatus",
    "NetMT_VraskAIState",
    "NetMT_VraskAISequenceChange",
    "NetMT_VraskAIKilled",
    "NetMT_GhostHierarchyDamaged",
    "NetMT_SpotVraskSound",
    "NetMT_LocalObjectDestroyed_Request",
    "NetMT_LastManStanding_Restart",
    "NetMT_LastManStanding_RestartInfo",
    "NetMT_LastManStanding_RestartCountDown",
    "NetMT_LastManStanding_LastMan",
    "NetMT_ZharkrinTag_NewZharkrin",
    "NetMT_EndGame",
    "NetMT_CreateWeapon",
    "NetMT_RespawnPickups",
    "NetMT_ScoreChange",
    "NetMT_Gibbing",
    "NetMT_CorpseDeathAnim",
    "NetMT_StrategySynch",
    "NetMT_FrameTimer",
    "NetMT_SpeciesScores",
    "NetMT_FarVraskPosition",
    "NetMT_SpotOtherSound",
    "NetMT_ShoulderLampOffset",
    "NetMT_Sentinel_State",
    "NetMT_Sentinel_FarState",
    "NetMT_Sentinel_Killed",
};

// Indexed by type like kNames. The null entries are the same types that NetMessageAuthority calls
// NeverRead; keep the two in step when a type changes sides.
constexpr std::array<NetRecordReader, kNetMessageTypeCount> kReaders = {
    ProcessNetMsg_GameDescription,
    ProcessNetMsg_PlayerDescription,
    nullptr,  // StartGame: never written
    ProcessNetMsg_PlayerState,
    ProcessNetMsg_PlayerState_Minimal,
    ProcessNetMsg_PlayerState_Medium,
    ProcessNetMsg_PlayerKilled,
    ProcessNetMsg_PlayerLeaving,
    ProcessNetMsg_AllGameScores,
    ProcessNetMsg_PlayerScores,
    nullptr,  // LocalRicochet: never written
    ProcessNetMsg_LocalObjectState,
    ProcessNetMsg_LocalObjectDamaged,
    ProcessNetMsg_LocalObjectDestroyed,
    ProcessNetMsg_ObjectPickedUp,
    ProcessNetMsg_InanimateObjectDamaged,
    ProcessNetMsg_InanimateObjectDestroyed,
    ProcessNetMsg_LOSRequestBinarySwitch,
    ProcessNetMsg_PlatformLiftState,
    ProcessNetMsg_RequestPlatformLiftActivate,
    ProcessNetMsg_PlayerAutoGunState,
    ProcessNetMsg_MakeDecal,
    ProcessNetMsg_ChatBroadcast,
    ProcessNetMsg_MakeExplosion,
    ProcessNetMsg_MakeFlechetteExplosion,
    ProcessNetMsg_MakePlasmaExplosion,
    ProcessNetMsg_ZharkrinSights,
    ProcessNetMsg_LocalObjectOnFire,
    ProcessNetMsg_RestartNetworkGame,
    ProcessNetMsg_FragmentalObjectsStatus,
    ProcessNetMsg_VraskAIState,
    ProcessNetMsg_VraskAISequenceChange,
    ProcessNetMsg_VraskAIKilled,
    ProcessNetMsg_GhostHierarchyDamaged,
    ProcessNetMsg_SpotVraskSound,
    ProcessNetMsg_LocalObjectDestroyed_Request,
    ProcessNetMsg_LastManStanding_Restart,
    ProcessNetMsg_LastManStanding_RestartInfo,
    ProcessNetMsg_LastManStanding_RestartCountDown,
    ProcessNetMsg_LastManStanding_LastMan,
    ProcessNetMsg_ZharkrinTag_NewZharkrin,
    nullptr,  // EndGame: never written, so never obeyed
    ProcessNetMsg_CreateWeapon,
    ProcessNetMsg_RespawnPickups,
    ProcessNetMsg_ScoreChange,
    ProcessNetMsg_Gibbing,
    ProcessNetMsg_CorpseDeathAnim,
    ProcessNetMsg_StrategySynch,
    ProcessNetMsg_FrameTimer,
    ProcessNetMsg_SpeciesScores,
    ProcessNetMsg_FarVraskPosition,
    ProcessNetMsg_SpotOtherSound,
    ProcessNetMsg_ShoulderLampOffset,
    ProcessNetMsg_Sentinel_State,
    ProcessNetMsg_Sentinel_FarState,
    ProcessNetMsg_Sentinel_Killed,
};

// Everything this layer remembers for one machine. ResetNetMessages replaces it whole, so a field
// added here is reset with the rest.
struct MessageState {
    NetSendBufferData buffer;
    int64_t unknownRecords = 0;
    NetReceiveRules rules;
    std::vector<NetRefusal> refusals;
    int64_t refusalCount = 0;
    std::array<int32_t, static_cast<size_t>(NetFrameAllowance::Count)> allowanceUsed = {};
};

// Picks the state of the machine selected at the moment of the call. A reference obtained earlier
// still points at the earlier machine's state after the selection changes.
MessageState& State() {
    static std::array<MessageState, kMaxNetMachines> states;
    return states[static_cast<size_t>(SelectedNetMachine())];
}

// Low byte first: bytes 0x00, 0x18 give 0x1800. There is no bounds check, so the caller must know
// that offset + 1 lies inside the payload.
uint16_t FlagsAt(std::span<const uint8_t> payload, size_t offset) {
    return static_cast<uint16_t>(payload[offset] | (payload[offset + 1] << 8));
}

}  // namespace

// ---- The catalogue ----

bool IsNetMessageType(uint32_t type) {
    return type < static_cast<uint32_t>(kNetMessageTypeCount);
}

// These types carry optional parts or text, so their length is read from the record itself. Finish
// trims them to what was written, while other types are padded to their full size.
bool IsVariableNetRecord(uint8_t type) {
    return type == NetMT_LocalObjectDamaged || type == NetMT_InanimateObjectDamaged || type == NetMT_ChatBroadcast ||
           type == NetMT_GhostHierarchyDamaged;
}

// The most a writer needs to reserve for a type. An unknown type gives 1, matching the single byte
// the receiving walk steps over.
size_t NetRecordMaxSize(uint8_t type) {
    switch (type) {
        case NetMT_LocalObjectDamaged: return kLocalObjectDamagedMaxSize;
        case NetMT_InanimateObjectDamaged: return kInanimateObjectDamagedMaxSize;
        case NetMT_GhostHierarchyDamaged: return kGhostHierarchyDamagedMaxSize;
        case NetMT_ChatBroadcast: return kChatBroadcastMaxSize;
        default: return IsNetMessageType(type) ? kNetRecordSize[type] : 1;
    }
}

const char* NetMessageName(uint32_t type) {
    return IsNetMessageType(type) ? kNames[type] : "NetMT_Unknown";
}

const char* NetMessageNameRow(uint32_t type) {
    // Built once on first use. Each row is filled with spaces, the name is copied over them and a
    // zero closes it, so rows line up in columns; a name longer than the width is cut.
    static const auto rows = [] {
        std::array<std::array<char, kNetMessageNameRow>, kNetMessageTypeCount> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            std::fill(table[i].begin(), table[i].begin() + kNetMessageNameWidth, ' ');
            const size_t length = std::min(std::strlen(kNames[i]), kNetMessageNameWidth);
            std::memcpy(table[i].data(), kNames[i], length);
            table[i][kNetMessageNameWidth] = '\0';
        }
        return table;
    }();
    return IsNetMessageType(type) ? rows[type].data() : "NetMT_Unknown";
}

namespace {

// A flag-driven payload: its base size plus the size of each optional part whose flag bit (11 to 15) is set.
size_t FlaggedPayloadSize(std::span<const uint8_t> payload, size_t flagsAt, size_t base,
                          const std::array<uint8_t, 5>& parts) {
    // Zero means the flags or the fixed part are not all there. The optional parts are only added
    // up here, not checked against the payload; NetRecordLength compares the total with the bytes
    // that remain.
    if (payload.size() < flagsAt + 2 || payload.size() < base) return 0;
    const uint16_t flags = FlagsAt(payload, flagsAt);
    size_t size = base;
    for (size_t bit = 0; bit < parts.size(); ++bit)
        if (flags & (1u << (11 + bit))) size += parts[bit];
    return size;
}

}  // namespace

size_t GetLocalObjectDamagedSize(std::span<const uint8_t> payload) {
    // The flags sit at payload bytes 8 and 9. With bits 11 and 12 set (0x1800) the payload is 10 +
    // 16 + 4 = 30 bytes, and with all five bits 38.
    return FlaggedPayloadSize(payload, 8, 10, {16, 4, 2, 2, 4});
}

size_t GetInanimateObjectDamagedSize(std::span<const uint8_t> payload) {
    // Bits 13 to 15 add nothing to this record, so its payload is at most 30 bytes.
    return FlaggedPayloadSize(payload, 8, 10, {16, 4, 0, 0, 0});
}

size_t GetGhostHierarchyDamagedSize(std::span<const uint8_t> payload) {
    // The flags come earlier here, at bytes 4 and 5, and the parts differ: all bits set give 6 +
    // 16 + 4 + 2 + 4 = 32 bytes.
    return FlaggedPayloadSize(payload, 4, 6, {16, 4, 2, 4, 0});
}

// ---- The outgoing buffer ----

NetSendBufferData& NetSendBuffer() {
    return State().buffer;
}

void ResetNetSendBuffer() {
    NetSendBufferData& b = State().buffer;
    // Header space is kept only when the session's extended header has exactly the size known
    // here; with any other size the records start at byte 0.
    b.headerSize = ExtendedHeaderSize() == static_cast<int32_t>(kNetHeaderSize) ? kNetHeaderSize : 0;
    b.position = b.headerSize;
    if (b.headerSize == kNetHeaderSize) {
        // Starting values for the two header words, at bytes 0 to 3 and 4 to 7. They are written
        // again at each reset, since the buffer is reused.
        const int32_t check = 0, sequence = 1;
        std::memcpy(b.data, &check, 4);
        std::memcpy(b.data + 4, &sequence, 4);
    }
}

size_t NetSendBufferRoom() {
    const NetSendBufferData& b = State().buffer;
    // The clamp keeps the unsigned subtraction from wrapping to a huge room if the position were
    // ever beyond the end.
    return kNetSendBufferSize - std::min(b.position, kNetSendBufferSize);
}

bool NetSendBufferHasRecords() {
    const NetSendBufferData& b = State().buffer;
    // A buffer that holds only its header counts as empty.
    return b.position > b.headerSize;
}

std::span<const uint8_t> NetSendBufferBytes() {
    const NetSendBufferData& b = State().buffer;
    // A view, not a copy, and it includes the header. Later writes or a reset change the bytes it
    // shows.
    return {b.data, std::min(b.position, kNetSendBufferSize)};
}

int64_t NetUnknownRecordCount() {
    return State().unknownRecords;
}

uint8_t* ReserveNetRecord(size_t total) {
    NetSendBufferData& b = State().buffer;
    // All or nothing: a record that doesn't fit leaves the position untouched, so a smaller one
    // may still go in afterwards.
    if (total == 0 || NetSendBufferRoom() < total) return nullptr;
    uint8_t* at = b.data + b.position;
    // The bytes belong to the message from here on, even before they are filled, so each
    // successful reservation needs its Finish.
    b.position += total;
    return at;
}

NetRecordWriter::NetRecordWriter(uint8_t type, size_t total) : type_(type) {
    // On failure at_ stays null, which makes Put and Finish do nothing; callers test the writer to
    // skip the work of gathering values.
    at_ = ReserveNetRecord(total);
    if (!at_) return;
    total_ = total;
    at_[0] = type;
    written_ = 1;
}

void NetRecordWriter::Put(const void* data, size_t size) {
    // A value that doesn't fit is dropped whole, not cut. This keeps written_ at or below total_,
    // which the subtractions in Finish rely on.
    if (!at_ || size > total_ - written_) return;
    std::memcpy(at_ + written_, data, size);
    written_ += size;
}

void NetRecordWriter::Position(const shell::Vector3& position, const shell::EulerAngles& orientation) {
    U32(PackPositionWord(position.x, orientation.x));
    U32(PackPositionWord(position.y, orientation.y));
    U32(PackPositionWord(position.z, orientation.z));
}

// Closes the record and must come after the last field. A variable record that reserved 39 bytes
// and wrote 31 moves the buffer position back by 8, so the next record follows directly.
void NetRecordWriter::Finish() {
    if (!at_) return;
    NetSendBufferData& b = State().buffer;
    if (!IsVariableNetRecord(type_)) {
        // A fixed record always has its catalogue size, so that the receiver frames the next one.
        std::memset(at_ + written_, 0, total_ - written_);
        written_ = total_;
    } else if (at_ + total_ == b.data + b.position) {
        // Only the last reservation can give bytes back; a writer finishes before the next one reserves.
        b.position -= total_ - written_;
    }
    CountSentRecord(type_, written_);
    // With no room left, a later Put is refused and can't write into the record that follows.
    total_ = written_;
}

// ---- Shared encodings ----

uint32_t PackPositionWord(int32_t coordinate, int32_t angle) {
    // Coordinates beyond the limit stick to it; masking alone would wrap them to the far side of
    // the world.
    const int32_t c = std::clamp(coordinate, -kPackedCoordinateLimit, kPackedCoordinateLimit);
    const uint32_t low = static_cast<uint32_t>(c) & 0x7FFFFFu;
    // Dropping the low four bits makes the angle coarse: 1000 becomes 62 and comes back as 992.
    // Coordinate -1 with angle 1024 packs to 0x7FFFFF | 64 << 23 = 0x207FFFFF.
    const uint32_t a = (static_cast<uint32_t>(angle) >> 4) & 0x1FFu;
    return low | (a << 23);
}

int32_t UnpackCoordinate(uint32_t word) {
    // Shifting left by 9 pushes the angle out and puts the coordinate's sign in bit 31, so the
    // signed shift back extends it: 0x207FFFFF becomes 0xFFFFFE00, then -1.
    return static_cast<int32_t>(word << 9) >> 9;
}

int32_t UnpackAngle(uint32_t word) {
    // The signed shift brings down the nine angle bits with their sign. Packed from -16, they are
    // 0x1FF and give -16 here, which ReadPackedPosition masks to 4080.
    return (static_cast<int32_t>(word) >> 23) * 16;
}

void ReadPackedPosition(shell::ByteReader& in, shell::Vector3& position, shell::EulerAngles& orientation) {
    // Three separate statements in one declaration, so the words are read in the order x, y, z
    // that the writer used.
    const uint32_t x = in.U32(), y = in.U32(), z = in.U32();
    position = {UnpackCoordinate(x), UnpackCoordinate(y), UnpackCoordinate(z)};
    // The angle's sign bit would make a negative angle; angles are 0..4095.
    orientation = {UnpackAngle(x) & shell::kAngleMask, UnpackAngle(y) & shell::kAngleMask,
                   UnpackAngle(z) & shell::kAngleMask};
}

int32_t NetObjectId(const world::StrategyBlock* block) {
    return block ? block->Name.Second() : 0;
}

int32_t NetSlotOfObjectId(int32_t objectId) {
    // The slot is carried in the id's top byte, offset by kNetSlotNameOffset. The unsigned shift
    // keeps that byte within 0 to 255 for negative ids; a byte outside the slot range gives -1.
    const int32_t top = static_cast<int32_t>(static_cast<uint32_t>(objectId) >> 24) - kNetSlotNameOffset;
    return top >= 0 && top < kNetMaxPlayers ? top : -1;
}

// ---- The receiving layer ----

NetReceiveRules& GetNetReceiveRules() {
    return State().rules;
}

// A new type falls to Anyone unless it is listed here, so one that only the host or the NPC runner
// may send must be added to its group.
NetAuthority NetMessageAuthority(uint8_t type) {
    switch (type) {
        case NetMT_StartGame:
        case NetMT_LocalRicochet:
        case NetMT_EndGame:
            return NetAuthority::NeverRead;
        case NetMT_GameDescription:
        case NetMT_AllGameScores:
        case NetMT_PlayerScores:
        case NetMT_PlatformLiftState:
        case NetMT_RestartNetworkGame:
        case NetMT_FragmentalObjectsStatus:
        case NetMT_LastManStanding_Restart:
        case NetMT_LastManStanding_RestartInfo:
        case NetMT_LastManStanding_RestartCountDown:
        case NetMT_LastManStanding_LastMan:
        case NetMT_ZharkrinTag_NewZharkrin:
        case NetMT_RespawnPickups:
        case NetMT_ScoreChange:
        case NetMT_StrategySynch:
        case NetMT_SpeciesScores:
            return NetAuthority::HostOnly;
        case NetMT_VraskAIState:
        case NetMT_VraskAISequenceChange:
        case NetMT_VraskAIKilled:
        case NetMT_FarVraskPosition:
        case NetMT_Sentinel_State:
        case NetMT_Sentinel_FarState:
        case NetMT_Sentinel_Killed:
            return NetAuthority::NpcRunner;
        default:
            return NetAuthority::Anyone;
    }
}

// Returns false in each case, so a check can return its result directly. Only a new pair of sender
// and type is logged; repeats raise the count of its row, which keeps the first reason. The
// overall count rises either way.
bool NetRefuse(NetRecordContext& ctx, const char* why) {
    MessageState& s = State();
    ctx.refused = true;
    ++s.refusalCount;
    for (NetRefusal& r : s.refusals) {
        if (r.senderId == ctx.senderId && r.type == ctx.type) {
            ++r.count;
            return false;
        }
    }
    // A hostile sender could fill the table with its types; 56 rows a sender, and few senders.
    if (s.refusals.size() < 4096) s.refusals.push_back({ctx.senderId, ctx.type, 1, why ? why : ""});
    shell::LogDxFileLine(__LINE__, kSourceName);
    shell::LogDxFormatted("Refused %s from player %u: %s", NetMessageName(ctx.type), ctx.senderId,
                          why ? why : "");
    return false;
}

bool NetCheck(NetRecordContext& ctx, bool ok, const char* why) {
    return ok ? true : NetRefuse(ctx, why);
}

bool NetCheckSlot(NetRecordContext& ctx, int32_t slot) {
    return NetCheck(ctx, slot >= 0 && slot < kNetMaxPlayers, "slot out of range");
}

bool NetCheckSpecies(NetRecordContext& ctx, int32_t species) {
    return NetCheck(ctx, species >= 0 && species <= 2, "species out of range");
}

bool NetCheckMarineClass(NetRecordContext& ctx, int32_t marineClass) {
    return NetCheck(ctx, marineClass >= 0 && marineClass <= 9, "marine class out of range");
}

bool NetCheckGameType(NetRecordContext& ctx, int32_t gameType) {
    return NetCheck(ctx, gameType >= 0 && gameType <= 5, "game type out of range");
}

bool NetCheckIndex(NetRecordContext& ctx, int64_t index, int64_t count, const char* what) {
    return NetCheck(ctx, index >= 0 && index < count, what);
}

// The bounds are inclusive on all three axes and come from the receive rules, so those must be set
// for the current level before positions are read.
bool NetCheckPosition(NetRecordContext& ctx, const shell::Vector3& p) {
    const NetReceiveRules& r = State().rules;
    const bool inside = p.x >= r.worldMin.x && p.x <= r.worldMax.x && p.y >= r.worldMin.y && p.y <= r.worldMax.y &&
                        p.z >= r.worldMin.z && p.z <= r.worldMax.z;
    return NetCheck(ctx, inside, "position outside the world");
}

bool NetCheckLiveSender(NetRecordContext& ctx) {
    return NetCheck(ctx, ctx.senderAlive, "sender has no live slot");
}

const std::vector<NetRefusal>& NetRefusals() {
    return State().refusals;
}

int64_t NetRefusalCount() {
    return State().refusalCount;
}

int64_t NetRefusalCount(uint8_t type) {
    // Sums the stored rows only, so it can be lower than the overall count once the table is full.
    int64_t total = 0;
    for (const NetRefusal& r : State().refusals)
        if (r.type == type) total += r.count;
    return total;
}

bool NetTakeFrameAllowance(NetRecordContext& ctx, NetFrameAllowance kind) {
    // Listed in the order of NetFrameAllowance. The use counts are per machine, not per sender, so
    // all peers draw on the same cap.
    static constexpr std::array<int32_t, static_cast<size_t>(NetFrameAllowance::Count)> kCaps = {
        kMaxNetDecalsPerFrame, kMaxNetExplosionsPerFrame};
    const size_t i = static_cast<size_t>(kind);
    if (i >= kCaps.size()) return NetRefuse(ctx, "no such allowance");
    int32_t& used = State().allowanceUsed[i];
    if (used >= kCaps[i]) return NetRefuse(ctx, "over this frame's cap");
    ++used;
    return true;
}

// Has to run each frame: a used-up allowance refuses everything of its kind until then.
void ResetNetFrameAllowances() {
    State().allowanceUsed = {};
}

// The whole record's size including its type byte, or 0 when the rest can't be framed. An unknown
// type gives 1. The result is never more than the bytes that remain, so a reader's payload stays
// inside the message.
size_t NetRecordLength(std::span<const uint8_t> rest) {
    if (rest.empty()) return 0;
    const uint8_t type = rest[0];
    if (!IsNetMessageType(type)) return 1;
    const std::span<const uint8_t> payload = rest.subspan(1);
    size_t total = 0;
    switch (type) {
        case NetMT_LocalObjectDamaged:
            total = 1 + GetLocalObjectDamagedSize(payload);
            break;
        case NetMT_InanimateObjectDamaged:
            total = 1 + GetInanimateObjectDamagedSize(payload);
            break;
        case NetMT_GhostHierarchyDamaged:
            total = 1 + GetGhostHierarchyDamagedSize(payload);
            break;
        case NetMT_ChatBroadcast: {
            // Flag byte, then text to its zero among the first 255 bytes; the scan stops at the message's end.
            if (payload.size() < 2) return 0;
            const std::span<const uint8_t> text = payload.subspan(1, std::min(payload.size() - 1, kChatTextScan));
            const auto zero = std::find(text.begin(), text.end(), uint8_t{0});
            if (zero != text.end()) {
                // Type byte, flag byte, text and its zero: for "hi" the zero is at index 2, giving
                // 2 + 2 + 1 = 5.
                total = 2 + static_cast<size_t>(zero - text.begin()) + 1;
            } else if (text.size() == kChatTextScan) {
                // Text that fills the whole scan without a zero is accepted at that length;
                // shorter text without one was cut off by the message's end.
                total = 2 + kChatTextScan;
            } else {
                return 0;
            }
            break;
        }
        default:
            total = kNetRecordSize[type];
            break;
    }
    // The size functions gave 0, leaving only the type byte. The type test is needed because a
    // fixed record may properly be one byte long.
    if (total <= 1 && IsVariableNetRecord(type)) return 0;  // too short to hold its flags
    return total <= rest.size() ? total : 0;
}

NetRecordReader NetMessageReader(uint8_t type) {
    return IsNetMessageType(type) ? kReaders[type] : nullptr;
}

namespace {

int32_t SlotOf(const NetReceiveRules& r, uint32_t id) {
    // Id 0 means nobody; without this test it would match a slot whose stored id is 0.
    if (id == 0) return -1;
    for (int32_t i = 0; i < kNetMaxPlayers; ++i)
        if (r.slotIds[static_cast<size_t>(i)] == id) return i;
    return -1;
}

}  // namespace

void WalkNetMessageRecords(uint32_t senderId, std::span<const uint8_t> records) {
    const NetReceiveRules& rules = State().rules;
    NetRecordContext base;
    base.senderId = senderId;
    base.senderSlot = SlotOf(rules, senderId);
    base.senderIsHost = senderId != 0 && senderId == rules.hostId;
    // With a runner named, only that machine qualifies. With none, the host and any sender holding
    // a slot do.
    base.senderRunsNpcs =
        rules.npcRunnerId != 0 ? senderId == rules.npcRunnerId : base.senderSlot >= 0 || base.senderIsHost;
    // The sender's standing is worked out once, before any reader runs, so a record that changes
    // the rules doesn't affect later records of the same message.
    base.senderAlive = base.senderSlot >= 0 && rules.slotAlive[static_cast<size_t>(base.senderSlot)];

    size_t at = 0;
    while (at < records.size()) {
        const std::span<const uint8_t> rest = records.subspan(at);
        const uint8_t type = rest[0];
        if (!IsNetMessageType(type)) {
            ++State().unknownRecords;
            CountUnknownRecord(base.senderSlot);
            // An unknown type has no known length, so the walk moves one byte and tries again from
            // there.
            at += 1;
            continue;
        }
        // A fresh copy for each record, so one record's refused mark doesn't carry over to the
        // next.
        NetRecordContext ctx = base;
        ctx.type = type;
        const size_t length = NetRecordLength(rest);
        if (length == 0) {
            // It runs past the message's end: what is left cannot be framed.
            NetRefuse(ctx, "record runs past the end of the message");
            return;
        }
        ctx.recordSize = length;
        CountReceivedRecord(base.senderSlot, type, length);
        // Moved on before the checks, so a refused record is skipped whole and the next one is
        // still framed correctly.
        at += length;

        bool allowed = true;
        switch (NetMessageAuthority(type)) {
            // Dropped without a refusal, unlike the two cases below, though it has already been
            // counted as received.
            case NetAuthority::NeverRead: allowed = false; break;
            case NetAuthority::HostOnly: allowed = NetCheck(ctx, ctx.senderIsHost, "only the host sends it"); break;
            case NetAuthority::NpcRunner:
                allowed = NetCheck(ctx, ctx.senderRunsNpcs, "only the machine running the NPCs sends it");
                break;
            case NetAuthority::Anyone: break;
        }
        if (!allowed) continue;
        if (NetRecordReader reader = kReaders[type]) {
            // The reader sees only this record's payload, without the type byte, and can't run on
            // into the next record.
            shell::ByteReader payload(rest.data() + 1, length - 1);
            reader(ctx, payload);
        }
    }
}

void AddNetMsg_TypeAndInt(int32_t value, uint8_t type) {
    // One type byte plus four for the value. The type must have a catalogue size of 5, or the
    // receiver would frame the next record wrongly.
    NetRecordWriter w(type, 5);
    if (!w) return;
    w.I32(value);
    w.Finish();
}

void ResetNetMessages() {
    MessageState& s = State();
    s = MessageState{};
    // Must follow the assignment, which clears the buffer too: this puts the header and the
    // starting position back.
    ResetNetSendBuffer();
}

}  // namespace kov::net
