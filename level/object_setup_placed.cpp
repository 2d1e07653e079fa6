// Set-up records of the level's modules (doors, lifts, light effects, animated textures) and placed
// objects (switches, inanimate and breakable objects, placed lights, platform lifts, track objects and
// fans), from their strategy data.
#include <algorithm>
#include <cstdio>

#include "chunks/lighting.h"
#include "chunks/object.h"
#include "chunks/strategy.h"
#include "level/module_load.h"
#include "level/object_setup.h"
#include "level/object_setup_placed.h"
#include "level/rif_load.h"
#include "level/setup_records.h"
#include "level/shape_copy.h"
#include "level/track_setup.h"
#include "net/net_game_settings.h"
#include "shell/core/dx_log.h"
#include "world/behaviour_kinds.h"
#include "world/world_objects.h"
#include "world/game_state.h"

namespace kov::level {
namespace {

using world::BehaviourKind;
// Turns the strategy data of level objects into set-up records, each filed under a behaviour kind.
// SetUpObjectStrategyByType handles modules and SetUpObjectStrategy handles placed objects; both
// find the object's strategy data, switch on its type, fill a block from SetupNew and pass it to
// AddObjectSetupRecord. Objects without strategy data can still get a default record. Module
// records refer to their module by its index in the module tables, so those tables must be filled
// first.
constexpr int32_t K(BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}

// 655360 / time (tenths of a second, unsigned 8-bit); the default when the time is 0.
int32_t DoorRate(int32_t time, int32_t fallback) {
    // Only the low byte counts, so a time of 256 also takes the fallback. A time of 20 (two
    // seconds) gives 655360 / 20 = 32768.
    const int32_t tenths = time & 0xFF;
    return tenths == 0 ? fallback : 655360 / tenths;
}
// The rate DoorRate gives for a time of 10, that is one second for the whole 65536 range.
constexpr int32_t kFirstDoorRate = 65536;
// The rate for a time of 5, half a second: by default a door closes twice as fast as it opens.
constexpr int32_t kSecondDoorRate = 131072;

// The module's own reference; "null" for an object the module tables did not take.
world::ModuleReference ModuleName(const chunks::ObjectChunk& object) {
    // The index is range-checked before the cast below; a negative one would otherwise wrap to a
    // huge unsigned number and name a module that does not exist.
    const int32_t index = object.ObjectData().engineIndex;
    if (index < 0 || index >= ModuleCount()) return world::ModuleReference{};
    return world::ModuleReference::FromNumber(world::kModuleReferenceBase + static_cast<uint32_t>(index));
}

// Returns a pointer into the chunk's own data, so it is valid only while the object is loaded.
// Null means the object has no strategy, which both entry points treat as a case of its own rather
// than an error.
chunks::StrategyData* StrategyOf(const chunks::ObjectChunk& object) {
    chunks::ObjectStrategyChunk* strategy = object.FindStrategyData();
    return strategy ? &strategy->Data() : nullptr;
}

// An object without a header yields 0, which makes Allowed refuse it.
uint32_t HeaderFlags(const chunks::ObjectChunk& object) {
    const chunks::ObjectHeaderChunk* header = object.FindHeader();
    return header ? header->flags : 0;
}

// Any species value other than the two named ones counts as marine, so there is always exactly one
// species flag to test.
uint32_t LocalSpeciesBit() {
    switch (world::GameState().Species) {
    case world::kSpeciesZharkrin: return chunks::kObjectFlagZharkrin;
    case world::kSpeciesVrask: return chunks::kObjectFlagVrask;
    default: return chunks::kObjectFlagMarine;
    }
}

// Both conditions must hold: the object is marked for set-up, and it is marked for the species
// being played. An object marked for set-up but for no species is refused.
bool Allowed(uint32_t flags) {
    return (flags & chunks::kObjectFlagSetUp) && (flags & LocalSpeciesBit());
}

template <class T>
void Place(T& record, const chunks::ObjectChunk& object) {
    // Position and orientation are converted from file to world form here, so T needs only fields
    // named Position and Angles.
    record.Position = FileToWorldPosition(object.ObjectData().position);
    record.Angles = FileToWorldAngles(object.ObjectData().orientation);
}

// ---- Modules ----

template <class T>
void AddModuleRecord(chunks::ObjectChunk& object, int32_t kind, T* data, int32_t shapeIndex) {
    // Modules pass no alternate locations and flags of 0; AddPlaced is the counterpart that can
    // supply both.
    AddObjectSetupRecord(object.GetName(), object.ComputeUniqueName(), kind, data, shapeIndex, nullptr, 0);
}

// Serves two cases: a door with strategy data, and a module that merely has a morph, for which
// door is null and the defaults apply. module may be null too; then only the flag on the module is
// left out.
void AddProximityDoor(chunks::ObjectChunk& object, const chunks::DoorStrategyData* door, int32_t shapeIndex,
                      int32_t morphNumber, world::Module* module) {
    auto* setup = SetupNew<world::ProximityDoorSetup>();
    setup->ModuleName = ModuleName(object);
    setup->ClosedShape = shapeIndex;
    setup->OpenShape = morphNumber;
    setup->Name = object.ComputeUniqueName();
    using D = chunks::DoorStrategyData;
    // The masked bits are kept in place, not reduced to 0 or 1, so Locked must be tested for
    // non-zero rather than compared with 1.
    setup->Locked = door ? (door->Value(D::kDoorFlags) & chunks::kDoorFlagHandedToProximityDoor) : 0;
    setup->OpeningSpeed = door ? DoorRate(door->Value(D::kFirstTime), kFirstDoorRate) : kFirstDoorRate;
    setup->ClosingSpeed = door ? DoorRate(door->Value(D::kSecondTime), kSecondDoorRate) : kSecondDoorRate;
    // Carries the door's bit 27 over to the same bit of the live module; OR keeps the module's
    // other flags.
    if (door && (door->Value(D::kDoorFlags) & chunks::kDoorFlagModuleBit27) && module)
        module->Flags |= 0x8000000u;
    AddModuleRecord(object, K(BehaviourKind::ProximityDoor), setup, shapeIndex);
}

// Adds one record for this lift and one for each named station in another level. All of them share
// a group name that each lift works out for itself, without looking at the others' records.
void AddLift(chunks::ObjectChunk& object, const chunks::LiftStrategyData& lift, int32_t shapeIndex) {
    auto* setup = SetupNew<LiftSetup>();
    const chunks::SBName own = object.ComputeUniqueName();
    chunks::SBName group = own;
    // The group takes the lowest of the lift's own name and its stations' names. If A, B and C
    // each list the other two, all three arrive at A whatever the order of their lists.
    for (const chunks::SBName& station : lift.stations) group = chunks::GetLowerSBName(group, station);
    setup->GroupName = group;
    // Only the lift whose own name is the lowest controls the group: in the group A, B, C that is
    // A, while B and C get 0. A lift with no stations always controls itself.
    setup->ControlsGroup = group == own ? 1 : 0;
    // The added 1 is this lift itself: two stations here and one entry elsewhere make 4.
    setup->StationCount = static_cast<int32_t>(lift.stations.size() + lift.entries.size() + 1);
    // The file's value order differs from the record's: 0 and 1 are doors, 2 and 3 call switches,
    // 4 and 5 inside switches, 6 the turn and 7 the station index.
    setup->CallSwitchName[0] = lift.values[2];
    setup->CallSwitchName[1] = lift.values[3];
    setup->DoorName[0] = lift.values[0];
    setup->DoorName[1] = lift.values[1];
    setup->InsideSwitchName[0] = lift.values[4];
    setup->InsideSwitchName[1] = lift.values[5];
    setup->OwnName = own;
    setup->Environment = world::GameState().Environment;
    setup->StationIndex = lift.values[7];
    setup->Turn = lift.values[6];
    setup->Flags = lift.finalValue;
    setup->ModuleName = ModuleName(object);
    setup->Name = own;
    AddModuleRecord(object, K(BehaviourKind::Lift), setup, shapeIndex);
    // The stations in other levels, as blocks of this one: switches call the lift to them by name.
    for (const chunks::LiftStrategyData::Entry& entry : lift.entries) {
        const chunks::SBName name = chunks::SBName::FromHalves(entry.words[0], entry.words[1]);
        // An entry without a name gets no record, since nothing could call it by name, but it is
        // still included in StationCount.
        if (name.IsNull()) continue;
        auto* remote = SetupNew<LiftSetup>();
        remote->GroupName = group;
        remote->StationCount = setup->StationCount;
        remote->OwnName = name;
        // The entry names its own environment, whereas the record of the lift itself takes the
        // current one.
        remote->Environment = entry.words[2];
        remote->StationIndex = entry.words[3];
        remote->Turn = entry.words[4];
        remote->Flags = entry.words[5];
        remote->Name = name;
        // There is no object behind this record, so it has no object name, a shape index of -1 and
        // no module reference.
        AddObjectSetupRecord(nullptr, name, K(BehaviourKind::Lift), remote, sizeof(LiftSetup), -1, nullptr, 0);
    }
}

// ---- Placed objects ----

void AddPlaced(chunks::ObjectChunk& object, int32_t kind, void* data, size_t size, int32_t shapeIndex,
               bool withFlags, bool withAlternates) {
    // Alternates are looked up only on request: inanimate and breakable objects ask for them,
    // while lights, platform lifts, track objects and fans stay where they were placed.
    const chunks::AlternateLocationsChunk* alternates =
        withAlternates ? object.FindChild<chunks::AlternateLocationsChunk>() : nullptr;
    AddObjectSetupRecord(object.GetName(), object.ComputeUniqueName(), kind, data, size, shapeIndex, alternates,
                         withFlags ? HeaderFlags(object) : 0);
}
// Takes the size from the record's type, so the size handed on cannot disagree with the block it
// describes.
template <class T>
void AddPlaced(chunks::ObjectChunk& object, int32_t kind, T* data, int32_t shapeIndex, bool withFlags,
               bool withAlternates) {
    AddPlaced(object, kind, data, sizeof(T), shapeIndex, withFlags, withAlternates);
}

// Fills what all inanimate objects share. The caller must still set the type and integrity and add
// the record; the mass of 5 stands unless the caller replaces it, as AddType62 does.
InanimateObjectSetup* NewInanimate(chunks::ObjectChunk& object, int32_t shapeIndex) {
    auto* setup = SetupNew<InanimateObjectSetup>();
    Place(*setup, object);
    setup->ShapeIndex = shapeIndex;
    setup->Name = object.ComputeUniqueName();
    setup->Mass = 5;
    return setup;
}

// True only in a network game that is not a skirmish and whose protocol level is below 4.
// AddType62 uses it to choose which object types are exchanged.
bool NetworkRemapCondition() {
    const net::NetGameSettings& net = net::GetNetGameSettings();
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer && net.skirmish == 0 &&
           net.NetProtocolLevel < 4;
}

// Whole-number division, with 0 raised to 1 so that no object is without mass: 35 gives 3, and 7
// gives 1 instead of 0.
int32_t MassOf(int32_t valueC) {
    const int32_t mass = valueC / 10;
    return mass == 0 ? 1 : mass;
}

// Makes one of three records, tested in this order: type 9 is a breakable object, an object with a
// light chunk is a placed light, and the rest are inanimate objects. A type 9 object with a light
// chunk therefore gets no light. The caller has already checked the species flags.
void AddType62(chunks::ObjectChunk& object, const chunks::InanimateObjectStrategyData& data, int32_t shapeIndex) {
    using D = chunks::InanimateObjectStrategyData;
    const int32_t type = data.Value(D::kObjectType);
    // Only the low byte is integrity, so it lies between 0 and 255.
    const int32_t integrity = data.Value(D::kFlagWord) & 0xFF;
    if (type == 9) {
        auto* setup = SetupNew<BreakableObjectSetup>();
        Place(*setup, object);
        setup->ShapeIndex = shapeIndex;
        setup->Name = object.ComputeUniqueName();
        setup->Integrity = integrity;
        setup->RequestValue = data.Value(D::kE1);
        // A name is stored as two 32-bit halves in consecutive values and must be joined in this
        // order.
        setup->TargetName = chunks::SBName::FromHalves(data.Value(D::kE2), data.Value(D::kE3));
        AddPlaced(object, K(BehaviourKind::BreakableObject), setup, shapeIndex, true, true);
        return;
    }
    if (const auto* light = object.FindChild<chunks::PlacedObjectLightChunk>()) {
        // The level's scale factor goes in here so that the settings come out ready for the world.
        const chunks::PlacedLightSettings settings = chunks::MakePlacedLightSettings(*light, LevelScaleFactor());
        auto* setup = SetupNew<PlacedLightSetup>();
        Place(*setup, object);
        setup->ShapeIndex = shapeIndex;
        setup->Name = object.ComputeUniqueName();
        setup->Mass = MassOf(data.Value(D::kValueC));
        setup->Integrity = integrity;
        // The light is a separate block that the record points to, so it has to last as long as
        // the record does.
        auto* block = SetupNew<world::LightBlock>();
        // Splits the 32-bit flags into four bytes, lowest first: 0x04030201 is stored as 1, 2, 3,
        // 4.
        block->LightFlags0 = static_cast<uint8_t>(settings.flags);
        block->LightFlagBytes[0] = static_cast<uint8_t>(settings.flags >> 8);
        block->LightFlagBytes[1] = static_cast<uint8_t>(settings.flags >> 16);
        block->LightFlagBytes[2] = static_cast<uint8_t>(settings.flags >> 24);
        block->LightType = 2;
        block->LightBright = settings.brightness;
        block->LightWords[0] = settings.brightness;  // the base brightness
        block->LightColour[0] = settings.colour.first;
        block->LightColour[1] = settings.colour.second;
        block->LightColour[2] = settings.colour.third;
        block->LightRange = settings.range;
        setup->Light = block;
        // Bit 0 of the light flags is the starting state and bit 1, read further down, is
        // SwitchOn. Flags of 2 give OnState 0 and SwitchOn 1.
        setup->OnState = light->lightFlags & 1;
        // The colour is held twice, here and in the light block, so a change to one has to be made
        // to the other.
        setup->Colour[0] = settings.colour.first;
        setup->Colour[1] = settings.colour.second;
        setup->Colour[2] = settings.colour.third;
        setup->ColourDifference[0] = settings.colourDifference.first;
        setup->ColourDifference[1] = settings.colourDifference.second;
        setup->ColourDifference[2] = settings.colourDifference.third;
        std::copy(std::begin(settings.durations), std::end(settings.durations), setup->Times);
        setup->LightType = light->mode;
        setup->LightValue = light->placedValue;
        setup->OnStateAgain = setup->OnState;
        setup->Mode = settings.state;
        setup->Values[0] = data.Value(D::kE1);
        setup->Values[1] = data.Value(D::kE2);
        setup->Values[2] = data.Value(D::kE3);
        setup->SwitchOn = (light->lightFlags >> 1) & 1;
        AddPlaced(object, K(BehaviourKind::PlacedLight), setup, shapeIndex, true, false);
        return;
    }
    InanimateObjectSetup* setup = NewInanimate(object, shapeIndex);
    int32_t subtype = data.Value(D::kObjectSubtype);
    int32_t objectType = type;
    const bool remap = NetworkRemapCondition();
    // The network exchange alters subtypes only: 2/1 becomes 2/26 and 3/1 becomes 3/67. Other
    // pairs pass through.
    if (remap && objectType == 2 && subtype == 1) subtype = 26;
    if (remap && objectType == 3 && subtype == 1) subtype = 67;
    // Applies in every game mode, unlike the lines around it.
    if (objectType == 3 && subtype == 9) subtype = 16;
    // Outside the exchange, type 8 becomes 2/1 whatever its subtype was. With the exchange on,
    // type 8 stays as it is. The two cases exclude each other, so the 2/1 made here is never
    // turned into 2/26.
    if (!remap && objectType == 8) {
        objectType = 2;
        subtype = 1;
    }
    setup->Type = objectType;
    setup->SubtypeOrState = subtype;
    setup->Mass = MassOf(data.Value(D::kValueC));
    setup->Integrity = integrity;
    const chunks::SBName target = chunks::SBName::FromHalves(data.Value(D::kE2), data.Value(D::kE3));
    // Without a target there is nobody to send a request to, so the request fields keep the values
    // SetupNew gave them.
    if (!target.IsNull()) {
        setup->RequestWord = data.Value(D::kE0);
        setup->RequestValue = data.Value(D::kE1);
        setup->RequestTarget = target;
    }
    // Set even without a target. Bits 4 and 5 stay in place, so the mode is 0, 16, 32 or 48, not 0
    // to 3.
    setup->RequestMode = data.Value(D::kE0) & 0x30;
    AddPlaced(object, K(BehaviourKind::InanimateObject), setup, shapeIndex, true, true);
}

void AddPlatformLift(chunks::ObjectChunk& object, const chunks::PlatformLiftStrategyData& data, int32_t shapeIndex) {
    auto* setup = SetupNew<PlatformLiftSetup>();
    Place(*setup, object);
    setup->ShapeIndex = shapeIndex;
    const auto* track = object.FindChild<chunks::ObjectTrackChunk>();
    // Travel is taken only from a track of exactly one point; with any other track, or none, it
    // keeps its initial value.
    if (track && track->points.size() == 1) {
        // Widened to 64 bits because the difference of two 32-bit heights may not fit in 32. The
        // sign is kept: 100 to 400 gives 300, and 400 to 100 gives -300, before scaling.
        const int64_t travel = int64_t{track->points[0].endPosition.y} - track->points[0].startPosition.y;
        setup->Travel = ScaleFileValue(static_cast<double>(travel));
    }
    const int32_t flags = data.Value(chunks::PlatformLiftStrategyData::kPlatformFlags);
    // Bit 0 means the lift starts disabled, so it is inverted; bit 1 is taken as it is. Flags of 3
    // give Enabled 0 and OnceOnly 1.
    setup->Enabled = (flags & 1) ? 0 : 1;
    setup->OnceOnly = (flags >> 1) & 1;
    setup->Name = object.ComputeUniqueName();
    MakeTrackSoundFromChunk(object, &setup->StartSound, &setup->MovingSound, &setup->EndSound);
    AddPlaced(object, K(BehaviourKind::PlatformLift), setup, shapeIndex, true, false);
}

// Shared by both track object strategies. values is null for the one without extra values;
// otherwise it must point to at least four.
void AddTrackObject(chunks::ObjectChunk& object, const chunks::TrackSequenceValues& track, const int32_t* values,
                    int32_t shapeIndex) {
    auto* setup = SetupNew<TrackObjectSetup>();
    setup->Name = object.ComputeUniqueName();
    setup->ShapeIndex = shapeIndex;
    setup->Track = MakeTrackControllerFromChunk(object);
    // A missing track is only logged: the record is still added, with a null Track that its users
    // must expect.
    if (setup->Track == nullptr) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("%s has no track\n", object.GetName());
    }
    Place(*setup, object);
    // The count and the copied sequences come from the same source and must stay in step.
    setup->SequenceCount = static_cast<int32_t>(track.sequences.size());
    setup->Sequences = CopyTrackSequences(track, false);
    if (values) std::copy(values, values + 4, setup->Values);
    // Passes neither header flags nor alternates, unlike the other placed objects, which at least
    // pass their flags.
    AddPlaced(object, K(BehaviourKind::TrackObject), setup, shapeIndex, false, false);
}

void AddFan(chunks::ObjectChunk& object, const chunks::FanStrategyData& data, int32_t shapeIndex) {
    using D = chunks::FanStrategyData;
    auto* setup = SetupNew<FanSetup>();
    setup->Name = object.ComputeUniqueName();
    setup->ShapeIndex = shapeIndex;
    Place(*setup, object);
    setup->FirstRate = FanRate(data.Value(D::kFirstRate));
    setup->SecondRate = FanRate(data.Value(D::kSecondRate));
    setup->Track = MakeTrackControllerFromChunk(object);
    // A missing track and a track without sections both give null, so the first section is never
    // read from an empty list.
    const objects::TrackSection* first =
        setup->Track && setup->Track->SectionCount > 0 ? &setup->Track->Sections[0] : nullptr;
    setup->SpinAxis = first ? SpinAxis(first->StartOrientation, first->EndOrientation) : kDefaultFanAxis;
    // Must come after SpinAxis is set, because FanSpeed turns the axis round for a negative speed.
    setup->Speed = FanSpeed(data.Value(D::kSpeed), setup->SpinAxis);
    AddPlaced(object, K(BehaviourKind::Fan), setup, shapeIndex, true, false);
}

}  // namespace

