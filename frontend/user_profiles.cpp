/*
 * Keeps the list of player profiles, reads and writes their files, and moves settings between a
 * profile and the live game. Scanning decodes the files into a list ordered newest first, and
 * CreateUserProfile puts a fresh default profile ahead of them. Applying copies the current
 * profile into the live settings and on to sound, gamma and rendering; saving gathers the live
 * settings back before writing. The list, the walk position and the current profile share one
 * static state, and clearing the list destroys the profiles, so pointers taken earlier must not be
 * used afterwards.
 */
#include "frontend/user_profiles.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "frontend/menus.h"
#include "frontend/user_profiles_test_seam.h"
#include "platform/platform.h"
#include "player/key_config.h"
#include "render/detail_levels.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/fail.h"
#include "shell/core/gamma.h"
#include "shell/core/language.h"
#include "shell/system.h"
#include "sound/cd_audio.h"
#include "sound/sound_system.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

constexpr int kDefaultNameText = 511;
constexpr int kSaveFilesPerProfile = 8;

// The list owns the profiles. The current pointer is borrowed and is cleared along with the list.
// The iteration index is the entry last returned by the first/next walk, or -1 when no walk has
// begun, so two walks cannot overlap.
struct ProfileState {
    std::vector<std::unique_ptr<UserProfile>> list;
    int32_t iteration = -1;
    UserProfile* current = nullptr;
    ProfileClock clock;
};

ProfileState& State() {
    static ProfileState state;
    return state;
}

// One walk over the stored fields, in stored order, for reading and for writing.
template <typename Profile, typename Io>
void DescribeProfile(Profile& p, Io& io) {
    // The order of these calls is the file layout. Reading and writing both pass through here, so
    // they cannot drift apart, but moving, adding or resizing a field makes existing files
    // unreadable or misread. FileStem is not part of the file.
    io.Chars(p.Name, sizeof p.Name);
    for (auto* word : {&p.Time.Year, &p.Time.Month, &p.Time.DayOfWeek, &p.Time.Day, &p.Time.Hour,
                       &p.Time.Minute, &p.Time.Second, &p.Time.Milliseconds})
        io.U16(*word);
    io.U64(p.FileTime);
    io.Bytes(p.MarineProgress, sizeof p.MarineProgress);
    io.Bytes(p.ZharkrinProgress, sizeof p.ZharkrinProgress);
    io.Bytes(p.VraskProgress, sizeof p.VraskProgress);
    io.Bytes(p.SpecialModeMarks, sizeof p.SpecialModeMarks);
    io.Bytes(p.Unused109, sizeof p.Unused109);
    io.Bytes(&p.Gamma, 1);
    io.Bytes(&p.Flags121, 1);
    io.Bytes(p.Unused122, sizeof p.Unused122);
    for (auto& word : p.FurtherDetail) io.I32(word);
    io.I32(p.CDVolume);
    io.Chars(p.NetworkName, sizeof p.NetworkName);
    for (auto* word : {&p.Option496, &p.EffectsVolume, &p.Option500, &p.Option502}) io.I32(*word);
    for (auto& word : p.DetailSettings) io.I32(word);
    for (auto& column : p.KeyColumns) io.Bytes(column, sizeof column);
    for (auto& word : p.MouseOptions) io.I32(word);
    for (auto& word : p.JoystickOptions) io.I32(word);
    for (auto& difficulty : p.BestResults)
        for (auto& level : difficulty)
            for (auto& word : level) io.I32(word);
}

// Takes values and const pointers, which lets DescribeProfile run over a const profile.
// ProfileReader has the same method names but takes references to fill.
struct ProfileWriter {
    shell::ByteWriter out;
    void Chars(const char* text, size_t field) { out.Bytes(text, field); }
    void Bytes(const uint8_t* bytes, size_t size) { out.Bytes(bytes, size); }
    void U16(uint16_t v) { out.U16(v); }
    void U64(uint64_t v) { out.U64(v); }
    void I32(int32_t v) { out.I32(v); }
};

// No call here reports a failed read. The reader's state is checked once, after the whole walk, in
// DecodeUserProfile.
struct ProfileReader {
    shell::ByteReader in;
    void Chars(char* text, size_t field) { in.Bytes(text, field); }
    void Bytes(uint8_t* bytes, size_t size) { in.Bytes(bytes, size); }
    void U16(uint16_t& v) { v = in.U16(); }
    void U64(uint64_t& v) { v = in.U64(); }
    void I32(int32_t& v) { v = in.I32(); }
};

