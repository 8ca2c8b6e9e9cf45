// A download in a program that finds no TLS backend, as an installation
// whose Qt tls plugins are missing: Qt looks for plugins only in a folder
// that has none. A suite of its own, since a process that has loaded a
// backend keeps it.
#include "download.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslSocket>
#include <QTest>

using namespace veltrane;
using test_support::error_of;

class TestDownloadWithoutTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void missing_tls_asks_for_a_reinstall();

private:
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

void TestDownloadWithoutTls::initTestCase() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    QCoreApplication::setLibraryPaths({env_->path()});
    QVERIFY(QSslSocket::availableBackends().isEmpty());
    QVERIFY(!QSslSocket::supportsSsl());
}

void TestDownloadWithoutTls::missing_tls_asks_for_a_reinstall() {
    // No one listens there: with TLS the download would fail to connect,
    // which the user is told as a network fault.
    const QString url = QString("https://127.0.0.1:%1/jdk.zip").arg(test_support::free_tcp_port());
    const QString target = env_->path("downloads/jdk.zip");
    QCOMPARE(error_of([&] { download(url, target, "Java runtime", {}); }),
             QString("Could not download Java runtime: Veltrane's support for secure connections is missing from its "
                     "folder. Reinstall Veltrane."));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + ".part"));
}

QTEST_GUILESS_MAIN(TestDownloadWithoutTls)
#include "test_download_without_tls.moc"
