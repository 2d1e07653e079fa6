/*
 * Writes and reads the fixed-size header block of a save file, keeps the table of the current
 * profile's slots, and prepares the game for a pending load. For a save, WriteSaveGameHeader takes
 * the game state and the species' level indexes and appends the encoded block. For the menus,
 * ReadAllSaveSlotHeaders fills the table from the files, and ApplySelectedSaveSlot reads the
 * chosen file once more before it sets level, species and difficulty. The table and the level
 * indexes share one static state.
 */
#include "frontend/save_slots.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "frontend/level_names.h"
#include "frontend/menus.h"
#include "platform/platform.h"
#include "shell/core/bytes.h"
#include "shell/core/version.h"
#include "world/game_options.h"
#include "world/save_game.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

// Written as zeros and skipped on reading; they count towards kSaveGameHeaderSize, which the block
// must match.
constexpr size_t kHeaderReservedBytes = 128;
constexpr int32_t kSecondsMask = 0xFFFF;  // below the 16.16 whole seconds

struct SaveSlotState {
    std::array<SaveSlotInfo, kSaveSlotCount> slots{};
    std::array<int32_t, 3> speciesLevels{};
};

SaveSlotState& State() {
    static SaveSlotState state;
    return state;
}

// Clamps where a cast would wrap: 300 becomes 255, not 44, and -1 becomes 0.
uint8_t LowByte(int64_t value) {
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

}  // namespace

// Fills header even when the block is refused, so its fields count only on true.
bool ReadSaveGameHeader(std::span<const uint8_t> block, SaveGameHeader& header) {
    shell::ByteReader r(block);
    header.BlockType = r.I32();
    header.BlockSize = r.I32();
    char magic[sizeof kSaveGameMagic] = {};
    r.Bytes(magic, sizeof magic);
    header.Species = r.U8();
    header.EpisodeLevel = r.U8();
    header.Hours = r.U8();
    header.Minutes = r.U8();
    header.Seconds = r.I32();
    header.Difficulty = r.U8();
    header.SavesLeft = r.U8();
    r.Skip(2);
    header.VersionMajor = r.I32();
    header.VersionMinor = r.I32();
    r.Skip(kHeaderReservedBytes);
    // The order matters: the species is checked before EpisodeLevels is asked for its list. The
    // last entry of that list is not accepted (of six, levels 0..4 pass), and adding 1 on the left
    // avoids a wrap when the list is empty.
    return r.Ok() && header.BlockType == world::kSaveBlockHeader && header.BlockSize == kSaveGameHeaderSize &&
           std::memcmp(magic, kSaveGameMagic, sizeof magic) == 0 && header.Species <= world::kSpeciesVrask &&
           header.EpisodeLevel + size_t{1} < EpisodeLevels(header.Species).size() && header.Difficulty <= 3;
}

namespace {

// Kept out of line: inlined into a fresh writer, GCC 12 warns of an overflow that cannot happen.
[[gnu::noinline]] void WriteSaveGameHeaderFields(shell::ByteWriter& w, const SaveGameHeader& header) {
    // Same order and widths as ReadSaveGameHeader; RestorePlayTimeFromSaveHeader also relies on
    // the place of the hours. The three change together.
    w.I32(header.BlockType);
    w.I32(header.BlockSize);
    w.Bytes(kSaveGameMagic, sizeof kSaveGameMagic);
    w.U8(header.Species);
    w.U8(header.EpisodeLevel);
    w.U8(header.Hours);
    w.U8(header.Minutes);
    w.I32(header.Seconds);
    w.U8(header.Difficulty);
    w.U8(header.SavesLeft);
    w.Zeros(2);
    w.I32(header.VersionMajor);
    w.I32(header.VersionMinor);
    w.Zeros(kHeaderReservedBytes);
}

}  // namespace

std::array<uint8_t, kSaveGameHeaderSize> EncodeSaveGameHeader(const SaveGameHeader& header) {
    shell::ByteWriter w;
    WriteSaveGameHeaderFields(w, header);
    std::array<uint8_t, kSaveGameHeaderSize> bytes{};
    std::copy_n(w.Buffer().begin(), std::min(w.Buffer().size(), bytes.size()), bytes.begin());
    return bytes;
}

void WriteSaveGameHeader() {
    const world::GameStateRecord& g = world::GameState();
    SaveGameHeader header;
    header.Species = LowByte(g.Species);
    // The species indexes a three-entry array, so it is clamped here.
    const int32_t species = std::clamp(g.Species, world::kSpeciesMarine, world::kSpeciesVrask);
    header.EpisodeLevel = LowByte(State().speciesLevels[static_cast<size_t>(species)]);
    header.Hours = LowByte(g.ClockHours);
    header.Minutes = LowByte(g.ClockMinutes);
    // Keeps the full 16.16 value, fraction included, so that restoring the play time gives back
    // the same clock.
    header.Seconds = static_cast<int32_t>(g.ClockSeconds);
    header.Difficulty = LowByte(g.Difficulty);
    header.SavesLeft = LowByte(world::SavesLeft());
    header.VersionMajor = static_cast<int32_t>(shell::ProgramVersion.major);
    header.VersionMinor = static_cast<int32_t>(shell::ProgramVersion.minor);
    world::AppendSaveBlock(EncodeSaveGameHeader(header));
}

