// Inanimate objects made from their set-up records in an empty world: what they are made with, how they
// break and burst, how pickups hide and come back, dropped weapons' names, and their save blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "world/engine_shape.h"
#include "level/setup_records.h"
#include "world/shape_registry.h"
#include "net/net_game_settings.h"
#include "objects/debris.h"
#include "objects/explosions.h"
#include "tests/world/world_builder.h"
#include "objects/inanimate_objects.h"
#include "objects/particles.h"
#include "platform/headless/manual_clock.h"
#include "platform/platform.h"
#include "player/player_damage.h"
#include "player/player_test_seam.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "shell/game_flow.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

constexpr int32_t kKind = 39;

// Runs on a hand-driven clock so that frame lengths are exact, and resets the shared pools and
// settings both before and after each test, so nothing is inherited or left behind.
class InanimateObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The services in use before are kept for TearDown to put back.
        previous_ = platform::Install(platform::Services{.clock = &clock_});
        Reset();
        RegisterInanimateObjectKind();
        // A room round the barrels, so their explosions are made.
        room_ = std::make_unique<world::test::TestWorld>();
        // The room is large enough to hold the barrel position used below, (100, -300, 200), with
        // plenty of space around it.
        room_->AddModule({0, 0, 0}, 20000, 20000, 20000);
        room_->Finish();
    }
    void TearDown() override {
        // The order matters: blocks go while their room still stands, then the room, then the
        // pools are reset. The old services come back last, because the installed ones point at
        // clock_, which ends with the fixture.
        world::DestroyAllStrategyBlocks();
        room_.reset();
        Reset();
        platform::Install(previous_);
    }
    static void Reset() {
        world::InitialiseStrategyBlocks();
        world::InitialiseDisplayBlockPool();
        shell::ResetGameFlow();
        player::ResetPlayerServices();
        player::ResetPlayerDamage();
        net::GetNetGameSettings() = net::NetGameSettings{};
        ResetParticleSystem();
        ResetParticlesAndDebris();
        shell::ResetFrameTime();
        shell::SetLastFrameMilliseconds(0);
    }

    // Takes the record by value because InitialiseBehaviour gets a pointer it may write through,
    // so a caller can change its own copy and use it again. The result is null when no block is
    // free, and a block whose set-up failed comes back flagged, without data.
    static world::StrategyBlock* Make(level::InanimateObjectSetup setup) {
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        if (block == nullptr) return nullptr;
        // The shape is set on the block before the behaviour is initialised, so the set-up already
        // finds it there.
        block->ShapeIndex = setup.ShapeIndex;
        world::InitialiseBehaviour(block, kKind, &setup);
        return block;
    }
    static level::InanimateObjectSetup Barrel(int32_t blast = 1, int32_t type = kInanimateStatic) {
        level::InanimateObjectSetup setup;
        setup.Type = type;
        setup.Integrity = 1;
        setup.Mass = 5;
        // The blast kind sits from bit 4 upward: 1 gives 16 and 2 gives 32, while 0 leaves an
        // object that does not explode.
        setup.RequestMode = blast << 4;
        setup.Position = {100, -300, 200};
        return setup;
    }
    static level::InanimateObjectSetup Pickup(int32_t type, int32_t subtype) {
        level::InanimateObjectSetup setup;
        setup.Type = type;
        setup.SubtypeOrState = subtype;
        setup.Integrity = 2;
        setup.Mass = 1;
        return setup;
    }
    // One game frame of the behaviours, 20 ms long; returns its frame time.
    int32_t Frame() {
        // The clock moves before the frame counter is updated, so the behaviours see a frame of 20
        // ms. Flagged blocks are removed last, after the walk over the behaviours has ended.
        clock_.Advance(20);
        shell::UpdateFrameCounter();
        world::RunAllBehaviours();
        world::ProcessFlaggedStrategyBlocks();
        return shell::FrameTime();
    }

    platform::ManualClock clock_;
    platform::Services previous_;
    std::unique_ptr<world::test::TestWorld> room_;
};

