/*
 * Holds one table with a row for each registered pair of chunk identifier and parent, grouped in
 * families with the function that registers them, and turns a row into a complete file image. A
 * row names the chain of enclosing chunks and a function that writes a small payload its class
 * accepts. CatalogueEntryFile opens the chain from the outside in, adds the chunks that some
 * parents need before they can be read, writes the payload and closes everything. The payloads
 * must be in exactly the form the classes write, since the tests compare the written bytes with
 * the ones built here.
 */
#include "tests/chunks/chunk_catalogue.h"

#include <string_view>

#include "chunks/bitmap_names.h"
#include "chunks/enumeration.h"
#include "chunks/environment.h"
#include "chunks/fragment.h"
#include "chunks/game_mode.h"
#include "chunks/generator.h"
#include "chunks/hierarchy.h"
#include "chunks/image_match.h"
#include "chunks/lighting.h"
#include "chunks/module.h"
#include "chunks/object.h"
#include "chunks/object_anim.h"
#include "chunks/palette.h"
#include "chunks/path.h"
#include "chunks/rif_file.h"
#include "chunks/shape.h"
#include "chunks/shape_anim.h"
#include "chunks/shape_aux.h"
#include "chunks/sound.h"
#include "chunks/sprite.h"
#include "chunks/start_position.h"
#include "chunks/strategy.h"
#include "chunks/subshape.h"
#include "chunks/texture_anim.h"
#include "tests/chunks/shape_test_support.h"
#include "tools/chunkkit/object_sample.h"

