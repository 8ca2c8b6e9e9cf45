// What an SDK offers and which AVDs exist: Google Play images, phone
// profiles, AVD names and each AVD's files.
#pragma once

#include "device.h"
#include "parsers.h"
#include "sdk_tools.h"
#include "stamped_cache.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

// An AVD's config.ini as read, with its own stamp; kept under the stamp of
// NAME.ini, which names the folder it is in.
struct AvdConfigReading {
    QString path;
    QString stamp;
    AvdConfig config;
};

class Inventory {
public:
    // The AVD names and their config.ini readings are kept between the looks.
    Inventory(const SdkTools& tools, StampedCache<QStringList>& lists, StampedCache<AvdConfigReading>& configs)
        : tools_(tools), lists_(lists), configs_(configs) {}

    // Installed Google Play system images as ids, newest API first.
    QStringList play_images() const;
    // Phone profile ids in avdmanager's order; empty without avdmanager.
    QStringList profiles() const;
    // The same profiles with their names and tags.
    QList<DeviceProfile> profile_details() const;
    // AVD names as the emulator lists them, in ascending order.
    QStringList avds() const;
    // The AVD's image and Play flag, or nothing without a readable config.ini.
    std::optional<AvdInfo> avd_info(const QString& name) const;

    // NAME.ini in the AVD home, and the AVD's folder (path= of NAME.ini, else
    // NAME.avd beside it).
    static QString avd_ini(const QString& name);
    static QString avd_folder(const QString& name);

private:
    // What the AVD list depends on, as one text.
    QString avd_list_inputs() const;
    // The AVD's config.ini, read again only when it or NAME.ini changed.
    std::optional<AvdConfig> config_of(const QString& name) const;

    const SdkTools& tools_;
    StampedCache<QStringList>& lists_;         // by SDK root
    StampedCache<AvdConfigReading>& configs_;  // by NAME.ini
};

}  // namespace veltrane
