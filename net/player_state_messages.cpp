/*
 * Carries each player's state between machines: what the local player does is packed into records,
 * and incoming records drive that sender's ghost and player slot. AddNetMsg_PlayerState picks the
 * form, a full state after a marked change or a pause, otherwise a short one that leaves out
 * place, velocity and weapon. A full state can make a ghost or flag one of the wrong kind for
 * destruction, while a short one only adjusts a ghost that exists. Sender memory and received
 * sights are held per selected net machine, so the right machine must be selected before any call
 * here.
 */
#include "net/player_state_messages.h"

#include <algorithm>

#include "net/game_types.h"
#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/player_ghost_anim.h"
#include "net/score_display.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "render/view_transform.h"
#include "world/line_of_sight.h"
#include "shell/core/bytes.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "sound/voices.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

// Highest weapon id a full state may carry; the reader drops the whole record above it.
constexpr int32_t kMaxWeaponId = 24;
constexpr int32_t kLevelThreeClockStep = 4369;  // 1/15 s
// A velocity change between two full states above this approximate length resets the ghost's clock
// lead to -1.0.
constexpr int32_t kVelocityJump = 1000;

// What the sender remembers between its states.
struct SenderMemory {
    // Only full states move this, so a run of short forms lasts at most kShortStateTime before a
    // full one is due.
    int32_t lastFullTime = 0;
    // While false the next state is sent in full whatever the rate limit says, since short forms
    // never make a ghost.
    bool sentFull = false;
    // Velocity at the last full state, not the last frame, so a slow drift adds up until it forces
    // a new full state.
    shell::Vector3 lastVelocity;
    // Also moved when a medium state goes out, so that a body which has stopped turning falls back
    // to the minimal form.
    shell::EulerAngles lastFacing;
    int32_t lastWeapon = -1;
    int32_t frameTimerSince = 0;  // the game clock when the frame timer was last written
    // Waits here until a full state carries it, as the short forms have no room for a voice; -1
    // when none waits.
    int32_t voice = -1;
    uint32_t playerStateFlags = 0;
};

// Both arrays are indexed by the selected machine, and the sights by the sending player's slot
// within it.
struct StateMessages {
    std::array<SenderMemory, kMaxNetMachines> senders{};
    std::array<std::array<ZharkrinSight, kNetMaxPlayers>, kMaxNetMachines> sights{};
};

StateMessages& State() {
    static StateMessages state;
    return state;
}
SenderMemory& Sender() {
    return State().senders[static_cast<size_t>(SelectedNetMachine())];
}

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

int32_t ProtocolLevel() {
    return GetNetGameSettings().NetProtocolLevel;
}

// Null when the current slot number is out of range; callers turn that into weapon -1.
const player::PlayerWeaponSlot* CurrentSlot(const player::PlayerStatus& status) {
    if (status.CurrentSlot < 0 || status.CurrentSlot >= player::kMaxPlayerWeaponSlots) return nullptr;
    return &status.WeaponSlot[status.CurrentSlot];
}

// What the flags of both forms are made from.
struct LocalState {
    int32_t weapon = -1;
    int32_t elevation = 0;
    bool primary = false;
    bool secondary = false;
    bool alive = false;
    bool inPlay = false;
    bool burning = false;
    bool disc = false;
    bool firingPose = false;
    bool lamp = false;
    int32_t flash = 0;
    int32_t cloak = 0;  // 16.16, 0 while the cloak is off
};

// Weapons 22 and 24 flash for either trigger, the listed ones for the primary alone. The result is
// 0 or 1, though the field in the fire word is two bits wide.
int32_t MuzzleFlashKind(int32_t weapon, bool primary, bool secondary) {
    if (weapon == 24) return primary || secondary ? 1 : 0;
    if (weapon == 22) return primary || secondary ? 1 : 0;
    if (!primary) return 0;
    switch (weapon) {
        case 0: case 1: case 2: case 7: case 12: case 13: case 23: return 1;
        default: return 0;
    }
}

