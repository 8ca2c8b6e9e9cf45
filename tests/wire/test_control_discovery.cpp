// Finding an emulator's control service: its discovery file read from a
// literal, the folder chosen from the environment as the emulator chooses
// it, and the file of a console port found among real files, ignoring
// those that another user could have written or whose process has ended.
#include "control_discovery.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace veltrane;

// The token has no printed form: nothing can log it by mistake.
template <typename Stream, typename Value>
concept Printable = requires(Stream& stream, const Value& value) {
    stream << value;
};
// The QByteArray half has to hold for the rest to mean anything: a concept that was false for
// every type would pass the negated checks as well.
static_assert(Printable<QDebug, QByteArray> && !Printable<QDebug, ControlToken>);
static_assert(!Printable<QTextStream, ControlToken> && !Printable<std::ostream, ControlToken>);
// Rules out implicit conversions; the text stays reachable through a named call such as
// authorization().
static_assert(!std::is_convertible_v<ControlToken, QString> && !std::is_convertible_v<ControlToken, QByteArray>);

namespace {

// As the emulator writes it, one line ending as Windows ends them.
const QByteArray DISCOVERY_FILE =
    "port.serial=5554\n"
    "port.adb=5555\r\n"
    "avd.name=Lab_03\n"
    "cmdline=\"/sdk/emulator/qemu/linux-x86_64/qemu-system-x86_64\" \"-avd\" \"Lab_03\" \"-prop\" \"a=b\"\n"
    "grpc.port=8554\n"
    "grpc.token=c2VjcmV0+/Q==\n";

// The test's own process is certain to be running during the search, so its id names a file whose
// emulator counts as alive.
qint64 this_process() { return QCoreApplication::applicationPid(); }

}  // namespace

class TestControlDiscovery : public QObject {
    Q_OBJECT
private slots:
    void reads_a_discovery_file();
    void reads_one_without_the_service_data();
    void reads_one_without_the_service();
    void folder_data();
    void folder();
    void finds_by_console_port_data();
    void finds_by_console_port();
    void finds_among_several();
};

// The sample holds a Windows line ending among plain ones, a further = inside cmdline, and a token
// that itself ends in ==. A line therefore has to be split at its first = alone, or the token
// would lose its tail.
void TestControlDiscovery::reads_a_discovery_file() {
    const auto file = control_discovery::parse(DISCOVERY_FILE);
    QCOMPARE(file.console_port, 5554);
    QCOMPARE(file.service_port, 8554);
    QVERIFY(file.token);
    QCOMPARE(file.token->authorization(), "Bearer c2VjcmV0+/Q==");
}

// A port of 0 stands for one that is missing or unusable. Each field is judged alone: 55x6 gives
// console port 0 while the 8556 after it is still read.
void TestControlDiscovery::reads_one_without_the_service_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("console_port");
    QTest::addColumn<int>("service_port");
    QTest::newRow("started with -ports, no -grpc") << QByteArray("port.serial=5556\nport.adb=5557\n") << 5556 << 0;
    QTest::newRow("a port that is no number") << QByteArray("port.serial=55x6\ngrpc.port=8556\n") << 0 << 8556;
    // 70000 lies above 65535, the largest port, and must become 0; cut to 16 bits it would pass as
    // port 4464.
    QTest::newRow("a port out of range") << QByteArray("port.serial=5556\ngrpc.port=70000\n") << 5556 << 0;
    QTest::newRow("spaces around the sign") << QByteArray("port.serial = 5556 \n grpc.port= 8556\n") << 5556 << 8556;
    QTest::newRow("an empty token") << QByteArray("port.serial=5556\ngrpc.port=8556\ngrpc.token=\n") << 5556 << 8556;
    QTest::newRow("nothing") << QByteArray() << 0 << 0;
}

void TestControlDiscovery::reads_one_without_the_service() {
    QFETCH(QByteArray, contents);
    QFETCH(int, console_port);
    QFETCH(int, service_port);
    const auto file = control_discovery::parse(contents);
    QCOMPARE(file.console_port, console_port);
    QCOMPARE(file.service_port, service_port);
    QVERIFY(!file.token);
}

// In the first six rows the winner of one row is gone in the next, so together they fix the order
// of precedence. Below ANDROID_PREFS_ROOT, ANDROID_SDK_HOME and HOME the path gains .android; the
// other sources are followed by avd/running directly.
void TestControlDiscovery::folder_data() {
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("user_runtime");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_RUNTIME_DIR first") << QStringList{"XDG_RUNTIME_DIR=/run/user/1000", "ANDROID_EMULATOR_HOME=/e"}
                                           << "/run/user/9"
                                           << "/run/user/1000/avd/running";
    QTest::newRow("then /run/user/UID") << QStringList{"ANDROID_EMULATOR_HOME=/e", "HOME=/home/lab"} << "/run/user/9"
                                        << "/run/user/9/avd/running";
    QTest::newRow("then ANDROID_EMULATOR_HOME")
        << QStringList{"ANDROID_EMULATOR_HOME=/e", "ANDROID_PREFS_ROOT=/p", "HOME=/home/lab"} << ""
        << "/e/avd/running";
    QTest::newRow("then ANDROID_PREFS_ROOT")
        << QStringList{"ANDROID_PREFS_ROOT=/p", "ANDROID_SDK_HOME=/s", "HOME=/home/lab"} << ""
        << "/p/.android/avd/running";
    QTest::newRow("then ANDROID_SDK_HOME") << QStringList{"ANDROID_SDK_HOME=/s", "HOME=/home/lab"} << ""
                                           << "/s/.android/avd/running";
    QTest::newRow("then the home folder") << QStringList{"HOME=/home/lab"} << ""
                                          << "/home/lab/.android/avd/running";
    // Taken as set, the empty variable would lead to /avd/running at the root of the file system.
    QTest::newRow("an empty variable counts as unset") << QStringList{"XDG_RUNTIME_DIR=", "HOME=/home/lab"} << ""
                                                       << "/home/lab/.android/avd/running";
}

