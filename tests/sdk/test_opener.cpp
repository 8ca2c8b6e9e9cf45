// Creating AVDs and opening a target number of Google Play emulators, on
// simulated emulators.
#include "android_sdk.h"
#include "driver_settings.h"
#include "fleet_test.h"
#include "launch_records.h"
#include "port_holder.h"

#include <QTest>

using namespace veltrane;
using test_support::error_of;

namespace {

// Only the target is required; image and profile are fixed so that new AVDs can be created when
// the existing ones run out. Without a margin the request asks for no memory check, which keeps
// the other tests independent of the host's free memory.
AndroidSdk::OpenRequest request(qint64 target, const QMap<QString, QString>& proxies = {},
                                std::optional<qint64> memory_margin_mb = std::nullopt) {
    AndroidSdk::OpenRequest request;
    request.target = target;
    request.image = sim::PLAY_IMAGE;
    request.profile = "pixel_7";
    request.proxies = proxies;
    request.memory_margin_mb = memory_margin_mb;
    return request;
}

}  // namespace

// The fleet starts with no AVDs, so every test adds those it counts. Starts follow the order of
// the names, which is what makes the expected lists below predictable.
class TestOpener : public test_support::FleetTest {
    Q_OBJECT
public:
    TestOpener() : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(1000)}}) {}

private slots:
    void create_checks_in_order_data();
    void create_checks_in_order();
    void create_reports_progress_and_writes_avds();
    void create_error_with_exit_zero_is_a_failure();
    void open_count_with_enough_open_starts_nothing();
    void open_count_starts_stopped_eligible_first();
    void open_count_counts_offline_emulators_once();
    void open_count_stops_when_asked();
    void open_count_numbers_new_avds_around_others();
    void open_count_reports_how_far_it_got();
    void open_count_paces_by_free_memory_data();
    void open_count_paces_by_free_memory();
    void open_count_goes_on_after_a_failed_start_data();
    void open_count_goes_on_after_a_failed_start();
    void open_count_overlaps_starts_data();
    void open_count_overlaps_starts();
    void open_count_counts_unsettled_starts_as_taken_memory();
};

// The start-check delay: shorter than a real start's wait, yet long enough
// for a simulated emulator on a loaded machine to hold its ports before the
// next start looks for a pair.
void TestOpener::create_checks_in_order_data() {
    // Most rows break several rules at once, and the message shows which check answers first:
    // tools, image, profile, name format, existing name, then duplicates.
    QTest::addColumn<bool>("with_tools");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("message");
    const QStringList fine{"New_01"};
    QTest::newRow("no avdmanager") << false << QStringList{"bad name"} << "x"
                                   << "x"
                                   << "Android SDK Command-line Tools (avdmanager) are missing.";
    // The older image is a valid one that this fleet has not installed. Profile and name are wrong
    // as well, so the image check must come before both.
    QTest::newRow("image not installed") << true << QStringList{"bad name"} << sim::OLDER_PLAY_IMAGE << "nope"
                                         << "Choose an installed Google Play system image.";
    QTest::newRow("unknown profile") << true << QStringList{"bad name"} << sim::PLAY_IMAGE << "nope"
                                     << "Choose a device profile installed in the SDK.";
    // The first name is fine and the second is not. All names are checked before the first AVD is
    // made, otherwise New_01 would be left behind.
    QTest::newRow("invalid name")
        << true << QStringList{"New_01", "bad name"} << sim::PLAY_IMAGE << "pixel_7"
        << "AVD names must start with a letter and use only letters, digits, _, . or - (40 characters max).";
    // New_01 appears twice and Old_01 exists already, so both of the last two rules are broken and
    // the existing name has to win. The profile's name contains a blank and must still be
    // accepted.
    QTest::newRow("existing name before duplicates")
        << true << QStringList{"New_01", "New_01", "Old_01"} << sim::PLAY_IMAGE << "Galaxy Nexus"
        << "AVD already exists: Old_01";
    QTest::newRow("duplicates") << true << QStringList{"New_01", "New_02", "New_01"} << sim::PLAY_IMAGE << "pixel_7"
                                << "New AVD names must be unique.";
}

