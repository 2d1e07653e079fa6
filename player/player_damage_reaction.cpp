// The player kinds' reaction to damage the dispatch has already taken off: shaking view, pain voices,
// the damage statistics and the worst-hit figure for the HUD, blood, and death.
#include <algorithm>

#include "frontend/statistics_counters.h"
#include "net/kill_messages.h"
#include "net/net_messages.h"
#include "net/player_ghost_anim.h"
#include "objects/corpses.h"
#include "objects/explosions.h"
#include "player/grappling_hook.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/weapon_state.h"
#include "render/cameras.h"
#include "render/render_api.h"
#include "shell/core/random.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "sound/voices.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using shell::kFixedOne;

constexpr int32_t kProfileFacehugged = 24;
constexpr int32_t kProfileFalling = 65;

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// Only the amount (1..6) is above 0.
bool OnlyAmount(const DamageProfile& p, int amount) {
    const int16_t amounts[6] = {p.Amount1, p.Amount2, p.Amount3, p.Amount4, p.Amount5, p.Amount6};
    for (int i = 0; i < 6; ++i) {
        if ((amounts[i] > 0) != (i == amount - 1)) return false;
    }
    return true;
}

struct VoiceChoice {
    int32_t category;
    bool setsLastCategory;
};

VoiceChoice PainVoice(int32_t species, const DamageProfile* profile) {
    const DamageProfile none;
    const DamageProfile& p = profile != nullptr ? *profile : none;
    switch (species) {
        case world::kSpeciesZharkrin:
            if (p.ProfileId == kProfileFacehugged) return {6, false};
            if (OnlyAmount(p, 6)) return {5, true};
            if (OnlyAmount(p, 4)) return {7, true};
            return {1, true};
        case world::kSpeciesVrask:
            if (OnlyAmount(p, 4)) return {8, true};
            return {2, true};
        default:
            if (p.ProfileId == kProfileFacehugged) return {10, false};
            if (p.ProfileId == kProfileFalling) return {13, false};
            if (OnlyAmount(p, 6)) return {9, true};
            if (OnlyAmount(p, 4)) return {11, true};
            return {2, true};
    }
}

void PlaySpeciesVoice(int32_t species, int32_t category, int32_t pitch, sound::SoundHandle* handle) {
    switch (species) {
        case world::kSpeciesZharkrin: sound::PlayZharkrinVoice(category, 0, pitch, handle, nullptr); break;
        case world::kSpeciesVrask: sound::PlayVraskVoice(category, 0, pitch, handle, nullptr); break;
        default: sound::PlayMarineVoice(category, 0, pitch, handle, nullptr); break;
    }
}

int32_t SpeciesBlood(int32_t species) {
    switch (species) {
        case world::kSpeciesZharkrin: return kBloodZharkrin;
        case world::kSpeciesVrask: return kBloodVrask;
        default: return kBloodHuman;
    }
}

void SprayBlood(int32_t count, int32_t blood) {
    const shell::Vector3 view = render::MainViewPosition();
    const shell::Vector3 above{view.x, view.y - 1000, view.z};
    objects::SprayParticlesFromPoint(view, 127, above, count, blood);
}

}  // namespace

int32_t PlayerIsDamaged(world::StrategyBlock* block, const DamageProfile* profile, int32_t multiplier,
                        const shell::Vector3* direction) {
    PlayerStatus& s = GetPlayerStatus();
    if (block == nullptr) return 0;
    const int32_t pitch = (shell::FastRandom() & 255) - 128;
    const int32_t lostHealth = s.LastHealth - block->Health;
    const int32_t lostArmour = s.LastArmour - block->Armour;
    frontend::AddDamageTaken(lostHealth, lostArmour);
    if ((s.StatusFlags & kPlayerAlive) == 0) return block->Health;

    const int32_t species = world::GameState().Species;
    const int32_t n = lostHealth >> 12;
    if (n > 0) {
        shell::EulerAngles& shake = render::ViewShakeAngles();
        shake.x = (shell::FastRandom() % n - n / 2) & 4095;
        shake.y = (shell::FastRandom() % n - n / 2) & 4095;
        shake.z = (shell::FastRandom() % n - n / 2) & 4095;
    }
    if (s.VoiceHandle == sound::kNoSound && (lostHealth > 0 || lostArmour > 0)) {
        const VoiceChoice voice = PainVoice(species, profile);
        PlaySpeciesVoice(species, voice.category, pitch, &s.VoiceHandle);
        if (NetworkGame() && voice.setsLastCategory) SetLastVoiceCategory(voice.category);
        sound::SetPlayerNoiseFlag(true);
    }
    if (const world::NPCData* row = world::FindNPCData(PlayerNPCDataRow()); row != nullptr && row->Health > 0) {
        const int32_t hit = static_cast<int32_t>(static_cast<int64_t>(lostHealth) * 100 / row->Health);
        SetWorstHitPercent(std::max(WorstHitPercent(), hit));
    }
    if (lostHealth > kFixedOne) SprayBlood(lostHealth >> 16, SpeciesBlood(species));
    if (block->Health <= 0) PlayerIsKilled(profile, multiplier, direction);
    s.LastHealth = block->Health;
    s.LastArmour = block->Armour;
    return block->Health;
}