// Accepts a null player: the block is needed only for the burning flag, the rest comes from the
// player status and game state.
LocalState ReadLocalState(const world::StrategyBlock* player) {
    LocalState s;
    const player::PlayerStatus& status = player::GetPlayerStatus();
    const player::PlayerWeaponSlot* slot = CurrentSlot(status);
    s.weapon = slot != nullptr ? slot->WeaponId : -1;
    s.alive = player::IsPlayerAlive();
    // The mask keeps a negative pitch from spilling into the flash and fire bits when the fire
    // word is put together.
    s.elevation = status.ViewPitch & static_cast<int32_t>(kStateElevationMask);
    // A marker holds the id of the weapon that fired, so one left by another weapon does not
    // count. The test for weapon >= 0 keeps the "no weapon" value -1 from matching a marker of -1.
    s.primary = s.alive && s.weapon >= 0 && status.WeaponFiredMarker[player::kFiredMarkerPrimary] == s.weapon;
    s.secondary = s.alive && s.weapon >= 0 && status.WeaponFiredMarker[player::kFiredMarkerSecondary] == s.weapon;
    // A dead player who can still respawn counts as in play.
    s.inPlay = s.alive || CanPlayerRespawn();
    s.burning = player != nullptr && (player->DamageFlags & player::kBlockOnFire) != 0;
    s.disc = world::GameState().Species == world::kSpeciesZharkrin && s.weapon == 15;
    s.firingPose = s.weapon == 22 ? (s.primary || s.secondary) : s.weapon == 24 ? (s.primary || s.secondary) : false;
    s.lamp = ProtocolLevel() > 2 && (status.SpeciesFlags & player::kSpeciesShoulderLamp) != 0;
    s.flash = MuzzleFlashKind(s.weapon, s.primary, s.secondary);
    // Limited to 65535 because the full state has 16 bits for it: a level of 65536 would otherwise
    // be sent as 0, which means uncloaked.
    s.cloak = (status.SpeciesFlags & player::kSpeciesCloaked) ? std::clamp(status.CloakLevel, 0, 0xFFFF) : 0;
    return s;
}

// Also forms the low part of the full state's flags, so both readers take elevation, flash and
// fire bits out with the same masks.
uint16_t ShortFireWord(const LocalState& s) {
    return static_cast<uint16_t>(s.elevation | (s.flash & 3) << kStateFlashShift | (s.primary ? kStatePrimaryFired : 0) |
                                 (s.secondary ? kStateSecondaryFired : 0));
}

// Keeps this machine's own slot in line with what it has just told the others. Without
// storeSpecies the species argument is ignored.
void StoreOwnSlotFlags(bool alive, bool inPlay, int32_t species, bool storeSpecies) {
    const int32_t local = FindLocalPlayerSlot();
    if (local < 0) return;
    NetPlayerSlot& slot = GetNetGameData().players[static_cast<size_t>(local)];
    slot.flags = static_cast<uint8_t>((alive ? kSlotAlive : 0) | (inPlay ? kSlotInPlay : 0));
    if (storeSpecies) slot.species = species;
}

// A timer of -1 waits for the next full state: it becomes two seconds if that state carried the
// taunt code, else 0. A running timer is cut to 0 as soon as another code is sent.
void UpdateTauntTimer(int32_t code) {
    player::PlayerStatus& status = player::GetPlayerStatus();
    const bool taunt = code == PlayerTauntCode(world::GameState().Species);
    if (status.TauntTimer == -1) status.TauntTimer = taunt ? 2 * shell::kFixedOne : 0;
    else if (status.TauntTimer != 0 && !taunt) status.TauntTimer = 0;
}

// The full state of a machine without a player block: its slot's place and life.
void WriteSlotState() {
    const NetGameData& d = GetNetGameData();
    const int32_t local = FindLocalPlayerSlot();
    const shell::Vector3 position = local >= 0 ? d.players[static_cast<size_t>(local)].position : shell::Vector3{};
    const bool alive = local >= 0 && (d.players[static_cast<size_t>(local)].flags & kSlotAlive) != 0;
    NetRecordWriter w(NetMT_PlayerState, kNetRecordSize[NetMT_PlayerState]);
    if (!w) return;
    // Species in bits 0-1, respawn species in bits 2-3, marine class in bits 4-7. Species 1,
    // respawn species 2 and class 3 give 1 + 8 + 48 = 57.
    w.U8(static_cast<uint8_t>((d.mySpecies & 3) | (d.respawnSpecies & 3) << 2 | (d.marineClass & 15) << 4));
    w.Position(position, {});
    w.U8(0);
    w.U8(0);
    w.U16(0);
    const bool inPlay = alive || CanPlayerRespawn();
    // The no-voice value has to be written out, because a zero voice field would name voice 0.
    w.U32((alive ? kStateAlive : 0) | (inPlay ? kStateInPlay : 0) | kStateNoVoice << kStateVoiceShift);
    w.U32(0);
    w.Finish();
}

