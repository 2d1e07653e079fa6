// The demo ring's trooper taken through the rules a scenario seldom meets: mission requests and their
// path checks, a dead player as target, a hit while far, the gib value a corpse is given, the bot
// command, bonus mode 3, and the save blocks of a marine and of the squad, whole and damaged.
#include <gtest/gtest.h>

#include <vector>

#include "npc/marine_behaviour.h"
#include "npc/marine_save.h"
#include "npc/marine_squad.h"
#include "npc/marine_states.h"
#include "npc/marine_create.h"
#include "npc/npc_generators.h"
#include "npc/vrask_npc.h"
#include "level/setup_records.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "shell/core/bytes.h"
#include "tests/npc/marine_fixture.h"
#include "world/behaviour_dispatch.h"
#include "world/game_options.h"
#include "world/module.h"
#include "world/save_game.h"
#include "world/save_stream.h"

namespace kov::test {
namespace {

// The block's name is kept beside its pointer because a killed marine is looked up again by name:
// the corpse stands under the name the soldier had. Saved works on whatever trooper_ points at, so
// a test that wants another marine saved sets trooper_ to it first.
class MarineTest : public MarineScenario {
protected:
    // The ring must be started before the trooper can be looked for in it. A failed ASSERT here
    // keeps the test body from running, so the tests use trooper_ and m_ without checking them
    // again.
    void SetUp() override {
        StartRing();
        trooper_ = Trooper();
        ASSERT_NE(trooper_, nullptr);
        name_ = trooper_->Name;
        m_ = npc::GetMarineData(trooper_);
        ASSERT_NE(m_, nullptr);
    }
    // The bonus mode is global and would carry over into the next test. This runs even when a test
    // stops early at a failed ASSERT.
    void TearDown() override { world::SetBonusMode(world::kBonusModeNone); }

    // The request word a level object sends: on, bit 1, the mission code and the path.
    void Request(int32_t code, int32_t path = 0) {
        // The shifts bind tighter than the ors, so code 4 with path 7 gives 0x70403: 3 in the low
        // byte, the mission in the second and the path from bit 16 up.
        world::RequestBehaviourState(trooper_, 1 | 2 | code << 8 | path << 16, nullptr);
    }
    // The buffer is emptied first, so the result starts with this marine's block at offset 0. The
    // bytes are copied out, which lets a test hold one stream while a later save reuses the
    // buffer.
    std::vector<uint8_t> Saved() {
        world::ResetSaveBuffer();
        npc::SaveMarineBehaviour(trooper_);
        return {world::SaveBufferContents().begin(), world::SaveBufferContents().end()};
    }
    // Writes the low byte first: 639, or 0x27F, becomes 7F 02 00 00. The caller must leave room
    // for four bytes at the offset, as nothing is checked here.
    static void Put(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
    // The reverse of Put. The word is put together unsigned, so a set top bit is no signed
    // overflow, and a negative value such as -77 comes back with its sign.
    static int32_t Get(const std::vector<uint8_t>& bytes, size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[at + i]} << (8 * i);
        return static_cast<int32_t>(v);
    }
    // Loads the stream as the game does: each marine block in turn, the blocks after it read by its hook.
    void Load(const std::vector<uint8_t>& stream) {
        // The marine's block is only the first of the stream. Its load has to run before
        // EndLoadingSaveBlocks, while the model and sound blocks behind it can still be read.
        world::BeginLoadingSaveBlocks(stream);
        const std::span<const uint8_t> first = world::ReadAnySaveBlock();
        npc::LoadMarineBehaviour(first);
        world::EndLoadingSaveBlocks();
    }

