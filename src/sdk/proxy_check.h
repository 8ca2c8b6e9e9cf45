// Whether a device's HTTP proxy works: asked from this computer, with the
// CONNECT request an emulator's Play Store sends through it.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

constexpr int kProxyCheckLimitSeconds = 8;
constexpr int kProxyChecksAtOnce = 16;

struct ProxyCheck {
    Q_DECLARE_TR_FUNCTIONS(ProxyCheck)

public:
    enum class Outcome {
        Reachable,       // the proxy opened the tunnel
        Refused,         // nothing listens where the proxy should
        TimedOut,        // no connection, or no answer, within the time limit
        HostNotFound,    // the proxy's host name does not resolve
        LookupTimedOut,  // the proxy's host name was not looked up within the time limit
        NeedsPassword,   // 407: the proxy wants credentials, which emulators cannot give
        Declined,        // the proxy answered CONNECT with another status
        Failed,          // anything else: the reason is in `detail`
    };
    Outcome outcome = Outcome::Failed;
    QString proxy, target;
    int time_limit_seconds = kProxyCheckLimitSeconds;
    QString detail;                       // the status line, or the reason
    std::optional<qint64> round_trip_ms;  // from the connection's start to the proxy's answer

    bool reachable() const { return outcome == Outcome::Reachable; }
    // One sentence: "The proxy proxy.lan:3128 reached play.googleapis.com:443 in 42 ms."
    QString sentence() const;
    // A word per outcome, as the command-line tool's JSON gives it.
    const char* outcome_name() const;
};

// Looks up the proxy's name (HOST:PORT or [IPv6]:PORT, as saved), connects
// to it and asks it to CONNECT to the target, all within the time limit.
ProxyCheck check_proxy(const QString& proxy, const QString& target, int time_limit_seconds = kProxyCheckLimitSeconds);
// Each proxy, in their order, kProxyChecksAtOnce at a time.
QList<ProxyCheck> check_proxies(const QStringList& proxies, const QString& target,
                                int time_limit_seconds = kProxyCheckLimitSeconds);

}  // namespace veltrane
