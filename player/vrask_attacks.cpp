/*
 * Carries out the close-range attacks of a Vrask player: claw swings, head bites, the charged tail
 * and the jaws. AttachVraskAttackRoutines puts a routine into the weapon's state table, and that
 * routine sets up model, animation and damage on the first frame of its state, then acts when the
 * animation raises events. Choices made on entry, such as the victim and the working damage
 * profile, are kept in the shared weapon-wide state for later frames and for the recovery state.
 * Victims come from the list of on-screen blocks, measured in view space, with the player's line
 * of fire as a fallback for swings and tail. Bites on heads, and parts torn off humans, feed the
 * player's health up to a limit.
 */
#include "player/vrask_attacks.h"

#include <algorithm>
#include <cstdlib>

#include "frontend/statistics_counters.h"
#include "npc/ai_support.h"
#include "net/net_ghosts.h"
#include "net/net_game_settings.h"
#include "npc/marine_data.h"
#include "objects/corpses.h"
#include "objects/particles.h"
#include "player/hit_location.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"
#include "world/game_options.h"
#include "world/line_of_sight.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using shell::DivideFixed;
using shell::kFixedOne;
using shell::MultiplyFixed;

constexpr int32_t kVraskSequence = 20;
constexpr int32_t kClawAmmo = 19;
constexpr int32_t kTailAmmo = 20;
constexpr int32_t kBiteAmmo = 30;
constexpr int32_t kBonusBiteAmmo = 58;
constexpr int32_t kClawRange = 4000;
constexpr int32_t kTailRange = 4000;
constexpr int32_t kSoundBite = 94;
// The data row whose health and armour limit what feeding can give.
constexpr int32_t kVraskCapsRow = 24;

WeaponWideState& W() {
    return WeaponWide();
}

// The view-space position of a world point; false without a view.
bool ToView(const shell::Vector3& p, shell::Vector3& out) {
    const render::VDB* vdb = render::ActiveVDB();
    if (vdb == nullptr) return false;
    // The camera position is taken off before rotating, as the view matrix turns directions about
    // the camera. In the result z is depth, positive ahead, which is why callers reject z <= 0.
    shell::MakeVectorDifference(p, vdb->CameraPosition, out);
    shell::RotateVector(out, vdb->ViewMatrix);
    return true;
}

shell::Vector3 ViewPosition() {
    const render::VDB* vdb = render::ActiveVDB();
    return vdb != nullptr ? vdb->CameraPosition : shell::Vector3{};
}

// The creatures of which one swing strikes only the first.
bool IsSingleStrikeKind(int32_t kind) {
    return kind == 1 || kind == 4 || kind == 7 || kind == 9 || kind == 10 || kind == 19;
}

// Doubles the damage when the line from player to victim runs along the victim's own positive z
// axis, which means the player stands behind. A victim facing world z with the player 1000 units
// behind it gives local.z = 1000, so 65536 becomes 131072. With no player or dynamics block to
// measure from, world z stands in for that line.
int32_t FromBehindMultiplier(world::StrategyBlock* sb, int32_t m) {
    shell::Vector3 d;
    shell::Vector3 local;
    if (const world::StrategyBlock* player = PlayerStrategyBlock(); player != nullptr && player->DynPtr && sb->DynPtr) {
        shell::MakeVectorDifference(sb->DynPtr->Position, player->DynPtr->Position, d);
    } else {
        d = {0, 0, kFixedOne};
    }
    WorldVectorToObjectSpace(sb, d, local);
    return local.z > 0 ? 2 * m : m;
}

// Adds an impulse along the third row of the player's matrix, weaker for heavier objects: Amount2
// of 20 against a mass of 100 gives 20 * 5000 / 100 = 1000. Blocks with a mass of zero or less are
// not pushed, which also keeps the division valid.
void PushBlock(world::StrategyBlock* sb, const DamageProfile* p) {
    if (sb->DynPtr == nullptr || sb->DynPtr->Mass <= 0) return;
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    const shell::Matrix3 m = player != nullptr ? player->ObMatrix : shell::Matrix3{};
    const int32_t amount = static_cast<int32_t>(static_cast<int64_t>(p->Amount2) * 5000 / sb->DynPtr->Mass);
    sb->DynPtr->LinImpulse.x += MultiplyFixed(m.m31, amount);
    sb->DynPtr->LinImpulse.y += MultiplyFixed(m.m32, amount);
    sb->DynPtr->LinImpulse.z += MultiplyFixed(m.m33, amount);
}

