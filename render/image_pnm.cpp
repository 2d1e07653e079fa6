// Binary portable anymaps: P6 colour, P5 grey and P4 black and white; grey and black-and-white images load
// as palette images.
#include <cstddef>
#include <cstdint>

#include "render/image_formats.h"
#include "render/image_loader.h"

namespace kov::render {

namespace {

constexpr int kMaxNumberLength = 511;

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Holds the header parsing the three formats share. ReadNumbers keeps the medium without taking a
// reference, so the medium must outlive the row loading, and LoadHeaderInfo must run before
// LoadNextRow.
class PnmImageLoader : public AwImageLoader {
protected:
    // Reads `count` header numbers after the magic; false with the error set.
    bool ReadNumbers(ByteMedium* medium, uint32_t* numbers, int count) {
        medium_ = medium;
        medium->Skip(2);
        uint8_t ender = 0;
        for (int n = 0; n < count; ++n) {
            bool comment = false;
            uint8_t c = 0;
            for (;;) {
                c = medium->ReadByte();
                // ReadByte gives 0 when the data ends, and 0 neither is blank nor ends a comment,
                // so without this check an unfinished comment would loop for ever.
                if (medium->errorFlags) return false;
                if (c == '\n') comment = false;
                else if (c == '#') comment = true;
                else if (!comment && !IsBlank(c)) break;
            }
            uint64_t value = 0;
            int length = 0;
            bool digits = true;
            while (!IsBlank(c)) {
                if (++length > kMaxNumberLength) {
                    AwSetLastError(kAwInvalidData);
                    return false;
                }
                // Growth stops once value passes 32 bits, so the 64-bit sum cannot wrap however
                // many digits follow; the check after the loop then refuses the number.
                if (c < '0' || c > '9') digits = false;
                else if (value <= 0xFFFFFFFFull) value = value * 10 + static_cast<uint64_t>(c - '0');
                c = medium->ReadByte();
                if (medium->errorFlags) return false;
            }
            if (!digits || value > 0xFFFFFFFFull) {
                AwSetLastError(kAwInvalidData);
                return false;
            }
            numbers[n] = static_cast<uint32_t>(value);
            ender = c;
        }
        // The blank after the last number is already consumed and has to be a newline. Pixel data
        // starts with the very next byte, so skipping further blanks could swallow pixels.
        if (ender != '\n') {
            AwSetLastError(kAwInvalidData);
            return false;
        }
        width = numbers[0];
        height = numbers[1];
        return true;
    }
    // A maximum value of 0 would divide by zero in the scaling and the grey ramp.
    bool ReadWithMaximum(ByteMedium* medium, uint32_t limit) {
        uint32_t numbers[3] = {};
        if (!ReadNumbers(medium, numbers, 3)) return false;
        maxValue_ = numbers[2];
        if (maxValue_ > limit) AwSetLastError(kAwUnsupported);
        else if (maxValue_ == 0) AwSetLastError(kAwInvalidData);
        return maxValue_ != 0 && maxValue_ <= limit;
    }
    ByteMedium* medium_ = nullptr;
    uint32_t maxValue_ = 0;
};

class PpmImageLoader : public PnmImageLoader {
public:
    void LoadHeaderInfo(ByteMedium* medium) override {
        ReadWithMaximum(medium, 255);
        paletteSize = 0;
    }
    const uint8_t* GetPalette() override { return nullptr; }
    void LoadNextRow(uint8_t* row) override {
        const uint32_t bytes = width * 3;
        // The header came through a lent buffer that may already hold pixel bytes. Releasing it
        // puts the stream back at the first of them before ReadBlock reads directly.
        medium_->ReleaseBuffers();
        medium_->ReadBlock(row, static_cast<int32_t>(bytes));
        if (maxValue_ != 255) {
            for (uint32_t i = 0; i < bytes; ++i) {
                // The clamp keeps the result within a byte. With a maximum of 100, a sample of 50
                // becomes 50 * 255 / 100 = 127, while an unclamped 120 would give 306 and be cut
                // to 50.
                const uint32_t v = row[i] > maxValue_ ? maxValue_ : row[i];
                row[i] = static_cast<uint8_t>(v * 255 / maxValue_);
            }
        }
    }
};

class PgmImageLoader : public PnmImageLoader {
public:
    void LoadHeaderInfo(ByteMedium* medium) override {
        if (ReadWithMaximum(medium, 255)) paletteSize = maxValue_ + 1;
    }
    const uint8_t* GetPalette() override {
        // Fixed point with 8 fraction bits, started just under one half for rounding. A maximum of
        // 15 gives a step of 65280 / 15 = 4352, or 17 greys, so the 16 entries run 0, 17, 34 and
        // on to 255.
        uint16_t accumulator = 127;
        for (uint32_t i = 0; i < paletteSize; ++i) {
            const auto grey = static_cast<uint8_t>(accumulator >> 8);
            palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = grey;
            accumulator = static_cast<uint16_t>(accumulator + 65280 / maxValue_);
        }
        return palette.data();
    }
    void LoadNextRow(uint8_t* row) override {
        medium_->ReleaseBuffers();
        medium_->ReadBlock(row, static_cast<int32_t>(width));
    }
};

class PbmImageLoader : public PnmImageLoader {
public:
    void LoadHeaderInfo(ByteMedium* medium) override {
        uint32_t numbers[2] = {};
        ReadNumbers(medium, numbers, 2);
        paletteSize = 2;
    }
    const uint8_t* GetPalette() override {
        static const uint8_t blackWhite[6] = {0, 0, 0, 255, 255, 255};
        for (int i = 0; i < 6; ++i) palette[static_cast<size_t>(i)] = blackWhite[i];
        return palette.data();
    }
    void LoadNextRow(uint8_t* row) override {
        uint8_t current = 0;
        for (uint32_t x = 0; x < width; ++x) {
            // Each row starts on a fresh byte, so at width 10 the last 6 bits of the second byte
            // are dropped.
            if (x % 8 == 0) current = medium_->ReadByte();
            // The highest bit is the leftmost pixel, and a set bit means black, palette entry 0.
            // The byte 0xA0 gives 0, 1, 0, 1 and then four more 1s.
            row[x] = ((current >> (7 - x % 8)) & 1) ? 0 : 1;
        }
    }
};

}  // namespace

// The two characters matched here are the ones ReadNumbers skips before the first number.
void RegisterPnmLoaders() {
    AwRegisterLoaderMagic("P6", [] () -> AwImageLoader* { return new PpmImageLoader; });
    AwRegisterLoaderMagic("P5", [] () -> AwImageLoader* { return new PgmImageLoader; });
    AwRegisterLoaderMagic("P4", [] () -> AwImageLoader* { return new PbmImageLoader; });
}

}  // namespace kov::render
