/*
 * Turns the state, sequence changes and deaths of two kinds of NPC into network records, and turns
 * received records back into changes of their ghosts. The AddNetMsg functions test the game state,
 * open a NetRecordWriter and write fields in the exact order in which the matching ProcessNetMsg
 * function reads them, so both sides must be edited together. A reader takes its whole record,
 * validates it and then finds the ghost by sender and object id. Near records move a ghost, far
 * records park it undrawn at a point that each machine looks up in its own level data.
 */
#include "net/npc_messages.h"

#include <algorithm>
#include <array>
#include <vector>

#include "net/game_types.h"
#include "net/kill_cause.h"
#include "net/kill_messages.h"
#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/player_ghost_anim.h"
#include "npc/far_locations.h"
#include "npc/sentinel_bot.h"
#include "npc/sentinel_ghost.h"
#include "npc/vrask_npc.h"
#include "player/weapon_templates.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

constexpr int32_t kBodyKinds = 3;
// Bits 0 to 12 of the same word hold the sequence length and bits 14 and 15 the body kind, so a
// length must not exceed 0x1FFF.
constexpr uint16_t kBurningBit = 1u << 13;
// Top bit of the speed word, not of the word with kBurningBit; the speed has the 15 bits below it.
constexpr uint16_t kStandardGravityBit = 1u << 15;
constexpr uint32_t kDynStandardGravity = 0x2;

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}
// The Sentinel records exist from protocol level 4.
bool SentinelRecords() {
    return GetNetGameSettings().NetProtocolLevel > 3;
}

constexpr int32_t kSentinelKind = 72;
constexpr int32_t kVraskKind = 4;
constexpr int32_t kTextSentinelKilled = 1411;
constexpr int32_t kStillSpeedChange = 500;
// Compared with a dot product in which 65536 means the same direction, so this allows a turn of
// roughly 12 degrees.
constexpr int32_t kStillFacingDot = 64000;  // 0.977
// Sixty seconds in 16.16, the limit for a corpse lifetime received for a Sentinel.
constexpr int32_t kMaxCorpseLife = 60 << 16;

// What was last sent of one Vrask NPC.
struct VraskSendMemory {
    int32_t objectId = 0;
    int32_t time = 0;  // the game clock of the send
    shell::Vector3 velocity;
    shell::Vector3 facing;  // the orientation's third row
};

// One table for each network machine, picked by SelectedNetMachine(). The right machine must be
// selected before the call, as the returned reference stays bound to the table chosen then.
std::vector<VraskSendMemory>& VraskMemories() {
    static std::array<std::vector<VraskSendMemory>, kMaxNetMachines> memories;
    return memories[static_cast<size_t>(SelectedNetMachine())];
}

// Whether a still NPC can wait: it has not moved, sped up or turned since its last state, sent less than
// the hold-back ago.
bool VraskStateCanWait(const world::StrategyBlock* npc, const world::DYNBLOCK& dyn, int32_t now) {
    if (GetNetGameSettings().limitSendRate == 0) return false;
    const int32_t id = NetObjectId(npc);
    for (const VraskSendMemory& m : VraskMemories()) {
        if (m.objectId != id) continue;
        const int32_t since = now - m.time;
        // A negative age means the clock has gone back, so the row says nothing useful and the
        // state is sent. The limit is inclusive: at a hold-back of 16384, an age of 16384 still
        // waits and 16385 sends.
        if (since < 0 || since > kVraskStateHoldBack) return false;
        // A nonzero impulse counts as movement even while the velocity still matches the last
        // send.
        if (!(dyn.LinImpulse == shell::Vector3{})) return false;
        // The velocity is compared with the one last sent, not with that of the previous frame, so
        // a slow build-up adds up until it passes the threshold.
        shell::Vector3 change = dyn.LinVelocity;
        shell::SubtractVector(m.velocity, change);
        if (shell::ApproximateMagnitude(change) > kStillSpeedChange) return false;
        // The products need 64 bits: two 16.16 values near 65536 multiply to about 2^32, too much
        // for int32_t. The shift by 16 brings the sum back to 16.16.
        const int64_t dot = (int64_t{dyn.OrientMat.m31} * m.facing.x + int64_t{dyn.OrientMat.m32} * m.facing.y +
                             int64_t{dyn.OrientMat.m33} * m.facing.z) >> 16;
        return dot >= kStillFacingDot;
    }
    // An NPC without a row has nothing to be compared with, so its state is sent at once.
    return false;
}

