#include "start_pacer.h"

#include "bulk.h"
#include "veltrane_error.h"

namespace veltrane {

StartPacer::StartPacer(qint64 open, qint64 goal, std::optional<qint64> memory_margin_mb)
    : open_(open), goal_(goal), margin_(memory_margin_mb) {}

void StartPacer::before(const MemoryCheck& machine, const QString& name) const {
    const QString at = tr("Stopped at %1 of %2:").arg(open_).arg(goal_);
    if (failed_in_a_row_ >= kFailuresInARow)
        throw JobStop{tr("%1 %2 starts in a row failed, so no more were tried; the machine or the Android image may be "
                         "at fault. The last: %3")
                          .arg(at)
                          .arg(kFailuresInARow)
                          .arg(last_failure_)};
    if (!margin_) return;
    if (const auto shortage = machine.memory_shortage(name, *margin_)) throw JobStop{at + QLatin1Char(' ') + *shortage};
}

void StartPacer::start(const MemoryCheck& machine, const QString& name, const std::function<void()>& start) {
    before(machine, name);
    try {
        start();
    } catch (const VeltraneError& error) {
        failed(error.message());
        throw;
    }
    started();
}

void StartPacer::started() {
    ++open_;
    failed_in_a_row_ = 0;
}

void StartPacer::failed(const QString& message) {
    ++failed_in_a_row_;
    last_failure_ = message;
}

}  // namespace veltrane
