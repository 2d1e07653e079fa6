/*
 * Turns requests into track motion and track motion back into requests. A request only stores a
 * command in the block's data; the per-frame call carries it out, advances the track, then
 * compares the section and direction from before and after to find which points were passed and
 * fire their lists. Set-up copies the level record into owned memory, a later pass turns target
 * names into handles, and tear-down frees the copies. Network code uses the same pending command,
 * held back by a quiet timer. Save and load cover the changing state, with the track controller's
 * own save following the block's.
 */
#include "objects/track_objects.h"

#include <algorithm>
#include <new>

#include "level/setup_records.h"
#include "objects/debris.h"
#include "objects/fans.h"
#include "objects/object_placement.h"
#include "objects/switches.h"
#include "objects/track_controller.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/world_objects.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

// GetTrackObjectData and the save check both compare against this value, so blocks and saved data
// of another kind are turned away.
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::TrackObject);
constexpr int32_t kIntegrityRow = 11;  // the NPC data row whose health one unit of integrity is worth
// An integrity of 20 can still be destroyed; 21 and up cannot.
constexpr int32_t kIndestructibleAbove = 20;
// Five seconds in 16.16, the unit NetworkTimer counts down in.
constexpr int32_t kNetworkQuietTime = 5 << 16;

// Relies on PointListCount being 0 whenever PointLists is null, since the loop runs before the
// null check. Clearing both fields afterwards keeps that rule, so a second tear-down finds no
// lists to free.
void FreePointLists(TrackObjectData& d) {
    for (int32_t i = 0; i < d.PointListCount; ++i)
        if (d.PointLists[i].Entries != nullptr) shell::DeallocateMem(d.PointLists[i].Entries);
    if (d.PointLists != nullptr) shell::DeallocateMem(d.PointLists);
    d.PointLists = nullptr;
    d.PointListCount = 0;
}

// False when memory ran out; the lists made so far stay for the tear-down.
bool CopyPointLists(TrackObjectData& d, const level::TrackObjectSetup& setup) {
    // A null record array or a negative count is treated as no lists, which is success and leaves
    // the fields at their defaults.
    const int32_t count = setup.Sequences != nullptr ? std::max(0, setup.SequenceCount) : 0;
    if (count == 0) return true;
    d.PointLists = NewRecords<TrackPointList>(count);
    if (d.PointLists == nullptr) return false;
    // The count is stored before the lists are filled, so that if a later allocation fails
    // FreePointLists still visits the ones already made. Lists not reached yet are skipped there
    // by their null Entries.
    d.PointListCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const level::TrackSequenceRecord& in = setup.Sequences[i];
        TrackPointList& out = d.PointLists[i];
        out.PointNumber = in.Number;
        const int32_t entries = in.Entries != nullptr ? std::max(0, in.EntryCount) : 0;
        // An empty list keeps its place and its number. As the firing code stops at the first
        // matching number, it still hides a later list with the same one.
        if (entries == 0) continue;
        out.Entries = NewRecords<TrackPointEntry>(entries);
        if (out.Entries == nullptr) return false;
        out.EntryCount = entries;
        for (int32_t e = 0; e < entries; ++e) {
            const level::TrackSequenceEntry& entry = in.Entries[e];
            // Only the name is known here; the handle is filled in by ResolveTrackObjectLinks.
            out.Entries[e].TargetName = world::SBName::FromHalves(entry.Values01[0], entry.Values01[1]);
            out.Entries[e].RequestValue = entry.Values23[0];
            out.Entries[e].Flags = entry.Values23[1];
        }
    }
    return true;
}

// Gives 100 for each unit of integrity, with two special cases: below 1 yields 1, and above 20
// yields 100. So 20 gives 2000, while 21 gives 100, the same as an integrity of 1.
int32_t IntegrityWord(int32_t integrity) {
    if (integrity > kIndestructibleAbove) return 100;
    if (integrity < 1) return 1;
    return integrity * 100;
}

// Also called by the creator when the point lists cannot be allocated, so it has to cope with data
// that is only partly filled in.
void TearDownTrackObject(StrategyBlock* block) {
    TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr) return;
    ResetTrackController(d->Track);
    ReleaseTxAnims(block, d->TxAnims);
    FreePointLists(*d);
}

// Kept apart from creation because a target can only be found by name once its block exists, and
// blocks may name ones created after them. Until this has run, the handles do not hold the named
// targets.
void ResolveTrackObjectLinks(StrategyBlock* block) {
    TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr) return;
    world::SetSBHandle(&d->DestructTarget, world::FindStrategyBlockByName(&d->DestructTargetName));
    for (int32_t i = 0; i < d->PointListCount; ++i) {
        TrackPointList& list = d->PointLists[i];
        for (int32_t e = 0; e < list.EntryCount; ++e)
            world::SetSBHandle(&list.Entries[e].Target, world::FindStrategyBlockByName(&list.Entries[e].TargetName));
    }
}

