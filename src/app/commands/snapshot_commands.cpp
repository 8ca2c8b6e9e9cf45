#include "commands/snapshot_commands.h"

#include "android_sdk.h"
#include "commands/command_context.h"
#include "devices/device_monitor.h"
#include "settings.h"
#include "snapshots.h"
#include "start_pacer.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDateTime>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::Snapshots;

void SnapshotCommands::save_state() {
    const QList<Device> selected = ctx_.chosen_devices();
    if (selected.isEmpty()) return;
    const QList<Device> devices = fitting(selected, device_fits::running);
    bool given = false;
    const QString snapshot =
        QInputDialog::getText(&ctx_.page, tr("Save state"), tr("Save the state of %n device(s) as", "", int(devices.size())),
                              QLineEdit::Normal, QDateTime::currentDateTime().toString(QStringLiteral("'State_'yyyy-MM-dd_HHmm")),
                              &given)
            .trimmed();
    if (!given) return;
    try {
        veltrane::validate_snapshot_name(snapshot);
    } catch (const veltrane::VeltraneError& error) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), error.message());
        return;
    }
    QStringList replaced;
    for (const Device& device : devices)
        if (Snapshots::has_entry(device.name, snapshot)) replaced << device.name;
    if (!replaced.isEmpty() &&
        !ctx_.confirmed(tr("Save state"),
                        tr("Replace the snapshot %1 of %2?").arg(snapshot, replaced.join(QStringLiteral(", ")))))
        return;
    ctx_.run_on_devices(
        selected, tr("Saving the state of"), tr("Saved the state of"),
        [snapshot](const AndroidSdk& sdk, const Device& device) { Snapshots(sdk).save(device.name, snapshot); },
        CommandContext::Follow::Nothing, device_fits::running);
}

void SnapshotCommands::restore_state() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    QStringList names;
    for (const Device& device : devices)
        for (const veltrane::Snapshot& snapshot : Snapshots::list(device.name))
            if (snapshot.usable() && !names.contains(snapshot.name)) names << snapshot.name;
    if (names.isEmpty()) {
        QMessageBox::information(&ctx_.page, tr("Veltrane"), tr("The selected devices have no saved state. Save one first."));
        return;
    }
    std::sort(names.begin(), names.end());
    bool chosen = false;
    const QString snapshot = QInputDialog::getItem(
        &ctx_.page, tr("Restore state"), tr("Load into %n device(s)", "", int(devices.size())), names, 0, false, &chosen);
    if (!chosen) return;
    // A stopped device starts from the snapshot, paced as other starts.
    const bool starts = std::any_of(devices.begin(), devices.end(), [](const Device& device) { return device.startable(); });
    auto pacer = std::make_shared<veltrane::StartPacer>(0, devices.size(), ctx_.settings.memory_margin_mb());
    ctx_.run_on_devices(
        devices, tr("Restoring the state of"), tr("Restored the state of"),
        [snapshot, pacer, proxies = ctx_.settings.proxies(), options = ctx_.monitor.start_options()](const AndroidSdk& sdk,
                                                                                                     const Device& device) {
            Snapshots::require(device.name, snapshot);
            if (!device.startable()) return Snapshots(sdk).load(device.name, snapshot);
            pacer->start(sdk, device.name, [&] {
                sdk.start(device.name, proxies.value(device.name), options.value(device.name), veltrane::tool_calls::Boot::Normal,
                          snapshot);
            });
        },
        starts ? CommandContext::Follow::Starts : CommandContext::Follow::Nothing, device_fits::restorable);
}