int32_t FanRate(int32_t rateValue) {
    // A rate of 0 would divide by zero: it counts as 1.0.
    if (rateValue == 0) return 65536;
    // A reciprocal in 16.16 fixed point: 131072 (2.0) gives 32768 (0.5). The numerator is 2 to the
    // power 32 and needs 64 bits.
    const int64_t rate = (int64_t{65536} * 65536) / rateValue;
    // Very small values overflow 32 bits: 1 would give 4294967296 and is held at 2147483647, and
    // -1 is held at the lowest int32_t.
    return static_cast<int32_t>(std::clamp<int64_t>(rate, INT32_MIN, INT32_MAX));
}

shell::Vector3 SpinAxis(const shell::Quaternion& s, const shell::Quaternion& e) {
    // The rotation from the start to the end orientation: conj(s) * e; its vector part is the axis.
    const int64_t x = int64_t{s.w} * e.x - int64_t{s.x} * e.w - int64_t{s.y} * e.z + int64_t{s.z} * e.y;
    const int64_t y = int64_t{s.w} * e.y + int64_t{s.x} * e.z - int64_t{s.y} * e.w - int64_t{s.z} * e.x;
    const int64_t z = int64_t{s.w} * e.z - int64_t{s.x} * e.y + int64_t{s.y} * e.x - int64_t{s.z} * e.w;
    // Each product carries the 65536 scale twice, and the shift removes one of them. With s.w at
    // 65536 and the rest of s at 0, the axis is simply the vector part of e.
    shell::Vector3 axis{static_cast<int32_t>(x >> 16), static_cast<int32_t>(y >> 16), static_cast<int32_t>(z >> 16)};
    // Equal orientations cancel to exactly zero, and a zero vector has no direction to normalise,
    // so the default axis is used.
    if (axis.x == 0 && axis.y == 0 && axis.z == 0) return kDefaultFanAxis;
    shell::Normalise(axis);
    return axis;
}

