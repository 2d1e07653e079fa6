/*
 * Gathers what a run of the game did into one report and decides when a frame limit ends a game.
 * The frame loop calls the Note functions as things happen; some add to a count, others overwrite
 * what an earlier game or failure left. The limit, the report and the observer live in one object:
 * BeginRunReport clears only the report, so a limit set before the run survives it, while
 * ResetHeadlessRun clears all three.
 */
#include "shell/headless_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shell/shell_test_seam.h"

namespace kov::shell {
namespace {

struct HeadlessRunState {
    int32_t frameLimit = 0;
    RunReport report;
    FrameObserver frameObserver;
};

HeadlessRunState& State() {
    static HeadlessRunState state;
    return state;
}

}  // namespace

void SetFrameLimit(int32_t frames) {
    State().frameLimit = frames > 0 ? frames : 0;
}

int32_t FrameLimit() {
    return State().frameLimit;
}

// Null and empty differ: null means no limit was asked for and is valid, while an empty text is
// refused.
int32_t FrameLimitFromText(const char* text, bool& valid) {
    valid = true;
    if (!text) return 0;
    if (!*text) {
        valid = false;
        return 0;
    }
    int64_t frames = 0;
    for (const char* c = text; *c; ++c) {
        // The range is tested before each digit is added, so frames is at most 2^31 - 1 when
        // multiplied by ten and cannot overflow 64 bits, however long the text.
        if (*c < '0' || *c > '9' || frames > INT32_MAX) {
            valid = false;
            return 0;
        }
        frames = frames * 10 + (*c - '0');
    }
    // Catches what the loop lets through: zero in any length, such as "000", and a last digit that
    // goes over the limit, such as 2147483648.
    if (frames == 0 || frames > INT32_MAX) {
        valid = false;
        return 0;
    }
    return static_cast<int32_t>(frames);
}

const RunReport& GetRunReport() {
    return State().report;
}

void BeginRunReport() {
    State().report = RunReport{};
}

void NoteGameStarted(const char* levelName) {
    RunReport& report = State().report;
    report.levelsStarted.emplace_back(levelName ? levelName : "");
    ++report.games;
}

void NoteFrameStart(int64_t frame) {
    HeadlessRunState& s = State();
    // The observer runs before the count goes up, so framesRun does not yet include the frame it
    // is told of.
    if (s.frameObserver) s.frameObserver(static_cast<int32_t>(frame));
    ++s.report.framesRun;
}

void NoteFrameMeasured(int32_t realFrameTime) {
    RunReport& report = State().report;
    // The first measurement sets both ends. Starting from the default 0 would keep the shortest
    // time at 0 for good.
    if (report.framesMeasured == 0) {
        report.shortestRealFrameTime = report.longestRealFrameTime = realFrameTime;
    } else {
        report.shortestRealFrameTime = std::min(report.shortestRealFrameTime, realFrameTime);
        report.longestRealFrameTime = std::max(report.longestRealFrameTime, realFrameTime);
    }
    report.realFrameTimeSum += realFrameTime;
    ++report.framesMeasured;
}

void NoteFramePresented() {
    ++State().report.framesPresented;
}

void NoteGameEnded(int32_t doorsOpened, const ReportPlace& camera, const ReportPlace& player) {
    RunReport& report = State().report;
    report.doorsOpened = doorsOpened;
    report.camera = camera;
    report.player = player;
}

ReportPlace PlaceFrom(const shell::Vector3& position, const shell::Matrix3& orientation) {
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    const double x = orientation.m31, y = orientation.m32, z = orientation.m33;
    ReportPlace place;
    place.known = true;
    place.position = position;
    // Rounded to whole degrees, so that a fixed-point wobble of a unit does not show.
    const long yaw = std::lround(std::atan2(x, z) * kDegrees);
    // lround gives -180 to 180 and this folds it into 0 to 359: looking along -x gives -90, which
    // becomes 270.
    place.yaw = static_cast<int32_t>(((yaw % 360) + 360) % 360);
    // y grows downwards.
    place.pitch = static_cast<int32_t>(std::lround(std::atan2(-y, std::hypot(x, z)) * kDegrees));
    return place;
}

void NoteLevelRestart() {
    ++State().report.levelRestarts;
}

void NoteVideoModeFailure(const std::string& reason) {
    ++State().report.videoModeFailures;
    State().report.videoModeFailure = reason;
}

void NoteLobbyFailure(const char* why) {
    State().report.lobbyFailure = why ? why : "";
}

void NoteEndedByQuit() {
    State().report.endedByQuit = true;
}

bool FrameLimitEndsGameAt(int64_t frame) {
    HeadlessRunState& s = State();
    // Frames count from 0, so with a limit of 3 frames 0 and 1 go on and frame 2 ends the game.
    if (s.frameLimit <= 0 || frame + 1 < s.frameLimit) return false;
    s.report.endedByFrameLimit = true;
    return true;
}

void SetFrameObserverForTesting(FrameObserver observer) {
    State().frameObserver = std::move(observer);
}

void ResetHeadlessRun() {
    State() = HeadlessRunState{};
}

}  // namespace kov::shell
