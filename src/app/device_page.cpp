/*
 * Builds the device table with its buttons, fields and menus, and keeps its rows current. Rows
 * reach the model two ways: refresh() asks for every device, while refresh_rows() asks only for
 * those that follow_list() saw change, that are stopping, or that a finished command left due.
 * Both stamp their question with steady_ms() before the job starts, and row_asked_ keeps that time
 * for each name, so an older answer does not undo a newer one. A change of selection passes
 * through selection_changed(), which updates the proxy field, the identity line and the menu
 * actions. build() must run before anything else here touches a widget.
 */
#include "device_page.h"

#include "android_sdk.h"
#include "create_dialog.h"
#include "device_sort_model.h"
#include "device_table_model.h"
#include "device_tracker.h"
#include "driver_settings.h"
#include "job_runner.h"
#include "settings.h"
#include "settings_saver.h"
#include "status_line.h"
#include "veltrane_error.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using veltrane::Device;

namespace {

// The button starts without a parent; the layout it is added to hands it to the page, which then
// owns it.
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

}  // namespace

// Taken from the steady clock, which does not jump when the system time is set. The values are
// only good for comparing with each other within one run, as row_asked_ does.
qint64 steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Jobs capture just the root string and call this inside the job, so each works on an AndroidSdk
// of its own and shares none with the page.
veltrane::AndroidSdk checked_sdk(const QString& root) {
    veltrane::AndroidSdk sdk(root);
    sdk.check();
    return sdk;
}

// The four references are kept, not copied, so their objects must outlive the page. build() comes
// before the rest because show_proxies() and update_actions() use the model, the proxy field and
// the actions it creates.
DevicePage::DevicePage(JobRunner& jobs, veltrane::Settings& settings, SettingsSaver& saver, StatusLine& status,
                       QWidget* parent)
    : QWidget(parent), jobs_(jobs), settings_(settings), saver_(saver), status_(status) {
    setObjectName(QStringLiteral("device_page"));
    build();
    connect(&saver_, &SettingsSaver::changed, this, &DevicePage::show_settings);
    connect(&jobs_, &JobRunner::command_pending_changed, this, &DevicePage::lock_commands);
    show_proxies();
    update_actions();
}

