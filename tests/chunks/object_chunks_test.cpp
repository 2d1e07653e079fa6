// The object chunks: layouts and sizes, the object's record, its strategy-block name, the track upgrade,
// the links between objects and shapes from both ends, and the comparison with a file copy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "chunks/object.h"
#include "chunks/rif_file.h"
#include "chunks/shape.h"
#include "chunks/strategy.h"
#include "platform/headless/memory_files.h"
#include "shell/core/md5.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using ObjectChunksTest = ChunkFixture;

using BuildFn = std::function<void(ChunkBuilder&)>;

// Runs build on a new builder and returns a complete file image with its file header, ready for
// Read.
Bytes FileOf(const BuildFn& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Payload offsets: flags 0, short name 4, position 20, orientation 32, index 48, version 52, shape
// index 56, name 60. Tests below that count bytes or cut a header short rely on them.
void Header(ChunkBuilder& b, std::string_view name, int32_t index, int32_t shapeIndex = -1,
            int32_t version = 0, uint32_t flags = 0x400) {
    b.Begin("OBJHEAD1").U32(flags).Fixed("short", 16).I32s({10, -20, 30});
    b.F32(0.5f).F32(-0.5f).F32(0.25f).F32(0.75f);
    // The version is stored before the shape index, the reverse of the parameter order.
    b.I32(index).I32(version).I32(shapeIndex).Padded(name).End();
}

// The smallest object that has a record to fill: one header and no other child.
void Object(ChunkBuilder& b, std::string_view name, int32_t index, int32_t shapeIndex = -1) {
    b.Begin("TSOBJECT");
    Header(b, name, index, shapeIndex);
    b.End();
}

// Only the index differs between the shapes made here. It is the number an object's shape index
// refers to when the links are made on reading.
void Shape(ChunkBuilder& b, int32_t index) {
    b.Begin("TSLSHAPE");
    b.Begin("SHPHEAD1").I32(0).Fixed("shape", 16).I32(index).I32(0).I32(0).F32(1.0f);
    b.I32s({0, 0, 0, 0, 0, 0}).I32(0).I32(0).End();
    b.End();
}

// Strategy-block names start with this text. It lies in a RIFFNAME inside the environment chunk,
// not directly under the file.
void LevelName(ChunkBuilder& b, std::string_view name) {
    b.Begin("TSLENVDT").Begin("RIFFNAME").Padded(name).End().End();
}

// The sizes include the 12-byte chunk header. ComputeSize must agree with the bytes really
// written, so both are held against the same number.
TEST_F(ObjectChunksTest, SizesOfTheLeaves) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        int32_t size;
    };
    // Returns a maker with the name bound to it. The name goes through Record(), which for a
    // header outside an object is the header's own record.
    auto header = [](const char* name) {
        return [name](ParentChunk* p) {
            auto* c = new ObjectHeaderChunk(p);
            c->Record().name = name;
            return c;
        };
    };
    // Notes are padded to a multiple of 8: 5 bytes take 8, giving 12 + 8 = 20, the same as 8
    // bytes; no bytes at all leave the bare 12.
    auto notes = [](size_t count) {
        return [count](ParentChunk* p) {
            auto* c = new ObjectNotesChunk(p);
            c->bytes.assign(count, 0x5a);
            return c;
        };
    };
    // Six numbers take 24 bytes and the name, with its NUL, is padded to a multiple of 4: "abc"
    // gives 12 + 24 + 4 = 40, "abcd" gives 44.
    auto sound = [](const char* name) {
        return [name](ParentChunk* p) {
            auto* c = new TrackSoundChunk(p);
            c->soundName = name;
            return c;
        };
    };
    // A header is 72 bytes before its name, and the name with its NUL is padded to a multiple of
    // 4. So an empty name and "abc" both give 76, "abcd" gives 80, and 51 characters give 72 + 52
    // = 124.
    const Row rows[] = {
        {"header_unnamed", header(""), 76},
        {"header_name_3", header("abc"), 76},
        {"header_name_4", header("abcd"), 80},
        {"header_name_51", header("012345678901234567890123456789012345678901234567890"), 124},
        {"notes_0", notes(0), 12},
        {"notes_5", notes(5), 20},
        {"notes_8", notes(8), 20},
        {"map_block", [](ParentChunk* p) { return new MapBlockChunk(p); }, 216},
        {"strategy_names", [](ParentChunk* p) { return new StrategyChunk(p); }, 136},
        {"no_locations", [](ParentChunk* p) { return new AlternateLocationsChunk(p); }, 24},
        {"two_locations",
         [](ParentChunk* p) {
             // 36 bytes for each location, on top of 24 for the chunk header and three numbers.
             auto* c = new AlternateLocationsChunk(p);
             c->locations.resize(2);
             return c;
         },
         24 + 72},
        {"empty_track", [](ParentChunk* p) { return new ObjectTrackChunk(p); }, 24},
        {"track_of_3",
         [](ParentChunk* p) {
             // A point takes 76 bytes: two quaternions (32), three positions (36), a duration and
             // a reserved number; three of them make 228.
             auto* c = new ObjectTrackChunk(p);
             c->points.resize(3);
             return c;
         },
         24 + 228},
        {"track_sound_3", sound("abc"), 40},
        {"track_sound_4", sound("abcd"), 44},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new parent for each row, so no chunk is measured with another row's chunk beside it.
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

TEST_F(ObjectChunksTest, TheHeaderFillsTheObjectsRecord) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSOBJECT");
        b.Begin("OBJHEAD1").U32(0x8c01).Fixed("exactly16chars!!", 16).I32s({10, -20, 30});
        b.F32(0.5f).F32(-0.5f).F32(0.25f).F32(0.75f).I32(7).I32(3).I32(12).Padded("barrel").End();
        b.End();
        b.Begin("TSOBJECT").Begin("OBJNOTES").Bytes(Bytes{1, 2, 3, 4, 5}).End().End();
    }));
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* object = file->FindFirstChild<ObjectChunk>();
    ASSERT_NE(object, nullptr);
    // A reference into the object, not a copy; the address check further down depends on that.
    const ChunkObjectData& data = object->ObjectData();
    EXPECT_EQ(data.position, (ChunkIntVector{10, -20, 30}));
    EXPECT_EQ(data.orientation, (ChunkQuaternion{0.5f, -0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(data.name, "barrel");
    EXPECT_EQ(data.index, 7);
    // The stored header has no such number, so the record keeps its starting value of -1.
    EXPECT_EQ(data.engineIndex, -1);
    EXPECT_TRUE(data.sbName.IsNull());  // no level name in this file
    ObjectHeaderChunk* header = object->FindHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->flags, 0x8c01u);
    EXPECT_EQ(header->shortName, "exactly16chars!!");
    EXPECT_EQ(header->version, 3);
    EXPECT_EQ(header->shapeIndex, 12);
    EXPECT_EQ(header->Owner(), object);
    // Inside an object, header and object share one record, so a change made through either is
    // seen by both.
    EXPECT_EQ(&header->Record(), &data);
    // GetName gives the short name from the header, not "barrel" from the record. A 16-character
    // name that fills its field must still come out terminated.
    EXPECT_STREQ(object->GetName(), "exactly16chars!!");
    object->SetName("a name longer than sixteen");
    // SetName keeps the first 16 characters, as many as the header's field can store.
    EXPECT_EQ(header->shortName, "a name longer th");

    // Without a header: no shape, no name, the engine index untouched; the notes pad to 8 bytes.
    auto* bare = dynamic_cast<ObjectChunk*>(object->NextSibling());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->FindHeader(), nullptr);
    EXPECT_EQ(bare->GetShapeChunk(), nullptr);
    EXPECT_EQ(bare->GetName(), nullptr);
    // The short name lives in the header, so with no header there is nowhere to put it and the
    // call must simply do nothing.
    bare->SetName("ignored");
    EXPECT_EQ(bare->ObjectData().engineIndex, -1);
    int32_t index = 0;
    EXPECT_FALSE(bare->GetObjectIndex(index));
    EXPECT_EQ(PayloadOf(*bare->FirstChild()), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST_F(ObjectChunksTest, AHeaderOutsideAnObjectKeepsItsOwnRecord) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("OBJPRJDT");
        Header(b, "loose", 4);
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* header = file->FindChild<ObjectProjectDataChunk>()->FindChild<ObjectHeaderChunk>();
    ASSERT_NE(header, nullptr);
    // No object stands above this header, so it has no owner and falls back on a record of its
    // own; the name is still kept and written back.
    EXPECT_EQ(header->Owner(), nullptr);
    EXPECT_EQ(header->Record().name, "loose");
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(ObjectChunksTest, ANameLongerThanTheRecordLeavesTheHeaderRaw) {
    // Tests both sides of the limit: a name of exactly kMaxNameLength is accepted, one character
    // more is not.
    const std::string longest(ChunkObjectData::kMaxNameLength, 'n');
    for (const std::string& name : {longest, longest + "x"}) {
        SCOPED_TRACE(name.size());
        const Bytes image = FileOf([&](ChunkBuilder& b) { Object(b, name, 1); });
        std::unique_ptr<RifFileChunk> file = Read(image);
        auto* object = file->FindChild<ObjectChunk>();
        ASSERT_NE(object, nullptr);
        const bool fits = name.size() <= ChunkObjectData::kMaxNameLength;
        EXPECT_EQ(object->FindHeader() != nullptr, fits);
        // Refusing the header, rather than cutting the name, keeps the stored bytes whole: the raw
        // chunk is written back exactly as it was read.
        EXPECT_EQ(object->FirstChild()->IsRawChunk(), !fits);
        // When the header is refused the object's record stays untouched, so its name is empty and
        // not a shortened one.
        EXPECT_EQ(object->ObjectData().name, fits ? name : "");
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(ObjectChunksTest, StrategyBlockNamesComeFromTheLevelAndObjectNames) {
    // 60 and 45 characters make 105, more than the 99 the joined text may hold, so the end of the
    // object's name is lost.
    const std::string longLevel(60, 'L');
    const std::string longObject(45, 'o');
    struct Row {
        const char* name;
        BuildFn environment;
        std::string objectName;
        SBName expected;
    };
    const Row rows[] = {
        {"level_and_object", [](ChunkBuilder& b) { LevelName(b, "level01"); }, "crate",
         ExpectedSBName({"level01", "crate"})},
        {"unnamed_object", [](ChunkBuilder& b) { LevelName(b, "level01"); }, "", ExpectedSBName({"level01"})},
        // A level name whose padding the payload's end cuts short is still the level name.
        {"level_name_without_its_padding",
         [](ChunkBuilder& b) { b.Begin("TSLENVDT").Begin("RIFFNAME").Bytes(Bytes{'a', 'b', 'c', 'd', 0}).End().End(); },
         "crate", ExpectedSBName({"abcd", "crate"})},
        {"first_level_name_of_the_first_environment",
         [](ChunkBuilder& b) {
             // Two names in the first environment and a third in a second one: only "first" may
             // count, whatever follows it.
             b.Begin("TSLENVDT")
                 .Begin("RIFFNAME")
                 .Padded("first")
                 .End()
                 .Begin("RIFFNAME")
                 .Padded("second")
                 .End()
                 .End();
             LevelName(b, "third");
         },
         "crate", ExpectedSBName({"first", "crate"})},
        {"no_environment", [](ChunkBuilder&) {}, "crate", SBName()},
        {"environment_without_a_level_name",
         [](ChunkBuilder& b) {
             // The search stops at the first environment. A name in a later one is not used
             // instead, and the object gets the null name.
             b.Begin("TSLENVDT").End();
             LevelName(b, "later");
         },
         "crate", SBName()},
        // The joined text holds 99 characters: 60 of the level and 39 of the object.
        {"joined_text_cut_at_99", [&](ChunkBuilder& b) { LevelName(b, longLevel); }, longObject,
         ExpectedSBName({longLevel, std::string_view(longObject).substr(0, 39)})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(FileOf([&](ChunkBuilder& b) {
            row.environment(b);
            Object(b, row.objectName, 0);
        }));
        ASSERT_EQ(file->ErrorCode(), 0);
        ObjectChunk* object = file->FindChild<ObjectChunk>();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->ObjectData().sbName, row.expected);
        // Byte 7 is zero in each name, the null one included.
        EXPECT_EQ(object->ObjectData().sbName.bytes[7], 0);
        // Asking again must give what reading the file already stored in the record.
        EXPECT_EQ(object->ComputeUniqueName(), row.expected);
    }
    // The shared form: the digest of a text with byte 7 cleared.
    EXPECT_EQ(MakeSBNameFromText("level01crate"), ExpectedSBName({"level", "01", "cr", "ate"}));
}

TEST_F(ObjectChunksTest, AStrategyBlockNameAskedAgainFollowsRenamesAndTheThreadsAFileIsReadOn) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        LevelName(b, "level01");
        // Each object has a different name, so a result stored in the wrong object would be
        // noticed.
        for (int i = 0; i < 12; ++i) Object(b, "crate" + std::to_string(i), i);
    });
    // The same image is read on one thread and on four, and the names must not depend on which
    // thread worked out which object.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<RifFileChunk> file = ReadOnThreads(image, threads);
        ASSERT_EQ(file->ErrorCode(), 0);
        int i = 0;
        for (Chunk* c = file->FirstChild(); c; c = c->NextSibling()) {
            auto* object = dynamic_cast<ObjectChunk*>(c);
            // The environment chunk comes first among the children. Skipping it without advancing
            // i keeps object number i paired with the name "crate" plus i.
            if (!object) continue;
            const SBName expected = ExpectedSBName({"level01", "crate" + std::to_string(i++)});
            EXPECT_EQ(object->ObjectData().sbName, expected);
            EXPECT_EQ(object->ComputeUniqueName(), expected);
        }
        // Without this count the loop would also pass if no object had been read at all.
        EXPECT_EQ(i, 12);
        // A renamed object, then a renamed level, gets the name of the new text.
        ObjectChunk* first = file->FindFirstChild<ObjectChunk>();
        ASSERT_NE(first, nullptr);
        // Changes only the text in the record; the strategy-block name follows when
        // ComputeUniqueName is called.
        first->ObjectData().name = "barrel";
        EXPECT_EQ(first->ComputeUniqueName(), ExpectedSBName({"level01", "barrel"}));
        auto* environment = file->FindChildById("TSLENVDT")->AsParent();
        ASSERT_NE(environment, nullptr);
        auto* levelName = dynamic_cast<RifNameChunk*>(environment->FindChildById("RIFFNAME"));
        ASSERT_NE(levelName, nullptr);
        // The object itself is not touched here, so the next call must look at the level's name
        // again instead of reusing the one it found before.
        levelName->name = "level02";
        EXPECT_EQ(first->ComputeUniqueName(), ExpectedSBName({"level02", "barrel"}));
        // ComputeUniqueName also stores its result in the record, besides returning it.
        EXPECT_EQ(first->ObjectData().sbName, ExpectedSBName({"level02", "barrel"}));
    }
}