namespace {

// The corpse the others see in place of the player, and the death sequence it plays here and there.
void LeaveNetworkCorpse(PlayerStatus& s, const DamageProfile* profile, int32_t multiplier,
                        const shell::Vector3* direction) {
    s.CorpseBlock = net::MakePlayerCorpse();
    const int32_t corpseId = net::NetObjectId(s.CorpseBlock);
    net::AddNetMsg_PlayerKilled(corpseId, profile);
    const objects::CorpseData* corpse = objects::GetCorpseData(s.CorpseBlock);
    if (corpse == nullptr || profile == nullptr) return;
    net::HurtPlayerCorpse(s.CorpseBlock, *profile, multiplier, direction);
    const bool crouched = s.Crouched != 0;
    int32_t row = -1;
    switch (world::GameState().Species) {
        case world::kSpeciesZharkrin:
            row = net::ChooseZharkrinPlayerDeathSequence(corpse->Model, *profile, multiplier, direction, crouched);
            break;
        case world::kSpeciesVrask:
            row = net::ChooseVraskPlayerDeathSequence(corpse->Model, *profile, multiplier, direction);
            break;
        default:
            row = net::ChooseMarinePlayerDeathSequence(corpse->Model, *profile, multiplier, direction, s.BurnTimer > 0,
                                                       crouched);
            break;
    }
    if (row < 0 || !net::PlayPlayerDeathSequence(s.CorpseBlock, row)) return;
    net::AddNetMsg_CorpseDeathAnim(row, corpseId);
}

}  // namespace

void PlayerIsKilled(const DamageProfile* profile, int32_t multiplier, const shell::Vector3* direction) {
    PlayerStatus& s = GetPlayerStatus();
    world::StrategyBlock* block = PlayerStrategyBlock();
    const int32_t species = world::GameState().Species;
    const int32_t id = profile != nullptr ? profile->ProfileId : -1;
    StopLoopingWeaponSounds();
    switch (species) {
        case world::kSpeciesZharkrin:
            PlaySpeciesVoice(species, id == kProfileFacehugged ? 6 : 2, 0, nullptr);
            SprayBlood(200, kBloodZharkrin);
            break;
        case world::kSpeciesVrask: PlaySpeciesVoice(species, 3, 0, nullptr); break;
        default: PlaySpeciesVoice(species, id == kProfileFacehugged ? 10 : 3, 0, nullptr); break;
    }
    if (block != nullptr) {
        block->Health = 0;
        if (world::DYNBLOCK* dyn = block->DynPtr) {
            dyn->Elasticity = kFixedOne / 4;
            dyn->LinVelocity = {};
            // A dead Vrask falls from the walls and ceilings it clung to.
            if (species == world::kSpeciesVrask) dyn->DynFlags |= world::kDynWorldDownGravity;
        }
    }
    s.StatusFlags &= ~kPlayerAlive;
    ReleaseGrapplingHook();
    SetDeathFadeLevel(kFixedOne);
    if (!NetworkGame()) sound::SoundSys_FadeOut();
    if (NetworkGame() && block != nullptr) LeaveNetworkCorpse(s, profile, multiplier, direction);
    sound::Sound_StopHandle(&s.VoiceHandle);
    sound::Sound_StopHandle(&s.BurnSoundHandle);
}

}  // namespace kov::player
