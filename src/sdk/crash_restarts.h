// Crashed emulators started again, as the window and veltrane-cli watch
// both do; AndroidSdk::restart_crashed keeps the limit on restarts.
#pragma once

#include "android_sdk.h"

namespace veltrane {

// The crashed devices whose start options ask for a restart; for those
// without an answer of their own, `by_default` decides.
QStringList crashed_to_restart(const QList<Device>& devices, const QMap<QString, StartOptions>& options, bool by_default);

struct CrashRestart {
    QString name;
    AndroidSdk::Restart restart;
};
// Starts each named AVD again, with its proxy and start options, if it is
// still crashed; one outcome per name.
QList<CrashRestart> restart_crashed(const AndroidSdk& sdk, const QStringList& names, const QMap<QString, QString>& proxies,
                                    const QMap<QString, StartOptions>& options);

}  // namespace veltrane
