/*
 * Drives the decal code through its public calls and reads the outcome from two places: the stored
 * decals (NumDecals, GetDecal) and the list that UpdateAndDrawDecals leaves for TakeDrawnDecals.
 * The tests go from the ring and its growth to peers, level decals, laser dots and saved blocks,
 * and then to the marks kept on model sections in the section's own frame. The decal, profile,
 * frame time and random state is global, so the fixture resets it on both sides of a test. Taking
 * the drawn list also empties it, so a test that skips the take finds earlier frames still in it.
 */
#include "render/decals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/user_profiles.h"
#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "net/world_event_messages.h"
#include "objects/object_effects.h"
#include "objects/particles.h"
#include "player/player_lifecycle.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "render/detail_levels.h"
#include "render/level_decals.h"
#include "render/render_imports.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/game_options.h"
#include "world/hmodel.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov {
namespace {

using render::Decal;
constexpr int32_t kOne = shell::kFixedOne;
constexpr shell::Vector3 kWall{kOne, 0, 0};     // facing +x
constexpr shell::Vector3 kFloor{0, -kOne, 0};   // facing up (y grows downwards)

// Start and end share one reset, so a test neither inherits decals or settings from an earlier
// suite nor leaves its own behind. Strategy blocks, the sight record, render imports and the net
// send buffer are outside this reset; the tests that touch them put them back themselves.
class DecalsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        ResetAll();
        shell::EnableServiceCallLog(false);
    }
    static void ResetAll() {
        render::ResetDecals();
        objects::ResetParticleSystem();
        render::ClearLevelDecals();
        world::LiveProfileSettings() = world::ProfileSettings{};
        render::ResetDetailLevels();
        shell::ResetFrameTime();
        // Splats pick a texture variant at random, so the generator restarts here to make a test
        // give the same result whichever tests ran before it.
        shell::ResetRandom();
        net::GetNetGameSettings() = net::NetGameSettings{};
        world::GameState() = world::GameStateRecord{};
        shell::TakeServiceCalls();
    }
    // Sets the profile value and then applies it; the ring length comes from the applied detail
    // level. In these tests level 0 gives a ring of 16 and level 3 one longer than 500.
    static void SetDecalDetail(int32_t detail) {
        world::LiveProfileSettings().DetailSettings[render::kDetailDecals] = detail;
        render::ApplyDetailLevels();
    }
    // The differences are taken in 32-bit integers and only then widened, so the points must lie
    // close enough for the subtraction not to overflow. The squares are computed in double.
    static double Distance(const shell::Vector3& a, const shell::Vector3& b) {
        const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
        return std::sqrt(x * x + y * y + z * z);
    }
};

TEST_F(DecalsTest, TheRingWrapsAtTheDetailMaximum) {
    SetDecalDetail(0);
    Decal* first = render::NewDecalSlot();
    // With the slot taken above, this makes 16, which fills the ring exactly: the next index wraps
    // from 15 to 0 while the count stays at 16.
    for (int i = 1; i < 16; ++i) render::NewDecalSlot();
    EXPECT_EQ(render::NumDecals(), 16);
    EXPECT_EQ(render::NextDecalIndex(), 0);
    EXPECT_EQ(render::NewDecalSlot(), first);  // the oldest is overwritten
    EXPECT_EQ(render::NumDecals(), 16);
}

TEST_F(DecalsTest, ALoweredDetailLevelShortensTheRingAtOnce) {
    SetDecalDetail(3);
    for (int i = 0; i < 500; ++i) render::NewDecalSlot();
    Decal* slot0 = render::GetDecal(0);
    SetDecalDetail(0);
    // The next index, 500, lies past the ring of 16: it is dropped and the ring starts again.
    EXPECT_EQ(render::NewDecalSlot(), slot0);
    EXPECT_EQ(render::NextDecalIndex(), 1);
    // The count is held to the ring in the next frame.
    render::UpdateAndDrawDecals();
    EXPECT_EQ(render::NumDecals(), 16);
    EXPECT_EQ(render::TakeDrawnDecals().size(), 16u);
    // Starting from index 1, a hundred more slots go six times round the ring and end at 101 - 96
    // = 5, so the index has to wrap at the new length and not at the old one.
    for (int i = 0; i < 100; ++i) render::NewDecalSlot();
    EXPECT_LT(render::NextDecalIndex(), 16);
}

