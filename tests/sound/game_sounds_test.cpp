// The weapon sounds that follow the player's fire state frame by frame, the clicks and the shotgun's
// choice of shot.
#include "player/player_status.h"
#include "sound/game_sounds.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "tests/sound/sound_test_support.h"
#include "shell/shell_test_seam.h"

namespace kov::sound::test {
namespace {

// Each test plays the part of the game loop: it puts a weapon state into the player's slot, runs
// one sound update and looks at the sounds that were asked for. Taking that list also empties it,
// so each frame's result stands alone.
class GameSoundsTest : public SoundTest {
protected:
    void SetUp() override {
        Init();
        LoadStandInSoundsForTesting(0, kFirstDynamicSoundSlot);
        player::GetPlayerStatus() = player::PlayerStatus{};
        player::GetPlayerStatus().StatusFlags = player::kPlayerAlive;
        // Discards whatever the set-up may have played, so the first frame starts from an empty
        // list.
        TakeSoundsPlayedForTesting();
    }
    // The player status is shared by the whole program, so the next test must not inherit this
    // one's weapon.
    void TearDown() override { player::GetPlayerStatus() = player::PlayerStatus{}; }
    // One frame with the weapon in that state; the sounds asked for.
    std::vector<PlayedSound> Frame(int32_t weapon, int32_t state, int32_t charge = 0) {
        player::PlayerWeaponSlot& slot = player::GetPlayerStatus().WeaponSlot[0];
        slot.WeaponId = weapon;
        slot.State = state;
        slot.StateTimer = charge;
        // Cleared before the update, so that the flag afterwards tells whether this very frame
        // made a noise.
        SetPlayerNoiseFlag(false);
        // Read from the status flags, so a test kills the player by clearing them.
        const bool alive = (player::GetPlayerStatus().StatusFlags & player::kPlayerAlive) != 0;
        UpdatePlayerWeaponSounds({weapon, state, charge, alive});
        return TakeSoundsPlayedForTesting();
    }
    // The sound numbers of frames held in one state.
    std::vector<int32_t> Hold(int32_t weapon, int32_t state, int frames) {
        // Silent frames add nothing, so the length of the result is the number of sounds, not of
        // frames.
        std::vector<int32_t> numbers;
        for (int i = 0; i < frames; ++i)
            for (const PlayedSound& p : Frame(weapon, state)) numbers.push_back(p.number);
        return numbers;
    }
};

// The first frame plays a start sound and the loop; later frames only shift the loop's pitch.
// Letting go plays the stop sound and clears the handle, which is why a second idle frame is
// silent.
TEST_F(GameSoundsTest, HoldingTheRifleKeepsOneLoopThatWobblesEveryEighthOfASecond) {
    shell::SetFrameTimeForTesting(shell::kFixedOne / 32);
    EXPECT_EQ(Frame(0, 1), (std::vector<PlayedSound>{{6, "h"}, {7, "elh"}}));
    EXPECT_TRUE(PlayerNoiseFlag());
    const SoundHandle loop = PlayerWeaponSoundHandle();
    ASSERT_NE(loop, kNoSound);
    std::vector<int32_t> pitches;
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(Frame(0, 1).empty());
        pitches.push_back(Channel(loop).pitch);
    }
    // Four frames of 1/32 s make each eighth of a second.
    int changes = 0;
    // Sixteen frames give 15 comparisons. With a change possible at each fourth frame, 3 or 4
    // changes fall among them, depending on where the first one lies.
    for (size_t i = 1; i < pitches.size(); ++i) changes += pitches[i] != pitches[i - 1];
    EXPECT_LE(changes, 4);
    EXPECT_GE(changes, 3);
    for (int32_t pitch : pitches) {
        EXPECT_GE(pitch, -32);
        EXPECT_LE(pitch, 31);
    }
    EXPECT_EQ(Frame(0, 0), (std::vector<PlayedSound>{{8, "h"}}));
    EXPECT_EQ(PlayerWeaponSoundHandle(), kNoSound);
    EXPECT_TRUE(Frame(0, 0).empty()) << "the stop sound plays once";
}

// The sound belongs to the change from idle to firing. Five more frames with the trigger held stay
// silent, and after one idle frame the next three firing frames give a single sound again.
TEST_F(GameSoundsTest, SingleShotWeaponsSoundOncePerPullOfTheTrigger) {
    struct Row {
        int32_t weapon;
        int32_t sound;
        const char* options;
    } rows[] = {{13, 5, "hp"}, {15, 1, "hp"}, {20, 59, "hp"}, {6, 78, "h"}};
    for (const Row& row : rows) {
        // An idle frame first, so that the trigger held at the end of one test step does not hide
        // the first shot of the next weapon.
        Frame(row.weapon, 0);
        const std::vector<PlayedSound> first = Frame(row.weapon, 1);
        ASSERT_EQ(first.size(), 1u) << row.weapon;
        EXPECT_EQ(first[0], (PlayedSound{row.sound, row.options})) << row.weapon;
        EXPECT_TRUE(PlayerNoiseFlag());
        EXPECT_TRUE(Hold(row.weapon, 1, 5).empty()) << row.weapon;
        Frame(row.weapon, 0);
        EXPECT_EQ(Hold(row.weapon, 1, 3), (std::vector<int32_t>{row.sound})) << row.weapon;
    }
    Frame(14, 0);
    EXPECT_TRUE(Frame(14, 1).empty()) << "weapon 14 only takes the trigger";
}

// The weapon stays in its firing state throughout, so here it is the end of the last shot, not a
// new pull, that allows the next one. The choice is among sounds 80 to 82 and leaves out the one
// just played.
TEST_F(GameSoundsTest, TheHeavyGunWaitsForItsLastShotAndNeverPicksTheSameTwiceRunning) {
    std::vector<int32_t> shots;
    for (int i = 0; i < 30; ++i) {
        const std::vector<PlayedSound> frame = Frame(2, 1);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].options, "ehp");
        shots.push_back(frame[0].number);
        EXPECT_TRUE(Frame(2, 1).empty()) << "the shot still sounds";
        // Moving the device on lets the shot run out, and the update then lets the sound system
        // notice that its channel is free.
        device.Advance(200);
        SoundSys_Update();
    }
    for (size_t i = 0; i < shots.size(); ++i) {
        EXPECT_GE(shots[i], 80);
        EXPECT_LE(shots[i], 82);
        if (i > 0) {
            EXPECT_NE(shots[i], shots[i - 1]);
        }
    }
}

