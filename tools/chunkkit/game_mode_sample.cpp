/*
 * Builds a sample level file in memory, with fixed contents apart from a version number and a
 * sprite count. One ChunkBuilder passes through all the helpers: some append whole chunks, others
 * only add fields to the chunk their caller has open. Nesting therefore depends on where a helper
 * is called. The entry point keeps TSLENVDT open around most of them and closes it before the
 * sprites and the lone object.
 */
#include "tools/chunkkit/game_mode_sample.h"

#include <initializer_list>
#include <string>

#include "tools/chunkkit/chunk_builder.h"

namespace kov::chunks {
namespace {

// Takes unsigned values, so a word such as 0x89abcdef needs no cast, which the signed list of I32s
// would demand.
void Words(ChunkBuilder& b, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) b.U32(w);
}

void Palette(ChunkBuilder& b, int32_t colours, int32_t flags) {
    b.Begin("ENVPALET").I32(colours).I32(flags);
    // Three bytes per colour, wrapping at 256: byte 7 is 7 * 37 + 5 = 264, stored as 8.
    for (int32_t i = 0; i < colours * 3; ++i) b.U8(static_cast<uint8_t>(i * 37 + 5));
    // The outer remainder turns a pad of 4 into none: 4 colours fill 12 bytes and need no zeros,
    // while 3 colours fill 9 and need 3.
    b.Zeros(static_cast<size_t>((4 - (colours * 3) % 4) % 4));
    b.End();
}

// A named palette record: the colours and the name padded together.
void NamedPalette(ChunkBuilder& b, int32_t colours, std::string_view name) {
    b.I32(colours).I32s({1, 2, 3, 4});
    for (int32_t i = 0; i < colours * 3; ++i) b.U8(static_cast<uint8_t>(200 - i));
    b.Terminated(name);
    // The extra 1 is the name's NUL. Two colours and "warm" use 6 + 4 + 1 = 11 bytes, so one zero
    // follows. The fields before the colours are 32 bits wide and do not affect the remainder.
    const size_t used = static_cast<size_t>(colours) * 3 + name.size() + 1;
    b.Zeros((4 - used % 4) % 4);
}

void BitmapEntry(ChunkBuilder& b, int32_t flags, int32_t index, std::string_view name) {
    // The third field packs two numbers, 3 from bit 20 upwards and index * 10 below it: index 7
    // gives 0x300046. An index above 104857 would spill into the upper part.
    b.I32(flags).I32(index).U32((3u << 20) | static_cast<uint32_t>(index * 10)).I32(6).I32(0).Padded(name);
}

void ColourData(ChunkBuilder& b) {
    Palette(b, 4, 0);
    // The final 2 is the number of named palettes that follow; keep it in step with the calls
    // below.
    b.Begin("PRSETPAL").I32s({1, 0, 0, 0, 5}).I32(2);
    NamedPalette(b, 2, "warm");
    NamedPalette(b, 1, "ab");
    b.End();
    b.Begin("SETPALST").I32s({0, 0, 2, 0, 0}).Padded("set").I32(1);
    NamedPalette(b, 3, "cold");
    b.End();
    b.Begin("ENVTXLIT").I32(4).I32(2).I32s({0, 1, 2, 3, 4}).I32(4);
    for (int i = 0; i < 8; ++i) b.U8(static_cast<uint8_t>(i * 31));
    b.End();
    // Unlike the ENVTXLIT before it, which ends in 4 * 2 = 8 raw bytes, this one ends in a padded
    // name.
    b.Begin("ENVTXLIT").I32(256).I32(32).I32s({0, 0, 0, 0, 0}).I32(1).Padded("light.tlt").End();
    b.Begin("TLTCONFG").I32(1).I32(128).I32(2).I32(4).I32s({5, 6, 7}).Padded("tlt").I32(1);
    b.I32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).End();
    b.Begin("CLRLOOKP").I32(1).I32s({0, 0, 0, 0, 0, 0, 7}).Padded("clut.dat").End();
}

void GameMode(ChunkBuilder& b) {
    b.Begin("GAMEMODE");
    b.Begin("GMODHEAD").I32(1).I32s({2, 3, 4}).I32(5).StringGroup({"day", "dusk", ""}).End();
    Palette(b, 2, 8);  // passed over
    Palette(b, 3, 0);
    b.Begin("CLRLOOKP").I32(1).I32s({0, 0, 0, 0, 0, 0, 0}).Padded("day.clu").End();
    b.Begin("RIFCHILD").I32(1).I32(2).I32(3).Padded("hnpc").I32(4).Padded("models").I32(2);
    // Two records follow the count of 2. This one has all twelve upper bits of its word set and 1
    // in the lower twenty; the next has 0 above and 7 below.
    b.I32(0x40).U32((0xFFFu << 20) | 1u).Padded("skin.bmp");
    b.I32(0).U32(7).Padded("face.bmp").End();
    b.Begin("RIFCHILD").I32(0).I32(0).I32(0).Padded("").I32(0).Padded("").I32(1);
    b.I32(0).U32(0).Padded("sky.bmp").End();
    b.Begin("SHBMPNAM").U32(1);
    BitmapEntry(b, 0x40, 0, "wall.bmp");
    b.StringGroup({"hnpc", "marine"}).I32(2).I32(3).I32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}).End();
    b.Begin("MATCHIMG").I32(0).I32(0).I32(0).I32(1).I32s({0, 0, 0});
    b.I32(2).I32s({0, 0, 0}).StringGroup({"other.bmp", "hnpc", ""});
    b.I32(2).I32s({0, 0, 0}).StringGroup({"skin.bmp", "hnpc", ""}).End();
    b.End();
}

