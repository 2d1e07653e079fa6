/*
 * Packs the host's settings and player table into one fixed-layout record, unpacks it on clients,
 * and handles the smaller records for a player's own description, leaving, ending, restarting and
 * pickup respawn. The writer and reader of a record share no layout table, so field order, widths
 * and bit positions must be changed in both together. The client reads and checks a whole
 * description before storing any of it, then updates the shared settings and slots and follows the
 * host into game over or a restart. The host takes from a peer only that peer's own species, class
 * and ready mark.
 */
#include "net/game_description.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "net/game_types.h"
#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "objects/inanimate_objects.h"
#include "net/session.h"
#include "shell/core/frametime.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

// The mask applies before the shift, so it is given unshifted, and a value too wide loses its high
// bits instead of spilling into the next field: Bits(5, 2, 3) keeps 1 and returns 4.
uint32_t Bits(int32_t value, int shift, uint32_t mask) {
    return (static_cast<uint32_t>(value) & mask) << shift;
}

// Undoes Bits when given the same shift and mask.
int32_t Field(uint32_t word, int shift, uint32_t mask) {
    return static_cast<int32_t>((word >> shift) & mask);
}

bool IsClient() {
    return world::GameState().NetworkMode == world::kNetworkModeClient;
}

bool IsHost() {
    return world::GameState().NetworkMode == world::kNetworkModeHost;
}

// An id of 0 empties the name, so a text about the player leaving must be formatted before this is
// called. A failed lookup leaves the name as it was; a found one is cut to 12 characters.
void TakePlayerName(NetPlayerSlot& slot, uint32_t id) {
    if (id == 0) {
        slot.name[0] = '\0';
        return;
    }
    platform::NetSessions* dp = DirectPlayInterface();
    std::string name;
    if (!dp || dp->GetPlayerName(id, name) != platform::NetResult::Ok) return;  // keeps the old name
    std::snprintf(slot.name, sizeof slot.name, "%.12s", name.c_str());
}

}  // namespace

void AddNetMsg_GameDescription() {
    const NetGameSettings& s = GetNetGameSettings();
    const NetGameData& d = GetNetGameData();
    NetRecordWriter w(NetMT_GameDescription, kNetRecordSize[NetMT_GameDescription]);
    if (!w) return;
    for (const NetPlayerSlot& slot : d.players) {
        w.U32(slot.id);
        // Species takes the low two bits and character the upper six: species 2 with character 5
        // gives 2 + 20 = 22, which the reader splits again with & 3 and >> 2.
        w.U8(static_cast<uint8_t>(Bits(slot.species, 0, 3) | Bits(slot.character, 2, 0x3F)));
        w.U8(slot.ready);
    }
    w.U8(static_cast<uint8_t>(s.gameType));
    w.U8(static_cast<uint8_t>(s.levelNumber));
    w.I32(s.scoreLimit);
    w.U8(static_cast<uint8_t>(s.timeLimit));
    w.U8(static_cast<uint8_t>(s.invulnerableTime));
    w.U8(static_cast<uint8_t>(s.lives));
    // Held to what a byte can carry: 300 deaths go out as 255, where a plain cast would send 44.
    for (int32_t deaths : d.deathsBySpecies) w.U8(static_cast<uint8_t>(std::clamp(deaths, 0, 255)));
    w.U8(static_cast<uint8_t>(s.pickupRespawnTime));
    w.I32(s.pickupRespawnScore);
    // Only the whole seconds of the 16.16 clock are sent. The lost fraction is why the reader
    // tolerates a difference of up to one second.
    w.I16(static_cast<int16_t>(d.gameTime >> 16));
    for (int32_t value : s.killValueBySpecies) w.U8(static_cast<uint8_t>(value));
    w.U8(static_cast<uint8_t>(s.baseKillValue));
    w.U32(Bits(s.useSkillFactor, 0, 1) | Bits(s.useSpeciesKillValues, 1, 1));
    for (int32_t value : s.npcKillValue) w.U8(static_cast<uint8_t>(value));
    uint32_t word = Bits(s.networkDecals, 0, 1);
    // The twelve weapon flags fill bits 1-12, directly above the decal flag, and four limits of
    // four bits each follow from bit 13 up to bit 28.
    for (int i = 0; i < 12; ++i) word |= Bits(s.weaponAllowed[i] != 0, i + 1, 1);
    word |= Bits(s.maxZharkrin, 13, 15) | Bits(s.maxVrask, 17, 15) | Bits(s.maxMarines, 21, 15) |
            Bits(s.marineClassLimit[0], 25, 15);
    w.U32(word);
    word = 0;
    // Eight limits of four bits fill the word exactly, class 3 for instance in bits 8-11. Classes
    // 0 and 9 travel in the words before and after.
    for (int i = 1; i <= 8; ++i) word |= Bits(s.marineClassLimit[i], 4 * (i - 1), 15);
    w.U32(word);
    const bool over = s.netState == kNetStateGameOver;
    word = Bits(s.sharedLives, 0, 1) | Bits(s.gameSpeed, 1, 3) | (over ? kDescriptionGameOver : 0) |
           Bits(s.breakableLights, 4, 1) | Bits(s.noFriendlyFire, 5, 1) | Bits(s.fallingDamage, 6, 1) |
           Bits(s.weaponOption, 7, 1) | Bits(s.startKitOption, 8, 1) | Bits(s.weaponAllowed12, 9, 1) |
           Bits(s.marineClassLimit9, 10, 15) | Bits(s.weaponAllowed12, 14, 1) | Bits(s.sendRate, 15, 0x7F) |
           Bits(s.limitSendRate, 22, 1);
    w.U32(word);
    w.Finish();
}