TEST_F(DecalsTest, AFixedSizeDecalLiesFlatOnItsSurface) {
    shell::EnableServiceCallLog(true);
    const shell::Vector3 point{1000, 2000, 3000};
    render::MakeDecal(2, kWall, point, 7);
    ASSERT_EQ(render::NumDecals(), 1);
    const Decal& d = *render::GetDecal(0);
    EXPECT_EQ(d.Kind, 2);
    EXPECT_EQ(d.Centre, point);
    EXPECT_EQ(d.ModuleIndex, 7);
    EXPECT_EQ(d.TextureOffset, 0);
    for (const shell::Vector3& c : d.Corners) {
        // The descriptor's size of 32 is half a side here, so a corner lies 32 times the root of
        // 2, about 45.3 units, from the centre. The tolerance takes up fixed-point rounding in the
        // turned corners.
        EXPECT_NEAR(Distance(c, point), 32 * std::sqrt(2.0), 2.0);
        EXPECT_NEAR(c.x, point.x, 1);  // in the wall's plane
    }
    // Opposite corners are opposite.
    EXPECT_NEAR(d.Corners[0].y + d.Corners[2].y, 2 * point.y, 2);
    // The square is centred on the hit point, so two opposite corners add up to twice the centre
    // whatever turn the decal was given.
    EXPECT_NEAR(d.Corners[0].z + d.Corners[2].z, 2 * point.z, 2);
    // Bullet holes raise five puffs of dust.
    int32_t dust = 0;
    for (const objects::Particle& p : objects::ActiveParticles()) dust += p.ParticleID == 11 && p.Position == point;
    EXPECT_EQ(dust, 5);
}

// Kinds 3, 5 and 6 choose their sizes by the surface: on a wall they start one unit short of 400,
// on a floor they start at 20 and head for 100. Kinds 4 and 1 start small on a wall as well.
TEST_F(DecalsTest, SplatsAppearGrownOnWallsAndGrowOnFloors) {
    const shell::Vector3 point{0, 0, 0};
    struct Row {
        int32_t kind;
        shell::Vector3 normal;
        int32_t current, full;
        bool floorOffset;
    };
    const Row rows[] = {
        {3, kWall, 399, 400, false}, {5, kWall, 399, 400, false}, {6, kWall, 399, 400, false},
        {3, kFloor, 20, 100, true},  {5, kFloor, 20, 100, true},  {6, kFloor, 20, 100, true},
        {4, kWall, 20, 100, false},  {1, kWall, 20, 200, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " normal y " << row.normal.y);
        // Empties the ring so that each row's decal lands in slot 0, where it is read below.
        render::InitialiseDecalSystem();
        render::MakeDecal(row.kind, row.normal, point, 0);
        const Decal& d = *render::GetDecal(0);
        EXPECT_EQ(d.CurrentSize, row.current);
        EXPECT_EQ(d.FullSize, row.full);
        if (row.kind == 3 || row.kind == 5 || row.kind == 6) {
            // A floor splat's offset is 64 * 65536 plus the random variant. For example 96 * 65536
            // leaves 32 * 65536, the second variant, while a wall splat's offset is the variant
            // alone.
            const int32_t variant = d.TextureOffset - (row.floorOffset ? 64 * 65536 : 0);
            EXPECT_TRUE(variant == 0 || variant == 32 * 65536) << d.TextureOffset;
        } else {
            EXPECT_EQ(d.TextureOffset, 0);
        }
        // For a growing decal the current size is the distance from centre to corner, unlike the
        // fixed-size bullet hole, whose size is half a side.
        for (const shell::Vector3& c : d.Corners) EXPECT_NEAR(Distance(c, point), row.current, 2.0);
    }
}

