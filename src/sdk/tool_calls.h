// Every call of an Android SDK tool, with its time limit in seconds and
// the input it gets. The rest of the driver builds no command line itself.
#pragma once

#include "start_options.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane::tool_calls {

enum class Tool { Emulator, Adb, AvdManager, SdkManager };

struct ToolCall {
    Tool tool = Tool::Emulator;
    QStringList arguments;  // after the tool's own path (and "-s SERIAL" for adb)
    int time_limit = 30;
    std::optional<QString> input = std::nullopt;
    QString serial = {};  // adb only: the device the call is for; empty for the server
};

// emulator
inline ToolCall list_avds() { return {Tool::Emulator, {"-list-avds"}, 30}; }
inline ToolCall accel_check() { return {Tool::Emulator, {"-accel-check"}, 30}; }
// How one start boots, beside the AVD's own start options.
enum class Boot { Normal, Cold, WipeData };
// Runs until stopped: no time limit. A snapshot named is loaded in place
// of the quick-boot state.
inline QStringList emulator_launch(const QString& name, int port, const QString& proxy, const StartOptions& options = {},
                                   Boot boot = Boot::Normal, const QString& snapshot = {}) {
    QStringList arguments{"-avd", name, "-port", QString::number(port)};
    if (!proxy.isEmpty()) arguments << "-http-proxy" << proxy;
    if (options.headless) arguments << "-no-window";
    if (!options.gpu.isEmpty()) arguments << "-gpu" << options.gpu;
    if (!options.boot_animation) arguments << "-no-boot-anim";
    if (boot == Boot::Cold) arguments << "-no-snapshot-load";
    if (boot == Boot::WipeData) arguments << "-wipe-data";
    if (!snapshot.isEmpty()) arguments << "-snapshot" << snapshot;
    return arguments;
}

// adb
// adb -s SERIAL ...; the refresh's queries go to adb's server instead
// (refresh_requests.h).
inline ToolCall install_apk(const QString& serial, const QString& file) {
    return {Tool::Adb, {"install", "-r", file}, 300, {}, serial};
}
inline ToolCall package_path(const QString& serial, const QString& package) {
    return {Tool::Adb, {"shell", "pm", "path", package}, 15, {}, serial};
}
inline ToolCall view_play_listing(const QString& serial, const QString& package) {
    return {Tool::Adb,
            {"shell", "am", "start", "-a", "android.intent.action.VIEW", "-d", "market://details?id=" + package, "-p",
             "com.android.vending"},
            15,
            {},
            serial};
}
inline ToolCall launch_app(const QString& serial, const QString& package) {
    return {Tool::Adb, {"shell", "monkey", "-p", package, "-c", "android.intent.category.LAUNCHER", "1"}, 15, {}, serial};
}

// A command whose raw output comes through adb's server (its exec: service),
// within a time limit and a size.
struct ServerExec {
    QString command;
    int time_limit = 10;
    qsizetype largest = qsizetype(16) << 20;
};
// The guest's screen as a PNG file.
inline ServerExec screenshot() { return {QStringLiteral("screencap -p"), 10, qsizetype(16) << 20}; }

// avdmanager
inline ToolCall delete_avd(const QString& name) { return {Tool::AvdManager, {"delete", "avd", "-n", name}, 60}; }
inline ToolCall list_device_profiles() { return {Tool::AvdManager, {"list", "device"}, 45}; }
// With -d avdmanager asks nothing; "no" declines a custom hardware profile should it ask.
inline ToolCall create_avd(const QString& name, const QString& image, const QString& profile) {
    return {Tool::AvdManager, {"create", "avd", "-n", name, "-k", image, "-d", profile}, 180, QStringLiteral("no\n")};
}

// sdkmanager
// Forty "y" answers, one for each license prompt sdkmanager may show.
inline QString yes_to_license_prompts() { return QStringLiteral("y\n").repeated(40); }
inline ToolCall accept_licenses(const QString& sdk_root) {
    return {Tool::SdkManager, {"--sdk_root=" + sdk_root, "--licenses"}, 600, yes_to_license_prompts()};
}
// Streamed by its own reader under a watchdog of this many seconds.
inline ToolCall install_package(const QString& sdk_root, const QString& package) {
    return {Tool::SdkManager, {"--sdk_root=" + sdk_root, package}, 3600, yes_to_license_prompts()};
}

}  // namespace veltrane::tool_calls
