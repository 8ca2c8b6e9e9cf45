#include "proxy_check.h"

#include "name_lookup.h"
#include "parallel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace veltrane {

namespace {

// A proxy's answer to CONNECT is a status line and a few headers.
constexpr qsizetype kLongestAnswer = 16 * 1024;

// "host:port" or "[v6]:port" as host and port.
std::pair<QString, quint16> address_of(const QString& proxy) {
    const qsizetype colon = proxy.lastIndexOf(QLatin1Char(':'));
    QString host = proxy.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    return {host, quint16(proxy.mid(colon + 1).toUInt())};
}

ProxyCheck::Outcome outcome_of(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return ProxyCheck::Outcome::Refused;
        case QAbstractSocket::SocketTimeoutError:
            return ProxyCheck::Outcome::TimedOut;
        default:
            return ProxyCheck::Outcome::Failed;
    }
}

}  // namespace

ProxyCheck check_proxy(const QString& proxy, const QString& target, int time_limit_seconds) {
    ProxyCheck check;
    check.proxy = proxy;
    check.target = target;
    check.time_limit_seconds = time_limit_seconds;
    const auto [host, port] = address_of(proxy);
    const QDeadlineTimer deadline{std::chrono::seconds(time_limit_seconds)};
    QElapsedTimer clock;
    clock.start();
    // Looked up here, not by the socket, whose wait does not bound the lookup.
    const std::optional<QHostInfo> found = look_up_host(host, deadline);
    if (!found) {
        check.outcome = ProxyCheck::Outcome::LookupTimedOut;
        return check;
    }
    if (found->addresses().isEmpty()) {
        check.outcome = ProxyCheck::Outcome::HostNotFound;
        check.detail = found->errorString();
        return check;
    }
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    const auto failed = [&] {
        check.outcome = deadline.hasExpired() ? ProxyCheck::Outcome::TimedOut : outcome_of(socket.error());
        check.detail = socket.errorString();
        return check;
    };
    // Each address in turn, as the socket would try them for a name.
    bool connected = false;
    for (const QHostAddress& address : found->addresses()) {
        socket.connectToHost(address, port);
        connected = socket.waitForConnected(int(deadline.remainingTime()));
        if (connected || deadline.hasExpired()) break;
    }
    if (!connected) return failed();
    socket.write("CONNECT " + target.toUtf8() + " HTTP/1.1\r\nHost: " + target.toUtf8() + "\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n") && answer.size() < kLongestAnswer) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
            if (deadline.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError) {
                check.outcome = ProxyCheck::Outcome::TimedOut;
                return check;
            }
            if (!answer.isEmpty() || socket.error() != QAbstractSocket::RemoteHostClosedError) return failed();
            check.detail = ProxyCheck::tr("it closed the connection without an answer");
            return check;
        }
        answer += socket.read(kLongestAnswer - answer.size());
    }
    check.round_trip_ms = clock.elapsed();
    // No line end within the bound: all that was read is the first line.
    const qsizetype line_end = answer.indexOf("\r\n");
    const QString status = QString::fromLatin1(line_end < 0 ? answer : answer.left(line_end)).simplified();
    const QStringList words = status.split(QLatin1Char(' '));
    check.detail = status;
    if (line_end < 0 && status.startsWith(QLatin1String("HTTP/"))) {
        check.detail = ProxyCheck::tr("its status line was longer than %1 bytes").arg(kLongestAnswer);
        return check;
    }
    if (words.size() < 2 || !words[0].startsWith(QLatin1String("HTTP/"))) {
        check.detail = ProxyCheck::tr("its answer is not HTTP: %1").arg(status.left(80));
        return check;
    }
    if (words[1].startsWith(QLatin1Char('2'))) check.outcome = ProxyCheck::Outcome::Reachable;
    else if (words[1] == QLatin1String("407")) check.outcome = ProxyCheck::Outcome::NeedsPassword;
    else check.outcome = ProxyCheck::Outcome::Declined;
    return check;
}

QList<ProxyCheck> check_proxies(const QStringList& proxies, const QString& target, int time_limit_seconds) {
    return parallel_map(proxies, kProxyChecksAtOnce,
                        [&](const QString& proxy) { return check_proxy(proxy, target, time_limit_seconds); });
}

QString ProxyCheck::sentence() const {
    switch (outcome) {
        case Outcome::Reachable:
            return tr("The proxy %1 reached %2 in %3 ms.").arg(proxy, target).arg(round_trip_ms.value_or(0));
        case Outcome::Refused:
            return tr("Nothing accepts connections at %1: the proxy is not running there.").arg(proxy);
        case Outcome::TimedOut:
            return tr("The proxy %1 did not answer within the time limit.").arg(proxy);
        case Outcome::HostNotFound:
            return tr("The proxy's host %1 was not found: %2.").arg(proxy, detail);
        case Outcome::LookupTimedOut:
            return tr("The name %1 could not be looked up within %2 seconds.")
                .arg(address_of(proxy).first)
                .arg(time_limit_seconds);
        case Outcome::NeedsPassword:
            return tr("The proxy %1 asks for a user name and password (%2), which emulators cannot give.").arg(proxy, detail);
        case Outcome::Declined:
            return tr("The proxy %1 refused to connect to %2: %3.").arg(proxy, target, detail);
        case Outcome::Failed:
            return tr("The proxy %1 could not be checked: %2.").arg(proxy, detail);
    }
    return {};
}

const char* ProxyCheck::outcome_name() const {
    switch (outcome) {
        case Outcome::Reachable:
            return "reachable";
        case Outcome::Refused:
            return "refused";
        case Outcome::TimedOut:
            return "timed_out";
        case Outcome::HostNotFound:
            return "host_not_found";
        case Outcome::LookupTimedOut:
            return "lookup_timed_out";
        case Outcome::NeedsPassword:
            return "needs_password";
        case Outcome::Declined:
            return "declined";
        case Outcome::Failed:
            return "failed";
    }
    return "";
}

}  // namespace veltrane
