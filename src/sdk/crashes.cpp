// Emulators that exit unexpectedly: started again within the restart
// policy's limit, or dismissed by the user.
#include "android_sdk.h"
#include "launch_watch.h"
#include "restart_policy.h"
#include "veltrane_error.h"

namespace veltrane {

AndroidSdk::Restart AndroidSdk::restart_crashed(const QString& name, const QString& proxy,
                                                const StartOptions& options) const {
    const RestartClaim claim = claim_restart(normalised_root(root), name);
    switch (claim.outcome) {
    case RestartClaim::Outcome::Nothing: return {};
    case RestartClaim::Outcome::LimitReached: return {Restart::Outcome::LimitReached, claim.message};
    case RestartClaim::Outcome::Claimed: break;
    }
    try {
        start(name, proxy, options);
    } catch (const VeltraneError& error) {
        restart_failed(name, claim.crashed, error.message());
        return {Restart::Outcome::Failed, tr("Could not restart %1: %2").arg(name, error.message())};
    }
    return {Restart::Outcome::Restarted,
            tr("Restarted %1 after it exited unexpectedly (restart %2 of %3 in 10 minutes).")
                .arg(name)
                .arg(claim.crashed.restarts.size())
                .arg(kRestartLimit)};
}

void AndroidSdk::dismiss_crash(const QString& name) const { veltrane::dismiss_crash(normalised_root(root), name); }

}  // namespace veltrane
