// A device's life beyond start and stop: start options, deleting,
// duplicating, resizing, installing apps, and the Play actions, against the
// simulated SDK.
#include "android_sdk.h"
#include "config_file.h"
#include "fleet_test.h"
#include "sdk_paths.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

using namespace veltrane;
using test_support::error_of;

namespace {

// A missing file, a folder or an unreadable file gives the same empty array as an empty file.
// Callers that must tell these apart check existence on their own; configure_refusals uses this to
// read a folder standing in for config.ini.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each private slot is a test that Qt Test finds through the meta-object. The tests delete, damage
// and start Play_01 while others still expect it stopped and whole, so they rely on the fixture
// handing each run a fresh fleet.
class TestLifecycle : public test_support::FleetTest {
    Q_OBJECT
public:
    // Designated initializers must follow the order in which the settings struct declares its
    // fields. Play_01 is the one AVD present from the start; a test that needs another adds it
    // itself.
    TestLifecycle()
        : FleetTest({.boot_delay_ms = 0, .driver = {.launch_check_delay = std::chrono::milliseconds(500)}, .avds = {"Play_01"}}) {
    }

private slots:
    // Qt Test pairs a test with the slot of the same name plus _data, runs that one first and then
    // runs the test once for each row. Rename both together, or QFETCH finds no data.
    void start_options_reach_the_emulator_data();
    void start_options_reach_the_emulator();
    void delete_removes_a_stopped_avd();
    void delete_refusals_data();
    void delete_refusals();
    void duplicate_copies_a_stopped_avd();
    void duplicate_refusals_data();
    void duplicate_refusals();
    void config_values_keep_the_rest_data();
    void config_values_keep_the_rest();
    void configure_writes_hardware();
    void configure_refusals_data();
    void configure_refusals();
    void install_apk_data();
    void install_apk();
    void play_actions_data();
    void play_actions();
};

void TestLifecycle::start_options_reach_the_emulator_data() {
    QTest::addColumn<bool>("headless");
    QTest::addColumn<QString>("gpu");
    QTest::addColumn<bool>("animation");
    // The enum travels as an int, a type Qt's meta-type system already knows, and the test casts
    // it back. The type named in QFETCH must match the column's type exactly.
    QTest::addColumn<int>("boot");
    QTest::addColumn<QStringList>("flags");
    QTest::newRow("as it is") << false << "" << true << int(tool_calls::Boot::Normal) << QStringList{};
    QTest::newRow("headless") << true << "" << true << int(tool_calls::Boot::Normal) << QStringList{"-no-window"};
    // Flags are compared as an ordered list, so their order belongs to the expectation: window,
    // then GPU, then animation, with the boot flag last in the row that wipes data.
    QTest::newRow("GPU and no animation") << false << "swiftshader_indirect" << false << int(tool_calls::Boot::Normal)
                                          << QStringList{"-gpu", "swiftshader_indirect", "-no-boot-anim"};
    QTest::newRow("cold boot") << false << "" << true << int(tool_calls::Boot::Cold) << QStringList{"-no-snapshot-load"};
    QTest::newRow("wipe data, headless") << true << "host" << true << int(tool_calls::Boot::WipeData)
                                         << QStringList{"-no-window", "-gpu", "host", "-wipe-data"};
}

void TestLifecycle::start_options_reach_the_emulator() {
    QFETCH(bool, headless);
    QFETCH(QString, gpu);
    QFETCH(bool, animation);
    QFETCH(int, boot);
    QFETCH(QStringList, flags);
    // The start picks the port, so the returned number goes into the expected command line instead
    // of a fixed one. The two trailing {} leave the other start options unset; this table varies
    // only the first three and the boot kind.
    const int port = AndroidSdk(fleet().sdk().root())
                         .start("Play_01", "h:1", StartOptions{headless, gpu, animation, {}, {}}, tool_calls::Boot(boot));
    // Comparing the whole list catches an extra flag as well as a missing one. For the cold boot
    // row it ends in "-http-proxy", "h:1", "-no-snapshot-load".
    const QStringList expected =
        QStringList{"-avd", "Play_01", "-port", QString::number(port), "-grpc-use-token", "-http-proxy", "h:1"} + flags;
    // The start returns once the launcher survives its check; the launcher
    // records its command line and the engine comes up a moment later
    // (seconds under wine).
    QTRY_COMPARE(fleet().sdk().emulator_starts(), QList<QStringList>{expected});
    // A recorded command line only proves that the launcher ran; the device must also show up as
    // running, which can come later, hence the second wait.
    QTRY_VERIFY(fleet().sdk().running().contains("Play_01"));
}

void TestLifecycle::delete_removes_a_stopped_avd() {
    // A second AVD shows that the delete takes only the one it was given.
    fleet().sdk().add_avd("Other_01");
    // avdmanager's delete follows links: what one in the AVD points to stays whole.
    const QString outside = fleet().env().path("elsewhere");
    test_support::plant_canary(outside);
    // The link sits inside the folder to be deleted, so a recursive delete comes across it. Where
    // the link cannot be made, the rest of the test still runs and only the canary check at the
    // end is left out.
    const bool linked = test_support::make_link(outside, fleet().sdk().avd_home() + "/Play_01.avd/snapshots/Base");
    const AndroidSdk sdk(fleet().sdk().root());
    sdk.delete_avd("Play_01");
    // An AVD is a pair on disk, an .ini file and an .avd folder. Either could outlive the other,
    // so both are checked.
    QVERIFY(!QFile::exists(fleet().sdk().avd_home() + "/Play_01.ini"));
    QVERIFY(!QDir(fleet().sdk().avd_home() + "/Play_01.avd").exists());
    QCOMPARE(sdk.avds(), QStringList{"Other_01"});
    if (linked) QVERIFY(test_support::canary_alive(outside));
}

void TestLifecycle::delete_refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("running") << "Play_01"
                             << "running"
                             << "Stop Play_01 first.";
    QTest::newRow("missing") << "Nope_01"
                             << ""
                             << "AVD does not exist: Nope_01";
    QTest::newRow("avdmanager refuses") << "Play_01"
                                        << "refused"
                                        << "Error: Failed to delete: the folder is busy.";
    // The tool's file name: avdmanager.bat on Windows.
    QTest::newRow("files stay, exit 0") << "Play_01"
                                        << "stays"
                                        << "Command failed: " + QFileInfo(sdk_paths::avdmanager_in("latest")).fileName();
}

