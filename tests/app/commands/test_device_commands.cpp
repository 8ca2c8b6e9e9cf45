// The device page's buttons on the real window, against simulated emulators.
#include "devices/device_table_model.h"
#include "driver_settings.h"
#include "fleet_test.h"
#include "launch_records.h"
#include "sim_state.h"
#include "test_proxy.h"
#include "window_driver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <future>

#ifndef Q_OS_WIN
#include <csignal>
#endif

using test_support::BoxAnswerer;

namespace {

// The table's columns, as the window numbers them.
using enum DeviceTableModel::Column;

}  // namespace

class TestDeviceCommands : public test_support::FleetTest {
    Q_OBJECT
public:
    TestDeviceCommands() : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(1000)}}) {}

private slots:
    void create_devices_numbers_the_batch();
    void create_devices_refuses_bad_prefix_data();
    void create_devices_refuses_bad_prefix();
    void open_many_saves_target_before_busy_check();
    void open_many_opens_and_keeps_the_selection();
    void open_many_shows_the_rows_it_started();
    void create_devices_shows_the_new_rows();
    void open_many_stops_when_asked();
    void open_many_keeps_its_summary_when_the_refresh_fails();
    void start_right_after_refresh_starts();
    void running_commands_on_stopped_avd_data();
    void running_commands_on_stopped_avd();
    void start_on_a_running_device_warns();
    void a_frozen_emulator_is_forced_to_stop();
    void a_failed_stop_reads_not_answering();
    void a_device_not_answering_is_up();
    void start_missing_image_offers_play_device_data();
    void start_missing_image_offers_play_device();
    void start_failing_synchronously_warns();
    void saved_proxy_outlives_its_avd();
    void save_proxy_rules();
    void a_save_that_waits_or_fails_is_told();
    void check_proxies_shows_each_answer();
    void play_and_launch_on_running_device();
    void buttons_show_their_actions();
    void save_and_restore_state_on_a_selection();

private:
    // Opens "Create devices…" and fills it in.
    static QDialog* create_dialog(WindowDriver& driver, const QString& prefix, int count) {
        driver.button("create_button")->click();
        auto* dialog = driver.find<QDialog>("create_dialog");
        dialog->findChild<QLineEdit*>("prefix_field")->setText(prefix);
        dialog->findChild<QSpinBox*>("count_field")->setValue(count);
        return dialog;
    }
    // The rows are in the table's view and in bold, as a command shows what it made.
    static void shown(WindowDriver& driver, const QStringList& names) {
        for (const QString& name : names) {
            const QModelIndex row = driver.table()->model()->index(driver.row_of(name), Name);
            QVERIFY2(row.isValid(), qPrintable(name));
            QVERIFY2(driver.table()->viewport()->rect().contains(driver.table()->visualRect(row)), qPrintable(name));
            QVERIFY2(row.data(Qt::FontRole).value<QFont>().bold(), qPrintable(name));
        }
    }
    // A fleet longer than the table's view, its last row selected and in view.
    std::unique_ptr<WindowDriver> long_fleet() {
        for (int i = 1; i <= 30; ++i) fleet().sdk().add_avd(QStringLiteral("Lab_%1").arg(i, 2, 10, QLatin1Char('0')));
        fleet().save_settings_naming_sdk();
        auto window = loaded_window();
        window->select("Lab_30");
        window->table()->scrollToBottom();
        return window;
    }
};

// Shorter than a real start's wait, yet long enough for a simulated emulator
// on a loaded machine to hold its ports before the next start looks for a pair.
// A window that has loaded the simulated SDK and filled its table.
void TestDeviceCommands::create_devices_numbers_the_batch() {
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QDialog* dialog = create_dialog(*window, "  Lab ", 3);
    QVERIFY(dialog->isVisible());
    dialog->findChild<QPushButton*>("create_devices_button")->click();
    QCOMPARE(window->status(), QString("Creating 3 AVD(s)…"));
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 3, 10000);
    QCOMPARE(window->cell(2, Name), QString("Lab_03"));
    QVERIFY(QFile::exists(fleet().sdk().avd_home() + "/Lab_02.ini"));
}