void TestOpener::create_checks_in_order() {
    QFETCH(bool, with_tools);
    QFETCH(QStringList, names);
    QFETCH(QString, image);
    QFETCH(QString, profile);
    QFETCH(QString, message);
    fleet().sdk().add_avd("Old_01");
    // Takes avdmanager away by removing its whole folder, before the AndroidSdk under test is
    // made.
    if (!with_tools) QVERIFY(QDir(fleet().sdk().root() + "/cmdline-tools").removeRecursively());
    const AndroidSdk sdk(fleet().sdk().root());
    QCOMPARE(error_of([&] { sdk.create(names, image, profile); }), message);
    // Whatever the reason for the refusal, the list of AVDs must be the same as before the call.
    QCOMPARE(sdk.avds(), QStringList{"Old_01"});
}

void TestOpener::create_reports_progress_and_writes_avds() {
    QStringList reported;
    AndroidSdk(fleet().sdk().root()).create({"Lab_01", "Lab_02"}, sim::PLAY_IMAGE, "Galaxy Nexus", [&](const QString& text) {
        reported << text;
    });
    // The strict alternation shows that each AVD is finished before the next one begins, so after
    // a failure the last "Created" text tells how far the call got.
    QCOMPARE(reported, QStringList({"Creating Lab_01…", "Created Lab_01", "Creating Lab_02…", "Created Lab_02"}));
    // A second AndroidSdk reads the result, so the check rests on what was written to disk and not
    // on anything the creating object remembers.
    const auto info = AndroidSdk(fleet().sdk().root()).avd_info("Lab_02");
    QVERIFY(info && info->play_enabled && info->image_present);
    QCOMPARE(info->image, sim::PLAY_IMAGE);
}

void TestOpener::create_error_with_exit_zero_is_a_failure() {
    // The option holds the text without "Error: ", which the thrown message carries in front. What
    // the tool says must decide here, since its exit code does not tell of the failure.
    fleet().sdk().set_option("create_error", "Could not create AVD: disk quota exceeded");
    const QString message = error_of([&] { AndroidSdk(fleet().sdk().root()).create({"Lab_01"}, sim::PLAY_IMAGE, "pixel_7"); });
    QCOMPARE(message, QString("Error: Could not create AVD: disk quota exceeded"));
}

void TestOpener::open_count_with_enough_open_starts_nothing() {
    fleet().sdk().add_avd("Play_01");
    QVERIFY(fleet().sdk().start_emulator("Play_01"));
    const auto opened = AndroidSdk(fleet().sdk().root()).open_count(request(1));
    QVERIFY(opened.started.isEmpty());
    // total counts the devices that are open, not those this call started: one was running, none
    // was started, and the total is 1.
    QCOMPARE(opened.total, 1);
    QCOMPARE(error_of([&] { AndroidSdk(fleet().sdk().root()).open_count(request(0)); }),
             QString("Choose a positive number of emulators to open."));
}

void TestOpener::open_count_starts_stopped_eligible_first() {
    for (const char* name : {"Play_01", "Play_02", "Play_03"}) fleet().sdk().add_avd(name);
    // With two of three already open and a target of 3, one start is left. The progress text
    // therefore says "1 of 1": it counts the starts to be made, not the target.
    QVERIFY(fleet().sdk().start_emulator("Play_01") && fleet().sdk().start_emulator("Play_03"));
    QStringList reported;
    const auto opened =
        AndroidSdk(fleet().sdk().root()).open_count(request(3, {{"Play_02", "10.9.9.9:3128"}}), [&](const QString& text) {
            reported << text;
        });
    QCOMPARE(opened.started, QStringList{"Play_02"});
    QCOMPARE(opened.total, 3);
    QCOMPARE(reported, QStringList{"Opening 1 of 1: Play_02…"});
    // Proxies are looked up by AVD name, and the emulator's own log shows that the address got all
    // the way to the process.
    QVERIFY(test_support::started_emulator_log(fleet().env(), "Play_02").contains("Using HTTP proxy 10.9.9.9:3128"));
}

