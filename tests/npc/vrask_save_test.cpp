// The Vrask's save block on the demo hub: its layout, a round trip of every field (the near words
// included) with its model and sounds, a Vrask recreated from its block, a target gone since the save,
// and the damaged blocks refused with their reasons; and the per-frame rules a save or a stray can
// break: a Vrask in no module, one far outside its module's box, a sequence pair without a speed factor.
#include "tests/npc/vrask_scenario_fixture.h"

#include "platform/headless/memory_files.h"
#include "shell/core/bytes.h"
#include "shell/core/dx_log.h"
#include "world/save_stream.h"

namespace kov::test {
namespace {

// One in 16.16 fixed point: 17 * kOne is a health of 17, and kOne / 3 is 21845.
constexpr int32_t kOne = 1 << 16;

// Works on one live Vrask of the demo level. Save turns it into bytes, a test changes the bytes or
// the Vrask, and Load feeds them back.
class VraskSave : public VraskScenario {
protected:
    // The Vrask is picked by its exact placed position, and later checks count on the same 1000
    // and 12300. If none stands there, the fatal assertion keeps the test body from running.
    void SetUp() override {
        Start("demo");
        for (world::StrategyBlock* b : Vrasks())
            if (b->DynPtr->Position.x == 1000 && b->DynPtr->Position.z == 12300) vrask_ = b;
        ASSERT_NE(vrask_, nullptr);
    }

    // The buffer is reset first so that the Vrask's block starts at byte 0, which the offsets in
    // these tests rely on. The result is a copy, untouched by later saves.
    std::vector<uint8_t> Save() {
        world::ResetSaveBuffer();
        npc::SaveVraskBehaviour(vrask_);
        const auto bytes = world::SaveBufferContents();
        return {bytes.begin(), bytes.end()};
    }
    // Takes no Vrask: the loader finds the one the block names or makes it again. Loading ends
    // only after the call, since the model and sound blocks follow in the same stream.
    static void Load(const std::vector<uint8_t>& stream) {
        world::BeginLoadingSaveBlocks(stream);
        npc::LoadVraskBehaviour(world::ReadNextSaveBlockBytes(world::kSaveBlockStrategyBlock));
        world::EndLoadingSaveBlocks();
    }
    // The caller must make sure that offset + 4 lies within the bytes; subspan does not check it.
    static int32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
        shell::ByteReader r(std::span<const uint8_t>(bytes).subspan(offset, 4));
        return r.I32();
    }
    // Writes the low byte first; the unsigned cast keeps the shift plain for negative values, so
    // -1 becomes four 0xff bytes. All four bytes are replaced: 0x0700 at offset 24 puts 0 in byte
    // 24, 7 in byte 25 and 0 in the two after.
    static void PutWord(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }

