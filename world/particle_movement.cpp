/*
 * Moves a particle for one frame along a straight ray, stops it at the nearest gathered polygon
 * and turns what is left of its velocity along that surface. MoveParticleWithCollision drives the
 * whole sequence: gather, pick the nearest hit, report it, move, slide, and lastly affect the
 * movers. GatherParticlePolygons fills a list shared with other collision code, so its contents
 * must be used before anything else gathers. Damage reaches blocks by two routes, through the
 * polygon that was hit and through the boxes of the last step's movers.
 */
#include "world/particle_movement.h"

#include <algorithm>

#include "net/net_game_settings.h"
#include "net/session.h"
#include "net/net_ghosts.h"
#include "npc/vrask_npc.h"
#include "objects/particles.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/collision_gather.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::world {
namespace {

using shell::MultiplyFixed;
using shell::Vector3;

// A particle moving less than this in a frame stays put; a moving one stops this short of what it hits.
constexpr int32_t kParticleStandoff = 10;
constexpr int32_t kFlameDamageMultiplier = 163;
constexpr int32_t kBurnTime = 20 * shell::kFixedOne;
// Bit of StrategyBlock::DamageFlags: on fire.
constexpr uint32_t kDamageOnFire = 0x1;

bool InNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

bool IsKind(const StrategyBlock* block, BehaviourKind kind) {
    return block->Kind == static_cast<int32_t>(kind);
}

// A ghost without data reads as type 0.
int32_t GhostTypeOf(const StrategyBlock* block) {
    const auto* ghost = static_cast<const net::NetGhostData*>(block->BehaviourData);
    return ghost != nullptr ? ghost->ghostKind : 0;
}

// In a network game of team play with the flame setting on, a kind-13 flame spares the team.
bool SparedByTeamFlames(const StrategyBlock* block) {
    if (!InNetworkGame()) return false;
    const net::NetGameSettings& settings = net::GetNetGameSettings();
    // Game types 1 and 4 are the ones that spare anybody. Type 1 spares marines; type 4 spares
    // marines and Zharkrin.
    if (settings.flameSetting == 0 || (settings.gameType != 1 && settings.gameType != 4)) return false;
    const bool typeFour = settings.gameType == 4;
    // Other players are judged by their ghost's type and the local player by the species in the
    // game state; a block that is neither is not spared.
    if (IsKind(block, BehaviourKind::NetGhost)) {
        const int32_t type = GhostTypeOf(block);
        return type == net::kGhostTypeMarine || (type == net::kGhostTypeZharkrin && typeFour);
    }
    if (IsPlayerBlock(block)) {
        const int32_t species = world::GameState().Species;
        return species == world::kSpeciesMarine || (species == world::kSpeciesZharkrin && typeFour);
    }
    return false;
}

void Burn(StrategyBlock* block, int32_t kind) {
    // Apart from the player, a block burns only while it is near and has a hierarchical model.
    if (!IsPlayerBlock(block) && (block->DisplayPtr == nullptr || block->DisplayPtr->ObHModel == nullptr)) return;
    if (kind == kParticleFlame && SparedByTeamFlames(block)) return;
    // Whoever lit the fire is recorded before the damage is dealt, so the record is already in
    // place if that damage has consequences. Kind 13 credits the local player for a Vrask; the
    // other flames store 0.
    if (InNetworkGame()) {
        if (IsPlayerBlock(block)) player::SetPlayerIgniter(0);
        if (IsKind(block, BehaviourKind::VraskNPC))
            npc::SetVraskIgniter(block, kind == kParticleFlame ? net::LocalNetPlayerId() : 0);
    }
    if (IsKind(block, BehaviourKind::NetGhost)) {
        if (kind == kParticleFlame) {
            // A ghost's hits are just counted here, and no damage is dealt to it directly. Flames
            // of kinds 18 and 38 leave a ghost untouched.
            if (auto* ghost = static_cast<net::NetGhostData*>(block->BehaviourData)) ++ghost->pendingFireDamage;
            block->DamageFlags |= kDamageOnFire;
        }
    } else {
        const int32_t difficulty = world::GameState().Difficulty;
        player::CauseDamageToObject(block, &player::AmmunitionDamageProfile(3, difficulty), kFlameDamageMultiplier,
                                    nullptr);
        block->DamageFlags |= kDamageOnFire;
    }
    // Each new contact sets the timer back to its full length rather than adding to it.
    if (IsPlayerBlock(block)) player::GetPlayerStatus().BurnTimer = kBurnTime;
}

void AffectMover(StrategyBlock* block, const objects::Particle& particle) {
    const int32_t difficulty = world::GameState().Difficulty;
    switch (particle.ParticleID) {
        case kParticleBlood:
            // Blood hurts just the player and marine NPCs. The damage is scaled by the frame time,
            // so the total over a stay in it does not depend on the frame rate.
            if (IsPlayerBlock(block) || IsKind(block, BehaviourKind::MarineNPC))
                player::CauseDamageToObject(block, &player::AmmunitionDamageProfile(26, difficulty), shell::FrameTime(),
                                            nullptr);
            break;
        case kParticleFlame:
        case kParticleFlameKind18:
        case kParticleFlameKind38:
            Burn(block, particle.ParticleID);
            break;
        case kParticleKind30:
            if (IsKind(block, BehaviourKind::NetGhost)) {
                // As with flames, a ghost has the hit counted in its data, while other blocks take
                // the damage at once.
                if (auto* ghost = static_cast<net::NetGhostData*>(block->BehaviourData)) ++ghost->pendingDamage;
            } else {
                player::CauseDamageToObject(block, &player::AmmunitionDamageProfile(64, difficulty), shell::kFixedOne,
                                            &particle.Velocity);
            }
            break;
        case kParticleKind34:
            player::CauseDamageToObject(block, &player::AmmunitionDamageProfile(-1, difficulty), particle.Parameter,
                                        &particle.Velocity);
            break;
        default:
            break;
    }
}

// The moving blocks whose boxes the path from one point to the other crosses.
void AffectMoversOnPath(const objects::Particle& particle, const Vector3& from, const Vector3& to) {
    // The test uses the box around the path, not the line itself, so a diagonal path can also
    // affect a mover standing beside it.
    const Vector3 lo{std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)};
    const Vector3 hi{std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)};
    for (int32_t i = NumDynamicsMovers() - 1; i >= 0; --i) {
        StrategyBlock* block = DynamicsMover(i);
        // The movers are those of the last step; one destroyed since is no longer in use.
        if (block == nullptr || block->InUse == 0 || block->DynPtr == nullptr || block->DisplayPtr == nullptr) continue;
        const Vector3& max = block->DynPtr->BoxCorners[kBoxMaxCorner];
        const Vector3& min = block->DynPtr->BoxCorners[kBoxMinCorner];
        // The comparisons are strict, so boxes that merely touch do not overlap: a path from x 100
        // to 180 misses a mover whose box starts at 180.
        const bool overlaps = hi.x > min.x && lo.x < max.x && hi.y > min.y && lo.y < max.y && hi.z > min.z &&
                              lo.z < max.z;
        if (overlaps) AffectMover(block, particle);
    }
}

}  // namespace

