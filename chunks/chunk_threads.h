// Reading and writing a large file on a few threads at once.
//
// A level's top-level chunks (its shapes and objects) are read and written independently of each other,
// so a large file is cut into stretches of whole top-level chunks, one a thread. Small files stay on the
// calling thread, where starting threads would cost more than it saves.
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

}  // namespace kov::chunks
