/*
 * Turns the level's stored game data into the values set-up works with: the player's start,
 * recharge values, game settings, decals and particle rates. The settings and decals stay as raw
 * bytes, read and written through two bounds-checked word helpers. Both are brought to a minimum
 * size while reading, the settings block by Upgrade and each decal by ReadRecords, so the later
 * accessors can use fixed offsets. Since the sizes are adjusted then, a chunk may be written back
 * longer than it was read.
 */
#include "chunks/start_position.h"

#include <algorithm>
#include <cstring>

#include "chunks/environment.h"
#include "chunks/object.h"
#include "chunks/registry.h"
#include "chunks/sound.h"

namespace kov::chunks {
namespace {

int32_t WordAt(std::span<const uint8_t> bytes, size_t offset) {
    int32_t v = 0;
    // The copy works at any alignment. A word that does not fit entirely reads as 0, which is how
    // Upgrade sees an empty block as stating size 0.
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void SetWordAt(std::span<uint8_t> bytes, size_t offset, int32_t v) {
    if (offset + 4 <= bytes.size()) std::memcpy(bytes.data() + offset, &v, 4);
}

}  // namespace

// ---- Start position ----

PlayerStart GetPlayerStart(const ParentChunk* environment, double scale) {
    PlayerStart start;
    // Set before the lookups, so the early return below already carries the identity.
    start.orientation.m11 = start.orientation.m22 = start.orientation.m33 = shell::kFixedOne;
    const SpecialObjectsChunk* special = environment ? environment->FindChild<SpecialObjectsChunk>() : nullptr;
    // The first start position counts here, whereas FindChild takes the last match.
    const StartPositionChunk* chunk = special ? special->FindFirstChild<StartPositionChunk>() : nullptr;
    if (!chunk) return start;
    start.position = ScaleChunkIntVector(chunk->position, scale);
    const int32_t* m = chunk->orientation;
    start.orientation = {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]};
    return start;
}

// ---- Recharge point ----

std::array<int32_t, 3> CableChunk::RechargeValues() const {
    if (flags & kDefaultValuesFlag) return {90 << 16, 90 << 16, 1 << 16};
    return {recharge[0], recharge[1], recharge[2]};
}

// ---- Game environment ----

std::vector<uint8_t> GameEnvironmentChunk::DefaultBlock() {
    std::vector<uint8_t> block(kMinimumBlockBytes, 0);
    SetWordAt(block, 0, static_cast<int32_t>(kMinimumBlockBytes));
    for (size_t word : {1, 2, 3}) SetWordAt(block, 4 * word, 200);
    SetWordAt(block, 16, 0x17);
    SetWordAt(block, 20, 30);
    return block;
}

// Goes by the size the block states, not the bytes it holds. A 16-byte block stating 16 keeps its
// sky colour, gains flags 0x17 and amount 30, and ends up stating 24.
void GameEnvironmentChunk::Upgrade() {
    // Must be read before word 0 is overwritten at the end.
    const int32_t stated = WordAt(block, 0);
    // Grown first, because SetWord silently drops a word beyond the end. Longer blocks keep their
    // extra bytes.
    if (block.size() < kMinimumBlockBytes) block.resize(kMinimumBlockBytes, 0);
    if (stated < 16)
        for (size_t word : {1, 2, 3}) SetWord(word, 200);
    if (stated < 24) {
        SetWord(4, 0x17);
        SetWord(5, 30);
    }
    SetWord(0, static_cast<int32_t>(std::min<size_t>(block.size(), INT32_MAX)));
}

int32_t GameEnvironmentChunk::Word(size_t index) const {
    return WordAt(block, 4 * index);
}

void GameEnvironmentChunk::SetWord(size_t index, int32_t value) {
    SetWordAt(block, 4 * index, value);
}

GameEnvironmentChunk& FindOrCreateGameEnvironmentChunk(ParentChunk& environment) {
    if (GameEnvironmentChunk* chunk = environment.FindChild<GameEnvironmentChunk>()) return *chunk;
    return *new GameEnvironmentChunk(&environment);
}

GameEnvironmentSettings GetGameEnvironmentSettings(const GameEnvironmentChunk& chunk) {
    GameEnvironmentSettings settings;
    settings.skyRed = chunk.SkyRed();
    settings.skyGreen = chunk.SkyGreen();
    settings.skyBlue = chunk.SkyBlue();
    const int32_t flags = chunk.Flags();
    settings.skyStars = (flags & (1 << 6)) != 0;
    // Bits 0 to 5 of the start kit come from flag bits 5, 0, 1, 2, 4 and 3.
    static constexpr int kFromBit[6] = {5, 0, 1, 2, 4, 3};
    // The default flags 0x17 (bits 0, 1, 2 and 4) become start kit bits 1, 2, 3 and 4, which is
    // 0x1E.
    for (int bit = 0; bit < 6; ++bit)
        if (flags & (1 << kFromBit[bit])) settings.startKitFlags |= 1 << bit;
    settings.startingAmount = chunk.StartingAmount();
    return settings;
}

// ---- Decals ----

DecalChunk::DecalChunk(ParentChunk* parent, int32_t records) : FieldChunk(parent) {
    // The slot size keeps its initial 60, matching the table made here. A zeroed record decodes
    // with module object index 0, not the -1 of a new DecalRecord, until SetRecord fills it.
    count = std::clamp(records, 0, kMaxDecalRecords);
    slots.assign(static_cast<size_t>(count) * kRecordBytes, 0);
}

int64_t DecalChunk::SlotTableBytes() const {
    if (count < 0 || slotBytes < 0) return 0;
    return int64_t{count} * slotBytes;
}

void DecalChunk::ReadRecords(FieldReader& io) {
    // Checked before anything is allocated. The count limit matters even when the bytes fit:
    // records of size 0 need no input, yet each takes a 60-byte slot.
    if (!io.Ok() || count < 0 || slotBytes < 0 || count > kMaxDecalRecords ||
        static_cast<uint64_t>(int64_t{count} * slotBytes) > io.Remaining()) {
        io.Fail();
        return;
    }
    const size_t recordBytes = static_cast<size_t>(slotBytes);
    // Short records are widened and longer ones keep their size: three 40-byte records take 120
    // bytes of input and fill 180, each ending in 20 zeros.
    const size_t slot = std::max(recordBytes, static_cast<size_t>(kRecordBytes));
    slots.assign(static_cast<size_t>(count) * slot, 0);
    std::vector<uint8_t> record;
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        io.Bytes(record, recordBytes);
        std::copy(record.begin(), record.end(), slots.begin() + static_cast<std::ptrdiff_t>(i * slot));
    }
    // From here on this is the held slot size, which the writer multiplies by the count; it has to
    // match the layout of the slots.
    slotBytes = static_cast<int32_t>(slot);
}

