// Starting and stopping simulated emulators: ports, proxies, logs, refusals.
#include "android_sdk.h"
#include "emulator_console.h"
#include "fleet_test.h"
#include "launch_records.h"
#include "port_holder.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

using namespace veltrane;
using test_support::PortHolder;

namespace {

// Turns the outcome of a start into one string that a table row can compare. "<started>" stands
// for success, so a start that should have been refused shows up in the failure text instead of
// passing unseen. Only VeltraneError is caught; another exception leaves the helper and fails the
// test.
QString start_error(const AndroidSdk& sdk, const QString& name, const QString& proxy = QString()) {
    try {
        sdk.start(name, proxy);
    } catch (const VeltraneError& error) {
        return error.message();
    }
    return QStringLiteral("<started>");
}

}  // namespace

// Every test works on the simulated SDK behind fleet(), while the AndroidSdk handles it makes are
// the code under test. What a handle reports is checked against what the simulated tools saw, so a
// wrong answer from either side is noticed.
class TestEmulators : public test_support::FleetTest {
    Q_OBJECT
public:
    // Play_01 is the AVD that tests use without adding it themselves. The check delay of 500 ms
    // keeps starts short; the test of dying emulators raises it on Windows.
    TestEmulators() : FleetTest({.driver = {.launch_check_delay = std::chrono::milliseconds(500)}, .avds = {"Play_01"}}) {}

private slots:
    // Qt Test finds tests through the private slots. A slot ending in _data fills the table for
    // the slot of the same name, which then runs once for each row, so the two names must stay in
    // step.
    void start_takes_first_free_pair_data();
    void start_takes_first_free_pair();
    void no_free_pair();
    void a_pair_taken_before_the_emulator_binds_it();
    void a_pair_taken_for_a_moment();
    void proxy_reaches_the_emulator_data();
    void proxy_reaches_the_emulator();
    void refusals_data();
    void refusals();
    void already_running_is_refused();
    void emulator_that_dies_at_once_data();
    void emulator_that_dies_at_once();
    void stop_ends_the_emulator();
    void a_start_that_cannot_be_recorded_starts_nothing_data();
    void a_start_that_cannot_be_recorded_starts_nothing();
    void a_stop_is_done_only_when_confirmed_data();
    void a_stop_is_done_only_when_confirmed();
    void a_console_that_never_greets_is_named_with_the_command();
};

void TestEmulators::start_takes_first_free_pair_data() {
    QTest::addColumn<int>("held");  // offset from the first free console port
    QTest::newRow("console port taken") << 0;
    // Here the console port itself stays free. If the first pair is 5554 and 5555, only 5555 is
    // held, and the pair must still be passed over as a whole.
    QTest::newRow("only the adb port taken") << 1;
}

void TestEmulators::start_takes_first_free_pair() {
    QFETCH(int, held);
    // Read before anything is held, because it decides which pair the holder spoils. Asking
    // afterwards would already give the next pair.
    const int first = test_support::free_console_port();
    PortHolder holder;
    QVERIFY(holder.hold(first + held));
    const int next = AndroidSdk::free_port();
    // The helper is asked for the first free pair from first + 2 on, so another program that
    // happens to hold that pair as well does not fail the test.
    QCOMPARE(next, test_support::free_console_port(first + 2));
    const AndroidSdk sdk(fleet().sdk().root());
    QCOMPARE(sdk.start("Play_01"), next);
    // The emulator writes its record a moment after its start was accepted.
    QTRY_COMPARE(fleet().sdk().running().value("Play_01"), QStringLiteral("emulator-%1").arg(next));
    QCOMPARE(sdk.launched_names(), QStringList{"Play_01"});
}

// Another program takes the chosen pair between the check and the
// emulator's bind: the start goes on with the next pair.
void TestEmulators::a_pair_taken_before_the_emulator_binds_it() {
    // The delay of 300 ms before the bind leaves a gap in which the test can take the port.
    // Without it the emulator could have its ports before the holder tries.
    fleet().sdk().add_avd("Slow_01", sim::PLAY_IMAGE, {{"sim.bind_delay_ms", "300"}});
    const int first = test_support::free_console_port();
    const AndroidSdk sdk(fleet().sdk().root());
    // start() does not return until the launch is settled, so it runs on another thread while this
    // one takes the port. The future waits for that thread when it is destroyed, and sdk is
    // declared before it, so the reference in the lambda stays valid even if a check below returns
    // early.
    auto started = std::async(std::launch::async, [&] { return sdk.start("Slow_01"); });
    PortHolder holder;
    // A recorded process id shows that the emulator was launched and its pair chosen. Holding the
    // port any earlier would make start() pick the next pair at once, and the second attempt would
    // never be tested.
    QTRY_VERIFY(LaunchRecords().read().value("Slow_01").pid > 0);
    QVERIFY(holder.hold(first));
    // get() also rethrows whatever start() threw on its thread, so a failed start fails the test
    // here.
    QCOMPARE(started.get(), test_support::free_console_port(first + 2));
    QTRY_COMPARE(fleet().sdk().running().value("Slow_01"), QStringLiteral("emulator-%1").arg(first + 2));
}

