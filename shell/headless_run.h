// The harness around a run of the game: the frame limit that ends each game after so many frames
// (KOV_FRAMES, read by main), the report of what the run did, printed by main at its end, and the
// observer of frame starts that tests act through (shell/shell_test_seam.h). The entry point's frame
// loop tells it what happens. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/maths.h"

namespace kov::shell {

// Ends each game after this many frames, in a window as headless; 0 for no limit.
void SetFrameLimit(int32_t frames);
int32_t FrameLimit();
// The frame limit a text (KOV_FRAMES) asks for: a positive decimal number of frames, digits only, at most
// 2^31 - 1. No text at all (unset) is no limit: 0 with valid set. Anything else, the empty text
// included, is 0 with valid false.
int32_t FrameLimitFromText(const char* text, bool& valid);

// Where something stood at the end of the last game, and which way it looked: yaw in degrees from +z
// towards +x (0..359), pitch in degrees, up positive.
struct ReportPlace {
    bool known = false;
    shell::Vector3 position;
    int32_t yaw = 0;
    int32_t pitch = 0;
};

// What a run did, for the report at its end.
struct RunReport {
    int32_t games = 0;
    int64_t framesRun = 0;       // frames of the frame loop, skipped bodies included
    int64_t framesMeasured = 0;  // frames that measured their time
    int32_t levelRestarts = 0;
    int64_t realFrameTimeSum = 0;  // 16.16 seconds
    int32_t shortestRealFrameTime = 0;
    int32_t longestRealFrameTime = 0;
    std::vector<std::string> levelsStarted;
    bool endedByFrameLimit = false;
    bool endedByQuit = false;
    int32_t videoModeFailures = 0;
    std::string videoModeFailure;  // why the last one failed, when the display said
    std::string lobbyFailure;      // why a lobby launch could not play its game
    int64_t framesPresented = 0;  // game frames whose picture reached the screen
    int32_t doorsOpened = 0;      // closed doors that began to open
    ReportPlace camera;           // at the end of the last game
    ReportPlace player;
};
const RunReport& GetRunReport();

// ---- What the entry point tells the harness ----

// A run begins: an empty report.
void BeginRunReport();
// A game starts its first level.
void NoteGameStarted(const char* levelName);
// A frame of the frame loop begins: the observer sees its number in its game (from 0).
void NoteFrameStart(int64_t frame);
// A frame that ran its body measured this real frame time (16.16 seconds).
void NoteFrameMeasured(int32_t realFrameTime);
// A game frame flipped its picture to the screen.
void NoteFramePresented();
// The last game ends: what the report says of its world.
void NoteGameEnded(int32_t doorsOpened, const ReportPlace& camera, const ReportPlace& player);
// The place of something seen through its orientation matrix (rows its axes, the third forwards).
ReportPlace PlaceFrom(const shell::Vector3& position, const shell::Matrix3& orientation);
void NoteLevelRestart();
// The game's video mode could not be set, for the reason given (empty when none is known).
void NoteVideoModeFailure(const std::string& reason);
void NoteEndedByQuit();
// A lobby launch ends without its game for this reason.
void NoteLobbyFailure(const char* why);
// True when the frame limit ends the game with this frame (counted from 0), which the report notes.
bool FrameLimitEndsGameAt(int64_t frame);

// No limit, an empty report and no observer, for tests.
void ResetHeadlessRun();

}  // namespace kov::shell
