// veltrane-cli following the fleet over time: crashes and restarts seen by
// watch, a stop asked by another process, boot waits, logs and the memory
// check of openings.
#include "cli_runner.h"
#include "fleet_test.h"
#include "launch_records.h"
#include "launch_watch.h"
#include "paths.h"
#include "resources.h"
#include "sim_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

#include <sys/stat.h>

namespace {

// A long-running veltrane-cli command whose output lines are read as they come.
class Follower {
public:
    explicit Follower(const QStringList& arguments) {
        process_.start(QStringLiteral(VELTRANE_CLI), arguments);
        process_.waitForStarted();
    }
    ~Follower() {
        process_.kill();
        process_.waitForFinished();
    }
    // Waits for a line that holds the text; the lines before it are passed.
    QByteArray line_with(const QByteArray& text, int timeout_ms = 30000) {
        QByteArray found;
        (void)QTest::qWaitFor(
            [&] {
                buffer_ += process_.readAllStandardOutput();
                for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
                    const QByteArray line = buffer_.left(end);
                    buffer_.remove(0, end + 1);
                    seen_ << line;
                    if (line.contains(text)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeout_ms);
        return found;  // empty when the time ran out
    }
    const QList<QByteArray>& seen() const { return seen_; }

private:
    QProcess process_;
    QByteArray buffer_;
    QList<QByteArray> seen_;
};

}  // namespace

class TestCliHealth : public test_support::FleetTest {
    Q_OBJECT
public:
    TestCliHealth() : FleetTest({.boot_delay_ms = 0}) {}

private slots:
    void watch_reports_crashes_restarts_and_stops();
    void wait_for_boot();
    void logs_show_and_follow();
    void logs_of_odd_files_data();
    void logs_of_odd_files();
    void devices_with_odd_launch_records_data();
    void devices_with_odd_launch_records();
    void a_flood_of_serials_that_never_answer();
    void open_checks_free_memory();
    void devices_measure_cpu_since_the_last_sample();
    void places_reach_every_start_and_running_devices();
    void input_reaches_the_guest_through_either_path();

private:
    void settings(const QByteArray& json) {
        test_support::write_file(fleet().env().path("appdata/Veltrane/settings.json"), json);
    }
};

void TestCliHealth::watch_reports_crashes_restarts_and_stops() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    const QString sdk = fleet().sdk().root();
    // Lab_02 keeps its crash: its own choice wins over --restart.
    QCOMPARE(cli({"--sdk", sdk, "config", "Lab_02", "--restart", "off"}).code, 0);
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01", "Lab_02"}).code, 0);
    Follower watch({"--sdk", sdk, "--json", "watch", "--restart"});

    for (const char* name : {"Lab_01", "Lab_02"})
        QCOMPARE(::kill(pid_t(veltrane::LaunchRecords().read().value(name).pid), SIGKILL), 0);
    const QByteArray crashed = watch.line_with("\"event\":\"crashed\"");
    QVERIFY2(!crashed.isEmpty(), watch.seen().join('\n').constData());
    const QJsonObject event = QJsonDocument::fromJson(crashed).object();
    QCOMPARE(event["state"].toString(), QString("Crashed"));
    QVERIFY(event["message"].toString().contains(" exited unexpectedly. Its log ends: "));
    const QJsonObject restarted = QJsonDocument::fromJson(watch.line_with("\"event\":\"restarted\"")).object();
    QCOMPARE(restarted["name"].toString(), QString("Lab_01"));
    QCOMPARE(restarted["message"].toString(),
             QString("Restarted Lab_01 after it exited unexpectedly (restart 1 of 3 in 10 minutes)."));
    QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().contains("Lab_01"), 15000);

