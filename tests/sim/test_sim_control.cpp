// The simulated emulator's control service and input, which the driver's
// gRPC client is tested against: the discovery file, the token every call
// needs, the screen a touch marks, the frames a stream sends, and adb's
// "input", which the same screen and input log take. The client here is
// grpc++'s, on the simulator's own generated code.
#include "emulator_controller.grpc.pb.h"
#include "fleet_test.h"
#include "sim_state.h"

#include <grpcpp/grpcpp.h>

#include <QDir>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QTest>

#include <filesystem>

namespace control = android::emulation::control;

namespace {

// The discovery file of the emulator on a console port; empty when there is none.
QString discovery_file(int console_port) {
    // The files are named by process id, not by port, so each one is read and its port.serial
    // compared, as text, with the console port.
    const QDir folder(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/avd/running"));
    for (const QString& name : folder.entryList({QStringLiteral("pid_*.ini")}, QDir::Files))
        if (sim::read_ini(folder.filePath(name)).value(QStringLiteral("port.serial")) == QString::number(console_port))
            return folder.filePath(name);
    // Empty both before an emulator has written its file and after it has removed it, so the tests
    // poll this for either change.
    return {};
}

// One entry for each line of the log. Empty parts are skipped because a final newline would
// otherwise add an entry and break the comparisons with whole lists.
QStringList input_log(const test_support::SimulatedSdk& sdk, int console_port) {
    const QByteArray log = test_support::read_file(sdk.state() + QStringLiteral("/input/emulator-%1.log").arg(console_port));
    return QString::fromUtf8(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A client of the emulator's service, from its discovery file.
struct Controller {
    // Reads the discovery file once, so the file must exist by now and name a gRPC port: the tests
    // start the emulator with -grpc-use-token and wait for the file first.
    explicit Controller(int console_port) {
        const auto values = sim::read_ini(discovery_file(console_port));
        token = values.value(QStringLiteral("grpc.token")).toStdString();
        // The channel connects on its first call, so an unreachable port shows up in that call's
        // status and not here.
        stub = control::EmulatorController::NewStub(grpc::CreateChannel(
            "127.0.0.1:" + values.value(QStringLiteral("grpc.port")).toStdString(), grpc::InsecureChannelCredentials()));
    }

    // A call's context with the token (or `bearer`'s, when given; none when
    // it is "none"), ending within 10 s.
    std::unique_ptr<grpc::ClientContext> context(const std::string& bearer = {}) const {
        // A ClientContext serves a single call and can't be copied, so each call gets a new one.
        auto made = std::make_unique<grpc::ClientContext>();
        // An absolute time, which for a stream covers its whole life: a call that is never
        // answered fails then instead of hanging the suite.
        made->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        // gRPC requires metadata keys in lower case. An empty `bearer` stands for the real token,
        // so a missing header has to be asked for by the word "none".
        if (bearer != "none") made->AddMetadata("authorization", "Bearer " + (bearer.empty() ? token : bearer));
        return made;
    }

    control::Image screenshot(control::ImageFormat::ImgFormat format = control::ImageFormat::RGB888, unsigned width = 0,
                              unsigned height = 0) const {
        control::ImageFormat asked;
        asked.set_format(format);
        asked.set_width(width);
        asked.set_height(height);
        control::Image image;
        // The temporary context lives until the end of this statement, which is long enough
        // because the call blocks until it is done.
        const grpc::Status status = stub->getScreenshot(context().get(), asked, &image);
        if (!status.ok()) qWarning("getScreenshot: %s", status.error_message().c_str());
        return image;
    }

    // A pressure of 1 puts the finger down and 0 lifts it. The identifier is left at its default,
    // which is why the log shows id=0.
    grpc::Status touch(int x, int y, int pressure) const {
        control::TouchEvent event;
        control::Touch* touch = event.add_touches();
        touch->set_x(x);
        touch->set_y(y);
        touch->set_pressure(pressure);
        google::protobuf::Empty empty;
        return stub->sendTouch(context().get(), event, &empty);
    }

    std::string token;
    std::unique_ptr<control::EmulatorController::Stub> stub;
};

// adb's exit code, its output kept from the test's.
int adb(const test_support::SimulatedSdk& sdk, int console_port, const QStringList& arguments) {
    // Output is not forwarded by default: it stays in this object and is dropped with it.
    QProcess process;
    process.start(sdk.tool(QStringLiteral("platform-tools/adb")),
                  QStringList{QStringLiteral("-s"), QStringLiteral("emulator-%1").arg(console_port)} + arguments);
    // -1 stands for an adb that did not start, crashed or took over 15 s; in the last case
    // QProcess kills it on destruction.
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The colour at a point of an RGB888 image, as 0xRRGGBB.
quint32 pixel(const control::Image& image, QPoint at) {
    // Rows follow each other without padding, 3 bytes a pixel. At (100, 650) on a screen 540 wide
    // that is (650 * 540 + 100) * 3 = 1053300.
    const std::size_t offset = (std::size_t(at.y()) * image.format().width() + std::size_t(at.x())) * 3;
    // No real colour has the top byte set, so a missing pixel can't be mistaken for one, not even
    // for white, 0x00ffffff.
    if (image.image().size() < offset + 3) return 0xffffffffu;
    // Where char is signed, a byte of 0x80 or more would widen with its upper bits set and spill
    // into the other channels, hence the cast.
    const auto byte = [&](std::size_t i) { return quint32(static_cast<unsigned char>(image.image()[offset + i])); };
    return byte(0) << 16 | byte(1) << 8 | byte(2);
}

// The sizes expected of the screenshots are worked out from 540 x 960, so change them together.
const QMap<QString, QString> kLargerScreen{{"hw.lcd.width", "540"}, {"hw.lcd.height", "960"}, {"hw.lcd.density", "240"}};

}  // namespace

// Each test function gets a fleet of its own from FleetTest, so all of them can start Sim_01 on
// port 5554. A slot ending in _data supplies the rows for the slot of the same name without it.
class TestSimControl : public test_support::FleetTest {
    Q_OBJECT
private slots:
    void discovery_file_names_the_service_data();
    void discovery_file_names_the_service();
    void calls_need_the_token();
    void screenshot_fits_the_size_asked_data();
    void screenshot_fits_the_size_asked();
    void a_touch_marks_the_screen();
    void a_stream_sends_a_frame_after_a_touch();
    void adb_input_is_logged_data();
    void adb_input_is_logged();
};

// Without the token option the file is still expected, but without its gRPC entries.
void TestSimControl::discovery_file_names_the_service_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("serves");
    QTest::newRow("with a token") << QStringList{"-grpc-use-token"} << true;
    QTest::newRow("without") << QStringList{} << false;
}

// Written whole, for its owner only, by the engine (the process that runs
// the guest), and gone once the emulator stops.
void TestSimControl::discovery_file_names_the_service() {
    QFETCH(QStringList, options);
    QFETCH(bool, serves);
    fleet().sdk().add_avd("Sim_01");
    const int port = fleet().sdk().start_emulator("Sim_01", 5554, options);
    QVERIFY(port);
    QTRY_VERIFY(!discovery_file(port).isEmpty());
    const QString file = discovery_file(port);
    // With no live emulator, value(0) gives a default record with pid 0, so the comparison fails
    // instead of reading past the list.
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("pid_%1.ini").arg(sim::live_emulators().value(0).pid));
    namespace fs = std::filesystem;
    // The whole mode is compared, 01600 in octal, so a bit for the group or others fails as much
    // as a missing sticky bit.
    QCOMPARE(fs::status(file.toStdString()).permissions(),
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::sticky_bit);
    // Nothing else may lie in the folder, such as a temporary file left over from the writing.
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});

