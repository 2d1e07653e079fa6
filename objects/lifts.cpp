/*
 * Serves calls to lift stations by stepping a control record that the stations share, and carries
 * what stands in the cabin along. Requests only set a station's call flag; the owner station's
 * per-frame hook reads the flags, picks a destination and takes the control through departing,
 * travelling, arriving and settling before it looks again. Creation makes the control, link
 * resolving joins the other stations to it, and tear-down counts them out. For a destination in
 * another level the travel step stores copies and raises a flag, and ChangeEnvironmentByLift later
 * uses those copies to load the level and put the riders in its cabin.
 */
#include "objects/lifts.h"

#include <algorithm>
#include <new>

#include "level/current_level.h"
#include "level/setup_records.h"
#include "objects/lift_doors.h"
#include "objects/morph_sequencers.h"
#include "objects/platform_lifts.h"
#include "player/player_status.h"
#include "player/weapon_state.h"
#include "render/render_api.h"
#include "shell/core/dx_log.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::Module;
using world::StrategyBlock;

constexpr int32_t kLiftKind = static_cast<int32_t>(world::BehaviourKind::Lift);
constexpr int32_t kOn = 1;
constexpr int32_t kOff = 0;
// The lift's sounds: setting off, the travelling loop, arriving.
constexpr int32_t kLiftStartSound = 9;
constexpr int32_t kLiftLoopSound = 10;
constexpr int32_t kLiftArriveSound = 11;

// What a level change by lift carries from the old level to the new: copies, since the old level's
// memory goes before they are read.
struct LevelChange {
    // The block and module pointers inside these station copies still refer to the old level, so
    // only the names and numbers may be used once the new level is loaded.
    LiftStation destination;
    LiftStation previous;
    int32_t current = -1;
    int32_t previousIndex = -1;
    int32_t direction = 1;
    Module oldModule;
    bool haveOldModule = false;
};

struct LiftsState {
    int32_t levelChangeRequested = 0;
    LevelChange change;
};

LiftsState& State() {
    static LiftsState state;
    return state;
}

// Checks the kind before casting, so a name that resolves to a block of another kind, or to
// nothing, gives null instead of foreign data read as a lift. Callers therefore have to handle
// null.
LiftData* DataOf(StrategyBlock* block) {
    return block != nullptr && block->Kind == kLiftKind ? static_cast<LiftData*>(block->BehaviourData) : nullptr;
}

LiftStation* StationAt(const LiftControl& control, int32_t index) {
    return index >= 0 && index < control.StationCount ? control.Stations[index] : nullptr;
}

bool InCurrentEnvironment(const LiftStation& station) {
    return station.Environment == world::GameState().Environment;
}

// Links may be null, as for an unnamed door or a switch not found, so callers need not test them
// first.
void Request(StrategyBlock* block, int32_t value) {
    if (block != nullptr) world::RequestBehaviourState(block, value, nullptr);
}

void RequestSwitches(const LiftStation& station, int32_t value) {
    Request(station.CallSwitch, value);
    if (!station.InsideSwitchName.IsNull()) Request(station.InsideSwitch, value);
}

// The block of a name, null for the null name.
StrategyBlock* Resolve(const world::SBName& name) {
    return name.IsNull() ? nullptr : world::FindStrategyBlockByName(&name);
}

// Adds the module's position to its relative bounds in 64 bits, so the sums cannot overflow far
// from the origin. A point exactly on a wall counts as outside.
bool InsideStrictly(const shell::Vector3& p, const Module& m) {
    return p.x > int64_t{m.Position.x} + m.MinX && p.x < int64_t{m.Position.x} + m.MaxX &&
           p.y > int64_t{m.Position.y} + m.MinY && p.y < int64_t{m.Position.y} + m.MaxY &&
           p.z > int64_t{m.Position.z} + m.MinZ && p.z < int64_t{m.Position.z} + m.MaxZ;
}

