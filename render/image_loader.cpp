/*
 * Turns an image medium into a block of pixels in a chosen target format, by way of a loader
 * object picked from the medium's first bytes. A load reads the header, fixes the target format,
 * allocates row buffers, then pulls rows one at a time through the loader's virtual hooks and
 * converts them into the output. Target format, device rules, last error, reader registry and the
 * packed colour tables sit in one shared state, so the steps depend on their order and one load
 * must finish before the next begins. A finished load can hand its rows to a restore handle, which
 * later runs through the same conversion without a medium.
 */
#include "render/image_loader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/large_pages.h"
#include "render/image_formats.h"

namespace kov::render {

namespace {

// One step of a prefix tree keyed by file bytes. A factory marks the end of a registered prefix;
// longer prefixes may continue below it.
struct MagicNode {
    LoaderFactory factory = nullptr;
    // Node 0 is the root and is nobody's child, which is why 0 can stand for "no child".
    std::array<int32_t, 256> children{};  // index into the node list, 0 none
};

// Colours packed into a format: a palette's, and each channel's share of an RGB pixel.
struct PackedPalette {
    AwPixelFormat format;
    // Part of the cache key: the same colours pack differently when index 0 is transparent.
    bool keyed = false;
    uint32_t size = 0;  // 0: nothing packed yet
    // A copy of the source colours, so a palette changed in place is noticed by content and not
    // mistaken for the cached one.
    std::array<uint8_t, 256 * 3> rgb{};
    std::array<uint32_t, 256> packed{};
};
// PackRgb is an OR of three independent terms, so one table entry per channel, ORed together,
// gives the same value. The alpha mask is not included and is added by the converters.
struct PackedChannels {
    AwPixelFormat format;  // invalid: nothing packed yet
    std::array<uint32_t, 256> red{}, green{}, blue{};
};

// A single instance serves every load. ResetImageLoader replaces its whole content, so a field
// added here is reset too unless it is carried over there as `live` is.
struct LoaderState {
    // Sticky within a load: medium errors do not overwrite one already set, and the steps stop
    // once it is nonzero.
    int32_t lastError = 0;
    int32_t live = 0;
    AwPixelFormat surfaceFormat;
    AwPixelFormat textureFormat;
    // Picked from the two formats above by ChooseTargetFormat; the row converters read it from
    // here rather than take it as an argument.
    AwPixelFormat current;
    bool deviceSet = false;
    AwDeviceRules rules;
    std::vector<MagicNode> trie;
    bool builtInsRegistered = false;
    PackedPalette packedPalette;
    PackedChannels packedChannels;
};

// Declared early because State() runs it while setting up the instance.
void SetDefaults(LoaderState& s);

// The second static makes the defaults run once, on first use. SetDefaults gets the state as an
// argument because calling State() again during this initialisation would re-enter it.
LoaderState& State() {
    static LoaderState state;
    static const bool initialised = (SetDefaults(state), true);
    (void)initialised;
    return state;
}

// Largest image the loader accepts: keeps every row and surface size well inside 32 bits.
constexpr uint64_t kMaxImageBytes = 1ull << 28;

// Folds the medium's flag bits into one loader error. The first error wins, and running out of
// data ranks above a failed open or stream. A null medium is accepted because a reload has none.
void MapMediumErrors(ByteMedium* medium) {
    LoaderState& s = State();
    if (s.lastError || !medium) return;
    const int32_t bits = medium->errorFlags;
    if (bits & (kMediumOutOfRange | kMediumShort)) s.lastError = kAwDataEnded;
    else if (bits & (0x04 | kMediumCloseFailed)) s.lastError = kAwOpenFailed;
    else if (bits & (kMediumUnsupported | kMediumIoFailed)) s.lastError = kAwStreamFailed;
}

// Finds where a channel sits and how many low bits an 8-bit value loses to fit. For 0x07E0 five
// zero bits give shift 5, six bits remain, so loss is 2. An empty mask leaves loss 8, which shifts
// any byte down to 0.
void MaskShiftLoss(uint32_t mask, int32_t& shift, int32_t& loss) {
    shift = 0;
    loss = 8;
    if (!mask) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    int32_t bits = 0;
    while (mask) {
        mask >>= 1;
        ++bits;
    }
    loss = 8 - bits;
    // A channel wider than 8 bits would give a negative loss, and shifting by a negative count is
    // undefined.
    if (loss < 0) loss = 0;
}

// Merges the flags an image was loaded with and those of the present request. Keeping flags takes
// the stored set except bits 0x300; keeping transparency takes just that bit, so stored 0x001 with
// option 0x002 gives 0x003. In a first load both inputs are equal and the result is the request's
// flags; the merge matters on a reload.
uint32_t EffectiveFlags(uint32_t stored, uint32_t option) {
    if (option & kAwKeepFlags) return (stored & ~0x300u) | (option & 0x300u);
    if (option & kAwKeepTransparency) return (option & ~kAwTransparent) | (stored & kAwTransparent);
    return option;
}

// Must run before buffers are sized and rows converted, since both use `current`. It follows the
// header read in a load, so a loader's WantsTransparency can answer from what the header said.
void ChooseTargetFormat(AwImageLoader* loader, const AwLoadRequest& request) {
    LoaderState& s = State();
    s.current = AwPixelFormat{};
    const uint32_t flags = EffectiveFlags(loader->flags, request.flags);
    loader->transparent = loader->WantsTransparency(flags & kAwTransparent);
    s.current = (!request.texture && !(flags & kAwAsTexture)) ? s.surfaceFormat : s.textureFormat;
}

// A request made a texture by kAwAsTexture alone passes here without a device;
// AwApplyTextureSizeRules then reports it as not ready.
bool Ready(const AwLoadRequest& request) {
    const LoaderState& s = State();
    return s.current.Valid() && (s.deviceSet || !request.texture);
}

// 8 bits give 256, 4 bits give 16. Zero means no limit, and SelectPaletteSize skips its check for
// it.
uint32_t MaxColoursOfCurrent() {
    const AwPixelFormat& f = State().current;
    return f.Palettised() ? 1u << f.bitsPerPixel : 0;
}

// Serves already decoded rows to BuildSurfaces, so the two loading hooks have nothing to do.
// GetRow relies on rowBlock holding all rows, which is why a handle is made after a load that kept
// them.
class AwKeptImage : public AwRestoreHandle {
public:
    const uint8_t* GetPalette() override { return palette.empty() ? nullptr : palette.data(); }
    const uint8_t* GetRow(uint32_t index) override { return rowBlock.data() + index * RowBytes(); }
    void LoadNextRow(uint8_t*) override {}
    void LoadHeaderInfo(ByteMedium*) override {}
};

// Shared by first loads and reloads. It checks the image, settles the padded size, finds memory
// for the rows, then converts row by row. On false, lastError is set and `out` may be partly
// filled.
bool BuildSurfaces(AwImageLoader* loader, ByteMedium* medium, const AwLoadRequest& request, AwPixels& out) {
    LoaderState& s = State();
    const AwPixelFormat& f = s.current;
    const uint32_t flags = EffectiveFlags(loader->flags, request.flags);
    // An image without a palette is refused for a palettised target, as ConvertRow has no way to
    // turn RGB into indices. The error takes effect at the check further down.
    if (f.Palettised() && (loader->paletteSize == 0 || loader->paletteSize > (1u << f.bitsPerPixel)))
        s.lastError = kAwPaletteTooBig;
    if (loader->width == 0 || loader->height == 0) {
        s.lastError = kAwInvalidData;
        return false;
    }
    if (s.lastError) return false;
    // Reports the image's own size, before padding or texture rules enlarge it.
    if (request.imageWidthOut) *request.imageWidthOut = loader->width;
    if (request.imageHeightOut) *request.imageHeightOut = loader->height;

    uint32_t width = 0, height = 0;
    if (request.texture || (flags & kAwAsTexture)) {
        const int32_t rule = AwApplyTextureSizeRules(&width, &height, loader->width, loader->height);
        if (rule) {
            s.lastError = rule;
            return false;
        }
    } else {
        // Rounds up to a multiple of 4, so 5 becomes 8. The sum is done in 64 bits; a size that
        // rounds to 2^32 becomes 0 in the cast and is refused below.
        width = static_cast<uint32_t>((static_cast<uint64_t>(loader->width) + 3) & ~3ull);
        height = static_cast<uint32_t>((static_cast<uint64_t>(loader->height) + 3) & ~3ull);
    }
    // Rounded up to whole bytes: 12 pixels of 1 bit take (12 + 7) / 8 = 2.
    const uint64_t pitch = (static_cast<uint64_t>(width) * static_cast<uint64_t>(f.bitsPerPixel) + 7) / 8;
    if (width == 0 || height == 0 || pitch * height > kMaxImageBytes) {
        s.lastError = kAwInvalidData;
        return false;
    }
    out = AwPixels{};
    out.width = width;
    out.height = height;
    out.pitch = static_cast<uint32_t>(pitch);
    out.format = f;
    uint64_t stride = pitch;
    // The layout fields are filled in first because the callback reads them. When it supplies
    // memory, `out.bytes` stays empty and `stride` may differ from `out.pitch`.
    uint8_t* rows = request.rows ? request.rows(out, stride) : nullptr;
    if (!rows) {
        // The callback may have changed the stride before returning null, so it goes back to the
        // record's own pitch.
        stride = pitch;
        platform::AssignZeroed(out.bytes, static_cast<size_t>(pitch * height));
        rows = out.bytes.data();
    }

    const uint8_t* palette = loader->paletteSize ? loader->GetPalette() : nullptr;
    if (s.lastError) return false;
    const bool bottomUp = loader->RowsAreBottomUp();
    for (uint32_t n = 0; n < loader->height; ++n) {
        // Rows are read in the order the medium stores them but placed by their position from the
        // top: a bottom-up image of 3 rows fills 2, 1, 0.
        const uint32_t index = bottomUp ? loader->height - 1 - n : n;
        // The loader's row memory is filled in place by LoadNextRow, hence the cast. With a single
        // row buffer this is the same memory each time, so a row is converted before the next is
        // loaded.
        uint8_t* row = const_cast<uint8_t*>(loader->GetRow(index));
        if (!row) {
            if (!s.lastError) s.lastError = kAwDataEnded;
            return false;
        }
        loader->LoadNextRow(row);
        // Checked per row so that a medium that ran out stops the load before the incomplete row
        // is converted.
        MapMediumErrors(medium);
        if (s.lastError) return false;
        uint8_t* destination = rows + static_cast<size_t>(index) * stride;
        const AwSpan span{row, 0, loader->width, palette};
        loader->ConvertRow(destination, width, span);
        // Repeats the image's last line once into the first padding row. Testing the index, not
        // the loop count, makes this work for bottom-up images, where that line comes first.
        // Further padding rows are not written.
        if (index == loader->height - 1 && height > loader->height)
            loader->ConvertRow(destination + stride, width, span);
        if (s.lastError) return false;
    }
    if (f.Palettised() && palette)
        out.palette.assign(palette, palette + static_cast<size_t>(loader->paletteSize) * 3);
    // With an alpha format the transparent pixels are already marked by their missing alpha bits,
    // so a colour key is added there only on request.
    if (loader->transparent && (!f.HasAlpha() || (flags & kAwKeyWithAlpha))) {
        out.hasColourKey = true;
        // The base loader answers 0, the value the keyed converters store for transparent pixels.
        out.colourKey = loader->GetTransparentColour();
    }
    return true;
}

}  // namespace

int32_t AwLastError() {
    return State().lastError;
}
void AwSetLastError(int32_t error) {
    State().lastError = error;
}

AwRefCounted::AwRefCounted() {
    ++State().live;
}
AwRefCounted::~AwRefCounted() {
    --State().live;
}
int32_t AwLiveObjects() {
    return State().live;
}

// Returns 0 on success and 2 on refusal. The description's size says which fields may be read:
// palettised needs more than 4, RGB more than 24, and RGB with alpha more than 28.
int32_t AwConvertPixelFormat(AwPixelFormat* out, const AwFormatDescription* d) {
    if (!out) return 2;
    // The valid bit goes first, so a refused description leaves the format unusable instead of
    // leaving the previous one in force.
    out->flags &= ~4;
    if (!d || d->size <= 4) return 2;
    AwPixelFormat f;
    if (d->palettised) {
        if (d->alphaPixels) return 2;
        if (d->bitsPerPixel != 1 && d->bitsPerPixel != 2 && d->bitsPerPixel != 4 && d->bitsPerPixel != 8) return 2;
        f.flags = 1;
    } else {
        if (d->size <= 24) return 2;
        const int32_t b = d->bitsPerPixel;
        if (b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return 2;
        // Alpha pixels without a mask are refused, since opaque pixels are marked by ORing that
        // mask in.
        if (d->alphaPixels && (!d->alphaMask || d->size <= 28)) return 2;
        MaskShiftLoss(d->redMask, f.redShift, f.redLoss);
        MaskShiftLoss(d->greenMask, f.greenShift, f.greenLoss);
        MaskShiftLoss(d->blueMask, f.blueShift, f.blueLoss);
        if (d->alphaPixels) {
            f.flags |= 2;
            // Kept as a mask without shift or loss: the converters here set all of its bits or
            // none.
            f.alphaMask = d->alphaMask;
        }
    }
    f.bitsPerPixel = d->bitsPerPixel;
    f.flags |= 4;
    *out = f;
    return 0;
}

// The size stays at its default of 32, enough for every field to be read, and a nonzero alpha mask
// is what switches alpha on. Depth and masks are checked later, by AwConvertPixelFormat.
AwFormatDescription AwRgbDescription(int32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    AwFormatDescription d;
    d.bitsPerPixel = bits;
    d.redMask = red;
    d.greenMask = green;
    d.blueMask = blue;
    d.alphaMask = alpha;
    d.alphaPixels = alpha != 0;
    return d;
}

AwFormatDescription AwPalettisedDescription(int32_t bits) {
    AwFormatDescription d;
    d.palettised = true;
    d.bitsPerPixel = bits;
    return d;
}

// Keeps an opaque colour from being stored as the transparent 0 by raising the channel nearest its
// first nonzero step. In 5-6-5, (1, 2, 3) packs to 0; the distances are 7, 2 and 5, so green is
// raised and the result is 0x20. Ties go to blue, then red.
uint32_t PackRgbNonZero(const AwPixelFormat& f, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t packed = PackRgb(f, r, g, b);
    if (packed) return packed;
    const int32_t dr = (1 << f.redLoss) - r;
    const int32_t dg = (1 << f.greenLoss) - g;
    const int32_t db = (1 << f.blueLoss) - b;
    if (db <= dr && db <= dg) return 1u << f.blueShift;
    if (dr <= dg) return 1u << f.redShift;
    return 1u << f.greenShift;
}

// Reads the record's own bytes, so it needs a record that was not decoded into callback memory,
// and x and y must be in range. Multi-byte pixels are read low byte first, as StorePixel writes
// them.
uint32_t AwPixels::PixelAt(uint32_t x, uint32_t y) const {
    const uint8_t* row = bytes.data() + static_cast<size_t>(y) * pitch;
    switch (format.bitsPerPixel) {
    case 1:
    case 2:
    case 4: {
        const uint32_t bits = static_cast<uint32_t>(format.bitsPerPixel);
        const uint32_t bit = x * bits;
        // Pixels below a byte fill it from the low bits up: at 2 bits, x = 5 starts at bit 10,
        // which is byte 1, shift 2.
        return (row[bit / 8] >> (bit % 8)) & ((1u << bits) - 1);
    }
    case 8: return row[x];
    case 16: return static_cast<uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
    case 24: return static_cast<uint32_t>(row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16));
    default: {
        uint32_t v = 0;
        // Starts at the highest byte so that byte 0 ends up lowest.
        for (int i = 3; i >= 0; --i) v = (v << 8) | row[x * 4 + static_cast<uint32_t>(i)];
        return v;
    }
    }
}

// Writes bytes one by one, so the layout is low byte first on any host and the row needs no
// alignment. Value bits beyond the depth are dropped.
void StorePixel(const AwPixelFormat& f, uint8_t* row, uint32_t x, uint32_t value) {
    switch (f.bitsPerPixel) {
    case 1:
    case 2:
    case 4: {
        const uint32_t bits = static_cast<uint32_t>(f.bitsPerPixel);
        const uint32_t bit = x * bits;
        // Protects the neighbours sharing the byte. At 4 bits, x = 3 starts at bit 12, so the mask
        // is 0xF0 in byte 1.
        const uint32_t mask = ((1u << bits) - 1) << (bit % 8);
        row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << (bit % 8)) & mask));
        break;
    }
    case 8: row[x] = static_cast<uint8_t>(value); break;
    case 16:
        row[x * 2] = static_cast<uint8_t>(value);
        row[x * 2 + 1] = static_cast<uint8_t>(value >> 8);
        break;
    case 24:
        for (uint32_t i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<uint8_t>(value >> (8 * i));
        break;
    default:
        for (uint32_t i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
        break;
    }
}

