// The OpenAL Soft backend rendering into its wave-file output (ALSOFT_DRIVERS=wave): a played sound and
// a streamed music track come out audible and as long as they are. Run by the ctest entry
// platform.openal_wave_output (KOV_OPENAL_WAVE=1), which counts exit code 77 (OpenAL cannot open its
// output) as skipped; elsewhere these tests skip themselves.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/openal/openal_audio.h"
#include "platform/posix/posix_files.h"
#include "shell/core/bytes.h"
#include "tests/support/test_platform.h"

namespace kov::platform {
namespace {

// Most of these tests drive a real OpenAlAudio through SoundDevice or MusicPlayer, and two go on
// to measure the file it rendered. The fixture writes the configuration, then starts the audio for
// each test. Tone and WavFile make the input, and ReadOutput scans out.wav for loud frames once
// audio.reset() has closed the device. Rendering takes wall-clock time, so the tests sleep or poll
// while sound plays. They share one folder and one output path, so a measurement must come before
// the next test starts its own device.
constexpr int kSkipped = 77;
// Used both as the configured device frequency and as the divisor in Seconds(), so frame counts
// turn into seconds at the rate the file was really written with.
constexpr int kOutputRate = 44100;

// The configuration is read once a process, before OpenAL's first call: one folder for the process.
test::TempFolder& OutputFolder() {
    // Allocated once and never deleted, so its destructor never runs and the path stays valid for
    // whatever still uses it while the process exits.
    static test::TempFolder* folder = new test::TempFolder;
    return *folder;
}

std::string OutputPath() {
    return OutputFolder().Join("out.wav");
}

// Must run before the first OpenAlAudio::Start. Later fixtures return at the flag, because
// rewriting the file would change nothing once OpenAL has read it.
void ConfigureWaveOutput() {
    static bool done = false;
    if (done) return;
    done = true;
    // Stereo int16 is what ReadOutput relies on when it takes four bytes for a frame.
    OutputFolder().WriteFile(
        "alsoft.conf", "[general]\ndrivers = wave\nfrequency = " + std::to_string(kOutputRate) +
                           "\nchannels = stereo\nsample-type = int16\n[wave]\nfile = " + OutputPath() + "\n");
    ::setenv("ALSOFT_CONF", OutputFolder().Join("alsoft.conf").c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
}

// Mono 16-bit sine. The frame count is cut to a whole number: 0.3 s at 22050 Hz is 6615 frames,
// while 0.05 s gives 1102 from 1102.5. The peak of 20000 stays below the 32767 limit, so the cast
// cannot overflow.
std::vector<uint8_t> Tone(int rate, double seconds, double hertz) {
    const int frames = static_cast<int>(rate * seconds);
    shell::ByteWriter w;
    for (int i = 0; i < frames; ++i)
        w.I16(static_cast<int16_t>(20000 * std::sin(2 * std::numbers::pi * hertz * i / rate)));
    return w.Take();
}

// Puts a 44-byte PCM header before mono 16-bit samples. For 0.4 s at 22050 Hz there are 8820
// frames, so 17640 data bytes and a byte rate of 44100.
std::string WavFile(int rate, const std::vector<uint8_t>& samples) {
    shell::ByteWriter w;
    w.Bytes("RIFF", 4);
    // The RIFF size leaves out its own eight bytes of id and size: 44 - 8 = 36, plus the samples,
    // gives 17676 for that tone.
    w.U32(static_cast<uint32_t>(36 + samples.size()));
    w.Bytes("WAVEfmt ", 8);
    w.U32(16);
    w.U16(1);
    w.U16(1);
    w.U32(static_cast<uint32_t>(rate));
    w.U32(static_cast<uint32_t>(rate * 2));
    w.U16(2);
    w.U16(16);
    w.Bytes("data", 4);
    w.U32(static_cast<uint32_t>(samples.size()));
    w.Bytes(samples.data(), samples.size());
    const std::vector<uint8_t>& bytes = w.Buffer();
    return std::string(bytes.begin(), bytes.end());
}

// Where the output's 16-bit stereo samples rise above a quiet floor: first and last frame, or -1.
struct AudibleSpan {
    // Stays -1 when no frame is loud enough or the file cannot be read; the tests assert on it
    // before trusting the length.
    int64_t first = -1;
    int64_t last = -1;
    int64_t frames = 0;
    // Both ends are inclusive, hence the + 1: first 4410 and last 17639 make 13230 frames, or 0.3
    // s.
    double Seconds() const { return first < 0 ? 0.0 : static_cast<double>(last - first + 1) / kOutputRate; }
};

// Walks the RIFF chunks until "data" and scans it. A missing file or one without that chunk yields
// an empty span rather than an error.
AudibleSpan ReadOutput() {
    AudibleSpan span;
    const std::optional<std::string> file = OutputFolder().ReadFile("out.wav");
    if (!file) return span;
    shell::ByteReader r(file->data(), file->size());
    // Passes over "RIFF", the file size and "WAVE", so the loop starts on a chunk header.
    r.Skip(12);
    while (r.Remaining() >= 8) {
        char id[4];
        r.Bytes(id, 4);
        const uint32_t size = r.U32();
        if (std::memcmp(id, "data", 4) != 0) {
            r.Skip(size);
            continue;
        }
        // A size field larger than what is left is cut down, so the scan cannot run past the end
        // of the file.
        const size_t bytes = std::min<size_t>(size, r.Remaining());
        span.frames = static_cast<int64_t>(bytes / 4);
        for (int64_t frame = 0; frame < span.frames; ++frame) {
            const int left = r.I16();
            const int right = r.I16();
            // The threshold is far below the tone's peak but ignores near-silent samples.
            if (std::abs(left) > 500 || std::abs(right) > 500) {
                if (span.first < 0) span.first = frame;
                // Moves on with every loud frame, so the quiet zero crossings inside a tone do not
                // shorten the span.
                span.last = frame;
            }
        }
        break;
    }
    return span;
}

class OpenAlWave : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before OpenAL is touched. The test body does not run, and
        // TearDown then resets an empty pointer harmlessly.
        if (!std::getenv("KOV_OPENAL_WAVE"))
            GTEST_SKIP() << "renders to a file: ctest -R platform.openal_wave_output";
        ConfigureWaveOutput();
        std::string error;
        audio = OpenAlAudio::Start(files, error);
        if (!audio) {
            std::fprintf(stderr, "OpenAL cannot open its wave output (%s): skipped\n", error.c_str());
            // Ends the whole process, not just this test, since ctest reads the exit code to tell
            // a skip from a failure.
            std::exit(kSkipped);
        }
    }
    void TearDown() override { audio.reset(); }

