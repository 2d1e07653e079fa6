/*
 * Runs the weapon in the player's hand as a state machine, one step a frame, and keeps the HUD
 * model that shows it. UpdatePlayerWeapon runs the state's timer, lets EndState choose what
 * follows, serves the keys when the slot is idle, then moves and places the model. Template hooks
 * can take over the time, the end or the frame of a state. The slots hold what belongs to one
 * weapon, while the single WeaponWideState holds what they share, such as the built model and the
 * burst count. Deferred shots wait for PlaceWeaponModel, so they leave from this frame's
 * placement.
 */
#include "player/weapon_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <cstdio>

#include "frontend/statistics_counters.h"
#include "player/hud_gadgets.h"
#include "player/inventory.h"
#include "player/marine_weapons.h"
#include "player/targeting.h"
#include "player/weapon_strip.h"
#include "render/detail_levels.h"
#include "render/lights.h"
#include "render/render_imports.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "shell/core/language.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/loader_imports.h"
#include "world/shape_registry.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;

// The files the HUD models come from, tried in turn when a hierarchy is not itself a file's name.
constexpr const char* kHUDRifNames[] = {"marwep", "shotgun", "zhar_HUD", "vrask_HUD"};
constexpr int32_t kCloakOffSound = 163;
// The shape tools mark the polygons of a weapon shape that are its muzzle flash with this flag.
constexpr uint32_t kMuzzleFlashPolygon = 0x20000000;

struct MachineState {
    WeaponWideState wide;
};

MachineState& State() {
    // A function-local static is built on first use, so the state is ready whatever the order in
    // which other files' statics are set up.
    static MachineState state;
    return state;
}

// The network game's settings carry no unlimited-pistol-ammunition choice: pistols reload from their
// spare rounds in every game.
bool UnlimitedPistolAmmunition() {
    return false;
}

int32_t Species() {
    return world::GameState().Species;
}

bool Held(const PlayerWeaponSlot& slot) {
    return IsSlotHeld(slot);
}

// An id without a template gives a magazine of 0, and the end of a reload then finds an empty slot
// already full.
int32_t MagazineOf(int32_t ammoId) {
    const AmmoTemplate* ammo = GetAmmoTemplate(ammoId);
    return ammo != nullptr ? ammo->MagazineSize : 0;
}

// Frees the built model and drops the pointers into it: the muzzle section, the grenade sections
// and the display block's link would dangle otherwise. ModelBuilt guards the free, so a second
// call only clears fields.
void DestroyWeaponModel() {
    WeaponWideState& w = State().wide;
    if (w.ModelBuilt) world::DestroyHModel(&w.Model);
    w.Model = world::HModelController{};
    w.ModelBuilt = false;
    w.MuzzleSection = nullptr;
    std::fill(std::begin(w.GrenadeSections), std::end(w.GrenadeSections), nullptr);
    w.ModelBlock.ObHModel = nullptr;
}

// The Zharkrin pistol's least charge and cost; the shoulder cannon's charge for its resting level.
constexpr int32_t kZharkrinPistolCost = 120000;
constexpr int32_t kCasterRestLevel = 10000;
constexpr int32_t kCasterChargePerLevel = 400000;

// The cost counts the levels missing below the rest level, so it falls as the cannon charges. With
// WeaponCharge at 4000 it is 6000 times the per-level rate in fixed point; from 10000 up it is 0,
// as the max keeps it from going negative.
int32_t CasterChargeNeeded(const PlayerStatus* status) {
    const int32_t missing = std::max(0, kCasterRestLevel - status->WeaponCharge);
    return MultiplyFixed(missing, kCasterChargePerLevel);
}

bool IsPairedPistols(const PlayerWeaponSlot* slot) {
    return slot->WeaponId == kWeaponTwoPistols;
}

// Points the muzzle globals at the slot: its polygon list, and its animation when the weapon shows it.
void PointMuzzleAt(PlayerWeaponSlot* slot) {
    WeaponWideState& w = State().wide;
    // Both globals point into the slot, so they have to be set again wherever the current slot
    // changes, as EndState does.
    w.MuzzlePolygons = slot->MuzzleAnim.Polygons;
    const WeaponTemplate* t = SlotTemplate(slot);
    w.MuzzleAnim = (t != nullptr && (t->Flags & kWeaponShowsMuzzleAnim)) ? &slot->MuzzleAnim.Controller : nullptr;
}

void ShowSelection() {
    ShowWeaponSelection();
}

// Previous/next stepping: whether the slot may be chosen.
bool SlotQualifies(const PlayerStatus* status, int32_t index) {
    const PlayerWeaponSlot& s = status->WeaponSlot[index];
    if (!Held(s)) return false;
    if (s.WeaponId == kWeaponDisc) return s.PrimaryRounds != 0 || s.PrimarySpare != 0;
    // The cudgel is passed over unless it is already in hand; ChooseRequestedSlot reaches it by
    // way of the empty burst rifle instead.
    if (s.WeaponId == kWeaponCudgel) return index == status->CurrentSlot;
    return true;
}

int32_t SlotOfWeapon(const PlayerStatus* status, int32_t weaponId) {
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i)
        if (status->WeaponSlot[i].WeaponId == weaponId) return i;
    return -1;
}

// A true answer also means that the cudgel has a slot, which is why the callers can return its
// index without a check.
bool RifleEmptyWithCudgel(const PlayerStatus* status) {
    const int32_t rifle = SlotOfWeapon(status, kWeaponBurstRifle);
    const int32_t cudgel = SlotOfWeapon(status, kWeaponCudgel);
    return rifle >= 0 && cudgel >= 0 && Held(status->WeaponSlot[cudgel]) && SlotHasAmmunition(rifle) == 0;
}

// The new pending slot a key asks for, or -1.
int32_t ChooseRequestedSlot(PlayerStatus* status, int32_t from) {
    // Only reads the status. Previous is looked at before next, and both before a direct slot key,
    // so the first one found decides alone.
    const uint32_t keys = status->RequestFlags;
    const int32_t current = status->CurrentSlot;
    const bool currentIsCudgel = status->WeaponSlot[current].WeaponId == kWeaponCudgel;
    const int32_t cudgel = SlotOfWeapon(status, kWeaponCudgel);
    for (int dir : {-1, 1}) {
        const uint32_t bit = dir < 0 ? kRequestPreviousWeapon : kRequestNextWeapon;
        if (!(keys & bit)) continue;
        ShowSelection();
        int32_t i = from;
        for (int32_t steps = 0; steps < kMaxPlayerWeaponSlots; ++steps) {
            if (!currentIsCudgel && RifleEmptyWithCudgel(status)) return cudgel;
            // Adding the slot count before the remainder keeps a step back from slot 0 in range:
            // -1 becomes the last slot. Meeting the current slot ends the walk with no choice.
            i = (i + dir + kMaxPlayerWeaponSlots) % kMaxPlayerWeaponSlots;
            if (i == current) return -1;
            const PlayerWeaponSlot& s = status->WeaponSlot[i];
            if (currentIsCudgel && s.WeaponId == kWeaponBurstRifle && SlotHasAmmunition(i) == 0) continue;
            if (SlotQualifies(status, i)) return i;
        }
        return -1;
    }
    // The field holds the slot index plus one, so 0 means no slot key: index 2 arrives as 3 and is
    // 2 again after the subtraction below.
    const int32_t direct = static_cast<int32_t>((keys & kRequestSlotMask) >> kRequestSlotShift);
    if (direct >= 1 && direct <= kMaxPlayerWeaponSlots) {
        ShowSelection();
        const int32_t i = direct - 1;
        const PlayerWeaponSlot& s = status->WeaponSlot[i];
        if (i == current || !Held(s) || s.WeaponId == kWeaponCudgel) return -1;
        if (s.WeaponId == kWeaponDisc && s.PrimaryRounds == 0 && s.PrimarySpare == 0) return -1;
        // The key of an empty burst rifle brings the held cudgel in its place. With the cudgel
        // already out the key does nothing, and with no cudgel held the empty rifle itself is
        // chosen.
        if (s.WeaponId == kWeaponBurstRifle && SlotHasAmmunition(i) == 0) {
            if (currentIsCudgel) return -1;
            if (RifleEmptyWithCudgel(status)) return cudgel;
        }
        return i;
    }
    return -1;
}

// The latch: one key press changes the target once.
bool LatchedRequest(PlayerStatus* status, int32_t chosen) {
    // The flag set means armed. A frame with no choice arms it and an accepted choice disarms it,
    // so a key held down changes the target once and must be let go before it counts again.
    // SwitchToSlot is written only when the answer is true.
    if (chosen < 0) {
        status->StatusFlags |= kPlayerWeaponChangeLatch;
        return false;
    }
    if (!(status->StatusFlags & kPlayerWeaponChangeLatch)) return false;
    status->StatusFlags &= ~kPlayerWeaponChangeLatch;
    status->SwitchToSlot = chosen;
    PostPendingWeaponName(status);
    return true;
}

