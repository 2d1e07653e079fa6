/*
 * Keeps the particles packed at the front of one fixed array and takes them through each frame.
 * MakeParticle appends; HandleParticleSystem updates them, marks them pending and records their
 * view positions. Pending particles are then drawn by depth in between the deferred polygons, the
 * rest afterwards, and ageing comes last. Some kinds move during the update, others only once
 * drawn, and the rule table must agree with that split. Removal moves the last particle into the
 * gap, so indices and pointers do not survive it; code that ends a particle while walking the
 * array sets its LifeTime to 0 instead.
 */
#include "objects/particles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "objects/effect_records.h"
#include "objects/explosions.h"
#include "objects/object_effects.h"
#include "objects/projectiles.h"
#include "objects/rain.h"
#include "objects/sfx_blocks.h"
#include "world/sphere_table.h"
#include "objects/trails.h"
#include "player/player_damage.h"
#include "render/d3d_render.h"
#include "render/decals.h"
#include "render/depth_sort.h"
#include "render/effect_polygons.h"
#include "render/frame_render.h"
#include "render/render_imports.h"
#include "render/particle_kinds.h"
#include "render/shape_animation.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "render/water_surfaces.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/particle_movement.h"
#include "world/save_stream.h"

namespace kov::objects {
namespace {

using shell::FastRandom;
using shell::MultiplyFixed;
using shell::Vector3;

// Half a second in 16.16, or a half as a fraction.
constexpr int32_t kHalf = 0x8000;

// Entries 0 to count - 1 are live. viewPosition shares the particle's index, so both arrays have
// to be changed together. pendingCount lets a drawing pass leave at once when nothing is waiting.
struct ParticleState {
    Particle particles[kMaxParticles];
    // View position of each pending particle, taken once a frame: the deferred drawer compares its depth
    // and the particle drawer starts from it.
    Vector3 viewPosition[kMaxParticles];
    int32_t count = 0;
    int32_t bloodCount = 0;
    int32_t pendingCount = 0;
    uint32_t collisionSwitch = 0;
    int32_t made = 0;  // since the last reset, for tests
};

ParticleState& State() {
    static ParticleState state;
    return state;
}

int32_t R() {
    return FastRandom();
}

// The mask wraps the angle, so negative angles and sums past a full turn still index inside the
// table.
int32_t Sin(int32_t a) {
    return shell::SineTable[a & shell::kAngleMask];
}
int32_t Cos(int32_t a) {
    return shell::CosineTable[a & shell::kAngleMask];
}

bool IsBlood(int32_t kind) {
    return kind >= 0 && kind <= 3;
}

// The colour column of the kind table for a vision mode.
int32_t VisionColourState(int32_t mode) {
    return std::clamp(mode, 0, render::kParticleVisionModes - 1);
}

uint32_t Argb(int32_t a, int32_t r, int32_t g, int32_t b) {
    // Bytes that overflow wrap, as the colour rules say.
    return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
           (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

// The row is read without a test, so the kind must be one that has a descriptor.
uint32_t TableColour(int32_t kind, int32_t alpha, int32_t mode) {
    const render::ParticleKindDescriptor* row = render::GetParticleKindDescriptor(kind);
    const int32_t m = VisionColourState(mode);
    return Argb(alpha, row->Red[m], row->Green[m], row->Blue[m]);
}

// Velocity is in units per second and t in 16.16 seconds. There is no collision test here; kinds
// that need one use MoveWithCollision.
void Move(Particle& p, int32_t t) {
    p.Position.x += MultiplyFixed(p.Velocity.x, t);
    p.Position.y += MultiplyFixed(p.Velocity.y, t);
    p.Position.z += MultiplyFixed(p.Velocity.z, t);
}

// Moves x towards 0 by d without crossing it.
int32_t TowardsZero(int32_t v, int32_t d) {
    if (v > 0) return std::max(v - d, 0);
    if (v < 0) return std::min(v + d, 0);
    return 0;
}

// The colour rules below take the frame's vision mode, read once a frame.
[[gnu::always_inline]] inline uint32_t SparkColour(int32_t kind, int32_t v, int32_t m) {
    // v runs from about 510 down to 0. From 256 up the spark is opaque and v + 1 wraps to its low
    // byte, so one channel falls from 255 at v 510 to 1 at v 256. Below that v becomes the alpha
    // and the spark fades out.
    const bool high = v >= 256;
    if (m == render::kVisionIntensifier)
        return high ? Argb(255, v / 2, v / 2, v / 2) : Argb(v, v / 2, v / 2, 128);
    if (m == render::kVisionZharkrinHeat) return high ? Argb(255, v + 1, 255, 255) : Argb(v, 0, v, v);
    if (m == render::kVisionZharkrinElectric || m == render::kVisionZharkrinTech) {
        if (kind == 22 || kind == 23) return high ? Argb(255, v + 1, 255, 255) : Argb(v, 0, v, v);
        return high ? Argb(255, 255, 255, v + 1) : Argb(v, v, v, 0);
    }
    if (kind == 21 || kind == 22 || kind == 23) return high ? Argb(255, 255, 255, v + 1) : Argb(v, 255, v, 0);
    return high ? Argb(255, v / 2, v / 2, 255) : Argb(v, v / 2, v / 2, v);
}

uint32_t TrailSparkColour(int32_t kind, int32_t v, int32_t m) {
    if (m == render::kVisionIntensifier) return Argb(v, v / 2, v / 2, v / 2);
    if (m == render::kVisionZharkrinElectric || m == render::kVisionZharkrinTech) return Argb(v, 255, v / 2, v / 4);
    if (kind == 24) {
        if (m == render::kVisionZharkrinHeat) return Argb(v, v / 4, v / 2, 255);
        return Argb(v, v / 4, v / 2, 255);
    }
    if (m == render::kVisionZharkrinHeat) return Argb(v, 255, v / 2, v / 2);
    // Goes from white to orange while fading: v 255 gives 255, 255, 255 and v 0 gives 255, 128, 64
    // with no alpha.
    return Argb(v, 255, v / 2 + 128, 3 * v / 4 + 64);
}

uint32_t TrailSparkRestingColour(int32_t kind, int32_t m) {
    if (m == render::kVisionIntensifier) return 0xFF00FF00u;
    if (m == render::kVisionZharkrinElectric || m == render::kVisionZharkrinTech) return 0xFFFF8040u;
    if (kind == 37 && m == render::kVisionZharkrinHeat) return 0xFFFF0000u;
    return kind == 24 ? 0xFF0000FFu : 0xFFFFFFFFu;
}

// In the default mode red falls from 159 at v 510 to 32 at v 256, which meets the constant 0x20 of
// the fading half without a jump.
uint32_t FlechetteColour(int32_t v, int32_t m) {
    const bool high = v >= 256;
    if (m == render::kVisionIntensifier) return high ? Argb(255, v / 2, v / 2, v / 2) : Argb(v, v / 2, v / 2, v / 2);
    if (m >= render::kVisionZharkrinHeat) return high ? Argb(255, v + 1, 255, 255) : Argb(v, 0, v, v);
    return high ? Argb(255, (v - 255) / 2 + 32, 0, 0) : Argb(v, 0x20, 0, 0);
}

uint32_t FreshFlameTint(int32_t m) {
    switch (m) {
        case render::kVisionIntensifier: return 0x89002000u;
        case render::kVisionZharkrinHeat: return 0x89000080u;
        case render::kVisionZharkrinElectric:
        case render::kVisionZharkrinTech: return 0x89C08020u;
        default: return 0x89101080u;
    }
}

// Rain ground of the outdoor level: a floor, then a ramp up towards +z.
void RainGroundTest(Particle& p, const Vector3& before) {
    int32_t ground = 0;
    bool has = false;
    if (p.Position.z < 54885 && p.Position.x < 179427) {
        ground = 4742, has = true;
    } else if (p.Position.z >= 54885 && p.Position.z < 58600) {
        // f goes from 0 to 1 across the ramp, moving both the ground value and its x limit.
        // Halfway, near z 56742, the ground is about 6688 and the limit about 177486.
        const int32_t f = shell::DivideFixed(p.Position.z - 54885, 3715);
        if (p.Position.x < 179427 - MultiplyFixed(f, 3882)) ground = 4742 + MultiplyFixed(f, 3893), has = true;
    }
    // y grows downwards, so a hit means the drop was at or above the ground before the move and is
    // below it now. Drops that were already underneath are left alone.
    if (!has || before.y > ground || p.Position.y <= ground) return;
    p.Position.y = ground;
    // Bounces with half or a quarter of the falling speed, picked at random so that drops do not
    // rise in step.
    p.Velocity.y = (R() & 1) ? -p.Velocity.y / 2 : -p.Velocity.y / 4;
}

// Moves and recolours one puff: it accelerates upwards, loses its sideways speed and sways. Kind
// 12 uses gentler rates.
[[gnu::always_inline]] inline void DriftingPuff(Particle& p, int32_t t, int32_t m) {
    const int32_t kind = p.ParticleID;
    const int32_t b = (kind == 8 || kind == 11) ? 3000 : kind == 12 ? 1024 : 4000;
    const int32_t d = kind == 12 ? 1024 : 2000;
    p.Position.y += MultiplyFixed(p.Velocity.y, t);
    // Rising stops gaining speed near 1300. The test comes before the step, so one step may pass
    // that value slightly.
    if (p.Velocity.y > -1300) p.Velocity.y -= MultiplyFixed(b, t);
    p.Velocity.x = TowardsZero(p.Velocity.x, MultiplyFixed(d, t));
    p.Velocity.z = TowardsZero(p.Velocity.z, MultiplyFixed(d, t));
    const int32_t scale = kind == 12 ? 16 : 1;
    // The particle's own position is the phase of the sway, and the random Offset from
    // MakeParticle sets its strength and side, so neighbouring puffs drift apart. The factor of 16
    // makes kind 12 waver over much shorter distances.
    const int32_t a = scale * (p.Position.y + p.Position.z);
    p.Position.x += MultiplyFixed(MultiplyFixed(-Sin(a) / 4, p.Offset.x) + p.Velocity.x, t);
    const int32_t c = scale * (p.Position.x + p.Position.y);
    p.Position.z += MultiplyFixed(MultiplyFixed(Cos(c) / 4, p.Offset.z) + p.Velocity.z, t);
    const int32_t life = std::max(p.LifeTime, 0);
    switch (kind) {
        case 8: case 11: {
            // Life starts between 1 and 1.5 seconds, so the grey starts at 32 to 47 and sinks to
            // 0.
            const int32_t g = std::min(life / 2048, 255);
            p.Colour = Argb(255, g, g, g);
            break;
        }
        case 9:
            p.Colour = TableColour(9, life / 1024, m);
            // Grows as it ages: 150 at half a second of life left, 250 at the end.
            p.Size = 50 + MultiplyFixed(200, shell::kFixedOne - life);
            break;
        // Stays nearly constant: the alpha is 17 to 20 for the lifetimes MakeParticle gives.
        case 10: p.Colour = TableColour(10, life / 16384 + 17, m); break;
        default:
            p.Colour = Argb(life / 2048, 0x20, 0x20, 0x20);
            p.Size = MultiplyFixed(48, shell::kFixedOne - life);
            break;
    }
}

// 1 surface, 0 nothing, -1 something else (an object, a door, the world's edge).
int32_t MoveWithCollision(Particle& p, Vector3& normal, int32_t& module) {
    // -2 marks that nothing was touched. A changed module without a landing means something other
    // than a surface was hit, and then the normal should not be used.
    module = -2;
    const int32_t landed = world::MoveParticleWithCollision(&p, &normal, &module);
    if (landed != 0) return 1;
    return module == -2 ? 0 : -1;
}

void DecalAt(int32_t kind, const Vector3& normal, const Particle& p, int32_t module) {
    render::AddDecal(kind, normal, p.Position, module);
}

// Called while Offset.y is nonzero, which marks a flechette still in flight.
void StickOrKillFlechette(Particle& p) {
    const Vector3 before = p.Velocity;
    Vector3 normal;
    int32_t module = -2;
    const int32_t hit = MoveWithCollision(p, normal, module);
    if (hit == 0) return;
    // Anything but a surface ends it; ageing removes it later.
    if (hit < 0) {
        p.LifeTime = 0;
        return;
    }
    // It rests slightly inside what it hit.
    p.Offset.y = 0;
    // The velocity from before the collision move is put back, as the small step below uses its
    // direction. The step is a 1024th of a second's travel: 20 units at a speed of 20480.
    p.Velocity = before;
    p.Position.x += before.x / 1024;
    p.Position.y += before.y / 1024;
    p.Position.z += before.z / 1024;
}

// Valid for kinds 0 to 3 only, because the kind indexes the decal table.
void BloodLanding(Particle& p, int32_t t) {
    Vector3 normal;
    int32_t module = -2;
    const int32_t hit = MoveWithCollision(p, normal, module);
    if (hit != 0) {
        if (hit > 0) {
            static constexpr int32_t kBloodDecal[4] = {3, 1, 5, 6};
            DecalAt(kBloodDecal[p.ParticleID], normal, p, module);
            if (p.ParticleID == 1) {
                shell::Matrix3 frame;
                shell::MakeOrientationFromDirection(normal, frame);
                // Built in a frame made from the surface normal, with z at least 255, so the puff
                // has a definite outward speed as well as a random spread.
                Vector3 v{(R() & 1023) - 512, (R() & 1023) - 512, (R() & 255) + 255};
                shell::RotateVector(v, frame);
                MakeParticle(p.Position, v, 11);
            }
        }
        // Set to 0 and not removed here: the drawing loops are walking the array by index at this
        // point.
        p.LifeTime = 0;
    }
    p.Velocity.y += MultiplyFixed(10000, t);
    world::AddFanWindForce(p.Position, p.Velocity, 512);
}

// The kind to the size, the words the renderer's record starts with.
constexpr size_t kDrawnBytes = offsetof(Particle, Size) + sizeof(int32_t) - offsetof(Particle, ParticleID);
// FillDrawRecord copies from the kind through the size in one block. These checks stop the build
// if a field moves in only one of the two structures.
static_assert(offsetof(Particle, Position) - offsetof(Particle, ParticleID) ==
              offsetof(render::ParticleDrawRecord, Position) - offsetof(render::ParticleDrawRecord, ParticleKind));
static_assert(offsetof(Particle, Offset) - offsetof(Particle, ParticleID) ==
              offsetof(render::ParticleDrawRecord, Offset) - offsetof(render::ParticleDrawRecord, ParticleKind));
static_assert(offsetof(Particle, Colour) - offsetof(Particle, ParticleID) ==
              offsetof(render::ParticleDrawRecord, Colour) - offsetof(render::ParticleDrawRecord, ParticleKind));
static_assert(offsetof(Particle, Size) - offsetof(Particle, ParticleID) ==
              offsetof(render::ParticleDrawRecord, Size) - offsetof(render::ParticleDrawRecord, ParticleKind));

// Offset has several uses by kind. Its x and y are also passed as start angle and spin, which
// suits the kinds that MakeParticle gives random values there.
void FillDrawRecord(const Particle& p, render::ParticleDrawRecord& r) {
    std::memcpy(&r.ParticleKind, &p.ParticleID, kDrawnBytes);
    r.StartAngle = p.Offset.x;
    r.SpinSpeed = p.Offset.y;
    // Darts point along their velocity.
    if (render::IsDartParticleKind(p.ParticleID)) [[unlikely]]
        r.Offset = p.Velocity;
}

// With a view position the renderer can skip its own transform; without one it starts from the
// world position. Darts take neither path.
void DrawRecordOf(const Particle& p, const Vector3* view = nullptr) {
    render::ParticleDrawRecord r;
    FillDrawRecord(p, r);
    if (render::IsDartParticleKind(p.ParticleID)) {
        render::DrawOrientedParticle(r);
        return;
    }
    if (view != nullptr)
        render::DrawParticleInView(r, *view);
    else
        render::DrawParticle(r);
}

// The particles of a drawing pass go to the renderer a run at a time, in order: one call and one look-up
// of the particle image a run rather than a particle. The entries live for the program, so that a pass
// (one for every held-back polygon) sets up nothing.
constexpr int32_t kDrawRun = 64;

// One buffer is shared by all passes, so a run has to be handed over before another pass begins
// filling it.
render::ParticleBatchEntry* DrawRunEntries() {
    static render::ParticleBatchEntry entries[kDrawRun];
    return entries;
}

// By kind: drawn at all, and moved (or landed) once drawn.
constexpr uint8_t kDrawn = 1;
constexpr uint8_t kMovesWhenDrawn = 2;
// Built at compile time. The moving kinds must be the ones MoveWhenDrawn has cases for: a kind
// missing here would stand still. The seven kinds without a sprite are the ones MakeParticle
// refuses.
constexpr std::array<uint8_t, render::kParticleKindCount> kDrawRules = [] {
    std::array<uint8_t, render::kParticleKindCount> rules{};
    for (int32_t k = 0; k < render::kParticleKindCount; ++k) {
        const bool sprite = k != 4 && k != 5 && k != 19 && k != 25 && k != 26 && k != 28 && k != 29;
        const bool moves = k <= 3 || k == 9 || (k >= 13 && k <= 16) || k == 38;
        rules[static_cast<size_t>(k)] = static_cast<uint8_t>((sprite ? kDrawn : 0) | (moves ? kMovesWhenDrawn : 0));
    }
    return rules;
}();

uint8_t DrawRule(int32_t kind) {
    // The cast turns a negative kind into a huge number, so a single comparison rejects both ends;
    // such a kind is neither drawn nor moved.
    return static_cast<uint32_t>(kind) < kDrawRules.size() ? kDrawRules[static_cast<size_t>(kind)] : 0;
}

}  // namespace

// Returns null when the array is full. The pointer holds only until a particle is removed, and the
// caller sets the kind and does any counting by kind.
Particle* TakeParticle() {
    ParticleState& s = State();
    if (s.count >= kMaxParticles) return nullptr;
    Particle* p = &s.particles[s.count++];
    *p = Particle{};
    return p;
}

// Pointers outside the live range are ignored. The last particle and its view position fill the
// gap, so a loop that removes index i must look at i again.
void RemoveParticle(Particle* particle) {
    ParticleState& s = State();
    if (particle < s.particles || particle >= s.particles + s.count) return;
    if (IsBlood(particle->ParticleID)) s.bloodCount = std::max(s.bloodCount - 1, 0);
    const int32_t last = s.count - 1;
    const auto index = particle - s.particles;
    *particle = s.particles[last];
    s.viewPosition[index] = s.viewPosition[last];
    s.count = last;
}

// Chooses lifetime and Offset by kind, then takes a slot. No particle is made, and nothing is
// reported, when the array is full, the blood quota is used up or the kind has no case.
void MakeParticle(const Vector3& position, const Vector3& velocity, int32_t kind) {
    ParticleState& s = State();
    if (IsBlood(kind) && s.bloodCount > kMaxBloodParticles) return;
    int32_t life = 0;
    Vector3 extra;
    switch (kind) {
        case 0: case 1: case 2: case 3: case 17: case 24: case 37:
            life = kind == 17 ? 0x4000 : kind == 24 ? kHalf : shell::kFixedOne;
            // Offset is the far end of the streak for these kinds; starting it at the position
            // gives a streak of no length.
            extra = position;
            break;
        case 6: life = kHalf; break;
        case 7: life = 10 << 16; break;
        case 8: case 11:
            life = shell::kFixedOne + (R() & 0x7FFF);
            extra.x = (R() & 0x3FF) * 2 - 1024;
            extra.z = (R() & 0x3FF) * 2 - 1024;
            break;
        case 9: case 10:
            life = kHalf + (R() & 0x7FFF);
            extra.x = (R() & 8191) - 4096;
            extra.z = (R() & 8191) - 4096;
            break;
        case 12:
            life = kHalf + (R() & 0x7FFF);
            extra.x = (R() & 1023) - 512;
            extra.z = (R() & 1023) - 512;
            break;
        case 13: case 14: case 15: case 38:
            life = kHalf;
            // x is a start angle of 0 to 4095, y a spin of either direction.
            extra.x = R() & 0xFFF;
            extra.y = (R() & 0x7FFF) - 0x4000;
            break;
        case 16: life = kHalf + (R() & 0x3FFF); break;
        case 18: life = 2 * shell::kFixedOne - (R() & 0x7FFF); break;
        case 20: case 34: case 35: life = shell::kFixedOne; break;
        case 21: case 22: life = 0x4000; break;
        case 23: life = 0x2000; break;
        // Life stays 0 here, so the particle goes at the next ageing.
        case 27: extra = velocity; break;
        // y set to 1 marks it as flying until StickOrKillFlechette clears it.
        case 30: case 36: life = 8 << 16, extra.y = 1; break;
        case 31:
            life = 0xFFFFF;
            extra.x = R() & 0xFFF;
            extra.y = (R() & 0x3FFF) - 8192;
            break;
        case 32: break;
        case 33: life = 0x7FFF; break;
        default: return;  // 4, 5, 19, 25, 26, 28, 29 only describe sprites drawn elsewhere
    }
    Particle* p = TakeParticle();
    if (p == nullptr) return;
    const render::ParticleKindDescriptor* row = render::GetParticleKindDescriptor(kind);
    p->ParticleID = kind;
    p->Position = position;
    p->Velocity = velocity;
    p->LifeTime = life;
    p->Offset = extra;
    p->Size = row->Size;
    // The vision mode is read at creation. Kinds that are not recoloured in the update keep this
    // colour even if the mode changes later.
    p->Colour = TableColour(kind, row->Alpha, render::VisionMode());
    if (IsBlood(kind)) ++s.bloodCount;
    ++s.made;
}

int32_t CountParticlesMade() {
    return State().made;
}

int32_t NumActiveParticles() {
    return State().count;
}

int32_t NumBloodParticles() {
    return State().bloodCount;
}

// The view covers the live particles at the time of the call; a later removal or addition makes
// its length out of date.
std::span<Particle> ActiveParticles() {
    return {State().particles, static_cast<size_t>(State().count)};
}

uint32_t ParticleCollisionSwitch() {
    return State().collisionSwitch;
}

void SetParticleCollisionSwitch(uint32_t value) {
    State().collisionSwitch = value;
}

// Setting count to 0 is enough to drop the particles, as TakeParticle clears a slot before handing
// it out. The collision switch keeps its value here, unlike in ResetParticleSystem.
void InitialiseParticleSystem() {
    shell::LogServiceCall("InitialiseParticleSystem");
    ParticleState& s = State();
    s.count = 0;
    s.bloodCount = 0;
    s.pendingCount = 0;
    ClearTrailSegments();
    ClearExplosionRecords();
    InitialiseRain();
    render::InitialiseDecalSystem();
    world::BuildSphereDirectionTable();
    ResetFlareCount();
}

namespace {

// Inlined into the frame's loop: a call a particle costs more than most kinds' update.
[[gnu::always_inline]] inline void UpdateParticleInFrame(Particle& p, int32_t t, int32_t m) {
    // Marks the particle for drawing this frame; the first pass that draws it clears the mark.
    p.Pending = 1;
    switch (p.ParticleID) {
        case 0: case 1: case 2: case 3:
            // Flickers between 33 and 64. The other end of the streak lies a sixteenth of a second
            // ahead.
            p.Size = 64 - (R() & 31);
            p.Offset = {p.Position.x + p.Velocity.x / 16, p.Position.y + p.Velocity.y / 16, p.Position.z + p.Velocity.z / 16};
            break;
        case 6:
            p.Colour = TableColour(6, render::GetParticleKindDescriptor(6)->Alpha, m);
            Move(p, t);
            p.Velocity.y += MultiplyFixed(10000, t);
            break;
        case 7: {
            p.Colour = TableColour(7, render::GetParticleKindDescriptor(7)->Alpha, m);
            const Vector3 before = p.Position;
            Move(p, t);
            // The random part of the gravity keeps drops that fell together from staying level.
            p.Velocity.y += MultiplyFixed(10000 + (R() & 511), t);
            RainGroundTest(p, before);
            // Taken after the ground test, so the streak of a bounced drop already follows its new
            // direction. It reaches a quarter of a second back.
            p.Offset = {p.Position.x - p.Velocity.x / 4, p.Position.y - p.Velocity.y / 4, p.Position.z - p.Velocity.z / 4};
            if (p.Position.y >= kRainFloorHeight) p.LifeTime = 0;
            break;
        }
        case 8: case 9: case 10: case 11: case 12: DriftingPuff(p, t, m); break;
        case 13: case 14: case 15: case 38:
            // Grows from 20 at half a second left to 532 at the end. Kind 14 grows as well but
            // keeps its colour.
            p.Size = (kHalf - p.LifeTime) / 64 + 20;
            if (p.ParticleID == 14) break;
            // Full life means it has not been aged yet, so the tint shows only before its first
            // ageing. The | 9 keeps the alpha from dropping below 9.
            p.Colour = p.LifeTime == kHalf ? FreshFlameTint(m) : TableColour(p.ParticleID, (p.LifeTime / 256) | 9, m);
            break;
        case 16: p.Size = 300 - (R() & 127); break;
        case 17: {
            Vector3 normal;
            int32_t module = -2;
            if (MoveWithCollision(p, normal, module) != 0) {
                // About one hit in 16 leaves a mark; the particle ends either way.
                if ((R() & 15) == 0) DecalAt(1, normal, p, module);
                p.LifeTime = 0;
            }
            break;
        }
        case 18: {
            p.Colour = TableColour(18, (p.LifeTime / 1024) | 9, m);
            p.Velocity.y += MultiplyFixed(8000, t);
            Vector3 normal;
            int32_t module = -2;
            // The result is not used: hitting something neither ends this kind nor leaves a decal.
            MoveWithCollision(p, normal, module);
            p.Size = 800 - (R() & 255);
            break;
        }
        case 20: case 21: case 22: case 23: {
            // Saved before the move, so the streak runs from the last position to the new one.
            p.Offset = p.Position;
            Move(p, t);
            // Drag in proportion to speed: a frame of a tenth of a second takes off about a tenth.
            // Kind 20 falls under gravity, while the others are slowed vertically too.
            p.Velocity.x -= MultiplyFixed(p.Velocity.x, t);
            p.Velocity.z -= MultiplyFixed(p.Velocity.z, t);
            if (p.ParticleID == 20)
                p.Velocity.y += MultiplyFixed(5000, t);
            else
                p.Velocity.y -= MultiplyFixed(p.Velocity.y, t);
            // The factor matches the starting life, so each kind begins at about 510: 255 * 2 * 1,
            // 255 * 8 * 0.25 and 255 * 16 * 0.125.
            const int32_t k = p.ParticleID == 20 ? 2 : p.ParticleID == 23 ? 16 : 8;
            p.Colour = SparkColour(p.ParticleID, MultiplyFixed(255 * k, std::max(p.LifeTime, 0)), m);
            break;
        }
        case 24: case 37: {
            // Moves only once less than a second is left. Kind 37 starts at 65536 / 256 = 256 and
            // so rests until first aged; kind 24 starts at 128 and moves at once.
            const int32_t v = p.LifeTime / 256;
            if (v <= 255) {
                Move(p, t);
                p.Size = 32 + (R() & 31);
                p.Colour = TrailSparkColour(p.ParticleID, std::max(v, 0), m);
            } else {
                p.Colour = TrailSparkRestingColour(p.ParticleID, m);
            }
            break;
        }
        case 30: case 36:
            // Eight seconds of life give 2040 / 4 = 510, so a flechette stays opaque for about
            // four seconds and fades over the last four.
            p.Colour = FlechetteColour(MultiplyFixed(255, std::max(p.LifeTime, 0)) / 4, m);
            if (p.Offset.y != 0) StickOrKillFlechette(p);
            break;
        case 31:
            // The two halves meet: at eight seconds the fixed alpha is 0x40, and 8 * 65536 / 8192
            // is also 64.
            p.Colour = p.LifeTime >= (8 << 16) ? 0x40FFFFFFu : Argb(p.LifeTime / 8192, 255, 255, 255);
            p.Size = 1500 - p.LifeTime / 1024;
            break;
        case 33:
            // Grows from about 2248 to 4296 while the alpha falls from 255 to 0.
            p.Size = (shell::kFixedOne - p.LifeTime) / 16 + 200;
            p.Colour = Argb(p.LifeTime / 128, 255, 255, 255);
            break;
        case 34: case 35: {
            p.Offset = p.Position;
            p.Colour = SparkColour(p.ParticleID, MultiplyFixed(255 * 2, std::max(p.LifeTime, 0)), m);
            Vector3 normal;
            int32_t module = -2;
            const int32_t hit = MoveWithCollision(p, normal, module);
            if (hit > 0) DecalAt(1, normal, p, module);
            // Ends on any hit, but only a surface gets the decal.
            if (hit != 0) p.LifeTime = 0;
            break;
        }
        default: break;
    }
}

// The movement of a particle once it has been drawn this frame.
void MoveWhenDrawn(Particle& p, int32_t t) {
    // These kinds move after drawing so that they appear where their view position was taken.
    // Kinds 0 to 3 and 13, 15 and 38 also do their collision test here, once a frame.
    switch (p.ParticleID) {
        case 0: case 1: case 2: case 3: BloodLanding(p, t); break;
        case 9: {
            Vector3 wind;
            world::AddFanWindForce(p.Position, wind, 8);
            // The wind is treated as an acceleration over this frame alone and not kept in the
            // velocity: the distance is wind times 4 * t * t.
            const int32_t t2 = 4 * MultiplyFixed(t, t);
            p.Position.x += MultiplyFixed(wind.x, t2);
            p.Position.y += MultiplyFixed(wind.y, t2);
            p.Position.z += MultiplyFixed(wind.z, t2);
            break;
        }
        case 13: case 15: case 38: {
            Vector3 normal;
            int32_t module = -2;
            // These particles carry on after a hit. One hit in 16 leaves a mark, and kind 15
            // leaves none.
            if (MoveWithCollision(p, normal, module) != 0 && (R() & 15) == 0 && p.ParticleID != 15)
                DecalAt(1, normal, p, module);
            p.Velocity.y -= MultiplyFixed(8000, t);
            break;
        }
        case 14:
            Move(p, t);
            p.Velocity.y -= MultiplyFixed(8000, t);
            break;
        case 16:
            Move(p, t);
            p.Velocity.y -= MultiplyFixed(4000, t);
            break;
        default: break;
    }
}

// The mark is cleared first and the move comes last, so the sprite is drawn at the position the
// view was computed from.
void DrawPendingParticleInFrame(Particle& p, const Vector3* view, int32_t t) {
    p.Pending = 0;
    const uint8_t rule = DrawRule(p.ParticleID);
    if (rule & kDrawn) DrawRecordOf(p, view);
    if (rule & kMovesWhenDrawn) MoveWhenDrawn(p, t);
}

}  // namespace

void UpdateParticle(Particle& p) {
    UpdateParticleInFrame(p, shell::FrameTime(), render::VisionMode());
}

void DrawPendingParticle(Particle& p, const Vector3* view) {
    DrawPendingParticleInFrame(p, view, shell::FrameTime());
}

// Draws the pending particles farther away than the given depth. With particles at 900 and 400, a
// call with 500 draws the first and a later call with 300 the second; the cleared mark keeps the
// first from being drawn again.
void DrawParticlesBehindDepth(uint32_t depthKey) {
    ParticleState& s = State();
    if (s.pendingCount == 0) return;
    const int32_t depth = static_cast<int32_t>(depthKey);
    const int32_t t = shell::FrameTime();
    // Each is drawn as it stood before its drawing-time move: the run holds a copy. Particles made
    // meanwhile (puffs from landing blood) are not pending, so the count can be taken once.
    render::ParticleBatchEntry* run = DrawRunEntries();
    int32_t inRun = 0, darts = 0;
    const int32_t count = s.count;
    for (int32_t i = 0; i < count; ++i) {
        Particle& p = s.particles[i];
        if (p.Pending == 0 || s.viewPosition[i].z <= depth) continue;
        p.Pending = 0;
        --s.pendingCount;
        const uint8_t rule = DrawRule(p.ParticleID);
        if (rule & kDrawn) {
            render::ParticleBatchEntry& e = run[inRun++];
            // Copied before MoveWhenDrawn below, since the batch may reach the renderer only after
            // this particle has moved.
            FillDrawRecord(p, e.Record);
            e.View = s.viewPosition[i];
            darts += render::IsDartParticleKind(p.ParticleID);
            // A full run goes out at once, which keeps the particles in array order across runs.
            if (inRun == kDrawRun) {
                render::DrawParticleBatch({run, static_cast<size_t>(inRun)}, darts);
                inRun = darts = 0;
            }
        }
        if (rule & kMovesWhenDrawn) MoveWhenDrawn(p, t);
    }
    if (inRun > 0) render::DrawParticleBatch({run, static_cast<size_t>(inRun)}, darts);
}

// Draws the mirror images of smoke and of kind 31, then the objects that have an effect but no
// shape. Depth writes are left off for the caller.
void DrawSmokeAndEffectOnlyObjects() {
    render::DisableZWrites();
    const int32_t mirror = render::MirrorLineX();
    for (Particle& p : ActiveParticles()) {
        if (!((p.ParticleID >= 8 && p.ParticleID <= 11) || p.ParticleID == 31)) continue;
        // Works on a copy, so the real particle keeps its place. The reflection is mirror - x:
        // with mirror at 1000, x 300 goes to 700, around a plane at 500.
        Particle reflected = p;
        reflected.Position.x = mirror - p.Position.x;
        DrawRecordOf(reflected);
    }
    for (int32_t i = 0; i < render::NumDrawnDisplayBlocks(); ++i) {
        world::DisplayBlock* block = render::DrawnDisplayBlock(i);
        if (block != nullptr && block->ObShapeHeader == nullptr && block->ObEffect != nullptr) DrawObjectSpecialEffect(block);
    }
}

// The index moves on only when a particle survives, because a removal puts another one into the
// same slot.
void AgeParticles() {
    ParticleState& s = State();
    const int32_t t = shell::FrameTime();
    for (int32_t i = 0; i < s.count;) {
        Particle& p = s.particles[i];
        p.LifeTime -= t;
        if (p.LifeTime > 0) {
            ++i;
            continue;
        }
        // About one in 16 of these leaves a puff of smoke behind.
        if ((p.ParticleID == 14 || p.ParticleID == 18) && (R() & 0xFFFF) < 4096) {
            // Copied out because the removal overwrites the slot p refers to.
            const Vector3 at = p.Position;
            RemoveParticle(&p);
            MakeParticle(at, {}, 11);
            // The new smoke is last and is aged in this pass too.
            continue;
        }
        // The last particle moves here and is aged next.
        RemoveParticle(&p);
    }
}

// The order matters: decals and solid water come first with depth writes on, then polygons and
// particles mixed by depth with writes off, and ageing only after the particles are drawn.
void HandleParticleSystem() {
    ParticleState& s = State();
    AgeWaterRipples();
    render::UpdateAndDrawDecals();
    render::EnableZWrites();
    const int32_t t = shell::FrameTime();
    // Particles made during the update (puffs from blood) are drawn next frame. Every record is taken
    // to view space in one batch; only the pending ones' positions are read.
    s.pendingCount = 0;
    const int32_t mode = render::VisionMode();
    for (int32_t i = 0; i < s.count; ++i) {
        Particle& p = s.particles[i];
        UpdateParticleInFrame(p, t, mode);
        // Still a world position here; the batch transform below replaces it.
        s.viewPosition[i] = p.Position;
    }
    // Every one updated is pending.
    s.pendingCount = s.count;
    // Must come before any depth pass, which compares these z values with polygon depths.
    render::TransformPointsToView({s.viewPosition, static_cast<size_t>(s.count)});
    render::DrawLevelWaterSurfaces();
    render::DisableZWrites();
    render::DrawDeferredPolygonsByDepth();
    render::ClearDeferredPolygonList();
    // Anything still pending (a polygon pass that never ran) is drawn now.
    DrawParticlesBehindDepth(render::kRemainingParticlesDepth);
    // Ageing reorders the array, so it waits until nothing is pending. A particle whose life was
    // set to 0 in the update is still drawn this once.
    AgeParticles();
    DrawObjectEffects();
    UpdateAndDrawTrails();
    UpdateAndDrawExplosionSpheres();
    render::EnableZWrites();
}

// Writes no block when there are no particles. Field order and record size must agree with
// LoadParticles.
void SaveParticles() {
    const ParticleState& s = State();
    if (s.count == 0) return;
    shell::ByteWriter out;
    world::WriteSaveBlockHeader(out, world::kSaveBlockParticles, kParticleSaveHeaderSize + kParticleRecordSize * s.count);
    out.I32(s.count);
    out.I32(s.bloodCount);
    for (int32_t i = 0; i < s.count; ++i) {
        const Particle& p = s.particles[i];
        out.I32(p.Pending), out.I32(p.ParticleID), out.I32(p.LifeTime);
        for (const Vector3* v : {&p.Position, &p.Velocity, &p.Offset}) WriteVector(out, *v);
        out.U32(p.Colour), out.I32(p.Size);
    }
    world::AppendSaveBlock(out);
}

// Replaces the live particles only after the whole block has been read; a short block or unknown
// kind leaves them as they were.
void LoadParticles(std::span<const uint8_t> block) {
    shell::ByteReader in(block);
    // The file's kinds-0..3 count (the extra word) is recounted below.
    const int32_t n = ReadRecordCount(in, block, kParticleSaveHeaderSize, kParticleRecordSize, kMaxParticles, 1);
    if (n == 0) return;
    // Static to keep a full array of particles off the stack.
    static Particle loaded[kMaxParticles];
    int32_t blood = 0;
    for (int32_t i = 0; i < n; ++i) {
        Particle& p = loaded[i];
        p = Particle{};
        p.Pending = in.I32(), p.ParticleID = in.I32(), p.LifeTime = in.I32();
        for (Vector3* v : {&p.Position, &p.Velocity, &p.Offset}) *v = ReadVector(in);
        p.Colour = in.U32(), p.Size = in.I32();
        if (!in.Ok() || render::GetParticleKindDescriptor(p.ParticleID) == nullptr) return;
        // View positions are not saved, so a loaded particle waits for the next update before it
        // can be drawn.
        p.Pending = 0;
        blood += IsBlood(p.ParticleID);
    }
    ParticleState& s = State();
    std::copy(loaded, loaded + n, s.particles);
    s.count = n;
    s.bloodCount = blood;
    s.pendingCount = 0;
}

// Goes further than InitialiseParticleSystem: it also clears the made counter, the collision
// switch and the effect blocks, but leaves decals alone and logs no call.
void ResetParticleSystem() {
    ParticleState& s = State();
    s.made = 0;
    s.count = 0;
    s.bloodCount = 0;
    s.pendingCount = 0;
    s.collisionSwitch = 0;
    ClearTrailSegments();
    ClearExplosionRecords();
    InitialiseRain();
    ResetSfxBlocks();
}

}  // namespace kov::objects