// With two sounds loaded, repeats are allowed, since leaving out the last one would merely
// alternate them. From three on, the last pick is left out. The middle case has a gap at slot 32,
// so the choice must go by the list and not by a range of slots.
TEST_F(GameSoundsTest, AShotgunPicksAmongItsLoadedSoundsAndAvoidsRepeatsFromThreeOn) {
    struct Case {
        std::vector<int32_t> loaded;
        bool repeats;
    } cases[] = {{{30, 31}, true}, {{30, 31, 33}, false}, {{30, 31, 32, 33}, false}};
    for (const Case& c : cases) {
        for (int32_t slot = 30; slot < 34; ++slot) {
            const bool wanted = std::count(c.loaded.begin(), c.loaded.end(), slot) > 0;
            GetLoadedSound(slot)->loaded = wanted ? 1 : 0;
        }
        // The list is made from the loaded marks, so it has to be built again after each change to
        // them.
        BuildShotgunSoundList();
        int repeats = 0;
        // No slot has number -1, so the first pick cannot count as a repeat.
        int32_t last = -1;
        for (int i = 0; i < 200; ++i) {
            const int32_t pick = ChooseShotgunFireSound();
            EXPECT_TRUE(std::count(c.loaded.begin(), c.loaded.end(), pick)) << pick;
            repeats += pick == last;
            last = pick;
        }
        EXPECT_EQ(repeats > 0, c.repeats) << c.loaded.size();
    }
    for (int32_t slot = 30; slot < 34; ++slot) GetLoadedSound(slot)->loaded = 0;
    BuildShotgunSoundList();
    // With nothing loaded there is no valid slot to return, so callers get kNoSoundIndex. With one
    // sound loaded that sound is returned, whatever was picked before.
    EXPECT_EQ(ChooseShotgunFireSound(), kNoSoundIndex);
    GetLoadedSound(32)->loaded = 1;
    BuildShotgunSoundList();
    EXPECT_EQ(ChooseShotgunFireSound(), 32);
}

