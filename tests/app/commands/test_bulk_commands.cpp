// Commands on several devices at once, on the real window against
// simulated emulators: a selection stopped, started or deleted, stop all,
// proxies and places assigned in order, a batch created after the existing numbers,
// and APKs dropped on the table.
#include "devices/device_table_model.h"
#include "driver_settings.h"
#include "fleet_test.h"
#include "window_driver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using test_support::BoxAnswerer;

namespace {

// The table's columns, as the window numbers them.
using enum DeviceTableModel::Column;

}  // namespace

class TestBulkCommands : public test_support::FleetTest {
    Q_OBJECT
public:
    TestBulkCommands() : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(500)}}) {}

private slots:
    void stop_a_selection_reports_each_failure();
    void a_mixed_start_starts_what_is_stopped();
    void a_bulk_start_stops_when_asked();
    void a_summary_short_of_the_selection_is_a_warning_data();
    void a_summary_short_of_the_selection_is_a_warning();
    void cancel_interrupts_a_console_that_never_answers();
    void a_row_the_job_acts_on_stays_until_it_ends();
    void cancel_interrupts_a_tool_that_hangs();
    void stop_all_asks_first();
    void delete_asks_and_forgets_the_device();
    void assign_proxies_in_order_data();
    void assign_proxies_in_order();
    void assign_places_in_order_data();
    void assign_places_in_order();
    void places_are_set_at_once_on_running_devices();
    void a_booted_device_gets_its_location_again();
    void create_continues_the_numbering_when_asked();
    void apks_dropped_on_the_table_install();

private:
    static void select_all(WindowDriver& window) { window.table()->selectAll(); }
    // Types the lines into "Assign places…" and presses OK.
    void assign_places(WindowDriver& window, const QString& lines) {
        on_next<QDialog>([&](QDialog* dialog) {
            dialog->findChild<QPlainTextEdit*>("place_lines")->setPlainText(lines);
            dialog->accept();
        });
        window.trigger("assign_places_action");
    }
    void start_from_window(WindowDriver& window, const QString& name) {
        window.select(name);
        window.button("start_button")->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.wait_until_idle() && fleet().sdk().running().contains(name), 10000);
    }
};

// A device the command does not apply to is left alone and named, never a failure.
void TestBulkCommands::stop_a_selection_reports_each_failure() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Lab_04"}) fleet().sdk().add_avd(name);
    for (const char* name : {"Lab_01", "Lab_02", "Lab_04"}) QVERIFY(fleet().sdk().start_emulator(name));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    QCOMPARE(window->find<QLabel>("identity")->text(), QString("4 devices selected."));
    BoxAnswerer answerer;
    window->button("stop_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Stopped 3 of 3; 1 was not running: Lab_03."), 15000);
    QVERIFY(window->has_said("Stopping 3 device(s)…"));
    QVERIFY(window->has_said("Stopping 2 of 3…"));
    QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().isEmpty(), 10000);
    QVERIFY(window->wait_until_idle());
    QVERIFY(answerer.seen().isEmpty());
    // The refresh that follows has its own place; the result stays.
    QVERIFY(window->find<QLabel>("refreshed_at")->text().startsWith("Refreshed at "));
    QCOMPARE(window->status(), QString("Stopped 3 of 3; 1 was not running: Lab_03."));
}

// Start on a mixed selection starts the stopped ones; a selection that no
// start fits finds the button disabled, saying why.
void TestBulkCommands::a_mixed_start_starts_what_is_stopped() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Lab_04", "Lab_05"}) fleet().sdk().add_avd(name);
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) QVERIFY(fleet().sdk().start_emulator(name));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    for (const char* name : {"Lab_01", "Lab_02"})
        window->table()->selectionModel()->select(window->table()->model()->index(window->row_of(name), 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QAbstractButton* start = window->button("start_button");
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->toolTip(), QString("None of the selected devices is stopped."));
    QCOMPARE(window->find<QAction>("start_action")->toolTip(), QString("None of the selected devices is stopped."));
    select_all(*window);
    QVERIFY(start->isEnabled());
    BoxAnswerer answerer;
    start->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Started 2 of 2; 3 were already running: Lab_01, Lab_02, Lab_03."), 15000);
    QTRY_COMPARE(fleet().sdk().running().size(), 5);
    QVERIFY(window->wait_until_idle());
    QVERIFY(answerer.seen().isEmpty());
}

