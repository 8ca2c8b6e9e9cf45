// Saved states of simulated emulators: saved, listed, loaded and deleted
// through the console, deleted as files while stopped, and started from.
#include "android_sdk.h"
#include "fleet_test.h"
#include "snapshots.h"
#include "veltrane_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace veltrane;
using test_support::error_of;

namespace {

// The console port is all that is needed to name a device, so the tests keep the port and derive
// the serial from it.
QString serial_of(int port) { return QStringLiteral("emulator-%1").arg(port); }

// What the guest says of its boot: a loaded state brings back the value it was saved with.
QString first_boot(const AndroidSdk& sdk, int port) {
    // The value serves as a boot's fingerprint: it differs between two fresh boots, and it returns
    // with a loaded state. Trimming removes the line end that getprop prints.
    return sdk.run({tool_calls::Tool::Adb, {"shell", "getprop", "ro.runtime.firstboot"}, 15, {}, serial_of(port)}).trimmed();
}

QStringList names(const QList<Snapshot>& snapshots) {
    QStringList list;
    for (const Snapshot& snapshot : snapshots) list << snapshot.name;
    return list;
}

}  // namespace

// A fingerprint is taken with first_boot before a save and compared after a load or a start, which
// shows that the guest's state came back and not merely that the command succeeded. Listing is
// static and needs just the AVD's name; saving, loading and removing go through an object bound to
// the SDK.
class TestSnapshots : public test_support::FleetTest {
    Q_OBJECT
public:
    TestSnapshots()
        : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(500)}, .avds = {"Play_01"}}) {
    }

private slots:
    void a_saved_state_loads_back();
    void a_stopped_device_starts_from_its_snapshot();
    void refusals_data();
    void refusals();
    void links_are_never_followed_data();
    void links_are_never_followed();

private:
    // Stops the emulator and waits until nothing counts it as running.
    void stop(const AndroidSdk& sdk, int port) const;
};

void TestSnapshots::stop(const AndroidSdk& sdk, int port) const {
    sdk.stop(serial_of(port));
    // Both views must agree, the fleet's and the SDK's own, since what follows either starts the
    // AVD again or expects its snapshots to be handled as files.
    QTRY_VERIFY_WITH_TIMEOUT(fleet().sdk().running().isEmpty() && !sdk.is_running("Play_01"), 10000);
}

void TestSnapshots::a_saved_state_loads_back() {
    const AndroidSdk sdk(fleet().sdk().root());
    const Snapshots snapshots(sdk);
    int port = fleet().sdk().start_emulator("Play_01");
    QVERIFY(port);
    const QString saved = first_boot(sdk, port);
    // Two seconds of slack on each side keep the date check from depending on exact clock
    // agreement.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    snapshots.save("Play_01", "Base");
    const QList<Snapshot> listed = Snapshots::list("Play_01");
    QCOMPARE(names(listed), QStringList{"Base"});
    QVERIFY(listed[0].size > 0);
    QVERIFY(listed[0].date >= before && listed[0].date <= QDateTime::currentDateTime().addSecs(2));

    // A fresh boot reports a boot of its own; loading brings back the saved one.
    stop(sdk, port);
    port = sdk.start("Play_01");
    QTRY_VERIFY(fleet().sdk().running().contains("Play_01"));
    // This inequality gives the comparison after the load its meaning: without it, equal values
    // could simply be those of the new boot.
    QVERIFY(first_boot(sdk, port) != saved);
    snapshots.load("Play_01", "Base");
    QCOMPARE(first_boot(sdk, port), saved);

    // Deleted through the console; the console's refusal is the sentence.
    snapshots.remove("Play_01", "Base");
    QVERIFY(Snapshots::list("Play_01").isEmpty());
    // While the device runs, both refusals are the console's words. For a stopped one,
    // refusals_data expects a different sentence.
    QCOMPARE(error_of([&] { snapshots.load("Play_01", "Base"); }), QString("Snapshot 'Base' does not exist."));
    QCOMPARE(error_of([&] { snapshots.remove("Play_01", "Base"); }), QString("Snapshot 'Base' does not exist."));
}

void TestSnapshots::a_stopped_device_starts_from_its_snapshot() {
    const AndroidSdk sdk(fleet().sdk().root());
    const Snapshots snapshots(sdk);
    int port = sdk.start("Play_01");
    QTRY_VERIFY(fleet().sdk().running().contains("Play_01"));
    const QString saved = first_boot(sdk, port);
    snapshots.save("Play_01", "Base");
    // A second state, to be deleted later, shows that removing one leaves the other in place and
    // usable.
    snapshots.save("Play_01", "Spare");
    stop(sdk, port);

    // While stopped, a snapshot is deleted as files.
    snapshots.remove("Play_01", "Spare");
    QCOMPARE(names(Snapshots::list("Play_01")), QStringList{"Base"});
    // Being absent from the list is not enough; the folder itself must be gone.
    QVERIFY(!QDir(AndroidSdk::avd_folder("Play_01") + "/snapshots/Spare").exists());

    port = sdk.start("Play_01", {}, {}, tool_calls::Boot::Normal, "Base");
    // The launcher records its command line a moment after the start returns (seconds under wine).
    QTRY_COMPARE(fleet().sdk().emulator_starts().size(), 2);
    // Skips the first four arguments and compares all the rest, so one option too many would fail
    // as well.
    QCOMPARE(fleet().sdk().emulator_starts().last().mid(4), (QStringList{"-grpc-use-token", "-snapshot", "Base"}));
    QTRY_VERIFY(fleet().sdk().running().contains("Play_01"));
    // The process is new, but the fingerprint is that of the earlier one, so the emulator resumed
    // the state and did not boot afresh.
    QCOMPARE(first_boot(sdk, port), saved);
}

