// The explosion makers and the small particle sprays of objects/explosions.h.
#include <cmath>

#include "objects/explosions.h"
#include "objects/floating_objects.h"
#include "objects/particles.h"
#include "player/player_status.h"
#include "render/detail_levels.h"
#include "render/lights.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/game_state.h"
#include "net/world_event_messages.h"

namespace kov::objects {
namespace {

using shell::FastRandom;
using shell::MultiplyFixed;
using shell::Vector3;

// The k... Flash and k... Explosion light values below go to AddLightElement as its first
// argument, while the sound numbers go to Sound_Play.
constexpr int32_t kFlechetteSound = 90;
constexpr int32_t kPlasmaSceneryImpactSound = 91;
constexpr int32_t kPlasmaObjectImpactSound = 92;
constexpr int32_t kBlastFlashSound = 147;
constexpr int32_t kLightSmallFlash = 1;
constexpr int32_t kLightExplosion = 4;
constexpr int32_t kLightBlastFlash = 5;
constexpr int32_t kLightSparkFlash = 6;
constexpr int32_t kFlechettes = 100;

int32_t R() {
    return FastRandom();
}

int32_t Sin(int32_t a) {
    return shell::SineTable[a & shell::kAngleMask];
}
int32_t Cos(int32_t a) {
    return shell::CosineTable[a & shell::kAngleMask];
}

Vector3 Scaled(const Vector3& v, int32_t s) {
    return {MultiplyFixed(v.x, s), MultiplyFixed(v.y, s), MultiplyFixed(v.z, s)};
}

Vector3 Turned(Vector3 v, const shell::Matrix3& m) {
    shell::RotateVector(v, m);
    return v;
}

// The point i / n of the way from a to b.
Vector3 Between(const Vector3& a, const Vector3& b, int32_t i, int32_t n) {
    // The 64-bit product keeps (q - p) * i from overflowing over long distances; n must not be 0.
    // With p 100, q 200, i 4 and n 16 it gives 125.
    auto lerp = [&](int32_t p, int32_t q) { return static_cast<int32_t>(p + (int64_t{q} - p) * i / n); };
    return {lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z)};
}

bool InsideAModule(const Vector3& p) {
    return world::FindModuleContainingPoint(p, nullptr) != nullptr;
}

// A unit vector of the upper half (y up is negative) from the repeatable generator.
Vector3 SeededUpperHalfVector() {
    // Each call draws twice from the seeded generator, angle first and height second. Changing the
    // number or order of draws changes every burst made from a given seed.
    const int32_t a = shell::SeededFastRandom() & shell::kAngleMask;
    const int32_t y = -(shell::SeededFastRandom() & 0xFFFF);
    const double y1 = y / 65536.0;
    // The horizontal radius that brings the length to 1.0: y -0x8000 is -0.5, so s is sqrt(0.75) x
    // 65536, about 56756.
    const int32_t s = static_cast<int32_t>(std::lround(std::sqrt(std::max(0.0, 1.0 - y1 * y1)) * 65536.0));
    return {MultiplyFixed(Cos(a), s), y, MultiplyFixed(Sin(a), s)};
}

// Draws again on 0, because a seed of 0 tells the burst makers below to pick one themselves.
int32_t NonZeroSeed() {
    int32_t seed = 0;
    while (seed == 0) seed = FastRandom();
    return seed;
}

bool IsPlayerPosition(const Vector3& p) {
    Vector3 player;
    return player::GetPlayerWorldPosition(player) && player == p;
}

sound::Sound3DRecord& SharedSoundRecord() {
    static sound::Sound3DRecord record;
    return record;
}

void PlayAt(int32_t sound, const Vector3& p, int32_t inner, int32_t outer) {
    sound::Sound3DRecord& record = SharedSoundRecord();
    record.position = p;
    record.inner_range = inner;
    record.outer_range = outer;
    sound::Sound_Play(sound, "n", &record);
}

// Throws particles from around c into the half space facing away from a. With fromPoint they start
// within radius and are fast, 6000 to 10095; otherwise they start within 127 units and drift at 0
// to 2047.
void Spray(const Vector3& c, const Vector3& a, int32_t count, int32_t kind, bool fromPoint, int32_t radius) {
    const Vector3 away{c.x - a.x, c.y - a.y, c.z - a.z};
    for (int32_t i = 0; i < count; ++i) {
        Vector3 d = RandomUnitVector();
        // A direction pointing back towards a is mirrored, not redrawn: away (0, 0, 10) with d (0,
        // 0, -65536) gives a negative product, so d becomes (0, 0, 65536). If c equals a, nothing
        // is mirrored and the spray fills the whole sphere.
        if (int64_t{d.x} * away.x + int64_t{d.y} * away.y + int64_t{d.z} * away.z < 0) d = {-d.x, -d.y, -d.z};
        // A radius of 0 (or less) starts every particle at the centre.
        const int32_t reach = fromPoint ? (radius > 0 ? R() % radius : 0) : R() % 127;
        const Vector3 start{c.x + MultiplyFixed(d.x, reach), c.y + MultiplyFixed(d.y, reach), c.z + MultiplyFixed(d.z, reach)};
        const int32_t speed = fromPoint ? 6000 + (R() & 0xFFF) : (R() & 0x7FF);
        MakeParticle(start, Scaled(d, speed), kind);
    }
}

void BoltTrail(const world::DYNBLOCK* dyn, int32_t count, int32_t speed, int32_t kind) {
    if (dyn == nullptr || count < 0) return;
    for (int32_t i = count; i >= 0; --i) {
        // Runs from Position back to PrevPosition, both ends included, so count 4 makes 5
        // particles. A count of 0 makes one at Position and keeps Between from dividing by 0.
        const Vector3 at = count == 0 ? dyn->Position : Between(dyn->PrevPosition, dyn->Position, i, count);
        MakeParticle(at, Scaled(RandomUnitVector(), speed), kind);
    }
}

void Trail(const Vector3& from, const Vector3& to, int32_t steps, int32_t kind) {
    if (from == to) return;
    // Both ends get a particle, so 16 steps make 17. steps must be above 0, as Between divides by
    // it.
    for (int32_t i = steps; i >= 0; --i) {
        const Vector3 v{(R() & 0x3FF) - 512, (R() & 0x3FF) - 512, (R() & 0x3FF) - 512};
        MakeParticle(Between(from, to, i, steps), v, kind);
    }
}

}  // namespace

