// Object set-up records: what the level's conversion leaves for each active thing it places (a door, a
// lift, a switch, a placed object, a generator, a placed NPC...), turned into strategy blocks at every
// level start and restart. The records and their set-up data live in the level memory pool; the record
// list forgets them at teardown. Records are never stored or sent: they exist only in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "chunks/data_types.h"
#include "level/load_memory.h"
#include "shell/core/maths.h"

namespace kov::chunks {
class AlternateLocationsChunk;
struct ChunkIntVector;
struct ChunkQuaternion;
}  // namespace kov::chunks

namespace kov::level {

struct ObjectSetupRecord {
    int32_t kind = 0;  // the BehaviourKind to create
    chunks::SBName name;
    int32_t shapeIndex = -1;
    void* setupData = nullptr;  // handed to InitialiseBehaviour
    size_t setupSize = 0;       // its bytes, for kinds whose behaviour keeps a copy
    const char* objectName = nullptr;
    uint32_t difficultyBits = 7;  // bit 0 difficulty 0, bit 1 difficulty 1, bit 2 difficulties 2 and 3
    int32_t alternateCount = 0;   // 0, or 2 or more
    int32_t locationGroup = 0;
    shell::Vector3* alternatePositions = nullptr;
    shell::EulerAngles* alternateOrientations = nullptr;
};

// Difficulty bits of an object's flag word: bits 20, 21 and 22 remove it at difficulty 0, 1 and 2-3.
uint32_t DifficultyBitsFromFlags(uint32_t flagWord);

// Appends a record; the name text is copied into the level pool. Returns the record.
ObjectSetupRecord* AddObjectSetupRecord(const char* objectName, const chunks::SBName& name, int32_t kind,
                                        void* setupData, size_t setupSize, int32_t shapeIndex,
                                        const chunks::AlternateLocationsChunk* alternates, uint32_t flagWord);
// The typed form: the record's set-up data is the given value's bytes.
template <class T>
ObjectSetupRecord* AddObjectSetupRecord(const char* objectName, const chunks::SBName& name, int32_t kind,
                                        T* setupData, int32_t shapeIndex,
                                        const chunks::AlternateLocationsChunk* alternates, uint32_t flagWord) {
    return AddObjectSetupRecord(objectName, name, kind, static_cast<void*>(setupData), sizeof(T), shapeIndex,
                                alternates, flagWord);
}

// The records in creation order.
std::span<ObjectSetupRecord* const> ObjectSetupRecords();

// Chooses one of the record's alternate locations and writes it into its set-up data by kind.
void ApplyAlternateLocation(ObjectSetupRecord& record);

// Thrown by SetupNew when the level pool cannot hold a request (a count from the file too large for a
// pool block, or the pool full). The conversion catches it and fails with "out of memory", so that the
// level loader reports the file ("Error loading %s"): no level is set up half.
struct LevelMemoryExhausted {};

// Set-up records in the level pool, value-initialised; throws LevelMemoryExhausted (with
// OutOfLevelMemory set) when the pool cannot give them.
template <class T>
T* SetupNew(size_t count = 1) {
    T* items = PoolNew<T>(count ? count : 1);
    if (items == nullptr) {
        SetOutOfLevelMemory(1);
        throw LevelMemoryExhausted{};
    }
    return items;
}

// File data to world data.
shell::Vector3 FileToWorldPosition(const chunks::ChunkIntVector& position);
shell::EulerAngles FileToWorldAngles(const chunks::ChunkQuaternion& orientation);

// The level's objects become strategy blocks, filtered by difficulty and network game.
void CreateLevelStrategyBlocks();
// The set-up records of the level, and the objects they became.
void DeleteObjectSetupRecords();
int32_t ObjectSetupRecordCount();

// Forgets the records (their memory goes with the pool), for tests and teardown.
void ResetObjectSetup();

}  // namespace kov::level