std::vector<DecalRecord> DecalChunk::Records() const {
    std::vector<DecalRecord> records;
    if (slotBytes != kRecordBytes || count <= 0) return records;
    // Count and slots are both public, so only records wholly present in the bytes are decoded.
    const size_t available = std::min(static_cast<size_t>(count), slots.size() / kRecordBytes);
    records.resize(available);
    for (size_t i = 0; i < available; ++i) {
        std::span<const uint8_t> bytes(slots.data() + i * kRecordBytes, kRecordBytes);
        DecalRecord& r = records[i];
        r.kind = WordAt(bytes, 0);
        for (size_t c = 0; c < 4; ++c) {
            // Corners follow the kind word at 12 bytes each, so the last one occupies offsets 40
            // to 51, just before the value at 52. SetRecord must use the same offsets.
            r.corners[c] = {WordAt(bytes, 4 + 12 * c), WordAt(bytes, 8 + 12 * c), WordAt(bytes, 12 + 12 * c)};
        }
        r.value = WordAt(bytes, 52);
        r.moduleObjectIndex = WordAt(bytes, 56);
    }
    return records;
}

void DecalChunk::SetRecord(int32_t index, const DecalRecord& record) {
    if (slotBytes != kRecordBytes || index < 0 || index >= count) return;
    const size_t offset = static_cast<size_t>(index) * kRecordBytes;
    if (offset + kRecordBytes > slots.size()) return;
    std::span<uint8_t> bytes(slots.data() + offset, kRecordBytes);
    SetWordAt(bytes, 0, record.kind);
    for (size_t c = 0; c < 4; ++c) {
        SetWordAt(bytes, 4 + 12 * c, record.corners[c].x);
        SetWordAt(bytes, 8 + 12 * c, record.corners[c].y);
        SetWordAt(bytes, 12 + 12 * c, record.corners[c].z);
    }
    SetWordAt(bytes, 52, record.value);
    SetWordAt(bytes, 56, record.moduleObjectIndex);
}

// ---- Particle generators ----

ParticleGeneratorDataChunk* ParticleGeneratorChunk::FindData() const {
    return FindChild<ParticleGeneratorDataChunk>();
}

AlternateLocationsChunk* ParticleGeneratorChunk::FindAlternateLocations() const {
    return FindChild<AlternateLocationsChunk>();
}

IndexedSoundChunk* ParticleGeneratorChunk::FindSound() const {
    return FindChild<IndexedSoundChunk>();
}

ParticleGeneratorSettings ParticleGeneratorDataChunk::Settings() const {
    ParticleGeneratorSettings settings;
    if (mode != 0) {
        // A period of 4 gives 16384, or 0.25 in 16.16; a period of 0 counts as 1, which avoids
        // dividing by zero.
        settings.rate = 65536 / std::max<int32_t>(period, 1);
    } else {
        // The stored rate is in tenths: 25 gives 163840, or 2.5.
        settings.rate = static_cast<int32_t>(int64_t{rateValue} * 65536 / 10);
    }
    settings.fixedValue = static_cast<int32_t>(int64_t{value10} * 65536 / 100);
    // Going through the unsigned type keeps large values positive: a stored -1 counts as 65535 and
    // gives 655350.
    settings.scaledValue = static_cast<int32_t>(static_cast<uint16_t>(value12)) * 10;
    // The sense is inverted: a set bit 0 in the data gives 0 here, and the data's other flag bits
    // are not passed on.
    settings.flags = (flags & 1) ? 0 : 1;
    return settings;
}

void RegisterStartPositionChunkClasses() {
    RegisterChunkClass<StartPositionChunk>();
    RegisterChunkClass<CableChunk>();
    RegisterChunkClass<GameEnvironmentChunk>();
    RegisterChunkClass<DecalChunk>();
    RegisterChunkClass<ParticleGeneratorChunk>();
    RegisterChunkClass<ParticleGeneratorDataChunk>();
    RegisterChunkClass<GeneratorIntArrayChunk>();
}

}  // namespace kov::chunks
