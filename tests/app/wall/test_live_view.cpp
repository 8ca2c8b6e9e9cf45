// The large view on the real window against simulated emulators, whose
// input logs are the evidence: where a point of the view lands, a drag as
// touches, leading other devices, recording, and input through adb.
#include "devices/device_table_model.h"
#include "fleet_test.h"
#include "sim_state.h"
#include "wall/live_view.h"
#include "wall/screen_wall.h"
#include "wall/view_mapping.h"
#include "window_driver.h"

#include <QFileDialog>
#include <QTimer>

#include <csignal>

using veltrane::control::Orientation;

class TestLiveView : public test_support::FleetTest {
    Q_OBJECT
public:
    TestLiveView() : FleetTest({.boot_delay_ms = 0, .avds = {"Lab_01", "Lab_02", "Lab_03"}}) {}

private slots:
    void init() {
        FleetTest::init();
        fleet().save_settings_naming_sdk();
    }
    void a_view_point_lands_on_the_display_data();
    void a_view_point_lands_on_the_display();
    void a_drag_arrives_as_touches_data();
    void a_drag_arrives_as_touches();
    void the_leader_is_followed_by_the_selection();
    void a_recording_keeps_the_input_relative_to_the_screen();
    void a_device_without_the_service_takes_input_through_adb();

private:
    // Starts the devices with the control service, as Veltrane does.
    int start(const QString& name, int port) { return fleet().sdk().start_emulator(name, port, {"-grpc-use-token"}); }
    QByteArray input_log(int port) {
        return test_support::read_file(fleet().sdk().state() + QStringLiteral("/input/emulator-%1.log").arg(port));
    }
    // The large view of `name`, opened by a double click on its tile, once its screen shows.
    static LiveView* open_large(WindowDriver& driver, const QString& name);
};

LiveView* TestLiveView::open_large(WindowDriver& driver, const QString& name) {
    auto* wall = driver.find<ScreenWall>("screen_wall");
    if (!wall->isVisible()) driver.button("wall_button")->click();
    if (!QTest::qWaitFor([&] { return wall->tile_names().contains(name); }, 15000)) return nullptr;
    QCoreApplication::processEvents();
    for (int row = 0; row < wall->model()->rowCount(); ++row) {
        const QModelIndex index = wall->model()->index(row, DeviceTableModel::Name);
        if (index.data().toString() != name) continue;
        const QPoint centre = wall->visualRect(index).center();
        QTest::mouseClick(wall->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(wall->viewport(), Qt::LeftButton, {}, centre);
    }
    LiveView* view = nullptr;
    if (!QTest::qWaitFor([&] { return (view = driver.window.findChild<LiveView*>("screen_dialog")); })) return nullptr;
    auto* screen = view->findChild<QLabel*>("screen_picture");
    if (!QTest::qWaitFor([&] { return !screen->pixmap().isNull(); }, 15000)) return nullptr;
    return view;
}

void TestLiveView::a_view_point_lands_on_the_display_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QPointF>("expected");  // (-1, -1): nowhere
    const QSize portrait(270, 480), landscape(480, 270);
    const auto portrait_turn = int(Orientation::Portrait);
    QTest::newRow("same size") << portrait << portrait << portrait_turn << QPointF(27, 120) << QPointF(0.1, 0.25);
    QTest::newRow("twice the size") << QSize(540, 960) << portrait << portrait_turn << QPointF(54, 240) << QPointF(0.1, 0.25);
    QTest::newRow("bars beside") << QSize(540, 480) << portrait << portrait_turn << QPointF(162, 120) << QPointF(0.1, 0.25);
    QTest::newRow("on the bar beside") << QSize(540, 480) << portrait << portrait_turn << QPointF(100, 120) << QPointF(-1, -1);
    QTest::newRow("bars above") << QSize(270, 960) << portrait << portrait_turn << QPointF(27, 360) << QPointF(0.1, 0.25);
    QTest::newRow("on the bar above") << QSize(270, 960) << portrait << portrait_turn << QPointF(27, 100) << QPointF(-1, -1);
    QTest::newRow("the far corner") << portrait << portrait << portrait_turn << QPointF(270, 480) << QPointF(1, 1);
    // Turned, the picture is landscape; touches stay in the natural orientation.
    QTest::newRow("landscape") << landscape << landscape << int(Orientation::Landscape) << QPointF(120, 27) << QPointF(0.9, 0.25);
    QTest::newRow("reverse portrait") << portrait << portrait << int(Orientation::ReversePortrait) << QPointF(27, 120)
                                      << QPointF(0.9, 0.75);
    QTest::newRow("reverse landscape") << landscape << landscape << int(Orientation::ReverseLandscape) << QPointF(120, 27)
                                       << QPointF(0.1, 0.75);
    QTest::newRow("landscape in a portrait view")
        << QSize(270, 480) << landscape << int(Orientation::Landscape) << QPointF(0, 240) << QPointF(0.5, 0);
}

