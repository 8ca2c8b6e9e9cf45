// Pictures of running emulators' screens, through adb's server: what the
// window's wall of screens and "veltrane-cli screenshot" show.
#pragma once

#include "adb_server.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace veltrane {

class SdkTools;

class Screenshots {
    // The driver's sentences share one translation context.
    Q_DECLARE_TR_FUNCTIONS(AndroidSdk)

public:
    explicit Screenshots(const SdkTools& tools);

    // The PNG file of the screen of `name`'s emulator, on adb's `serial`.
    // Raises VeltraneError ("Could not take a screenshot of Lab_01: …")
    // when the device refuses, is late, or answers with no picture.
    QByteArray take(const QString& name, const QString& serial) const;

private:
    AdbServer server_;
};

}  // namespace veltrane
