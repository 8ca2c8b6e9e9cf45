// The commands' dialogs on the real window: what they take, what they tell
// while the user types, and what they leave alone when cancelled.
#include "devices/device_table_model.h"
#include "fleet_test.h"
#include "paths.h"
#include "sim_layout.h"
#include "window_driver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using test_support::BoxAnswerer;

// Drives the main window's Duplicate, Create devices and About dialogs and its Ctrl shortcuts
// against a simulated SDK. A test adds the AVDs it needs, saves settings that name the SDK, and
// only then loads the window, which reads both. The Create dialog is opened by its button and then
// held by the test, while Duplicate and About are read inside an on_next callback that copies what
// it sees into locals for comparison afterwards. A BoxAnswerer records message boxes, so an empty
// list shows that a command raised none.
class TestDialogs : public test_support::FleetTest {
    Q_OBJECT
public:
    TestDialogs() : FleetTest({.boot_delay_ms = 0}) {}

private slots:
    // Qt Test runs a slot ending in _data to supply the rows of the slot it is named after, so the
    // two must be renamed together.
    void duplicate_tells_what_is_wrong_with_the_name_data();
    void duplicate_tells_what_is_wrong_with_the_name();
    void create_devices_shows_images_and_profiles_by_name();
    void create_devices_previews_the_names_data();
    void create_devices_previews_the_names();
    void create_devices_cancel_creates_nothing();
    void about_shows_the_version_and_folders();
    // Last: Qt keeps Ctrl pressed after a click with it.
    void start_and_stop_shortcuts_act_on_the_selection();

private:
    // Opens "Create devices…" on a loaded window.
    static QDialog* open_create_dialog(WindowDriver& window) {
        // The dialog is looked up as soon as click() returns, so the button must open it without
        // blocking; a nested exec() would hold this line until the dialog closed.
        window.button("create_button")->click();
        return window.find<QDialog>("create_dialog");
    }
    // Reads one role of each entry in box order, so comparing the result checks the order as well
    // as the texts.
    static QStringList items(QComboBox* box, int role = Qt::DisplayRole) {
        QStringList texts;
        for (int index = 0; index < box->count(); ++index) texts << box->itemData(index, role).toString();
        return texts;
    }
};

// An empty problem marks a name that is accepted. The test derives the rest from it: whether OK is
// enabled, whether the dialog closes and how many rows the table ends with.
void TestDialogs::duplicate_tells_what_is_wrong_with_the_name_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    const QString rule = "AVD names must start with a letter and use only letters, digits, _, . or - (40 characters max).";
    QTest::newRow("a good name, trimmed") << " Lab_copy "
                                          << "";
    QTest::newRow("bad characters") << "bad name!" << rule;
    QTest::newRow("empty") << "" << rule;
    // One letter over the limit and otherwise valid, so only the length can be refused.
    QTest::newRow("41 characters") << QString(41, 'L') << rule;
    // This name keeps the naming rule, so it gets the other message; the test adds Lab_02 before
    // the window loads.
    QTest::newRow("an existing AVD") << "Lab_02"
                                     << "AVD already exists: Lab_02";
}

// A name OK cannot take keeps the dialog open with it, the reason under it.
void TestDialogs::duplicate_tells_what_is_wrong_with_the_name() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    QString offered, told;
    bool ok_enabled = false, stayed_open = false;
    // Set up before the trigger, because the locals it fills are compared as soon as trigger()
    // returns.
    on_next<QDialog>([&](QDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>("copy_name_field");
        offered = field->text();
        field->setText(name);
        told = dialog->findChild<QLabel*>("copy_name_problem")->text();
        ok_enabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        // Calls accept() directly instead of clicking OK. A disabled button would swallow the
        // click, and this way the dialog itself has to refuse a bad name.
        dialog->accept();
        stayed_open = dialog->isVisible();
        if (stayed_open) {
            QCOMPARE(field->text(), name);
            // A refused dialog is still open here and has to be closed before the test can go on.
            dialog->reject();
        }
    });
    BoxAnswerer answerer;
    window->trigger("duplicate_action");
    QCOMPARE(offered, QString("Lab_01_copy"));
    QCOMPARE(told, problem);
    QCOMPARE(ok_enabled, problem.isEmpty());
    QCOMPARE(stayed_open, !problem.isEmpty());
    // The reason belongs in the dialog's label, so no message box may appear as well.
    QVERIFY(answerer.seen().isEmpty());
    // The copy is made in the background. Two AVDs exist at the start, so an accepted name ends
    // with 3 rows and a refused one stays at 2.
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == (problem.isEmpty() ? 3 : 2), 10000);
    // The selection moves to the copy under its trimmed name: " Lab_copy " becomes Lab_copy.
    if (problem.isEmpty()) QTRY_COMPARE(window->selected(), QString("Lab_copy"));
}

