#include "window/device_page.h"

#include "base/job_runner.h"
#include "base/settings_saver.h"
#include "base/status_line.h"
#include "commands/avd_commands.h"
#include "commands/command_context.h"
#include "commands/guest_app_commands.h"
#include "commands/proxy_commands.h"
#include "commands/snapshot_commands.h"
#include "commands/start_stop_commands.h"
#include "devices/device_actions.h"
#include "devices/device_monitor.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "dialogs/create_dialog.h"
#include "driver_settings.h"
#include "settings.h"
#include "wall/screen_wall.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QThread>
#include <QVBoxLayout>

using veltrane::Device;
using veltrane::DeviceState;

namespace {

QPushButton* named_button(const QString& text, const QString& object_name, bool primary = false) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    if (primary) button->setProperty("primary", true);
    return button;
}

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

bool startable(const Device& device) { return device.startable(); }
bool stoppable(const Device& device) { return !device.serial.isEmpty() && device.state != DeviceState::Stopping; }

// The device menu's commands by name: those on a row's menu above its
// copies, and those of More… and below a row's copies.
const QStringList ROW_COMMANDS = {QStringLiteral("start_action"), QStringLiteral("stop_action"), QStringLiteral("play_action")};
const QStringList MORE_COMMANDS = {QStringLiteral("cold_boot_action"),      QStringLiteral("wipe_action"),
                                   QStringLiteral("install_apk_action"),    QStringLiteral("save_state_action"),
                                   QStringLiteral("restore_state_action"),  QStringLiteral("assign_proxies_action"),
                                   QStringLiteral("clear_proxy_action"),    QStringLiteral("check_proxies_action"),
                                   QStringLiteral("duplicate_action"),      QStringLiteral("edit_action"),
                                   QStringLiteral("install_image_action"),  QStringLiteral("delete_action"),
                                   QStringLiteral("dismiss_action")};

}  // namespace

