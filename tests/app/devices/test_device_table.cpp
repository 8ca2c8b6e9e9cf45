// The device table, selection, identity line, refresh and SDK loading,
// on the real window against simulated emulators.
#include "devices/device_sort_model.h"
#include "devices/device_table_model.h"
#include "fleet_test.h"
#include "window/device_page.h"
#include "window_driver.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <future>

using test_support::BoxAnswerer;
using test_support::SimulatedSdk;

namespace {

// Column numbers of the table.
// The table's columns, as the window numbers them.
using enum DeviceTableModel::Column;

// Nothing painted on it but its background.
bool blank(QWidget* widget) {
    // Every pixel is compared with the top left one, so an even background of whatever colour
    // counts as blank. A widget without any size has no pixel that differs and counts as blank
    // too, so a caller must see to it that the widget is laid out first.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return false;
    return true;
}

QString wlan_ip(int port) { return QStringLiteral("10.0.2.%1").arg(16 + (port - 5554) / 2); }

}  // namespace

// Checks what the device page shows and does while simulated emulators start, stop, fail or share
// addresses. A test first adds AVDs with their options, may start some of them outside the window,
// and saves the settings that name the SDK; then a WindowDriver loads the window and reads cells,
// labels and pictures back. Starting an emulator before the load tests the first look, starting it
// afterwards tests how news reaches an open window. Refreshes run as jobs, so a test waits for
// idleness or for the expected text before it compares. Tests of layout show the window, since
// sizes and visibility mean little before that.
class TestDeviceTable : public test_support::FleetTest {
    Q_OBJECT
public:
    // Without a boot delay an emulator that was started before the load can read Running in the
    // first look. A test that needs one still booting sets a long delay for that AVD.
    TestDeviceTable() : FleetTest({.boot_delay_ms = 0}) {}

private slots:
    void fleet_fills_the_table();
    void a_console_that_fails_reads_not_answering();
    void duplicate_warning_data();
    void duplicate_warning();
    void a_new_warning_shows_beside_an_older_error();
    void selection_after_refresh();
    void identity_line_and_proxy_field();
    void refresh_leaves_what_the_user_types();
    void periodic_refresh_skips_its_turn();
    void periodic_refresh_uses_the_loaded_sdk();
    void proxies_saved_elsewhere_are_shown();
    void sort_filter_and_copy();
    void the_filter_counts_clears_and_says_when_nothing_matches();
    void empty_cells_sort_last_data();
    void empty_cells_sort_last();
    void equal_values_keep_the_names_order_data();
    void equal_values_keep_the_names_order();
    void context_menu_offers_commands_and_copies();
    void the_header_menu_hides_and_shows_columns();
    void menus_offer_what_fits_the_selection();
    void fleet_fits_the_window_data();
    void fleet_fits_the_window();
    void first_size_fits_the_screen_at_150_percent();
    void nothing_moves_when_a_notice_or_cancel_shows();
    void the_log_panel_keeps_the_height_it_is_given();
    void load_picks_first_pixel_profile_and_refreshes();
    void load_without_command_line_tools_stays_in_setup();
    void browse_to_folder_without_emulator_is_refused();
    void load_while_refreshing_waits_for_it();

private:
    // Calls refresh() and not periodic_refresh(), which may skip its turn. A failed wait is
    // recorded but returns from this helper alone, and the checks after the call still run.
    static void refresh_and_wait(WindowDriver& driver) {
        driver.find<DevicePage>("device_page")->refresh();
        QVERIFY(driver.wait_until_idle());
    }
};

// Four devices cover four states in one load. The rows come sorted by name, not in the order
// added, so Delta_Offline is row 2 and Gamma_Missing row 3.
void TestDeviceTable::fleet_fills_the_table() {
    fleet().sdk().add_avd("Alpha_Run");
    fleet().sdk().add_avd("Beta_Stop");
    fleet().sdk().add_avd("Gamma_Missing", sim::OLDER_PLAY_IMAGE);
    // Ten minutes outlast the test, so adb keeps listing this emulator as offline while its
    // console already answers.
    fleet().sdk().add_avd("Delta_Offline", sim::PLAY_IMAGE, {{"sim.online_delay_ms", "600000"}});
    const int port = fleet().sdk().start_emulator("Alpha_Run");
    const int offline = fleet().sdk().start_emulator("Delta_Offline");
    // The ports are needed below to work out serials and addresses; 0 counts as a failed start.
    QVERIFY(port && offline);
    // The text is spliced into the settings' JSON behind the SDK entry, hence the comma in front.
    // “Gone” names no AVD and must not add a row.
    fleet().save_settings_naming_sdk(", \"proxies\": {\"Beta_Stop\": \"10.1.1.1:3128\", \"Gone\": \"x:1\"}");
    WindowDriver driver;
    QVERIFY(driver.load());
    QCOMPARE(driver.column(Name), QStringList({"Alpha_Run", "Beta_Stop", "Delta_Offline", "Gamma_Missing"}));
    QCOMPARE(driver.column(State), QStringList({"Running", "Stopped", "Booting", "Missing image"}));
    // Offline in adb, its console answering: running, and stoppable by its serial.
    QCOMPARE(driver.column(Serial),
             QStringList({QStringLiteral("emulator-%1").arg(port), "—", QStringLiteral("emulator-%1").arg(offline), "—"}));
    QCOMPARE(driver.column(Ip), QStringList({wlan_ip(port), "—", "—", "—"}));
    // The first row is left out because Alpha_Run is running and has an address; the other three
    // must show the dash.
    QCOMPARE(driver.column(Mac).mid(1), QStringList({"—", "—", "—"}));
    QCOMPARE(driver.column(Proxy), QStringList({"—", "10.1.1.1:3128", "—", "—"}));
    auto* model = driver.table()->model();
    QCOMPARE(model->headerData(Name, Qt::Horizontal).toString(), QString("Name"));
    QCOMPARE(model->headerData(State, Qt::Horizontal).toString(), QString("Status"));
    QCOMPARE(model->headerData(Ip, Qt::Horizontal).toString(), QString("Private IP"));
    QCOMPARE(driver.column(Android), QStringList({"35", "35", "35", "34"}));
    QCOMPARE(driver.column(Play), QStringList({"yes", "yes", "yes", "yes"}));
    QCOMPARE(model->index(0, Name).data(Qt::ToolTipRole).toString(), QString("Alpha_Run"));
    QCOMPARE(driver.table()->rowHeight(2), 33);
    QCOMPARE(driver.table()->textElideMode(), Qt::ElideMiddle);
    // Each state its own colour, besides its text.
    QSet<QString> colours;
    // The colours are gathered in a set by name, so four entries mean that no two of the four
    // states share one.
    for (int row = 0; row < 4; ++row) colours << model->index(row, State).data(Qt::ForegroundRole).value<QBrush>().color().name();
    QCOMPARE(colours.size(), 4);
    QVERIFY(driver.find<QLabel>("refreshed_at")->text().startsWith("Refreshed at "));
    QVERIFY(driver.find<QLabel>("refreshed_at")->text().endsWith(" · 4 AVD(s)"));
    // Just the part before the first separator is compared, as the rest of the line is about
    // usage. The booting emulator is not counted as running.
    QCOMPARE(driver.find<QLabel>("usage_line")->text().section(" · ", 0, 0), QString("1 running"));
}

