// Game modes of an environment: each "GAMEMODE" is a parent with its header ("GMODHEAD"), its own colour
// chunks (chunks/palette.h), "RIFCHILD" chunks naming the child rifs whose bitmaps the mode uses, and
// image match lists ("MATCHIMG", chunks/image_match.h). All classes accept any parent.
//
// The level loader selects the mode whose header name equals the current game-mode name, ignoring
// case, and takes its colour data; without a name (or without a matching mode) the environment data
// chunk itself stands in. The image path resolver searches the mode's "RIFCHILD" lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chunks/chunk.h"
#include "shell/core/list.h"

namespace kov::chunks {

class GameModeHeaderChunk;

// "GAMEMODE".
class GameModeChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"GAMEMODE"};

    explicit GameModeChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // The header child (the last one read or made); null when the mode has none.
    GameModeHeaderChunk* Header() const { return header_; }
    // The chunk the mode was read under (the environment data chunk).
    ParentChunk* Owner() const { return Parent(); }
    // The header's mode name; null without a header.
    const std::string* ModeName() const;

protected:
    void ChildUnlinked(Chunk* child) override;

private:
    friend class GameModeHeaderChunk;
    GameModeHeaderChunk* header_ = nullptr;
};

// "GMODHEAD": int A, three ints, int E, then a string group: the mode name, further names and an
// empty string, padded to a multiple of 4.
class GameModeHeaderChunk final : public FieldChunk<GameModeHeaderChunk> {
public:
    static constexpr ChunkId kIdentifier{"GMODHEAD"};

    // Records itself as its parent's header.
    explicit GameModeHeaderChunk(ParentChunk* parent);

    template <class IO>
    void Fields(IO& io) {
        io.I32(valueA);
        for (int32_t& v : values) io.I32(v);
        io.I32(valueE);
        const size_t mark = io.Position();
        io.TerminatedString(modeName);
        if constexpr (IO::kReading) {
            furtherNames.Clear();
            // The group ends at its empty string, or at the end of the payload.
            while (io.Ok() && io.Remaining() > 0) {
                std::string name;
                io.TerminatedString(name);
                if (name.empty()) break;
                furtherNames.AddEntry(name);
            }
        } else {
            // An empty further name would end the group early: it is left out.
            for (const std::string& name : furtherNames)
                if (!name.empty()) io.TerminatedString(name);
            io.TerminatedString(std::string());
        }
        io.PadFrom(mark);
    }

    int32_t valueA = 0;
    std::string modeName;
    shell::List<std::string> furtherNames;
    int32_t values[3] = {};
    int32_t valueE = 0;
};

// One bitmap of a "RIFCHILD": flags, a packed word of a 20-bit and a 12-bit value, the file name.
struct RifChildBitmap {
    // Flag bit 6, read by the image resolver.
    static constexpr int32_t kFlagBit6 = 1 << 6;

    std::string fileName;
    int32_t flags = 0;
    uint32_t value20 = 0;
    uint32_t value12 = 0;

    template <class IO>
    void Fields(IO& io) {
        io.I32(flags);
        uint32_t packed = (value12 << 20) | (value20 & 0xFFFFFu);
        io.U32(packed);
        if constexpr (IO::kReading) {
            value20 = packed & 0xFFFFFu;
            value12 = packed >> 20;
        }
        io.PaddedString(fileName);
    }
};

// "RIFCHILD": a child rif whose bitmaps the game mode uses.
class RifChildChunk final : public FieldChunk<RifChildChunk> {
public:
    static constexpr ChunkId kIdentifier{"RIFCHILD"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(valueA);
        io.I32(valueB);
        io.I32(valueC);
        io.PaddedString(rifName);
        io.I32(valueD);
        io.PaddedString(secondName);
        io.CountedItems(bitmaps, 12, [](auto& field, RifChildBitmap& b) { b.Fields(field); });
    }

    // The game mode the chunk belongs to (its parent when that is one).
    GameModeChunk* Owner() const { return dynamic_cast<GameModeChunk*>(Parent()); }

    // Whether the resolver searches this child for an image name with that directory part: every child
    // when there is none, the children of that rif name (ignoring case), and, for an empty part, also
    // the children without a second name.
    bool IsSearchedFor(std::optional<std::string_view> directory) const;

    int32_t valueD = 0;
    std::string secondName;
    std::string rifName;
    shell::List<RifChildBitmap> bitmaps;
    int32_t valueC = 0;
    int32_t valueA = 0;
    int32_t valueB = 0;
};

// Registers the three classes above (any parent).
void RegisterGameModeChunkClasses();

// The first "GAMEMODE" child of `environment`, in file order, whose header's mode name equals `name`
// ignoring case; a mode without a header never matches. Null when none does.
GameModeChunk* FindGameMode(const ParentChunk& environment, std::string_view name);

// The chunk whose colour data the level uses: the mode named `gameModeName` when there is one, else the
// environment data chunk itself (also when no name is set). Null without an environment.
ParentChunk* SelectGameModeChunk(ParentChunk* environment, const char* gameModeName);

}  // namespace kov::chunks
