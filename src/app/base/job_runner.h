// Runs the window's SDK and network work on job threads, one at a time, and
// brings results back to the window thread.
#pragma once

#include "interruptor.h"
#include "setup_progress.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// What a job reports through; it may outlive the runner, and then reports to nobody.
class JobLink;
// Counts the runner's jobs on the worker pool; it may outlive the runner.
class JobCount;

// Lets a long job end after its current step, and interrupts the call it
// blocks in meanwhile (a console, adb or a tool), which raises
// VeltraneError::cancelled().
class StopRequest {
public:
    StopRequest() : interruptor_(std::make_shared<veltrane::Interruptor>()) {}
    bool requested() const { return interruptor_->interrupted(); }
    void request() const { interruptor_->interrupt(); }
    // The job's calls find it on its thread while this scope lives.
    veltrane::Interruptor* interruptor() const { return interruptor_.get(); }

private:
    std::shared_ptr<veltrane::Interruptor> interruptor_;
};

inline const char* const kBusyText = QT_TRANSLATE_NOOP("JobRunner", "Another operation is in progress. Please wait.");

// Two kinds of jobs. A refresh is skipped while anything runs. A command the
// user gave runs at once, or after the refresh that runs; it is refused only
// while another command runs or waits, so a refresh never swallows a click.
class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject* parent = nullptr);
    // A job still running keeps its link, which no longer reaches anybody.
    // The running command is asked to stop; jobs are given EXIT_WAIT_MS to
    // end, and those still running then are abandoned to end with the
    // process: emulators and their tool calls outlive the window.
    ~JobRunner() override;

    static constexpr int kExitWaitMs = 1000;

    // The job runs on the process-wide worker pool; `done` gets its result on this thread,
    // a failure goes to failed(), a refresh's to refresh_failed(). An empty status leaves the status line as it is. A job may
    // take a StopRequest. Returns false when refused (status() then says why) or skipped.
    template <typename Job, typename OnDone = std::nullptr_t>
    bool command(const QString& status, Job job, OnDone done = nullptr) {
        constexpr bool stoppable = std::is_invocable_v<Job&, const StopRequest&>;
        return submit(Kind::Command, status, wrap(std::move(job), std::move(done)), stoppable);
    }
    template <typename Job, typename OnDone = std::nullptr_t>
    bool refresh(const QString& status, Job job, OnDone done = nullptr) {
        return submit(Kind::Refresh, status, wrap(std::move(job), std::move(done)), false);
    }

    // A look at a few rows runs beside commands and refreshes, one at a
    // time, so that rows follow what happens while a long job runs; false
    // when one runs already. Its failure goes to refresh_failed().
    template <typename Job, typename OnDone>
    bool rows(Job job, OnDone done) {
        if (rows_running_) return false;
        run_rows(wrap(std::move(job), std::move(done)));
        return true;
    }
    bool rows_running() const { return rows_running_; }

    // Runs beside commands and refreshes, never refused nor waiting for
    // them; `done` gets its result on this thread, a failure goes to failed().
    template <typename Job, typename OnDone = std::nullptr_t>
    void background(Job job, OnDone done = nullptr) {
        start_background(wrap(std::move(job), std::move(done)));
    }

    bool busy() const { return running_.has_value() || background_ > 0; }
    bool refreshing() const { return running_ == Kind::Refresh; }
    // A command runs or waits for the running refresh.
    bool command_pending() const { return running_ == Kind::Command || waiting_.has_value(); }
    // Asks the running command to stop after its current step, and
    // interrupts the call it waits in.
    void stop();

    // Progress reporters for the driver and the setup, callable from a job thread.
    std::function<void(const QString&)> status_reporter() const;
    std::function<void(const veltrane::SetupProgress&)> setup_reporter() const;
    // Runs a call on this thread, from a job thread, unless the runner is gone by then.
    std::function<void(std::function<void()>)> caller() const;

signals:
    void status(const QString& text);
    void setup_progress(const veltrane::SetupProgress& progress);
    void failed(const QString& error);
    // A refresh failed; the user's commands are told apart from it.
    void refresh_failed(const QString& error);
    // Whether the user's commands are refused now.
    void command_pending_changed(bool pending);
    // Whether the running command ends early when asked to stop().
    void stoppable_changed(bool stoppable);
    void finished();

private:
    enum class Kind { Refresh, Command };
    using Completion = std::function<void()>;
    // Runs on the job thread; returns what runs on this thread afterwards.
    using Work = std::function<Completion(const StopRequest&)>;

    template <typename Job, typename OnDone>
    static Work wrap(Job job, OnDone done) {
        return [job = std::move(job), done = std::move(done)](const StopRequest& stop) mutable -> Completion {
            auto call = [&] {
                if constexpr (std::is_invocable_v<Job&, const StopRequest&>) return job(stop);
                else return job();
            };
            using Result = decltype(call());
            if constexpr (std::is_void_v<Result>) {
                call();
                if constexpr (std::is_null_pointer_v<OnDone>) return {};
                else return done;
            } else {
                Result result = call();
                if constexpr (std::is_null_pointer_v<OnDone>) return {};
                else return [done, result = std::move(result)] { done(result); };
            }
        };
    }

    struct Waiting {
        QString status;
        Work work;
        bool stoppable = false;
    };

    bool submit(Kind kind, const QString& status, Work work, bool stoppable);
    void start(Kind kind, const QString& status, Work work, bool stoppable);
    void run_rows(Work work);
    void start_background(Work work);
    void completed(const Completion& completion);
    void job_failed(const QString& error);
    void next();
    void set_running(std::optional<Kind> kind);
    // Runs the task on the worker pool, counted until it ends.
    void run(std::function<void()> task);

    std::shared_ptr<JobLink> link_;
    std::shared_ptr<JobCount> count_;
    std::optional<Kind> running_;
    std::optional<Waiting> waiting_;
    StopRequest stop_;
    bool stoppable_ = false;
    bool rows_running_ = false;
    int background_ = 0;
};