// Runs on clients only. All fields go into locals first, so a short or refused record leaves the
// settings and the player table untouched.
void ProcessNetMsg_GameDescription(NetRecordContext& ctx, shell::ByteReader& in) {
    if (!IsClient()) return;
    NetGameSettings& s = GetNetGameSettings();
    NetGameData& d = GetNetGameData();
    struct Entry {
        uint32_t id;
        uint8_t kind, ready;
    };
    std::array<Entry, kNetMaxPlayers> entries{};
    for (Entry& e : entries) {
        e.id = in.U32();
        e.kind = in.U8();
        e.ready = in.U8();
    }
    const int32_t gameType = in.U8();
    in.U8();  // the level comes from the session
    const int32_t scoreLimit = in.I32();
    const int32_t timeLimit = in.U8();
    const int32_t invulnerableTime = in.U8();
    const int32_t lives = in.U8();
    std::array<int32_t, 3> deaths{};
    for (int32_t& v : deaths) v = in.U8();
    const int32_t pickupRespawnTime = in.U8();
    const int32_t pickupRespawnScore = in.I32();
    const int32_t seconds = in.I16();
    std::array<int32_t, 3> killValues{};
    for (int32_t& v : killValues) v = in.U8();
    const int32_t baseKillValue = in.U8();
    const uint32_t valueFlags = in.U32();
    std::array<int32_t, 3> npcValues{};
    for (int32_t& v : npcValues) v = in.U8();
    const uint32_t w78 = in.U32(), w82 = in.U32(), w86 = in.U32();
    // One test covers every read above it; nothing may be stored before this point.
    if (!in.Ok()) return;
    if (!NetCheckGameType(ctx, gameType)) return;
    // A player table with one id twice would make two slots of one player.
    for (size_t i = 0; i < entries.size(); ++i) {
        // Two bits can hold 3 and six bits can hold 63, so both halves of the byte are checked
        // before they reach code that indexes by species or class.
        if (!NetCheckSpecies(ctx, entries[i].kind & 3)) return;
        if (!NetCheckMarineClass(ctx, entries[i].kind >> 2)) return;
        // Empty slots all carry id 0, so only non-zero ids are compared.
        for (size_t j = 0; j < i; ++j)
            if (entries[i].id != 0 && entries[i].id == entries[j].id) return (void)NetRefuse(ctx, "one id in two slots");
    }

    for (size_t i = 0; i < entries.size(); ++i) {
        NetPlayerSlot& slot = d.players[i];
        const Entry& e = entries[i];
        // The steps for a slot depend on their order: the leaving text needs the old name,
        // TakePlayerName then replaces it, the joining text needs the new one, and the slot's id
        // and ready mark are overwritten last because each comparison reads the old values.
        if ((e.id != slot.id || e.ready != slot.ready) && s.netState == kNetStatePlaying) {
            if (e.id == 0) {
                FormatNetText(kTextPlayerLeft, slot.name, nullptr);
            }
        }
        if (e.id != slot.id) TakePlayerName(slot, e.id);
        if ((e.id != slot.id || e.ready != slot.ready) && s.netState == kNetStatePlaying && e.id != 0) {
            FormatNetText(e.ready ? kTextPlayerEntered : kTextPlayerJoined, slot.name, nullptr);
        }
        if (e.id != slot.id) {
            // A new player in the slot starts with nothing of the one before.
            const std::string name = slot.name;
            // The name fetched above is held in a copy across the clearing and written back.
            ClearNetPlayerSlot(slot);
            std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
        }
        slot.id = e.id;
        slot.species = e.kind & 3;
        slot.character = e.kind >> 2;
        slot.ready = e.ready;
    }
    s.gameType = gameType;
    s.scoreLimit = scoreLimit;
    s.timeLimit = timeLimit;
    s.invulnerableTime = invulnerableTime;
    for (size_t i = 0; i < 3; ++i) {
        s.killValueBySpecies[i] = killValues[i];
        s.npcKillValue[i] = npcValues[i];
    }
    s.baseKillValue = baseKillValue;
    s.useSkillFactor = Field(valueFlags, 0, 1);
    s.useSpeciesKillValues = Field(valueFlags, 1, 1);
    s.networkDecals = Field(w78, 0, 1);
    s.gameSpeed = Field(w86, 1, 3);
    s.noFriendlyFire = Field(w86, 5, 1);
    s.fallingDamage = Field(w86, 6, 1);
    s.weaponOption = Field(w86, 7, 1);
    s.startKitOption = Field(w86, 8, 1);
    for (int i = 0; i < 12; ++i) s.weaponAllowed[i] = Field(w78, i + 1, 1);
    // Four bits can carry up to 15, so each limit is held to 8: a received 12 becomes 8.
    s.maxZharkrin = std::min(Field(w78, 13, 15), 8);
    s.maxVrask = std::min(Field(w78, 17, 15), 8);
    s.maxMarines = std::min(Field(w78, 21, 15), 8);
    s.marineClassLimit[0] = std::min(Field(w78, 25, 15), 8);
    for (int i = 1; i <= 8; ++i) s.marineClassLimit[i] = std::min(Field(w82, 4 * (i - 1), 15), 8);

    // Waits for a description whose table holds the local player, then sets the game speed once.
    // It must follow the slot loop and the storing of gameSpeed, since it uses both.
    if ((s.clientFlags & kClientAwaitsDescription) && FindPlayerSlot(LocalNetPlayerId()) >= 0) {
        s.clientFlags &= ~kClientAwaitsDescription;
        shell::SetGameSpeed(GameSpeedFactor(s.gameSpeed));
    }
    // Outside a skirmish, protocol levels up to 3 get neither the tenth class nor weapon flag 12,
    // whatever the bits say.
    if (s.skirmish || s.NetProtocolLevel > 3) {
        s.marineClassLimit9 = std::min(Field(w86, 10, 15), 8);
        s.weaponAllowed12 = Field(w86, 9, 1);
    } else {
        s.marineClassLimit9 = 0;
        s.weaponAllowed12 = 0;
    }
    s.reservedOption = 0;
    if (s.NetProtocolLevel > 3) {
        // The seven bits can hold 0, so the rate is raised to at least 15 before it is used.
        s.sendRate = std::max(Field(w86, 15, 0x7F), 15);
        SetSendRate(s.sendRate);
        s.limitSendRate = Field(w86, 22, 1);
    }
    s.sharedLives = Field(w86, 0, 1);
    s.lives = lives;
    for (size_t i = 0; i < 3; ++i) d.deathsBySpecies[i] = deaths[i];
    s.pickupRespawnTime = pickupRespawnTime;
    s.pickupRespawnScore = pickupRespawnScore;

    // The shift is done on an unsigned value because the seconds are signed: -1 becomes
    // 0xFFFF0000, which is -1.0 in 16.16.
    const int32_t g = static_cast<int32_t>(static_cast<uint32_t>(seconds) << 16);
    const int64_t apart = static_cast<int64_t>(d.gameTime) - g;
    // The local clock keeps running smoothly while it is within a second of the host's: 10.5
    // against a received 10 stays, 12.0 is set back to 10. In game over the host's time is always
    // taken. The 64-bit difference cannot overflow.
    if (apart > shell::kFixedOne || apart < -shell::kFixedOne || s.netState == kNetStateGameOver) d.gameTime = g;

    // Has to come last: RestartNetworkGame zeroes the clock, deaths and ready marks that were just
    // stored. Its argument 0 is turned into seed 1 there.
    const bool over = (w86 & kDescriptionGameOver) != 0;
    if (over && s.netState == kNetStatePlaying) {
        s.netState = kNetStateGameOver;
    } else if (!over && s.netState == kNetStateGameOver) {
        RestartNetworkGame(0);
    }
}

