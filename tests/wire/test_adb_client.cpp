// The driver's clients of adb's server and of the emulator consoles against
// the simulated SDK's real server and emulator processes: starting the
// server, shell protocol v2 and plain shell, the server's refusals, the
// console's token, and requests that end at their time limit.
#include "adb_server.h"
#include "emulator_console.h"
#include "fleet_test.h"
#include "sdk_paths.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace veltrane;
using test_support::error_of;

namespace {

QString serial_of(int port) { return QStringLiteral("emulator-%1").arg(port); }

}  // namespace

class TestAdbClient : public test_support::FleetTest {
    Q_OBJECT
public:
    TestAdbClient() : FleetTest({.boot_delay_ms = 0}) {}

private slots:
    void starts_the_server_when_its_port_is_silent();
    void shell_answers_and_refusals_data();
    void shell_answers_and_refusals();
    void console_faults_data();
    void console_faults();
    void server_request_ends_at_its_time_limit();
};

// "adb start-server" runs only when the port does not answer, and again
// after someone else ended the server.
void TestAdbClient::starts_the_server_when_its_port_is_silent() {
    const AdbServer server(sdk_paths::adb(fleet().sdk().root()));
    QCOMPARE(AdbServer::port(), qEnvironmentVariableIntValue("ANDROID_ADB_SERVER_PORT"));
    const QString record = fleet().sdk().state() + "/adb_server.ini";
    QVERIFY(!QFile::exists(record));
    QCOMPARE(server.devices(15), QString());
    QVERIFY(QFile::exists(record));
    fleet().sdk().add_avd("Sim_01");
    const int port = fleet().sdk().start_emulator("Sim_01");
    QVERIFY(port);
    QCOMPARE(server.devices(15), serial_of(port) + "\tdevice\n");
    QCOMPARE(QProcess::execute(fleet().sdk().tool("platform-tools/adb"), {"kill-server"}), 0);
    QVERIFY(!QFile::exists(record));
    QCOMPARE(server.devices(15), serial_of(port) + "\tdevice\n");
    QVERIFY(QFile::exists(record));
}

void TestAdbClient::shell_answers_and_refusals_data() {
    QTest::addColumn<QString>("option");  // the AVD's "sim.KEY=VALUE", if any
    QTest::addColumn<QString>("serial");  // empty: the AVD's
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");  // "output|errors|exit code", or "error: " and the sentence
    const QString missing = "cat: /sys/class/net/nope/address: No such file or directory\n";
    QTest::newRow("shell v2") << ""
                              << ""
                              << "getprop sys.boot_completed"
                              << "1\n||0";
    QTest::newRow("shell v2, exit code and errors") << ""
                                                    << ""
                                                    << "cat /sys/class/net/nope/address"
                                                    << "|" + missing + "|1";
    QTest::newRow("plain shell") << "sim.shell_v2=false"
                                 << ""
                                 << "getprop sys.boot_completed"
                                 << "1\n||0";
    QTest::newRow("plain shell, errors as output") << "sim.shell_v2=false"
                                                   << ""
                                                   << "cat /sys/class/net/nope/address" << missing + "||0";
    // As Android's sh: commands in a row, the exit code the last one's.
    const QString in_a_row = "cat /sys/class/net/nope/address; echo M $?; echo M >&2; getprop sys.boot_completed";
    QTest::newRow("shell v2, commands in a row") << ""
                                                 << "" << in_a_row << "M 1\n1\n|" + missing + "M\n|0";
    QTest::newRow("plain shell, commands in a row") << "sim.shell_v2=false"
                                                    << "" << in_a_row << missing + "M 1\nM\n1\n||0";
    QTest::newRow("shell v2, the last one fails") << ""
                                                  << ""
                                                  << "getprop sys.boot_completed; cat /sys/class/net/nope/address"
                                                  << "1\n|" + missing + "|1";
    QTest::newRow("offline") << "sim.online_delay_ms=600000"
                             << ""
                             << "getprop sys.boot_completed"
                             << "error: SERIAL is still starting. Try again once Android has connected to adb.";
    QTest::newRow("unknown serial") << ""
                                    << "emulator-5999"
                                    << "getprop sys.boot_completed"
                                    << "error: device 'emulator-5999' not found";
    QTest::newRow("device closes the service") << "sim.guest_fail=true"
                                               << ""
                                               << "getprop sys.boot_completed"
                                               << "error: closed";
}