void AttachFireLight(const WeaponTemplate* t, bool primary) {
    world::DisplayBlock* player = world::PlayerDisplayBlock();
    if (player == nullptr) return;
    const int32_t kind = (primary && t->PrimaryAmmo == 12) ? 3 : 2;
    render::AttachLightOfKind(player, kind);
}

// The end transitions of step 6; returns the end kind handed to the idle function (0 none).
int32_t EndState(PlayerStatus* status, PlayerWeaponSlot* slot, const WeaponTemplate* t, int32_t& carry) {
    WeaponWideState& w = State().wide;
    // Read before the cases below clear the timer; the automatic endings hand it back as the
    // carry. It is 0 or less, since a state ends when its timer has run out.
    const int32_t ended = slot->StateTimer;
    w.StateEntered = 0;
    switch (slot->State) {
        case kWeaponPrimaryFiring:
            // Weapons with this flag shoot as the state ends, not as it begins; UpdateIdleWeapon
            // only starts the state for them.
            if (t->Flags & kWeaponFireAtEnd) {
                if (t->PrimaryFire != nullptr && t->PrimaryFire(slot) && (t->Flags & kWeaponPrimaryLight))
                    AttachFireLight(t, true);
            }
            CopyMovementRecord(status, t->PrimaryFireMovement);
            // An automatic weapon returns to idle within the same frame. UpdateIdleWeapon then
            // either starts the next shot or, when no fire key is served, uses the returned 1 to
            // enter recovery.
            if (t->Flags & kWeaponAutomaticPrimary) {
                slot->State = kWeaponIdle;
                slot->StateTimer = 0;
                carry = ended;
                return 1;
            }
            slot->State = kWeaponPrimaryRecovery;
            slot->StateTimer = kFixedOne;
            return 0;
        case kWeaponPrimaryRecovery: {
            // With the flag set or the key up the slot goes idle, where a key still held fires
            // again; otherwise it waits for the release. Idle starts from 0 because its timer
            // counts up, the wait state from kFixedOne because its timer counts down.
            const bool keyUp = !(status->RequestFlags & kRequestPrimaryFire);
            const bool single = (t->Flags & kWeaponSingleShotPrimary) != 0;
            slot->State = (single || keyUp) ? kWeaponIdle : kWeaponWaitRelease;
            slot->StateTimer = slot->State == kWeaponIdle ? 0 : kFixedOne;
            CopyMovementRecord(status, (t->Flags & kWeaponHoldFireMovement) ? t->PrimaryFireMovement : t->IdleMovement);
            return 0;
        }
        case kWeaponReloading: {
            const int32_t size = MagazineOf(t->PrimaryAmmo);
            const bool unlimited = world::GameState().NetworkMode != world::kNetworkModeSinglePlayer &&
                                   UnlimitedPistolAmmunition();
            // Two pistols reload together as soon as either is short of a full magazine; the other
            // weapons fill the primary magazine alone.
            if (IsPairedPistols(slot)) {
                if (slot->PrimaryRounds != size || slot->SecondaryRounds != size) {
                    if (unlimited) {
                        slot->PrimaryRounds = slot->SecondaryRounds = size;
                    } else {
                        ReloadMagazine(slot);
                        ReloadSecondaryMagazine(slot);
                    }
                }
            } else if (slot->PrimaryRounds != size) {
                if (unlimited && slot->WeaponId == kWeaponPistol) {
                    slot->PrimaryRounds = size;
                } else {
                    ReloadMagazine(slot);
                }
            }
            slot->State = kWeaponIdle;
            slot->StateTimer = 0;
            CopyMovementRecord(status, t->IdleMovement);
            return 0;
        }
        case kWeaponSecondaryFiring:
            if (t->Flags & kWeaponSecondaryFireAtEnd) {
                if (t->SecondaryFire != nullptr && t->SecondaryFire(slot) && (t->Flags & kWeaponSecondaryLight))
                    AttachFireLight(t, false);
            }
            CopyMovementRecord(status, t->SecondaryFireMovement);
            if (t->Flags & kWeaponAutomaticSecondary) {
                slot->State = kWeaponIdle;
                slot->StateTimer = 0;
                carry = ended;
                return 2;
            }
            slot->State = kWeaponSecondaryRecovery;
            slot->StateTimer = kFixedOne;
            return 0;
        case kWeaponSecondaryRecovery: {
            const bool keyUp = !(status->RequestFlags & kRequestSecondaryFire);
            const bool single = (t->Flags & kWeaponSingleShotSecondary) != 0;
            slot->State = (single || keyUp) ? kWeaponIdle : kWeaponWaitRelease;
            slot->StateTimer = slot->State == kWeaponIdle ? 0 : kFixedOne;
            CopyMovementRecord(status, t->SecondaryFireMovement);
            return 0;
        }
        case kWeaponSecondaryReloading:
            // The secondary spare counts whole magazines: one spare fills the weapon, and rounds
            // left in the old magazine are not kept. IdleHousekeeping enters this state only with
            // SecondarySpare above 0, which keeps the subtraction from going below 0.
            slot->SecondaryRounds = MagazineOf(t->SecondaryAmmo);
            slot->SecondarySpare -= 1;
            slot->State = kWeaponIdle;
            slot->StateTimer = 0;
            CopyMovementRecord(status, t->IdleMovement);
            return 0;
        case kWeaponRaising:
        case kWeaponLowering: {
            const int32_t old = slot->State;
            // Raising and lowering end alike; what counts is whether a change is pending. Without
            // one the weapon now shown becomes raised, and an index outside the slots is treated
            // as no change.
            if (status->SwitchToSlot == kNoSlotChange || status->SwitchToSlot < 0 ||
                status->SwitchToSlot >= kMaxPlayerWeaponSlots) {
                status->SwitchToSlot = kNoSlotChange;
                SetWeaponState(status, slot, kWeaponRaised, kFixedOne);
                CopyMovementRecord(status, t->IdleMovement);
                return 0;
            }
            const int32_t oldWeapon = slot->WeaponId;
            status->PreviousSlot = status->CurrentSlot;
            status->CurrentSlot = status->SwitchToSlot;
            status->SwitchToSlot = kNoSlotChange;
            PlayerWeaponSlot* next = &status->WeaponSlot[status->CurrentSlot];
            // A raise that was retargeted to a weapon on the same model needs no second motion, so
            // that weapon stands raised at once. For the others the new model is built here, at
            // the turning point between going down and coming up.
            if (AreSharedModelWeapons(oldWeapon, next->WeaponId) && old == kWeaponRaising) {
                SetWeaponState(status, next, kWeaponRaised, kFixedOne);
            } else {
                next->State = kWeaponRaising;
                next->StateTimer = kFixedOne;
                SetupWeaponModel(next);
            }
            PointMuzzleAt(next);
            if (const WeaponTemplate* nt = SlotTemplate(next)) CopyMovementRecord(status, nt->IdleMovement);
            return 0;
        }
        case kWeaponChangeRequested: {
            // Weapons that share a model swap here at once. The others go down first, and their
            // swap waits for the end of the lowering.
            const int32_t pending = status->SwitchToSlot;
            if (pending >= 0 && pending < kMaxPlayerWeaponSlots &&
                AreSharedModelWeapons(slot->WeaponId, status->WeaponSlot[pending].WeaponId)) {
                status->PreviousSlot = status->CurrentSlot;
                status->CurrentSlot = pending;
                status->SwitchToSlot = kNoSlotChange;
                PlayerWeaponSlot* next = &status->WeaponSlot[pending];
                SetWeaponState(status, next, kWeaponRaised, kFixedOne);
                PointMuzzleAt(next);
            } else {
                slot->State = kWeaponLowering;
                slot->StateTimer = kFixedOne;
            }
            CopyMovementRecord(status, t->IdleMovement);
            return 0;
        }
        default:
            // 9, 10, 11, 13 and the shotgun's own states end in idle.
            if (slot->State == kWeaponWaitRelease &&
                (status->RequestFlags & (kRequestPrimaryFire | kRequestSecondaryFire)) != 0) {
                // Claws with the single-shot flag leave the wait state while the primary key is
                // still down, so holding the key strikes again. The other weapons stay, with the
                // timer at 0, which makes this test run afresh next frame.
                const bool clawsRefire = slot->WeaponId == kWeaponClaws &&
                                         (status->RequestFlags & kRequestPrimaryFire) &&
                                         (t->Flags & kWeaponSingleShotPrimary);
                if (!clawsRefire) {
                    slot->StateTimer = 0;
                    return 0;
                }
            }
            // Lasts as long as the secondary key is down, tested anew each frame through the timer
            // left at 0.
            if (slot->State == kWeaponSecondaryHeld && (status->RequestFlags & kRequestSecondaryFire)) {
                slot->StateTimer = 0;
                return 0;
            }
            slot->State = kWeaponIdle;
            slot->StateTimer = 0;
            CopyMovementRecord(status, t->IdleMovement);
            return 0;
    }
}