// Applies one hit, with its direction turned into the victim's own space. The block must have a
// strategy block, which callers check. A chest hit goes straight to the section named "chest"; a
// model without one is treated like any other and takes the hit by location.
void StrikeBlock(world::DisplayBlock* block, const DamageProfile* p, int32_t multiplier, bool chest) {
    world::StrategyBlock* sb = block->SBptr;
    shell::Vector3 d;
    shell::Vector3 local;
    shell::MakeVectorDifference(block->ObWorld, ViewPosition(), d);
    WorldVectorToObjectSpace(sb, d, local);
    const int32_t m = FromBehindMultiplier(sb, multiplier);
    if (chest && block->ObHModel != nullptr) {
        auto* model = static_cast<world::HModelController*>(block->ObHModel);
        if (world::HModelSection* s = world::GetSectionByName(model->RootSection, "chest")) {
            CauseDamageToHModel(model, sb, p, m, s, &local, nullptr, 0);
            return;
        }
    }
    if (block->ObHModel != nullptr) {
        // A Vrask that tears a part off a living human, or off a human's body, feeds on it.
        const int32_t kind = sb->Kind;
        const bool human = (kind == 9 && !npc::IsMarineAndroid(sb)) ||
                           (kind == 57 && !objects::CarriesSyntheticMark(sb));
        const bool vrask = world::GameState().Species == world::kSpeciesVrask;
        // The damage call comes first in the condition so that it runs for any striker and victim;
        // the tests after it decide only about feeding. A non-null result stands for a part torn
        // off.
        if (CauseDamageToHitLocation(sb, p, m, nullptr, &local) != nullptr && vrask && human) GainHealthFromBite();
    } else {
        CauseDamageToObject(sb, p, m, &local);
    }
}

// Shared body of both area attacks: filters the on-screen blocks, then pushes and strikes those
// the given test accepts. The return value counts blocks pushed, so it can exceed the number
// damaged.
template <typename Qualifies>
int32_t MeleeStrike(const DamageProfile* p, int32_t multiplier, int32_t range, Qualifies qualifies) {
    if (p == nullptr) return 0;
    const auto blocks = render::OnScreenBlockList();
    int32_t count = 0;
    bool creatureStruck = false;
    const bool chestStrike = (p->DamageFlags & 0x200) != 0;
    // The index is unsigned, so it is tested before being decremented and the walk ends after
    // entry 0. Distances are not compared: the creature struck is the first to qualify from the
    // end of the list, not necessarily the nearest.
    for (size_t i = blocks.size(); i-- > 0;) {
        world::DisplayBlock* block = blocks[i];
        if (block == nullptr || block->SBptr == nullptr || block->SBptr->DynPtr == nullptr) continue;
        if (block->SBptr->Flags & world::kSBDestroyThisFrame) continue;
        shell::Vector3 aim;
        GetTargetingPointOfDisplayBlock(block, aim);
        shell::Vector3 v;
        if (!ToView(aim, v) || v.z <= 0) continue;
        if (!qualifies(block, v, range)) continue;
        world::StrategyBlock* sb = block->SBptr;
        PushBlock(sb, p);
        ++count;
        if (IsSingleStrikeKind(sb->Kind)) {
            // A second creature of a single-strike kind has already been pushed and counted by
            // now; it is spared only the damage. Blocks of other kinds are struck without this
            // limit.
            if (creatureStruck) continue;
            creatureStruck = true;
        }
        StrikeBlock(block, p, multiplier, chestStrike && sb->Kind == 4);
    }
    // When no block qualified, whatever lies on the line of fire within range is struck instead,
    // so a swing aimed straight at an object still lands though its targeting point failed the
    // test.
    if (count == 0) {
        const LineOfFire& lof = PlayerLineOfFire();
        if (lof.Hit && lof.Object != nullptr && lof.Object->SBptr != nullptr && lof.Distance < range &&
            lof.Object->SBptr->DynPtr != nullptr) {
            PushBlock(lof.Object->SBptr, p);
            StrikeBlock(lof.Object, p, multiplier, false);
            return 1;
        }
    }
    return count;
}

int32_t DifficultyPlayerRow() {
    static constexpr int32_t kRows[4] = {12, 15, 18, 21};
    // Difficulties outside 0 to 3 use the nearest end of the table; 5, for instance, reads row 21.
    return kRows[std::clamp(world::GameState().Difficulty, 0, 3)];
}

// Amounts are 16.16 while the data row holds whole units, hence the shift. With a health limit of
// 100, a player at 80 who gains 50 ends at 100. The status copies are updated in the same step so
// that they match the new values.
void Feed(int32_t armour, int32_t health) {
    world::StrategyBlock* player = PlayerStrategyBlock();
    const world::NPCData* caps = world::FindNPCData(kVraskCapsRow);
    if (player == nullptr || caps == nullptr) return;
    player->Armour = std::min(player->Armour + armour, caps->Armour << 16);
    player->Health = std::min(player->Health + health, caps->Health << 16);
    PlayerStatus& status = GetPlayerStatus();
    status.LastHealth = player->Health;
    status.LastArmour = player->Armour;
}

