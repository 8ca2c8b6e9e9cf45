#include "place.h"

#include "printable.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace veltrane {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("Place", text); }

QString quoted(const QString& text) { return QStringLiteral("“%1”").arg(printable(text)); }

// Six decimals is about 10 cm: what any location needs, and what the console takes.
QString degrees(double value) {
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

double in_range(double value, double least, double most, const char* sentence) {
    if (!std::isfinite(value) || value < least || value > most) throw VeltraneError(tr(sentence).arg(quoted(degrees(value))));
    return value;
}

bool is_network_word(const QString& word) {
    const QStringList parts = word.split(QLatin1Char('/'));
    if (parts.size() == 1) return network_speeds().contains(word) || network_latencies().contains(word);
    // One known half makes it a network, so that the other is told as wrong.
    return parts.size() == 2 && (network_speeds().contains(parts[0]) || network_latencies().contains(parts[1]));
}

}  // namespace

const QStringList& network_speeds() {
    static const QStringList names{QStringLiteral("gsm"),  QStringLiteral("hscsd"), QStringLiteral("gprs"),
                                   QStringLiteral("edge"), QStringLiteral("umts"),  QStringLiteral("hsdpa"),
                                   QStringLiteral("lte"),  QStringLiteral("evdo"),  QStringLiteral("full")};
    return names;
}

const QStringList& network_latencies() {
    static const QStringList names{QStringLiteral("gsm"),  QStringLiteral("hscsd"), QStringLiteral("gprs"),
                                   QStringLiteral("edge"), QStringLiteral("umts"),  QStringLiteral("hsdpa"),
                                   QStringLiteral("lte"),  QStringLiteral("evdo"),  QStringLiteral("none")};
    return names;
}

double checked_latitude(double value) {
    return in_range(value, -90, 90, QT_TRANSLATE_NOOP("Place", "A latitude is from -90 to 90 degrees, not %1."));
}

double checked_longitude(double value) {
    return in_range(value, -180, 180, QT_TRANSLATE_NOOP("Place", "A longitude is from -180 to 180 degrees, not %1."));
}

double checked_altitude(double value) {
    return in_range(value, -1000, 100000, QT_TRANSLATE_NOOP("Place", "An altitude is from -1000 to 100000 metres, not %1."));
}

Location parse_location(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    std::optional<double> values[3];
    for (qsizetype index = 0; index < parts.size() && index < 3; ++index) values[index] = number(parts[index]);
    if (parts.size() < 2 || parts.size() > 3 || !values[0] || !values[1] || (parts.size() == 3 && !values[2]))
        throw VeltraneError(tr("A location is LATITUDE,LONGITUDE or LATITUDE,LONGITUDE,ALTITUDE in degrees and metres "
                               "(such as 48.137,11.575), not %1.")
                                .arg(quoted(text)));
    Location location{checked_latitude(*values[0]), checked_longitude(*values[1]), std::nullopt};
    if (values[2]) location.altitude = checked_altitude(*values[2]);
    return location;
}

QString checked_time_zone(const QString& name) {
    if (name.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(name.toUtf8()))
        throw VeltraneError(tr("A time zone is a name such as Europe/Berlin that this PC knows, not %1.").arg(quoted(name)));
    return name;
}

QString checked_speed(const QString& name) {
    if (!network_speeds().contains(name))
        throw VeltraneError(
            tr("A network speed is one of %1, not %2.").arg(network_speeds().join(QStringLiteral(", ")), quoted(name)));
    return name;
}

QString checked_latency(const QString& name) {
    if (!network_latencies().contains(name))
        throw VeltraneError(
            tr("A network latency is one of %1, not %2.").arg(network_latencies().join(QStringLiteral(", ")), quoted(name)));
    return name;
}

void parse_network(const QString& text, Place& place) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() > 2 || text.isEmpty())
        throw VeltraneError(tr("A network is SPEED/LATENCY (such as edge/gprs) or one name for both, not %1.").arg(quoted(text)));
    QString speed = parts[0], latency = parts.value(1, parts[0]);
    // One name for both: "full" has no latency of its name, "none" no speed.
    if (parts.size() == 1 && speed == QLatin1String("none")) speed = QStringLiteral("full");
    if (parts.size() == 1 && latency == QLatin1String("full")) latency = QStringLiteral("none");
    place.speed = checked_speed(speed);
    place.latency = checked_latency(latency);
    if (place.speed == QLatin1String("full")) place.speed.clear();
    if (place.latency == QLatin1String("none")) place.latency.clear();
}

Place parse_place_line(const QString& line) {
    Place place;
    bool zone_seen = false, network_seen = false;
    for (const QString& word : line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (word.contains(QLatin1Char(','))) {
            if (place.location) throw VeltraneError(tr("A line has one location, not two: %1.").arg(quoted(line)));
            place.location = parse_location(word);
        } else if (is_network_word(word) && !network_seen) {
            parse_network(word, place);
            network_seen = true;
        } else if (!zone_seen) {
            place.time_zone = checked_time_zone(word);
            zone_seen = true;
        } else {
            throw VeltraneError(tr("A line is LAT,LON[,ALT] [ZONE] [SPEED/LATENCY]; %1 is not one of them.").arg(quoted(word)));
        }
    }
    return place;
}

QString network_text(const Place& place) {
    const QString speed = place.speed.isEmpty() ? QStringLiteral("full") : place.speed;
    const QString latency = place.latency.isEmpty() ? QStringLiteral("none") : place.latency;
    if (place.speed.isEmpty() && place.latency.isEmpty()) return {};
    return speed == latency ? speed : speed + QLatin1Char('/') + latency;
}

QString place_text(const Place& place) {
    QStringList parts;
    if (place.location) {
        QString text = QStringLiteral("%1, %2").arg(degrees(place.location->latitude), degrees(place.location->longitude));
        if (place.location->altitude) text += tr(", %1 m").arg(degrees(*place.location->altitude));
        parts << text;
    }
    if (!place.time_zone.isEmpty()) parts << place.time_zone;
    if (const QString network = network_text(place); !network.isEmpty()) parts << network;
    return parts.join(QStringLiteral(" · "));
}

// The console takes the longitude first.
QStringList location_commands(const Place& place) {
    if (!place.location) return {};
    QString command = QStringLiteral("geo fix %1 %2").arg(degrees(place.location->longitude), degrees(place.location->latitude));
    if (place.location->altitude) command += QLatin1Char(' ') + degrees(*place.location->altitude);
    return {command};
}

QStringList network_commands(const Place& place) {
    return {QStringLiteral("network speed ") + (place.speed.isEmpty() ? QStringLiteral("full") : place.speed),
            QStringLiteral("network delay ") + (place.latency.isEmpty() ? QStringLiteral("none") : place.latency)};
}

}  // namespace veltrane
