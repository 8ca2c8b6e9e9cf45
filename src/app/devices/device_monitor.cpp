/*
 * Keeps the device table in step with the SDK through two kinds of look: refresh() reads all
 * devices, refresh_rows() just the rows that adb's news, a finished job or a pending stop
 * concerns. Each look carries the time it was asked, so a late answer cannot undo a newer one, and
 * its rows pass through held(), which lays pending and failed stops over what was read. Once the
 * model is updated, newly booted devices get their location and crashes are announced or
 * restarted. set_sdk() has to come first, as both looks return at once without a root.
 */
#include "devices/device_monitor.h"

#include "android_sdk.h"
#include "base/checked_sdk.h"
#include "base/job_runner.h"
#include "crash_restarts.h"
#include "device_tracker.h"
#include "duplicates.h"
#include "devices/device_table_model.h"
#include "settings.h"
#include "veltrane_error.h"

#include <QTimer>

#include <chrono>

using veltrane::Device;
using veltrane::DeviceState;

// Steady rather than wall-clock time, so that setting the system clock cannot make a later look
// appear older than an earlier one.
qint64 steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

DeviceMonitor::DeviceMonitor(JobRunner& jobs, const veltrane::Settings& settings, std::shared_ptr<veltrane::SdkCaches> caches,
                             QObject* parent)
    : QObject(parent),
      jobs_(jobs),
      settings_(settings),
      sdk_caches_(caches ? std::move(caches) : std::make_shared<veltrane::SdkCaches>()),
      model_(new DeviceTableModel(this)),
      changed_timer_(new QTimer(this)) {
    // Starting a single-shot timer that is already running begins its 200 ms again, so several
    // requests close together end in one call of refresh_rows().
    changed_timer_->setSingleShot(true);
    changed_timer_->setInterval(200);
    connect(changed_timer_, &QTimer::timeout, this, &DeviceMonitor::refresh_rows);
}

void DeviceMonitor::set_sdk(const QString& root) {
    sdk_root_ = root;
    // The old tracker goes first, so that none of its lists arrives after the reset. An unset
    // listed_ makes the next list compare with the table, and an unset running_ makes the next
    // rows a fresh baseline for locate_booted().
    delete tracker_;
    listed_.reset();
    running_.reset();
    changed_serials_.clear();
    tracker_ = new veltrane::DeviceTracker(veltrane::sdk_paths::adb(root), this);
    connect(tracker_, &veltrane::DeviceTracker::listed, this, &DeviceMonitor::follow_list);
    tracker_->start();
}

void DeviceMonitor::follow_list(const QList<veltrane::ListedEmulator>& emulators) {
    QMap<QString, bool> listed;
    for (const auto& emulator : emulators) listed.insert(emulator.serial, emulator.online);
    // The first list is held against the table; a booting row may well be
    // online already, and is refreshed to find out.
    if (!listed_) {
        listed_.emplace();
        for (const Device& device : model_->devices())
            if (!device.serial.isEmpty()) listed_->insert(device.serial, device.running());
    }
    // The default is the opposite of the new value, so a serial not listed before always differs.
    // One that appears online compares false with true and is marked; one that was online and
    // still is compares equal and is left alone.
    for (auto it = listed.cbegin(); it != listed.cend(); ++it)
        if (listed_->value(it.key(), !it.value()) != it.value()) changed_serials_.insert(it.key());
    // The loop above sees only serials in the new list; this one catches those that have left it.
    for (auto it = listed_->cbegin(); it != listed_->cend(); ++it)
        if (!listed.contains(it.key())) changed_serials_.insert(it.key());
    listed_ = listed;
    // A serial that went, came or changed state may be another emulator's
    // now: its name and protocol are asked again; the others' are kept.
    for (const QString& serial : std::as_const(changed_serials_)) sdk_caches_->forget_serial(serial);
    refresh_rows();
}

namespace {

// The rows asked again, or why they could not be.
struct RowsLook {
    QList<Device> devices;
    QString error;
};

}  // namespace