// Gives null for a missing model, a model without a head and a head already removed. Both the
// choice of a bite victim and the later reach test rest on this, so a headless body cannot be
// bitten.
world::HModelSection* HeadOf(world::DisplayBlock* block) {
    auto* model = block != nullptr ? static_cast<world::HModelController*>(block->ObHModel) : nullptr;
    if (model == nullptr || model->RootSection == nullptr) return nullptr;
    world::HModelSection* head = world::GetSectionByName(model->RootSection, "head");
    if (head == nullptr || (head->SectionFlags & world::kSectionRemoved)) return nullptr;
    return head;
}

constexpr int32_t kGhostKind = static_cast<int32_t>(world::BehaviourKind::NetGhost);

// A ghost of a remote player (marine or Zharkrin), or of such a player's body.
bool IsPlayerGhost(const net::NetGhostData& g) {
    return g.ghostKind == net::kGhostTypeMarine || g.ghostKind == net::kGhostTypeZharkrin;
}
bool IsPlayerCorpseGhost(const net::NetGhostData& g) {
    return g.ghostKind == net::kGhostTypeCorpse && (g.subtype == 1 || g.subtype == 2);
}

bool BiteQualifies(world::DisplayBlock* block) {
    const world::StrategyBlock* sb = block->SBptr;
    if (sb == nullptr || HeadOf(block) == nullptr) return false;
    // Kinds 9 and 10 can be bitten only while alive. Kind 7 must first be worn down to the health
    // given by Amount3 of profile 45; if that were 30, the limit would be 30 << 16 = 1966080.
    // Ghosts of players must not be invulnerable, a test that ghosts of their bodies skip.
    if (sb->Kind == 9 || sb->Kind == 10) return !npc::IsTargetDead(sb);
    if (sb->Kind == 7) return sb->Health <= (AmmoProfile(45).Amount3 << 16);
    if (sb->Kind == kGhostKind) {
        const net::NetGhostData* g = net::GetNetGhostData(sb);
        if (g == nullptr) return false;
        return (IsPlayerGhost(*g) && !(g->flags & net::kGhostInvulnerable)) || IsPlayerCorpseGhost(*g);
    }
    return false;
}

// Tests a box along the view axis, not a cone, so the sideways allowance is the same at any depth.
// With radius 200 and reach 3000, a head at (150, -100, 2500) passes and one at (250, 0, 500) does
// not.
bool HeadNearAxis(world::DisplayBlock* block, int32_t radius, int32_t reach) {
    world::HModelSection* head = HeadOf(block);
    if (head == nullptr) return false;
    shell::Vector3 v;
    if (!ToView(head->WorldPosition, v) || v.z <= 0 || v.z > reach) return false;
    return std::abs(v.x) < radius && std::abs(v.y) < radius;
}

// ---- Claws ----

bool StandingContact() {
    const world::StrategyBlock* player = PlayerStrategyBlock();
    return player != nullptr && player->DynPtr != nullptr && (player->DynPtr->DynFlags & world::kDynOnSurface);
}

int32_t PlayerSpeed() {
    const world::StrategyBlock* player = PlayerStrategyBlock();
    return (player != nullptr && player->DynPtr != nullptr) ? shell::Magnitude(player->DynPtr->LinVelocity) : 0;
}

void PutVraskModel(int32_t which) {
    WeaponWideState& w = W();
    static constexpr const char* kNames[3] = {"claws", "tail", "eat"};
    static constexpr int32_t kSubtypes[3] = {0, 6, 13};
    // The model is built again only when another one is in place or none exists, so routines can
    // ask for theirs on each entry. The argument indexes both tables and must be 0 to 2.
    if (w.VraskModel == which && WeaponModel() != nullptr) return;
    SetupWeaponHierarchy("vrask_HUD", kNames[which], kVraskSequence, kSubtypes[which]);
    w.VraskModel = which;
}

// Counts the blows the animation lands this frame: event bits 1 and 2 are worth one each, so both
// together give 2.
int32_t StrikeEvents() {
    const int32_t e = ModelEvents();
    return ((e & 1) ? 1 : 0) + ((e & 2) ? 1 : 0);
}

void ClawStrikes() {
    const int32_t b = StrikeEvents();
    if (b == 0) return;
    SetWeaponMeleeHitCount(WeaponMeleeHitCount() + b);
    // Two blows in one frame become a single sweep at double damage, not two sweeps. The hit count
    // above rises by the number of blows whether or not anything was in range.
    MeleeAttackAround(&W().Working, b * kFixedOne, kClawRange);
    sound::PlayVraskPlayerVoice1();
}

