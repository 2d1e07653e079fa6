// Corpses made from a test kill: what the makers carry over, how long a corpse stays, the gib value each
// kind of hit gives and how the destruction pass breaks the body up, decloaking and burning, and the
// save block that replaces the NPC a load recreated.
#include <gtest/gtest.h>

#include <deque>
#include <new>

#include "npc/zharkrin_data.h"
#include "objects/particles.h"
#include "objects/projectiles.h"
#include "objects/sfx_blocks.h"
#include "player/player_damage.h"
#include "player/weapon_templates.h"
#include "shell/core/memory.h"
#include "tests/objects/objects_test_support.h"
#include "tests/world/hmodel_test_support.h"
#include "world/hmodel_sections.h"

namespace kov::objects {
namespace {

// A test NPC with a posed model goes to one of the corpse makers, and the same block is then
// watched as a corpse. Hits reach it through CorpseIsDamaged, time through Frame, and flagged
// blocks are dealt with in ProcessFlaggedStrategyBlocks. Npc assembles the block and registers its
// remains, which VraskCorpse hands on to the maker. The remains point into models_, so TearDown
// destroys the blocks before the controllers. The corpse holds the death row by pointer, so a row
// has to outlive the corpse made with it.
class CorpsesTest : public ObjectsWorldTest {
protected:
    void TearDown() override {
        world::DestroyAllStrategyBlocks();
        for (world::HModelController& c : models_) world::DestroyHModel(&c);
        ObjectsWorldTest::TearDown();
    }
    // An NPC of the kind with a posed model, as a death leaves it for its maker.
    world::StrategyBlock* Npc(int32_t kind, NPCRemains remains = {}) {
        world::HModelController& model = models_.emplace_back();
        world::CreateHModel(&model, character_.body);
        world::SetHModelSequence(&model, 1, 0, 0);
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        block->Kind = kind;
        world::AssignNewSBName(block);
        block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
        block->DynPtr->Position = {500, -100, 700};
        block->DynPtr->LinVelocity = {300, 0, 0};
        block->ShapeIndex = BoxShape(100);
        block->BehaviourData = shell::AllocateMem(64);  // the NPC's own record
        world::PROVEHMODEL_FAR(&model, block);
        // The caller's remains carry values such as the body kind, but a Model set by the caller
        // is overwritten here. Registering them lets GetNPCRemains answer for a block whose record
        // is a plain 64-byte allocation.
        remains.Model = &model;
        SetNPCRemainsForTesting(block, remains);
        return block;
    }
    // The block returned is the NPC's own, turned into a corpse in place, so pointers to it stay
    // good across the change. A failed maker is reported but does not stop the test, which then
    // meets the block still as an NPC.
    world::StrategyBlock* VraskCorpse(int32_t bodyKind = 0) {
        NPCRemains remains;
        remains.BodyKind = bodyKind;
        world::StrategyBlock* block = Npc(4, remains);
        EXPECT_TRUE(MakeVraskCorpse(block, &death_, nullptr));
        return block;
    }
    static player::DamageProfile Profile(int16_t amount, uint32_t explosion, int32_t id = 0) {
        player::DamageProfile p;
        p.Amount1 = amount;
        p.DamageFlags = explosion;
        p.ProfileId = id;
        return p;
    }
    // Counts what still hangs on the model, by walking the children and their siblings. A whole
    // test character gives 5.
    static int32_t SectionsLeft(const world::HModelSection* s) {
        // A removed section takes everything below it out of the count, because the walk stops
        // here before it reaches the children.
        if (s == nullptr || (s->SectionFlags & world::kSectionRemoved)) return 0;
        int32_t n = 1;
        // A severed section counts as one itself, but what hung below it is no longer reached.
        if (s->SectionFlags & world::kSectionSevered) return n;
        for (const world::HModelSection* c = s->FirstChild; c != nullptr; c = c->NextSibling) n += SectionsLeft(c);
        return n;
    }

