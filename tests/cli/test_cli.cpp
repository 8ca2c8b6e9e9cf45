// veltrane-cli as a script would use it: a real process on a simulated fleet.
#include "cli_runner.h"
#include "fleet_test.h"
#include "launch_records.h"
#include "paths.h"
#include "settings.h"
#include "setup_fixture.h"
#include "test_proxy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace {

// A tool's path as the program shows it: in the host's form, with the
// program's extension on Windows.
QString shown_tool(const QString& root, const QString& relative) {
#ifdef Q_OS_WIN
    // The extension is added before the conversion, so the whole path, `relative` included, ends
    // up with backslashes. exit_codes() looks for the result word for word in the program's
    // message.
    return QDir::toNativeSeparators(root + "/" + relative + ".exe");
#else
    return root + "/" + relative;
#endif
}

}  // namespace

// Qt Test calls the private slots one by one in the order of their declaration. A test first
// shapes the simulated SDK through fleet(), then runs the tool with cli() and judges its exit
// code, its two outputs and what changed in the SDK or the settings file. An exit code of 0 means
// success; the tests expect 1 for a request that could not be carried out and 2 for a command line
// that makes no sense. A run that outlasts cli()'s 60 s comes back with code -1, which matches
// none of these.
class TestCli : public test_support::FleetTest {
    Q_OBJECT
public:
    // With no boot delay a started device can be listed as Running by the very next command. Tests
    // that need a slow boot set sim.boot_delay_ms on the AVD concerned.
    TestCli() : FleetTest({.boot_delay_ms = 0}) {}

private slots:
    void devices_json_is_what_the_guests_report();
    void devices_json_tells_the_boot_time();
    void devices_after_an_adb_server_restart();
    void a_frozen_emulator_is_forced_to_stop();
    // Qt Test pairs a slot with the one of the same name plus _data: the _data slot fills a table
    // and the test runs once for each row. Renaming one without the other breaks the pair.
    void devices_warn_of_a_shared_address_data();
    void devices_warn_of_a_shared_address();
    void offline_emulator_runs_but_its_guest_waits();
    void commands_on_several_devices();
    void concurrent_starts_take_different_ports();
    void proxies_for_several_devices();
    void concurrent_proxy_writers_lose_nothing();
    void lifecycle_commands();
    void create_continues_the_numbering();
    void unreadable_settings_are_kept_aside();
    void settings_that_cannot_be_read_stop_every_command();
    void settings_changes_need_no_adb();
    void a_failed_save_is_never_reported_as_saved();
    void proxy_check_tells_each_proxy();
    void proxy_check_time_limit_covers_the_name_lookup();
    void saved_sdk_and_text_output();
    void open_creates_and_starts_and_they_outlive_the_tool();
    void open_tells_what_it_skips_and_why_it_stops();
    void open_exact_stops_the_newest_extras();
    void open_dry_run_starts_and_stops_nothing();
    void version_names_the_json_schema();
    void proxy_start_stop_and_play();
    void snapshot_commands();
    void screenshot_saves_each_screen();
    void setup_in_a_terminal();
    void exit_codes_data();
    void exit_codes();
    void json_output_whatever_happens_data();
    void json_output_whatever_happens();
    void help_for_one_command_data();
    void help_for_one_command();
};

// Builds six AVDs, each in a state of its own, and compares the complete list with what their
// guests were told to report. The request logs then show that the tool got there without asking
// the same question needlessly.
void TestCli::devices_json_is_what_the_guests_report() {
    // The MAC goes in with capitals and is expected back in lower case: 02:15:B2:AA:BB:CC becomes
    // 02:15:b2:aa:bb:cc.
    fleet().sdk().add_avd("Run_A", sim::PLAY_IMAGE, {{"sim.wlan0_ip", "10.0.2.40"}, {"sim.mac", "02:15:B2:AA:BB:CC"}});
    // Without an address on wlan0 the tool has to look at another interface, and the expected row
    // shows 10.0.2.15. The all-zero tail of this MAC makes it no real address, so the row must say
    // Unavailable instead of printing it.
    fleet().sdk().add_avd("Run_B", sim::PLAY_IMAGE, {{"sim.wlan0_ip", "none"}, {"sim.eth0_mac", "02:00:00:00:00:00"}});
    // 600000 ms are ten minutes, far longer than the test runs, so this device is sure to be still
    // booting when it is listed. Late_F uses the same trick for the moment its guest connects to
    // adb.
    fleet().sdk().add_avd("Boot_C", sim::PLAY_IMAGE, {{"sim.boot_delay_ms", "600000"}});
    fleet().sdk().add_avd("Stop_D");
    fleet().sdk().add_avd("Old_E", sim::OLDER_PLAY_IMAGE);
    fleet().sdk().add_avd("Late_F", sim::PLAY_IMAGE, {{"sim.online_delay_ms", "600000"}});
    // start_emulator() returns the console port, from which the serials below are made; the
    // QVERIFY takes 0 as a failed start. Stop_D and Old_E are left out on purpose, to be listed as
    // Stopped and Missing image.
    const int a = fleet().sdk().start_emulator("Run_A"), b = fleet().sdk().start_emulator("Run_B"),
              c = fleet().sdk().start_emulator("Boot_C");
    const int f = fleet().sdk().start_emulator("Late_F");
    QVERIFY(a && b && c && f);
    test_support::write_file(fleet().env().path("appdata/Veltrane/settings.json"),
                             R"({"proxies": {"Stop_D": "proxy.lan:3128"}})");

    // Turned on after the emulators have been started and right before the command, so that the
    // counts below belong to this one run of the tool.
    fleet().sdk().set_option("log_requests", "true");
    const Outcome outcome = cli({"--sdk", fleet().sdk().root(), "--json", "devices"});
    QCOMPARE(outcome.code, 0);
    // Each emulator is asked once: its console for its AVD, adb's server
    // for its guest's protocol and its guest for its identity (offline, it
    // has neither; twice where its address is on another interface than
    // wlan0), after one look at adb's list.
    const QByteArray server = test_support::read_file(fleet().sdk().state() + "/server_requests.log");
    const QByteArray consoles = test_support::read_file(fleet().sdk().state() + "/console_requests.log");
    // The line end is part of what is counted, so a longer request that merely begins with the
    // same text does not count: host:devices is not found in a line that goes on after it.
    const auto asked = [&](const QByteArray& log, const QString& request) { return int(log.count((request + '\n').toUtf8())); };
    QCOMPARE(asked(server, "host:devices"), 1);
    // The expected number of requests for each port. Run_B has 2 guest requests because its wlan0
    // has no address, and Late_F has none because its guest is offline throughout.
    const struct { int port, features, guest; } emulators[] = {{a, 1, 1}, {b, 1, 2}, {c, 1, 1}, {f, 0, 0}};
    for (const auto& [port, features, guest] : emulators) {
        const QString serial = QStringLiteral("emulator-%1").arg(port);
        QCOMPARE(asked(consoles, serial + " avd name"), 1);
        QCOMPARE(asked(server, "host-serial:" + serial + ":features"), features);
        QCOMPARE(asked(server, "host:transport:" + serial), guest);
    }
    // Builds one expected row. The fields that must be null are spelled out because two
    // QJsonObjects are equal only if they have the same keys; a field missing from the output
    // would fail the comparison, and so would an extra one. Android defaults to 35, and Old_E
    // overrides it with 34.
    const auto row = [](const char* name, const char* state, const QString& serial, const char* ip, const char* mac,
                        const char* proxy, const char* android = "35") {
        // Started by someone else: this program knows no process to measure.
        return QJsonObject{{"name", name},
                           {"state", state},
                           {"serial", serial},
                           {"ip", ip},
                           {"mac", mac},
                           {"proxy", proxy},
                           {"android", android},
                           {"play", true},
                           {"cpu_percent", QJsonValue::Null},
                           {"memory_mb", QJsonValue::Null},
                           {"boot_seconds", QJsonValue::Null},
                           {"place", QJsonValue::Null},
                           {"problem", QJsonValue::Null}};
    };
    const auto serial = [](int port) { return QStringLiteral("emulator-%1").arg(port); };
    // In order of name, not in the order the AVDs were added or started. QJsonArray compares
    // element by element, so the order is part of the test.
    const QJsonArray expected{
        row("Boot_C", "Booting", serial(c), "", "", ""),
        row("Late_F", "Booting", serial(f), "", "", ""),
        row("Old_E", "Missing image", "", "", "", "", "34"),
        row("Run_A", "Running", serial(a), "10.0.2.40", "02:15:b2:aa:bb:cc", ""),
        row("Run_B", "Running", serial(b), "10.0.2.15", "Unavailable", ""),
        row("Stop_D", "Stopped", "", "", "", "proxy.lan:3128"),
    };
    // Comparing parsed objects says nothing about the order of their keys, which is why the raw
    // text is looked at as well.
    QCOMPARE(QJsonDocument::fromJson(outcome.out).array(), expected);
    // Keys in a fixed order, for readers that compare text.
    QVERIFY(outcome.out.contains("\"name\": \"Boot_C\",\n    \"state\""));
}

// From the launch to the first look that found Android booted, noted once
// for every later look; nothing for a device this program did not start.
void TestCli::devices_json_tells_the_boot_time() {
    // The delay gives the measured time a lower bound: Android cannot be found booted in less than
    // 1.5 s, which is the limit tested below.
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.boot_delay_ms", "1500"}});
    fleet().sdk().add_avd("Lab_02");
    fleet().sdk().add_avd("Other_03");
    QVERIFY(fleet().sdk().start_emulator("Other_03"));
    const QString sdk = fleet().sdk().root();
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01"}).code, 0);
    // Runs the tool anew on each call and keys the rows by name. A device that is not listed has
    // no entry, so reading its state gives an empty string and not a crash.
    const auto listed = [&] {
        QMap<QString, QJsonObject> rows;
        for (const auto& row : QJsonDocument::fromJson(cli({"--sdk", sdk, "--json", "devices"}).out).array())
            rows.insert(row.toObject()["name"].toString(), row.toObject());
        return rows;
    };
    QMap<QString, QJsonObject> rows;
    // The assignment sits inside the condition, so that `rows` keeps the listing of the last
    // attempt and the checks below read the same output that showed Running.
    QTRY_VERIFY_WITH_TIMEOUT((rows = listed())["Lab_01"]["state"].toString() == "Running", 20000);
    // A null or missing boot time turns into -1 and fails the lower bound; the usual default of 0
    // would look like a measured value in the failure message.
    const double boot_seconds = rows["Lab_01"]["boot_seconds"].toDouble(-1);
    QVERIFY2(boot_seconds >= 1.5 && boot_seconds < 60, qPrintable(QString::number(boot_seconds)));
    // A second run of the tool has to give the same number. A time measured anew at each listing
    // would have grown by now.
    QCOMPARE(listed()["Lab_01"]["boot_seconds"].toDouble(-1), boot_seconds);
    // Two ways of having no boot time: Lab_02 was not started at all, and Other_03 was started by
    // the simulator, not by the tool. The row must exist first, as operator[] would quietly make
    // an empty one for a missing name.
    for (const char* name : {"Lab_02", "Other_03"}) {
        QVERIFY(rows.contains(name));
        QVERIFY2(rows[name]["boot_seconds"].isNull(), name);
    }
}

