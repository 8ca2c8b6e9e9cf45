// Commands that list what the SDK holds: images, profiles, avds and devices.
#include "commands.h"
#include "output.h"

namespace veltrane::cli {

int images_command(Invocation& run) {
    print_list(run.sdk.play_images(), run.json);
    return 0;
}

int profiles_command(Invocation& run) {
    print_list(run.sdk.profiles(), run.json);
    return 0;
}

int avds_command(Invocation& run) {
    print_list(run.sdk.avds(), run.json);
    return 0;
}

int devices_command(Invocation& run) {
    const QList<Device> devices = run.sdk.devices();
    print_devices(devices, run.settings, run.json);
    warn_about_duplicates(devices);
    // Emulators adb lists whose AVD could not be learned are in no row.
    for (const QString& note : run.sdk.unanswered()) progress(note);
    return 0;
}

}  // namespace veltrane::cli
