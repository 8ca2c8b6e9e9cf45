// The main window: settings, mode, job runner and every user command.
#pragma once

#include "android_sdk.h"
#include "events.h"
#include "settings_file.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <type_traits>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

inline const QString BUSY_TEXT = QStringLiteral("Another operation is in progress. Please wait.");

class Veltrane : public QMainWindow {
    Q_OBJECT
public:
    explicit Veltrane(bool smoke_test = false, QWidget* parent = nullptr);
    ~Veltrane() override;

    // Window state, touched on the window thread only.
    Events* events = nullptr;
    bool busy = false;
    QMap<QString, veltrane::Device> devices;
    QString pending_select;
    QString settings_path;
    veltrane::Settings settings;
    QTimer* refresh_timer = nullptr;

    // Widgets used by the commands.
    QGroupBox* setup_group = nullptr;
    QCheckBox* license_box = nullptr;
    QPushButton* setup_button = nullptr;
    QProgressBar* setup_progress = nullptr;
    QLabel* setup_item = nullptr;
    QLabel* setup_detail = nullptr;
    QPushButton* virtualization_button = nullptr;
    QWidget* sdk_row_widget = nullptr;
    QLineEdit* sdk_field = nullptr;
    QWidget* main_panel = nullptr;
    QWidget* setup_spacer = nullptr;
    QLineEdit* prefix_field = nullptr;
    QSpinBox* count_field = nullptr;
    QComboBox* profile_field = nullptr;
    QComboBox* image_field = nullptr;
    QLineEdit* open_count_field = nullptr;
    QTableWidget* table = nullptr;
    QLineEdit* package_field = nullptr;
    QLineEdit* proxy_field = nullptr;
    QLabel* identity_label = nullptr;
    QLabel* status_label = nullptr;

    veltrane::Settings _read_settings() const;
    void _save_settings();
    veltrane::AndroidSdk _sdk() const;
    bool _ready_sdk() const;
    // What jobs use in place of _sdk(): the field's text is read by the
    // command on the window thread, the check runs on the job thread.
    static veltrane::AndroidSdk _sdk_at(const QString& root);

    // Runs job() on a new thread unless a job runs already; on success the
    // callback gets its result on the window thread, on failure _failed
    // gets the error's text. A void job's callback takes no argument.
    template <typename Job, typename Callback = std::nullptr_t>
    void _work(const QString& status, Job job, Callback callback = nullptr);

    void _done(const Completion& completion);
    void _failed(const QString& error);
    void _set_status(const QString& text);
    void _update_setup_progress(const veltrane::SetupProgress& progress);
    // Hides the progress rows and lets the terms box decide the button again.
    void _reset_setup_card();

    // Progress reporters for driver and setup calls made by a job.
    std::function<void(const QString&)> status_emitter() const;
    std::function<void(const veltrane::SetupProgress&)> setup_progress_emitter() const;

    // Commands of the window's buttons.
    void browse_sdk();
    void load_sdk();
    void refresh();
    void _periodic_refresh();
    QString selected_name() const;
    void _selected();
    void create_devices();
    void open_many();
    void start_device();
    void stop_device();
    void open_play(bool listing);
    void launch_app();
    void save_proxy();
    void install_components();
    void open_windows_features();

    // The selected device, or nothing after telling the user why.
    std::optional<veltrane::Device> _device(bool running = true);

private:
    void _build();
    void _show_devices(const QList<veltrane::Device>& list);
    void _show_sdk(const QStringList& images, const QStringList& profiles, qsizetype avd_count);
    void _create_and_start_play_device();
    void _start_job(const QString& status, std::function<Completion()> job);

    std::shared_ptr<JobLink> link_;
};

template <typename Job, typename Callback>
void Veltrane::_work(const QString& status, Job job, Callback callback) {
    using Result = std::invoke_result_t<Job&>;
    _start_job(status, [job = std::move(job), callback = std::move(callback)]() mutable -> Completion {
        if constexpr (std::is_void_v<Result>) {
            job();
            if constexpr (std::is_null_pointer_v<Callback>) return {};
            else return callback;
        } else {
            Result result = job();
            if constexpr (std::is_null_pointer_v<Callback>) return {};
            else return [callback, result = std::move(result)] { callback(result); };
        }
    });
}