// Records the command without touching the track, so a later request before the next
// TrackObjectBehaviour call replaces an earlier one. With on zero the parameter is ignored. An
// unknown parameter leaves any pending command as it was.
void TrackObjectRequest(StrategyBlock* block, int32_t on, int32_t parameter, StrategyBlock*) {
    TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr) return;
    if (!on) {
        d->Command = kTrackCommandStop;
        return;
    }
    switch (parameter) {
    case 0: d->Command = kTrackCommandStart; break;
    case 1: d->Command = kTrackCommandForwards; break;
    case 2: d->Command = kTrackCommandBackwards; break;
    default: break;
    }
}

// The caller must have checked that Track is not null. The command is cleared at the end, so each
// one is carried out once. Direction is set before the track is started, and a plain start keeps
// whatever direction the track already has.
void CarryOutCommand(TrackObjectData& d) {
    TrackController* track = d.Track;
    switch (d.Command) {
    case kTrackCommandStart: StartTrackController(track); break;
    case kTrackCommandStop: StopTrackController(track); break;
    case kTrackCommandForwards:
        track->Flags &= ~kTrackReverse;
        StartTrackController(track);
        break;
    case kTrackCommandBackwards:
        track->Flags |= kTrackReverse;
        StartTrackController(track);
        break;
    default: break;
    }
    d.Command = kTrackCommandNone;
}

// Fires every point crossed between (n, backwards) before the step and where the track is now, in the
// order crossed.
void FireCrossedPoints(TrackObjectData& d, int32_t n, bool backwards) {
    // A reference to the live track, already advanced by the caller; n and backwards hold the old
    // position and are walked forward until they match it.
    const TrackController& track = *d.Track;
    const int32_t count = track.SectionCount;
    const bool loops = (track.Flags & kTrackLoops) != 0;
    // A frame crosses each point at most a couple of times; the bound guards a track changed under it.
    for (int32_t steps = 2 * count + 4; steps > 0; --steps) {
        // Section alone is not enough: a track that turned round at an end can be back in the same
        // section with the direction changed. With 3 sections and no loop, going from section 2
        // forwards to section 2 backwards fires point 3 once, flips the direction, sets n to 2 and
        // stops here.
        if (n == track.CurrentSection && backwards == ((track.Flags & kTrackReverse) != 0)) return;
        if (backwards) {
            // Going backwards, section n is left through its start, which is point n. Going
            // forwards it is left through its end, which is point n + 1, hence the increment
            // before the call below.
            SendTrackObjectSectionRequests(&d, n, true);
            if (--n < 0) {
                if (loops) {
                    // On a loop the last point and point 0 are the same place, but their lists are
                    // separate, so both are fired. Forwards from section 2 of 3 to section 0 fires
                    // point 3 and then point 0.
                    SendTrackObjectSectionRequests(&d, count, true);
                    n = count - 1;
                } else {
                    backwards = false;
                    n = 0;
                }
            }
        } else {
            SendTrackObjectSectionRequests(&d, ++n, false);
            if (n == count) {
                if (loops) {
                    SendTrackObjectSectionRequests(&d, 0, false);
                    n = 0;
                } else {
                    backwards = true;
                    n = count - 1;
                }
            }
        }
    }
}

}  // namespace

// Null for a null block or one of another kind, so callers can pass whatever they were handed. The
// hook test matters because BehaviourData would otherwise be cast from a set-up record to the
// wrong type.
TrackObjectData* GetTrackObjectData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind) return nullptr;
    // Until the kind is registered its blocks keep their set-up record.
    if (world::GetBehaviourKindHooks(kKind).perFrame != TrackObjectBehaviour) return nullptr;
    return static_cast<TrackObjectData*>(block->BehaviourData);
}