TEST_F(InanimateObjectsTest, IsMadeWithHealthByIntegrityAndAMassThatPushesCanDivideBy) {
    level::InanimateObjectSetup setup = Barrel(0);
    setup.Integrity = 3;
    // A mass of 0 would be a divisor of zero when something pushes the object, so it has to come
    // out as 1 in the dynamics block.
    setup.Mass = 0;
    world::StrategyBlock* block = Make(setup);
    ASSERT_NE(block, nullptr);
    const InanimateObjectData* data = GetInanimateObjectData(block);
    ASSERT_NE(data, nullptr);
    // Health is ten points for each point of integrity, in 16.16 fixed point: integrity 3 gives
    // 30.
    EXPECT_EQ(block->Health, 30 << 16);
    EXPECT_EQ(block->Armour, 2 << 16);
    EXPECT_EQ(block->DamageFlags, 43u);
    EXPECT_EQ(data->Indestructible, 0);
    ASSERT_NE(block->DynPtr, nullptr);
    EXPECT_EQ(block->DynPtr->Mass, 1);
    EXPECT_EQ(block->DynPtr->Position, setup.Position);

    // The same record is used with an integrity of 21, which makes the object indestructible,
    // where 3 did not.
    setup.Integrity = 21;
    EXPECT_EQ(GetInanimateObjectData(Make(setup))->Indestructible, 1);
}

TEST_F(InanimateObjectsTest, ABarrelBrokenBurstsOneTenthOfASecondLaterNeverInTheSameFrame) {
    // A barrel in view, whose shape breaks into two pieces.
    world::FragmentEntry pieces[] = {{1, 2, 0, 0, 0}, {}};
    world::FragmentDescriptor description{pieces, nullptr};
    // The shape lives on this test's stack and the slot holds its address, so the blocks and the
    // slot are released before the test returns.
    world::EngineShape shape;
    shape.Fragments = &description;
    world::InitialiseMainShapeList();
    const int32_t slot = world::AllocateShapeSlot();
    world::SetShapeByIndex(slot, &shape);
    level::InanimateObjectSetup setup = Barrel();
    setup.ShapeIndex = slot;
    world::StrategyBlock* barrel = Make(setup);
    ASSERT_NE(barrel, nullptr);
    // Brings the barrel into view, since the pieces are made from the shape that its display
    // shows.
    world::MakeObjectNear(barrel);
    Frame();
    player::CauseDamageToObject(barrel, player::GetDamageProfileAt(0, 1), 5 << 16, nullptr);
    EXPECT_LE(barrel->Health, 0);
    // The killing hit lights the fuse and makes no explosion within the same call, so a chain of
    // barrels cannot go off inside one another's damage calls.
    EXPECT_EQ(GetInanimateObjectData(barrel)->Fuse, kFuseTime);
    EXPECT_EQ(NextExplosionRecordIndex(), 0);
    int32_t burnt = 0;
    int frames = 0;
    // The limit of 50 frames, one second, ends the loop if the barrel never bursts, and the
    // assertion after it then reports the failure.
    while (NextExplosionRecordIndex() == 0 && frames < 50) {
        burnt += Frame();
        ++frames;
    }
    ASSERT_EQ(NextExplosionRecordIndex(), 1);
    EXPECT_GE(burnt, kFuseTime);
    // Without the last frame the fuse was not yet burnt down, so the burst came in the first frame
    // that could have it. A tenth of a second is about five frames of 20 ms.
    EXPECT_LT(burnt - shell::FrameTime(), kFuseTime);
    EXPECT_GT(frames, 1);
    // The barrel breaks and, in single player, goes at the frame's end.
    EXPECT_EQ(NumShapeFragments(), 2);
    // The block has already been given back when the helper is asked for its data, and null is the
    // answer expected for such a block.
    EXPECT_EQ(GetInanimateObjectData(barrel), nullptr);
    world::DestroyAllStrategyBlocks();
    world::FreeShapeSlot(slot);
}

TEST_F(InanimateObjectsTest, ABurntDownFuseOnCountdownSceneryStartsNoCountdownAndReadsNoProfile) {
    // The fuse's own call has no profile: the countdown type must not read one.
    world::StrategyBlock* block = Make(Barrel(2, kInanimateCountdownScenery));
    ASSERT_NE(block, nullptr);
    player::CauseDamageToObject(block, player::GetDamageProfileAt(0, 1), 5 << 16, nullptr);
    // A level countdown of -1 means that none is running.
    EXPECT_EQ(world::GameState().LevelCountdown, -1);  // a bullet's third amount on a fuse not yet burnt
    // Twenty frames are 400 ms, well past the tenth of a second that the fuse burns.
    for (int i = 0; i < 20 && NextExplosionRecordIndex() == 0; ++i) Frame();
    EXPECT_EQ(NextExplosionRecordIndex(), 1);
    EXPECT_EQ(world::GameState().LevelCountdown, -1);
    // Unlike the barrel above, this block still has its data after bursting, so the burnt-out fuse
    // can be read from it.
    EXPECT_EQ(GetInanimateObjectData(block)->Fuse, 0);
}

