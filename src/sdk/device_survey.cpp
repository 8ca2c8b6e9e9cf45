#include "device_survey.h"

#include "adb_listing.h"
#include "driver_settings.h"
#include "emulator_console.h"
#include "framed_shell.h"
#include "parallel.h"
#include "parsers.h"
#include "veltrane_error.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace veltrane {

namespace {

Device device_of(const QString& name, const QString& serial, DeviceState state) {
    Device device;
    device.name = name;
    device.serial = serial;
    device.state = state;
    return device;
}

Device running(const QString& name, const QString& serial, std::optional<QString> ip = {}, std::optional<QString> mac = {}) {
    Device device = device_of(name, serial, DeviceState::Running);
    device.ip = std::move(ip);
    device.mac = std::move(mac);
    return device;
}

// Standard output of a command that succeeded; raises ToolOutput's sentence otherwise.
QString output_of(AdbServer::Shell& shell) {
    const ToolOutput result = shell.result();
    if (result.exit_code != 0) throw result.failure();
    return result.output;
}

// A request's own time limit, or what is left of the refresh when that is
// less; raises VeltraneError once the refresh has run out of time.
int within(const QDeadlineTimer& deadline, int limit, const QString& serial) {
    if (deadline.isForever()) return limit;
    const qint64 left_ms = deadline.remainingTime();
    if (left_ms <= 0)
        throw VeltraneError(QCoreApplication::translate("AndroidSdk", "%1 could not be asked in time: the refresh took %2 seconds.")
                                .arg(serial)
                                .arg(refresh_requests::kRefreshLimit));
    return int(std::min<qint64>(limit, (left_ms + 999) / 1000));
}

}  // namespace

QString DeviceSurvey::guest(const QString& serial, const refresh_requests::GuestCommand& query, const QDeadlineTimer& deadline) const {
    auto shell = server_.start_shell(serial, query.command, within(deadline, query.time_limit, serial));
    return output_of(shell);
}

QString DeviceSurvey::guest_avd_name(const QString& serial, const QDeadlineTimer& deadline) const {
    for (const auto& query : {refresh_requests::avd_name_property(), refresh_requests::older_avd_name_property()}) {
        try {
            const QString property = guest(serial, query, deadline).trimmed();
            if (!property.isEmpty()) return property;
        } catch (const VeltraneError&) {
        }
    }
    return {};
}

QMap<QString, DeviceSurvey::RunningEmulator> DeviceSurvey::running_emulators() const {
    return running_emulators(QDeadlineTimer(std::chrono::seconds(refresh_requests::kRefreshLimit)));
}

QStringList DeviceSurvey::unanswered() const {
    std::lock_guard lock(known_names_.mutex);
    return known_names_.unanswered;
}