DevicePage::DevicePage(JobRunner& jobs, veltrane::Settings& settings, SettingsSaver& saver, StatusLine& status,
                       std::shared_ptr<veltrane::SdkCaches> sdk_caches, QWidget* parent)
    : QWidget(parent),
      jobs_(jobs),
      settings_(settings),
      saver_(saver),
      status_(status),
      monitor_(new DeviceMonitor(jobs, settings, std::move(sdk_caches), this)),
      actions_(new DeviceActions(this)) {
    setObjectName(QStringLiteral("device_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    build_heading();
    build_table();
    build_buttons();
    build_fields();
    create_dialog_ = new CreateDialog(this);
    context_.reset(new CommandContext{jobs_, settings_, saver_, status_, *monitor_, *table_, *this});
    proxy_commands_ = std::make_unique<ProxyCommands>(*context_, *proxy_field_);
    avd_commands_ = std::make_unique<AvdCommands>(*context_, *create_dialog_);
    start_stop_commands_ = std::make_unique<StartStopCommands>(*context_, *open_count_field_, *create_dialog_);
    guest_app_commands_ = std::make_unique<GuestAppCommands>(*context_, *package_field_);
    snapshot_commands_ = std::make_unique<SnapshotCommands>(*context_);
    connect(create_dialog_, &CreateDialog::create_requested, this, [this] { avd_commands_->create_devices(); });
    build_device_actions();
    build_more_menu();
    connect_monitor();
    connect(&saver_, &SettingsSaver::changed, this, &DevicePage::show_settings);
    // The table and the proxy field show what is saved, after any command's save.
    connect(&saver_, &SettingsSaver::saved, this, [this] { proxy_commands_->show_proxies(); });
    connect(&jobs_, &JobRunner::command_pending_changed, this, &DevicePage::lock_commands);
    proxy_commands_->show_proxies();
    monitor_->show_notices();
    update_actions();
}

DevicePage::~DevicePage() = default;

void DevicePage::build_heading() {
    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(tr("Devices")));
    filter_field_ = new QLineEdit;
    filter_field_->setObjectName(QStringLiteral("filter_field"));
    filter_field_->setPlaceholderText(tr("Filter (Ctrl+F)"));
    filter_field_->setClearButtonEnabled(true);
    filter_field_->setMaximumWidth(240);
    // Its hint stays readable however narrow the window gets.
    filter_field_->setMinimumWidth(filter_field_->fontMetrics().horizontalAdvance(filter_field_->placeholderText()) + 48);
    heading->addWidget(filter_field_);
    heading->addStretch();
    heading->addWidget(new QLabel(tr("Have this many open (64 recommended maximum)")));
    const auto saved_count = settings_.open_count();
    open_count_field_ = new QLineEdit(saved_count ? QString::number(*saved_count) : QStringLiteral("2"));
    open_count_field_->setObjectName(QStringLiteral("open_count_field"));
    open_count_field_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]*")), open_count_field_));
    open_count_field_->setFixedWidth(90);
    open_count_field_->setToolTip(tr("Type any positive target. Google's emulator supports up to 64 simultaneous "
                                     "instances on one PC; higher targets may not be reached."));
    connect(open_count_field_, &QLineEdit::editingFinished, this, [this] {
        bool whole = false;
        const qlonglong count = open_count_field_->text().toLongLong(&whole);
        if (whole && count >= 1) start_stop_commands_->keep_open_count(count);
    });
    heading->addWidget(open_count_field_);
    auto* open_button = named_button(tr("Open this many"), QStringLiteral("open_button"), true);
    connect(open_button, &QPushButton::clicked, this, [this] { start_stop_commands_->open_many(); });
    heading->addWidget(open_button);
    auto* create_button = named_button(tr("Create devices…"), QStringLiteral("create_button"));
    connect(create_button, &QPushButton::clicked, this, [this] { create_dialog_->open(); });
    heading->addWidget(create_button);
    auto* refresh_button = named_button(tr("Refresh"), QStringLiteral("refresh_button"));
    refresh_button->setToolTip(tr("Refresh the table (F5)"));
    connect(refresh_button, &QPushButton::clicked, this, [this] {
        status_.user_acted();
        refresh();
    });
    heading->addWidget(refresh_button);
    static_cast<QVBoxLayout*>(layout())->addLayout(heading);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filter_field_->setFocus();
        filter_field_->selectAll();
    });
    auto* refresh_key = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh_key, &QShortcut::activated, refresh_button, &QPushButton::click);
    command_buttons_ << open_button << create_button << refresh_button;
}

void DevicePage::build_table() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    table_ = new DeviceTableView(monitor_->model());
    connect(filter_field_, &QLineEdit::textChanged, table_, &DeviceTableView::set_filter);
    connect(table_, &DeviceTableView::selection_changed, this, &DevicePage::selection_changed);
    connect(table_, &DeviceTableView::apks_dropped, this, [this](const QStringList& files) { guest_app_commands_->install_apks(files); });
    // The wall of screens beside the table, shown by its button.
    wall_ = new ScreenWall(jobs_, settings_, monitor_->model(), *table_);
    wall_->hide();
    auto* splitter = new QSplitter;
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(table_);
    splitter->addWidget(wall_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    auto* under_table = new QHBoxLayout;
    usage_label_ = named_label(QString(), QStringLiteral("usage_line"));
    usage_label_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    under_table->addWidget(usage_label_, 0, Qt::AlignTop);
    under_table->addSpacing(12);
    // The rest of the row: beside the buttons it had a word's width at the
    // window's smallest size.
    identity_label_ = named_label(tr("Select a running emulator to inspect its network identity."), QStringLiteral("identity"));
    identity_label_->setWordWrap(true);
    identity_label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    identity_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    under_table->addWidget(identity_label_, 1);
    layout->addLayout(under_table);
    setFocusProxy(table_);
}