// With null `values` the indices themselves are stored, otherwise the value looked up for each. If
// the destination is wider, the last pixel is repeated once: 5 pixels into a width of 8 write
// columns 0 to 5 and leave 6 and 7 alone.
void ConvertIndexRow(const AwPixelFormat& f, uint8_t* destination, uint32_t destinationWidth,
                     const uint32_t* values, const uint8_t* indices, uint32_t count) {
    for (uint32_t x = 0; x < count; ++x) StorePixel(f, destination, x, values ? values[x] : indices[x]);
    // The test for a nonzero count also keeps `count - 1` from wrapping.
    if (count && count < destinationWidth)
        StorePixel(f, destination, count, values ? values[count - 1] : indices[count - 1]);
}

namespace {

// Stores a pixel of Bytes bytes (0: any depth through StorePixel).
template <int Bytes>
inline void Put(const AwPixelFormat& f, uint8_t* row, uint32_t x, uint32_t v) {
    // The depth is settled at compile time, so the common depths cost no switch per pixel.
    if constexpr (Bytes == 2) {
        row[x * 2] = static_cast<uint8_t>(v);
        row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
    } else if constexpr (Bytes == 4) {
        row[x * 4] = static_cast<uint8_t>(v);
        row[x * 4 + 1] = static_cast<uint8_t>(v >> 8);
        row[x * 4 + 2] = static_cast<uint8_t>(v >> 16);
        row[x * 4 + 3] = static_cast<uint8_t>(v >> 24);
    } else if constexpr (Bytes == 1) {
        row[x] = static_cast<uint8_t>(v);
    } else {
        StorePixel(f, row, x, v);
    }
}

// Returns the shared one-entry cache, refilled when format, keying, size or colours differ. The
// reference shows new content after such a refill, so use it before packing another palette.
const PackedPalette& PackPalette(const AwPixelFormat& f, const uint8_t* palette, uint32_t size, bool keyed) {
    PackedPalette& p = State().packedPalette;
    // Indices are bytes, so entries past 256 are never used.
    size = std::min(size, 256u);
    const size_t bytes = static_cast<size_t>(size) * 3;
    // Size is compared before the bytes so that both sides of the memcmp cover the same entries.
    if (p.size == size && p.keyed == keyed && p.format == f && std::memcmp(p.rgb.data(), palette, bytes) == 0)
        return p;
    p.format = f;
    p.keyed = keyed;
    p.size = size;
    std::memcpy(p.rgb.data(), palette, bytes);
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t* rgb = palette + i * 3;
        // Index 0 becomes a plain 0 without alpha, and other entries are kept off 0 so they cannot
        // be taken for it. Black at index 3 in 5-6-5 is stored as 0x20.
        if (keyed) p.packed[i] = i == 0 ? 0 : PackRgbNonZero(f, rgb[0], rgb[1], rgb[2]) | f.alphaMask;
        else p.packed[i] = PackRgb(f, rgb[0], rgb[1], rgb[2]) | f.alphaMask;
    }
    return p;
}

