// One command on many devices: each in turn, a failure recorded and the
// rest going on, and a stop asked between two devices.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace veltrane {

struct DeviceResult {
    QString name;
    bool ok = false;
    QString error;           // a sentence when not ok
    bool ended_job = false;  // not acted on: the job ended here, for the reason in error
};

// Why a command on several devices leaves one alone, said of one device
// and of several: "was already running", "were already running". A device
// left alone is no failure.
struct SkipReason {
    QString one, many;
    bool operator==(const SkipReason&) const = default;
};
struct Skipped {
    QString name;
    SkipReason reason;
};

// Thrown by an action to end the whole job before its device.
struct JobStop {
    QString reason;  // a sentence
};

struct BulkProgress {
    // Called before each device: its number from 1, the count, its name.
    std::function<void(int, int, const QString&)> before;
    // Asked before each device after the first; true ends the job there.
    std::function<bool()> stop_requested;
};

// Runs `action` on each name in order. A VeltraneError (or any exception)
// becomes that device's error; a JobStop ends the job with its reason as
// the last result; the names not reached after a stop have no result.
QList<DeviceResult> for_each_device(const QStringList& names, const std::function<void(const QString&)>& action,
                                    const BulkProgress& progress = {});

// The same with up to `bound` devices at once, for actions that wait on
// their own devices: `before` is called as each begins, from the thread
// that takes it on, one call at a time; a stop asked keeps the devices not
// yet begun from beginning. Results in the names' order.
QList<DeviceResult> for_each_device_at_once(const QStringList& names, const std::function<void(const QString&)>& action,
                                            const BulkProgress& progress, int bound);

// "Stopped 11 of 12." for the past-tense verb "Stopped", followed by why
// the job ended early; with devices left alone, "Started 2 of 2; 3 were
// already running: Lab_01, Lab_02, Lab_05." (their names, one group per
// reason).
QString bulk_summary(const QString& done_verb, const QList<DeviceResult>& results, int requested,
                     const QList<Skipped>& skipped = {});
// "Lab_05: Lab_05 is not running." a line per failed device.
QStringList failure_lines(const QList<DeviceResult>& results);

}  // namespace veltrane
