// Profiles, AVD names and AVD files, through the simulated tools.
#include "android_sdk.h"
#include "sdk_caches.h"
#include "simulated_sdk.h"
#include "veltrane_error.h"

#include <QTest>

using namespace veltrane;
using test_support::SimulatedSdk;
using test_support::write_file;

// Each test builds its own simulated SDK inside env_ and asks a real AndroidSdk handle about it,
// so what is checked is how the handle reads the tools' output and the AVD files.
class TestInventory : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test and each of its rows, and cleanup() after it, also
    // when the test failed. No row therefore sees the files of the one before.
    void init();
    void cleanup();
    void profiles_in_avdmanager_order();
    void avds_sorted_without_log_lines();
    void avds_need_the_tools();
    void avd_info_reads_avd_files_data();
    void avd_info_reads_avd_files();
    void avd_info_follows_changed_files_data();
    void avd_info_follows_changed_files();

private:
    // A pointer, so that the environment can be ended and built anew between tests while the test
    // object lives on. The simulated SDKs are made from it and must not outlive it.
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

void TestInventory::init() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }
void TestInventory::cleanup() { env_.reset(); }

void TestInventory::profiles_in_avdmanager_order() {
    SimulatedSdk simulated(*env_);
    // The list is compared in order. "Galaxy Nexus" after "automotive" would be out of place in a
    // plain sort by character code, so such a sort would be noticed here.
    QCOMPARE(AndroidSdk(simulated.root()).profiles(),
             QStringList({"automotive_1024p_landscape", "automotive_1080p_landscape", "Galaxy Nexus", "Nexus 5X", "pixel_2",
                          "pixel_6", "pixel_7", "pixel_tablet", "wearos_small_round"}));
    sim::SdkLayout no_tools;
    // Missing command line tools give an empty list of profiles and no error, unlike avds(), which
    // throws when its SDK is missing.
    no_tools.command_line_tools = false;
    // The folder name keeps this SDK apart from the first one, as both live in the same
    // environment.
    SimulatedSdk bare(*env_, no_tools, "bare-sdk");
    QVERIFY(AndroidSdk(bare.root()).profiles().isEmpty());
}

void TestInventory::avds_sorted_without_log_lines() {
    SimulatedSdk simulated(*env_);
    // Windows' folders do not tell "alpha" from "Alpha": there "Zulu_2"
    // before "beta" shows the order by case alone.
#ifdef Q_OS_WIN
    const QStringList sorted{"9lives", "Alpha", "Zulu_2", "beta"};
#else
    // The order follows character codes: digits, then capitals, then small letters, which puts
    // "Zulu_2" before "alpha".
    const QStringList sorted{"9lives", "Alpha", "Zulu_2", "alpha", "beta"};
#endif
    // Added from last to first, so a list that merely kept the order of creation would come out
    // reversed and fail.
    for (qsizetype i = sorted.size() - 1; i >= 0; --i) simulated.add_avd(sorted[i]);
    // The simulated emulator prints an "INFO    | Storing crashdata in: …" line first, as current ones do.
    QCOMPARE(AndroidSdk(simulated.root()).avds(), sorted);
}

void TestInventory::avds_need_the_tools() { QVERIFY_THROWS_EXCEPTION(VeltraneError, AndroidSdk(env_->path("no-sdk")).avds()); }

void TestInventory::avd_info_reads_avd_files_data() {
    // Empty bytes here mean that no x.ini is written. An empty config_folder likewise leaves out
    // config.ini. HOME and ELSEWHERE are filled in by the test, because the real folders are known
    // only once it runs.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("config_folder");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("play");
    // Written with backslashes and one at the end, while the expected image is a package name, so
    // the reader has to convert the path.
    const QByteArray play_image = "image.sysdir.1=system-images\\android-35\\google_apis_playstore\\x86_64\\\n";
    // The first path= wins, with the blanks around it removed. The second names a folder without a
    // config.ini, so following it would give no result at all.
    QTest::newRow("path= in the ini, a second one ignored")
        << QByteArray("avd.ini.encoding=UTF-8\npath= ELSEWHERE/x.avd \npath=HOME/other.avd\n") << "ELSEWHERE/x.avd"
        << play_image + "PlayStore.enabled=true\n"
        << true << sim::PLAY_IMAGE << true << true;
    QTest::newRow("no ini: NAME.avd") << QByteArray() << "HOME/x.avd" << play_image + "PlayStore.enabled=false\n"
                                      << true << sim::PLAY_IMAGE << true << false;
    // Without config.ini there is no info, and the test ends before it looks at the last three
    // columns.
    QTest::newRow("no config.ini") << QByteArray("path=HOME/x.avd\n") << "" << QByteArray() << false << "" << false << false;
    // A config.ini without the known keys still makes an AVD: it exists, with an empty image that
    // counts as not present.
    QTest::newRow("missing keys") << QByteArray() << "HOME/x.avd" << QByteArray("hw.ramSize=2048\n") << true << "" << false
                                  << false;
    QTest::newRow("True is Google Play") << QByteArray() << "HOME/x.avd" << play_image + "PlayStore.enabled=True\n"
                                         << true << sim::PLAY_IMAGE << true << true;
    // In config.ini the last image key wins, the reverse of path= in the ini. The row also has
    // blanks around the equals sign, a leading slash and bytes that are not valid UTF-8, none of
    // which may spoil the result. It has no PlayStore key, so play is false.
    QTest::newRow("image not installed, later key wins")
        << QByteArray() << "HOME/x.avd"
        << play_image + "image.sysdir.1 = /system-images/android-34/google_apis_playstore/x86_64/\nnote=\xff\xfe\n"
        << true << sim::OLDER_PLAY_IMAGE << false << false;
}

