#include "https_server.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace test_support {

HttpsServer::HttpsServer(const QString& name) : certificate_path_(TEST_CERTIFICATES "/" + name + "-cert.pem") {
    QFile key_file(TEST_CERTIFICATES "/" + name + "-key.pem"), certificate_file(certificate_path_);
    if (!key_file.open(QIODevice::ReadOnly) || !certificate_file.open(QIODevice::ReadOnly))
        qFatal("No test certificate named %s: the build makes them (tests/CMakeLists.txt).", qPrintable(name));
    certificate_ = QSslCertificate(certificate_file.readAll());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate_);
    configuration.setPrivateKey(QSslKey(key_file.readAll(), QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) serve(socket);
    });
    server_.listen(QHostAddress::LocalHost, 0);
}

QString HttpsServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void HttpsServer::trust() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate_);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void HttpsServer::serve(QSslSocket* socket) {
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
        request->append(socket->readAll());
        if (!request->contains("\r\n\r\n")) return;
        ++requests_;
        const QList<QByteArray> lines = request->split('\n');
        const QString path = QString::fromLatin1(lines.value(0).split(' ').value(1));
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:")) user_agent_ = line.mid(11).trimmed();
        const auto found = routes_.constFind(path);
        const Route route = found == routes_.constEnd() ? Route{"not found", true, 404, -1} : *found;
        const QByteArray reason = route.status == 200 ? " OK" : route.status == 302 ? " Found" : " Not Found";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + reason + "\r\n";
        if (!route.location.isEmpty()) head += "Location: " + route.location + "\r\n";
        const qint64 length = route.announced_length >= 0 ? route.announced_length : route.body.size();
        if (route.content_length) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (route.stall_after >= 0) {
            socket->write(route.body.left(route.stall_after));
            return;  // and then nothing more
        }
        if (route.trickle_ms > 0) {
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket, timer, body = route.body, sent = qsizetype(0)]() mutable {
                if (sent < body.size()) socket->write(body.mid(sent++, 1));
                else timer->stop(), socket->disconnectFromHost();
            });
            timer->start(route.trickle_ms);
            return;
        }
        socket->write(route.body);
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0) socket->disconnectFromHost();
        });
    });
}

}  // namespace test_support
