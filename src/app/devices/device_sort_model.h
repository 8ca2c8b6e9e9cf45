// The device table as the user sorts and filters it: every column by one
// kind of key, empty cells last whichever way a column is sorted, and
// equal values in the order of their names. Rows a command has just
// started or made are marked in bold.
#pragma once

#include <QSet>
#include <QSortFilterProxyModel>

class DeviceSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The rows of these devices in bold; none when empty.
    void set_marked(const QSet<QString>& names);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QSet<QString> marked_;
};
