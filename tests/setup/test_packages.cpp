// SDK package installs: percentages from carriage-return redraws, the
// recent lines of a failure, and the watchdog. The simulated sdkmanager
// replays recorded console sessions.
#include "fleet_test.h"
#include "packages.h"

#include <QElapsedTimer>
#include <QTest>

using namespace veltrane;
using test_support::error_of;
using test_support::kProgram;
using test_support::kScript;

class TestPackages : public test_support::FleetTest {
    Q_OBJECT
private slots:
    void init();
    void progress_from_console_data();
    void progress_from_console();
    void failure_keeps_last_lines();
    void watchdog_wins_over_exit_code();
    void installs_with_simulated_sdkmanager();

private:
    QString sdkmanager() const { return fleet().sdk().root() + "/cmdline-tools/latest/bin/sdkmanager" + kScript; }
    void replay(const QByteArray& console, int exit_code = 0) const {
        fleet().sdk().set_option("sdkmanager_script", test_support::write_file(fleet().env().path("console.txt"), console));
        fleet().sdk().set_option("sdkmanager_exit", QString::number(exit_code));
    }
};

void TestPackages::init() {
    FleetTest::init();
    test_support::write_file(fleet().env().path("jdk/bin/java" + kProgram), "java");
    qputenv("JAVA_HOME", fleet().env().path("jdk").toUtf8());
}

void TestPackages::progress_from_console_data() {
    QTest::addColumn<QByteArray>("console");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("redraws, repeats skipped")
        << QByteArray(
               "[=====      ] 12% Downloading x.zip...\r[=====      ] 12% Downloading x.zip...\r"
               "[=========  ] 45% Downloading x.zip...\r[===========] 100% Unzipping...\n")
        << QStringList{"Installer progress: 12% (12)", "Installer progress: 45% (45)", "Installer progress: 100% (100)"};
    QTest::newRow("four digits are no percentage") << QByteArray("Progress 1234% done\n") << QStringList{};
    QTest::newRow("capped at 100") << QByteArray("Progress 250% done\n") << QStringList{"Installer progress: 100% (100)"};
    QTest::newRow("first match counts") << QByteArray("7% of 90%\r\n") << QStringList{"Installer progress: 7% (7)"};
    QTest::newRow("Downloading before the first percentage only")
        << QByteArray("Downloading one\nDownloading two\r5% Downloading three\nDownloading four\n")
        << QStringList{"Downloading… (-)", "Downloading… (-)", "Installer progress: 5% (5)"};
    QTest::newRow("runaway line") << QByteArray(100000, 'x') + " 42%\n" << QStringList{};
}

void TestPackages::progress_from_console() {
    QFETCH(QByteArray, console);
    QFETCH(QStringList, events);
    replay(console);
    QStringList seen;
    install_sdk_package(sdkmanager(), fleet().sdk().root(), "emulator", [&](const SetupProgress& event) {
        QCOMPARE(event.item, QString("Android Emulator"));
        seen << event.detail + " (" + (event.percent ? QString::number(*event.percent) : "-") + ")";
    });
    QCOMPARE(seen.takeFirst(), QString("Starting download and installation… (-)"));
    QCOMPARE(seen.takeLast(), QString("Installed (100)"));
    QCOMPARE(seen, events);
}

void TestPackages::failure_keeps_last_lines() {
    QByteArray console;
    for (int line = 1; line <= 50; ++line) console += "Line " + QByteArray::number(line) + " of the installer's output\n";
    console += "unfinished 99";
    replay(console, 1);
    QString detail;
    for (int line = 21; line <= 50; ++line) detail += QStringLiteral("Line %1 of the installer's output\n").arg(line);
    detail += "unfinished 99";
    QCOMPARE(error_of([&] { install_sdk_package(sdkmanager(), fleet().sdk().root(), "platforms;android-35", {}); }),
             "Could not install Android 15 platform. " + detail.right(1200));
    replay("", 3);
    QCOMPARE(error_of([&] { install_sdk_package(sdkmanager(), fleet().sdk().root(), "platforms;android-35", {}); }),
             QString("Could not install Android 15 platform. Please retry."));
}

void TestPackages::watchdog_wins_over_exit_code() {
    fleet().sdk().set_option("sdkmanager_hang", "true");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(error_of([&] { install_sdk_package(sdkmanager(), fleet().sdk().root(), "emulator", {}, std::chrono::seconds(1)); }),
             QString("Installing Android Emulator took too long. Check your connection and retry."));
    QVERIFY(clock.elapsed() < 10000);
}

void TestPackages::installs_with_simulated_sdkmanager() {
    const QString target = fleet().env().path("fresh-sdk");
    install_sdk_package(sdkmanager(), target, "system-images;android-35;google_apis_playstore;x86_64", {});
    QVERIFY(QFileInfo(target + "/system-images/android-35/google_apis_playstore/x86_64/system.img").isFile());
    const QString message = error_of([&] { install_sdk_package(fleet().env().path("no/sdkmanager"), target, "emulator", {}); });
    QVERIFY2(message.startsWith("Could not start the installer for Android Emulator: "), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestPackages)
#include "test_packages.moc"
