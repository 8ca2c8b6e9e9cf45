// The IP and MAC cells: a value two running devices share is marked by its
// background, which a selected row's highlight covers; there it keeps a
// frame of the same colour, so a shared address never hides on the row the
// user is looking at.
#pragma once

#include <QStyledItemDelegate>

class SharedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