// Another program held the pair just as the emulator bound it, and let go
// before the pair is looked at again: the emulator's word is enough to go
// on with the next pair.
void TestEmulators::a_pair_taken_for_a_moment() {
    const int first = test_support::free_console_port(), next = test_support::free_console_port(first + 2);
    // The simulated emulator reports this port as taken though the test holds no socket on it. A
    // second look at the ports would find the pair free, so only the emulator's own report can
    // move the start to the next pair.
    fleet().sdk().set_avd_option("Play_01", "ports_taken", QString::number(first));
    const AndroidSdk sdk(fleet().sdk().root());
    const int port = sdk.start("Play_01");
    QCOMPARE(port, next);
    QTRY_COMPARE_WITH_TIMEOUT(fleet().sdk().running().value("Play_01"), QStringLiteral("emulator-%1").arg(port), 20000);
}

void TestEmulators::no_free_pair() {
    PortHolder holder;
    // Called without an exception to spare, this leaves no pair for the search to find. The holder
    // must live until both checks below are done.
    holder.hold_all_pairs_except();
    const QString message = "No free Android Emulator console ports were found.";
    // The search for a port and the start that relies on it are both checked: the first must
    // throw, and the second must pass the same sentence on to the caller.
    QVERIFY_THROWS_EXCEPTION(VeltraneError, AndroidSdk::free_port());
    QCOMPARE(start_error(AndroidSdk(fleet().sdk().root()), "Play_01"), message);
}

void TestEmulators::proxy_reaches_the_emulator_data() {
    QTest::addColumn<QString>("proxy");
    // The proxy as the emulator should receive it. An empty value means that the log must not
    // mention a proxy at all.
    QTest::addColumn<QString>("passed");
    QTest::newRow("none") << ""
                          << "";
    // Blanks count as no proxy. Passed on as they are, they would reach the emulator as an
    // address.
    QTest::newRow("blanks") << "   "
                            << "";
    QTest::newRow("trimmed") << " 127.0.0.1:3128 "
                             << "127.0.0.1:3128";
}

void TestEmulators::proxy_reaches_the_emulator() {
    QFETCH(QString, proxy);
    QFETCH(QString, passed);
    // An earlier log of this AVD is replaced, not appended to.
    test_support::write_file(fleet().env().path("localappdata/Veltrane/logs/Play_01.log"), "OLD LOG LINE\n");
    AndroidSdk(fleet().sdk().root()).start("Play_01", proxy);
    const QByteArray log = test_support::started_emulator_log(fleet().env(), "Play_01");
    QVERIFY(!log.contains("OLD LOG LINE"));
    // The simulated emulator logs its environment, so this line shows that it was told to use the
    // handle's SDK root and not one set elsewhere on the machine.
    QVERIFY2(log.contains("ANDROID_SDK_ROOT=" + fleet().sdk().root().toUtf8()), log.constData());
    if (passed.isEmpty()) QVERIFY(!log.contains("HTTP proxy"));
    else QVERIFY2(log.contains("Using HTTP proxy " + passed.toUtf8()), log.constData());
}

void TestEmulators::refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("message");
    // Nope_01 does not exist either, so this row has two faults. Expecting the proxy's message
    // fixes the order: the proxy is checked before the AVD is looked up.
    QTest::newRow("invalid proxy before anything else") << "Nope_01"
                                                        << "user:pw@host:1"
                                                        << "Proxy must be host:port or [IPv6]:port, without credentials.";
    QTest::newRow("unknown AVD") << "Nope_01"
                                 << ""
                                 << "AVD does not exist: Nope_01";
    QTest::newRow("image not installed") << "Old_01"
                                         << ""
                                         << "Old_01 cannot start: its Android image "
                                            "(system-images;android-34;google_apis_playstore;x86_64) is not installed.";
    // The AVD exists, but its config.ini names no image, so the message says "unknown" where the
    // row above gives the package.
    QTest::newRow("image unknown") << "Blank_01"
                                   << ""
                                   << "Blank_01 cannot start: its Android image (unknown) is not installed.";
}

