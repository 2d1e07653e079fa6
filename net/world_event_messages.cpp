/*
 * Turns one-off local effects into network records and replays the records that arrive from other
 * machines. The fixed-size kinds share one path: a writer fills a record struct, Describe lists
 * its fields, and the same Describe decodes them again on the reading side. Chat varies in length,
 * so it packs and unpacks its bytes by hand. A reader decodes first, then tests the play state and
 * the values, and only then calls the render, object, sound or HUD code. The only state kept here
 * is the decal count of each machine.
 */
#include "net/world_event_messages.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "net/net_fields.h"
#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "net/network_game.h"
#include "net/session.h"
#include "objects/explosions.h"
#include "player/hud_gadgets.h"
#include "render/decals.h"
#include "shell/core/frametime.h"
#include "shell/core/language.h"
#include "shell/keys.h"
#include "shell/system.h"
#include "sound/sound_system.h"
#include "sound/voices.h"

namespace kov::net {
namespace {

constexpr int32_t kHighestExplosionType = objects::kExplosionLargeNoCollision;
constexpr int32_t kVraskBodyKinds = 3;
// The limit holds on both sides, so pitches from -6144 to 6144 are accepted, ends included.
constexpr int32_t kHighestPitch = 6144;
constexpr uint32_t kPositionalSound = 1;

// Starts at frame -1 so that the first decal finds a different frame number and begins a fresh
// count.
struct WorldEventState {
    int32_t decalFrame = -1;
    int32_t decalsThisFrame = 0;
};

// One entry per net machine, picked by the machine now selected, so machines run in one process do
// not use up each other's decal count.
WorldEventState& State() {
    static std::array<WorldEventState, kMaxNetMachines> states;
    return states[static_cast<size_t>(SelectedNetMachine())];
}

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

// The order of the calls is the order of the bytes in the record. Writer and reader both go
// through this one list, so a field added or moved here changes both ends together; kNetRecordSize
// must then be changed to match.
template <typename Io>
void Describe(Io& io, MakeDecalRecord& r) {
    io.I32(r.kind);
    io.Vector(r.centre);
    io.Vector(r.normal);
    io.I32(r.module);
}
template <typename Io>
void Describe(Io& io, MakeExplosionRecord& r) {
    io.I32(r.type);
    io.Vector(r.position);
}
// The position goes first and the seed last, unlike the explosion records that lead with their
// type.
template <typename Io>
void Describe(Io& io, MakeFlechetteExplosionRecord& r) {
    io.Vector(r.position);
    io.I32(r.seed);
}
template <typename Io>
void Describe(Io& io, MakePlasmaExplosionRecord& r) {
    io.I32(r.type);
    io.Vector(r.position);
    io.Vector(r.previous);
}
template <typename Io>
void Describe(Io& io, SpotVraskSoundRecord& r) {
    io.U8(r.soundAndBody);
    io.I32(r.pitch);
    io.Vector(r.position);
}
template <typename Io>
void Describe(Io& io, SpotOtherSoundRecord& r) {
    io.I32(r.sound);
    io.Vector(r.position);
    io.U32(r.flags);
}

// Takes the record by value because Describe needs a reference it may write to, even though
// NetFieldOut only reads from it.
template <typename R>
void Write(uint8_t type, R r) {
    NetRecordWriter w(type, kNetRecordSize[type]);
    // When the writer cannot be opened the record is dropped without a word to the caller.
    if (!w) return;
    NetFieldOut io{w};
    Describe(io, r);
    w.Finish();
}

// Decodes a fixed record; a short or long payload is refused.
template <typename R>
bool Read(NetRecordContext& ctx, shell::ByteReader& payload, R& r) {
    NetFieldIn io{payload};
    Describe(io, r);
    return NetCheck(ctx, payload.Ok() && payload.AtEnd(), "record of the wrong size");
}

}  // namespace

// ---- Writers ----

void AddNetMsg_MakeDecal(int32_t kind, const shell::Vector3& normal, const shell::Vector3& point, int32_t module) {
    if (!Playing()) return;
    // The count starts again at the first decal of a new frame. With a limit of 10, the eleventh
    // decal of the same frame is the first to be dropped.
    WorldEventState& s = State();
    const int32_t frame = shell::FrameCount();
    if (frame != s.decalFrame) {
        s.decalFrame = frame;
        s.decalsThisFrame = 0;
    }
    // Counted before the room check: a decal dropped for room still uses up one of the frame's.
    if (++s.decalsThisFrame > kMaxDecalRecordsPerFrame) return;
    if (NetSendBufferRoom() < kDecalReservedRoom + kNetRecordSize[NetMT_MakeDecal]) return;
    Write(NetMT_MakeDecal, MakeDecalRecord{kind, point, normal, module});
}

void AddNetMsg_ChatBroadcast(const char* text, int32_t speciesOnly) {
    // Done before the tests below, so the entry line closes even when the text is empty or no game
    // is in play.
    if (shell::IsTextEntryActive()) shell::ToggleTextEntry();
    if (!Playing() || !text || text[0] == 0) return;
    char line[kChatLineSize];
    if (speciesOnly) {
        // The text is passed as an argument and not as the format, so a percent sign typed by the
        // player is printed as it is.
        std::snprintf(line, sizeof line, "%s%s", shell::GetTextString(kTextSpeciesChatPrefix), text);
    } else {
        std::snprintf(line, sizeof line, "%s", text);
    }
    // Looks one character past the longest line, which is enough to tell 253 characters, sent,
    // from 254 or more, dropped. The species prefix counts towards the length.
    const size_t length = strnlen(line, kChatLongestLine + 1);
    if (length == 0 || length > kChatLongestLine) return;
    // Two of the three extra bytes are the species flag and the closing zero written below:
    // "hello" has length 5, asks for 8 and writes 1 + 6 here.
    NetRecordWriter w(NetMT_ChatBroadcast, length + 3);
    if (!w) return;
    w.U8(speciesOnly ? 1 : 0);
    w.Bytes(line, length + 1);
    w.Finish();
    // The 40 extra characters leave room for the name and the colon; snprintf cuts off whatever
    // still does not fit.
    char shown[kChatLineSize + 40];
    std::snprintf(shown, sizeof shown, "%s: %s", LocalNetPlayerName().shortName, line);
    player::PostHUDMessage(shown);
}

void AddNetMsg_MakeExplosion(const shell::Vector3& position, int32_t type) {
    if (!Playing()) return;
    Write(NetMT_MakeExplosion, MakeExplosionRecord{type, position});
}

void AddNetMsg_MakeFlechetteExplosion(const shell::Vector3& position, int32_t seed) {
    if (!Playing()) return;
    Write(NetMT_MakeFlechetteExplosion, MakeFlechetteExplosionRecord{position, seed});
}

void AddNetMsg_MakePlasmaExplosion(const shell::Vector3& position, const shell::Vector3& previous, int32_t type) {
    if (!Playing()) return;
    Write(NetMT_MakePlasmaExplosion, MakePlasmaExplosionRecord{type, position, previous});
}

void AddNetMsg_SpotVraskSound(int32_t soundIndex, int32_t bodyKind, int32_t pitch, const shell::Vector3& position) {
    // Index 5 with body kind 2 packs to 5 + 128 = 133, and the reader gets back 133 >> 6 = 2 and
    // 133 & 0x3F = 5. Only indexes 0 to 63 survive the mask unchanged.
    const auto packed = static_cast<uint8_t>((soundIndex & 0x3F) | (bodyKind & 3) << 6);
    Write(NetMT_SpotVraskSound, SpotVraskSoundRecord{packed, pitch, position});
}

void AddNetMsg_SpotOtherSound(int32_t sound, const shell::Vector3& position, int32_t positional) {
    Write(NetMT_SpotOtherSound, SpotOtherSoundRecord{sound, position, positional ? kPositionalSound : 0u});
}

void ResetWorldEventMessages() {
    // Clears the count of the selected machine only.
    State() = WorldEventState{};
}

// ---- Readers ----

void ProcessNetMsg_MakeDecal(NetRecordContext& ctx, shell::ByteReader& payload) {
    MakeDecalRecord r;
    // Read comes first so that a record of the wrong size is reported even outside play; the play
    // test then drops a well-formed one quietly.
    if (!Read(ctx, payload, r) || !Playing()) return;
    if (!NetCheck(ctx, r.kind == 1 || r.kind == 2, "decal of a kind never shared")) return;
    if (!NetCheckPosition(ctx, r.centre)) return;
    // Taken last, so that a record refused above does not use up any of the frame's allowance.
    if (!NetTakeFrameAllowance(ctx, NetFrameAllowance::Decal)) return;
    render::MakeDecal(r.kind, r.normal, r.centre, r.module);
}

void ProcessNetMsg_ChatBroadcast(NetRecordContext& ctx, shell::ByteReader& payload) {
    const uint8_t speciesOnly = payload.U8();
    const std::span<const uint8_t> text = payload.View(payload.Remaining());
    if (!payload.Ok() || !Playing() || ctx.senderSlot < 0) return;
    // The text comes from the payload and may lack its closing zero, so the search stops at the
    // end of the bytes or at kChatTextScan, whichever is nearer.
    const size_t scanned = std::min(text.size(), kChatTextScan);
    const auto* chars = reinterpret_cast<const char*>(text.data());
    const size_t length = strnlen(chars, scanned);
    if (length == scanned || length == 0 || length > kChatLongestLine) return;  // no terminator, empty, too long
    const NetGameData& d = GetNetGameData();
    const NetPlayerSlot& sender = d.players[static_cast<size_t>(ctx.senderSlot)];
    // The species and the name come from the sender's slot on this machine, not from the record.
    const int32_t species = sender.species;
    if (speciesOnly && species != d.mySpecies) return;
    std::string line;
    for (size_t i = 0; i < length; ++i) {
        // A peer's line is shown as text: control characters become blanks.
        const unsigned char c = static_cast<unsigned char>(chars[i]);
        // The character is unsigned here, so bytes from 0x80 up do not compare as less than a
        // blank and pass through unchanged.
        line.push_back(c < ' ' || c == 0x7F ? ' ' : static_cast<char>(c));
    }
    const std::string shown = std::string(sender.name) + ": " + line;
    player::PostHUDMessage(shown.c_str());
    // The range test keeps the index inside the table of three sounds; another species still gets
    // its line shown, but silently.
    if (species >= 0 && species < 3) sound::Sound_Play(kChatSoundBySpecies[species], "");
}

void ProcessNetMsg_MakeExplosion(NetRecordContext& ctx, shell::ByteReader& payload) {
    MakeExplosionRecord r;
    if (!Read(ctx, payload, r) || !Playing()) return;
    // The + 1 turns the highest type into a count, so that type itself is still accepted.
    if (!NetCheckIndex(ctx, r.type, kHighestExplosionType + 1, "explosion type")) return;
    if (!NetCheckPosition(ctx, r.position)) return;
    if (!NetTakeFrameAllowance(ctx, NetFrameAllowance::Explosion)) return;
    objects::MakeExplosion(r.position, r.type);
}

void ProcessNetMsg_MakeFlechetteExplosion(NetRecordContext& ctx, shell::ByteReader& payload) {
    MakeFlechetteExplosionRecord r;
    if (!Read(ctx, payload, r) || !Playing()) return;
    // Seed 0 would make a burst of its own and send it on again.
    if (!NetCheck(ctx, r.seed != 0, "flechette burst without a seed")) return;
    if (!NetCheckPosition(ctx, r.position)) return;
    // Flechette bursts, plasma impacts and plain explosions all draw on the same frame allowance.
    if (!NetTakeFrameAllowance(ctx, NetFrameAllowance::Explosion)) return;
    objects::MakeFlechetteExplosion(r.position, r.seed);
}

void ProcessNetMsg_MakePlasmaExplosion(NetRecordContext& ctx, shell::ByteReader& payload) {
    MakePlasmaExplosionRecord r;
    if (!Read(ctx, payload, r) || !Playing()) return;
    if (!NetCheckPosition(ctx, r.position) || !NetCheckPosition(ctx, r.previous)) return;
    if (!NetTakeFrameAllowance(ctx, NetFrameAllowance::Explosion)) return;
    objects::MakePlasmaImpact(r.position, r.previous, r.type);
}

void ProcessNetMsg_SpotVraskSound(NetRecordContext& ctx, shell::ByteReader& payload) {
    SpotVraskSoundRecord r;
    if (!Read(ctx, payload, r) || !Playing()) return;
    const int32_t body = r.soundAndBody >> 6;
    // Two bits can hold 0 to 3 but there are three body kinds, so 3 is refused.
    if (!NetCheckIndex(ctx, body, kVraskBodyKinds, "Vrask body kind")) return;
    if (!NetCheck(ctx, r.pitch >= -kHighestPitch && r.pitch <= kHighestPitch, "pitch out of range")) return;
    if (!NetCheckPosition(ctx, r.position)) return;
    shell::Vector3 at = r.position;
    sound::PlayVraskVoice(body, r.soundAndBody & 0x3F, r.pitch, nullptr, &at);
}

void ProcessNetMsg_SpotOtherSound(NetRecordContext& ctx, shell::ByteReader& payload) {
    SpotOtherSoundRecord r;
    if (!Read(ctx, payload, r) || !Playing()) return;
    if (!NetCheckIndex(ctx, r.sound, sound::kMaxLoadedSounds, "sound id")) return;
    if (!NetCheckPosition(ctx, r.position)) return;
    // Only bit 0 is looked at; the other flag bits have no effect.
    PlayNetPositionSound(r.sound, r.position, (r.flags & kPositionalSound) != 0);
}

}  // namespace kov::net
