/*
 * Collects output files in memory by relative path, then writes each to a temporary file in the
 * target's folder and renames that into place. WriteAll goes through the map in path order and
 * stops at the first failure. StaleFiles compares a manifest's text with the set, so the set has
 * to be filled first.
 */
#include "tools/levelkit/output.h"

#include <fstream>
#include <iterator>

namespace kov::levelkit {

namespace fs = std::filesystem;

// emplace leaves an existing entry alone, so on a repeated path the first bytes stay.
bool OutputSet::Add(const std::string& path, std::vector<uint8_t> bytes) {
    return files_.emplace(path, std::move(bytes)).second;
}

bool WriteFileReplacing(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code code;
    fs::create_directories(path.parent_path(), code);
    if (code) {
        error = "cannot make " + path.parent_path().string() + ": " + code.message();
        return false;
    }
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the check flushes the buffer, so a write that fails only at the flush, as
        // on a full disk, is still noticed.
        out.close();
        if (!out) {
            error = "cannot write " + temporary.string();
            fs::remove(temporary, code);
            return false;
        }
    }
    fs::rename(temporary, path, code);
    if (code) {
        error = "cannot replace " + path.string() + ": " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

bool OutputSet::WriteAll(const fs::path& folder, std::string& error) const {
    for (const auto& [path, bytes] : files_)
        if (!WriteFileReplacing(folder / path, bytes, error)) return false;
    return true;
}

bool ReadWholeHostFile(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<std::string> StaleFiles(const std::string& manifest, const OutputSet& outputs) {
    std::vector<std::string> stale;
    size_t at = 0;
    while (at < manifest.size()) {
        size_t end = manifest.find('\n', at);
        if (end == std::string::npos) end = manifest.size();
        const std::string path = manifest.substr(at, end - at);
        at = end + 1;
        if (path.empty() || path == "levels.manifest" || outputs.Has(path)) continue;
        const std::filesystem::path p(path);
        bool climbs = p.is_absolute();
        // One ".." part anywhere is enough to drop the path, so "a/../b" is left out although it
        // stays inside the folder.
        for (const auto& part : p) climbs = climbs || part == "..";
        if (!climbs) stale.push_back(path);
    }
    return stale;
}

}  // namespace kov::levelkit
