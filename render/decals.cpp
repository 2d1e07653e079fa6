/*
 * Keeps the marks left on the world in a ring of decals, grows and draws them once per call of the
 * update, and saves and loads them. A new mark passes the crowding test, takes the next ring slot
 * and is placed in a frame built from the surface normal; the update later enlarges it until it
 * reaches its full size. Marks on model sections are stored apart, in section space, and turned
 * back into world space when drawn. Ring marks, level decals, sight dots and section marks meet in
 * one draw call, which hands a quad to the effect polygons.
 */
#include "render/decals.h"

#include <algorithm>
#include <array>
#include <vector>

#include "render/d3d_render.h"
#include "render/detail_levels.h"
#include "render/effect_polygons.h"
#include "render/level_decals.h"
#include "render/render_imports.h"
#include "shell/core/bytes.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/hmodel.h"
#include "world/module.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

// Vectors and sizes here are fixed point with kOne as 1.0, while texture offsets are 16.16 texels,
// so T(32) is 32 * 65536 = 2097152.
constexpr int32_t kOne = shell::kFixedOne;
constexpr int32_t kTexel = 65536;
constexpr int32_t kDecalGrowthOnRepeat = 100;
// The flare a Zharkrin NPC's sight throws on what it aims at.
constexpr uint32_t kSightFlareColour = 0xFFFF0000u;

constexpr int32_t T(int32_t texels) {
    return texels * kTexel;
}

// Bounds the list of drawn copies when nobody takes them; drawing itself goes on past this number.
constexpr size_t kMaxDrawnDecalsKept = 4096;

// Slots 0 to count - 1 of the ring hold marks, and next is the slot the following mark takes. Once
// the ring is full, next points at the mark to be replaced, so slot order is not age order.
struct DecalState {
    std::array<Decal, kMaxDecals> ring{};
    int32_t count = 0;
    int32_t next = 0;
    std::vector<Decal> drawn;
};

DecalState& State() {
    static DecalState state;
    return state;
}

// The lower bound of 1 keeps a slot available even when the detail level asks for none, and the
// upper bound keeps indices inside the array.
int32_t RingMaximum() {
    return std::clamp(GetDetailLimits().DecalMaximum, 1, kMaxDecals);
}

// Corners run round the square in order, each kOne from the centre along both axes, so a corner
// lies about 1.41 * kOne from the middle.
constexpr shell::Vector3 kSquare[4] = {{-kOne, -kOne, 0}, {kOne, -kOne, 0}, {kOne, kOne, 0}, {-kOne, kOne, 0}};

// The unit square's corners turned by the angle in the plane and taken into the surface frame.
void SurfaceCorners(int32_t angle, const shell::Matrix3& surface, shell::Vector3 (&out)[4]) {
    const int32_t c = shell::CosineTable[angle & shell::kAngleMask];
    const int32_t s = shell::SineTable[angle & shell::kAngleMask];
    for (int i = 0; i < 4; ++i) {
        const shell::Vector3& q = kSquare[i];
        // A plain rotation in the plane with z left at 0, so all four corners stay in the plane of
        // the surface frame once that frame is applied.
        shell::Vector3 v{shell::MultiplyFixed(q.x, c) - shell::MultiplyFixed(q.y, s),
                         shell::MultiplyFixed(q.x, s) + shell::MultiplyFixed(q.y, c), 0};
        shell::RotateVector(v, surface);
        out[i] = v;
    }
}

// The fixed-point product scales the unit vector: a component of kOne with a size of 100 moves
// that coordinate by 100.
shell::Vector3 ScaledFrom(const shell::Vector3& origin, const shell::Vector3& unit, int32_t size) {
    return {origin.x + shell::MultiplyFixed(unit.x, size), origin.y + shell::MultiplyFixed(unit.y, size),
            origin.z + shell::MultiplyFixed(unit.z, size)};
}

