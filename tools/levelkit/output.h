// The files a data tool makes, held until every source has been read and every file checked, then
// written each beside its place and renamed over it: a run that fails writes nothing, and no run leaves
// half a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kov::levelkit {

class OutputSet {
public:
    // A file at a path in the output folder ("/" separators). False when the path is taken already.
    bool Add(const std::string& path, std::vector<uint8_t> bytes);
    bool Has(const std::string& path) const { return files_.count(path) != 0; }
    const std::map<std::string, std::vector<uint8_t>>& Files() const { return files_; }

    // Writes every file under `folder`; false with the reason at the first failure (the files written
    // before it are whole).
    bool WriteAll(const std::filesystem::path& folder, std::string& error) const;

private:
    std::map<std::string, std::vector<uint8_t>> files_;
};

// The paths a manifest (one a line) lists that the set no longer holds; paths that climb out of the
// folder or are absolute are never among them.
std::vector<std::string> StaleFiles(const std::string& manifest, const OutputSet& outputs);

// Writes one file beside its place ("<name>.tmp") and renames it over the place.
bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error);

// The whole of a file, or false.
bool ReadWholeHostFile(const std::filesystem::path& path, std::string& text);

}  // namespace kov::levelkit