    world::StrategyBlock* trooper_ = nullptr;
    world::SBName name_;
    // Taken once in SetUp and not renewed: when a test points trooper_ at another marine, this
    // still refers to the ring's soldier.
    npc::MarineData* m_ = nullptr;
};

// The rows run in order on the same marine, so each request must also undo the one before. The
// missing path comes after a row that set path 0, and its -1 shows that the old index was cleared.
// Guard comes last because the checks after the loop need that mission and its post.
TEST_F(MarineTest, RequestsSetTheMissionAndAPathMustExist) {
    struct Row {
        const char* what;
        int32_t code, path;
        int32_t mission, pathIndex;
    } rows[] = {
        {"default", 1, 0, npc::kMissionDefault, -1},
        {"local guard", 3, 0, npc::kMissionLocalGuard, -1},
        {"the ring's path", 4, 0, npc::kMissionPathPatrol, 0},
        // The level has one path: a request naming another leaves the default mission, not a bad index.
        {"a path the level lacks", 4, 7, npc::kMissionDefault, -1},
        {"an unknown code", 9, 0, npc::kMissionIdle, -1},
        {"guard", 2, 0, npc::kMissionGuard, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Request(r.code, r.path);
        EXPECT_EQ(m_->Mission, r.mission);
        EXPECT_EQ(m_->PathIndex, r.pathIndex);
        // The patrol state must be there as soon as the request returns, since no frame is played
        // between the two.
        if (r.mission == npc::kMissionPathPatrol) {
            EXPECT_GE(m_->PathPosition, 0);
            EXPECT_EQ(m_->State, npc::kMarinePatrolling);
        }
    }
    // Guard: the module of its post, wherever it stands now.
    EXPECT_EQ(m_->GuardModule, world::FindModuleContainingPoint(m_->GuardPost, nullptr)->AIModulePtr);
    // An off request, or one without bit 1, changes nothing.
    world::RequestBehaviourState(trooper_, 0 | 2 | 1 << 8, nullptr);
    // Both words carry code 1, which the first row shows would set the default mission. Guard can
    // therefore only remain if the two requests were ignored.
    world::RequestBehaviourState(trooper_, 1 | 1 << 8, nullptr);
    EXPECT_EQ(m_->Mission, npc::kMissionGuard);
}

// What a killing blow leaves: no health and the alive flag gone.
void KillPlayer() {
    // The player's block stays in place with its kind unchanged, so a test can revive the player
    // by putting back both the health and the flag.
    world::StrategyBlock* p = player::PlayerStrategyBlock();
    p->Health = 0;
    player::GetPlayerStatus().StatusFlags &= ~player::kPlayerAlive;
}

// The same search is made twice from the same spot with no frame between. As the first finds the
// player, only the death can explain the null of the second.
TEST_F(MarineTest, ADeadPlayerIsNoTarget) {
    // The player stands in front of the trooper, in its room.
    Player()->DynPtr->Position = Player()->DynPtr->PrevPosition = {7000, -1, 3000};
    Frame({});
    EXPECT_EQ(npc::FindMarineTarget(trooper_->DynPtr->Position, trooper_), Player());
    KillPlayer();
    EXPECT_EQ(npc::FindMarineTarget(trooper_->DynPtr->Position, trooper_), nullptr);
}

TEST_F(MarineTest, ADeadTargetIsDroppedAtTheStartOfTheFrameThePlayerToo) {
    Player()->DynPtr->Position = Player()->DynPtr->PrevPosition = {7000, -1, 3000};
    Frame({});
    m_->Target = Player();
    // Target and TargetName go together: the frame compares the name with the block's own, so a
    // test that sets one by hand has to set the other.
    m_->TargetName = Player()->Name;
    Frame({});
    EXPECT_EQ(m_->Target, Player());
    KillPlayer();
    Frame({});
    EXPECT_EQ(m_->Target, nullptr);
    // A block under another name than the one remembered is dropped, then found again as what it is.
    Player()->Health = 100 << 16;
    // Health is 16.16 fixed point, hence 100 << 16 above. Both halves of KillPlayer are undone, so
    // the wrong name is the only reason left to drop the target.
    player::GetPlayerStatus().StatusFlags |= player::kPlayerAlive;
    m_->Target = Player();
    m_->TargetName = world::SBName{};
    Frame({});
    // Either outcome is right, because the marine may or may not find the player again within the
    // same frame. What must not survive is the player as target under the wrong name.
    EXPECT_TRUE(m_->Target == nullptr || m_->TargetName == Player()->Name);
}

// Needs no level: the module and the block are built by hand. The module runs from 0 to 1 in x,
// and no whole number lies strictly between them, so a loop that drew until a point fitted would
// not end.
TEST(MarineRandomPoint, AModuleTooNarrowForAPointGivesUpInsteadOfDrawingForever) {
    world::Module narrow;
    narrow.MinX = 0;
    narrow.MaxX = 1;
    narrow.MinZ = -1000;
    narrow.MaxZ = 1000;
    narrow.MinY = -3000;
    narrow.MaxY = 0;
    world::DYNBLOCK dyn;
    world::StrategyBlock block;
    block.DynPtr = &dyn;
    block.ContainingModule = &narrow;
    shell::SeedFastRandom(20261228);
    shell::Vector3 point{7, 7, 7};
    EXPECT_FALSE(npc::ChooseRandomPointInModule(&block, point));
    // On failure the output keeps the caller's value, so the result has to be tested before the
    // point is used.
    EXPECT_EQ(point, (shell::Vector3{7, 7, 7}));
    narrow.MaxX = 60000;
    narrow.MaxZ = 60000;
    // The height is not drawn from the module's -3000 to 0: the point takes the block's own y,
    // here -10.
    dyn.Position = {0, -10, 0};
    ASSERT_TRUE(npc::ChooseRandomPointInModule(&block, point));
    EXPECT_GT(point.x, 0);
    EXPECT_LT(point.x, 60000);
    EXPECT_EQ(point.y, -10);
}

TEST_F(MarineTest, AFarMarineThatIsHitDiesIntoACorpse) {
    npc::MakeMarineFar(trooper_);
    ASSERT_EQ(trooper_->DisplayPtr, nullptr);
    player::CauseDamageToObject(trooper_, &player::LethalDamageProfile(), shell::kFixedOne, nullptr);
    // The corpse is looked up only after the flagged blocks have been processed. The near marine
    // of the next test is already a corpse when the damage call returns.
    world::ProcessFlaggedStrategyBlocks();
    const world::StrategyBlock* corpse = world::FindStrategyBlockByName(&name_);
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->Kind, 57);
    EXPECT_EQ(objects::GetCorpseData(corpse)->FormerKind, 9);
    EXPECT_EQ(npc::MarineSquad().AlertLevel, 3);
}

// The value has to reach the corpse within the one damage call, since the marine's block turns
// from kind 9 into kind 57 before that call returns.
TEST_F(MarineTest, TheCorpseTakesTheGibValueOfTheKillingBlast) {
    player::DamageProfile blast;
    blast.Amount3 = 500;
    blast.DamageFlags = 2;  // explosion kind 2
    player::CauseDamageToObject(trooper_, &blast, shell::kFixedOne, nullptr);
    const world::StrategyBlock* corpse = world::FindStrategyBlockByName(&name_);
    ASSERT_NE(corpse, nullptr);
    ASSERT_EQ(corpse->Kind, 57);
    EXPECT_EQ(objects::GetCorpseData(corpse)->GibValue, shell::kFixedOne);
}

// The target is set first, so the null afterwards is the work of the hit. The marine's data may
// still be read through m_ because the block remains kind 9.
TEST_F(MarineTest, AHitThatLeavesItAliveClearsItsTargetAndPointsItAtTheShooter) {
    m_->Target = Player();
    const shell::Vector3 fromSouth{0, 0, 65536};  // in its frame: from in front
    player::CauseDamageToObject(trooper_, player::GetDamageProfileAt(51, 1), shell::kFixedOne, &fromSouth);
    EXPECT_EQ(trooper_->Kind, 9);
    EXPECT_EQ(m_->Target, nullptr);
    EXPECT_EQ(m_->SuspectTimer, npc::kSuspectTime);
    // 2048 units back along the hit, turned into the world.
    EXPECT_NEAR(m_->SuspectPoint.z, trooper_->DynPtr->Position.z - 2048, 2);
    EXPECT_EQ(npc::MarineSquad().AlertLevel, 3);
}

TEST_F(MarineTest, TheBotCommandMakesThePistolSoldierForTwelveAndARandomOneOutsideOneToNineteen) {
    npc::MARINEBOT(12);
    world::StrategyBlock* bot = nullptr;
    // The command hands back no block, so the new marine is picked out by its weapon. Argument 12
    // gives weapon id 11, one less than the argument.
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b->Kind == 9 && b != trooper_ && npc::GetMarineData(b) != nullptr && npc::GetMarineData(b)->Weapon->Id == 11)
            bot = b;
    }
    ASSERT_NE(bot, nullptr);
    EXPECT_NE(bot->DisplayPtr, nullptr);
    EXPECT_EQ(npc::GetMarineData(bot)->Mission, npc::kMissionDefault);
    // 2000 in front of the player.
    EXPECT_LT(npc::PointDistance(bot->DynPtr->Position, Position()), 2100);
    // The two values lie just outside either end of 1 to 19. Which weapon comes out is random, so
    // the check is only that it is a real row and not the table's end row.
    for (int32_t argument : {0, 20}) {
        const int32_t before = world::NumActiveStrategyBlocks();
        world::StrategyBlock* made = npc::CreateMarineBot(Position(), argument);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(world::NumActiveStrategyBlocks(), before + 1);
        // The random choice falls back to the burst rifle where the model lacks its hierarchy.
        EXPECT_TRUE(npc::IsMarineWeaponRow(npc::GetMarineData(made)->Weapon));
    }
}

