/*
 * Runs two kinds of level switch from a shared per-frame pipeline. Requests, trigger boxes and
 * received network codes only leave a value in Request; the next per-frame call filters it through
 * the needed player flag and the latch, acts on it by mode and clears it. A change with a track
 * parks its outcome in AfterTrack and waits in mode 3 until the track stops. Binary switches send
 * requests on their own changes, link switches on changes of the combined condition. Registration
 * must come first, because the data getters recognise a block by its registered per-frame hook.
 */
#include "objects/switches.h"

#include <algorithm>
#include <new>

#include "level/setup_records.h"
#include "net/net_ghosts.h"
#include "objects/object_placement.h"
#include "objects/track_controller.h"
#include "player/inventory.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/world_objects.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kBinaryKind = static_cast<int32_t>(world::BehaviourKind::BinarySwitch);
constexpr int32_t kLinkKind = static_cast<int32_t>(world::BehaviourKind::LinkSwitch);

void Free(void* memory) {
    if (memory != nullptr) shell::DeallocateMem(memory);
}

// A track with its own moving sound takes the place of the switch's on and off sounds, so the
// sound helpers below stay quiet for it.
bool TrackHasLoopSound(const SwitchCommon& s) {
    return s.Track != nullptr && s.Track->MovingSound != nullptr;
}

// ---- Creation shared by both kinds ----

template <class Setup>
void SetUpCommon(SwitchCommon& s, const Setup& setup, StrategyBlock* block, int32_t mode, int32_t on) {
    block->Name = setup.Name;
    block->ShapeIndex = setup.ShapeIndex;
    PlaceObjectDynamics(block, setup.Position, setup.Angles);
    s.State = mode;
    s.On = on;
    // Times are 16.16 seconds, so 98304 is 1.5 s. A negative time becomes 0, which lets a timed
    // switch go off on the frame after it came on.
    s.OnTime = std::max(0, setup.Values[1]);
    s.NeededPlayerBit = setup.Values[2];
    s.TriggerBox = setup.VolumeFlag;
    // The two corners may come in any order. Sorting each axis by itself gives StrictlyInside a
    // true low and high: x values 900 and 200 become 200 and 900.
    s.BoxMinimum = {std::min(setup.Corner.x, setup.OppositeCorner.x), std::min(setup.Corner.y, setup.OppositeCorner.y),
                    std::min(setup.Corner.z, setup.OppositeCorner.z)};
    s.BoxMaximum = {std::max(setup.Corner.x, setup.OppositeCorner.x), std::max(setup.Corner.y, setup.OppositeCorner.y),
                    std::max(setup.Corner.z, setup.OppositeCorner.z)};
    if (setup.ShapeIndex != -1) s.TxAnims = world::MakeShapeTxAnimList(setup.ShapeIndex);
    // Sequence 0 is shown for off and 1 for on, here and after later changes.
    SetTxAnimSequence(s.TxAnims, s.On, block->ShapeIndex);
    s.Track = TakeTrack(setup.Track, block);
    // A switch waits for its track to stop: a track that would run round for ever never does.
    if (s.Track != nullptr) s.Track->Flags &= ~(kTrackLoops | kTrackBackAndForth);
    // The two bits combine: 1 for textures only, 2 for a track only, 3 for both, 0 for neither.
    s.AnimationKind = (s.TxAnims != nullptr ? kSwitchAnimatesTextures : 0) | (s.Track != nullptr ? kSwitchAnimatesTrack : 0);
    // A switch that starts on gets a full timer and a track standing at its far end, as if the
    // forward run were already over. With 4 sections that is section 3 at its full duration. The
    // mode is not changed to 3, so no finished run is reported and no requests go out for this
    // start.
    if (s.On) {
        s.Timer = s.OnTime;
        if (s.Track != nullptr) {
            s.Track->CurrentSection = s.Track->SectionCount - 1;
            s.Track->TimeInSection = s.Track->Sections[s.Track->CurrentSection].Duration;
            s.Track->Flags |= kTrackPlaying;
            UpdateTrackController(s.Track);
        }
    }
}

// Lets go of the sound, track and texture animations. The sound is stopped while the data still
// exists, since Sound_Play was handed the address of SoundHandle inside it. The arrays particular
// to a kind are released by the callers.
void TearDownCommon(StrategyBlock* block, SwitchCommon& s) {
    if (s.SoundHandle != sound::kNoSound) sound::Sound_Stop(s.SoundHandle);
    ResetTrackController(s.Track);
    ReleaseTxAnims(block, s.TxAnims);
}

// ---- The per-frame steps both kinds share ----

void ShowSwitchTxAnims(StrategyBlock* block, const SwitchCommon& s) {
    if (s.TxAnims != nullptr && block->DisplayPtr != nullptr) block->DisplayPtr->ObTxAnimList = s.TxAnims;
}

// True when the switch needs a player flag that is not set. Both per-frame functions then end the
// frame at once, so the request is lost rather than kept for later, and timers and a running track
// stand still until the flag is set.
bool PlayerBitMissing(SwitchCommon& s) {
    if (s.NeededPlayerBit == 0 || player::PlayerFlagIsSet(s.NeededPlayerBit)) return false;
    s.Request = kSwitchRequestNone;
    return true;
}

