/*
 * Orders the device table's rows by the source's sort keys and filters them by text before a view
 * shows them. Marked and held devices are remembered by name and looked up through the Name
 * column, so a mark or a hold follows its device when rows move. A setter given the set it already
 * has returns without disturbing the view.
 */
#include "devices/device_sort_model.h"

#include "devices/device_table_model.h"

#include <QFont>

QVariant DeviceSortModel::data(const QModelIndex& index, int role) const {
    // Reading the name asks for the display role, so it passes through this override without
    // entering this branch again.
    if (role == Qt::FontRole && !marked_.isEmpty() &&
        marked_.contains(index.siblingAtColumn(DeviceTableModel::Name).data().toString())) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return QSortFilterProxyModel::data(index, role);
}

void DeviceSortModel::set_marked(const QSet<QString>& names) {
    if (names == marked_) return;
    marked_ = names;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
}

void DeviceSortModel::set_filter_text(const QString& text) {
    filter_text_ = text;
    setFilterFixedString(text);
}

void DeviceSortModel::set_held(const QSet<QString>& names) {
    if (names == held_) return;
    held_ = names;
    invalidateRowsFilter();
}

QString DeviceSortModel::no_match_text() const {
    // A held row counts as shown even when it does not match, so the sentence stays away while one
    // remains.
    if (filter_text_.isEmpty() || rowCount() > 0) return {};
    return tr("No device matches “%1”.").arg(filter_text_);
}

bool DeviceSortModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
    if (!held_.isEmpty() &&
        held_.contains(sourceModel()->index(source_row, DeviceTableModel::Name, source_parent).data().toString()))
        return true;
    return QSortFilterProxyModel::filterAcceptsRow(source_row, source_parent);
}

bool DeviceSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // The view reverses the order for a descending sort: an empty cell is
    // the largest value going up and the smallest going down.
    if (!a.isValid() || !b.isValid()) {
        // Two empty cells fall through to the names below.
        if (a.isValid() != b.isValid()) return a.isValid() == (sortOrder() == Qt::AscendingOrder);
    } else if (const auto order = QVariant::compare(a, b); order != QPartialOrdering::Equivalent) {
        return order == QPartialOrdering::Less;
    }
    // Equal values keep the names' order whichever way the column is
    // sorted, so that a refresh never swaps them.
    const QString first = left.siblingAtColumn(DeviceTableModel::Name).data(sortRole()).toString();
    const QString second = right.siblingAtColumn(DeviceTableModel::Name).data(sortRole()).toString();
    // Swapped for a descending sort, so that the view's reversal puts the names back in rising
    // order.
    return sortOrder() == Qt::AscendingOrder ? first < second : second < first;
}