    const auto values = sim::read_ini(file);
    QCOMPARE(values.value("port.adb"), QString::number(port + 1));
    QCOMPARE(values.value("avd.name"), QString("Sim_01"));
    QCOMPARE(values.value("avd.id"), QString("Sim_01"));
    QCOMPARE(values.value("avd.dir"), fleet().sdk().avd_home() + "/Sim_01.avd");
    // Only the end is compared, so the program's path and whatever else precedes "-avd" are left
    // open.
    QVERIFY(values.value("cmdline").endsWith(QStringLiteral("\"-avd\" \"Sim_01\" \"-port\" \"%1\"").arg(port) +
                                             (serves ? " \"-grpc-use-token\"" : "")));
    QCOMPARE(values.value("emulator.build"), QString("12414864"));
    QCOMPARE(values.contains("grpc.port"), serves);
    QCOMPARE(values.contains("grpc.token"), serves);
    if (serves) {
        // A minimum, not an exact port: for console port 5554 it is 8554 or above.
        QVERIFY(values.value("grpc.port").toInt() >= port + 3000);
        // The size of the decoded token; its base64 text is longer, 88 characters with padding.
        QCOMPARE(QByteArray::fromBase64(values.value("grpc.token").toLatin1()).size(), 64);
    }

    // adb returning 0 does not mean that the emulator is gone, so both the process and its file
    // are waited for.
    QCOMPARE(adb(fleet().sdk(), port, {"emu", "kill"}), 0);
    QTRY_VERIFY(fleet().sdk().running().isEmpty());
    QTRY_VERIFY(discovery_file(port).isEmpty());
}