// The order matters: the model is set before the table's selection model is connected,
// build_actions() needs the page's layout, and build_device_actions() needs both the table and the
// More button.
void DevicePage::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(tr("Devices")));
    filter_field_ = new QLineEdit;
    filter_field_->setObjectName(QStringLiteral("filter_field"));
    filter_field_->setPlaceholderText(tr("Filter (Ctrl+F)"));
    filter_field_->setClearButtonEnabled(true);
    filter_field_->setMaximumWidth(240);
    heading->addWidget(filter_field_);
    heading->addStretch();
    heading->addWidget(new QLabel(tr("Have this many open (64 recommended maximum)")));
    const auto saved_count = settings_.open_count();
    // Without a saved count the field starts at 2.
    open_count_field_ = new QLineEdit(saved_count ? QString::number(*saved_count) : QStringLiteral("2"));
    open_count_field_->setObjectName(QStringLiteral("open_count_field"));
    // The pattern refuses an empty field, signs and a leading zero, but sets no upper limit on the
    // number of digits.
    open_count_field_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]*")), open_count_field_));
    open_count_field_->setFixedWidth(90);
    open_count_field_->setToolTip(tr("Type any positive target. Google's emulator supports up to 64 simultaneous "
                                     "instances on one PC; higher targets may not be reached."));
    // A number too long for 64 bits, such as one of 20 nines, passes the validator but fails
    // toLongLong(), so it is not saved.
    connect(open_count_field_, &QLineEdit::editingFinished, this, [this] {
        bool whole = false;
        const qlonglong count = open_count_field_->text().toLongLong(&whole);
        if (whole && count >= 1) keep_open_count(count);
    });
    heading->addWidget(open_count_field_);
    auto* open_button = named_button(tr("Open this many"), QStringLiteral("open_button"), true);
    connect(open_button, &QPushButton::clicked, this, &DevicePage::open_many);
    heading->addWidget(open_button);
    auto* create_button = named_button(tr("Create devices…"), QStringLiteral("create_button"));
    connect(create_button, &QPushButton::clicked, this, &DevicePage::open_create_dialog);
    heading->addWidget(create_button);
    auto* refresh_button = named_button(tr("Refresh"), QStringLiteral("refresh_button"));
    refresh_button->setToolTip(tr("Refresh the table (F5)"));
    connect(refresh_button, &QPushButton::clicked, this, [this] {
        status_.user_acted();
        refresh();
    });
    heading->addWidget(refresh_button);
    layout->addLayout(heading);
    // These buttons are switched off by lock_commands() while a command runs or waits;
    // build_actions() adds more to the list.
    command_buttons_ << open_button << create_button << refresh_button;

    model_ = new DeviceTableModel(this);
    sorted_ = new DeviceSortModel(this);
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(DeviceTableModel::SortRole);
    // A key column of -1 matches the filter text against all columns, so a serial or an IP finds
    // its row as well as a name does.
    sorted_->setFilterKeyColumn(-1);
    sorted_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(filter_field_, &QLineEdit::textChanged, sorted_, &QSortFilterProxyModel::setFilterFixedString);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("device_table"));
    table_->setModel(sorted_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Drag and drop events of a scrolling view arrive at its viewport, not at the table itself, so
    // both the accepting and the event filter are set there.
    table_->viewport()->setAcceptDrops(true);
    table_->viewport()->installEventFilter(this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The same 33 stands in the minimum height below, where 8 rows take 8 * 33 = 264 pixels.
    // Change both together.
    table_->verticalHeader()->setDefaultSectionSize(33);
    // This column takes the width the others leave, so its entry in the widths below gives way to
    // the stretch.
    table_->horizontalHeader()->setSectionResizeMode(DeviceTableModel::Proxy, QHeaderView::Stretch);
    // The tools' order until the user sorts by a column.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's current indicator. The -1 must therefore be
    // set before this line, or the table would start sorted by a column.
    table_->setSortingEnabled(true);
    // The loop reads one entry for each column, so a new column in DeviceTableModel needs a width
    // here too; with fewer entries the loop would read past the end of the array.
    const int widths[] = {190, 105, 120, 120, 150, 170, 70, 50, 70, 85};
    for (int column = 0; column < DeviceTableModel::ColumnCount; ++column) table_->setColumnWidth(column, widths[column]);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableView::customContextMenuRequested, this, &DevicePage::context_menu);
    // setModel() gives the table a new selection model, so this connection has to follow it, and
    // would have to be made again if the model were ever replaced.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DevicePage::selection_changed);
    // However the log panel below is pulled, the table keeps 8 rows in view.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() + 8 * 33 + 2 * table_->frameWidth() +
                             table_->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(table_, 1);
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

    // Limited to the table's own focus, so that Ctrl+C in a text field or in the identity line
    // still copies the text marked there.
    auto* copy = new QShortcut(QKeySequence::Copy, table_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &DevicePage::copy_rows);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filter_field_->setFocus();
        filter_field_->selectAll();
    });
    auto* refresh_key = new QShortcut(QKeySequence::Refresh, this);
    // The key goes through the button rather than straight to refresh(): click() does nothing on a
    // disabled button, so the key is locked along with it.
    connect(refresh_key, &QShortcut::activated, refresh_button, &QPushButton::click);

    build_actions();
    build_device_actions();
    // The pause between two looks at the rows. Starting a single-shot timer that already runs sets
    // it back to 200 ms, so several requests end in one call of refresh_rows().
    changed_timer_ = new QTimer(this);
    changed_timer_->setSingleShot(true);
    changed_timer_->setInterval(200);
    connect(changed_timer_, &QTimer::timeout, this, &DevicePage::refresh_rows);
    create_dialog_ = new CreateDialog(this);
    connect(create_dialog_, &CreateDialog::create_requested, this, &DevicePage::create_devices);
}

