// Hierarchy libraries: the hierarchies, keyframe sounds, alternate shape sets and collections of one
// loaded model file, found by the file. Least forms until the hierarchy library is built: a library
// records what it was given and builds no hierarchy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kov::chunks {
class ObjectChunk;
class ObjectHierarchyChunk;
class RifFileChunk;
}  // namespace kov::chunks

namespace kov::level {

struct RifHandle;

// A model object's main engine shape, as the library's sections find it.
struct RifLibraryShape {
    int32_t shapeNumber = -1;
    chunks::ObjectChunk* object = nullptr;
};

class RifLibrary {
public:
    explicit RifLibrary(const RifHandle* handle) : handle_(handle) {}

    void AddObjectHierarchy(const std::vector<RifLibraryShape>& shapes, chunks::ObjectHierarchyChunk* hierarchy);
    void AddAlternateShapeSets(const std::vector<RifLibraryShape>& shapes, chunks::RifFileChunk* file);

    const RifHandle* Handle() const { return handle_; }
    int32_t HierarchyCount() const { return hierarchies_; }

private:
    const RifHandle* handle_;
    int32_t hierarchies_ = 0;
};

// Appends a library to the global list.
void AddRifLibrary(std::unique_ptr<RifLibrary> library);
// The library of the file, or null.
RifLibrary* FindRifLibrary(const RifHandle* handle);
int32_t RifLibraryCount();
// The file's library goes (nothing without one).
void FreeRifLibrary(const RifHandle* handle);
void FreeAllRifLibraries();

}  // namespace kov::level
