/*
 * Writes and reads the records for deaths, corpse animations, scores and the special game modes. A
 * local death is worked out from the last attacker and the damage profile, shown, booked if this
 * machine is the host, then sent; a receiver checks it, turns the sender's ghost into a corpse and
 * shows it too. Score records carry totals which only clients accept, and the mode records are
 * handed straight to their Apply functions. Readers take every field before testing the reader
 * once, and nothing is stored from a short record. Each writer's field order must match its
 * reader's.
 */
#include "net/kill_messages.h"

#include <algorithm>
#include <array>

#include "net/game_types.h"
#include "net/kill_cause.h"
#include "net/net_fields.h"
#include "net/net_ghosts.h"
#include "net/player_ghost_anim.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/session.h"
#include "player/weapon_templates.h"
#include "sound/voices.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

// Sent when a death has no damage profile; the same byte that KillCauseCodeOfProfile gives for a
// profile it does not list.
constexpr uint8_t kNoCause = 0xA0;

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}
bool IsClient() {
    return world::GameState().NetworkMode == world::kNetworkModeClient;
}
bool IsHost() {
    return world::GameState().NetworkMode == world::kNetworkModeHost;
}

// One slot's counts in the order of the per-slot score record.
template <typename Io, typename Slot>
void DescribeSlotCounts(Io& io, Slot& slot) {
    // This order is the wire layout of a PlayerScores record after its slot byte. Writing and
    // reading both run through here, so a reordering changes both ends at once and machines with
    // the old order would misread it.
    for (auto& k : slot.kills) io.I32(k);
    io.I32(slot.score);
    io.I32(slot.pointsConceded);
    for (auto& k : slot.npcKills) io.I32(k);
    io.I32(slot.otherDeaths);
}

// The whole table, field by field across the slots.
template <typename Io, typename Players>
void DescribeAllScores(Io& io, Players& players) {
    // The table goes out by field, not by slot: the kills of all slots come before the first
    // score. It is therefore not a run of DescribeSlotCounts records, and the two layouts cannot
    // be exchanged.
    for (auto& slot : players)
        for (auto& k : slot.kills) io.I32(k);
    for (auto& slot : players) io.I32(slot.score);
    for (auto& slot : players) io.I32(slot.pointsConceded);
    for (auto& slot : players)
        for (auto& k : slot.npcKills) io.I32(k);
    for (auto& slot : players) io.I32(slot.otherDeaths);
}

// An id the table does not hold gives an empty name, so a message can still be formatted after a
// player has left.
const char* NameOf(uint32_t id) {
    const int32_t slot = FindPlayerSlot(id);
    return slot >= 0 ? GetNetGameData().players[static_cast<size_t>(slot)].name : "";
}

// Any other species dies silently.
void PlayDeathCry(int32_t species, const shell::Vector3* at) {
    switch (species) {
        case world::kSpeciesMarine: sound::PlayMarineVoice(0, 3, 0, nullptr, at); break;
        case world::kSpeciesZharkrin: sound::PlayZharkrinVoice(0, 2, 0, nullptr, at); break;
        case world::kSpeciesVrask: sound::PlayVraskVoice(0, 3, 0, nullptr, at); break;
        default: break;
    }
}

}  // namespace

// ---- Kill messages ----

int32_t KillerCodeOfProfile(int32_t killerCode, int32_t profileId) {
    // The profile outranks the attacker: with a killer code of 0, profile 38 still makes it 4. A
    // profile id of -1, used for a death without a profile, falls to the default and keeps the
    // code.
    switch (profileId) {
        case 32: case 35: case 36: return kKillerCodeVrask;
        case 37: case 38: case 39: return kKillerCodeZharkrin;
        case 40: case 41: case 42: return kKillerCodeMarine;
        default: return killerCode;
    }
}

void ShowKillMessage(uint32_t victimId, uint32_t killerId, int32_t killerCode, uint8_t cause) {
    const char* victim = NameOf(victimId);
    // Codes 3 to 5 are tested first, so the killer's id is ignored for them even when it names a
    // player. Code 4 picks text 693 + 4 - 3 = 694.
    if (killerCode >= kKillerCodeVrask && killerCode <= kHighestKillerCode) {
        FormatNetText(kTextKilledByVrask + killerCode - kKillerCodeVrask, victim, nullptr);
    } else if (killerId != 0 && killerId != victimId) {
        // The cause travels as a one-character string behind a space, since the HUD font draws the
        // picture for that byte.
        const char suffix[3] = {' ', static_cast<char>(cause), '\0'};
        FormatNetText2(kTextKilledBy, victim, NameOf(killerId), suffix);
    } else {
        // Reached with no killer id, or with the victim's own.
        FormatNetText(kTextKilledSelf, victim, nullptr);
    }
}

