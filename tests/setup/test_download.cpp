// Downloads from a real local HTTPS server: progress, digests, failures.
#include "download.h"
#include "https_server.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

using namespace veltrane;
using test_support::error_of;
using test_support::HttpsServer;
using test_support::Route;

namespace {

constexpr qint64 MiB = 1048576;

QByteArray body_of(qint64 size) {
    QByteArray body(size, '\0');
    for (qint64 i = 0; i < size; ++i) body[i] = char('a' + i % 23);
    return body;
}

QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class TestDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void megabytes_round_half_to_even_data();
    void megabytes_round_half_to_even();
    void streams_reports_and_moves_into_place_data();
    void streams_reports_and_moves_into_place();
    void digest_checks();
    void failures_leave_nothing_behind_data();
    void failures_leave_nothing_behind();

private:
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    std::unique_ptr<HttpsServer> server_;
    std::unique_ptr<HttpsServer> stranger_;  // a certificate nobody trusts
};

void TestDownload::initTestCase() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    server_ = std::make_unique<HttpsServer>("trusted");
    stranger_ = std::make_unique<HttpsServer>("stranger");
    QVERIFY(server_->listening() && stranger_->listening());
    server_->trust();
}

void TestDownload::megabytes_round_half_to_even_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("shown");
    QTest::newRow("3 bytes") << qint64(3) << qint64(0);
    QTest::newRow("half a MiB") << MiB / 2 << qint64(0);
    QTest::newRow("1.5 MiB") << MiB * 3 / 2 << qint64(2);
    QTest::newRow("2.5 MiB") << MiB * 5 / 2 << qint64(2);
    QTest::newRow("just over 2.5 MiB") << MiB * 5 / 2 + 1 << qint64(3);
    QTest::newRow("1.5 GiB") << MiB * 1536 << qint64(1536);
}

void TestDownload::megabytes_round_half_to_even() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, shown);
    QCOMPARE(megabytes(bytes), shown);
}

void TestDownload::streams_reports_and_moves_into_place_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("length");
    QTest::addColumn<QStringList>("reports");
    QTest::newRow("3 bytes") << qint64(3) << true << QStringList{"Downloading 0 MB / 0 MB", "Downloaded 0 MB"};
    QTest::newRow("no Content-Length") << 6 * MiB + 1 << false
                                       << QStringList{"Downloading 1 MB", "Downloading 6 MB", "Downloaded 6 MB"};
    QTest::newRow("6.5 MiB, ties to even") << 13 * MiB / 2 << true
                                           << QStringList{"Downloading 1 MB / 6 MB", "Downloading 6 MB / 6 MB",
                                                          "Downloaded 6 MB"};
    QTest::newRow("12 MiB") << 12 * MiB << true
                            << QStringList{"Downloading 1 MB / 12 MB", "Downloading 6 MB / 12 MB", "Downloading 11 MB / 12 MB",
                                           "Downloaded 12 MB"};
}

void TestDownload::streams_reports_and_moves_into_place() {
    QFETCH(qint64, size);
    QFETCH(bool, length);
    QFETCH(QStringList, reports);
    const QByteArray body = body_of(size);
    server_->route("/file.zip", Route{body, length, 200, -1});
    const QString target = env_->path("downloads/nested/file.zip");
    QList<SetupProgress> seen;
    download(server_->url("/file.zip"), target, "Thing", [&](const SetupProgress& progress) { seen << progress; });
    QStringList details;
    for (const SetupProgress& progress : seen) {
        details << progress.detail;
        QCOMPARE(progress.item, QString("Thing"));
        QCOMPARE(progress.total, length ? size : 0);
        QVERIFY(!progress.percent);
    }
    QCOMPARE(details, reports);
    QCOMPARE(seen.last().current, size);
    QCOMPARE(read(target), body);
    QVERIFY(!QFile::exists(target + ".part"));
    QCOMPARE(server_->last_user_agent(), QByteArray("Veltrane/1.0"));
}

void TestDownload::digest_checks() {
    const QByteArray body = body_of(2 * MiB + 7);
    server_->route("/tools.zip", Route{body, true, 200, -1});
    const QString target = env_->path("tools.zip");
    download(server_->url("/tools.zip"), target, "Tools", {}, sha256(body).toUpper());
    QCOMPARE(read(target), body);

    // A mismatch keeps the earlier file as it was.
    test_support::write_file(target, "earlier good file");
    QCOMPARE(error_of([&] { download(server_->url("/tools.zip"), target, "Android command-line tools", {}, QString(64, 'a')); }),
             QString("Android command-line tools failed its official SHA-256 integrity check. Please retry."));
    QCOMPARE(read(target), QByteArray("earlier good file"));
    QVERIFY(!QFile::exists(target + ".part"));
}

void TestDownload::failures_leave_nothing_behind_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("stall") << "trusted"
                           << "/stall"
                           << "No data arrived for 1 seconds";
    QTest::newRow("not found") << "trusted"
                               << "/missing"
                               << "Not Found";
    QTest::newRow("untrusted certificate") << "stranger"
                                           << "/file"
                                           << "";
    QTest::newRow("a trickle") << "trusted"
                               << "/trickle"
                               << "bytes arrived in 1 seconds";
    QTest::newRow("cut short") << "trusted"
                               << "/short"
                               << "";
    QTest::newRow("plain http") << "trusted"
                                << "http"
                                << "Java runtime is downloaded only over HTTPS, and http://";
    QTest::newRow("redirected to plain http") << "trusted"
                                              << "/to-http"
                                              << "Java runtime is downloaded only over HTTPS, and http://127.0.0.1:9/file";
}

void TestDownload::failures_leave_nothing_behind() {
    QFETCH(QString, server);
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    server_->route("/stall", Route{body_of(3 * MiB), true, 200, MiB + 10});
    server_->route("/trickle", Route{body_of(40), true, 200, -1, {}, -1, 200});
    server_->route("/short", Route{body_of(1000), true, 200, -1, {}, 5000});
    server_->route("/to-http", Route{"", true, 302, -1, "http://127.0.0.1:9/file"});
    stranger_->route("/file", Route{"data", true, 200, -1});
    HttpsServer& host = server == "trusted" ? *server_ : *stranger_;
    const QString url = path == "http" ? host.url("/file").replace("https://", "http://") : host.url(path);
    const QString target = env_->path("failed/file.zip");
    const QString message = error_of([&] { download(url, target, "Java runtime", {}, std::nullopt, std::chrono::seconds(1)); });
    if (quoted.startsWith("Java runtime is downloaded only over HTTPS"))
        QVERIFY2(message.startsWith(quoted), qPrintable(message));
    else
        QVERIFY2(message.startsWith("Could not download Java runtime. Check your internet connection and retry. ("),
                 qPrintable(message));
    QVERIFY2(message.contains(quoted), qPrintable(message));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + ".part"));
}

QTEST_GUILESS_MAIN(TestDownload)
#include "test_download.moc"
