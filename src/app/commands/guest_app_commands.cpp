/*
 * Opens Google Play, launches an app or installs APK files on the selected devices. Opening and
 * launching take one of two paths: several selected rows go through run_on_devices with its filter
 * and summary, while a single one gets a plain job and a status message. Installing uses the bulk
 * path for any number. The package ID comes from the text field and is copied into the job.
 */
#include "commands/guest_app_commands.h"

#include "android_sdk.h"
#include "base/checked_sdk.h"
#include "base/job_runner.h"
#include "base/status_line.h"
#include "commands/command_context.h"
#include "devices/device_table_view.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

using veltrane::AndroidSdk;
using veltrane::Device;

void GuestAppCommands::open_play(bool listing) {
    const bool many_selected = ctx_.table.selected_names().size() > 1;
    // With several rows selected, an empty Device stands in only to pass the check below; the bulk
    // branch reads the table's selection instead. With one row or none, chosen_device tells the
    // user what is missing.
    const auto device = many_selected ? std::optional<Device>(Device{}) : ctx_.chosen_device(true);
    if (!device) return;
    // Without a listing the package stays empty whatever the field holds, and only a listing
    // demands one.
    const QString package = listing ? package_field_.text().trimmed() : QString();
    if (listing && package.isEmpty()) {
        QMessageBox::information(&ctx_.page, tr("Veltrane"), tr("Enter an Android package ID to view its Play listing."));
        return;
    }
    if (many_selected)
        return ctx_.run_on_devices(ctx_.table.selected_devices(), tr("Opening Google Play on"), tr("Opened Google Play on"),
                                   CommandContext::when_running([package](const AndroidSdk& sdk, const QString& serial) {
                                       sdk.open_play(serial, package);
                                   }),
                                   CommandContext::Follow::Nothing, device_fits::running);
    ctx_.jobs.command(
        tr("Opening Google Play…"),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), serial = device->serial, package] {
            checked_sdk(root, caches).open_play(serial, package);
        },
        [this, name = device->name] { ctx_.status.show(tr("Google Play opened on ") + name); });
}

void GuestAppCommands::launch_app() {
    const bool many_selected = ctx_.table.selected_names().size() > 1;
    const auto device = many_selected ? std::optional<Device>(Device{}) : ctx_.chosen_device(true);
    if (!device) return;
    // Read after the selection is checked, so a missing device is reported before a missing
    // package ID. Launching cannot do without the ID, unlike opening Play.
    const QString package = package_field_.text().trimmed();
    if (package.isEmpty()) {
        QMessageBox::information(&ctx_.page, tr("Veltrane"), tr("Enter the installed app's Android package ID."));
        return;
    }
    if (many_selected)
        return ctx_.run_on_devices(ctx_.table.selected_devices(), tr("Launching on"), tr("Launched on"),
                                   CommandContext::when_running([package](const AndroidSdk& sdk, const QString& serial) {
                                       sdk.launch_app(serial, package);
                                   }),
                                   CommandContext::Follow::Nothing, device_fits::running);
    ctx_.jobs.command(
        tr("Launching %1…").arg(package),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), serial = device->serial, package] {
            checked_sdk(root, caches).launch_app(serial, package);
        },
        [this, package, name = device->name] { ctx_.status.show(tr("Launched %1 on %2").arg(package, name)); });
}

void GuestAppCommands::choose_apks() {
    const QStringList files =
        QFileDialog::getOpenFileNames(&ctx_.page, tr("Install APK"), QString(), tr("Android apps (*.apk);;All files (*)"));
    // Cancelling the file dialog gives an empty list, and nothing is started.
    if (!files.isEmpty()) install_apks(files);
}

// Takes paths from any caller, not just the file dialog. An empty selection needs no check here,
// because run_on_devices answers it by asking for one.
void GuestAppCommands::install_apks(const QStringList& files) {
    ctx_.run_on_devices(ctx_.table.selected_devices(), tr("Installing on"), tr("Installed on"),
                        CommandContext::when_running([files](const AndroidSdk& sdk, const QString& serial) {
                            // Files go in the order given. If one raises, the files after it are
                            // not tried on that device.
                            for (const QString& file : files) sdk.install_apk(serial, file);
                        }),
                        CommandContext::Follow::Nothing, device_fits::running);
}