void BitmapLists(ChunkBuilder& b) {
    // The count must equal the number of entries. Their indices are 0, 3 and 7, so an entry's
    // index is not its position in the list.
    b.Begin("BMPNAMES").U32(3);
    BitmapEntry(b, 0, 0, "floor.bmp");
    BitmapEntry(b, 0x800, 3, "unused.bmp");
    BitmapEntry(b, 0x40, 7, "glass");
    b.End();
    b.Begin("BMNAMVER").I32(2).End();
    b.Begin("BMNAMEXT").I32(2).I32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).End();
    b.Begin("BMPMD5ID").I32(0).I32(0).U32(0);
    Words(b, {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u});
    b.StringGroup({"floor.bmp", "", ""}).End();
    b.Begin("MATCHIMG").I32(0).I32(0).I32(1).I32(0).End();
}

void Enumerations(ChunkBuilder& b, int32_t version) {
    b.Begin("TSLENUMS");
    b.Begin("ENUMHEAD").I32(0).Fixed("enums", 16).I32(version).End();
    b.Begin("BMPENUMS").I32(1).I32(2).Padded("textures").I32(2);
    b.I32(0).I32(1).Padded("wall").I32(5).I32(6).Padded("").End();
    b.End();
    b.Begin("DUMMYOBJ");
    b.Begin("DUMOBJDT").I32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}).Padded("dummy").End();
    b.Begin("DUMOBJTX").Padded("a note").End();
    b.End();
}

void Lights(ChunkBuilder& b) {
    b.Begin("LIGHTSET");
    b.Begin("LTSETHDR").Fixed("NORMALLT", 8).I32(1).End();
    b.Begin("AMBIENCE").I32(40).End();
    // The two lights differ only in the first value after the leading zero, 0 or 1000, and in one
    // later word, where 0x50 adds bit 0x40 to 0x10.
    for (int i = 0; i < 2; ++i) {
        b.Begin("STDLIGHT").I32(0).I32s({1000 * i, 500, -200}).I32s({1, 2, 3, 4, 5, 6, 7, 8, 9});
        b.I32(200).I32(0).I32(4000).U32(0x00FF8040u).I32(0x20).I32(i == 0 ? 0x10 : 0x50).I32(0).I32(0).End();
    }
    b.End();
    b.Begin("LITSCALE").I32(1).I32(2).F32(0.5f).F32(1.5f).I32(3).F32(-2.0f).F32(0.25f).I32s({4, 5, 6}).Zeros(4).End();
    b.Begin("GLOGENDC").I32s({1, 10, 6, 1, 90, 0, 0}).End();
    b.Begin("KOVENVIR").I32(24).I32s({10, 20, 30, 0x5f, 12}).End();
}

void SpecialObjects(ChunkBuilder& b) {
    b.Begin("SPECLOBJ");
    b.Begin("KOVSTART").I32s({100, 0, -100}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}).I32(0).I32(0).End();
    b.Begin("KOVCABLE").I32s({5, 6, 7}).I32s({0x11, 0x22}).I32s({40, 50, 65536}).I32(0).I32s({0, 0, 0});
    b.Padded("cable").End();
    b.Begin("KOVDECAL").I32(2).I32(60);
    for (int d = 0; d < 2; ++d) {
        b.I32(d + 1);
        // Each value tells its own place: 31 is the fourth value of the second record.
        for (int c = 0; c < 12; ++c) b.I32(c * 10 + d);
        b.I32(0).I32(d == 0 ? 4 : -1);
    }
    b.End();
    // The four single bytes together fill 32 bits, so the name after them still starts on a
    // multiple of 4 within the payload.
    b.Begin("KOVGENER").I32s({0, 0, 500}).I32(1024).I32(0).U32((1u << 27) | (1u << 26)).U8(0).U8(0).U8(0).U8(0);
    b.Padded("gen1").End();
    b.Begin("KOVGENER").I32s({0, 0, 900}).I32(2048).I32(9).U32(0).U8(0).U8(0).U8(117).U8(47).Padded("gun1").End();
    b.Begin("KOVGENEX");
    // Repeats the name of the first KOVGENER above; change the two together.
    b.Begin("KOVGENNM").Padded("gen1").End();
    b.Begin("GENEXSET").I32(150).I32(10).U8(5).U8(0).U8(0).U8(0).I32(0).I32(0).I32(64);
    // The 64 just written is slot 0, so this loop adds the other 15 of 16 slots. Only slots 0 and
    // 3 are non-zero.
    for (int w = 1; w < 16; ++w) b.I32(w == 3 ? 2 : 0);
    b.End();
    b.End();
    b.Begin("PARGENER");
    // Three signed and one unsigned 16-bit field make 8 bytes, which keeps the 32-bit fields after
    // them aligned.
    b.Begin("PARGENDA").I32(0).I32(1).I16(25).I16(-50).I16(7).U16(0).I32(0).I32(0).I32s({0x33, 0x44});
    b.I32(1).I32(2).I32s({10, 20, 30}).F32(0).F32(0).F32(0).F32(1).Padded("sparks").End();
    b.End();
    b.Begin("Q4GENDAT").I32(1).I32(2).I32(2).I32s({3, 4}).End();
    b.Begin("KOVPATH2").Padded("patrol").I32(0).I32(2).I32(0).I32(3);
    for (int p = 0; p < 3; ++p) b.I32(p).I32s({0, 0, 0, 0, 0});
    b.End();
    b.Begin("CAMORIGN").I32s({1, 2, 3, 4, 5, 6}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}).End();
    b.End();
}

