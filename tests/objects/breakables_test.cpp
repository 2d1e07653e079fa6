// Breakable objects: what their set-up gives them, how they break into their fragment groups and tell
// their target, the display-block limit that stops the pieces, and their save block.
#include <gtest/gtest.h>

#include "level/setup_records.h"
#include "player/weapon_templates.h"
#include "tests/objects/objects_test_support.h"

namespace kov::objects {
namespace {

// Builds breakable objects from set-up records through the behaviour hooks of kind 68, damages
// them through the player's damage code and reads back health, flags, fragments, sounds, requests
// and save bytes. The tests that count pieces bring the crate near first, so that it has a display
// block when it breaks. A broken crate is only flagged at the hit and stays readable until the
// next frame is run, so checks on its flags come before that frame.
constexpr int32_t kKind = 68;

class BreakablesTest : public ObjectsWorldTest {
protected:
    // The shape index goes on the block itself before the behaviour is initialised, as well as
    // into the record. The target is given by name alone, so a test that wants the request
    // delivered resolves the links once both blocks exist.
    world::StrategyBlock* Crate(int32_t integrity, int32_t shape, world::SBName target = {}, int32_t request = 0) {
        level::BreakableObjectSetup setup;
        setup.Position = {1000, -300, 2000};
        setup.Angles = {0, 512, 0};
        setup.ShapeIndex = shape;
        setup.Name = world::SBName::FromHalves(68, ++names_);
        setup.Integrity = integrity;
        setup.TargetName = target;
        setup.RequestValue = request;
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        block->ShapeIndex = shape;
        world::InitialiseBehaviour(block, kKind, &setup);
        return block;
    }
    // What the near/far pass does when the crate's room is seen.
    static void Near(world::StrategyBlock* block) { world::GetBehaviourKindHooks(kKind).makeNear(block); }

