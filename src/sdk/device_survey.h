// Which emulators run, which AVD each one runs, and what each looks like
// from inside: boot state, private IPv4 address and Wi-Fi MAC; every AVD
// as a device of the table; which AVDs run, asked quickly.
#pragma once

#include "adb_listing.h"
#include "adb_server.h"
#include "device.h"
#include "inventory.h"
#include "launch_watch.h"
#include "refresh_requests.h"
#include "sdk_tools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace veltrane {

// Its members are kept by what they do: emulator_names.cpp names the serials
// adb lists, guest_inspection.cpp looks inside a guest, device_survey.cpp
// builds the table's rows.
class DeviceSurvey {
    // The driver's sentences share one translation context.
    Q_DECLARE_TR_FUNCTIONS(AndroidSdk)

public:
    // An emulator adb lists: online, or offline while its guest has not
    // finished adb's handshake (or is shutting down); its console answers
    // either way.
    struct RunningEmulator {
        QString serial;
        bool online = false;
        // Why its console could not name it, when its AVD is known otherwise
        // (from the guest, or from the record of its start).
        QString problem;
    };
    // The AVDs running_now() found, and whether it could ask everything.
    struct RunningNames {
        QSet<QString> names;
        bool complete = false;
    };
    // Serial to AVD name, learned by running_emulators() and kept while adb
    // lists the serial.
    struct KnownNames {
        std::mutex mutex;
        QMap<QString, QString> by_serial;
        QStringList unanswered;  // of the last look
    };

    // The refresh's queries go to `server`; what it learns of the serials
    // goes into `known_names`, the processes' samples into `usage`.
    DeviceSurvey(const SdkTools& tools, const Inventory& inventory, const AdbServer& server, KnownNames& known_names,
                 UsageMeter& usage)
        : tools_(tools), inventory_(inventory), server_(server), known_names_(known_names), usage_(usage) {}

    // Emulators adb lists as online or offline, by AVD name.
    QMap<QString, RunningEmulator> running_emulators() const;
    // What the last look at adb's list could not learn, one sentence each:
    // emulators whose AVD is unknown because their console, or else their
    // guest, did not answer.
    QStringList unanswered() const;
    // The same as AVD name to serial.
    QMap<QString, QString> connected() const;
    // The device of an online emulator, measured inside the guest.
    Device inspect(const QString& name, const QString& serial) const;
    // AVDs of this SDK started by this program (or another run of it)
    // whose process still runs.
    QStringList launched_names() const;
    // Every AVD of avds() as a device, online ones inspected; offline ones
    // are "Booting". Notices emulators that crashed since the last look.
    QList<Device> devices() const;
    // The same for the AVDs named, and those whose emulator has one of the
    // serials, without their CPU and memory: what changed in adb's list.
    QList<Device> changed_devices(const QStringList& serials, const QStringList& names) const;
    // Whether adb lists the AVD's emulator or this program started it.
    bool is_running(const QString& name) const;
    // AVDs that run, asked in a few seconds at most (adb's server started
    // within them); not complete when adb's server or an emulator's console
    // did not answer, so that an AVD left out may run too.
    RunningNames running_now() const;

private:
    // Picks AVDs by name and serial (empty serial: not listed by adb).
    using Chosen = std::function<bool(const QString&, const QString&)>;
    // The devices of the AVDs chosen; all of them, with their use, without a choice.
    QList<Device> devices_of(const Chosen& chosen) const;
    // The emulators adb lists, those chosen as devices, with the launch
    // records' look and, without a choice, the processes' use.
    struct RunningLook {
        QMap<QString, RunningEmulator> emulators;
        LaunchWatch watch;
        QMap<QString, Device> devices;  // by AVD name
        QMap<QString, ResourceUse> use;
    };
    RunningLook running_devices(const Chosen& chosen, const QDeadlineTimer& deadline) const;
    // A listed emulator as a device: its guest inspected when it is online
    // and its console named it.
    Device running_device(const QString& name, const RunningEmulator& emulator, const QDeadlineTimer& deadline) const;
    // What a look learns of a listed emulator this handle does not know yet.
    struct Named {
        QString name;
        QString problem;        // why its console did not name it
        QString guest_problem;  // why its guest could not be asked, where nothing else says why it has no name
    };
    Named name_emulator(const ListedEmulator& entry, const QDeadlineTimer& deadline) const;
    // The guest's own record of its AVD name, where the console gives none;
    // empty when it keeps none. Raises VeltraneError when the guest could
    // not be asked.
    QString guest_avd_name(const QString& serial, const QDeadlineTimer& deadline) const;
    QMap<QString, RunningEmulator> running_emulators(const QDeadlineTimer& deadline) const;
    Device inspect(const QString& name, const QString& serial, const QDeadlineTimer& deadline) const;
    // The command's standard output on the device; raises VeltraneError
    // with ToolOutput's sentence when it fails.
    QString guest(const QString& serial, const refresh_requests::GuestCommand& query,
                  const QDeadlineTimer& deadline = QDeadlineTimer(QDeadlineTimer::Forever)) const;
    // A row with nothing measured yet.
    static Device device_of(const QString& name, const QString& serial, DeviceState state);
    // A request's own time limit, or what is left of the refresh when that
    // is less; raises VeltraneError once the refresh has run out of time.
    static int within(const QDeadlineTimer& deadline, int limit, const QString& serial);

    const SdkTools& tools_;
    const Inventory& inventory_;
    const AdbServer& server_;
    KnownNames& known_names_;
    UsageMeter& usage_;
};

}  // namespace veltrane
