// Each AVD's config.ini as read, with the size and time of its files: a
// refresh every few seconds of a fleet reads and parses them again only
// when one of them changed.
#pragma once

#include "parsers.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace veltrane {

class AvdConfigCache {
public:
    struct Reading {
        QString ini_stamp;  // of NAME.ini, which names the AVD's folder
        QString config_path;
        QString config_stamp;
        AvdConfig config;
    };

    // What was read for the AVD whose NAME.ini is at `ini`.
    std::optional<Reading> find(const QString& ini) const;
    void keep(const QString& ini, const Reading& reading);

private:
    mutable std::mutex mutex_;
    QHash<QString, Reading> readings_;
};

}  // namespace veltrane
