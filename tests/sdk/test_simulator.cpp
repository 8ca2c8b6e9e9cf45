// The simulated SDK itself, where a fault would mislead every other test:
// real port binding, adb's view before and after a kill, and the files
// that avdmanager writes. Driven through the real tool runner.
#include "android_sdk.h"
#include "simulated_sdk.h"
#include "veltrane_error.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

using namespace veltrane;
using test_support::SimulatedSdk;

namespace {

bool can_bind(int port) {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, quint16(port));
}

QString error_of(const QStringList& command) {
    try {
        _run(command, 15, QStringLiteral("no\n"));
    } catch (const VeltraneError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

class TestSimulator : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emulator_holds_its_ports_until_killed();
    void emulator_refusals_data();
    void emulator_refusals();
    void avdmanager_create_writes_avd_files();
    void avdmanager_create_refusals_data();
    void avdmanager_create_refusals();

private:
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    std::unique_ptr<SimulatedSdk> sdk_;
};

void TestSimulator::init() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    sdk_ = std::make_unique<SimulatedSdk>(*env_);
}

void TestSimulator::cleanup() {
    sdk_.reset();
    env_.reset();
}

void TestSimulator::emulator_holds_its_ports_until_killed() {
    sdk_->add_avd("Sim_01");
    const AndroidSdk sdk(sdk_->root());
    const int port = sdk_->start_emulator("Sim_01");
    QVERIFY(port != 0);
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    QVERIFY(!can_bind(port));
    QVERIFY(!can_bind(port + 1));
    QVERIFY(_run({sdk.adb, "devices"}).contains(serial + "\tdevice\n"));
    QCOMPARE(sdk._adb(serial, {"emu", "avd", "name"}), QString("Sim_01\nOK\n"));

    sdk._adb(serial, {"emu", "kill"});
    QTRY_VERIFY(sdk_->running().isEmpty());
    QCOMPARE(_run({sdk.adb, "devices"}), QString("List of devices attached\n\n"));
    QTRY_VERIFY(can_bind(port) && can_bind(port + 1));
    QVERIFY(error_of({sdk.adb, "-s", serial, "emu", "kill"}).contains("not found"));
}

void TestSimulator::emulator_refusals_data() {
    QTest::addColumn<QString>("avd");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown AVD") << "Nope" << "" << "Unknown AVD name [Nope]";
    QTest::newRow("busy port") << "Sim_01" << "busy" << "Could not bind to console port";
    QTest::newRow("already running") << "Sim_01" << "running" << "-read-only";
    QTest::newRow("crash with log") << "Sim_01" << "sim.crash=FATAL | no graphics" << "FATAL | no graphics";
    QTest::newRow("crash, empty log") << "Sim_01" << "sim.crash_silent=true" << "Command failed: emulator";
}

void TestSimulator::emulator_refusals() {
    QFETCH(QString, avd);
    QFETCH(QString, config);
    QFETCH(QString, message);
    QMap<QString, QString> extra;
    if (config.startsWith("sim.")) extra.insert(config.section('=', 0, 0), config.section('=', 1));
    sdk_->add_avd("Sim_01", sim::PLAY_IMAGE, extra);
    if (config == "running") QVERIFY(sdk_->start_emulator("Sim_01"));
    const int port = test_support::free_console_port();
    QTcpServer holder;
    if (config == "busy") QVERIFY(holder.listen(QHostAddress::LocalHost, quint16(port + 1)));
    const QString error = error_of({AndroidSdk(sdk_->root()).emulator, "-avd", avd, "-port", QString::number(port)});
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestSimulator::avdmanager_create_writes_avd_files() {
    const AndroidSdk sdk(sdk_->root());
    _run({*sdk.avdmanager, "create", "avd", "-n", "Made_01", "-k", sim::PLAY_IMAGE, "-d", "Galaxy Nexus"}, 30,
         QStringLiteral("no\n"));
    const QString home = sdk_->avd_home();
    QVERIFY(QFile(home + "/Made_01.ini").open(QIODevice::ReadOnly));
    QFile ini(home + "/Made_01.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("path=" + home.toUtf8() + "/Made_01.avd\n"));
    QFile config(home + "/Made_01.avd/config.ini");
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    QVERIFY(text.contains("image.sysdir.1=system-images\\android-35\\google_apis_playstore\\x86_64\\\n"));
    QVERIFY(text.contains("PlayStore.enabled=true\n"));
    QVERIFY(text.contains("hw.device.name=Galaxy Nexus\n"));
    QVERIFY(_run({sdk.emulator, "-list-avds"}).endsWith("\nMade_01\n"));
}

void TestSimulator::avdmanager_create_refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("message");
    QTest::newRow("existing name") << "Old_01" << sim::PLAY_IMAGE << "pixel_7"
                                   << "Error: Android Virtual Device 'Old_01' already exists.\nUse --force if you want to replace it.";
    QTest::newRow("image not installed") << "New_01" << sim::OLDER_PLAY_IMAGE << "pixel_7"
                                         << "Error: Package path is not valid. Valid system image paths are:\nnull";
    QTest::newRow("unknown profile") << "New_01" << sim::PLAY_IMAGE << "pixel_99"
                                     << "Error: No device found matching --device pixel_99.";
}

void TestSimulator::avdmanager_create_refusals() {
    QFETCH(QString, name);
    QFETCH(QString, image);
    QFETCH(QString, profile);
    QFETCH(QString, message);
    sdk_->add_avd("Old_01");
    const AndroidSdk sdk(sdk_->root());
    QCOMPARE(error_of({*sdk.avdmanager, "create", "avd", "-n", name, "-k", image, "-d", profile}), message);
    if (name != "Old_01") QVERIFY(!QFile::exists(sdk_->avd_home() + "/" + name + ".ini"));
}

QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