void TestEmulators::refusals() {
    QFETCH(QString, name);
    QFETCH(QString, proxy);
    QFETCH(QString, message);
    fleet().sdk().add_avd("Old_01", sim::OLDER_PLAY_IMAGE);
    fleet().sdk().add_avd("Blank_01");
    // Replaces the config.ini that add_avd made with one that lacks the image key. It must come
    // after add_avd, which would otherwise put the key back.
    test_support::write_file(fleet().sdk().avd_home() + "/Blank_01.avd/config.ini", "PlayStore.enabled=true\n");
    QCOMPARE(start_error(AndroidSdk(fleet().sdk().root()), name, proxy), message);
    // A refusal has to come before the launch; an emulator left running would mean that the error
    // was raised too late.
    QVERIFY(fleet().sdk().running().isEmpty());
}

void TestEmulators::already_running_is_refused() {
    const AndroidSdk sdk(fleet().sdk().root());
    // Online in adb, started by someone else.
    QVERIFY(fleet().sdk().start_emulator("Play_01"));
    QCOMPARE(start_error(sdk, "Play_01"), QString("AVD is already running: Play_01"));
    // Started by someone else, still offline in adb: its console answers.
    fleet().sdk().add_avd("Late_01", sim::PLAY_IMAGE, {{"sim.online_delay_ms", "600000"}});
    // The delay of 600000 ms is ten minutes, far longer than the test, so this emulator stays
    // offline in adb throughout and cannot be found by the way used for Play_01.
    QVERIFY(fleet().sdk().start_emulator("Late_01"));
    QCOMPARE(start_error(AndroidSdk(fleet().sdk().root()), "Late_01"), QString("AVD is already running: Late_01"));
    // Just launched by this program, not yet known to adb by name.
    fleet().sdk().add_avd("Slow_01", sim::PLAY_IMAGE, {{"sim.online_delay_ms", "600000"}, {"sim.name_query", "empty"}});
    sdk.start("Slow_01");
    // Makes sure that adb does not give the name away. The refusal that follows must then rest on
    // something other than the list of connected devices.
    QVERIFY(!sdk.connected().contains("Slow_01"));
    QCOMPARE(start_error(sdk, "Slow_01"), QString("AVD is already running: Slow_01"));
    // Under wine the launcher's engine records itself seconds later.
    QTRY_COMPARE_WITH_TIMEOUT(fleet().sdk().running().size(), 3, 20000);
}

void TestEmulators::emulator_that_dies_at_once_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("with a log") << "sim.crash"
                                << "PANIC: Missing emulator engine program for 'x86_64' CPU."
                                << "Crash_01 did not start. PANIC: Missing emulator engine program for 'x86_64' CPU.";
    // With nothing in the log to quote, the message points to the log file instead. LOG is
    // replaced by the real path in the test, since that path depends on the test's own folders.
    QTest::newRow("empty log") << "sim.crash_silent"
                               << "true"
                               << "Crash_01 did not start. Check the emulator log: LOG";
}

void TestEmulators::emulator_that_dies_at_once() {
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, message);
#ifdef Q_OS_WIN
    // The launcher's engine takes seconds to start under wine, and so to fail.
    driver_settings().launch_check_delay = std::chrono::milliseconds(6000);
#endif
    fleet().sdk().add_avd("Crash_01", sim::PLAY_IMAGE, {{option, value}});
    const AndroidSdk sdk(fleet().sdk().root());
    QCOMPARE(start_error(sdk, "Crash_01"),
             QString(message).replace("LOG", QDir::toNativeSeparators(paths::emulator_log("Crash_01"))));
    // A failed start must not leave its name among the launched ones, or the AVD would look as if
    // it were still running.
    QVERIFY(sdk.launched_names().isEmpty());
    // The log stays after the failure, because the message may send the user to it.
    QVERIFY(QFile::exists(fleet().env().path("localappdata/Veltrane/logs/Crash_01.log")));
}

void TestEmulators::stop_ends_the_emulator() {
    const AndroidSdk sdk(fleet().sdk().root());
    const int port = sdk.start("Play_01");
    // The name appears once the emulator is online in adb. Stopping before that would test a start
    // cut short and not the stop of a running emulator.
    QTRY_VERIFY(sdk.connected().contains("Play_01"));
    sdk.stop(QStringLiteral("emulator-%1").arg(port));
    QTRY_VERIFY(fleet().sdk().running().isEmpty());
    // Its record goes once the process has gone: a stop asked is no crash.
    QTRY_VERIFY(sdk.launched_names().isEmpty());
    // Play_01 is the only AVD in this test, so the first device is the one that was stopped.
    QCOMPARE(state_text(sdk.devices().first().state), QString("Stopped"));
}

