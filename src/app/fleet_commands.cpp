// The device page's commands on several devices and on a device's life:
// bulk runs, Stop all, delete, wipe, cold boot, duplicate, edit, APKs,
// proxies for many and a missing image.
#include "android_sdk.h"
#include "bulk.h"
#include "device_options_dialog.h"
#include "device_page.h"
#include "device_table_model.h"
#include "job_runner.h"
#include "packages.h"
#include "proxy_list_dialog.h"
#include "settings.h"
#include "settings_saver.h"
#include "start_pacer.h"
#include "status_line.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::DeviceResult;
using veltrane::DeviceState;
using veltrane::VeltraneError;

namespace {

QStringList names_of(const QList<Device>& devices) {
    QStringList names;
    for (const Device& device : devices) names << device.name;
    return names;
}

}  // namespace

QList<Device> DevicePage::selected_devices() const {
    QList<Device> devices;
    for (const QString& name : selected_names())
        if (const auto device = model_->device(name)) devices << *device;
    return devices;
}

bool DevicePage::confirmed(const QString& title, const QString& question) {
    return QMessageBox::question(this, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void DevicePage::run_on_devices(const QList<Device>& devices, const QString& doing, const QString& done_verb,
                                DeviceAction action, Follow follow) {
    if (devices.isEmpty()) {
        ask_for_selection();
        return;
    }
    jobs_.command(
        tr("%1 %2 device(s)…").arg(doing).arg(devices.size()),
        [root = sdk_root_, devices, doing, action, follow, report = jobs_.status_reporter(), call = jobs_.caller(),
         page = QPointer<DevicePage>(this)](const StopRequest& stop) {
            const AndroidSdk sdk = checked_sdk(root);
            // Each row follows its device as the job reaches it and is done with it.
            const auto tell = [&](std::function<void(DevicePage&)> news) {
                if (follow == Follow::Nothing) return;
                call([page, news] {
                    if (page) news(*page);
                });
            };
            veltrane::BulkProgress progress;
            progress.before = [&](int number, int count, const QString& name) {
                report(DevicePage::tr("%1 %2 of %3…").arg(doing).arg(number).arg(count));
                if (follow == Follow::Stops) tell([name](DevicePage& target) { target.stop_asked(name); });
            };
            progress.stop_requested = [stop] { return stop.requested(); };
            return veltrane::for_each_device(
                names_of(devices),
                [&](const QString& name) {
                    const auto device = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.name == name; });
                    try {
                        action(sdk, *device);
                    } catch (...) {
                        tell([name](DevicePage& target) { target.device_done(name, false); });
                        throw;
                    }
                    tell([name](DevicePage& target) { target.device_done(name, true); });
                },
                progress);
        },
        [this, done_verb, count = int(devices.size())](const QList<DeviceResult>& results) {
            const QString summary = veltrane::bulk_summary(done_verb, results, count);
            status_.show(summary);
            const QStringList failures = veltrane::failure_lines(results);
            if (!failures.isEmpty()) {
                QMessageBox box(QMessageBox::Warning, tr("Veltrane"), summary + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')),
                                QMessageBox::Ok, this);
                box.setObjectName(QStringLiteral("failures_box"));
                box.exec();
            }
            refresh();
            QTimer::singleShot(6000, this, &DevicePage::refresh);
        });
}

void DevicePage::start_selected(veltrane::tool_calls::Boot boot) {
    const QMap<QString, QString> proxies = settings_.proxies();
    const QMap<QString, veltrane::StartOptions> options = start_options();
    const QList<Device> devices = selected_devices();
    // Each start waits for memory, and a run of failures ends the job.
    auto pacer = std::make_shared<veltrane::StartPacer>(0, devices.size(), settings_.memory_margin_mb());
    run_on_devices(devices, tr("Starting"), tr("Started"), [proxies, options, boot, pacer](const AndroidSdk& sdk, const Device& device) {
        pacer->start(sdk, device.name, [&] { sdk.start(device.name, proxies.value(device.name), options.value(device.name), boot); });
    }, Follow::Starts);
}

