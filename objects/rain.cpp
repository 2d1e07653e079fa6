/*
 * Moves and draws rain from one fixed pool of drops, and keeps a ring of ripples that shapes the
 * water height. Both rain updates work on the same drops, so a drop's position carries over from
 * one to the other. Drops that hit water and objects that cross it add ripples; AgeWaterRipples
 * spreads and flattens them, and GetWaterHeight sums the active ones over two running waves.
 * Positive y points down, so a larger y is lower. Frame time is in 16.16 seconds, which makes drop
 * velocities units per second.
 */
#include "objects/rain.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "player/player_damage.h"
#include "player/player_status.h"
#include "render/effect_submitters.h"
#include "render/d3d_render.h"
#include "render/effect_polygons.h"
#include "render/frame_render.h"
#include "render/particle_kinds.h"
#include "render/shape_animation.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

using shell::FastRandom;
using shell::MultiplyFixed;
using shell::Vector3;

constexpr uint32_t kDynIgnoresWater = 0x4000;
constexpr uint32_t kDynFlareFloats = 0x40;
// Must stay equal to kFlareKind in objects/projectiles.h, since MakeObjectsRippleWater picks out
// flares by it.
constexpr int32_t kFlareKind = 42;
constexpr uint32_t kOnFire = 1;
constexpr int32_t kRippleHeightOfObject = 100;

struct RainState {
    Particle drops[kMaxRainDrops];
    WaterRipple ripples[kMaxWaterRipples];
    // The active ripples' indices in order, rebuilt whenever a ripple starts or stops: the water height
    // is asked for at every vertex of every water patch.
    int32_t active[kMaxWaterRipples] = {};
    int32_t activeCount = 0;
    int32_t nextRipple = 0;
};

// GetWaterHeight reads only this list, so it has to be rebuilt after a change to an Active flag; a
// stopped ripple left in it would still add to the surface.
void ListActiveRipples(RainState& s) {
    s.activeCount = 0;
    for (int32_t i = 0; i < kMaxWaterRipples; ++i) {
        if (s.ripples[i].Active != 0) s.active[s.activeCount++] = i;
    }
}

RainState& State() {
    static RainState state = [] {
        RainState s;
        for (Particle& d : s.drops) d.Position.y = INT_MAX;
        return s;
    }();
    return state;
}

int32_t Sin(int32_t a) {
    return shell::SineTable[a & shell::kAngleMask];
}

int32_t R() {
    return FastRandom();
}

// r() mod n, 0 for an empty range.
int32_t RandomBelow(int32_t n) {
    return n > 0 ? R() % n : 0;
}

// Both boxes are open downwards: a drop counts as sheltered only once it has fallen to the box's
// top. At the spawn height of -10000 no drop is sheltered, and one falling into the first box is
// respawned once its y reaches -4029.
bool Sheltered(const Vector3& p) {
    return (p.x >= -10417 && p.y >= -4029 && p.z >= -11599 && p.z < 35070) ||
           (p.x >= -45485 && p.x < -29901 && p.y >= -5999 && p.z >= -70129 && p.z < -50656);
}

bool OutsideRainArea(const Vector3& p) {
    return p.y >= kRainFloorHeight || p.x < -77000 || p.x > 134000 || p.z < -145000 || p.z > 48707 || Sheltered(p);
}

void RespawnOutdoorDrop(Particle& d) {
    d.Position = {RandomBelow(211000) - 77000, -10000, RandomBelow(194000) - 145000};
    d.Velocity = {(R() & 0xFF) + 5000, (R() & 0x1FFF) + 15000, (R() & 0xFF) - 128};
    // The streak's side: across the wind, 20 long.
    Vector3 side{-d.Velocity.z, 0, d.Velocity.x};
    shell::Normalise(side);
    d.Offset = {MultiplyFixed(side.x, 20), 0, MultiplyFixed(side.z, 20)};
    d.ParticleID = kRainDropKind;
}

void Move(Particle& d, int32_t t) {
    d.Position.x += MultiplyFixed(d.Velocity.x, t);
    d.Position.y += MultiplyFixed(d.Velocity.y, t);
    d.Position.z += MultiplyFixed(d.Velocity.z, t);
}

render::ParticleDrawRecord DrawRecord(const Particle& d) {
    render::ParticleDrawRecord r;
    r.ParticleKind = d.ParticleID;
    r.Position = d.Position;
    r.Offset = d.Offset;
    r.Colour = d.Colour;
    r.Size = d.Size;
    return r;
}

