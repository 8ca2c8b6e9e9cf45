/*
 * Keeps the devices as table rows and turns a cell into its text, tooltip, colours, sort key or
 * trend when a view asks. Whole refreshes enter through set_devices, which also takes a usage
 * sample; looks at a few rows enter through update_devices, which takes none. Both let
 * find_duplicates renew the shared addresses that sharing() reads, then pass the changed names to
 * tell_changed. Rows are found through a name index, which must be renewed when rows shift and
 * before a name is looked up. Proxies, checks and places are kept by name, so they may arrive
 * before their device has a row.
 */
#include "devices/device_table_model.h"

#include "duplicates.h"

#include <QBrush>
#include <QColor>
#include <QHostAddress>
#include <QSet>

#include <algorithm>

using veltrane::Device;
using veltrane::DeviceState;

namespace {

// text() puts this in for an empty value and data() compares with it to recognise an empty cell,
// so both must use the one constant.
const QString kEmptyCell = QStringLiteral("—");

// Each state its own colour; the text says it as well.
QColor state_colour(DeviceState state) {
    switch (state) {
        case DeviceState::Running:
            return QColor(0x63, 0xd2, 0x7c);
        case DeviceState::Booting:
            return QColor(0xf2, 0xc1, 0x4e);
        case DeviceState::Starting:
            return QColor(0x6c, 0xb4, 0xf5);
        case DeviceState::Stopping:
            return QColor(0xc9, 0x9c, 0xf0);
        case DeviceState::Stopped:
            return QColor(0x9c, 0xae, 0xc5);
        case DeviceState::MissingImage:
            return QColor(0xf2, 0x7a, 0x6b);
        case DeviceState::Crashed:
            return QColor(0xff, 0x5c, 0xa8);
        case DeviceState::NotAnswering:
            return QColor(0xff, 0x9f, 0x43);
    }
    return {};
}

// States in the order a fleet comes up, for sorting.
int state_rank(DeviceState state) {
    switch (state) {
        case DeviceState::Crashed:
            return 0;
        case DeviceState::Running:
            return 1;
        case DeviceState::Booting:
            return 2;
        case DeviceState::Starting:
            return 3;
        case DeviceState::Stopping:
            return 4;
        case DeviceState::Stopped:
            return 5;
        case DeviceState::MissingImage:
            return 6;
        case DeviceState::NotAnswering:
            // Shares Running's rank, so the two states sort together and the names decide the
            // order among them.
            return 1;
    }
    return 7;
}

// What a proxy check found, in a few words; the tooltip has the sentence.
QString check_text(const veltrane::ProxyCheck& check) {
    using Outcome = veltrane::ProxyCheck::Outcome;
    switch (check.outcome) {
        case Outcome::Reachable:
            // A reachable proxy without a measured time reads 0 ms.
            return DeviceTableModel::tr("Works · %1 ms").arg(check.round_trip_ms.value_or(0));
        case Outcome::Refused:
            return DeviceTableModel::tr("Refused");
        case Outcome::TimedOut:
            return DeviceTableModel::tr("No answer");
        case Outcome::HostNotFound:
            return DeviceTableModel::tr("Host not found");
        case Outcome::LookupTimedOut:
            return DeviceTableModel::tr("Name lookup timed out");
        case Outcome::NeedsPassword:
            return DeviceTableModel::tr("Asks for a password");
        case Outcome::Declined:
            return DeviceTableModel::tr("Declined: %1").arg(check.detail);
        case Outcome::Failed:
            return DeviceTableModel::tr("Failed");
    }
    return {};
}

// "Booted 23.4 s after its launch.", for an emulator this program started.
QString boot_text(const Device& device) {
    if (!device.boot_seconds) return {};
    return DeviceTableModel::tr("Booted %1 s after its launch.").arg(QString::number(*device.boot_seconds, 'f', 1));
}

// The whole place, each part named: the cell leaves out what it is.
QString place_tooltip(const veltrane::Place& place) {
    QStringList lines;
    if (place.location) {
        // With the other three parts left empty, place_text has nothing but the location to write.
        const veltrane::Place location_only{place.location, {}, {}, {}};
        lines << DeviceTableModel::tr("Location: %1 (latitude, longitude)").arg(veltrane::place_text(location_only));
    }
    // Unlike the location, the time zone, speed and latency get a line even when unset, with a
    // word for the default.
    lines << DeviceTableModel::tr("Time zone: %1")
                 .arg(place.time_zone.isEmpty() ? DeviceTableModel::tr("the PC's own") : place.time_zone);
    lines << DeviceTableModel::tr("Network speed: %1").arg(place.speed.isEmpty() ? DeviceTableModel::tr("full") : place.speed);
    lines << DeviceTableModel::tr("Network latency: %1")
                 .arg(place.latency.isEmpty() ? DeviceTableModel::tr("none") : place.latency);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// A missing measure counts as 0 in the sums. With 8 logical processors the CPU total reads 800 %;
// 62669 MB measured on a host of 65536 MB reads "61.2 of 64 GB".
QString DeviceTableModel::usage_summary(int logical_processors, std::optional<qint64> host_memory_mb) const {
    int running = 0;
    double cpu = 0, memory_mb = 0;
    for (const Device& device : devices_) {
        if (device.running()) ++running;
        cpu += device.cpu_percent.value_or(0);
        memory_mb += double(device.memory_mb.value_or(0));
    }
    QString text =
        tr("%1 running · CPU %2 % of %3 %").arg(running).arg(QString::number(cpu, 'f', 0)).arg(logical_processors * 100);
    // Without the host's total there is nothing to compare with, so the memory part is left out
    // altogether.
    if (host_memory_mb)
        text += tr(" · memory %1 of %2 GB")
                    .arg(QString::number(memory_mb / 1024, 'f', 1), QString::number(double(*host_memory_mb) / 1024, 'f', 0));
    return text;
}

DeviceTableModel::DeviceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Cells have no children, and Qt expects 0 for a valid parent; otherwise a view or proxy that
// walks trees would look for rows below each cell.
int DeviceTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(devices_.size()); }

int DeviceTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString DeviceTableModel::text(int row, Column column) const {
    // The row is not checked here: callers must pass one from 0 to rowCount() - 1.
    const Device& device = devices_[row];
    QString value;
    switch (column) {
        case Name:
            value = device.name;
            break;
        case State:
            value = veltrane::state_text(device.state);
            break;
        case Serial:
            value = device.serial;
            break;
        case Ip:
            value = device.ip_text();
            break;
        case Mac:
            value = device.mac_text();
            break;
        case Proxy:
            value = proxies_.value(device.name);
            break;
        case ProxyCheck:
            if (const auto check = proxy_checks_.constFind(device.name); check != proxy_checks_.constEnd())
                value = check_text(*check);
            break;
        case Android:
            value = device.api_level;
            break;
        case Play:
            value = veltrane::play_text(device);
            break;
        case Cpu:
            value = veltrane::cpu_text(device);
            break;
        case Memory:
            if (device.memory_mb) value = veltrane::memory_text(double(*device.memory_mb));
            break;
        case Place:
            value = veltrane::place_text(places_.value(device.name));
            break;
        case ColumnCount:
            break;
    }
    return value.isEmpty() ? kEmptyCell : value;
}

QStringList DeviceTableModel::sharing(int row, Column column) const {
    const Device& device = devices_[row];
    if (!device.running()) return {};
    // Columns other than Ip and Mac yield nullopt, which lets data() ask about a cell of whatever
    // column. Because one branch is nullopt the expression makes a temporary, and the const
    // reference keeps it alive until the function returns.
    const std::optional<QString>& value = column == Ip ? device.ip : column == Mac ? device.mac : std::nullopt;
    if (!value) return {};
    QStringList others = (column == Ip ? shared_ips_ : shared_macs_).value(*value);
    others.removeAll(device.name);
    return others;
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= devices_.size()) return {};
    const auto column = Column(index.column());
    const Device& device = devices_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return text(index.row(), column);
        // An empty cell is read as a word, not as its dash.
        case Qt::AccessibleTextRole:
            return text(index.row(), column) == kEmptyCell ? tr("none") : QVariant();
        // The first text that applies wins: a shared address before anything else, and for a state
        // the end of the crash log, then the problem, then the boot time.
        case Qt::ToolTipRole: {
            const QStringList others = sharing(index.row(), column);
            if (!others.isEmpty()) return tr("Also on %1").arg(others.join(QStringLiteral(", ")));
            if (column == Name) return device.boot_seconds ? device.name + QLatin1Char('\n') + boot_text(device) : device.name;
            if (column == State && !device.crash_log.isEmpty()) return tr("Its log ends:\n%1").arg(device.crash_log);
            if (column == State && !device.problem.isEmpty()) return device.problem;
            if (column == State && device.boot_seconds) return boot_text(device);
            if (column == ProxyCheck && proxy_checks_.contains(device.name)) return proxy_checks_.value(device.name).sentence();
            if (column == Place && places_.contains(device.name)) return place_tooltip(places_.value(device.name));
            return {};
        }
        case Qt::ForegroundRole:
            if (column == State) return QBrush(state_colour(device.state));
            if (column == ProxyCheck && proxy_checks_.contains(device.name))
                return QBrush(proxy_checks_.value(device.name).reachable() ? QColor(0x63, 0xd2, 0x7c) : QColor(0xf2, 0x7a, 0x6b));
            return {};
        case Qt::BackgroundRole:
            // The same test as the tooltip's, so a cell with this background can also name the
            // devices it shares with.
            if (!sharing(index.row(), column).isEmpty()) return QBrush(QColor(0x7a, 0x2e, 0x3a));
            return {};
        case SortRole:
            return sort_key(device, column);
        case HistoryRole:
            return history(device, column);
        default:
            return {};
    }
}

