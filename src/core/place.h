// Where a device seems to be: its location, time zone and network, kept per
// device in the settings file beside its proxy.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

struct Location {
    double latitude = 0;             // degrees, -90 to 90
    double longitude = 0;            // degrees, -180 to 180
    std::optional<double> altitude;  // metres
    bool operator==(const Location&) const = default;
};

struct Place {
    std::optional<Location> location;
    QString time_zone;  // an IANA name; empty: the PC's own
    QString speed;      // the emulator's network speed name; empty: full
    QString latency;    // its network latency name; empty: none
    bool operator==(const Place&) const = default;
    bool empty() const { return *this == Place(); }
};

// The emulator's own names: speeds end with "full" (no limit), latencies
// with "none" (no delay).
const QStringList& network_speeds();
const QStringList& network_latencies();

// Each raises VeltraneError with a sentence naming the value and what it
// may be, else returns the value as it is kept.
Location parse_location(const QString& text);  // "LAT,LON" or "LAT,LON,ALT"
double checked_latitude(double degrees);
double checked_longitude(double degrees);
double checked_altitude(double metres);
QString checked_time_zone(const QString& name);  // a name Qt knows
QString checked_speed(const QString& name);
QString checked_latency(const QString& name);
// "SPEED/LATENCY", or one name for both ("edge" is edge/edge; "full" and
// "none" mean no limit and no delay); sets the place's speed and latency.
void parse_network(const QString& text, Place& place);

// One line of "Assign places…": LAT,LON[,ALT] [ZONE] [SPEED/LATENCY], each
// part optional; an empty line is no place.
Place parse_place_line(const QString& line);

// "48.137, 11.575 · Europe/Berlin · edge"; empty for no place.
QString place_text(const Place& place);
// The network part of it: "edge", "edge/gprs", empty when unlimited.
QString network_text(const Place& place);

// The console commands that set it on a running emulator, in order.
QStringList location_commands(const Place& place);
QStringList network_commands(const Place& place);

}  // namespace veltrane
