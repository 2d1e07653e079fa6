// Daemons: objects updated once a frame while they are active, most of them animating a value for a HUD
// gadget that owns them.
//
// Only active daemons are on the list (head insertion), so a frame touches nothing else, and starting or
// stopping is constant time. Daemons step by real time, the frame's duration before the game-speed
// factor, so they keep their pace when the game is slowed or paused.
//
// Values are 16.16 underneath: the integer values a daemon can hold are those whose 16.16 form fits in
// 32 bits (-32768..32767). Conversions outside that range wrap rather than misbehave. Main thread only.
#pragma once

#include <cstdint>

namespace kov::shell {

class Daemon {
public:
    // Inactive with empty links, then started when start is true.
    explicit Daemon(bool start);
    // Stops the daemon, so destroying an owner takes its daemons off the list, even mid-pass.
    virtual ~Daemon();

    // The list links point at this object, so it can be neither copied nor moved.
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    virtual void Update() = 0;

    // Links the daemon at the head of the list; a daemon started during a pass is first updated in the
    // next one. No effect when already active.
    void Start();
    // Unlinks the daemon; when it is the next one due in the running pass, the pass goes on with the one
    // after it. No effect when inactive.
    void Stop();
    void SetActive(bool on);
    bool IsActive() const { return active_; }

private:
    friend void UpdateDaemons(int32_t time);
    friend void ResetDaemons();
    friend int32_t ActiveDaemonCount();

    bool active_ = false;
    Daemon* next_ = nullptr;
    Daemon* previous_ = nullptr;
};

// A daemon that shows an integer value.
class ValueDaemon : public Daemon {
public:
    ValueDaemon(int32_t value, bool start);

    virtual void SetValue(int32_t v);
    int32_t GetValue() const { return value_; }

protected:
    int32_t value_;
};

// A value moving at a rate (16.16 per second). value16 is the exact position; value is value16 / 65536
// truncated towards zero.
class LinearValueDaemon : public ValueDaemon {
public:
    LinearValueDaemon(int32_t value, int32_t rate, bool start);

    // Setting the integer value goes through SetValueInt, so derived daemons see every change.
    void SetValue(int32_t v) final { SetValueInt(v); }
    // value = v, value16 = v * 65536.
    virtual void SetValueInt(int32_t v);
    // value16 = v, value = v / 65536.
    virtual void SetValueFixed(int32_t v);

    void SetRate(int32_t rate) { rate_ = rate; }
    int32_t GetRate() const { return rate_; }
    int32_t GetValueFixed() const { return value16_; }

    // value16 += MultiplyFixed(time, rate), the sum held to the 32-bit range; returns the new value.
    int32_t Advance(int32_t time);

protected:
    int32_t rate_;
    int32_t value16_;
};

// A value between two limits; it starts at the lower one.
class BoundedValueDaemon : public LinearValueDaemon {
public:
    BoundedValueDaemon(int32_t lower, int32_t upper, int32_t rate, bool start);

    int32_t GetLowerLimit() const { return lower_; }
    int32_t GetUpperLimit() const { return upper_; }

protected:
    int32_t lower_;
    int32_t lower16_;
    int32_t upper_;
    int32_t upper16_;
};

// Runs between the limits and back. The overshoot past a limit is reflected back from it (and held
// within the limits when a step is longer than the range); the heading follows the sign of the rate, so a
// negative rate heads for the lower limit.
class BouncingValueDaemon : public BoundedValueDaemon {
public:
    BouncingValueDaemon(int32_t lower, int32_t upper, int32_t rate, bool start);

    void Update() override;
    bool IsHeadingUp() const { return headingUp_; }

private:
    bool headingUp_ = true;
};

// A value that goes to a target in a quarter of a second. The speed is 64-bit: a large distance covered
// in a quarter second is a rate beyond the 32-bit range (10000 units is 40000 units a second).
class TargetDaemonBase : public LinearValueDaemon {
public:
    // Rate 0, speed for the whole distance; started when value differs from target.
    TargetDaemonBase(int32_t value, int32_t target);

    // Set the value as LinearValueDaemon does, then run only while value differs from the target. The
    // speed is kept.
    void SetValueInt(int32_t v) override;
    void SetValueFixed(int32_t w) override;

    int32_t GetTarget() const { return target_; }
    int32_t GetTargetFixed() const { return target16_; }
    // 16.16 per second.
    int64_t GetSpeed() const { return speed_; }

protected:
    int32_t target_;
    int32_t target16_;
    int64_t speed_;
};

class TargetDaemon : public TargetDaemonBase {
public:
    TargetDaemon(int32_t value, int32_t target);

    // New target; the speed covers the distance from the current position in a quarter second.
    void SetTarget(int32_t t);
    // Steps towards the target and lands on it exactly, then stops. A speed that no longer heads for the
    // target (the value was set past it) is recomputed from where the value is, so it always arrives.
    void Update() override;
};

// A value that goes to a target at a fixed speed (16.16 per second, positive; a negative one counts by
// its size).
class FixedRateTargetDaemon : public LinearValueDaemon {
public:
    FixedRateTargetDaemon(int32_t value, int32_t target, int32_t speed);

    // target16 = t16, target = t16 / 65536; runs while t16 differs from value16.
    void SetTargetFixed(int32_t t16);
    // Steps towards the target and lands on value16 = target16, then stops. A rate that no longer heads
    // for the target (the value was set past it) turns round.
    void Update() override;

    int32_t GetTarget() const { return target_; }
    int32_t GetTargetFixed() const { return target16_; }
    int32_t GetSpeed() const { return speed_; }

private:
    int32_t target_;
    int32_t target16_;
    int32_t speed_;
};

// The frame's hook: time = RealFrameTime(), capped at 0x8000 (0.5 s), then UpdateDaemons(time).
void RunDaemonsForFrame();
// One pass over the active daemons with the time step time (16.16 seconds). A daemon may start, stop or
// destroy itself or any other daemon during its Update. A call from inside a pass does nothing.
void UpdateDaemons(int32_t time);

// The time step of the current (or last) pass, 16.16 seconds.
int32_t DaemonTimeStep();
// The daemon whose Update is running; null outside a pass.
const Daemon* CurrentDaemon();
// Walks the list; for checks and tests.
int32_t ActiveDaemonCount();

// Takes every daemon off the list (each left inactive) and clears the pass state.
void ResetDaemons();

}  // namespace kov::shell
