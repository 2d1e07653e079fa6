// What the level's set-up makes of a level kit source: one expected set-up record per active thing
// (kind and place), for the tests that check the records and the strategy blocks made from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/levelkit/level_source.h"
#include "world/behaviour_kinds.h"

namespace kov::test {

// One set-up record a level source should lead to. ExpectedSetups fills these by position in
// braces, so a field added or moved here shifts the values at its push_back calls, and a call that
// stops early takes the defaults: hasPosition and named both true. Module entries are made that
// way with an empty position, so position says something only where isModule is false and
// hasPosition is true. The name is filled in even when named is false.
struct ExpectedSetup {
    std::string name;
    int32_t kind = 0;
    bool isModule = false;
    levelkit::Point3 position;  // placed objects
    uint32_t absentBits = 0;    // difficulty bits 20..22 of the object's flag word
    bool hasPosition = true;
    bool named = true;  // objectives and recharge points have no object name
};

inline int32_t KindOf(world::BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}

// The module's record kind, or none.
inline std::optional<int32_t> ModuleSetupKind(const levelkit::RoomDesc& room) {
    using levelkit::ModuleKind;
    using world::BehaviourKind;
    // Kinds that share a case share a record kind. A module for which this gives none is left out
    // of the expected list rather than listed with kind 0.
    switch (room.kind) {
    case ModuleKind::Room:
        // A room makes a record through its animated texture alone; a room without one is plain
        // geometry to the set-up.
        if (room.animation) return KindOf(BehaviourKind::AnimatedTextureObject);
        return std::nullopt;
    case ModuleKind::Door:
    case ModuleKind::StrategyDoor: return KindOf(BehaviourKind::ProximityDoor);
    case ModuleKind::LiftDoor: return KindOf(BehaviourKind::LiftDoor);
    case ModuleKind::SwitchDoor: return KindOf(BehaviourKind::SwitchDoor);
    case ModuleKind::Lift: return KindOf(BehaviourKind::Lift);
    case ModuleKind::LightFx: return KindOf(BehaviourKind::LightFx);
    }
    return std::nullopt;
}

// A placed object's record kind for a marine player.
inline std::optional<int32_t> PlacedSetupKind(const levelkit::ObjectDesc& object) {
    using levelkit::ObjectKind;
    using world::BehaviourKind;
    constexpr uint32_t kMarine = 0x800;
    // The species bit is asked about in the cases from Plain to Lamp. Switches, fans, tracks and
    // platforms below make their record whatever the object's species say.
    const bool allowed = (object.species & kMarine) != 0;
    switch (object.kind) {
    case ObjectKind::Plain:
    case ObjectKind::Scenery:
    case ObjectKind::Barrel:
    case ObjectKind::Crate:
        if (!allowed) return std::nullopt;
        return KindOf(BehaviourKind::InanimateObject);
    case ObjectKind::Pickup:
        if (!allowed) return std::nullopt;
        // The item kind decides here: a pickup of item kind 9 is expected as a breakable object,
        // any other as an inanimate one.
        return KindOf(object.itemKind == 9 ? BehaviourKind::BreakableObject : BehaviourKind::InanimateObject);
    case ObjectKind::Breakable:
        if (!allowed) return std::nullopt;
        return KindOf(BehaviourKind::BreakableObject);
    case ObjectKind::Lamp:
        if (!allowed) return std::nullopt;
        return KindOf(BehaviourKind::PlacedLight);
    case ObjectKind::Switch:
        // With nothing in its linked list a switch is a BinarySwitch; one entry is enough to make
        // it a LinkSwitch.
        return KindOf(object.linked.empty() ? BehaviourKind::BinarySwitch : BehaviourKind::LinkSwitch);
    case ObjectKind::Fan: return KindOf(BehaviourKind::Fan);
    case ObjectKind::Track: return KindOf(BehaviourKind::TrackObject);
    case ObjectKind::Platform: return KindOf(BehaviourKind::PlatformLift);
    }
    return std::nullopt;
}

// A generator's or placed NPC's record kind in a single-player game; none for a start point.
inline std::optional<int32_t> GeneratorSetupKind(const levelkit::GeneratorDesc& g) {
    using world::BehaviourKind;
    // Each of these bits matters to one type: the start-point bit removes a type 0 generator's
    // record, and the inactive bit turns type 2 into its dormant kind. On the other types neither
    // changes the result.
    constexpr uint32_t kStartPoint = 1u << 30;
    constexpr uint32_t kInactive = 1u << 31;
    switch (g.type) {
    case 0:
        if (g.flags & kStartPoint) return std::nullopt;
        return KindOf(BehaviourKind::Generator);
    case 1:
    case 5:
    case 8: return KindOf(BehaviourKind::VraskNPC);
    case 2: return KindOf((g.flags & kInactive) ? BehaviourKind::DormantZharkrin : BehaviourKind::ZharkrinNPC);
    case 3: return KindOf(BehaviourKind::Faceklemth);
    case 4: return KindOf(BehaviourKind::KurvanthNPC);
    case 6: return KindOf(BehaviourKind::VraskQueen);
    case 7: return KindOf(BehaviourKind::MarineNPC);
    case 9: return KindOf(BehaviourKind::AutoGun);
    case 10: return KindOf(BehaviourKind::SentinelBot);
    default: return std::nullopt;
    }
}

// Gathers the entries source list by source list: modules, remote lift stations, objects,
// generators, sounds, virtuals, recharge points, placed models, particles. The order is this
// function's own grouping. Two plain rooms, a door and a sound give two entries, the door first.
inline std::vector<ExpectedSetup> ExpectedSetups(const levelkit::LevelDescription& source) {
    std::vector<ExpectedSetup> expected;
    // The condition tests whether the optional holds a kind, not the kind's value, so a kind
    // numbered 0 would still be listed.
    for (const levelkit::RoomDesc& room : source.rooms)
        if (std::optional<int32_t> kind = ModuleSetupKind(room))
            expected.push_back({room.name, *kind, true, {}, 0});
    // A lift's stations in other levels are records of this one, without an object name.
    for (const levelkit::RoomDesc& room : source.rooms)
        for (const levelkit::RoomDesc::RemoteStation& remote : room.remoteStations)
            expected.push_back({remote.name, KindOf(world::BehaviourKind::Lift), false, {}, 0, false, false});
    for (const levelkit::ObjectDesc& object : source.objects)
        if (std::optional<int32_t> kind = PlacedSetupKind(object))
            expected.push_back({object.name, *kind, false, object.position, object.difficultyBits});
    // A generator's flag word also holds the start-point and inactive bits, 30 and 31, so it is
    // masked to bits 20 to 22. An object's difficultyBits above are taken as they are.
    for (const levelkit::GeneratorDesc& g : source.generators)
        if (std::optional<int32_t> kind = GeneratorSetupKind(g))
            expected.push_back({g.name, *kind, false, g.position, g.flags & 0x700000u});
    using world::BehaviourKind;
    for (const levelkit::SoundDesc& sound : source.sounds)
        expected.push_back({sound.name, KindOf(BehaviourKind::PlacedSound), false, sound.position, 0});
    // Virtual things have no place, so hasPosition is false. Each one is listed, with no way to be
    // skipped; kind 0 is a placeholder that the switch replaces.
    for (const levelkit::VirtualDesc& v : source.virtuals) {
        ExpectedSetup e{v.name, 0, false, {}, 0, false, true};
        switch (v.kind) {
        case levelkit::VirtualKind::Objective:
            e.kind = KindOf(BehaviourKind::ObjectiveHook);
            e.named = false;
            break;
        case levelkit::VirtualKind::MessageHook: e.kind = KindOf(BehaviourKind::MessageHook); break;
        case levelkit::VirtualKind::DamageVolume: e.kind = KindOf(BehaviourKind::DamageVolume); break;
        case levelkit::VirtualKind::Timer: e.kind = KindOf(BehaviourKind::DestructTimer); break;
        }
        expected.push_back(e);
    }
    // The reverse of an objective's neighbours in the loop above: these have a place to compare
    // but no object name.
    for (const levelkit::RechargeDesc& r : source.recharges)
        expected.push_back({r.name, KindOf(BehaviourKind::RechargePoint), false, r.position, 0, true, false});
    // Placed models' records carry no object name.
    for (const levelkit::PlacedModelDesc& m : source.placedModels)
        expected.push_back({m.name, KindOf(BehaviourKind::PlacedHModel), false, m.position, 0, true, false});
    for (const levelkit::ParticleDesc& p : source.particles)
        expected.push_back({p.name, KindOf(BehaviourKind::ParticleGenerator), false, p.position, 0});
    return expected;
}

}  // namespace kov::test
