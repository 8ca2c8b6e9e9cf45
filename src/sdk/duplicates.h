// IPs and MACs that several running devices report at once: a sign of an
// emulator or network set-up that gives every guest the same identity.
#pragma once

#include "device.h"

#include <QMap>
#include <QStringList>

namespace veltrane {

struct SharedAddresses {
    // Each value that more than one running device reports, with their names.
    QMap<QString, QStringList> ips, macs;

    bool any() const { return !ips.isEmpty() || !macs.isEmpty(); }
};

// Only running devices count: a booting guest has no address yet, and a
// stopped one keeps none.
SharedAddresses shared_addresses(const QList<Device>& devices);

}  // namespace veltrane
