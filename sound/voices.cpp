/*
 * Decodes voice files into tables of recordings and plays a randomly picked recording from a
 * chosen cell. Loading parses the bytes into a plain VoiceFile, turns each entry's name into a
 * cached sound, and marks the table loaded only at the very end; playing does nothing on a table
 * without that mark. The four speaker tables are static state shared by the load, play and unload
 * calls. Clearing a table releases its sounds while forgetting it only drops the pointers, so the
 * choice between them must match what happens to the sound cache.
 */
#include "sound/voices.h"

#include <array>
#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/dx_log.h"
#include "shell/core/random.h"
#include "sound/sound_loading.h"

namespace kov::sound {
namespace {

constexpr size_t kMagicSize = 8;
// The smallest entry: an empty name's terminator and the two words.
constexpr size_t kSmallestEntry = 9;

struct VoiceFiles {
    const char* file;
    const char* folder;
};
// Indexed by the Speaker value, so the rows must stay in the order of that enum.
constexpr VoiceFiles kVoiceFiles[] = {
    {"marsound.dat", "npc\\marinevoice\\"},
    {"vrasksound.dat", "npc\\vraskvoice\\"},
    {"zharsound.dat", "npc\\zharkrinvoice\\"},
    {"queensound.dat", "npc\\queenvoice\\"},
};

std::array<VoiceTable, 4>& Tables() {
    static std::array<VoiceTable, 4> tables;
    return tables;
}

void LoadSpeaker(Speaker speaker) {
    const VoiceFiles& files = kVoiceFiles[static_cast<size_t>(speaker)];
    LoadVoiceTable(GetVoiceTable(speaker), files.file, files.folder);
}

}  // namespace

// The output is emptied first, but after Damaged it can hold the cells read so far, so use it only
// when the result is None.
VoiceFileError ParseVoiceFile(std::span<const uint8_t> bytes, VoiceFile& out) {
    out = {};
    if (bytes.size() < kMagicSize || std::memcmp(bytes.data(), kVoiceFileMagic, kMagicSize) != 0)
        return VoiceFileError::BadMagic;
    shell::ByteReader r(bytes);
    r.Skip(kMagicSize);
    const int32_t categories = r.I32();
    const int32_t variants = r.I32();
    // Every cell takes at least its count word.
    const int64_t cellCount = int64_t{categories} * variants;
    // With 4 categories and 3 variants there are 12 cells, so at least 48 bytes must remain. The
    // 64-bit product cannot overflow, and checking it before the resize keeps a corrupt header
    // from asking for a huge allocation.
    if (!r.Ok() || categories < 0 || variants < 0 || cellCount > static_cast<int64_t>(r.Remaining() / 4))
        return VoiceFileError::Damaged;
    out.categories = categories;
    out.variants = variants;
    out.cells.resize(static_cast<size_t>(cellCount));
    for (auto& cell : out.cells) {
        const int32_t count = r.I32();
        // The same bound for entries: with 100 bytes left, 100 / 9 allows at most 11, whatever
        // count the file gives.
        if (!r.Ok() || count < 0 || static_cast<size_t>(count) > r.Remaining() / kSmallestEntry)
            return VoiceFileError::Damaged;
        cell.resize(static_cast<size_t>(count));
        for (VoiceFileEntry& entry : cell) {
            entry.name = r.TerminatedString(r.Remaining());
            entry.pitchOffset = r.I32();
            entry.volume = r.I32();
        }
        // One check after the loop covers every name and number of the cell.
        if (!r.Ok()) return VoiceFileError::Damaged;
    }
    return VoiceFileError::None;
}

// The inverse of ParseVoiceFile. The number of cells is not written, so it must equal categories
// times variants for the result to read back.
std::vector<uint8_t> WriteVoiceFile(const VoiceFile& file) {
    shell::ByteWriter w;
    w.Bytes(kVoiceFileMagic, kMagicSize);
    w.I32(file.categories);
    w.I32(file.variants);
    for (const auto& cell : file.cells) {
        w.I32(static_cast<int32_t>(cell.size()));
        for (const VoiceFileEntry& entry : cell) {
            w.TerminatedString(entry.name);
            w.I32(entry.pitchOffset);
            w.I32(entry.volume);
        }
    }
    return w.Take();
}

VoiceTable& GetVoiceTable(Speaker speaker) {
    return Tables()[static_cast<size_t>(speaker)];
}

void LoadMarineVoices() {
    LoadSpeaker(Speaker::Marine);
}
void LoadVraskVoices() {
    LoadSpeaker(Speaker::Vrask);
}
void LoadZharkrinVoices() {
    LoadSpeaker(Speaker::Zharkrin);
}
void LoadQueenVoices() {
    LoadSpeaker(Speaker::Queen);
}

void LoadVoiceTable(VoiceTable& table, const char* voiceFile, const char* recordingsFolder) {
    if (table.loaded) return;
    const std::string path = std::string("fastfile\\") + voiceFile;
    size_t size = 0;
    void* bytes = ReadWholeFileToMemory(path.c_str(), &size);
    if (!bytes) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("Failed to open %s", path.c_str());
        return;
    }
    VoiceFile file;
    const VoiceFileError error = ParseVoiceFile({static_cast<const uint8_t*>(bytes), size}, file);
    FreeWholeFile(bytes);
    if (error == VoiceFileError::Damaged) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("Damaged voice file %s", path.c_str());
    }
    // A wrong magic ends here without a log line. On either error the table is untouched and still
    // not loaded, so the next call tries the file again.
    if (error != VoiceFileError::None) return;

    table = VoiceTable{};
    table.categories = file.categories;
    table.variants = file.variants;
    table.cells.resize(file.cells.size());
    for (size_t c = 0; c < file.cells.size(); ++c) {
        for (const VoiceFileEntry& entry : file.cells[c]) {
            // A recording that cannot be had is left out, so a cell holds only playable entries.
            const std::string recording = std::string(recordingsFolder) + entry.name;
            if (SoundCacheEntry* sound = FindOrLoadSound(recording.c_str()))
                table.cells[c].entries.push_back({sound, entry.pitchOffset, entry.volume});
        }
    }
    table.loaded = true;
}

