// User profiles: one player's name, episode progress, opened special game modes, options, key bindings and
// best per-level results, each kept as one fixed-size record in "Dravost\User_Profiles\<name>.prf".
//
// The record is written and read field by field to its stored layout (44,556 bytes, little-endian). A file
// of any other length, or one whose fields are out of their ranges, is refused and the rest of the list is
// still shown. A profile's file is the one it was scanned from; a fresh profile's file name is made from its
// typed name with the characters a file name cannot hold replaced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "player/key_config.h"
#include "world/game_options.h"

namespace kov::frontend {

inline constexpr size_t kUserProfileSize = 44556;
inline constexpr const char* kUserProfileFolder = "Dravost\\User_Profiles\\";
inline constexpr const char* kUserProfileExtension = ".prf";
inline constexpr size_t kProfileNameField = 16;
inline constexpr int kProfileDifficulties = 4;
inline constexpr int kProfileLevels = 43;
inline constexpr int kProfileResultWords = 64;
inline constexpr int kSpecialModeCount = 21;
inline constexpr uint8_t kUnboundKey = player::kKeyUnbound;
static_assert(world::kKeyColumnSize == static_cast<int>(player::kKeyBindingTableSize));

// Mode marks at offset 88.
inline constexpr uint8_t kModeLocked = 0;
inline constexpr uint8_t kModeOpen = 1;
inline constexpr uint8_t kModeNewlyOpened = 2;

// The local time as the game's system keeps it, field by field.
struct SystemTime {
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t DayOfWeek = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t Milliseconds = 0;
};

// A moment as the profiles and save slots show it, and as a file time for sorting.
struct ProfileTimeStamp {
    SystemTime Time;
    uint64_t FileTime = 0;
};
// The stamp of a moment given in milliseconds since 1970 of the local clock (no zone is applied).
ProfileTimeStamp MakeProfileTimeStamp(int64_t unixMilliseconds);
// The stamp of a moment given in milliseconds since 1970 UTC (a file's last write, the clock now), in
// the local time the profile and save pages show.
ProfileTimeStamp MakeLocalTimeStamp(int64_t unixMilliseconds);

// Key columns in stored order.
enum ProfileKeyColumn { kMarineKeys1, kMarineKeys2, kVraskKeys1, kVraskKeys2, kZharkrinKeys1, kZharkrinKeys2 };
// A species' default column of key codes (255 unbound, 0 a position of no action): a fresh profile's
// bindings and the key pages' defaults.
std::span<const uint8_t, world::kKeyColumnSize> DefaultKeyColumn(ProfileKeyColumn column);

struct UserProfile {
    char Name[kProfileNameField] = {};
    SystemTime Time;
    uint64_t FileTime = 0;  // 100 ns steps since 1601, for sorting
    uint8_t MarineProgress[16] = {};
    uint8_t ZharkrinProgress[16] = {};
    uint8_t VraskProgress[16] = {};
    uint8_t SpecialModeMarks[kSpecialModeCount] = {};
    uint8_t Unused109[11] = {};
    uint8_t Gamma = 0;
    uint8_t Flags121 = 0;  // bit 0 set: automatic weapon change off
    uint8_t Unused122[58] = {};
    int32_t FurtherDetail[4] = {};
    int32_t CDVolume = 0;
    char NetworkName[kProfileNameField] = {};
    int32_t Option496 = 0;
    int32_t EffectsVolume = 0;
    int32_t Option500 = 0;
    int32_t Option502 = 0;
    int32_t DetailSettings[6] = {};
    uint8_t KeyColumns[world::kKeyColumnCount][world::kKeyColumnSize] = {};
    int32_t MouseOptions[6] = {};
    int32_t JoystickOptions[13] = {};
    int32_t BestResults[kProfileDifficulties][kProfileLevels][kProfileResultWords] = {};

    // Not stored: the name (without folder or extension) of the file the profile was scanned from; empty
    // for a fresh profile.
    std::string FileStem;
};

// The settings the game uses, which a profile carries, are world::LiveProfileSettings()
// (world/game_options.h).

// The stored image of a record (the two inverted words as they are in memory: the caller toggles them).
std::vector<uint8_t> EncodeUserProfile(const UserProfile& profile);
// False when the bytes are not exactly one record or a field is out of its range; the record is then
// unchanged.
bool DecodeUserProfile(std::span<const uint8_t> bytes, UserProfile& profile);
// Inverts the two words that the file stores inverted (offsets 180 and 188).
void ToggleStoredProfileFlags(UserProfile& profile);

// The file name a profile is saved as: its scanned file's name, else its typed name made safe.
std::string ProfileFileStem(const UserProfile& profile);
std::string ProfileFilePath(const UserProfile& profile);
// Characters a file name cannot hold become '_'; leading dots and spaces go; an empty result is
// "DeadMeat".
std::string SanitiseProfileFileStem(const std::string& name);

// ---- The list of profiles ----

// Empties the list, rescans the folder and puts a fresh profile first.
void CreateUserProfile();
// Reads every accepted profile file into the list, newest first; 0 when the folder holds no match.
int32_t ScanUserProfiles();
void InsertProfileByTime(UserProfile* profile);
bool IsProfileNewer(const UserProfile& a, const UserProfile& b);
UserProfile* GetFirstUserProfile();
UserProfile* GetNextUserProfile();
void DeleteAllUserProfileEntries();
int32_t UserProfileCount();
UserProfile* UserProfileAt(int32_t index);
// 1 when written (beside the old file and renamed over it), 0 with the old file and the record whole.
int32_t SaveUserProfile(UserProfile* profile);
// Removes the profile's file and its eight save files; the list is kept.
void DeleteUserProfile(int32_t index);

void SetCurrentUserProfile(UserProfile* profile);
// The current profile's settings become the live ones; the gamma, the detail levels and the effects and
// CD volumes are applied at once (the volumes reach the mixer at the sound system's next update).
void ApplyProfileSettings();
void StoreProfileSettings(UserProfile* profile);
void SetDefaultProfileSettings(UserProfile* profile);
void FixProfileKeyBindings(UserProfile* profile);
void ConfirmNewSpecialModes(UserProfile* profile);

// The profile list, the current profile and the live settings back to program start, for tests.
void ResetUserProfiles();

}  // namespace kov::frontend
