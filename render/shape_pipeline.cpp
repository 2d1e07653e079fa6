/*
 * Turns display blocks into polygons for the renderer, one block at a time, through a single
 * shared PipelineState. For each block it picks the shape, prepares it, collects lights, takes the
 * points into view space and marks each point against the view limits. Polygons that survive
 * classification get their texture coordinates and colours, are clipped if needed, and are then
 * submitted, or queued when translucent. Blocks with an ObHModel are handed to DOHMODEL, while
 * DrawHModelSection and DrawSectionBlock take one section block through the same steps. The order
 * matters, since each step reads what the previous one left in the state, and preparing the next
 * block overwrites it.
 */
#include "render/shape_pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/aw_setup.h"
#include "render/depth_sort.h"
#include "render/frame_render.h"
#include "render/frustum_clip.h"
#include "render/lights.h"
#include "render/render_imports.h"
#include "render/shape_animation.h"
#include "render/tx_animation.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "render/vision_polygon_paths.h"
#include "render/effect_polygons.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/game_options.h"
#include "world/hmodel_passes.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

// One point's diffuse and specular colour. It holds for the shape in hand only while its stamp
// equals the pipeline's, so moving the pipeline's stamp on drops all entries without touching
// them.
struct CachedColour {
    int32_t stamp = 0;
    uint8_t r = 0, g = 0, b = 0, sr = 0, sg = 0, sb = 0;
};

// The vectors are sized once for the largest shape, so drawing a block allocates nothing here. The
// raw pointers belong to the shape or to a static blend buffer and are set again for each block.
struct PipelineState {
    world::DisplayBlock* block = nullptr;
    VDB* vdb = nullptr;
    const world::EngineShape* shape = nullptr;
    // In object space, as are the normals. For a morphing block this is redirected to the blended
    // points.
    const shell::Vector3* points = nullptr;
    const shell::Vector3* vertexNormals = nullptr;
    const shell::Vector3* polygonNormals = nullptr;
    const uint32_t* colours = nullptr;
    int32_t pointCount = 0;
    int32_t stamp = 0;
    shell::Vector3 viewer;  // the camera in the shape's own space
    std::vector<shell::Vector3> viewPoints = std::vector<shell::Vector3>(static_cast<size_t>(kMaxShapePoints));
    // Five bits a point, from ComputeShapePointFlags. ClassifyShapePolygon reads 31 as a point
    // that needs no clipping.
    std::vector<uint8_t> pointFlags = std::vector<uint8_t>(static_cast<size_t>(kMaxShapePoints));
    std::vector<CachedColour> cache = std::vector<CachedColour>(static_cast<size_t>(kVertexColourCacheSize));
    std::array<ShapeLight, kMaxShapeLights> lights;
    int32_t lightCount = 0;
    // SetPolygonShadingFunction replaces null with the default, so this can be called without a
    // check.
    PolygonShadingFunction shade = ShadeVertexLit;
    // Counts polygons handed on, queued ones included. A clipped textured quad can add two, one
    // for each triangle.
    int64_t submitted = 0;
    int32_t textureWord = 0;  // of the polygon set up last, its image the animation's frame's
    int32_t baseHeight = 0;   // of the model being drawn: where a fading model sinks to
    int32_t sectionsDrawn = 0;

};

// Built on the first call, so it does not depend on the order in which static objects of other
// files are set up.
PipelineState& State() {
    static PipelineState state;
    return state;
}

// 4096 steps make a full turn. The mask also brings negative angles into the table: -1 becomes
// 4095.
int32_t Sine(int32_t angle) {
    return shell::SineTable[angle & 4095];
}

// The inanimate objects that carry a ring of particles, and the ring's size.
constexpr int32_t kRingObjectType = 15;
constexpr int32_t kObjectRingParticles = 63;
// The strategy block's damage-state bit that says it burns.
constexpr uint32_t kSBOnFire = 0x1;

bool IsUntexturedType(int32_t type) {
    // The Direct3D family (2..4, 14) and the z-buffered one (18..20) are drawn alike here.
    return (type >= 2 && type <= 4) || type == world::kPolygonUntextured || (type >= 18 && type <= 20);
}

bool IsTexturedType(int32_t type) {
    return world::IsTexturedDrawType(type);
}


// The image's size for the texture space the submitter takes; 128 when it is not known.
void ImageSize(int32_t image, int32_t& width, int32_t& height) {
    ImageTexture texture;
    width = height = kClipTextureSpace;
    if (ImageTableTexture(image, texture)) {
        // Only sizes above 0 are taken, because SetupTexturedVertices divides by both.
        if (texture.Width > 0) width = texture.Width;
        if (texture.Height > 0) height = texture.Height;
    }
}

