#include "launch_watch.h"

#include "bounded_file.h"
#include "usage_samples.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;

// A record whose starting program went away before its start check ended.
constexpr qint64 kAbandonedLaunchMs = 120'000;

QString file_name_of(const std::string& executable) { return QFileInfo(QString::fromStdString(executable)).fileName(); }

// What each process uses with its descendants, by process id, from one
// look at the process table: on Windows the emulator's launcher leaves the
// guest to a child process.
QHash<qint64, platform::ProcessUsage> tree_usage(const std::vector<long long>& pids) {
    QHash<qint64, platform::ProcessUsage> found;
    const auto usages = platform::process_tree_usage(pids);
    for (std::size_t i = 0; i < pids.size(); ++i)
        if (usages[i]) found.insert(pids[i], *usages[i]);
    return found;
}

}  // namespace

QString normalised_root(const QString& root) {
    const QFileInfo info(root);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) path = info.absoluteFilePath();
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    path = path.toLower();
#endif
    return path;
}

LaunchRecord launch_record_of(const QString& sdk_root, qint64 pid, int port) {
    LaunchRecord record;
    record.sdk = normalised_root(sdk_root);
    record.pid = pid;
    record.port = port;
    record.launched_ms = QDateTime::currentMSecsSinceEpoch();
    if (const auto usage = pid > 0 ? platform::process_usage(pid) : std::nullopt) {
        record.process_start = usage->start_time;
        record.executable = file_name_of(usage->executable);
    }
    return record;
}

// On Linux the emulator program may replace itself with its QEMU engine,
// which keeps the process and its start time but not its file name.
bool same_process(const LaunchRecord& record, const platform::ProcessUsage& usage) {
    if (usage.start_time != record.process_start) return false;
    const QString name = file_name_of(usage.executable);
    return name.compare(record.executable, Qt::CaseInsensitive) == 0 ||
           name.startsWith(QLatin1String("qemu-system"), Qt::CaseInsensitive);
}

QString log_tail(const QString& path, int lines) {
    BoundedFile log(path);
    const qint64 size = log.size(), start = std::max<qint64>(0, size - 64 * 1024);
    const QString text = QString::fromUtf8(log.read(start, size - start)).trimmed();
    QStringList kept = text.split(QLatin1Char('\n'));
    for (QString& line : kept) line = line.trimmed();
    kept.removeAll(QString());
    return kept.mid(std::max<qsizetype>(0, kept.size() - lines)).join(QLatin1Char('\n')).right(1200);
}

LaunchWatch watch_launches(const QString& sdk_root, const QStringList& listed) {
    LaunchWatch watch;
    const QString sdk = normalised_root(sdk_root);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto look = [&](LaunchRecordMap& records) {
        std::vector<long long> pids;
        for (const LaunchRecord& record : records)
            if (record.sdk == sdk) pids.push_back(record.pid);
        const auto usages = tree_usage(pids);
        for (auto it = records.begin(); it != records.end();) {
            LaunchRecord& record = it.value();
            if (record.sdk != sdk) {
                ++it;
                continue;
            }
            using Phase = LaunchRecord::Phase;
            if (record.phase == Phase::Crashed || record.phase == Phase::Restarting) {
                // Started again outside this program, or its restart was abandoned.
                if (listed.contains(it.key())) {
                    it = records.erase(it);
                    continue;
                }
                if (record.phase == Phase::Restarting && !record.restarts.isEmpty() &&
                    now - record.restarts.last() > kAbandonedLaunchMs)
                    record.phase = Phase::Crashed;
                ++it;
                continue;
            }
            const auto usage = usages.constFind(record.pid);
            if (usage != usages.constEnd() && same_process(record, *usage)) {
                watch.live.insert(it.key(), *usage);
                ++it;
                continue;
            }
            // Where the launcher starts its engine as a child (Windows), a
            // launcher killed alone leaves the engine running: while adb
            // lists the AVD it has not crashed, and its end is told later.
            if ((record.phase == Phase::Running || record.phase == Phase::Launching) && listed.contains(it.key())) {
                ++it;
                continue;
            }
            if (record.phase == Phase::Running) {
                record.phase = Phase::Crashed;
                record.crashed_ms = now;
                record.crash_log = log_tail(paths::emulator_log(it.key()), 3);
                ++it;
            } else if (record.phase == Phase::Launching && now - record.launched_ms < kAbandonedLaunchMs) {
                ++it;  // its start check reports the failure
            } else {
                it = records.erase(it);  // stopped as asked
            }
        }
    };
    watch.records = LaunchRecords().update(look);
    for (auto it = watch.records.begin(); it != watch.records.end();)
        it = it->sdk == sdk ? std::next(it) : watch.records.erase(it);
    watch.taken = Clock::now();
    return watch;
}