void AddNetMsg_PlayerDescription() {
    const NetGameData& d = GetNetGameData();
    NetRecordWriter w(NetMT_PlayerDescription, kNetRecordSize[NetMT_PlayerDescription]);
    if (!w) return;
    // The split differs from the player table's byte: species in bits 0-2, class in 3-6, ready in
    // 7. Species 1, class 4 and ready give 1 + 32 + 128 = 161.
    w.U8(static_cast<uint8_t>(Bits(d.mySpecies, 0, 7) | Bits(d.marineClass, 3, 15) | Bits(d.myReady, 7, 1)));
    w.Finish();
}

// The slot comes from the record's sender and not from its contents, so a player can describe only
// itself; a sender without a slot is ignored.
void ProcessNetMsg_PlayerDescription(NetRecordContext& ctx, shell::ByteReader& in) {
    if (!IsHost()) return;
    const uint8_t byte = in.U8();
    if (!in.Ok() || ctx.senderSlot < 0) return;
    if (!NetCheckSpecies(ctx, byte & 7) || !NetCheckMarineClass(ctx, (byte >> 3) & 15)) return;
    NetGameSettings& s = GetNetGameSettings();
    NetPlayerSlot& slot = GetNetGameData().players[static_cast<size_t>(ctx.senderSlot)];
    slot.species = byte & 7;
    slot.character = (byte >> 3) & 15;
    const uint8_t ready = (byte >> 7) & 1;
    // Compares with the old ready mark, so it must run before the mark is stored; repeated
    // descriptions then announce the player only once.
    if (s.netState == kNetStatePlaying && ready && ready != slot.ready)
        FormatNetText(kTextPlayerEntered, slot.name, nullptr);
    slot.ready = ready;
}