TEST_F(GameSoundsTest, LoopingWeaponsAndTheChargedWeaponStartAndStopOnTheirHandle) {
    EXPECT_EQ(Frame(3, 1), (std::vector<PlayedSound>{{75, "h"}, {76, "elh"}}));
    EXPECT_TRUE(Frame(3, 1).empty());
    EXPECT_EQ(Frame(3, 0), (std::vector<PlayedSound>{{77, "h"}}));
    // Half a charge gives neither a sound nor a noise; the loop starts when the charge reaches a
    // full kFixedOne.
    EXPECT_EQ(Frame(23, 1, shell::kFixedOne / 2), std::vector<PlayedSound>{});
    EXPECT_FALSE(PlayerNoiseFlag());
    EXPECT_EQ(Frame(23, 1, shell::kFixedOne), (std::vector<PlayedSound>{{189, "eh"}}));
    EXPECT_TRUE(PlayerNoiseFlag());
    Frame(23, 0);
    EXPECT_EQ(PlayerWeaponSoundHandle(), kNoSound);
    // The minigun's wind-down when the player dies with its sound playing.
    Sound_Play(88, "el", &PlayerWeaponSoundHandle());
    // Frame passes the cleared flag on as not alive. The idle weapon then plays its end sound
    // because the handle is still in use, and releases the handle. The list is emptied first, so
    // sound 88 from the set-up is not counted.
    player::GetPlayerStatus().StatusFlags = 0;
    TakeSoundsPlayedForTesting();
    EXPECT_EQ(Frame(7, 0), (std::vector<PlayedSound>{{87, "h"}}));
    EXPECT_EQ(PlayerWeaponSoundHandle(), kNoSound);
}

// The clicks of different weapons hold each other up: the click for 1 is dropped while the one for
// 0 sounds, and the click for 5 while the one for 13 does. After the first has run out, the next
// is heard.
TEST_F(GameSoundsTest, ADryClickWhileTheLastStillSoundsIsDropped) {
    PlayWeaponClickSound(0);
    PlayWeaponClickSound(1);
    EXPECT_EQ(TakeSoundsPlayedForTesting(), (std::vector<PlayedSound>{{97, "eh"}}));
    device.Advance(200);
    SoundSys_Update();
    PlayWeaponClickSound(13);
    PlayWeaponClickSound(5);
    EXPECT_EQ(TakeSoundsPlayedForTesting(), (std::vector<PlayedSound>{{124, "eh"}}));
}

TEST_F(GameSoundsTest, RicochetsAndSwingsAndThePlayersAttackVoices) {
    shell::SetFrameTimeForTesting(0x1002);
    const shell::Vector3 at{5, 6, 7};
    PlayRicochetSound(&at);
    std::vector<PlayedSound> played = TakeSoundsPlayedForTesting();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], (PlayedSound{41, "pd"}));
    int32_t last = -1;
    for (int i = 0; i < 20; ++i) {
        PlayCudgelSwingSound();
        played = TakeSoundsPlayedForTesting();
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].options, "ehp");
        EXPECT_GE(played[0].number, 171);
        EXPECT_LE(played[0].number, 174);
        EXPECT_NE(played[0].number, last);
        last = played[0].number;
        // Ends the swing on the shared weapon handle, so that the next round starts with no swing
        // still sounding.
        Sound_StopHandle(&PlayerWeaponSoundHandle());
    }
    PlayVraskPlayerVoice0();  // no voice table loaded: nothing
    EXPECT_TRUE(TakeSoundsPlayedForTesting().empty());
}

}  // namespace
}  // namespace kov::sound::test
