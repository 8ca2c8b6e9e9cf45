#include "window/device_page.h"

#include "base/action_button.h"
#include "base/device_fits.h"
#include "base/elided_label.h"
#include "base/job_runner.h"
#include "base/settings_saver.h"
#include "base/status_line.h"
#include "commands/avd_commands.h"
#include "commands/command_context.h"
#include "commands/guest_app_commands.h"
#include "commands/place_commands.h"
#include "commands/proxy_commands.h"
#include "commands/replay_commands.h"
#include "commands/snapshot_commands.h"
#include "commands/start_stop_commands.h"
#include "devices/device_actions.h"
#include "devices/device_monitor.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "devices/usage_sparkline.h"
#include "dialogs/create_dialog.h"
#include "driver_settings.h"
#include "settings.h"
#include "wall/screen_wall.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

using veltrane::Device;
using veltrane::DeviceState;
using Place = DeviceActions::Place;

namespace {

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

bool startable(const Device& device) { return device.startable(); }
bool stoppable(const Device& device) { return !device.serial.isEmpty() && device.state != DeviceState::Stopping; }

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
    build_actions();
    build_more_menu();
    build_heading();
    build_table();
    build_buttons();
    build_fields();
    set_keyboard_access();
    create_dialog_ = new CreateDialog(this);
    context_.reset(new CommandContext{jobs_, settings_, saver_, status_, *monitor_, *table_, *this});
    proxy_commands_ = std::make_unique<ProxyCommands>(*context_, *proxy_field_);
    place_commands_ = std::make_unique<PlaceCommands>(*context_);
    avd_commands_ = std::make_unique<AvdCommands>(*context_, *create_dialog_);
    start_stop_commands_ = std::make_unique<StartStopCommands>(*context_, *open_count_field_, *create_dialog_);
    guest_app_commands_ = std::make_unique<GuestAppCommands>(*context_, *package_field_);
    snapshot_commands_ = std::make_unique<SnapshotCommands>(*context_);
    replay_commands_ = std::make_unique<ReplayCommands>(*context_);
    connect(create_dialog_, &CreateDialog::create_requested, this, [this] { avd_commands_->create_devices(); });
    connect_monitor();
    connect(&saver_, &SettingsSaver::changed, this, &DevicePage::show_settings);
    // The table and the proxy field show what is saved, after any command's save.
    connect(&saver_, &SettingsSaver::saved, this, [this] {
        proxy_commands_->show_proxies();
        place_commands_->show_places();
    });
    connect(&jobs_, &JobRunner::command_pending_changed, this, &DevicePage::lock_commands);
    proxy_commands_->show_proxies();
    place_commands_->show_places();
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
    auto* clear_filter = new QShortcut(QKeySequence(Qt::Key_Escape), filter_field_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(clear_filter, &QShortcut::activated, filter_field_, &QLineEdit::clear);
    filter_count_ = named_label(QString(), QStringLiteral("filter_count"));
    filter_count_->setAccessibleName(tr("Devices shown"));
    filter_count_->hide();
    heading->addWidget(filter_count_);
    heading->addStretch();
    auto* open_count_label = new QLabel(tr("Have this many open (64 recommended maximum)"));
    heading->addWidget(open_count_label);
    const auto saved_count = settings_.open_count();
    open_count_field_ = new QLineEdit(saved_count ? QString::number(*saved_count) : QStringLiteral("2"));
    open_count_field_->setObjectName(QStringLiteral("open_count_field"));
    open_count_field_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]*")), open_count_field_));
    open_count_field_->setFixedWidth(90);
    open_count_field_->setToolTip(
        tr("Type any positive target. Google's emulator supports up to 64 simultaneous "
           "instances on one PC; higher targets may not be reached."));
    connect(open_count_field_, &QLineEdit::editingFinished, this, [this] {
        bool whole = false;
        const qlonglong count = open_count_field_->text().toLongLong(&whole);
        if (whole && count >= 1) start_stop_commands_->keep_open_count(count);
    });
    open_count_label->setBuddy(open_count_field_);
    heading->addWidget(open_count_field_);
    QAbstractButton* open_button = button("open", true);
    // Enter asks what the button asks.
    connect(open_count_field_, &QLineEdit::returnPressed, open_button, &QAbstractButton::click);
    heading->addWidget(open_button);
    heading->addWidget(button("create"));
    QAbstractButton* refresh_button = button("refresh");
    heading->addWidget(refresh_button);
    static_cast<QVBoxLayout*>(layout())->addLayout(heading);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filter_field_->setFocus();
        filter_field_->selectAll();
    });
    auto* refresh_key = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh_key, &QShortcut::activated, refresh_button, &QAbstractButton::click);
}

