// Image descriptions, match lists and bitmap digests, the bitmap lists' digest slots, and the level
// bitmap-list side of the image path resolver.
#include "chunks/image_match.h"

#include <gtest/gtest.h>

#include <functional>

#include "chunks/chunk_test_seam.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using ImageMatchTest = ChunkFixture;

// Turns the chunks written by one callback into a complete file image for Read.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Writes one image description: the flags, three zero words and a group of three names. The names
// left out are written as empty strings, since a description without all three is malformed.
void Record(ChunkBuilder& b, int32_t flags, std::string_view file, std::string_view rif = {}, std::string_view extra = {}) {
    b.I32(flags).I32s({0, 0, 0}).StringGroup({file, rif, extra});
}

// Writes one entry of a bitmap list. The third word is the entry's value20, the stamp a digest
// chunk must carry to count as current.
void Entry(ChunkBuilder& b, int32_t flags, int32_t index, std::string_view name, uint32_t value20 = 0) {
    b.I32(flags).I32(index).U32(value20).I32(6).I32(0).Padded(name);
}

// The formulas add up the fixed bytes, one zero byte for each of three names and 3 for rounding up
// to a multiple of 4.
TEST_F(ImageMatchTest, Sizes) {
    ParentChunk root(nullptr, "ROOT");
    auto* matches = new ImageMatchChunk(&root);
    // 12 bytes in front of the payload and four words: two values, the flags and the pair count.
    EXPECT_EQ(matches->ComputeSize(), 28);
    ImageMatchPair pair;
    // The 22 is 16 bytes of flags and zero words, 3 zero bytes and 3 for rounding. Here 25 is cut
    // down to 24.
    pair.replacement = ImageDescriptor(0, "abc");  // (3 + 0 + 0 + 22) & ~3 = 24
    pair.replaced = ImageDescriptor(0, "abcd", "e", "f");  // (4 + 1 + 1 + 22) & ~3 = 28
    matches->pairs.AddEntry(pair);
    // A pair is three 4-byte values followed by its two descriptions, so the list grows from 28 to
    // 92.
    EXPECT_EQ(matches->ComputeSize(), 28 + 12 + 24 + 28);

    auto* digest = new BitmapMD5Chunk(&root);
    digest->fileName = "abcd";
    EXPECT_EQ(digest->ComputeSize(), 48);  // (4 + 46) & ~3
    digest->rifName = "r";
    digest->shapeName = "s";
    // Two more letters give 6 + 46 = 52, already a multiple of 4.
    EXPECT_EQ(digest->ComputeSize(), 52);
    EXPECT_EQ(digest->MakeDataBlock().size(), 52u);
}