// One kind of key per column; nothing for an empty cell.
QVariant DeviceTableModel::sort_key(const Device& device, Column column) const {
    // An invalid QVariant stands for an empty cell, which DeviceSortModel::lessThan puts last in
    // both directions. An empty string would be compared as a value and come first in a rising
    // sort.
    const auto lowered = [](const QString& value) { return value.isEmpty() ? QVariant() : QVariant(value.toLower()); };
    switch (column) {
        case Name:
            return device.name.toLower();
        case State:
            return state_rank(device.state);
        case Serial:
            if (device.serial.isEmpty()) return {};
            // "emulator-5554" gives 5554 and so comes before "emulator-10000", which would be
            // first if compared as text. A serial without a hyphen gives 0.
            return device.serial.section(QLatin1Char('-'), 1).toInt();
        case Ip: {
            if (!device.ip) return {};
            const QHostAddress address(*device.ip);
            // Not an IPv4 address: after every one that is.
            return address.protocol() == QAbstractSocket::IPv4Protocol ? qint64(address.toIPv4Address()) : qint64(1) << 32;
        }
        case Mac:
            return lowered(device.mac.value_or(QString()));
        case Proxy:
            return lowered(proxies_.value(device.name));
        case ProxyCheck: {
            // Working proxies first, fastest first; then the failures by kind.
            const auto check = proxy_checks_.constFind(device.name);
            if (check == proxy_checks_.constEnd()) return {};
            // A round trip of 85 ms gives the key 85, while failures start at 2^40, which as
            // milliseconds would be more than 34 years, so a real time does not reach them. Adding
            // the outcome keeps failures of one kind together.
            return check->reachable() ? check->round_trip_ms.value_or(0) : (qint64(1) << 40) + qint64(check->outcome);
        }
        case Android: {
            bool whole = false;
            const int level = device.api_level.toInt(&whole);
            // A level that is not a whole number still shows its text, but sorts with the empty
            // cells.
            return whole ? QVariant(level) : QVariant();
        }
        case Play:
            return device.play ? QVariant(int(*device.play)) : QVariant();
        case Cpu:
            return device.cpu_percent ? QVariant(*device.cpu_percent) : QVariant();
        case Memory:
            return device.memory_mb ? QVariant(*device.memory_mb) : QVariant();
        case Place:
            return lowered(veltrane::place_text(places_.value(device.name)));
        case ColumnCount:
            break;
    }
    return {};
}