void TestEmulators::a_start_that_cannot_be_recorded_starts_nothing_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("records locked by another program") << "locked";
    QTest::newRow("a folder in the records' place") << "folder";
}

// Report and world agree: a start whose launch cannot be recorded leaves
// no emulator running untracked.
void TestEmulators::a_start_that_cannot_be_recorded_starts_nothing() {
    QFETCH(QString, fault);
    const QString records = paths::launch_records();
    // The two faults need different folders. A lock file can only be made if its parent folder
    // exists, while the other row puts a folder at the very path where the records file belongs.
    QVERIFY(QDir().mkpath(fault == "locked" ? QFileInfo(records).absolutePath() : records));
    // Creating the QLockFile takes no lock; only lock() does. In the "folder" row it therefore
    // stays unused, and in the "locked" row it holds the lock until the test returns.
    QLockFile held(records + ".lock");
    if (fault == "locked") QVERIFY(held.lock());
    const AndroidSdk sdk(fleet().sdk().root());
    QVERIFY(
        start_error(sdk, "Play_01").startsWith("Could not record the emulators' state in " + QDir::toNativeSeparators(records)));
    // Looks at the starts as well as at what is running: an emulator launched and then ended again
    // would leave running() empty, yet it should never have been launched.
    QCOMPARE(fleet().sdk().emulator_starts().size(), 0);
    QVERIFY(fleet().sdk().running().isEmpty());
}

void TestEmulators::a_stop_is_done_only_when_confirmed_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("confirmed, then closed") << QByteArray("OK: killing emulator, bye bye\r\n") << "<no error>";
    // Each line is 12 bytes, so 100,000 of them make 1,200,000 bytes, more than the 1,048,576 of 1
    // MiB. The limit is reached before the console closes, so the size is reported and not the
    // missing OK.
    QTest::newRow("1 MiB of lines and no OK")
        << QByteArray("still here\r\n").repeated(100'000)
        << "The console of emulator-PORT sent more than 1 MiB in answer to “kill”; the answer was dropped.";
    QTest::newRow("closed without OK") << QByteArray("bye\r\n")
                                       << "The console of emulator-PORT closed the connection without confirming the stop.";
}

// A console of the test's own that wants no token, and answers "kill"
// with the row's bytes before it closes.
void TestEmulators::a_stop_is_done_only_when_confirmed() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    const int port = test_support::free_console_port();
    QTcpServer console;
    QVERIFY(console.listen(QHostAddress::LocalHost, quint16(port)));
    connect(&console, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* client = console.nextPendingConnection();
        // The greeting ends in OK and asks for no token, so the client can send its command
        // straight away.
        client->write("Android Console: type 'help' for a list of commands\r\nOK\r\n");
        // The client and the answer are captured by value, because this inner handler runs after
        // the outer one has returned.
        connect(client, &QTcpSocket::readyRead, client, [client, answer] {
            if (!client->readAll().contains("kill")) return;
            client->write(answer);
            // disconnectFromHost() lets the bytes already queued go out before it closes, so even
            // the long answer is sent first.
            client->disconnectFromHost();
        });
    });
    const AndroidSdk sdk(fleet().sdk().root());
    // On a thread of Qt's own, as the window's jobs run.
    QString said;
    // The console's sockets belong to the test's thread and answer only while its event loop runs.
    // A stop() called on this thread would block that loop and wait for an answer that could not
    // come.
    std::unique_ptr<QThread> stopping(
        QThread::create([&] { said = test_support::error_of([&] { sdk.stop(QStringLiteral("emulator-%1").arg(port)); }); }));
    stopping->start();
    // QTRY keeps the event loop turning, which is what serves the console meanwhile. It also makes
    // sure that the thread has finished before its result is read below.
    QTRY_VERIFY_WITH_TIMEOUT(stopping->isFinished(), 20000);
    QCOMPARE(said, QString(error).replace("PORT", QString::number(port)));
}

// An emulator that stopped answering still takes connections (the system
// does), but greets no one: the time-out names the command it was asked.
void TestEmulators::a_console_that_never_greets_is_named_with_the_command() {
    const int port = test_support::free_console_port();
    QTcpServer console;
    QVERIFY(console.listen(QHostAddress::LocalHost, quint16(port)));
    // The second argument is the time limit in seconds and returns in the message. No thread is
    // needed here, since the console has nothing to answer.
    QCOMPARE(test_support::error_of([&] { emulator_console::kill(port, 1); }),
             QStringLiteral("The console of emulator-%1 did not answer “kill” within 1 seconds.").arg(port));
}

QTEST_GUILESS_MAIN(TestEmulators)
#include "test_emulators.moc"