    // Stopped by another veltrane-cli: the watcher reports a stop, no crash.
    QCOMPARE(cli({"--sdk", sdk, "stop", "Lab_01"}).code, 0);
    const QJsonObject stopped = QJsonDocument::fromJson(watch.line_with("\"state\":\"Stopped\"")).object();
    QCOMPARE(stopped["name"].toString(), QString("Lab_01"));
    QCOMPARE(stopped["event"].toString(), QString("state"));
    int lab_02_restarts = 0, crashes = 0;
    for (const QByteArray& line : watch.seen()) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object["event"] == "crashed") ++crashes;
        if (object["name"] == "Lab_02" && object["event"].toString().startsWith("restart")) ++lab_02_restarts;
    }
    QCOMPARE(crashes, 2);
    QCOMPARE(lab_02_restarts, 0);
    QCOMPARE(cli({"--sdk", sdk, "--json", "devices"}).out.count("\"state\": \"Crashed\""), 1);
}

void TestCliHealth::wait_for_boot() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Slow_01", sim::PLAY_IMAGE, {{"sim.boot_delay_ms", "600000"}});
    fleet().sdk().add_avd("Idle_01");
    const QString sdk = fleet().sdk().root();
    const Outcome started = cli({"--sdk", sdk, "start", "Lab_01", "--wait"});
    QCOMPARE(started.code, 0);
    QVERIFY(started.out.endsWith("1 device(s) running: Lab_01\n"));
    QVERIFY(fleet().sdk().start_emulator("Slow_01"));
    const Outcome timed_out = cli({"--sdk", sdk, "wait", "--all", "--timeout", "1"});
    QCOMPARE(timed_out.code, 1);
    QVERIFY(timed_out.err.endsWith("Still booting after 1 s: Slow_01.\n"));
    const Outcome stopped = cli({"--sdk", sdk, "wait", "Lab_01", "Idle_01"});
    QCOMPARE(stopped.code, 1);
    QVERIFY(stopped.err.endsWith("Idle_01 is not running.\n"));
    QCOMPARE(cli({"--sdk", sdk, "wait", "Lab_01", "--timeout", "0"}).code, 2);
}

void TestCliHealth::logs_show_and_follow() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.log_interval_ms", "100"}});
    const QString sdk = fleet().sdk().root();
    const Outcome none = cli({"--sdk", sdk, "logs", "Lab_01"});
    QCOMPARE(none.code, 1);
    QVERIFY(none.err.startsWith("Lab_01 has no emulator log yet ("));
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01"}).code, 0);
    QTRY_VERIFY(QFile(veltrane::paths::emulator_log("Lab_01")).size() > 0);
    const Outcome tail = cli({"--sdk", sdk, "logs", "Lab_01", "--lines", "2"});
    QCOMPARE(tail.code, 0);
    QCOMPARE(tail.out.count('\n'), 2);
    QCOMPARE(cli({"--sdk", sdk, "logs", "Lab_01", "--lines", "many"}).code, 2);
    Follower follow({"--sdk", sdk, "logs", "Lab_01", "--follow", "--lines", "1"});
    const QByteArray first = follow.line_with("heartbeat");
    QVERIFY(!first.isEmpty());
    // Lines written after the tool started arrive too.
    const QByteArray later = follow.line_with("heartbeat");
    QVERIFY(!later.isEmpty());
    QVERIFY(later != first);
    // With --json, each line as it comes is a JSON line of its own.
    Follower json({"--sdk", sdk, "--json", "logs", "Lab_01", "--follow", "--lines", "1"});
    const QJsonObject line = QJsonDocument::fromJson(json.line_with("heartbeat")).object();
    QCOMPARE(line["name"].toString(), QString("Lab_01"));
    QVERIFY2(line["line"].toString().contains("heartbeat"), qPrintable(line["line"].toString()));
}

namespace {

// Puts a FIFO, a link to /dev/zero or a file of these bytes at the path.
void place(const QString& path, const QByteArray& kind) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "zero") QVERIFY(QFile::link("/dev/zero", path));
    else test_support::write_file(path, kind);
}

}  // namespace