void RestorePlayTimeFromSaveHeader(std::span<const uint8_t> block) {
    shell::ByteReader r(block);
    r.I32();
    // Offset 18 is the hours field, behind the two four-byte block fields, the magic, the species
    // and the level. A wrong size or a short block leaves the clock as it was.
    if (r.I32() != kSaveGameHeaderSize || !r.Seek(18)) return;
    const uint8_t hours = r.U8();
    const uint8_t minutes = r.U8();
    const int32_t seconds = r.I32();
    if (!r.Ok()) return;
    world::GameStateRecord& g = world::GameState();
    g.ClockHours = hours;
    g.ClockMinutes = minutes;
    g.ClockSeconds = static_cast<uint32_t>(seconds);
}

std::array<SaveSlotInfo, kSaveSlotCount>& SaveSlotTable() {
    return State().slots;
}

void ReadSaveFileHeader(SaveSlotInfo& slot, const std::string& fileName) {
    // Cleared first, so a file that is missing, short or refused leaves nothing of the slot's
    // former contents.
    slot = SaveSlotInfo{};
    platform::FileSystem& files = platform::Files();
    std::unique_ptr<platform::File> file = files.Open(fileName, platform::OpenMode::Read);
    if (!file || file->Size() < kSaveGameHeaderSize) return;
    // Set before the header is checked, so a file with a refused header still carries its time,
    // without Valid.
    if (int64_t written = 0; files.LastWriteTime(fileName, written))
        slot.WriteTime = MakeLocalTimeStamp(written).Time;
    std::array<uint8_t, kSaveGameHeaderSize> bytes{};
    if (file->Read(bytes.data(), bytes.size()) != bytes.size()) return;
    SaveGameHeader header;
    if (!ReadSaveGameHeader(bytes, header)) return;
    slot.Valid = 1;
    slot.SavesLeft = header.SavesLeft;
    slot.Species = header.Species;
    slot.EpisodeLevel = header.EpisodeLevel;
    slot.Hours = header.Hours;
    slot.Minutes = header.Minutes;
    // The whole seconds are the upper 16 bits: 0x002D8000 is 45.5 seconds and gives 45. The mask
    // drops the sign bits that the shift brings in.
    slot.Seconds = LowByte(header.Seconds >> 16 & kSecondsMask);
    slot.Difficulty = header.Difficulty;
    slot.VersionMajor = header.VersionMajor;
    slot.VersionMinor = header.VersionMinor;
    const shell::VersionNumber saved{static_cast<uint32_t>(header.VersionMajor),
                                     static_cast<uint32_t>(header.VersionMinor)};
    // A save from a newer program version stays valid and keeps its details in the slot, but
    // cannot be loaded.
    slot.Loadable = shell::CompareVersionNumbers(shell::ProgramVersion, saved) >= 0 ? 1 : 0;
}

void ReadAllSaveSlotHeaders() {
    for (int32_t slot = 0; slot < kSaveSlotCount; ++slot)
        ReadSaveFileHeader(State().slots[static_cast<size_t>(slot)], MakeSaveFileName(slot));
}

// Slots count from 0, file names from 1: slot 0 of the stem "DeadMeat" is "DeadMeat_1.sav" in the
// profile folder.
std::string MakeSaveFileName(int32_t slot) {
    return std::string(kProfileFolder) + CurrentProfileName() + "_" + std::to_string(slot + 1) + ".sav";
}

bool ApplySelectedSaveSlot() {
    const int32_t slot = world::PendingLoadSlot();
    if (slot < 0 || slot >= kSaveSlotCount) return false;
    SaveSlotInfo& info = State().slots[static_cast<size_t>(slot)];
    // Read again because the file may have changed since the table was filled, or the table may
    // not have been filled at all.
    ReadSaveFileHeader(info, MakeSaveFileName(slot));
    world::GameStateRecord& g = world::GameState();
    // A level index the species' episode does not hold (a damaged header) starts nothing.
    if (!info.Valid || !info.Loadable || g.NetworkMode != world::kNetworkModeSinglePlayer ||
        !SelectEpisodeLevel(info.Species, info.EpisodeLevel)) {
        // A refused load is withdrawn, so the next call does not try it again. On success the
        // pending slot stays set.
        world::SetPendingLoadSlot(world::kNoPendingSlot);
        return false;
    }
    g.Species = info.Species;
    g.Difficulty = info.Difficulty;
    // No save is made in a bonus mode, so the saved game is an ordinary one.
    world::SetBonusMode(world::kBonusModeNone);
    return true;
}

std::string CurrentProfileName() {
    // The stem of the profile's own file, so that deleting the profile finds its saves by the same name.
    const UserProfile* profile = CurrentUserProfile();
    return profile ? ProfileFileStem(*profile) : std::string();
}

// Handed out by reference, indexed by species; what stands here is the level WriteSaveGameHeader
// stores.
std::array<int32_t, 3>& CurrentSpeciesLevelIndex() {
    return State().speciesLevels;
}

void ResetSaveSlots() {
    State() = SaveSlotState{};
}

}  // namespace kov::frontend
