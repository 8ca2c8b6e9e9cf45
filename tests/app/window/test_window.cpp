// The window's frame: pages, the job runner, failures, the command line
// and the smoke test.
#include "tcp_link.h"
#include "test_support.h"
#include "veltrane_error.h"
#include "window_driver.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QTcpServer>

#include <atomic>
#include <future>

using test_support::BoxAnswerer;

// Tests the main window as a whole: which page it opens with, how its JobRunner orders, refuses
// and drops jobs, how failures and settings problems are told, and what it restores from the last
// run. Each test gets a new isolated environment, writes any settings file or SDK folder it needs,
// and only then creates a WindowDriver, since the window's opening state depends on them. Tests of
// running jobs hold them with a Gate, so the state in between can be checked without racing. The
// command-line test starts the built program as a separate process instead.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opens_in_setup_mode_without_sdk();
    void opens_in_device_mode_with_ready_sdk_data();
    void opens_in_device_mode_with_ready_sdk();
    void a_command_waits_for_the_refresh_that_runs();
    void a_runner_that_goes_interrupts_its_blocked_command();
    void a_second_command_is_refused_and_buttons_say_why();
    void failing_job_reports_data();
    void failing_job_reports();
    void job_outliving_its_window_is_dropped();
    void advanced_toggles_sdk_row();
    void open_count_field_accepts_positive_whole_numbers();
    void open_count_field_saves_positive_counts_data();
    void open_count_field_saves_positive_counts();
    void enter_in_the_open_count_field_asks_to_open();
    void menus_group_the_commands_with_their_shortcuts();
    void quit_closes_the_window();
    void failed_save_warns_and_keeps_the_value();
    void unreadable_settings_are_kept_aside_with_a_warning();
    void wrong_settings_values_are_told();
    void the_window_opens_as_it_was_left();
    void a_kept_window_that_cannot_be_read_is_ignored_data();
    void a_kept_window_that_cannot_be_read_is_ignored();
    void command_line_data();
    void command_line();

private:
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

namespace {

// A job that runs until the test opens its gate.
struct Gate {
    // Must stay declared above opened, whose initializer takes its future from this promise.
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    // The returned callable copies the shared future and so does not depend on the Gate's
    // lifetime. If the gate stays shut for ten seconds it returns 0 instead of the result, and a
    // test waiting for 42 fails rather than hangs.
    auto job(int result = 42) {
        return [opened = opened, result] {
            return opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? result : 0;
        };
    }
    // May be called once per Gate: setting a promise a second time throws.
    void open() { promise.set_value(); }
};

}  // namespace

// A new environment for each test, so settings saved by one are not found by the next.
void TestWindow::init() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }
void TestWindow::cleanup() { env_.reset(); }

void TestWindow::opens_in_setup_mode_without_sdk() {
    WindowDriver driver;
    driver.window.show();
    QCOMPARE(driver.window.windowTitle(), QString("Veltrane · Android Emulator Manager"));
    QCOMPARE(driver.field("sdk_field")->text(), QString());
    QVERIFY(driver.find("setup_group")->isVisible());
    QVERIFY(!driver.find("device_page")->isVisible());
    auto* setup = driver.button("setup_button");
    // The button follows the terms box in both directions, which is why the box is clicked twice
    // below.
    QVERIFY(!setup->isEnabled());
    driver.find<QCheckBox>("license_box")->click();
    QVERIFY(setup->isEnabled());
    driver.find<QCheckBox>("license_box")->click();
    QVERIFY(!setup->isEnabled());
}

void TestWindow::opens_in_device_mode_with_ready_sdk_data() {
    QTest::addColumn<int>("missing");  // which of ready_sdk_files(), -1 none
    // An index into the list, so the rows depend on the order of ready_sdk_files(): 0 is the
    // emulator, 1 adb, 2 avdmanager and 3 the Play image.
    QTest::addColumn<bool>("ready");
    QTest::newRow("complete") << -1 << true;
    QTest::newRow("no emulator") << 0 << false;
    QTest::newRow("no adb") << 1 << false;
    QTest::newRow("no avdmanager") << 2 << false;
    QTest::newRow("no Play image") << 3 << false;
}