TEST_F(ObjectChunksTest, HeaderVersionsCountTheSaves) {
    const Bytes image = FileOf([](ChunkBuilder& b) { Object(b, "crate", 0); });
    std::unique_ptr<RifFileChunk> file = Read(image);
    Bytes saved;
    // Each image made counts as one save and raises the version in memory. Only the last image is
    // kept, and it must hold 3.
    for (int save = 0; save < 3; ++save) saved = file->MakeFileImage(false);
    // The version is at 52 into the header's payload: file header, object header, header's header.
    EXPECT_EQ(GetI32(image, 12 + 12 + 12 + 52), 0);
    EXPECT_EQ(GetI32(saved, 12 + 12 + 12 + 52), 3);
    EXPECT_EQ(Read(saved)->FindChild<ObjectChunk>()->FindHeader()->version, 3);

    // The largest version stays the largest.
    std::unique_ptr<RifFileChunk> oldest = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSOBJECT");
        Header(b, "crate", 0, -1, INT32_MAX);
        b.End();
    }));
    oldest->MakeFileImage(false);
    // One more would overflow to a negative number, so the version stops at the maximum.
    EXPECT_EQ(oldest->FindChild<ObjectChunk>()->FindHeader()->version, INT32_MAX);
}

TEST_F(ObjectChunksTest, TheMapBlockIsWrittenBackByteForByte) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        // The first name fills its 20 bytes with no NUL, and the class must still read all 20
        // characters.
        b.Begin("OBJPRJDT").Begin("MAPBLOCK").Fixed("exactly-twenty-chars", 20).Fixed("second", 100);
        // Each value is 1000 plus its position, so the numbers expected below show which position
        // was read: 1000 is value 0, 1002 is value 2. Value v lies at byte 120 + 4v of the
        // payload.
        for (int v = 0; v < 21; ++v) b.I32(1000 + v);
        b.End().End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* block = file->FindChild<ObjectProjectDataChunk>()->FindChild<MapBlockChunk>();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->firstName, "exactly-twenty-chars");
    EXPECT_EQ(block->values[MapBlockChunk::kTypeValue], 1000);
    EXPECT_EQ(block->values[MapBlockChunk::kFlagsValue], 1002);
    // Value 9 is read from offset 156 of the payload.
    EXPECT_EQ(block->values[MapBlockChunk::kViewValue], GetI32(PayloadOf(*block), 156));
    EXPECT_EQ(block->values[MapBlockChunk::kViewValue], 1009);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// Writes a track with one point. The quaternions are stored exactly as given; the top bit of flags
