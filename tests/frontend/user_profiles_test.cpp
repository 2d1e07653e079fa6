/*
 * Exercises the profile store from the byte layout of one record up to the list built from a
 * folder. Sample makes a record with telltale values, AddProfileFile puts it into the test
 * platform's folder in stored form, and ScanUserProfiles turns the folder into a list that
 * GetFirstUserProfile and GetNextUserProfile walk. In the other direction, ApplyProfileSettings
 * loads the current profile into the live game settings, and SaveUserProfile brings those back
 * into the record and writes the file. The list and the current profile are shared state, so the
 * fixture resets them before and after each test.
 */
#include "frontend/user_profiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/menus.h"
#include "frontend/user_profiles_test_seam.h"
#include "shell/core/bytes.h"
#include "tests/support/test_platform.h"
#include "tests/support/time_zone.h"
#include "world/game_options.h"

namespace kov::frontend {
namespace {

// Ends in a slash because file names are appended to it directly.
const std::string kFolder = "Dravost/User_Profiles/";

class UserProfilesTest : public ::testing::Test {
protected:
    UserProfilesTest() {
        ResetUserProfiles();
        // Saving does not create the folder; without this line SaveUserProfile would return 0.
        platform_.files.AddDirectory("Dravost/User_Profiles");
    }
    ~UserProfilesTest() override { ResetUserProfiles(); }

    // A profile whose every field holds a value of its own, so a shifted field shows.
    static UserProfile Sample(const char* name, int64_t unixMs) {
        UserProfile p;
        // Copies at most 15 characters, so the last byte of the 16-byte field keeps its initial
        // value, which has to be the terminator.
        std::strncpy(p.Name, name, sizeof p.Name - 1);
        const ProfileTimeStamp stamp = MakeProfileTimeStamp(unixMs);
        p.Time = stamp.Time;
        p.FileTime = stamp.FileTime;
        // The values stay within 0 to 3, since a file with progress 4 is refused.
        for (int i = 0; i < 11; ++i) p.MarineProgress[i] = static_cast<uint8_t>(i % 4);
        p.ZharkrinProgress[3] = 2;
        p.VraskProgress[9] = 3;
        p.SpecialModeMarks[20] = kModeNewlyOpened;
        p.Gamma = 200;
        p.Flags121 = 0x81;
        // Elements 0 and 2 are the two words that a save inverts. They get opposite values so that
        // both directions of the flip are seen.
        p.FurtherDetail[0] = 1;
        p.FurtherDetail[1] = 5;
        p.FurtherDetail[2] = 0;
        p.FurtherDetail[3] = 7;
        p.CDVolume = 100;
        std::strcpy(p.NetworkName, "Gunner");
        p.Option496 = 96;
        p.EffectsVolume = 90;
        p.Option500 = 0;
        p.Option502 = 1;
        for (int i = 0; i < 6; ++i) p.DetailSettings[i] = 10 + i;
        // Numbering starts at 1 because a zero key byte would come back from a scan as
        // kUnboundKey.
        for (int c = 0; c < world::kKeyColumnCount; ++c)
            for (int k = 0; k < world::kKeyColumnSize; ++k) p.KeyColumns[c][k] = static_cast<uint8_t>(1 + c * 32 + k);
        for (int i = 0; i < 6; ++i) p.MouseOptions[i] = 20 + i;
        for (int i = 0; i < 13; ++i) p.JoystickOptions[i] = 30 + i;
        p.BestResults[0][0][0] = 0x11223344;
        p.BestResults[3][42][63] = -5;
        return p;
    }

    // A missing file gives an empty vector, so the caller's size check fails before bytes are read
    // at fixed offsets.
    std::vector<uint8_t> FileBytes(const std::string& name) {
        const auto contents = platform_.files.Contents(kFolder + name);
        if (!contents) return {};
        return std::vector<uint8_t>(contents->begin(), contents->end());
    }

