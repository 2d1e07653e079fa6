#include "world/loader_imports.h"

namespace kov::world {
namespace {

LoaderImports& Table() {
    static LoaderImports table;
    return table;
}

template <typename Entry>
void Fill(Entry& entry, Entry fallback) {
    if (!entry) entry = fallback;
}

}  // namespace

void SetLoaderImports(const LoaderImports& imports) {
    const LoaderImports defaults;
    LoaderImports& t = Table();
    t = imports;
    Fill(t.restartCurrentLevel, defaults.restartCurrentLevel);
    Fill(t.findNamedHierarchy, defaults.findNamedHierarchy);
    Fill(t.collectionShapeForSection, defaults.collectionShapeForSection);
}

const LoaderImports& GetLoaderImports() {
    return Table();
}

void ResetLoaderImports() {
    Table() = LoaderImports{};
}

}  // namespace kov::world
