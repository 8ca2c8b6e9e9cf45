// What the commands of veltrane-cli share: the invocation, output and the
// way a command acts on several devices.
#pragma once

#include "android_sdk.h"
#include "settings.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace veltrane::cli {

// The tool's own texts, for Qt's translation tools.
struct Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

// Thrown for words that do not fit the usage; exits 2.
struct UsageError {
    QString message;
};

// Options that only some commands take.
struct Flags {
    bool all = false, cold = false, wipe = false, headless = false, clear = false, continue_numbering = false;
    bool wait = false, ignore_memory = false, follow = false, restart = false, check = false;
    std::optional<QString> cores, ram, gpu, boot_animation, timeout, lines, target;
};

struct Invocation {
    AndroidSdk sdk;
    QStringList words;  // the command's own words, after its name
    QString image, profile;
    bool json = false;
    Settings settings;
    Flags flags;
};

void print(const QString& text);
void print_json(const nlohmann::ordered_json& value);
nlohmann::ordered_json json_list(const QStringList& items);
void print_list(const QStringList& items, bool json);
void print_devices(const QList<Device>& devices, const Settings& settings, bool json);
// The window's warning, on standard error so that the output stays data.
void warn_about_duplicates(const QList<Device>& devices);
// A line of progress on standard error.
void progress(const QString& text);

// What a command did to one device: the line it prints, or its JSON object.
struct Done {
    QString line;
    nlohmann::ordered_json json;
};

// The names given, or with --all those that `all` lists; a name given twice
// or none at all is a usage error.
QStringList chosen_names(const Invocation& run, const QStringList& words, const std::function<QStringList()>& all);
// Acts on each name. One name without --all: today's output, a failure
// raised. Several: a line per device (failures on standard error), then
// "VERB N of M."; with --json an array of {name, ok, error}. Returns the
// exit code: 1 when any failed.
int act_on(const Invocation& run, const QStringList& names, const QString& doing, const QString& done_verb,
           const std::function<Done(const QString&)>& action);

// "AVD does not exist: NAME", the one sentence for a name the SDK lacks.
QString missing_avd(const QString& name);

// The serial of a running emulator of the SDK; commands for its guest need it online.
QString serial_of(const AndroidSdk& sdk, const QString& name, bool guest = true);

int start_command(Invocation& run);
int stop_command(Invocation& run);
int play_command(Invocation& run);
int launch_command(Invocation& run);
int proxy_command(Invocation& run);
int proxy_check_command(Invocation& run);
int install_command(Invocation& run);
int delete_command(Invocation& run);
int duplicate_command(Invocation& run);
int config_command(Invocation& run);
int wait_command(Invocation& run);
int watch_command(Invocation& run);
int logs_command(Invocation& run);

// Waits until every named device is Running; exit code 1 naming those
// still booting when the time-out (--timeout, else 300 s) passes.
int wait_for_boot(const Invocation& run, const QStringList& names);
// The memory margin of the settings, or nothing with --ignore-memory.
std::optional<qint64> memory_margin(const Invocation& run);

}  // namespace veltrane::cli
