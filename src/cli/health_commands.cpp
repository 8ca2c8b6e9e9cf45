// Commands that follow the fleet over time: wait, watch and logs.
#include "bounded_file.h"
#include "cli.h"
#include "launch_watch.h"
#include "veltrane_error.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QStringDecoder>

#include <cstdio>
#include <thread>

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kPollInterval = 1s;
constexpr auto kWatchInterval = 2s;
constexpr qint64 kDefaultWaitSeconds = 300;
constexpr qint64 kDefaultLogLines = 50;
constexpr qint64 kMostLogLines = 100000;
// How far back the lines asked for are looked for, and the size of each read.
constexpr qint64 kLongestLogTail = qint64(8) << 20;
constexpr qint64 kLogChunk = 64 * 1024;

qint64 number_option(const std::optional<QString>& text, const char* option, qint64 fallback,
                     std::optional<qint64> largest = std::nullopt) {
    if (!text) return fallback;
    bool whole = false;
    const qint64 value = text->toLongLong(&whole);
    if (largest && (!whole || value < 1 || value > *largest))
        throw UsageError{Cli::tr("--%1 takes a whole number from 1 to %2.").arg(QLatin1String(option)).arg(*largest)};
    if (!whole || value < 1) throw UsageError{Cli::tr("--%1 takes a positive whole number.").arg(QLatin1String(option))};
    return value;
}

bool active(DeviceState state) {
    return state == DeviceState::Running || state == DeviceState::Booting || state == DeviceState::Starting ||
           state == DeviceState::NotAnswering;
}

QString now_text() { return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")); }

// One event of watch: a line of text, or a JSON object on one line.
void report(const Invocation& run, const QString& name, const QString& event, const QString& state, const QString& text) {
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
    std::fflush(stdout);
}

// "Lab_01 is running." and the like, for a change of state.
QString state_sentence(const Device& device) {
    switch (device.state) {
    case DeviceState::Running: return Cli::tr("%1 is running.").arg(device.name);
    case DeviceState::Booting: return Cli::tr("%1 is booting.").arg(device.name);
    case DeviceState::Starting: return Cli::tr("%1 is starting.").arg(device.name);
    case DeviceState::Stopping: return Cli::tr("%1 is stopping.").arg(device.name);
    case DeviceState::Stopped: return Cli::tr("%1 is stopped.").arg(device.name);
    case DeviceState::MissingImage: return Cli::tr("%1 cannot start: its Android image is not installed.").arg(device.name);
    case DeviceState::Crashed: return crash_sentence(device);
    case DeviceState::NotAnswering: return Cli::tr("%1 is not answering: %2").arg(device.name, device.problem);
    }
    return {};
}

}  // namespace

int wait_for_boot(const Invocation& run, const QStringList& names) {
    const qint64 limit = number_option(run.flags.timeout, "timeout", kDefaultWaitSeconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    progress(Cli::tr("Waiting for %1 device(s) to boot…").arg(names.size()));
    for (;;) {
        QStringList booting;
        for (const Device& device : run.sdk.devices()) {
            if (!names.contains(device.name) || device.running()) continue;
            if (device.state == DeviceState::Crashed) throw VeltraneError(crash_sentence(device));
            if (!active(device.state)) throw VeltraneError(Cli::tr("%1 is not running.").arg(device.name));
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
            std::fputs(qUtf8Printable(Cli::tr("Still booting after %1 s: %2.\n").arg(limit).arg(booting.join(QStringLiteral(", ")))),
                       stderr);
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
            if (active(device.state)) started << device.name;
        return started;
    });
    for (const QString& name : names)
        if (!avds.contains(name)) throw VeltraneError(missing_avd(name));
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
            const bool told = first ? device.state == DeviceState::Crashed
                                    : device.state != last.value(device.name, DeviceState::Stopped);
            last.insert(device.name, device.state);
            if (!told) continue;
            const bool crashed = device.state == DeviceState::Crashed;
            report(run, device.name, crashed ? QStringLiteral("crashed") : QStringLiteral("state"), state_text(device.state),
                   state_sentence(device));
        }
        if (first) {
            progress(Cli::tr("Watching %1 device(s); press Ctrl+C to stop.").arg(devices.size()));
            first = false;
        }
        for (const Device& device : devices) {
            if (device.state != DeviceState::Crashed) continue;
            const StartOptions options = run.settings.start_options(device.name);
            if (!options.restart.value_or(run.flags.restart || run.settings.restart_crashed())) continue;
            const auto restart = run.sdk.restart_crashed(device.name, run.settings.proxy(device.name), options);
            using Outcome = AndroidSdk::Restart::Outcome;
            if (restart.outcome == Outcome::Nothing) continue;
            const QString event = restart.outcome == Outcome::Restarted ? QStringLiteral("restarted")
                                  : restart.outcome == Outcome::Failed  ? QStringLiteral("restart_failed")
                                                                        : QStringLiteral("restart_limit");
            if (restart.outcome == Outcome::Restarted) last.insert(device.name, DeviceState::Starting);
            report(run, device.name, event, state_text(restart.outcome == Outcome::Restarted ? DeviceState::Starting
                                                                                               : DeviceState::Crashed),
                   restart.message);
        }
        std::this_thread::sleep_for(kWatchInterval);
    }
}

// The last lines of the log, then with --follow what is added, from the
// start again when a new emulator start replaces the file. Read in chunks:
// a log can grow to gigabytes, or be one endless line.
int logs_command(Invocation& run) {
    const QString& name = run.words[0];
    if (!run.sdk.avds().contains(name)) throw VeltraneError(missing_avd(name));
    const qint64 lines = number_option(run.flags.lines, "lines", kDefaultLogLines, kMostLogLines);
    const QString path = paths::emulator_log(name);
    std::optional<BoundedFile> log(std::in_place, path);
    if (log->missing())
        throw VeltraneError(Cli::tr("%1 has no emulator log yet (%2).").arg(name, QDir::toNativeSeparators(path)));
    if (!log->is_open())
        throw VeltraneError(Cli::tr("The emulator log %1 cannot be read: %2.").arg(QDir::toNativeSeparators(path), log->reason()));
    QStringDecoder decoder(QStringConverter::Utf8);
    bool line_open = false;
    const auto copy = [&](qint64 position) {
        for (qint64 end = log->size(); position < end;) {
            const QByteArray chunk = log->read(position, std::min(kLogChunk, end - position));
            if (chunk.isEmpty()) break;
            print(decoder.decode(chunk));
            std::fflush(stdout);
            line_open = !chunk.endsWith('\n');
            position += chunk.size();
        }
        return position;
    };
    qint64 position = copy(log->start_of_last_lines(lines, kLongestLogTail));
    if (!run.flags.follow) {
        if (line_open) print(QStringLiteral("\n"));
        return 0;
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        log.emplace(path);
        if (!log->is_open()) continue;
        if (log->size() < position) {
            position = 0;
            decoder.resetState();
        }
        position = copy(position);
    }
}

}  // namespace veltrane::cli
