// The network message catalogue: the 56 record types, their sizes, the one outgoing buffer that every
// writer appends to, the encodings the records share, and the receiving layer that every record read from
// the network passes before any reader obeys it.
//
// A message is an optional 8-byte header and then records back to back: one type byte and that type's
// payload, little-endian, unaligned. Writers (AddNetMsg_<Name>) reserve their whole record in
// NetSendBuffer and write it in place; readers (ProcessNetMsg_<Name>) get the payload bounded to the
// record's own bytes, the sender's id and slot, after framing and authority were checked here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "chunks/data_types.h"
#include "shell/core/bytes.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// ---- The catalogue ----

enum NetMessageType : uint8_t {
    NetMT_GameDescription = 0,
    NetMT_PlayerDescription = 1,
    NetMT_StartGame = 2,
    NetMT_PlayerState = 3,
    NetMT_PlayerState_Minimal = 4,
    NetMT_PlayerState_Medium = 5,
    NetMT_PlayerKilled = 6,
    NetMT_PlayerLeaving = 7,
    NetMT_AllGameScores = 8,
    NetMT_PlayerScores = 9,
    NetMT_LocalRicochet = 10,
    NetMT_LocalObjectState = 11,
    NetMT_LocalObjectDamaged = 12,
    NetMT_LocalObjectDestroyed = 13,
    NetMT_ObjectPickedUp = 14,
    NetMT_InanimateObjectDamaged = 15,
    NetMT_InanimateObjectDestroyed = 16,
    NetMT_LOSRequestBinarySwitch = 17,
    NetMT_PlatformLiftState = 18,
    NetMT_RequestPlatformLiftActivate = 19,
    NetMT_PlayerAutoGunState = 20,
    NetMT_MakeDecal = 21,
    NetMT_ChatBroadcast = 22,
    NetMT_MakeExplosion = 23,
    NetMT_MakeFlechetteExplosion = 24,
    NetMT_MakePlasmaExplosion = 25,
    NetMT_ZharkrinSights = 26,
    NetMT_LocalObjectOnFire = 27,
    NetMT_RestartNetworkGame = 28,
    NetMT_FragmentalObjectsStatus = 29,
    NetMT_VraskAIState = 30,
    NetMT_VraskAISequenceChange = 31,
    NetMT_VraskAIKilled = 32,
    NetMT_GhostHierarchyDamaged = 33,
    NetMT_SpotVraskSound = 34,
    NetMT_LocalObjectDestroyed_Request = 35,
    NetMT_LastManStanding_Restart = 36,
    NetMT_LastManStanding_RestartInfo = 37,
    NetMT_LastManStanding_RestartCountDown = 38,
    NetMT_LastManStanding_LastMan = 39,
    NetMT_ZharkrinTag_NewZharkrin = 40,
    NetMT_EndGame = 41,
    NetMT_CreateWeapon = 42,
    NetMT_RespawnPickups = 43,
    NetMT_ScoreChange = 44,
    NetMT_Gibbing = 45,
    NetMT_CorpseDeathAnim = 46,
    NetMT_StrategySynch = 47,
    NetMT_FrameTimer = 48,
    NetMT_SpeciesScores = 49,
    NetMT_FarVraskPosition = 50,
    NetMT_SpotOtherSound = 51,
    NetMT_ShoulderLampOffset = 52,
    NetMT_Sentinel_State = 53,
    NetMT_Sentinel_FarState = 54,
    NetMT_Sentinel_Killed = 55,
};
inline constexpr int32_t kNetMessageTypeCount = 56;

// Record totals in bytes, type byte included. The four variable types hold their smallest size here;
// NetRecordMaxSize gives their largest.
inline constexpr std::array<uint16_t, kNetMessageTypeCount> kNetRecordSize = {
    91, 2,  1,  26, 7,  11, 18, 1,  449, 58, 26, 21, 11, 5,  9,  11, 9,  9,  10, 9,  18, 33, 4,  17, 17, 29, 17, 9,
    5,  10, 23, 11, 27, 7,  18, 9,  9,   5,  2,  5,  5,  1,  25, 1,  15, 13, 9,  10, 3,  13, 9,  21, 4,  23, 9,  22,
};
inline constexpr size_t kLocalObjectDamagedMaxSize = 39;
inline constexpr size_t kInanimateObjectDamagedMaxSize = 31;
inline constexpr size_t kGhostHierarchyDamagedMaxSize = 33;
inline constexpr size_t kChatTextScan = 255;              // text bytes the chat reader looks through
inline constexpr size_t kChatBroadcastMaxSize = 2 + kChatTextScan;  // type, flag byte, text

