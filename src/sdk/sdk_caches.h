// What the SDK handles of one program keep from one job to the next: the
// AVD names each emulator listed, each AVD's config.ini as read, the
// emulators' process samples, and what each serial adb lists told of itself
// (its AVD name, its shell protocol).
// The window makes one for all its jobs, which each make a handle of their own.
#pragma once

#include "adb_server.h"
#include "device_survey.h"
#include "inventory.h"
#include "launch_watch.h"
#include "stamped_cache.h"

#include <memory>

namespace veltrane {

struct SdkCaches {
    StampedCache<QStringList> avd_lists;
    StampedCache<AvdConfigReading> avd_configs;
    UsageMeter usage;
    // Kept while adb lists the serial, so that a refresh asks each once.
    DeviceSurvey::KnownNames names;
    std::shared_ptr<AdbServer::Learned> protocols = std::make_shared<AdbServer::Learned>();

    // A serial that went away, or came back, may belong to another emulator
    // now: it is asked again.
    void forget_serial(const QString& serial) {
        {
            std::lock_guard lock(names.mutex);
            names.by_serial.remove(serial);
        }
        std::lock_guard lock(protocols->mutex);
        protocols->shell_v2.remove(serial);
    }
};

}  // namespace veltrane