// Its console closes on the question; its guest names it: the row keeps
// its serial and tells why in the tooltip, not "Stopped".
void TestDeviceTable::a_console_that_fails_reads_not_answering() {
    fleet().sdk().add_avd("Mute_01", sim::PLAY_IMAGE, {{"sim.name_query", "fail"}});
    // The start itself succeeds; what fails is the later question for the AVD's name, so the port
    // and with it the serial are known here.
    const int port = fleet().sdk().start_emulator("Mute_01");
    QVERIFY(port);
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    QVERIFY(driver.load());
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    QCOMPARE(driver.column(State), QStringList({"Not answering"}));
    QCOMPARE(driver.column(Serial), QStringList({serial}));
    // The tooltip carries the console's error word for word, with the serial, so the reason can be
    // read without opening the log.
    QCOMPARE(driver.table()->model()->index(0, State).data(Qt::ToolTipRole).toString(),
             "The console of " + serial + " closed the connection before its answer to “avd name” was complete.");
}

// Each row gives the simulated options of two devices and the warning expected from them. The rows
// without a warning matter as much: equal values that say nothing must not raise one.
void TestDeviceTable::duplicate_warning_data() {
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("shared");  // what the warning says the devices share; empty: no warning
    QTest::newRow("same address, different MACs")
        << QStringList{"wlan0_ip=10.0.2.16"} << QStringList{"wlan0_ip=10.0.2.16"} << "One, Two share the IP 10.0.2.16.";
    QTest::newRow("same MAC") << QStringList{"mac=02:15:b2:00:00:07"} << QStringList{"mac=02:15:b2:00:00:07"}
                              << "One, Two share the MAC 02:15:b2:00:00:07.";
    QTest::newRow("both") << QStringList{"wlan0_ip=10.0.2.16", "mac=02:15:b2:00:00:07"}
                          << QStringList{"wlan0_ip=10.0.2.16", "mac=02:15:b2:00:00:07"}
                          << "One, Two share the IP 10.0.2.16. One, Two share the MAC 02:15:b2:00:00:07.";
    // Both MACs are unreadable and so show the same text, which must not be taken for a shared
    // address.
    QTest::newRow("both Unavailable") << QStringList{"mac=denied"} << QStringList{"mac=denied"} << "";
    // The second guest would report the same address but does not finish booting within the test,
    // so there is nothing to compare yet.
    QTest::newRow("one still booting") << QStringList{"wlan0_ip=10.0.2.16"}
                                       << QStringList{"wlan0_ip=10.0.2.16", "boot_delay_ms=600000"} << "";
    // Without options the two emulators get addresses that follow from their different ports.
    QTest::newRow("distinct") << QStringList{} << QStringList{} << "";
}

void TestDeviceTable::duplicate_warning() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, shared);
    const bool warned = !shared.isEmpty();
    const auto config = [](const QStringList& options) {
        QMap<QString, QString> values;
        // Splits at the first equals sign and keeps all that follows as the value:
        // “mac=02:15:b2:00:00:07” becomes the key “sim.mac” with the whole address.
        for (const QString& option : options) values.insert("sim." + option.section('=', 0, 0), option.section('=', 1));
        return values;
    };
    fleet().sdk().add_avd("One", sim::PLAY_IMAGE, config(first));
    fleet().sdk().add_avd("Two", sim::PLAY_IMAGE, config(second));
    QVERIFY(fleet().sdk().start_emulator("One") && fleet().sdk().start_emulator("Two"));
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    QVERIFY(driver.load());
    // The notice is the fixed advice followed by the shared values, or empty when nothing is
    // shared.
    QCOMPARE(driver.window.findChild<StatusLine*>("status_line")->notice(),
             warned ? "Duplicate IP or MAC observed. Check emulator version and network configuration. " + shared : QString());
    // The shared cells are marked and name the other device.
    const int column = first.value(0).startsWith("mac") ? Mac : Ip;
    // The column follows the first option of the row. “both” begins with wlan0_ip and so looks at
    // the IP cell, and “distinct” has no options and falls back to the IP as well.
    const QModelIndex cell = driver.table()->model()->index(0, column);
    QCOMPARE(cell.data(Qt::BackgroundRole).isValid(), warned);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), warned ? QString("Also on Two") : QString());
    // Selected, the row's highlight keeps a frame of the mark around the shared cell.
    driver.select("One");
    QTableView* table = driver.table();
    const QRect rect = table->visualRect(table->model()->index(0, column));
    // Grabbed from the viewport, because visualRect gives viewport coordinates and the pixel is
    // looked up with them. The two agree while one logical pixel is one pixel of the picture.
    const QImage picture = table->viewport()->grab().toImage();
    // The frame's colour is the mark's background made lighter, so this must change together with
    // the colour the table paints.
    const QColor frame = QColor(0x7a, 0x2e, 0x3a).lighter(220);
    // One pixel inside the left edge at half height lies in the frame and clear of the text.
    // Comparing with the expected flag also proves that an unshared cell has no frame.
    QCOMPARE(picture.pixel(rect.left() + 1, rect.center().y()) == frame.rgb(), warned);
}

// A failed start stays red; a duplicate that appears later is shown beside it.
void TestDeviceTable::a_new_warning_shows_beside_an_older_error() {
    const QMap<QString, QString> shared{{"sim.wlan0_ip", "10.0.2.16"}};
    fleet().sdk().add_avd("One", sim::PLAY_IMAGE, shared);
    fleet().sdk().add_avd("Two", sim::PLAY_IMAGE, shared);
    // The emulator ends as soon as it is started, which makes the start from the window fail.
    fleet().sdk().add_avd("Broken", sim::PLAY_IMAGE, {{"sim.crash_after_ms", "0"}});
    fleet().save_settings_naming_sdk();
    auto driver = loaded_window();
    driver->select("Broken");
    BoxAnswerer answerer;
    driver->button("start_button")->click();
    // The failure arrives in a box some time after the click, so the box is waited for before its
    // text is read.
    QVERIFY(answerer.wait_for_boxes(1, 15000));
    QVERIFY(answerer.seen()[0].text.startsWith("Broken did not start."));
    auto* status = driver->find<StatusLine>("status_line");
    QTRY_VERIFY(status->showing_error());
    // Kept to prove later that the warning did not replace or alter the error.
    const QString error = driver->status();

    // Started behind the window's back and without a refresh being called, so the warning has to
    // come from the window following the devices by itself.
    QVERIFY(fleet().sdk().start_emulator("One") && fleet().sdk().start_emulator("Two"));
    const QString warning =
        "Duplicate IP or MAC observed. Check emulator version and network configuration. One, Two share the IP 10.0.2.16.";
    QTRY_VERIFY_WITH_TIMEOUT(driver->has_said(warning), 15000);
    // The warning goes into the notice, a place apart from the status line, which is why both can
    // be shown at once.
    QCOMPARE(status->notice(), warning);
    QVERIFY(driver->find("notice")->isVisible());
    QCOMPARE(driver->status(), error);
    QVERIFY(status->showing_error());
    QVERIFY(driver->wait_until_idle());
}

