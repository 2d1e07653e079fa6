// Images described by more than a file name. "MATCHIMG" lists pairs of image descriptions, so that the
// image path resolver can replace the description it built by another; "BMPMD5ID" records the MD5
// digest of a bitmap named in a bitmap-name list (chunks/bitmap_names.h), stamped with the entry's
// 20-bit value so that a stale digest is recognised. Both accept any parent.
//
// Also here: the chunk side of the image path resolver for level bitmap lists. Given an image name it
// walks the game mode's child-rif and shape lists, the external shape and sprite lists and the
// environment's own list in the resolver's order, and offers each description it makes, replaced
// through the match lists, to the caller, which turns it into a path.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chunks/bitmap_names.h"
#include "chunks/chunk.h"
#include "shell/core/list.h"

namespace kov::chunks {

class RifFileChunk;
class EnvironmentDataChunk;

// Kind flags of a description, as the resolver builds them.
inline constexpr int32_t kImageKindSprite = 1;         // a sprite's image
inline constexpr int32_t kImageKindRifName = 2;        // the rif name is given
inline constexpr int32_t kImageKindFixedPalette = 4;   // a fixed-palette image
inline constexpr int32_t kImageKindExternalShape = 8;  // an image of a shape taken from another file

// An image's description: kind flags, three names (empty when absent) and three ints.
struct ImageDescriptor {
    ImageDescriptor() = default;
    ImageDescriptor(int32_t kindFlags, std::string_view file, std::string_view rif = {},
                    std::string_view extra = {})
        : flags(kindFlags), fileName(file), rifName(rif), extraName(extra) {}

    int32_t flags = 0;
    std::string fileName;
    std::string rifName;  // or directory
    std::string extraName;
    int32_t values[3] = {};

    // Equal flags and each name equal ignoring letter case.
    bool Matches(const ImageDescriptor& other) const;

    // The file record: flags (only the low byte read), the three ints, the names as a string group.
    template <class IO>
    void Fields(IO& io) {
        io.I32(flags);
        if constexpr (IO::kReading) flags &= 0xFF;
        for (int32_t& v : values) io.I32(v);
        const size_t mark = io.Position();
        io.TerminatedString(fileName);
        io.TerminatedString(rifName);
        io.TerminatedString(extraName);
        io.PadFrom(mark);
    }
};

// One pair of a match list: three ints, the replacement, the image it replaces.
struct ImageMatchPair {
    int32_t values[3] = {};
    ImageDescriptor replacement;
    ImageDescriptor replaced;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : values) io.I32(v);
        replacement.Fields(io);
        replaced.Fields(io);
    }
};

// "MATCHIMG": A, B, flags (only the low byte read), then the counted pairs.
class ImageMatchChunk final : public FieldChunk<ImageMatchChunk> {
public:
    static constexpr ChunkId kIdentifier{"MATCHIMG"};
    // Flag bit 0: which of the environment's two match lists this is.
    static constexpr int32_t kFlagBit0 = 1 << 0;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(valueA);
        io.I32(valueB);
        io.I32(flags);
        if constexpr (IO::kReading) flags &= 0xFF;
        io.CountedItems(pairs, 52, [](auto& field, ImageMatchPair& p) { p.Fields(field); });
    }

    // The replacement of the first pair whose replaced image Matches `descriptor`; else `descriptor`.
    const ImageDescriptor& FindMatch(const ImageDescriptor& descriptor) const;

    shell::List<ImageMatchPair> pairs;
    int32_t flags = 0;
    int32_t valueA = 0;
    int32_t valueB = 0;
};

// "BMPMD5ID": the digest of one bitmap of a list, with the stamp it was stored under.
class BitmapMD5Chunk final : public FieldChunk<BitmapMD5Chunk> {
public:
    static constexpr ChunkId kIdentifier{"BMPMD5ID"};
    using FieldChunk::FieldChunk;

    // A digest for `entry`, appended to `parent`: flags 0, X 0, stamp = the entry's 20-bit value.
    BitmapMD5Chunk(ParentChunk* parent, const BitmapDigest& digest, const BitmapNameEntry& entry,
                   std::string_view rif, std::string_view shape);

