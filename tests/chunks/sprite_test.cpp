// Sprites: the action layout and its frame table, the platform data chunks that make their own
// children, the sprite's leaves, the header version, and the extents and frame rate the loader takes.
#include "chunks/sprite.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using SpriteTest = ChunkFixture;

// Runs the callback on a fresh builder and returns the finished file as bytes, so a test can
// compare what is written back with exactly what it built.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// An action whose frame record k holds k in every word.
void Action(ChunkBuilder& b, int32_t number, int32_t d, int32_t e, int32_t f, int32_t flags = 0, int32_t time = 0) {
    // Six header words precede the records. The record count itself is not stored: a reader has to
    // derive it as d * e * f, with 11 words, or 44 bytes, for each record.
    b.Begin("SPRACTIO").I32(number).I32(d).I32(e).I32(f).I32(flags).I32(time);
    // Word w of record k is k * 100 + w, so a wrong index shows up as a recognisable number: 1103
    // is word 3 of record 11.
    for (int32_t k = 0; k < d * e * f; ++k)
        for (int w = 0; w < 11; ++w) b.I32(k * 100 + w);
    b.End();
}

// Wraps the children in one "RSPRITES" list with its header and a single "SPRIHEAD". The chunks
// under test become children of "SPRIHEAD", and the version lands in "ASPRHEAD" behind the 16-byte
// name.
Bytes SpriteFile(const Build& children, int32_t version = 3) {
    return FileOf([&](ChunkBuilder& b) {
        b.Begin("RSPRITES");
        b.Begin("ASPRHEAD").I32(1).Fixed("sprites", 16).I32(version).End();
        b.Begin("SPRIHEAD");
        children(b);
        b.End();
        b.End();
    });
}

// Gives null when the list or the sprite is absent. FindChild returns the last match, as the
// repeated "SPRBMPCE" chunks below show, but SpriteFile builds one list with one sprite, so the
// last is also the first.
SpriteChunk* FirstSprite(RifFileChunk& file) {
    auto* list = file.FindChild<SpriteListChunk>();
    return list ? list->FindChild<SpriteChunk>() : nullptr;
}

