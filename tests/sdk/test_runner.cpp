// The tool runner: output, exit codes, messages, input and time-outs,
// through a real child process.
#include "android_sdk.h"
#include "test_support.h"
#include "veltrane_error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace veltrane;

namespace {

const QString kTool = QStringLiteral(FAKE_TOOL);

// Returns the message of the error that the run raises. The fixed text "<no error>" stands for
// success, so a tool that unexpectedly succeeds fails the caller's comparison with a readable
// value. The limit is in seconds.
QString run_error(const QStringList& steps, int limit = 30) {
    try {
        _run(QStringList{kTool} + steps, limit);
    } catch (const VeltraneError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// Alive means present and not a zombie waiting to be reaped.
bool process_alive(const QString& pid_file) {
    QFile pid(pid_file);
    if (!pid.open(QIODevice::ReadOnly)) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.readAll().trimmed())));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray fields = stat.readAll();
    // The stat line reads like "42 (fake_tool) Z 1 ...", and the name in brackets may itself hold
    // blanks or brackets. Searching for the last ')' and skipping two characters lands on the
    // state letter, here Z, which counts as not alive.
    return !fields.mid(fields.lastIndexOf(')') + 2).startsWith('Z');
}

}  // namespace

class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void returns_output_with_normalised_line_ends();
    void failure_messages_data();
    void failure_messages();
    void input_is_written_and_closed();
    void tools_get_the_command_environment();
    void time_out_kills_the_tool_and_what_it_started();
    void missing_program_is_reported();

private:
    // Made once in initTestCase and shared by all the tests; it must exist before a test asks it
    // for a path.
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

void TestRunner::initTestCase() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }

void TestRunner::returns_output_with_normalised_line_ends() {
    // CR LF and a lone CR both become one LF, while the blanks at either end stay.
    QCOMPARE(_run({kTool, "out= first\r\nsecond\rthird\n "}), QString(" first\nsecond\nthird\n "));
}

void TestRunner::failure_messages_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("message");
    QTest::newRow("standard error, trimmed") << QStringList{"out=ignored", "err=\n  boom  \n", "exit=1"} << "boom";
    QTest::newRow("standard output when no errors") << QStringList{"out=  out text\n", "exit=2"} << "out text";
    // Blank errors do not fall back to the standard output: "text" must not appear, and the
    // general sentence takes its place.
    QTest::newRow("blank errors preferred") << QStringList{"out=text", "err=   ", "exit=1"} << "Command failed: fake_tool";
    QTest::newRow("silent failure") << QStringList{"exit=3"} << "Command failed: fake_tool";
    QString tail;
    // Position k of the run is expected to hold letter k % 26. The kept part covers positions 3800
    // to 4999, so it starts with 'e' (3800 % 26 = 4) and ends with 'h' (4999 % 26 = 7).
    for (int k = 5000 - 1200; k < 5000; ++k) tail += QChar('a' + k % 26);
    QTest::newRow("last 1200 characters") << QStringList{"err-run=5000", "exit=1"} << tail;
}

void TestRunner::failure_messages() {
    QFETCH(QStringList, steps);
    QFETCH(QString, message);
    QCOMPARE(run_error(steps), message);
}

// The echo can end only if the runner closes the input after writing it. The second call offers
// 80000 characters, more than the 65536 bytes a Linux pipe holds by default, so a plain blocking
// write could not finish before the tool exits.
void TestRunner::input_is_written_and_closed() {
    QCOMPARE(_run({kTool, "echo-input"}, 30, QStringLiteral("no\n")), QString("no\n"));
    // A tool that never reads its input still ends normally.
    QCOMPARE(_run({kTool, "out=done"}, 30, QString(40 * 2 * 1000, 'y')), QString("done"));
}

void TestRunner::tools_get_the_command_environment() {
    QCOMPARE(_run({kTool, "env=ANDROID_AVD_HOME"}), env_->path("home/.android/avd") + "\n");
}

void TestRunner::time_out_kills_the_tool_and_what_it_started() {
    const QString tool_pid = env_->path("tool.pid"), child_pid = env_->path("child.pid");
    QElapsedTimer clock;
    clock.start();
    const QString message = run_error({"pidfile=" + tool_pid, "grandchild=" + child_pid, "sleep=60000"}, 1);
    QVERIFY2(clock.elapsed() < 5000, "the runner waited past its limit");
    QVERIFY2(message.contains("timed out after 1 seconds"), qPrintable(message));
    QVERIFY(message.contains("fake_tool"));
    QVERIFY2(!process_alive(tool_pid), "the tool was left running or unreaped");
    // The tool itself must be gone as soon as the runner returns, but the process it started gets
    // up to two seconds to disappear.
    QVERIFY(QTest::qWaitFor([&] { return !process_alive(child_pid); }, 2000));
}

void TestRunner::missing_program_is_reported() {
    const QString missing = env_->path("no/such/tool");
    try {
        _run({missing, "devices"});
        QFAIL("no error");
    } catch (const VeltraneError& error) {
        QVERIFY2(error.message().contains(missing), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
