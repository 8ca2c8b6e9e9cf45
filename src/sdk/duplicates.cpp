#include "duplicates.h"

#include "shared_values.h"

namespace veltrane {

SharedAddresses shared_addresses(const QList<Device>& devices) {
    QList<std::pair<QString, QString>> ips, macs;
    for (const Device& device : devices) {
        if (!device.running()) continue;
        ips.append({device.name, device.ip.value_or(QString())});
        macs.append({device.name, device.mac.value_or(QString())});
    }
    return {shared_values(ips), shared_values(macs)};
}

}  // namespace veltrane
