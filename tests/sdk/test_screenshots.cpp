// Pictures of simulated emulators' screens through adb's server: a PNG that
// differs by device, one sentence for a device that gives none, and the
// bound of 16 MiB on one.
#include "android_sdk.h"
#include "fleet_test.h"
#include "screenshots.h"
#include "veltrane_error.h"

#include <QImage>
#include <QTest>

using namespace veltrane;
using test_support::error_of;

// Each test builds its own Screenshots over the fleet's SDK folder, starts the emulators it needs
// and passes take() the AVD's name together with the serial that running() reports for it.
class TestScreenshots : public test_support::FleetTest {
    Q_OBJECT
public:
    // Both AVDs exist before a test runs, but neither is started. Designated initialisers must
    // keep the order in which the options are declared.
    TestScreenshots() : FleetTest({.boot_delay_ms = 0, .avds = {"Play_01", "Play_02"}}) {}

private slots:
    void each_device_shows_its_own_screen();
    void a_device_without_a_picture_is_named_data();
    void a_device_without_a_picture_is_named();
    void a_picture_of_up_to_16_mib_is_taken_data();
    void a_picture_of_up_to_16_mib_is_taken();
};

void TestScreenshots::each_device_shows_its_own_screen() {
    const AndroidSdk sdk(fleet().sdk().root());
    const Screenshots screenshots(sdk);
    QVERIFY(fleet().sdk().start_emulator("Play_01"));
    QVERIFY(fleet().sdk().start_emulator("Play_02"));
    const auto serials = fleet().sdk().running();
    QImage first, second;
    QVERIFY(first.loadFromData(screenshots.take("Play_01", serials.value("Play_01")), "PNG"));
    QVERIFY(second.loadFromData(screenshots.take("Play_02", serials.value("Play_02")), "PNG"));
    QVERIFY(first.width() >= 200 && first.height() > first.width());
    // Images of different sizes also compare as unequal, so equal sizes are required first; the
    // inequality below then comes from the pixels.
    QCOMPARE(second.size(), first.size());
    QVERIFY(first != second);
}

void TestScreenshots::a_device_without_a_picture_is_named_data() {
    QTest::addColumn<QString>("screencap");  // the guest's answer, or "stopped"
    QTest::addColumn<QString>("sentence");   // %1: the serial
    QTest::newRow("not a picture") << "text"
                                   << "Could not take a screenshot of Play_01: the device did not answer with a picture.";
    QTest::newRow("refused") << "refuse"
                             << "Could not take a screenshot of Play_01. %1 refused “exec:screencap -p”: closed.";
    // The sentence holds %1 twice, and one arg() call replaces both with the serial.
    QTest::newRow("stopped") << "stopped"
                             << "Could not take a screenshot of Play_01. %1 refused “exec:screencap -p”: device '%1' not found.";
}

void TestScreenshots::a_device_without_a_picture_is_named() {
    QFETCH(QString, screencap);
    QFETCH(QString, sentence);
    const AndroidSdk sdk(fleet().sdk().root());
    const Screenshots screenshots(sdk);
    QVERIFY(fleet().sdk().start_emulator("Play_01"));
    // The serial is read while the emulator runs, because a stopped one has no entry in running().
    const QString serial = fleet().sdk().running().value("Play_01");
    if (screencap == "stopped") {
        sdk.stop(serial);
        // Without this wait the picture could be asked for while the emulator is still shutting
        // down, and the answer might differ from "not found".
        QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().isEmpty(), 10000);
    } else {
        fleet().sdk().set_avd_option("Play_01", "screencap", screencap);
    }
    QCOMPARE(error_of([&] { screenshots.take("Play_01", serial); }), sentence.arg(serial));
}

void TestScreenshots::a_picture_of_up_to_16_mib_is_taken_data() {
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<bool>("taken");
    // 16 << 20 is 16777216 bytes. The type must match the column's exactly, since QFETCH checks
    // it. The rows on either side of the bound show that it is inclusive.
    const qsizetype bound = qsizetype(16) << 20;
    QTest::newRow("exactly 16 MiB") << bound << true;
    QTest::newRow("16 MiB and one byte") << bound + 1 << false;
    QTest::newRow("a byte less") << bound - 1 << true;
}

void TestScreenshots::a_picture_of_up_to_16_mib_is_taken() {
    QFETCH(qsizetype, bytes);
    QFETCH(bool, taken);
    const AndroidSdk sdk(fleet().sdk().root());
    const Screenshots screenshots(sdk);
    QVERIFY(fleet().sdk().start_emulator("Play_01"));
    const QString serial = fleet().sdk().running().value("Play_01");
    // The device's picture, followed by zero bytes up to the length.
    fleet().sdk().set_avd_option("Play_01", "screencap", "padded:" + QString::number(bytes));
    QByteArray picture;
    // The lambda hands the bytes out through `picture`, which stays empty when take() throws. One
    // comparison covers both outcomes, as error_of gives "<no error>" when nothing is raised.
    QCOMPARE(error_of([&] { picture = screenshots.take("Play_01", serial); }),
             taken ? QString("<no error>")
                   : QString("Could not take a screenshot of Play_01. The adb server sent more than 16 MiB in answer to "
                             "“exec:screencap -p”; the answer was dropped."));
    // A refused picture leaves nothing to measure or decode.
    if (!taken) return;
    QCOMPARE(picture.size(), bytes);
    // The padding must arrive uncut, yet the image still decodes, because a PNG ends at its own
    // end chunk and the zero bytes after it are not part of the picture.
    QVERIFY(QImage::fromData(picture, "PNG").width() >= 200);
}

QTEST_GUILESS_MAIN(TestScreenshots)
#include "test_screenshots.moc"
