// The slot table from the save files' headers: which files are listed, what each slot shows, and the
// time of the file's last write.
#include "frontend/save_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/level_names.h"
#include "frontend/menus.h"
#include "shell/headless_run.h"
#include "tests/support/test_platform.h"
#include "tests/support/time_zone.h"
#include "world/game_options.h"
#include "world/save_game.h"
#include "world/save_stream.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

class SaveSlotsTest : public ::testing::Test {
protected:
    SaveSlotsTest() {
        ResetSaveSlots();
        ResetUserProfiles();
        ResetMenus();
        world::ResetSaveGame();
        world::GameState() = world::GameStateRecord{};
        platform_.files.AddDirectory("Dravost/User_Profiles");
    }
    ~SaveSlotsTest() override {
        ResetSaveSlots();
        ResetUserProfiles();
        ResetMenus();
        world::ResetSaveGame();
        world::GameState() = world::GameStateRecord{};
    }

    // A stored profile of that name, as the profile page lists it.
    void AddProfile(const char* name) {
        UserProfile p;
        std::strncpy(p.Name, name, sizeof p.Name - 1);
        platform_.files.AddFile(std::string("Dravost/User_Profiles/") + name + ".prf", EncodeUserProfile(p));
    }
    UserProfile* ListedProfile(const char* name) {
        for (int32_t i = 0; i < UserProfileCount(); ++i)
            if (std::strcmp(UserProfileAt(i)->Name, name) == 0) return UserProfileAt(i);
        return nullptr;
    }
    int32_t ListedIndex(const char* name) {
        for (int32_t i = 0; i < UserProfileCount(); ++i)
            if (std::strcmp(UserProfileAt(i)->Name, name) == 0) return i;
        return -1;
    }
    // The header the game writes now, stored as the slot's whole file.
    void SaveHeaderNow(int32_t slot) {
        world::ResetSaveBuffer();
        WriteSaveGameHeader();
        const std::span<const uint8_t> block = world::SaveBufferContents();
        platform_.files.AddFile(MakeSaveFileName(slot), std::string(block.begin(), block.end()));
    }

    // A save file of the header, then `extra` bytes of game blocks, cut to `length` bytes when given.
    void AddSave(int32_t slot, const SaveGameHeader& header, size_t extra, int64_t writtenMs, size_t length = SIZE_MAX) {
        const auto encoded = EncodeSaveGameHeader(header);
        std::string bytes(encoded.begin(), encoded.end());
        bytes.append(extra, 'x');
        if (bytes.size() > length) bytes.resize(length);
        const std::string name = MakeSaveFileName(slot);
        platform_.files.AddFile(name, bytes);
        ASSERT_TRUE(platform_.files.SetLastWriteTime(name, writtenMs));
    }

    static SaveGameHeader Header() {
        SaveGameHeader h;
        h.Species = 1;
        h.EpisodeLevel = 4;
        h.Hours = 2;
        h.Minutes = 59;
        h.Seconds = 41 << 16 | 0x8000;
        h.Difficulty = 3;
        h.SavesLeft = 6;
        h.VersionMajor = 1;
        h.VersionMinor = 0;
        return h;
    }

    test::ScopedTimeZone zone_{"UTC0"};
    test::ScopedHeadlessPlatform platform_;
};

