// Keeps the height the user gives a dock at the window's bottom, by
// dragging its edge, in the settings file, and gives it back the first time
// the dock shows in a later run.
#pragma once

#include <QObject>

class QDockWidget;
class QMainWindow;
class SettingsSaver;

namespace veltrane {
class Settings;
}

class DockHeightMemory : public QObject {
public:
    DockHeightMemory(QMainWindow& window, QDockWidget& dock, veltrane::Settings& settings, SettingsSaver& saver);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore(bool visible);
    void remember();

    QMainWindow& window_;
    QDockWidget& dock_;
    veltrane::Settings& settings_;
    SettingsSaver& saver_;
    bool restored_ = false;
    int height_at_press_ = -1;
};