// tells the reader which order they are in.
void TrackOf(ChunkBuilder& b, uint32_t flags, std::initializer_list<float> start,
             std::initializer_list<float> end) {
    b.Begin("OBJTRAK2").I32(1);
    for (float f : start) b.F32(f);
    for (float f : end) b.F32(f);
    // Three positions, the duration and the reserved number complete the point; the flags and the
    // initial time belong to the track and follow its points.
    b.I32s({1, 2, 3, 4, 5, 6, 7, 8, 9}).I32(65536).I32(-1).U32(flags).I32(33).End();
}

TEST_F(ObjectChunksTest, AnOldTrackIsReorderedOnceAndWrittenInTheCurrentOrder) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        TrackOf(b, 0x5, {1.0f, 2.0f, 3.0f, 4.0f}, {-0.5f, 0.0f, 0.25f, -0.75f});
    }));
    auto* track = file->FindChild<ObjectTrackChunk>();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->points.size(), 1u);
    // (o0, o1, o2, o3) becomes (-o3, o0, o1, -o2).
    EXPECT_EQ(track->points[0].startOrientation, (ChunkQuaternion{-4.0f, 1.0f, 2.0f, -3.0f}));
    // Here -o3 is 0.75, o0 is -0.5, o1 is 0 and -o2 is -0.25.
    EXPECT_EQ(track->points[0].endOrientation, (ChunkQuaternion{0.75f, -0.5f, 0.0f, -0.25f}));
    // The old 0x5 is kept and the top bit added, which marks the quaternions as reordered.
    EXPECT_EQ(track->flags, 0x80000005u);
    EXPECT_EQ(track->initialTime, 33);
    EXPECT_EQ(track->points[0].thirdPoint, (ChunkIntVector{7, 8, 9}));
    EXPECT_EQ(track->points[0].duration, 65536);
    EXPECT_EQ(track->points[0].reserved, -1);

    // Its output is in the current order and reads back unchanged.
    const Bytes expected = FileOf([](ChunkBuilder& b) {
        TrackOf(b, 0x80000005u, {-4.0f, 1.0f, 2.0f, -3.0f}, {0.75f, -0.5f, 0.0f, -0.25f});
    });
    const ByteBlock saved = file->MakeDataBlock();
    EXPECT_EQ(saved, expected);
    // The mark must stop a second reordering, which would turn the start (-4, 1, 2, -3) into (3,
    // -4, 1, -2).
    EXPECT_EQ(Read(saved)->MakeDataBlock(), expected);
}