// A float 3 x 4 matrix taking the block's points into view space: the view transform after the block's
// orientation and position.
ViewTransformMatrix ObjectToView(const world::DisplayBlock& block) {
    ViewTransformMatrix object;
    const shell::Matrix3& m = block.ObMatrix;
    const float k = 1.0f / 65536.0f;
    // Matrix entries are 16.16, so 65536 becomes 1.0. They are laid out so that a point's x meets
    // m11, m12, m13 down a column, which is the order the row-times-point products in
    // TransformWith need.
    const float rows[3][3] = {{m.m11 * k, m.m21 * k, m.m31 * k}, {m.m12 * k, m.m22 * k, m.m32 * k}, {m.m13 * k, m.m23 * k, m.m33 * k}};
    // Positions are whole world units, not 16.16, and so are not scaled.
    const float t[3] = {static_cast<float>(block.ObWorld.x), static_cast<float>(block.ObWorld.y), static_cast<float>(block.ObWorld.z)};
    const ViewTransformMatrix& view = ViewTransform();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            object.M[i][j] = view.M[i][0] * rows[0][j] + view.M[i][1] * rows[1][j] + view.M[i][2] * rows[2][j];
        // The block's position is turned by the view before the view's own offset is added, so one
        // matrix does the work of both transforms.
        object.M[i][3] = view.M[i][0] * t[0] + view.M[i][1] * t[1] + view.M[i][2] * t[2] + view.M[i][3];
    }
    return object;
}

// Converting a float outside the int32 range is undefined, so it is held to the outermost floats
// that fit, 128 apart at this size. The comparisons are negated so that a NaN fails the first one
// and takes the low limit.
int32_t RoundToInt(float v) {
    if (!(v > -2147483520.0f)) return INT32_MIN + 128;
    if (!(v < 2147483520.0f)) return INT32_MAX - 127;
    return static_cast<int32_t>(std::nearbyint(v));
}

// The result goes into the shared viewPoints from index 0. Count must not exceed kMaxShapePoints,
// which holds for callers passing the pointCount that PrepareShapeForRendering clamps.
void TransformWith(const ViewTransformMatrix& m, const shell::Vector3* points, int32_t count) {
    PipelineState& s = State();
    for (int32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(points[i].x), y = static_cast<float>(points[i].y), z = static_cast<float>(points[i].z);
        shell::Vector3& v = s.viewPoints[static_cast<size_t>(i)];
        v.x = RoundToInt(m.M[0][0] * x + m.M[0][1] * y + m.M[0][2] * z + m.M[0][3]);
        v.y = RoundToInt(m.M[1][0] * x + m.M[1][1] * y + m.M[1][2] * z + m.M[1][3]);
        v.z = RoundToInt(m.M[2][0] * x + m.M[2][1] * y + m.M[2][2] * z + m.M[2][3]);
    }
}

void TransformMorphedPoints(const world::MorphBlend& blend) {
    PipelineState& s = State();
    static std::vector<shell::Vector3> blended(static_cast<size_t>(kMaxShapePoints));
    const shell::Vector3* a = blend.HeaderA ? blend.HeaderA->Points() : nullptr;
    const shell::Vector3* b = blend.HeaderB ? blend.HeaderB->Points() : nullptr;
    if (a == nullptr) return;
    const int32_t f = blend.Fraction;
    // A second frame of fewer points than the first leaves the rest where the first frame has them.
    const int32_t common = b != nullptr ? std::clamp(blend.HeaderB->PointCount, 0, s.pointCount) : 0;
    for (int32_t i = 0; i < s.pointCount; ++i) {
        shell::Vector3 p = a[i];
        if (i < common && f != 0) {
            const shell::Vector3& q = b[i];
            // 65535 stands for the whole way. The product below would stop short of it: a
            // difference of 100 gives 6553500 >> 16 = 99.
            if (f == 65535) {
                p = q;
            } else if (!(p == q)) {
                // The product is made in 64 bits. The shift rounds down, so half of 3 gives 1 and
                // half of -3 gives -2.
                p.x += static_cast<int32_t>((int64_t{q.x - p.x} * f) >> 16);
                p.y += static_cast<int32_t>((int64_t{q.y - p.y} * f) >> 16);
                p.z += static_cast<int32_t>((int64_t{q.z - p.z} * f) >> 16);
            }
        }
        blended[static_cast<size_t>(i)] = p;
    }
    // ClassifyShapePolygon tests facing with s.points, so it has to see the blended points and not
    // the first frame's.
    s.points = blended.data();
    // Morphing blocks are not rotated.
    ViewTransformMatrix m = ViewTransform();
    const world::DisplayBlock& block = *s.block;
    // Only the offset column changes: the block's position, turned by the view, is added to the
    // view's own offset.
    for (int i = 0; i < 3; ++i)
        m.M[i][3] += m.M[i][0] * static_cast<float>(block.ObWorld.x) + m.M[i][1] * static_cast<float>(block.ObWorld.y) +
                     m.M[i][2] * static_cast<float>(block.ObWorld.z);
    TransformWith(m, s.points, s.pointCount);
}

