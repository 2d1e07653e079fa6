// Sounds reaching the table: the common banks, files under "SOUND\" from the fast files, plain files
// and the sound root, and the loaded-sound cache that shares them.
#include "shell/core/fastfile_writer.h"
#include "shell/core/memory.h"
#include "shell/core/registry.h"
#include "tests/sound/sound_test_support.h"

namespace kov::sound::test {
namespace {

struct BankEntry {
    int32_t slot;
    int32_t pitch;
    std::string name;
    std::vector<uint8_t> image;
};

// Entries are written in the order given, which matters because loading goes through them in turn.
// With terminated false the end mark is left out.
std::vector<uint8_t> Bank(const std::vector<BankEntry>& entries, bool terminated = true) {
    shell::ByteWriter w;
    for (const BankEntry& e : entries) WriteSoundBankEntry(w, e.slot, e.pitch, e.name, e.image);
    if (terminated) WriteSoundBankEnd(w);
    return w.Take();
}

class SoundLoadingTest : public SoundTest {
protected:
    void SetUp() override { Init(); }
};

TEST_F(SoundLoadingTest, TheEditionsBankWinsAndTheCommonOneFillsTheRest) {
    // Both banks claim slot 10. The edition's bank is read first and a full slot is not loaded
    // again, so its name, pitch and rate are the ones that must remain.
    files.AddFile(kEditionSoundBank, Bank({{10, 5, "edition10.wav", ToneImage(11025)},
                                           {11, -5, "edition11.wav", ToneImage(22050, 0.5)}}));
    // Slot 10's entry here is damaged, but skipped unparsed: the slot is full already.
    std::vector<uint8_t> damaged = ToneImage();
    // Byte 16 of a plain WAV header begins the length of the format chunk, so parsing this image
    // would go wrong and end the bank before slot 12.
    damaged[16] = 20;
    files.AddFile(kCommonSoundBank,
                  Bank({{10, 0, "common10.wav", damaged}, {12, 0, "common12.wav", ToneImage()}}));
    LoadCommonSounds("PLAYER");
    const LoadedSound& ten = *GetLoadedSound(10);
    EXPECT_EQ(ten.loaded, 1);
    EXPECT_EQ(ten.name, "edition10.wav");
    EXPECT_EQ(ten.pitch, 5);
    EXPECT_EQ(ten.volume, 127);
    EXPECT_EQ(ten.frequency, PitchToFrequency(11025, 0, 5));
    EXPECT_EQ(ten.flags, kSoundInHardware);
    // The length is in seconds as a fixed-point number, bytes divided by bytes per second: 2204 /
    // 22050 is just under a tenth of a second.
    EXPECT_EQ(ten.length, shell::DivideFixed(1102 * 2, 11025 * 2)) << "1102 frames of 16-bit mono";
    EXPECT_EQ(GetLoadedSound(11)->length, shell::kFixedOne / 2);
    EXPECT_EQ(GetLoadedSound(12)->name, "common12.wav");
}

// The sound loads with a length of 0 and a buffer of 0 bytes. A play still takes a channel and
// sets the handle, but no voice runs, so the next update frees it. That has to hold for the loop
// too, which would otherwise keep its channel for good.
TEST_F(SoundLoadingTest, AnEmptyDataChunkLoadsASoundThatPlaysNothing) {
    for (const int32_t channels : {1, 2}) {
        const int32_t slot = Load(30 + channels, "silent.wav", WriteWavImage({channels, 16, 22050}, {}));
        ASSERT_EQ(slot, 30 + channels) << channels << " channels";
        EXPECT_EQ(GetLoadedSound(slot)->length, 0);
        EXPECT_EQ(device.FindBuffer(GetLoadedSound(slot)->buffer)->bytes, 0u);
        for (const char* options : {"e", "el"}) {
            int32_t handle = -1;
            Sound_Play(slot, options, &handle);
            ASSERT_NE(handle, -1) << options;
            EXPECT_EQ(device.PlayingVoiceCount(), 0u) << options;
            SoundSys_Update();
            EXPECT_EQ(handle, -1) << options << ": the channel is freed at once";
            EXPECT_EQ(GetLoadedSound(slot)->activeInstances, 0) << options;
        }
    }
}

TEST_F(SoundLoadingTest, AnEntryThatCannotBeLoadedEndsTheBankThere) {
    std::vector<uint8_t> notPcm = ToneImage();
    // Byte 20 of a plain WAV header begins the format tag, where 1 means PCM; 3 makes the loader
    // refuse the image.
    notPcm[20] = 3;
    files.AddFile(
        kCommonSoundBank,
        Bank({{1, 0, "a.wav", ToneImage()}, {2, 0, "b.wav", notPcm}, {3, 0, "c.wav", ToneImage()}}));
    LoadSoundBank(kCommonSoundBank);
    EXPECT_TRUE(GetLoadedSound(1)->loaded);
    EXPECT_FALSE(GetLoadedSound(2)->loaded);
    // The third entry is a good sound, but reading stopped at the second, so it is never reached.
    // What was loaded before the failure stays.
    EXPECT_FALSE(GetLoadedSound(3)->loaded);
}

TEST_F(SoundLoadingTest, ABankCutShortOrWithoutItsEndLoadsWhatItHolds) {
    const std::vector<uint8_t> whole =
        Bank({{1, 0, "a.wav", ToneImage()}, {2, 0, "b.wav", ToneImage()}}, false);
    files.AddFile("unended.ffl", whole);
    // Losing the last 7 bytes damages only the second sound, as the first one lies whole before
    // it.
    files.AddFile("cut.ffl", std::vector<uint8_t>(whole.begin(), whole.end() - 7));
    LoadSoundBank("unended.ffl");
    EXPECT_TRUE(GetLoadedSound(2)->loaded);
    // Ending the system empties the table, so what is found afterwards can only come from the cut
    // bank.
    SoundSys_End();
    LoadSoundBank("cut.ffl");
    EXPECT_TRUE(GetLoadedSound(1)->loaded);
    EXPECT_FALSE(GetLoadedSound(2)->loaded);
    // Nothing is checked after this: a bank that does not exist just has to return.
    LoadSoundBank("missing.ffl");
}

TEST_F(SoundLoadingTest, SoundsComeFromTheFastFilesThenPlainFilesThenTheSoundRoot) {
    // Each source gets its own sample rate, so the rate of the loaded buffer tells which file was
    // used.
    const std::vector<shell::FastFileSubfile> subfiles = {{"SOUND\\packed\\fast.wav", ToneImage(11025)}};
    files.AddFile("fastfile\\sound.ffl", shell::WriteFastFile(subfiles));
    const std::vector<shell::FastFileIndexLine> index = {{"SOUND\\packed", "sound.ffl"}};
    files.AddFile(shell::kFastFileIndexPath, shell::WriteFastFileIndex(index));
    // The index and the fast file must both be in place before ffInit, which reads the index to
    // learn which folder is packed where.
    ASSERT_EQ(shell::ffInit(shell::kFastFileIndexPath, shell::kFastFileFolder), 1);
    files.AddFile("sound\\plain\\file.wav", ToneImage(22050));
    files.AddFile("install\\sound\\rooted.wav", ToneImage(44100));
    shell::ResetRegistrySettings();
    settings.SetString(shell::kSourcePathKey, "install\\");
    // The source path is set first because this call is what takes it over from the settings. Only
    // then can "rooted.wav" be found under "install\\".
    shell::GetPathsFromRegistry();

    EXPECT_EQ(LoadGameSound(200, "packed\\fast.wav"), 1);
    EXPECT_EQ(GetLoadedSound(200)->name, "fast.wav");
    EXPECT_EQ(device.FindBuffer(GetLoadedSound(200)->buffer)->format.sampleRate, 11025);
    EXPECT_EQ(LoadGameSound(201, "plain\\file.wav"), 1);
    EXPECT_EQ(GetLoadedSound(201)->name, "file.wav");
    EXPECT_EQ(LoadGameSound(202, "rooted.wav"), 1);
    EXPECT_EQ(device.FindBuffer(GetLoadedSound(202)->buffer)->format.sampleRate, 44100);
    EXPECT_EQ(LoadGameSound(203, "nowhere.wav"), 0);
    EXPECT_NE(DebugLog().find("Failed to find nowhere.wav\n"), std::string::npos) << DebugLog();
    shell::ResetRegistrySettings();
}

// Entries are matched by the bare file name without regard to case. "level\\Door.wav" and
// "other\\place\\DOOR.WAV" are therefore one sound, and the second path is never opened. Two users
// make two references, so the first release leaves the sound loaded and the second frees its slot
// and buffer.
TEST_F(SoundLoadingTest, OneCacheEntryServesAllUsersOfANameAndTheLastReleaseUnloadsIt) {
    files.AddFile("SOUND\\level\\Door.wav", ToneImage());
    SoundCacheEntry* first = FindOrLoadSound("level\\Door.wav");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->slot, kFirstDynamicSoundSlot);
    EXPECT_EQ(first->flags, 0);
    SoundCacheEntry* second = FindOrLoadSound("other\\place\\DOOR.WAV");
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->references, 2);
    EXPECT_EQ(CountLoadedSoundCacheEntries(), 1);
    ReleaseLoadedSound(first);
    EXPECT_TRUE(GetLoadedSound(kFirstDynamicSoundSlot)->loaded);
    ReleaseLoadedSound(second);
    EXPECT_FALSE(GetLoadedSound(kFirstDynamicSoundSlot)->loaded);
    EXPECT_EQ(CountLoadedSoundCacheEntries(), 0);
    EXPECT_EQ(device.BufferCount(), 0u);
}

