// Which emulators run, which AVD each one runs, and what each looks like
// from inside: boot state, private IPv4 address and Wi-Fi MAC.
#include "android_sdk.h"
#include "driver_settings.h"
#include "emulator_console.h"
#include "launch_watch.h"
#include "parallel.h"
#include "parsers.h"
#include "refresh_requests.h"
#include "veltrane_error.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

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

}  // namespace

QString AndroidSdk::guest(const QString& serial, const refresh_requests::GuestCommand& query) const {
    auto shell = server_.start_shell(serial, query.command, query.time_limit);
    return output_of(shell);
}

// The console's answer, or where current emulator versions answer with
// nothing, the guest's own record of its AVD name. An offline guest cannot
// be asked.
QString AndroidSdk::running_avd_name(const QString& serial, bool online) const {
    const auto port = emulator_console::port_of(serial);
    const QString name = port ? emulator_console::avd_name(*port, refresh_requests::kConsoleNameLimit) : QString();
    if (!name.isEmpty() || !online) return name;
    for (const auto& query : {refresh_requests::avd_name_property(), refresh_requests::older_avd_name_property()}) {
        try {
            const QString property = guest(serial, query).trimmed();
            if (!property.isEmpty()) return property;
        } catch (const VeltraneError&) {
        }
    }
    return {};
}

QMap<QString, AndroidSdk::RunningEmulator> AndroidSdk::running_emulators() const {
    check();
    const QList<ListedEmulator> listed = listed_emulators(server_.devices(refresh_requests::kDeviceListLimit));
    // A listed serial keeps running the same AVD while adb lists it, so this
    // handle asks each serial once; serials no longer listed are forgotten.
    std::lock_guard lock(known_names_->mutex);
    auto& known = known_names_->by_serial;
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
    const QStringList names = parallel_map(unknown, driver_settings().tool_concurrency, [this](const auto& entry) {
        // Its guest's protocol is learned meanwhile, for the queries that follow;
        // a fault leaves it to them.
        std::optional<AdbServer::Learning> learning;
        try {
            if (entry.online) learning = server_.learn(entry.serial, refresh_requests::kDeviceListLimit);
        } catch (const VeltraneError&) {
        }
        QString name;
        try {
            name = running_avd_name(entry.serial, entry.online);
        } catch (const VeltraneError&) {
            // its console did not answer: left out, the others kept
        }
        try {
            if (learning) learning->finish();
        } catch (const VeltraneError&) {
        }
        return name;
    });
    for (qsizetype i = 0; i < unknown.size(); ++i)
        if (!names[i].isEmpty()) known.insert(unknown[i].serial, names[i]);
    QMap<QString, RunningEmulator> running;
    for (const auto& [serial, online] : listed)
        if (known.contains(serial)) running.insert(known.value(serial), RunningEmulator{serial, online});
    return running;
}

QMap<QString, QString> AndroidSdk::connected() const {
    QMap<QString, QString> serials;
    const auto running = running_emulators();
    for (auto it = running.begin(); it != running.end(); ++it) serials.insert(it.key(), it->serial);
    return serials;
}

Device AndroidSdk::inspect(const QString& name, const QString& serial) const {
    const auto start = [&](const refresh_requests::GuestCommand& query) {
        return server_.start_shell(serial, query.command, query.time_limit);
    };
    try {
        // The addresses and the Wi-Fi MAC are asked with the boot state, not
        // after it: a booted guest costs the device's answer time once, and
        // twice only when its address is on another interface than wlan0.
        const QString wifi = QStringLiteral("wlan0");
        auto booted = start(refresh_requests::boot_completed());
        auto listing = start(refresh_requests::ipv4_addresses());
        auto wifi_mac = start(*refresh_requests::mac_address(wifi));
        if (output_of(booted).trimmed() != QLatin1String("1")) return device_of(name, serial, DeviceState::Booting);
        const auto addresses = private_addresses(output_of(listing));
        if (!addresses || addresses->isEmpty()) return running(name, serial);
        const InterfaceAddress& found = addresses->first();
        if (found.interface_name == wifi) return running(name, serial, found.address, guest_mac(output_of(wifi_mac)));
        const auto mac_query = refresh_requests::mac_address(found.interface_name);
        if (!mac_query) return running(name, serial, found.address);
        return running(name, serial, found.address, guest_mac(guest(serial, *mac_query)));
    } catch (const VeltraneError&) {
        return running(name, serial);
    }
}