// The caller must have checked that the player and its dynamics block exist; both are used here
// without a test.
void WriteFullState(world::StrategyBlock* player) {
    NetGameData& d = GetNetGameData();
    d.mySpecies = std::clamp(world::GameState().Species, 0, 2);
    const world::DYNBLOCK& dyn = *player->DynPtr;
    const player::PlayerStatus& status = player::GetPlayerStatus();
    const LocalState s = ReadLocalState(player);
    const int32_t code = LocalPlayerAnimationCode();
    SenderMemory& m = Sender();
    NetRecordWriter w(NetMT_PlayerState, kNetRecordSize[NetMT_PlayerState]);
    // Leaving here keeps the waiting voice and the landing flag for the next full state, as both
    // are cleared only after the record is finished.
    if (!w) return;
    w.U8(static_cast<uint8_t>((d.mySpecies & 3) | (d.respawnSpecies & 3) << 2 | (d.marineClass & 15) << 4));
    w.Position(dyn.Position, dyn.OrientEuler);
    w.U8(static_cast<uint8_t>(code));
    w.U8(static_cast<uint8_t>(s.weapon));
    w.U16(static_cast<uint16_t>(s.cloak));
    // Anything outside 0..30 is sent as no voice, so a stray number cannot run over the five-bit
    // field into the flags above it.
    const uint32_t voice = m.voice >= 0 && m.voice <= 30 ? static_cast<uint32_t>(m.voice) : kStateNoVoice;
    uint32_t flags = ShortFireWord(s);
    flags |= (s.alive ? kStateAlive : 0) | (s.burning ? kStateBurning : 0) | (s.disc ? kStateHoldsDisc : 0) |
             (s.inPlay ? kStateInPlay : 0) | (status.Crouched ? kStateCrouching : 0) |
             (s.firingPose ? kStateFiringPose : 0) | voice << kStateVoiceShift |
             (status.SpawnProtectionTimer > 0 ? kStateInvulnerable : 0) |
             ((dyn.DynFlags & world::kDynWorldDownGravity) ? kStateStandardGravity : 0);
    w.U32(flags);
    // Three ten-bit fields take bits 0 to 29, which leaves the top two bits of the word for flags.
    uint32_t velocity = PackVelocityComponent(dyn.LinVelocity.x) | PackVelocityComponent(dyn.LinVelocity.y) << 10 |
                        PackVelocityComponent(dyn.LinVelocity.z) << 20;
    if (PlayerStateFlags() & kPlayerStateHeardLanding) velocity |= kStateLanded;
    if (s.lamp) velocity |= kStateLampOn;
    w.U32(velocity);
    w.Finish();
    // Landing and voice are one-time events: clearing them here makes the receivers play each
    // once, not with every later full state.
    PlayerStateFlags() &= ~kPlayerStateHeardLanding;
    m.voice = -1;
    UpdateTauntTimer(code);
    StoreOwnSlotFlags(s.alive, s.inPlay, d.respawnSpecies, true);
}

// The sender's player ghost, made or checked against the species the state names; null when there is none
// to apply the state to.
world::StrategyBlock* SendersGhost(uint32_t sender) {
    // A lookup by owner and the fixed player object id, nothing more; the full-state reader
    // compares the kind and makes missing ghosts itself.
    return FindNetGhost(static_cast<int32_t>(sender), kPlayerGhostObjectId);
}

// Both readers call this before they update the weapon, so g.weapon is still the one from the
// earlier state. Up to protocol level 2 the lamp flag is left alone.
void ApplyNotDrawnAndMinigun(NetGhostData& g, bool primary, bool lamp) {
    if (ProtocolLevel() > 2) g.flags = static_cast<uint8_t>(lamp ? g.flags | kGhostLampOn : g.flags & ~kGhostLampOn);
    if (g.ghostKind == kGhostTypeMarine && g.weapon == 7) SetGhostMinigunFiring(g, primary);
    // While this machine watches somebody, the watched player's ghost stays hidden.
    if (ObservedPlayerId() == 0) g.flags &= ~kGhostNotDrawn;
}

// The state of the player being watched moves the camera; any other player's does not.
void FollowIfObserved(world::StrategyBlock* ghost, NetGhostData& g, uint32_t sender, int32_t elevation, bool crouched) {
    if (ObservedPlayerId() == 0 || static_cast<uint32_t>(ObservedPlayerId()) != sender) return;
    // The watched player's pitch and crouch are copied into the local status so that the view
    // matches, and the ghost is hidden because the camera stands in it.
    FollowObservedGhost(ghost);
    player::PlayerStatus& status = player::GetPlayerStatus();
    status.ViewPitch = elevation;
    status.Crouched = crouched ? 1 : 0;
    g.flags |= kGhostNotDrawn;
}

void PlayGhostVoice(NetGhostData& g, const world::StrategyBlock* ghost, int32_t species, uint32_t voice) {
    if (voice == kStateNoVoice || ghost->DynPtr == nullptr) return;
    const sound::Speaker speaker = species == 1 ? sound::Speaker::Zharkrin
                                   : species == 2 ? sound::Speaker::Vrask
                                                  : sound::Speaker::Marine;
    const sound::VoiceTable& table = sound::GetVoiceTable(speaker);
    const shell::Vector3 at = ghost->DynPtr->Position;
    sound::SoundHandle& handle = g.sounds[kGhostSecondSound];
    // This one voice is a fixed sound outside the voice table, so it skips both the table check
    // and the busy handle below.
    if (species == 1 && voice == 9) {
        sound::Sound_Play(49, "d", &at);
        return;
    }
    // A voice this machine's table lacks is not played.
    if (static_cast<int32_t>(voice) >= table.categories || handle != sound::kNoSound) return;
    switch (speaker) {
        case sound::Speaker::Zharkrin: sound::PlayZharkrinVoice(static_cast<int32_t>(voice), -1, 0, &handle, &at); break;
        case sound::Speaker::Vrask: sound::PlayVraskVoice(static_cast<int32_t>(voice), -1, 0, &handle, &at); break;
        default: sound::PlayMarineVoice(static_cast<int32_t>(voice), -1, 0, &handle, &at); break;
    }
}

}  // namespace

