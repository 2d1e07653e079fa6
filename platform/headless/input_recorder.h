// Records what the game receives from a window and its input devices as an InputScript, so that a run
// on a real backend replays headless read for read.
//
// The recorder stands between the game and the real services: every call goes through unchanged, and
// each event polled and each device answer becomes script lines for the frame (pump) it came in.
// Answers a headless backend gives by itself are not written: a read that is Ok adds only the keys that
// changed, the mouse events it delivered and a changed joystick state; every other answer is written as
// an injected result. The headless window's own activation at Create is switched off in the recording,
// because the real window's activation is recorded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/headless/input_script.h"
#include "platform/input.h"
#include "platform/window.h"

namespace kov::platform {

class InputRecorder {
public:
    // Starts recording at frame 0 with the screen size and the layout's differences from the US one.
    InputRecorder(Window& window, InputDevices& input);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // The services to install in place of the real ones.
    Window& RecordingWindow();
    InputDevices& RecordingInput();

    // From now on lines go to this host file (written so far first), flushed at every pump, and are no
    // longer kept in memory. False with the reason when the file cannot be made.
    bool StreamTo(const std::string& hostPath, std::string& error);

    // What was recorded, when not streaming.
    const InputScript& Script() const { return script_; }
    uint32_t Frame() const { return frame_; }
    // While held, pumps do not advance the frame: everything is stamped with the current one.
    void HoldFrames(bool hold) { holding_ = hold; }

private:
    class WindowTap;
    class InputTap;
    friend class WindowTap;
    friend class InputTap;

    void Record(const ScriptEntry& entry);
    void NextFrame();

    Window& window_;
    InputDevices& input_;
    std::unique_ptr<WindowTap> windowTap_;
    std::unique_ptr<InputTap> inputTap_;
    InputScript script_;
    std::FILE* file_ = nullptr;
    uint32_t frame_ = 0;
    bool holding_ = false;

    // What a headless replay would answer by itself, to write only what differs.
    uint8_t keys_[256] = {};
    bool joystickPresent_ = false;
    JoystickState joystick_;
};

}  // namespace kov::platform