    template <class IO>
    void Fields(IO& io) {
        io.I32(valueX);
        io.I32(flags);
        if constexpr (IO::kReading) flags &= 0xFF;
        io.U32(stamp);
        for (uint32_t& word : digest) io.U32(word);
        const size_t mark = io.Position();
        io.TerminatedString(fileName);
        io.TerminatedString(rifName);
        io.TerminatedString(shapeName);
        io.PadFrom(mark);
    }

    BitmapDigest digest{};
    std::string fileName;
    std::string rifName;
    std::string shapeName;
    int32_t flags = 0;  // bit 0 compared by the shape bitmap list
    uint32_t stamp = 0;
    int32_t valueX = 0;
};

// Registers the two classes above (any parent).
void RegisterImageMatchChunkClasses();

// ---- The level bitmap lists side of the image path resolver ----

// The last path component (after the last ':', '/' or '\') without its extension (from the last '.').
std::string ImageBaseName(std::string_view name);

// An image name's base name, and its directory part: the text before its first backslash, or before its
// first '/' when it has no backslash; absent when it has neither.
struct ImageNameParts {
    std::string baseName;
    std::optional<std::string> directory;
};
ImageNameParts SplitImageName(std::string_view imageName);

// The base name of the chunk's "RIFFNAME" child (the last one); "empty" without one.
std::string GetRifBaseName(const ParentChunk& chunk);

// Offered a description (already replaced through its match list); true ends the search.
using ImageDescriptorVisitor = std::function<bool(const ImageDescriptor&)>;

// Offers every description the file's bitmap lists give for `imageName`, in the resolver's order: the
// game mode named `gameModeName` (when set and not empty; its "RIFCHILD" lists, then its "SHBMPNAM"
// lists, replaced through the mode's last "MATCHIMG"), the external lists of the file's shapes
// ("SHPEXTFL") and sprites ("RSPRITES"), then, for a name without a directory part, the environment's
// "BMPNAMES" (both replaced through the environment's match lists). True when the visitor ended it.
// An external list without a "BMNAMEXT" sibling gains a zeroed one when asked for its flags.
bool ForEachLevelImageDescriptor(RifFileChunk& file, std::string_view imageName, const char* gameModeName,
                                 const ImageDescriptorVisitor& visit);

// The same search over lists found once: the external lists of the file's shapes and sprites and the
// environment's list, with the places of each base name in them, so that a run of names (a level's
// conversion looks up every texture) walks only the entries of the name asked for. Valid while the
// file's shapes, sprites, environment and those lists stay; the entries are read at each search.
class LevelImageIndex {
public:
    explicit LevelImageIndex(RifFileChunk& file);
    // With the file's environment data already found (or null when it has none).
    LevelImageIndex(RifFileChunk& file, EnvironmentDataChunk* environment);
    // Whether this is an index of that very tree (not of an earlier one at its address).
    bool Indexes(const RifFileChunk& file) const;
    // ForEachLevelImageDescriptor on the indexed file.
    bool ForEach(std::string_view imageName, const char* gameModeName, const ImageDescriptorVisitor& visit) const;

private:
    struct Holder {
        ExternalBitmapListChunk* list = nullptr;
        std::string rifBase;
    };
    struct Place {
        uint32_t holder = 0;
        const BitmapNameEntry* entry = nullptr;
    };
    const RifFileChunk* file_;
    uint64_t serial_;
    EnvironmentDataChunk* environment_ = nullptr;
    const ImageMatchChunk* listA_ = nullptr;  // the environment's last match list with flag bit 0
    const ImageMatchChunk* listB_ = nullptr;  // and its last other one
    std::string environmentBase_;
    std::vector<Holder> holders_;  // shapes then sprites, in file order
    BitmapNamesChunk* names_ = nullptr;
    // Lower-case base name: its entries in the holders' lists, and in the environment's list.
    std::unordered_map<std::string, std::vector<Place>> external_;
    std::unordered_map<std::string, std::vector<const BitmapNameEntry*>> environmentNames_;
};

}  // namespace kov::chunks
