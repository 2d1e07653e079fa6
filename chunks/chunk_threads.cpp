#include "chunks/chunk_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "chunks/chunk_test_seam.h"
#include "platform/clock.h"

namespace kov::chunks {
namespace {

constexpr unsigned kMostThreads = 6;
constexpr size_t kBytesPerThread = 1 << 20;

struct ThreadRule {
    unsigned most = 0;  // 0: kMostThreads, within the processor count
    size_t bytesEach = kBytesPerThread;
};

ThreadRule& Rule() {
    static ThreadRule rule;
    return rule;
}

// True on a thread while it runs a job: a job that reads or writes a file of its own does it alone.
thread_local bool inJob = false;

// Threads kept waiting for the jobs of the next call (starting threads at every call would cost a large
// share of what they save). Started on first use; a thread the system will not give is done without.
class JobThreads {
public:
    ~JobThreads() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        threads_.clear();  // joins
    }

    void Run(unsigned count, const std::function<void(unsigned)>& job) {
        const std::lock_guard<std::mutex> one(callMutex_);
        std::vector<std::exception_ptr> failures(count);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (threads_.size() + 1 < count) {
                std::unique_ptr<platform::Thread> thread = platform::StartThread([this] { Serve(); });
                if (!thread) break;
                threads_.push_back(std::move(thread));
            }
            job_ = &job;
            failures_ = &failures;
            count_ = count;
            next_ = 1;
            running_ = 0;
            ++round_;
        }
        wake_.notify_all();
        RunOne(0);
        // Whatever no thread has taken yet is done here.
        for (unsigned index; (index = Take()) < count;) RunOne(index);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [this] { return running_ == 0; });
            job_ = nullptr;
        }
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
    }

private:
    // The next job index of the current call (count_ or more when all are taken); under mutex_.
    unsigned TakeLocked() { return next_ < count_ ? next_++ : count_; }
    unsigned Take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return TakeLocked();
    }

    void RunOne(unsigned index) {
        inJob = true;
        try {
            (*job_)(index);
        } catch (...) {
            (*failures_)[index] = std::current_exception();
        }
        inJob = false;
    }

    void Serve() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (round_ != seen && job_ && next_ < count_); });
            if (stopping_) return;
            seen = round_;
            const unsigned index = TakeLocked();
            ++running_;
            lock.unlock();
            RunOne(index);
            lock.lock();
            if (--running_ == 0) done_.notify_all();
        }
    }

    std::mutex callMutex_;  // one call at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::unique_ptr<platform::Thread>> threads_;
    const std::function<void(unsigned)>* job_ = nullptr;
    std::vector<std::exception_ptr>* failures_ = nullptr;
    unsigned count_ = 0;
    unsigned next_ = 0;
    unsigned running_ = 0;
    uint64_t round_ = 0;
    bool stopping_ = false;
};

JobThreads& Threads() {
    static JobThreads threads;
    return threads;
}

// The thread that runs the work handed to RunInBackground, started on first use. It is never destroyed:
// a tree may go while the program's static objects are being destroyed, and the thread waiting for work
// ends with the program.
class BackgroundThread {
public:
    static BackgroundThread& Get() {
        static BackgroundThread* thread = [] {
            auto* made = new BackgroundThread;
            std::atexit([] { Get().End(); });
            return made;
        }();
        return *thread;
    }

    void Hand(std::function<void()> work) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!ending_ && !thread_) thread_ = platform::StartThread([this] { Serve(); });
            if (!ending_ && thread_) {
                queue_.push_back(std::move(work));
                wake_.notify_one();
                return;
            }
        }
        work();
    }

    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

private:
    // What is handed over from now on is done by the caller; what was handed over is waited for.
    void End() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        Wait();
    }

    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            work();
            work = nullptr;  // what it holds goes before the work counts as done
            lock.lock();
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::unique_ptr<platform::Thread> thread_;
    bool busy_ = false;
    bool ending_ = false;
};

}  // namespace

void SetChunkFileThreadsForTests(unsigned most, size_t bytesEach) {
    Rule() = ThreadRule{most, bytesEach == 0 ? kBytesPerThread : bytesEach};
}

unsigned ChunkFileThreads(size_t bytes) {
    if (inJob) return 1;
    const ThreadRule& rule = Rule();
    const size_t most = rule.most != 0 ? rule.most : std::min(kMostThreads, platform::ProcessorCount());
    return static_cast<unsigned>(std::clamp<size_t>(bytes / rule.bytesEach, 1, most));
}

void RunChunkJobs(unsigned count, const std::function<void(unsigned)>& job) {
    if (count == 0) return;
    if (count == 1 || inJob) {
        // Alone: in order on this thread, the first exception thrown once all have run.
        std::exception_ptr first;
        for (unsigned i = 0; i < count; ++i) {
            try {
                job(i);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
        return;
    }
    Threads().Run(count, job);
}

bool DestroyTreeInBackground(size_t bytes) {
    return ChunkFileThreads(bytes) >= 2;
}

void RunInBackground(std::function<void()> work) {
    BackgroundThread::Get().Hand(std::move(work));
}

void WaitForBackgroundWork() {
    BackgroundThread::Get().Wait();
}

}  // namespace kov::chunks