Vector3 RandomUnitVector() {
    // An even spread of z with an even spread of the angle covers the sphere evenly; picking both
    // polar angles evenly would crowd the poles.
    const int32_t z = (R() & 0x1FFFF) - 0x10000;
    const int32_t a = R() & shell::kAngleMask;
    const double z1 = z / 65536.0;
    const double s = std::sqrt(std::max(0.0, 1.0 - z1 * z1));
    return {static_cast<int32_t>(std::lround(Cos(a) * s)), static_cast<int32_t>(std::lround(Sin(a) * s)), z};
}

void MakeExplosion(const Vector3& p, int32_t type) {
    switch (type) {
        case kExplosionSmall: case kExplosionLarge: case kExplosionSmallNoCollision: case kExplosionLargeNoCollision: break;
        case kExplosionFireballBurst: MakeFireballBurst(p, 0); return;
        case kExplosionBlastFlash: MakeBlastFlash(p); return;
        default: return;
    }
    // Tested before a ring record is taken, so an explosion outside the modules costs no running
    // sphere its place.
    if (!InsideAModule(p)) return;
    const bool large = type == kExplosionLarge || type == kExplosionLargeNoCollision;
    // The record may still hold an older explosion, so every field has to be set below.
    ExplosionRecord& rec = *GetNextExplosionRecord();
    const auto directions = world::SphereVertices();
    rec.Collides = type >= kExplosionSmallNoCollision ? 0 : 1;
    for (int32_t i = 0; i < kExplosionSpherePoints; ++i) {
        rec.Points[i] = p;
        rec.Directions[i] = directions[static_cast<size_t>(i)];
        rec.Phases[i] = R() & shell::kAngleMask;
        rec.Stopped[i] = 0;
    }
    rec.MovingPoints = kExplosionSpherePoints;
    rec.Expanding = 1;
    // About 1 second for a large sphere and half a second for a small one. The update derives the
    // speed from it too, so a small sphere also starts slower.
    rec.TimeLeft = large ? 0xFFFF : 0x8000;
    if (large) {
        const int32_t shells = (R() & 7) + 1;
        for (int32_t i = 0; i < shells; ++i) MakeFallingShell(p, directions[static_cast<size_t>(R() % world::kSphereVertices)]);
    }
    if (!IsPlayerPosition(p)) render::AddLightElement(kLightExplosion, p);
    // Large explosions leave the first of the detail settings' two counts of smoke, small ones the second.
    const int32_t smoke = render::GetDetailLimits().ExplosionParticleCounts[large ? 0 : 1];
    // The masks give offsets centred on p: -1024 to 1023 on each axis for a large explosion, -512
    // to 511 for a small one.
    const int32_t mask = large ? 2047 : 1023;
    for (int32_t i = 0; i < smoke; ++i) {
        const Vector3 at{p.x + (R() & mask) - (mask + 1) / 2, p.y + (R() & mask) - (mask + 1) / 2,
                         p.z + (R() & mask) - (mask + 1) / 2};
        MakeParticle(at, {}, 31);
    }
}

void MakeFlechetteExplosion(const Vector3& p, int32_t seed) {
    PlayAt(kFlechetteSound, p, 15000, 150000);
    int32_t kind = 36;
    if (seed == 0) {
        seed = NonZeroSeed();
        // A non-zero seed skips this branch, so an explosion replayed from a peer's message is not
        // sent on again.
        if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) net::AddNetMsg_MakeFlechetteExplosion(p, seed);
        kind = 30;
    }
    // Must come before the draws: the 100 particles take 200 numbers in a fixed order, so the same
    // seed gives the same directions on another machine.
    shell::SetSeededFastRandom(seed);
    if (!InsideAModule(p)) return;
    for (int32_t i = 0; i < kFlechettes; ++i) MakeParticle(p, SeededUpperHalfVector(), kind);
    render::AddLightElement(kLightExplosion, p);
}

