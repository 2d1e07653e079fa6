/*
 * Brings wave sounds into the slot table from sound banks, fast files or loose files, all through
 * LoadWavImage. Filling a slot takes two steps: LoadWavImage creates the buffer, then MarkLoaded
 * sets the loaded flag and the pitch, which can still fail and empty the slot. On top of that, a
 * cache of reference-counted entries lets callers share a sound by file name through
 * FindOrLoadSound and ReleaseLoadedSound. An entry either owns its dynamic slot or points at one
 * that was loaded already.
 */
#include "sound/sound_loading.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"
#include "shell/core/fastfile.h"
#include "shell/core/list.h"
#include "shell/core/memory.h"
#include "shell/core/registry.h"
#include "sound/game_sounds.h"
#include "sound/sound_layer.h"
#include "sound/sound_system.h"
#include "sound/voices.h"

namespace kov::sound {
namespace {

// The cache, made empty before the program starts and emptied of its nodes at exit.
shell::List<SoundCacheEntry*>& Cache() {
    static shell::List<SoundCacheEntry*> cache;
    return cache;
}

// The part of a path after its last folder separator.
std::string FileNameOf(std::string_view path) {
    const size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Folds the letters A to Z alone, so the result does not depend on the locale.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Call it after LoadWavImage has succeeded for the slot. The loaded flag is set before the pitch
// is applied, because a pitch failure empties the slot and must have the last word.
void MarkLoaded(int32_t slot, int32_t pitch) {
    LoadedSound* s = GetLoadedSound(slot);
    s->loaded = 1;
    s->activeInstances = 0;
    s->volume = kMaxSoundVolume;
    s->pitch = pitch;
    ApplyLoadedSoundPitch(slot);
}

void FreeEntry(SoundCacheEntry* entry) {
    // A preloaded slot was filled by someone else and may still be in use, so just the entry goes.
    if (!(entry->flags & kCacheEntryPreloaded)) {
        UnloadSound(entry->slot);
        ResetLoadedSound(entry->slot);
    }
    delete entry;
}

// Frees the bytes on every way out of a loader. It must not be copied, as both copies would free
// the same memory.
struct WholeFile {
    void* bytes = nullptr;
    size_t size = 0;
    ~WholeFile() { FreeWholeFile(bytes); }
};

}  // namespace

// The slot is written after the buffer exists, so a failure leaves it as it was. The loaded flag
// is not set here; that is MarkLoaded's part.
int32_t LoadWavImage(int32_t slot, std::span<const uint8_t> image, const std::string& name) {
    LoadedSound* s = GetLoadedSound(slot);
    WavImage wav;
    if (!s || ParseWavImage(image, wav) != WavError::None || !IsPlayableWavFormat(wav)) return 0;
    platform::SoundDevice& device = platform::GetSound();
    const int32_t capabilities = SoundCapabilities();
    const bool positional = (capabilities & kCaps3DBuffers) != 0;
    // Devices with few voices keep half of them free by placing later sounds in software.
    bool software = false;
    if (!(capabilities & kCapsVoiceManager))
        software = device.Caps().freeHardwareBuffers < SoftwareBufferThreshold();
    const platform::SoundBufferId buffer = device.CreateBuffer(ToPcmFormat(wav.format), wav.data, positional);
    if (buffer == 0) return 0;
    s->buffer = buffer;
    s->name = name;
    s->flags = software ? kSoundInSoftware : kSoundInHardware;
    // Playing time in fixed-point seconds: 44100 bytes at 22050 bytes a second give 2.0.
    s->length = shell::DivideFixed(static_cast<int32_t>(wav.data.size()),
                                   static_cast<int32_t>(wav.format.averageBytesPerSecond));
    return 1;
}

int32_t LoadWavFromFile(int32_t slot, const char* path) {
    WholeFile file;
    file.bytes = ReadWholeFileToMemory(path, &file.size);
    if (!file.bytes) return 0;
    return LoadWavImage(slot, {static_cast<const uint8_t*>(file.bytes), file.size}, FileNameOf(path));
}

int32_t LoadWavFromFastFile(int32_t slot, const char* path) {
    shell::SubfileHandle* file = shell::ffopen(path, "rb");
    if (!file) return 0;
    std::vector<uint8_t> bytes(file->size);
    const bool whole =
        shell::ffseek(file, 0, 0) == 0 && shell::ffread(bytes.data(), bytes.size(), file) == bytes.size();
    shell::ffclose(file);
    // A short read counts as failure, so a truncated image is not parsed.
    return whole ? LoadWavImage(slot, bytes, FileNameOf(path)) : 0;
}

int32_t LoadBankedWav(int32_t slot, const SoundBankEntry& entry) {
    return LoadWavImage(slot, entry.image, std::string(entry.name));
}

// Looks in the fast files, then the sound folder, then the sound root if one is set. The first
// place that has the file decides: if loading from there fails, the later ones are not tried.
int32_t LoadGameSound(int32_t slot, const char* name) {
    const std::string path = std::string(kSoundFolder) + name;
    if (shell::ffFindSubfile(path.c_str())) return LoadWavFromFastFile(slot, path.c_str());
    if (platform::Files().Exists(path)) return LoadWavFromFile(slot, path.c_str());
    if (const char* root = shell::SoundRoot()) {
        const std::string rooted = std::string(root) + name;
        if (platform::Files().Exists(rooted)) return LoadWavFromFile(slot, rooted.c_str());
    }
    shell::LogDxFileLine(__LINE__, __FILE_NAME__);
    shell::LogDxFormatted("Failed to find %s\n", name);
    return 0;
}

void LoadSoundBank(const char* fileName) {
    WholeFile file;
    file.bytes = ReadWholeFileToMemory(fileName, &file.size);
    if (!file.bytes) return;
    shell::ByteReader reader(file.bytes, file.size);
    SoundBankEntry entry;
    while (ReadSoundBankEntry(reader, entry) == BankStep::Entry) {
        const LoadedSound* slot = GetLoadedSound(entry.slot);
        // A filled slot keeps its sound, so whichever bank is loaded first wins.
        if (slot->loaded) continue;
        // A sound that cannot be loaded ends the bank, while those before it stay loaded.
        if (!LoadBankedWav(entry.slot, entry)) break;
        MarkLoaded(entry.slot, entry.pitch);
    }
}

void LoadCommonSounds(const char*) {
    shell::LogServiceCall("LoadCommonSounds");
    if (!SoundSys_IsOn()) return;
    // The edition bank goes first so that its sounds take precedence over the common ones; the
    // shotgun list needs both banks in place.
    LoadSoundBank(kEditionSoundBank);
    LoadSoundBank(kCommonSoundBank);
    BuildShotgunSoundList();
}

// Null for a file that is missing, empty, too large or not read in full, with size left unwritten.
// The caller owns the memory and returns it through FreeWholeFile.
void* ReadWholeFileToMemory(const char* path, size_t* size) {
    std::unique_ptr<platform::File> file = platform::Files().Open(path, platform::OpenMode::Read);
    if (!file) return nullptr;
    const int64_t length = file->Size();
    if (length <= 0 || static_cast<uint64_t>(length) > kMaxSoundFileSize) return nullptr;
    void* bytes = shell::AllocateMem(static_cast<size_t>(length));
    if (!bytes) return nullptr;
    if (file->Read(bytes, static_cast<size_t>(length)) != static_cast<size_t>(length)) {
        shell::DeallocateMem(bytes);
        return nullptr;
    }
    if (size) *size = static_cast<size_t>(length);
    return bytes;
}

void FreeWholeFile(void* bytes) {
    if (bytes) shell::DeallocateMem(bytes);
}

SoundCacheEntry* FindOrLoadSound(const char* path) {
    if (!SoundSys_IsOn() || path == nullptr) return nullptr;
    const std::string name = FileNameOf(path);
    for (SoundCacheEntry* entry : Cache()) {
        // Folders are ignored, so two paths ending in the same file name share one entry.
        if (SameNameIgnoringCase(entry->name, name)) {
            ++entry->references;
            return entry;
        }
    }
    auto* entry = new SoundCacheEntry;
    entry->name = name;
    const int32_t loaded = FindSoundSlotByName(name.c_str());
    if (loaded >= 0) {
        entry->slot = loaded;
        // Marks the slot as not owned, which stops FreeEntry from unloading it.
        entry->flags = kCacheEntryPreloaded;
    } else {
        const int32_t slot = FindFreeDynamicSoundSlot();
        if (slot < 0 || !LoadGameSound(slot, path)) {
            delete entry;
            return nullptr;
        }
        MarkLoaded(slot, 0);
        // The slot has been emptied by then, leaving just the entry to delete.
        if (!GetLoadedSound(slot)->loaded) {  // its frequency could not be set
            delete entry;
            return nullptr;
        }
        entry->slot = slot;
    }
    Cache().AddEntry(entry);
    return entry;
}

void ReleaseLoadedSound(SoundCacheEntry* entry) {
    shell::List<SoundCacheEntry*>& cache = Cache();
    // An entry the cache does not hold is a misuse the list reports.
    cache.FindSimilar(entry);
    if (--entry->references > 0) return;
    // Taken out of the list before FreeEntry deletes it, so the cache holds no dangling pointer.
    cache.DeleteEntry(entry);
    FreeEntry(entry);
}

// Reference counts are disregarded, so pointers obtained from FindOrLoadSound are dead afterwards.
void ReleaseAllLoadedSounds() {
    ForgetVoiceTableSounds();
    shell::List<SoundCacheEntry*>& cache = Cache();
    while (cache.Count() > 0) {
        SoundCacheEntry* entry = cache.GetFirstEntry();
        cache.DeleteFirstEntry();
        FreeEntry(entry);
    }
}

int32_t CountLoadedSoundCacheEntries() {
    return Cache().Count();
}

int32_t FindSoundSlotByName(const char* name) {
    if (!SoundSys_IsOn() || name == nullptr) return -1;
    for (int32_t slot = 0; slot < kMaxLoadedSounds; ++slot) {
        const LoadedSound* s = GetLoadedSound(slot);
        if (s->loaded && SameNameIgnoringCase(s->name, name)) return slot;
    }
    return -1;
}

// The slot is not reserved: until MarkLoaded runs, another call returns the same number.
int32_t FindFreeDynamicSoundSlot() {
    if (!SoundSys_IsOn()) return -1;
    for (int32_t slot = kFirstDynamicSoundSlot; slot < kMaxLoadedSounds; ++slot) {
        if (!GetLoadedSound(slot)->loaded) return slot;
    }
    return -1;
}

}  // namespace kov::sound