void TestDeviceCommands::create_devices_refuses_bad_prefix_data() {
    QTest::addColumn<QString>("prefix");
    QTest::newRow("starts with a digit") << "1Lab";
    QTest::newRow("38 characters, 41 with the number") << QString(38, 'L');
}

void TestDeviceCommands::create_devices_refuses_bad_prefix() {
    QFETCH(QString, prefix);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QDialog* dialog = create_dialog(*window, prefix, 2);
    BoxAnswerer answerer;
    dialog->findChild<QPushButton*>("create_devices_button")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen()[0].text,
             QString("AVD names must start with a letter and use only letters, digits, _, . or - (40 characters max)."));
    QVERIFY(!window->busy());
    QVERIFY(dialog->isVisible());  // the user corrects the prefix
}

void TestDeviceCommands::open_many_saves_target_before_busy_check() {
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    window->window.jobs().command("Holding…", [opened] { opened.wait_for(std::chrono::seconds(10)); });
    window->field("open_count_field")->setText("5");
    // The button is locked while the command runs; a script that turns its
    // action on could still reach the command.
    QVERIFY(!window->button("open_button")->isEnabled());
    window->find<QAction>("open_button_action")->setEnabled(true);
    window->button("open_button")->click();
    QCOMPARE(window->status(), QString("Another operation is in progress. Please wait."));
    QVERIFY(fleet().env().saved_settings().contains("\"open_count\": 5"));
    gate.set_value();
    QTRY_VERIFY(!window->busy());
    QVERIFY(fleet().sdk().running().isEmpty());
}

void TestDeviceCommands::open_many_opens_and_keeps_the_selection() {
    fleet().sdk().add_avd("Play_01");
    fleet().save_settings_naming_sdk(R"(, "proxies": {"Veltrane_01": "127.0.0.1:3128"})");
    auto window = loaded_window();
    window->select("Play_01");
    window->field("open_count_field")->setText("2");
    test_support::BoxAnswerer answerer(QMessageBox::Ok);
    window->button("open_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Opened 2 device(s): "), 15000);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("Open up to 2 more Google Play emulator(s), to have 2 open?"));
    QVERIFY(std::any_of(window->said.begin(), window->said.end(), [](const QString& text) {
        return QRegularExpression(
                   "^Opened 2 device\\(s\\): [0-2] running, [0-2] still booting\\. 2 Google Play emulator\\(s\\) are "
                   "starting or running\\.$")
            .match(text)
            .hasMatch();
    }));
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 2, 15000);
    // The next Stop acts on what the user chose, not on what the opening started.
    QCOMPARE(window->selected(), QString("Play_01"));
    // Each emulator writes its record a moment after its start was accepted.
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList({"Play_01", "Veltrane_01"}));
    QVERIFY(test_support::started_emulator_log(fleet().env(), "Veltrane_01").contains("Using HTTP proxy 127.0.0.1:3128"));

    // Enough are open now: no question, only a report, no refresh.
    window->button("open_button")->click();
    QTRY_COMPARE_WITH_TIMEOUT(window->status(), QString("Already have 2 Google Play emulator(s) open."), 10000);
    QVERIFY(!window->busy());
}

// The rows it started are below the fold: the table shows them, and the
// selection stays on the user's row.
void TestDeviceCommands::open_many_shows_the_rows_it_started() {
    auto window = long_fleet();
    const QModelIndex first = window->table()->model()->index(0, Name);
    QVERIFY(!window->table()->viewport()->rect().contains(window->table()->visualRect(first)));
    window->field("open_count_field")->setText("2");
    test_support::BoxAnswerer answerer(QMessageBox::Ok);
    window->button("open_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Opened 2 device(s): "), 15000);
    const QStringList started = fleet().sdk().running().keys();
    QCOMPARE(started.size(), 2);
    shown(*window, started);
    QCOMPARE(window->selected(), QString("Lab_30"));
    QCOMPARE(window->table()->selectionModel()->selectedRows().size(), 1);
    QVERIFY(window->wait_until_idle());
    QCOMPARE(window->selected(), QString("Lab_30"));
    // The mark is a moment's: the rows then look like the others.
    QTRY_VERIFY_WITH_TIMEOUT(
        !window->table()->model()->index(window->row_of(started[0]), Name).data(Qt::FontRole).value<QFont>().bold(), 10000);
}