bool IsNetMessageType(uint32_t type);
// Whether a type's size depends on its payload (12, 15, 22, 33).
bool IsVariableNetRecord(uint8_t type);
size_t NetRecordMaxSize(uint8_t type);
// "NetMT_" and the type's name; "NetMT_Unknown" outside the catalogue.
const char* NetMessageName(uint32_t type);
// The message-name table of the traffic report: 56 rows of 50 bytes, each the name padded with blanks
// to 39 characters and ended by a zero byte.
inline constexpr size_t kNetMessageNameRow = 50;
inline constexpr size_t kNetMessageNameWidth = 39;
const char* NetMessageNameRow(uint32_t type);

// Payload sizes of the flag-driven types (flags at the offsets given), from the payload's first bytes.
// A payload too short to hold its flags answers 0.
size_t GetLocalObjectDamagedSize(std::span<const uint8_t> payload);
size_t GetInanimateObjectDamagedSize(std::span<const uint8_t> payload);
size_t GetGhostHierarchyDamagedSize(std::span<const uint8_t> payload);
// Flag bits of the optional damage parts.
inline constexpr uint16_t kDamageFlagProfile = 1u << 11;     // 16-byte damage profile
inline constexpr uint16_t kDamageFlagMultiplier = 1u << 12;  // 4-byte 16.16 multiplier
inline constexpr uint16_t kDamageFlagSection = 1u << 13;     // 2-byte model section
inline constexpr uint16_t kDamageFlagBit14 = 1u << 14;       // 2 bytes (4 in the hierarchy record)
inline constexpr uint16_t kDamageFlagBit15 = 1u << 15;       // 4 bytes

// ---- The outgoing buffer ----

inline constexpr size_t kNetSendBufferSize = 3072;
inline constexpr size_t kNetHeaderSize = 8;  // the extended header of protocol level 0

struct NetSendBufferData {
    uint8_t data[kNetSendBufferSize] = {};
    size_t position = 0;    // where the next record goes
    size_t headerSize = 0;  // 0, or kNetHeaderSize in sessions of protocol level 0
};
NetSendBufferData& NetSendBuffer();
// Empties the buffer down to its header (written as check 0, sequence 1), whose size is the session's
// (SetExtendedHeaderMode).
void ResetNetSendBuffer();
size_t NetSendBufferRoom();
// Whether the buffer holds records beyond its header.
bool NetSendBufferHasRecords();
// The bytes to send: header and records.
std::span<const uint8_t> NetSendBufferBytes();

// Type bytes outside the catalogue met by the record walk (the traffic report counts them by sender).
int64_t NetUnknownRecordCount();

// Writes one record in place. Reserve either gets the record's whole room or nothing: a writer that gets
// nothing writes nothing (the record is dropped, never cut). Writes past the reserved size are ignored.
class NetRecordWriter {
public:
    // Reserves `total` bytes (type byte included) and writes the type byte.
    NetRecordWriter(uint8_t type, size_t total);
    bool Ok() const { return at_ != nullptr; }
    explicit operator bool() const { return Ok(); }

    void U8(uint8_t v) { Put(&v, 1); }
    void I8(int8_t v) { Put(&v, 1); }
    void U16(uint16_t v) { Put(&v, 2); }
    void I16(int16_t v) { Put(&v, 2); }
    void U32(uint32_t v) { Put(&v, 4); }
    void I32(int32_t v) { Put(&v, 4); }
    void Bytes(const void* data, size_t size) { Put(data, size); }
    void Name(const chunks::SBName& name) { Put(name.bytes, sizeof(name.bytes)); }
    // Three packed position words.
    void Position(const shell::Vector3& position, const shell::EulerAngles& orientation);
    // Bytes written so far, type byte included.
    size_t Written() const { return written_; }
    // Ends the record: a variable one gives back the reserved bytes it did not write (it reserves its largest
    // size first), a fixed one has the rest of its size zeroed. Counts it in the traffic report.
    void Finish();

private:
    void Put(const void* data, size_t size);
    uint8_t* at_ = nullptr;
    size_t total_ = 0;
    size_t written_ = 0;
    uint8_t type_ = 0;
};
// The writers share a reservation: the record's room, or null when it does not fit (nothing changes).
uint8_t* ReserveNetRecord(size_t total);

