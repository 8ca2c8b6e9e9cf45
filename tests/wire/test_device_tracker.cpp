// The open host:track-devices connection against a server of the test's
// own: lists however the bytes arrive, and a reconnect after anything else.
#include "device_tracker.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace veltrane;

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestDeviceTracker : public QObject {
    Q_OBJECT
private slots:
    void lists_as_they_arrive_data();
    void lists_as_they_arrive();
    void a_flood_of_lists_is_read_as_its_newest();
    void reconnects_after_a_fault_data();
    void reconnects_after_a_fault();
};

namespace {

// A server on a free port that answers each connection with `chunks`, one
// write each, and counts the connections.
struct FakeServer {
    explicit FakeServer(QList<QByteArray> chunks, bool close_after = false) {
        server.listen(QHostAddress::LocalHost);
        qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(server.serverPort()));
        QObject::connect(&server, &QTcpServer::newConnection, [this, chunks, close_after] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(client, &QTcpSocket::readyRead, client, [client, chunks, close_after] {
                    if (!client->readAll().endsWith("host:track-devices")) return;
                    for (const QByteArray& chunk : chunks) {
                        client->write(chunk);
                        client->flush();
                        client->waitForBytesWritten(1000);
                        QTest::qWait(20);
                    }
                    if (close_after) client->disconnectFromHost();
                });
            }
        });
    }
    QTcpServer server;
    int connections = 0;
};

// A list as the server frames it: four hex digits of length, then the lines.
QByteArray framed(const QByteArray& lines) { return QByteArray::number(lines.size(), 16).rightJustified(4, '0') + lines; }

}  // namespace

void TestDeviceTracker::lists_as_they_arrive_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("lists");
    const QByteArray one = framed("emulator-5554\tdevice\n"), two = framed("emulator-5554\tdevice\nemulator-5556\toffline\n");
    // Lists that arrive together are one change: the newest.
    QTest::newRow("whole") << QList<QByteArray>{"OKAY" + one + two} << QStringList({"emulator-5554:1 emulator-5556:0"});
    QTest::newRow("byte by byte") << [&] {
        QList<QByteArray> bytes;
        for (char c : QByteArray("OKAY" + one)) bytes << QByteArray(1, c);
        return bytes;
    }() << QStringList{"emulator-5554:1"};
    // A list that changes nothing of what is told is not told again.
    QTest::newRow("empty list, others left out")
        << QList<QByteArray>{"OKAY0000", framed("R58M123ABC\tdevice\nemulator-5558\tunauthorized\n"),
                             framed("emulator-5555\tdevice\nemulator-99999\tdevice\nemulator-5684\toffline\n")}
        << QStringList({""});
}

void TestDeviceTracker::lists_as_they_arrive() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, lists);
    FakeServer server(chunks);
    DeviceTracker tracker("/no/adb");
    QStringList seen;
    connect(&tracker, &DeviceTracker::listed, this, [&](const QList<ListedEmulator>& emulators) {
        QStringList serials;
        for (const auto& emulator : emulators) serials << emulator.serial + (emulator.online ? ":1" : ":0");
        seen << serials.join(' ');
    });
    tracker.start();
    QTRY_COMPARE(seen, lists);
    QCOMPARE(server.connections, 1);
}

// A hostile server: 300 lists of 2,000 serials no emulator has, as fast as
// the socket takes them, each different, then one real change.
void TestDeviceTracker::a_flood_of_lists_is_read_as_its_newest() {
    QList<QByteArray> chunks{"OKAY"};
    QByteArray burst;
    for (int list = 0; list < 300; ++list) {
        QByteArray lines = "emulator-5554\tdevice\n";
        for (int serial = 0; serial < 2000; ++serial)
            lines += "emulator-" + QByteArray::number(10000 + list * 7 + serial) + "\tdevice\n";
        burst += framed(lines);
    }
    chunks << burst << framed("emulator-5554\tdevice\nemulator-5556\toffline\n");
    FakeServer server(chunks);
    DeviceTracker tracker("/no/adb");
    QStringList seen;
    connect(&tracker, &DeviceTracker::listed, this, [&](const QList<ListedEmulator>& emulators) {
        QStringList serials;
        for (const auto& emulator : emulators) serials << emulator.serial;
        seen << serials.join(' ');
    });
    tracker.start();
    QTRY_COMPARE_WITH_TIMEOUT(seen.value(seen.size() - 1), QString("emulator-5554 emulator-5556"), 10000);
    // Whether the first list is read alone or together with the flood
    // depends on when it arrives; either way no list of the flood but the
    // newest is told twice over.
    QVERIFY2(seen.size() <= 2, qPrintable(seen.join(" | ")));
    if (seen.size() == 2) QCOMPARE(seen[0], QString("emulator-5554"));
}

void TestDeviceTracker::reconnects_after_a_fault_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("close");
    QTest::newRow("refused") << QList<QByteArray>{"FAIL0004nope"} << false;
    QTest::newRow("refused without a reason") << QList<QByteArray>{"FAIL0000"} << false;
    QTest::newRow("neither OKAY nor FAIL") << QList<QByteArray>{"HTTP/1.1 400"} << false;
    QTest::newRow("length not hex") << QList<QByteArray>{"OKAYzz17emulator-5554"} << false;
    QTest::newRow("closed mid-list") << QList<QByteArray>{"OKAY0015emulator-55"} << true;
    QTest::newRow("server went away") << QList<QByteArray>{"OKAY0000"} << true;
}

void TestDeviceTracker::reconnects_after_a_fault() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, close);
    FakeServer server(chunks, close);
    DeviceTracker tracker("/no/adb");
    int lists = 0;
    connect(&tracker, &DeviceTracker::listed, this, [&] { ++lists; });
    tracker.start();
    QTRY_VERIFY_WITH_TIMEOUT(server.connections >= 3, 10000);
    QVERIFY(lists <= server.connections);
}

QTEST_GUILESS_MAIN(TestDeviceTracker)
#include "test_device_tracker.moc"
