// Saving and loading a running level through the frame's save point: a small level of a player and
// three objects (one with a model), played, saved to a slot, changed, loaded back and saved again to the
// same bytes; damaged save files refused with the game running on unchanged; failed writes leaving the
// old save whole; and the saves-left rules.
#include <optional>
#include <string>
#include <vector>

#include "frontend/level_statistics.h"
#include "frontend/save_slots.h"
#include "player/hud_gadgets.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "player/zharkrin_hud.h"
#include "render/decals.h"
#include "render/lights.h"
#include "shell/core/huffman.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/language.h"
#include "tests/support/test_platform.h"
#include "tests/world/hmodel_test_support.h"
#include "tests/world/world_builder.h"
#include "world/dynamics.h"
#include "world/game_options.h"
#include "world/hmodel_save.h"
#include "world/save_game.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::world::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kObjectKind = static_cast<int32_t>(BehaviourKind::InanimateObject);
// The 16 bytes are the four 32-bit values SaveObject writes between the header and the dynamics
// image: health, armour, counter and the model flag. Change the number when a value is added, as
// LoadObject refuses a block of another size. The model is not counted, since it goes into blocks
// of its own.
constexpr int32_t kObjectSaveSize = kStrategyBlockSaveHeaderSize + 16 + static_cast<int32_t>(kDynamicsBlockImageSize);

// The behaviour data of the level's objects: a counter and, for one, a model.
struct ObjectData {
    int32_t Kind = kObjectKind;
    int32_t Counter = 0;
    HModelController Model;
};

// The cast is unchecked, so it may be used only on the level's three objects, not on the player's
// block.
ObjectData* DataOf(StrategyBlock* block) {
    return static_cast<ObjectData*>(block->BehaviourData);
}

// Appends one fixed-size block to the save buffer and lets the model's blocks follow it at once,
// the order in which LoadObject reads them. SaveHModel is called for objects without a model too
// and then adds nothing: in the expected list of block types, C is a lone 2.
void SaveObject(StrategyBlock* block) {
    const ObjectData* data = DataOf(block);
    shell::ByteWriter w;
    WriteStrategyBlockSaveHeader(w, kObjectSaveSize, block->Kind, block->Name);
    w.I32(block->Health);
    w.I32(block->Armour);
    w.I32(data->Counter);
    // The flag tells the loader whether a model controller block comes next in the stream. Without
    // it the loader could not know if it may take that block.
    w.I32(data->Model.RootTemplate != nullptr ? 1 : 0);
    WriteDynamicsBlockImage(*block->DynPtr, w);
    AppendSaveBlock(w);
    SaveHModel(&data->Model);
}

// Reads the whole block into locals first and writes to the object only after the checks, so a
// refused block leaves the object as the restart made it.
void LoadObject(std::span<const uint8_t> saved) {
    shell::ByteReader r(saved);
    StrategyBlockSaveHeader header;
    ReadStrategyBlockSaveHeader(r, header);
    const int32_t health = r.I32();
    const int32_t armour = r.I32();
    const int32_t counter = r.I32();
    const int32_t hasModel = r.I32();
    DYNBLOCK dyn;
    ReadDynamicsBlockImage(r, dyn);
    // Blocks are matched by name, because a restart allocates them anew and no saved pointer would
    // still hold.
    StrategyBlock* block = FindStrategyBlockByName(&header.Name);
    // The reader's state is tested once, after the last read, which covers a block cut short at
    // any field.
    if (!r.Ok() || header.Size != kObjectSaveSize || block == nullptr || block->Kind != kObjectKind) return;
    block->Health = health;
    block->Armour = armour;
    DataOf(block)->Counter = counter;
    *block->DynPtr = dyn;
    // This takes the next block from the shared stream, so it must run before anything else reads
    // on. The sections and tweening data that belong to the controller lie behind it.
    if (hasModel) LoadHModel(ReadNextSaveBlockBytes(kSaveBlockHModelController), &DataOf(block)->Model);
}

