/*
 * Plays the part of keyboard, mouse and joystick from state set by script entries or direct calls.
 * Keyboard and mouse reads pass through NextRead, which hands out injected results first and then
 * judges by the open and acquired flags, so a caller normally opens, acquires and reads. Injected
 * open and acquire failures are counters used up one attempt at a time. One mutex guards all of
 * the state; the static helpers and InjectLocked take no lock and rely on their caller holding it.
 */
#include "platform/headless/headless_input.h"

#include <algorithm>
#include <cstring>

namespace kov::platform {

// Two injected failures make the next two calls fail and the third succeed. Opening does not
// acquire the device.
bool HeadlessInput::Open(Device& device) {
    if (device.openFailures > 0) {
        --device.openFailures;
        return false;
    }
    device.open = true;
    return true;
}

bool HeadlessInput::Acquire(Device& device) {
    // An injected failure is used up even when the device is closed and the call would have failed
    // anyway.
    if (device.acquireFailures > 0) {
        --device.acquireFailures;
        return false;
    }
    if (!device.open) return false;
    device.acquired = true;
    return true;
}

DeviceRead HeadlessInput::NextRead(Device& device) {
    // Injected results come first whatever the state, so a recorded run replays read for read.
    if (!device.reads.empty()) {
        DeviceRead result = device.reads.front();
        device.reads.pop_front();
        // A loss also ends the acquisition, so once the injected results run out, reads give
        // NotAcquired until Acquire succeeds. The other injected results leave the flags alone.
        if (result == DeviceRead::Lost) device.acquired = false;
        return result;
    }
    if (!device.open) return DeviceRead::Failed;
    if (!device.acquired) return DeviceRead::NotAcquired;
    return DeviceRead::Ok;
}

bool HeadlessInput::OpenKeyboard() {
    std::lock_guard lock(mutex_);
    return Open(keyboard_);
}

bool HeadlessInput::AcquireKeyboard() {
    std::lock_guard lock(mutex_);
    return Acquire(keyboard_);
}

DeviceRead HeadlessInput::ReadKeyboard(KeyboardState& state) {
    std::lock_guard lock(mutex_);
    DeviceRead result = NextRead(keyboard_);
    // Copies all 256 key bytes, so the caller's state must have room for them; on any other result
    // it is left untouched.
    if (result == DeviceRead::Ok) std::memcpy(state, keys_, sizeof keys_);
    return result;
}

// The key states and injected results outlast a close; Reset clears them.
void HeadlessInput::CloseKeyboard() {
    std::lock_guard lock(mutex_);
    keyboard_.open = false;
    keyboard_.acquired = false;
}

bool HeadlessInput::OpenMouse() {
    std::lock_guard lock(mutex_);
    return Open(mouse_);
}

bool HeadlessInput::AcquireMouse() {
    std::lock_guard lock(mutex_);
    return Acquire(mouse_);
}

// Takes the oldest events first and appends them to what the caller already has. With 5 waiting
// and maxEvents 3, it adds 3 and leaves 2 for the next read.
DeviceRead HeadlessInput::ReadMouse(std::vector<MouseEvent>& events, size_t maxEvents) {
    std::lock_guard lock(mutex_);
    DeviceRead result = NextRead(mouse_);
    if (result != DeviceRead::Ok) return result;
    size_t count = std::min(maxEvents, mouseBuffer_.size());
    events.insert(events.end(), mouseBuffer_.begin(), mouseBuffer_.begin() + static_cast<ptrdiff_t>(count));
    mouseBuffer_.erase(mouseBuffer_.begin(), mouseBuffer_.begin() + static_cast<ptrdiff_t>(count));
    return result;
}

void HeadlessInput::CloseMouse() {
    std::lock_guard lock(mutex_);
    mouse_.open = false;
    mouse_.acquired = false;
    // Unread events are dropped with the device. Events added while it is closed are still
    // buffered and can be read after the next open and acquire.
    mouseBuffer_.clear();
}

bool HeadlessInput::JoystickPresent() {
    std::lock_guard lock(mutex_);
    return joystickPresent_;
}

bool HeadlessInput::ReadJoystick(JoystickState& state) {
    std::lock_guard lock(mutex_);
    // An injected failure is used up before presence is looked at, so it counts even with no
    // joystick attached.
    if (joystickFailures_ > 0) {
        --joystickFailures_;
        return false;
    }
    if (!joystickPresent_) return false;
    state = joystick_;
    return true;
}

void HeadlessInput::Apply(const ScriptEntry& entry) {
    std::lock_guard lock(mutex_);
    switch (entry.kind) {
        case ScriptKind::Press:
        case ScriptKind::Release:
            // A pressed key is marked by the high bit, the one KeyDown tests.
            keys_[entry.key] = entry.kind == ScriptKind::Press ? 0x80 : 0;
            break;
        case ScriptKind::Mouse:
            if (mouseBuffer_.size() < kMouseBufferSize) mouseBuffer_.push_back(entry.mouse);
            break;
        case ScriptKind::Joystick:
            // Sets the state alone; reads keep failing until the joystick is also made present.
            joystick_ = entry.joystick;
            break;
        case ScriptKind::Device:
            // The lock is already held and std::mutex is not recursive, so calling InjectFault
            // here would lock it twice.
            InjectLocked(entry.device, entry.fault);
            break;
        default:
            break;
    }
}

void HeadlessInput::Reset() {
    std::lock_guard lock(mutex_);
    std::memset(keys_, 0, sizeof keys_);
    // Fresh Device values also discard injected reads and failure counts left from an earlier run.
    keyboard_ = Device{};
    mouse_ = Device{};
    mouseBuffer_.clear();
    joystickPresent_ = false;
    joystick_ = JoystickState{};
    joystickFailures_ = 0;
}

// The 8-bit index cannot run past the 256 entries of keys_.
void HeadlessInput::SetKey(uint8_t index, bool down) {
    std::lock_guard lock(mutex_);
    keys_[index] = down ? 0x80 : 0;
}

void HeadlessInput::AddMouseEvent(const MouseEvent& event) {
    std::lock_guard lock(mutex_);
    if (mouseBuffer_.size() < kMouseBufferSize) mouseBuffer_.push_back(event);
}

void HeadlessInput::SetJoystick(const JoystickState& state) {
    std::lock_guard lock(mutex_);
    joystick_ = state;
}

void HeadlessInput::SetJoystickPresent(bool present) {
    std::lock_guard lock(mutex_);
    joystickPresent_ = present;
}

void HeadlessInput::InjectFault(ScriptDevice device, DeviceFault fault) {
    std::lock_guard lock(mutex_);
    InjectLocked(device, fault);
}

// The caller must hold mutex_. Read results queue up in the order injected, while open and acquire
// failures are merely counted.
void HeadlessInput::InjectLocked(ScriptDevice device, DeviceFault fault) {
    // The joystick has no open or acquire step, so it takes presence changes and failed reads and
    // ignores the other faults.
    if (device == ScriptDevice::Joystick) {
        if (fault == DeviceFault::Present || fault == DeviceFault::Absent) {
            joystickPresent_ = fault == DeviceFault::Present;
        } else if (fault == DeviceFault::Failed) {
            ++joystickFailures_;
        }
        return;
    }
    Device& target = device == ScriptDevice::Keyboard ? keyboard_ : mouse_;
    switch (fault) {
        case DeviceFault::Lost:
            target.reads.push_back(DeviceRead::Lost);
            break;
        case DeviceFault::NotAcquired:
            target.reads.push_back(DeviceRead::NotAcquired);
            break;
        case DeviceFault::Failed:
            target.reads.push_back(DeviceRead::Failed);
            break;
        case DeviceFault::AcquireFail:
            ++target.acquireFailures;
            break;
        case DeviceFault::OpenFail:
            ++target.openFailures;
            break;
        // Presence applies to the joystick alone; for the keyboard and mouse it changes nothing.
        case DeviceFault::Present:
        case DeviceFault::Absent:
            break;
    }
}

// Looks at the stored key whether or not the keyboard is open or acquired, and uses up no injected
// result.
bool HeadlessInput::KeyDown(uint8_t index) const {
    std::lock_guard lock(mutex_);
    return (keys_[index] & 0x80) != 0;
}

bool HeadlessInput::KeyboardOpen() const {
    std::lock_guard lock(mutex_);
    return keyboard_.open;
}

bool HeadlessInput::KeyboardAcquired() const {
    std::lock_guard lock(mutex_);
    return keyboard_.acquired;
}

bool HeadlessInput::MouseOpen() const {
    std::lock_guard lock(mutex_);
    return mouse_.open;
}

bool HeadlessInput::MouseAcquired() const {
    std::lock_guard lock(mutex_);
    return mouse_.acquired;
}

// The count is exact only while the lock is held; another thread may add or read events right
// after.
size_t HeadlessInput::BufferedMouseEvents() const {
    std::lock_guard lock(mutex_);
    return mouseBuffer_.size();
}

}  // namespace kov::platform