// The record has no fields: the receiver learns who leaves from the sender in its context.
void AddNetMsg_PlayerLeaving() {
    NetRecordWriter w(NetMT_PlayerLeaving, 1);
    w.Finish();
}

// The text is formatted while the slot still holds the name. Ghosts and player are removed even
// when the sender has no slot.
void ProcessNetMsg_PlayerLeaving(NetRecordContext& ctx, shell::ByteReader&) {
    if (ctx.senderSlot >= 0) {
        FormatNetText(kTextPlayerLeft, GetNetGameData().players[static_cast<size_t>(ctx.senderSlot)].name, nullptr);
    }
    RemoveGhostsOfPlayer(static_cast<int32_t>(ctx.senderId));
    RemoveNetPlayer(ctx.senderId);
}

void ProcessNetMsg_EndGame(NetRecordContext&, shell::ByteReader&) {
    NetGameSettings& s = GetNetGameSettings();
    // Before the local player has a slot, its ready mark is taken from myReady. A player who is
    // not ready is ended from the none, set-up and playing states, but not from game over.
    const int32_t local = FindLocalPlayerSlot();
    const bool ready = local >= 0 ? GetNetGameData().players[static_cast<size_t>(local)].ready != 0
                                  : GetNetGameData().myReady != 0;
    if (ready || s.netState == kNetStateNone || s.netState == kNetStateSetUp || s.netState == kNetStatePlaying) {
        s.netState = kNetStateEnded;
        world::ClearGameFlagBits(world::kGameRunning);
    }
}

void AddNetMsg_RestartNetworkGame(int32_t value) {
    NetRecordWriter w(NetMT_RestartNetworkGame, kNetRecordSize[NetMT_RestartNetworkGame]);
    if (!w) return;
    w.I32(value);
    w.Finish();
}

// The value is the seed for the start positions, so an incomplete record must not restart
// anything.
void ProcessNetMsg_RestartNetworkGame(NetRecordContext&, shell::ByteReader& in) {
    const int32_t value = in.I32();
    if (in.Ok()) RestartNetworkGame(value);
}

// Ignored outside a running or finished game. The host does not rely on this record for itself:
// CheckPickupRespawn respawns its own pickups after sending it.
void ProcessNetMsg_RespawnPickups(NetRecordContext&, shell::ByteReader&) {
    const int32_t state = GetNetGameSettings().netState;
    if (state != kNetStatePlaying && state != kNetStateGameOver) return;
    objects::RespawnAllPickups();
    FormatNetText(kTextPickupsRespawn, nullptr, nullptr);
}

}  // namespace kov::net
