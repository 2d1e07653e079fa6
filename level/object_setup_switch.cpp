// Switch records of placed and virtual objects: a binary switch with its targets, or a link switch that
// also names the switches it works with.
#include <algorithm>

#include "chunks/object.h"
#include "chunks/strategy.h"
#include "level/object_setup.h"
#include "level/object_setup_placed.h"
#include "level/setup_records.h"
#include "level/track_setup.h"
#include "world/behaviour_kinds.h"

namespace kov::level {
namespace {

using world::BehaviourKind;

// Builds the controller at rest at its start: the loop, back-and-forth and playing flags are
// cleared, as is bit 0x100, and both times go to 0, so the track is not already running when the
// level begins. The result is null for a virtual object, a missing object, or an object from which
// no controller was made.
objects::TrackController* SwitchTrack(const SwitchSource& source) {
    if (source.isVirtual || source.object == nullptr) return nullptr;
    objects::TrackController* track = MakeTrackControllerFromChunk(*source.object);
    if (track == nullptr) return nullptr;
    track->Flags &= ~(objects::kTrackLoops | objects::kTrackBackAndForth | objects::kTrackPlaying | 0x100u);
    track->TimeInSection = 0;
    track->InitialTime = 0;
    return track;
}

// Leaves a virtual object's record as SetupNew made it; the position and angles of 0 promised in
// the header rest on that memory being zeroed.
template <class T>
void Place(T& record, const SwitchSource& source) {
    if (source.isVirtual || source.object == nullptr) return;
    record.Position = FileToWorldPosition(source.object->ObjectData().position);
    record.Angles = FileToWorldAngles(source.object->ObjectData().orientation);
}

// Reads a placed switch's object without a null test; the first line of AddSwitchRecord has
// already refused a placed source without one.
chunks::SBName NameOf(const SwitchSource& source) {
    return source.isVirtual ? source.sbName : source.object->ComputeUniqueName();
}

template <class T>
void Add(const SwitchSource& source, int32_t kind, T* setup) {
    const char* name = source.isVirtual ? source.name : source.object->GetName();
    AddObjectSetupRecord(name, NameOf(source), kind, setup, source.shapeIndex, nullptr, 0);
}

// Copies the names into set-up memory, so the record does not point into the strategy's own
// vector. The caller stores the count beside the table, since the table has no end mark.
SBName* NameTable(const std::vector<chunks::SBName>& names) {
    SBName* table = SetupNew<SBName>(names.size());
    std::copy(names.begin(), names.end(), table);
    return table;
}

// Types 66 and 68: with linked switches a link switch, else a binary one.
void AddMultiSwitch(const SwitchSource& source, const chunks::MultiSwitchValues& values, bool volume,
                    const chunks::ChunkIntVector* corner, const chunks::ChunkIntVector* opposite) {
    const int32_t n = static_cast<int32_t>(values.targets.size());
    // Only bits 1 and 2 pass: a flagWord of 7 gives 6. Bit 0 of Flags comes from switchFlags in
    // the binary record and stays 0 in the link record.
    const int32_t flagBits = static_cast<int32_t>(values.flagWord & 6u);
    shell::Vector3 c{}, o{};
    if (volume && corner && opposite) {
        c = FileToWorldPosition(*corner);
        o = FileToWorldPosition(*opposite);
    }
    if (values.linkedSwitches.empty()) {
        auto* setup = SetupNew<BinarySwitchSetup>();
        Place(*setup, source);
        std::copy(std::begin(values.values), std::end(values.values), setup->Values);
        setup->TargetCount = n;
        // Two parallel tables, in which entry i of both belongs to target i; the link record below
        // holds the pair in a single SwitchTargetEntry.
        setup->TargetNames = SetupNew<SBName>(static_cast<size_t>(n));
        setup->TargetRequests = SetupNew<int32_t>(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            setup->TargetNames[i] = values.targets[static_cast<size_t>(i)].name;
            // The request is taken as it is, whereas the single-target switches in AddSwitchRecord
            // force its bit 0 on.
            setup->TargetRequests[i] = values.targets[static_cast<size_t>(i)].request;
        }
        setup->ShapeIndex = source.shapeIndex;
        setup->Name = NameOf(source);
        setup->Track = SwitchTrack(source);
        setup->VolumeFlag = volume ? 1 : 0;
        setup->Corner = c;
        setup->OppositeCorner = o;
        setup->Flags = (values.switchFlags & 1) | flagBits;
        Add(source, static_cast<int32_t>(BehaviourKind::BinarySwitch), setup);
        return;
    }
    auto* setup = SetupNew<LinkSwitchSetup>();
    Place(*setup, source);
    setup->SwitchFlags = values.switchFlags;
    // Only the link record limits the first value: 2 stays 2, while 3 becomes 0. The binary record
    // above copies it unchanged.
    setup->Values[0] = values.values[0] > 2 ? 0 : values.values[0];
    setup->Values[1] = values.values[1];
    setup->Values[2] = values.values[2];
    setup->TargetCount = n;
    setup->Targets = SetupNew<SwitchTargetEntry>(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        setup->Targets[i].Name = values.targets[static_cast<size_t>(i)].name;
        setup->Targets[i].Request = values.targets[static_cast<size_t>(i)].request;
    }
    setup->ShapeIndex = source.shapeIndex;
    setup->Track = SwitchTrack(source);
    setup->Name = NameOf(source);
    setup->LinkedCount = static_cast<int32_t>(values.linkedSwitches.size());
    setup->Linked = NameTable(values.linkedSwitches);
    setup->VolumeFlag = volume ? 1 : 0;
    setup->Corner = c;
    setup->OppositeCorner = o;
    setup->Flags = flagBits;
    Add(source, static_cast<int32_t>(BehaviourKind::LinkSwitch), setup);
}

}  // namespace

// The class of the data picks the record, not its type number, and data of none of the four
// classes adds nothing. The two single-target classes are built here, and the other two share
// AddMultiSwitch.
void AddSwitchRecord(const SwitchSource& source, const chunks::StrategyData& data) {
    if (!source.isVirtual && source.object == nullptr) return;
    if (const auto* binary = dynamic_cast<const chunks::BinarySwitchStrategyData*>(&data)) {
        const chunks::BinarySwitchValues& v = binary->switchValues;
        auto* setup = SetupNew<BinarySwitchSetup>();
        Place(*setup, source);
        std::copy(std::begin(v.values), std::end(v.values), setup->Values);
        setup->TargetCount = 1;
        setup->TargetNames = SetupNew<SBName>(1);
        setup->TargetNames[0] = v.target;
        setup->TargetRequests = SetupNew<int32_t>(1);
        // Bit 0 is set whatever the file says: a request of 4 becomes 5, and 5 stays 5.
        setup->TargetRequests[0] = v.targetRequest | 1;
        setup->ShapeIndex = source.shapeIndex;
        setup->Name = NameOf(source);
        setup->Track = SwitchTrack(source);
        setup->Flags = v.switchFlags & 7;
        Add(source, static_cast<int32_t>(BehaviourKind::BinarySwitch), setup);
        return;
    }
    if (const auto* link = dynamic_cast<const chunks::LinkSwitchStrategyData*>(&data)) {
        const chunks::BinarySwitchValues& v = link->switchValues;
        auto* setup = SetupNew<LinkSwitchSetup>();
        Place(*setup, source);
        setup->SwitchFlags = v.switchFlags & 1;
        std::copy(std::begin(v.values), std::end(v.values), setup->Values);
        setup->TargetCount = 1;
        setup->Targets = SetupNew<SwitchTargetEntry>(1);
        setup->Targets[0].Name = v.target;
        setup->Targets[0].Request = v.targetRequest | 1;
        setup->ShapeIndex = source.shapeIndex;
        setup->Track = SwitchTrack(source);
        setup->Name = NameOf(source);
        setup->LinkedCount = static_cast<int32_t>(link->linkedSwitches.size());
        setup->Linked = NameTable(link->linkedSwitches);
        // The file's switch flags are split: bit 0 went to SwitchFlags above, and bits 1 and 2 go
        // here, where bit 0 marks a virtual object instead. Switch flags of 7 give SwitchFlags 1,
        // with Flags 6 for a placed switch and 7 for a virtual one.
        setup->Flags = (source.isVirtual ? 1 : 0) | (v.switchFlags & 6);
        Add(source, static_cast<int32_t>(BehaviourKind::LinkSwitch), setup);
        return;
    }
    if (const auto* multi = dynamic_cast<const chunks::MultiSwitchStrategyData*>(&data)) {
        AddMultiSwitch(source, multi->switches, false, nullptr, nullptr);
        return;
    }
    if (const auto* volume = dynamic_cast<const chunks::VolumeSwitchStrategyData*>(&data))
        AddMultiSwitch(source, volume->switches, true, &volume->corner, &volume->oppositeCorner);
}

}  // namespace kov::level
