/*
 * Writes pictures as BMP, ILBM or PNM bytes and reads those formats back. The palette formats
 * first turn pixels into indices through QuantisePicture, and then lay the indices out as bytes or
 * bit planes. DecodeImage picks a decoder by the first bytes of the file; each decoder fills in
 * the picture and, for palette formats, the indices and colours, or returns nothing with the
 * reason in why. Pictures are held top row first, so the BMP code turns the rows over both ways.
 * BMP numbers are little-endian and IFF numbers big-endian, hence the separate reader and writer
 * classes for ILBM.
 */
#include "tools/levelkit/images.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "shell/core/bytes.h"

namespace kov::levelkit {

// ---- Palettes ----

Palette StandardPalette() {
    // Six levels per channel, 0 to 255 in steps of 51, make 216 colours, and 40 greys fill the
    // rest of the 256 that a byte can index.
    Palette palette;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51)});
    for (int i = 0; i < 40; ++i) {
        // The greys run from 3 at i = 0 to 255 at i = 39. White is thus in the palette twice, and
        // NearestColour picks the earlier one, index 215.
        const auto grey = static_cast<uint8_t>(3 + i * 252 / 39);
        palette.push_back({grey, grey, grey});
    }
    return palette;
}

Palette ScalePalette(const Palette& palette, double factor) {
    Palette scaled;
    for (const Rgb& c : palette) {
        const auto channel = [factor](uint8_t v) {
            // Adding 0.5 rounds to the nearest value, and the clamp holds bright results: 200 at
            // factor 1.5 would be 300 and becomes 255. Entries keep their places, so an index
            // means the same colour in the scaled palette.
            return static_cast<uint8_t>(std::clamp(static_cast<int>(v * factor + 0.5), 0, 255));
        };
        scaled.push_back({channel(c.r), channel(c.g), channel(c.b)});
    }
    return scaled;
}

// Compares squared distances, which are at most 3 * 255 * 255 = 195075 and fit an int. The first
// of equally near colours wins, and an empty palette gives 0.
int NearestColour(const Palette& palette, Rgb colour) {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].r - colour.r, dg = palette[i].g - colour.g, db = palette[i].b - colour.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Indices are bytes, so the palette must not hold more than 256 colours.
std::vector<uint8_t> QuantisePicture(const Picture& picture, const Palette& palette) {
    std::vector<uint8_t> indices(picture.pixels.size());
    // Pictures repeat their colours: each colour is matched once.
    std::unordered_map<uint32_t, uint8_t> known;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const Rgb& c = picture.pixels[i];
        const uint32_t key = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
        auto found = known.find(key);
        if (found == known.end()) found = known.emplace(key, static_cast<uint8_t>(NearestColour(palette, c))).first;
        indices[i] = found->second;
    }
    return indices;
}

// ---- BMP ----

namespace {

void BmpHeaders(shell::ByteWriter& out, int width, int height, int bits, int paletteSize, size_t pixelBytes) {
    // The pixels follow the 14-byte file header, the 40-byte information header and four bytes per
    // palette entry: 54 for 24-bit files and 1078 with 256 colours.
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(paletteSize) * 4;
    out.U8('B');
    out.U8('M');
    out.U32(offset + static_cast<uint32_t>(pixelBytes));
    out.U32(0);
    out.U32(offset);
    out.U32(40);
    out.I32(width);
    // A positive height tells readers that the bottom row comes first, which is the order both BMP
    // encoders write.
    out.I32(height);
    out.U16(1);
    out.U16(static_cast<uint16_t>(bits));
    out.U32(0);  // uncompressed
    out.U32(static_cast<uint32_t>(pixelBytes));
    out.U32(2835);
    out.U32(2835);
    out.U32(static_cast<uint32_t>(paletteSize));
    out.U32(0);
}

// BMP rows are padded to a multiple of four bytes. A row of 5 pixels at 24 bits is 120 bits, which
// gives 16 bytes: 15 of colour and one of padding.
size_t RowBytes(int width, int bits) {
    return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

}  // namespace

std::vector<uint8_t> EncodeBmp24(const Picture& picture) {
    const size_t row = RowBytes(picture.width, 24);
    shell::ByteWriter out;
    BmpHeaders(out, picture.width, picture.height, 24, 0, row * picture.height);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.At(x, y);
            // BMP stores blue first, both in pixels and in palette entries.
            out.U8(c.b);
            out.U8(c.g);
            out.U8(c.r);
        }
        out.Zeros(row - static_cast<size_t>(picture.width) * 3);
    }
    return out.Take();
}

