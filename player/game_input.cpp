/*
 * Turns one frame of keyboard, mouse and joystick state into the player's requests: signed
 * strengths for moving, turning, looking and strafing, plus flag bits for everything else.
 * ReadPlayerGameInput first clears the requests, then lets keys, mouse and joystick write in that
 * order into the one shared PlayerStatus; flags accumulate, while a later device usually replaces
 * an earlier strength. Some keys act at once instead of leaving a request, such as those for
 * taunts, chat and the menu. The rest of the code carries out the operate action on the object
 * nearest the centre of view and answers small queries about volumes and keys.
 */
#include "player/game_input.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "net/object_messages.h"
#include "objects/decal_placement.h"
#include "player/hud_gadgets.h"
#include "player/inventory.h"
#include "player/key_config.h"
#include "player/message_log.h"
#include "npc/sentinel_bot.h"
#include "player/player_movement.h"
#include "player/targeting.h"
#include "player/zharkrin_hud.h"
#include "render/cameras.h"
#include "render/frame_render.h"
#include "shell/core/trig_tables.h"
#include "shell/game_console.h"
#include "shell/input_devices.h"
#include "shell/keys.h"
#include "shell/system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

constexpr int32_t kOne = shell::kFixedOne;

// Reach of the operate action, in view space.
constexpr int32_t kOperateDepth = 3000;
// Both side limits are tighter than the axis distance below: the farthest corner inside them gives
// 999² + 999² = 1996002, still under 2000000. That constant therefore serves as a starting value
// any object in reach can beat.
constexpr int32_t kOperateSide = 1000;
constexpr int64_t kOperateAxisDistance = 2000000;

// For products of a sensitivity and a device reading, formed in 64 bits: a plain narrowing could
// wrap a large one round to the opposite direction.
int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Limits a request to the strength a held key gives, in either direction.
int32_t ClampToOne(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kOne, kOne));
}

// The species' two tables against the frame's key tables. A binding of 255 is unbound: the key tables
// have that entry, but nothing may ever fire from it.
class Bindings {
public:
    // The spans only view the tables, so these must outlive the object; it is made afresh for each
    // read of the input.
    Bindings(std::span<const uint8_t, kKeyBindingTableSize> primary,
             std::span<const uint8_t, kKeyBindingTableSize> secondary)
        : primary_(primary), secondary_(secondary) {}

    bool Held(int32_t function) const { return Fires(function, shell::KeyDownTable()); }
    bool Pressed(int32_t function) const { return Fires(function, shell::KeyPressedTable()); }

private:
    // The function number indexes both tables unchecked, so it must lie below
    // kKeyBindingTableSize. Either binding is enough to fire.
    bool Fires(int32_t function, const shell::KeyTable& table) const {
        const size_t i = static_cast<size_t>(function);
        return KeySet(primary_[i], table) || KeySet(secondary_[i], table);
    }
    static bool KeySet(uint8_t code, const shell::KeyTable& table) { return code != kKeyUnbound && table[code] != 0; }

    std::span<const uint8_t, kKeyBindingTableSize> primary_;
    std::span<const uint8_t, kKeyBindingTableSize> secondary_;
};

// The common keys have a single binding each, the same for every species, and count only on a
// fresh press.
bool CommonKeyPressed(size_t index) {
    const uint8_t code = CommonKeyTable()[index];
    return code != kKeyUnbound && shell::KeyPressedTable()[code] != 0;
}

// Stores slot + 1, so that slot 0 becomes 1 and differs from the zero of an empty field. The old
// field is masked out first; without that, two requests in one frame would merge their bits into a
// third slot.
void RequestSlot(PlayerStatus& status, int32_t slot) {
    status.RequestFlags = (status.RequestFlags & ~kRequestSlotMask) |
                          ((static_cast<uint32_t>(slot + 1) << kRequestSlotShift) & kRequestSlotMask);
}

void StepZharkrinZoom(int32_t step) {
    int32_t& level = GetZharkrinZoom().Level;
    level = std::clamp(level + step, 0, kMaxZharkrinZoomLevel);
}

