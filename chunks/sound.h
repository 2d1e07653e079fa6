// Sounds in level and model files: a sound placed in the world ("SOUNDOB2", under the level's special
// objects), a numbered sound of a file ("INDSOUND": keyframes, placed models and particle generators
// refer to it by number), and two chunks only written back ("SOUNDEXD" with its children, "SOUNDNAM").
// All classes accept any parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"

namespace kov::chunks {

// "SOUNDOB2": a placed sound. The object name names its strategy block; the sound name is empty when
// the sound has none (such a placed sound has nothing to play).
class SoundObjectChunk final : public FieldChunk<SoundObjectChunk> {
public:
    static constexpr ChunkId kIdentifier{"SOUNDOB2"};
    static constexpr int32_t kFlagOffAtStart = 0x1;
    static constexpr int32_t kFlagPlaysOnce = 0x2;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        position.Fields(io);
        io.U32(innerRange);
        io.U32(outerRange);
        io.I32(volume);
        io.I32(pitch);
        io.I32(flags);
        io.I32(words[0]);
        io.I32(words[1]);
        io.TerminatedString(objectName);
        io.TerminatedString(soundName);
        io.TailPadding(PaddingBytes());
    }

    // The digest of the object name: the same object name always gives the same block name.
    SBName ComputeUniqueName() const;
    bool HasSound() const { return !soundName.empty(); }

    ChunkIntVector position;  // file units, scaled
    uint32_t innerRange = 0;  // file units, scaled
    uint32_t outerRange = 0;  // file units, scaled
    int32_t volume = 0;
    int32_t pitch = 0;
    int32_t flags = 0;
    int32_t words[2] = {};  // kept
    std::string objectName;
    std::string soundName;

private:
    // The zeros after the names: the chunk is 4 x floor(n / 4) + 4 bytes, with n = 53 + both name
    // lengths when there is a sound name and 54 + the object name's length when there is none.
    size_t PaddingBytes() const;
};

// "INDSOUND": a numbered sound (its slot in the file's table of numbered sounds).
class IndexedSoundChunk final : public FieldChunk<IndexedSoundChunk> {
public:
    static constexpr ChunkId kIdentifier{"INDSOUND"};
    static constexpr int32_t kFlagLooped = 0x1;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(soundNumber);
        io.PaddedString(soundName);
        io.I32(innerRange);
        io.I32(outerRange);
        io.I32(volume);
        io.I32(pitch);
        io.I32(flags);
        io.CountedItems(words, 4, [](auto& field, int32_t& w) { field.I32(w); });
    }

    int32_t soundNumber = 0;
    std::string soundName;  // empty when none; the library prefixes the file's sound folder
    int32_t innerRange = 0;  // file units, scaled
    int32_t outerRange = 0;  // file units, scaled
    int32_t volume = 0;
    int32_t pitch = 0;
    int32_t flags = 0;
    std::vector<int32_t> words;  // kept
};

// "SOUNDEXD": children kept and written back.
class SoundExtraDataChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"SOUNDEXD"};
    explicit SoundExtraDataChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "SOUNDNAM": a sound name, kept and written back.
class SoundNameChunk final : public FieldChunk<SoundNameChunk> {
public:
    static constexpr ChunkId kIdentifier{"SOUNDNAM"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
    }

    std::string name;
};

// Registers the classes above (any parent).
void RegisterSoundChunkClasses();

}  // namespace kov::chunks
