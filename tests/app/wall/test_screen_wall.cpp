// The wall of screens on the real window against simulated emulators: a
// tile per running device in the table's order and filter, the table's
// selection, pictures that arrive through the control service or adb, a
// larger one, a stale mark, and pictures too large for a device's screen,
// refused, or decoded at the tile's size.
#include "devices/device_table_model.h"
#include "fleet_test.h"
#include "wall/screen_wall.h"
#include "wall/wall_pace.h"
#include "window_driver.h"

#include <QAction>
#include <QDialog>
#include <QImageReader>
#include <QLabel>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolTip>

class TestScreenWall : public test_support::FleetTest {
    Q_OBJECT
public:
    TestScreenWall() : FleetTest({.boot_delay_ms = 0, .avds = {"Lab_01", "Lab_02", "Lab_03", "Other_01"}}) {}

private slots:
    void init();
    void the_wall_follows_the_table();
    void pictures_come_through_the_service_else_adb();
    void a_device_that_stops_answering_keeps_its_picture();
    void a_picture_larger_than_a_screen_is_refused_data();
    void a_picture_larger_than_a_screen_is_refused();
    void a_large_picture_is_decoded_at_the_tiles_size();
    void the_program_saves_a_picture_of_the_wall();
    void rounds_slow_down_when_late_or_busy_data();
    void rounds_slow_down_when_late_or_busy();
    void busy_share_between_two_looks();

private:
    // veltrane-cli's exit code, the window's events turning while it runs.
    static int cli(const QStringList& arguments);
    // The running devices' names in the table's order.
    static QStringList running_in_table_order(WindowDriver& driver);
    // Clicks the tile; `twice` double-clicks it.
    static void click_tile(ScreenWall& wall, const QString& name, bool twice = false);
    // The tooltip the tile shows when the pointer rests on it.
    static QString tile_tooltip(ScreenWall& wall, const QString& name);
    // The large view's label, once a double click on the tile has opened it.
    static QLabel* open_large(WindowDriver& driver, ScreenWall& wall, const QString& name);
};

void TestScreenWall::init() {
    FleetTest::init();
    fleet().save_settings_naming_sdk(",\"wall_interval_seconds\": 1");
}

namespace {

// The tooltip of a device that offers no control service.
QString through_adb(const QString& name) {
    return name + "\n" + name +
           " offers no control service (Veltrane starts each emulator with one); its screen and input go through adb, "
           "more slowly.";
}

bool magenta(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) > 200; }

}  // namespace

int TestScreenWall::cli(const QStringList& arguments) {
    QProcess program;
    program.start(VELTRANE_CLI, arguments);
    if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000)) return -1;
    return program.exitCode();
}

QStringList TestScreenWall::running_in_table_order(WindowDriver& driver) {
    QStringList names;
    for (int row = 0; row < driver.rows(); ++row)
        if (driver.cell(row, DeviceTableModel::State) == "Running") names << driver.cell(row, DeviceTableModel::Name);
    return names;
}

void TestScreenWall::click_tile(ScreenWall& wall, const QString& name, bool twice) {
    QCoreApplication::processEvents();  // the tiles laid out after a change of rows
    for (int row = 0; row < wall.model()->rowCount(); ++row) {
        const QModelIndex index = wall.model()->index(row, DeviceTableModel::Name);
        if (index.data().toString() != name) continue;
        const QPoint centre = wall.visualRect(index).center();
        QTest::mouseClick(wall.viewport(), Qt::LeftButton, {}, centre);
        // QTest sends a double click alone; a user's follows a click.
        if (twice) QTest::mouseDClick(wall.viewport(), Qt::LeftButton, {}, centre);
        return;
    }
    QFAIL(qPrintable("no tile " + name));
}

QString TestScreenWall::tile_tooltip(ScreenWall& wall, const QString& name) {
    QCoreApplication::processEvents();
    for (int row = 0; row < wall.model()->rowCount(); ++row) {
        const QModelIndex index = wall.model()->index(row, DeviceTableModel::Name);
        if (index.data().toString() != name) continue;
        const QPoint centre = wall.visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, centre, wall.viewport()->mapToGlobal(centre));
        QApplication::sendEvent(wall.viewport(), &event);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    }
    return "no tile " + name;
}

QLabel* TestScreenWall::open_large(WindowDriver& driver, ScreenWall& wall, const QString& name) {
    click_tile(wall, name, true);
    QDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = driver.window.findChild<QDialog*>("screen_dialog")); })) return nullptr;
    return dialog->findChild<QLabel*>("screen_picture");
}

