/*
 * Turns the object chunks of a loaded level file into the engine's module records, AI modules,
 * visibility lists and entry points, in steps that share one static state. BeginModuleTables sizes
 * the tables, one call per object adds a module, and EndModuleTables closes the table. AI modules
 * are numbered next, because the data conversion looks neighbours up by number and queues entry
 * points under it. The completing step moves those queues to the heap, fills in the universe
 * record and hands the AI table to the world. ForgetModuleTables clears whatever a failed step
 * left behind.
 */
#include "level/module_load.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "chunks/chunk_threads.h"
#include "chunks/module.h"
#include "chunks/object.h"
#include "chunks/rif_file.h"
#include "chunks/shape.h"
#include "level/object_setup_placed.h"
#include "level/load_memory.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "level/shape_copy.h"
#include "shell/core/memory.h"
#include "world/display_block.h"
#include "world/module.h"

namespace kov::level {
namespace {

using world::Module;
using world::ModuleReference;
using world::VisibilityEntry;

constexpr int32_t kUniverseReference = 1;
constexpr int32_t kEndRecordReference = 2;
constexpr int32_t kUniverseEntryBase = 1000;
// What one module counts for in the share of threads: a few hundred modules take a thread each.
constexpr size_t kModuleDataShareBytes = 4096;

// The pointers into the level pool are only borrowed here. The entry-point table and its point
// arrays are heap memory, so ForgetModuleTables has to free them before it resets this struct.
struct ModuleLoadState {
    // The level pool's: records (universe, end record, the modules, their end record) and pointers.
    Module* records = nullptr;
    Module** pointers = nullptr;
    // The number of modules the tables have room for; MakeModuleFromObject adds none beyond it.
    int32_t capacity = 0;
    int32_t count = 0;
    AIModule* aiModules = nullptr;
    int32_t aiCount = 0;  // entry 0 included
    // Counted as modules are made, one for each that is not a slave, so that BuildAIModules can
    // allocate its array in one piece.
    int32_t plannedAI = 0;
    // The heap's, owned by the far-AI code once the level is built.
    AIModuleEntryPoints* entryPoints = nullptr;
    // The world's module list set for this environment, forgotten with the tables.
    int32_t registeredEnvironment = -1;

    // These two are set from outside and outlive a reset of the tables; new modules copy them when
    // they are made.
    int32_t presetDefault = 0;
    float reverbDefault = -1.0f;

