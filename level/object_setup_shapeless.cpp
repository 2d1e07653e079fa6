// The special objects of a level's environment have no shape of their own, so the placed-object set-up
// never meets them: each virtual object becomes a switch, hook, objective, damage volume or destruct
// timer by its strategy, and each sound, cable and particle generator gets its record here. Each static
// light goes to the first module whose box holds it, once at load, so that drawing a module never
// searches the level for its lights.
#include <algorithm>
#include <cstring>
#include <vector>

#include "chunks/environment.h"
#include "chunks/lighting.h"
#include "chunks/object.h"
#include "chunks/sound.h"
#include "chunks/start_position.h"
#include "chunks/strategy.h"
#include "level/level_environment.h"
#include "level/load_memory.h"
#include "level/module_load.h"
#include "level/object_setup.h"
#include "level/object_setup_placed.h"
#include "level/object_setup_shapeless.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "level/setup_records.h"
#include "level/track_setup.h"
#include "player/mission_objective.h"
#include "world/behaviour_kinds.h"
#include "world/module.h"

namespace kov::level {
namespace {

using world::BehaviourKind;
constexpr int32_t K(BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}

// Gives null for a null handle, a handle without environment data or an environment without
// special objects, so a caller needs a single test before it walks the children.
const chunks::SpecialObjectsChunk* SpecialObjects(const RifHandle* handle) {
    return handle && handle->environmentData ? handle->environmentData->FindChild<chunks::SpecialObjectsChunk>()
                                             : nullptr;
}

template <class T, class F>
void ForEach(const chunks::ParentChunk& parent, F&& f) {
    parent.ForEachChild<T>(f);
}

// One objective while the level's objectives are made, in order.
struct ObjectiveEntry {
    // Points into the chunk tree and is not a copy; the entries last only while
    // SetUpVirtualObjects runs.
    const chunks::ObjectiveStrategyData* data = nullptr;
    chunks::SBName name;
    // Null while the entries are collected; the first loop of CreateLevelObjectives fills it, and
    // the second depends on that.
    player::MissionObjective* objective = nullptr;
};

// Keeps the list sorted as it grows: with orders 1, 3 and 5 held, a new 3 goes in before the 5 and
// after the older 3. When no held order is greater, find_if gives the end and the entry is
// appended.
void InsertByOrder(std::vector<ObjectiveEntry>& entries, const ObjectiveEntry& entry) {
    // Before the first entry of a greater order: equal orders keep file order.
    auto at = std::find_if(entries.begin(), entries.end(),
                           [&](const ObjectiveEntry& e) { return e.data->order > entry.data->order; });
    entries.insert(at, entry);
}

// Works in two passes, because an objective may depend on one that comes later in the order: both
// must exist before a link between them can be made.
void CreateLevelObjectives(std::vector<ObjectiveEntry>& entries) {
    for (ObjectiveEntry& entry : entries) {
        const chunks::ObjectiveStrategyData& d = *entry.data;
        // Bit 0 adds 2 and a clear bit 1 adds 1 to a base of 1, so flags 0 give state 2, flags 1
        // give 4, flags 2 give 1 and flags 3 give 3.
        const int32_t state = 1 + ((d.objectiveFlags & 1) ? 2 : 0) + ((d.objectiveFlags & 2) ? 0 : 1);
        const int32_t completion = d.mode == chunks::ObjectiveStrategyData::kModeCompletesLevel
                                       ? player::kObjectiveCompletesLevel
                                       : 0;
        entry.objective = player::CreateMissionObjective(d.descriptionText, state, d.completionText, completion);
        auto* setup = SetupNew<ObjectiveHookSetup>();
        setup->Objective = entry.objective;
        setup->Name = entry.name;
        AddObjectSetupRecord(nullptr, entry.name, K(BehaviourKind::ObjectiveHook), setup, -1, nullptr, 0);
    }
    for (const ObjectiveEntry& entry : entries)
        for (const auto& dependant : entry.data->dependents) {
            // Looks the dependant up by name across the whole list. With duplicate names the first
            // in order is linked, and a name that no objective has is dropped without a message.
            auto match = std::find_if(entries.begin(), entries.end(),
                                      [&](const ObjectiveEntry& e) { return e.name == dependant.name; });
            if (match != entries.end()) entry.objective->AddDependant(match->objective, dependant.flags);
        }
}

// Turns one virtual object into a set-up record at once, except an objective, which is only put in
// the list because its place among the others is not known until the whole file has been walked.
// An object that lacks its strategy or its properties chunk is passed over.
void SetUpVirtualObject(const chunks::VirtualObjectChunk& object, std::vector<ObjectiveEntry>& objectives) {
    const auto* strategy = object.FindChild<chunks::ObjectStrategyChunk>();
    const auto* properties = object.FindChild<chunks::VirtualObjectPropertiesChunk>();
    if (strategy == nullptr || properties == nullptr) return;
    const chunks::StrategyData& data = strategy->Data();
    const char* name = properties->name.c_str();
    const chunks::SBName sbName = properties->sbName;
    // The type number chooses the case, and a dynamic_cast then checks the class before its fields
    // are read. If the two disagree, no record is made for the objective, hook, volume or timer.
    // Types not listed are ignored.
    switch (data.strategyType) {
    case chunks::BinarySwitchStrategyData::kType:
    case chunks::LinkSwitchStrategyData::kType:
    case chunks::MultiSwitchStrategyData::kType:
    case chunks::VolumeSwitchStrategyData::kType: {
        SwitchSource source;
        source.isVirtual = true;
        source.name = name;
        source.sbName = sbName;
        AddSwitchRecord(source, data);
        return;
    }
    case chunks::ObjectiveStrategyData::kType:
        if (const auto* objective = dynamic_cast<const chunks::ObjectiveStrategyData*>(&data))
            InsertByOrder(objectives, {objective, sbName, nullptr});
        return;
    case chunks::MessageHookStrategyData::kType:
        if (const auto* hook = dynamic_cast<const chunks::MessageHookStrategyData*>(&data)) {
            using D = chunks::MessageHookStrategyData;
            auto* setup = SetupNew<MessageHookSetup>();
            setup->HookValue = hook->Value(D::kHookValue);
            setup->Name = sbName;
            // The file's bit 0 means disabled, so it is turned round: flags 0 give Enabled 1,
            // flags 1 give 0.
            setup->Enabled = (hook->Value(D::kHookFlags) & 1) ? 0 : 1;
            AddObjectSetupRecord(name, sbName, K(BehaviourKind::MessageHook), setup, -1, nullptr, 0);
        }
        return;
    case chunks::DamageVolumeStrategyData::kType:
        if (const auto* volume = dynamic_cast<const chunks::DamageVolumeStrategyData*>(&data)) {
            using D = chunks::DamageVolumeStrategyData;
            auto* setup = SetupNew<DamageVolumeSetup>();
            setup->Name = sbName;
            // The corners are converted one by one and not sorted into a minimum and a maximum, so
            // code that reads the record must not take Corner as the lower one.
            setup->Corner = FileToWorldPosition(
                {volume->Value(D::kCornerX), volume->Value(D::kCornerY), volume->Value(D::kCornerZ)});
            setup->OppositeCorner = FileToWorldPosition(
                {volume->Value(D::kOppositeX), volume->Value(D::kOppositeY), volume->Value(D::kOppositeZ)});
            setup->Damage = volume->Value(D::kDamage);
            const int32_t flags = volume->Value(D::kVolumeFlags);
            // Bit 0 is kept and bit 1 is stored inverted: file flags 0, 1, 2 and 3 become 2, 3, 0
            // and 1.
            setup->Flags = (flags & 1) | ((flags & 2) ? 0 : 2);
            AddObjectSetupRecord(name, sbName, K(BehaviourKind::DamageVolume), setup, -1, nullptr, 0);
        }
        return;
    case chunks::DestructTimerStrategyData::kType:
        if (const auto* timer = dynamic_cast<const chunks::DestructTimerStrategyData*>(&data)) {
            auto* setup = SetupNew<DestructTimerSetup>();
            setup->Name = sbName;
            setup->Time = DestructTime(timer->Value(chunks::DestructTimerStrategyData::kTime));
            AddObjectSetupRecord(name, sbName, K(BehaviourKind::DestructTimer), setup, -1, nullptr, 0);
        }
        return;
    default: return;
    }
}

}  // namespace

int32_t DestructTime(int32_t seconds) {
    // Seconds << 16 in 64 bits: a damaged count of seconds cannot wrap to a short or negative time.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{seconds} << 16, 0, INT32_MAX));
}

void SetUpVirtualObjects(RifHandle* handle) {
    const chunks::SpecialObjectsChunk* special = SpecialObjects(handle);
    if (special == nullptr) return;
    std::vector<ObjectiveEntry> objectives;
    ForEach<chunks::VirtualObjectChunk>(*special,
                                        [&](chunks::VirtualObjectChunk& v) { SetUpVirtualObject(v, objectives); });
    // Must follow the walk, since only then is the list complete and in its final order. The
    // objective records are therefore added after those of the other virtual objects.
    CreateLevelObjectives(objectives);
}

void SetUpSoundObjects(RifHandle* handle) {
    const chunks::SpecialObjectsChunk* special = SpecialObjects(handle);
    if (special == nullptr) return;
    ForEach<chunks::SoundObjectChunk>(*special, [](chunks::SoundObjectChunk& s) {
        auto* setup = SetupNew<PlacedSoundSetup>();
        setup->Position = FileToWorldPosition(s.position);
        setup->InnerRange = ScaleFileValue(static_cast<double>(s.innerRange));
        setup->OuterRange = ScaleFileValue(static_cast<double>(s.outerRange));
        setup->Volume = s.volume;
        setup->Pitch = s.pitch;
        // Both bits are stored inverted: file flags 0, 1, 2 and 3 become 3, 2, 1 and 0.
        setup->Flags = ((s.flags & 1) ? 0 : 1) | ((s.flags & 2) ? 0 : 2);
        // The record gets its own copy, with one more char for the closing zero, so that the name
        // does not depend on the chunk tree staying in memory.
        setup->SoundName = SetupNew<char>(s.soundName.size() + 1);
        std::memcpy(setup->SoundName, s.soundName.c_str(), s.soundName.size() + 1);
        // A chunk without a sound still gets a record, with a null Sound.
        setup->Sound = s.HasSound() ? FindOrLoadLevelSound(s.soundName.c_str()) : nullptr;
        AddObjectSetupRecord(s.objectName.c_str(), s.ComputeUniqueName(), K(BehaviourKind::PlacedSound), setup, -1,
                             nullptr, 0);
    });
}

void SetUpCables(RifHandle* handle) {
    const chunks::SpecialObjectsChunk* special = SpecialObjects(handle);
    if (special == nullptr) return;
    ForEach<chunks::CableChunk>(*special, [](chunks::CableChunk& c) {
        auto* setup = SetupNew<RechargePointSetup>();
        setup->Name = c.sbName;
        setup->Position = FileToWorldPosition(c.position);
        const std::array<int32_t, 3> values = c.RechargeValues();
        std::copy(values.begin(), values.end(), setup->Values);
        AddObjectSetupRecord(nullptr, c.sbName, K(BehaviourKind::RechargePoint), setup, 0, nullptr, 0);
    });
}

void SetUpParticleGenerators(RifHandle* handle) {
    const chunks::SpecialObjectsChunk* special = SpecialObjects(handle);
    if (special == nullptr) return;
    ForEach<chunks::ParticleGeneratorChunk>(*special, [](chunks::ParticleGeneratorChunk& p) {
        const chunks::ParticleGeneratorDataChunk* data = p.FindData();
        // Leaves the lambda, not the walk: a generator without its data chunk is skipped and the
        // next one is handled.
        if (data == nullptr) return;
        auto* setup = SetupNew<ParticleGeneratorSetup>();
        setup->Name = data->sbName;
        setup->Handed[0] = data->handed[0];
        setup->Handed[1] = data->handed[1];
        setup->Position = FileToWorldPosition(data->position);
        // The four file values are in the file's convention and must be brought to the engine's
        // before the matrix is made from them.
        const chunks::ChunkQuaternion q{data->orientation[0], data->orientation[1], data->orientation[2],
                                        data->orientation[3]};
        shell::QuaternionToMatrix(chunks::ToEngineQuaternion(q), setup->Orientation);
        setup->Mode = data->mode;
        setup->Sound = MakeTrackSoundFromIndexedSound(p.FindSound());
        const chunks::ParticleGeneratorSettings settings = data->Settings();
        setup->Rate = settings.rate;
        setup->FixedValue = settings.fixedValue;
        setup->ScaledValue = settings.scaledValue;
        setup->Flags = settings.flags;
        AddObjectSetupRecord(data->name.c_str(), data->sbName, K(BehaviourKind::ParticleGenerator), setup, 0,
                             p.FindAlternateLocations(), 0);
    });
}

// Needs the modules to be loaded already, because it reads their boxes and writes the light blocks
// into them.
void SetUpLevelLights(RifHandle* handle) {
    // Comes before the early returns, so a level without an environment, a light set or an
    // ambience chunk does not keep the ambience of the level before.
    SetLevelAmbience(std::nullopt);
    const chunks::EnvironmentDataChunk* environment = handle ? handle->environmentData : nullptr;
    if (environment == nullptr) return;
    const chunks::LightSetChunk* lights = chunks::FindNormalLightSet(*environment);
    if (lights == nullptr) return;
    if (const chunks::AmbienceChunk* ambience = lights->FindAmbience()) {
        SetLevelAmbience(ambience->level);
        ApplyLevelAmbience();
    }
    std::vector<chunks::LightModuleBox> boxes;
    // One box is added per module, without skipping, so that the index of a box, and of its list
    // in the assignment, is also the module's number.
    for (int32_t i = 0; i < ModuleCount(); ++i) {
        const world::Module* m = GetModule(i);
        chunks::LightModuleBox box;
        box.flags = static_cast<int32_t>(m->Flags);
        box.position = {m->Position.x, m->Position.y, m->Position.z};
        box.minimum = {m->MinX, m->MinY, m->MinZ};
        box.maximum = {m->MaxX, m->MaxY, m->MaxZ};
        boxes.push_back(box);
    }
    const std::vector<std::vector<chunks::ModuleLightRecord>> assigned =
        chunks::AssignStandardLightsToModules(*lights, boxes, LevelScaleFactor());
    for (int32_t i = 0; i < ModuleCount() && static_cast<size_t>(i) < assigned.size(); ++i) {
        const std::vector<chunks::ModuleLightRecord>& list = assigned[static_cast<size_t>(i)];
        if (list.empty()) continue;
        world::Module* m = GetModule(i);
        world::LightBlock* blocks = PoolNew<world::LightBlock>(list.size());
        // When the pool has no room, the modules already handled keep their lights, and this one
        // and those after it get none from here.
        if (blocks == nullptr) {
            SetOutOfLevelMemory(1);
            return;
        }
        for (size_t k = 0; k < list.size(); ++k) {
            const chunks::ModuleLightRecord& light = list[k];
            world::LightBlock& b = blocks[k];
            // The 32 flag bits are spread over four bytes, lowest first: 0x04030201 gives
            // LightFlags0 0x01 and the three LightFlagBytes 0x02, 0x03 and 0x04.
            b.LightFlags0 = static_cast<uint8_t>(light.flags);
            b.LightFlagBytes[0] = static_cast<uint8_t>(light.flags >> 8);
            b.LightFlagBytes[1] = static_cast<uint8_t>(light.flags >> 16);
            b.LightFlagBytes[2] = static_cast<uint8_t>(light.flags >> 24);
            b.LightType = 2;
            b.LightWorld = {light.position.x, light.position.y, light.position.z};
            b.LightBright = light.brightness;
            b.LightWords[0] = light.brightness;
            b.LightColour[0] = light.colour.first;
            b.LightColour[1] = light.colour.second;
            b.LightColour[2] = light.colour.third;
            b.LightRange = light.range;
        }
        // The count is the length of the block, so the two are set together, once the block is
        // filled.
        m->StaticLightCount = static_cast<int32_t>(list.size());
        m->StaticLights = blocks;
    }
}

}  // namespace kov::level
