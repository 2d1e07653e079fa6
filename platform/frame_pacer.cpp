#include "platform/frame_pacer.h"

namespace kov::platform {

uint32_t FramePacer::PeriodOfRate(int framesPerSecond) {
    const int rate = framesPerSecond > 0 ? framesPerSecond : kDefaultFramesPerSecond;
    return static_cast<uint32_t>((1000 + rate / 2) / rate);
}

void FramePacer::Wait() {
    if (period_ == 0) return;
    const uint32_t now = clock_.Milliseconds();
    // The clock wraps like the system tick count: the distance to the due time is taken modulo 2^32.
    const int64_t ahead = static_cast<int32_t>(due_ - now);
    if (!started_ || ahead <= 0 || ahead > int64_t{period_}) {
        // The first pass, a late one, or a clock that stepped back: the count starts again from now.
        started_ = true;
        due_ = now + period_;
        return;
    }
    clock_.Sleep(static_cast<uint32_t>(ahead));
    due_ += period_;
}

}  // namespace kov::platform
