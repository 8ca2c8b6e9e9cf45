#include "install_android.h"

#include "folders.h"
#include "installers.h"
#include "packages.h"
#include "parsers.h"
#include "system.h"
#include "veltrane_error.h"

#include <QCoreApplication>

namespace veltrane {

const QStringList kPackages{
    QStringLiteral("platform-tools"),
    QStringLiteral("emulator"),
    QStringLiteral("platforms;android-35"),
    QStringLiteral("system-images;android-35;google_apis_playstore;x86_64"),
};

namespace {

constexpr quint64 kGibibyte = 1073741824;
constexpr quint64 kNeededGibibytes = 8;

QString virtualization_note() {
    return QCoreApplication::translate(
        "InstallAndroid",
        "Windows virtualization may need attention. Open Windows Features, enable Windows Hypervisor Platform, then "
        "restart your computer.");
}

}  // namespace

MachineFacts this_machine() {
    return {[] { return QString::fromStdString(platform::processor_architecture()); },
            [](const QString& path) -> std::optional<quint64> { return platform::free_bytes(path.toStdString()); }};
}

InstalledSdk install_android(const SetupCallback& progress, const SetupSources& sources, const MachineFacts& machine) {
    const QString architecture = machine.architecture().toLower();
    if (architecture != QLatin1String("amd64") && architecture != QLatin1String("x86_64"))
        throw VeltraneError(
            QCoreApplication::translate("InstallAndroid", "This installer currently supports 64-bit Intel and AMD Windows PCs."));
    // Never install another system's programs: without a runtime archive
    // for this host there is nothing safe to download.
    if (sources.java_url.isEmpty())
        throw VeltraneError(QCoreApplication::translate(
            "InstallAndroid",
            "Automatic setup has no Java runtime download for this system. Install the Android SDK with Android Studio or "
            "sdkmanager, then choose it with \"Advanced: choose an existing Android SDK\"."));

    // Code that runs unchecked is never installed.
    if (sources.java_sha256.trimmed().isEmpty())
        throw VeltraneError(QCoreApplication::translate("InstallAndroid",
                                                        "The Java runtime at %1 has no SHA-256 digest to check it against, so it "
                                                        "is not downloaded. Set VELTRANE_JAVA_SHA256 beside VELTRANE_JAVA_URL.")
                                .arg(sources.java_url));
    const QString root = paths::data_root();
    make_folder(root);
    const auto free = machine.free_bytes(root);
    if (!free || *free < kNeededGibibytes * kGibibyte)
        throw VeltraneError(
            QCoreApplication::translate("InstallAndroid", "At least 8 GB of free disk space is needed for Android setup."));
    const QString sdk_folder = paths::managed_sdk();
    make_folder(sdk_folder);

    install_java(progress, root, sources);
    const QString sdkmanager = install_tools(progress, root, sdk_folder, sources);

    report_progress(progress, QCoreApplication::translate("InstallAndroid", "Android licenses"),
                    QCoreApplication::translate("InstallAndroid", "Applying your acceptance…"));
    AndroidSdk(sdk_folder).run(tool_calls::accept_licenses(sdk_folder));
    for (const QString& package : kPackages) install_sdk_package(sdkmanager, sdk_folder, package, progress);

    const AndroidSdk sdk(sdk_folder);
    sdk.check();
    if (sdk.play_images().isEmpty())
        throw VeltraneError(QCoreApplication::translate("InstallAndroid",
                                                        "The Google Play image did not finish installing. Please retry setup."));
    report_progress(progress, QCoreApplication::translate("InstallAndroid", "Windows virtualization"),
                    QCoreApplication::translate("InstallAndroid", "Checking…"));
    return {sdk_folder, acceleration_note(sdk)};
}

QString acceleration_note(const AndroidSdk& sdk) {
    try {
        if (acceleration_usable(sdk.run(tool_calls::accel_check()))) return {};
    } catch (const VeltraneError&) {}
    return virtualization_note();
}

}  // namespace veltrane
