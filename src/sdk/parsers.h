// What the SDK's tools print and the AVD files hold, read as values: pure
// functions, so that each tool version's quirk is one case of their tests.
// Each takes text with "\n" or "\r\n" line ends.
#pragma once

#include "tool_output.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

// Four decimal parts from 0 to 255 without leading zeros, as the guest
// prints them.
bool is_ipv4(const QString& text);

struct InterfaceAddress {
    QString interface_name;
    QString address;
};
// The IPv4 addresses of "ip -o -4 addr show" that are not loopback, wlan0
// first, then eth0, then the others in their order; nothing when an address
// does not parse.
std::optional<QList<InterfaceAddress>> private_addresses(const QString& listing);

// "wm size": the display's pixels, its override when one is set
// ("Override size: 720x1280"), else its physical size; nothing when
// neither is there.
std::optional<QPair<int, int>> display_size(const QString& output);

// "cat /sys/class/net/IF/address": the MAC in lower case, or nothing for
// anything else and for 02:00:00:00:00:00, which a guest without Wi-Fi shows.
std::optional<QString> guest_mac(const QString& output);

// The AVD names of "emulator -list-avds", in its order: lines that can be a
// name as avdmanager or Android Studio makes one. Current emulators print
// log lines such as "INFO    | Storing crashdata in: …" first.
QStringList listed_avd_names(const QString& output);

// A profile of "avdmanager list device".
struct DeviceProfile {
    QString id;
    QString name;  // its "Name:", else the id
    QString tag;   // its "Tag :" (android-wear, android-tv, …); phones and tablets have none
    // Neither a watch, a TV or a car, which have a tag, nor a tablet by its id or name.
    bool phone() const;
    bool operator==(const DeviceProfile&) const = default;
};
// The profiles of "avdmanager list device", in its order.
QList<DeviceProfile> device_profile_details(const QString& listing);
// Their ids.
QStringList device_profiles(const QString& listing);

// The AVD folder that NAME.ini names on its first "path=" line.
std::optional<QString> ini_avd_path(const QString& text);

// What an AVD's config.ini says about its image. Its lines are "KEY=VALUE",
// both trimmed; the last of a key wins.
struct AvdConfig {
    QString image_folder;  // relative to the SDK root unless absolute, "/" separated
    QString image;         // the system image id; empty when unknown
    bool play_enabled = false;
    std::optional<int> cores;   // hw.cpu.ncore
    std::optional<int> ram_mb;  // hw.ramSize
};
AvdConfig avd_config(const QString& config_text);
// A size as AVD files write it ("2048", "2048M", "2G") in MB.
std::optional<int> megabytes(const QString& size);

// "adb shell pm path PACKAGE": current Android answers for a missing
// package with no output and exit code 1; any error text is a real failure.
enum class PackageState { Installed, NotInstalled, Unknown };
PackageState package_state(const ToolOutput& result);

// "emulator -accel-check" found acceleration it can use.
bool acceleration_usable(const QString& output);

// The percentage an sdkmanager progress line shows (at most 100), if any.
std::optional<int> progress_percent(const QString& line);

}  // namespace veltrane