void KeepClawSingleShot() {
    SetVraskAttackSingleShot(kWeaponClaws, StandingContact());
}

bool Entered(const PlayerWeaponSlot* slot) {
    return WeaponStateEntered(slot);
}

// On entry a bite is preferred to a swing: if a head is in position, its owner is remembered and
// no claw animation is started. Otherwise speed, crouching and ground contact choose the swing.
// Later frames either land claw blows on animation events or wait for the moment of the bite.
void ClawsStrike(PlayerStatus* status, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    if (Entered(slot)) {
        w.BiteUnderWay = 0;
        w.BiteDone = 0;
        if (world::DisplayBlock* victim = FindBiteTarget()) {
            // The victim is kept as a handle, not a pointer, because it may be gone by the time
            // the bite lands on a later frame.
            world::SetSBHandle(&w.BiteTarget, victim->SBptr);
            w.BiteUnderWay = 1;
            SetClawSwingTime(21845);
        } else {
            PutVraskModel(kVraskModelClaws);
            // A fresh copy for each swing, so the bonus added for a fast leap does not pile up
            // from one swing to the next.
            w.Working = AmmoProfile(kClawAmmo);
            const int32_t speed = PlayerSpeed();
            const bool ground = StandingContact();
            const bool rnd = (shell::FastRandom() & 1) != 0;
            if (speed < 5000 && !status->Crouched && ground) {
                SetClawSwingTime(21845);
                PlayModelSequence(kVraskSequence, rnd ? 4 : 5, 21845, false);
                SetVraskAttackSingleShot(kWeaponClaws, true);
            } else if (!ground && speed > 22001) {
                SetClawSwingTime(21845);
                w.Working.Amount1 = static_cast<int16_t>(std::min(32767, w.Working.Amount1 + 10));
                w.Working.Amount2 = static_cast<int16_t>(std::min(32767, w.Working.Amount2 + 10));
                PlayModelSequence(kVraskSequence, rnd ? 9 : 10, 21845, false);
            } else {
                // Swings on the move alternate between two pairs of sequences, 0 or 2 and then 3
                // or 1, with SideFlag picking the pair and chance the member. ClawsRaise puts the
                // flag back to the first pair.
                const int32_t sub = w.SideFlag == 0 ? (rnd ? 0 : 2) : (rnd ? 3 : 1);
                w.SideFlag ^= 1;
                PlayModelSequence(kVraskSequence, sub, kFixedOne / 6, false);
                // Times are fractions of 65536: 13107 is a fifth, 21845 a third. Upright swings
                // are the quickest; crouched ones take a quarter on the ground and a third in the
                // air.
                SetClawSwingTime(status->Crouched ? (ground ? kFixedOne / 4 : 21845) : 13107);
            }
            if (world::HModelController* m = WeaponModel()) m->ControllerFlags |= world::kHModelPlaying;
        }
    }
    if (!w.BiteUnderWay) {
        ClawStrikes();
        return;
    }
    // The bite waits until StateTimer is below one half and is tried once. BiteDone is set before
    // the reach test, so a victim who has slipped away is not tried again in this state.
    if (slot->StateTimer >= kFixedOne / 2 || w.BiteDone) return;
    w.BiteDone = 1;
    world::HModelSection* head = IsBiteTargetInReach();
    world::StrategyBlock* victim = world::GetSBFromHandle(&w.BiteTarget);
    if (head == nullptr || victim == nullptr) return;
    const DamageProfile p = AmmoProfile(world::BonusMode() == 4 ? kBonusBiteAmmo : kBiteAmmo);
    // The reach test returned a head, which proves that the display block and its model exist.
    auto* model = static_cast<world::HModelController*>(victim->DisplayPtr->ObHModel);
    // Read before the damage is dealt, so that the reward depends on what the victim was when
    // bitten.
    const int32_t kind = victim->Kind;
    CauseDamageToHModel(model, victim, &p, kFixedOne, head, nullptr, nullptr, 0);
    GainFromHeadBite(victim, kind);
    // The voice handle is about to be reused, so the sound it still refers to is stopped first.
    sound::Sound_StopHandle(&status->VoiceHandle);
    shell::Vector3 at = ViewPosition();
    sound::Sound_Play(kSoundBite, "de", &at, &status->VoiceHandle);
    SetWeaponMeleeHitCount(WeaponMeleeHitCount() + 1);
}

void ClawsIdle(PlayerStatus*, PlayerWeaponSlot* slot) {
    Entered(slot);
    KeepClawSingleShot();
    // Returns the tail to its middle position, as 0x7FFF is halfway through the range 0 to 0xFFFF,
    // so that it does not stay bent towards an old target.
    if (W().VraskModel == kVraskModelTail) AimTailAtTarget(0x7FFF, 0x7FFF);
}

