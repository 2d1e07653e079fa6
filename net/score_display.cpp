/*
 * Draws the network game's overlay, runs the observer camera and draws a second body of the local
 * player. The score table is first built as a list of placed texts from the settings and player
 * slots, then painted, so building it draws nothing. The observer is one remembered player id:
 * cycling sets it, a check clears it once that player is dead or gone, and the watched ghost moves
 * the local player's own blocks as the camera. The two body images and the observer id share one
 * static state, and an image is rebuilt when the local species changes.
 */
#include "net/score_display.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <strings.h>

#include "net/game_types.h"
#include "net/net_game_settings.h"
#include "net/net_messages.h"
#include "net/net_ghosts.h"
#include "net/network_game.h"
#include "net/player_ghost_anim.h"
#include "net/session.h"
#include "player/hud.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "render/screen_primitives.h"
#include "shell/core/language.h"
#include "player/game_input.h"
#include "player/marine_weapons.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "render/shape_pipeline.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/line_of_sight.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

// A body of the local player that is drawn but never enters the strategy-block table.
struct PlayerImage {
    // MakeImage points these members at one another by address, so an image must stay where it is:
    // a copied or moved one would still refer to the old ghost, dynamics and display block.
    world::StrategyBlock block;
    world::DisplayBlock display;
    world::DYNBLOCK dynamics;
    NetGhostData ghost;
    bool made = false;
};

struct DisplayState {
    int32_t observedId = 0;
    // Starting at -2 lets a press in frame 0 count: 0 - (-2) is 2, more than the one frame that
    // CycleObservedPlayer takes for a held key.
    int32_t observerKeyFrame = -2;  // the frame the observer key was last handled
    PlayerImage mirror;
    PlayerImage external;
};

DisplayState& State() {
    static DisplayState state;
    return state;
}

// Species other than Zharkrin and Vrask fall back to marine, as they do in
// LocalPlayerAnimationCode, so model and animation code agree.
int32_t GhostKindOfSpecies(int32_t species) {
    return species == world::kSpeciesZharkrin ? kGhostTypeZharkrin
           : species == world::kSpeciesVrask  ? kGhostTypeVrask
                                              : kGhostTypeMarine;
}

void FreeImage(PlayerImage& image) {
    if (!image.made) return;
    // The model and the sounds are released through the ghost record, so both calls come before
    // the record is overwritten with a fresh one.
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
    // Resetting the record keeps its address, so BehaviourData above stays right; owner, kind and
    // model must be filled in after this line.
    image.ghost = NetGhostData{};
    image.ghost.ownerId = world::GameState().NetworkMode != world::kNetworkModeSinglePlayer ? static_cast<int32_t>(LocalNetPlayerId()) : 0;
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
    // Set even when no root section was found, so DrawImage keeps updating this image instead of
    // making it anew at every call.
    image.made = true;
}

// Poses the image with the functions that serve network ghosts, fed from the local player's
// status, then draws it where the player stands.
void DrawImage(PlayerImage& image) {
    world::StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return;
    const int32_t species = world::GameState().Species;
    // Covers a draw before the first MakeImage as well as a species change.
    if (!image.made || image.ghost.ghostKind != GhostKindOfSpecies(species)) MakeImage(image, species);
    NetGhostData& g = image.ghost;
    const player::PlayerStatus& status = player::GetPlayerStatus();
    // An invalid current slot gives a null pointer, which becomes weapon -1 and no muzzle flash
    // below.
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
    // The strategy block is unhooked for the length of the draw call, so the renderer finds none
    // behind this display block, and is hooked up again right after.
    image.display.SBptr = nullptr;
    render::DrawDisplayBlockInCurrentView(&image.display);
    image.display.SBptr = &image.block;
    const bool firing = slot != nullptr && (slot->State == 1 || slot->State == 2);
    SetNetGhostMuzzleFlash(g, firing ? 1 : 0);
}

}  // namespace