// The selection is bound to the device's name, not to its row number. Three cases are tried:
// nothing changes, the selected device disappears, and the rows shift.
void TestDeviceTable::selection_after_refresh() {
    for (const char* name : {"A_01", "B_01", "C_01"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    QVERIFY(driver.load());
    driver.select("B_01");
    refresh_and_wait(driver);
    QCOMPARE(driver.selected(), QString("B_01"));
    // The selected AVD is gone: no row is selected by name.
    driver.select("C_01");
    // Removing the .ini file is enough to take the AVD off the list, though its .avd folder is
    // still there.
    QFile::remove(fleet().sdk().avd_home() + "/C_01.ini");
    refresh_and_wait(driver);
    QCOMPARE(driver.rows(), 2);
    // Had the selection stayed on a row number, it could have moved to a neighbour, and the next
    // command would act on a device the user did not choose.
    QCOMPARE(driver.selected(), QString());
    // A new AVD above the selection leaves the selection on its name.
    driver.select("B_01");
    // A digit sorts before the letters, so the new row goes on top and B_01 moves from row 1 to
    // row 2.
    fleet().sdk().add_avd("0_First");
    refresh_and_wait(driver);
    QCOMPARE(driver.rows(), 3);
    QCOMPARE(driver.selected(), QString("B_01"));
}

// Follows the selection through three stages: none, a running device with its addresses, and a
// stopped one that has just a name and a state.
void TestDeviceTable::identity_line_and_proxy_field() {
    fleet().sdk().add_avd("Run_01");
    fleet().sdk().add_avd("Stop_01");
    const int port = fleet().sdk().start_emulator("Run_01");
    QVERIFY(port);
    // An IPv6 address in brackets holds colons of its own, so it shows that the proxy is displayed
    // unaltered.
    fleet().save_settings_naming_sdk(", \"proxies\": {\"Run_01\": \"[::1]:8080\"}");
    WindowDriver driver;
    QVERIFY(driver.load());
    auto* identity = driver.find<QLabel>("identity");
    QCOMPARE(identity->text(), QString("Select a running emulator to inspect its network identity."));
    driver.select("Run_01");
    // The last byte of the MAC is the port's step in two hexadecimal digits: port 5554 gives 00,
    // 5556 gives 01 and 5576, eleven steps on, gives 0b.
    QCOMPARE(identity->text(),
             QStringLiteral("Run_01 · ADB emulator-%1 · private IP %2 · Wi-Fi MAC 02:15:b2:00:00:%3. A proxy changes TCP "
                            "egress; it does not assign a public IP or a MAC to Android.")
                 .arg(port)
                 .arg(wlan_ip(port))
                 .arg((port - 5554) / 2, 2, 16, QLatin1Char('0')));
    QCOMPARE(driver.field("proxy_field")->text(), QString("[::1]:8080"));
    driver.select("Stop_01");
    QCOMPARE(identity->text(), QString("Stop_01 · Stopped"));
    // The field must be emptied for a device without a proxy, or Run_01's would seem to belong to
    // Stop_01.
    QCOMPARE(driver.field("proxy_field")->text(), QString());
}

// What the user types into the proxy field survives the periodic refresh.
void TestDeviceTable::refresh_leaves_what_the_user_types() {
    fleet().sdk().add_avd("Run_01");
    fleet().sdk().add_avd("Stop_01");
    fleet().save_settings_naming_sdk(", \"proxies\": {\"Run_01\": \"[::1]:8080\"}");
    WindowDriver driver;
    // The window has to be shown for the proxy field to take the focus and the typed keys.
    driver.window.show();
    QVERIFY(driver.load());
    driver.select("Run_01");
    QLineEdit* proxy = driver.field("proxy_field");
    proxy->setFocus();
    // Selects the stored proxy so that the typing replaces it and is not added to it.
    proxy->selectAll();
    QTest::keyClicks(proxy, "typed.lan:1");
    // Run while the text is typed but not yet applied; both the text and the selected row must
    // come through.
    driver.find<DevicePage>("device_page")->periodic_refresh();
    QVERIFY(driver.wait_until_idle());
    QCOMPARE(proxy->text(), QString("typed.lan:1"));
    QCOMPARE(driver.selected(), QString("Run_01"));
    // Choosing another device shows that device's proxy.
    driver.select("Stop_01");
    QCOMPARE(proxy->text(), QString());
}

// A periodic refresh gives way in two cases, before an SDK is loaded and while a modal box is
// open. Afterwards it must run again, or the table would stay out of date.
void TestDeviceTable::periodic_refresh_skips_its_turn() {
    fleet().sdk().add_avd("A_01");
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    auto* page = driver.find<DevicePage>("device_page");
    page->periodic_refresh();  // no SDK loaded yet
    // No wait is needed here: a refresh that does start makes the window busy at once, as the last
    // part of this test shows.
    QVERIFY(!driver.busy());
    QVERIFY(driver.load());
    {
        // While a box waits for an answer, no refresh (and no second box) starts.
        QMessageBox box(QMessageBox::Critical, "Veltrane", "An earlier error.", QMessageBox::Ok, &driver.window);
        // Shown with show() and not exec(), which would block here until somebody answered. The
        // box is still modal, and that is what the refresh looks for.
        box.setModal(true);
        box.show();
        // The refresh is tried only once the box is known to be the active modal widget.
        QTRY_VERIFY(QApplication::activeModalWidget() == &box);
        page->periodic_refresh();
        QVERIFY(!driver.busy());
    }
    // The box was destroyed at the end of the scope, so nothing holds this turn back.
    page->periodic_refresh();
    QVERIFY(driver.busy());
    QVERIFY(driver.wait_until_idle());
    QCOMPARE(driver.rows(), 1);
}

// A half-typed SDK folder is never refreshed: the one last loaded is.
void TestDeviceTable::periodic_refresh_uses_the_loaded_sdk() {
    fleet().sdk().add_avd("A_01");
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    QVERIFY(driver.load());
    // Typed into the field without pressing Load, so the SDK in use stays the earlier one.
    driver.field("sdk_field")->setText(fleet().env().path("half/typ"));
    BoxAnswerer answerer;
    // Added to the loaded SDK: a second row proves that this folder was looked at and not the one
    // in the field.
    fleet().sdk().add_avd("B_01");
    driver.find<DevicePage>("device_page")->periodic_refresh();
    QVERIFY(driver.wait_until_idle());
    QCOMPARE(driver.rows(), 2);
    // The answerer is there to record any box, and an empty list means the unfinished path caused
    // no error message.
    QVERIFY(answerer.seen().isEmpty());
}

// veltrane-cli saves a proxy while the window is open.
void TestDeviceTable::proxies_saved_elsewhere_are_shown() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_03");
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    QVERIFY(driver.load());
    driver.select("Lab_03");
    // A separate Settings object writes the same file the window uses, the way another process
    // would.
    veltrane::Settings cli;
    cli.set_proxy("Lab_03", "9.9.9.9:99");
    cli.save();
    // No refresh is asked for, so the change must be picked up from the saved settings. It reaches
    // the cell as well as the field of the selected device.
    QTRY_COMPARE_WITH_TIMEOUT(driver.cell(1, Proxy), QString("9.9.9.9:99"), 1000);
    QCOMPARE(driver.field("proxy_field")->text(), QString("9.9.9.9:99"));
    // The window's next save keeps it.
    QLineEdit* count = driver.field("open_count_field");
    count->setText("7");
    // Setting the text in code does not send this signal, and without it the window would not save
    // the new count.
    emit count->editingFinished();
    // The window's save must write its own change and keep the proxy saved from elsewhere, rather
    // than put back the state it had loaded earlier.
    QVERIFY(fleet().env().saved_settings().contains("\"open_count\": 7"));
    QVERIFY(fleet().env().saved_settings().contains("\"Lab_03\": \"9.9.9.9:99\""));
    // And a second save from elsewhere is seen as well, with the restart setting.
    QVERIFY(!driver.find<QAction>("restart_setting_action")->isChecked());
    // A second round shows that the window goes on watching after the first change and after a
    // save of its own.
    cli.set_proxy("Lab_01", "8.8.8.8:88");
    cli.set_restart_crashed(true);
    cli.save();
    QTRY_COMPARE_WITH_TIMEOUT(driver.cell(0, Proxy), QString("8.8.8.8:88"), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(driver.find<QAction>("restart_setting_action")->isChecked(), 1000);
    QVERIFY(fleet().env().saved_settings().contains("\"restart_crashed\": true"));
}

// One fleet serves sorting, filtering, copying and F5 in turn. The filter is cleared before the
// copy, so that Lab_10 can be selected among all the rows.
void TestDeviceTable::sort_filter_and_copy() {
    for (const char* name : {"Lab_02", "Lab_10", "Lab_01"}) fleet().sdk().add_avd(name);
    fleet().sdk().add_avd("Other_01", sim::OLDER_PLAY_IMAGE);
    const int port = fleet().sdk().start_emulator("Lab_10");
    QVERIFY(port);
    fleet().save_settings_naming_sdk(", \"proxies\": {\"Lab_02\": \"proxy.lan:3128\"}");
    WindowDriver driver;
    driver.window.show();
    QVERIFY(driver.load());
    // The tools' order until a header is clicked.
    QCOMPARE(driver.column(Name), QStringList({"Lab_01", "Lab_02", "Lab_10", "Other_01"}));
    // States sort by rank and not by text: by the alphabet “Missing image” would come first, but
    // it is expected last.
    driver.table()->sortByColumn(State, Qt::AscendingOrder);
    QCOMPARE(driver.column(State), QStringList({"Running", "Stopped", "Stopped", "Missing image"}));
    driver.table()->sortByColumn(Name, Qt::DescendingOrder);
    QCOMPARE(driver.column(Name), QStringList({"Other_01", "Lab_10", "Lab_02", "Lab_01"}));

    QTest::keyClick(&driver.window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(driver.field("filter_field")->hasFocus());
    // The letter case differs from the stored “proxy.lan:3128” on purpose. The filter ignores
    // case, takes a part of the text and looks beyond the name.
    QTest::keyClicks(driver.field("filter_field"), "PROXY.lan");
    QCOMPARE(driver.column(Name), QStringList({"Lab_02"}));
    // The address exists just for the running device, so this finds Lab_10 by a value learnt from
    // its guest.
    driver.field("filter_field")->setText(wlan_ip(port));
    QCOMPARE(driver.column(Name), QStringList({"Lab_10"}));
    driver.field("filter_field")->setText("missing");
    QCOMPARE(driver.column(Name), QStringList({"Other_01"}));
    driver.field("filter_field")->clear();

    driver.select("Lab_10");
    // Ctrl+C is the table's shortcut here; with the focus left in the filter field the keys would
    // belong to that field.
    driver.table()->setFocus();
    QTest::keyClick(driver.table(), Qt::Key_C, Qt::ControlModifier);
    // The cells are parted by tabs and the row ends with a line break. An empty cell is copied as
    // nothing and not as the dash shown in the table, so a pasted row keeps its columns.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("Lab_10\tRunning\temulator-%1\t%2\t02:15:b2:00:00:%3\t\t35\tyes\t\t\n")
                 .arg(port)
                 .arg(wlan_ip(port))
                 .arg((port - 5554) / 2, 2, 16, QLatin1Char('0')));
    // F5 refreshes.
    fleet().sdk().add_avd("Lab_11");
    QTest::keyClick(&driver.window, Qt::Key_F5);
    // Read right after the key press, so it proves that F5 itself began the refresh.
    QVERIFY(driver.busy());
    QVERIFY(driver.wait_until_idle());
    QCOMPARE(driver.rows(), 5);
}

// The count, the table and the wall of screens all follow the same filter. With four devices “lab”
// shows three of them, and after Lab_04 is added it shows four of five.
void TestDeviceTable::the_filter_counts_clears_and_says_when_nothing_matches() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Other_01"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    auto driver = loaded_window();
    QLineEdit* filter = driver->field("filter_field");
    auto* count = driver->find<QLabel>("filter_count");
    // Without a filter the count would say nothing new, so it is hidden at the start and again
    // after Escape.
    QVERIFY(!count->isVisible());
    QCOMPARE(count->accessibleName(), QString("Devices shown"));
    filter->setFocus();
    QTest::keyClicks(filter, "lab");
    QCOMPARE(driver->rows(), 3);
    QVERIFY(count->isVisible());
    QCOMPARE(count->text(), QString("3 of 4"));
    // A new device that matches counts at once.
    fleet().sdk().add_avd("Lab_04");
    // The refresh runs with the filter still set, so both numbers of the count have to be worked
    // out anew.
    refresh_and_wait(*driver);
    QCOMPARE(count->text(), QString("4 of 5"));
    QTest::keyClick(filter, Qt::Key_Escape);
    QCOMPARE(filter->text(), QString());
    QCOMPARE(driver->rows(), 5);
    QVERIFY(!count->isVisible());

    driver->button("wall_button")->click();
    auto* wall = driver->find<QAbstractItemView>("screen_wall");
    // The wall needs a real width before its picture is judged, as a view without a size would
    // count as blank.
    QTRY_VERIFY(wall->isVisible() && wall->viewport()->width() > 0);
    QTest::keyClicks(filter, "xyz");
    QCOMPARE(driver->rows(), 0);
    QCOMPARE(count->text(), QString("0 of 5"));
    // The table's model is the sorting one. It also makes the text for a filter that matches
    // nothing, which the views paint.
    auto* sorted = qobject_cast<DeviceSortModel*>(driver->table()->model());
    QVERIFY(sorted);
    QCOMPARE(sorted->no_match_text(), QString("No device matches “xyz”."));
    // Said in the table's empty view, and on the wall.
    QVERIFY(!blank(driver->table()->viewport()));
    QVERIFY(!blank(wall->viewport()));
    // Rows that match, none of them running: no tile, and nothing to say.
    filter->setText("lab");
    QCOMPARE(sorted->no_match_text(), QString());
    // No emulator runs in this test, so the wall has no tile either way. It speaks up only when
    // the filter itself matches no device.
    QVERIFY(blank(wall->viewport()));
}

// Each column is tried in both directions, with the two names that hold a value in the order
// expected.
void TestDeviceTable::empty_cells_sort_last_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("names");
    // Lab_01 runs on the lower port; Lab_02 and Lab_04 have proxies.
    for (const auto& [label, order, running] : {std::tuple{"up", Qt::AscendingOrder, QStringList{"Lab_01", "Lab_03"}},
                                                std::tuple{"down", Qt::DescendingOrder, QStringList{"Lab_03", "Lab_01"}}}) {
        // One row of data for each direction: serial, address and MAC all grow with the port, so
        // the three columns share one expected order.
        QTest::addRow("Private IP %s", label) << int(Ip) << int(order) << running;
        QTest::addRow("Serial %s", label) << int(Serial) << int(order) << running;
        QTest::addRow("Wi-Fi MAC %s", label) << int(Mac) << int(order) << running;
    }
    // “cache.lan” comes before “proxy.lan”, so Lab_04 leads although its name is the later one.
    // That tells a sort by proxy from a sort by name.
    QTest::newRow("TCP proxy up") << int(Proxy) << int(Qt::AscendingOrder) << QStringList{"Lab_04", "Lab_02"};
    QTest::newRow("TCP proxy down") << int(Proxy) << int(Qt::DescendingOrder) << QStringList{"Lab_02", "Lab_04"};
}

