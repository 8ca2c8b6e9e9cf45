// The processes' last CPU samples, kept in a file beside the launch records
// that every run of this program shares: a veltrane-cli call measures an
// emulator's CPU share since the last call's sample, without waiting.
#pragma once

#include "paths.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

namespace veltrane {

struct UsageSample {
    std::uint64_t start_time = 0;  // ProcessUsage::start_time, telling a reused id
    std::uint64_t cpu_time_ns = 0;
    qint64 taken_ms = 0;  // milliseconds since the epoch

    bool operator==(const UsageSample&) const = default;
};

using UsageSampleMap = std::map<qint64, UsageSample>;  // by process id

class UsageSamples {
public:
    explicit UsageSamples(const QString& path = paths::usage_samples());

    // Every sample; a missing or unreadable file holds none.
    UsageSampleMap read() const;
    // Under a lock beside the file, as the launch records are kept: `change`
    // edits what the file holds, which is written back when it changed.
    // Gives up silently when the lock or the write fails: the samples only
    // spare the next program a wait.
    void update(const std::function<void(UsageSampleMap&)>& change) const;

private:
    QString path_;
};

}  // namespace veltrane