// Recomputes the corners from the centre rather than from the previous corners, so rounding does
// not build up while a mark grows.
void PlaceGrowingCorners(Decal& decal) {
    for (int i = 0; i < 4; ++i) decal.Corners[i] = ScaledFrom(decal.Centre, decal.Directions[i], decal.CurrentSize);
}

// The bounds are worked out in 64 bits so that a centre near the integer limits cannot overflow.
// Both ends are excluded: with centre 100 and half 50, 51 to 149 pass and 50 and 150 do not.
bool StrictlyInside(int32_t value, int32_t centre, int32_t half) {
    return value > static_cast<int64_t>(centre) - half && value < static_cast<int64_t>(centre) + half;
}

void WriteVector(shell::ByteWriter& out, const shell::Vector3& v) {
    out.I32(v.x);
    out.I32(v.y);
    out.I32(v.z);
}
shell::Vector3 ReadVector(shell::ByteReader& in) {
    shell::Vector3 v;
    v.x = in.I32();
    v.y = in.I32();
    v.z = in.I32();
    return v;
}

// The decal's 128 bytes, in the order of the save block.
void WriteDecalRecord(shell::ByteWriter& out, const Decal& d) {
    // One kind, 24 corner and direction values, 3 for the centre and 4 trailing integers make 32
    // values of 4 bytes.
    out.I32(d.Kind);
    for (const shell::Vector3& v : d.Corners) WriteVector(out, v);
    for (const shell::Vector3& v : d.Directions) WriteVector(out, v);
    WriteVector(out, d.Centre);
    out.I32(d.ModuleIndex);
    out.I32(d.CurrentSize);
    out.I32(d.FullSize);
    out.I32(d.TextureOffset);
}
// The read order must match WriteDecalRecord value for value. The caller checks the reader
// afterwards, as a short block is not reported here.
Decal ReadDecalRecord(shell::ByteReader& in) {
    Decal d;
    d.Kind = in.I32();
    for (shell::Vector3& v : d.Corners) v = ReadVector(in);
    for (shell::Vector3& v : d.Directions) v = ReadVector(in);
    d.Centre = ReadVector(in);
    d.ModuleIndex = in.I32();
    d.CurrentSize = in.I32();
    d.FullSize = in.I32();
    d.TextureOffset = in.I32();
    return d;
}

// Gives -1 when there is no player or the player is in no module; the sight dots are then not
// drawn.
int32_t PlayerModuleIndex() {
    const world::StrategyBlock* player = GetRenderImports().playerStrategyBlock();
    return player != nullptr && player->ContainingModule != nullptr ? player->ContainingModule->Index : -1;
}

// The laser sights of the other Zharkrin in view: an NPC's red flare where it aims, or its three dots;
// a ghost's dots from the player table.
void DrawOthersZharkrinSights() {
    for (int32_t i = world::NumActiveDisplayBlocks(); i-- > 0;) {
        const world::DisplayBlock* block = world::ActiveDisplayBlock(i);
        const world::StrategyBlock* sb = block != nullptr ? block->SBptr : nullptr;
        if (sb == nullptr) continue;
        // An NPC's sight comes from its own record, anything else's from the network ghosts.
        const auto sight = sb->Kind == static_cast<int32_t>(world::BehaviourKind::ZharkrinNPC)
                               ? GetRenderImports().zharkrinNpcSight
                               : GetRenderImports().zharkrinGhostSight;
        // The callback answers through these three: onPlayer selects the flare at the muzzle,
        // otherwise the dots are used. A false return means this block has no sight to draw.
        bool onPlayer = false;
        shell::Vector3 muzzle;
        ZharkrinSightRecord dots;
        if (!sight(sb, onPlayer, muzzle, dots)) continue;
        if (onPlayer) {
            DrawLightFlare(muzzle, kSightFlareColour);
        } else {
            DrawZharkrinSightDots(dots);
        }
    }
}

}  // namespace

// ---- World decals ----

