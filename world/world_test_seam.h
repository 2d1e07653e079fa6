// What tests use to put the world core back to program start and to reach inside it. The game does not
// include this header.
#pragma once

namespace kov::world {

struct MapBlock;

// Forgets the world's state (the pools, the spawn shape reference, the pending save and load), as at
// program start; the kinds' registered hooks are kept.
void ResetWorldServices();
// The strategy-block pool as at program start; registered network hooks are kept.
void ResetStrategyBlocks();
// Forgets every kind's registered hooks.
void ResetBehaviourKindHooks();
// The spawn shape reference cleared and the shape finder forgotten.
void ResetBehaviourDispatch();

// The saves left, the pending requests, the save buffer and the loaded stream as at program start.
void ResetSaveGame();
// What a load calls to put the level back to its start before the saved state is applied (the level's
// RestartCurrentLevel unless a test gives its own; null puts it back).
void SetLevelRestartForTesting(void (*restart)());

// The shared shape reference spawns fill; it keeps its last contents between spawns.
MapBlock& SpawnShapeReference();

}  // namespace kov::world
