// snapshot: list a device's saved states, save one, load it back, delete it.
#include "chosen_devices.h"
#include "commands.h"
#include "output.h"
#include "printable.h"
#include "snapshots.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QLocale>
#include <QMap>

#include <algorithm>

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

QStringList having(const QStringList& names, const QString& snapshot, bool (*has)(const QString&, const QString&)) {
    QStringList fitting;
    for (const QString& name : names)
        if (has(name, snapshot)) fitting << name;
    return fitting;
}

Json snapshots_json(const QString& name, const QList<Snapshot>& snapshots) {
    Json list = Json::array();
    for (const Snapshot& snapshot : snapshots)
        list.push_back({{"name", snapshot.name.toStdString()},
                        {"date", snapshot.date.toUTC().toString(Qt::ISODate).toStdString()},
                        {"size", snapshot.size},
                        {"usable", snapshot.usable()},
                        {"problem", snapshot.usable() ? Json(nullptr) : Json(snapshot.unusable.toStdString())}});
    return {{"name", name.toStdString()}, {"snapshots", list}};
}

// A line per snapshot, in columns: device, snapshot, date, size; one that
// cannot be used says why instead of its size. Folder names are escaped,
// so that each stays on its line and does nothing to the terminal.
QString snapshots_text(const QMap<QString, QList<Snapshot>>& by_device, const QStringList& names) {
    qsizetype device_width = 0, snapshot_width = 0;
    for (const QString& name : names)
        for (const Snapshot& snapshot : by_device.value(name)) {
            device_width = std::max(device_width, name.size());
            snapshot_width = std::max(snapshot_width, printable(snapshot.name).size());
        }
    QString text;
    for (const QString& name : names) {
        const QList<Snapshot> snapshots = by_device.value(name);
        if (snapshots.isEmpty()) text += Cli::tr("%1 has no snapshots.").arg(name) + QLatin1Char('\n');
        for (const Snapshot& snapshot : snapshots) {
            const QString size = QLocale::c().formattedDataSize(snapshot.size, 1, QLocale::DataSizeTraditionalFormat);
            text += name.leftJustified(device_width + 2) + printable(snapshot.name).leftJustified(snapshot_width + 2) +
                    snapshot.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("  ") +
                    (snapshot.usable() ? size : Cli::tr("not usable: %1").arg(snapshot.unusable)) + QLatin1Char('\n');
        }
    }
    return text;
}

int list_snapshots(Invocation& run, const QStringList& words) {
    const QStringList avds = run.sdk.avds();
    const QStringList names = chosen_names(run, words, [&] { return avds; });
    for (const QString& name : names)
        if (!avds.contains(name)) throw VeltraneError(missing_avd(name));
    QMap<QString, QList<Snapshot>> by_device;
    for (const QString& name : names) by_device.insert(name, Snapshots::list(name));
    if (!run.json) {
        print(snapshots_text(by_device, names));
    } else if (acts_on_many(run, names)) {
        Json array = Json::array();
        for (const QString& name : names) array.push_back(snapshots_json(name, by_device.value(name)));
        print_json(array);
    } else {
        print_json(snapshots_json(names[0], by_device.value(names[0])));
    }
    return 0;
}

}  // namespace

int snapshot_command(Invocation& run) {
    QStringList words = run.words;
    const QString action = words.takeFirst();
    if (action == QLatin1String("list")) return list_snapshots(run, words);
    if (action != QLatin1String("save") && action != QLatin1String("load") && action != QLatin1String("delete"))
        throw UsageError{Cli::tr("snapshot takes list, save, load or delete, not %1.").arg(action)};
    if (words.isEmpty()) throw UsageError{Cli::tr("Give the snapshot's name, then the devices.")};
    const QString snapshot = validate_snapshot_name(words.takeFirst());
    const Snapshots snapshots(run.sdk);
    if (action == QLatin1String("save")) {
        const QStringList names = chosen_names(run, words, [&] { return online_names(run.sdk); });
        return act_on(run, names, Cli::tr("Saving the state of"), Cli::tr("Saved the state of"), [&](const QString& name) {
            require_avd(run.sdk, name);
            snapshots.save(name, snapshot);
            return Done{Cli::tr("Saved the state of %1 as %2.").arg(name, snapshot),
                        Json{{"saved", snapshot.toStdString()}, {"name", name.toStdString()}}};
        });
    }
    if (action == QLatin1String("load")) {
        const QStringList names =
            chosen_names(run, words, [&] { return having(online_names(run.sdk), snapshot, Snapshots::has); });
        return act_on(run, names, Cli::tr("Restoring the state of"), Cli::tr("Restored the state of"), [&](const QString& name) {
            require_avd(run.sdk, name);
            snapshots.load(name, snapshot);
            return Done{Cli::tr("Loaded the snapshot %1 into %2.").arg(snapshot, name),
                        Json{{"loaded", snapshot.toStdString()}, {"name", name.toStdString()}}};
        });
    }
    const QStringList names = chosen_names(run, words, [&] { return having(run.sdk.avds(), snapshot, Snapshots::has_entry); });
    return act_on(run, names, Cli::tr("Deleting the snapshot of"), Cli::tr("Deleted the snapshot of"), [&](const QString& name) {
        require_avd(run.sdk, name);
        snapshots.remove(name, snapshot);
        return Done{Cli::tr("Deleted the snapshot %1 of %2.").arg(snapshot, name),
                    Json{{"deleted", snapshot.toStdString()}, {"name", name.toStdString()}}};
    });
}

}  // namespace veltrane::cli