TEST_F(ObjectChunksTest, TrackSoundsAndProjectDataAreFoundUnderTheObject) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSOBJECT");
        Header(b, "lift", 0);
        // The last two numbers tell the kinds apart in this test: 0, 1 for a start sound and 1, 0
        // for a moving one.
        b.Begin("TRAKSOUN").I32s({1, 2, 3, 4, 0, 1}).Padded("start_a").End();
        b.Begin("TRAKSOUN").I32s({1, 2, 3, 4, 1, 0}).Padded("moving").End();
        b.Begin("TRAKSOUN").I32s({1, 2, 3, 4, 0, 1}).Padded("start_b").End();
        b.Begin("OBJPRJDT");
        b.Begin("MAPBLOCK").Zeros(204).End();
        b.Begin("STRATEGY").Zeros(124).End();
        // The third number is the strategy type, 53, and the fourth becomes valueA; both are
        // checked at the end.
        b.Begin("KOVSTRAT").I32(0).I32(0).I32(53).I32(4).I32(2).End();
        b.End();
        b.End();
    }));
    auto* object = file->FindChild<ObjectChunk>();
    ASSERT_NE(object, nullptr);
    // Two start sounds are stored, and the first in file order is the one returned.
    EXPECT_EQ(FindTrackSound(*object, kTrackSoundStart)->soundName, "start_a");
    EXPECT_EQ(FindTrackSound(*object, kTrackSoundMoving)->soundName, "moving");
    // A kind the object does not have gives null, so a caller must check before using the result.
    EXPECT_EQ(FindTrackSound(*object, kTrackSoundEnd), nullptr);
    EXPECT_NE(object->FindMapBlock(), nullptr);
    EXPECT_NE(object->FindStrategyName(), nullptr);
    ASSERT_NE(object->FindStrategyData(), nullptr);
    EXPECT_EQ(object->FindStrategyData()->StrategyType(), 53);
    EXPECT_EQ(object->FindStrategyData()->Data().valueA, 4);
}