// The level as its file would make it at every start and restart.
struct Level {
    // The controllers are created from this model's sections, so it has to outlive the blocks.
    // Build does not remake it.
    Character model;
    int32_t restarts = 0;
    StrategyBlock* player = nullptr;
    StrategyBlock* objects[3] = {};
    Module* home = nullptr;  // where the objects start, when the level has rooms

    // Gives OA, OB and OC, the same at each build, which is what lets a load find its objects
    // after a restart.
    static SBName NameOf(int i) {
        SBName name;
        name.bytes[0] = 'O';
        name.bytes[1] = static_cast<uint8_t>('A' + i);
        return name;
    }

    // Serves both the first start and a restart, so it begins by taking down whatever blocks
    // exist. It counts nothing itself; the restart callback in SetUp does.
    void Build() {
        DestroyAllStrategyBlocks();
        InitialiseStrategyBlocks();
        // A restart clears the marks and lights of play.
        render::InitialiseDecalSystem();
        render::InitialiseLightElements();
        player = AllocateStrategyBlock();
        player->Kind = static_cast<int32_t>(BehaviourKind::Player);
        InitialisePlayerStrategyBlock(player);
        for (int i = 0; i < 3; ++i) {
            StrategyBlock* b = AllocateStrategyBlock();
            b->Flags |= kSBLevelBlock;
            b->Name = NameOf(i);
            b->Health = 100 << 16;
            b->DynPtr = AllocateDynamicsBlock(DynamicsTemplate::InanimateHeavy);
            b->DynPtr->Position = {1000 * i, 0, 500};
            b->Kind = kObjectKind;
            // Without rooms there is no module for a block to be in, so near and far management is
            // off and the containing module is null.
            b->NearFarManaged = home != nullptr;
            b->ContainingModule = home;
            // The data is constructed in memory from the shell's allocator, so it must not be
            // released with a plain delete.
            auto* data = new (shell::AllocateMem(sizeof(ObjectData))) ObjectData{};
            b->BehaviourData = data;
            // Only A gets a model, so a save holds objects both with and without model blocks
            // behind them.
            if (i == 0) {
                CreateHModel(&data->Model, model.body);
                SetHModelSequence(&data->Model, 0, 0, 65536);
            }
            objects[i] = b;
        }
    }
};

// The restart callback captures nothing, so it reaches the level of the running test through this
// pointer. It is valid from SetUp until TearDown.
Level* g_level = nullptr;

class SaveGameTest : public HModelTest {
protected:
    void SetUp() override {
        HModelTest::SetUp();
        // The hooks have to be registered before the first Build, since later steps save, load and
        // destroy objects of this kind through them.
        BehaviourKindHooks hooks;
        hooks.save = SaveObject;
        hooks.load = LoadObject;
        // Runs for B and C as well, whose controllers were never given a model, so DestroyHModel
        // has to accept an empty one.
        hooks.tearDown = [](StrategyBlock* b) { DestroyHModel(&DataOf(b)->Model); };
        RegisterBehaviourKindHooks(kObjectKind, hooks);
        // The expected messages are built from these texts: 1344 becomes "Saves left: 3", and 1337
        // becomes "6. Empty" for slot 5.
        for (auto [id, text] : {std::pair{1337, "Empty"}, {1339, "The saved game could not be loaded"},
                                {1340, "No saves left"}, {1341, "Game saved"}, {1342, "Game loaded"},
                                {1343, "You cannot save the game here"}, {1344, "Saves left"}})
            shell::SetTextStringForTesting(id, text);
        player::CreateRootGadget();
        player::RecreateHUDGadget();
        level_ = std::make_unique<Level>();
        g_level = level_.get();
        // The count separates the two outcomes of a load: 0 restarts means it was refused before
        // the level was touched, 1 means the level was rebuilt and then filled from the save.
        SetLevelRestartForTesting([] {
            ++g_level->restarts;
            g_level->Build();
        });
        level_->Build();
    }
    void TearDown() override {
        // The blocks go first, while the model they point into still exists; the level that owns
        // it is released two steps later.
        DestroyAllStrategyBlocks();
        g_level = nullptr;
        level_.reset();
        ResetSaveGame();
        render::ResetDecals();
        render::ResetLights();
        frontend::ResetSaveSlots();
        world::ResetGameOptions();
        frontend::GetLevelStatistics() = {};
        player::ResetHUDGadgets();
        player::ResetPlayerServices();
        shell::ResetLanguageTexts();
        HModelTest::TearDown();
    }

