/*
 * Links generators to their extra data and turns stored chunk values into settings and kinds. A
 * generator finds its extra data among its siblings by name, and the settings block held there
 * supplies the spawn weights that are combined with the generator's own flags. The remaining
 * functions are stateless rules that decode placed types, flag bits and packed bytes, with a fixed
 * result for unknown codes.
 */
#include "chunks/generator.h"

#include <algorithm>
#include <cstring>

#include "chunks/object.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"

namespace kov::chunks {
namespace {

// Copies the bytes because the offset need not be aligned for an int32_t. A word that doesn't fit
// wholly inside the vector reads as 0.
int32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t v = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A word that doesn't fit is dropped; the vector is never grown.
void SetWordAt(std::vector<uint8_t>& bytes, size_t offset, int32_t v) {
    if (offset + 4 <= bytes.size()) std::memcpy(bytes.data() + offset, &v, 4);
}

}  // namespace

// ---- GeneratorChunk ----

SBName GeneratorChunk::ComputeUniqueName() const {
    const ParentChunk* parent = Parent();
    const ParentChunk* grandparent = parent ? parent->Parent() : nullptr;
    const RifNameChunk* levelName = grandparent ? grandparent->FindFirstChild<RifNameChunk>() : nullptr;
    return levelName ? MakeLevelSBName(levelName->name, name) : SBName{};
}

GeneratorExtraChunk* GeneratorChunk::FindExtraData() const {
    const ParentChunk* parent = Parent();
    if (!parent) return nullptr;
    for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(GeneratorExtraChunk::kIdentifier)) continue;
        auto* extra = dynamic_cast<GeneratorExtraChunk*>(c);
        const GeneratorExtraNameChunk* extraName =
            extra ? extra->FindFirstChild<GeneratorExtraNameChunk>() : nullptr;
        // The name match is exact, case included, and the first matching sibling wins. Extra data
        // without a name chunk is passed over.
        if (extraName && extraName->name == name) return extra;
    }
    return nullptr;
}

GeneratorExtraSettingsChunk* GeneratorChunk::FindExtraSettings() const {
    // Without this flag the settings are ignored even when the extra data holds them; alternate
    // locations have no such condition.
    if (!(flags & kSettingsFlag)) return nullptr;
    const GeneratorExtraChunk* extra = FindExtraData();
    return extra ? extra->FindChild<GeneratorExtraSettingsChunk>() : nullptr;
}

AlternateLocationsChunk* GeneratorChunk::FindAlternateLocations() const {
    const GeneratorExtraChunk* extra = FindExtraData();
    return extra ? extra->FindChild<AlternateLocationsChunk>() : nullptr;
}

// ---- GeneratorExtraSettingsChunk ----

void GeneratorExtraSettingsChunk::ReadBlock(FieldReader& io) {
    // The block is its stated size; bytes after it are the chunk's to keep.
    int32_t stated = 0;
    io.I32(stated);
    if (!io.Ok()) return;
    // The stated size counts its own four bytes, which are already consumed, hence the + 4. With
    // 20 bytes left, 24 is accepted and 25 fails.
    if (stated < 0 || static_cast<size_t>(stated) > io.Remaining() + 4) {
        io.Fail(kReadCountTooLarge);
        return;
    }
    std::vector<uint8_t> rest;
    io.Bytes(rest, stated > 4 ? static_cast<size_t>(stated) - 4 : 0);
    // A short block is filled with zeros up to the minimum size, so the later words can still be
    // read.
    block.assign(std::max(static_cast<size_t>(stated), kMinimumBlockBytes), 0);
    std::copy(rest.begin(), rest.end(), block.begin() + 4);
    // Padding may have enlarged the block, so its size word is rewritten to match the real length.
    SetWordAt(block, 0, static_cast<int32_t>(block.size()));
}

std::vector<uint8_t> GeneratorExtraSettingsChunk::DefaultBlock() {
    std::vector<uint8_t> block(kMinimumBlockBytes, 0);
    SetWordAt(block, 0, static_cast<int32_t>(block.size()));
    return block;
}

int32_t GeneratorExtraSettingsChunk::BlockSize() const {
    return WordAt(block, 0);
}

int32_t GeneratorExtraSettingsChunk::SpawnWeight(int i) const {
    if (i < 0 || i >= kSpawnWeightCount) return 0;
    // Word 0 is the block's size, so the weights start one word later: weight 0 is at byte 4,
    // weight 2 at byte 12.
    return WordAt(block, 4 * static_cast<size_t>(i + 1));
}

void RegisterGeneratorChunkClasses() {
    RegisterChunkClass<GeneratorChunk>();
    RegisterChunkClass<GeneratorExtraChunk>();
    RegisterChunkClass<GeneratorExtraNameChunk>();
    RegisterChunkClass<GeneratorExtraSettingsChunk>();
    RegisterChunkClass<GlobalGeneratorDataChunk>();
}

// ---- Rules ----

GlobalGeneratorSettings GetGlobalGeneratorSettings(const GlobalGeneratorDataChunk* chunk) {
    GlobalGeneratorSettings settings;
    if (!chunk) return settings;
    // Every value other than 1, zero included, selects the Vrask kind.
    settings.generatedKind = chunk->values[0] == 1 ? kMarineNPCKind : kVraskNPCKind;
    settings.largestAlive = std::clamp(chunk->values[1], 0, 255);
    settings.perMinute = std::clamp(chunk->values[2], 0, 255);
    settings.increasePerMinute = std::clamp(chunk->values[3], 0, 255);
    // The upper clamp keeps the shift inside an int32_t: 32767 becomes 2147418112, while 32768
    // would overflow.
    settings.wavePeriod = std::clamp(chunk->values[4], 0, 32767) << 16;
    return settings;
}

