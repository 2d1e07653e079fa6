// Fuzzes the save-file reader: the whole-file checks, then, for a file found whole, the walk that hands
// every block to its reader, a placed model's blocks included. Random bytes rarely pass the header and
// the compressed block, so the input is also taken as the block stream of a file with a valid header and
// compressed afresh: that reaches the block walk and the model readers directly.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/save_file_world.h"
#include "world/hmodel_sections.h"

namespace {

using kov::world::SaveFileContents;
using kov::world::SaveFileError;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "save_file fuzz: %s\n", what);
    std::abort();
}

int32_t CountSections(const kov::world::HModelSection* s) {
    int32_t n = 0;
    for (; s != nullptr; s = s->NextSibling) n += 1 + CountSections(s->FirstChild);
    return n;
}

void CheckFile(std::span<const uint8_t> file) {
    SaveFileContents contents;
    const SaveFileError error = kov::world::ParseSaveFile(file, contents);
    if (error != SaveFileError::None) {
        if (!contents.blocks.empty() || !contents.header.empty()) Fail("a refused file left contents");
        return;
    }
    if (kov::world::ValidateSaveBlockStream(contents.blocks) != SaveFileError::None)
        Fail("accepted blocks fail the block walk");
    // The contents check the load runs first; the walk below still takes whatever it passes or refuses.
    size_t refusedAt = 0;
    const char* refused = kov::world::CheckSaveBlockContents(contents.blocks, &refusedAt);
    if (refused != nullptr && refusedAt >= contents.blocks.size()) Fail("a refusal outside the blocks");
    kov::fuzz::ResetModel();
    kov::world::BeginLoadingSaveBlocks(contents.blocks);
    kov::world::ApplyLoadedSaveBlocks();
    if (kov::world::SaveBlocksRemaining() != 0) Fail("the walk stopped before the end");
    kov::world::EndLoadingSaveBlocks();
    const kov::world::HModelController& m = kov::fuzz::Model();
    if (m.RootSection == nullptr || !kov::world::IsModelRootSection(m.RootSection)) Fail("the model lost its root");
    if (CountSections(m.RootSection) > 3) Fail("the model has more sections than its hierarchy");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kov::fuzz::RegisterModelKind();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    CheckFile({input, size});
    std::vector<uint8_t> buffer = kov::fuzz::HeaderBlock();
    buffer.insert(buffer.end(), input, input + size);
    const std::vector<uint8_t> built = kov::world::BuildSaveFile(buffer);
    if (built.empty()) Fail("a header and any blocks make no file");
    CheckFile(built);
    return 0;
}
