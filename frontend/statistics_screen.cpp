/*
 * Draws the statistics table and stores a completed level's best results. DrawPage recomputes the
 * results from the live level statistics on each frame and collects what the rows share in a Page.
 * Row and RowWithoutResult then print one line apiece and move the page down. A static ScreenState
 * carries the recording outcome from frame to frame, so a completion is recorded on its first
 * frame and later frames reuse that outcome. ResetStatisticsScreen has to run between two
 * completions, or the second is never recorded and shows the first one's outcome.
 */
#include "frontend/statistics_screen.h"

#include <cstdio>
#include <string>

#include "frontend/level_names.h"
#include "frontend/level_statistics.h"
#include "frontend/menus.h"
#include "frontend/user_profiles.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "render/display.h"
#include "render/screen_primitives.h"
#include "shell/core/language.h"
#include "shell/win_main.h"
#include "sound/sound_system.h"
#include "world/behaviour_kinds.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr const char* kAbsent = "---";

// Word numbers within a level's results, shared by the result, best and target arrays. A time
// takes three words, so kResultTime covers 43 to 45 and kResultCloaked 46 to 48. Kill counts use
// the target number itself, with further counts at 20 and 30 above it.
constexpr int32_t kResultShots = 40, kResultAccuracy = 41, kResultSpotted = 42, kResultTime = 43,
                  kResultCloaked = 46, kResultHealth = 49, kResultArmour = 50, kResultSpeed = 51,
                  kResultEnergy = 52, kResultHeadShots = 53;

// Outlives the single frame. The recorded flag is the latch that stops a completion from being
// stored again on the next frame.
struct ScreenState {
    bool recorded = false;
    LevelResultOutcome outcome;
};

ScreenState& State() {
    static ScreenState state;
    return state;
}

// Turns a missing text into an empty string, so callers can build a std::string from the result
// without a null check.
const char* Text(int32_t id) {
    const char* text = shell::GetTextString(id);
    return text ? text : "";
}

enum class Format { Count, Percent, Time, Speed };

// Takes a pointer and not a value because a time reads three words: seconds in the upper 16 bits
// of the first, then minutes, then hours. The words {45 << 16, 3, 1} give "1h 03m 45s". A speed is
// stored in thousandths, so 4300 prints as "4.3 m/s", and a percentage of 7 prints as "007%".
std::string FormatResult(Format format, const int32_t* words) {
    char buffer[64];
    switch (format) {
        case Format::Count: std::snprintf(buffer, sizeof buffer, "%d", words[0]); break;
        case Format::Percent: std::snprintf(buffer, sizeof buffer, "%03d%%", words[0]); break;
        case Format::Time:
            std::snprintf(buffer, sizeof buffer, "%dh %02dm %02ds", words[2], words[1], words[0] >> 16);
            break;
        case Format::Speed: std::snprintf(buffer, sizeof buffer, "%.1f m/s", words[0] * 0.001); break;
    }
    return buffer;
}

// What every row shares: where it goes and what it compares with.
struct Page {
    int32_t w = 0, h = 0;
    int32_t y = 55;
    int32_t rowStep = 12;
    bool firstRow = true;
    bool completed = false;
    bool noBest = false;    // a custom level, a special game mode or "-debug"
    bool noTarget = false;  // the same, or the level's mode already opened
    int32_t level = 0;
    int32_t difficulty = 0;
    const UserProfile* profile = nullptr;
    LevelResults results{};
    const LevelResultOutcome* outcome = nullptr;

    // A negative target means there is none. Levels past the single-player ones get -1 without a
    // table lookup.
    int32_t Target(int32_t n) const { return level >= kSinglePlayerLevelCount ? -1 : LevelTarget(difficulty, level, n); }
    // For a word that belongs to a time, the hours word (start + 2) decides whether a target
    // exists. Other results are tested at their own number.
    bool TargetPresent(int32_t n) const {
        const int32_t start = TimeResultStart(n);
        return Target(start >= 0 ? start + 2 : n) >= 0;
    }
    // Points at word n of the stored bests, so a time can be read on from there. Without a
    // profile, or with a level or difficulty outside the stored table, it points at three zero
    // words, enough for the longest format.
    const int32_t* Best(int32_t n) const {
        static const int32_t none[3] = {};
        if (!profile || level < 0 || level >= kProfileLevels || difficulty < 0 || difficulty >= kProfileDifficulties)
            return none;
        return profile->BestResults[difficulty][level] + n;
    }
    // The first step is worked out from the height and later ones use rowStep. From 400 lines up,
    // y runs 55, 70, 85; below that it runs 55, 67, 79.
    void NextRow() {
        y += firstRow ? (h >= 400 ? 70 : 67) - 55 : rowStep;
        firstRow = false;
    }
};