// Names are handed on as C strings, for instance to the statistics page, so a field without a
// terminator would be read past its end.
bool HasTerminator(const char* text, size_t field) {
    return std::memchr(text, 0, field) != nullptr;
}

bool AllAtMost(const uint8_t* bytes, size_t size, uint8_t highest) {
    return std::all_of(bytes, bytes + size, [highest](uint8_t b) { return b <= highest; });
}

bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// The meaning pass after decoding: what the game itself would never have written.
bool ProfileFieldsValid(const UserProfile& p) {
    constexpr uint8_t kHighestProgress = 3;  // 1 + the highest difficulty 2
    // One field out of range rejects the whole file. The limits differ slightly: a CD volume of
    // 128 is refused, while Option496 may be 128.
    return HasTerminator(p.Name, sizeof p.Name) && HasTerminator(p.NetworkName, sizeof p.NetworkName) &&
           AllAtMost(p.MarineProgress, sizeof p.MarineProgress, kHighestProgress) &&
           AllAtMost(p.ZharkrinProgress, sizeof p.ZharkrinProgress, kHighestProgress) &&
           AllAtMost(p.VraskProgress, sizeof p.VraskProgress, kHighestProgress) &&
           AllAtMost(p.SpecialModeMarks, sizeof p.SpecialModeMarks, kModeNewlyOpened) &&
           InRange(p.CDVolume, 0, 127) && InRange(p.EffectsVolume, 0, 127) && InRange(p.Option496, 0, 128) &&
           InRange(p.Option500, 0, 1) && InRange(p.Option502, 0, 1);
}

// Copies text into a fixed field, cut so that its terminator always fits.
void CopyName(char* field, size_t size, const std::string& text) {
    // Clearing the field first gives the unused tail fixed zero bytes, which matters because the
    // full field is written to the file. At most size - 1 characters are copied, so an 8-byte
    // field keeps 7 of a 10-letter name.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Stops at the field's end when there is no terminator.
std::string FieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Shifts day zero to 1 March of year 0. With years starting in March the leap day falls last,
    // which keeps the month arithmetic regular.
    days += 719468;
    // An era is 400 years, or 146097 days. Subtracting 146096 from a negative count makes the
    // division round down instead of towards zero, so dayOfEra stays between 0 and 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The corrections take out the leap days before dividing by 365. For 1970-01-01 the era is 4
    // and dayOfEra is 135080, which gives yearOfEra 369 and dayOfYear 306.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 306 gives mp 10, which becomes day 1 of month 1.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the extra one: 369 + 1600
    // + 1 = 1970.
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

ProfileTimeStamp SystemClockNow() {
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return MakeLocalTimeStamp(ms);
}

// A clock set through SetProfileClockForTesting takes the place of the system clock.
ProfileTimeStamp Now() {
    ProfileState& s = State();
    return s.clock ? s.clock() : SystemClockNow();
}

// Accepts printable ASCII except the characters that Windows forbids in file names. The range test
// must come first, because strchr would also find a zero character at the end of its string.
bool IsNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) return false;
    return !std::strchr("\\/:*?\"<>|", c);
}

// The species whose default table fills a stored column (marine, Vrask, Zharkrin, each primary then
// secondary).
int32_t ColumnSpecies(ProfileKeyColumn column) {
    if (column == kVraskKeys1 || column == kVraskKeys2) return world::kSpeciesVrask;
    if (column == kZharkrinKeys1 || column == kZharkrinKeys2) return world::kSpeciesZharkrin;
    return world::kSpeciesMarine;
}

}  // namespace

