/*
 * Draws the cell as usual, then, only if it is selected and the model gives it a background, adds
 * a two-pixel frame, inset so that it stays inside the cell.
 */
#include "devices/shared_cell_delegate.h"

#include <QPainter>

void SharedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant mark = index.data(Qt::BackgroundRole);
    if (!(option.state & QStyle::State_Selected) || !mark.isValid()) return;
    // Brighter than the mark itself, to stand out against the highlight.
    const QColor colour = mark.value<QBrush>().color().lighter(220);
    painter->save();
    painter->setPen(QPen(colour, 2));
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
}
