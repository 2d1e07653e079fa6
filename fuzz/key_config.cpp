// The default-keys file on outside bytes, and the tools' reader of its text source.
#include "player/key_config.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/memory_files.h"
#include "platform/platform.h"
#include "shell/core/dx_log.h"

using namespace kov;

// Tries the input first as the stored default.cfg, loaded through an in-memory file system, then
// as source text, which needs no file. A broken rule traps, so the fuzzer reports that input; a
// mere refusal passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::MemoryFileSystem files;
    files.AddFile("Dravost\\default.cfg", std::vector<uint8_t>(data, data + size));
    const platform::Services previous = platform::Install(platform::Services{&files, nullptr, nullptr, nullptr});
    // Resetting ahead of the snapshot keeps the comparison below independent of tables an earlier
    // input loaded.
    player::ResetKeyConfig();
    player::KeyConfigTables before;
    for (int32_t species = 0; species < player::kKeySpeciesCount; ++species)
        before[static_cast<size_t>(species)] = player::DefaultPrimaryKeyTable(species);
    const player::KeyConfigResult result = player::LoadDefaultKeyConfig();
    for (int32_t species = 0; species < player::kKeySpeciesCount; ++species) {
        const player::KeyBindingTable& table = player::DefaultPrimaryKeyTable(species);
        // A refused file changes nothing; an accepted one holds only key codes.
        if (!result.ok() && table != before[static_cast<size_t>(species)]) __builtin_trap();
        for (uint8_t code : table)
            if (!player::IsKeyBindingCode(code)) __builtin_trap();
    }
    player::ResetKeyConfig();
    shell::ResetDxLog();
    // The installed services point at the local file system, so the previous ones must be back
    // before it goes out of scope.
    platform::Install(previous);

    player::KeyConfigTables tables;
    std::string error;
    if (player::ParseKeyConfigSource(std::string_view(reinterpret_cast<const char*>(data), size), tables, error)) {
        player::KeyConfigTables back;
        // Tables parsed from text must survive encoding and decoding unchanged; text that does not
        // parse is skipped.
        if (!player::DecodeKeyConfig(player::EncodeKeyConfig(tables), back).ok() || back != tables) __builtin_trap();
    }
    return 0;
}
