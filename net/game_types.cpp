/*
 * Keeps the rules of the network game types: what a kill scores, which characters and lives are
 * left, where players start, and when rounds, tags and pickups turn over. It works on the shared
 * settings and slot table; its own state is only the last availability count, the start positions
 * and a text buffer. A death enters through ScoreNetworkKill, which updates the slots and, on the
 * host, sends the results. The timed rules follow one pattern: decide, send a record, then call
 * the same Apply function that carries out the change locally. A restart hands over a seed that
 * ChooseRespawnPosition later uses up.
 */
#include "net/game_types.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "level/object_setup_generators.h"
#include "net/game_description.h"
#include "net/kill_messages.h"
#include "net/object_messages.h"
#include "net/score_display.h"
#include "net/session.h"
#include "objects/inanimate_objects.h"
#include "player/hud_gadgets.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/language.h"
#include "shell/core/random.h"
#include "world/dynamics_block.h"
#include "world/display_block.h"
#include "world/game_state.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

// The start positions are indexed by species 0-2. The text buffer is the storage behind the
// pointers that FormatNetText and FormatNetText2 return.
struct TypesState {
    CharacterAvailability availability;
    std::array<std::vector<NetStartPosition>, 3> starts;
    char text[512] = {};
};

TypesState& State() {
    static TypesState state;
    return state;
}

NetGameData& Data() {
    return GetNetGameData();
}
NetGameSettings& Settings() {
    return GetNetGameSettings();
}

bool Playing() {
    return Settings().netState == kNetStatePlaying;
}

bool IsHost() {
    return world::GameState().NetworkMode == world::kNetworkModeHost;
}

// A species read from a record or a slot, made safe to index the tables of three.
size_t SpeciesIndex(int32_t species) {
    return static_cast<size_t>(std::clamp(species, 0, 2));
}

// Type 3 is played around the Zharkrin; every other type answers Vrask, so the result means
// something only in types 3 and 5.
int32_t TaggedSpecies() {
    return Settings().gameType == 3 ? world::kSpeciesZharkrin : world::kSpeciesVrask;
}

// Gives an empty string, not null, for an id without a slot. Otherwise it points into the slot
// itself, so it must be used before the slot is cleared or renamed.
const char* SlotName(uint32_t id) {
    const int32_t slot = FindPlayerSlot(id);
    return slot >= 0 ? Data().players[static_cast<size_t>(slot)].name : "";
}

// The local species is kept in four places: mySpecies, respawnSpecies, the game state and the
// player's own slot. They must change together, and do so even when there is no player block yet
// to transform.
void ChangeLocalSpecies(int32_t species) {
    NetGameData& d = Data();
    d.mySpecies = d.respawnSpecies = species;
    world::GameState().Species = species;
    if (const int32_t own = FindLocalPlayerSlot(); own >= 0) d.players[static_cast<size_t>(own)].species = species;
    if (player::PlayerStrategyBlock() == nullptr) return;
    switch (species) {
        case world::kSpeciesZharkrin: player::ChangeToZharkrin(); break;
        case world::kSpeciesVrask: player::ChangeToVrask(); break;
        default: player::ChangeToMarine(); break;
    }
}

void PlacePlayer(world::StrategyBlock* block, const NetStartPosition& start) {
    if (!block) return;
    shell::Matrix3 m;
    shell::CreateEulerMatrix(start.orientation, m);
    if (world::DYNBLOCK* dyn = block->DynPtr) {
        // The previous position and orientation are set along with the present ones, so the jump
        // to the start does not look like movement since the last frame.
        dyn->Position = dyn->PrevPosition = start.position;
        dyn->OrientEuler = dyn->PrevOrientEuler = start.orientation;
        dyn->OrientMat = dyn->PrevOrientMat = m;
    }
    if (world::DisplayBlock* display = block->DisplayPtr) {
        display->ObWorld = start.position;
        display->ObMatrix = m;
    }
}

void SetInvulnerability() {
    // Whole seconds become 16.16: a setting of 5 gives 327680.
    player::GetPlayerStatus().SpawnProtectionTimer = Settings().invulnerableTime * shell::kFixedOne;
}

}  // namespace

// ---- Texts ----

const char* FormatNetText2(int textId, const char* first, const char* second, const char* suffix) {
    // Builds the text by replacing %1 and %2; a null argument leaves nothing in its place, and %3
    // to %9 are dropped. The result is posted to the HUD and stays in one shared buffer, cut to
    // 511 characters, until the next call overwrites it. It is assembled in a separate string
    // first, so an argument may itself point into that buffer.
    TypesState& s = State();
    const char* source = shell::GetTextString(textId);
    std::string out;
    for (const char* p = source; p && *p; ++p) {
        // A '%' that no digit from 1 to 9 follows, such as one at the very end, fails this test
        // and is copied as it stands.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            if (p[1] == '1' && first) out += first;
            if (p[1] == '2' && second) out += second;
            ++p;
            continue;
        }
        out += *p;
    }
    if (suffix) out += suffix;
    std::snprintf(s.text, sizeof s.text, "%s", out.c_str());
    player::PostHUDMessage(s.text);
    return s.text;
}

const char* FormatNetText(int textId, const char* first, const char* second) {
    return FormatNetText2(textId, first, second, nullptr);
}

