// The WAV reader over good and damaged images: what it accepts, what it refuses and why.
#include "sound/wav_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/core/bytes.h"

namespace kov::sound {
namespace {

// An image built field by field, every part of it open to damage.
struct Image {
    const char* riff = "RIFF";
    const char* wave = "WAVE";
    const char* fmt = "fmt ";
    // Written as the size field of the format chunk. 16 bytes end with the bits per sample; 18 add
    // one more 16-bit field.
    uint32_t formatSize = 16;
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    const char* extraChunk = nullptr;  // a chunk between the format and the data
    uint32_t extraSize = 6;
    bool dataChunk = true;
    uint32_t dataBytes = 100;
    uint32_t declaredData = 0xFFFFFFFF;  // the data chunk's size field; all ones: dataBytes
    size_t cutTo = SIZE_MAX;             // the image cut short

    std::vector<uint8_t> Bytes() const {
        // Bytes per frame: 16-bit mono gives 1 * 16 / 8 = 2, and so does 8-bit stereo with 2 * 8 /
        // 8.
        const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
        shell::ByteWriter w;
        w.Bytes(riff, 4);
        // The RIFF size stays 0 even in the images that must be accepted, so the reader cannot
        // depend on it. The sound bank does, and its tests use WriteWavImage instead.
        w.U32(0);
        w.Bytes(wave, 4);
        w.Bytes(fmt, 4);
        w.U32(formatSize);
        w.U16(tag);
        w.U16(channels);
        w.U32(rate);
        w.U32(rate * block);
        w.U16(block);
        w.U16(bits);
        // The test keeps the unsigned subtraction from wrapping for a size of 14. Such an image
        // still carries all 16 bytes of fields; just its size field says 14.
        if (formatSize > 16) w.Zeros(formatSize - 16);
        if (extraChunk) {
            w.Bytes(extraChunk, 4);
            w.U32(extraSize);
            w.Zeros(extraSize);
        }
        if (dataChunk) {
            w.Bytes("data", 4);
            // Lets the size field disagree with the bytes that follow: 101 declared over 100
            // written reaches one byte past the end.
            w.U32(declaredData == 0xFFFFFFFF ? dataBytes : declaredData);
            w.Zeros(dataBytes);
        }
        std::vector<uint8_t> bytes = w.Take();
        // Cutting comes last, so the size fields still claim the full lengths. A cutTo beyond the
        // end changes nothing, as resize would otherwise pad the image with zeros.
        if (cutTo < bytes.size()) bytes.resize(cutTo);
        return bytes;
    }
};

// Starts from the default image, which the reader accepts, so a row names just what it changes and
// its error can be traced to that change.
Image With(auto change) {
    Image image;
    change(image);
    return image;
}

struct Row {
    const char* what;
    Image image;
    WavError error;
};

TEST(WavImage, AcceptsWhatTheGameAcceptsAndRefusesTheRest) {
    const Row rows[] = {
        {"16-bit mono, 16-byte format chunk", Image{}, WavError::None},
        {"8-bit stereo, 18-byte format chunk", With([](Image& i) {
             i.formatSize = 18;
             i.bits = 8;
             i.channels = 2;
         }),
         WavError::None},
        {"a chunk between format and data is skipped", With([](Image& i) { i.extraChunk = "LIST"; }),
         WavError::None},
        {"identifiers of the header and format chunk are not checked", With([](Image& i) {
             // The data chunk is different: its identifier does count, as the row with a LIST
             // chunk before it shows.
             i.riff = "JUNK";
             i.wave = "WAVF";
             i.fmt = "abcd";
         }),
         WavError::None},
        {"250000 data bytes", With([](Image& i) {
             // With 8-bit mono a frame is one byte, so 250000 and 250001 are both whole numbers of
             // frames and the size limit alone separates the two rows. The limit itself is still
             // accepted.
             i.bits = 8;
             i.dataBytes = 250000;
         }),
         WavError::None},
        {"no data bytes", With([](Image& i) { i.dataBytes = 0; }), WavError::None},
        {"250001 data bytes", With([](Image& i) {
             i.bits = 8;
             i.dataBytes = 250001;
         }),
         WavError::DataTooLarge},
        {"a 20-byte format chunk", With([](Image& i) { i.formatSize = 20; }), WavError::BadFormatSize},
        {"a 14-byte format chunk", With([](Image& i) { i.formatSize = 14; }), WavError::BadFormatSize},
        {"not PCM", With([](Image& i) { i.tag = 3; }), WavError::NotPcm},
        {"three channels", With([](Image& i) { i.channels = 3; }), WavError::BadChannels},
        {"no channels", With([](Image& i) { i.channels = 0; }), WavError::BadChannels},
        {"24-bit samples", With([](Image& i) { i.bits = 24; }), WavError::BadBitsPerSample},
        {"no data chunk", With([](Image& i) { i.dataChunk = false; }), WavError::NoDataChunk},
        {"data claimed beyond the image", With([](Image& i) { i.declaredData = 101; }),
         WavError::DataPastEnd},
        {"a skipped chunk claimed beyond the image", With([](Image& i) {
             i.extraChunk = "LIST";
             i.extraSize = 6;
             i.dataChunk = false;
             // 47 bytes: the 12-byte header, a chunk header of 8, the format's 16, the next chunk
             // header of 8 and 3 of its 6 bytes. A skipped chunk that runs out is Truncated,
             // whereas a data chunk that does so is DataPastEnd.
             i.cutTo = 12 + 8 + 16 + 8 + 3;
         }),
         WavError::Truncated},
        {"a chunk header cut short", With([](Image& i) { i.cutTo = 12 + 8 + 16 + 5; }), WavError::Truncated},
        {"format fields cut short", With([](Image& i) { i.cutTo = 12 + 8 + 10; }), WavError::Truncated},
        {"an 18-byte format chunk without its last field", With([](Image& i) {
             i.formatSize = 18;
             i.dataChunk = false;
             // 37 bytes hold every field up to the bits per sample, but 17 of the promised 18
             // bytes are not enough.
             i.cutTo = 12 + 8 + 17;
         }),
         WavError::Truncated},
        {"the header alone", With([](Image& i) { i.cutTo = 12; }), WavError::Truncated},
        {"nothing", With([](Image& i) { i.cutTo = 0; }), WavError::Truncated},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> bytes = row.image.Bytes();
        // Declared inside the loop so that no row sees values parsed from the one before.
        WavImage parsed;
        EXPECT_EQ(ParseWavImage(bytes, parsed), row.error) << row.what;
        if (row.error == WavError::None) {
            EXPECT_EQ(parsed.data.size(), row.image.dataBytes) << row.what;
            EXPECT_EQ(parsed.format.channels, row.image.channels) << row.what;
        }
    }
}

TEST(WavImage, TheDataIsTheSampleBytesInsideTheImage) {
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> image = WriteWavImage({2, 8, 11025}, samples, true);
    WavImage parsed;
    ASSERT_EQ(ParseWavImage(image, parsed), WavError::None);
    EXPECT_EQ(std::vector<uint8_t>(parsed.data.begin(), parsed.data.end()), samples);
    // The parsed data is a view into the image, here its last 6 bytes, not a copy. The image must
    // therefore outlive the result.
    EXPECT_EQ(parsed.data.data(), image.data() + image.size() - samples.size());
    EXPECT_EQ(parsed.format.samplesPerSecond, 11025u);
    // 11025 frames a second of 2 channels at 1 byte each.
    EXPECT_EQ(parsed.format.averageBytesPerSecond, 22050u);
    EXPECT_TRUE(IsPlayableWavFormat(parsed));
}

TEST(WavImage, ADeviceTakesOnlyFormatsWhoseRatesAgree) {
    // Each refused row breaks one rule and keeps the others. At 99 Hz the byte rate is still 99 *
    // 2 = 198, so the range alone fails; a block of 4 comes with 22050 * 4 = 88200, so just the
    // block contradicts 16-bit mono, whose frame is 2 bytes.
    struct Case {
        const char* what;
        uint32_t rate;
        uint16_t block;
        uint32_t bytesPerSecond;
        size_t dataBytes;
        bool playable;
    } cases[] = {
        {"as written", 22050, 2, 44100, 100, true},
        {"below 100 Hz", 99, 2, 198, 100, false},
        {"above 100000 Hz", 100001, 2, 200002, 100, false},
        {"block disagrees", 22050, 4, 88200, 100, false},
        {"byte rate disagrees", 22050, 2, 22050, 100, false},
        {"no data: a sound of no frames", 22050, 2, 44100, 0, true},
        {"less than a frame", 22050, 2, 44100, 1, true},
    };
    // Backs the span of every case, so it has to outlive the loop, and no case may ask for more
    // than 100 bytes.
    const std::vector<uint8_t> bytes(100);
    for (const Case& c : cases) {
        WavImage image;
        image.format = {1, 1, c.rate, c.bytesPerSecond, c.block, 16, 0};
        image.data = std::span<const uint8_t>(bytes.data(), c.dataBytes);
        EXPECT_EQ(IsPlayableWavFormat(image), c.playable) << c.what;
    }
}

// An entry is a slot byte, a pitch byte, a name ending in a zero and a WAV image, with no length
// of its own. The reader finds the next entry through the RIFF size inside the image.
TEST(SoundBank, EntriesAreFramedByTheirRiffSizesAndEndAtTwoBytesOf255) {
    shell::ByteWriter w;
    const std::vector<uint8_t> first = WriteWavImage({1, 8, 11025}, std::vector<uint8_t>(10, 128));
    const std::vector<uint8_t> second = WriteWavImage({1, 16, 22050}, std::vector<uint8_t>(8, 0));
    WriteSoundBankEntry(w, 7, -3, "one.wav", first);
    // 190 does not fit a signed byte and -3 needs one, so this pair of entries shows that the slot
    // is read unsigned and the pitch signed.
    WriteSoundBankEntry(w, 190, 127, "two.wav", second);
    WriteSoundBankEnd(w);
    const std::vector<uint8_t> bank = w.Take();
    shell::ByteReader r(bank);
    SoundBankEntry entry;
    ASSERT_EQ(ReadSoundBankEntry(r, entry), BankStep::Entry);
    EXPECT_EQ(entry.slot, 7);
    EXPECT_EQ(entry.pitch, -3);
    EXPECT_EQ(entry.name, "one.wav");
    EXPECT_EQ(entry.image.size(), first.size());
    // Succeeds with the right slot just when the first image was stepped over exactly.
    ASSERT_EQ(ReadSoundBankEntry(r, entry), BankStep::Entry);
    EXPECT_EQ(entry.slot, 190);
    EXPECT_EQ(entry.pitch, 127);
    EXPECT_EQ(entry.name, "two.wav");
    EXPECT_EQ(ReadSoundBankEntry(r, entry), BankStep::End);
}

TEST(SoundBank, AWalkNeverLeavesTheBank) {
    shell::ByteWriter w;
    WriteSoundBankEntry(w, 3, 0, "a.wav", WriteWavImage({1, 8, 11025}, std::vector<uint8_t>(10, 128)));
    const std::vector<uint8_t> whole = w.Take();
    // Slot and pitch take 2 bytes, the name 5 and its zero 1, so the image starts at 8. The cut at
    // 8 + 6 = 14 leaves the RIFF identifier and half of its 4-byte size.
    const size_t nameEnd = 2 + std::strlen("a.wav") + 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no terminator after the last entry", whole},
        {"cut inside the name", std::vector<uint8_t>(whole.begin(), whole.begin() + 4)},
        {"cut inside the RIFF size", std::vector<uint8_t>(whole.begin(), whole.begin() + nameEnd + 6)},
        {"cut inside the image", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
        {"a single byte", {255}},
    };
    for (const Case& c : cases) {
        shell::ByteReader r(c.bytes);
        SoundBankEntry entry;
        BankStep step = BankStep::Entry;
        int entries = 0;
        // Walks until the reader reports something other than an entry. The intact entry without a
        // terminator gives one pass and then Damaged; a lone 255 is Damaged too, as the end mark
        // takes two bytes.
        while ((step = ReadSoundBankEntry(r, entry)) == BankStep::Entry) {
            // The image is a view into the bank, so its end can be compared directly with the end
            // of the bank's bytes.
            ASSERT_LE(entry.image.data() + entry.image.size(), c.bytes.data() + c.bytes.size()) << c.what;
            ++entries;
        }
        EXPECT_EQ(step, BankStep::Damaged) << c.what;
        EXPECT_LE(entries, 1) << c.what;
    }
}

}  // namespace
}  // namespace kov::sound
