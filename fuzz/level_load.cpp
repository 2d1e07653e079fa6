// Arbitrary bytes as a level file converted into the engine as the current level and as a model file:
// whatever the file holds, the conversion succeeds or reports failure, stays in bounds, and unloading
// gives back everything it made.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chunks/registry.h"
#include "level/current_level.h"
#include "level/rif_load.h"
#include "fuzz/fuzz_support.h"
#include "platform/headless/memory_files.h"
#include "platform/platform.h"
#include "render/images.h"
#include "shell/core/memory.h"
#include "world/engine_shape.h"
#include "world/game_state.h"

using namespace kov;

namespace {

using fuzz::Check;
using fuzz::Files;

void Convert(int32_t flags) {
    level::RifHandle* handle = level::TryOpenRifFile("KOV_RIFS\\fuzz.RIF", true);
    if (!handle) return;
    const int32_t made = level::CopyRifToEngine(handle, flags, 0, 0);
    Check(made == 0 || made == 1);
    level::ReleaseLevelLoadData();
    level::DeallocateModules();
    level::kov_undo_rif_load(handle);
    Check(level::OpenRifHandleCount() == 0);
    Check(world::MainShapeListUsedCount() <= world::kBuiltInShapeCount);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    chunks::RegisterAllChunkClasses();
    platform::Install(platform::Services{&Files()});
    // A Vrask player needs no model file of his own, so a level without creatures converts to its end.
    world::GameState().Species = world::kSpeciesVrask;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Files().AddFile("KOV_RIFS/fuzz.RIF", std::vector<uint8_t>(data, data + size));
    const int64_t before = shell::OutstandingAllocations();
    Convert(level::kConvertLevel);
    Convert(6);
    level::ResetLevelSubsystem();
    render::ResetImages();
    shell::ClearMemoryPool();
    Check(shell::OutstandingAllocations() == before);
    return 0;
}