    // Flips the inverted words in a copy first, as a save does, so that a scan flips them back to
    // the values in p.
    void AddProfileFile(const std::string& name, const UserProfile& p) {
        UserProfile stored = p;
        ToggleStoredProfileFlags(stored);
        platform_.files.AddFile(kFolder + name, EncodeUserProfile(stored));
    }

    test::ScopedTimeZone zone_{"UTC0"};
    test::ScopedHeadlessPlatform platform_;
};

// Makes its own reader for each call, so offsets can be checked in any order.
int32_t I32At(const std::vector<uint8_t>& b, size_t offset) {
    shell::ByteReader r(b.data(), b.size());
    r.Seek(offset);
    return r.I32();
}

TEST_F(UserProfilesTest, RecordIsWrittenFieldByFieldToItsLayoutAndReadBackTheSame) {
    const UserProfile p = Sample("Alice", 1700000000000);
    const std::vector<uint8_t> b = EncodeUserProfile(p);
    ASSERT_EQ(b.size(), kUserProfileSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "Alice");
    shell::ByteReader r(b.data(), b.size());
    r.Seek(16);
    EXPECT_EQ(r.U16(), p.Time.Year);
    EXPECT_EQ(r.U16(), p.Time.Month);
    r.Seek(32);
    EXPECT_EQ(r.U64(), p.FileTime);
    // Progress and mode marks take one byte per entry, in blocks that start at 40, 56, 72 and 88.
    EXPECT_EQ(b[40 + 3], 3);
    EXPECT_EQ(b[56 + 3], 2);
    EXPECT_EQ(b[72 + 9], 3);
    EXPECT_EQ(b[88 + 20], kModeNewlyOpened);
    EXPECT_EQ(b[120], 200);
    EXPECT_EQ(b[121], 0x81);
    // Offsets 180 and 188 hold the values as they are in memory, because the inversion belongs to
    // saving and not to EncodeUserProfile. The last pair is BestResults[3][42][63]: with 43 levels
    // of 64 words, 524 + 4 * ((3 * 43 + 42) * 64 + 63) = 44552.
    const std::vector<std::pair<size_t, int32_t>> words = {
        {180, 1},   {184, 5},   {188, 0},   {192, 7},   {196, 100}, {216, 96},      {220, 90},
        {224, 0},   {228, 1},   {232, 10},  {252, 15},  {448, 20},  {468, 25},      {472, 30},
        {520, 42},  {524, 0x11223344},      {44552, -5}};
    for (auto [offset, value] : words) EXPECT_EQ(I32At(b, offset), value) << "offset " << offset;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 200)), "Gunner");
    for (int c = 0; c < world::kKeyColumnCount; ++c) EXPECT_EQ(b[256 + c * 32], 1 + c * 32) << "column " << c;

    UserProfile back;
    ASSERT_TRUE(DecodeUserProfile(b, back));
    EXPECT_EQ(EncodeUserProfile(back), b);
}

TEST_F(UserProfilesTest, SavedProfileStoresTheTwoInvertedWordsAndScansBackUnchanged) {
    UserProfile p = Sample("Alice", 1700000000000);
    SetCurrentUserProfile(&p);
    // Loads the live settings from p before the save, which copies them into the current profile's
    // record. Without this the file would get whatever was live before.
    ApplyProfileSettings();
    ASSERT_EQ(SaveUserProfile(&p), 1);
    const std::vector<uint8_t> file = FileBytes("Alice.prf");
    ASSERT_EQ(file.size(), kUserProfileSize);
    EXPECT_EQ(I32At(file, 180), 0);  // 1 stored as 0
    EXPECT_EQ(I32At(file, 188), 1);  // 0 stored as 1
    EXPECT_EQ(p.FurtherDetail[0], 1);  // the record in memory unchanged

    SetCurrentUserProfile(nullptr);
    ASSERT_EQ(ScanUserProfiles(), 1);
    ASSERT_EQ(UserProfileCount(), 1);
    UserProfile* back = GetFirstUserProfile();
    EXPECT_EQ(back->FileStem, "Alice");
    // The time read back is the file's.
    int64_t written = 0;
    ASSERT_TRUE(platform_.files.LastWriteTime(kFolder + "Alice.prf", written));
    EXPECT_EQ(back->FileTime, MakeLocalTimeStamp(written).FileTime);
    // The scan takes the time from the file and fills in FileStem, so these are made equal before
    // the remaining fields are compared as encoded bytes.
    back->Time = p.Time;
    back->FileTime = p.FileTime;
    back->FileStem.clear();
    p.FileStem.clear();
    EXPECT_EQ(EncodeUserProfile(*back), EncodeUserProfile(p));
}

