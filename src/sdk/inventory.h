// What an SDK offers and which AVDs exist: Google Play images, phone
// profiles, AVD names and each AVD's files.
#pragma once

#include "avd_config_cache.h"
#include "avd_list_cache.h"
#include "device.h"
#include "sdk_tools.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

class Inventory {
public:
    // The AVD names and their config.ini readings are kept between the looks.
    Inventory(const SdkTools& tools, AvdListCache& lists, AvdConfigCache& configs)
        : tools_(tools), lists_(lists), configs_(configs) {}

    // Installed Google Play system images as ids, newest API first.
    QStringList play_images() const;
    // Phone profile ids in avdmanager's order; empty without avdmanager.
    QStringList profiles() const;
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
    AvdListCache& lists_;
    AvdConfigCache& configs_;
};

}  // namespace veltrane