void TestCliHealth::logs_of_odd_files_data() {
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");
    const QString unreadable = "The emulator log LOG cannot be read: it is not a regular file.\n";
    QTest::newRow("a FIFO") << QByteArray("fifo") << "" << 1 << QByteArray() << unreadable;
    QTest::newRow("a link to /dev/zero") << QByteArray("zero") << "" << 1 << QByteArray() << unreadable;
    QTest::newRow("NUL bytes") << QByteArray("one\0two\n", 8) << "" << 0 << QByteArray("one\\0two\n") << "";
    QTest::newRow("a last line longer than 1 KiB a line") << "first\n" + QByteArray(3000, 'x') + "\n"
                                                          << "1" << 0 << QByteArray(3000, 'x') + "\n"
                                                          << "";
    QTest::newRow("a last line longer than 8 MiB: its end") << "first\n" + QByteArray(9 << 20, 'x') + "y\n"
                                                            << "1" << 0 << QByteArray((8 << 20) - 2, 'x') + "y\n"
                                                            << "";
    QTest::newRow("no line feed at the end") << QByteArray("a\nb\nc") << "2" << 0 << QByteArray("b\nc\n") << "";
    QTest::newRow("the most lines") << QByteArray("a\nb\n") << "100000" << 0 << QByteArray("a\nb\n") << "";
    const QString range = "--lines takes a whole number from 1 to 100000.";
    QTest::newRow("lines past the most") << QByteArray("a\n") << "100001" << 2 << QByteArray() << range;
    QTest::newRow("lines that overflow") << QByteArray("a\n") << "9223372036854775807" << 2 << QByteArray() << range;
}

// Whatever is in the log's place, logs ends, and reads in bounded chunks.
void TestCliHealth::logs_of_odd_files() {
    QFETCH(QByteArray, log);
    QFETCH(QString, lines);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    fleet().sdk().add_avd("Lab_01");
    const QString path = veltrane::paths::emulator_log("Lab_01");
    place(path, log);
    QStringList arguments{"--sdk", fleet().sdk().root(), "logs", "Lab_01"};
    if (!lines.isEmpty()) arguments << "--lines" << lines;
    const Outcome shown = cli(arguments);
    QCOMPARE(shown.code, code);
    QCOMPARE(shown.out.size(), out.size());
    QCOMPARE(shown.out, out);
    if (code == 2) QVERIFY(shown.err.startsWith(err.toUtf8()));
    else QCOMPARE(QString::fromUtf8(shown.err), QString(err).replace("LOG", QDir::toNativeSeparators(path)));
}

void TestCliHealth::devices_with_odd_launch_records_data() {
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QString>("state");
    QTest::newRow("a FIFO") << QByteArray("fifo") << "Stopped";
    QTest::newRow("a link to /dev/zero") << QByteArray("zero") << "Stopped";
    QTest::newRow("larger than 4 MiB") << QByteArray("big") << "Stopped";
    // Its crash is noticed under the records' lock: its log is not waited for.
    QTest::newRow("a crash whose log is a FIFO") << QByteArray("crash") << "Crashed";
}

// Launch records that are no regular file, or larger than any this program
// writes, hold none: devices ends, and shows no crash they claim.
void TestCliHealth::devices_with_odd_launch_records() {
    QFETCH(QByteArray, records);
    QFETCH(QString, state);
    fleet().sdk().add_avd("Lab_01");
    const QString root = veltrane::normalised_root(fleet().sdk().root());
    if (records == "big") {
        const QJsonObject crashed{{"sdk", root}, {"phase", "crashed"}, {"pid", 1}};
        records = QJsonDocument(QJsonObject{{"Lab_01", crashed}, {"padding", QString(5 << 20, 'x')}}).toJson();
    } else if (records == "crash") {
        // A process id that is not the recorded process: it has ended.
        records = QJsonDocument(QJsonObject{{"Lab_01", QJsonObject{{"sdk", root}, {"phase", "running"}, {"pid", 1}}}}).toJson();
        place(veltrane::paths::emulator_log("Lab_01"), "fifo");
    }
    place(veltrane::paths::launch_records(), records);
    const Outcome listed = cli({"--sdk", fleet().sdk().root(), "--json", "devices"});
    QCOMPARE(listed.code, 0);
    const QJsonArray devices = QJsonDocument::fromJson(listed.out).array();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices[0]["state"].toString(), state);
}

