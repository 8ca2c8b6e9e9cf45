#include "chosen_devices.h"

#include "bulk.h"
#include "output.h"
#include "parallel.h"
#include "veltrane_error.h"

#include <QHash>
#include <QSet>

#include <cstdio>
#include <tuple>
#include <mutex>

namespace veltrane::cli {

using Json = nlohmann::ordered_json;

QStringList chosen_names(const CommandArguments& given, const QStringList& words, const std::function<QStringList()>& all) {
    if (given.has("all")) {
        if (!words.isEmpty()) throw UsageError{Cli::tr("Give either names or --all.")};
        return all();
    }
    if (words.isEmpty()) throw UsageError{Cli::tr("Give at least one AVD name, or --all.")};
    QSet<QString> seen;
    for (const QString& name : words)
        if (seen.contains(name)) throw UsageError{Cli::tr("%1 is given twice.").arg(name)};
        else seen.insert(name);
    return words;
}

bool acts_on_many(const CommandArguments& given, const QStringList& names) { return given.has("all") || names.size() > 1; }

int act_on(const CommandArguments& given, const QStringList& names, const QString& doing, const QString& done_verb,
           const std::function<Done(const QString&)>& action, const EachDevice& each) {
    if (!acts_on_many(given, names)) {
        Done done;
        const QString& name = names.value(0);
        try {
            try {
                done = action(name);
            } catch (const JobStop& stop) {
                throw VeltraneError(stop.reason);
            }
        } catch (const VeltraneError& error) {
            // The device's row, as several devices' results have it.
            if (given.json)
                print_json(Json{{"name", name.toStdString()}, {"ok", false}, {"error", error.message().toStdString()}});
            throw;
        }
        if (given.json) print_json(done.json);
        else print(done.line + QLatin1Char('\n'));
        return 0;
    }
    BulkProgress bulk;
    bulk.before = [&](int number, int count, const QString& name) {
        progress(Cli::tr("%1 %2 of %3: %4…").arg(doing).arg(number).arg(count).arg(name));
    };
    const auto work = [&](const QString& name) -> std::function<void()> {
        const Done done = action(name);
        return [&given, line = done.line] {
            if (!given.json) print(line + QLatin1Char('\n'));
        };
    };
    const QList<DeviceResult> results = each ? each(names, work, bulk)
                                             : for_each_device(
                                                   names, [&](const QString& name) { work(name)(); }, bulk);
    if (given.json) {
        Json array = Json::array();
        for (const DeviceResult& result : results) {
            Json object{{"name", result.name.toStdString()}, {"ok", result.ok}};
            object["error"] = result.ok ? Json(nullptr) : Json(result.error.toStdString());
            array.push_back(object);
        }
        print_json(array);
    } else {
        for (const QString& line : failure_lines(results)) warn(line);
        print(bulk_summary(done_verb, results, int(names.size())) + QLatin1Char('\n'));
    }
    const bool all_done = std::all_of(results.begin(), results.end(), [](const DeviceResult& result) { return result.ok; });
    return all_done ? 0 : 1;
}

QString missing_avd(const QString& name) { return Cli::tr("AVD does not exist: ") + name; }

void require_avd(const AndroidSdk& sdk, const QString& name) {
    if (!sdk.avds().contains(name)) throw VeltraneError(missing_avd(name));
}

FleetNow::FleetNow(const AndroidSdk& sdk) {
    // The AVD list is read from files while adb answers.
    std::tie(running, avds) = veltrane::alongside([&sdk] { return sdk.running_emulators(); }, [&sdk] { return sdk.avds(); });
}

QString serial_of(const FleetNow& fleet, const QString& name, bool guest) {
    if (!fleet.avds.contains(name)) throw VeltraneError(missing_avd(name));
    const auto found = fleet.running.constFind(name);
    if (found == fleet.running.constEnd()) throw VeltraneError(Cli::tr("Start %1 first.").arg(name));
    if (guest && !found->online)
        throw VeltraneError(Cli::tr("%1 is still starting. Try again once Android has connected to adb.").arg(name));
    return found->serial;
}

QStringList online_names(const FleetNow& fleet) {
    QStringList names;
    for (auto it = fleet.running.begin(); it != fleet.running.end(); ++it)
        if (it->online && fleet.avds.contains(it.key())) names << it.key();
    return names;
}

QStringList online_names(const AndroidSdk& sdk) { return online_names(FleetNow(sdk)); }

EachDevice at_once(int bound) {
    return [bound](const QStringList& names, const std::function<std::function<void()>(const QString&)>& work,
                   const BulkProgress& bulk) {
        // Each device's line waits for the others, so that lines follow the names' order.
        std::mutex kept;
        QHash<QString, std::function<void()>> reports;
        const QList<DeviceResult> results = for_each_device_at_once(
            names,
            [&](const QString& name) {
                std::function<void()> report = work(name);
                std::lock_guard lock(kept);
                reports.insert(name, std::move(report));
            },
            bulk, bound);
        for (const DeviceResult& result : results)
            if (result.ok) reports.value(result.name)();
        return results;
    };
}

}  // namespace veltrane::cli