uint32_t RainColour() {
    const render::ParticleKindDescriptor* row = render::GetParticleKindDescriptor(kRainDropKind);
    const int32_t m = std::clamp(render::VisionMode(), 0, render::kParticleVisionModes - 1);
    return (uint32_t{row->Alpha} << 24) | (uint32_t{row->Red[m]} << 16) | (uint32_t{row->Green[m]} << 8) | row->Blue[m];
}

}  // namespace

void InitialiseRain() {
    RainState& s = State();
    for (Particle& d : s.drops) {
        d = Particle{};
        d.Position.y = INT_MAX;
    }
    for (WaterRipple& r : s.ripples) r = WaterRipple{};
    s.activeCount = 0;
    s.nextRipple = 0;
}

void UpdateAndDrawRain(int32_t count) {
    RainState& s = State();
    const int32_t t = shell::FrameTime();
    count = std::clamp(count, 0, kMaxRainDrops);
    for (int32_t i = 0; i < count; ++i) {
        Particle& d = s.drops[i];
        // Respawning comes before the move, so a new drop already falls in this frame and its
        // streak starts at the spawn point instead of stretching from where the old drop ended.
        if (OutsideRainArea(d.Position)) RespawnOutdoorDrop(d);
        const Vector3 old = d.Position;
        Move(d, t);
        render::DrawRainDrop(DrawRecord(d), old);
    }
}

void UpdateRainOnWaterSurface(const world::Module* module, int32_t waterY, int32_t spawnY, int32_t count) {
    if (module == nullptr) return;
    RainState& s = State();
    const int32_t t = shell::FrameTime();
    const int32_t x0 = module->Position.x + module->MinX, x1 = module->Position.x + module->MaxX;
    const int32_t z0 = module->Position.z + module->MinZ, z1 = module->Position.z + module->MaxZ;
    count = std::clamp(count, 0, kMaxRainDrops);
    for (int32_t i = 0; i < count; ++i) {
        Particle& d = s.drops[i];
        if (d.Position.x < x0 || d.Position.x > x1 || d.Position.z < z0 || d.Position.z > z1) {
            // Zero life sends the drop to the respawn below in this same frame. This also gathers
            // in drops that the outdoor rain or another module's water left elsewhere.
            d.LifeTime = 0;
        } else if (d.Position.y > waterY) {
            d.Position.y = waterY;
            d.Velocity.y = -d.Velocity.y;
            d.LifeTime = 1;  // the splash shows for one frame
            d.Size = 100;
            AddWaterRipple(d.Position.x, d.Position.z, 100);
        }
        if (d.LifeTime > 0) {
            d.LifeTime -= t;
        } else {
            d.Position = {x0 + RandomBelow(x1 - x0), spawnY, z0 + RandomBelow(z1 - z0)};
            d.Velocity = {(R() & 0x3FF) - 512, (R() & 0x1FFF) + 15000, (R() & 0x3FF) - 512};
            d.LifeTime = 100 << 16;
            d.ParticleID = kRainDropKind;
            d.Colour = RainColour();
            d.Size = 20;
        }
        Move(d, t);
        // Here the offset is a point in the level, the drop's place a sixteenth of a second ago:
        // at a fall speed of 16000 it lies 1000 units above the drop. The outdoor rain instead
        // stores a small sideways vector in the same field.
        d.Offset = {d.Position.x - d.Velocity.x / 16, d.Position.y - d.Velocity.y / 16, d.Position.z - d.Velocity.z / 16};
        render::DrawParticle(DrawRecord(d));
    }
}

void AgeWaterRipples() {
    const int32_t t = shell::FrameTime();
    RainState& s = State();
    for (WaterRipple& r : s.ripples) {
        if (r.Active == 0) continue;
        r.Radius += MultiplyFixed(2400, t);
        r.WaveFactor = shell::DivideFixed(4090, std::max(r.Radius, 1));
        // At 50 units a second a ripple of height 100 lasts about two seconds, in which its radius
        // grows from 200 to about 5000.
        r.Height -= 50 * t;
        if (r.Height < 0) r.Active = 0;
    }
    ListActiveRipples(s);
}

namespace {
int32_t (*g_testWaterHeight)(const Vector3&) = nullptr;
}

void SetWaterHeightForTesting(int32_t (*height)(const Vector3& point)) {
    g_testWaterHeight = height;
}