void TestLifecycle::delete_refusals() {
    QFETCH(QString, name);
    QFETCH(QString, situation);
    QFETCH(QString, message);
    if (situation == "running") QVERIFY(fleet().sdk().start_emulator("Play_01"));
    // The option holds only the text after "Error: ", while the expected message includes that
    // prefix. Both must change together if the wording does.
    if (situation == "refused") fleet().sdk().set_option("delete_error", "Failed to delete: the folder is busy.");
    // An avdmanager that says nothing and deletes nothing.
    if (situation == "stays") fleet().sdk().set_option("fail", "avdmanager delete");
    if (situation == "stays") fleet().sdk().set_option("fail_message", "");
    // error_of runs the call and gives back the text of the error it threw, or "<no error>" if it
    // threw none, so a delete that wrongly succeeds fails this comparison too.
    QCOMPARE(error_of([&] { AndroidSdk(fleet().sdk().root()).delete_avd(name); }), message);
    // A refused delete must leave the AVD registered. The row for Nope_01 has no file to look for.
    if (name == "Play_01") QVERIFY(QFile::exists(fleet().sdk().avd_home() + "/Play_01.ini"));
}

void TestLifecycle::duplicate_copies_a_stopped_avd() {
    const QString config = fleet().sdk().avd_home() + "/Play_01.avd/config.ini";
    QFile file(config);
    // Opened without the Text flag, so the CR LF below reaches the disk as written on every
    // platform. The config then mixes line ends, and the copy has to keep this line's own.
    QVERIFY(file.open(QIODevice::Append));
    file.write("hw.keyboard=yes\r\n");
    file.close();
    test_support::write_file(fleet().sdk().avd_home() + "/Play_01.avd/userdata-qemu.img", "user data");
    // The two extra files pull in opposite directions: the user data has to arrive in the copy,
    // while the lock belongs to one running instance and must stay behind.
    test_support::write_file(fleet().sdk().avd_home() + "/Play_01.avd/multiinstance.lock", "12345");
    const AndroidSdk sdk(fleet().sdk().root());
    sdk.duplicate("Play_01", "Copy_01");
    QCOMPARE(sdk.avds(), QStringList({"Copy_01", "Play_01"}));
    const QString copy = fleet().sdk().avd_home() + "/Copy_01.avd";
    // The copy's .ini must point at its own folder. If it kept the source's path, both names would
    // share one set of files. The path is written with the platform's separators, so backslashes
    // on Windows.
    QVERIFY(read(fleet().sdk().avd_home() + "/Copy_01.ini").contains("path=" + QDir::toNativeSeparators(copy).toUtf8() + "\n"));
    const QByteArray copied = read(copy + "/config.ini");
    // AvdId is replaced where it stood: it is still the first line, and the line after it is still
    // PlayStore.enabled. An id appended at the end would fail here.
    QVERIFY(copied.startsWith("AvdId=Copy_01\nPlayStore.enabled=true\n"));
    QVERIFY(copied.contains("avd.ini.displayname=Copy_01\n"));
    QVERIFY(copied.endsWith("hw.keyboard=yes\r\n"));
    QCOMPARE(read(copy + "/userdata-qemu.img"), QByteArray("user data"));
    QVERIFY(!QFile::exists(copy + "/multiinstance.lock"));
    // The source is untouched, and the copy starts as any device.
    QVERIFY(read(config).startsWith("AvdId=Play_01\n"));
    sdk.start("Copy_01");
    QTRY_VERIFY(fleet().sdk().running().contains("Copy_01"));
}

