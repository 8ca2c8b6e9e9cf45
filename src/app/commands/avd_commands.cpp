/*
 * Carries out the commands that change AVDs themselves. Each reads its input on the calling side,
 * from the selection or a dialog, and asks or refuses there; the slow work then goes to the job
 * runner as a lambda that holds copies of what it needs and builds its own SDK handle. A second
 * lambda receives the result and updates the status line, table and monitor. Editing is the
 * exception: it writes the AVD's configuration directly, without a job.
 */
#include "commands/avd_commands.h"

#include "android_sdk.h"
#include "base/checked_sdk.h"
#include "base/job_runner.h"
#include "base/settings_saver.h"
#include "base/status_line.h"
#include "bulk.h"
#include "commands/command_context.h"
#include "devices/device_monitor.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "dialogs/create_dialog.h"
#include "dialogs/device_options_dialog.h"
#include "dialogs/duplicate_dialog.h"
#include "new_devices.h"
#include "packages.h"
#include "settings.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QMessageBox>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::DeviceResult;
using veltrane::VeltraneError;

void AvdCommands::create_devices() {
    QStringList names;
    const int count = dialog_.count();
    try {
        names = veltrane::numbered_names(dialog_.prefix(), count);
    } catch (const VeltraneError& error) {
        // The create dialog is still open and stays so, which lets the user correct the prefix or
        // count.
        QMessageBox::warning(&dialog_, tr("Veltrane"), error.message());
        return;
    }
    // A batch whose names exist may go on with the numbering.
    if (ctx_.monitor.model().names().contains(names.first())) {
        const QString prefix = dialog_.prefix();
        const QStringList continued = veltrane::continued_names(prefix, count, ctx_.monitor.model().names());
        // Recovers the last number in use from the first free one: if the continued names begin
        // with "test_4", the part after the last underscore is 4 and highest is 3, so the question
        // reads "test_1 to test_3 exist". Splitting at the last underscore lets the prefix hold
        // underscores of its own.
        const qint64 highest = continued.first().section(QLatin1Char('_'), -1).toLongLong() - 1;
        QMessageBox question(
            QMessageBox::Question, tr("Veltrane"),
            tr("%1 to %2 exist. Create %3 to %4 instead?")
                .arg(names.first(), veltrane::numbered_name(prefix, highest), continued.first(), continued.last()),
            QMessageBox::Yes | QMessageBox::No, &dialog_);
        if (question.exec() != QMessageBox::Yes) return;
        names = continued;
    }
    // The dialog's values are copied into the job here, so closing the dialog below does not
    // affect the work.
    const bool accepted = ctx_.jobs.command(
        tr("Creating %1 AVD(s)…").arg(count),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), names, image = dialog_.image(), profile = dialog_.profile(),
         progress = ctx_.jobs.status_reporter()] {
            checked_sdk(root, caches).create(names, image, profile, progress);
            return names;
        },
        [this](const QStringList& created) {
            ctx_.status.show(tr("Created %1 AVD(s): %2").arg(created.size()).arg(created.join(QStringLiteral(", "))));
            ctx_.table.show_rows(created);
            ctx_.monitor.refresh();
        });
    // Closed only when the runner took the job; otherwise the dialog keeps what the user entered.
    if (accepted) dialog_.accept();
}

void AvdCommands::duplicate_device() {
    const auto device = ctx_.chosen_device(false);
    if (!device) return;
    // The source has to be down before its duplicate is made, so this is checked before the dialog
    // opens.
    if (device->is_up()) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), tr("Stop %1 first.").arg(device->name));
        return;
    }
    DuplicateDialog dialog(device->name, ctx_.monitor.model().names(), &ctx_.page);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString name = dialog.name();
    ctx_.jobs.command(
        tr("Duplicating %1…").arg(device->name),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), source = device->name, name] {
            checked_sdk(root, caches).duplicate(source, name);
            return name;
        },
        [this](const QString& copy) { ctx_.show_started(copy, tr("Created %1.").arg(copy)); });
}

// Changes two stores in a fixed order: first the AVD's cores and memory through the SDK, then the
// start options in the settings. When the first step raises, the method returns with the settings
// untouched.
void AvdCommands::edit_device() {
    const auto chosen = chosen_avd();
    if (!chosen) return;
    const auto& [device, info] = *chosen;
    DeviceOptionsDialog dialog(info, ctx_.settings.start_options(device.name), &ctx_.page);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        AndroidSdk(ctx_.sdk_root(), ctx_.sdk_caches()).configure(device.name, dialog.cores(), dialog.ram_mb());
    } catch (const VeltraneError& error) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), error.message());
        return;
    }
    ctx_.settings.set_start_options(device.name, dialog.start_options());
    // The text is composed now, while the device is at hand, and shown by the callback given to
    // the saver. A device that is up gets the hint to restart it.
    ctx_.saver.save([this, text = device.is_up() ? tr("Saved. Restart %1 to apply it.").arg(device.name) : tr("Saved.")] {
        ctx_.status.show(text);
    });
}

