// Files read and written on several threads: the tree, its links, its errors, its log and the bytes
// written are those of the same file on one thread, whatever the tree went through in between.
#include "chunks/chunk_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "chunks/chunk_test_seam.h"
#include "chunks/object.h"
#include "chunks/shape.h"
#include "tests/chunks/chunk_test_support.h"
#include "tools/chunkkit/sample_level.h"

namespace kov::chunks::test {
namespace {

class ChunkThreadsTest : public ChunkFixture {
protected:
    void TearDown() override {
        SetChunkFileThreadsForTests(0, 0);
        WaitForBackgroundWork();
        ChunkFixture::TearDown();
    }

    // Read on up to `threads` threads, every file being large enough for all of them.
    static std::unique_ptr<RifFileChunk> Read(const Bytes& image, unsigned threads) {
        SetChunkFileThreadsForTests(threads, 1);
        return RifFileChunk::FromImage(image, "levels\\sample.rif");
    }
    static ByteBlock Write(RifFileChunk& file, unsigned threads) {
        SetChunkFileThreadsForTests(threads, 1);
        return file.MakeDataBlock();
    }

    static Bytes Sample() {
        return MakeSampleLevelImage({.approximateBytes = 48 * 1024, .pointsPerShape = 6, .seed = 7});
    }

    // What the links and names of the objects came to: each object's shape index and unique name, and
    // each shape's number of users.
    static std::string Links(RifFileChunk& file) {
        std::string text;
        for (Chunk* c = file.FirstChild(); c; c = c->NextSibling()) {
            if (auto* shape = dynamic_cast<ShapeChunk*>(c)) text += "shape users " + std::to_string(shape->GetUsingObjects().Count()) + "\n";
            if (auto* object = dynamic_cast<ObjectChunk*>(c)) {
                const SBName& name = object->ObjectData().sbName;
                text += "object " + object->ObjectData().name + " " + std::to_string(name.First()) + " " +
                        std::to_string(name.Second()) + "\n";
            }
        }
        return text;
    }