// Adds the two rows under the table. It relies on build() having given the page a QVBoxLayout,
// which the cast takes for granted.
void DevicePage::build_actions() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* actions = new QHBoxLayout;
    auto* start_button = named_button(tr("Start"), QStringLiteral("start_button"), true);
    connect(start_button, &QPushButton::clicked, this, &DevicePage::start_device);
    auto* stop_button = named_button(tr("Stop"), QStringLiteral("stop_button"));
    connect(stop_button, &QPushButton::clicked, this, &DevicePage::stop_device);
    auto* play_button = named_button(tr("Open Play Store"), QStringLiteral("play_button"));
    connect(play_button, &QPushButton::clicked, this, [this] { open_play(false); });
    auto* listing_button = named_button(tr("View app on Play"), QStringLiteral("listing_button"));
    connect(listing_button, &QPushButton::clicked, this, [this] { open_play(true); });
    auto* launch_button = named_button(tr("Launch installed app"), QStringLiteral("launch_button"));
    connect(launch_button, &QPushButton::clicked, this, &DevicePage::launch_app);
    auto* stop_all_button = named_button(tr("Stop all"), QStringLiteral("stop_all_button"));
    connect(stop_all_button, &QPushButton::clicked, this, &DevicePage::stop_all);
    // More and Log stay out of this list and remain usable while a command runs; the device
    // commands inside the More menu are disabled one by one in update_actions().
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
    actions->addStretch();
    layout->addLayout(actions);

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
    connect(save_proxy_button, &QPushButton::clicked, this, &DevicePage::save_proxy);
    connect(proxy_field_, &QLineEdit::returnPressed, save_proxy_button, &QPushButton::click);
    form->addWidget(save_proxy_button);
    layout->addLayout(form);
}

// Points the page at another SDK. Forgetting listed_ makes the new tracker's first list be
// compared with the table instead of with what the former tracker reported, and pending serials of
// the former SDK are dropped.
void DevicePage::set_sdk(const QString& root, const QStringList& images, const QStringList& profiles) {
    sdk_root_ = root;
    create_dialog_->set_choices(images, profiles);
    // The former tracker goes before the new one is made, so two of them do not feed follow_list()
    // at once.
    delete tracker_;
    listed_.reset();
    changed_serials_.clear();
    tracker_ = new veltrane::DeviceTracker(veltrane::sdk_paths::adb(root), this);
    connect(tracker_, &veltrane::DeviceTracker::listed, this, &DevicePage::follow_list);
    tracker_->start();
}

// Compares the tracker's new list with the last one, collects in changed_serials_ each serial that
// appeared, vanished or changed between online and not, and then has those rows asked again.
void DevicePage::follow_list(const QList<veltrane::ListedEmulator>& emulators) {
    QMap<QString, bool> listed;
    for (const auto& emulator : emulators) listed.insert(emulator.serial, emulator.online);
    // The first list is held against the table; a booting row may well be
    // online already, and is refreshed to find out.
    if (!listed_) {
        // Rows without a serial are skipped, as no entry of the list could match them.
        listed_.emplace();
        for (const Device& device : model_->devices())
            if (!device.serial.isEmpty()) listed_->insert(device.serial, device.running());
    }
    // A serial not known before gets the opposite of its new value as default, so it counts as
    // changed. For example, a new serial that is online is looked up with the default false, and
    // false != true adds it.
    for (auto it = listed.cbegin(); it != listed.cend(); ++it)
        if (listed_->value(it.key(), !it.value()) != it.value()) changed_serials_.insert(it.key());
    // The other direction: serials that were known and are no longer listed, as when an emulator
    // has exited.
    for (auto it = listed_->cbegin(); it != listed_->cend(); ++it)
        if (!listed.contains(it.key())) changed_serials_.insert(it.key());
    listed_ = listed;
    refresh_rows();
}

namespace {

// The rows asked again, or why they could not be.
struct RowsLook {
    QList<Device> devices;
    QString error;
};

}  // namespace