// Movement keys, 0..6, 10, 4, 11..13, in the order their requests may overwrite each other.
void ReadMovementKeys(const Bindings& keys, PlayerStatus& s) {
    if (keys.Held(kKeyForward)) {
        s.ForwardRequest = kOne;
        s.RequestFlags |= kRequestForward;
    }
    // With both keys of a pair held, the one tested second decides the strength, here -kOne, but
    // both flag bits stay set. Turning and strafing follow the same pattern.
    if (keys.Held(kKeyBack)) {
        s.ForwardRequest = -kOne;
        s.RequestFlags |= kRequestBack;
    }
    if (keys.Held(kKeyTurnLeft)) {
        s.TurnRequest = -kOne;
        s.RequestFlags |= kRequestTurnLeft;
    }
    if (keys.Held(kKeyTurnRight)) {
        s.TurnRequest = kOne;
        s.RequestFlags |= kRequestTurnRight;
    }
    if (keys.Held(kKeyStrafeLeft)) {
        s.StrafeRequest = -kOne;
        s.RequestFlags |= kRequestStrafeLeft;
    }
    if (keys.Held(kKeyStrafeRight)) {
        s.StrafeRequest = kOne;
        s.RequestFlags |= kRequestStrafeRight;
    }
    // Running is the default that ClearPlayerRequests sets, so the walk key works by taking the
    // bit away.
    if (keys.Held(kKeyWalk)) s.RequestFlags &= ~kRequestRun;
    if (keys.Held(kKeyStrafeModifier)) s.RequestFlags |= kRequestStrafeModifier;
    if (keys.Held(kKeyCrouch)) s.RequestFlags |= kRequestCrouch;
    if (keys.Held(kKeyJump)) s.RequestFlags |= kRequestJump;
    // One key feeds two bits: this one lasts as long as the key is held, the next marks only a
    // fresh press.
    if (keys.Held(kKeyOperate)) s.RequestFlags |= kRequestOperate;
    if (keys.Pressed(kKeyOperate)) s.RequestFlags |= kRequestOperatePressed;
}

// Also serves any species that ReadPlayerGameInput does not name. Actions that must happen once
// per press, such as the flare, test Pressed; those on Held, such as the taunt and the scores, are
// called again in every frame the key stays down.
void ReadMarineKeys(const Bindings& keys, PlayerStatus& s) {
    if (keys.Held(kMarineKeySpecies)) s.RequestFlags |= kRequestSpeciesKey;
    if (keys.Pressed(kMarineKeyFlare)) ThrowFlare();
    if (keys.Held(kMarineKeyJetpack)) s.ExtraRequests |= kExtraJetpackThrust;
    if (keys.Held(kMarineKeyTaunt)) StartPlayerTaunt();
    if (keys.Pressed(kMarineKeyMessageHistory)) ShowMessageHistoryEntry();
    if (keys.Pressed(kMarineKeySay)) BeginSayCommandEntry();
    if (keys.Pressed(kMarineKeySaySpecies)) BeginSaySpeciesCommandEntry();
    if (keys.Held(kMarineKeyScores)) shell::ShowFragTable();
    if (keys.Pressed(kMarineKeyReload)) s.ExtraRequests |= kExtraReload;
}

void ReadZharkrinKeys(const Bindings& keys, PlayerStatus& s) {
    if (keys.Held(kZharkrinKeySpecies)) s.RequestFlags |= kRequestSpeciesKey;
    if (keys.Pressed(kZharkrinKeyVisionMode)) s.RequestFlags |= kRequestZharkrinVisionMode;
    if (keys.Pressed(kZharkrinKeyZoomIn)) StepZharkrinZoom(1);
    if (keys.Pressed(kZharkrinKeyZoomOut)) StepZharkrinZoom(-1);
    // Called every frame, with or without a zoom key, and after both steps so that it works from
    // this frame's level.
    AdjustZharkrinZoom();
    if (keys.Pressed(kZharkrinKeyGrapplingHook)) s.RequestFlags |= kRequestGrapplingHook;
    if (keys.Held(kZharkrinKeyRecallDisc)) RecallDisc();
    if (keys.Held(kZharkrinKeyTaunt)) StartPlayerTaunt();
    if (keys.Pressed(kZharkrinKeyMessageHistory)) ShowMessageHistoryEntry();
    if (keys.Pressed(kZharkrinKeySay)) BeginSayCommandEntry();
    if (keys.Pressed(kZharkrinKeySaySpecies)) BeginSaySpeciesCommandEntry();
    if (keys.Held(kZharkrinKeyScores)) shell::ShowFragTable();
}