// Guests that report one address are told on standard error, as the window
// warns; the table on standard output stays data.
void TestCli::devices_warn_of_a_shared_address_data() {
    QTest::addColumn<QString>("second_ip");
    QTest::addColumn<QString>("second_mac");
    QTest::addColumn<bool>("warned");
    QTest::newRow("each its own") << "10.0.2.41"
                                  << "02:15:b2:00:00:02" << false;
    QTest::newRow("one IP") << "10.0.2.40"
                            << "02:15:b2:00:00:02" << true;
    QTest::newRow("one MAC") << "10.0.2.41"
                             << "02:15:b2:00:00:01" << true;
}

void TestCli::devices_warn_of_a_shared_address() {
    QFETCH(QString, second_ip);
    QFETCH(QString, second_mac);
    QFETCH(bool, warned);
    fleet().sdk().add_avd("Twin_A", sim::PLAY_IMAGE, {{"sim.wlan0_ip", "10.0.2.40"}, {"sim.mac", "02:15:b2:00:00:01"}});
    fleet().sdk().add_avd("Twin_B", sim::PLAY_IMAGE, {{"sim.wlan0_ip", second_ip}, {"sim.mac", second_mac}});
    QVERIFY(fleet().sdk().start_emulator("Twin_A") && fleet().sdk().start_emulator("Twin_B"));
    const Outcome outcome = cli({"--sdk", fleet().sdk().root(), "devices"});
    QCOMPARE(outcome.code, 0);
    // Proves that the second guest's address was read at all. Otherwise the row without a warning
    // could pass because there was nothing to compare.
    QVERIFY(outcome.out.contains(second_ip.toUtf8()));
    // Compared with the flag and not just verified, so one line covers both cases: the sentence
    // must be there when `warned` is true and must be absent when it is false.
    QCOMPARE(outcome.err.contains("Duplicate IP or MAC observed. Check emulator version and network configuration.\n"), warned);
}

// Another tool's "adb kill-server" must not hide the emulators above the
// 16 that an adb server scans for by default.
void TestCli::devices_after_an_adb_server_restart() {
    // 17 emulators are one more than the default scan covers, so at least one of them would be
    // missing after the restart if the tool relied on that scan.
    QStringList names;
    for (int i = 1; i <= 17; ++i) {
        // The number is padded to two digits so that sorting by name equals counting: Fleet_02
        // comes before Fleet_10, where Fleet_2 would come after it. The final comparison relies on
        // this.
        names << QStringLiteral("Fleet_%1").arg(i, 2, 10, QLatin1Char('0'));
        fleet().sdk().add_avd(names.last());
        QVERIFY(fleet().sdk().start_emulator(names.last()));
    }
    // Runs the simulated adb of this SDK and waits for it to end, so the server has been told to
    // stop before the tool looks for devices.
    QCOMPARE(QProcess::execute(fleet().sdk().tool("platform-tools/adb"), {"kill-server"}), 0);
    const Outcome outcome = cli({"--sdk", fleet().sdk().root(), "--json", "devices"});
    QCOMPARE(outcome.code, 0);
    QStringList running;
    for (const auto& device : QJsonDocument::fromJson(outcome.out).array())
        if (device.toObject()["state"].toString() == "Running") running << device.toObject()["name"].toString();
    // Compares names and order in one go; a failure shows which emulators were lost.
    QCOMPARE(running, names);
}

// The emulator's process is up, but its guest stays away from adb for ten minutes. Starting it
// again must be refused, opening Google Play must ask the user to wait, and stopping must still
// work, since that does not depend on the guest.
void TestCli::offline_emulator_runs_but_its_guest_waits() {
    fleet().sdk().add_avd("Late_01", sim::PLAY_IMAGE, {{"sim.online_delay_ms", "600000"}});
    QVERIFY(fleet().sdk().start_emulator("Late_01"));
    const QString sdk = fleet().sdk().root();
    // Only the end of standard error is compared, as progress lines come before it. The line break
    // at the front makes sure that the sentence stands on a line of its own.
    QVERIFY(cli({"--sdk", sdk, "start", "Late_01"}).err.endsWith("\nAVD is already running: Late_01\n"));
    QCOMPARE(cli({"--sdk", sdk, "play", "Late_01"}).err,
             QByteArray("Late_01 is still starting. Try again once Android has connected to adb.\n"));
    QCOMPARE(cli({"--sdk", sdk, "stop", "Late_01"}).code, 0);
    // The stop command may return before the emulator has taken itself off the simulator's list,
    // so this is polled.
    QTRY_VERIFY(fleet().sdk().running().isEmpty());
}

// A frozen emulator holds its console's connection and says nothing; one
// that Veltrane started is ended at once when asked, as a stop, never a
// crash. One it did not start is left alone.
void TestCli::a_frozen_emulator_is_forced_to_stop() {
#ifdef Q_OS_WIN
    QSKIP("Freezes the emulator with SIGSTOP.");
#else
    for (const char* name : {"Lab_01", "Lab_02"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root();
    // Started with the tool, so that there is a launch record with the process ID. Lab_02 is later
    // started through the simulator and serves as the emulator that is not Veltrane's.
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01"}).code, 0);
    QTRY_VERIFY(fleet().sdk().running().contains("Lab_01"));
    // The process ID comes from the record that the tool's own run left behind. It must be tested
    // before the call: kill() with 0 would send SIGSTOP to the test's own process group and freeze
    // the test.
    const qint64 pid = veltrane::LaunchRecords().read().value("Lab_01").pid;
    QVERIFY(pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0);
    const Outcome forced = cli({"--sdk", sdk, "stop", "Lab_01", "--force"});
    QCOMPARE(forced.code, 0);
    QCOMPARE(forced.out, QByteArray("Forced Lab_01 to stop.\n"));
    // Signal 0 delivers nothing and merely asks whether the process exists, so the call fails once
    // it is gone. This is polled because an ended process still counts as existing until its
    // parent has collected it.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
    // Asks the tool itself for the state, in a fresh process each time. The empty string for a
    // device that is not listed cannot be mistaken for Stopped.
    const auto state = [&] {
        for (const auto& device : QJsonDocument::fromJson(cli({"--sdk", sdk, "--json", "devices"}).out).array())
            if (device.toObject()["name"].toString() == "Lab_01") return device.toObject()["state"].toString();
        return QString();
    };
    // The forced end has to show up as a plain stop. A listing that took the vanished process for
    // a crash would not reach this state.
    QTRY_COMPARE_WITH_TIMEOUT(state(), QString("Stopped"), 10000);
    // This emulator has no launch by the tool behind it, so even --force must refuse with code 1.
    // The last check makes sure that the refusal did not end it all the same.
    QVERIFY(fleet().sdk().start_emulator("Lab_02"));
    const Outcome refused = cli({"--sdk", sdk, "stop", "Lab_02", "--force"});
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err,
             QByteArray("Lab_02 cannot be forced to stop: only an emulator that Veltrane started, and that still runs, "
                        "can be.\n"));
    QVERIFY(fleet().sdk().running().contains("Lab_02"));
#endif
}

// Takes three devices through the commands that accept several names or --all. The steps build on
// each other: which devices run at one step decides what --all covers at the next and how many
// emulator starts have been logged.
void TestCli::commands_on_several_devices() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root();
    const Outcome started = cli({"--sdk", sdk, "start", "Lab_01", "Lab_02", "--headless"});
    // Results go to standard output and progress to standard error, so a script can read the first
    // without filtering out the second.
    QCOMPARE(started.code, 0);
    QVERIFY(started.out.endsWith("Started 2 of 2.\n"));
    QCOMPARE(started.out.count("Waiting for Android to boot…"), 2);
    QVERIFY(started.err.contains("Starting 1 of 2: Lab_01…\nStarting 2 of 2: Lab_02…\n"));
    // Anchored at both ends, so nothing but these three lines may be printed, in the order of the
    // arguments. The ports are left open because they are chosen at run time.
    QVERIFY2(QRegularExpression("^Launched Lab_01 on emulator-[0-9]+\\. Waiting for Android to boot…\n"
                                "Launched Lab_02 on emulator-[0-9]+\\. Waiting for Android to boot…\nStarted 2 of 2\\.\n$")
                 .match(QString::fromUtf8(started.out))
                 .hasMatch(),
             started.out.constData());
    // Their 3 s survival checks overlapped: the second was launched before
    // the first's check could end.
    const veltrane::LaunchRecordMap records = veltrane::LaunchRecords().read();
    QVERIFY(records.value("Lab_02").launched_ms - records.value("Lab_01").launched_ms < 3000);
    // The simulator logs the arguments of each emulator start; --headless must have reached both
    // as -no-window.
    for (const QStringList& start : fleet().sdk().emulator_starts()) QVERIFY(start.contains("-no-window"));

    // A device that does not fit is reported; the others go on.
    const Outcome stopped = cli({"--sdk", sdk, "--json", "stop", "Lab_01", "Nope_01", "Lab_03"});
    // One failed device is enough for code 1, although Lab_01 was stopped.
    QCOMPARE(stopped.code, 1);
    // The results follow the order of the arguments, not of the names or outcomes. A success
    // carries an explicit null as its error, so readers find the same three keys in each entry.
    const QJsonArray expected{QJsonObject{{"name", "Lab_01"}, {"ok", true}, {"error", QJsonValue()}},
                              QJsonObject{{"name", "Nope_01"}, {"ok", false}, {"error", "AVD does not exist: Nope_01"}},
                              QJsonObject{{"name", "Lab_03"}, {"ok", false}, {"error", "Lab_03 is not running."}}};
    QCOMPARE(QJsonDocument::fromJson(stopped.out).array(), expected);
    // A name given twice is a mistake in the command line, hence 2. The next check finds Lab_02
    // still running, so nothing was stopped before the mistake was noticed.
    QCOMPARE(cli({"--sdk", sdk, "stop", "Lab_02", "Lab_02"}).code, 2);
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList{"Lab_02"});
    const Outcome all_stopped = cli({"--sdk", sdk, "stop", "--all"});
    // For stop, --all means the running devices: Lab_02 is the only one left, so the sum is 1 of 1
    // although three AVDs exist.
    QCOMPARE(all_stopped.out, QByteArray("Stopped Lab_02.\nStopped 1 of 1.\n"));
    QTRY_VERIFY(fleet().sdk().running().isEmpty());

    // --all starts every stopped device, here from a cold boot.
    QCOMPARE(cli({"--sdk", sdk, "start", "--all", "--cold"}).code, 0);
    QTRY_COMPARE(fleet().sdk().running().size(), 3);
    // The log goes on from the first command: 2 headless starts earlier plus 3 now make 5.
    QCOMPARE(fleet().sdk().emulator_starts().size(), 5);
    // mid(2) skips the two earlier starts, which were not asked to boot cold.
    for (const QStringList& start : fleet().sdk().emulator_starts().mid(2)) QVERIFY(start.contains("-no-snapshot-load"));
    // The start command returns while Android may still be booting, so the whole launch command is
    // repeated until it succeeds on all three, for up to 10 s.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cli({"--sdk", sdk, "launch", "--all", "com.android.chrome"}).out.endsWith("Launched on 3 of 3.\n");
        },
        10000));
    // The last word is the package, not a third device; the sum of 2 shows that it was told apart
    // from the names.
    const Outcome play = cli({"--sdk", sdk, "play", "Lab_01", "Lab_02", "com.example.app"});
    QCOMPARE(play.out, QByteArray("Google Play opened on Lab_01\nGoogle Play opened on Lab_02\nOpened Google Play on 2 of 2.\n"));
    // The simulated install takes a file of two bytes; no real package is needed to count the
    // installs. --all must then give one install for each of the three running devices.
    test_support::write_file(fleet().env().path("app.apk"), "PK");
    const Outcome installed = cli({"--sdk", sdk, "install", fleet().env().path("app.apk"), "--all"});
    QCOMPARE(installed.code, 0);
    QCOMPARE(fleet().sdk().installs().size(), 3);
    QCOMPARE(cli({"--sdk", sdk, "install", fleet().env().path("none.apk"), "Lab_01"}).err,
             "APK not found: " + QDir::toNativeSeparators(fleet().env().path("none.apk")).toUtf8() + "\n");
}