// The barrels' delta belongs to every minigun marine, not only to the bot.
TEST_F(MarineTest, AGeneratedMinigunMarineSpinsItsBarrels) {
    // This generator is put together by hand and is never given a setup, so it has no patrol path
    // to hand on and its marine gets the default mission.
    world::StrategyBlock* generator = world::AllocateStrategyBlock();
    generator->Kind = 21;
    world::AssignNewSBName(generator);
    generator->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    generator->DynPtr->Position = {6000, 0, 2500};
    const int32_t before = world::NumActiveStrategyBlocks();
    npc::CreateGeneratedMarine(generator, 5);
    ASSERT_EQ(world::NumActiveStrategyBlocks(), before + 1);
    // A new block goes to the end of the active list, so its index is the count taken before. The
    // count is asserted first because this index would otherwise be out of range.
    world::StrategyBlock* made = world::ActiveStrategyBlock(before);
    npc::MarineData* gm = npc::GetMarineData(made);
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->Weapon->Id, 5);
    EXPECT_EQ(gm->Generator, generator);
    EXPECT_EQ(gm->Mission, npc::kMissionDefault);
    const world::DeltaSequence* barrels = world::FindDeltaSequence(&gm->Model, "Minigun");
    ASSERT_NE(barrels, nullptr);
    EXPECT_EQ(barrels->SequenceSubtype, 33);
    // A weapon id no row has makes no marine.
    auto marines = [] {
        int32_t n = 0;
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
            n += npc::GetMarineData(world::ActiveStrategyBlock(i)) != nullptr;
        return n;
    };
    const int32_t count = marines();
    // Id 19 belongs to the table's end row, which is no weapon. Marines are counted here rather
    // than blocks, so the check is about a soldier appearing.
    npc::CreateGeneratedMarine(generator, 19);
    EXPECT_EQ(marines(), count);
}

