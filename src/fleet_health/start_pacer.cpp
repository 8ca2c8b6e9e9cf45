#include "start_pacer.h"

#include "memory_room.h"
#include "veltrane_error.h"
#include "worker_pool.h"

#include <condition_variable>
#include <mutex>
#include <numeric>
#include <vector>

namespace veltrane {

// A start under way on a worker thread.
struct StartPacer::Running {
    QString name;
    qint64 taken_mb = 0;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<QString> error;
};

StartPacer::StartPacer(qint64 open, qint64 goal, std::optional<qint64> memory_margin_mb, int parallel)
    : open_(open), goal_(goal), margin_(memory_margin_mb), parallel_(std::max(parallel, 1)) {}

StartPacer::~StartPacer() {
    for (const auto& running : under_way_) {
        std::unique_lock lock(running->mutex);
        running->ended.wait(lock, [&] { return running->done; });
    }
}

QString StartPacer::stopped_at() const { return tr("Stopped at %1 of %2:").arg(open_).arg(goal_); }

void StartPacer::before(const MemoryCheck& machine, const QString& name) const {
    if (failed_in_a_row_ >= kFailuresInARow)
        throw JobStop{tr("%1 %2 starts in a row failed, so no more were tried; the machine or the Android image may be "
                         "at fault. The last: %3")
                          .arg(stopped_at())
                          .arg(kFailuresInARow)
                          .arg(last_failure_)};
    if (!margin_) return;
    const qint64 taken = std::accumulate(under_way_.begin(), under_way_.end(), qint64(0),
                                         [](qint64 sum, const auto& running) { return sum + running->taken_mb; });
    if (const auto shortage = machine.memory_shortage(name, *margin_, taken))
        throw JobStop{stopped_at() + QLatin1Char(' ') + *shortage};
}

void StartPacer::start(const MemoryCheck& machine, const QString& name, const std::function<void()>& start) {
    before(machine, name);
    try {
        start();
    } catch (const VeltraneError& error) {
        failed(error.message());
        throw;
    }
    started();
}

void StartPacer::started() {
    ++open_;
    failed_in_a_row_ = 0;
}

void StartPacer::failed(const QString& message) {
    ++failed_in_a_row_;
    last_failure_ = message;
}

// A stop is told only once no start is under way, so that its count is
// final; until then the oldest start is waited for and the check made again.
bool StartPacer::may_begin(const MemoryCheck& machine, const QString& name) const {
    if (under_way() >= parallel_) return false;
    try {
        before(machine, name);
    } catch (const JobStop&) {
        if (!under_way_.empty()) return false;
        throw;
    }
    return true;
}

void StartPacer::begin(const MemoryCheck& machine, const QString& name, std::function<void()> start) {
    auto running = std::make_shared<Running>();
    running->name = name;
    if (margin_) running->taken_mb = held_by_start_mb(machine.ram_mb(name), *margin_);
    under_way_.push_back(running);
    run_on_worker([running, start = std::move(start)] {
        std::optional<QString> error;
        try {
            start();
        } catch (const VeltraneError& failure) {
            error = failure.message();
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        std::lock_guard lock(running->mutex);
        running->error = std::move(error);
        running->done = true;
        running->ended.notify_all();
    });
}

StartPacer::Outcome StartPacer::finish_oldest() {
    const std::shared_ptr<Running> running = under_way_.front();
    {
        std::unique_lock lock(running->mutex);
        running->ended.wait(lock, [&] { return running->done; });
    }
    under_way_.pop_front();
    if (running->error) failed(*running->error);
    else started();
    return {running->name, running->error};
}

QList<DeviceResult> start_each(const QStringList& names, StartPacer& pacer, const MemoryCheck& machine,
                               const std::function<std::function<void()>(const QString&)>& start, const BulkProgress& progress) {
    QList<DeviceResult> results;
    std::vector<std::function<void()>> reports(std::size_t(names.size()));
    qsizetype begun = 0, announced = 0;
    // Each device is announced once those before it are told, and told in order.
    const auto announce = [&] {
        if (announced < begun && announced == results.size()) {
            if (progress.before) progress.before(int(announced + 1), int(names.size()), names[announced]);
            ++announced;
        }
    };
    const auto tell = [&](const StartPacer::Outcome& outcome) {
        announce();
        const qsizetype index = results.size();
        if (outcome.error) {
            results.append({outcome.name, false, *outcome.error});
            return;
        }
        try {
            if (reports[std::size_t(index)]) reports[std::size_t(index)]();
            results.append({outcome.name, true, {}});
        } catch (const VeltraneError& error) {
            results.append({outcome.name, false, error.message()});
        }
        announce();
    };
    // The starts use `reports` and `start`: none outlives this call.
    struct Drain {
        StartPacer& pacer;
        ~Drain() {
            while (pacer.under_way() > 0) pacer.finish_oldest();
        }
    } drain{pacer};
    std::optional<JobStop> stop;
    try {
        while (begun < names.size()) {
            if (begun > 0 && progress.stop_requested && progress.stop_requested()) break;
            if (!pacer.may_begin(machine, names[begun])) {
                tell(pacer.finish_oldest());
                continue;
            }
            const qsizetype index = begun++;
            pacer.begin(machine, names[index],
                        [&reports, &start, index, name = names[index]] { reports[std::size_t(index)] = start(name); });
            announce();
        }
    } catch (const JobStop& ended) {
        stop = ended;
    }
    while (pacer.under_way() > 0) tell(pacer.finish_oldest());
    if (stop) {
        ++begun;
        announce();
        results.append({names[begun - 1], false, stop->reason, true});
    }
    return results;
}

}  // namespace veltrane