// Rebuilds the tables when the format changes. The validity test stops never-filled tables from
// matching an equally empty format.
const PackedChannels& PackChannels(const AwPixelFormat& f) {
    PackedChannels& c = State().packedChannels;
    if (c.format.Valid() && c.format == f) return c;
    c.format = f;
    for (uint32_t v = 0; v < 256; ++v) {
        const auto byte = static_cast<uint8_t>(v);
        // With the other channels at 0, the result is this channel's share: in 5-6-5, red 255
        // gives 31 << 11 = 0xF800.
        c.red[v] = PackRgb(f, byte, 0, 0);
        c.green[v] = PackRgb(f, 0, byte, 0);
        c.blue[v] = PackRgb(f, 0, 0, byte);
    }
    return c;
}

template <int Bytes>
void ConvertPaletteSpan(const AwPixelFormat& f, uint8_t* destination, uint32_t destinationWidth, const uint8_t* source,
                        uint32_t count, const uint32_t* packed) {
    // On a little-endian host a whole stored pixel has the byte order Put would write, so both
    // paths give the same row. memcpy is used because the destination may not be aligned for the
    // pixel type.
    if constexpr ((Bytes == 2 || Bytes == 4) && std::endian::native == std::endian::little) {
        using Pixel = std::conditional_t<Bytes == 2, uint16_t, uint32_t>;
        for (uint32_t x = 0; x < count; ++x) {
            const auto value = static_cast<Pixel>(packed[source[x]]);
            std::memcpy(destination + x * Bytes, &value, Bytes);
        }
        if (count && count < destinationWidth) {
            const auto value = static_cast<Pixel>(packed[source[count - 1]]);
            std::memcpy(destination + count * Bytes, &value, Bytes);
        }
        return;
    }
    for (uint32_t x = 0; x < count; ++x) Put<Bytes>(f, destination, x, packed[source[x]]);
    if (count && count < destinationWidth) Put<Bytes>(f, destination, count, packed[source[count - 1]]);
}

