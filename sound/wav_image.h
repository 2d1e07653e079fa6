// The RIFF WAVE images the game's sounds are kept in, and the sound banks that hold many of them.
//
// An image is accepted when: it holds the 12-byte RIFF header and a first chunk header (their
// identifiers are not checked); the first chunk is a format chunk of 16 bytes (the PCM fields; no
// extra-size field) or 18 (the full wave format); later chunks are skipped by their sizes until the one
// named "data"; the data size is 0..250000 bytes; the format tag is 1 (PCM), with 1 or 2 channels of 8
// or 16 bits. Every size is checked against the bytes that are there. Anything else is refused.
//
// A bank is a run of entries {slot byte, signed default-pitch byte, zero-terminated name, a whole RIFF
// WAVE image of 8 + its RIFF size bytes}, ended by the two bytes 255, 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/sound.h"
#include "shell/core/bytes.h"

namespace kov::sound {

inline constexpr uint32_t kMaxWavDataSize = 250000;
inline constexpr uint16_t kWavFormatPcm = 1;

enum class WavError : uint8_t {
    None,
    Truncated,         // a header, the format fields or a chunk size runs past the bytes there
    BadFormatSize,     // the first chunk is neither 16 nor 18 bytes
    NoDataChunk,       // the chunks end without one named "data"
    DataTooLarge,      // more than 250000 data bytes
    DataPastEnd,       // the data chunk claims more bytes than there are
    NotPcm,            // format tag other than 1
    BadChannels,       // not 1 or 2
    BadBitsPerSample,  // not 8 or 16
};
const char* WavErrorText(WavError error);

// The wave format fields as stored.
struct WavFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;  // 0 for a 16-byte format chunk
};

struct WavImage {
    WavFormat format;
    std::span<const uint8_t> data;  // the sample bytes, inside the image
};

// Parses an image (a file's whole bytes, or a bank entry's image).
WavError ParseWavImage(std::span<const uint8_t> image, WavImage& out);

// Whether a device can be given this format: a rate of 100..100000 Hz whose block and byte rate agree
// with the channels and bits. Any data size is taken, none included: a sound of no whole frame plays
// nothing. Separate from the parse, as the device's own check of a buffer description is.
bool IsPlayableWavFormat(const WavImage& image);
platform::PcmFormat ToPcmFormat(const WavFormat& format);

struct SoundBankEntry {
    int32_t slot = 0;
    int32_t pitch = 0;
    std::string_view name;
    std::span<const uint8_t> image;  // "RIFF", its size, and that many bytes more
};

enum class BankStep : uint8_t {
    Entry,    // `entry` describes the next entry
    End,      // the 255, 255 that ends the bank
    Damaged,  // the bank ends inside an entry (no terminator, or sizes beyond the bank)
};

// Reads the next entry from the reader and moves past it. The image is only framed (8 + RIFF size bytes
// inside the bank), not parsed.
BankStep ReadSoundBankEntry(shell::ByteReader& reader, SoundBankEntry& entry);

// The image bytes of a bank entry written back: slot, pitch, name and image; and the terminator.
void WriteSoundBankEntry(shell::ByteWriter& writer, int32_t slot, int32_t pitch, std::string_view name,
                         std::span<const uint8_t> image);
void WriteSoundBankEnd(shell::ByteWriter& writer);

// A RIFF WAVE image of PCM samples, with a 16-byte format chunk (18 with the extra-size field).
std::vector<uint8_t> WriteWavImage(const platform::PcmFormat& format, std::span<const uint8_t> samples,
                                   bool fullFormatChunk = false);

}  // namespace kov::sound
