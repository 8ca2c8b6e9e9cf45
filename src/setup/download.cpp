#include "download.h"

#include "folders.h"
#include "sha256.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <cmath>
#include <filesystem>

namespace veltrane {

namespace {

constexpr qint64 kChunk = 1048576;
// A download that brings less than this in a whole stall period has stalled.
constexpr qint64 kLeastPerPeriod = 64 * 1024;
constexpr qint64 kReportEvery = 5 * kChunk;

qint64 content_length(const QNetworkReply& reply) {
    bool number = false;
    const qint64 length = reply.rawHeader("Content-Length").trimmed().toLongLong(&number);
    return number && length > 0 ? length : 0;
}

// What the server said the body holds: Content-Range "bytes 0-99/1000"
// announces 100 bytes, Content-Length the rest; 0 when it said nothing.
qint64 announced_bytes(const QNetworkReply& reply) {
    static const QRegularExpression range(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/"));
    const auto match = range.match(QString::fromLatin1(reply.rawHeader("Content-Range").trimmed()));
    if (match.hasMatch()) return match.captured(2).toLongLong() - match.captured(1).toLongLong() + 1;
    return content_length(reply);
}

bool is_https(const QUrl& address) { return address.scheme() == QLatin1String("https"); }

VeltraneError not_https(const QString& item, const QUrl& address) {
    return VeltraneError(
        QCoreApplication::translate("Download", "%1 is downloaded only over HTTPS, and %2 is not an https:// address.")
            .arg(item, address.toString()));
}

// The stream from the reply into the partial file, hashed as it goes.
// Whole 1 MiB chunks are taken from the reply's own buffer as they fill.
class Transfer {
    Q_DECLARE_TR_FUNCTIONS(Transfer)

public:
    Transfer(const QString& part, const QString& item, const SetupCallback& progress)
        : file_(part), item_(item), progress_(progress) {}

    void receive(QNetworkReply& reply) {
        total_ = content_length(reply);
        open();
        while (reply.bytesAvailable() >= kChunk) write(reply.read(kChunk));
    }

    void finish(QNetworkReply& reply) {
        total_ = content_length(reply);
        open();
        while (reply.bytesAvailable() > 0) write(reply.read(kChunk));
        report(tr("Downloaded %1 MB").arg(megabytes(received_)));
        file_.close();
    }

    QString digest() { return hash_.hex(); }
    qint64 received() const { return received_; }

private:
    void open() {
        if (file_.isOpen()) return;
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error(file_.errorString().toStdString());
    }

    void write(const QByteArray& chunk) {
        if (file_.write(chunk) != chunk.size()) throw std::runtime_error(file_.errorString().toStdString());
        hash_.add(chunk);
        received_ += chunk.size();
        if (received_ < next_report_) return;
        const QString received = QString::number(megabytes(received_));
        report(total_ > 0 ? tr("Downloading %1 MB / %2 MB").arg(received, QString::number(megabytes(total_)))
                          : tr("Downloading %1 MB").arg(received));
        next_report_ = received_ + kReportEvery;
    }

    void report(const QString& detail) {
        if (progress_) progress_(SetupProgress{item_, detail, received_, total_, std::nullopt});
    }

    QFile file_;
    QString item_;
    SetupCallback progress_;
    Sha256 hash_;
    qint64 received_ = 0, total_ = 0, next_report_ = 0;
};

// Runs the request in this thread's own event loop and streams the body.
void fetch(const QString& url, const QString& item, Transfer& transfer, std::chrono::milliseconds stall_limit) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("User-Agent", "Veltrane/1.0");
    // Each redirect is checked: none may leave HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Certificates in SSL_CERT_FILE are trusted too, as OpenSSL's own tools
    // do, for networks whose proxies present a company certificate.
    const QString extra_certificates = qEnvironmentVariable("SSL_CERT_FILE");
    if (!extra_certificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extra_certificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr error) {
        if (!failure) failure = error;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        try {
            transfer.receive(*reply);
        } catch (...) {
            fail(std::current_exception());
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (is_https(target)) emit reply->redirectAllowed();
        else fail(std::make_exception_ptr(not_https(item, target)));
    });
    // Aborts when less than 64 KiB arrive in a whole stall period, while
    // connecting or reading: one byte now and then never ends.
    qint64 arrived = 0, arrived_before = 0;
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) { arrived = received; });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        const qint64 in_period = arrived - arrived_before;
        arrived_before = arrived;
        if (in_period >= kLeastPerPeriod) return;
        const QString seconds = QString::number(stall_limit.count() / 1000.0);
        fail(std::make_exception_ptr(std::runtime_error(
            (in_period == 0
                 ? QCoreApplication::translate("Download", "No data arrived for %1 seconds").arg(seconds)
                 : QCoreApplication::translate("Download", "Only %1 bytes arrived in %2 seconds").arg(in_period).arg(seconds))
                .toStdString())));
    });
    watch.start(stall_limit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (failure) std::rethrow_exception(failure);
    if (reply->error() != QNetworkReply::NoError) {
        // Without a TLS backend (Qt's tls plugins missing beside the program)
        // no HTTPS request can succeed, whatever the network does.
        if (!QSslSocket::supportsSsl())
            throw VeltraneError(QCoreApplication::translate("Download",
                                                            "Could not download %1: Veltrane's support for secure "
                                                            "connections is missing from its folder. Reinstall Veltrane.")
                                    .arg(item));
        throw std::runtime_error(reply->errorString().toStdString());
    }
    transfer.finish(*reply);
    const qint64 announced = announced_bytes(*reply);
    if (announced > 0 && transfer.received() < announced)
        throw std::runtime_error(QCoreApplication::translate("Download", "The download ended after %1 of %2 bytes")
                                     .arg(transfer.received())
                                     .arg(announced)
                                     .toStdString());
}

}  // namespace

void report_progress(const SetupCallback& progress, const QString& item, const QString& detail, std::optional<int> percent) {
    if (progress) progress(SetupProgress{item, detail, 0, 0, percent});
}

qint64 megabytes(qint64 bytes) { return std::llrint(double(bytes) / double(kChunk)); }

void download(const QString& url, const QString& target, const QString& item, const SetupCallback& progress,
              const std::optional<QString>& sha256, std::chrono::milliseconds stall_limit) {
    if (!is_https(QUrl(url))) throw not_https(item, QUrl(url));
    make_folder(QFileInfo(target).absolutePath());
    const QString part = target + QStringLiteral(".part");
    try {
        Transfer transfer(part, item, progress);
        fetch(url, item, transfer, stall_limit);
        if (sha256 && transfer.digest() != sha256->toLower())
            throw VeltraneError(
                QCoreApplication::translate("Download", "%1 failed its official SHA-256 integrity check. Please retry.")
                    .arg(item));
        std::filesystem::rename(filesystem_path(part), filesystem_path(target));
    } catch (const VeltraneError&) {
        QFile::remove(part);
        throw;
    } catch (const std::exception& error) {
        QFile::remove(part);
        throw VeltraneError(
            QCoreApplication::translate("Download", "Could not download %1. Check your internet connection and retry. (%2)")
                .arg(item, QString::fromUtf8(error.what())));
    }
}

}  // namespace veltrane
