#include "sdk_paths.h"

#include "paths.h"

namespace veltrane::sdk_paths {

QString executable(const QString& name) {
#ifdef Q_OS_WIN
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

QString emulator(const QString& root) {
    return paths::join(root, QStringLiteral("emulator/") + executable(QStringLiteral("emulator")));
}

QString adb(const QString& root) {
    return paths::join(root, QStringLiteral("platform-tools/") + executable(QStringLiteral("adb")));
}

// The command-line tools' scripts: "avdmanager.bat" on Windows.
namespace {

QString script_in(const QString& tools_version_folder, const QString& name) {
#ifdef Q_OS_WIN
    return paths::join(tools_version_folder, QStringLiteral("bin/") + name + QStringLiteral(".bat"));
#else
    return paths::join(tools_version_folder, QStringLiteral("bin/") + name);
#endif
}

}  // namespace

QString avdmanager_in(const QString& tools_version_folder) {
    return script_in(tools_version_folder, QStringLiteral("avdmanager"));
}

QString sdkmanager_in(const QString& tools_version_folder) {
    return script_in(tools_version_folder, QStringLiteral("sdkmanager"));
}

}  // namespace veltrane::sdk_paths