TrackObjectData* InitialiseTrackObjectBehaviour(const level::TrackObjectSetup* setup, StrategyBlock* block) {
    if (block == nullptr || setup == nullptr) return nullptr;
    auto* d = NewBehaviourData<TrackObjectData>(block);
    if (d == nullptr) return nullptr;
    block->Name = setup->Name;
    block->ShapeIndex = setup->ShapeIndex;
    PlaceObjectDynamics(block, setup->Position, setup->Angles);
    d->Track = TakeTrack(setup->Track, block);
    // A shape index of -1 means there is no shape to take texture animations from, and TxAnims
    // stays null.
    if (setup->ShapeIndex != -1) d->TxAnims = world::MakeShapeTxAnimList(setup->ShapeIndex);
    if (!CopyPointLists(*d, *setup)) {
        // Teardown runs at once to release the track, animations and partial lists, then the block
        // is flagged. The data itself is still returned.
        TearDownTrackObject(block);
        world::FlagStrategyBlockForDestruction(block);
        return d;
    }
    d->DestructRequestValue = setup->Values[1];
    d->DestructTargetName = world::SBName::FromHalves(setup->Values[2], setup->Values[3]);
    // Integrity past what a byte holds makes no tougher object; the product stays in 32 bits.
    const int32_t integrity = std::clamp(setup->Values[0], 0, 255);
    d->Indestructible = integrity > kIndestructibleAbove ? 1 : 0;
    const world::NPCData* row = world::FindNPCData(kIntegrityRow);
    // Health is the row's value in 16.16 times the integrity. With the fallback of 10 and an
    // integrity of 3 it is 30 << 16, or 1966080. An integrity of 0 gives no health, so the first
    // damage call finds the object already spent.
    block->Health = ((row != nullptr ? row->Health : 10) << 16) * integrity;
    block->Armour = (row != nullptr ? row->Armour : 2) << 16;
    if (row != nullptr) block->DamageFlags = row->Flags;
    block->BehaviourWord1 = IntegrityWord(integrity);
    EvaluateTrackController(d->Track);
    return d;
}

void SendTrackObjectSectionRequests(TrackObjectData* data, int32_t point, bool backwards) {
    if (data == nullptr) return;
    for (int32_t i = 0; i < data->PointListCount; ++i) {
        const TrackPointList& list = data->PointLists[i];
        // Points without a list are normal and fire nothing.
        if (list.PointNumber != point) continue;
        for (int32_t e = 0; e < list.EntryCount; ++e) {
            TrackPointEntry& entry = list.Entries[e];
            if (!(entry.Flags & (backwards ? kPointFiresBackwards : kPointFiresForwards))) continue;
            int32_t value = entry.RequestValue;
            // Applies to backwards firings only. An entry with value 1 and flags 0x7 sends 1 when
            // passed forwards and 0 when passed backwards, so it can switch its target on and off
            // again.
            if (backwards && (entry.Flags & kPointBackwardsInverts)) value = value == 0 ? 1 : 0;
            world::RequestBehaviourState(world::GetSBFromHandle(&entry.Target), value, nullptr);
        }
        return;
    }
}

// The order matters: the network timer must see the command before CarryOutCommand clears it, and
// the old section and direction must be read before the track is advanced.
void TrackObjectBehaviour(StrategyBlock* block) {
    TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr) return;
    ShowTxAnims(block, d->TxAnims);
    // A pending command in a network game restarts the quiet time, during which
    // SetTrackObjectSynchState ignores incoming codes. Otherwise the timer runs down and stops at
    // 0.
    if (IsNetworkGame() && d->Command != kTrackCommandNone) {
        d->NetworkTimer = kNetworkQuietTime;
    } else {
        d->NetworkTimer = std::max(0, d->NetworkTimer - shell::RealFrameTime());
    }
    if (d->Track == nullptr) {
        // With no track the command is dropped, so it does not stay pending and hold the network
        // timer at its full value.
        d->Command = kTrackCommandNone;
        return;
    }
    CarryOutCommand(*d);
    TrackController& track = *d->Track;
    // Tested after the command, so a track started this frame moves this frame, and one already at
    // rest does not reach the end firing below.
    if (!(track.Flags & kTrackPlaying)) return;
    const int32_t section = track.CurrentSection;
    const bool backwards = (track.Flags & kTrackReverse) != 0;
    UpdateTrackController(d->Track);
    if (d->PointListCount == 0) return;
    FireCrossedPoints(*d, section, backwards);
    if (track.Flags & kTrackPlaying) return;
    // Stopped at an end: the point it rests at fires once more.
    if (track.Flags & kTrackReverse) {
        SendTrackObjectSectionRequests(d, track.SectionCount, false);
    } else {
        SendTrackObjectSectionRequests(d, 0, true);
    }
}

// Acts only once the block's health is 0 or less; it subtracts nothing itself. In a network game
// it does nothing.
KOV_DAMAGE_HOOK(TrackObjectIsDamaged) {
    (void)profile;
    (void)multiplier;
    (void)woundFlags;
    (void)section;
    (void)direction;
    (void)debris;
    TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr || IsNetworkGame() || d->Indestructible || block->Health > 0) return;
    // Several hits can land in one frame. Without this test each would send the destruct request
    // and make fragments again.
    if (block->Flags & world::kSBDestroyThisFrame) return;
    world::RequestBehaviourState(world::GetSBFromHandle(&d->DestructTarget), d->DestructRequestValue, nullptr);
    MakeFragments(block);
    world::FlagStrategyBlockForDestruction(block);
}

// ---- Network synchronisation ----

int32_t GetTrackObjectSynchState(StrategyBlock* block) {
    const TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr || d->Track == nullptr) return 1;
    const bool reverse = (d->Track->Flags & kTrackReverse) != 0;
    if (d->Track->Flags & kTrackPlaying) return reverse ? 2 : 0;
    return reverse ? 3 : 1;
}