void TestWindow::opens_in_device_mode_with_ready_sdk() {
    QFETCH(int, missing);
    QFETCH(bool, ready);
    // The folder the setup installs is found without any saved setting.
    const QString root = env_->path("localappdata/Veltrane/AndroidSdk");
    QStringList files = test_support::ready_sdk_files();
    // Finding the folder needs the emulator (files[0]), so without it the
    // settings name the folder; readiness checks the rest.
    if (missing == 0)
        test_support::write_file(env_->path("appdata/Veltrane/settings.json"), "{\"sdk\": \"" + root.toUtf8() + "\"}");
    if (missing >= 0) files.removeAt(missing);
    test_support::make_sdk_files(root, files);
    WindowDriver driver;
    driver.window.show();
    // Both sides are brought to one separator style, so only the folder itself is compared.
    QCOMPARE(QDir::toNativeSeparators(driver.field("sdk_field")->text()), QDir::toNativeSeparators(root));
    QCOMPARE(driver.find("device_page")->isVisible(), ready);
    QCOMPARE(driver.find("setup_group")->isVisible(), !ready);
}

// A click that arrives while a refresh runs is not lost: it runs after it.
void TestWindow::a_command_waits_for_the_refresh_that_runs() {
    WindowDriver driver;
    JobRunner& jobs = driver.window.jobs();
    Gate refresh;
    QStringList done;
    // The gate keeps this refresh running while the command and the second refresh are tried. Its
    // callback records when it finished.
    QVERIFY(jobs.refresh("Refreshing devices…", refresh.job(1), [&](int) { done << "refresh"; }));
    QVERIFY(jobs.command(
        "Starting Lab_01…", [] { return 2; }, [&](int) { done << "command"; }));
    // The command was accepted but has not started: it waits behind the held refresh.
    QVERIFY(jobs.command_pending());
    // Unlike a command, a refresh does not queue behind another one. It is refused and its
    // callback must not run, or done would hold a third entry below.
    QVERIFY(!jobs.refresh(
        "Refreshing devices…", [] { return 3; }, [&](int) { done << "second refresh"; }));
    QCOMPARE(driver.find<QLabel>("refreshed_at")->text(), QString("Refreshing devices…"));
    refresh.open();
    // The exact list proves both that the command was not lost and that it ran after the refresh.
    QTRY_COMPARE(done, QStringList({"refresh", "command"}));
    QTRY_VERIFY(!driver.busy());
    QVERIFY(!jobs.command_pending());
}

// A window that goes does not leave its command waiting for a peer that
// never answers: the wait ends at once, not after its minute.
void TestWindow::a_runner_that_goes_interrupts_its_blocked_command() {
    // Listening is enough for the connection to succeed, because the system completes the
    // handshake. Nothing is ever sent, so the job blocks in its read.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const int port = silent.serverPort();
    // Shared with the job, which may still be running when the runner's scope ends.
    const auto interrupted = std::make_shared<std::atomic_bool>(false);
    auto asked = std::make_shared<std::promise<void>>();
    std::future<void> waiting = asked->get_future();
    {
        JobRunner jobs;
        QVERIFY(jobs.command("Asking…", [port, interrupted, asked] {
            // The link's own limit is 60 seconds, far above the 15 seconds allowed at the end, so
            // an ordinary timeout cannot pass for an interruption.
            veltrane::TcpLink link("The silent peer", port, 60);
            if (!link.connect()) return;
            asked->set_value();
            try {
                // Blocks until the runner's end breaks it off with an exception, whose
                // interrupted() tells this case from other failures.
                link.input().line();
            } catch (const veltrane::VeltraneError& error) {
                *interrupted = error.interrupted();
            }
        }));
        // The runner may go only once the job has connected; otherwise it could be stopped before
        // there was a wait to interrupt.
        waiting.wait();
    }
    QTRY_VERIFY_WITH_TIMEOUT(*interrupted, 15000);
}

