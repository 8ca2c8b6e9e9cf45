#include "sdk_tools.h"

#include "paths.h"
#include "runner.h"
#include "sdk_environment.h"
#include "sdk_paths.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace veltrane {

namespace {

// The tool in the command-line tools: "latest" first, then the other
// versions in descending text order, so that a folder 9.0 comes before 12.0
// as the command-line tools name them.
std::optional<QString> choose_tool(const QString& root, QString (*tool_in)(const QString&)) {
    const QString tools = paths::join(root, QStringLiteral("cmdline-tools"));
    if (!QFileInfo(tools).isDir()) return std::nullopt;
    QStringList versions = QDir(tools).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
        const bool a_latest = a == QLatin1String("latest"), b_latest = b == QLatin1String("latest");
        if (a_latest != b_latest) return a_latest;
        return a > b;
    });
    for (const QString& version : versions) {
        QString candidate = tool_in(paths::join(tools, version));
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    return std::nullopt;
}

}  // namespace

SdkTools::SdkTools(const QString& root_folder)
    : root(root_folder),
      emulator(sdk_paths::emulator(root_folder)),
      adb(sdk_paths::adb(root_folder)),
      avdmanager(choose_tool(root_folder, sdk_paths::avdmanager_in)),
      sdkmanager(choose_tool(root_folder, sdk_paths::sdkmanager_in)) {}

void SdkTools::check() const {
    QStringList missing;
    for (const QString& tool : {emulator, adb})
        if (!QFileInfo(tool).isFile()) missing << tool;
    if (!missing.isEmpty()) throw VeltraneError(tr("Missing Android SDK tools: %1").arg(missing.join(QStringLiteral(", "))));
}

QProcessEnvironment SdkTools::env() const {
    QProcessEnvironment environment = command_env();
    environment.insert(QStringLiteral("ANDROID_SDK_ROOT"), root);
    environment.insert(QStringLiteral("ANDROID_HOME"), root);
    return environment;
}

QString SdkTools::program(tool_calls::Tool tool) const {
    using tool_calls::Tool;
    switch (tool) {
        case Tool::Emulator:
            return emulator;
        case Tool::Adb:
            return adb;
        case Tool::AvdManager:
            if (!avdmanager) throw VeltraneError(tr("Android SDK Command-line Tools (avdmanager) are missing."));
            return *avdmanager;
        case Tool::SdkManager:
            if (!sdkmanager) throw VeltraneError(tr("Android SDK Command-line Tools (sdkmanager) are missing."));
            return *sdkmanager;
    }
    return {};
}

ToolOutput SdkTools::run_unchecked(const tool_calls::ToolCall& call) const {
    QStringList arguments = call.arguments;
    if (call.tool == tool_calls::Tool::Adb && !call.serial.isEmpty())
        arguments = QStringList{QStringLiteral("-s"), call.serial} + arguments;
    ToolOutput result = run_program(program(call.tool), arguments, call.time_limit, call.input);
    if (call.tool == tool_calls::Tool::Adb) result.serial = call.serial;
    return result;
}

QString SdkTools::run(const tool_calls::ToolCall& call) const {
    const ToolOutput result = run_unchecked(call);
    if (result.exit_code != 0) throw result.failure();
    return result.output;
}

}  // namespace veltrane
