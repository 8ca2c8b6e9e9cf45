// The window's look: the style sheet, and a style whose message box icons
// are drawn for the dark window rather than taken from a light theme.
#pragma once

#include <QProxyStyle>

class QApplication;

class WindowStyle : public QProxyStyle {
    Q_OBJECT
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
};

// Gives the application the window's style and style sheet.
void apply_window_look(QApplication& application);
