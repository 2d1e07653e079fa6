// Threads on std::thread.
#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/clock.h"

namespace kov::platform {

namespace {

class StdThread final : public Thread {
public:
    explicit StdThread(std::function<void()> body) : thread_(std::move(body)) {}
    ~StdThread() override {
        // A thread that drops its own handle cannot join itself; let it finish alone.
        if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            Join();
        }
    }

    void Join() override {
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }
    bool Joinable() const override { return thread_.joinable(); }

private:
    std::thread thread_;
};

}  // namespace

std::unique_ptr<Thread> StartThread(std::function<void()> body) {
    try {
        return std::make_unique<StdThread>(std::move(body));
    } catch (const std::system_error&) {
        return nullptr;  // the system has no thread to give; the caller carries on without one
    }
}

unsigned ProcessorCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kov::platform