void TestBulkCommands::a_bulk_start_stops_when_asked() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    window->button("start_button")->click();
    QTRY_VERIFY(window->has_said("Starting 1 of 3…"));
    window->button("cancel_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Started 1 of 3. Stopped as asked after 1 device(s)."), 15000);
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList{"Lab_01"});
    QVERIFY(window->wait_until_idle());
}

void TestBulkCommands::a_summary_short_of_the_selection_is_a_warning_data() {
    QTest::addColumn<QString>("crash_after_ms");  // the second emulator's; empty: it runs
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("warned");
    QTest::newRow("every start done") << ""
                                      << "Started 2 of 2." << false;
    QTest::newRow("one start failed") << "0"
                                      << "Started 1 of 2." << true;
}

// A partial success is no success: the status line says it in its warning
// colour, not in the colour of a command done, nor in the error's.
void TestBulkCommands::a_summary_short_of_the_selection_is_a_warning() {
    QFETCH(QString, crash_after_ms);
    QFETCH(QString, summary);
    QFETCH(bool, warned);
    fleet().sdk().add_avd("Lab_01");
    QMap<QString, QString> config;
    if (!crash_after_ms.isEmpty()) config.insert("sim.crash_after_ms", crash_after_ms);
    fleet().sdk().add_avd("Lab_02", sim::PLAY_IMAGE, config);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    BoxAnswerer answerer;
    window->button("start_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said(summary), 15000);
    QVERIFY(window->wait_until_idle());
    QCOMPARE(answerer.seen().size(), warned ? 1 : 0);
    auto* status = window->find<QLabel>("status");
    QCOMPARE(status->text(), summary);
    QCOMPARE(status->property("warning").toBool(), warned);
    QVERIFY(!status->property("error").toBool());
}

// Cancel does not wait for the console's time limit: the blocked "kill"
// ends at once and counts as not done, as a stop between two devices does.
void TestBulkCommands::cancel_interrupts_a_console_that_never_answers() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02", sim::PLAY_IMAGE, {{"sim.silent_kill", "true"}});
    for (const char* name : {"Lab_01", "Lab_02"}) QVERIFY(fleet().sdk().start_emulator(name));
    // Longer than this test waits for the summary: only the interrupt can end the wait in time.
    veltrane::driver_settings().stop_limit_seconds = 60;
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    BoxAnswerer answerer;
    window->button("stop_button")->click();
    // Both stops begin at once; Lab_01's ends, Lab_02's console never answers.
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Stopping 2 of 2…"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!fleet().sdk().running().contains("Lab_01"), 15000);
    QTRY_VERIFY(window->button("cancel_button")->isEnabled());
    window->button("cancel_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Stopped 1 of 2. Stopped as asked after 1 device(s)."), 15000);
    QVERIFY(window->wait_until_idle());
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(fleet().sdk().running().keys(), QStringList{"Lab_02"});
}

// The filter shows running devices; a stop that is done leaves its row in
// view while the job goes on, so that its progress stays in sight.
void TestBulkCommands::a_row_the_job_acts_on_stays_until_it_ends() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02", sim::PLAY_IMAGE, {{"sim.silent_kill", "true"}});
    fleet().sdk().add_avd("Lab_03");
    for (const char* name : {"Lab_01", "Lab_02"}) QVERIFY(fleet().sdk().start_emulator(name));
    veltrane::driver_settings().stop_limit_seconds = 60;
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->field("filter_field")->setText("running");
    QCOMPARE(window->column(Name), QStringList({"Lab_01", "Lab_02"}));
    select_all(*window);
    BoxAnswerer answerer;
    window->button("stop_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fleet().sdk().running().contains("Lab_01"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(window->row_of("Lab_01") >= 0 && window->cell(window->row_of("Lab_01"), State) == "Stopped", 15000);
    QVERIFY(window->busy());
    QCOMPARE(window->column(Name), QStringList({"Lab_01", "Lab_02"}));
    QTRY_VERIFY(window->button("cancel_button")->isEnabled());
    window->button("cancel_button")->click();
    QVERIFY(window->wait_until_idle());
    // The job is over: the filter decides again.
    QCOMPARE(window->column(Name), QStringList({"Lab_02"}));
}