// A hostile adb server: 3,000 listed serials, and requests about devices
// that it takes and never answers. Only serials an emulator can have are
// asked about, the refresh ends at its deadline, and what could not be
// asked is told.
void TestCliHealth::a_flood_of_serials_that_never_answer() {
    fleet().sdk().add_avd("Lab_01");
    const QByteArray possible = "emulator-" + QByteArray::number(test_support::free_console_port());
    QByteArray lines;
    for (int serial = 0; serial < 3000; ++serial) lines += "emulator-" + QByteArray::number(6000 + serial) + "\tdevice\n";
    lines += possible + "\tdevice\n";
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(server.serverPort()));
    QStringList asked;
    QList<QTcpSocket*> held;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* client = server.nextPendingConnection();
        held << client;
        connect(client, &QTcpSocket::readyRead, client, [&, client] {
            const QByteArray request = client->readAll().mid(4);
            asked << QString::fromUtf8(request);
            if (request == "host:devices")
                client->write("OKAY" + QByteArray::number(lines.size(), 16).rightJustified(4, '0') + lines);
        });
    });
    const Outcome listed = cli({"--sdk", fleet().sdk().root(), "--json", "devices"});
    QCOMPARE(listed.code, 0);
    QCOMPARE(QJsonDocument::fromJson(listed.out).array().size(), 1);
    for (const QString& request : asked) QVERIFY2(request == "host:devices" || request.contains(possible), qPrintable(request));
    QVERIFY2(listed.err.contains(possible), listed.err.constData());
}

void TestCliHealth::open_checks_free_memory() {
    // No test machine has 64 GB to spare beside an emulator.
    settings(R"({"memory_margin_mb": 65536})");
    const QString sdk = fleet().sdk().root();
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"hw.ramSize", "1536M"}});
    const Outcome refused = cli({"--sdk", sdk, "open", "2"});
    QCOMPARE(refused.code, 1);
    QVERIFY2(QRegularExpression("^Stopped at 0 of 2: [0-9]+\\.[0-9] GB of memory is free and Lab_01 needs 1\\.5 GB plus "
                                "64\\.0 GB to spare\\.\n$")
                 .match(QString::fromUtf8(refused.err))
                 .hasMatch(),
             refused.err.constData());
    QVERIFY(fleet().sdk().running().isEmpty());
    const Outcome single = cli({"--sdk", sdk, "start", "Lab_01"});
    QCOMPARE(single.code, 1);
    QVERIFY(single.err.contains("Lab_01 needs 1.5 GB plus 64.0 GB to spare."));
    const Outcome forced = cli({"--sdk", sdk, "--json", "open", "2", "--ignore-memory"});
    QCOMPARE(forced.code, 0);
    QCOMPARE(QJsonDocument::fromJson(forced.out).object()["total"].toInt(), 2);
    // How many starts overlap is a setting too; one out of range is told, and the default used.
    settings(R"({"start_parallel": 0})");
    const Outcome wrong = cli({"--sdk", sdk, "--json", "open", "3", "--ignore-memory"});
    QCOMPARE(wrong.code, 0);
    QCOMPARE(QJsonDocument::fromJson(wrong.out).object()["total"].toInt(), 3);
    QVERIFY2(wrong.err.startsWith("start_parallel in the settings file " +
                                  QDir::toNativeSeparators(fleet().env().path("appdata/Veltrane/settings.json")).toUtf8() +
                                  " must be a whole number from 1 to 16, not 0; 4 is used.\n"),
             wrong.err.constData());
    QCOMPARE(cli({"--sdk", sdk, "open", "3", "--parallel", "17"}).code, 2);
}