// Nudges a resting track towards the state another machine reports, using the ordinary commands. A
// track that is playing or within its quiet time is left alone, so local movement is not
// overridden.
void SetTrackObjectSynchState(StrategyBlock* block, int32_t code) {
    TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr || d->Track == nullptr || d->NetworkTimer > 0 || (d->Track->Flags & kTrackPlaying)) return;
    const uint32_t flags = d->Track->Flags;
    switch (code) {
    case 0: d->Command = kTrackCommandForwards; break;
    // The other track rests with reverse set. If this one rests with reverse clear it is sent
    // forwards to catch up; if reverse is already set the two agree. Code 1 is the mirror case.
    // Looping tracks are skipped, having no end to come to rest at.
    case 3:
        if (!(flags & (kTrackReverse | kTrackLoops))) d->Command = kTrackCommandForwards;
        break;
    case 2: d->Command = kTrackCommandBackwards; break;
    case 1:
        if ((flags & kTrackReverse) && !(flags & kTrackLoops)) d->Command = kTrackCommandBackwards;
        break;
    default: break;
    }
}

// ---- Save and load ----

void SaveTrackObjectBehaviour(StrategyBlock* block) {
    const TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kTrackObjectSaveSize, kKind, block->Name);
    w.I32(d->Indestructible);
    w.I32(d->Command);
    w.I32(block->BehaviourWord1);
    w.I32(block->Health);
    w.I32(block->Armour);
    w.I32(block->BehaviourWord2);
    w.U32(block->DamageFlags);
    world::AppendSaveBlock(w);
    SaveTrackController(d->Track);
}

namespace {

// The body is kept as plain words in saved order; words[1] is the pending command.
struct TrackObjectSave {
    world::StrategyBlockSaveHeader header;
    int32_t words[7] = {};
};

// Returns null when the block is good, else the reason it is not. Shared by the check and the
// loader so both accept exactly the same blocks.
const char* ReadTrackObjectSave(std::span<const uint8_t> saveBlock, TrackObjectSave& out) {
    shell::ByteReader r(saveBlock);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Size != kTrackObjectSaveSize ||
        saveBlock.size() != static_cast<size_t>(kTrackObjectSaveSize) || out.header.Kind != kKind)
        return "a track object block not of 48 bytes";
    for (int32_t& word : out.words) word = r.I32();
    if (!r.Ok()) return "a track object block cut short";
    // The five commands are numbered 0 to 4 without gaps, so a range test is enough.
    if (out.words[1] < kTrackCommandNone || out.words[1] > kTrackCommandBackwards)
        return "a track object block with an unknown command";
    return nullptr;
}

}  // namespace

const char* CheckTrackObjectSave(std::span<const uint8_t> saveBlock) {
    TrackObjectSave saved;
    return ReadTrackObjectSave(saveBlock, saved);
}

// Nothing is created here: the block must already exist under the saved name, with its lists and
// links set up from the level. A block that fails the check or has no match changes nothing.
void LoadTrackObjectBehaviour(std::span<const uint8_t> saveBlock) {
    TrackObjectSave saved;
    if (ReadTrackObjectSave(saveBlock, saved) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&saved.header.Name);
    TrackObjectData* d = GetTrackObjectData(block);
    if (d == nullptr) return;
    d->Indestructible = saved.words[0] != 0;
    d->Command = saved.words[1];
    block->BehaviourWord1 = saved.words[2];
    block->Health = saved.words[3];
    block->Armour = saved.words[4];
    block->BehaviourWord2 = saved.words[5];
    block->DamageFlags = static_cast<uint32_t>(saved.words[6]);
    // Mirrors the save order, where the track's data comes straight after this block's.
    LoadNextTrackControllerBlock(d->Track);
}

void RegisterTrackObjectKind() {
    // Starts from the hooks placed objects share and replaces those specific to tracks. Setting
    // perFrame is also what makes GetTrackObjectData begin to return data.
    world::BehaviourKindHooks hooks = PlacedObjectHooks();
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseTrackObjectBehaviour(static_cast<const level::TrackObjectSetup*>(setup), b);
    };
    hooks.resolveLinks = ResolveTrackObjectLinks;
    hooks.perFrame = TrackObjectBehaviour;
    hooks.request = TrackObjectRequest;
    hooks.tearDown = TearDownTrackObject;
    hooks.save = SaveTrackObjectBehaviour;
    hooks.load = LoadTrackObjectBehaviour;
    hooks.checkSave = CheckTrackObjectSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

void RegisterTrackKinds() {
    RegisterSwitchKinds();
    RegisterTrackObjectKind();
    RegisterFanKind();
}

}  // namespace kov::objects