// Restarts the quiet time on a frame with a request and otherwise runs it down to 0, never below.
// It counts real frame time, while the switch timers count FrameTime. The binary switch calls it
// before the trigger box and latch, so repeated requests keep it full; the link switch calls it
// after them, so a press the latch swallowed does not.
void CountDownNetworkTimer(SwitchCommon& s) {
    if (!IsNetworkGame()) return;
    if (s.Request != kSwitchRequestNone) {
        s.NetworkTimer = kSwitchNetworkQuietTime;
    } else {
        s.NetworkTimer = std::max(0, s.NetworkTimer - shell::RealFrameTime());
    }
}

// Points on a face are outside. A box with no thickness on some axis therefore contains nothing:
// with low and high both 5, no x is above one and below the other.
bool StrictlyInside(const shell::Vector3& p, const shell::Vector3& low, const shell::Vector3& high) {
    return p.x > low.x && p.x < high.x && p.y > low.y && p.y < high.y && p.z > low.z && p.z < high.z;
}

// Accepts the local player, known by the player's display block, and network ghosts of the three
// player types. The test for a dynamics block comes first because the caller reads the position
// through it.
bool CanPressByStanding(const StrategyBlock* other) {
    if (other->DynPtr == nullptr) return false;
    // The null test keeps a block without a display block from matching when there is no player
    // display block either.
    if (other->DisplayPtr != nullptr && other->DisplayPtr == world::PlayerDisplayBlock()) return true;
    if (other->Kind != static_cast<int32_t>(world::BehaviourKind::NetGhost) || other->BehaviourData == nullptr) return false;
    const int32_t ghost = static_cast<const net::NetGhostData*>(other->BehaviourData)->ghostKind;
    return ghost == net::kGhostTypeMarine || ghost == net::kGhostTypeZharkrin || ghost == net::kGhostTypeVrask;
}

// Turns standing in the box into an on request, repeated for as long as someone stays there;
// ApplyLatch reduces that to one press. One occupant is enough, so the scan stops at the first. It
// replaces an off request that arrived for the same frame.
void PressByTriggerBox(SwitchCommon& s) {
    if (!s.TriggerBox) return;
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        const StrategyBlock* other = table.entries[i];
        if (CanPressByStanding(other) && StrictlyInside(other->DynPtr->Position, s.BoxMinimum, s.BoxMaximum)) {
            s.Request = kSwitchRequestOn;
            return;
        }
    }
}

// A press is taken once: until a frame without one, further presses are ignored.
void ApplyLatch(SwitchCommon& s) {
    if (s.Request == kSwitchRequestOn) {
        if (s.Latch) {
            s.Request = kSwitchRequestNone;
        } else {
            s.Latch = 1;
        }
    } else {
        s.Latch = 0;
    }
}

// Starts nothing for a switch without a shape, or while SoundHandle still holds an earlier sound,
// so quick changes do not stack sounds on one handle.
void PlaySwitchSound(StrategyBlock* block, SwitchCommon& s, int32_t number) {
    if (block->ShapeIndex == -1 || TrackHasLoopSound(s) || s.SoundHandle != sound::kNoSound) return;
    sound::Sound_Play(number, "eh", &s.SoundHandle);
}

// The link switch's on/off sounds ask only that the track has no loop sound.
void PlayLinkSwitchSound(SwitchCommon& s, int32_t number) {
    if (TrackHasLoopSound(s) || s.SoundHandle != sound::kNoSound) return;
    sound::Sound_Play(number, "eh", &s.SoundHandle);
}

// Needs a track, and the caller must set OnAfter, and for a binary switch RequestsAfter, before
// the run ends. Turning on runs forward and turning off backward, so the track returns along the
// way it came.
void StartSwitchTrack(SwitchCommon& s, bool backward) {
    if (backward) {
        s.Track->Flags |= kTrackReverse;
    } else {
        s.Track->Flags &= ~kTrackReverse;
    }
    StartTrackController(s.Track);
    // The current mode has to be remembered before State is overwritten; in the other order the
    // switch would return to mode 3 and never take another request.
    s.AfterTrack.StateAfter = s.State;
    s.State = kSwitchTrackRunning;
}

void UpdateSwitchTxAnims(StrategyBlock* block, SwitchCommon& s) {
    SetTxAnimSequence(s.TxAnims, s.On, block->ShapeIndex);
}

// Mode 3: true once the track has stopped and the switch has taken its remembered state.
bool FinishTrackRun(StrategyBlock* block, SwitchCommon& s) {
    UpdateTrackController(s.Track);
    if (s.Track != nullptr && (s.Track->Flags & kTrackPlaying)) return false;
    s.State = s.AfterTrack.StateAfter;
    s.On = s.AfterTrack.OnAfter;
    UpdateSwitchTxAnims(block, s);
    return true;
}

// ---- Binary switch ----

int32_t OffEdgeRequests(uint32_t flags, uint32_t repeats, uint32_t silent) {
    if (flags & repeats) return 1;
    if (flags & silent) return -1;
    return 0;
}

// how: 1 the request values, 0 them with bit 0 flipped, -1 nothing.
void SendBinary(BinarySwitchData& d, StrategyBlock* block, int32_t how) {
    if (how < 0) return;
    for (int32_t i = 0; i < d.TargetCount; ++i) {
        StrategyBlock* target = world::GetSBFromHandle(&d.Targets[i]);
        if (target == nullptr) continue;
        world::RequestBehaviourState(target, how ? d.RequestValues[i] : d.RequestValues[i] ^ 1, block);
    }
}

