// The player's type-2 save block: 2108 bytes, little-endian, field by field, then its four sounds.
#include <bit>

#include "player/marine_weapons.h"
#include "player/player_lifecycle.h"
#include "player/weapon_state.h"
#include "render/render_api.h"
#include "render/vision_modes.h"
#include "shell/core/bytes.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"

namespace kov::player {
namespace {

constexpr int32_t kPlayerKind = 1;
// A slot takes 136 bytes: 52 of leading words, 76 for the muzzle animation, then 8 for the spread
// and the flags. WriteSlot and ReadSlot work out the gap from these sizes, so a new word in a slot
// must be taken out of the gap or every later field moves.
constexpr int32_t kSlotSaveSize = 136;
constexpr int32_t kSlotWordsSize = 52;
// Only these two bits go into the save and come back from it. Other species bits, such as the
// shoulder lamp, stay as the running game has them.
constexpr uint32_t kSavedSpeciesBits = kSpeciesCloaked | kSpeciesCloakDisrupted;
// The weapon state the weapons keep beside the slots: the launch offsets and matrix and the pellet weapon
// are written as zeros; the grenade launcher's loaded kind and its nine words (four loads' rounds, their
// spares, the tracking gun's mode) are the weapons' own.
constexpr size_t kLaunchOffsetsSize = 24;
constexpr size_t kLaunchMatrixSize = 36;
constexpr size_t kPelletStateSize = 28;
constexpr int32_t kLastWeaponId = 24;
constexpr int32_t kLargestAxisWord = 2 * shell::kFixedOne;  // a unit vector's components, with room

// Holds a whole decoded block away from the running game, so that ReadPlayerSave can refuse it
// before anything live has changed. ApplyPlayerSave and LoadPlayerBehaviour then copy from it.
struct PlayerSave {
    world::StrategyBlockSaveHeader header;
    PlayerStatus status;  // the saved fields only
    int32_t visionMode = 0;
    GrenadeLauncherState launcher;
    int32_t trackingMode = 0;
    world::DYNBLOCK dynamics;
    int32_t blockWord = 0;
    int32_t health = 0;
    int32_t armour = 0;
    uint32_t damageState = 0;
    uint32_t damageResponse = 0;
    ShotgunState shotgun;
};

// The order here is the format, and ReadSlot must follow it word for word. The muzzle animation
// holds live pointers that mean nothing in a later run, so zeros fill its place and keep the slot
// at its full length.
void WriteSlot(shell::ByteWriter& w, const PlayerWeaponSlot& slot) {
    w.I32(slot.WeaponId);
    w.I32(slot.State);
    w.I32(slot.StateTimer);
    w.I32(slot.PrimaryRounds);
    w.I32(slot.SecondaryRounds);
    w.I32(slot.PrimarySpare);
    w.I32(slot.SecondarySpare);
    for (int32_t v : slot.ModelKick) w.I32(v);
    for (int32_t v : slot.ModelTurn) w.I32(v);
    w.Zeros(kSlotSaveSize - kSlotWordsSize - 8);  // the muzzle animation's place
    w.F32(slot.ShotgunSpread);
    w.I32(slot.SlotFlags & kSlotHeldMask);
}

// Leaves slot.MuzzleAnim untouched, since its bytes are skipped. ApplyPlayerSave therefore has to
// put the live animation back after it copies the slot.
void ReadSlot(shell::ByteReader& r, PlayerWeaponSlot& slot) {
    slot.WeaponId = r.I32();
    slot.State = r.I32();
    slot.StateTimer = r.I32();
    slot.PrimaryRounds = r.I32();
    slot.SecondaryRounds = r.I32();
    slot.PrimarySpare = r.I32();
    slot.SecondarySpare = r.I32();
    for (int32_t& v : slot.ModelKick) v = r.I32();
    for (int32_t& v : slot.ModelTurn) v = r.I32();
    r.Skip(kSlotSaveSize - kSlotWordsSize - 8);
    slot.ShotgunSpread = r.F32();
    // Masked on reading as well as on writing, so stray bits in a block cannot reach the slot.
    slot.SlotFlags = r.I32() & kSlotHeldMask;
}

// Kept out of line: inlined into a fresh writer, GCC 12 warns of an overflow that cannot happen.
[[gnu::noinline]] void WritePlayerBlock(shell::ByteWriter& w, const world::StrategyBlock& block,
                                        const PlayerStatus& s) {
    // Every field from here on has a fixed place that ReadPlayerSave relies on. What is not kept
    // is written as zeros and not left out, because the total must come to kPlayerSaveBlockSize.
    world::WriteStrategyBlockSaveHeader(w, kPlayerSaveBlockSize, kPlayerKind, block.Name);
    for (const PlayerWeaponSlot& slot : s.WeaponSlot) WriteSlot(w, slot);
    w.I32(s.CurrentSlot);
    w.I32(s.SwitchToSlot);
    w.I32(s.PreviousSlot);
    w.I32(s.LastHealth);
    w.I32(s.ReservedFullHealth);
    w.I32(s.LastArmour);
    w.I32(s.Crouched);
    w.I32(s.ForwardSpeed);
    w.I32(s.StrafeSpeed);
    w.I32(s.TurnSpeed);
    w.I32(s.ViewPitch);
    w.U32(s.ObjectFlags);
    // The bits outside the mask belong to the running game; ApplyPlayerSave keeps the live ones
    // when it merges this word back.
    w.U32(s.StatusFlags & kPlayerSavedStatusBits);
    w.I32(s.CollectibleCount);
    w.U32(s.SpeciesFlags & kSavedSpeciesBits);
    w.I32(s.FieldCharge);
    w.I32(s.CloakDisruptTimer);
    w.I32(s.WeaponCharge);
    w.I32(s.CloakLevel);
    for (int32_t f : s.SpeedFactor) w.I32(f);
    w.U32(s.MovementFlags);
    w.I32(s.TauntTimer);
    w.Zeros(8);  // the reserved pair
    w.I32(s.BurnTimer);
    w.Zeros(kLaunchOffsetsSize + kLaunchMatrixSize);
    w.I32(render::VisionMode());
    const GrenadeLauncherState& launcher = GetGrenadeLauncherState();
    w.I32(launcher.LoadedAmmo);
    for (int32_t v : launcher.Rounds) w.I32(v);
    for (int32_t v : launcher.Spare) w.I32(v);
    w.I32(TrackingGunMode());
    if (block.DynPtr != nullptr) {
        world::WriteDynamicsBlockImage(*block.DynPtr, w);
    } else {
        // A player without a dynamics block still fills the image's space, so the health, armour
        // and shotgun words after it stay where the reader looks for them.
        w.Zeros(world::kDynamicsBlockImageSize);
    }
    w.I32(block.BehaviourWord1);
    w.I32(block.Health);
    w.I32(block.Armour);
    // The damage flags are split over two words, the fire bit alone and then all the others.
    // ApplyPlayerSave joins them again.
    w.U32(block.DamageFlags & kBlockOnFire);
    w.U32(block.DamageFlags & ~kBlockOnFire);
    // The shotgun's five words, then two spare.
    const ShotgunState& shotgun = WeaponWide().Shotgun;
    w.I32(shotgun.Mode);
    w.I32(shotgun.MovementLimit);
    w.I32(shotgun.ChangeAfterReload);
    w.I32(shotgun.EmptyAtReload);
    w.I32(shotgun.ReloadInterrupt);
    w.Zeros(kPelletStateSize - 5 * 4);
}

bool ValidSlotIndex(int32_t slot) {
    return slot >= 0 && slot < kMaxPlayerWeaponSlots;
}

// Both limits are included, so a component of exactly 2.0 or -2.0 passes. It is a coarse test that
// stops wild numbers and does not measure whether the vectors have unit length.
bool AxisWordsInRange(std::initializer_list<int32_t> words) {
    for (int32_t v : words)
        if (v < -kLargestAxisWord || v > kLargestAxisWord) return false;
    return true;
}

// Returns null when the dynamics image can be used, otherwise the message for the first rule it
// breaks. The type and mode are tested as ranges, so a new collision type or gravity mode beyond
// the present last one needs its limit moved here.
const char* CheckDynamics(const world::DYNBLOCK& d) {
    if (d.DynamicsType < world::kDynamicsNoCollision || d.DynamicsType > world::kDynamicsOrientedBox)
        return "a player block with a collision type the dynamics does not have";
    if (d.GravityMode < 0 || d.GravityMode > world::kGravitySurfaceFollowing)
        return "a player block with a gravity mode the dynamics does not have";
    const shell::Matrix3& m = d.OrientMat;
    const shell::Vector3& g = d.GravityDirection;
    if (!AxisWordsInRange({m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33, g.x, g.y, g.z}))
        return "a player block whose orientation or gravity is not made of unit vectors";
    if (d.Mass < 0 || d.CollisionRadius < 0) return "a player block with a negative mass or radius";
    return nullptr;
}

// Decodes the block in the order WritePlayerBlock wrote it, then checks the values, and returns
// null or a message saying what is wrong. It touches no live state, which lets
// CheckPlayerSaveBlock and LoadPlayerBehaviour share it. When a message comes back, out may be
// partly filled and must be dropped.
const char* ReadPlayerSave(std::span<const uint8_t> saveBlock, PlayerSave& out) {
    shell::ByteReader r(saveBlock);
    const bool header = world::ReadStrategyBlockSaveHeader(r, out.header);
    // The size in the header has to match exactly, while the span may be longer than the block but
    // not shorter.
    if (!header || out.header.Size != kPlayerSaveBlockSize || saveBlock.size() < size_t{kPlayerSaveBlockSize})
        return "a player block not of 2108 bytes";
    PlayerStatus& s = out.status;
    for (PlayerWeaponSlot& slot : s.WeaponSlot) ReadSlot(r, slot);
    s.CurrentSlot = r.I32();
    s.SwitchToSlot = r.I32();
    s.PreviousSlot = r.I32();
    s.LastHealth = r.I32();
    s.ReservedFullHealth = r.I32();
    s.LastArmour = r.I32();
    s.Crouched = r.I32();
    s.ForwardSpeed = r.I32();
    s.StrafeSpeed = r.I32();
    s.TurnSpeed = r.I32();
    s.ViewPitch = r.I32();
    s.ObjectFlags = r.U32();
    s.StatusFlags = r.U32() & kPlayerSavedStatusBits;
    s.CollectibleCount = r.I32();
    s.SpeciesFlags = r.U32() & kSavedSpeciesBits;
    s.FieldCharge = r.I32();
    s.CloakDisruptTimer = r.I32();
    s.WeaponCharge = r.I32();
    s.CloakLevel = r.I32();
    for (int32_t& f : s.SpeedFactor) f = r.I32();
    s.MovementFlags = r.U32();
    s.TauntTimer = r.I32();
    r.Skip(8);
    s.BurnTimer = r.I32();
    r.Skip(kLaunchOffsetsSize + kLaunchMatrixSize);
    out.visionMode = r.I32();
    out.launcher.LoadedAmmo = r.I32();
    for (int32_t& v : out.launcher.Rounds) v = r.I32();
    for (int32_t& v : out.launcher.Spare) v = r.I32();
    out.trackingMode = r.I32();
    world::ReadDynamicsBlockImage(r, out.dynamics);
    out.blockWord = r.I32();
    out.health = r.I32();
    out.armour = r.I32();
    out.damageState = r.U32();
    out.damageResponse = r.U32();
    out.shotgun.Mode = r.I32();
    out.shotgun.MovementLimit = r.I32();
    out.shotgun.ChangeAfterReload = r.I32();
    out.shotgun.EmptyAtReload = r.I32();
    out.shotgun.ReloadInterrupt = r.I32();
    r.Skip(kPelletStateSize - 5 * 4);
    // One test after the last read covers all the reads above, so it has to come before any of the
    // values are judged.
    if (!r.Ok()) return "a player block not of 2108 bytes";

    // Indices and ids the weapons and the view use to index their tables.
    if (!ValidSlotIndex(s.CurrentSlot) || !ValidSlotIndex(s.PreviousSlot) ||
        !(ValidSlotIndex(s.SwitchToSlot) || s.SwitchToSlot == kNoSlotChange))
        return "a player block with a weapon slot outside 0..10";
    // An empty slot holds kNoWeapon, which is -1, so the lower limit lets it through.
    for (const PlayerWeaponSlot& slot : s.WeaponSlot) {
        if (slot.WeaponId < kNoWeapon || slot.WeaponId > kLastWeaponId)
            return "a player block with a weapon id outside -1..24";
    }
    if (out.visionMode < render::kVisionNormal || out.visionMode > render::kVisionZharkrinTech)
        return "a player block with a vision mode outside 0..5";
    if (s.Crouched != 0 && s.Crouched != 1) return "a player block neither standing nor crouched";
    // Saves from before the weapons kept these words hold zeros there: no load yet, the grenades'.
    const int32_t load = out.launcher.LoadedAmmo;
    // Zero is let through here and becomes 6 in ApplyPlayerSave, so the weapons do not meet it
    // after a load.
    if (load != 0 && load != 6 && load != 9 && load != 10 && load != 11)
        return "a player block whose grenade launcher holds no kind of grenade";
    if (out.trackingMode != 0 && out.trackingMode != 1) return "a player block with a tracking mode not 0 or 1";
    return CheckDynamics(out.dynamics);
}

// Copies a checked save into the live status, the weapons' own state and the player's blocks. It
// expects a save that ReadPlayerSave accepted and a block that is not null, and tests neither. The
// shotgun's words and the sounds are left to LoadPlayerBehaviour.
void ApplyPlayerSave(world::StrategyBlock* block, const PlayerSave& saved) {
    PlayerStatus& s = GetPlayerStatus();
    const PlayerStatus& v = saved.status;
    block->Name = saved.header.Name;
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i) {
        PlayerWeaponSlot& slot = s.WeaponSlot[i];
        // The assignment below replaces the whole slot, its animation included. Without these two
        // copies the live polygon list would lose its only pointer here and could not be freed.
        MuzzlePolygonNode* list = slot.MuzzleAnim.Polygons;
        const render::ShapeAnimController controller = slot.MuzzleAnim.Controller;
        slot = v.WeaponSlot[i];
        // The muzzle animation is the start kit's, not the save's.
        slot.MuzzleAnim.Polygons = list;
        slot.MuzzleAnim.Controller = controller;
    }
    s.CurrentSlot = v.CurrentSlot;
    s.SwitchToSlot = v.SwitchToSlot;
    s.PreviousSlot = v.PreviousSlot;
    s.LastHealth = v.LastHealth;
    s.ReservedFullHealth = v.ReservedFullHealth;
    s.LastArmour = v.LastArmour;
    s.Crouched = v.Crouched;
    s.ForwardSpeed = v.ForwardSpeed;
    s.StrafeSpeed = v.StrafeSpeed;
    s.TurnSpeed = v.TurnSpeed;
    s.ViewPitch = v.ViewPitch;
    s.ObjectFlags = v.ObjectFlags;
    // Live bits outside the mask stay, and the saved bits replace those inside it. The saved word
    // was masked when it was read, so the two halves cannot overlap.
    s.StatusFlags = (s.StatusFlags & ~kPlayerSavedStatusBits) | v.StatusFlags;
    s.CollectibleCount = v.CollectibleCount;
    s.SpeciesFlags = (s.SpeciesFlags & ~kSavedSpeciesBits) | v.SpeciesFlags;
    s.FieldCharge = v.FieldCharge;
    s.CloakDisruptTimer = v.CloakDisruptTimer;
    s.WeaponCharge = v.WeaponCharge;
    s.CloakLevel = v.CloakLevel;
    for (int i = 0; i < 4; ++i) s.SpeedFactor[i] = v.SpeedFactor[i];
    s.MovementFlags = v.MovementFlags;
    s.TauntTimer = v.TauntTimer;
    s.ReservedPair[0] = s.ReservedPair[1] = 0;
    s.BurnTimer = v.BurnTimer;
    render::SetVisionMode(saved.visionMode);
    GetGrenadeLauncherState() = saved.launcher;
    if (GetGrenadeLauncherState().LoadedAmmo == 0) GetGrenadeLauncherState().LoadedAmmo = 6;
    SetTrackingGunMode(saved.trackingMode);
    if (world::DYNBLOCK* dyn = block->DynPtr) {
        *dyn = saved.dynamics;
        // The collision report list belongs to one frame of the running dynamics. It starts empty
        // here, so nothing walks a pointer that came with the copied record.
        dyn->CollisionReports = nullptr;
    }
    block->BehaviourWord1 = saved.blockWord;
    block->Health = saved.health;
    block->Armour = saved.armour;
    // Each word gives only its own part: the fire bit comes from the first and everything else
    // from the second, even if a block has other bits set in either.
    block->DamageFlags = (saved.damageResponse & ~kBlockOnFire) | (saved.damageState & kBlockOnFire);
    // Taken from the save and not from the live dynamics block, so the module, the display block
    // and the view agree on the place even when the player has no dynamics block.
    const shell::Vector3 position = saved.dynamics.Position;
    block->ContainingModule = world::FindModuleContainingPoint(position, block->ContainingModule);
    if (block->DisplayPtr != nullptr) {
        block->DisplayPtr->ObWorld = position;
        block->DisplayPtr->ObMatrix = saved.dynamics.OrientMat;
    }
    render::SetMainViewPosition(position);
}

}  // namespace

