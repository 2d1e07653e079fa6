/*
 * Decides what a marine notices and how the squad answers. Sight goes through a hiding test, which
 * can hide the player or give it away, and then a line-of-sight or module-visibility test; hearing
 * weighs the sounds now playing by kind and distance. The results set suspect points and timers,
 * find or drop targets, and raise the alert the squad shares. UpdateMarineSquad has to run once a
 * frame, as it closes the counts of the frame just past and works out morale from them.
 */
#include "npc/marine_squad.h"

#include <algorithm>

#include "npc/marine_damage.h"
#include "npc/marine_data.h"
#include "npc/scent_maps.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::npc {
namespace {

using shell::MultiplyFixed;
using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kBonusModeRetreat = 3;

bool IsBurning(const StrategyBlock* b) {
    return (b->DamageFlags & player::kBlockOnFire) != 0;
}

// Step 1 of the hiding test: whether the object is hidden and whether it is cloaked, and a taunting player.
struct HideFacts {
    // The verdict; the other fields record what led to it and stay set even when a later step
    // clears this one.
    bool hidden = false;
    bool cloaked = false;
    bool taunting = false;
    // Stays 0 unless the player is a cloaked Zharkrin. A disrupted cloak still gives its level
    // here, though it no longer counts as cloaked.
    int32_t cloakLevel = 0;
};

// Only the player can come out hidden from this step; another object gets the defaults. A taunt
// cancels hiding but leaves cloaked set, so a taunting cloaked player is seen as such.
HideFacts BaseHiding(const StrategyBlock* o) {
    HideFacts f;
    if (o == player::PlayerStrategyBlock()) {
        const player::PlayerStatus& s = player::GetPlayerStatus();
        const int32_t species = world::GameState().Species;
        f.cloaked = species == world::kSpeciesZharkrin && (s.SpeciesFlags & player::kSpeciesCloaked) &&
                    !(s.SpeciesFlags & player::kSpeciesCloakDisrupted);
        f.taunting = s.TauntTimer != 0;
        f.hidden = f.cloaked && !f.taunting;
        if (species == world::kSpeciesZharkrin && (s.SpeciesFlags & player::kSpeciesCloaked)) f.cloakLevel = s.CloakLevel;
    }
    return f;
}

// The whole hiding test; d is the object's approximate distance from the marine.
HideFacts HidingTest(StrategyBlock* marine, const StrategyBlock* o, int32_t d, bool forSeeObject) {
    MarineData* m = GetMarineData(marine);
    HideFacts f = BaseHiding(o);
    // A suspicious marine may see through the cloak on its tick. The cloak level scales the roll,
    // so a weaker cloak is found more easily: with a spot chance of 30000, a roll of 40000 misses,
    // but a level of 32768 halves it to 20000 and it hits. Closer than 2500 no roll is needed.
    if (m->SuspectTimer != 0 && m->Tick) {
        int32_t r = MarineRandom16();
        if (f.cloakLevel != 0) r = MultiplyFixed(r, f.cloakLevel);
        if (f.hidden && r < MarineSpotChance(m->Skill, d)) f.hidden = false;
        if (f.hidden && d < 2500) f.hidden = false;
    }
    if (o == player::PlayerStrategyBlock() && world::GameState().Species == world::kSpeciesVrask &&
        !player::IsVraskPlayerNoticeable(m->Tick, marine)) {
        // This replaces the result of the roll above. Setting cloaked lets MarineCanSeeObject play
        // its spotted voice if one of the next steps uncovers the player after all.
        f.hidden = !f.taunting;
        if (forSeeObject && f.hidden) f.cloaked = true;
    }
    // Once the marine has had sight of an object, hiding again is hard. Off the tick it is
    // uncovered at once; on the tick only movement can keep it hidden.
    if (m->SightState != 0 && o->DynPtr != nullptr) {
        if (m->Tick) {
            // At least 1, because the distance moved is divided by it.
            const int32_t frame = std::max(shell::FrameTime(), 1);
            const int32_t moved = PointDistance(o->DynPtr->Position, o->DynPtr->PrevPosition);
            // Distance per 65536 units of frame time: 100 moved in a frame of 4096 is 1600. Twice
            // that is 3200, so a roll above 3200 uncovers the object. Faster movement thus keeps
            // it hidden more often, and 50 or less never does.
            const int32_t speed = shell::DivideFixed(moved, frame);
            if (speed <= 50) {
                f.hidden = false;
            } else if (2 * speed < MarineRandom16()) {
                f.hidden = false;
            }
        } else {
            f.hidden = false;
        }
    }
    // Comes last so that fire overrides each reason to stay hidden.
    if (IsBurning(o)) f.hidden = false;
    return f;
}

// Wears down the courage of a marine that has a target and sees the player taunt within 16384. The
// loss grows as the distance shrinks: twice the frame time at 0, once the frame time at 8192,
// nothing from 16384 on. Androids are immune.
void TauntCourage(StrategyBlock* marine, const HideFacts& f, int32_t d) {
    MarineData* m = GetMarineData(marine);
    if (!f.taunting || d >= 16384 || m->Android || m->Target == nullptr) return;
    m->Courage -= MultiplyFixed(2 * shell::FrameTime(), (16384 - d) * 4);
}

int32_t DistanceTo(const StrategyBlock* a, const StrategyBlock* b) {
    return PointDistance(a->DynPtr->Position, b->DynPtr->Position);
}

// The weight and courage rate of a sound index.
struct HeardSound {
    // Multiplies the distance in 16.16, so a lower weight makes a sound seem nearer: at 8000, a
    // weight of 16384 gives 2000 and 131072 gives 16000. 0 means the sound draws no attention and
    // can only move courage.
    int32_t weight;
    int32_t courage;
    // When set, courage is added whole on each call to MarineListen instead of being scaled by the
    // frame time.
    bool perFrame;
};

bool InRanges(int32_t i, std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
    for (const auto& [lo, hi] : ranges)
        if (i >= lo && i <= hi) return true;
    return false;
}

// The ranges do not overlap, so the order of the tests does not matter. An index in none of them,
// such as 93, gets the last line: half as noticeable as weight 65536, and a loss of courage.
HeardSound WeighSound(int32_t i) {
    if (InRanges(i, {{0, 5}, {14, 17}, {20, 28}, {34, 37}, {46, 49}, {67, 68}, {91, 92}, {94, 94}, {99, 103},
                     {120, 140}, {159, 163}, {167, 168}, {178, 179}, {181, 181}}))
        return {16384, -3000, false};
    if (InRanges(i, {{6, 8}, {30, 33}, {75, 82}, {87, 88}, {153, 155}})) return {65536, 300, false};
    if (InRanges(i, {{9, 13}, {18, 19}, {29, 29}, {38, 38}, {50, 55}, {59, 66}, {69, 74}, {83, 86}, {89, 90},
                     {145, 149}, {180, 180}}))
        return {65536, 65536, true};
    if (InRanges(i, {{95, 98}, {104, 119}, {141, 144}, {150, 152}, {156, 158}, {182, 183}})) return {0, 300, false};
    if (InRanges(i, {{39, 45}, {56, 58}, {164, 166}, {169, 177}})) return {0, 0, false};
    if (InRanges(i, {{191, 216}, {800, 800}})) return {131072, -300, false};
    return {131072, -1500, false};
}

}  // namespace