    world::StrategyBlock* vrask_ = nullptr;
};

TEST_F(VraskSave, EveryFieldComesBackFromItsBlock) {
    npc::VraskData& v = *npc::GetVraskData(vrask_);
    world::Module* gallery = FindModule("gallery");
    v.State = npc::kVraskHunting;
    v.LostSections = 0x100000;
    v.Crouched = 1;
    v.NearToggle = -1;
    v.NearSwitch = 1;
    v.WeaveSide = -1234;
    v.WeaveLength = 5678;
    v.WeaveTimer = 3 * kOne;
    // The timers get different values (21845, 13107 and 9362 here), so two fields swapped in the
    // block would show.
    v.StateTimer = kOne / 3;
    v.DyingTimer = kOne / 5;
    v.RetargetTimer = kOne / 7;
    v.NextAIModule = gallery->AIModulePtr;
    v.ApproachModuleOrigin = gallery;
    v.Target = Player();
    v.TargetName = Player()->Name;
    v.Wander = {gallery->AIModulePtr->Number, {1, 2, 3}};
    vrask_->Health = 17 * kOne;
    vrask_->DynPtr->Position.x = 1500;
    const std::vector<uint8_t> stream = Save();

    ASSERT_GE(stream.size(), 480u);
    EXPECT_EQ(WordAt(stream, 0), 2);
    EXPECT_EQ(WordAt(stream, 4), 480);
    EXPECT_EQ(WordAt(stream, 8), 4);
    EXPECT_EQ(WordAt(stream, 20), 0);                         // body kind
    EXPECT_EQ(stream[24], 30);                                // the near byte
    EXPECT_EQ(stream[25], 0xff);                              // the crawl wish
    // The module index is stored one higher, in two bytes with the low one first: index 4 would
    // read 5.
    EXPECT_EQ(stream[26] | (stream[27] << 8), gallery->Index + 1);
    EXPECT_EQ(WordAt(stream, 32), 0x100000);
    EXPECT_EQ(WordAt(stream, 40), npc::kVraskHunting);
    EXPECT_EQ(WordAt(stream, 88), 1);                         // crouched
    // The block holds the AI module's number, not its address; the load has to turn it back into
    // the pointer checked below.
    EXPECT_EQ(WordAt(stream, 92), gallery->AIModulePtr->Number);
    EXPECT_EQ(WordAt(stream, 136), 17 * kOne);
    // The dynamics image starts at byte 152 of the block; the massless case further down writes to
    // the same place.
    EXPECT_EQ(WordAt(stream, 152 + 0), vrask_->DynPtr->OrientEuler.x);
    EXPECT_GT(stream.size(), 480u);                           // the model's blocks and the two sounds follow

    // A plain copy, whose model sections are destroyed on the next line: only its root template
    // and simple fields may be used after that. The model goes before v is wiped, while v still
    // points to it.
    const npc::VraskData saved = v;
    world::DestroyHModel(&v.Model);
    v = npc::VraskData{};
    world::CreateHModel(&v.Model, saved.Model.RootTemplate);
    vrask_->Health = 0;
    vrask_->DynPtr->Position.x = 0;
    Load(stream);
    const npc::VraskData& back = *npc::GetVraskData(vrask_);
    EXPECT_EQ(back.State, npc::kVraskHunting);
    EXPECT_EQ(back.LostSections, 0x100000);
    EXPECT_EQ(back.Crouched, 1);
    EXPECT_EQ(back.NearToggle, -1);
    EXPECT_EQ(back.NearSwitch, 1);
    EXPECT_EQ(back.WeaveSide, -1234);
    EXPECT_EQ(back.WeaveLength, 5678);
    EXPECT_EQ(back.WeaveTimer, 3 * kOne);
    EXPECT_EQ(back.StateTimer, kOne / 3);
    EXPECT_EQ(back.DyingTimer, kOne / 5);
    EXPECT_EQ(back.RetargetTimer, kOne / 7);
    EXPECT_EQ(back.NextAIModule, gallery->AIModulePtr);
    EXPECT_EQ(back.ApproachModuleOrigin, gallery);
    EXPECT_EQ(back.Target, Player());
    EXPECT_EQ(back.Wander.ModuleIndex, gallery->AIModulePtr->Number);
    EXPECT_EQ(back.Wander.Point.z, 3);
    // The test never set these two, so they are compared with the copy taken before the wipe.
    EXPECT_EQ(back.HasLeapAttack, saved.HasLeapAttack);
    EXPECT_EQ(back.CanCrawl, saved.CanCrawl);
    EXPECT_EQ(back.BodyNearSetting, 1);
    EXPECT_EQ(vrask_->Health, 17 * kOne);
    EXPECT_EQ(vrask_->DynPtr->Position.x, 1500);
}

TEST_F(VraskSave, AVraskGoneSinceTheSaveIsMadeAgainWithoutItsLostTarget) {
    world::StrategyBlock* target = Vrasks().front() == vrask_ ? Vrasks().back() : Vrasks().front();
    npc::VraskData& v = *npc::GetVraskData(vrask_);
    v.Target = target;
    v.TargetName = target->Name;
    v.State = npc::kVraskApproaching;
    // Copied out because the block that holds the name is destroyed before the load.
    const world::SBName name = vrask_->Name;
    const std::vector<uint8_t> stream = Save();
    world::DestroyStrategyBlock(vrask_);
    world::DestroyStrategyBlock(target);
    ASSERT_EQ(world::FindStrategyBlockByName(&name), nullptr);

    Load(stream);
    world::StrategyBlock* again = world::FindStrategyBlockByName(&name);
    ASSERT_NE(again, nullptr);
    const npc::VraskData* back = npc::GetVraskData(again);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->State, npc::kVraskApproaching);
    EXPECT_EQ(back->Target, nullptr);
    EXPECT_TRUE(back->TargetName.IsNull());
    EXPECT_EQ(again->DynPtr->Position.x, 1000);
    EXPECT_EQ(again->ContainingModule, FindModule("gallery"));
    // It runs on as any other.
    for (int frame = 0; frame < 5; ++frame) Frame(50);
    EXPECT_NE(npc::GetVraskData(again), nullptr);
}

