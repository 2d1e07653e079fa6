// The module data of an object that is a module (a room or other piece of level geometry): one
// "MODULEDT" under its object chunk holding the modules visible from it ("VMDARRAY"), the points where
// NPCs pass into its neighbours ("ADJMDLEP"), extra flags ("MODFLAGS"), a zone ("MODZONE"), acoustics
// ("MODACOUS"), its waypoints ("WAYPOINT") and its part in an AI module ("AIMODMAS" on the master,
// "AIMODSLA" on every other member). Modules name each other by object index. All classes accept any
// parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "chunks/environment.h"
#include "chunks/object.h"
#include "shell/core/list.h"

namespace kov::chunks {

class AIModuleSlaveChunk;

// "MODULEDT".
class ModuleDataChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"MODULEDT"};
    explicit ModuleDataChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// The module data of an object chunk (its last "MODULEDT"), or null.
ModuleDataChunk* FindModuleData(const ObjectChunk& object);

// "VMDARRAY": the modules visible from this one, in file order. Each entry's values are the link value
// (0: always applies; else the array position at which a walk continues when the entry's module does
// not let the view through), value B (the list entry's flag word) and value C (kept).
class VisibleModuleArrayChunk final : public FieldChunk<VisibleModuleArrayChunk> {
public:
    static constexpr ChunkId kIdentifier{"VMDARRAY"};
    static constexpr size_t kEntryBytes = 16;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(entries, kEntryBytes, [](auto& field, VisibleModuleEntry& e) {
            field.I32(e.moduleIndex);
            e.values.Fields(field);
        });
    }

    std::vector<VisibleModuleEntry> entries;
};

// Entry-point flag bits.
inline constexpr int32_t kEntryPointSkipped1 = 0x2;  // bits 1 and 2: the loader passes the entry over
inline constexpr int32_t kEntryPointSkipped2 = 0x4;
inline constexpr int32_t kEntryPointFlag3 = 0x8;  // carried into the AI entry point

// "ADJMDLEP": where NPCs pass from this module into its neighbours.
class AdjacentModuleEntryPointsChunk final : public FieldChunk<AdjacentModuleEntryPointsChunk> {
public:
    static constexpr ChunkId kIdentifier{"ADJMDLEP"};
    static constexpr size_t kEntryBytes = 20;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(entryPoints, kEntryBytes, [](auto& field, AdjacentModuleEntryPoint& e) {
            field.I32(e.moduleIndex);
            field.I32(e.entryFlags);
            e.position.Fields(field);
        });
    }

    shell::List<AdjacentModuleEntryPoint> entryPoints;
};

// "MODFLAGS": the first value is ORed into the module's flag word; the second is kept.
class ModuleFlagsChunk final : public FieldChunk<ModuleFlagsChunk> {
public:
    static constexpr ChunkId kIdentifier{"MODFLAGS"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(flags);
        io.I32(value);
    }

    int32_t flags = 0;
    int32_t value = 0;
};

// "MODZONE": two values nothing reads.
class ModuleZoneChunk final : public FieldChunk<ModuleZoneChunk> {
public:
    static constexpr ChunkId kIdentifier{"MODZONE"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(values[0]);
        io.I32(values[1]);
    }

    int32_t values[2] = {};
};

// "MODACOUS": a negative preset or level keeps the level's default; a level above 1 means none (-1).
class ModuleAcousticsChunk final : public FieldChunk<ModuleAcousticsChunk> {
public:
    static constexpr ChunkId kIdentifier{"MODACOUS"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(preset);
        io.F32(level);
        io.I32(value);
    }

    int32_t preset = 0;
    float level = 0;
    int32_t value = 0;  // kept
};

// A module's acoustics after the level's defaults ("ENVACOUS") are applied.
struct ModuleAcoustics {
    int32_t preset = 0;
    float level = -1.0f;
};
ModuleAcoustics ResolveModuleAcoustics(const ModuleAcousticsChunk* module,
                                       const ModuleAcousticDefaults& defaults);

// One waypoint of a module (level coordinates, file units).
struct Waypoint {
    struct Named {
        std::string name;
        int32_t value = 0;
    };

    int32_t index = 0;  // its position in the chunk
    ChunkIntVector corner;
    ChunkIntVector oppositeCorner;
    ChunkIntVector centre;
    int32_t flags = 0;  // without the second-list mark
    int32_t value = 0;  // kept
    struct Link {
        int32_t values[2] = {};
    };
    std::vector<Link> links;   // handed to the engine unchanged
    std::vector<Named> named;  // kept
};

// "WAYPOINT": the module's waypoints, in two lists: the record marked with bit 30 (the last so marked)
// and those after it form the second list. The loader uses the first list only. The list lengths are
// 16-bit counts, so a chunk of more records is kept raw.
class WaypointsChunk final : public FieldChunk<WaypointsChunk> {
public:
    static constexpr ChunkId kIdentifier{"WAYPOINT"};
    static constexpr int32_t kSecondListFlag = 0x40000000;
    static constexpr int32_t kMaxWaypoints = 32767;
    // The least a record takes: its fixed values and its two counts.
    static constexpr size_t kMinRecordBytes = 52;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io);
    PayloadStatus AfterRead();

    // Marks where the second list starts (nothing when `start` is the count: no second list).
    void SplitLists(int32_t start);

    std::vector<Waypoint> waypoints;
    int32_t firstListStart = 0;
    int16_t firstListLength = 0;
    int32_t secondListStart = 0;
    int16_t secondListLength = 0;

private:
    int32_t markedRecord_ = -1;  // while reading: the last record carrying the mark
};

// "AIMODMAS": the master module of an AI module. Its list of the other member modules is filled after
// reading by their "AIMODSLA" chunks and never written.
class AIModuleMasterChunk final : public FieldChunk<AIModuleMasterChunk> {
public:
    static constexpr ChunkId kIdentifier{"AIMODMAS"};
    using FieldChunk::FieldChunk;
    // The members joined to it forget it.
    ~AIModuleMasterChunk() override;

    template <class IO>
    void Fields(IO&) {}

    const shell::List<ObjectChunk*>& Modules() const { return modules_; }

private:
    friend class AIModuleSlaveChunk;

    shell::List<ObjectChunk*> modules_;
    std::vector<AIModuleSlaveChunk*> slaves_;
};

// "AIMODSLA": this module belongs to the AI module of the module with the master's object index.
class AIModuleSlaveChunk final : public FieldChunk<AIModuleSlaveChunk> {
public:
    static constexpr ChunkId kIdentifier{"AIMODSLA"};
    using FieldChunk::FieldChunk;
    // Leaves the master's list.
    ~AIModuleSlaveChunk() override;

    template <class IO>
    void Fields(IO& io) {
        io.I32(masterIndex);
    }

    // Joins this module to the master's list, in a level file only.
    void PostInputProcessing() override;

    // The master module's object chunk once joined, else null.
    ObjectChunk* Master() const { return master_.Get(); }

    int32_t masterIndex = 0;

private:
    friend class AIModuleMasterChunk;
    void Leave();

    ObjectChunkLink master_{ObjectChunkLink::WithinTree{}};
    AIModuleMasterChunk* joined_ = nullptr;
    ObjectChunk* module_ = nullptr;
};

// Registers the classes above (any parent).
void RegisterModuleChunkClasses();

}  // namespace kov::chunks
