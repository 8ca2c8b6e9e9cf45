// The simulated SDK itself, where a fault would mislead every other test:
// real port binding, adb's view before and after a kill or a crash, the
// memory and log a running emulator really grows, and the files that
// avdmanager writes. Driven through the real tool runner.
#include "android_sdk.h"
#include "fleet_test.h"
#include "sim_state.h"
#include "veltrane_error.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

using namespace veltrane;
using test_support::error_of;

namespace {

// True if the port is free on the IPv4 loopback address. The server is destroyed on return, so the
// probe itself does not keep the port.
bool can_bind(int port) {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, quint16(port));
}

// What the program says when it fails, as the runner reports it.
QString run_error(const QString& program, const QStringList& arguments) {
    return error_of([&] {
        // run_program hands back a non-zero exit code as a result, so the failure is thrown here
        // for error_of to catch. The "no" answers a tool that asks a question on its input.
        const ToolOutput result = run_program(program, arguments, 15, QStringLiteral("no\n"));
        if (result.exit_code != 0) throw result.failure();
    });
}

// A tool's bytes as it printed them, CR LF and all.
struct Printed {
    // Stays -1 when the process did not start or finish in time, so comparisons with 0 or 1 both
    // fail.
    int exit_code = -1;
    QByteArray output, errors;
};

Printed raw_run(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that cannot start ends up here too. A process that is still running is killed when
    // `process` is destroyed.
    if (!process.waitForFinished(15000)) return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// An empty ceiling removes the variable instead of setting it to nothing, so that a value
// inherited from the surrounding environment cannot reach the server.
QProcessEnvironment with_scan_ceiling(const QString& ceiling) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (ceiling.isEmpty()) environment.remove("ADB_LOCAL_TRANSPORT_MAX_PORT");
    else environment.insert("ADB_LOCAL_TRANSPORT_MAX_PORT", ceiling);
    return environment;
}

// What adb prints when a call starts the server, on this test's port.
QByteArray daemon_notices() {
    // Doubles as a probe: errors equal to this text mean that the call had to start a server,
    // while empty errors mean that it found one running.
    return "* daemon not running; starting now at tcp:" + qgetenv("ANDROID_ADB_SERVER_PORT") +
           "\n* daemon started successfully\n";
}

// adb's output through the real tool runner; its failure's sentence raised.
QString adb_output(const AndroidSdk& sdk, const QStringList& arguments) {
    const ToolOutput result = run_program(sdk.adb, arguments, 15);
    if (result.exit_code != 0) throw result.failure();
    return result.output;
}

// This raises an error when adb itself exits non-zero, as for a refused connection. A "KO" from
// the console comes back as ordinary output, since adb then exits 0.
QString emu(const AndroidSdk& sdk, const QString& serial, const QStringList& command) {
    return adb_output(sdk, QStringList{"-s", serial, "emu"} + command);
}

// Reads from the console until `ending` arrives.
QByteArray read_until(QTcpSocket& console, const QByteArray& ending) {
    // Stops at the ending or after three seconds of silence, and returns whatever came, so a
    // failed comparison shows the partial text. The ending is looked for only at the tail of all
    // the text read so far; an ending in the middle of a burst does not stop the loop.
    QByteArray text;
    while (!text.endsWith(ending) && console.waitForReadyRead(3000)) text += console.readAll();
    return text;
}

