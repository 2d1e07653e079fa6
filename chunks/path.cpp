/*
 * Flattens path chunks into a table of AI module lists indexed by path number, and answers lookups
 * in it. ListPathChunks gathers the paths, BuildPathTable sizes the table in one pass and fills it
 * in a second, and FindPathModuleIndex searches one entry.
 */
#include "chunks/path.h"

#include <algorithm>

#include "chunks/registry.h"

namespace kov::chunks {

void RegisterPathChunkClasses() {
    RegisterChunkClass<PathChunk>();
    RegisterChunkClass<CameraOriginChunk>();
}

PathTable BuildPathTable(std::span<const PathChunk* const> paths,
                         const std::function<int32_t(int32_t objectIndex)>& aiModuleOfObject) {
    auto inTable = [](const PathChunk* path) { return path && path->number >= 0 && path->number <= kMaxPathNumber; };
    // With no usable path this stays -1 and the table gets size 0.
    int32_t highest = -1;
    for (const PathChunk* path : paths)
        if (inTable(path)) highest = std::max(highest, path->number);
    PathTable table(static_cast<size_t>(highest + 1));

    for (const PathChunk* path : paths) {
        // A path without points writes nothing, so it doesn't clear an entry set by an earlier
        // path of the same number.
        if (!inTable(path) || path->points.empty()) continue;
        std::vector<int32_t> modules;
        modules.reserve(path->points.size());
        for (const PathPoint& point : path->points) {
            const int32_t module = aiModuleOfObject(point.objectIndex);
            if (module < 0) continue;
            // The comparison is with the last module kept, so 5, -1, 5 becomes 5, but 5, 7, 5
            // stays whole.
            if (!modules.empty() && modules.back() == module) continue;
            modules.push_back(module);
        }
        // Out and back without repeating the ends: A B C D becomes A B C D C B.
        if ((path->flags & PathChunk::kBackAndForthFlag) && modules.size() > 2) {
            const size_t kept = modules.size();
            modules.reserve(2 * kept - 2);
            // The size check above makes kept - 2 at least 1, so the unsigned index can't wrap.
            // With four modules it appends indices 2 and 1, giving six.
            for (size_t i = kept - 2; i >= 1; --i) modules.push_back(modules[i]);
        }
        table[static_cast<size_t>(path->number)] = std::move(modules);
    }
    return table;
}

std::vector<const PathChunk*> ListPathChunks(const ParentChunk& specialObjects) {
    std::vector<const PathChunk*> paths;
    for (Chunk* c = specialObjects.FirstChild(); c; c = c->NextSibling())
        if (c->HasId(PathChunk::kIdentifier))
            if (const auto* path = dynamic_cast<const PathChunk*>(c)) paths.push_back(path);
    return paths;
}

int32_t FindPathModuleIndex(const PathTable& table, int32_t pathNumber, int32_t aiModule) {
    if (pathNumber < 0 || static_cast<size_t>(pathNumber) >= table.size() || aiModule < 0) return -1;
    const std::vector<int32_t>& modules = table[static_cast<size_t>(pathNumber)];
    // Finds the first occurrence, so on a back-and-forth path A B C D C B, module C gives 2, never
    // 4.
    const auto found = std::find(modules.begin(), modules.end(), aiModule);
    return found == modules.end() ? -1 : static_cast<int32_t>(found - modules.begin());
}

}  // namespace kov::chunks
