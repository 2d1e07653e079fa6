// The instructions of a recorded execute buffer, walked in order for the renderer's tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/execute_buffer.h"

namespace kov::test {

// Calls visit(op, count, at) for each instruction header (at: its offset in run.bytes), the exit
// included; the walk ends after the exit or at the end of the instruction stream.
template <class Visit>
void WalkInstructions(const platform::RecordedExecute& run, Visit visit) {
    size_t at = run.data.instructionOffset;
    const size_t end = at + run.data.instructionLength;
    while (at + 4 <= end) {
        const uint8_t op = run.bytes[at];
        const int size = run.bytes[at + 1];
        const int count = run.bytes[at + 2] | (run.bytes[at + 3] << 8);
        visit(op, count, at);
        if (op == platform::kOpExit) break;
        at += 4 + static_cast<size_t>(size) * static_cast<size_t>(count);
    }
}

}  // namespace kov::test