TEST_F(InanimateObjectsTest, AnExplosiveObjectIsNotBrokenByNPCsWalkingIntoIt) {
    world::StrategyBlock* barrel = Make(Barrel());
    const int32_t health = barrel->Health;
    // Profile 25 stands for an NPC walking into the object. The multiplier of 10 is large, so
    // unchanged health shows that the hit was refused and was not just too weak.
    player::CauseDamageToObject(barrel, player::GetDamageProfileAt(25, 1), 10 << 16, nullptr);
    EXPECT_EQ(barrel->Health, health);
    EXPECT_TRUE(IsInanimateObjectUnbreakableByNPCs(barrel));
    // A pickup has no blast, so the protection does not extend to it.
    EXPECT_FALSE(IsInanimateObjectUnbreakableByNPCs(Make(Pickup(kInanimateHealth, 0))));
}

TEST_F(InanimateObjectsTest, ANetworkPickupHiddenWithoutRespawnTimeComesBackOnlyThroughRespawnAll) {
    world::GameState().NetworkMode = world::kNetworkModeHost;
    net::GetNetGameSettings().pickupRespawnTime = 0;
    world::StrategyBlock* pickup = Make(Pickup(kInanimateAmmunition, 0));
    // Marks the pickup as handled by the near and far pass, so the test can see that hiding takes
    // it out and respawning puts it back. A hidden pickup still managed there could be given its
    // display again.
    pickup->NearFarManaged = 1;
    HidePickupUntilRespawn(pickup);
    EXPECT_EQ(pickup->NearFarManaged, 0);
    EXPECT_TRUE(IsPickupHidden(pickup));
    // Ten frames pass with a respawn time of 0, which has to mean no return by itself and not an
    // immediate one.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(IsPickupHidden(pickup));
    RespawnAllPickups();
    EXPECT_FALSE(IsPickupHidden(pickup));
    EXPECT_EQ(pickup->NearFarManaged, 1);

    // With a respawn time it comes back by itself.
    net::GetNetGameSettings().pickupRespawnTime = 1;
    HidePickupUntilRespawn(pickup);
    // 49 frames are 980 ms, just short of the one second, and three more make 1040 ms, so the
    // return is pinned to that gap.
    for (int i = 0; i < 49; ++i) Frame();
    EXPECT_TRUE(IsPickupHidden(pickup));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(IsPickupHidden(pickup));
}

TEST_F(InanimateObjectsTest, AWeaponForbiddenByTheNetworkGameIsRemovedBeforeTheFirstFrame) {
    world::GameState().NetworkMode = world::kNetworkModeHost;
    // The table starts at weapon 2, so index 0 is weapon 2 and weapon 3, left at its default, is
    // index 1.
    net::GetNetGameSettings().weaponAllowed[0] = 0;  // weapon 2
    world::StrategyBlock* forbidden = Make(Pickup(kInanimateWeapon, 2));
    world::StrategyBlock* allowed = Make(Pickup(kInanimateWeapon, 3));
    // The refused pickup is still a block when Make returns. It goes at this fixed point, which is
    // why no frame has to run first.
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(forbidden->InUse, 0);
    EXPECT_NE(GetInanimateObjectData(allowed), nullptr);
}

TEST_F(InanimateObjectsTest, ARequestGivesANewIntegrityAndZeroBreaksTheObject) {
    world::StrategyBlock* block = Make(Pickup(kInanimateMovable, 0));
    // The new integrity sits from bit 7 upward, so 25 is sent as (25 << 7) | 1 = 3201. Health
    // becomes 10 * 25 and BehaviourWord1 becomes 100 * 25.
    InanimateObjectRequest(block, 1, (25 << 7) | 1, nullptr);
    EXPECT_EQ(block->Health, 250 << 16);
    EXPECT_EQ(block->BehaviourWord1, 2500);
    EXPECT_EQ(GetInanimateObjectData(block)->Indestructible, 1);
    // The integrity bits are now 0, which breaks the object even though the request before made it
    // indestructible.
    InanimateObjectRequest(block, 1, 1, nullptr);
    EXPECT_NE(block->Flags & world::kSBDestroyThisFrame, 0u);
}