// Prints label, result, best and target for result n. A new best turns the label and the result
// green, while the best column stays white. The target turns red once a completed level has met
// it. The best is read from the profile at drawing time, so recording must come before the rows.
void Row(Page& page, const std::string& label, int32_t n, Format format) {
    const int32_t sixth = page.w / 6;
    const bool newBest = page.completed && page.outcome && page.outcome->NewBest[static_cast<size_t>(n)];
    const uint32_t colour = newBest ? kGreen : kWhite;
    render::DrawSmallFontString(label.c_str(), page.w / 10, page.y, colour);
    render::DrawSmallFontStringCentred(FormatResult(format, &page.results[static_cast<size_t>(n)]).c_str(), page.w / 2,
                                       page.y, colour);
    const std::string best = page.noBest ? kAbsent : FormatResult(format, page.Best(n));
    render::DrawSmallFontStringCentred(best.c_str(), page.w / 2 + sixth, page.y, kWhite);
    std::string target = kAbsent;
    uint32_t targetColour = kWhite;
    if (!page.noTarget && page.TargetPresent(n)) {
        // The whole target row is copied because the formatter may read three words from n and the
        // comparison indexes the array by result number.
        int32_t targets[kLevelTargetWords];
        for (int32_t w = 0; w < kLevelTargetWords; ++w) targets[w] = page.Target(w);
        target = FormatResult(format, targets + n);
        // The comparison reads the target at the result's own number.
        if (page.completed && ResultAtLeastAsGood(n, page.results, targets)) targetColour = kRed;
    }
    render::DrawSmallFontStringCentred(target.c_str(), page.w / 2 + 2 * sixth, page.y, targetColour);
    page.NextRow();
}

// For statistics that are plain text and have no stored best or target. It keeps the column
// positions of Row, so the two must be changed together.
void RowWithoutResult(Page& page, const std::string& label, const char* value) {
    const int32_t sixth = page.w / 6;
    render::DrawSmallFontString(label.c_str(), page.w / 10, page.y, kWhite);
    render::DrawSmallFontStringCentred(value, page.w / 2, page.y, kWhite);
    render::DrawSmallFontStringCentred(kAbsent, page.w / 2 + sixth, page.y, kWhite);
    render::DrawSmallFontStringCentred(kAbsent, page.w / 2 + 2 * sixth, page.y, kWhite);
    page.NextRow();
}

std::string Pair(int32_t first, int32_t second) {
    return std::string(Text(first)) + " " + Text(second);
}

// Hides targets that were neither killed nor asked for. A target on one of the species' extra
// counts (20 + i, and 30 + i for the Vrask) also brings the row up, since DrawPage prints those
// extra rows only after this test passes.
bool ShowsKillRow(const Page& page, int32_t species, int32_t i) {
    if (page.results[static_cast<size_t>(i)] != 0 || page.TargetPresent(i)) return true;
    if (species == world::kSpeciesZharkrin && page.TargetPresent(20 + i)) return true;
    if (species == world::kSpeciesVrask && (page.TargetPresent(20 + i) || page.TargetPresent(30 + i))) return true;
    return false;
}

const char* FavouriteWeaponName() {
    const LevelStatistics& s = GetLevelStatistics();
    int32_t favourite = 0;
    // The strict comparison lets the lower slot win a tie, and slot 0 wins when no slot has any
    // time.
    for (int32_t slot = 1; slot < kStatisticsWeaponSlots; ++slot)
        if (s.WeaponSlotTime[slot] > s.WeaponSlotTime[favourite]) favourite = slot;
    const player::WeaponTemplate* weapon =
        player::GetWeaponTemplate(player::GetPlayerStatus().WeaponSlot[favourite].WeaponId);
    return weapon ? Text(weapon->NameTextId) : "";
}

