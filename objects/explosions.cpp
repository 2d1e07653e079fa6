/*
 * Keeps a ring of explosion spheres, draws, expands and ages them, and derives a slow-motion game
 * speed from them and from what is on screen. The caller of GetNextExplosionRecord fills the
 * record; from then on a non-zero TimeLeft marks it as in use for drawing, saving and the speed
 * target alike. Loading takes slots from the same ring, so it adds to what is there unless
 * ClearExplosionRecords ran first.
 */
#include "objects/explosions.h"

#include <algorithm>

#include "objects/effect_records.h"
#include "objects/particles.h"
#include "render/detail_levels.h"
#include "render/effect_polygons.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/particle_movement.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

using shell::MultiplyFixed;
using shell::Vector3;

// Game-speed factors of the slow-motion mode.
constexpr int32_t kNpcFactor = 0xCCCC;
constexpr int32_t kProjectileFactor = 0xB333;
constexpr int32_t kExplosionFactor = 0x8000;
constexpr int32_t kActionFactor = 0xCCCC;
constexpr int32_t kSlowestSpeed = 0x1999;

struct ExplosionState {
    ExplosionRecord records[kMaxExplosionRecords];
    int32_t next = 0;
};

ExplosionState& State() {
    static ExplosionState state;
    return state;
}

int32_t Sin(int32_t a) {
    return shell::SineTable[a & shell::kAngleMask];
}

bool IsNpcOrGun(int32_t kind) {
    return (kind >= 4 && kind <= 11) || kind == 19 || kind == 72;
}

bool IsDangerousProjectile(int32_t kind) {
    switch (kind) {
        case 27: case 29: case 41: case 45: case 69: case 73: return true;
        default: return false;
    }
}

}  // namespace

void ClearExplosionRecords() {
    State() = ExplosionState{};
}

// Neither clears the slot nor looks whether it is in use: when all ten are running, the next
// explosion takes over the one handed out longest ago.
ExplosionRecord* GetNextExplosionRecord() {
    ExplosionState& s = State();
    ExplosionRecord* record = &s.records[s.next];
    s.next = (s.next + 1) % kMaxExplosionRecords;
    return record;
}

ExplosionRecord& ExplosionRecordAt(int32_t index) {
    return State().records[std::clamp(index, 0, kMaxExplosionRecords - 1)];
}

int32_t NextExplosionRecordIndex() {
    return State().next;
}

int32_t NumExplosionRecordsInUse() {
    int32_t n = 0;
    for (const ExplosionRecord& r : State().records) n += r.TimeLeft != 0;
    return n;
}

void UpdateAndDrawExplosionSphere(ExplosionRecord& rec) {
    if (rec.TimeLeft == 0) return;
    render::DrawLargeEffectSphere(rec.Points, rec.TimeLeft);
    // With Expanding 0 the sphere is drawn each time but neither moves nor ages.
    if (rec.Expanding == 0) return;
    const int32_t t = shell::FrameTime();
    // Grows as points hit something, so the remaining ones speed up: with all moving k is just
    // under 1.0, with half moving about 2.0. The + 1 avoids a division by 0 once all have hit.
    const int32_t k = shell::DivideFixed(kExplosionSpherePoints, rec.MovingPoints + 1);
    // The shift maps the time left onto the first quarter of the sine, so the sphere slows to a
    // halt as it ends: 0xFFFF gives index 1023, nearly 1.0, and 0x8000 gives 512, about 0.71. The
    // clamp keeps longer times, as from a save, inside that quarter.
    const int32_t speed = MultiplyFixed(Sin(std::clamp(rec.TimeLeft, 0, 0xFFFF) >> 6) / 16, shell::kFixedOne + k);
    const bool collide = (render::GetDetailLimits().EffectFlags & render::kEffectExplosionSpheres) != 0 && rec.Collides != 0;
    const int32_t phase = 4 * shell::FrameTimePhase();
    for (int32_t i = 0; i < kExplosionSpherePoints; ++i) {
        Vector3& d = rec.Directions[i];
        if (d.x == 0 && d.y == 0 && d.z == 0) continue;
        const int32_t g = MultiplyFixed(Sin(rec.Phases[i] + phase) / 4, speed) + speed;
        const Vector3 move{MultiplyFixed(d.x, g), MultiplyFixed(d.y, g), MultiplyFixed(d.z, g)};
        if (!collide) {
            rec.Points[i].x += MultiplyFixed(move.x, t);
            rec.Points[i].y += MultiplyFixed(move.y, t);
            rec.Points[i].z += MultiplyFixed(move.z, t);
            continue;
        }
        Particle point;
        point.ParticleID = -1;
        point.Position = rec.Points[i];
        point.Velocity = move;
        Vector3 normal;
        // -2 stands for nothing met; the move counts as a hit if it returns non-zero or another
        // module is written here.
        int32_t module = -2;
        const int32_t hitLandscape = world::MoveParticleWithCollision(&point, &normal, &module);
        rec.Points[i] = point.Position;
        if (hitLandscape == 0 && module == -2) continue;
        // It slides along what it met.
        const int32_t along = shell::DotProduct(d, normal);
        // Removes the part along the normal without restoring the length: d (0.6, 0, -0.8) on
        // normal (0, 0, 1) becomes (0.6, 0, 0), a slower slide. Head on, d becomes 0 and the point
        // stays put.
        d.x -= MultiplyFixed(normal.x, along);
        d.y -= MultiplyFixed(normal.y, along);
        d.z -= MultiplyFixed(normal.z, along);
        // Counted once per point, however often it touches again; a marked point still slides on.
        if (rec.Stopped[i] == 0) {
            rec.Stopped[i] = 1;
            --rec.MovingPoints;
        }
    }
    rec.TimeLeft -= t;
    if (rec.TimeLeft < 1) rec.TimeLeft = 0;
}