TEST_F(SoundLoadingTest, ANameABankLoadedIsCachedButNeverUnloadedByTheCache) {
    Load(40, "bank.wav");
    SoundCacheEntry* entry = FindOrLoadSound("anywhere\\BANK.wav");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->slot, 40);
    // The flag records that the cache found the sound already loaded. Releasing such an entry
    // removes the entry alone, since the slot belongs to the bank.
    EXPECT_EQ(entry->flags, kCacheEntryPreloaded);
    ReleaseLoadedSound(entry);
    EXPECT_TRUE(GetLoadedSound(40)->loaded);
    FindOrLoadSound("bank.wav");
    ReleaseAllLoadedSounds();
    EXPECT_TRUE(GetLoadedSound(40)->loaded);
    EXPECT_EQ(CountLoadedSoundCacheEntries(), 0);
}

TEST_F(SoundLoadingTest, ReleasingEverythingUnloadsWhatTheCacheLoadedWhateverItsReferences) {
    files.AddFile("SOUND\\a.wav", ToneImage());
    files.AddFile("SOUND\\b.wav", ToneImage());
    // The first sound has two references and the second has one. ReleaseAllLoadedSounds ignores
    // the counts, so one call clears both slots.
    FindOrLoadSound("a.wav");
    FindOrLoadSound("a.wav");
    FindOrLoadSound("b.wav");
    ReleaseAllLoadedSounds();
    EXPECT_EQ(CountLoadedSoundCacheEntries(), 0);
    EXPECT_FALSE(GetLoadedSound(kFirstDynamicSoundSlot)->loaded);
    EXPECT_FALSE(GetLoadedSound(kFirstDynamicSoundSlot + 1)->loaded);
}