    world::test::Character character_;
    // A deque, because emplace_back on it leaves the existing elements where they are. The remains
    // and the tests keep pointers to earlier controllers, which a growing vector would leave
    // dangling.
    std::deque<world::HModelController> models_;
    // The 0x4000 comes back as the corpse's FreshHitTime, a quarter of a second in 16.16 fixed
    // point.
    npc::DeathSequenceRow death_{0, 0, 0x4000, 0, 3, 11, 0, 0, 0, 0, 0};
};

TEST_F(CorpsesTest, AVraskKilledLeavesACorpseThatStaysEightSecondsAndFadesInItsLastTwo) {
    world::StrategyBlock* block = VraskCorpse();
    const CorpseData* corpse = GetCorpseData(block);
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(block->Kind, 57);
    EXPECT_EQ(corpse->FormerKind, 4);
    // Times are 16.16 fixed point, so 8 << 16 is eight seconds.
    EXPECT_EQ(corpse->Life, 8 << 16);
    EXPECT_EQ(corpse->FreshHitTime, 0x4000);
    EXPECT_EQ(corpse->DeathRow, &death_);
    ASSERT_NE(corpse->Model.RootSection, nullptr);
    EXPECT_EQ(SectionsLeft(corpse->Model.RootSection), 5);
    // It keeps its momentum as an impulse and collides with the landscape only.
    EXPECT_EQ(block->DynPtr->LinImpulse, (shell::Vector3{300, 0, 0}));
    EXPECT_EQ(block->DynPtr->LinVelocity, (shell::Vector3{}));
    EXPECT_NE(block->DynPtr->DynFlags & world::kDynLandscapeOnly, 0u);
    EXPECT_EQ(block->DynPtr->Mass, 160);
    EXPECT_EQ(player::CountsAsStatisticsHit(block), 1);
    // The loop below reads the fade from block->DisplayPtr, so the corpse is brought near before
    // any frame runs.
    world::MakeObjectNear(block);
    MakeCorpseNear(block);
    int frames = 0;
    bool fadedEarly = false;
    // The loop ends when the block no longer yields corpse data. The cap of 1000 frames, twenty
    // seconds, turns a corpse that never goes into a failed check instead of a hang.
    while (GetCorpseData(block) != nullptr && frames < 1000) {
        Frame();
        ++frames;
        // The fresh time of a quarter second is over in about 13 frames of 0.02 seconds, so by
        // frame 20 a hit on the corpse no longer counts.
        if (frames == 20) {
            EXPECT_EQ(player::CountsAsStatisticsHit(block), 0);
        }
        // Fetched again after the frame, which may have been the corpse's last.
        const CorpseData* c = GetCorpseData(block);
        if (c != nullptr && c->Life > (2 << 16) && block->DisplayPtr->ObFadeValue < shell::kFixedOne) fadedEarly = true;
    }
    EXPECT_FALSE(fadedEarly);
    // Eight seconds are 400 frames. The tolerance lets 398 to 402 pass, which leaves room for the
    // rounding of the frame time.
    EXPECT_NEAR(frames * 0.02, 8.0, 0.05);
}

// A corpse record that cannot be had leaves the NPC as it was, not a corpse without one.
TEST_F(CorpsesTest, AMakerWithoutMemoryLeavesTheNpcAsItWas) {
    world::StrategyBlock* block = Npc(4);
    void* record = block->BehaviourData;
    // Set after Npc has made its own allocations, so that the one failure falls inside the maker.
    // An earlier call would break the NPC's setup instead.
    shell::FailNextAllocations(1);
    EXPECT_FALSE(MakeVraskCorpse(block, &death_, nullptr));
    EXPECT_EQ(block->Kind, 4);
    EXPECT_EQ(block->BehaviourData, record);
    NPCRemains remains;
    // The remains must survive the failed attempt, since the second call needs them. That call
    // succeeds because the single failure has been used up.
    EXPECT_TRUE(GetNPCRemains(block, remains));
    EXPECT_TRUE(MakeVraskCorpse(block, &death_, nullptr));
}

TEST_F(CorpsesTest, TheGibValueFollowsTheKindOfHitAndTheBody) {
    // The multiplier is 16.16 fixed point, and so is the frame time, where 1310 is about 0.02
    // seconds. Bursts are judged against time: 30 at twice the strength gives 0x4000 in a frame of
    // 1310 but 0x2000 in one ten times as long. With no time passed there is no rate to judge, and
    // the result is 0. Profile 15 has its edge at 0.66 of full strength: 0.66 * 65536 is 43253.76,
    // so 43254 gibs and 43253 does not. Raking the marine player's corpse gives a negative value.
    struct Row {
        const char* what;
        int32_t former, bodyKind;
        player::DamageProfile profile;
        int32_t multiplier, frameTime, gib;
    } rows[] = {
        {"a large explosion", 4, 0, Profile(100, 2), 1 << 16, 1310, 0x4000},
        {"a small explosion", 4, 0, Profile(100, 1), 1 << 16, 1310, 0x8000},
        {"explosion type 6", 4, 2, Profile(100, 6), 1 << 16, 1310, 0x4000},
        {"one rifle round", 4, 0, Profile(30, 0), 1 << 16, 1310, 0},
        {"a burst of rounds", 4, 0, Profile(30, 0), 2 << 16, 1310, 0x4000},
        {"a slower burst", 4, 0, Profile(30, 0), 2 << 16, 13107, 0x2000},
        {"a burst on a sothrel", 4, 2, Profile(30, 0), 2 << 16, 1310, 0},
        {"a burst in a frame of no time", 4, 0, Profile(30, 0), 2 << 16, 0, 0},
        {"profile 48", 4, 0, Profile(10, 0, 48), 1 << 16, 1310, 0x2000},
        {"profile 15 at two thirds", 4, 0, Profile(10, 0, 15), 43254, 1310, 0x2000},
        {"profile 15 below", 4, 0, Profile(10, 0, 15), 43253, 1310, 0},
        {"profile 64", 4, 0, Profile(10, 0, 64), 1 << 16, 1310, 0x4000},
        {"the marine player's, large", 1, 0, Profile(100, 2), 1 << 16, 1310, 0x10000},
        {"the marine player's, small", 1, 0, Profile(100, 1), 1 << 16, 1310, 0x8000},
        {"the marine player's, raked", 1, 0, Profile(100, 0), 2 << 16, 1310, -0x4000},
        {"the marine player's, raked in no time", 1, 0, Profile(100, 0), 2 << 16, 0, 0},
        {"a Zharkrin's", 7, 0, Profile(100, 2), 1 << 16, 1310, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new corpse for each row keeps one hit from adding to the next.
        world::StrategyBlock* block = VraskCorpse(r.bodyKind);
        CorpseData* corpse = GetCorpseData(block);
        // The corpse comes from the Vrask maker in every row and is given its former kind
        // afterwards, so the rows differ in how the hit is judged and not in how the body was
        // made. The body kind has to go in through the maker.
        corpse->FormerKind = r.former;
        corpse->GibValue = 0;
        // The frame time matters at the moment of the hit, so it is set just before. No
        // destruction pass runs before the value is read, because the pass would clear it.
        shell::SetFrameTimeForTesting(r.frameTime);
        CorpseIsDamaged(block, &r.profile, r.multiplier, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(corpse->GibValue, r.gib);
        world::DestroyStrategyBlock(block);
    }
}

// Blown up by a large explosion, a corpse loses a quarter of its sections at random at the frame's fixed
// point; the same seed breaks the same ones.
TEST_F(CorpsesTest, AnExplosionGibsTheCorpseAtTheFramesFixedPoint) {
    world::StrategyBlock* block = VraskCorpse();
    const player::DamageProfile blast = Profile(100, 2);
    int32_t left = 0;
    // A gib value of 0x4000 is one quarter, and at those odds a pass may leave every section in
    // place. The blast is therefore repeated, up to 20 times, until something comes off. The loop
    // stops at the first pass that breaks the body, so the counts below belong to a single
    // breakup.
    for (int attempt = 0; attempt < 20 && left == 0; ++attempt) {
        CorpseIsDamaged(block, &blast, 1 << 16, 0, nullptr, nullptr, nullptr);
        ASSERT_EQ(GetCorpseData(block)->GibValue, 0x4000);
        world::ProcessFlaggedStrategyBlocks();
        // The pass uses the value up. That is why the next attempt can expect exactly 0x4000
        // again.
        EXPECT_EQ(GetCorpseData(block)->GibValue, 0);
        left = NumHierarchicalDebris();
    }
    ASSERT_GT(left, 0);
    // The sum comes to 5 when the number of pieces thrown equals the number of sections the corpse
    // lost.
    EXPECT_EQ(SectionsLeft(GetCorpseData(block)->Model.RootSection) + left, 5);
    const HierarchicalDebrisData* part = GetHierarchicalDebrisData(HierarchicalDebris(0)->SBptr);
    ASSERT_NE(part, nullptr);
    // The piece takes the kind of the NPC that died, 4, and not the corpse's present kind, 57.
    EXPECT_EQ(part->FormerKind, 4);
    // Small arms only mark the corpse while it stays whole.
    EXPECT_EQ(block->Kind, 57);
}

TEST_F(CorpsesTest, ACloakedZharkrinBecomesVisibleOverOneSecond) {
    // A Zharkrin's own record, cloaked, holding the test model.
    world::StrategyBlock* block = Npc(7);
    // The plain 64 bytes from Npc are given back and replaced by a real ZharkrinData, since the
    // cloak and the model are to be read from the record.
    shell::DeallocateMem(block->BehaviourData);
    auto* z = new (shell::AllocateMem(sizeof(npc::ZharkrinData))) npc::ZharkrinData{};
    z->CloakState = 2;
    z->CloakTimer = 0x5000;
    // A plain copy leaves two controllers pointing at the same sections. The sections are then
    // attached to the new one, and the old one's pointers are cleared so that TearDown does not
    // free them a second time.
    z->Model = models_.back();
    world::AttachSectionsToController(&z->Model, z->Model.RootSection);
    models_.back().RootSection = nullptr;
    models_.back().DeltaSequences = nullptr;
    block->BehaviourData = z;
    ASSERT_TRUE(MakeZharkrinCorpse(block, &death_));
    EXPECT_EQ(GetCorpseData(block)->Life, 16 << 16);
    Frame();
    // The first frame moves the cloak from state 2 to 3 and restarts the timer, so the 0x5000 it
    // held does not shorten the decloaking. The count begins after this frame.
    EXPECT_EQ(GetCorpseData(block)->CloakState, 3);
    EXPECT_EQ(GetCorpseData(block)->CloakTimer, 0);
    int frames = 0;
    while (GetCorpseData(block)->CloakState != 0 && frames < 100) {
        Frame();
        ++frames;
    }
    // One second is 50 frames, and 49 to 51 pass.
    EXPECT_NEAR(frames * 0.02, 1.0, 0.03);
}

TEST_F(CorpsesTest, ABurningCorpseKeepsItsLoopAndAnElectricalDeathCrackles) {
    npc::DeathSequenceRow electrical = death_;
    electrical.Conditions = npc::kDeathByAmount5;
    world::StrategyBlock* block = Npc(8);
    // Empties the list of played sounds, so that the comparison below sees those of the maker
    // alone.
    sound::TakeSoundsPlayedForTesting();
    ASSERT_TRUE(MakeKurvanthCorpse(block, &electrical));
    EXPECT_EQ(sound::TakeSoundsPlayedForTesting(), (std::vector<sound::PlayedSound>{{181, "de"}}));
    // Bit 1 of the damage flags sets the corpse burning. Its loop is searched for among the
    // frame's sounds, since others may play in the same frame.
    block->DamageFlags |= 1u;
    Frame();
    const std::vector<sound::PlayedSound> played = sound::TakeSoundsPlayedForTesting();
    EXPECT_NE(std::find(played.begin(), played.end(), sound::PlayedSound{29, "dlev"}), played.end());
}

// An electrical death leaves a corpse that throws sparks now and then while it lies; any other death
// leaves one that never does.
TEST_F(CorpsesTest, OnlyACorpseOfAnElectricalDeathThrowsSparks) {
    constexpr int32_t kSpark = 20;
    npc::DeathSequenceRow electrical = death_;
    electrical.Conditions = npc::kDeathByAmount5;
    struct Row {
        const npc::DeathSequenceRow* death;
        bool sparks;
    };
    for (const Row& r : {Row{&death_, false}, Row{&electrical, true}}) {
        // Clears the particles of the row before, which would otherwise be counted again here.
        ResetParticlesAndDebris();
        world::StrategyBlock* block = Npc(8);
        ASSERT_TRUE(MakeKurvanthCorpse(block, r.death));
        EXPECT_EQ(CorpseIsElectrical(block), r.sparks);
        world::MakeObjectNear(block);
        MakeCorpseNear(block);
        ASSERT_NE(block->DisplayPtr, nullptr);
        // No frame runs between the calls, so no particle ages away before the count. At one burst
        // in 256 calls, 2048 calls give about 8 bursts, or 16 sparks. That makes none at all very
        // unlikely and keeps the count well under the limit of 64.
        for (int32_t i = 0; i < 2048; ++i) EmitObjectFireAndSparks(block->DisplayPtr);
        int32_t sparks = 0;
        for (const Particle& p : ActiveParticles()) sparks += p.ParticleID == kSpark;
        EXPECT_EQ(sparks > 0, r.sparks);
        // Two at a time, about once in 256 calls.
        EXPECT_EQ(sparks % 2, 0);
        EXPECT_LT(sparks, 64);
    }
    EXPECT_FALSE(CorpseIsElectrical(nullptr));
}

// A spear that carries off a struck part keeps the part's synthetic mark, and bleeds by it.
TEST_F(CorpsesTest, ASpearKeepsTheSyntheticMarkOfThePartItCarries) {
    for (int32_t mark : {0, 1}) {
        world::StrategyBlock* spear = world::AllocateStrategyBlock();
        spear->Kind = static_cast<int32_t>(world::BehaviourKind::Spear);
        SpearData data;
        data.Carried[0] = mark;
        spear->BehaviourData = &data;
        EXPECT_EQ(CarriesSyntheticMark(spear), mark != 0);
        EXPECT_EQ(player::GetBloodTypeOfObject(spear), mark != 0 ? player::kBloodSynthetic : player::kBloodHuman);
        // The record lives on the stack, so the block must let go of it before it is destroyed. On
        // the way, a spear without a record is shown to carry no mark.
        spear->BehaviourData = nullptr;
        EXPECT_FALSE(CarriesSyntheticMark(spear));
        world::DestroyStrategyBlock(spear);
    }
}

// A save made after the NPC died: the level recreates the NPC under the same name, and the corpse takes
// its place. The two never answer to one name, even before the NPC is gone at the frame's end.
TEST_F(CorpsesTest, ALoadedCorpseReplacesTheRecreatedNpcUnderItsName) {
    world::StrategyBlock* block = VraskCorpse();
    // A value no hit in these tests gives, so finding it after the load shows that it came from
    // the save.
    GetCorpseData(block)->GibValue = 0x1234;
    // Copied, because the block that holds the name is destroyed before the load.
    const world::SBName name = block->Name;
    world::ResetSaveBuffer();
    SaveCorpseBehaviour(block);
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    world::DestroyStrategyBlock(block);
    world::StrategyBlock* recreated = world::AllocateStrategyBlock();
    recreated->Kind = 4;
    recreated->Name = name;

    world::BeginLoadingSaveBlocks(saved);
    const std::span<const uint8_t> first = world::ReadAnySaveBlock();
    ASSERT_EQ(first.size(), static_cast<size_t>(kCorpseSaveSize));
    EXPECT_EQ(CheckCorpseSave(first), nullptr);
    LoadCorpseBehaviour(first);
    world::EndLoadingSaveBlocks();
    // The recreated NPC may still be in the list at this point, so every active block is compared.
    // A count of 2 would mean that a search by name could find either of them.
    int32_t named = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) named += world::ActiveStrategyBlock(i)->Name == name;
    EXPECT_EQ(named, 1);
    world::StrategyBlock* corpse = world::FindStrategyBlockByName(&name);
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->Kind, 57);
    EXPECT_EQ(GetCorpseData(corpse)->GibValue, 0x1234);
    EXPECT_EQ(GetCorpseData(corpse)->FormerKind, 4);
    // Its death is found again by the row's code.
    EXPECT_EQ(GetCorpseData(corpse)->DeathRow, &npc::VraskDeathSequences[11]);
    // The replaced NPC goes in this pass, which leaves the corpse as the sole block.
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 1);
}

TEST_F(CorpsesTest, ALoadedCorpseFindsItsDeathRowByCode) {
    // The upper 16 bits of a code choose the table and the lower 16 the row: 0x20005 is row 5 of
    // the Zharkrin table, and 0x10013 is row 0x13, or 19, of the marine one. A code that matches
    // no row still loads a corpse, with a null DeathRow. The corpses are all former Vrasks, so the
    // row is found by the code and not by the former kind.
    struct Row {
        int32_t code;
        const npc::DeathSequenceRow* row;
    } rows[] = {{0x20005, &npc::ZharkrinDeathSequences[5]}, {0x10013, &npc::MarineDeathSequences[19]},
                {0x50000, nullptr}, {0x40001, nullptr}};
    for (const Row& r : rows) {
        // Changes the fixture's own row, which VraskCorpse passes to the maker. It has to happen
        // before the corpse is made and saved.
        death_.Code = r.code;
        world::StrategyBlock* block = VraskCorpse();
        const world::SBName name = block->Name;
        world::ResetSaveBuffer();
        SaveCorpseBehaviour(block);
        const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
        world::DestroyStrategyBlock(block);
        world::StrategyBlock* recreated = world::AllocateStrategyBlock();
        recreated->Kind = 4;
        recreated->Name = name;
        world::BeginLoadingSaveBlocks(saved);
        LoadCorpseBehaviour(world::ReadAnySaveBlock());
        world::EndLoadingSaveBlocks();
        world::StrategyBlock* corpse = world::FindStrategyBlockByName(&name);
        ASSERT_NE(corpse, nullptr);
        ASSERT_NE(GetCorpseData(corpse), nullptr);
        EXPECT_EQ(GetCorpseData(corpse)->DeathRow, r.row) << std::hex << r.code;
        world::ProcessFlaggedStrategyBlocks();
        world::DestroyAllStrategyBlocks();
    }
}

}  // namespace
}  // namespace kov::objects
