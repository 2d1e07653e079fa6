// Engine shapes: every drawable shape of the running game, reached through the main shape list by its
// shape number. Display blocks, model sections, debris, sprites and fragments refer to shapes by number;
// the renderer, collision and line of sight read the records below, which the level loader makes. The
// records live in the level memory pool; the list itself lives for the program.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::sound {
struct SoundCacheEntry;
}

namespace kov::world {

struct EngineShape;

// Draw types and flags of polygons and shapes that more than one subsystem reads.
inline constexpr int32_t kPolygonUntextured = 14;
inline constexpr uint32_t kPolygonMissingTexture = 0x2;
inline constexpr uint32_t kShapeDrawTypesSet = 0x30;
inline constexpr uint32_t kShapeTexturedAsType5 = 0x400;
inline constexpr uint32_t kShapeHasVertexIntensities = 0x1000;
inline constexpr uint32_t kShapeHasTextureAnimations = 0x40000;
// A texture word naming the shape's own texture (bits 0..14 its index in TextureNames) rather than an
// image; the shape texture loader rewrites it.
inline constexpr int32_t kShapeTextureReference = 0x8000;
inline constexpr int kPolygonVertexSlots = 5;
// Flags SetShapePolygonDrawTypes gives polygons.
inline constexpr uint32_t kPolygonGouraudFlag = 0x400000;
inline constexpr uint32_t kPolygonDrawFlags = 0x1800000;

// Draw types whose texture word names an image and a UV descriptor.
inline bool IsTexturedDrawType(int32_t type) {
    return (type >= 5 && type <= 7) || (type >= 21 && type <= 25);
}

// One polygon: up to four point indices (a merged pair of triangles), the slots after the last -1.
struct EnginePolygon {
    int32_t DrawType = 0;
    int32_t NormalOffset = 0;  // polygon normal index x 3, into the flat normal array
    uint32_t Flags = 0;
    int32_t TextureWord = -1;  // bits 0..15 image number, 16..31 UV descriptor; -1 none
    int32_t Vertices[kPolygonVertexSlots] = {-1, -1, -1, -1, -1};

