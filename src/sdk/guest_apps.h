// Apps on a running emulator: the Play Store, an app's listing in it, an
// installed app's launch, and installing an APK.
#pragma once

#include "sdk_tools.h"

#include <QCoreApplication>
#include <QString>

namespace veltrane {

class GuestApps {
    // The driver's sentences share one translation context.
    Q_DECLARE_TR_FUNCTIONS(AndroidSdk)

public:
    explicit GuestApps(const SdkTools& tools) : tools_(tools) {}

    // The Play Store, or an app's listing in it, on a running emulator.
    void open_play(const QString& serial, const QString& package = QString()) const;
    // An installed app's launcher activity.
    void launch_app(const QString& serial, const QString& package) const;
    // adb install -r FILE on a running emulator.
    void install_apk(const QString& serial, const QString& file) const;

private:
    // Whether the guest has the package; raises VeltraneError when adb fails.
    bool installed(const QString& serial, const QString& package) const;

    const SdkTools& tools_;
};

}  // namespace veltrane
