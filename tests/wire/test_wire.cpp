// The framing of adb's server and of the emulator console on captured and
// hostile byte streams, each fed whole and one byte at a time, and the
// console token file.
#include "adb_wire.h"
#include "console_wire.h"
#include "emulator_console.h"
#include "test_support.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace veltrane;

namespace {

// A peer that sends the bytes in pieces of `piece` and then closes.
WireInput peer(const QByteArray& bytes, qsizetype piece, const QString& name, const QString& request) {
    // The lambda keeps its own copy of the bytes and its position in `at`, so each call goes on
    // where the last one stopped; mutable lets `at` advance.
    return WireInput(
        [bytes, piece, at = qsizetype(0)](QByteArray& into) mutable {
            // False stands for the close and comes only after the last byte was handed over; an
            // empty stream is closed at the first call.
            if (at >= bytes.size()) return false;
            into += bytes.mid(at, piece);
            at += piece;
            return true;
        },
        name, request);
}

// Least significant byte first, whatever the host's own order: 2 << 20, which is 0x200000, becomes
// 00 00 20 00.
QByteArray little_endian(quint32 value) {
    QByteArray bytes;
    for (int i = 0; i < 4; ++i) bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

// A shell v2 packet: one byte for its kind, four for the payload's length, then the payload.
// packet(1, "1\n") is 01 02 00 00 00 31 0a.
QByteArray packet(char id, const QByteArray& payload) { return id + little_endian(quint32(payload.size())) + payload; }

// What a reader makes of the stream: its result as text, or "error: " and its sentence.
QString read_as(const QString& reader, const QByteArray& stream, qsizetype piece) {
    // Decides only the peer's name and the request that error sentences quote. All console readers
    // share “avd name” and both shells the v2 request, so the expected sentences carry those even
    // for a kill.
    const bool console = reader.startsWith("console");
    auto input = peer(stream, piece, console ? "The console of emulator-5554" : "The adb server",
                      console               ? "avd name"
                      : reader == "devices" ? "host:devices"
                                            : "shell,v2,raw:getprop sys.boot_completed");
    try {
        // The status comes off the stream first, as the length starts right behind it. On a FAIL
        // its message is the whole result and the list is not read.
        if (reader == "devices") {
            if (const auto refusal = adb_wire::status(input)) return "FAIL " + *refusal;
            return QString::fromUtf8(adb_wire::length_prefixed(input));
        }
        // Both shells begin with the same status. v2 takes its exit code from a packet, while the
        // plain shell ends with the connection and has no code, shown as “none”.
        if (reader == "shell_v2" || reader == "plain_shell") {
            if (const auto refusal = adb_wire::status(input)) return "FAIL " + *refusal;
            const auto result = reader == "shell_v2" ? adb_wire::shell_v2(input) : adb_wire::plain_shell(input);
            return QString::fromUtf8(result.output) + "|" + QString::fromUtf8(result.errors) + "|" +
                   (result.exit_code ? QString::number(*result.exit_code) : QString("none"));
        }
        if (reader == "console_banner") {
            const auto banner = console_wire::reply(input);
            return console_wire::asks_for_token(banner) ? "asks for token" : "open";
        }
        // A close is an accepted end only for a kill, whose peer is shutting down; reply() throws
        // on it.
        const auto answer = reader == "console_kill" ? console_wire::reply_or_close(input) : console_wire::reply(input);
        // The refusal holds the console's whole line, its own “KO:” included, so the expected
        // texts read “KO KO: …”.
        if (answer.refusal) return "KO " + *answer.refusal;
        if (reader == "console_kill") return (console_wire::confirmed(answer) ? "" : "unconfirmed: ") + answer.lines.join('/');
        return console_wire::avd_name(answer);
    } catch (const VeltraneError& error) {
        return "error: " + error.message();
    }
}

// 21 and 22 bytes with their tabs and line ends, 43 together, hence the length 002b in the rows
// that use it. A change here must change those too.
const QByteArray DEVICES = "emulator-5554\tdevice\nemulator-5556\toffline\n";

}  // namespace

class TestWire : public QObject {
    Q_OBJECT
private slots:
    void request_framing();
    void streams_data();
    void streams();
    void console_token_data();
    void console_token();
};

void TestWire::request_framing() {
    // Four hex digits of length, then the request: “host:version” has 12 characters, 000c, and the
    // transport request 28, 001c.
    QCOMPARE(adb_wire::request("host:version"), QByteArray("000chost:version"));
    QCOMPARE(adb_wire::request("host:transport:emulator-5554"), QByteArray("001chost:transport:emulator-5554"));
    // 70,000 is 0x11170, five hex digits where the length has four, so the request must be refused
    // rather than cut.
    QCOMPARE(test_support::error_of([] { adb_wire::request(QString(70000, 'x')); }),
             QString("An adb request is longer than adb allows (64 KiB)."));
    QCOMPARE(console_wire::command("avd name"), QByteArray("avd name\r\n"));
    // Features are compared as whole names between commas: “shell_v2x” in the second list must not
    // count as “shell_v2”.
    QVERIFY(adb_wire::has_feature("shell_v2,cmd,stat_v2\n", "shell_v2"));
    QVERIFY(!adb_wire::has_feature("cmd,stat_v2,shell_v2x", "shell_v2"));
}

void TestWire::streams_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("expected");
    const QString closed = "error: The adb server closed the connection before its answer to “%1” was complete.";
    const QString devices_closed = closed.arg("host:devices");
    const QString shell_closed = closed.arg("shell,v2,raw:getprop sys.boot_completed");

