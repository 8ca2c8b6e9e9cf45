// Emulators that exit unexpectedly: noticed by whichever handle looks,
// restarted within a limit, and never confused with a stop that was asked.
#include "android_sdk.h"
#include "fleet_test.h"
#include "launch_records.h"
#include "resources.h"
#include "restart_policy.h"
#include "sim_state.h"

#include <QTest>

using namespace veltrane;

namespace {

// A start counts once the emulator has lived this long. Under wine its
// launcher and engine take longer to start, and so to fail.
#ifdef Q_OS_WIN
constexpr std::chrono::milliseconds kLaunchCheckDelay{2000};
#else
constexpr std::chrono::milliseconds kLaunchCheckDelay{500};
#endif

QString state_of(const AndroidSdk& sdk, const QString& name) {
    for (const Device& device : sdk.devices())
        if (device.name == name) return state_text(device.state);
    return {};
}

// The two ways the emulator's launcher hands over to its engine; Windows
// knows only the child.
void add_launcher_rows() {
    QTest::addColumn<QString>("launcher");
#ifndef Q_OS_WIN
    QTest::newRow("engine replaces the launcher (Linux)") << "exec";
#endif
    QTest::newRow("engine is the launcher's child (Windows)") << "child";
}

}  // namespace

class TestCrashes : public test_support::FleetTest {
    Q_OBJECT
public:
    TestCrashes() : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = kLaunchCheckDelay}, .avds = {"Lab_01"}}) {}

private slots:
    void crash_is_noticed_and_restarted_within_the_limit_data();
    void crash_is_noticed_and_restarted_within_the_limit();
    void a_stop_asked_is_no_crash_for_any_handle_data();
    void a_stop_asked_is_no_crash_for_any_handle();
    void a_launcher_killed_alone_is_no_crash();
    void a_restart_that_fails_keeps_the_crash();
};

void TestCrashes::crash_is_noticed_and_restarted_within_the_limit_data() { add_launcher_rows(); }

void TestCrashes::crash_is_noticed_and_restarted_within_the_limit() {
    QFETCH(QString, launcher);
    fleet().sdk().set_option("launcher", launcher);
    const AndroidSdk sdk(fleet().sdk().root());
    sdk.start("Lab_01");
    QTRY_COMPARE(state_of(sdk, "Lab_01"), QString("Running"));
    for (int restart = 1; restart <= kRestartLimit; ++restart) {
        test_support::kill_emulator("Lab_01");
        // Another handle, as veltrane-cli in another process would be, sees the crash.
        QTRY_COMPARE(state_of(AndroidSdk(fleet().sdk().root()), "Lab_01"), QString("Crashed"));
        const auto done = sdk.restart_crashed("Lab_01", {}, {});
        QCOMPARE(int(done.outcome), int(AndroidSdk::Restart::Outcome::Restarted));
        QCOMPARE(done.message,
                 QString("Restarted Lab_01 after it exited unexpectedly (restart %1 of 3 in 10 minutes).").arg(restart));
        // Taken on once: a second watcher finds nothing to do.
        QCOMPARE(int(sdk.restart_crashed("Lab_01", {}, {}).outcome), int(AndroidSdk::Restart::Outcome::Nothing));
        QTRY_COMPARE(state_of(sdk, "Lab_01"), QString("Running"));
    }
    test_support::kill_emulator("Lab_01");
    QTRY_COMPARE(state_of(sdk, "Lab_01"), QString("Crashed"));
    const auto refused = sdk.restart_crashed("Lab_01", {}, {});
    QCOMPARE(int(refused.outcome), int(AndroidSdk::Restart::Outcome::LimitReached));
    QCOMPARE(refused.message,
             QString("Lab_01 exited unexpectedly again and is not restarted: it was restarted 3 times in the last 10 minutes."));
    // Said once; the device stays crashed until the user acts.
    QCOMPARE(int(sdk.restart_crashed("Lab_01", {}, {}).outcome), int(AndroidSdk::Restart::Outcome::Nothing));
    QCOMPARE(state_of(sdk, "Lab_01"), QString("Crashed"));
    QCOMPARE(fleet().sdk().emulator_starts().size(), 1 + kRestartLimit);
}

