// The device survey's naming of serials: which AVD each emulator adb lists
// runs, asked of its console, else its guest, else the launch records; and
// which AVDs run, asked quickly.
#include "device_survey.h"

#include "adb_listing.h"
#include "driver_settings.h"
#include "emulator_console.h"
#include "parallel.h"
#include "veltrane_error.h"

#include <algorithm>
#include <optional>

namespace veltrane {

namespace {

// The AVDs of this SDK whose record `wanted` picks and whose recorded
// emulator still runs; a crashed one, or one a restart has taken on, is not
// the emulator its record names.
QStringList live_launches(const QString& root, const std::function<bool(const LaunchRecord&)>& wanted = {}) {
    const QString sdk = normalised_root(root);
    QStringList names;
    const LaunchRecordMap records = LaunchRecords().read();
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->sdk != sdk || it->phase == LaunchRecord::Phase::Crashed || it->phase == LaunchRecord::Phase::Restarting) continue;
        if (wanted && !wanted(*it)) continue;
        const auto usage = platform::process_usage(it->pid);
        if (usage && same_process(*it, *usage)) names << it.key();
    }
    return names;
}

// The AVD of the emulator this program started on the console port, if any.
QString launched_on(const QString& root, int port) {
    return live_launches(root, [port](const LaunchRecord& record) { return record.port == port; }).value(0);
}

}  // namespace

QStringList DeviceSurvey::launched_names() const { return live_launches(tools_.root); }

QString DeviceSurvey::guest_avd_name(const QString& serial, const QDeadlineTimer& deadline) const {
    std::optional<VeltraneError> failure;
    for (const auto& query : {refresh_requests::avd_name_property(), refresh_requests::older_avd_name_property()}) {
        try {
            const QString property = guest(serial, query, deadline).trimmed();
            if (!property.isEmpty()) return property;
        } catch (const VeltraneError& error) {
            failure = error;  // the older property may still answer
        }
    }
    if (failure) throw *failure;
    return {};
}

QMap<QString, DeviceSurvey::RunningEmulator> DeviceSurvey::running_emulators() const {
    return running_emulators(QDeadlineTimer(std::chrono::seconds(refresh_requests::kRefreshLimit)));
}

QStringList DeviceSurvey::unanswered() const {
    std::lock_guard lock(known_names_.mutex);
    return known_names_.unanswered;
}

DeviceSurvey::Named DeviceSurvey::name_emulator(const ListedEmulator& entry, const QDeadlineTimer& deadline) const {
    Named named;
    // Its guest's protocol is learned meanwhile, for the queries that follow.
    std::optional<AdbServer::Learning> learning;
    try {
        if (entry.online)
            learning = server_.learn(entry.serial, within(deadline, refresh_requests::kDeviceListLimit, entry.serial));
    } catch (const VeltraneError&) {
        // Learning only spares the guest's queries a round trip: they learn
        // again themselves, and tell the fault when it recurs.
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
        // As above: the guest's queries meet the fault again and tell it.
    }
    // Where current emulator versions answer with no name, or the console
    // does not answer at all, the guest knows it; an offline guest cannot be
    // asked.
    if (named.name.isEmpty() && entry.online) {
        try {
            named.name = guest_avd_name(entry.serial, deadline);
        } catch (const VeltraneError& error) {
            // Where the console's problem is told instead, it says enough.
            if (named.problem.isEmpty())
                named.guest_problem =
                    tr("The console of %1 named no AVD, and its guest could not be asked: %2").arg(entry.serial, error.message());
        }
    }
    if (named.name.isEmpty() && !named.problem.isEmpty()) named.name = launched_on(tools_.root, *port);
    return named;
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
    const QList<Named> names = parallel_map(unknown, driver_settings().tool_concurrency,
                                            [&](const ListedEmulator& entry) { return name_emulator(entry, deadline); });
    QMap<QString, RunningEmulator> emulators;
    QStringList unanswered;
    for (qsizetype i = 0; i < unknown.size(); ++i) {
        const auto& [name, problem, guest_problem] = names[i];
        if (name.isEmpty()) {
            const QString why = problem.isEmpty() ? guest_problem : problem;
            if (!why.isEmpty()) unanswered << why;
        } else if (problem.isEmpty()) {
            known.insert(unknown[i].serial, name);
        } else {
            // Asked again at the next look: its console may answer then.
            emulators.insert(name, RunningEmulator{unknown[i].serial, unknown[i].online, problem});
        }
    }
    known_names_.unanswered = unanswered;
    for (const auto& [serial, online] : listed)
        if (known.contains(serial)) emulators.insert(known.value(serial), RunningEmulator{serial, online, {}});
    return emulators;
}

QMap<QString, QString> DeviceSurvey::connected() const {
    QMap<QString, QString> serials;
    const auto emulators = running_emulators();
    for (auto it = emulators.begin(); it != emulators.end(); ++it) serials.insert(it.key(), it->serial);
    return serials;
}

bool DeviceSurvey::is_running(const QString& name) const { return connected().contains(name) || launched_names().contains(name); }

// Which AVDs run, asked quickly, for commands that only change files and
// must not wait long on adb.
namespace {

constexpr int kQuickLimit = 3;

// The AVD the emulator's console names, or nothing when it does not, which
// leaves the answer incomplete.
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
    RunningNames found;
    for (const QString& name : launched_names()) found.names.insert(name);
    QString listing;
    try {
        listing = server_.devices_quickly(kQuickLimit);
    } catch (const VeltraneError&) {
        return found;  // not complete: an AVD left out may run too
    }
    found.complete = true;
    const QList<std::optional<QString>> names =
        parallel_map(listed_emulators(listing), driver_settings().tool_concurrency, console_name);
    for (const std::optional<QString>& name : names) {
        if (name) found.names.insert(*name);
        else found.complete = false;
    }
    return found;
}

}  // namespace veltrane
