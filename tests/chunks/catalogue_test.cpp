// The whole catalogue of the level-file format: every (identifier, parent) pair is registered, nothing
// else is, and each identifier placed in a file under its parent is read by its class (never kept raw),
// written out and read again by its class. A row names the chunks it stands in, outermost first, so that
// parents that are themselves registered under a parent are read by their classes too.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "chunks/bitmap_names.h"
#include "chunks/enumeration.h"
#include "chunks/game_mode.h"
#include "chunks/generator.h"
#include "chunks/image_match.h"
#include "chunks/lighting.h"
#include "chunks/palette.h"
#include "chunks/path.h"
#include "chunks/sprite.h"
#include "chunks/start_position.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;

struct CatalogueEntry {
    const char* identifier;
    const char* parent;               // the parent the registration requires; null for any parent
    std::vector<const char*> within;  // the chunks it is placed in, outermost first
    // False for the registrations under "CONSHAPE": no class reads "CONSHAPE", so they never match.
    bool reachable = true;
};

void Zeros(ChunkBuilder& b, size_t n) {
    b.Zeros(n);
}

// A minimal payload each class reads; parents get none (their required children come from below).
const std::map<std::string, Build>& Payloads() {
    static const std::map<std::string, Build> payloads = {
        // The file's identity.
        {"RIFVERIN", [](ChunkBuilder& b) { b.I32(1); }},
        {"RIFFNAME", [](ChunkBuilder& b) { b.Padded("level"); }},
        // Colour data.
        {"ENVPALET", [](ChunkBuilder& b) { b.I32(1).I32(0).U8(1).U8(2).U8(3).Zeros(1); }},
        {"PRSETPAL", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).I32(0); }},
        {"SETPALST", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).Padded("").I32(0); }},
        {"ENVTXLIT", [](ChunkBuilder& b) { b.I32(1).I32(1).I32s({0, 0, 0, 0, 0}).I32(0).U8(9); }},
        {"TLTCONFG", [](ChunkBuilder& b) { b.I32(0).I32(256).I32s({0, 0, 0, 0, 0}).Padded("").I32(0); }},
        {"CLRLOOKP", [](ChunkBuilder& b) { b.I32(1).I32s({0, 0, 0, 0, 0, 0, 0}).Padded("clut"); }},
        // Game modes.
        {"GMODHEAD", [](ChunkBuilder& b) { b.I32(0).I32s({0, 0, 0}).I32(0).StringGroup({"day", ""}); }},
        {"RIFCHILD", [](ChunkBuilder& b) { b.I32(0).I32(0).I32(0).Padded("r").I32(0).Padded("").I32(0); }},
        // Environment data.
        {"ENDTHEAD", [](ChunkBuilder& b) { b.I32(0).Fixed("env", 16).I32(1); }},
        {"ENVSDSCL", [](ChunkBuilder& b) { b.F64(1.0); }},
        {"ENVACOUS", [](ChunkBuilder& b) { b.I32(0).F32(0.5f).I32(0); }},
        {"SOUNDDIR", [](ChunkBuilder& b) { b.Padded("sound"); }},
        {"RANTEXID", [](ChunkBuilder& b) { b.Padded("").I32(0).I32(0).I32(0); }},
        // Enumerations and dummy objects.
        {"ENUMHEAD", [](ChunkBuilder& b) { b.I32(0).Fixed("enums", 16).I32(1); }},
        {"BMPENUMS", [](ChunkBuilder& b) { b.I32(0).I32(0).Padded("").I32(0); }},
        {"DUMOBJDT", [](ChunkBuilder& b) { b.Zeros(52).Padded(""); }},
        {"DUMOBJTX", [](ChunkBuilder& b) { b.Padded(""); }},
        // Bitmap names, matching and digests.
        {"BMPNAMES", [](ChunkBuilder& b) { b.U32(0); }},
        {"BMPLSTST", [](ChunkBuilder& b) { b.U32(0); }},
        {"BMNAMVER", [](ChunkBuilder& b) { b.I32(1); }},
        {"BMNAMEXT", [](ChunkBuilder& b) { Zeros(b, 52); }},
        {"SHBMPNAM", [](ChunkBuilder& b) { b.U32(0).StringGroup({"", ""}).Zeros(56); }},
        {"MATCHIMG", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0}); }},
        {"BMPMD5ID", [](ChunkBuilder& b) { b.Zeros(28).StringGroup({"a", "", ""}); }},
        // Shapes.
        {"SHPHEAD1", [](ChunkBuilder& b) { b.I32(0).Fixed("shape", 16).I32(1).I32(3).I32(1).F32(1).Zeros(24).I32(1).I32(0); }},
        {"SHPRAWVT", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 1, 0, 0, 0, 1, 0}); }},
        {"SHPVNORM", [](ChunkBuilder& b) { b.F32(0).F32(0).F32(1); }},
        {"SHPPNORM", [](ChunkBuilder& b) { b.F32(0).F32(0).F32(1); }},
        {"SHPPOLYS", [](ChunkBuilder& b) { b.I32s({1, 0, 0, 0, 0, 1, 2, -1, -1}); }},
        {"SHPCENTR", [](ChunkBuilder& b) { b.I32s({0, 0, 0}).F32(1); }},
        {"SHPUVCRD", [](ChunkBuilder& b) { b.I32(0); }},
        {"SHPTEXFN", [](ChunkBuilder& b) { b.I32(0); }},
        {"SUBSHPHD", [](ChunkBuilder& b) { b.I32(0).I32(1).Zeros(36); }},
        {"FRMMORPH", [](ChunkBuilder& b) { b.I32(0).I32(65536).I32(0); }},
        {"SHPFNAME", [](ChunkBuilder& b) { b.Padded("file"); }},
        {"SHPMRGDT", [](ChunkBuilder& b) { b.I32(-1); }},
        {"SHPEXTFN", [](ChunkBuilder& b) { b.I32s({0, 0, 0}).Padded("other.rif"); }},
        {"EXTOBJNM", [](ChunkBuilder& b) { b.I32(0).Padded("object"); }},
        {"SHPPCINF", [](ChunkBuilder& b) { b.I32(0).I32(0); }},
        {"CONSTYPE", [](ChunkBuilder& b) { b.I32(1); }},
        {"SHPPRPRO", [](ChunkBuilder& b) { b.I32(0).U32(0xFFFF0000u).I32(0); }},
        {"ANISEQDT", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).Zeros(4); }},
        {"ANIFRADT", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).Zeros(4); }},
        {"PNOTINBB", [](ChunkBuilder& b) { b.I32(0).I32(0); }},
        {"ANSHCEN2", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}); }},
        {"FRAGDATA", [](ChunkBuilder& b) { b.I32s({1, 0, 0, 0}); }},
        {"FRAGLOCN", [](ChunkBuilder& b) { Zeros(b, 28); }},
        {"SHPFRGTP", [](ChunkBuilder& b) { b.Padded("glass").I32(0).I32(0); }},
        {"FRGTYPDC", [](ChunkBuilder& b) { b.Padded("glass").I32s({0, 0, 0}); }},
        {"FRGTYPSC", [](ChunkBuilder& b) { b.Padded("shard").I32(2).Zeros(24); }},
        {"FRGSOUND", [](ChunkBuilder& b) { b.I32s({1, 2, 3, 4, 0}).Padded("smash"); }},
        {"TEXTANIM", [](ChunkBuilder& b) { b.I32(0); }},
        // Object animation sequences.
        {"OBASEQFR", [](ChunkBuilder& b) { b.F32(0).F32(0).F32(0).F32(1).I32s({0, 0, 0, 0, 0, 0}).I32(0); }},
        {"OBASEQHD", [](ChunkBuilder& b) { b.I32s({0, 1, 0, 0}).Padded(""); }},
        {"OBASEQTM", [](ChunkBuilder& b) { b.I32(1000); }},
        {"OBASEQSP", [](ChunkBuilder& b) { b.I32s({0, 0, 0}); }},
        {"OBASEQFL", [](ChunkBuilder& b) { b.I32(0); }},
        {"OBANALLS", [](ChunkBuilder& b) { b.I32(0); }},
        // Sprites.
        {"ASPRHEAD", [](ChunkBuilder& b) { b.I32(0).Fixed("sprites", 16).I32(1); }},
        {"SPRACTIO", [](ChunkBuilder& b) { b.I32s({0, 1, 1, 1, 0, 0}).Zeros(44); }},
        {"SPRISIZE", [](ChunkBuilder& b) { b.F64(0).F64(1).F64(1).I32(1).I32(0); }},
        {"SPRITVER", [](ChunkBuilder& b) { b.I32(1); }},
        {"SPRBMPSC", [](ChunkBuilder& b) { b.I32(1).F32(1); }},
        {"SPRBMPCE", [](ChunkBuilder& b) { b.I32(0).I32(0); }},
        {"SPREXTEN", [](ChunkBuilder& b) { Zeros(b, 40); }},
        // Sounds.
        {"SOUNDOB2", [](ChunkBuilder& b) { b.Zeros(40).Terminated("sound1").Terminated("beep"); }},
        {"SOUNDNAM", [](ChunkBuilder& b) { b.Padded("beep"); }},
        {"INDSOUND", [](ChunkBuilder& b) { b.I32(0).Padded("beep").I32s({0, 0, 0, 0, 0}).I32(0); }},
        // Objects.
        {"OBJHEAD1", [](ChunkBuilder& b) { b.U32(0x400).Fixed("thing", 16).I32s({0, 0, 0}).F32(0).F32(0).F32(0).F32(1).I32(0).I32(1).I32(0).Padded("thing"); }},
        {"OBJNOTES", [](ChunkBuilder& b) { b.Padded("note"); }},
        {"MAPBLOCK", [](ChunkBuilder& b) { Zeros(b, 204); }},
        {"STRATEGY", [](ChunkBuilder& b) { Zeros(b, 124); }},
        {"ALTLOCAT", [](ChunkBuilder& b) { b.I32(0).I32(0).I32(0); }},
        {"OBJTRAK2", [](ChunkBuilder& b) { b.I32(0).U32(0x80000000u).I32(0); }},
        {"TRAKSOUN", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0, 0}).Padded("hum"); }},
        // Strategy data.
        {"KOVSTRAT", [](ChunkBuilder& b) { b.I32(0).I32(0).I32(73).I32(0).I32(0).I32s({1, 0, 0}); }},
        {"KOVEXSTR", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0}).I32(60).I32(0).I32(0); }},
        {"VOBJPROP", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0}).Padded("hook").I32s({1, 2}).I32s({0, 0}); }},
        // Module data.
        {"VMDARRAY", [](ChunkBuilder& b) { b.I32(0); }},
        {"ADJMDLEP", [](ChunkBuilder& b) { b.I32(0); }},
        {"MODFLAGS", [](ChunkBuilder& b) { b.I32(0).I32(0); }},
        {"MODZONE", [](ChunkBuilder& b) { b.I32(0).I32(0); }},
        {"MODACOUS", [](ChunkBuilder& b) { b.I32(-1).F32(-1).I32(0); }},
        {"WAYPOINT", [](ChunkBuilder& b) { b.I32(0); }},
        {"AIMODMAS", [](ChunkBuilder&) {}},
        {"AIMODSLA", [](ChunkBuilder& b) { b.I32(0); }},
        // Hierarchies.
        {"OBJHIERD", [](ChunkBuilder& b) { b.I32(0).Padded(""); }},
        {"OBHIERNM", [](ChunkBuilder& b) { b.Padded("model"); }},
        {"OBHALTSH", [](ChunkBuilder& b) { b.I32(0).Padded("set").I32(0).I32(0).I32s({0, 0, 0}); }},
        {"HSETCOLL", [](ChunkBuilder& b) { b.I32(0).Padded("coll").I32(0).I32(0).I32(0); }},
        {"HIDEGDIS", [](ChunkBuilder& b) { b.I32(1).I32(5000); }},
        {"HIERBBOX", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0, 0}); }},
        {"PLACHIDT", [](ChunkBuilder& b) { b.Padded("").I32(0).I32s({0, 0, 0}).F32(0).F32(0).F32(0).F32(1).I32s({1, 2}).I32(0); }},
        {"PLHISEQU", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 1000, 2, 0}).I32(0); }},
        // Lighting.
        {"LTSETHDR", [](ChunkBuilder& b) { b.Fixed("NORMALLT", 8).I32(0); }},
        {"STDLIGHT", [](ChunkBuilder& b) { Zeros(b, 84); }},
        {"SHPVTINT", [](ChunkBuilder& b) { b.Fixed("NORMALLT", 8).I32(0).I32(0); }},
        {"AMBIENCE", [](ChunkBuilder& b) { b.I32(10); }},
        {"LITSCALE", [](ChunkBuilder& b) { Zeros(b, 44); }},
        {"PLOBJLIT", [](ChunkBuilder& b) { Zeros(b, 64); }},
        // Generators and placed NPCs.
        {"KOVGENER", [](ChunkBuilder& b) { b.Zeros(28).Padded("gen"); }},
        {"KOVGENNM", [](ChunkBuilder& b) { b.Padded("gen"); }},
        {"GENEXSET", [](ChunkBuilder& b) { b.Zeros(20).I32(64).Zeros(60); }},
        {"GLOGENDC", [](ChunkBuilder& b) { b.I32s({0, 25, 4, 2, 60, 0, 0}); }},
        // Start position, recharge points, game settings, decals, particle generators.
        {"KOVSTART", [](ChunkBuilder& b) { b.I32s({0, 0, 0}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}).I32(0).I32(0); }},
        {"KOVCABLE", [](ChunkBuilder& b) { b.Zeros(48).Padded(""); }},
        {"KOVENVIR", [](ChunkBuilder& b) { b.I32s({24, 200, 200, 200, 0x17, 30}); }},
        {"KOVDECAL", [](ChunkBuilder& b) { b.I32(0).I32(60); }},
        {"PARGENDA", [](ChunkBuilder& b) { b.Zeros(68).Padded("sparks"); }},
        {"Q4GENDAT", [](ChunkBuilder& b) { b.I32(0).I32(0).I32(0); }},
        // Paths.
        {"KOVPATH2", [](ChunkBuilder& b) { b.Padded("path").I32(0).I32(0).I32(0).I32(0); }},
        {"CAMORIGN", [](ChunkBuilder& b) { b.I32s({0, 0, 0, 0, 0, 0}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}); }},
    };
    return payloads;
}