void TestCrashes::a_stop_asked_is_no_crash_for_any_handle_data() { add_launcher_rows(); }

void TestCrashes::a_stop_asked_is_no_crash_for_any_handle() {
    QFETCH(QString, launcher);
    fleet().sdk().set_option("launcher", launcher);
    const AndroidSdk starter(fleet().sdk().root());
    const int port = starter.start("Lab_01");
    QTRY_COMPARE(state_of(starter, "Lab_01"), QString("Running"));
    const qint64 started = LaunchRecords().read().value("Lab_01").pid;
    AndroidSdk(fleet().sdk().root()).stop(QStringLiteral("emulator-%1").arg(port));
    QTRY_VERIFY(fleet().sdk().running().isEmpty());
    // The stop ends the engine and the launcher that waited for it.
    QTRY_VERIFY(!platform::process_usage(started).has_value());
    // A launcher follows its engine a moment later.
    QCOMPARE(state_of(starter, "Lab_01"), QString("Stopped"));
    QCOMPARE(int(starter.restart_crashed("Lab_01", {}, {}).outcome), int(AndroidSdk::Restart::Outcome::Nothing));
    QTRY_VERIFY(state_of(starter, "Lab_01") == "Stopped" && LaunchRecords().read().isEmpty());
}

// Where the engine is the launcher's child, killing only the launcher
// leaves the guest running, and adb listing it.
void TestCrashes::a_launcher_killed_alone_is_no_crash() {
    fleet().sdk().set_option("launcher", "child");
    const AndroidSdk sdk(fleet().sdk().root());
    sdk.start("Lab_01");
    QTRY_COMPARE(state_of(sdk, "Lab_01"), QString("Running"));
    const qint64 launcher = LaunchRecords().read().value("Lab_01").pid;
    QVERIFY(test_support::kill_process(launcher));
    QTRY_VERIFY(!platform::process_usage(launcher).has_value());
    QVERIFY(fleet().sdk().running().contains("Lab_01"));
    for (int look = 0; look < 2; ++look) {
        QCOMPARE(state_of(AndroidSdk(fleet().sdk().root()), "Lab_01"), QString("Running"));
        QCOMPARE(int(sdk.restart_crashed("Lab_01", {}, {}).outcome), int(AndroidSdk::Restart::Outcome::Nothing));
    }
    QCOMPARE(int(LaunchRecords().read().value("Lab_01").phase), int(LaunchRecord::Phase::Running));
    // Its engine's end, when it comes, is a crash all the same.
    test_support::kill_emulator("Lab_01");
    QTRY_COMPARE(state_of(sdk, "Lab_01"), QString("Crashed"));
}

void TestCrashes::a_restart_that_fails_keeps_the_crash() {
    const AndroidSdk sdk(fleet().sdk().root());
    sdk.start("Lab_01");
    QTRY_COMPARE(state_of(sdk, "Lab_01"), QString("Running"));
    test_support::kill_emulator("Lab_01");
    QTRY_COMPARE(state_of(sdk, "Lab_01"), QString("Crashed"));
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.crash", "PANIC: Missing emulator engine program for 'x86_64' CPU."}});
    const auto failed = sdk.restart_crashed("Lab_01", {}, {});
    QCOMPARE(int(failed.outcome), int(AndroidSdk::Restart::Outcome::Failed));
    QCOMPARE(failed.message,
             QString("Could not restart Lab_01: Lab_01 did not start. PANIC: Missing emulator engine program for 'x86_64' CPU."));
    QCOMPARE(state_of(sdk, "Lab_01"), QString("Crashed"));
    QCOMPARE(LaunchRecords().read().value("Lab_01").restarts.size(), 1);
    sdk.dismiss_crash("Lab_01");
    QCOMPARE(state_of(sdk, "Lab_01"), QString("Stopped"));
}

QTEST_GUILESS_MAIN(TestCrashes)
#include "test_crashes.moc"