TEST_F(ObjectChunksTest, EngineQuaternionsStayInRange) {
    struct Row {
        ChunkQuaternion in;
        shell::Quaternion out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The engine puts w first, negates x, y and z, and counts 1.0 as 65536: x = 0.5 becomes -32768
    // and w = -1.0 becomes -65536. Results out of range stop at the nearest limit, as 40000 ×
    // 65536 does for w, and a NaN becomes 0.
    const Row rows[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, {65536, 0, 0, 0}},
        {{0.5f, -0.25f, 0.125f, -1.0f}, {-65536, -32768, 16384, -8192}},
        {{1e10f, -1e10f, nan, 40000.0f}, {INT32_MAX, INT32_MIN, INT32_MAX, 0}},
    };
    for (const Row& row : rows) EXPECT_EQ(ToEngineQuaternion(row.in), row.out);
}

// ---- Objects and the shapes they show ----

struct ShapeFile {
    // Owns the chunks. The pointers in the two vectors are valid only while this file lives and
    // the chunk has not been deleted.
    std::unique_ptr<RifFileChunk> file;
    std::vector<ShapeChunk*> shapes;
    std::vector<ObjectChunk*> objects;
};

// Collects the direct children of the file in stored order, so shapes[0] is the first shape that
// build wrote. An object or shape nested deeper would not be listed.
ShapeFile ReadShapesAndObjects(const BuildFn& build) {
    ShapeFile result{Read(FileOf(build)), {}, {}};
    for (Chunk* c = result.file->FirstChild(); c; c = c->NextSibling()) {
        if (auto* shape = dynamic_cast<ShapeChunk*>(c)) result.shapes.push_back(shape);
        if (auto* object = dynamic_cast<ObjectChunk*>(c)) result.objects.push_back(object);
    }
    return result;
}