// Scripts start devices in parallel: each start gets a console port pair
// of its own.
void TestCli::concurrent_starts_take_different_ports() {
    constexpr int kStarts = 8;
    // Held by pointer because a QProcess can be neither copied nor moved, which a growing vector
    // would require.
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 1; i <= kStarts; ++i) {
        const QString name = QStringLiteral("Lab_%1").arg(i, 2, 10, QLatin1Char('0'));
        fleet().sdk().add_avd(name);
        starts.push_back(std::make_unique<QProcess>());
        // start() does not wait for the program, so all eight runs overlap and compete for the
        // same ports. Running them through cli() would put them one after another and test
        // nothing.
        starts.back()->start(QStringLiteral(VELTRANE_CLI), {"--sdk", fleet().sdk().root(), "start", name, "--headless"});
    }
    for (const auto& start : starts) {
        // qWaitFor() keeps the event loop going, through which a QProcess learns that its program
        // has ended.
        QVERIFY(QTest::qWaitFor([&] { return start->state() == QProcess::NotRunning; }, 60000));
        QVERIFY2(start->exitCode() == 0, start->readAllStandardError().constData());
    }
    // Each simulated emulator lists itself once up, which under wine takes longer.
    QTRY_COMPARE_WITH_TIMEOUT(fleet().sdk().running().size(), kStarts, 20000);
    const QStringList serials = fleet().sdk().running().values();
    // A set drops duplicates: two devices on one port would leave fewer than eight serials,
    // although eight names are listed.
    QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), kStarts);
}

// Sets and clears one proxy for several devices at once and reads the settings file after each
// step, since the exit code alone would not show what was saved.
void TestCli::proxies_for_several_devices() {
    for (const char* name : {"Lab_01", "Lab_02"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root();
    QFile settings(fleet().env().path("appdata/Veltrane/settings.json"));
    // Opens the file anew for each look, because a save puts another file in its place. It is
    // closed again at once, so the test itself does not keep the next save waiting on Windows.
    const auto saved = [&] {
        settings.open(QIODevice::ReadOnly);
        const QByteArray text = settings.readAll();
        settings.close();
        return text;
    };
    QCOMPARE(cli({"--sdk", sdk, "proxy", "Lab_01", "Lab_02", "h:1"}).code, 0);
    // One command has to save both entries, in this exact layout of the file.
    QVERIFY(saved().contains("\"Lab_01\": \"h:1\",\n    \"Lab_02\": \"h:1\""));
    // A bad proxy is refused before anything is saved.
    QCOMPARE(cli({"--sdk", sdk, "proxy", "Lab_01", "Lab_02", "user:pw@h:2"}).code, 1);
    QVERIFY(!saved().contains("h:2"));
    // Two devices but no proxy: the last word is a device name here, and the command line is
    // incomplete. That is code 2, unlike the proxy above, which was given but not acceptable.
    QCOMPARE(cli({"--sdk", sdk, "proxy", "Lab_01", "Lab_02"}).code, 2);
    QCOMPARE(cli({"--sdk", sdk, "proxy", "--clear", "--all"}).out,
             QByteArray("Proxy cleared for Lab_01.\nProxy cleared for Lab_02.\nSaved the proxy of 2 of 2.\n"));
    // Clearing the last entry leaves an empty object in place of the removed entries.
    QVERIFY(saved().contains("\"proxies\": {}"));
}

// Ten scripts save proxies at once while other programs keep reading the
// file. Windows refuses to replace a file that a reader holds open without
// sharing its deletion, as Qt and most programs open files: each save waits
// for such a reader. No save may fail, no change may be lost, and this
// program's own reader, the window's, must always find a whole file.
void TestCli::concurrent_proxy_writers_lose_nothing() {
    const QString sdk = fleet().sdk().root(), path = fleet().env().path("appdata/Veltrane/settings.json");
    const auto name = [](int i) { return QStringLiteral("Lab_%1").arg(i, 2, 10, QLatin1Char('0')); };
    const auto proxy = [](int i) { return QStringLiteral("10.0.0.%1:3128").arg(i); };
    for (int i = 1; i <= 10; ++i) fleet().sdk().add_avd(name(i));
    // Written before the writers start, so the readers find a file from the beginning. The theme
    // belongs to no writer and has to survive each of their saves.
    test_support::write_file(path, R"({"theme": "dark"})");
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 1; i <= 10; ++i) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(QStringLiteral(VELTRANE_CLI), {"--sdk", sdk, "proxy", name(i), proxy(i)});
    }
    const auto running = [&] {
        return std::any_of(writers.begin(), writers.end(),
                           [](const auto& writer) { return writer->state() != QProcess::NotRunning; });
    };
    // `held` counts how often the outside reader got the file open; `seen` is the number of
    // proxies at the last look. The deadline ends the loop if a writer hangs.
    int held = 0;
    qsizetype seen = 0;
    const QDeadlineTimer deadline(120000);
    while (running() && !deadline.hasExpired()) {
        // Another program's reader: it may itself be refused while a save
        // renames the file, as such readers are on Windows.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // The file is kept open for a moment before it is read, so that saves run into an open
            // reader. Reading only after the pause also shows that the open file was not rewritten
            // under the reader's feet.
            QThread::msleep(5);
            QJsonParseError error;
            const QJsonDocument read = QJsonDocument::fromJson(file.readAll(), &error);
            // Half a document would fail to parse here; a save must swap complete files.
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(read["theme"].toString(), QString("dark"));
            ++held;
        }
        file.close();
        // A new object in each round, so that the file is read again. Unlike the outside reader
        // above, which may be refused, this one must succeed each time.
        const veltrane::Settings window;
        QCOMPARE(window.read_error(), QString());
        // Writers only add entries, so the count can stay or grow. A drop would mean that one save
        // was built on an older copy and wiped out another's change.
        QVERIFY(window.proxies().size() >= seen);
        seen = window.proxies().size();
        // The loop does not wait anywhere that handles events. Without this call the QProcess
        // objects would not notice their programs ending, and running() would stay true until the
        // deadline.
        QCoreApplication::processEvents();
    }
    // Tells the two ways out of the loop apart: the writers have finished, and the deadline has
    // not cut them off.
    QVERIFY(!running());
    // If the file could not be opened once, the checks inside the loop did not run and their
    // silence proves nothing.
    QVERIFY(held > 0);
    for (const auto& writer : writers)
        QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                 writer->readAllStandardError().constData());
    // Ten writers, ten entries: the map is compared as a whole, so a missing, foreign or altered
    // proxy fails the test.
    QMap<QString, QString> expected;
    for (int i = 1; i <= 10; ++i) expected.insert(name(i), proxy(i));
    const veltrane::Settings saved;
    QCOMPARE(saved.proxies(), expected);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object()["theme"].toString(), QString("dark"));
}

// Follows a device through its options, a copy of it, the start of that copy and its deletion. The
// steps depend on each other: Lab_01 must end up with the options that the last check reads from
// the file, and Copy_01 must be stopped before it can be deleted.
void TestCli::lifecycle_commands() {
    fleet().sdk().add_avd("Lab_01");
    const QString sdk = fleet().sdk().root();
    const Outcome configured = cli({"--sdk", sdk, "config", "Lab_01", "--cores", "1", "--ram", "3072", "--headless", "on",
                                    "--gpu", "host", "--boot-anim", "off"});
    // The answer lists the complete set of options, including the restart option, which the
    // command did not mention.
    QCOMPARE(configured.out, QByteArray("Lab_01: 1 CPU core(s), 3072 MB RAM, headless on, GPU host, boot animation off, "
                                        "restart after a crash off\n"));
    // Each switch takes the on|off that follows it.
    QCOMPARE(cli({"--sdk", sdk, "config", "Lab_01", "--restart", "on", "--headless", "off"}).out,
             QByteArray("Lab_01: 1 CPU core(s), 3072 MB RAM, headless off, GPU host, boot animation off, "
                        "restart after a crash on\n"));
    // The same two switches in the other order and with swapped values. If a switch took the wrong
    // word, one of the two runs would show it. This also puts headless back on, as the end of the
    // test expects.
    QCOMPARE(cli({"--sdk", sdk, "config", "Lab_01", "--headless", "on", "--restart", "off"}).out,
             QByteArray("Lab_01: 1 CPU core(s), 3072 MB RAM, headless on, GPU host, boot animation off, "
                        "restart after a crash off\n"));
    // The switch is the last word and has no value, which is a mistake in the command line. A GPU
    // mode that is not in the list is instead answered with the list of valid ones.
    QCOMPARE(cli({"--sdk", sdk, "config", "Lab_01", "--restart"}).code, 2);
    QCOMPARE(cli({"--sdk", sdk, "config", "Lab_01", "--gpu", "fast"}).err,
             QByteArray("GPU mode must be one of auto, host, swiftshader_indirect, software.\n"));
    QCOMPARE(cli({"--sdk", sdk, "config", "Lab_01", "--headless", "maybe"}).code, 2);
    // 512 MB lies below the lower limit of 1024; the answer names the range.
    QCOMPARE(cli({"--sdk", sdk, "config", "Lab_01", "--ram", "512"}).err, QByteArray("RAM must be from 1024 to 16384 MB.\n"));

    // From here on there are two devices; the copy gets a proxy and options of its own, so that
    // deleting it has something to remove from the settings.
    QCOMPARE(cli({"--sdk", sdk, "duplicate", "Lab_01", "Copy_01"}).out, QByteArray("Duplicated Lab_01 as Copy_01.\n"));
    QCOMPARE(cli({"--sdk", sdk, "proxy", "Copy_01", "h:1"}).code, 0);
    QCOMPARE(cli({"--sdk", sdk, "config", "Copy_01", "--headless", "on"}).code, 0);
    // The copy starts with its own options, which the open command uses too.
    QCOMPARE(cli({"--sdk", sdk, "open", "1"}).out,
             QByteArray("Opened 1 device(s): Copy_01. 1 Google Play emulator(s) are starting or running.\n"));
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList{"Copy_01"});
    // The copy was set to start headless, and open must honour that without being told. value(0)
    // gives an empty list if nothing was started, so the check fails instead of reading past the
    // end.
    QVERIFY(fleet().sdk().emulator_starts().value(0).contains("-no-window"));
    // Asking for a number that is already open starts nothing more and is not an error.
    QCOMPARE(cli({"--sdk", sdk, "open", "1"}).out, QByteArray("Already have 1 Google Play emulator(s) open.\n"));
    // A running device is not deleted. The order below is therefore stop, wait until it is gone,
    // then delete.
    QCOMPARE(cli({"--sdk", sdk, "delete", "Copy_01"}).err, QByteArray("Stop Copy_01 first.\n"));
    QCOMPARE(cli({"--sdk", sdk, "stop", "Copy_01"}).code, 0);
    QTRY_VERIFY(fleet().sdk().running().isEmpty());
    QCOMPARE(cli({"--sdk", sdk, "delete", "Copy_01"}).out, QByteArray("Deleted Copy_01.\n"));
    QCOMPARE(cli({"--sdk", sdk, "avds"}).out, QByteArray("Lab_01\n"));
    const QByteArray text = fleet().env().saved_settings();
    // Neither the proxy nor the start options of the deleted copy may stay behind, while the
    // options of Lab_01 must.
    QVERIFY(!text.contains("Copy_01"));
    QVERIFY(text.contains("\"Lab_01\": {\n      \"headless\": true,\n      \"gpu\": \"host\",\n      \"boot_animation\": false"));
}