// With walls at -150 and 150 and a margin of 200, low is 50 and high is -50, so the result is 0.
// The test must come before std::clamp, which is undefined when low exceeds high.
int32_t ClampInto(int32_t value, int64_t low, int64_t high) {
    // A cabin narrower than its margins keeps the value at its middle.
    if (low > high) return static_cast<int32_t>((low + high) / 2);
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

void FreeControl(LiftControl* control) {
    if (control == nullptr) return;
    if (control->Stations != nullptr) shell::DeallocateMem(control->Stations);
    shell::DeallocateMem(control);
}

// The station leaves the control; the last holder stops the travelling sound and frees the record, so
// no station reaches a control another has already freed.
void LeaveControl(LiftData& lift) {
    LiftControl* control = lift.Control;
    if (control == nullptr) return;
    lift.Control = nullptr;
    const int32_t index = lift.Station.StationIndex;
    // The slot is cleared only if it still points here: another station with the same index may
    // have overwritten it, and that one must stay. Without the clearing, the control would keep a
    // pointer into a lift record that is going away.
    if (StationAt(*control, index) == &lift.Station) control->Stations[index] = nullptr;
    // This happens whenever a station leaves, even while others still hold the control.
    sound::Sound_Stop(control->SoundHandle);
    if (--control->Holders <= 0) FreeControl(control);
}

void TearDownLift(StrategyBlock* block) {
    if (LiftData* lift = DataOf(block)) LeaveControl(*lift);
}

void RequestLift(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    // Only records the call. LookForCalls reads it when the lift is next idle, so a call made
    // during a journey waits, and clearing one does not turn back a lift that has already chosen
    // its destination.
    if (LiftData* lift = DataOf(block)) lift->Station.Called = on ? 1 : 0;
}

int32_t IsLiftCalled(StrategyBlock* block) {
    const LiftData* lift = DataOf(block);
    return lift != nullptr && lift->Station.Called ? 1 : 0;
}

void ResolveLiftLinks(StrategyBlock* block) {
    LiftData* lift = DataOf(block);
    if (lift == nullptr) return;
    LiftStation& station = lift->Station;
    station.CallSwitch = Resolve(station.CallSwitchName);
    station.Door = Resolve(station.DoorName);
    station.InsideSwitch = Resolve(station.InsideSwitchName);
    // The module of the block named as the station takes precedence over the one bound at
    // creation; the block's own module is the last resort.
    if (StrategyBlock* own = Resolve(station.StationBlockName)) station.LiftModule = own->ContainingModule;
    if (station.LiftModule == nullptr && block->OwnerModule != nullptr)
        station.LiftModule = static_cast<Module*>(block->OwnerModule);
    lift->ControlBlock = Resolve(lift->ControlName);
    // The owner already has its control from creation, and a station that joined earlier has one
    // too, so each holder is counted once. Holders must match the stations that point at the
    // record, or LeaveControl would free it too early or not at all.
    if (lift->Control == nullptr) {
        LiftData* owner = DataOf(lift->ControlBlock);
        if (owner == nullptr || owner->Control == nullptr) {
            shell::LogDxFileLine(__LINE__, __FILE_NAME__);
            shell::LogDxFormatted("a lift station finds no lift control: it will not be served\n");
            return;
        }
        lift->Control = owner->Control;
        ++lift->Control->Holders;
    }
    LiftControl& control = *lift->Control;
    // An index from the file outside the control's stations leaves the station out.
    if (station.StationIndex < 0 || station.StationIndex >= control.StationCount) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("a lift station's index %d is outside its lift's %d stations\n", station.StationIndex,
                              control.StationCount);
        // The owner still runs the control for the others.
        if (!lift->Owner) LeaveControl(*lift);
        return;
    }
    control.Stations[station.StationIndex] = &station;
    if (station.HereAtStart) {
        // If several stations carry the flag, the last one resolved sets the position.
        control.Current = station.StationIndex;
        if (InCurrentEnvironment(station)) RequestSwitches(station, kOn);
    }
}

// The lowest called station at or below the current one, else the highest above it; -1 for none.
void FindCalls(const LiftControl& control, int32_t current, int32_t& below, int32_t& above) {
    below = above = -1;
    for (int32_t i = 0; i <= current && i < control.StationCount; ++i) {
        const LiftStation* s = control.Stations[i];
        if (s != nullptr && s->Called) {
            below = i;
            break;
        }
    }
    // A call at or below the lift hides those above it. With the lift at 2 and calls at 0 and 4,
    // below is 0 and above stays -1; with calls at 3 and 4 only, above is 4, and 3 is left for a
    // later search.
    if (below != -1) return;
    for (int32_t i = control.StationCount - 1; i > current; --i) {
        const LiftStation* s = control.Stations[i];
        if (s != nullptr && s->Called) {
            above = i;
            break;
        }
    }
}