int32_t FanSpeed(int32_t percent, shell::Vector3& axis) {
    // A percentage out of range becomes 100 % (65536) and leaves the axis alone, even when it is
    // negative.
    if (percent < -1000 || percent > 1000) return 65536;
    int32_t speed = static_cast<int32_t>(int64_t{percent} * 65536 / 100);
    // The direction is kept in the axis and the speed is never negative: -50 gives 32768 with the
    // axis reversed, 50 gives 32768 with the axis unchanged.
    if (speed < 0) {
        speed = -speed;
        axis = {-axis.x, -axis.y, -axis.z};
    }
    return speed;
}

// The entry point for modules. For both the texture animation shape and the morph shape, -1 means
// there is none. No species flags are tested here.
void SetUpObjectStrategyByType(chunks::ObjectChunk* object, int32_t shapeIndex, int32_t textureAnimationShape,
                               int32_t morphShape, world::Module* module) {
    if (object == nullptr) return;
    chunks::StrategyData* data = StrategyOf(*object);
    if (data == nullptr) {
        // A morph wins over an animated texture: a module with both becomes a proximity door and
        // gets no texture record.
        if (morphShape != -1) {
            AddProximityDoor(*object, nullptr, shapeIndex, morphShape, module);
        } else if (textureAnimationShape != -1) {
            auto* setup = SetupNew<world::AnimatedTextureObjectSetup>();
            // The record keeps the animated shape, while the list entry below is filed under the
            // module's own shape.
            setup->ShapeIndex = textureAnimationShape;
            if (module) setup->ModuleName = ModuleName(*object);
            setup->Name = object->ComputeUniqueName();
            AddModuleRecord(*object, K(BehaviourKind::AnimatedTextureObject), setup, shapeIndex);
        }
        return;
    }
    switch (data->strategyType) {
    case chunks::DoorStrategyData::kType: {
        const auto* door = dynamic_cast<const chunks::DoorStrategyData*>(data);
        // The cast confirms that the data really is of the class its type number claims. A door
        // without a morph has no open shape to move to, so it gets no record.
        if (door == nullptr || morphShape == -1) return;
        using D = chunks::DoorStrategyData;
        const int32_t flags = door->Value(D::kDoorFlags);
        // The lift door flag is tested first and wins if both are set; a door with neither flag
        // gets no record.
        if (flags & chunks::kDoorFlagMakesLiftDoor) {
            auto* setup = SetupNew<LiftDoorSetup>();
            // The initial state is 2 for a door that starts open and 3 for one that starts closed.
            setup->InitialState = (flags & chunks::kDoorFlagLiftDoorOpen) ? 2 : 3;
            setup->ModuleName = ModuleName(*object);
            setup->ShapeIndex = shapeIndex;
            setup->MorphNumber = morphShape;
            setup->Name = object->ComputeUniqueName();
            setup->OpeningSpeed = DoorRate(door->Value(D::kFirstTime), kFirstDoorRate);
            setup->ClosingSpeed = DoorRate(door->Value(D::kSecondTime), kSecondDoorRate);
            AddModuleRecord(*object, K(BehaviourKind::LiftDoor), setup, shapeIndex);
        } else if (flags & chunks::kDoorFlagMakesProximityDoor) {
            AddProximityDoor(*object, door, shapeIndex, morphShape, module);
        }
        return;
    }
    case chunks::LiftStrategyData::kType:
        if (const auto* lift = dynamic_cast<const chunks::LiftStrategyData*>(data)) AddLift(*object, *lift, shapeIndex);
        return;
    case chunks::SwitchDoorStrategyData::kType: {
        const auto* door = dynamic_cast<const chunks::SwitchDoorStrategyData*>(data);
        if (door == nullptr || morphShape == -1) return;
        auto* setup = SetupNew<SwitchDoorSetup>();
        setup->ModuleName = ModuleName(*object);
        setup->ShapeIndex = shapeIndex;
        setup->MorphNumber = morphShape;
        setup->Values[0] = door->Value(chunks::SwitchDoorStrategyData::kValue0);
        setup->Values[1] = door->Value(chunks::SwitchDoorStrategyData::kValue1);
        setup->Name = object->ComputeUniqueName();
        AddModuleRecord(*object, K(BehaviourKind::SwitchDoor), setup, shapeIndex);
        return;
    }
    case chunks::LightFxStrategyData::kType: {
        const auto* fx = dynamic_cast<const chunks::LightFxStrategyData*>(data);
        if (fx == nullptr) return;
        auto* setup = SetupNew<LightFxSetup>();
        // Copies the parameters in file order; Values must have room for kParameterCount of them.
        for (int i = 0; i < chunks::LightFxStrategyData::kParameterCount; ++i) setup->Values[i] = fx->Value(i);
        setup->Name = object->ComputeUniqueName();
        setup->ModuleName = ModuleName(*object);
        AddModuleRecord(*object, K(BehaviourKind::LightFx), setup, shapeIndex);
        return;
    }
    default: return;
    }
}