void RememberVraskState(const world::StrategyBlock* npc, const world::DYNBLOCK& dyn, int32_t now) {
    // Overwrites the NPC's row or adds one, so an id has at most one row and VraskStateCanWait can
    // stop at the first match.
    std::vector<VraskSendMemory>& memories = VraskMemories();
    const int32_t id = NetObjectId(npc);
    const shell::Vector3 facing{dyn.OrientMat.m31, dyn.OrientMat.m32, dyn.OrientMat.m33};
    for (VraskSendMemory& m : memories) {
        if (m.objectId == id) {
            m = {id, now, dyn.LinVelocity, facing};
            return;
        }
    }
    // NPCs not heard of for long are dead or far: their rows go before a new one is added.
    std::erase_if(memories, [now](const VraskSendMemory& m) {
        return now - m.time < 0 || now - m.time > kGhostLifeTime;
    });
    memories.push_back({id, now, dyn.LinVelocity, facing});
}

// A 16.16 time in the record's 16 bits (shifted right 8), -1 for none.
int16_t PackTime(int32_t time) {
    if (time < 0) return -1;
    // The steps are 1/256 s and the ceiling is just under 128 s. Half a second, 32768, is packed
    // as 128 and unpacked as 32768 again; a time from 0 to 255 becomes 0, which stays distinct
    // from -1.
    return static_cast<int16_t>(std::min(time >> 8, 0x7FFF));
}
int32_t UnpackTime(int16_t field) {
    return field < 0 ? -1 : static_cast<int32_t>(field) << 8;
}

}  // namespace

void ResetVraskStateMemory() {
    // Clears the table of the selected machine alone. After it, the next state of an NPC goes out
    // without waiting.
    VraskMemories().clear();
}

void AddNetMsg_VraskAIState(world::StrategyBlock* npc) {
    const npc::VraskData* v = npc::GetVraskData(npc);
    if (!Playing() || !v || !npc->DynPtr) return;
    const world::DYNBLOCK& dyn = *npc->DynPtr;
    const int32_t now = GetNetGameData().gameTime;
    if (VraskStateCanWait(npc, dyn, now)) return;
    NetRecordWriter w(NetMT_VraskAIState, kNetRecordSize[NetMT_VraskAIState]);
    if (!w) return;
    // Done only once the writer has a record. Remembered any earlier, a state that was never
    // written would hold back the next one.
    RememberVraskState(npc, dyn, now);
    w.I32(NetObjectId(npc));
    w.Position(dyn.Position, dyn.OrientEuler);
    w.U8(static_cast<uint8_t>(v->Model.SequenceType));
    w.U8(static_cast<uint8_t>(v->Model.SequenceSubtype));
    // A negative length becomes 0 and a long one stops at 0x1FFF, about 32 s in steps of 1/256 s,
    // so it cannot spill into the burning bit. Two seconds, 131072, become 512.
    const uint32_t length = static_cast<uint32_t>(std::clamp(v->Model.SequenceLength >> 8, 0, 0x1FFF));
    const bool burning = (npc->DamageFlags & 1u) != 0;
    // A length of 512, burning, with body kind 1 gives 512 + 8192 + 16384 = 25088.
    w.U16(static_cast<uint16_t>(length | (burning ? kBurningBit : 0) | (v->BodyKind & 3) << 14));
    // Only the size of the velocity is sent. The receiver points it along the facing, so motion
    // sideways to the facing is not carried over.
    const uint32_t speed = static_cast<uint32_t>(std::min(shell::Magnitude(dyn.LinVelocity), 0x7FFF));
    w.U16(static_cast<uint16_t>(speed | ((dyn.DynFlags & kDynStandardGravity) ? kStandardGravityBit : 0)));
    w.Finish();
}

