// Runs one function over many items on a bounded number of threads,
// keeping the items' order in the results.
#pragma once

#include "interruptor.h"
#include "worker_pool.h"

#include <QList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace veltrane {

template <typename Item, typename Function>
auto parallel_map(const QList<Item>& items, int bound, Function function) -> QList<decltype(function(items.first()))> {
    using Result = decltype(function(items.first()));
    std::vector<std::optional<Result>> results(std::size_t(items.size()));
    std::atomic<qsizetype> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto work = [&] {
        for (qsizetype index = next++; index < items.size(); index = next++) {
            try {
                results[std::size_t(index)].emplace(function(items[index]));
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    // Helpers on pooled threads share the items with this thread, which works
    // too. Once this thread has seen every item taken, a helper that has not
    // begun never touches them, so a pool busy with other jobs delays nothing.
    struct Helpers {
        std::mutex mutex;
        std::condition_variable done;
        bool closed = false;
        int working = 0;
    };
    const auto helpers = std::make_shared<Helpers>();
    const int workers = int(std::min<qsizetype>(std::max(bound, 1), items.size()));
    // Cancel reaches the helpers' calls as it reaches this thread's.
    Interruptor* const interruptor = Interruptor::current();
    for (int i = 1; i < workers; ++i)
        run_on_worker([helpers, &work, interruptor] {
            {
                std::lock_guard lock(helpers->mutex);
                if (helpers->closed) return;
                ++helpers->working;
            }
            {
                Interruptor::Scope scope(interruptor);
                work();
            }
            std::lock_guard lock(helpers->mutex);
            if (--helpers->working == 0) helpers->done.notify_all();
        });
    work();
    {
        std::unique_lock lock(helpers->mutex);
        helpers->closed = true;
        helpers->done.wait(lock, [&] { return helpers->working == 0; });
    }
    if (failure) std::rethrow_exception(failure);
    QList<Result> ordered;
    ordered.reserve(items.size());
    for (auto& result : results) ordered.append(std::move(*result));
    return ordered;
}

// Runs `beside` on a pooled thread while `first` runs on this one, and
// returns both results. A failure of `first` is raised once `beside` has
// ended (it may use what the caller lent it); then a failure of `beside`.
template <typename First, typename Beside>
auto alongside(First first, Beside beside) -> std::pair<decltype(first()), decltype(beside())> {
    auto task = std::make_shared<std::packaged_task<decltype(beside())()>>(std::move(beside));
    auto other = task->get_future();
    run_on_worker([task, interruptor = Interruptor::current()] {
        Interruptor::Scope scope(interruptor);
        (*task)();
    });
    std::optional<decltype(first())> mine;
    try {
        mine.emplace(first());
    } catch (...) {
        other.wait();
        throw;
    }
    return {std::move(*mine), other.get()};
}

}  // namespace veltrane