void SendBinaryOff(BinarySwitchData& d, StrategyBlock* block) {
    SendBinary(d, block, OffEdgeRequests(d.Common.Flags, kBinarySwitchOffRepeats, kBinarySwitchOffSilent));
}

// For changes that come from a timer. No request was made on that frame, so CountDownNetworkTimer
// would not have started the quiet time by itself.
void SetNetworkQuiet(SwitchCommon& s) {
    if (IsNetworkGame()) s.NetworkTimer = kSwitchNetworkQuietTime;
}

// On for OnTime, then off by itself. Off requests do nothing here, and a press while on does not
// extend the time.
void RunBinaryTimed(StrategyBlock* block, BinarySwitchData& d) {
    SwitchCommon& s = d.Common;
    if (s.Request == kSwitchRequestOn && !s.On) {
        // Set at the press, but with a track it does not run down in mode 3. With 2 s on time and
        // a 3 s track the switch goes on after 3 s and stays on for the full 2 s.
        s.Timer = s.OnTime;
        PlaySwitchSound(block, s, kSwitchOnSound);
        if (s.Track != nullptr) {
            s.AfterTrack.OnAfter = 1;
            s.AfterTrack.RequestsAfter = 1;
            StartSwitchTrack(s, false);
        } else {
            SendBinary(d, block, 1);
            s.On = 1;
            UpdateSwitchTxAnims(block, s);
        }
        return;
    }
    if (!s.On) return;
    s.Timer -= shell::FrameTime();
    if (s.Timer > 0) return;
    s.Timer = 0;
    SetNetworkQuiet(s);
    PlaySwitchSound(block, s, kSwitchOffSound);
    // Going off does not wait for the track: the flag, textures and requests change now and the
    // backward run only follows. That is why RequestsAfter is -1 below; otherwise the targets
    // would hear the off edge twice.
    s.On = 0;
    UpdateSwitchTxAnims(block, s);
    if (s.Track != nullptr) {
        s.AfterTrack.OnAfter = 0;
        s.AfterTrack.RequestsAfter = -1;
        StartSwitchTrack(s, true);
    }
    SendBinaryOff(d, block);
}

// On requests turn the switch on and off requests turn it off; a request for the state it already
// has does nothing. With a track, both the flag and the requests wait for the end of the run.
void RunBinaryOnOff(StrategyBlock* block, BinarySwitchData& d) {
    SwitchCommon& s = d.Common;
    const int32_t before = s.On;
    if (s.Request == kSwitchRequestOn && !s.On) {
        if (s.Track != nullptr) {
            s.AfterTrack.OnAfter = 1;
            s.AfterTrack.RequestsAfter = 1;
            StartSwitchTrack(s, false);
        } else {
            s.On = 1;
            SendBinary(d, block, 1);
        }
    } else if (s.Request == kSwitchRequestOff && s.On) {
        if (s.Track != nullptr) {
            s.AfterTrack.OnAfter = 0;
            s.AfterTrack.RequestsAfter = OffEdgeRequests(s.Flags, kBinarySwitchOffRepeats, kBinarySwitchOffSilent);
            StartSwitchTrack(s, true);
        } else {
            s.On = 0;
            SendBinaryOff(d, block);
        }
    } else {
        return;
    }
    // With a track On is still the old value here, and FinishTrackRun updates the textures when it
    // takes OnAfter.
    if (s.On != before) {
        UpdateSwitchTxAnims(block, s);
        PlaySwitchSound(block, s, kSwitchOnSound);
    } else {
        PlaySwitchSound(block, s, kSwitchOffSound);
    }
}

// Any request flips the switch, an off request as much as an on request. OnAfter, RequestsAfter
// and the track's direction are all worked out from the old flag, before it changes.
void RunBinaryToggle(StrategyBlock* block, BinarySwitchData& d) {
    SwitchCommon& s = d.Common;
    if (s.Request == kSwitchRequestNone) return;
    PlaySwitchSound(block, s, kSwitchOnSound);
    if (s.Track != nullptr) {
        s.AfterTrack.OnAfter = !s.On;
        s.AfterTrack.RequestsAfter =
            s.On ? OffEdgeRequests(s.Flags, kBinarySwitchOffRepeats, kBinarySwitchOffSilent) : 1;
        StartSwitchTrack(s, s.On != 0);
        return;
    }
    s.On = !s.On;
    UpdateSwitchTxAnims(block, s);
    if (s.On) {
        SendBinary(d, block, 1);
    } else {
        SendBinaryOff(d, block);
    }
}

// Here On means that the delay is running. A press turns the switch on without telling the
// targets; when OnTime has passed they get the request values and the switch goes off with no off
// edge. With 196608 they hear it 3 s after the press. This mode never starts the track.
void RunBinaryDelayed(StrategyBlock* block, BinarySwitchData& d) {
    SwitchCommon& s = d.Common;
    if (s.On) {
        s.Timer -= shell::FrameTime();
        // An off request ends the delay early and cancels it: the switch goes off and the targets
        // hear nothing.
        if (s.Timer > 0 && s.Request != kSwitchRequestOff) return;
        s.Timer = 0;
        if (s.Request != kSwitchRequestOff) SendBinary(d, block, 1);
        s.On = 0;
        UpdateSwitchTxAnims(block, s);
        SetNetworkQuiet(s);
        return;
    }
    if (s.Request != kSwitchRequestOn) return;
    s.Timer = s.OnTime;
    PlaySwitchSound(block, s, kSwitchOnSound);
    s.On = 1;
    UpdateSwitchTxAnims(block, s);
}