// Asks again only for the rows that may have changed: those in rows_due_, those whose serial is in
// changed_serials_, and those shown as stopping. It calls itself through changed_timer_ until
// nothing is left to ask, so a stopping row is followed until it is down.
void DevicePage::refresh_rows() {
    if (sdk_root_.isEmpty()) return;
    // The serials are passed on beside the names because a serial that has just appeared may
    // belong to a row whose serial the table does not hold yet.
    const QStringList serials(changed_serials_.begin(), changed_serials_.end());
    QSet<QString> wanted = rows_due_;
    for (const Device& device : model_->devices())
        if (device.state == veltrane::DeviceState::Stopping ||
            (!device.serial.isEmpty() && changed_serials_.contains(device.serial)))
            wanted.insert(device.name);
    if (wanted.isEmpty() && serials.isEmpty()) return;
    const QStringList names(wanted.begin(), wanted.end());
    // Taken before the job starts, so the answer is dated by the question. A change made while the
    // job runs then counts as newer.
    const qint64 asked = steady_ms();
    // In the background: what the user's last command said stays in the
    // status line.
    const bool started = jobs_.rows(
        [root = sdk_root_, serials, names] {
            // A failure is returned as text instead of leaving the job as an exception, so that
            // the handler below can put the names and serials back.
            RowsLook look;
            try {
                look.devices = checked_sdk(root).changed_devices(serials, names);
            } catch (const std::exception& error) {
                look.error = QString::fromUtf8(error.what());
            }
            return look;
        },
        [this, asked, names, serials](const RowsLook& look) {
            if (look.error.isEmpty()) {
                show_rows(look.devices, asked);
            } else {
                // Asked again soon; the refresh's place says why meanwhile.
                status_.show_refresh_error(look.error);
                // Both sets were emptied when the look started, so without this the failed rows
                // would not be asked again. They join whatever was collected meanwhile.
                for (const QString& name : names) rows_due_.insert(name);
                for (const QString& serial : serials) changed_serials_.insert(serial);
            }
            if (!rows_due_.isEmpty() || !changed_serials_.isEmpty() ||
                std::any_of(model_->devices().begin(), model_->devices().end(),
                            [](const Device& device) { return device.state == veltrane::DeviceState::Stopping; }))
                changed_timer_->start();
        });
    // A look running now ends soon; the change is not lost meanwhile.
    if (started) {
        // The job holds its own copies of the names and serials. From here on the sets collect
        // only what changes after this look began.
        changed_serials_.clear();
        rows_due_.clear();
    } else {
        // Nothing was started, so both sets keep their content and the timer tries again.
        changed_timer_->start();
    }
}

// Keeps a device the user has asked to stop shown as stopping for as long as it is still up, even
// if the SDK reports it as running. Once it is down, the name leaves stopping_ and the reported
// state is shown as it is.
Device DevicePage::held(Device device) {
    if (!stopping_.contains(device.name)) return device;
    if (device.is_up()) device.state = veltrane::DeviceState::Stopping;
    else
        stopping_.remove(device.name);
    return device;
}

void DevicePage::show_rows(const QList<Device>& devices, qint64 asked) {
    QList<Device> newer;
    for (const Device& device : devices) {
        // Drops an answer older than what the row shows. If stop_asked() stamped the row at 5000,
        // a look asked at 4900 that still says running is skipped, since 5000 > 4900. A name
        // without a stamp counts as 0 and is let through.
        if (row_asked_.value(device.name) > asked) continue;
        row_asked_.insert(device.name, asked);
        newer << held(device);
    }
    model_->update_devices(newer);
    show_identity();
    update_actions();
    show_usage();
    // Given every row of the model, not only the newer ones.
    notice_crashes(model_->devices());
}

// Shows the row as stopping at once, without waiting for a look. The present time as stamp makes
// show_rows() skip answers to questions asked before the stop.
void DevicePage::stop_asked(const QString& name) {
    const auto device = model_->device(name);
    if (!device) return;
    // Must come before show_rows(), where held() looks the name up to turn the state into
    // stopping.
    stopping_.insert(name);
    show_rows({*device}, steady_ms());
}

