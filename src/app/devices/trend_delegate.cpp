#include "devices/trend_delegate.h"

#include "devices/device_table_model.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

TrendDelegate::TrendDelegate(double least_top, QObject* parent) : QStyledItemDelegate(parent), least_top_(least_top) {}

void TrendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const auto values = index.data(DeviceTableModel::HistoryRole).value<QList<double>>();
    if (values.size() < 2) return;
    const double top = std::max(least_top_, *std::max_element(values.begin(), values.end()));
    if (top <= 0) return;
    // The band below the text; the newest sample at the right edge, each
    // older one a step to the left, so that the width stands for the time kept.
    const QRectF band = QRectF(option.rect).adjusted(4, option.rect.height() * 0.76, -4, -3);
    const double step = band.width() / (DeviceTableModel::kHistorySamples - 1);
    QPolygonF line;
    for (qsizetype i = 0; i < values.size(); ++i)
        line << QPointF(band.right() - step * double(values.size() - 1 - i), band.bottom() - band.height() * values[i] / top);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor colour = option.palette.color(QPalette::Highlight);
    colour.setAlpha(220);
    painter->setPen(QPen(colour, 1.5));
    painter->drawPolyline(line);
    painter->restore();
}