TEST_F(ImageMatchTest, ReadAndWrittenBack) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        // The fourth word is the pair count. The third holds the flags.
        b.Begin("MATCHIMG").I32(5).I32(6).I32(1).I32(2);
        b.I32s({1, 2, 3});
        // The replacement comes before the image it replaces. Swapping the two would turn each
        // match around.
        Record(b, 2, "new.bmp", "hnpc");
        Record(b, 6, "old.bmp", "hnpc", "x");
        b.I32s({4, 5, 6});
        Record(b, 0, "a");
        Record(b, 0, "b");
        b.End();
        // After the two leading words come the stamp, the four digest words and the names of file,
        // rif and shape.
        b.Begin("BMPMD5ID").I32(7).I32(1).U32(0x12345).U32(1).U32(2).U32(3).U32(4).StringGroup({"floor.bmp", "rif", ""}).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    const auto* matches = file->FindChild<ImageMatchChunk>();
    ASSERT_NE(matches, nullptr);
    EXPECT_EQ(matches->valueA, 5);
    EXPECT_EQ(matches->valueB, 6);
    EXPECT_EQ(matches->flags, 1);
    ASSERT_EQ(matches->pairs.Count(), 2);
    const ImageMatchPair& first = matches->pairs.GetFirstEntry();
    EXPECT_EQ(first.values[2], 3);
    EXPECT_EQ(first.replacement.flags, 2);
    EXPECT_EQ(first.replacement.fileName, "new.bmp");
    EXPECT_EQ(first.replacement.rifName, "hnpc");
    EXPECT_EQ(first.replaced.extraName, "x");
    EXPECT_EQ(matches->pairs.GetLastEntry().replaced.fileName, "b");

    const auto* digest = file->FindChild<BitmapMD5Chunk>();
    ASSERT_NE(digest, nullptr);
    EXPECT_EQ(digest->valueX, 7);
    EXPECT_EQ(digest->flags, 1);
    EXPECT_EQ(digest->stamp, 0x12345u);
    EXPECT_EQ(digest->digest, (BitmapDigest{1, 2, 3, 4}));
    EXPECT_EQ(digest->fileName, "floor.bmp");
    EXPECT_EQ(digest->rifName, "rif");
    EXPECT_EQ(digest->shapeName, "");
    EXPECT_EQ(file->MakeDataBlock(), image);

    // Only the low byte of the flags is read.
    file = Read(FileOf([](ChunkBuilder& b) { b.Begin("MATCHIMG").I32(0).I32(0).I32(0x301).I32(0).End(); }));
    // 0x301 & 0xFF leaves 1. The assignment to file has destroyed the first tree, so matches and
    // digest must not be used from here on.
    EXPECT_EQ(file->FindChild<ImageMatchChunk>()->flags, 1);
}

// Two descriptions match when their flags are equal and all three names agree without regard to
// letter case.
TEST_F(ImageMatchTest, MatchingDescriptions) {
    const ImageDescriptor a(2, "Skin.BMP", "HNPC", "");
    EXPECT_TRUE(a.Matches(ImageDescriptor(2, "skin.bmp", "hnpc")));
    EXPECT_FALSE(ImageDescriptor(2, "x").Matches(ImageDescriptor(6, "x")));  // names agree, flags differ
    // The empty third name of a does not act as a wildcard for "e".
    EXPECT_FALSE(a.Matches(ImageDescriptor(2, "skin.bmp", "hnpc", "e")));

    ImageMatchChunk matches(nullptr);
    ImageMatchPair one, two;
    one.replacement = ImageDescriptor(0, "first");
    one.replaced = ImageDescriptor(2, "skin.bmp", "hnpc");
    two.replacement = ImageDescriptor(0, "second");
    // Both pairs replace the same image once letter case is ignored, so the lookup below has to
    // choose by list order.
    two.replaced = ImageDescriptor(2, "SKIN.bmp", "Hnpc");
    matches.pairs.AddEntry(one);
    matches.pairs.AddEntry(two);
    // The earlier pair wins, which makes the order of the pairs part of their meaning.
    EXPECT_EQ(matches.FindMatch(a).fileName, "first");
    const ImageDescriptor other(0, "other");
    // Without a match FindMatch returns a reference to its own argument. The result lives no
    // longer than that argument, so a temporary must not be passed if the reference is kept.
    EXPECT_EQ(&matches.FindMatch(other), &other);
}

