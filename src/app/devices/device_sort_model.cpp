#include "devices/device_sort_model.h"

#include "devices/device_table_model.h"

bool DeviceSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // The view reverses the order for a descending sort: an empty cell is
    // the largest value going up and the smallest going down.
    if (!a.isValid() || !b.isValid()) {
        if (a.isValid() != b.isValid()) return a.isValid() == (sortOrder() == Qt::AscendingOrder);
    } else if (const auto order = QVariant::compare(a, b); order != QPartialOrdering::Equivalent) {
        return order == QPartialOrdering::Less;
    }
    // Equal values keep the names' order whichever way the column is
    // sorted, so that a refresh never swaps them.
    const QString first = left.siblingAtColumn(DeviceTableModel::Name).data(sortRole()).toString();
    const QString second = right.siblingAtColumn(DeviceTableModel::Name).data(sortRole()).toString();
    return sortOrder() == Qt::AscendingOrder ? first < second : second < first;
}
