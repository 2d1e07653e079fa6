/*
 * Keeps the single hook record and carries the hook from shot to release. Firing makes a
 * projectile block at the camera; the per-frame behaviour reads that block's collision report and
 * anchors or releases the hook, and the pull on the player then works from the stored anchor
 * point, not from the block. The record's display pointer and block handle are set and cleared
 * together, and a null display means no hook. InitialiseGrapplingHook must run before the first
 * shot, as it looks up the shape that creation needs. Loading makes a fresh hook and lays the
 * saved values over it.
 */
#include "player/grappling_hook.h"

#include <algorithm>
#include <array>

#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "render/view_transform.h"
#include "render/water_surfaces.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/shape_registry.h"
#include "world/strategy_block.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;
using shell::Vector3;

constexpr int32_t kFireSound = 179;
constexpr int32_t kAnchorSound = 178;
// Half the side of the hook's box as well as its radius, so the box is 20 units across.
constexpr int32_t kHookRadius = 10;
constexpr int32_t kRopeSegments = render::kGrappleRopePoints - 1;
// Upper bound on the length of the player's whole impulse after a pull, in 16.16.
constexpr int32_t kMaxImpulse = kFixedOne;

struct HookRecord {
    GrapplingHookState state;
    shell::Matrix3 orientation;
    // Stays -1 until the shape has been looked up, and CreateGrapplingHook refuses to make a hook
    // while it is negative.
    int32_t spearShape = -1;
    world::DisplayBlock* display = nullptr;
    world::SBHandle block;  // checked by name: a block of a level gone is never touched
};

HookRecord& Hook() {
    static HookRecord hook;
    return hook;
}

// The camera's orientation (the transposed world-to-view matrix) and position.
bool ViewFrame(Vector3& position, shell::Matrix3& orientation) {
    const render::VDB* vdb = render::CurrentVDB();
    if (vdb == nullptr) return false;
    position = vdb->CameraPosition;
    orientation = vdb->ViewMatrix;
    shell::TransposeMatrix(orientation);
    return true;
}

// The handle can outlast its block, so the block is looked up again on each call. The kind test
// rejects a block of another kind found through the same handle.
world::StrategyBlock* LiveHookBlock() {
    HookRecord& h = Hook();
    world::StrategyBlock* block = world::GetSBFromHandle(&h.block);
    return block != nullptr && block->Kind == kGrapplingHookKind ? block : nullptr;
}

// Nine values row by row, in the order ReadMatrix takes them back; a change to one needs the same
// change in the other.
void WriteMatrix(shell::ByteWriter& out, const shell::Matrix3& m) {
    for (int32_t v : {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33}) out.I32(v);
}

void ReadMatrix(shell::ByteReader& in, shell::Matrix3& m) {
    for (int32_t* v : {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22, &m.m23, &m.m31, &m.m32, &m.m33}) *v = in.I32();
}

// Fixed level geometry: the landscape, or a block drawn as part of a module that does not morph.
bool IsFixedGeometry(const world::StrategyBlock* obstacle) {
    // No strategy block in the collision report stands for the landscape, so the hook anchors. A
    // block without a display counts as not fixed and makes the hook let go.
    if (obstacle == nullptr) return true;
    const world::DisplayBlock* display = obstacle->DisplayPtr;
    return display != nullptr && display->ObOwnerModule != nullptr && display->ObMorphCtrl == nullptr;
}

}  // namespace

const GrapplingHookState& GetGrapplingHookState() {
    return Hook().state;
}

world::StrategyBlock* GrapplingHookBlock() {
    return Hook().display != nullptr ? LiveHookBlock() : nullptr;
}

void InitialiseGrapplingHook() {
    HookRecord& h = Hook();
    // A hook of this level carried over (a restart keeps no blocks, a lift may) goes at the frame's end.
    if (world::StrategyBlock* old = LiveHookBlock()) world::FlagStrategyBlockForDestruction(old);
    // Wobble and Anchor keep their old values here: firing sets the first again, and the second is
    // read for the pull only once Anchored is set.
    h.state.Anchored = 0;
    h.state.Out = 0;
    h.spearShape = world::FindShapeNumberByName("spear");
    h.display = nullptr;
    world::ClearSBHandle(&h.block);
}

