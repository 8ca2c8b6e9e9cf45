// Online emulators, their AVD names and guest identity, and the launch
// records, against real simulated emulator processes.
#include "android_sdk.h"
#include "driver_settings.h"
#include "fleet_test.h"
#include "launch_watch.h"
#include "processes.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

using namespace veltrane;

namespace {

// A real child process standing in for an emulator this program started.
std::shared_ptr<platform::LaunchedProcess> sleeper(const QString& log) {
    platform::DetachedRun run;
    run.program = FAKE_TOOL;
    run.arguments = {"sleep=60000"};
    run.log_path = log.toStdString();
    return platform::launch_detached(run);
}

// Records a started emulator the way a start does.
void record_launch(const QString& root, const QString& name, const std::shared_ptr<platform::LaunchedProcess>& process,
                   LaunchRecord::Phase phase = LaunchRecord::Phase::Running) {
    // The record takes its identity from the live process; the phase is set afterwards because it
    // decides whether a later exit reads as a crash or as a stop.
    LaunchRecord record = launch_record_of(root, process->id(), 0);
    record.phase = phase;
    LaunchRecords().update([&](LaunchRecordMap& records) { records.insert(name, record); });
}

// Each call asks the SDK for the whole table again, so two calls can see different states. An
// unknown name gives a default Device, not an error.
Device device_named(const AndroidSdk& sdk, const QString& name) {
    for (const Device& device : sdk.devices())
        if (device.name == name) return device;
    return {};
}

// "NAME:State" of every device, in the SDK's order.
QStringList states(const AndroidSdk& sdk) {
    QStringList states;
    for (const Device& device : sdk.devices()) states << device.name + ":" + state_text(device.state);
    return states;
}

// Returns once the exit has been seen, so the next look at the table cannot still find the process
// alive. A failed QVERIFY leaves only this helper; the calling test goes on.
void end(const std::shared_ptr<platform::LaunchedProcess>& process) {
    QVERIFY(test_support::kill_process(process->id()));
    QVERIFY(QTest::qWaitFor([&] { return process->has_exited(); }, 5000));
}

QString wlan_ip(int port) { return QStringLiteral("10.0.2.%1").arg(16 + (port - 5554) / 2); }
// The last byte is the emulator's index in two hex digits: port 5574 is index 10 and gives
// 02:15:b2:00:00:0a. The eth0 address differs only in its fifth byte.
QString wlan_mac(int port) { return QStringLiteral("02:15:b2:00:00:%1").arg((port - 5554) / 2, 2, 16, QLatin1Char('0')); }
QString eth_mac(int port) { return QStringLiteral("02:15:b2:00:01:%1").arg((port - 5554) / 2, 2, 16, QLatin1Char('0')); }

}  // namespace

class TestDevices : public test_support::FleetTest {
    Q_OBJECT
public:
    TestDevices() : FleetTest({.boot_delay_ms = 0}) {}

private slots:
    void running_emulators_online_and_offline();
    void server_restart_finds_every_emulator();
    void name_queries_data();
    void name_queries();
    void an_emulator_nobody_names_is_told_data();
    void an_emulator_nobody_names_is_told();
    void a_console_that_hangs_reads_not_answering_data();
    void a_console_that_hangs_reads_not_answering();
    void inspect_reads_guest_identity_data();
    void inspect_reads_guest_identity();
    void offline_states_and_launch_records();
    void a_reused_process_id_is_not_trusted();
    void launch_records_key_by_sdk_folder();
    void devices_follow_avd_order();
    void guests_are_asked_while_the_avd_list_is_read();
    void a_listed_emulator_asked_to_stop_data();
    void a_listed_emulator_asked_to_stop();
    void usage_is_the_whole_emulators_data();
    void usage_is_the_whole_emulators();
    void concurrency_does_not_change_results();
};

