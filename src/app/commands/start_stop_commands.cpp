#include "commands/start_stop_commands.h"

#include "android_sdk.h"
#include "base/checked_sdk.h"
#include "base/job_runner.h"
#include "base/settings_saver.h"
#include "base/status_line.h"
#include "commands/avd_commands.h"
#include "commands/command_context.h"
#include "devices/device_monitor.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "dialogs/create_dialog.h"
#include "image_names.h"
#include "new_devices.h"
#include "opening_summary.h"
#include "settings.h"
#include "start_pacer.h"

#include "veltrane_error.h"
#include "worker_pool.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <future>
#include <memory>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::DeviceState;

namespace {

struct Launched {
    QString name;
    int port = 0;
};

// How a stop of one device ended: done, failed (and whether a force stop
// may end it), or no longer waited for.
struct SingleStop {
    QString error;
    bool forcible = false;
    bool abandoned = false;
};

// An opening and the table after it, or why the table could not be read.
struct OpenedNow {
    AndroidSdk::Opened opened;
    std::optional<QList<Device>> devices;
    qint64 asked = 0;
    QString refresh_error;
};

// A Google Play emulator that an opening counts among those open: launched,
// booting or running; one stopping or not answering is on its way out.
bool counts_as_open(const Device& device) {
    return device.play.value_or(false) && (device.state == DeviceState::Running || device.state == DeviceState::Booting ||
                                           device.state == DeviceState::Starting);
}

}  // namespace

void StartStopCommands::keep_open_count(qint64 count) {
    if (ctx_.settings.open_count() == count) return;
    ctx_.settings.set_open_count(count);
    ctx_.saver.save();
}

void StartStopCommands::wipe_data() {
    if (ctx_.confirmed(
            tr("Wipe data"),
            tr("Wipe the apps and data of %1 and start it afresh?").arg(ctx_.table.selected_names().join(QStringLiteral(", ")))))
        start_selected(veltrane::tool_calls::Boot::WipeData);
}

namespace {

// The target typed into "Open this many": a positive whole number, else nothing.
std::optional<qint64> typed_target(const QLineEdit& field) {
    bool whole = false;
    const qlonglong target = field.text().toLongLong(&whole);
    return whole && target >= 1 ? std::optional<qint64>(target) : std::nullopt;
}

// What the opening asks of the driver: each device with its proxy and start
// options, the memory margin unless the check is skipped, and each start
// accepted told to the device's row.
AndroidSdk::OpenRequest opening_request(CommandContext& ctx, const CreateDialog& dialog, qint64 target, int parallel,
                                        bool ignore_memory) {
    AndroidSdk::OpenRequest request;
    request.parallel = parallel;
    request.target = target;
    request.image = dialog.image();
    request.profile = dialog.profile();
    request.proxies = ctx.settings.proxies();
    request.start_options = ctx.monitor.start_options();
    if (!ignore_memory) request.memory_margin_mb = ctx.settings.memory_margin_mb();
    request.started = [call = ctx.jobs.caller(), watched = QPointer<DeviceMonitor>(&ctx.monitor)](const QString& name) {
        call([watched, name] {
            if (watched) watched->device_done(name, true);
        });
    };
    return request;
}

// The job's work: the opening, then the table as it stands at its end.
OpenedNow open_and_look(const AndroidSdk& sdk, const AndroidSdk::OpenRequest& request,
                        const std::function<void(const QString&)>& progress, const StopRequest& stop) {
    // Cancel ends an opening after the start under way, as its words say
    // ("Stopping after the current step…"), and the table's look at its end
    // still shows what the opening left: neither is interrupted.
    const veltrane::Interruptor::Scope uninterrupted(nullptr);
    OpenedNow result;
    result.opened = sdk.open_count(request, progress, [stop] { return stop.requested(); });
    // What the started ones are doing by the end of the job; the opening's
    // summary does not depend on it.
    result.asked = steady_ms();
    try {
        result.devices = sdk.devices();
    } catch (const std::exception& error) {
        result.refresh_error = QString::fromUtf8(error.what());
    }
    return result;
}

// "Opened 3 of 3 (2 running, 1 still booting).", after why it stopped and
// before what it skipped.
QString opening_text(const OpenedNow& result, const veltrane::OpeningSummary& summary) {
    const auto& opened = result.opened;
    QString text;
    if (result.devices) {
        int running = 0;
        for (const Device& device : *result.devices)
            if (opened.started.contains(device.name) && device.running()) ++running;
        text = summary.opened(
            StartStopCommands::tr("%1 running, %2 still booting").arg(running).arg(opened.started.size() - running));
    } else {
        text = summary.opened();
    }
    if (opened.stopped && opened.stop_reason.isEmpty())
        text = StartStopCommands::tr("Stopped as asked.") + QLatin1Char(' ') + text;
    if (!opened.stop_reason.isEmpty()) text = opened.stop_reason + QLatin1Char(' ') + text;
    for (const QString& skip : summary.skipped()) text += QLatin1Char(' ') + skip;
    return text;
}

// The table after the opening, and its summary: in the status line, and in a
// box when it stopped early or a start failed.
void show_opening(CommandContext& ctx, const OpenedNow& result) {
    const auto& opened = result.opened;
    const veltrane::OpeningSummary summary(opened);
    if (result.devices) ctx.monitor.show_devices(*result.devices, result.asked);
    else ctx.status.show_refresh_error(result.refresh_error);
    if (const auto already = summary.nothing_to_open()) {
        ctx.status.show(*already);
        return;
    }
    const QString text = opening_text(result, summary);
    const QStringList failures = summary.failures();
    if (!opened.started.isEmpty()) ctx.show_opened(opened.started, text);
    if (!opened.stop_reason.isEmpty() || !failures.isEmpty()) {
        ctx.status.show_error(text);
        QMessageBox box(QMessageBox::Warning, StartStopCommands::tr("Veltrane"),
                        failures.isEmpty() ? text : text + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')),
                        QMessageBox::Ok, &ctx.page);
        box.setObjectName(QStringLiteral("failures_box"));
        box.exec();
    } else if (opened.started.isEmpty()) {
        ctx.status.show(text);
    }
}

}  // namespace