// Releases the reference that loading took for each entry, before the assignment drops the
// pointers. An entry listed twice is released twice, matching its two lookups.
void ClearVoiceTable(VoiceTable& table) {
    for (VoiceCell& cell : table.cells) {
        for (VoiceEntry& entry : cell.entries) ReleaseLoadedSound(entry.sound);
    }
    table = VoiceTable{};
}

void UnloadVoiceTables() {
    for (VoiceTable& table : Tables()) ClearVoiceTable(table);
}

void ForgetVoiceTableSounds() {
    for (VoiceTable& table : Tables()) table = VoiceTable{};
}

void PlayVoiceFromTable(VoiceTable& table, int32_t category, int32_t variant, int32_t pitchOffset,
                        SoundHandle* handle, const shell::Vector3* position) {
    if (!table.loaded || category < 0 || category >= table.categories || variant < 0 ||
        variant >= table.variants)
        return;
    // A handle that still holds a sound means the speaker is talking, so the new request is
    // dropped rather than cutting off the old one.
    if (handle && *handle != kNoSound) return;
    // Cells lie category by category: with 3 variants, category 2 and variant 1 give 2 * 3 + 1 =
    // 7.
    VoiceCell& cell = table.cells[static_cast<size_t>(category) * static_cast<size_t>(table.variants) +
                                  static_cast<size_t>(variant)];
    const int32_t count = static_cast<int32_t>(cell.entries.size());
    if (count == 0) return;
    int32_t i = shell::FastRandom() % count;
    // Up to two slots are avoided, the cell's last and the table's last, which differ once another
    // cell has played. For slots 10, 11, 12 with 10 and 11 heard last, a start at index 0 steps on
    // to 12. With one or two entries the random pick stands, since both could be excluded. If
    // every entry is excluded, the loop ends back at its starting index.
    if (count > 2) {
        for (int32_t step = 0; step < count; ++step) {
            const int32_t slot = cell.entries[static_cast<size_t>(i)].sound->slot;
            if (slot != cell.lastSound && slot != table.lastSound) break;
            i = (i + 1) % count;
        }
    }
    const VoiceEntry& entry = cell.entries[static_cast<size_t>(i)];
    const int32_t slot = entry.sound->slot;
    const int32_t pitch = pitchOffset + entry.pitchOffset;
    // The arguments follow the order of the option letters, so the string and the list must change
    // together.
    if (position) {
        Sound_Play(slot, "dvpe", position, entry.volume, pitch, handle);
    } else {
        Sound_Play(slot, "vpe", entry.volume, pitch, handle);
    }
    // Recorded whether or not a channel was found for the sound.
    cell.lastSound = slot;
    table.lastSound = slot;
}

void PlayMarineVoice(int32_t category, int32_t variant, int32_t pitchOffset, SoundHandle* handle,
                     const shell::Vector3* position) {
    PlayVoiceFromTable(GetVoiceTable(Speaker::Marine), category, variant, pitchOffset, handle, position);
}
void PlayVraskVoice(int32_t category, int32_t variant, int32_t pitchOffset, SoundHandle* handle,
                    const shell::Vector3* position) {
    PlayVoiceFromTable(GetVoiceTable(Speaker::Vrask), category, variant, pitchOffset, handle, position);
}
void PlayZharkrinVoice(int32_t category, int32_t variant, int32_t pitchOffset, SoundHandle* handle,
                       const shell::Vector3* position) {
    PlayVoiceFromTable(GetVoiceTable(Speaker::Zharkrin), category, variant, pitchOffset, handle, position);
}
void PlayQueenVoice(int32_t category, int32_t variant, int32_t pitchOffset, SoundHandle* handle,
                    const shell::Vector3* position) {
    PlayVoiceFromTable(GetVoiceTable(Speaker::Queen), category, variant, pitchOffset, handle, position);
}

void ResetVoices() {
    ForgetVoiceTableSounds();
}

}  // namespace kov::sound