void ReadVraskKeys(const Bindings& keys, PlayerStatus& s) {
    if (keys.Held(kVraskKeySpecies)) s.RequestFlags |= kRequestSpeciesKey;
    if (keys.Held(kVraskKeyTaunt)) StartPlayerTaunt();
    if (keys.Pressed(kVraskKeyMessageHistory)) ShowMessageHistoryEntry();
    if (keys.Pressed(kVraskKeySay)) BeginSayCommandEntry();
    if (keys.Pressed(kVraskKeySaySpecies)) BeginSaySpeciesCommandEntry();
    if (keys.Held(kVraskKeyScores)) shell::ShowFragTable();
}

// Fire, look, centre, weapon steps, then the slot keys: a later slot key of the frame wins.
void ReadActionKeys(const Bindings& keys, PlayerStatus& s) {
    if (keys.Held(kKeyPrimaryFire)) s.RequestFlags |= kRequestPrimaryFire;
    // Look down is not read while look up is held.
    if (keys.Held(kKeyLookUp)) {
        s.LookRequest = -kOne;
        s.RequestFlags |= kRequestLookUp;
    } else if (keys.Held(kKeyLookDown)) {
        s.LookRequest = kOne;
        s.RequestFlags |= kRequestLookDown;
    }
    if (keys.Held(kKeyCentreView)) s.RequestFlags |= kRequestCentreView;
    if (keys.Held(kKeyNextWeapon)) s.RequestFlags |= kRequestNextWeapon;
    if (keys.Held(kKeyPreviousWeapon)) s.RequestFlags |= kRequestPreviousWeapon;
    // A slot number from a loaded game is not trusted to fit the request bits.
    if (keys.Pressed(kKeyLastWeapon) && s.PreviousSlot != s.CurrentSlot && s.PreviousSlot >= 0 &&
        s.PreviousSlot < kMaxPlayerWeaponSlots)
        RequestSlot(s, s.PreviousSlot);
    if (keys.Held(kKeySecondaryFire)) s.RequestFlags |= kRequestSecondaryFire;
    // Common keys 0 to 9 ask for slots 0 to 9. They come after the last-weapon key, so a number
    // pressed in the same frame overrides it; with 2 and 5 together, slot 5 remains.
    for (int32_t slot = 0; slot < 10; ++slot)
        if (CommonKeyPressed(static_cast<size_t>(slot))) RequestSlot(s, slot);
}

// An axis that has not moved writes nothing, which leaves the keys' request standing. One that has
// moved replaces the strength but only adds to the flags.
void ReadMouse(PlayerStatus& s) {
    if (!shell::MouseExists()) return;
    const MouseSettings settings = CurrentMouseSettings();
    const int64_t dx = shell::Mouse().velocityX;
    int64_t dy = shell::Mouse().velocityY;
    if (dx != 0) {
        const int64_t amount = static_cast<int64_t>(settings.MouseXSensitivity) * dx;
        if (settings.MouseXTurns) {
            s.RequestFlags |= dx < 0 ? kRequestTurnLeft : kRequestTurnRight;
            // Marks the turn as coming from an analogue device rather than a key; the joystick
            // sets the same bit. ClearPlayerRequests drops it at the next read.
            s.StatusFlags |= kPlayerMouseTurned;
            // Unclamped, a fast flick turns faster than the keys; the strafe modifier keeps it to a strafe.
            s.TurnRequest = (s.RequestFlags & kRequestStrafeModifier) ? ClampToOne(amount) : Saturate(amount);
        } else {
            s.RequestFlags |= dx < 0 ? kRequestStrafeLeft : kRequestStrafeRight;
            s.StrafeRequest = ClampToOne(amount);
        }
    }
    if (dy != 0) {
        if (settings.MouseYMoves) {
            s.RequestFlags |= dy < 0 ? kRequestForward : kRequestBack;
            // Negative dy means forward while a forward request is positive, hence the minus:
            // sensitivity 300 and dy -20 give +6000.
            s.ForwardRequest = ClampToOne(-static_cast<int64_t>(settings.MouseYSensitivity) * dy);
        } else {
            // Flipped before the flag and the strength are derived, so the two cannot disagree
            // about the direction.
            if (settings.MouseInvertY) dy = -dy;
            s.RequestFlags |= dy < 0 ? kRequestLookUp : kRequestLookDown;
            s.StatusFlags |= kPlayerMouseLooked;
            s.LookRequest = Saturate(static_cast<int64_t>(settings.MouseYSensitivity) * dy);
        }
    }
}

