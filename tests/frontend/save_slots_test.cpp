// The slot table from the save files' headers: which files are listed, what each slot shows, and the
// time of the file's last write.
#include "frontend/save_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_platform.h"

namespace kov::frontend {
namespace {

class SaveSlotsTest : public ::testing::Test {
protected:
    SaveSlotsTest() {
        ResetSaveSlots();
        platform_.files.AddDirectory("Dravost/User_Profiles");
    }
    ~SaveSlotsTest() override { ResetSaveSlots(); }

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

}  // namespace
}  // namespace kov::frontend
