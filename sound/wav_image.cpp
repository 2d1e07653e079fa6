/*
 * Reads and writes WAV images held in memory, and the sound bank entries that wrap them with a
 * slot, a pitch and a name. A bank is read by calling ReadSoundBankEntry on one reader until it
 * returns End or Damaged; each successful call leaves the reader at the next entry. ParseWavImage
 * then finds the format and samples in an image, and IsPlayableWavFormat makes the stricter checks
 * on rate and block size that parsing leaves out. The writers produce the same layouts that the
 * readers accept.
 */
#include "sound/wav_image.h"

#include <cstring>
#include <vector>

namespace kov::sound {
namespace {

constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;

}  // namespace

const char* WavErrorText(WavError error) {
    switch (error) {
        case WavError::None:
            return "accepted";
        case WavError::Truncated:
            return "the image ends inside a header or a chunk size";
        case WavError::BadFormatSize:
            return "the first chunk is not a 16 or 18-byte format chunk";
        case WavError::NoDataChunk:
            return "no data chunk";
        case WavError::DataTooLarge:
            return "more than 250000 data bytes";
        case WavError::DataPastEnd:
            return "the data chunk runs past the image";
        case WavError::NotPcm:
            return "not PCM";
        case WavError::BadChannels:
            return "not 1 or 2 channels";
        case WavError::BadBitsPerSample:
            return "not 8 or 16 bits a sample";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// Errors come in the order the image is walked, and the format's values are judged only after the
// data chunk is found: an image that is neither PCM nor has a data chunk reports NoDataChunk.
WavError ParseWavImage(std::span<const uint8_t> image, WavImage& out) {
    out = {};
    shell::ByteReader reader(image);
    // The RIFF header and the first chunk's header, identifiers unchecked.
    reader.Skip(kRiffHeaderSize + 4);
    const uint32_t formatSize = reader.U32();
    if (!reader.Ok()) return WavError::Truncated;
    if (formatSize != 16 && formatSize != 18) return WavError::BadFormatSize;
    WavFormat& f = out.format;
    f.formatTag = reader.U16();
    f.channels = reader.U16();
    f.samplesPerSecond = reader.U32();
    f.averageBytesPerSecond = reader.U32();
    f.blockAlign = reader.U16();
    f.bitsPerSample = reader.U16();
    // The longer format chunk ends in one more 16-bit word, which must be consumed so that the
    // next read starts on a chunk header.
    if (formatSize == 18) f.extraSize = reader.U16();
    if (!reader.Ok()) return WavError::Truncated;
    // The chunks after the format chunk, by their sizes, until the data.
    for (;;) {
        // Ending exactly on a chunk boundary means there was no data chunk; 1 to 7 leftover bytes
        // mean a header was cut short.
        if (reader.Remaining() < kChunkHeaderSize) {
            return reader.Remaining() == 0 ? WavError::NoDataChunk : WavError::Truncated;
        }
        char id[4];
        reader.Bytes(id, sizeof id);
        const uint32_t size = reader.U32();
        if (std::memcmp(id, "data", 4) == 0) {
            // The size limit is tested first, so an oversized chunk that also runs past the end
            // reports DataTooLarge.
            if (size > kMaxWavDataSize) return WavError::DataTooLarge;
            if (size > reader.Remaining()) return WavError::DataPastEnd;
            out.data = reader.View(size);
            break;
        }
        if (size > reader.Remaining()) return WavError::Truncated;
        reader.Skip(size);
    }
    if (f.formatTag != kWavFormatPcm) return WavError::NotPcm;
    if (f.channels != 1 && f.channels != 2) return WavError::BadChannels;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return WavError::BadBitsPerSample;
    return WavError::None;
}

// The derived fields must agree with the basic ones: 2 channels of 16 bits give a block of 4, so
// 44100 samples a second need 176400 average bytes.
bool IsPlayableWavFormat(const WavImage& image) {
    const WavFormat& f = image.format;
    const uint32_t block = static_cast<uint32_t>(f.channels) * f.bitsPerSample / 8;
    return f.samplesPerSecond >= 100 && f.samplesPerSecond <= 100000 && f.blockAlign == block &&
           f.averageBytesPerSecond == f.samplesPerSecond * block;
}

platform::PcmFormat ToPcmFormat(const WavFormat& format) {
    return {format.channels, format.bitsPerSample, static_cast<int32_t>(format.samplesPerSecond)};
}

BankStep ReadSoundBankEntry(shell::ByteReader& reader, SoundBankEntry& entry) {
    entry = {};
    const uint8_t slot = reader.U8();
    const uint8_t pitch = reader.U8();
    if (!reader.Ok()) return BankStep::Damaged;
    // Only both bytes together end the bank; slot 255 with any other pitch is still an entry.
    if (slot == 255 && pitch == 255) return BankStep::End;
    entry.slot = slot;
    // The pitch byte is signed, so 254 is read as -2.
    entry.pitch = static_cast<int8_t>(pitch);
    // The name runs to its terminator, which must lie inside the bank.
    const size_t nameStart = reader.Position();
    const size_t remaining = reader.Remaining();
    const uint8_t* nameBytes = reader.Data() + nameStart;
    // The search is bounded by the bytes left, so an unterminated name cannot run past the bank.
    // An empty name is accepted.
    const void* terminator = std::memchr(nameBytes, 0, remaining);
    if (terminator == nullptr) return BankStep::Damaged;
    const size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(terminator) - nameBytes);
    entry.name = std::string_view(reinterpret_cast<const char*>(nameBytes), nameLength);
    reader.Skip(nameLength + 1);
    // "RIFF", the RIFF size, and that many bytes.
    const size_t imageStart = reader.Position();
    reader.Skip(4);
    const uint32_t riffSize = reader.U32();
    if (!reader.Ok() || riffSize > reader.Remaining()) return BankStep::Damaged;
    reader.Skip(riffSize);
    // The image includes its own 8-byte header: a RIFF size of 36 gives 44 bytes. It points into
    // the bank's memory, which must outlive the entry.
    entry.image = std::span<const uint8_t>(reader.Data() + imageStart, 8 + static_cast<size_t>(riffSize));
    return BankStep::Entry;
}

// No image length is stored. The reader takes it from the image's RIFF size, so the image must be
// exactly 8 bytes longer than that size or the next entry is misread.
void WriteSoundBankEntry(shell::ByteWriter& writer, int32_t slot, int32_t pitch, std::string_view name,
                         std::span<const uint8_t> image) {
    writer.U8(static_cast<uint8_t>(slot));
    writer.I8(static_cast<int8_t>(pitch));
    writer.TerminatedString(name);
    writer.Bytes(image.data(), image.size());
}

void WriteSoundBankEnd(shell::ByteWriter& writer) {
    writer.U8(255);
    writer.U8(255);
}

std::vector<uint8_t> WriteWavImage(const platform::PcmFormat& format, std::span<const uint8_t> samples,
                                   bool fullFormatChunk) {
    const uint32_t formatSize = fullFormatChunk ? 18 : 16;
    shell::ByteWriter w;
    w.Bytes("RIFF", 4);
    // Counts everything after this field: 100 sample bytes with a 16-byte format chunk give 136,
    // in an image of 144 bytes.
    w.U32(static_cast<uint32_t>(4 + 8 + formatSize + 8 + samples.size()));
    w.Bytes("WAVE", 4);
    w.Bytes("fmt ", 4);
    w.U32(formatSize);
    w.U16(kWavFormatPcm);
    w.U16(static_cast<uint16_t>(format.channels));
    w.U32(static_cast<uint32_t>(format.sampleRate));
    w.U32(static_cast<uint32_t>(format.BytesPerSecond()));
    w.U16(static_cast<uint16_t>(format.BlockAlign()));
    w.U16(static_cast<uint16_t>(format.bitsPerSample));
    // The extra size of the 18-byte form, with no extra bytes following.
    if (fullFormatChunk) w.U16(0);
    w.Bytes("data", 4);
    w.U32(static_cast<uint32_t>(samples.size()));
    w.Bytes(samples.data(), samples.size());
    return w.Take();
}

}  // namespace kov::sound
