/*
 * Runs objects that change a little every frame, mostly values moving over time. Active daemons
 * sit on one linked list that does not own them. RunDaemonsForFrame caps the frame time,
 * UpdateDaemons stores it as the time step and calls Update on the listed daemons, and those read
 * it back through DaemonTimeStep. Value daemons keep a whole value beside its 16.16 form and move
 * the latter by rate times step. Bouncing ones reflect at their limits; target ones leave the list
 * on arrival, and a new target that differs from the value puts them back.
 */
#include "shell/daemon.h"

#include <algorithm>
#include <limits>

#include "shell/core/numeric.h"
#include "shell/core/frametime.h"

namespace kov::shell {
namespace {

constexpr int32_t kMaxDaemonTimeStep = 0x8000;  // 0.5 s

struct DaemonList {
    Daemon* head = nullptr;
    Daemon* current = nullptr;
    // The daemon the running pass goes on with; Stop moves it past a daemon that leaves the list.
    Daemon* next = nullptr;
    int32_t timeStep = 0;
    bool running = false;
};

DaemonList& Daemons() {
    static DaemonList state;
    return state;
}

// v * 65536, wrapping outside the 16.16 range instead of overflowing.
int32_t ToFixed(int32_t v) {
    // The shift is done unsigned because the signed product could overflow: 40000 does not fit and
    // wraps to a negative number.
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
}

int64_t Magnitude64(int64_t v) {
    return v < 0 ? -v : v;
}

// (time * rate) >> 16 in 64 bits, the same as MultiplyFixed wherever that fits. A product beyond 64
// bits saturates; such a step is longer than any distance a daemon can cover.
int64_t StepFor(int32_t time, int64_t rate) {
    int64_t product = 0;
    // The saturated result of 2 to the 46th still leaves ample room to add a 32-bit value in 64
    // bits.
    if (__builtin_mul_overflow(static_cast<int64_t>(time), rate, &product)) {
        const bool negative = (time < 0) != (rate < 0);
        return negative ? -(int64_t{1} << 46) : (int64_t{1} << 46);
    }
    // A rate of 2.0 over a time of 0.25 is 0x20000 * 0x4000 >> 16 = 0x8000, or 0.5. The shift
    // rounds down, so a tiny negative product gives -1, not 0.
    return product >> 16;
}

// The rate that covers distance16 in a quarter second: DivideFixed(distance16, 0x4000), exact in 64 bits.
int64_t QuarterSecondSpeed(int64_t distance16) {
    return distance16 * 4;
}

bool HeadsTowards(int64_t rate, int64_t remaining) {
    return (rate > 0 && remaining > 0) || (rate < 0 && remaining < 0);
}

}  // namespace

// ---- Daemon -------------------------------------------------------------------------------------------------

Daemon::Daemon(bool start) {
    if (start) Start();
}

Daemon::~Daemon() {
    Stop();
    // A daemon may be destroyed inside its own Update, and CurrentDaemon must not go on returning
    // it.
    if (Daemons().current == this) Daemons().current = nullptr;
}

void Daemon::Start() {
    if (active_) return;
    // New daemons go in at the head, behind a running pass, so one started during a pass gets its
    // first Update in the next pass.
    previous_ = nullptr;
    next_ = Daemons().head;
    if (Daemons().head != nullptr) Daemons().head->previous_ = this;
    Daemons().head = this;
    active_ = true;
}

void Daemon::Stop() {
    if (!active_) return;
    // With A, B and C listed, A stopping B during its Update moves the pass on to C; otherwise the
    // pass would follow B, which may be gone.
    if (Daemons().next == this) Daemons().next = next_;
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    } else {
        Daemons().head = next_;
    }
    if (next_ != nullptr) next_->previous_ = previous_;
    next_ = previous_ = nullptr;
    active_ = false;
}

void Daemon::SetActive(bool on) {
    if (on) {
        Start();
    } else {
        Stop();
    }
}

// ---- The list ------------------------------------------------------------------------------------------------

