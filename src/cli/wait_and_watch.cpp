// Commands that follow the devices' states: wait until they have booted,
// and watch them start, stop and crash.
#include "chosen_devices.h"
#include "commands.h"
#include "crash_restarts.h"
#include "output.h"
#include "veltrane_error.h"

#include <QDateTime>
#include <QSet>

#include <cstdio>
#include <thread>

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kPollInterval = 1s;
constexpr auto kWatchInterval = 2s;
// Seconds, handed to number_option as the value to fall back on.
constexpr qint64 kDefaultWaitSeconds = 300;

// Up and not on its way down: worth waiting for.
bool booting_or_running(const Device& device) { return device.is_up() && device.state != DeviceState::Stopping; }

QString now_text() { return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")); }

// One event of watch: a line of text, or a JSON object on one line.
void report(const Invocation& run, const QString& name, const QString& event, const QString& state, const QString& text) {
    // dump without an indent writes no line breaks, and one inside a message is escaped, so each
    // event is exactly one line. The JSON time is UTC with milliseconds, the text time is local.
    if (run.json) {
        const Json line{{"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
                        {"name", name.toStdString()},
                        {"event", event.toStdString()},
                        {"state", state.toStdString()},
                        {"message", text.toStdString()}};
        print(QString::fromStdString(line.dump()) + QLatin1Char('\n'));
    } else {
        print(now_text() + QLatin1Char(' ') + text + QLatin1Char('\n'));
    }
    // Standard output into a pipe is normally buffered in blocks, which would hold events back
    // from a reader until enough had piled up.
    std::fflush(stdout);
}

// "Lab_01 is running." and the like, for a change of state.
QString state_sentence(const Device& device) {
    switch (device.state) {
        case DeviceState::Running:
            return Cli::tr("%1 is running.").arg(device.name);
        case DeviceState::Booting:
            return Cli::tr("%1 is booting.").arg(device.name);
        case DeviceState::Starting:
            return Cli::tr("%1 is starting.").arg(device.name);
        case DeviceState::Stopping:
            return Cli::tr("%1 is stopping.").arg(device.name);
        case DeviceState::Stopped:
            return Cli::tr("%1 is stopped.").arg(device.name);
        case DeviceState::MissingImage:
            return Cli::tr("%1 cannot start: its Android image is not installed.").arg(device.name);
        case DeviceState::Crashed:
            return crash_sentence(device);
        case DeviceState::NotAnswering:
            return Cli::tr("%1 is not answering: %2").arg(device.name, device.problem);
    }
    return {};
}

// Some images reset the GPS as they boot: the location the start set is
// set again once the guest has booted. A failure is told; the wait goes on.
void locate_after_boot(const Invocation& run, const Device& device) {
    const Place place = run.settings.place(device.name);
    if (!place.location) return;
    try {
        run.sdk.apply_place(device.serial, device.name, place, AndroidSdk::PlacePart::Location);
    } catch (const VeltraneError& error) {
        if (error.interrupted()) throw;
        warn(error.message());
    }
}

}  // namespace

int wait_for_boot(const Invocation& run, const QStringList& names) {
    const qint64 limit = number_option(run.value("timeout"), "timeout", kDefaultWaitSeconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    progress(Cli::tr("Waiting for %1 device(s) to boot…").arg(names.size()));
    QSet<QString> located;
    for (;;) {
        QStringList booting;
        for (const Device& device : run.sdk.devices()) {
            if (names.contains(device.name) && device.running() && !located.contains(device.name)) {
                locate_after_boot(run, device);
                located.insert(device.name);
            }
            if (!names.contains(device.name) || device.running()) continue;
            if (device.state == DeviceState::Crashed) throw VeltraneError(crash_sentence(device));
            if (!booting_or_running(device)) throw VeltraneError(Cli::tr("%1 is not running.").arg(device.name));
            booting << device.name;
        }
        if (booting.isEmpty()) {
            if (run.json) print_json({{"running", json_list(names)}});
            else print(Cli::tr("%1 device(s) running: %2\n").arg(names.size()).arg(names.join(QStringLiteral(", "))));
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (run.json) {
                QStringList running = names;
                for (const QString& name : booting) running.removeAll(name);
                print_json({{"running", json_list(running)}, {"booting", json_list(booting)}});
            }
            warn(Cli::tr("Still booting after %1 s: %2.").arg(limit).arg(booting.join(QStringLiteral(", "))));
            return 1;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

int wait_command(Invocation& run) {
    const QStringList avds = run.sdk.avds();
    const QStringList names = chosen_names(run, run.words, [&] {
        QStringList started;
        for (const Device& device : run.sdk.devices())
            if (booting_or_running(device)) started << device.name;
        return started;
    });
    for (const QString& name : names)
        if (!avds.contains(name)) throw VeltraneError(missing_avd(name));
    // With nothing to wait for, this is success; wait_for_boot would otherwise report 0 devices as
    // running.
    if (names.isEmpty()) {
        progress(Cli::tr("No device is starting or running."));
        return 0;
    }
    return wait_for_boot(run, names);
}

// Looks at the fleet every two seconds and reports each change of state;
// crashed emulators are started again when the device, the settings or
// --restart say so.
int watch_command(Invocation& run) {
    QMap<QString, DeviceState> last;
    bool first = true;
    for (;;) {
        const QList<Device> devices = run.sdk.devices();
        run.settings.reload();
        for (const Device& device : devices) {
            // The first look tells only of crashes; an AVD created since counts as stopped before.
            const bool told =
                first ? device.state == DeviceState::Crashed : device.state != last.value(device.name, DeviceState::Stopped);
            last.insert(device.name, device.state);
            if (!told) continue;
            const bool crashed = device.state == DeviceState::Crashed;
            if (!first && device.running()) locate_after_boot(run, device);
            report(run, device.name, crashed ? QStringLiteral("crashed") : QStringLiteral("state"), state_text(device.state),
                   state_sentence(device));
        }
        if (first) {
            progress(Cli::tr("Watching %1 device(s); press Ctrl+C to stop.").arg(devices.size()));
            first = false;
        }
        QMap<QString, StartOptions> options;
        for (const Device& device : devices) options.insert(device.name, run.settings.start_options(device.name));
        const QStringList crashed = crashed_to_restart(devices, options, run.has("restart") || run.settings.restart_crashed());
        for (const auto& [name, restart] : restart_crashed(run.sdk, crashed, run.settings.proxies(), options)) {
            using Outcome = AndroidSdk::Restart::Outcome;
            if (restart.outcome == Outcome::Nothing) continue;
            const QString event = restart.outcome == Outcome::Restarted ? QStringLiteral("restarted")
                                  : restart.outcome == Outcome::Failed  ? QStringLiteral("restart_failed")
                                                                        : QStringLiteral("restart_limit");
            if (restart.outcome == Outcome::Restarted) last.insert(name, DeviceState::Starting);
            report(run, name, event,
                   state_text(restart.outcome == Outcome::Restarted ? DeviceState::Starting : DeviceState::Crashed),
                   restart.message);
        }
        std::this_thread::sleep_for(kWatchInterval);
    }
}

}  // namespace veltrane::cli
