#include "proxy_commands.h"

#include "command_context.h"
#include "device_monitor.h"
#include "device_table_model.h"
#include "device_table_view.h"
#include "proxy_list_dialog.h"
#include "settings.h"
#include "settings_saver.h"
#include "status_line.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QLineEdit>
#include <QMessageBox>

using veltrane::Device;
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
        show_proxies();
        ctx_.status.show(running ? tr("Proxy saved. Restart this emulator to apply it.") : tr("Proxy saved."));
    });
}

void ProxyCommands::assign_proxies() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    ProxyListDialog dialog(int(devices.size()), &ctx_.page);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList proxies = dialog.proxies();
    if (proxies.size() < devices.size()) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"),
                             tr("The list has %1 proxies for %2 selected devices; nothing was saved.").arg(proxies.size()).arg(devices.size()));
        return;
    }
    // Every line is checked before anything is saved.
    for (qsizetype line = 0; line < devices.size(); ++line) {
        try {
            veltrane::validate_proxy(proxies[line]);
        } catch (const VeltraneError& error) {
            QMessageBox::warning(&ctx_.page, tr("Veltrane"), tr("Line %1: %2 Nothing was saved.").arg(line + 1).arg(error.message()));
            return;
        }
    }
    for (qsizetype index = 0; index < devices.size(); ++index) ctx_.settings.set_proxy(devices[index].name, proxies[index]);
    ctx_.saver.save([this, count = devices.size()] {
        show_proxies();
        ctx_.status.show(tr("Saved proxies for %1 device(s). Running ones apply them at their next start.").arg(count));
    });
}

void ProxyCommands::clear_proxies() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    for (const Device& device : devices) ctx_.settings.set_proxy(device.name, QString());
    ctx_.saver.save([this, count = devices.size()] {
        field_.clear();
        show_proxies();
        ctx_.status.show(tr("Cleared the proxies of %1 device(s).").arg(count));
    });
}
