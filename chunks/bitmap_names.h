// Bitmap-name lists: every image a level, a shape or a sprite uses is named in one, with its load flags
// and the bitmap index by which polygons and sprites refer to it. The environment's list ("BMPNAMES"),
// the list of a shape taken from another rif ("BMPLSTST") and the list of one shape ("SHBMPNAM") share
// the base BitmapNameListChunk, which adds a version, extension data and per-bitmap MD5 digests
// ("BMPMD5ID", chunks/image_match.h). The environment and external lists keep their version and
// extension data in sibling chunks ("BMNAMVER", "BMNAMEXT"); the shape list holds both itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunk.h"
#include "shell/core/list.h"

namespace kov::chunks {

class BitmapMD5Chunk;
class BitmapNamesVersionChunk;

// An MD5 digest as four 32-bit words.
using BitmapDigest = std::array<uint32_t, 4>;

// Bitmap indices above this are not given image-table slots: polygons name bitmaps in 15 bits, and a
// table sized by a hostile index would exhaust memory.
inline constexpr int32_t kMaxBitmapIndex = 0xFFFF;

// One image of a list.
struct BitmapNameEntry {
    // Flag 0x800: the level loader does not load the image.
    static constexpr int32_t kNotLoadedFlag = 0x800;
    // Flag bit 24 (external lists): the name is a complete path, used unchanged.
    static constexpr int32_t kFullPathFlag = 1 << 24;
    // Flag bit 6: read by the image path resolver.
    static constexpr int32_t kFlagBit6 = 1 << 6;

    BitmapNameEntry() = default;
    // From a name alone: flags 268, index 0, packed values 0, further ints 6 and 0.
    explicit BitmapNameEntry(std::string_view name) : fileName(name), flags(268), value1(6) {}

    std::string fileName;
    int32_t flags = 0;
    int32_t index = 0;
    uint32_t value20 = 0;
    uint32_t value12 = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;

    template <class IO>
    void Fields(IO& io) {
        io.I32(flags);
        io.I32(index);
        uint32_t packed = (value12 << 20) | (value20 & 0xFFFFFu);
        io.U32(packed);
        if constexpr (IO::kReading) {
            value20 = packed & 0xFFFFFu;
            value12 = packed >> 20;
        }
        io.I32(value1);
        io.I32(value2);
        io.PaddedString(fileName);
    }
};

// The extension data of a list: flags (only the low byte kept) and twelve ints.
struct BitmapNameExtension {
    // Bit 1 of the flags: read by the image resolver and the shape list's digests.
    static constexpr int32_t kFlagBit1 = 1 << 1;

    int32_t flags = 0;
    int32_t values[12] = {};

    template <class IO>
    void Fields(IO& io) {
        io.I32(flags);
        if constexpr (IO::kReading) flags &= 0xFF;
        for (int32_t& v : values) io.I32(v);
    }
};

// The base of the three lists.
class BitmapNameListChunk : public Chunk {
public:
    BitmapNameListChunk(ParentChunk* parent, ChunkId identifier) : Chunk(parent, identifier) {}

    // The version: the parent's "BMNAMVER" (0 without one). Surplus "BMNAMVER" siblings are removed
    // first (see TrimVersionChunks).
    virtual int32_t GetVersion();
    // Stores the version in the parent's "BMNAMVER", appending one when there is none.
    virtual void SetVersion(int32_t version);
    // Adds 1 to that version (a new "BMNAMVER" starts at 1).
    virtual void IncrementVersion();
    // The data of the parent's first "BMNAMEXT", appending a zeroed one when there is none; null
    // without a parent.
    virtual BitmapNameExtension* GetExtension();

    // The stored digest of an entry, when its chunk's stamp is the entry's 20-bit value.
    virtual const BitmapDigest* GetBitmapMD5(const BitmapNameEntry& entry);
    // Overwrites the digest of a chunk with the entry's stamp, or replaces a chunk with another stamp.
    virtual void SetBitmapMD5(const BitmapNameEntry& entry, const BitmapDigest& digest);
    // Destroys the digest chunk of a name, if any.
    virtual void RemoveBitmapMD5(std::string_view name);
    // The first "BMPMD5ID" sibling that belongs to this list and names `name` (letter case counts).
    virtual BitmapMD5Chunk* FindMD5Chunk(std::string_view name) = 0;
    // A new "BMPMD5ID" under the list's parent for the entry; null without a parent.
    virtual BitmapMD5Chunk* CreateMD5Chunk(const BitmapNameEntry& entry, const BitmapDigest& digest) = 0;

