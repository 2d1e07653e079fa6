// Reading and writing a large file on a few threads at once, and destroying its tree on another.
//
// A level's top-level chunks (its shapes and objects) are read and written independently of each other,
// so a large file is cut into stretches of whole top-level chunks, one a thread. Small files stay on the
// calling thread, where starting threads would cost more than it saves. A large tree no longer wanted
// goes on a thread of its own, off the path of whatever the program does next (loading a level frees
// the level file's tree in the middle of the load).
#pragma once

#include <cstddef>
#include <functional>

namespace kov::chunks {

// The threads a file of `bytes` bytes is read or written on: one a megabyte, at most six and at most
// the machine's processors; at least 1.
unsigned ChunkFileThreads(size_t bytes);

// Runs job(0) to job(count - 1): job 0 on the calling thread, each other on a thread of its own (or on
// the calling thread after job 0 when no thread can be started). Returns once all are done, rethrowing
// the first exception a job threw.
void RunChunkJobs(unsigned count, const std::function<void(unsigned)>& job);

// Whether a tree read from a file of `bytes` bytes is destroyed in the background (RunInBackground):
// as the rule above, a file that is read on several threads.
bool DestroyTreeInBackground(size_t bytes);

// Runs `work` on a thread kept for work nobody waits for (destroying a large tree once its file is
// done with), one piece after another in the order handed over; at once on the calling thread when no
// thread can be started, or once the program is ending.
void RunInBackground(std::function<void()> work);
// Returns once everything handed to RunInBackground has run. The program's end waits for it too.
void WaitForBackgroundWork();

}  // namespace kov::chunks