// Sends whole hundreds in ten bits of two's complement, rounding towards zero: -250 becomes -2,
// stored as 1022. Only -512 to 511 hundreds fit; a larger speed wraps round.
uint32_t PackVelocityComponent(int32_t velocity) {
    return static_cast<uint32_t>(velocity / 100) & 0x3FF;
}

// Takes the low ten bits and ignores the rest, so callers need only shift the word. 1022 has the
// sign bit 0x200 set and gives 1022 - 1024 = -2, hence -200.
int32_t UnpackVelocityComponent(uint32_t field) {
    const int32_t v = static_cast<int32_t>(field & 0x3FF);
    return (v & 0x200 ? v - 0x400 : v) * 100;
}

// Holds one voice only: a second call before the next full state replaces the first.
void SetPlayerStateVoice(int32_t voice) {
    Sender().voice = voice;
}

// ---- Writers ----

void AddNetMsg_PlayerState(world::StrategyBlock* player) {
    if (!Playing()) return;
    // Without a body there is nothing to compare, so the slot's state goes out on every call and
    // the sender memory is left untouched.
    if (player == nullptr || player->DynPtr == nullptr) {
        WriteSlotState();
        return;
    }
    const NetGameSettings& settings = GetNetGameSettings();
    SenderMemory& m = Sender();
    const world::DYNBLOCK& dyn = *player->DynPtr;
    const int32_t now = GetNetGameData().gameTime;
    // With the rate limit off every call sends a full state, and none of the comparisons below are
    // made.
    if (settings.limitSendRate != 0 && m.sentFull) {
        const int32_t since = now - m.lastFullTime;
        const player::PlayerWeaponSlot* slot = CurrentSlot(player::GetPlayerStatus());
        const int32_t weapon = slot != nullptr ? slot->WeaponId : -1;
        shell::Vector3 change = dyn.LinVelocity;
        shell::SubtractVector(m.lastVelocity, change);
        // Still means within the time window, with no impulse, and a velocity at most 100 from the
        // last full state's, which is one step of the packed form. A clock that has gone back
        // makes since negative and so forces a full state.
        const bool still = since >= 0 && since <= kShortStateTime && dyn.LinImpulse == shell::Vector3{} &&
                           shell::ApproximateMagnitude(change) <= 100;
        // The short forms name no weapon, so a weapon change must go out in full even when the
        // body is at rest.
        if (still && weapon == m.lastWeapon) {
            const bool turned = !(dyn.OrientEuler == m.lastFacing);
            if (turned) m.lastFacing = dyn.OrientEuler;
            AddNetMsg_PlayerState_MinimalOrMedium(player, turned);
            return;
        }
        if (still) m.lastWeapon = weapon;
    } else if (!m.sentFull) {
        const player::PlayerWeaponSlot* slot = CurrentSlot(player::GetPlayerStatus());
        m.lastWeapon = slot != nullptr ? slot->WeaponId : -1;
    }
    // Everything later calls compare with is renewed together here, just before the full state is
    // written.
    m.lastVelocity = dyn.LinVelocity;
    m.lastFacing = dyn.OrientEuler;
    m.lastFullTime = now;
    m.sentFull = true;
    WriteFullState(player);
}

// Minimal and medium share one layout; the medium adds a word of angles at the end.
void AddNetMsg_PlayerState_MinimalOrMedium(world::StrategyBlock* player, bool facingChanged) {
    if (!Playing() || player == nullptr || player->DynPtr == nullptr) return;
    const uint8_t type = facingChanged ? NetMT_PlayerState_Medium : NetMT_PlayerState_Minimal;
    const LocalState s = ReadLocalState(player);
    NetRecordWriter w(type, kNetRecordSize[type]);
    if (!w) return;
    w.U16(ShortFireWord(s));
    w.U16(s.alive ? 1 : 0);
    // The reader tests these bits by the same plain numbers: 1 burning, 2 disc, 4 in play, 8
    // firing pose, 16 lamp. Both sides must change together.
    w.U8(static_cast<uint8_t>((s.burning ? 1 : 0) | (s.disc ? 2 : 0) | (s.inPlay ? 4 : 0) | (s.firingPose ? 8 : 0) |
                              (s.lamp ? 16 : 0)));
    // Keeps the top eight of sixteen bits; the reader shifts them back, so 32768 returns exactly
    // while 65535 comes back as 65280.
    w.U8(static_cast<uint8_t>(s.cloak >= shell::kFixedOne - 255 ? 255 : s.cloak >> 8));
    if (facingChanged) {
        const shell::EulerAngles& a = player->DynPtr->OrientEuler;
        // Each angle is wrapped to 0..4095 and loses its low four bits, then takes a nine-bit
        // field. An angle of 1000 is sent as 62 and comes back as 992.
        w.U32(static_cast<uint32_t>(((a.x & 4095) >> 4) | ((a.y & 4095) >> 4) << 9 | ((a.z & 4095) >> 4) << 18));
    }
    w.Finish();
    // Only life and play flags are stored; the species set by the last full state stays.
    StoreOwnSlotFlags(s.alive, s.inPlay, 0, false);
}