// ---- Link switch ----

void SendLink(LinkSwitchData& d, StrategyBlock* block, bool on) {
    const uint32_t flags = d.Common.Flags;
    if (!on && (flags & kLinkSwitchOffSilent) && !(flags & kLinkSwitchOffRepeats)) return;
    for (int32_t i = 0; i < d.TargetCount; ++i) {
        StrategyBlock* target = world::GetSBFromHandle(&d.Targets[i].Block);
        if (target == nullptr) continue;
        const int32_t value = d.Targets[i].RequestValue;
        world::RequestBehaviourState(target, on || (flags & kLinkSwitchOffRepeats) ? value : value ^ 1, block);
    }
}

// false when an off switch without a request ends its frame before the link test.
bool RunLinkMode(StrategyBlock* block, LinkSwitchData& d) {
    SwitchCommon& s = d.Common;
    switch (s.State) {
    case kSwitchTimed:
        if (s.Request == kSwitchRequestOn && !s.On) {
            PlaySwitchSound(block, s, kSwitchOnSound);
            s.Timer = s.OnTime;
            if (s.Track != nullptr) {
                s.AfterTrack.OnAfter = 1;
                StartSwitchTrack(s, false);
            } else {
                s.On = 1;
                UpdateSwitchTxAnims(block, s);
            }
        } else if (s.On) {
            s.Timer -= shell::FrameTime();
            if (s.Timer <= 0) {
                s.Timer = 0;
                PlaySwitchSound(block, s, kSwitchOffSound);
                s.On = 0;
                UpdateSwitchTxAnims(block, s);
                if (s.Track != nullptr) {
                    s.AfterTrack.OnAfter = 0;
                    StartSwitchTrack(s, true);
                }
            }
        }
        // The timer can turn the switch off without a request, so the test has to run on each
        // frame of this mode.
        return true;
    case kSwitchOnOff:
        if (s.Request == kSwitchRequestOn && !s.On) {
            PlayLinkSwitchSound(s, kSwitchOffSound);
            if (s.Track != nullptr) {
                s.AfterTrack.OnAfter = 1;
                StartSwitchTrack(s, false);
            } else {
                s.On = 1;
                UpdateSwitchTxAnims(block, s);
            }
        } else if (s.Request == kSwitchRequestOff && s.On) {
            PlayLinkSwitchSound(s, kSwitchOnSound);
            if (s.Track != nullptr) {
                s.AfterTrack.OnAfter = 0;
                StartSwitchTrack(s, true);
            } else {
                s.On = 0;
                UpdateSwitchTxAnims(block, s);
            }
        }
        // After an off request without a track On is already 0, yet the request is still there and
        // makes this true. Without that half of the condition the test would be skipped on the
        // very frame the switch went off, and the targets would miss the off edge.
        return s.On || s.Request != kSwitchRequestNone;
    case kSwitchToggle:
        if (s.Request != kSwitchRequestNone) {
            if (s.Track != nullptr) {
                s.AfterTrack.OnAfter = !s.On;
                StartSwitchTrack(s, s.On != 0);
            } else {
                s.On = !s.On;
                UpdateSwitchTxAnims(block, s);
            }
            PlaySwitchSound(block, s, kSwitchOnSound);
        }
        return s.On || s.Request != kSwitchRequestNone;
    case kSwitchTrackRunning:
        FinishTrackRun(block, s);
        // On may just have dropped to 0 at the end of a backward run, so the test must follow even
        // though no request is left.
        return true;
    default:
        return true;
    }
}

// The targets hear only the edges of the combined condition.
void RunLinkTest(StrategyBlock* block, LinkSwitchData& d) {
    const bool all = AreAllLinkedSwitchesOn(&d) != 0;
    if (d.AllOn && !all) {
        d.AllOn = 0;
        SendLink(d, block, false);
    } else if (!d.AllOn && all) {
        d.AllOn = 1;
        SendLink(d, block, true);
    }
}

// ---- Requests, links and tear-down ----

void BinarySwitchRequest(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    if (BinarySwitchData* d = GetBinarySwitchData(block)) d->Common.Request = on ? kSwitchRequestOn : kSwitchRequestOff;
}

// Drops requests from switches in this one's own link list. Those already count through their
// flags in AreAllLinkedSwitchesOn, and would otherwise also press this switch. Other senders, and
// requests with no sender such as those from network codes, are taken.
void LinkSwitchRequest(StrategyBlock* block, int32_t on, int32_t, StrategyBlock* sender) {
    LinkSwitchData* d = GetLinkSwitchData(block);
    if (d == nullptr) return;
    if (sender != nullptr && (sender->Kind == kBinaryKind || sender->Kind == kLinkKind)) {
        for (int32_t i = 0; i < d->LinkCount; ++i)
            if (world::GetSBFromHandle(&d->Links[i].Block) == sender) return;
    }
    d->Common.Request = on ? kSwitchRequestOn : kSwitchRequestOff;
}