void LookForCalls(LiftControl& control) {
    if (control.Current < 0) control.Current = 0;
    LiftStation* here = StationAt(control, control.Current);
    int32_t below = -1;
    int32_t above = -1;
    FindCalls(control, control.Current, below, above);
    int32_t destination = -1;
    // FindCalls fills at most one of the two results, so the old direction never chooses between
    // calls; it is only brought into line with the result. Afterwards it is 1 for a destination
    // above and 0 for one below, which StepTowardsDestination relies on to get there.
    if (control.Direction == 1) {
        destination = above;
        if (destination == -1 && below != -1) {
            destination = below;
            control.Direction = 0;
        }
    } else {
        destination = below;
        if (destination == -1 && above != -1) {
            destination = above;
            control.Direction = 1;
        }
    }
    if (destination == -1) return;
    // A call from the station where the lift already stands is answered by clearing it; otherwise
    // it would be found again on every idle frame. The lift stays idle and its door is not
    // touched.
    if (destination == control.Current) {
        if (here != nullptr) here->Called = 0;
        control.Destination = -1;
        return;
    }
    control.Destination = destination;
    control.Previous = control.Current;
    // The door is asked to shut here, and Depart then holds the lift until it has.
    if (here != nullptr) Request(here->Door, kOff);
    control.State = kLiftDeparting;
}

void Depart(LiftControl& control) {
    LiftStation* here = StationAt(control, control.Current);
    // A station that is absent or lies in another level has no door here to wait for and no cabin
    // to sound from, so travel begins at once.
    if (here == nullptr || !InCurrentEnvironment(*here)) {
        control.State = kLiftTravelling;
        control.TravelTimer = kLiftStationTime;
        return;
    }
    if (here->Door != nullptr && world::GetBehaviourState(here->Door)) return;  // not shut yet
    control.State = kLiftTravelling;
    control.TravelTimer = kLiftStationTime;
    Request(here->CallSwitch, kOff);
    Request(here->InsideSwitch, kOff);
    // The loop is given the control's own handle, through which Travel and LeaveControl stop it.
    // The test for an empty handle prevents a second loop from starting over one that is still
    // held.
    if (control.SoundHandle == sound::kNoSound && here->LiftModule != nullptr) {
        sound::Sound_Play(kLiftStartSound, "dh", &here->LiftModule->Position);
        sound::Sound_Play(kLiftLoopSound, "delh", &here->LiftModule->Position, &control.SoundHandle);
    }
}

void StepTowardsDestination(LiftControl& control) {
    // Moves by index alone, so empty slots are passed like any other station. The clamp keeps the
    // index within the table.
    control.Current += control.Direction == 1 ? 1 : -1;
    control.Current = std::clamp(control.Current, 0, std::max(0, control.StationCount - 1));
}

// The lift has reached a station of another level: what the change needs is copied and the change
// asked for.
void SetOffForOtherLevel(LiftControl& control) {
    LevelChange& change = State().change;
    // Starts from an empty record so that nothing from an earlier change remains if a station is
    // absent and the function returns without raising the request.
    change = LevelChange{};
    const LiftStation* destination = StationAt(control, control.Destination);
    const LiftStation* previous = StationAt(control, control.Previous);
    if (destination == nullptr || previous == nullptr) return;
    change.destination = *destination;
    change.previous = *previous;
    change.current = control.Current;
    change.previousIndex = control.Previous;
    change.direction = control.Direction;
    world::ClearPreservedBlocks();
    if (previous->LiftModule != nullptr) {
        change.oldModule = *previous->LiftModule;
        change.haveOldModule = true;
        // Previous is the station the lift departed from, so its cabin is the one searched for
        // riders; the stations passed on the way hold none.
        world::PreservePlayerBlocksInModule(previous->LiftModule);
    }
    State().levelChangeRequested = 1;
}

