// What tests use to put the shell's values where a case needs them and to act on the game frame by frame.
// The game does not include this header.
#pragma once

#include <cstdint>
#include <functional>

#include "shell/core/core_test_seam.h"
#include "shell/flow_table.h"

namespace kov::shell {

// Puts a table of the entry point's and game flow's services in force (a default-made FlowServices is
// the real ones) and returns the one it replaces.
FlowServices SetFlowServicesForTesting(FlowServices services);

// Sets one key's entries; codes outside 0..255 are ignored.
void SetKeyStateForTesting(int32_t code, bool down, bool pressed);

// Puts text in the textprint line buffer (cut to the buffer's size) for a direct LayOutTextprintLine.
void SetTextprintLineForTesting(const char* text);

// Called at the start of every frame of the frame loop with the frame's number in its game (from 0).
using FrameObserver = std::function<void(int32_t frame)>;
void SetFrameObserverForTesting(FrameObserver observer);

}  // namespace kov::shell