// New rows sort among the others, here above the selected one's view.
void TestDeviceCommands::create_devices_shows_the_new_rows() {
    auto window = long_fleet();
    QDialog* dialog = create_dialog(*window, "Dev", 2);
    dialog->findChild<QPushButton*>("create_devices_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 32, 15000);
    shown(*window, {"Dev_01", "Dev_02"});
    QCOMPARE(window->selected(), QString("Lab_30"));
}

void TestDeviceCommands::open_many_stops_when_asked() {
    for (const char* name : {"Play_01", "Play_02", "Play_03"}) fleet().sdk().add_avd(name);
    // One start at a time, so that the first is under way alone when Cancel is clicked.
    fleet().save_settings_naming_sdk(",\"start_parallel\": 1");
    auto window = loaded_window();
    QAbstractButton* cancel = window->button("cancel_button");
    QVERIFY(!cancel->isVisible());
    window->field("open_count_field")->setText("3");
    test_support::BoxAnswerer answerer(QMessageBox::Ok);
    window->button("open_button")->click();
    QTRY_VERIFY(window->status().startsWith("Opening 1 of 3: Play_01"));
    QVERIFY(cancel->isVisible());
    cancel->click();
    QCOMPARE(window->status(), QString("Stopping after the current step…"));
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Stopped as asked. Opened 1 device(s): "), 15000);
    QVERIFY(!cancel->isVisible());
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList{"Play_01"});
    QVERIFY(window->wait_until_idle());
}

// The emulators run although the table could not be read after them: the
// opening's summary is shown, and the refresh's failure in its own place.
void TestDeviceCommands::open_many_keeps_its_summary_when_the_refresh_fails() {
    fleet().sdk().add_avd("Play_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->field("open_count_field")->setText("1");
    BoxAnswerer answerer(QMessageBox::Ok);
    window->button("open_button")->click();
    // While the start is checked, adb's server goes and cannot come back.
    QTRY_VERIFY_WITH_TIMEOUT(!fleet().sdk().emulator_starts().isEmpty(), 10000);
    fleet().sdk().set_option("fail", "start-server");
    QCOMPARE(QProcess::execute(fleet().sdk().tool("platform-tools/adb"), {"kill-server"}), 0);
    const QString summary = "Opened 1 device(s). 1 Google Play emulator(s) are starting or running.";
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said(summary), 15000);
    QVERIFY(window->wait_until_idle());
    auto* refreshed = window->find<QLabel>("refreshed_at");
    QTRY_VERIFY(refreshed->property("error").toBool());
    QVERIFY(!refreshed->text().isEmpty());
    QCOMPARE(window->status(), summary);
    QTRY_VERIFY(fleet().sdk().running().contains("Play_01"));
}

// A click right after "Refresh" is not swallowed by that refresh.
void TestDeviceCommands::start_right_after_refresh_starts() {
    fleet().sdk().add_avd("Play_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    fleet().sdk().set_option("adb_latency_ms", "300");
    window->select("Play_01");
    window->button("refresh_button")->click();
    QVERIFY(window->button("start_button")->isEnabled());
    window->button("start_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->status().startsWith("Launched Play_01 on emulator-"), 15000);
    QTRY_VERIFY(fleet().sdk().running().contains("Play_01"));
}

void TestDeviceCommands::running_commands_on_stopped_avd_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("told");
    QTest::newRow("Stop") << "stop_button"
                          << "Idle_01 is not running.";
    QTest::newRow("Open Play Store") << "play_button"
                                     << "Start the selected AVD first.";
    QTest::newRow("View app on Play") << "listing_button"
                                      << "Start the selected AVD first.";
    QTest::newRow("Launch installed app") << "launch_button"
                                          << "Start the selected AVD first.";
}

void TestDeviceCommands::running_commands_on_stopped_avd() {
    QFETCH(QString, command);
    QFETCH(QString, told);
    fleet().sdk().add_avd("Idle_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    BoxAnswerer answerer;
    window->button(qPrintable(command))->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("Select an AVD first."));
    window->select("Idle_01");
    window->button(qPrintable(command))->click();
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen()[1].text, told);
    QCOMPARE(answerer.seen()[1].icon, QMessageBox::Information);
    QVERIFY(!window->busy());
}