// Turning the direction round reverses the filled cells but not the place of the empty ones, which
// stay at the bottom.
void TestDeviceTable::empty_cells_sort_last() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, names);
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Lab_04"}) fleet().sdk().add_avd(name);
    const int first = fleet().sdk().start_emulator("Lab_01");
    // The port is given explicitly, one step above the first, so Lab_03 has the higher serial,
    // address and MAC for certain.
    QVERIFY(first && fleet().sdk().start_emulator("Lab_03", first + 2));
    fleet().save_settings_naming_sdk(", \"proxies\": {\"Lab_02\": \"proxy.lan:3128\", \"Lab_04\": \"cache.lan:3128\"}");
    WindowDriver driver;
    QVERIFY(driver.load());
    driver.table()->sortByColumn(column, Qt::SortOrder(order));
    QCOMPARE(driver.column(Name).mid(0, 2), names);
    // The last two rows must hold the dash for both directions; an ordinary reversed sort would
    // bring them to the top.
    QCOMPARE(driver.column(column).mid(2), QStringList({"—", "—"}));
}

// The columns are those whose values change when a device starts, stops or gets a proxy, and each
// is equal for all rows at the start.
void TestDeviceTable::equal_values_keep_the_names_order_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    for (const auto& [label, order] : {std::pair{"up", Qt::AscendingOrder}, std::pair{"down", Qt::DescendingOrder}}) {
        QTest::addRow("Status %s", label) << int(State) << int(order);
        QTest::addRow("Serial %s", label) << int(Serial) << int(order);
        QTest::addRow("empty private IPs %s", label) << int(Ip) << int(order);
        QTest::addRow("empty proxies %s", label) << int(Proxy) << int(order);
    }
}

