// Commands that start and stop emulators: open, start and stop.
#include "chosen_devices.h"
#include "commands.h"
#include "opening_summary.h"
#include "output.h"
#include "snapshots.h"
#include "start_pacer.h"
#include "validators.h"

#include <QSet>

#include <cstdio>
#include <mutex>

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

// Stops that overlap: each waits on its own console.
constexpr int kStopsAtOnce = 8;

// AVDs of the SDK whose emulator adb lists or this program started.
QSet<QString> running_names(const AndroidSdk& sdk) {
    QSet<QString> running;
    for (const QString& name : sdk.connected().keys()) running.insert(name);
    for (const QString& name : sdk.launched_names()) running.insert(name);
    return running;
}

}  // namespace

std::optional<qint64> memory_margin(const Invocation& run) {
    if (run.has("ignore-memory")) return std::nullopt;
    return run.settings.memory_margin_mb();
}

int start_parallel(const Invocation& run) {
    if (!run.has("parallel")) return run.settings.start_parallel();
    return int(number_option(run.value("parallel"), "parallel", Settings::kDefaultStartParallel, Settings::kMostStartParallel));
}

// What open would start and stop, as a list of names; nothing started.
int open_plan(const Invocation& run, const AndroidSdk::OpenRequest& request) {
    const AndroidSdk::OpenPlan plan = run.sdk.open_plan(request);
    if (run.json) {
        print_json(
            {{"open", json_list(plan.open)}, {"to_start", json_list(plan.to_start)}, {"to_stop", json_list(plan.to_stop)}});
        return 0;
    }
    const QString comma = QStringLiteral(", ");
    if (plan.to_start.isEmpty() && plan.to_stop.isEmpty())
        print(Cli::tr("Nothing to start or stop: %1 Google Play emulator(s) open.\n").arg(plan.open.size()));
    if (!plan.to_start.isEmpty()) print(Cli::tr("Would start %1.\n").arg(plan.to_start.join(comma)));
    if (!plan.to_stop.isEmpty()) print(Cli::tr("Would stop %1.\n").arg(plan.to_stop.join(comma)));
    return 0;
}

int open_command(Invocation& run) {
    AndroidSdk::OpenRequest request;
    request.target = positive_number(run.words[0], "N");
    request.exact = run.has("exact");
    request.image = chosen_image(run);
    request.profile = chosen_profile(run);
    request.proxies = run.settings.proxies();
    for (const QString& name : run.sdk.avds()) request.start_options.insert(name, run.settings.start_options(name));
    request.memory_margin_mb = memory_margin(run);
    request.parallel = start_parallel(run);
    if (run.has("dry-run")) return open_plan(run, request);
    const auto opened = run.sdk.open_count(request, progress);
    const OpeningSummary summary(opened);
    const auto already = summary.nothing_to_open();
    if (!already)
        for (const QString& skip : summary.skipped()) progress(skip);
    for (const QString& failure : summary.failures()) progress(failure);
    if (run.json) {
        const auto named = [](const QList<AndroidSdk::Failure>& list, const char* key) {
            Json array = Json::array();
            for (const auto& entry : list)
                array.push_back({{"name", entry.name.toStdString()}, {key, entry.message.toStdString()}});
            return array;
        };
        print_json({{"started", json_list(opened.started)},
                    {"total", opened.total},
                    {"failed", named(opened.failures, "error")},
                    {"skipped", named(opened.skipped, "reason")},
                    {"stopped", opened.stop_reason.isEmpty() ? Json(nullptr) : Json(opened.stop_reason.toStdString())},
                    {"stopped_extras", json_list(opened.stopped_extras)}});
    } else if (!opened.stopped_extras.isEmpty()) {
        print(Cli::tr("Stopped %1. %2 Google Play emulator(s) are open.\n")
                  .arg(opened.stopped_extras.join(QStringLiteral(", ")))
                  .arg(opened.total));
        if (!opened.stop_reason.isEmpty()) warn(opened.stop_reason);
    } else if (already) {
        print(*already + QLatin1Char('\n'));
    } else {
        if (!opened.started.isEmpty()) print(summary.opened(opened.started.join(QStringLiteral(", "))) + QLatin1Char('\n'));
        if (!opened.stop_reason.isEmpty()) warn(opened.stop_reason);
    }
    const int code = opened.stop_reason.isEmpty() ? 0 : 1;
    if (!run.has("wait") || opened.started.isEmpty()) return code;
    return std::max(code, wait_for_boot(run, opened.started));
}