void InitialiseDecalSystem() {
    State().count = 0;
    State().next = 0;
}

// A mark refused for crowding is neither made nor sent. The message carries no angle, which
// MakeDecal picks at random for itself.
void AddDecal(int32_t kind, const shell::Vector3& normal, const shell::Vector3& point, int32_t module) {
    if (DecalAlreadyThere(kind, point)) return;
    MakeDecal(kind, normal, point, module);
    if ((kind == 1 || kind == 2) && GetRenderImports().networkGameSharesDecals())
        GetRenderImports().sendMakeDecal(kind, normal, point, module);
}

// Returns 1 when four marks of the same kind already have centres within the kind's full size of
// the point on every axis, so up to four may pile up before new ones are refused. The scan stops
// at the fourth match, in slot order.
int32_t DecalAlreadyThere(int32_t kind, const shell::Vector3& point) {
    const DecalKindDescriptor* row = GetDecalKindDescriptor(kind);
    if (row == nullptr) return 0;
    DecalState& st = State();
    const int32_t s = row->FullSize;
    Decal* found[4] = {};
    int n = 0;
    for (int32_t i = 0; i < st.count && n < 4; ++i) {
        Decal& d = st.ring[static_cast<size_t>(i)];
        if (d.Kind == kind && StrictlyInside(d.Centre.x, point.x, s) && StrictlyInside(d.Centre.y, point.y, s) &&
            StrictlyInside(d.Centre.z, point.z, s))
            found[n++] = &d;
    }
    if (n < 4) return 0;
    if (row->Flags & kDecalKindGrowsMarks) {
        // The growth goes to the first mark with room for all of it. With a row size of 1000, a
        // mark at 250 becomes 350 and the loop ends; one at 950 is cut from 1050 to 1000 and the
        // next mark is tried as well. Only the target size changes here; the update brings the
        // current size up to it.
        for (Decal* d : found) {
            d->FullSize += kDecalGrowthOnRepeat;
            if (d->FullSize <= row->FullSize) break;
            d->FullSize = row->FullSize;
        }
    }
    return 1;
}

// Hands out the next slot and advances. With a maximum of 3 and next at 2, slot 2 is returned,
// next wraps to 0 and count stops at 3, so the following mark replaces slot 0. The slot still
// holds its former mark, so the caller must overwrite all of it.
Decal* NewDecalSlot() {
    DecalState& st = State();
    const int32_t maximum = RingMaximum();
    // A detail level lowered since the last decal leaves the next index past the ring: start again.
    if (st.next >= maximum || st.next < 0) st.next = 0;
    Decal* slot = &st.ring[static_cast<size_t>(st.next)];
    if (++st.next >= maximum) st.next = 0;
    if (st.count < maximum) ++st.count;
    return slot;
}

