// What the table tells of each running device over time, on the real
// window against simulated emulators it started: CPU and memory trends in
// their cells, the fleet's totals over time, how many more devices the
// free memory takes, and boot times.
#include "base/device_fits.h"
#include "devices/device_table_model.h"
#include "driver_settings.h"
#include "fleet_test.h"
#include "window_driver.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>

namespace {

using enum DeviceTableModel::Column;

// How many colours the picture holds.
int colours_in(const QImage& picture) {
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
    return int(colours.size());
}

}  // namespace

class TestDeviceTrends : public test_support::FleetTest {
    Q_OBJECT
public:
    TestDeviceTrends() : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(500)}}) {}

private slots:
    void trends_in_the_cpu_and_memory_cells();
    void the_fleet_s_totals_over_time();
    void memory_budget_sentence_data();
    void memory_budget_sentence();
    void memory_budget_under_the_table();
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
    static QList<double> history(WindowDriver& window, const QString& name, int column) {
        return window.table()
            ->model()
            ->index(window.row_of(name), column)
            .data(DeviceTableModel::HistoryRole)
            .value<QList<double>>();
    }
    // The foot of the cell as the table paints it, below its text.
    static QImage cell_foot(WindowDriver& window, const QString& name, int column) {
        const QModelIndex index = window.table()->model()->index(window.row_of(name), column);
        window.table()->scrollTo(index);
        const QRect cell = window.table()->visualRect(index);
        const QImage table = window.table()->viewport()->grab().toImage();
        return table.copy(cell.adjusted(0, cell.height() * 3 / 4, 0, -1));
    }
    static void refresh(WindowDriver& window) {
        window.button("refresh_button")->click();
        QVERIFY(window.wait_until_idle());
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

// Each whole refresh adds a sample to a running device's line; the number
// stays the cell's text; a stopped device has no line.
void TestDeviceTrends::trends_in_the_cpu_and_memory_cells() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.memory_mb", "48"}, {"sim.cpu_percent", "30"}});
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    start_from_window(*window, "Lab_01");
    refresh_until_running(*window, "Lab_01");
    const qsizetype before = history(*window, "Lab_01", Cpu).size();
    QVERIFY(before >= 1);
    refresh(*window);
    refresh(*window);
    const QList<double> cpu = history(*window, "Lab_01", Cpu), memory = history(*window, "Lab_01", Memory);
    QCOMPARE(cpu.size(), before + 2);
    QCOMPARE(memory.size(), before + 2);
    const int row = window->row_of("Lab_01");
    QCOMPARE(window->cell(row, Memory), veltrane::memory_text(memory.last()));
    QVERIFY(memory.last() >= 48);
    QVERIFY2(QRegularExpression("^[0-9]+ %$").match(window->cell(row, Cpu)).hasMatch(), qPrintable(window->cell(row, Cpu)));
    QCOMPARE(history(*window, "Lab_02", Cpu), QList<double>());
    QCOMPARE(history(*window, "Lab_01", Name), QList<double>());

    // Drawn below the number, where a row without a history is plain.
    window->table()->clearSelection();
    for (const int column : {Cpu, Memory}) {
        QVERIFY2(colours_in(cell_foot(*window, "Lab_01", column)) > 1, qPrintable(QString::number(column)));
        QCOMPARE(colours_in(cell_foot(*window, "Lab_02", column)), 1);
    }

    window->select("Lab_01");
    window->button("stop_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->wait_until_idle() && state_of(*window, "Lab_01") == "Stopped", 10000);
    QCOMPARE(history(*window, "Lab_01", Cpu), QList<double>());
    window->table()->clearSelection();
    QCOMPARE(colours_in(cell_foot(*window, "Lab_01", Cpu)), 1);
}

// A line of each sum beside the totals, and the newest sums in its tooltip.
void TestDeviceTrends::the_fleet_s_totals_over_time() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.memory_mb", "48"}});
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    auto* sparkline = window->find<QWidget>("usage_sparkline");
    QVERIFY(!sparkline->accessibleName().isEmpty());
    QCOMPARE(colours_in(sparkline->grab().toImage()), 1);
    start_from_window(*window, "Lab_01");
    refresh_until_running(*window, "Lab_01");
    refresh(*window);
    QVERIFY(colours_in(sparkline->grab().toImage()) > 1);
    const QRegularExpressionMatch told =
        QRegularExpression(
            "^The fleet over the last ([0-9]+) refreshes: CPU \\(blue\\) now [0-9]+ %, memory \\(green\\) now "
            "([0-9]+) MB\\.$")
            .match(sparkline->toolTip());
    QVERIFY2(told.hasMatch(), qPrintable(sparkline->toolTip()));
    QVERIFY(told.captured(1).toInt() >= 3);
    QVERIFY(told.captured(2).toInt() >= 48);
    QCOMPARE(sparkline->accessibleDescription(), sparkline->toolTip());
}

void TestDeviceTrends::memory_budget_sentence_data() {
    QTest::addColumn<double>("free_mb");
    QTest::addColumn<qint64>("ram_mb");
    QTest::addColumn<qint64>("margin_mb");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("several, some left") << 19660.8 << qint64(2048) << qint64(1024)
                                        << "Memory fits 6 more at 2.0 GB + 1.0 GB to spare, with 1.2 GB left.";
    QTest::newRow("exactly one") << 3072.0 << qint64(2048) << qint64(1024)
                                 << "Memory fits 1 more at 2.0 GB + 1.0 GB to spare, with 0.0 GB left.";
    QTest::newRow("a megabyte short") << 3071.0 << qint64(2048) << qint64(1024)
                                      << "Memory fits no more at 2.0 GB + 1.0 GB to spare: 3.0 GB is free.";
    QTest::newRow("no margin") << 10000.0 << qint64(4096) << qint64(0)
                               << "Memory fits 2 more at 4.0 GB + 0.0 GB to spare, with 1.8 GB left.";
    QTest::newRow("nothing free") << 0.0 << qint64(2048) << qint64(1024)
                                  << "Memory fits no more at 2.0 GB + 1.0 GB to spare: 0.0 GB is free.";
}

// Open this many's own rule: a start needs the RAM plus the margin free,
// and holds that much until it has settled.
void TestDeviceTrends::memory_budget_sentence() {
    QFETCH(double, free_mb);
    QFETCH(qint64, ram_mb);
    QFETCH(qint64, margin_mb);
    QFETCH(QString, sentence);
    QCOMPARE(device_fits::memory_budget(free_mb, ram_mb, margin_mb), sentence);
}

// Of the size most devices have, in the memory free now, with the
// settings' margin.
void TestDeviceTrends::memory_budget_under_the_table() {
    veltrane::driver_settings().memory_status = []() -> std::optional<veltrane::platform::MemoryStatus> {
        return veltrane::platform::MemoryStatus{std::uint64_t(32) << 30, std::uint64_t(16) << 30};
    };
    fleet().sdk().add_avd("Big_01", sim::PLAY_IMAGE, {{"hw.ramSize", "4096"}});
    fleet().sdk().add_avd("Big_02", sim::PLAY_IMAGE, {{"hw.ramSize", "4096"}});
    fleet().sdk().add_avd("Small_03");
    fleet().save_settings_naming_sdk(", \"memory_margin_mb\": 1024");
    auto window = loaded_window();
    QCOMPARE(window->find<QLabel>("memory_budget")->text(),
             QString("Memory fits 3 more at 4.0 GB + 1.0 GB to spare, with 1.0 GB left."));
}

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
