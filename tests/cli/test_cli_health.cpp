// veltrane-cli following the fleet over time: crashes and restarts seen by
// watch, a stop asked by another process, boot waits, logs and the memory
// check of openings.
#include "cli_runner.h"
#include "launch_records.h"
#include "simulated_sdk.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>

using test_support::SimulatedSdk;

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

class TestCliHealth : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void watch_reports_crashes_restarts_and_stops();
    void wait_for_boot();
    void logs_show_and_follow();
    void open_checks_free_memory();

private:
    void settings(const QByteArray& json) { test_support::write_file(env_->path("appdata/Veltrane/settings.json"), json); }

    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    std::unique_ptr<SimulatedSdk> sdk_;
};

void TestCliHealth::init() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    sdk_ = std::make_unique<SimulatedSdk>(*env_);
    sdk_->set_option("boot_delay_ms", "0");
}

void TestCliHealth::cleanup() {
    sdk_.reset();
    env_.reset();
}

void TestCliHealth::watch_reports_crashes_restarts_and_stops() {
    sdk_->add_avd("Lab_01");
    sdk_->add_avd("Lab_02");
    const QString sdk = sdk_->root();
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
    QTRY_VERIFY_WITH_TIMEOUT(sdk_->running().contains("Lab_01"), 15000);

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
    sdk_->add_avd("Lab_01");
    sdk_->add_avd("Slow_01", sim::PLAY_IMAGE, {{"sim.boot_delay_ms", "600000"}});
    sdk_->add_avd("Idle_01");
    const QString sdk = sdk_->root();
    const Outcome started = cli({"--sdk", sdk, "start", "Lab_01", "--wait"});
    QCOMPARE(started.code, 0);
    QVERIFY(started.out.endsWith("1 device(s) running: Lab_01\n"));
    QVERIFY(sdk_->start_emulator("Slow_01"));
    const Outcome timed_out = cli({"--sdk", sdk, "wait", "--all", "--timeout", "1"});
    QCOMPARE(timed_out.code, 1);
    QVERIFY(timed_out.err.endsWith("Still booting after 1 s: Slow_01.\n"));
    const Outcome stopped = cli({"--sdk", sdk, "wait", "Lab_01", "Idle_01"});
    QCOMPARE(stopped.code, 1);
    QVERIFY(stopped.err.endsWith("Idle_01 is not running.\n"));
    QCOMPARE(cli({"--sdk", sdk, "wait", "Lab_01", "--timeout", "0"}).code, 2);
}

void TestCliHealth::logs_show_and_follow() {
    sdk_->add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.log_interval_ms", "100"}});
    const QString sdk = sdk_->root();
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
}

void TestCliHealth::open_checks_free_memory() {
    // No machine has a terabyte to spare beside an emulator.
    settings(R"({"memory_margin_mb": 1048576})");
    const QString sdk = sdk_->root();
    sdk_->add_avd("Lab_01", sim::PLAY_IMAGE, {{"hw.ramSize", "1536M"}});
    const Outcome refused = cli({"--sdk", sdk, "open", "2"});
    QCOMPARE(refused.code, 1);
    QVERIFY2(QRegularExpression("^Stopped at 0 of 2: [0-9]+\\.[0-9] GB of memory is free and Lab_01 needs 1\\.5 GB plus "
                                "1024\\.0 GB to spare\\.\n$")
                 .match(QString::fromUtf8(refused.err))
                 .hasMatch(),
             refused.err.constData());
    QVERIFY(sdk_->running().isEmpty());
    const Outcome single = cli({"--sdk", sdk, "start", "Lab_01"});
    QCOMPARE(single.code, 1);
    QVERIFY(single.err.contains("Lab_01 needs 1.5 GB plus 1024.0 GB to spare."));
    const Outcome forced = cli({"--sdk", sdk, "--json", "open", "2", "--ignore-memory"});
    QCOMPARE(forced.code, 0);
    QCOMPARE(QJsonDocument::fromJson(forced.out).object()["total"].toInt(), 2);
}

QTEST_GUILESS_MAIN(TestCliHealth)
#include "test_cli_health.moc"