// avdmanager's delete has a minute; this one would take ten. Cancel ends it
// at once, with nothing deleted and nothing counted as failed.
void TestBulkCommands::cancel_interrupts_a_tool_that_hangs() {
    for (const char* name : {"Lab_01", "Lab_02"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    fleet().sdk().set_option("avdmanager_latency_ms", "600000");
    select_all(*window);
    BoxAnswerer answerer(QMessageBox::Yes);
    window->trigger("delete_action");
    QVERIFY(answerer.wait_for_boxes(1, 15000));
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Deleting 1 of 2…"), 15000);
    QTRY_VERIFY(window->button("cancel_button")->isEnabled());
    window->button("cancel_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Deleted 0 of 2. Stopped as asked after 0 device(s)."), 15000);
    QVERIFY(window->wait_until_idle());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(window->column(Name), QStringList({"Lab_01", "Lab_02"}));
}

void TestBulkCommands::stop_all_asks_first() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    for (const char* name : {"Lab_01", "Lab_03"}) QVERIFY(fleet().sdk().start_emulator(name));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    {
        BoxAnswerer no(QMessageBox::No);
        window->button("stop_all_button")->click();
        QCOMPARE(no.seen().size(), 1);
        QCOMPARE(no.seen()[0].text, QString("Stop all 2 running emulators?"));
        QVERIFY(!window->busy());
    }
    BoxAnswerer yes(QMessageBox::Yes);
    window->trigger("stop_all_action");
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Stopped 2 of 2."), 15000);
    QTRY_VERIFY(fleet().sdk().running().isEmpty());
    QVERIFY(window->wait_until_idle());
}

void TestBulkCommands::delete_asks_and_forgets_the_device() {
    for (const char* name : {"Lab_01", "Lab_02", "Run_01"}) fleet().sdk().add_avd(name);
    QVERIFY(fleet().sdk().start_emulator("Run_01"));
    fleet().save_settings_naming_sdk(R"(, "proxies": {"Lab_01": "h:1", "Run_01": "h:3"})");
    auto window = loaded_window();
    window->table()->selectRow(window->row_of("Lab_01"));
    window->table()->selectionModel()->select(window->table()->model()->index(window->row_of("Run_01"), 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    BoxAnswerer answerer(QMessageBox::Yes);
    window->table()->setFocus();
    QTest::keyClick(window->table(), Qt::Key_Delete);
    QVERIFY(answerer.wait_for_boxes(1, 15000));
    QCOMPARE(answerer.seen()[0].text, QString("Delete Lab_01? Their apps and data are lost; their logs stay."));
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Deleted 1 of 1; 1 was still running: Run_01."), 15000);
    QVERIFY(window->wait_until_idle());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(window->column(Name), QStringList({"Lab_02", "Run_01"}));
    QVERIFY(!fleet().env().saved_settings().contains("Lab_01"));
    QVERIFY(fleet().env().saved_settings().contains("\"Run_01\": \"h:3\""));
}

void TestBulkCommands::assign_proxies_in_order_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("problems");
    const QString bad = "Proxy must be host:port or [IPv6]:port, without credentials.";
    QTest::newRow("one each, blank lines skipped") << "10.8.0.1:3128\n\n 10.8.0.2:3128 \n10.8.0.3:3128\n" << QStringList();
    QTest::newRow("too few") << "10.8.0.1:3128\n10.8.0.2:3128" << QStringList{"The list has 2 proxies for 3 selected devices."};
    QTest::newRow("a bad line") << "10.8.0.1:3128\nuser:pw@h:1\n10.8.0.3:3128" << QStringList{"Line 2: " + bad};
    QTest::newRow("every bad line, by its line in the text") << "10.8.0.1:3128\nuser:pw@h:1\n\nh:99999\n10.8.0.3:3128\nh"
                                                             << QStringList{"Line 2: " + bad, "Line 4: " + bad, "Line 6: " + bad};
    QTest::newRow("too few and a bad line") << "h:1\nh:"
                                            << QStringList{"The list has 2 proxies for 3 selected devices.", "Line 2: " + bad};
}

// A list OK cannot take keeps the dialog open with all that was typed, each
// problem told under it.
void TestBulkCommands::assign_proxies_in_order() {
    QFETCH(QString, lines);
    QFETCH(QStringList, problems);
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    QString told, kept;
    bool ok_enabled = false, stayed_open = false;
    on_next<QDialog>([&](QDialog* dialog) {
        dialog->findChild<QPlainTextEdit*>("proxy_lines")->setPlainText(lines);
        told = dialog->findChild<QLabel*>("proxy_problems")->text();
        ok_enabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        dialog->accept();
        stayed_open = dialog->isVisible();
        kept = dialog->findChild<QPlainTextEdit*>("proxy_lines")->toPlainText();
        if (stayed_open) dialog->reject();
    });
    BoxAnswerer answerer;
    window->trigger("assign_proxies_action");
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(told, problems.join('\n'));
    QCOMPARE(ok_enabled, problems.isEmpty());
    QCOMPARE(stayed_open, !problems.isEmpty());
    QCOMPARE(kept, lines);
    if (!problems.isEmpty()) {
        QVERIFY(!fleet().env().saved_settings().contains("proxies"));
        return;
    }
    QCOMPARE(window->column(Proxy), QStringList({"10.8.0.1:3128", "10.8.0.2:3128", "10.8.0.3:3128"}));
    QVERIFY(fleet().env().saved_settings().contains("\"Lab_02\": \"10.8.0.2:3128\""));
    window->trigger("clear_proxy_action");
    QCOMPARE(window->column(Proxy), QStringList({"—", "—", "—"}));
    QVERIFY(fleet().env().saved_settings().contains("\"proxies\": {}"));
}

void TestBulkCommands::assign_places_in_order_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("one each, an empty line clears, the last newline adds none")
        << "48.137,11.575 Europe/Berlin edge\n\n40.713,-74.006,10 lte/none\n"
        << QStringList();
    QTest::newRow("too few") << "48.137,11.575\n1,2" << QStringList{"The list has 2 lines for 3 selected devices."};
    QTest::newRow("too many") << "1,2\n3,4\n5,6\n7,8" << QStringList{"The list has 4 lines for 3 selected devices."};
    QTest::newRow("every bad line with its reason")
        << "91,11.575\n48.137,11.575 Mars/Olympus\n1,2 edge/slow"
        << QStringList{"Line 1: A latitude is from -90 to 90 degrees, not “91”.",
                       "Line 2: A time zone is a name such as Europe/Berlin that this PC knows, not “Mars/Olympus”.",
                       "Line 3: A network latency is one of gsm, hscsd, gprs, edge, umts, hsdpa, lte, evdo, none, not “slow”."};
    QTest::newRow("too few and a bad line") << "1,2,3,4"
                                            << QStringList{"The list has 1 lines for 3 selected devices.",
                                                           "Line 1: A location is LATITUDE,LONGITUDE or "
                                                           "LATITUDE,LONGITUDE,ALTITUDE in degrees and metres (such as "
                                                           "48.137,11.575), not “1,2,3,4”."};
}

