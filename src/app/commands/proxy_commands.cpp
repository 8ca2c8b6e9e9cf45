#include "commands/proxy_commands.h"

#include "base/job_runner.h"
#include "base/settings_saver.h"
#include "base/status_line.h"
#include "commands/command_context.h"
#include "devices/device_monitor.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "dialogs/proxy_list_dialog.h"
#include "proxy_check.h"
#include "settings.h"
#include "veltrane_error.h"

#include <QLineEdit>
#include <QMessageBox>

using veltrane::Device;
using veltrane::ProxyCheck;
using veltrane::VeltraneError;

void ProxyCommands::show_proxies() {
    ctx_.monitor.model().set_proxies(ctx_.settings.proxies());
    // A field the user is typing into is left alone.
    if (!field_.isModified()) field_.setText(ctx_.settings.proxy(ctx_.table.selected_name()));
}

void ProxyCommands::show_selected() {
    field_.setText(ctx_.settings.proxy(ctx_.table.selected_name()));
    field_.setModified(false);
}

void ProxyCommands::save_proxy() {
    const auto device = ctx_.chosen_device(false);
    if (!device) return;
    QString proxy;
    try {
        proxy = ctx_.settings.set_proxy(device->name, field_.text());
    } catch (const VeltraneError& error) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), error.message());
        return;
    }
    const bool running = device->is_up();
    field_.setText(proxy);
    ctx_.saver.save([this, running] {
        ctx_.status.show(running ? tr("Proxy saved. Restart this emulator to apply it.") : tr("Proxy saved."));
    });
}

void ProxyCommands::assign_proxies() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    ProxyListDialog dialog(int(devices.size()), &ctx_.page);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog takes only a good line for every device.
    const QStringList proxies = dialog.proxies();
    for (qsizetype index = 0; index < devices.size(); ++index) ctx_.settings.set_proxy(devices[index].name, proxies[index]);
    ctx_.saver.save([this, count = devices.size()] {
        ctx_.status.show(tr("Saved proxies for %1 device(s). Running ones apply them at their next start.").arg(count));
    });
}

void ProxyCommands::clear_proxies() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    for (const Device& device : devices) ctx_.settings.set_proxy(device.name, QString());
    ctx_.saver.save([this, count = devices.size()] {
        field_.clear();
        ctx_.status.show(tr("Cleared the proxies of %1 device(s).").arg(count));
    });
}

void ProxyCommands::check_proxies() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    QStringList names, proxies, without;
    for (const Device& device : devices) {
        const QString proxy = ctx_.settings.proxy(device.name);
        if (proxy.isEmpty()) {
            without << device.name;
            continue;
        }
        names << device.name;
        proxies << proxy;
    }
    if (names.isEmpty()) {
        ctx_.status.show(tr("None of the selected devices has a proxy."));
        return;
    }
    const QString target = ctx_.settings.proxy_check_target();
    ctx_.jobs.command(
        tr("Checking %n proxy(ies) with %1…", nullptr, int(proxies.size())).arg(target),
        [proxies, target] { return veltrane::check_proxies(proxies, target); },
        [this, names, target, without](const QList<ProxyCheck>& checks) {
            QMap<QString, ProxyCheck> by_name;
            int working = 0;
            for (qsizetype index = 0; index < checks.size(); ++index) {
                by_name.insert(names[index], checks[index]);
                if (checks[index].reachable()) ++working;
            }
            ctx_.monitor.model().set_proxy_checks(by_name);
            ctx_.table.show_proxy_checks();
            const QString left_out =
                without.isEmpty() ? QString()
                                  : tr("; %1 %2 no proxy: %3")
                                        .arg(without.size())
                                        .arg(without.size() == 1 ? tr("has") : tr("have"), without.join(QStringLiteral(", ")));
            ctx_.status.show(tr("%1 of %2 proxies reach %3").arg(working).arg(checks.size()).arg(target) + left_out +
                             QLatin1Char('.'));
        });
}
