// Explosions and the effect makers that projectiles, weapons, damage and network messages call: the
// ring of 10 explosion spheres with their expansion and save block, the flechette and fireball bursts,
// plasma impacts, the blast flash and the small sprays (sparks, smoke, dust, ricochets, spark showers,
// bolt trails). The particles they make then live by the particle system's rules. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "world/sphere_table.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DYNBLOCK;
}

namespace kov::objects {

inline constexpr int32_t kMaxExplosionRecords = 10;
inline constexpr int32_t kExplosionSpherePoints = world::kSphereVertices;
inline constexpr int32_t kExplosionRecordSize = 4688;
inline constexpr int32_t kExplosionSaveHeaderSize = 12;

// ExplosionType values MakeExplosion knows.
inline constexpr int32_t kExplosionSmall = 0;
inline constexpr int32_t kExplosionLarge = 1;
inline constexpr int32_t kExplosionFireballBurst = 2;
inline constexpr int32_t kExplosionBlastFlash = 5;
inline constexpr int32_t kExplosionSmallNoCollision = 6;
inline constexpr int32_t kExplosionLargeNoCollision = 7;

// One expanding sphere; its fields in this order are its 4688-byte save record.
struct ExplosionRecord {
    shell::Vector3 Points[kExplosionSpherePoints];      // world units
    shell::Vector3 Directions[kExplosionSpherePoints];  // 16.16
    int32_t Phases[kExplosionSpherePoints] = {};        // 0..4095
    int32_t Stopped[kExplosionSpherePoints] = {};
    int32_t Expanding = 0;
    int32_t MovingPoints = 0;
    int32_t TimeLeft = 0;  // 16.16 seconds; 0: the record is free
    int32_t Collides = 0;
};

// ---- The ring ----

// All 10 free, next index 0.
void ClearExplosionRecords();
// The next record in ring order, in use or not.
ExplosionRecord* GetNextExplosionRecord();
ExplosionRecord& ExplosionRecordAt(int32_t index);
int32_t NumExplosionRecordsInUse();
// The ring index the next explosion takes (0..9).
int32_t NextExplosionRecordIndex();
// Expands and draws one record; from the frame's effect pass for every record in use.
void UpdateAndDrawExplosionSphere(ExplosionRecord& record);
void UpdateAndDrawExplosionSpheres();

// Type 15: {15, 12 + 4688 n, n}, then the records in use; nothing when none is.
void SaveExplosionRecords();
// A block whose size is not 12 + 4688 n, or with n outside 1..10, is ignored; each record is copied into
// the next ring record.
void LoadExplosionRecords(std::span<const uint8_t> block);

// ---- Makers ----

void MakeExplosion(const shell::Vector3& position, int32_t type);
// Seed 0: made here (a new seed is picked and sent to the peers); otherwise the seed came from a peer.
void MakeFlechetteExplosion(const shell::Vector3& position, int32_t seed);
void MakeFireballBurst(const shell::Vector3& position, int32_t seed);
// type 3 on scenery, 4 on an object.
void MakePlasmaImpact(const shell::Vector3& point, const shell::Vector3& sprayCentre, int32_t type);
void MakeBlastFlash(const shell::Vector3& position);
void MakeSparkFromObject(const world::DYNBLOCK* dyn);
void MakeSmokeTrail(const shell::Vector3& from, const shell::Vector3& to);
void MakeSparkTrail(const shell::Vector3& from, const shell::Vector3& to);
// The surface frame's z axis is the normal. Called when a bullet decal is made.
void MakeImpactDustPuff(const shell::Matrix3& surface, const shell::Vector3& point);
void MakeRicochetSparks(const shell::Vector3& velocity, const shell::Vector3& normal, const shell::Vector3& point);
// Sparks in a cone along the orientation's forward axis, and a flash.
void MakeSparkShower(const shell::Matrix3& orientation, const shell::Vector3& position);
// count particles thrown from within the radius of the centre, away from the reference point.
void SprayParticlesFromPoint(const shell::Vector3& centre, int32_t radius, const shell::Vector3& reference,
                             int32_t count, int32_t kind);
void SprayParticlesAroundPoint(const shell::Vector3& centre, const shell::Vector3& reference, int32_t count,
                               int32_t kind);
void MakePlasmaTrail(const world::DYNBLOCK* dyn, int32_t count);
void MakeSkeeterBoltTrail(const world::DYNBLOCK* dyn, int32_t count);

// A 16.16 unit vector in a random direction from FastRandom.
shell::Vector3 RandomUnitVector();

// Slow-motion mode: the game speed follows the action on screen.
void UpdateTimeScaleFromAction();
// The target speed of the action on screen (what UpdateTimeScaleFromAction moves towards).
int32_t ActionTimeScaleTarget();

}  // namespace kov::objects