// Children some parents cannot be read without: an animation sequence vanishes without its description,
// and a frame without its description, points and normals.
const std::map<std::string, std::vector<const char*>>& RequiredChildren() {
    static const std::map<std::string, std::vector<const char*>> required = {
        {"ANIMSEQU", {"ANISEQDT"}},
        {"ANIMFRAM", {"ANIFRADT", "SHPRAWVT", "SHPPNORM"}},
    };
    return required;
}

// Every registration of the catalogue.
const std::vector<CatalogueEntry>& Catalogue() {
    static const std::vector<CatalogueEntry> entries = {
        // Level file (chunks/rif_file.h).
        {"RIFVERIN", nullptr, {}},
        {"RIFFNAME", nullptr, {}},
        // Palettes and lighting tables (chunks/palette.h).
        {"ENVPALET", nullptr, {"TSLENVDT"}},
        {"PRSETPAL", nullptr, {"TSLENVDT"}},
        {"SETPALST", nullptr, {"TSLENVDT"}},
        {"ENVTXLIT", nullptr, {"TSLENVDT", "GAMEMODE"}},
        {"TLTCONFG", nullptr, {"TSLENVDT"}},
        {"CLRLOOKP", nullptr, {"TSLENVDT", "GAMEMODE"}},
        // Game modes (chunks/game_mode.h).
        {"GAMEMODE", nullptr, {"TSLENVDT"}},
        {"GMODHEAD", nullptr, {"TSLENVDT", "GAMEMODE"}},
        {"RIFCHILD", nullptr, {"TSLENVDT", "GAMEMODE"}},
        // Environment data (chunks/environment.h).
        {"TSLENVDT", nullptr, {}},
        {"ENDTHEAD", nullptr, {"TSLENVDT"}},
        {"ENVSDSCL", nullptr, {"TSLENVDT"}},
        {"ENVACOUS", nullptr, {"TSLENVDT"}},
        {"SOUNDDIR", nullptr, {"TSLENVDT"}},
        {"RANTEXID", nullptr, {"TSLENVDT"}},
        {"SPECLOBJ", nullptr, {"TSLENVDT"}},
        // Enumerations and dummy objects (chunks/enumeration.h).
        {"TSLENUMS", nullptr, {}},
        {"ENUMHEAD", nullptr, {"TSLENUMS"}},
        {"BMPENUMS", nullptr, {"TSLENUMS"}},
        {"DUMMYOBJ", nullptr, {}},
        {"DUMOBJDT", nullptr, {"DUMMYOBJ"}},
        {"DUMOBJTX", nullptr, {"DUMMYOBJ"}},
        // Bitmap names (chunks/bitmap_names.h).
        {"BMPNAMES", nullptr, {"TSLENVDT"}},
        {"BMPLSTST", nullptr, {"TSLSHAPE", "SHPEXTFL"}},
        {"BMNAMVER", nullptr, {"TSLENVDT"}},
        {"BMNAMEXT", nullptr, {"TSLENVDT"}},
        {"SHBMPNAM", nullptr, {"TSLENVDT", "GAMEMODE"}},
        // Image matching (chunks/image_match.h).
        {"MATCHIMG", nullptr, {"TSLENVDT"}},
        {"BMPMD5ID", nullptr, {"TSLENVDT"}},
        // Shapes (chunks/shape.h and its siblings).
        {"TSLSHAPE", nullptr, {}},
        {"SHPHEAD1", "TSLSHAPE", {}},
        {"SHPRAWVT", "TSLSHAPE", {}},
        {"SHPRAWVT", "SUBSHAPE", {}},
        {"SHPRAWVT", "ANIMFRAM", {"ANIMSEQU", "ANIMFRAM"}},
        {"SHPVNORM", "TSLSHAPE", {}},
        {"SHPVNORM", "SUBSHAPE", {}},
        {"SHPPNORM", "TSLSHAPE", {}},
        {"SHPPNORM", "SUBSHAPE", {}},
        {"SHPPNORM", "ANIMFRAM", {"ANIMSEQU", "ANIMFRAM"}},
        {"SHPPOLYS", "TSLSHAPE", {}},
        {"SHPPOLYS", "SUBSHAPE", {}},
        {"SHPPOLYS", "CONSHAPE", {}, false},
        {"SHPCENTR", nullptr, {"TSLSHAPE"}},
        {"SHPUVCRD", "TSLSHAPE", {}},
        {"SHPUVCRD", "SUBSHAPE", {}},
        {"SHPUVCRD", "CONSHAPE", {}, false},
        {"SHPTEXFN", "TSLSHAPE", {}},
        {"SHPTEXFN", "SUBSHAPE", {}},
        {"SUBSHAPE", nullptr, {"TSLSHAPE", "SHPMORPH"}},
        {"SUBSHPHD", "SUBSHAPE", {}},
        {"SHPMORPH", "TSLSHAPE", {}},
        {"SHPMORPH", "SUBSHAPE", {}},
        {"FRMMORPH", "SHPMORPH", {"TSLSHAPE", "SHPMORPH"}},
        {"SHPFNAME", nullptr, {"TSLSHAPE", "ASALTTEX", "SUBSHAPE"}},
        {"SHPMRGDT", "TSLSHAPE", {}},
        {"SHPMRGDT", "SUBSHAPE", {}},
        {"SHPEXTFL", nullptr, {"TSLSHAPE"}},
        {"SHPEXTFN", nullptr, {"TSLSHAPE", "SHPEXTFL"}},
        {"EXTOBJNM", nullptr, {"TSLSHAPE", "SHPEXTFL"}},
        {"SHPPCINF", nullptr, {"TSLSHAPE"}},
        {"CONSTYPE", nullptr, {"TSLSHAPE"}},
        {"SHPPRPRO", nullptr, {"TSLSHAPE"}},
        {"ANIMSEQU", nullptr, {}},
        {"ANIMFRAM", "ANIMSEQU", {}},
        {"ANISEQDT", "ANIMSEQU", {}},
        {"ANIFRADT", "ANIMFRAM", {"ANIMSEQU", "ANIMFRAM"}},
        {"ASALTTEX", nullptr, {"TSLSHAPE"}},
        {"PNOTINBB", nullptr, {"TSLSHAPE"}},
        {"ANSHCEN2", nullptr, {"TSLSHAPE"}},
        {"SHPFRAGS", nullptr, {"TSLSHAPE"}},
        {"FRAGDATA", nullptr, {"TSLSHAPE", "SHPFRAGS", "SUBSHAPE"}},
        {"FRAGLOCN", nullptr, {"TSLSHAPE", "SHPFRAGS", "SUBSHAPE"}},
        {"SHPFRGTP", nullptr, {"TSLSHAPE", "SHPFRAGS"}},
        {"FRAGTYPE", nullptr, {"TSLENVDT"}},
        {"FRGTYPDC", nullptr, {"TSLENVDT", "FRAGTYPE"}},
        {"FRGTYPSC", nullptr, {"TSLENVDT", "FRAGTYPE"}},
        {"FRGSOUND", nullptr, {"TSLENVDT", "FRAGTYPE"}},
        {"TEXTANIM", nullptr, {"TSLSHAPE"}},
        // Object animation sequences (chunks/object_anim.h).
        {"OBASEQFR", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}},
        {"OBASEQHD", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}},
        {"OBANSEQS", nullptr, {"OBJCHIER"}},
        {"OBASEQTM", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}},
        {"OBASEQSP", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}},
        {"OBASEQFL", nullptr, {"OBJCHIER", "OBANSEQS", "OBANSEQC"}},
        {"OBANALLS", nullptr, {"OBJCHIER"}},
        {"OBANSEQC", nullptr, {"OBJCHIER", "OBANSEQS"}},
        // Sprites (chunks/sprite.h).
        {"RSPRITES", nullptr, {}},
        {"ASPRHEAD", nullptr, {"RSPRITES"}},
        {"SPRACTIO", nullptr, {"RSPRITES", "SPRIHEAD", "SPRITEPC"}},
        {"SPRIHEAD", nullptr, {"RSPRITES"}},
        {"SPRITEPC", "SPRIHEAD", {"RSPRITES", "SPRIHEAD"}},
        {"SPRITESA", "SPRIHEAD", {"RSPRITES", "SPRIHEAD"}},
        {"SPRITEPS", "SPRIHEAD", {"RSPRITES", "SPRIHEAD"}},
        {"SPRISIZE", nullptr, {"RSPRITES", "SPRIHEAD"}},
        {"SPRITVER", nullptr, {"RSPRITES", "SPRIHEAD"}},
        {"SPRBMPSC", nullptr, {"RSPRITES", "SPRIHEAD"}},
        {"SPRBMPCE", nullptr, {"RSPRITES", "SPRIHEAD"}},
        {"SPREXTEN", nullptr, {"RSPRITES", "SPRIHEAD"}},
        // Sounds (chunks/sound.h).
        {"SOUNDOB2", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"SOUNDEXD", nullptr, {}},
        {"SOUNDNAM", nullptr, {"SOUNDEXD"}},
        {"INDSOUND", nullptr, {}},
        // Objects (chunks/object.h).
        {"TSOBJECT", nullptr, {}},
        {"OBJHEAD1", nullptr, {"TSOBJECT"}},
        {"OBINTDT", nullptr, {"TSOBJECT"}},
        {"OBJNOTES", nullptr, {"TSOBJECT"}},
        {"OBJPRJDT", nullptr, {"TSOBJECT"}},
        {"MAPBLOCK", nullptr, {"TSOBJECT", "OBJPRJDT"}},
        {"STRATEGY", nullptr, {"TSOBJECT", "OBJPRJDT"}},
        {"ALTLOCAT", nullptr, {"TSOBJECT"}},
        {"OBJTRAK2", nullptr, {"TSOBJECT"}},
        {"TRAKSOUN", nullptr, {"TSOBJECT"}},
        // Strategy data (chunks/strategy.h).
        {"KOVSTRAT", nullptr, {"TSOBJECT", "OBJPRJDT"}},
        {"KOVEXSTR", nullptr, {"TSOBJECT", "OBJPRJDT"}},
        {"VIOBJECT", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"VOBJPROP", nullptr, {"TSLENVDT", "SPECLOBJ", "VIOBJECT"}},
        // Module data (chunks/module.h).
        {"MODULEDT", nullptr, {"TSOBJECT"}},
        {"VMDARRAY", nullptr, {"TSOBJECT", "MODULEDT"}},
        {"ADJMDLEP", nullptr, {"TSOBJECT", "MODULEDT"}},
        {"MODFLAGS", nullptr, {"TSOBJECT", "MODULEDT"}},
        {"MODZONE", nullptr, {"TSOBJECT", "MODULEDT"}},
        {"MODACOUS", nullptr, {"TSOBJECT", "MODULEDT"}},
        {"WAYPOINT", nullptr, {"TSOBJECT", "MODULEDT"}},
        {"AIMODMAS", nullptr, {"TSOBJECT", "MODULEDT"}},
        {"AIMODSLA", nullptr, {"TSOBJECT", "MODULEDT"}},
        // Hierarchies (chunks/hierarchy.h).
        {"OBJCHIER", nullptr, {}},
        {"OBJHIERD", nullptr, {"OBJCHIER"}},
        {"OBHIERNM", nullptr, {"OBJCHIER"}},
        {"OBHALTSH", nullptr, {}},
        {"HSETCOLL", nullptr, {}},
        {"HIDEGDIS", nullptr, {}},
        {"HIERBBOX", nullptr, {"OBJCHIER"}},
        {"PLACHIER", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"PLACHIDT", nullptr, {"TSLENVDT", "SPECLOBJ", "PLACHIER"}},
        {"PLHISEQU", nullptr, {"TSLENVDT", "SPECLOBJ", "PLACHIER"}},
        // Lighting (chunks/lighting.h).
        {"LIGHTSET", nullptr, {"TSLENVDT"}},
        {"LTSETHDR", nullptr, {"TSLENVDT", "LIGHTSET"}},
        {"STDLIGHT", nullptr, {"TSLENVDT", "LIGHTSET"}},
        {"SHPVTINT", nullptr, {"TSOBJECT"}},
        {"AMBIENCE", nullptr, {"TSLENVDT", "LIGHTSET"}},
        {"LITSCALE", nullptr, {"TSLENVDT"}},
        {"PLOBJLIT", nullptr, {"TSOBJECT"}},
        // Generators (chunks/generator.h).
        {"KOVGENER", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"KOVGENEX", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"KOVGENNM", nullptr, {"TSLENVDT", "SPECLOBJ", "KOVGENEX"}},
        {"GENEXSET", nullptr, {"TSLENVDT", "SPECLOBJ", "KOVGENEX"}},
        {"GLOGENDC", nullptr, {"TSLENVDT"}},
        // Start positions and the rest of the special objects (chunks/start_position.h).
        {"KOVSTART", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"KOVCABLE", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"KOVENVIR", nullptr, {"TSLENVDT"}},
        {"KOVDECAL", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"PARGENER", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"PARGENDA", nullptr, {"TSLENVDT", "SPECLOBJ", "PARGENER"}},
        {"Q4GENDAT", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        // Paths (chunks/path.h).
        {"KOVPATH2", nullptr, {"TSLENVDT", "SPECLOBJ"}},
        {"CAMORIGN", nullptr, {"TSLENVDT", "SPECLOBJ"}},
    };
    return entries;
}