// Copies the list into a vector, so a test can compare the users and their order in one step.
std::vector<ObjectChunk*> Users(const ShapeChunk& shape) {
    const shell::List<ObjectChunk*>& users = shape.GetUsingObjects();
    return std::vector<ObjectChunk*>(users.begin(), users.end());
}

TEST_F(ObjectChunksTest, LinkingMovesAnObjectBetweenShapes) {
    ShapeFile f = ReadShapesAndObjects([](ChunkBuilder& b) {
        Shape(b, 1);
        Shape(b, 2);
        // Both objects name shape 1, so shape 2 starts without users.
        Object(b, "crate", 0, 1);
        Object(b, "barrel", 1, 1);
    });
    ASSERT_EQ(f.shapes.size(), 2u);
    ASSERT_EQ(f.objects.size(), 2u);
    ShapeChunk* first = f.shapes[0];
    ShapeChunk* second = f.shapes[1];
    ObjectChunk* crate = f.objects[0];
    EXPECT_EQ(crate->GetShapeChunk(), first);
    // Users are listed in the order of the objects in the file.
    EXPECT_EQ(Users(*first), (std::vector<ObjectChunk*>{crate, f.objects[1]}));

    // Linking to the shape it shows changes nothing.
    EXPECT_TRUE(crate->LinkToShape(first));
    EXPECT_EQ(Users(*first).size(), 2u);
    // Linking to another takes it out of the first shape's users.
    EXPECT_TRUE(crate->LinkToShape(second));
    EXPECT_EQ(crate->GetShapeChunk(), second);
    EXPECT_EQ(Users(*first), (std::vector<ObjectChunk*>{f.objects[1]}));
    EXPECT_EQ(Users(*second), (std::vector<ObjectChunk*>{crate}));
    // Unlinking from a shape it does not show leaves its own link whole.
    EXPECT_TRUE(crate->UnlinkFromShape(first));
    EXPECT_EQ(crate->GetShapeChunk(), second);
    EXPECT_EQ(Users(*second), (std::vector<ObjectChunk*>{crate}));
    EXPECT_TRUE(crate->UnlinkFromShape(second));
    EXPECT_EQ(crate->GetShapeChunk(), nullptr);
    EXPECT_TRUE(Users(*second).empty());

    // Saving writes the shape's index into the header of every object that shows it.
    EXPECT_TRUE(crate->LinkToShape(second));
    // The image itself is not needed. Making it updates the headers in memory, where the index
    // read from the file was still 1.
    f.file->MakeFileImage(false);
    EXPECT_EQ(crate->FindHeader()->shapeIndex, 2);
}

