// Sound_Play and its options, the channels and their limits, stopping, volume and pitch changes, the
// per-frame update, the fades and the save blocks, seen through the channels and the recording device.
#include "tests/sound/sound_test_support.h"
#include "world/save_stream.h"
#include "shell/shell_test_seam.h"

namespace kov::sound::test {
namespace {

class SoundSystemTest : public SoundTest {
protected:
    // Eight slots of the same short tone let a test go past the limit of a single slot. The calls
    // made while loading are cleared, so a test sees only its own.
    void SetUp() override {
        Init();
        for (int32_t slot = 1; slot <= 8; ++slot) Load(slot, "tone" + std::to_string(slot) + ".wav");
        device.ClearCalls();
    }
    // The busy channels in order.
    std::vector<int32_t> Busy() {
        std::vector<int32_t> busy;
        for (int32_t c = 0; c < kMaxSoundChannels; ++c)
            if (Channel(c).soundIndex != kNoSoundIndex) busy.push_back(c);
        return busy;
    }
    const platform::RecordingSoundDevice::Voice& VoiceOf(int32_t c) {
        return *device.FindVoice(Channel(c).voice);
    }
    // The device's lines that start with one of the words.
    std::vector<std::string> Calls(std::initializer_list<std::string> words) {
        std::vector<std::string> out;
        for (const std::string& line : device.Calls())
            for (const std::string& word : words)
                if (line.rfind(word + " ", 0) == 0) out.push_back(line);
        return out;
    }
};

TEST_F(SoundSystemTest, InitialisationGivesOneHundredAndTwentyChannelsAndFullVolume) {
    EXPECT_TRUE(SoundSys_IsOn());
    EXPECT_EQ(SoundChannelCount(), 120);
    EXPECT_EQ(GetHardwareBufferCount(), 120);
    EXPECT_EQ(device.MasterAttenuation(), 0);
    SoundSys_Init();  // a second call changes nothing
    EXPECT_EQ(device.CallCount(), 0u);
}

TEST_F(SoundSystemTest, OptionLettersFillTheChannelInTheOrderTheyStand) {
    SoundHandle handle = kNoSound;
    const shell::Vector3 at{100, 200, 300};
    const Sound3DRecord record{{1, 2, 3}, {4, 5, 6}, 700, 8000};
    // Each letter takes its argument in turn: p the pitch, d the position, v the volume, e the
    // handle. -7000 is held at -6144 and 200 at 127. A positional sound keeps the full volume,
    // without the cut that plain sounds get.
    Sound_Play(1, "pdve", -7000, &at, 200, &handle);
    ASSERT_EQ(handle, kFirstHardwareChannel);
    SoundChannel& c = Channel(handle);
    EXPECT_EQ(c.pitch, -6144);
    EXPECT_EQ(c.volume, 127);
    EXPECT_EQ(c.flags, kChannelPositional);
    EXPECT_EQ(c.soundData, (Sound3DRecord{at, {}, 0, kDefaultOuterRange}));
    EXPECT_EQ(c.handle, &handle);
    EXPECT_TRUE(c.has3D);

    // "d" wins over "n" whatever their order; unknown letters are skipped without an argument.
    SoundHandle second = kNoSound;
    // The arguments are for n, d and e only. If x or z took one as well, every later argument
    // would be read from the wrong place.
    Sound_Play(2, "nxdez", &record, &at, &second);
    EXPECT_EQ(Channel(second).soundData, (Sound3DRecord{at, {}, 0, kDefaultOuterRange}));
    SoundHandle third = kNoSound;
    // The letters m and r set flags and take no argument, so the handle is the last one passed.
    Sound_Play(3, "nemr", &record, &third);
    EXPECT_EQ(Channel(third).soundData, record);
    EXPECT_EQ(Channel(third).flags, kChannelPositional | kChannelMarker | kChannelNoReverb);
    EXPECT_EQ(VoiceOf(third).reverbMix, 0.0f);

    // Without a position the record is zero and the volume kept is three quarters of the asked.
    SoundHandle plain = kNoSound;
    Sound_Play(4, "ve", -5, &plain);
    EXPECT_EQ(Channel(plain).volume, 0);
    SoundHandle loud = kNoSound;
    // 100 * 3 / 4 is 75, and the attenuation is looked up with that reduced volume. Above, -5 is
    // raised to 0 first.
    Sound_Play(5, "ev", &loud, 100);
    EXPECT_EQ(Channel(loud).volume, 75);
    EXPECT_EQ(Channel(loud).soundData, Sound3DRecord{});
    EXPECT_EQ(VoiceOf(loud).attenuation, AttenuationTable()[75]);
    EXPECT_FALSE(Channel(loud).has3D);
}

TEST_F(SoundSystemTest, ALoopNeedsAHandleAndPlaysWithHighPriorityUntilStopped) {
    // Without a handle no owner could ever stop the loop, so it is refused and takes no channel.
    Sound_Play(1, "l");
    EXPECT_TRUE(Busy().empty());
    SoundHandle loop = kNoSound;
    Sound_Play(1, "el", &loop);
    ASSERT_NE(loop, kNoSound);
    EXPECT_EQ(Channel(loop).priority, 1);
    EXPECT_TRUE(VoiceOf(loop).looping);
    // Five seconds is far past the end of the tone, so a channel that is still busy proves the
    // loop.
    device.Advance(5000);
    SoundSys_Update();
    EXPECT_EQ(Channel(loop).soundIndex, 1);
    // The channel remembers where the owner's handle lives. Stopping through a copy therefore
    // resets both, the copy that was passed in and the owner's own variable.
    SoundHandle copy = loop;
    Sound_Stop(copy);
    EXPECT_EQ(loop, kNoSound) << "the owner's handle is reset";
    EXPECT_EQ(copy, kNoSound);
    EXPECT_TRUE(Busy().empty());
    EXPECT_EQ(GetLoadedSound(1)->activeInstances, 0);
}

// Positions reach the device relative to the listener at x = 1000: (1000, 0, 2000) becomes 0 0
// 2000 and (3000, -500, 0) becomes 2000 -500 0. Each voice gets its position before it starts, so
// it is never heard from the wrong place.
TEST_F(SoundSystemTest, TheHeadlessDeviceRecordsScriptedPlaysWithTheirPositionsLoopsAndStops) {
    sound::SetListenerPosition({1000, 0, 0});
    const shell::Vector3 near{1000, 0, 2000};
    SoundHandle door = kNoSound;
    Sound_Play(1, "d", &near);
    Sound_Play(2, "del", &near, &door);
    SoundSys_Update();
    // Neither position change writes a line of its own. The channel stores the place and the next
    // update sends it, once for each positional channel.
    Sound_UpdatePosition(door, &near);
    const shell::Vector3 moved{3000, -500, 0};
    Sound_UpdatePosition(door, &moved);
    SoundSys_Update();
    Sound_Stop(door);
    // The first sound has not ended, as device time never advanced, so its voice number can still
    // be read. The second voice was made right after it and has the next number.
    const uint32_t first = Channel(kFirstHardwareChannel).voice;
    EXPECT_EQ(Calls({"Play", "Stop", "SetPosition", "ReleaseVoice"}),
              (std::vector<std::string>{
                  "SetPosition " + std::to_string(first) + " 0 0 2000", "Play " + std::to_string(first),
                  "SetPosition " + std::to_string(first + 1) + " 0 0 2000",
                  "Play " + std::to_string(first + 1) + " loop",
                  // The frame's update moves both; the second then moves on.
                  "SetPosition " + std::to_string(first) + " 0 0 2000",
                  "SetPosition " + std::to_string(first + 1) + " 0 0 2000",
                  "SetPosition " + std::to_string(first) + " 0 0 2000",
                  "SetPosition " + std::to_string(first + 1) + " 2000 -500 0",
                  "Stop " + std::to_string(first + 1), "ReleaseVoice " + std::to_string(first + 1)}));
    EXPECT_EQ(device.Calls().back(), "ReleaseVoice " + std::to_string(first + 1));
}

TEST_F(SoundSystemTest, OneSlotPlaysOnTwentyChannelsAtMost) {
    // The last 5 of the 25 plays are dropped although other channels are free. The limit belongs
    // to the slot, so one sound can't crowd out the rest.
    for (int i = 0; i < 25; ++i) Sound_Play(1, "");
    EXPECT_EQ(Busy().size(), 20u);
    EXPECT_EQ(GetLoadedSound(1)->activeInstances, 20);
}

// Six slots of 20 ask for 120 channels and 119 are to be had. Slots 1 to 4 take 80 of the channels
// from 21 on and slot 5 takes the remaining 19. Its last play moves to channel 0, slot 6 fills 1
// to 19 and its final play is refused.
TEST_F(SoundSystemTest, HardwareSoundsFillTheirChannelsThenTheSoftwareOnesAndNeverChannelTwenty) {
    for (int32_t slot = 1; slot <= 6; ++slot)
        for (int i = 0; i < 20; ++i) Sound_Play(slot, "");
    const std::vector<int32_t> busy = Busy();
    EXPECT_EQ(busy.size(), 119u);
    EXPECT_EQ(std::count(busy.begin(), busy.end(), 20), 0);
    EXPECT_EQ(busy.front(), 0);
    EXPECT_EQ(busy.back(), 119);
    // The first 99 went to 21..119, the rest to 0..19.
    EXPECT_EQ(Channel(21).soundIndex, 1);
    EXPECT_EQ(Channel(0).soundIndex, 5);

    // Full: a normal sound is refused, a high-priority one takes the first normal channel in 21...
    Sound_Play(7, "");
    EXPECT_EQ(GetLoadedSound(7)->activeInstances, 0);
    // The sound on channel 21 was started without a handle, so one is attached by hand to see it
    // reset when the channel is taken over.
    SoundHandle owner = 21;
    Channel(21).handle = &owner;
    SoundHandle urgent = kNoSound;
    Sound_Play(7, "he", &urgent);
    EXPECT_EQ(urgent, 21);
    EXPECT_EQ(owner, kNoSound);
    EXPECT_EQ(Channel(21).soundIndex, 7);
    // The sound that was pushed out gives back its place in the slot's count, from 20 to 19, so
    // the slot may play once more.
    EXPECT_EQ(GetLoadedSound(1)->activeInstances, 19);
}

TEST_F(SoundSystemTest, SoftwareSoundsKeepToTheFirstTwentyChannels) {
    // The flag is changed by hand, because this device loads its sounds as hardware ones.
    GetLoadedSound(8)->flags = kSoundInSoftware;
    for (int i = 0; i < 20; ++i) Sound_Play(8, "");
    const std::vector<int32_t> busy = Busy();
    ASSERT_EQ(busy.size(), 20u);
    EXPECT_EQ(busy.back(), 19);
    Sound_Play(1, "");
    // Software sounds fill 0 to 19 without touching the others, so a hardware sound still gets the
    // first channel of its own range.
    EXPECT_EQ(Channel(21).soundIndex, 1);
}

TEST_F(SoundSystemTest, NothingPlaysWhileSoundPlayIsDisabledOrForAMissingSlot) {
    // This play is turned away before it is counted. The three below are counted although none of
    // them can start.
    sound::SetSoundPlayEnabled(0);
    Sound_Play(1, "");
    sound::SetSoundPlayEnabled(1);
    Sound_Play(100, "");
    Sound_Play(-1, "");
    Sound_Play(801, "");
    EXPECT_TRUE(Busy().empty());
    EXPECT_EQ(CountSoundsPlayed(), 3) << "asked while enabled, whether or not it started";
}

TEST_F(SoundSystemTest, AVoiceThatCannotBeMadeLeavesTheChannelFreeAndTheHandleUnset) {
    device.FailNextVoices(1);
    SoundHandle handle = kNoSound;
    Sound_Play(1, "e", &handle);
    EXPECT_EQ(handle, kNoSound);
    EXPECT_TRUE(Busy().empty());
    // The failed start must not leave a count behind, or each failure would use up one of the
    // slot's twenty places.
    EXPECT_EQ(GetLoadedSound(1)->activeInstances, 0);
}

TEST_F(SoundSystemTest, TheUpdateFreesFinishedSoundsAndResetsTheirHandles) {
    SoundHandle shot = kNoSound;
    SoundHandle loop = kNoSound;
    // P starts the sound 100 bytes in, which is 50 frames or about 2 ms of a tone of a tenth of a
    // second. It is still running after 50 ms and over after 110.
    Sound_Play(1, "Pe", 100, &shot);
    Sound_Play(2, "el", &loop);
    uint32_t offset = 0;
    ASSERT_TRUE(device.PlayOffset(Channel(shot).voice, offset));
    EXPECT_EQ(offset, 100u);
    device.Advance(50);
    SoundSys_Update();
    EXPECT_NE(shot, kNoSound);
    device.Advance(60);
    SoundSys_Update();
    EXPECT_EQ(shot, kNoSound);
    EXPECT_NE(loop, kNoSound);
    device.LoseAllVoices();
    SoundSys_Update();
    // Even a loop is freed once its voice is gone, since the update goes by whether the voice
    // still exists and plays.
    EXPECT_EQ(loop, kNoSound) << "a lost voice frees its channel too";
}

TEST_F(SoundSystemTest, VolumeAndPitchChangesAreClampedAndAppliedOnlyWhenTheyChange) {
    SoundHandle h = kNoSound;
    Sound_Play(1, "e", &h);
    Sound_ChangeVolume(h, 200);
    EXPECT_EQ(Channel(h).volume, 127);
    EXPECT_EQ(VoiceOf(h).attenuation, 0);
    Sound_ChangeVolume(h, -5);
    EXPECT_EQ(Channel(h).volume, 0);
    EXPECT_EQ(VoiceOf(h).attenuation, -10000);
    device.ClearCalls();
    // Volume and pitch are both at 0 already, so neither call may reach the device.
    Sound_ChangeVolume(h, 0);
    Sound_ChangePitch(h, 0);
    EXPECT_EQ(device.CallCount(), 0u);
    // 9000 is held at 6144, four octaves. That would be 352800 Hz, so the rate is limited a second
    // time, to 100000.
    Sound_ChangePitch(h, 9000);
    EXPECT_EQ(Channel(h).pitch, 6144);
    EXPECT_EQ(VoiceOf(h).frequency, 100000);
    // The pitch is set and not added to the one before: 1536 gives one octave above 22050, with
    // nothing left of the earlier change.
    Sound_ChangePitch(h, 1536);
    EXPECT_EQ(VoiceOf(h).frequency, 44100);
    // Bad channels are ignored.
    Sound_ChangeVolume(-1, 5);
    // 120 is one past the last channel and 50 is a real channel that plays nothing. These calls
    // only have to return without harm.
    Sound_ChangeVolume(120, 5);
    Sound_ChangePitch(50, 5);
    Sound_StopChannel(999);
}

TEST_F(SoundSystemTest, AFadeOutThatReachesNothingKeepsTheMasterVolumeThereUntilReset) {
    shell::SetFrameTimeForTesting(shell::kFixedOne);
    SoundSys_FadeOut();
    SoundSys_Update();
    // A frame time of kFixedOne takes off an eighth, so a full fade lasts eight such frames. The
    // ten updates that follow run past the end, and the level must stop at 0 and not go below.
    EXPECT_EQ(SoundSys_FadeLevel(), shell::kFixedOne - shell::kFixedOne / 8);
    for (int i = 0; i < 10; ++i) SoundSys_Update();
    EXPECT_EQ(SoundSys_FadeLevel(), 0);
    EXPECT_EQ(SoundSys_FadeState(), kFadeNone);
    EXPECT_EQ(SoundSys_MasterVolume(), 0);
    EXPECT_EQ(device.MasterAttenuation(), -10000);
    // The fade is over but its level of 0 still counts, so a further update does not bring the
    // sound back. It takes a fade in or a reset to do that.
    SoundSys_Update();
    EXPECT_EQ(SoundSys_MasterVolume(), 0);
    SoundSys_FadeIn();
    SoundSys_Update();
    EXPECT_EQ(SoundSys_FadeLevel(), shell::kFixedOne);
    EXPECT_EQ(SoundSys_MasterVolume(), 127);
    SoundSys_FadeOutFast();
    shell::SetFrameTimeForTesting(shell::kFixedOne / 4);
    SoundSys_Update();
    // A quarter of the frame time takes off a quarter of the level, so the fast fade is over in
    // one full frame, eight times sooner than the plain one.
    EXPECT_EQ(SoundSys_FadeLevel(), 3 * shell::kFixedOne / 4);
    SetEffectsVolume(64);
    SoundSys_ResetFade();
    SoundSys_Update();
    // With the level back at full, the master volume is the effects volume itself, and 64 on the
    // master curve is -985.
    EXPECT_EQ(SoundSys_MasterVolume(), 64);
    EXPECT_EQ(device.MasterAttenuation(), -985);
}

TEST_F(SoundSystemTest, StopAllAndEndEmptyTheChannelsAndTheTable) {
    SoundHandle h = kNoSound;
    Sound_Play(1, "el", &h);
    Sound_Play(2, "");
    SoundSys_StopAll();
    EXPECT_EQ(h, kNoSound);
    EXPECT_TRUE(Busy().empty());
    // Stopping leaves the sounds loaded; only the end of the system unloads the slots and frees
    // their buffers.
    SoundSys_End();
    for (int32_t slot = 0; slot < kMaxLoadedSounds; ++slot) EXPECT_FALSE(GetLoadedSound(slot)->loaded);
    EXPECT_EQ(device.BufferCount(), 0u);
}

// ---- Save blocks ----

class SoundSaveTest : public SoundSystemTest {
protected:
    // The channels and tones come from the base class. The save buffer is global, so blocks left
    // by another test are dropped before this one writes.
    void SetUp() override {
        SoundSystemTest::SetUp();
        world::ResetSaveBuffer();
    }
    void TearDown() override {
        world::ResetSaveBuffer();
        // An empty set of blocks leaves nothing from this test for a later load to find.
        world::BeginLoadingSaveBlocks({});
    }
    // The bytes are copied out, so they stay good after the buffer is reset or written again.
    std::vector<uint8_t> Saved() {
        const auto blocks = world::SaveBufferContents();
        return {blocks.begin(), blocks.end()};
    }
    // Stops everything, then loads the saved blocks back as the game would.
    void Reload() {
        const std::vector<uint8_t> saved = Saved();
        SoundSys_StopAll();
        world::BeginLoadingSaveBlocks(saved);
    }
};

TEST_F(SoundSaveTest, AHandleWithoutASoundSavesEightBytesAndRestoresNothing) {
    Sound_Save(kNoSound);
    // The block is two little-endian numbers, the type 19 and the size 8. The size includes these
    // eight bytes, so nothing follows, and that is how a block says it has no sound.
    EXPECT_EQ(Saved(), (std::vector<uint8_t>{19, 0, 0, 0, 8, 0, 0, 0}));
    Reload();
    SoundHandle h = kNoSound;
    Sound_Load(h);
    EXPECT_EQ(h, kNoSound);
    EXPECT_TRUE(Busy().empty());
}

// The channel holds 75 but the block holds 100, the volume asked for. Loading plays the sound
// again and takes the three quarters again; from a saved 75 it would come back at 56.
TEST_F(SoundSaveTest, APlainSoundSavesTheVolumeAskedForAndComesBackAsItWas) {
    SoundHandle h = kNoSound;
    Sound_Play(3, "ehvmp", &h, 100, -200);
    ASSERT_EQ(Channel(h).volume, 75);
    device.Advance(20);
    Sound_Save(h);
    const std::vector<uint8_t> block = Saved();
    // The block has 68 fixed bytes and then the name: 9 letters and a zero make 78 in all.
    ASSERT_EQ(block.size(), 68u + 10u);  // "tone3.wav" and its terminator
    shell::ByteReader r(block);
    EXPECT_EQ(r.I32(), 19);
    EXPECT_EQ(r.I32(), 78);
    EXPECT_EQ(r.I32(), 10);
    EXPECT_EQ(r.I32(), 3);
    EXPECT_EQ(r.I32(), 1);
    EXPECT_EQ(r.I32(), 100);
    EXPECT_EQ(r.I32(), -200);
    // The owned bit exists in the block only. After loading, the channel has the marker flag and
    // nothing more.
    EXPECT_EQ(r.I32(), kChannelMarker | kSoundBlockOwned);
    // Skips the positional record: two vectors of 12 bytes each and two ranges of 4.
    r.Skip(32);
    // 200 units down turns 22050 Hz into about 20147, of which 20 ms is 402.9 frames, cut to 402.
    // Two bytes to a frame make 804.
    EXPECT_EQ(r.I32(), 402 * 2) << "20 ms of 16-bit mono at 22050 Hz lowered by 200 pitch units";
    EXPECT_EQ(r.TerminatedString(20), "tone3.wav");

    Reload();
    Sound_Load(h);
    ASSERT_NE(h, kNoSound);
    EXPECT_EQ(Channel(h).soundIndex, 3);
    EXPECT_EQ(Channel(h).volume, 75);
    EXPECT_EQ(Channel(h).pitch, -200);
    EXPECT_EQ(Channel(h).priority, 1);
    EXPECT_EQ(Channel(h).flags, kChannelMarker);
    uint32_t offset = 0;
    device.PlayOffset(Channel(h).voice, offset);
    EXPECT_EQ(offset, 804u);
}

TEST_F(SoundSaveTest, APositionalSoundComesBackNoLouderThanItWas) {
    const Sound3DRecord record{{0, 0, 500}, {1, 2, 3}, 100, 9000};
    SoundHandle h = kNoSound;
    Sound_Play(4, "nvel", &record, 100, &h);
    // A positional sound is not cut to three quarters when it starts, so its volume must be saved
    // as it stands. Scaled up like a plain one, 100 would become 133 and come back at 127.
    ASSERT_EQ(Channel(h).volume, 100);
    Sound_Save(h);
    Reload();
    Sound_Load(h);
    ASSERT_NE(h, kNoSound);
    EXPECT_EQ(Channel(h).volume, 100);
    EXPECT_EQ(Channel(h).soundData, record);
    EXPECT_EQ(Channel(h).flags, kChannelPositional | kChannelLoop);
}

TEST_F(SoundSaveTest, AnOwnerlessLoopComesBackAsOneShotAndAnOwnedBlockIsNotOwnerless) {
    SoundHandle owned = kNoSound;
    Sound_Play(5, "el", &owned);
    SoundHandle loop = kNoSound;
    Sound_Play(6, "el", &loop);
    Channel(loop).handle = nullptr;  // as a loop whose owner went away
    // Only channels without an owner are written. The loop that still has its handle is left to
    // that owner, so the buffer holds a single block.
    SaveUnhandledSounds();
    const std::vector<uint8_t> saved = Saved();
    ASSERT_EQ(saved.size(), 68u + 10u);
    // Seven numbers of four bytes come before the flags, which puts their lowest byte at 28.
    EXPECT_EQ(saved[28] & kSoundBlockOwned, 0);
    SoundSys_StopAll();
    LoadUnhandledSound(saved);
    const std::vector<int32_t> busy = Busy();
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(Channel(busy[0]).soundIndex, 6);
    // Nobody holds a handle to stop it, so a loop restored as a loop would play on without end. It
    // is let run once and finish.
    EXPECT_EQ(Channel(busy[0]).flags & kChannelLoop, 0);
    EXPECT_EQ(Channel(busy[0]).handle, nullptr);

    world::ResetSaveBuffer();
    Sound_Save(owned);
    SoundSys_StopAll();
    LoadUnhandledSound(Saved());
    EXPECT_TRUE(Busy().empty());
}

TEST_F(SoundSaveTest, ASoundNoLongerLoadedOrABlockThatDoesNotFitRestoresNothing) {
    SoundHandle h = kNoSound;
    Sound_Play(7, "e", &h);
    Sound_Save(h);
    std::vector<uint8_t> saved = Saved();
    SoundSys_StopAll();
    // Found by name even when the slot moved.
    UnloadSound(7);
    // The reset clears the name as well, so the search can't stop at the old slot and has to find
    // the tone in slot 9.
    ResetLoadedSound(7);
    Load(9, "tone7.wav");
    world::BeginLoadingSaveBlocks(saved);
    Sound_Load(h);
    ASSERT_NE(h, kNoSound);
    EXPECT_EQ(Channel(h).soundIndex, 9);
    SoundSys_StopAll();
    // Not at all, or a size that does not match the name.
    UnloadSound(9);
    ResetLoadedSound(9);
    world::BeginLoadingSaveBlocks(saved);
    Sound_Load(h);
    EXPECT_EQ(h, kNoSound);
    Load(9, "tone7.wav");
    // Byte 4 is the low byte of the size. 77 no longer equals the 68 fixed bytes plus the 10 of
    // the name, so the block is refused although its sound is loaded again.
    saved[4] = 77;
    world::BeginLoadingSaveBlocks(saved);
    Sound_Load(h);
    EXPECT_EQ(h, kNoSound);
    saved[4] = 78;
    saved[8] = 200;
    LoadUnhandledSound(saved);
    EXPECT_TRUE(Busy().empty());
}

TEST_F(SoundSaveTest, LoadingStopsTheSoundTheHandleHeld) {
    SoundHandle h = kNoSound;
    Sound_Save(h);
    Sound_Play(1, "el", &h);
    ASSERT_NE(h, kNoSound);
    world::BeginLoadingSaveBlocks(Saved());
    // The block holds no sound, but the loop is stopped all the same. Clearing the handle alone
    // would leave it playing with no owner to stop it.
    Sound_Load(h);
    EXPECT_EQ(h, kNoSound);
    EXPECT_TRUE(Busy().empty());
}

// Slots 2 and 20 hold the same name. The saved index settles it when its slot matches; slot 3
// holds another name and 900 gives no match, so both fall back to the first slot found, 2. Case
// counts here, unlike in the loaded-sound cache.
TEST_F(SoundSystemTest, SavedSlotsAreFoundByExactNameWithTheSavedIndexFirst) {
    Load(20, "tone2.wav");
    EXPECT_EQ(FindLoadedSoundByName("tone2.wav", 20), 20);
    EXPECT_EQ(FindLoadedSoundByName("tone2.wav", 3), 2);
    EXPECT_EQ(FindLoadedSoundByName("tone2.wav", 900), 2);
    EXPECT_EQ(FindLoadedSoundByName("TONE2.WAV", 2), kNoSoundIndex);
}

TEST(SoundSystemOff, EveryCallReturnsQuietlyWithoutADevice) {
    platform::RecordingSoundDevice device;
    device.FailNextOpen();
    const platform::Services previous = platform::Install(platform::Services{.sound = &device});
    ResetSoundServices();
    // Playing is switched on, so it is the missing device and not the switch that keeps the calls
    // quiet.
    sound::SetSoundPlayEnabled(1);
    SoundSys_Init();
    EXPECT_FALSE(SoundSys_IsOn());
    SoundHandle h = kNoSound;
    Sound_Play(1, "el", &h);
    Sound_Stop(h);
    Sound_ChangeVolume(0, 10);
    SoundSys_Update();
    SoundSys_StopAll();
    SoundSys_End();
    EXPECT_EQ(h, kNoSound);
    // With the system off, the lookups answer as if nothing were found: nullptr for the cache and
    // -1 for a slot, so callers need no check of their own.
    EXPECT_EQ(FindOrLoadSound("a.wav"), nullptr);
    EXPECT_EQ(FindSoundSlotByName("a.wav"), -1);
    EXPECT_EQ(FindFreeDynamicSoundSlot(), -1);
    // The local device is about to go away, so the sound state drops it before the previous
    // services are put back.
    ResetSoundServices();
    platform::Install(previous);
}

}  // namespace
}  // namespace kov::sound::test
