// The demo levels the build makes in build/data, read as the game reads them: through the headless file
// system and the chunk library, every chunk a registered class, and holding what their sources say.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <set>

#include "chunks/bitmap_names.h"
#include "chunks/environment.h"
#include "chunks/module.h"
#include "chunks/object.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "chunks/shape.h"
#include "chunks/start_position.h"
#include "chunks/strategy.h"
#include "chunks/subshape.h"
#include "tests/support/test_platform.h"
#include "tools/levelkit/images.h"
#include "tools/levelkit/level_source.h"
#include "tools/levelkit/level_writer.h"
#include "tools/levelkit/output.h"
#include "tools/levelkit/readback.h"

namespace kov::levelkit {
namespace {

namespace fs = std::filesystem;
using namespace chunks;

// The built files under this folder are what the tests judge, while the expected values are mostly
// read from the source tree below. Both roots are absolute or relative exactly as the build macros
// give them.
const fs::path kDataFolder = fs::path(KOV_BINARY_DIR) / "data";
const fs::path kSourceFolder = fs::path(KOV_SOURCE_DIR) / "data";

// Reads a host file whole, as raw bytes in a string. The check is EXPECT rather than ASSERT
// because GoogleTest's fatal checks need a function returning void, so after a failed read the
// test is marked failed but the caller still goes on with whatever the string holds.
std::string ReadData(const fs::path& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeHostFile(path, bytes)) << path << " was not made by the build";
    return bytes;
}

// Parses the text description that a test compares with the built level. As in ReadData, a parse
// error is recorded with its text and the level is still returned, so later mismatches in the same
// test may only follow from that first failure.
LevelDescription ReadSource(const std::string& name) {
    LevelDescription level;
    SourceError error;
    const fs::path path = kSourceFolder / "levels" / (name + ".lvl");
    EXPECT_TRUE(ParseLevelSource(ReadData(path), path.string(), level, error)) << error.Text();
    return level;
}

// A level file loaded by the game's own path: a game-style name through the headless file system.
class LoadedLevel {
public:
    // Takes the bare level name, such as "demo", and builds both paths from it. The chunk classes
    // are registered before the file is opened, because the loading test expects that no chunk is
    // left raw.
    explicit LoadedLevel(const std::string& name) {
        RegisterAllChunkClasses();
        // The file is stored as "kov_rifs/demo.rif" but opened as "KOV_RIFS\demo.RIF", so a load
        // succeeds only if the headless file system matches names without regard to case or to the
        // kind of slash.
        const std::string stored = "kov_rifs/" + name + ".rif";
        EXPECT_TRUE(tp.files.AddFile(stored, ReadData(kDataFolder / stored)));
        file = std::make_unique<RifFileChunk>("KOV_RIFS\\" + name + ".RIF");
    }
    // Scans the level's objects in list order and returns the first with exactly this name, case
    // included, or null if there is none. Callers assert on the result before using it.
    ObjectChunk* Object(const std::string& objectName) const {
        shell::List<ObjectChunk*> objects;
        file->ListObjectChunks(objects);
        for (ObjectChunk* o : objects)
            if (o->ObjectData().name == objectName) return o;
        return nullptr;
    }
    // Declared before the file so that it is constructed first and destroyed last: the constructor
    // needs the platform to add and open the level, and the platform is still there when the
    // chunks are torn down.
    test::ScopedHeadlessPlatform tp;
    std::unique_ptr<RifFileChunk> file;
};

// A module is an object whose header lacks the placed-object flag. The header is tested first
// because it can be null, and an object without one counts as placed, not as a module.
bool IsModule(const ObjectChunk& object) {
    return object.FindHeader() && !(object.FindHeader()->flags & kObjectFlagPlacedObject);
}

// The parameter is the level's bare name, used both for its source in ReadSource and for its built
// file in LoadedLevel.
class DemoLevelTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoLevelTest, LoadsWithEveryChunkRegisteredAndHoldsItsSource) {
    const LevelDescription level = ReadSource(GetParam());
    const LoadedLevel loaded(GetParam());
    // Fatal, since everything after this walks the chunk tree and would say nothing useful about a
    // file that failed to load.
    ASSERT_EQ(loaded.file->ErrorCode(), kChunkErrorNone);
    EXPECT_THAT(ListRawChunks(*loaded.file), ::testing::IsEmpty());

