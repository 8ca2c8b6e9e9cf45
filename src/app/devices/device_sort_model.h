// The device table as the user sorts and filters it: every column by one
// kind of key, empty cells last whichever way a column is sorted, and
// equal values in the order of their names. Rows a command has just
// started or made are marked in bold; those a running job acts on stay
// whatever the filter.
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
    // Shows the rows where some cell holds the text, whatever its case.
    void set_filter_text(const QString& text);
    // The rows of these devices stay shown whether they match or not.
    void set_held(const QSet<QString>& names);
    // "No device matches “xyz”." while the filter leaves no row, else empty.
    QString no_match_text() const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    QSet<QString> marked_;
    QSet<QString> held_;
    QString filter_text_;
};
