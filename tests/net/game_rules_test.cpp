// The game types' rules on one machine: booking and scoring deaths, kill values, lives, characters and
// respawn places. The machine hosts a skirmish (local id 100) and players are added to its table.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "net/game_types.h"
#include "net/network_game.h"
#include "net/session.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/random.h"
#include "world/game_state.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

// Hosts a game on this machine and drives its rules directly through the player table, without
// other machines. A case sets scores, flags, species or positions in the slots, calls a rule and
// reads the same global game data back; rules that belong to the frame are run through
// CollectNetworkMessages. The default is game type 0 with three players: id 100 in slot 0, then
// 200 and 201. A case that needs another type hosts again, which starts from cleared tables. The
// object lookups at the end stand apart and manage their own blocks.
class GameRulesTest : public ::testing::Test {
protected:
    void SetUp() override { Host(0); }
    // Settings, players and game state are global, so what one case leaves behind would change the
    // next.
    void TearDown() override {
        ResetNetServices();
        ResetGameTypes();
        world::GameState() = world::GameStateRecord{};
    }
    // The resets come first because they would wipe the settings made after them. Hosting must
    // succeed before players are added to its table. A failing assertion here leaves just this
    // function, not the case that called it.
    void Host(int32_t gameType, int32_t others = 2) {
        ResetNetServices();
        ResetGameTypes();
        GetNetGameSettings().skirmish = 1;
        ASSERT_EQ(HostNetworkSession("me", "rules", 0, gameType, 0), 1);
        GetNetGameSettings().netState = kNetStatePlaying;
        for (int32_t i = 0; i < others; ++i) AddNetPlayer(200 + static_cast<uint32_t>(i), "other");
    }
    // Takes a position in the table and not a player id: id 200 is Slot(1).
    NetPlayerSlot& Slot(int32_t i) { return GetNetGameData().players[static_cast<size_t>(i)]; }
};

// With two players the factor stays at 1.0, which is 65536 in 16.16, even though the scores differ
// by 1500.
TEST_F(GameRulesTest, TwoPlayersHaveASkillFactorOfOne) {
    Host(0, 1);
    Slot(1).score = 1500;
    EXPECT_EQ(SkillFactor(1), 65536);
}

// With three players the factor counts. 40 / 13 is about 3.077, and a base value of 100 times that
// is 307.69, which is truncated to 307.
TEST_F(GameRulesTest, AStrongVictimIsWorthMore) {
    Slot(1).score = 1500;
    const int32_t factor = SkillFactor(1);
    EXPECT_NEAR(factor / 65536.0, 40.0 / 13.0, 0.001);
    EXPECT_EQ(KillValue(1, 0), 307);
}

// Victim and killer carry the same id. The base value of 100 is taken off the score and off the
// points conceded, and the death still counts as a kill of species 0.
TEST_F(GameRulesTest, ASuicideCostsTheBaseValue) {
    ScoreNetworkKill(100, 100, 0, 0);
    EXPECT_EQ(Slot(0).score, -100);
    EXPECT_EQ(Slot(0).pointsConceded, -100);
    EXPECT_EQ(Slot(0).kills[0], 1);
}

// In game type 1 both players are species 0 and so on the same side. The loss is booked twice, on
// the killer and on the species total.
TEST_F(GameRulesTest, ATeamKillCostsTheTeamToo) {
    Host(1);
    ScoreNetworkKill(200, 100, 0, 0);
    EXPECT_EQ(Slot(0).score, -100);
    EXPECT_EQ(GetNetGameData().speciesScores[0], -100);
}

TEST_F(GameRulesTest, SpeciesFromTheNetworkNeverIndexOutsideTheTables) {
    // Victim species 99 and killer species -7: booked as a marine killed by no player, nothing overrun.
    ScoreNetworkKill(200, 100, 99, -7);
    EXPECT_EQ(Slot(1).otherDeaths, 1);
    EXPECT_EQ(GetNetGameData().deathsBySpecies[0], 1);
    ScoreNetworkKill(200, 100, -3, 1000);
    EXPECT_EQ(Slot(1).otherDeaths, 2);
    ScoreNetworkKill(12345, 100, 0, 0);  // no such victim
    // The total is unchanged from the second death: a victim id that is not in the table books
    // nothing at all.
    EXPECT_EQ(GetNetGameData().deathsBySpecies[0], 2);
}

// The tagged player dies without a player as killer, so there is nobody to take the tag over by a
// kill, and it moves from slot 1 to slot 2.
TEST_F(GameRulesTest, TagPassesToTheNextPlayerWhenTheTaggedOneFalls) {
    Host(3);
    Slot(1).species = world::kSpeciesZharkrin;
    ScoreNetworkKill(200, 0, world::kSpeciesZharkrin, kNoPlayerKiller);
    EXPECT_EQ(Slot(2).species, world::kSpeciesZharkrin);
    // A marine killing a marine scores nothing in Zharkrin tag.
    ScoreNetworkKill(200, 100, 0, 0);
    EXPECT_EQ(Slot(0).score, 0);
}

