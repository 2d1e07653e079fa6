// A level's static lighting: light sets under the environment data ("LIGHTSET": a header "LTSETHDR",
// an ambient level "AMBIENCE" and standard lights "STDLIGHT"), baked vertex intensities of an object's
// shape ("SHPVTINT"), a light attached to a placed object ("PLOBJLIT") and "LITSCALE", which nothing
// reads. The game uses the light set and the vertex intensities named "NORMALLT". Any parent.
//
// The rules set-up and the loader apply to them (lights into modules, vertex intensities, placed
// lights) are the plain functions at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"

namespace kov::chunks {

class LightSetHeaderChunk;
class AmbienceChunk;
class StandardLightChunk;

// The name of the light set and of the vertex intensities the game uses.
inline constexpr std::string_view kNormalLightSetName = "NORMALLT";

// "LIGHTSET".
class LightSetChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"LIGHTSET"};

    explicit LightSetChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // The last header and ambience, or null; the standard lights in file order.
    LightSetHeaderChunk* FindHeader() const;
    AmbienceChunk* FindAmbience() const;
    std::vector<StandardLightChunk*> StandardLights() const;
};

// "LTSETHDR": the set's name (8 characters, terminated only when shorter) and a value carried unchanged.
class LightSetHeaderChunk final : public FieldChunk<LightSetHeaderChunk> {
public:
    static constexpr ChunkId kIdentifier{"LTSETHDR"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.FixedText(name, 8);
        io.I32(value);
    }

    std::string name;  // at most 8 characters
    int32_t value = 0;
};

// "AMBIENCE": the level's ambient light level.
class AmbienceChunk final : public FieldChunk<AmbienceChunk> {
public:
    static constexpr ChunkId kIdentifier{"AMBIENCE"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(level);
    }

    int32_t level = 0;
};

// "STDLIGHT": one standard light; 84 bytes. The assigned mark is set once the light belongs to a module.
class StandardLightChunk final : public FieldChunk<StandardLightChunk> {
public:
    static constexpr ChunkId kIdentifier{"STDLIGHT"};
    // Placement bit 4: a static light of the module that contains it.
    static constexpr int32_t kModuleLightPlacement = 1 << 4;
    // Placement bit 6: clears bit 6 of the engine light's flags.
    static constexpr int32_t kClearBit6Placement = 1 << 6;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(lightValue);
        position.Fields(io);
        for (int32_t& v : values) io.I32(v);
        io.I32(brightness);
        io.I32(value2);
        io.I32(range);
        io.U32(colour);
        io.I32(lightFlags);
        io.I32(placementFlags);
        io.I32(tail[0]);
        io.I32(tail[1]);
    }

    int32_t lightValue = 0;  // carried unchanged
    ChunkIntVector position;
    int32_t values[9] = {};  // carried unchanged
    int32_t brightness = 0;
    int32_t value2 = 0;  // carried unchanged
    int32_t range = 0;
    uint32_t colour = 0;  // components in bytes 0, 1 and 2
    int32_t lightFlags = 0;
    int32_t placementFlags = 0;
    int32_t tail[2] = {};  // carried unchanged
    bool assigned = false;
};

// "SHPVTINT": baked vertex colours of an object's shape, named by the light set they were made for.
class ShapeVertexIntensityChunk final : public FieldChunk<ShapeVertexIntensityChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPVTINT"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.FixedText(lightSetName, 8);
        io.I32(value);
        io.CountedItems(colours, 4, [](auto& field, uint32_t& c) { field.U32(c); });
    }

    std::string lightSetName;  // at most 8 characters
    int32_t value = 0;         // carried unchanged
    std::vector<uint32_t> colours;
};

// "LITSCALE": ten values (ints and floats) and four zero bytes; read by nothing, carried unchanged.
class LightScaleChunk final : public FieldChunk<LightScaleChunk> {
public:
    static constexpr ChunkId kIdentifier{"LITSCALE"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(ints[0]);
        io.I32(ints[1]);
        io.U32(floats[0]);
        io.U32(floats[1]);
        io.I32(ints[2]);
        io.U32(floats[2]);
        io.U32(floats[3]);
        io.I32(ints[3]);
        io.I32(ints[4]);
        io.I32(ints[5]);
        io.Padding(4);
    }

    int32_t ints[6] = {};
    uint32_t floats[4] = {};  // the floats' bits, kept exactly
};

