/*
 * Works out module acoustics, reads and writes waypoints, and ties AI module slaves to their
 * masters. Waypoints are stored as one run of records in which a flag marks where the second list
 * begins; reading remembers the mark, and the step after reading turns it into list bounds. A
 * slave finds its master by object index once input is done. From then on each side points to the
 * other, so whichever is destroyed first must undo the link.
 */
#include "chunks/module.h"

#include <algorithm>
#include <cmath>

#include "chunks/registry.h"
#include "chunks/rif_file.h"

namespace kov::chunks {

ModuleDataChunk* FindModuleData(const ObjectChunk& object) {
    return object.FindChild<ModuleDataChunk>();
}

ModuleAcoustics ResolveModuleAcoustics(const ModuleAcousticsChunk* module, const ModuleAcousticDefaults& defaults) {
    ModuleAcoustics acoustics{defaults.kind, defaults.level};
    if (!module) return acoustics;
    // Zero is a valid preset and replaces the default; a negative one keeps it.
    if (module->preset >= 0) acoustics.preset = module->preset;
    // NaN needs its own test, since it fails both comparisons and would otherwise keep the
    // default. A level of 0.4 is taken, 1.5 becomes -1, and -0.5 leaves the default.
    if (std::isnan(module->level) || module->level > 1.0f) {
        acoustics.level = -1.0f;
    } else if (module->level >= 0.0f) {
        acoustics.level = module->level;
    }
    return acoustics;
}

// ---- WaypointsChunk ----

template <class IO>
void WaypointsChunk::Fields(IO& io) {
    int32_t count = FieldWriter::CountOf(waypoints);
    io.I32(count);
    if constexpr (IO::kReading) {
        // Cleared before the count is checked, so a failed read leaves no mark from an earlier
        // one.
        markedRecord_ = -1;
        if (count > kMaxWaypoints) {
            io.Fail();
            return;
        }
    }
    int32_t position = 0;
    io.Items(waypoints, count, kMinRecordBytes, [&](auto& field, Waypoint& w) {
        const int32_t index = position++;
        w.corner.Fields(field);
        w.oppositeCorner.Fields(field);
        w.centre.Fields(field);
        // The mark is derived from the list bounds when writing, never from the waypoint's own
        // flags. With an empty second list no record carries it.
        int32_t flags = w.flags & ~kSecondListFlag;
        if (!IO::kReading && secondListLength > 0 && index == secondListStart) flags |= kSecondListFlag;
        field.I32(flags);
        if constexpr (IO::kReading) {
            w.index = index;
            // If several records are marked, the last one wins.
            if (flags & kSecondListFlag) markedRecord_ = index;
            w.flags = flags & ~kSecondListFlag;
        }
        field.I32(w.value);
        field.CountedItems(w.links, 8, [](auto& f, Waypoint::Link& link) {
            f.I32(link.values[0]);
            f.I32(link.values[1]);
        });
        field.CountedItems(w.named, 8, [](auto& f, Waypoint::Named& named) {
            f.PaddedString(named.name);
            f.I32(named.value);
        });
    });
}

// The body is visible in this source file alone, so the three uses are instantiated here for other
// files to link to.
template void WaypointsChunk::Fields(FieldReader&);
template void WaypointsChunk::Fields(FieldWriter&);
template void WaypointsChunk::Fields(FieldSizer&);

PayloadStatus WaypointsChunk::AfterRead() {
    const auto count = static_cast<int32_t>(waypoints.size());
    // Without a mark all waypoints go to the first list. Ten waypoints marked at index 6 split
    // into lengths 6 and 4.
    SplitLists(markedRecord_ >= 0 ? markedRecord_ : count);
    markedRecord_ = -1;
    return PayloadStatus::Read;
}

void WaypointsChunk::SplitLists(int32_t start) {
    const auto count = static_cast<int32_t>(std::min<size_t>(waypoints.size(), kMaxWaypoints));
    start = std::clamp(start, 0, count);
    firstListStart = 0;
    firstListLength = static_cast<int16_t>(start);
    secondListStart = start;
    secondListLength = static_cast<int16_t>(count - start);
}

// ---- AI modules ----

AIModuleMasterChunk::~AIModuleMasterChunk() {
    // Clears the slaves' pointers directly, because Leave would erase from the list being walked.
    // A slave destroyed later then finds no master to touch.
    for (AIModuleSlaveChunk* slave : slaves_) {
        slave->joined_ = nullptr;
        slave->module_ = nullptr;
        slave->master_.Set(nullptr);
    }
}

AIModuleSlaveChunk::~AIModuleSlaveChunk() {
    Leave();
}

void AIModuleSlaveChunk::Leave() {
    if (joined_) {
        if (joined_->modules_.Contains(module_)) joined_->modules_.DeleteEntry(module_);
        std::vector<AIModuleSlaveChunk*>& slaves = joined_->slaves_;
        // The search always finds this slave, because joined_ is set only after it was added to
        // the list.
        slaves.erase(std::find(slaves.begin(), slaves.end(), this));
    }
    joined_ = nullptr;
    module_ = nullptr;
    master_.Set(nullptr);
}

void AIModuleSlaveChunk::PostInputProcessing() {
    // Leaving first keeps a repeated call from entering the module twice.
    Leave();
    RifFileChunk* file = FindRifFile(*this);
    if (!file) return;
    ObjectChunk* master = file->GetObjectChunkByIndex(masterIndex);
    ModuleDataChunk* masterData = master ? FindModuleData(*master) : nullptr;
    AIModuleMasterChunk* masterChunk = masterData ? masterData->FindFirstChild<AIModuleMasterChunk>() : nullptr;
    if (!masterChunk) return;
    // The member is the object whose module data holds this chunk.
    auto* ownData = dynamic_cast<ModuleDataChunk*>(Parent());
    auto* module = ownData ? dynamic_cast<ObjectChunk*>(ownData->Parent()) : nullptr;
    if (!module) return;
    // Every lookup has succeeded by now, so an early return leaves the slave wholly unjoined,
    // never half linked.
    masterChunk->modules_.AddEntry(module);
    masterChunk->slaves_.push_back(this);
    joined_ = masterChunk;
    module_ = module;
    master_.Set(master);
}

void RegisterModuleChunkClasses() {
    RegisterChunkClass<ModuleDataChunk>();
    RegisterChunkClass<VisibleModuleArrayChunk>();
    RegisterChunkClass<AdjacentModuleEntryPointsChunk>();
    RegisterChunkClass<ModuleFlagsChunk>();
    RegisterChunkClass<ModuleZoneChunk>();
    RegisterChunkClass<ModuleAcousticsChunk>();
    RegisterChunkClass<WaypointsChunk>();
    RegisterChunkClass<AIModuleMasterChunk>();
    RegisterChunkClass<AIModuleSlaveChunk>();
}

}  // namespace kov::chunks