void ShowNpcKillMessage(int32_t bodyKind, uint32_t killerId, uint8_t cause) {
    const char suffix[3] = {' ', static_cast<char>(cause), '\0'};
    // The clamp keeps the text within the three that exist: a body kind of 7 shows text 692.
    FormatNetText2(kTextNpcKilledBase + std::clamp(bodyKind, 0, 2), NameOf(killerId), nullptr, suffix);
}

void AddNetMsg_PlayerKilled(int32_t corpseId, const player::DamageProfile* profile) {
    if (!Playing()) return;
    NetGameData& d = GetNetGameData();
    const uint32_t local = LocalNetPlayerId();
    uint32_t killerId = d.lastAttackerId;
    // The victim's own species stands as the killer code when there is no attacker, when the
    // attacker is the local player, or when the attacker is no longer in the table.
    int32_t killerCode = d.mySpecies;
    if (killerId != 0 && killerId != local) {
        const int32_t slot = FindPlayerSlot(killerId);
        if (slot >= 0) {
            killerCode = d.players[static_cast<size_t>(slot)].species;
        } else {
            // The killer has left: the death is the player's own.
            d.lastAttackerId = local;
            // The peers get no killer rather than an id they may not find. The killer code keeps
            // the local species set above.
            killerId = 0;
        }
    }
    const int32_t profileId = profile ? profile->ProfileId : -1;
    // This must come after the attacker's species is known, because the profile may replace it and
    // the message, the booking and the record all use the result.
    killerCode = KillerCodeOfProfile(killerCode, profileId);
    const uint8_t cause = profile ? KillCauseCodeOfProfile(profileId) : kNoCause;
    ShowKillMessage(local, killerId, killerCode, cause);
    // The host books its own death here; a client's death is booked when its record reaches the
    // host's ProcessNetMsg_PlayerKilled.
    if (IsHost()) ScoreLocalPlayerDeath(d.mySpecies, killerCode);
    AddNetMsg_PlayerKilled(corpseId, killerId, d.mySpecies, killerCode, cause);
}

// The fields are four 32-bit values and one byte, 17 bytes in all, in the order in which
// ProcessNetMsg_PlayerKilled reads them.
void AddNetMsg_PlayerKilled(int32_t corpseId, uint32_t killerId, int32_t victimSpecies, int32_t killerCode,
                            uint8_t cause) {
    if (!Playing()) return;
    NetRecordWriter w(NetMT_PlayerKilled, kNetRecordSize[NetMT_PlayerKilled]);
    // A writer without room in the send buffer tests false, and the record is dropped whole
    // instead of being cut short.
    if (!w) return;
    w.I32(corpseId);
    w.U32(killerId);
    w.I32(victimSpecies);
    w.I32(killerCode);
    w.U8(cause);
    w.Finish();
}

// The parameters come row first, but the wire has the corpse id first. Peers look the corpse up by
// sender and this id, which the PlayerKilled record gave it, so that record has to arrive earlier.
void AddNetMsg_CorpseDeathAnim(int32_t deathRow, int32_t corpseId) {
    if (!Playing()) return;
    NetRecordWriter w(NetMT_CorpseDeathAnim, kNetRecordSize[NetMT_CorpseDeathAnim]);
    if (!w) return;
    w.I32(corpseId);
    w.I32(deathRow);
    w.Finish();
}

void ProcessNetMsg_PlayerKilled(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t corpseId = in.I32();
    const uint32_t killerId = in.U32();
    const int32_t victimSpecies = in.I32();
    const int32_t killerCode = in.I32();
    const uint8_t cause = in.U8();
    // One test after the last read covers all the fields. A sender outside the player table is
    // ignored, as its slot indexes the table below.
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    if (!NetCheckSpecies(ctx, victimSpecies) ||
        !NetCheckIndex(ctx, killerCode, kHighestKillerCode + 1, "killer code out of range"))
        return;
    // Only a player seen here can die here: a kill from a sender without a body (one this machine never
    // saw, or one already dead) is neither shown nor booked, so a repeated record books nothing twice.
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), kPlayerGhostObjectId);
    if (ghost == nullptr) return;
    // The position is copied before the ghost changes into a corpse, because the cry at the end
    // still needs it. A ghost without a dynamics block falls back to the position in the player
    // table.
    const shell::Vector3 at = ghost->DynPtr != nullptr ? ghost->DynPtr->Position
                                                       : GetNetGameData().players[static_cast<size_t>(ctx.senderSlot)].position;
    // The dead player's body stays here as the corpse its owner made, under the corpse's id.
    TurnPlayerGhostIntoCorpse(ghost, corpseId);
    // A killer the table does not hold is booked as none: a peer names only players who play.
    const uint32_t killer = killerId == 0 || FindPlayerSlot(killerId) >= 0 ? killerId : 0;
    // The message keeps the sent killer code even when the killer was dropped: codes 3 to 5 show
    // their own text, and any other code then reads as a self-kill.
    ShowKillMessage(ctx.senderId, killer, killerCode, cause);
    // If the named killer was dropped, kNoPlayerKiller replaces the code, so the booking does not
    // credit the species of a player who is not there.
    if (IsHost()) ScoreNetworkKill(ctx.senderId, killer, victimSpecies, killer == killerId ? killerCode : kNoPlayerKiller);
    // The voice follows the species in the table, not the one in the record.
    PlayDeathCry(GetNetGameData().players[static_cast<size_t>(ctx.senderSlot)].species, &at);
}

