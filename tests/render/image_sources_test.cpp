// Where images come from and go: the file medium's buffered reads and writes, the write half of the
// byte streams, loads from a file name and from an open file, the out-of-memory callback, and the
// sub-image loads that cut one image into several surfaces or textures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/memory_files.h"
#include "platform/memory_display.h"
#include "platform/platform.h"
#include "render/display.h"
#include "render/display_internal.h"
#include "render/image_media.h"
#include "render/images.h"
#include "tests/render/image_files.h"
#include "tests/support/test_display.h"
#include "tests/support/test_platform.h"

namespace kov::render {
namespace {

using namespace testfiles;

// The bytes go through a string built from a range, so zero bytes inside them survive. The file is
// stored before it is opened, so opening under Read finds it in place.
std::unique_ptr<platform::File> MemoryFile(platform::MemoryFileSystem& files, const std::string& name,
                                           const std::vector<uint8_t>& bytes, platform::OpenMode mode) {
    files.AddFile(name, std::string(bytes.begin(), bytes.end()));
    return files.Open(name, mode);
}

// ---- The file medium ----

TEST(FileByteMediumTest, ReadsInBuffersAndStopsExactlyWhereTheReaderStopped) {
    platform::MemoryFileSystem files;
    std::vector<uint8_t> bytes(3000);
    // Neighbouring bytes differ by 7 modulo 256, so a read that is one position off yields a wrong
    // value. Byte 1023 is 249 and byte 1024 is 0.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    std::unique_ptr<platform::File> file = MemoryFile(files, "a.bin", bytes, platform::OpenMode::Read);
    auto* medium = new FileByteMedium(file.get());
    EXPECT_EQ(medium->GetRemainingSize(), 3000);
    // Stopping after 1023 bytes leaves the next two-byte value at positions 1023 and 1024, on both
    // sides of the buffer edge.
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(medium->ReadByte(), bytes[static_cast<size_t>(i)]);
    // A value across the end of the first buffer is read from a second one starting at it.
    EXPECT_EQ(medium->ReadShort(), bytes[1023] | (bytes[1024] << 8));
    // The short moved the position to 1025, so stepping back three gives 1022, which lies before
    // the start of the second buffer.
    medium->Skip(-3);
    EXPECT_EQ(medium->Tell(), 1022);
    EXPECT_EQ(medium->GetRemainingSize(), 3000 - 1022);
    // Buffering reads ahead of the caller, so the file's own position can differ from the
    // medium's. Releasing the buffers brings the file back to 1022, where other code can take over
    // reading it.
    medium->ReleaseBuffers();
    EXPECT_EQ(medium->GetPos(), 1022);
    EXPECT_EQ(file->Tell(), 1022);
    EXPECT_EQ(medium->errorFlags, 0);
    // Exactly two bytes remain at 2998, so the short ends flush with the file and must raise no
    // flag. Only the byte asked for after it does.
    medium->SetPos(2998);
    EXPECT_EQ(medium->ReadShort(), bytes[2998] | (bytes[2999] << 8));
    EXPECT_EQ(medium->errorFlags, 0);
    medium->ReadByte();  // at the very end: an empty read, then no data
    EXPECT_EQ(medium->errorFlags, kMediumShort | kMediumOutOfRange);
    medium->Release();
    // A caller's file stays open with the caller.
    EXPECT_EQ(file->Tell(), 3000);
}

TEST(FileByteMediumTest, FourBytesWhereTwoAreLeftSetOutOfRange) {
    platform::MemoryFileSystem files;
    std::unique_ptr<platform::File> file = MemoryFile(files, "b.bin", {1, 2, 3, 4, 5, 6}, platform::OpenMode::Read);
    // Moving the pointer in gives the file to the medium, unlike the raw pointer in the test
    // above, which leaves ownership with the caller.
    auto* medium = new FileByteMedium(std::move(file));
    EXPECT_EQ(medium->ReadLong(), 0x04030201u);
    // Only 5 and 6 are left for a four-byte value. The returned value is not checked, just the
    // flag, and the mask lets other flags be set beside it.
    medium->ReadLong();
    EXPECT_EQ(medium->errorFlags & kMediumOutOfRange, kMediumOutOfRange);
    medium->Release();
    // A medium can be built over no file at all. The failure shows up in the flags at the first
    // read, not at construction.
    auto* none = new FileByteMedium(static_cast<platform::File*>(nullptr));
    none->ReadByte();
    EXPECT_EQ(none->errorFlags & kMediumUnsupported, kMediumUnsupported);
    none->Release();
}

TEST(FileByteMediumTest, WritesGoThroughBuffersAndBlocks) {
    platform::MemoryFileSystem files;
    std::unique_ptr<platform::File> file = files.Open("out.bin", platform::OpenMode::Write);
    ASSERT_TRUE(file);
    auto* medium = new FileByteMedium(std::move(file));
    medium->WriteByte(0xAA);
    medium->WriteShort(0x1234);
    // Values are stored low byte first, so this one lands as EF BE AD DE. One, two and four bytes
    // together put the position at 7.
    medium->WriteLong(0xDEADBEEF);
    EXPECT_EQ(medium->Tell(), 7);
    const uint8_t block[3] = {7, 8, 9};
    medium->ReleaseBuffers();  // as readers do before a block
    medium->WriteBlock(block, 3);
    EXPECT_EQ(medium->GetPos(), 10);
    EXPECT_EQ(medium->errorFlags, 0);
    medium->Release();
    // The contents are read after the medium and the file it owned are released. They must hold
    // the seven buffered bytes followed by the three of the block, in the order of the calls.
    EXPECT_EQ(files.Contents("out.bin"), std::string("\xAA\x34\x12\xEF\xBE\xAD\xDE\x07\x08\x09", 10));
}

TEST(ByteMediumWriteTest, ARangeRefusesAWritePastItsEndAndMemoryCannotBeWritten) {
    platform::MemoryFileSystem files;
    std::unique_ptr<platform::File> file = files.Open("r.bin", platform::OpenMode::Write);
    auto* inner = new FileByteMedium(std::move(file));
    auto* range = new SubrangeByteMedium(inner, 10);
    // The range keeps its own hold on the inner medium, so the creator can give up its reference
    // here and the writes below still reach the file.
    inner->Release();
    const uint8_t twelve[12] = {};
    // Twelve bytes do not fit in ten, and the block is refused whole instead of being cut short:
    // the position stays 0 and the full range is still free.
    range->WriteBlock(twelve, 12);
    EXPECT_EQ(range->errorFlags, kMediumOutOfRange);
    EXPECT_EQ(range->GetPos(), 0);
    for (int i = 0; i < 10; ++i) range->WriteByte(static_cast<uint8_t>(i));
    // The flag from the refused block is still set, as flags build up and later successful writes
    // do not clear them. These ten writes added no new one.
    EXPECT_EQ(range->errorFlags, kMediumOutOfRange);
    range->WriteByte(10);  // the eleventh byte has no room
    range->ReleaseBuffers();
    EXPECT_EQ(range->GetPos(), 10);
    range->Release();
    EXPECT_EQ(files.Contents("r.bin")->size(), 10u);

    const uint8_t data[4] = {};
    auto* memory = new MemoryByteMedium(data);
    memory->WriteByte(1);
    EXPECT_EQ(memory->errorFlags & kMediumUnsupported, kMediumUnsupported);
    memory->Release();
}

// ---- Loads from files ----

class ImageSourceTest : public ::testing::Test {
protected:
    test::ScopedHeadlessPlatform platform_;
    test::ScopedTestDisplay display_;
    // This runs before the fixture's members are destroyed, so the counts are taken while the
    // platform and display still exist. Any surface or texture a test forgets to release makes it
    // fail here.
    void TearDown() override {
        ResetImages();
        EXPECT_EQ(AwLiveObjects(), 0);
        EXPECT_EQ(LiveImageSurfaces(), 0);
    }
    // Builds an image whose pixels tell their own place: blue is x * 16, green is y * 16 and red
    // is 200. Pixel (4, 0) is therefore blue 64, green 0. Coordinates must stay below 16, or the
    // byte wraps and positions repeat.
    static std::vector<uint8_t> Bmp(int width, int height) {
        BmpSpec s;
        s.width = width;
        // A negative height marks a BMP as stored top row first, so the rows can be added in the
        // order of y.
        s.height = -height;
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < width; ++x) {
                row.push_back(static_cast<uint8_t>(x * 16));
                row.push_back(static_cast<uint8_t>(y * 16));
                row.push_back(static_cast<uint8_t>(200));
            }
            s.rows.push_back(row);
        }
        return MakeBmp(s);
    }
};

