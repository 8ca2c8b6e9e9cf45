// The device survey's rows of the table: every AVD as a device, those adb
// lists inspected, the others told by their launch records.
#include "device_survey.h"

#include "driver_settings.h"
#include "parallel.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace veltrane {

int DeviceSurvey::within(const QDeadlineTimer& deadline, int limit, const QString& serial) {
    if (deadline.isForever()) return limit;
    const qint64 left_ms = deadline.remainingTime();
    if (left_ms <= 0)
        throw VeltraneError(
            tr("%1 could not be asked in time: the refresh took %2 seconds.").arg(serial).arg(refresh_requests::kRefreshLimit));
    return int(std::min<qint64>(limit, (left_ms + 999) / 1000));
}

Device DeviceSurvey::device_of(const QString& name, const QString& serial, DeviceState state) {
    Device device;
    device.name = name;
    device.serial = serial;
    device.state = state;
    return device;
}

namespace {

// What the AVD's own files say: its image's API level, the Play flag and its RAM.
void describe(Device& device, const std::optional<AvdInfo>& info) {
    if (!info) return;
    device.api_level = api_level_of(info->image);
    device.play = info->play_enabled;
    device.ram_mb = info->ram_mb.value_or(kDefaultRamMb);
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
    Device device;
    device.name = name;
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
        device.crashed_ms = record->crashed_ms;
    }
    describe(device, info);
    return device;
}

bool launched_by_us(const LaunchRecord& record) { return record.launched_ms > 0; }

// The first look that finds a launched emulator booted notes when in its
// record, so that every program's later looks tell the same boot time.
LaunchRecordMap note_boots(const QList<Device>& devices, const LaunchWatch& watch) {
    QMap<QString, qint64> booted;  // name: the process whose boot this look saw
    for (const Device& device : devices) {
        const auto record = watch.records.constFind(device.name);
        if (device.running() && record != watch.records.constEnd() && launched_by_us(*record) && record->booted_ms == 0)
            booted.insert(device.name, record->pid);
    }
    if (booted.isEmpty()) return watch.records;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return LaunchRecords().update([&](LaunchRecordMap& records) {
        for (auto it = booted.cbegin(); it != booted.cend(); ++it) {
            const auto record = records.find(it.key());
            if (record != records.end() && record->pid == it.value() && record->booted_ms == 0) record->booted_ms = now;
        }
    });
}

void tell_boot_times(QList<Device>& devices, const LaunchWatch& watch) {
    const LaunchRecordMap records = note_boots(devices, watch);
    for (Device& device : devices) {
        const auto record = records.constFind(device.name);
        if (!device.running() || record == records.constEnd() || !launched_by_us(*record) || record->booted_ms == 0) continue;
        device.boot_seconds = double(std::max<qint64>(0, record->booted_ms - record->launched_ms)) / 1000.0;
    }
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
    if (chosen) names.removeIf([&](const QString& name) { return !chosen(name, look.emulators.value(name).serial); });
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
    tell_boot_times(devices, look.watch);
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
    look.emulators = running_emulators(deadline);
    QStringList names = look.emulators.keys();
    if (chosen) names.removeIf([&](const QString& name) { return !chosen(name, look.emulators.value(name).serial); });
    // The guests are asked while the launch records are looked at; one whose
    // record asks it to stop is not, as a guest that saves its state as it
    // stops may not answer for seconds. The look tells which still stop.
    QStringList asked = names;
    const QStringList stopping = stopping_now(tools_.root);
    asked.removeIf([&](const QString& name) { return stopping.contains(name); });
    auto [devices, watched] = alongside(
        [&] {
            return parallel_map(asked, driver_settings().tool_concurrency,
                                [&](const QString& name) { return running_device(name, look.emulators.value(name), deadline); });
        },
        [&] {
            LaunchWatch watch = watch_launches(tools_.root, look.emulators.keys());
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
            look.devices.insert(name, device_of(name, look.emulators.value(name).serial, DeviceState::Stopping));
        else if (!look.devices.contains(name)) late << name;  // its stop ended since its record was read
    }
    const QList<Device> asked_late = parallel_map(late, driver_settings().tool_concurrency, [&](const QString& name) {
        return running_device(name, look.emulators.value(name), deadline);
    });
    for (qsizetype i = 0; i < late.size(); ++i) look.devices.insert(late[i], asked_late[i]);
    return look;
}

}  // namespace veltrane