TEST_F(ImageMatchTest, MalformedPayloadsStayRaw) {
    // The rows are a pair without its descriptions, a negative count, a description with two
    // names, a digest with two of its four words, and a group whose third name has no zero byte.
    const Build rows[] = {
        [](ChunkBuilder& b) { b.Begin("MATCHIMG").I32(0).I32(0).I32(0).I32(1).I32s({0, 0, 0}).End(); },
        [](ChunkBuilder& b) { b.Begin("MATCHIMG").I32(0).I32(0).I32(0).I32(-1).End(); },
        [](ChunkBuilder& b) {
            b.Begin("MATCHIMG").I32(0).I32(0).I32(0).I32(1).I32s({0, 0, 0});
            b.I32(0).I32s({0, 0, 0}).Bytes(Bytes{'a', 0, 'b', 0});  // the third name is missing
            b.End();
        },
        [](ChunkBuilder& b) { b.Begin("BMPMD5ID").I32(0).I32(0).U32(0).U32(1).U32(2).End(); },
        [](ChunkBuilder& b) { b.Begin("BMPMD5ID").I32(0).I32(0).U32(0).U32(1).U32(2).U32(3).U32(4).Bytes(Bytes{'n', 0, 0, 'x'}).End(); },
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Bytes image = FileOf(rows[i]);
        std::unique_ptr<RifFileChunk> file = Read(image);
        // The file as a whole still reads without an error. Just the malformed chunk falls back to
        // its raw bytes.
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// The name selects a digest chunk and value20 is compared with its stamp, so these two fields are
// enough for the digest calls.
BitmapNameEntry EntryNamed(std::string_view name, uint32_t value20) {
    BitmapNameEntry entry(name);
    entry.value20 = value20;
    return entry;
}

// Lists the digest chunks among the direct children in file order, skipping other chunks. Joined
// as file/rif/shape, a chunk with just a file name reads "wall.bmp//".
std::vector<std::string> DigestNames(const ParentChunk& parent) {
    std::vector<std::string> names;
    for (Chunk* c = parent.FirstChild(); c; c = c->NextSibling())
        if (auto* d = dynamic_cast<BitmapMD5Chunk*>(c)) names.push_back(d->fileName + "/" + d->rifName + "/" + d->shapeName);
    return names;
}

TEST_F(ImageMatchTest, TheEnvironmentListsDigests) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSLENVDT");
        b.Begin("BMPNAMES").U32(0).End();
        // Same file name and stamp as the next chunk but with a rif name, so it belongs to another
        // list. The digest words 1 and 2 show which chunk was taken.
        b.Begin("BMPMD5ID").I32(0).I32(0).U32(5).U32(1).U32(1).U32(1).U32(1).StringGroup({"wall.bmp", "rif", ""}).End();
        b.Begin("BMPMD5ID").I32(0).I32(0).U32(5).U32(2).U32(2).U32(2).U32(2).StringGroup({"wall.bmp", "", ""}).End();
        b.End();
    }));
    auto* environment = dynamic_cast<ParentChunk*>(file->FirstChild());
    auto* list = environment->FindChild<BitmapNamesChunk>();
    ASSERT_NE(list, nullptr);

    // The environment list's digests have no rif and shape names; letter case counts.
    ASSERT_NE(list->GetBitmapMD5(EntryNamed("wall.bmp", 5)), nullptr);
    EXPECT_EQ(*list->GetBitmapMD5(EntryNamed("wall.bmp", 5)), (BitmapDigest{2, 2, 2, 2}));
    EXPECT_EQ(list->GetBitmapMD5(EntryNamed("WALL.bmp", 5)), nullptr);
    // A stale stamp: the chunk exists but gives no digest.
    EXPECT_EQ(list->GetBitmapMD5(EntryNamed("wall.bmp", 6)), nullptr);

    // The same stamp overwrites the digest in place.
    list->SetBitmapMD5(EntryNamed("wall.bmp", 5), {9, 9, 9, 9});
    EXPECT_EQ(*list->GetBitmapMD5(EntryNamed("wall.bmp", 5)), (BitmapDigest{9, 9, 9, 9}));
    // The list and the two digests, so no chunk was added by the overwrite.
    EXPECT_EQ(environment->ChildCount(), 3);
    // Another stamp replaces the chunk by a new one at the end.
    list->SetBitmapMD5(EntryNamed("wall.bmp", 7), {3, 3, 3, 3});
    EXPECT_EQ(ChildIds(*environment), "BMPNAMES BMPMD5ID BMPMD5ID");
    // The digest with a rif name has the same file name but is left alone.
    EXPECT_EQ(DigestNames(*environment), (std::vector<std::string>{"wall.bmp/rif/", "wall.bmp//"}));
    // The new chunk carries the new stamp and is the last child, with flags and valueX left at
    // zero.
    auto* made = dynamic_cast<BitmapMD5Chunk*>(environment->LastChild());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->stamp, 7u);
    EXPECT_EQ(made->flags, 0);
    EXPECT_EQ(made->valueX, 0);
    // A new name gets a new chunk; removal destroys only this list's chunk.
    list->SetBitmapMD5(EntryNamed("sky.bmp", 1), {4, 4, 4, 4});
    list->RemoveBitmapMD5("wall.bmp");
    EXPECT_EQ(DigestNames(*environment), (std::vector<std::string>{"wall.bmp/rif/", "sky.bmp//"}));
    list->RemoveBitmapMD5("nothing");
    // Still three children: the list, the foreign "wall.bmp" digest and the one for "sky.bmp".
    // Removing an unknown name changes nothing.
    EXPECT_EQ(environment->ChildCount(), 3);
}