// Numbering starts at 01, so asking for three more Labs collides with Lab_01 unless --continue is
// given, which then goes on at 04.
void TestCli::create_continues_the_numbering() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root();
    // Refused as a whole: Lab_04 to Lab_06 are still free for the next command, so no part of this
    // batch had been created.
    QCOMPARE(cli({"--sdk", sdk, "create", "Lab", "3"}).err, QByteArray("AVD already exists: Lab_01\n"));
    QCOMPARE(cli({"--sdk", sdk, "create", "Lab", "3", "--continue"}).out,
             QByteArray("Created 3 AVD(s): Lab_04, Lab_05, Lab_06\n"));
    // Where no name is taken, --continue changes nothing.
    QCOMPARE(cli({"--sdk", sdk, "create", "Desk", "1", "--continue"}).out, QByteArray("Created 1 AVD(s): Desk_01\n"));
}

void TestCli::unreadable_settings_are_kept_aside() {
    fleet().sdk().add_avd("Lab_01");
    const QString path = fleet().env().path("appdata/Veltrane/settings.json");
    // A settings file nested far deeper than any this program writes.
    test_support::write_file(path, "{\"sdk\": " + QByteArray(90000, '[') + QByteArray(90000, ']') + "}");
    const Outcome saved = cli({"--sdk", fleet().sdk().root(), "proxy", "Lab_01", "h:1"});
    // The proxy is saved although the old file was unreadable; the trouble is a message, not a
    // failure.
    QCOMPARE(saved.code, 0);
    // The end of the kept file's name varies, so it is searched for with a wildcard. There must be
    // exactly one, and its name is then filled into the expected message.
    const QStringList kept = QDir(fleet().env().path("appdata/Veltrane")).entryList({"settings.json.unreadable-*"});
    QCOMPARE(kept.size(), 1);
    // Told at once, then again when it is kept aside.
    QCOMPARE(
        QString::fromUtf8(saved.err),
        QStringLiteral("The settings file %1 could not be read: it is nested deeper than 64 levels. Its settings are not "
                       "used; the next save keeps it under another name beside it and starts a new one.\n"
                       "The settings file %1 could not be read, so it was kept as %2 and a new one was started.\n")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(fleet().env().path("appdata/Veltrane/" + kept[0]))));
    // The new file is readable, so a second save has nothing to complain about.
    QCOMPARE(cli({"--sdk", fleet().sdk().root(), "proxy", "Lab_01", "h:2"}).err, QByteArray());
}

// A folder stands where the settings file belongs. Unlike a damaged file, it is not set aside: a
// command that writes settings and one that merely reads them both end with code 1 and leave
// standard output empty.
void TestCli::settings_that_cannot_be_read_stop_every_command() {
    fleet().sdk().add_avd("Lab_01");
    const QString path = fleet().env().path("appdata/Veltrane/settings.json");
    QVERIFY(QDir().mkpath(path));
    for (const QStringList& command : {QStringList{"proxy", "Lab_01", "h:1"}, QStringList{"devices"}}) {
        const Outcome outcome = cli(QStringList{"--sdk", fleet().sdk().root()} + command);
        QCOMPARE(outcome.code, 1);
        QCOMPARE(outcome.out, QByteArray());
        QCOMPARE(QString::fromUtf8(outcome.err),
                 QStringLiteral("The settings file %1 could not be read: it is not a regular file.\n")
                     .arg(QDir::toNativeSeparators(path)));
    }
    // The folder must still be there, neither replaced nor renamed by the attempted save.
    QVERIFY(QFileInfo(path).isDir());
}

// Saving a proxy or a device's options only changes files: an adb that
// cannot start costs the sentence about the emulator's state, not the save.
void TestCli::settings_changes_need_no_adb() {
    fleet().sdk().add_avd("Lab_01");
    // Makes the simulated adb fail when its server is to be started, until the option is emptied
    // further down.
    fleet().sdk().set_option("fail", "start-server");
    const QString sdk = fleet().sdk().root();
    const Outcome proxy = cli({"--sdk", sdk, "proxy", "Lab_01", "h:1"});
    QCOMPARE(proxy.code, 0);
    // The tool cannot know whether the emulator runs, so the sentence leaves that open. With adb
    // at hand it gives a definite one, as the last check shows.
    QCOMPARE(proxy.out, QByteArray("Proxy saved for Lab_01. If its emulator is running, restart it to apply the proxy.\n"));
    // Lab_02 does not exist, hence code 1; the proxy of Lab_01 is cleared nevertheless, as the
    // empty proxies object below proves.
    QCOMPARE(cli({"--sdk", sdk, "proxy", "--clear", "Lab_01", "Lab_02"}).code, 1);
    QCOMPARE(cli({"--sdk", sdk, "config", "Lab_01", "--cores", "2", "--headless", "on"}).code, 0);
    const QByteArray saved = fleet().env().saved_settings();
    QVERIFY(saved.contains("\"proxies\": {}"));
    QVERIFY(saved.contains("\"headless\": true"));
    // With adb's server up and the emulator running, the sentence knows.
    fleet().sdk().set_option("fail", "");
    QVERIFY(fleet().sdk().start_emulator("Lab_01"));
    // Run before the proxy command so that adb's server is up by then. The proxy command can now
    // learn that Lab_01 is running and say so.
    QCOMPARE(cli({"--sdk", sdk, "devices"}).code, 0);
    QCOMPARE(cli({"--sdk", sdk, "proxy", "Lab_01", "h:2"}).out,
             QByteArray("Proxy saved for Lab_01. Restart this emulator to apply it.\n"));
}

// Blocks the place a save needs and then tries a single device, JSON output, several devices and a
// deletion. In each form the failure has to reach the exit code and the text, and the old file
// must stay as it was.
void TestCli::a_failed_save_is_never_reported_as_saved() {
    for (const char* name : {"Lab_01", "Lab_02"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root(), path = fleet().env().path("appdata/Veltrane/settings.json");
    // Known contents, compared byte for byte at the end.
    test_support::write_file(path, "{}");
    // Where a save writes first: a folder there makes every save fail.
    QVERIFY(QDir().mkpath(path + ".veltrane-saving/inside"));
    const Outcome one = cli({"--sdk", sdk, "proxy", "Lab_01", "h:1"});
    QCOMPARE(one.code, 1);
    QCOMPARE(one.out, QByteArray());
    // Compared up to the colon only, because the reason that follows depends on the system.
    QVERIFY2(one.err.startsWith("Could not save the settings to " + QDir::toNativeSeparators(path).toUtf8() + ": "),
             one.err.constData());
    // For a single device the JSON is one object; the commands on several devices print an array.
    const QJsonObject failed = QJsonDocument::fromJson(cli({"--sdk", sdk, "--json", "proxy", "Lab_01", "h:1"}).out).object();
    QCOMPARE(failed["ok"], QJsonValue(false));
    QVERIFY(failed["error"].toString().startsWith("Could not save the settings to "));
    const Outcome both = cli({"--sdk", sdk, "proxy", "Lab_01", "Lab_02", "h:1"});
    QCOMPARE(both.code, 1);
    // With two devices the sum is still printed, and it must count none as saved.
    QCOMPARE(both.out, QByteArray("Saved the proxy of 0 of 2.\n"));
    // The AVD is gone but its settings could not be cleaned up. That is half a success, so the
    // code is 1 and the sentence tells both halves.
    const Outcome deleted = cli({"--sdk", sdk, "delete", "Lab_02"});
    QCOMPARE(deleted.code, 1);
    QVERIFY2(deleted.err.startsWith("Deleted Lab_02, but its proxy and start options stay in the settings: Could not save"),
             deleted.err.constData());
    QFile settings(path);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), QByteArray("{}"));
}

