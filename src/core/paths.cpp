#include "paths.h"

#include <QDir>

namespace veltrane::paths {

QString join(const QString& folder, const QString& relative) {
    if (folder.isEmpty()) return QDir::toNativeSeparators(relative);
    return QDir::toNativeSeparators(QDir::cleanPath(folder + QLatin1Char('/') + relative));
}

QString data_root() {
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty()) base = QDir::homePath();
    return join(base, QStringLiteral("Veltrane"));
}

QString managed_sdk() { return join(data_root(), QStringLiteral("AndroidSdk")); }

QString managed_java() { return join(data_root(), QStringLiteral("Jdk21")); }

QString logs() { return join(data_root(), QStringLiteral("logs")); }

QString emulator_log(const QString& avd_name) { return join(logs(), avd_name + QStringLiteral(".log")); }

QString launch_records() { return join(data_root(), QStringLiteral("emulators.json")); }

QString usage_samples() { return join(data_root(), QStringLiteral("emulators-cpu.json")); }

QString settings_file() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Veltrane/settings.json"));
}

}  // namespace veltrane::paths
