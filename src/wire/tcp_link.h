// One loopback TCP connection used synchronously from a job thread, under
// one deadline for the whole request, as a tool call has one time limit.
#pragma once

#include "wire_input.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>

namespace veltrane {

class TcpLink {
public:
    // `peer` names the other end in sentences ("The adb server").
    TcpLink(QString peer, int port, int time_limit_seconds);
    ~TcpLink();

    // False when nothing listens on the port; raises VeltraneError on
    // any other failure, or when the time is up. Each call raises
    // VeltraneError::cancelled() at once when Cancel interrupts its wait.
    bool connect();
    // Sends a request, named in sentences by `request`; raises
    // VeltraneError when it cannot be written in time.
    void send(const QString& request, const QByteArray& bytes);
    // What the peer answers, under this connection's deadline.
    WireInput input();
    // Names the request whose answer is awaited before anything is sent, as
    // when a peer greets first: a time-out names it.
    void expect(const QString& request) { request_ = request; }

private:
    class Wait;

    bool wait_for_input();
    [[noreturn]] void out_of_time(const QString& request) const;

    QString peer_;
    int port_ = 0;
    int time_limit_ = 0;
    QDeadlineTimer deadline_;
    QTcpSocket socket_;
    QString request_;
};

}  // namespace veltrane