TEST_F(ImageSourceTest, AFileByNameAndAnOpenFileLoad) {
    const std::vector<uint8_t> image = Bmp(5, 3);
    platform_.files.AddFile("Graphics\\pic.bmp", std::string(image.begin(), image.end()));
    unsigned w = 0, h = 0;
    // The name differs from the stored one in letter case and in the slash, and must still find
    // the file.
    SurfaceHandle byName = AwLoadSurface("sfXY", "graphics/PIC.BMP", 0u, &w, &h);
    ASSERT_NE(byName, nullptr) << AwLastError();
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    // This copies the pixels, because the surface is released before the second load is compared
    // with them.
    const std::vector<uint8_t> expected = AwSurfacePixels(byName)->bytes;
    ReleaseDDSurface(byName);

    // An open file is read from where it stands and stays open where the image ended.
    std::vector<uint8_t> packed = {'J', 'U', 'N', 'K'};
    packed.insert(packed.end(), image.begin(), image.end());
    packed.push_back('!');
    platform_.files.AddFile("packed.bin", std::string(packed.begin(), packed.end()));
    std::unique_ptr<platform::File> file = platform_.files.Open("packed.bin", platform::OpenMode::Read);
    ASSERT_TRUE(file->Seek(4, platform::SeekOrigin::Begin));
    unsigned used = 0;
    // The size passed in ends the image before the trailing '!', and the count handed back must
    // equal that size, so neither the four leading bytes nor the last one is counted.
    SurfaceHandle byHandle = AwLoadSurface("hxNf", file.get(), static_cast<unsigned>(image.size()), &used, 0u);
    ASSERT_NE(byHandle, nullptr) << AwLastError();
    EXPECT_EQ(AwSurfacePixels(byHandle)->bytes, expected);
    EXPECT_EQ(used, image.size());
    EXPECT_FALSE(file->Failed());
    ReleaseDDSurface(byHandle);

    // A source given twice, or an open file with a file name, is refused.
    EXPECT_EQ(AwLoadSurface("hs", file.get(), "pic.bmp"), nullptr);
    EXPECT_EQ(AwLastError(), kAwBadOptions);
    EXPECT_EQ(AwLoadSurface("sf", "missing.bmp", 0u), nullptr);
    EXPECT_EQ(AwLastError(), kAwOpenFailed);
}

