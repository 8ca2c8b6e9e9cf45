// The main window: the SDK row, the setup and device pages, the status line.
#pragma once

#include "settings.h"

#include <QMainWindow>

#include <memory>

class DevicePage;
class JobRunner;
class QFileSystemWatcher;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class SettingsSaver;
class SetupPage;
class StatusLine;

namespace veltrane {
struct DeviceProfile;
struct InstalledSdk;
struct SdkCaches;
}  // namespace veltrane

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // A smoke test neither loads the SDK nor refreshes.
    explicit MainWindow(bool smoke_test = false, QWidget* parent = nullptr);

    JobRunner& jobs() { return *jobs_; }

private:
    void build();
    QWidget* build_sdk_row();
    void build_log_dock(QMenu* menu);
    // The first window, frame included, inside the screen's free area.
    void fit_frame_in_screen();
    // Whether the field's folder has the tools, the command-line tools and a Play image.
    bool field_sdk_ready() const;
    void show_page();
    void browse_sdk();
    void load_sdk();
    void show_sdk(const QString& root, const QStringList& images, const QList<veltrane::DeviceProfile>& profiles,
                  qsizetype avd_count);
    void setup_done(const veltrane::InstalledSdk& installed);
    void open_windows_features();
    void show_about();
    void job_failed(const QString& error);
    void watch_settings();
    void settings_changed();

    veltrane::Settings settings_;
    // Kept by the SDK handles of every job from one to the next.
    std::shared_ptr<veltrane::SdkCaches> sdk_caches_;
    JobRunner* jobs_;
    SettingsSaver* saver_;
    QFileSystemWatcher* settings_watcher_;
    QLineEdit* sdk_field_;
    QWidget* sdk_row_;
    QPushButton* virtualization_button_;
    QStackedWidget* pages_;
    SetupPage* setup_page_;
    DevicePage* device_page_;
    StatusLine* status_;
};