TEST_F(UserProfilesTest, KeyBytesZeroAreReadAsUnbound) {
    UserProfile p = Sample("Keys", 1700000000000);
    p.KeyColumns[kVraskKeys2][7] = 0;
    AddProfileFile("Keys.prf", p);
    ScanUserProfiles();
    EXPECT_EQ(GetFirstUserProfile()->KeyColumns[kVraskKeys2][7], kUnboundKey);
}

TEST_F(UserProfilesTest, ThePathComesFromTheScannedFileNeverFromTheStoredName) {
    // The stored name leads out of the folder, but the save uses the stem taken from Alice.prf.
    // One file in all at the end means that it replaced the file it was read from.
    AddProfileFile("Alice.prf", Sample("..\\..\\evil", 1700000000000));
    ScanUserProfiles();
    UserProfile* p = GetFirstUserProfile();
    SetCurrentUserProfile(p);
    ASSERT_EQ(SaveUserProfile(p), 1);
    for (const std::string& f : platform_.files.AllFiles()) EXPECT_EQ(f.rfind(kFolder, 0), 0u) << f;
    EXPECT_EQ(platform_.files.AllFiles().size(), 1u);
    EXPECT_EQ(FileBytes("Alice.prf").size(), kUserProfileSize);
}

TEST_F(UserProfilesTest, AFreshProfileIsSavedUnderItsNameMadeSafe) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Bob", "Bob"}, {"a/b:c*d", "a_b_c_d"}, {"..\\up", "_up"}, {"...", "DeadMeat"}, {"", "DeadMeat"}};
    for (const auto& [typed, stem] : rows) EXPECT_EQ(SanitiseProfileFileStem(typed), stem) << typed;
    UserProfile p = Sample("x/y", 1700000000000);
    // A record without a FileStem gets one from its name at the first save and keeps it, so later
    // saves reach the same file.
    ASSERT_EQ(SaveUserProfile(&p), 1);
    EXPECT_EQ(FileBytes("x_y.prf").size(), kUserProfileSize);
    EXPECT_EQ(p.FileStem, "x_y");
}

TEST_F(UserProfilesTest, NamesLongerThanTheirFieldsAreCutAndNeverReachTheNextField) {
    UserProfile p = Sample("Alice", 1700000000000);
    SetCurrentUserProfile(&p);
    ApplyProfileSettings();
    world::LiveProfileSettings().NetworkName = std::string(40, 'N');
    ASSERT_EQ(SaveUserProfile(&p), 1);
    const std::vector<uint8_t> b = FileBytes("Alice.prf");
    // The field is 16 bytes at offset 200, so 40 letters are cut to 15 and a terminator. Option496
    // follows at 216 and must still read 96.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 200)), std::string(15, 'N'));
    EXPECT_EQ(I32At(b, 216), 96);
}

