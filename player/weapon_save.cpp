// The weapon-wide state's save block (type 18, 132 bytes), followed by the sound block of the weapon
// sound handle. One description of the fields serves both directions.
#include "player/weapon_save.h"

#include "player/player_lifecycle.h"
#include "player/weapon_state.h"
#include "shell/core/bytes.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "world/save_stream.h"

namespace kov::player {
namespace {

struct Writer {
    shell::ByteWriter& out;
    void Word(int32_t& v) { out.I32(v); }
};

struct Reader {
    shell::ByteReader& in;
    void Word(int32_t& v) { v = in.I32(); }
};

// The fields after the header, in block order. Values that live outside the weapon record pass through
// locals the caller copies in and out.
struct OutsideValues {
    int32_t noise = 0;
    int32_t worstHit = 0;
    int32_t meleeHits = 0;
    int32_t burst = -1;
};

template <typename Io>
void Describe(Io& io, WeaponWideState& w, OutsideValues& o) {
    io.Word(w.VraskModel);
    io.Word(w.StrikeChargeTimer);
    io.Word(w.StrikeChargeSteps);
    int32_t words[5];
    DamageProfile& p = w.Working;
    words[0] = static_cast<uint16_t>(p.Amount1) | (static_cast<int32_t>(static_cast<uint16_t>(p.Amount2)) << 16);
    words[1] = static_cast<uint16_t>(p.Amount3) | (static_cast<int32_t>(static_cast<uint16_t>(p.Amount4)) << 16);
    words[2] = static_cast<uint16_t>(p.Amount5) | (static_cast<int32_t>(static_cast<uint16_t>(p.Amount6)) << 16);
    words[3] = static_cast<int32_t>(p.DamageFlags);
    words[4] = p.ProfileId;
    for (int32_t& word : words) io.Word(word);
    p.Amount1 = static_cast<int16_t>(words[0] & 0xffff);
    p.Amount2 = static_cast<int16_t>((words[0] >> 16) & 0xffff);
    p.Amount3 = static_cast<int16_t>(words[1] & 0xffff);
    p.Amount4 = static_cast<int16_t>((words[1] >> 16) & 0xffff);
    p.Amount5 = static_cast<int16_t>(words[2] & 0xffff);
    p.Amount6 = static_cast<int16_t>((words[2] >> 16) & 0xffff);
    p.DamageFlags = static_cast<uint32_t>(words[3]);
    p.ProfileId = words[4];
    io.Word(o.noise);
    io.Word(o.worstHit);
    io.Word(o.meleeHits);
    io.Word(w.StateEntered);
    io.Word(w.MinigunPreviousSpin);
    io.Word(w.MinigunSpin);
    io.Word(o.burst);
    for (int32_t& v : w.RecoilCurrent) io.Word(v);
    for (int32_t& v : w.RecoilRemaining) io.Word(v);
    io.Word(w.FlameTimer);
    io.Word(w.AttackRequest);
    io.Word(w.DisplayWord);
    io.Word(w.SideFlag);
    io.Word(w.CameraRootOffset.x);
    io.Word(w.CameraRootOffset.y);
    io.Word(w.CameraRootOffset.z);
    io.Word(w.AimResult.x);
    io.Word(w.AimResult.y);
    io.Word(w.AimResult.z);
}

}  // namespace

void SaveWeaponState() {
    WeaponWideState w = WeaponWide();
    OutsideValues o{sound::PlayerNoiseFlag() ? 1 : 0, WorstHitPercent(), WeaponMeleeHitCount(), PlayerWeaponBurstCount()};
    shell::ByteWriter out;
    world::WriteSaveBlockHeader(out, world::kSaveBlockWeaponState, kWeaponSaveBlockSize);
    Writer writer{out};
    Describe(writer, w, o);
    world::AppendSaveBlock(out);
    sound::Sound_Save(sound::PlayerWeaponSoundHandle());
}

void LoadWeaponState(std::span<const uint8_t> block) {
    world::SaveBlockHeader header;
    if (!world::ReadSaveBlockHeader(block, header) || header.Size != kWeaponSaveBlockSize ||
        block.size() < static_cast<size_t>(kWeaponSaveBlockSize)) {
        // The sound block that follows belongs to this one: it goes with it, or its looping sound would
        // play on with no weapon to stop it.
        world::ReadNextSaveBlockBytes(world::kSaveBlockSound);
        return;
    }
    shell::ByteReader in(block.first(static_cast<size_t>(kWeaponSaveBlockSize)));
    in.Skip(world::kSaveBlockHeaderSize);
    WeaponWideState& w = WeaponWide();
    WeaponWideState loaded = w;
    OutsideValues o;
    Reader reader{in};
    Describe(reader, loaded, o);
    if (!in.Ok()) {
        world::ReadNextSaveBlockBytes(world::kSaveBlockSound);
        return;
    }
    // The model and its sections stay this game's own; only the values above come from the file.
    w.VraskModel = loaded.VraskModel;
    w.StrikeChargeTimer = loaded.StrikeChargeTimer;
    w.StrikeChargeSteps = loaded.StrikeChargeSteps;
    w.Working = loaded.Working;
    w.StateEntered = loaded.StateEntered;
    w.MinigunPreviousSpin = loaded.MinigunPreviousSpin;
    w.MinigunSpin = loaded.MinigunSpin;
    for (int i = 0; i < 3; ++i) {
        w.RecoilCurrent[i] = loaded.RecoilCurrent[i];
        w.RecoilRemaining[i] = loaded.RecoilRemaining[i];
    }
    w.FlameTimer = loaded.FlameTimer;
    w.AttackRequest = loaded.AttackRequest;
    w.DisplayWord = loaded.DisplayWord;
    w.SideFlag = loaded.SideFlag;
    w.CameraRootOffset = loaded.CameraRootOffset;
    w.AimResult = loaded.AimResult;
    sound::SetPlayerNoiseFlag(o.noise != 0);
    SetWorstHitPercent(o.worstHit);
    SetWeaponMeleeHitCount(o.meleeHits);
    SetPlayerWeaponBurstCount(o.burst);
    sound::Sound_Load(sound::PlayerWeaponSoundHandle());
}

}  // namespace kov::player
