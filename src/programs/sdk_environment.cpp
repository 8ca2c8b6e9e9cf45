#include "sdk_environment.h"

#include "emulator_ports.h"
#include "paths.h"
#include "sdk_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace veltrane {

namespace {

// A port number as adb reads one: digits only, at most 65535.
bool adb_reads_as_port(const QString& text, int& port) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch()) return false;
    port = text.toInt();
    return port <= kLargestPort;
}

}  // namespace

QString avd_home() {
    if (qEnvironmentVariableIsSet("ANDROID_AVD_HOME")) return qEnvironmentVariable("ANDROID_AVD_HOME");
    const QString user_home = qEnvironmentVariableIsSet("ANDROID_USER_HOME")
                                  ? qEnvironmentVariable("ANDROID_USER_HOME")
                                  : paths::join(QDir::homePath(), QStringLiteral(".android"));
    return paths::join(user_home, QStringLiteral("avd"));
}

// QProcessEnvironment compares names without regard to case on Windows,
// as the Windows environment does, and exactly elsewhere.
QProcessEnvironment command_env() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString user_home = QStringLiteral("ANDROID_USER_HOME");
    if (!environment.contains(user_home))
        environment.insert(user_home, paths::join(QDir::homePath(), QStringLiteral(".android")));
    environment.insert(QStringLiteral("ANDROID_AVD_HOME"), avd_home());

    // Any adb server our calls start then finds every emulator we run,
    // however the previous one ended. A larger ceiling of the user's stays.
    const QString max_port = QStringLiteral("ADB_LOCAL_TRANSPORT_MAX_PORT");
    int given = 0;
    if (!adb_reads_as_port(environment.value(max_port), given) || given < kAdbTransportMaxPort)
        environment.insert(max_port, QString::number(kAdbTransportMaxPort));

    const QString jdk = paths::managed_java();
    const QString bin = paths::join(jdk, QStringLiteral("bin"));
    if (QFileInfo(paths::join(bin, sdk_paths::executable(QStringLiteral("java")))).isFile()) {
        environment.insert(QStringLiteral("JAVA_HOME"), jdk);
        environment.insert(QStringLiteral("PATH"), bin + QDir::listSeparator() + environment.value(QStringLiteral("PATH")));
    }
    return environment;
}

}  // namespace veltrane