// A missing file reads as empty, which lets callers poll for a log before it exists.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The resident set of a process in MiB, as /proc reports it; -1 if gone.
qint64 resident_mib(qint64 pid) {
    // A line such as "VmRSS:   163840 kB" loses its first six characters, is reduced to "163840
    // kB", and its first word divided by 1024 gives 160. The division rounds down. A zombie has no
    // such line and so also gives -1.
    for (const QByteArray& line : contents(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).simplified().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

}  // namespace

// The tests look at the simulator in two ways. adb_output, emu and run_error go through the real
// tool runner, which normalises line ends and turns failures into sentences; raw_run bypasses it
// where exact bytes, standard error or the exit code matter. The same console answer therefore
// ends in LF in one test and in CR LF in another.
class TestSimulator : public test_support::FleetTest {
    Q_OBJECT
private slots:
    void emulator_holds_its_ports_until_killed();
    void offline_after_launch_and_after_kill();
    void adb_server_scans_once_up_to_its_ceiling();
    void adb_server_answers_on_its_port();
    void console_protocol();
    void emulator_crashes_after_a_while();
    void emulator_killed_outright_vanishes();
    void guest_memory_stays_resident();
    void log_grows_after_boot();
    void emulator_refusals_data();
    void emulator_refusals();
    void avdmanager_create_writes_avd_files();
    void avdmanager_create_refusals_data();
    void avdmanager_create_refusals();
};

void TestSimulator::emulator_holds_its_ports_until_killed() {
    fleet().sdk().add_avd("Sim_01");
    const AndroidSdk sdk(fleet().sdk().root());
    const int port = fleet().sdk().start_emulator("Sim_01");
    // start_emulator gives 0 when the emulator did not come up.
    QVERIFY(port != 0);
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    QVERIFY(!can_bind(port));
    // An emulator holds a pair of ports: the console port, which also names its serial, and the
    // next one up for adb.
    QVERIFY(!can_bind(port + 1));
    QVERIFY(adb_output(sdk, {"devices"}).contains(serial + "\tdevice\n"));
    QCOMPARE(emu(sdk, serial, {"avd", "name"}), QString("Sim_01\nOK\n"));

    emu(sdk, serial, {"kill"});
    QTRY_VERIFY(fleet().sdk().running().isEmpty());
    QCOMPARE(adb_output(sdk, {"devices"}), QString("List of devices attached\n\n"));
    // The ports are polled separately from the listing, and both must be free before the second
    // kill, which expects its connection to be refused.
    QTRY_VERIFY(can_bind(port) && can_bind(port + 1));
    QCOMPARE(error_of([&] { emu(sdk, serial, {"kill"}); }),
             QStringLiteral("error: could not connect to TCP port %1: Connection refused").arg(port));
}

void TestSimulator::offline_after_launch_and_after_kill() {
    // Ten minutes is far longer than the test lasts, so Late_01 stays offline throughout.
    // Slow_Exit_01 instead remains listed as offline for 1.5 seconds after its kill.
    fleet().sdk().add_avd("Late_01", sim::PLAY_IMAGE, {{"sim.online_delay_ms", "600000"}});
    fleet().sdk().add_avd("Slow_Exit_01", sim::PLAY_IMAGE, {{"sim.kill_offline_ms", "1500"}});
    const AndroidSdk sdk(fleet().sdk().root());
    const QString late = QStringLiteral("emulator-%1").arg(fleet().sdk().start_emulator("Late_01"));
    const QString slow = QStringLiteral("emulator-%1").arg(fleet().sdk().start_emulator("Slow_Exit_01"));
    // Compares the whole listing, so the order of the two lines and the empty line at the end
    // count as well.
    QCOMPARE(adb_output(sdk, {"devices"}),
             QStringLiteral("List of devices attached\n%1\toffline\n%2\tdevice\n\n").arg(late, slow));
    // The console answers while the guest cannot be reached.
    QCOMPARE(emu(sdk, late, {"avd", "name"}), QString("Late_01\nOK\n"));
    // A shell command needs the guest, unlike the console command above, so it fails while the
    // device is offline.
    QCOMPARE(run_error(sdk.adb, {"-s", late, "shell", "getprop", "sys.boot_completed"}), QString("adb: device offline"));

    QCOMPARE(emu(sdk, slow, {"kill"}), QString("OK: killing emulator, bye bye\nOK\n"));
    // This check and the next must both run within the 1500 ms that the killed emulator lingers.
    // Slow steps added between them would need a longer sim.kill_offline_ms.
    QVERIFY(adb_output(sdk, {"devices"}).contains(slow + "\toffline\n"));
    QCOMPARE(emu(sdk, slow, {"avd", "name"}), QString("Slow_Exit_01\nOK\n"));
    QTRY_VERIFY(!adb_output(sdk, {"devices"}).contains(slow));
}

void TestSimulator::adb_server_scans_once_up_to_its_ceiling() {
    fleet().sdk().add_avd("Low_01");
    fleet().sdk().add_avd("High_01");
    fleet().sdk().add_avd("Later_01");
    const QString adb = AndroidSdk(fleet().sdk().root()).adb;
    // Both start before any server runs, so only a scan can find them. The first 16 adb ports are
    // the odd ones from 5555 to 5585. High_01 on console port 5590 has adb port 5591, which is out
    // of reach, while Low_01 must get a console port of 5584 or lower.
    const int low = fleet().sdk().start_emulator("Low_01"), high = fleet().sdk().start_emulator("High_01", 5590);
    QVERIFY(low && high);
    const QString low_line = QStringLiteral("emulator-%1\tdevice\n").arg(low);
    const QString high_line = QStringLiteral("emulator-%1\tdevice\n").arg(high);

    // A server started without a ceiling scans the first 16 adb ports only.
    Printed first = raw_run(adb, {"devices"}, with_scan_ceiling({}));
    QCOMPARE(first.errors, daemon_notices());
    QVERIFY(first.output.contains(low_line.toUtf8()) && !first.output.contains(high_line.toUtf8()));
    // An emulator launched while it runs announces itself, above the ceiling too.
    const int later = fleet().sdk().start_emulator("Later_01", 5600);
    const Printed second = raw_run(adb, {"devices"}, with_scan_ceiling({}));
    // No notices means that the server of the first call answered. The environment of this second
    // call therefore has no influence on what was scanned.
    QCOMPARE(second.errors, QByteArray());
    QVERIFY(second.output.contains(QStringLiteral("emulator-%1\tdevice\n").arg(later).toUtf8()));
    QVERIFY(!second.output.contains(high_line.toUtf8()));
    // High_01 is running, but this server never learned of it, so even addressing it by its serial
    // fails.
    QVERIFY(raw_run(adb, {"-s", QStringLiteral("emulator-%1").arg(high), "shell", "getprop", "sys.boot_completed"})
                .errors.contains("not found"));

    // After a restart only the scan counts: a ceiling of 5683 finds them all.
    QCOMPARE(raw_run(adb, {"kill-server"}).exit_code, 0);
    const Printed restarted = raw_run(adb, {"devices"}, with_scan_ceiling("5683"));
    // The notices prove that a new server scanned, with nothing remembered from the last one. The
    // highest adb port in use is 5601, well below 5683, hence three devices.
    QCOMPARE(restarted.errors, daemon_notices());
    QCOMPARE(restarted.output.count("\tdevice\n"), 3);
    QCOMPARE(raw_run(adb, {"kill-server"}).exit_code, 0);
    // A ceiling that is not a number acts like none at all: the scan ends at 5585 again and finds
    // Low_01 alone.
    QCOMPARE(raw_run(adb, {"devices"}, with_scan_ceiling("lots")).output.count("\tdevice\n"), 1);
}

// The server is a real TCP server that "adb start-server" starts and
// "adb kill-server" ends; a track-devices connection hears of every change.
void TestSimulator::adb_server_answers_on_its_port() {
    fleet().sdk().add_avd("Sim_01");
    const QString adb = AndroidSdk(fleet().sdk().root()).adb;
    const quint16 port = quint16(qEnvironmentVariableIntValue("ANDROID_ADB_SERVER_PORT"));
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, port);
    // Nothing may listen before start-server; otherwise the later answers could come from some
    // other server.
    QVERIFY(!refused.waitForConnected(3000));
    const Printed started = raw_run(adb, {"start-server"});
    QCOMPARE(started.exit_code, 0);
    QCOMPARE(started.errors, daemon_notices());

    QTcpSocket version;
    version.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(version.waitForConnected(3000));
    // A request is preceded by its length as four hexadecimal digits: "host:version" has 12
    // characters, hence 000c. The reply is OKAY, the length 0004, and then the four characters
    // 0029.
    version.write("000chost:version");
    QCOMPARE(read_until(version, "0029"), QByteArray("OKAY00040029"));

    QTcpSocket track;
    track.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(track.waitForConnected(3000));
    // "host:track-devices" has 18 characters, hence 0012. The connection stays open after OKAY,
    // and the first list is empty, so it is sent as the bare length 0000.
    track.write("0012host:track-devices");
    QCOMPARE(read_until(track, "0000"), QByteArray("OKAY0000"));
    const int emulator = fleet().sdk().start_emulator("Sim_01");
    QVERIFY(emulator);
    const QByteArray line = QStringLiteral("emulator-%1\tdevice\n").arg(emulator).toUtf8();
    // With a four-digit port the line has 21 characters: 13 for the serial, a tab, six for
    // "device" and a line feed. That makes the length 0015. The exact comparison also demands that
    // the device is announced once, already online.
    QCOMPARE(read_until(track, line), "0015" + line);
    QCOMPARE(raw_run(adb, {"-s", QStringLiteral("emulator-%1").arg(emulator), "emu", "kill"}).exit_code, 0);
    QVERIFY(read_until(track, "0000").endsWith("0000"));  // offline for a moment on the way, perhaps

    QCOMPARE(raw_run(adb, {"kill-server"}).exit_code, 0);
    // The server's end must reach the tracking connection too. It may have closed already, or it
    // closes during the wait without sending more.
    QVERIFY(track.state() == QAbstractSocket::UnconnectedState || !track.waitForReadyRead(3000));
    QTcpSocket after;
    after.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!after.waitForConnected(3000));
}

