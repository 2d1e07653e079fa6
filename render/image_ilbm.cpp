// IFF ILBM palette images (interleaved bitplanes, plain or ByteRun1), read through the IFF library. One file
// may hold several versions of a picture with colour maps of different sizes; the best fit for the target
// is used. The loader is its own restore handle: it keeps the parsed file and decodes again on a reload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/image_formats.h"
#include "render/image_iff.h"
#include "render/image_loader.h"

namespace kov::render {

namespace {

constexpr uint32_t kIlbm = IffId("ILBM");

// The reads follow the chunk's byte order and take 20 bytes together, so none may be moved or
// dropped, even for a field that is not used later. A shorter chunk sets the archive's error and
// fails the whole file; extra bytes are skipped when the block closes.
class IlbmBmhd : public IffChunk {
public:
    void Serialise(IffArchive& a) override {
        width = a.TransferU16();
        height = a.TransferU16();
        x = a.TransferS16();
        y = a.TransferS16();
        planes = a.TransferU8();
        masking = a.TransferU8();
        compression = a.TransferU8();
        pad = a.TransferU8();
        transparentColour = a.TransferU16();
        xAspect = a.TransferU8();
        yAspect = a.TransferU8();
        pageWidth = a.TransferS16();
        pageHeight = a.TransferS16();
    }
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    uint8_t planes = 0, masking = 0, compression = 0, pad = 0;
    uint16_t transparentColour = 0;
    uint8_t xAspect = 0, yAspect = 0;
    int16_t pageWidth = 0, pageHeight = 0;
};

class IlbmCmap : public IffChunk {
public:
    void Serialise(IffArchive& a) override {
        // One or two bytes after the last full triple are left for the closing of the block to
        // skip: 98 bytes give 32 colours and 2 left over.
        const int64_t count = a.GetRemaining() / 3;
        colours.assign(static_cast<size_t>(count) * 3, 0);
        for (int64_t i = 0; i < count; ++i) a.TransferColour(&colours[static_cast<size_t>(i) * 3]);
    }
    uint32_t Count() const { return static_cast<uint32_t>(colours.size() / 3); }
    std::vector<uint8_t> colours;
};

class IlbmBody : public IffChunk {
public:
    void Serialise(IffArchive& a) override {
        data.assign(static_cast<size_t>(a.GetRemaining()), 0);
        a.TransferBlock(data.data(), static_cast<int64_t>(data.size()));
    }
    // Starts decoding from the first row; false when there is nothing to decode.
    bool Begin() {
        values.clear();
        auto* header = static_cast<IlbmBmhd*>(GetProperty(this, IffId("BMHD")));
        if (data.empty() || !header) return false;
        width = header->width;
        compression = header->compression;
        planes = header->planes;
        position = 0;
        values.assign(width, 0);
        return true;
    }
    // Assigning a new vector gives the memory back, where clear() would keep it. The size of 0
    // also makes NextRow return null until the next Begin.
    void End() { values = std::vector<uint32_t>(); }
    // The next row of pixel values, or null when the chunk ends before it.
    const uint32_t* NextRow() {
        if (values.size() != width) return nullptr;
        std::fill(values.begin(), values.end(), 0u);
        // A run may go from one plane into the next but not into the next row: what is left of it
        // is dropped here.
        runLeft = 0;
        // A plane row is one byte per eight pixels, the first pixel in the top bit; each byte is spread
        // over its eight values at once.
        const uint32_t whole = width / 8;
        const uint32_t rest = width % 8;
        for (uint32_t p = 0; p < planes; ++p) {
            // Plane 0 holds the lowest bit of the value. In plane 2 the bit is 4, so a byte of
            // 0xA0 adds 4 to the first and third of its eight pixels.
            const uint32_t bit = 1u << p;
            uint32_t* out = values.data();
            for (uint32_t b = 0; b < whole; ++b, out += 8) {
                uint8_t byte = 0;
                if (!NextByte(byte)) return nullptr;
                for (uint32_t i = 0; i < 8; ++i) out[i] |= ((byte >> (7 - i)) & 1u) * bit;
            }
            if (rest) {
                uint8_t byte = 0;
                if (!NextByte(byte)) return nullptr;
                for (uint32_t i = 0; i < rest; ++i) out[i] |= ((byte >> (7 - i)) & 1u) * bit;
            }
        }
        return values.data();
    }
    std::vector<uint8_t> data;
    uint32_t width = 0, compression = 0, planes = 0;

private:
    bool Take(uint8_t& byte) {
        if (position >= data.size()) return false;
        byte = data[position++];
        return true;
    }
    // Gives one unpacked byte, or false when the data ends. A compression other than 0 is read as
    // ByteRun1: control 2 means the next 3 bytes as they are, 254 the next byte 3 times, and 128
    // nothing, which is why the loop goes on until a run has bytes to give.
    bool NextByte(uint8_t& byte) {
        if (compression == 0) return Take(byte);
        while (runLeft == 0) {
            uint8_t control = 0;
            if (!Take(control)) return false;
            if (control == 128) continue;
            if (control < 128) {
                literal = true;
                runLeft = control + 1u;
            } else {
                literal = false;
                runLeft = 257u - control;
                if (!Take(runByte)) return false;
            }
        }
        --runLeft;
        if (literal) return Take(byte);
        byte = runByte;
        return true;
    }
    size_t position = 0;
    uint32_t runLeft = 0;
    bool literal = false;
    uint8_t runByte = 0;
    std::vector<uint32_t> values;
};

// One copy serves all loaders. SelectPaletteSize fills it for a keyed picture and the row
// conversion reads it, so a loader's rows have to be converted before another loader selects a
// keyed picture.
struct IlbmShared {
    uint32_t transparentIndex = 0;
    uint32_t transparentValue = 0;
};
IlbmShared& Shared() {
    static IlbmShared shared;
    return shared;
}

// LoadHeaderInfo has to come first, as it parses the file and lists the usable versions;
// SelectPaletteSize then picks one and starts its decoder, and GetRow and ConvertRow pass the rows
// on. The body, header and colour map pointers lead into the tree that file_ owns and hold no
// references.
class IlbmImageLoader : public AwRestoreHandle {
public:
    ~IlbmImageLoader() override {
        EndDecoding();
        if (file_) file_->Release();
    }
    uint32_t GetMaxColours() override { return largest_; }
    uint32_t GetMinColours() override { return smallest_; }
    bool WantsTransparency(bool requested) override {
        if (versions_.empty()) return requested;
        auto* header = static_cast<IlbmBmhd*>(GetProperty(versions_.front(), IffId("BMHD")));
        return header && header->masking == 2;
    }
    void SelectPaletteSize(uint32_t maxColours) override {
        if (versions_.empty()) {
            AwSetLastError(kAwInvalidData);
            return;
        }
        // Comes before body_ changes, or the old body would keep its row buffer.
        EndDecoding();
        IlbmBody* chosen = nullptr;
        uint32_t best = 0;
        // Collect admits only bodies with a header and a colour map, so Cmap is not null here. The
        // largest map within the limit wins, the earlier one on a tie, and a limit of 0 means
        // none. With maps of 16, 64 and 256 colours and a limit of 100, the one of 64 is taken.
        for (IlbmBody* body : versions_) {
            const uint32_t count = Cmap(body)->Count();
            if (maxColours && count > maxColours) continue;
            if (!chosen || count > best) {
                chosen = body;
                best = count;
            }
        }
        if (!chosen) {
            AwSetLastError(kAwPaletteTooBig);
            return;
        }
        header_ = static_cast<IlbmBmhd*>(GetProperty(chosen, IffId("BMHD")));
        cmap_ = Cmap(chosen);
        body_ = chosen;
        palette = cmap_->colours;
        paletteSize = best;
        width = header_->width;
        height = header_->height;
        // More than 32 planes cannot be held in a pixel value.
        if (header_->planes > 32 || width == 0 || height == 0) {
            AwSetLastError(kAwInvalidData);
            return;
        }
        // Follows the plane check because NextRow shifts a 32-bit 1 by the plane number, which is
        // defined for 0 to 31 only.
        decoding_ = body_->Begin();
        IlbmShared& shared = Shared();
        if (header_->masking == 2) {
            shared.transparentIndex = header_->transparentColour;
            if (shared.transparentIndex >= paletteSize) {
                AwSetLastError(kAwInvalidData);
                return;
            }
            const AwPixelFormat& f = AwCurrentFormat();
            const uint8_t* c = &palette[shared.transparentIndex * 3];
            shared.transparentValue = f.Palettised() ? shared.transparentIndex : PackRgb(f, c[0], c[1], c[2]);
        } else if (header_->masking != 0) {
            AwSetLastError(kAwInvalidData);
        }
    }
    const uint8_t* GetPalette() override { return palette.data(); }
    // The row number is ignored: each call decodes the next row, so rows must be asked for in
    // stored order. The result is 32-bit values behind a byte pointer, which ConvertRow casts back
    // before it adds span.first, a count of pixels.
    const uint8_t* GetRow(uint32_t) override {
        if (!decoding_) return nullptr;
        return reinterpret_cast<const uint8_t*>(body_->NextRow());
    }
    void LoadNextRow(uint8_t*) override {}
    void ConvertRow(uint8_t* destination, uint32_t destinationWidth, const AwSpan& span) override {
        const AwPixelFormat& f = AwCurrentFormat();
        const uint32_t* values = reinterpret_cast<const uint32_t*>(span.row) + span.first;
        if (span.count == 0) return;
        // The whole span is checked before a pixel is written, so a bad row leaves the destination
        // as it was. Five planes can give 31, which a map of 16 colours does not have.
        for (uint32_t x = 0; x < span.count; ++x) {
            // A value past the colour map has no colour.
            if (values[x] >= paletteSize) {
                AwSetLastError(kAwInvalidData);
                return;
            }
        }
        if (f.Palettised()) {
            ConvertIndexRow(f, destination, destinationWidth, values, nullptr, span.count);
            return;
        }
        if (header_->masking != 0 && header_->masking != 2) {
            AwSetLastError(kAwInvalidData);
            return;
        }
        uint32_t last = 0;
        for (uint32_t x = 0; x < span.count; ++x) {
            last = header_->masking == 2 ? KeyedPixel(f, values[x]) : Colour(f, values[x]);
            StorePixel(f, destination, x, last);
        }
        // One pixel past the span repeats the last colour, however much wider the destination is:
        // a span of 100 in a row of 128 writes pixel 100 and leaves 101 to 127.
        if (span.count < destinationWidth) StorePixel(f, destination, span.count, last);
    }
    uint32_t GetTransparentColour() override { return Shared().transparentValue; }
    void OnRestoreDone(bool) override { EndDecoding(); }
    void LoadHeaderInfo(ByteMedium* medium) override {
        versions_.clear();
        if (file_) file_->Release();
        file_ = new IffFile;
        if (!file_->Read(medium) || !file_->contents) {
            AwSetLastError(kAwInvalidData);
            return;
        }
        smallest_ = 0xFFFFFFFFu;
        largest_ = 0;
        file_->contents->EnumChunks(kIlbm, IffId("BODY"), &IlbmImageLoader::Collect, this);
    }
    void AllocateBuffers(bool, uint32_t maxColours) override { SelectPaletteSize(maxColours); }
    void OnLoadDone(bool) override { EndDecoding(); }
    AwRestoreHandle* CreateRestoreHandle() override {
        // The loader is its own handle, so a second reference is counted and the object lives
        // until both have been released.
        AddRef();
        return this;
    }

private:
    static IlbmCmap* Cmap(IffChunk* body) { return static_cast<IlbmCmap*>(GetProperty(body, IffId("CMAP"))); }
    // Returns true for every chunk, so the enumeration reaches all versions; a body without a
    // header or colour map is left out with no error.
    static bool Collect(IffChunk* chunk, void* user) {
        auto* self = static_cast<IlbmImageLoader*>(user);
        auto* body = static_cast<IlbmBody*>(chunk);
        IlbmCmap* cmap = Cmap(body);
        if (cmap && GetProperty(body, IffId("BMHD"))) {
            self->versions_.push_back(body);
            const uint32_t count = cmap->Count();
            if (count < self->smallest_) self->smallest_ = count;
            if (count > self->largest_) self->largest_ = count;
        }
        return true;
    }
    void EndDecoding() {
        if (decoding_ && body_) body_->End();
        decoding_ = false;
    }
    uint32_t Colour(const AwPixelFormat& f, uint32_t value) const {
        const uint8_t* c = &palette[value * 3];
        return PackRgb(f, c[0], c[1], c[2]) | f.alphaMask;
    }
    // A visible colour never packs to the transparent value: one channel moves by its cheapest step.
    uint32_t KeyedPixel(const AwPixelFormat& f, uint32_t value) const {
        const IlbmShared& shared = Shared();
        if (value == shared.transparentIndex) return shared.transparentValue;
        const uint32_t packed = Colour(f, value);
        if (packed != shared.transparentValue) return packed;
        uint8_t rgb[3] = {palette[value * 3], palette[value * 3 + 1], palette[value * 3 + 2]};
        const int32_t losses[3] = {f.redLoss, f.greenLoss, f.blueLoss};
        // On equal costs the entry tried first wins, so this order also settles ties: blue up,
        // blue down, then red, then green.
        const int order[3] = {2, 0, 1};  // blue, red, green
        int bestChannel = -1;
        int bestDirection = 0;
        int32_t bestCost = 0;
        int32_t costs[6];
        bool allowed[6];
        for (int k = 0; k < 3; ++k) {
            const int c = order[k];
            const int32_t v = rgb[c];
            const int32_t m = 1 << losses[c];
            // The cost is the distance to the middle of the neighbouring step. With a loss of 3, m
            // is 8 and 103 lies 7 into its step: up costs 12 - 7 = 5, down 7 + 4 = 11. A move must
            // stay within 0 to 255, so up needs a value under 248 and down one of at least 8.
            costs[k * 2] = 3 * m / 2 - v % m;
            allowed[k * 2] = v < 256 - m;
            costs[k * 2 + 1] = v % m + (m + 1) / 2;
            allowed[k * 2 + 1] = v >= m;
        }
        for (int i = 0; i < 6; ++i) {
            if (!allowed[i]) continue;
            // An entry is taken when no later allowed one is cheaper. The first to pass is the
            // cheapest of all, since an entry ahead of the minimum fails against it.
            bool cheapest = true;
            for (int j = i + 1; j < 6; ++j)
                if (allowed[j] && costs[j] < costs[i]) cheapest = false;
            if (cheapest) {
                bestChannel = order[i / 2];
                bestDirection = i % 2 ? -1 : 1;
                bestCost = costs[i];
                break;
            }
        }
        (void)bestCost;
        if (bestChannel < 0) return packed;
        const int32_t m = 1 << losses[bestChannel];
        rgb[bestChannel] = static_cast<uint8_t>(rgb[bestChannel] + bestDirection * m);
        return PackRgb(f, rgb[0], rgb[1], rgb[2]) | f.alphaMask;
    }