namespace kov::chunks::test {
namespace {

// Gives zero filling the same call form as the other payload helpers. The size must be the chunk's
// exact payload: for BMNAMEXT it is 52, the flags word and twelve ints.
void Zeros(ChunkBuilder& b, size_t n) {
    b.Zeros(n);
}
// Sixteen bytes of four different values. If a class wrote the components in another order than it
// read them, the bytes would differ; equal values would hide that.
void Quaternion(ChunkBuilder& b) {
    b.F32(0.25f).F32(-0.5f).F32(0.125f).F32(0.75f);
}
// Nine ints, 36 bytes, with no count in front. The rows for TSLSHAPE, SUBSHAPE and CONSHAPE share
// this payload, so a change here reaches all three.
void Polygons(ChunkBuilder& b) {
    b.I32s({5, 0, 0, 0x10002, 0, 1, 2, -1, -1});
}
// One list of two points: the 1 counts lists, the 2 counts the points in it, and each point takes
// two floats. The payload is 4 + 4 + 16 = 24 bytes; another point needs a 3 and two more floats.
void UVs(ChunkBuilder& b) {
    b.I32(1).I32(2).F32(0.5f).F32(1).F32(0).F32(0.25f);
}
// The count must equal the number of names. With their terminators the names take 6 + 7 = 13
// bytes, filled to 16.
void TextureNames(ChunkBuilder& b) {
    b.I32(2).StringGroup({"a.bmp", "bb.bmp"});
}
// Eleven words, 44 bytes. It serves both the SUBSHPHD row and the SUBSHAPE row, which needs this
// header as a child, so both must stay valid when it is changed.
void SubShapeHeaderPayload(ChunkBuilder& b) {
    b.I32(1).I32(2).I32(0).I32(0).F32(1.5f).I32s({1, -1, 2, -2, 3, -3});
}

// What a parent of the chain needs beside the entry to be read by its class.
void Companions(ChunkBuilder& b, std::string_view parent, std::string_view entry) {
    // The parameters are string_view so that == compares the text; with const char* it would
    // compare addresses. The entry itself is left out here because the caller writes it
    // afterwards, and it would otherwise be there twice.
    if (parent == "ANIMSEQU" && entry != "ANISEQDT") Leaf(b, "ANISEQDT", AnimDescription);
    if (parent == "ANIMFRAM") {
        // A frame needs all three of these children. For SHPRAWVT under ANIMSEQU and ANIMFRAM, the
        // first level adds ANISEQDT, this one adds ANIFRADT and SHPPNORM, and the entry then
        // supplies the missing SHPRAWVT.
        if (entry != "ANIFRADT") Leaf(b, "ANIFRADT", AnimDescription);
        if (entry != "SHPRAWVT") Leaf(b, "SHPRAWVT", TwoPoints);
        if (entry != "SHPPNORM") Leaf(b, "SHPPNORM", OneNormal);
    }
}

}  // namespace

// A row gives the identifier, the parent it is registered under (null for any parent), the chain
// of enclosing chunks from the outermost in, the payload function (null for an empty chunk) and,
// where false, that the pair cannot be reached in a file. Where a parent is named, the chain must
// end with it, or the file would test another pair. One identifier may have several rows, as
// SHPRAWVT has for three parents. A new row also changes the total of 158 that the catalogue test
// expects, and a new identifier its 146.
const std::vector<CatalogueFamily>& ChunkCatalogue() {
    // Built on the first call and kept until the program ends, so callers may hold references to
    // families and rows. The table must stay unchanged after that, as every caller shares it.
    static const std::vector<CatalogueFamily> families = {
        {"rif_file", RegisterRifFileChunkClasses,
         {
             {"RIFVERIN", nullptr, {}, [](ChunkBuilder& b) { b.I32(7); }},
             {"RIFFNAME", nullptr, {}, [](ChunkBuilder& b) { b.Padded("level01"); }},
         }},
        {"environment", RegisterEnvironmentChunkClasses,
         {
             {"TSLENVDT", nullptr, {}, [](ChunkBuilder& b) { b.Begin("ENDTHEAD").I32(0).Fixed("env", 16).I32(2).End(); }},
             {"ENDTHEAD", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32(4).Fixed("sixteen-chars-xx", 16).I32(9); }},
             {"ENVSDSCL", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.F64(2.5); }},
             {"ENVACOUS", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32(3).F32(0.75f).I32(-1); }},
             {"SOUNDDIR", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.Padded("sound\\level"); }},
             {"RANTEXID", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.Padded("hnpcmarine").I32(2).I32s({5, 6}).I32(1).I32(2); }},
             {"SPECLOBJ", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.Begin("KOVSTART").Zeros(56).End(); }},
         }},
        {"palette", RegisterPaletteChunkClasses,
         {
             {"ENVPALET", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32(1).I32(0).U8(1).U8(2).U8(3).Zeros(1); }},
             {"PRSETPAL", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).I32(0); }},
             {"SETPALST", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).Padded("").I32(0); }},
             {"ENVTXLIT", nullptr, {"TSLENVDT", "GAMEMODE"}, [](ChunkBuilder& b) { b.I32(1).I32(1).I32s({0, 0, 0, 0, 0}).I32(0).U8(9); }},
             {"TLTCONFG", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32(0).I32(256).I32s({0, 0, 0, 0, 0}).Padded("").I32(0); }},
             {"CLRLOOKP", nullptr, {"TSLENVDT", "GAMEMODE"}, [](ChunkBuilder& b) { b.I32(1).I32s({0, 0, 0, 0, 0, 0, 0}).Padded("clut"); }},
         }},
        {"game_mode", RegisterGameModeChunkClasses,
         {
             {"GAMEMODE", nullptr, {"TSLENVDT"}, nullptr},
             {"GMODHEAD", nullptr, {"TSLENVDT", "GAMEMODE"}, [](ChunkBuilder& b) { b.I32(0).I32s({0, 0, 0}).I32(0).StringGroup({"day", ""}); }},
             {"RIFCHILD", nullptr, {"TSLENVDT", "GAMEMODE"}, [](ChunkBuilder& b) { b.I32(0).I32(0).I32(0).Padded("r").I32(0).Padded("").I32(0); }},
         }},
        {"enumeration", RegisterEnumerationChunkClasses,
         {
             {"TSLENUMS", nullptr, {}, nullptr},
             {"ENUMHEAD", nullptr, {"TSLENUMS"}, [](ChunkBuilder& b) { b.I32(0).Fixed("enums", 16).I32(1); }},
             {"BMPENUMS", nullptr, {"TSLENUMS"}, [](ChunkBuilder& b) { b.I32(0).I32(0).Padded("").I32(0); }},
             {"DUMMYOBJ", nullptr, {}, nullptr},
             {"DUMOBJDT", nullptr, {"DUMMYOBJ"}, [](ChunkBuilder& b) { b.Zeros(52).Padded(""); }},
             {"DUMOBJTX", nullptr, {"DUMMYOBJ"}, [](ChunkBuilder& b) { b.Padded(""); }},
         }},
        {"bitmap_names", RegisterBitmapNameChunkClasses,
         {
             {"BMPNAMES", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.U32(0); }},
             {"BMPLSTST", nullptr, {"TSLSHAPE", "SHPEXTFL"}, [](ChunkBuilder& b) { b.U32(0); }},
             {"BMNAMVER", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32(1); }},
             {"BMNAMEXT", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { Zeros(b, 52); }},
             {"SHBMPNAM", nullptr, {"TSLENVDT", "GAMEMODE"}, [](ChunkBuilder& b) { b.U32(0).StringGroup({"", ""}).Zeros(56); }},
         }},
        {"image_match", RegisterImageMatchChunkClasses,
         {
             {"MATCHIMG", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0}); }},
             {"BMPMD5ID", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.Zeros(28).StringGroup({"a", "", ""}); }},
         }},
        {"shape", RegisterShapeGeometryChunkClasses,
         {
             {"TSLSHAPE", nullptr, {}, [](ChunkBuilder& b) { ShapeHeader(b, 2, 0, 0, {"crate"}, 4); }},
             {"SHPHEAD1", "TSLSHAPE", {"TSLSHAPE"}, [](ChunkBuilder& b) {
                 // The name fills its 16 bytes exactly and leaves no room for a terminator, so the
                 // class has to read it by length. A shorter name would not test that.
                 b.I32(0x1000).Fixed("exactly16chars!!", 16).I32(7).I32(0).I32(0).F32(2.0f);
                 // The 2 goes with the two names after it. They take 2 + 3 = 5 bytes with their
                 // terminators, filled to 8.
                 b.I32s({1, -1, 2, -2, 3, -3}).I32(3).I32(2).StringGroup({"a", "bc"});
             }},
             {"SHPRAWVT", "TSLSHAPE", {"TSLSHAPE"}, TwoPoints},
             {"SHPRAWVT", "SUBSHAPE", {"SUBSHAPE"}, TwoPoints},
             {"SHPRAWVT", "ANIMFRAM", {"ANIMSEQU", "ANIMFRAM"}, TwoPoints},
             {"SHPVNORM", "TSLSHAPE", {"TSLSHAPE"}, OneNormal},
             {"SHPVNORM", "SUBSHAPE", {"SUBSHAPE"}, OneNormal},
             {"SHPPNORM", "TSLSHAPE", {"TSLSHAPE"}, OneNormal},
             {"SHPPNORM", "SUBSHAPE", {"SUBSHAPE"}, OneNormal},
             {"SHPPNORM", "ANIMFRAM", {"ANIMSEQU", "ANIMFRAM"}, OneNormal},
             {"SHPPOLYS", "TSLSHAPE", {"TSLSHAPE"}, Polygons},
             {"SHPPOLYS", "SUBSHAPE", {"SUBSHAPE"}, Polygons},
             {"SHPPOLYS", "CONSHAPE", {"CONSHAPE"}, Polygons, false},
             {"SHPCENTR", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) {
                 b.I32s({1, 2, 3}).F32(0.0f);
             }},
             {"SHPUVCRD", "TSLSHAPE", {"TSLSHAPE"}, UVs},
             {"SHPUVCRD", "SUBSHAPE", {"SUBSHAPE"}, UVs},
             {"SHPUVCRD", "CONSHAPE", {"CONSHAPE"}, UVs, false},
             {"SHPTEXFN", "TSLSHAPE", {"TSLSHAPE"}, TextureNames},
             {"SHPTEXFN", "SUBSHAPE", {"SUBSHAPE"}, TextureNames},
         }},
        {"subshape", RegisterSubShapeChunkClasses,
         {
             {"SUBSHAPE", nullptr, {"TSLSHAPE", "SHPMORPH"}, [](ChunkBuilder& b) { Leaf(b, "SUBSHPHD", SubShapeHeaderPayload); }},
             {"SUBSHPHD", "SUBSHAPE", {"SUBSHAPE"}, SubShapeHeaderPayload},
             {"SHPMORPH", "TSLSHAPE", {"TSLSHAPE"}, [](ChunkBuilder& b) {
                 // The third int counts the records that follow. It is 0 here, so the chunk is its
                 // three leading ints, 12 bytes.
                 b.Begin("FRMMORPH").I32s({1, 65536, 0}).End();
             }},
             {"SHPMORPH", "SUBSHAPE", {"SUBSHAPE"}, [](ChunkBuilder& b) {
                 b.Begin("FRMMORPH").I32s({0, 0, 0}).End();
             }},
             {"FRMMORPH", "SHPMORPH", {"TSLSHAPE", "SHPMORPH"}, [](ChunkBuilder& b) {
                 // Here the count is 1, and one record of three ints follows (-1, -1, 9), for 24
                 // bytes in all. This is the row that exercises a record; the two SHPMORPH rows
                 // use an empty list.
                 b.I32s({1, 65536, 1, -1, -1, 9});
             }},
             {"SHPFNAME", nullptr, {"TSLSHAPE", "ASALTTEX", "SUBSHAPE"}, [](ChunkBuilder& b) { b.Padded("skin"); }},
         }},
        {"shape_aux", RegisterShapeAuxiliaryChunkClasses,
         {
             {"SHPMRGDT", "TSLSHAPE", {"TSLSHAPE"}, [](ChunkBuilder& b) {
                 b.I32s({1, 0, -1});
             }},
             {"SHPMRGDT", "SUBSHAPE", {"SUBSHAPE"}, [](ChunkBuilder& b) { b.I32s({-1}); }},
             {"SHPEXTFL", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) { b.Begin("RIFFNAME").Padded("other").End(); }},
             {"SHPEXTFN", nullptr, {"TSLSHAPE", "SHPEXTFL"}, [](ChunkBuilder& b) {
                 // Three ints and a name of 9 characters: with its terminator it is 10 bytes,
                 // filled to 12, so the payload is 24 bytes.
                 b.I32s({1, 2, 3}).Padded("other.rif");
             }},
             {"EXTOBJNM", nullptr, {"TSLSHAPE", "SHPEXTFL"}, [](ChunkBuilder& b) { b.I32(4).Padded("crate"); }},
             {"SHPPCINF", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) {
                 b.I32(3).I32(1).I32s({4, 5, 6});
             }},
             {"CONSTYPE", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) { b.I32(9); }},
             {"SHPPRPRO", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) { b.I32(1).U32(0xFFFF0000u).U32(42).I32(1).I32(7); }},
         }},
        {"shape_anim", RegisterShapeAnimationChunkClasses,
         {
             {"ANIMSEQU", nullptr, {}, [](ChunkBuilder& b) { Leaf(b, "ANISEQDT", AnimDescription); }},
             {"ANIMFRAM", "ANIMSEQU", {"ANIMSEQU"}, [](ChunkBuilder& b) {
                 // These three are written by hand because Companions is not called for an entry
                 // that has its own payload. ANISEQDT is not needed here: it belongs to the
                 // enclosing ANIMSEQU, for which Companions is called.
                 Leaf(b, "ANIFRADT", AnimDescription);
                 Leaf(b, "SHPRAWVT", TwoPoints);
                 Leaf(b, "SHPPNORM", OneNormal);
             }},
             {"ANISEQDT", "ANIMSEQU", {"ANIMSEQU"}, AnimDescription},
             {"ANIFRADT", "ANIMFRAM", {"ANIMSEQU", "ANIMFRAM"}, AnimDescription},
             {"ASALTTEX", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) { b.Begin("SUBSHAPE").End(); }},
             {"PNOTINBB", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) {
                 b.I32s({3, 0, 0});
             }},
             {"ANSHCEN2", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) {
                 b.I32s({1, 2, 3, 4, 5});
             }},
         }},
        {"fragment", RegisterFragmentChunkClasses,
         {
             {"SHPFRAGS", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) { b.Begin("SUBSHAPE").End(); }},
             {"FRAGDATA", nullptr, {"TSLSHAPE", "SHPFRAGS", "SUBSHAPE"}, [](ChunkBuilder& b) {
                 b.I32s({2, 0, 0, 0});
             }},
             {"FRAGLOCN", nullptr, {"TSLSHAPE", "SHPFRAGS", "SUBSHAPE"}, [](ChunkBuilder& b) {
                 b.I32s({1, 2, 3, 0, 0, 0, 0});
             }},
             {"SHPFRGTP", nullptr, {"TSLSHAPE", "SHPFRAGS"}, [](ChunkBuilder& b) { b.Padded("glass").I32(1).I32(2); }},
             {"FRAGTYPE", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) {
                 // The FRAGTYPE row only needs one readable child. The child's own row below uses
                 // the same layout with nonzero ints, so a change to the layout must be made in
                 // both.
                 b.Begin("FRGTYPDC").Padded("glass").I32s({0, 0, 0}).End();
             }},
             {"FRGTYPDC", nullptr, {"TSLENVDT", "FRAGTYPE"}, [](ChunkBuilder& b) {
                 b.Padded("glass").I32s({1, 2, 3});
             }},
             {"FRGTYPSC", nullptr, {"TSLENVDT", "FRAGTYPE"}, [](ChunkBuilder& b) {
                 b.Padded("shard").I32(3).I32s({1, 2, 3, 4, 5, 6});
             }},
             {"FRGSOUND", nullptr, {"TSLENVDT", "FRAGTYPE"}, [](ChunkBuilder& b) {
                 b.I32s({1, 2, 3, 4, 5}).Padded("smash");
             }},
         }},
        {"texture_anim", RegisterTextureAnimationChunkClasses,
         {
             {"TEXTANIM", nullptr, {"TSLSHAPE"}, [](ChunkBuilder& b) {
                 b.I32(1).I32s({0, 0, 1, 3, 0, 0}).I32s({65536, 0, 1, 0, 0, 4, 1, 2, 3, 4, 5, 6});
             }},
         }},
        {"object_anim", RegisterObjectAnimChunkClasses,
         {
             {"OBASEQFR", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}, [](ChunkBuilder& b) {
                 Quaternion(b);
                 // 0x85000010 has its top bit set and does not fit a signed 32-bit int, so it is
                 // written with U32 to keep the bits as they are.
                 b.I32s({1, 2, 3, 32768, 1}).U32(0x85000010u).I32(1).I32(99);
             }},
             {"OBASEQHD", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}, [](ChunkBuilder& b) {
                 b.I32s({0, 3, 2, 2, 11, 12}).Padded("run");
             }},
             {"OBANSEQS", nullptr, {"OBJCHIER"}, [](ChunkBuilder& b) { b.Begin("OBANSEQC").Begin("OBASEQTM").I32(5).End().End(); }},
             {"OBASEQTM", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}, [](ChunkBuilder& b) { b.I32(1000); }},
             {"OBASEQSP", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}, [](ChunkBuilder& b) {
                 b.I32s({1, 2, 3});
             }},
             {"OBASEQFL", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}, [](ChunkBuilder& b) { b.I32(6); }},
             {"OBANALLS", nullptr, {"OBJCHIER"}, [](ChunkBuilder& b) {
                 b.I32(1).I32s({1, 2, 0, 700});
                 Quaternion(b);
                 // The top bit is set again, so U32. The whole payload is 4 + 16 + 16 + 16 + 4 =
                 // 56 bytes.
                 b.I32s({4, 5, 6, 0}).U32(0x80000000u);
             }},
             {"OBANSEQC", nullptr, {"OBJCHIER", "OBANSEQS"}, [](ChunkBuilder& b) { b.Begin("OBASEQFL").I32(1).End(); }},
         }},
        {"sprite", RegisterSpriteChunkClasses,
         {
             {"RSPRITES", nullptr, {}, nullptr},
             {"ASPRHEAD", nullptr, {"RSPRITES"}, [](ChunkBuilder& b) { b.I32(0).Fixed("sprites", 16).I32(1); }},
             {"SPRACTIO", nullptr, {"RSPRITES", "SPRIHEAD", "SPRITEPC"}, [](ChunkBuilder& b) { b.I32s({0, 1, 1, 1, 0, 0}).Zeros(44); }},
             {"SPRIHEAD", nullptr, {"RSPRITES"}, nullptr},
             {"SPRITEPC", "SPRIHEAD", {"RSPRITES", "SPRIHEAD"}, nullptr},
             {"SPRITESA", "SPRIHEAD", {"RSPRITES", "SPRIHEAD"}, nullptr},
             {"SPRITEPS", "SPRIHEAD", {"RSPRITES", "SPRIHEAD"}, nullptr},
             {"SPRISIZE", nullptr, {"RSPRITES", "SPRIHEAD"}, [](ChunkBuilder& b) { b.F64(0).F64(1).F64(1).I32(1).I32(0); }},
             {"SPRITVER", nullptr, {"RSPRITES", "SPRIHEAD"}, [](ChunkBuilder& b) { b.I32(1); }},
             {"SPRBMPSC", nullptr, {"RSPRITES", "SPRIHEAD"}, [](ChunkBuilder& b) { b.I32(1).F32(1); }},
             {"SPRBMPCE", nullptr, {"RSPRITES", "SPRIHEAD"}, [](ChunkBuilder& b) { b.I32(0).I32(0); }},
             {"SPREXTEN", nullptr, {"RSPRITES", "SPRIHEAD"}, [](ChunkBuilder& b) { Zeros(b, 40); }},
         }},
        {"sound", RegisterSoundChunkClasses,
         {
             {"SOUNDOB2", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) {
                 // Ten words make 40 bytes. The two names are only terminated, not filled one by
                 // one: 6 + 7 = 13 bytes. The three zero bytes then bring the payload to 56, a
                 // multiple of 4. A name of another length needs another number of zeros.
                 b.I32s({1, 2, 3})
                 .U32(10)
                 .U32(20)
                 .I32s({30, 40, 1, 0, 0})
                 .Terminated("abcde")
                 .Terminated("fghijk")
                 .Zeros(3);
             }},
             {"SOUNDEXD", nullptr, {}, [](ChunkBuilder& b) { b.Begin("SOUNDNAM").Padded("x").End(); }},
             {"SOUNDNAM", nullptr, {"SOUNDEXD"}, [](ChunkBuilder& b) { b.Padded("sound_name"); }},
             {"INDSOUND", nullptr, {}, [](ChunkBuilder& b) {
                 b.I32(3).Padded("bang").I32s({1, 2, 3, 4, 5}).I32(1).I32(6);
             }},
         }},
        {"object", RegisterObjectChunkClasses,
         {
             {"TSOBJECT", nullptr, {}, [](ChunkBuilder& b) { b.Begin("OBJHEAD1").U32(0x400).Fixed("o", 16).Zeros(40).Padded("o").End(); }},
             {"OBJHEAD1", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) {
                 // The name again fills its 16 bytes with no terminator. The TSOBJECT row above
                 // writes this header with 40 zero bytes for the fields between the two names:
                 // three ints, a quaternion and three ints, 12 + 16 + 12.
                 b.U32(0x8c01).Fixed("exactly16chars!!", 16).I32s({1, -2, 3});
                 Quaternion(b);
                 // The second name has 15 characters, so its terminator makes 16 bytes and no fill
                 // is needed. It is independent of the fixed name above, which is cut off at 16.
                 b.I32(4).I32(5).I32(6).Padded("a_placed_object");
             }},
             {"OBINTDT", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) { b.Begin("RIFVERIN").I32(1).End(); }},
             {"OBJNOTES", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) {
                 // The text has no terminator and is followed by bytes that are not text. There is
                 // no count either, so the class must take the length from the chunk and keep all
                 // 8 bytes.
                 b.Bytes(Bytes{'n', 'o', 't', 'e', 1, 2, 3, 4});
             }},
             {"OBJPRJDT", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) { b.Begin("STRATEGY").Fixed("s", 20).Fixed("t", 100).I32(1).End(); }},
             {"MAPBLOCK", nullptr, {"TSOBJECT", "OBJPRJDT"}, [](ChunkBuilder& b) {
                 // Twenty characters fill the first field with no terminator, while the second is
                 // padded from 6 to 100.
                 b.Fixed("twenty-characters-xx", 20).Fixed("second", 100);
                 // Writes 21 ints, from -7 for v = 0 through -6 and -3 up to 393 for v = 20. No
                 // two are equal, so a swapped pair shows in the written bytes. The payload is 20
                 // + 100 + 84 = 204 bytes.
                 for (int v = 0; v < 21; ++v) b.I32(v * v - 7);
             }},
             {"STRATEGY", nullptr, {"TSOBJECT", "OBJPRJDT"}, [](ChunkBuilder& b) { b.Fixed("first", 20).Fixed("second", 100).I32(-3); }},
             {"ALTLOCAT", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) {
                 b.I32(2).I32(9).I32(1).I32s({10, 20, 30});
                 Quaternion(b);
                 b.I32(-1).I32(-2);
             }},
             {"OBJTRAK2", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) {
                 b.I32(1);
                 Quaternion(b);
                 // The two quaternions are equal, so this row would not show them being swapped;
                 // the nine ints after them all differ.
                 Quaternion(b);
                 b.I32s({1, 2, 3, 4, 5, 6, 7, 8, 9}).I32(65536).I32(3);
                 // Another value with its top bit set, which has to be written unsigned.
                 b.U32(0x80000005u).I32(12);
             }},
             {"TRAKSOUN", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) {
                 // Eight characters are a multiple of 4 already, but the terminator makes 9, so
                 // the name takes 12 bytes. With the six ints the payload is 36 bytes.
                 b.I32s({100, 900, 127, 0, 1, 2}).Padded("door_end");
             }},
         }},
        {"strategy", RegisterStrategyChunkClasses,
         {
             {"KOVSTRAT", nullptr, {"TSOBJECT", "OBJPRJDT"}, [](ChunkBuilder& b) {
                 b.I32(1).I32(2);
                 // The block comes from a shared helper, called with 52 here and with 51 in the
                 // KOVEXSTR row after five leading ints instead of two. A change in the helper
                 // reaches both rows.
                 AppendSampleStrategyBlock(b, 52);
             }},
             {"KOVEXSTR", nullptr, {"TSOBJECT", "OBJPRJDT"}, [](ChunkBuilder& b) {
                 b.I32s({1, 2, 3, 4, 5});
                 AppendSampleStrategyBlock(b, 51);
             }},
             {"VIOBJECT", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) {
                 b.Begin("VOBJPROP").I32s({0, 0, 0, 0}).Padded("v").I32s({1, 2, 0, 0}).End();
             }},
             {"VOBJPROP", nullptr, {"TSLENVDT", "SPECLOBJ", "VIOBJECT"}, [](ChunkBuilder& b) {
                 // Four ints, the name (5 bytes filled to 8) and four more ints, 40 bytes. The
                 // VIOBJECT row above writes the same layout for its child, with a shorter name.
                 b.I32s({1, 2, 3, 4}).Padded("hook").I32s({5, 6, 7, 8});
             }},
         }},
        {"module", RegisterModuleChunkClasses,
         {
             {"MODULEDT", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) { b.Begin("MODFLAGS").I32(1).I32(2).End(); }},
             {"VMDARRAY", nullptr, {"TSOBJECT", "MODULEDT"}, [](ChunkBuilder& b) {
                 // The 2 counts records of four ints: {4, 0, 1, 2} and {5, 1, 0, 3}. The count and
                 // the ints must be changed together, four ints for each record.
                 b.I32(2).I32s({4, 0, 1, 2, 5, 1, 0, 3});
             }},
             {"ADJMDLEP", nullptr, {"TSOBJECT", "MODULEDT"}, [](ChunkBuilder& b) {
                 // One record of five ints after its count.
                 b.I32(1).I32s({3, 0x8, 10, 20, 30});
             }},
             {"MODFLAGS", nullptr, {"TSOBJECT", "MODULEDT"}, [](ChunkBuilder& b) { b.I32(0x40).I32(7); }},
             {"MODZONE", nullptr, {"TSOBJECT", "MODULEDT"}, [](ChunkBuilder& b) { b.I32(1).I32(-1); }},
             {"MODACOUS", nullptr, {"TSOBJECT", "MODULEDT"}, [](ChunkBuilder& b) { b.I32(3).F32(0.5f).I32(8); }},
             {"WAYPOINT", nullptr, {"TSOBJECT", "MODULEDT"}, [](ChunkBuilder& b) {
                 // Two waypoints follow, of different lengths, so the second is read properly only
                 // if the first was used up to its last byte.
                 b.I32(2);
                 // Nine ints and two words are followed by two counted lists. The first has one
                 // item of two ints (7, 8); the second has one item made of a filled name, "x",
                 // and an int, 2.
                 b.I32s({0, 0, 0, 1, 1, 1, 0, 0, 0})
                 .I32(0x1)
                 .I32(5)
                 .I32(1)
                 .I32s({7, 8})
                 .I32(1)
                 .Padded("x")
                 .I32(2);
                 // The second waypoint ends with two zero counts, so both of its lists are empty
                 // and nothing follows them.
                 b.I32s({1, 1, 1, 2, 2, 2, 1, 1, 1}).I32(0x40000002).I32(6).I32(0).I32(0);
             }},
             {"AIMODMAS", nullptr, {"TSOBJECT", "MODULEDT"}, [](ChunkBuilder&) {}},
             {"AIMODSLA", nullptr, {"TSOBJECT", "MODULEDT"}, [](ChunkBuilder& b) { b.I32(3); }},
         }},
        {"hierarchy", RegisterHierarchyChunkClasses,
         {
             {"OBJCHIER", nullptr, {}, [](ChunkBuilder& b) { b.Begin("OBHIERNM").Padded("model").End(); }},
             {"OBJHIERD", nullptr, {"OBJCHIER"}, [](ChunkBuilder& b) {
                 b.I32(2).I32s({1, 2}).Padded("section");
             }},
             {"OBHIERNM", nullptr, {"OBJCHIER"}, [](ChunkBuilder& b) { b.Padded("hierarchy"); }},
             {"OBHALTSH", nullptr, {}, [](ChunkBuilder& b) {
                 // The first 1 is followed by a pair of names. Each is filled on its own: "arm"
                 // takes 4 bytes and "arm2", with its terminator, 8.
                 b.I32(4).Padded("set").I32(1).Padded("arm").Padded("arm2").I32(1).I32s({2, 3, 4});
             }},
             {"HSETCOLL", nullptr, {}, [](ChunkBuilder& b) {
                 // Two counted lists end the payload: 2 with the ints 4 and 5, then 1 with the
                 // single int -1.
                 b.I32(0).Padded("coll").I32(2).I32s({4, 5}).I32(1).I32(-1);
             }},
             {"HIDEGDIS", nullptr, {}, [](ChunkBuilder& b) {
                 // The 3 is the number of ints after it.
                 b.I32(3).I32s({100, 200, 300});
             }},
             {"HIERBBOX", nullptr, {"OBJCHIER"}, [](ChunkBuilder& b) {
                 b.I32s({-1, -2, -3, 4, 5, 6});
             }},
             {"PLACHIER", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) {
                 // The child is in its shortest form, seven ints with both of its counts 0; its
                 // own row below fills both lists.
                 b.Begin("PLHISEQU").I32s({0, 1, 2, 500, 2, 0, 0}).End();
             }},
             {"PLACHIDT", nullptr, {"TSLENVDT", "SPECLOBJ", "PLACHIER"}, [](ChunkBuilder& b) {
                 // "placed" with its terminator is 7 bytes, filled to 8. The payload ends with a
                 // count of 1 and its one int, 77.
                 b.Padded("placed").I32(2).I32s({1, 2, 3});
                 Quaternion(b);
                 b.I32s({9, 8}).I32(1).I32(77);
             }},
             {"PLHISEQU", nullptr, {"TSLENVDT", "SPECLOBJ", "PLACHIER"}, [](ChunkBuilder& b) {
                 // Five ints come first. Then a count of 1 has one record of three ints (4, 5, 6),
                 // and a count of 2 has two single ints (8, 9): 5 + 1 + 3 + 1 + 2 = 12 ints. The
                 // two lists differ in record size, so mixing them up would lose the place.
                 b.I32s({1, 2, 3, 1500, 7, 1, 4, 5, 6, 2, 8, 9});
             }},
         }},
        {"lighting", RegisterLightingChunkClasses,
         {
             {"LIGHTSET", nullptr, {"TSLENVDT"}, nullptr},
             {"LTSETHDR", nullptr, {"TSLENVDT", "LIGHTSET"}, [](ChunkBuilder& b) { b.Fixed("NORMALLT", 8).I32(0); }},
             {"STDLIGHT", nullptr, {"TSLENVDT", "LIGHTSET"}, [](ChunkBuilder& b) { Zeros(b, 84); }},
             {"SHPVTINT", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) { b.Fixed("NORMALLT", 8).I32(0).I32(0); }},
             {"AMBIENCE", nullptr, {"TSLENVDT", "LIGHTSET"}, [](ChunkBuilder& b) { b.I32(10); }},
             {"LITSCALE", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { Zeros(b, 44); }},
             {"PLOBJLIT", nullptr, {"TSOBJECT"}, [](ChunkBuilder& b) { Zeros(b, 64); }},
         }},
        {"generator", RegisterGeneratorChunkClasses,
         {
             {"KOVGENER", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) { b.Zeros(28).Padded("gen"); }},
             {"KOVGENEX", nullptr, {"TSLENVDT", "SPECLOBJ"}, nullptr},
             {"KOVGENNM", nullptr, {"TSLENVDT", "SPECLOBJ", "KOVGENEX"}, [](ChunkBuilder& b) { b.Padded("gen"); }},
             {"GENEXSET", nullptr, {"TSLENVDT", "SPECLOBJ", "KOVGENEX"}, [](ChunkBuilder& b) { b.Zeros(20).I32(64).Zeros(60); }},
             {"GLOGENDC", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32s({0, 25, 4, 2, 60, 0, 0}); }},
         }},
        {"start_position", RegisterStartPositionChunkClasses,
         {
             {"KOVSTART", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) { b.I32s({0, 0, 0}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}).I32(0).I32(0); }},
             {"KOVCABLE", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) { b.Zeros(48).Padded(""); }},
             {"KOVENVIR", nullptr, {"TSLENVDT"}, [](ChunkBuilder& b) { b.I32s({24, 200, 200, 200, 0x17, 30}); }},
             {"KOVDECAL", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) { b.I32(0).I32(60); }},
             {"PARGENER", nullptr, {"TSLENVDT", "SPECLOBJ"}, nullptr},
             {"PARGENDA", nullptr, {"TSLENVDT", "SPECLOBJ", "PARGENER"}, [](ChunkBuilder& b) { b.Zeros(68).Padded("sparks"); }},
             {"Q4GENDAT", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) { b.I32(0).I32(0).I32(0); }},
         }},
        {"path", RegisterPathChunkClasses,
         {
             {"KOVPATH2", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) { b.Padded("path").I32(0).I32(0).I32(0).I32(0); }},
             {"CAMORIGN", nullptr, {"TSLENVDT", "SPECLOBJ"}, [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0, 0}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}); }},
         }},
    };
    return families;
}

