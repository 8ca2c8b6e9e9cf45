// Starting an AVD on a free console port pair and stopping an emulator;
// emulators that exit unexpectedly started again within the restart
// policy's limit, or dismissed by the user.
#pragma once

#include "device_survey.h"
#include "inventory.h"
#include "sdk_tools.h"
#include "start_options.h"
#include "tool_calls.h"

#include <QCoreApplication>
#include <QString>

namespace veltrane {

class Launcher {
    // The driver's sentences share one translation context.
    Q_DECLARE_TR_FUNCTIONS(AndroidSdk)

public:
    // Starts go through `tools`; `survey` tells whether an AVD runs already.
    Launcher(const SdkTools& tools, const Inventory& inventory, const DeviceSurvey& survey)
        : tools_(tools), inventory_(inventory), survey_(survey) {}

    // The first console port from 5554 whose pair is free now and held by
    // no launch under way.
    static int free_port();
    // Starts the AVD and returns its console port once it survived; from
    // the snapshot of that name when one is given.
    int start(const QString& name, const QString& proxy = QString(), const StartOptions& options = {},
              tool_calls::Boot boot = tool_calls::Boot::Normal, const QString& snapshot = QString()) const;
    // Sets a running emulator's location and, unless only the location is
    // asked, its network through its console (its time zone takes a start);
    // a failure's sentence names the AVD.
    enum class PlacePart { Everything, Location };
    void apply_place(const QString& serial, const QString& name, const Place& place,
                     PlacePart part = PlacePart::Everything) const;
    // Asks the emulator to exit; a failure's sentence names the AVD when
    // it is given.
    void stop(const QString& serial, const QString& name = QString()) const;
    // Ends the AVD's emulator and what it started at once, for one whose
    // console no longer answers: only one this program's launches started
    // and whose process is still the one they recorded. Recorded as a stop,
    // never a crash.
    void force_stop(const QString& name) const;
    // Whether force_stop() may end it.
    bool forcible(const QString& name) const;

    // Starts a crashed AVD again, unless it was restarted kRestartLimit
    // times in the last kRestartWindowMs or another program has taken it
    // on; the message says what happened, or nothing when nothing did.
    struct Restart {
        enum class Outcome { Restarted, Failed, LimitReached, Nothing } outcome = Outcome::Nothing;
        QString message;
    };
    Restart restart_crashed(const QString& name, const QString& proxy, const StartOptions& options) const;
    // Forgets the AVD's crash: it shows as stopped again.
    void dismiss_crash(const QString& name) const;

private:
    const SdkTools& tools_;
    const Inventory& inventory_;
    const DeviceSurvey& survey_;
};

}  // namespace veltrane
