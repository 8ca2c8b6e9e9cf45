/*
 * Holds what the device commands share: reading the selection, asking for confirmation, and
 * running one action over several devices. A bulk run filters the selection by a rule, works
 * through the rest in a job, and passes news of each device back to the monitor while it runs. Its
 * result callback then shows the summary and failures, and after failed stops may lead on to a
 * forced stop, which is a second job. Jobs work on copied device records, so later changes in the
 * table do not reach them.
 */
#include "commands/command_context.h"

#include "base/checked_sdk.h"
#include "base/job_runner.h"
#include "base/status_line.h"
#include "bulk.h"
#include "devices/device_monitor.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "veltrane_error.h"

#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::DeviceResult;
using veltrane::VeltraneError;

namespace {

// Stops that overlap: each waits on its own console.
constexpr int kStopsAtOnce = 8;

// What a bulk job hands to its result callback. The forcible names are worked out inside the job,
// so the callback can offer the button without asking the SDK.
struct BulkDone {
    QList<DeviceResult> results;
    QStringList forcible;  // failed stops that a force stop may end
};

}  // namespace

QStringList names_of(const QList<Device>& devices) {
    QStringList names;
    for (const Device& device : devices) names << device.name;
    return names;
}

// A rule returns a reason to leave a device alone, or nothing to act on it. A null rule lets every
// device through, and without a skipped list the reasons are dropped.
QList<Device> fitting(const QList<Device>& devices, device_fits::Rule rule, QList<veltrane::Skipped>* skipped) {
    QList<Device> acted_on;
    for (const Device& device : devices)
        if (const auto reason = rule ? rule(device) : std::nullopt) {
            if (skipped) skipped->append({device.name, *reason});
        } else {
            acted_on << device;
        }
    return acted_on;
}

const QString& CommandContext::sdk_root() const { return monitor.sdk_root(); }

const std::shared_ptr<veltrane::SdkCaches>& CommandContext::sdk_caches() const { return monitor.sdk_caches(); }

void CommandContext::ask_for_selection() { QMessageBox::information(&page, tr("Veltrane"), tr("Select an AVD first.")); }

std::optional<Device> CommandContext::chosen_device(bool running) {
    const auto device = monitor.model().device(table.selected_name());
    if (!device) {
        ask_for_selection();
        return std::nullopt;
    }
    // Being listed as running is not enough for commands that talk to the device: they need the
    // serial, so an empty one is refused here.
    if (running && device->serial.isEmpty()) {
        QMessageBox::information(&page, tr("Veltrane"), tr("Start the selected AVD first."));
        return std::nullopt;
    }
    return device;
}

QList<Device> CommandContext::chosen_devices() {
    const QList<Device> devices = table.selected_devices();
    if (devices.isEmpty()) ask_for_selection();
    return devices;
}

