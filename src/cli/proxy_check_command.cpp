// proxy --check NAME…|--all [--target HOST:PORT] [--timeout SECONDS]: whether each device's
// saved proxy reaches the target, checked 16 at a time.
#include "chosen_devices.h"
#include "commands.h"
#include "output.h"
#include "proxy_check.h"
#include "validators.h"

#include <cstdio>

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

// One row for each chosen name, in the order of the names. Either check is set and problem is
// empty, or problem is set and check stays empty; the pairing in proxy_check_command rests on
// this.
struct Row {
    QString name;
    std::optional<ProxyCheck> check;
    QString problem;  // no check: why
};

// Every object has the same keys, so a reader need not test for them: without a check, proxy,
// outcome and round_trip_ms are null, reachable is false and message carries the problem.
Json json_of(const Row& row) {
    Json object{{"name", row.name.toStdString()}};
    object["proxy"] = row.check ? Json(row.check->proxy.toStdString()) : Json(nullptr);
    object["reachable"] = row.check && row.check->reachable();
    object["outcome"] = row.check ? Json(row.check->outcome_name()) : Json(nullptr);
    object["round_trip_ms"] = row.check && row.check->round_trip_ms ? Json(*row.check->round_trip_ms) : Json(nullptr);
    object["message"] = (row.check ? row.check->sentence() : row.problem).toStdString();
    return object;
}

}  // namespace

int proxy_check_command(Invocation& run) {
    if (run.has("clear")) throw UsageError{Cli::tr("Choose --check or --clear, not both.")};
    QString target = run.settings.proxy_check_target();
    if (const auto given = run.value("target")) {
        target = given->trimmed();
        if (!is_host_and_port(target)) throw UsageError{Cli::tr("--target takes HOST:PORT, with a port from 1 to 65535.")};
    }
    const QStringList avds = run.sdk.avds();
    int time_limit = kProxyCheckLimitSeconds;
    if (const auto timeout = run.value("timeout")) {
        bool whole = false;
        time_limit = timeout->toInt(&whole);
        if (!whole || time_limit < 1 || time_limit > 600) throw UsageError{Cli::tr("--timeout takes 1 to 600 seconds.")};
    }
    // --all: every device with a proxy.
    const QStringList names = chosen_names(run, run.words, [&] {
        QStringList with_proxy;
        for (const QString& name : avds)
            if (!run.settings.proxy(name).isEmpty()) with_proxy << name;
        return with_proxy;
    });
    QList<Row> rows;
    QStringList proxies;
    for (const QString& name : names) {
        Row row{name, std::nullopt, {}};
        if (!avds.contains(name)) row.problem = missing_avd(name);
        else if (run.settings.proxy(name).isEmpty()) row.problem = Cli::tr("%1 has no proxy.").arg(name);
        else proxies << run.settings.proxy(name);
        rows << row;
    }
    if (!proxies.isEmpty()) progress(Cli::tr("Checking %1 proxy(ies) with %2…").arg(proxies.size()).arg(target));
    const QList<ProxyCheck> checks = check_proxies(proxies, target, time_limit);
    qsizetype next = 0, working = 0;
    for (Row& row : rows)
        if (row.problem.isEmpty()) {
            row.check = checks[next++];
            if (row.check->reachable()) ++working;
        }
    const bool per_device = acts_on_many(run, names);
    if (run.json) {
        Json array = Json::array();
        for (const Row& row : rows) array.push_back(json_of(row));
        print_json(per_device ? array : array[0]);
    } else {
        for (const Row& row : rows) {
            const QString sentence = row.check ? row.check->sentence() : row.problem;
            const QString line = (per_device ? row.name + QStringLiteral(": ") : QString()) + sentence;
            if (row.check && row.check->reachable()) print(line + QLatin1Char('\n'));
            else warn(line);
        }
        if (per_device) print(Cli::tr("%1 of %2 proxies work.\n").arg(working).arg(rows.size()));
    }
    return working == rows.size() ? 0 : 1;
}

}  // namespace veltrane::cli
