// Saves the window's settings without the window thread waiting for the
// file's lock: at once when the lock is free, else on a job thread while
// the status line says that a save is pending.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class JobRunner;
class StatusLine;
class QWidget;

namespace veltrane {
class Settings;
}

class SettingsSaver : public QObject {
    Q_OBJECT
public:
    SettingsSaver(veltrane::Settings& settings, JobRunner& jobs, StatusLine& status, QWidget* window);

    // Saves the changes made to the settings. `done` runs once they are in
    // the file, at once or later, and never when the save fails: then a box
    // says why, and the changes are dropped, so that the window shows only
    // what is saved.
    void save(std::function<void()> done = {});

signals:
    // The window's changes are in the file, just before the `done` of the
    // saves that asked for them run.
    void saved();
    // What the settings read has changed without a change of the window's
    // own: a failed save dropped it, or the file was read again.
    void changed();

private:
    void save_now();
    void save_in_background();
    void background_done(const QString& error, const QString& notice);
    void failed(const QString& error);

    veltrane::Settings& settings_;
    JobRunner& jobs_;
    StatusLine& status_;
    QWidget* window_;
    bool background_ = false;
    bool again_ = false;  // saves asked for while one ran in the background
    // Done once the changes made before them are saved: those of the save
    // under way, and those waiting for it.
    std::vector<std::function<void()>> under_way_, waiting_;
};