void ClawsRecovery(PlayerStatus*, PlayerWeaponSlot* slot) {
    Entered(slot);
    KeepClawSingleShot();
    // The swing's animation can raise events after the firing state has ended; without this call
    // those blows would be lost. They use the working profile set up by ClawsStrike.
    ClawStrikes();
}

void ClawsRaise(PlayerStatus*, PlayerWeaponSlot* slot) {
    if (Entered(slot)) {
        PutVraskModel(kVraskModelClaws);
        PlayModelSequence(kVraskSequence, 0, 21845, false);
        // The starting pose is set, then playing and looping are switched off, so the claws hold
        // still until ClawsStrike sets the playing flag again.
        if (world::HModelController* m = WeaponModel())
            m->ControllerFlags &= ~(world::kHModelPlaying | world::kHModelLooped);
        W().SideFlag = 0;
    }
}

// ---- Tail ----

void EnsureAimDeltas() {
    // The two delta sequences bend the tail sideways and up or down. Each is added only if the
    // model lacks it, so repeated charges do not stack copies.
    world::HModelController* m = WeaponModel();
    if (m == nullptr) return;
    if (world::FindDeltaSequence(m, "XDelta") == nullptr) world::AddDeltaSequence(m, "XDelta", kVraskSequence, 11, 0);
    if (world::FindDeltaSequence(m, "YDelta") == nullptr) world::AddDeltaSequence(m, "YDelta", kVraskSequence, 12, 0);
}

// Builds up the tail's damage for as long as the wind-up animation runs. Everything in the working
// profile but Amount3 is zeroed, and Amount3 starts at 30, so the strike's strength comes from
// charging alone. TailStrike later deals this same profile.
void TailCharge(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    if (Entered(slot)) {
        PutVraskModel(kVraskModelTail);
        EnsureAimDeltas();
        AimTailAtTarget(0x7FFF, 0x7FFF);
        PlayModelSequence(kVraskSequence, 6, kFixedOne, false);
        world::ClearSBHandle(&w.TailTarget);
        w.StrikeChargeTimer = 0;
        w.TailRemainder = 0;
        w.Working = AmmoProfile(kTailAmmo);
        w.Working.Amount1 = w.Working.Amount2 = w.Working.Amount3 = 0;
        w.Working.Amount4 = w.Working.Amount5 = w.Working.Amount6 = 0;
        w.Working.DamageFlags &= ~0x300u;
        w.Working.Amount3 = 30;
    }
    world::HModelController* m = WeaponModel();
    // A missing model and one still tweening both count as charging, so the hold sequence begins
    // only when the wind-up has really ended.
    const bool charging = m == nullptr || (m->ControllerFlags & world::kHModelTweening) || !world::HModelAnimationComplete(m);
    if (charging && w.StrikeChargeTimer != -1) {
        w.StrikeChargeTimer += shell::FrameTime();
        w.TailRemainder += shell::FrameTime();
        // One point is gained per 1000 units of frame time and the rest is carried over, so short
        // frames lose nothing. Frames of 1092 give 1 point and carry 92; the eleventh then has
        // 2012 to spend and gives 2.
        const int32_t steps = w.TailRemainder / 1000;
        w.TailRemainder %= 1000;
        // The amount is 16 bits: a long charge stops growing rather than wrapping negative.
        w.Working.Amount3 = static_cast<int16_t>(std::min<int32_t>(32767, w.Working.Amount3 + steps));
    } else if (!charging && w.StrikeChargeTimer != -1) {
        PlayModelSequence(kVraskSequence, 7, kFixedOne, true);
        // The value -1 marks a full charge. Both branches test for it, so growth stops and the
        // looping hold sequence is started once instead of on each frame.
        w.StrikeChargeTimer = -1;
    }
}

