// Fragment chunks: their layouts and sizes, and what a shape's fragments come to (a named fragment type,
// or pieces with their counts, locations and sound).
#include <gtest/gtest.h>

#include "chunks/environment.h"
#include "chunks/fragment.h"
#include "chunks/subshape.h"
#include "tests/chunks/shape_test_support.h"

namespace kov::chunks::test {
namespace {

using FragmentTest = ChunkFixture;

TEST_F(FragmentTest, SizesOfTheLeaves) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        int32_t size;
    };
    // Behind the 12-byte header, the data are four words (28) and the location seven (40). A
    // fragment type on a shape is a padded name and two words: 12 + 4 + 8 = 24 for "abc", and 28
    // for "abcd", whose NUL spills into another word.
    const Row rows[] = {
        {"data", [](ParentChunk* p) { return new FragmentDataChunk(p); }, 28},
        {"location", [](ParentChunk* p) { return new FragmentLocationChunk(p); }, 40},
        {"type_name_of_3",
         [](ParentChunk* p) {
             auto* c = new ShapeFragmentTypeChunk(p);
             c->name = "abc";
             return c;
         },
         24},
        {"type_name_of_4",
         [](ParentChunk* p) {
             auto* c = new ShapeFragmentTypeChunk(p);
             c->name = "abcd";
             return c;
         },
         28},
        {"description_of_5",
         [](ParentChunk* p) {
             // The description has three words after its name: 12 + 8 + 12 = 32.
             auto* c = new FragmentTypeDescriptionChunk(p);
             c->name = "abcde";
             return c;
         },
         32},
        {"type_shape_unnamed", [](ParentChunk* p) { return new FragmentTypeShapeChunk(p); }, 44},
        {"sound_of_7",
         [](ParentChunk* p) {
             // Five words come before the name, and "breaker" with its NUL fills 8 bytes exactly:
             // 12 + 20 + 8 = 40.
             auto* c = new FragmentSoundChunk(p);
             c->soundName = "breaker";
             return c;
         },
         40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

// A fragment type is a parent whose parts are separate children: a description with the name, any
// number of shapes, and a sound.
TEST_F(FragmentTest, AFragmentTypeInTheEnvironmentData) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("TSLENVDT").Begin("FRAGTYPE");
        b.Begin("FRGTYPDC").Padded("glass").I32s({1, 2, 3}).End();
        b.Begin("FRGTYPSC").Padded("shard").I32(4).I32s({1, 2, 3, 4, 5, 6}).End();
        b.Begin("FRGTYPSC").Padded("chip").I32(2).I32s({0, 0, 0, 0, 0, 0}).End();
        b.Begin("FRGSOUND").I32s({100, 900, 120, -3, 8}).Padded("smash").End();
        b.End().End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* type = FindEnvironmentData(*file)->FindChild<FragmentTypeChunk>();
    ASSERT_NE(type, nullptr);
    // The name is taken from the FRGTYPDC child.
    EXPECT_STREQ(type->GetName(), "glass");
    shell::List<FragmentTypeShapeChunk*> shapes;
    // The list receives the shape children and skips the description and the sound, in file order,
    // so "shard" comes before "chip". The pointers still belong to the type, and the file has to
    // stay alive while they are used.
    type->ListChildren(shapes);
    ASSERT_EQ(shapes.Count(), 2);
    EXPECT_EQ(shapes.GetFirstEntry()->shapeName, "shard");
    EXPECT_EQ(shapes.GetFirstEntry()->count, 4);
    EXPECT_EQ(shapes.GetFirstEntry()->words[5], 6);
    EXPECT_EQ(shapes.GetLastEntry()->count, 2);
    const FragmentSoundChunk* sound = type->GetSound();
    ASSERT_NE(sound, nullptr);
    // The sound chunk's five words differ from one another, so an exchange of two of them in the
    // layout would be caught.
    EXPECT_EQ(sound->innerRange, 100);
    EXPECT_EQ(sound->outerRange, 900);
    EXPECT_EQ(sound->volume, 120);
    EXPECT_EQ(sound->pitch, -3);
    EXPECT_EQ(sound->word, 8);
    EXPECT_EQ(sound->soundName, "smash");
    EXPECT_EQ(file->MakeDataBlock(), image);

    // With no description child the name is null and not an empty string, so a caller has to check
    // before using it as text.
    FragmentTypeChunk unnamed(nullptr);
    EXPECT_EQ(unnamed.GetName(), nullptr);
}

TEST_F(FragmentTest, WhatAShapesFragmentsComeTo) {
    // Writes one piece, with its two optional children chosen by the flags. The first FRAGDATA
    // word is the number of copies, 3 here, and the first three FRAGLOCN words are the position;
    // the remaining words are zeros that the expectations do not look at.
    auto piece = [](ChunkBuilder& b, bool data, bool location) {
        b.Begin("SUBSHAPE");
        if (data) b.Begin("FRAGDATA").I32s({3, 0, 0, 0}).End();
        if (location) b.Begin("FRAGLOCN").I32s({10, -20, 30, 0, 0, 0, 0}).End();
        b.End();
    };
    struct Row {
        const char* name;
        Build fragments;
        const char* typeName;  // null: none
        std::vector<int32_t> copies;
        std::vector<ChunkIntVector> locations;
        bool sound;
    };
    // A piece without data counts as one copy, and one without a location lies at the origin. A
    // named type hides pieces and sound alike: ListPieces then gives nothing and GetPieceSound
    // gives null, though both are in the file. A sound by itself is also reported as null.
    const Row rows[] = {
        {"pieces_with_and_without_data",
         [&](ChunkBuilder& b) {
             piece(b, true, true);
             piece(b, false, false);
             b.Begin("FRGSOUND").I32s({0, 0, 0, 0, 0}).Padded("s").End();
         },
         nullptr, {3, 1}, {{10, -20, 30}, {0, 0, 0}}, true},
        {"a_type_wins_over_pieces",
         [&](ChunkBuilder& b) {
             piece(b, true, true);
             b.Begin("SHPFRGTP").Padded("glass").I32(0).I32(0).End();
             b.Begin("FRGSOUND").I32s({0, 0, 0, 0, 0}).Padded("s").End();
         },
         "glass", {}, {}, false},
        {"a_sound_without_pieces_is_no_sound",
         [](ChunkBuilder& b) { b.Begin("FRGSOUND").I32s({0, 0, 0, 0, 0}).Padded("s").End(); }, nullptr, {}, {},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = ShapeFile([&](ChunkBuilder& b) {
            b.Begin("SHPFRAGS");
            row.fragments(b);
            b.End();
        });
        std::unique_ptr<RifFileChunk> file = Read(image);
        const auto* fragments = FirstShape(*file)->FindChild<ShapeFragmentsChunk>();
        ASSERT_NE(fragments, nullptr);
        // A null typeName means that no type is expected. The pointer is asserted before its name
        // is read, so a missing type ends the test instead of crashing it.
        if (row.typeName) {
            ASSERT_NE(fragments->GetFragmentType(), nullptr);
            EXPECT_EQ(fragments->GetFragmentType()->name, row.typeName);
        } else {
            EXPECT_EQ(fragments->GetFragmentType(), nullptr);
        }
        shell::List<SubShapeChunk*> pieces;
        fragments->ListPieces(pieces);
        // Copies and locations are gathered in the same loop, so entry i of both belongs to piece
        // i, and comparing whole vectors checks the number of pieces as well.
        std::vector<int32_t> copies;
        std::vector<ChunkIntVector> locations;
        for (SubShapeChunk* p : pieces) {
            copies.push_back(FragmentPieceCopies(*p));
            locations.push_back(FragmentPieceLocation(*p));
        }
        EXPECT_EQ(copies, row.copies);
        EXPECT_EQ(locations, row.locations);
        EXPECT_EQ(fragments->GetPieceSound() != nullptr, row.sound);
        // Whatever is used, everything is written back.
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// The rows fall one word short of four, one short of seven, and one short of the two behind a type
// name; then come a shape name without a NUL and a sound that ends where its name should start. In
// these cases the chunk stays raw and keeps its bytes for writing back.
TEST_F(FragmentTest, MalformedLeavesStayRaw) {
    const Build rows[] = {
        [](ChunkBuilder& b) { b.Begin("FRAGDATA").I32s({1, 2, 3}).End(); },
        [](ChunkBuilder& b) { b.Begin("FRAGLOCN").I32s({1, 2, 3, 4, 5, 6}).End(); },
        [](ChunkBuilder& b) { b.Begin("SHPFRGTP").Padded("glass").I32(0).End(); },
        [](ChunkBuilder& b) { b.Begin("FRGTYPSC").Bytes(Bytes{'a', 'b', 'c', 'd'}).End(); },
        [](ChunkBuilder& b) { b.Begin("FRGSOUND").I32s({0, 0, 0, 0, 0}).End(); },
    };
    for (const Build& row : rows) {
        const Bytes image = FileOf(row);
        std::unique_ptr<RifFileChunk> file = Read(image);
        // The rows have no names of their own, so the chunk's identifier is printed to tell which
        // one failed.
        EXPECT_TRUE(file->FirstChild()->IsRawChunk()) << file->FirstChild()->Identifier();
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

}  // namespace
}  // namespace kov::chunks::test