// Readings run from 0 to 65535 with the centre at 32768, and are capped before the signed
// arithmetic. Doubling the offset from the centre gives about -65536 to 65536: y = 0 makes v =
// 65536, y = 65535 makes v = -65534.
void ReadJoystickAxes(PlayerStatus& s, const JoystickSettings& j, const platform::JoystickState& state) {
    const int32_t x = static_cast<int32_t>(std::min<uint32_t>(state.axes[0], 65535));
    const int32_t y = static_cast<int32_t>(std::min<uint32_t>(state.axes[1], 65535));
    int32_t v = (32768 - y) * 2;
    const int32_t h = 2 * x - 65536;
    if (j.JoyYMoves) {
        if (j.JoyInvertY) v = -v;
        // Inside the dead zone nothing is written, so a stick at rest does not cancel the keys or
        // the mouse. Outside it the whole value counts, without subtracting the zone.
        if (v > kJoystickDeadZone) {
            s.RequestFlags |= kRequestForward;
            s.ForwardRequest = v;
        } else if (v < -kJoystickDeadZone) {
            s.RequestFlags |= kRequestBack;
            s.ForwardRequest = v;
        }
    } else {
        // Looking has the opposite sign to moving: positive is down. Without inversion y = 0
        // therefore turns from 65536 into -65536 and looks up; with inversion it stays positive
        // and looks down.
        if (!j.JoyInvertY) v = -v;
        if (v > kJoystickDeadZone || v < -kJoystickDeadZone) {
            s.RequestFlags |= v > 0 ? kRequestLookDown : kRequestLookUp;
            s.LookRequest = v;
            s.StatusFlags |= kPlayerMouseLooked;
        }
    }
    if (h > kJoystickDeadZone || h < -kJoystickDeadZone) {
        if (j.JoyXTurns) {
            s.RequestFlags |= h > 0 ? kRequestTurnRight : kRequestTurnLeft;
            s.TurnRequest = h;
            s.StatusFlags |= kPlayerMouseTurned;
        } else {
            s.RequestFlags |= h > 0 ? kRequestStrafeRight : kRequestStrafeLeft;
            s.StrafeRequest = h;
        }
    }
    // Read after the x axis, so a rudder outside its dead zone replaces the turn that axis asked
    // for.
    if (j.JoyRudderEnabled) {
        const int32_t r = 2 * static_cast<int32_t>(std::min<uint32_t>(state.axes[3], 65535)) - 65536;
        if (r > kJoystickDeadZone || r < -kJoystickDeadZone) {
            s.TurnRequest = r;
            s.StatusFlags |= kPlayerMouseTurned;
            s.RequestFlags |= r > 0 ? kRequestTurnRight : kRequestTurnLeft;
            // The rudder still writes a turn here; the modifier bit is what makes it count as a
            // strafe.
            if (!j.JoyRudderTurns) s.RequestFlags |= kRequestStrafeModifier;
        }
    }
}