TEST_F(ImageMatchTest, TheExternalAndShapeListsDigests) {
    // The digests for "a" differ in their first word, 1 to 5, so each check below can tell which
    // chunk was chosen.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("SHPEXTFL");
        b.Begin("RIFFNAME").Padded("other").End();
        b.Begin("BMPLSTST").U32(0).End();
        b.Begin("BMPMD5ID").I32(0).I32(0).U32(1).U32(1).U32(0).U32(0).U32(0).StringGroup({"a", "", ""}).End();
        // The rif name fits the external list but the shape name "s" does not, so this chunk must
        // be passed over.
        b.Begin("BMPMD5ID").I32(0).I32(0).U32(1).U32(2).U32(0).U32(0).U32(0).StringGroup({"a", "other", "s"}).End();
        b.Begin("BMPMD5ID").I32(0).I32(0).U32(1).U32(3).U32(0).U32(0).U32(0).StringGroup({"a", "other", ""}).End();
        b.End();
        b.Begin("GAMEMODE");
        // The list has no entries. The word 2 after its names sets bit 1 of the extension flags,
        // which chooses between the two digests that follow.
        b.Begin("SHBMPNAM").U32(0).StringGroup({"rif", "shape"}).I32(2).I32(0).I32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).End();
        b.Begin("BMPMD5ID").I32(0).I32(0).U32(1).U32(4).U32(0).U32(0).U32(0).StringGroup({"a", "rif", "shape"}).End();
        // Equal to the chunk before it in all names and in the stamp. Flag bit 0 is what separates
        // the two.
        b.Begin("BMPMD5ID").I32(0).I32(1).U32(1).U32(5).U32(0).U32(0).U32(0).StringGroup({"a", "rif", "shape"}).End();
        b.End();
    }));
    auto* external = dynamic_cast<ParentChunk*>(file->FirstChild());
    auto* list = external->FindChild<ExternalBitmapListChunk>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RifName(), "other");
    // The external list's: the rif name of the "RIFFNAME" beside it, no shape name.
    ASSERT_NE(list->GetBitmapMD5(EntryNamed("a", 1)), nullptr);
    EXPECT_EQ((*list->GetBitmapMD5(EntryNamed("a", 1)))[0], 3u);
    list->SetBitmapMD5(EntryNamed("b", 2), {});
    // A new digest is added beside the list, under the same parent, and takes the list's rif name.
    auto* made = dynamic_cast<BitmapMD5Chunk*>(external->LastChild());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->rifName, "other");
    EXPECT_EQ(made->shapeName, "");

    // The shape list's: its own names and flag bit 0 equal to bit 1 of its extension flags.
    auto* mode = dynamic_cast<ParentChunk*>(file->LastChild());
    auto* shape = mode->FindChild<ShapeBitmapNamesChunk>();
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->GetBitmapMD5(EntryNamed("a", 1)), nullptr);
    EXPECT_EQ((*shape->GetBitmapMD5(EntryNamed("a", 1)))[0], 5u);
    shape->extension.flags = 0;
    // With bit 1 cleared, the same lookup finds the digest whose flag bit 0 is clear.
    EXPECT_EQ((*shape->GetBitmapMD5(EntryNamed("a", 1)))[0], 4u);
    shape->extension.flags = 2;
    shape->SetBitmapMD5(EntryNamed("c", 3), {});
    made = dynamic_cast<BitmapMD5Chunk*>(mode->LastChild());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->fileName, "c");
    EXPECT_EQ(made->rifName, "rif");
    EXPECT_EQ(made->shapeName, "shape");
    // Bit 1 of the extension flags, value 2, becomes bit 0 of the digest's flags, value 1.
    EXPECT_EQ(made->flags, 1);
    EXPECT_EQ(made->stamp, 3u);
}