void TestScreenWall::the_wall_follows_the_table() {
    for (const char* name : {"Lab_01", "Lab_03", "Other_01"}) QVERIFY(fleet().sdk().start_emulator(name));
    auto driver = loaded_window();
    auto* wall = driver->find<ScreenWall>("screen_wall");
    QVERIFY(!wall->isVisible());
    driver->button("wall_button")->click();
    QVERIFY(wall->isVisible());
    QCOMPARE(driver->rows(), 4);
    QCOMPARE(running_in_table_order(*driver).size(), 3);
    QCOMPARE(wall->tile_names(), running_in_table_order(*driver));
    // The table's order and filter.
    driver->table()->sortByColumn(DeviceTableModel::Name, Qt::DescendingOrder);
    QCOMPARE(wall->tile_names(), (QStringList{"Other_01", "Lab_03", "Lab_01"}));
    driver->field("filter_field")->setText("lab");
    QCOMPARE(wall->tile_names(), (QStringList{"Lab_03", "Lab_01"}));

    // Each tile's picture arrives: the device's own.
    QTRY_VERIFY_WITH_TIMEOUT(!wall->picture("Lab_01").isNull() && !wall->picture("Lab_03").isNull(), 15000);
    QVERIFY(wall->picture("Lab_01").width() <= ScreenWall::kPictureSize.width());
    QVERIFY(wall->picture("Lab_01").toImage() != wall->picture("Lab_03").toImage());
    QVERIFY(wall->picture("Other_01").isNull());  // filtered out: not asked

    // A click selects the device's row; the table's commands act on it.
    click_tile(*wall, "Lab_03");
    QCOMPARE(driver->selected(), QString("Lab_03"));
    const QList<QAction*> menu = wall->actions();
    const auto offered = [&](const char* name) {
        return std::any_of(menu.begin(), menu.end(),
                           [&](QAction* action) { return action->objectName() == name && action->isEnabled(); });
    };
    QVERIFY(offered("stop_action") && !offered("start_action"));
    driver->button("stop_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fleet().sdk().running().contains("Lab_03"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(wall->tile_names(), QStringList{"Lab_01"}, 10000);

    // A double click opens the whole screen.
    click_tile(*wall, "Lab_01", true);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = driver->window.findChild<QDialog*>("screen_dialog")));
    auto* picture = dialog->findChild<QLabel*>("screen_picture");
    QTRY_VERIFY_WITH_TIMEOUT(!picture->pixmap().isNull(), 10000);
    QCOMPARE(picture->pixmap().size(), QSize(270, 480));
    dialog->close();
}