void UpdateDaemons(int32_t time) {
    // A nested pass would take over the outer pass's "next" and end it early.
    if (Daemons().running) return;
    Daemons().running = true;
    Daemons().timeStep = time;
    Daemon* daemon = Daemons().head;
    while (daemon != nullptr) {
        // Read before Update, which may stop or delete the daemon; the loop does not touch it
        // afterwards.
        Daemons().next = daemon->next_;
        Daemons().current = daemon;
        daemon->Update();
        Daemons().current = nullptr;
        daemon = Daemons().next;
    }
    Daemons().next = nullptr;
    Daemons().running = false;
}

void RunDaemonsForFrame() {
    UpdateDaemons(std::min(RealFrameTime(), kMaxDaemonTimeStep));
}

int32_t DaemonTimeStep() {
    return Daemons().timeStep;
}

const Daemon* CurrentDaemon() {
    return Daemons().current;
}

int32_t ActiveDaemonCount() {
    int32_t count = 0;
    for (const Daemon* d = Daemons().head; d != nullptr; d = d->next_) ++count;
    return count;
}

void ResetDaemons() {
    Daemon* d = Daemons().head;
    while (d != nullptr) {
        // The links are cleared by hand and the daemon marked inactive, so a later Stop or
        // destructor finds nothing to unlink.
        Daemon* after = d->next_;
        d->next_ = d->previous_ = nullptr;
        d->active_ = false;
        d = after;
    }
    // This clears next as well, so a pass under way ends after the current Update.
    Daemons() = DaemonList{};
}

// ---- Value daemons -------------------------------------------------------------------------------------------

ValueDaemon::ValueDaemon(int32_t value, bool start) : Daemon(start), value_(value) {}

void ValueDaemon::SetValue(int32_t v) {
    value_ = v;
}

LinearValueDaemon::LinearValueDaemon(int32_t value, int32_t rate, bool start)
    : ValueDaemon(value, start), rate_(rate), value16_(ToFixed(value)) {}

void LinearValueDaemon::SetValueInt(int32_t v) {
    value_ = v;
    value16_ = ToFixed(v);
}

void LinearValueDaemon::SetValueFixed(int32_t v) {
    value16_ = v;
    // Division rounds towards zero where a shift would round down: -1.5 becomes -1, not -2.
    value_ = v / 65536;
}

int32_t LinearValueDaemon::Advance(int32_t time) {
    // The sum is formed in 64 bits and only then brought back to 32, so a long step cannot
    // overflow it.
    LinearValueDaemon::SetValueFixed(Clamp32(static_cast<int64_t>(value16_) + StepFor(time, rate_)));
    return value_;
}

BoundedValueDaemon::BoundedValueDaemon(int32_t lower, int32_t upper, int32_t rate, bool start)
    : LinearValueDaemon(lower, rate, start),
      lower_(lower),
      lower16_(ToFixed(lower)),
      upper_(upper),
      upper16_(ToFixed(upper)) {}

BouncingValueDaemon::BouncingValueDaemon(int32_t lower, int32_t upper, int32_t rate, bool start)
    : BoundedValueDaemon(lower, upper, rate, start) {}

void BouncingValueDaemon::Update() {
    // With the heading out of step with the rate, the value would be "past" a limit it is moving away
    // from, and each reflection would throw it further out.
    if (rate_ > 0) headingUp_ = true;
    if (rate_ < 0) headingUp_ = false;

    Advance(DaemonTimeStep());
    const int64_t limit = headingUp_ ? upper16_ : lower16_;
    // How far the value has passed the limit, with opposite sign. For a range of 0 to 10, a value
    // at 9 moving up by 3 reaches 12, so d is -2 and the value is reflected to 8, now heading
    // down.
    const int64_t d = limit - value16_;
    if ((rate_ > 0 && d < 0) || (rate_ < 0 && d > 0)) {
        // A step longer than the range would reflect past the other limit and grow every frame.
        const int64_t low = std::min(lower16_, upper16_);
        const int64_t high = std::max(lower16_, upper16_);
        LinearValueDaemon::SetValueFixed(static_cast<int32_t>(std::clamp(limit + d, low, high)));
        headingUp_ = !headingUp_;
        // The lowest 32-bit number has no positive counterpart, so negating it would overflow.
        rate_ = rate_ == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -rate_;
    }
}

