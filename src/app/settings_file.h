// The window's settings file: one JSON object whose keys keep their order.
#pragma once

#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

namespace veltrane {

using Settings = nlohmann::ordered_json;

// settings.json in the folder Veltrane under APPDATA, or under the home
// folder when APPDATA is not set.
QString settings_file_path();

// The settings object; an empty object for a file that is missing,
// unreadable, not UTF-8, not JSON or not an object.
Settings read_settings_file(const QString& path);

// Replaces the file atomically: 2-space indentation, \u escapes for
// everything outside ASCII, no final line feed. Raises VeltraneError with
// the reason when the folder or the file cannot be written.
void write_settings_file(const QString& path, const Settings& settings);

// Values of the settings as the window and the command-line tool read them.
QString saved_sdk(const Settings& settings);                 // empty unless a non-empty string
std::optional<qint64> saved_open_count(const Settings& settings);  // a JSON integer above 0
QString saved_proxy(const Settings& settings, const QString& avd_name);
// Every saved proxy by AVD name; empty when "proxies" is not an object.
QMap<QString, QString> saved_proxies(const Settings& settings);

}  // namespace veltrane