// Makes the mark without the crowding test or the network message, which belong to AddDecal. An
// unknown kind returns before a slot is taken, so no existing mark is lost.
void MakeDecal(int32_t kind, const shell::Vector3& normal, const shell::Vector3& point, int32_t module) {
    const DecalKindDescriptor* row = GetDecalKindDescriptor(kind);
    if (row == nullptr) return;
    const int32_t angle = shell::FastRandom() & shell::kAngleMask;
    shell::Matrix3 surface;
    shell::MakeOrientationFromDirection(normal, surface);
    if (kind == 2) GetRenderImports().makeImpactDustPuff(surface, point);
    Decal* decal = NewDecalSlot();
    *decal = Decal{};
    decal->Kind = kind;
    decal->Centre = point;
    shell::Vector3 corners[4];
    SurfaceCorners(angle, surface, corners);
    // Growing kinds keep unit directions and measure size from centre to corner; the others
    // measure it along each axis. A size of 100 therefore puts a growing corner 100 from the
    // centre, and a fixed corner about 141 away.
    if (row->GrowthRate != 0) {
        for (int i = 0; i < 4; ++i) {
            decal->Directions[i] = corners[i];
            shell::Normalise(decal->Directions[i]);
        }
        decal->CurrentSize = row->StartSize;
        // A kind that grows on repeated hits starts with a quarter of the row's size as its
        // target, leaving room for DecalAlreadyThere to raise it.
        decal->FullSize = (row->Flags & kDecalKindGrowsMarks) ? row->FullSize / 4 : row->FullSize;
    } else {
        for (int i = 0; i < 4; ++i) decal->Corners[i] = ScaledFrom(point, corners[i], row->StartSize);
    }
    decal->ModuleIndex = module;
    // These kinds choose among four texture offsets: 0 or 32 texels at random, plus 64 when the
    // normal's y is below minus one half, giving 64 or 96.
    if (kind == 3 || kind == 5 || kind == 6) {
        decal->TextureOffset = (shell::FastRandom() & 1) ? T(32) : 0;
        if (normal.y < -kOne / 2) {
            decal->TextureOffset += T(64);
        } else {
            decal->FullSize = row->FullSize;
            // One below the target, so the mark appears practically full size and a growing kind
            // finishes in its next growth step.
            decal->CurrentSize = row->FullSize - 1;
        }
    }
    // Has to come last, because the branch above may have replaced the current size that the
    // corners are computed from.
    if (row->GrowthRate != 0) PlaceGrowingCorners(*decal);
}

void UpdateAndDrawDecals() {
    // Marks lie on their surfaces: they test depth but leave it as the surface wrote it.
    DisableZWrites();
    DecalState& st = State();
    // After the detail level is lowered, marks in slots past the new maximum are dropped here and
    // do not return if it is raised again.
    st.count = std::min(st.count, RingMaximum());
    const int32_t frameTime = shell::FrameTime();
    for (int32_t i = 0; i < st.count; ++i) {
        Decal& d = st.ring[static_cast<size_t>(i)];
        const DecalKindDescriptor* row = GetDecalKindDescriptor(d.Kind);
        if (row == nullptr) continue;
        if (row->GrowthRate != 0 && d.CurrentSize < d.FullSize) {
            // Growth is rate times frame time, so its speed does not depend on the frame rate, and
            // the minimum stops it exactly at the target. A mark whose target is raised later
            // starts growing again.
            d.CurrentSize = std::min(d.CurrentSize + shell::MultiplyFixed(row->GrowthRate, frameTime), d.FullSize);
            PlaceGrowingCorners(d);
        }
        DrawDecal(&d);
    }
    for (int32_t i = 0; i < NumLevelDecals(); ++i) {
        // Level decals are converted afresh for each draw and take no ring slot, so they neither
        // grow nor push out other marks.
        const Decal record = DecalFromLevelDecal(*GetLevelDecal(i));
        DrawDecal(&record);
    }
    if (world::GameState().Species == world::kSpeciesZharkrin && ZharkrinSights().Shown)
        DrawZharkrinSightDots(ZharkrinSights());
    DrawOthersZharkrinSights();
    if (GetRenderImports().decalPlacementActive()) GetRenderImports().drawDecalPlacementCursor();
    // Depth writes must be back on before returning, or whatever is drawn next would leave no
    // depth behind.
    EnableZWrites();
}

ZharkrinSightRecord& ZharkrinSights() {
    static ZharkrinSightRecord record;
    return record;
}

void DrawZharkrinSightDots(const ZharkrinSightRecord& record) {
    const int32_t module = PlayerModuleIndex();
    if (module < 0) return;
    const int32_t half = GetDecalKindDescriptor(kDecalKindLaserDot)->FullSize;
    for (int dot = 0; dot < 3; ++dot) {
        shell::Matrix3 m;
        shell::MakeOrientationFromDirection(record.Normals[dot], m);
        Decal d;
        d.Kind = kDecalKindLaserDot;
        for (int c = 0; c < 4; ++c) {
            // Dividing first is exact, since the square's coordinates are 0 or plus or minus kOne;
            // each becomes plus or minus half, in whole units, with no large intermediate product.
            shell::Vector3 corner{kSquare[c].x / kOne * half, kSquare[c].y / kOne * half, 0};
            shell::RotateVector(corner, m);
            shell::AddVector(record.EndPoints[dot], corner);
            d.Corners[c] = corner;
        }
        d.Centre = record.EndPoints[dot];
        // The dots carry the player's module, not that of the surface they fall on.
        d.ModuleIndex = module;
        DrawDecal(&d);
    }
}

