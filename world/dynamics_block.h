// Dynamics blocks: the physical state of every strategy block that occupies space and can move, be
// pushed or be collided with. Blocks come from a fixed pool of 1000 and always start as a copy of one of
// 14 templates. The contacts of the frame's movement are handed back as collision reports, a per-frame
// pool of 400 chained on each block.
//
// The record's byte image (328 bytes) is a storage format: saves embed it and the network carries it, so
// it is written and read field by field at fixed offsets, never copied, and its pointer is not stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/core/bytes.h"
#include "shell/core/maths.h"

namespace kov::world {

struct StrategyBlock;
struct CollisionReport;

inline constexpr int kMaxDynamicsBlocks = 1000;
inline constexpr int kDynamicsTemplateCount = 14;
inline constexpr int kMaxCollisionReports = 400;
inline constexpr size_t kDynamicsBlockImageSize = 328;

// Template numbers, by what they are allocated for.
namespace DynamicsTemplate {
inline constexpr int32_t Player = 0;
inline constexpr int32_t VraskNPC = 1;
inline constexpr int32_t BouncingObject = 2;
inline constexpr int32_t Projectile = 3;
inline constexpr int32_t Debris = 4;
inline constexpr int32_t StaticObject = 5;
inline constexpr int32_t InanimateHeavy = 6;
inline constexpr int32_t InanimateLight = 7;
inline constexpr int32_t NPC = 8;
inline constexpr int32_t PlatformLift = 10;
inline constexpr int32_t Shell = 11;
inline constexpr int32_t NetGhost = 13;
}  // namespace DynamicsTemplate

// The template of a static object.
inline constexpr int kStaticObjectDynamicsTemplate = DynamicsTemplate::StaticObject;

// Values of DYNBLOCK::DynamicsType.
inline constexpr int32_t kDynamicsNoCollision = 0;
inline constexpr int32_t kDynamicsCubeType1 = 1;
inline constexpr int32_t kDynamicsCube = 2;
inline constexpr int32_t kDynamicsBox = 3;
inline constexpr int32_t kDynamicsOrientedBox = 4;

// GravityMode 1: the gravity direction follows the surfaces touched.
inline constexpr int32_t kGravitySurfaceFollowing = 1;

// Bits of DYNBLOCK::DynFlags.
inline constexpr uint32_t kDynGravity = 0x1;
inline constexpr uint32_t kDynWorldDownGravity = 0x2;
inline constexpr uint32_t kDynStopAtFirstContact = 0x4;
inline constexpr uint32_t kDynStepsUp = 0x8;
inline constexpr uint32_t kDynStatic = 0x10;
inline constexpr uint32_t kDynKinematicPusher = 0x20;
inline constexpr uint32_t kDynHeld = 0x40;
inline constexpr uint32_t kDynIgnoresOwnKind = 0x80;
inline constexpr uint32_t kDynIgnoresPlayer = 0x100;
inline constexpr uint32_t kDynKeepsDisplacement = 0x200;
inline constexpr uint32_t kDynLandscapeOnly = 0x400;
inline constexpr uint32_t kDynOnSurface = 0x800;       // output: touched a surface facing against gravity
inline constexpr uint32_t kDynOnLevelSurface = 0x1000; // output: that surface is nearly level
inline constexpr uint32_t kDynWantsStandUp = 0x2000;
inline constexpr uint32_t kDynPickUp = 0x8000;
inline constexpr uint32_t kDynNoMomentum = 0x10000;
inline constexpr uint32_t kDynPassesSoftPolygons = 0x20000;
inline constexpr uint32_t kDynRefreshPrevPosition = 0x40000;
// Set by a behaviour that accelerated the block this frame; the dynamics clear it. Ground friction's
// stop for slow blocks on level ground spares it, or an NPC gathering speed would never start moving.
inline constexpr uint32_t kDynDrivenThisFrame = 0x80000;

inline constexpr int kBoxCornerCount = 8;

struct DYNBLOCK {
    shell::EulerAngles OrientEuler;
    // The second row is the block's own down axis.
    shell::Matrix3 OrientMat;
    shell::EulerAngles PrevOrientEuler;
    shell::Matrix3 PrevOrientMat;
    shell::Vector3 Position;  // for creatures the feet
    shell::Vector3 PrevPosition;
    shell::Vector3 LinImpulse;   // world units per second, added to LinVelocity in every displacement
    shell::Vector3 LinVelocity;  // world units per second
    shell::EulerAngles AngularVelocity;  // 4096-a-turn units per second
    int32_t Reserved[3] = {};
    CollisionReport* CollisionReports = nullptr;  // this frame's chain; never stored
    shell::Vector3 GravityDirection;              // 16.16 unit vector; +y is down
    int32_t GravityHoldTime = 0;                  // 16.16 s; -1 returns to the default at once
    int32_t ReservedWord = 0;
    int32_t Elasticity = 0;  // 16.16
    int32_t Mass = 0;
    int32_t DynamicsType = 0;
    int32_t GravityMode = 0;
    uint32_t DynFlags = 0;
    int32_t CollisionRadius = 0;
    int32_t DisplacementLength = 0;
    shell::Vector3 Displacement;  // movement still to be made this frame
    // Corner k: min x when bit 2 is set, else max x; min y for bit 1; min z for bit 0. Since y grows
    // downwards, corner 0 is the bottom of the box.
    shell::Vector3 BoxCorners[kBoxCornerCount];
};

// One contact of one block in the current frame.
struct CollisionReport {
    StrategyBlock* ObstacleSBPtr = nullptr;  // null for landscape
    shell::Vector3 ObstacleNormal;           // from the obstacle towards the reporting block
    shell::Vector3 ObstaclePoint;            // the mover's Position after the move that made the contact
    CollisionReport* NextCollisionReportPtr = nullptr;
};

// The block's collision type, 0 for none.
inline int32_t DynamicsCollisionType(const DYNBLOCK& dynamics) {
    return dynamics.DynamicsType;
}

// ---- The block pool ----

// All 1000 blocks on the free stack, block 0 at the bottom.
void InitialiseDynamicsBlocks();
// A copy of the template (0..13), or null when none is free; the first allocation gives block 999.
DYNBLOCK* AllocateDynamicsBlock(int32_t templateNumber);
// Back on the free stack. A block already free, or a pointer outside the pool, changes nothing.
void DeallocateDynamicsBlock(DYNBLOCK* block);
int32_t NumFreeDynamicsBlocks();
// The template's image; numbers outside 0..13 give template 0.
const DYNBLOCK& GetDynamicsTemplate(int32_t templateNumber);
// The pool record number (0..999), or -1 for a pointer outside the pool.
int32_t DynamicsBlockIndex(const DYNBLOCK* block);

// ---- Collision reports ----

// Every report free again for the new frame.
void ResetCollisionReports();
// A report appended to the block's chain, its next null, or null when none is left this frame (the
// contact then goes unreported). Records are handed out from the last array entry downwards.
CollisionReport* AllocateCollisionReport(DYNBLOCK* block);
int32_t NumFreeCollisionReports();
// The pool record number (0..399), or -1.
int32_t CollisionReportIndex(const CollisionReport* report);

// ---- The stored image ----

// Writes the 328-byte image; the report head is stored as 0.
void WriteDynamicsBlockImage(const DYNBLOCK& block, shell::ByteWriter& out);
// Reads a 328-byte image into the block; its report chain becomes empty. False (the block unchanged)
// when fewer than 328 bytes remain.
bool ReadDynamicsBlockImage(shell::ByteReader& in, DYNBLOCK& block);

}  // namespace kov::world
