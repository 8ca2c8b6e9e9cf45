// How a running emulator tells where its control service listens: a file
// pid_PID.ini of "key=value" lines in a folder of the user's, PID being the
// emulator engine's process id, removed when it exits. A file is matched to
// a device by its console port.
#pragma once

#include "control_token.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace veltrane::control_discovery {

struct DiscoveryFile {
    int console_port = 0;               // port.serial
    int service_port = 0;               // grpc.port; 0 when the emulator runs without the service
    std::optional<ControlToken> token;  // grpc.token, when the service wants one
};

// What a discovery file says; a missing or malformed port reads 0.
DiscoveryFile parse(const QByteArray& contents);

// The folder the emulator writes them to, as it chooses it: Windows
// %LOCALAPPDATA%\Temp\avd\running; elsewhere $XDG_RUNTIME_DIR/avd/running,
// else `user_runtime`/avd/running (/run/user/UID, given when it exists),
// else avd/running under the first set of ANDROID_EMULATOR_HOME,
// ANDROID_PREFS_ROOT/.android, ANDROID_SDK_HOME/.android and ~/.android.
QString folder(const QProcessEnvironment& environment, const QString& user_runtime);
// The same for this process.
QString folder();

// The discovery file in `folder` of the emulator on `console_port`, or
// nothing. Files another user could have written are ignored, as are those
// of processes that no longer run.
std::optional<DiscoveryFile> find(const QString& folder, int console_port);

}  // namespace veltrane::control_discovery