TEST_F(ObjectChunksTest, LinkingNeedsBothHeaders) {
    ShapeFile f = ReadShapesAndObjects([](ChunkBuilder& b) {
        b.Begin("TSLSHAPE").End();  // no header
        Shape(b, 3);
        b.Begin("TSOBJECT").End();  // no header
        Object(b, "crate", 0, 3);
    });
    ASSERT_EQ(f.shapes.size(), 2u);
    ASSERT_EQ(f.objects.size(), 2u);
    EXPECT_FALSE(f.objects[1]->LinkToShape(f.shapes[0]));
    // A refused link must leave the old one in place, so the object still shows the shape it was
    // read with.
    EXPECT_EQ(f.objects[1]->GetShapeChunk(), f.shapes[1]);
    EXPECT_FALSE(f.objects[0]->LinkToShape(f.shapes[1]));
    EXPECT_FALSE(f.objects[1]->LinkToShape(nullptr));
    // Unlike a shape that is merely not shown, for which unlinking reports success, a shape
    // without a header makes the call fail.
    EXPECT_FALSE(f.objects[1]->UnlinkFromShape(f.shapes[0]));
    // None of the refused calls may have added or removed a user.
    EXPECT_EQ(Users(*f.shapes[1]).size(), 1u);

    // A shape of another file is refused: each file destroys its own links with itself.
    {
        // This shape has the same index, 3, as the one already shown, so a matching index alone
        // must not be enough. The other file is destroyed at the end of this block, while f lives
        // on.
        ShapeFile other = ReadShapesAndObjects([](ChunkBuilder& b) { Shape(b, 3); });
        ASSERT_EQ(other.shapes.size(), 1u);
        EXPECT_FALSE(f.objects[1]->LinkToShape(other.shapes[0]));
        EXPECT_TRUE(Users(*other.shapes[0]).empty());
    }
    // Checked after the other file is gone: its destruction must not disturb a link within this
    // one.
    EXPECT_EQ(f.objects[1]->GetShapeChunk(), f.shapes[1]);
}