void AddNetMsg_VraskAISequenceChange(world::StrategyBlock* npc, int32_t type, int32_t subtype, int32_t length,
                                     int32_t tween) {
    // Sequence changes have no hold-back and leave the send memory alone, so a change goes out
    // even while the state record of the same NPC is waiting.
    if (!Playing() || !npc) return;
    NetRecordWriter w(NetMT_VraskAISequenceChange, kNetRecordSize[NetMT_VraskAISequenceChange]);
    if (!w) return;
    w.I32(NetObjectId(npc));
    w.U8(static_cast<uint8_t>(type));
    w.U8(static_cast<uint8_t>(subtype));
    w.I16(PackTime(length));
    w.I16(PackTime(tween));
    w.Finish();
}

void AddNetMsg_VraskAIKilled(world::StrategyBlock* npc, int32_t deathRow, int32_t fadeTime, int32_t gibValue,
                             const player::DamageProfile* profile) {
    const npc::VraskData* v = npc::GetVraskData(npc);
    if (!Playing() || !npc) return;
    // The kind indexes npcKills, so it is held to 0 to 2; an NPC without Vrask data counts as kind
    // 0.
    const int32_t body = v ? std::clamp(v->BodyKind, 0, kBodyKinds - 1) : 0;
    NetGameData& d = GetNetGameData();
    // An attacker without a player slot gets no kill, and the record then names killer 0 with a
    // count of 0.
    const int32_t slot = FindPlayerSlot(d.lastAttackerId);
    const uint32_t killer = slot >= 0 ? d.lastAttackerId : 0;
    int32_t count = 0;
    // The new total is sent, not a step of one. If the killer had 4, receivers store 5, even one
    // that missed an earlier kill.
    if (slot >= 0) count = ++d.players[static_cast<size_t>(slot)].npcKills[static_cast<size_t>(body)];
    const uint8_t cause = profile ? KillCauseCodeOfProfile(profile->ProfileId) : 0xA0;
    // Comes before the writer test, so the kill is counted and shown on this machine even when no
    // record can be opened.
    ShowNpcKillMessage(body, killer, cause);
    NetRecordWriter w(NetMT_VraskAIKilled, kNetRecordSize[NetMT_VraskAIKilled]);
    if (!w) return;
    w.I32(NetObjectId(npc));
    w.I32(deathRow);
    w.I32(fadeTime);
    w.I32(gibValue);
    w.U32(killer);
    w.I32(count);
    w.U8(static_cast<uint8_t>(body));
    w.U8(cause);
    w.Finish();
}

void ProcessNetMsg_VraskAIState(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    shell::Vector3 position;
    shell::EulerAngles facing;
    ReadPackedPosition(in, position, facing);
    const uint8_t type = in.U8();
    const uint8_t subtype = in.U8();
    const uint16_t lengthWord = in.U16();
    const uint16_t speedWord = in.U16();
    if (!in.Ok() || !Playing()) return;
    if (!NetCheckPosition(ctx, position)) return;
    const int32_t body = lengthWord >> 14;
    // The two bits can hold 3, which is no body kind and has to be refused before a ghost is made
    // with it.
    if (!NetCheckIndex(ctx, body, kBodyKinds, "Vrask body kind")) return;
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId);
    if (!ghost) {
        // The first record of an id only creates the ghost. Burning, sequence and velocity are
        // taken from the next one.
        CreateNetGhost(static_cast<int32_t>(ctx.senderId), objectId, position, facing, kGhostTypeVraskNPC, 255, body);
        return;
    }
    SetNetGhostOnFire(ghost, (lengthWord & kBurningBit) != 0);
    // The shift by 8 turns the length back into 16.16: 512 becomes 131072.
    UpdateVraskGhost(ghost, position, facing, type, subtype, static_cast<int32_t>(lengthWord & 0x1FFF) << 8);
    if (ctx.senderSlot < 0 || !ghost->DynPtr) return;
    world::DYNBLOCK& dyn = *ghost->DynPtr;
    shell::Matrix3 m;
    shell::CreateEulerMatrix(facing, m);
    const int32_t speed = speedWord & 0x7FFF;
    // Rebuilds the velocity from facing and speed. The matrix's third row is the forward direction
    // in 16.16, so a ghost facing straight along z with speed 1000 gets (0, 0, 1000).
    dyn.LinVelocity = {shell::MultiplyFixed(m.m31, speed), shell::MultiplyFixed(m.m32, speed),
                       shell::MultiplyFixed(m.m33, speed)};
    if (speedWord & kStandardGravityBit) {
        dyn.DynFlags |= kDynStandardGravity;
    } else {
        dyn.DynFlags &= ~kDynStandardGravity;
    }
}