// "PLOBJLIT": the light of a placed light object.
class PlacedObjectLightChunk final : public FieldChunk<PlacedObjectLightChunk> {
public:
    static constexpr ChunkId kIdentifier{"PLOBJLIT"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(brightness);
        io.I32(value1);
        io.I32(range);
        io.U32(firstColour);
        io.U32(secondColour);
        io.I32(lightFlags);
        io.I32(value2);
        for (int32_t& d : durations) io.I32(d);
        io.I32(mode);
        io.I32(placedValue);
        io.I32(flagWord);
        io.CountedItems(values, 4, [](auto& field, int32_t& v) { field.I32(v); });
    }

    int32_t brightness = 0;
    int32_t value1 = 0;  // carried unchanged
    int32_t range = 0;
    uint32_t firstColour = 0;
    uint32_t secondColour = 0;
    int32_t lightFlags = 0;
    int32_t value2 = 0;  // carried unchanged
    int32_t durations[5] = {};  // milliseconds
    int32_t mode = 0;           // 1 and 2 are recognised
    int32_t placedValue = 0;
    int32_t flagWord = 0;  // bits 0 and 1 handed on; bit 2 sets bit 11 of the light's flags
    std::vector<int32_t> values;  // carried unchanged
};

// Registers the seven classes above (any parent).
void RegisterLightingChunkClasses();

// ---- What set-up and the loader make of them ----

// A colour word widened to the engine's three 16-bit components: byte 2, byte 1, byte 0, each x 257.
struct LightColour {
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
};
LightColour WidenLightColour(uint32_t colour);

// The first "LIGHTSET" child of the environment data whose header name is "NORMALLT" in its first 8
// characters; null when there is none.
LightSetChunk* FindNormalLightSet(const ParentChunk& environment);

// A module as light set-up sees it: its flags and its box (position plus minimum and maximum extents,
// file units already scaled).
struct LightModuleBox {
    int32_t flags = 0;  // bit 0: not a container, gets no lights
    ChunkIntVector position;
    ChunkIntVector minimum;
    ChunkIntVector maximum;
};

// One static light of a module.
struct ModuleLightRecord {
    int32_t flags = 0;
    ChunkIntVector position;
    int32_t brightness = 0;
    int32_t range = 0;
    LightColour colour;
};

// Gives each standard light with placement bit 4 that is not yet assigned to the first module, in
// module order, whose box contains its scaled position (bounds included), and marks it assigned; the
// result has one list per module. Flags are the light flags with 0x5C1 set (bit 6 cleared with
// placement bit 6); position and range are scaled.
std::vector<std::vector<ModuleLightRecord>> AssignStandardLightsToModules(const LightSetChunk& lights,
                                                                          std::span<const LightModuleBox> modules,
                                                                          double scale);

// The value the loader stores for a vertex colour: byte 3 becomes the whole part of
// sqrt((r^2 + g^2 + b^2) / 3) of bytes 0, 1 and 2.
uint32_t VertexIntensityValue(uint32_t colour);

// The object's "SHPVTINT" named "NORMALLT" (the first in file order), or null.
const ShapeVertexIntensityChunk* FindNormalVertexIntensities(const ParentChunk& object);

// The intensities for a shape of `pointCount` points: one value per point. False (and nothing made) when
// the chunk does not hold exactly one colour per point, so a stale chunk cannot be applied to a shape
// whose points have changed.
bool ComputeVertexIntensities(const ShapeVertexIntensityChunk& chunk, int32_t pointCount, std::vector<uint32_t>& values);

// What set-up makes of a "PLOBJLIT" for a placed light.
struct PlacedLightSettings {
    int32_t flags = 0;  // light flags | 0x481, plus 0x800 with flag-word bit 2
    int32_t brightness = 0;
    int32_t range = 0;  // scaled
    LightColour colour;
    // The second colour minus the first, per component.
    LightColour colourDifference;
    int32_t durations[5] = {};  // 16.16 seconds, each at least 1 millisecond
    int32_t state = 0;          // mode 1: 2, mode 2: 6, otherwise 0
    int32_t value = 0;
    int32_t flagBits = 0;  // bits 0 and 1 of the flag word
};
PlacedLightSettings MakePlacedLightSettings(const PlacedObjectLightChunk& light, double scale);

}  // namespace kov::chunks