void DeviceMonitor::refresh_rows() {
    if (sdk_root_.isEmpty()) return;
    // Serials are passed beside the names because a newly listed emulator may have no row yet from
    // which to take a name.
    const QStringList serials(changed_serials_.begin(), changed_serials_.end());
    QSet<QString> wanted = rows_due_;
    for (const Device& device : model_->devices())
        if (device.state == DeviceState::Stopping || (!device.serial.isEmpty() && changed_serials_.contains(device.serial)))
            wanted.insert(device.name);
    // This is where the polling ends: nothing is due, no serial has changed and no row is
    // Stopping.
    if (wanted.isEmpty() && serials.isEmpty()) return;
    const QStringList names(wanted.begin(), wanted.end());
    const qint64 asked = steady_ms();
    // In the background: what the user's last command said stays in the
    // status line.
    const bool started = jobs_.rows(
        [root = sdk_root_, caches = sdk_caches_, serials, names] {
            // The job works on copies and does not touch the monitor. An exception becomes text in
            // the result, so the callback below still runs and can put the request back.
            RowsLook fetched;
            try {
                fetched.devices = checked_sdk(root, caches).changed_devices(serials, names);
            } catch (const std::exception& error) {
                fetched.error = QString::fromUtf8(error.what());
            }
            return fetched;
        },
        [this, asked, names, serials](const RowsLook& fetched) {
            if (fetched.error.isEmpty()) {
                show_rows(fetched.devices, asked);
            } else {
                // Asked again soon; the refresh's place says why meanwhile.
                emit look_failed(fetched.error);
                for (const QString& name : names) rows_due_.insert(name);
                for (const QString& serial : serials) changed_serials_.insert(serial);
            }
            // A row that still reads Stopping keeps the timer going, one look after another, until
            // held() sees its device down. News that came in while this look ran is picked up the
            // same way.
            if (!rows_due_.isEmpty() || !changed_serials_.isEmpty() ||
                std::any_of(model_->devices().begin(), model_->devices().end(),
                            [](const Device& device) { return device.state == DeviceState::Stopping; }))
                changed_timer_->start();
        });
    // A look running now ends soon; the change is not lost meanwhile.
    if (started) {
        // Cleared only once the look has been accepted, since it carries its own copies; should it
        // fail, the callback inserts them again.
        changed_serials_.clear();
        rows_due_.clear();
    } else {
        changed_timer_->start();
    }
}

// Lays what the monitor knows over a freshly read row. A failed stop is tied to the serial it
// happened on: the row reads NotAnswering while the device is up on that serial, and the mark is
// dropped once it is down or up on another. A pending stop takes precedence and reads Stopping
// until the device is no longer up, which also ends the pending stop.
Device DeviceMonitor::held(Device device) {
    if (const auto failed = unanswered_.constFind(device.name); failed != unanswered_.constEnd()) {
        if (device.is_up() && device.serial == failed->first && !stopping_.contains(device.name)) {
            device.state = DeviceState::NotAnswering;
            device.problem = failed->second;
        } else if (!device.is_up() || device.serial != failed->first) {
            unanswered_.remove(device.name);
        }
    }
    if (!stopping_.contains(device.name)) return device;
    if (device.is_up()) device.state = DeviceState::Stopping;
    else stopping_.remove(device.name);
    return device;
}

void DeviceMonitor::show_rows(const QList<Device>& devices, qint64 asked) {
    QList<Device> newer;
    for (const Device& device : devices) {
        // An answer asked at 1000 is dropped for a row already shown by a look asked at 1200. A
        // name not seen before has the value 0 and passes.
        if (row_asked_.value(device.name) > asked) continue;
        row_asked_.insert(device.name, asked);
        newer << held(device);
    }
    model_->update_devices(newer);
    emit rows_shown();
    locate_booted();
    notice_crashes();
}

void DeviceMonitor::stop_asked(const QString& name) {
    const auto device = model_->device(name);
    if (!device) return;
    // A new attempt replaces the old failure. The name must be in stopping_ before show_rows(),
    // because held() reads it there to turn the row to Stopping; the current time makes answers to
    // earlier looks lose against it.
    unanswered_.remove(name);
    stopping_.insert(name);
    show_rows({*device}, steady_ms());
}

void DeviceMonitor::stop_failed(const QString& name, const QString& reason) {
    // The mark needs a serial, as held() matches on it. It is stored before device_done(), which
    // ends the pending stop and asks for the look that will show NotAnswering.
    if (const auto device = model_->device(name); device && !device->serial.isEmpty())
        unanswered_.insert(name, {device->serial, reason});
    device_done(name, false);
}

void DeviceMonitor::device_done(const QString& name, bool ok) {
    // After a successful stop the name stays in stopping_, so the row goes on reading Stopping
    // until a look finds the device down.
    if (!ok) stopping_.remove(name);
    rows_due_.insert(name);
    refresh_rows();
}

void DeviceMonitor::refresh() {
    if (sdk_root_.isEmpty()) return;
    // The time is taken when the refresh is asked, not when it answers, so a row look asked while
    // it runs counts as the newer one.
    jobs_.refresh(
        tr("Refreshing devices…"), [root = sdk_root_, caches = sdk_caches_] { return checked_sdk(root, caches).devices(); },
        [this, asked = steady_ms()](const QList<Device>& devices) { show_devices(devices, asked); });
}

void DeviceMonitor::show_devices(const QList<Device>& devices, qint64 asked) {
    emit showing_all();
    QList<Device> shown;
    for (const Device& device : devices) {
        // If a refresh asked at 1000 says Running but a look asked at 1200 has shown Stopping, the
        // row stays Stopping.
        const auto current = model_->device(device.name);
        // A row a later look has shown keeps its state; the same state gains
        // this refresh's measures.
        if (current && row_asked_.value(device.name) > asked &&
            (current->state != device.state || current->serial != device.serial)) {
            shown << *current;
        } else {
            row_asked_.insert(device.name, asked);
            shown << held(device);
        }
    }
    model_->set_devices(shown);
    emit shown_all(devices.size());
    locate_booted();
    notice_crashes();
}