    // What the level is like after a while of play.
    void Play() {
        // Leaves the level in a state that a fresh Build would not produce, so a value that the
        // load misses shows up as a difference.
        Level& l = *level_;
        ObjectData* a = DataOf(l.objects[0]);
        // Four steps of 9000 make 36000 of the sequence's 65536, so the model is saved in
        // mid-sequence and not at a start or end.
        for (int i = 0; i < 4; ++i) {
            NextFrame(9000);
            AnimateHModel(&a->Model);
        }
        // The timer is set by hand to a value that is easy to recognise and is looked for again
        // after the load.
        AddDeltaSequence(&a->Model, "aim", 1, 0, 65536)->Timer = 700;
        // The missing arm must stay missing after a load, although the restart creates the model
        // with it.
        RemoveHModelSection(GetSectionByName(a->Model.RootSection, "left arm"));
        // The tween lasts 20000 and only 3000 pass before the save, so tweening data exists for
        // the sections and has to be stored.
        TweenHModelToSequence(&a->Model, 20000, 1, 0, 32768, 1);
        NextFrame(3000);
        AnimateHModel(&a->Model);
        a->Counter = 5;
        l.objects[0]->Health = 40 << 16;
        l.objects[0]->DynPtr->Position = {123, -45, 678};
        l.objects[0]->DynPtr->LinVelocity = {0, 900, 0};
        DataOf(l.objects[2])->Counter = 9;
        // Flagging only marks B; the call after it carries out the destruction. The save then
        // holds a block with B's name in place of its state.
        FlagStrategyBlockForDestruction(l.objects[1]);
        ProcessFlaggedStrategyBlocks();
        SetSBNameCounter(321);
        frontend::GetLevelStatistics().Kills[3] = 2;
        frontend::GetLevelStatistics().DistanceCovered = 5000;
        world::GameState().ClockMinutes = 12;
    }

    // What the stream would hold of the running game now.
    static Bytes Snapshot() {
        WriteSaveGameBlocks();
        return Bytes(SaveBufferContents().begin(), SaveBufferContents().end());
    }

    // File names count from one: slot 0 is _1.sav and slot 2 is _3.sav.
    static std::string SlotFile(int32_t slot) { return frontend::MakeSaveFileName(slot); }

    // A missing file gives nullopt, which keeps it apart from an empty one.
    std::optional<Bytes> FileBytes(int32_t slot) {
        std::optional<std::string> text = platform.files.Contents(SlotFile(slot));
        if (!text) return std::nullopt;
        return Bytes(text->begin(), text->end());
    }

    // Asking for a save and doing it are two steps: the slot is set first, then the save point
    // acts on it and clears it, also when the save is refused or fails.
    void Save(int32_t slot) {
        SetPendingSaveSlot(slot);
        SavePendingGame();
    }
    void Load(int32_t slot) {
        SetPendingLoadSlot(slot);
        LoadPendingGame();
    }

    // Recreating the HUD gadget empties the report, so each call returns only what was said since
    // the last one. Tests also call it just to drop earlier messages.
    static std::vector<std::string> Messages() {
        std::vector<std::string> lines = player::TextReportLines();
        player::RecreateHUDGadget();
        return lines;
    }

    kov::test::ScopedHeadlessPlatform platform;
    std::unique_ptr<Level> level_;
};