void AddNetMsg_FrameTimer() {
    if (!Playing()) return;
    SenderMemory& m = Sender();
    const int32_t now = GetNetGameData().gameTime;
    NetRecordWriter w(NetMT_FrameTimer, kNetRecordSize[NetMT_FrameTimer]);
    if (!w) return;
    // Time since the last frame timer in 16 bits of 16.16 seconds, so just under one second fits;
    // a longer gap loses its whole seconds.
    w.U16(static_cast<uint16_t>((now - m.frameTimerSince) & 0xFFFF));
    w.Finish();
    // Moved only once the record is written, so the time of a frame that could not send is added
    // to the next one.
    m.frameTimerSince = now;
}

void AddNetMsg_ZharkrinSights(const shell::Vector3* origin, const shell::Vector3* aim,
                              const world::DisplayBlock* target) {
    if (!Playing() || world::GameState().Species != world::kSpeciesZharkrin) return;
    const player::PlayerWeaponSlot* slot = CurrentSlot(player::GetPlayerStatus());
    // Only weapons 13 and 14 have sights; with any other weapon in hand nothing is sent.
    if (slot != nullptr && ((slot->WeaponId != 13 && slot->WeaponId != 14) || origin == nullptr || aim == nullptr))
        return;
    if (origin == nullptr || aim == nullptr) return;
    // The aim travels as angles beside the packed position. The reader builds the matrix again and
    // takes its third row as the direction.
    shell::Matrix3 m;
    shell::MakeMatrixFromDirection(*aim, m);
    shell::EulerAngles facing;
    shell::MatrixToEuler(m, facing);
    uint32_t targetId = 0;
    // The line of fire names last frame's block: one whose strategy block has gone since is nobody.
    if (target != nullptr && target->SBptr != nullptr && target->SBptr->InUse) {
        // Only a player's ghost gives an owner id; walls, other objects and other ghost kinds
        // leave 0, which means nobody.
        const NetGhostData* g = GetNetGhostData(target->SBptr);
        if (g != nullptr && g->ghostKind >= kGhostTypeMarine && g->ghostKind <= kGhostTypeVrask)
            targetId = static_cast<uint32_t>(g->ownerId);
    }
    NetRecordWriter w(NetMT_ZharkrinSights, kNetRecordSize[NetMT_ZharkrinSights]);
    if (!w) return;
    w.Position(*origin, facing);
    w.U32(targetId);
    w.Finish();
}

void AddNetMsg_ShoulderLampOffset(world::StrategyBlock* player) {
    if (!Playing() || ProtocolLevel() < 3 || player == nullptr || player->DynPtr == nullptr) return;
    const player::PlayerStatus& status = player::GetPlayerStatus();
    if (!(status.SpeciesFlags & player::kSpeciesShoulderLamp)) return;
    shell::Vector3 offset = status.LampTarget;
    shell::SubtractVector(player->DynPtr->Position, offset);
    NetRecordWriter w(NetMT_ShoulderLampOffset, kNetRecordSize[NetMT_ShoulderLampOffset]);
    if (!w) return;
    // Sent in steps of 128 and limited to a signed byte, so an offset reaches from -16384 to 16256
    // on each axis. 1000 is sent as 7 and read back as 896.
    for (int32_t v : {offset.x, offset.y, offset.z}) w.I8(static_cast<int8_t>(std::clamp(v >> 7, -128, 127)));
    w.Finish();
}

// ---- Readers ----

