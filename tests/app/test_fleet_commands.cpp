// Commands on several devices and on a device's life, on the real window
// against simulated emulators.
#include "device_page.h"
#include "settings.h"
#include "simulated_fleet.h"
#include "window_driver.h"
#include "window_style.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QInputDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTimer>

using test_support::BoxAnswerer;
using test_support::FleetSetup;
using test_support::SimulatedFleet;

namespace {

// Drives the real window by button, menu action, key and drop, then checks what it says, what its
// settings hold and what the simulated SDK recorded. init() gives each test a fresh fleet_; the
// test adds its devices, starts some if needed and writes the settings before loaded_window(), so
// the window opens on a finished state. Dialogs that hold up a command are answered by a helper
// set up beforehand: answer_next() for input dialogs, BoxAnswerer for message boxes. Jobs are
// awaited with QTRY checks and wait_until_idle(), and cleanup() drops the fleet once the test's
// window is gone.
enum { Name, State, Serial, Ip, Mac, Proxy, Android, Play };

// Fills in the next modal dialog of this type and accepts it.
template <typename Dialog>
void answer_next(std::function<void(Dialog*)> fill) {
    // Must be called before the command that opens the dialog: a modal dialog holds up the caller
    // in its own event loop, and this timer goes on firing inside that loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // No modal dialog yet, or one of another type: look again in 10 ms. With Dialog = QDialog
        // a message box matches too, as it derives from QDialog.
        if (!dialog) return;
        // Stopped before the dialog is filled in, so that one call answers one dialog even if fill
        // or accept runs events. deleteLater() because the timer is still emitting the signal
        // being handled here.
        timer->stop();
        timer->deleteLater();
        fill(dialog);
        dialog->accept();
    });
    timer->start();
}

}  // namespace

class TestFleetCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void stop_a_selection_reports_each_failure();
    void a_bulk_start_stops_when_asked();
    void stop_all_asks_first();
    void delete_asks_and_forgets_the_device();
    void assign_proxies_in_order_data();
    void assign_proxies_in_order();
    void create_continues_the_numbering_when_asked();
    void edit_writes_hardware_and_start_options();
    void duplicate_makes_a_startable_copy();
    void apks_dropped_on_the_table_install();
    void wipe_data_asks_first();
    void missing_image_is_installed();
    void the_look_fits_the_dark_window();

private:
    static void select_all(WindowDriver& window) { window.table()->selectAll(); }
    static void trigger(WindowDriver& window, const char* action) { window.find<QAction>(action)->trigger(); }
    std::unique_ptr<SimulatedFleet> fleet_;
};

void TestFleetCommands::init() {
    // Runs before each test and each data row, so no device, setting or recorded start carries
    // over. The boot delay of 0 and the launch check of 500 ms keep the waits short.
    fleet_ = std::make_unique<SimulatedFleet>(
        FleetSetup{.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(500)}});
}

// The window is a local of the test, so it is destroyed before this runs. Tests that start a job
// wait until it is idle first, or it could still be using the fleet removed here.
void TestFleetCommands::cleanup() { fleet_.reset(); }

void TestFleetCommands::stop_a_selection_reports_each_failure() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Lab_04"}) fleet_->sdk().add_avd(name);
    // Lab_03 is left out on purpose: it is the one of the four whose stop has to fail.
    for (const char* name : {"Lab_01", "Lab_02", "Lab_04"}) QVERIFY(fleet_->sdk().start_emulator(name));
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    QCOMPARE(window->find<QLabel>("identity")->text(), QString("4 devices selected."));
    BoxAnswerer answerer;
    window->button("stop_button")->click();
    // The box comes when the job ends, not within the click, hence the wait.
    QVERIFY(answerer.wait_for_boxes(1, 15000));
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    // One failure does not end the job: Lab_03 fails third, Lab_04 is still stopped, which makes 3
    // of 4, and the box names the device with its reason.
    QCOMPARE(answerer.seen()[0].text, QString("Stopped 3 of 4.\n\nLab_03: Lab_03 is not running."));
    QVERIFY(window->has_said("Stopping 4 device(s)…"));
    QVERIFY(window->has_said("Stopping 2 of 4…"));
    QVERIFY(window->has_said("Stopped 3 of 4."));
    // Asks the simulated SDK itself, so that the window's word is not the only proof that the
    // emulators ended.
    QTRY_VERIFY_WITH_TIMEOUT(fleet_->sdk().running().isEmpty(), 10000);
    QVERIFY(window->wait_until_idle());
    // The refresh that follows has its own place; the result stays.
    QVERIFY(window->find<QLabel>("refreshed_at")->text().startsWith("Refreshed at "));
    QCOMPARE(window->status(), QString("Stopped 3 of 4."));
}