void TestSimulator::console_protocol() {
    fleet().sdk().add_avd("Sim_01");
    const int port = fleet().sdk().start_emulator("Sim_01");
    QVERIFY(port);
    // Opened after the launch, by which time the token file must exist in the test's own home
    // folder.
    QFile token_file(fleet().env().path("home/.emulator_console_auth_token"));
    QVERIFY(token_file.open(QIODevice::ReadOnly));
    const QByteArray token = token_file.readAll();
    QVERIFY(!token.isEmpty());

    QTcpSocket console;
    console.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(console.waitForConnected(3000));
    QCOMPARE(read_until(console, "OK\r\n"),
             "Android Console: Authentication required\r\nAndroid Console: type 'auth <auth_token>' to authenticate\r\n"
             "Android Console: you can find your <auth_token> in \r\n'" +
                 fleet().env().path("home").toUtf8() + "/.emulator_console_auth_token'\r\nOK\r\n");
    // Before authentication the console treats "avd name" as unknown; the same command succeeds
    // once the token is accepted. A KO has no OK line after it, so the reading stops at the line
    // end.
    console.write("avd name\r\n");
    QCOMPARE(read_until(console, "\r\n"), QByteArray("KO: unknown command, try 'help'\r\n"));
    console.write("auth " + token + "\r\n");
    QCOMPARE(read_until(console, "OK\r\n"), QByteArray("Android Console: type 'help' for a list of commands\r\nOK\r\n"));
    console.write("avd name\r\n");
    QCOMPARE(read_until(console, "OK\r\n"), QByteArray("Sim_01\r\nOK\r\n"));

    // adb authenticates with the user's token and prints what follows the
    // first two "OK" lines; it exits 0 whatever the console answered.
    const QString adb = AndroidSdk(fleet().sdk().root()).adb, serial = QStringLiteral("emulator-%1").arg(port);
    const Printed name = raw_run(adb, {"-s", serial, "emu", "avd", "name"});
    QCOMPARE(name.output, QByteArray("Sim_01\r\nOK\r\n"));
    QCOMPARE(name.exit_code, 0);
    const Printed unknown = raw_run(adb, {"-s", serial, "emu", "frobnicate"});
    QCOMPARE(unknown.output, QByteArray("KO: unknown command, try 'help'\r\n"));
    QCOMPARE(unknown.exit_code, 0);
    test_support::write_file(token_file.fileName(), "another-token\n");
    const Printed refused = raw_run(adb, {"-s", serial, "emu", "avd", "name"});
    // The running emulator still expects its earlier token while adb sends the new one from the
    // file. Two refusals result: one for the token, and one for the command, which then arrives
    // unauthenticated.
    QCOMPARE(refused.output, QByteArray("KO: authentication token does not match ~/.emulator_console_auth_token\r\n"
                                        "KO: unknown command, try 'help'\r\n"));
    QCOMPARE(refused.exit_code, 0);
}

