// Debris and fragments: the parts cut off a model (their life by the body they came from, their save
// block), the simple fragment kinds, and the guards of the throw and the smoking fragment's life.
#include <gtest/gtest.h>

#include <deque>

#include "objects/particles.h"
#include "shell/core/random.h"
#include "sound/sound_loading.h"
#include "sound/voices.h"
#include "tests/objects/objects_test_support.h"
#include "tests/world/hmodel_test_support.h"
#include "world/hmodel_save.h"
#include "world/hmodel_sections.h"

namespace kov::objects {
namespace {

// Parts are cut from a posed character, or simple fragments are made directly, and Frame then runs
// them until they fade and go. Body gives the character an owning block with registered remains,
// from which a cut-off part learns its body kind. LifeOfDebris measures a part's life by counting
// frames, and the save test sends a part and a fragment through the save buffer. The remains point
// into models_, so TearDown destroys the blocks before the controllers.
class DebrisTest : public ObjectsWorldTest {
protected:
    void TearDown() override {
        world::DestroyAllStrategyBlocks();
        for (world::HModelController& c : models_) world::DestroyHModel(&c);
        ObjectsWorldTest::TearDown();
    }
    // A posed character owned by a block of the kind (an NPC whose record the test stands in for).
    world::StrategyBlock* Body(int32_t kind, world::HModelController*& out, int32_t bodyKind = 0) {
        world::HModelController& model = models_.emplace_back();
        // The pointer stays good when more bodies are made, because a deque does not move its
        // elements as it grows at the end.
        out = &model;
        world::CreateHModel(&model, character_.body);
        world::SetHModelSequence(&model, 0, 0, 0);
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        block->Kind = kind;
        world::AssignNewSBName(block);
        block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
        world::PROVEHMODEL_FAR(&model, block);
        NPCRemains remains;
        remains.Model = &model;
        remains.BodyKind = bodyKind;
        SetNPCRemainsForTesting(block, remains);
        return block;
    }
    world::HModelSection* Arm(world::HModelController* model) {
        return world::GetSectionByName(model->RootSection, "left arm");
    }
    // Frames until the debris is gone; the seconds it lived.
    double LifeOfDebris() {
        int frames = 0;
        // The longest life expected is 16 seconds, or 800 frames. The cap of 2000 ends the wait
        // for a part that never goes. Every part in the world is waited for, so a test should have
        // just the one it measures.
        while (NumHierarchicalDebris() > 0 && frames < 2000) {
            Frame();
            ++frames;
        }
        return frames * 0.02;
    }

