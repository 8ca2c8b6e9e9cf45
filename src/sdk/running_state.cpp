// Which AVDs run, asked quickly, for commands that only change files and
// must not wait long on adb.
#include "android_sdk.h"
#include "driver_settings.h"
#include "emulator_console.h"
#include "parallel.h"
#include "adb_listing.h"
#include "parsers.h"
#include "veltrane_error.h"

namespace veltrane {

namespace {

constexpr int kQuickLimit = 3;

// The AVD the emulator's console names, or nothing when it does not.
std::optional<QString> console_name(const ListedEmulator& entry) {
    const auto port = emulator_console::port_of(entry.serial);
    if (!port) return std::nullopt;
    try {
        const QString avd = emulator_console::avd_name(*port, kQuickLimit);
        return avd.isEmpty() ? std::nullopt : std::optional<QString>(avd);
    } catch (const VeltraneError&) {
        return std::nullopt;
    }
}

}  // namespace

AndroidSdk::RunningNames AndroidSdk::running_now() const {
    RunningNames running;
    for (const QString& name : launched_names()) running.names.insert(name);
    QString listing;
    try {
        listing = server_.devices_quickly(kQuickLimit);
    } catch (const VeltraneError&) {
        return running;
    }
    running.complete = true;
    const QList<std::optional<QString>> names =
        parallel_map(listed_emulators(listing), driver_settings().tool_concurrency, console_name);
    for (const std::optional<QString>& name : names) {
        if (name) running.names.insert(*name);
        else running.complete = false;
    }
    return running;
}

}  // namespace veltrane