void TestSimulator::emulator_crashes_after_a_while() {
    fleet().sdk().add_avd("Doomed_01", sim::PLAY_IMAGE, {{"sim.crash_after_ms", "1500"}});
    const AndroidSdk sdk(fleet().sdk().root());
    // Here the test chooses the port itself, because it launches the emulator directly and not
    // through start_emulator.
    const int port = test_support::free_console_port();
    const QString serial = QStringLiteral("emulator-%1").arg(port), log = fleet().env().path("Doomed_01.log");
    QProcess emulator;  // a child of the test, for its exit code
    emulator.setStandardOutputFile(log);
    emulator.start(sdk.emulator, {"-avd", "Doomed_01", "-port", QString::number(port)});
    // The emulator must first be seen online. Without that, one that never came up would pass for
    // one that crashed.
    QTRY_VERIFY(raw_run(sdk.adb, {"devices"}).output.contains((serial + "\tdevice\n").toUtf8()));

    QVERIFY(emulator.waitForFinished(10000));
    // The simulated crash is a normal exit with a non-zero code, not death by a signal, so the
    // emulator can still remove its record and finish its log.
    QCOMPARE(emulator.exitStatus(), QProcess::NormalExit);
    QVERIFY(emulator.exitCode() != 0);
    QVERIFY(!QFile::exists(sim::emulator_record_path(port)));
    QCOMPARE(raw_run(sdk.adb, {"devices"}).output, QByteArray("List of devices attached\n\n"));
    const Printed refused = raw_run(sdk.adb, {"-s", serial, "emu", "avd", "name"});
    // With nobody listening adb exits 1, whereas it exits 0 for a command that the console
    // refuses.
    QCOMPARE(refused.exit_code, 1);
    QCOMPARE(refused.errors, QStringLiteral("error: could not connect to TCP port %1: Connection refused\n").arg(port).toUtf8());
    const QByteArray text = contents(log);
    QVERIFY(text.contains("Boot completed"));
    // Dropping the final line feed makes the last piece of the split the last full line; otherwise
    // it would be empty.
    QVERIFY2(text.endsWith('\n') && text.chopped(1).split('\n').last().startsWith("FATAL   | "), text.constData());
}