// Four kills at 75 make 300, exactly the limit, so reaching it is enough. The time limit is 0,
// which leaves the score as the reason for the end.
TEST_F(GameRulesTest, CoOperativeScoresComeFromNpcKills) {
    Host(4);
    GetNetGameSettings().scoreLimit = 300;
    GetNetGameSettings().timeLimit = 0;
    Slot(1).npcKills[0] = 4;  // 4 x 75
    shell::SetFrameTimesForTesting(4096, 4096);
    CollectNetworkMessages();
    EXPECT_EQ(GetNetGameSettings().netState, kNetStateGameOver);
}

// Of 2 lives, a living player has 2 - 0 - 1 = 1 left, since the current life is taken off. Once
// dead there is no current life to take off: after one death 2 - 1 = 1 remains and a respawn is
// allowed, after two deaths none remains.
TEST_F(GameRulesTest, LivesRunOutAfterTheirCount) {
    GetNetGameSettings().lives = 2;
    EXPECT_EQ(GetLivesRemaining(), 1);  // alive: this life is counted
    Slot(0).flags = kSlotInPlay;        // dead
    ScoreNetworkKill(100, 200, 0, 0);
    EXPECT_EQ(GetLivesRemaining(), 1);
    EXPECT_EQ(CanPlayerRespawn(), 1);
    ScoreNetworkKill(100, 200, 0, 0);
    EXPECT_EQ(CanPlayerRespawn(), 0);
}

// Three players start. With one out of play two are left and the game goes on; with the second out
// a single one is left and the next pass ends it.
TEST_F(GameRulesTest, LivesEndADeathmatchWhenOneIsLeftInPlay) {
    GetNetGameSettings().lives = 3;
    GetNetGameSettings().timeLimit = 0;
    Slot(1).flags = 0;
    shell::SetFrameTimesForTesting(4096, 4096);
    CollectNetworkMessages();
    EXPECT_EQ(GetNetGameSettings().netState, kNetStatePlaying);
    Slot(2).flags = 0;
    CollectNetworkMessages();
    EXPECT_EQ(GetNetGameSettings().netState, kNetStateGameOver);
}

TEST_F(GameRulesTest, CharactersFollowTheLimits) {
    GetNetGameSettings().skirmish = 0;  // a skirmish opens every place
    GetNetGameSettings().weaponAllowed[0] = 0;  // forbids class 2
    GetNetGameSettings().maxMarines = 3;
    // The skirmish set the settings' Vrask limit to 0 when it was hosted; they keep it.
    EXPECT_EQ(CountAvailableCharacters(0), 3 + 8);
    EXPECT_EQ(GetCharacterAvailability().marineClasses[2], 0);
    int32_t character = 4;  // class 2
    world::GameState().NetworkMode = world::kNetworkModeClient;
    // Character 4 falls on the forbidden class, so the search moves forward to the next allowed
    // one, 5. The argument is changed in place.
    SelectAllowedCharacter(character, true);
    EXPECT_EQ(character, 5);
}

// Minus one means no start, and callers have to expect it. The last call must accept a null object
// when there is nothing to place.
TEST_F(GameRulesTest, ASpeciesWithoutStartsIsNotPlaced) {
    EXPECT_EQ(ChooseRespawnStart(), -1);
    EXPECT_EQ(SynchronisedRespawnStart(5), -1);
    ChooseRespawnPosition(nullptr, 0);  // no start, no player: nothing happens
}

TEST_F(GameRulesTest, ARespawnLandsFarFromTheOthers) {
    std::vector<NetStartPosition> starts;
    for (int32_t i = 0; i < 8; ++i) starts.push_back({{i * 10000, 0, 0}, {}});
    SetNetStartPositions(0, starts);
    Slot(1).position = {5000, 0, 0};
    Slot(2).position = {40000, 0, 0};
    // The choice is random among suitable starts, so many seeds are tried. The distance that
    // counts is the one to the nearer of the two others: the start at 20000 is 15000 away from the
    // player at 5000, the one at 40000 is 0 away from the other player.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        shell::SeedFastRandom(seed);
        const int32_t start = ChooseRespawnStart();
        ASSERT_GE(start, 0);
        const int32_t x = starts[static_cast<size_t>(start)].position.x;
        EXPECT_GT(std::min(std::abs(x - 5000), std::abs(x - 40000)), kRespawnClearDistance) << seed;
    }
    // Nobody is far enough: the farthest is taken.
    Slot(1).position = {20000, 0, 0};
    Slot(2).position = {50000, 0, 0};
    // Distances to the nearer player are 20000 for the start at 0, 10000 for 30000 and 15000 for
    // 35000, so the first start wins.
    SetNetStartPositions(0, {{{0, 0, 0}, {}}, {{30000, 0, 0}, {}}, {{35000, 0, 0}, {}}});
    EXPECT_EQ(ChooseRespawnStart(), 0);
}