    // The largest index read (0 for an empty list).
    int32_t highestIndex = 0;
    shell::List<BitmapNameEntry> entries;

protected:
    // The list part: the count word (entry count in bits 0-15, a version in bits 16-31 when read) and
    // the entries. Bits 16-31 are always written 0; at most 65535 entries can be written.
    template <class IO>
    void ListFields(IO& io) {
        uint32_t countWord = static_cast<uint32_t>(entries.Count() > 0xFFFF ? 0xFFFF : entries.Count());
        io.U32(countWord);
        if constexpr (IO::kReading) {
            readVersion_ = static_cast<int32_t>(countWord >> 16);
            io.Items(entries, countWord & 0xFFFFu, 24,
                     [](auto& field, BitmapNameEntry& e) { e.Fields(field); });
            highestIndex = 0;
            for (const BitmapNameEntry& e : entries)
                if (e.index > highestIndex) highestIndex = e.index;
        } else {
            int32_t written = 0;
            for (BitmapNameEntry& e : entries) {
                if (written++ == 0xFFFF) break;
                e.Fields(io);
            }
        }
    }
    // After reading: a version carried in the count word moves to the parent's "BMNAMVER" (the base
    // SetVersion, also for the shape list).
    PayloadStatus FinishListRead();
    // The parent's "BMNAMVER" children, reduced to one: while there are two or more, the last is
    // destroyed when the first holds the greater version, else the first.
    BitmapNamesVersionChunk* TrimVersionChunks();

private:
    int32_t readVersion_ = 0;
};

// "BMPNAMES": the environment's bitmap list.
class BitmapNamesChunk final : public FieldChunk<BitmapNamesChunk, BitmapNameListChunk> {
public:
    static constexpr ChunkId kIdentifier{"BMPNAMES"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        ListFields(io);
    }
    PayloadStatus AfterRead() { return FinishListRead(); }

    // Digests with no rif and no shape name.
    BitmapMD5Chunk* FindMD5Chunk(std::string_view name) override;
    BitmapMD5Chunk* CreateMD5Chunk(const BitmapNameEntry& entry, const BitmapDigest& digest) override;
};

// "BMPLSTST": the bitmap list of a shape or sprite taken from another rif (beside its "RIFFNAME").
class ExternalBitmapListChunk final : public FieldChunk<ExternalBitmapListChunk, BitmapNameListChunk> {
public:
    static constexpr ChunkId kIdentifier{"BMPLSTST"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        ListFields(io);
    }
    PayloadStatus AfterRead() { return FinishListRead(); }

    // Digests whose rif name is the parent's "RIFFNAME" name and whose shape name is empty.
    BitmapMD5Chunk* FindMD5Chunk(std::string_view name) override;
    BitmapMD5Chunk* CreateMD5Chunk(const BitmapNameEntry& entry, const BitmapDigest& digest) override;

    // The parent's "RIFFNAME" name; empty without one.
    std::string RifName() const;
};

// "SHBMPNAM": the bitmap list of one shape, with its rif and shape names, extension data and version.
class ShapeBitmapNamesChunk final : public FieldChunk<ShapeBitmapNamesChunk, BitmapNameListChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHBMPNAM"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        ListFields(io);
        const size_t mark = io.Position();
        io.TerminatedString(rifName);
        io.TerminatedString(shapeName);
        io.PadFrom(mark);
        // The extension flags, the version, then the twelve extension ints.
        io.I32(extension.flags);
        if constexpr (IO::kReading) extension.flags &= 0xFF;
        io.I32(version);
        for (int32_t& v : extension.values) io.I32(v);
    }
    PayloadStatus AfterRead() { return FinishListRead(); }

    int32_t GetVersion() override { return version; }
    void SetVersion(int32_t v) override { version = v; }
    void IncrementVersion() override { version = NextVersion(version); }
    BitmapNameExtension* GetExtension() override { return &extension; }

    // Digests with this list's rif and shape names whose flag bit 0 is bit 1 of the extension flags.
    BitmapMD5Chunk* FindMD5Chunk(std::string_view name) override;
    BitmapMD5Chunk* CreateMD5Chunk(const BitmapNameEntry& entry, const BitmapDigest& digest) override;

    std::string rifName;
    std::string shapeName;
    BitmapNameExtension extension;
    int32_t version = 0;
};

// "BMNAMVER": the version of the sibling list.
class BitmapNamesVersionChunk final : public FieldChunk<BitmapNamesVersionChunk> {
public:
    static constexpr ChunkId kIdentifier{"BMNAMVER"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(version);
    }

    int32_t version = 0;
};

// "BMNAMEXT": the extension data of the sibling list; 64 bytes.
class BitmapNamesExtensionChunk final : public FieldChunk<BitmapNamesExtensionChunk> {
public:
    static constexpr ChunkId kIdentifier{"BMNAMEXT"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        data.Fields(io);
    }

    BitmapNameExtension data;
};

// Registers the five classes above (any parent).
void RegisterBitmapNameChunkClasses();

// What the level loader does with a list.

// The image table of a list: (highest index + 1) image numbers, all -1 but those of the entries without
// flag 0x800, which `load` is asked for in list order (a result of -1 stays -1). Entries whose index is
// negative or above kMaxBitmapIndex get no slot and are not loaded.
std::vector<int32_t> BuildBitmapImageTable(const BitmapNameListChunk& list,
                                           const std::function<int32_t(const BitmapNameEntry&)>& load);

// The path under which an entry of an external list is loaded: the entry's name alone with flag bit 24,
// else the other rif's name, a backslash and the entry's name.
std::string ExternalBitmapImagePath(std::string_view rifName, const BitmapNameEntry& entry);

}  // namespace kov::chunks