// SIGKILL leaves the emulator no chance to remove its record, and, started
// detached, it waits for whoever reaps orphans, maybe forever: adb must
// still see that nothing listens there any more.
void TestSimulator::emulator_killed_outright_vanishes() {
    fleet().sdk().add_avd("Sim_01");
    const AndroidSdk sdk(fleet().sdk().root());
    const int port = fleet().sdk().start_emulator("Sim_01");
    QVERIFY(port);
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    // This test starts a single emulator, so the first live record is the one to kill.
    QCOMPARE(::kill(pid_t(sim::live_emulators().value(0).pid), SIGKILL), 0);
    QTRY_VERIFY(can_bind(port) && can_bind(port + 1));
    // The stale record has to be there still: the checks below show that adb and running() go by
    // what really listens and not by the file alone.
    QVERIFY(QFile::exists(sim::emulator_record_path(port)));

    QCOMPARE(raw_run(sdk.adb, {"devices"}).output, QByteArray("List of devices attached\n\n"));
    const Printed refused = raw_run(sdk.adb, {"-s", serial, "emu", "avd", "name"});
    QCOMPARE(refused.exit_code, 1);
    QCOMPARE(refused.errors, QStringLiteral("error: could not connect to TCP port %1: Connection refused\n").arg(port).toUtf8());
    QVERIFY(fleet().sdk().running().isEmpty());
}

void TestSimulator::guest_memory_stays_resident() {
    fleet().sdk().add_avd("Big_01", sim::PLAY_IMAGE, {{"sim.memory_mb", "160"}});
    QVERIFY(fleet().sdk().start_emulator("Big_01"));
    const qint64 pid = sim::live_emulators().value(0).pid;
    // The whole amount must be resident by the time start_emulator returns, even before the boot
    // is logged.
    QVERIFY(resident_mib(pid) >= 160);
    // Still held once booted, not only while it was written.
    QTRY_VERIFY(contents(fleet().sdk().state() + "/Big_01.log").contains("Boot completed"));
    const qint64 resident = resident_mib(pid);
    QVERIFY2(resident >= 160, qPrintable(QString::number(resident)));
}

void TestSimulator::log_grows_after_boot() {
    fleet().sdk().add_avd("Chatty_01", sim::PLAY_IMAGE, {{"sim.log_interval_ms", "100"}});
    QVERIFY(fleet().sdk().start_emulator("Chatty_01"));
    const QString log = fleet().sdk().state() + "/Chatty_01.log";
    QTRY_VERIFY(contents(log).contains("Boot completed"));
    // Each read finds whole lines, and more of them than the last read.
    QByteArray before = contents(log);
    for (int read = 0; read < 3; ++read) {
        QByteArray after;
        // The read is assigned inside the polled condition, so the checks below use the very text
        // that was found to have grown. Reading again could return a longer one.
        QTRY_VERIFY((after = contents(log)).size() > before.size());
        // The old text must be an exact prefix of the new: the log is appended to and not
        // rewritten.
        QVERIFY(after.startsWith(before) && after.endsWith('\n'));
        // Only the newly added part is split, without its last line feed, which would otherwise
        // yield an empty line that fails the check.
        for (const QByteArray& line : after.mid(before.size()).chopped(1).split('\n'))
            QVERIFY2(line.startsWith("INFO    | Guest heartbeat "), line.constData());
        before = after;
    }
    // The comma keeps "1" from matching 10 or 11. A missing heartbeat gives -1 and fails the
    // comparison as well.
    QVERIFY(before.indexOf("Guest heartbeat 1,") > before.indexOf("Boot completed"));
}