GeneratorSettings GetGeneratorSettings(const GeneratorChunk& generator, int32_t generatedKind) {
    GeneratorSettings settings;
    settings.active = !(generator.flags & GeneratorChunk::kInactiveFlag);
    // Summed in 64 bits so that large weights can't overflow before the total is saturated.
    int64_t sum = 0;
    if (const GeneratorExtraSettingsChunk* extra = generator.FindExtraSettings()) {
        for (int i = 0; i < GeneratorExtraSettingsChunk::kSpawnWeightCount; ++i) {
            settings.weights[static_cast<size_t>(i)] = extra->SpawnWeight(i);
            sum += extra->SpawnWeight(i);
        }
        // The own rate and own limit count only when extra settings were found; bits 0 and 1 of
        // the result's flags tell which of them were set.
        if (generator.flags & GeneratorChunk::kOwnRateFlag) {
            settings.ownRate = extra->ownRate;
            settings.ownRateIncrease = extra->ownRateIncrease;
            settings.flags |= 1;
        }
        if (generator.flags & GeneratorChunk::kOwnLimitFlag) {
            settings.ownLimit = extra->ownLimit;
            settings.flags |= 2;
        }
    }
    settings.weightSum = SaturateToInt32(sum);
    // Also reached without extra settings. The weights are wiped first because values such as 3
    // and -3 sum to zero too; a single weight of 1 then stands for the default choice of the
    // generated kind.
    if (settings.weightSum == 0) {
        settings.weights.fill(0);
        settings.weights[generatedKind == kVraskNPCKind ? 11 : 0] = 1;
        settings.weightSum = 1;
    }
    return settings;
}

// Types 1, 5 and 8 share one kind and are told apart by PlacedVraskBody. The inactive flag matters
// for type 2 alone, and an unknown type gives 0.
int32_t PlacedNPCKind(int32_t type, uint32_t flags) {
    switch (type) {
        case 1:
        case 5:
        case 8:
            return kVraskNPCKind;
        case 2:
            return (flags & GeneratorChunk::kInactiveFlag) ? kDormantZharkrinKind : kZharkrinNPCKind;
        case 3:
            return kFaceklemthKind;
        case 4:
            return kKurvanthNPCKind;
        case 6:
            return kVraskQueenKind;
        case 7:
            return kMarineNPCKind;
        case 9:
            return kAutoGunKind;
        case kPlacedSentinelType:
            return kSentinelBotKind;
        default:
            return 0;
    }
}

int32_t PlacedVraskBody(int32_t type) {
    switch (type) {
        case 1:
            return 0;
        case 5:
            return 1;
        case 8:
            return 2;
        default:
            return -1;
    }
}

bool IsPlacedNPCSetUpInNetworkGame(int32_t type) {
    return type == 1 || type == 5 || type == 8;
}

bool IsLeftOutAtDifficulty(uint32_t flags, int32_t difficulty) {
    switch (difficulty) {
        case 0:
            return (flags & (1u << 20)) != 0;
        case 1:
            return (flags & (1u << 21)) != 0;
        // Difficulties 2 and 3 share one bit; an unknown difficulty leaves nothing out.
        case 2:
        case 3:
            return (flags & (1u << 22)) != 0;
        default:
            return false;
    }
}

bool IsNetworkStartPointFor(uint32_t flags, int32_t species) {
    // A species flag has no effect unless the start point flag is set as well.
    if (!(flags & GeneratorChunk::kStartPointFlag)) return false;
    switch (species) {
        case 0:
            return (flags & GeneratorChunk::kMarineStartFlag) != 0;
        case 1:
            return (flags & GeneratorChunk::kZharkrinStartFlag) != 0;
        case 2:
            return (flags & GeneratorChunk::kVraskStartFlag) != 0;
        default:
            return false;
    }
}

int32_t AutoGunRounds(uint8_t b2, uint8_t b3) {
    const int32_t rounds = b3 + 256 * b2;
    // b2 is the high byte. 117 and 47 give 29999, which is kept; 117 and 48 give 30000, which
    // becomes INT32_MAX.
    return rounds > 29999 ? INT32_MAX : rounds;
}

std::array<int32_t, 2> KurvanthValues(uint8_t b2, uint8_t b3) {
    // Zero bytes select the defaults 20 and 7. Otherwise b2 counts in fives, so 4 also gives 20
    // and 255 gives 1275.
    return {b2 == 0 ? 20 : b2 * 5, b3 == 0 ? 7 : b3};
}

std::array<int32_t, 2> ZharkrinWeapons(uint8_t b1) {
    // Each code is three bits wide, but only 0 to 3 are accepted; 4 to 7 become 0.
    auto code = [](int32_t bits) { return bits < 4 ? bits : 0; };
    const int32_t first = code(b1 & 7);
    int32_t second = code((b1 >> 3) & 7);
    // Keeps the two codes different. For b1 = 0x12 both are 2, giving {2, 1}; for 0x09 both are 1,
    // giving {1, 0}; for 0 the result is {0, 1}.
    if (first == second) second = first == 1 ? 0 : 1;
    return {first, second};
}

}  // namespace kov::chunks