void TestOpener::open_count_counts_offline_emulators_once() {
    // Ten minutes before coming online is far longer than the test runs, so these two stay offline
    // throughout. They must still count towards the target, or the call would open devices that
    // are already on their way up.
    const QMap<QString, QString> offline{{"sim.online_delay_ms", "600000"}};
    fleet().sdk().add_avd("Play_01", sim::PLAY_IMAGE, offline);
    fleet().sdk().add_avd("Play_02", sim::PLAY_IMAGE, offline);
    fleet().sdk().add_avd("Play_03");
    const AndroidSdk sdk(fleet().sdk().root());
    QVERIFY(fleet().sdk().start_emulator("Play_01"));  // by someone else
    sdk.start("Play_02");                              // by this program
    // Two offline devices and one start make three. Counting Play_02 twice, once as a process and
    // once as this program's own start, would reach the target without Play_03.
    const auto opened = sdk.open_count(request(3));
    QCOMPARE(opened.started, QStringList{"Play_03"});
    QCOMPARE(opened.total, 3);
    // A fresh process, as every veltrane-cli call is, knows them as well.
    const auto again = AndroidSdk(fleet().sdk().root()).open_count(request(3));
    QVERIFY(again.started.isEmpty());
    QCOMPARE(again.total, 3);
    // running() is a map and its keys come sorted, so the order of this list says nothing about
    // the order in which the devices started.
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList({"Play_01", "Play_02", "Play_03"}));
}

void TestOpener::open_count_stops_when_asked() {
    for (const char* name : {"Play_01", "Play_02", "Play_03"}) fleet().sdk().add_avd(name);
    // The first callback counts progress texts and the second asks for a stop as soon as there is
    // one, so the stop is requested while Play_01 is being opened.
    int reported = 0;
    const auto opened = AndroidSdk(fleet().sdk().root())
                            .open_count(
                                request(3), [&](const QString&) { ++reported; }, [&] { return reported >= 1; });
    // A start already announced is carried through and counted; the stop takes effect before the
    // next one.
    QCOMPARE(opened.started, QStringList{"Play_01"});
    QCOMPARE(opened.total, 1);
    QVERIFY(opened.stopped);
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList{"Play_01"});
}

void TestOpener::open_count_numbers_new_avds_around_others() {
    // Online but without Google Play, and a missing image: neither counts nor starts.
    fleet().sdk().add_avd("Veltrane_01", sim::NON_PLAY_IMAGE);
    fleet().sdk().add_avd("Veltrane_03", sim::OLDER_PLAY_IMAGE);
    // Without its image installed, Veltrane_01 could not run, and the test needs it online to show
    // that a device without Google Play does not count.
    sim::install_package(fleet().sdk().root(), ANDROID_SIM, sim::NON_PLAY_IMAGE);
    QVERIFY(fleet().sdk().start_emulator("Veltrane_01"));
    const auto opened = AndroidSdk(fleet().sdk().root()).open_count(request(2));
    // No existing AVD can serve, so two are created. 01 and 03 are taken, even though neither is
    // usable, and numbering fills the gap at 02 before going on to 04.
    QCOMPARE(opened.started, QStringList({"Veltrane_02", "Veltrane_04"}));
    QCOMPARE(opened.total, 2);
    // The running one is not skipped; the one it cannot start is, with why.
    QCOMPARE(opened.skipped.size(), 1);
    QCOMPARE(opened.skipped[0].message, QString("Veltrane_03 needs an Android image that is not installed."));
    // Each emulator writes its record a moment after its start was accepted.
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList({"Veltrane_01", "Veltrane_02", "Veltrane_04"}));
}

