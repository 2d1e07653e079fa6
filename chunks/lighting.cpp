/*
 * Turns a level's light chunks into the values the engine's lights and shapes use. Set-up picks a
 * light set by its header name, hands its lights out to module boxes and gets back one record list
 * per module; vertex colours and placed lights are converted on their own. Positions and ranges go
 * through one scaling routine, and colours of lights through one widening. The functions keep no
 * state except the assigned mark on each standard light, which outlives the call that set it.
 */
#include "chunks/lighting.h"

#include <algorithm>
#include <cmath>

#include "chunks/object_anim.h"
#include "chunks/registry.h"

namespace kov::chunks {
namespace {

// Borrows the x component of the vector conversion, so that a light's range is scaled exactly as
// its position is.
int32_t ScaleFileValue(int32_t value, double scale) {
    return ScaleChunkIntVector({value, 0, 0}, scale).x;
}

bool Inside(const ChunkIntVector& p, const LightModuleBox& box) {
    // The parameters are 64-bit, so adding an extent to an origin cannot wrap. With origin 100 and
    // extents -50 to 50, both 50 and 150 count as inside.
    auto within = [](int64_t v, int64_t origin, int64_t low, int64_t high) {
        return v >= origin + low && v <= origin + high;
    };
    return within(p.x, box.position.x, box.minimum.x, box.maximum.x) &&
           within(p.y, box.position.y, box.minimum.y, box.maximum.y) &&
           within(p.z, box.position.z, box.minimum.z, box.maximum.z);
}

// Milliseconds to 16.16 seconds, at least one millisecond.
int32_t DurationToFixed(int32_t milliseconds) {
    // The clamp comes before the conversion, so zero and negative times both give the
    // one-millisecond result.
    return MillisecondsToFixed(std::max(milliseconds, 1));
}

}  // namespace

LightSetHeaderChunk* LightSetChunk::FindHeader() const {
    return FindChild<LightSetHeaderChunk>();
}

AmbienceChunk* LightSetChunk::FindAmbience() const {
    return FindChild<AmbienceChunk>();
}

std::vector<StandardLightChunk*> LightSetChunk::StandardLights() const {
    std::vector<StandardLightChunk*> lights;
    // The identifier alone does not prove the class, so a child that fails the cast is skipped.
    // The pointers are to the children themselves, which lets the module assignment mark them.
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (c->HasId(StandardLightChunk::kIdentifier))
            if (auto* light = dynamic_cast<StandardLightChunk*>(c)) lights.push_back(light);
    return lights;
}

void RegisterLightingChunkClasses() {
    RegisterChunkClass<LightSetChunk>();
    RegisterChunkClass<LightSetHeaderChunk>();
    RegisterChunkClass<StandardLightChunk>();
    RegisterChunkClass<ShapeVertexIntensityChunk>();
    RegisterChunkClass<AmbienceChunk>();
    RegisterChunkClass<LightScaleChunk>();
    RegisterChunkClass<PlacedObjectLightChunk>();
}

// Multiplying by 257 repeats the byte in both halves, so 0xFF reaches the full 0xFFFF: 0x00FF8000
// gives 65535, 32896 and 0. Byte 3 is ignored.
LightColour WidenLightColour(uint32_t colour) {
    return {static_cast<int32_t>((colour >> 16) & 0xFF) * 257, static_cast<int32_t>((colour >> 8) & 0xFF) * 257,
            static_cast<int32_t>(colour & 0xFF) * 257};
}

LightSetChunk* FindNormalLightSet(const ParentChunk& environment) {
    for (Chunk* c = environment.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(LightSetChunk::kIdentifier)) continue;
        auto* set = dynamic_cast<LightSetChunk*>(c);
        // A set without a header is passed over, since its name cannot be known.
        const LightSetHeaderChunk* header = set ? set->FindHeader() : nullptr;
        if (header && std::string_view(header->name).substr(0, 8) == kNormalLightSetName) return set;
    }
    return nullptr;
}

