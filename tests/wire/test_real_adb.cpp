// The driver's client of adb's server against the real server (Debian's adb
// package) and simulated devices that speak adb's transport protocol: the
// real server's framing, its refusals, and shell protocol v2 and plain shell
// as it relays them, which the simulated server can only imitate.
#include "adb_server.h"
#include "android_sdk.h"
#include "simulated_fleet.h"
#include "veltrane_error.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace veltrane;
using test_support::FleetSetup;
using test_support::SimulatedFleet;

class TestRealAdb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lists_each_device_once();
    void shell_answers_data();
    void shell_answers();
    void refresh_sees_the_devices_running();

private:
    // A device for the AVD on the first free pair from `from_port`; its serial.
    QString start_device(const QString& name, int from_port, bool shell_v2);
    QStringList listed() const { return server_->devices(15).split('\n', Qt::SkipEmptyParts); }

    std::unique_ptr<SimulatedFleet> fleet_;
    std::unique_ptr<AdbServer> server_;
    std::vector<std::unique_ptr<QProcess>> devices_;
    QString v2_serial_, plain_serial_;
};

QString TestRealAdb::start_device(const QString& name, int from_port, bool shell_v2) {
    const int port = test_support::free_console_port(from_port);
    if (!port) return {};
    fleet_->sdk().add_avd(name);
    QStringList arguments{name, QString::number(port), fleet_->sdk().avd_home() + "/" + name + ".avd"};
    if (!shell_v2) arguments << "--no-shell-v2";
    auto device = std::make_unique<QProcess>();
    device->setProcessChannelMode(QProcess::ForwardedChannels);
    device->start(ANDROID_SIM_DEVICE, arguments);
    if (!device->waitForStarted()) return {};
    devices_.push_back(std::move(device));
    return QStringLiteral("emulator-%1").arg(port);
}

void TestRealAdb::initTestCase() {
    const QString real_adb = QStandardPaths::findExecutable("adb");
    if (real_adb.isEmpty()) QSKIP("Debian's adb package is not installed; ./scripts/test installs it.");
    fleet_ = std::make_unique<SimulatedFleet>(FleetSetup{.boot_delay_ms = 0});
    // The SDK's adb is the real one: the driver starts its server, and
    // SimulatedSdk's cleanup ends it with "adb kill-server" on this port.
    const QString adb = fleet_->sdk().tool("platform-tools/adb");
    QVERIFY(QFile::remove(adb));
    QVERIFY(QFile::link(QFileInfo(real_adb).canonicalFilePath(), adb));
    server_ = std::make_unique<AdbServer>(AndroidSdk(fleet_->sdk().root()).adb);
    // Started before the devices, which then announce themselves to it.
    QCOMPARE(test_support::error_of([&] { server_->devices(15); }), "<no error>");
    v2_serial_ = start_device("Real_01", 5554, true);
    QVERIFY(!v2_serial_.isEmpty());
    plain_serial_ = start_device("Real_02", v2_serial_.section('-', 1).toInt() + 2, false);
    QVERIFY(!plain_serial_.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(v2_serial_ + "\tdevice") && listed().contains(plain_serial_ + "\tdevice"), 15000);
}

void TestRealAdb::cleanupTestCase() {
    for (auto& device : devices_) {
        device->kill();
        device->waitForFinished();
    }
    server_.reset();
    fleet_.reset();
}

// Each device once and online, whatever else the server found on the
// machine's emulator ports when it started.
void TestRealAdb::lists_each_device_once() {
    const QStringList lines = listed();
    QCOMPARE(lines.filter(v2_serial_ + "\t"), QStringList{v2_serial_ + "\tdevice"});
    QCOMPARE(lines.filter(plain_serial_ + "\t"), QStringList{plain_serial_ + "\tdevice"});
}

void TestRealAdb::shell_answers_data() {
    QTest::addColumn<QString>("device");  // "v2", "plain", or a serial
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");  // "output|errors|exit code", or "error: " and the sentence
    const QString missing = "cat: /sys/class/net/nope/address: No such file or directory\n";
    QTest::newRow("shell v2") << "v2"
                              << "getprop sys.boot_completed"
                              << "1\n||0";
    QTest::newRow("shell v2, the guest's AVD name") << "v2"
                                                    << "getprop ro.boot.qemu.avd_name"
                                                    << "Real_01\n||0";
    QTest::newRow("shell v2, exit code and errors") << "v2"
                                                    << "cat /sys/class/net/nope/address"
                                                    << "|" + missing + "|1";
    QTest::newRow("shell v2, command not found") << "v2"
                                                 << "frobnicate"
                                                 << "|/system/bin/sh: frobnicate: inaccessible or not found\n|127";
    QTest::newRow("plain shell") << "plain"
                                 << "getprop sys.boot_completed"
                                 << "1\n||0";
    QTest::newRow("plain shell, errors as output") << "plain"
                                                   << "cat /sys/class/net/nope/address" << missing + "||0";
    QTest::newRow("unknown serial") << "emulator-5999"
                                    << "getprop sys.boot_completed"
                                    << "error: device 'emulator-5999' not found";
}

void TestRealAdb::shell_answers() {
    QFETCH(QString, device);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    const QString serial = device == "v2" ? v2_serial_ : device == "plain" ? plain_serial_ : device;
    QString seen;
    try {
        const ToolOutput result = server_->shell(serial, command, 8);
        seen = result.output + "|" + result.errors + "|" + QString::number(result.exit_code);
    } catch (const VeltraneError& error) {
        seen = "error: " + error.message();
    }
    QCOMPARE(seen, expected);
}

// The refresh names each device by its console and measures its guest.
void TestRealAdb::refresh_sees_the_devices_running() {
    const QList<Device> devices = AndroidSdk(fleet_->sdk().root()).devices();
    for (const QString& serial : {v2_serial_, plain_serial_}) {
        const auto found = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.serial == serial; });
        QVERIFY2(found != devices.end(), qPrintable(serial));
        const int index = (serial.section('-', 1).toInt() - 5554) / 2;  // the simulated guest's addresses
        QCOMPARE(found->name, serial == v2_serial_ ? "Real_01" : "Real_02");
        QCOMPARE(state_text(found->state), "Running");
        QCOMPARE(found->ip_text(), "10.0.2." + QString::number(16 + index));
        QCOMPARE(found->mac_text(), QString::asprintf("02:15:b2:00:00:%02x", index));
    }
}

QTEST_GUILESS_MAIN(TestRealAdb)
#include "test_real_adb.moc"
