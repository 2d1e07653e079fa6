// The colour data of an environment or of one of its game modes: the palette ("ENVPALET"), named preset
// palettes ("PRSETPAL") and palette sets ("SETPALST"), texture-lighting tables ("ENVTXLIT") with their
// configuration ("TLTCONFG"), and a colour lookup table ("CLRLOOKP"). All are leaves for any parent.
//
// The level loader takes the palette, the lighting table and the lookup table of the selected game mode
// (chunks/game_mode.h) through the selection functions at the end; the other three are only carried.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "shell/core/list.h"

namespace kov::chunks {

// Texture-lighting tables larger than this are refused (kept raw): the chunk would otherwise promise to
// write gigabytes of zeros for a table that its payload never held.
inline constexpr int64_t kMaxTextureLightingTableBytes = int64_t{1} << 24;
inline constexpr int32_t kColourLookupTableBytes = 32768;

// "ENVPALET": colour count, flags, then red, green, blue bytes per colour, padded to a multiple of 4.
class EnvironmentPaletteChunk final : public FieldChunk<EnvironmentPaletteChunk> {
public:
    static constexpr ChunkId kIdentifier{"ENVPALET"};
    // Flag bit 3: the level loader passes this palette over.
    static constexpr int32_t kSkipFlag = 1 << 3;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        int32_t count = EntryCount();
        io.I32(count);
        io.I32(flags);
        if constexpr (IO::kReading) {
            width = count;
            height = 1;
            if (!io.CheckCount(count, 3)) return;
        }
        const size_t mark = io.Position();
        io.Bytes(colours, static_cast<size_t>(count < 0 ? 0 : count) * 3);
        io.PadFrom(mark);
    }

    // Width x height entries (read as count x 1), wrapping at 32 bits as the count word does.
    int32_t EntryCount() const {
        return static_cast<int32_t>(static_cast<uint32_t>(int64_t{width} * height));
    }

    int32_t width = 0;
    int32_t height = 1;
    int32_t flags = 0;
    std::vector<uint8_t> colours;  // 3 bytes an entry
};

// One named palette of "PRSETPAL" and "SETPALST": colour count, four ints, the colours, then the name
// right after them, the two padded together to a multiple of 4.
struct NamedPalette {
    int32_t values[4] = {};  // carried unchanged
    std::vector<uint8_t> colours;
    std::optional<std::string> name;  // a record without one is written as "unnamed"

    template <class IO>
    void Fields(IO& io) {
        int32_t count = static_cast<int32_t>(colours.size() / 3);
        io.I32(count);
        for (int32_t& v : values) io.I32(v);
        if constexpr (IO::kReading) {
            if (!io.CheckCount(count, 3)) return;
        }
        const size_t mark = io.Position();
        io.Bytes(colours, static_cast<size_t>(count < 0 ? 0 : count) * 3);
        std::string text = name.value_or("unnamed");
        io.TerminatedString(text);
        if constexpr (IO::kReading) name = text;
        io.PadFrom(mark);
    }
};

// "PRSETPAL": five ints, then the counted named palettes.
class PresetPalettesChunk final : public FieldChunk<PresetPalettesChunk> {
public:
    static constexpr ChunkId kIdentifier{"PRSETPAL"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : values) io.I32(v);
        io.CountedItems(palettes, 21, [](auto& field, NamedPalette& p) { p.Fields(field); });
    }

    int32_t values[5] = {};  // carried unchanged
    shell::List<NamedPalette> palettes;
};

// "SETPALST": five ints, the set's name, then the counted named palettes.
class PaletteSetChunk final : public FieldChunk<PaletteSetChunk> {
public:
    static constexpr ChunkId kIdentifier{"SETPALST"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : values) io.I32(v);
        io.PaddedString(name);
        io.CountedItems(palettes, 21, [](auto& field, NamedPalette& p) { p.Fields(field); });
    }

    int32_t values[5] = {};  // carried unchanged
    std::string name;
    shell::List<NamedPalette> palettes;
};