// A row whose value changes and changes back returns among its equals
// where it was: they are in the order of their names.
void TestDeviceTable::equal_values_keep_the_names_order() {
    QFETCH(int, column);
    QFETCH(int, order);
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03", "Lab_04"}) fleet().sdk().add_avd(name);
    fleet().save_settings_naming_sdk();
    auto driver = loaded_window();
    // Sorted while all values are still equal. Even the descending order must then list the names
    // from Lab_01 to Lab_04.
    driver->table()->sortByColumn(column, Qt::SortOrder(order));
    const QStringList names{"Lab_01", "Lab_02", "Lab_03", "Lab_04"};
    QCOMPARE(driver->column(Name), names);
    // The row is looked up by name at each call, because the device moves within the table while
    // its values change.
    const auto state_of = [&](const QString& name) { return driver->cell(driver->row_of(name), State); };
    veltrane::Settings cli;
    // The proxy and the start together change the values in all four tested columns, so one walk
    // through the test serves every row of data.
    cli.set_proxy("Lab_02", "proxy.lan:3128");
    cli.save();
    driver->select("Lab_02");
    driver->button("start_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!driver->busy() && state_of("Lab_02") == "Running", 15000);
    QTRY_COMPARE(driver->cell(driver->row_of("Lab_02"), Proxy), QString("proxy.lan:3128"));
    // An empty text takes the proxy away, and the cell goes back to the dash.
    cli.set_proxy("Lab_02", "");
    cli.save();
    driver->button("stop_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!driver->busy() && state_of("Lab_02") == "Stopped", 15000);
    // The order may be compared only after the proxy cell is empty again; until then Lab_02
    // rightly has a place of its own when sorted by proxy.
    QTRY_COMPARE(driver->cell(driver->row_of("Lab_02"), Proxy), QString("—"));
    QCOMPARE(driver->column(Name), names);
}

// Selects a running, a stopped and a broken device in turn, then all three, and compares the whole
// list of enabled commands. A command that is wrongly offered fails as surely as one that is
// absent.
void TestDeviceTable::menus_offer_what_fits_the_selection() {
    fleet().sdk().add_avd("Running_01");
    fleet().sdk().add_avd("Stopped_01");
    fleet().sdk().add_avd("Missing_01", sim::OLDER_PLAY_IMAGE);
    QVERIFY(fleet().sdk().start_emulator("Running_01"));
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    driver.window.show();
    QVERIFY(driver.load());
    const auto enabled = [&] {
        QStringList names;
        // The last seven characters of an object name are “_action”, so “cold_boot_action” is
        // listed as “cold_boot”.
        for (QAction* action : driver.find<DevicePage>("device_page")->device_actions())
            if (action->isEnabled()) names << action->objectName().chopped(7);
        return names;
    };
    driver.select("Running_01");
    // Neither duplicate nor delete is offered while the device runs, but edit is.
    QCOMPARE(enabled(), QStringList({"stop", "stop_all", "play", "install_apk", "save_state", "restore_state", "replay",
                                     "assign_proxies", "clear_proxy", "check_proxies", "assign_places", "edit"}));
    driver.select("Stopped_01");
    QCOMPARE(enabled(), QStringList({"start", "stop_all", "cold_boot", "wipe", "restore_state", "assign_proxies", "clear_proxy",
                                     "check_proxies", "assign_places", "duplicate", "edit", "delete"}));
    // Start stays enabled without an image, and here install_image joins the list.
    driver.select("Missing_01");
    QCOMPARE(enabled(), QStringList({"start", "stop_all", "assign_proxies", "clear_proxy", "check_proxies", "assign_places",
                                     "duplicate", "edit", "install_image", "delete"}));
    // A mixed selection: each command for the devices it fits.
    driver.table()->selectAll();
    // Duplicate, edit and install_image drop out, though each of them is offered for at least one
    // of these devices when it is selected alone.
    QCOMPARE(enabled(),
             QStringList({"start", "stop", "stop_all", "play", "cold_boot", "wipe", "install_apk", "save_state", "restore_state",
                          "replay", "assign_proxies", "clear_proxy", "check_proxies", "assign_places", "delete"}));

    // Every item of More… is reached through the accessibility tree, as the menu bar's are.
    QStringList reached;
    // Held in a std::function because the lambda calls itself for the children.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        // The interface of a child can be null, and then there is nothing to walk.
        if (!node) return;
        if (node->role() == QAccessible::MenuItem) reached << node->text(QAccessible::Name);
        for (int child = 0; child < node->childCount(); ++child) walk(node->child(child));
    };
    walk(QAccessible::queryAccessibleInterface(&driver.window));
    // The items are looked up by their text, so renaming an action needs no change here.
    // Separators have no text to find.
    for (QAction* action : driver.find<QMenu>("more_menu")->actions())
        if (!action->isSeparator()) QVERIFY2(reached.contains(action->text()), qPrintable(action->text()));
}

// Opens the table's menu on a running device, reads all its entries, copies the serial through it
// and closes it again.
void TestDeviceTable::context_menu_offers_commands_and_copies() {
    fleet().sdk().add_avd("Lab_01");
    const int port = fleet().sdk().start_emulator("Lab_01");
    QVERIFY(port);
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    driver.window.show();
    QVERIFY(driver.load());
    QStringList offered;
    // Scheduled before the menu is requested, because the request returns only when the menu has
    // closed. The timer fires in the menu's own event loop and must close it, or the test would
    // hang there.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // If no menu has opened, the list stays empty and the comparison below fails.
        if (!menu) return;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) offered << action->text();
        for (QAction* action : menu->actions())
            if (action->text() == "Copy serial") action->trigger();
        menu->close();
    });
    const QRect cell = driver.table()->visualRect(driver.table()->model()->index(0, Name));
    // The signal is sent directly with a point in viewport coordinates, the middle of the device's
    // name cell.
    emit driver.table()->customContextMenuRequested(cell.center());
    // Entries that do not fit are listed too, such as Start for a device that runs. The menu keeps
    // its shape, and what changes is which entries are enabled.
    QCOMPARE(offered, QStringList({"Start",         "Stop",           "Open Play Store", "Copy name",       "Copy serial",
                                   "Copy IP",       "Copy MAC",       "Cold boot",       "Wipe data…",      "Install APK…",
                                   "Save state…",   "Restore state…", "Replay…",         "Assign proxies…", "Clear proxy",
                                   "Check proxies", "Assign places…", "Duplicate…",      "Edit…",           "Install image",
                                   "Delete…",       "Dismiss crash"}));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("emulator-%1").arg(port));
    // Nothing was selected before, so it is the request on the cell that selected its row.
    QCOMPARE(driver.selected(), QString("Lab_01"));
}

