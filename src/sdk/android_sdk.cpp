#include "android_sdk.h"

#include "veltrane_error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace veltrane {

namespace sdk_paths {

QString executable(const QString& name) {
#ifdef Q_OS_WIN
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

QString emulator(const QString& root) { return paths::join(root, QStringLiteral("emulator/") + executable("emulator")); }

QString adb(const QString& root) { return paths::join(root, QStringLiteral("platform-tools/") + executable("adb")); }

// The command-line tools' scripts: "avdmanager.bat" on Windows.
static QString script_in(const QString& tools_version_folder, const QString& name) {
#ifdef Q_OS_WIN
    return paths::join(tools_version_folder, QStringLiteral("bin/") + name + QStringLiteral(".bat"));
#else
    return paths::join(tools_version_folder, QStringLiteral("bin/") + name);
#endif
}

QString avdmanager_in(const QString& tools_version_folder) {
    return script_in(tools_version_folder, QStringLiteral("avdmanager"));
}

QString sdkmanager_in(const QString& tools_version_folder) {
    return script_in(tools_version_folder, QStringLiteral("sdkmanager"));
}

}  // namespace sdk_paths

namespace {

bool is_file(const QString& path) { return QFileInfo(path).isFile(); }

bool is_folder(const QString& path) { return QFileInfo(path).isDir(); }

QStringList subfolders(const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The tool in the command-line tools: "latest" first, then the other
// versions in descending text order, so that a folder 9.0 comes before 12.0
// as the command-line tools name them.
std::optional<QString> choose_tool(const QString& root, QString (*tool_in)(const QString&)) {
    const QString tools = paths::join(root, QStringLiteral("cmdline-tools"));
    if (!is_folder(tools)) return std::nullopt;
    QStringList versions = subfolders(tools);
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
        const bool a_latest = a == QLatin1String("latest"), b_latest = b == QLatin1String("latest");
        if (a_latest != b_latest) return a_latest;
        return a > b;
    });
    for (const QString& version : versions) {
        QString candidate = tool_in(paths::join(tools, version));
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

AndroidSdk::AndroidSdk(const QString& root_folder)
    : root(root_folder),
      emulator(sdk_paths::emulator(root_folder)),
      adb(sdk_paths::adb(root_folder)),
      avdmanager(choose_tool(root_folder, sdk_paths::avdmanager_in)),
      sdkmanager(choose_tool(root_folder, sdk_paths::sdkmanager_in)),
      server_(adb) {}

void AndroidSdk::check() const {
    QStringList missing;
    for (const QString& tool : {emulator, adb})
        if (!is_file(tool)) missing << tool;
    if (!missing.isEmpty())
        throw VeltraneError(tr("Missing Android SDK tools: %1").arg(missing.join(QStringLiteral(", "))));
}

QProcessEnvironment AndroidSdk::env() const {
    QProcessEnvironment environment = command_env();
    environment.insert(QStringLiteral("ANDROID_SDK_ROOT"), root);
    environment.insert(QStringLiteral("ANDROID_HOME"), root);
    return environment;
}

QStringList AndroidSdk::play_images() const {
    const QString images = paths::join(root, QStringLiteral("system-images"));
    QStringList ids;
    if (!is_folder(images)) return ids;
    for (const QString& api : QDir(images).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString play = paths::join(images, api + QStringLiteral("/google_apis_playstore"));
        if (!is_folder(play)) continue;
        for (const QString& abi : subfolders(play))
            if (is_file(paths::join(play, abi + QStringLiteral("/system.img"))))
                ids << QStringLiteral("system-images;%1;google_apis_playstore;%2").arg(api, abi);
    }
    std::sort(ids.begin(), ids.end(), std::greater<>());
    return ids;
}

}  // namespace veltrane