    int VertexCount() const {
        int n = 0;
        while (n < kPolygonVertexSlots && Vertices[n] >= 0) ++n;
        return n;
    }
};

struct ShapeInstruction {
    int32_t Opcode = 0;
    int32_t Count = 0;
    void* Data = nullptr;
};

// {0 points}, {2 polygon normals}, {1 points}, {3 vertex normals}, {4 polygons}, {7 end}.
struct ShapeInstructionList {
    ShapeInstruction Items[6];
};

// One level of detail of a model's main shape: the shape drawn from the distance on; the flag is 0 for
// the farthest level and 1 for every other. A table ends with an entry whose distance is at most 1.
struct ShapeLODEntry {
    EngineShape* Shape = nullptr;
    int32_t Distance = 0;  // world units
    int32_t Flag = 0;
};

// ---- What a broken shape throws (level/fragment_types.h makes them) ----

// One kind of piece: its shape, how many are thrown and where they start (world units).
struct FragmentEntry {
    int32_t ShapeNumber = -1;
    int32_t Count = -1;
    int32_t X = 0, Y = 0, Z = 0;
};

// The sound the pieces make: the first five fields of a track sound.
struct FragmentSound {
    int32_t InnerRange = 0;
    int32_t OuterRange = 0;
    int32_t Volume = 0;
    int32_t Pitch = 0;
    sound::SoundCacheEntry* Sound = nullptr;
};

// Entries ended by one whose shape number and count are -1.
struct FragmentDescriptor {
    FragmentEntry* Entries = nullptr;
    FragmentSound* Sound = nullptr;
};

// ---- Vertex and texture animations (level/shape_animation.h and level/sprites.h make them) ----

// One vertex-animation sequence of a shape: extents relative to the animation centre, its frames (each
// a points array of the shape's point count and a polygon-normal array of its polygon count) and the
// vertex normals over the whole sequence. A sequence number no chunk uses has no frames.
struct ShapeAnimSequence {
    int32_t Radius = 0;
    int32_t MaxX = 0, MaxY = 0, MaxZ = 0;
    int32_t MinX = 0, MinY = 0, MinZ = 0;
    int32_t FrameCount = 0;
    struct Frame {
        shell::Vector3* Points = nullptr;
        shell::Vector3* PolygonNormals = nullptr;
    }* Frames = nullptr;
    shell::Vector3* VertexNormals = nullptr;
};

// Hung in a shape's animation word; alternate-texture copies share it, counting themselves in.
struct ShapeAnimationRecord {
    int32_t SequenceCount = 0;
    ShapeAnimSequence* Sequences = nullptr;
    int32_t ReferenceCount = 0;
};

// The polygon flag that marks a UV table entry as a texture-animation list.
inline constexpr uint32_t kPolygonTextureAnimated = 0x40000000;

// One picture of an animated polygon: its (u, v) pairs in 16.16 and its image. A sprite's frame holds
// per view a block and an image instead of the pairs and the one image.
// What one view of a sprite frame draws: four (u, v) texture pairs in 16.16, then the four corners'
// (x, y) offsets from the frame's hotspot in world units.
struct SpriteViewBlock {
    int32_t Pairs[4][2] = {};
    int32_t Offsets[4][2] = {};
};

struct TxAnimFrame {
    int32_t Word0 = 0;
    int32_t Scale = 0x10000;
    int32_t Words[5] = {};
    int32_t PairCount = 0;  // 3 for a triangle, 4 for a quadrilateral
    int32_t* Pairs = nullptr;
    int32_t ImageNumber = -1;
    SpriteViewBlock** Views = nullptr;  // sprites: one block per view
    int32_t* ViewImages = nullptr;      // sprites: one image per view
};

// One sequence of pictures of a polygon (or one action of a sprite).
struct TxAnimSequence {
    // Bit 0 set unless the polygon's record asks to keep the sequence's flags.
    uint32_t Flags = 0;
    int32_t CurrentFrame = 0;
    int32_t FrameCount = 0;
    TxAnimFrame* Frames = nullptr;
    int32_t Position = 0;           // 16.16
    int32_t LastFramePosition = 0;  // (frame count - 1) << 16
    int32_t Speed = 0;              // 16.16 frames a second
    int32_t PolygonWord = 0;        // copied from the polygon's record
    // Sprites only: the views a frame holds, and the shifts that turn a 12-bit angle into a view.
    int32_t ViewCount = 0;
    int32_t SubViewShift = 0;
    int32_t DirectionShift = 0;
};

// The texture animation of one polygon, hung in place of its UV pairs. Its first word is where the
// animation control writes the sequence being played; the sequences end with a null entry.
struct TxAnimList {
    int32_t SelectedSequence = 0;
    int32_t SequenceCount = 0;
    TxAnimSequence** Sequences = nullptr;  // SequenceCount entries, then null
};

// The list a UV table entry holds when its polygon carries kPolygonTextureAnimated.
inline int32_t* TxAnimListEntry(TxAnimList* list) {
    return &list->SelectedSequence;
}
inline TxAnimList* TxAnimListOfEntry(int32_t* entry) {
    return reinterpret_cast<TxAnimList*>(entry);
}
// The texture animation of one of the shape's polygons, or null when it has none.
TxAnimList* GetShapePolygonTxAnim(const EngineShape* shape, int32_t polygonIndex);

// ---- The shape ----

// The cells add one indirection so that an animated shape can point them at a frame's arrays.
struct EngineShape {
    int32_t PointCount = 0;
    int32_t PolygonCount = 0;
    uint32_t Flags = 0;
    shell::Vector3** PointCell = nullptr;          // world units, relative to the object
    EnginePolygon** Polygons = nullptr;            // PolygonCount pointers
    shell::Vector3** PolygonNormalCell = nullptr;  // 16.16
    shell::Vector3** VertexNormalCell = nullptr;   // 16.16
    int32_t** UVTable = nullptr;                   // per UV descriptor: (u, v) pairs, or null
    char** TextureNames = nullptr;                 // null-terminated
    FragmentDescriptor* Fragments = nullptr;
    uint32_t* VertexIntensities = nullptr;
    int32_t Radius = 0;
    int32_t MaxX = 0, MinX = 0, MaxY = 0, MinY = 0, MaxZ = 0, MinZ = 0;
    ShapeInstructionList* Instructions = nullptr;
    ShapeAnimationRecord* Animation = nullptr;
    ShapeLODEntry* LODTable = nullptr;
    int32_t LODCount = 0;  // entries of LODTable

    const shell::Vector3* Points() const { return PointCell ? *PointCell : nullptr; }
    const shell::Vector3* PolygonNormals() const { return PolygonNormalCell ? *PolygonNormalCell : nullptr; }
    const shell::Vector3* VertexNormals() const { return VertexNormalCell ? *VertexNormalCell : nullptr; }
    // The polygon, or null for an index out of range or a shape without polygons.
    const EnginePolygon* Polygon(int32_t index) const {
        if (!Polygons || index < 0 || index >= PolygonCount) return nullptr;
        return Polygons[index];
    }
};

inline constexpr int32_t kMainShapeListInitialCapacity = 750;
inline constexpr int32_t kMainShapeListGrowth = 50;
inline constexpr int32_t kBuiltInShapeCount = 14;

// On the first call makes the main shape list of 750 entries; entries 0..13 hold the built-in
// placeholder shape. Always 14, the number of entries used.
int32_t InitialiseMainShapeList();
// A free shape number for the caller to fill: the lowest freed slot at or above the hint, else one past
// the highest used, growing the list by 50 entries when the null end entry would fall outside it.
int32_t AllocateShapeSlot();
// Marks the slot free; freeing the highest used slot also trims the free slots directly below it.
void FreeShapeSlot(int32_t number);
// The shape in the slot, or null for a negative number or one not below the list's capacity.
EngineShape* GetShapeByIndex(int32_t number);
// Puts a shape in a slot below the capacity (the loaders and tests fill slots this way).
void SetShapeByIndex(int32_t number, EngineShape* shape);
// Whether the slot holds the free-slot marker.
bool IsFreeShapeSlot(int32_t number);
int32_t MainShapeListCapacity();
// One past the highest slot in use.
int32_t MainShapeListUsedCount();

// The list's capacity cannot be had: every DirectX object is released and the program ends.
inline constexpr int kExitShapeListAllocation = 476003;

// Forgets the list (the next call makes it anew), for tests.
void ResetMainShapeList();

}  // namespace kov::world