// ---- Squad ----

void InitialiseMarineSquad() {
    shell::LogServiceCall("InitialiseMarineSquad");
    MarineSquad() = MarineSquadState{};
    ResetMarineDebugLines();
}

void UpdateMarineSquad() {
    shell::LogServiceCall("UpdateMarineSquad");
    MarineSquadState& s = MarineSquad();
    if (s.AlertModule != nullptr) AddSquadPheromoneToModule(s.AlertModule);
    const int32_t t = shell::FrameTime();
    if (s.AlertTimer > 0) s.AlertTimer = std::max(0, s.AlertTimer - t);
    // Marines add to the ThisFrame counts while they run and read LastFrame, so what they read is
    // complete whatever order they run in.
    s.RespondersLastFrame = std::exchange(s.RespondersThisFrame, 0);
    s.FightingLastFrame = std::exchange(s.FightingThisFrame, 0);
    s.FleeingLastFrame = std::exchange(s.FleeingThisFrame, 0);
    s.BurningLastFrame = std::exchange(s.BurningThisFrame, 0);
    s.MoraleLastFrame = std::exchange(s.MoraleThisFrame, 0);
    // Morale per 65536 units of time: 4 fighting and 1 fleeing give 200 - 1000 = -800. It needs
    // the LastFrame counts just moved above.
    s.MoraleThisFrame = MultiplyFixed(t, 50 * s.FightingLastFrame) - MultiplyFixed(t, 1000 * s.FleeingLastFrame) -
                        MultiplyFixed(t, 3000 * s.BurningLastFrame);
    if (world::BonusMode() == kBonusModeRetreat) s.MoraleThisFrame = -100000000;
}