    static std::vector<ShapeChunk*> Shapes(RifFileChunk& file) {
        std::vector<ShapeChunk*> shapes;
        for (Chunk* c = file.FirstChild(); c; c = c->NextSibling())
            if (auto* shape = dynamic_cast<ShapeChunk*>(c)) shapes.push_back(shape);
        return shapes;
    }
};

TEST_F(ChunkThreadsTest, ALevelReadOnSeveralThreadsIsTheLevelReadOnOne) {
    const Bytes image = Sample();
    std::unique_ptr<RifFileChunk> alone = Read(image, 1);
    ASSERT_EQ(alone->ErrorCode(), 0);
    const std::string tree = DescribeChunkTree(*alone);
    const std::string links = Links(*alone);
    const int32_t highest = HighestShapeIndex();
    ASSERT_GT(alone->ChildCount(), 20);
    for (unsigned threads : {2u, 3u, 4u, 7u}) {
        SCOPED_TRACE(threads);
        ResetRifFileState();
        std::unique_ptr<RifFileChunk> file = Read(image, threads);
        EXPECT_EQ(file->ErrorCode(), 0);
        EXPECT_EQ(file->ChildCount(), alone->ChildCount());
        EXPECT_EQ(HighestShapeIndex(), highest);
        EXPECT_EQ(Links(*file), links);
        EXPECT_EQ(DescribeChunkTree(*file), tree);
        // Every child names the file as its parent, and the list runs both ways.
        int count = 0;
        for (Chunk* c = file->FirstChild(); c; c = c->NextSibling(), ++count) {
            EXPECT_EQ(c->Parent(), file.get());
            if (Chunk* next = c->NextSibling()) {
                EXPECT_EQ(next->PreviousSibling(), c);
            }
        }
        EXPECT_EQ(count, file->ChildCount());
        EXPECT_EQ(file->LastChild()->NextSibling(), nullptr);
        EXPECT_EQ(Write(*file, threads), image);
        EXPECT_EQ(Write(*file, 1), image);
    }
}

// A top-level chunk whose processing looks at the objects after it: which have their unique names yet.
class NameWatcher final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"WATCHNMS"};
    explicit NameWatcher(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
    void PostInputProcessing() override {
        // Long enough for objects processed beside it, wrongly, to be done.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen.clear();
        for (Chunk* c = NextSibling(); c; c = c->NextSibling())
            if (auto* object = dynamic_cast<ObjectChunk*>(c)) seen += object->ObjectData().sbName.First() != 0 ? '+' : '-';
    }
    std::string seen;
};

TEST_F(ChunkThreadsTest, ObjectsAreProcessedInOrderWhenAnotherChunkWatchesThem) {
    RegisterChunkClass<NameWatcher>();
    const Bytes sample = Sample();
    // The watcher goes in after the first quarter of the top-level children.
    const std::span<const uint8_t> payload(sample.data() + kChunkHeaderSize, sample.size() - kChunkHeaderSize);
    size_t at = 0;
    for (ChunkHeaderView child; ReadChildHeader(payload, at, child) && at < payload.size() / 4;)
        at += static_cast<size_t>(child.totalLength);
    ChunkBuilder watcher;
    watcher.Begin("WATCHNMS").End();
    const Bytes watcherImage = watcher.FileImage();
    Bytes image = sample;
    image.insert(image.begin() + static_cast<std::ptrdiff_t>(kChunkHeaderSize + at),
                 watcherImage.begin() + kChunkHeaderSize, watcherImage.end());
    const auto length = static_cast<int32_t>(image.size());
    std::memcpy(image.data() + 8, &length, 4);

    const auto Seen = [](RifFileChunk& file) {
        auto* w = file.FindChild<NameWatcher>();
        return w ? w->seen : std::string("none");
    };
    std::unique_ptr<RifFileChunk> alone = Read(image, 1);
    ASSERT_EQ(Seen(*alone).find('+'), std::string::npos) << Seen(*alone);
    ASSERT_GT(Seen(*alone).size(), 10u);
    std::unique_ptr<RifFileChunk> file = Read(image, 4);
    EXPECT_EQ(Seen(*file), Seen(*alone));
    EXPECT_EQ(Links(*file), Links(*alone));
}

TEST_F(ChunkThreadsTest, ABrokenFileStopsWhereItWouldOnOneThread) {
    const Bytes good = Sample();
    // The plain image with `bytes` put in at `at` of its payload, its stated length kept right.
    const auto WithBytesAt = [&](size_t at, const Bytes& bytes) {
        Bytes image = good;
        image.insert(image.begin() + static_cast<std::ptrdiff_t>(kChunkHeaderSize + at), bytes.begin(), bytes.end());
        const auto length = static_cast<int32_t>(image.size());
        std::memcpy(image.data() + 8, &length, 4);
        return image;
    };
    // The payload offset of the top-level child that starts first at or past `fraction` of the payload.
    const auto ChildStartNear = [&](double fraction) {
        const std::span<const uint8_t> payload(good.data() + kChunkHeaderSize, good.size() - kChunkHeaderSize);
        size_t at = 0;
        for (ChunkHeaderView child; ReadChildHeader(payload, at, child); at += static_cast<size_t>(child.totalLength))
            if (static_cast<double>(at) >= fraction * static_cast<double>(payload.size())) return at;
        return at;
    };
    // A shape whose only child states a length past the shape's end.
    ChunkBuilder broken;
    broken.Begin("TSLSHAPE").Bytes(Bytes{'S', 'H', 'P', 'H', 'E', 'A', 'D', '1', 0x00, 0x10, 0, 0}).End();
    const Bytes brokenShape = broken.FileImage();
    const Bytes brokenChild(brokenShape.begin() + kChunkHeaderSize, brokenShape.end());
    const Bytes tooLong{'T', 'S', 'O', 'B', 'J', 'E', 'C', 'T', 0xff, 0xff, 0, 0};
    struct Case {
        const char* what;
        Bytes image;
    };
    const Case cases[] = {
        {"a nested child runs past its parent early on", WithBytesAt(ChildStartNear(0.1), brokenChild)},
        {"a nested child runs past its parent late", WithBytesAt(ChildStartNear(0.8), brokenChild)},
        {"a top-level child runs past the file midway", WithBytesAt(ChildStartNear(0.5), tooLong)},
        {"a tail too short for a header", WithBytesAt(good.size() - kChunkHeaderSize, Bytes{1, 2, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RifFileChunk> alone = Read(c.image, 1);
        ASSERT_EQ(alone->ErrorCode(), kChunkErrorMalformed);
        const std::string tree = DescribeChunkTree(*alone, false);
        for (unsigned threads : {2u, 4u}) {
            SCOPED_TRACE(threads);
            std::unique_ptr<RifFileChunk> file = Read(c.image, threads);
            EXPECT_EQ(file->ErrorCode(), kChunkErrorMalformed);
            EXPECT_EQ(file->ChildCount(), alone->ChildCount());
            EXPECT_EQ(DescribeChunkTree(*file, false), tree);
        }
    }
}

TEST_F(ChunkThreadsTest, ChunksKeptRawAreLoggedOnceInFileOrder) {
    // The same few broken chunks again and again, so that every stretch holds some.
    ChunkBuilder b;
    for (int i = 0; i < 40; ++i) {
        b.Begin("RIFVERIN").U16(7).End();
        b.Begin("TSLENVDT").Begin("SOUNDDIR").Bytes(Bytes{'a'}).End().End();
        if (i == 30) b.Begin("TSLENVDT").Begin("ENVSDSCL").U8(1).End().End();
    }
    const Bytes image = b.FileImage();
    std::string alone;
    {
        DebugLogCapture log;
        Read(image, 1);
        alone = log.Text();
    }
    ASSERT_NE(alone.find("chunk ENVSDSCL kept as it was read"), std::string::npos);
    for (unsigned threads : {2u, 4u}) {
        DebugLogCapture log;
        std::unique_ptr<RifFileChunk> file = Read(image, threads);
        EXPECT_EQ(log.Text(), alone) << threads;
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(ChunkThreadsTest, ATreeChangedAfterReadingIsWrittenAsOnOneThread) {
    const Bytes image = Sample();
    // Each change is made to a tree read on one thread and to one read on four, and both are written
    // twice (the second write goes by the stretches the first noted).
    const std::function<void(RifFileChunk&)> changes[] = {
        [](RifFileChunk& file) { Shapes(file).back()->GetShapeData().polygons.emplace_back(); },
        [](RifFileChunk& file) { Shapes(file).front()->GetShapeData().points.clear(); },
        [](RifFileChunk& file) {
            std::vector<ShapeChunk*> shapes = Shapes(file);
            shapes[shapes.size() / 2]->GetShapeData().polygons.clear();
            shapes.back()->GetShapeData().uvDescriptors.emplace_back();
        },
        [](RifFileChunk& file) { delete Shapes(file)[1]; },
        [](RifFileChunk& file) { new RawChunk(&file, "ADDEDRAW", Bytes{1, 2, 3, 4}); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<RifFileChunk> alone = Read(image, 1);
        std::unique_ptr<RifFileChunk> file = Read(image, 4);
        changes[i](*alone);
        changes[i](*file);
        const ByteBlock expected = Write(*alone, 1);
        EXPECT_NE(expected, image);
        EXPECT_EQ(Write(*file, 4), expected);
        EXPECT_EQ(Write(*file, 4), expected);
        // Changed once more after a write on several threads.
        changes[i](*alone);
        changes[i](*file);
        EXPECT_EQ(Write(*file, 4), Write(*alone, 1));
    }
}

TEST_F(ChunkThreadsTest, ATreeBuiltInMemoryIsWrittenAsOnOneThread) {
    std::unique_ptr<RifFileChunk> source = Read(Sample(), 1);
    RifFileChunk built;
    for (int i = 0; i < 50; ++i) {
        // Some far larger than the rest.
        const size_t size = i % 9 == 4 ? 100'000 + static_cast<size_t>(i) * 4 : static_cast<size_t>(4 * (i % 7));
        new RawChunk(&built, "BUILTRAW", Bytes(size, static_cast<uint8_t>(i)));
    }
    const ByteBlock alone = Write(built, 1);
    EXPECT_EQ(Write(built, 4), alone);
    EXPECT_EQ(Write(built, 3), alone);
}

TEST_F(ChunkThreadsTest, JobsRunOnceEachAndTheirFailuresComeBack) {
    std::atomic<int> runs[6] = {};
    RunChunkJobs(6, [&](unsigned i) { ++runs[i]; });
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);

    std::atomic<int> finished{0};
    EXPECT_THROW(RunChunkJobs(4,
                              [&](unsigned i) {
                                  if (i == 2) throw std::runtime_error("job 2");
                                  ++finished;
                              }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);

    // A job that reads and writes a file of its own does it on its own thread.
    const Bytes image = Sample();
    SetChunkFileThreadsForTests(4, 1);
    bool same = false;
    RunChunkJobs(2, [&](unsigned i) {
        if (i != 1) return;
        std::unique_ptr<RifFileChunk> file = RifFileChunk::FromImage(image);
        same = file->ErrorCode() == 0 && file->MakeDataBlock() == image;
    });
    EXPECT_TRUE(same);
}

TEST_F(ChunkThreadsTest, TheListsOfShapesAndObjectsFollowTheTreeAfterItsRead) {
    const Bytes image = Sample();
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<RifFileChunk> file = Read(image, threads);
        ASSERT_EQ(file->ErrorCode(), 0);
        // The lists, each against what the children themselves are, in child order.
        const auto check = [&] {
            std::vector<ShapeChunk*> shapes;
            std::vector<ObjectChunk*> objects;
            for (Chunk* c = file->FirstChild(); c; c = c->NextSibling()) {
                if (auto* shape = dynamic_cast<ShapeChunk*>(c)) shapes.push_back(shape);
                if (auto* object = dynamic_cast<ObjectChunk*>(c)) objects.push_back(object);
            }
            shell::List<ShapeChunk*> shapeList;
            shell::List<ObjectChunk*> objectList;
            shell::List<ShapeChunkHooks*> shapeHooks;
            shell::List<ObjectChunkHooks*> objectHooks;
            file->ListShapeChunks(shapeList);
            file->ListObjectChunks(objectList);
            file->ListShapeHooks(shapeHooks);
            file->ListObjectHooks(objectHooks);
            EXPECT_EQ(std::vector<ShapeChunk*>(shapeList.begin(), shapeList.end()), shapes);
            EXPECT_EQ(std::vector<ObjectChunk*>(objectList.begin(), objectList.end()), objects);
            std::vector<ShapeChunkHooks*> shapesAsHooks(shapes.begin(), shapes.end());
            std::vector<ObjectChunkHooks*> objectsAsHooks(objects.begin(), objects.end());
            EXPECT_EQ(std::vector<ShapeChunkHooks*>(shapeHooks.begin(), shapeHooks.end()), shapesAsHooks);
            EXPECT_EQ(std::vector<ObjectChunkHooks*>(objectHooks.begin(), objectHooks.end()), objectsAsHooks);
            return shapes.size() + objects.size();
        };
        EXPECT_GT(check(), 20u);

        delete file->FindFirstChild<ObjectChunk>();
        delete Shapes(*file).back();
        check();
        new ObjectChunk(file.get());
        new ShapeChunk(file.get());
        check();
    }
}

// A chunk that notes, as it goes, whether its tree was going whole and on which thread.
class GoingWatcher final : public Chunk {
public:
    struct Seen {
        bool gone = false;
        bool whole = false;
        std::thread::id thread;
    };
    GoingWatcher(ParentChunk* parent, Seen* seen) : Chunk(parent, "WATCHGNE"), seen_(seen) {}
    ~GoingWatcher() override { *seen_ = {true, TreeIsGoingWhole(), std::this_thread::get_id()}; }
    int32_t ComputeSize() override { return StoreSize(12); }
    void FillDataBlock(BlockWriter& out) override { WriteHeader(out); }

private:
    Seen* seen_;
};

TEST_F(ChunkThreadsTest, ALargeTreeGoesOnAnotherThreadAndHoldersOutsideItAreToldAtOnce) {
    const Bytes image = Sample();
    std::unique_ptr<RifFileChunk> file = Read(image, 4);
    std::unique_ptr<RifFileChunk> other = Read(image, 4);
    ASSERT_EQ(file->ErrorCode(), 0);
    ObjectChunk* object = file->FindFirstChild<ObjectChunk>();
    ObjectChunk* otherObject = other->FindFirstChild<ObjectChunk>();
    ASSERT_TRUE(object && otherObject);

    // A chunk made after the read (from the heap), deep in the tree and at its top.
    GoingWatcher::Seen deep;
    GoingWatcher::Seen top;
    new GoingWatcher(object, &deep);
    new GoingWatcher(file.get(), &top);
    ObjectChunkLink outside;
    outside.Set(object);
    ObjectChunkLink intoOther;
    intoOther.Set(otherObject);

    file.reset();
    EXPECT_EQ(outside.Get(), nullptr);
    EXPECT_EQ(intoOther.Get(), otherObject);
    WaitForBackgroundWork();
    for (const GoingWatcher::Seen* seen : {&deep, &top}) {
        EXPECT_TRUE(seen->gone);
        EXPECT_TRUE(seen->whole);
        EXPECT_NE(seen->thread, std::this_thread::get_id());
    }
    EXPECT_FALSE(Chunk::TreeIsGoingWhole());

    // The link set again after the tree that held its object went, and the link that outlives none.
    outside.Set(otherObject);
    other.reset();
    EXPECT_EQ(outside.Get(), nullptr);
    EXPECT_EQ(intoOther.Get(), nullptr);

    // A small file's tree goes at once, here.
    SetChunkFileThreadsForTests(0, 0);
    std::unique_ptr<RifFileChunk> small = RifFileChunk::FromImage(image);
    GoingWatcher::Seen here;
    new GoingWatcher(small.get(), &here);
    small.reset();
    EXPECT_TRUE(here.gone);
    EXPECT_TRUE(here.whole);
    EXPECT_EQ(here.thread, std::this_thread::get_id());
}

TEST_F(ChunkThreadsTest, BackgroundWorkRunsInTheOrderHandedOver) {
    std::vector<int> order;  // written on the background thread only until the wait
    for (int i = 0; i < 5; ++i)
        RunInBackground([&order, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 20 : 0));
            order.push_back(i);
        });
    WaitForBackgroundWork();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ChunkThreadsTest, SmallFilesStayOnTheCallingThread) {
    SetChunkFileThreadsForTests(0, 0);
    EXPECT_EQ(ChunkFileThreads(0), 1u);
    EXPECT_EQ(ChunkFileThreads(1 << 20), 1u);
    EXPECT_GE(ChunkFileThreads(64u << 20), 1u);
    EXPECT_LE(ChunkFileThreads(64u << 20), 6u);
}

}  // namespace
}  // namespace kov::chunks::test
