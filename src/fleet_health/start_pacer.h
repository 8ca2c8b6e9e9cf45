// A series of emulator starts paced by the machine: each waits for enough
// free memory, and a run of failed starts ends the series.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <optional>

namespace veltrane {

// Whether the machine has room for one more emulator: nothing when the
// free memory covers the AVD's RAM plus the margin, else a sentence saying
// why not. The SDK handle answers it.
class MemoryCheck {
public:
    virtual ~MemoryCheck() = default;
    virtual std::optional<QString> memory_shortage(const QString& name, qint64 margin_mb) const = 0;
};

class StartPacer {
    Q_DECLARE_TR_FUNCTIONS(StartPacer)

public:
    // `open` emulators of `goal` are up before the first start; a margin of
    // nothing skips the memory check.
    StartPacer(qint64 open, qint64 goal, std::optional<qint64> memory_margin_mb);

    // Throws JobStop ("Stopped at 23 of 40: …") when the free memory does not
    // cover the AVD, or after kFailuresInARow failed starts in a row.
    void before(const MemoryCheck& machine, const QString& name) const;
    void started();
    void failed(const QString& message);
    // before(), then the start, then started() or failed() with its error,
    // which goes on to the caller.
    void start(const MemoryCheck& machine, const QString& name, const std::function<void()>& start);

    static constexpr int kFailuresInARow = 3;

private:
    qint64 open_, goal_;
    std::optional<qint64> margin_;
    int failed_in_a_row_ = 0;
    QString last_failure_;
};

}  // namespace veltrane
