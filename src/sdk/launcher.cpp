#include "launcher.h"

#include "driver_settings.h"
#include "emulator_console.h"
#include "emulator_ports.h"
#include "launch_watch.h"
#include "paths.h"
#include "ports.h"
#include "processes.h"
#include "restart_policy.h"
#include "runner.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDir>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>
#include <thread>

namespace veltrane {

namespace {

// How many console port pairs one start tries.
constexpr int kPortAttempts = 3;

// The emulator's own word that its ports were taken: the program that took
// them may have let go by the time the pair is looked at again.
bool said_ports_taken(const QString& log_tail) {
    static const QRegularExpression taken(QStringLiteral("could not bind|already in use"),
                                          QRegularExpression::CaseInsensitiveOption);
    return taken.match(log_tail).hasMatch();
}

bool lives(const LaunchRecord& record) {
    if (record.pid <= 0) return false;
    const auto usage = platform::process_usage(record.pid);
    return usage && same_process(record, *usage);
}

// A console port of another launch whose process still lives is taken,
// whether or not its emulator has bound it yet.
bool held_by_a_launch(const LaunchRecordMap& records, int port) {
    return std::any_of(records.cbegin(), records.cend(),
                       [port](const LaunchRecord& record) { return record.port == port && lives(record); });
}

int free_unheld_port(const LaunchRecordMap& records, int from) {
    for (int port = from; port < kConsolePortLimit; port += 2)
        if (!held_by_a_launch(records, port) && platform::loopback_pair_free(port)) return port;
    throw VeltraneError(Launcher::tr("No free Android Emulator console ports were found."));
}

struct Launch {
    std::shared_ptr<platform::LaunchedProcess> process;
    int port = 0;
};

// Chooses the console port pair and starts the emulator with its launch on
// record, all under the records' lock, so that two programs starting at
// the same moment never choose the same pair. The record is written before
// the process exists and completed with its id, so that no start goes
// untracked and no other program takes the AVD for stopped meanwhile. When
// the records cannot be written, nothing starts. Its restart count carries
// over.
Launch launch_recorded(const QString& name, const QString& root, int from_port,
                       const std::function<platform::DetachedRun(int port)>& run_on) {
    const LaunchRecords file;
    const auto held = file.lock();
    LaunchRecordMap records = file.read();
    const std::optional<LaunchRecord> before =
        records.contains(name) ? std::optional<LaunchRecord>(records.value(name)) : std::nullopt;
    if (before && before->phase != LaunchRecord::Phase::Crashed && lives(*before))
        throw VeltraneError(Launcher::tr("AVD is already running: %1").arg(name));
    const int port = free_unheld_port(records, from_port);
    const auto record = [&](qint64 pid) {
        LaunchRecord started = launch_record_of(root, pid, port);
        if (before) started.restarts = before->restarts;
        records.insert(name, started);
        file.write(records);
    };
    record(0);
    std::shared_ptr<platform::LaunchedProcess> process;
    try {
        process = platform::launch_detached(run_on(port));
    } catch (const platform::StartError& error) {
        if (before) records.insert(name, *before);
        else records.remove(name);
        file.write(records);
        throw VeltraneError(QString::fromUtf8(error.what()) + QLatin1Char('.'));
    }
    record(process->id());
    return {process, port};
}

void settle_start(const QString& name, qint64 pid, bool survived) {
    LaunchRecords().update([&](LaunchRecordMap& records) {
        const auto found = records.find(name);
        if (found == records.end() || found->pid != pid) return;
        if (!survived) records.erase(found);
        else if (found->phase == LaunchRecord::Phase::Launching) found->phase = LaunchRecord::Phase::Running;
    });
}

void send_commands(int port, const QStringList& commands) {
    for (const QString& command : commands) emulator_console::command(port, command, driver_settings().console_limit_seconds);
}

}  // namespace

int Launcher::free_port() { return free_unheld_port(LaunchRecords().read(), kFirstConsolePort); }

int Launcher::start(const QString& name, const QString& proxy_text, const StartOptions& options, tool_calls::Boot boot,
                    const QString& snapshot) const {
    const QString proxy = validate_proxy(proxy_text);
    if (!inventory_.avds().contains(name)) throw VeltraneError(tr("AVD does not exist: %1").arg(name));
    const auto info = inventory_.avd_info(name);
    if (info && !info->image_present)
        throw VeltraneError(tr("%1 cannot start: its Android image (%2) is not installed.")
                                .arg(name, info->image.isEmpty() ? tr("unknown") : info->image));
    if (survey_.is_running(name)) throw VeltraneError(tr("AVD is already running: %1").arg(name));
    QDir().mkpath(paths::logs());
    const QString log = paths::emulator_log(name);
    const auto run_on = [&](int port) {
        platform::DetachedRun run;
        run.program = tools_.emulator.toStdString();
        run.arguments = utf8_strings(tool_calls::emulator_launch(name, port, proxy, options, boot, snapshot));
        run.environment = utf8_strings(tools_.env().toStringList());
        run.log_path = log.toStdString();
        return run;
    };
    // A pair free when chosen may be taken by another program before the
    // emulator binds it: then the emulator exits and the next pair is tried.
    int from_port = kFirstConsolePort;
    for (int attempt = 1;; ++attempt) {
        const Launch launch = launch_recorded(name, tools_.root, from_port, run_on);
        std::this_thread::sleep_for(driver_settings().launch_check_delay);
        const bool survived = !launch.process->has_exited();
        settle_start(name, launch.process->id(), survived);
        if (survived) {
            // Its network is set by the start's options; the guest's GPS
            // follows the console's last fix.
            if (options.place.location) {
                try {
                    send_commands(launch.port, location_commands(options.place));
                } catch (const VeltraneError& error) {
                    if (error.interrupted()) throw;
                    throw VeltraneError(tr("%1 started on emulator-%2, but its location could not be set: %3")
                                            .arg(name)
                                            .arg(launch.port)
                                            .arg(error.message()));
                }
            }
            return launch.port;
        }
        const QString tail = log_tail(log, 20);
        if (attempt < kPortAttempts && (!platform::loopback_pair_free(launch.port) || said_ports_taken(tail))) {
            from_port = launch.port + 2;
            continue;
        }
        throw VeltraneError(
            tr("%1 did not start. %2")
                .arg(name, tail.isEmpty() ? tr("Check the emulator log: %1").arg(QDir::toNativeSeparators(log)) : tail));
    }
}

void Launcher::apply_place(const QString& serial, const QString& name, const Place& place, PlacePart part) const {
    const auto port = emulator_console::port_of(serial);
    if (!port) throw VeltraneError(tr("%1 is not an emulator.").arg(serial));
    try {
        send_commands(*port,
                      location_commands(place) + (part == PlacePart::Everything ? network_commands(place) : QStringList()));
    } catch (const VeltraneError& error) {
        if (error.interrupted()) throw;
        throw VeltraneError(tr("Could not set the place of %1. %2").arg(name, error.message()));
    }
}

// The stop is recorded before it is asked, so that whichever program sees
// the emulator go knows it was no crash; a stop that fails is taken back.
void Launcher::stop(const QString& serial, const QString& name) const {
    const auto port = emulator_console::port_of(serial);
    if (!port) throw VeltraneError(tr("%1 is not an emulator.").arg(serial));
    const QString sdk = normalised_root(tools_.root);
    bool marked = false;
    using Phase = LaunchRecord::Phase;
    const auto mark = [&](QList<Phase> from, Phase to) {
        LaunchRecords().update([&](LaunchRecordMap& records) {
            for (auto it = records.begin(); it != records.end(); ++it)
                if (it->sdk == sdk && it->port == *port && from.contains(it->phase)) {
                    it->phase = to;
                    marked = true;
                }
        });
    };
    mark({Phase::Launching, Phase::Running}, Phase::Stopping);
    try {
        emulator_console::kill(*port, driver_settings().stop_limit_seconds);
    } catch (const VeltraneError& error) {
        if (marked) mark({Phase::Stopping}, Phase::Running);
        if (name.isEmpty() || error.interrupted()) throw;
        throw VeltraneError(tr("Could not stop %1. %2").arg(name, error.message()));
    }
}

bool Launcher::forcible(const QString& name) const {
    const LaunchRecordMap records = LaunchRecords().read();
    const auto record = records.constFind(name);
    return record != records.constEnd() && record->sdk == normalised_root(tools_.root) && lives(*record);
}

void Launcher::force_stop(const QString& name) const {
    const QString sdk = normalised_root(tools_.root);
    std::optional<LaunchRecord> found;
    LaunchRecords().update([&](LaunchRecordMap& records) {
        const auto record = records.find(name);
        if (record == records.end() || record->sdk != sdk || !lives(*record)) return;
        // The intent first, so that whichever program sees it go knows it was no crash.
        record->phase = LaunchRecord::Phase::Stopping;
        found = *record;
    });
    if (!found)
        throw VeltraneError(
            tr("%1 cannot be forced to stop: only an emulator that Veltrane started, and that still runs, can be.").arg(name));
    if (!platform::end_process_tree(found->pid)) throw VeltraneError(tr("The emulator of %1 could not be ended.").arg(name));
}

// Emulators that exit unexpectedly: started again within the restart
// policy's limit, or dismissed by the user.
Launcher::Restart Launcher::restart_crashed(const QString& name, const QString& proxy, const StartOptions& options) const {
    const RestartClaim claim = claim_restart(normalised_root(tools_.root), name);
    switch (claim.outcome) {
        case RestartClaim::Outcome::Nothing:
            return {};
        case RestartClaim::Outcome::LimitReached:
            return {Restart::Outcome::LimitReached, claim.message};
        case RestartClaim::Outcome::Claimed:
            break;
    }
    try {
        start(name, proxy, options);
    } catch (const VeltraneError& error) {
        restart_failed(name, claim.crashed, error.message());
        return {Restart::Outcome::Failed, tr("Could not restart %1: %2").arg(name, error.message())};
    }
    return {Restart::Outcome::Restarted, tr("Restarted %1 after it exited unexpectedly (restart %2 of %3 in 10 minutes).")
                                             .arg(name)
                                             .arg(claim.crashed.restarts.size())
                                             .arg(kRestartLimit)};
}

void Launcher::dismiss_crash(const QString& name) const { veltrane::dismiss_crash(normalised_root(tools_.root), name); }

}  // namespace veltrane