void ShowNetTextWithPlayerName(int textId, uint32_t playerId, uint8_t causeCharacter) {
    const char* name = SlotName(playerId);
    // The cause is a single character shown after a space behind the whole text; 0 means there is
    // none.
    if (causeCharacter != 0) {
        const char suffix[3] = {' ', static_cast<char>(causeCharacter), '\0'};
        FormatNetText2(textId, name, nullptr, suffix);
    } else {
        FormatNetText(textId, name, nullptr);
    }
}

// ---- Scores ----

int32_t NpcKillScore(const NetPlayerSlot& slot) {
    const NetGameSettings& s = Settings();
    // Summed in 64 bits and clamped, so large counts and values cannot wrap the score.
    int64_t total = 0;
    for (size_t i = 0; i < 3; ++i) total += static_cast<int64_t>(slot.npcKills[i]) * s.npcKillValue[i];
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// Returns a 16.16 factor for what killing this player is worth, between about 0.1 and 10, from the
// points it scored against the points it conceded. Anything that cannot be rated counts as 1.0: a
// slot out of range, or fewer than three players.
int32_t SkillFactor(int32_t victimSlot) {
    const NetGameData& d = Data();
    if (victimSlot < 0 || victimSlot >= kNetMaxPlayers) return shell::kFixedOne;
    int32_t occupied = 0;
    for (const NetPlayerSlot& slot : d.players) occupied += slot.id != 0;
    if (occupied < 3) return shell::kFixedOne;
    const NetPlayerSlot& v = d.players[static_cast<size_t>(victimSlot)];
    // The 500 added to both sides damps early swings and keeps the divisors above zero; negative
    // totals count as 0.
    const int64_t a = v.score < 0 ? 500 : static_cast<int64_t>(v.score) + 500;
    const int64_t b = v.pointsConceded < 0 ? 500 : static_cast<int64_t>(v.pointsConceded) + 500;
    if (a > b) {
        const int64_t r = (a << 16) / b;
        // With r = a / b this is 10r / (r + 9), which is 1 at r = 1 and approaches 10. A score of
        // 500 with nothing conceded gives r = 2 and 20 / 11, about 1.82.
        const int64_t factor = (10 * r << 16) / (r + (9 << 16));
        return static_cast<int32_t>(std::max<int64_t>(factor, shell::kFixedOne));
    }
    const int64_t r = (b << 16) / a;
    // The mirror case with r = b / a is (r + 9) / 10r, falling from 1 towards 0.1. Nothing scored
    // and 500 conceded gives r = 2 and 11 / 20 = 0.55.
    const int64_t factor = ((r + (9 << 16)) << 16) / (10 * r);
    return static_cast<int32_t>(std::min<int64_t>(factor, shell::kFixedOne));
}

// The order of the tests is the rule: a suicide costs the base value in every type, then in types
// 3 and 5 only the tagged species scores, then in type 1 a kill within the species costs the base
// value. Both species are read from the slots, so a caller scoring a past kill must put the right
// ones there first.
int32_t KillValue(int32_t victimSlot, int32_t killerSlot) {
    const NetGameSettings& s = Settings();
    const NetGameData& d = Data();
    if (victimSlot < 0 || victimSlot >= kNetMaxPlayers || killerSlot < 0 || killerSlot >= kNetMaxPlayers) return 0;
    if (victimSlot == killerSlot) return -s.baseKillValue;
    const NetPlayerSlot& victim = d.players[static_cast<size_t>(victimSlot)];
    const NetPlayerSlot& killer = d.players[static_cast<size_t>(killerSlot)];
    if (s.gameType == 3 && killer.species != world::kSpeciesZharkrin) return 0;
    if (s.gameType == 5 && killer.species != world::kSpeciesVrask) return 0;
    if (s.gameType == 1 && victim.species == killer.species) return -s.baseKillValue;
    int32_t v = s.useSpeciesKillValues ? s.killValueBySpecies[SpeciesIndex(victim.species)] : s.baseKillValue;
    if (s.useSkillFactor && v > 0) {
        // A value of 5 at factor 0.55 gives 2.75, cut to 2. A value of 1 would be cut to 0, so the
        // result is raised to 1: a kill worth points stays worth points.
        v = static_cast<int32_t>((static_cast<int64_t>(v) * SkillFactor(victimSlot)) >> 16);
        v = std::max(v, 1);
    }
    return v;
}

int32_t CountPlayersOfSpecies(int32_t species) {
    int32_t count = 0;
    // Free slots are left out by their id, because their species field still holds some value.
    for (const NetPlayerSlot& slot : Data().players) count += slot.id != 0 && slot.species == species;
    return count;
}

// Books one death into the slot table. The counts and scores change wherever it is called, while
// records, the last-man text and the passing on of the tag are left to the host. Kills outside
// play, or of a victim without a slot, are ignored.
void ScoreNetworkKill(uint32_t victimId, uint32_t killerId, int32_t victimSpecies, int32_t killerSpecies) {
    if (!Playing()) return;
    NetGameData& d = Data();
    const NetGameSettings& s = Settings();
    const int32_t victimSlot = FindPlayerSlot(victimId);
    if (victimSlot < 0) return;
    // Species arrive from the network: outside 0..2 a victim is counted as a marine and a killer as no player.
    if (victimSpecies < 0 || victimSpecies > 2) victimSpecies = 0;
    if (killerSpecies < 0) killerSpecies = kNoPlayerKiller;
    // The killer's slot starts as the victim's own, which stands for suicides and for deaths no
    // player caused. A killer who is named but no longer has a slot drops the kill entirely,
    // before anything is counted.
    int32_t killerSlot = victimSlot;
    if (killerId != 0 && killerId != victimId && killerSpecies < kNoPlayerKiller) {
        killerSlot = FindPlayerSlot(killerId);
        if (killerSlot < 0) return;
    }
    NetPlayerSlot& victim = d.players[static_cast<size_t>(victimSlot)];
    NetPlayerSlot& killer = d.players[static_cast<size_t>(killerSlot)];
    // Each death is counted in exactly one place, the killer's row or the victim's otherDeaths,
    // because GetLivesRemaining adds the two together. A suicide lands in the player's own row.
    if (killerSpecies < kNoPlayerKiller) {
        killer.kills[static_cast<size_t>(victimSlot)] += 1;
    } else {
        victim.otherDeaths += 1;
    }
    d.deathsBySpecies[SpeciesIndex(victimSpecies)] += 1;

    if (s.gameType == 2) {
        // In type 2 a killer who is not a Vrask earns a point for killing a Vrask only when all
        // other players are Vrask, that is, as the last one left. Killing anyone else loses a
        // point.
        if (killerSpecies != world::kSpeciesVrask && killerSlot != victimSlot) {
            if (victimSpecies == world::kSpeciesVrask) {
                bool allOthersVrask = true;
                for (size_t i = 0; i < d.players.size(); ++i)
                    if (static_cast<int32_t>(i) != killerSlot && d.players[i].id != 0 &&
                        d.players[i].species != world::kSpeciesVrask)
                        allOthersVrask = false;
                if (allOthersVrask) killer.score += 1;
            } else {
                killer.score -= 1;
            }
        } else if (victimSpecies != world::kSpeciesVrask) {
            // A death on the hunted side pays the Vrask who caused it and each remaining survivor
            // one point. With one Vrask and three marines, the first death leaves two survivors
            // and no announcement; the second leaves one, and the host announces the last man.
            if (killerSpecies == world::kSpeciesVrask && killerSlot != victimSlot) killer.score += 1;
            int32_t survivors = 0;
            uint32_t survivorId = 0;
            for (size_t i = 0; i < d.players.size(); ++i) {
                NetPlayerSlot& other = d.players[i];
                if (other.id == 0 || static_cast<int32_t>(i) == victimSlot || other.species == world::kSpeciesVrask)
                    continue;
                other.score += 1;
                ++survivors;
                survivorId = other.id;
                if (IsHost()) AddNetMsg_ScoreChange(static_cast<int32_t>(i), static_cast<int32_t>(i));
            }
            // The victim becomes a Vrask now, so that the count of marines is right at once.
            victim.species = world::kSpeciesVrask;
            if (survivors == 1 && IsHost()) {
                AddNetMsg_TypeAndInt(static_cast<int32_t>(survivorId), NetMT_LastManStanding_LastMan);
                ShowNetTextWithPlayerName(kTextLastMan, survivorId, 0);
            }
        }
    } else if (s.gameType != 4) {
        // KillValue reads species from the slots, which may have changed since the kill. The
        // species reported with the kill are put in for the call and the slots' own restored
        // afterwards.
        const int32_t savedVictim = victim.species, savedKiller = killer.species;
        victim.species = victimSpecies;
        if (killerSpecies < kNoPlayerKiller) killer.species = killerSpecies;
        const int32_t v = KillValue(victimSlot, killerSlot);
        killer.species = savedKiller;
        victim.species = savedVictim;
        killer.score += v;
        if (v > 0) {
            victim.pointsConceded += v;
        } else {
            killer.pointsConceded += v;
        }
        if (s.gameType == 1 && killerSpecies < kNoPlayerKiller) {
            d.speciesScores[SpeciesIndex(killerSpecies)] += v;
            if (IsHost()) AddNetMsg_SpeciesScores();
        }
    }
    // Without a player as killer, killerSlot still equals victimSlot, so a separate value is sent
    // to keep such a death apart from a suicide.
    if (IsHost()) AddNetMsg_ScoreChange(killerSpecies >= kNoPlayerKiller ? kNoKillerSlot : killerSlot, victimSlot);

    // When the only player of the tagged species dies, the host passes the tag on: to the killer,
    // or after a suicide or a death without a killer to the next occupied slot after the victim's,
    // wrapping round. The victim's slot still has its old species here, which is why the count to
    // test for is 1.
    if ((s.gameType == 3 || s.gameType == 5) && victimSpecies == TaggedSpecies() &&
        CountPlayersOfSpecies(TaggedSpecies()) == 1 && IsHost()) {
        int32_t next = -1;
        if (killerSlot != victimSlot) {
            next = killerSlot;
        } else {
            for (int32_t step = 1; step < kNetMaxPlayers; ++step) {
                const int32_t i = (victimSlot + step) % kNetMaxPlayers;
                if (d.players[static_cast<size_t>(i)].id != 0) {
                    next = i;
                    break;
                }
            }
        }
        if (next >= 0 && next != victimSlot) {
            const uint32_t id = d.players[static_cast<size_t>(next)].id;
            AddNetMsg_TypeAndInt(static_cast<int32_t>(id), NetMT_ZharkrinTag_NewZharkrin);
            ApplyNewTaggedPlayer(id);
        }
    }
}

void ScoreLocalPlayerDeath(int32_t victimSpecies, int32_t killerSpecies) {
    NetGameData& d = Data();
    const uint32_t local = LocalNetPlayerId();
    // An attacker who has left would make ScoreNetworkKill drop the kill. Naming the local player
    // instead makes sure that the death is still counted.
    if (FindPlayerSlot(d.lastAttackerId) < 0) d.lastAttackerId = local;
    ScoreNetworkKill(local, d.lastAttackerId, victimSpecies, killerSpecies);
}

// ---- Characters ----

const CharacterAvailability& GetCharacterAvailability() {
    // Shows the result of the last CountAvailableCharacters, so call that first. The reference
    // follows the next count; copy it to keep the numbers.
    return State().availability;
}

// Works out how many of each species and marine class may still be chosen and returns their sum. A
// non-zero argument takes off what the other players already use. It also rewrites the species
// limits in the settings to fit the game type, so a game description written afterwards carries
// the forced values.
int32_t CountAvailableCharacters(int32_t excludeOthers) {
    NetGameSettings& s = Settings();
    const NetGameData& d = Data();
    // Flags by weapon, and the class each forbids.
    static constexpr std::array<std::pair<int, int>, 7> kForbids = {{{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {10, 7}, {11, 8}}};
    std::array<int32_t, 10> classLimits = {};
    for (size_t i = 0; i < 9; ++i) classLimits[i] = s.marineClassLimit[i];
    classLimits[9] = s.marineClassLimit9;
    // A marine class whose weapon is switched off cannot be chosen: flag 2 off sets the limit of
    // class 4 to 0.
    for (const auto& [flag, marineClass] : kForbids)
        if (!s.weaponAllowed[flag]) classLimits[static_cast<size_t>(marineClass)] = 0;
    if (!s.weaponAllowed12) classLimits[9] = 0;
    switch (s.gameType) {
        case 3: s.maxZharkrin = 1; break;
        case 5: s.maxVrask = 1; break;
        case 2: s.maxZharkrin = 0; s.maxVrask = 1; break;
        case 4: s.maxVrask = 0; break;
        default: break;
    }
    // A skirmish overrides everything decided above, including the limits the game type forced and
    // the classes ruled out by weapons.
    if (s.skirmish) {
        s.maxVrask = 0;
        s.maxZharkrin = s.maxMarines = 8;
        classLimits.fill(8);
    }
    CharacterAvailability& a = State().availability;
    a.marines = s.maxMarines;
    a.zharkrin = s.maxZharkrin;
    a.vrask = s.maxVrask;
    a.marineClasses = classLimits;
    if (excludeOthers && s.netState != kNetStateNone) {
        const uint32_t local = LocalNetPlayerId();
        for (const NetPlayerSlot& slot : d.players) {
            // The local player's slot is left out, so its present character still counts as
            // available to it.
            if (slot.id == 0 || slot.id == local) continue;
            if (slot.species == world::kSpeciesZharkrin) {
                --a.zharkrin;
            } else if (slot.species == world::kSpeciesVrask) {
                --a.vrask;
            } else {
                --a.marines;
                // The character comes from the slot table and is held to 0-9 to stay inside the
                // ten limits.
                --a.marineClasses[static_cast<size_t>(std::clamp(slot.character, 0, 9))];
            }
        }
    }
    a.marines = std::max(a.marines, 0);
    a.zharkrin = std::max(a.zharkrin, 0);
    a.vrask = std::max(a.vrask, 0);
    int32_t classSum = 0;
    for (int32_t& c : a.marineClasses) {
        // No class can offer more than the marines left, and the marines cannot exceed what the
        // classes offer together. With 3 marines left but only two classes open at 1 each, marines
        // becomes 2.
        c = std::clamp(c, 0, a.marines);
        classSum += c;
    }
    a.marines = std::min(a.marines, classSum);
    return a.vrask + a.zharkrin + a.marines;
}

// Moves the choice to the nearest available character in the given direction, keeping the present
// one if it is still free. Characters are numbered 0 for marine class 0, 1 for Zharkrin, 2 for
// Vrask and 3-11 for marine classes 1-9.
void SelectAllowedCharacter(int32_t& character, bool forward) {
    const NetGameSettings& s = Settings();
    // Without a network game nothing is counted: the game type alone can force a character, and
    // otherwise the choice stays.
    if (world::GameState().NetworkMode == world::kNetworkModeSinglePlayer) {
        if (s.gameType == 2 || s.gameType == 5) character = 2;
        if (s.gameType == 3) character = 1;
        return;
    }
    CountAvailableCharacters(1);
    const CharacterAvailability& a = State().availability;
    auto available = [&](int32_t c) {
        if (c == 0) return a.marineClasses[0] > 0;
        if (c == 1) return a.zharkrin > 0;
        if (c == 2) return a.vrask > 0;
        // Character 3 is class 1 and character 11 is class 9, hence the offset of 2.
        return c >= 3 && c <= 11 && a.marineClasses[static_cast<size_t>(c - 2)] > 0;
    };
    int32_t c = std::clamp(character, 0, 11);
    for (int32_t tries = 0; tries < 12; ++tries) {
        if (available(c)) {
            character = c;
            return;
        }
        // Adding 11 steps back by one without going negative: 0 becomes 11.
        c = forward ? (c + 1) % 12 : (c + 11) % 12;
    }
    // After a full round with nothing free the choice falls back to character 0, even though it is
    // not available either.
    character = 0;
}

// Picks what a dead tagged player returns as. If another player killed the only tagged one, the
// two trade places and the victim takes the killer's species and class. Otherwise the choice is
// drawn from the characters still free. Players of another species keep what they had.
void ChooseTagGameRespawnSpecies() {
    NetGameData& d = Data();
    const int32_t tagged = TaggedSpecies();
    if (d.mySpecies != tagged) return;
    const uint32_t local = LocalNetPlayerId();
    if (d.lastAttackerId != 0 && d.lastAttackerId != local && CountPlayersOfSpecies(tagged) <= 1) {
        const int32_t slot = FindPlayerSlot(d.lastAttackerId);
        if (slot >= 0) {
            d.respawnSpecies = d.players[static_cast<size_t>(slot)].species;
            d.marineClass = d.players[static_cast<size_t>(slot)].character;
            return;
        }
        d.lastAttackerId = 0;
    }
    CountAvailableCharacters(1);
    CharacterAvailability a = State().availability;
    const int32_t other = tagged == world::kSpeciesZharkrin ? a.vrask : a.zharkrin;
    int32_t c = a.marines + other;
    // If the others have used up every place, the count is repeated without them, so that the draw
    // still follows the host's limits.
    if (c == 0) {
        CountAvailableCharacters(0);
        a = State().availability;
        c = a.marines + (tagged == world::kSpeciesZharkrin ? a.vrask : a.zharkrin);
    }
    if (c <= 0) {
        d.respawnSpecies = world::kSpeciesMarine;
        d.marineClass = 0;
        return;
    }
    const int32_t draw = shell::FastRandom() % c;
    // The draw is weighted by free places: with 3 marines and 1 of the other species, 0-2 make a
    // marine and 3 the other species.
    if (draw >= a.marines) {
        d.respawnSpecies = tagged == world::kSpeciesZharkrin ? world::kSpeciesVrask : world::kSpeciesZharkrin;
        return;
    }
    d.respawnSpecies = world::kSpeciesMarine;
    int32_t weights = 0;
    for (int32_t w : a.marineClasses) weights += w;
    d.marineClass = 0;
    if (weights <= 0) return;
    // Walks the classes, taking each one's share off the pick. With limits 2, 0 and 1, picks 0 and
    // 1 give class 0, while 2 drops to 0, passes the empty class 1 and gives class 2.
    int32_t pick = shell::FastRandom() % weights;
    for (size_t i = 0; i < a.marineClasses.size(); ++i) {
        if (pick < a.marineClasses[i]) {
            d.marineClass = static_cast<int32_t>(i);
            return;
        }
        pick -= a.marineClasses[i];
    }
}

// ---- Lives ----

int32_t GetLivesRemaining() {
    // Lives are not stored but worked out from the deaths on record, with a life in progress
    // counted as used. With 5 lives, 3 deaths and the player alive, 4 are used and 1 remains. A
    // machine without a slot has none.
    const NetGameSettings& s = Settings();
    const NetGameData& d = Data();
    const int32_t local = FindLocalPlayerSlot();
    if (local < 0) return 0;
    const NetPlayerSlot& me = d.players[static_cast<size_t>(local)];
    int64_t used = 0;
    // Shared lives form one pool for everybody, or one for each species in type 1, so every living
    // player who draws on the pool takes one from it.
    if (s.sharedLives) {
        if (s.gameType == 1) {
            used = d.deathsBySpecies[SpeciesIndex(me.species)];
        } else {
            for (int32_t deaths : d.deathsBySpecies) used += deaths;
        }
        for (const NetPlayerSlot& slot : d.players)
            if (slot.id != 0 && (slot.flags & kSlotAlive) && (s.gameType != 1 || slot.species == me.species)) ++used;
    } else {
        // Column `local` of all the rows, the player's own included, holds its deaths by players
        // and by suicide; otherDeaths adds the rest.
        for (const NetPlayerSlot& slot : d.players) used += slot.kills[static_cast<size_t>(local)];
        used += me.otherDeaths;
        if (me.flags & kSlotAlive) ++used;
    }
    return used > s.lives ? 0 : static_cast<int32_t>(s.lives - used);
}

int32_t CanPlayerRespawn() {
    const NetGameSettings& s = Settings();
    // A setting of 0 means unlimited lives. It must be tested first, because GetLivesRemaining
    // would answer 0 for it. Types other than 0, 1 and 4 never run out.
    if (s.lives == 0) return 1;
    if (s.gameType == 0 || s.gameType == 1 || s.gameType == 4) return GetLivesRemaining() > 0 ? 1 : 0;
    return 1;
}

int32_t GetLocalPlayerScore() {
    const int32_t local = FindLocalPlayerSlot();
    if (local < 0) return 0;
    const NetPlayerSlot& me = Data().players[static_cast<size_t>(local)];
    // In type 4 the score is worked out from the kill counts on demand; the slot's own score is
    // not used.
    return Settings().gameType == 4 ? NpcKillScore(me) : me.score;
}

// ---- Respawn ----

void SetNetStartPositions(int32_t species, std::vector<NetStartPosition> starts) {
    State().starts[SpeciesIndex(species)] = std::move(starts);
}

const std::vector<NetStartPosition>& NetStartPositions(int32_t species) {
    return State().starts[SpeciesIndex(species)];
}

// Replaces all three lists, so a species without start points in the new level gets an empty list
// and not the previous level's.
void TakeLevelStartPositions() {
    for (int32_t species = 0; species < 3; ++species) {
        std::vector<NetStartPosition> starts;
        for (const level::StartPoint& p : level::NetworkStartPoints(species)) starts.push_back({p.Position, p.Angles});
        SetNetStartPositions(species, std::move(starts));
    }
}

// Tries the starts in order from a random one and takes the first whose nearest living opponent or
// teammate is beyond kRespawnClearDistance. If none is clear, it takes the one whose nearest
// player is farthest: nearest distances of 300, 900 and 500 choose the second. Returns -1 when
// there are no starts.
int32_t ChooseRespawnStart() {
    const NetGameData& d = Data();
    const std::vector<NetStartPosition>& starts = NetStartPositions(d.mySpecies);
    const int32_t count = static_cast<int32_t>(starts.size());
    if (count == 0) return -1;  // never a modulo by no starts
    const uint32_t local = LocalNetPlayerId();
    const int32_t first = shell::FastRandom() % count;
    int32_t best = first;
    int64_t bestDistance = -1;
    for (int32_t step = 0; step < count; ++step) {
        const int32_t i = (first + step) % count;
        // With nobody else alive this stays at its maximum, so the random first start is taken at
        // once.
        int64_t nearest = INT64_MAX;
        for (const NetPlayerSlot& slot : d.players) {
            if (slot.id == 0 || slot.id == local || !(slot.flags & kSlotAlive)) continue;
            const shell::Vector3 delta = {starts[static_cast<size_t>(i)].position.x - slot.position.x,
                                          starts[static_cast<size_t>(i)].position.y - slot.position.y,
                                          starts[static_cast<size_t>(i)].position.z - slot.position.z};
            nearest = std::min<int64_t>(nearest, shell::ApproximateMagnitude(delta));
        }
        if (nearest > kRespawnClearDistance) return i;
        if (nearest > bestDistance) {
            bestDistance = nearest;
            best = i;
        }
    }
    return best;
}

// Lets every machine work out the same distinct starts from one seed without sending them. That
// holds only while the slot order, the species and the start lists agree, and while one number is
// drawn for each player who has starts, not just for the local one.
int32_t SynchronisedRespawnStart(int32_t seed) {
    const NetGameData& d = Data();
    const uint32_t local = LocalNetPlayerId();
    shell::SetSeededFastRandom(seed);
    std::array<std::vector<int32_t>, 3> given;
    for (const NetPlayerSlot& slot : d.players) {
        if (slot.id == 0) continue;
        const size_t sp = SpeciesIndex(slot.species);
        const int32_t count = static_cast<int32_t>(State().starts[sp].size());
        if (count == 0) {
            if (slot.id == local) return -1;
            continue;
        }
        int32_t index = shell::SeededFastRandom() % count;
        // A start already given moves on to the next free one: with 4 starts and 2 and 3 taken, a
        // draw of 2 ends at 0. With more players than starts, the search comes back round to the
        // drawn start, which is then shared.
        for (int32_t step = 0; step < count; ++step) {
            if (std::find(given[sp].begin(), given[sp].end(), index) == given[sp].end()) break;
            index = (index + 1) % count;
        }
        given[sp].push_back(index);
        if (slot.id == local) return index;
    }
    return -1;
}

void ChooseRespawnPosition(world::StrategyBlock* player, int32_t) {
    shell::LogServiceCall("ChooseRespawnPosition");  // the frame order's tests follow it
    NetGameData& d = Data();
    SetInvulnerability();
    int32_t index = -1;
    // A seed is good for one respawn and 0 means there is none. After a restart everyone starts by
    // the shared seed; later respawns look for a clear start.
    if (d.respawnSeed != 0) {
        index = SynchronisedRespawnStart(d.respawnSeed);
        d.respawnSeed = 0;
    } else {
        index = ChooseRespawnStart();
    }
    const std::vector<NetStartPosition>& starts = NetStartPositions(d.mySpecies);
    // Without a start the player stays where it is, already protected by the timer set above.
    if (index < 0 || index >= static_cast<int32_t>(starts.size())) return;
    PlacePlayer(player, starts[static_cast<size_t>(index)]);
    const int32_t slot = FindLocalPlayerSlot();
    if (slot >= 0) d.players[static_cast<size_t>(slot)].position = starts[static_cast<size_t>(index)].position;
}

// ---- The host's timed rules ----

void SendPlayerScoresInTurn() {
    // Every two seconds of real time the host sends the scores of one player, so the whole table
    // is refreshed over several turns without a burst of records. The timer runs and resets
    // outside play too.
    NetGameData& d = Data();
    d.scoresTimer += shell::RealFrameTime();
    if (d.scoresTimer < 2 * shell::kFixedOne) return;
    d.scoresTimer = 0;
    if (!Playing()) return;
    for (int32_t step = 0; step < kNetMaxPlayers; ++step) {
        const int32_t slot = d.scoresSlot;
        // The turn moves on before the slot is looked at, so empty slots are passed over in the
        // same call. In type 1 the species scores go out each time the turn wraps to slot 0.
        d.scoresSlot = (d.scoresSlot + 1) % kNetMaxPlayers;
        if (d.scoresSlot == 0 && Settings().gameType == 1) AddNetMsg_SpeciesScores();
        if (d.players[static_cast<size_t>(slot)].id != 0) {
            AddNetMsg_PlayerScores(slot);
            return;
        }
    }
}

// Runs the rounds of type 2 through lmsRestartTimer: 0 means no round end is being handled, -1
// that the host has been asked to start the next round, and a positive value counts down to it.
// While both sides have players it is held at 0. The tagTimer pause after a restart keeps the new
// round from being judged at once.
void UpdateLastManStanding() {
    NetGameData& d = Data();
    const int32_t real = shell::RealFrameTime();
    if (d.tagTimer > 0) {
        d.tagTimer -= real;
        return;
    }
    int32_t vrask = 0, others = 0;
    for (const NetPlayerSlot& slot : d.players) {
        if (slot.id == 0) continue;
        (slot.species == world::kSpeciesVrask ? vrask : others) += 1;
    }
    if (vrask + others < 2) return;
    if (vrask > 0 && others > 0) {
        d.lmsRestartTimer = 0;
        return;
    }
    int32_t next = -1;
    // The search goes on from the player who last began as Vrask, so each slot gets one turn. When
    // no occupied slot is left, the game ends with the final scores.
    for (int32_t i = d.lmsVraskSlot + 1; i < kNetMaxPlayers; ++i) {
        if (d.players[static_cast<size_t>(std::max(i, 0))].id != 0) {
            next = i;
            break;
        }
    }
    if (next < 0) {
        BroadcastFinalScores();
        return;
    }
    const uint32_t nextId = d.players[static_cast<size_t>(next)].id;
    if (d.lmsRestartTimer > 0) {
        // Seconds are rounded up, so a record goes out only when the displayed number changes:
        // from 3.01 to 2.99 the number falls from 4 to 3, and 3 is sent.
        const int32_t before = (d.lmsRestartTimer + shell::kFixedOne - 1) >> 16;
        d.lmsRestartTimer -= real;
        // Run out exactly, it would read as "no countdown" and start the wait again.
        if (d.lmsRestartTimer <= 0) {
            const int32_t seed = shell::FastRandom();
            d.lmsVraskSlot = next;
            d.lmsRestartTimer = 0;
            // The clients and the host get the same seed, which SynchronisedRespawnStart needs to
            // hand out the same starts everywhere.
            AddNetMsg_LastManStanding_Restart(nextId, seed);
            ApplyLastManStandingRestart(nextId, seed);
            d.tagTimer = 5 * shell::kFixedOne;
        } else {
            const int32_t now = (d.lmsRestartTimer + shell::kFixedOne - 1) >> 16;
            if (now < before) {
                AddNetMsg_LastManStanding_RestartCountDown(now);
                ApplyLastManStandingCountDown(now);
            }
        }
        return;
    }
    // Announces the end of the round at once, then again whenever the six-second wait runs out.
    // The wait is reduced only in state -1, because the test stops early otherwise. The value 255
    // tells clients to show the round-over texts and not a number.
    if (d.lmsRestartTimer == 0 || (d.lmsRestartTimer == -1 && (d.lmsWaitTimer -= real) < 0)) {
        FormatNetText(kTextRoundOver, nullptr, nullptr);
        FormatNetText(kTextRoundOverHost, nullptr, nullptr);
        AddNetMsg_LastManStanding_RestartCountDown(255);
        d.lmsRestartTimer = -1;
        d.lmsWaitTimer = 6 * shell::kFixedOne;
    }
    // The countdown begins only on the local player's request. Everyone is told first who will be
    // the next Vrask.
    if (d.lmsRestartTimer == -1 && (player::GetPlayerStatus().RequestFlags & 0x2000u)) {
        AddNetMsg_TypeAndInt(static_cast<int32_t>(nextId), NetMT_LastManStanding_RestartInfo);
        ApplyLastManStandingRestartInfo(nextId);
        d.lmsRestartTimer = 4 * shell::kFixedOne;
    }
}

// Repairs a tag game that has nobody of the tagged species, for instance after that player left:
// the lowest score takes the role, and the lower slot wins a tie. ApplyNewTaggedPlayer starts a
// five-second pause before the next check.
void UpdateTagGame() {
    NetGameData& d = Data();
    if (d.tagTimer > 0) {
        d.tagTimer -= shell::RealFrameTime();
        return;
    }
    if (CountPlayersOfSpecies(TaggedSpecies()) > 0) return;
    int32_t lowest = -1;
    for (int32_t i = 0; i < kNetMaxPlayers; ++i) {
        const NetPlayerSlot& slot = d.players[static_cast<size_t>(i)];
        if (slot.id != 0 && (lowest < 0 || slot.score < d.players[static_cast<size_t>(lowest)].score)) lowest = i;
    }
    if (lowest < 0) return;
    const uint32_t id = d.players[static_cast<size_t>(lowest)].id;
    AddNetMsg_TypeAndInt(static_cast<int32_t>(id), NetMT_ZharkrinTag_NewZharkrin);
    ApplyNewTaggedPlayer(id);
}

void CheckPickupRespawn() {
    const NetGameSettings& s = Settings();
    NetGameData& d = Data();
    if (s.pickupRespawnScore <= 0 || !Playing()) return;
    int64_t total = 0;
    for (const NetPlayerSlot& slot : d.players)
        if (slot.id != 0) total += s.gameType == 4 ? NpcKillScore(slot) : slot.score;
    if (total < static_cast<int64_t>(d.lastPickupRespawnScore) + s.pickupRespawnScore) return;
    AddNetMsg_RespawnPickups();
    // Rounded down to a whole step, so an overshoot does not push back the next respawn. With a
    // step of 50, a total of 120 stores 100 and the next one comes at 150.
    d.lastPickupRespawnScore = static_cast<int32_t>(total - total % s.pickupRespawnScore);
    objects::RespawnAllPickups();
    FormatNetText(kTextPickupsRespawn, nullptr, nullptr);
}

// Clears scores, deaths, timers and ready marks and asks for the level to be restarted. It acts
// only in play or game over, so a stray restart record cannot start a game that is still being set
// up.
void RestartNetworkGame(int32_t value) {
    NetGameSettings& s = Settings();
    if (s.netState != kNetStatePlaying && s.netState != kNetStateGameOver) return;
    NetGameData& d = Data();
    for (NetPlayerSlot& slot : d.players) {
        slot.kills = {};
        slot.score = slot.pointsConceded = slot.otherDeaths = 0;
        slot.npcKills = {};
        slot.ready = 0;
        // Free slots get these flags too, so code that looks for living players has to test the id
        // as well.
        slot.flags = kSlotAlive | kSlotInPlay;
    }
    d.speciesScores = {};
    d.tagTimer = d.gameTime = d.lmsRestartTimer = 0;
    d.deathsBySpecies = {};
    d.lastPickupRespawnScore = 0;
    d.lmsVraskSlot = -1;
    world::SetGameFlagBits(world::kGameRestartLevel);
    // In type 2 everybody starts as a marine. With no Vrask present, UpdateLastManStanding then
    // sees a finished round and arranges for the first one.
    if (s.gameType == 2) {
        ChangeLocalSpecies(world::kSpeciesMarine);
        for (NetPlayerSlot& slot : d.players) slot.species = 0;
    }
    StopObservingPlayer();
    s.netState = kNetStatePlaying;
    // A respawnSeed of 0 would mean no shared seed, so 0 is replaced by 1.
    d.respawnSeed = value == 0 ? 1 : value;
    if (player::PlayerStrategyBlock()) player::ResetPlayerWeaponMarkers();
}

// One seed is drawn and used both here and in the record, so that all machines agree on the start
// positions.
void RestartFinishedNetworkGame() {
    const int32_t seed = shell::FastRandom();
    RestartNetworkGame(seed);
    AddNetMsg_RestartNetworkGame(seed);
}

// ---- Last man standing and tag records ----

void ApplyLastManStandingRestart(uint32_t vraskId, int32_t seed) {
    if (!Playing()) return;
    NetGameData& d = Data();
    // Names one Vrask and makes everybody else a marine, which undoes the conversions of the last
    // round. The local player goes through ChangeLocalSpecies because its block has to change as
    // well as its slot.
    ChangeLocalSpecies(vraskId == LocalNetPlayerId() ? world::kSpeciesVrask : world::kSpeciesMarine);
    for (NetPlayerSlot& slot : d.players)
        if (slot.id != 0) slot.species = slot.id == vraskId ? world::kSpeciesVrask : world::kSpeciesMarine;
    d.respawnSeed = seed;
    world::SetGameFlagBits(world::kGameRestartLevel);
    FormatNetText(kTextRoundRestarts, nullptr, nullptr);
}

void ApplyLastManStandingRestartInfo(uint32_t id) {
    if (Playing()) ShowNetTextWithPlayerName(kTextNextVrask, id, 0);
}

void ApplyLastManStandingCountDown(int32_t count) {
    if (!Playing()) return;
    // 255 is the round-over signal from UpdateLastManStanding, not a count; any other value is
    // shown as a number, such as "3...".
    if (count == 255) {
        FormatNetText(kTextRoundOver, nullptr, nullptr);
        FormatNetText(kTextRoundOverClient, nullptr, nullptr);
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d...", count);
    player::PostHUDMessage(text);
}

void ApplyLastManStandingLastMan(uint32_t id) {
    if (Playing()) ShowNetTextWithPlayerName(kTextLastMan, id, 0);
}

// Gives the role to one player but takes it from nobody: the previous one changes through
// ChooseTagGameRespawnSpecies when it respawns.
void ApplyNewTaggedPlayer(uint32_t id) {
    if (!Playing()) return;
    NetGameData& d = Data();
    const int32_t tagged = TaggedSpecies();
    const int32_t slot = FindPlayerSlot(id);
    if (slot >= 0) d.players[static_cast<size_t>(slot)].species = tagged;
    if (id == LocalNetPlayerId()) ChangeLocalSpecies(tagged);
    d.tagTimer = 5 * shell::kFixedOne;
}

void ResetGameTypes() {
    // Start positions, the availability count and the text buffer all go at once, so the starts
    // must be taken from the level again before anyone can be placed. Settings and slots are kept
    // elsewhere and stay.
    State() = TypesState{};
}

}  // namespace kov::net