TEST_F(SaveGameTest, SaveLoadSaveGivesTheSameBytes) {
    Play();
    Save(2);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Game saved", "Saves left: 3"}));
    // Taken after the save, yet it equals what the file holds. The count of saves left is part of
    // the state, so it must already be lowered when the blocks are written: the file says 3, not
    // 4.
    const Bytes saved = Snapshot();
    std::vector<int32_t> types;
    // A block's size includes its header, so adding it leads straight to the next header. The walk
    // must end exactly at the end of the buffer.
    for (size_t at = 0; at < saved.size();) {
        SaveBlockHeader h;
        ReadSaveBlockHeader(std::span<const uint8_t>(saved).subspan(at), h);
        types.push_back(h.Type);
        at += static_cast<size_t>(h.Size);
    }
    // Header, destroyed B, A with its model (a delta, body, right arm, head, tweening), C, the generators'
    // state, the marine squad, game state, the message history (empty), the weapon state and its sound.
    EXPECT_EQ(types, (std::vector<int32_t>{0, 1, 2, 5, 9, 6, 8, 6, 8, 6, 8, 2, 4, 11, 10, 17, 18, 19}));
    const std::optional<Bytes> file = FileBytes(2);
    ASSERT_TRUE(file.has_value());
    // The file is a pure function of the blocks, which is why it can be rebuilt here and compared
    // byte for byte.
    EXPECT_EQ(*file, BuildSaveFile(saved));
    EXPECT_EQ(platform.files.AllFiles(), std::vector<std::string>{"Dravost/User_Profiles/_3.sav"});

    // Play on: the load must undo all of it.
    Level& l = *level_;
    l.objects[0]->Health = 1;
    DataOf(l.objects[2])->Counter = 77;
    // C is in the save but gone from the running game; only the restart can bring it back before
    // its block is applied.
    FlagStrategyBlockForDestruction(l.objects[2]);
    ProcessFlaggedStrategyBlocks();
    SetSBNameCounter(999);
    // Loading works with no saves left, and it restores the count stored in the file.
    SetSavesLeft(0);
    world::GameState().ClockMinutes = 40;
    world::GameState().Difficulty = 3;

    Load(2);
    EXPECT_EQ(l.restarts, 1);
    EXPECT_EQ(PendingLoadSlot(), kNoPendingSlot);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Game loaded", "Saves left: 3"}));
    EXPECT_EQ(world::GameState().Difficulty, 1);
    EXPECT_EQ(world::GameState().ClockMinutes, 12u);
    EXPECT_EQ(SBNameCounter(), 321u);
    EXPECT_EQ(frontend::GetLevelStatistics().Kills[3], 2);
    EXPECT_EQ(NumActiveStrategyBlocks(), 3);  // the player and objects A and C
    // The restart builds B again, and the block that holds its name then removes it. The pointer
    // in the level is to this second B, whose name and flags can still be read.
    EXPECT_EQ(FindStrategyBlockByName(&l.objects[1]->Name), nullptr);
    EXPECT_TRUE(l.objects[1]->Flags & kSBDestroyedButKept);
    EXPECT_EQ(l.objects[0]->DynPtr->Position, (shell::Vector3{123, -45, 678}));
    EXPECT_EQ(l.objects[0]->Health, 40 << 16);
    EXPECT_EQ(DataOf(l.objects[2])->Counter, 9);
    EXPECT_EQ(FindDeltaSequence(&DataOf(l.objects[0])->Model, "aim")->Timer, 700);
    EXPECT_EQ(GetSectionByName(DataOf(l.objects[0])->Model.RootSection, "left arm"), nullptr);

    // The checks above pick single values. Comparing the whole stream also covers saved fields
    // that none of them names.
    EXPECT_EQ(Snapshot(), saved);
}

