/*
 * Builds the application window and steers between its two pages: setup while the folder in the
 * SDK field lacks what is needed, devices once it is complete. The Load button, the folder dialog,
 * a finished setup and the delayed start all end in load_sdk, which reads the SDK in a job and
 * hands the result to show_sdk; that stores the folder, fills the device page and picks the page.
 * Messages and failures from the job runner reach the status line, failures with a dialog as well.
 * One settings object is shared with the device page, the saver and the helpers that remember the
 * layout, and is read again when its file changes on disk.
 */
#include "window/main_window.h"

#include "android_sdk.h"
#include "base/checked_sdk.h"
#include "base/job_runner.h"
#include "base/settings_saver.h"
#include "base/status_line.h"
#include "dialogs/about_dialog.h"
#include "find_sdk.h"
#include "install_android.h"
#include "paths.h"
#include "system.h"
#include "veltrane_error.h"
#include "window/device_page.h"
#include "window/dock_height_memory.h"
#include "window/focus_return.h"
#include "window/log_panel.h"
#include "window/setup_page.h"
#include "window/window_state_memory.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

// What the loading job hands to show_sdk in one value. The root travels with it because the SDK
// field can be edited while the job runs, and the folder to store is the one that was read.
struct SdkContents {
    QString root;
    QStringList images;
    QList<veltrane::DeviceProfile> profiles;
    QStringList avds;
};

}  // namespace

MainWindow::MainWindow(bool smoke_test, QWidget* parent)
    : QMainWindow(parent), sdk_caches_(std::make_shared<veltrane::SdkCaches>()) {
    setWindowTitle(tr("Veltrane · Android Emulator Manager"));

    // Set before build(), whose parts use the settings, so that a notice raised from then on
    // already has its dialog.
    settings_.set_notice_handler([this](const QString& text) { QMessageBox::warning(this, tr("Veltrane"), text); });
    jobs_ = new JobRunner(this);
    jobs_->setObjectName(QStringLiteral("jobs"));
    auto* focus_return = new FocusReturn(*this, *jobs_);
    build();
    focus_return->follow_locks();
    connect(jobs_, &JobRunner::status, this, [this](const QString& text) {
        // Refreshes and commands report through the same signal, so what the runner is doing when
        // the text arrives decides how the line shows it.
        if (jobs_->refreshing()) status_->show_refreshing(text);
        else status_->show(text);
    });
    connect(jobs_, &JobRunner::setup_progress, this, [this](const veltrane::SetupProgress& progress) {
        setup_page_->show_progress(progress);
        status_->show(progress.item + QStringLiteral(": ") + progress.detail);
    });
    connect(jobs_, &JobRunner::failed, this, &MainWindow::job_failed);
    // Kept apart from job_failed, which also resets the setup card: a failed refresh leaves that
    // card as it is.
    connect(jobs_, &JobRunner::refresh_failed, this, [this](const QString& error) {
        status_->show_refresh_error(error);
        QMessageBox::critical(this, tr("Veltrane"), error);
    });
    connect(jobs_, &JobRunner::stoppable_changed, status_, &StatusLine::offer_stop);
    connect(status_, &StatusLine::stop_requested, jobs_, &JobRunner::stop);
    connect(status_, &StatusLine::focus_released, focus_return, &FocusReturn::cancelled);
    connect(setup_page_, &SetupPage::installed, this, &MainWindow::setup_done);

    // Both signals lead to one slot because a save may show up as a change of the file, of its
    // folder or of both. The slot can therefore run more than once for one save, and reads
    // everything anew each time.
    settings_watcher_ = new QFileSystemWatcher(this);
    connect(settings_watcher_, &QFileSystemWatcher::fileChanged, this, &MainWindow::settings_changed);
    connect(settings_watcher_, &QFileSystemWatcher::directoryChanged, this, &MainWindow::settings_changed);
    watch_settings();
    if (!settings_.read_error().isEmpty()) {
        status_->show_error(settings_.read_error());
        // Waits for the event loop: a modal dialog opened here would hold up the constructor, and
        // the window with it.
        QTimer::singleShot(0, this, [this] { QMessageBox::warning(this, tr("Veltrane"), settings_.read_error()); });
    }

    // Nothing is cut at the smallest size; the first size fits the screen's
    // free area, whatever the scale factor; later ones are as the user left them.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(900, 620)));
    // The splitter and the table belong to the device page and are found by object name, so
    // build() must have run and the names must match. The log dock must exist as well, since Qt
    // matches kept dock states to docks by name.
    auto* memory =
        new WindowStateMemory(*this, *findChild<QSplitter*>(QStringLiteral("device_splitter")),
                              *findChild<QTableView*>(QStringLiteral("device_table"))->horizontalHeader(), settings_, *saver_);
    if (!memory->restore()) {
        const QSize available = screen()->availableGeometry().size();
        // With 1280 x 720 free, 95 percent is 1216 x 684, so 1200 x 800 is cut to 1200 x 684. The
        // minimum is applied last and wins on a screen too small for it.
        resize(QSize(1200, 800).boundedTo(available * 0.95).expandedTo(minimumSize()));
        // Unless something gave it another size meanwhile.
        QTimer::singleShot(0, this, [this, first = size()] {
            if (size() == first) fit_frame_in_screen();
        });
    }

    // Without a complete SDK nothing is loaded unasked, and the setup page chosen by build() stays
    // up.
    if (!smoke_test && field_sdk_ready()) QTimer::singleShot(100, this, &MainWindow::load_sdk);
    if (!smoke_test) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("refresh_timer"));
        connect(timer, &QTimer::timeout, device_page_, &DevicePage::periodic_refresh);
        // Ticks every 12 seconds for as long as the window lives, whichever page is showing.
        timer->start(12000);
    }
}

