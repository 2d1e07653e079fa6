// Fuzzes HuffmanDecompress. Random bytes almost never pass the header checks, so besides decoding the
// input as it is, the target compresses the input into a valid block, spoils that block with edits taken
// from the input's tail, and decodes the result: this reaches the stream decoder without a seed corpus.
// Whatever decodes must compress again and decode to the same bytes. With bit 7 of the first byte set the
// data is repeated past 1 MiB, the size from which a block is decoded from two places at once, and the
// edits' offsets spread over the whole block.
#include "shell/core/huffman.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using kov::shell::HuffmanCompress;
using kov::shell::HuffmanDecompress;
using kov::shell::HuffmanError;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "huffman fuzz: %s\n", what);
    std::abort();
}

void CheckDecode(const uint8_t* block, size_t size) {
    HuffmanError error = HuffmanError::None;
    std::optional<std::vector<uint8_t>> data = HuffmanDecompress(block, size, &error);
    if (!data) {
        if (error == HuffmanError::None) Fail("refused a block without a reason");
        return;
    }
    if (error != HuffmanError::None) Fail("decoded a block but reported an error");
    std::optional<std::vector<uint8_t>> again = HuffmanCompress(data->data(), data->size());
    if (!again) Fail("decoded data does not compress");
    std::optional<std::vector<uint8_t>> back = HuffmanDecompress(again->data(), again->size());
    if (!back || *back != *data) Fail("decoded data does not round-trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    CheckDecode(input, size);

    // Input layout for the built block: [edit count e][e edits of 5 bytes][data]. An edit is a 16-bit
    // offset into the block, a mode byte and a 16-bit value.
    size_t edits = size ? input[0] % 8 : 0;
    size_t pos = 1;
    if (pos + edits * 5 > size) edits = 0;
    const uint8_t* editBytes = input + pos;
    pos += edits * 5;
    const uint8_t* data = input + std::min(pos, size);
    size_t dataSize = size - std::min(pos, size);
    const bool large = size && (input[0] & 0x80) && dataSize;
    std::vector<uint8_t> tiled;
    if (large) {
        tiled.resize((size_t{1} << 20) + dataSize * 61 % 65536);
        for (size_t i = 0; i < tiled.size(); ++i) tiled[i] = data[i % dataSize];
        data = tiled.data();
        dataSize = tiled.size();
    }

    std::optional<std::vector<uint8_t>> built = HuffmanCompress(data, dataSize);
    if (!built) Fail("compress refused small data");
    std::optional<std::vector<uint8_t>> plain = HuffmanDecompress(built->data(), built->size());
    if (!plain || plain->size() != dataSize ||
        (dataSize && std::memcmp(plain->data(), data, dataSize) != 0)) {
        Fail("compressed data does not round-trip");
    }

    std::vector<uint8_t>& block = *built;
    for (size_t i = 0; i < edits; ++i) {
        const uint8_t* e = editBytes + 5 * i;
        size_t offset = size_t{e[0]} | size_t{e[1]} << 8;
        if (large) offset = offset * (block.size() / 65536 + 1);
        const uint8_t mode = e[2];
        const uint32_t value = uint32_t{e[3]} | uint32_t{e[4]} << 8;
        switch (mode % 4) {
            case 0:  // flip bits anywhere
                if (!block.empty()) block[offset % block.size()] ^= static_cast<uint8_t>(value | 1);
                break;
            case 1:  // cut the block short
                block.resize(block.empty() ? 0 : offset % block.size());
                break;
            case 2: {  // rewrite one header word: stream length, data length or a count
                const size_t word = 8 + 4 * (offset % 13);
                if (word + 4 <= block.size()) {
                    uint32_t v;
                    std::memcpy(&v, block.data() + word, 4);
                    v = (mode & 4) ? v + (value & 0xFF) - 128 : value << ((mode >> 3) & 16);
                    std::memcpy(block.data() + word, &v, 4);
                }
                break;
            }
            case 3:  // overwrite a stream byte
                if (block.size() > kov::shell::kHuffmanHeaderSize) {
                    block[kov::shell::kHuffmanHeaderSize +
                          offset % (block.size() - kov::shell::kHuffmanHeaderSize)] =
                        static_cast<uint8_t>(value);
                }
                break;
        }
    }
    if (edits) CheckDecode(block.data(), block.size());
    return 0;
}
