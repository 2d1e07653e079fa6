// A whole game frame on the headless display, as the game program runs one: the shape animations, the
// game's update (input, generators, squad, behaviours and AI, the player, dynamics, sounds), the frame's
// common render code and the HUD, the flip. On the demo level:
// - BM_GameFrame/demo: as shipped, with its NPCs and generators, the player at the start;
// - BM_GameFrame/none: its NPCs and generators taken out, the player in the gallery;
// - BM_GameFrame/30 and /60: the same with that many marines in the hall after the player.
// Prints the processor time of the shipped level and of the 60 marines against the goal, and how the
// marines' cost grows from 30 to 60.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/scene_bench_support.h"
#include "bench/time_recording_reporter.h"
#include "chunks/registry.h"
#include "npc/marine_create.h"
#include "npc/marine_data.h"
#include "npc/vrask_npc.h"
#include "objects/breakables.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/floating_objects.h"
#include "objects/inanimate_objects.h"
#include "objects/lifts.h"
#include "objects/placed_objects.h"
#include "objects/projectiles.h"
#include "objects/track_objects.h"
#include "platform/platform.h"
#include "player/grappling_hook.h"
#include "player/hud.h"
#include "player/player_movement.h"
#include "player/player_status.h"
#include "player/zharkrin_staff.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/render_api.h"
#include "shell/core/frametime.h"
#include "shell/game_flow.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/world_objects.h"