void TestWindow::a_second_command_is_refused_and_buttons_say_why() {
    test_support::make_sdk_files(env_->path("sdk"), test_support::ready_sdk_files());
    // Names the SDK folder explicitly, since it is not the place where setup installs one. This
    // brings the window up in device mode, where the buttons below matter.
    test_support::write_file(env_->path("appdata/Veltrane/settings.json"), "{\"sdk\": \"" + env_->path("sdk").toUtf8() + "\"}");
    WindowDriver driver;
    driver.window.show();
    JobRunner& jobs = driver.window.jobs();
    Gate first;
    QString finished_with;
    QVERIFY(jobs.command("First job…", first.job(), [&](int result) { finished_with = QString::number(result); }));
    QCOMPARE(driver.status(), QString("First job…"));
    bool second_ran = false;
    // Here a command is already running, so the second is refused rather than queued, and the
    // status line says why at once.
    QVERIFY(!jobs.command("Second job…", [&] { second_ran = true; }));
    QCOMPARE(driver.status(), QString(kBusyText));
    // Nothing is clicked into that refusal.
    for (const char* name : {"start_button", "stop_button", "open_button", "refresh_button", "load_sdk_button"}) {
        QVERIFY2(!driver.button(name)->isEnabled(), name);
        QCOMPARE(driver.button(name)->toolTip(), QString("Wait until the current operation finishes."));
    }
    // Stays enabled while the job runs, so the busy state must not be applied to the window as a
    // whole.
    QVERIFY(driver.button("save_proxy_button")->isEnabled());
    first.open();
    // 42 is the default result of Gate::job(), so this also shows that the job's return value
    // reaches the callback.
    QTRY_COMPARE(finished_with, QString("42"));
    QVERIFY(!driver.busy());
    // Checked after the first job is done, when a command queued by mistake would have had its
    // turn.
    QVERIFY(!second_ran);
    QVERIFY(driver.button("start_button")->isEnabled());
    // The explanation must go along with the reason for it.
    QCOMPARE(driver.button("start_button")->toolTip(), QString());
}

void TestWindow::failing_job_reports_data() {
    QTest::addColumn<bool>("terms_ticked");
    QTest::newRow("terms ticked") << true;
    QTest::newRow("terms not ticked") << false;
}

void TestWindow::failing_job_reports() {
    QFETCH(bool, terms_ticked);
    WindowDriver driver;
    driver.window.show();
    driver.find<QCheckBox>("license_box")->setChecked(terms_ticked);
    // Puts the card by hand into the state of a running setup, so that the failure has something
    // to restore.
    driver.button("setup_button")->setEnabled(false);
    driver.find("setup_progress")->show();
    driver.find("setup_item")->show();
    BoxAnswerer answerer;
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    driver.window.jobs().command("Working…", []() -> int { throw veltrane::VeltraneError("The tool broke."); });
    QVERIFY(answerer.wait_for_boxes(1));
    QCOMPARE(answerer.seen()[0].title, QString("Veltrane"));
    QCOMPARE(answerer.seen()[0].text, QString("The tool broke."));
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(driver.status(), QString("The tool broke."));
    QCOMPARE(driver.find<QLabel>("status")->property("error").toBool(), true);
    QVERIFY(!driver.busy());
    // The failure does not simply enable the button again: it goes back to what the terms box
    // allows.
    QCOMPARE(driver.button("setup_button")->isEnabled(), terms_ticked);
    QVERIFY(!driver.find("setup_progress")->isVisible());
    QVERIFY(!driver.find("setup_item")->isVisible());
    // A refresh's summary does not cover the failure; the next command does.
    driver.window.jobs().refresh("Refreshing devices…", [] {});
    QVERIFY(driver.wait_until_idle());
    QCOMPARE(driver.status(), QString("The tool broke."));
    // The new command replaces the text as soon as it is accepted, and the error property is
    // cleared with it.
    driver.window.jobs().command("Working again…", [] {});
    QCOMPARE(driver.status(), QString("Working again…"));
    QCOMPARE(driver.find<QLabel>("status")->property("error").toBool(), false);
    QVERIFY(driver.wait_until_idle());
}

