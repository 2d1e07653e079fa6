// What a network player sees of the game's state: the score table, the score and time lines, the name
// of the player watched while dead; the observer camera moving from player to player; the name of the
// player in view; and the local player's own body, as a mirror image or seen from outside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kov::world {
struct DisplayBlock;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::net {

struct NetGhostData;
struct PlayerBodyState;

// ---- The overlay ----

void DrawNetworkGameStatus();
void DrawNetworkScoreTable();
bool IsScoreLineShown();
// The table as the machine draws it, cell by cell: where, what and in which colour.
struct ScoreTableCell {
    int32_t x = 0;
    int32_t y = 0;
    std::string text;
    uint32_t colour = 0;
    bool vertical = false;
    bool centred = false;
};
std::vector<ScoreTableCell> ScoreTableCells();
// The time line's text ("" when there is no time limit).
std::string NetworkTimeLine();

// ---- The observer ----

// The DirectPlay id of the player watched, 0 none.
int32_t ObservedPlayerId();
bool ObserverCameraFollowsAnotherPlayer();
void CycleObservedPlayer();
// Watches the player of that id (0 stops watching).
void ObservePlayer(int32_t playerId);
void StopObservingPlayer();
void CheckObservedPlayer();
// While observing, the observed player's ghost moves the camera; any other ghost, or any ghost while
// not observing, leaves it alone.
void FollowObservedGhost(world::StrategyBlock* ghost);

// The console's ID_PLAYER: the name of the player whose ghost is nearest the screen's centre and in view.
void ID_PLAYER();

// ---- The player's own image ----

bool IsMirrorLevel();
void InitialisePlayersMirrorImage();
void DeallocatePlayersMirrorImage();
void DrawPlayersMirrorImage();
void DrawPlayersExternalImage();
// The mirror image's record while it exists, for tests.
const NetGhostData* PlayersMirrorImage();
// The image seen from outside while it exists, and the display block it was last drawn with, for tests.
const NetGhostData* PlayersExternalImage();
const world::DisplayBlock* PlayersExternalImageDisplay();
// The local player's body for the animation codes.
PlayerBodyState LocalPlayerBodyState();
// The code of the local player's body by its species.
int32_t LocalPlayerAnimationCode();

// Forgets the observer and frees the images, for tests.
void ResetScoreDisplay();

}  // namespace kov::net