// Only serials an emulator can have are asked about, and all of them under
// the refresh's one deadline: a server that lists thousands, or never
// answers, holds a refresh for seconds, not minutes.
QMap<QString, DeviceSurvey::RunningEmulator> DeviceSurvey::running_emulators(const QDeadlineTimer& deadline) const {
    tools_.check();
    const QList<ListedEmulator> listed =
        listed_emulators(server_.devices(within(deadline, refresh_requests::kDeviceListLimit, tr("adb's server"))));
    // A listed serial keeps running the same AVD while adb lists it, so this
    // handle asks each serial once; serials no longer listed are forgotten.
    std::lock_guard lock(known_names_.mutex);
    auto& known = known_names_.by_serial;
    const auto is_listed = [&](const QString& serial) {
        return std::any_of(listed.begin(), listed.end(), [&](const auto& entry) { return entry.serial == serial; });
    };
    for (auto it = known.begin(); it != known.end();) it = is_listed(it.key()) ? std::next(it) : known.erase(it);
    QStringList serials;
    for (const auto& entry : listed) serials << entry.serial;
    server_.keep_only(serials);
    QList<ListedEmulator> unknown;
    for (const auto& entry : listed)
        if (!known.contains(entry.serial)) unknown << entry;
    // An emulator this program started is known by its console port.
    const auto launched_on = [sdk = normalised_root(tools_.root)](int port) {
        const LaunchRecordMap records = LaunchRecords().read();
        for (auto it = records.begin(); it != records.end(); ++it) {
            if (it->sdk != sdk || it->port != port || it->phase == LaunchRecord::Phase::Crashed ||
                it->phase == LaunchRecord::Phase::Restarting)
                continue;
            const auto usage = platform::process_usage(it->pid);
            if (usage && same_process(*it, *usage)) return it.key();
        }
        return QString();
    };
    struct Named {
        QString name;
        QString problem;  // why the console did not name it
    };
    const QList<Named> names = parallel_map(unknown, driver_settings().tool_concurrency, [&](const auto& entry) {
        Named named;
        // Its guest's protocol is learned meanwhile, for the queries that
        // follow; a fault leaves it to them.
        std::optional<AdbServer::Learning> learning;
        try {
            if (entry.online)
                learning = server_.learn(entry.serial, within(deadline, refresh_requests::kDeviceListLimit, entry.serial));
        } catch (const VeltraneError&) {
        }
        const auto port = emulator_console::port_of(entry.serial);
        try {
            named.name = emulator_console::avd_name(*port, within(deadline, refresh_requests::kConsoleNameLimit, entry.serial));
        } catch (const VeltraneError& error) {
            named.problem = error.message();
        }
        // Read before the guest is asked, which would otherwise ask again.
        try {
            if (learning) learning->finish();
        } catch (const VeltraneError&) {
        }
        // Where current emulator versions answer with no name, or the
        // console does not answer at all, the guest knows it; an offline
        // guest cannot be asked.
        if (named.name.isEmpty() && entry.online) named.name = guest_avd_name(entry.serial, deadline);
        if (named.name.isEmpty() && !named.problem.isEmpty()) named.name = launched_on(*port);
        return named;
    });
    QMap<QString, RunningEmulator> running;
    QStringList unanswered;
    for (qsizetype i = 0; i < unknown.size(); ++i) {
        const auto& [name, problem] = names[i];
        if (name.isEmpty()) {
            if (!problem.isEmpty()) unanswered << problem;
        } else if (problem.isEmpty()) {
            known.insert(unknown[i].serial, name);
        } else {
            // Asked again at the next look: its console may answer then.
            running.insert(name, RunningEmulator{unknown[i].serial, unknown[i].online, problem});
        }
    }
    known_names_.unanswered = unanswered;
    for (const auto& [serial, online] : listed)
        if (known.contains(serial)) running.insert(known.value(serial), RunningEmulator{serial, online, {}});
    return running;
}

QMap<QString, QString> DeviceSurvey::connected() const {
    QMap<QString, QString> serials;
    const auto running = running_emulators();
    for (auto it = running.begin(); it != running.end(); ++it) serials.insert(it.key(), it->serial);
    return serials;
}

Device DeviceSurvey::inspect(const QString& name, const QString& serial) const {
    return inspect(name, serial, QDeadlineTimer(std::chrono::seconds(refresh_requests::kRefreshLimit)));
}

Device DeviceSurvey::inspect(const QString& name, const QString& serial, const QDeadlineTimer& deadline) const {
    try {
        // The boot state, the addresses and the Wi-Fi MAC in one request: a
        // booted guest costs the device's answer time once, and twice only
        // when its address is on another interface than wlan0.
        const QString wifi = QStringLiteral("wlan0");
        const QString marker = framed_shell::new_marker();
        const auto identity = refresh_requests::guest_identity(marker);
        auto shell = server_.start_shell(serial, identity.command, within(deadline, identity.time_limit, serial));
        const ToolOutput whole = shell.result();
        const auto parts = framed_shell::parts(whole.output, whole.errors, marker, 3);
        // Each part as the query's own request would have answered; without
        // shell protocol v2 no exit code travels, and a refusal reads as output.
        const auto part = [&](qsizetype index) {
            if (!parts[index]) throw VeltraneError(tr("%1 did not answer all of “%2”.").arg(serial, identity.command));
            const ToolOutput one{shell.has_exit_code() ? parts[index]->exit_code : 0, whole.file_name, parts[index]->output,
                                 parts[index]->errors, serial};
            if (one.exit_code != 0) throw one.failure();
            return one.output;
        };
        if (part(0).trimmed() != QLatin1String("1")) return device_of(name, serial, DeviceState::Booting);
        const auto addresses = private_addresses(part(1));
        if (!addresses || addresses->isEmpty()) return running(name, serial);
        const InterfaceAddress& found = addresses->first();
        if (found.interface_name == wifi) return running(name, serial, found.address, guest_mac(part(2)));
        const auto mac_query = refresh_requests::mac_address(found.interface_name);
        if (!mac_query) return running(name, serial, found.address);
        return running(name, serial, found.address, guest_mac(guest(serial, *mac_query, deadline)));
    } catch (const VeltraneError&) {
        return running(name, serial);
    }
}