void TestFleetCommands::a_bulk_start_stops_when_asked() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet_->sdk().add_avd(name);
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    window->button("start_button")->click();
    // Cancel is pressed only once the first start is under way; earlier there might be no job to
    // stop.
    QTRY_VERIFY(window->has_said("Starting 1 of 3…"));
    window->button("cancel_button")->click();
    // Cancelling takes effect between devices: Lab_01's start is finished and counted, Lab_02 and
    // Lab_03 are not begun, so the result is 1 of 3.
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Started 1 of 3. Stopped as asked after 1 device(s)."), 15000);
    QTRY_COMPARE(fleet_->sdk().running().keys(), QStringList{"Lab_01"});
    QVERIFY(window->wait_until_idle());
}

void TestFleetCommands::stop_all_asks_first() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet_->sdk().add_avd(name);
    for (const char* name : {"Lab_01", "Lab_03"}) QVERIFY(fleet_->sdk().start_emulator(name));
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    {
        // The inner scope ends this answerer before the one that says Yes is made, so the two
        // never compete for a box.
        BoxAnswerer no(QMessageBox::No);
        window->button("stop_all_button")->click();
        QCOMPARE(no.seen().size(), 1);
        // The question counts running emulators, not devices: three exist, and Lab_01 and Lab_03
        // run.
        QCOMPARE(no.seen()[0].text, QString("Stop all 2 running emulators?"));
        // After No there must be no job at all, not one that ends early.
        QVERIFY(!window->busy());
    }
    BoxAnswerer yes(QMessageBox::Yes);
    // The same command by its menu action this time, so both ways in are covered.
    trigger(*window, "stop_all_action");
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Stopped 2 of 2."), 15000);
    QTRY_VERIFY(fleet_->sdk().running().isEmpty());
    QVERIFY(window->wait_until_idle());
}