// ---- The overlay ----

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kObservedNameColour = 0xFF0000FFu;
constexpr int32_t kColumnHeadFoot = 150;
constexpr int32_t kFirstRow = 160;
constexpr int32_t kRowStep = 20;
constexpr int32_t kFirstKillColumn = 120;
constexpr int32_t kColumnStep = 20;
// The species glyphs of the small font: marine, Zharkrin, Vrask.
constexpr char kSpeciesGlyph[3] = {static_cast<char>(177), static_cast<char>(178), static_cast<char>(176)};

std::string Text(int id) {
    const char* t = shell::GetTextString(id);
    return t != nullptr ? t : "";
}

std::string Number(int32_t n) {
    return std::to_string(n);
}

bool GameOver() {
    return GetNetGameSettings().netState == kNetStateGameOver;
}

}  // namespace

// A nonzero score shows the line whatever the settings, and so does game type 2. Otherwise it
// depends on whether kills can score: type 4 needs a nonzero NPC value, while the rest need a base
// kill value and, if species values are in use without the skill factor, at least one nonzero
// species value.
bool IsScoreLineShown() {
    const NetGameSettings& s = GetNetGameSettings();
    if (GetLocalPlayerScore() != 0) return true;
    if (s.gameType == 2) return true;
    if (s.gameType == 4) return s.npcKillValue[0] != 0 || s.npcKillValue[1] != 0 || s.npcKillValue[2] != 0;
    if (s.baseKillValue == 0) return false;
    return s.useSpeciesKillValues == 0 || s.useSkillFactor != 0 || s.killValueBySpecies[0] != 0 ||
           s.killValueBySpecies[1] != 0 || s.killValueBySpecies[2] != 0;
}