int start_command(Invocation& run) {
    if (run.has("cold") && run.has("wipe")) throw UsageError{Cli::tr("Choose --cold or --wipe, not both.")};
    const QString snapshot = run.value("snapshot").value_or(QString());
    if (run.has("snapshot") && (run.has("cold") || run.has("wipe")))
        throw UsageError{Cli::tr("--snapshot starts from a saved state: it does not go with --cold or --wipe.")};
    if (run.has("snapshot")) validate_snapshot_name(snapshot);
    const tool_calls::Boot boot = run.has("wipe")   ? tool_calls::Boot::WipeData
                                  : run.has("cold") ? tool_calls::Boot::Cold
                                                    : tool_calls::Boot::Normal;
    const QStringList names = chosen_names(run, run.words, [&] {
        // Every stopped AVD whose image is installed (and has the snapshot).
        const QSet<QString> running = running_names(run.sdk);
        QStringList stopped;
        for (const QString& name : run.sdk.avds()) {
            const auto info = run.sdk.avd_info(name);
            if (info && info->image_present && !running.contains(name) && (snapshot.isEmpty() || Snapshots::has(name, snapshot)))
                stopped << name;
        }
        return stopped;
    });
    const bool one = !acts_on_many(run, names);
    if (one) progress(Cli::tr("Starting %1…").arg(names[0]));
    StartPacer pacer(0, names.size(), memory_margin(run), one ? 1 : start_parallel(run));
    // Several starts overlap: each runs on a thread of its own.
    std::mutex started_mutex;
    QSet<QString> launched;
    const auto launch = [&](const QString& name) {
        StartOptions options = run.settings.start_options(name);
        if (run.has("headless")) options.headless = true;
        if (!snapshot.isEmpty()) {
            require_avd(run.sdk, name);
            Snapshots::require(name, snapshot);
        }
        const int port = run.sdk.start(name, run.settings.proxy(name), options, boot, snapshot);
        std::lock_guard lock(started_mutex);
        launched.insert(name);
        return Done{Cli::tr("Launched %1 on emulator-%2. Waiting for Android to boot…").arg(name).arg(port),
                    Json{{"name", name.toStdString()}, {"port", port}}};
    };
    const EachDevice overlapping = [&](const QStringList& all, const auto& work, const BulkProgress& bulk) {
        return start_each(all, pacer, run.sdk, work, bulk);
    };
    const int code = act_on(
        run, names, Cli::tr("Starting"), Cli::tr("Started"),
        [&](const QString& name) {
            if (!one) return launch(name);
            Done done;
            pacer.start(run.sdk, name, [&] { done = launch(name); });
            return done;
        },
        overlapping);
    QStringList started;
    for (const QString& name : names)
        if (launched.contains(name)) started << name;
    if (!run.has("wait") || started.isEmpty()) return code;
    return std::max(code, wait_for_boot(run, started));
}

int stop_command(Invocation& run) {
    // One look at the fleet; several stops at once, as a console that does
    // not answer holds its stop for its time limit.
    const FleetNow fleet(run.sdk);
    const QStringList names = chosen_names(run, run.words, [&] {
        QStringList running;
        for (const QString& name : fleet.running.keys())
            if (fleet.avds.contains(name)) running << name;
        return running;
    });
    const bool force = run.has("force");
    return act_on(
        run, names, Cli::tr("Stopping"), Cli::tr("Stopped"),
        [&](const QString& name) {
            if (force) {
                require_avd(run.sdk, name);
                run.sdk.force_stop(name);
                return Done{Cli::tr("Forced %1 to stop.").arg(name), Json{{"stopped", name.toStdString()}, {"forced", true}}};
            }
            if (fleet.avds.contains(name) && !fleet.running.contains(name))
                throw VeltraneError(Cli::tr("%1 is not running.").arg(name));
            run.sdk.stop(serial_of(fleet, name, false), name);
            return Done{Cli::tr("Stopped %1.").arg(name), Json{{"stopped", name.toStdString()}}};
        },
        at_once(kStopsAtOnce));
}

}  // namespace veltrane::cli
