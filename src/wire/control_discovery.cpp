/*
 * Finds the control service's port and token for the emulator on a given console port. folder()
 * picks the directory from environment variables, find() goes through its pid files and parse()
 * reads one file's lines. find() asks for file privacy and a living process before it reads a
 * file, and compares the console port only after parsing. Nothing found is cached, so a later call
 * sees the folder as it is then.
 */
#include "control_discovery.h"

#include "bounded_file.h"
#include "paths.h"
#include "private_files.h"
#include "resources.h"

#include <QDir>
#include <QRegularExpression>

namespace veltrane::control_discovery {

namespace {

// A discovery file is a few hundred bytes; a larger one is not the emulator's.
constexpr qint64 kLargestFile = 64 << 10;

// "5554" gives 5554; "0", "65536", "-1" and "abc" give 0, the mark for no usable port.
int port(const QByteArray& value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number > 0 && number < 65536 ? number : 0;
}

#ifndef Q_OS_WIN
QString home_of_avd_files(const QProcessEnvironment& environment) {
    // This variable names the folder itself; the ones below name its parent, so ".android" is
    // added.
    if (const QString home = environment.value(QStringLiteral("ANDROID_EMULATOR_HOME")); !home.isEmpty()) return home;
    for (const QString& name : {QStringLiteral("ANDROID_PREFS_ROOT"), QStringLiteral("ANDROID_SDK_HOME")})
        if (const QString root = environment.value(name); !root.isEmpty()) return paths::join(root, QStringLiteral(".android"));
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    return paths::join(home, QStringLiteral(".android"));
}
#endif

}  // namespace

DiscoveryFile parse(const QByteArray& contents) {
    DiscoveryFile file;
    for (const QByteArray& line : contents.split('\n')) {
        // Only the first '=' divides the line, so a value may hold more of them: "grpc.token=ab=="
        // gives "ab==".
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) continue;
        const QByteArray key = line.left(equals).trimmed(), value = line.mid(equals + 1).trimmed();
        if (key == "port.serial") file.console_port = port(value);
        if (key == "grpc.port") file.service_port = port(value);
        // An empty value leaves the token unset, and control_call::request() then sends no
        // authorization header.
        if (key == "grpc.token" && !value.isEmpty()) file.token.emplace(value);
    }
    return file;
}

QString folder(const QProcessEnvironment& environment, const QString& user_runtime) {
    const QString running = QStringLiteral("avd/running");
#ifdef Q_OS_WIN
    Q_UNUSED(user_runtime);
    return paths::join(environment.value(QStringLiteral("LOCALAPPDATA")), QStringLiteral("Temp/") + running);
#else
    if (const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR")); !runtime.isEmpty())
        return paths::join(runtime, running);
    if (!user_runtime.isEmpty()) return paths::join(user_runtime, running);
    return paths::join(home_of_avd_files(environment), running);
#endif
}

QString folder() {
    return folder(QProcessEnvironment::systemEnvironment(), QString::fromStdString(platform::user_runtime_folder()));
}

// `console_port` has to be a real port: 0 would match a file that names none. The service_port of
// the result can still be 0.
std::optional<DiscoveryFile> find(const QString& folder, int console_port) {
    static const QRegularExpression name(QStringLiteral("^pid_(\\d+)\\.ini$"));
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({QStringLiteral("pid_*.ini")}, QDir::Files, QDir::Name)) {
        const auto match = name.match(entry);
        if (!match.hasMatch()) continue;
        const QString path = dir.filePath(entry);
        if (!platform::is_private_file(QDir::toNativeSeparators(path).toStdString())) continue;
        // A file left behind by an emulator that was killed could name a console port that another
        // one uses now.
        if (!platform::process_usage(match.captured(1).toLongLong())) continue;
        BoundedFile file(path);
        const auto contents = file.read_all(kLargestFile);
        if (!contents) continue;
        DiscoveryFile found = parse(*contents);
        if (found.console_port == console_port) return found;
    }
    return std::nullopt;
}

}  // namespace veltrane::control_discovery