void ProcessNetMsg_VraskAISequenceChange(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    const uint8_t type = in.U8();
    const uint8_t subtype = in.U8();
    const int16_t length = in.I16();
    const int16_t tween = in.I16();
    if (!in.Ok() || !Playing()) return;
    NetGhostData* g = GetNetGhostData(FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId));
    // The record holds no position from which a ghost could be made, so a change for an unknown
    // NPC is dropped.
    if (!g) return;
    SetGhostSequence(*g, type, subtype, UnpackTime(length), UnpackTime(tween));
}

void ProcessNetMsg_VraskAIKilled(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    const int32_t deathRow = in.I32();
    const int32_t fadeTime = in.I32();
    const int32_t gibValue = in.I32();
    const uint32_t killerId = in.U32();
    const int32_t count = in.I32();
    const int32_t body = in.U8() & 3;
    const uint8_t cause = in.U8();
    if (!in.Ok() || !Playing()) return;
    if (!NetCheckIndex(ctx, body, kBodyKinds, "Vrask body kind")) return;
    if (!NetCheck(ctx, count >= 0, "negative kill count")) return;
    const int32_t slot = FindPlayerSlot(killerId);
    ShowNpcKillMessage(body, slot >= 0 ? killerId : 0, cause);
    // The sender's total replaces the local one, so handling the same record twice does not count
    // the kill twice.
    if (slot >= 0) GetNetGameData().players[static_cast<size_t>(slot)].npcKills[static_cast<size_t>(body)] = count;
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId);
    if (!ghost) return;
    const NetGhostData* g = GetNetGhostData(ghost);
    // A ghost that is not drawn has nothing visible to leave behind, so it is removed instead of
    // becoming a corpse.
    if (g && (g->flags & kGhostNotDrawn)) {
        RemoveNetGhost(ghost);
        return;
    }
    TurnVraskGhostIntoCorpse(ghost, deathRow, std::clamp(fadeTime, 0, 60 << 16), gibValue);
}


// ---- Far positions ----

namespace {

// A far position is one 32-bit word: the module index in bits 0 to 13, the location in bits 14 to
// 28, the entry point flag in bit 29 and a Vrask body kind in bits 30 and 31. Module 5, location 2
// and body kind 1 give 5 + 32768 + 1073741824.
constexpr uint32_t kFarModuleMask = 0x3FFF;
constexpr uint32_t kFarLocationMask = 0x7FFF;
constexpr uint32_t kFarEntryPointBit = 1u << 29;

// The point a far position names, or false when this machine has no such module, location or entry
// point.
bool FarPoint(NetRecordContext& ctx, uint32_t word, world::AIModule*& aiModule, shell::Vector3& point) {
    const int32_t index = static_cast<int32_t>(word & kFarModuleMask);
    const int32_t location = static_cast<int32_t>((word >> 14) & kFarLocationMask);
    // The index is checked before it is used for the lookup. The lookup can still yield null,
    // hence the second test.
    if (!NetCheckIndex(ctx, index, world::NumAIModules(), "AI module")) return false;
    aiModule = world::AIModuleByIndex(index);
    if (!NetCheck(ctx, aiModule != nullptr, "AI module")) return false;
    shell::Vector3 relative;
    if (word & kFarEntryPointBit) {
        // With the entry point flag set, the location field holds the index of the module the NPC
        // came from, so its limit is the number of modules.
        if (!NetCheckIndex(ctx, location, world::NumAIModules(), "AI module of an entry point")) return false;
        const level::AIModuleEntryPoint* entry = npc::FindModuleEntryPoint(aiModule, world::AIModuleByIndex(location));
        if (!NetCheck(ctx, entry != nullptr, "no such entry point")) return false;
        relative = entry->Position;
    } else {
        // The location table is found by the module's Number, not by the index sent in the record.
        const auto locations = npc::FarModuleLocationsOf(aiModule->Number);
        if (!NetCheckIndex(ctx, location, static_cast<int64_t>(locations.size()), "far location")) return false;
        relative = locations[static_cast<size_t>(location)];
    }
    // Entry points and far locations are both relative to the module, so its position is added to
    // get world coordinates.
    point = {relative.x + aiModule->Position.x, relative.y + aiModule->Position.y, relative.z + aiModule->Position.z};
    return NetCheckPosition(ctx, point);
}

// A far ghost stands at the point, not drawn, until its owner sees it near again.
void PutGhostFar(world::StrategyBlock* ghost, const shell::Vector3& point) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr || ghost->DynPtr == nullptr) return;
    g->flags |= kGhostNotDrawn;
    world::DYNBLOCK& dyn = *ghost->DynPtr;
    // The previous position moves too, so the jump leaves no distance between the two that could
    // pass for movement.
    dyn.Position = dyn.PrevPosition = point;
    dyn.LinVelocity = dyn.LinImpulse = {};
    // If no module holds the point, the ghost keeps the module it had.
    if (world::Module* module = world::FindModuleContainingPoint(point, ghost->ContainingModule))
        ghost->ContainingModule = module;
    // A far record is a sign of life as much as a near one, so it refills the ghost's timer.
    g->lifeTimer = kGhostLifeTime;
    NoteNetGhostOwnerHeard(g->ownerId);
    if (ghost->DisplayPtr != nullptr) world::MakeObjectFar(ghost);
}