namespace {

using namespace kov;

constexpr double kGoalMs = 0.5;
// The marines' cost is linear when 60 of them cost at most this much more than twice what 30 cost.
constexpr double kLinearSlack = 1.25;
constexpr int32_t kMostMarines = 60;

bool displayUp = false;
bool levelUp = false;

// The kinds the game program registers at start-up, before any level.
void RegisterGameKinds() {
    render::InitialiseWorldBlockPools();
    world::RegisterWorldObjectKinds();
    objects::RegisterInanimateObjectKind();
    npc::RegisterMarineKind();
    npc::RegisterVraskKinds();
    objects::RegisterProjectileKinds();
    objects::RegisterDebrisKinds();
    objects::RegisterCorpseKind();
    objects::RegisterBreakableObjectKind();
    objects::RegisterFloatingObjectKinds();
    objects::RegisterTrackKinds();
    objects::RegisterLiftKinds();
    objects::RegisterPlacedObjectKinds();
    player::RegisterStaffPickupKind();
    player::RegisterGrapplingHookKind();
    player::RegisterPlayerBehaviourKind();
}

bool StartDisplay() {
    if (!displayUp) displayUp = bench::StartHeadlessBenchDisplay(KOV_BENCH_DATA_DIR);
    return displayUp;
}

bool IsNPCOrGenerator(const world::StrategyBlock* block) {
    switch (static_cast<world::BehaviourKind>(block->Kind)) {
        case world::BehaviourKind::VraskNPC:
        case world::BehaviourKind::VraskQueen:
        case world::BehaviourKind::ZharkrinNPC:
        case world::BehaviourKind::KurvanthNPC:
        case world::BehaviourKind::MarineNPC:
        case world::BehaviourKind::MarineNPCAlt:
        case world::BehaviourKind::Generator:
            return true;
        default:
            return false;
    }
}

int32_t CountMarines() {
    int32_t n = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        if (npc::GetMarineData(world::ActiveStrategyBlock(i)) != nullptr) ++n;
    return n;
}

// Rows of ten across the hall's south half, on its floor.
std::vector<shell::Vector3> MarinePosts() {
    std::vector<shell::Vector3> posts;
    for (int32_t i = 0; i < kMostMarines; ++i) posts.push_back({-3150 + (i % 10) * 700, -1, -1000 - (i / 10) * 500});
    return posts;
}

// The demo level started afresh; `marines` < 0 keeps its own NPCs and the player at the start. Otherwise
// they go, the player stands in the gallery above the hall, and that many marine bots in the hall take
// the player as their target: out of the gallery's sight they play far, as the game plays all but eight.
bool StartLevel(int32_t marines) {
    if (levelUp) bench::TearDownBenchLevel();
    levelUp = false;
    RegisterGameKinds();
    if (!bench::StartBenchLevel("demo")) return false;
    levelUp = true;
    if (marines < 0) return true;
    std::vector<world::StrategyBlock*> npcs;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        if (world::StrategyBlock* b = world::ActiveStrategyBlock(i); IsNPCOrGenerator(b)) npcs.push_back(b);
    for (world::StrategyBlock* b : npcs) world::FlagStrategyBlockForDestruction(b);
    world::ProcessFlaggedStrategyBlocks();
    world::StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return false;
    const shell::Vector3 gallery{-2000, -6001, 12300};
    player->DynPtr->Position = player->DynPtr->PrevPosition = gallery;
    player->ContainingModule = world::FindModuleContainingPoint(gallery, nullptr);
    render::SetMainViewPosition(gallery);
    for (const shell::Vector3& post : MarinePosts()) {
        if (CountMarines() == marines) break;
        world::StrategyBlock* marine = npc::CreateMarineBot(post, 1);
        if (marine == nullptr) return false;
        if (npc::MarineData* m = npc::GetMarineData(marine)) m->Target = player;
        world::UpdateVisibleModules();
        world::UpdateNearFarBlocks();
        world::ProcessFlaggedStrategyBlocks();
    }
    return CountMarines() == marines;
}

void GameFrame() {
    shell::UpdateFrameCounter();
    render::UpdateAllShapeAnimations();
    shell::UpdateGame();
    render::RenderGameFrame();
    player::UpdateHUD();
    render::EndFrameRendering();
    render::FlipBuffers();
}

void BM_GameFrame(benchmark::State& state, int32_t marines) {
    if (!StartDisplay() || !StartLevel(marines)) {
        state.SkipWithError("the level does not start headless with its NPCs");
        return;
    }
    for (auto _ : state) GameFrame();
    state.counters["blocks"] = world::NumActiveStrategyBlocks();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    chunks::RegisterAllChunkClasses();
    const std::pair<const char*, int32_t> runs[] = {{"BM_GameFrame/demo", -1},
                                                    {"BM_GameFrame/none", 0},
                                                    {"BM_GameFrame/30", kMostMarines / 2},
                                                    {"BM_GameFrame/60", kMostMarines}};
    for (const auto& [name, marines] : runs)
        benchmark::RegisterBenchmark(name, BM_GameFrame, marines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double demo = reporter.CpuTime("BM_GameFrame/demo");
    const double none = reporter.CpuTime("BM_GameFrame/none");
    const double thirty = reporter.CpuTime("BM_GameFrame/30");
    const double sixty = reporter.CpuTime("BM_GameFrame/60");
    if (demo > 0)
        std::printf("game_frame demo with its NPCs at 640x480: %.3f ms of processor time a frame, %s the goal of %.1f ms\n",
                    demo, demo <= kGoalMs ? "within" : "outside", kGoalMs);
    if (sixty > 0)
        std::printf("game_frame demo with 60 marines after the player: %.3f ms of processor time a frame (%.3f ms without NPCs), %s the goal of %.1f ms\n",
                    sixty, none, sixty <= kGoalMs ? "within" : "outside", kGoalMs);
    if (none > 0 && thirty > 0 && sixty > 0) {
        const double cost30 = thirty - none, cost60 = sixty - none;
        std::printf("game_frame marines' cost: 30 cost %.3f ms, 60 cost %.3f ms a frame (%.2f times), %s the goal of linear growth (at most %.2f times)\n",
                    cost30, cost60, cost30 > 0 ? cost60 / cost30 : 0.0,
                    cost60 <= 2.0 * kLinearSlack * cost30 ? "within" : "outside", 2.0 * kLinearSlack);
    }
    if (levelUp) bench::TearDownBenchLevel();
    platform::Start(platform::Backend::Headless);
    benchmark::Shutdown();
    return 0;
}