// Source pixels are three bytes each. The keyed form takes the slower path, since it must examine
// each colour before storing it.
template <int Bytes, bool Keyed>
void ConvertRgbSpan(const AwPixelFormat& f, uint8_t* destination, uint32_t destinationWidth, const uint8_t* source,
                    uint32_t count, const PackedChannels& c) {
    if constexpr (!Keyed && (Bytes == 2 || Bytes == 4) && std::endian::native == std::endian::little) {
        // Whole pixels stored at once, the tables and mask held apart from the row the stores may alias.
        using Pixel = std::conditional_t<Bytes == 2, uint16_t, uint32_t>;
        const uint32_t* red = c.red.data();
        const uint32_t* green = c.green.data();
        const uint32_t* blue = c.blue.data();
        const uint32_t alpha = f.alphaMask;
        // Declared outside the loop so the last pixel is still at hand for the padding column.
        Pixel value = 0;
        for (uint32_t x = 0; x < count; ++x) {
            const uint8_t* rgb = source + x * 3;
            value = static_cast<Pixel>(red[rgb[0]] | green[rgb[1]] | blue[rgb[2]] | alpha);
            std::memcpy(destination + x * Bytes, &value, Bytes);
        }
        if (count && count < destinationWidth) std::memcpy(destination + count * Bytes, &value, Bytes);
        return;
    }
    uint32_t last = 0;
    for (uint32_t x = 0; x < count; ++x) {
        const uint8_t* rgb = source + x * 3;
        const uint32_t packed = c.red[rgb[0]] | c.green[rgb[1]] | c.blue[rgb[2]];
        if constexpr (Keyed) {
            // Transparency is decided on the source bytes, not the packed value, because dark
            // colours such as (0, 0, 1) also pack to 0 in 5-6-5 and must stay opaque.
            if ((rgb[0] | rgb[1] | rgb[2]) == 0) last = 0;
            else last = (packed ? packed : PackRgbNonZero(f, rgb[0], rgb[1], rgb[2])) | f.alphaMask;
        } else {
            last = packed | f.alphaMask;
        }
        Put<Bytes>(f, destination, x, last);
    }
    if (count && count < destinationWidth) Put<Bytes>(f, destination, count, last);
}

