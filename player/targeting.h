// Targeting: where the player's shot goes (a direction through the HUD's aim point and the first thing
// that ray meets), what the HUD locks on to, where on a body to aim, and the intercept direction of a
// projectile against a moving target.
#pragma once

#include <cstdint>

#include "player/player_status.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

struct PlayerWeaponSlot;
struct WeaponTemplate;

// The last line of fire. Point is a world position only when Hit is set; a miss keeps the far point
// along the view, which no caller may place, aim or launch at.
struct LineOfFire {
    bool Hit = false;
    int32_t Distance = 0;
    world::DisplayBlock* Object = nullptr;
    world::HModelSection* Section = nullptr;
    shell::Vector3 Normal;
    shell::Vector3 Point;
};

// How far ahead along the view a miss's far point lies: the forward axis (16.16) times 128.
inline constexpr int32_t kFarPointScale = 128;
// Candidates at this distance from the player or farther are never locked.
inline constexpr int32_t kAutoTargetRange = 1000000;
inline constexpr int32_t kMaxAutoTargetCandidates = 100;

// The HUD's aim point on screen, 16.16 pixels.
shell::Vector3 CrosshairPosition();
void SetCrosshairPosition(int32_t x, int32_t y);

// The shot direction through the aim point, in view space (z 1.0 before normalising) and in the world.
void CalculatePlayerShotDirection(const WeaponTemplate* weapon, PlayerWeaponSlot* slot);
const shell::Vector3& PlayerShotDirectionView();
const shell::Vector3& PlayerShotDirection();
// Casts the shot and keeps what it met; with the Zharkrin's speargun or shoulder cannon also the three
// sight beams.
void UpdatePlayerLineOfFire(const WeaponTemplate* weapon, PlayerWeaponSlot* slot);
const LineOfFire& PlayerLineOfFire();

// 1 and the unit direction to fire at speed s to meet a target moving at v; 0 when it cannot be met.
int32_t CalculateInterceptDirection(const shell::Vector3& shooter, const shell::Vector3& target,
                                    const shell::Vector3& velocity, int32_t speed, shell::Vector3& out);

// Once a frame from the HUD: the weapon's tracking rate and the projectile speed to lead by (0 none).
void UpdateAutoTarget(int32_t rate, int32_t projectileSpeed);
world::DisplayBlock* FindAutoTarget();
bool IsValidAutoTarget(const world::StrategyBlock* block);
world::DisplayBlock* AutoTarget();
world::DisplayBlock* PreviousAutoTarget();
// x and y of the marker, 16.16 pixels.
shell::Vector2D& AutoTargetScreen();
int32_t AutoTargetLocked();
// The HUD's resets: the sight back to a point (16.16) without a lock; no target this or last frame.
void CentreAutoTarget(int32_t centreX, int32_t centreY);
void ForgetAutoTargets();

// The view-space aim point of a display block.
void GetTargetingPointOfObject(const world::DisplayBlock* block, shell::Vector3& out);
// World aim points: a model's "chest" section (else its root), the player's chest or, dead, the camera.
void GetTargetingPointOfDisplayBlock(const world::DisplayBlock* block, shell::Vector3& out);
void GetTargetingPointOfSB(const world::StrategyBlock* block, shell::Vector3& out);

// Forgets every result, for tests.
void ResetTargeting();

}  // namespace kov::player
