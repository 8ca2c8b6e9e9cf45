// The window following live emulators: crashes told, marked and restarted
// (and the notice's buttons acting on them), openings paced by free memory,
// what each emulator uses, and the rows and the log panel keeping up as
// emulators start, stop and go.
#include "android_sdk.h"
#include "devices/device_table_model.h"
#include "driver_settings.h"
#include "fleet_test.h"
#include "launch_records.h"
#include "sim_state.h"
#include "window_driver.h"

#include <QAction>
#include <QDateTime>
#include <QDockWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QFile>
#include <QRegularExpression>

using test_support::BoxAnswerer;

namespace {

// The table's columns, as the window numbers them.
using enum DeviceTableModel::Column;

}  // namespace

class TestLiveEmulators : public test_support::FleetTest {
    Q_OBJECT
public:
    TestLiveEmulators() : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(500)}}) {}

private slots:
    void a_crash_is_told_marked_and_restarted();
    void the_crash_notice_restarts_dismisses_and_shows_the_log();
    void an_opening_waits_for_memory_data();
    void an_opening_waits_for_memory();
    void usage_of_each_emulator_and_in_all();
    // After a test that pressed Ctrl, as Qt keeps the modifier pressed.
    void the_log_panel_follows_the_selected_device();
    void rows_follow_adb_without_the_timer();
    void a_stopped_row_reads_stopping_then_stopped_data();
    void a_stopped_row_reads_stopping_then_stopped();
    void rows_follow_a_bulk_start_as_it_runs();

private:
    QString state_of(WindowDriver& window, const QString& name) { return window.cell(window.row_of(name), State); }
    // Selects the device, clicks Start and waits for its emulator.
    void start_from_window(WindowDriver& window, const QString& name) {
        window.select(name);
        window.button("start_button")->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.wait_until_idle() && fleet().sdk().running().contains(name), 10000);
    }
};

void TestLiveEmulators::a_crash_is_told_marked_and_restarted() {
    fleet().sdk().add_avd("Lab_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    start_from_window(*window, "Lab_01");

    // Ended from outside: one refresh turns the row, and the status line says so.
    test_support::kill_emulator("Lab_01");
    window->button("refresh_button")->click();
    QTRY_COMPARE(state_of(*window, "Lab_01"), QString("Crashed"));
    QVERIFY(window->has_said("Lab_01 exited unexpectedly. Its log ends: "));
    QVERIFY(window->find<StatusLine>("status_line")->notice().startsWith("Lab_01 exited unexpectedly. Its log ends: "));

    // With the setting on, the next refresh starts it again.
    window->trigger("restart_setting_action");
    QVERIFY(fleet().env().saved_settings().contains("\"restart_crashed\": true"));
    window->button("refresh_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Restarted Lab_01 after it exited unexpectedly (restart 1 of 3 in 10 minutes)."),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, "Lab_01"), QString("Running"), 10000);

    // Off again: a crash stays until dismissed.
    window->trigger("restart_setting_action");
    test_support::kill_emulator("Lab_01");
    QVERIFY(window->wait_until_idle());
    window->button("refresh_button")->click();
    QTRY_COMPARE(state_of(*window, "Lab_01"), QString("Crashed"));
    window->select("Lab_01");
    window->trigger("dismiss_action");
    QTRY_COMPARE(state_of(*window, "Lab_01"), QString("Stopped"));
    QCOMPARE(fleet().sdk().emulator_starts().size(), 2);
}

