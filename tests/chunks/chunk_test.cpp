// The chunk format and base classes: the parent walk and its malformed cases, child look-ups, sizes and
// output, changed-only output, raw chunks, unreadable payloads and the offsets of children in a file.
#include "chunks/chunk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <utility>

#include "chunks/environment.h"
#include "chunks/object.h"
#include "chunks/shape.h"
#include "tools/chunkkit/sample_level.h"
#include "tests/chunks/chunk_test_support.h"
#include "tests/support/test_platform.h"

namespace kov::chunks::test {
namespace {

using ChunkFormatTest = ChunkFixture;

// An identifier fills exactly eight bytes: a shorter text is padded with NULs and a longer one is
// cut, so "TOOLONGNAME" keeps only "TOOLONGN". Text() stops at the padding, which is why the raw
// bytes are compared separately with an explicit length of 8.
TEST_F(ChunkFormatTest, IdentifiersAreEightBytesNulFilled) {
    const ChunkId zone("MODZONE");
    EXPECT_EQ(std::string(zone.bytes, 8), std::string("MODZONE\0", 8));
    EXPECT_EQ(zone.Text(), "MODZONE");
    EXPECT_EQ(ChunkId("TOOLONGNAME").Text(), "TOOLONGN");
    EXPECT_TRUE(ChunkId().IsZero());
    // A trailing space is a real character, not padding: the eighth byte is a space on one side
    // and NUL on the other.
    EXPECT_FALSE(ChunkId("MODZONE") == ChunkId("MODZONE "));
    // Word() gives four identifier bytes as one little-endian number, so the first letter, 'A'
    // (0x41), lands in the lowest byte and 'D' (0x44) in the highest.
    EXPECT_EQ(ChunkId("ABCDEFGH").Word(0), 0x44434241u);
    EXPECT_EQ(ChunkId("ABCDEFGH").Word(1), 0x48474645u);

    // A chunk of a 7-character identifier is written as the 7 letters and one NUL.
    ParentChunk root(nullptr, "TSLINFF2");
    // The parent owns its children: a chunk constructed with a parent links itself in and is
    // destroyed with that parent, so no delete follows here.
    new RawChunk(&root, "MODZONE", {});
    const ByteBlock block = root.MakeDataBlock();
    // The root's own header takes the first 12 bytes, 8 of identifier and 4 of length, so the
    // child's identifier is at bytes 12 to 19.
    EXPECT_EQ(Text(Bytes(block.begin() + 12, block.begin() + 20)), std::string("MODZONE\0", 8));
}

// One malformed layout of children, and what the walk leaves.
struct WalkCase {
    const char* name;
    std::function<void(ChunkBuilder&)> build;
    int32_t error;
    const char* topLevel;     // identifiers of the file chunk's children
    // Null skips the look-up altogether, while an empty string demands an environment chunk that
    // has no children.
    const char* environment;  // identifiers of the "TSLENVDT" children, when there is one
};

class ParentWalkTest : public ChunkFixture, public ::testing::WithParamInterface<WalkCase> {};

// Reading never fails outright: a file object comes back even for malformed input, with the error
// code set and whatever was linked before the bad chunk still in place. Each row therefore checks
// the error and the surviving tree together.
TEST_P(ParentWalkTest, StopsOnMalformedChildrenAndKeepsEarlierSiblings) {
    const WalkCase& row = GetParam();
    ChunkBuilder b;
    row.build(b);
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    EXPECT_EQ(file->ErrorCode(), row.error);
    EXPECT_EQ(ChildIds(*file), row.topLevel);
    if (row.environment) {
        const auto* environment = file->FindChild<EnvironmentDataChunk>();
        ASSERT_NE(environment, nullptr);
        EXPECT_EQ(ChildIds(*environment), row.environment);
    }
}

void GoodVersion(ChunkBuilder& b) {
    b.Begin("RIFVERIN").I32(1).End();
}

// A stored length counts the 12-byte header, so "RIFVERIN" with one 32-bit value is 16 long. That
// sets the boundaries tried here: 11 is one less than a bare header, 17 reaches one byte past the
// end of the file, and 8 stray bytes cannot hold another header. In each of these the first
// "RIFVERIN" survives and the faulty chunk is not linked.
const WalkCase kWalkCases[] = {
    {"well_formed", [](ChunkBuilder& b) { GoodVersion(b); b.Begin("TSLENVDT").Begin("SOUNDDIR").Padded("s").End().End(); },
     0, "RIFVERIN TSLENVDT", "SOUNDDIR"},
    {"length_zero", [](ChunkBuilder& b) { GoodVersion(b); b.Begin("RIFVERIN").I32(2).EndWithLength(0); GoodVersion(b); },
     kChunkErrorMalformed, "RIFVERIN", nullptr},
    {"length_negative", [](ChunkBuilder& b) { GoodVersion(b); b.Begin("RIFVERIN").I32(2).EndWithLength(-16); },
     kChunkErrorMalformed, "RIFVERIN", nullptr},
    {"length_eleven", [](ChunkBuilder& b) { GoodVersion(b); b.Begin("RIFVERIN").I32(2).EndWithLength(11); },
     kChunkErrorMalformed, "RIFVERIN", nullptr},
    {"runs_past_the_file_by_one", [](ChunkBuilder& b) { GoodVersion(b); b.Begin("RIFVERIN").I32(2).EndWithLength(17); },
     kChunkErrorMalformed, "RIFVERIN", nullptr},
    {"fewer_than_12_bytes_left", [](ChunkBuilder& b) { GoodVersion(b); b.Zeros(8); },
     kChunkErrorMalformed, "RIFVERIN", nullptr},
    {"nested_child_overruns_its_parent_by_one",
     [](ChunkBuilder& b) {
         b.Begin("TSLENVDT");
         b.Begin("SOUNDDIR").Padded("a").End();
         // The chunk really takes 16 bytes but claims 17, one more than its parent has left. Only
         // this child is dropped: the parent stays in the tree with the earlier "SOUNDDIR", and
         // the version chunk after the parent is never reached, so it is absent from the expected
         // top level.
         b.Begin("SOUNDDIR").Padded("b").EndWithLength(17);
         b.End();
         GoodVersion(b);  // the file's walk stops once a nested walk has reported
     },
     kChunkErrorMalformed, "TSLENVDT", "SOUNDDIR"},
    {"nested_tail_shorter_than_a_header",
     [](ChunkBuilder& b) { b.Begin("TSLENVDT").Begin("SOUNDDIR").Padded("a").End().Zeros(4).End(); },
     kChunkErrorMalformed, "TSLENVDT", "SOUNDDIR"},
    {"nested_zero_length",
     [](ChunkBuilder& b) { b.Begin("TSLENVDT").Begin("SPECLOBJ").EndWithLength(0).Zeros(12).End(); },
     kChunkErrorMalformed, "TSLENVDT", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParentWalkTest, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Look-ups go either by stored identifier or by class, and the two can disagree. Three equal
// siblings show which one a look-up picks, and a raw chunk shows that an identifier match does not
// promise the class.
TEST_F(ChunkFormatTest, LookUpsByIdentifier) {
    ChunkBuilder b;
    b.Begin("TSLENVDT");
    for (int i = 1; i <= 3; ++i) b.Begin("SOUNDDIR").Padded(std::string(1, static_cast<char>('a' + i - 1))).End();
    b.Begin("RANTEXID").I32(0).End();  // unreadable: kept raw under the same identifier
    b.End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    auto* environment = file->FindChild<EnvironmentDataChunk>();
    ASSERT_NE(environment, nullptr);

    // With several matches FindChildById returns the last one, here "c", whereas FindFirstChild
    // further down returns "a". Callers that may meet duplicates have to choose between them
    // deliberately.
    auto* last = dynamic_cast<SoundDirectoryChunk*>(environment->FindChildById("SOUNDDIR"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->directory, "c");
    EXPECT_EQ(environment->CountChildrenById("SOUNDDIR"), 3);
    shell::List<Chunk*> list;
    list.AddEntry(file.get());  // emptied first
    environment->ListChildrenById("SOUNDDIR", list);
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dynamic_cast<SoundDirectoryChunk*>(list.GetEntryAt(i))->directory, std::string(1, 'a' + i));
    EXPECT_EQ(environment->FindFirstChild<SoundDirectoryChunk>()->directory, "a");

    // The raw chunk answers to its identifier but not to its class.
    ASSERT_NE(environment->FindChildById("RANTEXID"), nullptr);
    EXPECT_TRUE(environment->FindChildById("RANTEXID")->IsRawChunk());
    EXPECT_EQ(environment->FindChild<RandomTextureIdChunk>(), nullptr);

    EXPECT_EQ(last->GetRoot(), file.get());
    // Depth counts the steps up to the root: the file is 0, the environment 1 and this chunk 2.
    EXPECT_EQ(last->Depth(), 2);
    EXPECT_EQ(last->Parent(), environment);
}

TEST_F(ChunkFormatTest, ChildrenLinkAtTheEndAndUnlinkWhenDestroyed) {
    ParentChunk root(nullptr, "ROOT");
    Chunk* a = new RawChunk(&root, "A", {});
    Chunk* b = new RawChunk(&root, "B", {});
    Chunk* c = new RawChunk(&root, "C", {});
    EXPECT_EQ(ChildIds(root), "A B C");
    EXPECT_EQ(root.ChildCount(), 3);
    // The three deletions take a middle child, then the last, then the only one left, so each way
    // of repairing the sibling links and the parent's first and last pointers is exercised.
    // Deleting a child directly is allowed because its destructor unlinks it from the parent.
    delete b;
    EXPECT_EQ(ChildIds(root), "A C");
    EXPECT_EQ(a->NextSibling(), c);
    EXPECT_EQ(c->PreviousSibling(), a);
    delete c;
    EXPECT_EQ(root.LastChild(), a);
    EXPECT_EQ(a->NextSibling(), nullptr);
    delete a;
    EXPECT_EQ(root.FirstChild(), nullptr);
    EXPECT_EQ(root.ChildCount(), 0);
}

TEST_F(ChunkFormatTest, EmptyParentsAndRawChunksWriteOnlyTheirHeaders) {
    SpecialObjectsChunk empty(nullptr);
    EXPECT_EQ(empty.ComputeSize(), 12);
    const ByteBlock block = empty.MakeDataBlock();
    ASSERT_EQ(block.size(), 12u);
    EXPECT_EQ(Text(Bytes(block.begin(), block.begin() + 8)), "SPECLOBJ");
    // The length field includes the header itself, so a chunk without payload stores 12, not 0.
    EXPECT_EQ(GetI32(block, 8), 12);

    // An unregistered identifier with an empty payload comes back as a 12-byte chunk.
    ChunkBuilder b;
    b.Begin("UNKNOWN1").End();
    const Bytes image = b.FileImage();
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_NE(file->FirstChild(), nullptr);
    EXPECT_TRUE(file->FirstChild()->IsRawChunk());
    // An identifier no class is registered for must survive a read and a save unchanged, otherwise
    // saving a level would lose chunks this program does not know.
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// A chunk that has nothing to write.
class NothingChunk final : public Chunk {
public:
    explicit NothingChunk(ParentChunk* parent) : Chunk(parent, "NOTHING") {}
    // Zero is less than even a bare header, and it tells the output code that there is no chunk to
    // write at all. The size goes through StoreSize so that StoredSize can give it back later
    // without computing it again.
    int32_t ComputeSize() override { return StoreSize(0); }
    void FillDataBlock(BlockWriter&) override {}
};

TEST_F(ChunkFormatTest, ASizeOfZeroMakesNoBlockAndWritesSuccessfully) {
    kov::test::ScopedHeadlessPlatform platform;
    NothingChunk nothing(nullptr);
    EXPECT_TRUE(nothing.MakeDataBlock().empty());
    std::unique_ptr<platform::File> out = platform.files.Open("out.bin", platform::OpenMode::Write);
    ASSERT_TRUE(out);
    EXPECT_TRUE(nothing.WriteToFile(*out));
    // The file is closed before its contents are compared, so nothing can still be pending in the
    // open handle.
    out.reset();
    EXPECT_EQ(platform.files.Contents("out.bin"), "");
}

TEST_F(ChunkFormatTest, WriteToFileWritesTheSameBytesAsTheDataBlock) {
    kov::test::ScopedHeadlessPlatform platform;
    ChunkBuilder b;
    // Nested parents and a sibling after them make the writer compute sizes on several levels,
    // which a single flat chunk would not show.
    b.Begin("TSLENVDT").Begin("ENDTHEAD").I32(1).Fixed("env", 16).I32(2).End();
    b.Begin("SPECLOBJ").Begin("KOVSTART").Zeros(56).End().End().End();
    b.Begin("RIFFNAME").Padded("level").End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    ASSERT_EQ(file->ErrorCode(), 0);
    const ByteBlock block = file->MakeDataBlock();
    std::unique_ptr<platform::File> out = platform.files.Open("tree.bin", platform::OpenMode::Write);
    ASSERT_TRUE(out);
    EXPECT_TRUE(file->WriteToFile(*out));
    out.reset();
    EXPECT_EQ(platform.files.Contents("tree.bin"), Text(block));

    // A failing write is reported.
    out = platform.files.Open("tree2.bin", platform::OpenMode::Write);
    // The failure is armed only after the file has been opened, so it is the write that fails and
    // WriteToFile has to pass that on as its result.
    platform.files.FailNextWrite(platform::FileError::NoSpace);
    EXPECT_FALSE(file->WriteToFile(*out));
}

// Changed-only output leaves out a parent that has a header chunk and is not marked as changed,
// together with its children. Other chunks are written regardless, which is why "RIFVERIN" appears
// although nobody touched it.
TEST_F(ChunkFormatTest, ChangedOnlyOutputLeavesOutUnchangedHeaderedParents) {
    ChunkBuilder b;
    b.Begin("TSLENVDT").Begin("ENDTHEAD").I32(0).Fixed("env", 16).I32(0).End().End();
    b.Begin("RIFVERIN").I32(9).End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    auto* environment = file->FindChild<EnvironmentDataChunk>();
    ASSERT_NE(environment, nullptr);
    // ComputeSize on the file also stores the size of each chunk below it, so it has to run before
    // StoredSize is asked of the environment.
    const int32_t full = file->ComputeSize();
    const int32_t environmentSize = environment->StoredSize();
    // The environment's own header is 12 bytes. Its "ENDTHEAD" child is another 12 plus a payload
    // of 4 + 16 + 4, which makes 36, so 48 in all.
    EXPECT_EQ(environmentSize, 12 + 36);

    EXPECT_EQ(file->ComputeChangedSize(), full - environmentSize);
    const ByteBlock unchanged = file->MakeChangedDataBlock();
    ASSERT_EQ(unchanged.size(), static_cast<size_t>(full - environmentSize));
    // The file's length field must shrink with the output. The full file is 12 + 48 + 16 = 76
    // bytes, and without the environment it is 28. A length still saying 76 would make the result
    // malformed when read back.
    EXPECT_EQ(GetI32(unchanged, 8), full - environmentSize);
    EXPECT_EQ(Text(Bytes(unchanged.begin() + 12, unchanged.begin() + 20)), "RIFVERIN");

    // Marking the environment brings it back, and the output then equals a full save. Writing also
    // clears the mark, so the next changed-only block is the short one again: a change is put out
    // once, not on every later save.
    environment->SetChanged();
    const ByteBlock changed = file->MakeChangedDataBlock();
    EXPECT_EQ(changed, file->MakeDataBlock());
    EXPECT_FALSE(environment->IsChanged());
    EXPECT_EQ(file->MakeChangedDataBlock(), unchanged);
}

TEST_F(ChunkFormatTest, HeaderedParentsNameThroughTheirHeader) {
    kov::test::ScopedHeadlessPlatform platform;
    ChunkBuilder b;
    b.Begin("TSLENVDT").Begin("ENDTHEAD").I32(5).Fixed("first", 16).I32(0).End().End();
    b.Begin("TSLENVDT").End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    auto* named = dynamic_cast<EnvironmentDataChunk*>(file->FirstChild());
    auto* headerless = dynamic_cast<EnvironmentDataChunk*>(file->LastChild());
    ASSERT_TRUE(named && headerless);
    EXPECT_STREQ(named->GetName(), "first");
    // The name field holds 16 bytes and the text is cut to fit, filling it completely. GetName
    // must still return a terminated string, although the stored field has no room for a NUL.
    named->SetName("a name of more than sixteen characters");
    EXPECT_STREQ(named->GetName(), "a name of more t");
    const Bytes payload = PayloadOf(*named->FindHeader());
    EXPECT_EQ(Text(Bytes(payload.begin() + 4, payload.begin() + 20)), "a name of more t");  // no terminator
    // The value in front of the name keeps its 5, so renaming touches only the name field of the
    // header.
    EXPECT_EQ(GetI32(payload, 0), 5);

    EXPECT_EQ(headerless->GetName(), nullptr);
    // Without a header there is nowhere to keep a name. SetName then does nothing, and in
    // particular does not create a header, which would change the saved file.
    headerless->SetName("x");
    EXPECT_EQ(headerless->FirstChild(), nullptr);
    platform.files.AddFile("copy.rif", "");
    std::unique_ptr<platform::File> copy = platform.files.Open("copy.rif", platform::OpenMode::Read);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(headerless->MatchesFileCopy(*copy));
}

TEST_F(ChunkFormatTest, PayloadsThatDoNotHoldTheirFieldsAreKeptRaw) {
    struct Row {
        const char* identifier;
        std::function<void(ChunkBuilder&)> payload;
        const char* why;
    };
    // Each payload breaks one rule of its reader. Two bytes stand where a 32-bit version needs
    // four; a string fills its payload without a NUL; a count is larger than the payload could
    // hold, or negative, which is reported the same way; "ENDTHEAD" has 20 of its 24 bytes.
    const Row rows[] = {
        {"RIFVERIN", [](ChunkBuilder& b) { b.U16(7); }, kReadPastPayload},
        {"SOUNDDIR", [](ChunkBuilder& b) { b.Bytes(Bytes{'a', 'b', 'c', 'd'}); }, kReadNoTerminator},
        {"RANTEXID", [](ChunkBuilder& b) { b.Padded("m").I32(1000000).I32(1).I32(0); }, kReadCountTooLarge},
        {"RANTEXID", [](ChunkBuilder& b) { b.Padded("m").I32(-1).I32(0).I32(0); }, kReadCountTooLarge},
        {"ENDTHEAD", [](ChunkBuilder& b) { b.I32(0).Fixed("x", 16); }, kReadPastPayload},
        {"ENVSDSCL", [](ChunkBuilder& b) { b.F32(2.0f); }, kReadPastPayload},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identifier);
        DebugLogCapture log;
        ChunkBuilder b;
        b.Begin(row.identifier);
        row.payload(b);
        b.End();
        const Bytes image = b.FileImage();
        // The image is read under a given path because that path begins the expected log line.
        std::unique_ptr<RifFileChunk> file = RifFileChunk::FromImage(image, "levels\\bad.rif");
        // An unreadable payload is not a malformed tree: the chunk's length is sound, so the walk
        // goes on, no error is set and the bytes are saved as they came.
        EXPECT_EQ(file->ErrorCode(), 0);
        ASSERT_NE(file->FirstChild(), nullptr);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
        EXPECT_EQ(log.Count(std::string("levels\\bad.rif: chunk ") + row.identifier + " kept as it was read: " + row.why),
                  1);
    }
}

TEST_F(ChunkFormatTest, AChunkKeptRawIsLoggedOncePerIdentifierInEachFile) {
    DebugLogCapture log;
    ChunkBuilder b;
    // Four "RIFVERIN" chunks in this image are too short, three here and one nested in the
    // environment below, yet they share a single log line. The tally is kept for the whole file,
    // not for each parent.
    for (int i = 0; i < 3; ++i) b.Begin("RIFVERIN").U16(7).End();
    b.Begin("TSLENVDT").Begin("SOUNDDIR").Bytes(Bytes{'a'}).End().Begin("RIFVERIN").U8(1).End().End();
    b.Begin("UNKNOWN1").U8(1).End();  // no class: raw without a word
    const Bytes image = b.FileImage();
    Read(image);
    EXPECT_EQ(log.Count("chunk RIFVERIN kept as it was read"), 1);
    EXPECT_EQ(log.Count("chunk SOUNDDIR kept as it was read"), 1);
    EXPECT_EQ(log.Count("UNKNOWN1"), 0);
    // A second read of the same image logs again, bringing the total to 2, so what has been
    // reported is remembered per read and not for the whole run.
    Read(image);
    EXPECT_EQ(log.Count("chunk RIFVERIN kept as it was read"), 2);
}

// A chunk that removes itself from the tree when read.
class VanishingChunk final : public Chunk {
public:
    explicit VanishingChunk(ParentChunk* parent) : Chunk(parent, "VANISHES") {}
    int32_t ComputeSize() override { return StoreSize(12); }
    void FillDataBlock(BlockWriter& out) override { WriteHeader(out); }
    // Discard asks the reader to destroy the chunk it has just made. It differs from an unreadable
    // payload, which would leave a raw chunk in its place.
    PayloadStatus ReadPayload(std::span<const uint8_t>) override { return PayloadStatus::Discard; }
};

TEST_F(ChunkFormatTest, ADiscardedChunkLeavesNothingInTheTree) {
    // The class has to be registered before the read, as an unregistered identifier would come
    // back as a raw chunk and never reach ReadPayload. The null parent lets it match under any
    // parent.
    ChunkRegistry::Register("VANISHES", nullptr, &MakeChunk<VanishingChunk>);
    ChunkBuilder b;
    b.Begin("RIFVERIN").I32(1).End().Begin("VANISHES").Zeros(4).End().Begin("RIFVERIN").I32(2).End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    EXPECT_EQ(file->ErrorCode(), 0);
    EXPECT_EQ(ChildIds(*file), "RIFVERIN RIFVERIN");
}

// The depth limit bounds the recursion of the walk. The nesting goes six levels beyond it, so the
// chunk at depth kMaxChunkDepth is kept raw with six more "SPECLOBJ" and the "RIFVERIN" inside it
// as plain bytes. Nothing is lost on saving and no error is set.
TEST_F(ChunkFormatTest, ParentsNestedTooDeepAreKeptRaw) {
    ChunkBuilder b;
    const int levels = kMaxChunkDepth + 6;
    for (int i = 0; i < levels; ++i) b.Begin("SPECLOBJ");
    b.Begin("RIFVERIN").I32(3).End();
    for (int i = 0; i < levels; ++i) b.End();
    const Bytes image = b.FileImage();
    std::unique_ptr<RifFileChunk> file = Read(image);
    EXPECT_EQ(file->ErrorCode(), 0);
    Chunk* c = file->FirstChild();
    int depth = 1;
    // The loop ends at the first chunk that is not a parent. The depth starts at 1 for the file's
    // own child, so it ends as the depth of the raw chunk.
    while (auto* parent = dynamic_cast<ParentChunk*>(c)) {
        c = parent->FirstChild();
        ++depth;
    }
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsRawChunk());
    EXPECT_EQ(depth, kMaxChunkDepth);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(ChunkFormatTest, AnArenaHandsOutAlignedBlocksThatDoNotOverlap) {
    ChunkArena arena;
    std::vector<std::pair<uint8_t*, size_t>> blocks;
    // Tiny odd sizes next to large ones check that alignment is restored after an uneven block and
    // that a request of 2 MB is served like any other.
    for (size_t size : {1u, 24u, 100u, 4096u, 70000u, 3u, 2u * 1024u * 1024u, 48u}) {
        auto* block = static_cast<uint8_t*>(arena.Allocate(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
        // Writing every byte proves that the whole requested size is usable memory, not just its
        // first part.
        std::memset(block, 0xab, size);
        blocks.emplace_back(block, size);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j) {
            // Blocks are half-open ranges, so one may begin exactly where another ends and still
            // count as apart.
            const bool apart = blocks[i].first + blocks[i].second <= blocks[j].first ||
                               blocks[j].first + blocks[j].second <= blocks[i].first;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    // The arena knows its memory by address, first byte to last, in any order asked; not the heap's.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        EXPECT_TRUE(arena.Holds(it->first));
        EXPECT_TRUE(arena.Holds(it->first + it->second - 1));
    }
    const std::unique_ptr<uint8_t[]> heap(new uint8_t[16]);
    EXPECT_FALSE(arena.Holds(heap.get()));
    EXPECT_FALSE(ChunkArena().Holds(blocks.front().first));

    // Scopes nest; outside every scope chunks come from the heap.
    EXPECT_EQ(ChunkArena::Current(), nullptr);
    {
        const ChunkArena::Scope outer(&arena);
        // The inner arena is declared outside the scope that makes it current, so it outlives that
        // scope and Current() never points at a destroyed arena. When a scope ends, the arena that
        // was current before it returns. With kEnabled false, Current() stays null throughout.
        ChunkArena inner;
        {
            const ChunkArena::Scope scope(&inner);
            EXPECT_EQ(ChunkArena::Current(), ChunkArena::kEnabled ? &inner : nullptr);
        }
        EXPECT_EQ(ChunkArena::Current(), ChunkArena::kEnabled ? &arena : nullptr);
    }
    EXPECT_EQ(ChunkArena::Current(), nullptr);
}

TEST_F(ChunkFormatTest, ChunksMadeOutsideAReadLiveBesideTheReadOnes) {
    ChunkBuilder b;
    b.Begin("TSLENVDT").Begin("RIFFNAME").Padded("level").End().End();
    const Bytes image = b.FileImage();
    std::unique_ptr<RifFileChunk> file = Read(image);
    // Made after the read: from the heap, destroyed with the tree or before it.
    auto* environment = file->FirstChild()->AsParent();
    ASSERT_NE(environment, nullptr);
    auto* version = new RifVersionChunk(environment);
    version->version = 5;
    // A chunk made by hand can be deleted on its own while the file around it lives. It unlinks
    // itself and leaves the neighbours that were read untouched.
    delete new RifVersionChunk(file.get());
    EXPECT_EQ(ChildIds(*environment), "RIFFNAME RIFVERIN");
    // A file chunk made while another file is read does not come from that file's arena.
    std::unique_ptr<RifFileChunk> inner;
    {
        // This arena dies at the closing brace while the file chunk made under it lives on. Had
        // the chunk been placed in the arena, the reset below would run its destructor on freed
        // memory.
        ChunkArena arena;
        const ChunkArena::Scope scope(&arena);
        inner = std::make_unique<RifFileChunk>();
    }
    inner.reset();
    file.reset();
}

// A chunk that notes, as it goes, whether its tree was going whole.
class WatchingChunk final : public Chunk {
public:
    explicit WatchingChunk(ParentChunk* parent, bool* wentWhole) : Chunk(parent, "WATCHING"), wentWhole_(wentWhole) {}
    // The destructor is the only moment at which the state can be seen, so the result goes through
    // a pointer to a flag that must outlive the chunk.
    ~WatchingChunk() override { *wentWhole_ = TreeIsGoingWhole(); }
    int32_t ComputeSize() override { return StoreSize(12); }
    void FillDataBlock(BlockWriter& out) override { WriteHeader(out); }

private:
    bool* wentWhole_;
};

// Destroying a file takes its whole tree down without repairing links between chunks that are all
// going. Links held from outside must still be emptied, or they would dangle.
TEST_F(ChunkFormatTest, AFileGoesWholeAndEmptiesTheLinksIntoItFromOutside) {
    std::unique_ptr<RifFileChunk> file = Read(MakeSampleLevelImage({.approximateBytes = 16 * 1024}));
    ASSERT_EQ(file->ErrorCode(), kChunkErrorNone);
    shell::List<ShapeChunk*> shapes;
    shell::List<ObjectChunk*> objects;
    file->ListShapeChunks(shapes);
    file->ListObjectChunks(objects);
    ASSERT_GE(shapes.Count(), 2);
    ASSERT_GE(objects.Count(), 2);
    ASSERT_NE(objects.GetFirstEntry()->GetShapeChunk(), nullptr);

    // Chunks made after the read come from the heap and go with the rest, among them an object linked
    // to a shape read before it.
    ParentChunk* late = new ParentChunk(file.get(), "LATEPRNT");
    auto* object = new ObjectChunk(file.get());
    new ObjectHeaderChunk(object);
    EXPECT_TRUE(object->LinkToShape(shapes.GetFirstEntry()));
    // Each flag starts at the opposite of what is expected, so the test cannot pass if the
    // destructor never ran.
    bool lateWentWhole = false;
    bool aloneWentWhole = true;
    new WatchingChunk(late, &lateWentWhole);
    delete new WatchingChunk(late, &aloneWentWhole);
    EXPECT_FALSE(aloneWentWhole);

    // A holder outside the tree is told; every link inside it goes with it unrepaired.
    ObjectChunkLink outside;
    outside.Set(objects.GetFirstEntry());
    ObjectChunkLink outsideLate;
    outsideLate.Set(object);
    // From here on the two lists and the local chunk pointers hold addresses of destroyed chunks,
    // so only the flags and the outside links may be used. One of those links pointed to a chunk
    // that was read and the other to one made later, since both kinds have to be reported.
    file.reset();
    EXPECT_TRUE(lateWentWhole);
    EXPECT_FALSE(Chunk::TreeIsGoingWhole());
    EXPECT_EQ(outside.Get(), nullptr);
    EXPECT_EQ(outsideLate.Get(), nullptr);

    // A root that is not a file destroys its children one by one.
    bool rootChildWentWhole = true;
    {
        ParentChunk root(nullptr, "ROOT");
        new WatchingChunk(&root, &rootChildWentWhole);
    }
    EXPECT_FALSE(rootChildWentWhole);
}

// A chunk that counts its post-input calls.
class CountingChunk final : public Chunk {
public:
    static constexpr ChunkId kIdentifier{"COUNTING"};
    explicit CountingChunk(ParentChunk* parent) : Chunk(parent, kIdentifier) {}
    int32_t ComputeSize() override { return StoreSize(12); }
    void FillDataBlock(BlockWriter& out) override { WriteHeader(out); }
    // Declaring this override in the class itself is what makes its rule Always; a class that
    // merely inherits the method is judged by where it was declared.
    void PostInputProcessing() override { ++calls; }
    int calls = 0;
};

// Passes skip subtrees without work. A parent whose rule is WhenChildrenNeed is visited only while
// something below it needs the call, so that need has to travel up on linking and be withdrawn on
// deletion.
TEST_F(ChunkFormatTest, PostInputWalksOnlyReachChunksWithWorkToDo) {
    // The rule comes from where a class's PostInputProcessing is declared.
    EXPECT_EQ(Chunk::PostInputRuleOf<RifVersionChunk>(), Chunk::PostInputRule::Never);
    EXPECT_EQ(Chunk::PostInputRuleOf<EnvironmentDataChunk>(), Chunk::PostInputRule::WhenChildrenNeed);
    EXPECT_EQ(Chunk::PostInputRuleOf<SpecialObjectsChunk>(), Chunk::PostInputRule::WhenChildrenNeed);
    EXPECT_EQ(Chunk::PostInputRuleOf<CountingChunk>(), Chunk::PostInputRule::Always);
    EXPECT_EQ(Chunk::PostInputRuleOf<RifFileChunk>(), Chunk::PostInputRule::Always);

    RegisterChunkClass<CountingChunk>();
    ChunkBuilder b;
    b.Begin("TSLENVDT").Begin("RIFFNAME").Padded("x").End().Begin("SPECLOBJ").Begin("COUNTING").End().End().End();
    b.Begin("TSLENVDT").Begin("SPECLOBJ").Begin("KOVDECAL").I32(0).I32(0).End().End().End();
    b.Begin("UNKNOWN1").End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    auto* first = file->FirstChild()->AsParent();
    auto* second = first->NextSibling()->AsParent();
    ASSERT_TRUE(first && second);
    auto* special = first->LastChild()->AsParent();
    auto* counting = dynamic_cast<CountingChunk*>(special->FirstChild());
    ASSERT_NE(counting, nullptr);
    // The read itself ends with a post-input pass, hence one call before the test asks for any.
    EXPECT_EQ(counting->calls, 1);
    EXPECT_TRUE(first->NeedsPostInput());
    EXPECT_TRUE(special->NeedsPostInput());
    EXPECT_FALSE(second->NeedsPostInput());
    EXPECT_FALSE(first->FirstChild()->NeedsPostInput());  // "RIFFNAME"
    EXPECT_FALSE(file->LastChild()->NeedsPostInput());    // raw

    // Another pass reaches it again; once it is gone its parents have nothing to pass on.
    file->PostInputProcessing();
    EXPECT_EQ(counting->calls, 2);
    // Removing the only chunk with work clears the need two levels up, first in "SPECLOBJ" and
    // then in the environment.
    delete counting;
    EXPECT_FALSE(special->NeedsPostInput());
    EXPECT_FALSE(first->NeedsPostInput());

    // A chunk made by hand, not by a factory that knows its class, is always reached.
    auto* made = new CountingChunk(second->FirstChild()->AsParent());
    EXPECT_TRUE(second->NeedsPostInput());
    file->PostInputProcessing();
    EXPECT_EQ(made->calls, 1);
}

TEST_F(ChunkFormatTest, IdentifierTextComparison) {
    // Equal up to and including the first NUL of the chunk's identifier, all 8 bytes when there is none.
    struct Row {
        ChunkId chunk;
        ChunkId asked;
        bool same;
    };
    // The chunk's terminating NUL takes part in the comparison. "MODZONE" therefore differs from
    // "MODZONEX", where NUL meets 'X', and an empty identifier matches only another empty one.
    const Row rows[] = {
        {"RIFFNAME", "RIFFNAME", true},  {"RIFFNAME", "RIFFNAMF", false}, {"RIFFNAME", "RIFFNAM", false},
        {"MODZONE", "MODZONE", true},    {"MODZONE", "MODZONEX", false},   {"OBINTDT", "OBINTDX", false},
        {"", "", true},                  {"", "ANYTHING", false},          {"A", "B", false},
        {"ABCDEFGH", "ABCDEFGh", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.chunk.SameText(row.asked), row.same) << row.chunk.Text() << " / " << row.asked.Text();
    }
    // Bytes after a NUL never count.
    ChunkId tailed("AB");
    // The NUL at index 2 stays, and only the byte behind it changes. Comparison stops at that NUL,
    // so the stray byte is ignored on whichever side it stands.
    tailed.bytes[3] = 'x';
    EXPECT_TRUE(tailed.SameText("AB"));
    EXPECT_TRUE(ChunkId("AB").SameText(tailed));
}

TEST_F(ChunkFormatTest, ChildOffsetsInAnOpenFile) {
    kov::test::ScopedHeadlessPlatform platform;
    struct Row {
        const char* name;
        std::function<void(ChunkBuilder&)> build;
        std::vector<int32_t> offsets;  // from the start of the file, which has 4 bytes before the chunk
    };
    // Offsets point at child headers. The parent's header fills bytes 4 to 15, so the first child
    // is at 16; it is 16 long and "OTHER" takes 12, which puts the next "WANTED" at 44. A child
    // with a bad length is still listed, as its header was read, and only then does the walk end:
    // a zero length at 28 gives 16 and 28. A parent that does not fit the file yields nothing.
    const Row rows[] = {
        {"three_children",
         [](ChunkBuilder& b) {
             b.Begin("PARENT").Begin("WANTED").I32(1).End().Begin("OTHER").End().Begin("WANTED").End().End();
         },
         {16, 44}},
        {"none", [](ChunkBuilder& b) { b.Begin("PARENT").Begin("OTHER").End().End(); }, {}},
        {"parent_beyond_the_file", [](ChunkBuilder& b) { b.Begin("PARENT").Begin("WANTED").End().EndWithLength(100); }, {}},
        {"child_length_zero_ends_the_walk",
         [](ChunkBuilder& b) { b.Begin("PARENT").Begin("WANTED").End().Begin("WANTED").EndWithLength(0).Zeros(12).End(); },
         {16, 28}},
        {"child_overrunning_ends_the_walk",
         [](ChunkBuilder& b) { b.Begin("PARENT").Begin("WANTED").EndWithLength(40).Begin("WANTED").End().End(); },
         {16}},
        {"tail_shorter_than_a_header",
         [](ChunkBuilder& b) { b.Begin("PARENT").Begin("WANTED").End().Zeros(8).End(); }, {16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChunkBuilder b;
        b.U32(0xdeadbeef);
        row.build(b);
        platform.files.AddFile("file.bin", b.Contents());
        std::unique_ptr<platform::File> file = platform.files.Open("file.bin", platform::OpenMode::Read);
        ASSERT_TRUE(file);
        // The search starts at the file's current position, which must be the parent's header, so
        // the four leading bytes are skipped first.
        file->Seek(4, platform::SeekOrigin::Begin);
        shell::List<int32_t> offsets;
        offsets.AddEntry(-1);  // emptied first
        ListChildOffsetsInFile(offsets, *file, "WANTED");
        std::vector<int32_t> got(offsets.begin(), offsets.end());
        EXPECT_EQ(got, row.offsets);
    }
}

// The version stops at INT32_MAX, because adding one there would be signed overflow, which is
// undefined. Negative versions count up like the others, so -1 becomes 0.
TEST(ChunkVersion, ASaveRaisesTheVersionButNeverOverflowsIt) {
    const int32_t rows[][2] = {{0, 1}, {41, 42}, {-1, 0}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, INT32_MAX}};
    for (const auto& row : rows) EXPECT_EQ(NextVersion(row[0]), row[1]) << row[0];
}

}  // namespace
}  // namespace kov::chunks::test