// A generator hands the marines it makes its own patrol path; without both halves of one they wander.
TEST_F(MarineTest, AGeneratedMarinePatrolsTheGeneratorsPath) {
    // The hook table is global: the old hooks of kind 21 are kept here and put back at the end.
    // The generator kind must be registered before InitialiseBehaviour is called, or the setup's
    // path would not reach the block.
    const world::BehaviourKindHooks generatorHooks = world::GetBehaviourKindHooks(21);
    npc::RegisterGeneratorKind();
    // Path 3 is not in the level, yet the marine takes it and patrols: a generator's number is
    // used as given, unlike the path in a request. The last row keeps path index 0 with the
    // default mission, so the index alone does not tell whether a marine patrols.
    struct Row {
        int32_t path, start, wantMission;
    } rows[] = {{0, 2, npc::kMissionPathPatrol}, {3, 0, npc::kMissionPathPatrol},
                {-1, -1, npc::kMissionDefault}, {0, -1, npc::kMissionDefault}};
    for (const Row& r : rows) {
        // Gives each row its own number in a failure message: 2, 300, -101 and -1.
        SCOPED_TRACE(r.path * 100 + r.start);
        level::GeneratorSetup setup;
        setup.Position = {6000, 0, 2500};
        setup.PathNumber = r.path;
        setup.FirstPathIndex = r.start;
        world::StrategyBlock* generator = world::AllocateStrategyBlock();
        world::AssignNewSBName(generator);
        world::InitialiseBehaviour(generator, static_cast<int32_t>(world::BehaviourKind::Generator), &setup);
        generator->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
        generator->DynPtr->Position = setup.Position;
        int32_t path = 0, start = 0;
        // The path is read back before a marine is made, which tells a setup that went wrong from
        // a marine that was given the wrong path.
        npc::GetGeneratorPath(generator, path, start);
        EXPECT_EQ(path, r.path);
        EXPECT_EQ(start, r.start);

        const int32_t before = world::NumActiveStrategyBlocks();
        npc::CreateGeneratedMarine(generator, 0);
        ASSERT_EQ(world::NumActiveStrategyBlocks(), before + 1);
        const npc::MarineData* gm = npc::GetMarineData(world::ActiveStrategyBlock(before));
        ASSERT_NE(gm, nullptr);
        EXPECT_EQ(gm->Generator, generator);
        // The generator knows the marine for its own.
        EXPECT_EQ(npc::MarineGenerator(world::ActiveStrategyBlock(before)), generator);
        // Marines of earlier rows are still in the level. The count stays 1 because each row has a
        // generator of its own.
        EXPECT_EQ(npc::CountGeneratorNPCs(generator), 1);
        EXPECT_EQ(gm->PathIndex, r.path);
        EXPECT_EQ(gm->PathPosition, r.start);
        EXPECT_EQ(gm->Mission, r.wantMission);
    }
    // A block that is no generator gives no path.
    int32_t path = 0, start = 0;
    // Both outputs start at 0, so the -1 shows that the call writes them even when it has no path
    // to give.
    npc::GetGeneratorPath(Player(), path, start);
    EXPECT_EQ(path, -1);
    EXPECT_EQ(start, -1);
    world::RegisterBehaviourKindHooks(21, generatorHooks);
}