void TestFleetCommands::delete_asks_and_forgets_the_device() {
    for (const char* name : {"Lab_01", "Lab_02", "Run_01"}) fleet_->sdk().add_avd(name);
    // A running device cannot be deleted, which gives the command one success and one failure to
    // report.
    QVERIFY(fleet_->sdk().start_emulator("Run_01"));
    // The fragment is spliced into the settings' JSON object, so it has to begin with a comma.
    fleet_->save_settings_naming_sdk(R"(, "proxies": {"Lab_01": "h:1", "Run_01": "h:3"})");
    auto window = loaded_window();
    window->table()->selectRow(window->row_of("Lab_01"));
    // Select without Clear adds Run_01 to the row already selected, and Rows widens the single
    // cell to its whole row.
    window->table()->selectionModel()->select(window->table()->model()->index(window->row_of("Run_01"), 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    BoxAnswerer answerer(QMessageBox::Yes);
    window->table()->setFocus();
    QTest::keyClick(window->table(), Qt::Key_Delete);
    // Two boxes, both answered by the same answerer: first the question, then the result with its
    // failure.
    QVERIFY(answerer.wait_for_boxes(2, 15000));
    QCOMPARE(answerer.seen()[0].text, QString("Delete Lab_01, Run_01? Their apps and data are lost; their logs stay."));
    QCOMPARE(answerer.seen()[1].text, QString("Deleted 1 of 2.\n\nRun_01: Stop Run_01 first."));
    QVERIFY(window->wait_until_idle());
    QCOMPARE(window->column(Name), QStringList({"Lab_02", "Run_01"}));
    // The deleted device's proxy goes with it, while Run_01, whose deletion was refused, keeps its
    // own.
    QVERIFY(!fleet_->env().saved_settings().contains("Lab_01"));
    QVERIFY(fleet_->env().saved_settings().contains("\"Run_01\": \"h:3\""));
}

void TestFleetCommands::assign_proxies_in_order_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("refusal");
    // Five pieces between line breaks, but two are blank, so three proxies are left for three
    // devices. The spaces around the second must be trimmed. An empty refusal means the row is
    // expected to succeed.
    QTest::newRow("one each, blank lines skipped") << "10.8.0.1:3128\n\n 10.8.0.2:3128 \n10.8.0.3:3128\n" << "";
    QTest::newRow("too few") << "10.8.0.1:3128\n10.8.0.2:3128" << "The list has 2 proxies for 3 selected devices; nothing was saved.";
    // Lines are counted from 1. The good lines before and after the bad one must not be saved
    // either: it is all or nothing.
    QTest::newRow("a bad line") << "10.8.0.1:3128\nuser:pw@h:1\n10.8.0.3:3128"
                                << "Line 2: Proxy must be host:port or [IPv6]:port, without credentials. Nothing was saved.";
}

void TestFleetCommands::assign_proxies_in_order() {
    QFETCH(QString, lines);
    QFETCH(QString, refusal);
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet_->sdk().add_avd(name);
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    // Set up before the trigger, which does not return until the dialog is closed. The lines are
    // captured by value, as the timer calls this later.
    answer_next<QDialog>([lines](QDialog* dialog) { dialog->findChild<QPlainTextEdit*>("proxy_lines")->setPlainText(lines); });
    BoxAnswerer answerer;
    trigger(*window, "assign_proxies_action");
    if (!refusal.isEmpty()) {
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].text, refusal);
        // The settings began without a proxies key, so its absence shows that a refused list wrote
        // nothing.
        QVERIFY(!fleet_->env().saved_settings().contains("proxies"));
        return;
    }
    // The first line goes to the first row and so on down the table. No wait is needed, as the
    // command is done when trigger() returns.
    QCOMPARE(window->column(Proxy), QStringList({"10.8.0.1:3128", "10.8.0.2:3128", "10.8.0.3:3128"}));
    QVERIFY(fleet_->env().saved_settings().contains("\"Lab_02\": \"10.8.0.2:3128\""));
    // The three rows are still selected, so this clears them all. The saved proxies object stays,
    // but empty.
    trigger(*window, "clear_proxy_action");
    QCOMPARE(window->column(Proxy), QStringList({"—", "—", "—"}));
    QVERIFY(fleet_->env().saved_settings().contains("\"proxies\": {}"));
}

void TestFleetCommands::create_continues_the_numbering_when_asked() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet_->sdk().add_avd(name);
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    window->button("create_button")->click();
    // This dialog does not hold up the click that opens it, so the test fills it in directly,
    // without answer_next().
    auto* dialog = window->find<QDialog>("create_dialog");
    dialog->findChild<QLineEdit*>("prefix_field")->setText("Lab");
    dialog->findChild<QSpinBox*>("count_field")->setValue(3);
    BoxAnswerer answerer(QMessageBox::Yes);
    dialog->findChild<QPushButton*>("create_devices_button")->click();
    QCOMPARE(answerer.seen().size(), 1);
    // Three devices with the prefix Lab would be 01 to 03, which are all taken; the offer keeps
    // the count and begins after the highest, 3 + 1 = 4 to 6.
    QCOMPARE(answerer.seen()[0].text, QString("Lab_01 to Lab_03 exist. Create Lab_04 to Lab_06 instead?"));
    // Three old and three new devices make 6 rows; the last, at index 5, is Lab_06.
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 6, 15000);
    QCOMPARE(window->cell(5, Name), QString("Lab_06"));
}