    // adb's server: host:devices
    QTest::newRow("device list") << "devices"
                                 << "OKAY002b" + DEVICES << QString(DEVICES);
    QTest::newRow("empty device list") << "devices" << QByteArray("OKAY0000") << "";
    QTest::newRow("upper-case hex length") << "devices"
                                           << "OKAY002B" + DEVICES << QString(DEVICES);
    QTest::newRow("refusal") << "devices" << QByteArray("FAIL0014device 'x' not found") << "FAIL device 'x' not found";
    QTest::newRow("FAIL with an empty message")
        << "devices" << QByteArray("FAIL0000") << "FAIL The adb server refused “host:devices” without saying why.";
    // From here the stream is cut at each stage of the framing: before the status, inside it,
    // inside the length, the list and a FAIL message. Each cut must be told as a close, never as a
    // shorter list or reason.
    QTest::newRow("closed at once") << "devices" << QByteArray() << devices_closed;
    QTest::newRow("closed in the status") << "devices" << QByteArray("OKA") << devices_closed;
    QTest::newRow("closed in the length") << "devices" << QByteArray("OKAY00") << devices_closed;
    QTest::newRow("closed in the list") << "devices"
                                        << "OKAY002b" + DEVICES.left(20) << devices_closed;
    QTest::newRow("closed in a FAIL message") << "devices" << QByteArray("FAIL0020device") << devices_closed;
    QTest::newRow("length not hex")
        << "devices" << QByteArray("OKAYzz12emulator")
        << "error: The adb server answered “host:devices” with a length that is not hexadecimal: “zz12”.";
    // Number parsers commonly take a sign, which would turn this into a length of -1.
    QTest::newRow("signed length")
        << "devices" << QByteArray("OKAY-001")
        << "error: The adb server answered “host:devices” with a length that is not hexadecimal: “-001”.";
    QTest::newRow("neither OKAY nor FAIL") << "devices" << QByteArray("HTTP/1.1 400")
                                           << "error: The adb server answered “host:devices” with neither OKAY nor FAIL: “HTTP”.";