// A Vrask that sets out for a marine it has chosen is noticed by the marine, which turns on it and
// raises the squad.
TEST_F(MarineTest, AVraskSettingOutForAMarineIsNoticed) {
    // The level's generators were set up without their kind, so only the Vrask's is put in place.
    const world::BehaviourKindHooks vraskHooks = world::GetBehaviourKindHooks(4);
    const world::BehaviourKindHooks generatorHooks = world::GetBehaviourKindHooks(21);
    npc::RegisterVraskKinds();
    world::RegisterBehaviourKindHooks(21, generatorHooks);
    const shell::Vector3& at = trooper_->DynPtr->Position;
    const shell::Matrix3& facing = trooper_->DynPtr->OrientMat;
    // The third row of the orientation is the way the trooper faces, in fixed point. With m31 at 0
    // and m33 at one, the Vrask stands at the same x and 2000 further along z.
    const shell::Vector3 ahead{at.x + shell::MultiplyFixed(facing.m31, 2000), at.y - 500,
                               at.z + shell::MultiplyFixed(facing.m33, 2000)};
    const int32_t before = world::NumActiveStrategyBlocks();
    npc::CreateVraskBot(ahead, 0);
    ASSERT_EQ(world::NumActiveStrategyBlocks(), before + 1);
    world::StrategyBlock* vrask = world::ActiveStrategyBlock(before);
    npc::VraskData* v = npc::GetVraskData(vrask);
    ASSERT_NE(v, nullptr);
    // It stands in the trooper's room, 2000 in front of it.
    vrask->ContainingModule = trooper_->ContainingModule;
    // Noticing depends on sight, so this is asserted before the behaviour runs. The module above
    // is set by hand because no frame is played that would place the new block.
    ASSERT_EQ(npc::MarineCanSeeObject(trooper_, vrask), 1);
    m_->Target = nullptr;
    m_->SuspectTimer = 0;
    // Target and both timers are cleared, so whatever they hold afterwards was set by the Vrask's
    // single step from waiting to approaching.
    npc::MarineSquad().AlertTimer = 0;
    v->Target = trooper_;
    v->TargetName = trooper_->Name;
    v->State = npc::kVraskWaiting;
    npc::VraskNearBehaviour(vrask);
    EXPECT_EQ(v->State, npc::kVraskApproaching);
    EXPECT_EQ(m_->Target, vrask);
    EXPECT_EQ(m_->SuspectTimer, 1);
    EXPECT_EQ(npc::MarineSquad().AlertTimer, 1 << 16);
    // The Vrask goes while its kind's hooks are still registered. Only then are the old ones put
    // back, so no block is destroyed under hooks that are not its own.
    world::DestroyStrategyBlock(vrask);
    world::RegisterBehaviourKindHooks(4, vraskHooks);
}

// The test gives the trooper no hit and no target: the mode alone must bring its courage to 0 and
// send it into retreat within three frames.
TEST_F(MarineTest, BonusModeThreeSendsEveryMarineIntoRetreat) {
    world::SetBonusMode(3);
    for (int i = 0; i < 3; ++i) Frame({});
    EXPECT_EQ(m_->State, npc::kMarineRetreating);
    EXPECT_EQ(m_->Courage, 0);
}

