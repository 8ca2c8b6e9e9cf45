#include "output.h"

#include "duplicates.h"
#include "invocation.h"
#include "printable.h"

#include <cmath>
#include <cstdio>

namespace veltrane::cli {

using namespace Qt::StringLiterals;

namespace {

void write(std::FILE* stream, const QByteArray& bytes) { std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream); }

}  // namespace

// Logs, guests' answers and file names reach the terminal with their
// control characters escaped: none can change what the terminal shows.
void print(const QString& text) { write(stdout, printable_lines(text).toUtf8()); }

void progress(const QString& text) { write(stderr, printable_lines(text + QLatin1Char('\n')).toUtf8()); }

void warn(const QString& line) { progress(line); }

// JSON escapes control characters itself.
void print_json(const nlohmann::ordered_json& value) { write(stdout, QByteArray::fromStdString(value.dump(2) + '\n')); }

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

void print_devices(const QList<Device>& devices, const Settings& settings, bool json) {
    QList<QStringList> rows;
    for (const Device& device : devices)
        rows << QStringList{device.name,      state_text(device.state), device.serial,
                            device.ip_text(), device.mac_text(),        settings.proxy(device.name)};
    if (json) {
        static const char* const keys[] = {"name", "state", "serial", "ip", "mac", "proxy"};
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (int index = 0; index < rows.size(); ++index) {
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            for (int column = 0; column < 6; ++column) object[keys[column]] = rows[index][column].toStdString();
            const Device& device = devices[index];
            object["android"] = device.api_level.toStdString();
            object["play"] = device.play ? nlohmann::ordered_json(*device.play) : nlohmann::ordered_json(nullptr);
            // One decimal: a share measured over a second or less says no more.
            object["cpu_percent"] = device.cpu_percent ? nlohmann::ordered_json(std::round(*device.cpu_percent * 10) / 10)
                                                       : nlohmann::ordered_json(nullptr);
            object["memory_mb"] = device.memory_mb ? nlohmann::ordered_json(*device.memory_mb) : nlohmann::ordered_json(nullptr);
            object["boot_seconds"] = device.boot_seconds ? nlohmann::ordered_json(std::round(*device.boot_seconds * 10) / 10)
                                                         : nlohmann::ordered_json(nullptr);
            // Why a listed emulator is "Not answering".
            object["problem"] =
                device.problem.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(device.problem.toStdString());
            array.push_back(object);
        }
        print_json(array);
        return;
    }
    // The text table keeps its columns for scripts that read it.
    rows.prepend({u"NAME"_s, u"STATE"_s, u"SERIAL"_s, u"PRIVATE IP"_s, u"WI-FI MAC"_s, u"PROXY"_s});
    QList<qsizetype> widths(6, 0);
    for (QStringList& row : rows)
        for (int column = 0; column < 6; ++column) {
            if (row[column].isEmpty()) row[column] = QStringLiteral("—");
            widths[column] = std::max(widths[column], row[column].size());
        }
    for (const QStringList& row : rows) {
        QString line;
        for (int column = 0; column < 6; ++column)
            line += column == 5 ? row[column] : row[column].leftJustified(widths[column] + 2);
        print(line + QLatin1Char('\n'));
    }
}

}  // namespace veltrane::cli