void TestAdbClient::shell_answers_and_refusals() {
    QFETCH(QString, option);
    QFETCH(QString, serial);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    QMap<QString, QString> config;
    if (!option.isEmpty()) config.insert(option.section('=', 0, 0), option.section('=', 1));
    fleet().sdk().add_avd("Sim_01", sim::PLAY_IMAGE, config);
    const int port = fleet().sdk().start_emulator("Sim_01");
    QVERIFY(port);
    if (serial.isEmpty()) serial = serial_of(port);
    const AdbServer server(sdk_paths::adb(fleet().sdk().root()));
    QString seen;
    try {
        const ToolOutput result = server.shell(serial, command, 8);
        seen = result.output + "|" + result.errors + "|" + QString::number(result.exit_code);
    } catch (const VeltraneError& error) {
        seen = "error: " + error.message();
    }
    QCOMPARE(seen, QString(expected).replace("SERIAL", serial));
}

void TestAdbClient::console_faults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("name");  // what avd name gives: a name, or "error: " and the sentence
    QTest::addColumn<QString>("kill");  // what kill raises, "<no error>" when it stopped the emulator
    const QString file = QDir::toNativeSeparators(QStringLiteral("HOME/.emulator_console_auth_token"));
    QTest::newRow("token read") << ""
                                << "Sim_01"
                                << "<no error>";
    QTest::newRow("token file missing") << "missing"
                                        << ""
                                        << "The emulator console asks for the token in " + file + ", which does not exist.";
    QTest::newRow("token file unreadable") << "folder"
                                           << ""
                                           << "The emulator console asks for the token in " + file +
                                                  ", which cannot be read: it is not a regular file.";
    QTest::newRow("token refused") << "other_token"
                                   << ""
                                   << "The console of SERIAL refused the token in " + file +
                                          ": KO: authentication token does not match ~/.emulator_console_auth_token";
    QTest::newRow("closes without an answer") << "sim.name_query=fail"
                                              << "error: The console of SERIAL closed the connection before its answer to "
                                                 "“avd name” was complete."
                                              << "<no error>";
    QTest::newRow("never sends OK") << "sim.name_query=silent"
                                    << "error: The console of SERIAL did not answer “avd name” within 1 seconds."
                                    << "<no error>";
    QTest::newRow("nothing listens") << "no_emulator"
                                     << "error: Could not connect to the console of SERIAL: nothing listens on port PORT."
                                     << "Could not connect to the console of SERIAL: nothing listens on port PORT.";
}

void TestAdbClient::console_faults() {
    QFETCH(QString, fault);
    QFETCH(QString, name);
    QFETCH(QString, kill);
    QMap<QString, QString> config;
    if (fault.startsWith("sim.")) config.insert(fault.section('=', 0, 0), fault.section('=', 1));
    if (fault == "other_token") config.insert("sim.console_token", "not-the-users-token");
    fleet().sdk().add_avd("Sim_01", sim::PLAY_IMAGE, config);
    const int port = fault == "no_emulator" ? test_support::free_console_port() : fleet().sdk().start_emulator("Sim_01");
    QVERIFY(port);
    const QString token = fleet().env().path("home/.emulator_console_auth_token");
    // The emulator writes the token once its console listens, a moment after its start.
    if (fault == "missing" || fault == "folder") {
        QTRY_VERIFY(QFile::exists(token));
        QVERIFY(QFile::remove(token));
    }
    if (fault == "folder") QVERIFY(QDir().mkpath(token));
    if (fault == "other_token") test_support::write_file(token, "the-users-token\n");
    const auto fill = [&](QString text) {
        return text.replace("SERIAL", serial_of(port))
            .replace("PORT", QString::number(port))
            .replace(QDir::toNativeSeparators("HOME/"), QDir::toNativeSeparators(fleet().env().path("home") + "/"));
    };
    QString named;
    try {
        named = emulator_console::avd_name(port, 1);
    } catch (const VeltraneError& error) {
        named = "error: " + error.message();
    }
    QCOMPARE(named, fill(name));
    QCOMPARE(error_of([&] { emulator_console::kill(port, 15); }), fill(kill));
    if (kill == "<no error>") QTRY_VERIFY(fleet().sdk().running().isEmpty());
}

void TestAdbClient::server_request_ends_at_its_time_limit() {
    const AdbServer server(sdk_paths::adb(fleet().sdk().root()));
    QCOMPARE(server.devices(15), QString());
    fleet().sdk().set_option("adb_latency_ms", "5000");
    QCOMPARE(error_of([&] { server.devices(1); }), QString("The adb server did not answer “host:devices” within 1 seconds."));
}

QTEST_GUILESS_MAIN(TestAdbClient)
#include "test_adb_client.moc"