// Picks the depth once per row. Depths of 24 bits and below 8 take the general form through
// StorePixel.
void ConvertPalette(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                    const uint8_t* palette, uint32_t paletteSize, bool keyed) {
    const AwPixelFormat& f = State().current;
    const uint32_t* packed = PackPalette(f, palette, paletteSize, keyed).packed.data();
    switch (f.bitsPerPixel) {
    case 8: ConvertPaletteSpan<1>(f, destination, destinationWidth, source, count, packed); break;
    case 16: ConvertPaletteSpan<2>(f, destination, destinationWidth, source, count, packed); break;
    case 32: ConvertPaletteSpan<4>(f, destination, destinationWidth, source, count, packed); break;
    default: ConvertPaletteSpan<0>(f, destination, destinationWidth, source, count, packed); break;
    }
}

// As ConvertPalette does, but with per-channel tables, since a full table of RGB colours would be
// far too large.
template <bool Keyed>
void ConvertRgb(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count) {
    const AwPixelFormat& f = State().current;
    const PackedChannels& c = PackChannels(f);
    switch (f.bitsPerPixel) {
    case 8: ConvertRgbSpan<1, Keyed>(f, destination, destinationWidth, source, count, c); break;
    case 16: ConvertRgbSpan<2, Keyed>(f, destination, destinationWidth, source, count, c); break;
    case 32: ConvertRgbSpan<4, Keyed>(f, destination, destinationWidth, source, count, c); break;
    default: ConvertRgbSpan<0, Keyed>(f, destination, destinationWidth, source, count, c); break;
    }
}

}  // namespace

