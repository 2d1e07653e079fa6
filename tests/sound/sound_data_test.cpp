// The demo's sound data as the build made it (build/data, by tools/make_sound_data) read by the game:
// the common bank fills the slots the game plays by number, the voice tables find their recordings and
// "CD Tracks.txt" names tracks the music folder has.
#include <filesystem>

#include "platform/posix/posix_files.h"
#include "sound/cd_audio.h"
#include "sound/game_sounds.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "sound/voices.h"
#include "tests/sound/sound_test_support.h"

namespace kov::sound::test {
namespace {

// The data's sound files copied into the test's own files, so that nothing is ever written beside them.
class SoundDataTest : public SoundTest {
protected:
    // The files are copied before Init, so the sound system starts with all of the data already in
    // place.
    void SetUp() override {
        for (const char* folder :
             {"Dravost\\fastfile", "fastfile", "SOUND\\npc\\marinevoice", "SOUND\\npc\\vraskvoice",
              "SOUND\\npc\\zharkrinvoice", "SOUND\\npc\\queenvoice", "music"}) {
            // List gives bare file names, so the folder is put in front of each one again to make
            // the path the game asks for.
            for (const std::string& name : data.List(std::string(folder) + "\\*"))
                Copy(std::string(folder) + "\\" + name);
        }
        Copy(kCDTracksFileName);
        Init();
    }
    // A fatal assertion in a helper leaves only the helper: a file that can't be read fails the
    // test, yet SetUp goes on to the next one.
    void Copy(const std::string& path) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(data, path, bytes)) << path;
        files.AddFile(path, bytes);
    }
    platform::PosixFileSystem data{std::string(KOV_BINARY_DIR) + "/data"};
};

TEST_F(SoundDataTest, TheCommonBankFillsTheSlotsTheGamePlaysByNumber) {
    LoadCommonSounds("PLAYER");
    for (int32_t slot : {1,   2,   5,   6,   7,   8,   30,  31,  32,  39,  40,  41,  42,  59,  60,  61,
                         62,  64,  69,  72,  75,  76,  77,  78,  79,  80,  81,  82,  87,  97,  104, 105,
                         106, 107, 108, 113, 122, 124, 144, 166, 167, 171, 172, 173, 174, 181, 189}) {
        EXPECT_TRUE(GetLoadedSound(slot)->loaded) << slot;
    }
    EXPECT_EQ(GetLoadedSound(60)->name, "door_start.wav");
    EXPECT_EQ(ChooseShotgunFireSound() >= 30 && ChooseShotgunFireSound() <= 32, true);
}

TEST_F(SoundDataTest, EveryVoiceTableFindsAllItsRecordings) {
    LoadMarineVoices();
    LoadVraskVoices();
    LoadZharkrinVoices();
    LoadQueenVoices();
    // A table keeps its cells in one row, category by category, so a cell's index is category *
    // variants + variant. Vrask category 0, variant 1 is cell 1, while Marine category 4, variant
    // 0 is cell 4 * variants.
    struct Expected {
        Speaker speaker;
        int32_t category, variant;
        size_t entries;
    } cells[] = {{Speaker::Marine, 2, 0, 3}, {Speaker::Marine, 4, 0, 2},   {Speaker::Vrask, 0, 1, 1},
                 {Speaker::Vrask, 1, 0, 3},  {Speaker::Zharkrin, 0, 0, 1}, {Speaker::Queen, 1, 0, 2}};
    for (const Expected& e : cells) {
        const VoiceTable& table = GetVoiceTable(e.speaker);
        // A table that did not load stops the test here, before its cells are indexed.
        ASSERT_TRUE(table.loaded);
        EXPECT_EQ(table.cells[static_cast<size_t>(e.category * table.variants + e.variant)].entries.size(),
                  e.entries)
            << static_cast<int>(e.speaker) << " " << e.category;
    }
    PlayVraskPlayerVoice1();
    EXPECT_EQ(TakeSoundsPlayedForTesting().size(), 1u);
    // A handle other than kNoSound shows that a channel took the voice, which the count of plays
    // alone would not.
    EXPECT_NE(PlayerWeaponSoundHandle(), kNoSound);
}

TEST_F(SoundDataTest, TheTrackListsNameTheMusicFolder) {
    for (int32_t track = 2; track <= 99; ++track) {
        char base[16];
        const std::string path = std::string("music\\") + platform::MusicTrackBaseName(track, base) + ".wav";
        // The tracks have to be set before the lists are loaded, because the last check expects
        // that no listed track is reported missing.
        if (files.Exists(path)) music.SetTrack(track, 1000);
    }
    EXPECT_EQ(music.TrackCount(), 4);
    LoadCDTrackLists();
    EXPECT_EQ(CDTrackListContents(0), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(CDTrackListContents(2), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(DebugLog(), "") << "no track the lists name is missing";
}

}  // namespace
}  // namespace kov::sound::test
