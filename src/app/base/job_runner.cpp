/*
 * Work runs on pool threads, and everything that touches the runner's state returns to its own
 * thread through a queued call. A command or refresh goes from submit() to start(), then ends in
 * completed() or job_failed(), which free the slot and let next() start a waiting command. Row
 * looks and background jobs skip that slot and keep only a flag or a count. Each job holds shared
 * copies of the link and the count, so both stay valid when the job outlasts the runner.
 */
#include "base/job_runner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "worker_pool.h"

#include <condition_variable>
#include <mutex>

class JobLink {
public:
    explicit JobLink(JobRunner* runner) : runner_(runner) {}
    void detach() {
        std::lock_guard lock(mutex_);
        runner_ = nullptr;
    }
    // Runs `call` on the runner's thread, unless the runner is gone by then.
    template <typename Call>
    void post(Call call) {
        // Held while queueing, so detach() cannot return halfway through: a post either queues its
        // call while the runner still exists or finds null and drops it.
        std::lock_guard lock(mutex_);
        if (!runner_) return;
        QMetaObject::invokeMethod(
            runner_,
            [runner = QPointer<JobRunner>(runner_), call = std::move(call)] {
                // The call runs later from the event loop; the pointer is null if the runner was
                // destroyed in between.
                if (runner) call(runner.data());
            },
            Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    JobRunner* runner_;
};

class JobCount {
public:
    void begin() {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void end() {
        std::lock_guard lock(mutex_);
        if (--running_ == 0) idle_.notify_all();
    }
    // False when jobs still run after `limit`.
    bool wait_for_idle(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before waiting, so with no job running this returns at once.
        return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

JobRunner::JobRunner(QObject* parent)
    : QObject(parent), link_(std::make_shared<JobLink>(this)), count_(std::make_shared<JobCount>()) {
    qRegisterMetaType<veltrane::SetupProgress>();
}

// Jobs still running then end with the process; their count and link stay
// alive with them.
JobRunner::~JobRunner() {
    // Detached before the wait, so a job that ends during it reports to nobody. The stop request
    // reaches just the job started by start(); rows and background jobs hold requests of their own
    // and are simply waited for.
    link_->detach();
    stop_.request();
    count_->wait_for_idle(std::chrono::milliseconds(kExitWaitMs));
}

void JobRunner::run(std::function<void()> task) {
    // Counted here rather than on the worker, so a task still queued in the pool already counts
    // for the destructor's wait.
    count_->begin();
    veltrane::run_on_worker([count = count_, task = std::move(task)] {
        // A shared_ptr runs its deleter even for a null pointer, so end() is called however the
        // task leaves this scope, by return or by exception.
        const std::shared_ptr<void> ended(nullptr, [count](void*) { count->end(); });
        task();
    });
}

bool JobRunner::submit(Kind kind, const QString& status_text, Work work, bool stoppable) {
    if (!running_) {
        start(kind, status_text, std::move(work), stoppable);
        return true;
    }
    // With a refresh running, a first command is kept and gives true, a second is refused with the
    // busy text, and another refresh is skipped silently.
    if (kind == Kind::Refresh) return false;
    if (command_pending()) {
        emit status(QCoreApplication::translate("JobRunner", kBusyText));
        return false;
    }
    // Only a refresh runs: this command follows it.
    waiting_ = Waiting{status_text, std::move(work), stoppable};
    emit command_pending_changed(true);
    return true;
}

void JobRunner::start(Kind kind, const QString& status_text, Work work, bool stoppable) {
    set_running(kind);
    // A fresh request, so a stop meant for an earlier job cannot end this one. The job's copy
    // shares its interruptor, which is how stop() reaches it; replace it before run() takes the
    // copy.
    stop_ = StopRequest();
    if (!status_text.isEmpty()) emit status(status_text);
    if (stoppable) emit stoppable_changed(stoppable_ = true);
    run([link = link_, work = std::move(work), stop = stop_] {
        veltrane::Interruptor::Scope scope(stop.interruptor());
        try {
            Completion completion = work(stop);
            link->post([completion = std::move(completion)](JobRunner* runner) { runner->completed(completion); });
        } catch (const std::exception& error) {
            link->post([text = QString::fromUtf8(error.what())](JobRunner* runner) { runner->job_failed(text); });
        } catch (...) {
            link->post([](JobRunner* runner) {
                runner->job_failed(QCoreApplication::translate("JobRunner", "The operation failed with an unknown error."));
            });
        }
    });
}

void JobRunner::run_rows(Work work) {
    rows_running_ = true;
    run([link = link_, work = std::move(work)] {
        try {
            Completion completion = work(StopRequest());
            link->post([completion = std::move(completion)](JobRunner* runner) {
                // Cleared before the completion, which may then ask for the next look at rows.
                runner->rows_running_ = false;
                if (completion) completion();
            });
        } catch (const std::exception& error) {
            link->post([text = QString::fromUtf8(error.what())](JobRunner* runner) {
                runner->rows_running_ = false;
                emit runner->refresh_failed(text);
            });
        }
    });
}

void JobRunner::start_background(Work work) {
    // Changed on the runner's thread alone, here and in the posted call, so it needs no lock.
    ++background_;
    run([link = link_, work = std::move(work)] {
        Completion completion;
        QString error;
        try {
            completion = work(StopRequest());
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        } catch (...) {
            error = QCoreApplication::translate("JobRunner", "The operation failed with an unknown error.");
        }
        link->post([completion = std::move(completion), error](JobRunner* runner) {
            --runner->background_;
            if (!error.isEmpty()) emit runner->failed(error);
            else if (completion) completion();
        });
    });
}

void JobRunner::completed(const Completion& completion) {
    // The slot is freed first, so a command given by the completion starts at once, even ahead of
    // one that waits; next() then leaves the waiting one for the following end.
    set_running(std::nullopt);
    if (completion) completion();
    emit finished();
    next();
}

void JobRunner::job_failed(const QString& error) {
    // Read before set_running() clears the kind it depends on.
    const bool refresh = refreshing();
    set_running(std::nullopt);
    if (refresh) emit refresh_failed(error);
    else emit failed(error);
    emit finished();
    next();
}

// A command that waited for a refresh runs now, unless the completion of
// what ran started something itself.
void JobRunner::next() {
    if (running_ || !waiting_) return;
    // Moved to a local before the reset, since start() takes the status by reference and the slot
    // must be empty by then.
    Waiting waiting = std::move(*waiting_);
    waiting_.reset();
    start(Kind::Command, waiting.status, std::move(waiting.work), waiting.stoppable);
}

void JobRunner::set_running(std::optional<Kind> kind) {
    if (!kind && stoppable_) emit stoppable_changed(stoppable_ = false);
    // Compared before and after because a waiting command counts too: when a refresh ends with one
    // waiting, pending stays true and no signal goes out.
    const bool was_pending = command_pending();
    running_ = kind;
    if (command_pending() != was_pending) emit command_pending_changed(command_pending());
}

void JobRunner::stop() { stop_.request(); }

std::function<void(const QString&)> JobRunner::status_reporter() const {
    // Captures the link, not the runner, so a job may still call it after the runner is gone.
    return [link = link_](const QString& text) { link->post([text](JobRunner* runner) { emit runner->status(text); }); };
}

std::function<void(std::function<void()>)> JobRunner::caller() const {
    return [link = link_](std::function<void()> call) { link->post([call = std::move(call)](JobRunner*) { call(); }); };
}

std::function<void(const veltrane::SetupProgress&)> JobRunner::setup_reporter() const {
    return [link = link_](const veltrane::SetupProgress& progress) {
        link->post([progress](JobRunner* runner) { emit runner->setup_progress(progress); });
    };
}