void ProcessNetMsg_PlayerState(NetRecordContext& ctx, shell::ByteReader& in) {
    // The whole record is read before anything is tested, so the reader stands at the same place
    // whichever check turns it down.
    const uint8_t kinds = in.U8();
    shell::Vector3 position;
    shell::EulerAngles facing;
    ReadPackedPosition(in, position, facing);
    const int32_t code = in.U8();
    const int32_t weapon = in.U8();
    const int32_t cloak = in.U16();
    const uint32_t flags = in.U32();
    const uint32_t velocityWord = in.U32();
    if (!in.Ok() || ctx.senderSlot < 0) return;
    const int32_t species = kinds & 3, nextSpecies = (kinds >> 2) & 3, marineClass = kinds >> 4;
    // Species 3 names no player: it would make a ghost of the Vrask NPC kind.
    if (!NetCheckSpecies(ctx, species) || !NetCheckSpecies(ctx, nextSpecies) || !NetCheckMarineClass(ctx, marineClass))
        return;
    if (!NetCheckPosition(ctx, position)) return;
    if (!NetCheck(ctx, weapon <= kMaxWeaponId, "weapon out of range")) return;
    NetPlayerSlot& slot = GetNetGameData().players[static_cast<size_t>(ctx.senderSlot)];
    // The position is stored even when no game is being played; everything below needs the playing
    // state.
    slot.position = position;
    if (!Playing()) return;
    const bool alive = (flags & kStateAlive) != 0;
    const bool primary = (flags & kStatePrimaryFired) != 0, secondary = (flags & kStateSecondaryFired) != 0;
    slot.flags = static_cast<uint8_t>((alive ? kSlotAlive : 0) | ((flags & kStateInPlay) ? kSlotInPlay : 0));
    slot.species = nextSpecies;
    slot.character = marineClass;
    NoteNetGhostOwnerHeard(static_cast<int32_t>(ctx.senderId));

    // Species 0 to 2 become the player ghost kinds 1 to 3.
    const int32_t kind = species + 1;
    world::StrategyBlock* ghost = SendersGhost(ctx.senderId);
    // A sender who changed species keeps its owner and object id, so the old ghost has to go
    // first. This state is given up, and a later one makes the ghost of the new kind.
    if (ghost != nullptr && GetNetGhostData(ghost)->ghostKind != kind) {
        world::FlagStrategyBlockForDestruction(ghost);
        return;
    }
    if (ghost != nullptr) ApplyNotDrawnAndMinigun(*GetNetGhostData(ghost), primary, (velocityWord & kStateLampOn) != 0);
    // A dead sender never gets a new ghost. One that exists is either removed here or still
    // updated as far as the later return for the dead.
    if (!alive) {
        if (ghost != nullptr && slot.species == world::kSpeciesVrask) RemoveNetGhost(ghost);
        if (ghost == nullptr || slot.species == world::kSpeciesVrask) return;
    }
    // A new ghost already has this state's place and facing, so UpdateNetGhost is skipped and the
    // animation code is first applied by the next full state.
    const bool made = ghost == nullptr;
    if (made) {
        ghost = CreateNetGhost(static_cast<int32_t>(ctx.senderId), kPlayerGhostObjectId, position, facing, kind, 255, 0);
        if (ghost == nullptr) return;
    }
    NetGhostData& g = *GetNetGhostData(ghost);
    const int32_t elevation = static_cast<int32_t>(flags & kStateElevationMask);
    const bool observed = ObservedPlayerId() != 0 && static_cast<uint32_t>(ObservedPlayerId()) == ctx.senderId;
    UpdatePlayerGhostWeaponAndAim(ghost, elevation, weapon);
    if (!made) UpdateNetGhost(ghost, position, facing, code, (flags & kStateFiringPose) ? 1 : 0);
    // The watched player's ghost shows no flash, since the camera stands in it.
    SetNetGhostMuzzleFlash(g, observed ? 0 : static_cast<int32_t>((flags >> kStateFlashShift) & 3));
    PlayPlayerGhostWeaponSound(g, weapon, primary, secondary);
    SetZharkrinGhostCloak(g, cloak);
    SetNetGhostOnFire(ghost, (flags & kStateBurning) != 0);
    // This can show a ghost that was hidden for watching; FollowIfObserved runs last and hides it
    // again.
    if (!made && (flags & kStateHoldsDisc)) g.flags &= ~kGhostNotDrawn;
    if (!alive) return;

    g.flags = static_cast<uint8_t>((flags & kStateInvulnerable) ? g.flags | kGhostInvulnerable : g.flags & ~kGhostInvulnerable);
    if (ProtocolLevel() == 3) slot.lastStateTime += kLevelThreeClockStep;
    const shell::Vector3 velocity{UnpackVelocityComponent(velocityWord), UnpackVelocityComponent(velocityWord >> 10),
                                  UnpackVelocityComponent(velocityWord >> 20)};
    // Must be compared before g.velocity is overwritten below.
    shell::Vector3 change = velocity;
    shell::SubtractVector(g.velocity, change);
    if (shell::ApproximateMagnitude(change) > kVelocityJump) g.senderClockLead = -shell::kFixedOne;
    g.velocity = velocity;
    g.timeSinceState = 0;
    // Sender time since the last full state, including what frame timers and short states added
    // meanwhile. It is taken off the lead: a lead of 8192 and an advance of 4369 leave 3823. A
    // clock that went back sets the lead to -1.0.
    const int32_t advance = slot.lastStateTime - g.senderClock;
    g.senderClockLead = advance < 0 ? -shell::kFixedOne : g.senderClockLead - advance;
    g.senderClock = slot.lastStateTime;
    // Without the standard-gravity flag the ghost is switched to surface-following gravity and its
    // impulse cleared on every full state. The direction is touched only while its y is exactly
    // 1.0, so one already set otherwise is kept.
    if (g.ghostKind == kGhostTypeVrask && ghost->DynPtr != nullptr) {
        world::DYNBLOCK& dyn = *ghost->DynPtr;
        if (flags & kStateStandardGravity) {
            dyn.DynFlags |= world::kDynWorldDownGravity;
        } else {
            dyn.DynFlags &= ~world::kDynWorldDownGravity;
            if (dyn.GravityDirection.y == shell::kFixedOne) {
                shell::Matrix3 m;
                shell::CreateEulerMatrix(facing, m);
                dyn.GravityDirection = {m.m21, m.m22, m.m32};
            }
            dyn.LinImpulse = {};
            dyn.GravityMode = world::kGravitySurfaceFollowing;
        }
    }
    PlayGhostVoice(g, ghost, species, (flags >> kStateVoiceShift) & 31);
    // Marines and Zharkrin have a landing sound each; a Vrask lands silently.
    if ((velocityWord & kStateLanded) && ghost->DynPtr != nullptr) {
        const shell::Vector3 at = ghost->DynPtr->Position;
        if (species == world::kSpeciesMarine) sound::Sound_Play(166, "d", &at);
        if (species == world::kSpeciesZharkrin) sound::Sound_Play(167, "d", &at);
    }
    FollowIfObserved(ghost, g, ctx.senderId, elevation, (flags & kStateCrouching) != 0);
}