void StartStopCommands::open_many() {
    const auto target = typed_target(open_count_field_);
    if (!target) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), tr("Enter a positive whole number of emulators to open."));
        return;
    }
    // Saved even when the job is refused: the target is what the user typed.
    keep_open_count(*target);
    // Refused before asking: a question whose answer is then refused helps nobody.
    if (ctx_.jobs.command_pending()) {
        ctx_.status.show(JobRunner::tr(kBusyText));
        return;
    }
    const int parallel = ctx_.settings.start_parallel();
    const auto ignore_memory = confirm_open(*target);
    if (!ignore_memory) return;
    ctx_.jobs.command(
        tr("Opening up to %1 Google Play emulator(s)…").arg(*target),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(),
         request = opening_request(ctx_, dialog_, *target, parallel, *ignore_memory), progress = ctx_.jobs.status_reporter()](
            const StopRequest& stop) { return open_and_look(checked_sdk(root, caches), request, progress, stop); },
        [this](const OpenedNow& result) { show_opening(ctx_, result); });
}

std::optional<bool> StartStopCommands::confirm_open(qint64 target) {
    qint64 open = 0;
    for (const Device& device : ctx_.monitor.model().devices())
        if (counts_as_open(device)) ++open;
    if (open >= target) return false;  // the job says there is nothing to do
    QMessageBox box(QMessageBox::Question, tr("Open emulators"),
                    tr("Open up to %1 more Google Play emulator(s), to have %2 open?").arg(target - open).arg(target),
                    QMessageBox::Ok | QMessageBox::Cancel, &ctx_.page);
    box.setObjectName(QStringLiteral("open_box"));
    box.button(QMessageBox::Ok)->setText(tr("Open"));
    auto* ignore = new QCheckBox(tr("Start even when free memory runs short (each needs its RAM plus %1 GB to spare)")
                                     .arg(QString::number(double(ctx_.settings.memory_margin_mb()) / 1024, 'f', 1)));
    ignore->setObjectName(QStringLiteral("ignore_memory_check"));
    box.setCheckBox(ignore);
    if (box.exec() != QMessageBox::Ok) return std::nullopt;
    return ignore->isChecked();
}