int32_t NumDecals() {
    return State().count;
}
int32_t NextDecalIndex() {
    return State().next;
}
// The pointer leads into the ring itself, so its contents change when the slot is reused.
Decal* GetDecal(int32_t slot) {
    DecalState& st = State();
    return slot >= 0 && slot < st.count ? &st.ring[static_cast<size_t>(slot)] : nullptr;
}

// Directions, centre and sizes keep their defaults; the corners are already final and are drawn as
// they stand.
Decal DecalFromLevelDecal(const LevelDecal& level) {
    Decal d;
    d.Kind = level.Kind;
    std::copy(std::begin(level.Corners), std::end(level.Corners), d.Corners);
    d.ModuleIndex = level.ModuleNumber;
    d.TextureOffset = level.Extra;
    return d;
}

// ---- Object decals ----

ObjectDecalEntry ReadObjectDecal(const world::ObjectDecal& stored) {
    shell::ByteReader in(stored.Bytes, sizeof stored.Bytes);
    ObjectDecalEntry e;
    e.Kind = in.I32();
    for (shell::Vector3& v : e.Corners) v = ReadVector(in);
    e.Centre = ReadVector(in);
    return e;
}

void WriteObjectDecal(const ObjectDecalEntry& entry, world::ObjectDecal& stored) {
    shell::ByteWriter out;
    out.I32(entry.Kind);
    for (const shell::Vector3& v : entry.Corners) WriteVector(out, v);
    WriteVector(out, entry.Centre);
    std::copy(out.Buffer().begin(), out.Buffer().end(), stored.Bytes);
}

// Stores the mark relative to the section, so that it follows the section as it moves and turns.
void AddObjectDecal(const shell::Vector3& normal, const shell::Vector3& hitPoint, world::HModelSection* section) {
    if (section == nullptr || !(GetDetailLimits().EffectFlags & kEffectObjectDecals)) return;
    const uint32_t templateFlags = section->Template != nullptr ? section->Template->Flags : 0;
    if (templateFlags & kTemplateRefusesDecals) return;
    ObjectDecalEntry e;
    // The first matching flag decides: template flags of 0x30 give kind 3, because 0x20 is tested
    // before 0x10.
    e.Kind = (templateFlags & 0x8) ? 5 : (templateFlags & 0x20) ? 3 : (templateFlags & 0x10) ? 4 : 2;
    shell::Matrix3 toSection = section->WorldOrientation;
    // The transpose of a rotation is its inverse, which takes world directions into the section.
    // The normal is only rotated, while the hit point below also has the section's position
    // removed.
    shell::TransposeMatrix(toSection);
    shell::Vector3 localNormal = normal;
    shell::RotateVector(localNormal, toSection);
    shell::TransformToLocalFrame(hitPoint, e.Centre, section->WorldPosition, section->WorldOrientation);
    shell::Matrix3 plane;
    shell::MakeOrientationFromDirection(localNormal, plane);
    shell::Vector3 corners[4];
    SurfaceCorners(shell::FastRandom() & shell::kAngleMask, plane, corners);
    for (int i = 0; i < 4; ++i) e.Corners[i] = ScaledFrom(e.Centre, corners[i], kObjectDecalHalfSize);
    int32_t& next = section->NextObjectDecal;
    if (next < 0 || next >= world::kMaxObjectDecals) next = 0;
    WriteObjectDecal(e, section->ObjectDecals[next]);
    // When the section is full, the index wraps and the oldest mark is replaced while the count
    // stays at the maximum.
    if (++next >= world::kMaxObjectDecals) next = 0;
    section->NumObjectDecals = std::clamp(section->NumObjectDecals + 1, 0, world::kMaxObjectDecals);
}

