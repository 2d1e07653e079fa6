#include "world/save_stream.h"

#include <vector>

#include "shell/core/bytes.h"
#include "shell/core/call_log.h"

namespace kov::world {
namespace {

std::vector<uint8_t>& Buffer() {
    static std::vector<uint8_t> buffer;
    return buffer;
}

struct LoadState {
    std::vector<uint8_t> blocks;
    size_t read = 0;
};

LoadState& Loaded() {
    static LoadState state;
    return state;
}

}  // namespace

uint8_t* ReserveSaveBlock(int32_t size) {
    shell::LogServiceCall("ReserveSaveBlock");
    if (size < 8) return nullptr;
    std::vector<uint8_t>& buffer = Buffer();
    const size_t start = buffer.size();
    buffer.resize(start + static_cast<size_t>(size), 0);
    return buffer.data() + start;
}

std::span<const uint8_t> SaveBufferContents() {
    return Buffer();
}

void ResetSaveBuffer() {
    Buffer().clear();
}

void BeginLoadingSaveBlocks(std::span<const uint8_t> blocks) {
    Loaded().blocks.assign(blocks.begin(), blocks.end());
    Loaded().read = 0;
}

const uint8_t* ReadNextSaveBlock(int32_t type) {
    LoadState& s = Loaded();
    shell::ByteReader header(s.blocks.data() + s.read, s.blocks.size() - s.read);
    const int32_t blockType = header.I32();
    const int32_t size = header.I32();
    if (!header.Ok() || blockType != type || size < 8 || static_cast<size_t>(size) > header.Size())
        return nullptr;
    const uint8_t* block = s.blocks.data() + s.read;
    s.read += static_cast<size_t>(size);
    return block;
}

}  // namespace kov::world