// The shape's mean front point: the points within 5 units of its largest z, averaged.
shell::Vector3 ComputeShapeFrontCentre(const world::EngineShape* shape) {
    shell::Vector3 c;
    const shell::Vector3* points = shape != nullptr ? shape->Points() : nullptr;
    if (points == nullptr || shape->PointCount <= 0) return c;
    int32_t maxZ = INT32_MIN;
    for (int32_t i = 0; i < shape->PointCount; ++i) maxZ = std::max(maxZ, points[i].z);
    int64_t sx = 0, sy = 0, sz = 0;
    int32_t n = 0;
    for (int32_t i = 0; i < shape->PointCount; ++i) {
        if (points[i].z < maxZ - 5) continue;
        sx += points[i].x;
        sy += points[i].y;
        sz += points[i].z;
        ++n;
    }
    if (n > 0) c = {static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n), static_cast<int32_t>(sz / n)};
    return c;
}

// Whether the section lies on the way from the root down to the kept one, or below it.
bool OnKeptBranch(const world::HModelSection* s, const world::SectionTemplate* kept) {
    // Going up through the parents finds the kept section when this one is the kept section itself
    // or hangs below it.
    for (const world::HModelSection* p = s; p != nullptr; p = p->Parent)
        if (p->Template == kept) return true;
    // An ancestor of the kept section: the kept one lies in its subtree.
    std::vector<const world::HModelSection*> stack{s};
    while (!stack.empty()) {
        const world::HModelSection* at = stack.back();
        stack.pop_back();
        if (at->Template == kept) return true;
        for (const world::HModelSection* c = at->FirstChild; c != nullptr; c = c->NextSibling) stack.push_back(c);
    }
    return false;
}

// Marks a section off the kept branch as removed and still goes on into its children, each judged
// for itself. The flag is set and not cleared, so choosing another section needs a newly built
// model.
void HideAllBut(world::HModelSection* s, const world::SectionTemplate* kept) {
    if (s == nullptr) return;
    if (!OnKeptBranch(s, kept)) s->SectionFlags |= world::kSectionRemoved;
    for (world::HModelSection* c = s->FirstChild; c != nullptr; c = c->NextSibling) HideAllBut(c, kept);
}

// Tries the name as a file first, then as a hierarchy inside each HUD file. In a HUD file a
// missing section falls back to the root, so the whole hierarchy stays visible. A null return
// leaves *section as the caller set it.
world::SectionTemplate* FindHierarchy(const char* hierarchyName, const char* sectionName,
                                      const world::SectionTemplate** section) {
    const world::LoaderImports& loader = world::GetLoaderImports();
    // A hierarchy that is a file's own name holds the weapon as a hierarchy of that file.
    if (world::SectionTemplate* root = loader.findNamedHierarchy(hierarchyName, sectionName)) {
        *section = root;
        return root;
    }
    for (const char* rif : kHUDRifNames) {
        world::SectionTemplate* root = loader.findNamedHierarchy(rif, hierarchyName);
        if (root == nullptr) continue;
        *section = world::GetSectionTemplateByName(root, sectionName);
        if (*section == nullptr) *section = root;
        return root;
    }
    return nullptr;
}

void IdleHousekeeping(PlayerStatus* status, PlayerWeaponSlot* slot, const WeaponTemplate* t);

}  // namespace

WeaponWideState& WeaponWide() {
    return State().wide;
}

int32_t PlayerWeaponBurstCount() {
    return State().wide.BurstCount;
}

void SetPlayerWeaponBurstCount(int32_t count) {
    State().wide.BurstCount = count;
}

world::DisplayBlock* MuzzleFlashDisplayBlock() {
    return nullptr;
}

void StopLoopingWeaponSounds() {
    sound::Sound_StopHandle(&sound::PlayerWeaponSoundHandle());
}

// The model goes first: overwriting the wide state before that would lose the controller through
// which the model is freed.
void ResetWeaponState() {
    DestroyWeaponModel();
    State().wide = WeaponWideState{};
    ResetMarineWeapons();
}

// Compares with the state and weapon noted early in UpdatePlayerWeapon, so hooks and state
// functions can tell that this frame made the change. A state that ends and starts again within
// one frame, as automatic fire does, does not show as entered.
bool WeaponStateEntered(const PlayerWeaponSlot* slot) {
    const WeaponWideState& w = State().wide;
    return slot != nullptr && (slot->State != w.FrameStartState || slot->WeaponId != w.FrameStartWeapon);
}

PlayerWeaponSlot* CurrentWeaponSlot(PlayerStatus* status) {
    if (status == nullptr || status->CurrentSlot < 0 || status->CurrentSlot >= kMaxPlayerWeaponSlots)
        return nullptr;
    return &status->WeaponSlot[status->CurrentSlot];
}

const WeaponTemplate* SlotTemplate(const PlayerWeaponSlot* slot) {
    return slot != nullptr ? GetWeaponTemplate(slot->WeaponId) : nullptr;
}

int32_t SlotIndexOf(const PlayerStatus* status, const PlayerWeaponSlot* slot) {
    if (status == nullptr || slot < status->WeaponSlot || slot >= status->WeaponSlot + kMaxPlayerWeaponSlots)
        return -1;
    return static_cast<int32_t>(slot - status->WeaponSlot);
}

// Null without a built hierarchy, which is the normal case for a weapon that has only a shape. The
// sequence, section and event helpers below then do nothing or answer null, false or 0.
world::HModelController* WeaponModel() {
    WeaponWideState& w = State().wide;
    return (w.ModelBuilt && w.Model.RootSection != nullptr) ? &w.Model : nullptr;
}

world::HModelSection* WeaponModelSection(const char* name) {
    world::HModelController* m = WeaponModel();
    return m != nullptr ? world::GetSectionByName(m->RootSection, name) : nullptr;
}

bool ModelPlays(int32_t type, int32_t subtype) {
    const world::HModelController* m = WeaponModel();
    return m != nullptr && m->SequenceType == type && m->SequenceSubtype == subtype;
}

// A missing sequence leaves the one now playing as it is, and a length of 0 or less is taken as
// kFixedOne. The looped flag is set or cleared each time, because it would otherwise stay in the
// controller from the sequence before.
void PlayModelSequence(int32_t type, int32_t subtype, int32_t length, bool looped) {
    world::HModelController* m = WeaponModel();
    if (m == nullptr || !world::HModelSequenceExists(m, type, subtype)) return;
    world::SetHModelSequence(m, type, subtype, length > 0 ? length : kFixedOne);
    if (looped) {
        m->ControllerFlags |= world::kHModelLooped;
    } else {
        m->ControllerFlags &= ~world::kHModelLooped;
    }
    m->ControllerFlags |= world::kHModelPlaying;
}

void TweenModelSequence(int32_t tween, int32_t type, int32_t subtype, int32_t length, bool looped) {
    world::HModelController* m = WeaponModel();
    if (m == nullptr || !world::HModelSequenceExists(m, type, subtype)) return;
    world::TweenHModelToSequence(m, tween, type, subtype, length > 0 ? length : kFixedOne, looped ? 1 : 0);
}

int32_t ModelEvents() {
    const world::HModelController* m = WeaponModel();
    return m != nullptr ? m->KeyframeFlags : 0;
}

// The camera's matrix takes world vectors into the view, so its transpose has the view's axes as
// rows, with m31 to m33 forward. On false the outputs are left as they were.
bool ViewFrame(shell::Vector3& position, shell::Matrix3& orientation) {
    const render::VDB* vdb = render::ActiveVDB();
    if (vdb == nullptr) return false;
    position = vdb->CameraPosition;
    orientation = vdb->ViewMatrix;
    shell::TransposeMatrix(orientation);
    return true;
}

// A null weapon ends the cloak as well. The flag is tested before it is cleared, so the sound
// plays only when a cloak was really on.
void EndPlayerCloak(const WeaponTemplate* weapon) {
    if (weapon != nullptr && (weapon->Flags & kWeaponKeepsCloak)) return;
    PlayerStatus& status = GetPlayerStatus();
    if (!(status.SpeciesFlags & kSpeciesCloaked)) return;
    status.SpeciesFlags &= ~kSpeciesCloaked;
    sound::Sound_Play(kCloakOffSound, "h");
}

void CopyMovementRecord(PlayerStatus* status, const WeaponMovement& m) {
    if (status == nullptr) return;
    status->SpeedFactor[kSpeedFactorMove] = m.MoveSpeed;
    status->SpeedFactor[kSpeedFactorTurn] = m.TurnSpeed;
    status->SpeedFactor[kSpeedFactorJump] = m.JumpSpeed;
    status->SpeedFactor[kSpeedFactorLook] = m.LookSpeed;
    status->MovementFlags = static_cast<uint32_t>(m.MovementFlags);
}

bool PlayerOnGround() {
    const world::StrategyBlock* player = PlayerStrategyBlock();
    return player != nullptr && player->DynPtr != nullptr && (player->DynPtr->DynFlags & world::kDynOnSurface);
}

DamageProfile AmmoProfile(int32_t ammoId) {
    const DamageProfile* p = GetDamageProfile(ammoId);
    return p != nullptr ? *p : DamageProfile{};
}

void RequestWeaponChangeTo(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t slotIndex) {
    // The target is written first because PostPendingWeaponName finds the weapon through
    // SwitchToSlot.
    status->SwitchToSlot = slotIndex;
    SetWeaponState(status, slot, kWeaponChangeRequested, kFixedOne);
    PostPendingWeaponName(status);
}

