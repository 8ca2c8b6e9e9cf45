#include "launch_records.h"

#include "bounded_file.h"
#include "file_lock.h"
#include "saved_file.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace veltrane {

namespace {

using Json = nlohmann::json;

constexpr std::array<std::pair<LaunchRecord::Phase, const char*>, 5> kPhaseNames{{
    {LaunchRecord::Phase::Launching, "launching"},
    {LaunchRecord::Phase::Running, "running"},
    {LaunchRecord::Phase::Stopping, "stopping"},
    {LaunchRecord::Phase::Crashed, "crashed"},
    {LaunchRecord::Phase::Restarting, "restarting"},
}};

const char* phase_name(LaunchRecord::Phase phase) {
    for (const auto& [value, name] : kPhaseNames)
        if (value == phase) return name;
    return "running";
}

template <typename T>
T value_or(const Json& object, const char* key, T fallback) {
    const auto found = object.find(key);
    if (found == object.end()) return fallback;
    try {
        return found->get<T>();
    } catch (const Json::exception&) {
        return fallback;
    }
}

std::optional<LaunchRecord> record_of(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    LaunchRecord record;
    const std::string phase = value_or<std::string>(entry, "phase", "");
    bool known = false;
    for (const auto& [value, name] : kPhaseNames)
        if (phase == name) {
            record.phase = value;
            known = true;
        }
    if (!known) return std::nullopt;
    record.sdk = QString::fromStdString(value_or<std::string>(entry, "sdk", ""));
    record.pid = value_or<qint64>(entry, "pid", 0);
    record.process_start = value_or<quint64>(entry, "process_start", 0);
    record.executable = QString::fromStdString(value_or<std::string>(entry, "executable", ""));
    record.port = value_or<int>(entry, "port", 0);
    record.launched_ms = value_or<qint64>(entry, "launched_ms", 0);
    record.booted_ms = value_or<qint64>(entry, "booted_ms", 0);
    record.crashed_ms = value_or<qint64>(entry, "crashed_ms", 0);
    record.crash_log = QString::fromStdString(value_or<std::string>(entry, "crash_log", ""));
    for (const qint64 when : value_or<std::vector<qint64>>(entry, "restarts", {})) record.restarts << when;
    record.gave_up = value_or<bool>(entry, "gave_up", false);
    return record;
}

Json json_of(const LaunchRecord& record) {
    std::vector<qint64> restarts(record.restarts.begin(), record.restarts.end());
    return Json{{"sdk", record.sdk.toStdString()},
                {"phase", phase_name(record.phase)},
                {"pid", record.pid},
                {"process_start", record.process_start},
                {"executable", record.executable.toStdString()},
                {"port", record.port},
                {"launched_ms", record.launched_ms},
                {"booted_ms", record.booted_ms},
                {"crashed_ms", record.crashed_ms},
                {"crash_log", record.crash_log.toStdString()},
                {"restarts", restarts},
                {"gave_up", record.gave_up}};
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

LaunchRecords::LaunchRecords(const QString& path) : path_(path) {}

// The file is this program's own and is rewritten whole at every change:
// one that cannot be read (cut short by a full disk, edited by hand, not a
// regular file, larger than any this program writes) is
// replaced by the next change, and what it held is lost only for crash
// notices of emulators already running.
LaunchRecordMap LaunchRecords::read() const {
    LaunchRecordMap records;
    const auto bytes = BoundedFile(path_).read_all();
    if (!bytes) return records;
    const Json document = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!document.is_object()) return records;
    for (const auto& [name, entry] : document.items())
        if (const auto record = record_of(entry)) records.insert(QString::fromStdString(name), *record);
    return records;
}

LaunchRecords::Held LaunchRecords::lock() const {
    static std::mutex threads;
    std::unique_lock taking_turns(threads);
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) throw VeltraneError(tr("Could not create the folder %1.").arg(shown(folder)));
    auto lock = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    if (!take_lock(*lock, 10000))
        throw VeltraneError(tr("Could not record the emulators' state in %1: another program kept %2 locked.")
                                .arg(shown(path_), shown(lock->fileName())));
    return {std::move(taking_turns), std::move(lock)};
}

LaunchRecordMap LaunchRecords::update(const std::function<void(LaunchRecordMap&)>& change) const {
    const auto held = lock();
    const LaunchRecordMap before = read();
    LaunchRecordMap records = before;
    change(records);
    if (records != before) write(records);
    return records;
}

void LaunchRecords::write(const LaunchRecordMap& records) const {
    Json document = Json::object();
    for (auto it = records.cbegin(); it != records.cend(); ++it) document[it.key().toStdString()] = json_of(it.value());
    const std::string text = document.dump(2);
    if (const auto reason = replace_contents(path_, QByteArray::fromStdString(text)))
        throw VeltraneError(tr("Could not record the emulators' state in %1: %2.").arg(shown(path_), *reason));
}

}  // namespace veltrane