std::vector<ScoreTableCell> ScoreTableCells() {
    std::vector<ScoreTableCell> cells;
    const NetGameSettings& s = GetNetGameSettings();
    const NetGameData& d = GetNetGameData();
    std::vector<int32_t> occupied;
    // Slot id 0 marks a free place. The slots found here give both the columns and the rows, in
    // slot order and not by score.
    for (int32_t i = 0; i < kNetMaxPlayers; ++i)
        if (d.players[static_cast<size_t>(i)].id != 0) occupied.push_back(i);
    const bool coop = s.gameType == 4;
    // Column heads, written upwards from their foot.
    int32_t x = kFirstKillColumn;
    for (int32_t slot : occupied) {
        cells.push_back({x, kColumnHeadFoot, d.players[static_cast<size_t>(slot)].name, kWhite, true, false});
        x += kColumnStep;
    }
    // The totals stand 30 past the last kill column rather than 20. With three players the kill
    // columns are at 120, 140 and 160, x has reached 180, and the first total goes to 190.
    x += 30 - kColumnStep;
    const int32_t firstTotalColumn = x;
    // With three players the cooperative game puts its three NPC columns and their score at 190,
    // 220, 250 and 280; the other games put score and points conceded at 190 and 220.
    if (coop) {
        for (int id : {643, 644, 645}) {
            cells.push_back({x, kColumnHeadFoot, Text(id), kWhite, true, false});
            x += 30;
        }
        cells.push_back({x, kColumnHeadFoot, Text(637), kWhite, true, false});
    } else {
        cells.push_back({x, kColumnHeadFoot, Text(638), kWhite, true, false});
        cells.push_back({x + 30, kColumnHeadFoot, Text(639), kWhite, true, false});
        x += 30;
    }
    // In both branches x now stands on the last column, not past it; the team table measures its
    // distance from here.
    const int32_t lastColumn = x;
    // One row a player: name, species, kills against each player, then the totals.
    int32_t y = kFirstRow;
    for (int32_t row : occupied) {
        const NetPlayerSlot& p = d.players[static_cast<size_t>(row)];
        cells.push_back({50, y, p.name, kWhite, false, true});
        // The species is clamped because it indexes a three-character array; a value outside 0 to
        // 2 shows the nearest glyph.
        cells.push_back({100, y, std::string(1, kSpeciesGlyph[std::clamp(p.species, 0, 2)]), kWhite, false, false});
        int32_t cx = kFirstKillColumn;
        for (int32_t column : occupied) {
            // The diagonal, where a player meets himself, is red; kills of others are green.
            cells.push_back({cx, y, Number(p.kills[static_cast<size_t>(column)]), row == column ? kRed : kGreen, false, false});
            cx += kColumnStep;
        }
        cx = firstTotalColumn;
        if (coop) {
            for (int32_t k : p.npcKills) {
                cells.push_back({cx, y, Number(k), kGreen, false, false});
                cx += 30;
            }
            cells.push_back({cx, y, Number(NpcKillScore(p)), kGreen, false, false});
        } else {
            cells.push_back({cx, y, Number(p.score), kGreen, false, false});
            cells.push_back({cx + 30, y, Number(p.pointsConceded), kRed, false, false});
        }
        y += kRowStep;
    }
    if (coop) {
        cells.push_back({50, y, Text(643), kWhite, false, true});
        int32_t cx = kFirstKillColumn;
        for (int32_t column : occupied) {
            cells.push_back({cx, y, Number(d.players[static_cast<size_t>(column)].otherDeaths), kRed, false, false});
            cx += kColumnStep;
        }
        y += kRowStep;
    }
    // y is the first free row here. Outside the cooperative game two players leave it at 200, so
    // 220 is raised to 240; five leave it at 260 and the line goes to 280.
    if (s.lives != 0 && (s.gameType == 0 || s.gameType == 1 || coop)) {
        cells.push_back({render::ScreenWidth() / 2, std::max(y + kRowStep, 240),
                         Text(641) + ": " + Number(GetLivesRemaining()), kWhite, false, true});
    }
    if (s.gameType == 1) {
        const int32_t tx = lastColumn + 50;
        // The text ids and the scores are parallel lists: row 0 pairs text 533 with species score
        // 2, then 531 with 0 and 532 with 1. Reorder them together.
        const int ids[3] = {533, 531, 532};
        const int32_t teams[3] = {d.speciesScores[2], d.speciesScores[0], d.speciesScores[1]};
        cells.push_back({tx + 100, kColumnHeadFoot, Text(642), kWhite, false, false});
        for (int i = 0; i < 3; ++i) {
            cells.push_back({tx, kFirstRow + i * kRowStep, Text(ids[i]), kWhite, false, false});
            cells.push_back({tx + 100, kFirstRow + i * kRowStep, Number(teams[i]), kGreen, false, false});
        }
    }
    const int32_t bottom = render::ScreenHeight() - 20;
    // A finished game takes precedence over the local player's death. The host's prompt waits
    // until tagTimer has run out, the same condition under which DrawNetworkScoreTable accepts a
    // key to restart.
    if (GameOver()) {
        if (world::GameState().NetworkMode == world::kNetworkModeHost) {
            if (d.tagTimer <= 0) cells.push_back({render::ScreenWidth() / 2, bottom, Text(688), kWhite, false, true});
        } else {
            cells.push_back({render::ScreenWidth() / 2, bottom, Text(689), kWhite, false, true});
        }
    } else if (!player::IsPlayerAlive()) {
        cells.push_back({render::ScreenWidth() / 2, bottom, Text(CanPlayerRespawn() ? 1352 : 1353), kWhite, false, true});
    }
    return cells;
}

// Call it at most once a frame: besides painting, it counts down the table's timer and, on the
// host, may restart the finished game. The cells are built after that, so they show the state
// following a restart.
void DrawNetworkScoreTable() {
    if (GameOver()) render::DrawScreenTint(1 << 14, 0);
    else player::SetFragTableTimer(std::max(0, player::FragTableTimer() - shell::RealFrameTime()));
    // Once the restart delay has run out, any key of the host's player starts the ended game again.
    if (GameOver() && world::GameState().NetworkMode == world::kNetworkModeHost && GetNetGameData().tagTimer <= 0 &&
        player::IsAnyKeyPressed())
        RestartFinishedNetworkGame();
    for (const ScoreTableCell& c : ScoreTableCells()) {
        if (c.vertical) render::DrawSmallFontStringVertical(c.text.c_str(), c.x, c.y, c.colour);
        else if (c.centred) render::DrawSmallFontStringCentred(c.text.c_str(), c.x, c.y, c.colour);
        else render::DrawSmallFontString(c.text.c_str(), c.x, c.y, c.colour);
    }
}