int32_t BinarySwitchIsOn(StrategyBlock* block) {
    const BinarySwitchData* d = GetBinarySwitchData(block);
    return d != nullptr ? d->Common.On : 0;
}

int32_t LinkSwitchIsOn(StrategyBlock* block) {
    const LinkSwitchData* d = GetLinkSwitchData(block);
    return d != nullptr ? d->Common.On : 0;
}

// Turns target names into handles. Blocks are found by name, so this has to run after the level's
// blocks have been created and named.
void ResolveBinarySwitchLinks(StrategyBlock* block) {
    BinarySwitchData* d = GetBinarySwitchData(block);
    if (d == nullptr) return;
    for (int32_t i = 0; i < d->TargetCount; ++i)
        world::SetSBHandle(&d->Targets[i], world::FindStrategyBlockByName(&d->TargetNames[i]));
}

void ResolveLinkSwitchLinks(StrategyBlock* block) {
    LinkSwitchData* d = GetLinkSwitchData(block);
    if (d == nullptr) return;
    for (int32_t i = 0; i < d->TargetCount; ++i)
        world::SetSBHandle(&d->Targets[i].Block, world::FindStrategyBlockByName(&d->Targets[i].Name));
    for (int32_t i = 0; i < d->LinkCount; ++i)
        world::SetSBHandle(&d->Links[i].Block, world::FindStrategyBlockByName(&d->Links[i].Name));
}

// Frees the arrays but not the data record itself. Clearing the pointers and the count lets a
// second call, or a send in between, find no targets. Creation also uses it to give back a partial
// allocation.
void TearDownBinarySwitch(StrategyBlock* block) {
    BinarySwitchData* d = GetBinarySwitchData(block);
    if (d == nullptr) return;
    TearDownCommon(block, d->Common);
    Free(d->TargetNames);
    Free(d->RequestValues);
    Free(d->Targets);
    d->TargetNames = nullptr;
    d->RequestValues = nullptr;
    d->Targets = nullptr;
    d->TargetCount = 0;
}

void TearDownLinkSwitch(StrategyBlock* block) {
    LinkSwitchData* d = GetLinkSwitchData(block);
    if (d == nullptr) return;
    TearDownCommon(block, d->Common);
    Free(d->Targets);
    Free(d->Links);
    d->Targets = nullptr;
    d->Links = nullptr;
    d->TargetCount = 0;
    d->LinkCount = 0;
}

}  // namespace

// ---- Queries ----

BinarySwitchData* GetBinarySwitchData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kBinaryKind) return nullptr;
    // Until the kind is registered its blocks keep their set-up record.
    if (world::GetBehaviourKindHooks(kBinaryKind).perFrame != BinarySwitchBehaviour) return nullptr;
    return static_cast<BinarySwitchData*>(block->BehaviourData);
}

LinkSwitchData* GetLinkSwitchData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kLinkKind) return nullptr;
    if (world::GetBehaviourKindHooks(kLinkKind).perFrame != LinkSwitchBehaviour) return nullptr;
    return static_cast<LinkSwitchData*>(block->BehaviourData);
}

// The switch's own flag is tested first, so the list is not read while it is off. With an empty
// list the answer is simply that flag.
int32_t AreAllLinkedSwitchesOn(const LinkSwitchData* data) {
    if (data == nullptr || !data->Common.On) return 0;
    for (int32_t i = 0; i < data->LinkCount; ++i) {
        const StrategyBlock* linked = world::GetSBFromHandle(&data->Links[i].Block);
        // A switch that is not there cannot be on.
        if (linked == nullptr) return 0;
        if (const BinarySwitchData* binary = GetBinarySwitchData(linked)) {
            if (!binary->Common.On) return 0;
        } else if (const LinkSwitchData* link = GetLinkSwitchData(linked)) {
            // A linked link switch counts by its combined condition, not by its own flag, so
            // chains of link switches build on each other's results.
            if (!link->AllOn) return 0;
        }
    }
    return 1;
}

// ---- Creation ----

BinarySwitchData* InitialiseBinarySwitchBehaviour(const level::BinarySwitchSetup* setup, StrategyBlock* block) {
    if (block == nullptr || setup == nullptr) return nullptr;
    auto* d = NewBehaviourData<BinarySwitchData>(block);
    if (d == nullptr) return nullptr;
    const int32_t count = std::max(0, setup->TargetCount);
    if (count > 0 && (setup->TargetNames == nullptr || setup->TargetRequests == nullptr)) return d;
    d->TargetNames = NewRecords<world::SBName>(count);
    d->RequestValues = NewRecords<int32_t>(count);
    d->Targets = NewRecords<world::SBHandle>(count);
    // The null tests apply only to a count above 0, so whatever NewRecords gives for 0 records is
    // not taken for a failed allocation.
    if (count > 0 && (d->TargetNames == nullptr || d->RequestValues == nullptr || d->Targets == nullptr)) {
        TearDownBinarySwitch(block);
        world::FlagStrategyBlockForDestruction(block);
        return d;
    }
    // The count is set only once all three arrays exist, because the send and resolve loops index
    // them without testing the pointers.
    d->TargetCount = count;
    std::copy(setup->TargetNames, setup->TargetNames + count, d->TargetNames);
    std::copy(setup->TargetRequests, setup->TargetRequests + count, d->RequestValues);
    int32_t mode = setup->Values[0];
    bool pressAtStart = false;
    if (mode == kSwitchDelayedAtStart) {
        mode = kSwitchDelayed;
        pressAtStart = true;
    } else if (mode < kSwitchTimed || mode > kSwitchDelayed || mode == kSwitchTrackRunning) {
        // Mode 3 is only entered from the others: a file that asks for it, or for no mode at all, is timed.
        mode = kSwitchTimed;
    }
    // Bit 0 of the set-up flags starts the switch on; the bits above it are the off edge's.
    d->Common.Flags = (static_cast<uint32_t>(setup->Flags) >> 1) & (kBinarySwitchOffRepeats | kBinarySwitchOffSilent);
    SetUpCommon(d->Common, *setup, block, mode, setup->Flags & 1);
    // The first per-frame call takes this like any other press, so it is lost if the needed player
    // flag is not set by then.
    if (pressAtStart) d->Common.Request = kSwitchRequestOn;
    return d;
}

