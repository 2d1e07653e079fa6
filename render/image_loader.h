// The image loader's core: pixel formats, the loader base every format reader derives from, the load
// sequence (header, target format, buffers, conversion), restore handles that keep a decoded image, and
// the readers' registry by the first bytes of their files.
//
// Images decode into AwPixels records (rows of 16-bit 5-6-5 / 5-5-5, 32-bit or palette pixels) that the
// image table keeps behind its surface and texture handles until the display layer takes them over.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "render/image_media.h"

namespace kov::render {

// AwLastError codes.
enum AwError : int32_t {
    kAwOk = 0,
    kAwDeviceFailed = 1,
    kAwBadOptions = 2,
    kAwNotReady = 3,
    kAwOpenFailed = 4,
    kAwStreamFailed = 5,
    kAwDataEnded = 6,
    kAwUnsupported = 7,
    kAwInvalidData = 8,
    kAwPaletteTooBig = 9,
    kAwTextureTooLarge = 10,
    kAwTargetMismatch = 11,
};
int32_t AwLastError();
void AwSetLastError(int32_t error);

// Asked when the display runs out of memory for a surface; nonzero to try again.
using AwOutOfMemoryCallback = int (*)(void* data);

// Load flags.
inline constexpr uint32_t kAwTransparent = 0x001;
inline constexpr uint32_t kAwKeepTransparency = 0x002;
inline constexpr uint32_t kAwTexture = 0x004;
inline constexpr uint32_t kAwKeyWithAlpha = 0x008;
inline constexpr uint32_t kAwVideoMemory = 0x010;
inline constexpr uint32_t kAwKeepFlags = 0x020;
inline constexpr uint32_t kAwAsTexture = 0x040;
inline constexpr uint32_t kAwRestoreLostTarget = 0x100;  // restore a target the display reports lost first
inline constexpr uint32_t kAwOnlyLostTarget = 0x200;     // with 0x100: a target that was not lost is left as it is

// A pixel format as the display describes it.
struct AwFormatDescription {
    uint32_t size = 32;          // a description of 4 bytes or less is refused
    bool palettised = false;
    int32_t bitsPerPixel = 16;   // palettised 1, 2, 4, 8; RGB 4, 8, 16, 24, 32
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    bool alphaPixels = false;
};

struct AwPixelFormat {
    uint8_t flags = 0;  // bit 0 palettised, bit 1 alpha pixels, bit 2 valid
    int32_t bitsPerPixel = 0;
    int32_t redShift = 0, redLoss = 0;
    int32_t greenShift = 0, greenLoss = 0;
    int32_t blueShift = 0, blueLoss = 0;
    uint32_t alphaMask = 0;
    bool Valid() const { return flags & 4; }
    bool Palettised() const { return flags & 1; }
    bool HasAlpha() const { return flags & 2; }
    friend bool operator==(const AwPixelFormat&, const AwPixelFormat&) = default;
};
// 0, or 2 for a format the loader cannot convert to.
int32_t AwConvertPixelFormat(AwPixelFormat* out, const AwFormatDescription* description);
AwFormatDescription AwRgbDescription(int32_t bits, uint32_t red, uint32_t green, uint32_t blue,
                                     uint32_t alpha = 0);
AwFormatDescription AwPalettisedDescription(int32_t bits);

inline uint32_t PackRgb(const AwPixelFormat& f, uint8_t r, uint8_t g, uint8_t b) {
    return (static_cast<uint32_t>(r >> f.redLoss) << f.redShift) |
           (static_cast<uint32_t>(g >> f.greenLoss) << f.greenShift) |
           (static_cast<uint32_t>(b >> f.blueLoss) << f.blueShift);
}
// The packed colour, moved one step on the cheapest channel when it would pack to the transparent 0.
uint32_t PackRgbNonZero(const AwPixelFormat& f, uint8_t r, uint8_t g, uint8_t b);

// Decoded pixels of one surface or texture.
struct AwPixels {
    uint32_t width = 0, height = 0;  // after padding or the texture size rules
    uint32_t pitch = 0;              // bytes a row
    AwPixelFormat format;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> palette;  // RGB triples for a palettised format
    bool hasColourKey = false;
    uint32_t colourKey = 0;
    // The pixel at (x, y) as stored (palette index or packed colour).
    uint32_t PixelAt(uint32_t x, uint32_t y) const;
};

// Every loader object: counted from 1, deleted at 0; the live count is for leak checks.
class AwRefCounted {
public:
    AwRefCounted();
    AwRefCounted(const AwRefCounted&) = delete;
    AwRefCounted& operator=(const AwRefCounted&) = delete;
    virtual ~AwRefCounted();
    void AddRef() { ++refCount_; }
    void Release() {
        if (--refCount_ == 0) delete this;
    }

private:
    int32_t refCount_ = 1;
};
int32_t AwLiveObjects();

struct AwRestoreHandle;

// A row span handed to ConvertRow: the row, its first column, the pixel count, the palette or null.
struct AwSpan {
    const uint8_t* row = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    const uint8_t* palette = nullptr;
};

class AwImageLoader : public AwRefCounted {
public:
    virtual uint32_t GetMaxColours() { return paletteSize; }
    virtual uint32_t GetMinColours() { return paletteSize; }
    virtual bool WantsTransparency(bool requested) { return requested; }
    virtual void SelectPaletteSize(uint32_t maxColours);
    virtual const uint8_t* GetPalette() = 0;
    virtual bool RowsAreBottomUp() { return false; }
    virtual const uint8_t* GetRow(uint32_t index);
    virtual void LoadNextRow(uint8_t* row) = 0;
    virtual void ConvertRow(uint8_t* destination, uint32_t destinationWidth, const AwSpan& span);
    virtual uint32_t GetTransparentColour() { return 0; }
    virtual void OnRestoreDone(bool) {}
    virtual void LoadHeaderInfo(ByteMedium* medium) = 0;
    virtual void AllocateBuffers(bool keepAllRows, uint32_t maxColours);
    virtual void OnLoadDone(bool) {}
    virtual AwRestoreHandle* CreateRestoreHandle();