void RaiseMarineSquadAlert(int32_t level, world::AIModule* module) {
    MarineSquadState& s = MarineSquad();
    // A lower alert never displaces a higher one, while an equal one moves the alert to its own
    // module.
    if (level < s.AlertLevel) return;
    if (level >= s.HighestAlertLevel) s.HighestAlertLevel = level;
    s.AlertLevel = level;
    s.AlertModule = module;
    // The number wanted follows the highest level reached, not the present one: 3 marines at level
    // 2, 5 at level 3, else 1. With level 3 and 2 responders, 3 more are asked for; with enough
    // responders the old request stands.
    const int32_t wanted = s.HighestAlertLevel == 2 ? 3 : s.HighestAlertLevel == 3 ? 5 : 1;
    if (s.RespondersLastFrame < wanted) s.ReinforcementsWanted = wanted - s.RespondersLastFrame;
}

void AlertMarineSquad(int32_t level, const Vector3& point) {
    MarineSquadState& s = MarineSquad();
    world::Module* module = world::FindModuleContainingPoint(point, PlayerModule());
    // The timer still holds the full second only until UpdateMarineSquad next takes time off it,
    // so the first alert after an update sets the point and later ones leave it. A point in no
    // module still sets timer and point but does not raise the level.
    if (s.AlertTimer != kOneSecond) {
        s.AlertTimer = kOneSecond;
        s.AlertPoint = point;
    }
    if (module != nullptr) RaiseMarineSquadAlert(level, module->AIModulePtr);
}

void ClearMarineSquadAlertAt(const world::AIModule* module) {
    MarineSquadState& s = MarineSquad();
    // Lets lower alerts through again. HighestAlertLevel is kept, so the number of responders
    // wanted does not fall.
    if (module == s.AlertModule) s.AlertLevel = 0;
}

// ---- Enemies and identity ----

int32_t IsMarineEnemy(const StrategyBlock* b) {
    // Kinds 1 to 3 are enemies only when the game's species is Zharkrin or Vrask, and kind 4 only
    // while alive. Null and the kinds not listed, among them the marine's own 9, are not.
    if (b == nullptr) return 0;
    switch (b->Kind) {
    case 1: case 2: case 3: {
        const int32_t species = world::GameState().Species;
        return species == world::kSpeciesZharkrin || species == world::kSpeciesVrask;
    }
    case 4: return !IsTargetDead(b);
    case 5: case 6: case 7: case 8: case 10: case 11: return 1;
    default: return 0;
    }
}

// The name is compared as well because a block can be released and used again for something else
// while an old pointer to it remains.
int32_t CheckTargetIdentity(const StrategyBlock* b, const world::SBName& name) {
    return b != nullptr && b->InUse != 0 && b->Name == name;
}

int32_t CheckTargetValid(const StrategyBlock* b, const world::SBName& name) {
    return CheckTargetIdentity(b, name) && !IsTargetDead(b);
}

// ---- Sight ----

