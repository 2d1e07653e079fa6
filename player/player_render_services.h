// What the renderer reads of the player's status: the flag that keeps the back buffer from being
// cleared before the scene. Least form until the status record carries it: the value its setter gave.
#pragma once

namespace kov::player {

// The no-clear flag of the player's status; false while there is no player.
bool PlayerStatusNoClearFlag();
void SetPlayerStatusNoClearFlag(bool on);

}  // namespace kov::player