void ReadFarPosition(NetRecordContext& ctx, shell::ByteReader& in, int32_t kind) {
    const int32_t objectId = in.I32();
    const uint32_t word = in.U32();
    if (!in.Ok() || !Playing()) return;
    if (kind == kSentinelKind && !SentinelRecords()) return;
    world::AIModule* aiModule = nullptr;
    shell::Vector3 point;
    if (!FarPoint(ctx, word, aiModule, point)) return;
    const int32_t owner = static_cast<int32_t>(ctx.senderId);
    world::StrategyBlock* ghost = FindNetGhost(owner, objectId);
    // The record has no facing, so a ghost made here starts with zero angles until a near record
    // sets them. PutGhostFar then hides it at once.
    if (ghost == nullptr) {
        ghost = kind == kSentinelKind
                    ? npc::CreateSentinelGhost(owner, objectId, point, {})
                    : CreateNetGhost(owner, objectId, point, {}, kGhostTypeVraskNPC, 255, static_cast<int32_t>(word >> 30));
    }
    // A ghost of another kind under that id (a corpse, a projectile) is not this NPC.
    if (GhostedKind(ghost) != (kind == kSentinelKind ? kGhostTypeSentinel : kGhostTypeVraskNPC)) return;
    PutGhostFar(ghost, point);
}

}  // namespace

void AddNetMsg_FarPosition(world::StrategyBlock* npc, int32_t aiModuleIndex, int32_t locationIndex,
                           int32_t entryPoint) {
    // Negative indices must stop here: the cast to unsigned and the mask would turn them into
    // large but plausible numbers.
    if (!Playing() || npc == nullptr || aiModuleIndex < 0 || locationIndex < 0) return;
    uint32_t word = (static_cast<uint32_t>(aiModuleIndex) & kFarModuleMask) |
                    (static_cast<uint32_t>(locationIndex) & kFarLocationMask) << 14 |
                    (entryPoint ? kFarEntryPointBit : 0);
    uint8_t type = 0;
    // The Vrask record adds the body kind, which the receiver needs if it has to create the ghost;
    // a Sentinel leaves those bits 0.
    if (npc->Kind == kVraskKind) {
        const npc::VraskData* v = npc::GetVraskData(npc);
        type = NetMT_FarVraskPosition;
        word |= static_cast<uint32_t>(v ? v->BodyKind & 3 : 0) << 30;
    } else if (npc->Kind == kSentinelKind && SentinelRecords()) {
        type = NetMT_Sentinel_FarState;
    } else {
        return;
    }
    NetRecordWriter w(type, kNetRecordSize[type]);
    if (!w) return;
    w.I32(NetObjectId(npc));
    w.U32(word);
    w.Finish();
}

void ProcessNetMsg_FarVraskPosition(NetRecordContext& ctx, shell::ByteReader& in) {
    ReadFarPosition(ctx, in, kVraskKind);
}

void ProcessNetMsg_Sentinel_FarState(NetRecordContext& ctx, shell::ByteReader& in) {
    ReadFarPosition(ctx, in, kSentinelKind);
}