// A column hidden from the header's menu stays hidden in the next run.
void TestDeviceTable::the_header_menu_hides_and_shows_columns() {
    fleet().sdk().add_avd("Lab_01");
    fleet().save_settings_naming_sdk();
    // Toggles the column named so in the header's menu; the menu's columns, and which can be hidden.
    const auto toggle = [](WindowDriver& driver, const QString& column) {
        // Filled in by the timer while the menu is open, and returned only after it has closed.
        QStringList offered, fixed;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                // A failure in here returns from the timer's function alone and would leave the
                // menu open, as the close comes after the loop.
                QVERIFY(action->isCheckable());
                offered << action->text();
                if (!action->isEnabled()) fixed << action->text();
                if (action->text() == column) action->toggle();
            }
            menu->close();
        });
        QHeaderView* header = driver.table()->horizontalHeader();
        // Four pixels into the Name section, so the request falls on the header itself.
        emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(Name) + 4, 4));
        return std::pair{offered, fixed};
    };
    {
        auto driver = loaded_window();
        const auto [offered, fixed] = toggle(*driver, "Serial");
        QCOMPARE(offered, QStringList({"Name", "Status", "Serial", "Private IP", "Wi-Fi MAC", "TCP proxy", "Proxy check",
                                       "Android", "Play", "CPU", "Memory", "Place"}));
        // The name cannot be hidden, because without it the rows could not be told apart.
        QCOMPARE(fixed, QStringList{"Name"});
        QVERIFY(driver->table()->isColumnHidden(Serial));
        // The first window is closed and destroyed before the second opens, so the hidden column
        // can only come from what was stored.
        QVERIFY(driver->window.close());
    }
    auto driver = loaded_window();
    QVERIFY(driver->table()->isColumnHidden(Serial));
    // Toggling the same entry again must bring the column back; otherwise a hidden column would be
    // lost to the user.
    toggle(*driver, "Serial");
    QVERIFY(!driver->table()->isColumnHidden(Serial));
}

// Gives the window's size, the panel opened beside the table, and the least number of whole rows
// that must be in view.
void TestDeviceTable::fleet_fits_the_window_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("panel");  // the log, or the wall of screens, shown beside
    QTest::addColumn<int>("rows");
    QTest::newRow("1280x720") << QSize(1280, 720) << "" << 12;
    // A default QSize is invalid, which tells the test to leave the window at the size it chooses
    // itself.
    QTest::newRow("default size") << QSize() << "" << 15;
    // QT_SCALE_FACTOR=1.5 on a 1600x1000 screen leaves this much.
    QTest::newRow("1600x1000 at 150 %") << QSize(1066, 666) << "" << 10;
    // Made as small as it goes.
    QTest::newRow("smallest size") << QSize(1, 1) << "" << 8;
    // One by one pixel asks for less than the window allows, so it stops at its minimum. The open
    // log must not push the table below the same eight rows.
    QTest::newRow("smallest size with the log") << QSize(1, 1) << "log" << 8;
    QTest::newRow("smallest size with the wall") << QSize(1, 1) << "wall" << 8;
}

// Measures the laid out window and not the size it was asked for: rows in view, buttons inside the
// window and uncut, and labels wide enough for their text.
void TestDeviceTable::fleet_fits_the_window() {
    QFETCH(QSize, size);
    QFETCH(QString, panel);
    QFETCH(int, rows);
    // Twenty devices are more than the fifteen rows asked for at most, so the table is full in
    // each case. The padded numbers keep Lab_02 ahead of Lab_10.
    for (int i = 1; i <= 20; ++i) fleet().sdk().add_avd(QStringLiteral("Lab_%1").arg(i, 2, 10, QLatin1Char('0')));
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    if (size.isValid()) driver.window.resize(size);
    driver.window.show();
    QVERIFY(driver.load());
    QVERIFY(QTest::qWaitForWindowExposed(&driver.window));
    // Selecting a device fills the identity line, so the height it takes is part of the
    // measurement.
    driver.select("Lab_01");
    if (panel == "log") {
        driver.button("log_button")->click();
        QTRY_VERIFY(driver.find("log_dock")->isVisible());
    } else if (panel == "wall") {
        driver.button("wall_button")->click();
        QTRY_VERIFY(driver.find("screen_wall")->isVisible());
    }
    QTableView* table = driver.table();
    // Integer division drops a row that is cut off at the bottom. At the height of 33 pixels,
    // twelve rows need a viewport of at least 396.
    const int visible = table->viewport()->height() / table->rowHeight(0);
    QVERIFY2(visible >= rows, qPrintable(QString::number(visible)));
    // Every button in sight.
    for (QAbstractButton* button : driver.window.findChildren<QAbstractButton*>()) {
        // Hidden buttons have no place to check, and of the visible ones only push buttons and
        // tool buttons are meant, not check boxes.
        if (!button->isVisible() || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))) continue;
        // A button's own position is relative to its parent, so it is translated to the window
        // before the two areas are compared.
        const QRect area(button->mapTo(&driver.window, QPoint(0, 0)), button->size());
        QVERIFY2(driver.window.rect().contains(area), qPrintable(button->objectName()));
        // A button inside the window can still be squeezed until its text is cut; its minimum size
        // hint is the width it needs.
        QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->objectName()));
    }
    // Every text whole, once laid out: a label on one line at its full width, a wrapped one on a few lines.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A proxy's address, and the filter's hint; a narrow table scrolls instead.
    QVERIFY2(table->columnWidth(DeviceTableModel::Proxy) >= 170,
             qPrintable(QString::number(table->columnWidth(DeviceTableModel::Proxy))));
    auto* filter = driver.find<QLineEdit>("filter_field");
    // The hint is measured in the field's own font, so the check holds for whichever font the
    // platform provides.
    QVERIFY(filter->width() >= filter->fontMetrics().horizontalAdvance(filter->placeholderText()));
    for (QLabel* label : driver.window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        // A wrapped label may take three lines plus twelve pixels for margins. One that does not
        // wrap must be at least as wide as it asks for.
        if (label->wordWrap())
            QVERIFY2(label->height() <= 3 * label->fontMetrics().lineSpacing() + 12, qPrintable(label->text()));
        else QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
    }
    // The refresh's time is short: one line, not a word a line.
    auto* refreshed = driver.find<QLabel>("refreshed_at");
    // A height below two line spacings leaves room for one line, with its margins, and not for a
    // second.
    QVERIFY2(refreshed->height() < 2 * refreshed->fontMetrics().lineSpacing(), qPrintable(refreshed->text()));
}

