// Emulators that exit unexpectedly: told in the status line's notice, started again
// when the settings say so, dismissed by the user.
#include "android_sdk.h"
#include "crash_restarts.h"
#include "device_page.h"
#include "device_table_model.h"
#include "job_runner.h"
#include "settings.h"
#include "status_line.h"

#include <QMessageBox>
#include <QTimer>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::DeviceState;

void DevicePage::notice_crashes(const QList<Device>& devices) {
    const QStringList restarts = veltrane::crashed_to_restart(devices, start_options(), settings_.restart_crashed());
    show_notices();
    // After this refresh has ended, so that the restart is a job of its own.
    if (!restarts.isEmpty()) QTimer::singleShot(0, this, [this, restarts] { restart_crashed(restarts); });
}

void DevicePage::restart_crashed(const QStringList& names) {
    if (jobs_.busy()) return;  // the next refresh tries again
    jobs_.command(
        tr("Restarting %1…").arg(names.join(QStringLiteral(", "))),
        [root = sdk_root_, names, proxies = settings_.proxies(), options = start_options()] {
            const AndroidSdk sdk = checked_sdk(root);
            QStringList messages;
            for (const auto& done : veltrane::restart_crashed(sdk, names, proxies, options))
                if (!done.restart.message.isEmpty()) messages << done.restart.message;
            return messages;
        },
        [this](const QStringList& messages) {
            if (!messages.isEmpty()) status_.show(messages.join(QLatin1Char(' ')));
            refresh();
        });
}

void DevicePage::dismiss_crashes() {
    QStringList names;
    for (const QString& name : selected_names())
        if (const auto device = model_->device(name); device && device->state == DeviceState::Crashed) names << name;
    if (names.isEmpty()) {
        QMessageBox::information(this, tr("Veltrane"), tr("Select a crashed device first."));
        return;
    }
    jobs_.command(
        tr("Dismissing…"),
        [root = sdk_root_, names] {
            const AndroidSdk sdk = checked_sdk(root);
            for (const QString& name : names) sdk.dismiss_crash(name);
        },
        [this] { refresh(); });
}
