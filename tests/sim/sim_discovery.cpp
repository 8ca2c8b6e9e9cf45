/*
 * Picks the per-user folder for running emulators and publishes this process's key-value file in
 * it. The folder is worked out anew from the environment on each call, and the writer creates it
 * if needed. The file is built under a draft name, so a reader looking for the final name finds
 * either no new file or a finished one.
 */
#include "sim_discovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace sim {

namespace {

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
// The folder that holds avd/running when there is no runtime folder.
QString android_home() {
    // Taken as it stands, while the two roots below get "/.android" appended:
    // ANDROID_PREFS_ROOT=/x leads to /x/.android/avd/running.
    if (const QString home = qEnvironmentVariable("ANDROID_EMULATOR_HOME"); !home.isEmpty()) return home;
    for (const char* root : {"ANDROID_PREFS_ROOT", "ANDROID_SDK_HOME"})
        if (const QString folder = qEnvironmentVariable(root); !folder.isEmpty()) return folder + QStringLiteral("/.android");
    return QDir::homePath() + QStringLiteral("/.android");
}
#endif

}  // namespace

QString discovery_folder() {
#if defined(Q_OS_WIN)
    return qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/Temp/avd/running");
#elif defined(Q_OS_MACOS)
    return QDir::homePath() + QStringLiteral("/Library/Caches/TemporaryItems/avd/running");
#else
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        return runtime + QStringLiteral("/avd/running");
    // Used only if the folder already exists; user id 1000 gives /run/user/1000/avd/running.
    if (const QString user = QStringLiteral("/run/user/%1").arg(::getuid()); QFileInfo(user).isDir())
        return user + QStringLiteral("/avd/running");
    return android_home() + QStringLiteral("/avd/running");
#endif
}

QString write_discovery_file(const QList<QPair<QString, QString>>& entries) {
    const QString folder = discovery_folder();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/pid_%1.ini").arg(QCoreApplication::applicationPid());
    QFile draft(path + QStringLiteral(".tmp"));
    if (!draft.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    for (const auto& [key, value] : entries) draft.write((key + QLatin1Char('=') + value + QLatin1Char('\n')).toUtf8());
    // Closing flushes buffered text, so the rename below publishes the full contents.
    draft.close();
    namespace fs = std::filesystem;
    const fs::path written = draft.fileName().toStdU16String(), final_path = path.toStdU16String();
    std::error_code error;
    // 0600 and the sticky bit, as the emulator leaves it.
    fs::permissions(written, fs::perms::owner_read | fs::perms::owner_write | fs::perms::sticky_bit, error);
    // Permissions come first, so the final name never shows up with wider access; if setting them
    // fails, the rename is skipped and the draft removed.
    if (!error) fs::rename(written, final_path, error);
    if (!error) return path;
    QFile::remove(draft.fileName());
    return {};
}

}  // namespace sim