void ClearWeaponFiredMarkers(PlayerStatus* status) {
    if (status == nullptr) return;
    status->WeaponFiredMarker[kFiredMarkerPrimary] = kNoWeapon;
    status->WeaponFiredMarker[kFiredMarkerSecondary] = kNoWeapon;
}

// UpdatePlayerWeapon calls this after the state work of each frame, so the marker is written for
// as long as the firing state lasts. Leaving the state does not clear it; ClearWeaponFiredMarkers
// does.
void RecordWeaponFired(PlayerStatus* status, PlayerWeaponSlot* slot) {
    if (status == nullptr || slot == nullptr) return;
    if (slot->State == kWeaponPrimaryFiring) status->WeaponFiredMarker[kFiredMarkerPrimary] = slot->WeaponId;
    if (slot->State == kWeaponSecondaryFiring) status->WeaponFiredMarker[kFiredMarkerSecondary] = slot->WeaponId;
}

// Looks at the player's own status, whichever status the caller is working on. The cudgel answers
// 1 without rounds, and the grenade launcher answers for the four loads kept outside the slot, not
// only for the one it has loaded.
int32_t SlotHasAmmunition(int32_t slotIndex) {
    if (slotIndex < 0 || slotIndex >= kMaxPlayerWeaponSlots) return 0;
    const PlayerWeaponSlot& s = GetPlayerStatus().WeaponSlot[slotIndex];
    if (s.WeaponId == kNoWeapon) return 0;
    if (s.SecondaryRounds != 0 || s.SecondarySpare != 0 || s.PrimaryRounds != 0 || s.PrimarySpare != 0) return 1;
    if (s.WeaponId == kWeaponCudgel) return 1;
    if (s.WeaponId == kWeaponGrenadeLauncher) {
        const GrenadeLauncherState& g = GetGrenadeLauncherState();
        for (int i = 0; i < 4; ++i)
            if (g.Rounds[i] != 0 || g.Spare[i] != 0) return 1;
    }
    return 0;
}

int32_t IsMarineSlotEmpty(const PlayerWeaponSlot* slot) {
    if (slot == nullptr) return 1;
    // The cudgel counts as empty here although SlotHasAmmunition accepts it: this is what makes
    // the idle rules look for another weapon while the cudgel is in hand.
    if (slot->WeaponId == kWeaponCudgel) return 1;
    return (slot->PrimaryRounds == 0 && slot->PrimarySpare == 0 && slot->SecondaryRounds == 0 &&
            slot->SecondarySpare == 0)
               ? 1
               : 0;
}

int32_t IsZharkrinSlotUnusable(const PlayerStatus* status, const PlayerWeaponSlot* slot) {
    if (status == nullptr || slot == nullptr) return 1;
    const int32_t id = slot->WeaponId;
    if (slot->PrimaryRounds == 0 && slot->PrimarySpare == 0 && id != kWeaponArmblade && id != kWeaponMedkit &&
        id != kWeaponStaff)
        return 1;
    // For these two weapons rounds alone are not enough: the field charge must also cover the
    // pistol's fixed cost or the cannon's missing levels.
    if (Species() == world::kSpeciesZharkrin) {
        if (id == kWeaponShoulderCannon && status->FieldCharge < CasterChargeNeeded(status)) return 1;
        if (id == kWeaponZharkrinPistol && status->FieldCharge < kZharkrinPistolCost) return 1;
    }
    return 0;
}

int32_t IsZharkrinSlotUsable(const PlayerStatus* status, int32_t slotIndex) {
    if (status == nullptr || slotIndex < 0 || slotIndex >= kMaxPlayerWeaponSlots) return 0;
    const PlayerWeaponSlot& s = status->WeaponSlot[slotIndex];
    switch (s.WeaponId) {
        case kWeaponZharkrinPistol: return status->FieldCharge >= kZharkrinPistolCost ? 1 : 0;
        case kWeaponShoulderCannon: return status->FieldCharge >= CasterChargeNeeded(status) ? 1 : 0;
        case kWeaponArmblade: return 1;
        case kWeaponMedkit: return status->FieldCharge > 3 * kFixedOne ? 1 : 0;
        case kWeaponSpeargun:
        case kWeaponDisc:
        case kWeaponStaff: return (s.PrimaryRounds != 0 || s.PrimarySpare != 0) ? 1 : 0;
        default: return 0;
    }
}

// A weapon is not paired with itself. The change states use the answer to skip the lowering and
// raising, since the same model stays in view.
int32_t AreSharedModelWeapons(int32_t a, int32_t b) {
    auto arm = [](int32_t id) { return id == kWeaponArmblade || id == kWeaponShoulderCannon || id == kWeaponMedkit; };
    return (a != b && arm(a) && arm(b)) ? 1 : 0;
}

void PostPendingWeaponName(PlayerStatus* status) {
    if (status == nullptr || status->SwitchToSlot < 0 || status->SwitchToSlot >= kMaxPlayerWeaponSlots) return;
    const WeaponTemplate* t = SlotTemplate(&status->WeaponSlot[status->SwitchToSlot]);
    if (t == nullptr || t->NameTextId <= 0) return;
    if (const char* text = shell::GetTextString(t->NameTextId)) PostHUDMessage(text);
}

void RestorePlayerWeaponModel() {
    PlayerStatus& status = GetPlayerStatus();
    PlayerWeaponSlot* slot = CurrentWeaponSlot(&status);
    if (slot == nullptr || slot->WeaponId == kNoWeapon) return;
    SetupWeaponModel(slot);
    PointMuzzleAt(slot);
}

void InitialiseSlotMuzzleFlash(PlayerWeaponSlot* slot) {
    if (slot == nullptr) return;
    // The old list goes before the template is looked up, so a slot whose weapon has no template
    // is not left with the polygons of an earlier one.
    FreeMuzzlePolygons(*slot);
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr) return;
    const int32_t number = t->ModelShapeName != nullptr ? world::FindShapeNumberByName(t->ModelShapeName) : -1;
    const world::EngineShape* shape = number >= 0 ? world::GetShapeByIndex(number) : nullptr;
    if (shape != nullptr && (t->Flags & kWeaponCollectsMuzzlePolygons) && shape->Polygons != nullptr) {
        // The tail pointer names the list head first and then each node's Next, so the list keeps
        // the polygon order and the first node needs no case of its own. A failed allocation ends
        // the list with the nodes gathered so far.
        MuzzlePolygonNode** tail = &slot->MuzzleAnim.Polygons;
        for (int32_t i = 0; i < shape->PolygonCount; ++i) {
            const world::EnginePolygon* polygon = shape->Polygons[i];
            if (polygon == nullptr || !(polygon->Flags & kMuzzleFlashPolygon)) continue;
            auto* node = static_cast<MuzzlePolygonNode*>(shell::AllocateMem(sizeof(MuzzlePolygonNode)));
            if (node == nullptr) break;
            *node = MuzzlePolygonNode{};
            node->PolygonIndex = i;
            *tail = node;
            tail = &node->Next;
        }
    }
    slot->MuzzleAnim.Controller = render::ShapeAnimController{};
    slot->MuzzleAnim.Active = (shape != nullptr && (t->Flags & kWeaponShowsMuzzleAnim)) ? 1 : 0;
}

bool SetupWeaponHierarchy(const char* hierarchyName, const char* sectionName, int32_t type, int32_t subtype) {
    WeaponWideState& w = State().wide;
    // The old model goes first, so a false return below leaves no hierarchy model at all instead
    // of the previous weapon's.
    DestroyWeaponModel();
    if (hierarchyName == nullptr || sectionName == nullptr) return false;
    const world::SectionTemplate* section = nullptr;
    world::SectionTemplate* root = FindHierarchy(hierarchyName, sectionName, &section);
    if (root == nullptr || section == nullptr) return false;
    // The whole hierarchy is built, so the weapon moves with the parts above it; the other weapons of a
    // shared hierarchy are hidden.
    world::CreateHModel(&w.Model, root);
    if (w.Model.RootSection == nullptr) return false;
    if (section != root) HideAllBut(w.Model.RootSection, section);
    // Set only once a root section exists, because WeaponModel and DestroyWeaponModel go by this
    // flag.
    w.ModelBuilt = true;
    w.ModelBlock.ObHModel = &w.Model;
    if (world::HModelSequenceExists(&w.Model, type, subtype)) world::SetHModelSequence(&w.Model, type, subtype, kFixedOne);
    w.Model.ControllerFlags = (w.Model.ControllerFlags & ~world::kHModelDefinedFlags) | 5;
    // The first spelling found wins. With none, MuzzleSection ends as null, and PlaceMuzzleFlash
    // works the muzzle out from the model's placement instead.
    for (const char* name : {"dum flash", "Dum flash", "Dum Flash"}) {
        if ((w.MuzzleSection = world::GetSectionByName(w.Model.RootSection, name)) != nullptr) break;
    }
    w.CameraRootOffset = {};
    if (const world::SectionTemplate* camera = world::GetSectionTemplateByName(root, "Camera Root")) {
        if (camera->NumSequences > 0 && camera->Sequences != nullptr && camera->Sequences[0].FirstKeyframe != nullptr) {
            // The negated first offset brings the camera root to the eye: a keyframe at (10, -20,
            // 30) gives (-10, 20, -30). A hierarchy without that section, or without a keyframe in
            // it, keeps the cleared offset.
            const shell::Vector3 o = world::GetKeyframeOffset(*camera->Sequences[0].FirstKeyframe);
            w.CameraRootOffset = {-o.x, -o.y, -o.z};
        }
    }
    return true;
}

