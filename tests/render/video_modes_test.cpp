// Display devices and video modes listed from the platform's display, the selection and its stepping,
// "Kov_Video.cfg" written and read back (and refused when short or damaged), "KOVVMOPT.BIN", and the
// screen descriptor the chosen mode fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_display.h"
#include "platform/headless/memory_files.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "render/video_config.h"
#include "render/video_modes.h"
#include "shell/core/bytes.h"

namespace kov::render {
namespace {

using platform::DisplayDeviceInfo;
using platform::DisplayMode;

// Checks how display devices and modes are listed, selected, stored and turned into a screen
// descriptor, against a headless display and files in memory. Enumerating fills the device table,
// drops what cannot be used, reads the stored configuration and settles the selection in one go;
// stepping moves that selection, saving writes it out and applying it sets the display. This state
// outlives a single call, so the fixture resets it around each test, and devices and a stored
// configuration must be in place before enumerating. The options file is a separate record,
// checked for its decoding and for when the probed hardware overrules it.
DisplayDeviceInfo Card(uint8_t id, const char* description, uint32_t renderBits = platform::kRenderBits16 |
                                                                                     platform::kRenderBits24 |
                                                                                     platform::kRenderBits32) {
    DisplayDeviceInfo info;
    info.has3D = true;
    info.renderBits = renderBits;
    info.description = description;
    info.name = "card";
    // ConfigBytes writes the same two bytes into its GUID, so a stored record with this id matches
    // this card.
    info.identity[0] = id;
    info.identity[15] = 0x5A;
    return info;
}

std::vector<uint8_t> ConfigBytes(const uint8_t guid0, int32_t hasGuid, int32_t w, int32_t h, int32_t bits) {
    VideoConfig c;
    // Any flag but 0 fills in the GUID, so a flag of 2 gives a record in which only the flag is
    // out of range. With 0 the GUID keeps its default, which is how the primary display is stored.
    if (hasGuid) {
        c.GUID[0] = guid0;
        c.GUID[15] = 0x5A;
    }
    c.HasGUID = hasGuid;
    c.Width = w;
    c.Height = h;
    c.Bits = bits;
    const auto bytes = EncodeVideoConfig(c);
    return {bytes.begin(), bytes.end()};
}

class VideoModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless services go in before the resets, so that the resets and all later calls
        // work on this fixture's display and files.
        previous_ = platform::Install(platform::Services{.files = &files_, .display = &display_});
        ResetVideoModes();
        ResetDisplay();
        ResetDirect3D();
    }
    void TearDown() override {
        ResetVideoModes();
        ResetDirect3D();
        ResetDisplay();
        // The earlier services come back last, after the resets have run against the headless
        // ones, and before files_ and display_ are destroyed with the fixture.
        platform::Install(previous_);
    }
    // The primary display and two cards, the cards offering the modes given.
    void ThreeDevices(std::vector<DisplayMode> first, std::vector<DisplayMode> second) {
        // Device 0 keeps the display's own mode list unless a test replaces it; the cards get
        // theirs by their place in this list, 1 and 2.
        display_.SetDevices({platform::StandardDisplayDevice(), Card(1, "First card"), Card(2, "Second card")});
        display_.SetDeviceModes(1, std::move(first));
        display_.SetDeviceModes(2, std::move(second));
    }
    // Joins device index and mode text, as in "2:640x480x16", because the same mode can be offered
    // by several devices.
    std::string Selection() {
        return std::to_string(SelectedDisplayDevice()) + ":" + GetSelectedVideoModeText();
    }

    platform::MemoryFileSystem files_;
    platform::HeadlessDisplay display_;
    platform::Services previous_;
};

TEST_F(VideoModesTest, TheHeadlessDisplayOffersItsFixedListAndTheDefaultIsSelected) {
    // Enumerating returns 0 on success and has already made the selection by then, so the checks
    // below need no call that selects a mode.
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    ASSERT_EQ(DisplayDeviceCount(), 1);
    const DisplayDevice* device = DisplayDeviceTable(0);
    EXPECT_EQ(device->HasGUID, 0);
    ASSERT_EQ(device->ModeCount, 12);
    EXPECT_EQ(device->Modes[0], (VideoModeEntry{640, 480, 16}));
    EXPECT_EQ(device->Modes[11], (VideoModeEntry{1920, 1080, 32}));
    EXPECT_EQ(Selection(), "0:640x480x16");
    EXPECT_STREQ(GetSelectedDeviceName(), "Primary display");
    // No file was there: none is written by loading.
    EXPECT_FALSE(files_.Contents(kVideoConfigFile));
}