// Picks its victim on entry, steers the tail towards it on each frame and deals the charged damage
// when the animation raises an event. The sound and the hit count follow even when there is no
// victim.
void TailStrike(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    if (Entered(slot)) {
        PlayModelSequence(kVraskSequence, 8, kFixedOne / 6, false);
        if (world::DisplayBlock* target = FindTailTarget()) {
            world::SetSBHandle(&w.TailTarget, target->SBptr);
        } else {
            AimTailAtTarget(0x7FFF, 0x7FFF);
        }
    }
    world::StrategyBlock* target = world::GetSBFromHandle(&w.TailTarget);
    // A victim that has lost its display block can be neither aimed at nor struck, so it is
    // forgotten for the rest of the strike.
    if (target != nullptr && target->DisplayPtr == nullptr) {
        world::ClearSBHandle(&w.TailTarget);
        target = nullptr;
    }
    if (target != nullptr) {
        shell::Vector3 v;
        const render::VDB* vdb = render::ActiveVDB();
        if (ToView(target->DisplayPtr->ObWorld, v) && vdb != nullptr) {
            // A depth of zero would divide by zero in the projection below, so it is taken as 1.
            const int32_t z = v.z == 0 ? 1 : v.z;
            int32_t px = static_cast<int32_t>(static_cast<int64_t>(v.x) * vdb->ProjectionScaleX / z);
            const int32_t py = static_cast<int32_t>(static_cast<int64_t>(v.y) * vdb->ProjectionScaleY / z);
            if (world::BonusMode() == 6) px = -px;
            // Turns the projected offset into a position around the centre 0x7FFF. An offset of 50
            // across gives 32767 - 6000 = 26767, and 50 down gives 32767 + 11000 = 43767; 300
            // across would go negative and is held at 0.
            AimTailAtTarget(std::clamp(0x7FFF - 120 * px, 0, 0xFFFF), std::clamp(0x7FFF + 220 * py, 0, 0xFFFF));
        }
    }
    if (ModelEvents() != 0) {
        if (target != nullptr && target->DisplayPtr != nullptr) StrikeBlock(target->DisplayPtr, &w.Working, kFixedOne, false);
        sound::PlayVraskPlayerVoice0();
        // The lunge plays at a sixth of a unit; once it has landed, the sequence is rescaled to a
        // full unit, so the tail draws back more slowly than it struck.
        if (world::HModelController* m = WeaponModel()) world::ScaleHModelSequenceTime(m, kFixedOne);
        SetWeaponMeleeHitCount(WeaponMeleeHitCount() + 1);
    }
}

// ---- Jaws ----

void JawsBite(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    if (Entered(slot)) {
        PutVraskModel(kVraskModelJaws);
        w.Working = AmmoProfile(kClawAmmo);
        // The bite animation starts only for a player who is slow and on the ground. Its length of
        // 21845, a third, matches the state rate of 3. Otherwise the jaws model is put in place
        // without a new sequence.
        if (PlayerSpeed() < 5000 && StandingContact()) {
            SetVraskAttackSingleShot(kWeaponEatAttack, true);
            SetVraskAttackStateRate(kWeaponEatAttack, 3 * kFixedOne);
            PlayModelSequence(kVraskSequence, 13, 21845, false);
        }
    }
    if (StrikeEvents() != 0) {
        SprayBloodFromCorpsesAhead();
        sound::PlayVraskPlayerVoice1();
    }
}

}  // namespace

int32_t MeleeAttackAround(const DamageProfile* p, int32_t multiplier, int32_t range) {
    // No angle test is needed here: MeleeStrike has already dropped blocks behind the camera, so
    // this takes the whole half-space ahead within range. Sight is traced from the victim's
    // targeting point back to the player.
    return MeleeStrike(p, multiplier, range, [](world::DisplayBlock* block, const shell::Vector3& v, int32_t r) {
        if (shell::ApproximateMagnitude(v) >= r) return false;
        shell::Vector3 aim;
        GetTargetingPointOfDisplayBlock(block, aim);
        return world::IsPlayerVisibleFromPointIgnoring(block, aim);
    });
}

int32_t MeleeAttackInCone(const DamageProfile* p, int32_t multiplier, int32_t range) {
    return MeleeStrike(p, multiplier, range, [](world::DisplayBlock* block, const shell::Vector3& v, int32_t r) {
        // Accepts 45 degrees to either side and up or down, since the offset must be smaller than
        // the depth.
        if (std::abs(v.x) >= v.z || std::abs(v.y) >= v.z) return false;
        int32_t d = shell::ApproximateMagnitude(v);
        // Objects without a hierarchical model are measured from nearer their surface. With a
        // radius of 1000 and a range of 4000, one whose centre is 4300 away counts as 3800 and is
        // hit.
        if (block->ObHModel == nullptr) d -= block->ObRadius / 2;
        if (d >= r) return false;
        return world::IsObjectVisibleFromPointIgnoring(block, world::PlayerDisplayBlock(), ViewPosition());
    });
}

void SetClawSwingTime(int32_t time) {
    const int32_t t = MultiplyFixed(time, kFixedOne);
    // The state machine wants a rate, the inverse of a time: 21845 gives 196611, about 3 in 16.16.
    // A time of zero or less gives rate 0 and avoids the division.
    SetVraskAttackStateRate(kWeaponClaws, t > 0 ? DivideFixed(kFixedOne, t) : 0);
}