std::string Describe(const CatalogueEntry& entry) {
    return std::string(entry.identifier) + " under " + (entry.parent ? entry.parent : "any parent");
}

// Writes `chain[i]` and everything inside it: a leaf's payload, or a parent's required children and
// the next chunk of the chain.
void WriteChain(ChunkBuilder& b, const std::vector<const char*>& chain, size_t i) {
    const std::string id = chain[i];
    b.Begin(id.c_str());
    const auto required = RequiredChildren().find(id);
    if (required != RequiredChildren().end()) {
        for (const char* child : required->second) {
            if (i + 1 < chain.size() && child == std::string(chain[i + 1])) continue;
            WriteChain(b, {child}, 0);
        }
    }
    if (i + 1 < chain.size()) {
        WriteChain(b, chain, i + 1);
    } else if (const auto payload = Payloads().find(id); payload != Payloads().end()) {
        payload->second(b);
    }
    b.End();
}

// The chunk at the end of the chain, or null with the reason.
Chunk* FindAlongChain(RifFileChunk& file, const std::vector<const char*>& chain, std::string& reason) {
    ParentChunk* parent = &file;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        Chunk* child = parent->FindChildById(chain[i]);
        parent = dynamic_cast<ParentChunk*>(child);
        if (!parent) {
            reason = std::string("the enclosing ") + chain[i] + (child ? " is raw" : " is missing");
            return nullptr;
        }
    }
    Chunk* chunk = parent->FindChildById(chain.back());
    if (!chunk) reason = "the chunk is missing";
    return chunk;
}