TEST_F(ObjectChunksTest, DestroyingEitherEndUndoesTheLink) {
    // Each case destroys part of the tree, so the file is read anew for each.
    for (const char* doomed : {"object", "object header", "shape", "shape header", "whole file"}) {
        SCOPED_TRACE(doomed);
        // Objects before the shape, so the file destroys them last.
        ShapeFile f = ReadShapesAndObjects([](ChunkBuilder& b) {
            Object(b, "crate", 0, 5);
            Object(b, "barrel", 1, 5);
            Shape(b, 5);
        });
        ShapeChunk* shape = f.shapes.at(0);
        ObjectChunk* crate = f.objects.at(0);
        ObjectChunk* barrel = f.objects.at(1);
        const std::string which = doomed;
        if (which == "object") {
            // Deleting a chunk directly must take it out of the file and out of the shape's users;
            // barrel, the other user, stays.
            delete crate;
            EXPECT_EQ(Users(*shape), (std::vector<ObjectChunk*>{barrel}));
        } else if (which == "object header") {
            // The link goes with the header while the object itself remains, now showing no shape.
            delete crate->FindHeader();
            EXPECT_EQ(Users(*shape), (std::vector<ObjectChunk*>{barrel}));
            EXPECT_EQ(crate->GetShapeChunk(), nullptr);
        } else if (which == "shape") {
            // The shape had two users, and both must be told, not just the first.
            delete shape;
            EXPECT_EQ(crate->GetShapeChunk(), nullptr);
            EXPECT_EQ(barrel->GetShapeChunk(), nullptr);
        } else if (which == "shape header") {
            delete shape->FindHeader();
            EXPECT_EQ(crate->GetShapeChunk(), nullptr);
            // The shape is still there, but linking needs a header at both ends, so it is refused
            // from now on.
            EXPECT_FALSE(crate->LinkToShape(shape));
        } else {
            f.file.reset();  // nothing may touch a destroyed end (the sanitizer build checks)
        }
        // Making an image goes through what is left of the tree, which would bring out a link or
        // child still pointing at a deleted chunk. After the last case there is no file left to
        // write.
        if (f.file) f.file->MakeFileImage(false);
    }
}

// ---- The copy in an open file ----

TEST_F(ObjectChunksTest, MatchesFileCopyComparesTheStoredObjectName) {
    struct Row {
        const char* name;
        BuildFn stored;
        bool matches;
    };
    // "crates" begins with "crate", so comparing only the length of our own name would wrongly
    // accept it.
    const Row rows[] = {
        {"same_name", [](ChunkBuilder& b) { Object(b, "crate", 0); }, true},
        {"other_name", [](ChunkBuilder& b) { Object(b, "barrel", 0); }, false},
        {"longer_name", [](ChunkBuilder& b) { Object(b, "crates", 0); }, false},
        {"two_headers",
         [](ChunkBuilder& b) {
             // Both headers hold the right name and the answer is still no: the stored object must
             // have exactly one header.
             b.Begin("TSOBJECT");
             Header(b, "crate", 0);
             Header(b, "crate", 0);
             b.End();
         },
         false},
        {"no_header", [](ChunkBuilder& b) { b.Begin("TSOBJECT").Begin("OBJNOTES").End().End(); }, false},
        // A header that ends before its name: nothing is read past it.
        {"header_cut_short",
         [](ChunkBuilder& b) { b.Begin("TSOBJECT").Begin("OBJHEAD1").Zeros(56).End().End(); }, false},
        // A name without its NUL in the 52 bytes the record holds.
        {"name_unterminated",
         [](ChunkBuilder& b) {
             // The 60 zeros fill the fields before the name, so the name starts where it should,
             // but its 60 characters run past the record's 52 bytes.
             b.Begin("TSOBJECT").Begin("OBJHEAD1").Zeros(60).Fixed(std::string(60, 'c'), 60).End().End();
         },
         false},
    };
    // One object in memory is compared with each stored form, so the differences between rows come
    // from the stored side alone.
    std::unique_ptr<RifFileChunk> ours = Read(FileOf([](ChunkBuilder& b) { Object(b, "crate", 0); }));
    ObjectChunk* object = ours->FindChild<ObjectChunk>();
    ASSERT_NE(object, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new file system in memory for each row, so "copy.rif" can be reused and nothing is
        // left on disk.
        platform::MemoryFileSystem files;
        ChunkBuilder b;
        row.stored(b);
        // Takes the built chunks with Contents(), not the FileImage() used for Read, so the stored
        // object begins at the start of the newly opened file.
        files.AddFile("copy.rif", b.Contents());
        std::unique_ptr<platform::File> file = files.Open("copy.rif", platform::OpenMode::Read);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(object->MatchesFileCopy(*file), row.matches);
    }
}

}  // namespace
}  // namespace kov::chunks::test