TEST_F(InanimateObjectsTest, TheDiscPickupIsNotMadeWhileTheZharkrinHUDFileIsNotLoaded) {
    EXPECT_EQ(RecreateDiscPickup(), nullptr);
    // The refusal must not leave a half-made block behind, so the count is checked as well as the
    // result.
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 0);
}

TEST_F(InanimateObjectsTest, ADroppedWeaponNeedsItsShapeAndANameNoBlockHasYet) {
    // No pickup shape is loaded in this world: nothing is made.
    EXPECT_EQ(CreateWeaponPickup({0, 0, 0}, 0, nullptr), nullptr);
    EXPECT_EQ(CreateWeaponPickup({0, 0, 0}, 4, nullptr), nullptr);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 0);
}

TEST_F(InanimateObjectsTest, ADroppedWeaponNeverTakesANameSomeBlockHas) {
    world::EngineShape shape;
    shape.MaxY = 40;
    const int32_t slot = world::AllocateShapeSlot();
    world::SetShapeByIndex(slot, &shape);
    // Lists the shape under the name by which weapon 0 looks for its pickup shape; without this
    // entry the drop would be refused, as in the test above.
    auto entry = std::make_unique<world::LoadedShapeEntry>(&shape, "pulse", slot);
    world::StrategyBlock* crate = Make(Pickup(kInanimateMovable, 0));
    crate->Name = world::SBName::FromHalves(7, 8);

    // With no name given the drop is a local one and has to find a free name itself. A name passed
    // in is a peer's and is used as it stands or refused.
    world::StrategyBlock* mine = CreateWeaponPickup({0, 0, 0}, 0, nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->Name.IsNull());
    EXPECT_EQ(GetInanimateObjectData(mine)->NetworkLifetime, kDroppedWeaponLifetime);
    // The shape reaches 40 in the positive y direction, so the position moves by -40 for its lower
    // face to rest on the given point.
    EXPECT_EQ(mine->DynPtr->Position.y, -40);  // lifted by its shape's height
    const int32_t blocks = world::NumActiveStrategyBlocks();
    // A peer's request naming a block that exists, or no block at all, makes nothing.
    EXPECT_EQ(CreateWeaponPickup({0, 0, 0}, 0, &crate->Name), nullptr);
    EXPECT_EQ(CreateWeaponPickup({0, 0, 0}, 0, &mine->Name), nullptr);
    const world::SBName none;
    EXPECT_EQ(CreateWeaponPickup({0, 0, 0}, 0, &none), nullptr);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);
    const world::SBName fresh = world::SBName::FromHalves(9, 10);
    world::StrategyBlock* theirs = CreateWeaponPickup({0, 0, 0}, 0, &fresh);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->Name, fresh);
    EXPECT_EQ(world::FindStrategyBlockByName(&fresh), theirs);

    // Blocks go first because they use the shape, then the entry that lists it, and the slot last,
    // all before the shape leaves the stack.
    world::DestroyAllStrategyBlocks();
    entry.reset();
    world::FreeShapeSlot(slot);
}