ProfileTimeStamp MakeProfileTimeStamp(int64_t unixMilliseconds) {
    constexpr int64_t kMsPerDay = 86400000;
    constexpr int64_t kFileTimeEpochOffsetMs = 11644473600000;  // 1601 to 1970
    int64_t days = unixMilliseconds / kMsPerDay;
    int64_t rest = unixMilliseconds % kMsPerDay;
    // Division truncates towards zero, so times before 1970 need a borrow. For -1 ms the rest
    // becomes 86399999 and the day -1, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    ProfileTimeStamp stamp;
    // Holds the year within what a Windows SYSTEMTIME allows. The other date fields are not
    // adjusted when the year is clamped.
    stamp.Time.Year = static_cast<uint16_t>(std::clamp<int64_t>(year, 1601, 30827));
    stamp.Time.Month = static_cast<uint16_t>(month);
    stamp.Time.Day = static_cast<uint16_t>(day);
    // Sunday is 0. The remainder can be as low as -6, and adding 11 keeps it positive: day 0 gives
    // 4, Thursday, and day -1 gives 3, Wednesday.
    stamp.Time.DayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    stamp.Time.Hour = static_cast<uint16_t>(rest / 3600000);
    stamp.Time.Minute = static_cast<uint16_t>(rest / 60000 % 60);
    stamp.Time.Second = static_cast<uint16_t>(rest / 1000 % 60);
    stamp.Time.Milliseconds = static_cast<uint16_t>(rest % 1000);
    // File time counts 100-nanosecond units from 1601, so milliseconds are multiplied by 10000.
    // Moments before 1601 become 0, as the field is unsigned.
    const int64_t since1601 = std::max<int64_t>(0, unixMilliseconds + kFileTimeEpochOffsetMs);
    stamp.FileTime = static_cast<uint64_t>(since1601) * 10000;
    return stamp;
}

// The offset is looked up for the moment being converted, not for today. FileTime then holds local
// time too, so it should be compared only with stamps made the same way.
ProfileTimeStamp MakeLocalTimeStamp(int64_t unixMilliseconds) {
    return MakeProfileTimeStamp(unixMilliseconds + platform::LocalTimeOffsetMilliseconds(unixMilliseconds));
}

// Splits the column into a species and a primary or secondary table, so kVraskKeys2 yields the
// Vrask secondary keys.
std::span<const uint8_t, world::kKeyColumnSize> DefaultKeyColumn(ProfileKeyColumn column) {
    const bool secondary = column == kMarineKeys2 || column == kVraskKeys2 || column == kZharkrinKeys2;
    const int32_t species = ColumnSpecies(column);
    return secondary ? player::DefaultSecondaryKeyTable(species) : player::DefaultPrimaryKeyTable(species);
}

void SetProfileClockForTesting(ProfileClock clock) {
    State().clock = std::move(clock);
}

// Writes the fields as they stand. The flag toggling that the file format expects is left to the
// caller, as SaveUserProfile does on a copy.
std::vector<uint8_t> EncodeUserProfile(const UserProfile& profile) {
    ProfileWriter w;
    DescribeProfile(profile, w);
    return w.out.Take();
}

// Decodes into a temporary, so the caller's profile is unchanged on failure. The size must match
// exactly, and the reader must end without error at the last byte before the values are judged.
bool DecodeUserProfile(std::span<const uint8_t> bytes, UserProfile& profile) {
    if (bytes.size() != kUserProfileSize) return false;
    UserProfile read;
    ProfileReader r{shell::ByteReader(bytes)};
    DescribeProfile(read, r);
    if (!r.in.Ok() || !r.in.AtEnd() || !ProfileFieldsValid(read)) return false;
    // The file does not hold the stem, so the caller's is carried over before the profile is
    // replaced.
    read.FileStem = profile.FileStem;
    profile = read;
    return true;
}

// Entries 0 and 2 are stored inverted in the file. This runs once after decoding and once on the
// copy to be encoded; missing either one would flip the settings with every save and load. Any
// nonzero value becomes 0, so a round trip turns 5 into 1.
void ToggleStoredProfileFlags(UserProfile& profile) {
    for (int i : {0, 2}) profile.FurtherDetail[i] = profile.FurtherDetail[i] ? 0 : 1;
}

// Makes a usable file name from a player's name: "a/b" becomes "a_b", and a name of dots alone
// falls back to the default network name. Non-ASCII characters turn into one underscore per byte.
std::string SanitiseProfileFileStem(const std::string& name) {
    std::string stem;
    for (char c : name) stem += IsNameChar(c) ? c : '_';
    // Leading dots have to go because ScanUserProfiles skips files that start with one, and the
    // saved profile would not be listed again.
    const size_t first = stem.find_first_not_of(". ");
    stem = first == std::string::npos ? std::string() : stem.substr(first);
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    return stem.empty() ? std::string(world::kDefaultNetworkName) : stem;
}