QStringList DeviceSurvey::launched_names() const {
    const QString sdk = normalised_root(tools_.root);
    QStringList names;
    const LaunchRecordMap records = LaunchRecords().read();
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->sdk != sdk || it->phase == LaunchRecord::Phase::Crashed || it->phase == LaunchRecord::Phase::Restarting)
            continue;
        const auto usage = platform::process_usage(it->pid);
        if (usage && same_process(*it, *usage)) names << it.key();
    }
    return names;
}

namespace {

// What the AVD's own files say: its image's API level and the Play flag.
void describe(Device& device, const std::optional<AvdInfo>& info) {
    if (!info) return;
    device.api_level = api_level_of(info->image);
    device.play = info->play_enabled;
}

// The AVDs of this SDK whose records say a stop was asked, as the records are now.
QStringList stopping_now(const QString& root) {
    const QString sdk = normalised_root(root);
    QStringList names;
    const LaunchRecordMap records = LaunchRecords().read();
    for (auto it = records.begin(); it != records.end(); ++it)
        if (it->sdk == sdk && it->phase == LaunchRecord::Phase::Stopping) names << it.key();
    return names;
}

bool stop_asked(const QString& name, const LaunchWatch& watch) {
    const auto record = watch.records.constFind(name);
    return record != watch.records.constEnd() && record->phase == LaunchRecord::Phase::Stopping;
}

// An AVD adb does not list: stopping while the process asked to stop runs,
// starting when its recorded process runs or a restart has taken it on,
// crashed when its record says so.
Device offline_device(const QString& name, const std::optional<AvdInfo>& info, const LaunchWatch& watch) {
    Device device = device_of(name, {}, DeviceState::Stopped);
    const auto record = watch.records.constFind(name);
    const auto phase = [&](LaunchRecord::Phase wanted) { return record != watch.records.constEnd() && record->phase == wanted; };
    if (info && !info->image_present) {
        device.state = DeviceState::MissingImage;
    } else if (watch.live.contains(name) && stop_asked(name, watch)) {
        device.state = DeviceState::Stopping;
    } else if (watch.live.contains(name) || phase(LaunchRecord::Phase::Restarting)) {
        device.state = DeviceState::Starting;
    } else if (phase(LaunchRecord::Phase::Crashed)) {
        device.state = DeviceState::Crashed;
        device.crash_log = record->crash_log;
    }
    describe(device, info);
    return device;
}

}  // namespace

QList<Device> DeviceSurvey::devices() const { return devices_of({}); }

QList<Device> DeviceSurvey::changed_devices(const QStringList& serials, const QStringList& names) const {
    return devices_of([&](const QString& name, const QString& serial) {
        return names.contains(name) || (!serial.isEmpty() && serials.contains(serial));
    });
}

QList<Device> DeviceSurvey::devices_of(const Chosen& chosen) const {
    const QDeadlineTimer deadline(std::chrono::seconds(refresh_requests::kRefreshLimit));
    // The AVD list (an emulator process, unless its files are unchanged) is
    // read while the emulators that run are asked about: the devices adb
    // lists are asked before the list says which AVDs exist.
    const auto [look, avds] = alongside([&] { return running_devices(chosen, deadline); }, [&] { return inventory_.avds(); });
    QStringList names = avds;
    if (chosen) names.removeIf([&](const QString& name) { return !chosen(name, look.running.value(name).serial); });
    QStringList stopped = names;
    stopped.removeIf([&](const QString& name) { return look.devices.contains(name); });
    const QList<Device> offline = parallel_map(stopped, driver_settings().tool_concurrency, [&](const QString& name) {
        return offline_device(name, inventory_.avd_info(name), look.watch);
    });
    QList<Device> devices;
    for (qsizetype i = 0, next = 0; i < names.size(); ++i)
        devices << (look.devices.contains(names[i]) ? look.devices.value(names[i]) : offline[next++]);
    for (Device& device : devices) {
        const auto found = look.use.constFind(device.name);
        if (found == look.use.constEnd() || device.state == DeviceState::Stopped) continue;
        device.cpu_percent = found->cpu_percent;
        device.memory_mb = found->memory_mb;
    }
    return devices;
}

