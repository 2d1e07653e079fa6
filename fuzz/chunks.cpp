// Arbitrary bytes as a level file, plain or compressed. Whatever tree is read must write out as an image
// that reads back to the same bytes, and the look-ups, the offsets walk and a save must stay in bounds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/chunkkit/chunk_dump.h"
#include "chunks/environment.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/headless/memory_files.h"
#include "platform/platform.h"
#include "shell/core/dx_log.h"

using namespace kov;

namespace {

using fuzz::Check;
using fuzz::Files;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    chunks::RegisterAllChunkClasses();
    platform::Install(platform::Services{&Files()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Chunks kept raw are logged; a fresh log for each input keeps the in-memory file small.
    shell::ResetDxLog();
    const std::span<const uint8_t> input(data, size);
    std::unique_ptr<chunks::RifFileChunk> file = chunks::RifFileChunk::FromImage(input, "fuzz.rif");
    Check(file->ErrorCode() == 0 || file->ErrorCode() == chunks::kChunkErrorOpen ||
          file->ErrorCode() == chunks::kChunkErrorMalformed);

    // What the loader asks of a level.
    const chunks::EnvironmentDataChunk* environment = chunks::FindEnvironmentData(*file);
    volatile double scale = chunks::EnvironmentScaleFactor(environment);
    volatile float level = chunks::DefaultModuleAcoustics(environment).level;
    (void)scale;
    (void)level;
    chunks::FindRandomTextureIds(environment, "hnpcmarine");
    for (int32_t index : {-1, 0, 1, 1000}) file->GetObjectChunkByIndex(index);
    chunks::DescribeChunkTree(*file, false);

    // The image written from the tree is stable, and well formed when the input was: a tree read with
    // an error keeps what it could not read as it was (a malformed sequence stays a raw chunk).
    const chunks::ByteBlock image = file->MakeDataBlock();
    std::unique_ptr<chunks::RifFileChunk> again = chunks::RifFileChunk::FromImage(image);
    if (file->ErrorCode() == 0) Check(again->ErrorCode() == 0);
    Check(again->ErrorCode() == 0 || again->ErrorCode() == chunks::kChunkErrorMalformed);
    Check(again->MakeDataBlock() == image);
    file->MakeChangedDataBlock();

    // The header walk over the input as an open file (the file system's record of calls is dropped, so
    // it does not grow from run to run).
    Files().ClearCalls();
    Files().AddFile("input.bin", std::vector<uint8_t>(data, data + size));
    if (std::unique_ptr<platform::File> open = Files().Open("input.bin", platform::OpenMode::Read)) {
        shell::List<int32_t> offsets;
        chunks::ListChildOffsetsInFile(offsets, *open, "TSLENVDT");
        for (int32_t offset : offsets) Check(offset >= 12 && static_cast<size_t>(offset) + 12 <= size);
    }

    // A save of some small trees, through the temporary file and the rename (compression is slow, so
    // not of every one).
    if (image.size() < 2048 && size % 8 == 0) {
        Check(again->WriteFile("saved.rif"));
        chunks::RifFileChunk saved("saved.rif");
        Check(saved.ErrorCode() == again->ErrorCode());
    }
    return 0;
}