int retries = 0;
// Counts the call first, then asks for another try while the limit is above the count. With a
// limit of 2, the first call returns 1 and the second returns 0, so it is asked twice.
int RetryOnce(void* data) {
    ++retries;
    return *static_cast<int*>(data) > retries ? 1 : 0;
}

TEST_F(ImageSourceTest, TheOutOfMemoryCallbackIsAskedAndABoundedRetryGoesOn) {
    const std::vector<uint8_t> image = Bmp(4, 4);
    auto& memory = dynamic_cast<platform::MemoryDisplay&>(detail::Platform());
    struct Row {
        int faults;     // how many creations run out of memory
        int allowed;    // the callback asks again while fewer tries than this were made
        bool loads;
        int asked;
    };
    // One or two faults are outlasted by the retries. With three faults and a limit of 2, the
    // callback itself gives up. In the last row it would go on for 999 calls, but the loader stops
    // after asking 8 times, so a callback that always agrees cannot hang a load.
    const Row rows[] = {{1, 5, true, 1}, {2, 5, true, 2}, {3, 2, false, 2}, {100, 1000, false, 8}};
    for (const Row& row : rows) {
        retries = 0;
        int allowed = row.allowed;
        memory.InjectFault(platform::MemoryDisplay::FaultPoint::CreateSurface, platform::DisplayResult::OutOfMemory, row.faults);
        SurfaceHandle surface = AwLoadSurface("pxfc", image.data(), static_cast<unsigned>(image.size()), 0u, RetryOnce,
                                              static_cast<void*>(&allowed));
        EXPECT_EQ(surface != nullptr, row.loads) << row.faults;
        EXPECT_EQ(retries, row.asked) << row.faults;
        if (!surface) {
            EXPECT_EQ(AwLastError(), kAwDeviceFailed);
        }
        ReleaseDDSurface(surface);
        // Rows that fail leave injected faults unused, and these would break the surfaces created
        // by the next row or test.
        memory.InjectFault(platform::MemoryDisplay::FaultPoint::None, platform::DisplayResult::Ok, 0);
    }
}

