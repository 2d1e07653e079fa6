// The placed level objects' kinds in one registration: placed lights and light effects, placed sounds,
// particle generators, placed models, hooks, damage volumes, destruct timers and recharge points, and the
// decal placement editor's entries in the renderer's table.
#pragma once

namespace kov::objects {

// At start-up.
void RegisterPlacedObjectKinds();

}  // namespace kov::objects
