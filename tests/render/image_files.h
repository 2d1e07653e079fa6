// Small image files made field by field for the loader tests, the fuzz seeds and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kov::render::testfiles {

// MakeBmp writes these fields as they stand and does not check them against each other, so a test
// can describe a damaged file by changing one of them. The defaults give the header of a 1 x 1
// image, with no pixel rows until the test adds some.
struct BmpSpec {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;  // negative: top-down
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint8_t> palette;  // RGB triples, written blue, green, red
    std::vector<std::vector<uint8_t>> rows;  // packed pixel bytes of each row in file order, unpadded
    int64_t offsetDelta = 0;  // added to the pixel-data offset; the gap is filled with zeros when positive
    size_t truncateTo = SIZE_MAX;
};

inline void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    // The zero for i of 8 and above keeps the shift below the 64 bits of value, past which it
    // would be undefined; MakeBmp needs this for its 12-byte field.
    for (int i = 0; i < bytes; ++i) out.push_back(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
}

inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
    std::vector<uint8_t> out = {'B', 'M'};
    const size_t entry = s.headerSize < 40 ? 3 : 4;
    // Colour entries take three bytes behind a header shorter than 40 bytes and four otherwise: a
    // 40-byte header with 256 colours and no delta gives 14 + 40 + 1024 = 1078.
    const int64_t offset = 14 + s.headerSize + static_cast<int64_t>(s.palette.size() / 3 * entry) + s.offsetDelta;
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, static_cast<uint64_t>(offset), 4);
    PutLe(out, s.headerSize, 4);
    const int dim = s.headerSize < 40 ? 2 : 4;
    PutLe(out, static_cast<uint32_t>(s.width), dim);
    PutLe(out, static_cast<uint32_t>(s.height), dim);
    PutLe(out, s.planes, 2);
    PutLe(out, s.bits, 2);
    if (s.headerSize >= 40) {
        PutLe(out, s.compression, 4);
        PutLe(out, 0, 12);
        PutLe(out, s.coloursUsed, 4);
        // 36 header bytes are written by now, so a 40-byte header gets four zeros here and a
        // 64-byte one gets 28.
        for (uint32_t i = 36; i < s.headerSize; ++i) out.push_back(0);
    }
    for (size_t i = 0; i + 2 < s.palette.size(); i += 3) {
        out.push_back(s.palette[i + 2]);
        out.push_back(s.palette[i + 1]);
        out.push_back(s.palette[i]);
        if (entry == 4) out.push_back(0);
    }
    // A negative delta adds nothing here; it just moves the stated offset back into the table or
    // the header.
    for (int64_t i = 0; i < s.offsetDelta; ++i) out.push_back(0);
    // Padding is counted from the pixel offset: 5 pixels of 24 bits take 15 bytes and one zero.
    for (const auto& row : s.rows) {
        out.insert(out.end(), row.begin(), row.end());
        while ((out.size() - static_cast<size_t>(offset)) % 4) out.push_back(0);
    }
    if (out.size() > s.truncateTo) out.resize(s.truncateTo);
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// One IFF chunk: identifier, big-endian size, data and the pad byte of an odd size.
inline std::vector<uint8_t> Chunk(const std::string& id, const std::vector<uint8_t>& data, int64_t statedSize = -1) {
    std::vector<uint8_t> out(id.begin(), id.end());
    // A stated size changes the size field alone. Data and pad byte follow the real length, so a
    // chunk of two bytes can claim 1000.
    const uint32_t size = statedSize >= 0 ? static_cast<uint32_t>(statedSize) : static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

inline std::vector<uint8_t> Group(const std::string& id, const std::string& type,
                                  const std::vector<std::vector<uint8_t>>& children) {
    // The type counts towards the group's size: one child of 10 bytes gives a size of 14.
    std::vector<uint8_t> data(type.begin(), type.end());
    for (const auto& c : children) data.insert(data.end(), c.begin(), c.end());
    return Chunk(id, data);
}

inline std::vector<uint8_t> Bmhd(uint16_t width, uint16_t height, uint8_t planes, uint8_t masking = 0,
                                 uint8_t compression = 0, uint16_t transparent = 0) {
    // The 20 bytes are big-endian, so a width of 10 is written as 0, 10.
    return Chunk("BMHD", {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 8),
                          static_cast<uint8_t>(height), 0, 0, 0, 0, planes, masking, compression, 0,
                          static_cast<uint8_t>(transparent >> 8), static_cast<uint8_t>(transparent), 1, 1, 0, 0, 0, 0});
}

// A colour map of `count` greys 0, 1, 2, ...
inline std::vector<uint8_t> Cmap(uint32_t count) {
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) data.push_back(static_cast<uint8_t>(i));
    return Chunk("CMAP", data);
}

}  // namespace kov::render::testfiles