void GatherParticlePolygons(const objects::Particle& particle, const Vector3& step) {
    CollisionBox box{{particle.Position.x - kParticleStandoff, particle.Position.y - kParticleStandoff,
                      particle.Position.z - kParticleStandoff},
                     {particle.Position.x + kParticleStandoff, particle.Position.y + kParticleStandoff,
                      particle.Position.z + kParticleStandoff}};
    (step.x > 0 ? box.max.x : box.min.x) += step.x;
    (step.y > 0 ? box.max.y : box.min.y) += step.y;
    (step.z > 0 ? box.max.z : box.min.z) += step.z;
    GatherPolygonsInBox(box);
}

int32_t MoveParticleWithCollision(objects::Particle* particle, Vector3* normalOut, int32_t* moduleIndex) {
    if (particle == nullptr) return 0;
    const int32_t frameTime = shell::FrameTime();
    const Vector3 step = Scaled(particle->Velocity, frameTime);
    int32_t length = shell::Magnitude(step);
    // Such a particle also leaves both outputs as they were and affects no movers.
    if (length < kParticleStandoff) return 0;

    // Taken from the velocity rather than the step, whose components have already been scaled by
    // the frame time and rounded.
    Vector3 direction = particle->Velocity;
    shell::Normalise(direction);
    // Kinds 0 to 2 search for polygons only while bit 0 of the switch is set; the other kinds
    // search regardless.
    const bool searches = particle->ParticleID > 2 || particle->ParticleID < 0 || (objects::ParticleCollisionSwitch() & 1);
    if (searches) {
        GatherParticlePolygons(*particle, step);
    } else {
        // The list still holds whatever was gathered last, so without the reset the particle would
        // be tested against polygons from somewhere else.
        GatheredPolygons().Reset();
    }

    // Only the nearest polygon counts, so a particle deals its damage once, to what it really hit.
    const GatheredPolygonList& list = GatheredPolygons();
    const CollisionPolygon* nearest = nullptr;
    for (int32_t i = 0; i < list.count; ++i) {
        // The current length goes in as the reach of the ray and is replaced by the distance of a
        // hit, so each later polygon has to beat the nearest so far. A negative result is a miss.
        const int32_t d = RayHitsPolygon(particle->Position, direction, list.polygons[i], length);
        if (d < 0) continue;
        nearest = &list.polygons[i];
        length = d;
    }

    int32_t result = 0;
    Vector3 normal;
    if (nearest != nullptr) {
        normal = nearest->Normal;
        if (normalOut != nullptr) *normalOut = normal;
        const DisplayBlock* source = nearest->Source;
        // A display block owned by a module is landscape; one without an owner, or a polygon with
        // no source at all, counts as an object.
        if (source != nullptr && source->ObOwnerModule != nullptr) {
            result = 1;
            int32_t index = source->ObOwnerModule->Index;
            // A door module reports landscape, but no module a decal could stay on.
            if (source->SBptr != nullptr && source->ObMorphCtrl != nullptr) index = -1;
            if (moduleIndex != nullptr) *moduleIndex = index;
        } else {
            if (moduleIndex != nullptr) *moduleIndex = -1;
            StrategyBlock* hit = source != nullptr ? source->SBptr : nullptr;
            if (hit != nullptr && particle->ParticleID == kParticleKind30) {
                player::CauseDamageToObject(hit, &player::AmmunitionDamageProfile(64, world::GameState().Difficulty),
                                            shell::kFixedOne, &particle->Velocity);
            } else if (hit != nullptr && particle->ParticleID == kParticleKind34) {
                player::CauseDamageToObject(hit, &player::AmmunitionDamageProfile(-1, world::GameState().Difficulty),
                                            shell::kFixedOne, &particle->Velocity);
            }
        }
    }

    // Kept before the move, as the movers are tested along the whole path travelled.
    const Vector3 from = particle->Position;
    // A hit at distance 150 moves the particle 140. One at 10 or less leaves it in place, where a
    // negative travel would push it backwards.
    if (length > kParticleStandoff) {
        const int32_t travel = length - kParticleStandoff;
        shell::AddVector(Scaled(direction, travel), particle->Position);
    }

    if (nearest != nullptr) {
        Vector3& v = particle->Velocity;
        const int32_t along = shell::DotProduct(normal, v);
        // Measured before the part along the normal is removed, so the slide speed does not depend
        // on the angle: a particle arriving at 3000 slides on at about 1500, however steeply it
        // struck.
        const int32_t speed = shell::Magnitude(v);
        RemoveAlong(v, normal, along);
        // A head-on hit can leave nothing after the removal. The particle then stays stopped, and
        // a zero vector is not normalised.
        if (v.x != 0 || v.y != 0 || v.z != 0) {
            shell::Normalise(v);
            const int32_t half = speed / 2;
            v = Scaled(v, half);
        }
    }

    // Runs after the slide, so kinds 30 and 34 pass the new velocity to the movers, while an
    // object struck by polygon was given the incoming one.
    AffectMoversOnPath(*particle, from, particle->Position);
    return result;
}

}  // namespace kov::world