// The program itself, on a 1920x1080 screen at QT_SCALE_FACTOR=1.5: its
// first window, as its own picture shows it, fits the screen.
void TestDeviceTable::first_size_fits_the_screen_at_150_percent() {
    // Runs the built program as a process of its own, because the scale factor and the screens are
    // read when the application starts and cannot be changed in this one.
    fleet().sdk().add_avd("Lab_01");
    fleet().save_settings_naming_sdk();
    // Describes a single screen for Qt's offscreen platform. At the factor of 1.5 its 1920x1080
    // pixels are 1280x720 logical ones, and the window's first size has to fit these.
    const QString screens =
        test_support::write_file(fleet().env().path("screens.json"),
                                 R"({"screens": [{"name": "Wide", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96,
                         "logicalBaseDpi": 96, "dpr": 1}]})");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Named from the program's folder: Qt splits the platform's options at
    // each ':', and so a Windows path at its drive letter.
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + QFileInfo(screens).fileName());
    environment.insert("QT_SCALE_FACTOR", "1.5");
    program.setProcessEnvironment(environment);
    // The configuration is named without a path above, so it is found only if the program starts
    // in its folder.
    program.setWorkingDirectory(QFileInfo(screens).absolutePath());
    const QString picture = fleet().env().path("window.png");
    program.start(VELTRANE_BINARY, {"--screenshot", picture});
    // Waits with the event loop running, and for at most a minute.
    QVERIFY(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    const QImage shot(picture);
    // The picture is in real pixels, so it is compared with the screen's full size and not with
    // the scaled one.
    QVERIFY2(shot.width() <= 1920 && shot.height() <= 1080,
             qPrintable(QStringLiteral("%1x%2").arg(shot.width()).arg(shot.height())));
    // The lower bound keeps a tiny window from passing. It also catches a picture that could not
    // be read, whose width is 0.
    QVERIFY(shot.width() >= 1200);
}

// The identity of a running device, a notice, and Cancel come and go: the
// table and the buttons below it stay where they are.
void TestDeviceTable::nothing_moves_when_a_notice_or_cancel_shows() {
    // Both devices report the same address, but only One runs at first, so the warning can be
    // brought up later by starting Two.
    const QMap<QString, QString> shared{{"sim.wlan0_ip", "10.0.2.16"}};
    fleet().sdk().add_avd("One", sim::PLAY_IMAGE, shared);
    fleet().sdk().add_avd("Two", sim::PLAY_IMAGE, shared);
    QVERIFY(fleet().sdk().start_emulator("One"));
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    // QT_SCALE_FACTOR=1.5 on a 1600x1000 screen leaves this much.
    driver.window.resize(1066, 666);
    driver.window.show();
    QVERIFY(driver.load());
    QVERIFY(QTest::qWaitForWindowExposed(&driver.window));
    const auto places = [&] {
        // Pending layout requests are delivered first; otherwise the positions could be those from
        // before the change being tested.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTableView* table = driver.table();
        return QList<int>{driver.button("start_button")->mapTo(&driver.window, QPoint()).y(),
                          table->mapTo(&driver.window, QPoint()).y(), table->height()};
    };
    // Measured with nothing selected, no notice and no Cancel, so the later comparison covers all
    // three together.
    const QList<int> before = places();
    auto* identity = driver.find<QLabel>("identity");
    driver.select("One");
    QVERIFY(identity->text().startsWith("One · ADB emulator-"));
    QVERIFY(fleet().sdk().start_emulator("Two"));
    QTRY_VERIFY_WITH_TIMEOUT(driver.find("notice")->isVisible(), 15000);
    // Holds the job below open for as long as the test wants, which keeps Cancel in view without
    // depending on time.
    std::promise<void> gate;
    const auto opened = gate.get_future().share();
    // The job looks every 20 milliseconds for the opened gate or a request to stop, so it also
    // ends when the window cancels it and cannot hold up the closing.
    driver.window.jobs().command("Holding…", [opened](const StopRequest& stop) {
        while (!stop.requested() && opened.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) continue;
    });
    QTRY_VERIFY(driver.button("cancel_button")->isVisible());
    QCOMPARE(places(), before);
    // The identity is cut to its line; its tooltip holds it whole.
    QVERIFY(identity->height() < 2 * identity->fontMetrics().lineSpacing());
    // A help event sent by hand opens the tooltip without moving a pointer or waiting for the
    // hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), identity->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(identity, &help);
    QTRY_COMPARE(QToolTip::text(), identity->text());
    // Must come before the wait, since the window cannot become idle while the job holds on to the
    // gate.
    gate.set_value();
    QVERIFY(driver.wait_until_idle());
    // The second measurement proves that taking Cancel away shifts nothing either.
    QCOMPARE(places(), before);
}