    // For the length of the conversion.
    chunks::RifFileChunk* file = nullptr;
    // This and moduleToAI are indexed by module number and grow in step with `count`.
    std::vector<chunks::ObjectChunk*> moduleChunks;
    // The AI module number of each module, or -1 while it has none. Numbers start at 1, so code
    // that needs a real AI module tests for values above 0.
    std::vector<int32_t> moduleToAI;
    // Indexed by the AI module being entered, not the one the NPC comes from. Positions stay in
    // level coordinates until CompleteAIModules makes them relative.
    std::vector<std::vector<AIModuleEntryPoint>> pendingEntryPoints;
    // While the module data is converted: the module of each object index (-1 for none), and the
    // chunks of each module's data.
    std::vector<int32_t> moduleOfObject;
    struct DataParts {
        const chunks::ModuleDataChunk* data = nullptr;
        const chunks::VisibleModuleArrayChunk* visible = nullptr;
        const chunks::ModuleFlagsChunk* flags = nullptr;
        const chunks::ModuleAcousticsChunk* acoustics = nullptr;
        bool slave = false;
        const chunks::WaypointsChunk* waypoints = nullptr;
    };
    std::vector<DataParts> parts;
};

ModuleLoadState& State() {
    static ModuleLoadState state;
    return state;
}

// With reference 0 the record keeps its default reference. The end record behind the universe is
// given a number, the one behind the last module is not.
Module EndRecord(int32_t reference = 0) {
    Module end;
    end.Type = world::kModuleTypeEnd;
    if (reference) end.Reference = ModuleReference::FromNumber(static_cast<uint32_t>(reference));
    return end;
}

const chunks::ModuleDataChunk* ModuleDataOf(const chunks::ObjectChunk& object) {
    return chunks::FindModuleData(object);
}

bool IsSlave(const chunks::ObjectChunk& object) {
    const chunks::ModuleDataChunk* data = ModuleDataOf(object);
    return data && data->FindChild<chunks::AIModuleSlaveChunk>();
}

// The module index an object chunk became, or -1.
int32_t ModuleIndexOf(const chunks::ObjectChunk* object) {
    const ModuleLoadState& s = State();
    if (!object) return -1;
    const int32_t index = object->ObjectData().engineIndex;
    // The stored index is believed only if that slot holds this very object, so an object that
    // never became a module, or carries an index from elsewhere, gives -1.
    if (index < 0 || index >= s.count || s.moduleChunks[static_cast<size_t>(index)] != object) return -1;
    return index;
}

int32_t ModuleIndexOfObjectIndex(int32_t objectIndex) {
    ModuleLoadState& s = State();
    // While ConvertModuleData runs, the prepared table answers with one array read. Otherwise the
    // file is searched, and once the file pointer is dropped the answer is -1.
    if (!s.moduleOfObject.empty())
        return objectIndex >= 0 && static_cast<size_t>(objectIndex) < s.moduleOfObject.size()
                   ? s.moduleOfObject[static_cast<size_t>(objectIndex)]
                   : -1;
    return s.file ? ModuleIndexOf(s.file->GetObjectChunkByIndex(objectIndex)) : -1;
}

// The table of ModuleIndexOfObjectIndex: only a module's own object can be found as one.
std::vector<int32_t> ModulesOfObjectIndices() {
    ModuleLoadState& s = State();
    if (!s.file) return {};
    std::vector<int32_t> table(static_cast<size_t>(std::max(s.file->ObjectIndexCount(), 0)), -1);
    for (const chunks::ObjectChunk* object : s.moduleChunks) {
        int32_t index = -1;
        if (!object->GetObjectIndex(index) || index < 0 || static_cast<size_t>(index) >= table.size()) continue;
        // The file's own lookup decides when two objects carry the same index, so the table gives
        // the same answer as the slower path in ModuleIndexOfObjectIndex.
        if (s.file->GetObjectChunkByIndex(index) == object) table[static_cast<size_t>(index)] = ModuleIndexOf(object);
    }
    return table;
}

Module* ModuleRecord(int32_t index) {
    // Records 0 and 1 are the universe and its end record, so module 0 is record 2. The pointer
    // list has no such end record, which is why module i sits at i + 1 there.
    return &State().records[index + 2];
}

shell::Vector3 Vector(const chunks::ChunkIntVector& v) {
    return {v.x, v.y, v.z};
}

shell::Vector3 ScaledPosition(const chunks::ObjectChunk& object) {
    return Vector(ScaleFileVector(object.ObjectData().position));
}

// The module's map block: the loader's template, then what "MAPBLOCK" gives.
world::MapBlock* MakeModuleMapBlock(const chunks::ObjectChunk& object, int32_t shape) {
    auto* map = PoolNew<world::MapBlock>();
    if (!map) return nullptr;
    map->Type = 0;
    map->ShapeIndex = shape;
    map->FlagsA = 0x60000;
    map->FlagsC = 0x106;
    map->KindWord = 2;
    map->Position = ScaledPosition(object);
    // The chunk replaces the type, FlagsA and Word9. FlagsC, KindWord, the shape and the position
    // keep the values set above.
    if (const chunks::MapBlockChunk* chunk = object.FindMapBlock()) {
        map->Type = chunk->values[chunks::MapBlockChunk::kTypeValue];
        map->FlagsA = static_cast<uint32_t>(chunk->values[chunks::MapBlockChunk::kFlagsValue]);
        map->Word9 = chunk->values[chunks::MapBlockChunk::kViewValue];
    }
    return map;
}

bool CopyObjectProjectData(chunks::ObjectChunk& object, int32_t index, int32_t shape) {
    Module* module = ModuleRecord(index);
    module->MapBlockPtr = MakeModuleMapBlock(object, shape);
    const std::string& name = object.ObjectData().name;
    // The name is copied into the pool because the module record outlives the conversion's use of
    // the file chunks. The extra byte takes the terminating zero along.
    auto* copy = static_cast<char*>(PoolAllocateAligned(name.size() + 1, 1));
    if (!module->MapBlockPtr || !copy) return false;
    std::memcpy(copy, name.c_str(), name.size() + 1);
    module->Name = copy;
    module->Reference = ModuleReference::FromNumber(world::kModuleReferenceBase + static_cast<uint32_t>(index));
    return true;
}

// The modules of an AI module: its own first, then those the master lists.
bool MakeAIModuleList(AIModule& ai, int32_t own, const chunks::AIModuleMasterChunk* master) {
    ModuleLoadState& s = State();
    // Room for the module itself, each listed member and the closing null: a master listing 3
    // members gets 5 slots. Members that are skipped below leave slots unused after the null.
    const int32_t room = (master ? master->Modules().Count() : 0) + 2;
    auto** list = PoolNew<Module*>(static_cast<size_t>(room));
    if (!list) return false;
    int32_t n = 0;
    list[n++] = ModuleRecord(own);
    if (master) {
        for (const chunks::ObjectChunk* member : master->Modules()) {
            const int32_t index = ModuleIndexOf(member);
            // A listed object that did not become a module is passed over, and so is the master
            // itself, which already holds the first place.
            if (index < 0 || index == own) continue;
            ModuleRecord(index)->AIModulePtr = &ai;
            // This is how a slave gets its AI number: BuildAIModules skips slaves, so one that no
            // master lists stays at -1.
            s.moduleToAI[static_cast<size_t>(index)] = ai.Number;
            list[n++] = ModuleRecord(index);
        }
    }
    list[n] = nullptr;
    ai.ModuleList = list;
    return true;
}

bool MakeVisibilityList(Module* module, const chunks::VisibleModuleArrayChunk* array) {
    if (!array) {
        // The module sees only itself.
        auto* list = PoolNew<VisibilityEntry>(2);
        if (!list) return false;
        list[0].Number = ModuleReference::FromNumber(0);
        list[0].ModulePtr = module;
        list[1].EndFlag = 1;
        list[1].Number = ModuleReference::FromNumber(1);
        module->VisibilityList = list;
        module->VisibilityCount = 2;
        return true;
    }
    auto* list = PoolNew<VisibilityEntry>(array->entries.size() + 1);
    if (!list) return false;
    int32_t n = 0;
    for (size_t position = 0; position < array->entries.size(); ++position) {
        const chunks::VisibleModuleEntry& entry = array->entries[position];
        const int32_t seen = ModuleIndexOfObjectIndex(entry.moduleIndex);
        if (seen < 0) continue;
        VisibilityEntry& out = list[n++];
        // The number is the entry's position in the file's array, not in this list, so skipped
        // entries leave gaps. With 3 entries of which the second names no module, the list holds
        // numbers 0 and 2, the end entry is numbered 3, and the count is 3 with the end entry
        // included.
        out.Number = ModuleReference::FromNumber(static_cast<uint32_t>(position));
        // A nonzero first value makes the entry conditional, and the same value is kept as its
        // link number.
        out.Kind = entry.values.x != 0 ? world::kVisibilityConditional : world::kVisibilityPlain;
        out.LinkNumber = ModuleReference::FromNumber(static_cast<uint32_t>(entry.values.x));
        out.ModulePtr = ModuleRecord(seen);
        out.EntryFlags = entry.values.y;
    }
    list[n].EndFlag = 1;
    list[n].Number = ModuleReference::FromNumber(static_cast<uint32_t>(array->entries.size()));
    module->VisibilityList = list;
    module->VisibilityCount = n + 1;
    return true;
}

// The entry points from this AI module into its neighbours, and its adjacency from them.
bool MakeAdjacency(int32_t index, const chunks::ModuleDataChunk& data) {
    ModuleLoadState& s = State();
    const int32_t own = s.moduleToAI[static_cast<size_t>(index)];
    // Without an AI module there is nothing to connect, which is not a failure.
    if (own <= 0) return true;
    std::vector<const chunks::AdjacentModuleEntryPointsChunk*> lists;
    lists.push_back(data.FindChild<chunks::AdjacentModuleEntryPointsChunk>());
    // A master speaks for its slaves: their entry points are gathered here along with its own,
    // since ConvertOneModule returns before this step for a slave.
    if (const auto* master = data.FindChild<chunks::AIModuleMasterChunk>()) {
        for (const chunks::ObjectChunk* member : master->Modules()) {
            const chunks::ModuleDataChunk* memberData = member ? ModuleDataOf(*member) : nullptr;
            if (memberData) lists.push_back(memberData->FindChild<chunks::AdjacentModuleEntryPointsChunk>());
        }
    }
    std::vector<int32_t> met;
    for (const chunks::AdjacentModuleEntryPointsChunk* list : lists) {
        if (!list) continue;
        for (const chunks::AdjacentModuleEntryPoint& entry : list->entryPoints) {
            const int32_t neighbour = ModuleIndexOfObjectIndex(entry.moduleIndex);
            if (neighbour < 0) continue;
            const int32_t x = s.moduleToAI[static_cast<size_t>(neighbour)];
            // One entry point is kept for each neighbouring AI module, the first usable one in
            // list order. An entry that leads back into this AI module, as between a master and
            // its slave, is dropped.
            if (x <= 0 || x == own || std::find(met.begin(), met.end(), x) != met.end()) continue;
            // Tested before the neighbour is noted as met, so a skipped entry does not shut out a
            // later usable one into the same AI module.
            if (entry.entryFlags & (chunks::kEntryPointSkipped1 | chunks::kEntryPointSkipped2)) continue;
            AIModuleEntryPoint point;
            point.Position = Vector(ScaleFileVector(entry.position));
            point.FromAIModule = own;
            point.Flags = (entry.entryFlags & chunks::kEntryPointFlag3) ? 1 : 0;
            // The point is filed under the neighbour, because it is where an NPC coming from this
            // AI module enters that one. BuildAIModules must have sized the queues by now.
            s.pendingEntryPoints[static_cast<size_t>(x)].push_back(point);
            met.push_back(x);
        }
    }
    auto** adjacency = PoolNew<AIModule*>(met.size() + 1);
    if (!adjacency) return false;
    for (size_t i = 0; i < met.size(); ++i) adjacency[i] = &s.aiModules[met[i]];
    s.aiModules[own].Adjacency = adjacency;
    return true;
}

bool MakeWaypoints(Module* module, AIModule& ai, const chunks::WaypointsChunk* chunk) {
    ai.WaypointHeader = nullptr;
    if (!chunk || chunk->firstListLength <= 0) return true;
    const int32_t start = chunk->firstListStart;
    // The length is cut to what the array holds after the start: a start of 4 and a length of 10
    // over 12 waypoints give 8. A start past the end gives zero or less, and the module then goes
    // without waypoints.
    const int32_t count = std::min<int32_t>(chunk->firstListLength, static_cast<int32_t>(chunk->waypoints.size()) - start);
    if (start < 0 || count <= 0) return true;
    auto* header = PoolNew<WaypointList>();
    auto* waypoints = header ? PoolNew<Waypoint>(static_cast<size_t>(count)) : nullptr;
    if (!waypoints) return false;
    for (int32_t i = 0; i < count; ++i) {
        const chunks::Waypoint& record = chunk->waypoints[static_cast<size_t>(start + i)];
        Waypoint& out = waypoints[i];
        const shell::Vector3 centre = Vector(ScaleFileVector(record.centre));
        const shell::Vector3 opposite = Vector(ScaleFileVector(record.oppositeCorner));
        const shell::Vector3 corner = Vector(ScaleFileVector(record.corner));
        // The module's position must already be set, which ConvertOneModule does first. The two
        // extents below are relative to the waypoint's centre instead.
        out.Centre = FileDifference(centre, module->Position);
        out.UpperExtent = FileDifference(opposite, centre, 1);
        out.LowerExtent = FileDifference(corner, centre);
        out.Flags = record.flags & ~chunks::WaypointsChunk::kSecondListFlag;
        // A link to a waypoint the list does not have is dropped: the route search indexes by it.
        size_t kept = 0;
        // Links count from the start of the copied list, so the valid range is 0 to count - 1. The
        // kept links are counted first to allocate exactly that many; the copying loop below must
        // use the same test or it would overrun them.
        for (const auto& link : record.links) kept += link.values[0] >= 0 && link.values[0] < count;
        out.LinkCount = static_cast<int32_t>(kept);
        if (kept > 0) {
            out.Links = PoolNew<WaypointLink>(kept);
            if (!out.Links) return false;
            size_t k = 0;
            for (const auto& link : record.links)
                if (link.values[0] >= 0 && link.values[0] < count) out.Links[k++] = WaypointLink{link.values[0], link.values[1]};
        }
    }
    header->Count = count;
    header->Waypoints = waypoints;
    // The header is hung in the module and its AI module only when every waypoint is filled in, so
    // a failure above leaves neither pointing at a half-built list.
    module->WaypointHeader = header;
    ai.WaypointHeader = header;
    return true;
}

// Only looks chunks up and touches no shared state, since ConvertModuleData calls it from several
// threads. Without module data the other pointers stay null and `slave` stays false.
ModuleLoadState::DataParts FindDataParts(const chunks::ObjectChunk& object) {
    ModuleLoadState::DataParts parts;
    parts.data = ModuleDataOf(object);
    if (!parts.data) return parts;
    parts.visible = parts.data->FindChild<chunks::VisibleModuleArrayChunk>();
    parts.flags = parts.data->FindChild<chunks::ModuleFlagsChunk>();
    parts.acoustics = parts.data->FindChild<chunks::ModuleAcousticsChunk>();
    parts.slave = parts.data->FindChild<chunks::AIModuleSlaveChunk>() != nullptr;
    parts.waypoints = parts.data->FindChild<chunks::WaypointsChunk>();
    return parts;
}

// The position comes first because the extents and waypoints are measured from it. Visibility,
// flags and acoustics apply to slaves too; adjacency and waypoints are made only for a module that
// has data and is not a slave.
bool ConvertOneModule(int32_t index) {
    ModuleLoadState& s = State();
    chunks::ObjectChunk& object = *s.moduleChunks[static_cast<size_t>(index)];
    Module* module = ModuleRecord(index);
    module->Position = ScaledPosition(object);
    if (const chunks::ShapeChunk* shape = object.GetShapeChunk()) {
        const chunks::ChunkShapeData& data = shape->ShapeData();
        const chunks::ChunkIntVector& p = object.ObjectData().position;
        auto extent = [](int32_t position, int32_t corner, int32_t origin) {
            // The corner is placed in the level in file units, then scaled, and only then is the
            // scaled module position subtracted. Adding as doubles keeps a large position plus
            // corner from overflowing 32 bits.
            return FileDifference(ScaleFileValue(static_cast<double>(position) + corner), origin);
        };
        module->MaxX = extent(p.x, data.maximum.x, module->Position.x);
        module->MinX = extent(p.x, data.minimum.x, module->Position.x);
        module->MaxY = extent(p.y, data.maximum.y, module->Position.y);
        module->MinY = extent(p.y, data.minimum.y, module->Position.y);
        module->MaxZ = extent(p.z, data.maximum.z, module->Position.z);
        module->MinZ = extent(p.z, data.minimum.z, module->Position.z);
    }
    const ModuleLoadState::DataParts& parts = s.parts[static_cast<size_t>(index)];
    if (const auto* acoustics = parts.acoustics) {
        // A negative preset keeps the default the module was made with.
        if (acoustics->preset >= 0) module->AcousticPreset = acoustics->preset;
        // A negative level also keeps the default, 0 to 1 is taken as it is, and anything above 1
        // becomes -1. So 0.4 stays 0.4 and 1.5 turns into -1.
        if (acoustics->level >= 0.0f) module->Reverb = acoustics->level > 1.0f ? -1.0f : acoustics->level;
    }
    if (!MakeVisibilityList(module, parts.visible)) return false;
    if (parts.flags) module->Flags |= static_cast<uint32_t>(parts.flags->flags);
    if (!parts.data || parts.slave) return true;
    if (!MakeAdjacency(index, *parts.data)) return false;
    const int32_t own = s.moduleToAI[static_cast<size_t>(index)];
    if (own <= 0) return true;
    return MakeWaypoints(module, s.aiModules[own], parts.waypoints);
}

void MakeUniverse() {
    ModuleLoadState& s = State();
    Module& universe = s.records[0];
    // Resets the whole record, so CompleteAIModules must attach the visibility list after this
    // call, not before.
    universe = Module{};
    universe.Flags |= world::kModuleNotContainer;
    // With no modules this is the end record that EndModuleTables wrote, so a walk from here stops
    // at once.
    universe.FirstModule = &s.records[2];
    universe.Reference = ModuleReference::FromNumber(kUniverseReference);
    s.pointers[0] = &universe;
    s.records[1] = EndRecord(kEndRecordReference);
}

}  // namespace

bool BeginModuleTables(RifHandle* handle) {
    // Drops the tables of an earlier level first; the acoustic defaults survive this.
    ForgetModuleTables();
    ModuleLoadState& s = State();
    if (!handle || !handle->fileChunk) return false;
    s.file = handle->fileChunk.get();
    shell::List<chunks::ObjectChunk*> objects;
    s.file->ListObjectChunks(objects);
    int32_t candidates = 0;
    for (const chunks::ObjectChunk* object : objects) {
        // Counts the objects that may become modules, which is an upper limit, as some may never
        // be passed to MakeModuleFromObject.
        const chunks::ObjectHeaderChunk* header = object->FindHeader();
        if (header && !(header->flags & chunks::kObjectFlagPlacedObject)) ++candidates;
    }
    s.capacity = candidates;
    // Three more than the modules: the universe, the end record behind it and the one behind the
    // last module.
    s.records = PoolNew<Module>(static_cast<size_t>(candidates) + 3);
    s.pointers = PoolNew<Module*>(static_cast<size_t>(candidates) + 3);
    if (!s.records || !s.pointers) return false;
    s.records[1] = EndRecord(kEndRecordReference);
    // The empty table is closed at once; the first module overwrites this record, and
    // EndModuleTables writes the end record again behind the last one.
    s.records[2] = EndRecord();
    s.moduleChunks.reserve(static_cast<size_t>(candidates));
    s.moduleToAI.reserve(static_cast<size_t>(candidates));
    return true;
}

bool MakeModuleFromObject(RifHandle*, chunks::ObjectChunk& object, const ShapeCopyResult& shape,
                          int32_t textureAnimationShape) {
    ModuleLoadState& s = State();
    int32_t morphShape = -1;
    if (shape.morph) {
        const world::MorphFrameTable* header = shape.morph->Header;
        // The shape the first morph frame ends on is passed to the object's setup. It stays -1
        // without a morph, without frames or with a sequence length of zero.
        if (header && header->Frames && header->SequenceLength > 0) morphShape = header->Frames[0].EndShape;
    }
    // False is kept for running out of memory, so an object that finds no table or no free slot is
    // passed over and the load goes on.
    if (!s.records || s.count >= s.capacity) return true;
    const int32_t index = s.count++;
    Module* module = ModuleRecord(index);
    *module = Module{};
    module->Reverb = s.reverbDefault;
    module->AcousticPreset = s.presetDefault;
    s.moduleChunks.push_back(&object);
    s.moduleToAI.push_back(-1);
    // Together with the entry in moduleChunks this lets ModuleIndexOf find the module from its
    // object, as the master lists need.
    object.ObjectData().engineIndex = index;
    s.pointers[index + 1] = module;
    if (!CopyObjectProjectData(object, index, shape.displayShape)) return false;
    // Runs after the record has its name, reference and map block, since the setup is given the
    // module itself.
    SetUpObjectStrategyByType(&object, shape.displayShape, textureAnimationShape, morphShape, module);
    if (!IsSlave(object)) ++s.plannedAI;
    return true;
}

void EndModuleTables() {
    ModuleLoadState& s = State();
    if (!s.records) return;
    // Uses the modules really made, not the capacity, so unused slots lie behind the end record.
    s.records[s.count + 2] = EndRecord();
    s.pointers[s.count + 1] = nullptr;
}

// Must follow the last MakeModuleFromObject, because a master's members are found only once they
// are modules. If A is a master listing slave B and C stands alone, A and B share AI module 1, C
// gets 2, and the count is 3 with the empty entry 0.
bool BuildAIModules(RifHandle*) {
    ModuleLoadState& s = State();
    if (!s.records) return false;
    s.aiModules = PoolNew<AIModule>(static_cast<size_t>(s.plannedAI) + 1);
    if (!s.aiModules) return false;
    s.aiCount = 1;
    for (int32_t i = 0; i < s.count; ++i) {
        const chunks::ObjectChunk& object = *s.moduleChunks[static_cast<size_t>(i)];
        // The second test keeps the numbering within the array, which has room for plannedAI
        // entries besides entry 0.
        if (IsSlave(object) || s.aiCount > s.plannedAI) continue;
        AIModule& ai = s.aiModules[s.aiCount];
        ai.Number = s.aiCount++;
        ai.Position = ScaledPosition(object);
        Module* module = ModuleRecord(i);
        module->AIModulePtr = &ai;
        s.moduleToAI[static_cast<size_t>(i)] = ai.Number;
        const chunks::ModuleDataChunk* data = ModuleDataOf(object);
        if (!MakeAIModuleList(ai, i, data ? data->FindChild<chunks::AIModuleMasterChunk>() : nullptr)) return false;
    }
    const size_t tableBytes = sizeof(AIModuleEntryPoints) * static_cast<size_t>(s.aiCount);
    s.entryPoints = static_cast<AIModuleEntryPoints*>(shell::AllocateMem(tableBytes));
    if (!s.entryPoints) {
        SetOutOfLevelMemory(1);
        return false;
    }
    // The heap block is set to empty entries straight away, because ForgetModuleTables checks each
    // entry's pointer when it frees them, even after a later step has failed.
    for (int32_t n = 0; n < s.aiCount; ++n) s.entryPoints[n] = AIModuleEntryPoints{};
    s.pendingEntryPoints.assign(static_cast<size_t>(s.aiCount), {});
    return true;
}

bool ConvertModuleData(RifHandle*) {
    ModuleLoadState& s = State();
    // The chunks of each module's data are found first, on a few threads when there are many.
    s.parts.assign(static_cast<size_t>(s.count), {});
    // No more threads than modules are asked for, and with no modules at all the one job below
    // finds nothing to do.
    const unsigned threads = std::min<unsigned>(
        chunks::ChunkFileThreads(static_cast<size_t>(s.count) * kModuleDataShareBytes), static_cast<unsigned>(s.count));
    std::atomic<int32_t> next{0};
    chunks::RunChunkJobs(std::max(threads, 1u), [&](unsigned) {
        // Each worker draws the next number from the shared counter, so no two handle the same
        // module, and each result goes to its own slot without a lock.
        for (int32_t i = next++; i < s.count; i = next++)
            s.parts[static_cast<size_t>(i)] = FindDataParts(*s.moduleChunks[static_cast<size_t>(i)]);
    });
    s.moduleOfObject = ModulesOfObjectIndices();
    bool ok = true;
    // This part stays on one thread and in module order: it takes memory from the level pool and
    // appends to the queues of other AI modules.
    for (int32_t i = 0; i < s.count && ok; ++i) ok = ConvertOneModule(i);
    // Cleared on failure as well; later lookups go through the file again.
    s.moduleOfObject.clear();
    s.parts.clear();
    return ok;
}

bool CompleteAIModules(RifHandle*) {
    ModuleLoadState& s = State();
    if (!s.records || !s.entryPoints) return false;
    // Entry 0 is the empty AI module and is never entered. An AI module with nothing queued keeps
    // its zero count and null pointer.
    for (int32_t n = 1; n < s.aiCount; ++n) {
        const std::vector<AIModuleEntryPoint>& queued = s.pendingEntryPoints[static_cast<size_t>(n)];
        if (queued.empty()) continue;
        auto* points = static_cast<AIModuleEntryPoint*>(shell::AllocateMem(sizeof(AIModuleEntryPoint) * queued.size()));
        if (!points) {
            SetOutOfLevelMemory(1);
            return false;
        }
        const shell::Vector3& origin = s.aiModules[n].Position;
        for (size_t k = 0; k < queued.size(); ++k) {
            points[k] = queued[k];
            // The queued position is in level coordinates; here it becomes relative to the AI
            // module being entered, which is its master module's position.
            points[k].Position = FileDifference(queued[k].Position, origin);
        }
        // The array is handed to the table once it is filled; from then on ForgetModuleTables
        // frees it.
        s.entryPoints[n] = AIModuleEntryPoints{static_cast<int32_t>(queued.size()), points};
    }
    MakeUniverse();
    auto* list = PoolNew<VisibilityEntry>(static_cast<size_t>(s.count) + 1);
    if (!list) return false;
    for (int32_t j = 0; j < s.count; ++j) {
        // The universe sees every module, numbered from 1000 up. Three modules get 1000, 1001 and
        // 1002, the end entry gets 1003, and the count is 4.
        list[j].Number = ModuleReference::FromNumber(static_cast<uint32_t>(kUniverseEntryBase + j));
        list[j].ModulePtr = ModuleRecord(j);
    }
    list[s.count].EndFlag = 1;
    list[s.count].Number = ModuleReference::FromNumber(static_cast<uint32_t>(kUniverseEntryBase + s.count));
    s.records[0].VisibilityList = list;
    s.records[0].VisibilityCount = s.count + 1;
    world::SetAIModuleTable(s.aiModules, s.aiCount);
    return true;
}

void FreeTemporaryModuleTables() {
    ModuleLoadState& s = State();
    // `count` keeps its value while the chunk lists are emptied, so this null is what stops
    // ModuleIndexOfObjectIndex from indexing an empty list.
    s.file = nullptr;
    s.moduleChunks.clear();
    s.moduleToAI.clear();
    s.pendingEntryPoints.clear();
}

int32_t ModuleCount() {
    return State().count;
}

world::Module* GetModule(int32_t index) {
    const ModuleLoadState& s = State();
    return s.records && index >= 0 && index < s.count ? ModuleRecord(index) : nullptr;
}

world::Module* UniverseModule() {
    return State().records;
}

world::Module** ModulePointerList() {
    return State().pointers;
}

int32_t AIModuleCount() {
    return State().aiCount;
}

AIModule* GetAIModule(int32_t number) {
    const ModuleLoadState& s = State();
    return s.aiModules && number >= 0 && number < s.aiCount ? &s.aiModules[number] : nullptr;
}

const AIModuleEntryPoints* GetAIModuleEntryPoints(int32_t number) {
    const ModuleLoadState& s = State();
    return s.entryPoints && number >= 0 && number < s.aiCount ? &s.entryPoints[number] : nullptr;
}

AIModule* AIModuleOfObjectIndex(int32_t objectIndex) {
    const ModuleLoadState& s = State();
    const int32_t index = ModuleIndexOfObjectIndex(objectIndex);
    if (index < 0) return nullptr;
    // A module without an AI module has -1 here, which GetAIModule turns into null.
    return GetAIModule(s.moduleToAI[static_cast<size_t>(index)]);
}

void SetModuleAcousticDefaults(int32_t preset, float reverb) {
    State().presetDefault = preset;
    State().reverbDefault = reverb;
}

void RegisterModuleTable(int32_t environment) {
    ModuleLoadState& s = State();
    // The tables belong to one environment at a time, so the previous one loses its list before
    // the new one gets it.
    if (s.registeredEnvironment >= 0 && s.registeredEnvironment != environment)
        world::SetEnvironmentModuleList(s.registeredEnvironment, nullptr);
    world::SetEnvironmentModuleList(environment, s.pointers);
    // With no table the world is given a null list, and nothing is remembered for the teardown to
    // undo.
    s.registeredEnvironment = s.pointers ? environment : -1;
}

void ForgetModuleTables() {
    ModuleLoadState& s = State();
    if (s.entryPoints) {
        // The point arrays go before the table that holds their pointers.
        for (int32_t n = 0; n < s.aiCount; ++n)
            if (s.entryPoints[n].Points) shell::DeallocateMem(s.entryPoints[n].Points);
        shell::DeallocateMem(s.entryPoints);
    }
    // The world must keep nothing of the pool's memory once the pool is cleared: its lists, its AI
    // table and its camera-module hint, which nothing else lets go of, all go.
    if (s.registeredEnvironment >= 0 || s.aiModules) world::ResetModules();
    // The defaults are carried across the reset because BeginModuleTables calls this function too,
    // and defaults set before the load would otherwise be lost.
    const int32_t preset = s.presetDefault;
    const float reverb = s.reverbDefault;
    s = ModuleLoadState{};
    s.presetDefault = preset;
    s.reverbDefault = reverb;
}

}  // namespace kov::level
