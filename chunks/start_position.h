// The rest of a level's game description that is no object: the player's start ("KOVSTART"), recharge
// points ("KOVCABLE"), the versioned game settings ("KOVENVIR": sky colour, starting equipment; under
// the environment data itself), the stored decals ("KOVDECAL"), particle generators ("PARGENER" with
// "PARGENDA") and "Q4GENDAT", which nothing reads. All but "KOVENVIR" stand under the special-objects
// chunk. Any parent.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "shell/core/maths.h"

namespace kov::chunks {

class AlternateLocationsChunk;
class IndexedSoundChunk;
class ParticleGeneratorDataChunk;

// "KOVSTART": position, orientation (3x3, 16.16, row by row) and two values carried unchanged.
class StartPositionChunk final : public FieldChunk<StartPositionChunk> {
public:
    static constexpr ChunkId kIdentifier{"KOVSTART"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        position.Fields(io);
        for (int32_t& v : orientation) io.I32(v);
        io.I32(values[0]);
        io.I32(values[1]);
    }

    ChunkIntVector position;
    int32_t orientation[9] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    int32_t values[2] = {};
};

// The player's start as the loader takes it.
struct PlayerStart {
    ChunkIntVector position;  // scaled
    shell::Matrix3 orientation;
};
// The first "KOVSTART" of the environment's "SPECLOBJ", its position scaled; the origin and the
// identity without one (or without an environment).
PlayerStart GetPlayerStart(const ParentChunk* environment, double scale);

// "KOVCABLE": a recharge point.
class CableChunk final : public FieldChunk<CableChunk> {
public:
    static constexpr ChunkId kIdentifier{"KOVCABLE"};
    // Flag bit 0: the three values are replaced by 90.0, 90.0 and 1.0.
    static constexpr int32_t kDefaultValuesFlag = 1 << 0;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        position.Fields(io);
        sbName.Fields(io);
        for (int32_t& v : recharge) io.I32(v);
        io.I32(flags);
        for (int32_t& v : values) io.I32(v);
        io.PaddedString(name);
    }

    // The three recharge values set-up uses: as stored, or 5898240, 5898240, 65536 with flag bit 0.
    std::array<int32_t, 3> RechargeValues() const;

    ChunkIntVector position;
    SBName sbName;
    int32_t recharge[3] = {};  // the third is 16.16
    int32_t flags = 0;
    int32_t values[3] = {};  // carried unchanged
    std::string name;        // carried unchanged
};

// "KOVENVIR": the versioned block of game settings, held with at least 24 bytes.
class GameEnvironmentChunk final : public FieldChunk<GameEnvironmentChunk> {
public:
    static constexpr ChunkId kIdentifier{"KOVENVIR"};
    static constexpr size_t kMinimumBlockBytes = 24;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.Rest(block);
        if constexpr (IO::kReading) Upgrade();
    }

    int32_t Word(size_t index) const;
    void SetWord(size_t index, int32_t value);
    int32_t SkyRed() const { return Word(1); }
    int32_t SkyGreen() const { return Word(2); }
    int32_t SkyBlue() const { return Word(3); }
    int32_t Flags() const { return Word(4); }
    int32_t StartingAmount() const { return Word(5); }

    // The default block: size 24, sky 200, 200, 200, flags 0x17, amount 30.
    static std::vector<uint8_t> DefaultBlock();

    std::vector<uint8_t> block = DefaultBlock();

private:
    // Older blocks lack the later fields: they get their defaults, and the size word the held size.
    void Upgrade();
};

// The environment's "KOVENVIR" (the last one); a new one with the default block appended to it when
// there is none.
GameEnvironmentChunk& FindOrCreateGameEnvironmentChunk(ParentChunk& environment);

// What the loader applies from the block.
struct GameEnvironmentSettings {
    int32_t skyRed = 200;
    int32_t skyGreen = 200;
    int32_t skyBlue = 200;
    bool skyStars = false;      // flag bit 6
    int32_t startKitFlags = 0;  // flag bits 5, 0, 1, 2, 4, 3 as bits 0 to 5
    int32_t startingAmount = 30;
};
GameEnvironmentSettings GetGameEnvironmentSettings(const GameEnvironmentChunk& chunk);

