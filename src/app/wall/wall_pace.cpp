/*
 * Doubles the wait after a slow or busy round and drops straight back to the setting after an
 * ordinary one.
 */
#include "wall/wall_pace.h"

#include <algorithm>

std::optional<double> machine_busy(const std::optional<veltrane::platform::ProcessorTimes>& before,
                                   const std::optional<veltrane::platform::ProcessorTimes>& after) {
    if (!before || !after || after->total_ns <= before->total_ns || after->busy_ns < before->busy_ns) return std::nullopt;
    const double busy = double(after->busy_ns - before->busy_ns) / double(after->total_ns - before->total_ns);
    return std::min(busy, 1.0);
}

int next_wall_interval(int setting_ms, int current_ms, qint64 round_ms, std::optional<double> busy) {
    const bool slow = round_ms > current_ms || (busy && *busy >= kBusyMachine);
    if (!slow) return setting_ms;
    // With a setting of 5000 ms, slow rounds take the wait to 10000, 20000, then 40000, where it
    // stays.
    return std::clamp(current_ms * 2, setting_ms, setting_ms * kSlowestWallFactor);
}