TEST_F(VideoModesTest, OnlyModesTheDeviceCanRenderInAreOffered) {
    display_.SetDevices({Card(1, "A card whose description runs past twenty-four characters",
                              platform::kRenderBits16 | platform::kRenderBits24)});
    // Two of the seven modes remain. 320 x 240 is too small, 511 misses the least width of 512 and
    // 383 the least height of 384 by one, 8 bits is no render depth, and 32 bits is missing from
    // this card's render bits. 512 x 384 lies exactly on the limit and is kept.
    display_.SetModes({{320, 240, 16}, {640, 480, 8}, {511, 480, 16}, {640, 383, 16}, {512, 384, 16},
                       {1600, 1200, 32}, {1024, 768, 24}});
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    const DisplayDevice* device = DisplayDeviceTable(0);
    ASSERT_EQ(device->ModeCount, 2);
    EXPECT_EQ(device->Modes[0], (VideoModeEntry{512, 384, 16}));
    EXPECT_EQ(device->Modes[1], (VideoModeEntry{1024, 768, 24}));
    // No 640 x 480 x 16: the first mode of the first device.
    EXPECT_EQ(Selection(), "0:512x384x16");
    // The name is cut to its first 24 characters, which here end exactly with a word.
    EXPECT_STREQ(GetSelectedDeviceName(), "A card whose description");
}

TEST_F(VideoModesTest, DevicesWithout3DAreSkippedAndTheTableHoldsFour) {
    DisplayDeviceInfo flat = Card(9, "No 3D");
    flat.has3D = false;
    display_.SetDevices({flat, Card(1, "1"), Card(2, "2"), Card(3, "3"), Card(4, "4"), Card(5, "5")});
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    ASSERT_EQ(DisplayDeviceCount(), 4);
    // The skipped device still counts in the platform's numbering, so table entry 0 is platform
    // device 1. The two indices must not be mixed up. Of the five cards with 3D the last one finds
    // no room and is dropped without an error.
    EXPECT_EQ(DisplayDeviceTable(0)->PlatformIndex, 1);
    EXPECT_EQ(DisplayDeviceTable(3)->DriverIdentifier, "4");
    EXPECT_EQ(DisplayDeviceTable(4), nullptr);
}

TEST_F(VideoModesTest, NoDeviceWith3DGivesMinusOneAndNoSelection) {
    DisplayDeviceInfo flat = platform::StandardDisplayDevice();
    flat.has3D = false;
    display_.SetDevices({flat});
    EXPECT_EQ(EnumerateDisplayDevices(), -1);
    EXPECT_EQ(SelectedDisplayDevice(), -1);
    EXPECT_STREQ(GetSelectedDeviceName(), "");
    EXPECT_STREQ(GetSelectedVideoModeText(), "");
    SelectNextVideoMode();
    SelectPreviousVideoMode();
    EXPECT_EQ(SelectedDisplayDevice(), -1);
    // With nothing selected, saving succeeds without writing, so a result of None does not prove
    // that a file exists.
    EXPECT_EQ(SaveVideoConfig(), VideoFileError::None);
    EXPECT_FALSE(files_.Contents(kVideoConfigFile));
}

TEST_F(VideoModesTest, TheLastOfTwoCardsOfferingTheDefaultModeIsSelected) {
    // The default mode is 640 x 480 x 16, and a later device offering it replaces an earlier one
    // as the choice. Its place within a device's list does not matter: it is second on card 1 and
    // first on card 2.
    ThreeDevices({{800, 600, 16}, {640, 480, 16}}, {{640, 480, 16}, {1024, 768, 32}});
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    EXPECT_EQ(Selection(), "2:640x480x16");
}

