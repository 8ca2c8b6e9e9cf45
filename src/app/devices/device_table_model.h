// The devices of the last refresh as a table: one row per AVD, updated in
// place so that the view keeps its selection, sorting and scroll position.
#pragma once

#include "device.h"
#include "place.h"
#include "proxy_check.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QList>
#include <QMap>

#include <optional>

// What was measured at one whole refresh: of a device, or the fleet's sums.
struct UsagePoint {
    double cpu_percent = 0;
    double memory_mb = 0;
};

class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, State, Serial, Ip, Mac, Proxy, ProxyCheck, Android, Play, Cpu, Memory, Place, ColumnCount };
    // Sorts addresses by their numbers, not their text; empty cells have no key.
    static constexpr int SortRole = Qt::UserRole + 1;
    // The CPU or Memory cell's values at the last whole refreshes, oldest
    // first, as a QList<double>; empty for a device that is not up.
    static constexpr int HistoryRole = Qt::UserRole + 2;
    // The last 10 minutes at the window's 12-second refresh.
    static constexpr int kHistorySamples = 50;

    explicit DeviceTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows of names still listed are updated, others inserted or removed.
    void set_devices(const QList<veltrane::Device>& devices);
    // Only the rows of these devices change, a new one is added; one still
    // running keeps the CPU and memory last measured when the update has none.
    void update_devices(const QList<veltrane::Device>& devices);
    const QList<veltrane::Device>& devices() const { return devices_; }
    // A device whose saved proxy changes loses the check of the old one.
    void set_proxies(const QMap<QString, QString>& proxies);
    // The last check of the proxies, by device; it replaces the one before.
    void set_proxy_checks(const QMap<QString, veltrane::ProxyCheck>& checks);
    // Each device's saved place; a device not named has none.
    void set_places(const QMap<QString, veltrane::Place>& places);
    bool has_places() const { return !places_.isEmpty(); }

    const veltrane::Device& device(int row) const { return devices_[row]; }
    std::optional<veltrane::Device> device(const QString& name) const;
    QStringList names() const;
    // -1 when no row holds that name.
    int row_of(const QString& name) const;
    // The text a cell shows, "—" for an empty one.
    QString text(int row, Column column) const;
    // Running devices sharing the cell's address or MAC with this one.
    QStringList sharing(int row, Column column) const;
    bool has_duplicates() const { return !shared_ips_.isEmpty() || !shared_macs_.isEmpty(); }
    // "40 running · CPU 312 % of 800 % · memory 61.2 of 64 GB": the measured
    // emulators' sums beside the host's totals.
    QString usage_summary(int logical_processors, std::optional<qint64> host_memory_mb) const;
    // Those sums at the last whole refreshes, oldest first.
    const QList<UsagePoint>& fleet_history() const { return fleet_history_; }

private:
    // Finds the values the devices share: the names whose cells that marks
    // or unmarks.
    QSet<QString> find_duplicates(const QList<veltrane::Device>& devices);
    void index_rows();
    // One dataChanged for each run of neighbouring rows: a view and its
    // sorting handle a few ranges, not a signal per row.
    void tell_changed(const QSet<QString>& names);
    QVariant sort_key(const veltrane::Device& device, Column column) const;
    QVariant history(const veltrane::Device& device, Column column) const;
    // A whole refresh's measures join the history; a device that is not up has none.
    void sample(const QList<veltrane::Device>& devices);

    QList<veltrane::Device> devices_;
    QHash<QString, int> rows_;  // by name
    QMap<QString, QString> proxies_;
    QMap<QString, veltrane::ProxyCheck> proxy_checks_;
    QMap<QString, veltrane::Place> places_;  // none empty
    QMap<QString, QStringList> shared_ips_, shared_macs_;
    QHash<QString, QList<UsagePoint>> history_;  // by name, at most kHistorySamples each
    QList<UsagePoint> fleet_history_;
};