// Chooses the nearest eligible block in sight. A ghost is judged by the kind it stands for,
// against a list of its own, because the kinds differ from those of local blocks. If the search
// finds nothing, an eligible object on the line of fire within range is taken.
world::DisplayBlock* FindTailTarget() {
    static constexpr int32_t kKinds[] = {7, 8, 9, 10, 19, 34, 39, 54, 58, 60, 62, 72};
    static constexpr int32_t kGhostedKinds[] = {1, 2, 7, 8, 9, 10, 19, 34, 39, 58, 60, 62, 72};
    auto eligible = [](const world::StrategyBlock* sb) {
        if (sb == nullptr) return false;
        if (sb->Kind == kGhostKind) {
            const int32_t ghosted = net::GhostedKind(sb);
            if (ghosted == net::kGhostTypeVrask) {
                // Another Vrask player only where Vrasks fight one another.
                const int32_t type = net::GetNetGameSettings().gameType;
                return type == 0 || type == 3 || type == 5;
            }
            return std::find(std::begin(kGhostedKinds), std::end(kGhostedKinds), ghosted) != std::end(kGhostedKinds);
        }
        return std::find(std::begin(kKinds), std::end(kKinds), sb->Kind) != std::end(kKinds);
    };
    world::DisplayBlock* best = nullptr;
    // Starting at the tail's range makes the one comparison below serve both as range limit and as
    // search for the nearest.
    int32_t bestDistance = kTailRange;
    for (world::DisplayBlock* block : render::OnScreenBlockList()) {
        if (block == nullptr || !eligible(block->SBptr)) continue;
        shell::Vector3 v;
        if (!ToView(block->ObWorld, v) || v.z <= 0) continue;
        // Wider than the claw cone: the offset may be nearly twice the depth, about 63 degrees. A
        // block at x 3000 and z 1600 passes, as 1500 is below 1600.
        if (std::abs(v.x) / 2 >= v.z || std::abs(v.y) / 2 >= v.z) continue;
        const int32_t d = shell::ApproximateMagnitude(v);
        if (d >= bestDistance) continue;
        // Traced last, and only for a block nearer than the best so far.
        if (!world::IsObjectVisibleFromPointIgnoring(block, world::PlayerDisplayBlock(), ViewPosition())) continue;
        best = block;
        bestDistance = d;
    }
    if (best != nullptr) return best;
    const LineOfFire& lof = PlayerLineOfFire();
    if (lof.Hit && lof.Object != nullptr && lof.Distance < kTailRange && eligible(lof.Object->SBptr)) return lof.Object;
    return nullptr;
}

// Takes the first block from the end of the list whose head is biteable, close to the view axis
// and in sight; nearness does not decide. Bonus mode 2 widens the box from 200 by 3000 to 1500 by
// 100000.
world::DisplayBlock* FindBiteTarget() {
    const bool bonus = world::BonusMode() == 2;
    const auto blocks = render::OnScreenBlockList();
    for (size_t i = blocks.size(); i-- > 0;) {
        world::DisplayBlock* block = blocks[i];
        if (block == nullptr || block->SBptr == nullptr || block->SBptr->DynPtr == nullptr) continue;
        if (!BiteQualifies(block)) continue;
        if (!HeadNearAxis(block, bonus ? 1500 : 200, bonus ? 100000 : 3000)) continue;
        if (!world::IsObjectVisibleFromPointIgnoring(block, world::PlayerDisplayBlock(), ViewPosition())) continue;
        return block;
    }
    return nullptr;
}

world::HModelSection* IsBiteTargetInReach() {
    WeaponWideState& w = W();
    world::StrategyBlock* sb = world::GetSBFromHandle(&w.BiteTarget);
    if (sb == nullptr || sb->DisplayPtr == nullptr) return nullptr;
    const bool bonus = world::BonusMode() == 2;
    world::DisplayBlock* block = sb->DisplayPtr;
    const auto blocks = render::OnScreenBlockList();
    if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) return nullptr;
    // The limits are twice those of FindBiteTarget, 400 and 6000 in the normal case, so a victim
    // who moved a little since being chosen is still caught. It must also still be on screen and
    // have its head.
    if (!HeadNearAxis(block, bonus ? 3000 : 400, 2 * (bonus ? 100000 : 3000))) return nullptr;
    return HeadOf(block);
}

void AimTailAtTarget(int32_t xDelta, int32_t yDelta) {
    world::HModelController* m = WeaponModel();
    if (m == nullptr) return;
    // The timer of a delta sequence serves here as a position from 0 to 0xFFFF, not as elapsed
    // time. A model without the sequences is left as it is.
    if (world::DeltaSequence* x = world::FindDeltaSequence(m, "XDelta")) x->Timer = std::clamp(xDelta, 0, 0xFFFF);
    if (world::DeltaSequence* y = world::FindDeltaSequence(m, "YDelta")) y->Timer = std::clamp(yDelta, 0, 0xFFFF);
}