TEST_F(DecalsTest, AFloorSplatGrowsAtItsRateUpToItsFullSize) {
    shell::SetFrameTimeForTesting(kOne / 10);  // 10 units a frame at 100 a second
    render::MakeDecal(3, kFloor, {0, 0, 0}, 0);
    std::vector<int32_t> sizes;
    for (int frame = 0; frame < 10; ++frame) {
        render::UpdateAndDrawDecals();
        sizes.push_back(render::GetDecal(0)->CurrentSize);
    }
    // The steps are 9 and not 10: kOne / 10 rounds down, so 100 units a second over that time
    // comes to just under 10 and the fraction is dropped. From 20 this gives 29, 38 and so on to
    // 92; the next step would reach 101 and is held at 100.
    EXPECT_EQ(sizes, (std::vector<int32_t>{29, 38, 47, 56, 65, 74, 83, 92, 100, 100}));
    const std::vector<Decal> drawn = render::TakeDrawnDecals();
    // One decal was drawn in each of ten frames and nothing took the list in between, so it holds
    // ten copies, the last at full size.
    ASSERT_EQ(drawn.size(), 10u);
    for (const shell::Vector3& c : drawn.back().Corners) EXPECT_NEAR(Distance(c, {0, 0, 0}), 100, 2.0);
}

// Four marks of a kind may share a spot. A further one is not stored; for a kind that grows, it
// enlarges a mark already there, beginning with the earliest slot.
TEST_F(DecalsTest, AFifthShotAtOneSpotGrowsTheMarksThere) {
    const shell::Vector3 point{500, 500, 500};
    // The centres are 500 to 503 along x, slightly apart but all near enough to the later shot to
    // count as the same spot.
    for (int i = 0; i < 4; ++i) render::AddDecal(4, kWall, {500 + i, 500, 500}, 0);
    ASSERT_EQ(render::NumDecals(), 4);
    render::AddDecal(4, kWall, point, 0);
    EXPECT_EQ(render::NumDecals(), 4);
    EXPECT_EQ(render::GetDecal(0)->FullSize, 200);
    EXPECT_EQ(render::GetDecal(1)->FullSize, 100);
    // The first grows to 400 and is held there; then the next grows.
    for (int i = 0; i < 3; ++i) render::AddDecal(4, kWall, point, 0);
    EXPECT_EQ(render::GetDecal(0)->FullSize, 400);
    EXPECT_EQ(render::GetDecal(1)->FullSize, 200);

    // A kind without the flag only refuses the fifth.
    for (int i = 0; i < 4; ++i) render::AddDecal(1, kWall, point, 0);
    EXPECT_EQ(render::DecalAlreadyThere(1, point), 1);
    EXPECT_EQ(render::GetDecal(4)->FullSize, 200);
    // The box is open: a centre on its edge does not count.
    EXPECT_EQ(render::DecalAlreadyThere(1, {500 + 200, 500, 500}), 0);
    // The centres are at x = 500 and the half-width is 200, so 699 is inside and 700 is not.
    EXPECT_EQ(render::DecalAlreadyThere(1, {500 + 199, 500, 500}), 1);
}

TEST_F(DecalsTest, OnlyBulletMarksReachThePeers) {
    net::GetNetGameSettings().netState = net::kNetStatePlaying;
    world::GameState().NetworkMode = world::kNetworkModeHost;
    for (int32_t kind = 0; kind < render::kDecalKindCount; ++kind) {
        SCOPED_TRACE(kind);
        for (bool shares : {false, true}) {
            net::GetNetGameSettings().networkDecals = shares ? 1 : 0;
            // A fresh ring for each round keeps the limit of four marks at one spot from refusing
            // the decal, which would look the same as a kind that is not sent.
            render::InitialiseDecalSystem();
            net::ResetNetMessages();
            net::ResetWorldEventMessages();
            render::AddDecal(kind, kWall, {0, 0, 0}, 0);
            const std::span<const uint8_t> sent = net::NetSendBufferBytes().subspan(net::NetSendBuffer().headerSize);
            // The size is compared first, so the type byte is read only when a record is there;
            // with nothing sent the span past the header is empty.
            const bool wrote = sent.size() == net::kNetRecordSize[net::NetMT_MakeDecal] && sent[0] == net::NetMT_MakeDecal;
            EXPECT_EQ(wrote, shares && (kind == 1 || kind == 2));
        }
    }
    net::GetNetGameSettings().netState = 0;
    // The fixture's reset does not clear the send buffer, so the last record written is dropped
    // here.
    net::ResetNetMessages();
}