// A device Veltrane started sends its pictures through its control service,
// with no screenshot through adb, and each shows the touches so far; one
// started elsewhere sends them through adb. The tooltips say which, and
// never the service's token.
void TestScreenWall::pictures_come_through_the_service_else_adb() {
#ifdef Q_OS_WIN
    QSKIP("The Windows build of the simulated emulator serves no control service.");
#endif
    const QString sdk = fleet().sdk().root();
    // A screencap through adb would fail, and the tile turn stale.
    fleet().sdk().set_avd_option("Lab_01", "screencap", "refuse");
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01", "--wait"}), 0);
    auto driver = loaded_window();
    auto* wall = driver->find<ScreenWall>("screen_wall");
    QSignalSpy rounds(wall, &ScreenWall::round_done);
    driver->button("wall_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rounds.count() >= 2, 40000);
    QVERIFY(!wall->stale("Lab_01"));
    const QImage before = wall->picture("Lab_01").toImage();
    QCOMPARE(before.size(), ScreenWall::kPictureSize);
    QCOMPARE(tile_tooltip(*wall, "Lab_01"), QString("Lab_01\nLive through its control service."));

    // A tap at the middle of the screen's top quarter marks the next picture there.
    const QPoint tapped(ScreenWall::kPictureSize.width() / 2, ScreenWall::kPictureSize.height() / 4);
    QVERIFY(!magenta(before.pixel(tapped)));
    QCOMPARE(cli({"--sdk", sdk, "input", "Lab_01", "--relative", "tap", "0.5", "0.25"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(magenta(wall->picture("Lab_01").toImage().pixel(tapped)), 15000);
    QVERIFY(!wall->stale("Lab_01"));

    QVERIFY(fleet().sdk().start_emulator("Lab_02", 5600));
    driver->button("refresh_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wall->picture("Lab_02").isNull(), 15000);
    QVERIFY(!wall->stale("Lab_02"));
    QCOMPARE(tile_tooltip(*wall, "Lab_02"), through_adb("Lab_02"));

    QString token;
    const QDir running(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/avd/running");
    for (const QString& file : running.entryList({"pid_*.ini"}, QDir::Files)) {
        const auto found =
            QRegularExpression("grpc\\.token=(\\S+)").match(QString::fromUtf8(test_support::read_file(running.filePath(file))));
        if (found.hasMatch()) token = found.captured(1);
    }
    QVERIFY(!token.isEmpty());
    for (const char* name : {"Lab_01", "Lab_02"}) QVERIFY(!tile_tooltip(*wall, name).contains(token));
}

void TestScreenWall::a_device_that_stops_answering_keeps_its_picture() {
    for (const char* name : {"Lab_01", "Lab_02"}) QVERIFY(fleet().sdk().start_emulator(name));
    auto driver = loaded_window();
    auto* wall = driver->find<ScreenWall>("screen_wall");
    driver->button("wall_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wall->picture("Lab_01").isNull() && !wall->picture("Lab_02").isNull(), 15000);
    QVERIFY(!wall->stale("Lab_01"));
    fleet().sdk().set_avd_option("Lab_01", "screencap", "refuse");
    QTRY_VERIFY_WITH_TIMEOUT(wall->stale("Lab_01"), 15000);
    // Later rounds keep the last picture, still marked.
    const QImage kept = wall->picture("Lab_01").toImage();
    QVERIFY(!kept.isNull());
    QSignalSpy rounds(wall, &ScreenWall::round_done);
    // A busy machine (a test run in parallel) makes rounds up to 8 s apart.
    QTRY_VERIFY_WITH_TIMEOUT(rounds.count() >= 2, 40000);
    QVERIFY(wall->stale("Lab_01"));
    QCOMPARE(wall->picture("Lab_01").toImage(), kept);
    QVERIFY(!wall->stale("Lab_02"));
    // It answers again: the mark goes.
    fleet().sdk().set_avd_option("Lab_01", "screencap", "picture");
    QTRY_VERIFY_WITH_TIMEOUT(!wall->stale("Lab_01"), 15000);
}

// A device's screen is at most 4096 pixels on a side: a picture that claims
// more (a few KB of PNG can claim a gigabyte of pixels) is refused from its
// header, on its tile and in the large view, and the tooltip says why.
void TestScreenWall::a_picture_larger_than_a_screen_is_refused_data() {
    QTest::addColumn<QString>("screencap");
    QTest::addColumn<QString>("refusal");  // empty: shown
    const QString refused =
        "The screenshot of Lab_01 is %1 pixels, more than a device's screen can be "
        "(4096 on a side), so it is not shown.";
    QTest::newRow("5790 square, 134 MB decoded") << "5790x5790" << refused.arg("5790 × 5790");
    QTest::newRow("one pixel too wide") << "4097x2400" << refused.arg("4097 × 2400");
    QTest::newRow("one pixel too tall") << "1080x4097" << refused.arg("1080 × 4097");
    QTest::newRow("4096 square, the largest") << "4096x4096"
                                              << "";
}

void TestScreenWall::a_picture_larger_than_a_screen_is_refused() {
    QFETCH(QString, screencap);
    QFETCH(QString, refusal);
    for (const char* name : {"Lab_01", "Lab_02"}) QVERIFY(fleet().sdk().start_emulator(name));
    fleet().sdk().set_avd_option("Lab_01", "screencap", screencap);
    auto driver = loaded_window();
    auto* wall = driver->find<ScreenWall>("screen_wall");
    driver->button("wall_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wall->picture("Lab_02").isNull(), 15000);
    QCOMPARE(tile_tooltip(*wall, "Lab_02"), through_adb("Lab_02"));
    QLabel* large = nullptr;
    if (refusal.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!wall->picture("Lab_01").isNull(), 15000);
        QVERIFY(!wall->stale("Lab_01"));
        QCOMPARE(wall->picture("Lab_01").size(), QSize(135, 135));
        QVERIFY((large = open_large(*driver, *wall, "Lab_01")));
        QTRY_VERIFY_WITH_TIMEOUT(!large->pixmap().isNull(), 15000);
        QCOMPARE(large->pixmap().size(), QSize(4096, 4096));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(wall->stale("Lab_01"), 15000);
    QVERIFY(wall->picture("Lab_01").isNull());
    QCOMPARE(tile_tooltip(*wall, "Lab_01"), refusal);
    QVERIFY((large = open_large(*driver, *wall, "Lab_01")));
    QTRY_COMPARE_WITH_TIMEOUT(large->text(), refusal, 15000);
    QVERIFY(large->pixmap().isNull());
}

// With Qt's decoding limit lowered below a real phone's screen (1080 by 2400,
// 10 MB decoded), only a picture decoded at the tile's size gets through.
void TestScreenWall::a_large_picture_is_decoded_at_the_tiles_size() {
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(4);
    const auto restored = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    QVERIFY(fleet().sdk().start_emulator("Lab_01"));
    fleet().sdk().set_avd_option("Lab_01", "screencap", "1080x2400");
    auto driver = loaded_window();
    auto* wall = driver->find<ScreenWall>("screen_wall");
    driver->button("wall_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wall->picture("Lab_01").isNull() || wall->stale("Lab_01"), 15000);
    QVERIFY(!wall->stale("Lab_01"));
    QCOMPARE(wall->picture("Lab_01").size(), QSize(108, 240));
}

// "veltrane --screenshot FILE --wall", as the README's picture is made: the
// window with a tile per running device, each framed in the Running colour.
void TestScreenWall::the_program_saves_a_picture_of_the_wall() {
    for (const char* name : {"Lab_01", "Lab_02"}) QVERIFY(fleet().sdk().start_emulator(name));
    const auto running_pixels = [this](const QStringList& options) {
        const QString file = fleet().env().path("window.png");
        QFile::remove(file);
        QProcess program;
        program.start(VELTRANE_BINARY, QStringList{"--screenshot", file} + options);
        if (!program.waitForFinished(60000) || program.exitCode() != 0) {
            qWarning("%s", program.readAllStandardError().constData());
            return -1;
        }
        const QImage picture = QImage(file).convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) count += picture.pixel(x, y) == qRgb(0x63, 0xd2, 0x7c);
        return count;
    };
    // Two frames of about 4800 pixels each around the screens; the table alone shows the
    // colour only in its "Running" texts.
    const int with_wall = running_pixels({"--wall"}), table_only = running_pixels({});
    QVERIFY2(with_wall >= 2 * 4000, qPrintable(QString::number(with_wall)));
    QVERIFY2(table_only >= 0 && table_only < 2000, qPrintable(QString::number(table_only)));
}

void TestScreenWall::rounds_slow_down_when_late_or_busy_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<qint64>("round");
    QTest::addColumn<double>("busy");  // below 0: not known
    QTest::addColumn<int>("next");
    QTest::newRow("quick round, idle machine") << 3000 << qint64(400) << 0.2 << 3000;
    QTest::newRow("quick round after slow ones") << 12000 << qint64(400) << 0.2 << 3000;
    QTest::newRow("round longer than the wait") << 3000 << qint64(3500) << 0.2 << 6000;
    QTest::newRow("busy machine") << 3000 << qint64(400) << 0.9 << 6000;
    QTest::newRow("busyness unknown") << 3000 << qint64(400) << -1.0 << 3000;
    QTest::newRow("still busy: doubled again") << 6000 << qint64(400) << 0.95 << 12000;
    QTest::newRow("never past eight times the setting") << 24000 << qint64(30000) << 1.0 << 24000;
}

void TestScreenWall::rounds_slow_down_when_late_or_busy() {
    QFETCH(int, current);
    QFETCH(qint64, round);
    QFETCH(double, busy);
    QFETCH(int, next);
    QCOMPARE(next_wall_interval(3000, current, round, busy < 0 ? std::nullopt : std::optional<double>(busy)), next);
}

void TestScreenWall::busy_share_between_two_looks() {
    using veltrane::platform::ProcessorTimes;
    const ProcessorTimes first{1000, 4000};
    QCOMPARE(machine_busy(first, ProcessorTimes{1600, 5000}), std::optional<double>(0.6));
    QCOMPARE(machine_busy(first, first), std::nullopt);  // no time passed
    QCOMPARE(machine_busy(std::nullopt, first), std::nullopt);
    QCOMPARE(machine_busy(first, std::nullopt), std::nullopt);
}

QTEST_MAIN(TestScreenWall)
#include "test_screen_wall.moc"
