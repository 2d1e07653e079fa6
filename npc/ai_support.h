// Services every NPC kind uses from its per-frame behaviour: whether a block is still a live target,
// whether an NPC sees a target, turning and moving an NPC's dynamics block toward a direction, bullets
// that miss or are stopped by what lies in the line of fire, Euler angle limits, and an NPC display
// block's extents. Nothing here owns memory: every record lives in the calling NPC's behaviour data.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DYNBLOCK;
struct DisplayBlock;
struct DYNBLOCK;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// Rays that hit nothing count as hits this far away.
inline constexpr int32_t kNPCRayRange = 50000;
// One turn a second: the turn rate of every mover.
inline constexpr int32_t kNPCTurnRate = 4096;

// One row of the extents table, world units: x and z span plus and minus the half width, y the top and
// the bottom (or the alternate bottom, crouched).
struct NPCExtentsRow {
    int32_t HalfWidth = 0;
    int32_t Top = 0;
    int32_t Bottom = 0;
    int32_t AlternateBottom = 0;
};
inline constexpr int kNPCExtentsRows = 9;
// Rows 0..2 the bodies of species 0..2 (row 2 also the Vrask NPC's box, row 0 the marine's and the
// dummy figure's), row 8 the Sentinel's.
inline constexpr NPCExtentsRow NPCExtentsTable[kNPCExtentsRows] = {
    {450, 0, -1950, -1200}, {450, 0, -2098, -1309}, {450, 0, -2033, -900},
    {450, 0, -2033, -900},  {400, 0, -2189, -851},  {300, 0, -302, 27},
    {1300, 0, -4000, -867}, {700, 0, -200, -200},   {700, 0, -2684, -2176},
};

// ---- Targets and sight ----

// 1 when the block is no longer a live target (flagged for destruction, a dead player, a dying NPC, a
// corpse), else 0. A null block is dead.
int32_t IsTargetDead(const world::StrategyBlock* sb);
// What the kinds' behaviour records tell code that does not know the kinds: the state word (the
// marine's, the auto gun's, the Zharkrin's, the Vrask's, and the queen's mode; -1 for a block without a
// record), whether a Vrask, Zharkrin or marine NPC is crouched, and the hit-location row the weapon row
// of a Zharkrin or marine names (null when it has no record or its row names none).
int32_t NPCStateWord(const world::StrategyBlock* block);
bool IsNPCCrouched(const world::StrategyBlock* block);
const char* NpcHitLocationName(const world::StrategyBlock* block);
// 1 when the viewer sees the target: by module visibility while either is far, else through the
// viewer kind's field of view and a ray from 1500 above its feet.
int32_t NPCCanSeeTarget(world::StrategyBlock* viewer, world::StrategyBlock* target);
// The target's aim point when it is drawn, else its dynamics block's position.
void GetTargetPosition(shell::Vector3& out, const world::StrategyBlock* target);

// A new NPC's dynamics block standing at the point, unturned and at rest.
void PlaceNewNPCDynamics(world::DYNBLOCK& dynamics, const shell::Vector3& at);
// Health and armour (whole units of the NPC data row, made 16.16) and the damage flags of the row; a
// row the table lacks changes nothing.
void GiveNPCDataRow(world::StrategyBlock* block, int32_t row);

// Where the bot commands put a new NPC: the distance ahead of the player along its facing (the third
// row of its matrix); false without a player.
bool PointAheadOfPlayer(int32_t distance, shell::Vector3& out);

// Casts a ray against the NPC's containing module's own display block alone: true when it hit, with
// the distance, else false with kNPCRayRange.
bool CastRayInOwnModule(const world::StrategyBlock* npc, const shell::Vector3& origin,
                        const shell::Vector3& direction, int32_t& distance);

// ---- Turning and moving ----

// Turns the heading toward the direction by at most rate (4096 a turn a second) times the frame time,
// about the pivot (relative to the position) when one is given; 1 when it now faces the direction.
int32_t NPCTurnTowards(world::StrategyBlock* npc, const shell::Vector3& direction, int32_t turnRate,
                       const shell::Vector3* pivot);
