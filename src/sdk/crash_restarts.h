// Crashed emulators started again, as the window and veltrane-cli watch
// both do; AndroidSdk::restart_crashed keeps the limit on restarts.
#pragma once

#include "android_sdk.h"
#include "settings.h"

namespace veltrane {

// The crashed devices whose start options ask for a restart; without an
// answer of their own, `always` or else the settings' default decides.
QStringList crashed_to_restart(const QList<Device>& devices, const Settings& settings, bool always = false);

struct CrashRestart {
    QString name;
    AndroidSdk::Restart restart;
};
// Starts each named AVD again, with its proxy and start options, if it is
// still crashed; one outcome per name.
QList<CrashRestart> restart_crashed(const AndroidSdk& sdk, const QStringList& names, const QMap<QString, QString>& proxies,
                                    const QMap<QString, StartOptions>& options);

}  // namespace veltrane