// ---- Sentinels ----

namespace {

uint32_t Bit(bool on, int shift) {
    return on ? 1u << shift : 0u;
}
uint8_t AngleByte(int32_t angle) {
    // The low four bits are lost, so angles come back in steps of 16: 1000 is sent as 62 and read
    // as 992.
    return static_cast<uint8_t>((angle & shell::kAngleMask) >> 4);
}
// A coordinate in the low 23 bits, an angle / 16 in the next eight and a flag in the top one.
uint32_t SentinelWord(int32_t coordinate, int32_t angle, bool flag) {
    // The mask removes whatever PackPositionWord puts above bit 22, which would otherwise mix with
    // the angle and the flag.
    return (PackPositionWord(coordinate, 0) & 0x7FFFFFu) | uint32_t{AngleByte(angle)} << 23 | Bit(flag, 31);
}
int32_t WordAngle(uint32_t word) {
    return static_cast<int32_t>((word >> 23) & 0xFF) << 4;
}
void SetJoint(npc::SentinelJoint& joint, uint8_t pitch, uint8_t yaw) {
    joint.Pitch = int32_t{pitch} << 4;
    joint.Yaw = int32_t{yaw} << 4;
    joint.Roll = 0;
}
int32_t PostureCode(int32_t state) {
    // A state without a case of its own is sent as active. The code must fit in two bits, because
    // AddNetMsg_Sentinel_State puts arm bits directly above it.
    switch (state) {
    case npc::kSentinelInactive: return npc::kSentinelGhostFolded;
    case npc::kSentinelPoweringUp: return npc::kSentinelGhostPoweringUp;
    case npc::kSentinelPoweringDown: return npc::kSentinelGhostPoweringDown;
    default: return npc::kSentinelGhostActive;
    }
}

}  // namespace

int32_t AddNetMsg_Sentinel_State(world::StrategyBlock* sentinel) {
    npc::SentinelData* s = npc::GetSentinelData(sentinel);
    if (!Playing() || !SentinelRecords() || s == nullptr || sentinel->DynPtr == nullptr) return 0;
    NetRecordWriter w(NetMT_Sentinel_State, kNetRecordSize[NetMT_Sentinel_State]);
    if (!w) return 0;
    const world::DYNBLOCK& dyn = *sentinel->DynPtr;
    const uint32_t left = s->Left.EventBits, right = s->Right.EventBits;
    w.I32(NetObjectId(sentinel));
    // Each word pairs a coordinate with an unrelated angle and flag: x with the body's yaw and the
    // burning bit, y with the turret's yaw and the lamp, z with the turret's pitch and the left
    // gun.
    w.U32(SentinelWord(dyn.Position.x, dyn.OrientEuler.y, s->EventBits & 1u));
    w.U32(SentinelWord(dyn.Position.y, s->Turret.Yaw, s->EventBits & 2u));
    w.U32(SentinelWord(dyn.Position.z, s->Turret.Pitch, left & 2u));
    w.U8(AngleByte(s->Left.Joint.Yaw));
    w.U8(AngleByte(s->Left.Joint.Pitch));
    w.U8(AngleByte(s->Right.Joint.Yaw));
    w.U8(AngleByte(s->Right.Joint.Pitch));
    // Left arm bits 2-4 in bits 2-4, right arm bits 1-3 in bits 5-7 and its bit 4 in the next byte.
    w.U8(static_cast<uint8_t>(PostureCode(s->State) | (left & 0x1Cu) | (right & 0xEu) << 4));
    w.U8(static_cast<uint8_t>((right >> 4) & 1u));
    w.Finish();
    // The events are cleared only after a finished record holds them. The early returns leave them
    // latched for the next call.
    npc::ClearSentinelEvents(*s);
    return static_cast<int32_t>(w.Written());
}

void AddNetMsg_Sentinel_Killed(world::StrategyBlock* sentinel, uint8_t type, int32_t deathRow, int32_t life,
                               int32_t gibValue, const player::DamageProfile* profile) {
    if (!Playing() || !SentinelRecords() || sentinel == nullptr || type != NetMT_Sentinel_Killed) return;
    const NetGameData& d = GetNetGameData();
    const uint32_t killer = FindPlayerSlot(d.lastAttackerId) >= 0 ? d.lastAttackerId : 0;
    NetRecordWriter w(type, kNetRecordSize[type]);
    if (!w) return;
    w.I32(NetObjectId(sentinel));
    w.I32(deathRow);
    w.I32(life);
    w.I32(gibValue);
    w.U32(killer);
    w.U8(profile ? KillCauseCodeOfProfile(profile->ProfileId) : 0xA0);
    w.Finish();
}