QVariant DeviceTableModel::history(const Device& device, Column column) const {
    if (column != Cpu && column != Memory) return {};
    QList<double> values;
    for (const UsagePoint& point : history_.value(device.name)) values << (column == Cpu ? point.cpu_percent : point.memory_mb);
    // A device without samples gives a valid variant holding an empty list; columns without a
    // trend give an invalid one.
    return QVariant::fromValue(values);
}

namespace {

template <typename T>
void keep_last(QList<T>& samples) {
    // Samples are appended, so the oldest lie at the front: a list of 51 loses its first.
    if (samples.size() > DeviceTableModel::kHistorySamples) samples.remove(0, samples.size() - DeviceTableModel::kHistorySamples);
}

}  // namespace

// Builds the histories anew instead of editing them: what is not copied into `kept` is forgotten,
// so devices gone from the list need no removal of their own.
void DeviceTableModel::sample(const QList<Device>& devices) {
    QHash<QString, QList<UsagePoint>> kept;
    UsagePoint fleet;
    for (const Device& device : devices) {
        // Added before the skip below, so a device with just one of the two measures still counts
        // in the fleet's sums.
        fleet.cpu_percent += device.cpu_percent.value_or(0);
        fleet.memory_mb += double(device.memory_mb.value_or(0));
        // A device skipped here is not copied, so its earlier samples go as well and its trend
        // starts afresh at the next full measure.
        if (!device.is_up() || !device.cpu_percent || !device.memory_mb) continue;
        QList<UsagePoint>& points = kept[device.name] = history_.value(device.name);
        points.append({*device.cpu_percent, double(*device.memory_mb)});
        keep_last(points);
    }
    history_ = kept;
    // Appended even when nothing was measured, as zeros, so that one point stands for one whole
    // refresh.
    fleet_history_.append(fleet);
    keep_last(fleet_history_);
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (Column(section)) {
        case Name:
            return tr("Name");
        case State:
            return tr("Status");
        case Serial:
            return tr("Serial");
        case Ip:
            return tr("Private IP");
        case Mac:
            return tr("Wi-Fi MAC");
        case Proxy:
            return tr("TCP proxy");
        case ProxyCheck:
            return tr("Proxy check");
        case Android:
            return tr("Android");
        case Play:
            return tr("Play");
        case Cpu:
            return tr("CPU");
        case Memory:
            return tr("Memory");
        case Place:
            return tr("Place");
        case ColumnCount:
            break;
    }
    return {};
}