// A profile that already has a file keeps its stem, whatever its Name field says. Otherwise saving
// could write a second file beside the first.
std::string ProfileFileStem(const UserProfile& profile) {
    if (!profile.FileStem.empty()) return profile.FileStem;
    return SanitiseProfileFileStem(FieldText(profile.Name, sizeof profile.Name));
}

std::string ProfileFilePath(const UserProfile& profile) {
    return std::string(kUserProfileFolder) + ProfileFileStem(profile) + kUserProfileExtension;
}

// Destroys the profiles, so the walk and the current pointer are reset with them.
void DeleteAllUserProfileEntries() {
    ProfileState& s = State();
    s.list.clear();
    s.iteration = -1;
    s.current = nullptr;
}

bool IsProfileNewer(const UserProfile& a, const UserProfile& b) {
    return a.FileTime > b.FileTime;
}

// Takes ownership of the pointer. The list stays newest first, and a profile goes behind those
// with an equal time: inserting 20 into 30, 20, 10 places it third.
void InsertProfileByTime(UserProfile* profile) {
    ProfileState& s = State();
    auto at = std::find_if(s.list.begin(), s.list.end(),
                           [profile](const std::unique_ptr<UserProfile>& p) { return IsProfileNewer(*profile, *p); });
    s.list.insert(at, std::unique_ptr<UserProfile>(profile));
}

// Adds to the list without clearing it, so a second scan would list the profiles twice;
// CreateUserProfile clears first. The result says whether any file name matched, not whether a
// profile was loaded.
int32_t ScanUserProfiles() {
    platform::FileSystem& fs = platform::Files();
    const std::vector<std::string> names = fs.List(std::string(kUserProfileFolder) + "*" + kUserProfileExtension);
    if (names.empty()) return 0;
    for (const std::string& name : names) {
        const std::string path = std::string(kUserProfileFolder) + name;
        // Hidden files start with a dot here.
        if (name.empty() || name[0] == '.' || fs.IsDirectory(path) || fs.IsReadOnly(path)) continue;
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(fs, path, bytes)) continue;
        auto profile = std::make_unique<UserProfile>();
        // A short, long or damaged file is left out; the others are still listed.
        if (!DecodeUserProfile(bytes, *profile)) continue;
        // Remembers the name the file really has, so later saves and deletions reach this same
        // file.
        profile->FileStem = name.substr(0, name.size() - std::strlen(kUserProfileExtension));
        // The list is ordered by when each file was last written, not by the time stored inside it.
        if (int64_t written = 0; fs.LastWriteTime(path, written)) {
            const ProfileTimeStamp stamp = MakeLocalTimeStamp(written);
            profile->Time = stamp.Time;
            profile->FileTime = stamp.FileTime;
        }
        // Brings the stored form to the in-memory form. The time was set above, because the
        // insertion below sorts by it.
        ToggleStoredProfileFlags(*profile);
        FixProfileKeyBindings(profile.get());
        InsertProfileByTime(profile.release());
    }
    return 1;
}

// Rebuilds the list from disk and puts a new, unsaved profile at its head regardless of time. The
// current profile becomes null, and the live settings are reset to the defaults by
// SetDefaultProfileSettings.
void CreateUserProfile() {
    DeleteAllUserProfileEntries();
    ScanUserProfiles();
    auto profile = std::make_unique<UserProfile>();
    const ProfileTimeStamp now = Now();
    profile->Time = now.Time;
    profile->FileTime = now.FileTime;
    const char* text = shell::GetTextString(kDefaultNameText);
    CopyName(profile->Name, sizeof profile->Name, text ? text : "");
    SetDefaultProfileSettings(profile.get());
    // Has to follow the defaults, which overwrite the key columns.
    FixProfileKeyBindings(profile.get());
    ProfileState& s = State();
    s.list.insert(s.list.begin(), std::move(profile));
}

// Starts a walk. An empty list is a fatal error, so the list must have been filled before, for
// example by CreateUserProfile.
UserProfile* GetFirstUserProfile() {
    ProfileState& s = State();
    if (s.list.empty()) shell::FatalError("List error: first entry of an empty list (user profiles)");
    s.iteration = 0;
    return s.list.front().get();
}

// Stepping past the last entry, or without GetFirstUserProfile before it, is fatal. Callers bound
// the walk with UserProfileCount.
UserProfile* GetNextUserProfile() {
    ProfileState& s = State();
    if (s.iteration < 0 || static_cast<size_t>(s.iteration) + 1 >= s.list.size())
        shell::FatalError("List error: next entry beyond the last (user profiles)");
    ++s.iteration;
    return s.list[static_cast<size_t>(s.iteration)].get();
}