Device DeviceSurvey::running_device(const QString& name, const RunningEmulator& emulator, const QDeadlineTimer& deadline) const {
    Device device = !emulator.problem.isEmpty() ? device_of(name, emulator.serial, DeviceState::NotAnswering)
                    : emulator.online           ? inspect(name, emulator.serial, deadline)
                                                : device_of(name, emulator.serial, DeviceState::Booting);
    device.problem = emulator.problem;
    describe(device, inventory_.avd_info(name));
    return device;
}

DeviceSurvey::RunningLook DeviceSurvey::running_devices(const Chosen& chosen, const QDeadlineTimer& deadline) const {
    RunningLook look;
    look.running = running_emulators(deadline);
    QStringList names = look.running.keys();
    if (chosen) names.removeIf([&](const QString& name) { return !chosen(name, look.running.value(name).serial); });
    // The guests are asked while the launch records are looked at; one whose
    // record asks it to stop is not, as a guest that saves its state as it
    // stops may not answer for seconds. The look tells which still stop.
    QStringList asked = names;
    const QStringList stopping = stopping_now(tools_.root);
    asked.removeIf([&](const QString& name) { return stopping.contains(name); });
    auto [devices, watched] = alongside(
        [&] {
            return parallel_map(asked, driver_settings().tool_concurrency,
                                [&](const QString& name) { return running_device(name, look.running.value(name), deadline); });
        },
        [&] {
            LaunchWatch watch = watch_launches(tools_.root, look.running.keys());
            // A few devices that changed are told at once: their use is
            // measured with the next whole refresh.
            QMap<QString, ResourceUse> use = chosen ? QMap<QString, ResourceUse>() : usage_.measure(watch);
            return std::pair(std::move(watch), std::move(use));
        });
    std::tie(look.watch, look.use) = std::move(watched);
    for (qsizetype i = 0; i < asked.size(); ++i) look.devices.insert(asked[i], devices[i]);
    QStringList late;
    for (const QString& name : names) {
        // Asked to stop, adb lists it until its process has nearly ended.
        if (stop_asked(name, look.watch))
            look.devices.insert(name, device_of(name, look.running.value(name).serial, DeviceState::Stopping));
        else if (!look.devices.contains(name))
            late << name;  // its stop ended since its record was read
    }
    const QList<Device> asked_late = parallel_map(late, driver_settings().tool_concurrency, [&](const QString& name) {
        return running_device(name, look.running.value(name), deadline);
    });
    for (qsizetype i = 0; i < late.size(); ++i) look.devices.insert(late[i], asked_late[i]);
    return look;
}

bool DeviceSurvey::is_running(const QString& name) const {
    return connected().contains(name) || launched_names().contains(name);
}

// Which AVDs run, asked quickly, for commands that only change files and
// must not wait long on adb.
namespace {

constexpr int kQuickLimit = 3;

// The AVD the emulator's console names, or nothing when it does not.
std::optional<QString> console_name(const ListedEmulator& entry) {
    const auto port = emulator_console::port_of(entry.serial);
    if (!port) return std::nullopt;
    try {
        const QString avd = emulator_console::avd_name(*port, kQuickLimit);
        return avd.isEmpty() ? std::nullopt : std::optional<QString>(avd);
    } catch (const VeltraneError&) {
        return std::nullopt;
    }
}

}  // namespace

DeviceSurvey::RunningNames DeviceSurvey::running_now() const {
    RunningNames running;
    for (const QString& name : launched_names()) running.names.insert(name);
    QString listing;
    try {
        listing = server_.devices_quickly(kQuickLimit);
    } catch (const VeltraneError&) {
        return running;
    }
    running.complete = true;
    const QList<std::optional<QString>> names =
        parallel_map(listed_emulators(listing), driver_settings().tool_concurrency, console_name);
    for (const std::optional<QString>& name : names) {
        if (name) running.names.insert(*name);
        else running.complete = false;
    }
    return running;
}

}  // namespace veltrane
