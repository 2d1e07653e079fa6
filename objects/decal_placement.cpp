/*
 * Runs an in-game cursor for trying out decals on level scenery and adding them to the level's
 * decals. One shared state holds the aim, the cursor's settings and the last preview built from
 * them. Key handling changes the settings, and the draw turns settings and aim into four world
 * corners. Placing copies that stored preview rather than the settings, so an aim must be set and
 * a draw must succeed before a decal can be placed.
 */
#include "objects/decal_placement.h"

#include <algorithm>

#include "level/level_decals.h"
#include "player/player_damage.h"
#include "render/decal_kinds.h"
#include "render/decals.h"
#include "render/level_decals.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/module.h"

namespace kov::objects {
namespace {

DecalPlacementState& State() {
    static DecalPlacementState state;
    return state;
}

const render::DecalKindDescriptor* Row(int32_t kind) {
    return render::GetDecalKindDescriptor(kind);
}

// An unknown kind or a negative count gives 0, which the variant stepping treats as nothing to
// step through.
int32_t VariantCount(int32_t kind) {
    const render::DecalKindDescriptor* row = Row(kind);
    return row != nullptr ? std::max(0, row->VariantCount) : 0;
}

}  // namespace

const DecalPlacementState& DecalPlacement() {
    return State();
}

bool DecalPlacementKeysActive() {
    return (State().Mode & kDecalPlacementOn) != 0;
}

void ToggleDecalPlacementMode() {
    DecalPlacementState& s = State();
    s.Mode ^= kDecalPlacementOn;
    // Size 0 means no kind has been set up yet. A step of 0 keeps the kind and gives it its
    // starting size; later switches keep the size already chosen.
    if ((s.Mode & kDecalPlacementOn) && s.Size == 0) CycleDecalPlacementKind(0);
}

// A kind's start size may be larger or smaller than its full size, so the lesser of the two is the
// lower bound. An unknown kind gives 0.
int32_t DecalPlacementMinimumSize(int32_t kind) {
    const render::DecalKindDescriptor* row = Row(kind);
    return row != nullptr ? std::min(row->StartSize, row->FullSize) : 0;
}

int32_t DecalPlacementMaximumSize(int32_t kind) {
    const render::DecalKindDescriptor* row = Row(kind);
    return row != nullptr ? std::max(row->StartSize, row->FullSize) : 0;
}

int32_t DecalPlacementStartSize(int32_t kind) {
    return DecalPlacementMaximumSize(kind);
}

// The block pointer is kept, not owned, and the next draw reads through it, so it must still be
// valid then. A null block leaves that draw without a preview.
void SetDecalPlacementAim(const shell::Vector3& point, const shell::Vector3& normal,
                          const world::DisplayBlock* block) {
    DecalPlacementState& s = State();
    s.AimPoint = point;
    s.AimNormal = normal;
    s.AimedBlock = block;
}

void ApplyDecalPlacementKeys(const DecalPlacementKeys& keys) {
    if (!DecalPlacementKeysActive()) return;
    if (keys.nextKind) CycleDecalPlacementKind(1);
    if (keys.previousKind) CycleDecalPlacementKind(-1);
    if (keys.grow) ResizeDecalPlacementCursor(1);
    if (keys.shrink) ResizeDecalPlacementCursor(-1);
    if (keys.spin) SpinDecalPlacementCursor();
    if (keys.nextVariant) StepDecalPlacementFrame(1);
    if (keys.previousVariant) StepDecalPlacementFrame(-1);
    if (keys.toggleBackSide) State().Mode ^= kDecalPlacementBackSide;
    if (keys.randomise) RandomiseDecalPlacementCursor();
    // Places the preview of the last successful draw, so changes made by the keys above show only
    // in decals placed after the next draw.
    if (keys.place) PlaceDecalAtCursor();
    if (keys.undo) UndoDecalPlacement();
    if (keys.save) SaveDecalPlacements();
}

// Wraps at both ends: from 5 a step of 1 gives 6, which becomes 1, and from 1 a step of -1 gives
// 0, which becomes 5. Variant and size restart because their ranges belong to the kind; the angle
// is kept.
void CycleDecalPlacementKind(int32_t step) {
    DecalPlacementState& s = State();
    s.Kind += step;
    if (s.Kind > kLastPlaceableDecalKind) s.Kind = kFirstPlaceableDecalKind;
    if (s.Kind < kFirstPlaceableDecalKind) s.Kind = kLastPlaceableDecalKind;
    s.Variant = 0;
    s.Size = DecalPlacementStartSize(s.Kind);
}

void ResizeDecalPlacementCursor(int32_t direction) {
    DecalPlacementState& s = State();
    const int32_t step = shell::FrameTime() / 64;
    if (direction >= 1) {
        // Growing may reach twice the kind's largest size, while shrinking stops at its smallest.
        s.Size = std::min(s.Size + step, 2 * DecalPlacementMaximumSize(s.Kind));
    } else {
        s.Size = std::max(s.Size - step, DecalPlacementMinimumSize(s.Kind));
    }
}

void SpinDecalPlacementCursor() {
    DecalPlacementState& s = State();
    // The mask wraps the angle within the table: with 4096 entries, 4090 + 10 = 4100 becomes 4.
    s.Angle = (s.Angle + shell::FrameTime() / 32) & (shell::kAngleTableSize - 1);
}

void StepDecalPlacementFrame(int32_t step) {
    DecalPlacementState& s = State();
    // Variants 0..count-1: one step past either end wraps, so the offset never leaves the kind's strip.
    const int32_t count = VariantCount(s.Kind);
    if (count <= 1) {
        s.Variant = 0;
        return;
    }
    s.Variant += step;
    if (s.Variant >= count) s.Variant = 0;
    if (s.Variant < 0) s.Variant = count - 1;
}

void RandomiseDecalPlacementCursor() {
    DecalPlacementState& s = State();
    // In 16.16 the factor runs from about 0.94 to 1.06. The clamp then uses the plain maximum, so
    // a cursor grown beyond it by hand is brought back.
    const int32_t factor = shell::kFixedOne + shell::kFixedOne / 16 - (shell::FastRandom() & 0x1FFF);
    s.Size = std::clamp(shell::MultiplyFixed(s.Size, factor), DecalPlacementMinimumSize(s.Kind),
                        DecalPlacementMaximumSize(s.Kind));
    s.Angle = shell::FastRandom() & 0xFFF;
}

void DrawDecalPlacementCursor() {
    DecalPlacementState& s = State();
    // Cleared first, so that an early return also stops placing from using an old preview.
    s.PreviewValid = false;
    const world::DisplayBlock* aimed = s.AimedBlock;
    // A block with a strategy block attached is not treated as scenery and gets no preview.
    if (aimed == nullptr || aimed->ObShapeHeader == nullptr || aimed->SBptr != nullptr) return;
    const int32_t angle = s.Angle & (shell::kAngleTableSize - 1);
    const int32_t sn = shell::MultiplyFixed(s.Size, shell::SineTable[angle]);
    const int32_t cs = shell::MultiplyFixed(s.Size, shell::CosineTable[angle]);
    shell::Vector3 normal = s.AimNormal;
    int32_t h = kDecalPlacementLift;
    if (s.Mode & kDecalPlacementBackSide) {
        normal = {-normal.x, -normal.y, -normal.z};
        // Normal and lift are both negated, so the decal faces the other way but stays on the same
        // side of the surface.
        h = -kDecalPlacementLift;
    }
    // Size is half the side of the square: at angle 0, sn is 0 and cs is Size, giving corners
    // (-Size, -Size), (Size, -Size), (Size, Size) and (-Size, Size) before rotation onto the
    // surface.
    const shell::Vector3 corners[4] = {
        {sn - cs, -(sn + cs), h}, {sn + cs, sn - cs, h}, {cs - sn, sn + cs, h}, {-(sn + cs), cs - sn, h}};
    shell::Matrix3 frame;
    shell::MakeOrientationFromDirection(normal, frame);
    for (int c = 0; c < 4; ++c) {
        shell::Vector3 corner = corners[c];
        shell::RotateVector(corner, frame);
        s.PreviewCorners[c] = {corner.x + s.AimPoint.x, corner.y + s.AimPoint.y, corner.z + s.AimPoint.z};
    }
    s.PreviewKind = s.Kind;
    s.PreviewModule = aimed->ObOwnerModule != nullptr ? aimed->ObOwnerModule->Index : 0;
    const render::DecalKindDescriptor* row = Row(s.Kind);
    s.PreviewTextureOffset = row != nullptr ? row->VariantStep * s.Variant : 0;
    s.PreviewValid = true;
    render::Decal decal;
    decal.Kind = s.PreviewKind;
    std::copy(std::begin(s.PreviewCorners), std::end(s.PreviewCorners), decal.Corners);
    decal.Centre = s.AimPoint;
    decal.ModuleIndex = s.PreviewModule;
    decal.TextureOffset = s.PreviewTextureOffset;
    render::DrawDecal(&decal);
}

void PlaceDecalAtCursor() {
    const DecalPlacementState& s = State();
    if (!s.PreviewValid) return;
    render::LevelDecal* decal = render::AllocateLevelDecal();
    // With no decal to be had, the key press does nothing.
    if (decal == nullptr) return;
    decal->Kind = s.PreviewKind;
    std::copy(std::begin(s.PreviewCorners), std::end(s.PreviewCorners), decal->Corners);
    decal->ModuleNumber = s.PreviewModule;
    decal->Extra = s.PreviewTextureOffset;
}

void UndoDecalPlacement() {
    render::RemoveLastLevelDecal();
}

void SaveDecalPlacements() {
    level::SaveDecalsToRif();
}

void ResetDecalPlacement() {
    // Also turns the mode off and sets the size to 0, so the next switch-on picks a starting size
    // again.
    State() = DecalPlacementState{};
}

}  // namespace kov::objects