void DrawObjectDecals(const world::DisplayBlock* block, const world::HModelSection* section) {
    // Returning here also skips the section's children, so a flagged or shapeless section hides
    // the marks of its whole subtree.
    if (section == nullptr || (section->SectionFlags & 0x4) || section->Shape == nullptr) return;
    const int32_t module = PlayerModuleIndex();
    const int32_t count = std::clamp(section->NumObjectDecals, 0, world::kMaxObjectDecals);
    for (int32_t i = 0; i < count; ++i) {
        const ObjectDecalEntry e = ReadObjectDecal(section->ObjectDecals[i]);
        Decal d;
        d.Kind = e.Kind;
        for (int c = 0; c < 4; ++c) {
            // Rotation comes before the translation, the reverse of the way the mark was stored.
            shell::RotateAndCopyVector(e.Corners[c], d.Corners[c], section->WorldOrientation);
            shell::AddVector(section->WorldPosition, d.Corners[c]);
        }
        d.ModuleIndex = module;
        DrawDecal(&d);
    }
    for (const world::HModelSection* child = section->FirstChild; child != nullptr; child = child->NextSibling)
        DrawObjectDecals(block, child);
}

// ---- Saving ----

void SaveDecals() {
    const DecalState& st = State();
    if (st.count == 0) return;
    shell::ByteWriter out;
    world::WriteSaveBlockHeader(out, world::kSaveBlockDecals, st.count * kDecalRecordSize + kDecalBlockHeaderSize);
    out.I32(st.count);
    for (int32_t i = 0; i < st.count; ++i) WriteDecalRecord(out, st.ring[static_cast<size_t>(i)]);
    world::AppendSaveBlock(out);
}

// Adds the saved marks to whatever the ring holds, without clearing it first. More records than
// the ring allows wrap round and replace earlier ones.
void LoadDecals(std::span<const uint8_t> block) {
    shell::ByteReader in(block);
    in.I32();  // type
    const int64_t size = in.I32();
    const int64_t count = in.I32();
    // The sizes are compared in 64 bits, so a huge count cannot overflow into a match. The stated
    // size must fit the count exactly and lie within the block, otherwise nothing is loaded.
    if (!in.Ok() || count <= 0 || size != count * kDecalRecordSize + kDecalBlockHeaderSize ||
        static_cast<uint64_t>(size) > block.size())
        return;
    for (int64_t i = 0; i < count; ++i) {
        const Decal d = ReadDecalRecord(in);
        // A read failure ends the load, but marks already placed stay.
        if (!in.Ok()) return;
        // A kind the table has no row for would index past it when drawn.
        if (GetDecalKindDescriptor(d.Kind) == nullptr) continue;
        *NewDecalSlot() = d;
    }
}


void DrawDecal(const Decal* decal) {
    if (decal == nullptr) return;
    if (State().drawn.size() < kMaxDrawnDecalsKept) State().drawn.push_back(*decal);
    DecalQuad quad;
    quad.Kind = decal->Kind;
    for (int i = 0; i < 4; ++i) quad.Corners[i] = decal->Corners[i];
    quad.Centre = decal->Centre;
    quad.ModuleIndex = decal->ModuleIndex;
    quad.TextureOffset = decal->TextureOffset;
    DrawDecalQuad(quad);
}

std::vector<Decal> TakeDrawnDecals() {
    std::vector<Decal> out;
    out.swap(State().drawn);
    return out;
}

// Unlike InitialiseDecalSystem, this also wipes the slots and the list of drawn copies.
void ResetDecals() {
    State() = DecalState{};
}

}  // namespace kov::render
