/*
 * Keeps one table of loader callbacks in a function-local static, built on first use, and fills
 * the gaps in each new table from the defaults.
 */
#include "world/loader_imports.h"

#include "shell/core/import_table.h"

namespace kov::world {
namespace {

LoaderImports& Table() {
    static LoaderImports table;
    return table;
}

}  // namespace

void SetLoaderImports(const LoaderImports& imports) {
    const LoaderImports defaults;
    LoaderImports& t = Table();
    // Assigned whole before filling, so entries from an earlier table do not linger.
    t = imports;
    shell::FillEmptyEntry(t.restartCurrentLevel, defaults.restartCurrentLevel);
    shell::FillEmptyEntry(t.findNamedHierarchy, defaults.findNamedHierarchy);
    shell::FillEmptyEntry(t.collectionShapeForSection, defaults.collectionShapeForSection);
}

const LoaderImports& GetLoaderImports() {
    return Table();
}

void ResetLoaderImports() {
    Table() = LoaderImports{};
}

}  // namespace kov::world
