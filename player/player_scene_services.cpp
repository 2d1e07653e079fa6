#include "player/player_scene_services.h"

#include "frontend/menus.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/keys.h"
#include "shell/system.h"

namespace kov::player {

void UpdatePlayerWeapon() {
    shell::LogServiceCall("UpdatePlayerWeapon");
}

void DrawPlayersMirrorImage() {
    shell::LogServiceCall("DrawPlayersMirrorImage");
}

void ClearPlayerRequests(world::StrategyBlock*) {
    PlayerStatus& s = GetPlayerStatus();
    s.RequestFlags = kRequestRun;
    s.ExtraRequests = 0;
    s.StatusFlags &= ~(kPlayerMouseTurned | kPlayerMouseLooked);
    s.ForwardRequest = s.TurnRequest = s.LookRequest = s.StrafeRequest = 0;
}

void ReadPlayerGameInput(world::StrategyBlock* block) {
    ClearPlayerRequests(block);
    PlayerStatus& s = GetPlayerStatus();
    // Keys are read only while the in-game menu is closed.
    if (frontend::IsInGameMenuOpen()) return;
    // The console key opens and closes the text entry; while it is open the keys type, not move.
    if (shell::KeyPressedTable()[shell::KeyGrave] != 0) shell::ToggleTextEntry();
    if (shell::IsTextEntryActive()) return;
    const shell::KeyTable& down = shell::KeyDownTable();
    const shell::KeyTable& pressed = shell::KeyPressedTable();
    const auto held = [&down](int32_t key) { return down[static_cast<size_t>(key)] != 0; };
    const auto request = [&s](bool on, uint32_t bit) {
        if (on) s.RequestFlags |= bit;
    };
    request(held(shell::KeyW) || held(shell::KeyUp), kRequestForward);
    request(held(shell::KeyS) || held(shell::KeyDown), kRequestBack);
    request(held(shell::KeyLeft), kRequestTurnLeft);
    request(held(shell::KeyRight), kRequestTurnRight);
    request(held(shell::KeyPageUp), kRequestLookUp);
    request(held(shell::KeyPageDown), kRequestLookDown);
    request(held(shell::KeyA), kRequestStrafeLeft);
    request(held(shell::KeyD), kRequestStrafeRight);
    request(held(shell::KeyC), kRequestCrouch);
    request(held(shell::KeySpace), kRequestJump);
    request(held(shell::KeyE), kRequestOperate);
    request(pressed[shell::KeyE] != 0, kRequestOperatePressed);
    request(held(shell::KeyHome), kRequestCentreView);
    if (held(shell::KeyLeftShift) || held(shell::KeyRightShift)) s.RequestFlags &= ~kRequestRun;
    if (held(shell::KeyJ)) s.ExtraRequests |= kExtraJetpackThrust;
    const auto axis = [](bool positive, bool negative) {
        return positive == negative ? 0 : positive ? shell::kFixedOne : -shell::kFixedOne;
    };
    const uint32_t r = s.RequestFlags;
    s.ForwardRequest = axis(r & kRequestForward, r & kRequestBack);
    s.TurnRequest = axis(r & kRequestTurnRight, r & kRequestTurnLeft);
    s.LookRequest = axis(r & kRequestLookDown, r & kRequestLookUp);
    s.StrafeRequest = axis(r & kRequestStrafeRight, r & kRequestStrafeLeft);
}

void OperateObjectInView(bool pressed) {
    if (pressed) shell::LogServiceCall("OperateObjectInView");
}

}  // namespace kov::player