void TestDevices::running_emulators_online_and_offline() {
    fleet().sdk().add_avd("First_01");
    fleet().sdk().add_avd("Second_01");
    fleet().sdk().add_avd("Late_01", sim::PLAY_IMAGE, {{"sim.online_delay_ms", "600000"}});
    const int first = fleet().sdk().start_emulator("First_01"), second = fleet().sdk().start_emulator("Second_01");
    const int late = fleet().sdk().start_emulator("Late_01");
    QVERIFY(first && second && late);
    // A physical device, an offline serial whose console does not answer,
    // and an unauthorized emulator: none of them is an AVD of ours.
    fleet().sdk().set_option("extra_devices", "R58M123ABC device;emulator-5680 offline;emulator-5678 unauthorized");
    const auto serial = [](int port) { return QStringLiteral("emulator-%1").arg(port); };
    const AndroidSdk sdk(fleet().sdk().root());
    const auto running = sdk.running_emulators();
    QCOMPARE(running.keys(), QStringList({"First_01", "Late_01", "Second_01"}));
    QCOMPARE(running["First_01"].serial, serial(first));
    QVERIFY(running["First_01"].online && running["Second_01"].online);
    QCOMPARE(running["Late_01"].serial, serial(late));
    QVERIFY(!running["Late_01"].online);
    const QMap<QString, QString> expected{{"First_01", serial(first)}, {"Late_01", serial(late)}, {"Second_01", serial(second)}};
    QCOMPARE(sdk.connected(), expected);
    // Its guest cannot be asked yet: the table says so.
    const Device booting = sdk.devices().value(1);
    QCOMPARE(QStringList({booting.name, booting.serial, state_text(booting.state), booting.ip_text(), booting.mac_text()}),
             QStringList({"Late_01", serial(late), "Booting", "", ""}));
}

// An adb server scans for emulators only when it starts; ours must reach
// those above the 16 it scans by default.
void TestDevices::server_restart_finds_every_emulator() {
    fleet().sdk().add_avd("Low_01");
    fleet().sdk().add_avd("High_01");
    const int low = fleet().sdk().start_emulator("Low_01");
    const int high = fleet().sdk().start_emulator("High_01", 5590);
    QVERIFY(low && high > 5586);
    const AndroidSdk sdk(fleet().sdk().root());
    QCOMPARE(sdk.connected().size(), 2);
    QCOMPARE(run_program(sdk.adb, {"kill-server"}, 15).exit_code, 0);
    QCOMPARE(AndroidSdk(fleet().sdk().root()).connected().keys(), QStringList({"High_01", "Low_01"}));
}

// Console modes: "console" answers through the real console protocol (CR LF,
// authentication); "no_auth" is a console that wants no token, whose answer
// adb swallows with the banner; "other_token" wants a token the user's file
// does not hold, so adb prints only its "KO:" refusals; "empty", "ok_only"
// and "fail" are what adb printed in the field.
void TestDevices::name_queries_data() {
    QTest::addColumn<QString>("console");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("boot_property");
    QTest::addColumn<QString>("kernel_property");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("state");
    QTest::newRow("console answers") << "console" << true << ""
                                     << "" << true << "Running";
    QTest::newRow("console silent, guest knows") << "empty" << true << "Odd_01"
                                                 << "" << true << "Running";
    QTest::newRow("console silent, older guest knows") << "empty" << true << ""
                                                       << "Odd_01" << true << "Running";
    QTest::newRow("console silent, guest silent") << "empty" << true << ""
                                                  << "" << false << "Stopped";
    QTest::newRow("console prints only OK") << "ok_only" << true << ""
                                            << "" << false << "Stopped";
    // Its console closed on the question: the guest names it, and the row says so.
    QTest::newRow("console fails, guest knows") << "fail" << true << "Odd_01"
                                                << "" << true << "Not answering";
    QTest::newRow("console without authentication") << "no_auth" << true << "Odd_01"
                                                    << "" << true << "Running";
    QTest::newRow("console refuses the token, guest knows") << "other_token" << true << "Odd_01"
                                                            << "" << true << "Running";
    QTest::newRow("console refuses the token, guest silent") << "other_token" << true << ""
                                                             << "" << false << "Stopped";
    QTest::newRow("offline, console answers") << "console" << false << ""
                                              << "" << true << "Booting";
    QTest::newRow("offline, console silent") << "empty" << false << "Odd_01"
                                             << "" << false << "Stopped";
    QTest::newRow("offline, console fails") << "fail" << false << "Odd_01"
                                            << "" << false << "Stopped";
}

