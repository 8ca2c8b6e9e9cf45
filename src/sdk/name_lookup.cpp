#include "name_lookup.h"

#include <QHostAddress>
#include <QThreadPool>

#include <future>
#include <memory>

namespace veltrane {

namespace {

// A lookup left behind holds its thread until the resolver gives up, so
// lookups get threads of their own: not the shared workers, nor QHostInfo's
// pool of 20, where the next lookups would queue behind those left behind.
// 256: four checks of 64 devices whose names all hang. Never destroyed, as
// lookups may still wait when the program ends.
QThreadPool& lookup_threads() {
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(256);
        return threads;
    }();
    return *pool;
}

}  // namespace

std::optional<QHostInfo> look_up_host(const QString& name, QDeadlineTimer deadline) {
    // QHostInfo would look up the name of an address instead.
    if (QHostAddress address; address.setAddress(name)) {
        QHostInfo known;
        known.setHostName(name);
        known.setAddresses({address});
        return known;
    }
    auto lookup = std::make_shared<std::packaged_task<QHostInfo()>>([name] { return QHostInfo::fromName(name); });
    std::future<QHostInfo> found = lookup->get_future();
    lookup_threads().start([lookup] { (*lookup)(); });
    if (found.wait_for(deadline.remainingTimeAsDuration()) != std::future_status::ready) return std::nullopt;
    return found.get();
}

}  // namespace veltrane
