// The colour chunks: their layouts and sizes, the rules applied on reading, the malformed payloads that
// must stay raw, and what the loader selects from a game mode.
#include "chunks/palette.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using PaletteTest = ChunkFixture;

// Wraps one payload in a single top-level chunk. The image serves both as input and as the
// expected output, so a row writes only what lies between Begin and End.
Bytes OneChunk(ChunkId id, const Build& payload) {
    ChunkBuilder b;
    b.Begin(id);
    payload(b);
    b.End();
    return b.FileImage();
}

// Writes three bytes per colour, counting up from first and wrapping at 256: count 1 with first
// 255 gives 255, 0, 1. No padding is added, so callers append the zeros that bring the colour
// bytes to a multiple of four.
void Colours(ChunkBuilder& b, int count, uint8_t first = 0) {
    for (int i = 0; i < count * 3; ++i) b.U8(static_cast<uint8_t>(first + i));
}

TEST_F(PaletteTest, SizesFollowTheLayouts) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        // The size counts the 12-byte chunk header. A palette of width 0 is that header plus a
        // 32-bit count and 32-bit flags, 20 bytes; width 5 adds 15 colour bytes, and the 35 are
        // rounded up to 36.
        int32_t size;
    };
    const Row rows[] = {
        {"palette_of_5", [](ParentChunk* p) { auto* c = new EnvironmentPaletteChunk(p); c->width = 5; return c; }, 36},
        {"palette_of_4", [](ParentChunk* p) { auto* c = new EnvironmentPaletteChunk(p); c->width = 4; return c; }, 32},
        {"palette_of_0", [](ParentChunk* p) { auto* c = new EnvironmentPaletteChunk(p); c->width = 0; return c; }, 20},
        {"presets_one_ab_of_1",
         [](ParentChunk* p) {
             // The 36 in the expected size is the header (12), five 32-bit values (20) and the
             // palette count (4). The entry is a colour count and four values (20), then 3 colour
             // bytes and "ab" with its NUL, 6 rounded up to 8, so 28.
             auto* c = new PresetPalettesChunk(p);
             NamedPalette palette;
             palette.colours = {1, 2, 3};
             palette.name = "ab";
             c->palettes.AddEntry(palette);
             return c;
         },
         36 + 28},
        {"presets_unnamed_of_0",  // written as "unnamed": 20 + ((0 + 7 + 4) & ~3) = 28
         [](ParentChunk* p) {
             auto* c = new PresetPalettesChunk(p);
             // A palette with no name set differs from one whose name is empty: this one gets a
             // substitute name when written, while an empty name that was read comes back as a
             // lone NUL.
             c->palettes.AddEntry(NamedPalette{});
             return c;
         },
         36 + 28},
        {"set_named_abc", [](ParentChunk* p) { auto* c = new PaletteSetChunk(p); c->name = "abc"; return c; }, 40},
        {"set_named_abcd", [](ParentChunk* p) { auto* c = new PaletteSetChunk(p); c->name = "abcd"; return c; }, 44},
        {"lighting_table_3x3",
         [](ParentChunk* p) {
             // Eight 32-bit fields follow the header, 12 + 32 = 44, and the 9 table bytes bring it
             // to 53. The table is not padded, so this chunk's size need not be a multiple of
             // four.
             auto* c = new EnvironmentTextureLightingChunk(p);
             c->width = c->height = 3;
             return c;
         },
         53},
        {"lighting_file_unnamed",
         [](ParentChunk* p) {
             auto* c = new EnvironmentTextureLightingChunk(p);
             // Bit 0 of the flags puts a file name where the table would be. An empty name still
             // takes four bytes, its NUL and padding: 44 + 4 = 48.
             c->flags = 1;
             return c;
         },
         48},
        {"lighting_file_abcd",
         [](ParentChunk* p) {
             auto* c = new EnvironmentTextureLightingChunk(p);
             c->flags = 1;
             c->fileName = "abcd";
             return c;
         },
         52},
        {"config_unnamed", [](ParentChunk* p) { return new TextureLightingConfigChunk(p); }, 48},
        {"config_named_two_records",
         [](ParentChunk* p) {
             auto* c = new TextureLightingConfigChunk(p);
             // "abcde" and its NUL are 6 bytes, padded to 8, four more than the empty name of the
             // row above, which turns 48 into 52. Each record then adds 48 bytes.
             c->name = "abcde";
             c->records.AddEntry({});
             c->records.AddEntry({});
             return c;
         },
         52 + 96},
        {"lookup_file_x",
         [](ParentChunk* p) {
             auto* c = new ColourLookupChunk(p);
             // With bit 0 set the name replaces the table of 32768 bytes: 12 + 32 + 4 for "x", its
             // NUL and padding. The next row leaves the flags at their default and gets the full
             // table, 12 + 32 + 32768 = 32812.
             c->flags = 1;
             c->fileName = std::string(1, 'x');
             return c;
         },
         48},
        {"lookup_table", [](ParentChunk* p) { return new ColourLookupChunk(p); }, 32812},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        // The computed size must equal the number of bytes really written; a field counted in one
        // place but not in the other shows up here.
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

// Payloads the classes read and write back byte for byte.
TEST_F(PaletteTest, WellFormedPayloadsComeBackUnchanged) {
    struct Row {
        const char* name;
        ChunkId id;
        Build payload;
    };
    const Row rows[] = {
        {"palette", "ENVPALET", [](ChunkBuilder& b) { b.I32(3).I32(8); Colours(b, 3); b.Zeros(3); }},
        {"palette_aligned", "ENVPALET", [](ChunkBuilder& b) { b.I32(4).I32(0); Colours(b, 4); }},
        {"presets", "PRSETPAL",
         [](ChunkBuilder& b) {
             b.I32s({1, 2, 3, 4, 5}).I32(2);
             b.I32(1).I32s({6, 7, 8, 9}).U8(10).U8(11).U8(12).Terminated("ab").Zeros(2);  // 3 + 3 -> 8
             b.I32(2).I32s({0, 0, 0, 0});
             // The second palette starts its colours at 50, so its bytes cannot be mistaken for
             // those of the first if the reader loses its place between entries.
             Colours(b, 2, 50);
             b.Terminated("").Zeros(1);  // 6 + 1 -> 8
         }},
        {"palette_set", "SETPALST",
         [](ChunkBuilder& b) {
             b.I32s({1, 2, 3, 4, 5}).Padded("my set").I32(1);
             // An entry without colours is legal: the name follows the four values directly, and
             // "cold" with its NUL takes 5 bytes, padded to 8.
             b.I32(0).I32s({0, 0, 0, 0}).Terminated("cold").Zeros(3);
         }},
        {"lighting_table", "ENVTXLIT", [](ChunkBuilder& b) { b.I32(3).I32(1).I32s({1, 2, 3, 4, 5}).I32(4).U8(1).U8(2).U8(3); }},
        {"lighting_file", "ENVTXLIT", [](ChunkBuilder& b) { b.I32(64).I32(64).I32s({0, 0, 0, 0, 0}).I32(5).Padded("lit.tlt"); }},
        {"config", "TLTCONFG",
         [](ChunkBuilder& b) {
             // The second and third values must be ones that reading leaves alone. A 0 in second
             // place would come back as 256 and a third value above 3 would be cut to two bits, so
             // the image would no longer match.
             b.I32(1).I32(2).I32(3).I32(4).I32s({5, 6, 7}).Padded("name").I32(1);
             b.I32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12});
         }},
        {"lookup_file", "CLRLOOKP", [](ChunkBuilder& b) { b.I32(1).I32s({1, 2, 3, 4, 5, 6, 7}).Padded("clut"); }},
        {"lookup_table", "CLRLOOKP",
         [](ChunkBuilder& b) {
             b.I32(0).I32s({0, 0, 0, 0, 0, 0, 0});
             // Multiplying by 7 makes each run of 256 bytes pass through all byte values in a
             // scrambled order, so a table shifted by a few bytes does not compare equal.
             for (int i = 0; i < kColourLookupTableBytes; ++i) b.U8(static_cast<uint8_t>(i * 7));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = OneChunk(row.id, row.payload);
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        ASSERT_NE(file->FirstChild(), nullptr);
        // Needed beside the comparison below: a raw chunk also writes its payload back unchanged,
        // so equal bytes alone would not prove that the class had read it.
        EXPECT_FALSE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(PaletteTest, FieldsAreReadAsLaidOut) {
    ChunkBuilder b;
    // 0x18 has bit 3 set, which makes the selection for a game mode pass a palette over. Reading
    // ignores that and keeps the flags as they are.
    b.Begin("ENVPALET").I32(2).I32(0x18);
    Colours(b, 2, 100);
    b.Zeros(2).End();
    b.Begin("PRSETPAL").I32s({9, 8, 7, 6, 5}).I32(1).I32(1).I32s({1, 2, 3, 4}).U8(1).U8(2).U8(3).Terminated("ab").Zeros(2).End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    const auto* palette = file->FindChild<EnvironmentPaletteChunk>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->width, 2);
    // The payload stores only a colour count and flags, so the height is not read from it; it is 1
    // for a palette.
    EXPECT_EQ(palette->height, 1);
    EXPECT_EQ(palette->flags, 0x18);
    // Only the 6 colour bytes are kept. The 2 zeros that pad them to 8 are left out of the field
    // and produced again on writing.
    EXPECT_EQ(palette->colours, (Bytes{100, 101, 102, 103, 104, 105}));

    const auto* presets = file->FindChild<PresetPalettesChunk>();
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->values[0], 9);
    ASSERT_EQ(presets->palettes.Count(), 1);
    const NamedPalette& named = presets->palettes.GetFirstEntry();
    EXPECT_EQ(named.values[3], 4);
    EXPECT_EQ(named.colours, (Bytes{1, 2, 3}));
    EXPECT_EQ(named.name, std::optional<std::string>("ab"));
}

TEST_F(PaletteTest, ReadingRules) {
    // A config read with B = 0 writes 256; with the 2-bit value 7 it writes 3.
    std::unique_ptr<RifFileChunk> file = Read(OneChunk("TLTCONFG", [](ChunkBuilder& b) {
        b.I32(1).I32(0).I32(7).I32(4).I32s({0, 0, 0}).Padded("").I32(0);
    }));
    auto* config = file->FindChild<TextureLightingConfigChunk>();
    ASSERT_NE(config, nullptr);
    // The replacement is made while reading, so the field already holds the new value before
    // anything is written. The mode likewise keeps just its low two bits: 7 & 3 = 3.
    EXPECT_EQ(config->valueB, 256);
    EXPECT_EQ(config->mode, 3);
    const Bytes payload = PayloadOf(*config);
    // Offsets are into the payload without its header: 4 is the second 32-bit value and 8 the
    // third.
    EXPECT_EQ(GetI32(payload, 4), 256);
    EXPECT_EQ(GetI32(payload, 8), 3);

    // A lighting table of 3 x 3 in a payload of only 40 bytes is not taken; 9 zero bytes are written.
    file = Read(OneChunk("ENVTXLIT", [](ChunkBuilder& b) { b.I32(3).I32(3).I32s({0, 0, 0, 0, 0}).I32(0).I32s({-1, -1}); }));
    // The chunk is still found by its class, so a table that is merely cut short does not make it
    // raw, unlike the negative or huge dimensions in the malformed rows.
    auto* lighting = file->FindChild<EnvironmentTextureLightingChunk>();
    ASSERT_NE(lighting, nullptr);
    EXPECT_FALSE(lighting->HasTable());
    const Bytes lit = PayloadOf(*lighting);
    ASSERT_EQ(lit.size(), 41u);
    // The fields take 32 bytes, so 41 would be needed for the table. The 8 bytes that were there
    // were all 0xFF; finding zeros shows that the partial table was dropped, not padded out.
    EXPECT_EQ(Bytes(lit.begin() + 32, lit.end()), Bytes(9, 0));

    // A lookup chunk one byte short of its table has none and writes 32768 zeros.
    file = Read(OneChunk("CLRLOOKP", [](ChunkBuilder& b) { b.I32(0).I32s({0, 0, 0, 0, 0, 0, 0}).Bytes(Bytes(32767, 9)); }));
    auto* lookup = file->FindChild<ColourLookupChunk>();
    ASSERT_NE(lookup, nullptr);
    EXPECT_FALSE(lookup->HasTable());
    const Bytes clut = PayloadOf(*lookup);
    ASSERT_EQ(clut.size(), 32800u);
    // The input held nines, so zeros here mean that none of the short table was carried over.
    EXPECT_EQ(Bytes(clut.begin() + 32, clut.end()), Bytes(32768, 0));
}

// Counts and strings that run past the payload: the chunk stays raw and is written back unchanged.
TEST_F(PaletteTest, MalformedPayloadsStayRaw) {
    struct Row {
        const char* name;
        ChunkId id;
        Build payload;
    };
    // Each row breaks one length rule. A count of 3 needs 9 bytes where 8 follow; 0x7fffffff
    // colours times 3 overflows 32 bits; 65536 x 65536 is 2^32, which a 32-bit product would turn
    // into 0 and so seem to fit. The unterminated names end with the payload, with no NUL to stop
    // at.
    const Row rows[] = {
        {"palette_count_past_the_end", "ENVPALET", [](ChunkBuilder& b) { b.I32(3).I32(0).Zeros(8); }},
        {"palette_negative_count", "ENVPALET", [](ChunkBuilder& b) { b.I32(-1).I32(0); }},
        {"palette_huge_count", "ENVPALET", [](ChunkBuilder& b) { b.I32(0x7fffffff).I32(0).Zeros(4); }},
        {"presets_count_past_the_end", "PRSETPAL", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).I32(1000000); }},
        {"named_palette_colours_past_the_end", "PRSETPAL",
         [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).I32(1).I32(100).I32s({0, 0, 0, 0}).Zeros(8); }},
        {"named_palette_name_unterminated", "PRSETPAL",
         [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).I32(1).I32(0).I32s({0, 0, 0, 0}).Bytes(Bytes{'a', 'b', 'c', 'd'}); }},
        {"set_name_unterminated", "SETPALST", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).Bytes(Bytes{'a', 'b', 'c', 'd'}); }},
        {"lighting_negative_width", "ENVTXLIT", [](ChunkBuilder& b) { b.I32(-3).I32(3).I32s({0, 0, 0, 0, 0}).I32(0); }},
        {"lighting_huge_table", "ENVTXLIT", [](ChunkBuilder& b) { b.I32(65536).I32(65536).I32s({0, 0, 0, 0, 0}).I32(0); }},
        {"lighting_short_header", "ENVTXLIT", [](ChunkBuilder& b) { b.I32(1).I32(1); }},
        {"config_records_past_the_end", "TLTCONFG",
         [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0, 0, 0}).Padded("").I32(2).Zeros(48); }},
        {"lookup_name_unterminated", "CLRLOOKP", [](ChunkBuilder& b) { b.I32(1).I32s({0, 0, 0, 0, 0, 0, 0}).U8('x'); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = OneChunk(row.id, row.payload);
        std::unique_ptr<RifFileChunk> file = Read(image);
        // A malformed chunk does not fail the file: the error code stays 0 and only that chunk
        // loses its typed form.
        ASSERT_EQ(file->ErrorCode(), 0);
        ASSERT_NE(file->FirstChild(), nullptr);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// A game mode holding colour chunks, built from rows of (identifier, payload).
std::unique_ptr<RifFileChunk> GameModeWith(const std::vector<std::pair<ChunkId, Build>>& children) {
    ChunkBuilder b;
    b.Begin("GAMEMODE");
    // Children are written in the order of the rows. The selection tests depend on it, since among
    // several candidates the earlier one is taken.
    for (const auto& [id, payload] : children) {
        b.Begin(id);
        payload(b);
        b.End();
    }
    b.End();
    return Read(b.FileImage());
}

Build PaletteOf(int count, int32_t flags, uint8_t first) {
    // Captures by value because the returned function runs later, inside GameModeWith, when the
    // parameters of this call are gone.
    return [=](ChunkBuilder& b) {
        b.I32(count).I32(flags);
        Colours(b, count, first);
        // The outer % 4 turns a padding of 4 into 0: 2 colours are 6 bytes and get 2 zeros, while
        // 256 colours are 768 bytes and get none.
        b.Zeros(static_cast<size_t>((4 - (count * 3) % 4) % 4));
    };
}

TEST_F(PaletteTest, ThePaletteOfAGameMode) {
    // Flag bit 3 and more than 256 entries pass a palette over.
    std::unique_ptr<RifFileChunk> file =
        GameModeWith({{"ENVPALET", PaletteOf(2, 8, 10)}, {"ENVPALET", PaletteOf(300, 0, 20)}, {"ENVPALET", PaletteOf(256, 0, 40)},
                      {"ENVPALET", PaletteOf(2, 0, 60)}});
    const auto* mode = dynamic_cast<const ParentChunk*>(file->FirstChild());
    ASSERT_NE(mode, nullptr);
    const EnvironmentPaletteChunk* chosen = SelectEnvironmentPalette(*mode);
    ASSERT_NE(chosen, nullptr);
    // 256 entries is still allowed. The first palette fails on its flag and the second on its 300
    // entries; the fourth would qualify but comes later.
    EXPECT_EQ(chosen->width, 256);

    DisplayPalette palette;
    // 0xEE cannot result from loading, since a byte shifted right by two is at most 63. Any 0xEE
    // left over therefore marks an entry that was not written.
    palette.fill(0xEE);
    ASSERT_TRUE(LoadEnvironmentPalette(*mode, palette));
    EXPECT_EQ(palette[0], 40 >> 2);
    EXPECT_EQ(palette[1], 41 >> 2);
    // Index 767 is the last byte of 256 x 3. Its source byte wrapped: 40 + 767 = 807, which is 39
    // modulo 256, and 39 >> 2 = 9. The cast has to come before the shift to give this.
    EXPECT_EQ(palette[767], static_cast<uint8_t>(40 + 767) >> 2);

    // A shorter palette fills only its own entries.
    file = GameModeWith({{"ENVPALET", PaletteOf(1, 0, 255)}});
    // Assigning to file destroyed the previous tree, so the old mode pointer must not be used
    // again and is fetched anew after each GameModeWith.
    mode = dynamic_cast<const ParentChunk*>(file->FirstChild());
    palette.fill(0xEE);
    ASSERT_TRUE(LoadEnvironmentPalette(*mode, palette));
    // Colour bytes 255, 0, 1.
    EXPECT_EQ(palette[0], 63);
    EXPECT_EQ(palette[1], 0);
    EXPECT_EQ(palette[2], 0);
    // One colour covers indexes 0 to 2, so index 3 is the first byte that must stay untouched.
    EXPECT_EQ(palette[3], 0xEE);

    // None qualifies: the palette is left as it was.
    file = GameModeWith({{"ENVPALET", PaletteOf(2, 8, 0)}});
    mode = dynamic_cast<const ParentChunk*>(file->FirstChild());
    palette.fill(0xEE);
    EXPECT_EQ(SelectEnvironmentPalette(*mode), nullptr);
    EXPECT_FALSE(LoadEnvironmentPalette(*mode, palette));
    EXPECT_EQ(palette[0], 0xEE);
}

TEST_F(PaletteTest, TheLightingAndLookupTablesOfAGameMode) {
    // All tables are 2 x 2, so the fill byte is what tells the chunks apart once one has been
    // selected.
    auto table = [](int32_t flags, uint8_t fill) {
        return [=](ChunkBuilder& b) { b.I32(2).I32(2).I32s({0, 0, 0, 0, 0}).I32(flags).Bytes(Bytes(4, fill)); };
    };
    std::unique_ptr<RifFileChunk> file = GameModeWith({
        {"ENVTXLIT", [](ChunkBuilder& b) { b.I32(2).I32(2).I32s({0, 0, 0, 0, 0}).I32(1).Padded("file"); }},
        {"ENVTXLIT", table(0, 1)},
        {"ENVTXLIT", table(4, 2)},
        {"ENVTXLIT", table(0, 3)},
        {"CLRLOOKP", [](ChunkBuilder& b) { b.I32(0).I32s({0, 0, 0, 0, 0, 0, 0}).Bytes(Bytes(32768, 5)); }},
    });
    const auto* mode = dynamic_cast<const ParentChunk*>(file->FirstChild());
    ASSERT_NE(mode, nullptr);
    const EnvironmentTextureLightingChunk* first = SelectTextureLighting(*mode, false);
    const EnvironmentTextureLightingChunk* second = SelectTextureLighting(*mode, true);
    ASSERT_TRUE(first && second);
    // The chunk that names a file comes first but has no table, so it is passed over and the table
    // filled with 1 is taken. Asking with true skips that one too and takes the table whose flags
    // are 4.
    EXPECT_EQ(first->table, Bytes(4, 1));
    EXPECT_EQ(second->table, Bytes(4, 2));
    // A span does not own its bytes, so it is used up before file is replaced below.
    const std::span<const uint8_t> lookup = SelectColourLookupTable(*mode);
    ASSERT_EQ(lookup.size(), 32768u);
    EXPECT_EQ(lookup[100], 5);

    // A lookup chunk that names a file, and a mode without one, give no table.
    file = GameModeWith({{"CLRLOOKP", [](ChunkBuilder& b) { b.I32(1).I32s({0, 0, 0, 0, 0, 0, 0}).Padded("f"); }}});
    EXPECT_TRUE(SelectColourLookupTable(*dynamic_cast<const ParentChunk*>(file->FirstChild())).empty());
    file = GameModeWith({});
    EXPECT_TRUE(SelectColourLookupTable(*dynamic_cast<const ParentChunk*>(file->FirstChild())).empty());
    EXPECT_EQ(SelectTextureLighting(*dynamic_cast<const ParentChunk*>(file->FirstChild()), false), nullptr);
}

}  // namespace
}  // namespace kov::chunks::test
