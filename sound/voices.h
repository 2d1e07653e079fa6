// The voices of the marine, the Vrask, the Zharkrin and the queen: for each speaker a table of cells by
// category (what is said) and variant (a sub-kind the caller picks), each cell holding interchangeable
// recordings. A call picks one of the cell at random, avoiding the one heard last, and plays it with
// the recording's own volume and a pitch offset.
//
// Voice file (read whole, little-endian): "MARSOUND", int32 category count C, int32 variant count V,
// then C x V cells category by category: int32 entry count N, then N entries {file name,
// zero-terminated; int32 pitch offset; int32 volume}.
//
// A table's cells are its own (not the level pool's) and it holds a reference on each of its sounds in
// the loaded-sound cache; when the cache is emptied (level teardown, a level change) the tables are
// forgotten with it and load again the next time a level asks for them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/core/maths.h"
#include "sound/sound_system.h"

namespace kov::sound {

struct SoundCacheEntry;

inline constexpr const char* kVoiceFileMagic = "MARSOUND";

struct VoiceEntry {
    SoundCacheEntry* sound = nullptr;
    int32_t pitchOffset = 0;
    int32_t volume = 0;
};

struct VoiceCell {
    std::vector<VoiceEntry> entries;
    int32_t lastSound = kNoSoundIndex;
};

struct VoiceTable {
    int32_t categories = 0;
    int32_t variants = 0;
    std::vector<VoiceCell> cells;  // categories x variants, category by category
    int32_t lastSound = kNoSoundIndex;
    bool loaded = false;
};

// A voice file decoded, before its recordings are looked up.
struct VoiceFileEntry {
    std::string name;
    int32_t pitchOffset = 0;
    int32_t volume = 0;
    friend bool operator==(const VoiceFileEntry&, const VoiceFileEntry&) = default;
};
struct VoiceFile {
    int32_t categories = 0;
    int32_t variants = 0;
    std::vector<std::vector<VoiceFileEntry>> cells;
};

enum class VoiceFileError : uint8_t { None, BadMagic, Damaged };
// Every count checked against the bytes that are there.
VoiceFileError ParseVoiceFile(std::span<const uint8_t> bytes, VoiceFile& out);
std::vector<uint8_t> WriteVoiceFile(const VoiceFile& file);

enum class Speaker : uint8_t { Marine, Vrask, Zharkrin, Queen };
VoiceTable& GetVoiceTable(Speaker speaker);

void LoadMarineVoices();
void LoadVraskVoices();
void LoadZharkrinVoices();
void LoadQueenVoices();
// The voice file "fastfile\<file>" with its recordings under the folder; nothing when the table is
// loaded already.
void LoadVoiceTable(VoiceTable& table, const char* voiceFile, const char* recordingsFolder);
// End of a game: every table emptied, its sounds released.
void UnloadVoiceTables();
void ClearVoiceTable(VoiceTable& table);
// The cache is being emptied: the tables forget their cells without releasing anything.
void ForgetVoiceTableSounds();

// A recording of the cell (category, variant), at the position or without one, into the handle when
// given (which must hold no sound).
void PlayMarineVoice(int32_t category, int32_t variant, int32_t pitchOffset, SoundHandle* handle,
                     const shell::Vector3* position);
void PlayVraskVoice(int32_t category, int32_t variant, int32_t pitchOffset, SoundHandle* handle,
                    const shell::Vector3* position);
void PlayZharkrinVoice(int32_t category, int32_t variant, int32_t pitchOffset, SoundHandle* handle,
                       const shell::Vector3* position);
void PlayQueenVoice(int32_t category, int32_t variant, int32_t pitchOffset, SoundHandle* handle,
                    const shell::Vector3* position);
void PlayVoiceFromTable(VoiceTable& table, int32_t category, int32_t variant, int32_t pitchOffset,
                        SoundHandle* handle, const shell::Vector3* position);

void ResetVoices();

}  // namespace kov::sound