TEST_F(VraskSave, DamagedBlocksAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = Save();
    const std::vector<uint8_t> block(good.begin(), good.begin() + 480);
    EXPECT_EQ(npc::CheckVraskSave(block), nullptr);
    struct Bad {
        size_t offset;
        int32_t value;
        const char* why;
    };
    const Bad bads[] = {
        {4, 476, "a Vrask block not of 480 bytes"},
        {20, 3, "a Vrask block whose body kind is not 0, 1 or 2"},
        {20, -1, "a Vrask block whose body kind is not 0, 1 or 2"},
        {40, 13, "a Vrask block whose state is out of range"},
        {44, 2, "a Vrask block whose flags are not 0 or 1"},
        {88, 7, "a Vrask block whose flags are not 0 or 1"},
        {36, 0, "a Vrask block whose sequence length is not positive"},
        {24, 0x0700, "a Vrask block whose crawl wish is not 0 or all ones"},
    };
    npc::VraskData& v = *npc::GetVraskData(vrask_);
    for (const Bad& bad : bads) {
        std::vector<uint8_t> copy = good;
        PutWord(copy, bad.offset, bad.value);
        // The check takes the 480-byte block alone, while Load needs the whole stream with the
        // blocks that follow it.
        const std::vector<uint8_t> first(copy.begin(), copy.begin() + 480);
        ASSERT_NE(npc::CheckVraskSave(first), nullptr) << bad.why;
        EXPECT_STREQ(npc::CheckVraskSave(first), bad.why);
        // Set afresh for each row, so a refused load must leave it alone; in the row for state 13,
        // a block let through would show here.
        v.State = npc::kVraskWandering;
        Load(copy);
        EXPECT_EQ(v.State, npc::kVraskWandering) << bad.why;
    }
    // The size handed in must be exactly 480: 300 and 481 bytes are both refused, though the
    // length word inside still says 480.
    EXPECT_STREQ(npc::CheckVraskSave(std::span<const uint8_t>(block).first(300)), "a Vrask block not of 480 bytes");
    std::vector<uint8_t> longer = block;
    longer.push_back(0);
    EXPECT_STREQ(npc::CheckVraskSave(longer), "a Vrask block not of 480 bytes");
    // Its dynamics without mass: a collision would divide by it.
    std::vector<uint8_t> massless = block;
    // Changes a copy, so the live Vrask keeps its mass. The image must fit in the 328 bytes from
    // 152 to the block's end, as std::copy does not check.
    world::DYNBLOCK dyn = *vrask_->DynPtr;
    dyn.Mass = 0;
    shell::ByteWriter w;
    world::WriteDynamicsBlockImage(dyn, w);
    std::copy(w.Buffer().begin(), w.Buffer().end(), massless.begin() + 152);
    EXPECT_STREQ(npc::CheckVraskSave(massless), "a Vrask block whose dynamics have no mass");
}

TEST_F(VraskSave, AVraskInNoModuleGoesAndRunsNoFurther) {
    npc::VraskData& v = *npc::GetVraskData(vrask_);
    vrask_->ContainingModule = nullptr;
    v.RetargetTimer = kOne;
    npc::VraskBehaviour(vrask_);
    EXPECT_NE(vrask_->Flags & world::kSBDestroyThisFrame, 0u);
    EXPECT_EQ(v.RetargetTimer, kOne);  // nothing after the check ran
}

TEST_F(VraskSave, AStrayFarVraskIsLoggedOnceNotEveryFrame) {
    // The log goes to memory: the data folder's log is shared with every other test process.
    platform::MemoryFileSystem memory;
    // memory is a local, so the previous services have to be back in place before the test ends.
    const platform::Services previous = platform::Install(platform::Services{.files = &memory});
    shell::ResetDxLog();
    npc::VraskData& v = *npc::GetVraskData(vrask_);
    v.State = npc::kVraskWaiting;
    ASSERT_EQ(vrask_->DisplayPtr, nullptr);
    // Five frames outside give one line, the return to 12300 arms the report again, and the next
    // stray gives the second. Logging every frame would give six.
    vrask_->DynPtr->Position.z = 20000;  // outside the gallery's box by far
    for (int frame = 0; frame < 5; ++frame) npc::VraskFarBehaviour(vrask_);
    vrask_->DynPtr->Position.z = 12300;
    npc::VraskFarBehaviour(vrask_);
    vrask_->DynPtr->Position.z = 20000;
    npc::VraskFarBehaviour(vrask_);
    shell::ResetDxLog();
    platform::Install(previous);
    const std::string log = memory.Contents(shell::kDxLogFileName).value_or("");
    int count = 0;
    for (size_t at = log.find("Vrask containment failure: Waiting vrask is in gallery"); at != std::string::npos;
         at = log.find("Vrask containment failure", at + 1))
        ++count;
    EXPECT_EQ(count, 2) << log;  // once for each time it strayed
}

// Sequences without a speed factor (class D) keep their lengths: neither setting one nor a hit while one
// plays divides by the factor.
TEST_F(VraskSave, ASequenceWithoutASpeedFactorIsNeverDividedBy) {
    npc::VraskData& v = *npc::GetVraskData(vrask_);
    // Without a zero factor for this pair the rest of the test would prove nothing.
    ASSERT_EQ(npc::SequenceSpeedFactor(vrask_, 0, 4), 0);
    npc::VraskSetSequence(vrask_, 0, 4, kOne, 0);
    EXPECT_EQ(v.Model.SequenceLength, kOne);
    player::DamageProfile graze;
    // A light hit, so that the Vrask lives and the sequence set above is still the one whose
    // length is checked.
    graze.Amount1 = 2;
    player::CauseDamageToObject(vrask_, &graze, kOne, nullptr);
    EXPECT_GT(vrask_->Health, 0);
    EXPECT_EQ(v.Model.SequenceLength, kOne);
}

}  // namespace
}  // namespace kov::test
