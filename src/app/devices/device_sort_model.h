// The device table as the user sorts and filters it: every column by one
// kind of key, and empty cells last whichever way a column is sorted.
#pragma once

#include <QSortFilterProxyModel>

class DeviceSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