void TestFleetCommands::edit_writes_hardware_and_start_options() {
    fleet_->sdk().add_avd("Lab_01");
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    answer_next<QDialog>([](QDialog* dialog) {
        // The dialog has to open with the device's present value. A failed check leaves only this
        // lambda; the dialog is still accepted, so the test does not hang.
        QCOMPARE(dialog->findChild<QSpinBox*>("ram_field")->value(), 2048);
        dialog->findChild<QSpinBox*>("cores_field")->setValue(1);
        dialog->findChild<QSpinBox*>("ram_field")->setValue(4096);
        dialog->findChild<QCheckBox*>("headless_box")->setChecked(true);
        auto* gpu = dialog->findChild<QComboBox*>("gpu_field");
        // Found by the value stored with the entry, not by its label, so the label may change
        // freely.
        gpu->setCurrentIndex(gpu->findData("swiftshader_indirect"));
        dialog->findChild<QCheckBox*>("boot_animation_box")->setChecked(false);
    });
    trigger(*window, "edit_action");
    QCOMPARE(window->status(), QString("Saved."));
    QFile config(fleet_->sdk().avd_home() + "/Lab_01.avd/config.ini");
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    // The memory line is looked for anywhere in the file, the core count as its very last line,
    // with its line break.
    QVERIFY(text.contains("hw.ramSize=4096\n") && text.endsWith("hw.cpu.ncore=1\n"));
    // A new Settings object is asked, not the window's: headless on, the chosen GPU mode, boot
    // animation off, and nothing in the last field.
    QVERIFY(veltrane::Settings().start_options("Lab_01") == (veltrane::StartOptions{true, "swiftshader_indirect", false, {}}));
    // The next start takes them.
    window->button("start_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Launched Lab_01"), 10000);
    // value(0) gives an empty list when no start was recorded, so the check below fails instead of
    // reading past the end.
    const QStringList start = fleet_->sdk().emulator_starts().value(0);
    QVERIFY(start.contains("-no-window") && start.contains("swiftshader_indirect") && start.contains("-no-boot-anim"));
    QVERIFY(window->wait_until_idle());
}

void TestFleetCommands::duplicate_makes_a_startable_copy() {
    fleet_->sdk().add_avd("Lab_01");
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    answer_next<QInputDialog>([](QInputDialog* dialog) { dialog->setTextValue("Lab_copy"); });
    trigger(*window, "duplicate_action");
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 2, 10000);
    // The selection moves to the copy, and the cold boot below relies on it: it acts on the
    // selected device.
    QCOMPARE(window->selected(), QString("Lab_copy"));
    QVERIFY(window->has_said("Created Lab_copy."));
    trigger(*window, "cold_boot_action");
    QTRY_VERIFY_WITH_TIMEOUT(fleet_->sdk().running().contains("Lab_copy"), 10000);
    QVERIFY(fleet_->sdk().emulator_starts().value(0).contains("-no-snapshot-load"));
    QVERIFY(window->wait_until_idle());
}