LinkSwitchData* InitialiseLinkSwitchBehaviour(const level::LinkSwitchSetup* setup, StrategyBlock* block) {
    if (block == nullptr || setup == nullptr) return nullptr;
    auto* d = NewBehaviourData<LinkSwitchData>(block);
    if (d == nullptr) return nullptr;
    const int32_t targets = std::max(0, setup->TargetCount);
    const int32_t links = std::max(0, setup->LinkedCount);
    if ((targets > 0 && setup->Targets == nullptr) || (links > 0 && setup->Linked == nullptr)) return d;
    d->Targets = NewRecords<LinkSwitchTarget>(targets);
    d->Links = NewRecords<LinkSwitchLink>(links);
    if ((targets > 0 && d->Targets == nullptr) || (links > 0 && d->Links == nullptr)) {
        TearDownLinkSwitch(block);
        world::FlagStrategyBlockForDestruction(block);
        return d;
    }
    d->TargetCount = targets;
    for (int32_t i = 0; i < targets; ++i) {
        d->Targets[i].Name = setup->Targets[i].Name;
        d->Targets[i].RequestValue = setup->Targets[i].Request;
    }
    d->LinkCount = links;
    for (int32_t i = 0; i < links; ++i) d->Links[i].Name = setup->Linked[i];
    // A link switch has no delayed mode: anything but 0..2 is timed.
    int32_t mode = setup->Values[0];
    if (mode < kSwitchTimed || mode > kSwitchToggle) mode = kSwitchTimed;
    // These bits are used unshifted, since this record carries the start state separately in
    // SwitchFlags.
    d->Common.Flags = static_cast<uint32_t>(setup->Flags) & (kLinkSwitchForcedOn | kLinkSwitchOffRepeats | kLinkSwitchOffSilent);
    SetUpCommon(d->Common, *setup, block, mode, setup->SwitchFlags & 1);
    return d;
}

// ---- Per frame ----

void BinarySwitchBehaviour(StrategyBlock* block) {
    BinarySwitchData* d = GetBinarySwitchData(block);
    if (d == nullptr) return;
    SwitchCommon& s = d->Common;
    ShowSwitchTxAnims(block, s);
    if (PlayerBitMissing(s)) return;
    CountDownNetworkTimer(s);
    PressByTriggerBox(s);
    ApplyLatch(s);
    switch (s.State) {
    case kSwitchTimed: RunBinaryTimed(block, *d); break;
    case kSwitchOnOff: RunBinaryOnOff(block, *d); break;
    case kSwitchToggle: RunBinaryToggle(block, *d); break;
    case kSwitchTrackRunning:
        if (FinishTrackRun(block, s)) SendBinary(*d, block, s.AfterTrack.RequestsAfter);
        break;
    case kSwitchDelayed: RunBinaryDelayed(block, *d); break;
    default: break;
    }
    // A request lives for one frame. Requests that arrive while a track runs are dropped here too,
    // not queued for its end.
    s.Request = kSwitchRequestNone;
}

void LinkSwitchBehaviour(StrategyBlock* block) {
    LinkSwitchData* d = GetLinkSwitchData(block);
    if (d == nullptr) return;
    SwitchCommon& s = d->Common;
    ShowSwitchTxAnims(block, s);
    if (PlayerBitMissing(s)) return;
    PressByTriggerBox(s);
    ApplyLatch(s);
    // Forced on, the switch ignores presses and raises its flag before the mode runs; the latch
    // has already seen the request.
    if (s.Flags & kLinkSwitchForcedOn) {
        s.Request = kSwitchRequestNone;
        s.On = 1;
    }
    CountDownNetworkTimer(s);
    if (RunLinkMode(block, *d)) RunLinkTest(block, *d);
    s.Request = kSwitchRequestNone;
}

// ---- Network synchronisation ----