void TestDeviceCommands::start_on_a_running_device_warns() {
    fleet().sdk().add_avd("Phone_01");
    QVERIFY(fleet().sdk().start_emulator("Phone_01"));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Phone_01");
    BoxAnswerer answerer;
    window->button("start_button")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen()[0].text, QString("AVD is already running: Phone_01"));
    QVERIFY(!window->busy());
}

#ifndef Q_OS_WIN
// An emulator frozen as by a debugger, or a host that stopped scheduling
// it, until the test is done with it.
struct Frozen {
    explicit Frozen(qint64 frozen_pid) : pid(pid_t(frozen_pid)) { ::kill(pid, SIGSTOP); }
    ~Frozen() { ::kill(pid, SIGCONT); }
    pid_t pid;
};
#endif

// An emulator Veltrane started that froze: its failed stop names the device
// and the command, its row reads Not answering with the reason, and Force
// stop ends it, as a stop, never a crash.
void TestDeviceCommands::a_frozen_emulator_is_forced_to_stop() {
#ifdef Q_OS_WIN
    QSKIP("Freezes the emulator with SIGSTOP.");
#else
    veltrane::driver_settings().stop_limit_seconds = 1;
    fleet().sdk().add_avd("Cold_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Cold_01");
    window->button("start_button")->click();
    QTRY_COMPARE_WITH_TIMEOUT(window->cell(0, State), QString("Running"), 15000);
    QVERIFY(window->wait_until_idle());
    const qint64 pid = veltrane::LaunchRecords().read().value("Cold_01").pid;
    QVERIFY(pid > 0);
    const Frozen frozen(pid);
    const QString serial = window->cell(0, Serial);
    BoxAnswerer answerer(QMessageBox::Ok, false, "force_stop_button");
    window->button("stop_button")->click();
    QVERIFY(answerer.wait_for_boxes(1, 15000));
    QCOMPARE(answerer.seen()[0].text,
             "Could not stop Cold_01. The console of " + serial + " did not answer “kill” within 1 seconds.");
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Forced to stop 1 of 1."), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
    QVERIFY(window->wait_until_idle());
    window->button("refresh_button")->click();
    QTRY_COMPARE_WITH_TIMEOUT(window->cell(0, State), QString("Stopped"), 10000);
#endif
}

// A stop that fails leaves the row "Not answering" with the reason while
// the emulator stays up.
void TestDeviceCommands::a_failed_stop_reads_not_answering() {
#ifdef Q_OS_WIN
    QSKIP("Freezes the emulator with SIGSTOP.");
#else
    veltrane::driver_settings().stop_limit_seconds = 1;
    fleet().sdk().add_avd("Cold_01");
    QVERIFY(fleet().sdk().start_emulator("Cold_01"));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    qint64 pid = 0;
    for (const sim::Emulator& emulator : sim::live_emulators())
        if (emulator.name == "Cold_01") pid = emulator.pid;
    QVERIFY(pid > 0);
    const Frozen frozen(pid);
    window->select("Cold_01");
    BoxAnswerer answerer;
    window->button("stop_button")->click();
    QVERIFY(answerer.wait_for_boxes(1, 15000));
    // Started elsewhere: no force stop is offered, and the box says why the stop failed.
    QVERIFY(answerer.seen()[0].text.startsWith("Could not stop Cold_01. "));
    QTRY_COMPARE_WITH_TIMEOUT(window->cell(0, State), QString("Not answering"), 20000);
    window->button("refresh_button")->click();
    QVERIFY(window->wait_until_idle());
    QCOMPARE(window->cell(0, State), QString("Not answering"));
#endif
}

// Its console does not answer, yet its emulator runs: it is up as a running
// one is. Start warns, a proxy waits for a restart, Delete and Duplicate
// are not offered, and a stop asked reads Stopping.
void TestDeviceCommands::a_device_not_answering_is_up() {
    fleet().sdk().add_avd("Mute_01", sim::PLAY_IMAGE, {{"sim.name_query", "fail"}});
    QVERIFY(fleet().sdk().start_emulator("Mute_01"));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QCOMPARE(window->cell(0, State), QString("Not answering"));
    window->select("Mute_01");
    for (const char* name : {"delete_action", "duplicate_action"}) QVERIFY2(!window->find<QAction>(name)->isEnabled(), name);
    BoxAnswerer answerer;
    window->button("start_button")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("AVD is already running: Mute_01"));
    QVERIFY(!window->busy());
    window->field("proxy_field")->setText("proxy.lan:3128");
    window->button("save_proxy_button")->click();
    QCOMPARE(window->status(), QString("Proxy saved. Restart this emulator to apply it."));
    window->button("stop_button")->click();
    QCOMPARE(window->cell(0, State), QString("Stopping"));
    QVERIFY(window->wait_until_idle());
}