// ---- Target daemons ------------------------------------------------------------------------------------------

TargetDaemonBase::TargetDaemonBase(int32_t value, int32_t target)
    : LinearValueDaemon(value, 0, false),
      target_(target),
      target16_(ToFixed(target)),
      speed_(QuarterSecondSpeed(static_cast<int64_t>(target16_) - value16_)) {
    // The base is built inactive, and a daemon that begins on its target never joins the list.
    if (value != target) Start();
}

void TargetDaemonBase::SetValueInt(int32_t v) {
    LinearValueDaemon::SetValueInt(v);
    SetActive(value_ != target_);
}

void TargetDaemonBase::SetValueFixed(int32_t w) {
    LinearValueDaemon::SetValueFixed(w);
    SetActive(value_ != target_);
}

TargetDaemon::TargetDaemon(int32_t value, int32_t target) : TargetDaemonBase(value, target) {}

void TargetDaemon::SetTarget(int32_t t) {
    target_ = t;
    target16_ = ToFixed(t);
    // The speed comes from the distance left at this moment: from 0 to 100 it is 400 a second,
    // whatever the previous target was.
    speed_ = QuarterSecondSpeed(static_cast<int64_t>(target16_) - value16_);
    SetActive(value_ != t);
}

void TargetDaemon::Update() {
    const int64_t remaining = static_cast<int64_t>(target16_) - value16_;
    // Setting the value from outside can put it on the other side of the target, where the old
    // speed would carry it away for good.
    if (remaining != 0 && !HeadsTowards(speed_, remaining)) speed_ = QuarterSecondSpeed(remaining);
    // speed_ is 64 bits wide because four times a long distance exceeds 32; rate_ holds only its
    // clamped copy, and the step below uses the full speed.
    rate_ = Clamp32(speed_);
    const int64_t step = StepFor(DaemonTimeStep(), speed_);
    // From 0 to 100 with steps of 1/16 second, the value goes 25, 50, 75. Then the step equals
    // what remains, and the other branch lands exactly on the target and leaves the list.
    if (Magnitude64(step) < Magnitude64(remaining)) {
        // Between value16 and target16, so it fits.
        LinearValueDaemon::SetValueFixed(static_cast<int32_t>(value16_ + step));
    } else {
        TargetDaemonBase::SetValueInt(target_);
        rate_ = 0;
        Stop();
    }
}

FixedRateTargetDaemon::FixedRateTargetDaemon(int32_t value, int32_t target, int32_t speed)
    : LinearValueDaemon(value, 0, false),
      target_(target),
      target16_(ToFixed(target)),
      speed_(Clamp32(Magnitude64(speed))) {
    // The sign of the speed passed in is dropped, so the direction depends only on where the
    // target lies.
    rate_ = target > value ? speed_ : -speed_;
    if (value != target) Start();
}

void FixedRateTargetDaemon::SetTargetFixed(int32_t t16) {
    target16_ = t16;
    target_ = t16 / 65536;
    rate_ = value16_ < t16 ? speed_ : -speed_;
    // Compared in 16.16, so a target of 5.5 still starts a daemon standing at 5.
    SetActive(t16 != value16_);
}

void FixedRateTargetDaemon::Update() {
    const int64_t remaining = static_cast<int64_t>(target16_) - value16_;
    // Arrival leaves the rate at 0, which heads nowhere, so a daemon started again without a new
    // target gets its direction back here.
    if (remaining != 0 && !HeadsTowards(rate_, remaining)) rate_ = remaining > 0 ? speed_ : -speed_;
    const int64_t step = StepFor(DaemonTimeStep(), rate_);
    if (Magnitude64(step) < Magnitude64(remaining)) {
        Advance(DaemonTimeStep());
    } else {
        // Setting the target itself instead of adding the step prevents overshoot and keeps the
        // target's fraction.
        LinearValueDaemon::SetValueFixed(target16_);
        rate_ = 0;
        Stop();
    }
}

}  // namespace kov::shell