std::vector<uint8_t> EncodeBmp8(const Picture& picture, const Palette& palette) {
    const size_t row = RowBytes(picture.width, 8);
    const std::vector<uint8_t> indices = QuantisePicture(picture, palette);
    shell::ByteWriter out;
    BmpHeaders(out, picture.width, picture.height, 8, static_cast<int>(palette.size()), row * picture.height);
    for (const Rgb& c : palette) {
        out.U8(c.b);
        out.U8(c.g);
        out.U8(c.r);
        // Each palette entry is four bytes long in this header form; the last one is unused.
        out.U8(0);
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        out.Bytes(indices.data() + static_cast<size_t>(y) * picture.width, static_cast<size_t>(picture.width));
        out.Zeros(row - static_cast<size_t>(picture.width));
    }
    return out.Take();
}

// ---- ILBM ----

namespace {

// Gathers IFF data with the high byte first. A chunk's size comes before its data, so nested
// chunks are each built in a writer of their own and then appended whole.
class BigEndianWriter {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v >> 16));
        U16(static_cast<uint16_t>(v));
    }
    void Id(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
    void Append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    // A chunk: identifier, size, data and a pad byte after an odd size.
    void Chunk(const char* id, const std::vector<uint8_t>& data) {
        Id(id);
        U32(static_cast<uint32_t>(data.size()));
        Append(data);
        // The pad byte keeps the next chunk at an even offset. It is not counted in the size, so a
        // reader has to step over it separately.
        if (data.size() % 2) U8(0);
    }
    std::vector<uint8_t> bytes;
};

// PackBits: runs of 2 to 128 equal bytes as (257 - n, byte), everything else as literal groups.
void PackRow(const std::vector<uint8_t>& row, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        // A repeat is packed only from three equal bytes on; two equal bytes stay in the literal
        // group. The bytes A A A A B C become 253, A for the run of four, then 1, B, C for the two
        // literals.
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // The group ends at 128 bytes or just before three equal ones. The run test above has
        // already failed at its first byte, so it holds at least one byte and literal - 1 cannot
        // wrap.
        size_t literal = 0;
        while (i + literal < row.size() && literal < 128) {
            size_t ahead = 1;
            while (i + literal + ahead < row.size() && ahead < 3 && row[i + literal + ahead] == row[i + literal]) ++ahead;
            if (ahead >= 3) break;
            ++literal;
        }
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i), row.begin() + static_cast<std::ptrdiff_t>(i + literal));
        i += literal;
    }
}

// The smallest number of bits that can hold every index: 16 colours need 4 planes, 17 need 5, and
// a single colour still gets one.
int PlanesFor(size_t colours) {
    int planes = 1;
    while ((size_t{1} << planes) < colours) ++planes;
    return planes;
}