void SetupWeaponModel(PlayerWeaponSlot* slot) {
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr || t->ModelShapeName == nullptr) return;
    const int32_t number = world::FindShapeNumberByName(t->ModelShapeName);
    WeaponWideState& w = State().wide;
    world::DisplayBlock& b = w.ModelBlock;
    // Renewing the whole block also drops its link to the old model; SetupWeaponHierarchy sets the
    // link again once the new model is built.
    b = world::DisplayBlock{};
    b.ObShapeIndex = number;
    b.ObShapeHeader = number >= 0 ? world::GetShapeByIndex(number) : nullptr;
    b.ObFlagsA = 0;
    // UpdatePlayerWeapon compares this with the slot's weapon and calls here again when they
    // differ, so a weapon that changed outside the change states gets its model too.
    w.ModelSetupWeapon = slot->WeaponId;
    (void)ComputeShapeFrontCentre(b.ObShapeHeader);
    if (t->SectionName != nullptr && t->HierarchyName != nullptr) {
        SetupWeaponHierarchy(t->HierarchyName, t->SectionName, t->SequenceType, t->SequenceSubtype);
    } else {
        DestroyWeaponModel();
        w.CameraRootOffset = {t->ModelOffset[0], t->ModelOffset[1], t->ModelOffset[2]};
    }
    // The hook comes last, when the model and its sections are there for it to use.
    if (t->SetupHook != nullptr) t->SetupHook(slot);
}

void UpdatePlayerWeapon() {
    // The status is the player's block's: without a player in the world there is no weapon to run.
    PlayerStatus* status = PlayerStatusPtr();
    if (status == nullptr || PlayerStrategyBlock() == nullptr || status->ClingingFaceklemth != nullptr) return;
    WeaponWideState& w = State().wide;
    frontend::AddWeaponHeldTime(status->CurrentSlot);
    w.DeferredPrimary = w.DeferredSecondary = 0;
    w.ProjectilesThisFrame = 0;
    // A selection made elsewhere is written over the slot key field and so goes through the same
    // rules as a key press. The plus one matches the reading in ChooseRequestedSlot: slot 0 is
    // sent as 1.
    if (w.PendingDirectSelection >= 0) {
        status->RequestFlags = (status->RequestFlags & ~kRequestSlotMask) |
                               (static_cast<uint32_t>(w.PendingDirectSelection + 1) << kRequestSlotShift);
        w.PendingDirectSelection = -1;
    }
    PlayerWeaponSlot* slot = CurrentWeaponSlot(status);
    if (slot == nullptr || slot->WeaponId == kNoWeapon) return;
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr) return;
    // A dead player's weapon is put to idle and the function ends, so no hook, shot or model
    // motion runs from here.
    if (!(status->StatusFlags & kPlayerAlive)) {
        slot->State = kWeaponIdle;
        slot->StateTimer = 0;
        return;
    }
    if (w.ModelSetupWeapon != slot->WeaponId) SetupWeaponModel(slot);
    // Noted before the work below can change the slot or its state, or WeaponStateEntered would
    // have nothing to compare with.
    w.FrameStartWeapon = slot->WeaponId;
    w.FrameStartState = slot->State;
    UpdatePlayerLineOfFire(t, slot);
    CopyMovementRecord(status, t->IdleMovement);

    int32_t primaryCarry = 0, secondaryCarry = 0, endKind = 0;
    bool timeUp = false;
    // The clamp keeps a state outside the table from reading past StateRate; the slot's own value
    // is left as it is.
    const int32_t state = std::clamp(slot->State, 0, kNumWeaponStates - 1);
    const int32_t rate = t->StateRate[state];
    // Idle does not time out: its timer counts up and tells how long the weapon has rested. The
    // timed states count down from kFixedOne, so a rate twice as high ends them in half the time.
    if (slot->State == kWeaponIdle) {
        slot->StateTimer += MultiplyFixed(rate, shell::FrameTime());
    } else {
        // A rate of 0 ends the state in this very frame, kStateRateHook asks the weapon each frame
        // whether it is over, and other rates are run down by the frame time.
        if (rate == 0) {
            slot->StateTimer = 0;
        } else if (rate == kStateRateHook) {
            // A row without the hook keeps its state: there is nobody to ask when it ends.
            if (t->StateTimeHook != nullptr && t->StateTimeHook(status, slot) != 0) slot->StateTimer = 0;
        } else {
            slot->StateTimer -= MultiplyFixed(rate, shell::FrameTime());
        }
        timeUp = slot->StateTimer <= 0;
    }
    if (timeUp) {
        // A hook that returns 0 has dealt with the end itself, and the shared transitions are
        // skipped. Without a hook, or with another answer, they run. FrameHook below follows the
        // same rule.
        if (t->StateEndHook == nullptr || t->StateEndHook(status, slot) != 0) {
            int32_t carry = 0;
            endKind = EndState(status, slot, t, carry);
            if (endKind == 1) primaryCarry = carry;
            if (endKind == 2) secondaryCarry = carry;
        }
    }
    // The change may have moved to another slot.
    slot = CurrentWeaponSlot(status);
    t = SlotTemplate(slot);
    if (slot == nullptr || t == nullptr) return;
    if (t->FrameHook == nullptr || t->FrameHook(status, slot) != 0) {
        switch (slot->State) {
            // Also reached in the frame in which EndState turned to idle, so an automatic weapon
            // fires on without an idle frame between two shots.
            case kWeaponIdle: UpdateIdleWeapon(status, slot, t, primaryCarry, secondaryCarry, endKind); break;
            case kWeaponRaising:
            case kWeaponLowering:
            case kWeaponRaised: CheckWeaponRetarget(status, slot); break;
            case kWeaponJammed:
                if (status->RequestFlags & kRequestPrimaryFire) sound::PlayWeaponClickSound(slot->WeaponId);
                break;
            case kWeaponChangeRequested: UpdateChangeRequested(status, slot); break;
            default: break;
        }
    }
    // The hooks above are free to change the current slot, so it is read again before the shot is
    // recorded and the model moved.
    slot = CurrentWeaponSlot(status);
    RecordWeaponFired(status, slot);
    UpdateWeaponModelMotion(status, slot);
    PlaceWeaponModel();
}

