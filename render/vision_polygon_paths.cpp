/*
 * Colours and draws shapes to suit the current vision mode. For the ordinary path
 * SelectPolygonShadingFunction installs a per-point function, which the pipeline then calls with a
 * point and a vertex. RenderVisionModePaths can instead take over a whole shape: it sets up the
 * polygons, recolours their vertices, clips them and submits them itself. Both routes read the
 * shape, display block and lights that the pipeline currently holds, so those must be in place
 * first. The heat markers and the aura threshold are the state kept here between calls.
 */
#include "render/vision_polygon_paths.h"

#include <algorithm>
#include <array>

#include "render/frustum_clip.h"
#include "render/render_imports.h"
#include "render/d3d_render.h"
#include "render/effect_polygons.h"
#include "render/particle_kinds.h"
#include "render/shape_animation.h"
#include "render/shape_pipeline.h"
#include "render/vision_modes.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/engine_shape.h"
#include "world/game_options.h"
#include "world/hmodel.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/strategy_block.h"

namespace kov::render {
namespace {

// Sized to the clipper's own capacity, so a polygon set up in such an array also fits the clip
// buffer.
constexpr int32_t kMaxPathVertices = kClipBufferCapacity;

// Only the first markerCount entries of markers are valid; later ones may hold points of an
// earlier block.
struct PathState {
    std::array<shell::Vector3, kMaxHeatMarkers> markers{};
    int32_t markerCount = 0;
    int32_t auraThreshold = 0;
};

PathState& State() {
    static PathState state;
    return state;
}

// Runs a colouring through the shape's colour cache.
template <typename Colouring>
void ShadeCached(int32_t point, ClipVertex& vertex, Colouring colouring) {
    // Polygons share points, so a point is coloured once and later vertices take the stored
    // result. The colouring may therefore depend only on the point and on state that stays fixed
    // for the whole shape.
    if (TakeCachedVertexColour(point, vertex)) return;
    WriteVertexColour(colouring(ShapeShadingPoint(point)), vertex);
    StoreCachedVertexColour(point, vertex);
}

// Baked intensities are passed on only if the shape carries both the flag and the array; otherwise
// the sums get null. The point indexes that array directly, so it must be a real point of the
// shape.
LitSums ShapeLitSums(int32_t point, const ShadingPoint& p) {
    const world::EngineShape* shape = CurrentShape();
    const bool preLit = shape && (shape->Flags & kShapePreLit) && shape->VertexIntensities;
    return ComputeLitSums(p, ShapeLights(), preLit ? &shape->VertexIntensities[point] : nullptr, BlockIsBurning());
}

// Clips the vertices with the chain of their kind and hands the survivor to submit.
template <typename Submit>
void ClipAndSubmitPolygon(std::span<const ClipVertex> vertices, bool textured, Submit submit) {
    // The clip chains work on the polygon loaded here, so this has to come first. A result of
    // fewer than three vertices has no area left and is dropped.
    if (!SetClipPolygon(vertices)) return;
    const int32_t count = textured ? ClipTexturedPolygon() : ClipUntexturedPolygon();
    if (count >= 3) submit(ClippedPolygon());
}

bool IsTexturedPathType(int32_t drawType) {
    return drawType == 22 || drawType == 25;
}

// Each drawable polygon of the shape in hand, set up as the main path would; textured-only paths skip
// the others.
template <typename Visit>
void ForEachPolygon(const world::EngineShape* shape, bool texturedOnly, Visit visit) {
    for (int32_t i = 0; i < shape->PolygonCount; ++i) {
        const world::EnginePolygon* polygon = shape->Polygon(i);
        if (!polygon || (texturedOnly && !IsTexturedPathType(polygon->DrawType))) continue;
        // Classification 0 means the polygon is not to be drawn, so the vertex set-up is spared.
        if (ClassifyShapePolygon(*polygon) == 0) continue;
        std::array<ClipVertex, kMaxPathVertices> vertices{};
        bool translucent = false;
        // The translucent flag goes no further than this loop: the visiting paths decide
        // translucency themselves when they build their header.
        const int32_t n = SetupShapePolygonVertices(*polygon, vertices.data(), translucent);
        if (n < 3) continue;
        visit(*polygon, std::span<ClipVertex>(vertices.data(), static_cast<size_t>(n)));
    }
}

// Called after the polygon's vertices are set up, so an animated polygon draws its frame's image.
RenderPolygonHeader TexturedHeader(const world::EnginePolygon&, bool translucent) {
    RenderPolygonHeader h;
    // The texture word comes from what the last vertex set-up left in the pipeline, not from the
    // polygon argument. The header must be built before the next polygon is set up.
    h.PolyColour = static_cast<uint32_t>(SetupPolygonTextureWord()) & 0xFFFFu;
    h.PolyFlags = translucent ? kPolygonUsesAlpha : 0;
    h.TranslucencyMode = translucent ? 1 : 0;
    return h;
}

shell::Vector3 ViewPosition(const ClipVertex& v) {
    return {v.X, v.Y, v.Z};
}

}  // namespace

void SelectPolygonShadingFunction() {
    // Plain vertex lighting is the starting choice, so it also stands for any value the switch
    // does not list.
    PolygonShadingFunction f = ShadeVertexLit;
    switch (ChooseShadingFunction(VisionMode(), world::BonusMode())) {
        case ShadingFunction::VraskVision: f = ShadeVraskVision; break;
        case ShadingFunction::IntensifierVision: f = ShadeIntensifierVision; break;
        case ShadingFunction::HeatVision: f = ShadeHeatVision; break;
        case ShadingFunction::ElectricVision: f = ShadeElectricVision; break;
        case ShadingFunction::TechVision: f = ShadeTechVision; break;
        case ShadingFunction::BonusWaves: f = ShadeBonusWaves; break;
        case ShadingFunction::BonusFog: f = ShadeBonusFog; break;
        case ShadingFunction::VertexLit: break;
    }
    SetPolygonShadingFunction(f);
}

// Point and Normal stay in the shape's own space, while ViewZ comes from the transformed points.
// With no shape, or an index outside the transformed points, the caller gets a default point;
// missing point or normal arrays leave just those fields at their defaults.
ShadingPoint ShapeShadingPoint(int32_t point) {
    ShadingPoint p;
    const world::EngineShape* shape = CurrentShape();
    const std::span<const shell::Vector3> view = ViewSpacePoints();
    if (!shape || point < 0 || static_cast<size_t>(point) >= view.size()) return p;
    if (const shell::Vector3* points = shape->Points()) p.Point = points[point];
    if (const shell::Vector3* normals = shape->VertexNormals()) p.Normal = normals[point];
    p.ViewZ = view[static_cast<size_t>(point)].z;
    if (const world::DisplayBlock* block = CurrentDisplayBlock()) p.BlockFlagsC = block->ObFlagsC;
    return p;
}

bool BlockIsBurning() {
    const world::DisplayBlock* block = CurrentDisplayBlock();
    return block && (block->ObFlagByte & kBlockBurning);
}

// Alpha is left alone, so the special paths set it separately.
void WriteVertexColour(const VertexColour& c, ClipVertex& v) {
    v.R = c.R, v.G = c.G, v.B = c.B;
    v.SpecR = c.SpecR, v.SpecG = c.SpecG, v.SpecB = c.SpecB;
}

void ShadeVraskVision(int32_t point, ClipVertex& vertex) {
    ShadeCached(point, vertex, [](const ShadingPoint& p) { return VraskVisionColour(p); });
}
void ShadeIntensifierVision(int32_t point, ClipVertex& vertex) {
    ShadeCached(point, vertex, [](const ShadingPoint& p) { return IntensifierVisionColour(p, ShapeLights()); });
}
void ShadeHeatVision(int32_t point, ClipVertex& vertex) {
    ShadeCached(point, vertex, [](const ShadingPoint& p) { return HeatVisionColour(p, ShapeLights()); });
}
void ShadeElectricVision(int32_t point, ClipVertex& vertex) {
    ShadeCached(point, vertex, [](const ShadingPoint& p) { return ElectricVisionColour(p, ShapeLights()); });
}
void ShadeTechVision(int32_t point, ClipVertex& vertex) {
    ShadeCached(point, vertex, [](const ShadingPoint& p) { return TechVisionColour(p, ShapeLights()); });
}
void ShadeBonusWaves(int32_t point, ClipVertex& vertex) {
    ShadeCached(point, vertex, [point](const ShadingPoint& p) {
        // The waves are laid out in world space: the block's position is added to the shape's
        // point, so x 100 in a block at 5000 is read as 5100. The block's rotation is not applied.
        shell::Vector3 world = p.Point;
        if (const world::DisplayBlock* block = CurrentDisplayBlock())
            world = {world.x + block->ObWorld.x, world.y + block->ObWorld.y, world.z + block->ObWorld.z};
        return BonusWavesColour(ShapeLitSums(point, p), world, shell::FrameTimePhase());
    });
}
void ShadeBonusFog(int32_t point, ClipVertex& vertex) {
    ShadeCached(point, vertex, [point](const ShadingPoint& p) { return BonusFogColour(ShapeLitSums(point, p), p.ViewZ); });
}

void ClearHeatMarkers() {
    State().markerCount = 0;
}

void CollectHeatMarkers(world::DisplayBlock* block) {
    PathState& s = State();
    // The count drops to zero before the null check, so a null block leaves an empty list rather
    // than the previous model's markers.
    s.markerCount = 0;
    if (!block) return;
    // This call gathers the points that the count and the getter below read back. Markers beyond
    // kMaxHeatMarkers are ignored.
    world::CollectHModelMarkerPoints(block);
    const int32_t n = std::min<int32_t>(world::NumHModelMarkerPoints(), kMaxHeatMarkers);
    for (int32_t i = 0; i < n; ++i) s.markers[static_cast<size_t>(i)] = world::HModelMarkerPoint(i);
    s.markerCount = n;
}

// The span looks straight into the shared array, so the next collect, set or clear changes what it
// refers to. Use it at once and don't keep it.
std::span<const shell::Vector3> HeatMarkers() {
    const PathState& s = State();
    return std::span<const shell::Vector3>(s.markers.data(), static_cast<size_t>(s.markerCount));
}

void SetHeatMarkers(std::span<const shell::Vector3> markers) {
    PathState& s = State();
    s.markerCount = static_cast<int32_t>(std::min<size_t>(markers.size(), s.markers.size()));
    std::copy_n(markers.begin(), s.markerCount, s.markers.begin());
}

VisionSubject DescribeVisionSubject(const world::DisplayBlock& block) {
    VisionSubject s;
    s.HasStrategyBlock = block.SBptr != nullptr;
    s.HasModule = block.ObOwnerModule != nullptr;
    if (block.SBptr) s.Kind = block.SBptr->Kind;
    // The cloak level is asked for only when the kind is a Zharkrin NPC; other blocks keep the
    // default. The player's cloak is filled in for every block.
    if (s.Kind == static_cast<int32_t>(world::BehaviourKind::ZharkrinNPC))
        s.CloakLevel = GetRenderImports().npcCloakLevel(block.SBptr);
    s.PlayerCloaked = GetRenderImports().playerCloaked();
    s.PlayerCloakLevel = GetRenderImports().playerCloakLevel();
    return s;
}

bool RenderVisionModePaths(const world::EngineShape* shape) {
    const world::DisplayBlock* block = CurrentDisplayBlock();
    if (!shape || !block) return false;
    const int32_t mode = VisionMode();
    // The order decides which look wins. A model with heat markers in mode 3 is drawn by heat even
    // if it is cloaked, and a cloaked object in mode 4 or 5 shimmers instead of being highlighted.
    if (mode == kVisionZharkrinHeat && !HeatMarkers().empty()) {
        RenderHeatMarkedShape(shape);
        return true;
    }
    const VisionSubject subject = DescribeVisionSubject(*block);
    // IsDrawnCloaked fills this in, and it is used only when that call answers true.
    int32_t cloakValue = 0;
    if (IsDrawnCloaked(subject, cloakValue)) {
        RenderCloakedShape(shape, cloakValue);
        return true;
    }
    if ((mode == kVisionZharkrinElectric || mode == kVisionZharkrinTech) && IsHighlightedInVisionMode(mode, subject)) {
        RenderHighlightedShape(shape);
        return true;
    }
    return false;
}

// Needs a current display block, which RenderVisionModePaths has already checked. Untextured
// polygons are included, since the colour comes from the markers and no texture is used.
void RenderHeatMarkedShape(const world::EngineShape* shape) {
    const bool heat = (CurrentDisplayBlock()->ObFlagByte & kBlockHeatSource) != 0;
    const int32_t phase = shell::FrameTimePhase();
    const RenderPolygonHeader header;
    ForEachPolygon(shape, false, [&](const world::EnginePolygon&, std::span<ClipVertex> vertices) {
        for (ClipVertex& v : vertices) {
            // Colours are set on the whole polygon before clipping, so vertices made at the screen
            // edge get theirs from the clipper.
            WriteVertexColour(HeatMarkedVertexColour(ViewPosition(v), HeatMarkers(), heat, phase), v);
            v.A = 255;
        }
        ClipAndSubmitPolygon(vertices, false, [&](std::span<const ClipVertex> p) { SubmitGouraudPolygon(header, p); });
    });
}

void RenderHighlightedShape(const world::EngineShape* shape) {
    const world::DisplayBlock& block = *CurrentDisplayBlock();
    // The flag alone is not enough: a block marked as fading whose fade value is 1.0 or more is
    // still drawn opaque.
    const bool fading = (block.ObFlagByte & kBlockFading) && block.ObFadeValue < shell::kFixedOne;
    const int32_t phase = shell::FrameTimePhase();
    ForEachPolygon(shape, true, [&](const world::EnginePolygon& polygon, std::span<ClipVertex> vertices) {
        for (ClipVertex& v : vertices) {
            // The position is measured against the block's own view position, so the pattern is
            // worked out relative to the object.
            const HighlightedVertex h = HighlightVertex(ViewPosition(v), block.ObViewPosition, phase, fading, block.ObFadeValue);
            WriteVertexColour(h.Colour, v);
            v.A = h.Alpha;
        }
        const RenderPolygonHeader header = TexturedHeader(polygon, fading);
        ClipAndSubmitPolygon(vertices, true, [&](std::span<const ClipVertex> p) { SubmitGouraudTexturedPolygon(header, p); });
    });
}

void RenderCloakedShape(const world::EngineShape* shape, int32_t cloakValue) {
    const world::DisplayBlock& block = *CurrentDisplayBlock();
    const int32_t phase = shell::FrameTimePhase();
    ForEachPolygon(shape, true, [&](const world::EnginePolygon& polygon, std::span<ClipVertex> vertices) {
        const bool animated = (polygon.Flags & kPolygonAnimatedTexture) != 0;
        for (ClipVertex& v : vertices) {
            const CloakedVertex c = CloakVertex(ViewPosition(v), block.ObViewPosition, phase, cloakValue, animated);
            // Unlike the other two paths, this one starts from the colour the vertex set-up
            // produced and lets the cloak modify it, alpha included.
            VertexColour colour{v.R, v.G, v.B, v.SpecR, v.SpecG, v.SpecB};
            ApplyCloakedVertex(c, colour, v.A);
            WriteVertexColour(colour, v);
        }
        // Cloaked shapes are submitted as translucent whatever their polygons asked for.
        const RenderPolygonHeader header = TexturedHeader(polygon, true);
        ClipAndSubmitPolygon(vertices, true, [&](std::span<const ClipVertex> p) { SubmitGouraudTexturedPolygon(header, p); });
    });
}

namespace {

// Children first; a severed section's children are not visited.
void AuraOverSections(const world::HModelSection* section, uint32_t colour, int32_t threshold, int depth) {
    // The depth limit ends the recursion even if the section links are damaged or form a loop
    // through children.
    if (!section || depth > 64) return;
    if (!(section->SectionFlags & world::kSectionSevered)) {
        for (const world::HModelSection* child = section->FirstChild; child; child = child->NextSibling)
            AuraOverSections(child, colour, threshold, depth + 1);
    }
    // A removed section gets no particle, but its children have already been visited. A radius
    // equal to the threshold is too small, so a threshold of 0 still leaves out sections of radius
    // 0.
    if ((section->SectionFlags & world::kSectionRemoved) || !section->Shape || section->Shape->Radius <= threshold) return;
    ParticleDrawRecord particle;
    particle.ParticleKind = 4;
    particle.Position = section->WorldPosition;
    particle.Colour = colour;
    // The particle is as wide as the section's bounding sphere: radius 150 gives size 300.
    particle.Size = 2 * section->Shape->Radius;
    DrawParticle(particle);
}

}  // namespace

void DrawVraskModelAura(world::DisplayBlock* block) {
    if (!block || !block->ObHModel) return;
    const bool fading = (block->ObFlagByte & kBlockFading) != 0;
    const uint32_t colour = VraskAuraColour(DescribeVisionSubject(*block), fading, block->ObFadeValue);
    // Colour 0 means no aura, and leaving here also spares the model update.
    if (colour == 0) return;
    auto* controller = static_cast<world::HModelController*>(block->ObHModel);
    // Brings the model up to date before its sections are walked, because the particles are placed
    // at the sections' world positions.
    world::PROVEHMODEL(controller, block);
    // No return lies between here and EnableZWrites, so depth writes are restored for the model
    // drawn next.
    DisableZWrites();
    AuraOverSections(controller->RootSection, colour, State().auraThreshold, 0);
    EnableZWrites();
}

int32_t AuraSectionThreshold() {
    return State().auraThreshold;
}
void SetAuraSectionThreshold(int32_t radius) {
    State().auraThreshold = radius;
}

}  // namespace kov::render
