// Saved-game slots: the eight save files of the current profile, the 164-byte header every save file
// starts with, and the slot table the menus show.
//
// The header is written and read field by field to its stored layout, the slot table is filled from
// the files' headers, and the files are named after the current profile.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "frontend/user_profiles.h"

namespace kov::frontend {

inline constexpr int32_t kSaveSlotCount = 8;
inline constexpr int32_t kSaveGameHeaderSize = 164;
inline constexpr char kSaveGameMagic[8] = {'D', 'R', 'A', 'V', 'O', 'S', 'T', 'S'};
inline constexpr const char* kProfileFolder = "Dravost\\User_Profiles\\";

// The header block of a save file, as stored (little-endian): {0, 164}, the magic, species, that
// species' episode level, the play time, difficulty, saves left, two reserved bytes, the version, and
// 128 reserved bytes.
struct SaveGameHeader {
    int32_t BlockType = 0;
    int32_t BlockSize = kSaveGameHeaderSize;
    uint8_t Species = 0;
    uint8_t EpisodeLevel = 0;
    uint8_t Hours = 0;
    uint8_t Minutes = 0;
    int32_t Seconds = 0;  // 16.16
    uint8_t Difficulty = 0;
    uint8_t SavesLeft = 0;
    int32_t VersionMajor = 0;
    int32_t VersionMinor = 0;
};

// Decodes a header block and checks it: type 0, size 164, the magic, species 0..2, a level of that
// species' episode and difficulty 0..3. False (the record as far as read) for anything else, or fewer
// than 164 bytes.
bool ReadSaveGameHeader(std::span<const uint8_t> block, SaveGameHeader& header);
// The 164 bytes of a header.
std::array<uint8_t, kSaveGameHeaderSize> EncodeSaveGameHeader(const SaveGameHeader& header);
// The first block of a new save stream, from the game state: species, that species' episode level, the
// play-time clock, difficulty, the saves left and the program version.
void WriteSaveGameHeader();
// When the block's size field is 164: the game's play-time clock from its hours, minutes and seconds.
void RestorePlayTimeFromSaveHeader(std::span<const uint8_t> block);

// One slot as the menus show it.
struct SaveSlotInfo {
    uint8_t Valid = 0;  // a file of at least 164 bytes whose header reads
    uint8_t SavesLeft = 0;
    uint8_t Species = 0;
    uint8_t EpisodeLevel = 0;
    uint8_t Hours = 0;
    uint8_t Minutes = 0;
    uint8_t Seconds = 0;  // whole seconds
    uint8_t Difficulty = 0;
    SystemTime WriteTime;  // the file's last write, zero when the file system cannot tell
    int32_t VersionMajor = 0;
    int32_t VersionMinor = 0;
    int32_t Loadable = 0;  // the save is not newer than the program
};

std::array<SaveSlotInfo, kSaveSlotCount>& SaveSlotTable();
// The slot record from the file's header; invalid for a missing, short or foreign file.
void ReadSaveFileHeader(SaveSlotInfo& slot, const std::string& fileName);
// ReadSaveFileHeader for slots 0..7.
void ReadAllSaveSlotHeaders();
// "Dravost\User_Profiles\<profile>_<slot + 1>.sav".
std::string MakeSaveFileName(int32_t slot);

// Every pass of the menu loop: when a load is pending and its slot holds a save this program can load,
// selects the save's species, difficulty and episode level and answers true (that game starts, and its
// first frame carries out the load); a pending load that cannot be carried out is dropped.
bool ApplySelectedSaveSlot();

// The name the current profile's files go by (its ".prf" file's name without the extension); empty
// while no profile is current.
std::string CurrentProfileName();

// The episode level each species is on (marine, Zharkrin, Vrask).
std::array<int32_t, 3>& CurrentSpeciesLevelIndex();

// The slot table and the species levels back to program start, for tests.
void ResetSaveSlots();

}  // namespace kov::frontend
