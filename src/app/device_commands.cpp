// The device page's commands: create, open many, start, stop, proxies and
// the Play actions. Input is checked here; SDK work runs as a job.
#include "android_sdk.h"
#include "create_dialog.h"
#include "device_page.h"
#include "device_table_model.h"
#include "fleet_rules.h"
#include "job_runner.h"
#include "opening_summary.h"
#include "settings.h"
#include "settings_saver.h"
#include "status_line.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QLineEdit>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::DeviceState;
using veltrane::VeltraneError;

namespace {

struct Launched {
    QString name;
    int port = 0;
};

// An opening and the table after it, or why the table could not be read.
struct OpenedNow {
    AndroidSdk::Opened opened;
    std::optional<QList<Device>> devices;
    qint64 asked = 0;
    QString refresh_error;
};

}  // namespace

std::optional<Device> DevicePage::chosen_device(bool running) {
    const auto device = model_->device(selected_name());
    if (!device) {
        QMessageBox::information(this, tr("Veltrane"), tr("Select an AVD first."));
        return std::nullopt;
    }
    if (running && device->serial.isEmpty()) {
        QMessageBox::information(this, tr("Veltrane"), tr("Start the selected AVD first."));
        return std::nullopt;
    }
    return device;
}

QMap<QString, veltrane::StartOptions> DevicePage::start_options() const {
    QMap<QString, veltrane::StartOptions> options;
    for (const QString& name : model_->names()) options.insert(name, settings_.start_options(name));
    return options;
}

// New emulators show up at once and again once they are likely online.
void DevicePage::show_started(const QString& select_name, const QString& text) {
    pending_select_ = select_name;
    status_.show(text);
    refresh();
    QTimer::singleShot(6000, this, &DevicePage::refresh);
}

void DevicePage::open_create_dialog() {
    create_dialog_->open();
}

void DevicePage::create_devices() {
    QStringList names;
    const int count = create_dialog_->count();
    try {
        names = veltrane::numbered_names(create_dialog_->prefix(), count);
    } catch (const VeltraneError& error) {
        QMessageBox::warning(create_dialog_, tr("Veltrane"), error.message());
        return;
    }
    // A batch whose names exist may go on with the numbering.
    if (model_->names().contains(names.first())) {
        const QString prefix = create_dialog_->prefix();
        const QStringList continued = veltrane::continued_names(prefix, count, model_->names());
        const qint64 highest = continued.first().section(QLatin1Char('_'), -1).toLongLong() - 1;
        QMessageBox question(QMessageBox::Question, tr("Veltrane"),
                             tr("%1 to %2 exist. Create %3 to %4 instead?")
                                 .arg(names.first(), veltrane::numbered_name(prefix, highest), continued.first(), continued.last()),
                             QMessageBox::Yes | QMessageBox::No, create_dialog_);
        if (question.exec() != QMessageBox::Yes) return;
        names = continued;
    }
    const bool accepted = jobs_.command(
        tr("Creating %1 AVD(s)…").arg(count),
        [root = sdk_root_, names, image = create_dialog_->image(), profile = create_dialog_->profile(),
         progress = jobs_.status_reporter()] {
            checked_sdk(root).create(names, image, profile, progress);
            return names;
        },
        [this](const QStringList& created) {
            status_.show(tr("Created %1 AVD(s): %2").arg(created.size()).arg(created.join(QStringLiteral(", "))));
            refresh();
        });
    if (accepted) create_dialog_->accept();
}