int32_t UserProfileCount() {
    return static_cast<int32_t>(State().list.size());
}

// Returns null for an index out of range. The list keeps ownership of the profile.
UserProfile* UserProfileAt(int32_t index) {
    ProfileState& s = State();
    if (index < 0 || static_cast<size_t>(index) >= s.list.size()) return nullptr;
    return s.list[static_cast<size_t>(index)].get();
}

// Works on two copies: one takes the live settings, the other is toggled into file form. The
// caller's profile is updated only after the write succeeds, so a failed save returns 0 and leaves
// it as it was.
int32_t SaveUserProfile(UserProfile* profile) {
    if (!profile) return 0;
    UserProfile stored = *profile;
    StoreProfileSettings(&stored);
    UserProfile image = stored;
    ToggleStoredProfileFlags(image);
    const std::vector<uint8_t> bytes = EncodeUserProfile(image);
    const platform::FileError error =
        platform::WriteFileAtomically(platform::Files(), ProfileFilePath(*profile), bytes.data(), bytes.size());
    if (error != platform::FileError::None) return 0;
    *profile = stored;
    // The first save fixes the stem, so that later saves go to the same file.
    if (profile->FileStem.empty()) profile->FileStem = ProfileFileStem(*profile);
    return 1;
}

// Removes the profile's file and its saves, from stem_1.sav to stem_8.sav. The list entry stays
// until the list is next rebuilt, and results of the removals are not looked at.
void DeleteUserProfile(int32_t index) {
    const UserProfile* profile = UserProfileAt(index);
    if (!profile) return;
    platform::FileSystem& fs = platform::Files();
    fs.Remove(ProfileFilePath(*profile));
    const std::string stem = std::string(kUserProfileFolder) + ProfileFileStem(*profile);
    for (int slot = 1; slot <= kSaveFilesPerProfile; ++slot) fs.Remove(stem + "_" + std::to_string(slot) + ".sav");
}

// Stores a borrowed pointer. Null is allowed and makes ApplyProfileSettings do nothing.
void SetCurrentUserProfile(UserProfile* profile) {
    State().current = profile;
}

UserProfile* CurrentUserProfile() {
    return State().current;
}

// Copies into the live settings first, then passes the volumes, gamma and detail on to the systems
// that use them. StoreProfileSettings is the reverse, so a new setting needs a line in both.
void ApplyProfileSettings() {
    const UserProfile* p = State().current;
    if (!p) return;
    world::ProfileSettings& live = world::LiveProfileSettings();
    live.Gamma = p->Gamma;
    std::memcpy(live.KeyColumns, p->KeyColumns, sizeof live.KeyColumns);
    std::copy(std::begin(p->MouseOptions), std::end(p->MouseOptions), live.MouseOptions);
    std::copy(std::begin(p->JoystickOptions), std::end(p->JoystickOptions), live.JoystickOptions);
    std::copy(std::begin(p->DetailSettings), std::end(p->DetailSettings), live.DetailSettings);
    std::copy(std::begin(p->FurtherDetail), std::end(p->FurtherDetail), live.FurtherDetail);
    live.CDVolume = p->CDVolume;
    live.Option496 = p->Option496;
    live.EffectsVolume = p->EffectsVolume;
    live.Option500 = p->Option500;
    live.Option502 = p->Option502;
    // Bit 0 of Flags121 means automatic weapon change is off, so a zeroed flag byte leaves it on.
    live.AutoWeaponChange = (p->Flags121 & 1) ? 0 : 1;
    live.NetworkName = FieldText(p->NetworkName, sizeof p->NetworkName);
    // The sound system mixes at the effects volume from its next update; the CD follows the same way.
    sound::SetEffectsVolume(live.EffectsVolume);
    sound::CDDA_SetWantedVolume(live.CDVolume);
    shell::SetGammaLevel(live.Gamma);
    render::ApplyDetailLevels();
}