void Travel(LiftControl& control) {
    control.TravelTimer -= shell::FrameTime();
    const LiftStation* destination = StationAt(control, control.Destination);
    if (destination == nullptr) {
        // A destination that left the control: the lift stays where it is.
        control.Destination = -1;
        control.State = kLiftArrived;
        return;
    }
    // The travel timer is not consulted on this path. From station 1 to station 4 takes three
    // frames, and the change is set off in the third, as soon as the index matches.
    if (!InCurrentEnvironment(*destination)) {
        if (control.Current != control.Destination) StepTowardsDestination(control);
        if (control.Current == control.Destination) SetOffForOtherLevel(control);
        return;
    }
    if (control.TravelTimer >= 0) return;
    StepTowardsDestination(control);
    if (control.Current != control.Destination) {
        // Adding the time instead of setting it carries the overshoot into the next leg. A timer
        // of 1000 less a frame of 3000 gives -2000, and the next leg starts at 325680 rather than
        // 327680, so long journeys do not drift with the frame rate.
        control.TravelTimer += kLiftStationTime;
        return;
    }
    LiftStation* arrived = StationAt(control, control.Current);
    control.Destination = -1;
    control.State = kLiftArrived;
    if (arrived == nullptr) return;
    if (arrived->LiftModule != nullptr) sound::Sound_Play(kLiftArriveSound, "dh", &arrived->LiftModule->Position);
    sound::Sound_Stop(control.SoundHandle);
    Request(arrived->Door, kOn);
    // Clears the call that brought the lift here, together with any repeated while it travelled.
    // Calls from stations passed on the way stay set and are found when the lift is idle again.
    arrived->Called = 0;
    // The riders stay in the departure cabin for the whole journey and are shifted once, straight
    // into the arrival cabin, whatever the number of stations between.
    const LiftStation* previous = StationAt(control, control.Previous);
    if (previous != nullptr && previous->LiftModule != nullptr && arrived->LiftModule != nullptr)
        MoveObjectsWithLift(arrived->LiftModule, previous->LiftModule, control.SkipSwitches);
}

}  // namespace

LiftData* InitialiseLiftBehaviour(const level::LiftSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(LiftData));
    if (memory == nullptr) return nullptr;
    // The memory comes from the shell's allocator, so placement new is needed to run the member
    // initialisers, such as the kind and the null links.
    auto* lift = new (memory) LiftData{};
    block->Name = setup->Name;
    lift->ControlName = setup->GroupName;
    lift->Owner = setup->ControlsGroup;
    LiftStation& station = lift->Station;
    station.CallSwitchName = world::SBName::FromHalves(setup->CallSwitchName[0], setup->CallSwitchName[1]);
    station.DoorName = world::SBName::FromHalves(setup->DoorName[0], setup->DoorName[1]);
    station.InsideSwitchName = world::SBName::FromHalves(setup->InsideSwitchName[0], setup->InsideSwitchName[1]);
    station.StationBlockName = setup->OwnName;
    station.Environment = setup->Environment;
    station.StationIndex = setup->StationIndex;
    station.Turn = setup->Turn;
    station.HereAtStart = (setup->Flags & kLiftHereAtStart) ? 1 : 0;
    // Only a station of the loaded level looks up its module. One of another level keeps a null
    // cabin but still takes a slot, so the lift can be sent there.
    if (InCurrentEnvironment(station)) {
        if (Module* module = world::FindModuleByName(setup->ModuleName, world::CurrentModuleList())) {
            world::BindStrategyBlockToModule(block, module);
            block->ContainingModule = module;
            station.LiftModule = module;
        }
    }
    if (!lift->Owner) return lift;
    // At least one slot is kept even if the file gives zero or less, so the range 0 to
    // StationCount - 1 used for clamping is never empty.
    const int32_t count = std::max(setup->StationCount, 1);
    auto* control = static_cast<LiftControl*>(shell::AllocateMem(sizeof(LiftControl)));
    auto* stations = static_cast<LiftStation**>(shell::AllocateMem(sizeof(LiftStation*) * static_cast<size_t>(count)));
    // Either allocation may fail alone, so whichever succeeded is released along with the lift
    // record before null is returned.
    if (control == nullptr || stations == nullptr) {
        if (control != nullptr) shell::DeallocateMem(control);
        if (stations != nullptr) shell::DeallocateMem(stations);
        lift->~LiftData();
        shell::DeallocateMem(lift);
        return nullptr;
    }
    new (control) LiftControl{};
    // Stations of other blocks are filled in later by ResolveLiftLinks, and an empty slot must
    // read as null until then, since StationAt and FindCalls test for it.
    std::fill(stations, stations + count, nullptr);
    control->StationCount = count;
    control->Stations = stations;
    control->SkipSwitches = (setup->Flags & kLiftSkipSwitches) ? 1 : 0;
    control->Holders = 1;
    if (station.StationIndex >= 0 && station.StationIndex < count) stations[station.StationIndex] = &station;
    lift->Control = control;
    return lift;
}