Vector3 ToBlockFrame(const StrategyBlock* block, const Vector3& v) {
    // Each result is the dot product with one row of the matrix. The sums are 64-bit because 40000
    // times 65536 already exceeds 32 bits.
    const shell::Matrix3& m = block->DynPtr->OrientMat;
    const int64_t x = (int64_t(v.x) * m.m11 + int64_t(v.y) * m.m12 + int64_t(v.z) * m.m13) >> 16;
    const int64_t y = (int64_t(v.x) * m.m21 + int64_t(v.y) * m.m22 + int64_t(v.z) * m.m23) >> 16;
    const int64_t z = (int64_t(v.x) * m.m31 + int64_t(v.y) * m.m32 + int64_t(v.z) * m.m33) >> 16;
    return {int32_t(x), int32_t(y), int32_t(z)};
}

int32_t MarineFlatDistance(const Vector3& a, const Vector3& b) {
    // Height counts for a quarter: a difference of 400 adds no more than 100 sideways would.
    Vector3 d{a.x - b.x, (a.y - b.y) / 4, a.z - b.z};
    return shell::ApproximateMagnitude(d);
}

void SetMarineSuspectPoint(StrategyBlock* marine, const Vector3& point, int32_t time) {
    MarineData* m = GetMarineData(marine);
    m->SuspectPoint = point;
    m->SuspectTimer = time;
    // Clearing both makes this a fresh suspicion of the marine's own, not one carried on or passed
    // on by the squad.
    m->PreviousSuspectTimer = 0;
    m->SuspectFromSquad = 0;
}

int32_t MarineFieldOfView(const StrategyBlock* marine, const Vector3& offset, const StrategyBlock* object) {
    const MarineData* m = GetMarineData(marine);
    // The offset runs from the object to the marine: an object in front has a negative forward part.
    if (m != nullptr && m->Target != nullptr) {
        // With a target the marine sees other things anywhere in front. The target itself is lost
        // only in the quarter directly behind: at z 1000, an x of 500 loses it and 1500 keeps it.
        if (object != m->Target) return offset.z < 0;
        return !(std::abs(offset.x) < offset.z);
    }
    if (offset.z >= 0) return 0;
    // Cuts off what is close ahead but far off in height: at y 0 the object must be more than 100
    // ahead, at y -400 more than 500.
    if (offset.y < 100 && 100 - offset.y >= -offset.z) return 0;
    return 1;
}

int32_t MarineSpotChance(int32_t skill, int32_t d) {
    if (d <= 10000) return skill;
    // Falls from full skill at 10000 to an eighth, the floor of 8192: at 60000 the factor is
    // 32768, half the skill. Capping the distance keeps the factor from going negative.
    const int32_t falloff = 65536 - shell::DivideFixed(std::min(d - 10000, 100000), 100000);
    return MultiplyFixed(std::max(falloff, 8192), skill);
}

int32_t MarineCanSeeObject(StrategyBlock* marine, StrategyBlock* o) {
    MarineData* m = GetMarineData(marine);
    if (o == nullptr || o->DynPtr == nullptr || marine->DynPtr == nullptr) return 0;
    const int32_t d = DistanceTo(marine, o);
    // The hiding test comes before the line of sight, so a hidden object is refused without it.
    // Voice and courage change only once the object is really seen.
    const HideFacts f = HidingTest(marine, o, d, true);
    if (f.hidden) return 0;
    if (!NPCCanSeeTarget(marine, o)) return 0;
    if (f.cloaked && m->Target == nullptr && MarineRandom16() < 16384) PlayMarineVoiceCategory(marine, kVoiceSpotted);
    TauntCourage(marine, f, d);
    return 1;
}