TEST_F(DecalsTest, LevelDecalsAreDrawnWithTheWorldDecals) {
    render::LevelDecal* level = render::AllocateLevelDecal();
    level->Kind = 8;
    level->Corners[2] = {1, 2, 3};
    level->ModuleNumber = 4;
    level->Extra = 5 * 65536;
    render::MakeDecal(2, kWall, {}, 0);
    render::UpdateAndDrawDecals();
    const std::vector<Decal> drawn = render::TakeDrawnDecals();
    ASSERT_EQ(drawn.size(), 2u);
    // The ring's decal comes first and the level decal after it, with its ModuleNumber and Extra
    // carried over as the drawn decal's module index and texture offset.
    EXPECT_EQ(drawn[1].Kind, 8);
    EXPECT_EQ(drawn[1].Corners[2], (shell::Vector3{1, 2, 3}));
    EXPECT_EQ(drawn[1].ModuleIndex, 4);
    EXPECT_EQ(drawn[1].TextureOffset, 5 * 65536);
}

// The dots need three things together: the sight record shown, the Zharkrin species, and a player
// with a containing module. The test adds or removes these in turn, and the ring stays empty so
// that anything drawn is a dot.
TEST_F(DecalsTest, TheZharkrinSeesItsThreeLaserDots) {
    render::ZharkrinSightRecord& sights = render::ZharkrinSights();
    sights = {};
    sights.Shown = 1;
    for (int dot = 0; dot < 3; ++dot) {
        sights.EndPoints[dot] = {100 * dot, 0, 5000};
        sights.Normals[dot] = {0, 0, -kOne};
    }
    world::GameState().Species = world::kSpeciesZharkrin;
    // No module for the player: no dots.
    render::UpdateAndDrawDecals();
    EXPECT_TRUE(render::TakeDrawnDecals().empty());

    world::InitialiseStrategyBlocks();
    world::Module module;
    module.Index = 6;
    world::StrategyBlock* block = world::AllocateStrategyBlock();
    block->Kind = 1;
    block->ContainingModule = &module;
    player::InitialisePlayer(block, 1);
    render::UpdateAndDrawDecals();
    const std::vector<Decal> drawn = render::TakeDrawnDecals();
    ASSERT_EQ(drawn.size(), 3u);
    for (int dot = 0; dot < 3; ++dot) {
        EXPECT_EQ(drawn[dot].Kind, render::kDecalKindLaserDot);
        EXPECT_EQ(drawn[dot].ModuleIndex, 6);
        EXPECT_EQ(drawn[dot].TextureOffset, 0);
        for (const shell::Vector3& c : drawn[dot].Corners) {
            EXPECT_EQ(c.z, 5000);  // flat on the wall facing the player
            EXPECT_NEAR(Distance(c, sights.EndPoints[dot]), 20 * std::sqrt(2.0), 1.0);
        }
    }
    // Hidden dots, or another species, draw nothing.
    sights.Shown = 0;
    render::UpdateAndDrawDecals();
    EXPECT_TRUE(render::TakeDrawnDecals().empty());
    sights.Shown = 1;
    world::GameState().Species = world::kSpeciesMarine;
    render::UpdateAndDrawDecals();
    EXPECT_TRUE(render::TakeDrawnDecals().empty());
    // The block points at a module on this test's stack, so the player and the blocks are let go
    // before the module goes out of scope.
    player::DeInitialisePlayer();
    world::InitialiseStrategyBlocks();
    sights = {};
}