    // Rooted at the output folder, so a track written under music/ there is found by the player.
    // Declared before audio and therefore destroyed after it.
    PosixFileSystem files{OutputFolder().Path()};
    std::unique_ptr<OpenAlAudio> audio;
};

TEST_F(OpenAlWave, APlayedSoundIsAudibleForItsLength) {
    SoundDevice& sound = audio->SoundService();
    ASSERT_TRUE(sound.Open());
    const std::vector<uint8_t> tone = Tone(22050, 0.3, 440.0);
    const SoundBufferId buffer = sound.CreateBuffer({1, 16, 22050}, tone, true);
    ASSERT_NE(buffer, 0u);
    const SoundVoiceId voice = sound.CreateVoice(buffer);
    ASSERT_NE(voice, 0u);
    EXPECT_TRUE(sound.IsPositional(voice));
    EXPECT_TRUE(sound.SetAttenuation(voice, 0));
    EXPECT_TRUE(sound.SetPosition(voice, {1000.0f, 0.0f, 1000.0f}));
    // Leaves silence before the tone, so its start can be told from the start of the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(sound.Play(voice, false));
    EXPECT_EQ(sound.Status(voice), VoiceStatus::Playing);
    // Well past the 0.3 s tone, so the voice must have stopped by itself. With the earlier 100 ms
    // the device is open about 0.8 s, which is why over half a second of frames is expected below.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(sound.Status(voice), VoiceStatus::Stopped);
    audio.reset();  // the output file is finished when the device closes

    const AudibleSpan span = ReadOutput();
    EXPECT_GT(span.frames, kOutputRate / 2) << "the output ran for the time the device was open";
    ASSERT_GE(span.first, 0) << "nothing audible in the output";
    EXPECT_NEAR(span.Seconds(), 0.3, 0.03);
}

TEST_F(OpenAlWave, VoicesBorrowFromAPoolMadeWhenTheOutputOpens) {
    SoundDevice& sound = audio->SoundService();
    ASSERT_TRUE(sound.Open());
    const int32_t pool = sound.Caps().maxHardwareBuffers;
    // Also guarantees that voices[3], used below, exists.
    ASSERT_GT(pool, 8);
    EXPECT_EQ(sound.Caps().freeHardwareBuffers, pool);
    const SoundBufferId buffer = sound.CreateBuffer({1, 16, 22050}, Tone(22050, 0.05, 440.0), true);
    ASSERT_NE(buffer, 0u);
    std::vector<SoundVoiceId> voices;
    for (int32_t i = 0; i < pool; ++i) {
        voices.push_back(sound.CreateVoice(buffer));
        ASSERT_NE(voices.back(), 0u) << i;
    }
    EXPECT_EQ(sound.Caps().freeHardwareBuffers, 0);
    EXPECT_EQ(sound.CreateVoice(buffer), 0u) << "no voice beyond the pool";
    // A source given back starts its next voice afresh.
    ASSERT_TRUE(sound.SetAttenuation(voices[3], -2000));
    ASSERT_TRUE(sound.SetPlayOffset(voices[3], 200));
    ASSERT_TRUE(sound.Play(voices[3], true));
    sound.ReleaseVoice(voices[3]);
    // The other sources are still taken, so this voice must get the one just given back. Offset
    // and looping set by its former holder must not show through.
    const SoundVoiceId again = sound.CreateVoice(buffer);
    ASSERT_NE(again, 0u);
    // A start value other than 0 proves that PlayOffset really wrote its result.
    uint32_t offset = 99;
    ASSERT_TRUE(sound.PlayOffset(again, offset));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(sound.Status(again), VoiceStatus::Stopped);
    ASSERT_TRUE(sound.Play(again, false));
    EXPECT_EQ(sound.Status(again), VoiceStatus::Playing) << "one-shot, not looping";
    // The voices were not released one by one; the buffer has to take them along.
    sound.ReleaseBuffer(buffer);
    EXPECT_EQ(sound.Caps().freeHardwareBuffers, pool)
        << "releasing the buffer gives its voices' sources back";
}

TEST_F(OpenAlWave, AVoiceOfNoFramesPlaysNothing) {
    SoundDevice& sound = audio->SoundService();
    ASSERT_TRUE(sound.Open());
    const SoundBufferId empty = sound.CreateBuffer({1, 16, 22050}, {}, false);
    ASSERT_NE(empty, 0u);
    // Looping is tried too: an empty loop has no end to reach, yet it must report Stopped at once.
    for (bool loop : {false, true}) {
        const SoundVoiceId voice = sound.CreateVoice(empty);
        ASSERT_NE(voice, 0u);
        EXPECT_TRUE(sound.Play(voice, loop));
        EXPECT_EQ(sound.Status(voice), VoiceStatus::Stopped) << loop;
        sound.ReleaseVoice(voice);
    }
    sound.ReleaseBuffer(empty);
}

TEST_F(OpenAlWave, TheListenerNeverTakesAZeroOrNonFiniteVector) {
    SoundDevice& sound = audio->SoundService();
    ASSERT_TRUE(sound.Open());
    SoundListener good;
    good.front = {1.0f, 0.0f, 0.0f};
    good.top = {0.0f, -1.0f, 0.0f};
    good.position = {5.0f, 0.0f, 0.0f};
    sound.SetListener(good);
    // OpenAL lists the front vector first, then up. The top of (0, -1, 0) arrives as (0, 1, 0)
    // because y changes sign on the way; z does too, as the position checks show.
    const ALfloat expected[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* what;
        SoundVector front, top, position;
    } rows[] = {
        {"zero front", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {nan, 2.0f, 3.0f}},
        {"zero up", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {inf, 2.0f, 3.0f}},
        {"front along up", {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 2.0f, 3.0f}},
        {"not a number", {nan, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 2.0f, 3.0f}},
    };
    for (const Row& row : rows) {
        // Position starts at x = 5 in the good listener, so reading 0 afterwards shows that the
        // new position was taken although the orientation was refused.
        SoundListener bad = good;
        bad.front = row.front;
        bad.top = row.top;
        bad.position = row.position;
        sound.SetListener(bad);
        ALfloat orientation[6] = {};
        alGetListenerfv(AL_ORIENTATION, orientation);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(orientation[i], expected[i]) << row.what << " " << i;
        ALfloat at[3] = {};
        alGetListenerfv(AL_POSITION, at);
        // A non-finite x becomes 0 while y and z are still used: (nan, 2, 3) is read back as (0,
        // -2, -3).
        EXPECT_EQ(at[0], 0.0f) << row.what;
        EXPECT_EQ(at[1], -2.0f) << row.what;
        EXPECT_EQ(at[2], -3.0f) << row.what;
    }
}

TEST_F(OpenAlWave, AMusicTrackStreamsToItsEndAndSendsItsNotice) {
    OutputFolder().WriteFile("music/track02.wav", WavFile(22050, Tone(22050, 0.4, 330.0)));
    MusicPlayer& music = audio->MusicService();
    // Only track02.wav exists, yet the count is 2: it follows the highest track number, not the
    // number of files.
    EXPECT_EQ(music.TrackCount(), 2);
    EXPECT_EQ(music.TrackLength(2), 400);
    EXPECT_EQ(music.TrackLength(3), -1);
    // Atomic because this thread only sleeps and polls while the notice arrives from another one.
    std::atomic<int> notices{0};
    std::atomic<int> track{0};
    music.SetNoticeFunction([&](const MusicNotice& notice) {
        // A failure is stored as a negative number, so the later comparison with 2 also proves
        // success. It is stored before the count rises, so a poll that sees the notice sees its
        // track as well.
        track = notice.failed ? -notice.track : notice.track;
        ++notices;
    });
    EXPECT_FALSE(music.Play(2, 0, 500)) << "beyond the track's end";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(music.Play(2, 0, 0));
    EXPECT_TRUE(music.IsPlaying());
    // Gives up after about 3 seconds, so a lost notice fails the test instead of hanging it.
    for (int wait = 0; wait < 300 && notices == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(track, 2);
    EXPECT_FALSE(music.IsPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    audio.reset();

    const AudibleSpan span = ReadOutput();
    ASSERT_GE(span.first, 0) << "nothing audible in the output";
    EXPECT_NEAR(span.Seconds(), 0.4, 0.04);
}

}  // namespace
}  // namespace kov::platform
