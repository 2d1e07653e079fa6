// What the player's life asks of the inventory and pickups. Least forms until the inventory exists:
// the start kit leaves every slot empty, and the services write their names to the service call log.
#pragma once

namespace kov::player {

// The level's start kit into the weapon slots; every slot's muzzle list is built again.
void SetPlayerStartKit();
// Every frame while alive: the pickups the player touches.
void CollectPickups();
// A respawn or species change: the player's thrown discs are gone.
void RemoveAllDiscs();

}  // namespace kov::player
