// Every call of an Android SDK tool, with its time limit in seconds and
// the input it gets. The rest of the driver builds no command line itself.
#pragma once

#include "start_options.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane::tool_calls {

using namespace Qt::StringLiterals;

enum class Tool { Emulator, Adb, AvdManager, SdkManager };

struct ToolCall {
    Tool tool = Tool::Emulator;
    QStringList arguments;  // after the tool's own path (and "-s SERIAL" for adb)
    int time_limit = 30;
    std::optional<QString> input = std::nullopt;
    QString serial = {};  // adb only: the device the call is for; empty for the server
};

// emulator
inline ToolCall list_avds() { return {Tool::Emulator, {u"-list-avds"_s}, 30}; }
inline ToolCall accel_check() { return {Tool::Emulator, {u"-accel-check"_s}, 30}; }
// How one start boots, beside the AVD's own start options.
enum class Boot { Normal, Cold, WipeData };
// Runs until stopped: no time limit. A snapshot named is loaded in place
// of the quick-boot state.
inline QStringList emulator_launch(const QString& name, int port, const QString& proxy, const StartOptions& options = {},
                                   Boot boot = Boot::Normal, const QString& snapshot = {}) {
    // The control service with a token of its own: with -grpc PORT some
    // versions listen on every interface without one.
    QStringList arguments{u"-avd"_s, name, u"-port"_s, QString::number(port), u"-grpc-use-token"_s};
    if (!proxy.isEmpty()) arguments << u"-http-proxy"_s << proxy;
    if (options.headless) arguments << u"-no-window"_s;
    if (!options.gpu.isEmpty()) arguments << u"-gpu"_s << options.gpu;
    if (!options.boot_animation) arguments << u"-no-boot-anim"_s;
    if (!options.place.time_zone.isEmpty()) arguments << u"-timezone"_s << options.place.time_zone;
    if (!options.place.speed.isEmpty()) arguments << u"-netspeed"_s << options.place.speed;
    if (!options.place.latency.isEmpty()) arguments << u"-netdelay"_s << options.place.latency;
    if (boot == Boot::Cold) arguments << u"-no-snapshot-load"_s;
    if (boot == Boot::WipeData) arguments << u"-wipe-data"_s;
    if (!snapshot.isEmpty()) arguments << u"-snapshot"_s << snapshot;
    return arguments;
}

// adb
// adb -s SERIAL ...; the refresh's queries go to adb's server instead
// (refresh_requests.h).
inline ToolCall install_apk(const QString& serial, const QString& file) {
    return {Tool::Adb, {u"install"_s, u"-r"_s, file}, 300, {}, serial};
}
inline ToolCall package_path(const QString& serial, const QString& package) {
    return {Tool::Adb, {u"shell"_s, u"pm"_s, u"path"_s, package}, 15, {}, serial};
}
inline ToolCall view_play_listing(const QString& serial, const QString& package) {
    return {Tool::Adb,
            {u"shell"_s, u"am"_s, u"start"_s, u"-a"_s, u"android.intent.action.VIEW"_s, u"-d"_s,
             u"market://details?id="_s + package, u"-p"_s, u"com.android.vending"_s},
            15,
            {},
            serial};
}
inline ToolCall launch_app(const QString& serial, const QString& package) {
    return {Tool::Adb,
            {u"shell"_s, u"monkey"_s, u"-p"_s, package, u"-c"_s, u"android.intent.category.LAUNCHER"_s, u"1"_s},
            15,
            {},
            serial};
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

// The emulator's control service (ControlService): each call's time limit
// and the largest answer message it takes.
struct ControlCall {
    int time_limit = 10;
    qsizetype largest = qsizetype(64) << 10;
};
inline ControlCall control_status() { return {10, qsizetype(64) << 10}; }
// A frame at RGBA8888 of a 1440x3200 display is 18 MB.
inline ControlCall control_screenshot() { return {15, qsizetype(32) << 20}; }
// sendTouch, sendKey, setClipboard, setGps: each answers an empty message.
inline ControlCall control_input() { return {5, qsizetype(4) << 10}; }
// streamScreenshot: the time limit is for its first frame, the size for each;
// it then runs until the view stops it.
inline ControlCall control_screen_stream() { return {15, qsizetype(32) << 20}; }

// avdmanager
inline ToolCall delete_avd(const QString& name) { return {Tool::AvdManager, {u"delete"_s, u"avd"_s, u"-n"_s, name}, 60}; }
inline ToolCall list_device_profiles() { return {Tool::AvdManager, {u"list"_s, u"device"_s}, 45}; }
// With -d avdmanager asks nothing; "no" declines a custom hardware profile should it ask.
inline ToolCall create_avd(const QString& name, const QString& image, const QString& profile) {
    return {
        Tool::AvdManager, {u"create"_s, u"avd"_s, u"-n"_s, name, u"-k"_s, image, u"-d"_s, profile}, 180, QStringLiteral("no\n")};
}

// sdkmanager
// Forty "y" answers, one for each license prompt sdkmanager may show.
inline QString yes_to_license_prompts() { return QStringLiteral("y\n").repeated(40); }
inline ToolCall accept_licenses(const QString& sdk_root) {
    return {Tool::SdkManager, {u"--sdk_root="_s + sdk_root, u"--licenses"_s}, 600, yes_to_license_prompts()};
}
// Streamed by its own reader under a watchdog of this many seconds.
inline ToolCall install_package(const QString& sdk_root, const QString& package) {
    return {Tool::SdkManager, {u"--sdk_root="_s + sdk_root, package}, 3600, yes_to_license_prompts()};
}

}  // namespace veltrane::tool_calls
