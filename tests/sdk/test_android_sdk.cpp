// The SDK handle, the search for an SDK folder and the tools' environment.
#include "android_sdk.h"
#include "find_sdk.h"
#include "test_support.h"
#include "veltrane_error.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

using namespace veltrane;
using test_support::error_of;
using test_support::make_sdk_files;

namespace {

using test_support::kProgram;
using test_support::kScript;

// Paths the program shows use the host's separators.
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

// Qt Test calls init() and cleanup() around each test function and, where there is a table, around
// each of its rows. No row sees the SDK files of another.
class TestAndroidSdk : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void avdmanager_choice_data();
    void avdmanager_choice();
    void play_images_are_filtered_and_ordered();
    void check_names_missing_tools_data();
    void check_names_missing_tools();
    void missing_sdk_tool_is_reported();
    void find_sdk_order_data();
    void find_sdk_order();
    void command_env_android_homes();
    void command_env_private_java();
    void command_env_adb_scan_ceiling_data();
    void command_env_adb_scan_ceiling();

private:
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    // Only names the folder: a test has to put files there before it builds an AndroidSdk on it.
    QString root() const { return env_->path("sdk"); }
};

void TestAndroidSdk::init() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }
// Without this, the assignment in init() would build the next environment while the last one still
// existed, and destroy the old one only afterwards.
void TestAndroidSdk::cleanup() { env_.reset(); }

// with_tool lists the version folders that get the avdmanager script, without_tool those with an
// empty bin folder. An empty chosen means that no tool may be found.
void TestAndroidSdk::avdmanager_choice_data() {
    QTest::addColumn<QStringList>("with_tool");
    QTest::addColumn<QStringList>("without_tool");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("latest wins") << QStringList{"latest", "12.0", "9.0"} << QStringList{} << "latest";
    // The versions are ranked as text, where "9.0" comes after "12.0" because '9' is greater than
    // '1', and the greatest wins. Ranking them as numbers would choose 12.0 and break this row.
    QTest::newRow("9.0 before 12.0") << QStringList{"12.0", "9.0"} << QStringList{} << "9.0";
    // A preferred folder without the script is passed over and does not end the search.
    QTest::newRow("latest without the tool") << QStringList{"9.0"} << QStringList{"latest"} << "9.0";
    QTest::newRow("no tool anywhere") << QStringList{} << QStringList{"latest"} << "";
    QTest::newRow("no command-line tools") << QStringList{} << QStringList{} << "";
}

void TestAndroidSdk::avdmanager_choice() {
    QFETCH(QStringList, with_tool);
    QFETCH(QStringList, without_tool);
    QFETCH(QString, chosen);
    for (const QString& version : with_tool) make_sdk_files(root(), {"cmdline-tools/" + version + "/bin/avdmanager" + kScript});
    for (const QString& version : without_tool) QDir().mkpath(root() + "/cmdline-tools/" + version + "/bin");
    // avdmanager is a member that is read without a further search, so the files above must be in
    // place before the handle is built.
    const AndroidSdk sdk(root());
    if (chosen.isEmpty()) QVERIFY(!sdk.avdmanager);
    else QCOMPARE(sdk.avdmanager.value_or(""), shown(root() + "/cmdline-tools/" + chosen + "/bin/avdmanager" + kScript));
}

void TestAndroidSdk::play_images_are_filtered_and_ordered() {
    // Two of the five qualify. The arm64-v8a folder has no system.img, android-33 is not a Play
    // Store image, and notes.txt is a plain file where a folder for a processor type belongs.
    make_sdk_files(root(), {
                               "system-images/android-34/google_apis_playstore/x86_64/system.img",
                               "system-images/android-35/google_apis_playstore/x86_64/system.img",
                               "system-images/android-35/google_apis_playstore/arm64-v8a/build.prop",
                               "system-images/android-33/google_apis/x86_64/system.img",
                               "system-images/android-35/google_apis_playstore/notes.txt",
                           });
    // The package name is the path below the root, without the file, joined by ";". Newer Android
    // versions come first, whatever order the files were made in.
    QCOMPARE(AndroidSdk(root()).play_images(), QStringList({"system-images;android-35;google_apis_playstore;x86_64",
                                                            "system-images;android-34;google_apis_playstore;x86_64"}));
    // A root that does not exist gives an empty list, not an error.
    QVERIFY(AndroidSdk(env_->path("nothing-here")).play_images().isEmpty());
}