QStringList AndroidSdk::launched_names() const {
    const QString sdk = normalised_root(root);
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

// An AVD adb does not list: starting when its recorded process runs (not
// a launcher whose engine was stopped and that is about to follow it) or a
// restart has taken it on, crashed when its record says so.
Device offline_device(const QString& name, const std::optional<AvdInfo>& info, const LaunchWatch& watch) {
    Device device = device_of(name, {}, DeviceState::Stopped);
    const auto record = watch.records.constFind(name);
    const auto phase = [&](LaunchRecord::Phase wanted) { return record != watch.records.constEnd() && record->phase == wanted; };
    if (info && !info->image_present) {
        device.state = DeviceState::MissingImage;
    } else if ((watch.live.contains(name) && !phase(LaunchRecord::Phase::Stopping)) || phase(LaunchRecord::Phase::Restarting)) {
        device.state = DeviceState::Starting;
    } else if (phase(LaunchRecord::Phase::Crashed)) {
        device.state = DeviceState::Crashed;
        device.crash_log = record->crash_log;
    }
    describe(device, info);
    return device;
}

}  // namespace

QString state_text(DeviceState state) {
    switch (state) {
    case DeviceState::Running: return QCoreApplication::translate("DeviceState", "Running");
    case DeviceState::Booting: return QCoreApplication::translate("DeviceState", "Booting");
    case DeviceState::Starting: return QCoreApplication::translate("DeviceState", "Starting");
    case DeviceState::Stopped: return QCoreApplication::translate("DeviceState", "Stopped");
    case DeviceState::MissingImage: return QCoreApplication::translate("DeviceState", "Missing image");
    case DeviceState::Crashed: return QCoreApplication::translate("DeviceState", "Crashed");
    }
    return {};
}

QString crash_sentence(const Device& device) {
    QString text = QCoreApplication::translate("Device", "%1 exited unexpectedly.").arg(device.name);
    if (!device.crash_log.isEmpty())
        text += QLatin1Char(' ') + QCoreApplication::translate("Device", "Its log ends: %1")
                                       .arg(QString(device.crash_log).replace(QLatin1Char('\n'), QStringLiteral(" | ")));
    return text;
}

QString api_level_of(const QString& image) {
    const QString folder = image.section(QLatin1Char(';'), 1, 1);
    if (!folder.startsWith(QLatin1String("android-"))) return {};
    return folder.mid(8);
}

QList<Device> AndroidSdk::devices() const { return devices_of({}); }

QList<Device> AndroidSdk::changed_devices(const QStringList& serials, const QStringList& names) const {
    return devices_of([&](const QString& name, const QString& serial) {
        return names.contains(name) || (!serial.isEmpty() && serials.contains(serial));
    });
}

QList<Device> AndroidSdk::devices_of(const std::function<bool(const QString&, const QString&)>& chosen) const {
    const auto running = running_emulators();
    const LaunchWatch watch = watch_launches(root, running.keys());
    QStringList names = avds();
    if (chosen) names.removeIf([&](const QString& name) { return !chosen(name, running.value(name).serial); });
    QList<Device> devices = parallel_map(names, driver_settings().tool_concurrency, [&](const QString& name) {
        const auto found = running.constFind(name);
        if (found == running.constEnd()) return offline_device(name, avd_info(name), watch);
        Device device = found->online ? inspect(name, found->serial)
                                      : device_of(name, found->serial, DeviceState::Booting);
        describe(device, avd_info(name));
        return device;
    });
    // A few devices that changed are told at once: their use is measured
    // with the next whole refresh.
    if (chosen) return devices;
    const QMap<QString, ResourceUse> use = measure_use(watch);
    for (Device& device : devices) {
        const auto found = use.constFind(device.name);
        if (found == use.constEnd() || device.state == DeviceState::Stopped) continue;
        device.cpu_percent = found->cpu_percent;
        device.memory_mb = found->memory_mb;
    }
    return devices;
}

}  // namespace veltrane
