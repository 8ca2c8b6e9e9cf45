// Keeps the window as the user leaves it in the settings file ("window"):
// its size and place, its docks, the splitter beside the device table and
// the table's columns (shown, widths, order), saved as the window closes and
// given back as it opens. A kept part that Qt cannot read is ignored.
#pragma once

#include <QObject>

class QHeaderView;
class QMainWindow;
class QSplitter;
class SettingsSaver;

namespace veltrane {
class Settings;
}

class WindowStateMemory : public QObject {
public:
    WindowStateMemory(QMainWindow& window, QSplitter& splitter, QHeaderView& columns, veltrane::Settings& settings,
                      SettingsSaver& saver);

    // The window as it was left; false when its size and place were not kept.
    bool restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    QMainWindow& window_;
    QSplitter& splitter_;
    QHeaderView& columns_;
    veltrane::Settings& settings_;
    SettingsSaver& saver_;
};