void TestOpener::open_count_reports_how_far_it_got() {
    fleet().sdk().add_avd("Play_01");
    fleet().sdk().add_avd("Play_02");
    QVERIFY(fleet().sdk().start_emulator("Play_01"));
    // Leaves a single free pair of console ports, picked while Play_01 is running so that it
    // cannot be the pair in use there. One more start succeeds and the one after finds nothing.
    test_support::PortHolder holder;
    const int spared = test_support::free_console_port();
    holder.hold_all_pairs_except({spared});
    // What was opened is told with the reason it ended.
    const auto opened = AndroidSdk(fleet().sdk().root()).open_count(request(3));
    QCOMPARE(opened.started, QStringList{"Play_02"});
    QVERIFY(opened.stopped);
    // The figures include the device that was already open: one running and one started make 2 of
    // 3.
    QCOMPARE(opened.stop_reason,
             QString("Reached 2 of 3 requested emulators. No free Android Emulator console ports were found."));
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList({"Play_01", "Play_02"}));
}

void TestOpener::open_count_paces_by_free_memory_data() {
    QTest::addColumn<QString>("ram");            // hw.ramSize of every AVD; empty: none
    QTest::addColumn<QList<double>>("free_gb");  // what the host has free before each start
    QTest::addColumn<int>("margin_mb");          // -1: no memory check
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QString>("reason");
    // Each start needs 2.0 GB for the AVD plus a 1.0 GB margin. 8.0 and 5.0 cover that, 2.0 does
    // not, so the call ends before Play_03.
    const QList<double> falling{8.0, 5.0, 2.0, 2.0};
    QTest::newRow("stops before the start that would not fit")
        << "" << falling << 1024 << QStringList({"Play_01", "Play_02"})
        << "Stopped at 2 of 4: 2.0 GB of memory is free and Play_03 needs 2.0 GB plus 1.0 GB to spare.";
    // The AVD's own hw.ramSize takes the place of the 2.0 GB used above: 4.0 plus 0.5 makes 4.5,
    // just more than the 4.4 free, so not even the first start is made.
    QTest::newRow("the AVD's own RAM and the margin of the settings")
        << "4G" << QList<double>{4.4} << 512 << QStringList()
        << "Stopped at 0 of 4: 4.4 GB of memory is free and Play_01 needs 4.0 GB plus 0.5 GB to spare.";
    // 2.0 plus 1.0 is exactly the 3.0 that is free. Equality is enough, so the check must refuse
    // only when less is free.
    QTest::newRow("exactly enough") << "" << QList<double>{3.0, 3.0, 3.0, 3.0} << 1024
                                    << QStringList({"Play_01", "Play_02", "Play_03", "Play_04"}) << "";
    // 0.1 GB would fail any check, so four starts prove that none was made.
    QTest::newRow("check skipped") << "" << QList<double>{0.1} << -1 << QStringList({"Play_01", "Play_02", "Play_03", "Play_04"})
                                   << "";
    // An empty list makes the hook report nothing. A host whose memory cannot be read must not
    // block starts, even though a margin was asked for.
    QTest::newRow("memory unknown") << "" << QList<double>{} << 1024 << QStringList({"Play_01", "Play_02", "Play_03", "Play_04"})
                                    << "";
}

void TestOpener::open_count_paces_by_free_memory() {
    QFETCH(QString, ram);
    QFETCH(QList<double>, free_gb);
    QFETCH(int, margin_mb);
    QFETCH(QStringList, started);
    QFETCH(QString, reason);
    for (const char* name : {"Play_01", "Play_02", "Play_03", "Play_04"})
        fleet().sdk().add_avd(name, sim::PLAY_IMAGE,
                              ram.isEmpty() ? QMap<QString, QString>() : QMap<QString, QString>{{"hw.ramSize", ram}});
    int asked = 0;
    // Replaces the reading of the host's memory for this test. The lambda holds references to
    // locals, so it must not be called after this function has returned.
    driver_settings().memory_status = [&]() -> std::optional<platform::MemoryStatus> {
        if (free_gb.isEmpty()) return std::nullopt;
        // Each call takes the next figure, and once the list is used up the last one repeats. The
        // test for an empty list has to come first, as last() needs at least one element.
        const double gigabytes = free_gb.value(asked++, free_gb.last());
        // Sizes are in bytes. The total is 64 GB, which needs the 64-bit type before the shift
        // because 2 to the power of 36 does not fit in 32 bits.
        return platform::MemoryStatus{std::uint64_t(64) << 30, std::uint64_t(gigabytes * double(1 << 30))};
    };
    const auto opened = AndroidSdk(fleet().sdk().root())
                            .open_count(request(4, {}, margin_mb < 0 ? std::nullopt : std::optional<qint64>(margin_mb)));
    QCOMPARE(opened.started, started);
    QCOMPARE(opened.stop_reason, reason);
    QCOMPARE(opened.stopped, !reason.isEmpty());
    // Nothing was open beforehand, so the total equals the number of starts. That would not hold
    // if a row began with a running device.
    QCOMPARE(opened.total, int(started.size()));
    QTRY_COMPARE(fleet().sdk().running().keys(), started);
}

