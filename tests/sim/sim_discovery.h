// The file by which other programs find a running emulator and its control
// service, pid_<PID>.ini, as the real emulator writes it.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace sim {

// Windows: %LOCALAPPDATA%\Temp\avd\running. Linux: $XDG_RUNTIME_DIR/avd/running,
// else /run/user/UID/avd/running, else avd/running under the first of
// ANDROID_EMULATOR_HOME, $ANDROID_PREFS_ROOT/.android, $ANDROID_SDK_HOME/.android
// and ~/.android. macOS: ~/Library/Caches/TemporaryItems/avd/running.
QString discovery_folder();

// Writes this process's file, KEY=VALUE lines in the order given, whole
// at once (a .tmp file renamed) and readable by its owner only; returns
// its path, or an empty one when it cannot be written.
QString write_discovery_file(const QList<QPair<QString, QString>>& entries);

}  // namespace sim