// Called with the outcome of a device's command. After a failure the hold is lifted, or a device
// that stays up would be shown as stopping for good. The row is asked again in either case, even
// if the tracker reports no change.
void DevicePage::device_done(const QString& name, bool ok) {
    if (!ok) stopping_.remove(name);
    rows_due_.insert(name);
    refresh_rows();
}

// The time is captured while the job is being requested, not when its answer arrives;
// show_devices() relies on that to tell older answers from newer ones.
void DevicePage::refresh() {
    if (sdk_root_.isEmpty()) return;
    jobs_.refresh(
        tr("Refreshing devices…"), [root = sdk_root_] { return checked_sdk(root).devices(); },
        [this, asked = steady_ms()](const QList<Device>& devices) { show_devices(devices, asked); });
}

// Skipped while a job runs or a modal dialog is open, so that the table does not change underneath
// either. Nothing is queued; the next period comes by itself.
void DevicePage::periodic_refresh() {
    if (sdk_root_.isEmpty() || jobs_.busy() || QApplication::activeModalWidget()) return;
    refresh();
}

// Puts a full refresh into the table, keeping rows that a later look has already shown in another
// state, and the selection by name.
void DevicePage::show_devices(const QList<Device>& devices, qint64 asked) {
    // A name waiting in pending_select_ is used for this one refresh and cleared by the exchange.
    // Otherwise the present selection is kept, where several selected rows count as no name.
    const QString selected = pending_select_.isEmpty() ? selected_name() : std::exchange(pending_select_, QString());
    QList<Device> shown;
    for (const Device& device : devices) {
        // For example, a refresh asked at 1000 says running, while a look asked at 1500 has shown
        // the device stopped. The stamp is newer and the states differ, so the row stays stopped.
        const auto current = model_->device(device.name);
        // A row a later look has shown keeps its state; the same state gains
        // this refresh's measures.
        if (current && row_asked_.value(device.name) > asked &&
            (current->state != device.state || current->serial != device.serial)) {
            shown << *current;
        } else {
            row_asked_.insert(device.name, asked);
            shown << held(device);
        }
    }
    model_->set_devices(shown);
    // Removed rows hand their selection to a neighbour: select by name only.
    if (selected_name() != selected) {
        // Cleared first because select() returns without a change for a name that is gone; the
        // neighbour would otherwise stay selected.
        table_->clearSelection();
        select(selected);
    }
    show_identity();
    update_actions();
    status_.show_refreshed(tr("%1 AVD(s)").arg(devices.size()));
    show_fleet_state();
}

void DevicePage::show_usage() {
    const auto memory = veltrane::driver_settings().memory_status();
    // The shift by 20 turns bytes into MiB: 17179869184 bytes become 16384. Without a memory
    // status the summary is made with no total.
    usage_label_->setText(model_->usage_summary(QThread::idealThreadCount(),
                                                memory ? std::optional<qint64>(qint64(memory->total_bytes >> 20)) : std::nullopt));
}

void DevicePage::show_fleet_state() {
    show_usage();
    notice_crashes(model_->devices());
}

// Every condition the user must act on stays in view while it holds, the
// newest first, whatever the message beside it says.
void DevicePage::show_notices() {
    QList<std::pair<QString, QString>> current;  // key, sentence
    for (const Device& device : model_->devices())
        if (device.state == veltrane::DeviceState::Crashed) current.append({device.name, veltrane::crash_sentence(device)});
    // The empty key marks the one notice that belongs to no device, so it can be followed from
    // call to call like the others.
    if (model_->has_duplicates())
        current.append({QString(), tr("Duplicate IP or MAC observed. Check emulator version and network configuration.")});
    const auto has_key = [](const auto& list, const QString& key) {
        return std::any_of(list.begin(), list.end(), [&](const auto& notice) { return notice.first == key; });
    };
    // Notices not shown before come first, the rest follow in their former order. With B, A shown
    // and A, B, C current, the result is C, B, A. The sentence is taken from the current list, so
    // a changed text is shown in the old place, and notices that no longer hold drop out.
    QList<std::pair<QString, QString>> ordered;
    for (const auto& notice : current)
        if (!has_key(notices_, notice.first)) ordered << notice;
    for (const auto& notice : notices_)
        for (const auto& now : current)
            if (now.first == notice.first) ordered << now;
    // Kept for the next call, which tells old notices from new ones by it.
    notices_ = ordered;
    QStringList texts;
    for (const auto& notice : notices_) texts << notice.second;
    status_.show_notice(texts.join(QLatin1Char('\n')));
}

