// How sounds reach the game sound table: the common sound banks fill the numbered slots 0..190 at
// start-up; level files, model files and the voice tables ask for sounds by file name through the
// loaded-sound cache, which shares one slot among all users of a name and unloads a slot it loaded
// when its last user lets go. Every sound's samples are a RIFF WAVE image (wav_image.h), read from the
// fast files, a plain file or a bank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/wav_image.h"

namespace kov::sound {

inline constexpr int32_t kFirstDynamicSoundSlot = 191;
inline constexpr const char* kSoundFolder = "SOUND\\";
inline constexpr const char* kEditionSoundBank = "Dravost\\fastfile\\common.ffl";
inline constexpr const char* kCommonSoundBank = "fastfile\\common.ffl";
// Plain sound files larger than this are not read.
inline constexpr size_t kMaxSoundFileSize = 64u << 20;

// Bit of SoundCacheEntry::flags: the slot was loaded before the cache was asked, so the cache never
// unloads it.
inline constexpr int32_t kCacheEntryPreloaded = 1;

struct SoundCacheEntry {
    int32_t slot = 0;
    std::string name;  // the file name without its folders; compared without regard to case
    int32_t references = 1;
    int32_t flags = 0;
};

// 1 when the slot got its buffer, name, placement and length from "SOUND\" + name (fast files, then a
// plain file, then the sound root); 0, with a debug-log line when no file was found.
int32_t LoadGameSound(int32_t slot, const char* name);
int32_t LoadWavFromFile(int32_t slot, const char* path);
int32_t LoadWavFromFastFile(int32_t slot, const char* path);
// 1 when the bank entry's image became the slot's sound.
int32_t LoadBankedWav(int32_t slot, const SoundBankEntry& entry);
// The image into the slot: parsed, checked and given to the device; 0 when refused.
int32_t LoadWavImage(int32_t slot, std::span<const uint8_t> image, const std::string& name);
// Loads every entry whose slot is still empty; a damaged or refused entry ends the bank there.
void LoadSoundBank(const char* fileName);
// The edition folder's bank, then the common one, so the edition's wins; then the shotgun list. The
// name is the one the shell passes ("PLAYER"); the banks are fixed.
void LoadCommonSounds(const char* name);

// The whole plain file in a counted allocation, or null; FreeWholeFile releases it.
void* ReadWholeFileToMemory(const char* path, size_t* size);
void FreeWholeFile(void* bytes);

// The cache entry of the name (folders stripped), with one more reference; null when the sound system
// is off, every dynamic slot is taken or the sound cannot be loaded.
SoundCacheEntry* FindOrLoadSound(const char* path);
// Drops one reference; the last unloads a slot the cache loaded.
void ReleaseLoadedSound(SoundCacheEntry* entry);
// Level teardown: every entry goes whatever its references (and the voice tables built on them).
void ReleaseAllLoadedSounds();
int32_t CountLoadedSoundCacheEntries();

// The first slot holding the name (case ignored), or -1; -1 too while the sound system is off.
int32_t FindSoundSlotByName(const char* name);
// The first slot of 191..800 not loaded, or -1; -1 too while the sound system is off.
int32_t FindFreeDynamicSoundSlot();

}  // namespace kov::sound
