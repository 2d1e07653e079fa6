// The environment data of a level: one "TSLENVDT" under the file chunk, holding its header ("ENDTHEAD"),
// the level's scale ("ENVSDSCL"), default acoustics ("ENVACOUS"), the folder of its sounds ("SOUNDDIR"),
// texture ids to pick from at random ("RANTEXID"), the special objects ("SPECLOBJ") and the colour data,
// game modes and light sets of other families. All classes accept any parent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chunks/chunk.h"
#include "shell/core/list.h"

namespace kov::chunks {

class RifFileChunk;
class EnvironmentDataHeaderChunk;

// "TSLENVDT".
class EnvironmentDataChunk final : public HeaderedParentChunk {
public:
    static constexpr ChunkId kIdentifier{"TSLENVDT"};
    static constexpr ChunkId kHeaderIdentifier{"ENDTHEAD"};

    explicit EnvironmentDataChunk(ParentChunk* parent)
        : HeaderedParentChunk(parent, kIdentifier, kHeaderIdentifier) {}

    EnvironmentDataHeaderChunk* FindHeader() const;
};

// "ENDTHEAD": flags, 16-byte name, version; 36 bytes.
class EnvironmentDataHeaderChunk final : public ParentHeaderChunk {
public:
    static constexpr ChunkId kIdentifier{"ENDTHEAD"};

    explicit EnvironmentDataHeaderChunk(ParentChunk* parent) : ParentHeaderChunk(parent, kIdentifier) {}
};

// "ENVSDSCL": the factor every position, extent and range of the level is multiplied by.
class EnvironmentScaleChunk final : public FieldChunk<EnvironmentScaleChunk> {
public:
    static constexpr ChunkId kIdentifier{"ENVSDSCL"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.F64(scale);
    }

    double scale = 1.0;
};

// "ENVACOUS": the acoustics every module of the level starts with.
class EnvironmentAcousticsChunk final : public FieldChunk<EnvironmentAcousticsChunk> {
public:
    static constexpr ChunkId kIdentifier{"ENVACOUS"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(kind);
        io.F32(level);
        io.I32(value);
    }

    int32_t kind = 0;
    float level = 0;
    int32_t value = 0;  // carried unchanged
};

// "SOUNDDIR": the folder of the level's sound files.
class SoundDirectoryChunk final : public FieldChunk<SoundDirectoryChunk> {
public:
    static constexpr ChunkId kIdentifier{"SOUNDDIR"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(directory);
    }

    std::string directory;
};

// "RANTEXID": a model's texture ids, from which its characters' textures are chosen at random.
class RandomTextureIdChunk final : public FieldChunk<RandomTextureIdChunk> {
public:
    static constexpr ChunkId kIdentifier{"RANTEXID"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(modelName);
        io.CountedItems(ids, 4, [](auto& field, int32_t& id) { field.I32(id); });
        io.I32(value1);
        io.I32(value2);
    }

    std::string modelName;  // empty when absent
    shell::List<int32_t> ids;
    int32_t value1 = 0;  // carried unchanged
    int32_t value2 = 0;  // carried unchanged
};

// "SPECLOBJ": the level's special objects (generators, start positions, paths, placed sounds...).
class SpecialObjectsChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"SPECLOBJ"};

    explicit SpecialObjectsChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// Registers the classes above (any parent).
void RegisterEnvironmentChunkClasses();

// What the level loader takes from the environment data.

// The file chunk's "TSLENVDT" (the last one), or null.
EnvironmentDataChunk* FindEnvironmentData(const RifFileChunk& file);
// 1.0, times the "ENVSDSCL" factor when there is one.
double EnvironmentScaleFactor(const EnvironmentDataChunk* environment);

// The acoustics modules start with: the "ENVACOUS" kind, and its level when not above 1.0.
struct ModuleAcousticDefaults {
    int32_t kind = 0;
    float level = -1.0f;
};
ModuleAcousticDefaults DefaultModuleAcoustics(const EnvironmentDataChunk* environment);

// The ids of the first "RANTEXID" whose model name matches ignoring letter case, or null.
const shell::List<int32_t>* FindRandomTextureIds(const EnvironmentDataChunk* environment,
                                                 std::string_view model);

}  // namespace kov::chunks
