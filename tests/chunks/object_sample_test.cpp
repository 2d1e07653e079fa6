// The generated object file (objects, strategy data, module data, hierarchies, object animation
// sequences, sounds) read, saved and read again. The registrations themselves are the catalogue's
// (catalogue_test.cpp).
#include <gtest/gtest.h>

#include "chunks/object.h"
#include "tools/chunkkit/object_sample.h"
#include "shell/core/huffman.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using ObjectSampleTest = ChunkFixture;

int CountRawChunks(Chunk& chunk) {
    int raw = chunk.IsRawChunk() ? 1 : 0;
    if (auto* parent = dynamic_cast<ParentChunk*>(&chunk))
        for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) raw += CountRawChunks(*c);
    return raw;
}

TEST_F(ObjectSampleTest, TheSampleComesBackWithItsVersionsRaised) {
    const ObjectSampleOptions options{.modules = 3, .placedObjects = 2, .headerVersion = 4, .seed = 9};
    ObjectSampleOptions raised = options;
    raised.headerVersion = 5;
    const Bytes expected = MakeObjectSampleImage(raised);

    std::unique_ptr<RifFileChunk> file = Read(MakeObjectSampleImage(options));
    ASSERT_EQ(file->ErrorCode(), 0);
    EXPECT_EQ(CountRawChunks(*file), 0);

    const Bytes saved = file->MakeFileImage(true);
    std::unique_ptr<RifFileChunk> again = Read(saved);
    ASSERT_EQ(again->ErrorCode(), 0);
    EXPECT_EQ(again->MakeDataBlock(), expected);
    std::unique_ptr<RifFileChunk> reference = Read(expected);
    EXPECT_EQ(DescribeChunkTree(*again), DescribeChunkTree(*reference));
}

}  // namespace
}  // namespace kov::chunks::test
