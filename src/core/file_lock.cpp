#include "file_lock.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

namespace veltrane {

bool take_lock(QLockFile& lock, int patience_ms) {
    const QDeadlineTimer deadline(patience_ms);
    while (!lock.tryLock(0)) {
        if (deadline.hasExpired()) return false;
        // A little apart, so that waiting programs do not try in step.
        const qint64 step = 10 + QRandomGenerator::global()->bounded(20);
        QThread::msleep(ulong(std::min(step, std::max<qint64>(deadline.remainingTime(), 1))));
    }
    return true;
}

}  // namespace veltrane
