#include "restart_policy.h"

#include <QDateTime>

namespace veltrane {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("AndroidSdk", text); }

}  // namespace

RestartClaim claim_restart(const QString& sdk, const QString& name) {
    using Phase = LaunchRecord::Phase;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    RestartClaim claim;
    LaunchRecords().update([&](LaunchRecordMap& records) {
        const auto found = records.find(name);
        if (found == records.end() || found->sdk != sdk || found->phase != Phase::Crashed) return;
        found->restarts.removeIf([&](qint64 when) { return now - when > kRestartWindowMs; });
        if (found->restarts.size() >= kRestartLimit) {
            if (!found->gave_up)
                claim = {RestartClaim::Outcome::LimitReached,
                         tr("%1 exited unexpectedly again and is not restarted: it was restarted %2 times in the last "
                            "10 minutes.")
                             .arg(name)
                             .arg(kRestartLimit),
                         {}};
            found->gave_up = true;
            return;
        }
        found->restarts << now;
        claim.outcome = RestartClaim::Outcome::Claimed;
        claim.crashed = *found;
        found->phase = Phase::Restarting;
    });
    return claim;
}

void restart_failed(const QString& name, LaunchRecord crashed, const QString& failure) {
    // A start that failed its check has dropped its record.
    crashed.crashed_ms = QDateTime::currentMSecsSinceEpoch();
    crashed.crash_log = failure;
    LaunchRecords().update([&](LaunchRecordMap& records) {
        const auto found = records.find(name);
        if (found == records.end() || found->phase == LaunchRecord::Phase::Restarting) records.insert(name, crashed);
    });
}

void dismiss_crash(const QString& sdk, const QString& name) {
    LaunchRecords().update([&](LaunchRecordMap& records) {
        const auto found = records.find(name);
        if (found != records.end() && found->sdk == sdk && found->phase == LaunchRecord::Phase::Crashed) records.erase(found);
    });
}

}  // namespace veltrane
