// The model frame passes: positioning, drawing through temporary display blocks, level of detail and
// the bleeding of wounded and severed sections.
#include "world/hmodel_passes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "objects/explosions.h"
#include "objects/particles.h"
#include "player/player_damage.h"
#include "render/d3d_render.h"
#include "render/detail_levels.h"
#include "render/effect_polygons.h"
#include "render/shape_animation.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/game_options.h"
#include "world/hmodel_diagnostics.h"
#include "world/strategy_block.h"

namespace kov::world {
namespace {

// Poses a model's tree of sections, draws it and makes damaged or severed sections bleed.
// DOHMODEL, PROVEHMODEL and PROVEHMODEL_FAR set the current owner and hand a position and
// orientation to RunPositioningPass, which advances the timers and walks the tree through
// PROCESS_SECTION, parents before children. A second pass in the same frame shifts the existing
// poses instead of advancing time again, relying on LastUpdateFrame, LastPosition and the
// per-section kSectionProcessed flag. Drawing, detail selection and blood type read the current
// owner from shared state, so it must be set before the walk.
constexpr int32_t kSkeletonBonusMode = 7;
constexpr int32_t kBloodBathBonusMode = 4;
constexpr int32_t kSkeletonLineParticle = 25;
constexpr int32_t kSkeletonJointParticle = 3;
constexpr uint32_t kSkeletonColour = 0xffffffff;
constexpr int32_t kSkeletonLineSize = 30;
constexpr int32_t kSparkSound = 64;
// One spark shower uses up as much accumulated time as 15 particles: at an interval of 100, a
// shower needs more than 1500 units.
constexpr int32_t kSparkRepeat = 15;

const shell::Matrix3 kIdentity{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};

shell::Vector3 Difference(const shell::Vector3& a, const shell::Vector3& b) {
    shell::Vector3 d;
    shell::MakeVectorDifference(a, b, d);
    return d;
}

void ReportMisplacedModel(int line, const char* heading, const HModelController* c) {
    std::string text = heading;
    AppendObjectLines(text, false);
    AppendReportLine(text, "It was playing sequence: %d,%d\n", c->SequenceType, c->SequenceSubtype);
    WriteHModelReport(line, text);
}

// The shared body of the three positioning passes.
void RunPositioningPass(HModelController* c, const shell::Vector3& position,
                        const shell::Matrix3& orientation, bool draw, const char* heading) {
    if (IsMisplacedPosition(position)) ReportMisplacedModel(__LINE__, heading, c);
    const int32_t frame = shell::FrameCount();
    if (c->LastUpdateFrame == frame) {
        // The timers have already run this frame, so the finished poses are only translated. A
        // move from x = 100 to x = 130 adds 30 to the x of each section. A changed orientation has
        // no effect on sections still marked as processed.
        if (!(position == c->LastPosition)) OffsetHModel(c, Difference(position, c->LastPosition));
    } else {
        // Cleared before the timers run, so the event of a sequence started at a tween's end is kept.
        c->KeyframeFlags = 0;
        UpdateHModelTimers(c);
    }
    // The sequence fields are read after UpdateHModelTimers, so a sequence started by the timers
    // is the one that gets posed.
    PROCESS_SECTION(c, c->RootSection, position, orientation, c->SequenceTimer, c->SequenceType,
                    c->SequenceSubtype, draw);
    // Stored only after the walk. PROCESS_SECTION compares this field with the current frame, and
    // setting it earlier would make processed flags left from the previous frame suppress the new
    // poses.
    c->LastUpdateFrame = frame;
    c->LastPosition = position;
}

void ReportWrongController(int line, const HModelController* c, const HModelSection* s) {
    std::string text = "Wrong Controller assert in PROCESS_SECTION.w\n";
    AppendSectionLines(text, c, s);
    WriteHModelReport(line, text);
}

void ReportMisplacedSection(int line, const HModelController* c, const HModelSection* s,
                            const shell::Vector3& parent, const shell::Matrix3& m) {
    std::string text = "Tests in PROCESS_SECTION.\n";
    AppendObjectLines(text, true);
    AppendSectionLines(text, c, s);
    // LocalOffset is kept in the parent's frame, so rotating it by the parent matrix printed below
    // and adding the parent position gives the value to compare with the section's own position.
    AppendReportLine(text, "Diagnostic Vector %d,%d,%d\n", s->LocalOffset.x, s->LocalOffset.y,
                     s->LocalOffset.z);
    AppendReportLine(text, "Parent Orientation Matrix: %d,%d,%d\n", m.m11, m.m12, m.m13);
    AppendReportLine(text, "Parent Orientation Matrix: %d,%d,%d\n", m.m21, m.m22, m.m23);
    AppendReportLine(text, "Parent Orientation Matrix: %d,%d,%d\n", m.m31, m.m32, m.m33);
    AppendReportLine(text, "Parent Position %d,%d,%d\n", parent.x, parent.y, parent.z);
    const shell::Vector3& w = s->WorldPosition;
    AppendReportLine(text, "This Position %d,%d,%d\n", w.x, w.y, w.z);
    WriteHModelReport(line, text);
}

// Builds the section's world pose from the parent's position p and orientation m. The local offset
// and orientation come from a tween if one is running, otherwise from the keyframes of the
// sequence found for the section's template, with a null keyframe passed on when there is no such
// sequence.
void ComputeSectionPose(HModelController* c, HModelSection* s, const shell::Vector3& p,
                        const shell::Matrix3& m, int32_t t, int32_t type, int32_t subtype) {
    const SequenceTemplate* seq = FindSequenceTemplate(type, subtype, s->Template);
    const bool isRoot = s == c->RootSection;
    // Holding the root at time 0 affects only keyframe evaluation; a tweening root still receives
    // t.
    const int32_t evaluation = (c->ControllerFlags & kHModelRootHeldAtStart) != 0 && isRoot ? 0 : t;
    s->PreviousWorldPosition = s->WorldPosition;
    shell::Vector3 offset;
    if ((s->Tween.TweenFlags & kSectionTweening) != 0) {
        TweenSectionPose(c, s, t, offset);
    } else {
        NEW_ANALYSE_KEYFRAME_DATA(c, s, seq ? seq->FirstKeyframe : nullptr, evaluation, offset,
                                  s->LocalOrientation);
    }
    // The root overrides follow both branches, so they replace tweened and keyframed results
    // alike.
    if (isRoot) {
        if ((c->ControllerFlags & kHModelZeroRootOffset) != 0) offset = {};
        if ((c->ControllerFlags & kHModelIdentityRootOrientation) != 0) s->LocalOrientation = kIdentity;
    }
    // Saved before RotateVector overwrites the offset in place with its world-space direction.
    s->LocalOffset = offset;
    shell::RotateVector(offset, m);
    shell::AddVector(p, offset);
    s->WorldPosition = offset;
    shell::MatrixMultiply(m, s->LocalOrientation, s->WorldOrientation);
    s->SectionFlags |= kSectionProcessed;
}

void DrawSkeleton(const HModelSection& s, const shell::Vector3& parent, const world::EngineShape& shape) {
    const StrategyBlock* owner = HModelCurrentStrategyBlock();
    // The root section receives the object's own position as its parent, so this comparison leaves
    // out the line from the object's origin to the root, along with the root's joint.
    if (owner == nullptr || owner->DisplayPtr == nullptr || owner->DisplayPtr->ObWorld == parent) return;
    render::DisableZWrites();
    render::DrawParticle(
        {kSkeletonLineParticle, s.WorldPosition, parent, kSkeletonColour, kSkeletonLineSize});
    render::DrawParticle({kSkeletonJointParticle, s.WorldPosition, {}, kSkeletonColour, shape.Radius / 8});
    render::EnableZWrites();
}

// Draws one section through a display block that lives on the stack for this call only. Shape and
// radius come from the chosen detail level, the pose from the section, and two of the flag words
// from the owner's block, or zero without one. The pose must already be computed and s->Shape must
// not be null.
void DrawSection(HModelController* c, HModelSection* s, const shell::Vector3& parent) {
    world::EngineShape* shape = SelectShapeByDistance(s->Shape);
    const DisplayBlock* owner = HModelCurrentDisplayBlock();
    DisplayBlock temp;
    temp.ObShapeIndex = s->ShapeIndex;
    temp.ObShapeHeader = shape;
    temp.ObWorld = s->WorldPosition;
    temp.ObMatrix = s->WorldOrientation;
    temp.ObFlagsA = kObFlagModelSection;
    temp.ObFlagsB = owner ? owner->ObFlagsB : 0;
    temp.ObFlagsD = owner ? owner->ObFlagsD : 0;
    temp.ObRadius = shape->Radius;
    temp.ObTxAnimList = s->TxAnimList;
    temp.ObShapeAnim = s->ShapeAnim;
    temp.SBptr = HModelCurrentStrategyBlock();

    shell::Vector3 view = s->WorldPosition;
    render::TransformPointToView(view);
    temp.ObViewPosition = view;
    s->ViewPosition = view;
    s->SectionFlags |= kSectionViewPositionValid;
    // PROCESS_SECTION reads this to keep view positions valid when a pass that doesn't draw
    // follows in the same frame.
    c->LastDrawFrame = shell::FrameCount();

    if (s->ShapeAnim != nullptr) render::UpdateShapeAnimation(&temp);
    if ((s->Template->Flags & (kTemplateMarker | kTemplateMarkerLike)) != 0) temp.ObFlagsD |= 1;
    if (world::BonusMode() == kSkeletonBonusMode) DrawSkeleton(*s, parent, *shape);
    render::DrawHModelSection(&temp);
}

// (FastRandom & 1023) - 512 per component.
shell::Vector3 Jitter() {
    const int32_t x = (shell::FastRandom() & 1023) - 512;
    const int32_t y = (shell::FastRandom() & 1023) - 512;
    const int32_t z = (shell::FastRandom() & 1023) - 512;
    return {x, y, z};
}

// The first matching flag wins, so a template with both the kind 1 and kind 0 flags gives 1. The
// owner's own blood type is looked up through the current strategy block.
int32_t BloodKind(uint32_t flags) {
    if ((flags & kTemplateBleedOwnBlood) != 0)
        return player::GetBloodTypeOfObject(HModelCurrentStrategyBlock());
    if ((flags & kTemplateBleedKind1) != 0) return 1;
    if ((flags & kTemplateBleedKind0) != 0) return 0;
    if ((flags & kTemplateBleedSparks) != 0) return 20;
    return 13;
}

// Takes the direction by value because it is normalised in place before the orientation is built
// from it.
void SparkShower(HModelSection* s, shell::Vector3 direction) {
    shell::Normalise(direction);
    shell::Matrix3 orientation;
    shell::MakeOrientationFromDirection(direction, orientation);
    objects::MakeSparkShower(orientation, s->WorldPosition);
    sound::Sound_Play(kSparkSound, "d", &s->WorldPosition);
}

// Blood (or sparks) from a stump: along the offset towards the lost children, outwards from the body
// for a severed section and inwards for a broken-off piece's root.
void BleedFromStump(HModelSection* s, int32_t r, int32_t kind, bool negate) {
    const uint32_t flags = s->Template->Flags;
    s->BleedAccumulator += shell::FrameTime();
    // Evaluated anew for each particle or shower, so each gets its own jitter. The offset is
    // turned into world space and divided by 32 through the shift: 6400 becomes 200, or -200 when
    // negated. The jitter of -512 to 511 is added afterwards and is not scaled down.
    auto direction = [&]() {
        shell::Vector3 d;
        shell::RotateAndCopyVector(s->Template->OffsetToChildren, d, s->WorldOrientation);
        auto shift = [negate](int32_t c) { return (negate ? -c : c) >> 5; };
        d = {shift(d.x), shift(d.y), shift(d.z)};
        shell::AddVector(Jitter(), d);
        return d;
    };
    if ((flags & kTemplateBleedSparks) != 0) {
        while (s->BleedAccumulator > kSparkRepeat * r) {
            SparkShower(s, direction());
            s->BleedAccumulator -= kSparkRepeat * r;
        }
        return;
    }
    // Emission follows elapsed time, not the number of frames. With r = 100 and 250 accumulated,
    // two particles are made and 50 is carried over; exactly 200 makes one and leaves 100, because
    // the comparison is strict.
    while (s->BleedAccumulator > r) {
        shell::Vector3 d = direction();
        if (world::BonusMode() == kBloodBathBonusMode) d = {d.x * 2, d.y * 2, d.z * 2};
        objects::MakeParticle(s->WorldPosition, d, kind);
        s->BleedAccumulator -= r;
    }
}

// Scatters particles or sparks in random directions. A section with health left uses twice the
// interval of one at zero: for r = 100, 200 against 100.
void BleedFromWound(HModelSection* s, int32_t r, int32_t kind) {
    const int32_t l = s->Damage.Health != 0 ? 2 * r : r;
    s->BleedAccumulator += shell::FrameTime();
    if ((s->Template->Flags & kTemplateBleedSparks) != 0) {
        while (s->BleedAccumulator > kSparkRepeat * l) {
            shell::Vector3 d;
            // Draws again on a zero vector, which has no direction for SparkShower to normalise.
            do {
                d = Jitter();
            } while (d.x == 0 && d.y == 0 && d.z == 0);
            SparkShower(s, d);
            s->BleedAccumulator -= kSparkRepeat * l;
        }
        return;
    }
    while (s->BleedAccumulator > l) {
        objects::MakeParticle(s->WorldPosition, Jitter(), kind);
        s->BleedAccumulator -= l;
    }
}

// Filters out sections that can't bleed, then runs the stump and wound cases that apply; one
// section may go through several of them. They share BleedAccumulator, so time left over by one
// counts towards the next.
void Bleed(const HModelController* c, HModelSection* s) {
    if (BleedInterval == 0 || objects::NumBloodParticles() >= kBleedParticleLimit) return;
    if ((c->ControllerFlags & kHModelNoBleeding) != 0 || s->Template == nullptr) return;
    const uint32_t flags = s->Template->Flags;
    if ((flags & kTemplateBleedMask) == 0) return;
    const int32_t r = world::BonusMode() == kBloodBathBonusMode ? BleedInterval / 5 : BleedInterval;
    const int32_t kind = BloodKind(flags);
    const shell::Vector3& toChildren = s->Template->OffsetToChildren;
    // A zero offset to the children means there is no stump to bleed from, even if the section is
    // severed.
    const bool hasStump = !(toChildren == shell::Vector3{});
    if ((s->SectionFlags & kSectionSevered) != 0 && hasStump) BleedFromStump(s, r, kind, true);
    if ((s->SectionFlags & kSectionDetachedRoot) != 0 && hasStump) BleedFromStump(s, r, kind, false);
    // StartHealth is in whole units and Damage.Health in fixed point, so a start health of 50 is
    // compared as 50 * kFixedOne. The 64-bit product avoids overflow.
    const int64_t fullHealth = static_cast<int64_t>(s->Template->StartHealth) * shell::kFixedOne;
    if (s->Damage.Health < fullHealth) BleedFromWound(s, r, kind);
}

// Also descends below severed sections, which PROCESS_SECTION does not.
void ClearProcessed(HModelSection* s) {
    if (s == nullptr) return;
    s->SectionFlags &= ~kSectionProcessed;
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        ClearProcessed(child);
}

}  // namespace

// Positions and draws the model. Both current blocks are set first because drawing takes flags
// from the display block, and detail selection and blood type use the strategy block. With
// kObFlagNoDraw set, the model is still posed and can still bleed.
void DOHMODEL(HModelController* controller, DisplayBlock* block) {
    if (controller == nullptr || block == nullptr) return;
    SetHModelCurrentStrategyBlock(block->SBptr);
    SetHModelCurrentDisplayBlock(block);
    RunPositioningPass(controller, block->ObWorld, block->ObMatrix, (block->ObFlagsA & kObFlagNoDraw) == 0,
                       "Tests in DOHMODEL.\n");
}

// Updates poses, timers and bleeding without drawing, so only the strategy block needs to be
// current.
void PROVEHMODEL(HModelController* controller, DisplayBlock* block) {
    if (controller == nullptr || block == nullptr) return;
    SetHModelCurrentStrategyBlock(block->SBptr);
    RunPositioningPass(controller, block->ObWorld, block->ObMatrix, false, "Tests in PROVEHMODEL.\n");
}

// Takes the pose from the dynamics block, so it needs no display block; without dynamics it does
// nothing.
void PROVEHMODEL_FAR(HModelController* controller, StrategyBlock* block) {
    if (controller == nullptr || block == nullptr || block->DynPtr == nullptr) return;
    SetHModelCurrentStrategyBlock(block);
    RunPositioningPass(controller, block->DynPtr->Position, block->DynPtr->OrientMat, false,
                       "Tests in PROVEHMODEL_FAR.\n");
}

// Advances timers and keyframes without placing sections in the world. It does nothing if a
// positioning pass has already run this frame, which would otherwise advance the timers twice.
void AnimateHModel(HModelController* controller) {
    if (controller == nullptr || controller->LastUpdateFrame == shell::FrameCount()) return;
    controller->KeyframeFlags = 0;
    UpdateHModelTimers(controller);
    ApplyHModelSequence(controller, controller->RootSection, controller->SequenceTimer,
                        controller->SequenceType, controller->SequenceSubtype);
}

void ApplyHModelSequence(HModelController* controller, HModelSection* section, int32_t timer, int32_t type,
                         int32_t subtype) {
    if (section == nullptr) return;
    // A tweening section keeps its keyframe untouched, but its children are still visited, since
    // each has its own tween state.
    if ((section->Tween.TweenFlags & kSectionTweening) == 0) {
        const SequenceTemplate* seq = FindSequenceTemplate(type, subtype, section->Template);
        AdvanceSectionKeyframe(controller, section, seq ? seq->FirstKeyframe : nullptr, timer);
    }
    if ((section->SectionFlags & kSectionSevered) != 0) return;
    for (HModelSection* child = section->FirstChild; child != nullptr; child = child->NextSibling)
        ApplyHModelSequence(controller, child, timer, type, subtype);
}

// Poses a section, recurses into its children, then draws it and lets it bleed. The pose must come
// first because the children build on its world position and orientation. A severed section is
// still handled itself, but the walk stops there.
void PROCESS_SECTION(HModelController* c, HModelSection* s, const shell::Vector3& p, const shell::Matrix3& m,
                     int32_t timer, int32_t type, int32_t subtype, bool draw) {
    if (c == nullptr || s == nullptr) return;
    if (s->Controller != c) ReportWrongController(__LINE__, c, s);
    const int32_t t = std::clamp(timer, 0, kSequenceTimerLast);
    const int32_t frame = shell::FrameCount();
    // On a second pass in the frame only sections without the processed flag are posed again, for
    // example after ClearHModelProcessedFlags. On the first pass LastUpdateFrame is still older,
    // so all visited sections are posed.
    if (!(c->LastUpdateFrame == frame && (s->SectionFlags & kSectionProcessed) != 0))
        ComputeSectionPose(c, s, p, m, t, type, subtype);
    if (IsMisplacedPosition(s->WorldPosition)) ReportMisplacedSection(__LINE__, c, s, p, m);
    if ((s->SectionFlags & kSectionSevered) == 0) {
        for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
            PROCESS_SECTION(c, child, s->WorldPosition, s->WorldOrientation, t, type, subtype, draw);
    }
    // kSectionRemoved hides only this section's shape; its children were already processed above.
    if (s->Shape != nullptr && (s->SectionFlags & kSectionRemoved) == 0 && draw) {
        DrawSection(c, s, p);
    } else if (c->LastDrawFrame != frame) {
        s->SectionFlags &= ~kSectionViewPositionValid;
    }
    Bleed(c, s);
}

// Picks a detail level from the view depth of the owner's dynamics position, not the section's, so
// the sections of one object are judged at the same depth. Without a table, owner, dynamics or
// view, the shape given is returned unchanged.
world::EngineShape* SelectShapeByDistance(world::EngineShape* shape) {
    if (shape == nullptr || shape->LODTable == nullptr) return shape;
    const StrategyBlock* owner = HModelCurrentStrategyBlock();
    const render::VDB* view = render::ActiveVDB();
    if (owner == nullptr || owner->DynPtr == nullptr || view == nullptr) return shape;
    shell::Vector3 v = owner->DynPtr->Position;
    shell::SubtractVector(view->CameraPosition, v);
    shell::RotateVector(v, view->ViewMatrix);
    const int32_t z = v.z;
    const float zoom = render::CameraZoomFactor();
    const int32_t s =
        static_cast<int32_t>(std::lround(static_cast<double>(render::DetailDistanceScale()) * zoom));
    // Raised to at least 1 so that the closing entry of distance 1 or less always ends the search,
    // even for an object behind the camera.
    const int32_t d = std::max(s != shell::kFixedOne ? shell::MultiplyFixed(z, s) : z, 1);
    const int32_t zr = static_cast<int32_t>(std::lround(static_cast<double>(z) * zoom));
    const world::ShapeLODEntry* entry = shape->LODTable;
    // The table ends with an entry of distance 1 or less; a table whose length is known is also held
    // to it, since its distances come from the file.
    const world::ShapeLODEntry* last = shape->LODCount > 0 ? entry + (shape->LODCount - 1) : nullptr;
    // A first entry with Flag 0 is tested against the depth scaled by zoom alone, ignoring the
    // detail setting. At distance 5000 it is used for a depth of 5001 but skipped at 5000. The
    // check against last prevents stepping past a table of one entry.
    if (entry->Flag == 0) {
        if (entry->Distance < zr || entry == last) return entry->Shape;
        ++entry;
    }
    while (entry->Distance > d && entry != last) ++entry;
    return entry->Shape;
}

void OffsetHModel(HModelController* controller, const shell::Vector3& offset) {
    if (controller == nullptr) return;
    OffsetSectionTree(controller->RootSection, offset);
}

// Moves world positions only, leaving orientations and PreviousWorldPosition alone. Children of
// severed sections are moved too.
void OffsetSectionTree(HModelSection* section, const shell::Vector3& offset) {
    if (section == nullptr) return;
    shell::AddVector(offset, section->WorldPosition);
    for (HModelSection* child = section->FirstChild; child != nullptr; child = child->NextSibling)
        OffsetSectionTree(child, offset);
}

// Makes a later positioning pass in the same frame compute the poses again instead of reusing
// them.
void ClearHModelProcessedFlags(HModelController* controller) {
    if (controller != nullptr) ClearProcessed(controller->RootSection);
}

}  // namespace kov::world