void TestDeviceCommands::start_missing_image_offers_play_device_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("question");
    QTest::newRow("a Play device") << sim::OLDER_PLAY_IMAGE
                                   << "This older device needs an Android image that is not installed. Create and start a "
                                      "new Google Play device instead?";
    QTest::newRow("no Play Store") << "system-images;android-30;google_apis;x86_64"
                                   << "This older device needs an Android image that is not installed. It also has no "
                                      "Google Play Store. Create and start a new Google Play device instead?";
}

void TestDeviceCommands::start_missing_image_offers_play_device() {
    QFETCH(QString, image);
    QFETCH(QString, question);
    fleet().sdk().add_avd("Legacy", image);
    fleet().save_settings_naming_sdk(R"(, "proxies": {"Legacy": "10.0.0.9:8080", "Veltrane_01": "10.0.0.9:8080"})");
    auto window = loaded_window();
    window->select("Legacy");
    {
        BoxAnswerer answerer(QMessageBox::No);
        window->button("start_button")->click();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].title, QString("Create a working device?"));
        QCOMPARE(answerer.seen()[0].text, question);
        QVERIFY(!window->busy());
    }
    BoxAnswerer answerer(QMessageBox::Yes);
    window->button("start_button")->click();
    QCOMPARE(window->status(), QString("Creating a Google Play device…"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 2, 15000);
    QCOMPARE(window->selected(), QString("Veltrane_01"));
    QTRY_VERIFY(fleet().sdk().running().contains("Veltrane_01"));
    const QByteArray log = test_support::started_emulator_log(fleet().env(), "Veltrane_01");
    QVERIFY(log.contains("Android console listening"));
    QVERIFY(!log.contains("HTTP proxy"));

    // Without an image or a profile to offer, only a warning.
    window->find<QComboBox>("image_field")->clear();
    window->select("Legacy");
    window->button("start_button")->click();
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen()[1].title, QString("Missing Android image"));
    QCOMPARE(answerer.seen()[1].icon, QMessageBox::Warning);
}

void TestDeviceCommands::start_failing_synchronously_warns() {
    fleet().sdk().add_avd("Play_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Play_01");
    // The loaded SDK lost its emulator meanwhile.
    // Moved away, not removed: Windows refuses to remove a program while
    // any process runs it, and the simulator's programs share one file.
    const QString emulator = fleet().sdk().tool("emulator/emulator" + test_support::kProgram);
    QVERIFY(QFile::rename(emulator, emulator + ".gone"));
    BoxAnswerer answerer;
    window->button("start_button")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    QVERIFY(answerer.seen()[0].text.startsWith("Missing Android SDK tools: "));
    QVERIFY(!window->busy());
}

