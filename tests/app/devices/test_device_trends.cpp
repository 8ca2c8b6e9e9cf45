// What the table tells of each running device over time, on the real
// window against simulated emulators it started: boot times.
#include "devices/device_table_model.h"
#include "fleet_test.h"
#include "window_driver.h"

#include <QRegularExpression>

namespace {

using enum DeviceTableModel::Column;

}  // namespace

class TestDeviceTrends : public test_support::FleetTest {
    Q_OBJECT
public:
    TestDeviceTrends() : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(500)}}) {}

private slots:
    void boot_time_in_the_row_s_tooltip();

private:
    static QString state_of(WindowDriver& window, const QString& name) { return window.cell(window.row_of(name), State); }
    static QString tooltip(WindowDriver& window, const QString& name, int column) {
        return window.table()->model()->index(window.row_of(name), column).data(Qt::ToolTipRole).toString();
    }
    // Selects the device, clicks Start and waits for its emulator.
    void start_from_window(WindowDriver& window, const QString& name) {
        window.select(name);
        window.button("start_button")->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.wait_until_idle() && fleet().sdk().running().contains(name), 10000);
    }
    // Whole refreshes until the device reads Running.
    static void refresh_until_running(WindowDriver& window, const QString& name) {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                window.button("refresh_button")->click();
                return window.wait_until_idle() && state_of(window, name) == "Running";
            }(),
            20000);
    }
};

// From its launch to the first look that found Android booted; nothing for
// a device that is stopped.
void TestDeviceTrends::boot_time_in_the_row_s_tooltip() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.boot_delay_ms", "1500"}});
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    start_from_window(*window, "Lab_01");
    refresh_until_running(*window, "Lab_01");
    const QRegularExpressionMatch boot =
        QRegularExpression("^Lab_01\nBooted ([0-9]+\\.[0-9]) s after its launch\\.$").match(tooltip(*window, "Lab_01", Name));
    QVERIFY2(boot.hasMatch(), qPrintable(tooltip(*window, "Lab_01", Name)));
    QVERIFY2(boot.captured(1).toDouble() >= 1.5, qPrintable(boot.captured(1)));
    QCOMPARE(tooltip(*window, "Lab_01", State), "Booted " + boot.captured(1) + " s after its launch.");
    QCOMPARE(tooltip(*window, "Lab_02", Name), QString("Lab_02"));
    QCOMPARE(tooltip(*window, "Lab_02", State), QString());
}

QTEST_MAIN(TestDeviceTrends)
#include "test_device_trends.moc"
