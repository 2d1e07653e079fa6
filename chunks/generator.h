// NPC generators and placed NPCs ("KOVGENER", under the special-objects chunk), their extra data
// ("KOVGENEX" holding "KOVGENNM", "GENEXSET", "ALTLOCAT" and "KOVSTRAT") and the level-wide generator
// settings ("GLOGENDC", under the environment data chunk). Any parent.
//
// Names, extra data and settings are looked up when set-up asks; the defaults and the small rules
// set-up applies to these chunks are the plain functions at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"

namespace kov::chunks {

class AlternateLocationsChunk;
class GeneratorExtraChunk;
class GeneratorExtraSettingsChunk;

// "KOVGENER": a generator (type 0) or a placed NPC (types 1 to 10).
class GeneratorChunk final : public FieldChunk<GeneratorChunk> {
public:
    static constexpr ChunkId kIdentifier{"KOVGENER"};
    static constexpr uint32_t kInactiveFlag = 1u << 31;     // a generator starts inactive; handed to an NPC
    static constexpr uint32_t kStartPointFlag = 1u << 30;   // a network start point, never a generator
    static constexpr uint32_t kSettingsFlag = 1u << 27;     // the extra data holds "GENEXSET"
    static constexpr uint32_t kOwnRateFlag = 1u << 26;      // own rate and rate increase
    static constexpr uint32_t kOwnLimitFlag = 1u << 25;     // own limit of NPCs alive
    static constexpr uint32_t kMarineStartFlag = 1u << 11;  // start point of the marine
    static constexpr uint32_t kVraskStartFlag = 1u << 12;   // of the Vrask
    static constexpr uint32_t kZharkrinStartFlag = 1u << 13;  // of the Zharkrin
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        position.Fields(io);
        io.I32(facing);
        io.I32(type);
        io.U32(flags);
        for (uint8_t& b : bytes) io.U8(b);
        io.PaddedString(name);
    }

    // The low 12 bits of the facing word: an angle about the vertical axis, 4096 a turn.
    int32_t FacingAngle() const { return facing & 0xFFF; }

    // The strategy-block name: MakeLevelSBName of the first level name ("RIFFNAME" of the grandparent)
    // and this name; both words 0 when the grandparent has no "RIFFNAME".
    SBName ComputeUniqueName() const;
    // The first "KOVGENEX" sibling whose first "KOVGENNM" names this generator exactly; or null.
    GeneratorExtraChunk* FindExtraData() const;
    // With flag bit 27, the extra data's "GENEXSET"; otherwise (or without extra data) null.
    GeneratorExtraSettingsChunk* FindExtraSettings() const;
    // The extra data's "ALTLOCAT", or null.
    AlternateLocationsChunk* FindAlternateLocations() const;

    ChunkIntVector position;
    int32_t facing = 0;
    int32_t type = 0;
    uint32_t flags = 0;
    uint8_t bytes[4] = {};  // b0 to b3, their meaning depending on the type
    std::string name;
};

// "KOVGENEX": the extra data of one generator or placed NPC.
class GeneratorExtraChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"KOVGENEX"};

    explicit GeneratorExtraChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "KOVGENNM": the name of the generator the extra data belongs to.
class GeneratorExtraNameChunk final : public FieldChunk<GeneratorExtraNameChunk> {
public:
    static constexpr ChunkId kIdentifier{"KOVGENNM"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
    }

    std::string name;
};

// "GENEXSET": a generator's own rate, rate increase and limit, and its settings block (size word, then
// the fifteen spawn weights), held with at least 64 bytes.
class GeneratorExtraSettingsChunk final : public FieldChunk<GeneratorExtraSettingsChunk> {
public:
    static constexpr ChunkId kIdentifier{"GENEXSET"};
    static constexpr size_t kMinimumBlockBytes = 64;
    static constexpr int kSpawnWeightCount = 15;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(ownRate);
        io.I32(ownRateIncrease);
        io.U8(ownLimit);
        for (uint8_t& b : bytes) io.U8(b);
        io.I32(values[0]);
        io.I32(values[1]);
        if constexpr (IO::kReading) {
            ReadBlock(io);
        } else {
            io.Rest(block);
        }
    }

    // Word 0 of the block: its held size.
    int32_t BlockSize() const;
    // Spawn weight i (0 to 14): word i + 1 of the block.
    int32_t SpawnWeight(int i) const;

    int32_t ownRate = 0;          // hundredths of NPCs per minute, with flag bit 26
    int32_t ownRateIncrease = 0;  // added every 60 seconds, with flag bit 26
    uint8_t ownLimit = 0;         // NPCs alive, with flag bit 25
    uint8_t bytes[3] = {};        // carried unchanged
    int32_t values[2] = {};       // carried unchanged
    std::vector<uint8_t> block = DefaultBlock();  // at least 64 bytes

    // 64 zero bytes with the size word 64.
    static std::vector<uint8_t> DefaultBlock();

