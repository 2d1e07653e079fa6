// Models in saved games: the blocks a model writes, a model restored into a fresh model of the same
// hierarchy (and into a controller without one), sections lost before the save lost again, and damaged
// model blocks refused without touching the model.
#include <string>
#include <vector>

#include "tests/world/hmodel_test_support.h"
#include "world/hmodel_save.h"
#include "world/save_stream.h"

namespace kov::world::test {
namespace {

using Bytes = std::vector<uint8_t>;

// body (0) -> arm (1).
struct TwoSections {
    HierarchyBuilder b;
    SectionTemplate* body;
    SectionTemplate* arm;

    TwoSections() {
        body = b.Section("body", nullptr);
        arm = b.Section("arm", body);
        for (SectionTemplate* t : {body, arm}) {
            // Both sections get the same two sequences, but (0, 0) and (1, 0) differ in offset,
            // axis, angle and second keyframe time (32768 against 20000), so a pose restored from
            // the wrong sequence does not pass for the right one.
            b.Sequence(t, 0, 0, 65536, {{{10, 0, 0}, 0, 0, 0, 1, 0}, {{20, 0, 0}, 40, 0, 0, 1, 32768}});
            b.Sequence(t, 1, 0, 65536, {{{0, 30, 0}, 70, 1, 0, 0, 0}, {{0, 60, 0}, 10, 1, 0, 0, 20000}});
        }
        b.Prepare(body);
    }
};

Bytes SaveModel(const HModelController* c) {
    // The buffer is emptied first, so the bytes returned hold this model alone and two saves can
    // be compared byte for byte.
    ResetSaveBuffer();
    SaveHModel(c);
    return Bytes(SaveBufferContents().begin(), SaveBufferContents().end());
}

std::vector<int32_t> BlockTypes(const Bytes& stream) {
    std::vector<int32_t> types;
    // Steps from header to header by each block's own size. The condition guarantees a whole
    // 8-byte header before it is read.
    for (size_t at = 0; at + 8 <= stream.size();) {
        SaveBlockHeader h;
        ReadSaveBlockHeader(std::span<const uint8_t>(stream).subspan(at), h);
        types.push_back(h.Type);
        // A size below the header's 8 bytes cannot be stepped over; a size of 0 would keep the
        // loop on the same block for ever. The type is recorded before stopping.
        if (h.Size < 8) break;
        at += static_cast<size_t>(h.Size);
    }
    return types;
}

// Loads the stream's model into the controller; what the load left unread.
size_t LoadModel(const Bytes& stream, HModelController* c) {
    BeginLoadingSaveBlocks(stream);
    // The caller reads the controller's block and hands its bytes over; LoadHModel takes the
    // model's remaining blocks from the open stream itself. That is why it must run between the
    // begin and end calls.
    LoadHModel(ReadNextSaveBlockBytes(kSaveBlockHModelController), c);
    // Taken before the stream is closed. 0 means the model consumed every block it wrote.
    const size_t left = SaveBlocksRemaining();
    EndLoadingSaveBlocks();
    return left;
}

void PutWord(Bytes& bytes, size_t offset, int32_t value) {
    // Writes the word least significant byte first, whatever the host's byte order. The cast to
    // unsigned keeps the shift well defined for negative values: -1 becomes four bytes of 0xFF.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// The offset of the n-th block of a type.
size_t BlockOffset(const Bytes& stream, int32_t type, int n = 0) {
    for (size_t at = 0; at + 8 <= stream.size();) {
        SaveBlockHeader h;
        ReadSaveBlockHeader(std::span<const uint8_t>(stream).subspan(at), h);
        // n is decremented only when the type matches, because && short-circuits, so it counts
        // matching blocks alone. In a stream of types 5, 9, 6, 6, 8, asking for type 6 with n = 1
        // passes the first 6 and returns the offset of the second.
        if (h.Type == type && n-- == 0) return at;
        at += static_cast<size_t>(h.Size);
    }
    // Records the failure without ending the test; the 0 below merely lets the caller continue.
    ADD_FAILURE() << "no block of type " << type;
    return 0;
}

std::vector<const char*> SectionNames(HModelSection* root) {
    // Lists the tree depth first, parents before children and siblings in list order, using an
    // explicit stack. A null root gives an empty list.
    std::vector<const char*> names;
    std::vector<HModelSection*> stack{root};
    while (!stack.empty()) {
        HModelSection* s = stack.back();
        stack.pop_back();
        if (s == nullptr) continue;
        names.push_back(s->Template->SectionName);
        std::vector<HModelSection*> children;
        for (HModelSection* c = s->FirstChild; c != nullptr; c = c->NextSibling) children.push_back(c);
        // Pushed in reverse so that the first child is popped next, and its whole subtree is
        // listed before its next sibling: left arm, left hand, then right arm.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return names;
}

class HModelSaveTest : public HModelTest {
protected:
    void TearDown() override {
        // The saved-game state is shared between tests, so it is reset here, before the base
        // fixture tears down its own.
        ResetSaveGame();
        HModelTest::TearDown();
    }

    // A model played for a few frames of walk, then tweening into run.
    void Play(HModelController* c, int frames) {
        SetHModelSequence(c, 0, 0, 65536);
        for (int i = 0; i < frames; ++i) {
            // Each frame moves the timer by 9000 of 65536, since the sequence length is 65536:
            // three frames reach 27000, five reach 45000. Only sequence (0, 0) plays here; a test
            // that needs a tween starts it afterwards.
            NextFrame(9000);
            AnimateHModel(c);
        }
    }
};

TEST_F(HModelSaveTest, OneDeltaAndTwoSectionsTheSecondTweening) {
    TwoSections model;
    HModelController* c = Model(model.body);
    Play(c, 3);
    AddDeltaSequence(c, "aim", 1, 0, 65536)->Timer = 1234;
    HModelSection* arm = c->RootSection->FirstChild;
    // Only the arm is set tweening, so the save must tell the two sections apart.
    SetupSectionTween(arm, 1, 0, 32768, false);
    ASSERT_TRUE(arm->Tween.TweenFlags & kSectionTweening);
    const Bytes stream = SaveModel(c);
    // The controller (5) comes first, then the delta (9), one block per section (6, 6) and the
    // arm's tween (8). The body is not tweening and adds no 8.
    EXPECT_EQ(BlockTypes(stream), (std::vector<int32_t>{5, 9, 6, 6, 8}));

    HModelController* fresh = Model(model.body);
    EXPECT_EQ(LoadModel(stream, fresh), 0u);
    HModelSection* loadedArm = fresh->RootSection->FirstChild;
    ASSERT_NE(loadedArm, nullptr);
    EXPECT_EQ(loadedArm->Tween.StartQuat, arm->Tween.StartQuat);
    EXPECT_EQ(loadedArm->Tween.TargetOffset, arm->Tween.TargetOffset);
    EXPECT_EQ(loadedArm->Tween.Omega, arm->Tween.Omega);
    EXPECT_TRUE(loadedArm->Tween.TweenFlags & kSectionTweening);
    EXPECT_FALSE(fresh->RootSection->Tween.TweenFlags & kSectionTweening);
    const DeltaSequence* aim = FindDeltaSequence(fresh, "aim");
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->Timer, 1234);
    EXPECT_EQ(fresh->SequenceTimer, c->SequenceTimer);
    // Both models are built from the same templates, so equal pointers show that the saved
    // keyframe was resolved to the very same template keyframe.
    EXPECT_EQ(loadedArm->Keyframe, arm->Keyframe);
    EXPECT_EQ(loadedArm->LocalOrientation, arm->LocalOrientation);
}

TEST_F(HModelSaveTest, AModelMidSequenceSavesTheSameBytesAfterALoad) {
    Character model;
    HModelController* c = Model(model.body);
    Play(c, 5);
    // Deltas added during play: the fresh model has none, and their order is the pose's.
    AddDeltaSequence(c, "aim", 1, 0, 65536);
    AddDeltaSequence(c, "hit", 0, 0, 32768)->Flags |= kDeltaPlaying;
    TweenHModelToSequence(c, 20000, 1, 0, 32768, 1);
    // 5000 of the tween's 20000 puts the save about a quarter of the way through, with start and
    // target both still contributing to the pose.
    NextFrame(5000);
    AnimateHModel(c);
    HModelSection* head = GetSectionByName(c->RootSection, "head");
    head->NumObjectDecals = 2;
    head->NextObjectDecal = 2;
    // The last byte of the last decal in use, which a copy cut short would lose.
    head->ObjectDecals[1].Bytes[63] = 0x5A;
    head->Damage.Health = 7 << 16;
    const Bytes first = SaveModel(c);

    HModelController* fresh = Model(model.body);
    LoadModel(first, fresh);
    // Saving the loaded model again compares everything the format stores at once. The checks
    // below look at the live objects, where pointers have to be resolved again.
    EXPECT_EQ(SaveModel(fresh), first);
    EXPECT_EQ(GetSectionByName(fresh->RootSection, "head")->ObjectDecals[1].Bytes[63], 0x5A);
    // The delta added last is expected at the head of the list. Rotations do not commute, so a
    // reversed list could give another pose.
    EXPECT_STREQ(fresh->DeltaSequences->Name, "hit");
    for (const char* name : {"body", "left arm", "left hand", "right arm", "head"}) {
        SCOPED_TRACE(name);
        const HModelSection* a = GetSectionByName(c->RootSection, name);
        const HModelSection* b = GetSectionByName(fresh->RootSection, name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->Sequence, b->Sequence);
        EXPECT_EQ(a->Keyframe, b->Keyframe);
        EXPECT_EQ(a->WorldPosition, b->WorldPosition);
    }
}

TEST_F(HModelSaveTest, SectionsRemovedBeforeTheSaveAreRemovedAgain) {
    Character model;
    HModelController* c = Model(model.body);
    Play(c, 2);
    // The left hand hangs below the left arm and goes with it, so both are absent from the
    // expected list.
    RemoveHModelSection(GetSectionByName(c->RootSection, "left arm"));
    const Bytes stream = SaveModel(c);

    HModelController* fresh = Model(model.body);
    LoadModel(stream, fresh);
    EXPECT_EQ(SectionNames(fresh->RootSection), (std::vector<const char*>{"body", "right arm", "head"}));
}

TEST_F(HModelSaveTest, SavedSectionsTheTreeLacksAreSkipped) {
    Character model;
    HModelController* c = Model(model.body);
    Play(c, 2);
    const Bytes stream = SaveModel(c);
    HModelController* fresh = Model(model.body);
    // The reverse case: the stream has a block for the right arm, but the tree has no such
    // section.
    RemoveHModelSection(GetSectionByName(fresh->RootSection, "right arm"));
    EXPECT_EQ(LoadModel(stream, fresh), 0u);
    EXPECT_EQ(SectionNames(fresh->RootSection),
              (std::vector<const char*>{"body", "left arm", "left hand", "head"}));
    // The head's block follows the right arm's, so a correct keyframe here shows that reading
    // stayed in step after the skipped section.
    EXPECT_EQ(GetSectionByName(fresh->RootSection, "head")->Keyframe,
              GetSectionByName(c->RootSection, "head")->Keyframe);
}

TEST_F(HModelSaveTest, AnUnknownSavedSequenceTakesTheTemplatesFirst) {
    Character model;
    HModelController* c = Model(model.body);
    SetHModelSequence(c, 1, 0, 32768);
    Bytes stream = SaveModel(c);
    // Word 156 of a section block holds its sequence id. The first section block is the root's, so
    // only the body gets the id (9, 9), which its template lacks.
    PutWord(stream, BlockOffset(stream, kSaveBlockHModelSection) + 156, MakeSequenceId(9, 9));
    HModelController* fresh = Model(model.body);
    LoadModel(stream, fresh);
    EXPECT_EQ(fresh->RootSection->Sequence, &model.body->Sequences[0]);
    // The head's own block was not altered, so it still gets sequence (1, 0), the second in its
    // template. The fallback applies per section.
    EXPECT_EQ(GetSectionByName(fresh->RootSection, "head")->Sequence, &model.head->Sequences[1]);
}

TEST_F(HModelSaveTest, SavingSortsSiblingsByTemplateIndex) {
    Character model;
    HModelController* c = Model(model.body);
    // Reverse the body's children: head, right arm, left arm.
    HModelSection* body = c->RootSection;
    std::vector<HModelSection*> kids;
    for (HModelSection* k = body->FirstChild; k != nullptr; k = k->NextSibling) kids.push_back(k);
    ASSERT_EQ(kids.size(), 3u);
    // Both directions of the sibling list are rewritten, with null at each end, so the tree is
    // valid in every respect but its order.
    body->FirstChild = kids[2];
    kids[2]->PrevSibling = nullptr, kids[2]->NextSibling = kids[1];
    kids[1]->PrevSibling = kids[2], kids[1]->NextSibling = kids[0];
    kids[0]->PrevSibling = kids[1], kids[0]->NextSibling = nullptr;

    const Bytes stream = SaveModel(c);
    std::vector<int32_t> indices;
    for (int n = 0; n < 5; ++n) {
        shell::ByteReader r(std::span<const uint8_t>(stream).subspan(BlockOffset(stream, 6, n)));
        // Skips the block's type and size; the next word is the section's template index.
        r.Skip(8);
        indices.push_back(r.I32());
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // This is the model that was saved, not a loaded one: saving reorders the live tree itself.
    EXPECT_EQ(SectionNames(body),
              (std::vector<const char*>{"body", "left arm", "left hand", "right arm", "head"}));
    // The back links must be repaired along with the forward ones.
    EXPECT_EQ(body->FirstChild->NextSibling->PrevSibling, body->FirstChild);
}

TEST_F(HModelSaveTest, TheRootIsNeverRemoved) {
    Character model;
    HModelController* c = Model(model.body);
    Play(c, 1);
    const Bytes stream = SaveModel(c);
    const size_t firstSection = BlockOffset(stream, kSaveBlockHModelSection);

    struct Row {
        const char* name;
        Bytes stream;
        std::vector<const char*> sections;
    };
    // Keeps only what precedes the first section block, so no section is recorded as present.
    Bytes noSections(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(firstSection));
    Bytes rootIndexAbove = stream;
    PutWord(rootIndexAbove, firstSection + 8, 1);  // the body's block claims to be the left arm
    // With no section blocks every section below the root counts as lost and only the body
    // remains. In the second row the body does not match the first block's index of 1, yet it
    // stays, and so do its children.
    const Row rows[] = {
        {"no section blocks", noSections, {"body"}},
        // The body is kept and its children compared with the blocks instead.
        {"first block above the root", rootIndexAbove, {"body", "left arm", "left hand", "right arm", "head"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HModelController* fresh = Model(model.body);
        LoadModel(row.stream, fresh);
        ASSERT_NE(fresh->RootSection, nullptr);
        EXPECT_EQ(SectionNames(fresh->RootSection), row.sections);
    }
}

TEST_F(HModelSaveTest, DamagedDecalBlocksLeaveTheSectionWithoutDecals) {
    TwoSections model;
    HModelController* c = Model(model.body);
    c->RootSection->NumObjectDecals = 3;
    c->RootSection->NextObjectDecal = 3;
    c->RootSection->ObjectDecals[2].Bytes[0] = 9;
    const Bytes good = SaveModel(c);
    const size_t at = BlockOffset(good, kSaveBlockSectionDecals);

    struct Row {
        const char* name;
        size_t offset;
        int32_t value;
        int32_t count;
    };
    // Offsets 4, 8 and 12 are the block's size, count and next index. Three decals take 16 + 3 *
    // 64 = 208 bytes; a count of 4 would need 272, and a size of 144 has room for two.
    const Row rows[] = {
        {"as saved", 8, 3, 3},
        {"count 0", 8, 0, 0},
        {"count 17", 8, 17, 0},
        {"negative count", 8, -1, 0},
        {"count beyond the block", 8, 4, 0},
        {"next index 16", 12, 16, 0},
        {"size not the count's", 4, 16 + 64 * 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes stream = good;
        PutWord(stream, at + row.offset, row.value);
        HModelController* fresh = Model(model.body);
        // A count that is in neither the save nor the expected results, so a 0 proves that the
        // load cleared it rather than left it alone.
        fresh->RootSection->NumObjectDecals = 5;
        LoadModel(stream, fresh);
        EXPECT_EQ(fresh->RootSection->NumObjectDecals, row.count);
        if (row.count == 3) {
            EXPECT_EQ(fresh->RootSection->ObjectDecals[2].Bytes[0], 9);
        }
    }
}

TEST_F(HModelSaveTest, DamagedControllerBlocksChangeNothing) {
    TwoSections model;
    HModelController* c = Model(model.body);
    Play(c, 2);
    AddDeltaSequence(c, "aim", 1, 0, 65536);
    const Bytes good = SaveModel(c);
    const size_t block5 = BlockOffset(good, kSaveBlockHModelController);
    SaveBlockHeader h;
    // Reads the header at the start of the stream, so the code below relies on the controller's
    // block being the first one.
    ReadSaveBlockHeader(good, h);

    // Damages a fresh copy each time, so every row has just one fault; offsets count from the
    // start of the controller's block.
    auto withWord = [&](size_t offset, int32_t value) {
        Bytes b = good;
        PutWord(b, block5 + offset, value);
        return b;
    };
    // The names' terminators turned into letters: neither name ends inside the block.
    Bytes unterminated = good;
    // The names start after the 76 fixed bytes and run to the end of the block.
    for (size_t i = 76; i < static_cast<size_t>(h.Size); ++i)
        if (unterminated[i] == 0) unterminated[i] = 'x';
    // A hierarchy name of 300 letters.
    shell::ByteWriter w;
    w.Bytes(good.data(), 76);
    w.TerminatedString(std::string(300, 'n'));
    w.TerminatedString("t");
    // Measured before the other blocks are appended, so it covers the controller's block alone.
    // The size copied with the first 76 bytes is still the old one and is patched below.
    const auto longSize = static_cast<int32_t>(w.Size());
    w.Bytes(good.data() + h.Size, good.size() - static_cast<size_t>(h.Size));
    Bytes longName = w.Take();
    PutWord(longName, 4, longSize);

    struct Row {
        const char* name;
        Bytes stream;
    };
    // Offset 4 is the block's size, 8 its fixed size and 72 the root's template index. A size of
    // 80 leaves 4 bytes for both names, and this hierarchy has only the indices 0 and 1.
    const Row rows[] = {
        {"fixed size not 76", withWord(8, 72)},
        {"size below its names", withWord(4, 80)},
        {"names without an end", unterminated},
        {"a name too long", longName},
        {"a root index the hierarchy lacks", withWord(72, 9)},
    };
    HModelController* fresh = Model(model.body);
    // Differs from the saved model in sequence and length, and has no delta, so even a partly
    // applied load would change its bytes. The same controller serves all rows, as each must leave
    // it unchanged.
    SetHModelSequence(fresh, 1, 0, 1000);
    const Bytes before = SaveModel(fresh);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SaveBlockHeader damaged;
        // Read from the damaged stream, because the reader steps by the size written there: 80 in
        // the second row, not the original size.
        ReadSaveBlockHeader(row.stream, damaged);
        // The blocks after the controller's are left for the caller's next reads.
        EXPECT_EQ(LoadModel(row.stream, fresh), row.stream.size() - static_cast<size_t>(damaged.Size));
        EXPECT_EQ(SaveModel(fresh), before);
    }
}

// A hierarchy is found again in the loaded libraries by the save's names (tests/level has a model of a
// library); with none loaded, a controller of another model or of none is left as it was.
TEST_F(HModelSaveTest, AModelOfAHierarchyNotLoadedLeavesTheControllerAsItWas) {
    Character model;
    HModelController* c = Model(model.body);
    Play(c, 4);
    const Bytes stream = SaveModel(c);
    HModelController* empty = Model(nullptr);
    LoadModel(stream, empty);
    EXPECT_EQ(empty->RootTemplate, nullptr);
    EXPECT_EQ(empty->RootSection, nullptr);

    HModelController* piece = Model(nullptr);
    CreateHModel(piece, model.leftArm);  // broken off: its root template's index is 1
    HModelController* whole = Model(model.body);
    // The piece's save gives root index 1 while this model's root has index 0, so the two do not
    // match although they share a hierarchy. The load must neither replace the root nor remove
    // sections.
    LoadModel(SaveModel(piece), whole);
    EXPECT_EQ(whole->RootTemplate, model.body);
    EXPECT_EQ(SectionNames(whole->RootSection).size(), 5u);
}

}  // namespace
}  // namespace kov::world::test