int32_t MarineCanStillSeeTarget(StrategyBlock* marine) {
    MarineData* m = GetMarineData(marine);
    if (m->Target == nullptr || m->Target->DynPtr == nullptr) return 0;
    if (NPCCanSeeTarget(marine, m->Target)) {
        const int32_t d = DistanceTo(marine, m->Target);
        const HideFacts f = HidingTest(marine, m->Target, d, false);
        if (f.hidden) return 0;
        m->SightState = 1;
        TauntCourage(marine, f, d);
        return 1;
    }
    // SightState 1 means in sight, 2 lost. It stays non-zero after a loss, so further failed calls
    // move the suspect point on to where the target is by then.
    if (m->SightState != 0) {
        m->SightState = 2;
        SetMarineSuspectPoint(marine, m->Target->DynPtr->Position, kSuspectTime);
    }
    return 0;
}

int32_t MarineTargetVisible(StrategyBlock* marine) {
    MarineData* m = GetMarineData(marine);
    // Only a marine with a display block gets the line-of-sight tests; another one is judged by
    // which modules see each other.
    const bool near = marine->DisplayPtr != nullptr;
    if (m->Target != nullptr && m->Target->DynPtr != nullptr) {
        const HideFacts f = HidingTest(marine, m->Target, DistanceTo(marine, m->Target), false);
        bool seen = false;
        if (!f.hidden) {
            if (near) {
                seen = MarineCanStillSeeTarget(marine) != 0;
            } else {
                seen = world::IsModuleVisibleFromModule(marine->ContainingModule, m->Target->ContainingModule);
            }
        }
        if (seen) {
            m->PreviousSuspectTimer = m->SuspectTimer;
            m->SuspectTimer = 1;
            return 1;
        }
    }
    // The target is out of sight but the marine still suspects a place. If it can see that place
    // and the target is not in view, it gives the target up; the suspicion itself remains.
    if (m->SuspectTimer != 0 && m->Target != nullptr) {
        bool drop = false;
        if (!near) {
            world::Module* sm = world::FindModuleContainingPoint(m->SuspectPoint, marine->ContainingModule);
            drop = sm != nullptr && world::IsModuleVisibleFromModule(marine->ContainingModule, sm);
        } else {
            const Vector3 offset = ToBlockFrame(marine, {marine->DynPtr->Position.x - m->SuspectPoint.x,
                                                         marine->DynPtr->Position.y - m->SuspectPoint.y,
                                                         marine->DynPtr->Position.z - m->SuspectPoint.z});
            // Null is never the target, so the field of view here is the plain test for in front.
            drop = MarineFieldOfView(marine, offset, nullptr) &&
                   world::IsObjectVisibleFromPoint(marine->DisplayPtr, m->SuspectPoint);
        }
        if (drop) m->Target = nullptr;
    }
    return 0;
}

void MarineNoticeAttacker(StrategyBlock* marine, StrategyBlock* attacker) {
    MarineData* m = GetMarineData(marine);
    // MarineCanSeeObject also turns away a null attacker or one without dynamics, so it must come
    // before the attacker is used.
    if (m == nullptr || !MarineCanSeeObject(marine, attacker)) return;
    m->PreviousSuspectTimer = m->SuspectTimer;
    m->SuspectTimer = 1;
    m->Target = attacker;
    m->TargetName = attacker->Name;
    AlertMarineSquad(2, attacker->DynPtr->Position);
}