void DevicePage::stop_all() {
    QList<Device> running;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (!model_->device(row).serial.isEmpty()) running << model_->device(row);
    if (running.isEmpty()) {
        QMessageBox::information(this, tr("Veltrane"), tr("No emulator of this SDK is running."));
        return;
    }
    if (!confirmed(tr("Stop all"), tr("Stop all %1 running emulators?").arg(running.size()))) return;
    run_on_devices(running, tr("Stopping"), tr("Stopped"),
                   [](const AndroidSdk& sdk, const Device& device) { sdk.stop(device.serial); }, Follow::Stops);
}

void DevicePage::delete_devices() {
    const QList<Device> devices = chosen_devices();
    if (devices.isEmpty()) return;
    if (!confirmed(tr("Delete devices"), tr("Delete %1? Their apps and data are lost; their logs stay.")
                                             .arg(names_of(devices).join(QStringLiteral(", ")))))
        return;
    // The settings lose a device once it is gone; the job reports which.
    jobs_.command(
        tr("Deleting %1 device(s)…").arg(devices.size()),
        [root = sdk_root_, names = names_of(devices), report = jobs_.status_reporter()](const StopRequest& stop) {
            const AndroidSdk sdk = checked_sdk(root);
            veltrane::BulkProgress progress;
            progress.before = [&](int number, int count, const QString&) {
                report(DevicePage::tr("Deleting %1 of %2…").arg(number).arg(count));
            };
            progress.stop_requested = [stop] { return stop.requested(); };
            return veltrane::for_each_device(names, [&](const QString& name) { sdk.delete_avd(name); }, progress);
        },
        [this, count = int(devices.size())](const QList<DeviceResult>& results) {
            for (const DeviceResult& result : results)
                if (result.ok) settings_.forget(result.name);
            saver_.save();
            show_proxies();
            const QString summary = veltrane::bulk_summary(tr("Deleted"), results, count);
            status_.show(summary);
            const QStringList failures = veltrane::failure_lines(results);
            if (!failures.isEmpty())
                QMessageBox::warning(this, tr("Veltrane"), summary + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')));
            refresh();
        });
}

void DevicePage::duplicate_device() {
    const auto device = chosen_device(false);
    if (!device) return;
    if (device->is_up()) {
        QMessageBox::warning(this, tr("Veltrane"), tr("Stop %1 first.").arg(device->name));
        return;
    }
    bool given = false;
    const QString name = QInputDialog::getText(this, tr("Duplicate %1").arg(device->name), tr("Name of the copy"),
                                               QLineEdit::Normal, device->name + QStringLiteral("_copy"), &given)
                             .trimmed();
    if (!given) return;
    try {
        veltrane::validate_name(name);
    } catch (const VeltraneError& error) {
        QMessageBox::warning(this, tr("Veltrane"), error.message());
        return;
    }
    jobs_.command(
        tr("Duplicating %1…").arg(device->name),
        [root = sdk_root_, source = device->name, name] {
            checked_sdk(root).duplicate(source, name);
            return name;
        },
        [this](const QString& copy) { show_started(copy, tr("Created %1.").arg(copy)); });
}

std::optional<std::pair<Device, veltrane::AvdInfo>> DevicePage::chosen_avd() {
    const auto device = chosen_device(false);
    if (!device) return std::nullopt;
    std::optional<veltrane::AvdInfo> info;
    try {
        info = checked_sdk(sdk_root_).avd_info(device->name);
    } catch (const VeltraneError& error) {
        QMessageBox::warning(this, tr("Veltrane"), error.message());
        return std::nullopt;
    }
    if (!info) {
        QMessageBox::warning(this, tr("Veltrane"), tr("%1 has no readable config.ini.").arg(device->name));
        return std::nullopt;
    }
    return std::pair{*device, *info};
}

DevicePage::DeviceAction DevicePage::when_running(std::function<void(const AndroidSdk&, const QString&)> action) {
    return [action = std::move(action)](const AndroidSdk& sdk, const Device& device) {
        if (device.serial.isEmpty()) throw VeltraneError(DevicePage::tr("%1 is not running.").arg(device.name));
        action(sdk, device.serial);
    };
}

void DevicePage::edit_device() {
    const auto chosen = chosen_avd();
    if (!chosen) return;
    const auto& [device, info] = *chosen;
    DeviceOptionsDialog dialog(info, settings_.start_options(device.name), this);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        AndroidSdk(sdk_root_).configure(device.name, dialog.cores(), dialog.ram_mb());
    } catch (const VeltraneError& error) {
        QMessageBox::warning(this, tr("Veltrane"), error.message());
        return;
    }
    settings_.set_start_options(device.name, dialog.start_options());
    saver_.save([this, text = device.is_up() ? tr("Saved. Restart %1 to apply it.").arg(device.name) : tr("Saved.")] {
        status_.show(text);
    });
}