// Gathers the live settings into the profile. Name, times, progress, mode marks and best results
// are left alone.
void StoreProfileSettings(UserProfile* p) {
    if (!p) return;
    const world::ProfileSettings& live = world::LiveProfileSettings();
    // The live gamma is wider than the stored byte; clamping turns 300 into 255 instead of letting
    // it wrap to 44.
    p->Gamma = static_cast<uint8_t>(std::clamp(live.Gamma, 0, 255));
    std::memcpy(p->KeyColumns, live.KeyColumns, sizeof p->KeyColumns);
    std::copy(std::begin(live.MouseOptions), std::end(live.MouseOptions), p->MouseOptions);
    std::copy(std::begin(live.JoystickOptions), std::end(live.JoystickOptions), p->JoystickOptions);
    std::copy(std::begin(live.DetailSettings), std::end(live.DetailSettings), p->DetailSettings);
    std::copy(std::begin(live.FurtherDetail), std::end(live.FurtherDetail), p->FurtherDetail);
    p->CDVolume = live.CDVolume;
    p->Option496 = live.Option496;
    p->EffectsVolume = live.EffectsVolume;
    p->Option500 = live.Option500;
    p->Option502 = live.Option502;
    // Replaces bit 0 alone and keeps the other bits as loaded.
    p->Flags121 = static_cast<uint8_t>((p->Flags121 & ~1u) | (live.AutoWeaponChange ? 0u : 1u));
    CopyName(p->NetworkName, sizeof p->NetworkName, live.NetworkName);
}

// Resets the live settings first and then copies them into the profile through
// StoreProfileSettings. Calling it therefore changes the running game's settings as well; a null
// profile resets just those.
void SetDefaultProfileSettings(UserProfile* profile) {
    world::ProfileSettings& live = world::LiveProfileSettings();
    live = world::ProfileSettings{};
    for (int column = 0; column < world::kKeyColumnCount; ++column) {
        // The cast relies on the ProfileKeyColumn values matching the column order in the live
        // settings and the file.
        const std::span<const uint8_t, world::kKeyColumnSize> keys = DefaultKeyColumn(static_cast<ProfileKeyColumn>(column));
        std::copy(keys.begin(), keys.end(), live.KeyColumns[column]);
    }
    const int32_t mouse[6] = {64, 64, 0, 1, 0, 0};
    std::copy(std::begin(mouse), std::end(mouse), live.MouseOptions);
    const int32_t joystick[13] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32};
    std::copy(std::begin(joystick), std::end(joystick), live.JoystickOptions);
    // The highest detail everywhere.
    std::fill(std::begin(live.DetailSettings), std::end(live.DetailSettings), 1);
    std::fill(std::begin(live.FurtherDetail), std::end(live.FurtherDetail), 1);
    shell::LogServiceCall("SetDetailLevelsToMaximum");
    if (!profile) return;
    StoreProfileSettings(profile);
    // Starting bests for every level and difficulty; words not set here are zero. Words 45 and 48
    // are the hours of the two times, so the statistics page shows "12h 00m 00s" until a result
    // replaces them. Words 49, 50 and 52 are percentages and read "999%".
    int32_t defaults[kProfileResultWords] = {};
    defaults[40] = 10000;
    defaults[42] = 100;
    defaults[45] = defaults[48] = 12;
    defaults[49] = defaults[50] = defaults[52] = 999;
    for (auto& difficulty : profile->BestResults)
        for (auto& level : difficulty) std::copy(std::begin(defaults), std::end(defaults), level);
}

// Replaces key code 0 with the unbound marker in both loaded and new profiles. Running it again
// changes nothing.
void FixProfileKeyBindings(UserProfile* profile) {
    if (!profile) return;
    for (auto& column : profile->KeyColumns)
        for (auto& key : column)
            if (key == 0) key = kUnboundKey;
}

// Turns newly opened marks into plain open ones and leaves other marks alone. The change is in
// memory until the profile is saved.
void ConfirmNewSpecialModes(UserProfile* profile) {
    if (!profile) return;
    for (auto& mark : profile->SpecialModeMarks)
        if (mark == kModeNewlyOpened) mark = kModeOpen;
}

// The game flow's name for it; the call is logged so the flow's order can be checked.
void ConfirmNewEnvironmentUnlocks(UserProfile* profile) {
    shell::LogServiceCall("ConfirmNewEnvironmentUnlocks");
    ConfirmNewSpecialModes(profile);
}

// Besides the list, this drops the live settings and any test clock, so the system clock is used
// again.
void ResetUserProfiles() {
    DeleteAllUserProfileEntries();
    ProfileState& s = State();
    world::ResetLiveProfileSettings();
    s.clock = nullptr;
}

}  // namespace kov::frontend
