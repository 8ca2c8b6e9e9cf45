// The tool runner: output, exit codes, messages, input and time-outs,
// through a real child process.
#include "resources.h"
#include "runner.h"
#include "test_support.h"
#include "veltrane_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace veltrane;
using test_support::error_of;

namespace {

// FAKE_TOOL has to be a string literal defined by the build. The tool takes its orders as
// arguments, such as "out=text" or "exit=7", so each test spells out what the child process does.
const QString kTool = QStringLiteral(FAKE_TOOL);
// As messages name it: "fake_tool.exe" on Windows.
const QString kToolName = QFileInfo(kTool).fileName();

// What the run says: its failure for a non-zero exit, the runner's own
// error, else "<no error>".
QString run_error(const QStringList& steps, int limit = 30) {
    // run_program returns normally on a non-zero exit, so the failure is thrown here by hand. Both
    // kinds of error then reach error_of the same way.
    return error_of([&] {
        const ToolOutput result = run_program(kTool, steps, limit);
        if (result.exit_code != 0) throw result.failure();
    });
}

// Alive means present, not exited or waiting to be reaped.
bool process_alive(const QString& pid_file) {
    // A pid file that cannot be opened counts as not alive. Text that is no number becomes process
    // id 0.
    QFile pid(pid_file);
    if (!pid.open(QIODevice::ReadOnly)) return false;
    return platform::process_usage(pid.readAll().trimmed().toLongLong()).has_value();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the one named without the ending, which then runs once for each row; initTestCase runs
// once, before them all.
class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void returns_output_with_normalised_line_ends();
    void reports_exit_code_and_errors_without_daemon_notices();
    void failure_messages_data();
    void failure_messages();
    void offline_device_failure_data();
    void offline_device_failure();
    void input_is_written_and_closed();
    void tools_get_the_command_environment();
    void time_out_kills_the_tool_and_what_it_started();
    void missing_program_is_reported();

private:
    // One environment serves all tests of this class, so files made under it stay for the later
    // ones.
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

void TestRunner::initTestCase() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }

void TestRunner::returns_output_with_normalised_line_ends() {
    // "\r\n" and a lone "\r" both become "\n", while the blanks at the start and end are kept: the
    // output is not trimmed.
    QCOMPARE(run_program(kTool, {"out= first\r\nsecond\rthird\n "}, 30).output, QString(" first\nsecond\nthird\n "));
}

void TestRunner::reports_exit_code_and_errors_without_daemon_notices() {
    // The two lines starting with "* " are adb's notices about its server. They are dropped from
    // the errors and only "boom" is left, with its line end normalised.
    const QString errors = "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\nboom\r\n";
    const ToolOutput result = run_program(kTool, {"out=listing\n", "err=" + errors, "exit=7"}, 30);
    QCOMPARE(result.exit_code, 7);
    QCOMPARE(result.file_name, kToolName);
    QCOMPARE(result.output, QString("listing\n"));
    QCOMPARE(result.errors, QString("boom\n"));
    QVERIFY(result.serial.isEmpty());
}

void TestRunner::failure_messages_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("message");  // TOOL: the tool's file name
    QTest::newRow("standard error, trimmed") << QStringList{"out=ignored", "err=\n  boom  \n", "exit=1"} << "boom";
    QTest::newRow("standard output when no errors") << QStringList{"out=  out text\n", "exit=2"} << "out text";
    // Errors made of blanks still count as errors, so the output "text" is not used instead.
    // Trimming then leaves nothing, and the general message steps in.
    QTest::newRow("blank errors preferred") << QStringList{"out=text", "err=   ", "exit=1"} << "Command failed: TOOL";
    QTest::newRow("silent failure") << QStringList{"exit=3"} << "Command failed: TOOL";
    // Once the notices are dropped there is neither error nor output text, as in the silent
    // failure.
    QTest::newRow("daemon notices only") << QStringList{"err=* daemon started successfully\n", "exit=1"}
                                         << "Command failed: TOOL";
    QTest::newRow("device offline, no serial") << QStringList{"err=adb: device offline\n", "exit=1"} << "adb: device offline";
    QString tail;
    // The expected text runs on through the alphabet from k = 3800, where 3800 % 26 = 4 gives 'e',
    // to k = 4999, which gives 'h'. It is the end of the errors that must be kept, not their
    // start.
    for (int k = 5000 - 1200; k < 5000; ++k) tail += QChar('a' + k % 26);
    QTest::newRow("last 1200 characters") << QStringList{"err-run=5000", "exit=1"} << tail;
    QTest::newRow("exit 0 is no failure") << QStringList{"err=warning", "exit=0"} << "<no error>";
    // 17 MiB of errors: the tool is stopped, its output not kept.
    QTest::newRow("more than 16 MiB") << QStringList{"err-run=17825792", "exit=0"}
                                      << "TOOL printed more than 16 MiB; it was stopped.";
}