TEST_F(UserProfilesTest, ShortLongOrDamagedFilesAreRefusedWithTheRestStillListed) {
    const UserProfile good = Sample("Good", 1700000000000);
    AddProfileFile("Good.prf", good);
    std::vector<uint8_t> bytes = EncodeUserProfile(good);
    // The length has to match exactly: one byte fewer, one byte more and no bytes at all are each
    // refused.
    platform_.files.AddFile(kFolder + "Short.prf", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    platform_.files.AddFile(kFolder + "Long.prf", longer);
    platform_.files.AddFile(kFolder + "Empty.prf", std::vector<uint8_t>{});
    // Offset 197 is the second byte of the volume word at 196, so setting it to 1 turns 100 into
    // 100 + 256 = 356.
    const std::vector<std::pair<size_t, uint8_t>> damage = {
        {15, 'x'},   // name without its terminator
        {215, 'x'},  // network name without its terminator
        {40, 4},     // progress past the highest difficulty
        {88, 3},     // an unknown mode mark
        {197, 1},    // CD volume 256+
    };
    int n = 0;
    for (auto [offset, value] : damage) {
        std::vector<uint8_t> bad = bytes;
        // The whole 16-byte field is filled, because changing its last byte alone would leave the
        // earlier terminator after "Good" or "Gunner" and the name would still be valid.
        if (offset == 15 || offset == 215) std::memset(bad.data() + offset - 15, 'x', 16);
        else bad[offset] = value;
        platform_.files.AddFile(kFolder + "Bad" + std::to_string(n++) + ".prf", bad);
    }
    EXPECT_EQ(ScanUserProfiles(), 1);
    ASSERT_EQ(UserProfileCount(), 1);
    EXPECT_STREQ(GetFirstUserProfile()->Name, "Good");
}

TEST_F(UserProfilesTest, AFailedWriteKeepsTheOldFileAndTheRecordWhole) {
    UserProfile p = Sample("Alice", 1700000000000);
    SetCurrentUserProfile(&p);
    ApplyProfileSettings();
    ASSERT_EQ(SaveUserProfile(&p), 1);
    const std::vector<uint8_t> before = FileBytes("Alice.prf");
    const std::vector<uint8_t> record = EncodeUserProfile(p);

    // A successful save would carry this new volume into the record, so comparing the record
    // afterwards shows that a failed one leaves no partly updated fields.
    world::LiveProfileSettings().CDVolume = 3;
    platform_.files.FailNextWrite(platform::FileError::NoSpace, 100);
    EXPECT_EQ(SaveUserProfile(&p), 0);
    EXPECT_EQ(FileBytes("Alice.prf"), before);
    EXPECT_EQ(EncodeUserProfile(p), record);

    // Putting the new file in place of the old one is a step of its own that can fail too; the
    // result is again 0 and the old bytes remain.
    platform_.files.FailNextReplace(platform::FileError::Io);
    EXPECT_EQ(SaveUserProfile(&p), 0);
    EXPECT_EQ(FileBytes("Alice.prf"), before);
}

TEST_F(UserProfilesTest, SavingIntoAMissingFolderReturnsZero) {
    // This second platform has no profile folder, unlike the one the fixture prepared.
    test::ScopedHeadlessPlatform bare;
    UserProfile p = Sample("Alice", 1700000000000);
    EXPECT_EQ(SaveUserProfile(&p), 0);
    EXPECT_TRUE(bare.files.AllFiles().empty());
}

TEST_F(UserProfilesTest, TheListIsNewestFirstAndEqualTimesKeepTheirScanOrder) {
    // The files' last-write times order the list; the times stored inside say the opposite.
    const int64_t written[] = {1000000000000, 1700000000000, 1700000000000, 1500000000000};
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        const std::string file = std::string(names[i]) + ".prf";
        // The time stored inside is 2000000000000 minus the file's, which would list A, D, B, C.
        // By file time B and C tie for newest and keep their scan order, followed by D and A.
        AddProfileFile(file, Sample(names[i], 2000000000000 - written[i]));
        ASSERT_TRUE(platform_.files.SetLastWriteTime(kFolder + file, written[i]));
    }
    ScanUserProfiles();
    std::string order = GetFirstUserProfile()->Name;
    // GetFirstUserProfile starts the walk and each GetNextUserProfile moves it on by one, so the
    // loop begins at 1.
    for (int i = 1; i < UserProfileCount(); ++i) order += GetNextUserProfile()->Name;
    EXPECT_EQ(order, "BCDA");
}

