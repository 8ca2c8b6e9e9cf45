// The device survey's look inside a guest: its boot state, its private IPv4
// address and the MAC of the same interface.
#include "device_survey.h"

#include "framed_shell.h"
#include "parsers.h"
#include "veltrane_error.h"

#include <optional>
#include <utility>

namespace veltrane {

namespace {

// A booted guest's row, with what was learned of its addresses.
Device booted_device(const QString& name, const QString& serial, std::optional<QString> ip = {},
                     std::optional<QString> mac = {}) {
    Device device;
    device.name = name;
    device.serial = serial;
    device.state = DeviceState::Running;
    device.ip = std::move(ip);
    device.mac = std::move(mac);
    return device;
}

// Standard output of a command that succeeded; raises ToolOutput's sentence otherwise.
QString output_of(AdbServer::Shell& shell) {
    const ToolOutput result = shell.result();
    if (result.exit_code != 0) throw result.failure();
    return result.output;
}

}  // namespace

QString DeviceSurvey::guest(const QString& serial, const refresh_requests::GuestCommand& query,
                            const QDeadlineTimer& deadline) const {
    auto shell = server_.start_shell(serial, query.command, within(deadline, query.time_limit, serial));
    return output_of(shell);
}

Device DeviceSurvey::inspect(const QString& name, const QString& serial) const {
    return inspect(name, serial, QDeadlineTimer(std::chrono::seconds(refresh_requests::kRefreshLimit)));
}

Device DeviceSurvey::inspect(const QString& name, const QString& serial, const QDeadlineTimer& deadline) const {
    try {
        // The boot state, the addresses and the Wi-Fi MAC in one request: a
        // booted guest costs the device's answer time once, and twice only
        // when its address is on another interface than wlan0.
        const QString wifi = QStringLiteral("wlan0");
        const QString marker = framed_shell::new_marker();
        const auto identity = refresh_requests::guest_identity(marker);
        auto shell = server_.start_shell(serial, identity.command, within(deadline, identity.time_limit, serial));
        const ToolOutput whole = shell.result();
        const auto parts = framed_shell::parts(whole.output, whole.errors, marker, 3);
        // Each part as the query's own request would have answered; without
        // shell protocol v2 no exit code travels, and a refusal reads as output.
        const auto part = [&](qsizetype index) {
            if (!parts[index]) throw VeltraneError(tr("%1 did not answer all of “%2”.").arg(serial, identity.command));
            const ToolOutput one{shell.has_exit_code() ? parts[index]->exit_code : 0, whole.file_name, parts[index]->output,
                                 parts[index]->errors, serial};
            if (one.exit_code != 0) throw one.failure();
            return one.output;
        };
        if (part(0).trimmed() != QLatin1String("1")) return device_of(name, serial, DeviceState::Booting);
        const auto addresses = private_addresses(part(1));
        if (!addresses || addresses->isEmpty()) return booted_device(name, serial);
        const InterfaceAddress& found = addresses->first();
        if (found.interface_name == wifi) return booted_device(name, serial, found.address, guest_mac(part(2)));
        const auto mac_query = refresh_requests::mac_address(found.interface_name);
        if (!mac_query) return booted_device(name, serial, found.address);
        return booted_device(name, serial, found.address, guest_mac(guest(serial, *mac_query, deadline)));
    } catch (const VeltraneError&) {
        // A guest that cannot be asked still runs: its row shows its
        // addresses as "Unavailable", and the next refresh asks again.
        return booted_device(name, serial);
    }
}

}  // namespace veltrane