void DevicePage::build_buttons() {
    auto* actions = new QHBoxLayout;
    auto* start_button = named_button(tr("Start"), QStringLiteral("start_button"), true);
    connect(start_button, &QPushButton::clicked, this, [this] { start_stop_commands_->start_device(); });
    auto* stop_button = named_button(tr("Stop"), QStringLiteral("stop_button"));
    connect(stop_button, &QPushButton::clicked, this, [this] { start_stop_commands_->stop_device(); });
    auto* play_button = named_button(tr("Open Play Store"), QStringLiteral("play_button"));
    connect(play_button, &QPushButton::clicked, this, [this] { guest_app_commands_->open_play(false); });
    auto* listing_button = named_button(tr("View app on Play"), QStringLiteral("listing_button"));
    connect(listing_button, &QPushButton::clicked, this, [this] { guest_app_commands_->open_play(true); });
    auto* launch_button = named_button(tr("Launch installed app"), QStringLiteral("launch_button"));
    connect(launch_button, &QPushButton::clicked, this, [this] { guest_app_commands_->launch_app(); });
    auto* stop_all_button = named_button(tr("Stop all"), QStringLiteral("stop_all_button"));
    connect(stop_all_button, &QPushButton::clicked, this, [this] { start_stop_commands_->stop_all(); });
    for (auto* button : {start_button, stop_button, play_button, listing_button, launch_button, stop_all_button}) {
        actions->addWidget(button);
        command_buttons_ << button;
    }
    more_button_ = named_button(tr("More…"), QStringLiteral("more_button"));
    actions->addWidget(more_button_);
    log_button_ = named_button(tr("Log"), QStringLiteral("log_button"));
    log_button_->setCheckable(true);
    log_button_->setToolTip(tr("Show the selected device's emulator log (Ctrl+L)"));
    actions->addWidget(log_button_);
    auto* wall_button = named_button(tr("Screens"), QStringLiteral("wall_button"));
    wall_button->setCheckable(true);
    wall_button->setToolTip(tr("Show a live picture of each running device's screen beside the table"));
    connect(wall_button, &QPushButton::toggled, wall_, &QWidget::setVisible);
    actions->addWidget(wall_button);
    actions->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(actions);
}

void DevicePage::build_fields() {
    auto* form = new QHBoxLayout;
    form->addWidget(new QLabel(tr("App package ID")));
    package_field_ = new QLineEdit;
    package_field_->setObjectName(QStringLiteral("package_field"));
    package_field_->setPlaceholderText(QStringLiteral("com.example.app"));
    form->addWidget(package_field_, 2);
    form->addSpacing(12);
    form->addWidget(new QLabel(tr("TCP proxy for selected device")));
    proxy_field_ = new QLineEdit;
    proxy_field_->setObjectName(QStringLiteral("proxy_field"));
    proxy_field_->setPlaceholderText(QStringLiteral("proxy.example.com:8080"));
    form->addWidget(proxy_field_, 2);
    auto* save_proxy_button = named_button(tr("Save proxy"), QStringLiteral("save_proxy_button"));
    connect(save_proxy_button, &QPushButton::clicked, this, [this] { proxy_commands_->save_proxy(); });
    connect(proxy_field_, &QLineEdit::returnPressed, save_proxy_button, &QPushButton::click);
    form->addWidget(save_proxy_button);
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
}