void MakeFireballBurst(const Vector3& p, int32_t seed) {
    // Unlike the flechette maker, this sends no message when it picks the seed itself.
    if (seed == 0) seed = NonZeroSeed();
    shell::SetSeededFastRandom(seed);
    if (!InsideAModule(p)) return;
    for (int32_t i = 0; i < 100; ++i) {
        const Vector3 d = SeededUpperHalfVector();
        // Height is divided by 16 and the sides by 8, which flattens the burst: at most 4095
        // upwards against 8192 sideways.
        MakeParticle(p, {d.x / 8, d.y / 16, d.z / 8}, 18);
    }
}

void MakePlasmaImpact(const Vector3& p, const Vector3& c, int32_t type) {
    if (type != 3 && type != 4) return;
    MakeParticle(p, {}, 32);
    render::AddLightElement(kLightSmallFlash, p);
    if (type == 3) {
        SprayParticlesFromPoint(c, 127, p, 200, 22);
        sound::Sound_Play(kPlasmaSceneryImpactSound, "d", &p);
    } else {
        SprayParticlesAroundPoint(c, p, 100, 23);
        sound::Sound_Play(kPlasmaObjectImpactSound, "d", &p);
    }
}

void MakeBlastFlash(const Vector3& p) {
    PlayAt(kBlastFlashSound, p, 15000, 100000);
    MakeParticle(p, {}, 33);
    render::AddLightElement(kLightBlastFlash, p);
}

void SprayParticlesFromPoint(const Vector3& c, int32_t radius, const Vector3& a, int32_t count, int32_t kind) {
    Spray(c, a, count, kind, true, radius);
}

void SprayParticlesAroundPoint(const Vector3& c, const Vector3& a, int32_t count, int32_t kind) {
    Spray(c, a, count, kind, false, 0);
}

void MakeSparkFromObject(const world::DYNBLOCK* dyn) {
    if (dyn == nullptr) return;
    // In the object's own frame: 2000 to 2510 along z and up to 1024 either way across it. Turned
    // then brings it into world axes.
    const Vector3 v{(R() & 0x7FF) - 1024, (R() & 0x7FF) - 1024, (R() & 0xFF) * 2 + 2000};
    MakeParticle(dyn->Position, Turned(v, dyn->OrientMat), 9);
}

void MakeSmokeTrail(const Vector3& from, const Vector3& to) {
    Trail(from, to, 16, 8);
}

void MakeSparkTrail(const Vector3& from, const Vector3& to) {
    Trail(from, to, 8, 9);
}

void MakeImpactDustPuff(const shell::Matrix3& m, const Vector3& p) {
    for (int32_t i = 0; i < 5; ++i) {
        // z is 255 to 510, never negative, so the dust leaves the surface along its normal.
        const Vector3 v{(R() & 0x3FF) - 512, (R() & 0x3FF) - 512, (R() & 0xFF) + 255};
        MakeParticle(p, Turned(v, m), 11);
    }
}

void MakeRicochetSparks(const Vector3& v, const Vector3& n, const Vector3& p) {
    const int32_t vn = shell::DotProduct(v, n);
    // Mirrors v about the surface and keeps an eighth of it: v (0, 0, -8000) on n (0, 0, 65536)
    // gives vn -8000 and w (0, 0, 1000).
    Vector3 w{(v.x - 2 * MultiplyFixed(vn, n.x)) / 8, (v.y - 2 * MultiplyFixed(vn, n.y)) / 8,
              (v.z - 2 * MultiplyFixed(vn, n.z)) / 8};
    for (int32_t i = 0; i < 5; ++i) {
        // w is not reset between sparks, so the offsets add up and later sparks can stray further
        // from the mirrored path.
        w.x += (R() & 0x7FF) - 1024;
        w.y += (R() & 0x7FF) - 1024;
        w.z += (R() & 0x7FF) - 1024;
        MakeParticle(p, w, 21);
    }
    sound::PlayRicochetSound(&p);
}

void MakeSparkShower(const shell::Matrix3& m, const Vector3& p) {
    for (int32_t i = 0; i < 15; ++i) {
        const Vector3 v{(R() & 0x7FF) - 1024, R() & 0x7FF, -(R() & 0x7FF) - 1024};
        MakeParticle(p, Turned(v, m), 20);
    }
    render::AddLightElement(kLightSparkFlash, p);
}

void MakePlasmaTrail(const world::DYNBLOCK* dyn, int32_t count) {
    // count is the number of steps, so count + 1 particles are made, as in the trail below.
    BoltTrail(dyn, count, 512, 24);
}

void MakeSkeeterBoltTrail(const world::DYNBLOCK* dyn, int32_t count) {
    BoltTrail(dyn, count, 256, 37);
}

}  // namespace kov::objects
