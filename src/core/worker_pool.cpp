#include "worker_pool.h"

#include <QThreadPool>

namespace veltrane {

void run_on_worker(std::function<void()> task) {
    // A refresh asks about a whole fleet at once, and each request mostly
    // waits: far more threads than cores, kept a minute between refreshes.
    // Never destroyed: its threads may still run when the program ends.
    // Qt's own threads: one Qt did not start that used its sockets broke Qt
    // when it ended, under wine.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(128);
        threads->setExpiryTimeout(60'000);
        return threads;
    }();
    pool->start(std::move(task));
}

}  // namespace veltrane