// Without the token, or with another, every call is refused: 16, UNAUTHENTICATED.
void TestSimControl::calls_need_the_token() {
    fleet().sdk().add_avd("Sim_01", sim::PLAY_IMAGE, kLargerScreen);
    const int port = fleet().sdk().start_emulator("Sim_01", 5554, {"-grpc-use-token"});
    QVERIFY(port);
    QTRY_VERIFY(!discovery_file(port).isEmpty());
    const Controller emulator(port);

    control::EmulatorStatus status;
    // Retried until the guest has booted. Each try makes a new context, as a used one can't be
    // sent again.
    QTRY_VERIFY(emulator.stub->getStatus(emulator.context().get(), {}, &status).ok() && status.booted());
    // rfind with position 0 matches at the start only, so a longer version with this prefix passes
    // too.
    QVERIFY(status.version().rfind("35.2.10", 0) == 0);
    QVERIFY(status.uptime() > 0);
    QMap<QString, QString> hardware;
    for (const control::Entry& entry : status.hardwareconfig().entry())
        hardware.insert(QString::fromStdString(entry.key()), QString::fromStdString(entry.value()));
    for (auto it = kLargerScreen.begin(); it != kLargerScreen.end(); ++it) QCOMPARE(hardware.value(it.key()), it.value());

    // One row sends no header at all, the other a wrong token; a call that reads and one that
    // changes the screen are both tried.
    for (const std::string bearer : {"none", "not-the-token"}) {
        control::EmulatorStatus refused;
        QCOMPARE(emulator.stub->getStatus(emulator.context(bearer).get(), {}, &refused).error_code(),
                 grpc::StatusCode::UNAUTHENTICATED);
        control::TouchEvent touch;
        touch.add_touches()->set_pressure(1);
        google::protobuf::Empty empty;
        QCOMPARE(emulator.stub->sendTouch(emulator.context(bearer).get(), touch, &empty).error_code(),
                 grpc::StatusCode::UNAUTHENTICATED);
    }
    // A refused touch must have no effect either: had it been applied before the check of its
    // token, it would be logged here.
    QCOMPARE(input_log(fleet().sdk(), port), QStringList());
}

// The picture keeps the display's shape and fits the box asked for, 0 leaving a side open. 1000 x
// 240 allows the smaller of 1000/540 and 240/960, a quarter, hence 135 x 240. 2000 x 2000 would
// allow more than 1, but the picture is not enlarged.
void TestSimControl::screenshot_fits_the_size_asked_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("given");
    QTest::newRow("the display's size") << int(control::ImageFormat::RGB888) << QSize(0, 0) << QSize(540, 960);
    QTest::newRow("half as wide") << int(control::ImageFormat::RGBA8888) << QSize(270, 0) << QSize(270, 480);
    QTest::newRow("a wide box") << int(control::ImageFormat::RGB888) << QSize(1000, 240) << QSize(135, 240);
    QTest::newRow("larger than the display") << int(control::ImageFormat::PNG) << QSize(2000, 2000) << QSize(540, 960);
}

void TestSimControl::screenshot_fits_the_size_asked() {
    QFETCH(int, format);
    QFETCH(QSize, asked);
    QFETCH(QSize, given);
    fleet().sdk().add_avd("Sim_01", sim::PLAY_IMAGE, kLargerScreen);
    const int port = fleet().sdk().start_emulator("Sim_01", 5554, {"-grpc-use-token"});
    QVERIFY(port);
    QTRY_VERIFY(!discovery_file(port).isEmpty());
    const control::Image image =
        Controller(port).screenshot(control::ImageFormat::ImgFormat(format), unsigned(asked.width()), unsigned(asked.height()));
    QCOMPARE(int(image.format().format()), format);
    QCOMPARE(QSize(int(image.format().width()), int(image.format().height())), given);
    QCOMPARE(image.format().rotation().rotation(), control::Rotation::PORTRAIT);
    const QByteArray bytes = QByteArray::fromStdString(image.image());
    // PNG data has no predictable length, so it is decoded for its size. The raw formats have an
    // exact one: 270 x 480 in RGBA8888 is 518400 bytes.
    if (format == control::ImageFormat::PNG) QCOMPARE(QImage::fromData(bytes, "PNG").size(), given);
    else QCOMPARE(bytes.size(), given.width() * given.height() * (format == control::ImageFormat::RGB888 ? 3 : 4));
}