// The direction comes in hundredths of a degree, clockwise from straight ahead. The cosine gives
// the forward or up part and the sine the part to the right, so a diagonal asks for both.
void ReadJoystickHat(PlayerStatus& s, const JoystickSettings& j, uint32_t direction) {
    if (direction >= 36000) return;  // centred
    // Scales a full circle of 36000 to the 4096 steps of the trig tables: 9000, to the right,
    // becomes 1024, a quarter turn. The largest product, 35999 * 4096, still fits 32 bits.
    const size_t angle = static_cast<size_t>(direction * 4096u / 36000u) & 4095u;
    int32_t c = shell::CosineTable[angle];
    const int32_t sn = shell::SineTable[angle];
    if (j.JoyHatInvert) c = -c;
    if (j.JoyHatMoves) {
        if (c != 0) {
            s.RequestFlags |= c > 0 ? kRequestForward : kRequestBack;
            s.ForwardRequest = c;
        }
    } else if (c != 0) {
        s.RequestFlags |= c > 0 ? kRequestLookUp : kRequestLookDown;
        // Up is a negative look, so the cosine is subtracted. This adds to the look already
        // requested, whereas the other hat branches replace what they find.
        s.LookRequest -= c;
    }
    if (sn == 0) return;
    if (j.JoyHatXTurns) {
        s.RequestFlags |= sn > 0 ? kRequestTurnRight : kRequestTurnLeft;
        s.StatusFlags |= kPlayerMouseTurned;
        s.TurnRequest = sn;
    } else {
        s.RequestFlags |= sn > 0 ? kRequestStrafeRight : kRequestStrafeLeft;
        s.StrafeRequest = sn;
    }
}

// These two axes have no dead zone: any reading other than 32768 makes a request, scaled by its
// own sensitivity. With sensitivity 2, a reading of 33768 gives u = 1000 and a turn of 2000.
void ReadJoystickUV(PlayerStatus& s, const JoystickSettings& j, const platform::JoystickState& state) {
    const int32_t u = static_cast<int32_t>(std::min<uint32_t>(state.axes[4], 65535)) - 32768;
    int32_t v = static_cast<int32_t>(std::min<uint32_t>(state.axes[5], 65535)) - 32768;
    if (j.JoyUVInvert) v = -v;
    if (u != 0) {
        s.RequestFlags |= u > 0 ? kRequestTurnRight : kRequestTurnLeft;
        s.StatusFlags |= kPlayerMouseTurned;
        s.TurnRequest = Saturate(static_cast<int64_t>(j.JoyUSensitivity) * u);
    }
    if (v != 0) {
        s.RequestFlags |= v > 0 ? kRequestLookDown : kRequestLookUp;
        s.StatusFlags |= kPlayerMouseLooked;
        s.LookRequest = Saturate(static_cast<int64_t>(j.JoyVSensitivity) * v);
    }
}

// The order decides who wins: the hat comes after the main axes, and the optional U and V axes
// last, where they replace any earlier turn or look.
void ReadJoystick(PlayerStatus& s) {
    if (!shell::JoystickActive()) return;
    const JoystickSettings j = CurrentJoystickSettings();
    const platform::JoystickState& state = shell::JoystickPosition();
    ReadJoystickAxes(s, j, state);
    ReadJoystickHat(s, j, state.pov);
    if (j.JoyUVLook) ReadJoystickUV(s, j, state);
}

}  // namespace

// While decal placement is on, the placement keys take the place of the species' and action keys: next
// and previous weapon cycle the kind, look up and down grow and shrink it, centre view spins it, the two
// fire keys place and undo, and F5 to F9 step the variant, flip the side, randomise and save.
void ReadDecalPlacementKeys(const Bindings& keys) {
    const LineOfFire& aim = PlayerLineOfFire();
    // The aim is handed over before the keys are applied, so placing uses this frame's target.
    // Without a hit the object is passed as null.
    objects::SetDecalPlacementAim(aim.Point, aim.Normal, aim.Hit ? aim.Object : nullptr);
    const shell::KeyTable& pressed = shell::KeyPressedTable();
    objects::DecalPlacementKeys placement;
    placement.nextKind = keys.Pressed(kKeyNextWeapon);
    placement.previousKind = keys.Pressed(kKeyPreviousWeapon);
    placement.grow = keys.Held(kKeyLookUp);
    placement.shrink = keys.Held(kKeyLookDown);
    placement.spin = keys.Held(kKeyCentreView);
    placement.place = keys.Pressed(kKeyPrimaryFire);
    placement.undo = keys.Pressed(kKeySecondaryFire);
    // The function keys are read straight from the key table, so changed bindings do not move
    // them. Stepping and placing need a fresh press, while growing, shrinking and spinning go on
    // as long as their key is held.
    placement.nextVariant = pressed[shell::KeyF5] != 0;
    placement.previousVariant = pressed[shell::KeyF6] != 0;
    placement.toggleBackSide = pressed[shell::KeyF7] != 0;
    placement.randomise = pressed[shell::KeyF8] != 0;
    placement.save = pressed[shell::KeyF9] != 0;
    objects::ApplyDecalPlacementKeys(placement);
}