// A fading model (fade a, 16.16) spreads sideways by 1.5 - a / 2 and sinks toward its base height by a:
// each point is turned by the block, then placed, then taken through the view transform.
void TransformFadingModelPoints(int32_t fade) {
    PipelineState& s = State();
    if (s.block == nullptr || s.points == nullptr) return;
    static std::vector<shell::Vector3> placed(static_cast<size_t>(kMaxShapePoints));
    const world::DisplayBlock& block = *s.block;
    // At fade 1.0 this is 98304 - 32768 = 65536, no spread; at 0.5 it is 81920, or 1.25; at 0 it
    // is 1.5.
    const int32_t spread = 3 * (shell::kFixedOne / 2) - fade / 2;
    for (int32_t i = 0; i < s.pointCount; ++i) {
        shell::Vector3 p = s.points[i];
        // Turned before it is spread, so the spread runs along the world's x and z whichever way
        // the block faces.
        shell::RotateVector(p, block.ObMatrix);
        p.x = shell::MultiplyFixed(p.x, spread) + block.ObWorld.x;
        p.z = shell::MultiplyFixed(p.z, spread) + block.ObWorld.z;
        // Only the height above the base is scaled: at fade 1.0 the point stays where it is, at 0
        // it lies at baseHeight.
        p.y = s.baseHeight + shell::MultiplyFixed(p.y + block.ObWorld.y - s.baseHeight, fade);
        placed[static_cast<size_t>(i)] = p;
    }
    // The points are already in world space, so the view transform is used alone. ObjectToView
    // would turn and place them a second time.
    TransformWith(ViewTransform(), placed.data(), s.pointCount);
}

// The bonus-mode-9 alpha, 64..192 with the game phase: 64 + s x s x 128, s its sine.
uint8_t PulsingAlpha() {
    // Squaring makes the negative half of the wave count like the positive one, so the alpha
    // pulses twice in a turn and stays within a byte.
    const int32_t sine = Sine(shell::FrameTimePhase());
    return static_cast<uint8_t>(64 + shell::MultiplyFixed(shell::MultiplyFixed(sine, sine), 128));
}

// A ring of 63 glowing particles turning about an inanimate object of type 15, drawn without z-writes.
void DrawObjectParticleRing(const world::DisplayBlock& block) {
    const int32_t t = shell::FrameTimePhase();
    DisableZWrites();
    for (int32_t i = 0; i < kObjectRingParticles; ++i) {
        // Height rises by one unit a particle, with a cosine wave of up to 64 units either way
        // whose speed depends on i.
        const int32_t y = i - shell::CosineTable[(i * (t / 16 + 64)) & 4095] / 1024 - 280;
        const int32_t a = (t + 64 * i + y) & 4095;
        // The offset is built about the object's own axis with a radius of 128 units, then turned
        // with the object, so the ring tilts along with it.
        shell::Vector3 offset{shell::CosineTable[a] / 512, y, Sine(a) / 512};
        shell::RotateVector(offset, block.ObMatrix);
        ParticleDrawRecord particle;
        particle.ParticleKind = 4;
        particle.Size = 40;
        particle.Position = {block.ObWorld.x + offset.x, block.ObWorld.y + offset.y, block.ObWorld.z + offset.z};
        // Full alpha, and seven random bits in each of the other bytes. Adding 0x7F lifts the
        // lowest byte to 127..254, which cannot carry into the next one.
        particle.Colour = 0xFF000000u | ((static_cast<uint32_t>(shell::FastRandom()) & 0x7F7F7Fu) + 0x7Fu);
        DrawParticle(particle);
    }
    EnableZWrites();
}

// Fills the ClipVertex list of a polygon from its points.
int32_t GatherVertices(const world::EnginePolygon& polygon, ClipVertex* out) {
    int32_t n = 0;
    const PipelineState& s = State();
    // The list ends at the first negative index or when the slots are used up, so out needs room
    // for kPolygonVertexSlots entries. Indices are not compared with the point count here; in the
    // normal path ClassifyShapePolygon has already refused polygons with one too high.
    for (int k = 0; k < world::kPolygonVertexSlots && polygon.Vertices[k] >= 0; ++k) {
        const int32_t point = polygon.Vertices[k];
        const shell::Vector3& v = s.viewPoints[static_cast<size_t>(point)];
        ClipVertex& c = out[n++];
        c = ClipVertex{};
        c.X = v.x;
        c.Y = v.y;
        c.Z = v.z;
    }
    return n;
}

void SetupUntexturedVertices(const world::EnginePolygon& polygon, ClipVertex* vertices, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // Shading comes first because the average below is made from its result.
        State().shade(polygon.Vertices[i], vertices[i]);
        ClipVertex& v = vertices[i];
        // The mean light goes into red and green alone, giving a yellow: (90, 120, 30) averages 80
        // and becomes (80, 80, 0). The sum is made as int, so it does not overflow a byte.
        const uint8_t grey = static_cast<uint8_t>((v.R + v.G + v.B) / 3);
        v.R = v.G = grey;
        v.B = 0;
    }
}

// The animated polygon's current picture; false when it has none to draw (its list selects no
// sequence, the frame is missing or has fewer pairs than the polygon has vertices).
bool AnimatedPicture(int32_t* entry, int32_t n, TxAnimPicture& picture) {
    const PipelineState& s = State();
    const world::TxAnimList* list = entry ? world::TxAnimListOfEntry(entry) : nullptr;
    const world::TxAnimSequence* sequence = list ? TxAnimSequenceOfList(*list, list->SelectedSequence) : nullptr;
    if (sequence == nullptr) return false;
    int32_t slot = -1;
    // Shapes flagged for sprite sequences get a view slot chosen from where the camera stands; the
    // others pass -1.
    if ((s.shape->Flags & kShapeSpriteSequences) && s.block != nullptr && s.vdb != nullptr)
        slot = ChooseSpriteViewSlot(*sequence, *s.block, s.vdb->CameraPosition);
    // The image has to fit 16 bits, since the caller packs it into the low half of the texture
    // word.
    return ComputeTxAnimCoordinates(*sequence, picture, slot) && picture.PairCount >= n && picture.Image >= 0 &&
           picture.Image <= 0xFFFF;
}