// Its frame as well: the window manager's title bar is known once it shows.
void MainWindow::fit_frame_in_screen() {
    const QRect available = screen()->availableGeometry();
    // What the title bar and borders add to the content. With 16 x 39 of frame and 1280 x 720
    // free, a 1200 x 684 window becomes 1200 x 681, since 720 - 39 = 681.
    const QSize frame = frameGeometry().size() - size();
    const QSize fitting = size().boundedTo(available.size() - frame).expandedTo(minimumSize());
    if (fitting != size()) resize(fitting);
    // Left where the window manager put it when it fits there.
    const QRect placed = frameGeometry();
    // The + 1 is there because QRect::right() and bottom() name the last pixel inside. A frame
    // 1216 wide at x = 100 on a 1280 wide screen may start at 1280 - 1216 = 64 at most, so it
    // moves to 64. For a frame larger than the screen the max keeps the upper bound from falling
    // below the lower one, which std::clamp does not allow; the left or top edge then stays in
    // view.
    const QPoint inside(
        std::clamp(placed.x(), available.left(), std::max(available.left(), available.right() + 1 - placed.width())),
        std::clamp(placed.y(), available.top(), std::max(available.top(), available.bottom() + 1 - placed.height())));
    // Moving a top-level window places the corner of its frame, which is the point worked out
    // above.
    if (inside != placed.topLeft()) move(inside);
}

