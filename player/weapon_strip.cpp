/*
 * Builds and draws the row of held-weapon icons and the name of a friendly player in the line of
 * fire, both from one static record. BuildWeaponSelection lays out icons, colours and the starting
 * x, and DrawWeaponSelection reads that layout, so a change in the slots held shows only after a
 * rebuild. CountDownStripTimers lowers both timers by the frame time. The name's drawing tests its
 * own timer, while the strip's drawing leaves that test to its caller.
 */
#include "player/weapon_strip.h"

#include <cstdio>
#include <cstring>

#include "net/kill_cause.h"
#include "net/network_game.h"
#include "net/net_ghosts.h"
#include "player/hud_gadgets.h"
#include "player/targeting.h"
#include "player/weapon_templates.h"
#include "render/display.h"
#include "render/screen_primitives.h"
#include "shell/core/language.h"
#include "world/display_block.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

constexpr uint8_t kSharedIconCode = 0xB1;
constexpr uint32_t kGreyedColour = 0x80808080u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kChosenColour = 0xFFFF0000u;
constexpr int32_t kWeaponFlagAlwaysShown = 0x80;
constexpr int32_t kWeaponFlagNoCrosshair = 0x10;
constexpr int32_t kNotNetworkedText = 1394;
constexpr int32_t kTagsOnText = 1395;
constexpr int32_t kTagsOffText = 1396;
constexpr int32_t kVraskNameFormatText = 1397;
constexpr int32_t kKindNetGhost = 40;

struct StripState {
    WeaponSelectionStrip strip;
    SightedPlayerName name;
};

StripState& State() {
    static StripState state;
    return state;
}

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

}  // namespace

const WeaponSelectionStrip& GetWeaponSelectionStrip() {
    return State().strip;
}

SightedPlayerName& GetSightedPlayerName() {
    return State().name;
}

bool BuildWeaponSelection() {
    PlayerStatus* status = PlayerStatusPtr();
    if (world::PlayerDisplayBlock() == nullptr || PlayerStrategyBlock() == nullptr || status == nullptr)
        return false;
    WeaponSelectionStrip& s = State().strip;
    bool sharedTaken = false;
    s.Width = 0;
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i) {
        const PlayerWeaponSlot& slot = status->WeaponSlot[i];
        // Clearing comes before the tests, so a slot skipped below keeps colour 0, which the
        // drawing passes over, and adds nothing to Width.
        s.Icons[static_cast<size_t>(i)] = {0, 0};
        s.Colours[static_cast<size_t>(i)] = 0;
        if (slot.WeaponId == kNoWeapon || !IsSlotHeld(slot)) continue;
        const WeaponTemplate* t = GetWeaponTemplate(slot.WeaponId);
        if (t == nullptr) continue;
        const uint8_t code = net::GetKillCauseCode(t->PrimaryAmmo);
        // Weapons that share the common code show one icon between them.
        if (code == kSharedIconCode) {
            // The lowest held slot with this code keeps the icon.
            if (sharedTaken) continue;
            sharedTaken = true;
        }
        // Grey needs all four round counts at zero and neither flag set; a weapon with either flag
        // stays white with no rounds.
        const bool empty = slot.PrimaryRounds == 0 && slot.SecondaryRounds == 0 && slot.PrimarySpare == 0 &&
                           slot.SecondarySpare == 0 &&
                           (t->Flags & (kWeaponFlagAlwaysShown | kWeaponFlagNoCrosshair)) == 0;
        // The zero after the code makes the pair a C string for the font calls.
        s.Icons[static_cast<size_t>(i)] = {static_cast<char>(code), 0};
        s.Colours[static_cast<size_t>(i)] = empty ? kGreyedColour : kWhite;
        s.Width += render::SmallFontTextWidth(s.Icons[static_cast<size_t>(i)].data());
    }
    const int32_t w = render::ScreenWidth(), h = render::ScreenHeight();
    // Centres the row: on a 640 wide screen, icons 100 wide in total start at x 270.
    s.StartX = (w - s.Width) / 2;
    s.CentreX = w / 2;
    s.CentreY = h / 2;
    return true;
}

void ShowWeaponSelection() {
    if (BuildWeaponSelection()) State().strip.SelectionTimer = shell::kFixedOne;
}

void RefreshWeaponSelection() {
    // Going through ShowWeaponSelection also restarts the full second, so a strip about to vanish
    // stays up after a change.
    if (State().strip.SelectionTimer > 0) ShowWeaponSelection();
}

void DrawWeaponSelection() {
    const PlayerStatus* status = PlayerStatusPtr();
    if (status == nullptr) return;
    const WeaponSelectionStrip& s = State().strip;
    // A change still pending is shown as the choice at once, before CurrentSlot follows.
    const int32_t shown = status->SwitchToSlot == kNoSlotChange ? status->CurrentSlot : status->SwitchToSlot;
    const int32_t w = render::ScreenWidth(), h = render::ScreenHeight();
    if (shown >= 0 && shown < kMaxPlayerWeaponSlots) {
        if (const WeaponTemplate* t = GetWeaponTemplate(status->WeaponSlot[shown].WeaponId))
            render::DrawSmallFontStringCentred(shell::GetTextString(t->NameTextId), w / 2, h / 2 - 50,
                                               kWhite);
    }
    int32_t x = s.StartX;
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i) {
        const uint32_t colour = s.Colours[static_cast<size_t>(i)];
        if (colour == 0) continue;
        const char* icon = s.Icons[static_cast<size_t>(i)].data();
        render::DrawSmallFontString(icon, x, h / 2 - 30, i == shown ? kChosenColour : colour);
        // Steps by the same measure that Width was summed from, which keeps the row centred.
        x += render::SmallFontTextWidth(icon);
    }
}