// Makes the block, its dynamics and its display at the camera, but does not record them: the
// caller must store the display and set the handle, or GrapplingHookBlock will not find the hook.
// It does overwrite the record's orientation. Null means no hook was made.
world::DisplayBlock* CreateGrapplingHook() {
    HookRecord& h = Hook();
    Vector3 position;
    shell::Matrix3 orientation;
    if (!ViewFrame(position, orientation) || h.spearShape < 0) return nullptr;
    world::StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return nullptr;
    world::ResetStrategyBlock(block);
    block->Kind = kGrapplingHookKind;
    world::AssignNewSBName(block);
    // What fails after this point goes at the frame's end: the hook is made inside the behaviour walk.
    auto fail = [block]() -> world::DisplayBlock* {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    };
    block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::Projectile);
    if (block->DynPtr == nullptr) return fail();
    world::DYNBLOCK& dyn = *block->DynPtr;
    dyn.Position = dyn.PrevPosition = position;
    dyn.OrientMat = dyn.PrevOrientMat = orientation;
    shell::MatrixToEuler(orientation, dyn.OrientEuler);
    dyn.PrevOrientEuler = dyn.OrientEuler;
    // The third row of the camera's orientation is the view direction, so the hook leaves along
    // the line of sight.
    dyn.LinVelocity = {orientation.m31, orientation.m32, orientation.m33};
    h.orientation = orientation;
    block->ShapeIndex = h.spearShape;
    // A camera position outside the modules makes the shot fail. The display is allocated after
    // this test, so no failing path has one to give back.
    block->ContainingModule = world::FindModuleContainingPoint(position, nullptr);
    if (block->ContainingModule == nullptr) return fail();
    world::DisplayBlock* display = world::AllocateDisplayBlock();
    if (display == nullptr) return fail();
    display->ObShapeIndex = h.spearShape;
    display->ObShapeHeader = world::GetShapeByIndex(h.spearShape);
    display->ObWorld = position;
    display->ObAngles = dyn.OrientEuler;
    display->ObMatrix = orientation;
    display->ObRadius = kHookRadius;
    display->ObExtents = {kHookRadius, -kHookRadius, kHookRadius, -kHookRadius, kHookRadius, -kHookRadius};
    display->ObFlagsA |= 1;
    // IsFixedGeometry takes a block with an owner module for level geometry, so this null also
    // keeps the hook itself from counting as such.
    display->ObOwnerModule = nullptr;
    display->SBptr = block;
    block->DisplayPtr = display;
    return display;
}

// The key works as a toggle: with a hook out, flying or anchored, it lets go and fires nothing. A
// failed creation leaves Out at 0, so the next press tries again.
void FireGrapplingHook() {
    HookRecord& h = Hook();
    if (h.state.Out) {
        ReleaseGrapplingHook();
        return;
    }
    world::DisplayBlock* display = CreateGrapplingHook();
    if (display == nullptr) return;
    h.display = display;
    world::SetSBHandle(&h.block, display->SBptr);
    h.state.Out = 1;
    h.state.Anchored = 0;
    h.state.Wobble = kFixedOne;
    sound::Sound_Play(kFireSound, "h");
}

void GrapplingHookBehaviour(world::StrategyBlock* block) {
    HookRecord& h = Hook();
    // A hook already let go waits for the frame's end.
    if (block == nullptr || block != GrapplingHookBlock()) return;
    if (h.state.Anchored) {
        // The rope's swing dies away only after anchoring: from 65536, frame times adding up to
        // 16384 bring it to 0, and the clamp keeps it from going negative.
        h.state.Wobble = std::max(h.state.Wobble - 4 * shell::FrameTime(), 0);
        return;
    }
    world::DYNBLOCK* dyn = block->DynPtr;
    // No report means nothing was touched this frame and the hook flies on.
    if (dyn == nullptr || dyn->CollisionReports == nullptr) return;
    // Only the first report decides, even when the hook touched several things in the frame.
    if (IsFixedGeometry(dyn->CollisionReports->ObstacleSBPtr)) {
        // The block stays in the world as the rope's far end, so it is made static and its
        // velocity cleared. The anchor is a copy of its position, which the pull uses from then
        // on.
        dyn->DynFlags |= world::kDynStatic;
        dyn->PrevPosition = dyn->Position;
        dyn->LinVelocity = {};
        h.state.Anchor = dyn->Position;
        h.state.Anchored = 1;
        sound::Sound_Play(kAnchorSound, "d", &h.state.Anchor);
    } else {
        ReleaseGrapplingHook();
    }
}