void TestDevices::name_queries() {
    QFETCH(QString, console);
    QFETCH(bool, online);
    QFETCH(QString, boot_property);
    QFETCH(QString, kernel_property);
    QFETCH(bool, listed);
    QFETCH(QString, state);
    fleet().sdk().set_option("log_requests", "true");
    QMap<QString, QString> options{{"sim.avd_name_prop", boot_property}, {"sim.kernel_avd_name_prop", kernel_property}};
    if (console == "no_auth") test_support::write_file(fleet().env().path("home/.emulator_console_auth_token"));
    else if (console == "other_token") options.insert("sim.console_token", "not-the-users-token");
    else options.insert("sim.name_query", console);
    if (!online) options.insert("sim.online_delay_ms", "600000");
    fleet().sdk().add_avd("Good_01");
    fleet().sdk().add_avd("Odd_01", sim::PLAY_IMAGE, options);
    const int odd = fleet().sdk().start_emulator("Odd_01");
    QVERIFY(fleet().sdk().start_emulator("Good_01") && odd);
    const AndroidSdk sdk(fleet().sdk().root());
    const auto running = sdk.running_emulators();
    QVERIFY(running.value("Good_01").online);
    QCOMPARE(running.contains("Odd_01"), listed);
    // Its protocol is asked once, however its name is found.
    QFile requests(fleet().sdk().state() + "/server_requests.log");
    QVERIFY(requests.open(QIODevice::ReadOnly));
    QCOMPARE(requests.readAll().count(QStringLiteral("host-serial:emulator-%1:features\n").arg(odd).toUtf8()), online ? 1 : 0);
    // An emulator nobody can name stays out of the table; the rest is whole.
    const QList<Device> devices = sdk.devices();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(state_text(devices[0].state), QString("Running"));
    QCOMPARE(state_text(devices[1].state), state);
    QCOMPARE(devices[1].serial.isEmpty(), !listed);
}

void TestDevices::an_emulator_nobody_names_is_told_data() {
    QTest::addColumn<QString>("console");  // the console mode, as in name_queries
    QTest::addColumn<bool>("guest_fails");
    QTest::addColumn<QString>("told");  // by unanswered(); empty: nothing
    QTest::newRow("console silent, guest fails")
        << "empty" << true << "The console of SERIAL named no AVD, and its guest could not be asked: closed";
    QTest::newRow("console fails, guest fails")
        << "fail" << true << "The console of SERIAL closed the connection before its answer to “avd name” was complete.";
    // Neither has failed: an emulator of no AVD is no error.
    QTest::newRow("console silent, guest silent") << "empty" << false << "";
}

// An emulator that stays out of the table because nothing named its AVD is
// told, with the failure that left it nameless.
void TestDevices::an_emulator_nobody_names_is_told() {
    QFETCH(QString, console);
    QFETCH(bool, guest_fails);
    QFETCH(QString, told);
    QMap<QString, QString> options{{"sim.name_query", console}, {"sim.avd_name_prop", ""}, {"sim.kernel_avd_name_prop", ""}};
    if (guest_fails) options.insert("sim.guest_fail", "true");
    fleet().sdk().add_avd("Odd_01", sim::PLAY_IMAGE, options);
    const int port = fleet().sdk().start_emulator("Odd_01");
    QVERIFY(port);
    const AndroidSdk sdk(fleet().sdk().root());
    QVERIFY(!sdk.running_emulators().contains("Odd_01"));
    const QStringList expected =
        told.isEmpty() ? QStringList() : QStringList{told.replace("SERIAL", QStringLiteral("emulator-%1").arg(port))};
    QCOMPARE(sdk.unanswered(), expected);
    QCOMPARE(states(sdk), QStringList{"Odd_01:Stopped"});
}

void TestDevices::a_console_that_hangs_reads_not_answering_data() {
    QTest::addColumn<QString>("known_by");
    QTest::newRow("its guest knows its name") << "guest";
    QTest::newRow("this program started it") << "launch record";
}

