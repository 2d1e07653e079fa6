// Kills and scores between machines of one process over the in-memory network.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/kill_cause.h"
#include "net/kill_messages.h"
#include "net/net_ghosts.h"
#include "player/hud_gadgets.h"
#include "player/weapon_templates.h"
#include "shell/core/language.h"
#include "tests/net/net_game_harness.h"

namespace kov::net {
namespace {

using testing::NetGameMachines;

// Plays kills between two or three machines in one process and checks what the HUD says, what the
// score tables hold and which corpses exist. The dying machine is selected and sends the kill
// message, then a few frames carry it to the host and on to the others. Whether a kill counts
// depends on the victim having a body on the receiving machine, so the game is started with or
// without bodies. The machines share one HUD and one world, so a line shown by three machines
// appears three times.
class KillMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every text "T<id>" but the kill texts, which name their players.
        std::string file;
        for (int id = 1; id <= shell::kLanguageTextCount; ++id) {
            // Ids count from 1, and the entries are quoted and parted by a space. %1 takes the
            // victim and %2 the killer, so the finished line can be compared word for word.
            file += id == kTextKilledBy ? "\"%1 was killed by %2\" " : "\"T" + std::to_string(id) + "\" ";
        }
        shell::LoadLanguageTextsFromBytes(std::vector<uint8_t>(file.begin(), file.end()));
        player::CreateRootGadget();
        player::RecreateHUDGadget();
    }
    void TearDown() override {
        player::ResetHUDGadgets();
        shell::ResetLanguageTexts();
    }
    // A deathmatch with no limits, its level under way; the players' bodies seen by the others or not.
    static bool StartDeathmatch(NetGameMachines& m, bool showPlayers) {
        const bool hosted = m.Host(0, [](NetGameSettings& s) {
            s.timeLimit = 0;
            s.scoreLimit = 0;
        });
        if (!hosted || !m.JoinAll()) return false;
        m.Steps(10);
        m.StartLevel();
        // This only switches the bodies on. They are made inside the frames that follow, and only
        // while a machine is in the playing state, so the level must start first.
        if (showPlayers) m.ShowPlayersToEachOther();
        m.Steps(4);
        return true;
    }
};

TEST_F(KillMessagesTest, ADeathmatchKillShowsOnEveryMachineAndScoresOnAll) {
    NetGameMachines m(3);
    ASSERT_TRUE(StartDeathmatch(m, true));
    const uint32_t killer = m.Id(1);
    player::RecreateHUDGadget();
    m.Select(2);
    // The profile form of the message names no killer, so it is taken from this field of the dying
    // machine.
    GetNetGameData().lastAttackerId = killer;
    const player::DamageProfile* pulse = player::GetDamageProfile(5);
    ASSERT_NE(pulse, nullptr);
    AddNetMsg_PlayerKilled(77, pulse);
    m.Steps(8);
    const std::vector<std::string> lines = player::TextReportLines();
    // The cause travels as a single character code, which ends the line after the names and a
    // space.
    const std::string cause(1, static_cast<char>(KillCauseCodeOfProfile(pulse->ProfileId)));
    const std::string expected = "player2 was killed by player1 " + cause;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 3) << "the dying machine, the host and the third";
    const std::vector<std::vector<int32_t>> scores = m.Scores();
    EXPECT_GT(scores[0][0], 0);
    // The host's own table is the reference, and the clients' copies must match it slot for slot.
    EXPECT_EQ(scores[1], scores[0]);
    EXPECT_EQ(scores[2], scores[0]);
    EXPECT_EQ(m.Data(1).players[0].kills[1], 1);
    EXPECT_EQ(m.Data(2).players[0].kills[1], 1);
    // The body the others saw lies there now as the corpse the dying machine made.
    EXPECT_NE(FindNetGhost(static_cast<int32_t>(m.Id(2)), 77), nullptr);
}

TEST_F(KillMessagesTest, AKillFromAPlayerNotSeenHereIsNeitherShownNorBooked) {
    NetGameMachines m(3);
    ASSERT_TRUE(StartDeathmatch(m, false));  // nobody has a body on the others' machines
    const uint32_t killer = m.Id(1);
    const uint32_t victim = m.Id(2);
    // This is the precondition of the test: the victim has no body, though both player ids are
    // real, so nothing else can be the reason for dropping the kill.
    ASSERT_EQ(FindNetGhost(static_cast<int32_t>(victim), kPlayerGhostObjectId), nullptr);
    player::RecreateHUDGadget();
    m.Select(2);
    AddNetMsg_PlayerKilled(77, killer, world::kSpeciesMarine, world::kSpeciesMarine, 0xB1);
    m.Steps(8);
    const std::vector<std::string> lines = player::TextReportLines();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("was killed") != std::string::npos; }));
    // The dying machine is checked too: it must not book its own death ahead of the others.
    for (int32_t machine = 1; machine <= 3; ++machine) {
        for (const NetPlayerSlot& slot : m.Data(machine).players) {
            for (int32_t k : slot.kills) EXPECT_EQ(k, 0) << machine;
            EXPECT_EQ(slot.score, 0) << machine;
            EXPECT_EQ(slot.pointsConceded, 0) << machine;
            EXPECT_EQ(slot.otherDeaths, 0) << machine;
        }
    }
    EXPECT_EQ(FindNetGhost(static_cast<int32_t>(victim), 77), nullptr);
}

TEST_F(KillMessagesTest, KillerCodesAndTextsFollowTheProfile) {
    EXPECT_EQ(KillerCodeOfProfile(0, 35), kKillerCodeVrask);
    EXPECT_EQ(KillerCodeOfProfile(1, 38), kKillerCodeZharkrin);
    EXPECT_EQ(KillerCodeOfProfile(2, 41), kKillerCodeMarine);
    // Profile 33 has no killer code of its own, so the first argument comes back unchanged.
    EXPECT_EQ(KillerCodeOfProfile(2, 33), 2);
    EXPECT_EQ(KillCauseCodeOfProfile(100), 0xA0);
    EXPECT_EQ(KillCauseCodeOfProfile(259), 0xA0);
}

TEST_F(KillMessagesTest, AKillNamingAPlayerWhoIsNotThereCreditsNobody) {
    NetGameMachines m(2);
    ASSERT_TRUE(StartDeathmatch(m, true));
    m.Select(2);
    // 0xBAD is no player's id, while the victim does have a body here, so the death itself is
    // believed.
    AddNetMsg_PlayerKilled(5, 0xBADu, 0, 0, 0xA0);
    m.Steps(6);
    for (const NetPlayerSlot& slot : m.Data(1).players)
        for (int32_t k : slot.kills) EXPECT_EQ(k, 0);
    // The death is still booked to the victim in slot 1, as one without a killer, unlike a kill
    // whose victim is not seen.
    EXPECT_EQ(m.Data(1).players[1].otherDeaths, 1);
}

}  // namespace
}  // namespace kov::net
