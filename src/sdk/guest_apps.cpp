#include "guest_apps.h"

#include "parsers.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFileInfo>

namespace veltrane {

namespace {

const QString kPlayStore = QStringLiteral("com.android.vending");

}  // namespace

bool GuestApps::installed(const QString& serial, const QString& package) const {
    const ToolOutput result = tools_.run_unchecked(tool_calls::package_path(serial, package));
    switch (package_state(result)) {
        case PackageState::Installed:
            return true;
        case PackageState::NotInstalled:
            return false;
        case PackageState::Unknown:
            break;
    }
    throw result.failure();
}

void GuestApps::open_play(const QString& serial, const QString& package) const {
    if (!installed(serial, kPlayStore))
        throw VeltraneError(tr("This AVD has no Google Play Store app. Use a Google Play system image and phone profile."));
    if (package.isEmpty()) {
        tools_.run(tool_calls::launch_app(serial, kPlayStore));
        return;
    }
    if (!kPackageName.match(package).hasMatch())
        throw VeltraneError(tr("Enter a valid Android package ID, for example com.google.android.apps.maps."));
    tools_.run(tool_calls::view_play_listing(serial, package));
}

void GuestApps::launch_app(const QString& serial, const QString& package) const {
    if (!kPackageName.match(package).hasMatch()) throw VeltraneError(tr("Enter a valid Android package ID."));
    if (!installed(serial, package)) throw VeltraneError(tr("App is not installed: %1").arg(package));
    tools_.run(tool_calls::launch_app(serial, package));
}

void GuestApps::install_apk(const QString& serial, const QString& file) const {
    if (!QFileInfo(file).isFile()) throw VeltraneError(tr("APK not found: %1").arg(QDir::toNativeSeparators(file)));
    const ToolOutput output = tools_.run_unchecked(tool_calls::install_apk(serial, QFileInfo(file).absoluteFilePath()));
    if (output.exit_code != 0 || !output.output.contains(QLatin1String("Success"))) throw output.failure();
}

}  // namespace veltrane