TEST_F(VideoModesTest, SteppingRunsThroughEveryDeviceAndWrapsBothWays) {
    ThreeDevices({{800, 600, 16}}, {{640, 480, 16}, {1024, 768, 32}});
    // One mode on the primary display makes the whole round four steps long, so the four steps
    // below must end where they began.
    display_.SetDeviceModes(0, {{640, 480, 32}});
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    EXPECT_EQ(Selection(), "2:640x480x16");
    std::vector<std::string> forward;
    for (int i = 0; i < 4; ++i) {
        SelectNextVideoMode();
        forward.push_back(Selection());
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"2:1024x768x32", "0:640x480x32", "1:800x600x16", "2:640x480x16"}));
    // Going back from the first mode of device 2 leads to device 1 and then to device 0. The step
    // after that wraps from the very first mode to the last mode of the last device.
    SelectPreviousVideoMode();
    SelectPreviousVideoMode();
    EXPECT_EQ(Selection(), "0:640x480x32");
    SelectPreviousVideoMode();
    EXPECT_EQ(Selection(), "2:1024x768x32");
}

TEST_F(VideoModesTest, ASavedChoiceIsWrittenAtomicallyAndSelectedAgainOnTheNextRun) {
    ThreeDevices({{800, 600, 16}}, {{640, 480, 16}, {1024, 768, 32}});
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    // Moves off the default, so that finding 1024 x 768 x 32 again after the reset shows that the
    // file was read.
    SelectNextVideoMode();
    // Forgets the file calls made so far, so that the count below covers the save alone. A single
    // Replace means that the new contents take the old file's place in one step.
    files_.ClearCalls();
    ASSERT_EQ(SaveVideoConfig(), VideoFileError::None);
    EXPECT_EQ(files_.CountCalls("Replace"), 1u);
    const std::vector<uint8_t> expected = ConfigBytes(2, 1, 1024, 768, 32);
    EXPECT_EQ(files_.Contents(kVideoConfigFile), std::string(expected.begin(), expected.end()));
    // Stands in for a new run: the selection is forgotten while the files in memory stay.
    ResetVideoModes();
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    EXPECT_EQ(Selection(), "2:1024x768x32");
    EXPECT_EQ(GetVideoConfig().Width, 1024);
}

TEST_F(VideoModesTest, AFailedWriteKeepsTheOldFile) {
    ThreeDevices({{800, 600, 16}}, {{640, 480, 16}});
    const std::vector<uint8_t> old = ConfigBytes(1, 1, 800, 600, 16);
    files_.AddFile(kVideoConfigFile, old);
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    ASSERT_EQ(Selection(), "1:800x600x16");
    // Moves on to card 2, so the save would write other bytes than the old ones; with the same
    // selection the comparison at the end could not tell a kept file from a new one.
    SelectNextVideoMode();
    files_.FailNextReplace(platform::FileError::Io);
    EXPECT_NE(SaveVideoConfig(), VideoFileError::None);
    EXPECT_EQ(files_.Contents(kVideoConfigFile), std::string(old.begin(), old.end()));
}

// The error is what decoding the bytes alone reports, the selection what enumerating makes of
// them. The two are separate: a sound record for a missing card or mode decodes without error and
// still falls back to the default.
struct StoredCase {
    const char* name;
    std::vector<uint8_t> bytes;
    VideoFileError error;
    const char* selection;
};