    // shell protocol v2
    QTest::newRow("v2 output and exit 0") << "shell_v2"
                                          << "OKAY" + packet(1, "1\n") + packet(3, QByteArray(1, '\0')) << "1\n||0";
    QTest::newRow("v2 errors and exit 1") << "shell_v2"
                                          << "OKAY" + packet(2, "cat: x: Permission denied\n") + packet(3, "\x01")
                                          << "|cat: x: Permission denied\n|1";
    QTest::newRow("v2 output in packets") << "shell_v2"
                                          << "OKAY" + packet(1, "wl") + packet(1, "an0\n") + packet(2, "w") + packet(3, "\x7f")
                                          << "wlan0\n|w|127";
    // A kind other than 1, 2 and 3 is skipped by its length and leaves no trace in the result.
    QTest::newRow("v2 packet of another kind") << "shell_v2"
                                               << "OKAY" + packet(5, "24x80") + packet(3, QByteArray(1, '\0')) << "||0";
    QTest::newRow("v2 closed before the exit code") << "shell_v2"
                                                    << "OKAY" + packet(1, "1\n") << shell_closed;
    // The size 7 is needed because the literal holds a zero byte, at which QByteArray would
    // otherwise stop. It leaves three of the header's five bytes.
    QTest::newRow("v2 closed in a header") << "shell_v2" << QByteArray("OKAY\x01\x02\x00", 7) << shell_closed;
    QTest::newRow("v2 closed in a payload") << "shell_v2"
                                            << "OKAY" + packet(1, "abcdef").left(8) << shell_closed;
    // 2 << 20 is 2 MiB and a single byte follows: the length alone must bring the refusal, before
    // the payload is awaited.
    QTest::newRow("v2 length over 1 MiB") << "shell_v2"
                                          << "OKAY\x01" + little_endian(2u << 20) + "x"
                                          << "error: The adb server sent more than 1 MiB in answer to “shell,v2,raw:getprop "
                                             "sys.boot_completed”; the answer was dropped.";
    // As a signed 32-bit number this is -1, which would slip under the limit.
    QTest::newRow("v2 largest length") << "shell_v2"
                                       << "OKAY\x01" + little_endian(0xffffffffu)
                                       << "error: The adb server sent more than 1 MiB in answer to “shell,v2,raw:getprop "
                                          "sys.boot_completed”; the answer was dropped.";
    QTest::newRow("v2 exit code of two bytes")
        << "shell_v2"
        << "OKAY" + packet(3, "\x01\x02")
        << "error: The adb server sent an exit code that is not one byte in answer to “shell,v2,raw:getprop sys.boot_completed”.";
    QTest::newRow("device closed the service") << "shell_v2" << QByteArray("FAIL0006closed") << "FAIL closed";
    // Without packets the close is the regular end, not an error, and CR LF is kept as sent.
    QTest::newRow("plain shell until closed") << "plain_shell" << QByteArray("OKAY1\r\n") << "1\r\n||none";
    QTest::newRow("plain shell, nothing") << "plain_shell" << QByteArray("OKAY") << "||none";