    world::test::Character character_;
    std::deque<world::HModelController> models_;
};

TEST_F(DebrisTest, ACutOffLimbTumblesAndFadesOutByTheBodyItCameFrom) {
    // A Vrask voice table whose pain scream (body kind 0, category 6) is one recording.
    constexpr int32_t kScreamSlot = 77;
    sound::SoundCacheEntry scream;
    scream.slot = kScreamSlot;
    sound::VoiceTable& voices = sound::GetVoiceTable(sound::Speaker::Vrask);
    // GetVoiceTable returns a reference to the shared table, so its contents are kept here and put
    // back at the end. The entry added below points at the local scream, which must not stay in
    // the table after the test.
    const sound::VoiceTable before = voices;
    voices = sound::VoiceTable{};
    voices.categories = 1;
    voices.variants = 7;
    // One body kind times seven categories makes seven cells, and body kind 0 with category 6
    // falls in cell 0 * 7 + 6 = 6.
    voices.cells.resize(7);
    voices.cells[6].entries.push_back({&scream, 0, 100});
    voices.loaded = true;
    // Kinds 4 and 39 share the life of eight seconds, but of the two only kind 4 screams. The
    // expected life and the expected scream are therefore checked separately.
    struct Row {
        int32_t kind;
        double life;
        bool screams;  // as the part comes off
    } rows[] = {{4, 8.0, true}, {9, 16.0, false}, {39, 8.0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        world::HModelController* model = nullptr;
        world::StrategyBlock* body = Body(r.kind, model);
        world::HModelSection* arm = Arm(model);
        // Drops the sounds played so far, so that a scream found below belongs to this cut.
        sound::TakeSoundsPlayedForTesting();
        world::DisplayBlock* part = MakeHierarchicalDebris(body, arm, arm->WorldPosition, arm->WorldOrientation, nullptr, 2);
        ASSERT_NE(part, nullptr);
        const std::vector<sound::PlayedSound> played = sound::TakeSoundsPlayedForTesting();
        EXPECT_EQ(std::find(played.begin(), played.end(), sound::PlayedSound{kScreamSlot, "dvpe"}) != played.end(),
                  r.screams);
        world::StrategyBlock* block = part->SBptr;
        ASSERT_NE(block, nullptr);
        const HierarchicalDebrisData* d = GetHierarchicalDebrisData(block);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->FormerKind, r.kind);
        // The former kind can be asked for through the corpse function too, which accepts a
        // cut-off part as well as a whole corpse.
        EXPECT_EQ(CorpseFormerKind(block), r.kind);
        ASSERT_NE(d->Model.RootSection, nullptr);
        // The part's model has the arm as its root and keeps the hand below it. In the body the
        // arm's section stays in memory and is marked as removed, which is why the pointer can
        // still be read.
        EXPECT_STREQ(d->Model.RootSection->Template->SectionName, "left arm");
        EXPECT_NE(world::GetSectionByName(d->Model.RootSection, "left hand"), nullptr);
        EXPECT_NE(arm->SectionFlags & world::kSectionRemoved, 0u);
        // Thrown hard enough on every axis to be seen going.
        for (int32_t v : {block->DynPtr->LinImpulse.x, block->DynPtr->LinImpulse.y, block->DynPtr->LinImpulse.z})
            EXPECT_GE(std::abs(v), 400);
        EXPECT_EQ(block->DynPtr->Mass, 50);
        // Comes after the other checks, because the part and its record are gone once the wait
        // ends.
        EXPECT_NEAR(LifeOfDebris(), r.life, 0.05);
        // The body outlives its arm and has to go before the next row makes another.
        world::DestroyAllStrategyBlocks();
    }
    voices = before;
}

TEST_F(DebrisTest, NoDebrisFarOutOrWithTheBlocksAllButUsed) {
    world::HModelController* model = nullptr;
    world::StrategyBlock* body = Body(4, model);
    const shell::Matrix3 identity{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    // One unit past a million along x is already too far out.
    EXPECT_EQ(MakeHierarchicalDebris(body, Arm(model), {1000001, 0, 0}, identity, nullptr, 2), nullptr);
    EXPECT_EQ(MakeHierarchicalDebris(body, nullptr, {0, 0, 0}, identity, nullptr, 2), nullptr);
    // With 746 display blocks in use the part is refused, although the body and the arm are the
    // same as before.
    std::vector<world::DisplayBlock*> filler;
    while (world::NumActiveDisplayBlocks() < 746) filler.push_back(world::AllocateDisplayBlock());
    EXPECT_EQ(MakeHierarchicalDebris(body, Arm(model), {0, 0, 0}, identity, nullptr, 2), nullptr);
    for (world::DisplayBlock* d : filler) world::DestroyDisplayBlock(d);
    // The same call now succeeds, so the refusal came from the blocks in use. It also shows that
    // the refused attempts left the arm on the body.
    EXPECT_NE(MakeHierarchicalDebris(body, Arm(model), {0, 0, 0}, identity, nullptr, 2), nullptr);
}

// As the level data describes it, a smoking fragment starts with its timer unset (negative): it smokes
// for its two seconds, a puff every half second, rather than going at once.
TEST_F(DebrisTest, ASmokingFragmentLivesItsTime) {
    world::StrategyBlock* block = MakeBoundDebrisBlock(25, BoxShape(20));
    ASSERT_NE(block, nullptr);
    auto* data = static_cast<SmokingFragmentData*>(shell::AllocateMem(sizeof(SmokingFragmentData)));
    *data = SmokingFragmentData{-1, 0};
    block->BehaviourData = data;
    block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::Debris);
    int frames = 0;
    // The fragment is the one block in this test, so an empty list means it has gone.
    while (world::NumActiveStrategyBlocks() > 0 && frames < 500) {
        Frame();
        ++frames;
    }
    EXPECT_NEAR(frames * 0.02, 2.0, 0.05);
    // Two seconds at a puff every half second make four, and they are still active when the
    // fragment goes.
    EXPECT_EQ(NumActiveParticles(), 4);
}

// A piece thrown from the very centre of a shape without size has no direction of its own: it flies
// straight up, with nothing made of a zero length.
TEST_F(DebrisTest, APieceFromTheCentreFliesStraightUp) {
    // The outer box has no size, and its fragment entry asks for four boxes of size 10 with no
    // offset. The pieces therefore start exactly at the centre.
    const int32_t dot = BoxShape(0, {{BoxShape(10), 4, 0, 0, 0}});
    world::StrategyBlock* block = world::AllocateStrategyBlock();
    block->ShapeIndex = dot;
    block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::StaticObject);
    block->DynPtr->OrientMat = {shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    world::MakeObjectNear(block);
    MakeFragments(block);
    ASSERT_EQ(NumShapeFragments(), 4);
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        // Other blocks, such as the shape being broken, are passed over. Up is negative y, so a
        // piece flying straight up has no x or z impulse and a y of zero or less.
        if (b->Kind != 26) continue;
        EXPECT_EQ(b->DynPtr->LinImpulse.x, 0);
        EXPECT_EQ(b->DynPtr->LinImpulse.z, 0);
        EXPECT_LE(b->DynPtr->LinImpulse.y, 0);
        EXPECT_EQ(b->DynPtr->Position, block->DynPtr->Position);
    }
}

TEST_F(DebrisTest, AFragmentRestingOnTheFloorStopsTurningButKeepsFading) {
    world::StrategyBlock* block = CreateShapeFragment(BoxShape(20), 0x1FFFF, 0);
    ASSERT_NE(block, nullptr);
    // Turning on all three axes, so an unchanged matrix after the frame comes from the surface
    // flag and not from a lack of spin.
    block->DynPtr->AngularVelocity = {400, 800, 1200};
    block->DynPtr->OrientMat = {shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    block->DynPtr->DynFlags |= world::kDynOnSurface;
    const shell::Matrix3 before = block->DynPtr->OrientMat;
    Frame();
    EXPECT_EQ(block->DynPtr->OrientMat, before);
    EXPECT_NE(block->DisplayPtr->ObFlagByte & 0x2, 0);
    // The fade is half the life as it stood before this frame's time was taken off: 0x1FFFF / 2 is
    // 65535, just under full.
    EXPECT_EQ(block->DisplayPtr->ObFadeValue, 0x1FFFF / 2);
    // Off the surface the fragment turns again with no new spin given, so resting held the turn
    // back without clearing the velocity.
    block->DynPtr->DynFlags &= ~world::kDynOnSurface;
    Frame();
    EXPECT_NE(block->DynPtr->OrientMat, before);
}

TEST_F(DebrisTest, SavedPartsAndPiecesComeBack) {
    world::HModelController* model = nullptr;
    world::StrategyBlock* body = Body(4, model, 2);
    world::HModelSection* arm = Arm(model);
    world::DisplayBlock* part = MakeHierarchicalDebris(body, arm, arm->WorldPosition, arm->WorldOrientation, nullptr, 2);
    ASSERT_NE(part, nullptr);
    world::StrategyBlock* piece = CreateShapeFragment(BoxShape(20), 0x2FFFF, 1);
    piece->DynPtr->Position = {10, 20, 30};
    piece->DisplayPtr->ObShapeIndex = piece->ShapeIndex;
    world::ResetSaveBuffer();
    SaveHierarchicalDebrisBehaviour(part->SBptr);
    SaveFragmentBehaviour(piece);
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    // The name is copied before the block that holds it is destroyed.
    const world::SBName partName = part->SBptr->Name;
    world::DestroyStrategyBlock(part->SBptr);
    world::DestroyStrategyBlock(piece);
    // Nothing is left over from before the save, so a part counted later must have been loaded.
    ASSERT_EQ(NumHierarchicalDebris(), 0);

    world::BeginLoadingSaveBlocks(saved);
    for (std::span<const uint8_t> b = world::ReadAnySaveBlock(); !b.empty(); b = world::ReadAnySaveBlock()) {
        world::SaveBlockHeader header;
        ASSERT_TRUE(world::ReadSaveBlockHeader(b, header));
        if (header.Type != world::kSaveBlockStrategyBlock) continue;
        // The kind is read from bytes 8 and 9, low byte first: 23 is stored as 0x17, 0x00 and
        // gives 0x17 + 0 * 256. It decides which loader gets the block, so the order of the saves
        // does not matter.
        const int32_t kind = static_cast<int32_t>(b[8] | (b[9] << 8));
        if (kind == 23) {
            EXPECT_EQ(CheckHierarchicalDebrisSave(b), nullptr);
            LoadHierarchicalDebrisBehaviour(b);
        } else {
            EXPECT_EQ(CheckFragmentSave(b), nullptr);
            LoadFragmentBehaviour(b);
        }
    }
    world::EndLoadingSaveBlocks();
    // The loaded part is counted even though it is marked to go, because the pass that removes
    // marked blocks has not run yet.
    ASSERT_EQ(NumHierarchicalDebris(), 1);
    const world::StrategyBlock* loaded = HierarchicalDebris(0)->SBptr;
    EXPECT_EQ(loaded->Name, partName);
    const HierarchicalDebrisData* d = GetHierarchicalDebrisData(loaded);
    EXPECT_EQ(d->FormerKind, 4);
    EXPECT_EQ(d->BodyValue, 2);
    // The model's hierarchy is no loaded file's here: a part that cannot show its model goes.
    EXPECT_EQ(d->Model.RootSection, nullptr);
    EXPECT_NE(loaded->Flags & world::kSBDestroyThisFrame, 0u);
    ASSERT_EQ(NumShapeFragments(), 1);
}

}  // namespace
}  // namespace kov::objects