void TestWindow::job_outliving_its_window_is_dropped() {
    Gate gate;
    std::promise<void> done;
    // Taken before the promise is moved into the job; afterwards done no longer has a future to
    // give.
    auto finished = done.get_future();
    bool callback_ran = false;
    {
        // This window is destroyed while its job still waits. The gate opens only after this
        // scope, so a destructor that waited for the job to finish would hang the test.
        WindowDriver driver;
        driver.window.jobs().command(
            "Working…",
            [opened = gate.opened, signal = std::make_shared<std::promise<void>>(std::move(done))] {
                opened.wait();
                signal->set_value();
                return 1;
            },
            [&](int) { callback_ran = true; });
    }
    // The window is gone; the job finishes and reports to nobody.
    gate.open();
    // Proves that the job really ran to its end, so the missing callback is not just a job that
    // never finished.
    QCOMPARE(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Runs the event loop for a moment, so that a callback queued by mistake would get its chance
    // before the check.
    QTest::qWait(50);
    QVERIFY(!callback_ran);
}

void TestWindow::advanced_toggles_sdk_row() {
    WindowDriver driver;
    driver.window.show();
    // Hidden by default: someone without an SDK first sees only the setup card.
    QVERIFY(!driver.find("sdk_row")->isVisible());
    QAbstractButton* advanced = driver.button("advanced_button");
    QCOMPARE(advanced->text(), QString("Advanced: choose an existing Android SDK"));
    advanced->click();
    QVERIFY(driver.find("sdk_row")->isVisible());
    advanced->click();
    QVERIFY(!driver.find("sdk_row")->isVisible());
}

void TestWindow::open_count_field_accepts_positive_whole_numbers() {
    WindowDriver driver;
    driver.window.show();
    QLineEdit* field = driver.field("open_count_field");
    // Keys are filtered one at a time. A leading 0 is refused, so "07" leaves "7"; the letter in
    // "1a2" and the minus in "-3" are dropped, and the digits around them stay.
    const std::pair<const char*, const char*> typed[] = {{"0", ""}, {"07", "7"}, {"12", "12"}, {"1a2", "12"}, {"-3", "3"}};
    for (const auto& [keys, text] : typed) {
        field->clear();
        QTest::keyClicks(field, keys);
        QCOMPARE(field->text(), QString(text));
    }
}

void TestWindow::open_count_field_saves_positive_counts_data() {
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("positive") << QByteArray("9") << "9";
    // 3.5 breaks the rule for the count, so the field shows 2 instead, while the file keeps 3.5.
    QTest::newRow("not a whole number") << QByteArray("3.5") << "2";
}

void TestWindow::open_count_field_saves_positive_counts() {
    QFETCH(QByteArray, saved);
    QFETCH(QString, shown);
    const QString path = env_->path("appdata/Veltrane/settings.json");
    test_support::write_file(path, "{\"open_count\": " + saved + "}");
    WindowDriver driver;
    QLineEdit* field = driver.field("open_count_field");
    QCOMPARE(field->text(), shown);
    // Reads the file anew on each call. If it cannot be opened the result is empty, and the
    // contains() checks fail.
    const auto saved_file = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const char* text : {"0", "many", ""}) {
        // setText() goes past the filter that typed keys meet, so texts no one could type still
        // reach the code that saves. The signal is sent by hand because no key or focus change
        // would cause it.
        field->setText(text);
        emit field->editingFinished();
        // A refused text leaves the saved value as it was, even the invalid 3.5.
        QVERIFY2(saved_file().contains("\"open_count\": " + saved), text);
    }
    field->setText("12");
    emit field->editingFinished();
    QVERIFY(saved_file().contains("\"open_count\": 12"));
}

// Enter runs "Open this many", which asks first.
void TestWindow::enter_in_the_open_count_field_asks_to_open() {
    WindowDriver driver;
    driver.window.show();
    QLineEdit* field = driver.field("open_count_field");
    field->setText("3");
    // Answers Cancel, so nothing is started and the window is still idle at the end.
    BoxAnswerer answerer(QMessageBox::Cancel);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].title, QString("Open emulators"));
    // With no emulator counted as open, the number to add and the wanted total are both 3.
    QCOMPARE(answerer.seen()[0].text, QString("Open up to 3 more Google Play emulator(s), to have 3 open?"));
    QVERIFY(!driver.busy());
}