// Each devices call keeps its CPU samples for the next: with none, the
// share since the emulator started, at once; with one, the share since it.
void TestCliHealth::devices_measure_cpu_since_the_last_sample() {
    using namespace veltrane;
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.cpu_percent", "50"}});
    const QString sdk = fleet().sdk().root();
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01"}).code, 0);
    const LaunchRecord record = LaunchRecords().read().value("Lab_01");
    const auto cpu_ns = [&] { return double(platform::process_tree_usage({record.pid})[0].value().cpu_time_ns); };
    const auto age_ns = [&] { return double(platform::running_time_ns(record.process_start).value()); };
    const auto cpu_percent = [&] {
        const Outcome listed = cli({"--sdk", sdk, "--json", "devices"});
        return QJsonDocument::fromJson(listed.out).array().at(0).toObject().value("cpu_percent").toDouble(-1);
    };
    const auto stored = [&] {
        QFile file(paths::usage_samples());
        return file.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(file.readAll()).object()[QString::number(record.pid)].toObject()
                   : QJsonObject();
    };
    constexpr double kTickNs = 20e6;  // CPU time counts in ticks of 10 to 16 ms
    QVERIFY(!QFileInfo::exists(paths::usage_samples()));
    const double cpu_before = cpu_ns(), age_before = age_ns();
    const double since_start = cpu_percent();
    const double cpu_after = cpu_ns(), age_after = age_ns();
    QVERIFY2(since_start >= 100 * (cpu_before - kTickNs) / age_after - 0.1 &&
                 since_start <= 100 * (cpu_after + kTickNs) / age_before + 0.1,
             qPrintable(QString::number(since_start)));
    QCOMPARE(stored()["start_time"].toDouble(), double(record.process_start));

    // A sample of no CPU time 1.2 s ago, by another program: the share is
    // all the CPU time the emulator has used over those 1.2 s, far above its
    // share since it started once it has run 3 s.
    QTRY_VERIFY_WITH_TIMEOUT(age_ns() >= 3e9, 10000);
    const qint64 planted_ms = QDateTime::currentMSecsSinceEpoch() - 1200;
    test_support::write_file(
        paths::usage_samples(),
        QJsonDocument(QJsonObject{{QString::number(record.pid), QJsonObject{{"start_time", double(record.process_start)},
                                                                            {"cpu_time_ns", 0},
                                                                            {"taken_ms", double(planted_ms)}}}})
            .toJson());
    const double cpu_first = cpu_ns();
    const double begun_ms = double(QDateTime::currentMSecsSinceEpoch());
    const double since_sample = cpu_percent();
    const double ended_ms = double(QDateTime::currentMSecsSinceEpoch());
    const double cpu_last = cpu_ns();
    QVERIFY2(since_sample >= 100 * (cpu_first - kTickNs) / ((ended_ms - double(planted_ms)) * 1e6) - 0.1 &&
                 since_sample <= 100 * (cpu_last + kTickNs) / ((begun_ms - double(planted_ms)) * 1e6) + 0.1,
             qPrintable(QString::number(since_sample)));
    // The planted sample, a second old, made way for this call's.
    QVERIFY(stored()["taken_ms"].toDouble() >= begun_ms);
}

