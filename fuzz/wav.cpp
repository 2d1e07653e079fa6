// The sound readers on outside bytes: a WAV image, a sound bank walked entry by entry and loaded through
// the game onto the headless device, and a voice file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/headless/memory_files.h"
#include "platform/headless/recording_sound.h"
#include "platform/platform.h"
#include "shell/core/bytes.h"
#include "shell/game_console.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "sound/voices.h"

using namespace kov;

namespace {

// Reads every byte of a span so the sanitizers see any read outside the input.
uint32_t Touch(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);

    sound::WavImage image;
    if (sound::ParseWavImage(input, image) == sound::WavError::None) {
        Touch(image.data);
        sound::IsPlayableWavFormat(image);
    }

    shell::ByteReader reader(input);
    sound::SoundBankEntry entry;
    while (sound::ReadSoundBankEntry(reader, entry) == sound::BankStep::Entry) {
        Touch(entry.image);
        if (sound::ParseWavImage(entry.image, image) == sound::WavError::None) Touch(image.data);
    }

    sound::VoiceFile voices;
    sound::ParseVoiceFile(input, voices);

    // The same bytes as the common bank, loaded as the game does, and its sounds played.
    platform::MemoryFileSystem files;
    platform::RecordingSoundDevice device;
    device.SetRecording(false);
    const platform::Services previous =
        platform::Install(platform::Services{.files = &files, .sound = &device});
    files.AddFile(sound::kCommonSoundBank, std::vector<uint8_t>(data, data + size));
    sound::ResetSoundServices();
    sound::SetSoundPlayEnabled(1);
    sound::SoundSys_Init();
    sound::LoadCommonSounds("PLAYER");
    for (int32_t slot = 0; slot < sound::kFirstDynamicSoundSlot; ++slot) {
        if (sound::GetLoadedSound(slot)->loaded) sound::Sound_Play(slot, "");
    }
    sound::SoundSys_Update();
    sound::ResetSoundServices();
    platform::Install(previous);
    return 0;
}