void TestInventory::avd_info_reads_avd_files() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, config_folder);
    QFETCH(QByteArray, config);
    QFETCH(bool, exists);
    QFETCH(QString, image);
    QFETCH(bool, present);
    QFETCH(bool, play);
    SimulatedSdk simulated(*env_);
    // Takes its text by value, because QString::replace() changes the string it is called on.
    const auto place = [&](QString text) {
        return text.replace("ELSEWHERE", env_->path("elsewhere")).replace("HOME", simulated.avd_home());
    };
    if (!ini.isEmpty()) write_file(simulated.avd_home() + "/x.ini", place(QString::fromUtf8(ini)).toUtf8());
    if (!config_folder.isEmpty()) write_file(place(config_folder) + "/config.ini", config);
    const auto info = AndroidSdk(simulated.root()).avd_info("x");
    QCOMPARE(info.has_value(), exists);
    // Whether the AVD was found is already checked, so an expected absence ends the test here as
    // passed and nothing empty is read below.
    if (!info) return;
    QCOMPARE(info->name, QString("x"));
    QCOMPARE(info->image, image);
    QCOMPARE(info->image_present, present);
    QCOMPARE(info->play_enabled, play);
}

// Handles that share their caches, as the window's jobs do, read an AVD's
// files again once they changed, even to the same size.
void TestInventory::avd_info_follows_changed_files_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("play");
    QTest::newRow("config.ini rewritten") << "config" << true << true << false;
    QTest::newRow("config.ini rewritten to the same size") << "same size" << true << true << false;
    QTest::newRow("NAME.ini names another folder") << "moved" << true << true << false;
    // Only the image goes, so play stays true: the two answers come from different files and must
    // not be lost together.
    QTest::newRow("image removed") << "image" << true << false << true;
    QTest::newRow("config.ini removed") << "removed" << false << false << false;
}

void TestInventory::avd_info_follows_changed_files() {
    QFETCH(QString, change);
    QFETCH(bool, exists);
    QFETCH(bool, present);
    QFETCH(bool, play);
    SimulatedSdk simulated(*env_);
    const QString image = "image.sysdir.1=system-images/android-35/google_apis_playstore/x86_64/\n";
    const QString folder = simulated.avd_home() + "/x.avd";
    write_file(simulated.avd_home() + "/x.ini", ("path=" + folder + "\n").toUtf8());
    write_file(folder + "/config.ini", (image + "PlayStore.enabled=true\n").toUtf8());
    // Both handles in this test get the same caches. With caches of its own, the second handle
    // would read everything afresh and the test would show nothing.
    const auto caches = std::make_shared<SdkCaches>();
    // This first read fills the caches with play as true, the value that a stale answer would
    // repeat after the change.
    QVERIFY(AndroidSdk(simulated.root(), caches).avd_info("x")->play_enabled);

    const QString config = folder + "/config.ini";
    if (change == "config") {
        write_file(config, (image + "PlayStore.enabled=no\n").toUtf8());
    } else if (change == "same size") {
        // "None" has four letters like "true", so the file keeps its size and a check by size
        // alone would miss the change.
        write_file(config, (image + "PlayStore.enabled=None\n").toUtf8());
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Both writes can fall within one tick of the file system's clock and leave the same time
        // as well as the same size. Moving the time 5 seconds ahead makes the change visible;
        // setFileTime() needs the file to be open.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    } else if (change == "moved") {
        // The old config.ini is left as it was and still says true. Only x.ini leads to the new
        // folder, so an answer of false shows that the path was read again.
        write_file(env_->path("elsewhere") + "/config.ini", (image + "PlayStore.enabled=false\n").toUtf8());
        write_file(simulated.avd_home() + "/x.ini", ("path=" + env_->path("elsewhere") + "\n").toUtf8());
    } else if (change == "image") {
        // Only system.img is removed and its folder stays, so the folder alone must not count as
        // an installed image.
        QVERIFY(QFile::remove(simulated.root() + "/system-images/android-35/google_apis_playstore/x86_64/system.img"));
    } else {
        QVERIFY(QFile::remove(config));
    }
    const auto info = AndroidSdk(simulated.root(), caches).avd_info("x");
    QCOMPARE(info.has_value(), exists);
    if (!info) return;
    QCOMPARE(info->image_present, present);
    QCOMPARE(info->play_enabled, play);
}

QTEST_GUILESS_MAIN(TestInventory)
#include "test_inventory.moc"
