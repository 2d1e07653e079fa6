// The voice tables: the voice files, the choice of a recording, and their lifetime across levels.
#include "shell/core/memory.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "sound/voices.h"
#include "tests/sound/sound_test_support.h"

namespace kov::sound::test {
namespace {

// Serves as the good voice file of these tests: the fixture writes it as the marine file, the
// loader turns it into a table, and a play picks a recording from one cell, which is then read
// back from the list of played sounds. Cells lie in one flat list, category times variants plus
// variant, so category 1, variant 0 is cell 1 * 2 + 0 = 2. The order and sizes of the cells
// matter, since tests address them by number.
VoiceFile MarineFile() {
    // Category 0: a cell of four and a cell of one; category 1: a cell of two and an empty cell.
    VoiceFile file;
    file.categories = 2;
    file.variants = 2;
    // Each entry is a name, a pitch and a volume. Seven recordings in all, a number the cache
    // count in the last test relies on.
    file.cells = {{{"a.wav", 0, 100}, {"b.wav", 10, 90}, {"c.wav", -10, 80}, {"d.wav", 0, 70}},
                  {{"solo.wav", 5, 127}},
                  {{"x.wav", 0, 127}, {"y.wav", 0, 127}},
                  {}};
    return file;
}

class VoicesTest : public SoundTest {
protected:
    // Puts the files in place but loads no table, so a test can still remove a recording before it
    // calls the loader.
    void SetUp() override {
        Init();
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "solo.wav", "x.wav", "y.wav"})
            files.AddFile(std::string("SOUND\\npc\\marinevoice\\") + name, ToneImage());
        // The marine file is the one voice file written here; tests of a missing or foreign file
        // use the other speakers.
        files.AddFile("fastfile\\marsound.dat", WriteVoiceFile(MarineFile()));
    }
    // The name of the recording the last play started.
    std::string LastPlayed() {
        // Taking the list also empties it, so each call sees just the plays since the one before.
        // An empty string means that nothing was played, or that the number no longer has a slot.
        const std::vector<PlayedSound> played = TakeSoundsPlayedForTesting();
        if (played.empty()) return "";
        const LoadedSound* slot = GetLoadedSound(played.back().number);
        return slot ? slot->name : "";
    }
};

TEST(VoiceFiles, AreReadWithEveryCountCheckedAgainstTheBytes) {
    const std::vector<uint8_t> good = WriteVoiceFile(MarineFile());
    VoiceFile read;
    ASSERT_EQ(ParseVoiceFile(good, read), VoiceFileError::None);
    EXPECT_EQ(read.categories, 2);
    EXPECT_EQ(read.variants, 2);
    ASSERT_EQ(read.cells.size(), 4u);
    EXPECT_EQ(read.cells[0][1], (VoiceFileEntry{"b.wav", 10, 90}));
    EXPECT_TRUE(read.cells[3].empty());

    // Overwrites one 32-bit word in a copy of the good file. The magic fills bytes 0 to 7, the
    // category count is at 8, the variant count at 12 and the first cell's entry count at 16.
    auto withWord = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    std::vector<uint8_t> magic = good;
    magic[0] = 'N';
    // The magic is judged before the counts: 5 bytes give BadMagic, while 8 bytes pass the magic
    // and are Damaged for lack of counts. A billion categories of 2 variants would claim
    // 2000000000 cells, which the bytes cannot hold.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        VoiceFileError error;
    } cases[] = {
        {"another magic", magic, VoiceFileError::BadMagic},
        {"shorter than the magic", std::vector<uint8_t>(good.begin(), good.begin() + 5),
         VoiceFileError::BadMagic},
        {"no counts", std::vector<uint8_t>(good.begin(), good.begin() + 8), VoiceFileError::Damaged},
        {"a billion categories", withWord(8, 1000000000), VoiceFileError::Damaged},
        {"a negative variant count", withWord(12, -2), VoiceFileError::Damaged},
        {"a cell of a million entries", withWord(16, 1000000), VoiceFileError::Damaged},
        {"a negative entry count", withWord(16, -1), VoiceFileError::Damaged},
        {"cut inside an entry", std::vector<uint8_t>(good.begin(), good.end() - 3), VoiceFileError::Damaged},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVoiceFile(c.bytes, read), c.error) << c.what;
}

TEST_F(VoicesTest, ACellOfThreeOrMoreNeverRepeatsTheLastRecording) {
    LoadMarineVoices();
    ASSERT_TRUE(GetVoiceTable(Speaker::Marine).loaded);
    // Starts empty so that the first pass also fails if nothing was played.
    std::string last;
    for (int i = 0; i < 200; ++i) {
        PlayMarineVoice(0, 0, 0, nullptr, nullptr);
        const std::string now = LastPlayed();
        EXPECT_NE(now, last) << i;
        last = now;
    }
}

