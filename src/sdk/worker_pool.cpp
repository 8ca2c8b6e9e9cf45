#include "worker_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace veltrane {

namespace {

constexpr auto kIdleLimit = std::chrono::minutes(1);

class WorkerPool {
public:
    void run(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        // Enough waiting threads for every queued task: wake one; else start one.
        if (waiting_ >= tasks_.size()) wake_.notify_one();
        else std::thread([this] { serve(); }).detach();
    }

private:
    // Takes tasks until none comes for kIdleLimit.
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++waiting_;
            const bool given = wake_.wait_for(lock, kIdleLimit, [this] { return !tasks_.empty(); });
            --waiting_;
            if (!given) return;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t waiting_ = 0;
};

}  // namespace

void run_on_worker(std::function<void()> task) {
    // Never destroyed: its threads may still wait on it when the program ends.
    static auto* pool = new WorkerPool;
    pool->run(std::move(task));
}

}  // namespace veltrane