TEST_F(SaveSlotsTest, SlotsShowTheirHeaderAndWhenTheFileWasLastWritten) {
    constexpr int64_t kWritten = 1798349415250;  // Sunday 2026-12-27 05:30:15.250
    SaveGameHeader newer = Header();
    newer.VersionMinor = 1;
    SaveGameHeader foreign = Header();
    foreign.BlockSize = 160;
    AddSave(0, Header(), 0, kWritten);                      // exactly a header: a save with no game blocks
    AddSave(1, Header(), 40, kWritten + 1000, 163);         // one byte short of a header
    AddSave(2, foreign, 40, kWritten);
    AddSave(3, newer, 40, kWritten + 86400000);             // listed, not loadable
    ReadAllSaveSlotHeaders();
    const auto& slots = SaveSlotTable();

    const SaveSlotInfo& saved = slots[0];
    EXPECT_EQ(saved.Valid, 1);
    EXPECT_EQ(saved.Loadable, 1);
    EXPECT_EQ(saved.Species, 1);
    EXPECT_EQ(saved.EpisodeLevel, 4);
    EXPECT_EQ(saved.Hours, 2);
    EXPECT_EQ(saved.Minutes, 59);
    EXPECT_EQ(saved.Seconds, 41);
    EXPECT_EQ(saved.Difficulty, 3);
    EXPECT_EQ(saved.SavesLeft, 6);
    const SystemTime& t = saved.WriteTime;
    EXPECT_EQ(std::vector<int>({t.Year, t.Month, t.Day, t.DayOfWeek, t.Hour, t.Minute, t.Second, t.Milliseconds}),
              std::vector<int>({2026, 12, 27, 0, 5, 30, 15, 250}));

    const struct {
        int32_t slot;
        uint8_t valid;
        int32_t loadable;
        uint16_t day;
    } rows[] = {{1, 0, 0, 0}, {2, 0, 0, 27}, {3, 1, 0, 28}, {4, 0, 0, 0}};
    for (const auto& row : rows) {
        const SaveSlotInfo& slot = slots[static_cast<size_t>(row.slot)];
        EXPECT_EQ(slot.Valid, row.valid) << row.slot;
        EXPECT_EQ(slot.Loadable, row.loadable) << row.slot;
        EXPECT_EQ(slot.WriteTime.Day, row.day) << row.slot;
    }
    EXPECT_EQ(slots[3].VersionMinor, 1);
}

TEST_F(SaveSlotsTest, ASlotShowsItsFilesLastWriteInTheLocalTimeZone) {
    constexpr int64_t kWinter = 1798349415250;  // 2026-12-27 05:30:15.250 UTC, a Sunday
    constexpr int64_t kSummer = 1782883815250;  // 2026-07-01 05:30:15.250 UTC, a Wednesday
    const struct {
        const char* zone;
        int64_t written;
        std::vector<int> local;  // day, day of the week, hour, minute
    } rows[] = {
        {"UTC0", kWinter, {27, 0, 5, 30}},
        {"JST-9", kWinter, {27, 0, 14, 30}},
        {"XST10", kWinter, {26, 6, 19, 30}},  // the day before, a Saturday
        {"IST-5:30", kWinter, {27, 0, 11, 0}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kWinter, {27, 0, 6, 30}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, {1, 3, 7, 30}},  // summer time
    };
    for (const auto& row : rows) {
        test::ScopedTimeZone zone(row.zone);
        AddSave(0, Header(), 0, row.written);
        ReadAllSaveSlotHeaders();
        const SystemTime& t = SaveSlotTable()[0].WriteTime;
        EXPECT_EQ(std::vector<int>({t.Day, t.DayOfWeek, t.Hour, t.Minute}), row.local) << row.zone;
        EXPECT_EQ(t.Second, 15) << row.zone;
        EXPECT_EQ(t.Milliseconds, 250) << row.zone;
    }
}

TEST_F(SaveSlotsTest, SavesAreNamedAfterTheCurrentProfileAndGoWithIt) {
    AddProfile("Alice");
    AddProfile("Bob");
    ASSERT_EQ(ScanUserProfiles(), 1);
    SetCurrentUserProfile(ListedProfile("Alice"));
    EXPECT_EQ(MakeSaveFileName(2), "Dravost\\User_Profiles\\Alice_3.sav");
    SaveHeaderNow(2);

    // Another profile has slots of its own.
    SetCurrentUserProfile(ListedProfile("Bob"));
    ReadAllSaveSlotHeaders();
    EXPECT_EQ(SaveSlotTable()[2].Valid, 0);
    SetCurrentUserProfile(ListedProfile("Alice"));
    ReadAllSaveSlotHeaders();
    EXPECT_EQ(SaveSlotTable()[2].Valid, 1);

    // Deleting the profile takes the save that was made in it.
    SetCurrentUserProfile(nullptr);
    DeleteUserProfile(ListedIndex("Alice"));
    EXPECT_EQ(platform_.files.AllFiles(), std::vector<std::string>{"Dravost/User_Profiles/Bob.prf"});
}