void DevicePage::build_table() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    table_ = new DeviceTableView(monitor_->model());
    connect(filter_field_, &QLineEdit::textChanged, table_, &DeviceTableView::set_filter);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(table_->model(), signal, this, &DevicePage::show_filter_count);
    connect(table_->model(), &QAbstractItemModel::modelReset, this, &DevicePage::show_filter_count);
    connect(table_->model(), &QAbstractItemModel::layoutChanged, this, &DevicePage::show_filter_count);
    connect(filter_field_, &QLineEdit::textChanged, this, &DevicePage::show_filter_count);
    connect(table_, &DeviceTableView::selection_changed, this, &DevicePage::selection_changed);
    connect(table_, &DeviceTableView::apks_dropped, this,
            [this](const QStringList& files) { guest_app_commands_->install_apks(files); });
    table_->addAction(actions_->action(QStringLiteral("delete_action")));
    table_->set_menu_commands(actions_->in(Place::RowMenu), actions_->in(Place::MoreMenu));
    // The wall of screens beside the table, shown by its button; its tiles
    // offer the same commands, on the same selection.
    wall_ = new ScreenWall(jobs_, settings_, monitor_->model(), *table_);
    wall_->hide();
    wall_->addActions(actions_->in(Place::RowMenu) + actions_->in(Place::MoreMenu));
    wall_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(actions_->action(QStringLiteral("wall_button_action")), &QAction::toggled, wall_, &QWidget::setVisible);
    auto* splitter = new QSplitter;
    splitter->setObjectName(QStringLiteral("device_splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(table_);
    splitter->addWidget(wall_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    auto* under_table = new QHBoxLayout;
    usage_label_ = named_label(QString(), QStringLiteral("usage_line"));
    usage_label_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    build_usage_trend(*under_table);
    under_table->addSpacing(12);
    // The rest of the row, on one line: a longer identity never moves the
    // buttons below; its tooltip holds it whole.
    identity_label_ = new ElidedLabel(tr("Select a running emulator to inspect its network identity."));
    identity_label_->setObjectName(QStringLiteral("identity"));
    identity_label_->setAccessibleName(tr("Network identity"));
    identity_label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    under_table->addWidget(identity_label_, 1);
    layout->addLayout(under_table);
}

// The fleet's totals over time beside the line of totals, and after them
// how many more devices the free memory takes, on the same line: a longer
// sentence ends in "…" rather than taking a row from the table.
void DevicePage::build_usage_trend(QHBoxLayout& row) {
    sparkline_ = new UsageSparkline;
    row.addWidget(sparkline_, 0, Qt::AlignTop);
    row.addSpacing(8);
    row.addWidget(usage_label_, 0, Qt::AlignTop);
    row.addSpacing(12);
    budget_label_ = new ElidedLabel;
    budget_label_->setObjectName(QStringLiteral("memory_budget"));
    budget_label_->setAccessibleName(tr("Memory budget"));
    row.addWidget(budget_label_, 1, Qt::AlignTop);
}

void DevicePage::build_buttons() {
    auto* row = new QHBoxLayout;
    row->addWidget(button("start", true));
    for (const char* name : {"stop", "play", "listing", "launch", "stop_all"}) row->addWidget(button(name));
    ActionButton* more = button("more");
    more->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(more);
    row->addWidget(button("log"));
    row->addWidget(button("wall"));
    row->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void DevicePage::build_fields() {
    auto* form = new QHBoxLayout;
    auto* package_label = new QLabel(tr("App package ID"));
    form->addWidget(package_label);
    package_field_ = new QLineEdit;
    package_field_->setObjectName(QStringLiteral("package_field"));
    package_label->setBuddy(package_field_);
    package_field_->setPlaceholderText(QStringLiteral("com.example.app"));
    form->addWidget(package_field_, 2);
    form->addSpacing(12);
    auto* proxy_label = new QLabel(tr("TCP proxy for selected device"));
    form->addWidget(proxy_label);
    proxy_field_ = new QLineEdit;
    proxy_field_->setObjectName(QStringLiteral("proxy_field"));
    proxy_label->setBuddy(proxy_field_);
    proxy_field_->setPlaceholderText(QStringLiteral("proxy.example.com:8080"));
    form->addWidget(proxy_field_, 2);
    QAbstractButton* save_proxy_button = button("save_proxy");
    connect(proxy_field_, &QLineEdit::returnPressed, save_proxy_button, &QAbstractButton::click);
    form->addWidget(save_proxy_button);
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
}

// Every command of the page once, before the buttons and menus that show them.
void DevicePage::build_actions() {
    using veltrane::tool_calls::Boot;
    const auto any = &DeviceActions::any;
    const auto one = &DeviceActions::one;
    const auto anything = [](const Device&) { return true; };
    const auto running = [](const Device& device) { return device.running(); };
    const auto down = [](const Device& device) { return !device.is_up(); };
    const DeviceActions::Places row = Place::DevicesMenu | Place::RowMenu;
    const DeviceActions::Places more = Place::DevicesMenu | Place::MoreMenu;
    const QString none_stopped = tr("None of the selected devices is stopped.");
    const QString none_running = tr("None of the selected devices is running.");
    auto& actions = *actions_;
    actions.add(tr("Open this many"), QStringLiteral("open"), Place::Button, nullptr,
                [this] { start_stop_commands_->open_many(); });
    actions.add(tr("Create devices…"), QStringLiteral("create"), Place::Button, nullptr, [this] { create_dialog_->open(); });
    actions.add(
        tr("Refresh"), QStringLiteral("refresh"), Place::Button, nullptr,
        [this] {
            status_.user_acted();
            refresh();
        },
        {}, tr("Refresh the table (F5)"));
    // Ctrl+Enter and Ctrl+. beside F5, Ctrl+F, Ctrl+L, Ctrl+Q and Delete, shown in the menus.
    actions
        .add(
            tr("Start"), QStringLiteral("start"), row | Place::Button,
            any([](const Device& device) { return startable(device) || device.state == DeviceState::MissingImage; }),
            [this] { start_stop_commands_->start_device(); }, none_stopped)
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    actions
        .add(
            tr("Stop"), QStringLiteral("stop"), row | Place::Button, any(stoppable),
            [this] { start_stop_commands_->stop_device(); }, none_running)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    actions.add(
        tr("Stop all"), QStringLiteral("stop_all"), Place::DevicesMenu,
        [](const QList<Device>&, const QList<Device>& every) { return std::any_of(every.begin(), every.end(), stoppable); },
        [this] { start_stop_commands_->stop_all(); });
    // Its button is on whatever runs: the command itself says when nothing does.
    actions.add(tr("Stop all"), QStringLiteral("stop_all"), Place::Button, nullptr, [this] { start_stop_commands_->stop_all(); });
    actions.add(
        tr("Open Play Store"), QStringLiteral("play"), row | Place::Button, any(running),
        [this] { guest_app_commands_->open_play(false); }, none_running);
    actions.add(
        tr("View app on Play"), QStringLiteral("listing"), Place::Button, any(running),
        [this] { guest_app_commands_->open_play(true); }, none_running);
    actions.add(
        tr("Launch installed app"), QStringLiteral("launch"), Place::Button, any(running),
        [this] { guest_app_commands_->launch_app(); }, none_running);
    actions.add(
        tr("Cold boot"), QStringLiteral("cold_boot"), more, any(startable),
        [this] { start_stop_commands_->start_selected(Boot::Cold); }, none_stopped);
    actions.add(
        tr("Wipe data…"), QStringLiteral("wipe"), more, any(startable), [this] { start_stop_commands_->wipe_data(); },
        none_stopped);
    actions.add(
        tr("Install APK…"), QStringLiteral("install_apk"), more, any(running), [this] { guest_app_commands_->choose_apks(); },
        none_running);
    actions.add(
        tr("Save state…"), QStringLiteral("save_state"), more, any(running), [this] { snapshot_commands_->save_state(); },
        none_running);
    actions.add(
        tr("Restore state…"), QStringLiteral("restore_state"), more,
        any([](const Device& device) { return device.running() || device.startable(); }),
        [this] { snapshot_commands_->restore_state(); }, tr("None of the selected devices is running or stopped."));
    actions.add(
        tr("Replay…"), QStringLiteral("replay"), more, any(running), [this] { replay_commands_->replay(); }, none_running);
    actions.add(tr("Assign proxies…"), QStringLiteral("assign_proxies"), more, any(anything),
                [this] { proxy_commands_->assign_proxies(); });
    actions.add(tr("Clear proxy"), QStringLiteral("clear_proxy"), more, any(anything),
                [this] { proxy_commands_->clear_proxies(); });
    actions.add(tr("Check proxies"), QStringLiteral("check_proxies"), more, any(anything),
                [this] { proxy_commands_->check_proxies(); });
    actions.add(tr("Assign places…"), QStringLiteral("assign_places"), more, any(anything),
                [this] { place_commands_->assign_places(); });
    actions.add(
        tr("Duplicate…"), QStringLiteral("duplicate"), more, one(down), [this] { avd_commands_->duplicate_device(); },
        tr("Select one stopped device."));
    actions.add(
        tr("Edit…"), QStringLiteral("edit"), more, one(anything), [this] { avd_commands_->edit_device(); },
        tr("Select one device."));
    actions.add(
        tr("Install image"), QStringLiteral("install_image"), more,
        one([](const Device& device) { return device.state == DeviceState::MissingImage; }),
        [this] { avd_commands_->install_image(); }, tr("Select one device whose Android image is missing."));
    QAction* remove = actions.add(
        tr("Delete…"), QStringLiteral("delete"), more, any(down), [this] { avd_commands_->delete_devices(); },
        tr("Stop the selected devices first."));
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actions.add(tr("Dismiss crash"), QStringLiteral("dismiss"), more,
                any([](const Device& device) { return device.state == DeviceState::Crashed; }),
                [this] { start_stop_commands_->dismiss_crashes(); });
    // The field's own command, which nothing running keeps from saving.
    connect(actions.add_plain(tr("Save proxy"), QStringLiteral("save_proxy_button_action")), &QAction::triggered, this,
            [this] { proxy_commands_->save_proxy(); });
    actions.add_plain(tr("More…"), QStringLiteral("more_button_action"));
    actions.add_plain(tr("Log"), QStringLiteral("log_button_action"), tr("Show the selected device's emulator log (Ctrl+L)"))
        ->setCheckable(true);
    actions
        .add_plain(tr("Screens"), QStringLiteral("wall_button_action"),
                   tr("Show a live picture of each running device's screen beside the table"))
        ->setCheckable(true);
}

// Tab goes from control to control in the page's reading order, the table
// one stop of it, whose rows the arrow keys move through; the controls that
// show no label of their own are named for assistive tools.
void DevicePage::set_keyboard_access() {
    table_->setTabKeyNavigation(false);
    table_->setAccessibleName(tr("Devices"));
    filter_field_->setAccessibleName(tr("Filter devices"));
    for (QToolButton* clear : filter_field_->findChildren<QToolButton*>()) clear->setAccessibleName(tr("Clear the filter"));
}

ActionButton* DevicePage::button(const char* name, bool primary) {
    const QString button_name = QLatin1String(name) + QStringLiteral("_button");
    return new ActionButton(actions_->action(button_name + QStringLiteral("_action")), button_name, primary);
}

void DevicePage::build_more_menu() {
    auto* more = new QMenu(this);
    more->setObjectName(QStringLiteral("more_menu"));
    more->setToolTipsVisible(true);
    more->addActions(actions_->in(Place::MoreMenu));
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
    actions_->action(QStringLiteral("more_button_action"))->setMenu(more);
}

void DevicePage::connect_monitor() {
    connect(monitor_, &DeviceMonitor::showing_all, this, [this] { kept_selection_ = table_->name_to_keep(); });
    connect(monitor_, &DeviceMonitor::shown_all, this, [this](qsizetype count) {
        table_->keep_selected(kept_selection_);
        place_commands_->show_places();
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
    connect(monitor_, &DeviceMonitor::notices_changed, this, &DevicePage::show_notices);
    connect(monitor_, &DeviceMonitor::look_failed, &status_, &StatusLine::show_refresh_error);
    connect(monitor_, &DeviceMonitor::restarted, &status_, &StatusLine::show);
    connect(monitor_, &DeviceMonitor::place_failed, &status_, &StatusLine::show_warning);
}

// A crash's notice offers what the user does next, on that device alone.
void DevicePage::show_notices(const QList<DeviceNotice>& notices) {
    QList<Notice> shown;
    for (const DeviceNotice& notice : notices) {
        const QString name = notice.crashed;
        if (name.isEmpty()) {
            shown << Notice{notice.text, {}, {}};
            continue;
        }
        const QString when =
            notice.crashed_ms
                ? tr("%1 exited unexpectedly at %2.")
                      .arg(name,
                           QDateTime::fromMSecsSinceEpoch(notice.crashed_ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                : QString();
        const auto restart = [this, name] {
            if (const auto device = monitor_->model().device(name))
                start_stop_commands_->start_devices({*device}, veltrane::tool_calls::Boot::Normal);
        };
        const auto show_log = [this, name] {
            table_->select(name);
            if (QAction* log = log_toggle(); !log->isChecked()) log->trigger();
        };
        shown << Notice{
            notice.text,
            when,
            {{tr("Restart"), QStringLiteral("restart_crashed_button"), tr("Start %1 again.").arg(name), restart},
             {tr("Dismiss"), QStringLiteral("dismiss_crash_button"), tr("Forget the crash of %1; it shows as stopped.").arg(name),
              [this, name] { start_stop_commands_->dismiss_crashes({name}); }},
             {tr("Show log"), QStringLiteral("show_crash_log_button"),
              tr("Show the emulator log of %1 below the table.").arg(name), show_log}}};
    }
    status_.show_notices(shown);
}

void DevicePage::set_sdk(const QString& root, const QStringList& images, const QList<veltrane::DeviceProfile>& profiles) {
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
    place_commands_->show_places();
    monitor_->show_notices();
    // Told, not saved again.
    const QSignalBlocker quiet(restart_setting_);
    restart_setting_->setChecked(settings_.restart_crashed());
}

void DevicePage::focus_table() { table_->setFocus(); }

QString DevicePage::selected_name() const { return table_->selected_name(); }

QStringList DevicePage::selected_names() const { return table_->selected_names(); }

QList<QAction*> DevicePage::device_actions() const { return actions_->in(Place::DevicesMenu); }

QList<QList<QAction*>> DevicePage::device_menu_groups() const {
    static const QList<QList<const char*>> groups{
        {"open_button_action", "start_action", "stop_action", "stop_all_action", "cold_boot_action", "wipe_action",
         "dismiss_action"},
        {"create_button_action", "duplicate_action", "edit_action", "install_image_action", "delete_action"},
        {"assign_proxies_action", "clear_proxy_action", "check_proxies_action", "assign_places_action"},
        {"play_action", "install_apk_action", "replay_action"},
        {"save_state_action", "restore_state_action"},
    };
    QList<QList<QAction*>> menu;
    for (const QList<const char*>& names : groups) {
        QList<QAction*> group;
        for (const char* name : names) group << actions_->action(QLatin1String(name));
        menu << group;
    }
    return menu;
}

QAction* DevicePage::log_toggle() const { return actions_->action(QStringLiteral("log_button_action")); }

void DevicePage::show_usage() {
    const auto memory = veltrane::driver_settings().memory_status();
    usage_label_->setText(monitor_->model().usage_summary(
        QThread::idealThreadCount(), memory ? std::optional<qint64>(qint64(memory->total_bytes >> 20)) : std::nullopt));
    sparkline_->set_history(monitor_->model().fleet_history());
    budget_label_->setText(memory ? device_fits::memory_budget(double(memory->available_bytes) / double(1 << 20),
                                                               device_fits::typical_ram_mb(monitor_->model().devices()),
                                                               settings_.memory_margin_mb())
                                  : QString());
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
    else identity_label_->setText(device->name + QStringLiteral(" · ") + veltrane::state_text(device->state));
}

void DevicePage::show_filter_count() {
    filter_count_->setVisible(!filter_field_->text().isEmpty());
    filter_count_->setText(tr("%1 of %2").arg(table_->model()->rowCount()).arg(monitor_->model().rowCount()));
}

// While a command runs or waits, another would be refused: its buttons say
// so. Once it ends, the rows it acted on follow the filter again.
void DevicePage::lock_commands(bool locked) {
    if (!locked) table_->hold_rows({});
    update_actions();
}

void DevicePage::update_actions() {
    actions_->update(jobs_.command_pending(), table_->selected_devices(), monitor_->model().devices());
}
