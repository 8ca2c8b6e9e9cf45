/*
 * Draws the icons of message boxes as coloured discs with a sign on them, and gives the
 * application its look. Qt asks the installed style for each standard icon; the four message box
 * icons are painted here and any other request goes on to QProxyStyle.
 */
#include "base/window_style.h"

#include "base/style_sheet.h"

#include <QApplication>
#include <QPainter>

namespace {

// A disc in one of the window's colours with a dark sign on it, at the
// sizes a message box asks for.
QIcon badge(const QColor& colour, const QString& sign) {
    QIcon icon;
    for (const int size : {32, 48, 64, 96}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The one pixel inset keeps the smoothed edge of the disc inside the pixmap.
        painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
        QFont font = painter.font();
        font.setBold(true);
        // Integer arithmetic: 32 gives a 20 pixel sign, 96 gives 60.
        font.setPixelSize(size * 5 / 8);
        painter.setFont(font);
        painter.setPen(QColor(0x10, 0x18, 0x27));
        painter.drawText(pixmap.rect(), Qt::AlignCenter, sign);
        // Painting has to end before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon WindowStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    switch (icon) {
        case SP_MessageBoxQuestion:
            return badge(QColor(0x63, 0xd2, 0xc1), QStringLiteral("?"));
        case SP_MessageBoxInformation:
            return badge(QColor(0x6c, 0xb4, 0xf5), QStringLiteral("i"));
        case SP_MessageBoxWarning:
            return badge(QColor(0xf2, 0xc1, 0x4e), QStringLiteral("!"));
        case SP_MessageBoxCritical:
            return badge(QColor(0xff, 0x8a, 0x80), QStringLiteral("×"));
        default:
            return QProxyStyle::standardIcon(icon, option, widget);
    }
}

void apply_window_look(QApplication& application) {
    // QApplication takes ownership of the style, so nothing here deletes it.
    application.setStyle(new WindowStyle);
    application.setStyleSheet(QString::fromUtf8(kStyle));
}