// Returns the nearest visible enemy within 65536 of the point, or null, and leaves it to the
// caller to store it as Target. The sight test comes last in the loop because it rolls dice and
// can play a voice or lower courage.
StrategyBlock* FindMarineTarget(const Vector3& point, StrategyBlock* marine) {
    MarineData* m = GetMarineData(marine);
    world::Module* pointModule = world::FindModuleContainingPoint(point, PlayerModule());
    int32_t best = 65536;
    StrategyBlock* found = nullptr;
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = 0; i < *table.count; ++i) {
        StrategyBlock* b = table.entries[i];
        if (b == marine || b->DynPtr == nullptr) continue;
        const Vector3 offset = ToBlockFrame(marine, {point.x - b->DynPtr->Position.x, point.y - b->DynPtr->Position.y,
                                                     point.z - b->DynPtr->Position.z});
        // Positive means behind, as seen from the point along the marine's facing.
        if (offset.z > 0) continue;
        if (!IsMarineEnemy(b)) continue;
        const int32_t d = PointDistance(point, b->DynPtr->Position);
        if (d >= best) continue;
        // A dead player is no target: shooting at it would only alert the squad to a corpse.
        if (IsTargetDead(b)) continue;
        if (b->Kind == 1 && !player::IsPlayerAlive()) continue;
        if (b->DisplayPtr != nullptr && marine->DisplayPtr != nullptr) {
            if (!MarineCanSeeObject(marine, b)) continue;
        } else if (!world::IsModuleVisibleFromModule(pointModule, b->ContainingModule)) {
            continue;
        }
        best = d;
        found = b;
    }
    if (found != nullptr) {
        AlertMarineSquad(2, found->DynPtr->Position);
        m->ShotsFired = 0;
        m->SightState = 1;
        // An unsuspecting marine calls out on a roll below 16384. Otherwise distance decides:
        // under 1000 it always does, from 5095 on it does not.
        if ((m->SuspectTimer == 0 && MarineRandom16() < 16384) || best < 1000 + (shell::FastRandom() & 4095))
            PlayMarineVoiceCategory(marine, kVoiceSpotted);
    }
    return found;
}

int32_t MarineIsFrightened(StrategyBlock* marine) {
    MarineData* m = GetMarineData(marine);
    if (m->Android || m->Mission < 0 || m->Mission > 5) return 0;
    // A new roll on each call, so courage works as the chance to stand firm: the lower it is, the
    // more often this returns 1.
    return m->Courage < MarineRandom16();
}

void MarineListen(StrategyBlock* marine) {
    MarineData* m = GetMarineData(marine);
    if (marine->DynPtr == nullptr) return;
    const Vector3& at = marine->DynPtr->Position;
    int32_t best = 10000000;
    int32_t bestWeight = 0;
    Vector3 bestPoint;
    const int32_t t = shell::FrameTime();
    for (int32_t c = 0; c < sound::kMaxSoundChannels; ++c) {
        const sound::SoundChannel* ch = sound::GetSoundChannel(c);
        if (ch == nullptr || ch->soundIndex == sound::kNoSoundIndex) continue;
        if (!(ch->flags & sound::kChannelPositional) || (ch->flags & (sound::kChannelLoop | sound::kChannelMarker)))
            continue;
        const HeardSound h = WeighSound(ch->soundIndex);
        // Comes before the weight test, so sounds of weight 0 still move courage.
        if (!m->Android) m->Courage += h.perFrame ? h.courage : MultiplyFixed(t, h.courage);
        if (h.weight == 0) continue;
        const int32_t range = ch->soundData.outer_range == -1 ? 100000 : ch->soundData.outer_range;
        const int32_t d = PointDistance(at, ch->soundData.position);
        if (d > range) continue;
        // The lowest weighted distance wins: a sound 20000 away with weight 16384 counts as 5000
        // and beats one 8000 away with weight 65536.
        const int32_t weighted = MultiplyFixed(d, h.weight);
        if (weighted < best) {
            best = weighted;
            bestWeight = h.weight;
            bestPoint = ch->soundData.position;
        }
    }
    Vector3 playerAt;
    if (sound::PlayerNoiseFlag() && player::GetPlayerWorldPosition(playerAt)) {
        const int32_t d = PointDistance(at, playerAt);
        // The player's noise is compared unweighted. If nearer than the best sound it takes over
        // and the search ends; at 6000 it would lose to the 5000 above.
        if (d < 100000 && d < best) {
            SetMarineSuspectPoint(marine, playerAt, kSuspectTime);
            AlertMarineSquad(2, playerAt);
            return;
        }
    }
    if (bestWeight != 0) {
        SetMarineSuspectPoint(marine, bestPoint, kSuspectTime);
        // The weight sets the alert level: 16384 gives 3, 65536 gives 2 and 131072 gives 1.
        AlertMarineSquad(bestWeight < 65536 ? 3 : bestWeight == 65536 ? 2 : 1, bestPoint);
    }
}

}  // namespace kov::npc