struct SubImageCase {
    const char* name;
    AwSubImage rect;
    uint32_t flags;
    int32_t width, height;  // created size, 0 for a skipped rectangle
    int32_t firstX, firstY;  // the image pixel the sub-image's first pixel shows
};

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class SubImageTest : public ImageSourceTest, public ::testing::WithParamInterface<SubImageCase> {};

TEST_P(SubImageTest, ARectangleBecomesItsOwnSurface) {
    const SubImageCase& c = GetParam();
    const std::vector<uint8_t> image = Bmp(10, 6);
    SurfaceHandle whole = AwLoadSurface("pxf", image.data(), static_cast<unsigned>(image.size()), 0u);
    ASSERT_NE(whole, nullptr);
    // The pixels are copied out so that the whole image can serve as the reference after its
    // surface is gone.
    const AwPixels wholePixels = *AwSurfacePixels(whole);
    ReleaseDDSurface(whole);

    // The second record is the same in each case and shows that a skipped first rectangle does not
    // stop the ones after it.
    AwSubImage records[2] = {c.rect, AwSubImage{0, 0, 2, 2}};
    unsigned w = 0, h = 0;
    // With sub-images the call returns null even on success, since the surfaces come back in the
    // records. Only the last error tells success from failure.
    EXPECT_EQ(AwLoadSurface("pxfXYa", image.data(), static_cast<unsigned>(image.size()), c.flags, &w, &h, 2u, records),
              nullptr);
    ASSERT_EQ(AwLastError(), kAwOk);
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(h, 6u);
    EXPECT_EQ(records[0].widthOut, c.width);
    EXPECT_EQ(records[0].heightOut, c.height);
    auto* part = static_cast<SurfaceHandle>(records[0].surface);
    EXPECT_EQ(part != nullptr, c.width != 0);
    if (part) {
        EXPECT_EQ(SurfaceWidth(part), c.width);
        EXPECT_EQ(AwSurfacePixels(part)->PixelAt(0, 0),
                  wholePixels.PixelAt(static_cast<uint32_t>(c.firstX), static_cast<uint32_t>(c.firstY)));
        ReleaseDDSurface(part);
    }
    ASSERT_NE(records[1].surface, nullptr);
    // The rectangle is two pixels wide, but created widths are rounded up to a multiple of 4.
    EXPECT_EQ(records[1].widthOut, 4);
    ReleaseDDSurface(static_cast<SurfaceHandle>(records[1].surface));
}

