// Test fixtures for the platform layer: a fresh headless platform per test, and real temporary folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/headless/manual_clock.h"
#include "platform/headless/memory_files.h"
#include "platform/headless/memory_host.h"
#include "platform/headless/memory_settings.h"
#include "platform/headless/recording_message_boxes.h"
#include "platform/platform.h"

namespace kov::test {

// Installs fresh in-memory services for the life of the object and puts the previous ones back.
class ScopedHeadlessPlatform {
public:
    ScopedHeadlessPlatform();
    ~ScopedHeadlessPlatform();
    ScopedHeadlessPlatform(const ScopedHeadlessPlatform&) = delete;
    ScopedHeadlessPlatform& operator=(const ScopedHeadlessPlatform&) = delete;

    platform::MemoryFileSystem files;
    platform::MemorySettings settings;
    platform::ManualClock clock;
    platform::RecordingMessageBoxes messageBoxes;
    platform::MemoryHost host;

private:
    platform::Services previous_;
};

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The host path of a relative name inside the folder ("a/b.txt").
    std::string Join(std::string_view relative) const;
    // Writes a file with the exact spelling given, making the folders on the way.
    void WriteFile(std::string_view relative, std::string_view contents) const;
    void MakeFolder(std::string_view relative) const;
    std::optional<std::string> ReadFile(std::string_view relative) const;

private:
    std::string path_;
};

}  // namespace kov::test
