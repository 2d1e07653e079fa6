// A profile's effects and CD volumes reach what the player hears: the mixer's master volume and the
// music player's volume.
#include <cstring>

#include "frontend/user_profiles.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"
#include "sound/sound_system.h"
#include "tests/sound/sound_test_support.h"

namespace kov::frontend {
namespace {

// Builds on the sound tests' fixture, whose music and device stand in for the real players, so a
// volume can be read where it arrives.
class ProfileVolumesTest : public sound::test::SoundTest {
protected:
    ProfileVolumesTest() {
        ResetUserProfiles();
        // The disc gets its tracks before CDDA_Init runs.
        for (int32_t track = 2; track <= 3; ++track) music.SetTrack(track, 60000);
        Init();
        sound::CDDA_Init(0);
    }
    ~ProfileVolumesTest() override { ResetUserProfiles(); }
};

TEST_F(ProfileVolumesTest, TheChosenProfilesVolumesAreTheOnesPlayed) {
    // The two volumes differ in every row, so mixing them up would show; 0 and 127 cover both
    // ends.
    const struct {
        int32_t effects;
        int32_t cd;
    } rows[] = {{40, 30}, {127, 0}, {0, 127}};
    for (const auto& row : rows) {
        UserProfile p;
        std::strcpy(p.Name, "Alice");
        p.EffectsVolume = row.effects;
        p.CDVolume = row.cd;
        SetCurrentUserProfile(&p);
        ApplyProfileSettings();
        // The update runs before the device's attenuation is read.
        sound::SoundSys_Update();
        EXPECT_EQ(sound::SoundSys_MasterVolume(), row.effects);
        EXPECT_EQ(device.MasterAttenuation(), sound::MasterVolumeAttenuation(row.effects));
        EXPECT_EQ(sound::CDDA_CurrentVolume(), row.cd);
        EXPECT_EQ(music.Volume(), row.cd);
        // p ends with this pass of the loop, so it stops being the current profile first.
        SetCurrentUserProfile(nullptr);
    }
}

}  // namespace
}  // namespace kov::frontend
