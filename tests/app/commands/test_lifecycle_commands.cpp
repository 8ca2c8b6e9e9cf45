// A device's life from the window's menus, on the real window against
// simulated emulators: its hardware and start options edited, a copy made,
// its data wiped, its missing image installed, and the dark look of the
// boxes and buttons on the way.
#include "base/window_style.h"
#include "devices/device_table_model.h"
#include "fleet_test.h"
#include "settings.h"
#include "window_driver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyleFactory>

using test_support::BoxAnswerer;

namespace {

// The table's columns, as the window numbers them.
using enum DeviceTableModel::Column;

}  // namespace

// Exercises the device commands end to end: simulated AVDs are added, settings naming the
// simulated SDK are saved, and only then is the window opened, because it loads that SDK from
// them. Commands go through the window by object name, and results are read both from what the
// window says and from what the simulated SDK recorded, such as the arguments of each emulator
// start. Answers to dialogs and boxes are set up before the command that opens them. The jobs run
// beside the event loop, so their outcomes are waited for with a time limit.
class TestLifecycleCommands : public test_support::FleetTest {
    Q_OBJECT
public:
    TestLifecycleCommands() : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(500)}}) {}

private slots:
    void edit_writes_hardware_and_start_options();
    void duplicate_makes_a_startable_copy();
    void wipe_data_asks_first();
    void missing_image_is_installed_data();
    void missing_image_is_installed();
    void the_look_fits_the_dark_window();
};

// The dialog's values go to two places. Memory and cores land in the AVD's config.ini, while
// headless, GPU and boot animation are kept in the settings under the device's name and reach the
// emulator as arguments at the next start.
void TestLifecycleCommands::edit_writes_hardware_and_start_options() {
    fleet().sdk().add_avd("Lab_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    // Set up before the trigger: the status is compared right after it without a wait, so the
    // dialog must be filled in and closed while the trigger runs.
    answer_next<QDialog>([](QDialog* dialog) {
        QCOMPARE(dialog->findChild<QSpinBox*>("ram_field")->value(), 2048);
        dialog->findChild<QSpinBox*>("cores_field")->setValue(1);
        dialog->findChild<QSpinBox*>("ram_field")->setValue(4096);
        dialog->findChild<QCheckBox*>("headless_box")->setChecked(true);
        auto* gpu = dialog->findChild<QComboBox*>("gpu_field");
        // Chosen by the stored value, not by the label or position. A value that is absent gives
        // index -1, which clears the choice and fails the comparison of the start options below.
        gpu->setCurrentIndex(gpu->findData("swiftshader_indirect"));
        dialog->findChild<QCheckBox*>("boot_animation_box")->setChecked(false);
    });
    window->trigger("edit_action");
    QCOMPARE(window->status(), QString("Saved."));
    QFile config(fleet().sdk().avd_home() + "/Lab_01.avd/config.ini");
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    // The line breaks in the patterns matter: without them 4096 would also match 40960. The core
    // count must be the last line, the memory may stand anywhere.
    QVERIFY(text.contains("hw.ramSize=4096\n") && text.endsWith("hw.cpu.ncore=1\n"));
    // Read through a new Settings object, so options that the window merely held in memory would
    // not pass.
    QVERIFY(veltrane::Settings().start_options("Lab_01") ==
            (veltrane::StartOptions{true, "swiftshader_indirect", false, {}, {}}));
    // The next start takes them.
    window->button("start_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Launched Lab_01"), 10000);
    // An empty list comes back if no start was recorded, so the checks below fail instead of
    // reading past the end.
    const QStringList start = fleet().sdk().emulator_starts().value(0);
    QVERIFY(start.contains("-no-window") && start.contains("swiftshader_indirect") && start.contains("-no-boot-anim"));
    QVERIFY(window->wait_until_idle());
}

// The copy must be more than a row in the table: it is selected by its new name and then cold
// booted, so its files have to be complete enough for a start.
void TestLifecycleCommands::duplicate_makes_a_startable_copy() {
    fleet().sdk().add_avd("Lab_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    answer_next<QDialog>([](QDialog* dialog) { dialog->findChild<QLineEdit*>("copy_name_field")->setText("Lab_copy"); });
    window->trigger("duplicate_action");
    // Both conditions belong to one wait, since the row may appear while the command is still
    // finishing.
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 2, 10000);
    QCOMPARE(window->selected(), QString("Lab_copy"));
    QVERIFY(window->has_said("Created Lab_copy."));
    window->trigger("cold_boot_action");
    QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().contains("Lab_copy"), 10000);
    QVERIFY(fleet().sdk().emulator_starts().value(0).contains("-no-snapshot-load"));
    QVERIFY(window->wait_until_idle());
}

