// A real HTTPS server on 127.0.0.1 for download tests, with a certificate
// the build made. It lives in the calling thread and is served by
// whatever event loop runs there.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>

#include <memory>

namespace test_support {

struct Route {
    QByteArray body;
    bool content_length = true;
    int status = 200;
    qint64 stall_after = -1;       // stop sending after this many body bytes
    QByteArray location = {};      // a Location header, for redirects
    qint64 announced_length = -1;  // a Content-Length other than the body's
    int trickle_ms = 0;            // one byte of the body each this many milliseconds
};

class HttpsServer : public QObject {
    Q_OBJECT
public:
    // Serves with the build's key and certificate for 127.0.0.1 of that name.
    explicit HttpsServer(const QString& name = QStringLiteral("server"));
    bool listening() const { return server_.isListening(); }
    QString url(const QString& path) const;
    void route(const QString& path, const Route& route) { routes_[path] = route; }
    // Adds this server's certificate to the ones the process trusts.
    void trust() const;
    // The certificate as a PEM file, for programs that trust files.
    QString certificate_path() const { return certificate_path_; }
    int requests() const { return requests_; }
    QByteArray last_user_agent() const { return user_agent_; }

private:
    void serve(QSslSocket* socket);
    QSslServer server_;
    QSslCertificate certificate_;
    QString certificate_path_;
    QMap<QString, Route> routes_;
    int requests_ = 0;
    QByteArray user_agent_;
};

}  // namespace test_support
