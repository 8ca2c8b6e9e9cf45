// What a refresh asks adb's server, the guests through it, and the
// emulator consoles, each with its time limit in seconds.
#pragma once

#include "framed_shell.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace veltrane::refresh_requests {

struct GuestCommand {
    QString command;  // as the device's shell reads it
    int time_limit = 8;
};

// A whole refresh, however many devices adb lists: each request gets what
// is left of it when that is less than its own limit.
constexpr int kRefreshLimit = 20;
constexpr int kDeviceListLimit = 15;
constexpr int kConsoleNameLimit = 8;

// Where the console answers with no name, the guest knows it.
inline GuestCommand avd_name_property() { return {QStringLiteral("getprop ro.boot.qemu.avd_name"), 8}; }
inline GuestCommand older_avd_name_property() { return {QStringLiteral("getprop ro.kernel.qemu.avd_name"), 8}; }
inline GuestCommand boot_completed() { return {QStringLiteral("getprop sys.boot_completed"), 6}; }
inline GuestCommand ipv4_addresses() { return {QStringLiteral("ip -o -4 addr show"), 8}; }
// The guest's shell reads the name: only a plain interface name goes into it.
inline std::optional<GuestCommand> mac_address(const QString& interface_name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,32}$"));
    if (!plain.match(interface_name).hasMatch()) return std::nullopt;
    return GuestCommand{QStringLiteral("cat /sys/class/net/%1/address").arg(interface_name), 8};
}

// The boot state, the IPv4 addresses and the Wi-Fi MAC in one request, each
// part told from the others by `marker`.
inline GuestCommand guest_identity(const QString& marker) {
    const QStringList queries{boot_completed().command, ipv4_addresses().command, mac_address(QStringLiteral("wlan0"))->command};
    return {framed_shell::command(queries, marker), 8};
}

}  // namespace veltrane::refresh_requests
