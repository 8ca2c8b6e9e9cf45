// The device table as the user sorts and filters it: every column by one
// kind of key, empty cells last whichever way a column is sorted, and
// equal values in the order of their names.
#pragma once

#include <QSortFilterProxyModel>

class DeviceSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
