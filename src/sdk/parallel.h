// Runs one function over many items on a bounded number of threads,
// keeping the items' order in the results.
#pragma once

#include <QList>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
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
    const int workers = int(std::min<qsizetype>(std::max(bound, 1), items.size()));
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        for (int i = 0; i < workers; ++i) threads.emplace_back(work);
        for (auto& thread : threads) thread.join();
    }
    if (failure) std::rethrow_exception(failure);
    QList<Result> ordered;
    ordered.reserve(items.size());
    for (auto& result : results) ordered.append(std::move(*result));
    return ordered;
}

}  // namespace veltrane
