#include "world/game_state.h"
// The player's control keys: each species' primary and secondary key-binding tables, the keys every
// species shares, the default tables and their file "default.cfg", and the mouse and joystick settings
// as the player's input reads them.
//
// A table holds one GameKeyCode (shell/keys.h) for each control function; 255 leaves the function
// unbound. The live tables belong to the player's profile (frontend/user_profiles.h); the defaults here
// are what a fresh profile gets. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov::player {

inline constexpr size_t kKeyBindingTableSize = 32;
using KeyBindingTable = std::array<uint8_t, kKeyBindingTableSize>;
// A binding that never fires: no key sets this entry of the key tables.
inline constexpr uint8_t kKeyUnbound = 255;
inline constexpr int32_t kKeySpeciesCount = 3;

// Functions 0..18 of every species' tables.
enum KeyFunction : int32_t {
    kKeyForward = 0,
    kKeyBack,
    kKeyTurnLeft,
    kKeyTurnRight,
    kKeyStrafeModifier,
    kKeyStrafeLeft,
    kKeyStrafeRight,
    kKeyLookUp,
    kKeyLookDown,
    kKeyCentreView,
    kKeyWalk,
    kKeyCrouch,
    kKeyJump,
    kKeyOperate,
    kKeyPrimaryFire,
    kKeySecondaryFire,
    kKeyNextWeapon,
    kKeyPreviousWeapon,
    kKeyLastWeapon,
};

// The species' own functions past the shared ones.
enum MarineKeyFunction : int32_t {
    kMarineKeySpecies = 19,  // image intensifier
    kMarineKeyFlare,
    kMarineKeyJetpack,
    kMarineKeyTaunt,
    kMarineKeyMessageHistory,
    kMarineKeySay,
    kMarineKeySaySpecies,
    kMarineKeyScores,
    kMarineKeyReload,
};
enum ZharkrinKeyFunction : int32_t {
    kZharkrinKeySpecies = 19,  // cloak
    kZharkrinKeyVisionMode,
    kZharkrinKeyZoomIn,
    kZharkrinKeyZoomOut,
    kZharkrinKeyGrapplingHook,
    kZharkrinKeyRecallDisc,
    kZharkrinKeyTaunt,
    kZharkrinKeyMessageHistory,
    kZharkrinKeySay,
    kZharkrinKeySaySpecies,
    kZharkrinKeyScores,
};
// The Vrask's 16..18 keep their shared meaning as well.
enum VraskKeyFunction : int32_t {
    kVraskKeySpecies = 16,  // vision
    kVraskKeyTaunt,
    kVraskKeyMessageHistory,
    kVraskKeySay,
    kVraskKeySaySpecies,
    kVraskKeyScores,
};

// The keys every species shares: entries 0..9 select weapon slots 0..9 (the digits 1..9, then 0), entry
// 10 opens the in-game menu (Escape).
inline constexpr size_t kCommonKeyCount = 16;
inline constexpr int32_t kCommonKeyMenu = 10;
const std::array<uint8_t, kCommonKeyCount>& CommonKeyTable();

// The default tables by species (world::kSpeciesMarine, Zharkrin, Vrask); any other species reads the
// marine's. The primary ones may have been replaced by LoadDefaultKeyConfig.
const KeyBindingTable& DefaultPrimaryKeyTable(int32_t species);
const KeyBindingTable& DefaultSecondaryKeyTable(int32_t species);
void SetDefaultPrimaryKeyTable(int32_t species, const KeyBindingTable& table);

// A byte a key-binding table may hold: a code some key sets, or unbound.
bool IsKeyBindingCode(uint8_t code);

// "default.cfg" in the edition folder: the marine, Zharkrin and Vrask primary tables, 32 bytes each.
inline constexpr const char* kKeyConfigFileName = "default.cfg";
inline constexpr size_t kKeyConfigFileSize = kKeyBindingTableSize * kKeySpeciesCount;
using KeyConfigTables = std::array<KeyBindingTable, kKeySpeciesCount>;

enum class KeyConfigError : uint8_t { None, Missing, BadKeyCode, WriteFailed };
struct KeyConfigResult {
    KeyConfigError error = KeyConfigError::None;
    size_t offset = 0;  // BadKeyCode: the byte that is not a key code
    bool ok() const { return error == KeyConfigError::None; }
};
// What went wrong, as the log says it.
std::string KeyConfigErrorText(const KeyConfigResult& result);

// Up to 96 bytes fill the tables in order (a short file fills what it holds, bytes past 96 are not read);
// a byte that is no key-binding code refuses the file whole and leaves the tables unchanged.
KeyConfigResult DecodeKeyConfig(std::span<const uint8_t> bytes, KeyConfigTables& tables);
std::vector<uint8_t> EncodeKeyConfig(const KeyConfigTables& tables);

// Menu start: the file's tables become the primary defaults. A missing file leaves the built-in ones; a
// file that is short, long or holds a byte that is no key code is refused whole (logged), so no table is
// left half replaced.
KeyConfigResult LoadDefaultKeyConfig();
// Writes the three primary defaults to the file beside it and renames it over; the old file stays whole
// on failure.
KeyConfigResult SaveDefaultKeyConfig();

// Start-up: names the key file to the progress log.
void LogKeyConfigFileName();

// The text source the data tools make "default.cfg" from: lines "<species> <function> <code>" (species
// marine, zharkrin or vrask; function 0..31; code a key-binding code), '#' to the end of a line a
// comment. Unlisted entries are 0; an entry given twice is an error. On error returns false with
// "line N: what is wrong" and leaves the tables unchanged.
bool ParseKeyConfigSource(std::string_view text, KeyConfigTables& tables, std::string& error);

// The six mouse words of the profile, by name.
struct MouseSettings {
    int32_t MouseXSensitivity = 64;
    int32_t MouseYSensitivity = 64;
    int32_t MouseYMoves = 0;  // vertical movement moves forward and back instead of looking
    int32_t MouseXTurns = 1;  // horizontal movement turns instead of strafing
    int32_t MouseInvertY = 0;
    int32_t AutoCentreView = 0;
};
MouseSettings MouseSettingsFromWords(std::span<const int32_t, 6> words);

// The thirteen joystick words of the profile, by name.
struct JoystickSettings {
    int32_t JoystickEnabled = 0;
    int32_t JoyYMoves = 1;
    int32_t JoyXTurns = 1;
    int32_t JoyInvertY = 0;
    int32_t JoyHatMoves = 0;
    int32_t JoyHatXTurns = 0;
    int32_t JoyHatInvert = 0;
    int32_t JoyRudderEnabled = 0;
    int32_t JoyRudderTurns = 0;
    int32_t JoyUVLook = 0;
    int32_t JoyUVInvert = 0;
    int32_t JoyUSensitivity = 32;
    int32_t JoyVSensitivity = 32;
};
JoystickSettings JoystickSettingsFromWords(std::span<const int32_t, 13> words);

// The live settings of the player's profile.
MouseSettings CurrentMouseSettings();
JoystickSettings CurrentJoystickSettings();
// The live tables of a species, from the player's profile.
std::span<const uint8_t, kKeyBindingTableSize> LivePrimaryKeyTable(int32_t species);
std::span<const uint8_t, kKeyBindingTableSize> LiveSecondaryKeyTable(int32_t species);

// The built-in defaults back, for tests.
void ResetKeyConfig();

}  // namespace kov::player
