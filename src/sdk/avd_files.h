// Creating, removing, copying and resizing AVDs.
#pragma once

#include "device_survey.h"
#include "inventory.h"
#include "launcher.h"
#include "sdk_tools.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltrane {

class AvdFiles {
    // The driver's sentences share one translation context.
    Q_DECLARE_TR_FUNCTIONS(AndroidSdk)

public:
    // `survey` tells whether an AVD runs; `launcher` forgets the crash of
    // one that is deleted.
    AvdFiles(const SdkTools& tools, const Inventory& inventory, const DeviceSurvey& survey, const Launcher& launcher)
        : tools_(tools), inventory_(inventory), survey_(survey), launcher_(launcher) {}

    // Creates every named AVD, checking everything first.
    void create(const QStringList& names, const QString& image, const QString& profile,
                const std::function<void(const QString&)>& progress = {}) const;
    // The checks of create() that do not depend on the names.
    void check_creatable(const QString& image, const QString& profile) const;
    // One AVD with avdmanager, without create()'s checks; it must exist
    // afterwards.
    void create_one(const QString& name, const QString& image, const QString& profile,
                    const std::function<void(const QString&)>& progress) const;

    // Removes a stopped AVD with avdmanager; its files must be gone afterwards.
    void delete_avd(const QString& name) const;
    // A new AVD from a stopped one: its folder copied, NEW.ini pointing at
    // the copy, the names in config.ini that held the old name renamed.
    void duplicate(const QString& source, const QString& new_name) const;
    // CPU cores and RAM in MB written into the AVD's config.ini; every
    // other line, its order and its line ends stay.
    void configure(const QString& name, std::optional<int> cores, std::optional<int> ram_mb) const;

private:
    const SdkTools& tools_;
    const Inventory& inventory_;
    const DeviceSurvey& survey_;
    const Launcher& launcher_;
};

}  // namespace veltrane