    EnvironmentDataChunk* environment = FindEnvironmentData(*loaded.file);
    ASSERT_NE(environment, nullptr);
    ASSERT_NE(environment->FindChild<RifNameChunk>(), nullptr);
    EXPECT_EQ(environment->FindChild<RifNameChunk>()->name, level.name);

    shell::List<ObjectChunk*> objects;
    loaded.file->ListObjectChunks(objects);
    // The count of modules so far doubles as the room number expected next: the third module found
    // must have index 2 and the name of level.rooms[2].
    size_t modules = 0, placed = 0;
    for (ObjectChunk* object : objects) {
        ASSERT_NE(object->GetShapeChunk(), nullptr) << object->ObjectData().name;
        std::string why;
        EXPECT_TRUE(ValidateChunkShapeData(object->GetShapeChunk()->ShapeData(), &why)) << why;
        if (!IsModule(*object)) {
            ++placed;
            continue;
        }
        // Modules come first, in room order; each sees itself first and passes only into modules.
        EXPECT_EQ(object->ObjectData().name, level.rooms[modules].name);
        EXPECT_EQ(object->ObjectData().index, static_cast<int32_t>(modules));
        ModuleDataChunk* data = FindModuleData(*object);
        ASSERT_NE(data, nullptr);
        const auto* visible = data->FindChild<VisibleModuleArrayChunk>();
        ASSERT_NE(visible, nullptr);
        ASSERT_FALSE(visible->entries.empty());
        EXPECT_EQ(visible->entries.front().moduleIndex, object->ObjectData().index);
        for (const AdjacentModuleEntryPoint& entry : data->FindChild<AdjacentModuleEntryPointsChunk>()->entryPoints) {
            // Entry points refer to their neighbour by object index, so the index is resolved
            // through the file before the neighbour's kind can be checked.
            ObjectChunk* other = loaded.file->GetObjectChunkByIndex(entry.moduleIndex);
            ASSERT_NE(other, nullptr);
            EXPECT_TRUE(IsModule(*other));
        }
        ++modules;
    }
    // The loop checks only the objects that are present, so these totals are what catch a room or
    // placed object of the source that did not reach the built file.
    EXPECT_EQ(modules, level.rooms.size());
    EXPECT_EQ(placed, level.objects.size());

    // With 1.0 as the second argument the start position comes back in the source's own units, so
    // it can be compared exactly, without a tolerance.
    const PlayerStart start = GetPlayerStart(environment, 1.0);
    EXPECT_EQ(start.position, (ChunkIntVector{level.start.position.x, level.start.position.y, level.start.position.z}));
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoLevelTest, ::testing::Values("demo", "demo_ring", "demo_tower", "hangar"));

TEST(DemoLevels, FilesTakeTheFormTheirSourcesGive) {
    // These eight bytes also open the compressed language file. The two levels begin with
    // different marks, yet both go through the same loading test above, so that test covers both
    // forms.
    EXPECT_EQ(ReadData(kDataFolder / "kov_rifs/demo.rif").substr(0, 8), "TSLCRIF1");
    EXPECT_EQ(ReadData(kDataFolder / "kov_rifs/demo_tower.rif").substr(0, 8), "TSLINFF2");
}

TEST(DemoLevels, DemoHoldsEveryKindOfThing) {
    const LoadedLevel loaded("demo");
    const std::map<std::string, int> counts = CountChunks(*loaded.file);
    for (const char* id : {"SHPMORPH", "TEXTANIM", "SHPVTINT", "PLOBJLIT", "OBJTRAK2", "ALTLOCAT", "GAMEMODE", "ENVPALET",
                           "ENVTXLIT", "CLRLOOKP", "RIFCHILD", "BMPNAMES", "LIGHTSET", "STDLIGHT", "GLOGENDC", "KOVENVIR",
                           "KOVSTART", "KOVGENER", "KOVGENEX", "GENEXSET", "KOVPATH2", "SOUNDOB2", "VIOBJECT", "KOVCABLE",
                           "PARGENER", "KOVDECAL", "WAYPOINT", "AIMODMAS", "AIMODSLA", "MODACOUS", "RANTEXID", "RSPRITES",
                           "SPRACTIO", "BMPLSTST", "PLACHIER", "PLHISEQU"}) {
        // The count test comes before at(), which would throw for an absent id; a missing kind is
        // reported as 0 and the loop goes on to name the others.
        EXPECT_GT(counts.count(id) ? counts.at(id) : 0, 0) << id;
    }
    std::set<int32_t> types;
    // A depth-first walk over the whole tree. It is held in a std::function because the lambda
    // calls itself by name through its reference capture. Chunks that are not parents end their
    // branch, as the cast gives null.
    std::function<void(const Chunk&)> walk = [&](const Chunk& c) {
        if (const auto* strategy = dynamic_cast<const ObjectStrategyChunk*>(&c)) types.insert(strategy->StrategyType());
        if (const auto* parent = dynamic_cast<const ParentChunk*>(&c))
            for (const Chunk* child = parent->FirstChild(); child; child = child->NextSibling()) walk(*child);
    };
    walk(*loaded.file);
    // The set must match exactly, so a strategy type newly used in the demo level has to be added
    // here as well as one dropped from it removed. Several objects of one type count once.
    EXPECT_EQ(types, (std::set<int32_t>{50, 51, 52, 54, 59, 61, 62, 64, 68, 69, 70, 72, 73, 75, 76, 77, 78, 79}));
}

