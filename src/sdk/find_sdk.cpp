#include "find_sdk.h"

#include "paths.h"
#include "sdk_paths.h"

#include <QDir>
#include <QFileInfo>

namespace veltrane {

namespace {

QString variable(const char* name) { return qEnvironmentVariable(name); }

}  // namespace

std::optional<QString> find_sdk() {
    QStringList candidates{paths::managed_sdk(), variable("ANDROID_SDK_ROOT"), variable("ANDROID_HOME")};
#if defined(Q_OS_WIN)
    const QString local = variable("LOCALAPPDATA");
    if (!local.isEmpty()) candidates << paths::join(local, QStringLiteral("Android/Sdk"));
    candidates << QStringLiteral("C:\\Android\\Sdk") << QStringLiteral("C:\\Program Files\\Android\\Android Studio\\sdk");
#elif defined(Q_OS_MACOS)
    candidates << paths::join(QDir::homePath(), QStringLiteral("Library/Android/sdk"));
#else
    candidates << paths::join(QDir::homePath(), QStringLiteral("Android/Sdk"));
#endif
    for (const QString& candidate : candidates)
        if (!candidate.isEmpty() && QFileInfo(sdk_paths::emulator(candidate)).isFile()) return candidate;
    return std::nullopt;
}

}  // namespace veltrane