std::vector<std::vector<ModuleLightRecord>> AssignStandardLightsToModules(const LightSetChunk& lights,
                                                                          std::span<const LightModuleBox> modules,
                                                                          double scale) {
    std::vector<std::vector<ModuleLightRecord>> result(modules.size());
    // The lights still to place, in file order, each scaled once: a light goes to the first module that
    // holds it, so the ones placed leave the list the later modules walk.
    struct Candidate {
        StandardLightChunk* light;
        ChunkIntVector position;
    };
    std::vector<Candidate> waiting;
    for (StandardLightChunk* light : lights.StandardLights()) {
        // A light marked by an earlier call is left out here, so a second run over the same set
        // yields no record for it.
        if (!(light->placementFlags & StandardLightChunk::kModuleLightPlacement) || light->assigned) continue;
        waiting.push_back({light, ScaleChunkIntVector(light->position, scale)});
    }
    for (size_t m = 0; m < modules.size() && !waiting.empty(); ++m) {
        const LightModuleBox& box = modules[m];
        // The skipped module keeps its empty list, so result indices still match module indices.
        if (box.flags & 1) continue;
        bool placed = false;
        for (const Candidate& candidate : waiting) {
            if (!Inside(candidate.position, box)) continue;
            StandardLightChunk* light = candidate.light;
            light->assigned = true;
            placed = true;
            ModuleLightRecord record;
            record.flags = light->lightFlags | 0x5C1;
            // Must follow the OR, because 0x5C1 itself contains bit 6; a light with no flags of
            // its own ends with 0x581.
            if (light->placementFlags & StandardLightChunk::kClearBit6Placement) record.flags &= ~(1 << 6);
            record.position = candidate.position;
            record.brightness = light->brightness;
            record.range = ScaleFileValue(light->range, scale);
            record.colour = WidenLightColour(light->colour);
            result[m].push_back(record);
        }
        // Erasing waits until the walk is over, as it would invalidate the loop's iterators. Every
        // candidate began unassigned, so a mark now means it has just been placed.
        if (placed)
            std::erase_if(waiting, [](const Candidate& candidate) { return candidate.light->assigned; });
    }
    return result;
}

uint32_t VertexIntensityValue(uint32_t colour) {
    const uint32_t r = colour & 0xFF;
    const uint32_t g = (colour >> 8) & 0xFF;
    const uint32_t b = (colour >> 16) & 0xFF;
    // At most 65025, so the root fits in byte 3. For colour 0x000000FF the mean is 21675 and the
    // root 147, giving 0x930000FF.
    const uint32_t mean = (r * r + g * g + b * b) / 3;
    uint32_t root = static_cast<uint32_t>(std::sqrt(static_cast<double>(mean)));
    // The double root is exact for these small values, but the whole part must not be off by one.
    while (root * root > mean) --root;
    while ((root + 1) * (root + 1) <= mean) ++root;
    return (colour & 0x00FFFFFFu) | (root << 24);
}

const ShapeVertexIntensityChunk* FindNormalVertexIntensities(const ParentChunk& object) {
    for (Chunk* c = object.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(ShapeVertexIntensityChunk::kIdentifier)) continue;
        const auto* chunk = dynamic_cast<const ShapeVertexIntensityChunk*>(c);
        if (chunk && chunk->lightSetName == kNormalLightSetName) return chunk;
    }
    return nullptr;
}

bool ComputeVertexIntensities(const ShapeVertexIntensityChunk& chunk, int32_t pointCount, std::vector<uint32_t>& values) {
    values.clear();
    // The sign is tested before the cast, which would turn a negative count into a huge one. Zero
    // points with no colours succeeds with an empty result.
    if (pointCount < 0 || chunk.colours.size() != static_cast<size_t>(pointCount)) return false;
    values.reserve(chunk.colours.size());
    for (uint32_t colour : chunk.colours) values.push_back(VertexIntensityValue(colour));
    return true;
}

PlacedLightSettings MakePlacedLightSettings(const PlacedObjectLightChunk& light, double scale) {
    PlacedLightSettings settings;
    settings.flags = light.lightFlags | 0x481;
    if (light.flagWord & (1 << 2)) settings.flags |= 0x800;
    settings.brightness = light.brightness;
    settings.range = ScaleFileValue(light.range, scale);
    settings.colour = WidenLightColour(light.firstColour);
    const LightColour second = WidenLightColour(light.secondColour);
    // Components may be negative: a byte going from 0x10 to 0x08 gives -2056. Adding the
    // difference to the first colour gives back the second.
    settings.colourDifference = {second.first - settings.colour.first, second.second - settings.colour.second,
                                 second.third - settings.colour.third};
    for (int i = 0; i < 5; ++i) settings.durations[i] = DurationToFixed(light.durations[i]);
    settings.state = light.mode == 1 ? 2 : light.mode == 2 ? 6 : 0;
    settings.value = light.placedValue;
    settings.flagBits = light.flagWord & 3;
    return settings;
}

}  // namespace kov::chunks
