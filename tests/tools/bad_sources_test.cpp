// Text sources with an error: each is reported with its file, its line and what is wrong, and the
// tool that meets one exits with a failure and writes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/test_platform.h"
#include "tools/levelkit/data_set.h"
#include "tools/levelkit/level_source.h"
#include "tools/levelkit/model_source.h"
#include "tools/levelkit/output.h"
#include "tools/levelkit/pictures.h"

namespace kov::levelkit {
namespace {

namespace fs = std::filesystem;

// The lines every level below starts from: a name, two textures, a start and one room.
const std::string kHead =
    "level bad\n"
    "texture stone picture=wall_concrete\n"
    "texture floor picture=floor_tiles\n"
    "start at=500,-1,500\n"
    "room one at=0,-3000,0 size=4000,3000,4000 walls=stone floor=floor ceiling=stone\n";  // lines 1 to 5

// One row of the table below: a whole source text with a fault and what the parser must report for
// it. message is a fragment the reported message has to contain, so a row stays valid when the
// words around it change.
struct BadLevel {
    const char* what;
    std::string text;
    // Source lines count from 1, which leaves 0 free for a fault that no single line is to blame
    // for, such as a level without a start.
    int line;  // 0: the file as a whole
    const char* message;
};

// googletest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of BadLevel. Without it a failing row would be shown as raw bytes instead of its description.
void PrintTo(const BadLevel& c, std::ostream* os) {
    *os << c.what;
}

class BadLevelSourceTest : public ::testing::TestWithParam<BadLevel> {};

// The overload with a single SourceError gives the first fault only. A source that parses ends the
// row at once, because error would then hold nothing to compare.
TEST_P(BadLevelSourceTest, NamesTheFileTheLineAndTheFault) {
    const BadLevel& c = GetParam();
    LevelDescription level;
    SourceError error;
    ASSERT_FALSE(ParseLevelSource(c.text, "levels/bad.lvl", level, error));
    EXPECT_EQ(error.file, "levels/bad.lvl");
    EXPECT_EQ(error.line, c.line);
    EXPECT_THAT(error.message, ::testing::HasSubstr(c.message));
    EXPECT_THAT(error.Text(), ::testing::StartsWith(c.line ? "levels/bad.lvl:" + std::to_string(c.line) + ": " : "levels/bad.lvl: "));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadLevelSourceTest,
    ::testing::Values(
        BadLevel{"no level line first", "start at=0,0,0\n", 1, "the first line must be 'level <name>'"},
        BadLevel{"unknown keyword", kHead + "window w at=0,0,0\n", 6, "unknown keyword 'window'"},
        BadLevel{"unknown option", kHead + "light l at=0,0,0 colour=1,2,3 glow=5\n", 6, "unknown option 'glow'"},
        BadLevel{"stray word", kHead + "light l at=0,0,0 bright\n", 6, "unexpected word 'bright'"},
        BadLevel{"not a number", kHead + "light l at=0,x,0\n", 6, "at: 'x' is not a whole number"},
        BadLevel{"too few numbers", kHead + "light l at=0,0\n", 6, "at= needs 3 numbers, not 2"},
        BadLevel{"number out of range", kHead + "sound s at=0,0,0 file=a.wav volume=300\n", 6, "volume: 300 is outside 0 to 127"},
        BadLevel{"missing option", kHead + "sound s at=0,0,0\n", 6, "missing file="},
        BadLevel{"unclosed quote", kHead + "texture \"odd picture=wall_brick\n", 6, "a quote is not closed"},
        BadLevel{"texture not named yet", kHead + "room two at=4000,-3000,0 size=1000,3000,1000 walls=glass floor=floor ceiling=stone\n", 6, "no texture named 'glass'"},
        BadLevel{"face without texture", kHead + "room two at=4000,-3000,0 size=1000,3000,1000 walls=stone\n", 6, "no texture for the ceiling"},
        BadLevel{"rooms overlap", kHead + "room two at=3000,-3000,0 size=4000,3000,4000 walls=stone floor=floor ceiling=stone\n", 6, "room 'two' overlaps room 'one' (line 5)"},
        BadLevel{"name used twice", kHead + "light one at=0,0,0\nsound one at=0,0,0 file=a.wav\n", 7, "the name 'one' is used already (line 5)"},
        BadLevel{"no start", "level bad\ntexture stone picture=wall_concrete\nroom one at=0,0,0 size=10,10,10 walls=stone floor=stone ceiling=stone\n", 0, "no 'start' line"},
        BadLevel{"no room", "level bad\nstart at=0,0,0\n", 0, "the level has no room"},
        BadLevel{"switch without target", kHead + "shape s size=10,10,10 texture=stone\nswitch sw shape=s at=0,0,0 target=nothing\n", 7, "target=: nothing named 'nothing'"},
        BadLevel{"object of unknown shape", kHead + "object o shape=ghost at=0,0,0\n", 6, "no shape named 'ghost'"},
        BadLevel{"a blast on what is no barrel", kHead + "shape s size=10,10,10 texture=stone\nobject o shape=s at=500,0,500 blast=2\n", 7, "blast= is only for kind=barrel"},
        BadLevel{"a mass on what is no crate", kHead + "shape s size=10,10,10 texture=stone\nobject o shape=s at=500,0,500 mass=20\n", 7, "mass= and integrity= are only for kind=crate"},
        BadLevel{"a blast the game has not", kHead + "shape s size=10,10,10 texture=stone\nobject o shape=s at=500,0,500 kind=barrel blast=4\n", 7, "blast: 4 is outside 1 to 3"},
        BadLevel{"AI master unknown", kHead + "room two at=4000,-3000,0 size=1000,3000,1000 walls=stone floor=floor ceiling=stone ai=three\n", 6, "ai=: no room named 'three'"},
        BadLevel{"restricted passage to no room", kHead + "room two at=4000,-3000,0 size=1000,3000,1000 walls=stone floor=floor ceiling=stone restricted=three\n", 6, "restricted=: no room named 'three'"},
        BadLevel{"lift station not a lift", kHead + "lift up at=4000,-3000,0 size=1000,3000,1000 walls=stone floor=floor ceiling=stone stations=one\n", 6, "stations=: 'one' is not a lift"},
        BadLevel{"station of no lift", kHead + "station one index=1\n", 6, "'one' is not a lift"},
        BadLevel{"station of nothing", kHead + "station none index=1\n", 6, "no lift named 'none'"},
        BadLevel{"remote station half given", kHead + "lift up at=4000,-3000,0 size=1000,3000,1000 walls=stone floor=floor ceiling=stone\n" + "station up remote=ring:lift:1\n", 7, "is not <level>:<lift>:<environment>:<index>"},
        BadLevel{"remote environment out of range", kHead + "lift up at=4000,-3000,0 size=1000,3000,1000 walls=stone floor=floor ceiling=stone\n" + "station up remote=ring:lift:34:1\n", 7, "'34' is not a number from 0 to 33"},
        BadLevel{"station door not a lift door", kHead + "lift up at=4000,-3000,0 size=1000,3000,1000 walls=stone floor=floor ceiling=stone\n" + "station up door=one\n", 6, "door=: 'one' is not a lift door"},
        BadLevel{"station switch not a switch", kHead + "lift up at=4000,-3000,0 size=1000,3000,1000 walls=stone floor=floor ceiling=stone\n" + "station up switch=one\n", 6, "'one' is not a switch"},
        BadLevel{"alias with a folder", kHead + "alias a/b\n", 6, "an alias is a plain file name"},
        BadLevel{"path through an unknown room", kHead + "path p number=1 rooms=one,two\n", 6, "no room named 'two'"},
        BadLevel{"generator on an unknown path", kHead + "generator g at=0,0,0 path=4,0\n", 6, "path=: no path numbered 4"},
        BadLevel{"a decal off its face", kHead + "decal d room=one face=north at=3900,0 size=400,400\n", 6, "the decal runs off its face"},
        BadLevel{"animation of one texture", kHead + "animate one face=north textures=stone\n", 6, "at least two textures"},
        BadLevel{"unknown npc type", kHead + "npc n type=dragon at=0,0,0\n", 6, "type=dragon is not one of"},
        BadLevel{"fragments of an unknown shape", kHead + "fragments crate pieces=chip:2\n", 6, "no shape named 'crate'"},
        BadLevel{"an unknown piece", kHead + "shape crate size=600,600,600 texture=stone\nfragments crate pieces=chip:2\n", 7, "no shape named 'chip'"},
        BadLevel{"a piece without its count", kHead + "shape crate size=600,600,600 texture=stone\nfragments crate pieces=crate\n", 7, "<shape>:<count>"},
        BadLevel{"a shape breaking into itself", kHead + "shape crate size=600,600,600 texture=stone\nfragments crate pieces=crate:2\n", 7, "cannot break into itself"},
        BadLevel{"too many copies", kHead + "shape crate size=600,600,600 texture=stone\nshape chip size=60,60,60 texture=stone\nfragments crate pieces=chip:21\n", 8, "must be 1 to 20"},
        BadLevel{"a count of no copies", kHead + "shape crate size=600,600,600 texture=stone\nshape chip size=60,60,60 texture=stone\nfragments crate pieces=chip:0\n", 8, "must be 1 to 20"},
        BadLevel{"fragments given twice", kHead + "shape crate size=600,600,600 texture=stone\nshape chip size=60,60,60 texture=stone\nfragments crate pieces=chip:2\nfragments crate pieces=chip:3\n", 9, "has its fragments already"},
        BadLevel{"second level line", kHead + "level again\n", 6, "a second 'level' line"},
        BadLevel{"a light outside every room", kHead + "light l at=5000,-100,100\n", 6, "light 'l' at 5000,-100,100 stands in no room"},
        BadLevel{"a start outside every room", "level bad\ntexture t picture=wall_brick\nstart at=0,10,0\nroom r at=0,-100,0 size=100,100,100 walls=t floor=t ceiling=t\n", 3, "the start (0, 10, 0) is inside no room"}));

// The lines every model below starts from (lines 1 to 5).
const std::string kModelHead =
    "model bad file=kov_huds/bad.rif\n"
    "texture skin picture=skin_marine\n"
    "shape box size=10,10,10 texture=skin\n"
    "skeleton body\n"
    "section root shape=box parent=- offset=0,0,0\n";

TEST(BadSources, ModelSourceFaultsNameTheirLines) {
    struct Case {
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"texture skin picture=skin_marine\n", 1, "the first line must be 'model <name> file=<path>'"},
        {"model bad file=../outside.rif\n", 1, "file= must be a path inside the data folder"},
        {kModelHead + "section arm shape=box parent=leg\n", 6, "parent=: no section named 'leg' before this line"},
        {kModelHead + "section arm shape=hand parent=root\n", 6, "no shape named 'hand'"},
        {kModelHead + "motion m skeleton=body\nkey leg at=0\n", 7, "skeleton 'body' has no section named 'leg'"},
        {kModelHead + "hierarchy h skeleton=body\nsequence type=1 subtype=0 motion=walk\n", 7, "motion=: no motion named 'walk'"},
        {kModelHead + "motion m skeleton=body\nkey root at=0.5 sound=3\nhierarchy h skeleton=body\nsequence type=1 motion=m\n", 7,
         "sound=3: model 'bad' has no sound numbered so (motion 'm' played by sequence at line 9)"},
        {kModelHead + "hierarchy h skeleton=body\n", 6, "hierarchy 'h' has no sequence"},
        {kModelHead + "shapeset s id=1 pairs=root:ghost\n", 6, "pairs=: no shape named 'ghost'"},
        {kModelHead + "shapeset s id=1 pairs=root:box\ncollection c index=1 sets=2\n", 7, "sets=: no shape set with id 2"},
        {kModelHead + "include missing.inc\n", 6, "cannot read"},
        {kModelHead + "motion m skeleton=body\nkey root at=0.5 blows=4\n", 7, "blows"},
    };
    for (const Case& c : cases) {
        ModelDescription model;
        SourceError error;
        // The checks in this loop are not fatal, so one wrong row does not hide the rest. The rows
        // have no description, so the source text is printed to tell them apart.
        EXPECT_FALSE(ParseModelSource(c.text, "models/bad.mdl", model, error)) << c.text;
        EXPECT_EQ(error.file, "models/bad.mdl");
        EXPECT_EQ(error.line, c.line) << error.Text();
        EXPECT_THAT(error.message, ::testing::HasSubstr(c.message));
    }
}

TEST(BadSources, PictureCatalogueFaultsNameTheirLines) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"picture a size=8,8 pattern=swirl\n", "cat.txt:1: unknown pattern 'swirl'"},
        {"picture a size=8,8\npicture a size=8,8\n", "cat.txt:2: a second picture named 'a'"},
        {"picture a size=8,8 text=~\n", "cat.txt:1: text=: the font has no glyph for '~'"},
        {"file x.bmp picture=none\n", "cat.txt:1: no picture named 'none' before this line"},
        {"picture a size=8,8\nfile x.bmp picture=a format=gif\n", "cat.txt:2: unknown format 'gif'"},
        {"picture a size=8,8\nfile x.bmp picture=a format=bmp24 transparent\n", "cat.txt:2: only ILBM files carry a transparent colour"},
    };
    for (const Case& c : cases) {
        PictureCatalogue pictures;
        SourceError error;
        EXPECT_FALSE(pictures.Load(c.text, "cat.txt", error)) << c.text;
        // Unlike the level and model tables this compares the whole text, so file, line and
        // wording are all fixed here and a reworded message needs a change in the table too.
        EXPECT_EQ(error.Text(), c.message);
    }
}