TEST_F(VideoModesTest, StoredChoicesAreSelectedOrFallBackToTheDefault) {
    std::vector<uint8_t> shortFile = ConfigBytes(1, 1, 800, 600, 16);
    shortFile.resize(20);
    std::vector<uint8_t> longFile = ConfigBytes(1, 1, 800, 600, 16);
    longFile.push_back(0);
    std::vector<uint8_t> primaryWithGuid = ConfigBytes(1, 1, 800, 600, 16);
    // Byte 16 follows the sixteen GUID bytes and is the low byte of HasGUID, so this clears the
    // flag and leaves the GUID filled in.
    primaryWithGuid[16] = 0;
    const StoredCase cases[] = {
        {"the first card's mode", ConfigBytes(1, 1, 800, 600, 16), VideoFileError::None, "1:800x600x16"},
        {"the primary display", ConfigBytes(0, 0, 1024, 768, 32), VideoFileError::None, "0:1024x768x32"},
        {"a mode the card lacks", ConfigBytes(1, 1, 1024, 768, 32), VideoFileError::None, "2:640x480x16"},
        {"a card that is gone", ConfigBytes(7, 1, 800, 600, 16), VideoFileError::None, "2:640x480x16"},
        {"empty", {}, VideoFileError::WrongSize, "2:640x480x16"},
        {"short", shortFile, VideoFileError::WrongSize, "2:640x480x16"},
        {"long", longFile, VideoFileError::WrongSize, "2:640x480x16"},
        {"HasGUID 2", ConfigBytes(1, 2, 800, 600, 16), VideoFileError::BadField, "2:640x480x16"},
        {"no GUID flag but a GUID", primaryWithGuid, VideoFileError::BadField, "2:640x480x16"},
        {"zero width", ConfigBytes(1, 1, 0, 600, 16), VideoFileError::BadField, "2:640x480x16"},
        {"negative height", ConfigBytes(1, 1, 800, -600, 16), VideoFileError::BadField, "2:640x480x16"},
        {"8 bits", ConfigBytes(1, 1, 800, 600, 8), VideoFileError::BadField, "2:640x480x16"},
        {"huge", ConfigBytes(1, 1, 1 << 30, 600, 16), VideoFileError::BadField, "2:640x480x16"},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the selection left by the case before has to be cleared
        // before this one's file is read.
        ResetVideoModes();
        ThreeDevices({{800, 600, 16}}, {{640, 480, 16}});
        files_.AddFile(kVideoConfigFile, c.bytes);
        ASSERT_EQ(EnumerateDisplayDevices(), 0);
        EXPECT_EQ(Selection(), c.selection);
        VideoConfig decoded;
        EXPECT_EQ(DecodeVideoConfig(c.bytes, decoded), c.error);
        // The record in force is the selection, never the refused bytes.
        const VideoModeEntry* mode = SelectedVideoModeEntry();
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(GetVideoConfig().Width, mode->Width);
        EXPECT_EQ(GetVideoConfig().GUID, DisplayDeviceTable(SelectedDisplayDevice())->GUID);
        // A refused file is left as it was for the player to see.
        EXPECT_EQ(files_.Contents(kVideoConfigFile), std::string(c.bytes.begin(), c.bytes.end()));
    }
}

// The order of the writes is the file's layout: the magic, two saved modes of three numbers each,
// then the options. Several values are out of range on purpose, so that decoding has something to
// normalise.
std::vector<uint8_t> OptionsFile(int32_t driver, int32_t hardware, int32_t mipmap1) {
    shell::ByteWriter w;
    w.Bytes("VMOP", 4);
    for (int32_t v : {640, 480, 16, 800, 600, 32}) w.I32(v);
    w.I32(driver);
    w.I32(hardware);
    w.I32(0);
    w.I32(7);  // z-buffer of driver 1
    w.I32(3);  // texture depth
    w.I32(0);
    w.I32(9);
    w.I32(-1);  // bilinear
    // This word and the next, written as 0 and 1, are read as MipMapOn {1, 0} in the test with the
    // probed device, so they must not be taken for plain on flags.
    w.I32(0);
    w.I32(mipmap1);
    return w.Take();
}

TEST_F(VideoModesTest, TheOptionsFileIsNormalisedAndRefusedWhenItIsNotOne) {
    VideoModeOptionsFile out;
    // Decoding accepts odd values and brings them into range: driver 5 becomes 1, and so do the
    // z-buffer's 7, the texture depth's 3, the further flag's 9 and the bilinear filter's -1. Only
    // a wrong magic or size refuses the file.
    ASSERT_EQ(DecodeVideoModeOptions(OptionsFile(5, 1, 1), VideoModeOptions{}, out), VideoFileError::None);
    EXPECT_EQ(out.options.DriverIndex, 1);
    EXPECT_EQ(out.options.ZBufferOn, (std::array<int32_t, 2>{0, 1}));
    EXPECT_EQ(out.options.TextureDepthOption, 1);
    EXPECT_EQ(out.options.FurtherFlags, (std::array<int32_t, 2>{0, 1}));
    EXPECT_EQ(out.options.BilinearFilterOn, 1);
    EXPECT_EQ(out.options.SavedMode[1], (std::array<int32_t, 3>{800, 600, 32}));
    std::vector<uint8_t> bad = OptionsFile(1, 1, 1);
    bad[0] = 'X';
    EXPECT_EQ(DecodeVideoModeOptions(bad, VideoModeOptions{}, out), VideoFileError::BadMagic);
    bad = OptionsFile(1, 1, 1);
    bad.resize(40);
    EXPECT_EQ(DecodeVideoModeOptions(bad, VideoModeOptions{}, out), VideoFileError::WrongSize);
    // The magic is checked before the size: no bytes at all count as a bad magic, while the 40
    // bytes above still begin with the right one and fail on their length.
    EXPECT_EQ(DecodeVideoModeOptions({}, VideoModeOptions{}, out), VideoFileError::BadMagic);
}

