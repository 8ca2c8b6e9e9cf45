#include "snapshot_commands.h"

#include "android_sdk.h"
#include "command_context.h"
#include "snapshots.h"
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
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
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
        if (Snapshots::has(device.name, snapshot)) replaced << device.name;
    if (!replaced.isEmpty() &&
        !ctx_.confirmed(tr("Save state"), tr("Replace the snapshot %1 of %2?").arg(snapshot, replaced.join(QStringLiteral(", ")))))
        return;
    ctx_.run_on_devices(devices, tr("Saving the state of"), tr("Saved the state of"),
                        [snapshot](const AndroidSdk& sdk, const Device& device) { Snapshots(sdk).save(device.name, snapshot); });
}

void SnapshotCommands::restore_state() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    QStringList names;
    for (const Device& device : devices)
        for (const veltrane::Snapshot& snapshot : Snapshots::list(device.name))
            if (!names.contains(snapshot.name)) names << snapshot.name;
    if (names.isEmpty()) {
        QMessageBox::information(&ctx_.page, tr("Veltrane"), tr("The selected devices have no saved state. Save one first."));
        return;
    }
    std::sort(names.begin(), names.end());
    bool chosen = false;
    const QString snapshot =
        QInputDialog::getItem(&ctx_.page, tr("Restore state"), tr("Load into %n device(s)", "", int(devices.size())), names, 0,
                              false, &chosen);
    if (!chosen) return;
    ctx_.run_on_devices(devices, tr("Restoring the state of"), tr("Restored the state of"),
                        [snapshot](const AndroidSdk& sdk, const Device& device) {
                            Snapshots::require(device.name, snapshot);
                            Snapshots(sdk).load(device.name, snapshot);
                        });
}