void DevicePage::show_settings() {
    show_proxies();
    // Told, not saved again.
    const QSignalBlocker quiet(restart_setting_);
    // Without the blocker above, the toggled signal would write the setting and save it once more,
    // although it has just come from there.
    restart_setting_->setChecked(settings_.restart_crashed());
}

void DevicePage::show_proxies() {
    model_->set_proxies(settings_.proxies());
    // A field the user is typing into is left alone.
    if (!proxy_field_->isModified()) proxy_field_->setText(settings_.proxy(selected_name()));
}

// Gives a name only when exactly one row is selected; none or several give an empty string, which
// callers treat as no device. The row is mapped back through sorted_, since sorting and filtering
// shift the table's rows against the model's.
QString DevicePage::selected_name() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.size() != 1) return {};
    return model_->device(sorted_->mapToSource(rows.first()).row()).name;
}

QStringList DevicePage::selected_names() const {
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The selection lists its rows in no promised order, so they are sorted into the order seen in
    // the table before the names are taken.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList names;
    for (const QModelIndex& index : rows) names << model_->device(sorted_->mapToSource(index).row()).name;
    return names;
}

namespace {

using veltrane::DeviceState;
using Fits = std::function<bool(const QList<Device>&, const QList<Device>&)>;  // selected, every device

bool startable(const Device& device) { return device.state == DeviceState::Stopped || device.state == DeviceState::Crashed; }
// Stopping needs a serial to address the emulator by, and a device already stopping is not stopped
// again.
bool stoppable(const Device& device) {
    return !device.serial.isEmpty() && device.state != DeviceState::Stopping;
}

// Fits when some selected device fits.
Fits any(std::function<bool(const Device&)> fits) {
    return [fits](const QList<Device>& selected, const QList<Device>&) { return std::any_of(selected.begin(), selected.end(), fits); };
}
// Fits one selected device that fits.
Fits one(std::function<bool(const Device&)> fits) {
    return [fits](const QList<Device>& selected, const QList<Device>&) { return selected.size() == 1 && fits(selected.first()); };
}

}  // namespace