void UpdateIdleWeapon(PlayerStatus* status, PlayerWeaponSlot* slot, const WeaponTemplate* t, int32_t primaryCarry,
                      int32_t secondaryCarry, int32_t endKind) {
    WeaponWideState& w = State().wide;
    const int32_t id = slot->WeaponId;
    bool mayFire = true;
    // Off the ground the minigun serves neither fire key, and its burst is cut off so that it does
    // not go on by itself after landing.
    if (id == kWeaponMinigun && !PlayerOnGround()) {
        mayFire = false;
        SetPlayerWeaponBurstCount(-1);
    }
    const int32_t burst = PlayerWeaponBurstCount();
    bool primaryWanted = (status->RequestFlags & kRequestPrimaryFire) != 0;
    // A burst under way keeps asking for shots after the key is let go: the minigun's while its
    // count is 0 to 24 and rounds remain, the burst rifle's from 0 to 3, the tracking gun's from 0
    // to 7. A count of -1 means no burst and lies outside these ranges.
    if (id == kWeaponMinigun && burst >= 0 && burst <= 24 && slot->PrimaryRounds > 0) primaryWanted = true;
    if (id == kWeaponBurstRifle && burst >= 0 && burst <= 3) primaryWanted = true;
    if (id == kWeaponTrackingGun && burst >= 0 && burst <= 7) primaryWanted = true;
    bool fired = false;

    auto jammed = [&]() {
        // The threshold is compared with a draw from 0 to 65535: 0 cannot jam, and 655 would jam
        // about one shot in a hundred. A jam takes the place of the shot, so no round is spent
        // here.
        if ((shell::FastRandom() & 0xffff) < t->JamThreshold) {
            slot->State = kWeaponJammed;
            slot->StateTimer = kFixedOne;
            return true;
        }
        return false;
    };

    if (primaryWanted && mayFire) {
        fired = true;
        if (t->PrimaryAmmo == kNoAmmo) {
            if (t->PrimaryFire != nullptr) {
                // With a firing rate of 0 the state is entered whatever the routine answers. With
                // any other rate it is entered only when the routine reports success, so a failed
                // attack leaves the weapon idle.
                if (t->StateRate[kWeaponPrimaryFiring] == 0) {
                    t->PrimaryFire(slot);
                    slot->State = kWeaponPrimaryFiring;
                    slot->StateTimer = kFixedOne;
                } else if (t->PrimaryFire(slot)) {
                    slot->State = kWeaponPrimaryFiring;
                    slot->StateTimer = kFixedOne;
                }
            }
        } else if (t->Flags & kWeaponFireAtEnd) {
            // Only the state is started; EndState makes the attack when it runs out. The rounds
            // are not checked on this path, and the cloak is already given up at the start of the
            // attack.
            EndPlayerCloak(t);
            slot->State = kWeaponPrimaryFiring;
            slot->StateTimer = primaryCarry != 0 ? primaryCarry : kFixedOne;
        } else if (IsPairedPistols(slot) ? (slot->PrimaryRounds == 0 && slot->SecondaryRounds == 0)
                                         : slot->PrimaryRounds == 0) {
            // Two pistols click only when both are empty, the other weapons as soon as the primary
            // magazine is.
            sound::PlayWeaponClickSound(id);
            if (id == kWeaponMinigun) SpinDownMinigun();
        } else if (!jammed()) {
            EndPlayerCloak(t);
            if (t->PrimaryFire != nullptr) {
                if (t->Flags & kWeaponDeferredPrimary) {
                    // The shot is only marked here; PlaceWeaponModel makes it once the model
                    // stands where this frame puts it. The firing state is therefore entered
                    // before the routine's answer is known. The Zharkrin pistol is held back while
                    // there is no field charge.
                    if (id != kWeaponZharkrinPistol || status->FieldCharge > 0) {
                        w.DeferredPrimary = 1;
                        slot->State = kWeaponPrimaryFiring;
                        slot->StateTimer = kFixedOne;
                    }
                } else if (t->PrimaryFire(slot)) {
                    if (t->Flags & kWeaponPrimaryLight) AttachFireLight(t, true);
                    slot->State = kWeaponPrimaryFiring;
                    slot->StateTimer = kFixedOne;
                }
            }
        }
    } else if ((status->RequestFlags & kRequestSecondaryFire) && mayFire) {
        if (t->SecondaryAmmo != kNoAmmo) {
            // The pistols click on the secondary key only when both magazines are empty, so one
            // with rounds is enough to go on.
            const bool pistol = id == kWeaponPistol || id == kWeaponTwoPistols;
            if (t->Flags & kWeaponSecondaryFireAtEnd) {
                EndPlayerCloak(t);
                slot->State = kWeaponSecondaryFiring;
                slot->StateTimer = secondaryCarry != 0 ? secondaryCarry : kFixedOne;
            } else if (pistol ? (slot->SecondaryRounds == 0 && slot->PrimaryRounds == 0) : slot->SecondaryRounds == 0) {
                sound::PlayWeaponClickSound(id);
            } else if (!jammed()) {
                EndPlayerCloak(t);
                if (t->SecondaryFire != nullptr) {
                    if (t->Flags & kWeaponDeferredSecondary) {
                        w.DeferredSecondary = 1;
                        slot->State = kWeaponSecondaryFiring;
                        slot->StateTimer = kFixedOne;
                    } else if (t->SecondaryFire(slot) && (t->Flags & kWeaponSecondaryLight)) {
                        AttachFireLight(t, false);
                        slot->State = kWeaponSecondaryFiring;
                        slot->StateTimer = kFixedOne;
                    }
                }
            }
        } else if (t->SecondaryFire != nullptr) {
            EndPlayerCloak(t);
            if (t->StateRate[kWeaponSecondaryFiring] == 0) {
                t->SecondaryFire(slot);
                slot->State = kWeaponSecondaryFiring;
                slot->StateTimer = kFixedOne;
            } else if (t->SecondaryFire(slot)) {
                slot->State = kWeaponSecondaryFiring;
                slot->StateTimer = kFixedOne;
            }
        }
    } else if (endKind == 1 && t->StateRate[kWeaponPrimaryRecovery] != 0) {
        // EndState sent the automatic weapon straight to idle, so its recovery is started here,
        // once no further shot is wanted. A recovery rate of 0 means that there is none.
        slot->State = kWeaponPrimaryRecovery;
        slot->StateTimer = kFixedOne;
    } else if (endKind == 2 && t->StateRate[kWeaponSecondaryRecovery] != 0) {
        slot->State = kWeaponSecondaryRecovery;
        slot->StateTimer = kFixedOne;
    } else {
        IdleHousekeeping(status, slot, t);
    }
    // A frame in which no primary shot was wanted ends the burst, so the next press begins a new
    // one.
    if ((id == kWeaponBurstRifle || id == kWeaponTrackingGun) && !fired) SetPlayerWeaponBurstCount(-1);
}

namespace {

// The idle rules once no fire key is served: changes, reloads and the automatic switches.
void IdleHousekeeping(PlayerStatus* status, PlayerWeaponSlot* slot, const WeaponTemplate* t) {
    const int32_t id = slot->WeaponId;
    // The order is the priority: a change asked for by key, a change already pending, the reload
    // key, automatic reloads, then automatic switches. The first rule that applies ends the
    // function, so a frame starts at most one of them.
    if (CheckWeaponChangeRequest(status, slot)) {
        SetWeaponState(status, slot, kWeaponChangeRequested, kFixedOne);
        PostPendingWeaponName(status);
        return;
    }
    const int32_t current = status->CurrentSlot;
    if (status->SwitchToSlot != kNoSlotChange && status->SwitchToSlot != current && status->SwitchToSlot >= 0 &&
        status->SwitchToSlot < kMaxPlayerWeaponSlots) {
        SetWeaponState(status, slot, kWeaponChangeRequested, kFixedOne);
        PostPendingWeaponName(status);
        return;
    }
    const int32_t size = MagazineOf(t->PrimaryAmmo);
    const int32_t pistolSlot = SlotOfWeapon(status, kWeaponPistol);
    auto changeToPistol = [&]() {
        if (pistolSlot >= 0 && Held(status->WeaponSlot[pistolSlot])) {
            status->SwitchToSlot = pistolSlot;
            SetWeaponState(status, slot, kWeaponChangeRequested, kFixedOne);
            return true;
        }
        return false;
    };
    // While this is requested the later rules are not reached, even when nothing can be reloaded,
    // so no automatic switch happens then.
    if (status->ExtraRequests & kExtraReload) {
        const bool looseRounds = id == 0 || id == 1 || id == 2 || id == 3 || id == 6 || id == 7 || id == kWeaponPistol;
        if (looseRounds && slot->PrimaryRounds < size && slot->PrimarySpare > 0) {
            SetWeaponState(status, slot, kWeaponReloading, kFixedOne);
        } else if (IsPairedPistols(slot) && ((slot->PrimaryRounds < size && slot->PrimarySpare > 0) ||
                                             (slot->SecondaryRounds < size && slot->SecondarySpare > 0))) {
            SetWeaponState(status, slot, kWeaponReloading, kFixedOne);
        }
        return;
    }
    // Two pistols are left out because one empty magazine is not enough for them: they reload by
    // themselves only when both are empty, as the next rule has it.
    if (slot->PrimaryRounds == 0 && slot->PrimarySpare > 0 && !IsPairedPistols(slot)) {
        SetWeaponState(status, slot, kWeaponReloading, kFixedOne);
        return;
    }
    if (IsPairedPistols(slot) && slot->PrimaryRounds == 0 && slot->SecondaryRounds == 0) {
        if (slot->SecondarySpare > 0 || slot->PrimarySpare > 0) {
            SetWeaponState(status, slot, kWeaponReloading, kFixedOne);
        } else if (!changeToPistol()) {
            slot->SecondarySpare = 0;
            slot->PrimarySpare = 0;
        }
        return;
    }
    if (Species() == world::kSpeciesMarine && IsMarineSlotEmpty(slot)) {
        AutoSwitchMarineWeapon(status, slot);
        return;
    }
    if (Species() == world::kSpeciesZharkrin && IsZharkrinSlotUnusable(status, slot)) {
        AutoSwitchZharkrinWeapon(status, slot);
        return;
    }
    if (t->SecondaryAmmo == kNoAmmo) {
        if (Species() == world::kSpeciesZharkrin && id == kWeaponDisc) {
            // The slot has passed the unusable test above, so a disc is loaded or spare, and the
            // model may show it again.
            if (world::HModelSection* disk = WeaponModelSection("disk")) disk->SectionFlags &= ~world::kSectionRemoved;
        }
        return;
    }
    if (slot->SecondaryRounds == 0 && slot->SecondarySpare > 0 && !IsPairedPistols(slot)) {
        SetWeaponState(status, slot, kWeaponSecondaryReloading, kFixedOne);
    }
}

}  // namespace