void TestOpener::open_count_goes_on_after_a_failed_start_data() {
    QTest::addColumn<QStringList>("crashing");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QString>("reason");
    // The target is 2, and a failed start does not use up a place: Play_02 and Play_03 make up for
    // Play_01.
    QTest::newRow("one fails, the next starts") << QStringList{"Play_01"} << QStringList({"Play_02", "Play_03"}) << "";
    // Only Play_03 is left after two failures, so the second place is filled by a newly created
    // AVD, Veltrane_01.
    QTest::newRow("two in a row, then one starts")
        << QStringList({"Play_01", "Play_02"}) << QStringList({"Play_03", "Veltrane_01"}) << "";
    // The third failure in a row ends the call although a new AVD could still be created. The
    // reason gives the count reached and repeats the last failure in full.
    QTest::newRow("three in a row end it")
        << QStringList({"Play_01", "Play_02", "Play_03"}) << QStringList()
        << "Stopped at 0 of 2: 3 starts in a row failed, so no more were tried; the machine or the Android image may be "
           "at fault. The last: Play_03 did not start. PANIC: Missing emulator engine program for 'x86_64' CPU.";
}

void TestOpener::open_count_goes_on_after_a_failed_start() {
    QFETCH(QStringList, crashing);
    QFETCH(QStringList, started);
    QFETCH(QString, reason);
#ifdef Q_OS_WIN
    // The launcher's engine takes seconds to start under wine, and so to fail.
    driver_settings().launch_check_delay = std::chrono::milliseconds(6000);
#endif
    for (const char* name : {"Play_01", "Play_02", "Play_03"})
        fleet().sdk().add_avd(
            name, sim::PLAY_IMAGE,
            crashing.contains(name)
                ? QMap<QString, QString>{{"sim.crash", "PANIC: Missing emulator engine program for 'x86_64' CPU."}}
                : QMap<QString, QString>());
    const auto opened = AndroidSdk(fleet().sdk().root()).open_count(request(2));
    QCOMPARE(opened.started, started);
    QCOMPARE(opened.stop_reason, reason);
    QStringList failed;
    for (const auto& failure : opened.failures) failed << failure.name;
    // Failures are listed in the order they were tried, including in the rows where the target was
    // reached in the end. This also makes sure that first() below has an element, since every row
    // has a crashing AVD.
    QCOMPARE(failed, crashing);
    QCOMPARE(opened.failures.first().message,
             crashing.first() + " did not start. PANIC: Missing emulator engine program for 'x86_64' CPU.");
    QTRY_COMPARE(fleet().sdk().running().keys(), started);
}

void TestOpener::open_count_overlaps_starts_data() {
    QTest::addColumn<int>("parallel");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("four at once") << 4;
    // Three does not divide four evenly: the first three go together, and the fourth has to wait
    // for a place.
    QTest::newRow("three at once, then one") << 3;
}