void ConvertPaletteRow(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                       const uint8_t* palette, uint32_t paletteSize) {
    ConvertPalette(destination, destinationWidth, source, count, palette, paletteSize, false);
}

void ConvertPaletteRowKeyed(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                            const uint8_t* palette, uint32_t paletteSize) {
    ConvertPalette(destination, destinationWidth, source, count, palette, paletteSize, true);
}

// The unnamed palette argument is ignored; the colours are in the source itself.
void ConvertRgbRow(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                   const uint8_t*) {
    ConvertRgb<false>(destination, destinationWidth, source, count);
}

void ConvertRgbRowKeyed(uint8_t* destination, uint32_t destinationWidth, const uint8_t* source, uint32_t count,
                        const uint8_t*) {
    ConvertRgb<true>(destination, destinationWidth, source, count);
}

// Called on a reload, where the target may have fewer colours than at the first load. It records
// an error and leaves the palette alone; a limit of 0 means none applies.
void AwImageLoader::SelectPaletteSize(uint32_t maxColours) {
    if (maxColours && (paletteSize == 0 || paletteSize > maxColours)) AwSetLastError(kAwPaletteTooBig);
}

// With all rows kept, the index picks one. Otherwise every index gets the same buffer, which holds
// just the latest row.
const uint8_t* AwImageLoader::GetRow(uint32_t index) {
    if (!rowBlock.empty()) return rowBlock.data() + index * RowBytes();
    return rowBuffer.data();
}

void AwImageLoader::ConvertRow(uint8_t* destination, uint32_t destinationWidth, const AwSpan& span) {
    const AwPixelFormat& f = State().current;
    // A column is one byte with a palette and three without, matching RowBytes.
    const uint8_t* src = span.row + static_cast<size_t>(span.first) * (paletteSize ? 1 : 3);
    if (span.count == 0) return;
    if (paletteSize) {
        // An index past the palette has no colour: the image is refused rather than read past the map.
        // (The largest index of the row, found without a branch a pixel.)
        uint8_t largest = 0;
        for (uint32_t x = 0; x < span.count; ++x) largest = std::max(largest, src[x]);
        // A palette of 256 or more entries passes for any byte. The check comes before the
        // palettised branch, so copied indices are also known to have a colour.
        if (largest >= paletteSize) {
            AwSetLastError(kAwInvalidData);
            return;
        }
        // A palettised target takes the indices unchanged, even for a transparent image; the
        // palette itself is copied by BuildSurfaces.
        if (f.Palettised()) {
            ConvertIndexRow(f, destination, destinationWidth, nullptr, src, span.count);
            return;
        }
    }
    if (paletteSize && transparent)
        ConvertPaletteRowKeyed(destination, destinationWidth, src, span.count, span.palette, paletteSize);
    else if (paletteSize) ConvertPaletteRow(destination, destinationWidth, src, span.count, span.palette, paletteSize);
    else if (transparent) ConvertRgbRowKeyed(destination, destinationWidth, src, span.count, nullptr);
    else ConvertRgbRow(destination, destinationWidth, src, span.count, nullptr);
}