// Values are set, saved, checked at their offsets, disturbed and loaded back. The offsets are the
// save format itself, so moving a field in the block breaks existing saves as well as this test.
TEST_F(MarineTest, ASavedMarineComesBackAsItWasAndItsBlockHasItsLayout) {
    m_->Target = Player();
    m_->TargetName = Player()->Name;
    m_->SuspectPoint = {1, 2, 3};
    m_->SuspectTimer = 12345;
    m_->Courage = 40000;
    m_->ClipRounds = 42;
    npc::EnterMarineReloading(trooper_);
    const std::vector<uint8_t> stream = Saved();
    ASSERT_GE(stream.size(), size_t{npc::kMarineSaveSize});
    EXPECT_EQ(Get(stream, 0), 2);
    EXPECT_EQ(Get(stream, 4), 640);
    EXPECT_EQ(Get(stream, 8), 9);
    EXPECT_EQ(Get(stream, 20), 30);
    EXPECT_EQ(Get(stream, 28), 5);
    EXPECT_EQ(Get(stream, 32), npc::kMarineReloading);
    EXPECT_EQ(Get(stream, 40), npc::kMissionGuard);
    EXPECT_EQ(Get(stream, 100), 12345);
    // The counters are words from offset 180 on: the clip is word 6, at 204, and the courage word
    // 11, at 224. Entering the reloading state has not refilled the clip, which is still 42.
    EXPECT_EQ(Get(stream, 180 + 6 * 4), 42);   // ClipRounds
    EXPECT_EQ(Get(stream, 180 + 11 * 4), 40000);  // Courage
    EXPECT_EQ(Get(stream, 288), 0);
    EXPECT_EQ(Get(stream, 292), trooper_->BehaviourWord1);
    // The model's blocks and the two sounds follow.
    EXPECT_EQ(Get(stream, 640), world::kSaveBlockHModelController);

    // State, courage, target and clip are moved off their saved values, so finding them again
    // below proves that the load wrote them.
    npc::EnterMarineWaiting(trooper_);
    m_->Courage = 1;
    m_->Target = nullptr;
    m_->ClipRounds = 0;
    Load(stream);
    EXPECT_EQ(m_->State, npc::kMarineReloading);
    EXPECT_EQ(m_->Courage, 40000);
    EXPECT_EQ(m_->ClipRounds, 42);
    EXPECT_EQ(m_->Target, Player());
    EXPECT_EQ(m_->SuspectPoint, (shell::Vector3{1, 2, 3}));
    EXPECT_EQ(m_->Weapon->Id, 0);
    // Saving once more must give the same bytes, which also covers the fields, model blocks and
    // sounds that have no check of their own.
    EXPECT_EQ(Saved(), stream);
}

// Kind 9 is not the only marine kind: the saved word carries 10 and the loader must take it,
// whereas kind 4 is refused in the damage test.
TEST_F(MarineTest, AKindTenMarineIsRestoredToo) {
    trooper_->Kind = 10;
    m_->Courage = 777;
    const std::vector<uint8_t> stream = Saved();
    EXPECT_EQ(Get(stream, 8), 10);
    m_->Courage = 1;
    Load(stream);
    EXPECT_EQ(m_->Courage, 777);
}

TEST_F(MarineTest, AMarineMadeDuringPlayIsMadeAgainWithItsWeaponAndState) {
    world::StrategyBlock* bot = npc::CreateMarineBot({7000, 0, 2500}, 12);
    ASSERT_NE(bot, nullptr);
    // Copied while the bot exists, because the block it comes from is destroyed before the
    // lookups.
    const world::SBName name = bot->Name;
    npc::EnterMarineReloading(bot);
    trooper_ = bot;
    const std::vector<uint8_t> stream = Saved();
    world::DestroyStrategyBlock(bot);
    // With the block shown to be gone, the one found after the load can only have been created
    // from the save.
    ASSERT_EQ(world::FindStrategyBlockByName(&name), nullptr);
    Load(stream);
    world::StrategyBlock* again = world::FindStrategyBlockByName(&name);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(npc::GetMarineData(again)->Weapon->Id, 11);
    EXPECT_EQ(npc::GetMarineData(again)->State, npc::kMarineReloading);
}