using CatalogueTest = ChunkFixture;

TEST_F(CatalogueTest, TheCatalogueHas158Registrations) {
    EXPECT_EQ(Catalogue().size(), 158u);
    std::set<std::string> identifiers;
    for (const CatalogueEntry& entry : Catalogue()) identifiers.insert(entry.identifier);
    EXPECT_EQ(identifiers.size(), 146u);
    // Every leaf has a payload above; the parents have none.
    static const std::set<std::string> parents = {
        "GAMEMODE", "TSLENVDT", "SPECLOBJ", "TSLENUMS", "DUMMYOBJ", "TSLSHAPE", "SUBSHAPE", "SHPMORPH",
        "SHPEXTFL", "ANIMSEQU", "ANIMFRAM", "ASALTTEX", "SHPFRAGS", "FRAGTYPE", "OBANSEQS", "OBANSEQC",
        "RSPRITES", "SPRIHEAD", "SPRITEPC", "SPRITESA", "SPRITEPS", "SOUNDEXD", "TSOBJECT", "OBINTDT",
        "OBJPRJDT", "VIOBJECT", "MODULEDT", "OBJCHIER", "PLACHIER", "LIGHTSET", "KOVGENEX", "PARGENER"};
    for (const std::string& id : identifiers)
        EXPECT_NE(Payloads().count(id) + parents.count(id), 0u) << id;
    for (const auto& [id, payload] : Payloads()) EXPECT_EQ(identifiers.count(id), 1u) << id;
}