TEST_F(SaveSlotsTest, TheHeaderSaysWhichLevelAndAnotherLevelsSaveIsNotLoadedIntoThisOne) {
    // Playing the third marine level at difficulty 2.
    ASSERT_TRUE(SelectMarineEpisodeLevel(2));
    world::GameState().Difficulty = 2;
    SaveHeaderNow(0);
    const auto file = platform_.files.Contents(MakeSaveFileName(0));
    ASSERT_TRUE(file && file->size() == kSaveGameHeaderSize);
    const auto byte = [&](size_t at) { return static_cast<uint8_t>((*file)[at]); };
    EXPECT_EQ(byte(16), world::kSpeciesMarine);
    EXPECT_EQ(byte(17), 2);  // the level
    EXPECT_EQ(byte(24), 2);  // the difficulty

    // Now on the second marine level: the save is not for it.
    ASSERT_TRUE(SelectMarineEpisodeLevel(1));
    world::GameState().Difficulty = 0;
    ReadAllSaveSlotHeaders();
    EXPECT_FALSE(world::IsSaveForCurrentLevel(SaveSlotTable()[0]));

    // The menus start the save's own level, at its difficulty, and the load is for that game.
    world::SetPendingLoadSlot(0);
    world::SetBonusMode(5);
    ASSERT_TRUE(ApplySelectedSaveSlot());
    EXPECT_STREQ(world::CurrentLevelName(), LevelFileNameAt(MarineEpisodeLevels()[2]));
    EXPECT_EQ(CurrentSpeciesLevelIndex()[world::kSpeciesMarine], 2);
    EXPECT_EQ(world::GameState().Difficulty, 2);
    EXPECT_EQ(world::BonusMode(), world::kBonusModeNone);
    EXPECT_EQ(world::PendingLoadSlot(), 0);
    EXPECT_TRUE(world::IsSaveForCurrentLevel(SaveSlotTable()[0]));
}

TEST_F(SaveSlotsTest, TheMenusStartASavesLevelOnceForEachLoad) {
    ASSERT_TRUE(SelectMarineEpisodeLevel(2));
    SaveHeaderNow(1);
    ASSERT_TRUE(SelectMarineEpisodeLevel(1));
    world::SetPendingLoadSlot(1);
    EXPECT_TRUE(RunMainMenus());
    EXPECT_EQ(CurrentSpeciesLevelIndex()[world::kSpeciesMarine], 2);
    // That game ended before its first frame carried out the load: the menus do not start it again
    // (a bounded run's menus then end).
    platform_.files.AddFile("credits.txt", "KOV\n#\n");
    shell::SetFrameLimit(2);
    EXPECT_FALSE(RunMainMenus());
    shell::SetFrameLimit(0);
    EXPECT_EQ(world::PendingLoadSlot(), world::kNoPendingSlot);
    // The saves were made with no profile chosen; the menus' profile page has chosen one since.
    SetCurrentUserProfile(nullptr);
    // A load asked for afresh starts the level again.
    world::SetPendingLoadSlot(1);
    EXPECT_TRUE(RunMainMenus());
}

TEST_F(SaveSlotsTest, APendingLoadThatCannotBeCarriedOutStartsNothing) {
    SaveGameHeader beyond = Header();
    beyond.Species = world::kSpeciesVrask;
    beyond.EpisodeLevel = static_cast<uint8_t>(kVraskEpisodeLength);  // one past the episode's last level
    SaveGameHeader newer = Header();
    newer.VersionMajor = 2;
    const struct {
        const char* what;
        std::optional<SaveGameHeader> header;
        uint8_t listed;
    } rows[] = {{"an empty slot", std::nullopt, 0},
                {"a level the episode does not hold", beyond, 0},
                {"a save of a newer program", newer, 1}};
    for (const auto& row : rows) {
        ASSERT_TRUE(SelectZharkrinEpisodeLevel(1));
        platform_.files.Remove(MakeSaveFileName(5));
        if (row.header) AddSave(5, *row.header, 0, 0);
        world::SetPendingLoadSlot(5);
        EXPECT_FALSE(ApplySelectedSaveSlot()) << row.what;
        EXPECT_EQ(world::PendingLoadSlot(), world::kNoPendingSlot) << row.what;
        EXPECT_EQ(SaveSlotTable()[5].Valid, row.listed) << row.what;
        EXPECT_EQ(SaveSlotTable()[5].Loadable, 0) << row.what;
        EXPECT_STREQ(world::CurrentLevelName(), LevelFileNameAt(ZharkrinEpisodeLevels()[1])) << row.what;
    }
    EXPECT_FALSE(ApplySelectedSaveSlot()) << "nothing pending";
}

}  // namespace
}  // namespace kov::frontend