// Labels a row in test output, as in "SHPRAWVT under SUBSHAPE". The parent is tested first because
// adding a null pointer to a std::string is undefined.
std::string Describe(const CatalogueEntry& entry) {
    return std::string(entry.identifier) + " under " + (entry.parent ? entry.parent : "any parent");
}

// Builds the file in which a row's chunk stands under its chain. For SHPRAWVT under ANIMFRAM that
// is ANIMSEQU holding ANISEQDT and ANIMFRAM, with ANIMFRAM holding ANIFRADT, SHPPNORM and last the
// SHPRAWVT itself.
std::vector<uint8_t> CatalogueEntryFile(const CatalogueEntry& entry) {
    ChunkBuilder b;
    // No chunk is closed in this loop, so each one opens inside the one before it.
    for (const char* id : entry.within) {
        b.Begin(id);
        // Gets the row's own identifier at each level, not the next one in the chain, and so
        // leaves out a companion only where the row supplies it.
        Companions(b, id, entry.identifier);
    }
    b.Begin(entry.identifier);
    if (entry.payload) {
        entry.payload(b);
    } else {
        // The empty name matches no companion, so none would be left out. No row with a null
        // payload is an ANIMSEQU or ANIMFRAM at present, so this writes nothing and the chunk
        // stays empty.
        Companions(b, entry.identifier, "");
    }
    b.End();
    // One End for each Begin of the chain, after the one that closed the entry. All chunks must be
    // closed before the image is taken.
    for (size_t i = 0; i < entry.within.size(); ++i) b.End();
    return b.FileImage();
}

}  // namespace kov::chunks::test
