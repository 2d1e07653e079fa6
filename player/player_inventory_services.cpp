/*
 * Empties the weapon slots and selects slot 0 for a new life; the pickup and disc calls leave just
 * a log entry.
 */
#include "player/player_inventory_services.h"

#include "player/player_status.h"
#include "player/player_weapon_services.h"
#include "shell/core/call_log.h"

namespace kov::player {

void SetPlayerStartKit() {
    shell::LogServiceCall("SetPlayerStartKit");
    PlayerStatus& s = GetPlayerStatus();
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i) {
        PlayerWeaponSlot& slot = s.WeaponSlot[i];
        // The polygon list is carried across the wipe, since the fresh slot would otherwise lose
        // the pointer to its nodes.
        MuzzlePolygonNode* list = slot.MuzzleAnim.Polygons;
        slot = PlayerWeaponSlot{};
        slot.MuzzleAnim.Polygons = list;
        slot.ShotgunSpread = 128.0f;
        InitialiseSlotMuzzleFlash(&slot);
    }
    s.CurrentSlot = 0;
    s.SwitchToSlot = kNoSlotChange;
    s.PreviousSlot = 0;
}

void CollectPickups() {
    shell::LogServiceCall("CollectPickups");
}

void RemoveAllDiscs() {
    shell::LogServiceCall("RemoveAllDiscs");
}

}  // namespace kov::player
