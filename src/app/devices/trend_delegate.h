// A CPU or memory cell: its number as any cell shows it, with the trend of
// the last minutes drawn along the cell's foot, beneath the text, so that
// the number stays readable.
#pragma once

#include <QStyledItemDelegate>

class TrendDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The line spans zero to the highest value, or to `least_top` when that
    // is higher: a CPU share of a few percent stays low in the cell.
    explicit TrendDelegate(double least_top, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    double least_top_;
};
