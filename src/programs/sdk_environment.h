// The environment every SDK program runs in, and where the AVDs live.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace veltrane {

// The environment for child processes, computed afresh at every call.
QProcessEnvironment command_env();
// Its ANDROID_AVD_HOME: the variable, else ANDROID_USER_HOME/avd, else
// ~/.android/avd.
QString avd_home();

}  // namespace veltrane