void UpdateAndDrawExplosionSpheres() {
    for (ExplosionRecord& r : State().records) UpdateAndDrawExplosionSphere(r);
}

void SaveExplosionRecords() {
    const int32_t n = NumExplosionRecordsInUse();
    if (n == 0) return;
    shell::ByteWriter out;
    world::WriteSaveBlockHeader(out, world::kSaveBlockExplosionRecords, kExplosionSaveHeaderSize + kExplosionRecordSize * n);
    out.I32(n);
    for (const ExplosionRecord& r : State().records) {
        if (r.TimeLeft == 0) continue;
        for (const Vector3& p : r.Points) WriteVector(out, p);
        for (const Vector3& d : r.Directions) WriteVector(out, d);
        for (int32_t v : r.Phases) out.I32(v);
        for (int32_t v : r.Stopped) out.I32(v);
        out.I32(r.Expanding), out.I32(r.MovingPoints), out.I32(r.TimeLeft), out.I32(r.Collides);
    }
    world::AppendSaveBlock(out);
}

void LoadExplosionRecords(std::span<const uint8_t> block) {
    shell::ByteReader in(block);
    const int32_t n = ReadRecordCount(in, block, kExplosionSaveHeaderSize, kExplosionRecordSize, kMaxExplosionRecords);
    if (n == 0) return;
    for (int32_t i = 0; i < n; ++i) {
        // Read whole before a ring slot is taken, so a block that ends early overwrites no slot
        // with half a record.
        ExplosionRecord r;
        for (Vector3& p : r.Points) p = ReadVector(in);
        for (Vector3& d : r.Directions) d = ReadVector(in);
        for (int32_t& v : r.Phases) v = in.I32() & shell::kAngleMask;
        for (int32_t& v : r.Stopped) v = in.I32();
        r.Expanding = in.I32(), r.MovingPoints = in.I32(), r.TimeLeft = in.I32(), r.Collides = in.I32();
        if (!in.Ok()) return;
        r.TimeLeft = std::max(r.TimeLeft, 0);
        *GetNextExplosionRecord() = r;
    }
}

int32_t ActionTimeScaleTarget() {
    int32_t a = shell::kFixedOne;
    for (int32_t i = 0; i < render::NumDrawnDisplayBlocks(); ++i) {
        const world::DisplayBlock* block = render::DrawnDisplayBlock(i);
        const world::StrategyBlock* owner = block != nullptr ? block->SBptr : nullptr;
        if (owner == nullptr) continue;
        if (IsNpcOrGun(owner->Kind)) a = MultiplyFixed(a, kNpcFactor);
        else if (IsDangerousProjectile(owner->Kind)) a = MultiplyFixed(a, kProjectileFactor);
    }
    for (const ExplosionRecord& r : State().records)
        if (r.TimeLeft != 0) a = MultiplyFixed(a, kExplosionFactor);
    // Applied once if anything slowed the action: two characters give 0.8 x 0.8 x 0.8, about 0.51,
    // and one explosion 0.5 x 0.8, about 0.4.
    if (a < shell::kFixedOne) a = MultiplyFixed(a, kActionFactor);
    return std::max(a, kSlowestSpeed);
}

void UpdateTimeScaleFromAction() {
    shell::LogServiceCall("UpdateTimeScaleFromAction");
    const int32_t target = ActionTimeScaleTarget();
    const int32_t t = shell::RealFrameTime();
    // Slows by 1.0 per second but recovers at an eighth of that: from 1.0 to 0.4 takes 0.6
    // seconds, the way back 4.8. Both steps stop at the target, so the speed never overshoots.
    int32_t speed = shell::GameSpeed();
    if (speed < target)
        speed = std::min(speed + t / 8, target);
    else if (speed > target)
        speed = std::max(speed - t, target);
    shell::SetGameSpeed(speed);
}

}  // namespace kov::objects
