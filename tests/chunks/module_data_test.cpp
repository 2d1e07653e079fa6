// The module data chunks: layouts and sizes, the two waypoint lists, the AI module groups made after
// reading (and undone when either end goes), and the acoustics after the level's defaults.
#include "chunks/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using ModuleDataTest = ChunkFixture;
using BuildFn = std::function<void(ChunkBuilder&)>;

// Wraps whatever the callback writes in one MODULEDT chunk and returns the bytes of a complete
// file. The callback must close each chunk it opens, because the End here is meant for MODULEDT;
// one left open would take that End and leave MODULEDT unclosed.
Bytes ModuleDataFile(const BuildFn& children) {
    ChunkBuilder b;
    b.Begin("MODULEDT");
    children(b);
    b.End();
    return b.FileImage();
}

// Looks only inside the module data chunk that FindChild returns for the file, and gives null when
// either that chunk or the wanted child is absent. Tests that could get null assert on the result
// before using it.
template <class T>
T* First(RifFileChunk& file) {
    auto* data = file.FindChild<ModuleDataChunk>();
    return data ? data->FindChild<T>() : nullptr;
}

// The sizes include the 12-byte chunk header, which is the whole size of the master chunk with its
// empty payload. Lists add a 4-byte count and then fixed records: three visible modules give 12 +
// 4 + 3 * 16 = 64, and two entry points give 12 + 4 + 2 * 20 = 56.
TEST_F(ModuleDataTest, SizesOfTheLeaves) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        int32_t size;
    };
    const Row rows[] = {
        {"visible_none", [](ParentChunk* p) { return new VisibleModuleArrayChunk(p); }, 16},
        {"visible_3",
         [](ParentChunk* p) {
             auto* c = new VisibleModuleArrayChunk(p);
             c->entries.resize(3);
             return c;
         },
         64},
        {"entry_points_2",
         [](ParentChunk* p) {
             auto* c = new AdjacentModuleEntryPointsChunk(p);
             c->entryPoints.AddEntry({});
             c->entryPoints.AddEntry({});
             return c;
         },
         56},
        {"flags", [](ParentChunk* p) { return new ModuleFlagsChunk(p); }, 20},
        {"zone", [](ParentChunk* p) { return new ModuleZoneChunk(p); }, 20},
        {"acoustics", [](ParentChunk* p) { return new ModuleAcousticsChunk(p); }, 24},
        {"no_waypoints", [](ParentChunk* p) { return new WaypointsChunk(p); }, 16},
        {"waypoints",
         [](ParentChunk* p) {
             auto* c = new WaypointsChunk(p);
             c->waypoints.resize(2);
             // A link is two 32-bit words, so three of them add 24 bytes. Only the first waypoint
             // has links and only the second has names, so the total shows that both variable
             // parts are summed per record.
             c->waypoints[0].links.resize(3);
             // Names are stored with a terminator and padded to four bytes. "abc" fills 4 bytes
             // and "abcd" needs 8, and each is followed by a 4-byte value, giving 8 and 12. The
             // two lengths sit on either side of the padding boundary, and the whole chunk comes
             // to 164 bytes.
             c->waypoints[1].named = {{"abc", 1}, {"abcd", 2}};
             c->SplitLists(2);
             return c;
         },
         // 16, two records of 52, three links, names of 3 and 4 characters with their values.
         16 + 2 * 52 + 3 * 8 + (0 + 8) + (4 + 8)},
        {"master", [](ParentChunk* p) { return new AIModuleMasterChunk(p); }, 12},
        {"slave", [](ParentChunk* p) { return new AIModuleSlaveChunk(p); }, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        // ComputeSize and the block actually written are checked against the same number. If a
        // field is added to one side only, one of the two expectations fails.
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

// Reads one chunk of each plain kind and writes the file back byte for byte. Each field gets a
// distinct value where order matters, so two swapped fields show up in the member checks even if
// reading and writing swap them alike.
TEST_F(ModuleDataTest, EntriesKeepTheirValuesAndFileOrder) {
    const Bytes image = ModuleDataFile([](ChunkBuilder& b) {
        // A record here is four words with the module index first: {7, 0, 1, 99} becomes
        // moduleIndex 7 and values {0, 1, 99}. The second record carries a negative last word, so
        // the round trip also covers signed values.
        b.Begin("VMDARRAY").I32(2).I32s({7, 0, 1, 99, 8, 1, 0, -3}).End();
        // Five words a record: module index, flags, then the three position words. The second one,
        // {5, 0x6, -1, -2, -3}, is the one examined below, which also proves that the reader steps
        // 20 bytes from one record to the next.
        b.Begin("ADJMDLEP").I32(2).I32s({4, 0x8, 10, 20, 30, 5, 0x6, -1, -2, -3}).End();
        b.Begin("MODFLAGS").I32(0x40).I32(3).End();
        b.Begin("MODZONE").I32(1).I32(2).End();
        b.Begin("MODACOUS").I32(5).F32(0.5f).I32(9).End();
        b.Begin("ADJMDLST").I32(1).End();  // no class: kept raw
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* visible = First<VisibleModuleArrayChunk>(*file);
    ASSERT_NE(visible, nullptr);
    ASSERT_EQ(visible->entries.size(), 2u);
    EXPECT_EQ(visible->entries[0].moduleIndex, 7);
    EXPECT_EQ(visible->entries[0].values, (ChunkIntVector{0, 1, 99}));  // link value, value B, value C
    EXPECT_EQ(visible->entries[1].values.x, 1);
    // Written back with the object index first.
    EXPECT_EQ(GetI32(PayloadOf(*visible), 4), 7);
    EXPECT_EQ(GetI32(PayloadOf(*visible), 8), 0);

    auto* entries = First<AdjacentModuleEntryPointsChunk>(*file);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->entryPoints.Count(), 2);
    const AdjacentModuleEntryPoint& second = entries->entryPoints.GetEntryAt(1);
    EXPECT_EQ(second.moduleIndex, 5);
    EXPECT_EQ(second.entryFlags, 0x6);
    EXPECT_EQ(second.position, (ChunkIntVector{-1, -2, -3}));
    EXPECT_EQ(First<ModuleFlagsChunk>(*file)->flags, 0x40);
    EXPECT_EQ(First<ModuleAcousticsChunk>(*file)->level, 0.5f);
    // ADJMDLST was written last, so the last child must be the raw one. Raw chunks keep their
    // bytes, which the whole-image comparison below depends on.
    EXPECT_TRUE(file->FindChild<ModuleDataChunk>()->LastChild()->IsRawChunk());
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// Writes one waypoint record: two corners, three zero words, flags, the value 77 and the link
// count make 48 bytes, and the name count after the links brings the fixed part to 52. Link l
// holds the words l and 10 + l, so a test can tell from the values which link it got. Each name is
// followed by the value 5.
void AddWaypoint(ChunkBuilder& b, int32_t flags, int links, std::initializer_list<const char*> names) {
    b.I32s({-1, -2, -3, 1, 2, 3, 0, 0, 0}).I32(flags).I32(77).I32(links);
    for (int l = 0; l < links; ++l) b.I32(l).I32(10 + l);
    b.I32(static_cast<int32_t>(names.size()));
    for (const char* name : names) b.Padded(name).I32(5);
}

// Varies the records by position so that a reader that loses its place is noticed: record i has i
// % 3 links, and odd records have one name. For three flags that gives 0, 1 and 2 links, with a
// name only in the middle one. The trailing zeros go inside the WAYPOINT payload, after the last
// record.
Bytes WaypointFile(std::initializer_list<int32_t> flags, size_t trailing = 0) {
    return ModuleDataFile([&](ChunkBuilder& b) {
        b.Begin("WAYPOINT").I32(static_cast<int32_t>(flags.size()));
        int i = 0;
        for (int32_t f : flags) {
            if (i % 2) {
                AddWaypoint(b, f, i % 3, {"n"});
            } else {
                AddWaypoint(b, f, i % 3, {});
            }
            ++i;
        }
        b.Zeros(trailing);
        b.End();
    });
}

// The second list starts at the last waypoint carrying the mark, and earlier marks do not count.
// With marks on records 3 and 4 of five, the first list has length 3 and the second holds the
// remaining 2. Without a mark the second list is empty and starts at the count.
TEST_F(ModuleDataTest, WaypointsSplitIntoTwoListsAtTheLastMark) {
    constexpr int32_t kMark = WaypointsChunk::kSecondListFlag;
    struct Row {
        const char* name;
        std::vector<int32_t> flags;
        int firstLength;
        // Differs from the input only where there were extra marks. In the first row the third
        // word loses its mark, since writing puts one mark back, on the first record of the second
        // list, and none when that list is empty.
        std::vector<int32_t> written;  // flag words as written back
    };
    const Row rows[] = {
        {"third_and_fourth_marked", {1, 2, kMark | 3, kMark | 4, 5}, 3, {1, 2, 3, kMark | 4, 5}},
        {"none_marked", {1, 2, 3}, 3, {1, 2, 3}},
        {"first_marked", {kMark, 0}, 0, {kMark, 0}},
        {"last_marked", {0, 0, kMark | 0x100}, 2, {0, 0, kMark | 0x100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChunkBuilder in;
        in.Begin("MODULEDT").Begin("WAYPOINT").I32(static_cast<int32_t>(row.flags.size()));
        for (int32_t f : row.flags) AddWaypoint(in, f, 1, {"door"});
        in.End().End();
        std::unique_ptr<RifFileChunk> file = Read(in.FileImage());
        auto* waypoints = First<WaypointsChunk>(*file);
        ASSERT_NE(waypoints, nullptr);
        const auto count = static_cast<int>(row.flags.size());
        EXPECT_EQ(waypoints->firstListStart, 0);
        EXPECT_EQ(waypoints->firstListLength, row.firstLength);
        EXPECT_EQ(waypoints->secondListStart, row.firstLength);
        EXPECT_EQ(waypoints->secondListLength, count - row.firstLength);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(waypoints->waypoints[static_cast<size_t>(i)].index, i);
            // In memory the mark is stripped from the flags, so the list lengths alone say where
            // the second list starts. Code that moves the boundary has to change those, not the
            // flag.
            EXPECT_EQ(waypoints->waypoints[static_cast<size_t>(i)].flags & kMark, 0);
        }

        ChunkBuilder out;
        out.Begin("MODULEDT").Begin("WAYPOINT").I32(count);
        for (int32_t f : row.written) AddWaypoint(out, f, 1, {"door"});
        out.End().End();
        // Compares against an image built from the expected flag words instead of the input,
        // because a file with more than one mark does not come back byte for byte.
        EXPECT_EQ(file->MakeDataBlock(), out.FileImage());
    }
}

TEST_F(ModuleDataTest, WaypointRecordsAreReadWhole) {
    std::unique_ptr<RifFileChunk> file = Read(WaypointFile({0, 0, 0}, 8));
    auto* waypoints = First<WaypointsChunk>(*file);
    ASSERT_NE(waypoints, nullptr);
    // The third record can be read correctly only if the reader stepped over the link and the name
    // of the second one, which have variable length. at() throws instead of reading past the end
    // if fewer records were read.
    const Waypoint& third = waypoints->waypoints.at(2);
    EXPECT_EQ(third.corner, (ChunkIntVector{-1, -2, -3}));
    EXPECT_EQ(third.oppositeCorner, (ChunkIntVector{1, 2, 3}));
    EXPECT_EQ(third.value, 77);
    ASSERT_EQ(third.links.size(), 2u);
    // Link 1 was written as the words 1 and 11, so this checks the second word of the second link.
    EXPECT_EQ(third.links[1].values[1], 11);
    ASSERT_EQ(waypoints->waypoints.at(1).named.size(), 1u);
    EXPECT_EQ(waypoints->waypoints.at(1).named[0].name, "n");
    EXPECT_EQ(waypoints->waypoints.at(1).named[0].value, 5);
    // Bytes after the last record are written back after it.
    EXPECT_EQ(file->MakeDataBlock(), WaypointFile({0, 0, 0}, 8));
}

// A waypoint chunk that cannot be parsed must not fail the whole file: the error code stays 0, the
// chunk is kept raw and its bytes are written back unchanged.
TEST_F(ModuleDataTest, MalformedWaypointsStayRaw) {
    struct Row {
        const char* name;
        BuildFn payload;
    };
    // Each row breaks one count or length. The 32768 zeroed records do fit their payload at 52
    // bytes each, so that row is refused for the count itself, which is one more than a signed
    // 16-bit number can hold. The row with 1000 links would need 8000 bytes for them but has only
    // the name count left. The last row has a name with no terminator before the payload ends.
    const Row rows[] = {
        {"count_past_the_payload", [](ChunkBuilder& b) { b.I32(2); AddWaypoint(b, 0, 0, {}); }},
        {"more_than_the_lists_can_count", [](ChunkBuilder& b) { b.I32(32768).Zeros(52 * 32768); }},
        {"negative_count", [](ChunkBuilder& b) { b.I32(-1); }},
        {"links_past_the_payload", [](ChunkBuilder& b) { b.I32(1).I32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).I32(1000).I32(0); }},
        {"name_without_its_end", [](ChunkBuilder& b) { b.I32(1).I32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).I32(1).Bytes(Bytes{'a', 'b'}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = ModuleDataFile([&](ChunkBuilder& b) {
            b.Begin("WAYPOINT");
            row.payload(b);
            b.End();
        });
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FindChild<ModuleDataChunk>()->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// ---- AI modules ----

void Module(ChunkBuilder& b, int32_t index, const BuildFn& moduleData) {
    b.Begin("TSOBJECT");
    b.Begin("OBJHEAD1").U32(0).Fixed("m", 16).Zeros(28).I32(index).I32(0).I32(-1).Padded("module").End();
    if (moduleData) {
        b.Begin("MODULEDT");
        moduleData(b);
        b.End();
    }
    b.End();
}

BuildFn Master() {
    return [](ChunkBuilder& b) { b.Begin("AIMODMAS").End(); };
}
// The captured number is an object index from the header, not a position in the file. The tests
// add modules in index order, so here the two happen to agree.
BuildFn SlaveOf(int32_t master) {
    return [master](ChunkBuilder& b) { b.Begin("AIMODSLA").I32(master).End(); };
}

// Keeps the file together with plain pointers to its objects. The file owns them, so an entry of
// objects dangles once its object is deleted or the file is reset; the vector is not updated.
struct Modules {
    std::unique_ptr<RifFileChunk> file;
    std::vector<ObjectChunk*> objects;

    // Dereferences the module data without a check, so both lookups may only be asked about
    // objects that were built with a module data chunk.
    AIModuleMasterChunk* MasterChunk(size_t i) const { return FindModuleData(*objects.at(i))->FindFirstChild<AIModuleMasterChunk>(); }
    AIModuleSlaveChunk* SlaveChunk(size_t i) const { return FindModuleData(*objects.at(i))->FindChild<AIModuleSlaveChunk>(); }
    // Copies the group into a vector so that it can be compared with ==, including the order in
    // which members joined. The object must have a master chunk, since the result of MasterChunk
    // is dereferenced.
    std::vector<ObjectChunk*> MembersOf(size_t i) const {
        const shell::List<ObjectChunk*>& list = MasterChunk(i)->Modules();
        return std::vector<ObjectChunk*>(list.begin(), list.end());
    }
};

// Joining has already taken place when this returns, as part of Read. Only direct children of the
// file that are objects are collected, in file order, so objects[i] is the i-th Module call.
Modules ReadModules(const BuildFn& build) {
    ChunkBuilder b;
    build(b);
    Modules m{Read(b.FileImage()), {}};
    for (Chunk* c = m.file->FirstChild(); c; c = c->NextSibling())
        if (auto* object = dynamic_cast<ObjectChunk*>(c)) m.objects.push_back(object);
    return m;
}

// Covers the joins that work and the three ways one can fail: no object with that index, an object
// without module data, and module data without a master chunk. In those cases the slave's Master()
// stays null and reading goes on.
TEST_F(ModuleDataTest, SlavesJoinTheFirstMasterChunkOfTheirMaster) {
    Modules m = ReadModules([](ChunkBuilder& b) {
        Module(b, 0, SlaveOf(2));  // joins before its master is read
        Module(b, 1, SlaveOf(2));
        Module(b, 2, [](ChunkBuilder& c) {
            c.Begin("AIMODMAS").End();
            c.Begin("AIMODMAS").End();
        });
        Module(b, 3, SlaveOf(9));  // no such object
        Module(b, 4, SlaveOf(5));  // an object without module data
        Module(b, 5, nullptr);
        Module(b, 6, SlaveOf(7));  // module data without a master chunk
        Module(b, 7, [](ChunkBuilder& c) { c.Begin("MODFLAGS").I32(0).I32(0).End(); });
    });
    EXPECT_EQ(m.MembersOf(2), (std::vector<ObjectChunk*>{m.objects[0], m.objects[1]}));
    // The last child is the second of the two master chunks in object 2. It must stay empty,
    // because slaves join only the first one.
    auto* second = dynamic_cast<AIModuleMasterChunk*>(FindModuleData(*m.objects[2])->LastChild());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Modules().Count(), 0);
    EXPECT_EQ(m.SlaveChunk(0)->Master(), m.objects[2]);
    for (size_t unjoined : {3u, 4u, 6u}) EXPECT_EQ(m.SlaveChunk(unjoined)->Master(), nullptr) << unjoined;

    // The master is written with an empty payload however many joined it.
    EXPECT_EQ(m.MasterChunk(2)->ComputeSize(), 12);
    // Processing again does not join twice.
    m.file->PostInputProcessing();
    EXPECT_EQ(m.MembersOf(2).size(), 2u);
}

// The same kind of chunks under a plain ParentChunk root, with no file chunk above them. Slaves
// then have nowhere to look up an object by index, so the group stays empty.
TEST_F(ModuleDataTest, OutsideALevelFileNothingIsJoined) {
    ChunkBuilder b;
    Module(b, 0, Master());
    Module(b, 1, SlaveOf(0));
    ParentChunk root(nullptr, "ROOT");
    ASSERT_EQ(root.ReadPayload(b.Contents()), PayloadStatus::Read);
    // Called explicitly so that the join has its chance to run; without this step an empty group
    // would prove nothing.
    root.PostInputProcessing();
    auto* master = FindModuleData(*root.FindFirstChild<ObjectChunk>())->FindChild<AIModuleMasterChunk>();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Modules().Count(), 0);
}

// A member and its master point at each other, so whichever goes first has to clear the other's
// side. Each round reads a new file, because the deletions leave the previous one changed.
TEST_F(ModuleDataTest, DestroyingAMemberOrTheMasterUndoesTheGroup) {
    for (const char* doomed : {"member", "member's slave chunk", "master", "master chunk", "whole file"}) {
        SCOPED_TRACE(doomed);
        Modules m = ReadModules([](ChunkBuilder& b) {
            Module(b, 0, SlaveOf(2));
            Module(b, 1, SlaveOf(2));
            Module(b, 2, Master());
        });
        const std::string which = doomed;
        if (which == "member") {
            delete m.objects[0];
            EXPECT_EQ(m.MembersOf(2), (std::vector<ObjectChunk*>{m.objects[1]}));
        } else if (which == "member's slave chunk") {
            // The member object itself survives here and only its slave chunk goes. That is enough
            // to leave the group, so leaving depends on the chunk and not on the object.
            delete m.SlaveChunk(1);
            EXPECT_EQ(m.MembersOf(2), (std::vector<ObjectChunk*>{m.objects[0]}));
        } else if (which == "master") {
            delete m.objects[2];
            EXPECT_EQ(m.SlaveChunk(0)->Master(), nullptr);
            EXPECT_EQ(m.SlaveChunk(1)->Master(), nullptr);
        } else if (which == "master chunk") {
            delete m.MasterChunk(2);
            EXPECT_EQ(m.SlaveChunk(0)->Master(), nullptr);
        } else {
            m.file.reset();  // nothing may touch a destroyed end (the sanitizer build checks)
        }
        // Processes what is left once more, to show that no stale pointer remains and that a
        // missing member or master is tolerated. After the whole file was reset there is nothing
        // to process.
        if (m.file) m.file->PostInputProcessing();
    }
}

// Preset and level are resolved separately. A negative value takes the level's default, so -1 and
// -0.5 give 4 and 0.75. A level above 1 becomes -1, which stands for none, while exactly 1 is
// kept. NaN compares false with everything, so a check written only as "below 0" or "above 1"
// would let it through; it has to end as -1 too.
TEST_F(ModuleDataTest, AcousticsAfterTheLevelsDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        bool present;
        int32_t preset;
        float level;
        ModuleAcoustics expected;
    };
    const ModuleAcousticDefaults defaults{4, 0.75f};
    const Row rows[] = {
        {"absent", false, 0, 0, {4, 0.75f}},
        {"own_values", true, 2, 0.5f, {2, 0.5f}},
        {"negative_keeps_the_defaults", true, -1, -0.5f, {4, 0.75f}},
        {"above_one_is_none", true, 0, 1.5f, {0, -1.0f}},
        {"exactly_one", true, 1, 1.0f, {1, 1.0f}},
        {"not_a_number_is_none", true, 1, nan, {1, -1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        auto* chunk = new ModuleAcousticsChunk(&root);
        chunk->preset = row.preset;
        chunk->level = row.level;
        // In the absent row the chunk exists but null is passed, so that row's zeros play no part
        // and both defaults are expected.
        const ModuleAcoustics got = ResolveModuleAcoustics(row.present ? chunk : nullptr, defaults);
        EXPECT_EQ(got.preset, row.expected.preset);
        EXPECT_EQ(got.level, row.expected.level);
    }
}

}  // namespace
}  // namespace kov::chunks::test