void TestLiveView::a_view_point_lands_on_the_display() {
    QFETCH(QSize, view);
    QFETCH(QSize, picture);
    QFETCH(int, orientation);
    QFETCH(QPointF, at);
    QFETCH(QPointF, expected);
    const auto landed = display_fraction(at, view, picture, Orientation(orientation));
    QCOMPARE(landed.has_value(), expected.x() >= 0);
    if (!landed) return;
    QVERIFY2(qAbs(landed->x() - expected.x()) < 1e-9 && qAbs(landed->y() - expected.y()) < 1e-9,
             qPrintable(QString("%1 %2").arg(landed->x()).arg(landed->y())));
}

void TestLiveView::a_drag_arrives_as_touches_data() {
    // The screen's size and three points on it: where the drag starts, passes and ends.
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::newRow("the display's size") << QSize(270, 480) << QList<QPoint>{{27, 48}, {135, 240}, {200, 400}};
    QTest::newRow("bars beside") << QSize(540, 480) << QList<QPoint>{{162, 48}, {270, 240}, {335, 400}};
    QTest::newRow("bars above") << QSize(270, 960) << QList<QPoint>{{27, 288}, {135, 480}, {200, 640}};
    QTest::newRow("half the size") << QSize(135, 240) << QList<QPoint>{{14, 24}, {68, 120}, {100, 200}};
}

void TestLiveView::a_drag_arrives_as_touches() {
    QFETCH(QSize, screen);
    QFETCH(QList<QPoint>, points);
    const int port = start("Lab_01", 5554);
    QVERIFY(port > 0);
    auto driver = loaded_window();
    LiveView* view = open_large(*driver, "Lab_01");
    QVERIFY(view);
    auto* picture = view->findChild<QLabel*>("screen_picture");
    picture->setFixedSize(screen);
    QTRY_COMPARE(picture->size(), screen);
    QTest::mousePress(picture, Qt::LeftButton, {}, points[0]);
    QTest::mouseMove(picture, points[1]);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, points[2]);
    // The display is 270 by 480: each view's points land on the same pixels.
    const QByteArray expected = QTest::currentDataTag() == QByteArray("half the size")
                                    ? "touch x=28 y=48 pressure=1 id=0\ntouch x=136 y=240 pressure=1 id=0\n"
                                      "touch x=200 y=400 pressure=0 id=0\n"
                                    : "touch x=27 y=48 pressure=1 id=0\ntouch x=135 y=240 pressure=1 id=0\n"
                                      "touch x=200 y=400 pressure=0 id=0\n";
    QTRY_COMPARE_WITH_TIMEOUT(input_log(port), expected, 10000);
}

void TestLiveView::the_leader_is_followed_by_the_selection() {
    fleet().sdk().add_avd("Wide_01", sim::PLAY_IMAGE, {{"hw.lcd.width", "480"}, {"hw.lcd.height", "270"}});
    const int leader = start("Lab_01", 5554), first = start("Lab_02", 5560), second = start("Lab_03", 5570),
              wide = start("Wide_01", 5580);
    QVERIFY(leader > 0 && first > 0 && second > 0 && wide > 0);
    auto driver = loaded_window();
    auto* wall = driver->find<ScreenWall>("screen_wall");
    LiveView* view = open_large(*driver, "Lab_01");
    QVERIFY(view);
    QTRY_COMPARE(wall->tile_names().size(), 4);
    driver->table()->selectAll();
    view->findChild<QAction*>("lead_action")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(view->followers(), (QStringList{"Lab_02", "Lab_03"}), 10000);
    QCOMPARE(wall->tile_note("Lab_02"), QString("follows Lab_01"));
    QTRY_COMPARE_WITH_TIMEOUT(wall->tile_note("Wide_01"),
                              QString("Wide_01 cannot follow Lab_01: its screen (480 by 270) has another shape than "
                                      "Lab_01's (270 by 480)."),
                              10000);

    // A tap at a quarter across and down lands there on every screen.
    auto* picture = view->findChild<QLabel*>("screen_picture");
    picture->setFixedSize(540, 960);
    QTRY_COMPARE(picture->size(), QSize(540, 960));
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(135, 240));
    const QByteArray tap("touch x=68 y=120 pressure=1 id=0\ntouch x=68 y=120 pressure=0 id=0\n");
    for (const int port : {leader, first, second}) QTRY_COMPARE_WITH_TIMEOUT(input_log(port), tap, 10000);
    QVERIFY(input_log(wide).isEmpty());

    // A follower gone mid-way is dropped, and its tile says why.
    for (const sim::Emulator& emulator : sim::live_emulators())
        if (emulator.name == "Lab_03") QCOMPARE(::kill(pid_t(emulator.pid), SIGKILL), 0);
    QTest::keyClick(picture, Qt::Key_A);
    // Refused at once, or its call still waiting after a second: either way it is dropped and told.
    QTRY_VERIFY_WITH_TIMEOUT(wall->tile_note("Lab_03").contains("no longer follows"), 20000);
    QCOMPARE(view->followers(), QStringList{"Lab_02"});
    QTRY_VERIFY_WITH_TIMEOUT(input_log(first).endsWith("key key=a type=keypress\n"), 10000);

    // Esc ends it: the tiles no longer say they follow.
    QTest::keyClick(picture, Qt::Key_Escape);
    QVERIFY(view->followers().isEmpty());
    QCOMPARE(wall->tile_note("Lab_02"), QString());
}

