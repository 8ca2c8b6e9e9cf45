#include "output.h"

#include "duplicates.h"
#include "invocation.h"
#include "printable.h"

#include <cmath>
#include <cstdio>

namespace veltrane::cli {

namespace {

bool json_printed = false;

void write(std::FILE* stream, const QByteArray& bytes) { std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream); }

}  // namespace

// Logs, guests' answers and file names reach the terminal with their
// control characters escaped: none can change what the terminal shows.
void print(const QString& text) { write(stdout, printable_lines(text).toUtf8()); }

void progress(const QString& text) { write(stderr, printable_lines(text + QLatin1Char('\n')).toUtf8()); }

void warn(const QString& line) { progress(line); }

// JSON escapes control characters itself.
void print_json(const nlohmann::ordered_json& value) {
    write(stdout, QByteArray::fromStdString(value.dump(2) + '\n'));
    json_printed = true;
}

void fail(const QString& sentence, bool json) {
    warn(sentence);
    if (json && !json_printed) print_json({{"ok", false}, {"error", sentence.toStdString()}});
}

nlohmann::ordered_json json_list(const QStringList& items) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString& item : items) array.push_back(item.toStdString());
    return array;
}

void print_list(const QStringList& items, bool json) {
    if (json) {
        print_json(json_list(items));
        return;
    }
    for (const QString& item : items) print(item + QLatin1Char('\n'));
}

void warn_about_duplicates(const QList<Device>& devices) {
    if (shared_addresses(devices).any())
        warn(Cli::tr("Duplicate IP or MAC observed. Check emulator version and network configuration."));
}

nlohmann::ordered_json place_json(const Place& place) {
    if (place.empty()) return nullptr;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (place.location) {
        object["latitude"] = place.location->latitude;
        object["longitude"] = place.location->longitude;
        object["altitude"] =
            place.location->altitude ? nlohmann::ordered_json(*place.location->altitude) : nlohmann::ordered_json(nullptr);
    }
    object["timezone"] =
        place.time_zone.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(place.time_zone.toStdString());
    object["network_speed"] = place.speed.isEmpty() ? "full" : place.speed.toStdString();
    object["network_latency"] = place.latency.isEmpty() ? "none" : place.latency.toStdString();
    return object;
}

void print_devices(const QList<Device>& devices, const Settings& settings, bool json) {
    if (json) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const Device& device : devices) {
            nlohmann::ordered_json object{
                {"name", device.name.toStdString()},      {"state", state_text(device.state).toStdString()},
                {"serial", device.serial.toStdString()},  {"ip", device.ip_text().toStdString()},
                {"mac", device.mac_text().toStdString()}, {"proxy", settings.proxy(device.name).toStdString()}};
            object["android"] = device.api_level.toStdString();
            object["play"] = device.play ? nlohmann::ordered_json(*device.play) : nlohmann::ordered_json(nullptr);
            // One decimal: a share measured over a second or less says no more.
            object["cpu_percent"] = device.cpu_percent ? nlohmann::ordered_json(std::round(*device.cpu_percent * 10) / 10)
                                                       : nlohmann::ordered_json(nullptr);
            object["memory_mb"] = device.memory_mb ? nlohmann::ordered_json(*device.memory_mb) : nlohmann::ordered_json(nullptr);
            object["boot_seconds"] = device.boot_seconds ? nlohmann::ordered_json(std::round(*device.boot_seconds * 10) / 10)
                                                         : nlohmann::ordered_json(nullptr);
            object["place"] = place_json(settings.place(device.name));
            // Why a listed emulator is "Not answering".
            object["problem"] =
                device.problem.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(device.problem.toStdString());
            array.push_back(object);
        }
        print_json(array);
        return;
    }
    // The window's columns under its headers; scripts read `--json`.
    QList<QStringList> rows{{Cli::tr("Name"), Cli::tr("Status"), Cli::tr("Serial"), Cli::tr("Private IP"), Cli::tr("Wi-Fi MAC"),
                             Cli::tr("TCP proxy"), Cli::tr("Android"), Cli::tr("Play"), Cli::tr("CPU"), Cli::tr("Memory")}};
    for (const Device& device : devices)
        rows << QStringList{device.name,       state_text(device.state),
                            device.serial,     device.ip_text(),
                            device.mac_text(), settings.proxy(device.name),
                            device.api_level,  play_text(device),
                            cpu_text(device),  device.memory_mb ? memory_text(double(*device.memory_mb)) : QString()};
    const qsizetype columns = rows.constFirst().size();
    QList<qsizetype> widths(columns, 0);
    for (QStringList& row : rows)
        for (qsizetype column = 0; column < columns; ++column) {
            if (row[column].isEmpty()) row[column] = QStringLiteral("—");
            widths[column] = std::max(widths[column], row[column].size());
        }
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype column = 0; column < columns; ++column)
            line += column == columns - 1 ? row[column] : row[column].leftJustified(widths[column] + 2);
        print(line + QLatin1Char('\n'));
    }
}

}  // namespace veltrane::cli