void TestLifecycle::duplicate_refusals_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Each row breaks one rule with the rest in order. In the existing name row, source and target
    // are both Play_01, which is stopped, so the running check cannot answer first.
    QTest::newRow("running source") << "Play_01"
                                    << "Copy_01"
                                    << "Stop Play_01 first.";
    QTest::newRow("missing source") << "Nope_01"
                                    << "Copy_01"
                                    << "AVD does not exist: Nope_01";
    QTest::newRow("existing name") << "Play_01"
                                   << "Play_01"
                                   << "AVD already exists: Play_01";
    // Used as a path, this name would climb out of the AVD folder; the naming rule has to turn it
    // down before anything is written.
    QTest::newRow("invalid name") << "Play_01"
                                  << "../Copy"
                                  << "AVD names must start with a letter and use only letters, digits, _, . or - (40 "
                                     "characters max).";
}

void TestLifecycle::duplicate_refusals() {
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(QString, message);
    // The expected message also decides the setup: a row starting with "Stop" needs its source
    // running. A new row with such a message gets a running Play_01 without further code.
    if (message.startsWith("Stop")) QVERIFY(fleet().sdk().start_emulator("Play_01"));
    QCOMPARE(error_of([&] { AndroidSdk(fleet().sdk().root()).duplicate(source, name); }), message);
    // A refusal must leave nothing half made, neither the .ini nor the folder.
    QVERIFY(!QFile::exists(fleet().sdk().avd_home() + "/Copy_01.ini"));
    QVERIFY(!QDir(fleet().sdk().avd_home() + "/Copy_01.avd").exists());
}

void TestLifecycle::config_values_keep_the_rest_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("changed");
    QTest::newRow("replaced in place") << QByteArray("a=1\nhw.ramSize=2048\nb=2\n") << QByteArray("a=1\nhw.ramSize=4096\nb=2\n");
    // The key is matched without the blanks around it, and the line is written back without them.
    QTest::newRow("blanks around the key") << QByteArray("hw.ramSize = 2048\n") << QByteArray("hw.ramSize=4096\n");
    QTest::newRow("missing: added at the end") << QByteArray("a=1\n") << QByteArray("a=1\nhw.ramSize=4096\n");
    QTest::newRow("CR LF kept") << QByteArray("a=1\r\nhw.ramSize=2048\r\n") << QByteArray("a=1\r\nhw.ramSize=4096\r\n");
    QTest::newRow("CR LF, added") << QByteArray("a=1\r\n") << QByteArray("a=1\r\nhw.ramSize=4096\r\n");
    // A last line without an end is closed before the new one is added. Otherwise the result would
    // be the single line "a=1hw.ramSize=4096".
    QTest::newRow("no final line end") << QByteArray("a=1") << QByteArray("a=1\nhw.ramSize=4096\n");
    QTest::newRow("empty") << QByteArray() << QByteArray("hw.ramSize=4096\n");
    // Keys are compared whole. A prefix match would overwrite hw.ramSize.extra instead of adding
    // hw.ramSize.
    QTest::newRow("a longer key stays") << QByteArray("hw.ramSize.extra=1\n")
                                        << QByteArray("hw.ramSize.extra=1\nhw.ramSize=4096\n");
}

void TestLifecycle::config_values_keep_the_rest() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, changed);
    QCOMPARE(with_values(text, {{"hw.ramSize", "4096"}}), changed);
}