namespace {

// The code is not the flag itself: on is 0 and off is 1, with 2 for a switch in between.
int32_t SynchCode(const SwitchCommon& s) {
    if (s.State == kSwitchTrackRunning) return 2;
    return s.On ? 0 : 1;
}

// Goes through the request hook instead of writing On, so that sounds, track and targets follow as
// for a local press. It asks only when the flag differs, which keeps a repeated code from flipping
// a toggle switch back and forth. Code 2 asks for nothing.
void ApplySynchCode(StrategyBlock* block, const SwitchCommon& s, int32_t code) {
    if (s.NetworkTimer > 0 || s.State == kSwitchTrackRunning) return;
    if (code == 0 && !s.On) world::RequestBehaviourState(block, 1, nullptr);
    if (code == 1 && s.On) world::RequestBehaviourState(block, 0, nullptr);
}

}  // namespace

int32_t GetBinarySwitchSynchState(StrategyBlock* block) {
    const BinarySwitchData* d = GetBinarySwitchData(block);
    return d != nullptr ? SynchCode(d->Common) : 1;
}

int32_t GetLinkSwitchSynchState(StrategyBlock* block) {
    const LinkSwitchData* d = GetLinkSwitchData(block);
    return d != nullptr ? SynchCode(d->Common) : 1;
}

void SetBinarySwitchSynchState(StrategyBlock* block, int32_t code) {
    if (const BinarySwitchData* d = GetBinarySwitchData(block)) ApplySynchCode(block, d->Common, code);
}

void SetLinkSwitchSynchState(StrategyBlock* block, int32_t code) {
    if (const LinkSwitchData* d = GetLinkSwitchData(block)) ApplySynchCode(block, d->Common, code);
}

// ---- Save and load ----

namespace {

// The saved words in memory, without regard to their order in the block. Set-up values such as
// OnTime, Flags and the box are not saved, so loading needs the switch already created from its
// level record.
struct SwitchSave {
    world::StrategyBlockSaveHeader header;
    int32_t request = 0;
    int32_t allOn = 0;
    int32_t on = 0;
    int32_t state = 0;
    int32_t timer = 0;
    SwitchTrackRun after;
    int32_t latch = 0;
    int32_t sequence = 0;
};

// The words after the common 20 bytes, in each kind's order: one description for writing and reading.
template <class Word>
void SwitchFields(SwitchSave& s, bool link, Word&& word) {
    word(s.request);
    if (link) word(s.allOn);
    word(s.on);
    word(s.state);
    word(s.timer);
    if (link) {
        word(s.after.OnAfter);
        word(s.after.RequestsAfter);
        word(s.after.StateAfter);
    } else {
        word(s.after.StateAfter);
        word(s.after.OnAfter);
        word(s.after.RequestsAfter);
    }
    word(s.latch);
    word(s.sequence);
}

int32_t KindOf(bool link) {
    return link ? kLinkKind : kBinaryKind;
}
int32_t SaveSizeOf(bool link) {
    return link ? kLinkSwitchSaveSize : kBinarySwitchSaveSize;
}

// Finds the shared fields for either kind, or null if the block is not of that kind. linkData is
// written only for a link switch, so callers start it at null and use it afterwards to tell the
// kinds apart.
SwitchCommon* CommonOf(const StrategyBlock* block, bool link, LinkSwitchData** linkData) {
    if (!link) {
        BinarySwitchData* d = GetBinarySwitchData(block);
        return d != nullptr ? &d->Common : nullptr;
    }
    LinkSwitchData* d = GetLinkSwitchData(block);
    if (linkData != nullptr) *linkData = d;
    return d != nullptr ? &d->Common : nullptr;
}

void SaveSwitch(StrategyBlock* block, bool link) {
    LinkSwitchData* linkData = nullptr;
    const SwitchCommon* s = CommonOf(block, link, &linkData);
    if (s == nullptr) return;
    SwitchSave saved;
    saved.request = s->Request;
    saved.allOn = linkData != nullptr ? linkData->AllOn : 0;
    saved.on = s->On;
    saved.state = s->State;
    saved.timer = s->Timer;
    saved.after = s->AfterTrack;
    saved.latch = s->Latch;
    saved.sequence = s->TxAnims != nullptr ? s->TxAnims->SequenceIndex : 0;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, SaveSizeOf(link), KindOf(link), block->Name);
    SwitchFields(saved, link, [&](int32_t& v) { w.I32(v); });
    world::AppendSaveBlock(w);
    // The track's block directly follows the switch's own, and LoadSwitch reads them back in the
    // same order.
    if (s->Track != nullptr) SaveTrackController(s->Track);
}

// The modes a saved switch may be in; mode 3 only with a track to wait for, and never as the mode to go
// back to.
const char* CheckSavedModes(const SwitchSave& saved, int32_t lastMode, bool hasTrack) {
    if (saved.state < 0 || saved.state > lastMode) return "a switch block in a mode switches do not have";
    if (saved.state == kSwitchTrackRunning && !hasTrack) return "a switch block waiting for a track it does not have";
    // Tested even when no run is in progress. A return to mode 3 would leave the switch waiting on
    // a track that has already stopped, again and again.
    if (saved.after.StateAfter < 0 || saved.after.StateAfter > lastMode || saved.after.StateAfter == kSwitchTrackRunning)
        return "a switch block returning to a mode switches do not have";
    if (saved.after.RequestsAfter < -1 || saved.after.RequestsAfter > 1) return "a switch block with an unknown request edge";
    if (saved.request < kSwitchRequestNone || saved.request > kSwitchRequestOff) return "a switch block with an unknown request";
    return nullptr;
}

