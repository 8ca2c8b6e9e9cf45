#include "android_sdk.h"

#include "veltrane_error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace veltrane {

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

AndroidSdk::AndroidSdk(const QString& root_folder, std::shared_ptr<SdkCaches> caches)
    : root(root_folder),
      emulator(sdk_paths::emulator(root_folder)),
      adb(sdk_paths::adb(root_folder)),
      avdmanager(choose_tool(root_folder, sdk_paths::avdmanager_in)),
      sdkmanager(choose_tool(root_folder, sdk_paths::sdkmanager_in)),
      caches_(std::move(caches)),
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

QString AndroidSdk::program(tool_calls::Tool tool) const {
    using tool_calls::Tool;
    switch (tool) {
    case Tool::Emulator: return emulator;
    case Tool::Adb: return adb;
    case Tool::AvdManager:
        if (!avdmanager) throw VeltraneError(tr("Android SDK Command-line Tools (avdmanager) are missing."));
        return *avdmanager;
    case Tool::SdkManager:
        if (!sdkmanager) throw VeltraneError(tr("Android SDK Command-line Tools (sdkmanager) are missing."));
        return *sdkmanager;
    }
    return {};
}

ToolOutput AndroidSdk::run_unchecked(const tool_calls::ToolCall& call) const {
    QStringList arguments = call.arguments;
    if (call.tool == tool_calls::Tool::Adb && !call.serial.isEmpty())
        arguments = QStringList{QStringLiteral("-s"), call.serial} + arguments;
    ToolOutput result = run_program(program(call.tool), arguments, call.time_limit, call.input);
    if (call.tool == tool_calls::Tool::Adb) result.serial = call.serial;
    return result;
}

QString AndroidSdk::run(const tool_calls::ToolCall& call) const {
    const ToolOutput result = run_unchecked(call);
    if (result.exit_code != 0) throw result.failure();
    return result.output;
}

}  // namespace veltrane