// Its console takes the connection and never answers: the row keeps its
// serial and says why, not "Stopped".
void TestDevices::a_console_that_hangs_reads_not_answering() {
    QFETCH(QString, known_by);
    QMap<QString, QString> options{{"sim.name_query", "silent"}};
    options.insert("sim.avd_name_prop", known_by == "guest" ? "Hang_01" : "");
    fleet().sdk().add_avd("Hang_01", sim::PLAY_IMAGE, options);
    const AndroidSdk sdk(fleet().sdk().root());
    const int port = known_by == "guest" ? fleet().sdk().start_emulator("Hang_01") : sdk.start("Hang_01");
    QVERIFY(port);
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    QTRY_VERIFY_WITH_TIMEOUT(run_program(sdk.adb, {"devices"}, 15).output.contains(serial + "\tdevice"), 10000);
    const Device device = sdk.devices().value(0);
    QCOMPARE(QStringList({device.name, device.serial, state_text(device.state)}),
             QStringList({"Hang_01", serial, "Not answering"}));
    QCOMPARE(device.problem, QStringLiteral("The console of %1 did not answer “avd name” within 8 seconds.").arg(serial));
    QVERIFY(sdk.unanswered().isEmpty());
}

void TestDevices::inspect_reads_guest_identity_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::newRow("wlan0 before eth0") << QStringList{} << "Running"
                                       << "WLAN_IP"
                                       << "WLAN_MAC";
    QTest::newRow("eth0 alone") << QStringList{"wlan0_ip=none", "eth0_mac=02:15:B2:00:01:0A"} << "Running"
                                << "10.0.2.15"
                                << "02:15:b2:00:01:0a";
    QTest::newRow("eth0 before others") << QStringList{"wlan0_ip=none",
                                                       "extra_ip_line=9: radio0    inet 192.168.200.2/24 scope global radio0"}
                                        << "Running"
                                        << "10.0.2.15"
                                        << "ETH_MAC";
    QTest::newRow("loopback only") << QStringList{"wlan0_ip=none", "eth0_ip=none"} << "Running"
                                   << "Unavailable"
                                   << "Unavailable";
    QTest::newRow("loopback address elsewhere")
        << QStringList{"wlan0_ip=none", "eth0_ip=none", "extra_ip_line=5: dummy0    inet 127.0.0.2/8 scope host dummy0"}
        << "Running"
        << "Unavailable"
        << "Unavailable";
    QTest::newRow("MAC without Wi-Fi") << QStringList{"mac=02:00:00:00:00:00"} << "Running"
                                       << "WLAN_IP"
                                       << "Unavailable";
    QTest::newRow("MAC empty") << QStringList{"mac="} << "Running"
                               << "WLAN_IP"
                               << "Unavailable";
    QTest::newRow("MAC malformed") << QStringList{"mac=02:15:b2:00:00"} << "Running"
                                   << "WLAN_IP"
                                   << "Unavailable";
    QTest::newRow("MAC upper case") << QStringList{"mac=02:AB:CD:EF:00:01"} << "Running"
                                    << "WLAN_IP"
                                    << "02:ab:cd:ef:00:01";
    QTest::newRow("MAC refused") << QStringList{"mac=denied"} << "Running"
                                 << "Unavailable"
                                 << "Unavailable";
    QTest::newRow("address not parsable") << QStringList{"wlan0_ip=10.0.2.300"} << "Running"
                                          << "Unavailable"
                                          << "Unavailable";
    QTest::newRow("booting") << QStringList{"boot_delay_ms=600000"} << "Booting"
                             << ""
                             << "";
    QTest::newRow("guest fails") << QStringList{"guest_fail=true"} << "Running"
                                 << "Unavailable"
                                 << "Unavailable";
    // Without shell protocol v2 no exit code travels: a refusal reads as output.
    QTest::newRow("older guest, plain shell") << QStringList{"shell_v2=false"} << "Running"
                                              << "WLAN_IP"
                                              << "WLAN_MAC";
    QTest::newRow("older guest, eth0") << QStringList{"shell_v2=false", "wlan0_ip=none"} << "Running"
                                       << "10.0.2.15"
                                       << "ETH_MAC";
    QTest::newRow("older guest, MAC refused") << QStringList{"shell_v2=false", "mac=denied"} << "Running"
                                              << "WLAN_IP"
                                              << "Unavailable";
}

