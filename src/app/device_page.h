// The device page: the fleet's table with its filter, and every command on
// devices. Commands check their input here and run their SDK work as jobs.
#pragma once

#include "device.h"
#include "tool_calls.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class CreateDialog;
class QAction;
class DeviceTableModel;
class JobRunner;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class SettingsSaver;
class StatusLine;
class QTimer;

namespace veltrane {
class AndroidSdk;
class DeviceTracker;
class Settings;
struct ListedEmulator;
}  // namespace veltrane

class DevicePage : public QWidget {
    Q_OBJECT
public:
    DevicePage(JobRunner& jobs, veltrane::Settings& settings, SettingsSaver& saver, StatusLine& status,
               QWidget* parent = nullptr);

    // The SDK that was last loaded; every command and refresh uses it.
    void set_sdk(const QString& root, const QStringList& images, const QStringList& profiles);
    const QString& sdk_root() const { return sdk_root_; }

    void refresh();
    // The timer's refresh: only with a loaded SDK, while nothing runs and no
    // box waits for an answer.
    void periodic_refresh();
    // Saved proxies changed, here or in another program.
    void show_proxies();
    // The settings file changed: its proxies and the restart setting.
    void show_settings();
    // The selected device's name when one is selected, else empty.
    QString selected_name() const;
    // Every selected device's name, in the table's order.
    QStringList selected_names() const;
    // The commands of the device menu, in its order.
    QList<QAction*> device_actions() const { return device_actions_; }
    // "Restart emulators that exit unexpectedly", a setting for every device.
    QAction* restart_setting() const { return restart_setting_; }
    // Shows and hides the log panel; the window owns the panel.
    QPushButton* log_button() const { return log_button_; }

signals:
    // The one selected device's name, or empty.
    void selected(const QString& name);

protected:
    // .apk files dropped on the table install on the selected devices.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void build_actions();
    void build_device_actions();
    // A whole refresh asked at `asked`: rows a later look has shown keep theirs.
    void show_devices(const QList<veltrane::Device>& devices, qint64 asked);
    // adb's list changed: the devices it concerns are refreshed at once.
    void follow_list(const QList<veltrane::ListedEmulator>& emulators);
    // Asks again, beside any job, the rows adb's news or a job concerns and
    // every row that is stopping, until none is left.
    void refresh_rows();
    void show_rows(const QList<veltrane::Device>& devices, qint64 asked);
    // A row the user asked to stop reads Stopping until its process is gone.
    veltrane::Device held(veltrane::Device device);
    // A stop was asked; a device's start or stop ended, its row is asked again.
    void stop_asked(const QString& name);
    void device_done(const QString& name, bool ok);
    // What the table says besides the rows: usage, crashes, shared addresses.
    void show_fleet_state();
    void show_notices();
    void show_usage();
    void selection_changed();
    void show_identity();
    void lock_commands(bool locked);
    void update_actions();
    void context_menu(const QPoint& position);
    void copy_rows() const;
    void copy_cell(int column) const;
    void select(const QString& name);

    // Commands.
    void open_create_dialog();
    void create_devices();
    void open_many();
    void start_device();
    void create_and_start_play_device();
    void stop_device();
    void open_play(bool listing);
    void launch_app();
    void save_proxy();
    void show_started(const QString& select_name, const QString& text);
    // Whether to open, and with the memory check skipped; nothing when the
    // user cancelled.
    std::optional<bool> confirm_open(qint64 target);
    // Emulators that exited unexpectedly: told while they stay crashed,
    // started again when the settings say so.
    void notice_crashes(const QList<veltrane::Device>& devices);
    void restart_crashed(const QStringList& names);
    void dismiss_crashes();
    // Every listed device's saved start options.
    QMap<QString, veltrane::StartOptions> start_options() const;
    // Several devices: one job, "Stopping 3 of 12…", a Cancel between two
    // devices, then "Stopped 11 of 12." and a box naming each failure.
    using DeviceAction = std::function<void(const veltrane::AndroidSdk&, const veltrane::Device&)>;
    // Whether each device's row follows the job: a start or a stop.
    enum class Follow { Nothing, Starts, Stops };
    void run_on_devices(const QList<veltrane::Device>& devices, const QString& doing, const QString& done_verb,
                        DeviceAction action, Follow follow = Follow::Nothing);
    QList<veltrane::Device> selected_devices() const;
    // For a device that must run: its serial, else "NAME is not running.".
    static DeviceAction when_running(std::function<void(const veltrane::AndroidSdk&, const QString&)> action);
    // The selected device and its AVD's files, or nothing after saying why.
    std::optional<std::pair<veltrane::Device, veltrane::AvdInfo>> chosen_avd();
    // Asks first; true when the user agreed.
    bool confirmed(const QString& title, const QString& question);
    void stop_all();
    void start_selected(veltrane::tool_calls::Boot boot);
    void delete_devices();
    void duplicate_device();
    void edit_device();
    void install_apks(const QStringList& files);
    void choose_apks();
    void assign_proxies();
    void clear_proxies();
    void install_image();
    // The selected device, or nothing after telling the user why.
    std::optional<veltrane::Device> chosen_device(bool running);
    // The selected devices, or none after asking the user to select one.
    QList<veltrane::Device> chosen_devices();
    void ask_for_selection();
    // Saves the target of "Open this many" when it changed.
    void keep_open_count(qint64 count);

    JobRunner& jobs_;
    veltrane::Settings& settings_;
    SettingsSaver& saver_;
    StatusLine& status_;
    QString sdk_root_;
    QString pending_select_;

    DeviceTableModel* model_;
    QSortFilterProxyModel* sorted_;
    QTableView* table_;
    QLineEdit* filter_field_;
    QLineEdit* open_count_field_;
    QLineEdit* package_field_;
    QLineEdit* proxy_field_;
    QLabel* identity_label_;
    QLabel* usage_label_;
    QList<std::pair<QString, QString>> notices_;  // shown, newest first: a crashed AVD's name (empty for shared addresses), its sentence
    veltrane::DeviceTracker* tracker_ = nullptr;
    std::optional<QMap<QString, bool>> listed_;  // serial: online, as adb last listed them
    QSet<QString> changed_serials_;               // waiting for a refresh of their own
    QSet<QString> rows_due_;                      // names a job's news concerns, waiting likewise
    QSet<QString> stopping_;                      // names whose stop the user asked
    QHash<QString, qint64> row_asked_;            // by name: when the look that last showed the row was asked
    QTimer* changed_timer_;
    QPushButton* more_button_;
    QPushButton* log_button_;
    QAction* restart_setting_;
    CreateDialog* create_dialog_;
    QList<QPushButton*> command_buttons_;
    QList<QAction*> device_actions_;
    // By action: whether it can act on the selected devices, given every device.
    QHash<QAction*, std::function<bool(const QList<veltrane::Device>&, const QList<veltrane::Device>&)>> action_fits_;
};

// A monotonic clock's milliseconds, to order the looks at the table.
qint64 steady_ms();

// A handle on the SDK for a job thread: raises when its tools are missing.
veltrane::AndroidSdk checked_sdk(const QString& root);
