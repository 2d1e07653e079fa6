#include "level/rif_library.h"

#include <algorithm>

#include "shell/core/call_log.h"

namespace kov::level {
namespace {

std::vector<std::unique_ptr<RifLibrary>>& Libraries() {
    static std::vector<std::unique_ptr<RifLibrary>> libraries;
    return libraries;
}

}  // namespace

void RifLibrary::AddObjectHierarchy(const std::vector<RifLibraryShape>&, chunks::ObjectHierarchyChunk*) {
    shell::LogServiceCall("RifLibrary::AddObjectHierarchy");
    ++hierarchies_;
}

void RifLibrary::AddAlternateShapeSets(const std::vector<RifLibraryShape>&, chunks::RifFileChunk*) {
    shell::LogServiceCall("RifLibrary::AddAlternateShapeSets");
}

void AddRifLibrary(std::unique_ptr<RifLibrary> library) {
    if (library) Libraries().push_back(std::move(library));
}

RifLibrary* FindRifLibrary(const RifHandle* handle) {
    for (const std::unique_ptr<RifLibrary>& library : Libraries())
        if (library->Handle() == handle) return library.get();
    return nullptr;
}

int32_t RifLibraryCount() {
    return static_cast<int32_t>(Libraries().size());
}

void FreeRifLibrary(const RifHandle* handle) {
    std::vector<std::unique_ptr<RifLibrary>>& libraries = Libraries();
    std::erase_if(libraries, [handle](const std::unique_ptr<RifLibrary>& library) { return library->Handle() == handle; });
}

void FreeAllRifLibraries() {
    shell::LogServiceCall("FreeAllRifLibraries");
    Libraries().clear();
}

}  // namespace kov::level