void ProcessNetMsg_CorpseDeathAnim(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t corpseId = in.I32();
    const int32_t row = in.I32();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    // Only corpse ghosts play a row, and only one their former kind's table holds.
    PlayCorpseGhostDeathSequence(FindNetGhost(static_cast<int32_t>(ctx.senderId), corpseId), row);
}

// ---- The host's scores ----

void AddNetMsg_AllGameScores() {
    // There is no test for a running game here. On a client this record replaces the whole score
    // table and ends play.
    NetRecordWriter w(NetMT_AllGameScores, kNetRecordSize[NetMT_AllGameScores]);
    if (!w) return;
    NetFieldOut io{w};
    DescribeAllScores(io, std::as_const(GetNetGameData().players));
    w.Finish();
}

// The slot goes ahead of the counts as one byte, so the reader knows whose they are.
void AddNetMsg_PlayerScores(int32_t slotIndex) {
    if (slotIndex < 0 || slotIndex >= kNetMaxPlayers) return;
    NetRecordWriter w(NetMT_PlayerScores, kNetRecordSize[NetMT_PlayerScores]);
    if (!w) return;
    w.U8(static_cast<uint8_t>(slotIndex));
    NetFieldOut io{w};
    DescribeSlotCounts(io, std::as_const(GetNetGameData().players[static_cast<size_t>(slotIndex)]));
    w.Finish();
}

void AddNetMsg_ScoreChange(int32_t killerSlot, int32_t victimSlot) {
    // The killer may be kNoKillerSlot, for a death that no player scores; the victim must be a
    // real slot.
    if (victimSlot < 0 || victimSlot >= kNetMaxPlayers || killerSlot < 0 || killerSlot > kNoKillerSlot) return;
    const NetGameData& d = GetNetGameData();
    const NetPlayerSlot& victim = d.players[static_cast<size_t>(victimSlot)];
    NetRecordWriter w(NetMT_ScoreChange, kNetRecordSize[NetMT_ScoreChange]);
    if (!w) return;
    w.U8(static_cast<uint8_t>(killerSlot));
    w.U8(static_cast<uint8_t>(victimSlot));
    // Both branches write two 32-bit values, so the record keeps its fixed size; without a killer
    // the second is a filler 0. The values are totals, not increments, so applying the same record
    // twice changes nothing more.
    if (killerSlot < kNoKillerSlot) {
        const NetPlayerSlot& killer = d.players[static_cast<size_t>(killerSlot)];
        w.I32(killer.kills[static_cast<size_t>(victimSlot)]);
        w.I32(killer.score);
    } else {
        w.I32(victim.otherDeaths);
        w.I32(0);
    }
    w.I32(victim.pointsConceded);
    w.Finish();
}

void AddNetMsg_SpeciesScores() {
    NetRecordWriter w(NetMT_SpeciesScores, kNetRecordSize[NetMT_SpeciesScores]);
    if (!w) return;
    for (int32_t v : GetNetGameData().speciesScores) w.I32(v);
    w.Finish();
}

void ProcessNetMsg_AllGameScores(NetRecordContext&, shell::ByteReader& in) {
    NetGameData& d = GetNetGameData();
    // The copy starts from the present table because the record holds only counts. Starting from
    // blank slots would wipe names, species and positions when the copy is stored back.
    std::array<NetPlayerSlot, kNetMaxPlayers> read = d.players;
    NetFieldIn io{in};
    DescribeAllScores(io, read);
    if (!in.Ok() || !IsClient()) return;
    d.players = read;
    // From here Playing() is false, so later score changes and kill records are ignored while this
    // state lasts.
    GetNetGameSettings().netState = kNetStateGameOver;
}