std::optional<Device> DeviceTableModel::device(const QString& name) const {
    const int row = row_of(name);
    // Returns a copy, which stays usable when rows later move or the device leaves the table.
    return row < 0 ? std::nullopt : std::optional<Device>(devices_[row]);
}

QStringList DeviceTableModel::names() const {
    QStringList names;
    for (const Device& device : devices_) names << device.name;
    return names;
}

int DeviceTableModel::row_of(const QString& name) const { return rows_.value(name, -1); }

// Needed after a removal or an insertion between rows: those below have moved, and row_of would
// otherwise point at a neighbour.
void DeviceTableModel::index_rows() {
    rows_.clear();
    for (int row = 0; row < devices_.size(); ++row) rows_.insert(devices_[row].name, row);
}

void DeviceTableModel::tell_changed(const QSet<QString>& names) {
    QList<int> rows;
    for (const QString& name : names)
        if (const int row = row_of(name); row >= 0) rows << row;
    // The runs below are found by comparing neighbours, so the rows must be in rising order: 2, 3,
    // 4 and 7 are told as 2 to 4, then 7.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (qsizetype first = 0; first < rows.size();) {
        qsizetype last = first;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) ++last;
        emit dataChanged(index(rows[first], 0), index(rows[last], ColumnCount - 1));
        first = last + 1;
    }
}

// A device that already has a row keeps its place even when the list orders it differently; the
// position in the list counts for new names alone.
void DeviceTableModel::set_devices(const QList<Device>& devices) {
    QSet<QString> listed;
    for (const Device& device : devices) listed.insert(device.name);
    // Gone names first, from the bottom, so that the rows above keep their places.
    for (int row = int(devices_.size()) - 1; row >= 0; --row) {
        if (listed.contains(devices_[row].name)) continue;
        beginRemoveRows({}, row, row);
        devices_.removeAt(row);
        endRemoveRows();
    }
    // The removals have moved rows up, and the loop below looks them up by name.
    index_rows();
    // A shared address marks the cells of rows that did not change too; a
    // new sample changes the trend of a row whose numbers stayed.
    QSet<QString> changed = find_duplicates(devices);
    // Done, like the search for shared addresses, before rows are inserted, so that a view told of
    // a new row already finds its trend and its marks.
    sample(devices);
    for (auto it = history_.cbegin(); it != history_.cend(); ++it) changed.insert(it.key());
    for (int index = 0; index < devices.size(); ++index) {
        const Device& device = devices[index];
        const int row = row_of(device.name);
        if (row < 0) {
            // The cap matters when the list repeats a name: for A, A, B in an empty table, B has
            // index 2 while just one row exists, so it goes in at 1.
            const int at = std::min(index, int(devices_.size()));
            beginInsertRows({}, at, at);
            devices_.insert(at, device);
            // Renewed before endInsertRows, so that whoever reacts to the insertion finds the rows
            // by name at their new places.
            index_rows();
            endInsertRows();
        } else if (devices_[row] != device) {
            devices_[row] = device;
            changed.insert(device.name);
        }
    }
    // Told last, when the listed devices have their rows; names that lost theirs, such as a
    // removed device that shared an address, are passed over.
    tell_changed(changed);
}

