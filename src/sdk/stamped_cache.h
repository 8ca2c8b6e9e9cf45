// What was read from files, kept with a stamp of what it depended on (their
// sizes and times, as one text): a refresh every few seconds reads and
// parses again only what changed, such as the AVD list or an AVD's config.ini.
#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

namespace veltrane {

template <typename Value>
class StampedCache {
public:
    // What was kept for `key`, when it was read under this `stamp`.
    std::optional<Value> find(const QString& key, const QString& stamp) const {
        std::lock_guard lock(mutex_);
        const auto known = kept_.constFind(key);
        if (known == kept_.constEnd() || known->first != stamp) return std::nullopt;
        return known->second;
    }

    void keep(const QString& key, const QString& stamp, Value value) {
        std::lock_guard lock(mutex_);
        kept_.insert(key, {stamp, std::move(value)});
    }

private:
    mutable std::mutex mutex_;
    QHash<QString, std::pair<QString, Value>> kept_;
};

}  // namespace veltrane