void LiftBehaviour(StrategyBlock* block) {
    LiftData* lift = DataOf(block);
    // Only the owner steps the control. If every station did, the timers would run down several
    // times a frame.
    if (lift == nullptr || !lift->Owner || lift->Control == nullptr) return;
    LiftControl& control = *lift->Control;
    switch (control.State) {
        case kLiftIdle:
            LookForCalls(control);
            break;
        case kLiftDeparting:
            Depart(control);
            break;
        case kLiftTravelling:
            Travel(control);
            break;
        case kLiftArrived: {
            const LiftStation* here = StationAt(control, control.Current);
            // Settling starts once the door reports a non-zero state, or at once when there is no
            // door to wait for.
            if (here == nullptr || here->Door == nullptr || world::GetBehaviourState(here->Door)) {
                control.State = kLiftSettling;
                control.ArrivalTimer = kLiftSettleTime;
            }
            break;
        }
        case kLiftSettling:
            control.ArrivalTimer -= shell::FrameTime();
            if (control.ArrivalTimer < 0) {
                // The switches, turned off in Depart, come back on only now, and the lift looks
                // for the next call from the following frame.
                if (const LiftStation* here = StationAt(control, control.Current)) RequestSwitches(*here, kOn);
                control.State = kLiftIdle;
                control.Destination = -1;
            }
            break;
        default:
            break;
    }
}

void MoveObjectsWithLift(const Module* to, const Module* from, int32_t skipSwitches) {
    if (to == nullptr || from == nullptr) return;
    const shell::Vector3 shift{to->Position.x - from->Position.x, to->Position.y - from->Position.y,
                               to->Position.z - from->Position.z};
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = world::ActiveStrategyBlock(i);
        world::DYNBLOCK* dyn = block->DynPtr;
        // Blocks without dynamics have no position to test or move, so they are passed over.
        if (dyn == nullptr || !InsideStrictly(dyn->Position, *from)) continue;
        // A switch or fixed object belongs to its own station; carrying it along would take it out
        // of the cabin it serves.
        if (skipSwitches) {
            if (block->Kind == static_cast<int32_t>(world::BehaviourKind::BinarySwitch) ||
                block->Kind == static_cast<int32_t>(world::BehaviourKind::LinkSwitch))
                continue;
            const auto* words = static_cast<const int32_t*>(block->BehaviourData);
            if (block->Kind == static_cast<int32_t>(world::BehaviourKind::InanimateObject) && words != nullptr &&
                words[0] == 0)
                continue;
        }
        shell::AddVector(shift, dyn->Position);
        // Both positions get the same shift, so the jump between cabins does not appear as
        // distance travelled in one frame.
        shell::AddVector(shift, dyn->PrevPosition);
        // The two cabins may differ in size, so a shifted object could end up in a wall. With the
        // destination at x 10000 and a MaxX of 1000, an object shifted to 10950 is pulled back to
        // 10800. Static objects keep their exact place.
        if (!(dyn->DynFlags & world::kDynStatic)) {
            const shell::Vector3& o = to->Position;
            const int64_t m = kLiftCabinMargin;
            for (shell::Vector3* p : {&dyn->Position, &dyn->PrevPosition}) {
                p->x = ClampInto(p->x, int64_t{o.x} + to->MinX + m, int64_t{o.x} + to->MaxX - m);
                p->y = ClampInto(p->y, int64_t{o.y} + to->MinY + m, int64_t{o.y} + to->MaxY - m);
                p->z = ClampInto(p->z, int64_t{o.z} + to->MinZ + m, int64_t{o.z} + to->MaxZ - m);
            }
        }
        // The containing module is set by hand here because the position has jumped to another
        // module. The cast is needed only because the parameter is const; the module itself is not
        // changed.
        if (block->NearFarManaged) block->ContainingModule = const_cast<Module*>(to);
    }
}

void MoveObjectsBetweenLifts(const Module* to, const Module* from) {
    // Passes 0 for skipSwitches, so switches and fixed objects move too.
    if (to != from) MoveObjectsWithLift(to, from, 0);
}

int32_t LiftLevelChangeRequested() {
    return State().levelChangeRequested;
}

void SetLiftLevelChangeRequested(int32_t requested) {
    State().levelChangeRequested = requested;
}