TEST_F(SaveGameTest, ALoadBringsBackDecalsLightElementsAndEachBlocksRoom) {
    TestWorld world;
    Module* hall = world.AddModule({1000, 0, 500}, 2000, 1000, 1000);
    Module* store = world.AddModule({10000, 0, 500}, 2000, 1000, 1000);
    world.Finish();
    Level& l = *level_;
    l.home = hall;
    // SetUp built the level without rooms, so it is built again now that the objects have a module
    // to start in.
    l.Build();
    // Object A has walked into the store; a scorch mark on the floor and an explosion's light.
    l.objects[0]->DynPtr->Position = {10500, -100, 700};
    l.objects[0]->ContainingModule = store;
    render::MakeDecal(3, {0, -65536, 0}, {1200, 0, 300}, 0);
    render::AddLightElement(render::kLightElementExplosion, {1500, -800, 400});
    render::StepLightElements();
    ASSERT_EQ(render::NumDecals(), 1);
    ASSERT_EQ(render::NumLightElements(), 1);
    // Copies are needed, as the arrays are cleared and refilled before the comparison.
    const render::Decal decal = *render::GetDecal(0);
    const render::LightElement light = *render::GetLightElement(0);
    Save(2);

    // Play on: the mark is gone, another is made, the light has died.
    render::InitialiseDecalSystem();
    // A second decal of another kind: the load has to replace the present ones, not add to them,
    // so one decal of kind 3 must remain.
    render::MakeDecal(0, {0, -65536, 0}, {-500, 0, -500}, 0);
    render::InitialiseLightElements();

    Load(2);
    EXPECT_EQ(l.restarts, 1);
    ASSERT_EQ(render::NumDecals(), 1);
    EXPECT_EQ(render::GetDecal(0)->Kind, 3);
    EXPECT_EQ(render::GetDecal(0)->Centre, (shell::Vector3{1200, 0, 300}));
    EXPECT_EQ(*render::GetDecal(0), decal);
    ASSERT_EQ(render::NumLightElements(), 1);
    const render::LightElement& restored = *render::GetLightElement(0);
    EXPECT_EQ(restored.Kind, render::kLightElementExplosion);
    EXPECT_EQ(restored.Light.LightWorld, (shell::Vector3{1500, -800, 400}));
    EXPECT_EQ(restored.Strength, light.Strength);
    // Each block is in the room its restored position lies in, not the one the restart put it in.
    EXPECT_EQ(l.objects[0]->DynPtr->Position, (shell::Vector3{10500, -100, 700}));
    // The restart puts A in the hall at x = 0. Its saved position at x = 10500 is in the store, so
    // the room has to be worked out again after the position is restored.
    EXPECT_EQ(l.objects[0]->ContainingModule, store);
    EXPECT_EQ(l.objects[2]->ContainingModule, hall);
    // The rooms belong to this test's own world, which ends before TearDown runs. The blocks that
    // point into them must therefore go now.
    l.home = nullptr;
    DestroyAllStrategyBlocks();
}