TEST_F(VideoModesTest, OptionsFromAnotherMachineGiveWayToTheProbedDevice) {
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    ASSERT_TRUE(CreateDirectDrawObject());
    // Written on a machine without hardware, asking for the software driver 0.
    files_.AddFile(kVideoModeOptionsFile, OptionsFile(0, 0, 1));
    // The file says no hardware but the probe finds some, so its choices are passed over: the
    // driver is 1 instead of the stored 0, and mip-mapping is on for both drivers.
    InitialiseVideoModeOptions();
    const VideoModeOptions& o = GetVideoModeOptions();
    EXPECT_EQ(o.HardwarePresent, 1);
    EXPECT_EQ(o.DriverIndex, 1);
    EXPECT_EQ(o.ZBufferOn[1], 1);
    EXPECT_EQ(o.MipMapOn, (std::array<int32_t, 2>{1, 1}));
    EXPECT_EQ(Use3DCardDriver(), 0);
    // Written on this machine: the file's choices stay, mip-mapping of the card off.
    files_.AddFile(kVideoModeOptionsFile, OptionsFile(0, 1, 1));
    // The hardware word now agrees with the probe. Driver 0 must come from the file, since the
    // call before had left 1.
    InitialiseVideoModeOptions();
    EXPECT_EQ(GetVideoModeOptions().DriverIndex, 0);
    EXPECT_EQ(GetVideoModeOptions().MipMapOn, (std::array<int32_t, 2>{1, 0}));
}

TEST_F(VideoModesTest, TheChosenModeFillsTheScreenDescriptor) {
    display_.SetModes({{640, 480, 16}, {800, 600, 32}});
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    // Leaves the default 640 x 480 x 16 for the second mode, so the numbers below cannot come from
    // the default.
    SelectNextVideoMode();
    VideoSettings settings;
    settings.windowed = 1;
    SetVideoSettings(settings);
    // The device has to be applied before the mode is set, since SetGameVideoMode works with the
    // device and mode chosen here.
    ASSERT_EQ(ApplySelectedDisplayDevice(), 1);
    ASSERT_TRUE(SetGameVideoMode());
    const ScreenDescriptor& s = GetScreenDescriptor();
    EXPECT_EQ(s.Width, 800);
    EXPECT_EQ(s.Height, 600);
    // Size is the pixel count, 800 * 600. The diagonal is the root of 640000 + 360000, which is
    // exactly 1000 for this mode, so no rounding enters the check.
    EXPECT_EQ(s.Size, 480000);
    EXPECT_EQ(s.Diagonal, 1000);
    EXPECT_EQ(s.CentreX, 400);
    EXPECT_EQ(s.ProjectionCentreY, 300);
    // The right and bottom clip limits equal the width and height, one past the last pixel at 799
    // and 599.
    EXPECT_EQ(s.ClipRight, 800);
    EXPECT_EQ(s.ClipBottom, 600);
    EXPECT_EQ(s.DepthClass, 2);
    EXPECT_TRUE(s.Use32Bit);
    EXPECT_EQ(s.RenderDepthClass, 2);
    EXPECT_EQ(DisplayState(), 2);
    EXPECT_EQ(RenderState(), 2);
    // The platform's display has taken the chosen mode as well, although the settings above have
    // windowed set.
    EXPECT_EQ(display_.CurrentMode(), (DisplayMode{800, 600, 32}));
}

}  // namespace
}  // namespace kov::render