// The user drags the edge between the table and the log panel; the next
// window opens the panel at that height.
void TestDeviceTable::the_log_panel_keeps_the_height_it_is_given() {
    fleet().sdk().add_avd("Lab_01");
    fleet().save_settings_naming_sdk();
    // Both windows are opened in the same way and at the same size. The height of 1300 leaves room
    // to enlarge the panel by the 120 pixels of the drag.
    const auto open_log = [](WindowDriver& driver) {
        driver.window.resize(1200, 1300);
        driver.window.show();
        QVERIFY(driver.load());
        QVERIFY(QTest::qWaitForWindowExposed(&driver.window));
        driver.select("Lab_01");
        driver.button("log_button")->click();
        QTRY_VERIFY(driver.find("log_dock")->isVisible());
    };
    int dragged = 0;
    {
        WindowDriver driver;
        open_log(driver);
        auto* dock = driver.find<QWidget>("log_dock");
        QTRY_VERIFY(dock->height() > 0);
        // The starting height depends on fonts and style, so the drag is judged against it and not
        // against a fixed number.
        const int before = dock->height();
        // The edge lies between the pages above and the dock's top.
        const int pages_end = driver.window.centralWidget()->geometry().bottom();
        // Half way between the bottom of the pages and the top of the dock, which lands on the
        // narrow edge however wide the style makes it.
        const QPoint edge(dock->x() + dock->width() / 2, (pages_end + dock->y()) / 2);
        const QPoint to = edge - QPoint(0, 120);
        QTest::mousePress(&driver.window, Qt::LeftButton, {}, edge);
        // Built by hand so that the left button counts as held during the move; a move without it
        // would not drag the edge.
        QMouseEvent move(QEvent::MouseMove, to, driver.window.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&driver.window, &move);
        // The window moves the edge on its next turn of the event loop.
        QTRY_VERIFY(dock->height() > before + 60);
        QTest::mouseRelease(&driver.window, Qt::LeftButton, {}, to);
        // Read after the release, so it is the final height, which is not bound to be exactly 120
        // more than before.
        dragged = dock->height();
        // The height must reach the settings before the first window is destroyed, because the
        // second window takes it from there.
        QTRY_VERIFY(fleet().env().saved_settings().contains(QStringLiteral("\"log_panel_height\": %1").arg(dragged).toUtf8()));
    }
    WindowDriver driver;
    open_log(driver);
    // Waited for, as the dock gets its height only when the window is laid out after the panel
    // opens.
    QTRY_COMPARE(driver.find<QWidget>("log_dock")->height(), dragged);
}

// Starts without saved settings and loads through the field and the button, the way a new user
// does. The checks then follow the load, its choices, the saved folder and the refresh it sets
// off.
void TestDeviceTable::load_picks_first_pixel_profile_and_refreshes() {
    fleet().sdk().add_avd("A_01");
    // A refresh long enough to be seen under way.
    fleet().sdk().set_option("adb_latency_ms", "500");
    WindowDriver driver;
    driver.window.show();
    driver.field("sdk_field")->setText(fleet().sdk().root());
    driver.button("load_sdk_button")->click();
    // The load's own status stays; the refresh it starts has its own place.
    QTRY_COMPARE(driver.find<QLabel>("refreshed_at")->text(), QString("Refreshing devices…"));
    // Just the beginning is compared, because the number of profiles that follows depends on the
    // simulated avdmanager.
    QVERIFY(driver.status().startsWith("SDK loaded: 1 Play image(s), "));
    // The first pixel_ profile, among the phones in avdmanager's order.
    auto* profiles = driver.find<QComboBox>("profile_field");
    // The list keeps its order, with Galaxy Nexus first, so the chosen profile is not simply the
    // first entry.
    QCOMPARE(profiles->currentData().toString(), QString("pixel_2"));
    QCOMPARE(profiles->itemData(0).toString(), QString("Galaxy Nexus"));
    QCOMPARE(driver.find<QComboBox>("image_field")->currentData().toString(), sim::PLAY_IMAGE);
    QVERIFY(driver.find("device_page")->isVisible());
    QVERIFY(!driver.find("setup_group")->isVisible());
    // Saved by the load itself, so the next run can find the SDK without asking.
    QVERIFY(fleet().env().saved_settings().contains("\"sdk\": \"" + fleet().sdk().root().toUtf8() + "\""));
    // The count shows that the refresh ran to its end; the added delay of adb makes this slower
    // than usual.
    QTRY_VERIFY_WITH_TIMEOUT(driver.find<QLabel>("refreshed_at")->text().endsWith(" · 1 AVD(s)"), 10000);
}

// An SDK with an emulator but no command line tools loads without an error, yet it offers no
// profiles. The window therefore stays in setup and does not go on to the devices.
void TestDeviceTable::load_without_command_line_tools_stays_in_setup() {
    sim::SdkLayout no_tools;
    no_tools.command_line_tools = false;
    // A second simulated SDK in a folder of its own, so the complete one of the fixture is left
    // alone.
    SimulatedSdk bare(fleet().env(), no_tools, "bare-sdk");
    WindowDriver driver;
    driver.window.show();
    driver.field("sdk_field")->setText(bare.root());
    driver.button("load_sdk_button")->click();
    QTRY_VERIFY(!driver.busy());
    QCOMPARE(driver.status(), QString("SDK loaded: 1 Play image(s), 0 profiles, 0 AVD(s)."));
    QCOMPARE(driver.find<QComboBox>("profile_field")->count(), 0);
    QVERIFY(driver.find("setup_group")->isVisible());
    QVERIFY(!driver.find("device_page")->isVisible());
    // A refresh that wrongly follows the load would begin within the event loop, so the loop gets
    // a moment to run before the check.
    QTest::qWait(100);
    QVERIFY(!driver.busy());  // no refresh followed
}

void TestDeviceTable::browse_to_folder_without_emulator_is_refused() {
    const QString folder = fleet().env().path("not-an-sdk");
    QDir().mkpath(folder);
    WindowDriver driver;
    driver.window.show();
    // A repeating timer looks for the dialog until it is the active modal widget, because the
    // click below may not return before the dialog has closed.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped first, so that a later tick does not handle the same dialog again.
        chooser.stop();
        QCOMPARE(dialog->windowTitle(), QString("Select Android SDK folder"));
        dialog->setDirectory(folder);
        // QFileDialog makes accept() protected, while it is public in QDialog. The cast makes the
        // call possible, and being virtual it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    chooser.start(10);
    BoxAnswerer answerer;
    driver.button("browse_button")->click();
    QVERIFY(answerer.wait_for_boxes(1, 10000));
    // The refused folder stays in the field, so the user can see and correct what the message is
    // about.
    QCOMPARE(driver.field("sdk_field")->text(), folder);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Critical);
    // The same placeholder stands twice, and one argument fills both, so each of the two absent
    // tools is named with its full path.
    QCOMPARE(answerer.seen()[0].text,
             QStringLiteral("Missing Android SDK tools: %1/emulator/emulator, %1/platform-tools/adb").arg(folder));
    // A folder that was refused must not be remembered, or the next run would begin with it.
    QVERIFY(fleet().env().saved_settings().isEmpty());
}

// Loading is the user's command: it waits for the refresh that runs.
void TestDeviceTable::load_while_refreshing_waits_for_it() {
    fleet().sdk().add_avd("A_01");
    fleet().save_settings_naming_sdk();
    WindowDriver driver;
    QVERIFY(driver.load());
    // Set after the first load, so that load stays quick and only what follows is slow enough to
    // overlap.
    fleet().sdk().set_option("adb_latency_ms", "800");
    driver.find<DevicePage>("device_page")->refresh();
    driver.button("load_sdk_button")->click();
    // Read straight after the click: the refresh is still under way, so the load has neither
    // cancelled nor replaced it.
    QCOMPARE(driver.find<QLabel>("refreshed_at")->text(), QString("Refreshing devices…"));
    // The first load left a status as well, so the idle wait and the filled list of profiles below
    // complete the proof.
    QTRY_VERIFY_WITH_TIMEOUT(driver.status().startsWith("SDK loaded: "), 15000);
    QVERIFY(driver.wait_until_idle());
    QVERIFY(driver.find<QComboBox>("profile_field")->count() > 0);
}

QTEST_MAIN(TestDeviceTable)
#include "test_device_table.moc"