void DevicePage::open_many() {
    bool whole = false;
    const qlonglong target = open_count_field_->text().toLongLong(&whole);
    if (!whole || target < 1) {
        QMessageBox::warning(this, tr("Veltrane"), tr("Enter a positive whole number of emulators to open."));
        return;
    }
    // Saved even when the job is refused: the target is what the user typed.
    if (settings_.open_count() != target) {
        settings_.set_open_count(target);
        saver_.save();
    }
    // Refused before asking: a question whose answer is then refused helps nobody.
    if (jobs_.command_pending()) {
        status_.show(JobRunner::tr(BUSY_TEXT));
        return;
    }
    const auto ignore_memory = confirm_open(target);
    if (!ignore_memory) return;
    AndroidSdk::OpenRequest request;
    request.target = target;
    request.image = create_dialog_->image();
    request.profile = create_dialog_->profile();
    request.proxies = settings_.proxies();
    request.start_options = start_options();
    if (!*ignore_memory) request.memory_margin_mb = settings_.memory_margin_mb();
    request.started = [call = jobs_.caller(), page = QPointer<DevicePage>(this)](const QString& name) {
        call([page, name] {
            if (page) page->device_done(name, true);
        });
    };
    jobs_.command(
        tr("Opening up to %1 Google Play emulator(s)…").arg(target),
        [root = sdk_root_, request, progress = jobs_.status_reporter()](const StopRequest& stop) {
            const AndroidSdk sdk = checked_sdk(root);
            OpenedNow result;
            result.opened = sdk.open_count(request, progress, [stop] { return stop.requested(); });
            // What the started ones are doing by the end of the job; the
            // opening's summary does not depend on it.
            result.asked = steady_ms();
            try {
                result.devices = sdk.devices();
            } catch (const std::exception& error) {
                result.refresh_error = QString::fromUtf8(error.what());
            }
            return result;
        },
        [this](const OpenedNow& result) {
            const auto& opened = result.opened;
            const veltrane::OpeningSummary summary(opened);
            if (result.devices) show_devices(*result.devices, result.asked);
            else status_.show_refresh_error(result.refresh_error);
            if (const auto already = summary.nothing_to_open()) {
                status_.show(*already);
                return;
            }
            QString text;
            if (result.devices) {
                int running = 0;
                for (const Device& device : *result.devices)
                    if (opened.started.contains(device.name) && device.running()) ++running;
                text = summary.opened(
                    tr("%1 running, %2 still booting").arg(running).arg(opened.started.size() - running));
            } else {
                text = summary.opened();
            }
            if (opened.stopped && opened.stop_reason.isEmpty()) text = tr("Stopped as asked.") + QLatin1Char(' ') + text;
            if (!opened.stop_reason.isEmpty()) text = opened.stop_reason + QLatin1Char(' ') + text;
            for (const QString& skip : summary.skipped()) text += QLatin1Char(' ') + skip;
            const QStringList failures = summary.failures();
            if (!opened.started.isEmpty()) show_started(opened.started.last(), text);
            if (!opened.stop_reason.isEmpty() || !failures.isEmpty()) {
                status_.show_error(text);
                QMessageBox box(QMessageBox::Warning, tr("Veltrane"),
                                failures.isEmpty() ? text : text + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')),
                                QMessageBox::Ok, this);
                box.setObjectName(QStringLiteral("failures_box"));
                box.exec();
            } else if (opened.started.isEmpty()) {
                status_.show(text);
            }
        });
}

std::optional<bool> DevicePage::confirm_open(qint64 target) {
    qint64 open = 0;
    for (const QString& name : model_->names()) {
        const Device device = *model_->device(name);
        if (device.play.value_or(false) && (device.running() || device.state == veltrane::DeviceState::Booting ||
                                            device.state == veltrane::DeviceState::Starting))
            ++open;
    }
    if (open >= target) return false;  // the job says there is nothing to do
    QMessageBox box(QMessageBox::Question, tr("Open emulators"),
                    tr("Open up to %1 more Google Play emulator(s), to have %2 open?").arg(target - open).arg(target),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("open_box"));
    box.button(QMessageBox::Ok)->setText(tr("Open"));
    auto* ignore = new QCheckBox(tr("Start even when free memory runs short (each needs its RAM plus %1 GB to spare)")
                                     .arg(QString::number(double(settings_.memory_margin_mb()) / 1024, 'f', 1)));
    ignore->setObjectName(QStringLiteral("ignore_memory_check"));
    box.setCheckBox(ignore);
    if (box.exec() != QMessageBox::Ok) return std::nullopt;
    return ignore->isChecked();
}

void DevicePage::start_device() {
    if (selected_names().size() > 1) return start_selected(veltrane::tool_calls::Boot::Normal);
    const auto device = chosen_device(false);
    if (!device) return;
    if (device->state == DeviceState::Running || device->state == DeviceState::Booting ||
        device->state == DeviceState::Starting) {
        QMessageBox::warning(this, tr("Veltrane"), tr("AVD is already running: ") + device->name);
        return;
    }
    std::optional<veltrane::AvdInfo> info;
    try {
        info = checked_sdk(sdk_root_).avd_info(device->name);
    } catch (const std::exception& error) {
        QMessageBox::warning(this, tr("Veltrane"), QString::fromUtf8(error.what()));
        return;
    }
    if (info && !info->image_present) {
        if (create_dialog_->image().isEmpty() || create_dialog_->profile().isEmpty()) {
            QMessageBox::warning(this, tr("Missing Android image"),
                                 tr("This older device needs an Android image that is not installed. Install a Google "
                                    "Play image first."));
            return;
        }
        const QString question =
            info->play_enabled
                ? tr("This older device needs an Android image that is not installed. Create and start a new Google Play "
                     "device instead?")
                : tr("This older device needs an Android image that is not installed. It also has no Google Play Store. "
                     "Create and start a new Google Play device instead?");
        QMessageBox box(QMessageBox::Question, tr("Create a working device?"), question, QMessageBox::Yes | QMessageBox::No,
                        this);
        if (box.exec() == QMessageBox::Yes) create_and_start_play_device();
        return;
    }
    const QString name = device->name;
    jobs_.command(
        tr("Starting %1…").arg(name),
        [root = sdk_root_, name, proxy = settings_.proxy(name), options = settings_.start_options(name)] {
            return checked_sdk(root).start(name, proxy, options);
        },
        [this, name](int port) {
            status_.show(tr("Launched %1 on emulator-%2. Waiting for Android to boot…").arg(name).arg(port));
            device_done(name, true);
            QTimer::singleShot(6000, this, &DevicePage::refresh);
        });
}