// Creates the device commands, each with the test that update_actions() enables it by. The order
// of the calls is fixed: the More menu here and context_menu() pick the actions by their position
// in device_actions_.
void DevicePage::build_device_actions() {
    const auto add = [this](const QString& text, const QString& name, auto slot, Fits fits, QKeySequence shortcut = {}) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        if (!shortcut.isEmpty()) {
            // The shortcut works only while the table or a child of it has the focus, so that
            // Delete in a text field still deletes text. For that the action must belong to the
            // table as well.
            action->setShortcut(shortcut);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            table_->addAction(action);
        }
        connect(action, &QAction::triggered, this, slot);
        device_actions_ << action;
        // Every action in device_actions_ needs an entry here: update_actions() calls the test it
        // finds, and calling an empty std::function throws.
        action_fits_.insert(action, std::move(fits));
        return action;
    };
    // A test made with any() passes when one selected device fits, so the slot may meet others in
    // the selection that do not.
    const auto anything = [](const Device&) { return true; };
    const auto running = [](const Device& device) { return device.running(); };
    // Start is also offered for a device whose image is missing, which Cold boot and Wipe data
    // leave out.
    add(tr("Start"), QStringLiteral("start_action"), &DevicePage::start_device,
        any([](const Device& device) { return startable(device) || device.state == DeviceState::MissingImage; }));
    add(tr("Stop"), QStringLiteral("stop_action"), &DevicePage::stop_device, any(stoppable));
    add(tr("Stop all"), QStringLiteral("stop_all_action"), &DevicePage::stop_all,
        [](const QList<Device>&, const QList<Device>& devices) { return std::any_of(devices.begin(), devices.end(), stoppable); });
    add(tr("Open Play Store"), QStringLiteral("play_action"), [this] { open_play(false); }, any(running));
    add(tr("Cold boot"), QStringLiteral("cold_boot_action"), [this] { start_selected(veltrane::tool_calls::Boot::Cold); },
        any(startable));
    add(tr("Wipe data…"), QStringLiteral("wipe_action"), [this] {
        if (confirmed(tr("Wipe data"), tr("Wipe the apps and data of %1 and start it afresh?").arg(selected_names().join(QStringLiteral(", ")))))
            start_selected(veltrane::tool_calls::Boot::WipeData);
    }, any(startable));
    add(tr("Install APK…"), QStringLiteral("install_apk_action"), &DevicePage::choose_apks, any(running));
    add(tr("Assign proxies…"), QStringLiteral("assign_proxies_action"), &DevicePage::assign_proxies, any(anything));
    add(tr("Clear proxy"), QStringLiteral("clear_proxy_action"), &DevicePage::clear_proxies, any(anything));
    add(tr("Duplicate…"), QStringLiteral("duplicate_action"), &DevicePage::duplicate_device,
        one([](const Device& device) { return !device.is_up(); }));
    add(tr("Edit…"), QStringLiteral("edit_action"), &DevicePage::edit_device, one(anything));
    add(tr("Install image"), QStringLiteral("install_image_action"), &DevicePage::install_image,
        one([](const Device& device) { return device.state == DeviceState::MissingImage; }));
    add(tr("Delete…"), QStringLiteral("delete_action"), &DevicePage::delete_devices,
        any([](const Device& device) { return !device.is_up(); }), QKeySequence::Delete);
    add(tr("Dismiss crash"), QStringLiteral("dismiss_action"), &DevicePage::dismiss_crashes,
        any([](const Device& device) { return device.state == DeviceState::Crashed; }));
    auto* more = new QMenu(more_button_);
    more->setObjectName(QStringLiteral("more_menu"));
    // Positions 0 to 3 are Start, Stop, Stop all and Open Play Store, which have buttons of their
    // own. The menu begins with Cold boot at 4, so a command added before it shifts this number.
    more->addActions(device_actions_.mid(4));
    // A setting for every device, so it is not among the row's commands.
    more->addSeparator();
    restart_setting_ = more->addAction(tr("Restart emulators that exit unexpectedly"));
    restart_setting_->setObjectName(QStringLiteral("restart_setting_action"));
    restart_setting_->setCheckable(true);
    // Set before toggled is connected, so that showing the stored value does not save it again.
    restart_setting_->setChecked(settings_.restart_crashed());
    connect(restart_setting_, &QAction::toggled, this, [this](bool on) {
        settings_.set_restart_crashed(on);
        saver_.save();
    });
    more_button_->setMenu(more);
}

// Lets APK files be dropped on the table. Returning true ends the event here; false passes a drag
// without local .apk files on to the viewport.
bool DevicePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != table_->viewport()) return QWidget::eventFilter(watched, event);
    const auto apks = [](const QMimeData* mime) {
        QStringList files;
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".apk"), Qt::CaseInsensitive)) files << url.toLocalFile();
        return files;
    };
    // Moves are answered like the entry, since Qt asks again as the pointer moves. A drag enter
    // event derives from the move event, so one cast serves both.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (apks(drag->mimeData()).isEmpty()) return false;
        drag->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = apks(drop->mimeData());
        if (files.isEmpty()) return false;
        // Dropped on a row outside the selection: that row is the target.
        const QModelIndex row = table_->indexAt(drop->position().toPoint());
        // A drop on a row that is already selected keeps the whole selection. This has to happen
        // before install_apks(), which is handed only the files.
        if (row.isValid() && !table_->selectionModel()->isRowSelected(row.row(), {})) table_->selectRow(row.row());
        drop->acceptProposedAction();
        install_apks(files);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Does nothing for an unknown name. A row the filter hides maps to -1, which selects nothing