void ProcessNetMsg_PlayerState_MinimalOrMedium(NetRecordContext& ctx, shell::ByteReader& in, bool medium) {
    const uint16_t fire = in.U16();
    const uint16_t life = in.U16();
    const uint8_t bits = in.U8();
    const uint8_t cloak = in.U8();
    // The minimal record ends before the angles, so reading them there would run past its end.
    const uint32_t angles = medium ? in.U32() : 0;
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    NetPlayerSlot& slot = GetNetGameData().players[static_cast<size_t>(ctx.senderSlot)];
    const bool alive = (life & 1) != 0;
    slot.flags = static_cast<uint8_t>((alive ? kSlotAlive : 0) | ((bits & 4) ? kSlotInPlay : 0));
    NoteNetGhostOwnerHeard(static_cast<int32_t>(ctx.senderId));
    world::StrategyBlock* ghost = SendersGhost(ctx.senderId);
    if (ghost == nullptr) return;  // a short form never makes a ghost
    NetGhostData& g = *GetNetGhostData(ghost);
    const bool primary = (fire & kStatePrimaryFired) != 0, secondary = (fire & kStateSecondaryFired) != 0;
    ApplyNotDrawnAndMinigun(g, primary, (bits & 16) != 0);
    if (!alive && slot.species == world::kSpeciesVrask) {
        RemoveNetGhost(ghost);
        return;
    }
    if (medium && ghost->DynPtr != nullptr) {
        const shell::EulerAngles facing{static_cast<int32_t>(angles & 511) << 4, static_cast<int32_t>((angles >> 9) & 511) << 4,
                                        static_cast<int32_t>((angles >> 18) & 511) << 4};
        // The ghost keeps its own place and running code, because this form carries neither; only
        // facing and firing pose are new.
        UpdateNetGhost(ghost, ghost->DynPtr->Position, facing, g.sequenceCode, (bits & 8) ? 1 : 0);
    }
    const int32_t elevation = fire & static_cast<int32_t>(kStateElevationMask);
    const bool observed = ObservedPlayerId() != 0 && static_cast<uint32_t>(ObservedPlayerId()) == ctx.senderId;
    // No weapon is sent in this form, so the ghost's own is passed back in and only the aim
    // changes.
    UpdatePlayerGhostWeaponAndAim(ghost, elevation, g.weapon);
    SetNetGhostMuzzleFlash(g, observed ? 0 : (fire >> kStateFlashShift) & 3);
    // A Vrask's weapon sounds come from full states alone.
    if (g.ghostKind == kGhostTypeMarine || g.ghostKind == kGhostTypeZharkrin)
        PlayPlayerGhostWeaponSound(g, g.weapon, primary, secondary);
    SetZharkrinGhostCloak(g, cloak << 8);
    SetNetGhostOnFire(ghost, (bits & 1) != 0);
    if (bits & 2) g.flags &= ~kGhostNotDrawn;
    // Comes after the disc bit above, which may have shown the ghost. Crouching is not in this
    // form, so only the pitch follows.
    if (alive && observed) {
        player::GetPlayerStatus().ViewPitch = elevation;
        g.flags |= kGhostNotDrawn;
    }
    if (ProtocolLevel() == 3) slot.lastStateTime += kLevelThreeClockStep;
}

void ProcessNetMsg_PlayerState_Minimal(NetRecordContext& ctx, shell::ByteReader& in) {
    ProcessNetMsg_PlayerState_MinimalOrMedium(ctx, in, false);
}

void ProcessNetMsg_PlayerState_Medium(NetRecordContext& ctx, shell::ByteReader& in) {
    ProcessNetMsg_PlayerState_MinimalOrMedium(ctx, in, true);
}

void ProcessNetMsg_FrameTimer(NetRecordContext& ctx, shell::ByteReader& in) {
    const uint16_t time = in.U16();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    // Only the slot's clock moves here; the ghost takes up the difference at its next full state.
    GetNetGameData().players[static_cast<size_t>(ctx.senderSlot)].lastStateTime += time;
}