int32_t SprayBloodFromCorpsesAhead() {
    int32_t found = 0;
    for (world::DisplayBlock* block : render::OnScreenBlockList()) {
        if (block == nullptr || block->SBptr == nullptr || block->SBptr->DynPtr == nullptr) continue;
        shell::Vector3 v;
        if (!ToView(block->ObWorld, v) || v.z <= 0 || std::abs(v.x) >= v.z || std::abs(v.y) >= v.z) continue;
        if (shell::ApproximateMagnitude(v) >= 1500) continue;
        // Counts each moving block ahead within 1500, dead or not; blood comes only from dead ones
        // of kinds 7, 9 and 10.
        ++found;
        const world::StrategyBlock* sb = block->SBptr;
        if ((sb->Kind == 7 || sb->Kind == 9 || sb->Kind == 10) && npc::IsTargetDead(sb)) {
            // The spray scatters evenly sideways, from -1024 to 1023 on x and z, while y runs from
            // -511 to 0 and so goes to one side only.
            const shell::Vector3 velocity{(shell::FastRandom() & 2047) - 1024, -(shell::FastRandom() & 511),
                                          (shell::FastRandom() & 2047) - 1024};
            objects::MakeParticle(sb->DynPtr->Position, velocity, GetBloodTypeOfObject(sb));
        }
    }
    return found;
}

// Feeding gives less as difficulty rises: 5, 2, 1 and then 0 units of health. The total is held to
// the limit from the Vrask data row, and armour is untouched.
void GainHealthFromBite() {
    static constexpr int32_t kGain[4] = {5 * kFixedOne, 2 * kFixedOne, kFixedOne, 0};
    world::StrategyBlock* player = PlayerStrategyBlock();
    const world::NPCData* caps = world::FindNPCData(kVraskCapsRow);
    if (player == nullptr || caps == nullptr) return;
    player->Health = std::min(player->Health + kGain[std::clamp(world::GameState().Difficulty, 0, 3)], caps->Health << 16);
    GetPlayerStatus().LastHealth = player->Health;
}

// The reward depends on the kind passed in, which the caller read before dealing the damage.
// Living victims give 30 armour and 50 health, and a body gives 20 health. A remote player gives
// as much as a whole player of the current difficulty has, and a kind with no case here gives
// nothing.
void GainFromHeadBite(world::StrategyBlock* victim, int32_t kind) {
    if (kind == 7 || kind == 9 || kind == 10) {
        Feed(30 * kFixedOne, 50 * kFixedOne);
        return;
    }
    if (kind == static_cast<int32_t>(world::BehaviourKind::Corpse)) {
        Feed(0, 20 * kFixedOne);
        return;
    }
    const net::NetGhostData* g = kind == kGhostKind ? net::GetNetGhostData(victim) : nullptr;
    const world::NPCData* row = world::FindNPCData(DifficultyPlayerRow());
    if (g == nullptr || row == nullptr) return;
    if (IsPlayerGhost(*g)) {
        Feed(row->Armour << 16, row->Health << 16);
    } else if (IsPlayerCorpseGhost(*g)) {
        Feed(30 * kFixedOne, 20 * kFixedOne);
        // A remote player's body leaves the biter at least as well as a fresh player of the difficulty.
        world::StrategyBlock* player = PlayerStrategyBlock();
        // Works as a floor after the ordinary gain. If the row's health is 100, a biter at 10
        // first rises to 30 and is then lifted to 100; one already above 100 keeps what it has.
        if (player != nullptr && player->Health < (row->Health << 16)) {
            player->Health = row->Health << 16;
            GetPlayerStatus().LastHealth = player->Health;
        }
    }
}

void AttachVraskAttackRoutines(int32_t weaponId, WeaponTemplate& row) {
    if (weaponId == kWeaponClaws) {
        // Idle goes into all the states first and the attacks then replace single entries, so this
        // order matters. The tail charges in secondary firing and strikes in secondary recovery.
        // The eat attack sets one entry and leaves the rest of its row alone.
        SetAllStateFunctions(row, ClawsIdle);
        row.StateFunction[kWeaponPrimaryFiring] = ClawsStrike;
        row.StateFunction[kWeaponPrimaryRecovery] = ClawsRecovery;
        row.StateFunction[kWeaponSecondaryFiring] = TailCharge;
        row.StateFunction[kWeaponSecondaryRecovery] = TailStrike;
        row.StateFunction[kWeaponRaising] = ClawsRaise;
    } else if (weaponId == kWeaponEatAttack) {
        row.StateFunction[kWeaponPrimaryFiring] = JawsBite;
    }
}

}  // namespace kov::player
