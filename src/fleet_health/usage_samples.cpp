#include "usage_samples.h"

#include "bounded_file.h"
#include "file_lock.h"
#include "saved_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

namespace veltrane {

using Json = nlohmann::json;

UsageSamples::UsageSamples(const QString& path) : path_(path) {}

// {"PID": {"start_time": N, "cpu_time_ns": N, "taken_ms": N}}; entries
// that do not fit are skipped.
UsageSampleMap UsageSamples::read() const {
    UsageSampleMap samples;
    const auto bytes = BoundedFile(path_).read_all();
    if (!bytes) return samples;
    const Json document = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!document.is_object()) return samples;
    for (const auto& [pid, entry] : document.items()) {
        try {
            const qint64 id = std::stoll(pid);
            samples[id] = UsageSample{entry.at("start_time").get<std::uint64_t>(), entry.at("cpu_time_ns").get<std::uint64_t>(),
                                      entry.at("taken_ms").get<qint64>()};
        } catch (const std::exception&) {}
    }
    return samples;
}

// The samples only spare the next look a wait: when the file cannot be
// locked or written, that look measures since the process started.
void UsageSamples::update(const std::function<void(UsageSampleMap&)>& change) const {
    static std::mutex threads;
    const std::lock_guard taking_turns(threads);
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) return;
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!take_lock(lock, 2000)) return;
    const UsageSampleMap before = read();
    UsageSampleMap samples = before;
    change(samples);
    if (samples == before) return;
    Json document = Json::object();
    for (const auto& [pid, sample] : samples)
        document[std::to_string(pid)] = {
            {"start_time", sample.start_time}, {"cpu_time_ns", sample.cpu_time_ns}, {"taken_ms", sample.taken_ms}};
    replace_contents(path_, QByteArray::fromStdString(document.dump(1)));
}

}  // namespace veltrane