// A device's place is checked before it is saved, goes with every start,
// follows a guest that forgets its location at boot, and changes a running
// device at once.
void TestCliHealth::places_reach_every_start_and_running_devices() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.gps_reset_at_boot", "1"}, {"sim.boot_delay_ms", "5000"}});
    fleet().sdk().add_avd("Lab_02");
    const QString sdk = fleet().sdk().root();
    settings("{}");
    const Outcome wrong =
        cli({"--sdk", sdk, "place", "Lab_01", "Lab_02", "--location", "48.137,11.575", "--timezone", "Mars/Olympus"});
    QCOMPARE(wrong.code, 1);
    QCOMPARE(wrong.err, QByteArray("A time zone is a name such as Europe/Berlin that this PC knows, not “Mars/Olympus”.\n"));
    QCOMPARE(cli({"--sdk", sdk, "place", "Lab_01"}).code, 2);
    QCOMPARE(fleet().env().saved_settings(), QByteArray("{}"));
    const Outcome saved = cli({"--sdk", sdk, "place", "Lab_01", "--location", "48.137,11.575", "--timezone", "Europe/Berlin",
                               "--network", "edge/gprs"});
    QCOMPARE(saved.out, QByteArray("Saved the place of Lab_01: 48.137, 11.575 · Europe/Berlin · edge/gprs.\n"));

    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01", "--wait"}).code, 0);
    const QStringList start = fleet().sdk().emulator_starts().last();
    for (const QStringList& pair : {QStringList{"-timezone", "Europe/Berlin"}, {"-netspeed", "edge"}, {"-netdelay", "gprs"}})
        QCOMPARE(start.value(start.indexOf(pair[0]) + 1), pair[1]);
    // Once its console answered, and again after the guest had booted and forgotten it.
    const QByteArray log = test_support::started_emulator_log(fleet().env(), "Lab_01");
    QCOMPARE(log.count("geo fix 11.575 48.137"), 2);
    QVERIFY2(log.lastIndexOf("geo fix 11.575 48.137") > log.indexOf("Boot completed"), log.constData());
    QVERIFY(log.contains("Time zone Europe/Berlin"));

    // A running device takes its new location and network at once; its time zone waits for its next start.
    const Outcome live = cli({"--sdk", sdk, "place", "Lab_01", "--network", "lte", "--timezone", "Asia/Tokyo"});
    QCOMPARE(live.out, QByteArray("Saved the place of Lab_01: 48.137, 11.575 · Asia/Tokyo · lte. Its location and network "
                                  "are set now. Its time zone applies from its next start.\n"));
    QVERIFY(test_support::started_emulator_log(fleet().env(), "Lab_01").contains("network delay lte"));
    const QJsonArray devices = QJsonDocument::fromJson(cli({"--sdk", sdk, "--json", "devices"}).out).array();
    QCOMPARE(devices[0]["place"].toObject(), (QJsonObject{{"latitude", 48.137},
                                                          {"longitude", 11.575},
                                                          {"altitude", QJsonValue()},
                                                          {"timezone", "Asia/Tokyo"},
                                                          {"network_speed", "lte"},
                                                          {"network_latency", "lte"}}));
    QCOMPARE(devices[1]["place"], QJsonValue());

    // A restart after a crash starts it where it is now.
    Follower watch({"--sdk", sdk, "--json", "watch", "--restart"});
    QCOMPARE(::kill(pid_t(veltrane::LaunchRecords().read().value("Lab_01").pid), SIGKILL), 0);
    QVERIFY(!watch.line_with("\"event\":\"restarted\"").isEmpty());
    const QStringList restart = fleet().sdk().emulator_starts().last();
    QCOMPARE(restart.value(restart.indexOf("-timezone") + 1), QString("Asia/Tokyo"));
    QCOMPARE(restart.value(restart.indexOf("-netspeed") + 1), QString("lte"));
}