void TestControlDiscovery::folder() {
    QFETCH(QStringList, variables);
    QFETCH(QString, user_runtime);
    QFETCH(QString, expected);
    QProcessEnvironment environment;
    // Everything after the first = is the value, so XDG_RUNTIME_DIR= is inserted with an empty
    // one. The environment starts out empty, which keeps the variables of the machine running the
    // test out of the result.
    for (const QString& variable : variables) environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    QCOMPARE(control_discovery::folder(environment, user_runtime), expected);
}

void TestControlDiscovery::finds_by_console_port_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("found");
    QTest::newRow("the emulator's own file") << "private" << true;
    QTest::newRow("readable by others") << "readable" << true;
    QTest::newRow("writable by the group") << "group-writable" << false;
    QTest::newRow("writable by others") << "others-writable" << false;
    QTest::newRow("another user's") << "other-owner" << false;
    QTest::newRow("a link to the emulator's own file") << "link" << false;
    QTest::newRow("of a process that ended") << "ended" << false;
    QTest::newRow("of another console port") << "other-port" << false;
}

void TestControlDiscovery::finds_by_console_port() {
    QFETCH(QString, kind);
    QFETCH(bool, found);
    QTemporaryDir folder;
    // Process ids stop below 2^22 on Linux: this one never runs.
    const qint64 pid = kind == "ended" ? 99999999 : this_process();
    const QString path = folder.filePath(QString("pid_%1.ini").arg(pid));
    // For a link the contents go to a file with another name, and pid_N.ini merely points there.
    // That target has an accepted owner and mode, so the link itself is what must be refused.
    const QString written = kind == "link" ? folder.filePath("elsewhere.ini") : path;
    // replace() changes its object, hence the copy of the shared constant. 5554 occurs once in the
    // sample, in port.serial; 8554 does not contain it.
    test_support::write_file(written, kind == "other-port" ? QByteArray(DISCOVERY_FILE).replace("5554", "5560") : DISCOVERY_FILE);
    // Set with chmod because the mode of a new file depends on the umask. 0620 lets the group
    // write, 0602 everyone else; 0644 adds reading alone and is accepted.
    const mode_t mode = kind == "readable" ? 0644 : kind == "group-writable" ? 0620 : kind == "others-writable" ? 0602 : 0600;
    QCOMPARE(::chmod(QFile::encodeName(written).constData(), mode), 0);
    if (kind == "link") QVERIFY(QFile::link(written, path));
    // The mode remains 0600, so the owner alone differs from an accepted file. Without root this
    // row is skipped, not failed.
    if (kind == "other-owner" && ::chown(QFile::encodeName(written).constData(), 65534, 65534) != 0)
        QSKIP("Only root can give a file to another user.");

    const auto file = control_discovery::find(folder.path(), 5554);
    QCOMPARE(bool(file), found);
    if (found) QCOMPARE(file->service_port, 8554);
}

// Process 1 usually belongs to another user than the test, so a search that took a refused signal
// for a dead process would miss port 5556.
void TestControlDiscovery::finds_among_several() {
    QTemporaryDir folder;
    // pid 1 runs on every POSIX host: a second living emulator's file.
    test_support::write_file(folder.filePath("pid_1.ini"), "port.serial=5556\ngrpc.port=8556\n");
    test_support::write_file(folder.filePath(QString("pid_%1.ini").arg(this_process())), "port.serial=5554\ngrpc.port=8554\n");
    test_support::write_file(folder.filePath("pid_1.ini.tmp"), "port.serial=5558\ngrpc.port=8558\n");
    // The .tmp file gets the same mode as the others, so port 5558 stays unfound because of the
    // file's name and not its permissions.
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
        QCOMPARE(::chmod(QFile::encodeName(folder.filePath(name)).constData(), 0600), 0);

    QCOMPARE(control_discovery::find(folder.path(), 5556)->service_port, 8556);
    QCOMPARE(control_discovery::find(folder.path(), 5554)->service_port, 8554);
    QVERIFY(!control_discovery::find(folder.path(), 5558));
    // A folder that does not exist gives no result, just like one without a match.
    QVERIFY(!control_discovery::find(folder.filePath("missing"), 5554));
}

QTEST_GUILESS_MAIN(TestControlDiscovery)
#include "test_control_discovery.moc"