// Real proxies on the loopback interface, each answering as proxies do.
void TestCli::proxy_check_tells_each_proxy() {
    using test_support::TestProxy;
    TestProxy tunnel(TestProxy::Answer::Tunnel), forbidden(TestProxy::Answer::Forbidden), password(TestProxy::Answer::Password),
        silent(TestProxy::Answer::Silent);
    // Answers longer than a check reads: one HTTP, one not.
    TestProxy long_status("HTTP/1.1 200 " + QByteArray(20'000, 'x') + "\r\n\r\n"),
        long_other("SSH-2.0-" + QByteArray(20'000, 'x'));
    // A port that was free a moment ago: nothing listens there, so the connection is refused. This
    // is the proxy that does not exist, as opposed to the silent one, which accepts and says
    // nothing.
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(test_support::free_tcp_port());
    const QList<std::pair<QString, QString>> devices{{"Lab_01", tunnel.address()},
                                                     {"Lab_02", forbidden.address()},
                                                     {"Lab_03", password.address()},
                                                     {"Lab_04", silent.address()},
                                                     {"Lab_05", nobody},
                                                     {"Lab_06", QString()},
                                                     {"Lab_07", long_status.address()},
                                                     {"Lab_08", long_other.address()}};
    QByteArray proxies;
    for (const auto& [name, proxy] : devices) {
        fleet().sdk().add_avd(name);
        // The comma goes in front of each entry but the first, so a device without a proxy leaves
        // no gap: Lab_05 is followed directly by Lab_07.
        if (!proxy.isEmpty()) proxies += (proxies.isEmpty() ? "" : ", ") + ("\"" + name + "\": \"" + proxy + "\"").toUtf8();
    }
    // The target saved here is used by the first check, which names none; later runs override it
    // with --target.
    test_support::write_file(fleet().env().path("appdata/Veltrane/settings.json"),
                             "{\"proxies\": {" + proxies + "}, \"proxy_check_target\": \"store.example:443\"}");
    const QString sdk = fleet().sdk().root();

    const Outcome one = cli({"--sdk", sdk, "proxy", "--check", "Lab_01"});
    QCOMPARE(one.code, 0);
    QVERIFY2(QRegularExpression("^The proxy 127\\.0\\.0\\.1:\\d+ reached store\\.example:443 in \\d+ ms\\.\n$")
                 .match(QString::fromUtf8(one.out))
                 .hasMatch(),
             one.out.constData());
    // Seen from the proxy's side: one check makes exactly one CONNECT request, for the target from
    // the settings.
    QCOMPARE(tunnel.requests(), QStringList{"CONNECT store.example:443 HTTP/1.1"});

    // The limit of 2 s is there for the silent proxy, which would otherwise hold the run up for
    // the tool's own limit. Several of the proxies fail, so the run as a whole ends with code 1.
    const Outcome all =
        cli({"--sdk", sdk, "--json", "proxy", "--check", "--all", "--timeout", "2", "--target", "play.example:443"});
    QCOMPARE(all.code, 1);
    const QJsonArray results = QJsonDocument::fromJson(all.out).array();
    QStringList outcomes;
    for (const QJsonValue& result : results)
        outcomes << result["name"].toString() + " " + result["outcome"].toString() + " " +
                        (result["reachable"].toBool() ? "yes" : "no");
    // Lab_06 has no proxy, so --all leaves it out.
    QCOMPARE(outcomes, (QStringList{"Lab_01 reachable yes", "Lab_02 declined no", "Lab_03 needs_password no",
                                    "Lab_04 timed_out no", "Lab_05 refused no", "Lab_07 failed no", "Lab_08 failed no"}));
    // The indices count the results, not the devices: without Lab_06, index 1 is Lab_02, but 5 is
    // Lab_07 and 6 is Lab_08.
    QCOMPARE(results[1]["message"].toString(),
             "The proxy " + forbidden.address() + " refused to connect to play.example:443: HTTP/1.1 403 Forbidden.");
    // The status line has 13 characters before the 20,000 x, 20,013 in all, so the check gives up
    // at 16384 bytes without having seen its end.
    QCOMPARE(results[5]["message"].toString(),
             "The proxy " + long_status.address() + " could not be checked: its status line was longer than 16384 bytes.");
    // Just the beginning of the answer is quoted: the 8 characters of SSH-2.0- and 72 x, 80
    // together.
    QCOMPARE(
        results[6]["message"].toString(),
        "The proxy " + long_other.address() + " could not be checked: its answer is not HTTP: SSH-2.0-" + QString(72, 'x') + ".");
    // Lab_01 was reached and has a time. Lab_05, at index 4, was refused and must give null, not
    // 0, which would read as a very fast proxy.
    QVERIFY(results[0]["round_trip_ms"].isDouble());
    QVERIFY(results[4]["round_trip_ms"].isNull());
    // --target replaces the saved target for that run.
    QCOMPARE(tunnel.requests().last(), QString("CONNECT play.example:443 HTTP/1.1"));

    // Named outright, Lab_06 is checked and counted although it has no proxy, unlike under --all.
    // Hence the sum of 2.
    const Outcome text = cli({"--sdk", sdk, "proxy", "--check", "Lab_03", "Lab_06"});
    QCOMPARE(text.code, 1);
    QCOMPARE(text.out, QByteArray("0 of 2 proxies work.\n"));
    QVERIFY2(text.err.contains("Lab_03: The proxy " + password.address().toUtf8() +
                               " asks for a user name and password (HTTP/1.1 407 Proxy Authentication Required), "
                               "which emulators cannot give.\nLab_06: Lab_06 has no proxy.\n"),
             text.err.constData());
    // A target without a usable port is a mistake in the command line, so code 2 and not the 1 of
    // a failed check.
    QCOMPARE(cli({"--sdk", sdk, "proxy", "--check", "Lab_01", "--target", "no port"}).code, 2);
}

// Behind a name server that never answers (a VPN's once the VPN is down),
// each proxy's name is given up at the time limit: one check ends after
// 2 s, 64 checks 16 at a time after about 4 × 2 s, where waiting for the
// resolver's own 20 s took 20 s and 80 s. The last name is in the hosts
// file and is found, though the lookups given up before it still wait.
void TestCli::proxy_check_time_limit_covers_the_name_lookup() {
#ifndef SILENT_NAME_SERVER
    QSKIP("A name server of the test's own needs Linux namespaces.");
#else
    const QString files = fleet().env().path("etc/");
    // One attempt of 20 s is what the resolver would wait if left alone, ten times the limit given
    // to the tool. That distance lets the clock show which of the two ended the lookup.
    const QString resolv =
        test_support::write_file(files + "resolv.conf", "nameserver 127.0.0.1\noptions timeout:20 attempts:1\n");
    // The host's may ask systemd-resolved or leave the name server out.
    const QString nsswitch = test_support::write_file(files + "nsswitch.conf", "hosts: files dns\n");
    // The one proxy name that can be resolved. The line above it in the lookup order puts files
    // before dns, so this name does not depend on the silent server.
    const QString hosts = test_support::write_file(files + "hosts", "127.0.0.1 localhost\n127.0.0.1 live.proxy.test\n");
    // Starts the tool inside a wrapper that puts the three files over those in /etc for this run
    // alone; the host's own stay as they are. What follows the double dash is the command to run,
    // with the test's arguments at its end.
    const auto unanswered = [&](const QStringList& arguments) {
        return run_program(SILENT_NAME_SERVER,
                           QStringList{"--bind", resolv + "=/etc/resolv.conf", "--bind", nsswitch + "=/etc/nsswitch.conf",
                                       "--bind", hosts + "=/etc/hosts", "--", VELTRANE_CLI, "--sdk", fleet().sdk().root()} +
                               arguments);
    };
    QByteArray proxies;
    // Names 1 to 63 lead to the silent name server and 64 to the hosts file. Being last, it is
    // looked up while earlier lookups are still stuck in the resolver.
    for (int number = 1; number <= 64; ++number) {
        const QString name = QStringLiteral("Dns_%1").arg(number, 2, 10, QLatin1Char('0'));
        fleet().sdk().add_avd(name);
        const QString proxy =
            number < 64 ? QStringLiteral("proxy-%1.unanswered.test:3128").arg(number) : QStringLiteral("live.proxy.test:3128");
        proxies += (number > 1 ? ", " : "") + ("\"" + name + "\": \"" + proxy + "\"").toUtf8();
    }
    test_support::write_file(fleet().env().path("appdata/Veltrane/settings.json"), "{\"proxies\": {" + proxies + "}}");

    QElapsedTimer clock;
    clock.start();
    const Outcome one = unanswered({"proxy", "--check", "Dns_01", "--timeout", "2"});
    // The wrapper reports with 77 that it could not set itself up, for want of root. That says
    // nothing about the tool, so the test is skipped, not failed.
    if (one.code == 77) QSKIP(qPrintable("A name server of the test's own needs root: " + one.err.trimmed()));
    QCOMPARE(QString::fromUtf8(one.err), QString("Checking 1 proxy(ies) with play.googleapis.com:443…\n"
                                                 "The name proxy-1.unanswered.test could not be looked up within 2 seconds.\n"));
    QCOMPARE(one.code, 1);
    // Ten seconds lie well above the limit of 2 and well below the resolver's 20, so a slow
    // machine passes and a lookup that was waited for does not.
    QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));

    clock.restart();
    const Outcome all = unanswered({"--json", "proxy", "--check", "--all", "--timeout", "2"});
    // 64 checks, 16 at a time, make 4 rounds of 2 s, about 8 s. The bound of 30 leaves room above
    // that and stays far below 80.
    QVERIFY2(clock.elapsed() < 30'000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(all.code, 1);
    const QJsonArray results = QJsonDocument::fromJson(all.out).array();
    QCOMPARE(results.size(), 64);
    for (int index = 0; index < 63; ++index) QCOMPARE(results[index]["outcome"].toString(), QString("lookup_timed_out"));
    QCOMPARE(results[62]["message"].toString(),
             QString("The name proxy-63.unanswered.test could not be looked up within 2 seconds."));
    QCOMPARE(results[63]["outcome"].toString(), QString("refused"));
#endif
}

void TestCli::saved_sdk_and_text_output() {
    fleet().sdk().add_avd("Solo_01");
    // The argument is added to the settings text after the entry that names the SDK, which is why
    // it begins with a comma. The commands below give no --sdk and have to find it there.
    fleet().save_settings_naming_sdk(", \"proxies\": {\"Solo_01\": \"h:1\"}");
    QCOMPARE(cli({"avds"}).out, QByteArray("Solo_01\n"));
    QCOMPARE(cli({"--json", "images"}).out, QByteArray("[\n  \"") + sim::PLAY_IMAGE.toUtf8() + "\"\n]\n");
    // The whole table is compared, with its spacing. The dash for an empty field takes three bytes
    // in UTF-8 but one column, so the columns line up only if the padding counts characters: 1
    // dash and 7 spaces fill the 8 columns of Serial.
    const QByteArray table = cli({"devices"}).out;
    QCOMPARE(table, QByteArray("Name     Status   Serial  Private IP  Wi-Fi MAC  TCP proxy  Android  Play  CPU  Memory\n"
                               "Solo_01  Stopped  —       —           —          h:1        35       yes   —    —\n"));
}

void TestCli::open_creates_and_starts_and_they_outlive_the_tool() {
    // The SDK has no AVDs yet, so all three must be created first. The option --json comes last
    // here and counts just as it does in front of the command.
    const Outcome opened = cli({"--sdk", fleet().sdk().root(), "open", "3", "--json"});
    QCOMPARE(opened.code, 0);
    QCOMPARE(QJsonDocument::fromJson(opened.out).object(),
             QJsonObject({{"started", QJsonArray{"Veltrane_01", "Veltrane_02", "Veltrane_03"}},
                          {"total", 3},
                          {"failed", QJsonArray()},
                          {"skipped", QJsonArray()},
                          {"stopped", QJsonValue::Null},
                          {"stopped_extras", QJsonArray()}}));
    // Progress is still reported while standard output carries JSON, but on standard error, where
    // it does not disturb the document.
    QVERIFY(opened.err.contains("Opening 3 of 3: Veltrane_03…"));
    // The tool has exited; its emulators run on.
    QCOMPARE(fleet().sdk().running().keys(), QStringList({"Veltrane_01", "Veltrane_02", "Veltrane_03"}));
    // Asked of a new process, which has to recognise the emulators that the earlier one left
    // running.
    const QJsonArray devices = QJsonDocument::fromJson(cli({"--sdk", fleet().sdk().root(), "--json", "devices"}).out).array();
    QCOMPARE(devices.size(), 3);
    for (const auto& device : devices) {
        QCOMPARE(device.toObject()["state"].toString(), QString("Running"));
        // Started by an earlier run of the tool, and measured by this one.
        QVERIFY(device.toObject()["cpu_percent"].isDouble());
        QVERIFY(device.toObject()["memory_mb"].toInt() > 0);
    }
}

// Stopped early by avdmanager's failure: the JSON still says what was
// opened, what was skipped and why it stopped.
void TestCli::open_tells_what_it_skips_and_why_it_stops() {
    // With this image installed, Tablet_01 could run and is passed over just for not being a
    // Google Play device. Old_01 uses an image that is not installed, so the two are skipped for
    // different reasons.
    sim::install_package(fleet().sdk().root(), ANDROID_SIM, sim::NON_PLAY_IMAGE);
    fleet().sdk().add_avd("Play_01");
    fleet().sdk().add_avd("Tablet_01", sim::NON_PLAY_IMAGE);
    fleet().sdk().add_avd("Old_01", sim::OLDER_PLAY_IMAGE);
    // Makes the creation of an AVD fail. Of the 2 requested, Play_01 can be started, but the
    // second would have to be created.
    fleet().sdk().set_option("fail", "create avd");
    const Outcome opened = cli({"--sdk", fleet().sdk().root(), "--json", "open", "2"});
    QCOMPARE(opened.code, 1);
    const QJsonObject result = QJsonDocument::fromJson(opened.out).object();
    QCOMPARE(result["started"].toArray(), QJsonArray{"Play_01"});
    // In order of name, although Tablet_01 was added first.
    QCOMPARE(result["skipped"].toArray(),
             QJsonArray({QJsonObject{{"name", "Old_01"}, {"reason", "Old_01 needs an Android image that is not installed."}},
                         QJsonObject{{"name", "Tablet_01"}, {"reason", "Tablet_01 is not a Google Play device."}}}));
    // The count is the tool's own; the rest of the sentence passes on the failure of the creation
    // and is not compared.
    QVERIFY2(result["stopped"].toString().startsWith("Reached 1 of 2 requested emulators. "), opened.out.constData());
    QVERIFY(opened.err.contains("Skipped: Tablet_01 is not a Google Play device.\n"));
}

// Newest by launch, not by name: Lab_03 was launched first and stays.
void TestCli::open_exact_stops_the_newest_extras() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root();
    // One after the other, since the order of the launches is what the test is about: Lab_03 is
    // the oldest and Lab_02 the newest.
    for (const char* name : {"Lab_03", "Lab_01", "Lab_02"}) QCOMPARE(cli({"--sdk", sdk, "start", name}).code, 0);
    const Outcome exact = cli({"--sdk", sdk, "--json", "open", "1", "--exact"});
    QCOMPARE(exact.code, 0);
    const QJsonObject result = QJsonDocument::fromJson(exact.out).object();
    // Listed as they were chosen, newest first. With three open and one wanted, two have to go:
    // Lab_02 and then Lab_01.
    QCOMPARE(result["stopped_extras"].toArray(), (QJsonArray{"Lab_02", "Lab_01"}));
    QCOMPARE(result["started"].toArray(), QJsonArray());
    QCOMPARE(result["total"].toInt(), 1);
    QCOMPARE(result["stopped"], QJsonValue::Null);
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList{"Lab_03"});
    // With the number already right, a second run must stop and start nothing.
    const Outcome again = cli({"--sdk", sdk, "--json", "open", "1", "--exact"});
    QCOMPARE(again.code, 0);
    QCOMPARE(QJsonDocument::fromJson(again.out).object()["stopped_extras"].toArray(), QJsonArray());
    QCOMPARE(QJsonDocument::fromJson(again.out).object()["started"].toArray(), QJsonArray());
    QCOMPARE(fleet().sdk().running().keys(), QStringList{"Lab_03"});
}

// What open would do, new devices by the names they would get; nothing
// starts, stops or is created.
void TestCli::open_dry_run_starts_and_stops_nothing() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root();
    // Lab_01 is launched last and is therefore the newest, although it comes first by name. The
    // --exact check below depends on that.
    for (const char* name : {"Lab_02", "Lab_01"}) QCOMPARE(cli({"--sdk", sdk, "start", name}).code, 0);
    const Outcome more = cli({"--sdk", sdk, "--json", "open", "4", "--dry-run"});
    QCOMPARE(more.code, 0);
    // Four wanted and two open leaves two to start. The stopped Lab_03 is used first, and just the
    // remaining one would be created, as Veltrane_01.
    QCOMPARE(QJsonDocument::fromJson(more.out).object(), QJsonObject({{"open", QJsonArray{"Lab_01", "Lab_02"}},
                                                                      {"to_start", QJsonArray{"Lab_03", "Veltrane_01"}},
                                                                      {"to_stop", QJsonArray()}}));
    // Two open and one wanted: the newest goes, which is Lab_01.
    QCOMPARE(cli({"--sdk", sdk, "open", "1", "--exact", "--dry-run"}).out, QByteArray("Would stop Lab_01.\n"));
    QCOMPARE(cli({"--sdk", sdk, "open", "2", "--exact", "--dry-run"}).out,
             QByteArray("Nothing to start or stop: 2 Google Play emulator(s) open.\n"));
    QCOMPARE(fleet().sdk().running().keys(), (QStringList{"Lab_01", "Lab_02"}));
    // The name Veltrane_01 was only foretold; no AVD of that name may exist.
    QCOMPARE(cli({"--sdk", sdk, "avds"}).out, QByteArray("Lab_01\nLab_02\nLab_03\n"));
}

