// Named multiplayer configurations: the host's whole set-up (net::NetGameSettings), its session name, a
// description and a custom level's name, one file each in "Dravost\MPConfig" (".cfg" for network games,
// ".skirmish_cfg" while the skirmish flag is set). The file is written and read field by field,
// little-endian; its two text lengths, the game type, the level and the game speed are checked against
// what the set-up can hold, and a file that does not fit is refused whole (the defaults stay).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/net_game_settings.h"

namespace kov::frontend {

inline constexpr const char* kMultiplayerConfigFolder = "Dravost\\MPConfig";
inline constexpr size_t kConfigDescriptionSize = 208;  // with its NUL
inline constexpr size_t kConfigDescriptionLength = 200;
inline constexpr size_t kConfigCustomLevelSize = 40;   // with its NUL
inline constexpr size_t kConfigSessionNameField = 13;  // as stored
inline constexpr size_t kSessionNameSize = 36;         // the set-up's buffer, with its NUL
inline constexpr size_t kSessionNameLength = 10;       // what the set-up lets a player type
inline constexpr size_t kConfigNameLength = 20;
// The configuration the last hosted game's settings go by (its name is language text 1284).
inline constexpr int kLastGameConfigText = 1284;

// One configuration as stored.
struct MultiplayerConfig {
    net::NetGameSettings settings;
    char sessionName[kConfigSessionNameField] = {};
    std::string description;  // at most 207 characters
    std::string customLevel;  // at most 39 characters; empty for a built-in level
};

// The stored bytes of a configuration (texts longer than their fields are cut).
std::vector<uint8_t> EncodeMultiplayerConfig(const MultiplayerConfig& config);
// Reads a stored configuration into config (fields not stored keep their value) and checks it: an
// empty error on success, else what is wrong with it.
std::string DecodeMultiplayerConfig(std::span<const uint8_t> bytes, MultiplayerConfig& config);

// ---- The set-up's configuration ----

// The session name and description the set-up pages edit, and the custom level of the chosen level.
char* SetupSessionName();     // kSessionNameSize bytes, always terminated
char* SetupDescription();     // kConfigDescriptionSize bytes, always terminated
char* SetupCustomLevelName(); // kConfigCustomLevelSize bytes, always terminated

// "Dravost\MPConfig\<name>.cfg", or ".skirmish_cfg" in a skirmish; the name made safe for a file.
std::string MultiplayerConfigPath(const std::string& name);
// Default settings, then the named file's when it opens and reads: true then. A file that is refused
// leaves the defaults and its reason in LastMultiplayerConfigError.
bool LoadMultiplayerConfig(const std::string& name);
// Writes the live settings and the set-up's texts under the name; forgets the cached description.
// False when the file could not be written (the old one stays whole).
bool SaveMultiplayerConfig(const std::string& name);
const std::string& LastMultiplayerConfigError();

// ---- The list of configurations ----

// Rescans the folder (network or skirmish kind): true when any configuration is there.
bool ScanMultiplayerConfigs();
// The listed names (the files' names up to their first "."), and the names shown for them.
const std::vector<std::string>& MultiplayerConfigNames();
const std::vector<std::string>& MultiplayerConfigShownNames();
// The description of entry n, or null outside the list; the last one asked is kept.
const char* GetMultiplayerConfigDescription(int32_t index);
void LoadMultiplayerConfigByIndex(int32_t index);
void DeleteMultiplayerConfig(int32_t index);

// Back to program start, for tests.
void ResetMultiplayerConfigs();

}  // namespace kov::frontend