void DevicePage::choose_apks() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, tr("Install APK"), QString(), tr("Android apps (*.apk);;All files (*)"));
    if (!files.isEmpty()) install_apks(files);
}

void DevicePage::install_apks(const QStringList& files) {
    run_on_devices(selected_devices(), tr("Installing on"), tr("Installed on"),
                   when_running([files](const AndroidSdk& sdk, const QString& serial) {
                       for (const QString& file : files) sdk.install_apk(serial, file);
                   }));
}

void DevicePage::assign_proxies() {
    const QList<Device> devices = chosen_devices();
    if (devices.isEmpty()) return;
    ProxyListDialog dialog(int(devices.size()), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList proxies = dialog.proxies();
    if (proxies.size() < devices.size()) {
        QMessageBox::warning(this, tr("Veltrane"),
                             tr("The list has %1 proxies for %2 selected devices; nothing was saved.").arg(proxies.size()).arg(devices.size()));
        return;
    }
    // Every line is checked before anything is saved.
    for (qsizetype line = 0; line < devices.size(); ++line) {
        try {
            veltrane::validate_proxy(proxies[line]);
        } catch (const VeltraneError& error) {
            QMessageBox::warning(this, tr("Veltrane"), tr("Line %1: %2 Nothing was saved.").arg(line + 1).arg(error.message()));
            return;
        }
    }
    for (qsizetype index = 0; index < devices.size(); ++index) settings_.set_proxy(devices[index].name, proxies[index]);
    saver_.save([this, count = devices.size()] {
        show_proxies();
        status_.show(tr("Saved proxies for %1 device(s). Running ones apply them at their next start.").arg(count));
    });
}

void DevicePage::clear_proxies() {
    const QList<Device> devices = chosen_devices();
    if (devices.isEmpty()) return;
    for (const Device& device : devices) settings_.set_proxy(device.name, QString());
    saver_.save([this, count = devices.size()] {
        proxy_field_->clear();
        show_proxies();
        status_.show(tr("Cleared the proxies of %1 device(s).").arg(count));
    });
}

void DevicePage::install_image() {
    const auto chosen = chosen_avd();
    if (!chosen) return;
    const auto& [device, info] = *chosen;
    if (info.image_present || info.image.isEmpty()) {
        QMessageBox::information(this, tr("Veltrane"), tr("%1 has its Android image.").arg(device.name));
        return;
    }
    const AndroidSdk sdk(sdk_root_);
    if (!sdk.sdkmanager) {
        QMessageBox::warning(this, tr("Veltrane"), tr("Android SDK Command-line Tools (sdkmanager) are missing."));
        return;
    }
    jobs_.command(
        tr("Installing %1…").arg(info.image),
        [sdkmanager = *sdk.sdkmanager, root = sdk_root_, image = info.image, report = jobs_.status_reporter()] {
            veltrane::install_sdk_package(sdkmanager, root, image, [report](const veltrane::SetupProgress& progress) {
                const auto done = progress.percent_done();
                report(progress.item + QStringLiteral(": ") + progress.detail + (done ? QStringLiteral(" %1%").arg(*done) : QString()));
            });
        },
        [this, image = info.image] {
            status_.show(tr("Installed %1.").arg(image));
            refresh();
        });
}