TEST_F(ImageMatchTest, ImageNames) {
    struct Row {
        const char* name;
        const char* base;
        // No directory and an empty directory are different results: "wall.bmp" gives nullopt and
        // "\wall.bmp" an empty string. The resolver treats them differently too.
        std::optional<std::string> directory;
    };
    // In these rows the directory ends at the first backslash, or at the first slash if there is
    // no backslash, so "a/b\c.d.e" gives "a/b". The base name starts after the last separator and
    // loses just its last extension, here leaving "c.d". A colon ends a drive but makes no
    // directory.
    const Row rows[] = {
        {"wall.bmp", "wall", std::nullopt},
        {"hnpc\\skins\\Face.BMP", "Face", "hnpc"},
        {"hnpc/skins/face", "face", "hnpc"},
        {"a/b\\c.d.e", "c.d", "a/b"},
        {"\\wall.bmp", "wall", ""},
        {"c:wall.x", "wall", std::nullopt},
        {"noext", "noext", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ImageNameParts parts = SplitImageName(row.name);
        EXPECT_EQ(parts.baseName, row.base);
        EXPECT_EQ(parts.directory, row.directory);
    }

    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        // Both kinds of slash and the drive are cut off, as is the extension, while the letter
        // case is kept.
        b.Begin("TSLENVDT").Begin("RIFFNAME").Padded("d:\\levels/kov_rifs\\Level07.RIF").End().End();
        b.Begin("SHPEXTFL").End();
    }));
    EXPECT_EQ(GetRifBaseName(*dynamic_cast<ParentChunk*>(file->FirstChild())), "Level07");
    // A parent without a "RIFFNAME" gives the fixed word "empty" and not an empty string.
    EXPECT_EQ(GetRifBaseName(*dynamic_cast<ParentChunk*>(file->LastChild())), "empty");
}