// Ties go to the lower mode, as with the weapon. DrawPage adds the returned number to text 1272 to
// find the mode's name.
int32_t MostUsedVisionMode() {
    const LevelStatistics& s = GetLevelStatistics();
    int32_t mode = 0;
    for (int32_t m = 1; m < kStatisticsVisionModes; ++m)
        if (s.VisionModeTime[m] > s.VisionModeTime[mode]) mode = m;
    return mode;
}

void DrawPage(bool completed) {
    ScreenState& s = State();
    player::PlayerStatus& status = player::GetPlayerStatus();
    // The player's voice is silenced here, as the page can come up while a line is still playing.
    if (status.VoiceHandle != sound::kNoSound) sound::Sound_Stop(status.VoiceHandle);

    const world::GameStateRecord& g = world::GameState();
    const LevelResultInputs inputs = CurrentLevelResultInputs();
    Page page;
    page.w = render::ScreenWidth();
    page.h = render::ScreenHeight();
    page.rowStep = page.h >= 400 ? 15 : 12;
    page.completed = completed;
    page.level = FindCurrentLevelIndex();
    page.difficulty = g.Difficulty;
    page.profile = CurrentUserProfile();
    page.results = ComputeLevelResults(GetLevelStatistics(), inputs);
    const int32_t bonus = world::BonusMode();
    const bool debug = world::DebugOption() != 0;
    // The latch is set and the results recorded before a row is drawn. Rows therefore see the
    // outcome of this completion from its first frame.
    if (completed && !s.recorded) {
        // The best results are kept once for a completion, however many frames show it.
        s.recorded = true;
        s.outcome = RecordLevelResults(CurrentUserProfile(), g.Difficulty, page.level, page.results, inputs, true, bonus,
                                       debug);
    }
    // With no outcome the not-completed page cannot colour a row as a new best, even if an earlier
    // completion left one in the state.
    page.outcome = completed ? &s.outcome : nullptr;
    page.noBest = page.level >= kSinglePlayerLevelCount || bonus != kNoSpecialMode || debug;
    // The level's target row also names the special mode it can open. When the profile's mark for
    // that mode is 1, the target column shows dashes. The range check on mode guards the index
    // into the marks.
    const int32_t mode = page.level < kSinglePlayerLevelCount ? LevelTarget(page.difficulty, page.level, kTargetModeWord)
                                                              : kNoSpecialMode;
    const bool modeOpen = page.profile && mode >= 0 && mode < kSpecialModeCount && page.profile->SpecialModeMarks[mode] == 1;
    page.noTarget = page.noBest || modeOpen;

    // The columns are centred at a half, four sixths and five sixths of the width. At 640 pixels a
    // sixth is 106, so labels start at 64 and the columns centre on 320, 426 and 532.
    const int32_t w = page.w, sixth = w / 6;
    if (page.profile) render::DrawSmallFontString(page.profile->Name, w / 10, 20, kWhite);
    render::DrawSmallFontStringCentred(Text(completed ? 1230 : 1231), w / 2, 20, completed ? kGreen : kRed);
    render::DrawSmallFontStringCentred(Text(1232), w / 2, 40, kWhite);
    render::DrawSmallFontStringCentred(Text(1233), w / 2 + sixth, 40, kWhite);
    render::DrawSmallFontStringCentred(Text(1234), w / 2 + 2 * sixth, 40, kWhite);

    const int32_t species = g.Species;
    Row(page, Text(1235), kResultTime, Format::Time);
    if (species == world::kSpeciesZharkrin) Row(page, Text(1236), kResultCloaked, Format::Time);
    for (int32_t i = 0; i < kStatisticsTargets; ++i) {
        if (!ShowsKillRow(page, species, i)) continue;
        // The row's title is the target's name (1262 + i) joined to a common word. The extra rows
        // take their names from 1252 + i and their values from 20 + i or 30 + i: for the Vrask, i
        // = 6 shows results 6, 26 and 36.
        Row(page, Pair(1262 + i, 1237), i, Format::Count);
        if (species == world::kSpeciesZharkrin && (i == 1 || i == 2 || i == 5 || i == 7 || i == 8 || i == 9))
            Row(page, Pair(1252 + i, 1238), 20 + i, Format::Count);
        if (species == world::kSpeciesVrask && i >= 6 && i <= 8) {
            Row(page, Pair(1252 + i, 1239), 20 + i, Format::Count);
            Row(page, Pair(1252 + i, 1240), 30 + i, Format::Count);
        }
    }
    // With the clock at zero there is no elapsed time to speak of, so the speed row is left out.
    const bool timed = g.ClockHours != 0 || g.ClockMinutes != 0 || g.ClockSeconds != 0;
    if (timed) Row(page, Text(1241), kResultSpeed, Format::Speed);
    // A percentage of a zero maximum has no meaning, so this row and the armour row below need a
    // nonzero one.
    if (inputs.MaxHealth != 0) Row(page, Text(1243), kResultHealth, Format::Percent);
    if (species == world::kSpeciesMarine) {
        if (inputs.MaxArmour != 0) Row(page, Text(1244), kResultArmour, Format::Percent);
        Row(page, Text(1245), kResultHeadShots, Format::Percent);
    } else {
        Row(page, Text(1249), kResultSpotted, Format::Count);
        if (species == world::kSpeciesZharkrin) Row(page, Text(1250), kResultEnergy, Format::Percent);
    }
    if (species != world::kSpeciesVrask) {
        Row(page, Text(1247), kResultShots, Format::Count);
        Row(page, Text(1248), kResultAccuracy, Format::Percent);
        RowWithoutResult(page, Text(1246), FavouriteWeaponName());
    }
    RowWithoutResult(page, Text(1242), Text(1272 + MostUsedVisionMode()));
    // NextRow has already moved y past the last row, so this message lands on the free line under
    // the table.
    if (completed && s.outcome.OpenedMode >= 0) render::DrawSmallFontStringCentred(Text(1251), w / 2, page.y, kGreen);
}

}  // namespace