void SavePlayerBehaviour(world::StrategyBlock* block) {
    // Without a block nothing is written, neither the player's data nor the four sounds.
    if (block == nullptr) return;
    const PlayerStatus& s = GetPlayerStatus();
    shell::ByteWriter w;
    WritePlayerBlock(w, *block, s);
    // The player's block has to go into the stream ahead of the sounds, because loading takes them
    // up in that order.
    world::AppendSaveBlock(w);
    // No HUD weapon model is made yet, so no model blocks follow.
    sound::Sound_Save(s.VoiceHandle);
    // The sounds carry on in the order voice, burning, jetpack, cloak. LoadPlayerBehaviour reads
    // them back in the same order, so a change here needs the same change there.
    sound::Sound_Save(s.BurnSoundHandle);
    sound::Sound_Save(s.JetpackSoundHandle);
    sound::Sound_Save(s.CloakSoundHandle);
}

// Runs the full decoding and all its checks on a copy that is thrown away. The answer is null for
// a block that LoadPlayerBehaviour would accept, otherwise a message.
const char* CheckPlayerSaveBlock(std::span<const uint8_t> saveBlock) {
    PlayerSave saved;
    return ReadPlayerSave(saveBlock, saved);
}

void LoadPlayerBehaviour(std::span<const uint8_t> saveBlock) {
    PlayerSave saved;
    // A refused block leaves the player as it was, since this returns before the first live write.
    if (ReadPlayerSave(saveBlock, saved) != nullptr) return;
    world::StrategyBlock* block = PlayerStrategyBlock();
    if (block == nullptr) return;
    ApplyPlayerSave(block, saved);
    // A weapon model saved by a later game: nothing here draws it yet.
    world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    PlayerStatus& s = GetPlayerStatus();
    sound::Sound_Load(s.VoiceHandle);
    sound::Sound_Load(s.BurnSoundHandle);
    sound::Sound_Load(s.JetpackSoundHandle);
    sound::Sound_Load(s.CloakSoundHandle);
    // Modes other than the two a shotgun has fall back to the first.
    ShotgunState& shotgun = WeaponWide().Shotgun;
    // ReadPlayerSave does not judge the shotgun's words, so odd values are mended here and do not
    // refuse the save. A mode of 5 becomes 1, and a reload interrupt of 3 becomes 0.
    shotgun = saved.shotgun;
    if (shotgun.Mode != 0 && shotgun.Mode != 1) shotgun.Mode = 1;
    if (shotgun.ReloadInterrupt < 0 || shotgun.ReloadInterrupt > 2) shotgun.ReloadInterrupt = 0;
}

}  // namespace kov::player