// With no hook out this just zeroes the two flags, so repeated calls do no harm. Clearing the
// display and handle at once makes the behaviour ignore the flagged block and lets another hook be
// fired before the old one is destroyed.
void ReleaseGrapplingHook() {
    HookRecord& h = Hook();
    h.state.Anchored = 0;
    h.state.Out = 0;
    if (h.display == nullptr) return;
    // Flagged, not destroyed: the behaviours or the damage dispatch may be walking the blocks now.
    if (world::StrategyBlock* block = LiveHookBlock()) world::FlagStrategyBlockForDestruction(block);
    h.display = nullptr;
    world::ClearSBHandle(&h.block);
}

// Adds to the player's impulse in two ranges of distance. It needs no hook block, just the
// Anchored flag and the anchor point.
void UpdateGrapplingHook() {
    const HookRecord& h = Hook();
    if (!h.state.Anchored) return;
    world::StrategyBlock* player = PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return;
    world::DYNBLOCK& dyn = *player->DynPtr;
    const int32_t frameTime = shell::FrameTime();
    // The y axis points down, so adding to y puts the target 1000 units under the anchor.
    Vector3 r{h.state.Anchor.x - dyn.Position.x, h.state.Anchor.y + kGrappleDropBelowAnchor - dyn.Position.y,
              h.state.Anchor.z - dyn.Position.z};
    const int32_t d = shell::ApproximateMagnitude(r);
    // Besides ending the pull close in, this keeps a zero vector from reaching Normalise.
    if (d <= kGrappleNearDistance) return;
    Vector3 n = r;
    shell::Normalise(n);
    Vector3& impulse = dyn.LinImpulse;
    // Full pull: the impulse grows by the frame time along the direction to the target, however
    // far away it is.
    if (d > kGrappleFarDistance) {
        impulse.x += MultiplyFixed(n.x, frameTime);
        impulse.y += MultiplyFixed(n.y, frameTime);
        impulse.z += MultiplyFixed(n.z, frameTime);
    } else {
        // The factor 16 makes the ranges meet: at 5120, (5120 - 1024) * 16 = 65536, the full pull,
        // while at 3072 it is 32768, half of it. It falls to nothing at 1024.
        const int32_t e = MultiplyFixed((d - kGrappleNearDistance) * 16, frameTime);
        impulse.x += MultiplyFixed(n.x, e);
        impulse.y += MultiplyFixed(n.y, e);
        impulse.z += MultiplyFixed(n.z, e);
        // Damping, in the near range only: each axis loses half its impulse times the frame time,
        // so the player settles near the target rather than swinging through it at full speed.
        impulse.x -= MultiplyFixed(impulse.x, frameTime) / 2;
        impulse.y -= MultiplyFixed(impulse.y, frameTime) / 2;
        impulse.z -= MultiplyFixed(impulse.z, frameTime) / 2;
    }
    // The cap covers the whole impulse, including what other code had added before this call.
    // Normalise brings its length back to 1.0 and keeps its direction.
    if (shell::ApproximateMagnitude(impulse) > kMaxImpulse) shell::Normalise(impulse);
}

void DrawGrapplingRope() {
    const HookRecord& h = Hook();
    const world::StrategyBlock* block = GrapplingHookBlock();
    if (!h.state.Out || block == nullptr || block->DynPtr == nullptr) return;
    Vector3 eye;
    shell::Matrix3 camera;
    if (!ViewFrame(eye, camera)) return;
    std::array<Vector3, render::kGrappleRopePoints> points;
    // The near end sits 65536 / 128 = 512 units behind the eye and 500 below it, so the rope seems
    // to come from the player's body.
    const Vector3 nearEnd{eye.x - camera.m31 / 128, eye.y - camera.m32 / 128 + 500, eye.z - camera.m33 / 128};
    const Vector3 hook = block->DynPtr->Position;
    points[0] = nearEnd;
    const int32_t c = shell::FrameTimePhase();
    // Masking wraps an angle into the table, which works because the table's size is a power of
    // two.
    const int32_t mask = shell::kAngleTableSize - 1;
    for (int32_t i = 1; i <= kRopeSegments; ++i) {
        Vector3& p = points[static_cast<size_t>(i)];
        auto lerp = [i](int32_t a, int32_t b) {
            // The products are taken in 64 bits, since a world coordinate times the segment count
            // could overflow 32. The last point comes out exactly at the hook.
            return static_cast<int32_t>((int64_t{a} * (kRopeSegments - i) + int64_t{b} * i) / kRopeSegments);
        };
        p = {lerp(nearEnd.x, hook.x), lerp(nearEnd.y, hook.y), lerp(nearEnd.z, hook.z)};
        if (h.state.Wobble <= 0) continue;
        const int32_t s = shell::SineTable[(4096 * i / kRopeSegments) & mask];
        // Squaring the sine keeps the swing's size from going negative as it varies along the
        // rope.
        const int32_t w = MultiplyFixed(h.state.Wobble, MultiplyFixed(s, s));
        // With Wobble and both sines at 65536 a point moves 65536 / 256 = 256 units. The frame
        // phase shifts every point's angle, and the different steps per axis keep the axes from
        // moving alike.
        p.x += MultiplyFixed(w, shell::SineTable[(c + 302 * i) & mask]) / 256;
        p.y += MultiplyFixed(w, shell::SineTable[(c + 502 * i + 200) & mask]) / 256;
        p.z += MultiplyFixed(w, shell::CosineTable[(c + 302 * i + 100) & mask]) / 256;
    }
    // One orientation serves the whole rope, aimed from the near end at the last point but one.
    const Vector3& towards = points[kRopeSegments - 1];
    shell::Matrix3 orientation;
    shell::MakeOrientationFromDirection({towards.x - nearEnd.x, towards.y - nearEnd.y, towards.z - nearEnd.z},
                                 orientation);
    render::DrawGrappleRope(points, orientation);
}

