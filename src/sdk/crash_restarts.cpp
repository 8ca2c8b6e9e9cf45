#include "crash_restarts.h"

namespace veltrane {

QStringList crashed_to_restart(const QList<Device>& devices, const QMap<QString, StartOptions>& options, bool by_default) {
    QStringList names;
    for (const Device& device : devices)
        if (device.state == DeviceState::Crashed && options.value(device.name).restart.value_or(by_default)) names << device.name;
    return names;
}

QList<CrashRestart> restart_crashed(const AndroidSdk& sdk, const QStringList& names, const QMap<QString, QString>& proxies,
                                    const QMap<QString, StartOptions>& options) {
    QList<CrashRestart> restarts;
    for (const QString& name : names)
        restarts.append({name, sdk.restart_crashed(name, proxies.value(name), options.value(name))});
    return restarts;
}

}  // namespace veltrane