    uint32_t width = 0, height = 0;
    uint32_t paletteSize = 0;
    uint32_t flags = 0;
    bool transparent = false;
    std::vector<uint8_t> palette;     // paletteSize RGB triples
    std::vector<uint8_t> rowBlock;    // every row, when kept
    std::vector<uint8_t> rowBuffer;   // one row otherwise
    // Bytes a row holds: one a pixel with a palette, else three.
    uint64_t RowBytes() const { return static_cast<uint64_t>(width) * (paletteSize ? 1 : 3); }
};

// Keeps a decoded image for refilling a lost surface.
struct AwRestoreHandle : public AwImageLoader {};

// The current format of the load in progress (surface or texture format), for converters.
const AwPixelFormat& AwCurrentFormat();

// Library set-up.
int32_t AwSetSurfaceFormat(const AwFormatDescription& description);
int32_t AwSetTextureFormat(const AwFormatDescription& description);
struct AwDeviceRules {
    bool powerOfTwo = false;
    bool squareOnly = false;
    uint32_t minWidth = 0, minHeight = 0;
    uint32_t maxWidth = 0, maxHeight = 0;  // 0 unlimited
};
// Null clears the rules; 0 on success.
int32_t AwSetD3DDevice(const AwDeviceRules* rules);
int32_t AwApplyTextureSizeRules(uint32_t* outWidth, uint32_t* outHeight, uint32_t width, uint32_t height);

// One parsed load for the core.
struct AwLoadRequest {
    bool texture = false;
    uint32_t flags = 0;
    bool keepRestoreHandle = false;
    uint32_t* imageWidthOut = nullptr;
    uint32_t* imageHeightOut = nullptr;
    // When set, asked for somewhere zeroed to decode into once the record's size, pitch and format are
    // known: the first row and the bytes from row to row, or null to decode into the record's bytes.
    std::function<uint8_t*(const AwPixels& layout, uint64_t& pitch)> rows;
};
// Decodes the medium through the loader into `out`; false with AwLastError set on failure.
bool AwLoadImage(AwImageLoader* loader, ByteMedium* medium, const AwLoadRequest& request, AwPixels& out,
                 AwRestoreHandle** restoreOut);
bool AwReloadFromRestoreHandle(AwRestoreHandle* handle, const AwLoadRequest& request, AwPixels& out);
int32_t AwReleaseRestoreHandle(AwRestoreHandle* handle);

// The loader for the medium's first bytes (the medium is moved back), or null with error 7.
using LoaderFactory = AwImageLoader* (*)();
void AwRegisterLoaderMagic(const char* magic, LoaderFactory factory);
AwImageLoader* AwCreateLoaderFor(ByteMedium* medium);

// Row converters shared with the format readers.
void ConvertIndexRow(const AwPixelFormat& f, uint8_t* destination, uint32_t destinationWidth,
                     const uint32_t* values, const uint8_t* indices, uint32_t count);
void StorePixel(const AwPixelFormat& f, uint8_t* row, uint32_t x, uint32_t value);
// Into the current format, each specialised per destination depth: palette indices below `paletteSize`
// (index 0 transparent in the keyed form) or red, green, blue triples ((0, 0, 0) transparent in the keyed
// form). The colours packed for the last palette and format are kept, so a row costs a lookup a pixel.
void ConvertPaletteRow(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                       const uint8_t* palette, uint32_t paletteSize);
void ConvertPaletteRowKeyed(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                            const uint8_t* palette, uint32_t paletteSize);
void ConvertRgbRow(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                   const uint8_t* palette);
void ConvertRgbRowKeyed(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                        const uint8_t* palette);

// Back to no formats, no device rules, the readers registered afresh.
void ResetImageLoader();

}  // namespace kov::render