void TestWindow::menus_group_the_commands_with_their_shortcuts() {
    WindowDriver driver;
    QStringList menus;
    // The order matters here: the names are taken from left to right along the menu bar.
    for (QAction* menu : driver.window.menuBar()->actions()) menus << menu->menu()->objectName();
    QCOMPARE(menus, QStringList({"file_menu", "devices_menu", "help_menu"}));
    QCOMPARE(driver.find<QMenu>("file_menu")->actions(), QList<QAction*>{driver.find<QAction>("quit_action")});
    QCOMPARE(driver.find<QMenu>("help_menu")->actions(), QList<QAction*>{driver.find<QAction>("about_action")});
    // Each group between separators, by its actions' object names.
    QList<QStringList> groups{{}};
    for (QAction* action : driver.find<QMenu>("devices_menu")->actions()) {
        // The list starts with one empty group, so last() is valid for the first action. A
        // doubled, leading or trailing separator would leave an empty group and fail the
        // comparison.
        if (action->isSeparator()) groups.append(QStringList());
        else groups.last() << action->objectName();
    }
    const QList<QStringList> expected{
        {"open_button_action", "start_action", "stop_action", "stop_all_action", "cold_boot_action", "wipe_action",
         "dismiss_action"},
        {"create_button_action", "duplicate_action", "edit_action", "install_image_action", "delete_action"},
        {"assign_proxies_action", "clear_proxy_action", "check_proxies_action", "assign_places_action"},
        {"play_action", "install_apk_action", "replay_action"},
        {"save_state_action", "restore_state_action"},
        {"restart_setting_action"},
        {"log_action"}};
    QCOMPARE(groups, expected);
    // Shortcuts that no other command has, shown in the menus.
    QMap<QString, QString> shortcuts;
    // Looks through all actions below the window, not just those in the menus, so a clash with a
    // shortcut defined elsewhere is found too.
    for (QAction* action : driver.window.findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts()) {
            const QString text = key.toString();
            // The same key may turn up again under the same object name; under another name it is
            // a clash, and the message gives the key.
            QVERIFY2(!shortcuts.contains(text) || shortcuts[text] == action->objectName(), qPrintable(text));
            shortcuts.insert(text, action->objectName());
        }
    // Return and the keypad's Enter are different keys to Qt, so the action needs both.
    QCOMPARE(shortcuts.value("Ctrl+Return"), QString("start_action"));
    QCOMPARE(shortcuts.value("Ctrl+Enter"), QString("start_action"));
    QCOMPARE(shortcuts.value("Ctrl+."), QString("stop_action"));
    QCOMPARE(shortcuts.value("Ctrl+Q"), QString("quit_action"));
    QCOMPARE(shortcuts.value("Ctrl+L"), QString("log_action"));
}

void TestWindow::quit_closes_the_window() {
    WindowDriver driver;
    driver.window.show();
    // The key is sent only once the window is on screen, because it has to reach the window as a
    // shortcut.
    QVERIFY(QTest::qWaitForWindowExposed(&driver.window));
    QTest::keyClick(&driver.window, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!driver.window.isVisible());
}