void TestDeviceCommands::saved_proxy_outlives_its_avd() {
    fleet().save_settings_naming_sdk(R"(, "proxies": {"Lab_01": "127.0.0.1:3128"})");
    auto window = loaded_window();
    create_dialog(*window, "Lab", 1)->findChild<QPushButton*>("create_devices_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 1, 10000);
    QCOMPARE(window->cell(0, Proxy), QString("127.0.0.1:3128"));
    window->select("Lab_01");
    window->button("start_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->status().startsWith("Launched Lab_01 on emulator-"), 10000);
    QVERIFY(window->status().endsWith(". Waiting for Android to boot…"));
    QVERIFY(test_support::started_emulator_log(fleet().env(), "Lab_01").contains("Using HTTP proxy 127.0.0.1:3128"));
}

void TestDeviceCommands::save_proxy_rules() {
    fleet().sdk().add_avd("Idle_01");
    fleet().sdk().add_avd("Run_01");
    QVERIFY(fleet().sdk().start_emulator("Run_01"));
    fleet().save_settings_naming_sdk(R"(, "proxies": ["not", "an", "object"], "theme": "dark")");
    auto window = loaded_window();
    window->select("Idle_01");
    BoxAnswerer answerer;
    window->field("proxy_field")->setText("user:pw@proxy:8080");
    window->button("save_proxy_button")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("Proxy must be host:port or [IPv6]:port, without credentials."));

    window->field("proxy_field")->setText("  proxy.lan:3128 ");
    window->button("save_proxy_button")->click();
    // A stopped device takes it at its next start.
    QCOMPARE(window->status(), QString("Proxy saved."));
    QCOMPARE(window->field("proxy_field")->text(), QString("proxy.lan:3128"));
    QCOMPARE(window->cell(0, Proxy), QString("proxy.lan:3128"));
    QVERIFY(fleet().env().saved_settings().contains("\"proxies\": {\n    \"Idle_01\": \"proxy.lan:3128\"\n  }"));
    QVERIFY(fleet().env().saved_settings().contains("\"theme\": \"dark\""));

    window->select("Run_01");
    window->field("proxy_field")->setText("proxy.lan:3129");
    window->button("save_proxy_button")->click();
    QCOMPARE(window->status(), QString("Proxy saved. Restart this emulator to apply it."));

    window->select("Idle_01");
    window->field("proxy_field")->setText("   ");
    window->button("save_proxy_button")->click();
    QCOMPARE(window->cell(0, Proxy), QString("—"));
    QVERIFY(fleet().env().saved_settings().contains("\"proxies\": {\n    \"Run_01\": \"proxy.lan:3129\"\n  }"));
}

// The window thread never waits for the settings' lock, and says only what
// the file holds.
void TestDeviceCommands::a_save_that_waits_or_fails_is_told() {
    fleet().sdk().add_avd("Idle_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Idle_01");
    const QString path = fleet().env().path("appdata/Veltrane/settings.json");
    auto held = std::make_unique<QLockFile>(path + ".lock");
    QVERIFY(held->tryLock(0));
    window->field("proxy_field")->setText("proxy.lan:3130");
    window->button("save_proxy_button")->click();
    QCOMPARE(window->status(),
             "Saving the settings: waiting for another program that is using " + QDir::toNativeSeparators(path) + "…");
    QVERIFY(!fleet().env().saved_settings().contains("proxy.lan:3130"));
    held.reset();
    QTRY_COMPARE_WITH_TIMEOUT(window->status(), QString("Proxy saved."), 10000);
    QVERIFY(fleet().env().saved_settings().contains("\"Idle_01\": \"proxy.lan:3130\""));

    // A save that fails: its box, its sentence, and the table keeps what is saved.
    QVERIFY(QDir().mkpath(path + ".veltrane-saving/inside"));
    BoxAnswerer answerer;
    window->field("proxy_field")->setText("proxy.lan:3131");
    window->button("save_proxy_button")->click();
    QVERIFY(answerer.wait_for_boxes(1));
    QVERIFY2(answerer.seen()[0].text.startsWith("Could not save the settings to " + QDir::toNativeSeparators(path) + ": "),
             qPrintable(answerer.seen()[0].text));
    QCOMPARE(window->status(), answerer.seen()[0].text);
    QCOMPARE(window->cell(0, Proxy), QString("proxy.lan:3130"));
    QCOMPARE(window->field("proxy_field")->text(), QString("proxy.lan:3130"));
    QVERIFY(fleet().env().saved_settings().contains("\"Idle_01\": \"proxy.lan:3130\""));
}

// Each selected device's saved proxy is asked for a tunnel by real proxies
// on the loopback interface; the column shows each answer until the next
// check, and a device whose proxy changes loses the answer of the old one.
void TestDeviceCommands::check_proxies_shows_each_answer() {
    using test_support::TestProxy;
    TestProxy tunnel(TestProxy::Answer::Tunnel), forbidden(TestProxy::Answer::Forbidden);
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(test_support::free_tcp_port());
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Lab_04"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk(", \"proxy_check_target\": \"store.example:443\", \"proxies\": {\"Lab_01\": \"" +
                                     tunnel.address().toUtf8() + "\", \"Lab_02\": \"" + forbidden.address().toUtf8() +
                                     "\", \"Lab_03\": \"" + nobody.toUtf8() + "\"}");
    auto window = loaded_window();
    // The window's first size on a screen that has room for it.
    window->window.resize(1200, 800);
    QVERIFY(window->table()->isColumnHidden(ProxyCheck));
    window->select("Lab_04");
    window->trigger("check_proxies_action");
    QCOMPARE(window->status(), QString("None of the selected devices has a proxy."));
    QVERIFY(!window->busy());

    window->table()->selectAll();
    window->trigger("check_proxies_action");
    QCOMPARE(window->status(), QString("Checking 3 proxy(ies) with store.example:443…"));
    QTRY_COMPARE_WITH_TIMEOUT(window->status(), QString("1 of 3 proxies reach store.example:443; 1 has no proxy: Lab_04."),
                              15000);
    QCOMPARE(tunnel.requests(), QStringList{"CONNECT store.example:443 HTTP/1.1"});
    QVERIFY(!window->table()->isColumnHidden(ProxyCheck));
    const int works = window->row_of("Lab_01");
    QVERIFY2(QRegularExpression("^Works · \\d+ ms$").match(window->cell(works, ProxyCheck)).hasMatch(),
             qPrintable(window->cell(works, ProxyCheck)));
    QCOMPARE(window->cell(window->row_of("Lab_02"), ProxyCheck), QString("Declined: HTTP/1.1 403 Forbidden"));
    QCOMPARE(window->cell(window->row_of("Lab_03"), ProxyCheck), QString("Refused"));
    QCOMPARE(window->cell(window->row_of("Lab_04"), ProxyCheck), QString("—"));
    // The new column leaves the last ones in view.
    QTableView* table = window->table();
    for (const int column : {Cpu, Memory})
        QVERIFY2(table->columnViewportPosition(column) + table->columnWidth(column) <= table->viewport()->width(),
                 qPrintable(QString::number(column)));
    const QModelIndex declined = window->table()->model()->index(window->row_of("Lab_02"), ProxyCheck);
    QCOMPARE(declined.data(Qt::ToolTipRole).toString(),
             "The proxy " + forbidden.address() + " refused to connect to store.example:443: HTTP/1.1 403 Forbidden.");

    // Working proxies sort before failing ones, the unchecked device last.
    window->table()->sortByColumn(ProxyCheck, Qt::AscendingOrder);
    QCOMPARE(window->cell(0, Name), QString("Lab_01"));
    QCOMPARE(window->cell(3, Name), QString("Lab_04"));

    window->select("Lab_01");
    window->field("proxy_field")->setText(forbidden.address());
    window->button("save_proxy_button")->click();
    QTRY_COMPARE(window->cell(window->row_of("Lab_01"), ProxyCheck), QString("—"));
    QCOMPARE(window->cell(window->row_of("Lab_02"), ProxyCheck), QString("Declined: HTTP/1.1 403 Forbidden"));
}