// Needs final width, height and paletteSize from the header, as they decide the row length. The
// colour limit is not used here; BuildSurfaces checks it.
void AwImageLoader::AllocateBuffers(bool keepAllRows, uint32_t) {
    // Rows hold byte indices, so no image uses more than 256 entries; a larger palette size is refused
    // later by the conversion, and is not allocated here.
    if (paletteSize) palette.assign(static_cast<size_t>(std::min(paletteSize, 256u)) * 3, 0);
    const uint64_t rowBytes = RowBytes();
    // The second test covers a product that wrapped past 64 bits: with a row within the limit and
    // a 32-bit height, no wrap can happen.
    if (rowBytes * height > kMaxImageBytes || rowBytes > kMaxImageBytes) {
        AwSetLastError(kAwInvalidData);
        return;
    }
    if (keepAllRows) rowBlock.assign(static_cast<size_t>(rowBytes * height), 0);
    else rowBuffer.assign(static_cast<size_t>(rowBytes), 0);
}

// Moves the palette and rows out by swapping, without a copy, which leaves the loader empty and
// unable to serve them again. The handle starts with one reference, which the caller gives back
// through AwReleaseRestoreHandle.
AwRestoreHandle* AwImageLoader::CreateRestoreHandle() {
    auto* kept = new AwKeptImage;
    kept->width = width;
    kept->height = height;
    kept->paletteSize = paletteSize;
    kept->flags = flags;
    kept->transparent = transparent;
    kept->palette.swap(palette);
    kept->rowBlock.swap(rowBlock);
    return kept;
}

const AwPixelFormat& AwCurrentFormat() {
    return State().current;
}

// A refused description returns 2 and leaves the stored format invalid, so loads that target it
// report kAwNotReady until a good one is set.
int32_t AwSetSurfaceFormat(const AwFormatDescription& description) {
    return AwConvertPixelFormat(&State().surfaceFormat, &description);
}

int32_t AwSetTextureFormat(const AwFormatDescription& description) {
    return AwConvertPixelFormat(&State().textureFormat, &description);
}

// The rules are copied, so the pointer need not outlive the call. After null, texture loads fail
// with kAwNotReady.
int32_t AwSetD3DDevice(const AwDeviceRules* rules) {
    LoaderState& s = State();
    s.deviceSet = false;
    if (!rules) return 2;
    s.rules = *rules;
    s.deviceSet = true;
    return 0;
}

// Applies minimum, power of two, square and multiple of 4 in that order, then tests the maximum on
// the result. With the power of two and square rules, 100 by 60 becomes 128 by 64, then 128 by
// 128. The sizes are written even when the answer is kAwTextureTooLarge.
int32_t AwApplyTextureSizeRules(uint32_t* outWidth, uint32_t* outHeight, uint32_t width, uint32_t height) {
    const LoaderState& s = State();
    if (!s.deviceSet) return kAwNotReady;
    uint64_t w = width < s.rules.minWidth ? s.rules.minWidth : width;
    uint64_t h = height < s.rules.minHeight ? s.rules.minHeight : height;
    // 64-bit values let the doubling reach 2^32 and stop for any 32-bit size.
    if (s.rules.powerOfTwo) {
        uint64_t pw = 1, ph = 1;
        while (pw < w) pw <<= 1;
        while (ph < h) ph <<= 1;
        w = pw;
        h = ph;
    }
    if (s.rules.squareOnly) w = h = w > h ? w : h;
    w = (w + 3) & ~3ull;
    h = (h + 3) & ~3ull;
    const bool tooLarge = (s.rules.maxWidth && w > s.rules.maxWidth) || (s.rules.maxHeight && h > s.rules.maxHeight) ||
                          w > 0xFFFFFFFFull || h > 0xFFFFFFFFull;
    *outWidth = static_cast<uint32_t>(w);
    *outHeight = static_cast<uint32_t>(h);
    return tooLarge ? kAwTextureTooLarge : 0;
}

// Runs the whole sequence. The loader stays the caller's to release. A failure in the header or
// the format choice returns before `out` is touched and without calling OnLoadDone.
bool AwLoadImage(AwImageLoader* loader, ByteMedium* medium, const AwLoadRequest& request, AwPixels& out,
                 AwRestoreHandle** restoreOut) {
    LoaderState& s = State();
    loader->flags = request.flags;
    // Cleared before the header is read, because later steps treat any nonzero value as their own
    // failure.
    s.lastError = 0;
    loader->LoadHeaderInfo(medium);
    MapMediumErrors(medium);
    if (s.lastError) return false;
    ChooseTargetFormat(loader, request);
    if (!Ready(request)) {
        s.lastError = kAwNotReady;
        return false;
    }
    // Keeping a restore handle means keeping all rows; otherwise one row's memory is enough.
    loader->AllocateBuffers(request.keepRestoreHandle, MaxColoursOfCurrent());
    MapMediumErrors(medium);
    bool ok = !s.lastError && BuildSurfaces(loader, medium, request, out);
    // A medium error that shows up after the last row still fails the load.
    MapMediumErrors(medium);
    if (s.lastError) ok = false;
    // A failed load gives an empty record, not a half-decoded image.
    if (!ok) out = AwPixels{};
    loader->OnLoadDone(ok);
    // Comes after OnLoadDone because it takes the loader's rows and palette away.
    if (ok && request.keepRestoreHandle && restoreOut) *restoreOut = loader->CreateRestoreHandle();
    return ok;
}