    std::vector<IlbmBody*> versions_;
    uint32_t largest_ = 0, smallest_ = 0xFFFFFFFFu;
    IffFile* file_ = nullptr;
    IlbmBmhd* header_ = nullptr;
    IlbmCmap* cmap_ = nullptr;
    IlbmBody* body_ = nullptr;
    bool decoding_ = false;
};

}  // namespace

// Bound to ILBM forms, so chunks with the same identifiers in other forms stay raw.
void RegisterIlbmChunks() {
    RegisterIffChunk(kIlbm, IffId("BMHD"), [] () -> IffChunk* { return new IlbmBmhd; });
    RegisterIffChunk(kIlbm, IffId("CMAP"), [] () -> IffChunk* { return new IlbmCmap; });
    RegisterIffChunk(kIlbm, IffId("BODY"), [] () -> IffChunk* { return new IlbmBody; });
}

// A picture may be wrapped in a LIST or CAT, so all three groups lead here. A well-formed file
// with no usable ILBM body is refused only in SelectPaletteSize.
void RegisterIlbmLoaders() {
    for (const char* magic : {"FORM", "LIST", "CAT "})
        AwRegisterLoaderMagic(magic, [] () -> AwImageLoader* { return new IlbmImageLoader; });
}

}  // namespace kov::render