namespace {

// CPU time advances in scheduler ticks of 10 to 16 ms: a second gives a share to about 1 %.
constexpr auto kShortestInterval = std::chrono::milliseconds(1000);
// Samples no look has renewed for a while are of processes that ended.
constexpr auto kStaleSample = std::chrono::minutes(10);

}  // namespace

QMap<QString, ResourceUse> UsageMeter::measure(const LaunchWatch& watch) {
    QMap<QString, ResourceUse> use;
    if (watch.live.isEmpty()) return use;
    std::lock_guard lock(mutex_);
    // The samples file counts in the wall clock, this meter in the steady one.
    const Clock::time_point steady_now = Clock::now();
    const qint64 epoch_now = QDateTime::currentMSecsSinceEpoch();
    const auto steady_of = [&](qint64 epoch_ms) { return steady_now - std::chrono::milliseconds(epoch_now - epoch_ms); };
    const qint64 taken_ms =
        epoch_now - qint64(std::chrono::duration_cast<std::chrono::milliseconds>(steady_now - watch.taken).count());
    const UsageSamples file;
    const UsageSampleMap stored = file.read();
    UsageSampleMap kept;
    for (auto it = watch.live.begin(); it != watch.live.end(); ++it) {
        const qint64 pid = watch.records.value(it.key()).pid;
        const platform::ProcessUsage& now = *it;
        std::optional<Sample> before;
        const auto consider = [&](const Sample& sample) {
            if (sample.start_time != now.start_time || sample.cpu_time_ns > now.cpu_time_ns ||
                watch.taken - sample.taken < kShortestInterval)
                return;
            if (!before || sample.taken > before->taken) before = sample;
        };
        const auto own = samples_.find(pid);
        if (own != samples_.end()) consider(own->second);
        const auto found = stored.find(pid);
        if (found != stored.end())
            consider(Sample{found->second.start_time, found->second.cpu_time_ns, steady_of(found->second.taken_ms)});
        double cpu_percent = 0;
        if (before) {
            const double wall_ns =
                double(std::chrono::duration_cast<std::chrono::nanoseconds>(watch.taken - before->taken).count());
            cpu_percent = 100.0 * double(now.cpu_time_ns - before->cpu_time_ns) / wall_ns;
        } else if (const auto age_ns = platform::running_time_ns(now.start_time); age_ns && *age_ns > 0) {
            cpu_percent = 100.0 * double(now.cpu_time_ns) / double(*age_ns);
        }
        use.insert(it.key(), ResourceUse{cpu_percent, qint64(now.resident_bytes >> 20)});
        // A sample younger than a second stays: the next look measures over
        // at least that long.
        const Sample look{now.start_time, now.cpu_time_ns, watch.taken};
        if (own == samples_.end() || own->second.start_time != now.start_time ||
            watch.taken - own->second.taken >= kShortestInterval)
            samples_[pid] = look;
        if (found == stored.end() || found->second.start_time != now.start_time ||
            watch.taken - steady_of(found->second.taken_ms) >= kShortestInterval)
            kept[pid] = UsageSample{now.start_time, now.cpu_time_ns, taken_ms};
    }
    const Clock::time_point stale = steady_now - kStaleSample;
    for (auto it = samples_.begin(); it != samples_.end();) it = it->second.taken < stale ? samples_.erase(it) : std::next(it);
    if (!kept.empty())
        file.update([&](UsageSampleMap& samples) {
            for (const auto& [pid, sample] : kept) samples[pid] = sample;
            const qint64 stale_ms =
                epoch_now - qint64(std::chrono::duration_cast<std::chrono::milliseconds>(kStaleSample).count());
            std::erase_if(samples, [&](const auto& entry) { return entry.second.taken_ms < stale_ms; });
        });
    return use;
}

}  // namespace veltrane