// With a count of 0 the RSPRITES chunk holds just its header chunk. The sprites are alike except
// that the first alone has SPREXTEN and that SPRITVER counts up from 1.
void Sprites(ChunkBuilder& b, int32_t version, int sprites) {
    b.Begin("RSPRITES");
    b.Begin("ASPRHEAD").I32(0).Fixed("sprites", 16).I32(version).End();
    for (int s = 0; s < sprites; ++s) {
        b.Begin("SPRIHEAD");
        b.Begin("SPRISIZE").F64(0).F64(250.5).F64(125.25).I32(300).I32(1).End();
        if (s == 0) b.Begin("SPREXTEN").F64(-100).F64(120).F64(-50).F64(80).I32(0).I32(0).End();
        b.Begin("SPRITVER").I32(s + 1).End();
        b.Begin("SPRBMPSC").I32(2).F32(1.5f).F32(2.0f).End();
        b.Begin("SPRBMPCE").I32(1).I32s({1, 2, 3, 4}).I32(9).End();
        b.Begin("RIFFNAME").Padded("sprites\\flame").End();
        b.Begin("BMPLSTST").U32(2);
        BitmapEntry(b, 0, 0, "flame0.bmp");
        BitmapEntry(b, 1 << 24, 1, "fx\\flame1.bmp");
        b.End();
        b.Begin("BMNAMEXT").I32(2).I32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).End();
        b.Begin("SPRITEPC");
        // No field states the number of records directly, but the second to fourth multiply to it:
        // 1 * 1 * 2 here and 2 * 1 * 1 in the next SPRACTIO, so both loops write two. Change the
        // loops along with these fields.
        b.Begin("SPRACTIO").I32(0).I32(1).I32(1).I32(2).I32(0).I32(100);
        // The last eight values are four pairs going round a 32 by 64 rectangle; the 16 and 32
        // before them are half its sides.
        for (int f = 0; f < 2; ++f) b.I32(f).I32(16).I32(32).I32s({0, 0, 32, 0, 32, 64, 0, 64});
        b.End();
        b.Begin("SPRACTIO").I32(2).I32(2).I32(1).I32(1).I32(1).I32(0);
        for (int d = 0; d < 2; ++d) b.I32(1).I32(8).I32(8).I32s({0, 0, 16, 0, 16, 16, 0, 16});
        b.End();
        b.End();
        b.Begin("SPRITESA").Begin("SPRACTIO").I32s({0, 0, 0, 0, 0, 0}).End().End();
        b.End();
    }
    b.End();
}

}  // namespace

std::vector<uint8_t> MakeLevelDataSampleImage(const LevelDataSampleOptions& options) {
    ChunkBuilder b;
    b.Begin("TSLENVDT");
    // The same version also goes into ENUMHEAD and ASPRHEAD, so the three headers agree.
    b.Begin("ENDTHEAD").I32(0).Fixed("sample", 16).I32(options.version).End();
    b.Begin("RIFFNAME").Padded("sample").End();
    ColourData(b);
    GameMode(b);
    BitmapLists(b);
    Enumerations(b, options.version);
    Lights(b);
    SpecialObjects(b);
    b.End();
    // TSLENVDT is closed by now, so this chunk and those after it are its siblings directly under
    // the file's root.
    b.Begin("RIFVERIN").I32(1).End();
    Sprites(b, options.version, options.sprites);
    // An object without a header, holding what lighting attaches to objects.
    b.Begin("TSOBJECT");
    b.Begin("SHPVTINT").Fixed("NORMALLT", 8).I32(0).I32(3);
    Words(b, {0x0000FFu, 0x00FF00u, 0x808080u});
    b.End();
    b.Begin("PLOBJLIT").I32(100).I32(0).I32(3000).U32(0x00FF0000u).U32(0x000000FFu).I32(0x10).I32(0);
    b.I32s({100, 200, 0, 400, 500}).I32(1).I32(7).I32(5).I32(2).I32s({8, 9}).End();
    b.End();
    // Stops with a fatal error if a helper left a chunk open.
    return b.FileImage();
}

}  // namespace kov::chunks
