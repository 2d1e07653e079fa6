// A small world for the ghost tests: empty pools, the ghost kind registered, one room that holds
// everything, the kit's player models loaded as libraries, a network game being played, and 20 ms
// frames of the behaviours, the ghost update and the destruction pass.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "level/rif_handle.h"
#include "level/rif_library.h"
#include "level/rif_load.h"
#include "net/net_game_settings.h"
#include "net/network_game.h"
#include "net/player_state_messages.h"
#include "net/session.h"
#include "net/net_ghosts.h"
#include "net/score_display.h"
#include "platform/headless/manual_clock.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/game_flow.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_test_seam.h"
#include "tests/level/level_builder.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/game_state.h"
#include "world/hmodel.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"

namespace kov::net::test {

// Builds a one-room world in which ghosts of other players can be created and run without a real
// network session. The constructor empties the pools, registers the ghost kind, sets the room and
// loads three player models, then poses as a client in a game being played. Tests make ghosts with
// Ghost and move time on with Frame or Frames. The destructor takes the objects down before the
// models and the memory pool, then restores the global state.
class NetGhostWorld : public kov::test::LevelTest {
protected:
    NetGhostWorld() {
        world::InitialiseStrategyBlocks();
        world::InitialiseDisplayBlockPool();
        world::ResetBehaviourKindHooks();
        shell::ResetFrameTime();
        shell::ResetRandom();
        sound::StartSoundSystemForTesting();
        RegisterNetGhostKind();
        ResetNetGhosts();
        ResetScoreDisplay();
        room_.MinX = room_.MinY = room_.MinZ = -100000;
        room_.MaxX = room_.MaxY = room_.MaxZ = 100000;
        // The list ends at the null entry. The environment keeps a pointer to this array, so the
        // destructor clears it there before the members go.
        modules_ = {&room_, nullptr};
        world::SetEnvironmentModuleList(world::GameState().Environment, modules_.data());
        world::InitialiseMainShapeList();
        // A failed check inside LoadModel returns from that method only, so the loop still goes on
        // to the other models.
        for (const char* name : {"hnpcmarine", "hnpczharkrin", "hnpcvrask"}) LoadModel(name);
        GetNetGameSettings().netState = kNetStatePlaying;
        world::GameState().NetworkMode = world::kNetworkModeClient;
        SetLocalNetPlayerIdForTesting(kLocalId);
    }
    ~NetGhostWorld() override {
        // The ghosts go first, while the models they were made with are still loaded.
        world::DestroyAllStrategyBlocks();
        ResetScoreDisplay();
        ResetNetGhosts();
        world::SetEnvironmentModuleList(world::GameState().Environment, nullptr);
        for (level::RifHandle* h : opened_) level::kov_undo_rif_load(h);
        level::FreeAllRifLibraries();
        level::ResetRifLoading();
        shell::ClearMemoryPool();
        ResetNetServices();
        ResetPlayerStateMessages();
        world::GameState() = world::GameStateRecord{};
        world::ResetBehaviourKindHooks();
    }

    void LoadModel(const std::string& name) {
        // The bytes are read from the real disk under the build directory and put into the test
        // platform's file store, which is where the level loader looks.
        const std::string path = "kov_huds/" + name + ".rif";
        std::ifstream in(std::filesystem::path(KOV_BINARY_DIR) / "data" / path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        platform.files.AddFile(path, bytes);
        std::string game = path;
        // The loader is given the name with backslashes, as in kov_huds\hnpcmarine.rif, although
        // the file was stored with forward slashes.
        std::replace(game.begin(), game.end(), '/', '\\');
        level::RifHandle* h = level::TryOpenRifFile(game.c_str(), false);
        ASSERT_NE(h, nullptr) << path;
        // Noted before the conversion, so the destructor still undoes the load if the next check
        // fails.
        opened_.push_back(h);
        ASSERT_EQ(level::CopyRifToEngine(h, level::kConvertLibrary, 0, 100), 1) << path;
    }

    // One frame of `ms` milliseconds: behaviours, the ghosts' update and the destruction pass.
    void Frame(int32_t ms = 20) {
        shell::UpdateFrameCounter();
        // Frame time is in 1/65536 s: 20 ms gives 20 * 65536 / 1000 = 1310, rounded down. The
        // product must fit 32 bits, so ms may not exceed 32767.
        shell::SetFrameTimesForTesting(ms * 65536 / 1000, ms * 65536 / 1000);
        world::RunAllBehaviours();
        UpdateNetGhosts();
        // Destruction comes last, so a block flagged by a behaviour or by the ghost update is gone
        // by the end of the same frame.
        world::ProcessFlaggedStrategyBlocks();
    }
    void Frames(int32_t n, int32_t ms = 20) {
        for (int32_t i = 0; i < n; ++i) Frame(ms);
    }

    // The default place lies well inside the room, whose sides are at 100000 either way.
    static world::StrategyBlock* Ghost(int32_t owner, int32_t id, int32_t kind, int32_t subtype = 0,
                                       int32_t subtype2 = 0, shell::Vector3 at = {100, -200, 300}) {
        return CreateNetGhost(owner, id, at, shell::EulerAngles{}, kind, subtype, subtype2);
    }

    // The two ids must differ: a ghost owned by kRemoteId then belongs to somebody other than the
    // local player.
    static constexpr int32_t kLocalId = 4242;
    static constexpr int32_t kRemoteId = 7001;
    world::Module room_;
    std::vector<world::Module*> modules_;
    std::vector<level::RifHandle*> opened_;
};

}  // namespace kov::net::test
