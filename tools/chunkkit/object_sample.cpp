/*
 * Builds a level image by writing nested chunks through one ChunkBuilder that is handed to each
 * helper by reference. Environment data comes first, then modules, one placed object per strategy
 * type, extra placed objects and last a model hierarchy. A running index numbers modules and
 * placed objects alike and also decides some of their optional chunks. Helpers that open chunks
 * close them again, so the next one starts at its caller's level. Only object positions are drawn
 * from the seeded numbers, so the order of the objects fixes which position each gets; everything
 * else is constant or follows from options, type and index.
 */
#include "tools/chunkkit/object_sample.h"

#include <cstdio>
#include <string>

#include "tools/chunkkit/sample_numbers.h"

namespace kov::chunks {
namespace {

// Bit 31 of a flags word, ORed with the word's other bits: with 0x4 it is written as 0x80000004.
constexpr uint32_t kCurrentForm = 0x80000000u;

// The order is part of the image: an entry's position sets its object's index, and through it the
// drawn position and optional chunks. Inserting in the middle therefore changes the objects after
// it. 99 is the one value that reaches the default branch of AppendSampleStrategyBlock.
const int32_t kSampleTypes[] = {50,   51,   52,   53,   54,   59,   61,   62,   63,   64,   66,   67,   68,
                                69,   70,   72,   73,   75,   76,   77,   78,   79,   80,   1000, 1001, 1002,
                                1003, 2000, 2001, 2002, 2003, 2005, 2006, 2007, 99};

// Consecutive values make a skipped or swapped field show up: count 3 from 7 writes 7, 8, 9.
void Ints(ChunkBuilder& b, int count, int32_t first) {
    for (int i = 0; i < count; ++i) b.I32(first + i);
}

// Two words that differ per seed; seed 1 gives 0x01020301 and 0x00a0b0c1. Seeds up to 63 change
// only the low byte of each word.
void Name(ChunkBuilder& b, int32_t seed) {
    b.I32(0x01020300 + seed).I32(0x00a0b0c0 + seed);
}

// Two sequences, then two closing words. The third word of a sequence counts groups of four: 1 is
// followed by four values, 2 by eight. Changing a count means changing its list too.
void Sequences(ChunkBuilder& b) {
    b.I32(2);
    b.I32(3).I32(-1).I32(1).I32s({1, 2, 3, 4});
    b.I32(31).I32(5).I32(2).I32s({5, 6, 7, 8, 9, 10, 11, 12});
    b.I32(70).I32(71);
}

// A table of two entries and then one of a single entry, each entry being a name pair and a word.
// Types 66 and 68 share this body, and 68 appends eight more words.
void MultiSwitch(ChunkBuilder& b) {
    b.I32(0x11).I32s({1, 2, 3});
    b.I32(2);
    Name(b, 1);
    b.I32(0);
    Name(b, 2);
    b.I32(1);
    b.I32(1);
    Name(b, 3);
    b.I32(0).U32(kCurrentForm | 0x4);
}

// Writes the name twice: cut to 16 characters in the fixed field, and in full at the end.
// "object30_type2000" has 17 characters, so its short form is "object30_type200".
void Header(ChunkBuilder& b, const char* name, uint32_t flags, int32_t index, int32_t version, SampleNumbers& n) {
    char shortName[17];
    std::snprintf(shortName, sizeof shortName, "%.16s", name);
    b.Begin("OBJHEAD1").U32(flags).Fixed(shortName, 16);
    // An object's only draws, taken left to right because chained calls are evaluated in that
    // order. One more draw here would move every later object.
    b.I32(n.Between(-40000, 40000)).I32(n.Between(-4000, 0)).I32(n.Between(-40000, 40000));
    // Unit length, as a rotation quaternion needs: 0.25 + 0.75 = 1.
    b.F32(0).F32(0.5f).F32(0).F32(0.8660254f);
    b.I32(index).I32(version).I32(-1).Padded(name).End();
}

void ProjectData(ChunkBuilder& b, int32_t type) {
    b.Begin("OBJPRJDT");
    b.Begin("MAPBLOCK").Fixed("mapblock", 20).Fixed("a map block with a longer name", 100);
    // Writes 6, then 3, 6, 9 and so on up to 60.
    for (int v = 0; v < 21; ++v) b.I32(v == 0 ? 6 : v * 3);
    b.End();
    b.Begin("STRATEGY").Fixed("strategy", 20).Fixed("", 100).I32(4).End();
    b.Begin("KOVSTRAT").I32(1).I32(2);
    AppendSampleStrategyBlock(b, type);
    b.End();
    b.End();
}

// Relies on modules being numbered from 0 before anything else takes an index, since its tables
// refer to modules by that number.
void Module(ChunkBuilder& b, int index, const ObjectSampleOptions& options, SampleNumbers& n) {
    char name[32];
    std::snprintf(name, sizeof name, "module%d", index);
    b.Begin("TSOBJECT");
    Header(b, name, 0x8000 | 0x1, index, options.headerVersion, n);
    b.Begin("OBJNOTES").Bytes(std::vector<uint8_t>{'n', 'o', 't', 'e', 's', 0, 0, 0}).End();
    b.Begin("OBINTDT").Begin("RIFVERIN").I32(index).End().End();
    ProjectData(b, 50);
    b.Begin("MODULEDT");
    b.Begin("VMDARRAY").I32(options.modules);
    // One entry of four words per module, with 0 as second word in the module's own entry. Module
    // 1 of 3 writes (0, 1, 0, 0), (1, 0, 1, -1), (2, 3, 0, -2).
    for (int m = 0; m < options.modules; ++m) b.I32(m).I32(m == index ? 0 : m + 1).I32(m & 1).I32(-m);
    b.End();
    b.Begin("ADJMDLEP").I32(2);
    // The remainder keeps both neighbours within the existing modules: module 2 of 3 names 0 and
    // 1. With two modules the second neighbour is the module itself. The divisor can't be 0,
    // because without modules this function isn't called.
    b.I32((index + 1) % options.modules).I32(0x8).I32s({100, 200, 300});
    b.I32((index + 2) % options.modules).I32(0x2).I32s({-100, -200, -300});
    b.End();
    b.Begin("MODFLAGS").I32(0x40 + index).I32(9).End();
    b.Begin("MODZONE").I32(index).I32(-index).End();
    b.Begin("MODACOUS").I32(index - 1).F32(index == 2 ? 1.5f : 0.25f).I32(0).End();
    // Three waypoints; the second list starts at the third.
    b.Begin("WAYPOINT").I32(3);
    for (int w = 0; w < 3; ++w) {
        b.I32s({-10 * w, -10, -10, 10 * w, 10, 10, 5 * w, 0, 0});
        // Bit 0x40000000 on the third waypoint marks the start of the second list.
        b.I32(w == 2 ? 0x40000001 : 0x1).I32(w);
        // The link count grows with w, so the record has no fixed size and the samples cover none,
        // one and two links.
        b.I32(w);  // w links
        for (int l = 0; l < w; ++l) b.I32(l).I32(-l);
        b.I32(1).Padded(w == 1 ? "door" : "step").I32(w * 7);
    }
    b.End();
    // The first module gets an empty chunk; the others write 0, which is the first module's index.
    if (index == 0) {
        b.Begin("AIMODMAS").End();
    } else {
        b.Begin("AIMODSLA").I32(0).End();
    }
    b.End();
    b.End();
}

// The type selects the strategy block, the tracks and the extra strategy chunk, while the index
// selects a header flag and the alternate locations. Changing the number of modules by one thus
// moves the alternate locations to the other half of the types: with three modules type 51 has
// index 4 and gets them, type 50 has index 3 and doesn't.
void PlacedObject(ChunkBuilder& b, int index, int32_t type, const ObjectSampleOptions& options, SampleNumbers& n) {
    char name[48];
    std::snprintf(name, sizeof name, "object%d_type%d", index, static_cast<int>(type));
    b.Begin("TSOBJECT");
    Header(b, name, 0x400 | 0x800 | 0x1000 | 0x2000 | 0x8000 | (index % 3 == 0 ? 0x200000u : 0u), index,
           options.headerVersion, n);
    ProjectData(b, type);
    if (type == 72 || type == 80) {
        b.Begin("OBJTRAK2").I32(2);
        for (int p = 0; p < 2; ++p) {
            b.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0.7071068f).F32(0).F32(0.7071068f);
            b.I32s({0, 0, 0, 0, -500 * (p + 1), 0, 10, 20, 30}).I32(65536 * (p + 1)).I32(0);
        }
        b.U32(kCurrentForm | 0x3).I32(0).End();
        // The two track sounds differ in their last two words, 1, 0 against 0, 1, besides the
        // name.
        b.Begin("TRAKSOUN").I32s({1000, 5000, 100, 0, 1, 0}).Padded("lift_loop").End();
        b.Begin("TRAKSOUN").I32s({1000, 5000, 100, 0, 0, 1}).Padded("lift_start").End();
    }
    if (index % 2 == 0) {
        // The last word, 2, counts the locations written by the loop below.
        b.Begin("ALTLOCAT").I32(1).I32(0).I32(2);
        for (int l = 0; l < 2; ++l) b.I32s({l * 100, 0, l * 200}).F32(0).F32(0).F32(0).F32(1).I32(0).I32(0);
        b.End();
    }
    // These types carry their block a second time, after five leading words instead of the two in
    // "KOVSTRAT".
    if (type >= 50 && type <= 54) {
        b.Begin("KOVEXSTR").I32s({1, 2, 3, 4, 5});
        AppendSampleStrategyBlock(b, type);
        b.End();
    }
    b.End();
}

// A placed sound's names and the zeros after them: 4 x floor(n / 4) + 4 bytes in all, n being 53 plus
// both lengths with a sound name, 54 plus the object name's without.
void SoundNames(ChunkBuilder& b, const std::string& object, const std::string& sound) {
    // The caller must have written exactly the ten words (40 bytes) of "SOUNDOB2" and left the
    // chunk open. "drip1" and "water_drip" give n = 68 and 72 bytes in all; 12 of them are not
    // payload, which leaves 60, and 40 + 6 + 11 = 57 are written, so 3 zeros follow. "silent"
    // without a sound gives n = 60, 64 in all and 4 zeros. More fixed words would make the
    // unsigned subtraction wrap.
    const size_t n = sound.empty() ? 54 + object.size() : 53 + object.size() + sound.size();
    b.Terminated(object).Terminated(sound);
    b.Zeros(4 * (n / 4) + 4 - 12 - b.PayloadSize());
}

void SpecialObjects(ChunkBuilder& b) {
    b.Begin("SPECLOBJ");
    b.Begin("VIOBJECT");
    b.Begin("KOVSTRAT").I32(0).I32(0);
    AppendSampleStrategyBlock(b, 70);
    b.End();
    b.Begin("VOBJPROP").I32s({1, 2, 3, 4}).Padded("objective1");
    Name(b, 40);
    b.I32(5).I32(6).End();
    b.End();
    b.Begin("VIOBJECT");
    b.Begin("KOVSTRAT").I32(0).I32(0);
    AppendSampleStrategyBlock(b, 52);
    b.End();
    b.Begin("VOBJPROP").I32s({0, 0, 0, 0}).Padded("switch");
    Name(b, 41);
    b.I32(0).I32(0).End();
    b.End();
    b.Begin("SOUNDOB2").I32s({100, -50, 2000}).U32(500).U32(8000).I32(90).I32(0).I32(0x2).I32(0).I32(0);
    SoundNames(b, "drip1", "water_drip");
    b.End();
    b.Begin("SOUNDOB2").I32s({0, 0, 0}).U32(1).U32(2).I32(3).I32(4).I32(0x1).I32(5).I32(6);
    SoundNames(b, "silent", "");
    b.End();
    b.Begin("PLACHIER");
    b.Begin("PLACHIDT").Padded("windmill").I32(1).I32s({10, 20, 30}).F32(0).F32(0).F32(0).F32(1);
    Name(b, 50);
    // 2 counts the two words after it.
    b.I32(2).I32s({8, 9}).End();
    b.Begin("PLHISEQU").I32s({0, 2, 1, 1500, 0x3}).I32(1).I32s({1, 0, 0}).I32(1).I32(77).End();
    b.Begin("INDSOUND").I32(1).Padded("creak").I32s({100, 900, 127, 0, 1}).I32(2).I32s({3, 4}).End();
    b.Begin("KOVSTRAT").I32(0).I32(0);
    AppendSampleStrategyBlock(b, 76);
    b.End();
    b.End();
    b.Begin("SOUNDEXD").Begin("SOUNDNAM").Padded("extra").End().End();
    b.End();
}

// Nine words, whatever the arguments, so frames can follow each other without a size of their own.
void Keyframe(ChunkBuilder& b, int32_t time, uint32_t flags) {
    b.F32(0).F32(0).F32(0).F32(1).I32s({1, 2, 3}).I32(time).U32(flags);
}

// Nests one "OBJCHIER" inside another: the outer node has a name and one leading value, the inner
// one an empty name and none. The sequences are written both as one counted chunk and as a chunk
// per frame.
void Hierarchy(ChunkBuilder& b) {
    b.Begin("OBJCHIER");
    b.Begin("OBJHIERD").I32(1).I32(5).Padded("module0").End();
    b.Begin("OBHIERNM").Padded("sample_model").End();
    b.Begin("OBJCHIER");
    b.Begin("OBJHIERD").I32(0).Padded("").End();
    b.Begin("OBANALLS").I32(2);
    // The first word of a sequence is its number of keyframes, here 2 and below 1, and must match
    // the Keyframe calls.
    b.I32(2).I32(1).I32(0).I32(1000);
    Keyframe(b, 0, kCurrentForm);
    Keyframe(b, 32768, 0x01000005u);
    b.I32(1).I32(2).I32(3).I32(250);
    Keyframe(b, 0, 0);
    b.End();
    b.End();
    b.Begin("HIERBBOX").I32s({-1, -2, -3, 1, 2, 3}).End();
    b.Begin("OBANSEQS").Begin("OBANSEQC");
    b.Begin("OBASEQHD").I32(0).I32(1).I32(0).I32(1).I32(42).Padded("walk").End();
    for (int f = 0; f < 2; ++f) {
        b.Begin("OBASEQFR").F32(0).F32(0).F32(0).F32(1).I32s({0, f, 0}).I32(f * 32768).I32(1 - f);
        // The word f counts the extra words at the end of the frame: frame 0 has none, frame 1 has
        // one, written as four zero bytes.
        b.U32(f == 0 ? kCurrentForm : 0u).I32(f).Zeros(static_cast<size_t>(4 * f)).End();
    }
    b.Begin("OBASEQTM").I32(1200).End();
    b.Begin("OBASEQSP").I32s({1, 2, 3}).End();
    b.Begin("OBASEQFL").I32(4).End();
    b.End().End();
    b.End();
    b.Begin("OBHALTSH").I32(3).Padded("snow").I32(2).Padded("torso").Padded("torso_snow");
    b.Padded("head").Padded("head_snow").I32(1).I32s({0, 0, 0}).End();
    b.Begin("HSETCOLL").I32(0).Padded("winter").I32(1).I32(3).I32(1).I32(0).End();
    b.Begin("HIDEGDIS").I32(2).I32s({5000, 20000}).End();
}

}  // namespace

