#include "avd_config_cache.h"

namespace veltrane {

std::optional<AvdConfigCache::Reading> AvdConfigCache::find(const QString& ini) const {
    std::lock_guard lock(mutex_);
    const auto known = readings_.constFind(ini);
    if (known == readings_.constEnd()) return std::nullopt;
    return *known;
}

void AvdConfigCache::keep(const QString& ini, const Reading& reading) {
    std::lock_guard lock(mutex_);
    readings_.insert(ini, reading);
}

}  // namespace veltrane
