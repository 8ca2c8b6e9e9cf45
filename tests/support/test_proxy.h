// An HTTP proxy on the loopback interface that answers CONNECT as told, for
// checks of the proxies that devices start with.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace test_support {

class TestProxy : public QTcpServer {
public:
    enum class Answer { Tunnel, Forbidden, Password, Silent };

    explicit TestProxy(Answer kind) : TestProxy(reply_of(kind)) {}
    // Answers each CONNECT with these bytes; none leaves it unanswered.
    explicit TestProxy(QByteArray reply) : reply_(std::move(reply)) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = nextPendingConnection()) {
                connect(client, &QTcpSocket::readyRead, client, [this, client] { answer(client); });
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    // The request lines of the CONNECTs received.
    const QStringList& requests() const { return requests_; }

private:
    static QByteArray reply_of(Answer kind) {
        switch (kind) {
            case Answer::Tunnel:
                return "HTTP/1.1 200 Connection established\r\n\r\n";
            case Answer::Forbidden:
                return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            case Answer::Password:
                return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"lab\"\r\n\r\n";
            case Answer::Silent:
                break;
        }
        return {};
    }

    void answer(QTcpSocket* client) {
        if (!client->canReadLine()) return;
        requests_ << QString::fromLatin1(client->readLine()).trimmed();
        client->write(reply_);
    }

    QByteArray reply_;
    QStringList requests_;
};

}  // namespace test_support