void ProcessNetMsg_ZharkrinSights(NetRecordContext& ctx, shell::ByteReader& in) {
    shell::Vector3 origin;
    shell::EulerAngles facing;
    ReadPackedPosition(in, origin, facing);
    const uint32_t target = in.U32();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    if (!NetCheckPosition(ctx, origin)) return;
    ZharkrinSight& sight = State().sights[static_cast<size_t>(SelectedNetMachine())][static_cast<size_t>(ctx.senderSlot)];
    shell::Matrix3 m;
    shell::CreateEulerMatrix(facing, m);
    // Three points about 50 from the aim line, evenly spread round it, in the sight's own axes;
    // they are turned by the facing and then moved to the origin.
    static constexpr shell::Vector3 kOffsets[3] = {{0, -50, 0}, {43, 25, 0}, {-43, 25, 0}};
    for (size_t i = 0; i < 3; ++i) {
        shell::Vector3 p = kOffsets[i];
        shell::RotateVector(p, m);
        shell::AddVector(origin, p);
        sight.points[i] = p;
    }
    sight.origin = origin;
    sight.aim = {m.m31, m.m32, m.m33};
    sight.targetId = target;
    sight.receivedAt = GetNetGameData().gameTime;
    sight.valid = true;
}

// True with onPlayer set means the beam is on this machine's player and dots is left unfilled;
// true without it means all three dots are filled. The muzzle may be written even when the result
// is false.
bool ZharkrinGhostSight(const world::StrategyBlock* ghost, bool& onPlayer, shell::Vector3& muzzle,
                        render::ZharkrinSightRecord& dots) {
    const NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr || g->ghostKind != kGhostTypeZharkrin || g->objectId != kPlayerGhostObjectId) return false;
    if (g->weapon != 13 && g->weapon != 14) return false;
    const ZharkrinSight& sight = GetZharkrinSight(FindPlayerSlot(static_cast<uint32_t>(g->ownerId)));
    // A negative age means the clock has gone back since the sight arrived, and counts as expired.
    const int32_t age = GetNetGameData().gameTime - sight.receivedAt;
    if (!sight.valid || age < 0 || age > kZharkrinSightLife) return false;
    muzzle = sight.origin;
    // The receiving layer holds this machine's id as the session gave it.
    onPlayer = sight.targetId != 0 && sight.targetId == GetNetReceiveRules().localId;
    if (onPlayer) return true;
    for (size_t i = 0; i < 3; ++i) {
        world::FindNearestRayHit(sight.aim, sight.points[i], false, ghost->DisplayPtr);
        // One shared record holds the result of the latest ray, so each hit is copied out before
        // the next ray is cast.
        const world::RayHitRecord& hit = world::NearestRayHit();
        // Dots belong on a surface: a beam into nothing shows none.
        if (hit.HitDistance == world::kNoRayHitDistance) return false;
        dots.EndPoints[i] = hit.HitPoint;
        dots.Normals[i] = hit.HitNormal;
    }
    // Set only when all three rays have hit; a miss leaves earlier, already written points without
    // marking them as shown.
    dots.Shown = 1;
    return true;
}

// Others see the sights only while this player's own are shown and its line of fire meets an
// object. The beam is sent from the camera position.
void AddLocalZharkrinSights() {
    if (!Playing() || world::GameState().Species != world::kSpeciesZharkrin || !render::ZharkrinSights().Shown) return;
    const render::VDB* vdb = render::ActiveVDB();
    const player::LineOfFire& lof = player::PlayerLineOfFire();
    if (vdb == nullptr || lof.Object == nullptr) return;
    AddNetMsg_ZharkrinSights(&vdb->CameraPosition, &player::PlayerShotDirection(), lof.Object);
}

void ProcessNetMsg_ShoulderLampOffset(NetRecordContext& ctx, shell::ByteReader& in) {
    const int8_t x = in.I8(), y = in.I8(), z = in.I8();
    if (!in.Ok()) return;
    world::StrategyBlock* ghost = SendersGhost(ctx.senderId);
    // Multiplying by 128 undoes the sender's shift by seven.
    if (NetGhostData* g = GetNetGhostData(ghost)) g->lampOffset = {x * 128, y * 128, z * 128};
}

// A slot out of range, such as that of an owner no longer found, gives a shared default record, so
// callers need no null test.
const ZharkrinSight& GetZharkrinSight(int32_t slot) {
    static const ZharkrinSight none;
    if (slot < 0 || slot >= kNetMaxPlayers) return none;
    return State().sights[static_cast<size_t>(SelectedNetMachine())][static_cast<size_t>(slot)];
}

// Returned by reference so that others can set bits; WriteFullState clears the landing bit once it
// has been sent.
uint32_t& PlayerStateFlags() {
    return Sender().playerStateFlags;
}

// Clears the selected machine only. Its next state then goes out in full, and the old sights are
// forgotten.
void ResetPlayerStateMessages() {
    State().senders[static_cast<size_t>(SelectedNetMachine())] = SenderMemory{};
    State().sights[static_cast<size_t>(SelectedNetMachine())] = {};
}

}  // namespace kov::net