TEST(DemoLevels, SwitchesNameTheBlocksOfTheirDoors) {
    const LoadedLevel loaded("demo");
    ObjectChunk* switchObject = loaded.Object("switch_w");
    ObjectChunk* door = loaded.Object("door_w");
    ASSERT_NE(switchObject, nullptr);
    ASSERT_NE(door, nullptr);
    const auto* data = switchObject->FindStrategyData()->DataAs<BinarySwitchStrategyData>();
    ASSERT_NE(data, nullptr);
    // Checked before the comparison below, because a switch without a target and a door without a
    // name could otherwise agree by both being null.
    EXPECT_FALSE(door->ObjectData().sbName.IsNull());
    EXPECT_EQ(data->switchValues.target, door->ObjectData().sbName);
    EXPECT_EQ(data->switchValues.targetRequest, 1);
    // The door opens by the switch: a switch door whose shape morphs to its open frame.
    EXPECT_EQ(door->FindStrategyData()->StrategyType(), SwitchDoorStrategyData::kType);
    EXPECT_NE(door->GetShapeChunk()->FindChild<ShapeMorphChunk>(), nullptr);
}

TEST(DemoLevels, TheDecksSwitchIsATriggerBoxAndItsTrackWaitsWithoutLooping) {
    const LoadedLevel loaded("demo");
    ObjectChunk* box = loaded.Object("switch_deck");
    ObjectChunk* deck = loaded.Object("deck1");
    ObjectChunk* fanSwitch = loaded.Object("switch_fan");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(deck, nullptr);
    ASSERT_NE(fanSwitch, nullptr);
    const auto* volume = box->FindStrategyData()->DataAs<VolumeSwitchStrategyData>();
    ASSERT_NE(volume, nullptr);
    // The first corner is the lower on each axis, giving a box of 1400 by 2100 by 1800 units. As y
    // grows downwards, it reaches from 2000 above the zero level to 100 below it.
    EXPECT_EQ(volume->corner, (ChunkIntVector{500, -2000, -3900}));
    EXPECT_EQ(volume->oppositeCorner, (ChunkIntVector{1900, 100, -2100}));
    // Fatal because the next lines read element 0. Targets and values are parallel lists:
    // values[0] is the request sent to targets[0].
    ASSERT_EQ(volume->switches.targets.size(), 1u);
    EXPECT_EQ(volume->switches.targets[0].name, deck->ObjectData().sbName);
    EXPECT_EQ(volume->switches.values[0], 2) << "toggle";
    // The mask 6 picks out bits 1 and 2, and the result 2 means that bit 1 is set and bit 2 clear.
    // Other bits of the word are left unchecked.
    EXPECT_EQ(volume->switches.flagWord & 6u, 2u) << "the off edge repeats the request";
    const auto* track = deck->FindChild<ObjectTrackChunk>();
    ASSERT_NE(track, nullptr);
    // Both flags must be clear at load: the deck stands still until its switch asks for movement,
    // and does not repeat the track.
    EXPECT_EQ(track->flags & (kTrackFlagLoop | kTrackFlagPlaying), 0u);
    ASSERT_EQ(track->points.size(), 1u);
    EXPECT_EQ(track->points[0].thirdPoint, (ChunkIntVector{0, 0, 0})) << "the deck's reference point is on its path";
    const auto* fan = fanSwitch->FindStrategyData()->DataAs<BinarySwitchStrategyData>();
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(fan->switchValues.switchFlags & 1, 1) << "on, as the fan runs";
}

