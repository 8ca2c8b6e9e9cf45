// How veltrane-cli prints: data on standard output, progress and warnings on
// standard error.
#pragma once

#include "device.h"
#include "settings.h"

#include <nlohmann/json.hpp>

namespace veltrane::cli {

void print(const QString& text);
void print_json(const nlohmann::ordered_json& value);
nlohmann::ordered_json json_list(const QStringList& items);
void print_list(const QStringList& items, bool json);
// A device's place as `devices --json` and `place --json` give it; null for none.
nlohmann::ordered_json place_json(const Place& place);
void print_devices(const QList<Device>& devices, const Settings& settings, bool json);
// The window's warning, on standard error so that the output stays data.
void warn_about_duplicates(const QList<Device>& devices);
// A line of progress on standard error.
void progress(const QString& text);
// A warning or a failure: a line on standard error.
void warn(const QString& line);
// A command's failure: a line on standard error; with --json, also
// {"ok": false, "error": SENTENCE} on standard output unless the command has
// printed its JSON already, so that standard output is JSON whatever happens.
void fail(const QString& sentence, bool json);

}  // namespace veltrane::cli