// The order and number of fields must match LoadGrapplingHookBehaviour, and their total with the
// header must equal kGrapplingHookSaveSize, or loading rejects the block.
void SaveGrapplingHookBehaviour(world::StrategyBlock* block) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    const HookRecord& h = Hook();
    shell::ByteWriter out;
    world::WriteStrategyBlockSaveHeader(out, kGrapplingHookSaveSize, kGrapplingHookKind, block->Name);
    out.I32(h.state.Anchored);
    out.I32(h.state.Out);
    out.I32(h.state.Wobble);
    out.I32(h.state.Anchor.x);
    out.I32(h.state.Anchor.y);
    out.I32(h.state.Anchor.z);
    WriteMatrix(out, h.orientation);
    // A copy is written so that the collision report pointer, meaningless in a later run, can be
    // cleared without touching the live block.
    world::DYNBLOCK image = *block->DynPtr;
    image.CollisionReports = nullptr;
    world::WriteDynamicsBlockImage(image, out);
    world::AppendSaveBlock(out);
}

void LoadGrapplingHookBehaviour(std::span<const uint8_t> saveBlock) {
    shell::ByteReader in(saveBlock);
    world::StrategyBlockSaveHeader header;
    if (!world::ReadStrategyBlockSaveHeader(in, header) || header.Size != kGrapplingHookSaveSize ||
        saveBlock.size() < static_cast<size_t>(kGrapplingHookSaveSize))
        return;
    GrapplingHookState state;
    state.Anchored = in.I32();
    state.Out = in.I32();
    state.Wobble = in.I32();
    state.Anchor.x = in.I32();
    state.Anchor.y = in.I32();
    state.Anchor.z = in.I32();
    shell::Matrix3 orientation;
    ReadMatrix(in, orientation);
    world::DYNBLOCK image;
    // Everything is read and checked before the current hook is touched, so a bad save block
    // leaves it as it was.
    if (!in.Ok() || !world::ReadDynamicsBlockImage(in, image)) return;
    HookRecord& h = Hook();
    if (h.display != nullptr) ReleaseGrapplingHook();
    world::DisplayBlock* display = CreateGrapplingHook();
    if (display == nullptr) return;
    h.display = display;
    world::SetSBHandle(&h.block, display->SBptr);
    // These follow the release, which zeroes the flags, and the creation, which writes the
    // camera's orientation; done earlier they would be lost. The saved dynamics then replace the
    // camera position the new block started with.
    h.state = state;
    h.orientation = orientation;
    image.CollisionReports = nullptr;
    *display->SBptr->DynPtr = image;
}

void RegisterGrapplingHookKind() {
    world::BehaviourKindHooks hooks;
    hooks.perFrame = GrapplingHookBehaviour;
    hooks.save = SaveGrapplingHookBehaviour;
    hooks.load = LoadGrapplingHookBehaviour;
    world::RegisterBehaviourKindHooks(kGrapplingHookKind, hooks);
}

GrapplingHookState& GrapplingHookStateForTesting() {
    return Hook().state;
}

// Drops the record without flagging a live block for destruction. The shape number returns to -1,
// so nothing can be fired until InitialiseGrapplingHook has run again.
void ResetGrapplingHook() {
    Hook() = HookRecord{};
}

}  // namespace kov::player
