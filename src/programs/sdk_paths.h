// Paths under an SDK root, with this host's tool file names.
#pragma once

#include <QString>

namespace veltrane::sdk_paths {

QString emulator(const QString& root);
QString adb(const QString& root);
QString avdmanager_in(const QString& tools_version_folder);
QString sdkmanager_in(const QString& tools_version_folder);
QString executable(const QString& name);  // "java" -> "java.exe" on Windows

}  // namespace veltrane::sdk_paths
