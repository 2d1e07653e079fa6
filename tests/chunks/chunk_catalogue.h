// The catalogue of the level-file format as the tests know it: every (identifier, parent) pair that is
// registered, grouped by the family whose registration function registers it, each with the chunks it
// stands in and a payload its class reads and writes back byte for byte. The one table every test of
// the registrations uses.
#pragma once

#include <string>
#include <vector>

#include "tools/chunkkit/chunk_builder.h"

namespace kov::chunks::test {

struct CatalogueEntry {
    const char* identifier;
    const char* parent;               // the parent the registration requires; null for any parent
    std::vector<const char*> within;  // the chunks it is placed in, outermost first (its parent last)
    void (*payload)(ChunkBuilder&);   // what its class reads; null for a parent placed empty
    // False for the registrations under "CONSHAPE": no class reads "CONSHAPE", so they never match.
    bool reachable = true;
};

struct CatalogueFamily {
    const char* name;
    void (*registerClasses)();
    std::vector<CatalogueEntry> entries;
};

const std::vector<CatalogueFamily>& ChunkCatalogue();

// "IDENTIFIER under PARENT" (or "under any parent"), for traces.
std::string Describe(const CatalogueEntry& entry);

// A file holding the entry in its chunks, with what those need to be read at all (a sequence its
// description, a frame its description, points and normals).
std::vector<uint8_t> CatalogueEntryFile(const CatalogueEntry& entry);

}  // namespace kov::chunks::test