// Each start is checked and told as before, in the devices' order; the
// later ones were launched while the first was still being checked.
void TestOpener::open_count_overlaps_starts() {
    QFETCH(int, parallel);
    const QStringList names{"Play_01", "Play_02", "Play_03", "Play_04"};
    for (const QString& name : names) fleet().sdk().add_avd(name);
    AndroidSdk::OpenRequest asked = request(4);
    asked.parallel = parallel;
    QStringList told;
    QList<int> launched_when_told;
    // Called once a start has been checked. Counting the launch records at that moment shows how
    // many emulators had been launched by then, which the order of names alone cannot show.
    asked.started = [&](const QString& name) {
        told << name;
        launched_when_told << int(LaunchRecords().read().size());
    };
    QStringList reported;
    const auto opened = AndroidSdk(fleet().sdk().root()).open_count(asked, [&](const QString& text) { reported << text; });
    QCOMPARE(opened.started, names);
    QCOMPARE(told, names);
    QCOMPARE(opened.total, 4);
    // The texts are the same for each value of parallel, so overlapping must not change what a
    // user sees or in which order.
    QCOMPARE(reported, QStringList({"Opening 1 of 4: Play_01…", "Opening 2 of 4: Play_02…", "Opening 3 of 4: Play_03…",
                                    "Opening 4 of 4: Play_04…"}));
    // When the first start is told, as many devices have been launched as may overlap: 1, 3 or 4
    // depending on the row. By the last one it is always all four.
    QCOMPARE(launched_when_told.first(), parallel);
    QCOMPARE(launched_when_told.last(), 4);
    QTRY_COMPARE(fleet().sdk().running().keys(), names);
}

// The host's free memory drops by 3 GB for each emulator once its start
// has settled (its RAM and its own share): 8 GB with none, which fits two
// of these beside a 1 GB margin. Four overlapping starts must not all see
// the memory of none, nor count only the RAM of those not yet settled.
void TestOpener::open_count_counts_unsettled_starts_as_taken_memory() {
    for (const char* name : {"Play_01", "Play_02", "Play_03", "Play_04"})
        fleet().sdk().add_avd(name, sim::PLAY_IMAGE, {{"hw.ramSize", "2048"}});
    // Free memory is worked out from the launch records each time it is asked for, so it falls
    // only when a start has settled, as on a real host, and not when it is launched.
    driver_settings().memory_status = []() -> std::optional<platform::MemoryStatus> {
        const LaunchRecordMap records = LaunchRecords().read();
        const auto settled = std::count_if(records.begin(), records.end(), [](const LaunchRecord& record) {
            return record.phase == LaunchRecord::Phase::Running;
        });
        // Gives 8, 5 and 2 GB for none, one and two settled starts. The floor of 0.5 keeps a third
        // from making the figure negative, which could not be converted to an unsigned size.
        const double gigabytes = std::max(8.0 - 3.0 * double(settled), 0.5);
        return platform::MemoryStatus{std::uint64_t(64) << 30, std::uint64_t(gigabytes * double(1 << 30))};
    };
    AndroidSdk::OpenRequest asked = request(4, {}, 1024);
    // Allows all four to overlap, so memory and not the number of places has to be what holds back
    // the third.
    asked.parallel = 4;
    const auto opened = AndroidSdk(fleet().sdk().root()).open_count(asked);
    // Each start needs 2 GB plus the 1 GB margin. Taking 3 GB for each launched device leaves 8,
    // 5, then 2, which stops at Play_03. Taking only the RAM would leave 8, 6, then 4, and let it
    // through.
    QCOMPARE(opened.started, QStringList({"Play_01", "Play_02"}));
    QCOMPARE(opened.stop_reason,
             QString("Stopped at 2 of 4: 2.0 GB of memory is free and Play_03 needs 2.0 GB plus 1.0 GB to spare."));
    QCOMPARE(opened.total, 2);
    // Play_03 has no record either, so it was held back before its launch and not started and then
    // ended.
    QCOMPARE(LaunchRecords().read().keys(), QStringList({"Play_01", "Play_02"}));
    QTRY_COMPARE(fleet().sdk().running().keys(), QStringList({"Play_01", "Play_02"}));
}

// Supplies main() without needing a display. The generated moc code follows because the class with
// Q_OBJECT lives in this source file.
QTEST_GUILESS_MAIN(TestOpener)
#include "test_opener.moc"
