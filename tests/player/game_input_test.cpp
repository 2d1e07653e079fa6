// The player's input: keys through the species' tables into the requests, the mouse and joystick, the
// immediate actions and the text entry and menu that stop the keys.
#include "player/game_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/menus.h"
#include "frontend/user_profiles.h"
#include "player/hud.h"
#include "player/key_config.h"
#include "player/player_status.h"
#include "player/zharkrin_hud.h"
#include "render/cameras.h"
#include "shell/core/call_log.h"
#include "shell/shell_test_seam.h"
#include "tests/shell/window_test_support.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

// One in 16.16 fixed point, which is a full request: a held key asks for plus or minus this much,
// and the clamped mouse and strafe requests stop at it. An unclamped mouse turn may go past it.
constexpr int32_t kOne = 65536;

// Two ways lead into the reader. Most tests write the key tables by hand and call it directly; the
// mouse, joystick and scan-code tests start the scripted system and run Frame first, so that the
// movement comes in as it does in play. Either way the results are read from the one shared player
// status.
class GameInputTest : public test::ScriptedWindowTest {
protected:
    GameInputTest() {
        frontend::SetDefaultProfileSettings(nullptr);
        ResetKeyConfig();
        GetPlayerStatus() = PlayerStatus{};
        // A cleared status is a dead player, and the taunt, the message history and the like do
        // nothing for the dead, so the bit has to be set again after the reset.
        GetPlayerStatus().StatusFlags |= kPlayerAlive;
        GetZharkrinZoom() = ZharkrinZoom{};
        world::CloseInGameMenu();
        render::ResetCameras();
        world::GameState().Species = world::kSpeciesMarine;
        // Calls left in the log by earlier work are dropped here, so a test that looks for a call,
        // or for none, sees its own.
        shell::TakeServiceCalls();
        shell::EnableServiceCallLog(true);
    }
    // The status, zoom, species, menu and key tables are global to the process; without this a
    // later test would start with the keys or the species of this one.
    ~GameInputTest() override {
        frontend::ResetUserProfiles();
        world::CloseInGameMenu();
        GetPlayerStatus() = PlayerStatus{};
        GetZharkrinZoom() = ZharkrinZoom{};
        world::GameState().Species = world::kSpeciesMarine;
        shell::ResetKeyTables();
        shell::EnableServiceCallLog(false);
    }