void TestAndroidSdk::check_names_missing_tools_data() {
    // ROOT in a message stands for the SDK folder. The tools are written without the host's
    // program ending, which the test adds to both the files and the message.
    QTest::addColumn<QString>("relative_root");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("message");
    QTest::newRow("both missing") << "sdk" << QStringList{}
                                  << "Missing Android SDK tools: ROOT/emulator/emulator, ROOT/platform-tools/adb";
    QTest::newRow("adb missing") << "sdk" << QStringList{"emulator/emulator"}
                                 << "Missing Android SDK tools: ROOT/platform-tools/adb";
    // An empty message means that check() must pass. The command-line tools are not among those it
    // asks for.
    QTest::newRow("both present, no command-line tools") << "sdk" << QStringList{"emulator/emulator", "platform-tools/adb"} << "";
    // With no folder given, the tools are named by their relative paths, without a leading
    // separator.
    QTest::newRow("empty field") << "" << QStringList{} << "Missing Android SDK tools: emulator/emulator, platform-tools/adb";
}

void TestAndroidSdk::check_names_missing_tools() {
    QFETCH(QString, relative_root);
    QFETCH(QStringList, present);
    QFETCH(QString, message);
    // An empty root has to stay empty: env_->path("") would turn it into a real folder, and the
    // row would no longer test an empty field.
    const QString folder = relative_root.isEmpty() ? QString() : env_->path(relative_root);
    QStringList files;
    for (const QString& file : present) files << file + kProgram;
    make_sdk_files(folder.isEmpty() ? QDir::currentPath() : folder, files);
    try {
        AndroidSdk(folder).check();
        // Reached only when check() did not throw, which is right just for rows without a message.
        // QVERIFY2 reports by returning, so the catch below does not swallow its failure.
        QVERIFY2(message.isEmpty(), "check() passed");
    } catch (const VeltraneError& error) {
        // replace changes the string it is called on, so the work is done on a copy of message.
        const QString expected = QString(message)
                                     .replace("ROOT", folder)
                                     .replace("emulator/emulator", "emulator/emulator" + kProgram)
                                     .replace("platform-tools/adb", "platform-tools/adb" + kProgram);
        QCOMPARE(error.message(), shown(expected));
    }
}

void TestAndroidSdk::missing_sdk_tool_is_reported() {
    const AndroidSdk sdk(env_->path("empty-sdk"));
    // A missing avdmanager or sdkmanager is reported by the name of the package to install, not by
    // a path.
    QCOMPARE(error_of([&] { sdk.run(tool_calls::list_device_profiles()); }),
             QString("Android SDK Command-line Tools (avdmanager) are missing."));
    QCOMPARE(error_of([&] { sdk.run(tool_calls::accept_licenses(sdk.root)); }),
             QString("Android SDK Command-line Tools (sdkmanager) are missing."));
    // adb has no such message of its own: the error for a program that cannot be started is used,
    // and it must name the full path tried.
    QVERIFY(error_of([&] { sdk.run(tool_calls::package_path("emulator-5554", "com.android.vending")); }).contains(sdk.adb));
}

void TestAndroidSdk::find_sdk_order_data() {
    QTest::addColumn<QStringList>("with_emulator");
    QTest::addColumn<QString>("found");
    // The program's own SDK folder lies under localappdata on every system; only the usual folder
    // below differs.
    const QString managed = "localappdata/Veltrane/AndroidSdk";
#ifdef Q_OS_WIN
    const QString usual = "localappdata/Android/Sdk";
#else
    const QString usual = "home/Android/Sdk";
#endif
    // Each row leaves out the winner of the row before, so the four places are tested one by one
    // in their order of preference.
    QTest::newRow("managed first") << QStringList{managed, "sdk-root", "home-var", usual} << managed;
    QTest::newRow("ANDROID_SDK_ROOT next") << QStringList{"sdk-root", "home-var", usual} << "sdk-root";
    QTest::newRow("ANDROID_HOME next") << QStringList{"home-var", usual} << "home-var";
    QTest::newRow("usual per-user folder last") << QStringList{usual} << usual;
    QTest::newRow("none") << QStringList{} << "";
}

void TestAndroidSdk::find_sdk_order() {
    QFETCH(QStringList, with_emulator);
    QFETCH(QString, found);
    // Both variables are set for every row, even when their folders hold no emulator. A variable
    // that leads nowhere must not stop the search from going on to the next place.
    qputenv("ANDROID_SDK_ROOT", env_->path("sdk-root").toUtf8());
    qputenv("ANDROID_HOME", env_->path("home-var").toUtf8());
    for (const QString& folder : with_emulator) make_sdk_files(env_->path(folder), {"emulator/emulator" + kProgram});
    // A folder without the emulator file does not count.
    QDir().mkpath(env_->path("sdk-root/emulator"));
    // value_or turns a missing result into an empty path, so the comparison fails with both values
    // shown instead of reading an empty optional.
    if (found.isEmpty()) QVERIFY(!find_sdk());
    else QCOMPARE(shown(find_sdk().value_or("")), shown(env_->path(found)));
}

