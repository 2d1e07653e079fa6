// The IFF library's live-object table: every object is followed from construction to destruction, the
// references are summed for the leak report at exit, and an inconsistency ends the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/image_iff.h"
#include "tests/support/test_platform.h"

namespace kov::render {
namespace {

TEST(IffLiveTableTest, ObjectsAndTheirReferencesAreFollowed) {
    const int32_t before = IffLiveObjects();
    const int64_t referencesBefore = IffLiveReferences();
    auto* file = new IffFile;
    auto* chunk = new IffRawChunk;
    chunk->AddRef();
    EXPECT_EQ(IffLiveObjects(), before + 2);
    EXPECT_EQ(IffLiveReferences(), referencesBefore + 3);
    chunk->Release();
    chunk->Release();
    file->Release();
    EXPECT_EQ(IffLiveObjects(), before);
    EXPECT_EQ(IffLiveReferences(), referencesBefore);
}

TEST(IffLiveTableDeathTest, ObjectsLeftAtExitAreReported) {
    EXPECT_EXIT(
        {
            test::ScopedHeadlessPlatform platform;
            auto* leaked = new IffRawChunk;
            leaked->AddRef();
            const bool reported = ReportIffLeaks();
            // Released after the table was emptied: no longer followed, no fault.
            leaked->Release();
            leaked->Release();
            std::exit(reported && IffLiveObjects() == 0 && !ReportIffLeaks() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Memory Leaks!(.|\n)*Objects not deallocated:\nNumber of Objects: 1\nNumber of References: 2");
}

TEST(IffLiveTableDeathTest, AnAddressAddedTwiceOrRemovedUnknownEndsTheProgram) {
    const auto codeOfMinus45 = static_cast<int>(static_cast<uint8_t>(kIffFatalExit));
    EXPECT_EXIT(
        {
            test::ScopedHeadlessPlatform platform;
            IffRawChunk chunk;
            IffLiveTableAdd(&chunk);
        },
        ::testing::ExitedWithCode(codeOfMinus45), "IFF Internal Error(.|\n)*HTT: Tried to add entry which was already contained in table");
    EXPECT_EXIT(
        {
            test::ScopedHeadlessPlatform platform;
            int notAnObject = 0;
            IffLiveTableRemove(reinterpret_cast<const IffObject*>(&notAnObject));
        },
        ::testing::ExitedWithCode(codeOfMinus45), "HTT: Tried to remove entry which was not contained in table");
}

}  // namespace
}  // namespace kov::render