// Reads and judges a block without touching the level's switch, so the check and the load can
// share it. Returns null on success, else the reason; out may be partly filled on failure. found
// is optional and set only on success.
const char* ReadSwitchSave(std::span<const uint8_t> saveBlock, bool link, SwitchSave& out, StrategyBlock** found) {
    shell::ByteReader r(saveBlock);
    const int32_t size = SaveSizeOf(link);
    // The size in the header, the real length of the span and the kind must all agree before a
    // word is read.
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Size != size ||
        saveBlock.size() != static_cast<size_t>(size) || out.header.Kind != KindOf(link))
        return link ? "a link switch block not of 60 bytes" : "a binary switch block not of 56 bytes";
    SwitchFields(out, link, [&](int32_t& v) { v = r.I32(); });
    if (!r.Ok()) return "a switch block cut short";
    StrategyBlock* block = world::FindStrategyBlockByName(&out.header.Name);
    const SwitchCommon* s = CommonOf(block, link, nullptr);
    // CommonOf also rejects a block that bears the right name but is of another kind.
    if (s == nullptr) return "a switch block naming no switch of its kind";
    // A link switch has no delayed mode.
    if (const char* why = CheckSavedModes(out, link ? kSwitchTrackRunning : kSwitchDelayed, s->Track != nullptr))
        return why;
    if (found != nullptr) *found = block;
    return nullptr;
}

// The whole block is judged before the first assignment, so one that fails leaves the switch as it
// was.
void LoadSwitch(std::span<const uint8_t> saveBlock, bool link) {
    SwitchSave saved;
    StrategyBlock* block = nullptr;
    if (ReadSwitchSave(saveBlock, link, saved, &block) != nullptr) return;
    LinkSwitchData* linkData = nullptr;
    // Cannot be null here, since ReadSwitchSave has just found the same data through the same
    // call.
    SwitchCommon& s = *CommonOf(block, link, &linkData);
    if (linkData != nullptr) linkData->AllOn = saved.allOn != 0;
    s.Request = saved.request;
    // Flags are brought back to 0 or 1, so a stored 7 becomes 1. Elsewhere On is used as a
    // sequence number, where another value would matter.
    s.On = saved.on != 0;
    s.State = saved.state;
    s.Timer = saved.timer;
    s.AfterTrack = saved.after;
    s.AfterTrack.OnAfter = saved.after.OnAfter != 0;
    s.Latch = saved.latch != 0;
    // The saved sequence is restored directly instead of being derived from On.
    SetTxAnimSequence(s.TxAnims, saved.sequence, block->ShapeIndex);
    if (s.Track != nullptr) LoadNextTrackControllerBlock(s.Track);
}

const char* CheckSwitchSave(std::span<const uint8_t> saveBlock, bool link) {
    SwitchSave saved;
    return ReadSwitchSave(saveBlock, link, saved, nullptr);
}

}  // namespace

void SaveBinarySwitchBehaviour(StrategyBlock* block) {
    SaveSwitch(block, false);
}
void SaveLinkSwitchBehaviour(StrategyBlock* block) {
    SaveSwitch(block, true);
}
const char* CheckBinarySwitchSave(std::span<const uint8_t> saveBlock) {
    return CheckSwitchSave(saveBlock, false);
}
const char* CheckLinkSwitchSave(std::span<const uint8_t> saveBlock) {
    return CheckSwitchSave(saveBlock, true);
}
void LoadBinarySwitchBehaviour(std::span<const uint8_t> saveBlock) {
    LoadSwitch(saveBlock, false);
}
void LoadLinkSwitchBehaviour(std::span<const uint8_t> saveBlock) {
    LoadSwitch(saveBlock, true);
}

// ---- Registration ----

void RegisterSwitchKinds() {
    world::BehaviourKindHooks binary = PlacedObjectHooks();
    binary.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseBinarySwitchBehaviour(static_cast<const level::BinarySwitchSetup*>(setup), b);
    };
    binary.resolveLinks = ResolveBinarySwitchLinks;
    binary.perFrame = BinarySwitchBehaviour;
    binary.request = BinarySwitchRequest;
    binary.isOn = BinarySwitchIsOn;
    binary.tearDown = TearDownBinarySwitch;
    binary.save = SaveBinarySwitchBehaviour;
    binary.load = LoadBinarySwitchBehaviour;
    binary.checkSave = CheckBinarySwitchSave;
    world::RegisterBehaviourKindHooks(kBinaryKind, binary);

    // Starts as a copy of the binary hooks, and each hook set above is replaced below. One added
    // only to the binary set would also run on link switch blocks.
    world::BehaviourKindHooks link = binary;
    link.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseLinkSwitchBehaviour(static_cast<const level::LinkSwitchSetup*>(setup), b);
    };
    link.resolveLinks = ResolveLinkSwitchLinks;
    link.perFrame = LinkSwitchBehaviour;
    link.request = LinkSwitchRequest;
    link.isOn = LinkSwitchIsOn;
    link.tearDown = TearDownLinkSwitch;
    link.save = SaveLinkSwitchBehaviour;
    link.load = LoadLinkSwitchBehaviour;
    link.checkSave = CheckLinkSwitchSave;
    world::RegisterBehaviourKindHooks(kLinkKind, link);
}

}  // namespace kov::objects