void InitialiseSightedPlayerName(int32_t screenWidth) {
    SightedPlayerName& n = State().name;
    n.ShowSightedNames = 0;
    n.X = screenWidth / 2;
    n.NameFade = kNameFade;
    n.NameHold = kNameHold;
}

// Kinds run one above species, so game type 1 pairs like with like: species 2 is friendly to kind
// 3 only. Type 2 sets the Vrask against the other two species, types 3 and 5 leave one species
// with no friends and join the others, and an unlisted type makes nobody friendly.
bool IsFriendlyPlayerKind(int32_t gameType, int32_t kind, int32_t species) {
    switch (gameType) {
        case 1:
            return kind == species + 1;
        case 2:
            return species == world::kSpeciesVrask ? kind == 3 : kind != 3;
        case 3:
            return species != world::kSpeciesZharkrin && kind != 2;
        case 4:
            return true;
        case 5:
            return species != world::kSpeciesVrask && kind != 3;
        default:
            return false;
    }
}

void UpdateSightedPlayerName() {
    SightedPlayerName& n = State().name;
    const world::DisplayBlock* sighted = PlayerLineOfFire().Object;
    if (sighted == nullptr || sighted->SBptr == nullptr || sighted->SBptr->Kind != kKindNetGhost) return;
    const auto* ghost = static_cast<const net::NetGhostData*>(sighted->SBptr->BehaviourData);
    if (ghost == nullptr || ghost->objectId != -1) return;
    const int32_t kind = ghost->ghostKind;
    if (kind < net::kGhostTypeMarine || kind > net::kGhostTypeVrask) return;
    const int32_t species = world::GameState().Species;
    if (!IsFriendlyPlayerKind(net::GetNetGameSettings().gameType, kind, species)) return;
    // While the same player stays sighted only the timer is refilled; the slot lookup and the text
    // are left alone until the timer runs out or another player is sighted.
    if (n.NameTimer > 0 && ghost->ownerId == n.LastPlayerId) {
        n.NameTimer = n.NameHold;
        return;
    }
    const int32_t slot = net::FindPlayerSlot(static_cast<uint32_t>(ghost->ownerId));
    // An owner with no player slot leaves any earlier name to fade out.
    if (slot < 0) return;
    ShowSightedPlayerName(ghost->ownerId, net::GetNetPlayerSlot(slot).name);
    ShowSightedPlayerName(ghost->ownerId, net::GetNetGameData().players[slot].name);
}

void ShowSightedPlayerName(int32_t playerId, const std::string& name) {
    SightedPlayerName& n = State().name;
    const int32_t h = render::ScreenHeight();
    // The name comes from the network: cut to the buffer whatever its length.
    if (world::GameState().Species == world::kSpeciesVrask) {
        // The text's "%s" takes the name; the text is the language file's, never a format of its own.
        const std::string format = shell::GetTextString(kVraskNameFormatText);
        // Only the first "%s" is replaced; a text without one is shown as it stands, without the
        // name.
        const size_t at = format.find("%s");
        const std::string line =
            at == std::string::npos ? format : format.substr(0, at) + name + format.substr(at + 2);
        std::snprintf(n.Text.data(), n.Text.size(), "%s", line.c_str());
        n.Y = h - 50;
    } else {
        // Passing the name as an argument keeps a percent sign in it plain text, and snprintf
        // stops at 63 characters plus the terminator.
        std::snprintf(n.Text.data(), n.Text.size(), "%s", name.c_str());
        n.Y = h / 2 + 14;
    }
    n.NameTimer = n.NameHold;
    n.LastPlayerId = playerId;
}

void DrawSightedPlayerName() {
    const SightedPlayerName& n = State().name;
    if (n.NameTimer <= 0) return;
    int32_t alpha = 192;
    // Alpha holds at 192 until the timer drops below NameFade, then falls linearly. With the
    // default fade of 39321, a timer of 19660 gives 192 - 96.002, cut to 95. The test for a
    // positive NameFade guards the division.
    if (n.NameTimer < n.NameFade && n.NameFade > 0)
        alpha = static_cast<int32_t>(192.0 -
                                     (static_cast<double>(n.NameFade - n.NameTimer) / n.NameFade) * 192.0);
    const uint32_t colour = (static_cast<uint32_t>(alpha & 0xFF) << 24) | 0x00FFFFFFu;
    render::DrawSmallFontStringCentred(n.Text.data(), n.X, n.Y, colour);
}

void CountDownStripTimers(int32_t frameTime) {
    StripState& s = State();
    // A long frame can take a timer below zero, so readers test for above zero, not for equality.
    if (s.strip.SelectionTimer > 0) s.strip.SelectionTimer -= frameTime;
    if (s.name.NameTimer > 0) s.name.NameTimer -= frameTime;
}

void TogglePlayerTags() {
    // Outside a network game the setting stays unchanged and only the message is posted.
    if (!NetworkGame()) {
        PostHUDMessage(shell::GetTextString(kNotNetworkedText));
        return;
    }
    int32_t& on = State().name.ShowSightedNames;
    on = on ? 0 : 1;
    PostHUDMessage(shell::GetTextString(on ? kTagsOnText : kTagsOffText));
}

void ResetWeaponStrip() {
    // The name's X goes back to 0 too, so InitialiseSightedPlayerName has to run again before a
    // name is centred on the screen.
    State() = StripState{};
}

}  // namespace kov::player