TEST_F(UserProfilesTest, AFreshProfileComesFirstWithTheDefaults) {
    AddProfileFile("Old.prf", Sample("Old", 1700000000000));
    // A fixed clock makes the date fields below predictable. Its time is earlier than the one
    // stored in Old.prf, yet the fresh profile has to come first.
    SetProfileClockForTesting([] { return MakeProfileTimeStamp(1000000000000); });
    // The test never calls ScanUserProfiles, but the count must be 2, so creating a profile also
    // has to list those in the folder.
    CreateUserProfile();
    ASSERT_EQ(UserProfileCount(), 2);
    const UserProfile* fresh = GetFirstUserProfile();
    // The stem stays empty until a first save picks the file name.
    EXPECT_TRUE(fresh->FileStem.empty());
    EXPECT_EQ(fresh->Time.Year, 2001);
    EXPECT_EQ(fresh->Time.Month, 9);
    EXPECT_EQ(fresh->Time.Day, 9);
    EXPECT_EQ(fresh->Time.Hour, 1);
    EXPECT_EQ(fresh->Time.Minute, 46);
    EXPECT_EQ(fresh->Time.DayOfWeek, 0);  // a Sunday
    EXPECT_EQ(fresh->Gamma, 128);
    EXPECT_EQ(fresh->CDVolume, 127);
    EXPECT_EQ(fresh->EffectsVolume, 127);
    EXPECT_EQ(fresh->Option496, 128);
    EXPECT_STREQ(fresh->NetworkName, "DeadMeat");
    EXPECT_EQ(fresh->Flags121 & 1, 0);
    EXPECT_EQ(fresh->MouseOptions[0], 64);
    EXPECT_EQ(fresh->JoystickOptions[12], 32);
    // The default columns, with the positions of no action unbound.
    for (int c = 0; c < world::kKeyColumnCount; ++c) {
        std::vector<uint8_t> expected;
        // DefaultKeyColumn gives 0 for a position without an action, whereas the profile holds
        // kUnboundKey there.
        for (uint8_t key : DefaultKeyColumn(static_cast<ProfileKeyColumn>(c)))
            expected.push_back(key ? key : kUnboundKey);
        EXPECT_EQ(std::vector<uint8_t>(std::begin(fresh->KeyColumns[c]), std::end(fresh->KeyColumns[c])),
                  expected)
            << "column " << c;
    }
    const struct {
        ProfileKeyColumn column;
        int position;
        uint8_t key;
    } keys[] = {{kMarineKeys1, 0, 39},
                {kMarineKeys1, 27, 28},
                {kMarineKeys1, 28, kUnboundKey},
                {kMarineKeys2, 7, 70},
                {kMarineKeys2, 17, 124},
                {kZharkrinKeys1, 29, 42},
                {kZharkrinKeys2, 21, 123},
                {kZharkrinKeys2, 6, kUnboundKey},
                {kVraskKeys1, 16, 84},
                {kVraskKeys1, 22, kUnboundKey},
                {kVraskKeys2, 15, 74}};
    for (const auto& k : keys)
        EXPECT_EQ(fresh->KeyColumns[k.column][k.position], k.key) << k.column << " " << k.position;
    // The live settings mark the same unbound position with 0, so the two forms need translating
    // before they are compared.
    EXPECT_EQ(world::LiveProfileSettings().KeyColumns[kVraskKeys1][22], 0);
    for (int d = 0; d < kProfileDifficulties; ++d) {
        // Looks at the last level of each difficulty, which a fill that stopped early would leave
        // without these defaults.
        const int32_t* best = fresh->BestResults[d][kProfileLevels - 1];
        EXPECT_EQ(best[40], 10000);
        EXPECT_EQ(best[42], 100);
        EXPECT_EQ(best[45], 12);
        EXPECT_EQ(best[48], 12);
        EXPECT_EQ(best[52], 999);
        EXPECT_EQ(best[0], 0);
    }
    EXPECT_STREQ(GetNextUserProfile()->Name, "Old");
}

