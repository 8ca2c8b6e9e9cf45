#include "parsers.h"

#include "emulator_ports.h"

#include <QHostAddress>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace veltrane {

namespace {

// One IPv4 address in "ip -o -4 addr show": interface, then address.
const QRegularExpression kIpLine(QStringLiteral("\\b(\\S+)\\s+inet\\s+([0-9.]+)/[0-9]+"));

const QRegularExpression kMac(QStringLiteral("^(?:[0-9a-f]{2}:){5}[0-9a-f]{2}$"));

// A line of "emulator -list-avds" that can be an AVD name.
const QRegularExpression kListedAvdName(QStringLiteral("^[A-Za-z0-9._-]+$"));

// A profile line of "avdmanager list device": id: 26 or "pixel_2".
// One line each: an unclosed quote never swallows the next profile.
const QRegularExpression kProfileLine(QStringLiteral("^id:[ \\t]*\\d+[ \\t]+or[ \\t]+\"([^\"\\r\\n]+)\"[ \\t\\r]*$"),
                                      QRegularExpression::MultilineOption);

// The first number of one to three digits before a "%".
const QRegularExpression kPercent(QStringLiteral("(?<!\\d)(\\d{1,3})%"));

const QRegularExpression kWhitespace(QStringLiteral("\\s+"));

QStringList lines(const QString& text) { return text.split(QLatin1Char('\n')); }

int interface_rank(const QString& interface_name) {
    if (interface_name == QLatin1String("wlan0")) return 0;
    if (interface_name == QLatin1String("eth0")) return 1;
    return 2;
}

QString strip_slashes(QString text) {
    while (text.startsWith(QLatin1Char('/'))) text.remove(0, 1);
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

QMap<QString, QString> ini_values(const QString& text) {
    QMap<QString, QString> values;
    for (const QString& line : lines(text)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0) values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

}  // namespace

bool is_ipv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0')))) return false;
        if (!std::all_of(part.begin(), part.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            return false;
        if (part.toInt() > 255) return false;
    }
    return true;
}

std::optional<QList<InterfaceAddress>> private_addresses(const QString& listing) {
    QList<InterfaceAddress> found;
    for (auto it = kIpLine.globalMatch(listing); it.hasNext();) {
        const auto match = it.next();
        const QString interface_name = match.captured(1);
        const QString address = match.captured(2);
        if (!is_ipv4(address)) return std::nullopt;
        if (interface_name != QLatin1String("lo") && !QHostAddress(address).isLoopback()) found.append({interface_name, address});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return interface_rank(a.interface_name) < interface_rank(b.interface_name);
    });
    return found;
}

std::optional<QString> guest_mac(const QString& output) {
    const QString mac = output.trimmed().toLower();
    if (!kMac.match(mac).hasMatch() || mac == QLatin1String("02:00:00:00:00:00")) return std::nullopt;
    return mac;
}

QStringList listed_avd_names(const QString& output) {
    QStringList names;
    for (const QString& line : lines(output)) {
        const QString name = line.trimmed();
        if (kListedAvdName.match(name).hasMatch()) names << name;
    }
    return names;
}

bool DeviceProfile::phone() const {
    return tag.isEmpty() && !id.contains(QLatin1String("tablet"), Qt::CaseInsensitive) &&
           !name.contains(QLatin1String("tablet"), Qt::CaseInsensitive);
}

// A profile's "Name:" and "Tag :" lines follow its id line, until the
// "---------" or the next id line, which may be one that does not parse.
QList<DeviceProfile> device_profile_details(const QString& listing) {
    QList<DeviceProfile> profiles;
    bool open = false;
    for (const QString& line : lines(listing)) {
        const QString text = line.trimmed();
        if (const auto id = kProfileLine.match(line); id.hasMatch()) {
            profiles.append({id.captured(1), id.captured(1), {}});
            open = true;
            continue;
        }
        if (text.startsWith(QLatin1String("id:")) || text.startsWith(QLatin1String("---"))) open = false;
        if (!open) continue;
        const QString key = text.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString value = text.section(QLatin1Char(':'), 1).trimmed();
        if (key == QLatin1String("Name") && !value.isEmpty()) profiles.last().name = value;
        else if (key == QLatin1String("Tag")) profiles.last().tag = value;
    }
    return profiles;
}

QStringList device_profiles(const QString& listing) {
    QStringList ids;
    for (const DeviceProfile& profile : device_profile_details(listing)) ids << profile.id;
    return ids;
}

std::optional<QString> ini_avd_path(const QString& text) {
    for (const QString& line : lines(text))
        if (line.startsWith(QLatin1String("path="))) return line.mid(5).trimmed();
    return std::nullopt;
}

AvdConfig avd_config(const QString& config_text) {
    const QMap<QString, QString> config = ini_values(config_text);
    AvdConfig result;
    result.image_folder =
        strip_slashes(config.value(QStringLiteral("image.sysdir.1")).replace(QLatin1Char('\\'), QLatin1Char('/')));
    result.image = QString(result.image_folder).replace(QLatin1Char('/'), QLatin1Char(';'));
    result.play_enabled =
        config.value(QStringLiteral("PlayStore.enabled"), QStringLiteral("false")).toLower() == QLatin1String("true");
    bool whole = false;
    const int cores = config.value(QStringLiteral("hw.cpu.ncore")).toInt(&whole);
    if (whole && cores > 0) result.cores = cores;
    result.ram_mb = megabytes(config.value(QStringLiteral("hw.ramSize")));
    return result;
}

// "2048", "2048M", "2048MB" or "2G", as AVD files write sizes.
std::optional<int> megabytes(const QString& size) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,7})\\s*([MmGg][Bb]?)?$"));
    const auto match = pattern.match(size.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const int number = match.captured(1).toInt();
    const bool gigabytes = match.captured(2).startsWith(QLatin1Char('G'), Qt::CaseInsensitive);
    if (number <= 0) return std::nullopt;
    return gigabytes ? number * 1024 : number;
}

PackageState package_state(const ToolOutput& result) {
    if (result.exit_code == 0) return result.output.trimmed().isEmpty() ? PackageState::NotInstalled : PackageState::Installed;
    if (result.output.trimmed().isEmpty() && result.errors.trimmed().isEmpty()) return PackageState::NotInstalled;
    return PackageState::Unknown;
}

bool acceleration_usable(const QString& output) { return output.toLower().contains(QLatin1String("installed and usable")); }

std::optional<int> progress_percent(const QString& line) {
    const auto match = kPercent.match(line);
    if (!match.hasMatch()) return std::nullopt;
    return std::min(match.captured(1).toInt(), 100);
}

std::optional<QPair<int, int>> display_size(const QString& output) {
    static const QRegularExpression size(QStringLiteral("^(Physical|Override) size: (\\d{1,5})x(\\d{1,5})\\s*$"),
                                         QRegularExpression::MultilineOption);
    std::optional<QPair<int, int>> found;
    for (auto it = size.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        const QPair<int, int> pixels{match.captured(2).toInt(), match.captured(3).toInt()};
        if (pixels.first == 0 || pixels.second == 0) continue;
        if (match.captured(1) == QLatin1String("Override") || !found) found = pixels;
    }
    return found;
}

}  // namespace veltrane