void StartStopCommands::start_device() {
    if (ctx_.table.selected_names().size() > 1) return start_selected(veltrane::tool_calls::Boot::Normal);
    const auto device = ctx_.chosen_device(false);
    if (!device) return;
    if (device->is_up()) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), tr("AVD is already running: ") + device->name);
        return;
    }
    std::optional<veltrane::AvdInfo> info;
    try {
        info = checked_sdk(ctx_.sdk_root(), ctx_.sdk_caches()).avd_info(device->name);
    } catch (const std::exception& error) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), QString::fromUtf8(error.what()));
        return;
    }
    if (info && !info->image_present) return offer_missing_image(*info);
    const QString name = device->name;
    const bool accepted = ctx_.jobs.command(
        tr("Starting %1…").arg(name),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), name, proxy = ctx_.settings.proxy(name),
         options = ctx_.settings.start_options(name)] { return checked_sdk(root, caches).start(name, proxy, options); },
        [this, name](int port) {
            ctx_.status.show(tr("Launched %1 on emulator-%2. Waiting for Android to boot…").arg(name).arg(port));
            ctx_.monitor.device_done(name, true);
            ctx_.refresh_later();
        });
    if (accepted) ctx_.table.hold_rows({name});
}

// Either way the box offers to install the image the device needs, when its id is known.
void StartStopCommands::offer_missing_image(const veltrane::AvdInfo& info) {
    const bool can_create = !dialog_.image().isEmpty() && !dialog_.profile().isEmpty();
    QMessageBox box(&ctx_.page);
    if (!can_create) {
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(tr("Missing Android image"));
        box.setText(tr("This older device needs an Android image that is not installed. Install a Google Play image first."));
        box.setStandardButtons(QMessageBox::Ok);
    } else {
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(tr("Create a working device?"));
        box.setText(info.play_enabled
                        ? tr("This older device needs an Android image that is not installed. Create and start a new Google "
                             "Play device instead?")
                        : tr("This older device needs an Android image that is not installed. It also has no Google Play "
                             "Store. Create and start a new Google Play device instead?"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    }
    QPushButton* install = nullptr;
    if (!info.image.isEmpty()) {
        install = box.addButton(tr("Install image"), QMessageBox::ActionRole);
        install->setObjectName(QStringLiteral("install_image_button"));
        install->setToolTip(tr("Install %1 with sdkmanager, so that %2 starts as it is.")
                                .arg(veltrane::image_display_name(info.image), info.name));
    }
    const int answer = box.exec();
    if (install && box.clickedButton() == install) AvdCommands::install_image(ctx_, info.image);
    else if (can_create && answer == QMessageBox::Yes) create_and_start_play_device();
}

void StartStopCommands::create_and_start_play_device() {
    ctx_.jobs.command(
        tr("Creating a Google Play device…"),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), image = dialog_.image(), profile = dialog_.profile(),
         progress = ctx_.jobs.status_reporter()] {
            const AndroidSdk sdk = checked_sdk(root, caches);
            const QStringList existing = sdk.avds();
            const QString name = veltrane::next_free_name(QStringLiteral("Veltrane"),
                                                          [&](const QString& taken) { return existing.contains(taken); });
            sdk.create({name}, image, profile, progress);
            return Launched{name, sdk.start(name)};
        },
        [this](const Launched& launched) {
            ctx_.show_started(
                launched.name,
                tr("Created and launched %1 on emulator-%2. Waiting for Android to boot…").arg(launched.name).arg(launched.port));
        });
}