// A list OK cannot take keeps the dialog open with all that was typed, each
// problem told under it; a good one is saved, and the table's "Place"
// column appears with it.
void TestBulkCommands::assign_places_in_order() {
    QFETCH(QString, lines);
    QFETCH(QStringList, problems);
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk(R"(, "places": {"Lab_02": {"latitude": 1, "longitude": 2}})");
    auto window = loaded_window();
    QTableView* table = window->table();
    QVERIFY(!table->isColumnHidden(Place));
    QCOMPARE(window->column(Place), QStringList({"—", "1, 2", "—"}));
    select_all(*window);
    QString told, kept;
    bool ok_enabled = false, stayed_open = false;
    on_next<QDialog>([&](QDialog* dialog) {
        dialog->findChild<QPlainTextEdit*>("place_lines")->setPlainText(lines);
        told = dialog->findChild<QLabel*>("place_problems")->text();
        ok_enabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        dialog->accept();
        stayed_open = dialog->isVisible();
        kept = dialog->findChild<QPlainTextEdit*>("place_lines")->toPlainText();
        if (stayed_open) dialog->reject();
    });
    BoxAnswerer answerer;
    window->trigger("assign_places_action");
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(told, problems.join('\n'));
    QCOMPARE(ok_enabled, problems.isEmpty());
    QCOMPARE(stayed_open, !problems.isEmpty());
    QCOMPARE(kept, lines);
    if (!problems.isEmpty()) {
        QVERIFY(fleet().env().saved_settings().contains("\"Lab_02\": {"));
        QVERIFY(!fleet().env().saved_settings().contains("Lab_01"));
        return;
    }
    QTRY_COMPARE(window->status(), QString("Saved the places of 3 device(s). Each takes its place at its next start."));
    QCOMPARE(window->column(Place),
             QStringList({"48.137, 11.575 · Europe/Berlin · edge", "—", "40.713, -74.006, 10 m · lte/none"}));
    QCOMPARE(table->model()->index(window->row_of("Lab_01"), Place).data(Qt::ToolTipRole).toString(),
             QString("Location: 48.137, 11.575 (latitude, longitude)\nTime zone: Europe/Berlin\nNetwork speed: "
                     "edge\nNetwork latency: edge"));
    const QByteArray saved = fleet().env().saved_settings();
    QVERIFY2(saved.contains("\"timezone\": \"Europe/Berlin\""), saved.constData());
    QVERIFY2(!saved.contains("\"Lab_02\""), saved.constData());
}