// Right and bottom edges are exclusive. "inside" spans 5 by 3 and becomes 8 by 3, as only the
// width is rounded. Clipping {8, 4, 20, 20} to the 10 by 6 image leaves 2 by 2, made 4 by 2;
// unclipped it keeps its full 12 by 16. A rectangle with nothing inside the image is skipped.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, SubImageTest,
    ::testing::Values(SubImageCase{"inside", {2, 1, 7, 4}, 0, 8, 3, 2, 1},
                      SubImageCase{"clipped_to_the_image", {8, 4, 20, 20}, 0, 4, 2, 8, 4},
                      SubImageCase{"unclipped", {8, 4, 20, 20}, kAwSubImagesUnclipped, 12, 16, 8, 4},
                      SubImageCase{"left_of_the_image", {-5, 0, 0, 3}, 0, 0, 0, 0, 0},
                      SubImageCase{"empty", {3, 3, 3, 5}, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageSourceTest, SubImagesLoadIntoTargetsAndAFailureLeavesNothing) {
    const std::vector<uint8_t> image = Bmp(8, 4);
    SurfaceHandle target = CreateImageSurface(4, 4);
    AwSubImage records[1] = {AwSubImage{4, 0, 8, 4, 0, 0, target}};
    // Here t follows a and takes no argument of its own: the target comes from the record's
    // surface field.
    EXPECT_EQ(AwLoadSurface("pxfat", image.data(), static_cast<unsigned>(image.size()), 0u, 1u, records), nullptr);
    EXPECT_EQ(AwLastError(), kAwOk);
    EXPECT_EQ(records[0].surface, target);
    EXPECT_EQ(records[0].widthOut, 4);
    // The target shows the image from its column 4: blue 64, green 0, red 200.
    EXPECT_EQ(AwSurfacePixels(target)->PixelAt(0, 0), PackRgb(AwCurrentFormat(), 200, 0, 64));

    // A target of another size fails the load; the first record's new surface goes with it.
    SurfaceHandle wrong = CreateImageSurface(8, 8);
    AwSubImage two[2] = {AwSubImage{0, 0, 4, 4}, AwSubImage{4, 0, 8, 4, 0, 0, wrong}};
    // Counted after both targets exist, so an equal count later means the failed load left no
    // surface of its own and released neither target.
    const int32_t before = LiveImageSurfaces();
    EXPECT_EQ(AwLoadSurface("pxfat", image.data(), static_cast<unsigned>(image.size()), 0u, 2u, two), nullptr);
    EXPECT_EQ(AwLastError(), kAwTargetMismatch);
    EXPECT_EQ(LiveImageSurfaces(), before);
    EXPECT_EQ(two[0].surface, nullptr);
    EXPECT_EQ(two[0].widthOut, 0);
    // The caller's own surface stays in its record after the failure and is still the caller's to
    // release.
    EXPECT_EQ(two[1].surface, wrong);

    // t before a, and W with a, are refused.
    EXPECT_EQ(AwLoadSurface("ta", target, 1u, records), nullptr);
    EXPECT_EQ(AwLastError(), kAwBadOptions);
    unsigned w = 0;
    EXPECT_EQ(AwLoadSurface("paW", image.data(), 1u, records, &w), nullptr);
    EXPECT_EQ(AwLastError(), kAwBadOptions);
    ReleaseDDSurface(target);
    ReleaseDDSurface(wrong);

    // Textures too, each sized by the texture rules.
    AwSubImage texels[1] = {AwSubImage{1, 1, 4, 3}};
    // The 3 by 2 rectangle becomes a 4 by 4 texture, so here the height grows as well, unlike for
    // surfaces. The texture comes back in the same surface field and must be cast and released as
    // a texture.
    EXPECT_EQ(AwLoadTexture("pxfa", image.data(), static_cast<unsigned>(image.size()), 0u, 1u, texels), nullptr);
    ASSERT_NE(texels[0].surface, nullptr);
    EXPECT_EQ(texels[0].widthOut, 4);
    EXPECT_EQ(texels[0].heightOut, 4);
    ReleaseTexture(static_cast<TextureHandle>(texels[0].surface));
}

}  // namespace
}  // namespace kov::render