// A Zharkrin NPC in view whose sight shows dots (it aims at nothing) draws them as laser-dot decals in
// the player's module, whatever the player's species; with its sight off it draws none.
TEST_F(DecalsTest, AZharkrinNPCsSightDotsAreDrawnWithTheDecals) {
    world::InitialiseStrategyBlocks();
    world::InitialiseDisplayBlockPool();
    world::Module module;
    module.Index = 4;
    world::StrategyBlock* player = world::AllocateStrategyBlock();
    player->Kind = 1;
    player->ContainingModule = &module;
    player::InitialisePlayer(player, 1);
    world::GameState().Species = world::kSpeciesMarine;
    world::StrategyBlock* npc = world::AllocateStrategyBlock();
    npc->Kind = static_cast<int32_t>(world::BehaviourKind::ZharkrinNPC);
    world::DisplayBlock* block = world::AllocateDisplayBlock();
    ASSERT_NE(block, nullptr);
    block->SBptr = npc;
    // The NPC's sight as the NPC code hands it to the renderer.
    static bool sightOn;
    static render::ZharkrinSightRecord sight;
    sightOn = true;
    for (int dot = 0; dot < 3; ++dot) {
        sight.EndPoints[dot] = {100 * dot, 0, 5000};
        sight.Normals[dot] = {0, 0, -kOne};
    }
    const render::RenderImports before = render::GetRenderImports();
    // Starts from a copy of the current imports so that only the sight hook changes; the saved set
    // goes back in at the end.
    render::RenderImports imports = before;
    imports.zharkrinNpcSight = [](const world::StrategyBlock*, bool& onPlayer, shell::Vector3&,
                                  render::ZharkrinSightRecord& dots) {
        onPlayer = false;
        dots = sight;
        return sightOn;
    };
    render::SetRenderImports(imports);
    render::UpdateAndDrawDecals();
    const std::vector<Decal> drawn = render::TakeDrawnDecals();
    ASSERT_EQ(drawn.size(), 3u);
    for (int dot = 0; dot < 3; ++dot) {
        EXPECT_EQ(drawn[dot].Kind, render::kDecalKindLaserDot);
        EXPECT_EQ(drawn[dot].ModuleIndex, 4);
        EXPECT_EQ(drawn[dot].Centre, sight.EndPoints[dot]);
    }
    sightOn = false;
    render::UpdateAndDrawDecals();
    EXPECT_TRUE(render::TakeDrawnDecals().empty());
    render::SetRenderImports(before);
    player::DeInitialisePlayer();
    world::InitialiseDisplayBlockPool();
    world::InitialiseStrategyBlocks();
}

// ---- Saving ----

std::vector<uint8_t> DecalBlock(int32_t size, int32_t count, const std::vector<int32_t>& kinds) {
    shell::ByteWriter out;
    out.I32(world::kSaveBlockDecals);
    out.I32(size);
    out.I32(count);
    for (int32_t kind : kinds) {
        out.I32(kind);
        // The kind and these 31 words make one record of 32 words. Word 29 of this loop is word 30
        // of the record, so the full size sits at byte 120.
        for (int w = 0; w < 31; ++w) out.I32(w == 29 ? 400 : 0);  // full size 400
    }
    return out.Take();
}

TEST_F(DecalsTest, DecalsSurviveASaveAndLoad) {
    world::ResetSaveBuffer();
    render::SaveDecals();
    // An empty ring writes no block at all, not even a header with count 0.
    EXPECT_TRUE(world::SaveBufferContents().empty());
    render::MakeDecal(3, kFloor, {10, 20, 30}, 2);
    render::MakeDecal(0, kWall, {-10, 20, 30}, 3);
    // Copies, not pointers, since the ring is cleared before the loaded decals are compared with
    // them.
    std::vector<Decal> before{*render::GetDecal(0), *render::GetDecal(1)};
    render::SaveDecals();
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(saved.size(), 12u + 2 * 128);
    shell::ByteReader in(saved);
    EXPECT_EQ(in.I32(), 13);
    // The stored size includes the header: 2 * 128 + 12 = 268 bytes.
    EXPECT_EQ(in.I32(), 2 * 128 + 12);
    EXPECT_EQ(in.I32(), 2);
    EXPECT_EQ(in.I32(), 3);  // the first record's kind
    in.Seek(12 + 100);
    EXPECT_EQ(in.I32(), 10);  // its centre at offset 100

    render::InitialiseDecalSystem();
    render::LoadDecals(saved);
    ASSERT_EQ(render::NumDecals(), 2);
    EXPECT_EQ(*render::GetDecal(0), before[0]);
    EXPECT_EQ(*render::GetDecal(1), before[1]);
    world::ResetSaveBuffer();
}