void TestDevices::inspect_reads_guest_identity() {
    QFETCH(QStringList, options);
    QFETCH(QString, state);
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    fleet().sdk().add_avd("Probe_01");
    const int port = fleet().sdk().start_emulator("Probe_01");
    QVERIFY(port);
    for (const QString& option : options) fleet().sdk().set_option(option.section('=', 0, 0), option.section('=', 1));
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    const Device device = AndroidSdk(fleet().sdk().root()).inspect("Probe_01", serial);
    QCOMPARE(device.name, QString("Probe_01"));
    QCOMPARE(device.serial, serial);
    QCOMPARE(state_text(device.state), state);
    QCOMPARE(device.ip_text(), QString(ip).replace("WLAN_IP", wlan_ip(port)));
    QCOMPARE(device.mac_text(), QString(mac).replace("WLAN_MAC", wlan_mac(port)).replace("ETH_MAC", eth_mac(port)));
}

void TestDevices::offline_states_and_launch_records() {
    fleet().sdk().add_avd("Old_01", sim::OLDER_PLAY_IMAGE);
    fleet().sdk().add_avd("Fresh_01");
    fleet().sdk().add_avd("Idle_01");
    fleet().sdk().add_avd("Asked_01");
    const AndroidSdk sdk(fleet().sdk().root());
    const auto fresh = sleeper(fleet().env().path("fresh.log"));
    const auto asked = sleeper(fleet().env().path("asked.log"));
    record_launch(fleet().sdk().root(), "Fresh_01", fresh);
    record_launch(fleet().sdk().root(), "Old_01", sleeper(fleet().env().path("old.log")));
    record_launch(fleet().sdk().root(), "Asked_01", asked, LaunchRecord::Phase::Stopping);
    QDir().mkpath(paths::logs());
    QFile log(paths::emulator_log("Fresh_01"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("INFO    | one\r\nINFO    | two\n\nINFO    | three\nFATAL   | the end\n");
    log.close();
    // Asked to stop, its process still ending: stopping, never starting.
    QCOMPARE(states(sdk), QStringList({"Asked_01:Stopping", "Fresh_01:Starting", "Idle_01:Stopped", "Old_01:Missing image"}));
    QVERIFY(device_named(sdk, "Fresh_01").serial.isEmpty());
    QCOMPARE(sdk.launched_names(), QStringList({"Asked_01", "Fresh_01", "Old_01"}));
    // Gone with no stop asked: a crash, with the last lines of its log,
    // kept until it is dismissed; gone after a stop: stopped.
    end(fresh);
    end(asked);
    QCOMPARE(states(sdk), QStringList({"Asked_01:Stopped", "Fresh_01:Crashed", "Idle_01:Stopped", "Old_01:Missing image"}));
    QCOMPARE(device_named(sdk, "Fresh_01").crash_log, QString("INFO    | two\nINFO    | three\nFATAL   | the end"));
    QCOMPARE(state_text(device_named(AndroidSdk(fleet().sdk().root()), "Fresh_01").state), QString("Crashed"));
    QCOMPARE(sdk.launched_names(), QStringList{"Old_01"});
    sdk.dismiss_crash("Fresh_01");
    QCOMPARE(state_text(device_named(sdk, "Fresh_01").state), QString("Stopped"));
}

void TestDevices::a_reused_process_id_is_not_trusted() {
    fleet().sdk().add_avd("Fresh_01");
    const auto process = sleeper(fleet().env().path("fresh.log"));
    // The id now belongs to a process that started at another time, or
    // runs another program.
    for (const auto& change : {std::function<void(LaunchRecord&)>([](LaunchRecord& r) { r.process_start += 1; }),
                               std::function<void(LaunchRecord&)>([](LaunchRecord& r) { r.executable = "notepad.exe"; })}) {
        LaunchRecord record = launch_record_of(fleet().sdk().root(), process->id(), 0);
        record.phase = LaunchRecord::Phase::Running;
        change(record);
        LaunchRecords().update([&](LaunchRecordMap& records) { records.insert("Fresh_01", record); });
        QVERIFY(AndroidSdk(fleet().sdk().root()).launched_names().isEmpty());
        QCOMPARE(state_text(device_named(AndroidSdk(fleet().sdk().root()), "Fresh_01").state), QString("Crashed"));
    }
    end(process);
}

void TestDevices::launch_records_key_by_sdk_folder() {
    const QString other = fleet().env().path("other-sdk");
    QDir().mkpath(other);
    const auto there = sleeper(fleet().env().path("there.log"));
    record_launch(other, "Same_01", there);
    QVERIFY(AndroidSdk(fleet().sdk().root()).launched_names().isEmpty());
    QCOMPARE(AndroidSdk(other).launched_names(), QStringList{"Same_01"});
    // One folder reached through a link, or with a trailing separator, is one SDK.
    // On Windows QFile::link makes a shortcut file, which is no folder, and
    // wine has no directory links to make instead.
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(other, fleet().env().path("linked-sdk")));
    QCOMPARE(AndroidSdk(fleet().env().path("linked-sdk")).launched_names(), QStringList{"Same_01"});
#endif
    QCOMPARE(normalised_root(other + "/"), normalised_root(other));
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    QCOMPARE(normalised_root(other.toUpper()), normalised_root(other.toLower()));
#endif
    end(there);
    QVERIFY(AndroidSdk(other).launched_names().isEmpty());
}

void TestDevices::devices_follow_avd_order() {
    fleet().sdk().add_avd("b_run");
    fleet().sdk().add_avd("A_stop");
    fleet().sdk().add_avd("C_missing", sim::OLDER_PLAY_IMAGE);
    const int port = fleet().sdk().start_emulator("b_run");
    QVERIFY(port);
    const QList<Device> devices = AndroidSdk(fleet().sdk().root()).devices();
    QCOMPARE(devices.size(), 3);
    QCOMPARE(devices[0].name, QString("A_stop"));
    QCOMPARE(state_text(devices[0].state), QString("Stopped"));
    QCOMPARE(devices[1].name, QString("C_missing"));
    QCOMPARE(state_text(devices[1].state), QString("Missing image"));
    QCOMPARE(devices[2].name, QString("b_run"));
    QCOMPARE(state_text(devices[2].state), QString("Running"));
    QCOMPARE(devices[2].ip_text(), wlan_ip(port));
}

// The AVD list (an emulator process) is read while adb's server, the
// consoles and the guests are asked: the emulator below lists its AVDs only
// once a guest has been asked something meanwhile.
void TestDevices::guests_are_asked_while_the_avd_list_is_read() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    const int port = fleet().sdk().start_emulator("Lab_01");
    QVERIFY(port);
    fleet().sdk().set_option("log_requests", "true");
    fleet().sdk().set_option("list_avds_waits_for_guest", "true");
    QList<Device> devices;
    try {
        devices = AndroidSdk(fleet().sdk().root()).devices();
    } catch (const VeltraneError& error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(devices.size(), 2);
    QCOMPARE(QStringList({devices[0].name, state_text(devices[0].state), devices[0].ip_text()}),
             QStringList({"Lab_01", "Running", wlan_ip(port)}));
    QCOMPARE(QStringList({devices[1].name, state_text(devices[1].state)}), QStringList({"Lab_02", "Stopped"}));
}

void TestDevices::a_listed_emulator_asked_to_stop_data() {
    QTest::addColumn<bool>("process_runs");
    QTest::addColumn<QString>("state");
    QTest::newRow("its process still ends") << true << "Stopping";
    QTest::newRow("its process has ended") << false << "Running";
}

// adb may list an emulator online for a while after its stop was asked; its
// guest, which may be saving its state, is not asked while the recorded
// process ends. Once that process is gone, what adb lists is asked as any
// other emulator.
void TestDevices::a_listed_emulator_asked_to_stop() {
    QFETCH(bool, process_runs);
    QFETCH(QString, state);
    fleet().sdk().add_avd("Lab_01");
    const int port = fleet().sdk().start_emulator("Lab_01");
    QVERIFY(port);
    const auto process = sleeper(fleet().env().path("stopping.log"));
    record_launch(fleet().sdk().root(), "Lab_01", process, LaunchRecord::Phase::Stopping);
    if (!process_runs) end(process);
    fleet().sdk().set_option("log_requests", "true");
    const Device device = device_named(AndroidSdk(fleet().sdk().root()), "Lab_01");
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    QCOMPARE(QStringList({device.serial, state_text(device.state), device.ip_text()}),
             QStringList({serial, state, process_runs ? QString() : wlan_ip(port)}));
    const QByteArray requests = test_support::read_file(fleet().sdk().state() + "/server_requests.log");
    QCOMPARE(requests.count(("host:transport:" + serial + "\n").toUtf8()), process_runs ? 0 : 1);
    if (process_runs) end(process);
}

void TestDevices::usage_is_the_whole_emulators_data() {
    QTest::addColumn<QString>("launcher");
#ifndef Q_OS_WIN
    // In this row the launcher's own process becomes the engine, so the recorded id is the one
    // that uses memory and CPU. Windows cannot replace a process in this way.
    QTest::newRow("engine replaces the launcher (Linux)") << "exec";
#endif
    QTest::newRow("engine is the launcher's child (Windows)") << "child";
}

// The started launcher stays small and idle where its engine is a child:
// the engine holds the guest's memory and CPU.
void TestDevices::usage_is_the_whole_emulators() {
    QFETCH(QString, launcher);
    fleet().sdk().set_option("launcher", launcher);
    fleet().sdk().add_avd("Big_01", sim::PLAY_IMAGE, {{"sim.memory_mb", "96"}, {"sim.cpu_percent", "50"}});
    const AndroidSdk sdk(fleet().sdk().root());
    sdk.start("Big_01");
    QTRY_COMPARE(state_text(device_named(sdk, "Big_01").state), QString("Running"));
    // The share is that since the last look: long enough for the CPU time's ticks.
    QTest::qWait(1500);
    const Device device = device_named(sdk, "Big_01");
    QVERIFY(device.memory_mb && device.cpu_percent);
    QVERIFY2(*device.memory_mb >= 96, qPrintable(QString::number(*device.memory_mb)));
    // The engine spins half a core; an idle launcher alone reads nearly 0 %.
    // A machine busy with other work gives the engine less, 7.7 % once under
    // wine beside other suites: the bound only tells the two apart.
    QVERIFY2(*device.cpu_percent >= 2, qPrintable(QString::number(*device.cpu_percent)));
}

QTEST_GUILESS_MAIN(TestDevices)
#include "test_devices.moc"

void TestDevices::concurrency_does_not_change_results() {
    fleet().sdk().add_avd("Run_1");
    fleet().sdk().add_avd("Run_2", sim::PLAY_IMAGE, {{"sim.mac", "02:00:00:00:00:00"}});
    fleet().sdk().add_avd("Boot_3", sim::PLAY_IMAGE, {{"sim.boot_delay_ms", "600000"}});
    fleet().sdk().add_avd("Start_4", sim::PLAY_IMAGE, {{"sim.online_delay_ms", "600000"}});
    fleet().sdk().add_avd("Stop_5");
    fleet().sdk().add_avd("Old_6", sim::OLDER_PLAY_IMAGE);
    fleet().sdk().add_avd("Mute_7", sim::PLAY_IMAGE, {{"sim.name_query", "fail"}});
    fleet().sdk().add_avd("Deaf_8", sim::PLAY_IMAGE, {{"sim.guest_fail", "true"}, {"sim.name_query", "console"}});
    fleet().sdk().add_avd("Launch_9");
    for (const char* name : {"Run_1", "Run_2", "Boot_3", "Start_4", "Mute_7", "Deaf_8"})
        QVERIFY(fleet().sdk().start_emulator(name));
    record_launch(fleet().sdk().root(), "Start_4", sleeper(fleet().env().path("start4.log")));
    record_launch(fleet().sdk().root(), "Launch_9", sleeper(fleet().env().path("launch9.log")));
    const auto list = [&](int concurrency) {
        driver_settings().tool_concurrency = concurrency;
        QStringList rows;
        for (const Device& device : AndroidSdk(fleet().sdk().root()).devices())
            rows << QStringList{device.name, device.serial, state_text(device.state), device.ip_text(), device.mac_text()}.join(
                '|');
        return rows;
    };
    const QStringList one_at_a_time = list(1);
    const QStringList concurrent = list(16);
    QCOMPARE(concurrent, one_at_a_time);
    QCOMPARE(concurrent.size(), 9);
    QStringList states;
    for (const QString& row : concurrent) states << row.section('|', 0, 0) + ":" + row.section('|', 2, 2);
    QCOMPARE(states, QStringList({"Boot_3:Booting", "Deaf_8:Running", "Launch_9:Starting", "Mute_7:Not answering",
                                  "Old_6:Missing image", "Run_1:Running", "Run_2:Running", "Start_4:Booting", "Stop_5:Stopped"}));
}