// Scripts on many PCs check the schema before they read anything else.
void TestCli::version_names_the_json_schema() {
    const Outcome json = cli({"--json", "version"});
    QCOMPARE(json.code, 0);
    const QJsonObject printed = QJsonDocument::fromJson(json.out).object();
    // QJsonObject hands out its keys sorted, so this compares which keys there are, not the order
    // in which they were printed.
    QCOMPARE(printed.keys(), (QStringList{"program", "schema", "version"}));
    QCOMPARE(printed["program"].toString(), QString("veltrane-cli"));
    // A number, not the string "1"; the comparison is by type as well.
    QCOMPARE(printed["schema"], QJsonValue(1));
    const QString version = printed["version"].toString();
    QVERIFY2(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(version).hasMatch(), qPrintable(version));
    // The text form has to name the same version that the JSON gave.
    QCOMPARE(QString::fromUtf8(cli({"version"}).out), QString("veltrane-cli %1 (JSON schema 1)\n").arg(version));
}

// Changes the proxy of one device while it is stopped and while it runs, and follows the saved
// value into the emulator's own log.
void TestCli::proxy_start_stop_and_play() {
    fleet().sdk().add_avd("Play_01");
    // The value under proxies has the wrong type on purpose. The first successful save has to
    // replace it with an object and keep the theme.
    test_support::write_file(fleet().env().path("appdata/Veltrane/settings.json"), R"({"theme": "dark", "proxies": 7})");
    const QString sdk = fleet().sdk().root();
    // Refused before any save; the file comparison below shows no trace of it.
    QCOMPARE(cli({"--sdk", sdk, "proxy", "Play_01", "bad proxy"}).code, 1);
    QCOMPARE(cli({"--sdk", sdk, "proxy", "Play_01", "127.0.0.1:3128"}).out,
             QByteArray("Proxy saved for Play_01. It applies from its next start.\n"));
    // The complete file, byte for byte: the theme stays in front, and the 7 has given way to an
    // object with one entry.
    QCOMPARE(fleet().env().saved_settings(),
             QByteArray("{\n  \"theme\": \"dark\",\n  \"proxies\": {\n    \"Play_01\": \"127.0.0.1:3128\"\n  }\n}"));

    const Outcome started = cli({"--sdk", sdk, "--json", "start", "Play_01"});
    QCOMPARE(started.code, 0);
    const QJsonObject result = QJsonDocument::fromJson(started.out).object();
    QCOMPARE(result["name"].toString(), QString("Play_01"));
    // The port in the tool's answer must be the one the simulator lists the device under.
    QCOMPARE(fleet().sdk().running().value("Play_01"), QStringLiteral("emulator-%1").arg(result["port"].toInt()));
    // Evidence from the emulator itself that the proxy was handed over at the start, not just
    // saved.
    QVERIFY(test_support::started_emulator_log(fleet().env(), "Play_01").contains("Using HTTP proxy 127.0.0.1:3128"));

    QCOMPARE(cli({"--sdk", sdk, "play", "Play_01", "com.example.app"}).out, QByteArray("Google Play opened on Play_01\n"));
    // The same command as before the start, with another sentence: a running emulator keeps the
    // proxy it was started with.
    QCOMPARE(cli({"--sdk", sdk, "proxy", "Play_01", "127.0.0.1:3129"}).out,
             QByteArray("Proxy saved for Play_01. Restart this emulator to apply it.\n"));
    QCOMPARE(cli({"--sdk", sdk, "launch", "Play_01", "com.example.app"}).err,
             QByteArray("App is not installed: com.example.app\n"));
    QCOMPARE(cli({"--sdk", sdk, "stop", "Play_01"}).code, 0);
    QTRY_VERIFY(fleet().sdk().running().isEmpty());
    QCOMPARE(cli({"--sdk", sdk, "stop", "Play_01"}).err, QByteArray("Play_01 is not running.\n"));
}