void TestWindow::failed_save_warns_and_keeps_the_value() {
    // A file where the settings folder should be: the folder cannot be made.
    test_support::write_file(env_->path("appdata/Veltrane"), "in the way");
    WindowDriver driver;
    BoxAnswerer answerer;
    QLineEdit* field = driver.field("open_count_field");
    field->setText("12");
    emit field->editingFinished();
    // The warning is raised while the signal is handled, so no wait is needed.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen()[0].title, QString("Veltrane"));
    QVERIFY2(answerer.seen()[0].text.contains(QDir::toNativeSeparators(env_->path("appdata/Veltrane"))),
             qPrintable(answerer.seen()[0].text));
    // A failed save must not undo what the user entered.
    QCOMPARE(field->text(), QString("12"));
    // The next save carries it once the folder can be made.
    QFile::remove(env_->path("appdata/Veltrane"));
    field->setText("13");
    emit field->editingFinished();
    QFile file(env_->path("appdata/Veltrane/settings.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file is compared: it holds the newer 13, not the 12 that failed, and no other key
    // was written along with it.
    QCOMPARE(file.readAll(), QByteArray("{\n  \"open_count\": 13\n}"));
}

void TestWindow::unreadable_settings_are_kept_aside_with_a_warning() {
    // In native form because the messages below quote the path that way.
    const QString path = QDir::toNativeSeparators(env_->path("appdata/Veltrane/settings.json"));
    // The comment is what breaks the JSON. Before its first slash come the brace, 5 bytes of key,
    // 2 of colon and space, 10 of value and 2 of comma and space, 20 in all, which makes it byte
    // 21 of the message.
    test_support::write_file(path, "{\"sdk\": \"/opt/sdk\", // the user's note\n}");
    WindowDriver driver;
    // Told at once, before any save.
    auto* notice = driver.find<QLabel>("notice");
    // The window was never shown, so isVisible() would be false in any case; this asks whether the
    // notice would show along with the window.
    QVERIFY(notice->isVisibleTo(&driver.window));
    QCOMPARE(notice->text(), "The settings file " + path +
                                 " could not be read: it is not JSON (at byte 21). Its settings are "
                                 "not used; the next save keeps it under another name beside it and starts a new one.");
    BoxAnswerer answerer;
    QLineEdit* field = driver.field("open_count_field");
    field->setText("5");
    emit field->editingFinished();
    // The first save moves the unreadable file aside and says so. Only the start of the text is
    // compared, since the new name goes on after "unreadable-".
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    QVERIFY2(answerer.seen()[0].text.startsWith("The settings file " + path + " could not be read, so it was kept as " + path +
                                                ".unreadable-"),
             qPrintable(answerer.seen()[0].text));
    field->setText("6");
    emit field->editingFinished();
    // Still one box: the second save finds the new, readable file and has nothing to warn about.
    QCOMPARE(answerer.seen().size(), 1);
    QTRY_VERIFY(notice->isHidden());
}

// A value that breaks its key's rule is told in the notice line while it
// stays in the file.
void TestWindow::wrong_settings_values_are_told() {
    const QString path = env_->path("appdata/Veltrane/settings.json");
    test_support::write_file(path, R"({"wall_interval_seconds": 0})");
    WindowDriver driver;
    auto* notice = driver.find<QLabel>("notice");
    // 0 lies just below the allowed range of 1 to 3600, so the value in use is 3, and the notice
    // names the key, the rule and the refused value.
    QCOMPARE(notice->text(), "wall_interval_seconds in the settings file " + QDir::toNativeSeparators(path) +
                                 " must be a whole number of seconds from 1 to 3600, not 0; 3 is used.");
    // Mended by hand, it is no longer told.
    test_support::write_file(path, R"({"wall_interval_seconds": 5})");
    // Nothing in the test tells the window about the edit, so it has to notice the change to the
    // file by itself; hence the waiting form of the check.
    QTRY_VERIFY(notice->isHidden());
}

// Two runs on the same settings file: the second window has the size,
// place and columns the first was closed with.
void TestWindow::the_window_opens_as_it_was_left() {
    QRect left;
    {
        // Lives in its own scope, so the first window is closed and gone before the second one
        // reads the settings.
        WindowDriver driver;
        // Another height and place than a first window's; the test's screen
        // is narrower than the window's smallest width.
        const QRect screen = driver.window.screen()->availableGeometry();
        // Starts 30 below the top and is 100 shorter than the space available: 600 would give a
        // height of 500 and leave 70 free below.
        left = QRect(screen.left(), screen.top() + 30, driver.window.minimumWidth(), screen.height() - 100);
        // Guards the test itself: if this were the default height, getting it back would prove
        // nothing.
        QVERIFY(left.height() != driver.window.height());
        driver.window.setGeometry(left);
        driver.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&driver.window));
        QTableView* table = driver.table();
        // Changes one column's visibility and another's width, so both parts of the saved column
        // state are tested.
        table->setColumnHidden(1, true);
        table->setColumnWidth(0, 260);
        // Closing is what the saved state is expected from, and the next check finds it in the
        // file before a second window is made.
        QVERIFY(driver.window.close());
        QVERIFY(env_->saved_settings().contains("\"window\": {"));
    }
    WindowDriver driver;
    driver.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&driver.window));
    QCOMPARE(driver.window.geometry().top(), left.top());
    // The size is compared in full, but only the top of the position, as the window is wider than
    // the screen it is on.
    QCOMPARE(driver.window.size(), left.size());
    QVERIFY(driver.table()->isColumnHidden(1));
    QCOMPARE(driver.table()->columnWidth(0), 260);
}

