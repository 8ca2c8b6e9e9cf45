// Emulators that exit unexpectedly are started again a limited number of
// times, and by one program only, however many watch them.
#pragma once

#include "launch_records.h"

#include <QCoreApplication>
#include <QString>

namespace veltrane {

constexpr int kRestartLimit = 3;
constexpr qint64 kRestartWindowMs = 10 * 60 * 1000;

struct RestartClaim {
    enum class Outcome {
        Claimed,       // this program starts it again
        LimitReached,  // restarted kRestartLimit times within the window; `message` says so, once
        Nothing,       // no crash of this SDK's, or another program took it on
    } outcome = Outcome::Nothing;
    QString message;
    LaunchRecord crashed;  // when claimed: the crash, with this restart counted
};

// Takes on the restart of the AVD's crash in one change of the shared
// records, so that of a window and a veltrane-cli watching at once only one
// starts it; `sdk` is the normalised SDK root.
RestartClaim claim_restart(const QString& sdk, const QString& name);

// A claimed restart whose start failed: its crash and restarts are put
// back, with the failure as its log, so that the limit still holds.
void restart_failed(const QString& name, LaunchRecord crashed, const QString& failure);

// Forgets the AVD's crash: it shows as stopped again.
void dismiss_crash(const QString& sdk, const QString& name);

}  // namespace veltrane