// either.
void DevicePage::select(const QString& name) {
    const int row = model_->row_of(name);
    if (row < 0) return;
    table_->selectRow(sorted_->mapFromSource(model_->index(row, 0)).row());
}

void DevicePage::selection_changed() {
    // Text typed for the former selection and not saved is replaced here. Marking the field
    // unmodified lets show_proxies() update it again until the user types.
    proxy_field_->setText(settings_.proxy(selected_name()));
    proxy_field_->setModified(false);
    show_identity();
    update_actions();
    emit selected(selected_name());
}

void DevicePage::show_identity() {
    const auto device = model_->device(selected_name());
    const qsizetype selected = table_->selectionModel()->selectedRows().size();
    // Asked before the missing device: with several rows selected_name() is empty too, and the
    // hint to select an emulator would be shown instead of the count.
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
void DevicePage::lock_commands(bool locked) {
    for (QPushButton* button : command_buttons_) {
        button->setEnabled(!locked);
        button->setToolTip(locked ? tr("Wait until the current operation finishes.") : QString());
    }
    // The menu actions are not in command_buttons_, so they are locked and unlocked through their
    // own tests.
    update_actions();
}

// Each command of the menus is offered for the selections it can act on.
void DevicePage::update_actions() {
    const bool locked = jobs_.command_pending();
    const QList<Device> selected = selected_devices();
    // While a command is pending the tests are not called at all, and every action is off.
    for (QAction* action : device_actions_) action->setEnabled(!locked && action_fits_.value(action)(selected, model_->devices()));
}

void DevicePage::context_menu(const QPoint& position) {
    const QModelIndex index = table_->indexAt(position);
    if (!index.isValid()) return;
    // A click outside the selection moves it to that row, and selection_changed() then brings the
    // actions up to date before the menu opens. A click inside keeps all selected rows.
    if (!table_->selectionModel()->isRowSelected(index.row(), {})) table_->selectRow(index.row());
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("device_menu"));
    // Start and Stop, then Open Play Store at 3. Stop all at 2 is left out, as it does not depend
    // on the row clicked.
    menu.addActions(device_actions_.mid(0, 2));
    menu.addAction(device_actions_[3]);
    menu.addSeparator();
    menu.addAction(tr("Copy name"), this, [this] { copy_cell(DeviceTableModel::Name); });
    menu.addAction(tr("Copy serial"), this, [this] { copy_cell(DeviceTableModel::Serial); });
    menu.addAction(tr("Copy IP"), this, [this] { copy_cell(DeviceTableModel::Ip); });
    menu.addAction(tr("Copy MAC"), this, [this] { copy_cell(DeviceTableModel::Mac); });
    menu.addSeparator();
    menu.addActions(device_actions_.mid(4));
    menu.exec(table_->viewport()->mapToGlobal(position));
}

namespace {

// A cell as copied: its value, nothing for an empty cell.
QString copied(const DeviceTableModel& model, int row, int column) {
    // The model shows an empty cell as a dash, which is turned back into an empty string so that
    // the sign does not end up in the pasted data.
    const QString text = model.text(row, DeviceTableModel::Column(column));
    return text == QStringLiteral("—") ? QString() : text;
}

}  // namespace

// Copies the selected rows in the order seen, cells parted by tabs and each row ended by a line
// break, a form spreadsheets paste into separate cells. With no selection the clipboard keeps its
// content.
void DevicePage::copy_rows() const {
    QStringList lines;
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        const int row = sorted_->mapToSource(index).row();
        QStringList cells;
        for (int column = 0; column < DeviceTableModel::ColumnCount; ++column) cells << copied(*model_, row, column);
        lines << cells.join(QLatin1Char('\t'));
    }
    if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void DevicePage::copy_cell(int column) const {
    QStringList cells;
    // An empty cell still takes its line, so the lines copied match the selected devices one for
    // one.
    for (const QString& name : selected_names()) cells << copied(*model_, model_->row_of(name), column);
    if (!cells.isEmpty()) QApplication::clipboard()->setText(cells.join(QLatin1Char('\n')));
}