void StartStopCommands::stop_device() {
    if (ctx_.table.selected_names().size() > 1)
        return ctx_.run_on_devices(
            ctx_.table.selected_devices(), tr("Stopping"), tr("Stopped"),
            CommandContext::when_running([](const AndroidSdk& sdk, const QString& serial) { sdk.stop(serial); }),
            CommandContext::Follow::Stops, device_fits::stoppable);
    const auto device = ctx_.chosen_device(false);
    if (!device) return;
    const QString name = device->name;
    if (device->serial.isEmpty()) {
        QMessageBox::information(&ctx_.page, tr("Veltrane"), tr("%1 is not running.").arg(name));
        return;
    }
    const bool accepted = ctx_.jobs.command(
        tr("Stopping %1…").arg(name),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), serial = device->serial, name](const StopRequest& stop) {
            // On a worker of its own: a console that does not answer holds the
            // stop for its time limit, and Cancel does not wait for that.
            auto outcome = std::make_shared<std::promise<QString>>();
            std::future<QString> told = outcome->get_future();
            veltrane::run_on_worker([root, caches, serial, name, outcome] {
                try {
                    checked_sdk(root, caches).stop(serial, name);
                    outcome->set_value({});
                } catch (const veltrane::VeltraneError& error) {
                    outcome->set_value(error.message());
                } catch (const std::exception& error) {
                    outcome->set_value(QString::fromUtf8(error.what()));
                }
            });
            SingleStop result;
            while (told.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                if (stop.requested()) {
                    result.abandoned = true;
                    return result;
                }
            result.error = told.get();
            if (!result.error.isEmpty()) result.forcible = checked_sdk(root, caches).forcible(name);
            return result;
        },
        [this, name](const SingleStop& result) {
            if (result.abandoned) {
                ctx_.monitor.device_done(name, false);
                ctx_.status.show(tr("Stopped waiting for %1; its emulator may still stop.").arg(name));
                return;
            }
            if (result.error.isEmpty()) return ctx_.monitor.device_done(name, true);
            ctx_.monitor.stop_failed(name, result.error);
            ctx_.status.show_error(result.error);
            QMessageBox box(QMessageBox::Critical, tr("Veltrane"), result.error, QMessageBox::Ok, &ctx_.page);
            QAbstractButton* force = result.forcible ? CommandContext::offer_force_stop(box, {name}) : nullptr;
            box.exec();
            if (force && box.clickedButton() == force) ctx_.force_stop({name});
        });
    if (!accepted) return;
    ctx_.monitor.stop_asked(name);
    ctx_.table.hold_rows({name});
}

void StartStopCommands::start_selected(veltrane::tool_calls::Boot boot) { start_devices(ctx_.table.selected_devices(), boot); }

void StartStopCommands::start_devices(const QList<Device>& devices, veltrane::tool_calls::Boot boot) {
    const QMap<QString, QString> proxies = ctx_.settings.proxies();
    const QMap<QString, veltrane::StartOptions> options = ctx_.monitor.start_options();
    // Each start waits for memory, and a run of failures ends the job.
    auto pacer = std::make_shared<veltrane::StartPacer>(0, devices.size(), ctx_.settings.memory_margin_mb());
    ctx_.run_on_devices(
        devices, tr("Starting"), tr("Started"),
        [proxies, options, boot, pacer](const AndroidSdk& sdk, const Device& device) {
            pacer->start(sdk, device.name,
                         [&] { sdk.start(device.name, proxies.value(device.name), options.value(device.name), boot); });
        },
        CommandContext::Follow::Starts, device_fits::startable);
}

void StartStopCommands::stop_all() {
    QList<Device> running;
    for (const Device& device : ctx_.monitor.model().devices())
        if (!device.serial.isEmpty()) running << device;
    if (running.isEmpty()) {
        QMessageBox::information(&ctx_.page, tr("Veltrane"), tr("No emulator of this SDK is running."));
        return;
    }
    if (!ctx_.confirmed(tr("Stop all"), tr("Stop all %1 running emulators?").arg(running.size()))) return;
    ctx_.run_on_devices(
        running, tr("Stopping"), tr("Stopped"), [](const AndroidSdk& sdk, const Device& device) { sdk.stop(device.serial); },
        CommandContext::Follow::Stops, device_fits::stoppable);
}

void StartStopCommands::dismiss_crashes() {
    QStringList names;
    for (const QString& name : ctx_.table.selected_names())
        if (const auto device = ctx_.monitor.model().device(name); device && device->state == DeviceState::Crashed) names << name;
    if (names.isEmpty()) {
        QMessageBox::information(&ctx_.page, tr("Veltrane"), tr("Select a crashed device first."));
        return;
    }
    dismiss_crashes(names);
}

void StartStopCommands::dismiss_crashes(const QStringList& names) {
    ctx_.jobs.command(
        tr("Dismissing…"),
        [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), names] {
            const AndroidSdk sdk = checked_sdk(root, caches);
            for (const QString& name : names) sdk.dismiss_crash(name);
        },
        [this] { ctx_.monitor.refresh(); });
}