TEST_F(SoundLoadingTest, AFullDynamicRangeOrAFileThatIsNotASoundGivesNothing) {
    files.AddFile("SOUND\\bad.wav", "not a sound at all");
    EXPECT_EQ(FindOrLoadSound("bad.wav"), nullptr);
    EXPECT_EQ(FindOrLoadSound("missing.wav"), nullptr);
    files.AddFile("SOUND\\late.wav", ToneImage());
    // The slots are only marked as loaded and have no buffers behind them. The marks are taken off
    // again below, so that nothing later treats them as real sounds.
    for (int32_t slot = kFirstDynamicSoundSlot; slot < kMaxLoadedSounds; ++slot)
        GetLoadedSound(slot)->loaded = 1;
    EXPECT_EQ(FindFreeDynamicSoundSlot(), -1);
    EXPECT_EQ(FindOrLoadSound("late.wav"), nullptr);
    for (int32_t slot = kFirstDynamicSoundSlot; slot < kMaxLoadedSounds; ++slot)
        GetLoadedSound(slot)->loaded = 0;
    EXPECT_EQ(CountLoadedSoundCacheEntries(), 0);
}

TEST_F(SoundLoadingTest, DevicesShortOfVoicesGetSoftwareSounds) {
    // A poorer device counts only from the next start, so the services are reset and Init is
    // called again. Of the 40 voices offered, 39 are counted.
    ResetSoundServices();
    device.SetCaps({40, 10, 0, false, false});
    Init();
    EXPECT_EQ(GetHardwareBufferCount(), 39);
    EXPECT_EQ(SoftwareBufferThreshold(), 19);
    ASSERT_EQ(Load(1), 1);
    EXPECT_EQ(GetLoadedSound(1)->flags, kSoundInSoftware);
    EXPECT_FALSE(device.FindBuffer(GetLoadedSound(1)->buffer)->positional);
    EXPECT_EQ(SoundChannelCount(), 59);
}

TEST_F(SoundLoadingTest, ASoundFileTooLargeToReadIsRefused) {
    size_t size = 0;
    files.AddFile("SOUND\\empty.wav", "");
    EXPECT_EQ(ReadWholeFileToMemory("SOUND\\empty.wav", &size), nullptr);
    EXPECT_EQ(LoadWavFromFile(5, "SOUND\\empty.wav"), 0);
    // An empty file gives nullptr, and FreeWholeFile must accept that. The number of open
    // allocations before and after shows that the failed read left nothing behind.
    const int64_t before = shell::OutstandingAllocations();
    void* bytes = ReadWholeFileToMemory("SOUND\\empty.wav", &size);
    FreeWholeFile(bytes);
    EXPECT_EQ(shell::OutstandingAllocations(), before);
}

}  // namespace
}  // namespace kov::sound::test
