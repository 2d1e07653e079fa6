// The level's message history and its save block, and the mission objectives the hooks drive.
#include "player/message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/hud_gadgets.h"
#include "player/language_texts.h"
#include "player/mission_objective.h"
#include "shell/core/bytes.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_test_seam.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

// Drives the message history and the mission objectives, reading many results back from the HUD's
// text report. Messages go into a history of 64 entries; each press posts one entry as a line and
// steps the cursor, and the update lets the display timer run out. The objective tests reuse this
// fixture because revealing and completing post their texts to the same report. The history,
// gadgets and texts are shared state, reset before and after each test.
class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHUDGadgets();
        CreateRootGadget();
        RecreateHUDGadget();
        ResetMessageHistory();
        world::GameState() = world::GameStateRecord{};
        ResetLanguageTextObjects();
        // AddLanguageText fills the next free slot, so counting up from 0 straight after the reset
        // makes each slot number equal its id. The range covers the 65 messages of the first test.
        for (int id = 0; id <= 70; ++id) {
            shell::SetTextStringForTesting(id, "message " + std::to_string(id));
            AddLanguageText(("message " + std::to_string(id)).c_str());
        }
        shell::SetTextStringForTesting(kMessageHistoryTitleText, "Log");
    }
    void TearDown() override {
        ResetMessageHistory();
        ResetHUDGadgets();
        ResetLanguageTextObjects();
        shell::ResetFrameTime();
        world::GameState() = world::GameStateRecord{};
        sound::ResetSoundServices();
        world::ResetSaveBuffer();
    }
    // The number each press shows, read from the posted line ("Log N (...").
    int Press() {
        const size_t before = TextReportLines().size();
        ShowMessageHistoryEntry();
        const std::vector<std::string> lines = TextReportLines();
        if (lines.size() == before) return 0;
        // Skips the four characters of "Log "; stoi then stops at the first character that is no
        // digit, so "Log 3 (01h" gives 3.
        return std::stoi(lines.back().substr(4));
    }
};

TEST_F(MessageLogTest, TheSixtyFifthMessageIsShownAndSoundedButNotKept) {
    sound::StartSoundSystemForTesting();
    world::GameState().Species = world::kSpeciesZharkrin;
    for (int id = 1; id <= 65; ++id) ShowAndLogMessage(id);
    EXPECT_EQ(GetMessageHistory().Count, kMaxMessageHistory);
    // Ids start at 1, so entry n holds id n + 1. The last slot has 64 because a full history drops
    // the newcomer, not the oldest.
    EXPECT_EQ(GetMessageHistory().Entries[63].TextId, 64);
    EXPECT_EQ(TextReportLines().back(), "message 65");
    // The Zharkrin's message sound for every one of them (the report's typing sounds aside).
    int sounded = 0;
    for (const sound::PlayedSound& p : sound::TakeSoundsPlayedForTesting()) sounded += p.number == 108;
    EXPECT_EQ(sounded, 65);
}

TEST_F(MessageLogTest, FourPressesOverThreeMessagesShowThreeTwoOneThree) {
    world::GameState().ClockHours = 1;
    world::GameState().ClockMinutes = 2;
    // Three and a half seconds in fixed point. The line expected below reads 03s, so the fraction
    // is cut off, not rounded.
    world::GameState().ClockSeconds = 3 * shell::kFixedOne + 0x8000;
    for (int id : {10, 11, 12}) AddMessageToHistory(id);
    UpdateMessageHistory();  // the timer is out: the next press starts from the newest
    EXPECT_EQ(Press(), 3);
    EXPECT_EQ(TextReportLines().back(), "Log 3 (01h02m03s) \n \nmessage 12");
    EXPECT_EQ(Press(), 2);
    EXPECT_EQ(Press(), 1);
    EXPECT_EQ(Press(), 3);
    // Four seconds without a press: the next one shows the newest again.
    EXPECT_EQ(Press(), 2);
    // Each update now lasts one second, so four of them use up the display time. Without the wait
    // the next press would go on from 2 to 1.
    shell::SetFrameTimesForTesting(shell::kFixedOne, shell::kFixedOne);
    for (int i = 0; i < 4; ++i) UpdateMessageHistory();
    EXPECT_EQ(Press(), 3);
}