TEST_F(UserProfilesTest, AScannedProfileShowsItsFilesLastWriteInLocalTime) {
    constexpr int64_t kWritten = 1798349415250;  // 2026-12-27 05:30:15.250 UTC
    constexpr int64_t kNineHours = 9 * 3600000;
    AddProfileFile("Alice.prf", Sample("Alice", 1700000000000));
    ASSERT_TRUE(platform_.files.SetLastWriteTime(kFolder + "Alice.prf", kWritten));
    // In this POSIX notation the sign counts westward, so JST-9 is nine hours ahead of UTC and
    // 05:30 becomes 14:30 on the same day. It overrides the fixture's UTC0, and FileTime has to
    // carry the same shift as the calendar fields.
    test::ScopedTimeZone zone("JST-9");
    ScanUserProfiles();
    const UserProfile* p = GetFirstUserProfile();
    EXPECT_EQ(std::vector<int>({p->Time.Day, p->Time.Hour, p->Time.Minute}), std::vector<int>({27, 14, 30}));
    EXPECT_EQ(p->FileTime, MakeProfileTimeStamp(kWritten + kNineHours).FileTime);
}

TEST_F(UserProfilesTest, AutomaticWeaponChangeIsStoredInvertedInBitZero) {
    UserProfile p = Sample("Alice", 1700000000000);
    // A set bit 0 means that automatic change is off: 0x80 loads as 1, and a live value of 0 is
    // stored as 0x81 with the top bit kept.
    p.Flags121 = 0x80;
    SetCurrentUserProfile(&p);
    ApplyProfileSettings();
    EXPECT_EQ(world::LiveProfileSettings().AutoWeaponChange, 1);
    world::LiveProfileSettings().AutoWeaponChange = 0;
    StoreProfileSettings(&p);
    EXPECT_EQ(p.Flags121, 0x81);
}

TEST_F(UserProfilesTest, NewlyOpenedModesAreConfirmed) {
    // Directly, and through the name the game flow calls it by.
    for (void (*confirm)(UserProfile*) : {ConfirmNewSpecialModes, ConfirmNewEnvironmentUnlocks}) {
        // Each function gets a new record, so the second does not start from marks the first has
        // already confirmed. Mark 2 is left alone and must stay locked.
        UserProfile p;
        p.SpecialModeMarks[0] = kModeNewlyOpened;
        p.SpecialModeMarks[1] = kModeOpen;
        confirm(&p);
        EXPECT_EQ(p.SpecialModeMarks[0], kModeOpen);
        EXPECT_EQ(p.SpecialModeMarks[1], kModeOpen);
        EXPECT_EQ(p.SpecialModeMarks[2], kModeLocked);
    }
}

TEST_F(UserProfilesTest, DeletingAProfileRemovesItsFileAndItsEightSaves) {
    AddProfileFile("Alice.prf", Sample("Alice", 1700000000000));
    // Three of the eight slots exist, so a missing save must not stop the removal of later ones.
    // Slot 9 lies outside the range and its file stays.
    for (int slot : {1, 4, 8}) platform_.files.AddFile(kFolder + "Alice_" + std::to_string(slot) + ".sav", "save");
    platform_.files.AddFile(kFolder + "Alice_9.sav", "not a slot");
    ScanUserProfiles();
    DeleteUserProfile(0);
    EXPECT_EQ(platform_.files.AllFiles(), std::vector<std::string>{kFolder + "Alice_9.sav"});
    // One entry is still listed although no profile file is left in the folder.
    EXPECT_EQ(UserProfileCount(), 1);
}

}  // namespace
}  // namespace kov::frontend