    // Counts up so that no two crates of a test share a name.
    int32_t names_ = 0;
};

TEST_F(BreakablesTest, IntegrityGivesHealthAndTheIntegrityWord) {
    const int32_t shape = BoxShape(300);
    struct Row {
        // Health is ten times the integrity and the word ten times the health: 5 gives 50 and 500.
        // Below zero counts as zero, and a word of 0 is raised to 1. Above 20 the object is
        // indestructible: 21 still gets its 210 health, but the word is 100.
        int32_t integrity, health, word, indestructible;
    } rows[] = {{0, 0, 1, 0}, {-3, 0, 1, 0}, {1, 10, 100, 0}, {5, 50, 500, 0}, {20, 200, 2000, 0}, {21, 210, 100, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.integrity);
        world::StrategyBlock* crate = Crate(r.integrity, shape);
        const BreakableObjectData* data = GetBreakableObjectData(crate);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(crate->Health, r.health << 16);
        EXPECT_EQ(crate->Armour, 2 << 16);
        EXPECT_EQ(crate->DamageFlags, 43u);
        EXPECT_EQ(crate->BehaviourWord1, r.word);
        EXPECT_EQ(data->Indestructible, r.indestructible);
        ASSERT_NE(crate->DynPtr, nullptr);
        EXPECT_EQ(crate->DynPtr->Position, (shell::Vector3{1000, -300, 2000}));
        EXPECT_EQ(crate->DynPtr->OrientEuler, (shell::EulerAngles{0, 512, 0}));
    }
}

// The demo's crate: shot with the rifle until its integrity is gone, it breaks into its groups of three
// and two pieces, which fly up and fade out within three seconds.
TEST_F(BreakablesTest, ACrateShotUntilItsIntegrityIsGoneBreaksIntoFivePieces) {
    const int32_t piece = BoxShape(50);
    const int32_t shard = BoxShape(20);
    const int32_t shape = BoxShape(300, {{piece, 3, 0, 0, 0}, {shard, 2, 0, 0, 0}});
    world::StrategyBlock* crate = Crate(2, shape);
    Near(crate);
    ASSERT_NE(crate->DisplayPtr, nullptr);
    const player::DamageProfile* rifle = player::GetDamageProfileAt(0, 1);
    int32_t shots = 0;
    // The shot that breaks the crate leaves its block in place with the destroy flag set, so the
    // flag ends the loop as well as missing data. The cap of 100 keeps a crate that never breaks
    // from hanging the test.
    while (GetBreakableObjectData(crate) != nullptr && !(crate->Flags & world::kSBDestroyThisFrame) && shots < 100) {
        player::CauseDamageToObject(crate, rifle, shell::kFixedOne, nullptr);
        ++shots;
        // All five pieces appear within the very shot that takes the health to zero, and none
        // before it.
        EXPECT_EQ(NumShapeFragments(), crate->Health > 0 ? 0 : 5);
    }
    EXPECT_GT(shots, 1);
    ASSERT_EQ(NumShapeFragments(), 5);
    int32_t pieces = 0, shards = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        // Only fragments carry FragmentData, so other kinds must be skipped before the cast below.
        if (b->Kind != 26) continue;
        pieces += b->ShapeIndex == piece;
        shards += b->ShapeIndex == shard;
        // Thrown upwards (y grows downwards), from within the crate's box.
        EXPECT_LE(b->DynPtr->LinImpulse.y, 0);
        EXPECT_LE(std::abs(b->DynPtr->Position.x - 1000), 300);
        EXPECT_LE(std::abs(b->DynPtr->Position.z - 2000), 300);
        const int32_t life = static_cast<const FragmentData*>(b->BehaviourData)->Life;
        // Lives are 16.16 seconds: 0xFFFF is just under one second, 0x2FFFF just under three.
        EXPECT_TRUE(life == 0xFFFF || life == 0x2FFFF) << life;
    }
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(shards, 2);
    // No break sound of the shape's own: the plain one.
    const std::vector<sound::PlayedSound> played = sound::TakeSoundsPlayedForTesting();
    EXPECT_NE(std::find(played.begin(), played.end(), sound::PlayedSound{86, "d"}), played.end());
    Frame();
    EXPECT_EQ(GetBreakableObjectData(crate), nullptr);  // gone at the frame's fixed point
    for (int i = 0; i < 200; ++i) Frame();              // four seconds
    EXPECT_EQ(NumShapeFragments(), 0);
}

TEST_F(BreakablesTest, NoPiecesAreMadeBeyondTheDisplayBlockLimit) {
    const int32_t shape = BoxShape(300, {{BoxShape(50), 3, 0, 0, 0}, {BoxShape(20), 2, 0, 0, 0}});
    // The crate asks for five pieces. With 745 display blocks in use, the first piece makes 746
    // and the other four are refused; with 746 in use, none is made.
    for (const int32_t inUse : {745, 746}) {
        SCOPED_TRACE(inUse);
        world::StrategyBlock* crate = Crate(0, shape);
        Near(crate);
        std::vector<world::DisplayBlock*> filler;
        while (world::NumActiveDisplayBlocks() < inUse) filler.push_back(world::AllocateDisplayBlock());
        player::CauseDamageToObject(crate, player::GetDamageProfileAt(0, 1), shell::kFixedOne, nullptr);
        EXPECT_EQ(NumShapeFragments(), inUse == 746 ? 0 : 1);  // one piece takes the 746th block
        // The filler belongs to no strategy block, so it is freed by hand; the crate and its piece
        // go next, so that the second round counts from nothing.
        for (world::DisplayBlock* d : filler) world::DestroyDisplayBlock(d);
        world::DestroyAllStrategyBlocks();
    }
}

TEST_F(BreakablesTest, TheTargetHearsOnceAsTheObjectShattersAndNothingBreaksAnIndestructibleOne) {
    const int32_t shape = BoxShape(300);
    world::StrategyBlock* door = world::AllocateStrategyBlock();
    door->Name = world::SBName::FromHalves(5, 6);
    door->Kind = 49;
    // Static, because the listener below captures nothing and could not reach an ordinary local.
    static std::vector<int32_t> heard;
    heard.clear();
    world::BehaviourKindHooks listener;
    listener.request = [](world::StrategyBlock*, int32_t on, int32_t parameter, world::StrategyBlock*) {
        // Puts the request value back together: 7 arrives as on = 1 and parameter = 3, and 1 | 3
        // << 1 is 7 again.
        heard.push_back(on | (parameter << 1));
    };
    world::RegisterBehaviourKindHooks(49, listener);
    world::StrategyBlock* crate = Crate(1, shape, door->Name, 7);
    world::StrategyBlock* wall = Crate(21, shape, door->Name, 9);
    world::ResolveStrategyBlockLinks();
    const player::DamageProfile* rifle = player::GetDamageProfileAt(0, 1);
    // The crate has only 10 health, so later hits strike it after it has broken; they must not
    // send the request again. No frame is run, so both blocks can still be read afterwards.
    for (int i = 0; i < 5; ++i) {
        player::CauseDamageToObject(crate, rifle, 4 << 16, nullptr);
        player::CauseDamageToObject(wall, rifle, 4 << 16, nullptr);
    }
    EXPECT_EQ(heard, (std::vector<int32_t>{7}));
    EXPECT_NE(crate->Flags & world::kSBDestroyThisFrame, 0u);
    EXPECT_EQ(wall->Flags & world::kSBDestroyThisFrame, 0u);
    // The hooks outlast this test's blocks, so the listener is taken out again for kind 49.
    world::RegisterBehaviourKindHooks(49, {});
}

TEST_F(BreakablesTest, ItsSaveBlockKeepsItsDamage) {
    const int32_t shape = BoxShape(300);
    world::StrategyBlock* crate = Crate(3, shape);
    player::CauseDamageToObject(crate, player::GetDamageProfileAt(0, 1), shell::kFixedOne, nullptr);
    const int32_t health = crate->Health;
    // Makes sure the shot did harm; otherwise the restored health would equal the full 30 and
    // prove nothing.
    ASSERT_LT(health, 30 << 16);
    world::ResetSaveBuffer();
    SaveBreakableObjectBehaviour(crate);
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(saved.size(), 44u);
    EXPECT_EQ(CheckBreakableObjectSave(saved), nullptr);
    crate->Health = 30 << 16;
    // The load is handed bytes and no block, so it has to find the crate from what was saved.
    LoadBreakableObjectBehaviour(saved);
    EXPECT_EQ(crate->Health, health);
    EXPECT_EQ(crate->DamageFlags, 43u);
    // Four bytes short, 40 instead of 44: the check returns null for a good block and something
    // else for a refused one.
    std::vector<uint8_t> cut(saved.begin(), saved.end() - 4);
    EXPECT_NE(CheckBreakableObjectSave(cut), nullptr);
}

}  // namespace
}  // namespace kov::objects
