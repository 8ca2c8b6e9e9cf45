// Where Veltrane keeps its files, in one place for the window, the command-
// line tool, the driver and the setup.
#pragma once

#include <QString>

namespace veltrane::paths {

// The folder joined with a relative path, cleaned, with this system's separators.
QString join(const QString& folder, const QString& relative);

// %LOCALAPPDATA%\Veltrane, or Veltrane in the home folder without LOCALAPPDATA.
QString data_root();
// The Android SDK and the Java runtime that the setup installs there.
QString managed_sdk();
QString managed_java();
// The emulators' logs, NAME.log each.
QString logs();
QString emulator_log(const QString& avd_name);
// The emulators Veltrane started, with their process ids, stop requests and
// crashes: shared by the window and veltrane-cli.
QString launch_records();
// The last CPU sample of each of those emulators, beside their records, so
// that the next program measures its CPU share since then.
QString usage_samples();

// settings.json in the folder Veltrane under APPDATA, or under the home
// folder when APPDATA is not set.
QString settings_file();

}  // namespace veltrane::paths