// A block is taken only if its size agrees with its count and the bytes are all present; then
// records are judged singly, so one bad kind does not cost the others. The mismatched row says 140
// bytes where two records need 268.
TEST_F(DecalsTest, LoadingChecksTheBlockAndEveryKind) {
    std::vector<uint8_t> truncated = DecalBlock(12 + 128, 1, {3});
    // One byte short: the header still says 140 and the data holds 139.
    truncated.resize(truncated.size() - 1);
    struct Row {
        const char* what;
        std::vector<uint8_t> block;
        int32_t loaded;
    };
    const Row rows[] = {
        {"one record", DecalBlock(12 + 128, 1, {3}), 1},
        {"size not matching", DecalBlock(12 + 128, 2, {3}), 0},
        {"count 0", DecalBlock(12, 0, {}), 0},
        {"shorter than its size", truncated, 0},
        {"kind 10 dropped", DecalBlock(12 + 2 * 128, 2, {10, 4}), 1},
        {"negative kind dropped", DecalBlock(12 + 128, 1, {-1}), 0},
        {"huge kind dropped", DecalBlock(12 + 128, 1, {0x7FFFFFFF}), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        render::InitialiseDecalSystem();
        render::LoadDecals(row.block);
        EXPECT_EQ(render::NumDecals(), row.loaded);
        render::UpdateAndDrawDecals();  // whatever came in is drawn through its own kind's row
    }
}

// ---- Object decals ----

class ObjectDecalsTest : public DecalsTest {
protected:
    world::SectionTemplate tmpl;
    world::HModelSection section;
    world::HModelSection child;
    world::EngineShape* shape = reinterpret_cast<world::EngineShape*>(&section);  // only tested for null
    void SetUp() override {
        DecalsTest::SetUp();
        world::LiveProfileSettings().DetailSettings[render::kDetailObjectDecals] = 1;
        render::ApplyDetailLevels();
        section.Template = &tmpl;
        section.Shape = shape;
        section.WorldPosition = {1000, 0, 0};
        // With an identity orientation, going into the section's frame is only a subtraction of
        // its position, which keeps the expected centres easy to work out.
        section.WorldOrientation = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
        // The copy has to come before FirstChild is set. Taken afterwards, the child would name
        // itself as its own child and a walk down the model would not end.
        child = section;
        child.WorldPosition = {2000, 0, 0};
        section.FirstChild = &child;
    }
};

TEST_F(ObjectDecalsTest, TheKindFollowsTheSectionsSurface) {
    struct Row {
        uint32_t flags;
        int32_t kind;
    };
    // The last two rows fix the order when two flags are set: 0x28 holds 0x20 and 0x8 and gives 5,
    // so 0x8 wins over 0x20; 0x30 holds 0x20 and 0x10 and gives 3, so 0x20 wins over 0x10.
    const Row rows[] = {{0x8, 5}, {0x20, 3}, {0x10, 4}, {0, 2}, {0x28, 5}, {0x30, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        tmpl.Flags = row.flags;
        section.NumObjectDecals = section.NextObjectDecal = 0;
        render::AddObjectDecal(kWall, {1100, 50, 0}, &section);
        ASSERT_EQ(section.NumObjectDecals, 1);
        const render::ObjectDecalEntry e = render::ReadObjectDecal(section.ObjectDecals[0]);
        EXPECT_EQ(e.Kind, row.kind);
        EXPECT_EQ(e.Centre, (shell::Vector3{100, 50, 0}));  // in the section's frame
        for (const shell::Vector3& c : e.Corners) EXPECT_NEAR(Distance(c, e.Centre), 40 * std::sqrt(2.0), 2.0);
    }
}

TEST_F(ObjectDecalsTest, TheSectionRingHoldsSixteen) {
    for (int i = 0; i < 20; ++i) render::AddObjectDecal(kWall, {1000 + i, 0, 0}, &section);
    EXPECT_EQ(section.NumObjectDecals, 16);
    EXPECT_EQ(section.NextObjectDecal, 4);
    // Marks 16 to 19 overwrite slots 0 to 3. Slot 0 therefore holds the mark made at 1016, stored
    // as 16 from the section's position of 1000.
    EXPECT_EQ(render::ReadObjectDecal(section.ObjectDecals[0]).Centre.x, 16);
    // A damaged next index from a save starts again at 0.
    section.NextObjectDecal = 99;
    render::AddObjectDecal(kWall, {1050, 0, 0}, &section);
    EXPECT_EQ(render::ReadObjectDecal(section.ObjectDecals[0]).Centre.x, 50);
}

TEST_F(ObjectDecalsTest, RefusedWhenOffOrByTheTemplate) {
    tmpl.Flags = render::kTemplateRefusesDecals;
    render::AddObjectDecal(kWall, {1000, 0, 0}, &section);
    EXPECT_EQ(section.NumObjectDecals, 0);
    tmpl.Flags = 0;
    world::LiveProfileSettings().DetailSettings[render::kDetailObjectDecals] = 0;
    render::ApplyDetailLevels();
    render::AddObjectDecal(kWall, {1000, 0, 0}, &section);
    EXPECT_EQ(section.NumObjectDecals, 0);
    render::AddObjectDecal(kWall, {1000, 0, 0}, nullptr);
}

TEST_F(ObjectDecalsTest, ASectionDrawsItsDecalsAndItsChildrens) {
    render::AddObjectDecal(kWall, {1100, 0, 0}, &section);
    render::AddObjectDecal(kWall, {2200, 0, 0}, &child);
    render::AddObjectDecal(kWall, {2300, 0, 0}, &child);
    render::DrawObjectDecals(nullptr, &section);
    std::vector<Decal> drawn = render::TakeDrawnDecals();
    ASSERT_EQ(drawn.size(), 3u);
    // Back in world space.
    EXPECT_NEAR(Distance(drawn[0].Corners[0], {1100, 0, 0}), 40 * std::sqrt(2.0), 2.0);
    // The section's own mark is drawn first and the child's follow. This one is stored as 300 from
    // the child at 2000 and has to come back through the child's position, not the parent's.
    EXPECT_NEAR(Distance(drawn[2].Corners[0], {2300, 0, 0}), 40 * std::sqrt(2.0), 2.0);
    // A hidden section hides its children's too; a section with no shape draws nothing.
    section.SectionFlags = 0x4;
    render::DrawObjectDecals(nullptr, &section);
    EXPECT_TRUE(render::TakeDrawnDecals().empty());
    section.SectionFlags = 0;
    section.Shape = nullptr;
    render::DrawObjectDecals(nullptr, &section);
    EXPECT_TRUE(render::TakeDrawnDecals().empty());
}

// The frame's effect pass draws the marks on the model of every block drawn this frame.
TEST_F(ObjectDecalsTest, TheEffectPassDrawsTheMarksOnADrawnModel) {
    render::AddObjectDecal(kWall, {1100, 0, 0}, &section);
    render::AddObjectDecal(kWall, {2200, 0, 0}, &child);
    world::HModelController model;
    model.RootSection = &section;
    world::DisplayBlock block;
    block.ObHModel = &model;
    world::DisplayBlock* const drawn[] = {&block};
    render::SetDrawnDisplayBlocks(drawn);
    objects::DrawObjectEffects();
    // The list names a block on this test's stack, so it is emptied before that block goes away.
    render::SetDrawnDisplayBlocks({});
    const std::vector<Decal> marks = render::TakeDrawnDecals();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NEAR(Distance(marks[1].Corners[0], {2200, 0, 0}), 40 * std::sqrt(2.0), 2.0);
}

}  // namespace
}  // namespace kov