LevelResultInputs CurrentLevelResultInputs() {
    const world::GameStateRecord& g = world::GameState();
    LevelResultInputs inputs;
    inputs.Species = g.Species;
    inputs.ClockHours = g.ClockHours;
    inputs.ClockMinutes = g.ClockMinutes;
    inputs.ClockSeconds = g.ClockSeconds;
    if (const world::NPCData* row = world::FindNPCData(player::PlayerNPCDataRow())) {
        inputs.MaxHealth = row->Health;
        inputs.MaxArmour = row->Armour;
    }
    const player::PlayerStatus& status = player::GetPlayerStatus();
    // Both limits apply because the statistics and the player status have their own slot counts. A
    // slot whose weapon has no template keeps its initial flags.
    for (int32_t slot = 0; slot < kStatisticsWeaponSlots && slot < player::kMaxPlayerWeaponSlots; ++slot)
        if (const player::WeaponTemplate* weapon = player::GetWeaponTemplate(status.WeaponSlot[slot].WeaponId))
            inputs.WeaponFlags[static_cast<size_t>(slot)] = static_cast<uint32_t>(weapon->Flags);
    return inputs;
}

void DrawStatisticsScreen(int32_t completed) {
    DrawPage(completed != 0);
}

// The tint goes down first so that the page stays readable on top of it. Drawing as not completed
// also means that a death never records results.
void DrawStatisticsOverlay() {
    const int32_t fade = player::DeathFadeLevel();
    render::DrawScreenTint(fade, 0);
    DrawPage(false);
    if (fade <= 0)
        render::DrawSmallFontStringCentred(Text(688), render::ScreenWidth() / 2, render::ScreenHeight() - 20, kWhite);
}

// The reference is to the static state itself, so its contents change when a completion is
// recorded or the screen is reset.
const LevelResultOutcome& StatisticsScreenOutcome() {
    return State().outcome;
}

void ResetStatisticsScreen() {
    State() = ScreenState{};
}

}  // namespace kov::frontend
