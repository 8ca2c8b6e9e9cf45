// Entry point: the application, its style sheet and the main window.
#include "base/job_runner.h"
#include "base/window_style.h"
#include "wall/screen_wall.h"
#include "window/device_page.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The 250 ms named here is the timer in main(); the two must change together.
const char* const kUsage = R"(Usage: veltrane [--smoke-test] [--screenshot FILE [--wall]]

Veltrane runs many Android emulators with Google Play on one PC, from one window.
For scripts and machines without a display, use veltrane-cli (veltrane-cli --help).

Options:
  --help             show this help
  --version          show the version
  --smoke-test       open the window and close it after 250 ms
  --screenshot FILE  load the SDK, refresh the devices once, save a picture of the window
                     to FILE (PNG) and quit
  --wall             with --screenshot: show the wall of screens, and save the picture once
                     each running device's tile has its screen
)";

// Answered before any display is looked for.
bool asked_for(int argc, char* argv[], std::initializer_list<const char*> options) {
    // Skips the program's name, then looks for an exact match at every place, so "--help" counts
    // wherever it stands.
    for (int i = 1; i < argc; ++i)
        for (const char* option : options)
            if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

// Qt aborts when it finds no display; say so in a sentence instead.
bool display_available() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    // One variable that is set is enough. QT_QPA_PLATFORM counts because it can choose a platform
    // plugin, such as offscreen, that needs no display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
#endif
}

// An exception that escapes a slot is reported in a sentence, never an abort.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    // Qt passes events through here, timers and queued calls among them, so the slots they run are
    // inside the try. What main() calls directly, such as the window's constructor, is not. False
    // tells Qt that the event was not handled.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            QMessageBox::critical(activeWindow(), QStringLiteral("Veltrane"), QString::fromUtf8(error.what()));
            return false;
        }
    }
};

// Ends the event loop with the program's exit code, so it has to be called from within the loop.
// grab() renders the widget itself, so other windows in front of it do not show in the picture.
void save_picture(MainWindow& window, const QString& file) {
    const bool saved = window.grab().save(file, "PNG");
    if (!saved) std::fprintf(stderr, "veltrane: could not save the picture to %s.\n", qPrintable(file));
    QApplication::exit(saved ? 0 : 1);
}

// Once the wall shows a screen (or a stale mark) on every tile in view.
void save_when_the_wall_is_full(MainWindow& window, const QString& file) {
    auto* wall = window.findChild<ScreenWall*>(QStringLiteral("screen_wall"));
    // Before its first layout no tile is in view yet.
    const QStringList tiles = wall->tiles_in_view();
    // No tiles in view but some names means the layout is still to come, so it waits. No names at
    // all means an empty wall, which counts as full and is saved at once.
    const bool laid_out = !tiles.isEmpty() || wall->tile_names().isEmpty();
    const bool full = laid_out && std::all_of(tiles.begin(), tiles.end(), [wall](const QString& name) {
                          return !wall->picture(name).isNull() || wall->stale(name);
                      });
    // Looks again every 200 ms and sets no limit itself; the 30 s timer in take_screenshot() ends
    // the wait. The file name is captured by value because the caller's string may be gone by
    // then.
    if (full) save_picture(window, file);
    else QTimer::singleShot(200, &window, [&window, file] { save_when_the_wall_is_full(window, file); });
}

// Once the first refresh has filled the table, the window is saved as a
// picture; with `wall`, once the wall of screens has them too.
void take_screenshot(MainWindow& window, const QString& file, bool wall) {
    auto* table = window.findChild<QTableView*>(QStringLiteral("device_table"));
    // The signal comes for each job that ends, so this passes over those that leave others running
    // or the table still empty. With no devices the table stays empty, and the run ends through
    // the timer below with exit code 1.
    QObject::connect(&window.jobs(), &JobRunner::finished, &window, [&window, table, file, wall] {
        if (window.jobs().busy() || table->model()->rowCount() == 0) return;
        QTimer::singleShot(300, &window, [&window, file, wall] {
            if (!wall) return save_picture(window, file);
            auto* button = window.findChild<QAbstractButton*>(QStringLiteral("wall_button"));
            // A click on a checked button would switch the wall off again.
            if (!button->isChecked()) button->click();
            save_when_the_wall_is_full(window, file);
        });
    });
    // The deadline is not cancelled on success: save_picture() ends the event loop first, and then
    // the timer no longer fires.
    QTimer::singleShot(30000, &window, [wall] {
        std::fputs(wall ? "veltrane: the devices' screens were not all shown within 30 s; no picture was saved.\n"
                        : "veltrane: the devices were not shown within 30 s; no picture was saved.\n",
                   stderr);
        QApplication::exit(1);
    });
}

}  // namespace

int main(int argc, char* argv[]) {
    // These options and the display check come before the Application is made, because its
    // constructor is what aborts without a display.
    if (asked_for(argc, argv, {"--help", "-h"})) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (asked_for(argc, argv, {"--version"})) {
        // The version is joined to the text at compile time, so the macro has to be a string
        // literal.
        std::fputs("veltrane " VELTRANE_VERSION "\n", stdout);
        return 0;
    }
    if (!display_available()) {
        std::fputs("veltrane: no display was found (DISPLAY and WAYLAND_DISPLAY are not set); use veltrane-cli instead.\n",
                   stderr);
        return 1;
    }
    Application app(argc, argv);
    apply_window_look(app);
    // Read from the application, not argv, as Qt takes out the options it handles itself, such as
    // -platform.
    const QStringList arguments = app.arguments();
    const bool smoke_test = arguments.contains(QStringLiteral("--smoke-test"));
    const qsizetype screenshot = arguments.indexOf(QStringLiteral("--screenshot"));
    // indexOf() gives -1 when the option is absent. With "--screenshot" as the last of two
    // arguments it gives 1, and 1 + 1 reaches the size 2, so there is no file name to read.
    if (screenshot >= 0 && screenshot + 1 >= arguments.size()) {
        std::fputs("veltrane: --screenshot needs a file name.\n", stderr);
        return 2;
    }
    // Declared after the application, so it is destroyed before it, as Qt requires of widgets.
    MainWindow window(smoke_test);
    window.show();
    if (smoke_test) QTimer::singleShot(250, &app, &QApplication::quit);
    if (screenshot >= 0) take_screenshot(window, arguments[screenshot + 1], arguments.contains(QStringLiteral("--wall")));
    return app.exec();
}