std::span<const int32_t> SampleStrategyTypes() {
    // A view of a static array, so it stays valid for the whole run and lists the types in image
    // order.
    return kSampleTypes;
}

// Opens no chunk itself; the caller does, and writes its own leading words first. The three header
// words are the whole block for types 53 and 2002.
void AppendSampleStrategyBlock(ChunkBuilder& b, int32_t type) {
    b.I32(type).I32(7).I32(9);
    switch (type) {
    case 50:
        b.I32(0x0a).U8(30).U8(40).U16(0x1234);
        break;
    case 51:
        // 2 counts the two name pairs that follow.
        b.I32(2);
        Name(b, 10);
        Name(b, 11);
        Ints(b, 8, 100);
        b.I32(1);
        Ints(b, 7, 200);
        b.I32(300);
        break;
    case 52:
        b.I32(0x5).I32s({1, 2, 3});
        Name(b, 12);
        b.I32(1);
        break;
    case 53:
    case 2002:
        break;
    case 61:
        b.I32(0x5).I32s({1, 2, 3});
        Name(b, 13);
        b.I32(0).I32(2);
        Name(b, 14);
        Name(b, 15);
        break;
    case 62:
        b.I32s({3, 1, 50}).U32(kCurrentForm | 0x12).I32s({1, 2, 3, 4});
        break;
    case 1003:
        // The same eight words as type 62, then eight more.
        b.I32s({3, 1, 50}).U32(kCurrentForm | 0x12).I32s({1, 2, 3, 4});
        Ints(b, 8, 500);
        break;
    case 66:
        MultiSwitch(b);
        break;
    case 68:
        MultiSwitch(b);
        b.I32s({-100, -100, -100, 100, 100, 100}).I32(1).I32(2);
        break;
    case 70:
        b.I32s({10, 11, 2, 0x1, 1});
        b.I32(1);
        Name(b, 16);
        b.I32(0x3);
        b.I32(1).I32s({4, 5, 6});
        b.I32(7).I32(8);
        break;
    case 72:
    case 76:
        Sequences(b);
        break;
    case 80:
        Sequences(b);
        b.I32s({21, 1, 2, 3});
        break;
    case 1000:
        Ints(b, 5, 1);
        b.U32(kCurrentForm | 0x2);
        Ints(b, 3, 7);
        break;
    case 1001:
        Ints(b, 4, 1);
        // Four bytes in all, with the 16-bit value at an odd offset; the words after it are
        // aligned again.
        b.U8(0xfe).U16(0xbeef).U8(0x7f);
        Ints(b, 3, 5);
        break;
    case 2000:
        Ints(b, 2, 1);
        b.U8(1).U8(2).U8(3).U8(255);
        Ints(b, 8, 10);
        break;
    case 2005:
        b.U8(9).U8(8).U8(7).U8(6);
        Ints(b, 4, 1);
        break;
    case 54:
    case 1002:
    case 2001:
        // Starting at the type keeps types of equal size apart: 54 writes 54 to 59, 1002 writes
        // 1002 to 1007.
        Ints(b, 6, type);
        break;
    case 59:
    case 75:
        Ints(b, 4, type);
        break;
    case 63:
    case 73:
        Ints(b, 3, type);
        break;
    case 67:
    case 78:
        Ints(b, 5, type);
        break;
    case 64:
    case 77:
        Ints(b, 9, type);
        break;
    case 69:
    case 79:
        Ints(b, 8, type);
        break;
    case 2003:
    case 2007:
        Ints(b, 12, type);
        break;
    case 2006:
        Ints(b, 13, type);
        break;
    // The largest value is 19 * 13 = 247, so the 20 bytes are all different and the cast loses
    // nothing.
    default:
        // No class of its own: bytes kept as they are.
        for (int i = 0; i < 20; ++i) b.U8(static_cast<uint8_t>(i * 13));
        break;
    }
}

std::vector<uint8_t> MakeObjectSampleImage(const ObjectSampleOptions& options) {
    // The offset 7 keeps this stream apart from the one in sample_level.cpp, which uses the same
    // multiplier with offset 1.
    SampleNumbers numbers(options.seed, 2654435761u, 7u);
    ChunkBuilder b;
    b.Begin("TSLENVDT");
    b.Begin("ENDTHEAD").I32(0).Fixed("objects", 16).I32(options.headerVersion).End();
    b.Begin("RIFFNAME").Padded("objsample").End();
    SpecialObjects(b);
    b.End();
    // Shared by the three loops. By default modules take 0 to 2, the 35 strategy types 3 to 37 and
    // the extra objects 38 to 41.
    int index = 0;
    for (int m = 0; m < options.modules; ++m) Module(b, index++, options, numbers);
    for (int32_t type : kSampleTypes) PlacedObject(b, index++, type, options, numbers);
    for (int p = 0; p < options.placedObjects; ++p) PlacedObject(b, index++, 62, options, numbers);
    Hierarchy(b);
    return b.FileImage();
}

}  // namespace kov::chunks
