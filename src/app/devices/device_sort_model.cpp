#include "devices/device_sort_model.h"

bool DeviceSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // The view reverses the order for a descending sort: an empty cell is
    // the largest value going up and the smallest going down.
    if (!a.isValid() || !b.isValid()) {
        if (a.isValid() == b.isValid()) return false;
        return a.isValid() == (sortOrder() == Qt::AscendingOrder);
    }
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}