void TestFleetCommands::apks_dropped_on_the_table_install() {
    fleet_->sdk().add_avd("Lab_01");
    // The simulated device answers installs with this failure, so one of the two has to fail.
    fleet_->sdk().add_avd("Lab_02", sim::PLAY_IMAGE, {{"sim.install_failure", "INSTALL_FAILED_INSUFFICIENT_STORAGE"}});
    // The returned number is the port, 0 if the start failed; it forms the serial emulator-<port>
    // checked at the end.
    const int first = fleet_->sdk().start_emulator("Lab_01");
    QVERIFY(first && fleet_->sdk().start_emulator("Lab_02"));
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    select_all(*window);
    const QString apk = test_support::write_file(fleet_->env().path("app.apk"), "PK");
    QMimeData mime;
    // A file that is not an APK comes along: it must neither get the drag refused nor be
    // installed.
    mime.setUrls({QUrl::fromLocalFile(apk), QUrl::fromLocalFile(fleet_->env().path("notes.txt"))});
    // A scroll area receives its drag and drop events through the viewport. Both events only point
    // to mime, which has to outlive them.
    QWidget* viewport = window->table()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    BoxAnswerer answerer;
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(answerer.wait_for_boxes(1, 15000));
    QCOMPARE(answerer.seen()[0].text, "Installed on 1 of 2.\n\nLab_02: adb: failed to install " + apk +
                                          ": Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]");
    // A single entry: neither the failed install on Lab_02 nor notes.txt is recorded.
    QCOMPARE(fleet_->sdk().installs(), (QList<QStringList>{{QStringLiteral("emulator-%1").arg(first), "Lab_01", apk}}));
    QVERIFY(window->wait_until_idle());
}

void TestFleetCommands::wipe_data_asks_first() {
    fleet_->sdk().add_avd("Lab_01");
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    {
        BoxAnswerer no(QMessageBox::No);
        trigger(*window, "wipe_action");
        QCOMPARE(no.seen().size(), 1);
        QCOMPARE(no.seen()[0].text, QString("Wipe the apps and data of Lab_01 and start it afresh?"));
    }
    // After No nothing may have been started, so the first recorded start further down is the
    // wiping one.
    QVERIFY(fleet_->sdk().emulator_starts().isEmpty());
    BoxAnswerer yes(QMessageBox::Yes);
    trigger(*window, "wipe_action");
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Started 1 of 1."), 10000);
    QVERIFY(fleet_->sdk().emulator_starts().value(0).contains("-wipe-data"));
    QVERIFY(window->wait_until_idle());
}

void TestFleetCommands::missing_image_is_installed() {
    fleet_->sdk().add_avd("Old_01", sim::OLDER_PLAY_IMAGE);
    // sdkmanager runs on the Java runtime the setup installs.
    test_support::write_file(fleet_->env().path("localappdata/Veltrane/Jdk21/bin/java"));
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    QCOMPARE(window->cell(0, State), QString("Missing image"));
    window->select("Old_01");
    BoxAnswerer answerer;
    trigger(*window, "install_image_action");
    // Either outcome ends the wait, so a failed install shows its box's text at once instead of
    // running out the 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Installed system-images;android-34;google_apis_playstore;x86_64.") ||
                                 !answerer.seen().isEmpty(),
                             30000);
    QVERIFY2(answerer.seen().isEmpty(), qPrintable(answerer.seen().value(0).text));
    QVERIFY(window->wait_until_idle());
    // The row changes without Refresh being pressed: the install itself has to bring the table up
    // to date.
    QCOMPARE(window->cell(0, State), QString("Stopped"));
}

// With the window's own look: a question box shows its icon, and the Log
// button looks pressed while the panel shows.
void TestFleetCommands::the_look_fits_the_dark_window() {
    apply_window_look(*qApp);
    // The look belongs to the whole application and would reach later tests. The guard undoes it
    // even when a check returns early, and as it is declared before the window, it runs after the
    // window is destroyed.
    const auto restore = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        qApp->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    });
    fleet_->sdk().add_avd("Lab_01");
    fleet_->save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    {
        BoxAnswerer no(QMessageBox::No);
        trigger(*window, "delete_action");
        QCOMPARE(no.seen().size(), 1);
        QCOMPARE(no.seen()[0].icon, QMessageBox::Question);
    }
    QPushButton* log = window->button("log_button");
    const QImage off = log->grab().toImage();
    log->click();
    QVERIFY(log->isChecked());
    // The checked state alone would not show that the style draws it, so the pixels before and
    // after are compared.
    QVERIFY(log->grab().toImage() != off);
}

QTEST_MAIN(TestFleetCommands)
#include "test_fleet_commands.moc"