// Takes no usage sample: a trend grows by one point per whole refresh, and looks at a few rows in
// between would distort its time scale.
void DeviceTableModel::update_devices(const QList<Device>& devices) {
    QSet<QString> changed;
    for (const Device& device : devices) {
        const int row = row_of(device.name);
        if (row < 0) {
            beginInsertRows({}, rowCount(), rowCount());
            devices_.append(device);
            // Appending moves no other row, so one new entry is enough and index_rows() need not
            // run.
            rows_.insert(device.name, int(devices_.size()) - 1);
            endInsertRows();
            continue;
        }
        Device updated = device;
        const Device& before = devices_[row];
        // A look without measures would blank the numbers until the next whole refresh. They are
        // carried over while state and serial stay the same; after a change of either they may
        // belong to an earlier run, so they are dropped.
        if (!updated.cpu_percent && updated.state == before.state && updated.serial == before.serial) {
            updated.cpu_percent = before.cpu_percent;
            updated.memory_mb = before.memory_mb;
        }
        // Compared after the carry-over, or a look without measures would count as a change by
        // itself.
        if (devices_[row] == updated) continue;
        // Without this, HistoryRole would go on giving the old trend until the next whole refresh.
        if (!updated.is_up()) history_.remove(device.name);
        devices_[row] = updated;
        changed.insert(device.name);
    }
    // Searches the whole table rather than the update, because a device in it may share an address
    // with a row outside it.
    changed.unite(find_duplicates(devices_));
    tell_changed(changed);
}

void DeviceTableModel::set_proxies(const QMap<QString, QString>& proxies) {
    proxies_ = proxies;
    // A check speaks of the proxy it tried, so it is kept only while that proxy is still the one
    // saved for the device.
    proxy_checks_.removeIf([&](const auto& check) { return check.value().proxy != proxies_.value(check.key()); });
    // Proxy and ProxyCheck are neighbours in Column, so one range covers both; they must stay in
    // this order. Without rows, rowCount() - 1 would be -1 and give an invalid index.
    if (!devices_.isEmpty()) emit dataChanged(index(0, Proxy), index(rowCount() - 1, ProxyCheck));
}

void DeviceTableModel::set_proxy_checks(const QMap<QString, veltrane::ProxyCheck>& checks) {
    proxy_checks_ = checks;
    if (!devices_.isEmpty()) emit dataChanged(index(0, ProxyCheck), index(rowCount() - 1, ProxyCheck));
}

void DeviceTableModel::set_places(const QMap<QString, veltrane::Place>& places) {
    places_ = places;
    // With the empty ones gone, has_places() and the tooltip's contains() can take an entry as
    // proof that there is a place to show.
    places_.removeIf([](const auto& place) { return place.value().empty(); });
    if (!devices_.isEmpty()) emit dataChanged(index(0, Place), index(rowCount() - 1, Place));
}

QSet<QString> DeviceTableModel::find_duplicates(const QList<Device>& devices) {
    const veltrane::SharedAddresses shared = veltrane::shared_addresses(devices);
    QSet<QString> marked;
    using Shared = QMap<QString, QStringList>;
    // Names from the old groups and the new are both needed: if Lab_01 and Lab_02 shared an
    // address and now Lab_02 and Lab_03 do, Lab_01 must lose its mark and Lab_03 gain one.
    // Unchanged groups return an empty set, so nothing is repainted for them.
    if (shared.ips != shared_ips_ || shared.macs != shared_macs_)
        for (const Shared* values : {&std::as_const(shared_ips_), &std::as_const(shared_macs_), &shared.ips, &shared.macs})
            for (const QStringList& names : *values)
                for (const QString& name : names) marked.insert(name);
    // Stored after the comparison, which needs the old groups, and before the callers emit
    // dataChanged, so that views repaint from the new ones.
    shared_ips_ = shared.ips;
    shared_macs_ = shared.macs;
    return marked;
}