// Must run before any reader, since the readers mostly set bits and never reset a strength left by
// the last frame. The argument is not used: there is one player status.
void ClearPlayerRequests(world::StrategyBlock*) {
    PlayerStatus& status = GetPlayerStatus();
    status.ForwardRequest = 0;
    status.TurnRequest = 0;
    status.LookRequest = 0;
    status.StrafeRequest = 0;
    status.ExtraRequests = 0;
    // Only the two device marks are dropped, as StatusFlags also carries state that lasts beyond
    // the frame. RequestFlags, by contrast, is overwritten whole, which also empties the slot
    // field.
    status.StatusFlags &= ~(kPlayerMouseTurned | kPlayerMouseLooked);
    status.RequestFlags = kRequestRun;
}

void ReadPlayerGameInput(world::StrategyBlock* block) {
    ClearPlayerRequests(block);
    PlayerStatus& s = GetPlayerStatus();
    const int32_t species = world::GameState().Species;
    // The tables are looked up on each call, so a change of species takes effect with the next
    // read.
    const Bindings keys(LivePrimaryKeyTable(species), LiveSecondaryKeyTable(species));

    // While text is being typed or the menu is open, letters must not move the player, so every
    // bound key is skipped.
    if (shell::IsTextEntryInactive() && !world::IsInGameMenuOpen()) {
        // The free camera's own keys, by key rather than by binding.
        const shell::KeyTable& down = shell::KeyDownTable();
        // W wins over S and D over A, but the two pairs are independent, so the camera can move
        // diagonally.
        if (down[shell::KeyW]) {
            render::MoveFreeCamera(shell::KeyW);
        } else if (down[shell::KeyS]) {
            render::MoveFreeCamera(shell::KeyS);
        }
        if (down[shell::KeyD]) {
            render::MoveFreeCamera(shell::KeyD);
        } else if (down[shell::KeyA]) {
            render::MoveFreeCamera(shell::KeyA);
        }
        ReadMovementKeys(keys, s);
        // Tested before the check for a living player, so decals can also be placed while dead.
        // Movement has been read already and stays available during placement.
        if (objects::DecalPlacementKeysActive()) {
            ReadDecalPlacementKeys(keys);
        } else if (IsPlayerAlive()) {
            switch (species) {
                case world::kSpeciesZharkrin: ReadZharkrinKeys(keys, s); break;
                case world::kSpeciesVrask: ReadVraskKeys(keys, s); break;
                default: ReadMarineKeys(keys, s); break;
            }
        }
        if (CommonKeyPressed(kCommonKeyMenu)) world::OpenInGameMenu();
        // Not tied to being alive: a dead player's fire and weapon keys still become requests.
        if (!objects::DecalPlacementKeysActive()) ReadActionKeys(keys, s);
    }
    // The devices follow the keys because the strafe modifier must already be in the flags when
    // the mouse decides how to limit a turn. They are read even when the keyboard is skipped.
    ReadMouse(s);
    ReadJoystick(s);
    // The console key also closes the entry it opened.
    if (shell::KeyPressedTable()[shell::KeyGrave] != 0) shell::ToggleTextEntry();
}

// The flag matters for sentinels alone; the other kinds listed can be operated whatever it says.
bool IsOperableObjectType(const world::StrategyBlock* block, bool includeSentinels) {
    if (block == nullptr) return false;
    using world::BehaviourKind;
    switch (static_cast<BehaviourKind>(block->Kind)) {
        case BehaviourKind::BinarySwitch:
        case BehaviourKind::AutoGun:
        case BehaviourKind::UsableObject:
        case BehaviourKind::LinkSwitch: return true;
        case BehaviourKind::SentinelBot: return includeSentinels;
        default: return false;
    }
}