void TestAndroidSdk::command_env_android_homes() {
    // command_env() reads the variables anew on each call, so each change below needs a new call
    // to be seen.
    QProcessEnvironment environment = command_env();
    QCOMPARE(environment.value("ANDROID_USER_HOME"), env_->path("home/.android"));
    QCOMPARE(environment.value("ANDROID_AVD_HOME"), shown(env_->path("home/.android/avd")));

    qputenv("ANDROID_USER_HOME", "/x");
    // The folder for virtual devices follows ANDROID_USER_HOME: "/x" gives "/x/avd".
    QCOMPARE(command_env().value("ANDROID_AVD_HOME"), shown("/x/avd"));
    qputenv("ANDROID_AVD_HOME", "/elsewhere/avds");
    // ANDROID_AVD_HOME, once set, wins over the path derived from ANDROID_USER_HOME, which is
    // still "/x" here, and it is passed on as given.
    QCOMPARE(command_env().value("ANDROID_AVD_HOME"), QString("/elsewhere/avds"));
}

void TestAndroidSdk::command_env_private_java() {
    // A failing QCOMPARE returns from the function early, so PATH is put back by a guard and not
    // by a last line. The old value is captured before the first change.
    auto restore_path = qScopeGuard([path = qgetenv("PATH")] { qputenv("PATH", path); });
    qputenv("JAVA_HOME", "/usr/lib/jvm/other");
    qputenv("PATH", "/usr/bin:/bin");
    // Without a private JDK the user's JAVA_HOME is left alone.
    QCOMPARE(command_env().value("JAVA_HOME"), QString("/usr/lib/jvm/other"));

    const QString jdk = env_->path("localappdata/Veltrane/Jdk21");
    // From here on the private JDK has a java program, so it must replace JAVA_HOME and have its
    // bin folder put in front of PATH, ahead of any other java.
    make_sdk_files(jdk, {"bin/java" + kProgram});
    const QProcessEnvironment environment = command_env();
    QCOMPARE(environment.value("JAVA_HOME"), shown(jdk));
    // ":" between entries, ";" on Windows.
    QCOMPARE(environment.value("PATH"), shown(jdk + "/bin") + QDir::listSeparator() + "/usr/bin:/bin");

    qunsetenv("PATH");
    QCOMPARE(command_env().value("PATH"), shown(jdk + "/bin") + QDir::listSeparator());
}

// A given value is passed on only if it is a plain number above 5683 and no more than 65535;
// everything else becomes 5683. So 6001 stays, while 5682, 70000 and " 6001" with its leading
// blank do not.
void TestAndroidSdk::command_env_adb_scan_ceiling_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QString>("passed");
    // A default QByteArray is null, while QByteArray("") in the next row is empty but not null.
    // The test relies on this to tell an unset variable from an empty one.
    QTest::newRow("unset") << QByteArray() << "5683";
    QTest::newRow("empty") << QByteArray("") << "5683";
    QTest::newRow("adb's default") << QByteArray("5585") << "5683";
    QTest::newRow("just below ours") << QByteArray("5682") << "5683";
    QTest::newRow("ours") << QByteArray("5683") << "5683";
    QTest::newRow("larger") << QByteArray("6001") << "6001";
    QTest::newRow("largest port") << QByteArray("65535") << "65535";
    QTest::newRow("beyond ports, which adb ignores") << QByteArray("70000") << "5683";
    QTest::newRow("not a number") << QByteArray("lots") << "5683";
    QTest::newRow("negative") << QByteArray("-6001") << "5683";
    QTest::newRow("with blanks") << QByteArray(" 6001") << "5683";
}

void TestAndroidSdk::command_env_adb_scan_ceiling() {
    QFETCH(QByteArray, given);
    QFETCH(QString, passed);
    if (given.isNull()) qunsetenv("ADB_LOCAL_TRANSPORT_MAX_PORT");
    else qputenv("ADB_LOCAL_TRANSPORT_MAX_PORT", given);
    QCOMPARE(command_env().value("ADB_LOCAL_TRANSPORT_MAX_PORT"), passed);
    // The handle's own environment must carry the same value, since adb can be run through it as
    // well.
    QCOMPARE(AndroidSdk(env_->path("sdk")).env().value("ADB_LOCAL_TRANSPORT_MAX_PORT"), passed);
    qunsetenv("ADB_LOCAL_TRANSPORT_MAX_PORT");
}

QTEST_GUILESS_MAIN(TestAndroidSdk)
#include "test_android_sdk.moc"
