// Fuzzes the save-block readers of the placed lights, light effects, placed sounds, particle generators,
// placed models, hooks, damage volumes and destruct timers: each takes the input as one type-2 block,
// checks it and loads it. A refused block must never be applied, and no block may read past its end.
#include <cstdio>
#include <cstdlib>
#include <span>

#include "objects/hooks_and_volumes.h"
#include "objects/light_effects.h"
#include "objects/particle_generators.h"
#include "objects/placed_lights.h"
#include "objects/placed_models.h"
#include "objects/placed_objects.h"
#include "objects/placed_sounds.h"
#include "world/behaviour_kinds.h"
#include "world/save_stream.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "placed_object_saves fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kov::objects::RegisterPlacedObjectKinds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const std::span<const uint8_t> block{input, size};
    using namespace kov::objects;
    // The checks of the kinds that have one, and the loads, which find no block in an empty world.
    for (int32_t kind : {51, 52, 53, 56, 59, 60, 63, 64, 67}) {
        const kov::world::BehaviourKindHooks& hooks = kov::world::GetBehaviourKindHooks(kind);
        if (hooks.checkSave != nullptr) (void)hooks.checkSave(block);
    }
    if (LoadPlacedLightBehaviour(block) != 0) Fail("a placed light loaded without its block");
    if (LoadLightFxBehaviour(block) != 0) Fail("a light effect loaded without its block");
    if (LoadPlacedSoundBehaviour(block) != 0) Fail("a placed sound loaded without its block");
    if (LoadParticleGeneratorBehaviour(block) != 0) Fail("a generator loaded without its block");
    if (LoadPlacedHModelBehaviour(block) != 0) Fail("a placed model loaded without its block");
    if (LoadObjectiveHookBehaviour(block) != 0 || LoadMessageHookBehaviour(block) != 0 ||
        LoadDamageVolumeBehaviour(block) != 0 || LoadDestructTimerBehaviour(block) != 0)
        Fail("a hook, volume or timer loaded without its block");
    return 0;
}