// Turns the heading by rate times the frame time.
void TurnNPCByRate(world::StrategyBlock* npc, int32_t rate);
// The velocity at once along the direction (across the NPC's own y axis) at the speed, turning at one
// turn a second; the turn's result.
int32_t NPCSetVelocityTowards(world::StrategyBlock* npc, const shell::Vector3& direction, int32_t speed);
// The velocity toward the direction at the speed, changed by at most acceleration times the frame
// time, turning toward the way it moves; the turn's result.
int32_t NPCAccelerateTowards(world::StrategyBlock* npc, const shell::Vector3& direction, int32_t speed,
                             int32_t acceleration, int32_t turnRate);
// The mover of the NPC's kind: the Zharkrin, the Kurvanth and the kind-9 marine accelerate, every other
// kind sets its velocity.
int32_t NPCMoveTowards(world::StrategyBlock* npc, const shell::Vector3& direction, int32_t speed);

// ---- Shots (ammo is an AmmoTemplate id) ----

// The rounds of a burst that miss: along the gun's facing at the target's distance, scattered, ignoring
// both the shooter and the target.
void NPCFireAimedShot(world::StrategyBlock* shooter, world::StrategyBlock* target, const shell::Vector3& origin,
                      const shell::Matrix3& gunMatrix, int32_t ammo, int32_t rounds);
// Rounds along the direction (scattered when spread is nonzero) to the nearest hit.
void NPCFireShotInDirection(world::StrategyBlock* shooter, const shell::Vector3& origin,
                            const shell::Vector3& direction, int32_t ammo, int32_t rounds, int32_t spread);
// 1 when nothing but scenery or the target itself stands nearer than the target distance; otherwise
// the blocker takes the rounds and the result is 0.
int32_t NPCCheckLineOfFire(world::StrategyBlock* shooter, world::StrategyBlock* target,
                           const shell::Vector3& origin, const shell::Vector3& direction, int32_t ammo,
                           int32_t rounds, int32_t targetDistance);
// The speargun's ray: as NPCFireShotInDirection, the hit going to the speargun's impact with the 16.16
// multiplier.
void NPCFireHitscan(world::StrategyBlock* shooter, const shell::Vector3& origin, const shell::Vector3& direction,
                    int32_t ammo, int32_t multiplier, int32_t spread);

// ---- Angle limits (angles 0..4095; 0..2047 positive, the rest negative) ----

// 1 when the angle was left unchanged.
int32_t ClampAngleToLimits(int32_t& angle, int32_t max, int32_t min);
int32_t ClampEulerToLimits(shell::EulerAngles& euler, const shell::EulerAngles& max, const shell::EulerAngles& min);
// As ClampEulerToLimits, but an axis whose maximum and minimum are both -1 has no limit.
int32_t ClampEulerToOptionalLimits(shell::EulerAngles& euler, const shell::EulerAngles& max,
                                   const shell::EulerAngles& min);
int32_t IsAngleWithinLimits(int32_t angle, int32_t max, int32_t min);
int32_t IsEulerWithinLimits(const shell::EulerAngles& euler, const shell::EulerAngles& max,
                            const shell::EulerAngles& min);

// Pitch (about x) into out.x and yaw (about y) into out.y; out.z is left alone.
void VectorToPitchAndYaw(const shell::Vector3& vector, shell::EulerAngles& out);

// The display block's extents from a row of the extents table (rows outside 0..8 change nothing).
void SetNPCDisplayExtents(world::DisplayBlock* block, int32_t row, int32_t alternate);

// ---- Creating and restoring an NPC's body ----

// A dynamics block of the template at rest at the point, turned by the Euler angles (its orientation
// the transposed Euler matrix), given to the block; null (the block unchanged) when none is free.
world::DYNBLOCK* GiveNPCDynamicsBlock(world::StrategyBlock* block, int32_t templateNumber, const shell::Vector3& at,
                                      const shell::EulerAngles& angles);
// A loaded dynamics block image put in place of the block's, keeping this frame's contacts, and the
// containing module found again for its position.
void RestoreNPCDynamicsBlock(world::StrategyBlock* block, const world::DYNBLOCK& image);

}  // namespace kov::npc