// Texture coordinates, alpha and colour of a textured polygon; false when it cannot be textured.
bool SetupTexturedVertices(const world::EnginePolygon& polygon, ClipVertex* vertices, int32_t n, bool& translucent) {
    PipelineState& s = State();
    const world::EngineShape& shape = *s.shape;
    int32_t image = polygon.TextureWord & 0xFFFF;
    // Shifted as unsigned so that a set top bit does not give a negative index. The word
    // 0x0003000A means image 10 with coordinate entry 3.
    const int32_t uvIndex = static_cast<int32_t>(static_cast<uint32_t>(polygon.TextureWord) >> 16);
    int32_t* entry = shape.UVTable != nullptr ? shape.UVTable[uvIndex] : nullptr;
    if (entry == nullptr) return false;
    // Plain polygons hold texels; an animation's frames hold 16.16 texels.
    const int32_t* uv = entry;
    int32_t shift = 16;
    TxAnimPicture picture;
    if (polygon.Flags & kPolygonAnimatedTexture) {
        if (!AnimatedPicture(entry, n, picture)) return false;
        image = picture.Image;
        uv = &picture.Pairs[0][0];
        shift = 0;
    }
    // The polygon itself is not changed. The word with the frame's image is kept in the state for
    // DrawTextured and SetupPolygonTextureWord.
    s.textureWord = static_cast<int32_t>((static_cast<uint32_t>(polygon.TextureWord) & 0xFFFF0000u) | static_cast<uint32_t>(image));
    int32_t width = 0, height = 0;
    ImageSize(image, width, height);
    const int32_t bonus = world::BonusMode();
    const int32_t t = shell::FrameTimePhase();
    // A fading block shows through by its fade; else a translucent polygon is half seen.
    const world::DisplayBlock* block = s.block;
    // At exactly 1.0 the block is solid again. The strict limit also keeps the alpha below in a
    // byte, as 65535 >> 8 is 255, while 0.5 gives 128.
    const bool fading = block != nullptr && (block->ObFlagByte & kBlockFading) && block->ObFadeValue < shell::kFixedOne;
    uint8_t alpha = 255;
    translucent = true;
    if (fading) {
        alpha = static_cast<uint8_t>(std::max(block->ObFadeValue, 0) >> 8);
    } else if (polygon.Flags & kPolygonTranslucent) {
        alpha = 128;
    } else {
        translucent = false;
        // The bonus alphas leave translucent false, so these polygons are submitted at once and
        // not queued.
        alpha = bonus == 9 ? PulsingAlpha() : bonus == 10 ? 128 : 255;
    }
    for (int32_t i = 0; i < n; ++i) {
        ClipVertex& v = vertices[i];
        // Texels, 16.16, into the submitter's 128-texel space.
        v.U = static_cast<int32_t>((int64_t{uv[2 * i]} * kClipTextureSpace << shift) / width);
        v.V = static_cast<int32_t>((int64_t{uv[2 * i + 1]} * kClipTextureSpace << shift) / height);
        if (bonus == 9 || bonus == 11) {
            // Each axis is moved by a wave of the others' old values, so all three are copied
            // first. The shift of up to 64 units depends only on position and time, so polygons
            // sharing a point move it alike and stay joined.
            const int32_t x = v.X, y = v.Y, z = v.Z;
            const int32_t tx = bonus == 9 ? t : t / 2, tz = bonus == 9 ? 3 * t : t / 3;
            v.X = x + Sine(z + 2 * tx) / 1024;
            v.Y = y + Sine(x + t + 1096) / 1024;
            v.Z = z + Sine(y + tz + 239) / 1024;
        }
        v.A = alpha;
        if (polygon.Flags & kPolygonVisionColoured) {
            static constexpr uint8_t kColours[6][3] = {{255, 255, 255}, {255, 255, 255}, {0, 255, 0}, {0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
            // Held to the table's six rows. These polygons take a flat colour by mode and skip
            // lighting, so the vertex colour cache is not touched.
            const int32_t mode = std::clamp(VisionMode(), 0, 5);
            v.R = kColours[mode][0];
            v.G = kColours[mode][1];
            v.B = kColours[mode][2];
            v.SpecR = mode == 5 ? 255 : 0;
            v.SpecG = 0;
            v.SpecB = mode == 5 ? 255 : 0;
        } else {
            s.shade(polygon.Vertices[i], v);
        }
    }
    return true;
}

constexpr int32_t kMaxClippedVertices = kClipBufferCapacity;

// The clippers' chain on a polygon of 3 or 4 vertices; the result count (below 3: nothing left).
int32_t Clip(bool textured, const ClipVertex* in, int32_t n, ClipVertex* out) {
    // A result of 0 stands both for a polygon the clipper would not take and for one clipped away,
    // so callers need only test for fewer than 3. The count returned is that of the vertices
    // copied, held to the size of out.
    if (!SetClipPolygon(std::span<const ClipVertex>(in, static_cast<size_t>(n)))) return 0;
    const int32_t m = textured ? ClipTexturedPolygon() : ClipUntexturedPolygon();
    if (m < 3) return 0;
    const std::span<const ClipVertex> result = ClippedPolygon();
    std::copy_n(result.begin(), std::min<size_t>(result.size(), kMaxClippedVertices), out);
    return static_cast<int32_t>(std::min<size_t>(result.size(), kMaxClippedVertices));
}

// PolyColour carries the whole texture word, for textured and untextured polygons alike. The alpha
// flag and the translucency mode are set together.
RenderPolygonHeader HeaderOf(int32_t textureWord, bool translucent) {
    RenderPolygonHeader h;
    h.PolyColour = static_cast<uint32_t>(textureWord);
    h.PolyFlags = translucent ? kPolygonUsesAlpha : 0;
    h.TranslucencyMode = translucent ? 1 : 0;
    return h;
}

void DrawTextured(const world::EnginePolygon& polygon, const ClipVertex* v, int32_t n, bool translucent) {
    // Clip's result is passed in directly, so a polygon clipped to nothing ends here and is not
    // counted.
    if (n < 3) return;
    PipelineState& s = State();
    ++s.submitted;
    const RenderPolygonHeader header = HeaderOf(s.textureWord, translucent);
    // Queued along with its type, flags, normal and first point index, so that it can be drawn
    // later without the pipeline state, which the next block overwrites.
    if (translucent) {
        DeferredPolygonHeader deferred;
        deferred.DrawType = polygon.DrawType;
        // NormalOffset counts single numbers, three to a normal: offset 12 is normal 4.
        deferred.NormalIndex = polygon.NormalOffset / 3;
        deferred.Flags = polygon.Flags;
        deferred.TextureWord = s.textureWord;
        deferred.FirstVertex = polygon.Vertices[0];
        deferred.Render = header;
        QueueDeferredPolygon(deferred, std::span<const ClipVertex>(v, static_cast<size_t>(n)));
        return;
    }
    SubmitGouraudTexturedPolygon(header, std::span<const ClipVertex>(v, static_cast<size_t>(n)));
}

void DrawPolygon(const world::EnginePolygon& polygon, int32_t classification) {
    PipelineState& s = State();
    std::array<ClipVertex, kMaxClippedVertices> in{};
    std::array<ClipVertex, kMaxClippedVertices> out{};
    const int32_t n = GatherVertices(polygon, in.data());
    if (IsUntexturedType(polygon.DrawType)) {
        SetupUntexturedVertices(polygon, in.data(), n);
        const RenderPolygonHeader header = HeaderOf(polygon.TextureWord, false);
        // Class 2 means all points lie inside all the limits, so the gathered vertices go out
        // unclipped.
        if (classification == 2) {
            ++s.submitted;
            SubmitGouraudPolygon(header, std::span<const ClipVertex>(in.data(), static_cast<size_t>(n)));
            return;
        }
        const int32_t m = Clip(false, in.data(), n, out.data());
        if (m < 3) return;
        ++s.submitted;
        SubmitGouraudPolygon(header, std::span<const ClipVertex>(out.data(), static_cast<size_t>(m)));
        return;
    }
    // Draw types in neither group draw nothing.
    if (!IsTexturedType(polygon.DrawType)) return;
    bool translucent = false;
    if (!SetupTexturedVertices(polygon, in.data(), n, translucent)) return;
    if (classification == 2) {
        DrawTextured(polygon, in.data(), n, translucent);
        return;
    }
    if (n == 4) {
        // A quad is clipped as two triangles: (0, 1, 2), then (0, 2, 3).
        const ClipVertex first[3] = {in[0], in[1], in[2]};
        const ClipVertex second[3] = {in[0], in[2], in[3]};
        // Clip fills out while the arguments are evaluated, so DrawTextured sees clipped vertices.
        // Either half may vanish without affecting the other.
        DrawTextured(polygon, out.data(), Clip(true, first, 3, out.data()), translucent);
        DrawTextured(polygon, out.data(), Clip(true, second, 3, out.data()), translucent);
        return;
    }
    DrawTextured(polygon, out.data(), Clip(true, in.data(), n, out.data()), translucent);
}

// Steps 4 to 6 of drawing a block: shading, texture animation, the shape in hand, the viewer.
bool PrepareBlock(world::DisplayBlock* block, VDB* vdb, const world::EngineShape* shape) {
    PipelineState& s = State();
    // Refused before anything is written, so the state still describes the block prepared before.
    if (shape == nullptr) return false;
    SelectPolygonShadingFunction();
    if (block->ObTxAnimList != nullptr) ApplyTxAnimations(block);
    s.block = block;
    // The view the block is drawn with becomes the current one.
    if (ActiveVDB() != vdb) SetActiveVDB(vdb);
    s.vdb = vdb;
    // PrepareShapeForRendering reads s.shape, so this has to be set first.
    s.shape = shape;
    PrepareShapeForRendering();
    shell::Matrix3 toObject = block->ObMatrix;
    // The transpose of a rotation undoes it, so the camera's offset from the block is turned into
    // the shape's own space. Facing can then be tested with the stored points and normals, without
    // turning each normal.
    shell::TransposeMatrix(toObject);
    shell::Vector3 viewer;
    shell::MakeVectorDifference(vdb->CameraPosition, block->ObWorld, viewer);
    shell::RotateVector(viewer, toObject);
    s.viewer = viewer;
    return true;
}

}  // namespace

void DrawDisplayBlock(world::DisplayBlock* block, VDB* vdb) {
    if (block == nullptr || vdb == nullptr) return;
    // Shape index 0 together with an effect means there is no shape to draw here.
    if (block->ObShapeIndex == 0 && block->ObEffect != nullptr) return;
    PipelineState& s = State();
    if (const world::StrategyBlock* sb = block->SBptr) {
        // The burning bit is copied from the strategy block at each draw, cleared as well as set,
        // so it goes out when the damage flag does. Blocks without a strategy block keep their
        // bit.
        block->ObFlagByte = static_cast<uint8_t>((block->ObFlagByte & ~kBlockBurning) |
                                                 ((sb->DamageFlags & kSBOnFire) ? kBlockBurning : 0));
    }
    world::MorphBlend blend;
    const world::EngineShape* shape = nullptr;
    const bool morphing = block->ObMorphCtrl != nullptr && block->ObMorphCtrl->Header != nullptr;
    if (morphing) {
        world::GetMorphBlend(&blend, block);
        shape = blend.HeaderA;
    } else {
        shape = world::GetShapeByIndex(block->ObShapeIndex);
        const ShapeAnimController* animation = block->ObShapeAnim;
        // The frame's arrays must be in the shape before PrepareBlock fetches its pointers.
        // Otherwise the block would be drawn with the frame last set, perhaps by another block
        // sharing the shape.
        if (animation != nullptr && !(animation->Current.Flags & kShapeAnimPaused))
            UpdateDisplayBlockShapeAnimFrame(animation, block);
    }
    ClearHeatMarkers();
    if (block->ObHModel != nullptr) {
        if (shape == nullptr) shape = world::GetShapeByIndex(block->ObShapeIndex);
        // PrepareBlock is not run for the model as a whole, so the block and view are set here by
        // hand. Each section replaces them when it is prepared in turn.
        s.block = block;
        s.vdb = vdb;
        // The height of the dynamics position is what TransformFadingModelPoints sinks the
        // sections toward.
        if (block->SBptr != nullptr && block->SBptr->DynPtr != nullptr) s.baseHeight = block->SBptr->DynPtr->Position.y;
        if (VisionMode() == kVisionNormal && world::GameState().Species == world::kSpeciesVrask) DrawVraskModelAura(block);
        if (VisionMode() == kVisionZharkrinHeat && block->SBptr != nullptr) CollectHeatMarkers(block);
        world::DOHMODEL(static_cast<world::HModelController*>(block->ObHModel), block);
        return;
    }
    if (!PrepareBlock(block, vdb, shape)) return;
    // Lights are collected before any polygon is drawn, because vertices are shaded during drawing
    // and their colours are then cached for the rest of this shape.
    CollectLightsInRange(block);
    if (morphing) {
        TransformMorphedPoints(blend);
    } else {
        TransformShapePoints();
    }
    RenderShapePolygons(shape);
    GetRenderImports().emitObjectFireAndSparks(block);
    if (GetRenderImports().inanimateObjectType(block->SBptr) == kRingObjectType) DrawObjectParticleRing(*block);
}

void DrawDisplayBlockInCurrentView(world::DisplayBlock* block) {
    DrawDisplayBlock(block, ActiveVDBAt(0));
}

void DrawHModelSection(world::DisplayBlock* block) {
    // Counted before any test, so sections outside the view are included.
    ++State().sectionsDrawn;
    VDB* vdb = ActiveVDBAt(0);
    if (block == nullptr || vdb == nullptr) return;
    DrawSectionBlock(block, vdb);
    if (MirrorModeOn() && block->SBptr != nullptr) {
        // The block is mirrored in place, drawn a second time, then mirrored again to turn it
        // back. The view position is worked out anew in between, since the first one belonged to
        // the unmirrored place.
        MirrorDisplayBlock(block);
        shell::Vector3 v;
        shell::MakeVectorDifference(block->ObWorld, vdb->CameraPosition, v);
        shell::RotateVector(v, vdb->ViewMatrix);
        block->ObViewPosition = v;
        DrawSectionBlock(block, vdb);
        MirrorDisplayBlock(block);
    }
}

void DrawSectionBlock(world::DisplayBlock* block, VDB* vdb) {
    // Tested before PrepareBlock, so a section out of view costs no setup and emits no fire,
    // sparks or flames.
    if (block == nullptr || vdb == nullptr || ObjectInFrustum(block) == 0) return;
    if (!PrepareBlock(block, vdb, world::GetShapeByIndex(block->ObShapeIndex))) return;
    const int32_t bonus = world::BonusMode();
    // In these two modes a section with a strategy block has no polygons drawn. The emitters below
    // still run, and mode 20 adds flames.
    if (!((bonus == 7 || bonus == 20) && block->SBptr != nullptr)) {
        CollectLightsInRange(block);
        // A fade of exactly 1.0 may take this path too: the spread is then 1.0 and the height
        // unchanged, so the points land where the plain transform puts them.
        if ((block->ObFlagByte & kBlockFading) && block->ObFadeValue <= shell::kFixedOne) {
            TransformFadingModelPoints(block->ObFadeValue);
        } else {
            TransformShapePoints();
        }
        RenderShapePolygons(State().shape);
    }
    if (bonus == 20 && block->SBptr != nullptr) GetRenderImports().emitObjectFlames(block);
    GetRenderImports().emitObjectFireAndSparks(block);
}

// Fetches the pointers anew even for the same shape, as an animation may have changed them since
// the last block. Moving the stamp on drops all cached colours, which were lit for the previous
// block.
void PrepareShapeForRendering() {
    PipelineState& s = State();
    const world::EngineShape* shape = s.shape;
    s.points = shape ? shape->Points() : nullptr;
    s.vertexNormals = shape ? shape->VertexNormals() : nullptr;
    s.polygonNormals = shape ? shape->PolygonNormals() : nullptr;
    s.colours = shape ? shape->VertexIntensities : nullptr;
    // Clamped to the size of the point buffers. Polygons naming a point beyond this are refused by
    // ClassifyShapePolygon.
    s.pointCount = shape ? std::clamp(shape->PointCount, 0, kMaxShapePoints) : 0;
    ++s.stamp;
}

void TransformShapePoints() {
    PipelineState& s = State();
    if (s.block == nullptr || s.points == nullptr) return;
    const world::DisplayBlock& block = *s.block;
    // These blocks are placed straight in view space, without rotation or the view transform.
    // Height is scaled by 4/3 after the offset is added, so 300 becomes 400, with 64-bit
    // arithmetic for the product.
    if (block.ObFlagsA & kObFlagViewRelative) {
        for (int32_t i = 0; i < s.pointCount; ++i) {
            const shell::Vector3& p = s.points[i];
            s.viewPoints[static_cast<size_t>(i)] = {block.ObViewPosition.x + p.x,
                                                    static_cast<int32_t>((int64_t{p.y} + block.ObViewPosition.y) * 4 / 3),
                                                    p.z + block.ObViewPosition.z};
        }
        return;
    }
    TransformWith(ObjectToView(block), s.points, s.pointCount);
}

// Gives 0 for not drawn, 1 for needs clipping and 2 for wholly inside. It relies on point flags
// computed for the current view points.
int32_t ClassifyShapePolygon(const world::EnginePolygon& polygon) {
    const PipelineState& s = State();
    if ((polygon.Flags & kPolygonNeverDrawn) || polygon.Vertices[0] < 0) return 0;
    uint32_t orFlags = 0, andFlags = 31;
    for (int k = 0; k < world::kPolygonVertexSlots && polygon.Vertices[k] >= 0; ++k) {
        const int32_t point = polygon.Vertices[k];
        if (point >= s.pointCount) return 0;
        const uint8_t flags = s.pointFlags[static_cast<size_t>(point)];
        orFlags |= flags;
        andFlags &= flags;
    }
    // A bit that no point has means the whole polygon fails that one test. Points with 30 and 31
    // give 31 combined and 30 in common, so class 1; if all have 15, bit 16 is missing and the
    // polygon is dropped.
    if (orFlags != 31) return 0;
    if (!(s.shape->Flags & kShapeNoBackFaceCull) && !(polygon.Flags & kPolygonDoubleSided) && s.polygonNormals != nullptr) {
        shell::Vector3 v;
        // From the camera to the first point, in object space. A positive product with the normal
        // means the polygon faces away; one seen exactly edge on gives 0 and is kept.
        shell::MakeVectorDifference(s.points[polygon.Vertices[0]], s.viewer, v);
        const shell::Vector3& normal = s.polygonNormals[polygon.NormalOffset / 3];
        if (shell::VectorDotProduct(v, normal) > 0) return 0;
    }
    return andFlags == 31 ? 2 : 1;
}

void RenderShapePolygons(const world::EngineShape* shape) {
    PipelineState& s = State();
    if (shape == nullptr || s.points == nullptr) return;
    // The view points must be filled by one of the transform functions beforehand. The flags are
    // computed before the vision paths run, so those can use ShapePointFlags too.
    ComputeShapePointFlags(std::span<const shell::Vector3>(s.viewPoints.data(), static_cast<size_t>(s.pointCount)),
                           std::span<uint8_t>(s.pointFlags.data(), static_cast<size_t>(s.pointCount)));
    // A true result means the vision mode has dealt with the whole shape, so the normal polygon
    // loop is skipped.
    if (RenderVisionModePaths(shape)) return;
    for (int32_t i = 0; i < shape->PolygonCount; ++i) {
        const world::EnginePolygon* polygon = shape->Polygon(i);
        if (polygon == nullptr) continue;
        const int32_t classification = ClassifyShapePolygon(*polygon);
        if (classification != 0) DrawPolygon(*polygon, classification);
    }
}

// The lights are copied, so the caller's list need not outlive the call. Those beyond
// kMaxShapeLights are dropped from the end, so the order decides which ones count.
void SetShapeLights(std::span<const ShapeLight> lights) {
    PipelineState& s = State();
    s.lightCount = static_cast<int32_t>(std::min(lights.size(), s.lights.size()));
    std::copy_n(lights.begin(), s.lightCount, s.lights.begin());
}

// Entries and pipeline are both at 0 afterwards and would match. PrepareShapeForRendering moves
// the stamp on to 1 before the next shape is shaded, which makes the cleared entries miss.
void ClearVertexColourCache() {
    PipelineState& s = State();
    for (CachedColour& c : s.cache) c.stamp = 0;
    s.stamp = 0;
}

int32_t CurrentShapeStamp() {
    return State().stamp;
}

void ShadeVertexLit(int32_t point, ClipVertex& vertex) {
    const PipelineState& s = State();
    // The range test stands first because a cache miss has a side effect: it marks the entry as
    // current, and the store at the end has to follow.
    if (point < 0 || point >= s.pointCount || TakeCachedVertexColour(point, vertex)) return;
    const bool preLit = (s.shape->Flags & kShapePreLit) && s.colours != nullptr;
    // Only a shape flagged as pre-lit passes its stored point colour into the sums; others pass
    // null even if they have colours.
    const VertexColour c = LitSumsColour(ComputeLitSums(ShapeShadingPoint(point), ShapeLights(),
                                                       preLit ? &s.colours[point] : nullptr, BlockIsBurning()));
    WriteVertexColour(c, vertex);
    StoreCachedVertexColour(point, vertex);
}

void SetPolygonShadingFunction(PolygonShadingFunction function) {
    State().shade = function ? function : ShadeVertexLit;
}

std::span<const ShapeLight> ShapeLights() {
    const PipelineState& s = State();
    return std::span<const ShapeLight>(s.lights.data(), static_cast<size_t>(s.lightCount));
}

// On a miss the entry is stamped at once, before it holds a colour. A caller that gets false must
// therefore shade the point and call StoreCachedVertexColour, or the next take returns the old
// colour. Points beyond the cache miss each time and are shaded again for each polygon.
bool TakeCachedVertexColour(int32_t point, ClipVertex& vertex) {
    PipelineState& s = State();
    if (point < 0 || point >= kVertexColourCacheSize) return false;
    CachedColour& cached = s.cache[static_cast<size_t>(point)];
    if (cached.stamp == s.stamp) {
        vertex.R = cached.r;
        vertex.G = cached.g;
        vertex.B = cached.b;
        vertex.SpecR = cached.sr;
        vertex.SpecG = cached.sg;
        vertex.SpecB = cached.sb;
        return true;
    }
    cached.stamp = s.stamp;
    return false;
}

// The stamp is not written here, as TakeCachedVertexColour has set it already.
void StoreCachedVertexColour(int32_t point, const ClipVertex& vertex) {
    PipelineState& s = State();
    if (point < 0 || point >= kVertexColourCacheSize) return;
    CachedColour& cached = s.cache[static_cast<size_t>(point)];
    cached.r = vertex.R;
    cached.g = vertex.G;
    cached.b = vertex.B;
    cached.sr = vertex.SpecR;
    cached.sg = vertex.SpecG;
    cached.sb = vertex.SpecB;
}

// Does the setup half of DrawPolygon without clipping or submitting. Points must be in range, for
// example through ClassifyShapePolygon, and out needs room for kPolygonVertexSlots entries. A
// result of 0 means the polygon cannot be drawn.
int32_t SetupShapePolygonVertices(const world::EnginePolygon& polygon, ClipVertex* out, bool& translucent) {
    translucent = false;
    // Set first so that an untextured polygon leaves its own word; textured setup replaces it with
    // the current frame's image.
    State().textureWord = polygon.TextureWord;
    const int32_t n = GatherVertices(polygon, out);
    if (IsUntexturedType(polygon.DrawType)) {
        SetupUntexturedVertices(polygon, out, n);
        return n;
    }
    if (!IsTexturedType(polygon.DrawType)) return 0;
    return SetupTexturedVertices(polygon, out, n, translucent) ? n : 0;
}

int32_t SetupPolygonTextureWord() {
    return State().textureWord;
}

world::DisplayBlock* CurrentDisplayBlock() {
    return State().block;
}
const world::EngineShape* CurrentShape() {
    return State().shape;
}
// A view of the shared buffer, not a copy: the next block transformed overwrites the points behind
// it.
std::span<const shell::Vector3> ViewSpacePoints() {
    const PipelineState& s = State();
    return std::span<const shell::Vector3>(s.viewPoints.data(), static_cast<size_t>(s.pointCount));
}
std::span<const uint8_t> ShapePointFlags() {
    const PipelineState& s = State();
    return std::span<const uint8_t>(s.pointFlags.data(), static_cast<size_t>(s.pointCount));
}
int64_t ShapePolygonsSubmitted() {
    return State().submitted;
}

int32_t CountHModelSectionsDrawn() {
    return State().sectionsDrawn;
}

// With points null and the count 0, the plain transform and polygon loop return at once until a
// shape is prepared again. The block, view and shape pointers are dropped so that none outlives
// what it points to.
void ResetShapePipeline() {
    PipelineState& s = State();
    s.block = nullptr;
    s.vdb = nullptr;
    s.shape = nullptr;
    s.points = nullptr;
    s.pointCount = 0;
    s.lightCount = 0;
    s.submitted = 0;
    s.sectionsDrawn = 0;
    s.shade = ShadeVertexLit;
    ClearVertexColourCache();
}

}  // namespace kov::render