void ChangeEnvironmentByLift() {
    LiftsState& s = State();
    s.levelChangeRequested = 0;
    // Taken into a local and cleared from the shared state before the load, so the change cannot
    // be used twice.
    const LevelChange change = s.change;
    s.change = LevelChange{};
    const int32_t environment = change.destination.Environment;
    if (environment < 0 || environment >= world::kEnvironmentCount) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("a lift names environment %d, which does not exist\n", environment);
        world::ClearPreservedBlocks();
        return;
    }
    const world::SBName stationName = change.destination.StationBlockName;
    // The difference in quarter turns between the two cabins, passed on unreduced: a destination
    // of 1 and a departure of 3 give -2.
    const int32_t turn = change.destination.Turn - change.previous.Turn;

    level::ChangeToLevel(environment);
    level::InitialiseChangedLevel();

    // The station is looked up again by name because the old level's block pointers do not outlast
    // the load.
    StrategyBlock* station = world::FindStrategyBlockByName(&stationName);
    LiftData* arrived = DataOf(station);
    Module* module = arrived != nullptr ? arrived->Station.LiftModule : nullptr;
    if (module != nullptr && change.haveOldModule) {
        world::MovePreservedBlocksToModule(module, &change.oldModule, turn);
    } else {
        // The new level has no such station: the riders start where its player would.
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("the lift's destination is not in the new level: the riders start at its start\n");
        const shell::Vector3 start = level::LastLevelLoadReport().start;
        for (int32_t i = 0; i < world::NumPreservedBlocks(); ++i) {
            auto* kept = const_cast<StrategyBlock*>(world::PreservedBlock(i));
            // The old containing module belonged to the level just left, so the pointer is
            // dropped. Setting both positions to the start keeps the jump from looking like
            // movement.
            kept->ContainingModule = nullptr;
            if (kept->DynPtr != nullptr) kept->DynPtr->Position = kept->DynPtr->PrevPosition = start;
        }
    }
    // The preserved blocks are placed first and restored afterwards, so they become active at
    // their new positions.
    world::RestorePreservedBlocks();
    // The player's status follows its re-created block.
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        player::AdoptPlayerStrategyBlock(world::ActiveStrategyBlock(i));

    LiftControl* control = arrived != nullptr ? arrived->Control : nullptr;
    if (control != nullptr) {
        // The new level has its own control, which takes over the old one's index, so both levels
        // must number the stations alike. The clamp keeps a larger index inside this table.
        control->Current = std::clamp(change.current, 0, control->StationCount - 1);
        control->Previous = change.previousIndex;
        control->Direction = change.direction;
        // Entering at the arrived state lets the normal cycle wait for the door and settle before
        // it serves new calls.
        control->State = kLiftArrived;
        control->Destination = -1;
        // Everything in this level is turned off first and then the arrival station alone is
        // turned on, so no other door is left asked to open.
        for (int32_t i = 0; i < control->StationCount; ++i) {
            const LiftStation* each = control->Stations[i];
            if (each == nullptr || !InCurrentEnvironment(*each)) continue;
            Request(each->CallSwitch, kOff);
            Request(each->InsideSwitch, kOff);
            Request(each->Door, kOff);
        }
        if (LiftStation* here = StationAt(*control, control->Current)) {
            here->Called = 0;
            Request(here->CallSwitch, kOn);
            Request(here->InsideSwitch, kOn);
            Request(here->Door, kOn);
            // When the inside switch stands in a different cabin module, that module's contents,
            // the switch among them, are brought to the cabin where the riders are.
            if (here->InsideSwitch != nullptr && here->LiftModule != nullptr &&
                here->InsideSwitch->ContainingModule != nullptr && here->InsideSwitch->ContainingModule != here->LiftModule)
                MoveObjectsBetweenLifts(here->LiftModule, here->InsideSwitch->ContainingModule);
        }
    }
    world::ClearPreservedBlocks();
    player::RestorePlayerWeaponModel();
    // As a restart does: the view at the player, so the rooms around the cabin are seen (and solid)
    // from the first frame of the new level.
    shell::Vector3 at;
    if (player::GetPlayerWorldPosition(at)) render::SetMainViewPosition(at);
    // Visibility is worked out from the view position just set, so this must follow it.
    world::UpdateVisibleModules();
    world::UpdateNearFarBlocks();
}

void RegisterLiftKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseLiftBehaviour(static_cast<const level::LiftSetup*>(setup), b);
    };
    hooks.resolveLinks = ResolveLiftLinks;
    hooks.perFrame = LiftBehaviour;
    hooks.request = RequestLift;
    hooks.isOn = IsLiftCalled;
    hooks.tearDown = TearDownLift;
    world::RegisterBehaviourKindHooks(kLiftKind, hooks);
}

void RegisterLiftKinds() {
    RegisterLiftDoorKinds();
    RegisterLiftKind();
    RegisterPlatformLiftKind();
    RegisterMorphSequencerKind();
}

void ResetLifts() {
    State() = LiftsState{};
}

}  // namespace kov::objects