// Saves, lists, loads, starts from and deletes one snapshot named Base. Lab_01 has it and Lab_02
// does not; that difference is what the checks of --all and of the error texts rest on.
void TestCli::snapshot_commands() {
    for (const char* name : {"Lab_01", "Lab_02"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root();
    QVERIFY(fleet().sdk().start_emulator("Lab_01"));
    QVERIFY(fleet().sdk().start_emulator("Lab_02"));
    const QByteArray help = cli({"--help"}).out;
    QVERIFY(help.contains("snapshot list NAME…|--all") && help.contains("snapshot save|load|delete SNAPSHOT NAME…|--all"));
    QVERIFY(help.contains("--snapshot SNAPSHOT"));

    const Outcome saved = cli({"--sdk", sdk, "snapshot", "save", "Base", "Lab_01"});
    QCOMPARE(saved.code, 0);
    QCOMPARE(saved.out, QByteArray("Saved the state of Lab_01 as Base.\n"));
    const Outcome listed = cli({"--sdk", sdk, "--json", "snapshot", "list", "--all"});
    QCOMPARE(listed.code, 0);
    const QJsonArray devices = QJsonDocument::fromJson(listed.out).array();
    QCOMPARE(devices.size(), 2);
    // Looked at field by field, as the size and date of the snapshot are not known beforehand.
    const QJsonArray first = devices[0]["snapshots"].toArray();
    QCOMPARE(devices[0]["name"].toString(), QString("Lab_01"));
    QCOMPARE(first.size(), 1);
    QCOMPARE(first[0]["name"].toString(), QString("Base"));
    QVERIFY(first[0]["size"].toInteger() > 0);
    QVERIFY(QDateTime::fromString(first[0]["date"].toString(), Qt::ISODate).isValid());
    // A device without snapshots is still listed, with an empty array, so a script can tell it
    // from a device that was not looked at.
    QCOMPARE(devices[1], (QJsonValue(QJsonObject{{"name", "Lab_02"}, {"snapshots", QJsonArray()}})));
    QCOMPARE(cli({"--sdk", sdk, "snapshot", "list", "Lab_02"}).out, QByteArray("Lab_02 has no snapshots.\n"));

    // A device without the snapshot fails with the console's reason; the other loads it.
    const Outcome loaded = cli({"--sdk", sdk, "--json", "snapshot", "load", "Base", "Lab_01", "Lab_02"});
    // One of the two could not load it, so the run ends with 1, while the result of Lab_01 is
    // still a success.
    QCOMPARE(loaded.code, 1);
    const QJsonArray expected{QJsonObject{{"name", "Lab_01"}, {"ok", true}, {"error", QJsonValue()}},
                              QJsonObject{{"name", "Lab_02"}, {"ok", false}, {"error", "Snapshot 'Base' does not exist."}}};
    QCOMPARE(QJsonDocument::fromJson(loaded.out).array(), expected);
    // --all: every running device that has it.
    const Outcome all_loaded = cli({"--sdk", sdk, "snapshot", "load", "Base", "--all"});
    QCOMPARE(all_loaded.code, 0);
    // Lab_02 runs too but does not have Base, so --all leaves it out and the sum is 1 of 1, not 1
    // of 2. That also makes the code 0.
    QCOMPARE(all_loaded.out, QByteArray("Loaded the snapshot Base into Lab_01.\nRestored the state of 1 of 1.\n"));

    // The space breaks the naming rule. The name is refused by its content, hence 1; the three
    // lines further down are malformed commands and give 2.
    const Outcome bad_name = cli({"--sdk", sdk, "snapshot", "save", "My state", "Lab_01"});
    QCOMPARE(bad_name.code, 1);
    QVERIFY(bad_name.err.startsWith("Snapshot names must start with a letter"));
    QCOMPARE(cli({"--sdk", sdk, "snapshot", "rename", "Base", "Lab_01"}).code, 2);
    QCOMPARE(cli({"--sdk", sdk, "snapshot", "save", "Base"}).code, 2);
    // A cold boot ignores saved states and --snapshot asks for one, so the two together are
    // refused.
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01", "--snapshot", "Base", "--cold"}).code, 2);

    // A stopped device starts from it.
    QCOMPARE(cli({"--sdk", sdk, "stop", "Lab_01"}).code, 0);
    QTRY_VERIFY(!fleet().sdk().running().contains("Lab_01"));
    // The device exists but the snapshot does not; the start is refused by name, so no emulator is
    // launched with a wrong state.
    const Outcome missing = cli({"--sdk", sdk, "start", "Lab_01", "--snapshot", "Gone"});
    QCOMPARE(missing.code, 1);
    QVERIFY(missing.err.endsWith("Lab_01 has no snapshot named Gone.\n"));
    QCOMPARE(cli({"--sdk", sdk, "start", "Lab_01", "--snapshot", "Base"}).code, 0);
    // The snapshot must reach the emulator as its last two arguments.
    QVERIFY(fleet().sdk().emulator_starts().last().join(' ').endsWith("-snapshot Base"));
    QTRY_VERIFY(fleet().sdk().running().contains("Lab_01"));

    // As with load, --all covers just the device that has the snapshot.
    const Outcome deleted = cli({"--sdk", sdk, "snapshot", "delete", "Base", "--all"});
    QCOMPARE(deleted.code, 0);
    QCOMPARE(deleted.out, QByteArray("Deleted the snapshot Base of Lab_01.\nDeleted the snapshot of 1 of 1.\n"));
    QCOMPARE(cli({"--sdk", sdk, "snapshot", "list", "Lab_01"}).out, QByteArray("Lab_01 has no snapshots.\n"));

    // Folder names no command can name are listed as such, escaped: none
    // reaches the terminal as a control character or breaks its row.
    const QString snapshots = fleet().sdk().avd_home() + "/Lab_02.avd/snapshots/";
    // The folders are made by hand, past the tool's own naming rule: a name that looks like an
    // option, one with a leading space, one with terminal control sequences and one with a line
    // break.
    for (const QString& name :
         {QString("-rf"), QString(" space"), QString("Title\x1b]0;owned\x07\x1b[2J"), QString("two\nlines")})
        QVERIFY(QDir().mkpath(snapshots + name));
    const Outcome odd = cli({"--sdk", sdk, "snapshot", "list", "Lab_02"});
    QCOMPARE(odd.code, 0);
    QVERIFY2(!odd.out.contains('\x1b') && !odd.out.contains('\x07'), odd.out.constData());
    const QList<QByteArray> rows = odd.out.trimmed().split('\n');
    // Four folders, four rows. An unescaped line break would have split one name in two and made
    // five.
    QCOMPARE(rows.size(), 4);
    for (const QByteArray& row : rows)
        QVERIFY2(row.endsWith("not usable: its name breaks the naming rule, so no command can name it"), row.constData());
    // Shows the form of the escapes: ESC is printed as \e, BEL as \x07 and the line break as \n,
    // so the names stay readable.
    QVERIFY(odd.out.contains("Title\\e]0;owned\\x07\\e[2J") && odd.out.contains("two\\nlines"));
}

// Takes pictures of running devices into one folder and checks the files as well as the answers.
// Lab_03 is left stopped at first, to be the device that cannot be photographed.
void TestCli::screenshot_saves_each_screen() {
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().add_avd(name);
    const QString sdk = fleet().sdk().root();
    QVERIFY(fleet().sdk().start_emulator("Lab_01"));
    QVERIFY(fleet().sdk().start_emulator("Lab_02"));
    QVERIFY(cli({"--help"}).out.contains("screenshot NAME…|--all [--out FOLDER]"));
    const QString folder = fleet().env().path("screens");
    const QString shown = QDir::toNativeSeparators(folder);

    // --all: every running device, each in NAME.png, a picture of its own.
    const Outcome all = cli({"--sdk", sdk, "screenshot", "--all", "--out", folder});
    QCOMPARE(all.code, 0);
    QCOMPARE(all.out,
             ("Saved the screen of Lab_01 to " + shown + QDir::separator() + "Lab_01.png.\nSaved the screen of Lab_02 to " +
              shown + QDir::separator() + "Lab_02.png.\nTook a screenshot of 2 of 2.\n")
                 .toUtf8());
    // A QImage stays null when the file is missing or is not a picture, so the check below covers
    // both.
    QImage first(folder + "/Lab_01.png"), second(folder + "/Lab_02.png");
    QVERIFY(!first.isNull() && !second.isNull());
    // The simulated guests show different screens; equal pictures would mean that one guest was
    // asked twice.
    QVERIFY(first != second);
    // The exact contents of the folder: no picture for the stopped Lab_03 and no temporary file
    // left over.
    QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"Lab_01.png", "Lab_02.png"}));

    // A stopped device is reported as the other bulk commands report it; the running one is saved.
    QFile::remove(folder + "/Lab_01.png");
    // The stopped device is named first, so its failure comes before the work on Lab_01 and must
    // not prevent it. The results keep this order.
    const Outcome json = cli({"--sdk", sdk, "--json", "screenshot", "Lab_03", "Lab_01", "--out", folder});
    QCOMPARE(json.code, 1);
    const QJsonArray expected{QJsonObject{{"name", "Lab_03"}, {"ok", false}, {"error", "Start Lab_03 first."}},
                              QJsonObject{{"name", "Lab_01"}, {"ok", true}, {"error", QJsonValue()}}};
    QCOMPARE(QJsonDocument::fromJson(json.out).array(), expected);
    QVERIFY(!QImage(folder + "/Lab_01.png").isNull());
    QVERIFY(!QFileInfo::exists(folder + "/Lab_03.png"));
    const Outcome one = cli({"--sdk", sdk, "screenshot", "Lab_03", "--out", folder});
    QCOMPARE(one.code, 1);
    QCOMPARE(one.err, QByteArray("Start Lab_03 first.\n"));

    // Several at once, from one list of adb's devices: each guest below
    // answers only once all three have been asked side by side.
    QVERIFY(fleet().sdk().start_emulator("Lab_03"));
    // Counting starts here, so that the log holds the requests of the next command alone.
    fleet().sdk().set_option("log_requests", "true");
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().set_avd_option(name, "screencap", "together:3");
    const Outcome together = cli({"--sdk", sdk, "screenshot", "--all", "--out", folder});
    QVERIFY2(together.code == 0, together.err.constData());
    QVERIFY(together.out.endsWith("Lab_03.png.\nTook a screenshot of 3 of 3.\n"));
    // The guests answer side by side, but the lines are still printed in order of name.
    QVERIFY(together.out.indexOf("Lab_01.png") < together.out.indexOf("Lab_02.png"));
    const QStringList requests =
        QString::fromUtf8(test_support::read_file(fleet().sdk().state() + "/server_requests.log")).split('\n');
    // Matches the beginning of the request, so a variant with a longer name is counted as well.
    // Three devices must share one listing.
    QCOMPARE(requests.filter(QRegularExpression("^host:devices")).size(), 1);
    // Back to plain pictures: the checks below ask one device at a time, and a guest that waits
    // for two others would not answer.
    for (const char* name : {"Lab_01", "Lab_02", "Lab_03"}) fleet().sdk().set_avd_option(name, "screencap", "picture");

    // The file in the folder is what gets replaced: a link there is not followed out of it.
    const QString elsewhere = test_support::write_file(fleet().env().path("elsewhere/notes.txt"), "notes");
    QFile::remove(folder + "/Lab_01.png");
    // Where the system does not let the test make a link, this part is passed over and the rest
    // goes on.
    if (test_support::make_link(elsewhere, folder + "/Lab_01.png")) {
        QCOMPARE(cli({"--sdk", sdk, "screenshot", "Lab_01", "--out", folder}).code, 0);
        // The link itself must have been replaced by a real picture, and the file it pointed to
        // must still hold its old text.
        QVERIFY(!QFileInfo(folder + "/Lab_01.png").isSymLink() && !QImage(folder + "/Lab_01.png").isNull());
        QCOMPARE(test_support::read_file(elsewhere), QByteArray("notes"));
    }
    // A folder in its place is refused with a sentence.
    QVERIFY(QFile::remove(folder + "/Lab_02.png") && QDir().mkpath(folder + "/Lab_02.png"));
    const Outcome in_the_way = cli({"--sdk", sdk, "screenshot", "Lab_02", "--out", folder});
    QCOMPARE(in_the_way.code, 1);
    QCOMPARE(in_the_way.err, "Could not save " + QDir::toNativeSeparators(folder + "/Lab_02.png").toUtf8() +
                                 ": a folder of that name is in the way.\n");
}

void TestCli::setup_in_a_terminal() {
    // Without the consent to the licences nothing is installed; the terms are printed so that the
    // user knows what to agree to.
    const Outcome refused = cli({"setup"});
    QCOMPARE(refused.code, 2);
    QVERIFY(refused.out.contains("https://developer.android.com/studio/terms"));

    // Provides a local server with the packages that setup downloads, so the test needs no outside
    // network. It has to live until the setup command below has ended.
    test_support::SetupFixture fixture(fleet().env());
    fixture.export_sources();
    // The tool trusts the test's certificate as OpenSSL's own tools do.
    qputenv("SSL_CERT_FILE", fixture.server().certificate_path().toUtf8());
    // The child process inherits this test's environment, which is how the certificate and the
    // exported sources reach it.
    const Outcome installed = cli({"setup", "--accept-licenses", "--json"});
    QVERIFY2(installed.code == 0, installed.err.constData());
    // The place setup chooses by itself, below the local application data of the test's
    // environment.
    const QString sdk = fleet().env().path("localappdata/Veltrane/AndroidSdk");
    QCOMPARE(QJsonDocument::fromJson(installed.out).object(), QJsonObject({{"sdk", sdk}, {"note", ""}}));
    QVERIFY(installed.err.contains("Google Play Android image: Installer progress: 100% 100%\n"));
    // Uses the new SDK for an ordinary command: the installation must be complete enough to work,
    // not just reported as done.
    QCOMPARE(cli({"--sdk", sdk, "images"}).out, sim::PLAY_IMAGE.toUtf8() + "\n");
}