void ProcessNetMsg_PlayerScores(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t slotIndex = in.U8();
    NetPlayerSlot read;
    NetFieldIn io{in};
    DescribeSlotCounts(io, read);
    if (!in.Ok() || !Playing() || !IsClient() || !NetCheckSlot(ctx, slotIndex)) return;
    NetPlayerSlot& slot = GetNetGameData().players[static_cast<size_t>(slotIndex)];
    // Only the five count fields are taken over, since the rest of the blank slot that was read
    // into would erase the player's identity.
    slot.kills = read.kills;
    slot.score = read.score;
    slot.pointsConceded = read.pointsConceded;
    slot.npcKills = read.npcKills;
    slot.otherDeaths = read.otherDeaths;
}

void ProcessNetMsg_ScoreChange(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t killerSlot = in.U8();
    const int32_t victimSlot = in.U8();
    // Its meaning depends on the killer slot: kills of this victim by that killer, or the victim's
    // other deaths when there is no killer.
    const int32_t count = in.I32();
    const int32_t score = in.I32();
    const int32_t conceded = in.I32();
    if (!in.Ok() || !Playing() || !IsClient()) return;
    if (!NetCheckSlot(ctx, victimSlot) ||
        !NetCheckIndex(ctx, killerSlot, kNoKillerSlot + 1, "killer slot out of range"))
        return;
    NetGameData& d = GetNetGameData();
    NetPlayerSlot& victim = d.players[static_cast<size_t>(victimSlot)];
    if (killerSlot < kNoKillerSlot) {
        NetPlayerSlot& killer = d.players[static_cast<size_t>(killerSlot)];
        killer.kills[static_cast<size_t>(victimSlot)] = count;
        killer.score = score;
    } else {
        victim.otherDeaths = count;
    }
    victim.pointsConceded = conceded;
}

void ProcessNetMsg_SpeciesScores(NetRecordContext&, shell::ByteReader& in) {
    // Reading into a local array leaves the old totals untouched if the record is short.
    std::array<int32_t, 3> scores{};
    for (int32_t& v : scores) v = in.I32();
    if (in.Ok() && Playing() && IsClient()) GetNetGameData().speciesScores = scores;
}

// ---- Last man standing and the tag games ----

void AddNetMsg_LastManStanding_Restart(uint32_t vraskId, int32_t seed) {
    NetRecordWriter w(NetMT_LastManStanding_Restart, kNetRecordSize[NetMT_LastManStanding_Restart]);
    if (!w) return;
    w.U32(vraskId);
    w.I32(seed);
    w.Finish();
}

void AddNetMsg_LastManStanding_RestartCountDown(int32_t seconds) {
    NetRecordWriter w(NetMT_LastManStanding_RestartCountDown,
                      kNetRecordSize[NetMT_LastManStanding_RestartCountDown]);
    if (!w) return;
    // Without the clamp the cast to a byte would wrap: 300 seconds would arrive as 44 instead of
    // 255, and -1 as 255 instead of 0.
    w.U8(static_cast<uint8_t>(std::clamp(seconds, 0, 255)));
    w.Finish();
}

// Neither the network state nor the role is tested here; the id and seed are passed on as
// received.
void ProcessNetMsg_LastManStanding_Restart(NetRecordContext&, shell::ByteReader& in) {
    const uint32_t id = in.U32();
    const int32_t seed = in.I32();
    if (in.Ok()) ApplyLastManStandingRestart(id, seed);
}

// Carries the id alone, with no seed, unlike the restart record.
void ProcessNetMsg_LastManStanding_RestartInfo(NetRecordContext&, shell::ByteReader& in) {
    const uint32_t id = in.U32();
    if (in.Ok()) ApplyLastManStandingRestartInfo(id);
}

void ProcessNetMsg_LastManStanding_RestartCountDown(NetRecordContext&, shell::ByteReader& in) {
    const int32_t count = in.U8();
    if (in.Ok()) ApplyLastManStandingCountDown(count);
}

void ProcessNetMsg_LastManStanding_LastMan(NetRecordContext&, shell::ByteReader& in) {
    const uint32_t id = in.U32();
    if (in.Ok()) ApplyLastManStandingLastMan(id);
}

void ProcessNetMsg_ZharkrinTag_NewZharkrin(NetRecordContext&, shell::ByteReader& in) {
    const uint32_t id = in.U32();
    if (in.Ok()) ApplyNewTaggedPlayer(id);
}

}  // namespace kov::net
