/*
 * Turns display surfaces into pictures, stores them as PNG or PPM, and measures how far two of
 * them differ. Both surface depths are unpacked to the same 0x00RRGGBB value, so the writers and
 * the comparison need not know the surface format. PNG is only written, while PPM goes both ways:
 * a refresh writes a golden as text and a later run parses it back for the comparison. Nothing is
 * kept between calls; the environment decides where goldens lie and whether they are rewritten.
 */
#include "tests/render/picture.h"

#include <zlib.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "render/display_internal.h"

namespace kov::test {
namespace {

// PNG stores its integers high byte first: 640 goes out as 00 00 02 80.
void Put32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The length counts the data alone, whereas the checksum covers the four type letters as well, so
// the two are taken from different strings.
void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The environment variable, when set, wins over the path compiled in.
std::string GoldenPath(const std::string& name) {
    const char* source = std::getenv("KOV_SOURCE_DIR");
    return std::string(source ? source : KOV_SOURCE_DIR) + "/tests/render/golden/" + name + ".ppm";
}

}  // namespace

Picture ReadSurface(render::SurfaceHandle surface) {
    Picture p;
    render::LockedPixels locked;
    // A surface that cannot be locked gives a picture of 0 x 0, so callers can detect it by its
    // width.
    if (render::LockSurface(surface, locked) != render::DD_OK) return p;
    platform::SurfaceDesc desc;
    render::detail::Platform().Describe(surface->id, desc);
    p.width = locked.width;
    p.height = locked.height;
    p.rgb.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    const int bytes = platform::BytesPerPixel(desc.format);
    for (int y = 0; y < p.height; ++y) {
        // Rows are stepped by the pitch, since a surface row may take more bytes than its visible
        // pixels.
        const uint8_t* row = locked.pixels + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch);
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* q = row + x * bytes;
            // The low byte comes first: bytes 00 F8 make 0xF800. The next two bytes are read only
            // at four bytes a pixel, as at two they belong to the neighbouring pixel.
            uint32_t pixel = q[0] | (q[1] << 8);
            if (bytes == 4) pixel |= (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[3]) << 24);
            p.rgb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] =
                platform::UnpackPixel(desc.format, pixel) & 0xFFFFFFu;
        }
    }
    render::UnlockSurface(surface);
    return p;
}

bool WritePng(const Picture& picture, const std::string& path) {
    std::string raw;
    for (int y = 0; y < picture.height; ++y) {
        // Each PNG row starts with a filter byte; 0 means the row's bytes are stored as they are.
        raw += '\0';
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t c = picture.At(x, y);
            raw += static_cast<char>(c >> 16);
            raw += static_cast<char>(c >> 8);
            raw += static_cast<char>(c);
        }
    }
    // The buffer starts at zlib's worst case. compress then replaces size with the length really
    // used, and the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    Put32(header, static_cast<uint32_t>(picture.width));
    Put32(header, static_cast<uint32_t>(picture.height));
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

std::string ToPpm(const Picture& picture) {
    std::ostringstream out;
    out << "P3\n" << picture.width << ' ' << picture.height << "\n255\n";
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t c = picture.At(x, y);
            out << ((c >> 16) & 255) << ' ' << ((c >> 8) & 255) << ' ' << (c & 255) << (x + 1 < picture.width ? "  " : "\n");
        }
    }
    return out.str();
}

std::optional<Picture> FromPpm(const std::string& text) {
    std::istringstream in(text);
    std::string magic;
    Picture p;
    int maximum = 0;
    // Only the form ToPpm writes is accepted, with no comment lines in the header. The 4096 limit
    // bounds the allocation below to 64 MiB, whatever sizes a damaged header claims.
    if (!(in >> magic >> p.width >> p.height >> maximum) || magic != "P3" || maximum != 255 || p.width <= 0 ||
        p.height <= 0 || p.width > 4096 || p.height > 4096)
        return std::nullopt;
    p.rgb.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    for (uint32_t& c : p.rgb) {
        int r, g, b;
        if (!(in >> r >> g >> b)) return std::nullopt;
        c = (static_cast<uint32_t>(r & 255) << 16) | (static_cast<uint32_t>(g & 255) << 8) | static_cast<uint32_t>(b & 255);
    }
    return p;
}

PictureDifference Compare(const Picture& a, const Picture& b, int tolerance) {
    PictureDifference d;
    // Pictures of different size count as one pixel more than the first one holds, 19201 for 160 x
    // 120, so a limit set as a share of its pixels is exceeded.
    if (a.width != b.width || a.height != b.height) {
        d.pixelsBeyond = a.width * a.height + 1;
        d.largest = 255;
        return d;
    }
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        // A pixel counts once however many channels are off: with tolerance 8, differences of 9,
        // 20 and 0 add one to the count and make the largest at least 20.
        bool beyond = false;
        for (int shift : {16, 8, 0}) {
            const int diff = std::abs(static_cast<int>((a.rgb[i] >> shift) & 255) - static_cast<int>((b.rgb[i] >> shift) & 255));
            sum += diff;
            if (diff > d.largest) d.largest = diff;
            if (diff > tolerance) beyond = true;
        }
        if (beyond) ++d.pixelsBeyond;
    }
    // The sum holds three differences a pixel; an empty picture gets 0 instead of a division by
    // zero.
    d.meanChannel = a.rgb.empty() ? 0 : sum / (3.0 * static_cast<double>(a.rgb.size()));
    return d;
}

std::optional<Picture> LoadGolden(const std::string& name) {
    std::ifstream in(GoldenPath(name));
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return FromPpm(text.str());
}

bool RefreshGolden(const std::string& name, const Picture& picture) {
    const char* refresh = std::getenv("KOV_REFRESH_GOLDEN");
    // An unset or empty variable means no refresh; any other text, even "0", turns it on.
    if (!refresh || !*refresh) return false;
    std::ofstream out(GoldenPath(name));
    out << ToPpm(picture);
    return true;
}

void SaveForViewing(const std::string& name, const Picture& picture) {
    WritePng(picture, name + ".png");
}

// Channels are compared apart, not summed: 0x102030 and 0x10252E differ by 0, 5 and 2, which gives
// 5.
int ChannelDistance(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        largest = std::max(largest, d < 0 ? -d : d);
    }
    return largest;
}

}  // namespace kov::test