// Answers No first and Yes second on the same device, so the recorded starts show which answer
// caused the wipe.
void TestLifecycleCommands::wipe_data_asks_first() {
    fleet().sdk().add_avd("Lab_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    {
        // The inner scope ends this answerer before the one that says Yes is created, so two of
        // them never wait for the same box.
        BoxAnswerer no(QMessageBox::No);
        window->trigger("wipe_action");
        QCOMPARE(no.seen().size(), 1);
        QCOMPARE(no.seen()[0].text, QString("Wipe the apps and data of Lab_01 and start it afresh?"));
    }
    // Besides proving that No starts nothing, this makes entry 0 below the start that Yes asked
    // for.
    QVERIFY(fleet().sdk().emulator_starts().isEmpty());
    BoxAnswerer yes(QMessageBox::Yes);
    window->trigger("wipe_action");
    QTRY_VERIFY_WITH_TIMEOUT(window->has_said("Started 1 of 1."), 10000);
    QVERIFY(fleet().sdk().emulator_starts().value(0).contains("-wipe-data"));
    QVERIFY(window->wait_until_idle());
}

void TestLifecycleCommands::missing_image_is_installed_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("question");  // the box whose "Install image" button installs it; empty: none
    QTest::newRow("Install image") << "install_image_action"
                                   << "";
    QTest::newRow("Start's question") << "start_action"
                                      << "Create a working device?";
}

// Runs once for the menu's own command and once through the question that Start asks. Both must
// end with the image installed, the same single row, and the device stopped rather than started.
void TestLifecycleCommands::missing_image_is_installed() {
    QFETCH(QString, action);
    QFETCH(QString, question);
    fleet().sdk().add_avd("Old_01", sim::OLDER_PLAY_IMAGE);
    // sdkmanager runs on the Java runtime the setup installs.
    test_support::write_file(fleet().env().path("localappdata/Veltrane/Jdk21/bin/java" + test_support::kProgram));
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QCOMPARE(window->cell(0, State), QString("Missing image"));
    window->select("Old_01");
    // Names the button to press in the box, so that the question is answered with the install and
    // not with the No given first.
    BoxAnswerer answerer(QMessageBox::No, false, "install_image_button");
    window->trigger(qPrintable(action));
    const qsizetype asked = question.isEmpty() ? 0 : 1;
    // A box too many also ends the wait, so an unexpected question fails at the count below at
    // once and not after 30 seconds. With no question expected the first box ends it, otherwise
    // the second.
    QTRY_VERIFY_WITH_TIMEOUT(
        window->has_said("Installed system-images;android-34;google_apis_playstore;x86_64.") || answerer.seen().size() > asked,
        30000);
    QCOMPARE(answerer.seen().size(), asked);
    if (asked) QCOMPARE(answerer.seen()[0].title, question);
    QCOMPARE(window->rows(), 1);  // no new device instead
    QVERIFY(window->wait_until_idle());
    QCOMPARE(window->cell(0, State), QString("Stopped"));
}

// With the window's own look: a question box shows its icon, and the Log
// button looks pressed while the panel shows.
void TestLifecycleCommands::the_look_fits_the_dark_window() {
    apply_window_look(*qApp);
    // Style and style sheet belong to the whole application and would outlive this window. The
    // guard restores them even when a failed check returns early.
    const auto restore = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        qApp->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    });
    fleet().sdk().add_avd("Lab_01");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    {
        BoxAnswerer no(QMessageBox::No);
        window->trigger("delete_action");
        QCOMPARE(no.seen().size(), 1);
        QCOMPARE(no.seen()[0].icon, QMessageBox::Question);
    }
    QAbstractButton* log = window->button("log_button");
    // Taken before the click, since the comparison needs the unpressed picture of the very same
    // button.
    const QImage off = log->grab().toImage();
    log->click();
    QVERIFY(log->isChecked());
    QVERIFY(log->grab().toImage() != off);
}

QTEST_MAIN(TestLifecycleCommands)
#include "test_lifecycle_commands.moc"
