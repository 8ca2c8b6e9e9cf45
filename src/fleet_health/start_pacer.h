// A series of emulator starts paced by the machine: each waits for enough
// free memory, a run of failed starts ends the series, and up to a few
// starts overlap their survival checks.
#pragma once

#include "bulk.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace veltrane {

// Whether the machine has room for one more emulator: nothing when the
// free memory, less `taken_mb` for emulators launched but not yet settled,
// covers the AVD's RAM plus the margin, else a sentence saying why not.
// The SDK handle answers it.
class MemoryCheck {
public:
    virtual ~MemoryCheck() = default;
    virtual std::optional<QString> memory_shortage(const QString& name, qint64 margin_mb, qint64 taken_mb = 0) const = 0;
    // The RAM the AVD's emulator takes.
    virtual qint64 ram_mb(const QString& name) const = 0;
};

class StartPacer {
    Q_DECLARE_TR_FUNCTIONS(StartPacer)

public:
    // `open` emulators of `goal` are up before the first start; a margin of
    // nothing skips the memory check; up to `parallel` starts run at once.
    StartPacer(qint64 open, qint64 goal, std::optional<qint64> memory_margin_mb, int parallel = 1);
    StartPacer(const StartPacer&) = delete;
    StartPacer& operator=(const StartPacer&) = delete;
    // Waits for the starts under way: they use what their caller lent them.
    ~StartPacer();

    // Throws JobStop ("Stopped at 23 of 40: …") when the free memory does not
    // cover the AVD, or after kFailuresInARow failed starts in a row.
    void before(const MemoryCheck& machine, const QString& name) const;
    void started();
    void failed(const QString& message);
    // before(), then the start, then started() or failed() with its error,
    // which goes on to the caller.
    void start(const MemoryCheck& machine, const QString& name, const std::function<void()>& start);

    // Overlapping starts. Whether the AVD's start may begin now: false when
    // the oldest start under way must end first (`parallel` run, the memory
    // fits only once they have settled, or failures in a row wait for their
    // outcome); with none under way, what before() throws.
    bool may_begin(const MemoryCheck& machine, const QString& name) const;
    // Runs the start on a worker thread; the AVD's RAM plus the margin count
    // as taken until its outcome is told. It raises VeltraneError when the
    // start fails.
    void begin(const MemoryCheck& machine, const QString& name, std::function<void()> start);
    int under_way() const { return int(under_way_.size()); }
    // What the oldest start under way came to, once it ends: its name and
    // its error, if any; counted as started() or failed().
    struct Outcome {
        QString name;
        std::optional<QString> error;
    };
    Outcome finish_oldest();

    static constexpr int kFailuresInARow = 3;

private:
    struct Running;
    QString stopped_at() const;

    qint64 open_, goal_;
    std::optional<qint64> margin_;
    int parallel_;
    int failed_in_a_row_ = 0;
    QString last_failure_;
    std::deque<std::shared_ptr<Running>> under_way_;  // oldest first
};

// Starts each AVD of `names` in order, up to the pacer's `parallel` at once,
// each paced by it. `start` runs on a worker thread and returns what is to
// be done once its turn comes: that, and progress.before of its name, run on
// this thread in the names' order, as for_each_device does (whose results
// this gives, a JobStop of the pacer ending the job).
QList<DeviceResult> start_each(const QStringList& names, StartPacer& pacer, const MemoryCheck& machine,
                               const std::function<std::function<void()>(const QString&)>& start,
                               const BulkProgress& progress = {});

}  // namespace veltrane