TEST_F(CatalogueTest, EveryPairIsRegisteredAndNothingElse) {
    const std::multiset<std::string> registered = RegisteredKeys();
    std::multiset<std::string> listed;
    for (const CatalogueEntry& entry : Catalogue()) {
        const std::string key = Key(entry.identifier, entry.parent ? ChunkId(entry.parent) : ChunkId());
        listed.insert(key);
        if (registered.count(key) != 1) ADD_FAILURE() << Describe(entry) << " is registered " << registered.count(key) << " times";
    }
    for (const std::string& key : registered)
        if (listed.count(key) == 0) ADD_FAILURE() << "registered outside the catalogue: " << key.substr(0, 8) << " under " << key.substr(9);
    EXPECT_EQ(ChunkRegistry::EntryCount(), 158u);
}

// The registration functions of the level-description families, each registering exactly its pairs
// ("IDENTIFIER" for any parent, "IDENTIFIER/PARENT" otherwise).
TEST_F(CatalogueTest, EachLevelDescriptionFamilyRegistersItsOwnPairs) {
    struct Family {
        const char* name;
        void (*registerClasses)();
        std::multiset<std::string> pairs;
    };
    const Family families[] = {
        {"palette", RegisterPaletteChunkClasses, {"ENVPALET", "PRSETPAL", "SETPALST", "ENVTXLIT", "TLTCONFG", "CLRLOOKP"}},
        {"game_mode", RegisterGameModeChunkClasses, {"GAMEMODE", "GMODHEAD", "RIFCHILD"}},
        {"enumeration", RegisterEnumerationChunkClasses, {"TSLENUMS", "ENUMHEAD", "BMPENUMS", "DUMMYOBJ", "DUMOBJDT", "DUMOBJTX"}},
        {"bitmap_names", RegisterBitmapNameChunkClasses, {"BMPNAMES", "BMPLSTST", "BMNAMVER", "BMNAMEXT", "SHBMPNAM"}},
        {"image_match", RegisterImageMatchChunkClasses, {"MATCHIMG", "BMPMD5ID"}},
        {"sprite", RegisterSpriteChunkClasses,
         {"RSPRITES", "ASPRHEAD", "SPRACTIO", "SPRIHEAD", "SPRITEPC/SPRIHEAD", "SPRITESA/SPRIHEAD", "SPRITEPS/SPRIHEAD",
          "SPRISIZE", "SPRITVER", "SPRBMPSC", "SPRBMPCE", "SPREXTEN"}},
        {"lighting", RegisterLightingChunkClasses, {"LIGHTSET", "LTSETHDR", "STDLIGHT", "SHPVTINT", "AMBIENCE", "LITSCALE", "PLOBJLIT"}},
        {"generator", RegisterGeneratorChunkClasses, {"KOVGENER", "KOVGENEX", "KOVGENNM", "GENEXSET", "GLOGENDC"}},
        {"start_position", RegisterStartPositionChunkClasses,
         {"KOVSTART", "KOVCABLE", "KOVENVIR", "KOVDECAL", "PARGENER", "PARGENDA", "Q4GENDAT"}},
        {"path", RegisterPathChunkClasses, {"KOVPATH2", "CAMORIGN"}},
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        ResetChunkRegistry();
        family.registerClasses();
        std::multiset<std::string> registered;
        for (const ChunkRegistry::Entry& entry : ChunkRegistry::Registrations()) {
            std::string pair(entry.identifier.Text());
            if (!entry.parentIdentifier.IsZero()) {
                pair += '/';
                pair += entry.parentIdentifier.Text();
            }
            registered.insert(pair);
        }
        EXPECT_EQ(registered, family.pairs);
    }
}