void TestLiveView::a_recording_keeps_the_input_relative_to_the_screen() {
    const int port = start("Lab_01", 5554);
    QVERIFY(port > 0);
    auto driver = loaded_window();
    LiveView* view = open_large(*driver, "Lab_01");
    QVERIFY(view);
    auto* picture = view->findChild<QLabel*>("screen_picture");
    picture->setFixedSize(270, 480);
    QTRY_COMPARE(picture->size(), QSize(270, 480));
    auto* record = view->findChild<QAction*>("record_action");
    record->trigger();
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(135, 120));
    view->findChild<QAction*>("back_action")->trigger();
    const QString file = fleet().env().path("tap.jsonl");
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        chooser.stop();
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    chooser.start(10);
    record->trigger();
    const QList<QByteArray> lines = test_support::read_file(file).split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("{\"at_ms\":0,"));
    QVERIFY(lines[0].endsWith("\"touch\":{\"x\":0.5,\"y\":0.25,\"down\":true,\"id\":0}}"));
    QVERIFY(lines[1].endsWith("\"touch\":{\"x\":0.5,\"y\":0.25,\"down\":false,\"id\":0}}"));
    QVERIFY(lines[2].endsWith("\"key\":\"GoBack\"}"));
    QTRY_COMPARE_WITH_TIMEOUT(input_log(port).count('\n'), 3, 10000);

    // Replay… plays it on the selection, every device at once.
    const int other = start("Lab_02", 5560);
    QVERIFY(other > 0);
    view->close();
    driver->button("refresh_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(driver->row_of("Lab_02") >= 0 && driver->cell(driver->row_of("Lab_02"), 1) == "Running", 15000);
    QVERIFY(driver->wait_until_idle());
    driver->table()->selectAll();
    chooser.start(10);
    driver->trigger("replay_action");
    QTRY_VERIFY_WITH_TIMEOUT(!driver->busy(), 20000);
    const QByteArray played(
        "touch x=135 y=120 pressure=1 id=0\ntouch x=135 y=120 pressure=0 id=0\nkey key=GoBack type=keypress\n");
    QVERIFY2(input_log(port).endsWith(played), input_log(port).constData());
    QCOMPARE(input_log(other), played);
    QCOMPARE(driver->status(), QString("Replayed on 2 of 2; 1 was not running: Lab_03."));
}

void TestLiveView::a_device_without_the_service_takes_input_through_adb() {
    const int port = fleet().sdk().start_emulator("Lab_01");
    QVERIFY(port > 0);
    auto driver = loaded_window();
    LiveView* view = open_large(*driver, "Lab_01");
    QVERIFY(view);
    QTRY_COMPARE(view->findChild<QLabel*>("live_note")->text(),
                 QString("Lab_01 offers no control service (Veltrane starts each emulator with one); its screen and input "
                         "go through adb, more slowly."));
    auto* picture = view->findChild<QLabel*>("screen_picture");
    picture->setFixedSize(270, 480);
    QTRY_COMPARE(picture->size(), QSize(270, 480));
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(135, 120));
    QTRY_COMPARE_WITH_TIMEOUT(
        input_log(port), QByteArray("touch x=135 y=120 pressure=1 id=0 via=adb\ntouch x=135 y=120 pressure=0 id=0 via=adb\n"),
        15000);
}

QTEST_MAIN(TestLiveView)
#include "test_live_view.moc"
