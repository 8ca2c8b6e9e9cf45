// The whole first-run installation against a local HTTPS server and the
// simulated sdkmanager.
#include "install_android.h"
#include "setup_fixture.h"
#include "sim_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace veltrane;
using test_support::error_of;
using test_support::SetupFixture;

namespace {

constexpr quint64 GiB = 1073741824;

MachineFacts machine(const QString& architecture, quint64 free) {
    return {[architecture] { return architecture; }, [free](const QString&) { return std::optional<quint64>(free); }};
}

}  // namespace

class TestInstallAndroid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void machine_checks_data();
    void machine_checks();
    void data_folder_that_cannot_be_made();
    void full_run_end_to_end();
    void acceleration_note_data();
    void acceleration_note();
    void image_that_never_lands();

private:
    QString root() const { return env_->path("localappdata/Veltrane"); }
    QString state() const { return env_->path("sim-state"); }
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    std::unique_ptr<SetupFixture> fixture_;
};

void TestInstallAndroid::init() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    fixture_ = std::make_unique<SetupFixture>(*env_);
}

void TestInstallAndroid::cleanup() {
    fixture_.reset();
    env_.reset();
}

void TestInstallAndroid::machine_checks_data() {
    QTest::addColumn<QString>("architecture");
    QTest::addColumn<quint64>("free");
    QTest::addColumn<bool>("java_source");
    QTest::addColumn<QString>("message");
    QTest::newRow("ARM64") << "ARM64" << 100 * GiB << true
                           << "This installer currently supports 64-bit Intel and AMD Windows PCs.";
    QTest::newRow("no runtime for this host") << "x86_64" << 100 * GiB << false << "Automatic setup has no Java runtime download";
    QTest::newRow("a runtime without a digest") << "x86_64" << 100 * GiB << true << "NO_DIGEST";
    QTest::newRow("7.99 GiB free") << "AMD64" << quint64(7.99 * GiB) << true
                                   << "At least 8 GB of free disk space is needed for Android setup.";
}

void TestInstallAndroid::machine_checks() {
    QFETCH(QString, architecture);
    QFETCH(quint64, free);
    QFETCH(bool, java_source);
    QFETCH(QString, message);
    SetupSources sources = fixture_->sources();
    if (!java_source) sources.java_url.clear();
    if (message == "NO_DIGEST") {
        sources.java_sha256.clear();
        message = QStringLiteral(
                      "The Java runtime at %1 has no SHA-256 digest to check it against, so it is not downloaded. Set "
                      "VELTRANE_JAVA_SHA256 beside VELTRANE_JAVA_URL.")
                      .arg(sources.java_url);
    }
    const QString said = error_of([&] { install_android({}, sources, machine(architecture, free)); });
    QVERIFY2(said.startsWith(message), qPrintable(said));
    QCOMPARE(fixture_->server().requests(), 0);
    if (free >= 8 * GiB) QVERIFY(!QFileInfo::exists(root()));
}

// The system's reason, not a complaint about disk space.
void TestInstallAndroid::data_folder_that_cannot_be_made() {
    test_support::write_file(root());
    const QString message = error_of([&] { install_android({}, fixture_->sources(), machine("AMD64", 100 * GiB)); });
    QVERIFY2(message.startsWith("Could not create the folder " + QDir::toNativeSeparators(root()) + ": "), qPrintable(message));
    QCOMPARE(fixture_->server().requests(), 0);
}

void TestInstallAndroid::full_run_end_to_end() {
    QStringList items;
    const InstalledSdk installed = install_android(
        [&](const SetupProgress& event) {
            if (items.isEmpty() || items.last() != event.item) items << event.item;
        },
        fixture_->sources(), machine("AMD64", 8 * GiB));
    QCOMPARE(installed.sdk, root() + "/AndroidSdk");
    QCOMPARE(installed.note, QString());
    QCOMPARE(items,
             QStringList({"Java runtime", "Android command-line tools", "Android licenses", "Android device tools",
                          "Android Emulator", "Android 15 platform", "Google Play Android image", "Windows virtualization"}));
    const AndroidSdk sdk(installed.sdk);
    sdk.check();
    QCOMPARE(sdk.play_images(), QStringList{sim::PLAY_IMAGE});
    QVERIFY(sdk.avdmanager);
    QVERIFY(QFileInfo(installed.sdk + "/licenses/android-sdk-license").isFile());

    // A second run resumes: nothing is downloaded again.
    const int requests = fixture_->server().requests();
    install_android({}, fixture_->sources(), machine("x86_64", 9 * GiB));
    QCOMPARE(fixture_->server().requests(), requests);
}

void TestInstallAndroid::acceleration_note_data() {
    QTest::addColumn<QString>("accel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("noted");
    QTest::newRow("usable") << "ok"
                            << "WHPX (10.0.19041) is installed and usable." << false;
    QTest::newRow("usable, in capitals") << "ok"
                                         << "KVM (VERSION 12) IS INSTALLED AND USABLE." << false;
    QTest::newRow("other text") << "ok"
                                << "HAXM is not installed, but Windows Hypervisor Platform is available." << true;
    QTest::newRow("failing check") << "fail"
                                   << "" << true;
}

void TestInstallAndroid::acceleration_note() {
    QFETCH(QString, accel);
    QFETCH(QString, text);
    QFETCH(bool, noted);
    QVERIFY(sim::lay_out_sdk(env_->path("sdk"), ANDROID_SIM));
    sim::set_option(state(), "accel", accel);
    sim::set_option(state(), "accel_text", text);
    QCOMPARE(veltrane::acceleration_note(AndroidSdk(env_->path("sdk"))).isEmpty(), !noted);
    if (noted)
        QCOMPARE(veltrane::acceleration_note(AndroidSdk(env_->path("sdk"))),
                 QString("Windows virtualization may need attention. Open Windows Features, enable Windows Hypervisor "
                         "Platform, then restart your computer."));
}

void TestInstallAndroid::image_that_never_lands() {
    sim::set_option(state(), "sdkmanager_skip_image", "true");
    QCOMPARE(error_of([&] { install_android({}, fixture_->sources(), machine("AMD64", 50 * GiB)); }),
             QString("The Google Play image did not finish installing. Please retry setup."));
}

QTEST_GUILESS_MAIN(TestInstallAndroid)
#include "test_install_android.moc"