TEST_F(CatalogueTest, EveryPairIsReadByItsClass) {
    for (const CatalogueEntry& entry : Catalogue()) {
        SCOPED_TRACE(Describe(entry));
        std::vector<const char*> chain = entry.within;
        if (chain.empty() && entry.parent) chain.push_back(entry.parent);
        chain.push_back(entry.identifier);

        ChunkBuilder b;
        WriteChain(b, chain, 0);
        std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
        ASSERT_EQ(file->ErrorCode(), 0);
        std::string reason;
        Chunk* chunk = FindAlongChain(*file, chain, reason);
        if (!entry.reachable) {
            // Under "CONSHAPE" (raw itself) nothing is made; the whole chunk comes back as read.
            EXPECT_EQ(chunk, nullptr);
            EXPECT_TRUE(file->FirstChild() && file->FirstChild()->IsRawChunk());
            EXPECT_EQ(file->MakeDataBlock(), b.FileImage());
            continue;
        }
        if (!chunk) {
            ADD_FAILURE() << Describe(entry) << ": " << reason;
            continue;
        }
        if (chunk->IsRawChunk()) {
            ADD_FAILURE() << Describe(entry) << " falls back to a raw chunk";
            continue;
        }
        EXPECT_EQ(chunk->Id(), ChunkId(entry.identifier));

        // Written out and read again, it is still read by its class.
        std::unique_ptr<RifFileChunk> again = Read(file->MakeFileImage(false));
        ASSERT_EQ(again->ErrorCode(), 0);
        Chunk* reread = FindAlongChain(*again, chain, reason);
        if (!reread || reread->IsRawChunk()) ADD_FAILURE() << Describe(entry) << " is not read again after a save";
    }
}

}  // namespace
}  // namespace kov::chunks::test
