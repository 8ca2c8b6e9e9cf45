// Download throughput: download() (SHA-256 included) against curl, on the
// same file from the same local HTTPS server, in one run.
//   download_bench [MiB]          prints one line per client
//   download_bench serve FOLDER MiB   (internal) the server process
#include "bench_clock.h"
#include "download.h"
#include "https_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace veltrane;

namespace {

constexpr qint64 MiB = 1048576;

int serve(qint64 size) {
    test_support::HttpsServer server;
    QByteArray body(size, '\0');
    for (qint64 i = 0; i < size; i += 4096) body[i] = char(i / 4096);
    server.route("/big.bin", test_support::Route{body});
    std::printf("%s %s %s\n", qPrintable(server.url("/big.bin")),
                qPrintable(QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())),
                qPrintable(server.certificate_path()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == "serve") return serve(arguments.value(2).toLongLong() * MiB);

    const qint64 size_mib = arguments.size() > 1 ? arguments[1].toLongLong() : 1024;
    QTemporaryDir folder;
    QProcess server;
    server.start(arguments[0], {"serve", QString::number(size_mib)});
    if (!server.waitForReadyRead(120000)) return 1;
    const QStringList served = QString::fromLatin1(server.readLine()).trimmed().split(' ');
    const QString url = served.value(0), digest = served.value(1), certificate = served.value(2);
    qputenv("SSL_CERT_FILE", certificate.toUtf8());

    const double ours = seconds_for([&] { download(url, folder.filePath("ours.bin"), "Bench", {}, digest); });
    QFile::remove(folder.filePath("ours.bin"));
    const double curl = seconds_for([&] {
        QProcess::execute("curl", {"-sS", "--cacert", certificate, "-o", folder.filePath("curl.bin"), url});
    });
    const bool curl_complete = QFile(folder.filePath("curl.bin")).size() == size_mib * MiB;
    server.kill();
    server.waitForFinished();
    std::printf("download %lld MiB  download+SHA-256   %.0f MiB/s (%.2f s)\n", size_mib, double(size_mib) / ours, ours);
    std::printf("download %lld MiB  curl               %.0f MiB/s (%.2f s)%s\n", size_mib, double(size_mib) / curl, curl,
                curl_complete ? "" : "  [incomplete]");
    std::printf("download ratio     %.0f %% of curl\n", 100.0 * curl / ours);
    return 0;
}