private:
    // A block whose size word is negative or runs past the payload is refused.
    void ReadBlock(FieldReader& io);
};

// "GLOGENDC": the level-wide generator settings, seven values.
class GlobalGeneratorDataChunk final : public FieldChunk<GlobalGeneratorDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"GLOGENDC"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : values) io.I32(v);
    }

    // 0 species, 1 largest number alive, 2 per minute, 3 increase a minute, 4 wave period in seconds;
    // 5 and 6 carried unchanged.
    int32_t values[7] = {};
};

// Registers the five classes above (any parent).
void RegisterGeneratorChunkClasses();

// ---- Defaults and rules of set-up ----

// Behaviour kinds set-up makes from generators and placed NPCs.
inline constexpr int32_t kVraskNPCKind = 4;
inline constexpr int32_t kVraskQueenKind = 5;
inline constexpr int32_t kFaceklemthKind = 6;
inline constexpr int32_t kZharkrinNPCKind = 7;
inline constexpr int32_t kKurvanthNPCKind = 8;
inline constexpr int32_t kMarineNPCKind = 9;
inline constexpr int32_t kAutoGunKind = 19;
inline constexpr int32_t kDormantZharkrinKind = 62;
inline constexpr int32_t kSentinelBotKind = 72;
// The placed-NPC type of a Sentinel: it stands as a Kurvanth does (b2 x 5 the idle limit in seconds, b3 the
// leash in AI modules), and only in single-player games.
inline constexpr int32_t kPlacedSentinelType = 10;

// The level-wide settings, with the chunk's defaults when there is none.
struct GlobalGeneratorSettings {
    int32_t generatedKind = kVraskNPCKind;  // VraskNPC for species 0, MarineNPC for 1
    int32_t largestAlive = 25;
    int32_t perMinute = 4;
    int32_t increasePerMinute = 2;
    int32_t wavePeriod = 60 << 16;  // 16.16 seconds
};
// Species values other than 0 and 1 are taken as 0 (Vrask); the three counts are held between 0 and
// 255 and the period between 0 and 32767 seconds.
GlobalGeneratorSettings GetGlobalGeneratorSettings(const GlobalGeneratorDataChunk* chunk);

// What set-up takes for a generator (type 0 without flag bit 30) besides its position and path.
struct GeneratorSettings {
    std::array<int32_t, GeneratorExtraSettingsChunk::kSpawnWeightCount> weights{};
    int32_t weightSum = 0;
    bool active = true;
    int32_t ownRate = 1;
    int32_t ownRateIncrease = 0;
    int32_t ownLimit = 0;
    int32_t flags = 0;  // bit 0 own rate and increase set; bit 1 own limit set
};
// With all weights 0, weight 11 becomes 1 when the level generates VraskNPC, else weight 0.
GeneratorSettings GetGeneratorSettings(const GeneratorChunk& generator, int32_t generatedKind);

// The behaviour kind set-up makes for a placed NPC of this type (VraskNPC for 1, 5 and 8, ...), or 0
// for a generator or an unknown type.
int32_t PlacedNPCKind(int32_t type, uint32_t flags);
// The body of a placed Vrask (type 1: 0, type 5: 1, type 8: 2), or -1 for other types.
int32_t PlacedVraskBody(int32_t type);
// Whether a placed NPC of this type is set up in a network game (types 1, 5 and 8 only).
bool IsPlacedNPCSetUpInNetworkGame(int32_t type);
// Whether flag bits 20, 21 and 22 leave the generator out at a difficulty (bit 22 covers 2 and 3).
bool IsLeftOutAtDifficulty(uint32_t flags, int32_t difficulty);
// Whether a start point (flag bit 30) serves a species: 0 marine (bit 11), 1 Zharkrin (bit 13), 2 Vrask
// (bit 12).
bool IsNetworkStartPointFor(uint32_t flags, int32_t species);

// The rounds of a placed auto gun: b3 + 256 x b2, and 2147483647 (unlimited) above 29999.
int32_t AutoGunRounds(uint8_t b2, uint8_t b3);
// The two values handed to a placed Kurvanth: b2 x 5 (20 when b2 is 0) and b3 (7 when 0).
std::array<int32_t, 2> KurvanthValues(uint8_t b2, uint8_t b3);
// A placed Zharkrin's two weapons from b1: bits 0-2 and 3-5, each code 0 to 3 as it is and 4 to 7 none
// (0); two equal codes make the second 0 when the first is 1, else 1.
std::array<int32_t, 2> ZharkrinWeapons(uint8_t b1);

}  // namespace kov::chunks