void TestDeviceCommands::play_and_launch_on_running_device() {
    fleet().sdk().add_avd("Phone_01");
    const int port = fleet().sdk().start_emulator("Phone_01");
    QVERIFY(port);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Phone_01");
    BoxAnswerer answerer;
    window->button("listing_button")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("Enter an Android package ID to view its Play listing."));
    window->button("launch_button")->click();
    QCOMPARE(answerer.seen()[1].text, QString("Enter the installed app's Android package ID."));

    window->button("play_button")->click();
    QTRY_COMPARE(window->status(), QString("Google Play opened on Phone_01"));
    window->field("package_field")->setText(" com.android.chrome ");
    window->button("launch_button")->click();
    QTRY_COMPARE(window->status(), QString("Launched com.android.chrome on Phone_01"));
    QCOMPARE(fleet().sdk().launches().size(), 2);

    window->button("stop_button")->click();
    QCOMPARE(window->status(), QString("Stopping Phone_01…"));
    QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().isEmpty(), 10000);
    // The refresh that follows a stop must not outlive the test.
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 10000);
}

void TestDeviceCommands::save_and_restore_state_on_a_selection() {
    for (const char* name : {"Lab_01", "Lab_02"}) {
        fleet().sdk().add_avd(name);
        QVERIFY(fleet().sdk().start_emulator(name));
    }
    fleet().sdk().add_avd("Lab_03");
    const QString saved_state = fleet().sdk().avd_home() + "/Lab_03.avd/snapshots/Base";
    QVERIFY(QDir().mkpath(saved_state));
    QFile record(saved_state + "/snapshot.pb");
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.close();
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    BoxAnswerer answerer;
    answer_next<QInputDialog>([](QInputDialog* dialog) { dialog->setTextValue("My state"); });
    window->trigger("save_state_action");
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text,
             QString("Snapshot names must start with a letter and use only letters, digits, _, . or - (40 characters max)."));
    QVERIFY(!window->busy());

    answer_next<QInputDialog>([](QInputDialog* dialog) { dialog->setTextValue("Base"); });
    window->trigger("save_state_action");
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Saved the state of 1 of 1."), 10000);
    QVERIFY(QFile::exists(fleet().sdk().avd_home() + "/Lab_01.avd/snapshots/Base/snapshot.pb"));
    QVERIFY(window->wait_until_idle());

    // Lab_02 lacks the snapshot: it is named in the summary's box, Lab_01
    // loads it, and Lab_03, stopped, starts from its own.
    window->table()->selectAll();
    QStringList offered;
    answer_next<QInputDialog>([&offered](QInputDialog* dialog) {
        offered = dialog->comboBoxItems();
        dialog->setTextValue("Base");
    });
    window->trigger("restore_state_action");
    QVERIFY(answerer.wait_for_boxes(2, 10000));
    QCOMPARE(offered, QStringList{"Base"});
    QCOMPARE(answerer.seen()[1].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen()[1].text, QString("Restored the state of 2 of 3.\n\nLab_02: Lab_02 has no snapshot named Base."));
    QVERIFY(window->has_said("Restored the state of 2 of 3."));
    QCOMPARE(fleet().sdk().emulator_starts().last().mid(4), (QStringList{"-grpc-use-token", "-snapshot", "Base"}));
    QTRY_VERIFY(fleet().sdk().running().contains("Lab_03"));
    QVERIFY(window->wait_until_idle());
}