TEST_F(SaveGameTest, DamagedSaveFilesAreRefusedWithTheGameRunningOnUnchanged) {
    Play();
    Save(0);
    const Bytes good = *FileBytes(0);
    SaveFileContents parts;
    // Splitting the good file into its header and uncompressed blocks lets the rows below damage a
    // single word inside the compressed part.
    ASSERT_EQ(ParseSaveFile(good, parts), SaveFileError::None);
    Messages();

    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    // Overwrites four bytes with the value, lowest byte first, and leaves the length alone.
    auto word = [&](const Bytes& in, size_t offset, int32_t value) {
        Bytes b = in;
        for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return b;
    };
    // The file with one word of the uncompressed blocks changed, compressed again.
    auto inner = [&](size_t offset, int32_t value) {
        Bytes buffer = parts.header;
        const Bytes blocks = word(parts.blocks, offset, value);
        buffer.insert(buffer.end(), blocks.begin(), blocks.end());
        return BuildSaveFile(buffer);
    };
    const size_t secondBlock = 16;  // after the destroyed block's name
    // A's block has a fixed size, so the model controller starts right behind it.
    const size_t modelBlock = secondBlock + kObjectSaveSize;
    const std::string loadFailed = "The saved game could not be loaded";
    const std::string empty = "1. Empty";
    struct Row {
        const char* name;
        Bytes file;
        std::string message;
    };
    // The message shows how far the reader came. A file without a usable header counts as an empty
    // slot; one with a good header but bad contents is reported as a failed load. A block starts
    // with its type, and its size follows at +4. The length 0x7FFFFFF0 would overflow a signed
    // 32-bit sum once 16 is added, so a bounds check that adds first would fail.
    const Row rows[] = {
        {"truncated in the compressed block", cut(good.size() - 9), loadFailed},
        {"truncated after the header", cut(kSaveFileHeaderSize), loadFailed},
        {"truncated in the header", cut(80), empty},
        {"a block of size 0", inner(secondBlock + 4, 0), loadFailed},
        {"a negative block size", inner(secondBlock + 4, -20), loadFailed},
        {"a block size past the end", inner(secondBlock + 4, 1 << 20), loadFailed},
        {"a block of type 20", inner(secondBlock, 20), loadFailed},
        {"a negative block type", inner(secondBlock, -2), loadFailed},
        {"a bad compressed stream length", word(good, kSaveFileHeaderSize + 8, 0x7FFFFFF0), loadFailed},
        {"a bad uncompressed length", word(good, kSaveFileHeaderSize + 12, 1 << 29), loadFailed},
        {"a header without its magic", word(good, 8, 0), empty},
        // A whole block whose contents its reader refuses: object A's model controller, behind it.
        {"a model controller's fixed size changed", inner(modelBlock + 8, kHModelControllerFixedSize + 4),
         loadFailed},
    };
    // The save was made at difficulty 1, so with 0 here a load that took over the header's
    // difficulty before checking the rest would be noticed.
    world::GameState().Difficulty = 0;
    const Bytes before = Snapshot();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(platform.files.AddFile(SlotFile(0), row.file));
        Load(0);
        EXPECT_EQ(Messages(), std::vector<std::string>{row.message});
        EXPECT_EQ(PendingLoadSlot(), kNoPendingSlot);
        // No restart means that the whole file, down to the model controller's contents, was
        // checked before the running level was given up.
        EXPECT_EQ(level_->restarts, 0);
        EXPECT_EQ(world::GameState().Difficulty, 0);
        EXPECT_EQ(Snapshot(), before);
    }

    // The good file still loads, and only then is the difficulty the save's.
    ASSERT_TRUE(platform.files.AddFile(SlotFile(0), good));
    Load(0);
    EXPECT_EQ(level_->restarts, 1);
    EXPECT_EQ(world::GameState().Difficulty, 1);
}

TEST_F(SaveGameTest, AnEmptySlotIsReportedAndLeavesNothingPending) {
    Load(5);
    EXPECT_EQ(Messages(), std::vector<std::string>{"6. Empty"});
    EXPECT_EQ(PendingLoadSlot(), kNoPendingSlot);
    EXPECT_EQ(level_->restarts, 0);
}