// Layouts that read well line by line but cannot be played: each fault at its line, every one reported.
TEST(BadSources, ALayoutTheStartCannotWalkIsReportedLineByLine) {
    // Room one (line 5) runs x 0..4000, y -3000..0, z 0..4000; its floor is y = 0.
    const std::string shape = "shape crate size=600,600,600 texture=stone\n";  // line 6
    // Two rules explain the numbers below: y grows downward, so a height of 1000 units is y =
    // -1000, and an object's at= is the middle of its base. The crate at 3900,0,2000 therefore
    // spans x 3600 to 4200, y -600 to 0 and z 1700 to 2300. Room one ends at x 4000, which leaves
    // the corner (4200, -600, 1700) outside.
    struct Case {
        const char* what;
        std::string text;
        // The beginnings of the expected reports, in line order. One gap can cause two of them: in
        // the first row the door runs from x 4000 to 4400 and room two starts at 4500, so the door
        // opens into room one alone and room two is cut off from the start.
        std::vector<std::string> faults;
    } cases[] = {
        {"a door 100 units short of the next room",
         kHead + "door d at=4000,-2000,1000 size=400,2000,400 walls=stone floor=floor ceiling=stone panel=stone\n"
                 "room two at=4500,-3000,0 size=4000,3000,4000 walls=stone floor=floor ceiling=stone\n",
         {"bad.lvl:6: door 'd' opens into 1 room: a door is a small room between two rooms",
          "bad.lvl:7: room 'two' cannot be reached from the start (in room 'one')"}},
        {"a room that touches nothing",
         kHead + "room far at=9000,-3000,0 size=1000,3000,1000 walls=stone floor=floor ceiling=stone\n",
         {"bad.lvl:6: room 'far' cannot be reached from the start (in room 'one')"}},
        {"a passage open to nothing",
         kHead + "door d at=4000,-2000,1000 size=400,2000,400 walls=stone floor=floor ceiling=stone panel=stone\n",
         {"bad.lvl:6: door 'd' opens into 1 room"}},
        {"an object through a wall", kHead + shape + "object o shape=crate at=3900,0,2000\n",
         {"bad.lvl:7: object 'o' sticks out of the rooms: its corner (4200, -600, 1700) is inside no room"}},
        {"an object in mid-air", kHead + shape + "object o shape=crate at=2000,-1000,2000\n",
         {"bad.lvl:7: object 'o' stands 1000 units above the floor of room 'one' with nothing under it"}},
        {"a start in mid-air",
         "level bad\ntexture stone picture=wall_concrete\nstart at=500,-900,500\n"
         "room one at=0,-3000,0 size=4000,3000,4000 walls=stone floor=stone ceiling=stone\n",
         {"bad.lvl:3: the start is 900 units above the floor of room 'one' (y = 0): it stands in mid-air"}},
        {"two faults of the layout, both",
         kHead + shape + "object o shape=crate at=3900,0,2000\nobject p shape=crate at=2000,-1000,2000\n",
         {"bad.lvl:7: object 'o' sticks out", "bad.lvl:8: object 'p' stands 1000 units above"}},
        {"two faulty lines, both", kHead + "light l at=0,x,0\nsound s at=0,0,0\n",
         {"bad.lvl:6: at: 'x' is not a whole number", "bad.lvl:7: sound: missing file="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelDescription level;
        std::vector<SourceError> errors;
        EXPECT_FALSE(ParseLevelSource(c.text, "bad.lvl", level, errors));
        std::vector<std::string> texts;
        for (const SourceError& e : errors) texts.push_back(e.Text());
        // The counts must agree before the loop indexes both lists. This also fails a row that
        // reports more than it should, such as a follow-on fault from a line already found bad.
        ASSERT_EQ(texts.size(), c.faults.size()) << ::testing::PrintToString(texts);
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_THAT(texts[i], ::testing::StartsWith(c.faults[i]));
    }
    // Stacked, hung, on a wall or on the floor: all stand.
    LevelDescription level;
    std::vector<SourceError> errors;
    // Each of these touches something that holds it. Crate a stands on the floor at y = 0 and
    // reaches up to -600, which is where b stands, turned or not. The lamp's shape reaches from
    // -2400 up to -3000, the ceiling. The switch is 600 wide around x = 300, so its side lies on
    // the wall at x = 0; it hangs 1500 units up and is still accepted.
    EXPECT_TRUE(ParseLevelSource(kHead + shape +
                                     "object a shape=crate at=2000,0,2000\nobject b shape=crate at=2000,-600,2000 yaw=30\n"
                                     "lamp l shape=crate at=1000,-2400,1000 colour=1,2,3 range=100 brightness=65536\n"
                                     "switch s shape=crate at=300,-1500,300 target=a\n",
                                 "bad.lvl", level, errors))
        << ::testing::PrintToString(errors.empty() ? std::string() : errors.front().Text());
}

// One source with faults of many kinds, each a whole-level or layout fault of a line that reads well.
const std::string kManyFaults = kHead +
                                "sound one at=100,-100,100 file=a.wav\n"                                                    // 6
                                "room two at=3000,-3000,0 size=4000,3000,4000 walls=stone floor=floor ceiling=stone\n"    // 7
                                "object o shape=ghost at=2000,0,2000\n"                                                     // 8
                                "light l at=9000,-100,100\n"                                                                // 9
                                "shape crate size=600,600,600 texture=stone\n"                                              // 10
                                "object p shape=crate at=2000,-1000,2000\n"                                                 // 11
                                "switch sw shape=crate at=300,-1500,300 target=nothing\n"                                   // 12
                                "path route number=1 rooms=one,three\n"                                                     // 13
                                "object q shape=crate at=8000,0,100\n"                                                      // 14
                                "lift up at=0,-3000,4000 size=1000,3000,1000 walls=stone floor=floor ceiling=stone stations=one\n"  // 15
                                "decal d room=one face=north at=3900,0 size=400,400\n";                                     // 16
const std::vector<std::string> kManyFaultTexts = {
    "bad.lvl:6: the name 'one' is used already (line 5)",
    "bad.lvl:7: room 'two' overlaps room 'one' (line 5)",
    "bad.lvl:8: no shape named 'ghost'",
    "bad.lvl:9: light 'l' at 9000,-100,100 stands in no room",
    "bad.lvl:11: object 'p' stands 1000 units above the floor of room 'one'",
    "bad.lvl:12: target=: nothing named 'nothing'",
    "bad.lvl:13: path 'route': no room named 'three'",
    "bad.lvl:14: object 'q' at 8000,0,100 stands in no room",
    "bad.lvl:15: stations=: 'one' is not a lift",
    "bad.lvl:16: the decal runs off its face",
};

std::vector<std::string> ErrorTexts(const std::vector<SourceError>& errors) {
    std::vector<std::string> texts;
    for (const SourceError& e : errors) texts.push_back(e.Text());
    return texts;
}

TEST(BadSources, EveryWholeLevelFaultIsReportedAtItsLineInLineOrder) {
    LevelDescription level;
    std::vector<SourceError> errors;
    EXPECT_FALSE(ParseLevelSource(kManyFaults, "bad.lvl", level, errors));
    const std::vector<std::string> texts = ErrorTexts(errors);
    ASSERT_EQ(texts.size(), kManyFaultTexts.size()) << ::testing::PrintToString(texts);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_THAT(texts[i], ::testing::StartsWith(kManyFaultTexts[i]));

    // The first-error form gives the first of them.
    SourceError first;
    EXPECT_FALSE(ParseLevelSource(kManyFaults, "bad.lvl", level, first));
    EXPECT_THAT(first.Text(), ::testing::StartsWith(kManyFaultTexts.front()));

    // Faults of the level as a whole come before those of its lines.
    EXPECT_FALSE(ParseLevelSource("level bad\ntexture t picture=wall_brick\nlight l at=0,0,0\n", "bad.lvl", level, errors = {}));
    EXPECT_THAT(ErrorTexts(errors), ::testing::ElementsAre("bad.lvl: the level has no room", "bad.lvl: the level has no 'start' line",
                                                           "bad.lvl:3: light 'l' at 0,0,0 stands in no room"));
}

TEST(BadSources, EveryMissingPictureOfALevelIsReported) {
    PictureCatalogue pictures;
    SourceError error;
    std::string catalogue;
    // The real catalogue is loaded so that the pictures named in kHead are found, which leaves the
    // invented names as the only ones missing.
    ASSERT_TRUE(ReadWholeHostFile(fs::path(KOV_SOURCE_DIR) / "data/images/pictures.txt", catalogue));
    ASSERT_TRUE(pictures.Load(catalogue, "pictures.txt", error)) << error.Text();
    LevelDescription level;
    // Parsing succeeds here because the parser is given no catalogue and cannot tell that a
    // picture is missing. That comes out in AddLevelOutputs, which receives both.
    ASSERT_TRUE(ParseLevelSource(kHead + "texture glass picture=no_glass\ntexture tin picture=no_tin\n"
                                         "sprite spark pictures=wall_concrete,no_spark size=10,10\n",
                                 "bad.lvl", level, error))
        << error.Text();
    OutputSet outputs;
    std::vector<std::string> problems;
    EXPECT_FALSE(AddLevelOutputs(level, pictures, outputs, problems));
    EXPECT_THAT(problems, ::testing::ElementsAre(::testing::StartsWith("bad.lvl:6: no picture named 'no_glass'"),
                                                 ::testing::StartsWith("bad.lvl:7: no picture named 'no_tin'"),
                                                 ::testing::StartsWith("bad.lvl:8: no picture named 'no_spark'")));
    // A level that fails adds nothing to the set, not even files for the pictures that were found,
    // so no part of it can be written.
    EXPECT_TRUE(outputs.Files().empty());
}

TEST(BadSources, StaleFilesAreThoseTheLastManifestListsAndNoSourceMakesNow) {
    OutputSet outputs;
    outputs.Add("kov_rifs/demo.rif", {1});
    // Only two of the listed lines are stale. demo.rif is still made, so it stays; the manifest
    // does not count as stale although it is not among the outputs; the path that climbs out of
    // the folder, the absolute path and the blank line are passed over, which keeps removal inside
    // the output folder. The last line counts even without a newline at its end. The result keeps
    // the order of the manifest.
    EXPECT_EQ(StaleFiles("kov_rifs/demo.rif\nkov_rifs/gone.rif\nlevels.manifest\n../outside\n/etc/passwd\n\nGenG-Tex/gone/a.BM0", outputs),
              (std::vector<std::string>{"kov_rifs/gone.rif", "GenG-Tex/gone/a.BM0"}));
}

// The tool itself: a bad source makes it fail, report where, and leave the output folder untouched.
// A source folder with the shared picture catalogue in `folder`, and the command that runs the tool from
// it into "out", its output sent as `redirections` says.
std::string PrepareToolRun(test::TempFolder& folder, const std::string& redirections) {
    std::string catalogue;
    // This has to be EXPECT_TRUE: a fatal assertion returns without a value, which does not
    // compile in a function that returns a string.
    EXPECT_TRUE(ReadWholeHostFile(fs::path(KOV_SOURCE_DIR) / "data/images/pictures.txt", catalogue));
    folder.WriteFile("source/images/pictures.txt", catalogue);
    // The command reads the sources afresh when it runs, so a test can change them and run the
    // same string again. The "out" folder is not made here, which lets its mere existence show
    // that the tool wrote something.
    return std::string(KOV_BINARY_DIR) + "/tools/make_levels " + folder.Join("source") + " " + folder.Join("out") + " " +
           redirections;
}

TEST(BadSources, TheToolExitsWithAFailureAndWritesNothing) {
    test::TempFolder folder;
    const std::string command = PrepareToolRun(folder, "2>" + folder.Join("errors.txt"));
    folder.WriteFile("source/levels/good.lvl", kHead);
    // The second level is another level of the same lines.
    const std::string worse = "level worse" + kHead.substr(kHead.find('\n'));
    folder.WriteFile("source/levels/worse.lvl", worse + "light l at=0,0,0 colour=300,0,0\n");
    const int status = std::system(command.c_str());
    // A result of -1 means no child process could be started, and the status macros below would
    // have nothing to decode.
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::optional<std::string> errors = folder.ReadFile("errors.txt");
    ASSERT_TRUE(errors.has_value());
    EXPECT_THAT(*errors, ::testing::HasSubstr("worse.lvl:6: colour: 300 is outside 0 to 255"));
    EXPECT_FALSE(fs::exists(folder.Join("out")));

    // Mended, the same run writes the files and their manifest.
    folder.WriteFile("source/levels/worse.lvl", worse + "light l at=0,0,0 colour=250,0,0\n");
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The output takes its name from the 'level' line and not from the source file: good.lvl holds
    // kHead, which says "level bad", and so becomes bad.rif.
    EXPECT_TRUE(fs::exists(folder.Join("out/kov_rifs/bad.rif")));
    EXPECT_TRUE(fs::exists(folder.Join("out/kov_rifs/worse.rif")));
    EXPECT_TRUE(fs::exists(folder.Join("out/levels.manifest")));
}

// A run reports every fault of every source, each at its line, and writes nothing.
TEST(BadSources, TheToolReportsEveryFaultOfEverySourceAndWritesNothing) {
    test::TempFolder folder;
    // The two streams go to separate files, so the faults and the list of files made can be
    // checked apart.
    const std::string command = PrepareToolRun(folder, std::string(">") + folder.Join("made.txt") + " 2>" + folder.Join("errors.txt"));
    folder.WriteFile("source/levels/bad.lvl", kManyFaults);
    folder.WriteFile("source/levels/good.lvl", "level good" + kHead.substr(kHead.find('\n')));
    folder.WriteFile("source/levels/worse.lvl", "level worse" + kHead.substr(kHead.find('\n')) + "light l at=0,x,0\nsound s at=0,0,0\n");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = folder.ReadFile("errors.txt").value_or("");
    // from moves up to each fault found, so the next one must appear at or after it, which checks
    // the order as well as the presence. A missing fault leaves from where it was, and the
    // remaining ones are still looked for.
    size_t from = 0;
    for (const std::string& fault : kManyFaultTexts) {
        const size_t at = errors.find(folder.Join("source/levels/") + fault, from);
        EXPECT_NE(at, std::string::npos) << fault << "\n" << errors;
        if (at != std::string::npos) from = at;
    }
    EXPECT_THAT(errors, ::testing::HasSubstr(folder.Join("source/levels/worse.lvl") + ":6: at: 'x' is not a whole number"));
    EXPECT_THAT(errors, ::testing::HasSubstr(folder.Join("source/levels/worse.lvl") + ":7: sound: missing file="));
    EXPECT_FALSE(fs::exists(folder.Join("out")));
    // The list of files made must not claim a level that was held back.
    EXPECT_THAT(folder.ReadFile("made.txt").value_or(""), ::testing::Not(::testing::HasSubstr("bad.rif")));
}

// Sources that each read well but do not go together, a level with pictures of its own, and the lines
// the tool prints for what it made; a level whose source is gone is gone from the output too.
TEST(BadSources, TheToolNamesBothSourcesOfOneLevelAndTellsWhatItMade) {
    test::TempFolder folder;
    const std::string command = PrepareToolRun(folder, std::string(">") + folder.Join("made.txt") + " 2>" + folder.Join("errors.txt"));
    folder.WriteFile("source/levels/first.lvl", kHead);
    folder.WriteFile("source/levels/second.lvl", "# the same level again\n" + kHead);
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_THAT(folder.ReadFile("errors.txt").value_or(""),
                ::testing::HasSubstr("second.lvl:2: level 'bad' is made by " + folder.Join("source/levels/first.lvl") +
                                     ":1 already: a level's file (kov_rifs/bad.rif) is named by its 'level' line"));

    // The second source made its own level, with a picture of its own beside it.
    const std::string own = "level own" + kHead.substr(kHead.find('\n'));
    folder.WriteFile("source/levels/second.lvl", own + "texture mine picture=own_stripes\n");
    // The picture list is tied to its level by the shared file name, second, while its output
    // folder is named after the level itself: GenG-Tex/own.
    folder.WriteFile("source/levels/second.pictures.txt", "picture own_stripes size=16,16 pattern=stripes cell=4\n");
    // This run must succeed for the test to go on, because the later steps need its files and
    // manifest in the output folder.
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.ReadFile("errors.txt").value_or("");
    const std::string made = folder.ReadFile("made.txt").value_or("");
    EXPECT_THAT(made, ::testing::HasSubstr("first.lvl: kov_rifs/bad.rif (1 rooms, 0 objects; named by its 'level' line)\n"));
    EXPECT_THAT(made, ::testing::HasSubstr("second.lvl: kov_rifs/own.rif (1 rooms, 0 objects; named by its 'level' line)\n"));
    EXPECT_TRUE(fs::exists(folder.Join("out/GenG-Tex/own/own_stripes.BM0")));
    // Another level cannot use that picture.
    folder.WriteFile("source/levels/first.lvl", kHead + "texture mine picture=own_stripes\n");
    // This run fails and must leave the output of the last good run alone: own.rif and its entry
    // in the manifest are needed for the removal checked below.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_THAT(folder.ReadFile("errors.txt").value_or(""), ::testing::HasSubstr("first.lvl:6: no picture named 'own_stripes'"));

    // The second source deleted: its level is removed and no longer listed.
    folder.WriteFile("source/levels/first.lvl", kHead);
    // Only the level source is deleted and its picture list stays behind. The next run must still
    // succeed, and must not make the picture of a level that is gone.
    fs::remove(folder.Join("source/levels/second.lvl"));
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.ReadFile("errors.txt").value_or("");
    // Both files were listed by the last good run and no source makes them now, which is the same
    // rule the StaleFiles test checks on plain text.
    EXPECT_FALSE(fs::exists(folder.Join("out/kov_rifs/own.rif")));
    EXPECT_FALSE(fs::exists(folder.Join("out/GenG-Tex/own/own_stripes.BM0")));
    EXPECT_THAT(folder.ReadFile("out/levels.manifest").value_or(""), ::testing::Not(::testing::HasSubstr("own")));
    EXPECT_THAT(folder.ReadFile("made.txt").value_or(""), ::testing::HasSubstr("kov_rifs/own.rif removed"));
}

}  // namespace
}  // namespace kov::levelkit