// Each button of the notice acts on the crashed device, whatever is selected.
void TestLiveEmulators::the_crash_notice_restarts_dismisses_and_shows_the_log() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    const auto crash = [&] {
        test_support::kill_emulator("Lab_01");
        window->button("refresh_button")->click();
        QTRY_COMPARE(state_of(*window, "Lab_01"), QString("Crashed"));
        QTRY_VERIFY(window->find("acted_notices")->isVisible());
        window->select("Lab_02");
    };
    start_from_window(*window, "Lab_01");
    crash();
    const qint64 crashed_ms = veltrane::LaunchRecords().read().value("Lab_01").crashed_ms;
    QVERIFY(crashed_ms > 0);
    QCOMPARE(window->find<QLabel>("notice_text")->toolTip(),
             "Lab_01 exited unexpectedly at " + QDateTime::fromMSecsSinceEpoch(crashed_ms).toString("yyyy-MM-dd HH:mm:ss") + ".");

    window->button("show_crash_log_button")->click();
    QCOMPARE(window->selected(), QString("Lab_01"));
    QTRY_VERIFY(window->find<QDockWidget>("log_dock")->isVisible());
    QVERIFY(window->find<QAction>("log_button_action")->isChecked());

    window->select("Lab_02");
    window->button("restart_crashed_button")->click();
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, "Lab_01"), QString("Running"), 10000);
    QCOMPARE(fleet().sdk().emulator_starts().size(), 2);
    QCOMPARE(state_of(*window, "Lab_02"), QString("Stopped"));
    QTRY_VERIFY(!window->find("acted_notices")->isVisible());
    QVERIFY(window->wait_until_idle());

    crash();
    window->button("dismiss_crash_button")->click();
    QTRY_COMPARE(state_of(*window, "Lab_01"), QString("Stopped"));
    QTRY_VERIFY(!window->find("acted_notices")->isVisible());
    QCOMPARE(fleet().sdk().emulator_starts().size(), 2);
}

void TestLiveEmulators::an_opening_waits_for_memory_data() {
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<QStringList>("started");
    QTest::newRow("stops before the start that would not fit") << false << QStringList({"Lab_01", "Lab_02"});
    QTest::newRow("the user chose to skip the check") << true << QStringList({"Lab_01", "Lab_02", "Lab_03", "Lab_04"});
}

void TestLiveEmulators::an_opening_waits_for_memory() {
    QFETCH(bool, ignore);
    QFETCH(QStringList, started);
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Lab_04"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    // A host with 8 GB free, of which each emulator takes 3 from its launch
    // (a simulated one lists itself later, under wine seconds later).
    veltrane::driver_settings().memory_status = []() -> std::optional<veltrane::platform::MemoryStatus> {
        const double free_gb = std::max(8.0 - 3.0 * double(veltrane::LaunchRecords().read().size()), 0.5);
        return veltrane::platform::MemoryStatus{std::uint64_t(16) << 30, std::uint64_t(free_gb * double(1 << 30))};
    };
    auto window = loaded_window();
    window->field("open_count_field")->setText("4");
    BoxAnswerer answerer(QMessageBox::Ok, ignore);
    window->button("open_button")->click();
    QTRY_VERIFY2_WITH_TIMEOUT(window->has_said(ignore ? "Opened 4 device(s)" : "Stopped at 2 of 4: "),
                              qPrintable(window->said.join("\n")), 20000);
    QTRY_COMPARE(fleet().sdk().running().keys(), started);
    if (ignore) {
        QCOMPARE(answerer.seen().size(), 1);
        return;
    }
    QVERIFY(answerer.wait_for_boxes(2));
    const QString reason = "Stopped at 2 of 4: 2.0 GB of memory is free and Lab_03 needs 2.0 GB plus 1.0 GB to spare.";
    QVERIFY(window->has_said(reason));
    QVERIFY2(answerer.seen()[1].text.startsWith(reason + " Opened 2 device(s): "), qPrintable(answerer.seen()[1].text));
    QVERIFY(window->find<StatusLine>("status_line")->showing_error());
}

void TestLiveEmulators::usage_of_each_emulator_and_in_all() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.memory_mb", "48"}});
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    start_from_window(*window, "Lab_01");
    window->button("refresh_button")->click();
    QTRY_COMPARE(state_of(*window, "Lab_01"), QString("Running"));
    QVERIFY(window->wait_until_idle());
    const int row = window->row_of("Lab_01");
    QVERIFY2(QRegularExpression("^[0-9]+ %$").match(window->cell(row, Cpu)).hasMatch(), qPrintable(window->cell(row, Cpu)));
    const QRegularExpressionMatch memory = QRegularExpression("^([0-9]+) MB$").match(window->cell(row, Memory));
    QVERIFY2(memory.hasMatch(), qPrintable(window->cell(row, Memory)));
    QVERIFY(memory.captured(1).toInt() >= 48);
    QCOMPARE(window->cell(window->row_of("Lab_02"), Memory), QString("—"));
    const QString line = window->find<QLabel>("usage_line")->text();
    QVERIFY2(
        QRegularExpression("^1 running · CPU [0-9]+ % of [0-9]+00 % · memory 0\\.[0-9] of [0-9]+ GB$").match(line).hasMatch(),
        qPrintable(line));
}