void TestCli::exit_codes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    // A part of the expected message. exit_codes() looks for it on standard output when the code
    // is 0 and on standard error otherwise.
    QTest::addColumn<QString>("said");
    QTest::newRow("no command") << QStringList{} << 2 << "Usage: veltrane-cli";
    QTest::newRow("unknown command") << QStringList{"fly"} << 2 << "Unknown command: fly";
    QTest::newRow("unknown option") << QStringList{"--fast", "avds"} << 2 << "Unknown option 'fast'";
    // Said on standard error in UTF-8, as standard output is, whatever the
    // Windows code page.
    QTest::newRow("missing tools") << QStringList{"--sdk", "NO_SDK", "avds"} << 1 << "Missing Android SDK tools: NO_SDK";
    QTest::newRow("no SDK anywhere") << QStringList{"avds"} << 1 << "No Android SDK was found.";
    // The number of arguments is checked before an SDK is looked for; none is given here, and the
    // message is still about the arguments.
    QTest::newRow("missing argument") << QStringList{"launch", "Play_01"} << 2 << "Wrong number of arguments for launch.";
    QTest::newRow("setup takes no argument") << QStringList{"setup", "now"} << 2 << "Wrong number of arguments for setup.";
    // A word that is no number is a malformed command and gives 2. A number that is too large, a
    // few rows down, is understood but refused and gives 1.
    QTest::newRow("count not a number") << QStringList{"--sdk", "SDK", "create", "Lab", "many"} << 2
                                        << "COUNT must be a positive whole number.";
    QTest::newRow("stop an AVD that does not exist")
        << QStringList{"--sdk", "SDK", "stop", "Nope_01"} << 1 << "AVD does not exist: Nope_01";
    QTest::newRow("proxy for an AVD that does not exist")
        << QStringList{"--sdk", "SDK", "proxy", "Nope_01", "h:1"} << 1 << "AVD does not exist: Nope_01";
    QTest::newRow("play on an AVD that does not exist")
        << QStringList{"--sdk", "SDK", "play", "Nope_01"} << 1 << "AVD does not exist: Nope_01";
    QTest::newRow("a batch beyond the window's")
        << QStringList{"--sdk", "SDK", "create", "Lab", "1000000000"} << 1 << "Create 1 to 16 AVDs at a time.";
    // Each command takes its own options; another command's is no option of it.
    QTest::newRow("another command's option") << QStringList{"--sdk", "SDK", "avds", "--cold"} << 2 << "Unknown option 'cold'.";
    QTest::newRow("a value option without its value")
        << QStringList{"--sdk", "SDK", "config", "Lab_01", "--headless"} << 2 << "Missing value after '--headless'.";
    // 17 is one above the highest number allowed. Neither device exists, so the option must be
    // checked before the names.
    QTest::newRow("starts at once beyond 16") << QStringList{"--sdk", "SDK", "start", "A_01", "A_02", "--parallel", "17"} << 2
                                              << "--parallel takes a whole number from 1 to 16.";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Commands:";
    QTest::newRow("help after a command") << QStringList{"start", "--help"} << 0 << "Commands:";
    QTest::newRow("help of two commands") << QStringList{"help", "start", "stop"} << 2 << "Wrong number of arguments for help.";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "veltrane-cli ";
}

void TestCli::exit_codes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, said);
    // The pattern covers the whole argument, so SDK is replaced while NO_SDK and --sdk are left
    // alone. The path is known only now, which is why the table uses these words.
    arguments.replaceInStrings(QRegularExpression("^SDK$"), fleet().sdk().root());
    // A folder that does not exist, with letters from several scripts and a space in its name. The
    // path comes back in the error message, so it shows whether the text survives the way to
    // standard error.
    const QString no_sdk = fleet().env().path("José Müller Юлия 田中/sdk");
    arguments.replaceInStrings(QRegularExpression("^NO_SDK$"), no_sdk);
    // Both missing tools are named in one message, separated by a comma and each in the form the
    // host uses.
    said.replace("NO_SDK", shown_tool(no_sdk, "emulator/emulator") + ", " + shown_tool(no_sdk, "platform-tools/adb"));
    const Outcome outcome = cli(arguments);
    QCOMPARE(outcome.code, code);
    // The message is expected where such a result belongs; text on the wrong stream fails the
    // test.
    const QString text = QString::fromUtf8(code == 0 ? outcome.out : outcome.err);
    QVERIFY2(text.contains(said), qPrintable(text));
}

// With --json, standard output is one JSON document, whatever the command
// and however it ends; the sentence is on standard error as well.
void TestCli::json_output_whatever_happens_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    // `key` is the field of the printed object to look at and `value` a part of the text it must
    // hold. For an array the last element is read.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("one device that does not exist") << QStringList{"--sdk", "SDK", "--json", "stop", "Nope_99"} << 1 << "error"
                                                    << "AVD does not exist: Nope_99";
    QTest::newRow("one device that is not running") << QStringList{"--sdk", "SDK", "--json", "stop", "Lab_01"} << 1 << "error"
                                                    << "Lab_01 is not running.";
    QTest::newRow("a command without an SDK") << QStringList{"--sdk", "NO_SDK", "--json", "avds"} << 1 << "error"
                                              << "Missing Android SDK tools: ";
    QTest::newRow("an unknown command") << QStringList{"--json", "fly"} << 2 << "error"
                                        << "Unknown command: fly.";
    QTest::newRow("an unknown option") << QStringList{"--json", "--fly", "avds"} << 2 << "error"
                                       << "Unknown option 'fly'.";
    QTest::newRow("setup without the licences") << QStringList{"--json", "setup"} << 2 << "error"
                                                << "--accept-licenses";
    QTest::newRow("help") << QStringList{"--json", "help", "stop"} << 0 << "usage"
                          << "stop NAME…|--all";
    QTest::newRow("--help") << QStringList{"--json", "--help"} << 0 << "usage"
                            << "Commands:";
    QTest::newRow("--version") << QStringList{"--json", "--version"} << 0 << "program"
                               << "veltrane-cli";
    QTest::newRow("a log") << QStringList{"--sdk", "SDK", "--json", "logs", "Lab_01"} << 0 << "lines"
                           << "second line";
}

void TestCli::json_output_whatever_happens() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, key);
    QFETCH(QString, value);
    fleet().sdk().add_avd("Lab_01");
    // The first line ends as on Windows and the second has no line end at all. The output must be
    // two clean lines, without a stray carriage return or an empty third one.
    test_support::write_file(veltrane::paths::emulator_log("Lab_01"), "first line\r\nsecond line");
    arguments.replaceInStrings(QRegularExpression("^SDK$"), fleet().sdk().root());
    arguments.replaceInStrings(QRegularExpression("^NO_SDK$"), fleet().env().path("no-sdk"));
    const Outcome outcome = cli(arguments);
    QCOMPARE(outcome.code, code);
    QJsonParseError error;
    const QJsonObject printed = QJsonDocument::fromJson(outcome.out, &error).object();
    // object() is empty for a document that is an array or that failed to parse, so this demands a
    // JSON object, with nothing else around it.
    QVERIFY2(error.error == QJsonParseError::NoError && !printed.isEmpty(), outcome.out.constData());
    const QJsonValue found = printed[key];
    // Of the log's lines the last one is taken, "second line", which is the value in that row of
    // the table.
    const QString text = found.isArray() ? found.toArray().last().toString() : found.toString();
    QVERIFY2(text.contains(value), qPrintable(text));
    // On failure the object says so with ok, and a person reading the terminal still finds the
    // sentence on standard error.
    if (code != 0) {
        QCOMPARE(printed["ok"], QJsonValue(false));
        QVERIFY2(outcome.err.contains(value.toUtf8()), outcome.err.constData());
    }
    // The failing stop rows must also name their device, which is the last argument. The test of
    // the code leaves out the row for the help of stop, where the word is a topic and not a
    // command.
    if (arguments.contains("stop") && code != 0) QCOMPARE(printed["name"].toString(), arguments.last());
    if (key == "lines") QCOMPARE(found.toArray(), (QJsonArray{"first line", "second line"}));
}

void TestCli::help_for_one_command_data() {
    QTest::addColumn<QStringList>("words");    // after help
    QTest::addColumn<QStringList>("options");  // whose lines of the whole help follow the command's
    QTest::newRow("a command without options") << QStringList{"images"} << QStringList{};
    // Only options that have a line of their own in the whole help are listed, without the two
    // dashes and in the order in which they must be printed.
    QTest::newRow("a command with options") << QStringList{"start"}
                                            << QStringList{"snapshot", "wait", "ignore-memory", "parallel"};
    QTest::newRow("a command with two lines") << QStringList{"snapshot"} << QStringList{};
    QTest::newRow("a command that needs no SDK") << QStringList{"setup"} << QStringList{"accept-licenses"};
    QTest::newRow("help itself") << QStringList{"help"} << QStringList{};
    QTest::newRow("no command: the whole help") << QStringList{} << QStringList{};
    QTest::newRow("a command that does not exist") << QStringList{"fly"} << QStringList{};
}

// help COMMAND prints the lines the whole help has for it, then those of its
// options that have help; no SDK is needed for it.
void TestCli::help_for_one_command() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, options);
    // Taken as the yardstick: the expected text is put together from its lines, so wording can
    // change in one place without touching this test.
    const QString whole = QString::fromUtf8(cli({"--help"}).out);
    const Outcome outcome = cli(QStringList{"help"} + words);
    if (words.isEmpty()) {
        QCOMPARE(outcome.code, 0);
        QCOMPARE(QString::fromUtf8(outcome.out), whole);
        return;
    }
    const QString name = words[0];
    const QStringList lines = whole.split('\n');
    // An unknown command is an error, yet the reader still gets the whole help, after a sentence
    // that explains it. All of that goes to standard error and leaves standard output empty.
    if (name == "fly") {
        QCOMPARE(outcome.code, 2);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(
            outcome.err.startsWith("There is no command fly to show the help of; the commands are below.\n\n" + whole.toUtf8()),
            outcome.err.constData());
        return;
    }
    QStringList expected;
    // A command's line is indented by two spaces, and the space after the name keeps a longer name
    // with the same beginning out. A command may have several such lines, as snapshot does, and
    // they are kept in their order.
    for (const QString& line : lines)
        if (line.startsWith("  " + name + " ") && !line.startsWith("  --")) expected << line;
    QVERIFY(!expected.isEmpty());
    // The heading and the blank line before it appear only if there are options to show.
    if (!options.isEmpty())
        expected << ""
                 << "Options:";
    for (const QString& option : options) {
        // Again the space at the end matters: without it, an option could match a longer one that
        // begins with the same word.
        const auto found =
            std::find_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith("  --" + option + " "); });
        QVERIFY2(found != lines.end(), qPrintable(option));
        expected << *found;
    }
    QCOMPARE(outcome.code, 0);
    // Compared as a whole, so an option that does not belong to the command would be noticed as an
    // extra line.
    QCOMPARE(QString::fromUtf8(outcome.out), expected.join('\n') + '\n');
}

// Makes a main() with a QCoreApplication and no window system. The event loop that comes with it
// is what qWaitFor() and the QProcess objects need.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