// The limit is in minutes and the game time in 16.16 seconds. With a limit of 90 and 65 seconds
// played, 5400 - 65 leaves 5335, written as 01:28:55; past the limit it stays at 00:00:00.
std::string NetworkTimeLine() {
    const NetGameSettings& s = GetNetGameSettings();
    if (s.timeLimit < 1) return "";
    const int64_t played = GetNetGameData().gameTime >> 16;
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(s.timeLimit) * 60 - played);
    char line[96];
    std::snprintf(line, sizeof line, "%s : %02d:%02d:%02d", Text(640).c_str(), static_cast<int>(left / 3600),
                  static_cast<int>(left / 60 % 60), static_cast<int>(left % 60));
    return line;
}

void DrawNetworkGameStatus() {
    // The table comes first, then the watched player's name, then the table again for a dead
    // player who watches nobody. The branches exclude one another, so the table's timer is counted
    // down at most once here.
    const DisplayState& st = State();
    if (player::FragTableTimer() > 0 || GameOver()) {
        DrawNetworkScoreTable();
    } else if (st.observedId != 0) {
        const int32_t slot = FindPlayerSlot(static_cast<uint32_t>(st.observedId));
        if (slot >= 0)
            render::DrawSmallFontStringCentred(GetNetGameData().players[static_cast<size_t>(slot)].name,
                                               render::ScreenWidth() / 2, render::ScreenHeight() / 2,
                                               kObservedNameColour);
    } else if (!player::IsPlayerAlive()) {
        DrawNetworkScoreTable();
    }
    const int32_t score = GetLocalPlayerScore();
    if (score != 0 || IsScoreLineShown()) {
        char line[96];
        std::snprintf(line, sizeof line, "%s : %d", Text(637).c_str(), score);
        render::DrawSmallFontString(line, 5, 0, kWhite);
    }
    if (const std::string time = NetworkTimeLine(); !time.empty()) render::DrawSmallFontString(time.c_str(), 5, 20, kWhite);
}

// ---- The observer ----

void CycleObservedPlayer() {
    DisplayState& st = State();
    const int32_t frame = shell::FrameCount();
    // Calls in the same or the next frame count as one held key. Calls in frames 100, 101 and 102
    // act once, at 100; one in 104 is two frames later and acts again. A frame counter that has
    // gone back to a lower value starts a new press.
    const bool held = frame - st.observerKeyFrame <= 1 && frame >= st.observerKeyFrame;
    st.observerKeyFrame = frame;
    if (held) return;
    const NetGameData& d = GetNetGameData();
    const int32_t current = st.observedId != 0 ? FindPlayerSlot(static_cast<uint32_t>(st.observedId)) : -1;
    const int32_t local = FindLocalPlayerSlot();
    for (int32_t step = 1; step <= kNetMaxPlayers; ++step) {
        // With nobody watched, current is -1 and step 1 gives slot 0. Otherwise the search starts
        // after the current slot, wraps round and ends on that slot itself, so the sole other
        // living player stays watched.
        const int32_t slot = ((current < 0 ? -1 : current) + step + kNetMaxPlayers) % kNetMaxPlayers;
        const NetPlayerSlot& p = d.players[static_cast<size_t>(slot)];
        if (p.id == 0 || slot == local || !(p.flags & kSlotAlive)) continue;
        ObservePlayer(static_cast<int32_t>(p.id));
        return;
    }
    StopObservingPlayer();
}

// Ends the watch when the player has left or died; the next press of the observer key then
// searches from slot 0.
void CheckObservedPlayer() {
    const int32_t observed = State().observedId;
    if (observed == 0) return;
    const int32_t slot = FindPlayerSlot(static_cast<uint32_t>(observed));
    if (slot < 0 || !(GetNetGameData().players[static_cast<size_t>(slot)].flags & kSlotAlive)) StopObservingPlayer();
}