// The order of the parts matters. The SDK row connects to jobs_, which must exist before this is
// called; the status line comes before the saver that refers to it, and both before the device
// page that takes them. The menus borrow actions from the device page, and show_page comes last
// because it reads the SDK field and switches the finished stack.
void MainWindow::build() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 14, 20, 12);
    layout->setSpacing(8);
    setCentralWidget(page);

    auto* title_row = new QHBoxLayout;
    title_row->addWidget(named_label(tr("Veltrane"), QStringLiteral("title")));
    title_row->addSpacing(12);
    title_row->addWidget(
        named_label(tr("Create and manage Google Play enabled Android virtual devices."), QStringLiteral("subtitle")), 0,
        Qt::AlignBottom);
    title_row->addStretch();
    auto* advanced_button = new QPushButton(tr("Advanced: choose an existing Android SDK"));
    advanced_button->setObjectName(QStringLiteral("advanced_button"));
    title_row->addWidget(advanced_button, 0, Qt::AlignVCenter);
    layout->addLayout(title_row);

    layout->addWidget(sdk_row_ = build_sdk_row());
    connect(advanced_button, &QPushButton::clicked, this, [this] { sdk_row_->setVisible(!sdk_row_->isVisible()); });
    // Stays hidden until setup_done receives a note about virtualization; from then on it remains,
    // so the user can come back to it after closing the dialog.
    virtualization_button_ = new QPushButton(tr("Open Windows Features to enable virtualization"));
    virtualization_button_->setObjectName(QStringLiteral("virtualization_button"));
    virtualization_button_->hide();
    connect(virtualization_button_, &QPushButton::clicked, this, &MainWindow::open_windows_features);
    layout->addWidget(virtualization_button_, 0, Qt::AlignLeft);

    status_ = new StatusLine;
    saver_ = new SettingsSaver(settings_, *jobs_, *status_, this);
    pages_ = new QStackedWidget;
    pages_->addWidget(setup_page_ = new SetupPage(*jobs_));
    pages_->addWidget(device_page_ = new DevicePage(*jobs_, settings_, *saver_, *status_, sdk_caches_));
    layout->addWidget(pages_, 1);
    layout->addWidget(status_);
    auto* file_menu = menuBar()->addMenu(tr("&File"));
    file_menu->setObjectName(QStringLiteral("file_menu"));
    // Closing leaves the emulators running, as the window's close button does.
    QAction* quit = file_menu->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("quit_action"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The role matters on macOS, where Qt moves such an action into the application menu.
    quit->setMenuRole(QAction::QuitRole);
    auto* devices_menu = menuBar()->addMenu(tr("&Devices"));
    devices_menu->setObjectName(QStringLiteral("devices_menu"));
    // Everything of More… is in the menu bar too, where every menu is reached
    // the same way, by keyboard and by assistive tools.
    for (const QList<QAction*>& group : device_page_->device_menu_groups()) {
        // These are the page's own QAction objects, not copies, so their enabled state, text and
        // check marks are the same in both places without further wiring.
        devices_menu->addActions(group);
        devices_menu->addSeparator();
    }
    devices_menu->addAction(device_page_->restart_setting());
    build_log_dock(devices_menu);
    auto* help_menu = menuBar()->addMenu(tr("&Help"));
    help_menu->setObjectName(QStringLiteral("help_menu"));
    QAction* about = help_menu->addAction(tr("&About Veltrane"), this, &MainWindow::show_about);
    about->setObjectName(QStringLiteral("about_action"));
    about->setMenuRole(QAction::AboutRole);
    show_page();
}

void MainWindow::show_about() {
    // Shows what the field holds now, whether or not it has been loaded; with an empty field the
    // managed SDK's folder stands in.
    const QString sdk = sdk_field_->text().trimmed();
    AboutDialog dialog({settings_.path(), veltrane::paths::logs(), sdk.isEmpty() ? veltrane::paths::managed_sdk() : sdk}, this);
    dialog.exec();
}