// "ENVTXLIT": a width x height texture-lighting table, or the name of a file holding one.
class EnvironmentTextureLightingChunk final : public FieldChunk<EnvironmentTextureLightingChunk> {
public:
    static constexpr ChunkId kIdentifier{"ENVTXLIT"};
    // Flag bit 0: the chunk names a file instead of holding the table.
    static constexpr int32_t kNamesFileFlag = 1 << 0;
    // Flag bit 2: which of the two display kinds the table is for.
    static constexpr int32_t kDisplayKindFlag = 1 << 2;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(width);
        io.I32(height);
        for (int32_t& v : values) io.I32(v);
        io.I32(flags);
        if (flags & kNamesFileFlag) {
            io.PaddedString(fileName);
            return;
        }
        const int64_t bytes = TableBytes();
        if constexpr (IO::kReading) {
            if (bytes < 0 || bytes > kMaxTextureLightingTableBytes) {
                io.Fail();
                return;
            }
            // The table is taken only when the payload holds all of it; the rest is ignored.
            if (static_cast<uint64_t>(bytes) > io.Remaining()) {
                table.clear();
                io.Padding(io.Remaining());
                return;
            }
        }
        io.Bytes(table, static_cast<size_t>(bytes < 0 ? 0 : bytes));
    }

    int64_t TableBytes() const { return int64_t{width} * height; }
    // The table, when the chunk holds one of width x height bytes.
    bool HasTable() const {
        return !(flags & kNamesFileFlag) && TableBytes() > 0 &&
               table.size() == static_cast<size_t>(TableBytes());
    }

    int32_t width = 0;
    int32_t height = 0;
    int32_t values[5] = {};  // carried unchanged
    int32_t flags = 0;
    std::string fileName;        // with flag bit 0
    std::vector<uint8_t> table;  // without it; written as zeros when absent
};

// One twelve-int record of "TLTCONFG", carried unchanged.
struct TextureLightingConfigRecord {
    int32_t values[12] = {};

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : values) io.I32(v);
    }
};

// "TLTCONFG": the configuration of the texture-lighting tables; carried unchanged but for two rules.
class TextureLightingConfigChunk final : public FieldChunk<TextureLightingConfigChunk> {
public:
    static constexpr ChunkId kIdentifier{"TLTCONFG"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(valueA);
        io.I32(valueB);
        int32_t twoBits = mode & 3;
        io.I32(twoBits);
        io.I32(valueD);
        for (int32_t& v : values) io.I32(v);
        io.PaddedString(name);
        io.CountedItems(records, 48, [](auto& field, TextureLightingConfigRecord& r) { r.Fields(field); });
        if constexpr (IO::kReading) {
            // Only two bits are kept, and a B of 0 stands for 256.
            mode = twoBits & 3;
            if (valueB == 0) valueB = 256;
        }
    }

    int32_t valueA = 0;
    int32_t valueB = 256;
    int32_t mode = 0;  // the 2-bit value
    int32_t valueD = 0;
    int32_t values[3] = {};
    std::string name;
    shell::List<TextureLightingConfigRecord> records;
};

// "CLRLOOKP": a 32768-byte colour lookup table, or the name of a file holding one.
class ColourLookupChunk final : public FieldChunk<ColourLookupChunk> {
public:
    static constexpr ChunkId kIdentifier{"CLRLOOKP"};
    static constexpr int32_t kNamesFileFlag = 1 << 0;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(flags);
        for (int32_t& v : values) io.I32(v);
        if (flags & kNamesFileFlag) {
            io.PaddedString(fileName);
            return;
        }
        if constexpr (IO::kReading) {
            if (io.Remaining() < static_cast<size_t>(kColourLookupTableBytes)) {
                table.clear();
                io.Padding(io.Remaining());
                return;
            }
        }
        io.Bytes(table, kColourLookupTableBytes);
    }

    bool HasTable() const {
        return !(flags & kNamesFileFlag) && table.size() == static_cast<size_t>(kColourLookupTableBytes);
    }

    int32_t flags = 0;
    int32_t values[7] = {};  // carried unchanged
    std::string fileName;
    std::vector<uint8_t> table;  // written as zeros when absent
};

// Registers the six classes above (any parent).
void RegisterPaletteChunkClasses();

// What the level loader takes from a game mode (or from the environment data standing in for one).

// The first "ENVPALET" child, in file order, without flag bit 3 and of at most 256 entries; or null.
const EnvironmentPaletteChunk* SelectEnvironmentPalette(const ParentChunk& gameMode);

// The 256-entry display palette of 6-bit components.
using DisplayPalette = std::array<uint8_t, 768>;
// Copies the selected palette into `palette`, each byte shifted right by 2; entries the chunk does not
// have are left as they were. False, with `palette` untouched, when no palette qualifies.
bool LoadEnvironmentPalette(const ParentChunk& gameMode, DisplayPalette& palette);

// The first "ENVTXLIT" child whose display-kind bit (2) agrees with `forSecondDisplayKind` and that
// holds a table; or null.
const EnvironmentTextureLightingChunk* SelectTextureLighting(const ParentChunk& gameMode,
                                                             bool forSecondDisplayKind);

// The table of the game mode's "CLRLOOKP" (the last one); empty when the chunk or its table is missing.
std::span<const uint8_t> SelectColourLookupTable(const ParentChunk& gameMode);

}  // namespace kov::chunks
