#include "world/save_stream.h"

#include <vector>

#include "shell/core/call_log.h"

namespace kov::world {
namespace {

std::vector<uint8_t>& Buffer() {
    static std::vector<uint8_t> buffer;
    return buffer;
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

}  // namespace kov::world