// A level whose bitmap lists all name an image "face".
Bytes ResolverLevel() {
    // The lists name the image with different paths, extensions and letter case, and the flag
    // words differ too. Each resulting description is therefore distinct, and the tests can read
    // the search order from them.
    return FileOf([](ChunkBuilder& b) {
        b.Begin("TSLENVDT");
        b.Begin("RIFFNAME").Padded("levels\\Base.rif").End();
        b.Begin("GAMEMODE");
        b.Begin("GMODHEAD").I32(0).I32s({0, 0, 0}).I32(0).StringGroup({"Day", ""}).End();
        // This child has a second name, "models", so its images are described with the rif name
        // "hnpc".
        b.Begin("RIFCHILD").I32(0).I32(0).I32(0).Padded("hnpc").I32(0).Padded("models").I32(2);
        // An entry with 0x40 gives a description with 4 added to its flags. This one comes out as
        // 6, the next one as 2.
        b.I32(0x40).U32(0).Padded("skins\\face.bmp");
        b.I32(0).U32(0).Padded("FACE.pg0");
        b.End();
        // The second name is empty, so this child's images are described with flags 0 and no rif
        // name. That is the description the mode's match list below replaces.
        b.Begin("RIFCHILD").I32(0).I32(0).I32(0).Padded("plain").I32(0).Padded("").I32(2);
        b.I32(0).U32(0).Padded("face.bmp");
        // Its base name is not "face", so it must not be offered, and neither must "other.bmp"
        // further down.
        b.I32(0).U32(0).Padded("hand.bmp");
        b.End();
        b.Begin("SHBMPNAM").U32(2);
        Entry(b, 0x40, 0, "face.bmp");
        Entry(b, 0, 1, "other.bmp");
        b.StringGroup({"shaperif", "marine"}).I32(2).I32(0).I32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).End();
        // The mode's match list turns the plain child's face into "swapped".
        b.Begin("MATCHIMG").I32(0).I32(0).I32(0).I32(1).I32s({0, 0, 0});
        Record(b, 0, "swapped.bmp");
        Record(b, 0, "face.bmp");
        b.End();
        b.End();
        b.Begin("BMPNAMES").U32(2);
        Entry(b, 0, 0, "face.bmp");
        Entry(b, 0x40, 1, "textures\\face");
        b.End();
        // Match list B (flag bit 0 clear) swaps the environment's plain face.
        b.Begin("MATCHIMG").I32(0).I32(0).I32(0).I32(1).I32s({0, 0, 0});
        Record(b, 0, "envswap.bmp");
        Record(b, 0, "face.bmp");
        b.End();
        // Match list A, with flag bit 0 set, holds no pairs.
        b.Begin("MATCHIMG").I32(0).I32(0).I32(1).I32(0).End();
        b.End();
        b.Begin("TSLSHAPE");
        b.Begin("SHPEXTFL");
        b.Begin("RIFFNAME").Padded("ext\\Vrask.rif").End();
        // This external list has no "BMNAMEXT" beside it, unlike the sprite list below. One test
        // relies on that.
        b.Begin("BMPLSTST").U32(1);
        Entry(b, 0x40, 0, "face.bmp");
        b.End();
        b.End();
        b.End();
        b.Begin("RSPRITES");
        b.Begin("SPRIHEAD");
        b.Begin("RIFFNAME").Padded("sprites").End();
        b.Begin("BMPLSTST").U32(1);
        Entry(b, 0, 0, "face");
        b.End();
        b.Begin("BMNAMEXT").I32(2).I32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).End();
        b.End();
        b.End();
    });
}

std::string Describe(const ImageDescriptor& d) {
    return std::to_string(d.flags) + ":" + d.fileName + ":" + d.rifName + ":" + d.extraName;
}

// The callback refuses each description, so the search runs to its end and must return false. The
// result is the full list in the order offered.
std::vector<std::string> Offers(RifFileChunk& file, std::string_view name, const char* mode) {
    std::vector<std::string> offered;
    EXPECT_FALSE(ForEachLevelImageDescriptor(file, name, mode, [&](const ImageDescriptor& d) {
        offered.push_back(Describe(d));
        return false;
    }));
    return offered;
}

TEST_F(ImageMatchTest, TheResolversOrderOfDescriptions) {
    std::unique_ptr<RifFileChunk> file = Read(ResolverLevel());
    ASSERT_EQ(file->ErrorCode(), 0);

    // Without a directory part every list is searched, the game mode's first.
    EXPECT_EQ(Offers(*file, "FACE.bmp", "day"), (std::vector<std::string>{
                                                   "6:skins\\face.bmp:hnpc:",
                                                   "2:FACE.pg0:hnpc:",
                                                   "0:swapped.bmp::",
                                                   "7:face.bmp:marine:shaperif",
                                                   "14:face.bmp:Vrask:Base",
                                                   "3:face:sprites:",
                                                   "0:envswap.bmp::",
                                                   "4:textures\\face::",
                                               }));
    // Without the mode's name only the external lists and the environment's.
    EXPECT_EQ(Offers(*file, "face", nullptr).size(), 4u);
    // An empty mode name and one that fits no mode both leave the game mode's lists out.
    EXPECT_EQ(Offers(*file, "face", ""), Offers(*file, "face", "night"));

    // A directory part selects the child rifs, shape lists and external lists of that name, and
    // leaves the environment's own list out.
    EXPECT_EQ(Offers(*file, "hnpc\\face.bmp", "Day"), (std::vector<std::string>{"6:skins\\face.bmp:hnpc:", "2:FACE.pg0:hnpc:"}));
    // For a shape list the directory is compared with the shape name, not with its rif name
    // "shaperif".
    EXPECT_EQ(Offers(*file, "marine/face", "Day"), (std::vector<std::string>{"7:face.bmp:marine:shaperif"}));
    // For an external list the directory is compared with the base name of its "RIFFNAME",
    // ignoring letter case.
    EXPECT_EQ(Offers(*file, "VRASK\\face", "Day"), (std::vector<std::string>{"14:face.bmp:Vrask:Base"}));
    // An empty one: the children without a second name, and every shape list.
    EXPECT_EQ(Offers(*file, "\\face", "Day"), (std::vector<std::string>{"0:swapped.bmp::", "7:face.bmp:marine:shaperif"}));
    EXPECT_TRUE(Offers(*file, "face\\nothing", "Day").empty());
}

