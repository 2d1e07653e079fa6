// The language loader on outside bytes, plain or compressed, and the tools' reader of the text source.
#include "shell/core/language.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/memory_files.h"
#include "platform/platform.h"
#include "player/language_texts.h"
#include "shell/core/dx_log.h"

using namespace kov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What the loader reports goes to a debug log in memory, fresh for every input.
    platform::MemoryFileSystem files;
    const platform::Services previous =
        platform::Install(platform::Services{&files, nullptr, nullptr, nullptr});
    player::RegisterLanguageTextObjects();
    const std::optional<int> found =
        shell::LoadLanguageTextsFromBytes(std::vector<uint8_t>(data, data + size), "fuzz");
    if (found && (*found < 0 || *found > shell::kLanguageTextCount)) __builtin_trap();
    // Every text must be terminated inside the block.
    for (int id = -1; id <= shell::kLanguageTableSize; ++id) (void)std::strlen(shell::GetTextString(id));
    shell::ResetLanguageTexts();
    player::ResetLanguageTextObjects();
    kov::shell::ResetDxLog();
    platform::Install(previous);

    const std::optional<std::vector<std::string>> texts =
        shell::ParseLanguageTextSource(std::string_view(reinterpret_cast<const char*>(data), size));
    if (texts) {
        if (const std::optional<std::string> file = shell::WriteLanguageFile(*texts)) {
            std::string block = *file;
            std::vector<char*> starts(texts->size() + 1);
            if (shell::ScanLanguageTexts(block.data(), block.size(), starts.data(),
                                         static_cast<int>(starts.size())) !=
                static_cast<int>(texts->size())) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
