/*
 * Measures a dock's height around a mouse drag on the window, saves it when it changed, and
 * applies the saved height once. The event filter notes the height at the press and queues
 * remember() at the release; restore() hangs on the dock's visibility signal.
 */
#include "window/dock_height_memory.h"

#include "base/settings_saver.h"
#include "settings.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>

#include <utility>

DockHeightMemory::DockHeightMemory(QMainWindow& window, QDockWidget& dock, veltrane::Settings& settings, SettingsSaver& saver)
    : QObject(&dock), window_(window), dock_(dock), settings_(settings), saver_(saver) {
    connect(&dock, &QDockWidget::visibilityChanged, this, &DockHeightMemory::restore);
    // The window itself handles the drag of the edge between a dock and
    // the rest: a press and a release on the window around a new height.
    window.installEventFilter(this);
}

bool DockHeightMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        // The filter runs before the window handles the event, so remember() is queued to measure
        // only after the release has been dealt with.
        if (event->type() == QEvent::MouseButtonPress) height_at_press_ = dock_.height();
        else if (event->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(this, &DockHeightMemory::remember, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void DockHeightMemory::restore(bool visible) {
    if (!visible || restored_) return;
    restored_ = true;
    if (const auto height = settings_.log_panel_height(); height && !dock_.isFloating())
        window_.resizeDocks({&dock_}, {*height}, Qt::Vertical);
}

void DockHeightMemory::remember() {
    // Taking the height resets it to -1, so a release with no press before it saves nothing.
    const int before = std::exchange(height_at_press_, -1);
    if (before < 0 || !dock_.isVisible() || dock_.isFloating() || dock_.height() == before) return;
    settings_.set_log_panel_height(dock_.height());
    saver_.save();
}