    // One frame with only these keys in their state.
    static const PlayerStatus& ReadWith(std::initializer_list<std::pair<int32_t, bool>> keys) {
        // Clearing first is what makes the list complete: a key given to the previous call is up
        // again unless it is listed here too.
        shell::ResetKeyTables();
        // A listed key is held in either case; the bool adds the just-pressed state. Passing false
        // thus stands for a key that went down in an earlier frame.
        for (const auto& [code, pressed] : keys) shell::SetKeyStateForTesting(code, true, pressed);
        ReadPlayerGameInput(nullptr);
        // This is a reference to the live status, not a snapshot: the next read changes what an
        // earlier result shows, so check one result before asking for another.
        return GetPlayerStatus();
    }
    // Taking the calls empties the log, so one frame can be asked about one name; a second
    // question would find nothing left.
    static bool Called(const char* name) {
        const std::vector<std::string> calls = shell::TakeServiceCalls();
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
};

// One key read alone and all that it may change. The fields are compared for equality, so a key
// that sets one bit too many fails as surely as one that sets none.
struct KeyRow {
    int32_t species;
    int32_t code;
    bool pressed;  // just pressed as well as held
    uint32_t flags;
    int32_t forward, turn, look, strafe;
    uint32_t extra;
};

constexpr int32_t M = world::kSpeciesMarine, Z = world::kSpeciesZharkrin, V = world::kSpeciesVrask;
// Run is requested with no key down at all, and the walk key takes it away. That is why it stands
// in the expected flags of nearly every row and is missing from the Left Shift one.
constexpr uint32_t R = kRequestRun;

// The same key may mean different things by species: "/" is the species key for the Marine, the
// vision mode for the Zharkrin when pressed, and two requests at once for the Vrask.
TEST_F(GameInputTest, EachDefaultKeyMakesItsRequest) {
    // Signs in the four amounts: forward and right are positive, back and left negative, and for
    // the look down is positive and up negative.
    const KeyRow rows[] = {
        {M, shell::KeyUp, false, R | kRequestForward, kOne, 0, 0, 0, 0},
        {M, shell::KeyDown, false, R | kRequestBack, -kOne, 0, 0, 0, 0},
        {M, shell::KeyNumpad4, false, R | kRequestTurnLeft, 0, -kOne, 0, 0, 0},
        {M, shell::KeyNumpad6, false, R | kRequestTurnRight, 0, kOne, 0, 0, 0},
        {M, shell::KeyRightAlt, false, R | kRequestStrafeModifier, 0, 0, 0, 0, 0},
        {M, shell::KeyLeft, false, R | kRequestStrafeLeft, 0, 0, 0, -kOne, 0},
        {M, shell::KeyRight, false, R | kRequestStrafeRight, 0, 0, 0, kOne, 0},
        {M, shell::KeyQ, false, R | kRequestLookUp, 0, 0, -kOne, 0, 0},
        {M, shell::KeyZ, false, R | kRequestLookDown, 0, 0, kOne, 0, 0},
        {M, shell::KeyA, false, R | kRequestCentreView, 0, 0, 0, 0, 0},
        {M, shell::KeyLeftShift, false, 0, 0, 0, 0, 0, 0},  // walk: run cleared
        {M, shell::KeyRightCtrl, false, R | kRequestCrouch, 0, 0, 0, 0, 0},
        {M, shell::KeyRightShift, false, R | kRequestJump, 0, 0, 0, 0, 0},
        {M, shell::KeySpace, false, R | kRequestOperate, 0, 0, 0, 0, 0},
        {M, shell::KeySpace, true, R | kRequestOperate | kRequestOperatePressed, 0, 0, 0, 0, 0},
        {M, shell::KeyMouseLeft, false, R | kRequestPrimaryFire, 0, 0, 0, 0, 0},
        {M, shell::KeyMouseRight, false, R | kRequestSecondaryFire, 0, 0, 0, 0, 0},
        {M, shell::KeyRightBracket, false, R | kRequestNextWeapon, 0, 0, 0, 0, 0},
        {M, shell::KeyLeftBracket, false, R | kRequestPreviousWeapon, 0, 0, 0, 0, 0},
        {M, shell::KeySlash, false, R | kRequestSpeciesKey, 0, 0, 0, 0, 0},
        {M, shell::KeyApostrophe, false, R, 0, 0, 0, 0, kExtraJetpackThrust},
        {M, shell::KeyR, false, R, 0, 0, 0, 0, 0},  // reload only on the press
        {M, shell::KeyR, true, R, 0, 0, 0, 0, kExtraReload},
        // The secondary tables.
        {M, shell::KeyNumpad8, false, R | kRequestLookUp, 0, 0, -kOne, 0, 0},
        {M, shell::KeyNumpad2, false, R | kRequestLookDown, 0, 0, kOne, 0, 0},
        {M, shell::KeyMouseMiddle, false, R | kRequestJump, 0, 0, 0, 0, 0},
        {M, shell::KeyReturn, false, R | kRequestOperate, 0, 0, 0, 0, 0},
        {M, shell::KeyNumpad0, false, R | kRequestPrimaryFire, 0, 0, 0, 0, 0},
        {M, shell::KeyWheelForwards, false, R | kRequestNextWeapon, 0, 0, 0, 0, 0},
        {Z, shell::KeyWheelForwards, false, R, 0, 0, 0, 0, 0},  // the Zharkrin's wheel zooms
        {Z, shell::KeyFullStop, false, R | kRequestSpeciesKey, 0, 0, 0, 0, 0},
        {Z, shell::KeySlash, true, R | kRequestZharkrinVisionMode, 0, 0, 0, 0, 0},
        {Z, shell::KeyApostrophe, true, R | kRequestGrapplingHook, 0, 0, 0, 0, 0},
        {Z, shell::KeyApostrophe, false, R, 0, 0, 0, 0, 0},
        {Z, shell::KeyRightBracket, false, R | kRequestNextWeapon, 0, 0, 0, 0, 0},
        // The Vrask's "/" is its vision and the next weapon at once.
        {V, shell::KeySlash, false, R | kRequestSpeciesKey | kRequestNextWeapon, 0, 0, 0, 0, 0},
        {V, shell::KeyFullStop, false, R | kRequestPreviousWeapon, 0, 0, 0, 0, 0},
        {V, shell::KeyRightBracket, false, R, 0, 0, 0, 0, 0},
        {V, shell::KeyApostrophe, false, R, 0, 0, 0, 0, 0},
        // Keys bound to nothing.
        {M, shell::KeyX, true, R, 0, 0, 0, 0, 0},
        {M, shell::KeyF5, true, R, 0, 0, 0, 0, 0},
    };
    for (const KeyRow& row : rows) {
        // The species chooses which bindings are read, so it must be set before the read, not
        // after.
        world::GameState().Species = row.species;
        const PlayerStatus& s = ReadWith({{row.code, row.pressed}});
        const std::string where = "species " + std::to_string(row.species) + " key " + std::to_string(row.code);
        EXPECT_EQ(s.RequestFlags, row.flags) << where;
        EXPECT_EQ(s.ForwardRequest, row.forward) << where;
        EXPECT_EQ(s.TurnRequest, row.turn) << where;
        EXPECT_EQ(s.LookRequest, row.look) << where;
        EXPECT_EQ(s.StrafeRequest, row.strafe) << where;
        EXPECT_EQ(s.ExtraRequests, row.extra) << where;
    }
}

TEST_F(GameInputTest, TheRequestsAreRebuiltEveryFrame) {
    // Two bits that the mouse would have left from a frame before, and one that has nothing to do
    // with input, to tell what the reader clears from what it must keep.
    GetPlayerStatus().StatusFlags |= kPlayerMouseTurned | kPlayerMouseLooked | kPlayerInWater;
    // Up and the reload key give the first frame a flag, an amount and an extra request, each of
    // which has to be gone in the empty frame that follows.
    ReadWith({{shell::KeyUp, true}, {shell::KeyR, true}});
    const PlayerStatus& s = ReadWith({});
    EXPECT_EQ(s.RequestFlags, kRequestRun);
    EXPECT_EQ(s.ForwardRequest, 0);
    EXPECT_EQ(s.ExtraRequests, 0u);
    // The mouse's bits go with the requests; the others stay.
    EXPECT_EQ(s.StatusFlags, kPlayerAlive | kPlayerInWater);
}

TEST_F(GameInputTest, ABindingOf255NeverFires) {
    // Every function of both tables unbound, and the key table's entry 255 down and pressed.
    for (auto& column : world::LiveProfileSettings().KeyColumns) std::memset(column, kKeyUnbound, world::kKeyColumnSize);
    // 255 marks a function without a key, yet it is also a valid index into the key table. If the
    // reader looked it up like any other code, this one entry would set off every unbound function
    // together.
    const PlayerStatus& s = ReadWith({{255, true}});
    EXPECT_EQ(s.RequestFlags, kRequestRun);
    EXPECT_EQ(s.ExtraRequests, 0u);
    EXPECT_FALSE(world::IsInGameMenuOpen());
    EXPECT_TRUE(shell::TakeServiceCalls().empty());
    // Bound, the same entry does fire: the test above is not empty.
    world::LiveProfileSettings().KeyColumns[frontend::kMarineKeys1][kKeyForward] = 254;
    // Held is enough here, as forward does not wait for a press.
    EXPECT_EQ(ReadWith({{254, false}}).RequestFlags, kRequestRun | kRequestForward);
}

// The slot is a number packed into the flags, so a later digit has to replace an earlier one.
// Merely or-ing 3 and 5 together would give 7, which is slot 6.
TEST_F(GameInputTest, DigitsThreeAndFiveInOneFrameSelectTheFive) {
    const PlayerStatus& s = ReadWith({{shell::Key3, true}, {shell::Key5, true}});
    // The field holds the slot plus one, leaving zero to mean no request: 5 in the field is slot
    // 4, and an empty field comes back as -1.
    EXPECT_EQ((s.RequestFlags & kRequestSlotMask) >> kRequestSlotShift, 5u);
    EXPECT_EQ(RequestedWeaponSlot(s.RequestFlags), 4);
    // Each digit alone, 1..9 then 0 for slots 0..9; held without a press selects nothing.
    const int32_t digits[] = {shell::Key1, shell::Key2, shell::Key3, shell::Key4, shell::Key5,
                              shell::Key6, shell::Key7, shell::Key8, shell::Key9, shell::Key0};
    // The digits are listed in slot order, so the key 0 stands last and asks for slot 9.
    for (int32_t slot = 0; slot < 10; ++slot) {
        EXPECT_EQ(RequestedWeaponSlot(ReadWith({{digits[slot], true}}).RequestFlags), slot) << slot;
        EXPECT_EQ(RequestedWeaponSlot(ReadWith({{digits[slot], false}}).RequestFlags), -1) << slot;
    }
}

TEST_F(GameInputTest, TheLastWeaponKeyAsksForThePreviousSlotWhenItDiffers) {
    // A request needs a previous slot that exists and is not the current one: 3 after 3 asks for
    // nothing, and 40 and -3 are outside the slots. Slot 10 is accepted although no digit reaches
    // it.
    struct Row {
        int32_t current, previous, requested;
    } rows[] = {{1, 3, 3}, {3, 3, -1}, {0, 10, 10}, {2, 40, -1}, {2, -3, -1}};
    for (const Row& row : rows) {
        GetPlayerStatus().CurrentSlot = row.current;
        GetPlayerStatus().PreviousSlot = row.previous;
        EXPECT_EQ(RequestedWeaponSlot(ReadWith({{shell::KeyBackspace, true}}).RequestFlags), row.requested)
            << row.current << " " << row.previous;
    }
    // A digit later in the frame wins over it.
    GetPlayerStatus().PreviousSlot = 3;
    // The current slot is still 2 from the last row, so the Backspace alone would ask for slot 3;
    // the 7 replaces that with slot 6.
    EXPECT_EQ(RequestedWeaponSlot(ReadWith({{shell::KeyBackspace, true}, {shell::Key7, true}}).RequestFlags), 6);
}

// The two pairs settle a conflict differently: look up shuts look down out, bit and amount, while
// forward and back both leave their bits and the amount of back stands.
TEST_F(GameInputTest, HoldingLookUpAndLookDownLooksUp) {
    const PlayerStatus& s = ReadWith({{shell::KeyQ, false}, {shell::KeyZ, false}});
    // These checks must come before the next read, because s and t below are the same status.
    EXPECT_EQ(s.RequestFlags, kRequestRun | kRequestLookUp);
    EXPECT_EQ(s.LookRequest, -kOne);
    // Forward and back together: both bits, the later one's request.
    const PlayerStatus& t = ReadWith({{shell::KeyUp, false}, {shell::KeyDown, false}});
    EXPECT_EQ(t.RequestFlags, kRequestRun | kRequestForward | kRequestBack);
    EXPECT_EQ(t.ForwardRequest, -kOne);
}

TEST_F(GameInputTest, TheSpeciesActionsStartWhatTheyNameOnlyWhileAlive) {
    // The taunt is asked for in the status; the message history is still a least form. (The disc recall's
    // effects are the inventory's tests.)
    struct Row {
        int32_t species;
        int32_t code;
        bool pressed;
        const char* call;  // null: the taunt
    } rows[] = {
        {M, shell::KeySemicolon, false, nullptr},
        {M, shell::KeyF1, true, "ShowMessageHistoryEntry"},
        {Z, shell::KeySemicolon, false, nullptr},
        {V, shell::KeyFullStop, false, nullptr},
        {V, shell::KeyF1, true, "ShowMessageHistoryEntry"},
    };
    for (const Row& row : rows) {
        world::GameState().Species = row.species;
        for (bool alive : {true, false}) {
            // The whole word is replaced, so the dead case has no other status bit that could let
            // the action through.
            GetPlayerStatus().StatusFlags = alive ? kPlayerAlive : 0;
            // The timer is put back for each case; otherwise the -1 left by the living player
            // would show up again in the dead one.
            GetPlayerStatus().TauntTimer = 0;
            shell::TakeServiceCalls();
            ReadWith({{row.code, row.pressed}});
            if (row.call != nullptr) {
                // Both directions are tested in one line: the call must be there for the living
                // and absent for the dead.
                EXPECT_EQ(Called(row.call), alive) << row.call << " species " << row.species;
            } else {
                // -1 is the mark by which the reader asks for a taunt; the zero set above must
                // remain if it does not.
                EXPECT_EQ(GetPlayerStatus().TauntTimer, alive ? -1 : 0) << "taunt, species " << row.species;
            }
        }
    }
    // The show-scores key runs the score table.
    GetPlayerStatus().StatusFlags = kPlayerAlive;
    // Starting from zero, a positive timer can only come from the key, and holding it is enough.
    SetFragTableTimer(0);
    ReadWith({{shell::KeyTab, false}});
    EXPECT_GT(FragTableTimer(), 0);
}

TEST_F(GameInputTest, TheZharkrinZoomStepsBetweenNoneAndThree) {
    world::GameState().Species = world::kSpeciesZharkrin;
    // Each read is a new press, so five of them ask for two steps more than there are and the
    // level must stop at 3. The way down below goes past 0 in the same manner.
    for (int i = 0; i < 5; ++i) ReadWith({{shell::KeyPageUp, true}});
    EXPECT_EQ(GetZharkrinZoom().Level, 3);
    ReadWith({{shell::KeyWheelBackwards, true}});
    EXPECT_EQ(GetZharkrinZoom().Level, 2);
    for (int i = 0; i < 5; ++i) ReadWith({{shell::KeyPageDown, true}});
    EXPECT_EQ(GetZharkrinZoom().Level, 0);
    // Held, it steps once.
    ReadWith({{shell::KeyPageUp, true}});
    // The same key without the press is the next frame of holding it; a zoom that went by the held
    // state would be at 2 here.
    ReadWith({{shell::KeyPageUp, false}});
    EXPECT_EQ(GetZharkrinZoom().Level, 1);
}

TEST_F(GameInputTest, EscapeOpensTheMenuAndTheOpenMenuStopsTheKeys) {
    ReadWith({{shell::KeyEscape, true}});
    EXPECT_TRUE(world::IsInGameMenuOpen());
    // Run remains because it does not depend on a key; the menu takes away only what the held Up
    // arrow would have added.
    EXPECT_EQ(ReadWith({{shell::KeyUp, false}}).RequestFlags, kRequestRun);
}

TEST_F(GameInputTest, TheDebugKeysFlyTheFreeCameraUnlessTheEntryIsOpen) {
    // Half a second in 16.16, so the 3000 expected below is a camera speed of 6000 a second.
    shell::SetFrameTimeForTesting(32768);
    ReadWith({{shell::KeyW, false}});
    EXPECT_EQ(render::FreeCameraOffset(), (shell::Vector3{0, 0, 3000}));
    shell::SetTextEntryActive(true);
    // The reader is called directly so that W stays down from the read before: with the entry
    // closed the camera would move on to 6000.
    ReadPlayerGameInput(nullptr);
    EXPECT_EQ(render::FreeCameraOffset(), (shell::Vector3{0, 0, 3000}));
    shell::SetTextEntryActive(false);
    // The fixture's destructor restores neither the frame time nor the text entry, so both are put
    // back here.
    shell::ResetFrameTime();
}

TEST_F(GameInputTest, WithTheEntryOpenKeysMoveNothingButTheMouseTurnsAndTheGraveKeyCloses) {
    // The first Frame below is frame 1, so this movement comes with the second, after the entry
    // has been opened.
    script.MouseMove(2, 16, 0);
    window.SetScript(script);
    StartSystem(1);
    ASSERT_TRUE(shell::MouseExists());
    Frame();
    shell::SetTextEntryActive(true);
    Frame();  // the mouse moves 16 counts in a sixteenth of a second: 256 a second
    // The keys are set after the frame and just before the read, so they do not pass through the
    // window's own input.
    shell::SetKeyStateForTesting(shell::KeyUp, true, true);
    shell::SetKeyStateForTesting(shell::KeyGrave, true, true);
    ReadPlayerGameInput(nullptr);
    const PlayerStatus& s = GetPlayerStatus();
    // The Up arrow is ignored even though the grave key closes the entry in this same read: the
    // keys come back from the next read on.
    EXPECT_EQ(s.RequestFlags, kRequestRun | kRequestTurnRight);
    EXPECT_EQ(s.ForwardRequest, 0);
    // Sensitivity 64 times 256 counts a second is 16384, a quarter of a full turn request.
    EXPECT_EQ(s.TurnRequest, 64 * 256);
    EXPECT_NE(s.StatusFlags & kPlayerMouseTurned, 0u);
    EXPECT_FALSE(shell::IsTextEntryActive());
}

TEST_F(GameInputTest, TheKeyboardsUpArrowAsksToGoForwardWhileItIsDown) {
    // The Up arrow by its extended scan code, down at frame 2 and up at frame 4.
    script.KeyState(2, 0xC8, true);
    script.KeyState(4, 0xC8, false);
    window.SetScript(script);
    StartSystem(1);
    // Frames 1 to 4. The press counts in the very frame of its event and so does the release,
    // which leaves two frames of walking.
    const uint32_t expected[] = {R, R | kRequestForward, R | kRequestForward, R};
    for (uint32_t flags : expected) {
        Frame();
        ReadPlayerGameInput(nullptr);
        EXPECT_EQ(GetPlayerStatus().RequestFlags, flags) << window.Frame();
        EXPECT_EQ(GetPlayerStatus().ForwardRequest, flags & kRequestForward ? kOne : 0) << window.Frame();
    }
}

struct MouseRow {
    int32_t dx, dy;
    // The profile's mouse settings, by what the rows show: the second scales vertical movement (3
    // counts at 32 give 3 * 16 * 32 = 1536, half of what 64 gives), the third makes it walk
    // instead of look, the fourth turns instead of strafing and the fifth inverts the look.
    int32_t words[6];
    bool strafeModifier;
    uint32_t flags;
    int32_t forward, turn, look, strafe;
    // Only turning and looking by mouse leave a status bit; strafing and walking by mouse leave
    // none.
    uint32_t status;
};

// The clamp shows at 200 counts: 200 * 16 * 64 = 204800 is about three times a full request. It is
// kept for a turn and cut to 65536 for a strafe, or for a turn with the strafe modifier held.
TEST_F(GameInputTest, TheMouseTurnsLooksStrafesOrMovesAsItsSettingsSay) {
    // Moves of dx, dy counts in a sixteenth of a second are 16 times that a second.
    const MouseRow rows[] = {
        {4, 0, {64, 64, 0, 1, 0, 0}, false, R | kRequestTurnRight, 0, 4096, 0, 0, kPlayerMouseTurned},
        {-4, 0, {64, 64, 0, 1, 0, 0}, false, R | kRequestTurnLeft, 0, -4096, 0, 0, kPlayerMouseTurned},
        // A fast turn is not clamped, unless the strafe modifier is held.
        {200, 0, {64, 64, 0, 1, 0, 0}, false, R | kRequestTurnRight, 0, 204800, 0, 0, kPlayerMouseTurned},
        {200, 0, {64, 64, 0, 1, 0, 0}, true, R | kRequestTurnRight | kRequestStrafeModifier, 0, kOne, 0, 0,
         kPlayerMouseTurned},
        // Strafing instead of turning: clamped.
        {200, 0, {64, 64, 0, 0, 0, 0}, false, R | kRequestStrafeRight, 0, 0, 0, kOne, 0},
        {-2, 0, {64, 64, 0, 0, 0, 0}, false, R | kRequestStrafeLeft, 0, 0, 0, -2048, 0},
        // Looking: down the screen looks down; inverted, up.
        {0, 3, {64, 64, 0, 1, 0, 0}, false, R | kRequestLookDown, 0, 0, 3072, 0, kPlayerMouseLooked},
        {0, 3, {64, 64, 0, 1, 1, 0}, false, R | kRequestLookUp, 0, 0, -3072, 0, kPlayerMouseLooked},
        // Moving: up the screen walks forward.
        {0, -3, {64, 32, 1, 1, 0, 0}, false, R | kRequestForward, 1536, 0, 0, 0, 0},
        {0, 300, {64, 64, 1, 1, 0, 0}, false, R | kRequestBack, -kOne, 0, 0, 0, 0},
    };
    StartSystem(1);
    ASSERT_TRUE(shell::MouseExists());
    for (const MouseRow& row : rows) {
        std::copy(std::begin(row.words), std::end(row.words), world::LiveProfileSettings().MouseOptions);
        for (const auto& [axis, value] : {std::pair{platform::MouseAxis::X, row.dx}, std::pair{platform::MouseAxis::Y, row.dy}}) {
            platform::MouseEvent event;
            event.axis = axis;
            event.value = value;
            if (value != 0) input.AddMouseEvent(event);
        }
        Frame();
        // The mouse's movement is not kept in the key tables, so clearing them loses nothing of
        // it. The modifier must be set after this, or it would be cleared too.
        shell::ResetKeyTables();
        if (row.strafeModifier) shell::SetKeyStateForTesting(shell::KeyRightAlt, true, false);
        ReadPlayerGameInput(nullptr);
        const PlayerStatus& s = GetPlayerStatus();
        const std::string where = std::to_string(row.dx) + "," + std::to_string(row.dy);
        EXPECT_EQ(s.RequestFlags, row.flags) << where;
        EXPECT_EQ(s.ForwardRequest, row.forward) << where;
        EXPECT_EQ(s.TurnRequest, row.turn) << where;
        EXPECT_EQ(s.LookRequest, row.look) << where;
        EXPECT_EQ(s.StrafeRequest, row.strafe) << where;
        // The mask leaves out the alive bit, which stays set throughout.
        EXPECT_EQ(s.StatusFlags & (kPlayerMouseTurned | kPlayerMouseLooked), row.status) << where;
    }
}

struct JoystickRow {
    // Axes run from 0 to 65535 with the centre at 32768; the hat is in hundredths of a degree,
    // clockwise from north.
    uint32_t x, y, r, u, v, pov;
    // By what the rows show, the second setting makes the stick's y axis move rather than look,
    // the third makes x turn rather than strafe, the eighth makes the rudder turn, and 32 in the
    // last two doubles the distance from the centre.
    int32_t words[13];
    uint32_t flags;
    int32_t forward, turn, look, strafe;
};

// The range is uneven about the centre, and so are the results: 65535 is 32767 off it and gives
// 65534, while 0 is 32768 off and gives the full 65536. A deflection of 5999 either way still
// counts as none.
TEST_F(GameInputTest, TheJoystickMovesBeyondItsDeadZone) {
    // C is a centred axis and H a hat that is not pushed; a hat value of 0 would be north, not
    // rest.
    constexpr uint32_t C = 32768, H = 0xFFFF;
    const JoystickRow rows[] = {
        // Centred, or inside the dead zone: nothing.
        {C, C, C, C, C, H, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32}, R, 0, 0, 0, 0},
        {C + 5999, C - 5999, C, C, C, H, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32}, R, 0, 0, 0, 0},
        // Pushed forward and right.
        {65535, 0, C, C, C, H, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32}, R | kRequestForward | kRequestTurnRight,
         65536, 65534, 0, 0},
        // Without moving and turning: it looks (pushed forward looks up) and strafes.
        {0, 0, C, C, C, H, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32}, R | kRequestLookUp | kRequestStrafeLeft,
         0, 0, -65536, -65536},
        // The hat east strafes right (the table's sine of a quarter turn); north looks up.
        {C, C, C, C, C, 9000, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32}, R | kRequestStrafeRight, 0, 0, 0, 65535},
        {C, C, C, C, C, 0, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32}, R | kRequestLookUp, 0, 0, -65536, 0},
        // The rudder turns, and strafes without its turn setting.
        {C, C, 65535, C, C, H, {1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 32, 32},
         R | kRequestTurnRight | kRequestStrafeModifier, 0, 65534, 0, 0},
    };
    // The option and the stick are both in place before the system starts.
    shell::SetUseJoystickOption(true);
    input.SetJoystickPresent(true);
    StartSystem(1);
    for (const JoystickRow& row : rows) {
        platform::JoystickState state;
        // The third entry is left at its default, so r, u and v go to indices 3 to 5 and not 2 to
        // 4.
        state.axes[0] = row.x;
        state.axes[1] = row.y;
        state.axes[3] = row.r;
        state.axes[4] = row.u;
        state.axes[5] = row.v;
        state.pov = row.pov;
        input.SetJoystick(state);
        std::copy(std::begin(row.words), std::end(row.words), world::LiveProfileSettings().JoystickOptions);
        Frame();
        // Without this the centred and dead-zone rows would pass just as well with no joystick
        // read at all.
        ASSERT_TRUE(shell::JoystickActive());
        shell::ResetKeyTables();
        ReadPlayerGameInput(nullptr);
        const PlayerStatus& s = GetPlayerStatus();
        const std::string where = std::to_string(row.x) + "," + std::to_string(row.y) + " pov " + std::to_string(row.pov);
        EXPECT_EQ(s.RequestFlags, row.flags) << where;
        EXPECT_EQ(s.ForwardRequest, row.forward) << where;
        EXPECT_EQ(s.TurnRequest, row.turn) << where;
        EXPECT_EQ(s.LookRequest, row.look) << where;
        EXPECT_EQ(s.StrafeRequest, row.strafe) << where;
    }
    // The option is global and the fixture does not reset it, so it is switched off for the tests
    // that follow.
    shell::SetUseJoystickOption(false);
}

TEST_F(GameInputTest, AnyKeyPressedIsAnyEntryOfThePressedTable) {
    EXPECT_FALSE(IsAnyKeyPressed());
    // Pressed without being down, and at the index no binding can fire: the function looks at the
    // whole table, not at the bound keys.
    shell::SetKeyStateForTesting(255, false, true);
    EXPECT_TRUE(IsAnyKeyPressed());
    shell::ResetKeyTables();
    // The reverse case: a key held since an earlier frame is down but no longer pressed, and does
    // not count.
    shell::SetKeyStateForTesting(shell::KeyUp, true, false);
    EXPECT_FALSE(IsAnyKeyPressed());
}

}  // namespace
}  // namespace kov::player
