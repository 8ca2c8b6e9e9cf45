// Commands for the Android of running emulators: play, launch and install.
#include "chosen_devices.h"
#include "commands.h"
#include "veltrane_error.h"

#include <QFileInfo>

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

// The last word is the package unless it names an AVD of the SDK.
int play_command(Invocation& run) {
    QStringList words = run.words;
    QString package;
    const FleetNow fleet(run.sdk);
    if (!words.isEmpty() && (run.has("all") || (words.size() > 1 && !fleet.avds.contains(words.last()))))
        package = words.takeLast().trimmed();
    const QStringList names = chosen_names(run, words, [&] { return online_names(fleet); });
    return act_on(run, names, Cli::tr("Opening Google Play on"), Cli::tr("Opened Google Play on"), [&](const QString& name) {
        run.sdk.open_play(serial_of(fleet, name), package);
        return Done{Cli::tr("Google Play opened on %1").arg(name), Json{{"opened", name.toStdString()}}};
    });
}

int launch_command(Invocation& run) {
    QStringList words = run.words;
    if (words.isEmpty()) throw UsageError{Cli::tr("Give the package to launch.")};
    const QString package = words.takeLast().trimmed();
    const FleetNow fleet(run.sdk);
    const QStringList names = chosen_names(run, words, [&] { return online_names(fleet); });
    return act_on(run, names, Cli::tr("Launching on"), Cli::tr("Launched on"), [&](const QString& name) {
        run.sdk.launch_app(serial_of(fleet, name), package);
        return Done{Cli::tr("Launched %1 on %2").arg(package, name),
                    Json{{"launched", package.toStdString()}, {"name", name.toStdString()}}};
    });
}

int install_command(Invocation& run) {
    QStringList words = run.words;
    if (words.isEmpty()) throw UsageError{Cli::tr("Give the APK file to install.")};
    const QString file = words.takeFirst();
    if (!QFileInfo(file).isFile()) throw VeltraneError(Cli::tr("APK not found: %1").arg(file));
    const FleetNow fleet(run.sdk);
    const QStringList names = chosen_names(run, words, [&] { return online_names(fleet); });
    return act_on(run, names, Cli::tr("Installing on"), Cli::tr("Installed on"), [&](const QString& name) {
        run.sdk.install_apk(serial_of(fleet, name), file);
        return Done{Cli::tr("Installed %1 on %2.").arg(QFileInfo(file).fileName(), name),
                    Json{{"installed", file.toStdString()}, {"name", name.toStdString()}}};
    });
}

}  // namespace veltrane::cli