void DevicePage::create_and_start_play_device() {
    jobs_.command(
        tr("Creating a Google Play device…"),
        [root = sdk_root_, image = create_dialog_->image(), profile = create_dialog_->profile(),
         progress = jobs_.status_reporter()] {
            const AndroidSdk sdk = checked_sdk(root);
            const QStringList existing = sdk.avds();
            const QString name = veltrane::next_free_name(QStringLiteral("Veltrane"),
                                                          [&](const QString& taken) { return existing.contains(taken); });
            sdk.create({name}, image, profile, progress);
            return Launched{name, sdk.start(name)};
        },
        [this](const Launched& launched) {
            show_started(launched.name, tr("Created and launched %1 on emulator-%2. Waiting for Android to boot…")
                                            .arg(launched.name)
                                            .arg(launched.port));
        });
}

void DevicePage::stop_device() {
    if (selected_names().size() > 1)
        return run_on_devices(selected_devices(), tr("Stopping"), tr("Stopped"),
                              when_running([](const AndroidSdk& sdk, const QString& serial) { sdk.stop(serial); }), Follow::Stops);
    const auto device = chosen_device(true);
    if (!device) return;
    const QString name = device->name;
    const bool accepted = jobs_.command(
        tr("Stopping %1…").arg(name),
        [root = sdk_root_, serial = device->serial, name, call = jobs_.caller(), page = QPointer<DevicePage>(this)] {
            try {
                checked_sdk(root).stop(serial);
            } catch (...) {
                call([page, name] {
                    if (page) page->device_done(name, false);
                });
                throw;
            }
        },
        [this, name] { device_done(name, true); });
    if (accepted) stop_asked(name);
}

void DevicePage::open_play(bool listing) {
    const bool several = selected_names().size() > 1;
    const auto device = several ? std::optional<Device>(Device{}) : chosen_device(true);
    if (!device) return;
    const QString package = listing ? package_field_->text().trimmed() : QString();
    if (listing && package.isEmpty()) {
        QMessageBox::information(this, tr("Veltrane"), tr("Enter an Android package ID to view its Play listing."));
        return;
    }
    if (several)
        return run_on_devices(selected_devices(), tr("Opening Google Play on"), tr("Opened Google Play on"),
                              when_running([package](const AndroidSdk& sdk, const QString& serial) { sdk.open_play(serial, package); }));
    jobs_.command(
        tr("Opening Google Play…"),
        [root = sdk_root_, serial = device->serial, package] { checked_sdk(root).open_play(serial, package); },
        [this, name = device->name] { status_.show(tr("Google Play opened on ") + name); });
}

void DevicePage::launch_app() {
    const bool several = selected_names().size() > 1;
    const auto device = several ? std::optional<Device>(Device{}) : chosen_device(true);
    if (!device) return;
    const QString package = package_field_->text().trimmed();
    if (package.isEmpty()) {
        QMessageBox::information(this, tr("Veltrane"), tr("Enter the installed app's Android package ID."));
        return;
    }
    if (several)
        return run_on_devices(selected_devices(), tr("Launching on"), tr("Launched on"),
                              when_running([package](const AndroidSdk& sdk, const QString& serial) { sdk.launch_app(serial, package); }));
    jobs_.command(
        tr("Launching %1…").arg(package),
        [root = sdk_root_, serial = device->serial, package] { checked_sdk(root).launch_app(serial, package); },
        [this, package, name = device->name] { status_.show(tr("Launched %1 on %2").arg(package, name)); });
}

void DevicePage::save_proxy() {
    const auto device = chosen_device(false);
    if (!device) return;
    QString proxy;
    try {
        proxy = settings_.set_proxy(device->name, proxy_field_->text());
    } catch (const VeltraneError& error) {
        QMessageBox::warning(this, tr("Veltrane"), error.message());
        return;
    }
    const bool running = device->state == DeviceState::Running || device->state == DeviceState::Booting;
    proxy_field_->setText(proxy);
    saver_.save([this, running] {
        show_proxies();
        status_.show(running ? tr("Proxy saved. Restart this emulator to apply it.") : tr("Proxy saved."));
    });
}