int32_t GetWaterHeight(const Vector3& p) {
    if (g_testWaterHeight != nullptr) return g_testWaterHeight(p);
    const int32_t gt = shell::FrameTimePhase();
    int32_t h = Sin(gt / 2 + p.x - 2 * p.z) / 4096 + Sin(p.x + p.z + gt) / 2048;
    const RainState& s = State();
    for (int32_t k = 0; k < s.activeCount; ++k) {
        const WaterRipple& r = s.ripples[s.active[k]];
        const int64_t dx = std::llabs(int64_t{p.x} - r.X), dz = std::llabs(int64_t{p.z} - r.Z);
        // A cheap distance without a square root: the longer side plus half the shorter. For sides
        // of 300 and 400 it gives 550 where the true distance is 500, so the ripples are slightly
        // angular.
        const int64_t d = std::max(dx, dz) + std::min(dx, dz) / 2;
        if (d >= r.Radius) continue;
        // The angle grows from 0 at the ripple's centre to just under 4090 at its rim, whatever
        // the radius. With radius 200, a point 50 away gets 1022.
        const int32_t angle = MultiplyFixed(static_cast<int32_t>(d), r.WaveFactor);
        h += MultiplyFixed(r.Height >> 16, Sin(angle));
        // Clamping after each ripple keeps the running sum in range, but it also makes the result
        // depend on the order of the list once the limit is reached.
        h = std::clamp(h, -256, 256);
    }
    return std::clamp(h, -256, 256);
}

void AddWaterRipple(int32_t x, int32_t z, int32_t height) {
    RainState& s = State();
    WaterRipple& r = s.ripples[s.nextRipple];
    s.nextRipple = (s.nextRipple + 1) % kMaxWaterRipples;
    r.Active = 1;
    r.X = x, r.Z = z;
    // The upper limit keeps the shift to 16.16 within 32 bits.
    r.Height = std::clamp(height, 0, 0x7FFF) << 16;
    r.Radius = kRippleStartRadius;
    r.WaveFactor = shell::DivideFixed(4090, kRippleStartRadius);
    ListActiveRipples(s);
}

void MakeObjectsRippleWater(const render::WaterSurfaceBox& box) {
    const world::StrategyBlock* player = player::PlayerStrategyBlock();
    for (int32_t i = 0; i < render::NumDrawnDisplayBlocks(); ++i) {
        world::DisplayBlock* block = render::DrawnDisplayBlock(i);
        world::StrategyBlock* owner = block != nullptr ? block->SBptr : nullptr;
        world::DYNBLOCK* dyn = owner != nullptr ? owner->DynPtr : nullptr;
        if (dyn == nullptr || (dyn->DynFlags & kDynIgnoresWater) != 0 || dyn->Position == dyn->PrevPosition) continue;
        const int32_t r = block->ObRadius;
        // Spans the whole path of this frame, widened by the radius, so a fast object that jumps
        // from one side of the surface to the other is still caught. The 64-bit ends keep the
        // widening from overflowing.
        const auto span = [r](int32_t a, int32_t b, int64_t& lo, int64_t& hi) {
            lo = int64_t{std::min(a, b)} - r;
            hi = int64_t{std::max(a, b)} + r;
        };
        int64_t xl, xh, zl, zh, yl, yh;
        span(dyn->PrevPosition.x, dyn->Position.x, xl, xh);
        span(dyn->PrevPosition.z, dyn->Position.z, zl, zh);
        span(dyn->PrevPosition.y, dyn->Position.y, yl, yh);
        if (!(xl < box.MaxX && xh > box.MinX && zl < box.MaxZ && zh > box.MinZ && yl <= box.Height && yh >= box.Height))
            continue;
        // Water puts out a burning object.
        owner->DamageFlags &= ~kOnFire;
        if (owner->Kind == kFlareKind) {
            dyn->DynFlags = (dyn->DynFlags | kDynFlareFloats) & ~1u;
            dyn->LinVelocity = {};
            // Negative y is up, so the flare's forward axis is turned straight upwards.
            shell::MakeOrientationFromDirection({0, -shell::kFixedOne, 0}, dyn->OrientMat);
        }
        if (owner == player) player::GetPlayerStatus().StatusFlags |= player::kPlayerInWater;
        AddWaterRipple(dyn->Position.x, dyn->Position.z, kRippleHeightOfObject);
    }
}

std::span<const Particle, kMaxRainDrops> RainDrops() {
    return std::span<const Particle, kMaxRainDrops>(State().drops);
}

std::span<const WaterRipple, kMaxWaterRipples> WaterRipples() {
    return std::span<const WaterRipple, kMaxWaterRipples>(State().ripples);
}

}  // namespace kov::objects
