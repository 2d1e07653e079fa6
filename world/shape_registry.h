// The registry of loaded shapes by name: every named engine shape (a placed object's shape, a shape
// taken from another file, an alternate texturing, a sprite) has a LoadedShapeEntry, kept in creation
// order and filed in three hash tables of 64 buckets: by name (the one searched), by shape number and by
// the shape record's address. Projectiles, debris, fragments and model sections find their shapes
// here at load and spawn time; the level loader fills it. Main thread only.
#pragma once

#include <cstdint>

#include "shell/core/list.h"
#include "shell/core/refstring.h"
#include "world/engine_shape.h"

namespace kov::level {
struct RifHandle;
}

namespace kov::world {

inline constexpr int kShapeHashBuckets = 64;

class LoadedShapeEntry {
public:
    // Files the entry in the three tables (the number table only for a number other than -1).
    LoadedShapeEntry(world::EngineShape* shape, const char* name, int32_t number, const level::RifHandle* owner = nullptr);
    // Leaves the tables it is filed in.
    ~LoadedShapeEntry();
    LoadedShapeEntry(const LoadedShapeEntry&) = delete;
    LoadedShapeEntry& operator=(const LoadedShapeEntry&) = delete;

    int32_t shapeNumber;
    world::EngineShape* shapeRecord;
    shell::ByteString name;
    // Set while the entry is filed in the hash tables.
    uint8_t inTables = 0;
    // The file whose conversion made the entry, or null.
    const level::RifHandle* owner;
};

// A new entry appended to the global list in creation order.
LoadedShapeEntry* MakeLoadedShapeEntry(world::EngineShape* shape, const char* name, int32_t number,
                                       const level::RifHandle* owner = nullptr);
// The first entry made whose name equals `name` ignoring case, or null.
LoadedShapeEntry* FindLoadedShapeByName(const char* name);
// Its shape number, or -1.
int32_t FindShapeNumberByName(const char* name);
// Destroys the first entry of the global list with that number and removes it from the list; false
// when there is none.
bool DeleteLoadedShapeEntryOfNumber(int32_t number);
// Destroys every entry the predicate does not keep; the kept ones stay in creation order (the level
// teardown keeps those of files kept across levels, level/rif_load.h).
void DeleteLoadedShapeEntriesExcept(bool (*keep)(const LoadedShapeEntry& entry));

// The bucket a name, a number and a record address fall in.
int ShapeNameBucket(const char* name);
int ShapeNumberBucket(int32_t number);
int ShapeAddressBucket(const void* address);

// Entries in the global list, and in each table's bucket, for checks and tests.
int32_t LoadedShapeEntryCount();
int32_t ShapeNameBucketCount(int bucket);
int32_t ShapeNumberBucketCount(int bucket);
int32_t ShapeAddressBucketCount(int bucket);

// Destroys every entry, for tests.
void ResetShapeRegistry();

}  // namespace kov::world