TEST_F(ImageMatchTest, TheResolverStopsAtTheFirstAcceptedDescription) {
    std::unique_ptr<RifFileChunk> file = Read(ResolverLevel());
    std::vector<std::string> offered;
    EXPECT_TRUE(ForEachLevelImageDescriptor(*file, "face", "day", [&](const ImageDescriptor& d) {
        offered.push_back(Describe(d));
        // Accepts the shape list's description, the fourth in the order checked above.
        return d.flags == 7;
    }));
    // The accepted description is counted, and none is offered after it.
    EXPECT_EQ(offered.size(), 4u);

    // Asked for its flags, an external list without a "BMNAMEXT" gains a zeroed one.
    auto* shape = dynamic_cast<ParentChunk*>(file->FindChildById("TSLSHAPE"));
    auto* external = dynamic_cast<ParentChunk*>(shape->FirstChild());
    ASSERT_NE(external, nullptr);
    // The search above stopped before it reached the external lists, so nothing has been added
    // yet.
    EXPECT_EQ(ChildIds(*external), "RIFFNAME BMPLSTST");
    Offers(*file, "face", nullptr);
    // Looking up an image can change the tree. A file written after a search may therefore hold
    // more chunks than the one that was read.
    EXPECT_EQ(ChildIds(*external), "RIFFNAME BMPLSTST BMNAMEXT");

    // A file without environment data resolves nothing.
    std::unique_ptr<RifFileChunk> bare = Read(FileOf([](ChunkBuilder& b) { b.Begin("RIFVERIN").I32(0).End(); }));
    EXPECT_TRUE(Offers(*bare, "face", "day").empty());
}

TEST_F(ImageMatchTest, ManyShapesExternalListsAreSearchedInFileOrderOnAFewThreads) {
    // Every third shape of sixty comes from another file, each naming the same image.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        // Environment data has to be there, because without it the resolver offers nothing.
        b.Begin("TSLENVDT").Begin("RIFFNAME").Padded("here").End().End();
        for (int k = 0; k < 60; ++k) {
            b.Begin("TSLSHAPE");
            if (k % 3 == 0) {
                b.Begin("SHPEXTFL");
                b.Begin("RIFFNAME").Padded("from" + std::to_string(k)).End();
                b.Begin("BMPLSTST").U32(1);
                Entry(b, 0, 0, "face.bmp");
                b.End();
                b.End();
            }
            b.End();
        }
    }));
    std::vector<std::string> expected;
    // Shapes 0, 3, 6 up to 57 have an external list, which makes twenty descriptions. Their
    // numbered rif names show any change of order.
    for (int k = 0; k < 60; k += 3) expected.push_back("10:face.bmp:from" + std::to_string(k) + ":");
    // The single-threaded run and the run with four threads must give the same order, so results
    // found in parallel have to be put back into file order.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        SetChunkFileThreadsForTests(threads, 1);
        EXPECT_EQ(Offers(*file, "face", nullptr), expected);
    }
    // The setting outlives this test, so it is reset for the tests that run after it.
    SetChunkFileThreadsForTests(0, 0);
}

}  // namespace
}  // namespace kov::chunks::test