void TestWindow::a_kept_window_that_cannot_be_read_is_ignored_data() {
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("not base64") << QByteArray(R"({"geometry": "%%%", "docks": "%%%", "splitter": "%%%", "columns": "%%%"})");
    QTest::newRow("not what Qt saved") << QByteArray(
        R"({"geometry": "AAAA", "docks": "AAECAw==", "splitter": "/////w==", "columns": "AAD/AAAA"})");
    // Each entry has a JSON type other than the expected text, so the kind of value must be
    // checked before it is used.
    QTest::newRow("not text") << QByteArray(R"({"geometry": 1, "docks": [], "splitter": {}, "columns": null})");
    // The quotes belong to the value: a JSON string stands where the object should be.
    QTest::newRow("not an object") << QByteArray(R"("maximized")");
}

// It opens as a first window does, without the file's window.
void TestWindow::a_kept_window_that_cannot_be_read_is_ignored() {
    QFETCH(QByteArray, kept);
    // Two short-lived windows measure the defaults. They must come before the file is written, or
    // they would read the broken entry themselves.
    const QSize first = WindowDriver().window.size();
    const int name_width = WindowDriver().table()->columnWidth(0);
    // The row's text is put in unquoted, so the file as a whole remains valid JSON and only its
    // window entry is wrong.
    test_support::write_file(env_->path("appdata/Veltrane/settings.json"), "{\"window\": " + kept + "}");
    WindowDriver driver;
    driver.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&driver.window));
    QCOMPARE(driver.window.size(), first);
    QCOMPARE(driver.table()->columnWidth(0), name_width);
    QVERIFY(!driver.table()->isColumnHidden(1));
}

void TestWindow::command_line_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; "none": no display at all
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("smoke test") << QStringList{"--smoke-test"} << "offscreen" << 0 << "";
    // With no platform chosen, help has to be printed before anything needs a display. The version
    // row asks the same.
    QTest::newRow("help") << QStringList{"--help"} << "none" << 0 << "Usage: veltrane";
    // The macro is a string literal that the compiler joins to the text before it, so the program
    // must print the very version it was built with.
    QTest::newRow("version") << QStringList{"--version"} << "none" << 0 << "veltrane " VELTRANE_VERSION;
#ifndef Q_OS_WIN
    // Windows always has a display.
    QTest::newRow("no display") << QStringList{} << "none" << 1 << "veltrane: no display was found";
#endif
    // A misused option ends with code 2, apart from the 1 of a missing display.
    QTest::newRow("screenshot without a file") << QStringList{"--screenshot"} << "offscreen" << 2 << "needs a file name";
}

void TestWindow::command_line() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, code);
    QFETCH(QString, said);
    QProcess veltrane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display settings of the test run, and the rows without
    // a display would not test that case.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(name);
    if (platform != "none") environment.insert("QT_QPA_PLATFORM", platform);
    veltrane.setProcessEnvironment(environment);
    veltrane.start(QStringLiteral(VELTRANE_BINARY), arguments);
    // Also false if the program could not be started at all.
    QVERIFY(veltrane.waitForFinished(20000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(veltrane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(veltrane.exitCode(), code);
    // Both streams are joined, so a row need not say which of them carries the text.
    const QString printed = QString::fromUtf8(veltrane.readAllStandardOutput() + veltrane.readAllStandardError());
    QVERIFY2(printed.contains(said), qPrintable(printed));
}

// The windows need a full GUI application object, which this main creates before the tests run.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
