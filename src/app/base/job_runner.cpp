#include "base/job_runner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <mutex>
#include <vector>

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
        std::lock_guard lock(mutex_);
        if (!runner_) return;
        QMetaObject::invokeMethod(
            runner_,
            [runner = QPointer<JobRunner>(runner_), call = std::move(call)] {
                if (runner) call(runner.data());
            },
            Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    JobRunner* runner_;
};

namespace {

// Pools whose jobs ran on past their runner. Never deleted, as deleting a
// pool waits for its jobs; held here so that they are not taken for leaks.
std::vector<QThreadPool*>& abandoned_pools() {
    static auto* pools = new std::vector<QThreadPool*>;
    return *pools;
}

}  // namespace

JobRunner::JobRunner(QObject* parent)
    : QObject(parent), pool_(std::make_unique<QThreadPool>()), link_(std::make_shared<JobLink>(this)) {
    qRegisterMetaType<veltrane::SetupProgress>();
    // A command or refresh, a look at rows and a background save at once,
    // each one at a time: none ever waits for a thread. The pool's threads
    // are Qt's own: one Qt did not start that used its sockets broke Qt
    // when it ended, under wine.
    pool_->setMaxThreadCount(8);
}

JobRunner::~JobRunner() {
    link_->detach();
    stop_.request();
    if (pool_->waitForDone(kExitWaitMs)) return;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    abandoned_pools().push_back(pool_.release());
}

bool JobRunner::submit(Kind kind, const QString& status_text, Work work, bool stoppable) {
    if (!running_) {
        start(kind, status_text, std::move(work), stoppable);
        return true;
    }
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
    stop_ = StopRequest();
    if (!status_text.isEmpty()) emit status(status_text);
    if (stoppable) emit stoppable_changed(stoppable_ = true);
    pool_->start([link = link_, work = std::move(work), stop = stop_] {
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
    pool_->start([link = link_, work = std::move(work)] {
        try {
            Completion completion = work(StopRequest());
            link->post([completion = std::move(completion)](JobRunner* runner) {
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
    ++background_;
    pool_->start([link = link_, work = std::move(work)] {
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
    set_running(std::nullopt);
    if (completion) completion();
    emit finished();
    next();
}

void JobRunner::job_failed(const QString& error) {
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
    Waiting waiting = std::move(*waiting_);
    waiting_.reset();
    start(Kind::Command, waiting.status, std::move(waiting.work), waiting.stoppable);
}

void JobRunner::set_running(std::optional<Kind> kind) {
    if (!kind && stoppable_) emit stoppable_changed(stoppable_ = false);
    const bool was_pending = command_pending();
    running_ = kind;
    if (command_pending() != was_pending) emit command_pending_changed(command_pending());
}

void JobRunner::stop() { stop_.request(); }

std::function<void(const QString&)> JobRunner::status_reporter() const {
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