// Compares the computed size with the bytes produced for chunks built in memory. The sizes include
// the 12-byte chunk header, so "version" is 12 + 4 = 16 and "extents" is 12 + 4 * 8 + 2 * 4 = 52.
TEST_F(SpriteTest, Sizes) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        int32_t size;
    };
    const Row rows[] = {
        {"action_1_1_4",
         [](ParentChunk* p) {
             auto* c = new SpriteActionChunk(p);
             // The test sets the counts and leaves the frame table alone, so the size has to
             // follow from the counts: 12 + 24 + 1 * 1 * 4 * 44 = 212. With the counts at zero the
             // same sum stops at 36.
             c->directions = c->subViews = 1;
             c->frameCount = 4;
             return c;
         },
         212},
        {"action_empty", [](ParentChunk* p) { return new SpriteActionChunk(p); }, 36},
        {"size", [](ParentChunk* p) { return new SpriteSizeChunk(p); }, 44},
        {"extents", [](ParentChunk* p) { return new SpriteExtentsChunk(p); }, 52},
        {"version", [](ParentChunk* p) { return new SpriteVersionChunk(p); }, 16},
        {"scales_3", [](ParentChunk* p) { auto* c = new SpriteBitmapScaleChunk(p); c->scales.resize(3); return c; }, 28},
        {"centres_none", [](ParentChunk* p) { return new SpriteBitmapCentreChunk(p); }, 20},
        {"centres_2",
         [](ParentChunk* p) {
             auto* c = new SpriteBitmapCentreChunk(p);
             // Record i is made of entry i from each of the four columns, so they are sized alike.
             // Two records give 12 + 4 + 2 * 16 + 4 = 52.
             for (auto& column : c->columns) column.resize(2);
             return c;
         },
         52},
        {"header", [](ParentChunk* p) { return new SpriteListHeaderChunk(p); }, 36},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        // A computed size that disagreed with the written bytes would misplace whatever follows
        // the chunk in a file, so both are checked against the same number.
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

TEST_F(SpriteTest, ActionsAndTheirFrameTables) {
    const Bytes image = SpriteFile([](ChunkBuilder& b) {
        b.Begin("SPRITEPC");
        Action(b, 0, 1, 1, 4, 0, 100);
        // Action number 2 has 2 directions, 3 sub-views and 2 frames, hence 12 records. The three
        // counts differ from 1 so that a swapped index order gives a different record.
        Action(b, 2, 2, 3, 2, 1, 0);
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    SpriteChunk* sprite = FirstSprite(*file);
    ASSERT_NE(sprite, nullptr);
    SpritePCDataChunk* data = sprite->FindPCData();
    ASSERT_NE(data, nullptr);
    const std::vector<SpriteActionChunk*> actions = data->Actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->frameTime, 100);
    EXPECT_EQ(actions[0]->ComputeSize(), 212);
    const SpriteActionChunk& action = *actions[1];
    EXPECT_EQ(action.action, 2);
    EXPECT_EQ(action.flags, SpriteActionChunk::kMirrorFlag);
    ASSERT_EQ(action.frames.size(), 12u);
    // Direction, then sub-view, then frame: record (d, e, f) is number (d * 3 + e) * 2 + f.
    const SpriteActionFrame* frame = action.Frame(1, 2, 1);
    ASSERT_NE(frame, nullptr);
    // Record (1 * 3 + 2) * 2 + 1 = 11 is the last of the 12, so its words run from 1100 to 1110.
    EXPECT_EQ(frame->bitmap, 1100);
    EXPECT_EQ(frame->hotspotX, 1101);
    EXPECT_EQ(frame->hotspotY, 1102);
    // The corners are four pairs starting at word 3, so corners[3][1] is word 3 + 3 * 2 + 1 = 10.
    EXPECT_EQ(frame->corners[0][0], 1103);
    EXPECT_EQ(frame->corners[3][1], 1110);
    EXPECT_EQ(action.Frame(0, 1, 0)->bitmap, 200);
    EXPECT_EQ(action.Frame(2, 0, 0), nullptr);
    // Sub-view 3 of direction 0 would work out as record 6, which exists but belongs to direction
    // 1. Checking the final record number against the table is therefore not enough: each index
    // needs its own range check.
    EXPECT_EQ(action.Frame(0, 3, 0), nullptr);
    EXPECT_EQ(action.Frame(-1, 0, 0), nullptr);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(SpriteTest, PlatformDataMakesItsOwnChildren) {
    // Any child but "SPRACTIO" under a platform chunk stays raw, even a registered "SPRISIZE".
    const Bytes image = SpriteFile([](ChunkBuilder& b) {
        // The three platform chunks get identical contents, so one loop further down can hold them
        // all to the same rules.
        for (const char* platform : {"SPRITEPC", "SPRITESA", "SPRITEPS"}) {
            b.Begin(platform);
            Action(b, 0, 1, 1, 1);
            b.Begin("SPRISIZE").F64(1).F64(2).F64(3).I32(4).I32(5).End();
            b.Begin("ODDCHILD").U8(7).End();
            b.End();
        }
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    SpriteChunk* sprite = FirstSprite(*file);
    ASSERT_NE(sprite, nullptr);
    EXPECT_NE(sprite->FindChild<SpriteSADataChunk>(), nullptr);
    EXPECT_NE(sprite->FindChild<SpritePSDataChunk>(), nullptr);
    for (Chunk* c = sprite->FirstChild(); c; c = c->NextSibling()) {
        SCOPED_TRACE(c->Identifier());
        auto* platform = dynamic_cast<SpritePlatformDataChunk*>(c);
        ASSERT_NE(platform, nullptr);
        // This has to be fatal, because the sibling steps below dereference the first child and
        // its successor without a null check.
        ASSERT_EQ(platform->ChildCount(), 3);
        EXPECT_NE(dynamic_cast<SpriteActionChunk*>(platform->FirstChild()), nullptr);
        EXPECT_TRUE(platform->FirstChild()->NextSibling()->IsRawChunk());
        EXPECT_TRUE(platform->LastChild()->IsRawChunk());
    }
    EXPECT_EQ(file->MakeDataBlock(), image);

    // Outside "SPRIHEAD" the platform chunks are not registered.
    const Bytes loose = FileOf([](ChunkBuilder& b) { b.Begin("SPRITEPC").Begin("SPRACTIO").I32s({0, 0, 0, 0, 0, 0}).End().End(); });
    file = Read(loose);
    // The same bytes that make an action under "SPRIHEAD" are here a direct child of the file, so
    // the chunk is kept raw and written back unchanged.
    EXPECT_TRUE(file->FirstChild()->IsRawChunk());
    EXPECT_EQ(file->MakeDataBlock(), loose);

    // An overrun inside a platform chunk is reported on the file chunk.
    file = Read(SpriteFile([](ChunkBuilder& b) {
        // The action really takes 12 + 24 = 36 bytes but declares 200, which runs past its parent.
        // Unlike a bad count inside a well-formed chunk, this breaks the chunk structure, so the
        // file carries an error code.
        b.Begin("SPRITEPC").Begin("SPRACTIO").I32s({0, 0, 0, 0, 0, 0}).EndWithLength(200).End();
    }));
    EXPECT_EQ(file->ErrorCode(), kChunkErrorMalformed);
}

// An action whose counts do not fit its payload is kept as a raw chunk. The file still loads with
// error code 0, and saving returns the same bytes.
TEST_F(SpriteTest, MalformedActionsStayRaw) {
    struct Row {
        const char* name;
        int32_t d, e, f;
        int32_t records;  // records actually in the payload
    };
    // Two rows look valid if just the product is compared with the payload: 0 * 0x7FFFFFFF *
    // 0x7FFFFFFF is 0, and 65536 * 65536 wraps to 0 in 32 bits, both matching an empty table. The
    // counts must be limited one by one and multiplied without wrapping. In the first row 1 * 2 *
    // 2 = 4 records are needed and 3 are present.
    const Row rows[] = {
        {"too_few_records", 1, 2, 2, 3},
        {"negative_directions", -1, 1, 1, 0},
        {"negative_frames", 1, 1, -4, 0},
        {"huge_counts_without_records", 0, 0x7FFFFFFF, 0x7FFFFFFF, 0},
        {"count_above_the_limit", 1, 1, kMaxSpriteActionCount + 1, 0},
        {"product_overflowing_32_bits", 65536, 65536, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = SpriteFile([&](ChunkBuilder& b) {
            b.Begin("SPRITEPC").Begin("SPRACTIO").I32(0).I32(row.d).I32(row.e).I32(row.f).I32(0).I32(0);
            b.Zeros(static_cast<size_t>(row.records) * 44).End().End();
        });
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        auto* data = FirstSprite(*file)->FindPCData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(SpriteTest, TheSpritesLeaves) {
    const Bytes image = SpriteFile([](ChunkBuilder& b) {
        b.Begin("SPRISIZE").F64(0.5).F64(250.75).F64(-125.5).I32(300).I32(3).End();
        b.Begin("SPREXTEN").F64(-100.9).F64(120.9).F64(-50).F64(80).U32(0xDEADBEEF).U32(7).End();
        b.Begin("SPRITVER").I32(12).End();
        b.Begin("SPRBMPSC").I32(2).F32(1.5f).F32(-0.25f).End();
        // The file stores the centres record by record, {1, 2, 3, 4} and then {5, 6, 7, 8}, while
        // the chunk holds them by column. Column 0 therefore becomes {1, 5} and column 3 becomes
        // {4, 8}.
        b.Begin("SPRBMPCE").I32(2).I32s({1, 2, 3, 4, 5, 6, 7, 8}).I32(9).End();
        b.Begin("SPRBMPCE").I32(0).I32(-3).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    SpriteChunk* sprite = FirstSprite(*file);
    ASSERT_NE(sprite, nullptr);
    const SpriteSizeChunk* size = sprite->FindSize();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->value, 0.5);
    EXPECT_EQ(size->halfHeight, 250.75);
    EXPECT_EQ(size->halfWidth, -125.5);
    EXPECT_EQ(size->radius, 300);
    EXPECT_EQ(size->flags, 3);
    const SpriteExtentsChunk* extents = sprite->FindExtents();
    ASSERT_NE(extents, nullptr);
    // Exact comparison of doubles is fine here, since the value is carried through unrounded from
    // the same literal.
    EXPECT_EQ(extents->minX, -100.9);
    EXPECT_EQ(extents->maxY, 80);
    EXPECT_EQ(extents->tail[0], 0xDEADBEEFu);
    EXPECT_EQ(sprite->FindChild<SpriteVersionChunk>()->version, 12);
    const SpriteBitmapScaleChunk* scales = sprite->FindBitmapScales();
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(scales->Scale(0), 1.5f);
    EXPECT_EQ(scales->Scale(1), -0.25f);
    // An index outside the table, on either side, gives 0 rather than reading past it.
    EXPECT_EQ(scales->Scale(2), 0.0f);
    EXPECT_EQ(scales->Scale(-1), 0.0f);
    // There are two "SPRBMPCE" chunks. FindFirstChild takes the one with two records, and
    // FindChild below takes the last one, which has none.
    const auto* centres = sprite->FindFirstChild<SpriteBitmapCentreChunk>();
    ASSERT_NE(centres, nullptr);
    EXPECT_EQ(centres->columns[0], (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(centres->columns[3], (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(centres->last, 9);
    // With no records: no arrays, size 20, and the last word kept.
    const auto* none = sprite->FindChild<SpriteBitmapCentreChunk>();
    EXPECT_TRUE(none->columns[0].empty());
    EXPECT_EQ(none->last, -3);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(SpriteTest, TheHeaderVersionRisesAtEachSave) {
    std::unique_ptr<RifFileChunk> file = Read(SpriteFile([](ChunkBuilder& b) { b.Begin("SPRITVER").I32(1).End(); }, 3));
    auto* list = file->FindChild<SpriteListChunk>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->FindHeader(), nullptr);
    EXPECT_STREQ(list->GetName(), "sprites");
    list->SetName("a-name-longer-than-sixteen");
    // The name field holds 16 bytes, so the longer name is cut to its first 16 characters.
    EXPECT_EQ(list->FindHeader()->name, "a-name-longer-th");
    // This image is thrown away, but making it still raises the version from 3 to 4. The second
    // save raises it to 5, the number found on reading back.
    file->MakeFileImage(false);
    std::unique_ptr<RifFileChunk> again = Read(file->MakeFileImage(false));
    EXPECT_EQ(again->FindChild<SpriteListChunk>()->FindHeader()->version, 5);
}

TEST_F(SpriteTest, ExtentsAndFrameRateForTheLoader) {
    struct Row {
        const char* name;
        Build children;
        bool found;
        SpriteExtents extents;
    };
    // The expected values are listed as maximum then minimum, x before y, while the chunk stores
    // minimum first. Fractions are dropped toward zero, so -100.9 gives -100. The first row has
    // both chunks and shows that "SPREXTEN" wins over "SPRISIZE"; the second derives plus and
    // minus the half sizes, width for x and height for y. Doubles beyond 32 bits are held at the
    // limits, as a plain C++ conversion would be undefined.
    const Row rows[] = {
        {"from_the_extents",
         [](ChunkBuilder& b) {
             b.Begin("SPRISIZE").F64(0).F64(10).F64(20).I32(0).I32(0).End();
             b.Begin("SPREXTEN").F64(-100.9).F64(120.9).F64(-50.5).F64(80.5).I32(0).I32(0).End();
         },
         true,
         {120, -100, 80, -50}},
        {"from_the_size",
         [](ChunkBuilder& b) { b.Begin("SPRISIZE").F64(0).F64(250.75).F64(125.25).I32(0).I32(0).End(); },
         true,
         {125, -125, 250, -250}},
        {"out_of_range_doubles_are_held",
         [](ChunkBuilder& b) { b.Begin("SPREXTEN").F64(-1e300).F64(1e300).F64(0).F64(0).I32(0).I32(0).End(); },
         true,
         {INT32_MAX, INT32_MIN, 0, 0}},
        {"neither", [](ChunkBuilder& b) { b.Begin("SPRITVER").I32(0).End(); }, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(SpriteFile(row.children));
        SpriteExtents extents;
        ASSERT_EQ(FirstSprite(*file)->GetExtents(extents), row.found);
        if (!row.found) continue;
        EXPECT_EQ(extents.maxX, row.extents.maxX);
        EXPECT_EQ(extents.minX, row.extents.minX);
        EXPECT_EQ(extents.maxY, row.extents.maxY);
        EXPECT_EQ(extents.minY, row.extents.minY);
    }
    // The rate is 65536 * 1000 / time, a 16.16 number: a time of 100 gives 655360, or 10.0. Time 0
    // cannot be divided by and gets the fixed rate 0x80000, or 8.0. A negative time keeps its
    // sign.
    EXPECT_EQ(SpriteFrameRate(0), 0x80000);
    EXPECT_EQ(SpriteFrameRate(100), 655360);
    EXPECT_EQ(SpriteFrameRate(1000), 65536);
    EXPECT_EQ(SpriteFrameRate(-1), -65536000);
}

}  // namespace
}  // namespace kov::chunks::test