void TestSimControl::a_touch_marks_the_screen() {
    fleet().sdk().add_avd("Sim_01", sim::PLAY_IMAGE, kLargerScreen);
    const int port = fleet().sdk().start_emulator("Sim_01", 5554, {"-grpc-use-token"});
    QVERIFY(port);
    QTRY_VERIFY(!discovery_file(port).isEmpty());
    const Controller emulator(port);
    const QPoint at(100, 650);
    const control::Image before = emulator.screenshot();

    QVERIFY(emulator.touch(at.x(), at.y(), 1).ok());
    QVERIFY(emulator.touch(at.x(), at.y(), 0).ok());
    QCOMPARE(input_log(fleet().sdk(), port),
             QStringList({"touch x=100 y=650 pressure=1 id=0", "touch x=100 y=650 pressure=0 id=0"}));
    const control::Image after = emulator.screenshot();
    // The sequence number must rise, while two frames may carry the same timestamp.
    QVERIFY(after.seq() > before.seq());
    QVERIFY(after.timestampus() >= before.timestampus());
    QVERIFY(pixel(after, at) != pixel(before, at));
    // Only around where it landed.
    QCOMPARE(pixel(after, at + QPoint(40, 0)), pixel(before, at + QPoint(40, 0)));
}

void TestSimControl::a_stream_sends_a_frame_after_a_touch() {
    fleet().sdk().add_avd("Sim_01");
    const int port = fleet().sdk().start_emulator("Sim_01", 5554, {"-grpc-use-token"});
    QVERIFY(port);
    QTRY_VERIFY(!discovery_file(port).isEmpty());
    const Controller emulator(port);
    const QPoint at(200, 300);
    control::ImageFormat asked;
    asked.set_format(control::ImageFormat::RGB888);
    // Kept in a variable because the context must outlive the stream, and because it is needed
    // below to cancel it.
    const auto stream_context = emulator.context();
    const auto frames = emulator.stub->streamScreenshot(stream_context.get(), asked);
    control::Image first;
    // Reading one frame before the touch shows that the stream runs and gives the unmarked colour
    // to compare with.
    QVERIFY(frames->Read(&first));

    QVERIFY(emulator.touch(at.x(), at.y(), 1).ok());
    control::Image frame;
    std::uint32_t last_seq = first.seq();
    // Frames without the mark may still arrive after the touch, so these are passed over, each
    // checked for a higher sequence number. The context's deadline bounds the wait.
    while (frames->Read(&frame) && pixel(frame, at) == pixel(first, at)) {
        QVERIFY(frame.seq() > last_seq);
        last_seq = frame.seq();
    }
    QVERIFY2(pixel(frame, at) != pixel(first, at), "no frame showed the touch");
    // Finish() waits for the stream to end, so the client cancels it first; a stream that had run
    // into its deadline would give another code.
    stream_context->TryCancel();
    QCOMPARE(frames->Finish().error_code(), grpc::StatusCode::CANCELLED);
}

// A swipe logs its two ends and the lift, not its duration. In text, %s stands for a space. Keys
// may be given by name or number, 3 being GoHome, and each gets its own line.
void TestSimControl::adb_input_is_logged_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("tap") << QStringList{"tap", "10", "20"}
                         << QStringList{"touch x=10 y=20 pressure=1 id=0 via=adb", "touch x=10 y=20 pressure=0 id=0 via=adb"};
    QTest::newRow("swipe") << QStringList{"swipe", "10", "20", "30", "40", "300"}
                           << QStringList{"touch x=10 y=20 pressure=1 id=0 via=adb", "touch x=30 y=40 pressure=1 id=0 via=adb",
                                          "touch x=30 y=40 pressure=0 id=0 via=adb"};
    QTest::newRow("text") << QStringList{"text", "hello%sworld"} << QStringList{"text \"hello world\" via=adb"};
    QTest::newRow("keys") << QStringList{"keyevent", "KEYCODE_BACK", "3", "KEYCODE_X"}
                          << QStringList{"key key=GoBack type=keypress via=adb", "key key=GoHome type=keypress via=adb",
                                         "key key=x type=keypress via=adb"};
}

// As the service's events, and on the same screen: the tap's mark shows in
// the service's screenshot.
void TestSimControl::adb_input_is_logged() {
    QFETCH(QStringList, command);
    QFETCH(QStringList, logged);
    fleet().sdk().add_avd("Sim_01");
    const int port = fleet().sdk().start_emulator("Sim_01", 5554, {"-grpc-use-token"});
    QVERIFY(port);
    QTRY_VERIFY(!discovery_file(port).isEmpty());
    const control::Image before = Controller(port).screenshot();
    QCOMPARE(adb(fleet().sdk(), port, QStringList{"shell", "input"} + command), 0);
    // Read without waiting, so the input must be in the log by the time adb exits.
    QCOMPARE(input_log(fleet().sdk(), port), logged);
    if (command.first() == "tap") QVERIFY(pixel(Controller(port).screenshot(), {10, 20}) != pixel(before, {10, 20}));
}

// Runs on a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestSimControl)
#include "test_sim_control.moc"
