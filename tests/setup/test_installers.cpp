// The Java runtime and the command-line tools, from a local HTTPS server.
#include "installers.h"
#include "setup_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTest>

using namespace veltrane;
using test_support::error_of;
using test_support::SetupFixture;

namespace {

QStringList details(const QList<SetupProgress>& events) {
    QStringList texts;
    for (const auto& event : events) texts << event.item + ": " + event.detail;
    return texts;
}

// No "java-…" or "android-tools-…" work folder is left in root.
bool no_work_folders(const QString& root) {
    return QDir(root).entryList({"java-*", "android-tools-*"}, QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

}  // namespace

class TestInstallers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void installs_then_finds_installed();
    void connecting_names_the_host_data();
    void connecting_names_the_host();
    void java_outside_bin_is_refused();
    void tools_without_sdkmanager_at_top_are_refused();
    void tools_folder_that_cannot_be_made();

private:
    QString root() const { return env_->path("localappdata/Veltrane"); }
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    std::unique_ptr<SetupFixture> fixture_;
};

void TestInstallers::init() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    fixture_ = std::make_unique<SetupFixture>(*env_);
    QDir().mkpath(root());
}

void TestInstallers::cleanup() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    fixture_.reset();
    env_.reset();
}

void TestInstallers::installs_then_finds_installed() {
    QList<SetupProgress> events;
    const auto record = [&](const SetupProgress& event) { events << event; };
    const QString sdk = root() + "/AndroidSdk";
    install_java(record, root(), fixture_->sources());
    QCOMPARE(install_tools(record, root(), sdk, fixture_->sources()), sdk + "/cmdline-tools/latest/bin/sdkmanager");
    // The runtime's home sits two levels above bin/java, in a versioned folder.
    QVERIFY(QFileInfo(root() + "/Jdk21/bin/java").isExecutable());
    QVERIFY(QFileInfo(root() + "/Jdk21/release").isFile());
    QVERIFY(QFileInfo(sdk + "/cmdline-tools/latest/bin/avdmanager").isExecutable());
    QVERIFY(no_work_folders(root()));
    const QStringList first = details(events);
    QCOMPARE(first.first(), QString("Java runtime: Connecting to 127.0.0.1…"));
    QVERIFY(first.contains("Java runtime: Unpacking…"));
    QCOMPARE(first.last(), QString("Android command-line tools: Ready"));
    QCOMPARE(events.last().percent, std::optional<int>(100));

    events.clear();
    const int requests = fixture_->server().requests();
    install_java(record, root(), fixture_->sources());
    install_tools(record, root(), sdk, fixture_->sources());
    QCOMPARE(details(events), QStringList({"Java runtime: Already installed", "Android command-line tools: Already installed"}));
    QCOMPARE(fixture_->server().requests(), requests);
}

void TestInstallers::connecting_names_the_host_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("url");  // empty: the local server's
    QTest::addColumn<QString>("first");
    QTest::newRow("Java from Microsoft's host") << "java"
                                                << "https://aka.ms/download-jdk/microsoft-jdk-21.0.12.1-windows-x64.zip"
                                                << "Java runtime: Connecting to Microsoft…";
    QTest::newRow("Java from another host") << "java"
                                            << ""
                                            << "Java runtime: Connecting to 127.0.0.1…";
    QTest::newRow("tools from Google's host")
        << "tools"
        << "https://dl.google.com/android/repository/commandlinetools-linux-15859902_latest.zip"
        << "Android command-line tools: Connecting to Google…";
    QTest::newRow("tools from another host") << "tools"
                                             << ""
                                             << "Android command-line tools: Connecting to 127.0.0.1…";
}

void TestInstallers::connecting_names_the_host() {
    QFETCH(QString, archive);
    QFETCH(QString, url);
    QFETCH(QString, first);
    SetupSources sources = fixture_->sources();
    if (!url.isEmpty()) {
        (archive == "java" ? sources.java_url : sources.tools_url) = url;
        // The real host is never reached: requests go to a proxy that no one runs.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(test_support::free_tcp_port())));
    }
    QList<SetupProgress> events;
    const auto record = [&](const SetupProgress& event) { events << event; };
    const QString message = error_of([&] {
        if (archive == "java") install_java(record, root(), sources);
        else install_tools(record, root(), root() + "/AndroidSdk", sources);
    });
    QVERIFY(!events.isEmpty());
    QCOMPARE(details(events).first(), first);
    if (url.isEmpty()) QCOMPARE(message, QString("<no error>"));
    else QVERIFY2(message.startsWith("Could not download "), qPrintable(message));
}

void TestInstallers::java_outside_bin_is_refused() {
    fixture_->serve_java({{"jdk-21/java", "#!/bin/sh\n", 0100755}, {"jdk-21/lib/jvm.cfg", "-server KNOWN\n"}});
    QCOMPARE(error_of([&] { install_java({}, root(), fixture_->sources()); }),
             QString("The Java download did not contain a Windows Java runtime."));
    QVERIFY(!QFileInfo::exists(root() + "/Jdk21"));
    QVERIFY(no_work_folders(root()));
}

void TestInstallers::tools_without_sdkmanager_at_top_are_refused() {
    fixture_->serve_tools({{"tools/cmdline-tools/bin/sdkmanager", "#!/bin/sh\n", 0100755}});
    const QString sdk = root() + "/AndroidSdk";
    QCOMPARE(error_of([&] { install_tools({}, root(), sdk, fixture_->sources()); }),
             QString("The Android download did not contain sdkmanager."));
    QVERIFY(!QFileInfo::exists(sdk + "/cmdline-tools/latest"));
    QVERIFY(no_work_folders(root()));
}

void TestInstallers::tools_folder_that_cannot_be_made() {
    const QString sdk = root() + "/AndroidSdk";
    test_support::write_file(sdk + "/cmdline-tools");
    const QString message = error_of([&] { install_tools({}, root(), sdk, fixture_->sources()); });
    QVERIFY2(message.startsWith("Could not create the folder " + QDir::toNativeSeparators(sdk + "/cmdline-tools") + ": "),
             qPrintable(message));
    QVERIFY(no_work_folders(root()));
}

QTEST_GUILESS_MAIN(TestInstallers)
#include "test_installers.moc"
