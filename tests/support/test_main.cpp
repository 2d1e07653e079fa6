// Every test binary starts the headless platform first, so code under test finds its services.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/statistics_counters.h"
#include "level/image_names.h"
#include "net/net_render_imports.h"
#include "level/current_level.h"
#include "objects/objects_render_imports.h"
#include "objects/particles.h"
#include "platform/platform.h"
#include "player/console_hud.h"
#include "player/language_texts.h"
#include "player/player_render_imports.h"
#include "player/weapon_state.h"
#include "shell/shell_render_imports.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; re-running the binary keeps them safe beside threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No test reaches the real network through the default one (a lobby launch would broadcast to the
    // whole local network): tests that want ENet make their own, bound to 127.0.0.1.
    setenv("KOV_NET", "headless", 1);
    kov::platform::Start(kov::platform::Backend::Headless);
    // What the program registers at start-up, so the console and the texts reach the player as in a run.
    kov::player::RegisterConsoleHud();
    kov::player::RegisterLanguageTextObjects();
    kov::level::RegisterWorldImports();
    kov::level::RegisterRenderImports();
    kov::frontend::RegisterRenderImports();
    kov::net::RegisterRenderImports();
    kov::player::RegisterRenderImports();
    kov::objects::RegisterRenderImports();
    kov::shell::RegisterRenderImports();
    int result = RUN_ALL_TESTS();
    kov::platform::Stop();
    return result;
}