// Each row spoils one word of a good block, so the reason returned can be traced to that word.
// Several values sit just past their range, such as state 18 and mission 7; weapon id 19 is the
// table's end row.
TEST_F(MarineTest, DamagedMarineBlocksAreRefusedWithTheirReason) {
    const std::vector<uint8_t> stream = Saved();
    const std::vector<uint8_t> block(stream.begin(), stream.begin() + npc::kMarineSaveSize);
    EXPECT_EQ(npc::CheckMarineSave(block), nullptr);
    struct Row {
        const char* what;
        size_t at;
        int32_t value;
        const char* reason;
    } rows[] = {
        {"size word", 4, 639, "a marine block not of 640 bytes"},
        {"kind", 8, 4, "a marine block of a kind that is no marine"},
        {"state", 32, 18, "a marine block with a state outside 0..17"},
        {"mission", 40, 7, "a marine block with a mission outside 0..6"},
        {"weapon id", 288, 19, "a marine block with a weapon id no weapon row has"},
        {"module index", 264, 100000, "a marine block naming an AI module the level does not have"},
        {"path", 124, 300, "a marine block with a patrol path out of range"},
        {"orientation", 312 + 12 + 0, 0x7fffffff, "a marine block whose orientation or gravity is not made of unit vectors"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> bad = block;
        Put(bad, r.at, r.value);
        const char* reason = npc::CheckMarineSave(bad);
        ASSERT_NE(reason, nullptr);
        EXPECT_STREQ(reason, r.reason);
        // A refused block changes nothing.
        m_->Courage = 4321;
        // Courage was changed after the save, so a load that went ahead would put the saved value
        // over 4321.
        npc::LoadMarineBehaviour(bad);
        EXPECT_EQ(m_->Courage, 4321);
    }
    // The size word inside still says 640; it is the length of the data, 639 bytes, that gets this
    // one refused.
    const std::vector<uint8_t> cut(block.begin(), block.end() - 1);
    EXPECT_STREQ(npc::CheckMarineSave(cut), "a marine block not of 640 bytes");
}

TEST_F(MarineTest, TheSquadBlockRoundTripsAndADamagedOneIsRefused) {
    // A reference to the live squad, not a copy: assigning a fresh state to it further down wipes
    // the squad the game uses, and the load fills it again.
    npc::MarineSquadState& s = npc::MarineSquad();
    npc::AlertMarineSquad(2, trooper_->DynPtr->Position);
    s.MoraleThisFrame = -77;
    world::ResetSaveBuffer();
    npc::SaveMarineSquadState();
    std::vector<uint8_t> block(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(block.size(), size_t{npc::kMarineSquadSaveSize});
    EXPECT_EQ(Get(block, 0), 11);
    EXPECT_EQ(Get(block, 16), 2);
    EXPECT_EQ(Get(block, 20), shell::kFixedOne);
    EXPECT_EQ(Get(block, 72), -77);
    // The module is saved as an index, as a pointer means nothing in a later run. Loading turns it
    // back into the pointer, which is why the old one is kept for comparison before the wipe.
    EXPECT_EQ(Get(block, 76), world::GetAIModuleIndex(s.AlertModule));
    EXPECT_EQ(npc::CheckMarineSquadSave(block), nullptr);
    const world::AIModule* module = s.AlertModule;
    s = npc::MarineSquadState{};
    npc::LoadMarineSquadState(block);
    EXPECT_EQ(s.AlertLevel, 2);
    EXPECT_EQ(s.AlertModule, module);
    EXPECT_EQ(s.MoraleThisFrame, -77);

    std::vector<uint8_t> cut(block.begin(), block.end() - 4);
    EXPECT_STREQ(npc::CheckMarineSquadSave(cut), "a marine squad block not of 80 bytes");
    Put(block, 76, 5000);
    EXPECT_STREQ(npc::CheckMarineSquadSave(block), "a marine squad block naming an AI module the level does not have");
    // The block holds alert level 2, so a level still at 1 shows that the refusal came before
    // anything was written.
    s.AlertLevel = 1;
    npc::LoadMarineSquadState(block);
    EXPECT_EQ(s.AlertLevel, 1);
    // The whole-stream check refuses it before anything is loaded.
    EXPECT_NE(world::CheckSaveBlockContents(block), nullptr);
}

}  // namespace
}  // namespace kov::test
