// The file chunk: opening plain and compressed files, their validation, writing through a temporary file
// and a rename, write-back with deletion marks, object and shape links through the hooks, and the
// program-wide values.
#include "chunks/rif_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "chunks/environment.h"
#include "platform/posix/posix_files.h"
#include "shell/core/huffman.h"
#include "tests/chunks/chunk_test_support.h"
#include "tests/support/test_platform.h"

namespace kov::chunks::test {
namespace {

using kov::test::ScopedHeadlessPlatform;

// Builds three top-level chunks: TSLENVDT, RIFVERIN and UNKNOWNX. The RIFFNAME chunk sits inside
// TSLENVDT, so a listing of the file's own children does not show it. The headerVersion argument
// lands in ENDTHEAD, where EnvironmentVersion reads it back.
Bytes SmallLevel(int32_t headerVersion = 3) {
    ChunkBuilder b;
    b.Begin("TSLENVDT");
    b.Begin("ENDTHEAD").I32(0).Fixed("env", 16).I32(headerVersion).End();
    b.Begin("RIFFNAME").Padded("small").End();
    b.End();
    b.Begin("RIFVERIN").I32(12).End();
    b.Begin("UNKNOWNX").I32s({1, 2, 3}).End();
    return b.FileImage();
}

// Dereferences the result without a check, so pass only images the compressor accepts.
Bytes Compress(const Bytes& image) {
    return *shell::HuffmanCompress(image);
}

// Returns -1 when the environment chunk or its header is missing, so a lost chunk shows up as a
// failed comparison and not as a crash.
int32_t EnvironmentVersion(RifFileChunk& file) {
    auto* environment = file.FindChild<EnvironmentDataChunk>();
    return environment && environment->FindHeader() ? environment->FindHeader()->version : -1;
}

class RifFileTest : public ChunkFixture {
protected:
    // Built anew for each test, so files and armed faults do not carry over. Tests that loop over
    // rows nest a further platform of their own for the same reason.
    ScopedHeadlessPlatform platform;
};

// The same level is stored plain and compressed, and both must give the same tree. The paths used
// to open them differ from the stored ones in letter case and in the kind of slash, so the look-up
// must ignore both.
TEST_F(RifFileTest, OpensPlainAndCompressedFiles) {
    const Bytes plain = SmallLevel();
    platform.files.AddFile("KOV_RIFS\\plain.rif", plain);
    platform.files.AddFile("KOV_RIFS\\packed.rif", Compress(plain));
    RifFileChunk fromPlain("kov_rifs\\plain.rif");
    RifFileChunk fromPacked("KOV_RIFS/PACKED.RIF");
    ASSERT_EQ(fromPlain.ErrorCode(), 0);
    ASSERT_EQ(fromPacked.ErrorCode(), 0);
    // The name is kept in the spelling the caller gave, not in the spelling the file is stored
    // under.
    EXPECT_EQ(fromPlain.FileName(), "kov_rifs\\plain.rif");
    EXPECT_EQ(DescribeChunkTree(fromPlain), DescribeChunkTree(fromPacked));
    // The block of a file read from compressed data is the plain image, header included. Its
    // ENDTHEAD version is still 3: making the block does not raise it, as saving does.
    EXPECT_EQ(fromPacked.MakeDataBlock(), plain);
    // The identifier is that of a plain file for both, so code holding a file chunk cannot tell
    // from it how the file was packed.
    EXPECT_STREQ(fromPlain.Identifier(), "TSLINFF2");
    EXPECT_STREQ(fromPacked.Identifier(), "TSLINFF2");
}

// Separates two kinds of failure: kChunkErrorOpen when the file or its first bytes cannot be had,
// kChunkErrorMalformed when they can but the contents do not hold together. Either way no partly
// read children may be left.
TEST_F(RifFileTest, FilesThatCannotBeReadOrAreNoChunkFiles) {
    const Bytes plain = SmallLevel();
    struct Row {
        const char* name;
        std::function<void(ScopedHeadlessPlatform&)> setUp;  // lays out "level.rif"
        int32_t error;
    };
    // The returned function holds its own copy of the bytes, so a row can be run after the
    // arguments it was made from are gone.
    auto put = [](Bytes bytes) {
        return [bytes](ScopedHeadlessPlatform& p) { p.files.AddFile("level.rif", bytes); };
    };
    Bytes shortByOne = plain;
    // The length word follows the eight identifier bytes, hence offset 8. It counts the whole
    // file, header included, and must match exactly: one less and one more are both refused below.
    SetI32(shortByOne, 8, static_cast<int32_t>(plain.size()) - 1);
    Bytes longByOne = plain;
    SetI32(longByOne, 8, static_cast<int32_t>(plain.size()) + 1);
    Bytes wrongMagic = plain;
    // Turns the last character of "TSLINFF2" into '3', so a single wrong byte in the identifier is
    // enough to refuse the file.
    wrongMagic[7] = '3';
    Bytes badBlock = Compress(plain);
    badBlock[16] ^= 0xff;  // the code-length counts no longer describe a code
    Bytes truncatedBlock = Compress(plain);
    // The block's own header is left as it was, so it still describes the data before the last
    // four bytes were cut off.
    truncatedBlock.resize(truncatedBlock.size() - 4);
    // Eleven bytes, one less than the twelve of a header (eight of identifier, four of length). A
    // plain file this short would be an open error; packed, it decodes first and is then found
    // malformed.
    const Bytes tinyImage = Compress(Bytes{'T', 'S', 'L', 'I', 'N', 'F', 'F', '2', 11, 0, 0});
    // The 3-byte and 9-byte files both end inside the twelve-byte header and count as open errors.
    // From wrong_magic on the file can be read and its contents are at fault. The last row is the
    // control: the unchanged bytes must open without error.
    const Row rows[] = {
        {"missing", [](ScopedHeadlessPlatform&) {}, kChunkErrorOpen},
        {"empty", put({}), kChunkErrorOpen},
        {"shorter_than_the_magic", put({'T', 'S', 'L'}), kChunkErrorOpen},
        {"magic_without_length", put({'T', 'S', 'L', 'I', 'N', 'F', 'F', '2', 0}), kChunkErrorOpen},
        {"read_fault",
         [&](ScopedHeadlessPlatform& p) {
             // The file itself is well formed, so the error can come only from the read fault
             // armed after it.
             p.files.AddFile("level.rif", plain);
             p.files.FailNextRead(platform::FileError::Io);
         },
         kChunkErrorOpen},
        {"wrong_magic", put(wrongMagic), kChunkErrorMalformed},
        {"length_one_short_of_the_file", put(shortByOne), kChunkErrorMalformed},
        {"length_one_past_the_file", put(longByOne), kChunkErrorMalformed},
        {"undecodable_block", put(badBlock), kChunkErrorMalformed},
        {"truncated_block", put(truncatedBlock), kChunkErrorMalformed},
        {"decoded_image_shorter_than_a_header", put(tinyImage), kChunkErrorMalformed},
        {"well_formed", put(plain), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row lays out the same "level.rif", so it needs an empty file system and no fault
        // left over from the row before.
        ScopedHeadlessPlatform fresh;
        row.setUp(fresh);
        RifFileChunk file("level.rif");
        EXPECT_EQ(file.ErrorCode(), row.error);
        if (row.error != 0) {
            EXPECT_EQ(file.FirstChild(), nullptr);
        }
    }
}

// For compressed input the header inside the decoded image is not checked, while a plain file with
// the same header would be refused.
TEST_F(RifFileTest, ACompressedImageIsTakenWhateverItsOwnHeaderSays) {
    Bytes image = SmallLevel();
    // Spoils both header fields before packing: the identifier is no known one, and a length of 5
    // is less than the header itself. Reading the children must therefore rely on the decoded
    // size.
    std::memcpy(image.data(), "NOTACHNK", 8);
    SetI32(image, 8, 5);
    std::unique_ptr<RifFileChunk> file = Read(Compress(image));
    ASSERT_EQ(file->ErrorCode(), 0);
    EXPECT_EQ(ChildIds(*file), "TSLENVDT RIFVERIN UNKNOWNX");
}

// The temporary file takes the prefix "~temp~" on the last path component and stays in the same
// folder, so "levels\a.rif" goes through "levels\~temp~a.rif". Both kinds of slash must be
// recognised as the end of the folder part.
TEST_F(RifFileTest, SavingWritesACompressedFileThroughATemporaryOneBeside) {
    struct Row {
        const char* name;
        const char* temporary;
    };
    const Row rows[] = {
        {"levels\\a.rif", "levels\\~temp~a.rif"},
        {"a.rif", "~temp~a.rif"},
        {"levels/deep/b.rif", "levels/deep/~temp~b.rif"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedHeadlessPlatform fresh;
        fresh.files.AddDirectory("levels/deep");
        // An existing target makes the final step a replacement and not merely the creation of a
        // new file.
        fresh.files.AddFile(row.name, "old contents");
        std::unique_ptr<RifFileChunk> file = Read(SmallLevel());
        // Drops the calls made so far, so the loop below sees only what WriteFile does.
        fresh.files.ClearCalls();
        ASSERT_TRUE(file->WriteFile(row.name));
        // The chunk was read from memory; a successful save gives it the name it was saved under.
        EXPECT_EQ(file->FileName(), row.name);

        bool opened = false, replaced = false;
        for (const platform::FileCall& call : fresh.files.Calls()) {
            if (call.operation == "Open" && call.path == row.temporary) opened = true;
            // For a Replace call the path is the source and the detail is the target, so this
            // proves the finished temporary file was moved over the real name.
            if (call.operation == "Replace" && call.path == row.temporary && call.detail == row.name)
                replaced = true;
        }
        EXPECT_TRUE(opened);
        EXPECT_TRUE(replaced);
        EXPECT_FALSE(fresh.files.Contents(row.temporary).has_value());

        const std::string saved = *fresh.files.Contents(row.name);
        // Saving always packs: the source image here was plain, yet the file on disk starts with
        // the identifier of a compressed one.
        EXPECT_EQ(saved.substr(0, 8), "TSLCRIF1");
        RifFileChunk again(row.name);
        ASSERT_EQ(again.ErrorCode(), 0);
        EXPECT_EQ(ChildIds(again), "TSLENVDT RIFVERIN UNKNOWNX");
    }
}

// Three names that must fail: an empty one, one that ends in a separator and so has no file part,
// and one whose file is read-only.
TEST_F(RifFileTest, SavingIsRefusedWithoutAUsableName) {
    platform.files.AddFile("locked.rif", "locked");
    platform.files.SetReadOnly("locked.rif");
    std::unique_ptr<RifFileChunk> file = Read(SmallLevel());
    EXPECT_FALSE(file->WriteFile(""));
    EXPECT_FALSE(file->WriteFile("levels\\"));
    EXPECT_FALSE(file->WriteFile("locked.rif"));
    EXPECT_EQ(platform.files.Contents("locked.rif"), "locked");
    // The whole listing is compared, so a temporary file left behind by any of the three attempts
    // would be noticed too.
    EXPECT_EQ(platform.files.AllFiles(), std::vector<std::string>{"locked.rif"});
}

// One fault for each stage of a save: creating the temporary file, writing it, flushing it and
// moving it over the target. Since the target is touched only by the last stage, its old contents
// must survive each of them, and the temporary file must be removed.
TEST_F(RifFileTest, AFailedSaveLeavesTheOriginalWholeAndNoTemporaryFile) {
    struct Row {
        const char* name;
        std::function<void(platform::MemoryFileSystem&)> fault;
    };
    const Row rows[] = {
        {"create",
         [](platform::MemoryFileSystem& f) {
             // The fault is tied to the temporary name, so it takes effect only if the save really
             // opens that path first.
             f.FailNextOpen("~temp~level.rif", platform::FileError::AccessDenied);
         }},
        {"write", [](platform::MemoryFileSystem& f) { f.FailNextWrite(platform::FileError::NoSpace, 100); }},
        {"flush", [](platform::MemoryFileSystem& f) { f.FailNextFlush(platform::FileError::Io); }},
        {"rename",
         [](platform::MemoryFileSystem& f) { f.FailNextReplace(platform::FileError::AccessDenied); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedHeadlessPlatform fresh;
        fresh.files.AddFile("level.rif", "the original");
        std::unique_ptr<RifFileChunk> file = Read(SmallLevel());
        // Armed after the set-up, so the next matching operation, the one that fails, belongs to
        // WriteFile.
        row.fault(fresh.files);
        EXPECT_FALSE(file->WriteFile("level.rif"));
        EXPECT_EQ(fresh.files.Contents("level.rif"), "the original");
        EXPECT_EQ(fresh.files.AllFiles(), std::vector<std::string>{"level.rif"});
    }
}

// The version is raised in the chunk in memory as well as in the file: 3 becomes 4 with the first
// save and 5 with the second. Without the change in memory the second save would write 4 again.
TEST_F(RifFileTest, EverySaveRaisesTheHeaderVersions) {
    platform.files.AddFile("level.rif", SmallLevel(3));
    RifFileChunk file("level.rif");
    ASSERT_TRUE(file.WriteBack());
    ASSERT_TRUE(file.WriteBack());
    EXPECT_EQ(EnvironmentVersion(file), 5);
    // Reading must not raise the version, so a second chunk on the saved file still shows 5.
    RifFileChunk saved("level.rif");
    ASSERT_EQ(saved.ErrorCode(), 0);
    EXPECT_EQ(EnvironmentVersion(saved), 5);
}

// A path cut off at some fixed buffer size would make the save fail or go to another file.
// WriteBack uses the name kept from opening, so that name has to be whole.
TEST_F(RifFileTest, WriteBackKeepsThePathWholeHoweverLong) {
    std::string folder;
    // Four folder names of 80 letters and a backslash give 324 characters; with "level.rif" the
    // path has 333, well past 255.
    for (int i = 0; i < 4; ++i) folder += std::string(80, static_cast<char>('a' + i)) + "\\";
    const std::string name = folder + "level.rif";
    ASSERT_GT(name.size(), 255u);
    platform.files.AddDirectory(folder);
    platform.files.AddFile(name, SmallLevel());
    RifFileChunk file(name);
    ASSERT_EQ(file.ErrorCode(), 0);
    ASSERT_TRUE(file.WriteBack());
    EXPECT_EQ(file.FileName(), name);
    EXPECT_EQ(platform.files.Contents(name)->substr(0, 8), "TSLCRIF1");
    EXPECT_FALSE(RifFileChunk().WriteBack());  // no name kept
}

// Runs the same save against real folders, where the match of letter case and slashes has to be
// found on disk.
TEST_F(RifFileTest, SavesThroughTheRealFileSystem) {
    kov::test::TempFolder root;
    platform::PosixFileSystem files(root.Path());
    // The installed services point to a local object, so the previous ones are kept and put back
    // at the end of the test, before that object goes.
    const platform::Services previous = platform::Install(platform::Services{&files});
    root.WriteFile("KOV_RIFS/Level.RIF", Text(SmallLevel()));
    {
        // Opened in lower case with a backslash, while the file on disk is "KOV_RIFS/Level.RIF".
        RifFileChunk file("kov_rifs\\level.rif");
        ASSERT_EQ(file.ErrorCode(), 0);
        EXPECT_TRUE(file.WriteBack());
    }
    // The save must replace the file under its spelling on disk and not create a second one in the
    // spelling used to open it.
    const std::optional<std::string> saved = root.ReadFile("KOV_RIFS/Level.RIF");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->substr(0, 8), "TSLCRIF1");
    // The temporary name could be formed from the spelling on disk or from the one passed in, so
    // both are checked to be gone.
    EXPECT_FALSE(root.ReadFile("KOV_RIFS/~temp~Level.RIF"));
    EXPECT_FALSE(root.ReadFile("KOV_RIFS/~temp~level.rif"));
    RifFileChunk again("KOV_RIFS\\LEVEL.RIF");
    EXPECT_EQ(again.ErrorCode(), 0);
    platform::Install(previous);
}

// Sizes include the twelve-byte chunk header, and names are written with a terminator and padded
// to a multiple of four.
TEST_F(RifFileTest, IdentityChunks) {
    ChunkBuilder b;
    b.Begin("RIFFNAME")
        .Padded("abc")
        .End()
        .Begin("RIFFNAME")
        .Padded("abcd")
        .End()
        .Begin("RIFVERIN")
        .I32(-4)
        .End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    // The two names are told apart by the look-up used: FirstChild gives the first one, while
    // FindChild gives the last child of its class.
    auto* three = dynamic_cast<RifNameChunk*>(file->FirstChild());
    auto* four = file->FindChild<RifNameChunk>();
    auto* version = file->FindChild<RifVersionChunk>();
    ASSERT_TRUE(three && four && version);
    EXPECT_EQ(three->name, "abc");
    // "abc" and its terminator fill four bytes: 12 + 4 = 16. "abcd" needs five, padded to eight:
    // 12 + 8 = 20.
    EXPECT_EQ(three->ComputeSize(), 16);
    EXPECT_EQ(four->ComputeSize(), 20);
    EXPECT_EQ(version->version, -4);
    EXPECT_EQ(version->ComputeSize(), 16);
}

// Look-ups return the last match among the direct children, by class or by identifier. The two can
// disagree: the identifier look-up also finds chunks kept raw, which the typed one passes over.
TEST_F(RifFileTest, LookUpsAmongTheTopLevelChunksFindTheLastOfTheirKindAsTheTreeChanges) {
    const uint8_t zoneBytes[8] = {'Z', 'O', 'N', 'E', 0, 'x', 'y', 'z'};  // the same text as "ZONE"
    ChunkBuilder b;
    b.Begin("RIFVERIN").I32(1).End();
    // The last of these stands directly before the short RIFVERIN, which the NextSibling check
    // below depends on.
    for (int i = 0; i < 40; ++i) b.Begin("FILLER01").I32(i).End();
    b.Begin("RIFVERIN").End();  // too short: kept raw, and passed over by a typed look-up
    b.Begin(ChunkId::FromBytes(zoneBytes)).End();
    b.Begin("FILLER02").End();
    const Bytes image = b.FileImage();
    // Reading on one thread and on four must give the same order of children and the same answers.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<RifFileChunk> file = ReadOnThreads(image, threads);
        ASSERT_EQ(file->ErrorCode(), 0);
        auto* first = dynamic_cast<RifVersionChunk*>(file->FirstChild());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(file->FindChild<RifVersionChunk>(), first);
        ASSERT_NE(file->FindChildById("RIFVERIN"), nullptr);
        EXPECT_TRUE(file->FindChildById("RIFVERIN")->IsRawChunk());
        // The chunk was written with stray bytes after the zero. The look-up by plain text still
        // finds it, so bytes behind the terminator take no part in the comparison.
        EXPECT_EQ(file->FindChildById("ZONE"), file->LastChild()->PreviousSibling());
        // Any FILLER01 but the last is followed by another FILLER01, so this neighbour proves that
        // the last one was returned.
        EXPECT_EQ(file->FindChildById("FILLER01")->NextSibling()->Id(), ChunkId("RIFVERIN"));
        EXPECT_EQ(file->FindChildById("ABSENT"), nullptr);
        EXPECT_EQ(file->FindChild<RifNameChunk>(), nullptr);

        // Chunks added and removed after the read are found, and not found, as they stand.
        auto* added = new RifVersionChunk(file.get());
        // Constructing a chunk with a parent puts it at the end of that parent's children, so
        // these two become the last of their classes at once.
        auto* name = new RifNameChunk(file.get());
        EXPECT_EQ(file->FindChild<RifVersionChunk>(), added);
        EXPECT_EQ(file->FindChild<RifNameChunk>(), name);
        // Deleting a chunk takes it out of its parent, so the file does not delete it again and
        // look-ups fall back to the earlier match.
        delete added;
        delete name;
        EXPECT_EQ(file->FindChild<RifVersionChunk>(), first);
        EXPECT_EQ(file->FindChild<RifNameChunk>(), nullptr);
        // Only the raw RIFVERIN is left after this, so the typed look-up finds nothing although
        // the identifier is still present.
        delete first;
        EXPECT_EQ(file->FindChild<RifVersionChunk>(), nullptr);
        EXPECT_EQ(file->FindChildById("FILLER02"), file->LastChild());
    }
}

// The pointer stays set after the constructor returns, until the file chunk is destroyed. A
// dangling pointer would remain if the destructor did not clear it.
TEST_F(RifFileTest, TheFileBeingReadIsForgottenWhenDestroyed) {
    EXPECT_EQ(RifFileChunkBeingRead(), nullptr);
    auto file = std::make_unique<RifFileChunk>("missing.rif");
    // It is set even though the file could not be opened.
    EXPECT_EQ(RifFileChunkBeingRead(), file.get());
    file.reset();
    EXPECT_EQ(RifFileChunkBeingRead(), nullptr);
    std::unique_ptr<RifFileChunk> image = Read(SmallLevel());
    EXPECT_EQ(RifFileChunkBeingRead(), image.get());
}

// ---- Shapes and objects through the hooks ----

// A header holding two words: the shape index of a shape, or the object and shape indices of an object.
class FakeHeader final : public FieldChunk<FakeHeader> {
public:
    FakeHeader(ParentChunk* parent, ChunkId identifier) : FieldChunk(parent, identifier) {}
    // One list of fields serves the different IO types it is called with. The order of the two
    // calls is the order of the words in the chunk, so swapping them changes the layout.
    template <class IO>
    void Fields(IO& io) {
        io.I32(first);
        io.I32(second);
    }
    int32_t first = 0;
    int32_t second = 0;
};

// The identifier is taken from the header being read and not fixed, which lets one class stand for
// both SHPHEAD1 and OBJHEAD1.
Chunk* MakeFakeHeader(ParentChunk* parent, const ChunkHeaderView& header) {
    return FinishChunkRead(new FakeHeader(parent, header.identifier), parent, header);
}

// Gives null both when there is no such child and when the child is of another class, such as a
// raw chunk. The index getters below turn that into "no index".
FakeHeader* HeaderOf(const ParentChunk& parent, ChunkId identifier) {
    return dynamic_cast<FakeHeader*>(parent.FindChildById(identifier));
}

class FakeShape final : public HeaderedParentChunk, public ShapeChunkHooks {
public:
    static constexpr ChunkId kIdentifier{"TSLSHAPE"};
    explicit FakeShape(ParentChunk* parent) : HeaderedParentChunk(parent, kIdentifier, "SHPHEAD1") {}
    // Returning itself here is what makes the fake visible to the file's linking and listing of
    // shapes.
    ShapeChunkHooks* ShapeHooks() override { return this; }
    // The fake has hooks but no real shape chunk behind them, so the typed listings must leave it
    // out.
    ShapeChunk* AsShapeChunk() override { return nullptr; }
    // Without a header it returns false and leaves the caller's variable untouched.
    bool GetShapeIndex(int32_t& index) const override {
        const FakeHeader* header = HeaderOf(*this, "SHPHEAD1");
        if (header) index = header->first;
        return header != nullptr;
    }
};

class FakeObject final : public HeaderedParentChunk, public ObjectChunkHooks {
public:
    static constexpr ChunkId kIdentifier{"TSOBJECT"};
    explicit FakeObject(ParentChunk* parent) : HeaderedParentChunk(parent, kIdentifier, "OBJHEAD1") {}
    ObjectChunkHooks* ObjectHooks() override { return this; }
    ObjectChunk* AsObjectChunk() override { return nullptr; }
    bool GetObjectIndex(int32_t& index) const override {
        const FakeHeader* header = HeaderOf(*this, "OBJHEAD1");
        if (header) index = header->first;
        return header != nullptr;
    }
    // The object header holds the object index in its first word and the index of the wanted shape
    // in its second.
    bool GetShapeIndex(int32_t& index) const override {
        const FakeHeader* header = HeaderOf(*this, "OBJHEAD1");
        if (header) index = header->second;
        return header != nullptr;
    }
    // Counting the calls as well as keeping the pointer lets a test tell a single link from a
    // repeated one.
    bool LinkToShapeChunk(ShapeChunkHooks& shape) override {
        linked = &shape;
        ++links;
        return true;
    }
    ShapeChunkHooks* linked = nullptr;
    int links = 0;
};

class LinkTest : public RifFileTest {
protected:
    // The base set-up runs first, then the fakes are registered. Each header reader is registered
    // together with the identifier of the chunk it belongs in.
    void SetUp() override {
        RifFileTest::SetUp();
        RegisterChunkClass<FakeShape>();
        RegisterChunkClass<FakeObject>();
        ChunkRegistry::Register("SHPHEAD1", "TSLSHAPE", &MakeFakeHeader);
        ChunkRegistry::Register("OBJHEAD1", "TSOBJECT", &MakeFakeHeader);
    }

    static void Shape(ChunkBuilder& b, int32_t index) {
        b.Begin("TSLSHAPE").Begin("SHPHEAD1").I32(index).I32(0).End().End();
    }
    static void Object(ChunkBuilder& b, int32_t objectIndex, int32_t shapeIndex) {
        b.Begin("TSOBJECT").Begin("OBJHEAD1").I32(objectIndex).I32(shapeIndex).End().End();
    }

    // Lists direct children in file order, so position n is the n-th shape the test wrote,
    // whatever index it carries.
    static std::vector<FakeShape*> Shapes(RifFileChunk& file) {
        std::vector<FakeShape*> shapes;
        for (Chunk* c = file.FirstChild(); c; c = c->NextSibling())
            if (auto* s = dynamic_cast<FakeShape*>(c)) shapes.push_back(s);
        return shapes;
    }
    static std::vector<FakeObject*> Objects(RifFileChunk& file) {
        std::vector<FakeObject*> objects;
        for (Chunk* c = file.FirstChild(); c; c = c->NextSibling())
            if (auto* o = dynamic_cast<FakeObject*>(c)) objects.push_back(o);
        return objects;
    }
};

// Linking happens while the file is read: each shape is entered under its index, then each object
// is given the shape its header names. Indices that are negative, unused or over the cap leave the
// object unlinked, and none of them makes the read fail.
TEST_F(LinkTest, ObjectsAreLinkedToTheShapeOfTheirShapeIndex) {
    DebugLogCapture log;
    ChunkBuilder b;
    Shape(b, 0);
    Shape(b, 2);
    Shape(b, 2);                        // the same index again: the later one counts
    Shape(b, -1);                       // not numbered yet
    Shape(b, kMaxChunkTableIndex + 5);  // absurd: raises the highest index but sizes nothing
    b.Begin("TSLSHAPE").End();          // no header
    Object(b, 0, 2);
    Object(b, 1, 0);
    Object(b, 2, 1);  // no shape of that index
    Object(b, 3, -1);
    Object(b, 4, 99);
    Object(b, 5, kMaxChunkTableIndex + 5);
    b.Begin("TSOBJECT").End();  // no header
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    ASSERT_EQ(file->ErrorCode(), 0);
    const std::vector<FakeShape*> shapes = Shapes(*file);
    const std::vector<FakeObject*> objects = Objects(*file);
    ASSERT_EQ(shapes.size(), 6u);
    ASSERT_EQ(objects.size(), 7u);
    // The shapes at positions 1 and 2 both carry index 2; the later one is linked.
    EXPECT_EQ(objects[0]->linked, shapes[2]);
    EXPECT_EQ(objects[1]->linked, shapes[0]);
    for (size_t i = 2; i < objects.size(); ++i) EXPECT_EQ(objects[i]->linked, nullptr) << i;
    // The duplicate shape must not cause a second link call.
    EXPECT_EQ(objects[0]->links, 1);
    EXPECT_EQ(HighestShapeIndex(), kMaxChunkTableIndex + 5);
    // The cap against absurd indices is no silent loss: the log counts what it left out.
    EXPECT_EQ(log.Count("level image: shape indices of 1048576 and above are not kept: 1 shape(s) left out of "
                        "the shape table, 1 object(s) naming such an index left without a shape"),
              1);

    // The listing goes by hooks and not by index, so the shapes with a negative, an absurd or no
    // index are included.
    shell::List<ShapeChunkHooks*> hooks;
    file->ListShapeHooks(hooks);
    EXPECT_EQ(hooks.Count(), 6);
    shell::List<ShapeChunk*> typed;
    file->ListShapeChunks(typed);
    EXPECT_EQ(typed.Count(), 0);  // the fakes are no shape chunks
}

// The highest index belongs to the program and not to a file: each file read here is destroyed at
// once, yet 4, 9, 2 leave it at 9.
TEST_F(LinkTest, TheHighestShapeIndexOnlyRises) {
    for (int32_t index : {4, 9, 2}) {
        ChunkBuilder b;
        Shape(b, index);
        Read(b.FileImage());
    }
    EXPECT_EQ(HighestShapeIndex(), 9);
    EXPECT_EQ(TakeNewShapeIndex(), 10);
    EXPECT_EQ(HighestShapeIndex(), 10);
    // There is no number above INT32_MAX, so taking a new index reports -1 instead of overflowing.
    RaiseHighestShapeIndex(INT32_MAX);
    EXPECT_EQ(TakeNewShapeIndex(), -1);
    ResetRifFileState();
    EXPECT_EQ(HighestShapeIndex(), 0);
}

// The table is sized by the highest index it keeps. The cap itself is already too high, so the
// object at kMaxChunkTableIndex is left out and logged, while the one at -2 is not counted in that
// message.
TEST_F(LinkTest, ObjectsByIndex) {
    DebugLogCapture log;
    ChunkBuilder b;
    Object(b, 3, 0);
    Object(b, 0, 0);
    Object(b, 3, 0);  // replaces the first
    Object(b, -2, 0);
    Object(b, kMaxChunkTableIndex, 0);
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    const std::vector<FakeObject*> objects = Objects(*file);
    // Highest kept index 3 plus one, not the number of objects. Index 1 and 2 are empty slots.
    EXPECT_EQ(file->ObjectIndexCount(), 4);
    EXPECT_EQ(file->GetObjectHooksByIndex(0), objects[1]);
    EXPECT_EQ(file->GetObjectHooksByIndex(3), objects[2]);
    EXPECT_EQ(file->GetObjectHooksByIndex(1), nullptr);
    EXPECT_EQ(file->GetObjectHooksByIndex(-1), nullptr);
    EXPECT_EQ(file->GetObjectHooksByIndex(4), nullptr);
    EXPECT_EQ(file->GetObjectHooksByIndex(kMaxChunkTableIndex), nullptr);
    EXPECT_EQ(file->GetObjectChunkByIndex(0), nullptr);  // no object chunk class behind the fakes
    EXPECT_EQ(log.Count("level image: object indices of 1048576 and above are not kept: 1 object(s) left out of "
                        "the object table"),
              1);

    // An object leaving the tree takes the table with it; the next query sees what is left.
    delete objects[2];
    // The first object also has index 3 and had been hidden by the deleted one; it comes forward
    // only because the table is built again.
    EXPECT_EQ(file->GetObjectHooksByIndex(3), objects[0]);

    std::unique_ptr<RifFileChunk> none = Read(ChunkBuilder().FileImage());
    EXPECT_EQ(none->ObjectIndexCount(), 0);
    EXPECT_EQ(none->GetObjectHooksByIndex(0), nullptr);
}

// A delete mark changes nothing until WriteBack, which then destroys the marked chunks in memory
// and leaves them out of the file.
TEST_F(LinkTest, WriteBackDestroysMarkedShapesAndObjects) {
    ChunkBuilder b;
    Shape(b, 0);
    Shape(b, 1);
    Object(b, 0, 0);
    Object(b, 1, 1);
    b.Begin("TSLENVDT").Begin("ENDTHEAD").I32(0).Fixed("e", 16).I32(0).End().End();
    platform.files.AddFile("level.rif", b.FileImage());
    RifFileChunk file("level.rif");
    ASSERT_EQ(file.ErrorCode(), 0);
    // This query builds the object table before the deletion, so a table that was not dropped
    // would show up as a stale pointer below.
    EXPECT_NE(file.GetObjectHooksByIndex(1), nullptr);

    Shapes(file)[1]->SetDeleteMark();
    Objects(file)[1]->SetDeleteMark();
    ASSERT_TRUE(file.WriteBack());
    EXPECT_EQ(ChildIds(file), "TSLSHAPE TSOBJECT TSLENVDT");
    EXPECT_EQ(file.GetObjectHooksByIndex(1), nullptr);
    EXPECT_EQ(file.GetObjectHooksByIndex(0), Objects(file)[0]);

    RifFileChunk saved("level.rif");
    ASSERT_EQ(saved.ErrorCode(), 0);
    EXPECT_EQ(ChildIds(saved), "TSLSHAPE TSOBJECT TSLENVDT");
    // The environment header was written with version 0 and has been through one save.
    EXPECT_EQ(EnvironmentVersion(saved), 1);
}

}  // namespace
}  // namespace kov::chunks::test