// A weapon dropped from inside a behaviour that the game refuses is not destroyed under the walk: it is
// flagged, keeps no name, and goes at the frame's fixed point.
TEST_F(InanimateObjectsTest, ARefusedDropIsFlaggedNotDestroyedDuringTheWalk) {
    world::EngineShape shape;
    const int32_t slot = world::AllocateShapeSlot();
    world::SetShapeByIndex(slot, &shape);
    auto entry = std::make_unique<world::LoadedShapeEntry>(&shape, "shotgunpick", slot);
    world::GameState().NetworkMode = world::kNetworkModeHost;
    net::GetNetGameSettings().weaponAllowed12 = 0;
    // Each starting value is the one that fails its check, so if the hook were never called the
    // test could not pass by accident.
    struct Seen {
        int32_t before = -1, during = -1;
        bool made = true, flagged = false, named = true;
    };
    // The lambda below captures nothing, so it needs static storage to report through. The
    // assignment after it clears what an earlier run in the same process left.
    static Seen seen;
    seen = Seen{};
    constexpr int32_t kDropperKind = 49;
    world::BehaviourKindHooks dropper;
    dropper.perFrame = [](world::StrategyBlock*) {
        seen.before = world::NumActiveStrategyBlocks();
        const world::SBName theirs = world::SBName::FromHalves(21, 22);
        seen.made = CreateWeaponPickup({0, 0, 0}, 1, &theirs) != nullptr;
        seen.during = world::NumActiveStrategyBlocks();
        // The newest block is the last in the active list, so index during - 1 is the refused
        // drop, if it is still there.
        world::StrategyBlock* last = world::ActiveStrategyBlock(seen.during - 1);
        seen.flagged = last != nullptr && (last->Flags & world::kSBDestroyThisFrame) != 0;
        seen.named = world::FindStrategyBlockByName(&theirs) != nullptr;
    };
    world::RegisterBehaviourKindHooks(kDropperKind, dropper);
    world::StrategyBlock* block = world::AllocateStrategyBlock();
    block->Kind = kDropperKind;
    world::RunAllBehaviours();
    EXPECT_FALSE(seen.made);
    // One block more than before the call means that the refused drop still exists during the walk
    // and the table has not shrunk under it.
    EXPECT_EQ(seen.during, seen.before + 1);
    EXPECT_TRUE(seen.flagged);
    EXPECT_FALSE(seen.named);
    world::ProcessFlaggedStrategyBlocks();
    // The drop has gone and the block that runs the dropper is the one left.
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 1);
    // Empty hooks replace the test's own, so the kind does not keep a callback that drops weapons.
    world::RegisterBehaviourKindHooks(kDropperKind, {});
    world::DestroyAllStrategyBlocks();
    entry.reset();
    world::FreeShapeSlot(slot);
}

TEST_F(InanimateObjectsTest, SavedAndLoadedItKeepsItsFuseAndDamage) {
    level::InanimateObjectSetup setup = Barrel();
    // The loader takes bytes alone and has to find its block by name, so the barrel needs one.
    setup.Name = world::SBName::FromHalves(11, 12);
    world::StrategyBlock* barrel = Make(setup);
    player::CauseDamageToObject(barrel, player::GetDamageProfileAt(0, 1), 1 << 16, nullptr);
    world::ResetSaveBuffer();
    SaveInanimateObject(barrel);
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(saved.size(), static_cast<size_t>(kInanimateSaveSize));
    EXPECT_EQ(CheckInanimateObjectSave(saved), nullptr);

    const int32_t fuse = GetInanimateObjectData(barrel)->Fuse;
    const int32_t health = barrel->Health;
    // Health and fuse are spoiled first, so matching values afterwards must have come from the
    // saved bytes.
    barrel->Health = 100 << 16;
    GetInanimateObjectData(barrel)->Fuse = 0;
    EXPECT_EQ(LoadInanimateObject(saved), 1);
    EXPECT_EQ(GetInanimateObjectData(barrel)->Fuse, fuse);
    EXPECT_EQ(barrel->Health, health);

    // A block of another size, or with a fuse the game never lights, changes nothing.
    std::vector<uint8_t> shorter(saved.begin(), saved.end() - 4);
    EXPECT_NE(CheckInanimateObjectSave(shorter), nullptr);
    EXPECT_EQ(LoadInanimateObject(shorter), 0);
    std::vector<uint8_t> badFuse = saved;
    // Bytes 32 to 35 hold the fuse, low byte first, and now read 0x0000FFFF. That is almost a
    // whole second, about ten times as long as a lit fuse.
    badFuse[32] = 0xff;
    badFuse[33] = 0xff;
    badFuse[34] = 0x00;
    badFuse[35] = 0x00;
    EXPECT_NE(CheckInanimateObjectSave(badFuse), nullptr);
    // The dynamics block's mass (its bytes 196..199, at 56 in the block) of 0 would be divided by.
    std::vector<uint8_t> massless = saved;
    // The mass starts at 56 + 196 = 252 in the saved block and takes four bytes.
    std::fill(massless.begin() + 252, massless.begin() + 256, uint8_t{0});
    EXPECT_NE(CheckInanimateObjectSave(massless), nullptr);
    EXPECT_EQ(LoadInanimateObject(massless), 0);
}

TEST_F(InanimateObjectsTest, OutOfMemoryForItsDataTheBlockGoes) {
    // The block itself is still handed out, so the failure meets its behaviour data. Make returns
    // a block without data that is flagged to go at the frame's end.
    shell::FailNextAllocations(1);
    world::StrategyBlock* block = Make(Barrel());
    EXPECT_EQ(GetInanimateObjectData(block), nullptr);
    EXPECT_NE(block->Flags & world::kSBDestroyThisFrame, 0u);
}

}  // namespace
}  // namespace kov::objects
