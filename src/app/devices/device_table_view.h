// The device table: the fleet's rows sorted and filtered, the selection by
// name, copying, .apk files dropped on rows, and a row's menu.
#pragma once

#include "device.h"
#include "devices/device_table_model.h"

#include <QTableView>

class DeviceSortModel;
class QAbstractItemView;
class QTimer;

// "No device matches “xyz”." in the middle of a view of the table's rows,
// while the filter leaves none.
void paint_no_match(QAbstractItemView& view);

class DeviceTableView : public QTableView {
    Q_OBJECT
public:
    explicit DeviceTableView(DeviceTableModel& model, QWidget* parent = nullptr);

    // Shows the rows where some cell holds the text, whatever its case; when
    // none does, the table says so.
    void set_filter(const QString& text);
    // The rows a running job acts on stay in view, whether they match the
    // filter or not, until this is called again (empty once it ends).
    void hold_rows(const QStringList& names);
    // The "Proxy check" column, hidden until proxies have been checked.
    void show_proxy_checks();
    // A column hidden until it has something to show, such as "Place".
    void show_column(DeviceTableModel::Column column);
    // A row's menu: these commands, the copies, then those.
    void set_menu_commands(const QList<QAction*>& first, const QList<QAction*>& last);

    // The selected device's name when one is selected, else empty.
    QString selected_name() const;
    // Every selected device's name, in the table's order.
    QStringList selected_names() const;
    QList<veltrane::Device> selected_devices() const;
    qsizetype selected_count() const;
    void select(const QString& name);

    // A whole refresh removes rows, which hand their selection to a
    // neighbour: the selection follows names instead, or the row named by
    // select_after_refresh(). The name to keep, taken before the refresh:
    QString name_to_keep();
    void keep_selected(const QString& name);
    void select_after_refresh(const QString& name) { select_after_refresh_ = name; }

    // Rows a command started or made, shown without touching the selection:
    // scrolled into view and in bold for a few seconds, those not listed yet
    // once a refresh lists them.
    void show_rows(const QStringList& names);

signals:
    void selection_changed();
    // .apk files dropped on the selection, or on a row that is then selected.
    void apks_dropped(const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The proxy column takes the room the other columns leave, never less
    // than an address needs: a narrower table scrolls instead.
    void fit_proxy_column();
    void context_menu(const QPoint& position);
    // The header's menu: a column shown or hidden, the name always shown.
    void column_menu(const QPoint& position);
    // The columns that hold more room than their contents give it up until
    // the last one is in view, as when "Proxy check" joins them.
    void make_room();
    QModelIndexList rows_in_order() const;
    void copy_rows() const;
    void copy_cell(int column) const;
    void scroll_to_shown();

    DeviceTableModel& model_;
    DeviceSortModel* sorted_;
    QList<QAction*> menu_first_, menu_last_;
    QString select_after_refresh_;
    QStringList to_show_;
    QTimer* unmark_;
};
