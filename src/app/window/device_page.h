// The device page: the devices' table with its filter, the command buttons,
// fields and menus. It lays out and wires its parts: the table view, the
// monitor that follows the devices, and the command objects.
#pragma once

#include <QWidget>

#include <memory>

class ActionButton;
class AvdCommands;
struct CommandContext;
class CreateDialog;
class DeviceActions;
class DeviceMonitor;
struct DeviceNotice;
class DeviceTableView;
class GuestAppCommands;
class JobRunner;
class PlaceCommands;
class ProxyCommands;
class ScreenWall;
class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class SettingsSaver;
class ReplayCommands;
class SnapshotCommands;
class StartStopCommands;
class StatusLine;
class UsageSparkline;

namespace veltrane {
struct DeviceProfile;
class Settings;
struct SdkCaches;
}  // namespace veltrane

class DevicePage : public QWidget {
    Q_OBJECT
public:
    // Its SDK handles share `sdk_caches` with the window's.
    DevicePage(JobRunner& jobs, veltrane::Settings& settings, SettingsSaver& saver, StatusLine& status,
               std::shared_ptr<veltrane::SdkCaches> sdk_caches, QWidget* parent = nullptr);
    ~DevicePage() override;

    // The SDK that was last loaded; every command and refresh uses it.
    void set_sdk(const QString& root, const QStringList& images, const QList<veltrane::DeviceProfile>& profiles);

    void refresh();
    // The timer's refresh: only with a loaded SDK, while nothing runs and no
    // box waits for an answer.
    void periodic_refresh();
    // The settings file changed: its proxies and the restart setting.
    void show_settings();
    // The table takes the focus. It is not the page's focus proxy: Qt moves a
    // widget with one in the focus chain, which leaves the page's controls out
    // of the window's Tab order once the page is put into the window.
    void focus_table();
    // The selected device's name when one is selected, else empty.
    QString selected_name() const;
    // Every selected device's name, in the table's order.
    QStringList selected_names() const;
    // The commands of the device menu, in its order.
    QList<QAction*> device_actions() const;
    // The menu bar's Devices menu: those and Open this many and Create
    // devices…, in groups by what they act on.
    QList<QList<QAction*>> device_menu_groups() const;
    // "Restart emulators that exit unexpectedly", a setting for every device.
    QAction* restart_setting() const { return restart_setting_; }
    // Shows and hides the log panel, checked while it shows; the window owns the panel.
    QAction* log_toggle() const;

signals:
    // The one selected device's name, or empty.
    void selected(const QString& name);

private:
    void build_actions();
    void build_heading();
    void build_table();
    void build_usage_trend(QHBoxLayout& row);
    void build_buttons();
    void build_fields();
    void build_more_menu();
    void set_keyboard_access();
    // The button named NAME_button, showing its action.
    ActionButton* button(const char* name, bool primary = false);
    void connect_monitor();
    void show_notices(const QList<DeviceNotice>& notices);
    void show_usage();
    void selection_changed();
    void show_identity();
    // "8 of 17" beside the filter while it hides rows.
    void show_filter_count();
    void lock_commands(bool locked);
    void update_actions();

    JobRunner& jobs_;
    veltrane::Settings& settings_;
    SettingsSaver& saver_;
    StatusLine& status_;
    DeviceMonitor* monitor_;
    DeviceTableView* table_;
    ScreenWall* wall_;
    CreateDialog* create_dialog_;
    QLineEdit* filter_field_;
    QLabel* filter_count_;
    QLineEdit* open_count_field_;
    QLineEdit* package_field_;
    QLineEdit* proxy_field_;
    QLabel* identity_label_;
    QLabel* usage_label_;
    UsageSparkline* sparkline_;
    QLabel* budget_label_;
    QAction* restart_setting_;
    DeviceActions* actions_;
    // The selection a whole refresh keeps.
    QString kept_selection_;
    std::unique_ptr<CommandContext> context_;
    std::unique_ptr<ProxyCommands> proxy_commands_;
    std::unique_ptr<PlaceCommands> place_commands_;
    std::unique_ptr<AvdCommands> avd_commands_;
    std::unique_ptr<StartStopCommands> start_stop_commands_;
    std::unique_ptr<GuestAppCommands> guest_app_commands_;
    std::unique_ptr<SnapshotCommands> snapshot_commands_;
    std::unique_ptr<ReplayCommands> replay_commands_;
};