TEST_F(SaveGameTest, ASaveOfAnotherLevelEndsTheGameAndWaits) {
    Save(1);
    // Changing the current level's index makes the save just written one of another level.
    frontend::CurrentSpeciesLevelIndex()[0] = 4;
    world::SetGameFlagBits(world::kGameRunning);
    Messages();
    Load(1);
    EXPECT_FALSE(world::GameFlags() & world::kGameRunning);
    // Unlike a refused load, the slot stays pending here, and no message appears because the load
    // has not happened yet.
    EXPECT_EQ(PendingLoadSlot(), 1);  // the front end starts that level and the load happens there
    EXPECT_EQ(level_->restarts, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SaveGameTest, AFailedWriteKeepsTheOldSaveAndTheSave) {
    Save(0);
    const Bytes old = *FileBytes(0);
    Messages();
    // The state must differ from the saved one, otherwise a write that wrongly went through could
    // not be told from the old file.
    DataOf(level_->objects[0])->Counter = 42;
    struct Row {
        const char* name;
        void (*fail)(platform::MemoryFileSystem&);
        std::string message;
    };
    // The failures strike at successive stages: writing the data, flushing it, and putting the new
    // file in the old one's place. The old save can survive each because it is replaced only in
    // the last step.
    const Row rows[] = {
        {"disk full", [](platform::MemoryFileSystem& fs) { fs.FailNextWrite(platform::FileError::NoSpace, 100); },
         "The game could not be saved: no space left on the disk"},
        {"flush fails", [](platform::MemoryFileSystem& fs) { fs.FailNextFlush(platform::FileError::Io); },
         "The game could not be saved: input/output error"},
        {"rename refused",
         [](platform::MemoryFileSystem& fs) { fs.FailNextReplace(platform::FileError::AccessDenied); },
         "The game could not be saved: access denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A save lowers the count before it writes, so a failed one has to give it back.
        const int32_t left = SavesLeft();
        row.fail(platform.files);
        Save(0);
        EXPECT_EQ(Messages(), std::vector<std::string>{row.message});
        EXPECT_EQ(SavesLeft(), left);
        EXPECT_EQ(*FileBytes(0), old);
        // Only the old save may remain; a half-written file left beside it would be listed here.
        EXPECT_EQ(platform.files.AllFiles(), std::vector<std::string>{"Dravost/User_Profiles/_1.sav"});
        EXPECT_EQ(PendingSaveSlot(), kNoPendingSlot);
    }
    Save(0);
    // The same save succeeds once no failure is armed, and the bytes differ, which proves that the
    // comparisons with the old file could have failed.
    EXPECT_NE(*FileBytes(0), old);
}

TEST_F(SaveGameTest, SavesLeftFollowTheDifficulty) {
    world::GameState().Difficulty = 0;
    level_->Build();
    EXPECT_EQ(SavesLeft(), 8);
    // Eight saves, one in each slot from 0 to 7, use up the allowance.
    for (int i = 0; i < 8; ++i) Save(i % 8);
    EXPECT_EQ(SavesLeft(), 0);
    Messages();
    Save(3);
    EXPECT_EQ(Messages(), std::vector<std::string>{"No saves left"});
    EXPECT_EQ(SavesLeft(), 0);

    struct Row {
        const char* name;
        int32_t difficulty;
        int32_t before;
        int32_t after;
    };
    // The count is first brought down to the difficulty's limit, then the save takes one. At
    // difficulty 1 the limit is 4, so 12, 5 and 4 each end at 3; at difficulties 2 and 3 it is 2,
    // so 3 and 9 end at 1. A count of -4 allows no save and ends at 0.
    const Row rows[] = {
        {"a load's 12 at difficulty 1", 1, 12, 3}, {"5 at difficulty 1", 1, 5, 3}, {"4 at difficulty 1", 1, 4, 3},
        {"3 at difficulty 2", 2, 3, 1},           {"9 at difficulty 3", 3, 9, 1}, {"-4 at difficulty 0", 0, -4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        world::GameState().Difficulty = row.difficulty;
        SetSavesLeft(row.before);
        Save(6);
        EXPECT_EQ(SavesLeft(), row.after);
    }
}

TEST_F(SaveGameTest, SavingIsRefusedWhereItIsNotAllowed) {
    struct Row {
        const char* name;
        void (*arrange)(Level&);
        std::vector<std::string> messages;
    };
    // Of these refusals only the bonus mode tells the player why; the others are silent.
    const Row rows[] = {
        {"a network game", [](Level&) { world::GameState().NetworkMode = world::kNetworkModeHost; }, {}},
        {"a dead player", [](Level&) { player::GetPlayerStatus().StatusFlags &= ~player::kPlayerAlive; }, {}},
        {"a held player", [](Level& l) { player::GetPlayerStatus().ClingingFaceklemth = l.objects[2]; }, {}},
        {"no player", [](Level& l) { DestroyStrategyBlock(l.player); }, {}},
        {"a bonus mode", [](Level&) { world::SetBonusMode(9); }, {"You cannot save the game here"}},
        {"a slot outside 0..7", [](Level&) {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row may destroy the player or change its status, so the next one starts from a new
        // level.
        level_->Build();
        row.arrange(*level_);
        const int32_t left = SavesLeft();
        Messages();
        // 8 is the first slot past the end; the other rows use a valid slot so that only their own
        // condition can refuse the save.
        Save(std::string(row.name) == "a slot outside 0..7" ? 8 : 4);
        EXPECT_EQ(Messages(), row.messages);
        EXPECT_EQ(SavesLeft(), left);
        EXPECT_EQ(PendingSaveSlot(), kNoPendingSlot);
        EXPECT_TRUE(platform.files.AllFiles().empty());
        // The network and bonus modes lie outside the level and a rebuild does not reset them, so
        // they would spoil the following rows.
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
        world::SetBonusMode(world::kBonusModeNone);
    }
}

TEST_F(SaveGameTest, TheGameStateBlockCarriesItsFieldsAndRefusesABadZoom) {
    SetSBNameCounter(77);
    SetSavesLeft(2);
    SetPlayerFallReference(-1234);
    frontend::GetLevelStatistics().HealthLost = 9;
    player::GetZharkrinZoom() = {2.5f, 3};
    // The buffer is emptied so that the game state block is the only thing in it and can be taken
    // out whole.
    ResetSaveBuffer();
    SaveGameState();
    const Bytes block(SaveBufferContents().begin(), SaveBufferContents().end());
    ASSERT_EQ(block.size(), static_cast<size_t>(kGameStateSaveSize));

    // Different values are set first, so the ones checked below can only have come from the block.
    SetSBNameCounter(1);
    SetSavesLeft(0);
    SetPlayerFallReference(0);
    frontend::GetLevelStatistics() = {};
    player::GetZharkrinZoom() = {};
    LoadGameState(Bytes(block.begin(), block.end() - 4));  // a block of another size is ignored
    // Still the 1 set above: the block that is 4 bytes short was dropped whole, not read up to
    // where it ends.
    EXPECT_EQ(SBNameCounter(), 1u);
    LoadGameState(block);
    EXPECT_EQ(SBNameCounter(), 77u);
    EXPECT_EQ(SavesLeft(), 2);
    EXPECT_EQ(PlayerFallReference(), -1234);
    EXPECT_EQ(frontend::GetLevelStatistics().HealthLost, 9);
    EXPECT_EQ(player::GetZharkrinZoom().Factor, 2.5f);
    EXPECT_EQ(player::GetZharkrinZoom().Level, 3);

    for (uint32_t bits : {0x7FC00000u, 0x7F800000u, 0xBF800000u, 0u}) {  // NaN, infinity, -1, 0
        SCOPED_TRACE(bits);
        Bytes bad = block;
        // The zoom factor is stored at byte 416 as the bits of a float, lowest byte first. This
        // offset has to follow a change in the block's layout.
        for (int i = 0; i < 4; ++i) bad[416 + i] = static_cast<uint8_t>(bits >> (8 * i));
        LoadGameState(bad);
        // A factor that is not finite and positive is replaced by 1. The good load left 2.5, so
        // the first round shows that the old factor is not simply kept.
        EXPECT_EQ(player::GetZharkrinZoom().Factor, 1.0f);
    }
}

TEST_F(SaveGameTest, AIModulesAreKeptAsIndices) {
    AIModule table[3];
    SetAIModuleTable(table, 3);
    EXPECT_EQ(GetAIModuleIndex(&table[2]), 2);
    EXPECT_EQ(GetAIModuleIndex(nullptr), -1);
    // The address just past the last entry is already outside the table and gives -1, as null
    // does. Looking up -1 in turn gives null, so a missing module survives the round trip.
    EXPECT_EQ(GetAIModuleIndex(&table[0] + 3), -1);
    EXPECT_EQ(GetAIModuleByIndex(1), &table[1]);
    EXPECT_EQ(GetAIModuleByIndex(3), nullptr);
    EXPECT_EQ(GetAIModuleByIndex(-1), nullptr);
    // The table is a local array, so it is taken out of use before it ends.
    SetAIModuleTable(nullptr, 0);
}

}  // namespace
}  // namespace kov::world::test
