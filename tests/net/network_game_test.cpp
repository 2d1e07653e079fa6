// Two to eight machines of a network game over a lossy in-memory network: they join, start the level
// and play each game type to its limit, and every machine ends with the host's scores.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "player/player_status.h"
#include "shell/core/random.h"
#include "tests/net/net_game_harness.h"

namespace kov::net {
namespace {

using testing::NetGameMachines;

platform::NetFaults Lossy() {
    platform::NetFaults faults;
    faults.lossPercent = 10;
    faults.duplicatePercent = 5;
    faults.reorderPercent = 10;
    faults.minDelayMs = 5;
    faults.maxDelayMs = 40;
    return faults;
}

bool AllOver(NetGameMachines& m) {
    for (int32_t i = 1; i <= m.Count(); ++i)
        if (m.State(i) != kNetStateGameOver) return false;
    return true;
}

void ExpectScoresAgree(NetGameMachines& m) {
    const std::vector<std::vector<int32_t>> scores = m.Scores();
    for (size_t i = 1; i < scores.size(); ++i) EXPECT_EQ(scores[i], scores[0]) << "machine " << i + 1;
}

class NetworkGameTypes : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {};

TEST_P(NetworkGameTypes, PlayToTheLimitAndAgreeOnTheScores) {
    // Plain names, not a structured binding: the lambdas below capture them.
    const int32_t peers = std::get<0>(GetParam());
    const int32_t gameType = std::get<1>(GetParam());
    NetGameMachines m(peers, Lossy(), static_cast<uint32_t>(peers * 10 + gameType));
    ASSERT_TRUE(m.Host(gameType, [&](NetGameSettings& s) {
        s.timeLimit = gameType == 4 ? 1 : 0;
        s.scoreLimit = gameType == 4 ? 0 : 600;
        s.lives = 0;
    }));
    ASSERT_TRUE(m.JoinAll()) << "the join did not complete";
    m.Steps(24);
    // Every machine has every player in the same slot.
    for (int32_t i = 2; i <= peers; ++i)
        for (size_t slot = 0; slot < kNetMaxPlayers; ++slot)
            EXPECT_EQ(m.Data(i).players[slot].id, m.Data(1).players[slot].id);
    if (gameType == 1)
        for (int32_t i = 1; i <= peers; ++i) m.ChooseSpecies(i, i % 2);
    m.Steps(10);
    m.StartLevel();
    m.ShowPlayersToEachOther();

    shell::SeedFastRandom(static_cast<uint32_t>(peers + gameType));
    int32_t frame = 0;
    m.BeforeSend([&](int32_t machine) {
        // The host's player presses on through the rounds of last man standing.
        if (machine == 1) player::GetPlayerStatus().RequestFlags = gameType == 2 ? 0x2000u : 0u;
    });
    const int32_t limit = 16 * 60 * 20;
    for (; frame < limit && !AllOver(m); ++frame) {
        m.Step();
        if (frame % 6 != 0 || gameType == 4) continue;
        // Someone kills someone: in the tag games and last man standing the hunters do the killing.
        const int32_t victim = 1 + shell::FastRandom() % peers;
        int32_t killer = 1 + shell::FastRandom() % peers;
        if (gameType == 2 || gameType == 3 || gameType == 5) {
            const int32_t hunted = gameType == 3 ? world::kSpeciesZharkrin : world::kSpeciesVrask;
            killer = 0;
            for (int32_t i = 1; i <= peers; ++i)
                if (m.Data(i).mySpecies == hunted) killer = i;
            if (killer == 0) continue;  // between rounds
            if (gameType == 2 && m.Data(victim).mySpecies == world::kSpeciesVrask) continue;
        }
        if (killer == victim) continue;
        m.Kill(victim, killer);
    }
    ASSERT_TRUE(AllOver(m)) << "still playing after " << frame << " frames";
    m.Steps(48);  // the final scores and a description have gone round
    ExpectScoresAgree(m);
    const NetGameData& host = m.Data(1);
    int32_t best = 0;
    for (const NetPlayerSlot& slot : host.players) best = std::max(best, slot.score);
    if (gameType == 4) {
        EXPECT_EQ(host.gameTime, 60 * 65536);
    } else if (gameType != 2) {
        EXPECT_GE(best, 600);
    } else {
        EXPECT_EQ(host.lmsVraskSlot, peers - 1);  // every player had a round as the Vrask
    }
}

INSTANTIATE_TEST_SUITE_P(PeersAndTypes, NetworkGameTypes,
                         ::testing::Combine(::testing::Values(2, 4, 8), ::testing::Values(0, 1, 2, 3, 4, 5)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "Peers_Type" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(NetworkGame, AOneMinuteLimitEndsAtSixtySecondsOnEveryMachine) {
    NetGameMachines m(4, Lossy());
    ASSERT_TRUE(m.Host(0, [](NetGameSettings& s) {
        s.timeLimit = 1;
        s.scoreLimit = 0;
    }));
    ASSERT_TRUE(m.JoinAll());
    m.StartLevel();
    int32_t frames = 0;
    while (m.State(1) == kNetStatePlaying && frames < 2000) {
        m.Step();
        ++frames;
    }
    EXPECT_EQ(frames, 16 * 60);  // not a frame before
    EXPECT_EQ(m.Data(1).gameTime, 60 * 65536);
    m.Steps(48);
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(m.State(i), kNetStateGameOver) << i;
        EXPECT_EQ(m.Data(i).gameTime, 60 * 65536) << i;
    }
}

TEST(NetworkGame, ALeavingPlayerIsGoneFromEveryTable) {
    NetGameMachines m(3);
    ASSERT_TRUE(m.Host(0));
    ASSERT_TRUE(m.JoinAll());
    m.StartLevel();
    m.Steps(5);
    const uint32_t leaver = m.Id(3);
    m.Select(3);
    GetNetGameSettings().netState = kNetStateQuit;
    EndNetworkGame();
    m.Skip([](int32_t machine) { return machine == 3; });
    m.Steps(40);
    EXPECT_LT(m.Data(1).players.size(), 9u);
    m.Select(1);
    EXPECT_EQ(FindPlayerSlot(leaver), -1);
    m.Select(2);
    EXPECT_EQ(FindPlayerSlot(leaver), -1);
}

TEST(NetworkGame, TheNextHostTakesOverTheGame) {
    NetGameMachines m(3);
    ASSERT_TRUE(m.Host(0, [](NetGameSettings& s) { s.timeLimit = 1; s.scoreLimit = 0; }));
    ASSERT_TRUE(m.JoinAll());
    m.StartLevel();
    m.Steps(16 * 10);
    m.Network().Crash(0);
    m.Skip([](int32_t machine) { return machine == 1; });
    m.Steps(16 * 55);
    int32_t hosts = 0, over = 0;
    for (int32_t i = 2; i <= 3; ++i) {
        m.Select(i);
        hosts += world::GameState().NetworkMode == world::kNetworkModeHost;
        over += GetNetGameSettings().netState == kNetStateGameOver;
    }
    EXPECT_EQ(hosts, 1);
    EXPECT_EQ(over, 2);  // the new host ended the game at its time limit, and told the other
}

}  // namespace
}  // namespace kov::net

namespace kov::net {
namespace {

// A hostile peer sends records of every type with random payloads, some cut short and some of types
// that do not exist, every frame for a minute of play.
TEST(NetworkGame, AHostilePeerChangesNothingItMayNotAndTheOthersAgree) {
    NetGameMachines m(4, Lossy(), 99);
    ASSERT_TRUE(m.Host(0, [](NetGameSettings& s) {
        s.timeLimit = 0;
        s.scoreLimit = 0;
    }));
    ASSERT_TRUE(m.JoinAll());
    m.Steps(10);
    m.StartLevel();
    m.ShowPlayersToEachOther();
    uint32_t noise = 12345;
    auto next = [&] {
        noise = noise * 1103515245u + 12345u;
        return noise >> 8;
    };
    m.BeforeSend([&](int32_t machine) {
        if (machine != 4) return;
        for (int i = 0; i < 12; ++i) {
            const uint8_t type = static_cast<uint8_t>(next() % 60);
            size_t size = IsNetMessageType(type) ? NetRecordMaxSize(type) : 1 + next() % 8;
            if (next() % 8 == 0) size = 1 + next() % size;  // cut short, or a size of its own
            uint8_t* at = ReserveNetRecord(size);
            if (!at) break;
            at[0] = type;
            for (size_t b = 1; b < size; ++b) at[b] = static_cast<uint8_t>(next());
        }
    });
    for (int32_t frame = 0; frame < 16 * 60; ++frame) {
        m.Step();
        if (frame % 10 == 0) m.Kill(1 + frame / 10 % 3, 1 + (frame / 10 + 1) % 3);
    }
    // A lost score change is mended by the host's scores of each player, one every 2 s.
    m.BeforeSend({});
    m.Steps(16 * 18);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(m.State(i), kNetStatePlaying) << i;
        m.Select(i);
        EXPECT_EQ(GetNetGameSettings().gameType, 0);
        EXPECT_EQ(GetNetGameSettings().scoreLimit, 0);
    }
    const std::vector<std::vector<int32_t>> scores = m.Scores();
    EXPECT_EQ(scores[1], scores[0]);
    EXPECT_EQ(scores[2], scores[0]);
    int32_t total = 0;
    for (int32_t v : scores[0]) total += v;
    EXPECT_GT(total, 0);
    m.Select(1);
    EXPECT_GT(NetRefusalCount(), 0);
}

}  // namespace
}  // namespace kov::net