void AvdCommands::delete_devices() {
    const QList<Device> selected = ctx_.chosen_devices();
    if (selected.isEmpty()) return;
    QList<veltrane::Skipped> skipped;
    // Devices that are not down are set aside with a reason and named in the summary. Confirmation
    // and job see only the rest, so the user is never asked about a device that would be left
    // alone.
    const QList<Device> devices = fitting(selected, device_fits::down, &skipped);
    if (devices.isEmpty()) {
        ctx_.status.show(veltrane::bulk_summary(tr("Deleted"), {}, 0, skipped));
        return;
    }
    if (!ctx_.confirmed(
            tr("Delete devices"),
            tr("Delete %1? Their apps and data are lost; their logs stay.").arg(names_of(devices).join(QStringLiteral(", ")))))
        return;
    // The settings lose a device once it is gone; the job reports which.
    ctx_.jobs.command(
        tr("Deleting %1 device(s)…").arg(devices.size()),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), names = names_of(devices),
         report = ctx_.jobs.status_reporter()](const StopRequest& stop) {
            // One handle serves the whole batch, so the tools are checked once, before the first
            // deletion.
            const AndroidSdk sdk = checked_sdk(root, caches);
            veltrane::BulkProgress progress;
            // The hooks and the delete lambda capture locals by reference, which holds because
            // for_each_device is called within this same job body and returns before they go.
            progress.before = [&](int number, int count, const QString&) {
                report(tr("Deleting %1 of %2…").arg(number).arg(count));
            };
            progress.stop_requested = [stop] { return stop.requested(); };
            return veltrane::for_each_device(
                names, [&](const QString& name) { sdk.delete_avd(name); }, progress);
        },
        [this, skipped, count = int(devices.size())](const QList<DeviceResult>& results) {
            for (const DeviceResult& result : results)
                if (result.ok) ctx_.settings.forget(result.name);
            // A deleted device's proxy leaves the table once the settings are saved.
            ctx_.saver.save();
            const QString summary = veltrane::bulk_summary(tr("Deleted"), results, count, skipped);
            ctx_.show_summary(summary, results, count);
            const QStringList failures = veltrane::failure_lines(results);
            // The summary is already in the status line; the box appears only to give the reason
            // for each failure.
            if (!failures.isEmpty())
                QMessageBox::warning(&ctx_.page, tr("Veltrane"),
                                     summary + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')));
            ctx_.monitor.refresh();
        });
}

// Reads the AVD's files at once rather than in a job, because the callers need the answer before
// they can go on. Reading can fail in two ways, each with its own message: the SDK raises, or it
// returns no info for the device. An empty result means the user has been told, so callers just
// return.
std::optional<std::pair<Device, veltrane::AvdInfo>> AvdCommands::chosen_avd() {
    const auto device = ctx_.chosen_device(false);
    if (!device) return std::nullopt;
    std::optional<veltrane::AvdInfo> info;
    try {
        info = checked_sdk(ctx_.sdk_root(), ctx_.sdk_caches()).avd_info(device->name);
    } catch (const VeltraneError& error) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), error.message());
        return std::nullopt;
    }
    if (!info) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), tr("%1 has no readable config.ini.").arg(device->name));
        return std::nullopt;
    }
    return std::pair{*device, *info};
}

void AvdCommands::install_image() {
    const auto chosen = chosen_avd();
    if (!chosen) return;
    const auto& [device, info] = *chosen;
    // An AVD that names no image ends here too, as there would be no package to ask sdkmanager
    // for.
    if (info.image_present || info.image.isEmpty()) {
        QMessageBox::information(&ctx_.page, tr("Veltrane"), tr("%1 has its Android image.").arg(device.name));
        return;
    }
    install_image(ctx_, info.image);
}

void AvdCommands::install_image(CommandContext& ctx, const QString& image) {
    // Built directly instead of through checked_sdk, so a missing sdkmanager is answered by the
    // message below and not by a raise from check().
    const AndroidSdk sdk(ctx.sdk_root());
    if (!sdk.sdkmanager) {
        QMessageBox::warning(&ctx.page, tr("Veltrane"), tr("Android SDK Command-line Tools (sdkmanager) are missing."));
        return;
    }
    ctx.jobs.command(
        tr("Installing %1…").arg(image),
        [sdkmanager = *sdk.sdkmanager, root = ctx.sdk_root(), image, report = ctx.jobs.status_reporter()] {
            // The path of sdkmanager was copied out of the optional above, so the job does not
            // need the SDK handle made there.
            veltrane::install_sdk_package(sdkmanager, root, image, [report](const veltrane::SetupProgress& progress) {
                // The percentage is optional: with 40 done the status reads "item: detail 40%",
                // without one it ends after the detail.
                const auto done = progress.percent_done();
                report(progress.item + QStringLiteral(": ") + progress.detail +
                       (done ? QStringLiteral(" %1%").arg(*done) : QString()));
            });
        },
        [&ctx, image] {
            // This method is static and holds the context by reference, so the context has to
            // outlive the job.
            ctx.status.show(tr("Installed %1.").arg(image));
            ctx.monitor.refresh();
        });
}