void DevicePage::build_device_actions() {
    using veltrane::tool_calls::Boot;
    const auto any = &DeviceActions::any;
    const auto one = &DeviceActions::one;
    const auto anything = [](const Device&) { return true; };
    const auto running = [](const Device& device) { return device.running(); };
    const auto down = [](const Device& device) { return !device.is_up(); };
    auto& starts = *start_stop_commands_;
    auto& apps = *guest_app_commands_;
    auto& avds = *avd_commands_;
    auto& proxies = *proxy_commands_;
    auto& snapshots = *snapshot_commands_;
    const QString none_stopped = tr("None of the selected devices is stopped.");
    const QString none_running = tr("None of the selected devices is running.");
    actions_->add(tr("Start"), QStringLiteral("start_action"),
                  any([](const Device& device) { return startable(device) || device.state == DeviceState::MissingImage; }),
                  [&starts] { starts.start_device(); }, none_stopped);
    actions_->add(tr("Stop"), QStringLiteral("stop_action"), any(stoppable), [&starts] { starts.stop_device(); }, none_running);
    actions_->add(tr("Stop all"), QStringLiteral("stop_all_action"),
                  [](const QList<Device>&, const QList<Device>& every) { return std::any_of(every.begin(), every.end(), stoppable); },
                  [&starts] { starts.stop_all(); });
    actions_->add(tr("Open Play Store"), QStringLiteral("play_action"), any(running), [&apps] { apps.open_play(false); }, none_running);
    actions_->add(tr("Cold boot"), QStringLiteral("cold_boot_action"), any(startable), [&starts] { starts.start_selected(Boot::Cold); },
                  none_stopped);
    actions_->add(tr("Wipe data…"), QStringLiteral("wipe_action"), any(startable), [&starts] { starts.wipe_data(); }, none_stopped);
    actions_->add(tr("Install APK…"), QStringLiteral("install_apk_action"), any(running), [&apps] { apps.choose_apks(); }, none_running);
    actions_->add(tr("Save state…"), QStringLiteral("save_state_action"), any(running), [&snapshots] { snapshots.save_state(); },
                  none_running);
    actions_->add(tr("Restore state…"), QStringLiteral("restore_state_action"),
                  any([](const Device& device) { return device.running() || device.startable(); }),
                  [&snapshots] { snapshots.restore_state(); }, tr("None of the selected devices is running or stopped."));
    actions_->add(tr("Assign proxies…"), QStringLiteral("assign_proxies_action"), any(anything), [&proxies] { proxies.assign_proxies(); });
    actions_->add(tr("Clear proxy"), QStringLiteral("clear_proxy_action"), any(anything), [&proxies] { proxies.clear_proxies(); });
    actions_->add(tr("Check proxies"), QStringLiteral("check_proxies_action"), any(anything), [&proxies] { proxies.check_proxies(); });
    actions_->add(tr("Duplicate…"), QStringLiteral("duplicate_action"), one(down), [&avds] { avds.duplicate_device(); },
                  tr("Select one stopped device."));
    actions_->add(tr("Edit…"), QStringLiteral("edit_action"), one(anything), [&avds] { avds.edit_device(); }, tr("Select one device."));
    actions_->add(tr("Install image"), QStringLiteral("install_image_action"),
                  one([](const Device& device) { return device.state == DeviceState::MissingImage; }), [&avds] { avds.install_image(); },
                  tr("Select one device whose Android image is missing."));
    QAction* remove = actions_->add(tr("Delete…"), QStringLiteral("delete_action"), any(down), [&avds] { avds.delete_devices(); },
                                    tr("Stop the selected devices first."));
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table_->addAction(remove);
    actions_->add(tr("Dismiss crash"), QStringLiteral("dismiss_action"),
                  any([](const Device& device) { return device.state == DeviceState::Crashed; }), [&starts] { starts.dismiss_crashes(); });
    // A button on several devices follows its command's action.
    for (const auto& [button, action] : {std::pair{"start_button", "start_action"}, {"stop_button", "stop_action"},
                                          {"play_button", "play_action"}, {"listing_button", "play_action"},
                                          {"launch_button", "play_action"}})
        button_actions_.insert(findChild<QPushButton*>(QLatin1String(button)), actions_->action(QLatin1String(action)));
    for (QPushButton* button : command_buttons_) idle_tips_.insert(button, button->toolTip());
    table_->set_menu_commands(actions_->named(ROW_COMMANDS), actions_->named(MORE_COMMANDS));
    // The wall's tiles offer the same commands, on the same selection.
    wall_->addActions(actions_->named(ROW_COMMANDS) + actions_->named(MORE_COMMANDS));
    wall_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void DevicePage::build_more_menu() {
    auto* more = new QMenu(more_button_);
    more->setObjectName(QStringLiteral("more_menu"));
    more->setToolTipsVisible(true);
    more->addActions(actions_->named(MORE_COMMANDS));
    // A setting for every device, so it is not among the row's commands.
    more->addSeparator();
    restart_setting_ = more->addAction(tr("Restart emulators that exit unexpectedly"));
    restart_setting_->setObjectName(QStringLiteral("restart_setting_action"));
    restart_setting_->setCheckable(true);
    restart_setting_->setChecked(settings_.restart_crashed());
    connect(restart_setting_, &QAction::toggled, this, [this](bool on) {
        settings_.set_restart_crashed(on);
        saver_.save();
    });
    more_button_->setMenu(more);
}

void DevicePage::connect_monitor() {
    connect(monitor_, &DeviceMonitor::showing_all, this, [this] { kept_selection_ = table_->name_to_keep(); });
    connect(monitor_, &DeviceMonitor::shown_all, this, [this](qsizetype count) {
        table_->keep_selected(kept_selection_);
        show_identity();
        update_actions();
        status_.show_refreshed(tr("%1 AVD(s)").arg(count));
        show_usage();
    });
    connect(monitor_, &DeviceMonitor::rows_shown, this, [this] {
        show_identity();
        update_actions();
        show_usage();
    });
    connect(monitor_, &DeviceMonitor::notices_changed, &status_, &StatusLine::show_notice);
    connect(monitor_, &DeviceMonitor::look_failed, &status_, &StatusLine::show_refresh_error);
    connect(monitor_, &DeviceMonitor::restarted, &status_, &StatusLine::show);
}

void DevicePage::set_sdk(const QString& root, const QStringList& images, const QStringList& profiles) {
    create_dialog_->set_choices(images, profiles);
    monitor_->set_sdk(root);
    wall_->set_sdk(root);
}

void DevicePage::refresh() { monitor_->refresh(); }

void DevicePage::periodic_refresh() {
    if (monitor_->sdk_root().isEmpty() || jobs_.busy() || QApplication::activeModalWidget()) return;
    refresh();
}

void DevicePage::show_settings() {
    proxy_commands_->show_proxies();
    monitor_->show_notices();
    // Told, not saved again.
    const QSignalBlocker quiet(restart_setting_);
    restart_setting_->setChecked(settings_.restart_crashed());
}

QString DevicePage::selected_name() const { return table_->selected_name(); }

QList<QAction*> DevicePage::device_actions() const { return actions_->all(); }

void DevicePage::show_usage() {
    const auto memory = veltrane::driver_settings().memory_status();
    usage_label_->setText(monitor_->model().usage_summary(
        QThread::idealThreadCount(), memory ? std::optional<qint64>(qint64(memory->total_bytes >> 20)) : std::nullopt));
}

void DevicePage::selection_changed() {
    proxy_commands_->show_selected();
    show_identity();
    update_actions();
    emit selected(selected_name());
}

void DevicePage::show_identity() {
    const auto device = monitor_->model().device(selected_name());
    const qsizetype selected = table_->selected_count();
    if (selected > 1) {
        identity_label_->setText(tr("%1 devices selected.").arg(selected));
        return;
    }
    if (!device) {
        identity_label_->setText(tr("Select a running emulator to inspect its network identity."));
        return;
    }
    if (device->running())
        identity_label_->setText(tr("%1 · ADB %2 · private IP %3 · Wi-Fi MAC %4. A proxy changes TCP egress; it does not "
                                    "assign a public IP or a MAC to Android.")
                                     .arg(device->name, device->serial, device->ip_text(), device->mac_text()));
    else
        identity_label_->setText(device->name + QStringLiteral(" · ") + veltrane::state_text(device->state));
}

// While a command runs or waits, another would be refused: its buttons say so.
void DevicePage::lock_commands(bool) { update_actions(); }

void DevicePage::update_actions() {
    const bool locked = jobs_.command_pending();
    const QList<Device> selected = table_->selected_devices();
    actions_->update(locked, selected, monitor_->model().devices());
    for (QPushButton* button : command_buttons_) {
        // One device hears in a box why a command does not fit it; several that none fits are told here.
        const QAction* action = button_actions_.value(button);
        const bool unfit = action && selected.size() > 1 && !locked && !action->isEnabled();
        button->setEnabled(!locked && !unfit);
        button->setToolTip(locked ? tr("Wait until the current operation finishes.") : unfit ? action->toolTip() : idle_tips_.value(button));
    }
}