// Converts the kept rows again, to whatever format and size rules hold now. The handle keeps its
// rows, so this can be repeated.
bool AwReloadFromRestoreHandle(AwRestoreHandle* handle, const AwLoadRequest& request, AwPixels& out) {
    LoaderState& s = State();
    if (!handle) {
        s.lastError = kAwBadOptions;
        return false;
    }
    // The handle still has the flags of the first load, which kAwKeepFlags and kAwKeepTransparency
    // draw on.
    ChooseTargetFormat(handle, request);
    if (!Ready(request)) {
        s.lastError = kAwNotReady;
        return false;
    }
    // An old error would otherwise make BuildSurfaces stop at once.
    s.lastError = 0;
    handle->SelectPaletteSize(MaxColoursOfCurrent());
    const bool ok = !s.lastError && BuildSurfaces(handle, nullptr, request, out);
    handle->OnRestoreDone(ok);
    return ok;
}

// Drops one reference; the handle and its rows go when the last one is released.
int32_t AwReleaseRestoreHandle(AwRestoreHandle* handle) {
    if (!handle) return 2;
    handle->Release();
    return 0;
}

// Walks the prefix from the root, adding missing nodes, and puts the factory on the last.
// Registering a prefix again replaces its factory. An empty or null prefix lands on the root and
// so matches any medium. The text ends at its first zero byte, so a prefix cannot contain one.
void AwRegisterLoaderMagic(const char* magic, LoaderFactory factory) {
    LoaderState& s = State();
    if (s.trie.empty()) s.trie.emplace_back();
    size_t node = 0;
    for (const char* c = magic; c && *c; ++c) {
        const auto byte = static_cast<uint8_t>(*c);
        if (!s.trie[node].children[byte]) {
            // The new node's index is the present size, stored before the node is added. Nodes are
            // addressed by index because growing the vector may move them.
            s.trie[node].children[byte] = static_cast<int32_t>(s.trie.size());
            s.trie.emplace_back();
        }
        node = static_cast<size_t>(s.trie[node].children[byte]);
    }
    s.trie[node].factory = factory;
}

// Follows the medium's bytes down the tree and keeps the factory of the longest prefix met. With
// AB and ABC registered, the bytes ABD read three bytes, find no child for D and settle on AB.
AwImageLoader* AwCreateLoaderFor(ByteMedium* medium) {
    LoaderState& s = State();
    if (!s.builtInsRegistered) {
        s.builtInsRegistered = true;
        RegisterBmpLoader();
        RegisterPnmLoaders();
        RegisterIlbmLoaders();
    }
    // The root must exist before the walk, even if nothing was registered.
    if (s.trie.empty()) s.trie.emplace_back();
    size_t node = 0;
    LoaderFactory factory = nullptr;
    int32_t read = 0;
    for (;;) {
        if (s.trie[node].factory) factory = s.trie[node].factory;
        // Asking first keeps a short medium from raising an out-of-data error just by being
        // identified.
        if (medium->GetRemainingSize() == 0) break;
        const uint8_t byte = medium->ReadByte();
        ++read;
        if (medium->errorFlags) break;
        const int32_t child = s.trie[node].children[byte];
        if (!child) break;
        node = static_cast<size_t>(child);
    }
    // Goes back over the bytes read, including the one that did not match, so the loader starts at
    // the header.
    medium->Skip(-read);
    if (!factory) {
        s.lastError = kAwUnsupported;
        return nullptr;
    }
    return factory();
}

namespace {
// Until the display hands over its own, loads convert to the 16-bit 5-6-5 format of the default mode.
void SetDefaults(LoaderState& s) {
    const AwFormatDescription rgb565 = AwRgbDescription(16, 0xF800, 0x07E0, 0x001F);
    AwConvertPixelFormat(&s.surfaceFormat, &rgb565);
    AwConvertPixelFormat(&s.textureFormat, &rgb565);
    // A device without limits is assumed, so texture loads work at once with sizes rounded to
    // multiples of 4.
    s.deviceSet = true;
    s.rules = AwDeviceRules{};
}
}  // namespace

// Restores the starting state, 5-6-5 defaults included, and drops the packed tables. The registry
// is emptied along with its flag, so the built-in readers register again at the next lookup;
// others must be registered anew.
void ResetImageLoader() {
    LoaderState& s = State();
    const int32_t live = s.live;
    s = LoaderState{};
    // Carried over because existing objects still count themselves down when destroyed.
    s.live = live;
    SetDefaults(s);
}

}  // namespace kov::render
