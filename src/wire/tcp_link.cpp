#include "tcp_link.h"

#include "interruptor.h"
#include "sockets.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxy>

namespace veltrane {

namespace {

// The texts of this file, for Qt's translation tools.
struct TcpLinkTexts {
    Q_DECLARE_TR_FUNCTIONS(TcpLink)
};

}  // namespace

// Cancel from another thread may not touch the socket: it shuts the
// descriptor down instead, and the wait here returns.
class TcpLink::Wait {
public:
    explicit Wait(QTcpSocket& socket)
        : wake_([descriptor = socket.socketDescriptor()] {
              if (descriptor != -1) platform::shutdown_socket(std::intptr_t(descriptor));
          }) {}

private:
    Interruptor::Wake wake_;
};

TcpLink::TcpLink(QString peer, int port, int time_limit_seconds)
    : peer_(std::move(peer)), port_(port), time_limit_(time_limit_seconds), deadline_(std::chrono::seconds(time_limit_seconds)) {
    // A loopback peer: no proxy of the application's applies, nor is one looked up.
    socket_.setProxy(QNetworkProxy::NoProxy);
}

// Closed at once: nothing is left to send, and nothing more is awaited.
TcpLink::~TcpLink() { socket_.abort(); }

void TcpLink::out_of_time(const QString& request) const {
    throw VeltraneError(
        TcpLinkTexts::tr("%1 did not answer “%2” within %3 seconds.").arg(peer_, request, QString::number(time_limit_)));
}

bool TcpLink::connect() {
    check_interrupted();
    socket_.abort();
    socket_.connectToHost(QHostAddress::LocalHost, quint16(port_));
    const bool connected = [&] {
        Wait wait(socket_);
        return socket_.waitForConnected(int(deadline_.remainingTime()));
    }();
    check_interrupted();
    if (connected) return true;
    if (socket_.error() == QAbstractSocket::ConnectionRefusedError) return false;
    if (deadline_.hasExpired() || socket_.error() == QAbstractSocket::SocketTimeoutError)
        out_of_time(TcpLinkTexts::tr("a connection on port %1").arg(port_));
    throw VeltraneError(
        TcpLinkTexts::tr("Could not connect to %1 on port %2: %3.").arg(peer_, QString::number(port_), socket_.errorString()));
}

void TcpLink::send(const QString& request, const QByteArray& bytes) {
    request_ = request;
    socket_.write(bytes);
    socket_.flush();
    while (socket_.bytesToWrite() > 0) {
        const bool written = [&] {
            Wait wait(socket_);
            return socket_.waitForBytesWritten(int(deadline_.remainingTime()));
        }();
        if (!written) {
            check_interrupted();
            if (deadline_.hasExpired()) out_of_time(request_);
            throw VeltraneError(TcpLinkTexts::tr("Could not send “%1” to %2: %3.").arg(request_, peer_, socket_.errorString()));
        }
    }
}

bool TcpLink::wait_for_input() {
    Wait wait(socket_);
    return socket_.waitForReadyRead(int(deadline_.remainingTime()));
}

WireInput TcpLink::input() {
    return WireInput(
        [this](QByteArray& into) {
            if (socket_.bytesAvailable() == 0 && !wait_for_input() && socket_.bytesAvailable() == 0) {
                check_interrupted();
                if (socket_.state() != QAbstractSocket::ConnectedState) return false;
                out_of_time(request_);
            }
            into += socket_.readAll();
            return true;
        },
        peer_, request_);
}

}  // namespace veltrane
