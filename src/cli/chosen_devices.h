// The devices a command acts on: the names given or --all, one sentence for
// an AVD the SDK lacks, the serial of a running one, and acting on several.
#pragma once

#include "bulk.h"
#include "invocation.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace veltrane::cli {

// What a command did to one device: the line it prints, or its JSON object.
struct Done {
    QString line;
    nlohmann::ordered_json json;
};

// The names given, or with --all those that `all` lists; a name given twice
// or none at all is a usage error.
QStringList chosen_names(const CommandArguments& given, const QStringList& words, const std::function<QStringList()>& all);
// Whether the command reports per device: --all, or more than one name.
bool acts_on_many(const CommandArguments& given, const QStringList& names);
// How several devices are gone through: the action's work for each name
// returns what reports it, run in the names' order (for_each_device's
// results). for_each_device itself by default; overlapping starts otherwise.
using EachDevice = std::function<QList<DeviceResult>(
    const QStringList& names, const std::function<std::function<void()>(const QString&)>& work, const BulkProgress& progress)>;
// Acts on each name. One name without --all: today's output, a failure
// raised. Several: a line per device (failures on standard error), then
// "VERB N of M."; with --json an array of {name, ok, error}. Returns the
// exit code: 1 when any failed.
int act_on(const CommandArguments& given, const QStringList& names, const QString& doing, const QString& done_verb,
           const std::function<Done(const QString&)>& action, const EachDevice& each = {});
// Several devices at once, at most `bound` at a time, for commands whose
// devices wait on their own guests; each device's line is printed in the
// names' order once all are done.
EachDevice at_once(int bound);

// "AVD does not exist: NAME", the one sentence for a name the SDK lacks.
QString missing_avd(const QString& name);
// Raises missing_avd unless the SDK has the AVD.
void require_avd(const AndroidSdk& sdk, const QString& name);

// The SDK's AVDs and the emulators adb lists, asked once for a whole
// command rather than once for each of its devices.
struct FleetNow {
    explicit FleetNow(const AndroidSdk& sdk);
    QStringList avds;
    QMap<QString, AndroidSdk::RunningEmulator> running;
};

// AVDs of the SDK whose emulator adb lists online: --all for commands on the guest.
QStringList online_names(const FleetNow& fleet);
QStringList online_names(const AndroidSdk& sdk);
// The serial of a running emulator of the SDK; commands for its guest need it online.
QString serial_of(const FleetNow& fleet, const QString& name, bool guest = true);

}  // namespace veltrane::cli