void TestLifecycle::configure_writes_hardware() {
    const AndroidSdk sdk(fleet().sdk().root());
    sdk.configure("Play_01", 2, 4096);
    const auto info = sdk.avd_info("Play_01");
    QVERIFY(info);
    // value_or(0) turns a value missing from the config into a failed comparison, and the QVERIFY
    // above returns from the test before an empty result could be dereferenced.
    QCOMPARE(info->cores.value_or(0), 2);
    QCOMPARE(info->ram_mb.value_or(0), 4096);
    const QByteArray config = read(fleet().sdk().avd_home() + "/Play_01.avd/config.ini");
    QVERIFY(config.contains("hw.ramSize=4096\nimage.sysdir.1="));  // in its place
    QVERIFY(config.endsWith("hw.cpu.ncore=2\n"));                  // added at the end
}

void TestLifecycle::configure_refusals_data() {
    QTest::addColumn<int>("cores");  // 0: unchanged
    QTest::addColumn<int>("ram");
    QTest::addColumn<QString>("message");
    // The upper limit is the host's thread count, so the text is built at run time. On a host with
    // 8 threads it reads "from 1 to 8", and the second row asks for 9.
    const QString cores_text = QStringLiteral("CPU cores must be a whole number from 1 to %1.").arg(QThread::idealThreadCount());
    // Minus one stands for a bad core count because 0 already means "leave as it is" in this table
    // and would never reach the check.
    QTest::newRow("no cores") << -1 << 0 << cores_text;
    QTest::newRow("more cores than the host") << QThread::idealThreadCount() + 1 << 0 << cores_text;
    // 1023 and 16385 lie one outside each end of the range, so a limit that is off by one shows
    // up.
    QTest::newRow("too little RAM") << 0 << 1023 << "RAM must be from 1024 to 16384 MB.";
    QTest::newRow("too much RAM") << 0 << 16385 << "RAM must be from 1024 to 16384 MB.";
    // Both numbers are within range, so the call gets past the value checks and fails on the file
    // itself.
    QTest::newRow("config.ini unreadable") << 1 << 2048 << "UNREADABLE";
}

void TestLifecycle::configure_refusals() {
    QFETCH(int, cores);
    QFETCH(int, ram);
    QFETCH(QString, message);
    const QString config = fleet().sdk().avd_home() + "/Play_01.avd/config.ini";
    // A folder where config.ini should be: even root cannot read it as a file.
    if (message == "UNREADABLE") QVERIFY(QFile::remove(config) && QDir().mkpath(config));
    const QByteArray before = read(config);
    // A zero becomes std::nullopt, so each range row hands over only the value it is about.
    const QString error = error_of([&] {
        AndroidSdk(fleet().sdk().root())
            .configure("Play_01", cores ? std::optional<int>(cores) : std::nullopt, ram ? std::optional<int>(ram) : std::nullopt);
    });
    // What follows the colon is the system's own reason and can differ between platforms, so only
    // the fixed part is compared.
    if (message == "UNREADABLE")
        QVERIFY2(error.startsWith("Could not read " + QDir::toNativeSeparators(config) + ": "), qPrintable(error));
    else QCOMPARE(error, message);
    QCOMPARE(read(config), before);
}

void TestLifecycle::install_apk_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("message");
    QTest::newRow("installed") << "app.apk"
                               << ""
                               << "<no error>";
    QTest::newRow("refused by the guest") << "app.apk"
                                          << "INSTALL_FAILED_INSUFFICIENT_STORAGE"
                                          << "adb: failed to install FILE: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]";
    QTest::newRow("not a file") << "missing.apk"
                                << ""
                                << "APK not found: SHOWN_FILE";
}

void TestLifecycle::install_apk() {
    QFETCH(QString, file);
    QFETCH(QString, refusal);
    // The message may hold a placeholder for the path. SHOWN_FILE is replaced before FILE because
    // it contains that word; the other way round would leave "SHOWN_" in front of a path.
    QFETCH(QString, message);
    // The refusal is a setting of the simulated device, so it has to be in the AVD's config before
    // the emulator starts.
    fleet().sdk().add_avd("Phone_01", sim::PLAY_IMAGE, {{"sim.install_failure", refusal}});
    const int port = fleet().sdk().start_emulator("Phone_01");
    QVERIFY(port);
    // Written for every row, while missing.apk never is. That row therefore fails on the file
    // alone, with a device running and ready.
    test_support::write_file(fleet().env().path("app.apk"), "PK apk");
    const QString path = fleet().env().path(file);
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    // SHOWN_FILE: the path as this program shows it, FILE as adb was given it.
    QCOMPARE(error_of([&] { AndroidSdk(fleet().sdk().root()).install_apk(serial, path); }),
             QString(message).replace("SHOWN_FILE", QDir::toNativeSeparators(path)).replace("FILE", path));
    const bool installed = message == "<no error>";
    // Each recorded install holds the serial, the AVD's name and the path. Both failing rows
    // expect no entry at all.
    const QList<QStringList> expected = installed ? QList<QStringList>{{serial, "Phone_01", path}} : QList<QStringList>();
    QCOMPARE(fleet().sdk().installs(), expected);
}