TEST_F(MessageLogTest, AnEmptyHistoryShowsNothing) {
    UpdateMessageHistory();
    EXPECT_EQ(Press(), 0);
}

TEST_F(MessageLogTest, TheSaveBlockRoundTripsItsEntries) {
    for (int id : {5, 6}) AddMessageToHistory(id);
    UpdateMessageHistory();
    Press();
    world::ResetSaveBuffer();
    SaveMessageHistory();
    const std::vector<uint8_t> block(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    // Five header words of 4 bytes, then 16 bytes for each entry: 20 + 2 * 16 = 52.
    ASSERT_EQ(block.size(), 20u + 2 * 16u);
    ResetMessageHistory();
    LoadMessageHistory(block);
    EXPECT_EQ(GetMessageHistory().Count, 2);
    EXPECT_EQ(GetMessageHistory().Cursor, 1);
    EXPECT_EQ(GetMessageHistory().DisplayTimer, kMessageHistoryDisplayTime);
    EXPECT_EQ(GetMessageHistory().Entries[1].TextId, 6);
}

// A block whose count or cursor lies beyond what the history can hold is refused whole: the entries
// kept are the ones before the load.
TEST_F(MessageLogTest, ABlockWithACountOrCursorBeyondTheHistoryIsRefused) {
    struct Row {
        const char* what;
        int32_t count, cursor, size;
    };
    // The sizes agree with the counts by 20 + 16 * count, even for -1, which gives 4, so those
    // rows are refused for their count or cursor. Only the last row has a wrong size: 68 where two
    // entries need 52.
    const Row rows[] = {
        {"count 65", 65, 0, 20 + 16 * 65},
        {"negative count", -1, 0, 4},
        {"cursor past the count", 2, 3, 20 + 16 * 2},
        {"negative cursor", 2, -1, 20 + 16 * 2},
        {"size disagreeing", 2, 1, 20 + 16 * 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetMessageHistory();
        // The entry with id 9 is there to survive; the block's entries carry 7, so one let in
        // would show.
        AddMessageToHistory(9);
        shell::ByteWriter out;
        out.I32(world::kSaveBlockMessageHistory);
        out.I32(row.size);
        out.I32(row.count);
        out.I32(row.cursor);
        out.I32(0);
        for (int32_t i = 0; i < std::max(row.count, 0); ++i)
            for (int32_t word : {7, 0, 0, 0}) out.I32(word);
        LoadMessageHistory(out.Buffer());
        EXPECT_EQ(GetMessageHistory().Count, 1);
        EXPECT_EQ(GetMessageHistory().Entries[0].TextId, 9);
    }
}

class MissionObjectiveTest : public MessageLogTest {
protected:
    // The objectives go before the base fixture takes the gadgets and texts away.
    void TearDown() override {
        for (MissionObjective* o : made_) DeleteMissionObjective(o);
        world::SetGameFlags(0);
        MessageLogTest::TearDown();
    }
    // made_ owns the objective until TearDown; a test that deletes one itself must also take it
    // out of made_.
    MissionObjective* Make(int32_t description, int32_t state, int32_t completion, int32_t kind) {
        made_.push_back(CreateMissionObjective(description, state, completion, kind));
        return made_.back();
    }
    std::vector<MissionObjective*> made_;
};

TEST_F(MissionObjectiveTest, ALockedObjectiveCompletesOnlyOnceUnlocked) {
    MissionObjective* o = Make(1, kObjectiveShownLocked, 2, 0);
    // An attempt made while locked is dropped, not remembered: unlocking later brings the
    // objective only to shown, and it has to be completed again.
    CompleteObjective(o);
    EXPECT_EQ(o->State(), kObjectiveShownLocked);
    UnlockObjective(o);
    EXPECT_EQ(o->State(), kObjectiveShown);
    CompleteObjective(o);
    EXPECT_EQ(o->State(), kObjectiveComplete);
    EXPECT_TRUE(o->CompletionShown());
    EXPECT_EQ(TextReportLines().back(), "message 2");
}

TEST_F(MissionObjectiveTest, CompletingRevealsTheNextAndTheDependantsAndTheLastRevealsNothing) {
    MissionObjective* first = Make(1, kObjectiveShown, 0, kObjectiveRevealsNext);
    MissionObjective* second = Make(3, kObjectiveHidden, 0, kObjectiveRevealsNext);
    MissionObjective* locked = Make(5, kObjectiveHiddenLocked, 0, 0);
    first->AddDependant(locked, kDependantReveal | kDependantUnlock);
    CompleteObjective(first);
    EXPECT_EQ(second->State(), kObjectiveShown);
    EXPECT_TRUE(second->DescriptionShown());
    // Revealed while locked, then unlocked.
    EXPECT_EQ(locked->State(), kObjectiveShown);
    // The next objective is revealed before the dependants. first has completion text 0, and
    // nothing is posted for it although slot 0 holds a text.
    EXPECT_EQ(TextReportLines(), (std::vector<std::string>{"message 3", "message 5"}));
    // The last of the list with kind 1: nothing follows it.
    CompleteObjective(locked);
    CompleteObjective(second);
    EXPECT_EQ(locked->State(), kObjectiveComplete);
}

TEST_F(MissionObjectiveTest, TheLevelCompletesWithAKindTwoObjective) {
    MissionObjective* o = Make(1, kObjectiveShown, 0, kObjectiveCompletesLevel);
    CompleteObjective(o);
    EXPECT_NE(world::GameFlags() & world::kGameLevelCompleted, 0);
}

// The list holds only the loaded level's objectives: emptied at level end, so an objective of the
// next load that reveals "the next" never reaches one of the level before.
TEST_F(MissionObjectiveTest, RevealingTheNextNeverReachesAnObjectiveOfAnEarlierLoad) {
    MissionObjective* old = Make(1, kObjectiveHidden, 0, 0);
    EmptyMissionObjectiveList();
    MissionObjective* fresh = Make(3, kObjectiveShown, 0, kObjectiveRevealsNext);
    EXPECT_EQ(MissionObjectives(), (std::vector<MissionObjective*>{fresh}));
    CompleteObjective(fresh);
    EXPECT_EQ(old->State(), kObjectiveHidden);
    // A deleted objective leaves the list and every link to it.
    MissionObjective* next = Make(5, kObjectiveHidden, 0, 0);
    fresh->AddDependant(next, kDependantReveal);
    DeleteMissionObjective(next);
    // next is the last one made, and TearDown would otherwise delete it a second time.
    made_.pop_back();
    EXPECT_EQ(MissionObjectives(), (std::vector<MissionObjective*>{fresh}));
    EXPECT_TRUE(fresh->Dependants().empty());
}

TEST_F(MissionObjectiveTest, ARestartPutsEveryObjectiveBackToItsFirstState) {
    MissionObjective* a = Make(1, kObjectiveHidden, 0, 0);
    MissionObjective* b = Make(3, kObjectiveShownLocked, 0, 0);
    RevealObjective(a);
    UnlockObjective(b);
    SetObjectiveState(b, kObjectiveComplete);
    ResetMissionObjectives();
    EXPECT_EQ(GetObjectiveState(a), kObjectiveHidden);
    EXPECT_EQ(GetObjectiveState(b), kObjectiveShownLocked);
    // The first state of b is already a shown one, so its description still counts as shown after
    // the reset.
    EXPECT_TRUE(b->DescriptionShown());
    EXPECT_EQ(GetObjectiveState(nullptr), 0);
}

}  // namespace
}  // namespace kov::player
