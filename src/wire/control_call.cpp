/*
 * Builds the HTTP/2 request for one gRPC call and judges the finished reply. request() only
 * prepares headers and settings; the caller posts it and waits, then passes the reply to
 * check_finished(). That looks in order at gRPC's own status, Qt's network error and the HTTP
 * status, from the most telling to the least, and returns normally when none of them speaks of a
 * failure. No state is kept between calls.
 */
#include "control_call.h"

#include "veltrane_error.h"

#include <QCoreApplication>
#include <QHttp2Configuration>
#include <QUrl>

namespace veltrane::control_call {

namespace {

// The texts of this file, for Qt's translation tools.
struct ControlCall {
    Q_DECLARE_TR_FUNCTIONS(ControlService)
};

// gRPC's status codes that the driver tells apart.
constexpr int kUnimplemented = 12;
constexpr int kUnauthenticated = 16;

// Screenshots are megabytes: a window of 16 MiB lets one arrive without a
// stop for every 64 KiB that HTTP/2's default window allows.
constexpr unsigned kReceiveWindow = 16u << 20;

}  // namespace

QNetworkRequest request(int port, const QString& method, const std::optional<ControlToken>& token) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/android.emulation.control.EmulatorController/") + method);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2DirectAttribute, true);
    // A redirect is not followed, so the token goes to no other address; its 3xx status ends in
    // check_finished(), which accepts 200 alone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QHttp2Configuration http2;
    // The session's window is shared by the streams of a connection and the stream's bounds each
    // one; whichever fills first stops the sender, so both are raised.
    http2.setSessionReceiveWindowSize(kReceiveWindow);
    http2.setStreamReceiveWindowSize(kReceiveWindow);
    request.setHttp2Configuration(http2);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/grpc"));
    request.setRawHeader("te", "trailers");
    if (token) request.setRawHeader("authorization", token->authorization());
    return request;
}

QString peer(const QString& device) { return ControlCall::tr("The control service of %1").arg(device); }

void check_finished(const QNetworkReply& reply, const QString& device, const QString& method) {
    const QByteArray status = reply.rawHeader("grpc-status");
    // An absent status is no verdict and falls through to the checks below. Any text but "0" is a
    // refusal: one that is no number gives code 0, matches neither constant and is quoted as it
    // came.
    if (!status.isEmpty() && status != "0") {
        const int code = status.toInt();
        if (code == kUnauthenticated)
            throw VeltraneError(ControlCall::tr("The control service of %1 refused the token.").arg(device));
        if (code == kUnimplemented)
            throw VeltraneError(ControlCall::tr("The control service of %1 does not offer %2.").arg(device, method));
        // gRPC percent-encodes this header: "no%20display" reads "no display".
        const QString message = QString::fromUtf8(QByteArray::fromPercentEncoding(reply.rawHeader("grpc-message"))).trimmed();
        throw VeltraneError(message.isEmpty() ? ControlCall::tr("The control service of %1 refused %2 (gRPC status %3).")
                                                    .arg(device, method, QString::fromLatin1(status))
                                              : ControlCall::tr("The control service of %1 refused %2 (gRPC status %3: %4).")
                                                    .arg(device, method, QString::fromLatin1(status), message));
    }
    const QUrl url = reply.url();
    if (reply.error() == QNetworkReply::ConnectionRefusedError)
        throw VeltraneError(
            ControlCall::tr("The control service of %1 is not listening on port %2.").arg(device).arg(url.port()));
    if (reply.error() != QNetworkReply::NoError)
        throw VeltraneError(
            ControlCall::tr("The call %1 to the control service of %2 failed: %3.").arg(method, device, reply.errorString()));
    // Without the attribute this reads 0, which is refused like any other status than 200.
    const int http_status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (http_status != 200)
        throw VeltraneError(
            ControlCall::tr("The control service of %1 answered %2 with HTTP status %3.").arg(device, method).arg(http_status));
}

}  // namespace veltrane::control_call