// A running device takes its new location and network at once through its
// console; its new time zone waits for its next start, and the status line says so.
void TestBulkCommands::places_are_set_at_once_on_running_devices() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QVERIFY(window->table()->isColumnHidden(Place));
    start_from_window(*window, "Lab_01");
    QTRY_COMPARE_WITH_TIMEOUT(window->cell(window->row_of("Lab_01"), State), QString("Running"), 10000);
    select_all(*window);
    BoxAnswerer answerer;
    assign_places(*window, "48.137,11.575 Europe/Berlin edge\n40.713,-74.006");
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Saved the places of 2 device(s). Set the location and network of 1 of 1."), 10000);
    QCOMPARE(window->status(), QString("Saved the places of 2 device(s). Set the location and network of 1 of 1. The new "
                                       "time zone of Lab_01 applies from the next start."));
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(!window->table()->isColumnHidden(Place));
    const QByteArray log = test_support::started_emulator_log(fleet().env(), "Lab_01");
    QVERIFY2(log.contains("geo fix 11.575 48.137"), log.constData());
    QVERIFY2(log.contains("network speed edge"), log.constData());
}

// Some images forget their location at boot: the window gives it again once
// the device is Running, after the launcher gave it when its console answered.
void TestBulkCommands::a_booted_device_gets_its_location_again() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.gps_reset_at_boot", "1"}, {"sim.boot_delay_ms", "3000"}});
    fleet().save_settings_naming_sdk(R"(, "places": {"Lab_01": {"latitude": 48.137, "longitude": 11.575}})");
    auto window = loaded_window();
    start_from_window(*window, "Lab_01");
    QTRY_VERIFY_WITH_TIMEOUT(test_support::started_emulator_log(fleet().env(), "Lab_01").count("geo fix 11.575 48.137") == 2,
                             20000);
    const QByteArray log = test_support::started_emulator_log(fleet().env(), "Lab_01");
    QVERIFY2(log.lastIndexOf("geo fix 11.575 48.137") > log.indexOf("Boot completed"), log.constData());
    QCOMPARE(window->cell(window->row_of("Lab_01"), State), QString("Running"));
    QVERIFY(window->wait_until_idle());
    QCOMPARE(test_support::started_emulator_log(fleet().env(), "Lab_01").count("geo fix"), 2);
}

void TestBulkCommands::create_continues_the_numbering_when_asked() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->button("create_button")->click();
    auto* dialog = window->find<QDialog>("create_dialog");
    dialog->findChild<QLineEdit*>("prefix_field")->setText("Lab");
    dialog->findChild<QSpinBox*>("count_field")->setValue(3);
    BoxAnswerer answerer(QMessageBox::Yes);
    dialog->findChild<QPushButton*>("create_devices_button")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("Lab_01 to Lab_03 exist. Create Lab_04 to Lab_06 instead?"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 6, 15000);
    QCOMPARE(window->cell(5, Name), QString("Lab_06"));
}

void TestBulkCommands::apks_dropped_on_the_table_install() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02", sim::PLAY_IMAGE, {{"sim.install_failure", "INSTALL_FAILED_INSUFFICIENT_STORAGE"}});
    const int first = fleet().sdk().start_emulator("Lab_01");
    QVERIFY(first && fleet().sdk().start_emulator("Lab_02"));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    const QString apk = test_support::write_file(fleet().env().path("app.apk"), "PK");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(apk), QUrl::fromLocalFile(fleet().env().path("notes.txt"))});
    QWidget* viewport = window->table()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    BoxAnswerer answerer;
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(answerer.wait_for_boxes(1, 15000));
    QCOMPARE(answerer.seen()[0].text,
             "Installed on 1 of 2.\n\nLab_02: adb: failed to install " + apk + ": Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]");
    QCOMPARE(fleet().sdk().installs(), (QList<QStringList>{{QStringLiteral("emulator-%1").arg(first), "Lab_01", apk}}));
    QVERIFY(window->wait_until_idle());
}

QTEST_MAIN(TestBulkCommands)
#include "test_bulk_commands.moc"
