/*
 * Keeps loaded shapes findable by filing pointers to each entry in three hash tables, while one
 * global list says which entries exist. Constructing an entry files it in the tables and
 * destroying it takes it out, but neither touches the global list: MakeLoadedShapeEntry appends
 * there, and each deleting function takes the entry off the list before the delete. All of them
 * share one static state.
 */
#include "world/shape_registry.h"

#include <cctype>
#include <cstring>


namespace kov::world {
namespace {

using EntryList = shell::List<LoadedShapeEntry*>;

struct RegistryState {
    EntryList entries;  // creation order
    EntryList byName[kShapeHashBuckets];
    EntryList byNumber[kShapeHashBuckets];
    EntryList byAddress[kShapeHashBuckets];
};

RegistryState& State() {
    static RegistryState state;
    return state;
}

bool NamesEqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::toupper(static_cast<unsigned char>(*a));
        const int cb = std::toupper(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

void EmptyBuckets(RegistryState& s) {
    for (int i = 0; i < kShapeHashBuckets; ++i) {
        while (s.byName[i].Count() > 0) s.byName[i].DeleteLastEntry();
        while (s.byNumber[i].Count() > 0) s.byNumber[i].DeleteLastEntry();
        while (s.byAddress[i].Count() > 0) s.byAddress[i].DeleteLastEntry();
    }
}

}  // namespace

// Letters are summed in upper case so that names differing only in case share a bucket, as the
// search by name needs. "ab" gives 65 + 66 = 131, bucket 3; null counts as the empty name, bucket
// 0.
int ShapeNameBucket(const char* name) {
    unsigned sum = 0;
    for (const char* c = name ? name : ""; *c; ++c) sum += static_cast<unsigned>(std::toupper(static_cast<unsigned char>(*c)));
    return static_cast<int>(sum % kShapeHashBuckets);
}

int ShapeNumberBucket(int32_t number) {
    // The mask works as a remainder only because the bucket count is a power of two: 130 falls in
    // bucket 2.
    return static_cast<int>(static_cast<uint32_t>(number) & (kShapeHashBuckets - 1));
}

int ShapeAddressBucket(const void* address) {
    // Folds the address six bits at a time until it is below 64: 4160 gives 65 ^ 0 = 65, then 1 ^
    // 1 = 0. Each round makes the value smaller, so the loop ends.
    uintptr_t folded = reinterpret_cast<uintptr_t>(address);
    while (folded >= kShapeHashBuckets) folded = (folded >> 6) ^ (folded & (kShapeHashBuckets - 1));
    return static_cast<int>(folded);
}

LoadedShapeEntry::LoadedShapeEntry(EngineShape* shape, const char* text, int32_t number, const level::RifHandle* file)
    : shapeNumber(number), shapeRecord(shape), owner(file) {
    name.AssignText(text ? text : "");
    RegistryState& s = State();
    if (shapeNumber != -1) s.byNumber[ShapeNumberBucket(shapeNumber)].AddEntry(this);
    s.byAddress[ShapeAddressBucket(shapeRecord)].AddEntry(this);
    s.byName[ShapeNameBucket(name.CStr())].AddEntry(this);
    inTables = 1;
}

LoadedShapeEntry::~LoadedShapeEntry() {
    if (!inTables) return;
    // The buckets are worked out again from the entry's present fields, so its number, record and
    // name must not change while it is filed, or the removal looks in the wrong bucket.
    RegistryState& s = State();
    // An entry numbered -1 was never filed by number: removing it there would be a fatal misuse.
    if (shapeNumber != -1) s.byNumber[ShapeNumberBucket(shapeNumber)].DeleteEntry(this);
    s.byAddress[ShapeAddressBucket(shapeRecord)].DeleteEntry(this);
    s.byName[ShapeNameBucket(name.CStr())].DeleteEntry(this);
    inTables = 0;
}

LoadedShapeEntry* MakeLoadedShapeEntry(EngineShape* shape, const char* name, int32_t number,
                                       const level::RifHandle* owner) {
    auto* entry = new LoadedShapeEntry(shape, name, number, owner);
    State().entries.AddEntry(entry);
    return entry;
}

LoadedShapeEntry* FindLoadedShapeByName(const char* name) {
    if (!name) return nullptr;
    for (LoadedShapeEntry* entry : State().byName[ShapeNameBucket(name)]) {
        if (NamesEqualIgnoringCase(entry->name.CStr(), name)) return entry;
    }
    return nullptr;
}

int32_t FindShapeNumberByName(const char* name) {
    const LoadedShapeEntry* entry = FindLoadedShapeByName(name);
    return entry ? entry->shapeNumber : -1;
}

bool DeleteLoadedShapeEntryOfNumber(int32_t number) {
    RegistryState& s = State();
    if (number == -1) return false;
    // The number bucket keeps creation order, so its first match is the global list's first.
    for (LoadedShapeEntry* entry : s.byNumber[ShapeNumberBucket(number)]) {
        if (entry->shapeNumber != number) continue;
        // The destructor removes the entry from the very bucket being walked, so the function
        // returns at once and does not step the iterator again.
        s.entries.DeleteEntry(entry);
        delete entry;
        return true;
    }
    return false;
}

void DeleteLoadedShapeEntriesExcept(bool (*keep)(const LoadedShapeEntry& entry)) {
    RegistryState& s = State();
    EntryList kept;
    while (s.entries.Count() > 0) {
        LoadedShapeEntry* entry = s.entries.GetFirstEntry();
        s.entries.DeleteFirstEntry();
        if (keep(*entry)) {
            // Kept entries wait in a second list because the loop runs until the global one is
            // empty; they stay in the hash tables throughout.
            kept.AddEntry(entry);
        } else {
            delete entry;
        }
    }
    for (LoadedShapeEntry* entry : kept) s.entries.AddEntry(entry);
}

int32_t LoadedShapeEntryCount() {
    return State().entries.Count();
}
int32_t ShapeNameBucketCount(int bucket) {
    return bucket >= 0 && bucket < kShapeHashBuckets ? State().byName[bucket].Count() : 0;
}
int32_t ShapeNumberBucketCount(int bucket) {
    return bucket >= 0 && bucket < kShapeHashBuckets ? State().byNumber[bucket].Count() : 0;
}
int32_t ShapeAddressBucketCount(int bucket) {
    return bucket >= 0 && bucket < kShapeHashBuckets ? State().byAddress[bucket].Count() : 0;
}

void ResetShapeRegistry() {
    RegistryState& s = State();
    EmptyBuckets(s);
    while (s.entries.Count() > 0) {
        LoadedShapeEntry* entry = s.entries.GetFirstEntry();
        s.entries.DeleteFirstEntry();
        // The tables are already empty, so the flag is cleared to stop the destructor from trying
        // to leave them.
        entry->inTables = 0;
        delete entry;
    }
}

}  // namespace kov::world