// The simulated avdmanager's profiles, phones first; the ids are the tooltips
// and what a device is created with.
void TestDialogs::create_devices_shows_images_and_profiles_by_name() {
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QDialog* dialog = open_create_dialog(*window);
    auto* images = dialog->findChild<QComboBox*>("image_field");
    QCOMPARE(items(images), QStringList{"Android 15 · Google Play · x86_64"});
    QCOMPARE(items(images, Qt::ToolTipRole), QStringList{sim::PLAY_IMAGE});
    auto* profiles = dialog->findChild<QComboBox*>("profile_field");
    const QStringList phones{"Galaxy Nexus", "Nexus 5X", "Pixel 2", "Pixel 6", "Pixel 7"};
    QCOMPARE(items(profiles), phones);
    QCOMPARE(items(profiles, Qt::ToolTipRole), QStringList({"Galaxy Nexus", "Nexus 5X", "pixel_2", "pixel_6", "pixel_7"}));
    // The preselected profile is third in the list, so it can't come from a combo box simply
    // starting at its first entry.
    QCOMPARE(profiles->currentText(), QString("Pixel 2"));
    auto* all = dialog->findChild<QCheckBox*>("all_profiles_box");
    all->click();
    // Ticking the box appends the other profiles after the phones, in name order among themselves,
    // instead of merging the two groups.
    QCOMPARE(items(profiles), phones + QStringList({"Automotive (1024p landscape)", "Automotive (1080p landscape)",
                                                    "Pixel Tablet", "Wear OS Small Round"}));
    QCOMPARE(profiles->currentText(), QString("Pixel 2"));  // the choice stays
    // Picks a profile that the phone list lacks, so that unticking has to cope with a choice that
    // disappears.
    profiles->setCurrentText("Pixel Tablet");
    all->click();
    QCOMPARE(items(profiles), phones);
    // The shown name and the id differ here, so finding pixel_7 in the config below proves that
    // the id was used.
    profiles->setCurrentText("Pixel 7");
    dialog->findChild<QLineEdit*>("prefix_field")->setText("Lab");
    dialog->findChild<QSpinBox*>("count_field")->setValue(1);
    dialog->findChild<QPushButton*>("create_devices_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == 1, 10000);
    QFile config(fleet().sdk().avd_home() + "/Lab_01.avd/config.ini");
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    // The newline ends the match, so a longer id that merely starts with pixel_7 would not pass.
    QVERIFY(text.contains("hw.device.name=pixel_7\n"));
    QVERIFY(text.contains("image.sysdir.1=system-images\\android-35\\google_apis_playstore\\x86_64\\"));
}

void TestDialogs::create_devices_previews_the_names_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("preview");
    const QString rule = "AVD names must start with a letter and use only letters, digits, _, . or - (40 characters max).";
    QTest::newRow("one") << "Lab" << 1 << "Creates Lab_01";
    QTest::newRow("two") << "Lab" << 2 << "Creates Lab_01, Lab_02";
    // From three devices on, only the first and last names are shown; two are still listed in
    // full.
    QTest::newRow("a range, the prefix trimmed") << " Lab " << 3 << "Creates Lab_01 … Lab_03";
    QTest::newRow("sixteen") << "Room.B" << 16 << "Creates Room.B_01 … Room.B_16";
    QTest::newRow("a bad prefix") << "1Lab" << 2 << rule;
    // The number adds three characters: 38 + "_01" makes 41, one over the limit, though the prefix
    // alone would fit.
    QTest::newRow("38 characters, 41 with the number") << QString(38, 'L') << 2 << rule;
    // Without a prefix the name would be "_01", which does not start with a letter.
    QTest::newRow("no prefix") << "" << 2 << rule;
}