// Each button shows an action of its own, on and off with it: with no
// selection, one device, several that a command does not fit, and while a
// command runs.
void TestDeviceCommands::buttons_show_their_actions() {
    fleet().sdk().add_avd("Run_01");
    fleet().sdk().add_avd("Stop_01");
    fleet().sdk().add_avd("Stop_02");
    QVERIFY(fleet().sdk().start_emulator("Run_01"));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    const QStringList names{"open",   "create",   "refresh", "start", "stop", "play",      "listing",
                            "launch", "stop_all", "more",    "log",   "wall", "save_proxy"};
    // The buttons whose action is missing, named otherwise, or on when it is off or the other way.
    const auto mismatched = [&] {
        QStringList found;
        for (const QString& name : names) {
            auto* button = qobject_cast<QToolButton*>(window->button(qPrintable(name + "_button")));
            const QAction* action = button ? button->defaultAction() : nullptr;
            if (!action || action->objectName() != name + "_button_action" || button->text() != action->text() ||
                button->isEnabled() != action->isEnabled())
                found << name;
        }
        return found;
    };
    QCOMPARE(mismatched(), QStringList());  // nothing selected
    window->select("Stop_01");
    QCOMPARE(mismatched(), QStringList());  // one stopped device
    // Neither is running: the buttons of running devices say so.
    window->table()->selectionModel()->select(window->table()->model()->index(window->row_of("Stop_02"), 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(mismatched(), QStringList());  // two stopped devices
    QVERIFY(!window->button("stop_button")->isEnabled());
    QCOMPARE(window->button("stop_button")->toolTip(), QString("None of the selected devices is running."));
    QVERIFY(window->button("start_button")->isEnabled());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    QVERIFY(window->window.jobs().command("Waiting…", [released] { released.wait(); }));
    QCOMPARE(mismatched(), QStringList());  // while a command runs
    QVERIFY(!window->button("start_button")->isEnabled());
    QVERIFY(window->button("save_proxy_button")->isEnabled());
    release.set_value();
    QVERIFY(window->wait_until_idle());
    QCOMPARE(mismatched(), QStringList());  // after the command
}

QTEST_MAIN(TestDeviceCommands)
#include "test_device_commands.moc"