void TestSnapshots::refusals_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<QString>("message");
    // The rule comes before any look at the device: one row breaks it on a running device and one
    // on a stopped device, and both expect this same sentence.
    const QString rule = "Snapshot names must start with a letter and use only letters, digits, _, . or - (40 characters max).";
    QTest::newRow("a name that is no folder name") << true << "save"
                                                   << "../Base" << rule;
    QTest::newRow("a name with a blank") << false << "delete"
                                         << "My state" << rule;
    QTest::newRow("save on a stopped device") << false << "save"
                                              << "Base"
                                              << "Play_01 is not running.";
    QTest::newRow("load on a stopped device") << false << "load"
                                              << "Base"
                                              << "Play_01 is not running.";
    QTest::newRow("delete a missing one while stopped") << false << "delete"
                                                        << "Gone"
                                                        << "Play_01 has no snapshot named Gone.";
    // Here the device runs, so the sentence is the console's; the row above gets its own wording
    // because the device is stopped.
    QTest::newRow("load a missing one") << true << "load"
                                        << "Gone"
                                        << "Snapshot 'Gone' does not exist.";
}

void TestSnapshots::refusals() {
    QFETCH(bool, running);
    QFETCH(QString, action);
    QFETCH(QString, snapshot);
    QFETCH(QString, message);
    if (running) QVERIFY(fleet().sdk().start_emulator("Play_01"));
    const AndroidSdk sdk(fleet().sdk().root());
    const Snapshots snapshots(sdk);
    // Any action other than "save" or "load" is taken as a deletion.
    QCOMPARE(error_of([&] {
                 if (action == "save") snapshots.save("Play_01", snapshot);
                 else if (action == "load") snapshots.load("Play_01", snapshot);
                 else snapshots.remove("Play_01", snapshot);
             }),
             message);
    // A refused action must leave no snapshot behind, not even a partly saved one.
    QVERIFY(Snapshots::list("Play_01").isEmpty());
}

void TestSnapshots::links_are_never_followed_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("sibling");
    QTest::newRow("stopped, a folder outside") << false << false;
    QTest::newRow("stopped, a relative link to another AVD") << false << true;
    QTest::newRow("running, a folder outside") << true << false;
    QTest::newRow("running, a relative link to another AVD") << true << true;
}

// A snapshot folder that is a link is listed, counted as nothing and
// removed as the link it is; what it points to stays whole.
void TestSnapshots::links_are_never_followed() {
    QFETCH(bool, running);
    QFETCH(bool, sibling);
    fleet().sdk().add_avd("H_02");
    // The target is either a folder outside the AVDs or a second AVD next to Play_01, where
    // following the link would harm another device.
    const QString target = sibling ? fleet().sdk().avd_home() + "/H_02.avd" : fleet().env().path("elsewhere");
    test_support::plant_canary(target);
    const QString link = AndroidSdk::avd_folder("Play_01") + "/snapshots/Base";
    // The relative target is resolved from the snapshots folder that holds the link: the first
    // ".." leads to the AVD's folder, the second to the folder of all AVDs. The link is planted
    // before the launch, so the emulator finds it there.
    if (!test_support::make_link(sibling ? "../../H_02.avd" : target, link)) QSKIP("Needs symbolic links.");
    if (running) QVERIFY(fleet().sdk().start_emulator("Play_01"));
    const AndroidSdk sdk(fleet().sdk().root());
    const Snapshots snapshots(sdk);

    const QList<Snapshot> listed = Snapshots::list("Play_01");
    QCOMPARE(names(listed), QStringList{"Base"});
    // The target holds the canary, so a size above 0 would mean that the link had been followed.
    QCOMPARE(listed[0].size, 0);
    QCOMPARE(listed[0].unusable, QString("it is a link, which is never followed; it can only be deleted"));
    // has() asks for a snapshot that can be used, has_entry() for anything under that name. A link
    // satisfies only the second, which is what keeps it deletable.
    QVERIFY(!Snapshots::has("Play_01", "Base") && Snapshots::has_entry("Play_01", "Base"));
    const QString refusal = "The snapshot Base of Play_01 is a link, which is never followed; it can only be deleted.";
    QCOMPARE(error_of([&] { Snapshots::require("Play_01", "Base"); }), refusal);
    if (running) {
        QCOMPARE(error_of([&] { snapshots.load("Play_01", "Base"); }), refusal);
        // Saved over, the link makes way for a state of the AVD's own.
        snapshots.save("Play_01", "Base");
        QVERIFY(!QFileInfo(link).isSymLink() && QFileInfo(link + "/snapshot.pb").isFile());
        QVERIFY(test_support::canary_alive(target));
        // rmdir succeeds on an empty folder only, so this also shows that the saved state
        // consisted of just these two files. The link is then planted again, so that the removal
        // below meets a link in the running case too.
        QVERIFY(QFile::remove(link + "/snapshot.pb") && QFile::remove(link + "/ram.bin") && QDir().rmdir(link));
        QVERIFY(test_support::make_link(sibling ? "../../H_02.avd" : target, link));
    }
    snapshots.remove("Play_01", "Base");
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to show
    // that the link itself is gone.
    QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
    QVERIFY(test_support::canary_alive(target));
    if (sibling) QVERIFY(QFileInfo(target + "/config.ini").isFile());
}

QTEST_GUILESS_MAIN(TestSnapshots)
#include "test_snapshots.moc"
