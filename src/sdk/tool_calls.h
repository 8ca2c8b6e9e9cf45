// Every call of an Android SDK tool, with its time limit in seconds and
// the input it gets. The rest of the driver builds no command line itself.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane::tool_calls {

struct ToolCall {
    QStringList arguments;  // after the tool's own path (or after "-s SERIAL" for adb)
    int time_limit = 30;
    std::optional<QString> input = std::nullopt;
};

// emulator
inline ToolCall list_avds() { return {{"-list-avds"}, 30}; }
inline ToolCall accel_check() { return {{"-accel-check"}, 30}; }
// Runs until stopped: no time limit.
inline QStringList emulator_launch(const QString& name, int port, const QString& proxy) {
    QStringList arguments{"-avd", name, "-port", QString::number(port)};
    if (!proxy.isEmpty()) arguments << "-http-proxy" << proxy;
    return arguments;
}

// adb
inline ToolCall devices() { return {{"devices"}, 15}; }
// adb -s SERIAL ...
inline ToolCall avd_name() { return {{"emu", "avd", "name"}, 8}; }
// Where the console answers with no name, the guest knows it.
inline ToolCall avd_name_property() { return {{"shell", "getprop", "ro.boot.qemu.avd_name"}, 8}; }
inline ToolCall older_avd_name_property() { return {{"shell", "getprop", "ro.kernel.qemu.avd_name"}, 8}; }
inline ToolCall kill_emulator() { return {{"emu", "kill"}, 15}; }
inline ToolCall boot_completed() { return {{"shell", "getprop", "sys.boot_completed"}, 6}; }
inline ToolCall ipv4_addresses() { return {{"shell", "ip", "-o", "-4", "addr", "show"}, 8}; }
inline ToolCall mac_address(const QString& interface_name) {
    return {{"shell", "cat", "/sys/class/net/" + interface_name + "/address"}, 8};
}
inline ToolCall package_path(const QString& package) { return {{"shell", "pm", "path", package}, 15}; }
inline ToolCall view_play_listing(const QString& package) {
    return {{"shell", "am", "start", "-a", "android.intent.action.VIEW", "-d", "market://details?id=" + package, "-p",
             "com.android.vending"},
            15};
}
inline ToolCall launch_app(const QString& package) {
    return {{"shell", "monkey", "-p", package, "-c", "android.intent.category.LAUNCHER", "1"}, 15};
}

// avdmanager
inline ToolCall list_device_profiles() { return {{"list", "device"}, 45}; }
inline ToolCall create_avd(const QString& name, const QString& image, const QString& profile) {
    return {{"create", "avd", "-n", name, "-k", image, "-d", profile}, 180, QStringLiteral("no\n")};
}

// sdkmanager
inline QString forty_yes() { return QStringLiteral("y\n").repeated(40); }
inline ToolCall accept_licenses(const QString& sdk_root) {
    return {{"--sdk_root=" + sdk_root, "--licenses"}, 600, forty_yes()};
}
// Streamed by its own reader under a watchdog of this many seconds.
inline ToolCall install_package(const QString& sdk_root, const QString& package) {
    return {{"--sdk_root=" + sdk_root, package}, 3600, forty_yes()};
}

}  // namespace veltrane::tool_calls