// The entry point for placed objects. It takes over morph and deletes it on every path, even when
// object is null, so the caller must not use it afterwards.
void SetUpObjectStrategy(chunks::ObjectChunk* object, int32_t shapeIndex, world::MorphController* morph) {
    // No record keeps a placed object's morph.
    DeleteMorphController(morph);
    if (object == nullptr) return;
    const uint32_t flags = HeaderFlags(*object);
    chunks::StrategyData* data = StrategyOf(*object);
    if (data == nullptr) {
        // Without strategy data an object becomes a plain inanimate one of type 1, but only if its
        // header allows it for the player's species.
        if (!Allowed(flags)) return;
        InanimateObjectSetup* setup = NewInanimate(*object, shapeIndex);
        setup->Type = 1;
        setup->Integrity = 2;
        AddPlaced(*object, K(BehaviourKind::InanimateObject), setup, shapeIndex, true, true);
        return;
    }
    // Switches need more than their strategy data, so the object and its shape travel together to
    // AddSwitchRecord.
    SwitchSource source;
    source.object = object;
    source.shapeIndex = shapeIndex;
    switch (data->strategyType) {
    case chunks::BinarySwitchStrategyData::kType:
    case chunks::LinkSwitchStrategyData::kType:
    case chunks::MultiSwitchStrategyData::kType:
    case chunks::VolumeSwitchStrategyData::kType: AddSwitchRecord(source, *data); return;
    case 53:
        // Type 9 makes no record here, whereas in AddType62 a 9 makes a breakable object.
        if (!Allowed(flags) || data->valueA == 9) return;
        {
            InanimateObjectSetup* setup = NewInanimate(*object, shapeIndex);
            setup->Type = data->valueA;
            setup->SubtypeOrState = data->valueB;
            // A fixed integrity, as no value is read for it here; the mass stays at NewInanimate's
            // 5.
            setup->Integrity = 100;
            AddPlaced(*object, K(BehaviourKind::InanimateObject), setup, shapeIndex, true, true);
        }
        return;
    // Not filtered by Allowed here; the header flags go into the record instead. The same holds
    // for fans.
    case chunks::PlatformLiftStrategyData::kType:
        if (const auto* lift = dynamic_cast<const chunks::PlatformLiftStrategyData*>(data))
            AddPlatformLift(*object, *lift, shapeIndex);
        return;
    case chunks::InanimateObjectStrategyData::kType:
        // The check comes before AddType62, so it covers breakable objects and placed lights as
        // well as inanimate ones.
        if (!Allowed(flags)) return;
        if (const auto* inanimate = dynamic_cast<const chunks::InanimateObjectStrategyData*>(data))
            AddType62(*object, *inanimate, shapeIndex);
        return;
    case chunks::TrackObjectStrategyData::kType:
        if (const auto* track = dynamic_cast<const chunks::TrackObjectStrategyData*>(data))
            AddTrackObject(*object, track->track, nullptr, shapeIndex);
        return;
    case chunks::TrackObjectStrategyData2::kType:
        if (const auto* track = dynamic_cast<const chunks::TrackObjectStrategyData2*>(data))
            AddTrackObject(*object, track->track, track->extraValues, shapeIndex);
        return;
    case chunks::FanStrategyData::kType:
        if (const auto* fan = dynamic_cast<const chunks::FanStrategyData*>(data)) AddFan(*object, *fan, shapeIndex);
        return;
    default: return;
    }
}

}  // namespace kov::level