QMap<QString, veltrane::StartOptions> DeviceMonitor::start_options() const {
    QMap<QString, veltrane::StartOptions> options;
    for (const QString& name : model_->names()) options.insert(name, settings_.start_options(name));
    return options;
}

// Every condition the user must act on stays in view while it holds, the
// newest first, whatever the message beside it says.
void DeviceMonitor::show_notices() {
    // The key identifies a condition from one call to the next: a device's name for its crash,
    // empty for shared addresses, and a prefixed text for a settings problem, which keeps it apart
    // from device names.
    QList<std::pair<QString, DeviceNotice>> current;  // key, notice
    for (const Device& device : model_->devices())
        if (device.state == DeviceState::Crashed)
            current.append({device.name, {veltrane::crash_sentence(device), device.name, device.crashed_ms}});
    if (model_->has_duplicates()) current.append({QString(), {shared_addresses_sentence(model_->devices()), {}, 0}});
    for (const QString& problem : settings_.problems())
        current.append({QStringLiteral("settings: ") + problem, {problem, {}, 0}});
    const auto has_key = [](const auto& list, const QString& key) {
        return std::any_of(list.begin(), list.end(), [&](const auto& notice) { return notice.first == key; });
    };
    // New keys come first, then the known ones in their former order but with their current text.
    // If A and B were shown and B and C hold now, the result is C, B.
    QList<std::pair<QString, DeviceNotice>> ordered;
    for (const auto& notice : current)
        if (!has_key(notices_, notice.first)) ordered << notice;
    for (const auto& notice : notices_)
        for (const auto& now : current)
            if (now.first == notice.first) ordered << now;
    notices_ = ordered;
    QList<DeviceNotice> shown;
    for (const auto& notice : notices_) shown << notice.second;
    emit notices_changed(shown);
}

QString DeviceMonitor::shared_addresses_sentence(const QList<Device>& devices) {
    QString text = tr("Duplicate IP or MAC observed. Check emulator version and network configuration.");
    const veltrane::SharedAddresses shared = veltrane::shared_addresses(devices);
    for (auto it = shared.ips.cbegin(); it != shared.ips.cend(); ++it)
        text += QLatin1Char(' ') + tr("%1 share the IP %2.").arg(it.value().join(QStringLiteral(", ")), it.key());
    for (auto it = shared.macs.cbegin(); it != shared.macs.cend(); ++it)
        text += QLatin1Char(' ') + tr("%1 share the MAC %2.").arg(it.value().join(QStringLiteral(", ")), it.key());
    return text;
}

void DeviceMonitor::notice_crashes() {
    const QStringList restarts = veltrane::crashed_to_restart(model_->devices(), start_options(), settings_.restart_crashed());
    // The timer is given this object as context, so the restart is dropped if the monitor is
    // destroyed before it fires.
    show_notices();
    // After this refresh has ended, so that the restart is a job of its own.
    if (!restarts.isEmpty()) QTimer::singleShot(0, this, [this, restarts] { restart_crashed(restarts); });
}

// The devices Running when the window first looks were located by whoever
// started them; only a boot seen here is followed.
void DeviceMonitor::locate_booted() {
    // Compares the running devices with those of the previous call. While running_ is unset the
    // loop just records names; later, a name missing from it has booted since and gets its saved
    // location, if it has one.
    QSet<QString> running;
    for (const Device& device : model_->devices()) {
        if (!device.running()) continue;
        running.insert(device.name);
        if (!running_ || running_->contains(device.name)) continue;
        const veltrane::Place place = settings_.place(device.name);
        if (!place.location) continue;
        // The job hands back its error as text, with an empty string for success, so that the
        // signal is emitted from the callback and not from the job.
        jobs_.background(
            [root = sdk_root_, caches = sdk_caches_, device, place] {
                try {
                    checked_sdk(root, caches)
                        .apply_place(device.serial, device.name, place, veltrane::AndroidSdk::PlacePart::Location);
                } catch (const veltrane::VeltraneError& error) {
                    return error.message();
                }
                return QString();
            },
            [this](const QString& error) {
                if (!error.isEmpty()) emit place_failed(error);
            });
    }
    // Replaced as a whole, so a device that stops drops out and is located again at its next boot.
    running_ = running;
}

void DeviceMonitor::restart_crashed(const QStringList& names) {
    if (jobs_.busy()) return;  // the next refresh tries again
    // Proxies and start options are copied before the job begins, so it does not read the settings
    // while it runs.
    jobs_.command(
        tr("Restarting %1…").arg(names.join(QStringLiteral(", "))),
        [root = sdk_root_, caches = sdk_caches_, names, proxies = settings_.proxies(), options = start_options()] {
            const veltrane::AndroidSdk sdk = checked_sdk(root, caches);
            QStringList messages;
            for (const auto& done : veltrane::restart_crashed(sdk, names, proxies, options))
                if (!done.restart.message.isEmpty()) messages << done.restart.message;
            return messages;
        },
        [this](const QStringList& messages) {
            if (!messages.isEmpty()) emit restarted(messages.join(QLatin1Char(' ')));
            // The refresh shows the outcome and passes through notice_crashes() again, which
            // decides anew about devices that are still crashed.
            refresh();
        });
}