TEST_F(VoicesTest, SmallCellsMayRepeatAndEveryPlayTakesTheEntrysVolumeAndPitch) {
    LoadMarineVoices();
    const shell::Vector3 at{1, 2, 3};
    SoundHandle handle = kNoSound;
    PlayMarineVoice(0, 1, 100, &handle, &at);
    const std::vector<PlayedSound> played = TakeSoundsPlayedForTesting();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].options, "dvpe");
    ASSERT_NE(handle, kNoSound);
    // 105 is the 5 of the entry of solo.wav on top of the 100 passed in the call.
    EXPECT_EQ(Channel(handle).pitch, 105);
    EXPECT_EQ(Channel(handle).volume, 127);
    EXPECT_EQ(Channel(handle).soundData.position, at);
    int repeats = 0;
    std::string last;
    for (int i = 0; i < 100; ++i) {
        PlayMarineVoice(1, 0, 0, nullptr, nullptr);
        const std::string now = LastPlayed();
        repeats += now == last;
        last = now;
    }
    // If both entries are equally likely, 100 plays without one repeat have a chance of 1 in 2^99.
    EXPECT_GT(repeats, 0) << "two entries are picked at random, repeats allowed";
}

TEST_F(VoicesTest, ABusyHandleAnEmptyCellOrACellOutsideTheTablePlaysNothing) {
    LoadMarineVoices();
    // The cell asked for is a full one, so just the handle, which is not kNoSound, can stop this
    // play.
    SoundHandle busy = 7;
    PlayMarineVoice(0, 0, 0, &busy, nullptr);
    PlayMarineVoice(1, 1, 0, nullptr, nullptr);
    // Category 2 would be cell 2 * 2 + 0 = 4, one past the last.
    PlayMarineVoice(2, 0, 0, nullptr, nullptr);
    PlayMarineVoice(0, -1, 0, nullptr, nullptr);
    PlayQueenVoice(0, 0, 0, nullptr, nullptr);  // never loaded
    EXPECT_TRUE(TakeSoundsPlayedForTesting().empty());
}

TEST_F(VoicesTest, RecordingsThatCannotBeHadAreLeftOutOfTheirCells) {
    files.Remove("SOUND\\npc\\marinevoice\\b.wav");
    files.Remove("SOUND\\npc\\marinevoice\\solo.wav");
    LoadMarineVoices();
    const VoiceTable& table = GetVoiceTable(Speaker::Marine);
    EXPECT_EQ(table.cells[0].entries.size(), 3u);
    // The cell itself stays, without entries, so the numbers of the cells after it do not shift.
    EXPECT_TRUE(table.cells[1].entries.empty());
    PlayMarineVoice(0, 1, 0, nullptr, nullptr);
    EXPECT_TRUE(TakeSoundsPlayedForTesting().empty());
}

TEST_F(VoicesTest, AMissingVoiceFileIsLoggedAndAnotherMagicLeavesTheTableEmptySilently) {
    LoadVraskVoices();
    EXPECT_FALSE(GetVoiceTable(Speaker::Vrask).loaded);
    EXPECT_NE(DebugLog().find("Failed to open fastfile\\vrasksound.dat"), std::string::npos) << DebugLog();
    // This file opens, so the failure lies in its content and no open error is due.
    files.AddFile("fastfile\\zharsound.dat", "ZHARSOUND and more");
    LoadZharkrinVoices();
    EXPECT_FALSE(GetVoiceTable(Speaker::Zharkrin).loaded);
    EXPECT_EQ(DebugLog().find("zharsound"), std::string::npos);
}

TEST_F(VoicesTest, TablesOutliveTheLevelPoolAndGoWithTheCacheTheyPlayFrom) {
    LoadMarineVoices();
    // A level change clears the level pool: the tables' cells are not in it.
    shell::ClearMemoryPool();
    PlayMarineVoice(0, 0, 0, nullptr, nullptr);
    EXPECT_FALSE(LastPlayed().empty());
    // The teardown empties the cache; the tables that named its entries are forgotten with it and
    // load again when the next level asks.
    ReleaseAllLoadedSounds();
    // A table kept past this point would name slots that are empty or hold other sounds by then.
    EXPECT_FALSE(GetVoiceTable(Speaker::Marine).loaded);
    PlayMarineVoice(0, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(LastPlayed().empty());
    LoadMarineVoices();
    PlayMarineVoice(0, 0, 0, nullptr, nullptr);
    EXPECT_FALSE(LastPlayed().empty());
    // A level change ends the sound table too.
    SoundSys_End();
    EXPECT_FALSE(GetVoiceTable(Speaker::Marine).loaded);
}

TEST_F(VoicesTest, UnloadingTheTablesReleasesTheirSounds) {
    LoadMarineVoices();
    EXPECT_EQ(CountLoadedSoundCacheEntries(), 7);
    UnloadVoiceTables();
    EXPECT_EQ(CountLoadedSoundCacheEntries(), 0);
    // The name must be gone as well as the count, or a later lookup would find a slot that was
    // given up.
    EXPECT_EQ(FindSoundSlotByName("a.wav"), -1);
}

}  // namespace
}  // namespace kov::sound::test