// ---- Shared encodings ----

inline constexpr int32_t kPackedCoordinateLimit = 4100000;
// Bits 0-22 the coordinate (clamped to the limit), bits 23-31 the angle / 16.
uint32_t PackPositionWord(int32_t coordinate, int32_t angle);
int32_t UnpackCoordinate(uint32_t word);
int32_t UnpackAngle(uint32_t word);
// Three words: x with the angle about x, then y and z.
void ReadPackedPosition(shell::ByteReader& in, shell::Vector3& position, shell::EulerAngles& orientation);

// The object id of a strategy block: the second word of its name. Names made during a network game carry
// the maker's slot + 10 in the top byte.
int32_t NetObjectId(const world::StrategyBlock* block);
inline constexpr int32_t kNetObjectIdOwnBody = -1;  // stands for the sender's own player
inline constexpr int32_t kNetSlotNameOffset = 10;
// The slot whose machine made an object id, or -1 when it was not made in a network game.
int32_t NetSlotOfObjectId(int32_t objectId);

inline constexpr int32_t kFixed = 65536;  // 16.16 one

// ---- The receiving layer ----

inline constexpr int32_t kNetMaxPlayers = 8;

// What the receiving layer knows of the game while it reads records; the network game core fills it,
// tests set their own.
struct NetReceiveRules {
    uint32_t localId = 0;
    uint32_t hostId = 0;       // the current host (it changes with host migration)
    uint32_t npcRunnerId = 0;  // the machine running the NPCs of a co-operative game; 0 none
    bool localIsHost = false;
    std::array<uint32_t, kNetMaxPlayers> slotIds = {};    // the player table's ids (0 free)
    std::array<bool, kNetMaxPlayers> slotAlive = {};      // flag bit 0 of each slot
    int32_t protocolLevel = 4;
    // The world's bounds: positions read from the network outside them are refused.
    shell::Vector3 worldMin = {-kPackedCoordinateLimit, -kPackedCoordinateLimit, -kPackedCoordinateLimit};
    shell::Vector3 worldMax = {kPackedCoordinateLimit, kPackedCoordinateLimit, kPackedCoordinateLimit};
};
NetReceiveRules& GetNetReceiveRules();

// The reader context: who sent the record and what it is.
struct NetRecordContext {
    uint32_t senderId = 0;  // the DirectPlay id the message came from
    int32_t senderSlot = -1;  // its slot, or -1 when it has none
    uint8_t type = 0;
    size_t recordSize = 0;  // type byte included
    bool senderIsHost = false;
    bool senderRunsNpcs = false;
    bool senderAlive = false;  // it has a slot and that slot's alive flag
    bool refused = false;      // set by NetRefuse: the reader stops
};

// Who may send a type.
enum class NetAuthority : uint8_t {
    Anyone,      // any sender (the reader decides what the sender's slot allows)
    HostOnly,    // only the current host
    NpcRunner,   // only the machine running the NPCs
    NeverRead,   // never written: skipped by size, never obeyed
};
NetAuthority NetMessageAuthority(uint8_t type);

// A record refused: counted, and logged once per sender and type. Always answers false, so that a check
// reads `if (!ok) return NetRefuse(ctx, "why");`. Marks the context refused.
bool NetRefuse(NetRecordContext& ctx, const char* why);
// Checks of ranges shared by the readers; each refuses the record when it fails.
bool NetCheck(NetRecordContext& ctx, bool ok, const char* why);
bool NetCheckSlot(NetRecordContext& ctx, int32_t slot);
bool NetCheckSpecies(NetRecordContext& ctx, int32_t species);        // 0..2
bool NetCheckMarineClass(NetRecordContext& ctx, int32_t marineClass);  // 0..9
bool NetCheckGameType(NetRecordContext& ctx, int32_t gameType);        // 0..5
bool NetCheckIndex(NetRecordContext& ctx, int64_t index, int64_t count, const char* what);  // 0..count-1
bool NetCheckPosition(NetRecordContext& ctx, const shell::Vector3& position);
// The sender has a slot whose alive flag is set (damage to the local player needs it).
bool NetCheckLiveSender(NetRecordContext& ctx);

