// The shape chunk and its geometry children: layouts and sizes, how they fill the shape's record and
// write it back, the numbering of shapes at output, the comparison with a file copy, and the rules for
// malformed arrays.
#include <gtest/gtest.h>

#include "chunks/shape.h"
#include "platform/headless/memory_files.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

using ShapeGeometryTest = ChunkFixture;

// Sizes are 12 bytes of chunk header plus the payload. A shape header without names has 68 bytes:
// flags 4, name 16, index 4, two counts 8, radius 4, extents 24, version 4 and name count 4. The
// names "a" and "bc" take 2 + 3 bytes with their NULs, padded to 8, which gives 88. A point takes
// 12 bytes and a polygon 36.
TEST_F(ShapeGeometryTest, SizesOfTheLeaves) {
    struct Row {
        const char* name;
        std::function<Chunk*(ShapeChunk*)> make;
        int32_t size;
    };
    const Row rows[] = {
        {"header_without_names", [](ShapeChunk* s) { return new ShapeHeaderChunk(s); }, 80},
        {"header_names_of_1_and_2",
         [](ShapeChunk* s) {
             auto* h = new ShapeHeaderChunk(s);
             h->objectNames.push_back("a");
             h->objectNames.push_back("bc");
             return h;
         },
         88},
        {"centre", [](ShapeChunk* s) { return new ShapeCentreChunk(s); }, 28},
        {"uv_of_3_and_4_pairs",
         [](ShapeChunk* s) {
             auto* c = new ShapeUVCoordinatesChunk(s);
             // 12 + 4 for the descriptor count, then for each descriptor its pair count and 8
             // bytes a pair: 4 + 24 and 4 + 32, so 80. Only pairCount pairs are written.
             c->Entries() = {ChunkUVDescriptor{3, {}}, ChunkUVDescriptor{4, {}}};
             return c;
         },
         80},
        {"texture_names_of_1_and_2",
         [](ShapeChunk* s) {
             auto* c = new ShapeTextureFileNamesChunk(s);
             c->Entries() = {"a", "bc"};
             return c;
         },
         24},
        {"three_points",
         [](ShapeChunk* s) {
             auto* c = new ShapeVerticesChunk(s);
             c->Entries().resize(3);
             return c;
         },
         48},
        {"two_polygons",
         [](ShapeChunk* s) {
             auto* c = new ShapePolygonsChunk(s);
             c->Entries().resize(2);
             return c;
         },
         84},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh shape for each row keeps one row's arrays out of the next row's record. The
        // chunk is attached to it through the constructor, so the test does not delete it.
        ShapeChunk shape(nullptr);
        Chunk* chunk = row.make(&shape);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        // The computed size must equal the bytes produced, or whatever follows the chunk in a file
        // would be looked for at the wrong offset.
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

// The header and the geometry children of one shape all fill the same ChunkShapeData, so most
// checks below look at that record and not at the chunks.
TEST_F(ShapeGeometryTest, ReadingFillsTheShapeRecord) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        b.Begin("SHPHEAD1").I32(0x1001).Fixed("crate", 16).I32(4).I32(3).I32(1).F32(2.5f);
        // The extents alternate maximum and minimum, axis by axis: 10, -10 gives a maximum x of 10
        // and a minimum x of -10.
        b.I32s({10, -10, 20, -20, 30, -30}).I32(8).I32(2).StringGroup({"box", "lid"}).End();
        b.Begin("SHPRAWVT").I32s({1, 2, 3, 4, 5, 6, 7, 8, 9}).End();
        b.Begin("SHPVNORM").F32(1).F32(0).F32(0).End();
        // Four leading words, then five vertex slots, where -1 ends the list.
        b.Begin("SHPPOLYS").I32s({5, 0, 16, 0x10003, 0, 1, 2, -1, -1}).End();
        b.Begin("SHPPNORM").F32(0).F32(0).F32(-1).End();
        b.Begin("SHPCENTR").I32s({7, 8, 9}).F32(4.0f).End();
        // Two descriptors: one with a single pair, and one with pair count 0, which takes no bytes
        // beyond that count.
        b.Begin("SHPUVCRD").I32(2).I32(1).F32(0.5f).F32(0.25f).I32(0).End();
        b.Begin("SHPTEXFN").I32(2).StringGroup({"a.bmp", "b.bmp"}).End();
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    ShapeChunk* shape = FirstShape(*file);
    ASSERT_NE(shape, nullptr);
    const ShapeHeaderChunk* header = shape->FindHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->flags, 0x1001);
    EXPECT_EQ(header->name, "crate");
    EXPECT_STREQ(shape->GetName(), "crate");
    EXPECT_EQ(header->shapeIndex, 4);
    EXPECT_EQ(header->version, 8);
    EXPECT_EQ(std::vector<std::string>(header->objectNames.begin(), header->objectNames.end()),
              (std::vector<std::string>{"box", "lid"}));
    int32_t index = 0;
    EXPECT_TRUE(shape->GetShapeIndex(index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(shape->AsShapeChunk(), shape);

    const ChunkShapeData& d = shape->ShapeData();
    EXPECT_EQ(d.radius, 2.5f);
    EXPECT_EQ(d.maximum, (ChunkIntVector{10, 20, 30}));
    EXPECT_EQ(d.minimum, (ChunkIntVector{-10, -20, -30}));
    EXPECT_EQ(d.pointCount, 3);  // the points chunk came after the header
    EXPECT_EQ(d.points, (std::vector<ChunkIntVector>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(d.vertexNormals, (std::vector<ChunkFloatVector>{{1, 0, 0}}));
    EXPECT_EQ(d.polygonCount, 1);
    ASSERT_EQ(d.polygons.size(), 1u);
    // The vertex count 3 is not stored in the file but found from the first -1 slot. The unused
    // fourth vertex is 0 in the record, not -1.
    EXPECT_EQ(d.polygons[0], (ChunkPolygon{5, 0, 16, 0x10003, 3, {0, 1, 2, 0}}));
    EXPECT_EQ(d.polygonNormals, (std::vector<ChunkFloatVector>{{0, 0, -1}}));
    EXPECT_EQ(d.centre, (ChunkIntVector{7, 8, 9}));
    // The file has a float here, but the record keeps its bits in an integer: 4.0f is held as
    // 0x40800000, not as 4. Code that reads this field as a number has to turn the bits back
    // first.
    EXPECT_EQ(d.centreRadius, static_cast<int32_t>(std::bit_cast<uint32_t>(4.0f)));
    EXPECT_EQ(d.uvDescriptorCount, 2);
    ASSERT_EQ(d.uvDescriptors.size(), 2u);
    EXPECT_EQ(d.uvDescriptors[0].pairCount, 1);
    EXPECT_EQ(d.uvDescriptors[0].uv[0][0], 0.5f);
    EXPECT_EQ(d.uvDescriptors[0].uv[0][1], 0.25f);
    EXPECT_EQ(d.uvDescriptors[1].pairCount, 0);
    EXPECT_EQ(d.textureNameCount, 2);
    EXPECT_EQ(d.textureNames, (std::vector<std::string>{"a.bmp", "b.bmp"}));
    // A refused chunk is kept raw without any read error, so the error code checked at the top
    // would not reveal one.
    for (Chunk* c = shape->FirstChild(); c; c = c->NextSibling()) EXPECT_FALSE(c->IsRawChunk()) << c->Identifier();
}

// A polygon has five vertex slots but at most four vertices, so one slot must be -1. The first -1
// fixes the count; slots after it are ignored on reading and saved as -1. Thus 1, 2, -1, 3, 4 is
// read as two vertices and written as 1, 2, -1, -1, -1. Output can differ from input here, which
// is why slots are compared and not whole images.
TEST_F(ShapeGeometryTest, PolygonSlots) {
    struct Row {
        const char* name;
        std::vector<int32_t> slots;
        bool readable;
        int32_t vertexCount;
        std::vector<int32_t> written;
    };
    const Row rows[] = {
        {"triangle", {4, 5, 6, -1, -1}, true, 3, {4, 5, 6, -1, -1}},
        {"quadrilateral", {4, 5, 6, 7, -1}, true, 4, {4, 5, 6, 7, -1}},
        {"no_vertices", {-1, 9, 9, 9, 9}, true, 0, {-1, -1, -1, -1, -1}},
        {"slots_after_the_end_are_rewritten", {1, 2, -1, 3, 4}, true, 2, {1, 2, -1, -1, -1}},
        {"five_vertices", {1, 2, 3, 4, 5}, false, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(ShapeFile([&](ChunkBuilder& b) {
            b.Begin("SHPPOLYS").I32s({2, 0, 0, 0});
            for (int32_t v : row.slots) b.I32(v);
            b.End();
        }));
        ASSERT_EQ(file->ErrorCode(), 0);
        ShapeChunk* shape = FirstShape(*file);
        Chunk* chunk = shape->FindChildById("SHPPOLYS");
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->IsRawChunk(), !row.readable);
        // Five vertices leave no end mark, so the chunk is refused as a whole and the record gets
        // neither polygons nor a count.
        if (!row.readable) {
            EXPECT_TRUE(shape->ShapeData().polygons.empty());
            EXPECT_EQ(shape->ShapeData().polygonCount, 0);
            continue;
        }
        EXPECT_EQ(shape->ShapeData().polygons[0].vertexCount, row.vertexCount);
        const Bytes payload = PayloadOf(*chunk);
        ASSERT_EQ(payload.size(), 36u);
        // The slots start after the four leading words, at byte 16, and 16 + 5 * 4 makes the 36
        // bytes checked above.
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(GetI32(payload, 16 + 4 * i), row.written[i]) << i;
    }
}

// Reading is all or nothing: a bad payload stays raw and leaves the record as if the chunk were
// absent, while the rest of the file is still read. Counts need a check that cannot overflow:
// 0x40000000 descriptors of at least 4 bytes come to 2^32, which is 0 in 32 bits and would seem to
// fit.
TEST_F(ShapeGeometryTest, MalformedArraysStayRawAndFillNothing) {
    struct Row {
        const char* name;
        const char* identifier;
        Build payload;
    };
    // The first row supplies all 40 bytes that five pairs need, so only the limit of 4 can refuse
    // it. In uv_pairs_cut_short the count 2 is legal, but its pairs need 16 bytes and 8 are there.
    const Row rows[] = {
        {"uv_pair_count_above_4", "SHPUVCRD", [](ChunkBuilder& b) { b.I32(1).I32(5).Zeros(40); }},
        {"uv_negative_pair_count", "SHPUVCRD", [](ChunkBuilder& b) { b.I32(1).I32(-1); }},
        {"uv_count_past_the_payload", "SHPUVCRD", [](ChunkBuilder& b) { b.I32(0x40000000).I32(0); }},
        {"uv_negative_count", "SHPUVCRD", [](ChunkBuilder& b) { b.I32(-3); }},
        {"uv_pairs_cut_short", "SHPUVCRD", [](ChunkBuilder& b) { b.I32(1).I32(2).F32(0).F32(0); }},
        {"names_count_past_the_payload", "SHPTEXFN", [](ChunkBuilder& b) { b.I32(3).StringGroup({"a", "b"}); }},
        {"name_without_its_nul", "SHPTEXFN", [](ChunkBuilder& b) { b.I32(1).Bytes(Bytes{'a', 'b', 'c', 'd'}); }},
        {"header_cut_short", "SHPHEAD1", [](ChunkBuilder& b) { b.I32(0).Fixed("s", 16).I32(1).I32(99); }},
        {"header_name_count_past_the_payload", "SHPHEAD1",
         [](ChunkBuilder& b) { b.I32(0).Fixed("s", 16).I32(1).Zeros(40).I32(1000).Zeros(4); }},
        {"centre_cut_short", "SHPCENTR", [](ChunkBuilder& b) { b.I32s({1, 2, 3}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = ShapeFile([&](ChunkBuilder& b) {
            b.Begin(row.identifier);
            row.payload(b);
            b.End();
        });
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        ShapeChunk* shape = FirstShape(*file);
        ASSERT_NE(shape, nullptr);
        Chunk* chunk = shape->FindChildById(row.identifier);
        ASSERT_NE(chunk, nullptr);
        EXPECT_TRUE(chunk->IsRawChunk());
        // True of each row for one of two reasons: the payload under test is a header left raw,
        // which FindHeader does not return, or the shape has no header.
        EXPECT_EQ(shape->FindHeader(), nullptr);
        const ChunkShapeData& d = shape->ShapeData();
        EXPECT_TRUE(d.uvDescriptors.empty() && d.textureNames.empty());
        // A count left behind by a read that failed halfway would send later code into arrays that
        // are empty.
        EXPECT_EQ(d.uvDescriptorCount + d.textureNameCount + d.pointCount + d.polygonCount, 0);
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// Bytes that do not fill a whole element are no error. 29 bytes are two points and 5 left over; 56
// bytes are one polygon and 20 left over. The rest is not counted as an element but is written
// back. The polygon remainder ends in a 9, so a save that merely padded with zeros would be
// noticed.
TEST_F(ShapeGeometryTest, RemainderBytesOfFixedArraysAreKept) {
    const Bytes image = ShapeFile([](ChunkBuilder& b) {
        b.Begin("SHPRAWVT").I32s({1, 2, 3, 4, 5, 6}).Bytes(Bytes{1, 2, 3, 4, 5}).End();
        b.Begin("SHPPOLYS").I32s({2, 0, 0, 0, 0, 1, 2, -1, -1}).Zeros(19).U8(9).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ShapeChunk* shape = FirstShape(*file);
    EXPECT_EQ(shape->ShapeData().pointCount, 2);
    EXPECT_EQ(shape->ShapeData().polygonCount, 1);
    EXPECT_EQ(shape->FindChildById("SHPRAWVT")->ComputeSize(), 12 + 24 + 5);
    EXPECT_EQ(shape->FindChildById("SHPPOLYS")->ComputeSize(), 12 + 36 + 20);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// The header and the points chunk both set the record's point count as they are read, so their
// order in the file decides. The 30 words below make 10 points.
TEST_F(ShapeGeometryTest, TheLaterCountWins) {
    // Header after the points: its count of 4 stays; points after the header: their 10 win.
    for (bool headerFirst : {false, true}) {
        SCOPED_TRACE(headerFirst ? "header first" : "points first");
        std::unique_ptr<RifFileChunk> file = Read(ShapeFile([&](ChunkBuilder& b) {
            if (headerFirst) ShapeHeader(b, 1, 4, 0);
            b.Begin("SHPRAWVT");
            for (int i = 0; i < 30; ++i) b.I32(i);
            b.End();
            if (!headerFirst) ShapeHeader(b, 1, 4, 0);
        }));
        ShapeChunk* shape = FirstShape(*file);
        EXPECT_EQ(shape->ShapeData().pointCount, headerFirst ? 10 : 4);
        EXPECT_EQ(shape->ShapeData().UsablePointCount(), headerFirst ? 10 : 4);
        std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
        const Bytes header = PayloadOf(*FirstShape(*again)->FindHeader());
        // Byte 24 of the header payload is the point count, after flags (4), name (16) and index
        // (4). It is written from the record, so the count that won goes into the file.
        EXPECT_EQ(GetI32(header, 24), headerFirst ? 10 : 4);
        // The array is saved whole even where the count says 4: the count and the array's length
        // are separate, and saving does not cut one to fit the other.
        EXPECT_EQ(FirstShape(*again)->ShapeData().points.size(), 10u);
    }
}

// The record holds one array of a kind, so the chunk read last supplies it and the earlier one
// falls back on its own copy. If both wrote from the record, the first points chunk would be saved
// with the second's two points and the image would no longer match.
TEST_F(ShapeGeometryTest, ASecondArrayReplacesTheShapesAndEachWritesWhatItRead) {
    const Bytes image = ShapeFile([](ChunkBuilder& b) {
        b.Begin("SHPRAWVT").I32s({1, 1, 1}).End();
        b.Begin("SHPRAWVT").I32s({2, 2, 2, 3, 3, 3}).End();
        b.Begin("SHPTEXFN").I32(1).StringGroup({"first"}).End();
        b.Begin("SHPTEXFN").I32(2).StringGroup({"second", "third"}).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ShapeChunk* shape = FirstShape(*file);
    EXPECT_EQ(shape->ShapeData().pointCount, 2);
    EXPECT_EQ(shape->ShapeData().points, (std::vector<ChunkIntVector>{{2, 2, 2}, {3, 3, 3}}));
    EXPECT_EQ(shape->ShapeData().textureNames, (std::vector<std::string>{"second", "third"}));
    // With two chunks of the same type, FindFirstChild gives the first and FindChild the last.
    auto* first = shape->FindFirstChild<ShapeVerticesChunk>();
    auto* second = shape->FindChild<ShapeVerticesChunk>();
    ASSERT_NE(first, second);
    EXPECT_FALSE(first->SuppliesShapeData());
    EXPECT_TRUE(second->SuppliesShapeData());
    EXPECT_EQ(first->Entries(), (std::vector<ChunkIntVector>{{1, 1, 1}}));
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// Chunks that supply the record write from it when saved, so a change made through GetShapeData
// reaches the file without touching the chunks themselves.
TEST_F(ShapeGeometryTest, ChangesToTheRecordAreSaved) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) {
        ShapeHeader(b, 3, 1, 0);
        b.Begin("SHPRAWVT").I32s({1, 2, 3}).End();
        b.Begin("SHPCENTR").I32s({0, 0, 0}).F32(99.0f).End();
    }));
    ShapeChunk* shape = FirstShape(*file);
    ChunkShapeData& d = shape->GetShapeData();
    d.points.push_back({4, 5, 6});
    // The count is a field of its own and does not follow push_back, so it has to be set along
    // with the points.
    d.pointCount = 2;
    d.radius = 7.5f;
    d.centre = {1, 1, 1};
    std::unique_ptr<RifFileChunk> again = SaveAndReread(*file);
    const ChunkShapeData& saved = FirstShape(*again)->ShapeData();
    EXPECT_EQ(saved.pointCount, 2);
    EXPECT_EQ(saved.points, (std::vector<ChunkIntVector>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(saved.radius, 7.5f);
    // The centre chunk writes the shape's radius, not the centre radius it read.
    EXPECT_EQ(saved.centre, (ChunkIntVector{1, 1, 1}));
    EXPECT_EQ(saved.centreRadius, static_cast<int32_t>(std::bit_cast<uint32_t>(7.5f)));
}

// Both payloads are complete and would be accepted under a shape; the parent alone decides. The
// two cases are a centre directly in the file and one inside a parent chunk that is not a shape.
TEST_F(ShapeGeometryTest, ACentreOutsideAShapeStaysRaw) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("SHPCENTR").I32s({1, 2, 3}).F32(1.0f).End();
        b.Begin("TSLENVDT").Begin("SHPCENTR").I32s({1, 2, 3}).F32(1.0f).End().End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    EXPECT_TRUE(file->FindChildById("SHPCENTR")->IsRawChunk());
    EXPECT_TRUE(dynamic_cast<ParentChunk*>(file->FindChildById("TSLENVDT"))->FindChildById("SHPCENTR")->IsRawChunk());
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// Name, index and using objects depend on the header chunk. Without one, each query must give an
// empty answer instead of failing, and SetName does nothing because there is no place for the
// name.
TEST_F(ShapeGeometryTest, AShapeWithoutAHeader) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) { b.Begin("SHPRAWVT").I32s({1, 2, 3}).End(); }));
    ShapeChunk* shape = FirstShape(*file);
    EXPECT_EQ(shape->FindHeader(), nullptr);
    EXPECT_EQ(shape->GetUsingObjects().Count(), 0);
    // Both calls return the same list object, so a caller may hold the reference beyond the
    // expression it came from.
    EXPECT_EQ(&shape->GetUsingObjects(), &shape->GetUsingObjects());
    int32_t index = 5;
    EXPECT_FALSE(shape->GetShapeIndex(index));
    EXPECT_EQ(shape->GetName(), nullptr);
    shape->SetName("ignored");
    EXPECT_EQ(shape->GetName(), nullptr);
    platform::MemoryFileSystem files;
    const ByteBlock block = shape->MakeDataBlock();
    files.AddFile("shape.bin", Bytes(block.begin(), block.end()));
    // Even the shape's own bytes do not match, because the comparison rests on a header index and
    // neither side has one.
    EXPECT_FALSE(shape->MatchesFileCopy(*files.Open("shape.bin", platform::OpenMode::Read)));
}

// The name field is 16 bytes wide. This name has 22 characters, and the first 16 fill the field
// with no NUL in the file, so a reader has to stop at the field's length. GetName still returns a
// terminated string.
TEST_F(ShapeGeometryTest, SetNameKeepsSixteenCharacters) {
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) { ShapeHeader(b, 1); }));
    ShapeChunk* shape = FirstShape(*file);
    shape->SetName("a_name_of_twenty_chars");
    EXPECT_STREQ(shape->GetName(), "a_name_of_twenty");
    const Bytes payload = PayloadOf(*shape->FindHeader());
    // The name follows the 4-byte flags, so it takes bytes 4 to 19 of the payload.
    EXPECT_EQ(Text(Bytes(payload.begin() + 4, payload.begin() + 20)), "a_name_of_twenty");
}

// The copy must hold exactly one header, and its index must equal the shape's. With two headers
// the answer is false though both hold the right index 6, and with none it is false as well.
TEST_F(ShapeGeometryTest, MatchesFileCopyComparesTheHeadersShapeIndex) {
    struct Row {
        const char* name;
        Build fileShape;
        bool matches;
    };
    const Row rows[] = {
        {"same_index", [](ChunkBuilder& b) { ShapeHeader(b, 6); }, true},
        {"other_index", [](ChunkBuilder& b) { ShapeHeader(b, 7); }, false},
        {"two_headers", [](ChunkBuilder& b) { ShapeHeader(b, 6); ShapeHeader(b, 6); }, false},
        {"no_header", [](ChunkBuilder& b) { b.Begin("SHPRAWVT").End(); }, false},
    };
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) { ShapeHeader(b, 6); }));
    ShapeChunk* shape = FirstShape(*file);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChunkBuilder other;
        other.Begin("RIFVERIN").I32(0).End();  // the shape's copy need not start the file
        // What has been written so far lies before the shape, so the present size is the shape's
        // offset in the file.
        const size_t at = other.PayloadSize();
        other.Begin("TSLSHAPE");
        row.fileShape(other);
        other.End();
        platform::MemoryFileSystem files;
        files.AddFile("copy.bin", other.Contents());
        std::unique_ptr<platform::File> open = files.Open("copy.bin", platform::OpenMode::Read);
        // MatchesFileCopy takes no offset and starts at the file's current position, so the caller
        // has to seek to the shape first.
        ASSERT_TRUE(open->Seek(static_cast<int64_t>(at), platform::SeekOrigin::Begin));
        EXPECT_EQ(shape->MatchesFileCopy(*open), row.matches);
    }
}

TEST_F(ShapeGeometryTest, NumberingAndVersionsAtOutput) {
    // Shapes numbered 4, unnumbered, unnumbered: the new ones take 5 and 6 in tree order, and keep them.
    const Bytes image = FileOf([](ChunkBuilder& b) {
        // -1 stands for a shape that has no number yet. The last argument below, 10, is the
        // version the headers are read with.
        for (int32_t index : {4, -1, -1}) {
            b.Begin("TSLSHAPE");
            ShapeHeader(b, index, 0, 0, {}, 10);
            b.End();
        }
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    // Reading alone raises the highest index to 4. Expecting exactly 4 works only if the mark
    // starts no higher, whatever tests ran before.
    EXPECT_EQ(HighestShapeIndex(), 4);
    // The returned image is dropped: the call is made for its effect on the tree, where the two
    // headers with -1 receive their numbers.
    file->MakeFileImage(false);
    std::vector<int32_t> indices;
    for (Chunk* c = file->FirstChild(); c; c = c->NextSibling())
        indices.push_back(dynamic_cast<ShapeChunk*>(c)->FindHeader()->shapeIndex);
    EXPECT_EQ(indices, (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(HighestShapeIndex(), 6);
    // A second output must find nothing left to number. If it numbered the new shapes again, they
    // would move on to 7 and 8.
    std::unique_ptr<RifFileChunk> again = Read(file->MakeFileImage(false));
    indices.clear();
    std::vector<int32_t> versions;
    for (Chunk* c = again->FirstChild(); c; c = c->NextSibling()) {
        indices.push_back(dynamic_cast<ShapeChunk*>(c)->FindHeader()->shapeIndex);
        versions.push_back(dynamic_cast<ShapeChunk*>(c)->FindHeader()->version);
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{4, 5, 6}));
    // The input had version 10, so 12 comes from the output step and not from the headers that
    // were read.
    EXPECT_EQ(versions, (std::vector<int32_t>{12, 12, 12}));
}

// The highest index is shared between files and not kept for each one: after 40 has been read in
// one file, an unnumbered shape in another becomes 41. The order matters, since the number is
// given when the image is made and only indices seen by then can count.
TEST_F(ShapeGeometryTest, ANewShapeIsNumberedAboveEveryFileReadBefore) {
    std::unique_ptr<RifFileChunk> other = Read(ShapeFile([](ChunkBuilder& b) { ShapeHeader(b, 40); }));
    std::unique_ptr<RifFileChunk> file = Read(ShapeFile([](ChunkBuilder& b) { ShapeHeader(b, -1); }));
    file->MakeFileImage(false);
    EXPECT_EQ(FirstShape(*file)->FindHeader()->shapeIndex, 41);
}

// The same chunk type can sit under a parent that is not a shape. It then has no record, ShapeData
// is null, and Entries refers to the chunk's own array. Code that handles points in both places
// should go through Entries, as the size does here: 12 + 12 for one point.
TEST_F(ShapeGeometryTest, ArraysUnderAFrameKeepTheirOwn) {
    ParentChunk frame(nullptr, "ANIMFRAM");
    auto* points = new ShapeVerticesChunk(&frame);
    EXPECT_FALSE(points->SuppliesShapeData());
    EXPECT_EQ(points->ShapeData(), nullptr);
    points->Entries() = {{1, 2, 3}};
    EXPECT_EQ(points->ComputeSize(), 24);
}

// Each row breaks one rule in a record that is otherwise valid, so a refusal can be tied to that
// rule. Counts may not exceed their arrays, vertices must lie from 0 to pointCount - 1, and a
// polygon's normal index must be within the normals. With pointCount 2 the arrays are still long
// enough, but the polygon's vertex 2 is out of range.
TEST_F(ShapeGeometryTest, ValidatingARecord) {
    auto good = [] {
        ChunkShapeData d;
        d.pointCount = 3;
        d.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        d.vertexNormals.resize(3);
        d.polygonCount = 1;
        d.polygons = {ChunkPolygon{5, 0, 0, 0x20000, 3, {0, 1, 2, 0}}};  // UV 2 of none: no fault
        d.polygonNormals.resize(1);
        return d;
    };
    struct Row {
        const char* name;
        std::function<void(ChunkShapeData&)> change;
        bool valid;
    };
    // The last row sets a vertex count of 5, while a polygon stores four vertices. The count has
    // to be checked before the vertices are walked, or the walk would run past them.
    const Row rows[] = {
        {"whole", [](ChunkShapeData&) {}, true},
        {"point_count_beyond_the_points", [](ChunkShapeData& d) { d.pointCount = 4; }, false},
        {"vertex_beyond_the_point_count", [](ChunkShapeData& d) { d.pointCount = 2; }, false},
        {"negative_vertex", [](ChunkShapeData& d) { d.polygons[0].vertices[1] = -2; }, false},
        {"normal_index_out_of_range", [](ChunkShapeData& d) { d.polygons[0].normalIndex = 1; }, false},
        {"missing_vertex_normals", [](ChunkShapeData& d) { d.vertexNormals.pop_back(); }, false},
        {"polygon_count_beyond_the_polygons", [](ChunkShapeData& d) { d.polygonCount = 2; }, false},
        {"uv_count_beyond_the_descriptors", [](ChunkShapeData& d) { d.uvDescriptorCount = 1; }, false},
        {"texture_name_count_beyond_the_names", [](ChunkShapeData& d) { d.textureNameCount = 1; }, false},
        {"vertex_count_above_4", [](ChunkShapeData& d) { d.polygons[0].vertexCount = 5; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // good() builds a new record on each call, so one row's change does not carry over to the
        // next.
        ChunkShapeData d = good();
        row.change(d);
        std::string why;
        EXPECT_EQ(ValidateChunkShapeData(d, &why), row.valid) << why;
        // The reason is filled in exactly when the record is refused, so an empty string means
        // that no fault was found.
        EXPECT_EQ(why.empty(), row.valid);
    }
}

}  // namespace
}  // namespace kov::chunks::test