void TestLiveEmulators::the_log_panel_follows_the_selected_device() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.log_interval_ms", "100"}});
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    start_from_window(*window, "Lab_01");
    auto* dock = window->find<QDockWidget>("log_dock");
    auto* text = window->find<QPlainTextEdit>("log_text");
    QVERIFY(!dock->isVisible());
    window->button("log_button")->click();
    QVERIFY(dock->isVisible());
    QVERIFY(window->button("log_button")->isChecked());
    // Lines the emulator writes after the panel opened arrive as well.
    QTRY_VERIFY(text->toPlainText().contains("heartbeat"));
    const qsizetype seen = text->toPlainText().count("heartbeat");
    QTRY_VERIFY(text->toPlainText().count("heartbeat") > seen);
    window->select("Lab_02");
    QTRY_VERIFY(!text->toPlainText().contains("heartbeat"));
    QVERIFY(window->find<QLabel>("log_title")->text().contains("Lab_02"));
    QTest::keyClick(&window->window, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(!dock->isVisible());
    QVERIFY(!window->button("log_button")->isChecked());
    // A start still in its check would go on writing into the next test's files.
    QVERIFY(window->wait_until_idle());
}

// The test's window has no refresh timer: only adb's own news of its
// device list can change these rows.
void TestLiveEmulators::rows_follow_adb_without_the_timer() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QCOMPARE(state_of(*window, "Lab_01"), QString("Stopped"));
    const int port = fleet().sdk().start_emulator("Lab_01");
    QVERIFY(port);
    QTRY_COMPARE(state_of(*window, "Lab_01"), QString("Running"));
    QCOMPARE(window->cell(window->row_of("Lab_01"), Serial), QStringLiteral("emulator-%1").arg(port));
    QCOMPARE(state_of(*window, "Lab_02"), QString("Stopped"));

    // Stopped by someone else, then the adb server goes away and comes back.
    QCOMPARE(QProcess::execute(veltrane::sdk_paths::adb(fleet().sdk().root()),
                               {"-s", QStringLiteral("emulator-%1").arg(port), "emu", "kill"}),
             0);
    QTRY_COMPARE(state_of(*window, "Lab_01"), QString("Stopped"));
    QCOMPARE(QProcess::execute(veltrane::sdk_paths::adb(fleet().sdk().root()), {"kill-server"}), 0);
    QVERIFY(fleet().sdk().start_emulator("Lab_02"));
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, "Lab_02"), QString("Running"), 15000);
}

void TestLiveEmulators::a_stopped_row_reads_stopping_then_stopped_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Stop") << "stop_button";
    QTest::newRow("Stop all") << "stop_all_button";
}

// adb drops the emulator while its process still ends: the row reads
// Stopping all along, never Starting, and Stopped once the process is gone,
// in a window with no periodic refresh.
void TestLiveEmulators::a_stopped_row_reads_stopping_then_stopped() {
    QFETCH(QString, command);
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.linger_ms", "1500"}});
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    start_from_window(*window, "Lab_01");
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, "Lab_01"), QString("Running"), 10000);
    // The start's own check may still run: a Stop clicked then would be refused.
    QVERIFY(window->wait_until_idle());
    QStringList seen;
    QObject::connect(window->table()->model(), &QAbstractItemModel::dataChanged, window->table(),
                     [&] { seen << state_of(*window, "Lab_01"); });
    BoxAnswerer yes(QMessageBox::Yes);
    window->select("Lab_01");
    window->button(qPrintable(command))->click();
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, "Lab_01"), QString("Stopping"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, "Lab_01"), QString("Stopped"), 10000);
    QVERIFY2(!seen.contains("Starting"), qPrintable(seen.join(", ")));
    QCOMPARE(seen.mid(seen.indexOf("Stopping")).filter("Running"), QStringList());
    QVERIFY(window->wait_until_idle());
}

// Each device's row changes as its start is done, while the job goes on.
void TestLiveEmulators::rows_follow_a_bulk_start_as_it_runs() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Lab_04"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->table()->selectAll();
    window->button("start_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(state_of(*window, "Lab_01") != "Stopped" || !window->busy(), 15000);
    QVERIFY2(window->busy(), qPrintable("the job ended before the first row changed: " + window->status()));
    QCOMPARE(state_of(*window, "Lab_04"), QString("Stopped"));
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Started 4 of 4."), 20000);
    QVERIFY(window->wait_until_idle());
}

QTEST_MAIN(TestLiveEmulators)
#include "test_live_emulators.moc"
