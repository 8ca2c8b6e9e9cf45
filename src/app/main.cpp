// Entry point: the application, its style sheet and the main window.
#include "style.h"
#include "veltrane_window.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromUtf8(STYLE));
    const bool smoke_test = app.arguments().contains(QStringLiteral("--smoke-test"));
    Veltrane window(smoke_test);
    window.show();
    if (smoke_test) QTimer::singleShot(250, &app, &QApplication::quit);
    const int code = app.exec();
    if (window.busy) {
        // A job thread still runs and may be inside Qt or a tool call:
        // leave at once instead of tearing everything down under it.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