TEST(DemoLevels, TouchingRoomsOpenIntoAndSeeEachOther) {
    const LoadedLevel loaded("demo");
    ObjectChunk* hall = loaded.Object("hall");
    ASSERT_NE(hall, nullptr);
    ModuleDataChunk* data = FindModuleData(*hall);
    // Gathered by name, since entries hold only object indexes. Only membership is tested below,
    // so the order of the entries does not matter and further visible modules are allowed.
    std::set<std::string> visible;
    for (const VisibleModuleEntry& entry : data->FindChild<VisibleModuleArrayChunk>()->entries)
        visible.insert(loaded.file->GetObjectChunkByIndex(entry.moduleIndex)->ObjectData().name);
    for (const char* name : {"hall", "door_n", "door_s", "door_w", "corridor_e", "store", "lab"}) EXPECT_TRUE(visible.count(name)) << name;
    // The gallery is up a lift shaft, out of every line of sight from the hall.
    EXPECT_FALSE(visible.count("gallery"));

    // The corridor is entered at the foot of the hall's east wall, a step past it inside the corridor.
    bool found = false;
    for (const AdjacentModuleEntryPoint& entry : data->FindChild<AdjacentModuleEntryPointsChunk>()->entryPoints) {
        if (loaded.file->GetObjectChunkByIndex(entry.moduleIndex)->ObjectData().name != "corridor_e") continue;
        EXPECT_EQ(entry.position, (ChunkIntVector{4200, 0, 0}));
        // Without this mark the test would pass when the hall had no opening into the corridor at
        // all, as the position check inside the loop would not run.
        found = true;
    }
    EXPECT_TRUE(found);
}

// The crawlway's opening into the store is a restricted passage both ways; its opening into the nook
// and the store's other openings are not.
TEST(DemoLevels, TheCrawlwayFromTheStoreIsARestrictedPassage) {
    const LoadedLevel loaded("demo");
    // Returns the flags of the first opening from one room into another. A missing room or opening
    // records its own failure and gives -1, which cannot pass for the 0 of an unrestricted
    // opening. The early return stands in for a fatal check, which a lambda returning a value
    // cannot use.
    const auto flagsOf = [&](const char* from, const char* to) {
        ObjectChunk* room = loaded.Object(from);
        EXPECT_NE(room, nullptr) << from;
        if (room == nullptr) return -1;
        for (const AdjacentModuleEntryPoint& entry : FindModuleData(*room)->FindChild<AdjacentModuleEntryPointsChunk>()->entryPoints)
            if (loaded.file->GetObjectChunkByIndex(entry.moduleIndex)->ObjectData().name == to) return entry.entryFlags;
        ADD_FAILURE() << from << " has no opening into " << to;
        return -1;
    };
    EXPECT_EQ(flagsOf("store", "crawlway"), kEntryPointFlag3);
    // Each room keeps its own list of entry points, so the two directions are separate records and
    // both must carry the flag.
    EXPECT_EQ(flagsOf("crawlway", "store"), kEntryPointFlag3);
    EXPECT_EQ(flagsOf("crawlway", "nook"), 0);
    EXPECT_EQ(flagsOf("store", "door_n"), 0);
}

TEST(DemoLevels, EveryBitmapHasItsImageForBothDisplayDepths) {
    const LoadedLevel loaded("demo");
    const auto* bitmaps = FindEnvironmentData(*loaded.file)->FindChild<BitmapNamesChunk>();
    ASSERT_NE(bitmaps, nullptr);
    // An empty list would let the loop below pass without checking a single image.
    ASSERT_GT(bitmaps->entries.Count(), 0);
    for (const BitmapNameEntry& entry : bitmaps->entries) {
        // Drops the extension from the last dot on, so "wall.bmp" would give "wall". A name
        // without a dot is kept whole, because rfind then returns npos and substr takes
        // everything.
        const std::string base = entry.fileName.substr(0, entry.fileName.rfind('.'));
        std::string why;
        const std::string deep = ReadData(kDataFolder / "GenG-Tex/demo" / (base + ".BM0"));
        const auto bmp = DecodeImage({reinterpret_cast<const uint8_t*>(deep.data()), deep.size()}, why);
        // An empty palette shows that the picture holds direct colours, as against the indexed
        // images below.
        EXPECT_TRUE(bmp && bmp->palette.empty()) << base << ": " << why;
        const std::string shallow = ReadData(kDataFolder / "ToolsTex/demo" / (base + ".PG0"));
        // The last argument limits the number of colours, so an image offering only larger
        // palettes would fail to decode. 256 is the most that 8-bit indexes can address.
        const auto ilbm = DecodeImage({reinterpret_cast<const uint8_t*>(shallow.data()), shallow.size()}, why, 256);
        ASSERT_TRUE(ilbm) << base << ": " << why;
        EXPECT_EQ(ilbm->palette, LevelPalette());
        EXPECT_EQ(ilbm->picture.width, bmp->picture.width);
        // Each game mode's 8-bit textures carry the mode's palette.
        const std::string night = ReadData(kDataFolder / "game-tex/demo/night" / (base + ".PG0"));
        const auto dark = DecodeImage({reinterpret_cast<const uint8_t*>(night.data()), night.size()}, why, 256);
        ASSERT_TRUE(dark) << base << ": " << why;
        // The expected palette is computed from the level's own by the same factor for each
        // bitmap, so changing the night mode's brightness in the level means changing 0.45 here
        // too.
        EXPECT_EQ(dark->palette, ScalePalette(LevelPalette(), 0.45));
    }
    // The sprite's pictures stand where the image resolver builds sprite paths.
    for (const char* frame : {"flame_a", "flame_b", "flame_c"})
        EXPECT_TRUE(fs::exists(kDataFolder / "GenG-Tex/Sprites/flame" / (std::string(frame) + ".BM0"))) << frame;
}