void TestLifecycle::play_actions_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("message");
    // The command is listed as it would be given to adb, with "shell" first. The simulator records
    // it without that word, which the comparison at the end allows for.
    QTest::addColumn<QStringList>("recorded");
    const QStringList none;
    QTest::newRow("Play Store") << sim::PLAY_IMAGE << "play"
                                << ""
                                << ""
                                << QStringList{
                                       "shell", "monkey", "-p", "com.android.vending", "-c", "android.intent.category.LAUNCHER",
                                       "1"};
    QTest::newRow("listing") << sim::PLAY_IMAGE << "play"
                             << "com.example.app"
                             << ""
                             << QStringList{"shell",
                                            "am",
                                            "start",
                                            "-a",
                                            "android.intent.action.VIEW",
                                            "-d",
                                            "market://details?id=com.example.app",
                                            "-p",
                                            "com.android.vending"};
    // In a device shell the semicolon would end the command and run the rest as another, so the ID
    // must be refused before anything is sent.
    QTest::newRow("listing, invalid id") << sim::PLAY_IMAGE << "play"
                                         << "com.example;reboot"
                                         << "Enter a valid Android package ID, for example com.google.android.apps.maps." << none;
    // This row is wrong twice, in its image and in its package ID. The message it expects fixes
    // the order: the Play Store check comes before the ID check.
    QTest::newRow("no Play Store comes first")
        << sim::NON_PLAY_IMAGE << "play"
        << "not valid"
        << "This AVD has no Google Play Store app. Use a Google Play system image and phone profile." << none;
    QTest::newRow("launch") << sim::PLAY_IMAGE << "launch"
                            << "com.android.chrome"
                            << ""
                            << QStringList{
                                   "shell", "monkey", "-p", "com.android.chrome", "-c", "android.intent.category.LAUNCHER", "1"};
    // The ID is well formed, so this gets past the format check and is refused only because the
    // simulated device lacks the app, unlike com.android.chrome above.
    QTest::newRow("launch, not installed") << sim::PLAY_IMAGE << "launch"
                                           << "com.example.app"
                                           << "App is not installed: com.example.app" << none;
    // An ID with a leading dash could be taken for an option by the tool it is passed to. The
    // launch message is also shorter than the listing one, without the example.
    QTest::newRow("launch, invalid id") << sim::PLAY_IMAGE << "launch"
                                        << "-n com.x/.Evil"
                                        << "Enter a valid Android package ID." << none;
}

void TestLifecycle::play_actions() {
    QFETCH(QString, image);
    QFETCH(QString, action);
    QFETCH(QString, package);
    QFETCH(QString, message);
    QFETCH(QStringList, recorded);
    // Installs the row's image, so that the non-Play row also has a system to boot.
    sim::install_package(fleet().sdk().root(), ANDROID_SIM, image);
    fleet().sdk().add_avd("Phone_01", image);
    const int port = fleet().sdk().start_emulator("Phone_01");
    QVERIFY(port);
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    const AndroidSdk sdk(fleet().sdk().root());
    const QString error = error_of([&] {
        if (action == "play") sdk.open_play(serial, package);
        else sdk.launch_app(serial, package);
    });
    QCOMPARE(error, message.isEmpty() ? QString("<no error>") : message);
    const auto launches = fleet().sdk().launches();
    // A refused action must not reach the device at all, so an empty list of launches is required,
    // not just the right message.
    if (recorded.isEmpty()) {
        QVERIFY(launches.isEmpty());
        return;
    }
    QCOMPARE(launches.size(), 1);
    // A record is the serial, the AVD's name, then the command. For the launch row it reads:
    // serial, "Phone_01", "monkey", "-p", "com.android.chrome" and so on, which is why two entries
    // are skipped here and one in the expected list.
    QCOMPARE(launches[0].mid(0, 2), QStringList({serial, "Phone_01"}));
    QCOMPARE(launches[0].mid(2), recorded.mid(1));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestLifecycle)
#include "test_lifecycle.moc"
