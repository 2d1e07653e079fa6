// Settings kept in a text file in the user's config folder, in place of the system registry.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/path_rules.h"
#include "platform/settings.h"

namespace kov::platform {

// The file is UTF-8 text of "key=value" lines, sorted by key, after one "#" comment line. Bytes that
// would break a line apart are written as "%XX" (two upper-case hex digits): '%', control characters
// and DEL in keys and values, '=' in keys, and a '#' that starts a key. So any key or value survives
// the round trip; a line that does not decode is skipped when read. Keys ignore ASCII case, as
// registry names do. The file is read on first use and rewritten whole (temporary file, then rename)
// by every change.
class TextFileSettings final : public Settings {
public:
    explicit TextFileSettings(std::string path);

    const std::string& Path() const { return path_; }
    // Forgets what was read, so the next call reads the file again.
    void Reload();

    std::optional<std::string> GetString(std::string_view key) override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool Remove(std::string_view key) override;

    using Values = std::map<std::string, std::string, LessIgnoreCaseOrder>;

    static std::string Escape(std::string_view text, bool isKey);
    // False when text holds a '%' without two hex digits after it.
    static bool Unescape(std::string_view text, std::string& out);
    // The file's text from values, and back; Parse skips lines that do not decode.
    static std::string Format(const Values& values);
    static Values Parse(std::string_view text);

private:
    void LoadOnce();
    bool Save(const Values& values);

    std::mutex mutex_;
    std::string path_;
    bool loaded_ = false;
    // Set when the file exists but cannot be read: changes are then refused, not written over it.
    bool unreadable_ = false;
    Values values_;
};

}  // namespace kov::platform