void ID_PLAYER() {
    shell::LogServiceCall("ID_PLAYER");
    // The candidates are the blocks on screen, not the ghosts of the whole level.
    const std::span<world::DisplayBlock* const> drawn = render::OnScreenBlockList();
    const render::VDB* vdb = render::ActiveVDB();
    if (vdb == nullptr) return;
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    const int64_t halfWidth = render::ScreenWidth() / 2, halfHeight = render::ScreenHeight() / 2;
    const NetGhostData* nearest = nullptr;
    int64_t best = 0;
    for (world::DisplayBlock* block : drawn) {
        const NetGhostData* g = block != nullptr ? GetNetGhostData(block->SBptr) : nullptr;
        if (g == nullptr || g->ghostKind < kGhostTypeMarine || g->ghostKind > kGhostTypeVrask) continue;
        shell::Vector3 view;
        player::GetTargetingPointOfObject(block, view);
        // Points at or behind the camera plane are dropped first, which also keeps the divisions
        // below from dividing by zero.
        if (view.z <= 0) continue;
        // x and y are offsets from the screen's centre, so the limits are half the width and
        // height. The product is made in 64 bits before dividing.
        const int64_t x = static_cast<int64_t>(view.x) * vdb->ProjectionScaleX / view.z;
        const int64_t y = static_cast<int64_t>(view.y) * vdb->ProjectionScaleY / view.z;
        if (x < -halfWidth || x > halfWidth || y < -halfHeight || y > halfHeight) continue;
        const int64_t distance = x * x + y * y;
        // Distance is compared before the line of sight is tested, so farther candidates cost no
        // test. On a tie the earlier block stays.
        if (nearest != nullptr && distance >= best) continue;
        if (!world::IsObjectVisibleFromPointIgnoring(block, player, vdb->CameraPosition)) continue;
        // Recorded after the sight test, so a hidden ghost near the centre cannot displace a
        // visible one farther out.
        nearest = g;
        best = distance;
    }
    if (nearest == nullptr) return;
    const int32_t slot = FindPlayerSlot(static_cast<uint32_t>(nearest->ownerId));
    if (slot >= 0) FormatNetText(696, GetNetGameData().players[static_cast<size_t>(slot)].name, nullptr);
}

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

// Copies the watched ghost's place and facing into the local player's own dynamics block, which
// serves as the camera. Owner id and object id must both match, so a ghost of the same owner with
// another object id is passed over.
void FollowObservedGhost(world::StrategyBlock* ghost) {
    const NetGhostData* g = GetNetGhostData(ghost);
    const int32_t observed = State().observedId;
    if (g == nullptr || observed == 0 || g->ownerId != observed || g->objectId != kPlayerGhostObjectId) return;
    if (g->ghostKind < kGhostTypeMarine || g->ghostKind > kGhostTypeVrask || ghost->DynPtr == nullptr) return;
    world::StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return;
    world::DYNBLOCK& camera = *player->DynPtr;
    // Previous and present position are made equal, so the camera's jump does not read as
    // movement: LocalPlayerBodyState then finds no motion.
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
    // Frees the external image as well, which DrawImage makes anew at its next draw.
    FreeImage(State().mirror);
    FreeImage(State().external);
}

void DrawPlayersMirrorImage() {
    DrawImage(State().mirror);
}

void DrawPlayersExternalImage() {
    DrawImage(State().external);
}

const NetGhostData* PlayersExternalImage() {
    return State().external.made ? &State().external.ghost : nullptr;
}

const world::DisplayBlock* PlayersExternalImageDisplay() {
    return State().external.made ? &State().external.display : nullptr;
}

const NetGhostData* PlayersMirrorImage() {
    return State().mirror.made ? &State().mirror.ghost : nullptr;
}

// Fields without a source keep the defaults of PlayerBodyState: motion, air and upright without a
// dynamics block, weapon and fire state without a valid slot.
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
        // Motion needs a changed position as well as speed, so pushing against a wall without
        // advancing gives 0. Backward speed gives -1 even while strafing, forward speed or
        // strafing alone gives 1, and being moved without own speed gives 0.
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
    // Back at -2, the next press counts as a new one in whatever frame it comes.
    State().observerKeyFrame = -2;
}

}  // namespace kov::net