TEST_F(GameRulesTest, SynchronisedPlacementGivesEveryPlayerItsOwnStart) {
    SetNetStartPositions(0, {{{0, 0, 0}, {}}, {{1, 0, 0}, {}}, {{2, 0, 0}, {}}});
    // Each player's machine works out its own start: together they are all different.
    std::set<int32_t> taken;
    for (int32_t slot = 0; slot < 3; ++slot) {
        // The local player is recognised by its id, so moving that id to another slot plays the
        // part of the machine in that slot. The second swap restores the table; for slot 0 both do
        // nothing. The shared seed of 1234 is what makes the separate results fit together without
        // a collision.
        std::swap(Slot(0).id, Slot(slot).id);  // this machine's player in that slot
        taken.insert(SynchronisedRespawnStart(1234));
        std::swap(Slot(0).id, Slot(slot).id);
    }
    EXPECT_EQ(taken, (std::set<int32_t>{0, 1, 2}));
}

TEST_F(GameRulesTest, ARestartClearsTheGameAndStoresItsValue) {
    Slot(1).score = 50;
    GetNetGameData().gameTime = 99;
    GetNetGameSettings().netState = kNetStateGameOver;
    RestartNetworkGame(0);
    EXPECT_EQ(GetNetGameSettings().netState, kNetStatePlaying);
    EXPECT_EQ(Slot(1).score, 0);
    EXPECT_EQ(GetNetGameData().gameTime, 0);
    // The restart was given 0, and the stored seed is 1.
    EXPECT_EQ(GetNetGameData().respawnSeed, 1);
    EXPECT_NE(world::GameFlags() & world::kGameRestartLevel, 0);
}

}  // namespace
}  // namespace kov::net

namespace kov::net {
namespace {

// An object's id is the second half of its name. Lookup by id is restricted to certain kinds, so
// the rocket is found and the block of kind 50 is not, while lookup by name needs both halves to
// match.
TEST(NetObjects, RecordsFindObjectsByIdOrNameAmongTheirKinds) {
    world::InitialiseStrategyBlocks();
    world::StrategyBlock* rocket = world::AllocateStrategyBlock();
    rocket->Kind = 31;
    rocket->Name = chunks::SBName::FromHalves(5, 0x0B000007);
    world::StrategyBlock* light = world::AllocateStrategyBlock();
    light->Kind = 50;  // not a kind others name by id
    light->Name = chunks::SBName::FromHalves(6, 0x0B000008);
    world::StrategyBlock* lever = world::AllocateStrategyBlock();
    lever->Kind = 16;
    lever->Name = chunks::SBName::FromHalves(3, 9);
    world::StrategyBlock* track = world::AllocateStrategyBlock();
    track->Kind = 54;
    track->Name = chunks::SBName::FromHalves(4, 1);
    EXPECT_EQ(FindNetObjectById(0x0B000007), rocket);
    EXPECT_EQ(FindNetObjectById(0x0B000008), nullptr);
    // The top byte of an id tells the owner's slot: 0x0B gives slot 1, and a top byte of 0 belongs
    // to no slot.
    EXPECT_EQ(NetSlotOfObjectId(0x0B000007), 1);
    EXPECT_EQ(NetSlotOfObjectId(7), -1);
    EXPECT_EQ(FindNetObjectByName(chunks::SBName::FromHalves(3, 9)), lever);
    EXPECT_EQ(FindNetObjectByName(chunks::SBName::FromHalves(3, 8)), nullptr);
    // The expected sum is 11, which fits the first name halves of the lever and the track, 3 and
    // 4, weighted 1 and 2 in order of allocation. Without blocks the result is 1, not 0.
    EXPECT_EQ(StrategySynchChecksum(), 1 * 3 + 2 * 4);
    world::DestroyAllStrategyBlocks();
    EXPECT_EQ(StrategySynchChecksum(), 1);
}

TEST(NetObjects, StagingAreasHoldTheirBitsAndValues) {
    SetFragmentalObjectBit(9, true);
    EXPECT_NE(GetFragmentalObjectBit(9), 0);
    // Bit 9 is bit 1 of byte 1, hence 0x02. The area holds 64 bits, so index 64 is the first one
    // outside and is ignored.
    EXPECT_EQ(FragmentalObjectBits()[1], 0x02);
    SetFragmentalObjectBit(9, false);
    EXPECT_EQ(GetFragmentalObjectBit(9), 0);
    SetFragmentalObjectBit(64, true);  // outside: nothing
    // Values take two bits, four to a byte, so 7 is kept as 3. Entry 5 is the second in byte 1 and
    // sits two bits up: 3 << 2 is 12.
    SetStrategySynchValue(5, 7);
    EXPECT_EQ(GetStrategySynchValue(5), 3);
    EXPECT_EQ(StrategySynchValues()[1], 3u << 2);
    // The staging areas are global, so they are emptied for whatever runs next.
    ResetNetworkGame();
}

}  // namespace
}  // namespace kov::net
