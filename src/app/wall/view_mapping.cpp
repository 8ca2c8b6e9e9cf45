#include "wall/view_mapping.h"

#include <QRectF>

using veltrane::control::Orientation;

QRectF fitted_rect(QSize view, QSize picture) {
    if (view.isEmpty() || picture.isEmpty()) return {};
    const QSizeF fitted = QSizeF(picture).scaled(QSizeF(view), Qt::KeepAspectRatio);
    return {QPointF((view.width() - fitted.width()) / 2, (view.height() - fitted.height()) / 2), fitted};
}

std::optional<QPointF> display_fraction(QPointF at, QSize view, QSize picture, Orientation orientation) {
    const QRectF shown = fitted_rect(view, picture);
    if (shown.isEmpty()) return std::nullopt;
    // A point on the last pixel's far edge still lands on that pixel.
    const double u = (at.x() - shown.left()) / shown.width();
    const double v = (at.y() - shown.top()) / shown.height();
    if (u < 0 || u > 1 || v < 0 || v > 1) return std::nullopt;
    // Landscape is the device turned a quarter anticlockwise: the natural
    // top edge is on the left of what is shown.
    switch (orientation) {
        case Orientation::Portrait:
            return QPointF(u, v);
        case Orientation::Landscape:
            return QPointF(1 - v, u);
        case Orientation::ReversePortrait:
            return QPointF(1 - u, 1 - v);
        case Orientation::ReverseLandscape:
            return QPointF(v, 1 - u);
    }
    return std::nullopt;
}
