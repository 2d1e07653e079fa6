// Fuzzes the IFF reader: whatever it reads, the chunk tree is walked, properties are looked up for every
// chunk found, and dropping the file leaves no object alive.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "render/image_iff.h"

namespace {

bool LookUp(kov::render::IffChunk* chunk, void*) {
    for (uint32_t id : {kov::render::IffId("BMHD"), kov::render::IffId("CMAP"), chunk->id})
        kov::render::GetProperty(chunk, id);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kov::render;
    if (size > 0x7FFFFFFF) return 0;
    auto* memory = new MemoryByteMedium(data);
    auto* range = new SubrangeByteMedium(memory, static_cast<int32_t>(size));
    memory->Release();
    auto* file = new IffFile;
    file->Read(range);
    if (file->contents) file->contents->EnumChunks(0, 0, LookUp, nullptr);
    file->Release();
    range->Release();
    kov::fuzz::Check(IffLiveObjects() == 0);
    return 0;
}
