#include "net/score_display.h"

#include <cstdio>
#include <strings.h>

#include "net/net_dynamics_services.h"
#include "net/net_ghosts.h"
#include "net/player_ghost_anim.h"
#include "player/marine_weapons.h"
#include "player/player_status.h"
#include "render/shape_pipeline.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

// A body of the local player that is drawn but never enters the strategy-block table.
struct PlayerImage {
    world::StrategyBlock block;
    world::DisplayBlock display;
    world::DYNBLOCK dynamics;
    NetGhostData ghost;
    bool made = false;
};

struct DisplayState {
    int32_t observedId = 0;
    int32_t observerKeyFrame = -2;  // the frame the observer key was last handled
    int32_t showScoresTimer = 0;
    PlayerImage mirror;
    PlayerImage external;
};

DisplayState& State() {
    static DisplayState state;
    return state;
}

int32_t GhostKindOfSpecies(int32_t species) {
    return species == world::kSpeciesZharkrin ? kGhostTypeZharkrin
           : species == world::kSpeciesVrask  ? kGhostTypeVrask
                                              : kGhostTypeMarine;
}

void FreeImage(PlayerImage& image) {
    if (!image.made) return;
    world::DestroyHModel(&image.ghost.model);
    StopNetGhostSounds(image.ghost);
    image.ghost = NetGhostData{};
    image.made = false;
}

// The record, model and fake blocks of the image for the local species.
void MakeImage(PlayerImage& image, int32_t species) {
    FreeImage(image);
    image.block = world::StrategyBlock{};
    image.display = world::DisplayBlock{};
    image.dynamics = world::DYNBLOCK{};
    image.block.Kind = static_cast<int32_t>(40);
    image.block.BehaviourData = &image.ghost;
    image.block.DynPtr = &image.dynamics;
    image.block.DisplayPtr = &image.display;
    image.display.SBptr = &image.block;
    image.ghost = NetGhostData{};
    image.ghost.ownerId = world::GameState().NetworkMode != world::kNetworkModeSinglePlayer ? LocalPlayerNetworkId() : 0;
    image.ghost.ghostKind = GhostKindOfSpecies(species);
    switch (image.ghost.ghostKind) {
        case kGhostTypeMarine: SetMarinePlayerModel(image.ghost, 0); break;
        case kGhostTypeZharkrin: SetZharkrinPlayerModel(image.ghost, 11); break;
        default: SetVraskPlayerModel(image.ghost, 0); break;
    }
    if (image.ghost.model.RootSection != nullptr) {
        image.display.ObHModel = &image.ghost.model;
        world::PROVEHMODEL(&image.ghost.model, &image.display);
    }
    image.made = true;
}

void DrawImage(PlayerImage& image) {
    world::StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return;
    const int32_t species = world::GameState().Species;
    if (!image.made || image.ghost.ghostKind != GhostKindOfSpecies(species)) MakeImage(image, species);
    NetGhostData& g = image.ghost;
    const player::PlayerStatus& status = player::GetPlayerStatus();
    const player::PlayerWeaponSlot* slot =
        status.CurrentSlot >= 0 && status.CurrentSlot < player::kMaxPlayerWeaponSlots ? &status.WeaponSlot[status.CurrentSlot]
                                                                                      : nullptr;
    const int32_t weapon = slot != nullptr ? slot->WeaponId : -1;
    const int32_t code = LocalPlayerAnimationCode();
    if (g.ghostKind == kGhostTypeMarine && weapon == 7) SetLocalMinigunSpin(g, player::GetMinigunSpinForNetwork());
    UpdatePlayerGhostWeaponAndAim(&image.block, status.ViewPitch, weapon);
    // The image stands where the player stands; no module look-up, it never enters the table.
    image.dynamics.PrevPosition = image.dynamics.Position;
    image.dynamics.Position = player->DynPtr->Position;
    image.dynamics.OrientEuler = player->DynPtr->OrientEuler;
    image.dynamics.OrientMat = player->DynPtr->OrientMat;
    SetPlayerGhostSequence(g, code, 0);
    SetZharkrinGhostCloak(g, (status.SpeciesFlags & player::kSpeciesCloaked) ? 1 : 0);
    image.display.ObWorld = image.dynamics.Position;
    image.display.ObMatrix = image.dynamics.OrientMat;
    image.display.ObAngles = image.dynamics.OrientEuler;
    if (g.model.RootSection == nullptr) return;
    image.display.ObHModel = &g.model;
    image.display.SBptr = nullptr;
    render::DrawDisplayBlockInCurrentView(&image.display);
    image.display.SBptr = &image.block;
    const bool firing = slot != nullptr && (slot->State == 1 || slot->State == 2);
    SetNetGhostMuzzleFlash(g, firing ? 1 : 0);
}

}  // namespace

