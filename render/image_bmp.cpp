// Windows and OS/2 bitmaps: uncompressed 1, 2, 4, 8 and 24 bits per pixel with 12, 40 and 64-byte headers.
#include <cstddef>
#include <utility>
#include <cstdint>

#include "render/image_formats.h"
#include "render/image_loader.h"

namespace kov::render {

namespace {

// The most entries a bitmap's colour table is read with.
constexpr uint32_t kMaxBmpPalette = 256;

// Header faults keep the first error found.
void Fail(int32_t error) {
    if (!AwLastError()) AwSetLastError(error);
}

class BmpImageLoader : public AwImageLoader {
public:
    void LoadHeaderInfo(ByteMedium* medium) override {
        medium_ = medium;
        medium->Skip(10);
        const uint32_t dataOffset = medium->ReadLong();
        headerSize_ = medium->ReadLong();
        if (headerSize_ != 12 && headerSize_ != 40 && headerSize_ != 64) Fail(kAwUnsupported);
        int64_t w = 0, h = 0;
        if (headerSize_ < 40) {
            w = medium->ReadShort();
            h = medium->ReadShort();
        } else {
            w = static_cast<int32_t>(medium->ReadLong());
            h = static_cast<int32_t>(medium->ReadLong());
        }
        const uint16_t planes = medium->ReadShort();
        bitsPerPixel_ = medium->ReadShort();
        if (planes != 1) Fail(kAwInvalidData);
        if (bitsPerPixel_ != 1 && bitsPerPixel_ != 2 && bitsPerPixel_ != 4 && bitsPerPixel_ != 8 &&
            bitsPerPixel_ != 24)
            Fail(kAwInvalidData);
        uint32_t coloursUsed = 0;
        if (headerSize_ >= 40) {
            if (medium->ReadLong() != 0) Fail(kAwUnsupported);
            medium->Skip(12);
            coloursUsed = medium->ReadLong();
            if (headerSize_ <= 64) medium->Skip(static_cast<int32_t>(headerSize_ - 36));
        }
        // A negative height is a top-down file; a negative width is nonsense.
        topDown_ = h < 0;
        if (h < 0) h = -h;
        if (w <= 0 || h <= 0) Fail(kAwInvalidData);
        width = static_cast<uint32_t>(w);
        height = static_cast<uint32_t>(h);
        const uint32_t entryBytes = headerSize_ < 40 ? 3 : 4;
        int64_t gap = static_cast<int64_t>(dataOffset) - headerSize_ - 14;
        if (bitsPerPixel_ <= 8) {
            // A palette of more than 256 entries is refused by the conversion (error 9 into a palettised
            // target, 8 when the palette is read for an RGB one); its table and gap are never read.
            paletteSize = coloursUsed ? coloursUsed : 1u << bitsPerPixel_;
            if (paletteSize <= kMaxBmpPalette) gap -= static_cast<int64_t>(paletteSize) * entryBytes;
        } else {
            // A colour table beside true-colour pixels is passed over.
            gap -= static_cast<int64_t>(coloursUsed) * entryBytes;
            paletteSize = 0;
        }
        // Pixels that would start inside the header or palette mean a broken offset.
        if (paletteSize <= kMaxBmpPalette && (gap < 0 || gap > 0x7FFFFFFF)) Fail(kAwInvalidData);
        gap_ = static_cast<int32_t>(gap < 0 ? 0 : gap);
        const int64_t rowBits = static_cast<int64_t>(bitsPerPixel_) * width;
        padding_ = static_cast<int32_t>((-rowBits >> 3) & 3);
        mask_ = (1u << (bitsPerPixel_ > 8 ? 8 : bitsPerPixel_)) - 1;
        if (!paletteSize && !AwLastError()) {
            if (coloursUsed) medium->Skip(static_cast<int32_t>(coloursUsed * entryBytes));
            medium->Skip(gap_);
        }
        // A header cut short reads as zeros: the real fault is the missing data.
        if (medium->errorFlags) AwSetLastError(kAwOk);
    }

    const uint8_t* GetPalette() override {
        if (paletteSize > kMaxBmpPalette) {
            AwSetLastError(kAwInvalidData);
            return nullptr;
        }
        for (uint32_t i = 0; i < paletteSize; ++i) {
            palette[i * 3 + 2] = medium_->ReadByte();
            palette[i * 3 + 1] = medium_->ReadByte();
            palette[i * 3 + 0] = medium_->ReadByte();
            if (headerSize_ >= 40) medium_->ReadByte();
        }
        medium_->Skip(gap_);
        return palette.data();
    }

    bool RowsAreBottomUp() override { return !topDown_; }

    void LoadNextRow(uint8_t* row) override {
        if (bitsPerPixel_ == 24 || bitsPerPixel_ == 8) {
            const uint32_t bytes = width * (bitsPerPixel_ / 8);
            medium_->ReleaseBuffers();
            medium_->ReadBlock(row, static_cast<int32_t>(bytes));
            if (bitsPerPixel_ == 24) {
                // Stored blue first: the outer bytes of each pixel change places.
                for (uint8_t *pixel = row, *end = row + bytes; pixel != end; pixel += 3) std::swap(pixel[0], pixel[2]);
            }
        } else {
            uint32_t current = 0;
            int32_t bitsLeft = 0;
            for (uint32_t x = 0; x < width; ++x) {
                if (bitsLeft == 0) {
                    current = medium_->ReadByte();
                    bitsLeft = 8;
                }
                bitsLeft -= bitsPerPixel_;
                row[x] = static_cast<uint8_t>((current >> bitsLeft) & mask_);
            }
        }
        if (padding_) medium_->Skip(padding_);
    }

private:
    uint16_t bitsPerPixel_ = 0;
    int32_t gap_ = 0;
    uint32_t headerSize_ = 0;
    int32_t padding_ = 0;
    uint32_t mask_ = 0;
    bool topDown_ = false;
    ByteMedium* medium_ = nullptr;
};

}  // namespace

void RegisterBmpLoader() {
    AwRegisterLoaderMagic("BM", [] () -> AwImageLoader* { return new BmpImageLoader; });
}

}  // namespace kov::render