bool CommandContext::confirmed(const QString& title, const QString& question) {
    // No is the default button, and any answer other than Yes counts as a refusal, including
    // closing the box.
    return QMessageBox::question(&page, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void CommandContext::show_started(const QString& select_name, const QString& text) {
    table.select_after_refresh(select_name);
    status.show(text);
    monitor.refresh();
    refresh_later();
}

void CommandContext::show_opened(const QStringList& names, const QString& text) {
    table.show_rows(names);
    status.show(text);
    monitor.refresh();
    refresh_later();
}

// Waits 6 seconds. The monitor is the timer's context object, so the call is dropped if the
// monitor is destroyed first.
void CommandContext::refresh_later() { QTimer::singleShot(6000, &monitor, &DeviceMonitor::refresh); }

// Checks and filters on the calling side, then starts one job. Inside it, act wraps the given
// action for a single device and reports its start, end or failure to the monitor; for_each_device
// or its parallel form calls act by name and collects the results.
void CommandContext::run_on_devices(const QList<Device>& selected, const QString& doing, const QString& done_verb,
                                    DeviceAction action, Follow follow, device_fits::Rule rule, int at_once) {
    if (selected.isEmpty()) {
        ask_for_selection();
        return;
    }
    QList<veltrane::Skipped> skipped;
    const QList<Device> devices = fitting(selected, rule, &skipped);
    if (devices.isEmpty()) {
        // Nothing is left to do, so no job starts; the summary still tells why each selected
        // device was skipped.
        status.show(veltrane::bulk_summary(done_verb, {}, 0, skipped));
        return;
    }
    const bool accepted = jobs.command(
        tr("%1 %2 device(s)…").arg(doing).arg(devices.size()),
        [root = sdk_root(), caches = sdk_caches(), devices, doing, action, follow, at_once, report = jobs.status_reporter(),
         call = jobs.caller(), watched = QPointer<DeviceMonitor>(&monitor)](const StopRequest& stop) {
            const AndroidSdk sdk = checked_sdk(root, caches);
            // Each row follows its device as the job reaches it and is done with it.
            const auto notify_monitor = [&](std::function<void(DeviceMonitor&)> news) {
                if (follow == Follow::Nothing) return;
                // The monitor is not touched from the job itself: the news is handed to the
                // runner's caller. The pointer is tested when the news arrives, as the monitor may
                // be gone by then. Everything in this lambda is copied, because it can run after
                // the job's locals have ended.
                call([watched, news] {
                    if (watched) news(*watched);
                });
            };
            veltrane::BulkProgress progress;
            progress.before = [&](int number, int count, const QString& name) {
                report(tr("%1 %2 of %3…").arg(doing).arg(number).arg(count));
                if (follow == Follow::Stops) notify_monitor([name](DeviceMonitor& target) { target.stop_asked(name); });
            };
            progress.stop_requested = [stop] { return stop.requested(); };
            const auto act = [&](const QString& name) {
                // The bulk helpers pass names only, so the full record is looked up again. It is
                // found each time, since the names were taken from this same list.
                const auto device = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.name == name; });
                try {
                    action(sdk, *device);
                } catch (const VeltraneError& error) {
                    // Only a real failure to stop is shown as such with its reason. An interrupted
                    // stop, like a failed start, just ends the row's wait.
                    if (follow == Follow::Stops && !error.interrupted())
                        notify_monitor(
                            [name, reason = error.message()](DeviceMonitor& target) { target.stop_failed(name, reason); });
                    else notify_monitor([name](DeviceMonitor& target) { target.device_done(name, false); });
                    // Raised again after the row is told, so that the bulk helper learns of the
                    // failure and can record it.
                    throw;
                } catch (...) {
                    notify_monitor([name](DeviceMonitor& target) { target.device_done(name, false); });
                    throw;
                }
                notify_monitor([name](DeviceMonitor& target) { target.device_done(name, true); });
            };
            BulkDone done;
            // A console that does not answer holds its stop for its time limit: the others go on meanwhile.
            const int bound = at_once > 0 ? at_once : follow == Follow::Stops ? kStopsAtOnce : 1;
            done.results = bound > 1 ? veltrane::for_each_device_at_once(names_of(devices), act, progress, bound)
                                     : veltrane::for_each_device(names_of(devices), act, progress);
            // Asked after all stops have ended, and only for those that failed.
            if (follow == Follow::Stops)
                for (const DeviceResult& result : done.results)
                    if (!result.ok && sdk.forcible(result.name)) done.forcible << result.name;
            return done;
        },
        [this, done_verb, skipped, count = int(devices.size())](const BulkDone& done) {
            const QString summary = veltrane::bulk_summary(done_verb, done.results, count, skipped);
            show_summary(summary, done.results, count);
            const QStringList failures = veltrane::failure_lines(done.results);
            if (!failures.isEmpty()) {
                QMessageBox box(QMessageBox::Warning, tr("Veltrane"),
                                summary + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')), QMessageBox::Ok, &page);
                box.setObjectName(QStringLiteral("failures_box"));
                // Stays null when no failed stop can be forced, and the box then has only its OK
                // button.
                QAbstractButton* force = done.forcible.isEmpty() ? nullptr : offer_force_stop(box, done.forcible);
                box.exec();
                // Leaves without refreshing, as the forced stop refreshes when its own job ends.
                if (force && box.clickedButton() == force) return force_stop(done.forcible);
            }
            monitor.refresh();
            refresh_later();
        });
    // Rows are held only for a job that was accepted, and only for the devices acted on, not the
    // skipped ones.
    if (accepted) table.hold_rows(names_of(devices));
}

void CommandContext::show_summary(const QString& summary, const QList<DeviceResult>& results, int requested) {
    // Only successes are counted, so devices never reached because of a cancel weigh like
    // failures: 11 done of 12 requested gives a warning. Skipped devices are not part of the
    // requested number.
    const auto done = std::count_if(results.begin(), results.end(), [](const DeviceResult& result) { return result.ok; });
    if (done < requested) status.show_warning(summary);
    else status.show(summary);
}

QAbstractButton* CommandContext::offer_force_stop(QMessageBox& box, const QStringList& names) {
    QPushButton* force = box.addButton(tr("Force stop"), QMessageBox::DestructiveRole);
    force->setObjectName(QStringLiteral("force_stop_button"));
    force->setToolTip(
        tr("End the emulator of %1 at once, as its console does not stop it.").arg(names.join(QStringLiteral(", "))));
    return force;
}

void CommandContext::force_stop(const QStringList& names) {
    // The rows show the stop before the job begins; the result callback releases them with
    // device_done for each result.
    for (const QString& name : names) monitor.stop_asked(name);
    jobs.command(
        tr("Forcing %1 device(s) to stop…").arg(names.size()),
        [root = sdk_root(), caches = sdk_caches(), names] {
            const AndroidSdk sdk = checked_sdk(root, caches);
            // No progress object is passed, so this run neither counts up in the status line nor
            // stops between devices.
            return veltrane::for_each_device(names, [&](const QString& name) { sdk.force_stop(name); });
        },
        [this, count = int(names.size())](const QList<DeviceResult>& results) {
            const QString summary = veltrane::bulk_summary(tr("Forced to stop"), results, count);
            show_summary(summary, results, count);
            const QStringList failures = veltrane::failure_lines(results);
            if (!failures.isEmpty())
                QMessageBox::warning(&page, tr("Veltrane"), summary + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')));
            for (const DeviceResult& result : results) monitor.device_done(result.name, result.ok);
            monitor.refresh();
        });
}

// Adapts an action that wants a serial to one that takes a device. The serial is the one recorded
// when the command was given, and a device without one raises, which makes it a failure of that
// device alone in a bulk run.
CommandContext::DeviceAction CommandContext::when_running(std::function<void(const AndroidSdk&, const QString&)> action) {
    return [action = std::move(action)](const AndroidSdk& sdk, const Device& device) {
        if (device.serial.isEmpty()) throw VeltraneError(tr("%1 is not running.").arg(device.name));
        action(sdk, device.serial);
    };
}