struct NetRefusal {
    uint32_t senderId = 0;
    uint8_t type = 0;
    int64_t count = 0;
    std::string firstReason;
};
// Every refusal so far, one row per sender and type.
const std::vector<NetRefusal>& NetRefusals();
int64_t NetRefusalCount();
// Refusals of one type (any sender).
int64_t NetRefusalCount(uint8_t type);

// Caps of what records may make, reset every frame by the receive step.
inline constexpr int32_t kMaxGhostsPerOwner = 64;
inline constexpr int32_t kMaxNetDecalsPerFrame = 10;
inline constexpr int32_t kMaxNetExplosionsPerFrame = 16;
enum class NetFrameAllowance : uint8_t { Decal, Explosion, Count };
// Takes one of this frame's allowance; false (and refused) when the frame's cap is used up.
bool NetTakeFrameAllowance(NetRecordContext& ctx, NetFrameAllowance kind);
void ResetNetFrameAllowances();

// The length of the record at the start of `rest` (its type byte first): its total size, or 0 when the
// record does not fit in what is left (the rest of the message is then dropped). Unknown types answer 1.
size_t NetRecordLength(std::span<const uint8_t> rest);

// Walks the records of one received message (header already skipped): frames each, checks its sender's
// authority, and hands the payload to its reader. Never reads past the end of `records`.
void WalkNetMessageRecords(uint32_t senderId, std::span<const uint8_t> records);

// Readers. Each gets its record's payload (bounded to it) and the context; a reader that finds a value
// out of its range refuses the record through NetRefuse and returns.
using NetRecordReader = void (*)(NetRecordContext& ctx, shell::ByteReader& payload);
// The reader of each type; the walk calls them. Types never written have none.
NetRecordReader NetMessageReader(uint8_t type);

// Readers of the game description and session records.
void ProcessNetMsg_GameDescription(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlayerDescription(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlayerLeaving(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_EndGame(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_RestartNetworkGame(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_RespawnPickups(NetRecordContext& ctx, shell::ByteReader& payload);
// Player state records.
void ProcessNetMsg_PlayerState(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlayerState_Minimal(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlayerState_Medium(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_ZharkrinSights(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_FrameTimer(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_ShoulderLampOffset(NetRecordContext& ctx, shell::ByteReader& payload);
// Kill and score records.
void ProcessNetMsg_PlayerKilled(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_AllGameScores(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlayerScores(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_LastManStanding_Restart(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_LastManStanding_RestartInfo(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_LastManStanding_RestartCountDown(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_LastManStanding_LastMan(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_ZharkrinTag_NewZharkrin(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_ScoreChange(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_CorpseDeathAnim(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_SpeciesScores(NetRecordContext& ctx, shell::ByteReader& payload);
// Object state records.
void ProcessNetMsg_LocalObjectState(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_LocalObjectDestroyed(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_ObjectPickedUp(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_LOSRequestBinarySwitch(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlatformLiftState(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_RequestPlatformLiftActivate(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlayerAutoGunState(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_FragmentalObjectsStatus(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_LocalObjectDestroyed_Request(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_CreateWeapon(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_StrategySynch(NetRecordContext& ctx, shell::ByteReader& payload);
// Damage records.
void ProcessNetMsg_LocalObjectDamaged(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_InanimateObjectDamaged(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_InanimateObjectDestroyed(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_LocalObjectOnFire(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_GhostHierarchyDamaged(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_Gibbing(NetRecordContext& ctx, shell::ByteReader& payload);
// World event records.
void ProcessNetMsg_MakeDecal(NetRecordContext& ctx, shell::ByteReader& payload);
// The chat reader gets the record's flag byte and text up to the record's end, terminator included when
// there is one (the walk found where it ends without reading further).
void ProcessNetMsg_ChatBroadcast(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_MakeExplosion(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_MakeFlechetteExplosion(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_MakePlasmaExplosion(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_SpotVraskSound(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_SpotOtherSound(NetRecordContext& ctx, shell::ByteReader& payload);
// NPC and Sentinel records.
void ProcessNetMsg_VraskAIState(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_VraskAISequenceChange(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_VraskAIKilled(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_FarVraskPosition(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_Sentinel_State(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_Sentinel_FarState(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_Sentinel_Killed(NetRecordContext& ctx, shell::ByteReader& payload);

// The shared writer of types 37, 39 and 40: one int32.
void AddNetMsg_TypeAndInt(int32_t value, uint8_t type);

// Forgets refusals, traffic counts, allowances and the buffer, for tests.
void ResetNetMessages();

}  // namespace kov::net
