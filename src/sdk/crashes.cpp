// Emulators that exit unexpectedly: started again within a limit, or
// dismissed by the user.
#include "android_sdk.h"
#include "launch_watch.h"
#include "veltrane_error.h"

#include <QDateTime>

namespace veltrane {

AndroidSdk::Restart AndroidSdk::restart_crashed(const QString& name, const QString& proxy,
                                                const StartOptions& options) const {
    using Phase = LaunchRecord::Phase;
    const QString sdk = normalised_root(root);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Restart restart;
    bool taken = false;
    LaunchRecord crashed;
    // Taking it on is one change of the shared records, so that of a window
    // and a veltrane-cli watching at once only one starts it.
    LaunchRecords().update([&](LaunchRecordMap& records) {
        const auto found = records.find(name);
        if (found == records.end() || found->sdk != sdk || found->phase != Phase::Crashed) return;
        found->restarts.removeIf([&](qint64 when) { return now - when > kRestartWindowMs; });
        if (found->restarts.size() >= kRestartLimit) {
            if (!found->gave_up)
                restart = {Restart::Outcome::LimitReached,
                           tr("%1 exited unexpectedly again and is not restarted: it was restarted %2 times in the last "
                              "10 minutes.")
                               .arg(name)
                               .arg(kRestartLimit)};
            found->gave_up = true;
            return;
        }
        crashed = *found;
        found->restarts << now;
        crashed.restarts = found->restarts;
        found->phase = Phase::Restarting;
        taken = true;
    });
    if (!taken) return restart;

    try {
        start(name, proxy, options);
    } catch (const VeltraneError& error) {
        // A start that failed its check has dropped its record: the crash
        // and its restarts are kept, so that the limit still holds.
        crashed.crashed_ms = QDateTime::currentMSecsSinceEpoch();
        crashed.crash_log = error.message();
        LaunchRecords().update([&](LaunchRecordMap& records) {
            const auto found = records.find(name);
            if (found == records.end() || found->phase == Phase::Restarting) records.insert(name, crashed);
        });
        return {Restart::Outcome::Failed, tr("Could not restart %1: %2").arg(name, error.message())};
    }
    return {Restart::Outcome::Restarted,
            tr("Restarted %1 after it exited unexpectedly (restart %2 of %3 in 10 minutes).")
                .arg(name)
                .arg(crashed.restarts.size())
                .arg(kRestartLimit)};
}

void AndroidSdk::dismiss_crash(const QString& name) const {
    const QString sdk = normalised_root(root);
    LaunchRecords().update([&](LaunchRecordMap& records) {
        const auto found = records.find(name);
        if (found != records.end() && found->sdk == sdk && found->phase == LaunchRecord::Phase::Crashed)
            records.erase(found);
    });
}

}  // namespace veltrane
