#include "crash_restarts.h"

namespace veltrane {

QStringList crashed_to_restart(const QList<Device>& devices, const Settings& settings, bool always) {
    QStringList names;
    for (const Device& device : devices)
        if (device.state == DeviceState::Crashed &&
            settings.start_options(device.name).restart.value_or(always || settings.restart_crashed()))
            names << device.name;
    return names;
}

QList<CrashRestart> restart_crashed(const AndroidSdk& sdk, const QStringList& names, const QMap<QString, QString>& proxies,
                                    const QMap<QString, StartOptions>& options) {
    QList<CrashRestart> restarts;
    for (const QString& name : names) restarts.append({name, sdk.restart_crashed(name, proxies.value(name), options.value(name))});
    return restarts;
}

}  // namespace veltrane