std::vector<uint8_t> IlbmForm(const Picture& picture, const Palette& palette, const IlbmOptions& options) {
    const int planes = PlanesFor(palette.size());
    const std::vector<uint8_t> indices = QuantisePicture(picture, palette);
    BigEndianWriter bmhd;
    bmhd.U16(static_cast<uint16_t>(picture.width));
    bmhd.U16(static_cast<uint16_t>(picture.height));
    bmhd.U16(0);
    bmhd.U16(0);
    bmhd.U8(static_cast<uint8_t>(planes));
    // In the ILBM header, masking 2 means that one colour is transparent, and compression 1 means
    // ByteRun1, the scheme PackRow writes.
    bmhd.U8(options.transparentIndex >= 0 ? 2 : 0);
    bmhd.U8(options.packed ? 1 : 0);
    bmhd.U8(0);
    // With no transparent colour the index is negative, and would turn into a large number as an
    // unsigned field; 0 is written instead.
    bmhd.U16(static_cast<uint16_t>(std::max(options.transparentIndex, 0)));
    bmhd.U8(10);
    bmhd.U8(11);
    bmhd.U16(static_cast<uint16_t>(picture.width));
    bmhd.U16(static_cast<uint16_t>(picture.height));

    std::vector<uint8_t> cmap;
    for (const Rgb& c : palette) {
        cmap.push_back(c.r);
        cmap.push_back(c.g);
        cmap.push_back(c.b);
    }

    const size_t planeRow = (static_cast<size_t>(picture.width) + 7) / 8;
    std::vector<uint8_t> body;
    for (int y = 0; y < picture.height; ++y) {
        // A row holds all of its planes one after another, and bit p of every index goes into
        // plane p, leftmost pixel in the highest bit. Index 5 in three planes sets the pixel's bit
        // in planes 0 and 2.
        std::vector<uint8_t> row(planeRow * static_cast<size_t>(planes), 0);
        for (int p = 0; p < planes; ++p) {
            for (int x = 0; x < picture.width; ++x) {
                if ((indices[static_cast<size_t>(y) * picture.width + x] >> p) & 1)
                    row[static_cast<size_t>(p) * planeRow + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        // Each row is packed by itself, so a run may cross from one plane to the next but not into
        // the next row. DecodeIlbm relies on this, as it starts afresh on every row.
        if (options.packed) {
            PackRow(row, body);
        } else {
            body.insert(body.end(), row.begin(), row.end());
        }
    }

    BigEndianWriter form;
    form.Id("ILBM");
    form.Chunk("BMHD", bmhd.bytes);
    form.Chunk("CMAP", cmap);
    form.Chunk("BODY", body);
    BigEndianWriter out;
    out.Chunk("FORM", form.bytes);
    return out.bytes;
}

}  // namespace

// One palette gives a plain form. Several give a list of complete forms, each with its own indices
// matched to its palette, from which a reader can choose by number of colours. An empty list of
// palettes gives a file with no version, which DecodeIlbm refuses.
std::vector<uint8_t> EncodeIlbm(const Picture& picture, const std::vector<Palette>& palettes, const IlbmOptions& options) {
    if (palettes.size() == 1) return IlbmForm(picture, palettes[0], options);
    BigEndianWriter list;
    list.Id("ILBM");
    for (const Palette& palette : palettes) list.Append(IlbmForm(picture, palette, options));
    BigEndianWriter out;
    out.Chunk("LIST", list.bytes);
    return out.bytes;
}

// ---- PNM ----

namespace {

std::vector<uint8_t> PnmHeader(const char* magic, const Picture& picture, int maximum) {
    std::string header = std::string(magic) + "\n# made by the Veltrane data tools\n" + std::to_string(picture.width) +
                         " " + std::to_string(picture.height) + "\n";
    // The bitmap format has no maximum, so its caller passes 0 and the line is left out. The
    // header must end with exactly one line feed, because the pixel bytes start right after it.
    if (maximum > 0) header += std::to_string(maximum) + "\n";
    return std::vector<uint8_t>(header.begin(), header.end());
}

int Grey(const Rgb& c) {
    return (c.r + c.g + c.b) / 3;
}

}  // namespace

std::vector<uint8_t> EncodePpm(const Picture& picture) {
    std::vector<uint8_t> out = PnmHeader("P6", picture, 255);
    for (const Rgb& c : picture.pixels) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

// Scales greys from 0..255 down to 0..maximum, rounding down: with a maximum of 15, 255 becomes 15
// and 128 becomes 7. Samples take one byte each, so maximum must not be above 255.
std::vector<uint8_t> EncodePgm(const Picture& picture, int maximum) {
    std::vector<uint8_t> out = PnmHeader("P5", picture, maximum);
    for (const Rgb& c : picture.pixels) out.push_back(static_cast<uint8_t>(Grey(c) * maximum / 255));
    return out;
}

std::vector<uint8_t> EncodePbm(const Picture& picture) {
    std::vector<uint8_t> out = PnmHeader("P4", picture, 0);
    const size_t rowBytes = (static_cast<size_t>(picture.width) + 7) / 8;
    for (int y = 0; y < picture.height; ++y) {
        // In this format a set bit is black, so pixels darker than 128 set theirs. Rows fill whole
        // bytes: 10 pixels take two, with the six spare bits left at 0.
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < picture.width; ++x)
            if (Grey(picture.At(x, y)) < 128) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// ---- Decoders ----

namespace {

std::optional<DecodedImage> DecodeBmp(std::span<const uint8_t> file, std::string& why) {
    shell::ByteReader in(file);
    // Passes over the signature, the file size and the reserved fields to reach the offset of the
    // pixels.
    in.Skip(10);
    const uint32_t dataOffset = in.U32();
    const uint32_t headerSize = in.U32();
    if (headerSize != 12 && headerSize != 40 && headerSize != 64) {
        why = "BMP header size " + std::to_string(headerSize);
        return std::nullopt;
    }
    int32_t width, height;
    // The 12-byte header stores width and height in 16 bits, while the longer ones use 32 bits and
    // add the compression and palette fields.
    if (headerSize < 40) {
        width = in.U16();
        height = in.U16();
    } else {
        width = in.I32();
        height = in.I32();
    }
    const uint16_t planes = in.U16();
    const uint16_t bits = in.U16();
    uint32_t paletteSize = 0;
    if (headerSize >= 40) {
        if (in.U32() != 0) {
            why = "compressed BMP";
            return std::nullopt;
        }
        in.Skip(12);
        paletteSize = in.U32();
        // 36 bytes of the header have been read by now, counting its size field. This skips the
        // rest: 4 bytes for a 40-byte header and 28 for a 64-byte one.
        in.Skip(headerSize - 36);
    }
    // The size limit is tested before the picture is allocated, so a damaged header cannot ask for
    // a huge one. A negative height, which marks a file stored top row first, is refused as well.
    if (!in.Ok() || planes != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 24) || width <= 0 ||
        height <= 0 || width > 8192 || height > 8192) {
        why = "BMP header";
        return std::nullopt;
    }
    // A count of 0 stands for the full palette of that depth, such as 16 entries at 4 bits.
    if (paletteSize == 0 && bits <= 8) paletteSize = 1u << bits;
    if (bits == 24 && paletteSize != 0) {
        why = "a colour table beside 24-bit pixels";
        return std::nullopt;
    }
    const size_t entryBytes = headerSize < 40 ? 3 : 4;
    // The bytes between the end of the palette and the pixels. A full 8-bit file gives 1078 - 40 -
    // 14 - 1024 = 0. The sum is signed and 64 bits wide, so an offset that points into the headers
    // or palette shows up as a negative gap and is refused below.
    int64_t gap = int64_t{dataOffset} - headerSize - 14 - int64_t{paletteSize} * static_cast<int64_t>(entryBytes);
    DecodedImage image;
    if (paletteSize > 256) {
        why = "BMP palette of " + std::to_string(paletteSize);
        return std::nullopt;
    }
    for (uint32_t i = 0; i < paletteSize; ++i) {
        Rgb c;
        c.b = in.U8();
        c.g = in.U8();
        c.r = in.U8();
        if (entryBytes == 4) in.Skip(1);
        image.palette.push_back(c);
    }
    if (gap < 0 || !in.Skip(static_cast<size_t>(gap))) {
        why = "BMP pixel data offset";
        return std::nullopt;
    }
    image.picture = Picture(width, height);
    if (bits <= 8) image.indices.assign(static_cast<size_t>(width) * height, 0);
    // The bytes needed to bring a row up to a multiple of four. Five pixels at 24 bits give -120
    // >> 3 = -15, and the low two bits of that are 1. The shift rounds down, so a partly filled
    // byte counts as used: 10 pixels at 1 bit give 2.
    const size_t padding = static_cast<size_t>((-(int64_t{bits} * width) >> 3) & 3);
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        if (bits == 24) {
            for (int x = 0; x < width; ++x) {
                Rgb c;
                c.b = in.U8();
                c.g = in.U8();
                c.r = in.U8();
                image.picture.At(x, y) = c;
            }
        } else {
            // Starting each row with nothing left over makes it begin on a fresh byte. Pixels come
            // from the high bits first, and as 1, 2, 4 and 8 all divide 8, no pixel is split
            // between bytes.
            uint8_t byte = 0;
            int left = 0;
            for (int x = 0; x < width; ++x) {
                if (left == 0) {
                    byte = in.U8();
                    left = 8;
                }
                left -= bits;
                const uint8_t index = static_cast<uint8_t>((byte >> left) & ((1 << bits) - 1));
                image.indices[static_cast<size_t>(y) * width + x] = index;
                // An index past the end of the palette keeps its number but is drawn in the
                // default colour.
                image.picture.At(x, y) = index < image.palette.size() ? image.palette[index] : Rgb{};
            }
        }
        in.Skip(padding);
    }
    // Running out of data is tested once after all the rows, not at every pixel.
    if (!in.Ok()) {
        why = "BMP ends early";
        return std::nullopt;
    }
    return image;
}

// Reads big-endian numbers and blocks from bytes it does not own. A read past the end clears the
// ok flag for good and returns zero or nothing, so callers can take several fields and test Ok()
// once. Remaining() then gives 0, which ends loops that run while data is left.
class BigEndianReader {
public:
    explicit BigEndianReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    size_t Remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }
    uint32_t Take(int count) {
        if (pos_ + static_cast<size_t>(count) > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = v << 8 | bytes_[pos_++];
        return v;
    }
    std::string Id() {
        if (pos_ + 4 > bytes_.size()) {
            ok_ = false;
            return {};
        }
        std::string id(reinterpret_cast<const char*>(bytes_.data() + pos_), 4);
        pos_ += 4;
        return id;
    }
    // The block is a view into the same bytes, not a copy, so the file's data must outlive it.
    std::span<const uint8_t> Block(size_t size) {
        if (pos_ + size > bytes_.size()) {
            ok_ = false;
            return {};
        }
        std::span<const uint8_t> block = bytes_.subspan(pos_, size);
        pos_ += size;
        return block;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Views of the three chunks needed to decode one version; a chunk that was not found stays empty.
struct IlbmVersion {
    std::span<const uint8_t> bmhd, cmap, body;
};

// Collects the "FORM ILBM" versions of a composite, depth first, keeping the properties a form holds.
bool ReadIffComposite(std::span<const uint8_t> data, const std::string& id, std::vector<IlbmVersion>& versions, int depth) {
    // Bounds the recursion, since a damaged or odd file could nest containers very deeply.
    if (depth > 8) return false;
    BigEndianReader in(data);
    const std::string type = in.Id();
    IlbmVersion version;
    while (in.Ok() && in.Remaining() > 0) {
        const std::string child = in.Id();
        const uint32_t size = in.Take(4);
        std::span<const uint8_t> block = in.Block(size);
        // The pad byte after an odd size is not part of the block. It is required even after the
        // last chunk, and a file without it counts as malformed.
        if (size % 2) in.Take(1);
        if (!in.Ok()) return false;
        // Containers may hold more containers, which add their versions to the same list before
        // their parent does.
        if (child == "FORM" || child == "LIST" || child == "CAT ") {
            if (!ReadIffComposite(block, child, versions, depth + 1)) return false;
        } else if (id == "FORM" && type == "ILBM") {
            if (child == "BMHD") version.bmhd = block;
            if (child == "CMAP") version.cmap = block;
            if (child == "BODY") version.body = block;
        }
    }
    if (!in.Ok()) return false;
    // A form that lacks its header, palette or body is left out without an error. The file fails
    // later if no complete version is found.
    if (id == "FORM" && type == "ILBM" && !version.body.empty() && !version.bmhd.empty() && !version.cmap.empty())
        versions.push_back(version);
    return true;
}

std::optional<DecodedImage> DecodeIlbm(std::span<const uint8_t> file, std::string& why, int colourLimit) {
    BigEndianReader in(file);
    const std::string id = in.Id();
    const uint32_t size = in.Take(4);
    std::span<const uint8_t> contents = in.Block(size);
    std::vector<IlbmVersion> versions;
    if (!in.Ok() || !ReadIffComposite(contents, id, versions, 0)) {
        why = "malformed IFF file";
        return std::nullopt;
    }
    // The version with the most colours within the limit; an earlier one wins a tie.
    const IlbmVersion* chosen = nullptr;
    size_t chosenColours = 0;
    for (const IlbmVersion& v : versions) {
        const size_t colours = v.cmap.size() / 3;
        // A limit of 0 means no limit. For a file with versions of 256 and 16 colours, a limit of
        // 16 picks the second and no limit picks the first.
        if (colourLimit > 0 && colours > static_cast<size_t>(colourLimit)) continue;
        if (!chosen || colours > chosenColours) {
            chosen = &v;
            chosenColours = colours;
        }
    }
    if (!chosen) {
        why = "no ILBM version within " + std::to_string(colourLimit) + " colours";
        return std::nullopt;
    }
    BigEndianReader header(chosen->bmhd);
    const int width = static_cast<int>(header.Take(2));
    const int height = static_cast<int>(header.Take(2));
    // Fields that decoding does not need are still read, to keep the position right: here the
    // picture's origin, and further down a pad byte.
    header.Take(4);
    const int planes = static_cast<int>(header.Take(1));
    const int masking = static_cast<int>(header.Take(1));
    const int compression = static_cast<int>(header.Take(1));
    header.Take(1);
    const int transparent = static_cast<int>(header.Take(2));
    // Masking 1 is refused because such files store an extra mask plane in each row, which the
    // loop below does not expect. More than 8 planes would not fit an index byte.
    if (!header.Ok() || width <= 0 || height <= 0 || planes < 1 || planes > 8 || (masking != 0 && masking != 2)) {
        why = "ILBM header";
        return std::nullopt;
    }
    DecodedImage image;
    image.versions = static_cast<int>(versions.size());
    for (size_t i = 0; i + 2 < chosen->cmap.size(); i += 3)
        image.palette.push_back({chosen->cmap[i], chosen->cmap[i + 1], chosen->cmap[i + 2]});
    image.transparentIndex = masking == 2 ? transparent : -1;
    image.picture = Picture(width, height);
    image.indices.assign(static_cast<size_t>(width) * height, 0);

    size_t pos = 0;
    const std::span<const uint8_t> body = chosen->body;
    const size_t planeRow = (static_cast<size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        // One row of plane bytes; a ByteRun1 run goes on across planes but ends with the row.
        std::vector<uint8_t> row;
        const size_t wanted = planeRow * static_cast<size_t>(planes);
        // Declared inside the row loop, so what is left of a run at the end of a row is dropped.
        int literal = 0, repeat = 0;
        uint8_t repeated = 0;
        while (row.size() < wanted) {
            if (compression == 0) {
                if (pos >= body.size()) break;
                row.push_back(body[pos++]);
                continue;
            }
            if (literal > 0) {
                if (pos >= body.size()) break;
                row.push_back(body[pos++]);
                --literal;
                continue;
            }
            if (repeat > 0) {
                row.push_back(repeated);
                --repeat;
                continue;
            }
            if (pos >= body.size()) break;
            const uint8_t control = body[pos++];
            // Below 128 the control byte announces that many literals plus one; above 128 it
            // repeats the next byte 257 - control times, so 253 means four. The value 128 itself
            // does nothing. Every pass adds a byte or uses up input, so the loop always ends.
            if (control < 128) {
                literal = control + 1;
            } else if (control > 128) {
                if (pos >= body.size()) break;
                repeated = body[pos++];
                repeat = 257 - control;
            }
        }
        if (row.size() < wanted) {
            why = "ILBM body ends early";
            return std::nullopt;
        }
        // Puts each index back together from the planes, undoing the layout made in IlbmForm.
        for (int x = 0; x < width; ++x) {
            uint8_t index = 0;
            for (int p = 0; p < planes; ++p)
                if (row[static_cast<size_t>(p) * planeRow + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8)))
                    index = static_cast<uint8_t>(index | (1 << p));
            image.indices[static_cast<size_t>(y) * width + x] = index;
            image.picture.At(x, y) = index < image.palette.size() ? image.palette[index] : Rgb{};
        }
    }
    return image;
}

// DecodeImage has already made sure of three bytes and a known kind, so the second byte can be
// read directly. The numbers are width, height and, except in bitmaps, the maximum.
std::optional<DecodedImage> DecodePnm(std::span<const uint8_t> file, std::string& why) {
    const char kind = static_cast<char>(file[1]);
    const int wanted = kind == '4' ? 2 : 3;
    size_t pos = 2;
    int numbers[3] = {};
    char ender = 0;
    for (int n = 0; n < wanted; ++n) {
        // Blanks and "#" comments before the number; the number runs to the next blank.
        while (pos < file.size()) {
            const char c = static_cast<char>(file[pos]);
            if (c == '#') {
                while (pos < file.size() && file[pos] != '\n') ++pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos;
            } else {
                break;
            }
        }
        std::string digits;
        while (pos < file.size() && !std::strchr(" \t\r\n", static_cast<char>(file[pos]))) digits += static_cast<char>(file[pos++]);
        // Nine digits at most keep std::stoi within an int. A number that runs to the end of the
        // file is refused, because a blank must follow it.
        if (pos >= file.size() || digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
            why = "PNM header number";
            return std::nullopt;
        }
        numbers[n] = std::stoi(digits);
        // Exactly one byte is taken after each number. Skipping further blanks after the last one
        // could swallow pixel bytes that happen to have the same values.
        ender = static_cast<char>(file[pos++]);
    }
    if (ender != '\n') {
        why = "a PNM header not ended by a line feed";
        return std::nullopt;
    }
    const int width = numbers[0], height = numbers[1], maximum = numbers[2];
    if (width <= 0 || height <= 0 || (kind != '4' && (maximum <= 0 || maximum > 255))) {
        why = "PNM size or maximum";
        return std::nullopt;
    }
    DecodedImage image;
    image.picture = Picture(width, height);
    const std::span<const uint8_t> data = file.subspan(pos);
    if (kind == '6') {
        if (data.size() < static_cast<size_t>(width) * height * 3) {
            why = "PPM ends early";
            return std::nullopt;
        }
        for (size_t i = 0; i < image.picture.pixels.size(); ++i) {
            // Stretches samples back to 0..255: with a maximum of 15, 7 becomes 119 and 15 becomes
            // 255.
            const auto scale = [maximum](uint8_t v) { return static_cast<uint8_t>(v * 255 / maximum); };
            image.picture.pixels[i] = {scale(data[i * 3]), scale(data[i * 3 + 1]), scale(data[i * 3 + 2])};
        }
        return image;
    }
    if (kind == '5') {
        // Builds the grey for each sample value in fixed point, with the fraction in the low 8
        // bits and a start just under one half for rounding. A maximum of 255 steps by 256 and
        // gives the greys 0 to 255 in turn; a maximum of 1 gives 0 and 255.
        uint16_t accumulator = 127;
        for (int i = 0; i <= maximum; ++i) {
            const auto grey = static_cast<uint8_t>(accumulator >> 8);
            image.palette.push_back({grey, grey, grey});
            accumulator = static_cast<uint16_t>(accumulator + 65280 / maximum);
        }
        if (data.size() < static_cast<size_t>(width) * height) {
            why = "PGM ends early";
            return std::nullopt;
        }
        image.indices.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(width) * height);
    } else {
        // A set bit means black, so it maps to index 0 and a clear bit to index 1, white.
        image.palette = {{0, 0, 0}, {255, 255, 255}};
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        if (data.size() < rowBytes * height) {
            why = "PBM ends early";
            return std::nullopt;
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.indices.push_back((data[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) ? 0 : 1);
    }
    // Grey maps and bitmaps both get their pixels through the palette here. A grey palette has
    // maximum + 1 entries, so a larger sample is caught by its index.
    for (size_t i = 0; i < image.indices.size(); ++i) {
        if (image.indices[i] >= image.palette.size()) {
            why = "a PGM sample above its maximum";
            return std::nullopt;
        }
        image.picture.pixels[i] = image.palette[image.indices[i]];
    }
    return image;
}

}  // namespace

// Each test checks the length before it looks at the bytes, so short or empty input ends at the
// message below. The colour limit matters to ILBM files alone, since the other formats hold one
// version.
std::optional<DecodedImage> DecodeImage(std::span<const uint8_t> file, std::string& why, int colourLimit) {
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return DecodeBmp(file, why);
    if (file.size() >= 4 && (std::memcmp(file.data(), "FORM", 4) == 0 || std::memcmp(file.data(), "LIST", 4) == 0 ||
                             std::memcmp(file.data(), "CAT ", 4) == 0))
        return DecodeIlbm(file, why, colourLimit);
    if (file.size() >= 3 && file[0] == 'P' && (file[1] == '4' || file[1] == '5' || file[1] == '6')) return DecodePnm(file, why);
    why = "not an image file the game reads";
    return std::nullopt;
}

}  // namespace kov::levelkit
