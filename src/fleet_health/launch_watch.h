// Which of the emulators this program started still run, which ended
// without being asked to, and how much of the machine each one uses.
#pragma once

#include "launch_records.h"
#include "resources.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace veltrane {

// The SDK folder made absolute with links resolved; lower-cased where
// file names ignore case, so that one folder typed two ways is one SDK.
QString normalised_root(const QString& root);

// The record of a process just started from this SDK, with what tells it
// from a later process that gets the same id.
LaunchRecord launch_record_of(const QString& sdk_root, qint64 pid, int port);

// Whether the process is the one the record was made for, and still an
// emulator: a stored id may since belong to anything.
bool same_process(const LaunchRecord& record, const platform::ProcessUsage& usage);

// The last lines of a log, at most `lines` of them and 1200 characters.
QString log_tail(const QString& path, int lines);

// One look at this SDK's launch records.
struct LaunchWatch {
    LaunchRecordMap records;                      // this SDK's, after the changes of the look
    QMap<QString, platform::ProcessUsage> live;   // by AVD name, each process that still runs, with its descendants' use
    std::chrono::steady_clock::time_point taken;  // when the processes were sampled
};

// Reads this SDK's records, marks every recorded emulator that exited
// with no stop asked and that `listed` (the AVDs adb lists) does not show
// as crashed (with its log's last lines), drops those that were stopped or
// that `listed` shows running again after a crash, and samples the
// processes that still run, each with its descendants.
LaunchWatch watch_launches(const QString& sdk_root, const QStringList& listed = {});

// What a running emulator uses: its CPU share of one core over the last
// interval, and its resident memory.
struct ResourceUse {
    double cpu_percent = 0;
    qint64 memory_mb = 0;
};

// Each process's last sample, kept by whoever looks again later (the
// window, from one refresh to the next) and in the samples file for the
// next program, so that a CPU share covers the time since then.
class UsageMeter {
public:
    // The use of the look's live processes, by AVD name, from the look's own
    // sample. The CPU share covers the time since the newest sample at least
    // a second old, this meter's or the samples file's; without one, the
    // time since the process started. Never waits. The look's samples are
    // kept where no sample a second old would be replaced.
    QMap<QString, ResourceUse> measure(const LaunchWatch& watch);

private:
    struct Sample {
        std::uint64_t start_time = 0;
        std::uint64_t cpu_time_ns = 0;
        std::chrono::steady_clock::time_point taken;
    };
    std::mutex mutex_;
    std::map<qint64, Sample> samples_;  // by process id
};

}  // namespace veltrane