// ---- The observer ----

int32_t ObservedPlayerId() {
    return State().observedId;
}

bool ObserverCameraFollowsAnotherPlayer() {
    return State().observedId != 0;
}

void ObservePlayer(int32_t playerId) {
    State().observedId = playerId;
    if (playerId == 0) return;
    // The camera leaves the local player's body and rests until the watched player's state moves it.
    if (world::StrategyBlock* player = player::PlayerStrategyBlock(); player != nullptr && player->DynPtr != nullptr)
        player->DynPtr->LinVelocity = player->DynPtr->LinImpulse = {};
}

void StopObservingPlayer() {
    State().observedId = 0;
}

void FollowObservedGhost(world::StrategyBlock* ghost) {
    const NetGhostData* g = GetNetGhostData(ghost);
    const int32_t observed = State().observedId;
    if (g == nullptr || observed == 0 || g->ownerId != observed || g->objectId != kPlayerGhostObjectId) return;
    if (g->ghostKind < kGhostTypeMarine || g->ghostKind > kGhostTypeVrask || ghost->DynPtr == nullptr) return;
    world::StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return;
    world::DYNBLOCK& camera = *player->DynPtr;
    camera.Position = camera.PrevPosition = ghost->DynPtr->Position;
    camera.OrientEuler = ghost->DynPtr->OrientEuler;
    shell::CreateEulerMatrix(camera.OrientEuler, camera.OrientMat);
    if (world::DisplayBlock* view = world::PlayerDisplayBlock()) {
        view->ObWorld = camera.Position;
        view->ObAngles = camera.OrientEuler;
        view->ObMatrix = camera.OrientMat;
    }
}

// ---- The player's own image ----

bool IsMirrorLevel() {
    const char* name = world::CurrentLevelName();
    if (name == nullptr) return false;
    for (const char* mirror : {"e3demo", "e3demosp", "derelict"})
        if (strcasecmp(name, mirror) == 0) return true;
    return false;
}

void InitialisePlayersMirrorImage() {
    shell::LogServiceCall("InitialisePlayersMirrorImage");
    // Made at every level start, restarts included: the last level's image goes first.
    MakeImage(State().mirror, world::GameState().Species);
}

void DeallocatePlayersMirrorImage() {
    shell::LogServiceCall("DeallocatePlayersMirrorImage");
    FreeImage(State().mirror);
    FreeImage(State().external);
}

void DrawPlayersMirrorImage() {
    DrawImage(State().mirror);
}

void DrawPlayersExternalImage() {
    DrawImage(State().external);
}

const NetGhostData* PlayersMirrorImage() {
    return State().mirror.made ? &State().mirror.ghost : nullptr;
}

PlayerBodyState LocalPlayerBodyState() {
    PlayerBodyState s;
    const player::PlayerStatus& status = player::GetPlayerStatus();
    s.alive = player::IsPlayerAlive();
    s.crouched = status.Crouched != 0;
    const world::StrategyBlock* block = player::PlayerStrategyBlock();
    if (block != nullptr && block->DynPtr != nullptr) {
        const world::DYNBLOCK& dyn = *block->DynPtr;
        s.inAir = !(dyn.DynFlags & world::kDynOnSurface);
        const bool moved = !(dyn.Position == dyn.PrevPosition);
        s.motion = !moved ? 0 : status.ForwardSpeed < 0 ? -1 : (status.ForwardSpeed > 0 || status.StrafeSpeed != 0) ? 1 : 0;
        s.upright = dyn.OrientMat.m22 >= 50001;
    }
    if (status.CurrentSlot >= 0 && status.CurrentSlot < player::kMaxPlayerWeaponSlots) {
        const player::PlayerWeaponSlot& slot = status.WeaponSlot[status.CurrentSlot];
        s.weapon = slot.WeaponId;
        s.fireState = slot.State;
    }
    s.idle = status.TauntTimer > 0;
    return s;
}

int32_t LocalPlayerAnimationCode() {
    const PlayerBodyState s = LocalPlayerBodyState();
    switch (world::GameState().Species) {
        case world::kSpeciesZharkrin: return GetZharkrinPlayerCode(s);
        case world::kSpeciesVrask: return GetVraskPlayerCode(s);
        default: return GetMarinePlayerCode(s);
    }
}

void ResetScoreDisplay() {
    DeallocatePlayersMirrorImage();
    State().observedId = 0;
    State().observerKeyFrame = -2;
    State().showScoresTimer = 0;
}

}  // namespace kov::net