// The selected devices' emulator logs in a dock below the table, hidden
// until asked for; a hidden panel follows no file.
void MainWindow::build_log_dock(QMenu* menu) {
    auto* dock = new QDockWidget(tr("Emulator log"), this);
    // Qt stores and finds a dock's state under this name, so changing it would lose the kept
    // layout of the dock.
    dock->setObjectName(QStringLiteral("log_dock"));
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* panel = new LogPanel;
    dock->setWidget(panel);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    // The starting state only: WindowStateMemory::restore() runs later and may show the dock
    // again.
    dock->hide();
    new DockHeightMemory(*this, *dock, settings_, *saver_);
    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("log_action"));
    toggle->setText(tr("Show emulator log"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Added to the window as well as to the menu, so the shortcut does not rest on the menu entry
    // alone.
    addAction(toggle);
    menu->addSeparator();
    menu->addAction(toggle);
    QAction* button = device_page_->log_toggle();
    // A click changes the button's check mark first and then arrives here, so a difference means
    // the dock has yet to follow. The setChecked call below emits no triggered signal, so the two
    // cannot set each other off in a loop.
    connect(button, &QAction::triggered, toggle, [toggle, button] {
        if (toggle->isChecked() != button->isChecked()) toggle->trigger();
    });
    // Runs when the dock shows or hides and when the selection changes, and works out the whole
    // state each time, so the order of the two does not matter. The dock decides and the button
    // copies it.
    const auto follow = [this, dock, panel, button] {
        button->setChecked(dock->isVisible());
        panel->show_logs(dock->isVisible() ? device_page_->selected_names() : QStringList());
    };
    connect(dock, &QDockWidget::visibilityChanged, this, follow);
    connect(device_page_, &DevicePage::selected, this, follow);
}

QWidget* MainWindow::build_sdk_row() {
    auto* row_widget = new QWidget;
    row_widget->setObjectName(QStringLiteral("sdk_row"));
    row_widget->hide();
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    auto* sdk_label = new QLabel(tr("ANDROID SDK"));
    row->addWidget(sdk_label);
    // A stored folder wins over a search. If neither gives one the field stays empty, which
    // field_sdk_ready counts as not ready.
    QString sdk_text = settings_.sdk();
    if (sdk_text.isEmpty()) sdk_text = veltrane::find_sdk().value_or(QString());
    sdk_field_ = new QLineEdit(sdk_text);
    sdk_field_->setObjectName(QStringLiteral("sdk_field"));
    sdk_label->setBuddy(sdk_field_);
    sdk_field_->setPlaceholderText(QStringLiteral("C:\\Users\\you\\AppData\\Local\\Android\\Sdk"));
    row->addWidget(sdk_field_, 1);
    auto* browse_button = new QPushButton(tr("Browse…"));
    browse_button->setObjectName(QStringLiteral("browse_button"));
    connect(browse_button, &QPushButton::clicked, this, &MainWindow::browse_sdk);
    row->addWidget(browse_button);
    auto* load_button = new QPushButton(tr("Load SDK"));
    load_button->setObjectName(QStringLiteral("load_sdk_button"));
    connect(load_button, &QPushButton::clicked, this, &MainWindow::load_sdk);
    // Return goes through the button rather than straight to load_sdk, because click() does
    // nothing on a disabled button: the key is blocked along with it while a command is pending.
    connect(sdk_field_, &QLineEdit::returnPressed, load_button, &QPushButton::click);
    row->addWidget(load_button);
    // Locks the two buttons only. The field stays editable, which is why load_sdk copies its text
    // at the moment it starts.
    connect(jobs_, &JobRunner::command_pending_changed, this, [browse_button, load_button](bool pending) {
        for (QPushButton* button : {browse_button, load_button}) {
            button->setEnabled(!pending);
            button->setToolTip(pending ? tr("Wait until the current operation finishes.") : QString());
        }
    });
    return row_widget;
}

// Looks at the disk each time and at the text in the field, not at the SDK loaded last. The images
// are listed only after the cheaper checks for the tools have passed.
bool MainWindow::field_sdk_ready() const {
    const QString root = sdk_field_->text().trimmed();
    if (root.isEmpty()) return false;
    const veltrane::AndroidSdk sdk(root);
    return QFileInfo(sdk.emulator).isFile() && QFileInfo(sdk.adb).isFile() && sdk.avdmanager && !sdk.play_images().isEmpty();
}

// The cast gives both branches one type, as two different page pointers have none in common for
// the conditional.
void MainWindow::show_page() { pages_->setCurrentWidget(field_sdk_ready() ? static_cast<QWidget*>(device_page_) : setup_page_); }

void MainWindow::browse_sdk() {
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select Android SDK folder"));
    if (folder.isEmpty()) return;
    // Qt returns the folder with forward slashes; this is the form the user sees and the one
    // load_sdk goes on to store.
    sdk_field_->setText(QDir::toNativeSeparators(folder));
    load_sdk();
}

// The first function does the reading and touches no widget: it holds its own copy of the folder
// and a share of the caches, not the window. The second receives the result and updates the
// window.
void MainWindow::load_sdk() {
    status_->user_acted();
    jobs_->command(
        tr("Loading Android SDK…"),
        [root = sdk_field_->text().trimmed(), caches = sdk_caches_] {
            const veltrane::AndroidSdk sdk = checked_sdk(root, caches);
            return SdkContents{root, sdk.play_images(), sdk.profile_details(), sdk.avds()};
        },
        [this](const SdkContents& contents) {
            show_sdk(contents.root, contents.images, contents.profiles, contents.avds.size());
        });
}

void MainWindow::show_sdk(const QString& root, const QStringList& images, const QList<veltrane::DeviceProfile>& profiles,
                          qsizetype avd_count) {
    // An unchanged folder is not written again; a needless save would also wake the settings
    // watcher.
    if (settings_.sdk() != root) {
        settings_.set_sdk(root);
        saver_->save();
    }
    device_page_->set_sdk(root, images, profiles);
    show_page();
    status_->show(
        tr("SDK loaded: %1 Play image(s), %2 profiles, %3 AVD(s).").arg(images.size()).arg(profiles.size()).arg(avd_count));
    // show_page has just looked at the field and the disk again and may have settled on the setup
    // page, where there is no table to focus or refresh.
    if (pages_->currentWidget() == device_page_) {
        device_page_->focus_table();
        device_page_->refresh();
    }
}

// The field is filled first because load_sdk reads the folder from it. A note opens a modal
// dialog, so loading starts only once the user has closed it.
void MainWindow::setup_done(const veltrane::InstalledSdk& installed) {
    sdk_field_->setText(installed.sdk);
    if (!installed.note.isEmpty()) {
        virtualization_button_->show();
        QMessageBox::information(this, tr("Windows virtualization"), installed.note);
    }
    load_sdk();
}

void MainWindow::open_windows_features() {
    // Caught here because an exception must not pass out of a slot into Qt's event loop. The
    // instructions below appear only when the call succeeded.
    try {
        veltrane::platform::open_windows_features();
    } catch (const std::exception& error) {
        QMessageBox::warning(this, tr("Windows virtualization"), QString::fromUtf8(error.what()) + QLatin1Char('.'));
        return;
    }
    QMessageBox::information(this, tr("Windows virtualization"),
                             tr("Tick Windows Hypervisor Platform, click OK, and restart your computer when Windows asks."));
}

void MainWindow::job_failed(const QString& error) {
    // Comes before the dialog, which blocks until it is closed, so the card behind it is already
    // back in its waiting state. This runs for other failed jobs too, where the progress rows are
    // merely hidden again.
    setup_page_->reset();
    status_->show_error(error);
    QMessageBox::critical(this, tr("Veltrane"), error);
}

// The file is replaced on every save, which ends a watch on it: its folder
// is watched too, and the file again whenever it exists.
void MainWindow::watch_settings() {
    const QString folder = QFileInfo(settings_.path()).absolutePath();
    // The watcher cannot watch a folder that does not exist, as may be the case before the first
    // save.
    QDir().mkpath(folder);
    if (!settings_watcher_->directories().contains(folder)) settings_watcher_->addPath(folder);
    // The file can be missing before the first save or for a moment during one. The folder's watch
    // then brings control back here once the file appears.
    if (QFileInfo::exists(settings_.path()) && !settings_watcher_->files().contains(settings_.path()))
        settings_watcher_->addPath(settings_.path());
}

void MainWindow::settings_changed() {
    // The watch is renewed before reading, so that a save arriving during the reload is still
    // noticed. Saves made by this program come through here as well. The SDK field keeps its text,
    // whatever folder the file now names.
    watch_settings();
    settings_.reload();
    device_page_->show_settings();
    // Status line only, without the dialog shown at start, since this can run many times while a
    // file is being edited.
    if (!settings_.read_error().isEmpty()) status_->show_error(settings_.read_error());
}