// One 60-byte decal record.
struct DecalRecord {
    int32_t kind = 0;
    ChunkIntVector corners[4];
    int32_t value = 0;
    int32_t moduleObjectIndex = -1;  // object index of the module the decal belongs to
};

// Decal chunks with more records than this are refused (kept raw): each record takes at least a 60-byte
// slot however short the file made it.
inline constexpr int32_t kMaxDecalRecords = 1 << 16;

// "KOVDECAL": the level's stored decals: count, record size, records, each held in a slot of at least
// 60 bytes.
class DecalChunk final : public FieldChunk<DecalChunk> {
public:
    static constexpr ChunkId kIdentifier{"KOVDECAL"};
    static constexpr int32_t kRecordBytes = 60;
    using FieldChunk::FieldChunk;

    // An empty decal chunk of `count` zeroed 60-byte records, for saving a level's decals.
    DecalChunk(ParentChunk* parent, int32_t count);

    template <class IO>
    void Fields(IO& io) {
        io.I32(count);
        io.I32(slotBytes);
        if constexpr (IO::kReading) {
            ReadRecords(io);
        } else {
            io.Bytes(slots, static_cast<size_t>(SlotTableBytes()));
        }
    }

    // The records, decoded: only when the slots are 60 bytes; with larger records none.
    std::vector<DecalRecord> Records() const;
    // Writes record i (a no-op outside the table or with slots other than 60 bytes).
    void SetRecord(int32_t index, const DecalRecord& record);

    int32_t count = 0;
    int32_t slotBytes = kRecordBytes;
    std::vector<uint8_t> slots;

private:
    int64_t SlotTableBytes() const;
    void ReadRecords(FieldReader& io);
};

// "PARGENER": a particle generator with its "PARGENDA", "ALTLOCAT" and "INDSOUND".
class ParticleGeneratorChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"PARGENER"};

    explicit ParticleGeneratorChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // The last child of each identifier, or null.
    ParticleGeneratorDataChunk* FindData() const;
    AlternateLocationsChunk* FindAlternateLocations() const;
    IndexedSoundChunk* FindSound() const;
};

// What set-up makes of a particle generator's data.
struct ParticleGeneratorSettings {
    int32_t rate = 0;         // 16.16
    int32_t fixedValue = 0;   // the value at offset 10, / 100 in 16.16
    int32_t scaledValue = 0;  // the value at offset 12, unsigned, x 10
    int32_t flags = 0;        // bit 0: the data's flag bit 0 was clear
};

// "PARGENDA": the particle generator's data.
class ParticleGeneratorDataChunk final : public FieldChunk<ParticleGeneratorDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"PARGENDA"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(mode);
        io.I32(flags);
        io.I16(rateValue);
        io.I16(value10);
        io.I16(value12);
        io.U16(period);
        io.I32(values[0]);
        io.I32(values[1]);
        sbName.Fields(io);
        io.I32(handed[0]);
        io.I32(handed[1]);
        position.Fields(io);
        for (float& q : orientation) io.F32(q);
        io.PaddedString(name);
    }

    // Mode 0: the rate value x 65536 / 10; other modes 65536 / the period (at least 1).
    ParticleGeneratorSettings Settings() const;

    int32_t mode = 0;
    int32_t flags = 0;
    int16_t rateValue = 0;
    int16_t value10 = 0;
    int16_t value12 = 0;
    uint16_t period = 0;
    int32_t values[2] = {};  // carried unchanged
    SBName sbName;
    int32_t handed[2] = {};  // handed to the generator
    ChunkIntVector position;
    float orientation[4] = {};  // x, y, z, w
    std::string name;
};

// "Q4GENDAT": two values and a counted array; read by nothing.
class GeneratorIntArrayChunk final : public FieldChunk<GeneratorIntArrayChunk> {
public:
    static constexpr ChunkId kIdentifier{"Q4GENDAT"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(values[0]);
        io.I32(values[1]);
        io.CountedItems(array, 4, [](auto& field, int32_t& v) { field.I32(v); });
    }

    int32_t values[2] = {};
    std::vector<int32_t> array;
};

// Registers the seven classes above (any parent).
void RegisterStartPositionChunkClasses();

}  // namespace kov::chunks
