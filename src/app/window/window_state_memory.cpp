/*
 * Catches the main window's close event with an event filter and stores four Qt state blobs
 * through the settings saver; restore() hands the same blobs back to the widgets. The window's
 * docks must have been added before restore() is called.
 */
#include "window/window_state_memory.h"

#include "base/settings_saver.h"
#include "settings.h"

#include <QEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QSplitter>

WindowStateMemory::WindowStateMemory(QMainWindow& window, QSplitter& splitter, QHeaderView& columns, veltrane::Settings& settings,
                                     SettingsSaver& saver)
    : QObject(&window), window_(window), splitter_(splitter), columns_(columns), settings_(settings), saver_(saver) {
    // The window is also this object's parent, so the filter lives as long as the window it
    // watches.
    window.installEventFilter(this);
}

bool WindowStateMemory::restore() {
    const veltrane::Settings::WindowLayout kept = settings_.window_layout();
    // Each part on its own: Qt leaves a part as it is when it cannot read it.
    if (!kept.columns.isEmpty()) columns_.restoreState(kept.columns);
    if (!kept.splitter.isEmpty()) splitter_.restoreState(kept.splitter);
    if (!kept.docks.isEmpty()) window_.restoreState(kept.docks);
    // On false the caller chooses a first size itself, even if the other parts were restored.
    return !kept.geometry.isEmpty() && window_.restoreGeometry(kept.geometry);
}

bool WindowStateMemory::eventFilter(QObject* watched, QEvent* event) {
    // Saves while the window is still open and lets the event pass on, so closing goes ahead as
    // usual.
    if (watched == &window_ && event->type() == QEvent::Close) save();
    return QObject::eventFilter(watched, event);
}

void WindowStateMemory::save() {
    const veltrane::Settings::WindowLayout now{window_.saveGeometry(), window_.saveState(), splitter_.saveState(),
                                               columns_.saveState()};
    // An unchanged layout causes no write.
    if (now == settings_.window_layout()) return;
    settings_.set_window_layout(now);
    saver_.save();
}
