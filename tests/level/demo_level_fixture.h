// The demo levels of build/data as the game starts them, for the tests that check a level against its
// text source: the source read back, the level subsystems emptied, and a fixture that loads a level by
// name and sets up its objects.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <sstream>
#include <string>

#include "chunks/registry.h"
#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "level/module_load.h"
#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "player/player_test_seam.h"
#include "render/images.h"
#include "shell/core/memory.h"
#include "shell/game_flow.h"
#include "tests/support/test_display.h"
#include "tools/levelkit/level_source.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::test {

inline levelkit::LevelDescription ReadSource(const std::string& name) {
    const std::string path = std::string(KOV_SOURCE_DIR) + "/data/levels/" + name + ".lvl";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    levelkit::LevelDescription level;
    levelkit::SourceError error;
    EXPECT_TRUE(levelkit::ParseLevelSource(text.str(), path, level, error)) << error.Text();
    return level;
}

inline world::Module* FindModule(const std::string& name) {
    for (int32_t i = 0; i < level::ModuleCount(); ++i) {
        world::Module* module = level::GetModule(i);
        if (module->Name && name == module->Name) return module;
    }
    return nullptr;
}

// The level subsystems, the world and the pool as at program start.
inline void ResetLevelSubsystems() {
    level::ResetLevelSubsystem();
    world::ResetWorldServices();
    render::ResetImages();
    shell::ClearMemoryPool();
    shell::ResetGameFlow();
    player::ResetPlayerServices();
    world::InitialiseStrategyBlocks();
    world::InitialiseDisplayBlockPool();
}

// The game's data folder as the files, the world and the level subsystem at their start.
class DemoLevelFixture : public ::testing::Test {
protected:
    // Image surfaces are made on the display, so it opens before the level loads.
    ScopedTestDisplay display_;
    DemoLevelFixture() : files_(std::string(KOV_BINARY_DIR) + "/data") {
        chunks::RegisterAllChunkClasses();
        ResetLevelSubsystems();
        previous_ = platform::Install(platform::Services{.files = &files_});
    }
    ~DemoLevelFixture() override {
        level::Destroy_CurrentEnvironment();
        level::UnloadHUDRifs();
        ResetLevelSubsystems();
        platform::Install(previous_);
    }

    // The level as the game starts it: loaded by environment 0's name, then its objects set up.
    void Start(const std::string& name) {
        names_.push_back(name);
        level::SetFirstEnvironmentName(names_.back().c_str());
        world::GameState().Environment = 0;
        level::LoadCurrentLevelRif();
        shell::StartGameLevel();
    }

    platform::PosixFileSystem files_;
    platform::Services previous_;
    std::list<std::string> names_;
};

}  // namespace kov::test