// Picks one object from the blocks drawn on screen, checks that nothing stands between it and the
// player, and then acts by its kind. As only a fresh press gets past the first test, sentinels are
// always among the candidates below.
void OperateObjectInView(bool includeSentinels) {
    // Held without a fresh press: the object was operated on the frame the key went down.
    if (!includeSentinels) return;
    world::DisplayBlock* chosen = nullptr;
    int64_t nearest = kOperateAxisDistance;
    const std::span<world::DisplayBlock* const> drawn = render::OnScreenBlockList();
    // Runs from the last block to the first; the decrement inside the test keeps the unsigned
    // index valid and skips an empty list.
    for (size_t i = drawn.size(); i-- > 0;) {
        world::DisplayBlock* display = drawn[i];
        if (display == nullptr || !IsOperableObjectType(display->SBptr, includeSentinels)) continue;
        const shell::Vector3& v = display->ObViewPosition;
        // The object must be in front of the view and inside the reach box. Widening before
        // std::abs matters, because the lowest 32-bit value has no positive counterpart.
        if (v.z <= 0 || v.z >= kOperateDepth || std::abs(static_cast<int64_t>(v.x)) >= kOperateSide ||
            std::abs(static_cast<int64_t>(v.y)) >= kOperateSide)
            continue;
        // Compares squared distance from the line of sight and ignores depth: an object at (100,
        // 0, 2900) scores 10000 and beats a closer one at (200, 0, 500) with 40000. On a tie the
        // first one met stays.
        const int64_t axis = static_cast<int64_t>(v.x) * v.x + static_cast<int64_t>(v.y) * v.y;
        if (axis < nearest) {
            nearest = axis;
            chosen = display;
        }
    }
    // Sight is tested for the chosen object alone. If that one is hidden nothing is operated, even
    // when another candidate would be visible.
    if (chosen == nullptr) return;
    // The player must be in sight from the object: no switching through a wall.
    if (!world::IsObjectVisibleFromPointIgnoring(world::PlayerDisplayBlock(), chosen, chosen->ObWorld)) return;
    world::StrategyBlock* block = chosen->SBptr;
    using world::BehaviourKind;
    switch (static_cast<BehaviourKind>(block->Kind)) {
        case BehaviourKind::BinarySwitch:
        case BehaviourKind::LinkSwitch:
            // In a network game the request is also sent as a message; the local request below is
            // made in either case.
            if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer)
                net::AddNetMsg_LOSRequestBinarySwitch(block);
            world::RequestBehaviourState(block, 1, nullptr);
            break;
        case BehaviourKind::AutoGun: world::RequestBehaviourState(block, 1, nullptr); break;
        // The next frame is skipped once.
        case BehaviourKind::UsableObject: world::GameState().FrameSkip = 2; break;
        case BehaviourKind::SentinelBot: ToggleSentinelOwnership(block); break;
        default: break;
    }
}

// The list is positional, with each axis giving its maximum before its minimum. The limits are
// offsets from the module's position, which is how IsAnyObjectInVolume reads them.
VolumeBox VolumeBoxOfModule(const world::Module& module) {
    return {module.Position, module.MaxX, module.MinX, module.MaxY, module.MinY, module.MaxZ, module.MinZ};
}

// Stops at the first object found. The limits themselves lie outside: with origin 1000, low -200
// and high 200, positions 801 to 1199 count. The sums are made in 64 bits so that a box near the
// edge of the range cannot wrap.
bool IsAnyObjectInVolume(const VolumeBox& box) {
    const auto inside = [](int32_t at, int32_t origin, int32_t low, int32_t high) {
        const int64_t a = at;
        return a > static_cast<int64_t>(origin) + low && a < static_cast<int64_t>(origin) + high;
    };
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        const world::StrategyBlock* block = table.entries[i];
        // A block without dynamics has no position to test here, so it never counts.
        if (block->DynPtr == nullptr) continue;
        const shell::Vector3& p = block->DynPtr->Position;
        if (inside(p.x, box.Position.x, box.MinX, box.MaxX) && inside(p.y, box.Position.y, box.MinY, box.MaxY) &&
            inside(p.z, box.Position.z, box.MinZ, box.MaxZ))
            return true;
    }
    return false;
}

// Looks at raw keys, whatever they are bound to, and at fresh presses, so a key merely held down
// from earlier does not answer.
bool IsAnyKeyPressed() {
    for (uint8_t pressed : shell::KeyPressedTable())
        if (pressed) return true;
    return false;
}

}  // namespace kov::player