void AutoSwitchMarineWeapon(PlayerStatus* status, PlayerWeaponSlot* slot) {
    if (Species() != world::kSpeciesMarine) return;
    // The launcher's loads are counted apart from the slot, so an empty slot can still have
    // another load to offer. That one is cycled to before a different weapon is sought.
    if (slot->WeaponId == kWeaponGrenadeLauncher) {
        const GrenadeLauncherState& g = GetGrenadeLauncherState();
        for (int32_t kind : {6, 10, 11}) {
            const int k = GrenadeKindIndex(kind);
            if (g.Rounds[k] != 0 || g.Spare[k] != 0) {
                CycleGrenadeLoad(slot);
                return;
            }
        }
    }
    static constexpr int32_t kOrder[] = {0, 2, 24, 22, 7, 3, 6, 5, 23, 21};
    // The first held weapon with ammunition wins, so the order of the array is the order of
    // preference. If that is the current slot nothing changes, and if none qualifies the weapon in
    // hand stays.
    for (int32_t id : kOrder) {
        const int32_t i = SlotOfWeapon(status, id);
        if (i < 0 || !Held(status->WeaponSlot[i]) || SlotHasAmmunition(i) == 0) continue;
        if (i == status->CurrentSlot) return;
        status->SwitchToSlot = i;
        SetWeaponState(status, slot, kWeaponChangeRequested, kFixedOne);
        ShowSelection();
        return;
    }
}

void AutoSwitchZharkrinWeapon(PlayerStatus* status, PlayerWeaponSlot* slot) {
    if (Species() != world::kSpeciesZharkrin) return;
    // The speargun is taken when it has rounds, else the armblade, which IsZharkrinSlotUsable
    // accepts without rounds or charge.
    for (int32_t id : {kWeaponSpeargun, kWeaponArmblade}) {
        const int32_t i = SlotOfWeapon(status, id);
        if (i < 0 || !Held(status->WeaponSlot[i]) || IsZharkrinSlotUsable(status, i) == 0) continue;
        if (i == status->CurrentSlot) return;
        status->SwitchToSlot = i;
        SetWeaponState(status, slot, kWeaponChangeRequested, kFixedOne);
        ShowSelection();
        return;
    }
}

int32_t CheckWeaponChangeRequest(PlayerStatus* status, PlayerWeaponSlot*) {
    if (status->ClingingFaceklemth != nullptr) return 0;
    // Clearing the latch marks the present key press as used. LatchedRequest then ignores the key
    // during the change until a frame without a choice arms it again; otherwise a held key would
    // run on through the slots.
    status->StatusFlags &= ~kPlayerWeaponChangeLatch;
    const int32_t chosen = ChooseRequestedSlot(status, status->CurrentSlot);
    if (chosen < 0) return 0;
    status->SwitchToSlot = chosen;
    return 1;
}

int32_t CheckWeaponRetarget(PlayerStatus* status, PlayerWeaponSlot* slot) {
    if (status->ClingingFaceklemth != nullptr) return 0;
    const bool pending = status->SwitchToSlot != kNoSlotChange;
    // Steps count from the weapon already on its way, so a second press of next goes one beyond it
    // and does not choose it again.
    const int32_t from = pending ? status->SwitchToSlot : status->CurrentSlot;
    const int32_t before = status->SwitchToSlot;
    const int32_t chosen = ChooseRequestedSlot(status, from);
    if (!LatchedRequest(status, chosen)) return 0;
    const WeaponTemplate* t = SlotTemplate(slot);
    // A new target turns the motion round where it stands.
    if (slot->State == kWeaponRaised) {
        SetWeaponState(status, slot, kWeaponChangeRequested, kFixedOne - slot->StateTimer);
    } else if (!pending && !AreSharedModelWeapons(slot->WeaponId, status->WeaponSlot[chosen].WeaponId)) {
        // A weapon a quarter raised has three quarters of its time left; turned round it has one
        // quarter, which is the way back down. With a change already pending it is going down
        // anyway, and only the target is replaced.
        slot->StateTimer = kFixedOne - slot->StateTimer;
    }
    (void)before;
    // Weapons without the recoil flag get no raising or lowering offset from
    // UpdateWeaponModelMotion, so it is their model's sequence that is turned round.
    if (t != nullptr && !(t->Flags & kWeaponRecoils)) {
        if (world::HModelController* m = WeaponModel()) m->ControllerFlags |= world::kHModelReversed;
    }
    return 1;
}

void UpdateChangeRequested(PlayerStatus* status, PlayerWeaponSlot*) {
    if (status->ClingingFaceklemth != nullptr) return;
    // Only the target can change here; the state's timer runs on, and EndState reads the target
    // when it ends.
    const int32_t from = status->SwitchToSlot != kNoSlotChange ? status->SwitchToSlot : status->CurrentSlot;
    LatchedRequest(status, ChooseRequestedSlot(status, from));
}

void UpdateWeaponModelMotion(PlayerStatus* status, PlayerWeaponSlot* slot) {
    if (slot == nullptr) return;
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr) return;
    const int32_t state = std::clamp(slot->State, 0, kNumWeaponStates - 1);
    // The state function runs for each weapon that has one, but the kicks below are for weapons
    // with the recoil flag. They are only stored in the slot; PlaceWeaponModel adds them to the
    // placement.
    if (t->StateFunction[state] != nullptr) t->StateFunction[state](status, slot);
    if (!(t->Flags & kWeaponRecoils)) return;
    WeaponWideState& w = State().wide;
    auto rnd = [] { return shell::FastRandom(); };
    switch (slot->State) {
        case kWeaponPrimaryFiring:
            if (t->Flags & kWeaponAutomaticPrimary) {
                // The template values serve as bit masks for the spread. With KickBackJitter 31
                // and KickBack 100 the kick lies between -100 and -69; with KickSide 31 the turn
                // lies between -15 and 16. A mask that is not one below a power of two leaves gaps
                // in its range.
                slot->ModelKick[2] = (rnd() & t->KickBackJitter) - t->KickBack;
                slot->ModelTurn[0] = (rnd() & t->KickSide) - t->KickSide / 2;
                slot->ModelTurn[1] = (rnd() & t->KickUp) - t->KickUp / 2;
                // A full turn is 4096 units, so the roll of -16 to 15 is wrapped into 0 to 4095:
                // -16 is stored as 4080.
                slot->ModelTurn[2] = ((rnd() & 31) - 16) & 4095;
            } else {
                slot->ModelTurn[2] = 4063;
            }
            break;
        case kWeaponPrimaryRecovery:
        case kWeaponSecondaryRecovery:
            // The kick grows as the timer falls from kFixedOne to 0: half way through, a KickBack
            // of 100 gives -50. The default case takes it back once the recovery is over.
            slot->ModelKick[2] = -MultiplyFixed(kFixedOne - slot->StateTimer, t->KickBack);
            slot->ModelTurn[0] = -MultiplyFixed(kFixedOne - slot->StateTimer, t->KickSide);
            break;
        case kWeaponRaising:
        case kWeaponLowering: {
            // The share of the way down. Without a pending change it shrinks with the timer as the
            // weapon comes up; with one it grows. The model does not jump when a raise is turned
            // round: at 0.7 left the share is 0.7, and after the turn the timer is 0.3 and the
            // share, now 1 less the timer, is still 0.7.
            const int32_t g = status->SwitchToSlot == kNoSlotChange ? slot->StateTimer : kFixedOne - slot->StateTimer;
            slot->ModelTurn[0] = g >> 7;
            slot->ModelKick[0] = MultiplyFixed(g, w.CameraRootOffset.x);
            slot->ModelKick[1] = MultiplyFixed(g, w.CameraRootOffset.y);
            slot->ModelKick[2] = MultiplyFixed(-g, w.CameraRootOffset.z);
            break;
        }
        default: {
            const int32_t kickStep = MultiplyFixed(300, shell::FrameTime());
            const int32_t turnStep = MultiplyFixed(1500, shell::FrameTime());
            // Moves a value toward 0 and stops there, so it cannot swing past: with a step of 8, 5
            // becomes 0 and -20 becomes -12. The steps grow with the frame time, so the settling
            // does not depend on the frame rate.
            auto toward = [](int32_t& v, int32_t step) { v = v > 0 ? std::max(0, v - step) : std::min(0, v + step); };
            for (int i = 0; i < 3; ++i) {
                toward(slot->ModelKick[i], kickStep);
                toward(slot->ModelTurn[i], turnStep);
            }
            break;
        }
    }
}