void ProcessNetMsg_Sentinel_State(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    // Variables in one declaration are initialised from left to right, so these reads follow the
    // order of the record. As arguments of one function call they would have no fixed order.
    const uint32_t x = in.U32(), y = in.U32(), z = in.U32();
    const uint8_t leftYaw = in.U8(), leftPitch = in.U8(), rightYaw = in.U8(), rightPitch = in.U8();
    const uint8_t arms = in.U8();
    const uint8_t more = in.U8();
    if (!in.Ok() || !Playing() || !SentinelRecords()) return;
    const shell::Vector3 position{UnpackCoordinate(x), UnpackCoordinate(y), UnpackCoordinate(z)};
    const shell::EulerAngles facing{0, WordAngle(x), 0};
    if (!NetCheckPosition(ctx, position)) return;
    const int32_t owner = static_cast<int32_t>(ctx.senderId);
    world::StrategyBlock* ghost = FindNetGhost(owner, objectId);
    if (ghost == nullptr) ghost = npc::CreateSentinelGhost(owner, objectId, position, facing);
    npc::SentinelGhostData* r = npc::GetSentinelGhostData(ghost);
    NetGhostData* g = GetNetGhostData(ghost);
    // Another kind of ghost under that id (the Sentinel's own corpse among them) has no Sentinel record.
    if (r == nullptr || g == nullptr || ghost->DynPtr == nullptr) return;
    // Where no module holds it, the ghost stays as it was.
    if (world::FindModuleContainingPoint(position, ghost->ContainingModule) == nullptr) return;
    SetNetGhostOnFire(ghost, (x >> 31) != 0);
    UpdateNetGhost(ghost, position, facing, 0, 0);
    r->LampOn = static_cast<int32_t>(y >> 31);
    r->Posture = arms & 3;
    // The cast to eight bits drops the flag in bit 31 and leaves just the angle byte.
    SetJoint(r->Turret, static_cast<uint8_t>(z >> 23), static_cast<uint8_t>(y >> 23));
    SetJoint(r->Left.Joint, leftPitch, leftYaw);
    SetJoint(r->Right.Joint, rightPitch, rightYaw);
    // The left gun's flag comes from z because the arms byte is full: two posture bits, three left
    // arm bits and three right arm bits.
    r->Left.GunWanted = static_cast<int32_t>(z >> 31);
    r->Left.MuzzleFlashOn = (arms >> 2) & 1;
    r->Left.PilotFlameOn = (arms >> 3) & 1;
    r->Left.Flaming = (arms >> 4) & 1;
    r->Right.GunWanted = (arms >> 5) & 1;
    r->Right.MuzzleFlashOn = (arms >> 6) & 1;
    r->Right.PilotFlameOn = (arms >> 7) & 1;
    r->Right.Flaming = more & 1;
    // Ends the far state set by PutGhostFar. It stands after the early returns, so a refused
    // record leaves a far ghost undrawn.
    g->flags &= ~kGhostNotDrawn;
}

void ProcessNetMsg_Sentinel_Killed(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    const int32_t deathRow = in.I32();
    const int32_t life = in.I32();
    const int32_t gibValue = in.I32();
    const uint32_t killerId = in.U32();
    const uint8_t cause = in.U8();
    if (!in.Ok() || !Playing() || !SentinelRecords()) return;
    if (!NetCheck(ctx, gibValue >= 0, "negative gib value")) return;
    // Shown before the ghost is looked up, so the death is reported even on a machine without a
    // ghost of this Sentinel.
    ShowNetTextWithPlayerName(kTextSentinelKilled, FindPlayerSlot(killerId) >= 0 ? killerId : 0, cause);
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId);
    if (ghost != nullptr) npc::KillSentinelGhost(ghost, deathRow, std::clamp(life, 0, kMaxCorpseLife), gibValue);
}

}  // namespace kov::net
