// Which emulators run, which AVD each one runs, and what each looks like
// from inside: boot state, private IPv4 address and Wi-Fi MAC.
#include "android_sdk.h"
#include "driver_settings.h"
#include "launch_registry.h"
#include "parallel.h"
#include "veltrane_error.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace veltrane {

// One IPv4 address in "ip -o -4 addr show": interface, then address.
const QRegularExpression IP_LINE(QStringLiteral("\\b(\\S+)\\s+inet\\s+([0-9.]+)/[0-9]+"));
const QRegularExpression MAC(QStringLiteral("^(?:[0-9a-f]{2}:){5}[0-9a-f]{2}$"), QRegularExpression::CaseInsensitiveOption);

namespace {

const QString UNAVAILABLE = QStringLiteral("Unavailable");

// The first line that, trimmed, is neither empty nor the console's "OK".
QString first_name_line(const QString& output) {
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (!text.isEmpty() && text != QLatin1String("OK")) return text;
    }
    return {};
}

// The console's answer, or where current adb and emulator versions answer
// with nothing, the guest's own record of its AVD name.
QString running_avd_name(const AndroidSdk& sdk, const QString& serial) {
    const QString name = first_name_line(sdk._adb(serial, tool_calls::avd_name()));
    if (!name.isEmpty()) return name;
    for (const auto& call : {tool_calls::avd_name_property(), tool_calls::older_avd_name_property()}) {
        try {
            const QString property = sdk._adb(serial, call).trimmed();
            if (!property.isEmpty()) return property;
        } catch (const VeltraneError&) {
        }
    }
    return {};
}

Device running(const QString& name, const QString& serial, const QString& ip, const QString& mac) {
    return Device{name, serial, QStringLiteral("Running"), ip, mac};
}

// Four decimal parts from 0 to 255 without leading zeros, as the guest
// prints them; anything else is not an address.
bool is_ipv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        if (!number || part.size() > 3 || value > 255 || (part.size() > 1 && part.startsWith(QLatin1Char('0')))) return false;
    }
    return true;
}

int interface_rank(const QString& interface_name) {
    if (interface_name == QLatin1String("wlan0")) return 0;
    if (interface_name == QLatin1String("eth0")) return 1;
    return 2;
}

// Interface and address pairs that are not loopback; nothing when an
// address does not parse.
std::optional<QList<std::pair<QString, QString>>> private_addresses(const QString& listing) {
    QList<std::pair<QString, QString>> found;
    for (auto it = IP_LINE.globalMatch(listing); it.hasNext();) {
        const auto match = it.next();
        const QString interface_name = match.captured(1);
        const QString address = match.captured(2);
        if (!is_ipv4(address)) return std::nullopt;
        if (interface_name != QLatin1String("lo") && !QHostAddress(address).isLoopback())
            found.append({interface_name, address});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return interface_rank(a.first) < interface_rank(b.first); });
    return found;
}

}  // namespace

QMap<QString, QString> AndroidSdk::connected() const {
    check();
    const QStringList lines = run_tool(adb, tool_calls::devices()).split(QLatin1Char('\n'));
    QStringList online;
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() >= 2 && fields[0].startsWith(QLatin1String("emulator-")) && fields[1] == QLatin1String("device"))
            online << fields[0];
    }
    // An online serial keeps running the same AVD while it stays online, so
    // this handle asks each serial once; serials gone offline are forgotten.
    std::lock_guard lock(known_names_->mutex);
    auto& known = known_names_->by_serial;
    for (auto it = known.begin(); it != known.end();) it = online.contains(it.key()) ? std::next(it) : known.erase(it);
    QStringList unknown;
    for (const QString& serial : online)
        if (!known.contains(serial)) unknown << serial;
    const QStringList names = parallel_map(unknown, driver_settings().tool_concurrency, [this](const QString& serial) {
        try {
            return running_avd_name(*this, serial);
        } catch (const VeltraneError&) {
            return QString();  // its console did not answer: left out, the others kept
        }
    });
    for (qsizetype i = 0; i < unknown.size(); ++i)
        if (!names[i].isEmpty()) known.insert(unknown[i], names[i]);
    QMap<QString, QString> serials;
    for (const QString& serial : online)
        if (known.contains(serial)) serials.insert(known.value(serial), serial);
    return serials;
}

Device AndroidSdk::inspect(const QString& name, const QString& serial) const {
    try {
        if (_adb(serial, tool_calls::boot_completed()).trimmed() != QLatin1String("1"))
            return Device{name, serial, QStringLiteral("Booting"), {}, {}};
        const auto addresses = private_addresses(_adb(serial, tool_calls::ipv4_addresses()));
        if (!addresses || addresses->isEmpty()) return running(name, serial, UNAVAILABLE, UNAVAILABLE);
        const auto& [interface_name, ip] = addresses->first();
        QString mac = _adb(serial, tool_calls::mac_address(interface_name)).trimmed().toLower();
        if (!MAC.match(mac).hasMatch() || mac == QLatin1String("02:00:00:00:00:00")) mac = UNAVAILABLE;
        return running(name, serial, ip, mac);
    } catch (const VeltraneError&) {
        return running(name, serial, UNAVAILABLE, UNAVAILABLE);
    }
}

QStringList AndroidSdk::launched_names() const { return live_launches(root); }

Device AndroidSdk::offline_device(const QString& name) const {
    const auto info = avd_info(name);
    Device device{name, {}, QStringLiteral("Stopped"), {}, {}};
    if (info && !info->image_present) device.state = QStringLiteral("Missing image");
    else if (launched_names().contains(name)) device.state = QStringLiteral("Starting");
    return device;
}

QList<Device> AndroidSdk::devices() const {
    const QMap<QString, QString> online = connected();
    return parallel_map(avds(), driver_settings().tool_concurrency, [&](const QString& name) {
        return online.contains(name) ? inspect(name, online.value(name)) : offline_device(name);
    });
}

}  // namespace veltrane
