// Lays out simulated SDK folders and AVDs for tests, benchmarks and the demo.
#pragma once

#include <QMap>
#include <QString>

namespace sim {

inline const QString PLAY_IMAGE = QStringLiteral("system-images;android-35;google_apis_playstore;x86_64");
inline const QString OLDER_PLAY_IMAGE = QStringLiteral("system-images;android-34;google_apis_playstore;x86_64");
inline const QString NON_PLAY_IMAGE = QStringLiteral("system-images;android-35;google_apis;x86_64");

struct SdkLayout {
    bool command_line_tools = true;
    bool play_image = true;
    bool older_play_image = false;  // android-34
    bool non_play_image = false;    // google_apis, no Play Store
};

// Tools become links to the simulator binary, which acts by the name it
// is started under, adb to android_sim_adb beside it, and the emulator's
// engine to the simulator's copy named qemu-system-x86_64 beside it. Returns false
// with a reason on stderr when it fails.
bool lay_out_sdk(const QString& root, const QString& simulator, const SdkLayout& layout = SdkLayout());

// What sdkmanager installs for one package id; false for an unknown id.
bool install_package(const QString& root, const QString& simulator, const QString& package);

// Writes NAME.ini and NAME.avd/config.ini as avdmanager does. Extra
// config keys (such as "sim.boot_delay_ms") are appended as given.
void write_avd(const QString& avd_home, const QString& name, const QString& image, const QString& profile = "pixel_7",
               const QMap<QString, QString>& extra_config = {});

// Sets one global option of the simulated tools.
void set_option(const QString& state_dir, const QString& key, const QString& value);

}  // namespace sim