    // The emulator console
    QTest::newRow("banner with authentication")
        << "console_banner"
        << QByteArray(
               "Android Console: Authentication required\r\nAndroid Console: type 'auth <auth_token>' to authenticate\r\n"
               "Android Console: you can find your <auth_token> in \r\n'/home/u/.emulator_console_auth_token'\r\nOK\r\n")
        << "asks for token";
    QTest::newRow("banner without authentication")
        << "console_banner" << QByteArray("Android Console: type 'help' for a list of commands\r\nOK\r\n") << "open";
    QTest::newRow("console's CR LF") << "console" << QByteArray("Pixel_7_API_34\r\nOK\r\n") << "Pixel_7_API_34";
    QTest::newRow("bare LF") << "console" << QByteArray("Pixel_7\nOK\n") << "Pixel_7";
    QTest::newRow("OK only") << "console" << QByteArray("OK\r\n") << "";
    QTest::newRow("blank lines and blanks first") << "console" << QByteArray("\r\n  Pixel_7  \r\nOK\r\n") << "Pixel_7";
    // A refusal needs more than the first two letters, or an AVD called KOALA_01 would be read as
    // one.
    QTest::newRow("name starting with KO") << "console" << QByteArray("KOALA_01\r\nOK\r\n") << "KOALA_01";
    // A KO line ends the answer by itself; no OK follows it.
    QTest::newRow("KO: token refused") << "console"
                                       << QByteArray("KO: authentication token does not match ~/.emulator_console_auth_token\r\n")
                                       << "KO KO: authentication token does not match ~/.emulator_console_auth_token";
    QTest::newRow("KO: unknown command") << "console" << QByteArray("KO: unknown command, try 'help'\r\n")
                                         << "KO KO: unknown command, try 'help'";
    const QString console_closed =
        "error: The console of emulator-5554 closed the connection before its answer to “avd name” was complete.";
    QTest::newRow("never OK, then closed") << "console" << QByteArray("Pixel_7\r\n") << console_closed;
    QTest::newRow("closed mid-line") << "console" << QByteArray("Pix") << console_closed;
    QTest::newRow("closed at once") << "console" << QByteArray() << console_closed;
    // No line end ever comes, so the limit must also count bytes still waiting for one.
    QTest::newRow("endless line")
        << "console" << QByteArray((1 << 20) + 10, 'x')
        << "error: The console of emulator-5554 sent more than 1 MiB in answer to “avd name”; the answer was dropped.";
    // “OK: …” is a line of the answer; the bare OK ends it and is left out of the result.
    QTest::newRow("kill answered") << "console_kill" << QByteArray("OK: killing emulator, bye bye\r\nOK\r\n")
                                   << "OK: killing emulator, bye bye";
    QTest::newRow("kill, closed after its first line")
        << "console_kill" << QByteArray("OK: killing emulator, bye bye\r\n") << "OK: killing emulator, bye bye";
    // For a kill, a close without a word is no error, but nothing confirms it either.
    QTest::newRow("kill, closed at once") << "console_kill" << QByteArray() << "unconfirmed: ";
    QTest::newRow("kill, closed after a line that is no OK") << "console_kill" << QByteArray("bye\r\n") << "unconfirmed: bye";
    // Each line is only 12 bytes, but 100,000 of them make 1,200,000, over the 1,048,576 allowed:
    // the limit holds for the whole answer.
    QTest::newRow("kill, 1 MiB of lines and no OK")
        << "console_kill" << QByteArray("still here\r\n").repeated(100'000)
        << "error: The console of emulator-5554 sent more than 1 MiB in answer to “avd name”; the answer was dropped.";
}

void TestWire::streams() {
    QFETCH(QString, reader);
    QFETCH(QByteArray, stream);
    QFETCH(QString, expected);
    QCOMPARE(read_as(reader, stream, stream.size() + 1), expected);
    // The two streams of over 1 MiB are fed whole only; byte by byte each would take about a
    // million calls.
    if (stream.size() < 4096) QCOMPARE(read_as(reader, stream, 1), expected);
}

void TestWire::console_token_data() {
    QTest::addColumn<QString>("file");  // "missing", "folder", "fifo", "zero" (a link to /dev/zero), or the contents
    QTest::addColumn<QString>("expected");
    // %1 stays open here because the path is known only once console_token() has its environment.
    const QString asked = "error: The emulator console asks for the token in %1, which ";
    QTest::newRow("token") << "s3cr3tToken\n"
                           << "s3cr3tToken";
    QTest::newRow("token with CR LF and blanks") << "  s3cr3t\r\n"
                                                 << "s3cr3t";
    QTest::newRow("missing") << "missing" << asked + "does not exist.";
    QTest::newRow("a folder") << "folder" << asked + "cannot be read: it is not a regular file.";
#ifndef Q_OS_WIN
    // Opening a FIFO to read waits for a writer, and /dev/zero has no end, so the file's kind must
    // be known before it is read.
    QTest::newRow("a FIFO") << "fifo" << asked + "cannot be read: it is not a regular file.";
    QTest::newRow("a link to /dev/zero") << "zero" << asked + "cannot be read: it is not a regular file.";
#endif
    QTest::newRow("blank") << " \r\n" << asked + "is empty.";
}

void TestWire::console_token() {
    QFETCH(QString, file);
    QFETCH(QString, expected);
    test_support::IsolatedEnvironment environment;
    const QString path = environment.path("home/.emulator_console_auth_token");
    // The chain of else runs on through the #ifndef. Its condition must match that of the rows in
    // console_token_data(), or “fifo” and “zero” would be written as token contents. “missing”
    // creates nothing.
    if (file == "folder") QDir().mkpath(path);
#ifndef Q_OS_WIN
    else if (file == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (file == "zero") QVERIFY(QFile::link("/dev/zero", path));
#endif
    else if (file != "missing") test_support::write_file(path, file.toUtf8());
    // The program names files with the host's separators.
    QCOMPARE(emulator_console::token_file(), QDir::toNativeSeparators(path));
    QString token;
    try {
        token = emulator_console::user_token();
    } catch (const VeltraneError& error) {
        token = "error: " + error.message();
    }
    // Only the error texts have a %1 to fill; arg() on a text without one prints a warning.
    QCOMPARE(token, expected.startsWith("error: ") ? expected.arg(QDir::toNativeSeparators(path)) : expected);
}

QTEST_GUILESS_MAIN(TestWire)
#include "test_wire.moc"