// As the user types, with the rule the Create button applies.
void TestDialogs::create_devices_previews_the_names() {
    QFETCH(QString, prefix);
    QFETCH(int, count);
    QFETCH(QString, preview);
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QDialog* dialog = open_create_dialog(*window);
    auto* names = dialog->findChild<QLabel*>("names_preview");
    QCOMPARE(names->text(), QString("Creates Classroom_01, Classroom_02"));
    // Rows with a count of 2 match the opening preview, so there the prefix edit alone has to
    // refresh the label.
    dialog->findChild<QSpinBox*>("count_field")->setValue(count);
    dialog->findChild<QLineEdit*>("prefix_field")->setText(prefix);
    QCOMPARE(names->text(), preview);
}

void TestDialogs::create_devices_cancel_creates_nothing() {
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    const QString status = window->status();
    QDialog* dialog = open_create_dialog(*window);
    dialog->findChild<QLineEdit*>("prefix_field")->setText("Lab");
    BoxAnswerer answerer;
    dialog->findChild<QPushButton*>("create_cancel_button")->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(!window->busy());
    // Nothing should happen, so there is no condition to wait for; the pause gives work started by
    // mistake time to show up.
    QTest::qWait(200);
    QCOMPARE(window->rows(), 0);
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(window->status(), status);
    // Lab_01 is the first name the typed prefix would have produced. The disk is checked too,
    // since a table that was not refreshed would hide a new AVD.
    QVERIFY(!QFile::exists(fleet().sdk().avd_home() + "/Lab_01.ini"));
}

void TestDialogs::about_shows_the_version_and_folders() {
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    QString version, settings, logs, sdk, guide;
    bool read_only = false;
    on_next<QDialog>([&](QDialog* dialog) {
        version = dialog->findChild<QLabel*>("about_version")->text();
        const auto path = [&](const char* name) { return dialog->findChild<QLineEdit*>(name); };
        settings = path("about_settings_path")->text();
        logs = path("about_logs_path")->text();
        sdk = path("about_sdk_path")->text();
        read_only = path("about_settings_path")->isReadOnly() && path("about_logs_path")->isReadOnly() &&
                    path("about_sdk_path")->isReadOnly();
        // The target is read from the tooltip, so the button need not be clicked.
        guide = dialog->findChild<QPushButton*>("guide_button")->toolTip();
        dialog->reject();
    });
    window->trigger("about_action");
    QCOMPARE(version, QString("Veltrane " VELTRANE_VERSION));
    QCOMPARE(settings, QDir::toNativeSeparators(veltrane::paths::settings_file()));
    QCOMPARE(logs, QDir::toNativeSeparators(veltrane::paths::logs()));
    QCOMPARE(sdk, QDir::toNativeSeparators(fleet().sdk().root()));
    QVERIFY(read_only);
    // No README beside the test: the project's page.
    QCOMPARE(guide, QString(VELTRANE_HOMEPAGE "#using-veltrane"));
}

void TestDialogs::start_and_stop_shortcuts_act_on_the_selection() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    // Selects the second AVD, so a shortcut that acted on the first row would be caught.
    window->select("Lab_02");
    BoxAnswerer answerer;
    QTest::keyClick(&window->window, Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().contains("Lab_02"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->cell(window->row_of("Lab_02"), DeviceTableModel::State), QString("Running"), 10000);
    QVERIFY(!fleet().sdk().running().contains("Lab_01"));
    // Lets the work begun by the start finish before the stop shortcut is sent.
    QVERIFY(window->wait_until_idle());
    QTest::keyClick(&window->window, Qt::Key_Period, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().isEmpty(), 15000);
    QVERIFY(window->wait_until_idle());
    // value(0) yields a default entry when the list is empty, where indexing it would be out of
    // range.
    QVERIFY2(answerer.seen().isEmpty(), qPrintable(answerer.seen().value(0).text));
}

// The widgets need the QApplication that QTEST_MAIN creates. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