void TestSimulator::emulator_refusals_data() {
    QTest::addColumn<QString>("avd");
    // Holds nothing, one of the words "busy" and "running" that set up a conflict, or a key=value
    // setting beginning with "sim." that goes into the AVD.
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown AVD") << "Nope"
                                 << ""
                                 << "Unknown AVD name [Nope]";
    QTest::newRow("busy port") << "Sim_01"
                               << "busy"
                               << "Could not bind to console port";
    QTest::newRow("already running") << "Sim_01"
                                     << "running"
                                     << "-read-only";
    QTest::newRow("crash with log") << "Sim_01"
                                    << "sim.crash=FATAL | no graphics"
                                    << "FATAL | no graphics";
    QTest::newRow("crash, empty log") << "Sim_01"
                                      << "sim.crash_silent=true"
                                      << "Command failed: emulator";
}

void TestSimulator::emulator_refusals() {
    QFETCH(QString, avd);
    QFETCH(QString, config);
    QFETCH(QString, message);
    QMap<QString, QString> extra;
    // Splits at the first '=': "sim.crash=FATAL | no graphics" gives the key sim.crash and the
    // value "FATAL | no graphics". Any further '=' would stay in the value.
    if (config.startsWith("sim.")) extra.insert(config.section('=', 0, 0), config.section('=', 1));
    fleet().sdk().add_avd("Sim_01", sim::PLAY_IMAGE, extra);
    if (config == "running") QVERIFY(fleet().sdk().start_emulator("Sim_01"));
    // Chosen after the first emulator has started, so in the "running" case the refusal concerns
    // the AVD and not an occupied port.
    const int port = test_support::free_console_port();
    // Declared outside the condition so that it keeps the port until the test ends. It takes the
    // adb port of the pair and leaves the console port free, yet the launch must fail all the
    // same.
    QTcpServer holder;
    if (config == "busy") QVERIFY(holder.listen(QHostAddress::LocalHost, quint16(port + 1)));
    const QString error = run_error(AndroidSdk(fleet().sdk().root()).emulator, tool_calls::emulator_launch(avd, port, {}));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestSimulator::avdmanager_create_writes_avd_files() {
    const AndroidSdk sdk(fleet().sdk().root());
    // A refusal by avdmanager would be thrown from here and end the test.
    sdk.run(tool_calls::create_avd("Made_01", sim::PLAY_IMAGE, "Galaxy Nexus"));
    const QString home = fleet().sdk().avd_home();
    QVERIFY(QFile(home + "/Made_01.ini").open(QIODevice::ReadOnly));
    QFile ini(home + "/Made_01.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("path=" + home.toUtf8() + "/Made_01.avd\n"));
    QFile config(home + "/Made_01.avd/config.ini");
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    // The path is expected with backslashes, including one at its end; each is doubled only for
    // the C++ literal.
    QVERIFY(text.contains("image.sysdir.1=system-images\\android-35\\google_apis_playstore\\x86_64\\\n"));
    QVERIFY(text.contains("PlayStore.enabled=true\n"));
    QVERIFY(text.contains("hw.device.name=Galaxy Nexus\n"));
    // The line feed before the name makes sure that a whole line matches and not just the tail of
    // a longer name.
    QVERIFY(sdk.run(tool_calls::list_avds()).endsWith("\nMade_01\n"));
}

void TestSimulator::avdmanager_create_refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("message");
    QTest::newRow("existing name")
        << "Old_01" << sim::PLAY_IMAGE << "pixel_7"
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
    fleet().sdk().add_avd("Old_01");
    const AndroidSdk sdk(fleet().sdk().root());
    // The complete message is compared, so a creation that succeeds fails here too, with "<no
    // error>".
    QCOMPARE(error_of([&] { sdk.run(tool_calls::create_avd(name, image, profile)); }), message);
    // A refused creation must leave no ini file behind. Old_01 is left out because its file was
    // there beforehand.
    if (name != "Old_01") QVERIFY(!QFile::exists(fleet().sdk().avd_home() + "/" + name + ".ini"));
}

QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
