// What the frame's drawing asks of the player's weapons and body, and the player's input. Least forms
// until the weapons and the key configuration exist: the input reads a fixed key layout, and the
// services that would act write their names to the service call log.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// The weapon state machine and firing of the frame, after the frame's block list exists.
void UpdatePlayerWeapon();
// The player's reflection in a mirror level.
void DrawPlayersMirrorImage();
// The frame's requests of the status record from the keys: W/S or Up/Down forward and back, A/D
// strafe, Left/Right turn, Page Up/Page Down look, C crouch, Space jump, E operate, a Shift walks,
// Home centres the view, J the jetpack.
void ReadPlayerGameInput(world::StrategyBlock* block);
// Every request of the status record cleared but run, and the mouse bits of the status flags.
void ClearPlayerRequests(world::StrategyBlock* block);
// The operate key on what the player looks at; pressed is true on the frame the key went down.
void OperateObjectInView(bool pressed);

}  // namespace kov::player