void PlaceWeaponModel() {
    WeaponWideState& w = State().wide;
    PlayerStatus& status = GetPlayerStatus();
    PlayerWeaponSlot* slot = CurrentWeaponSlot(&status);
    const WeaponTemplate* t = SlotTemplate(slot);
    if (slot == nullptr || t == nullptr) return;
    shell::Vector3 viewPos;
    shell::Matrix3 view;
    // Without an active view there is nothing to place against. A deferred shot stays marked until
    // a later placement makes it or the next UpdatePlayerWeapon clears it.
    if (!ViewFrame(viewPos, view)) return;
    shell::Vector3 offset = w.CameraRootOffset;
    offset.x += t->ModelOffset[0] + slot->ModelKick[0];
    offset.y += t->ModelOffset[1] + slot->ModelKick[1];
    offset.z += t->ModelOffset[2] + slot->ModelKick[2];
    if (render::GetDetailLimits().HUDWeaponBits[1] != 0 && slot->WeaponId != kWeaponRocketLauncher &&
        slot->WeaponId != kWeaponSkeeter) {
        offset.y += 300;
        offset.z -= 300;
    }
    shell::Matrix3 m = view;
    const int32_t id = slot->WeaponId;
    // The weapons left out here keep the view's own orientation. The others are turned toward the
    // point that the line of fire struck, or toward a far point ahead when it struck nothing.
    if (!(t->Flags & kWeaponFireAtEnd) && id != kWeaponShoulderCannon && id != kWeaponDisc && id != kWeaponMedkit) {
        const LineOfFire& lof = PlayerLineOfFire();
        const shell::Vector3 aim = lof.Hit ? lof.Point
                                           : shell::Vector3{viewPos.x + view.m31 * kFarPointScale,
                                                            viewPos.y + view.m32 * kFarPointScale,
                                                            viewPos.z + view.m33 * kFarPointScale};
        shell::Vector3 quarter{offset.x / 4, offset.y / 4, offset.z / 4};
        shell::RotateVector(quarter, view);
        shell::Vector3 dir{aim.x + quarter.x - viewPos.x, aim.y + quarter.y - viewPos.y, aim.z + quarter.z - viewPos.z};
        if (dir.x != 0 || dir.y != 0 || dir.z != 0) {
            shell::Normalise(dir);
            // The view's y axis is kept, and x is taken at right angles to it and to the aim. An
            // aim along the y axis gives a zero cross product, which cannot be normalised, so the
            // view's orientation stands in that case.
            const shell::Vector3 yAxis{view.m21, view.m22, view.m23};
            shell::Vector3 xAxis;
            shell::CrossProduct(yAxis, dir, xAxis);
            if (xAxis.x != 0 || xAxis.y != 0 || xAxis.z != 0) {
                shell::Normalise(xAxis);
                m = {xAxis.x, xAxis.y, xAxis.z, yAxis.x, yAxis.y, yAxis.z, dir.x, dir.y, dir.z};
            }
        }
    }
    if (slot->ModelTurn[0] != 0 || slot->ModelTurn[1] != 0 || slot->ModelTurn[2] != 0) {
        shell::Matrix3 turn;
        // The turns are applied with their sign reversed and wrapped into one full turn: 10
        // becomes 4086 and -15 becomes 15.
        shell::CreateEulerMatrix({(-slot->ModelTurn[0] + 4096) & 4095, (-slot->ModelTurn[1] + 4096) & 4095,
                                  (-slot->ModelTurn[2] + 4096) & 4095},
                                 turn);
        shell::MatrixMultiply(m, turn, m);
    }
    shell::Vector3 placed = offset;
    shell::RotateVector(placed, view);
    // Kept in the view's axes, while PlacedPosition is in the world's. PlaceMuzzleFlash reads
    // both, so it has to run after this function to match the current frame.
    w.PlacedOffset = offset;
    w.PlacedPosition = {viewPos.x + placed.x, viewPos.y + placed.y, viewPos.z + placed.z};
    w.ModelBlock.ObWorld = w.PlacedPosition;
    w.ModelBlock.ObMatrix = m;
    // The model moves on once a frame here; the events its keyframes raise reach next frame's state work.
    if (world::HModelController* model = WeaponModel()) world::PROVEHMODEL(model, &w.ModelBlock);
    if (w.DeferredPrimary) {
        // Cleared before the routine runs, so the second placement in DrawPlayerWeaponModel does
        // not fire the same shot again.
        w.DeferredPrimary = 0;
        if (t->PrimaryFire != nullptr && t->PrimaryFire(slot) && (t->Flags & kWeaponPrimaryLight)) AttachFireLight(t, true);
    } else if (w.DeferredSecondary) {
        w.DeferredSecondary = 0;
        if ((t->Flags & kWeaponSecondaryLight) && t->SecondaryFire != nullptr && t->SecondaryFire(slot))
            AttachFireLight(t, false);
    }
}

void PlaceMuzzleFlash() {
    WeaponWideState& w = State().wide;
    if (w.MuzzleSection != nullptr && WeaponModel() != nullptr) {
        w.MuzzlePosition = w.MuzzleSection->WorldPosition;
        w.MuzzleOrientation = w.MuzzleSection->WorldOrientation;
        return;
    }
    shell::Vector3 viewPos;
    shell::Matrix3 view;
    if (!ViewFrame(viewPos, view)) return;
    shell::Vector3 o = w.PlacedOffset;
    shell::RotateVector(o, view);
    // Without a flash section the muzzle is taken 200 units beyond the model's placed offset,
    // along the view's forward axis.
    w.MuzzlePosition = {viewPos.x + o.x + MultiplyFixed(view.m31, 200), viewPos.y + o.y + MultiplyFixed(view.m32, 200),
                        viewPos.z + o.z + MultiplyFixed(view.m33, 200)};
    shell::Vector3 rel{w.MuzzlePosition.x - w.PlacedPosition.x, w.MuzzlePosition.y - w.PlacedPosition.y,
                       w.MuzzlePosition.z - w.PlacedPosition.z};
    // The way from model to muzzle is turned into the model's own axes, the form in which
    // GetPlayerWeaponFrame hands out MuzzleOffset.
    shell::Matrix3 toModel = w.ModelBlock.ObMatrix;
    shell::TransposeMatrix(toModel);
    shell::RotateVector(rel, toModel);
    w.MuzzleOffset = rel;
    // A new scale at each call makes the flash flicker: taking off 0 to 0x3FFF leaves 0x8001 to
    // 0xC000. The forward row has a scale of its own, doubled for the tracking gun, so that flash
    // is longer but no wider.
    const int32_t s = 0xC000 - (shell::FastRandom() & 0x3FFF);
    const PlayerWeaponSlot* slot = CurrentWeaponSlot(&GetPlayerStatus());
    const int32_t s3 = (slot != nullptr && slot->WeaponId == kWeaponTrackingGun) ? 2 * s : s;
    shell::Matrix3 m = view;
    m.m11 = MultiplyFixed(m.m11, s); m.m12 = MultiplyFixed(m.m12, s); m.m13 = MultiplyFixed(m.m13, s);
    m.m21 = MultiplyFixed(m.m21, s); m.m22 = MultiplyFixed(m.m22, s); m.m23 = MultiplyFixed(m.m23, s);
    m.m31 = MultiplyFixed(m.m31, s3); m.m32 = MultiplyFixed(m.m32, s3); m.m33 = MultiplyFixed(m.m33, s3);
    shell::Matrix3 roll;
    // One of six rolls, a sixth of a turn apart: 683 is 4096 / 6 rounded up, so they run from 0 to
    // 3415.
    shell::CreateEulerMatrix({0, 0, (shell::FastRandom() % 6) * 683}, roll);
    shell::MatrixMultiply(m, roll, w.MuzzleOrientation);
}

world::DisplayBlock* PlayerWeaponModelBlock() {
    WeaponWideState& w = State().wide;
    if (PlayerStrategyBlock() == nullptr) return nullptr;
    const PlayerWeaponSlot* slot = CurrentWeaponSlot(&GetPlayerStatus());
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr || t->ModelShapeName == nullptr) return nullptr;
    // A shape that was not found leaves a null header, but the block still counts when a hierarchy
    // model was built.
    if (w.ModelBlock.ObShapeHeader == nullptr && !w.ModelBuilt) return nullptr;
    return &w.ModelBlock;
}

void DrawPlayerWeaponModel() {
    // Placed again here so that the model follows the view it is about to be drawn in.
    PlaceWeaponModel();
    world::DisplayBlock* block = PlayerWeaponModelBlock();
    const render::VDB* vdb = render::ActiveVDB();
    if (block == nullptr || vdb == nullptr) return;
    shell::Vector3 v;
    shell::MakeVectorDifference(block->ObWorld, vdb->CameraPosition, v);
    // The view matrix is used as it stands, from world to view, unlike the transposed copy that
    // ViewFrame gives.
    shell::RotateVector(v, vdb->ViewMatrix);
    block->ObViewPosition = v;
    render::DrawDisplayBlockInCurrentView(block);
}

int32_t StateDuration(const PlayerWeaponSlot* slot, int32_t state) {
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr || state < 0 || state >= kNumWeaponStates) return kFixedOne;
    const int32_t rate = t->StateRate[state];
    // The reverse of the countdown in UpdatePlayerWeapon: a rate of twice kFixedOne gives half of
    // kFixedOne. Rates of 0 and kStateRateHook have no fixed length and answer kFixedOne, which
    // also avoids a division by 0.
    return (rate > 0 && rate != kStateRateHook) ? shell::DivideFixed(kFixedOne, rate) : kFixedOne;
}

void SetAllStateFunctions(WeaponTemplate& row, WeaponStateFunction function) {
    for (WeaponStateFunction& f : row.StateFunction) f = function;
}

// The routines run in turn on the same row, so where two of them write one entry the later stands.
// The shotgun's come after the marine ones, and the staff's after the Zharkrin ones.
void AttachWeaponFamilyRoutines(int32_t weaponId, WeaponTemplate& row) {
    AttachMarineWeaponRoutines(weaponId, row);
    if (weaponId == kWeaponShotgun) AttachShotgunRoutines(row);
    AttachZharkrinWeaponRoutines(weaponId, row);
    if (weaponId == kWeaponStaff) AttachStaffRoutines(row);
    AttachVraskAttackRoutines(weaponId, row);
}

}  // namespace kov::player