// Where the rooms' walls are cut round their doorways, no corner of one polygon lies part-way along the
// edge of another of the same face: such a point is rounded apart from the edge when drawn and shows as a dotted crack.
TEST(DemoLevels, NoCornerOfAWallLiesPartWayAlongTheEdgeOfAnother) {
    const LoadedLevel loaded("demo");
    for (const char* name : {"hall", "reactor", "store", "gallery"}) {
        SCOPED_TRACE(name);
        ObjectChunk* room = loaded.Object(name);
        ASSERT_NE(room, nullptr);
        const ChunkShapeData& shape = room->GetShapeChunk()->ShapeData();
        int junctions = 0;
        // Runs over ordered pairs: polygon a gives the edges and b the corners. Both orders are
        // needed, since a corner of b may lie on an edge of a while no corner of a touches an edge
        // of b.
        for (size_t a = 0; a < shape.polygons.size(); ++a) {
            const ChunkPolygon& edges = shape.polygons[a];
            for (int e = 0; e < edges.vertexCount; ++e) {
                const ChunkIntVector& p = shape.points[static_cast<size_t>(edges.vertices[e])];
                // The remainder closes the outline: with four vertices, edge 3 runs from vertex 3
                // back to vertex 0.
                const ChunkIntVector& q = shape.points[static_cast<size_t>(edges.vertices[(e + 1) % edges.vertexCount])];
                for (size_t b = 0; b < shape.polygons.size(); ++b) {
                    // Polygons of one face: the same normal (corners where faces meet are creases).
                    if (b == a || !(shape.polygonNormals[a] == shape.polygonNormals[b])) continue;
                    const ChunkPolygon& corners = shape.polygons[b];
                    for (int c = 0; c < corners.vertexCount; ++c) {
                        const ChunkIntVector& v = shape.points[static_cast<size_t>(corners.vertices[c])];
                        // On the segment p..q (the walls are axis-aligned: collinear means the cross
                        // product is zero), strictly between its ends.
                        const int64_t dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
                        // Held in 64 bits because the products below grow with the square of the
                        // distances, and a square passes the 32-bit limit from a length of 46341
                        // units.
                        const int64_t vx = v.x - p.x, vy = v.y - p.y, vz = v.z - p.z;
                        // This also rules out parallel faces with the same normal in different
                        // planes, whose corners lie off the edge's line.
                        const bool collinear = dy * vz - dz * vy == 0 && dz * vx - dx * vz == 0 && dx * vy - dy * vx == 0;
                        // The dot product places the corner along the edge without a division or
                        // square root: 0 is p and the squared length is q. For an edge from 0 to
                        // 4000 on x and a corner at 1000, along is 4,000,000 and length
                        // 16,000,000, so it counts.
                        const int64_t along = dx * vx + dy * vy + dz * vz, length = dx * dx + dy * dy + dz * dz;
                        // Adds 1 for a corner within the edge and 0 otherwise. Corners shared with
                        // p or q give exactly 0 or length and are allowed, and an edge of no
                        // length can count nothing.
                        junctions += collinear && along > 0 && along < length;
                    }
                }
            }
        }
        EXPECT_EQ(junctions, 0);
    }
}

}  // namespace
}  // namespace kov::levelkit