// input and replay reach the guest through its control service, and through
// adb for an emulator that offers none; the token is printed nowhere.
void TestCliHealth::input_reaches_the_guest_through_either_path() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    const QString sdk = fleet().sdk().root();
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01", "--wait"}).code, 0);
    // Started elsewhere, without the service.
    const int other = fleet().sdk().start_emulator("Lab_02", 5600);
    QVERIFY(other > 0);
    const int port = fleet().sdk().running().value("Lab_01").section('-', 1).toInt();
    const auto input_log = [&](int console_port) {
        return test_support::read_file(fleet().sdk().state() + QStringLiteral("/input/emulator-%1.log").arg(console_port));
    };
    QTRY_VERIFY(cli({"--sdk", sdk, "--json", "devices"}).out.count("\"state\": \"Running\"") == 2);

    const Outcome tapped = cli({"--sdk", sdk, "input", "Lab_01", "Lab_02", "--relative", "tap", "0.5", "0.25"});
    QCOMPARE(tapped.code, 0);
    QCOMPARE(tapped.out, QByteArray("Sent tap to Lab_01 through its control service.\n"
                                    "Sent tap to Lab_02 through adb.\n"
                                    "Sent input to 2 of 2.\n"));
    QCOMPARE(input_log(port), QByteArray("touch x=135 y=120 pressure=1 id=0\ntouch x=135 y=120 pressure=0 id=0\n"));
    QCOMPARE(input_log(other),
             QByteArray("touch x=135 y=120 pressure=1 id=0 via=adb\ntouch x=135 y=120 pressure=0 id=0 via=adb\n"));
    QCOMPARE(cli({"--sdk", sdk, "input", "Lab_02", "text", "it's a b"}).code, 0);
    QVERIFY(input_log(other).endsWith("text \"it's a b\" via=adb\n"));
    const Outcome off = cli({"--sdk", sdk, "input", "Lab_01", "tap", "270", "0"});
    QCOMPARE(off.code, 1);
    QCOMPARE(off.err, QByteArray("270 is no pixel of the screen, which is 270×480.\n"));

    // A recording plays on both, in its order.
    const QString recording = fleet().env().path("steps.jsonl");
    test_support::write_file(recording, R"({"at_ms": 0, "touch": {"x": 0.1, "y": 0.1, "down": true}}
{"at_ms": 30, "touch": {"x": 0.9, "y": 0.1, "down": true}}
{"at_ms": 60, "touch": {"x": 0.9, "y": 0.1, "down": false}}
{"at_ms": 90, "key": "GoBack"}
)");
    const Outcome replayed = cli({"--sdk", sdk, "--json", "replay", recording, "Lab_01", "Lab_02", "--speed", "2"});
    QCOMPARE(replayed.code, 0);
    QVERIFY(
        input_log(port).endsWith("touch x=27 y=48 pressure=1 id=0\ntouch x=243 y=48 pressure=1 id=0\n"
                                 "touch x=243 y=48 pressure=0 id=0\nkey key=GoBack type=keypress\n"));
    QVERIFY(
        input_log(other).endsWith("touch x=27 y=48 pressure=1 id=0 via=adb\ntouch x=243 y=48 pressure=1 id=0 via=adb\n"
                                  "touch x=243 y=48 pressure=0 id=0 via=adb\nkey key=GoBack type=keypress via=adb\n"));
    QCOMPARE(cli({"--sdk", sdk, "replay", recording, "Lab_01", "--speed", "0"}).code, 2);

    // A service that refuses the token: adb takes the input, and the line says so.
    QString lab_01_file;
    for (const QString& file : QDir(fleet().env().path("run/avd/running")).entryList({"pid_*.ini"}))
        if (sim::read_ini(fleet().env().path("run/avd/running/") + file).value("port.serial") == QString::number(port))
            lab_01_file = fleet().env().path("run/avd/running/") + file;
    QVERIFY(!lab_01_file.isEmpty());
    const QByteArray kept = test_support::read_file(lab_01_file);
    {
        QFile file(lab_01_file);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QByteArray& line : kept.trimmed().split('\n'))
            file.write((line.startsWith("grpc.token=") ? QByteArray("grpc.token=d3Jvbmc=") : line) + '\n');
    }
    const Outcome refused = cli({"--sdk", sdk, "input", "Lab_01", "key", "GoHome"});
    QCOMPARE(refused.out, QByteArray("Sent key to Lab_01 through adb.\n"));
    QVERIFY(input_log(port).endsWith("key key=GoHome type=keypress via=adb\n"));
    test_support::write_file(lab_01_file, kept);

    // The token stays in the emulator's own file.
    for (const QString& file : QDir(fleet().env().path("run/avd/running")).entryList({"pid_*.ini"})) {
        const QByteArray secret = sim::read_ini(fleet().env().path("run/avd/running/") + file).value("grpc.token").toUtf8();
        if (secret.isEmpty()) continue;
        for (const QByteArray& printed : {tapped.out, tapped.err, replayed.out, replayed.err, off.err})
            QVERIFY(!printed.contains(secret));
        QVERIFY(!test_support::read_file(fleet().env().path("appdata/Veltrane/settings.json")).contains(secret));
    }
}

QTEST_GUILESS_MAIN(TestCliHealth)
#include "test_cli_health.moc"