void TestRunner::failure_messages() {
    QFETCH(QStringList, steps);
    QFETCH(QString, message);
    QCOMPARE(run_error(steps), message.replace("TOOL", kToolName));
}

// For a call on one device, adb's "device offline" says the emulator is
// still starting; any other failure stays adb's own.
void TestRunner::offline_device_failure_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("message");
    QTest::newRow("offline") << "emulator-5556"
                             << "adb: device offline\n"
                             << "emulator-5556 is still starting. Try again once Android has connected to adb.";
    QTest::newRow("older adb") << "emulator-5556"
                               << "error: device offline"
                               << "emulator-5556 is still starting. Try again once Android has connected to adb.";
    QTest::newRow("not found") << "emulator-5556"
                               << "adb: device 'emulator-5556' not found"
                               << "adb: device 'emulator-5556' not found";
    QTest::newRow("no serial") << ""
                               << "adb: device offline"
                               << "adb: device offline";
    // An empty error text says nothing about the device, so a serial alone does not lead to the
    // "still starting" message.
    QTest::newRow("silent") << "emulator-5556"
                            << ""
                            << "Command failed: adb";
}

void TestRunner::offline_device_failure() {
    QFETCH(QString, serial);
    QFETCH(QString, errors);
    QFETCH(QString, message);
    // Built by hand, without a process: exit code, file name, output, errors and serial, in the
    // order the struct declares them.
    QCOMPARE(ToolOutput({1, "adb", {}, errors, serial}).failure().message(), message);
}

void TestRunner::input_is_written_and_closed() {
    QCOMPARE(run_program(kTool, {"echo-input"}, 30, QStringLiteral("no\n")).output, QString("no\n"));
    // A tool that never reads its input still ends normally.
    QCOMPARE(run_program(kTool, {"out=done"}, 30, QString(40 * 2 * 1000, 'y')).output, QString("done"));
}

void TestRunner::tools_get_the_command_environment() {
    QCOMPARE(run_program(kTool, {"env=ANDROID_AVD_HOME"}, 30).output,
             QDir::toNativeSeparators(env_->path("home/.android/avd")) + "\n");
}

void TestRunner::time_out_kills_the_tool_and_what_it_started() {
    const QString tool_pid = env_->path("tool.pid"), child_pid = env_->path("child.pid");
    // The steps put both pid files before the long sleep, so that the ids are known when the
    // time-out strikes.
    const QStringList steps{"pidfile=" + tool_pid, "grandchild=" + child_pid, "sleep=60000"};
    QElapsedTimer clock;
    clock.start();
    const QString message = run_error(steps, 1);
    // 5000 ms leaves room above the limit of 1 second and is still far below the 60000 of the
    // sleep, so waiting for the tool to end by itself fails here.
    QVERIFY2(clock.elapsed() < 5000, "the runner waited past its limit");
    QCOMPARE(message, QStringLiteral("Command '%1 %2' timed out after 1 seconds.").arg(kTool, steps.join(' ')));
    // The tool must be gone as soon as the runner returns. What it started is not the test's own
    // child and is reaped by another process, so the next check allows it up to 2 seconds.
    QVERIFY2(!process_alive(tool_pid), "the tool was left running or unreaped");
    QVERIFY(QTest::qWaitFor([&] { return !process_alive(child_pid); }, 2000));
}

void TestRunner::missing_program_is_reported() {
    const QString missing = env_->path("no/such/tool");
    const QString message = error_of([&] { run_program(missing, {"devices"}, 30); });
    // Only the path and the full stop are compared; the wording between them is left open.
    QVERIFY2(message.contains(missing) && message.endsWith('.'), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
