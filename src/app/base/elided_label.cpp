#include "base/elided_label.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(false);
    // Its width is whatever the row leaves: its text never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::elided() const {
    // Its lines as one: a label of one line shows no line break either.
    return fontMetrics().horizontalAdvance(QString(text()).replace(QLatin1Char('\n'), QLatin1Char(' '))) > contentsRect().width();
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    // Its frame and the style sheet's background.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString line = QString(text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          fontMetrics().elidedText(line, Qt::ElideRight, area.width()), foregroundRole());
}

// The whole text, only when it does not show whole.
bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (elided()) QToolTip::showText(help->globalPos(), text(), this);
        else QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}
